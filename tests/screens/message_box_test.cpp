// The message box screen on a real game core and GUI manager: the layouts of
// the box types, the answers and their order, the hold boxes, staying on top,
// the picture, the refused second request, the button message, the
// auto-closable flag; and the core's camera lock.

#include "game/screens/gmMRVMessageBox.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_message.h"
#include "screens/screens_test_support.h"
#include "kit/core_trace.h"

#include <functional>
#include <set>

namespace {

using screens_test::Asker;
using screens_test::BoxState;

constexpr const char* kBoxName = "MessageBoxInterface";
// The ids that count as answer buttons. 10001 is listed although no layout used here contains it,
// so its unexpected appearance would fail the layout comparison.
constexpr int32_t kAnswerButtons[] = {10000, 10001, 10002, 10003, 10008};

// Writes down the box's state at the moment of the call. The recorded text thereby shows whether
// the function ran before or after the box closed, and the order tests rely on that.
void RecordResult(int32_t answer)
{
    Asker().events.push_back("result " + std::to_string(answer) + ", " + BoxState());
}

// Uses a different wording from RecordResult, so the event list tells whose request was answered.
void RecordOtherResult(int32_t answer)
{
    Asker().events.push_back("other result " + std::to_string(answer));
}

// Finds the box's windows by id at each call instead of keeping their uids, because the box builds
// new windows whenever it is opened or raised again.
class MessageBoxScreen : public screens_test::ScreensTest
{
protected:
    void SetUp() override
    {
        ScreensTest::SetUp();
        box = dynamic_cast<GMMRV_MESSAGE_BOX_INTERFACE*>(core->Screens().GetInterfaceByName(kBoxName));
        ASSERT_NE(box, nullptr);
    }

    ZPUID Window(int32_t id)
    {
        ZPUID uid;
        gui.FindById(&uid, &box->windows, id);
        return uid;
    }
    // Translates an id into the GUI's window index. Live treats only indexes above 0 as an
    // existing window.
    int32_t Index(int32_t id)
    {
        const ZPUID uid = Window(id);
        return gui.GetWindowIndex(&uid);
    }
    bool Live(int32_t id) { return Index(id) > 0; }
    std::string Text(int32_t id)
    {
        CString text;
        const ZPUID uid = Window(id);
        gui.GetText(&uid, &text);
        return text.GetText();
    }
    RECT Rect(int32_t id)
    {
        RECT rect{};
        const ZPUID uid = Window(id);
        gui.GetWindowRect(&uid, &rect);
        return rect;
    }
    // Takes a uid, not an id, so that the frame can be measured straight from the first entry of
    // the box's window list.
    RECT Client(const ZPUID& uid)
    {
        RECT rect{};
        gui.GetClientRect(&uid, &rect);
        return rect;
    }
    // Collects the answer buttons that exist right now, as a set, so a layout is compared without
    // regard to creation order.
    std::set<int32_t> Buttons()
    {
        std::set<int32_t> out;
        for (int32_t id : kAnswerButtons)
            if (Live(id))
                out.insert(id);
        return out;
    }
    // The asking screen opened with a window of its own that notifies the
    // core; its index.
    int32_t OpenAsker()
    {
        EXPECT_TRUE(core->ShowInterface("ScreenTestAsker", true));
        const int32_t window = gui.CreateWindow("testrec", "", 0, 10, 10, 40, 40, 0);
        // With the core's callback set, a notification sent to this window reaches the asking
        // screen, which records it as the window index, 7012, the answer and 0.
        gui.SetCallbackByIndex(window, CoreWindowCallback, 0);
        return window;
    }
    // A request with a result function, then the box opened.
    intptr_t Ask(const char* caption, const char* text, uint32_t type, int32_t notify,
                 void (*result)(int32_t) = RecordResult)
    {
        // The returned value says whether the request was taken, not whether the box opened. The
        // open below is tried even after a refusal, so a refused request also covers opening a box
        // that is already shown.
        const intptr_t taken = core->Tell(MessageBoxAskWithAnswer{caption, text, type, uint32_t(notify), result});
        core->ShowInterface(kBoxName, true);
        return taken;
    }
    bool BoxOpen() { return core->Screens().IsInterfaceOpen(kBoxName); }

