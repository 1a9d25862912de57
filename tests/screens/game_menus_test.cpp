// The in-game menus, the credits and the full-screen message on a real game
// core and GUI manager: centring and the camera hold, the save refusal, the
// exit and restart answers, the switch to the main menu; the credits video,
// its failure and its fade; the full-screen text and button.

#include "game/screens/gmMRVCredits.h"
#include "game/screens/gmMRVFullscreenMessage.h"
#include "game/screens/gmMRVGameMenu.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_message.h"
#include "net/zp_net_steam.h"
#include "support/log_capture.h"
#include "screens/front_end_support.h"
#include "kit/core_trace.h"

namespace {

class GameMenus : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        core->AttachListener(&trace);
        box = Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface");
    }
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        core->AttachListener(nullptr);
        FrontEndTest::TearDown();
    }
    bool RestartRecorded()
    {
        for (const CoreRecord& record : trace.GetRecords())
            if (record.operation == "RestartMap")
                return true;
        return false;
    }

    CoreTrace trace;
    GMMRV_MESSAGE_BOX_INTERFACE* box = nullptr;
};

TEST_F(GameMenus, BothMenusOpenCentredHoldTheCameraAndGiveItBack)
{
    const struct
    {
        const char* name;
        bool invite;
        bool load;
    } cases[] = {{"GameMenuInterface", false, true}, {"GameMenuMplInterface", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* menu = Screen<GMMRV_GAME_MENU_BASE>(c.name);
        const int32_t lockBefore = core->Screens().cameraLock;
        ASSERT_TRUE(core->ShowInterface(c.name, true));
        EXPECT_FALSE(menu->Open());
        EXPECT_EQ(core->Screens().cameraLock, lockBefore + 1);
        RECT screen{}, frame{};
        gui.GetVirtualScreenRect(&screen);
        gui.GetWindowRect(&menu->windows[0], &frame);
        EXPECT_EQ(frame.left, (screen.right - screen.left - (frame.right - frame.left)) / 2);
        EXPECT_EQ(frame.top, (screen.bottom - screen.top - (frame.bottom - frame.top)) / 2);
        EXPECT_EQ(Has(menu->windows, 6224590), c.invite);
        EXPECT_EQ(Has(menu->windows, 6135577), c.load);
        if (c.invite)
        {
            EXPECT_FALSE(Enabled(menu->windows, 6224590));
        }
        Click(menu->windows, 6757575);
        EXPECT_FALSE(core->Screens().IsInterfaceOpen(c.name));
        EXPECT_EQ(core->Screens().cameraLock, lockBefore);
    }
}

TEST_F(GameMenus, SaveClosesTheMenuAndOpensTheSaveScreenOrShowsWhyNot)
{
    const struct
    {
        int32_t mode;
        bool busy;
        bool saves;
    } cases[] = {{2, false, true}, {10, true, false}, {3, false, false}, {7, false, true}, {1, false, false}};
    for (const char* name : {"GameMenuInterface", "GameMenuMplInterface"})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(c.mode) + " " + std::to_string(c.busy));
            core->gameMode = c.mode;
            core->worldScriptSuspended = c.busy;
            auto* menu = Screen<GMMRV_GAME_MENU_BASE>(name);
            ASSERT_TRUE(core->ShowInterface(name, true));
            const ZPUID save = Window(menu->windows, 6046566);
            Click(menu->windows, 6046566);
            EXPECT_FALSE(core->Screens().IsInterfaceOpen(name));
            EXPECT_EQ(core->Screens().IsInterfaceOpen("SaveGameInterface"), c.saves);
            ASSERT_EQ(BoxOpen(), !c.saves);
            if (!c.saves)
            {
                EXPECT_EQ(std::string(box->caption.GetText()), "Warning");
                EXPECT_EQ(std::string(box->text.GetText()), "The game cannot be saved right now.");
                EXPECT_EQ(box->boxType, 1u);
                EXPECT_EQ(box->notifyWindow, gui.GetWindowIndex(&save));
            }
            core->CloseAllInterfaces(nullptr);
            core->Screens().CloseInterface("MessageBoxInterface");
        }
    core->worldScriptSuspended = false;
}

