// The core's screen control: the registry's order, finding screens by name,
// the stack of open screens, the popup rule, closing all, forwarding events
// and messages to screens.

#include "core/core_test_support.h"
#include "support/any_screen_notice.h"

#include "support/log_capture.h"

#include "kernel/zp_hash.h"
#include "kernel/zp_object_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace core_test;

// The fixture is named after the core's screens: its own namespace keeps
// the part's class out of the way.
namespace core_screens_test {
namespace {
using CoreScreens = CoreTest;

// Follows the links between the screens themselves, so it shows the registry's real order and not
// the order in the fixture's own list.
std::string RegistryOrder()
{
    std::string text;
    for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
        text += (text.empty() ? "" : " ") + std::string(screen->GetName().GetText());
    return text;
}
} // namespace

TEST_F(CoreScreens, InitInterfacesSortsTheRegistryStablyByOrderAndRegistersEachScreen)
{
    // Each screen links at the front: the list starts F E D C B A.
    AddScreen("A", 0);
    AddScreen("B", 1);
    AddScreen("C", 0);
    AddScreen("D", -1);
    AddScreen("E", 1);
    AddScreen("F", 0);
    ASSERT_EQ(RegistryOrder(), "F E D C B A");
    // The core is made by hand instead of through Start(), so the order can be checked before and
    // after InitInterfaces.
    core = std::make_unique<GMMRVCORE>();
    core->Screens().InitInterfaces();
    // D has order -1 and comes first. F, C and A share 0 and keep their listed order, as do E and
    // B with 1.
    EXPECT_EQ(RegistryOrder(), "D F C A E B");
    EXPECT_EQ(Joined(), "init D init F init C init A init E init B");
    for (auto& screen : screens)
    {
        SCOPED_TRACE(screen->Name());
        // After InitInterfaces a screen can be found by its id, and its commands lead to the
        // core's callback.
        EXPECT_EQ(g_objectRegistry->Resolve(screen->id), screen.get());
        EXPECT_EQ(screen->commandHandler, &CoreCommandCallback);
    }
}

TEST_F(CoreScreens, ManyScreensKeepTheirListOrderWithinEachOrderValue)
{
    // Enough screens that a sort which is not stable mixes equal ones.
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i)
    {
        names.push_back("S" + std::to_string(i));
        // The formula runs through -1, 0, 1 again and again: screen 0 gets -1, screen 1 gets 0,
        // screen 2 gets 1, screen 3 gets -1. That makes twenty screens for each value.
        AddScreen(names.back().c_str(), (i * 7) % 3 - 1);
    }
    const std::string listed = RegistryOrder();
    std::string expected;
    // Builds the expected order by hand: one pass for each order value, counting down because the
    // last screen added stands first in the list. It begins with S57 S54.
    for (int32_t order = -1; order <= 1; ++order)
        for (int i = 59; i >= 0; --i)
            if ((i * 7) % 3 - 1 == order)
                expected += (expected.empty() ? "" : " ") + names[size_t(i)];
    // If the list were already in the expected order, the test would pass without any sorting.
    ASSERT_NE(listed, expected);
    Start();
    EXPECT_EQ(RegistryOrder(), expected);
}