    GMMRV_MESSAGE_BOX_INTERFACE* box = nullptr;
};

TEST_F(MessageBoxScreen, InitBindsTheMouseButtonsToTheirActions)
{
    ASSERT_GE(box->leftAction, 0);
    ASSERT_GE(box->rightAction, 0);
    EXPECT_NE(box->leftAction, box->rightAction);
    EXPECT_TRUE(input.IsKeyBound(box->leftAction, 1));
    EXPECT_TRUE(input.IsKeyBound(box->rightAction, 2));
    // Asking for the same action names again must give the indexes the box already holds, which
    // shows that it registered its actions under these names.
    EXPECT_EQ(box->leftAction, input.FindOrAddAction("dwMouseLeft", nullptr, false));
    EXPECT_EQ(box->rightAction, input.FindOrAddAction("dwMouseRight", nullptr, false));
}

TEST_F(MessageBoxScreen, EachTypeBuildsItsLayoutAndOtherTypesStayClosed)
{
    const struct
    {
        uint32_t type;
        bool opens;
        std::set<int32_t> buttons;
        bool holdLeft, holdRight;
    } cases[] = {
        {1, true, {10000}, false, false},
        {2, true, {10000, 10002}, false, false},
        {3, true, {10000, 10002, 10003}, false, false},
        {4, true, {}, true, false},
        {5, true, {}, false, true},
        {6, true, {10000, 10003, 10008}, false, false},
        {0, false, {}, false, false},
        {7, false, {}, false, false},
        {0xFFFFFFFFu, false, {}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Both mouse actions read as held, so the two hold types have no reason to close while
        // their layout is examined.
        input.states[box->leftAction] = INPUT_STATE_HELD;
        input.states[box->rightAction] = INPUT_STATE_HELD;
        // The request is taken with 1 even for an unknown type; only the opening fails. 0xFFFFFFFF
        // is passed as -1 and must not match a layout either.
        EXPECT_EQ(core->Screens().ShowMessageBox("The caption", "The text", int32_t(c.type), -1), 1);
        ASSERT_EQ(BoxOpen(), c.opens);
        if (!c.opens)
        {
            EXPECT_EQ(box->windows.GetCount(), 0u);
            continue;
        }
        ZPUID top;
        ASSERT_TRUE(core->Screens().GetTopInterface(top));
        EXPECT_EQ(top, box->id);
        EXPECT_EQ(gui.GetWindowId(&box->windows[0]), 10007);   // the frame first
        EXPECT_EQ(Text(10004), "The caption");
        EXPECT_EQ(Text(10005), "The text");
        // The picture's window exists in every layout that opens, including the boxes asked
        // without a picture.
        EXPECT_TRUE(Live(10006));
        EXPECT_EQ(Buttons(), c.buttons);
        EXPECT_EQ(box->holdLeft, c.holdLeft);
        EXPECT_EQ(box->holdRight, c.holdRight);
        // The windows report to the core.
        EXPECT_EQ(gui.GetCallbackByIndex(Index(10005)), CoreWindowCallback);
        // Closing empties the box's own list, so the uids are copied first to check afterwards
        // that the windows themselves are gone.
        const GuiUids shown = box->windows;
        core->Screens().CloseInterface(kBoxName);
        EXPECT_FALSE(BoxOpen());
        EXPECT_EQ(box->windows.GetCount(), 0u);
        EXPECT_FALSE(box->holdLeft || box->holdRight);
        // Closing only marks the windows; the GUI's update destroys them, so without this call
        // they would still count as windows.
        gui.Update();
        for (const ZPUID& uid : shown)
            EXPECT_FALSE(gui.IsWindow(&uid));
    }
}

TEST_F(MessageBoxScreen, EachAnswerButtonAnswersResultFunctionThenCloseThenNotifyWindow)
{
    const struct
    {
        uint32_t type;
        int32_t button;
        int32_t answer;
    } cases[] = {
        {1, 10000, 1}, {2, 10000, 1}, {2, 10002, 0}, {3, 10003, 2}, {6, 10008, 3}, {6, 10000, 1},
        // No sample layout has 10001; the answer goes by the window id.
        {1, 10001, 1},
    };
    const int32_t asker = OpenAsker();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.button));
        Asker().events.clear();
        ASSERT_EQ(Ask("Question", "Which?", c.type, asker), 1);
        ASSERT_TRUE(BoxOpen());
        // A window notification as the GUI delivers it, through the core's
        // command handler.
        core->Screens().OnInterfaceCommand(gui.GetWindowIndex(&box->windows[0]), 2, c.button, 0);
        // Answer 3 from button 10008 must give "result 3, box open" and then the asker's "7012 3
        // 0, box closed". A result function therefore runs while the box is still open, and the
        // window is told only after it has closed.
        const std::string a = std::to_string(c.answer);
        EXPECT_EQ(Asker().events, (std::vector<std::string>{"result " + a + ", box open",
                                                            std::to_string(asker) + " 7012 " + a + " 0, box closed"}));
        EXPECT_FALSE(BoxOpen());
        // The function is forgotten on closing, so a later box asked without one cannot call the
        // previous asker's.
        EXPECT_EQ(box->resultFunction, nullptr);
    }
    // Other events and other windows give no answer.
    Asker().events.clear();
    ASSERT_EQ(Ask("Question", "Which?", 3, asker), 1);
    // An answer needs both event 2 and an answer button's id. The first two calls have the right
    // event but the caption's or frame's id; the next two have the right button but another event.
    core->Screens().OnInterfaceCommand(0, 2, 10004, 0);
    core->Screens().OnInterfaceCommand(0, 2, 10007, 0);
    core->Screens().OnInterfaceCommand(0, 3, 10000, 0);
    core->Screens().OnInterfaceCommand(0, 2000, 10000, 0);
    EXPECT_TRUE(BoxOpen());
    EXPECT_TRUE(Asker().events.empty());
}

