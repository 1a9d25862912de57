// The main menu on a real game core and GUI manager: its pages and their
// entries, escape per page, the quit question, the pending page, clicks only
// while it is topmost, the network entries without a network service, and
// the return to a lobby left by a restart ("LobbyToReturn").

#include "base/binary_io.h"
#include "game/screens/gmMRVMainMenu.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "screens/front_end_support.h"

#include <memory>

namespace {

using front_end_test::FakeNetwork;
using front_end_test::ScopedMenuNetwork;

// Exercises the menu by loading pages directly with SFMainMenuLoad or by opening it through the
// core, and then feeding it clicks, box answers and network notices. What it did is read from its
// page number, its windows and the core's pending fade switch. SetUp empties "LobbyToReturn",
// because opening the menu reads that value and may send a request. A fade is mostly checked as a
// request and not run, so tests that cause one lower fadeSwitchPending themselves before they look
// for the next.
class MainMenuScreen : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        menu = Screen<GMMRV_MAIN_MENU_INTERFACE>("MainMenu");
        ASSERT_NE(menu, nullptr);
        kernel.WriteRegistryString("LobbyToReturn", "");
    }
    void TearDown() override
    {
        // The version number is a global that a test may change, so the value found when the
        // fixture was built is put back.
        g_gameMinorVersion = savedVersion;
        FrontEndTest::TearDown();
    }
    bool OpenMenu() { return core->ShowInterface("MainMenu", true); }
    // A reference to the live list: each page load replaces the windows, so ids must be fetched
    // again after a change of page.
    const CDynamicArray<ZPUID>& Page() { return menu->pageWindows; }

    GMMRV_MAIN_MENU_INTERFACE* menu = nullptr;
    int32_t savedVersion = g_gameMinorVersion;
};

TEST_F(MainMenuScreen, EachPageLoadsItsLayoutWithTheVersionOnTheFirstPage)
{
    g_gameMinorVersion = 7;
    const struct
    {
        uint32_t page;
        bool loads;
        std::vector<int32_t> present;
        std::vector<int32_t> absent;
    } cases[] = {
        {0, true, {1000, 1001, 1002, 1003, 1004, 1008}, {1009, 1010, 1017}},
        {1, true, {1009, 1010, 1013, 1016}, {1000, 1004, 1017}},
        {2, true, {1000, 1017, 1018, 1020, 1021}, {1004, 1010}},
        {3, false, {}, {}},
        {0xFFFFFFFFu, false, {}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        // Each case starts from page 0, so a refused page number has a known page that must still
        // be showing afterwards.
        ASSERT_TRUE(SFMainMenuLoad(menu, &gui, 0));
        EXPECT_EQ(SFMainMenuLoad(menu, &gui, c.page), c.loads);
        if (!c.loads)
        {
            // A refused page leaves the shown one.
            EXPECT_EQ(menu->currentPage, 0u);
            EXPECT_TRUE(Has(Page(), 1000));
            continue;
        }
        EXPECT_EQ(menu->currentPage, c.page);
        EXPECT_TRUE(menu->isOpen);
        for (int32_t id : c.present)
            EXPECT_TRUE(Has(Page(), id)) << id;
        for (int32_t id : c.absent)
            EXPECT_FALSE(Has(Page(), id)) << id;
        ZPUID active;
        gui.GetActiveWindow(&active);
        // Loading a page makes its first window the active one; the quit question also uses that
        // window as the place for its answer.
        EXPECT_EQ(active, Page()[0]);
    }
    ASSERT_TRUE(SFMainMenuLoad(menu, &gui, 0));
    // The minor version is written with two digits, so 7 gives 1.07 and not 1.7.
    EXPECT_EQ(Text(Page(), 1008), "Version: 1.07");
    // A missing GUI or menu is refused with false.
    EXPECT_FALSE(SFMainMenuLoad(menu, nullptr, 0));
    EXPECT_FALSE(SFMainMenuLoad(nullptr, &gui, 0));
}

TEST_F(MainMenuScreen, TheLoadEntriesAreEnabledOnlyWithSaves)
{
    const struct
    {
        bool saves;
        bool networkSaves;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.saves) + " " + std::to_string(c.networkSaves));
        // The flags are set before the load because the entries are enabled or disabled while the
        // page is built. The two flags act apart: entry 1001 follows the one and 1021 the other,
        // and the new-game entries beside them stay enabled.
        menu->hasSaves = c.saves;
        menu->hasNetworkSaves = c.networkSaves;
        ASSERT_TRUE(SFMainMenuLoad(menu, &gui, 0));
        EXPECT_EQ(Enabled(Page(), 1001), c.saves);
        EXPECT_TRUE(Enabled(Page(), 1000));
        ASSERT_TRUE(SFMainMenuLoad(menu, &gui, 2));
        EXPECT_EQ(Enabled(Page(), 1021), c.networkSaves);
        EXPECT_TRUE(Enabled(Page(), 1017));
    }
}