TEST_F(GameMenus, TheExitAndRestartAnswersCloseTheMenuAndOnlyYesActs)
{
    const struct
    {
        const char* name;
        int32_t question;
        int32_t button;
        bool fades;
        bool restarts;
        bool asks;
    } cases[] = {
        {"GameMenuInterface", 6224588, 10002, false, false, true},
        {"GameMenuInterface", 6224588, 10000, true, false, true},
        {"GameMenuInterface", 6224589, 10002, false, false, true},
        {"GameMenuInterface", 6224589, 10000, false, true, true},
        {"GameMenuMplInterface", 6224588, 10000, true, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.question) + " " + std::to_string(c.button));
        trace.ClearRecords();
        core->Screens().fadeSwitchPending = false;
        auto* menu = Screen<GMMRV_GAME_MENU_BASE>(c.name);
        ASSERT_TRUE(core->ShowInterface(c.name, true));
        Click(menu->windows, c.question);
        ASSERT_EQ(BoxOpen(), c.asks);
        EXPECT_EQ(box->boxType, 2u);
        EXPECT_TRUE(core->Screens().IsInterfaceOpen(c.name));
        AnswerBox(c.button);
        EXPECT_FALSE(core->Screens().IsInterfaceOpen(c.name));
        EXPECT_EQ(core->Screens().fadeSwitchPending, c.fades);
        if (c.fades)
        {
            EXPECT_EQ(std::string(core->Screens().fadeSwitchName.GetText()), "MainMenu");
            EXPECT_EQ(core->Screens().fadeLeaving, menu->id);
        }
        EXPECT_EQ(RestartRecorded(), c.restarts);
    }
    // The network menu has no restart: an answer from such a window does
    // nothing.
    auto* network = Screen<GMMRV_GAME_MENU_BASE>("GameMenuMplInterface");
    ASSERT_TRUE(core->ShowInterface("GameMenuMplInterface", true));
    trace.ClearRecords();
    network->OnGuiEvent(0, 2, 6224589, 0);
    EXPECT_FALSE(BoxOpen());
}

TEST_F(GameMenus, TheFadeToTheMainMenuEntersItsModeAndClosesTheMenu)
{
    core->gameMode = 2;
    ASSERT_TRUE(core->ShowInterface("GameMenuInterface", true));
    auto* menu = Screen<GMMRV_GAME_MENU_BASE>("GameMenuInterface");
    menu->SwitchTo("Credits");
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("GameMenuInterface"));
    EXPECT_EQ(core->gameMode, 2);
    menu->SwitchTo("mainmenu");
    EXPECT_EQ(core->gameMode, 1);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("GameMenuInterface"));
    EXPECT_TRUE(core->Screens().IsInterfaceOpen("MainMenu"));
}

TEST_F(GameMenus, TheCreditsFadeRunsFromClearToOpaqueOverHalfASecond)
{
    const struct
    {
        float timer;
        float opacity;
    } cases[] = {{0.6f, 0.0f}, {0.5f, 0.0f}, {0.4f, 0.2f}, {0.25f, 0.5f}, {0.1f, 0.8f}, {0.0f, 1.0f}, {-1.0f, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.timer);
        EXPECT_NEAR(GMMRV_CREDITS_INTERFACE::FadeOpacity(c.timer), c.opacity, 1e-6f);
    }
}

TEST_F(GameMenus, CreditsThatCannotStartLeaveTheModeAndTheVideoSetting)
{
    kernel.CreateScriptVariable("sCreditsVideo", "string", 1, 0);
    kernel.SetStringVar("sCreditsVideo", "Resources\\Video\\no_such_credits.wmv");
    kernel.CreateScriptVariable("bNoVideo", "int", 1, 0);
    kernel.SetIntVar("bNoVideo", 1);
    core->gameMode = 1;
    auto* credits = Screen<GMMRV_CREDITS_INTERFACE>("Credits");
    EXPECT_FALSE(credits->Open());
    EXPECT_FALSE(credits->isOpen);
    EXPECT_EQ(core->gameMode, 1);
    EXPECT_EQ(kernel.GetIntVar("bNoVideo", nullptr), 1);
}

class FullscreenMessage : public GameMenus
{
protected:
    void SetUp() override
    {
        GameMenus::SetUp();
        screen = GMMRV_FULLSCREEN_MESSAGE_INTERFACE::Get();
        ASSERT_NE(screen, nullptr);
        GMMRV_FULLSCREEN_MESSAGE_INTERFACE::SetText("", "");
    }
    GMMRV_FULLSCREEN_MESSAGE_INTERFACE* screen = nullptr;
};