TEST_F(MessageBoxScreen, TheCoresFormsForAControlAnswerToTheControlsWindow)
{
    const int32_t asker = OpenAsker();
    ZPUID control;
    gui.GetWindowUid(&control, asker);
    const struct
    {
        const char* name;
        // Both forms take the control's uid, while the box keeps the window's index, so the check
        // on notifyWindow covers that conversion. The second form also translates its ids, turning
        // Msg_HLQuit into "Quit".
        std::function<int32_t()> ask;
        const char* caption;
    } cases[] = {
        {"texts", [&] { return core->Screens().ShowMessageBoxForControl("Sell", "Sure?", 2, control); }, "Sell"},
        {"text ids", [&] { return core->Screens().ShowMessageBoxFor("Msg_HLQuit", "Msg_Quit", 2, control); }, "Quit"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Asker().events.clear();
        ASSERT_EQ(c.ask(), 1);
        ASSERT_TRUE(BoxOpen());
        EXPECT_EQ(Text(10004), c.caption);
        EXPECT_EQ(box->notifyWindow, asker);
        core->Screens().OnInterfaceCommand(0, 2, 10002, 0);
        // These forms pass no result function, so the window's notification is the single event.
        EXPECT_EQ(Asker().events, (std::vector<std::string>{std::to_string(asker) + " 7012 0 0, box closed"}));
    }
}

TEST_F(MessageBoxScreen, AClickThroughTheGuiAnswersAndTheWindowsGoInTheGuisFrame)
{
    const int32_t asker = OpenAsker();
    ASSERT_EQ(Ask("Quit", "Really?", 2, asker), 1);
    // The rectangle, the button's uid and the window list are taken before the click, since none
    // of them can be looked up through the box once it has closed.
    const RECT no = Rect(10002);
    const ZPUID noButton = Window(10002);
    const GuiUids shown = box->windows;
    // Press and release over "no": the button's click closes the box while
    // the button still delivers its release; the windows are only marked
    // and go in the frame step's destruction pass.
    int32_t liveAtAnswer = -1;
    Asker().onAnswer = [&] { liveAtAnswer = gui.IsWindow(&noButton) ? 1 : 0; };
    Click((no.left + no.right) / 2, (no.top + no.bottom) / 2);
    EXPECT_EQ(liveAtAnswer, 1);
    EXPECT_EQ(Asker().events, (std::vector<std::string>{"result 0, box open",
                                                        std::to_string(asker) + " 7012 0 0, box closed"}));
    EXPECT_FALSE(BoxOpen());
    // No separate GUI update is needed here: the click helper has already run the frame that
    // destroys the marked windows.
    for (const ZPUID& uid : shown)
        EXPECT_FALSE(gui.IsWindow(&uid));
    // The asker is on top again and gets the clicks of its window.
    ZPUID top;
    ASSERT_TRUE(core->Screens().GetTopInterface(top));
    EXPECT_EQ(top, Asker().id);
    // A new box can be asked from the answer on.
    EXPECT_EQ(Ask("Again", "Sure?", 1, asker), 1);
    EXPECT_TRUE(BoxOpen());
    EXPECT_EQ(Text(10004), "Again");
}

TEST_F(MessageBoxScreen, HoldBoxesCloseWithoutAnswerInTheFirstFrameTheirButtonIsUp)
{
    const int32_t asker = OpenAsker();
    for (uint32_t type : {4u, 5u})
    {
        SCOPED_TRACE(type);
        // Type 4 watches the left button and type 5 the right one. The other button is kept up
        // throughout, which must not close the box.
        const int32_t own = type == 4 ? box->leftAction : box->rightAction;
        const int32_t other = type == 4 ? box->rightAction : box->leftAction;
        Asker().events.clear();
        input.states[own] = INPUT_STATE_PRESSED;
        ASSERT_EQ(Ask("Hint", "Held", type, asker), 1);
        ASSERT_TRUE(BoxOpen());
        // The released state still keeps the box open. It is the frame of the release itself; only
        // the plain up state after it closes the box.
        for (int32_t state : {INPUT_STATE_PRESSED, INPUT_STATE_HELD, INPUT_STATE_RELEASED})
        {
            input.states[own] = state;
            input.states[other] = INPUT_STATE_UP;   // the other button changes nothing
            core->Screens().UpdateInterfaces();
            EXPECT_TRUE(BoxOpen()) << state;
        }
        input.states[own] = INPUT_STATE_UP;
        core->Screens().UpdateInterfaces();
        EXPECT_FALSE(BoxOpen());
        // Although both a result function and a window were given, neither hears of the closing,
        // because a hold box has no answer.
        EXPECT_TRUE(Asker().events.empty());
        // Opened while the button is already up: gone at the first frame.
        ASSERT_EQ(Ask("Hint", "Late", type, asker), 1);
        EXPECT_TRUE(BoxOpen());
        core->Screens().UpdateInterfaces();
        EXPECT_FALSE(BoxOpen());
        EXPECT_TRUE(Asker().events.empty());
    }
}

TEST_F(MessageBoxScreen, ANewerScreenIsPushedBelowTheBoxAtItsNextFrame)
{
    ASSERT_EQ(core->Screens().ShowMessageBox("On top", "Stays", 2, -1), 1);
    // Kept as a copy, because raising the box replaces the windows in its list.
    const GuiUids first = box->windows;
    const int32_t asker = OpenAsker();
    ZPUID top;
    ASSERT_TRUE(core->Screens().GetTopInterface(top));
    ASSERT_EQ(top, Asker().id);
    // A single update is enough to bring the box back above the screen opened after it.
    core->Screens().UpdateInterfaces();
    ASSERT_TRUE(core->Screens().GetTopInterface(top));
    EXPECT_EQ(top, box->id);
    // Built again: new windows above the older ones, the same contents.
    ASSERT_GT(box->windows.GetCount(), 0u);
    EXPECT_NE(box->windows[0], first[0]);
    EXPECT_EQ(Text(10004), "On top");
    EXPECT_EQ(Text(10005), "Stays");
    gui.Update();
    for (const ZPUID& uid : first)
        EXPECT_FALSE(gui.IsWindow(&uid));
    const auto& order = gui.GetDrawList();
    // The list's size stands for "not found", so the two assertions after the loop catch a window
    // that is missing from the drawing order.
    size_t askerAt = order.size(), frameAt = order.size();
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (order[i].windowIndex == asker)
            askerAt = i;
        if (order[i].windowIndex == gui.GetWindowIndex(&box->windows[0]))
            frameAt = i;
    }
    ASSERT_LT(askerAt, order.size());
    ASSERT_LT(frameAt, order.size());
    // Later entries are drawn over earlier ones, so the larger position means that the box covers
    // the asker.
    EXPECT_GT(frameAt, askerAt);
    // With the box on top, a frame changes nothing.
    const ZPUID frame = box->windows[0];
    core->Screens().UpdateInterfaces();
    EXPECT_EQ(box->windows[0], frame);
}