// Escape steps from page 2 to 1 and from 1 to 0. On page 0 there is nothing to go back to, so the
// page stays and the question opens. That case comes last, which leaves the box open for the
// checks after the loop.
TEST_F(MainMenuScreen, EscapeActsAsTheBackOrQuitEntryOfEachPage)
{
    ASSERT_TRUE(OpenMenu());
    const struct
    {
        uint32_t page;
        uint32_t after;
        bool asks;
    } cases[] = {{2, 1, false}, {1, 0, false}, {0, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.page);
        ASSERT_TRUE(SFMainMenuLoad(menu, &gui, c.page));
        menu->OnEscape();
        EXPECT_EQ(menu->currentPage, c.after);
        ASSERT_EQ(BoxOpen(), c.asks);
    }
    auto* box = Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface");
    EXPECT_EQ(std::string(box->caption.GetText()), "Quit");
    EXPECT_EQ(std::string(box->text.GetText()), "Do you really want to quit the game?");
    EXPECT_EQ(box->boxType, 2u);
    // The box sends its answer to the window named here, and the menu accepts a yes from no other.
    EXPECT_EQ(box->notifyWindow, gui.GetWindowIndex(&Page()[0]));
}

TEST_F(MainMenuScreen, OnlyTheYesAnswerToTheQuitQuestionQuits)
{
    // The yes comes last: once the kernel is quitting, the check at the top of the loop could not
    // hold for another case.
    const struct
    {
        int32_t button;
        bool quits;
    } cases[] = {{10002, false}, {10000, true}};
    ASSERT_TRUE(OpenMenu());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        ASSERT_FALSE(kernel.IsQuitting());
        menu->OnEscape();
        ASSERT_TRUE(BoxOpen());
        AnswerBox(c.button);
        EXPECT_FALSE(BoxOpen());
        EXPECT_EQ(kernel.IsQuitting(), c.quits);
        ZPUID active;
        gui.GetActiveWindow(&active);
        // When the box has gone, the page's first window must be active again for either answer.
        EXPECT_EQ(active, Page()[0]);
    }
}

TEST_F(MainMenuScreen, AYesFromAnotherWindowDoesNotQuit)
{
    ASSERT_TRUE(OpenMenu());
    const int32_t other = gui.CreateWindow("testrec", "", 0, 0, 0, 10, 10, 0);
    // The message and the yes value are the same as in the accepted call below; the sender is the
    // one difference, so it alone decides.
    menu->OnGuiEvent(other, int32_t(GMMRV_MSGBOX_ANSWER), 1, 0);
    EXPECT_FALSE(kernel.IsQuitting());
    menu->OnGuiEvent(gui.GetWindowIndex(&Page()[0]), int32_t(GMMRV_MSGBOX_ANSWER), 1, 0);
    EXPECT_TRUE(kernel.IsQuitting());
}

TEST_F(MainMenuScreen, APageMessageWhileClosedIsShownAtTheNextOpen)
{
    EXPECT_EQ(core->Tell(MainMenuShowPage{1u}), 0);
    EXPECT_FALSE(menu->isOpen);
    EXPECT_EQ(Page().GetCount(), 0u);
    // The page number is kept and no window is built. The next open uses it up and sets it back to
    // 0, so a later open shows the first page.
    EXPECT_EQ(menu->pendingPage, 1u);
    ASSERT_TRUE(OpenMenu());
    EXPECT_EQ(menu->currentPage, 1u);
    EXPECT_EQ(menu->pendingPage, 0u);
    EXPECT_TRUE(Has(Page(), 1010));
    // While open the page changes at once.
    core->Tell(MainMenuShowPage{2u});
    EXPECT_EQ(menu->currentPage, 2u);
    EXPECT_TRUE(Has(Page(), 1017));
    core->Screens().CloseInterface("MainMenu");
    EXPECT_EQ(Page().GetCount(), 0u);
    // The border windows are kept in a list of their own, so closing has to empty both.
    EXPECT_EQ(menu->GetBorderWindows().GetCount(), 0u);
    // The next open starts at the first page again.
    ASSERT_TRUE(OpenMenu());
    EXPECT_EQ(menu->currentPage, 0u);
}

