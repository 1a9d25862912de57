// Mission texts: dialog scripts as read, the journal's commands and saved
// text, the objectives panel's records, lines and fades, the help index and
// the help screen's stepping, the briefing's end and the fetch-veteran
// screen's refusals.

#include "screens_test_support.h"
#include "kit/core_trace.h"

#include "game/core/view/gmMRVObjectivesPanel.h"
#include "game/screens/gmMRVDialog.h"
#include "game/screens/gmMRVFetchVeteran.h"
#include "game/screens/gmMRVHelp.h"
#include "game/screens/gmMRVJournal.h"
#include "game/core/world/gmMRVCoreWorldMap.h"
#include "gui/zp_wnddialog.h"
#include "hexmap/zp_go_hexmap.h"
#include "scene/zp_camera_controller.h"
#include <memory>
#include "game/units/zp_screen_notices.h"
#include "script/zp_parser.h"
#include "support/any_screen_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using screens_test::ScreensTest;

// A script as "node name/speaker/text/delay: answer>link!event, ...; ..."
// with the name id first.
std::string DumpScript(const DialogScript& script)
{
    // Link and event are written even when empty, so "A>!" is an answer that has neither, and a
    // node without answers ends in ":;".
    std::string out = "[" + std::string(script.nameId.GetText()) + "]";
    for (const auto& node : script.nodes)
    {
        char delay[32];
        // The short number format keeps the expected texts plain: 2.5 and -1 come out without
        // trailing zeros.
        std::snprintf(delay, sizeof delay, "%g", double(node->nextDelay));
        out += " " + std::string(node->name.GetText()) + "/" + node->nameId.GetText() + "/" + node->textId.GetText() +
               "/" + delay + ":";
        for (const DialogAnswer& answer : node->answers)
            out += " " + std::string(answer.textId.GetText()) + ">" + answer.link.GetText() + "!" +
                   answer.eventName.GetText();
        out += ";";
    }
    return out;
}

// The file name stays fixed while the requested name varies, because the default name id is taken
// from the requested one: "resources\dialogs\talk.dlg" becomes "talk".
std::string ParseDump(const std::string& text, const char* name = "resources\\dialogs\\talk.dlg")
{
    DialogScript script;
    ParseDialogScriptText(text.c_str(), int32_t(text.size()), "talk.dlg", name, script);
    return DumpScript(script);
}