TEST_F(MessageBoxScreen, APictureKeepsTheTextInPlaceWithoutOneTheTextWidens)
{
    const struct
    {
        const char* picture;
        const char* tooltip;
        bool image;
    } cases[] = {
        {"Resources\\Interface\\Gui\\image_button.t", "A star", true},
        {"Resources\\Interface\\Gui\\image_button.t", "", true},
        {"", "ignored", false},
    };
    // Taken from the first case and then required of the others: the right margin must not depend
    // on whether there is a picture.
    int32_t rightMargin = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.picture);
        EXPECT_EQ(core->Screens().ShowMessageBoxText("Found", "A picture", 1, -1, c.picture, c.tooltip), 1);
        ASSERT_TRUE(BoxOpen());
        const RECT frame = Client(box->windows[0]);
        const RECT text = Client(Window(10005));
        const RECT picture = Client(Window(10006));
        // The text keeps its right edge and height; with a picture it stays
        // right of it.
        if (rightMargin < 0)
            rightMargin = frame.right - text.right;
        EXPECT_EQ(frame.right - text.right, rightMargin);
        EXPECT_GT(rightMargin, 0);
        EXPECT_EQ(text.bottom - text.top, 112);
        // With a picture, the text starts 16 pixels right of it. Without one, the left margin
        // equals the right margin, so the text spreads over the picture's place.
        if (c.image)
            EXPECT_EQ(text.left, picture.right + 16);
        else
            EXPECT_EQ(text.left - frame.left, frame.right - text.right);
        const int32_t pictureIndex = Index(10006);
        EXPECT_TRUE(gui.IsVisibleByIndex(pictureIndex));
        // The picture window stays visible in both situations; whether it holds a background image
        // is what differs, and a nonzero result means that it does.
        EXPECT_EQ(gui.SendMessageByIndex(pictureIndex, WNDMSG_GETBACKIMAGE, 0, 0) != 0, c.image);
        CString tooltip;
        gui.GetTooltipByIndex(pictureIndex, &tooltip);
        // A tooltip passed without a picture is stored by the box but not given to the window, so
        // "ignored" must not appear here.
        EXPECT_STREQ(tooltip.GetText(), c.image ? c.tooltip : "");
        core->Screens().CloseInterface(kBoxName);
        // Closing forgets the picture, not its tooltip.
        EXPECT_TRUE(box->pictureName.IsEmpty());
        EXPECT_STREQ(box->pictureTooltip.GetText(), c.tooltip);
    }
}

