// The core's message boxes: the warning sound of the boxes by id, the texts
// sent to the box before it opens, and the opening rules of each form.

#include "core/core_test_support.h"
#include "kit/core_trace.h"
#include "support/log_capture.h"

#include "files/zp_modifications.h"
#include "kernel/zp_translate.h"

#include <gtest/gtest.h>

#include <string>

using namespace core_test;

namespace {
// The Ex box test only compares this function's address with the pointer in the message, so the
// body can stay empty.
void IgnoreBoxAnswer(int32_t) {}
} // namespace

// Runs the message box calls against a box screen that accepts requests. Two traces are read side
// by side: the core's own trace for sounds and show requests, and the box screen for the texts
// that reached it.
class CoreMessageBoxes : public CoreTest
{
protected:
    CoreMessageBoxes()
    {
        // The box takes each request (a shown box refuses one: 0).
        AddScreen("MessageBoxInterface").messageAnswer = 1;
        AddScreen("DialogInterface");
        AddScreen("HelpInterface");
        Start();
    }
    // The destructor body runs before the members go, so the core is destroyed while g_translate
    // still points at a living table.
    ~CoreMessageBoxes() override { core.reset(); }

    TestScreen& Box() { return Screen("MessageBoxInterface"); }
    // The interface sounds the core played, as "event/volume".
    std::string Sounds()
    {
        // A sound with event 24 at volume 1.0 becomes "24/100", and two of them become "24/100
        // 24/100". An empty string means that nothing was played.
        std::string text;
        for (const InterfaceSoundRecord& sound : TraceOf(*core).GetInterfaceSounds())
            text += (text.empty() ? "" : " ") + std::to_string(sound.event) + "/" +
                    std::to_string(int(sound.volume * 100.0f));
        return text;
    }
    bool ShownBox()
    {
        // A "show" record proves only that the opening was requested: the popup rule may still
        // refuse it, so tests check isOpen separately.
        for (const InterfaceCallRecord& call : TraceOf(*core).GetInterfaceCalls())
            if (call.call == "show" && call.screen == "MessageBoxInterface")
                return true;
        return false;
    }

    // Without texts every id translates to itself.
    TRANSLATE texts;
    // Must stay declared after texts. Members are built in order and destroyed in reverse, so the
    // global never points at a table that is not yet built or already gone.
    ScopedGlobal<TRANSLATE> useTexts{g_translate, &texts};
};

// The caption id is compared letter by letter before translation. Each id goes through three forms
// of the box, and only the two that take ids may sound.
TEST_F(CoreMessageBoxes, OnlyTheExactWarningCaptionIdsPlayTheWarningSound)
{
    struct Case
    {
        const char* captionId;
        const char* sounds;
    };
    // The silent rows are near misses: "STR_ERROR" differs only in case, "str_error2" only by a
    // suffix, and "Msg_HLError" is another error caption that has no sound.
    const Case cases[] = {
        {"str_error", "24/100"}, {"Msg_HLWarning", "24/100"}, {"STR_ERROR", ""},   {"Str_Error", ""},
        {"msg_hlwarning", ""},   {"str_error2", ""},          {"Msg_HLError", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.captionId);
        // Cleared before each form, so a sound left by the previous call cannot stand in for a
        // missing one.
        TraceOf(*core).ClearInterfaceSounds();
        EXPECT_EQ(core->Screens().ShowMessageBoxById(c.captionId, "Msg_Text", 1, 3), 1);
        EXPECT_EQ(Sounds(), c.sounds);
        // In the recorded message "s:" marks a text and "u:" an unsigned number. The ids arrive
        // unchanged because the table is empty.
        EXPECT_EQ(Box().lastMessage, std::string("s:") + c.captionId + " s:Msg_Text u:1 u:3");

        TraceOf(*core).ClearInterfaceSounds();
        EXPECT_EQ(core->Screens().ShowMessageBoxEx(c.captionId, "Msg_Text", 1, nullptr, true, false), 1);
        EXPECT_EQ(Sounds(), c.sounds);

        // Boxes of plain texts never play it.
        TraceOf(*core).ClearInterfaceSounds();
        EXPECT_EQ(core->Screens().ShowMessageBox(c.captionId, "Text", 1, 3), 1);
        EXPECT_EQ(Sounds(), "");
    }
}