TEST(DialogScript, ReadsNodesAnswersAndCompletesThem)
{
    // In the first row both answers have empty ids. The first is followed by another answer and so
    // has no link, which makes it "dialogclose"; the second is followed by "link b" and becomes
    // "dialognext". The id can therefore be settled only once it is known whether a link follows.
    const struct
    {
        const char* text;
        const char* dump;
    } cases[] = {
        // An empty answer id closes without a link and goes on with one.
        {"node a\ntextid T\nanswerid \"\"\nanswerid \"\"\nlink b\nnode b\n",
         "[talk] a//T/-1: dialogclose>! dialognext>b!; b///-1:;"},
        // A link before the node's first answer is dropped, so is an event.
        {"node a\nlink b\nevent E x\nanswerid A\nlink c\nevent Go arg\n", "[talk] a///-1: A>c!Go;"},
        // Keys before the first node are ignored, dialog_nameid is not.
        {"textid X\ndialog_nameid Talk_Name\nnameid Y\nnode only\n", "[Talk_Name] only///-1:;"},
        // Delays: a number, a negative one; a word is no delay.
        {"node a\nnext_delay 2.5\nnode b\nnext_delay -1\nnode c\nnext_delay soon\n",
         "[talk] a///2.5:; b///-1:; c///-1:;"},
        // Names keep their case; quoted names and keyword-like words read as names.
        {"node Start\nnode \"two words\"\nnode link\n", "[talk] Start///-1:; two words///-1:; link///-1:;"},
        // A statement cut off by the end of the text keeps what was read.
        {"node a\nanswerid A\nevent OnlyName", "[talk] a///-1: A>!;"},
        {"", "[talk]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseDump(c.text), c.dump) << c.text;
}

TEST(DialogScript, NameIdDefaultsToTheBareRequestedName)
{
    // Directories go with either kind of slash, and so does the extension: "sub\deep.talk" leaves
    // "deep". An empty request leaves an empty id.
    const struct
    {
        const char* requested;
        const char* nameId;
    } cases[] = {{"vale_elder", "vale_elder"}, {"sub\\deep.talk", "deep"}, {"a/b/c", "c"}, {"", ""}};
    for (const auto& c : cases)
    {
        DialogScript script;
        // The length is that of "node a" with its line break, 7 characters. The text sets no
        // dialog_nameid, so the default applies.
        ParseDialogScriptText("node a\n", 7, "x", c.requested, script);
        EXPECT_STREQ(script.nameId.GetText(), c.nameId) << c.requested;
    }
}

TEST(DialogScript, NodeNamesCompareWithCase)
{
    // Two names that differ only in case are two nodes, and "START" finds neither. A null name is
    // looked up as the empty one, which finds the third node here; -1 means no such node.
    DialogScript script;
    const std::string text = "node start\nnode Start\nnode \"\"\n";
    ParseDialogScriptText(text.c_str(), int32_t(text.size()), "x", "x", script);
    const struct
    {
        const char* name;
        int32_t index;
    } cases[] = {{"start", 0}, {"Start", 1}, {"START", -1}, {"", 2}, {nullptr, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(FindDialogNode(script, c.name), c.index) << (c.name ? c.name : "(null)");
}

// ---------------------------------------------------------------------------
// The dialog screen over the sample's script

class DialogScreenTest : public ScreensTest
{
protected:
    // The screen must be registered under this name and with this type, since the pointer is used
    // at once.
    GMMRV_DIALOG_INTERFACE& Dialog()
    {
        return *dynamic_cast<GMMRV_DIALOG_INTERFACE*>(core->Screens().GetInterfaceByName("DialogInterface"));
    }
    GMMRV_JOURNAL_INTERFACE& Journal()
    {
        return *dynamic_cast<GMMRV_JOURNAL_INTERFACE*>(core->Screens().GetInterfaceByName("Journal"));
    }
    void SetUp() override
    {
        ScreensTest::SetUp();
        core->AttachListener(&trace);
        // The journal keeps its dialogs when the dialog screen closes, so it is emptied before
        // each test counts them.
        core->Tell(JournalClear{});
    }
    void TearDown() override
    {
        // Closed while the trace is still attached and before the network flag is put back, so the
        // dialog ends under the conditions its test has set.
        Dialog().Close();
        core->networkGame = 0;
        core->AttachListener(nullptr);
        ScreensTest::TearDown();
    }
    // The script events fired, as "NAME FIRST".
    std::vector<std::string> Events() const
    {
        // An event whose first argument is empty keeps the space after its name, and expected
        // texts have to include it.
        std::vector<std::string> out;
        for (const ScriptEventRecord& e : trace.GetScriptEvents())
            out.push_back(std::string(e.eventName.GetText()) + " " + e.first.GetText());
        return out;
    }
    CoreTrace trace;
};

TEST_F(DialogScreenTest, CaptionsFollowTheNodesPlaceInTheFile)
{
    ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
    // The screen opens without a script; the script is loaded into it afterwards and shows its
    // first node at once.
    ASSERT_TRUE(Dialog().LoadScript("vale_elder"));
    // The first node of three, then the middle, then the last.
    const char* const captions[] = {"Next", "Next", "Close"};
    const char* const nodes[] = {"greeting", "ford", "blessing"};
    // The caption goes by the node's index in the file: 0 and 1 of three give "Next", 2 gives
    // "Close". It is read before the answer is chosen, because choosing moves on to the next node.
    for (int step = 0; step < 3; ++step)
    {
        ASSERT_NE(Dialog().GetCurrentNode(), nullptr);
        EXPECT_STREQ(Dialog().GetCurrentNode()->name.GetText(), nodes[step]);
        EXPECT_STREQ(Dialog().GetCaption().GetText(), captions[step]) << step;
        Dialog().ChooseAnswer(0);
    }
    // The last answer leads nowhere: the windows go, Close follows later.
    EXPECT_TRUE(Dialog().isOpen);
    EXPECT_FLOAT_EQ(Dialog().GetCloseCountdown(), 1.0f);
}

TEST_F(DialogScreenTest, OneNodeShowsNextAndLinksKeepTheirCase)
{
    // A single node is both first and last, and being first wins: "Next". In the second row the
    // link "Start" does not match the node "start", so the dialog ends as if there were no link.
    // The last row shows that a link may jump over nodes, from a to c past b.
    const struct
    {
        const char* text;
        const char* caption;
        // After the first answer: the node shown, or "-" when the dialog ends.
        const char* next;
    } cases[] = {
        {"node only\nanswerid A\n", "Next", "-"},
        {"node start\nanswerid A\nlink Start\nnode end\n", "Next", "-"},
        {"node start\nanswerid A\nlink end\nnode end\n", "Next", "end"},
        {"node a\nanswerid A\nlink c\nnode b\nnode c\n", "Next", "c"},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
        DialogScript script;
        const std::string text = c.text;
        ParseDialogScriptText(text.c_str(), int32_t(text.size()), "t.dlg", "t", script);
        // Hands a parsed script over without a file. It is moved, so the local script must not be
        // read after this.
        Dialog().UseScript(std::move(script));
        EXPECT_STREQ(Dialog().GetCaption().GetText(), c.caption) << c.text;
        Dialog().ChooseAnswer(0);
        // A dialog that ends starts its closing countdown at 1.0 and stays open until that has run
        // out.
        if (std::string(c.next) == "-")
            EXPECT_FLOAT_EQ(Dialog().GetCloseCountdown(), 1.0f) << c.text;
        else
        {
            ASSERT_NE(Dialog().GetCurrentNode(), nullptr) << c.text;
            EXPECT_STREQ(Dialog().GetCurrentNode()->name.GetText(), c.next) << c.text;
            // The last node of the file shows the close caption.
            EXPECT_STREQ(Dialog().GetCaption().GetText(), "Close") << c.text;
        }
        Dialog().Close();
    }
}

TEST_F(DialogScreenTest, AnAnswersEventReachesTheCoreBeforeTheLinkedNodeShows)
{
    // "cam_shake" is one of the core's own events: the answer shakes the
    // map's camera (amplitude 1, one second); an event the core does not
    // know changes nothing. Either way the link is followed.
    const struct
    {
        // The first two rows differ in case alone: event names match without regard to it, unlike
        // the names of nodes.
        const char* event;
        float shakeTime;
    } cases[] = {{"cam_shake", 1.0f}, {"CAM_SHAKE", 1.0f}, {"vale_elder_blessing", 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.event);
        // Cleared for each row, so that the unknown event in the last one cannot pass or fail on
        // an earlier row's shake.
        core->lastShakeTime = 0.0f;
        core->lastShake[1] = 0.0f;
        ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
        DialogScript script;
        const std::string text =
            std::string("node a\nanswerid A\nlink b\nevent \"") + c.event + "\" \"arg\"\nnode b\n";
        ParseDialogScriptText(text.c_str(), int32_t(text.size()), "t.dlg", "t", script);
        Dialog().UseScript(std::move(script));
        Dialog().ChooseAnswer(0);
        EXPECT_FLOAT_EQ(core->lastShakeTime, c.shakeTime);
        EXPECT_FLOAT_EQ(core->lastShake[1], c.shakeTime > 0.0f ? 0.125f : 0.0f);
        ASSERT_NE(Dialog().GetCurrentNode(), nullptr);
        EXPECT_STREQ(Dialog().GetCurrentNode()->name.GetText(), "b");
        Dialog().Close();
    }
}

TEST_F(DialogScreenTest, APressOnAnAnswerLineTakesTheAnswerAndBesideTheLinesNothing)
{
    ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
    ASSERT_TRUE(Dialog().LoadScript("vale_elder"));
    ZPUID uid;
    // The window is found by its id once and then addressed by its index, which is what the
    // messages and the rectangle below need.
    gui.FindById(&uid, Dialog().GetWindowList(), 2003);
    const int32_t answers = gui.GetWindowIndex(&uid);
    ASSERT_GT(answers, 0);
    RECT client{};
    ASSERT_TRUE(gui.GetClientRectByIndex(answers, &client));
    // Far below the two answer lines of the greeting: no answer.
    gui.SendMessageByIndex(answers, 2000, client.left + 20, client.bottom - 2);
    ASSERT_NE(Dialog().GetCurrentNode(), nullptr);
    EXPECT_STREQ(Dialog().GetCurrentNode()->name.GetText(), "greeting");
    // On the first line (at the top of the window, where a line of any
    // height lies): the first answer, whose link leads to the ford.
    gui.SendMessageByIndex(answers, 2000, client.left + 20, client.top);
    ASSERT_NE(Dialog().GetCurrentNode(), nullptr);
    EXPECT_STREQ(Dialog().GetCurrentNode()->name.GetText(), "ford");
    // The ford has one answer: the greeting's second line is emptied.
    auto* lines = dynamic_cast<zpwnddialog*>(gui.GetWindowPtrByIndex(answers));
    ASSERT_NE(lines, nullptr);
    // The list does not shrink when a node has fewer answers: its size stays 2 and the spare text
    // is empty. Code that walks the options has to look at the text, not at the count.
    ASSERT_EQ(lines->options.size(), 2u);
    EXPECT_STREQ(lines->options[0].text.GetText(), "Will the vale stand with us?");
    EXPECT_TRUE(lines->options[1].text.IsEmpty()) << lines->options[1].text.GetText();
}

TEST_F(DialogScreenTest, ClosingRecordsEveryNodeOnceAndOldDialogsStayFirst)
{
    // The second round plays the same dialog again, and the journal must still hold it once.
    for (int played = 0; played < 2; ++played)
    {
        ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
        ASSERT_TRUE(Dialog().LoadScript("vale_elder"));
        // Leaving at the first node records the nodes never shown as well.
        Dialog().Close();
    }
    ASSERT_EQ(Journal().GetDialogNames().size(), 1u);
    // The journal files a dialog under the script's name id, not under the name it was loaded by.
    EXPECT_STREQ(Journal().GetDialogNames()[0].GetText(), "Dialog_Vale_Elder");
    ASSERT_EQ(Journal().GetDialogs()[0].lines.size(), 3u);
    EXPECT_STREQ(Journal().GetDialogs()[0].lines[2].second.GetText(), "Dlg_Vale_Elder_Blessing");
}

TEST_F(DialogScreenTest, MissingScriptIsLoggedAndTheFirstAdvanceCloses)
{
    ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
    // A failed load leaves the screen open without any node. The next advance then closes it at
    // once, with no countdown like the one after a last answer.
    EXPECT_FALSE(Dialog().LoadScript("no_such_talk"));
    EXPECT_TRUE(log.Contains("Dialog script not found: no_such_talk"));
    EXPECT_TRUE(Dialog().isOpen);
    Dialog().ChooseAnswer(0);
    EXPECT_FALSE(Dialog().isOpen);
    // With no nodes there is nothing to record, so the journal gets no entry, not even an empty
    // one.
    EXPECT_TRUE(Journal().GetDialogNames().empty());
    // The quest waiting for this dialog hears of its end under its own name.
    EXPECT_EQ(Events(), std::vector<std::string>{"Dialog Complete no_such_talk"});
}

TEST_F(DialogScreenTest, OpeningOverARunningDialogEndsItWithoutCompletion)
{
    ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
    ASSERT_TRUE(Dialog().LoadScript("vale_elder"));
    // Opening again ends the running dialog first. Its nodes go to the journal, but no completion
    // event is fired, so a script waiting for the dialog is not told that it was finished.
    ASSERT_TRUE(Dialog().Open());
    EXPECT_TRUE(Dialog().isOpen);
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Journal().GetDialogNames().size(), 1u);
    // Backing out closes at once and completes.
    ASSERT_TRUE(Dialog().LoadScript("vale_elder"));
    Dialog().OnEscape();
    EXPECT_FALSE(Dialog().isOpen);
    // Exactly one event after two runs: the one cut off by Open stays silent even later. The event
    // carries the requested name, while the journal uses the name id.
    EXPECT_EQ(Events(), std::vector<std::string>{"Dialog Complete vale_elder"});
}

TEST_F(DialogScreenTest, NodesAdvanceByThemselvesOnlyInNetworkGames)
{
    // Outside network games the timer is -1 whatever the setting says, and the node waits for an
    // answer. In a network game it starts at the setting itself.
    const struct
    {
        uint8_t network;
        float setting;
        float timer;
    } cases[] = {{0, 3.0f, -1.0f}, {1, 3.0f, 3.0f}, {1, 5.5f, 5.5f}};
    // The setting is shared by all dialogs of the process, so the old value is kept and put back
    // after the last row.
    const float kept = ScreenSettings::AutoCloseDialogDelay;
    for (const auto& c : cases)
    {
        // Flag and setting are in place before the script loads, because the timer is set when the
        // node is shown.
        core->networkGame = c.network;
        ScreenSettings::AutoCloseDialogDelay = c.setting;
        ASSERT_TRUE(core->ShowInterface("DialogInterface", true));
        ASSERT_TRUE(Dialog().LoadScript("vale_elder"));
        EXPECT_FLOAT_EQ(Dialog().GetAdvanceTimer(), c.timer) << int(c.network) << " " << c.setting;
        Dialog().Close();
    }
    ScreenSettings::AutoCloseDialogDelay = kept;
}

// ---------------------------------------------------------------------------
// The journal

TEST_F(DialogScreenTest, JournalCommandsBuildTasksAndHistory)
{
    // Each message is a command word with its arguments. In the third row the second "StartDialog
    // one" names a known dialog, so the line X, Y after it is dropped and one line is saved. Lines
    // go to the dialog started last: "a" keeps 0 and "b" gets 1. Tasks are counted but do not
    // appear in the saved text, and a task without a flag, like T3, is a secondary one.
    const struct
    {
        std::vector<std::vector<std::string>> messages;
        const char* saved;
        size_t mainTasks;
        size_t secondaryTasks;
    } cases[] = {
        {{}, "dialogs 0\n", 0, 0},
        // A line without a new dialog before it is dropped.
        {{{"Dialog", "S", "T"}}, "dialogs 0\n", 0, 0},
        {{{"StartDialog", "one"}, {"Dialog", "S", "T"}, {"StartDialog", "one"}, {"Dialog", "X", "Y"}},
         "dialogs 1\n \"one\" 1 \"S\" \"T\"\n", 0, 0},
        {{{"StartDialog", "a"}, {"StartDialog", "b"}, {"Dialog", "S", "T"}},
         "dialogs 2\n \"a\" 0\n \"b\" 1 \"S\" \"T\"\n", 0, 0},
        // Quotes and line breaks would split the saved text.
        {{{"StartDialog", "say \"hi\""}, {"Dialog", "line\nbreak", "x"}},
         "dialogs 1\n \"say 'hi'\" 1 \"line break\" \"x\"\n", 0, 0},
        {{{"task", "T1", "b1", "l0"}, {"task", "T2", "b0", "l1"}, {"task", "T3"}}, "dialogs 0\n", 1, 2},
        {{{"task", "T1", "b1", "l0"}, {"clear_task"}}, "dialogs 0\n", 0, 0},
    };
    for (const auto& c : cases)
    {
        // The journal is shared by the rows, so each starts from an empty one.
        core->Tell(JournalClear{});
        for (const auto& m : c.messages)
        {
            // A task in four parts is turned into a typed message: "b1" means a main task and "l0"
            // is the number 0 after its letter. The other rows go out as plain words, by the
            // number of their parts.
            if (m[0] == "task" && m.size() == 4)
                core->Tell(JournalAddTask{m[1].c_str(), m[2] == "b1", std::stoi(m[3].substr(1))});
            else if (m.size() == 1)
                TellAny<"Journal">(*core, m[0].c_str());
            else if (m.size() == 2)
                TellAny<"Journal">(*core, m[0].c_str(), m[1].c_str());
            else
                TellAny<"Journal">(*core, m[0].c_str(), m[1].c_str(), m[2].c_str());
        }
        // The journal writes its text into this string through the pointer in the message.
        CString saved;
        core->Tell(JournalSave{&saved});
        EXPECT_EQ(std::string(saved.GetText()), c.saved);
        EXPECT_EQ(Journal().GetMainTasks().size(), c.mainTasks);
        EXPECT_EQ(Journal().GetSecondaryTasks().size(), c.secondaryTasks);
    }
}

TEST(JournalText, SavedNamesReadBackAsWholeTokens)
{
    const std::vector<CString> names = {CString("plain"), CString("with \"quote\""), CString("two\r\nlines")};
    // Names and dialogs belong together by index, so there are three of each. Only the second has
    // a line, which puts dialogs with a count of 0 before and after it.
    std::vector<JournalDialog> dialogs(3);
    dialogs[1].lines.emplace_back(CString("a\"b"), CString("c\nd"));
    const std::string text = WriteJournalText(names, dialogs);
    ZP_PARSER parser(true);
    parser.SetLineMode(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("journal"));
    std::vector<std::string> strings;
    // Counts and the leading word come back as other kinds of token and are passed over. What is
    // left are the quoted strings, and an unescaped quote would split one of them in two.
    for (int32_t t = parser.GetToken(); t != TOKEN_END && t != END_OF_DATA; t = parser.GetToken())
        if (t == STRING)
            strings.push_back(parser.GetTokenText());
    // Each unwanted character is replaced by exactly one other, so a carriage return with a line
    // feed becomes two spaces in "two  lines", and a double quote becomes a single one.
    const std::vector<std::string> expected = {"plain", "with 'quote'", "a'b", "c d", "two  lines"};
    EXPECT_EQ(strings, expected);
}

TEST_F(DialogScreenTest, TasksPageListsHeadersOnlyForListsWithTasks)
{
    // Both are main tasks. The last number marks the first as completed, which adds the word after
    // its text; the numbering runs on through both.
    core->Tell(JournalAddTask{"Obj_Vale_Ford", true, 1});
    core->Tell(JournalAddTask{"Obj_Vale_Grove", true, 0});
    ASSERT_TRUE(Journal().ShowTasksPage());
    // There are no secondary tasks, so no second header follows the last line. The two empty
    // strings are the lines above the first header.
    const std::vector<std::string> expected = {
        "", "", "Objectives", "\t\t\t\t1. Hold the ford east of the old houses. (completed)",
        "\t\t\t\t2. Win the grove's blessing."};
    EXPECT_EQ(Journal().GetPageLines(), expected);
    EXPECT_STREQ(Journal().GetPageTitle().GetText(), "Tasks");
}

// ---------------------------------------------------------------------------
// The objectives panel

TEST(ObjectivesPanelFade, OpacityByAge)
{
    // A line fades in over 0.2 seconds, is held until 1.2 and fades out until 6.0. At 0.1 it is
    // half in: 255 * 0.5 = 127.5, cut to 127. At 3.6 it is half out: (6.0 - 3.6) / 4.8 = 0.5,
    // again 127. At 5.99 the remaining fraction already rounds down to 0, and ages below zero give
    // 0 as well.
    const struct
    {
        float age;
        uint32_t alpha;
    } cases[] = {{-1.0f, 0},  {0.0f, 0},    {0.1f, 127},  {0.2f, 255}, {1.2f, 255},
                 {3.6f, 127}, {5.99f, 0},   {6.0f, 0},    {7.0f, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ObjectivesPanel::OpacityAt(c.age), c.alpha) << c.age;
}

TEST_F(DialogScreenTest, ObjectivesSilentOrNotMissingIdsAndCase)
{
    // The panel belongs to the core's view and outlives the test's own steps, so it is cleared
    // both here and at the end.
    ObjectivesPanel& panel = core->View().Objectives();
    panel.Clear();
    // The last argument makes the call silent: no line appears on the panel, but the journal still
    // gets the main task.
    EXPECT_TRUE(panel.AddObjective("Ford", "Obj_Vale_Ford", true, 0xffdddddd, "", true));
    EXPECT_TRUE(panel.GetMainLines().IsEmpty());
    ASSERT_EQ(Journal().GetMainTasks().size(), 1u);
    EXPECT_TRUE(panel.AddObjective("grove", "Obj_Vale_Grove", false, 0xffdddddd, "", false));
    ASSERT_EQ(panel.GetSecondaryLines().GetCount(), 1u);
    EXPECT_STREQ(panel.GetSecondaryLines()[0].text.GetText(), "New secondary objective: Win the grove's blessing.");

    // Ids match without regard to case, so "FORD" finds "Ford". State 1 is a completed objective
    // and 2 one that ended without completion. An id that is missing or empty is refused and
    // changes nothing.
    const struct
    {
        const char* id;
        bool completed;
        bool found;
        int32_t state;
    } cases[] = {{"FORD", true, true, 1}, {"missing", true, false, -1}, {"Grove", false, true, 2}, {"", true, false, -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(panel.SetObjectiveResult(c.id, c.completed, false), c.found) << c.id;
        if (c.found)
        {
            EXPECT_EQ(panel.Find(c.id)->state, c.state) << c.id;
        }
    }
    // This is the first main line, because the objective itself was added silently and left none.
    EXPECT_STREQ(panel.GetMainLines()[0].text.GetText(), "Objective completed: Hold the ford east of the old houses.");
    // The two calls treat an unknown id differently: updating it fails, deleting it counts as
    // done.
    EXPECT_FALSE(panel.UpdateObjectiveID("missing", "x"));
    EXPECT_TRUE(panel.DelObjective("missing"));
    EXPECT_TRUE(panel.DelObjective("gROVE"));
    EXPECT_EQ(panel.GetObjectives().size(), 1u);
    // The journal drops the deleted one only at the next refresh.
    EXPECT_EQ(Journal().GetSecondaryTasks().size(), 1u);
    // Giving the main objective another text refreshes the journal, and with that the deleted
    // secondary task is gone.
    EXPECT_TRUE(panel.UpdateObjectiveID("ford", "Obj_Vale_Grove"));
    EXPECT_EQ(Journal().GetSecondaryTasks().size(), 0u);
    panel.Clear();
}

TEST_F(DialogScreenTest, LinesArePlacedByModeAndFadeTogether)
{
    ObjectivesPanel& panel = core->View().Objectives();
    panel.Clear();
    panel.AddLine(true, "", "first", 0xff102030, "");
    panel.AddLine(false, "", "second", 0xff102030, "");
    // The arena layout moves the block right and slightly down. In both modes the secondary lines
    // start below the main ones, 10 under the first line's height, so the test needs no fixed font
    // size.
    const struct
    {
        bool arena;
        int32_t x;
        int32_t y;
    } cases[] = {{false, 100, 86}, {true, 170, 88}};
    for (const auto& c : cases)
    {
        panel.Layout(c.arena);
        const ObjectiveLine& first = panel.GetMainLines()[0];
        const ObjectiveLine& second = panel.GetSecondaryLines()[0];
        EXPECT_EQ(first.x, c.x);
        EXPECT_EQ(first.y, c.y);
        EXPECT_EQ(second.y, first.y + first.height + 10);
    }
    // A new line is fully transparent: the alpha given with the colour, ff, is replaced by the
    // opacity at age 0, and the lower 24 bits stay as they were.
    EXPECT_EQ(panel.GetMainLines()[0].colour, 0x00102030u);
    panel.Update(0.2f);
    EXPECT_EQ(panel.GetMainLines()[0].colour >> 24, 255u);
    EXPECT_EQ(panel.GetSecondaryLines()[0].colour >> 24, 255u);
    // Together with the step above these make thirty steps of 0.2, an age of about 6.0. The line
    // is no longer visible then but still held; the next two steps take it clearly past the limit,
    // whatever the rounding of the sums.
    for (int i = 0; i < 29; ++i)
        panel.Update(0.2f);
    EXPECT_EQ(panel.GetMainLines().GetCount(), 1u);
    panel.Update(0.2f);
    panel.Update(0.2f);
    EXPECT_TRUE(panel.GetMainLines().IsEmpty());
    EXPECT_TRUE(panel.GetSecondaryLines().IsEmpty());
}

TEST_F(DialogScreenTest, AShownPanelGivesEachLineAWindowThatFadesAndCloses)
{
    ObjectivesPanel& panel = core->View().Objectives();
    panel.Clear();
    panel.SetVisible(false);
    panel.AddLine(true, "", "while hidden", 0xff102030, "");
    EXPECT_EQ(panel.GetMainLines()[0].window, -1) << "a hidden panel makes no windows";
    // From here on lines have windows: the one added while hidden must have got its own by the
    // checks below, as must the one added next.
    panel.SetVisible(true);
    panel.AddLine(false, "", "shown", 0xff102030, "");
    for (const ObjectiveLine* line : {&panel.GetMainLines()[0], &panel.GetSecondaryLines()[0]})
    {
        SCOPED_TRACE(line->text.GetText());
        ASSERT_GT(line->window, 0);
        ASSERT_TRUE(gui.IsWindowByIndex(line->window));
        CString text;
        gui.GetTextByIndex(line->window, &text);
        EXPECT_STREQ(text.GetText(), line->text.GetText());
        RECT r{};
        ASSERT_TRUE(gui.GetWindowRectByIndex(line->window, &r));
        EXPECT_EQ(r.left, line->x);
        EXPECT_EQ(r.top, line->y);
        EXPECT_EQ(gui.GetParentByIndex(line->window), 0);
    }
    // The indexes are kept aside, because the lines give up their windows when the panel is hidden
    // and these are still to be checked.
    const int32_t first = panel.GetMainLines()[0].window;
    const int32_t second = panel.GetSecondaryLines()[0].window;
    // The window's text colour carries the line's opacity as it fades.
    const struct
    {
        // The steps add up: ages 0.1, 0.25, 1.15 and 3.6, which are half in, full, still full and
        // half out.
        float step;
        uint32_t alpha;
    } steps[] = {{0.1f, 127}, {0.15f, 255}, {0.9f, 255}, {2.45f, 127}};
    for (const auto& s : steps)
    {
        panel.Update(s.step);
        // The message returns the window's text colour, with the opacity in its top byte. The
        // colour below it must not change while the line fades.
        EXPECT_EQ(uint32_t(gui.SendMessageByIndex(second, 17000, 0, 0)) >> 24, s.alpha);
        EXPECT_EQ(uint32_t(gui.SendMessageByIndex(second, 17000, 0, 0)) & 0xffffffu, 0x102030u);
    }
    panel.SetVisible(false);
    // The windows are looked for after the GUI's own update, which finishes the closing.
    gui.Update();
    EXPECT_FALSE(gui.IsWindowByIndex(first));
    EXPECT_FALSE(gui.IsWindowByIndex(second));
    panel.SetVisible(true);
    // Hiding closes the windows but keeps the lines, so showing the panel again makes new windows
    // for those that have not expired.
    const int32_t again = panel.GetSecondaryLines()[0].window;
    ASSERT_GT(again, 0) << "shown again before it expired";
    // The line is at 3.6, so this step takes it to 6.1, past its life of 6.0, and the next one to
    // 6.2.
    panel.Update(2.5f);
    panel.Update(0.1f);
    gui.Update();
    EXPECT_TRUE(panel.GetSecondaryLines().IsEmpty());
    EXPECT_FALSE(gui.IsWindowByIndex(again)) << "the expired line's window is closed";
    panel.Clear();
}

// ---------------------------------------------------------------------------
// Help

TEST(HelpIndex, ReadsTopicsAndLogsBlocksWithoutMovie)
{
    // A block without the leading word is logged but still read, so its topic counts. A block cut
    // off by the end of the text gives no topic and no message. The "$(Video)" part is kept as
    // written and not resolved here.
    const struct
    {
        const char* text;
        size_t topics;
        const char* lastFile;
        bool logged;
    } cases[] = {
        {"movie { file a.wmv name N desc D }", 1, "a.wmv", false},
        {"movie { file a.wmv } movie { file \"$(Video)\\b.wmv\" name X }", 2, "$(Video)\\b.wmv", false},
        {"{ file c.wmv }", 1, "c.wmv", true},
        {"movie { file a.wmv } { file d.wmv }", 2, "d.wmv", true},
        {"movie { file", 0, "", false},
        {"", 0, "", false},
    };
    for (const auto& c : cases)
    {
        // A new capture for each row, so that a message logged for one is not found again in the
        // next.
        LogCapture log;
        std::vector<HelpEntry> entries;
        const std::string text = c.text;
        ParseHelpIndexText(text.c_str(), int32_t(text.size()), "Help.ini", entries);
        EXPECT_EQ(entries.size(), c.topics) << c.text;
        // The last entry may be asked for only when there is one; the rows without topics compare
        // with an empty text.
        EXPECT_STREQ(entries.empty() ? "" : entries.back().file.GetText(), c.lastFile) << c.text;
        EXPECT_EQ(log.Contains("MOVIE keyword expected"), c.logged) << c.text;
    }
}

// Works on the registered help screen, whose topics and positions last from one opening to the
// next. TearDown therefore closes it, runs Init again because a test may have emptied the topics,
// and sets indexes and names back to their unused values.
class HelpScreenTest : public ScreensTest
{
protected:
    GMMRV_HELP_INTERFACE& Help()
    {
        return *dynamic_cast<GMMRV_HELP_INTERFACE*>(core->Screens().GetInterfaceByName("HelpInterface"));
    }
    // Sends a bare command word by the screen's name, the way that needs no typed message.
    void Send(const char* command) { TellAny<"HelpInterface">(*core, command); }
    void TearDown() override
    {
        Help().Close();
        Help().Init();
        Help().currentIndex = Help().stepIndex = -1;
        Help().lastVideo = "";
        Help().shownName = "";
        ScreensTest::TearDown();
    }
};

TEST_F(HelpScreenTest, StepsStopAtTheEndsAndVideosMatchWithOrWithoutExtension)
{
    ASSERT_EQ(Help().entries.size(), 3u);
    Help().currentIndex = Help().stepIndex = -1;
    // From -1 both directions lead to topic 0, and stepping past the last topic stays at 2. A
    // video is matched by its bare name, without folder, extension or case, so "x/y/CREDITS.bik"
    // finds the third topic. An unknown name leaves the index alone, and stepping goes on from the
    // video found last.
    const struct
    {
        const char* command;
        const char* video;
        int32_t index;
    } cases[] = {
        {"play_prev", nullptr, 0}, {"play_next", nullptr, 1},      {"play_next", nullptr, 2},
        {"play_next", nullptr, 2}, {"play_video", "logo", 1},      {"play_video", "Intro.wmv", 0},
        {"play_video", "x/y/CREDITS.bik", 2}, {"play_video", "nothing", 2}, {"play_prev", nullptr, 1},
    };
    for (const auto& c : cases)
    {
        if (c.video)
            TellAny<"HelpInterface">(*core, c.command, c.video);
        else
            Send(c.command);
        EXPECT_EQ(Help().currentIndex, c.index) << c.command << " " << (c.video ? c.video : "");
    }
}

TEST_F(HelpScreenTest, ATopicChosenWhileClosedPlaysWhenTheScreenOpens)
{
    // The choice is only remembered while the screen is closed, so no video is set until it opens.
    core->Tell(HelpPlayVideo{"Logo"});
    EXPECT_TRUE(Help().lastVideo.IsEmpty());
    ASSERT_TRUE(core->ShowInterface("HelpInterface", true));
    EXPECT_STREQ(Help().lastVideo.GetText(), "$(Video)\\Logo.wmv");
    EXPECT_STREQ(Help().shownName.GetText(), "Battles");
    // Stepping goes on from the step index, not from a topic chosen in the list.
    Help().OnGuiEvent(0, 1023, 50020, 2);
    Send("play_next");
    EXPECT_EQ(Help().currentIndex, 2);
    Send("play_prev");
    EXPECT_EQ(Help().currentIndex, 1);
}

TEST_F(HelpScreenTest, WithoutTopicsNothingIsShownOrPlayed)
{
    // Emptied behind the screen's back, so that opening, stepping in both directions and choosing
    // a video all meet a list with no valid index.
    Help().entries.clear();
    ASSERT_TRUE(core->ShowInterface("HelpInterface", true));
    for (const char* command : {"play_next", "play_prev"})
        Send(command);
    core->Tell(HelpPlayVideo{"Logo"});
    EXPECT_TRUE(Help().lastVideo.IsEmpty());
    EXPECT_TRUE(Help().shownName.IsEmpty());
}

TEST_F(HelpScreenTest, ClosingSetsTheHelpClosedFlagAndGivesTheMapItsSavedView)
{
    // A world map of its own, whose camera the help's close gives back.
    std::unique_ptr<ZPHexmap> map(new ZPHexmap());
    map->SetSize(8, 6);
    ZPHexmap* before = core->worldScene.hexmap;
    core->worldScene.hexmap = map.get();
    CameraController* camera = core->World().GetMapCamera();
    ASSERT_NE(camera, nullptr);
    for (bool back : {true, false})
    {
        SCOPED_TRACE(back ? "back to the map" : "staying");
        const Vector3 saved(3.0f, 0.0f, 5.0f);
        const Vector3 elsewhere(40.0f, 0.0f, 9.0f);
        // The view is saved at (3, 5), then the camera is moved to (40, 9). Finding it at the
        // first place again can thus only come from the restore when the help closes.
        camera->ApplyTransform(saved);
        core->World().SaveMapView();
        core->World().FreeMapCamera();
        camera->ApplyTransform(elsewhere);
        // Closed before the help opens, so that the check after closing tells whether the help
        // opened the world map.
        core->Screens().CloseInterface("WorldMapInterface");
        ASSERT_TRUE(core->ShowInterface("HelpInterface", true));
        // Opening clears the flag. In the second round this matters, since closing in the first
        // has set it.
        EXPECT_FALSE(core->helpClosed);
        Help().returnToWorldMap = back;
        Help().Close();
        EXPECT_TRUE(core->helpClosed);
        EXPECT_EQ(core->Screens().IsInterfaceOpen("WorldMapInterface"), back);
        // Staying means that the camera is left where it was moved to; the saved view is not
        // applied.
        const Vector3 want = back ? saved : elsewhere;
        EXPECT_NEAR(camera->target.x, want.x, 1e-4f);
        EXPECT_NEAR(camera->target.z, want.z, 1e-4f);
        core->Screens().CloseInterface("WorldMapInterface");
    }
    core->worldScene.hexmap = before;
}

// ---------------------------------------------------------------------------
// Briefing and veterans

TEST_F(DialogScreenTest, BriefingEndsInTheWorldMapAndClearsThePendingFlag)
{
    for (bool pending : {true, false})
    {
        core->briefingPending = pending;
        // A mode other than the expected one is set first, so that the 2 found below must come
        // from the close.
        core->SetGameMode(6);
        ASSERT_TRUE(core->ShowInterface("BriefingInterface", true)) << pending;
        core->Screens().GetInterfaceByName("BriefingInterface")->Close();
        EXPECT_FALSE(core->briefingPending);
        EXPECT_EQ(core->gameMode, 2);
    }
    // Two pages were closed but one event was fired: the round with nothing pending changes the
    // mode without reporting a completion. The event has no argument, hence the space at its end.
    EXPECT_EQ(Events(), std::vector<std::string>{"Briefing Complete "});
    // A page that is not shown closes without touching the mode or the flag.
    core->briefingPending = true;
    core->SetGameMode(6);
    core->Screens().GetInterfaceByName("BriefingInterface")->Close();
    EXPECT_TRUE(core->briefingPending);
    EXPECT_EQ(core->gameMode, 6);
    core->briefingPending = false;
}

TEST_F(DialogScreenTest, FetchVeteranRefusesWithoutVeteransAndInNetworkGames)
{
    auto* fetch =
        dynamic_cast<GMMRV_FETCH_VETERAN_INTERFACE*>(core->Screens().GetInterfaceByName("FetchVeteranInterface"));
    ASSERT_NE(fetch, nullptr);
    // With 0 the refusal comes from having no veterans to fetch; with 1 the game is a network one.
    // Open is called directly to see its answer, and a refused screen must not count as open.
    for (uint8_t network : {0, 1})
    {
        core->networkGame = network;
        EXPECT_FALSE(fetch->Open()) << int(network);
        EXPECT_FALSE(fetch->isOpen);
    }
}

} // namespace