TEST_F(MessageBoxScreen, ARequestWhileABoxIsShownIsRefusedAndTheShownQuestionAnswersItsAsker)
{
    const int32_t asker = OpenAsker();
    // This window gets no callback to the core, so an answer sent to it leaves no event. That is
    // why the last check expects the other result function's entry alone.
    const int32_t stranger = gui.CreateWindow("testrec", "", 0, 100, 10, 40, 40, 0);
    ASSERT_EQ(Ask("First", "The shown question", 2, asker), 1);
    // Clears earlier lines so that the count of 1 belongs to the refused request below.
    log.Clear();
    EXPECT_EQ(Ask("Second", "Another question", 3, stranger, RecordOtherResult), 0);
    EXPECT_EQ(log.Count("message box: a request arrives while a box is shown; it is refused"), 1u) << log.Text();
    EXPECT_STREQ(box->caption.GetText(), "First");
    EXPECT_EQ(box->notifyWindow, asker);
    EXPECT_EQ(box->boxType, 2u);
    EXPECT_EQ(Text(10005), "The shown question");
    // The core's forms are refused the same way and say so.
    EXPECT_EQ(core->Screens().ShowMessageBox("Third", "More", 1, stranger), 0);
    EXPECT_EQ(core->Screens().ShowMessageBoxEx("Msg_HLQuit", "Msg_Quit", 2, RecordOtherResult, true, true), 0);
    EXPECT_EQ(core->Screens().ShowMessageBoxText("Fourth", "More", 1, stranger,
                                                 "Resources\\Interface\\Gui\\image_button.t", ""),
              0);
    EXPECT_STREQ(box->caption.GetText(), "First");
    EXPECT_EQ(box->resultFunction, &RecordResult);
    EXPECT_TRUE(box->pictureName.IsEmpty());
    // Pushed below a newer screen and built again, it shows its own question.
    ASSERT_TRUE(core->ShowInterface("ScreenTestAsker", true));
    // Raising the box builds its windows again from the stored request, so anything a refused
    // request had overwritten would become visible now.
    core->Screens().UpdateInterfaces();
    EXPECT_EQ(Text(10004), "First");
    EXPECT_EQ(Text(10005), "The shown question");
    EXPECT_EQ(gui.SendMessageByIndex(Index(10006), WNDMSG_GETBACKIMAGE, 0, 0), 0);

    core->Screens().OnInterfaceCommand(0, 2, 10000, 0);
    EXPECT_EQ(Asker().events, (std::vector<std::string>{"result 1, box open",
                                                        std::to_string(asker) + " 7012 1 0, box closed"}));
    // Closed, the box takes requests again.
    Asker().events.clear();
    EXPECT_EQ(Ask("Second", "Another question", 3, stranger, RecordOtherResult), 1);
    EXPECT_EQ(Text(10004), "Second");
    core->Screens().OnInterfaceCommand(0, 2, 10003, 0);
    EXPECT_EQ(Asker().events, (std::vector<std::string>{"other result 2"}));
}