TEST_F(CoreMessageBoxes, WithoutTextsTheBoxesByIdShowNothing)
{
    // Replaces the fixture's table with null until the end of the test. An empty table still
    // passes ids through, while a missing one stops the boxes by id.
    ScopedGlobal<TRANSLATE> noTexts(g_translate, nullptr);
    EXPECT_EQ(core->Screens().ShowMessageBoxById("str_error", "Msg_Text", 1, 3), 0);
    EXPECT_EQ(core->Screens().ShowMessageBoxEx("Msg_HLWarning", "Msg_Text", 1, nullptr, true, true), 0);
    // "Caption" is no warning id, so this third call adds no sound and the list below holds two
    // entries, not three.
    EXPECT_EQ(core->Screens().ShowMessageBoxTextById("Caption", "Msg_Text", 1, 3, "pic", "tip"), 0);
    // The sound comes before the texts are looked for.
    EXPECT_EQ(Sounds(), "24/100 24/100");
    // Zero messages shows that the calls gave up before reaching the box. A box that refused would
    // have counted the request.
    EXPECT_EQ(Box().messages, 0u);
    EXPECT_FALSE(Box().isOpen);

    // Plain texts need no table, so this form works even now and proves that the box itself was
    // ready.
    EXPECT_EQ(core->Screens().ShowMessageBox("Caption", "Text", 2, 3), 1);
    EXPECT_EQ(Box().lastMessage, "s:Caption s:Text u:2 u:3");
    EXPECT_TRUE(Box().isOpen);
}

// Separates two ways to open: the Ex form leaves a "show" record, whereas the form by id applies
// the popup rule without one.
TEST_F(CoreMessageBoxes, TheExBoxSendsItsReceiverAndOpensThroughShowInterfaceWithItsForce)
{
    // A busy world map: only the popup screens open unless forced.
    core->gameMode = MRV_GAME_MODE_WORLD_MAP;
    // Forced, so the dialog opens whatever the map's state is. While it is open the map counts as
    // busy for the calls below.
    ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
    TraceOf(*core).ClearInterfaceCalls();

    // The answer 1 comes from the box taking the message, not from its opening: the same call
    // leaves the box closed a few lines below.
    EXPECT_EQ(core->Screens().ShowMessageBoxEx("Caption", "Text", 2, &IgnoreBoxAnswer, false, false), 1);
    const std::string receiver = PointerText(reinterpret_cast<void*>(&IgnoreBoxAnswer));
    EXPECT_EQ(Box().lastMessage, "s:Caption s:Text u:2 u:0 p:" + receiver + " b:0");
    EXPECT_TRUE(ShownBox());
    EXPECT_FALSE(Box().isOpen);

    // Both flags change together between the two calls: false and false give b:0 and a refused
    // opening, true and true give b:1 and an open box.
    EXPECT_EQ(core->Screens().ShowMessageBoxEx("Caption", "Text", 1, nullptr, true, true), 1);
    EXPECT_EQ(Box().lastMessage, "s:Caption s:Text u:1 u:0 p:" + PointerText(nullptr) + " b:1");
    EXPECT_TRUE(Box().isOpen);

    // The other forms follow the popup rule without force: the texts
    // arrive, the box does not open.
    core->Screens().CloseInterface("MessageBoxInterface");
    // If closing the box had also closed the dialog, the map would no longer be busy and the
    // refusal below would prove nothing.
    ASSERT_TRUE(Screen("DialogInterface").isOpen);
    TraceOf(*core).ClearInterfaceCalls();
    EXPECT_EQ(core->Screens().ShowMessageBoxById("Caption", "Text", 2, 6), 1);
    EXPECT_EQ(Box().lastMessage, "s:Caption s:Text u:2 u:6");
    EXPECT_FALSE(Box().isOpen);
    EXPECT_FALSE(ShownBox());
}

// The order matters to the box: picture and tooltip first, then the message, then the opening. The
// joined record checks all three steps in one comparison.
TEST_F(CoreMessageBoxes, TheBoxesWithAPictureSetItBeforeTheTexts)
{
    // Start() and earlier calls write to the same record, so it is emptied before each exact
    // comparison.
    Record().clear();
    EXPECT_EQ(core->Screens().ShowMessageBoxText("Caption", "Text", 1, 2, "Picture", "Tooltip"), 1);
    EXPECT_EQ(Joined(), "picture MessageBoxInterface Picture Tooltip msg MessageBoxInterface s:Caption s:Text u:1 u:2 "
                        "open MessageBoxInterface");
    EXPECT_TRUE(Box().isOpen);

    Record().clear();
    // The box is still open from the first call, yet the whole sequence runs again, including
    // "open". A null tooltip is passed on and recorded as "(null)".
    EXPECT_EQ(core->Screens().ShowMessageBoxTextById("str_error", "Msg_Text", 2, 3, "Other", nullptr), 1);
    EXPECT_EQ(Joined(), "picture MessageBoxInterface Other (null) msg MessageBoxInterface s:str_error s:Msg_Text u:2 "
                        "u:3 open MessageBoxInterface");
}