// The event is handed straight to the menu's handler, so the handler itself must refuse it while
// another screen lies on top. After that screen closes, the same entry leads to page 1.
TEST_F(MainMenuScreen, ClicksReachTheMenuOnlyWhileItIsTopmost)
{
    ASSERT_TRUE(OpenMenu());
    ASSERT_TRUE(core->ShowInterface("ScreenTestAsker", true));
    // The asker gets the notifications now: the menu's entry does nothing.
    menu->OnGuiEvent(0, 2, 1000, 0);
    EXPECT_EQ(menu->currentPage, 0u);
    core->Screens().CloseInterface("ScreenTestAsker");
    Click(Page(), 1000);
    EXPECT_EQ(menu->currentPage, 1u);
    Click(Page(), 1009);
    EXPECT_EQ(menu->currentPage, 0u);
}

TEST_F(MainMenuScreen, TheMenuHoldsTheDaytimeWhileOpenAndTheFadedEntriesSwitchThroughTheFade)
{
    ASSERT_TRUE(OpenMenu());
    // The hold is taken on opening and must be given back on closing, or the lighting would stay
    // fixed for the screens that follow.
    EXPECT_TRUE(core->Screens().IsDaytimeLightingHeld());
    const struct
    {
        uint32_t page;
        int32_t entry;
        const char* name;
    } cases[] = {{0, 1003, "Credits"}, {1, 1010, "SelectCompany"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(SFMainMenuLoad(menu, &gui, c.page));
        Click(Page(), c.entry);
        EXPECT_TRUE(core->Screens().fadeSwitchPending);
        EXPECT_EQ(std::string(core->Screens().fadeSwitchName.GetText()), c.name);
        // The fade remembers which screen it leaves, so its end can act on the menu and not on
        // whatever else is open.
        EXPECT_EQ(core->Screens().fadeLeaving, menu->id);
        // The fade is not run here, so the request is lowered by hand; otherwise the second case
        // would pass on the flag of the first.
        core->Screens().fadeSwitchPending = false;
    }
    core->Screens().CloseInterface("MainMenu");
    EXPECT_FALSE(core->Screens().IsDaytimeLightingHeld());
}

TEST_F(MainMenuScreen, NetworkEntriesWithoutARunningNetworkServiceShowItsReason)
{
    // The core's transport stands in for the menu's service: its back end
    // does not run here, and the box gives its reason.
    ASSERT_NE(core->Net().GetNetService(), nullptr);
    ASSERT_NE(GetMenuNetwork(), nullptr);
    ASSERT_TRUE(OpenMenu());
    auto* box = Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface");
    const struct
    {
        uint32_t page;
        int32_t entry;
    } cases[] = {{1, 1016}, {1, 1013}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.entry);
        ASSERT_TRUE(SFMainMenuLoad(menu, &gui, c.page));
        Click(Page(), c.entry);
        ASSERT_TRUE(BoxOpen());
        EXPECT_EQ(std::string(box->caption.GetText()), "Error");
        EXPECT_EQ(std::string(box->text.GetText()),
                  "Network games are not available: the network service is not running.");
        EXPECT_EQ(box->boxType, 1u);
        // A failed entry must leave the player on the page he was on.
        EXPECT_EQ(menu->currentPage, c.page);
        // The box is answered so that it is closed before the next case clicks.
        AnswerBox(10000);
    }
}