TEST_F(MessageBoxScreen, MalformedRequestsAreRefusedWithALogLine)
{
    // Gives the box a known request to compare against. It is only told and not opened here, so
    // the refusals below come from the argument signatures and not from a box being shown.
    ASSERT_EQ(core->Tell(MessageBoxAsk{"Kept", "Kept text", 2u, 0u}), 1);
    const struct
    {
        const char* signature;
        // Calls the screen's message handler directly, because the typed request structures used
        // elsewhere could not carry these wrong argument lists.
        std::function<intptr_t(GMMRV_INTERFACE&)> deliver;
    } messages[] = {
        {"", [](GMMRV_INTERFACE& s) { MESSAGE m; return intptr_t(s.OnMessage(m)); }},
        {"ssu",
         [](GMMRV_INTERFACE& s) {
             // The packed arguments sit in a named local so that they live until the handler has
             // returned. This list is one argument short of the accepted "ssuu"; other rows have
             // the right length with a wrong type, or one argument too many.
             auto pack = PackMessage("ssu", "a", "b", 1u);
             MESSAGE m(pack.Args());
             return intptr_t(s.OnMessage(m));
         }},
        {"ssus",
         [](GMMRV_INTERFACE& s) {
             auto pack = PackMessage("ssus", "a", "b", 1u, "c");
             MESSAGE m(pack.Args());
             return intptr_t(s.OnMessage(m));
         }},
        {"ussu",
         [](GMMRV_INTERFACE& s) {
             auto pack = PackMessage("ussu", 1u, "b", "c", 1u);
             MESSAGE m(pack.Args());
             return intptr_t(s.OnMessage(m));
         }},
        {"ssuupbb",
         [](GMMRV_INTERFACE& s) {
             // The cast gives the null a void pointer type, since a bare nullptr has a type of its
             // own.
             auto pack = PackMessage("ssuupbb", "a", "b", 1u, 0u, static_cast<void*>(nullptr), true, true);
             MESSAGE m(pack.Args());
             return intptr_t(s.OnMessage(m));
         }},
        {"ssuub",
         [](GMMRV_INTERFACE& s) {
             auto pack = PackMessage("ssuub", "a", "b", 1u, 0u, true);
             MESSAGE m(pack.Args());
             return intptr_t(s.OnMessage(m));
         }},
        {"b",
         [](GMMRV_INTERFACE& s) {
             auto pack = PackMessage("b", true);
             MESSAGE m(pack.Args());
             return intptr_t(s.OnMessage(m));
         }},
        {"bs",
         [](GMMRV_INTERFACE& s) {
             auto pack = PackMessage("bs", true, "x");
             MESSAGE m(pack.Args());
             return intptr_t(s.OnMessage(m));
         }},
    };
    for (const auto& c : messages)
    {
        SCOPED_TRACE(c.signature);
        log.Clear();
        EXPECT_EQ(c.deliver(*box), 0);
        // One line per refusal, with the request before it left intact: a malformed message must
        // not be stored in part.
        EXPECT_EQ(log.Lines().size(), 1u) << log.Text();
        EXPECT_TRUE(log.Contains("message box:")) << log.Text();
        EXPECT_STREQ(box->caption.GetText(), "Kept");
        EXPECT_EQ(box->boxType, 2u);
    }
}