TEST_F(FullscreenMessage, SetTextTouchesOnlyTheValuesThatChange)
{
    ASSERT_TRUE(core->ShowInterface("FullscreenMessageInterface", true));
    const struct
    {
        const char* text;
        const char* caption;
        uint32_t updates;
        bool button;
    } steps[] = {
        {"Waiting for the game state", "", 1, false},
        {"Waiting for the game state", "", 0, false},
        {"Waiting for the game state", "Leave", 1, true},
        {"Waiting for players", "Leave", 1, true},
        {"Waiting for players", "Leave", 0, true},
        {nullptr, nullptr, 2, false},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.text ? step.text : "null");
        const uint32_t before = screen->windowUpdates;
        GMMRV_FULLSCREEN_MESSAGE_INTERFACE::SetText(step.text, step.caption);
        EXPECT_EQ(screen->windowUpdates - before, step.updates);
        EXPECT_EQ(Text(screen->windows, 10005), step.text ? step.text : "");
        EXPECT_EQ(Shown(screen->windows, 10000), step.button);
        if (step.button)
        {
            EXPECT_EQ(Text(screen->windows, 10000), step.caption);
        }
    }
}

TEST_F(FullscreenMessage, OnlyAButtonWithACaptionIsPressedAndOpenClearsIt)
{
    const struct
    {
        const char* caption;
        bool pressed;
    } cases[] = {{"", false}, {"Leave", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caption);
        GMMRV_FULLSCREEN_MESSAGE_INTERFACE::SetText("Waiting", c.caption);
        screen->pressed = true;
        const int32_t lockBefore = core->Screens().cameraLock;
        ASSERT_TRUE(core->ShowInterface("FullscreenMessageInterface", true));
        EXPECT_FALSE(screen->pressed);
        EXPECT_EQ(core->Screens().cameraLock, lockBefore + 1);
        EXPECT_EQ(Text(screen->windows, 10005), "Waiting");
        EXPECT_EQ(Shown(screen->windows, 10000), c.pressed);
        screen->OnGuiEvent(0, 2, 10000, 0);
        EXPECT_EQ(screen->pressed, c.pressed);
        core->Screens().CloseInterface("FullscreenMessageInterface");
        EXPECT_EQ(core->Screens().cameraLock, lockBefore);
    }
}

TEST_F(FullscreenMessage, AMessageSetsTheTextForTheNextOpen)
{
    GMMRV_FULLSCREEN_MESSAGE_INTERFACE::SetText("First", "");
    ASSERT_TRUE(core->ShowInterface("FullscreenMessageInterface", true));
    EXPECT_EQ(core->Tell(FullscreenMessageSetText{"Second"}), 1);
    EXPECT_EQ(Text(screen->windows, 10005), "First");
    core->Screens().CloseInterface("FullscreenMessageInterface");
    ASSERT_TRUE(core->ShowInterface("FullscreenMessageInterface", true));
    EXPECT_EQ(Text(screen->windows, 10005), "Second");
}

// The network game's wait message: the text shows when it changes, the
// same text again leaves the open message alone, and hiding closes only a
// message the network game showed.
TEST_F(FullscreenMessage, TheNetworkWaitMessageShowsItsTextAndClosesOnlyItsOwn)
{
    core->Screens().CloseInterface("FullscreenMessageInterface");
    core->Net().netWaitMessage.clear();
    core->Net().Net_ShowWaitMessage("Waiting for the game state");
    ASSERT_TRUE(screen->isOpen);
    EXPECT_EQ(Text(screen->windows, 10005), "Waiting for the game state");
    EXPECT_FALSE(Shown(screen->windows, 10000));
    const uint32_t updates = screen->windowUpdates;
    core->Net().Net_ShowWaitMessage("Waiting for the game state");
    EXPECT_TRUE(screen->isOpen);
    EXPECT_EQ(screen->windowUpdates, updates);
    // A new text shows at once.
    core->Net().Net_ShowWaitMessage("Synchronization carl");
    ASSERT_TRUE(screen->isOpen);
    EXPECT_EQ(Text(screen->windows, 10005), "Synchronization carl");
    // A message closed by someone else comes back with the next frame's show.
    core->Screens().CloseInterface("FullscreenMessageInterface");
    core->Net().Net_ShowWaitMessage("Synchronization carl");
    EXPECT_TRUE(screen->isOpen);
    core->Net().Net_HideWaitMessage();
    EXPECT_FALSE(screen->isOpen);
    EXPECT_TRUE(core->Net().netWaitMessage.empty());

    // Another's message stays.
    GMMRV_FULLSCREEN_MESSAGE_INTERFACE::SetText("Waiting for opponents", "");
    ASSERT_TRUE(core->ShowInterface("FullscreenMessageInterface", true));
    core->Net().Net_HideWaitMessage();
    EXPECT_TRUE(screen->isOpen);
    core->Screens().CloseInterface("FullscreenMessageInterface");
}