TEST_F(CoreScreens, FindInterfaceMatchesNamesWithoutCaseAndTellsEqualHashesApart)
{
    // Two names of one hash.
    ASSERT_EQ(ElfHashNoCase("bq"), ElfHashNoCase("ca"));
    AddScreen("MainMenu");
    AddScreen("bq");
    AddScreen("ca");
    AddScreen("");
    Start();
    struct Case
    {
        const char* name;
        const char* found; // null: not found
    };
    // "Main" is only the beginning of a name and finds nothing. The empty name is a name like any
    // other here, because one screen has it, while null finds nothing.
    const Case cases[] = {
        {nullptr, nullptr}, {"MainMenu", "MainMenu"}, {"MAINMENU", "MainMenu"}, {"mainmenu", "MainMenu"},
        {"bq", "bq"},       {"CA", "ca"},             {"ca", "ca"},             {"", ""},
        {"Main", nullptr},  {"cb", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        ZPUID out;
        const bool found = core->Screens().FindInterface(c.name, out);
        ASSERT_EQ(found, c.found != nullptr);
        if (c.found)
        {
            EXPECT_EQ(out, Screen(c.found).id);
        }
    }

    // Without an empty-named screen the empty name finds nothing.
    Screen("").SetName("Named");
    ZPUID out;
    EXPECT_FALSE(core->Screens().FindInterface("", out));
    EXPECT_TRUE(core->Screens().FindInterface("named", out));
}

// Follows the stack through opening, reopening, refusing, removing and flags changed behind the
// core's back. Each step starts from the stack left by the one before.
TEST_F(CoreScreens, TheStackHoldsEachScreenOnceWithTheLastOpenedOnTop)
{
    AddScreen("A");
    AddScreen("B");
    AddScreen("C");
    AddScreen("D");
    TestScreen& refusing = AddScreen("Refusing");
    refusing.openAnswer = false;
    Start();

    EXPECT_TRUE(core->Screens().OpenInterface("A", false));
    EXPECT_TRUE(core->Screens().OpenInterface("B", false));
    EXPECT_TRUE(core->Screens().OpenInterface("C", false));
    EXPECT_EQ(Stack(), "A B C");
    // Reopening moves the screen to the top and adds no second entry: "A B C" becomes "B C A".
    // Repeating it on the top screen changes nothing.
    EXPECT_TRUE(core->Screens().OpenInterface("a", false));
    EXPECT_EQ(Stack(), "B C A");
    EXPECT_TRUE(core->Screens().OpenInterface("A", false));
    EXPECT_EQ(Stack(), "B C A");
    EXPECT_TRUE(core->Screens().IsTopInterface(Screen("A").id));
    EXPECT_FALSE(core->Screens().IsTopInterface(Screen("C").id));

    // A found screen that refuses to open: true, but neither open nor stacked.
    EXPECT_TRUE(core->Screens().OpenInterface("Refusing", false));
    EXPECT_TRUE(Called("open Refusing"));
    EXPECT_FALSE(refusing.isOpen);
    EXPECT_EQ(Stack(), "B C A");
    EXPECT_FALSE(core->Screens().OpenInterface("Missing", false));
    EXPECT_FALSE(core->Screens().OpenInterface(nullptr, false));

    core->Screens().RemoveOpenInterface(Screen("B").id);
    EXPECT_EQ(Stack(), "C A");
    // Removing a screen that is no longer on the stack is allowed and has no effect.
    core->Screens().RemoveOpenInterface(Screen("B").id);
    EXPECT_EQ(Stack(), "C A");
    // A flag still set would put B back on the stack at the next look, by the rule tested below.
    Screen("B").isOpen = false;

    // A screen whose open flag is set directly goes on top at the next look;
    // one that closed itself drops out.
    Screen("D").isOpen = true;
    Screen("C").isOpen = false;
    ZPUID top;
    // This call also brings the stack up to date: from "C A" it drops the closed C and adds D on
    // top.
    ASSERT_TRUE(core->Screens().GetTopInterface(top));
    EXPECT_EQ(top, Screen("D").id);
    EXPECT_EQ(Stack(), "A D");

    // Several such screens go on in registry order (the list is the reverse
    // of the order the screens were made in).
    Screen("B").isOpen = true;
    Screen("C").isOpen = true;
    ASSERT_TRUE(core->Screens().GetTopInterface(top));
    // C is met before B in the registry, so B is put on last and becomes the top.
    EXPECT_EQ(top, Screen("B").id);
    EXPECT_EQ(Stack(), "A D C B");

    for (auto& screen : screens)
        screen->isOpen = false;
    // With nothing open the call fails and also resets the id, so the result of an earlier call
    // cannot be mistaken for a current one.
    EXPECT_FALSE(core->Screens().GetTopInterface(top));
    EXPECT_TRUE(top.IsNull());
    EXPECT_EQ(Stack(), "");
    EXPECT_FALSE(core->Screens().IsTopInterface(Screen("D").id));
}

TEST_F(CoreScreens, OnTheWorldMapABusyMapLetsOnlyThePopupScreensOpenUnlessForced)
{
    AddScreen("DialogInterface");
    AddScreen("OptionsInterface");
    AddScreen("HelpInterface");
    Start();
    struct Case
    {
        int32_t mode;
        bool dialogOpen;
        float mapScreenDelay;
        const char* name;
        bool force;
        bool shown;
    };
    // The map is busy while a dialog is open or the delay is above zero; 0.0 already counts as
    // free. The help screen passes as a popup in any case, the options screen only when forced.
    const Case cases[] = {
        {MRV_GAME_MODE_WORLD_MAP, true, -1.0f, "OptionsInterface", false, false},
        {MRV_GAME_MODE_WORLD_MAP, true, -1.0f, "HelpInterface", false, true},
        {MRV_GAME_MODE_WORLD_MAP, true, -1.0f, "helpinterface", false, true},
        {MRV_GAME_MODE_WORLD_MAP, true, -1.0f, "OptionsInterface", true, true},
        {MRV_GAME_MODE_WORLD_MAP, false, 0.5f, "OptionsInterface", false, false},
        {MRV_GAME_MODE_WORLD_MAP, false, 0.0f, "OptionsInterface", false, true},
        {MRV_GAME_MODE_WORLD_MAP, false, -1.0f, "OptionsInterface", false, true},
        // The rule holds on the world map only.
        {MRV_GAME_MODE_MAIN_MENU, true, -1.0f, "OptionsInterface", false, true},
        {MRV_GAME_MODE_ARENA, false, 0.5f, "OptionsInterface", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + (c.force ? " forced" : ""));
        core->CloseAllInterfaces(nullptr);
        core->gameMode = c.mode;
        core->mapScreenDelay = c.mapScreenDelay;
        if (c.dialogOpen)
        {
            // Opened by force, since the delay of a row could otherwise refuse the dialog that the
            // row needs.
            ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
        }
        EXPECT_EQ(core->ShowInterface(c.name, c.force), c.shown);
        EXPECT_EQ(core->Screens().IsInterfaceOpen(c.name), c.shown);
    }
}

// Closing works through two lists, the stack and then the registry, so a screen that never reached
// the stack is closed as well.
TEST_F(CoreScreens, CloseAllSparesTheNamedScreenAndTheScreensThatAreNotAutoClosable)
{
    AddScreen("MainMenu");
    TestScreen& keep = AddScreen("ArenaInvisibleInterface");
    keep.autoClosable = false;
    AddScreen("A");
    AddScreen("B");
    AddScreen("C");
    Start();
    ASSERT_TRUE(core->Screens().OpenInterface("MainMenu", false));
    ASSERT_TRUE(core->Screens().OpenInterface("ArenaInvisibleInterface", false));
    ASSERT_TRUE(core->Screens().OpenInterface("A", false));
    ASSERT_TRUE(core->Screens().OpenInterface("C", false));
    // Open but never stacked.
    Screen("B").isOpen = true;
    Record().clear();

    // The spared name is matched without case: the screen is called "MainMenu".
    core->CloseAllInterfaces("MAINMENU");
    // The stack from its top, then the registry for the unstacked one.
    EXPECT_EQ(Joined(), "close C close A close B");
    EXPECT_EQ(OpenScreens(), "ArenaInvisibleInterface MainMenu");
    // The two spared screens keep their order on the stack.
    EXPECT_EQ(Stack(), "MainMenu ArenaInvisibleInterface");
    // The flag that blocks opening must be down again afterwards, or no screen could be shown any
    // more.
    EXPECT_FALSE(core->screensClosing);

    Record().clear();
    core->CloseAllInterfaces(nullptr);
    // Without a name to spare the main menu goes too. Only the screen that is not auto-closable
    // remains.
    EXPECT_EQ(Joined(), "close MainMenu");
    EXPECT_EQ(OpenScreens(), "ArenaInvisibleInterface");
    EXPECT_EQ(Stack(), "ArenaInvisibleInterface");
}

TEST_F(CoreScreens, WhileAllCloseNoScreenOpensAndAMessageBoxIsOnlyFilled)
{
    TestScreen& closing = AddScreen("Closing");
    AddScreen("Other");
    TestScreen& box = AddScreen("MessageBoxInterface");
    box.messageAnswer = 1;
    Start();
    // Starts as true, so the test also fails if the callback never runs.
    bool shownWhileClosing = true;
    // Runs in the middle of closing all screens, the moment when a screen might try to open
    // another one. Even force must not help here.
    closing.onClose = [&] {
        shownWhileClosing = core->ShowInterface("Other", true);
        core->Screens().ShowMessageBox("Caption", "Text", 1, 4);
    };
    ASSERT_TRUE(core->Screens().OpenInterface("Closing", false));
    core->CloseAllInterfaces(nullptr);
    EXPECT_FALSE(shownWhileClosing);
    EXPECT_FALSE(Screen("Other").isOpen);
    EXPECT_EQ(box.lastMessage, "s:Caption s:Text u:1 u:4");
    EXPECT_FALSE(box.isOpen);
    EXPECT_FALSE(Called("open Other"));
    EXPECT_FALSE(Called("open MessageBoxInterface"));

    // Afterwards both open again.
    EXPECT_TRUE(core->ShowInterface("Other", true));
    EXPECT_TRUE(Screen("Other").isOpen);
    EXPECT_EQ(core->Screens().ShowMessageBox("Caption", "Text", 1, 4), 1);
    EXPECT_TRUE(box.isOpen);
    // The screen belongs to the fixture and outlives this function, while the callback refers to
    // local variables here.
    closing.onClose = nullptr;
}

TEST_F(CoreScreens, EventsGoToTheTopScreenOnly)
{
    AddScreen("A");
    AddScreen("B");
    Start();
    // With no screen open there is no receiver: the answer is 0 and nothing is recorded.
    EXPECT_EQ(core->Screens().ForwardToTopInterface(1, 2, 3, 4), 0);
    EXPECT_EQ(Joined(), "");

    ASSERT_TRUE(core->Screens().OpenInterface("B", false));
    ASSERT_TRUE(core->Screens().OpenInterface("A", false));
    Record().clear();
    EXPECT_EQ(core->Screens().ForwardToTopInterface(1, 2, 3, 4), 1);
    EXPECT_EQ(Joined(), "gui A 1 2 3 4");

    // The top screen closed itself: the next one below gets the event.
    Screen("A").isOpen = false;
    Record().clear();
    // The closed screen has to be dropped before the event is passed on, otherwise A would receive
    // it again.
    EXPECT_EQ(core->Screens().ForwardToTopInterface(5, 6, 7, 8), 1);
    EXPECT_EQ(Joined(), "gui B 5 6 7 8");
}

// The "screen NAME opened/closed" lines of the log, in order.
std::vector<std::string> ScreenLines(const LogCapture& log)
{
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
    {
        const size_t at = line.find("screen ");
        // Cuts off whatever precedes the word, so comparisons do not depend on the start of a log
        // line.
        if (at != std::string::npos)
            lines.push_back(line.substr(at));
    }
    return lines;
}

size_t CountCalls(const std::string& entry)
{
    return size_t(std::count(Record().begin(), Record().end(), entry));
}

// A screen can close itself during a window event or during an update, and may open another one in
// the same moment. In each combination the log gets one closed line, ahead of the new screen's
// opened line.
TEST_F(CoreScreens, AScreenThatClosesItselfLeavesItsClosedLineOnce)
{
    TestScreen& a = AddScreen("A");
    AddScreen("B");
    AddScreen("C");
    Start();
    const struct
    {
        const char* what;
        bool fromUpdate;
        bool switches; // opens C once closed, as a switch does
    } cases[] = {
        {"from its window event", false, false},
        {"from its frame update", true, false},
        {"from its window event, switching to another screen", false, true},
        {"from its frame update, switching to another screen", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        core->Screens().CloseAllInterfaces(nullptr);
        ASSERT_TRUE(core->Screens().OpenInterface("B", false));
        ASSERT_TRUE(core->Screens().OpenInterface("A", false));
        // Calling Close leaves one "close A" in the record. A second entry would mean that the
        // core closed the screen again.
        const std::function<void()> closeItself = [&] {
            // A screen's own Close clears its open flag.
            a.Close();
            a.isOpen = false;
            if (c.switches)
                core->Screens().OpenInterface("C", false);
        };
        // Just one of the two callbacks is set in each row, so the closing has a single known
        // source.
        a.onGui = c.fromUpdate ? nullptr : closeItself;
        a.onUpdate = c.fromUpdate ? closeItself : nullptr;
        Record().clear();
        // Created after the screens were opened, so their lines are not among those compared.
        LogCapture log;
        if (c.fromUpdate)
            core->Screens().UpdateInterfaces();
        else
            EXPECT_EQ(core->Screens().ForwardToTopInterface(1, 2, 3, 4), 1);
        const std::vector<std::string> closed{"screen A closed"};
        const std::vector<std::string> switched{"screen A closed", "screen C opened"};
        EXPECT_EQ(ScreenLines(log), c.switches ? switched : closed);
        EXPECT_EQ(Stack(), c.switches ? "B C" : "B");
        // The core does not close it a second time, nor log it again later.
        ZPUID top;
        // Two further occasions on which the core looks at its screens. Neither may log or close A
        // again.
        core->Screens().GetTopInterface(top);
        core->Screens().TickInterfaces();
        EXPECT_EQ(CountCalls("close A"), 1u);
        EXPECT_EQ(log.Count("screen A closed"), 1u);
        // The callback refers to local variables of this test, so it must not stay behind in the
        // screen.
        a.onGui = nullptr;
        a.onUpdate = nullptr;
    }
}

TEST_F(CoreScreens, ACoreCloseLogsOnceWhateverTheScreensOwnCloseDoes)
{
    TestScreen& a = AddScreen("A");
    TestScreen& b = AddScreen("B");
    AddScreen("C");
    Start();
    ASSERT_TRUE(core->Screens().OpenInterface("B", false));
    ASSERT_TRUE(core->Screens().OpenInterface("A", false));
    // A's Close clears its flag and opens C before the core is done; B
    // closed itself earlier without the core noticing yet.
    b.isOpen = false;
    a.onClose = [&] {
        a.isOpen = false;
        core->Screens().OpenInterface("C", false);
    };
    LogCapture log;
    core->Screens().CloseInterface("A");
    // B's line comes first because the core catches up with it before closing A. C comes last,
    // although it was opened while A was still closing.
    EXPECT_EQ(ScreenLines(log), (std::vector<std::string>{"screen B closed", "screen A closed", "screen C opened"}));
    EXPECT_EQ(Stack(), "C");
    EXPECT_EQ(CountCalls("close A"), 1u);
    a.onClose = nullptr;
}

TEST_F(CoreScreens, MessagesCarryTheirValuesInOrderAndTheScreensAnswer)
{
    TestScreen& screen = AddScreen("Target");
    screen.messageAnswer = 7;
    Start();
    // The name is matched without case, and the result is the screen's own answer, 7.
    EXPECT_EQ(TellAny<"target">(*core, "Caption", "Text", 2u, 9u), 7);
    EXPECT_EQ(screen.lastMessage, "s:Caption s:Text u:2 u:9");

    int marker = 0;
    ZPUID id = screen.id;
    EXPECT_EQ(TellAny<"Target">(*core, true, int32_t(-5), "", 2.5f, &marker, id), 7);
    // Each type has its own letter: b for bool, l for a signed number, s for text, f for float, p
    // for a pointer and n for an id, shown by its serial. The empty text leaves "s:" with nothing
    // after it.
    EXPECT_EQ(screen.lastMessage, "b:1 l:-5 s: f:2.5 p:" + PointerText(&marker) + " n:" + std::to_string(id.serial));

    // With the screen given directly, the name inside the notice plays no part: "Other" still
    // reaches Target.
    EXPECT_EQ(core->Screens().TellTo(&screen, AnyNotice<"Other", uint32_t>{{3u}}), 7);
    EXPECT_EQ(screen.lastMessage, "u:3");
    EXPECT_EQ(core->Screens().TellTo(nullptr, AnyNotice<"Other", uint32_t>{{3u}}), 0);
    EXPECT_EQ(TellAny<"Missing">(*core, 3u), 0);
    // Five notices were sent, but the one to a null screen and the one to a missing name answered
    // 0 and reached nobody.
    EXPECT_EQ(screen.messages, 3u);
}

} // namespace core_screens_test