TEST_F(MessageBoxScreen, TheButtonMessageEnablesAndDisablesOneAnswerButton)
{
    ASSERT_EQ(core->Screens().ShowMessageBox("Shop", "Buy it?", 6, -1), 1);
    for (int32_t id : {10000, 10003, 10008})
        EXPECT_TRUE(gui.IsWindowEnabledByIndex(Index(id)));
    const struct
    {
        bool enable;
        uint32_t answer;
        // On a type 6 box, answers 1, 2 and 3 belong to buttons 10000, 10003 and 10008. Answer 7
        // has no button, yet the message is still answered with 1.
        int32_t button;   // 0: none changes
    } cases[] = {
        {false, 3, 10008}, {false, 2, 10003}, {true, 3, 10008}, {false, 1, 10000}, {false, 7, 0},
    };
    // Carries the expected state from row to row. After the first two rows it holds 10008 and
    // 10003, the third removes 10008, and the fourth adds 10000.
    std::set<int32_t> disabled;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.answer));
        EXPECT_EQ(core->Tell(MessageBoxEnableButton{c.enable, c.answer}), 1);
        if (c.button)
        {
            if (c.enable)
                disabled.erase(c.button);
            else
                disabled.insert(c.button);
        }
        // Checks all three buttons each time, so a message that also touched a neighbouring button
        // would fail.
        for (int32_t id : {10000, 10003, 10008})
            EXPECT_EQ(gui.IsWindowEnabledByIndex(Index(id)), disabled.count(id) == 0) << id;
    }
    // Without windows it changes nothing and still answers.
    core->Screens().CloseInterface(kBoxName);
    EXPECT_EQ(core->Tell(MessageBoxEnableButton{false, 1u}), 1);
}

TEST_F(MessageBoxScreen, TheLastRequestsFlagDecidesWhetherTheCoreClosesTheBox)
{
    const struct
    {
        const char* name;
        bool autoClosable;
        bool survives;
    } cases[] = {
        {"requested not auto-closable", false, true},
        {"requested auto-closable", true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core->Screens().ShowMessageBoxEx("Msg_HLWarning", "Msg_Quit", 1, RecordResult, c.autoClosable, true),
                  1);
        ASSERT_TRUE(BoxOpen());
        // The texts come from data/System/Texts/screens.txt.
        EXPECT_EQ(Text(10004), "Warning");
        EXPECT_EQ(Text(10005), "Do you really want to quit the game?");
        EXPECT_EQ(box->IsAutoClosable(), c.autoClosable);
        // Both general closing calls have to respect the flag, so a box requested as not
        // auto-closable is tested against each in turn.
        core->CloseAllInterfaces(nullptr);
        EXPECT_EQ(BoxOpen(), c.survives);
        core->Screens().CloseNonPopupInterfaces();
        EXPECT_EQ(BoxOpen(), c.survives);
        // Closing by name ignores the flag. Without it the surviving box would still be shown and
        // would refuse the next request.
        core->Screens().CloseInterface(kBoxName);
    }
    // A request without the flag makes the box closable again.
    EXPECT_EQ(core->Screens().ShowMessageBox("Plain", "Closable", 1, -1), 1);
    EXPECT_TRUE(box->IsAutoClosable());
    EXPECT_EQ(box->resultFunction, nullptr);
    core->CloseAllInterfaces(nullptr);
    EXPECT_FALSE(BoxOpen());
}

TEST_F(MessageBoxScreen, TheButtonLabelsAndTheCoresQuestionsComeFromTheScreensTexts)
{
    ASSERT_EQ(core->Screens().ShowMessageBoxById("Msg_HLQuit", "Msg_ExitMenu", 3, -1), 1);
    EXPECT_EQ(Text(10004), "Quit");
    EXPECT_EQ(Text(10005), "Do you want to leave the game for the main menu? Progress since the last save is lost.");
    EXPECT_EQ(Text(10000), "Yes");
    EXPECT_EQ(Text(10002), "No");
    EXPECT_EQ(Text(10003), "Cancel");
    // An id that comes back unchanged counts as having no text, so these checks hold for any
    // wording.
    for (const char* id : {"Msg_HLInfo", "str_error", "str_Warning", "Msg_HLError", "MsgBox_Ok", "MsgBox_Buy",
                           "MsgBox_Steal", "MsgBox_Continue"})
        EXPECT_STRNE(TranslateText(id, nullptr), id) << id;
}