// Checks what happens after a failed quick load: the test takes the answer function out of the
// recorded box message and calls it as the box would.
class CoreQuickLoadFailure : public CoreTest
{
protected:
    CoreQuickLoadFailure()
    {
        AddScreen("MessageBoxInterface").messageAnswer = 1;
        // A screen that closing all screens spares.
        AddScreen("FullScreenMessageInterface").autoClosable = false;
        Start();
    }
    ~CoreQuickLoadFailure() override { core.reset(); }
    // The receiver of the answer that the last message box was sent.
    void (*BoxReceiver())(int32_t)
    {
        // Stays null when no box message with a pointer was recorded, so callers check it before
        // calling.
        void (*receiver)(int32_t) = nullptr;
        // The loop does not stop at the first match: a later message overwrites an earlier one,
        // which leaves the most recent receiver.
        for (const InterfaceCallRecord& call : TraceOf(*core).GetInterfaceCalls())
            if (call.call == "msg" && call.screen == "MessageBoxInterface")
                for (const InterfaceValue& value : call.values)
                    if (value.type == 'p')
                        receiver = reinterpret_cast<void (*)(int32_t)>(value.number);
        return receiver;
    }

    TRANSLATE texts;
    ScopedGlobal<TRANSLATE> useTexts{g_translate, &texts};
};

TEST_F(CoreQuickLoadFailure, TheAnswerToTheErrorBoxClosesTheNetworkScreensAndGoesToTheMainMenu)
{
    core->gameMode = MRV_GAME_MODE_WORLD_MAP;
    ASSERT_TRUE(core->ShowInterface("FullScreenMessageInterface", true));
    // From here on the trace holds only what the quick load causes, so the receiver found below
    // belongs to its error box.
    TraceOf(*core).ClearInterfaceCalls();
    core->Saves().QuickLoad(); // there is no quick save to load
    void (*receiver)(int32_t) = BoxReceiver();
    ASSERT_NE(receiver, nullptr);
    // This screen is not auto-closable, so finding it closed after the answer cannot be the work
    // of closing all screens.
    ASSERT_TRUE(Screen("FullScreenMessageInterface").isOpen);
    receiver(0);
    EXPECT_FALSE(Screen("FullScreenMessageInterface").isOpen);
    EXPECT_EQ(core->gameMode, MRV_GAME_MODE_MAIN_MENU);
    bool told = false;
    // The core's request to close the network screens shows up as an operation record, so the test
    // searches the records by name.
    for (const CoreRecord& record : TraceOf(*core).GetRecords())
        told |= record.operation == "Net_CloseScreens";
    EXPECT_TRUE(told);
}

// The error of a broken game data or mod set, pending in the mod manager
// when the frames begin.
class CoreModErrorBox : public CoreTest
{
protected:
    CoreModErrorBox()
    {
        AddScreen("MessageBoxInterface").messageAnswer = 1;
        AddScreen("DialogInterface");
        Start();
        // The hook counts requests instead of restarting. It captures this fixture, so the
        // destructor has to remove it.
        SetRestartRequestHook([this] { ++restarts; });
    }
    ~CoreModErrorBox() override
    {
        SetRestartRequestHook(nullptr);
        // The mod manager is reached through a global function, so an error left pending would
        // still be there for the next test.
        GetModifications().ClearError();
        core.reset();
    }
    TestScreen& Box() { return Screen("MessageBoxInterface"); }
    void (*BoxReceiver())(int32_t)
    {
        void (*receiver)(int32_t) = nullptr;
        for (const InterfaceCallRecord& call : TraceOf(*core).GetInterfaceCalls())
            if (call.call == "msg" && call.screen == "MessageBoxInterface")
                for (const InterfaceValue& value : call.values)
                    if (value.type == 'p')
                        receiver = reinterpret_cast<void (*)(int32_t)>(value.number);
        return receiver;
    }
    std::string ErrorText()
    {
        CString text;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Call this only while an error is pending.
        EXPECT_TRUE(GetModifications().GetErrorText(text));
        return text.GetText();
    }

    int restarts = 0;
    TRANSLATE texts;
    ScopedGlobal<TRANSLATE> useTexts{g_translate, &texts};
};

// Follows one error from the mod manager through a frame to the box, then through the box's answer
// to the restart hook.
TEST_F(CoreModErrorBox, APendingErrorOpensTheBoxOnceAndItsAnswerRestartsTheProgram)
{
    GetModifications().SetFileError("str_not_valid_hash_for_file", "Resources\\a.scene");
    const std::string text = ErrorText();
    core->Update(0);
    void (*receiver)(int32_t) = BoxReceiver();
    ASSERT_NE(receiver, nullptr);
    // The receiver was read from this same message, so the comparison checks the layout around the
    // pointer: one error caption, the text, 1, 0, the pointer and b:1.
    EXPECT_EQ(Box().lastMessage,
              "s:Msg_HLError s:" + text + " u:1 u:0 p:" + PointerText(reinterpret_cast<void*>(receiver)) + " b:1");
    EXPECT_TRUE(Box().isOpen);
    EXPECT_EQ(restarts, 0);

    // The error stays pending, the box is not sent again.
    for (int frame = 0; frame < 3; ++frame)
        core->Update(0);
    // Four updates have run by now, one before the checks and three in the loop, and still only
    // one message was sent.
    EXPECT_EQ(Box().messages, 1u);

    receiver(0);
    EXPECT_EQ(restarts, 1);
}