TEST_F(MainMenuScreen, TheNetworkEntryLogsOnOrShowsTheServicesReason)
{
    FakeNetwork network;
    // Declared after the fake, so the menu's network is put back before the fake is destroyed.
    ScopedMenuNetwork use(&network);
    ASSERT_TRUE(OpenMenu());
    ASSERT_TRUE(SFMainMenuLoad(menu, &gui, 1));
    network.logsOnWhenTested = false;
    Click(Page(), 1016);
    ASSERT_TRUE(BoxOpen());
    EXPECT_EQ(std::string(Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface")->text.GetText()),
              "The lobby server cannot be reached.");
    EXPECT_EQ(menu->currentPage, 1u);
    AnswerBox(10000);
    network.logsOnWhenTested = true;
    Click(Page(), 1016);
    EXPECT_FALSE(BoxOpen());
    EXPECT_EQ(menu->currentPage, 2u);
    // Each click tests the service anew: the earlier failure is not remembered, so two clicks make
    // two tests.
    EXPECT_EQ(network.availabilityTests, 2u);
    // The border shows the user name each frame.
    menu->Update();
    EXPECT_EQ(Text(menu->GetBorderWindows(), 1014), "Tester");
    // The log-on is lost without telling the menu; the next Update must find out by itself.
    network.loggedOn = false;
    menu->Update();
    EXPECT_EQ(Text(menu->GetBorderWindows(), 1014), "Not logged in");
}

// The whole text must be digits: signs, spaces and trailing letters are refused. UINT64_MAX is the
// last number taken; one more, 18446744073709551616, has as many digits but no longer fits, so
// counting digits would not be enough.
TEST_F(MainMenuScreen, ALobbyIdIsOnlyAWholeUnsignedDecimalNumber)
{
    const struct
    {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"123", true, 123},
        {"0", true, 0},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"12x", false, 0},
        {"x12", false, 0},
        {" 12", false, 0},
        {"-12", false, 0},
        {"+12", false, 0},
        {"", false, 0},
        {nullptr, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text ? c.text : "null");
        // Starts at 77 so that a refused text shows that it writes 0 and does not leave the
        // caller's value alone.
        uint64_t value = 77;
        EXPECT_EQ(GMMRV_MAIN_MENU_INTERFACE::ParseLobbyId(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
    }
}

// Creating a lobby from the network page: the lobby manager creates it on
// the lobby server, and its screen comes over the menu with the fade; the
// entry then shows that lobby again rather than making a second one.
TEST_F(MainMenuScreen, CreatingALobbyBringsItsScreenOverTheMenu)
{
    SteamNetHub hub;
    std::unique_ptr<SteamNetHubUser> user = hub.AddUser(0x0110000100000011ull, "anna");
    ZP_NET_STEAM* net = core->Net().GetNetService();
    ASSERT_NE(net, nullptr);
    ASSERT_NE(core->Net().lobbyManager, nullptr);
    // The back end is set before Init, which starts the service on it.
    net->SetBackend(user.get());
    net->Init();
    // The clean-up sits in a destructor so that it also runs when an ASSERT leaves the test early.
    // Being declared after the hub and its user, it runs before they are destroyed.
    struct Unhook
    {
        GMMRVCORE* core;
        ~Unhook()
        {
            // The lobby is left while the back end still exists, and the service gets one more
            // step before the back end is taken away.
            if (core->Net().lobbyManager)
                core->Net().lobbyManager->LeaveLobby();
            core->CloseAllInterfaces(nullptr);
            core->Net().GetNetService()->Process(2);
            core->Net().GetNetService()->SetBackend(nullptr);
            core->Net().GetNetService()->Init();
        }
    } unhook{core.get()};
    ASSERT_TRUE(OpenMenu());
    ASSERT_TRUE(SFMainMenuLoad(menu, &gui, 2));
    Click(Page(), 1018);
    // The lobby server answers over several frames. The loop steps the transport and then the core
    // until the session appears, and gives up after ten frames so that a failure cannot hang the
    // test.
    for (int frame = 0; frame < 10 && !core->Net().lobbyManager->GetSession(); ++frame)
    {
        net->Process(2);
        core->Net().Net_Update();
    }
    LobbyInterface* lobby = core->Net().lobbyManager->GetSession();
    ASSERT_NE(lobby, nullptr);
    EXPECT_TRUE(lobby->IsOwner());
    EXPECT_TRUE(core->Screens().fadeSwitchPending);
    EXPECT_EQ(std::string(core->Screens().fadeSwitchName.GetText()), "NetMissionLobbyInterface");
    EXPECT_EQ(core->Screens().fadeLeaving, menu->id);
    // The fade's end: the menu stays open under the lobby.
    core->Screens().fadeSwitchPending = false;
    // The switch is made directly instead of waiting for the fade. For the lobby screen the menu
    // stays open beneath, unlike the switch to other screens that replace it.
    menu->SwitchTo("NetMissionLobbyInterface");
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("NetMissionLobbyInterface"));
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("MainMenu"));

    core->Screens().CloseInterface("NetMissionLobbyInterface");
    Click(Page(), 1018);
    net->Process(2);
    core->Net().Net_Update();
    // The pointer is compared, so a second lobby with equal contents would not pass.
    EXPECT_EQ(core->Net().lobbyManager->GetSession(), lobby) << "the same lobby, shown again";
    EXPECT_TRUE(core->Screens().fadeSwitchPending);
    core->Screens().fadeSwitchPending = false;
}