TEST_F(MessageBoxScreen, TheShownBoxHoldsTheMapCamera)
{
    // Locking switches the control only while this is enabled, so it is set before the box opens,
    // and older trace records are dropped.
    core->cameraControlEnabled = true;
    TraceOf(*core).ClearRecords();
    ASSERT_EQ(core->Screens().ShowMessageBox("Camera", "Held", 1, -1), 1);
    EXPECT_EQ(core->Screens().cameraLock, 1);
    EXPECT_FALSE(core->Screens().IsCameraControlAllowed());
    // A refused open takes no second lock.
    core->ShowInterface(kBoxName, true);
    EXPECT_EQ(core->Screens().cameraLock, 1);
    core->Screens().CloseInterface(kBoxName);
    EXPECT_EQ(core->Screens().cameraLock, 0);
    EXPECT_TRUE(core->Screens().IsCameraControlAllowed());
    std::vector<std::string> switches;
    // The trace holds other operations too, so only the camera switches are picked out.
    for (const CoreRecord& r : TraceOf(*core).GetRecords())
        if (r.operation == "SetCameraControl")
            switches.push_back(r.args);
    // Exactly one switch off and one on: the refused second open must not add a switch of its own.
    EXPECT_EQ(switches, (std::vector<std::string>{"0", "1"}));
}

TEST_F(MessageBoxScreen, ShuttingTheCoreDownClosesABoxThatIsNotAutoClosable)
{
    // The flag that protects the box from the general closing calls must not keep it open when the
    // core goes away.
    ASSERT_EQ(core->Screens().ShowMessageBoxEx("Msg_HLWarning", "Msg_Quit", 2, RecordResult, false, true), 1);
    const GuiUids shown = box->windows;
    core.reset();
    // The screen object is read after the core is gone, so it has to outlive the core; the GUI
    // does too, and its update then destroys the marked windows.
    EXPECT_FALSE(box->isOpen);
    EXPECT_EQ(box->windows.GetCount(), 0u);
    gui.Update();
    for (const ZPUID& uid : shown)
        EXPECT_FALSE(gui.IsWindow(&uid));
}

class CameraLock : public screens_test::ScreensTest
{
};

TEST_F(CameraLock, TheControlReturnsWhenTheCountIsBackAtZero)
{
    core->cameraControlEnabled = true;
    TraceOf(*core).ClearRecords();
    // The steps build on each other, because the lock is a count. Two locks need two unlocks, and
    // after the first unlock the count is 1 and control is still withheld.
    const struct
    {
        bool lock;
        int32_t count;
        bool allowed;
    } steps[] = {
        {true, 1, false}, {true, 2, false}, {false, 1, false}, {false, 0, true},
        // An unlock without a lock leaves the count at 0 and the control
        // with the player; the next lock takes it.
        {false, 0, true}, {true, 1, false},
    };
    std::vector<std::string> switches;
    for (const auto& s : steps)
    {
        if (s.lock)
            core->Screens().LockCameraControl();
        else
            core->Screens().UnlockCameraControl();
        EXPECT_EQ(core->Screens().cameraLock, s.count);
        EXPECT_EQ(core->Screens().IsCameraControlAllowed(), s.allowed);
    }
    for (const CoreRecord& r : TraceOf(*core).GetRecords())
        if (r.operation == "SetCameraControl")
            switches.push_back(r.args);
    // Six steps give just three switches: off at the first lock, on when the count returns to 0,
    // and off at the last lock. The second lock, the first unlock and the surplus unlock switch
    // nothing.
    EXPECT_EQ(switches, (std::vector<std::string>{"0", "1", "0"}));
    // With the scene input off nothing switches.
    core->cameraControlEnabled = false;
    TraceOf(*core).ClearRecords();
    core->Screens().LockCameraControl();
    core->Screens().UnlockCameraControl();
    EXPECT_TRUE(TraceOf(*core).GetRecords().empty());
}

} // namespace