const char* WaitBoxTexts(const char* id)
{
    const std::string key = id ? id : "";
    if (key == "tips_DontGive")
        return "Leave";
    if (key == "net_joining_lobby")
        return "Joining the lobby";
    if (key == "net_wait_return_reply")
        return "Asking to come back";
    return id;
}

// The lobby's wait box: the room's and the lobby manager's texts on the
// full-screen message with the tip on its button, a new text at once,
// closed by the hide only while it shows the wait box, and its button ends
// the wait through the lobby manager.
TEST_F(FullscreenMessage, TheLobbysWaitBoxShowsItsTextWithTheTipAndItsButtonLeaves)
{
    SetNetTextTranslator(&WaitBoxTexts);
    core->Net().Net_InstallWaitBox(true);
    core->Net().netWaitMessage.clear();
    ZP_NET_STEAM offline;
    LobbyRoom room(offline, nullptr);
    const struct
    {
        const char* key;
        const char* text;
    } keys[] = {{"net_wait_return_reply", "Asking to come back"},
                {"net_joining_lobby", "Joining the lobby"},
                {"net_unknown_key", "net_unknown_key"}};
    for (const auto& k : keys)
    {
        SCOPED_TRACE(k.key);
        room.ShowWaitBox(k.key);
        EXPECT_TRUE(room.waitBoxShown);
        ASSERT_TRUE(screen->isOpen);
        EXPECT_EQ(Text(screen->windows, 10005), k.text);
        EXPECT_TRUE(Shown(screen->windows, 10000));
        EXPECT_EQ(Text(screen->windows, 10000), "Leave");
    }
    // Its button is the cancel the lobby manager reads.
    EXPECT_FALSE(core->Net().Net_IsWaitBoxCancelled());
    screen->OnGuiEvent(0, 2, 10000, 0);
    EXPECT_TRUE(core->Net().Net_IsWaitBoxCancelled());
    room.HideWaitBox();
    EXPECT_FALSE(room.waitBoxShown);
    EXPECT_FALSE(screen->isOpen);
    EXPECT_FALSE(core->Net().Net_IsWaitBoxCancelled());

    // The network game's own message comes after it without the button, and
    // a hidden wait box leaves that message open.
    core->Net().Net_ShowWaitMessage("Waiting for the game state");
    ASSERT_TRUE(screen->isOpen);
    EXPECT_FALSE(Shown(screen->windows, 10000));
    room.HideWaitBox();
    EXPECT_TRUE(screen->isOpen);
    core->Net().Net_HideWaitMessage();
    EXPECT_FALSE(screen->isOpen);

    // The lobby manager's wait box (the same box); a press leaves the lobby
    // at the manager's next step and closes the box.
    if (core->Net().lobbyManager)
    {
        core->Net().Net_ShowWaitBox("net_joining_lobby");
        ASSERT_TRUE(screen->isOpen);
        EXPECT_EQ(Text(screen->windows, 10005), "Joining the lobby");
        core->Net().lobbyManager->Update();
        EXPECT_TRUE(screen->isOpen);
        LogCapture log;
        screen->OnGuiEvent(0, 2, 10000, 0);
        core->Net().lobbyManager->Update();
        EXPECT_TRUE(log.Contains("Leave lobby by user"));
        EXPECT_FALSE(screen->isOpen);
        EXPECT_FALSE(core->Net().netWaitBoxShown);
    }
    else
        ADD_FAILURE() << "the core made no lobby manager";
    SetNetTextTranslator(nullptr);
}

const char* WaitTexts(const char* id)
{
    static const char* s_withPlace = nullptr;
    if (!id)
        return "";
    if (std::string(id) == "msg_WaitGameState")
        return "Waiting for the game";
    if (std::string(id) == "msg_syncronization_mode")
        return s_withPlace ? s_withPlace : "Synchronizing";
    if (std::string(id) == "place")
        s_withPlace = "Synchronizing with %1 now";
    return id;
}

TEST(NetWaitTexts, TheReturningPlayersNamesGoInTheirPlaceOrAfterTheText)
{
    SetNetTextTranslator(&WaitTexts);
    EXPECT_EQ(CoreNetGame::NetWaitGameStateText(), "Waiting for the game");
    EXPECT_EQ(CoreNetGame::NetSynchronizationText("carl,dora"), "Synchronizing carl,dora");
    EXPECT_EQ(CoreNetGame::NetSynchronizationText(""), "Synchronizing");
    WaitTexts("place");
    EXPECT_EQ(CoreNetGame::NetSynchronizationText("carl"), "Synchronizing with carl now");
    SetNetTextTranslator(nullptr);
    EXPECT_EQ(CoreNetGame::NetWaitGameStateText(), "msg_WaitGameState");
}

} // namespace