// The lobby-data answer as the transport raises it (type 102: lobby id at 12,
// success at 20).
std::vector<uint8_t> LobbyDataNotice(uint64_t lobby, bool exists)
{
    // Starts zeroed, so the bytes that are not set below hold 0.
    std::vector<uint8_t> message(NM_LOBBY_DATA_UPDATED_SIZE, 0);
    StoreU32LE(message.data(), ZP_NM_LOBBY_DATA_UPDATED);
    StoreU32LE(message.data() + 4, NM_LOBBY_DATA_UPDATED_SIZE);
    StoreU64LE(message.data() + 12, lobby);
    message[20] = exists ? 1 : 0;
    return message;
}

TEST_F(MainMenuScreen, TheLobbyToReturnToIsAskedForAndFollowsTheAnswer)
{
    // The state is 1 while an answer is awaited, 2 when the lobby exists and 3 when there is
    // nothing to return to. Only the answer that the lobby is gone empties the stored value; a
    // refused request, a missing network or an unreadable id leaves it. The number "0" reads well
    // but names no lobby, so nothing is requested.
    const struct
    {
        const char* registry;
        bool network;
        bool accepts;
        int32_t asked;   // the state after the open
        int32_t exists;  // -1 no answer, 0 gone, 1 exists
        int32_t answered;
        const char* registryAfter;
        size_t requests;
    } cases[] = {
        {"4242", true, true, 1, 1, 2, "4242", 1},
        {"4242", true, true, 1, 0, 3, "", 1},
        {"4242", true, false, 3, -1, 3, "4242", 1},
        {"4242", false, true, 3, -1, 3, "4242", 0},
        {"0", true, true, 3, -1, 3, "0", 0},
        {"4242x", true, true, 3, -1, 3, "4242x", 0},
        {"18446744073709551616", true, true, 3, -1, 3, "18446744073709551616", 0},
        {"", true, true, 3, -1, 3, "", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.registry);
        FakeNetwork network;
        network.acceptsRequests = c.accepts;
        // A null network stands for a menu without a service: the state goes to 3 at once and no
        // request is counted.
        ScopedMenuNetwork use(c.network ? &network : nullptr);
        ASSERT_TRUE(kernel.WriteRegistryString("LobbyToReturn", c.registry));
        ASSERT_TRUE(OpenMenu());
        EXPECT_EQ(menu->lobbyReturnState, c.asked);
        EXPECT_EQ(network.requested.size(), c.requests);
        if (c.exists >= 0)
        {
            // An answer for another lobby, one of another type and one cut
            // short change nothing.
            const std::vector<uint8_t> other = LobbyDataNotice(4243, true);
            menu->OnNetworkMessage(kMenuLobbyDataMessage, reinterpret_cast<intptr_t>(other.data()));
            EXPECT_EQ(menu->lobbyReturnState, 1);
            std::vector<uint8_t> answer = LobbyDataNotice(4242, c.exists == 1);
            menu->OnNetworkMessage(kMenuLobbyDataMessage + 1, reinterpret_cast<intptr_t>(answer.data()));
            EXPECT_EQ(menu->lobbyReturnState, 1);
            std::vector<uint8_t> cut = answer;
            cut.pop_back();
            // The size field is made to agree with the shortened message, so it has to be refused
            // for being too short and not for a mismatch between field and length.
            StoreU32LE(cut.data() + 4, uint32_t(cut.size()));
            menu->OnNetworkMessage(kMenuLobbyDataMessage, reinterpret_cast<intptr_t>(cut.data()));
            EXPECT_EQ(menu->lobbyReturnState, 1);
            // The answer comes as the network delivers it: through the
            // core's notice handler to every open screen.
            core->Net().Net_HandleMessage(ZP_NM_LOBBY_DATA_UPDATED, answer.data());
        }
        EXPECT_EQ(menu->lobbyReturnState, c.answered);
        char value[101] = {};
        kernel.ReadRegistryString("LobbyToReturn", value, sizeof value);
        EXPECT_EQ(std::string(value), c.registryAfter);
        // The return entry of the network page follows the state.
        ASSERT_TRUE(SFMainMenuLoad(menu, &gui, 2));
        // The entry shows while the answer is still awaited as well as after a yes, and hides in
        // state 3.
        EXPECT_EQ(Shown(Page(), 1020), c.answered == 1 || c.answered == 2);
        if (c.answered == 2)
        {
            Click(Page(), 1020);
            // One click must join exactly once, and with the id that was stored.
            EXPECT_EQ(network.joined, std::vector<uint64_t>{4242});
        }
        // Closed before the fake network of this pass goes, and so that the next pass opens the
        // menu anew and reads the registry again.
        core->Screens().CloseInterface("MainMenu");
    }
}

} // namespace