TEST_F(CoreModErrorBox, WithoutAnErrorNoBoxIsSent)
{
    for (int frame = 0; frame < 3; ++frame)
        core->Update(0);
    EXPECT_EQ(Box().messages, 0u);
    EXPECT_FALSE(Box().isOpen);
    EXPECT_EQ(BoxReceiver(), nullptr);
    EXPECT_EQ(restarts, 0);
}

// Sending and opening are separate steps: in each row the box gets its message, but only the row
// without an obstacle opens it.
TEST_F(CoreModErrorBox, ClosingScreensOrABusyWorldMapKeepTheSentBoxClosed)
{
    struct Case
    {
        bool screensClosing;
        bool busyMap;
        bool opens;
    };
    const Case cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.screensClosing) + " " + std::to_string(c.busyMap));
        // The first row leaves the box open, and an open box would hold back the next error's
        // message.
        core->Screens().CloseInterface("MessageBoxInterface");
        core->screensClosing = c.screensClosing;
        core->gameMode = c.busyMap ? MRV_GAME_MODE_WORLD_MAP : MRV_GAME_MODE_MAIN_MENU;
        // A delay above zero makes the world map busy without any dialog, and -1 means that
        // nothing is waiting.
        core->mapScreenDelay = c.busyMap ? 0.4f : -1.0f;
        const uint32_t before = Box().messages;
        GetModifications().SetError("str_main_index_is_wrong");
        core->Update(0);
        EXPECT_EQ(Box().messages, before + 1);
        EXPECT_EQ(Box().isOpen, c.opens);
    }
    core->screensClosing = false;
}

TEST_F(CoreModErrorBox, ABoxAlreadyShownDelaysTheErrorBoxAndAClosedOneComesBackUntilAnswered)
{
    ASSERT_EQ(core->Screens().ShowMessageBox("Caption", "Other question", 1, -1), 1);
    ASSERT_TRUE(Box().isOpen);
    GetModifications().SetError("str_error_load_main_index");
    // Counted after the other question was sent, so the differences below are error box messages
    // only.
    const uint32_t before = Box().messages;
    core->Update(0);
    core->Update(0);
    EXPECT_EQ(Box().messages, before);
    // The other question carries no pointer value, so a null receiver confirms that the error box
    // has not been sent.
    EXPECT_EQ(BoxReceiver(), nullptr);

    core->Screens().CloseInterface("MessageBoxInterface");
    core->Update(0);
    EXPECT_TRUE(Box().isOpen);
    // Only the beginning is compared, because the message ends with a receiver pointer that this
    // test does not know.
    EXPECT_NE(Box().lastMessage.find("s:Msg_HLError s:" + ErrorText()), std::string::npos) << Box().lastMessage;
    core->Update(0);
    EXPECT_EQ(Box().messages, before + 1);

    // Closed by a switch of screens, not answered: it is asked again.
    core->Screens().CloseInterface("MessageBoxInterface");
    core->Update(0);
    EXPECT_TRUE(Box().isOpen);
    // One message for the first showing and one for the return after closing. The frame in
    // between, with the box open, added none.
    EXPECT_EQ(Box().messages, before + 2);
    EXPECT_EQ(restarts, 0);
    ASSERT_NE(BoxReceiver(), nullptr);
    // The answer is 1 here and 0 in the earlier test, and both restart the program.
    BoxReceiver()(1);
    EXPECT_EQ(restarts, 1);
}

TEST_F(CoreModErrorBox, WithoutABoxScreenTheErrorIsLoggedOnce)
{
    // An answer of 0 makes the box refuse the request, as a box that is already shown would.
    Box().messageAnswer = 0;
    GetModifications().SetError("str_main_index_is_wrong");
    LogCapture log;
    for (int frame = 0; frame < 3; ++frame)
        core->Update(0);
    // The refused request is not repeated: three frames make one attempt, and the log line is
    // likewise written once.
    EXPECT_EQ(Box().messages, 1u);
    EXPECT_FALSE(Box().isOpen);
    int lines = 0;
    // The comparison yields 0 or 1, so the sum counts the matching lines.
    for (const std::string& line : log.Lines())
        lines += line.find("The error box cannot be shown: " + ErrorText()) != std::string::npos;
    EXPECT_EQ(lines, 1);
}
