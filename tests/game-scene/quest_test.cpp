// Quests on the world map: the matching rules, the event queue, runs with
// cycles, suspensions, timed waits and awaited events, the interpreter's
// argument reading and errors, network refusals and quiet runs, trigger
// zones, the error box and the script catalogue.
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_hexgraph.h"
#include "game/units/gmMRVPlaySide.h"
#include "kernel/zp_attr.h"
#include "script/zp_parser.h"
#include "scene_test_support.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <strings.h>
#include <vector>

namespace {

// Fixture shared by the TEST_F cases here. It adds quests straight to the scene's map, feeds the
// event queue by hand and reads the outcome back from four places: the counters on the map, the
// queue itself, the requests recorded by the core trace and the script errors caught by the hook.
// No frame loop runs behind it, so queued events and waits move on only when a test calls Drain()
// or ResumeQuestAfterDialog().
class QuestTest : public WorldMapSceneTest
{
protected:
    // The base set-up comes first because the trace belongs to the world's core. The records are
    // cleared last, so that Calls() starts from an empty list whatever the set-up itself recorded.
    void SetUp() override
    {
        WorldMapSceneTest::SetUp();
        SetScriptErrorHook([this](const char* text) { errors.push_back(text); });
        TraceOf(core()).ClearRecords();
    }
    // The hook's lambda holds this fixture's pointer and writes into errors. It has to go before
    // the fixture does, or a later script error would write into a destroyed vector.
    void TearDown() override
    {
        SetScriptErrorHook(nullptr);
        WorldMapSceneTest::TearDown();
    }
    GMMRVCORE& core() { return world.core; }

    // A null script and an empty one are different cases: null leaves hasScript false, so the link
    // has no text, while "" is a text that runs and completes at once. The tests finish with the
    // returned reference before they add another quest, and look the quest up again with Q()
    // later; keep to that, since adding to the array may move its entries.
    HexmapQuest& Quest(const char* name, const char* event, const char* p1, const char* p2, int32_t p3,
                       const char* script)
    {
        HexmapQuest& quest = map->quests.AddNew();
        quest.name = name;
        quest.triggerEvent = event;
        quest.parameters[0] = p1;
        quest.parameters[1] = p2;
        quest.triggerNumber = p3;
        HexmapQuestLink& link = quest.links.AddNew();
        link.name = "main";
        link.script = script ? script : "";
        link.hasScript = script != nullptr;
        return quest;
    }
    // Dereferences the result of the search unchecked, so the quest must already be on the map.
    HexmapQuest& Q(const char* name) { return *scene().FindQuest(name); }
    // Only queues the event; no quest sees it before Drain(). The texts may be null, which the
    // queue stores as empty texts.
    void Post(const char* event, const char* p1 = "", const char* p2 = "", int32_t p3 = 0)
    {
        scene().PostEvent(event, p1, p2, p3);
    }
    void Drain() { scene().ProcessEvents(); }
    // A script run once for a quest named "s" triggered by "Go".
    bool Run(const char* script)
    {
        // The first call creates the quest and later calls only swap its script, so context values
        // and counters from earlier scripts in the same test are still there. A test that needs a
        // fresh quest empties map->quests between calls.
        if (!scene().FindQuest("s"))
            Quest("s", "Go", "", "", 0, script);
        else
            Q("s").links[0].script = script;
        // The script is executed directly, without an event that would fill in the parameters, so
        // $param1 is set by hand. That is why "hero" appears in the expected requests of scripts
        // that use $param1.
        Q("s").state.Context().SetString("param1", "hero");
        return scene().ExecuteQuestScript(script, &Q("s"));
    }
    // The core requests of the operations the quests ask for, as text.
    std::vector<std::string> Calls()
    {
        std::vector<std::string> out;
        // Records of sent script events are left out, so that the completion and counter events of
        // a run do not get mixed into the expected requests. An operation without arguments is
        // given as its bare name, such as "KillSummon", with no trailing space.
        for (const CoreRecord& r : TraceOf(core()).GetRecords())
            if (r.operation != "SendScriptEvent")
                out.push_back(r.operation + (r.args.empty() ? "" : " " + r.args));
        return out;
    }
    // Reads the events still waiting, oldest first, without taking them out. The form is
    // name|param1|param2|param3, so a counter "x" that has just reached 1 reads "Counter|x||1".
    std::vector<std::string> PostedEvents()
    {
        std::vector<std::string> out;
        for (const MRVSCRIPTEVENT& e : scene().Events)
            out.push_back(std::string(e.name.GetText()) + "|" + e.param1.GetText() + "|" + e.param2.GetText() + "|" +
                          std::to_string(e.param3));
        return out;
    }
    // Returns -1 when no counter of that name exists yet, which the tests use as proof that a
    // command never ran. The answer is ambiguous for a counter that really holds -1, so scripts
    // here should not count down that far.
    int32_t Counter(const char* name)
    {
        for (const HexmapCounter& c : map->counters)
            if (c.name.EqualNoCase(name))
                return c.value;
        return -1;
    }

    // Error box texts in the order they came up. Tests that run several scripts clear it between
    // them.
    std::vector<std::string> errors;
};

// ---------------------------------------------------------------------------
// Matching

TEST_F(QuestTest, MatchingRulesAsATable)
{
    // One row of the table: the trigger's name and two texts with its number, the same four values
    // of the event, whether "any" and "*" count as wildcards, and the expected answer.
    struct Case
    {
        const char* spec[3];
        int32_t specP3;
        const char* event[3];
        int32_t eventP3;
        bool wildcards;
        bool match;
    };
    // Texts compare without regard to case. An empty text in the trigger matches only an empty
    // one, except for the killer of "Kill Unit", where it stands for anyone. The number follows
    // the event's name: for "SideTurn" 0 accepts 7, but 3 accepts only 3; for "GetResource" it is
    // a threshold, so 100 accepts 150 and refuses 99; for "Counter" it must be equal even when it
    // is 0, so 0 refuses 4; "GetLeaderStat" with 5 accepts 6.
    const Case cases[] = {
        {{"Enter Trigger", "zone", "hero"}, 0, {"enter trigger", "ZONE", "Hero"}, 0, true, true},
        {{"Enter Trigger", "zone", "hero"}, 0, {"Enter Trigger", "zone", "foe"}, 0, true, false},
        {{"Enter Trigger", "any", "*"}, 0, {"Enter Trigger", "z", "u"}, 0, true, true},
        {{"Enter Trigger", "any", ""}, 0, {"Enter Trigger", "z", "u"}, 0, true, false},
        {{"Enter Trigger", "ANY", "hero"}, 0, {"Enter Trigger", "z", "hero"}, 0, false, false},
        {{"Enter Trigger", "", ""}, 0, {"Enter Trigger", "", ""}, 0, false, true},
        {{"Kill Unit", "boss", ""}, 0, {"Kill Unit", "boss", "anyone"}, 0, false, true},
        {{"Kill Unit", "boss", "hero"}, 0, {"Kill Unit", "boss", "anyone"}, 0, true, false},
        {{"Kill Unit", "", ""}, 0, {"Kill Unit", "boss", ""}, 0, false, false},
        {{"SideTurn", "empire", ""}, 0, {"SideTurn", "empire", ""}, 7, true, true},
        {{"SideTurn", "empire", ""}, 3, {"SideTurn", "empire", ""}, 3, true, true},
        {{"SideTurn", "empire", ""}, 3, {"SideTurn", "empire", ""}, 4, true, false},
        {{"PlayerTurn", "", ""}, 2, {"PlayerTurn", "", ""}, 1, true, false},
        {{"GetResource", "empire", "gold"}, 100, {"GetResource", "empire", "gold"}, 150, true, true},
        {{"GetResource", "empire", "gold"}, 100, {"GetResource", "empire", "gold"}, 99, true, false},
        {{"Land Number", "undead", ""}, 30, {"Land Number", "undead", ""}, 30, true, true},
        {{"GetLeaderStat", "", ""}, 5, {"GetLeaderStat", "", ""}, 6, true, true},
        {{"Counter", "c", ""}, 3, {"Counter", "c", ""}, 4, true, false},
        {{"Counter", "c", ""}, 0, {"Counter", "c", ""}, 4, true, false},
        {{"Briefing Complete", "", ""}, 0, {"Briefing Complete", "", ""}, 0, true, true},
        // The core's question "does anyone listen, whoever enters?".
        {{"Enter Trigger", "glade", "pup"}, 0, {"Enter Trigger", "glade", "*"}, 0, true, true},
        {{"Enter Trigger", "glade", ""}, 0, {"Enter Trigger", "glade", "*"}, 0, true, true},
        {{"Enter Trigger", "glade", "pup"}, 0, {"Enter Trigger", "glade", "*"}, 0, false, false},
    };
    for (const Case& c : cases)
    {
        QuestEventSpec spec;
        spec.name = c.spec[0];
        spec.param1 = c.spec[1];
        spec.param2 = c.spec[2];
        spec.param3 = c.specP3;
        MRVSCRIPTEVENT event;
        event.name = c.event[0];
        event.param1 = c.event[1];
        event.param2 = c.event[2];
        event.param3 = c.eventP3;
        // The failing row is spelled out in the message because the rows share one assertion,
        // whose line alone would not tell them apart.
        EXPECT_EQ(spec.Matches(event, c.wildcards), c.match)
            << c.spec[0] << "(" << c.spec[1] << "," << c.spec[2] << "," << c.specP3 << ") vs " << c.event[1] << ","
            << c.event[2] << "," << c.eventP3 << " wildcards " << c.wildcards;
    }
}

TEST_F(QuestTest, BriefingCompleteNeverMatchesInNetworkOrHotSeatGames)
{
    QuestEventSpec spec;
    spec.name = "Briefing Complete";
    MRVSCRIPTEVENT event;
    event.name = "Briefing Complete";
    // The two conditions are tried one at a time, each with the other switched off. The last
    // check, with both off, shows that the event itself matches, so the refusals come from the
    // kind of game and not from the texts.
    core().gameType = 2;
    EXPECT_FALSE(spec.Matches(event, true)) << "hot-seat game";
    core().gameType = 0;
    core().networkGame = 1;
    EXPECT_FALSE(spec.Matches(event, true)) << "network game";
    core().networkGame = 0;
    EXPECT_TRUE(spec.Matches(event, true));
}

// Follows what a quest listens to as its state changes: its trigger while it is idle, the awaited
// event while it waits for one, and nothing while it is inactive or finished.
TEST_F(QuestTest, ListenersSeeIdleTriggersAndAwaitedEventsOfActiveUnfinishedQuests)
{
    Quest("a", "Enter Trigger", "any", "hero", 0, "");
    EXPECT_TRUE(scene().HasEventListener("Enter Trigger", "z", "hero", 0, true));
    EXPECT_FALSE(scene().HasEventListener("Enter Trigger", "z", "hero", 0, false)) << "\"any\" is no wildcard then";
    Quest("k", "Kill Unit", "boss", "", 0, "");
    EXPECT_TRUE(scene().HasEventListener("Kill Unit", "boss", "killer", 0, false));
    Q("k").status = 0;
    EXPECT_FALSE(scene().HasEventListener("Kill Unit", "boss", "killer", 0, false)) << "inactive";
    Q("k").status = 1;
    Q("k").state.finished = true;
    EXPECT_FALSE(scene().HasEventListener("Kill Unit", "boss", "killer", 0, false)) << "finished";
    Q("k").state.finished = false;
    // The wait is built by hand here: holdState 2 means that the quest waits for an event, and
    // waitEvent says which. While it lasts the quest answers for that event only, and its trigger
    // is not heard.
    Q("k").state.holdState = 2;
    Q("k").state.waitEvent.name = "Counter";
    Q("k").state.waitEvent.param1 = "c";
    Q("k").state.waitEvent.param3 = 2;
    EXPECT_FALSE(scene().HasEventListener("Kill Unit", "boss", "killer", 0, false)) << "its trigger sleeps";
    EXPECT_TRUE(scene().HasEventListener("Counter", "c", "", 2, false));
    // Without a map there are no quests to ask, and the answer must be false, not a crash. The map
    // is put back so that tear-down finds the scene as the set-up left it.
    scene().hexmap = nullptr;
    EXPECT_FALSE(scene().HasEventListener("Counter", "c", "", 2, false));
    scene().hexmap = map.get();
}

// ---------------------------------------------------------------------------
// The queue

TEST_F(QuestTest, SerialsStartAtOneAndGoOnAfterTheQueueEmpties)
{
    Post("A");
    Post("B", nullptr, nullptr, 4);
    ASSERT_EQ(scene().Events.GetCount(), 2u);
    EXPECT_EQ(scene().Events[0].serial, 1);
    EXPECT_EQ(scene().Events[1].serial, 2);
    EXPECT_EQ(PostedEvents()[1], "B|||4") << "null texts become empty";
    // No quest listens, so the drain simply discards both events. The serial counter is not reset
    // with the queue: the next event gets 3, and serials stay unique across drains.
    Drain();
    EXPECT_EQ(scene().Events.GetCount(), 0u);
    Post("C");
    EXPECT_EQ(scene().Events[0].serial, 3);
}

TEST_F(QuestTest, EventsPostedDuringADrainAreHandledInTheSameDrain)
{
    // A chain in one drain: "Go" runs the first quest, which brings "c" to 1 and posts that value;
    // the second listens for exactly 1, adds 3 to "d" and completes; its completion event triggers
    // the third, whose empty script completes at once. A drain that handled only the events
    // present at its start would stop after the first quest.
    Quest("first", "Go", "", "", 0, "IncCounter(\"c\")");
    Quest("second", "Counter", "c", "", 1, "IncCounter(\"d\", 3)");
    Quest("third", "Quest Complete", "second", "", 0, "");
    Post("Go");
    Drain();
    EXPECT_EQ(Counter("c"), 1);
    EXPECT_EQ(Counter("d"), 3);
    EXPECT_TRUE(Q("third").state.finished) << "the completion of the second run started the third";
    EXPECT_EQ(scene().Events.GetCount(), 0u);
}

TEST_F(QuestTest, LeavingTheWorldMapLeavesTheRestOfTheBatchBehindNewEvents)
{
    // OpenTown switches the game mode away from the world map in the middle of a batch of three
    // events. The current run still finishes, but no further event is handled until the mode is
    // back.
    Quest("battle", "Go", "", "", 0, "IncCounter(\"x\"); OpenTown(3)");
    Post("Go");
    Post("After1");
    Post("After2");
    Drain();
    EXPECT_EQ(core().gameMode, int32_t(MRV_GAME_MODE_TOWN_UNITS));
    // The run itself completed: its events come first, the rest of the batch
    // behind them.
    EXPECT_EQ(PostedEvents(), (std::vector<std::string>{"Counter|x||1", "Quest Complete|battle||0", "After1|||0",
                                                        "After2|||0"}));
    // The mode is put back by hand, as if the player had returned to the map, and the next drain
    // then takes what was left.
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
    Drain();
    EXPECT_EQ(scene().Events.GetCount(), 0u);
}

TEST_F(QuestTest, DispatchStopsAfterTheQuestThatLeftTheWorldMap)
{
    // Both quests listen for the same event, and the first one added is asked first. Once its run
    // leaves the world map the event is not offered to the second, so the order of quests on the
    // map decides who gets it.
    Quest("town", "Go", "", "", 0, "OpenTown(1)");
    Quest("later", "Go", "", "", 0, "IncCounter(\"later\")");
    Post("Go");
    Drain();
    EXPECT_EQ(Counter("later"), -1) << "the second quest did not see the event";
    // Puts the world map mode back before tear-down.
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
}

// A quest that listens for its own counter and never completes wakes itself
// with every run: each drain (frame) runs it the bound, then returns with
// the waking event still queued; the log names the quest once.
TEST_F(QuestTest, AQuestThatWakesItselfRunsTheBoundEachFrameAndIsNamedOnce)
{
    // Adding 0 leaves "x" at 0 but still posts a counter event with the value 0, exactly what the
    // trigger asks for. The second counter rises by one with every run and so tells how many runs
    // took place.
    HexmapQuest& loop = Quest("loop", "Counter", "x", "", 0, "IncCounter(\"x\", 0); IncCounter(\"runs\")");
    // The largest 32-bit count keeps the quest from completing during the test, since a finished
    // quest would stop listening and end the loop by itself.
    loop.cycleCount = 2147483647;
    LogCapture log;
    Post("Counter", "x", "", 0);
    Drain();
    EXPECT_EQ(Counter("runs"), kQuestRunsPerFrame);
    // The last permitted run posts "x" and then "runs" with the bound as its value. The "x" event
    // is held because its quest may not run again in this frame, and "runs" stays behind it.
    // Earlier "runs" events met no listener and are gone.
    const std::string runs = "Counter|runs||" + std::to_string(kQuestRunsPerFrame);
    EXPECT_EQ(PostedEvents(), (std::vector<std::string>{"Counter|x||0", runs})) << "the waking event waits, in order";
    const std::string line = "quest 'loop' ran " + std::to_string(kQuestRunsPerFrame) + " times in one frame";
    EXPECT_EQ(log.Count(line), 1u) << log.Text();
    Drain();
    EXPECT_EQ(Counter("runs"), 2 * kQuestRunsPerFrame) << "the next frame goes on";
    EXPECT_EQ(log.Count(line), 1u) << "told once, not every frame";
    // The cycle count falls by one with every run, held-over frames included, hence two full
    // bounds after two drains.
    EXPECT_EQ(Q("loop").cycleCount, 2147483647 - 2 * kQuestRunsPerFrame);
    EXPECT_FALSE(Q("loop").state.finished);
}

// An event held over while some quests had already seen it goes on next
// frame with the quest that had met the bound, never again to the others.
TEST_F(QuestTest, AHeldOverEventIsNotOfferedAgainToTheQuestsThatSawIt)
{
    // "seen" takes every "x" counter event; "loop" takes any counter at 0
    // and posts an "x" one, so it has one run more than "seen" and meets
    // the bound on an event that "seen" has just taken.
    Quest("seen", "Counter", "x", "", 0, "IncCounter(\"seen\")").cycleCount = 1000;
    // The "y" event starts "loop" alone. From then on the k-th "x" event gives "seen" its run k
    // and "loop" its run k + 1. On the "x" event numbered as the bound, "seen" takes its last run
    // and "loop" has none left, so the event is held with only "loop" still to be asked. The
    // counter events of "seen" and "loop" themselves carry values of 1 or more and do not match
    // the trigger's 0.
    Quest("loop", "Counter", "any", "", 0, "IncCounter(\"loop\"); IncCounter(\"x\", 0)").cycleCount = 1000;
    Post("Counter", "y", "", 0);
    Drain();
    EXPECT_EQ(Counter("loop"), kQuestRunsPerFrame);
    EXPECT_EQ(Counter("seen"), kQuestRunsPerFrame);
    ASSERT_FALSE(PostedEvents().empty());
    EXPECT_EQ(PostedEvents()[0], "Counter|x||0");
    // With "loop" switched off nobody is left to take the held event. If the queue forgot who had
    // already seen it, "seen" would run once more and its counter would pass the bound.
    Q("loop").status = 0;
    Drain();
    EXPECT_EQ(Counter("seen"), kQuestRunsPerFrame) << "the held event was offered to \"seen\" twice";
    EXPECT_EQ(scene().Events.GetCount(), 0u);
}

// A burst of events beyond the bound for one quest loses none and keeps the
// order: the rest runs in the next frame, before what came after the burst.
TEST_F(QuestTest, ABurstBeyondTheBoundIsSpreadOverFramesInOrder)
{
    // Eight more events than one quest may take in a frame: the first drain runs the bound and the
    // second the remaining eight, followed by "Done". The cycle count of 1000 has to stay above
    // the burst, or the quest would finish early and ignore the rest.
    const int32_t burst = kQuestRunsPerFrame + 8;
    Quest("item", "Go", "", "", 0, "IncCounter(\"items\")").cycleCount = 1000;
    Quest("done", "Done", "", "", 0, "IncCounter(\"done\")");
    for (int32_t i = 0; i < burst; ++i)
        Post("Go");
    Post("Done");
    Drain();
    EXPECT_EQ(Counter("items"), kQuestRunsPerFrame);
    EXPECT_EQ(Counter("done"), -1) << "what came after the burst waits behind it";
    Drain();
    EXPECT_EQ(Counter("items"), burst);
    EXPECT_EQ(Counter("done"), 1);
    EXPECT_EQ(scene().Events.GetCount(), 0u);
}

TEST_F(QuestTest, EventValuesReachTheContextAsParameters)
{
    // The trigger asks for at least 3 and the event brings 4. A run can read the event's own
    // parameters as $param1 to $param3 and the values attached to it under their own names, here
    // $activator. So "hero" grows by 4 and "walker" by 1.
    Quest("q", "GetResource", "empire", "any", 3, "IncCounter($activator); IncCounter($param2, $param3)");
    ZP_ATTRIBUTES values;
    values.SetString("activator", "walker");
    scene().PostEvent("GetResource", "empire", "hero", 4, &values);
    Drain();
    EXPECT_EQ(Counter("walker"), 1);
    EXPECT_EQ(Counter("hero"), 4);
    EXPECT_EQ(Q("q").state.runSerial, 1);
}

// ---------------------------------------------------------------------------
// Runs

TEST_F(QuestTest, ACycleOfThreeCompletesOnTheThirdRunAndStartsItsEndQuest)
{
    // The cycle count is the number of runs still to go: it falls from 3 to 0, and only the run
    // that reaches 0 finishes the quest and posts its completion. The cycle text then names a
    // quest whose script is run once. That quest listens for "Never", which is not posted, so its
    // counter can only come from the end run.
    HexmapQuest& patrol = Quest("patrol", "Go", "", "", 0, "IncCounter(\"runs\")");
    patrol.cycleCount = 3;
    patrol.cycleText = "after";
    Quest("after", "Never", "", "", 0, "IncCounter(\"after\")");
    for (int32_t run = 1; run <= 3; ++run)
    {
        Post("Go");
        Drain();
        EXPECT_EQ(Counter("runs"), run);
        EXPECT_EQ(Q("patrol").state.finished, run == 3) << "run " << run;
    }
    EXPECT_EQ(Counter("after"), 1);
    EXPECT_FALSE(Q("after").state.finished) << "the end run leaves its quest as it was";
    EXPECT_EQ(Q("patrol").cycleCount, 0);
    int completes = 0;
    // Completions are counted in the trace, because each drain has already emptied the queue they
    // passed through.
    for (const ScriptEventRecord& e : TraceOf(core()).GetScriptEvents())
        completes += e.eventName == "Quest Complete" && e.first == "patrol";
    EXPECT_EQ(completes, 1);
    Post("Go");
    Drain();
    EXPECT_EQ(Counter("runs"), 3) << "a finished quest ignores its trigger";
}

TEST_F(QuestTest, AMissingCycleEndQuestShowsTheErrorBox)
{
    // The quest's own run has succeeded by the time the end quest is looked up, so the missing
    // name is reported but does not keep the quest from finishing.
    HexmapQuest& q = Quest("q", "Go", "", "", 0, "");
    q.cycleCount = 1;
    q.cycleText = "nowhere";
    Post("Go");
    Drain();
    EXPECT_EQ(errors, (std::vector<std::string>{"cycle end script 'nowhere' not found"}));
    EXPECT_TRUE(Q("q").state.finished);
}

TEST_F(QuestTest, ALinkWithoutTextDoesNothingAndAnEmptyTextCompletes)
{
    // A link with no text is not a run at all: the quest stays idle and its trigger stays live. An
    // empty text counts as a run that succeeded.
    Quest("none", "Go", "", "", 0, nullptr);
    Quest("empty", "Go", "", "", 0, "");
    Post("Go");
    Drain();
    EXPECT_FALSE(Q("none").state.finished);
    EXPECT_EQ(Q("none").state.holdState, 0);
    EXPECT_TRUE(Q("empty").state.finished);
    // The quest has a single link, so index 5 points past the end; the call must answer false and
    // not read beyond the array.
    Q("none").activeLink = 5;
    EXPECT_FALSE(scene().RunQuestScript(Q("none"), false)) << "an active link past the end has no text";
}

TEST_F(QuestTest, AWaitSuspendsTheRestUntilItsTimeHasPassed)
{
    // The script is cut at the wait: the part before it takes effect at once, and the part after
    // it is stored as text and interpreted when the time is up. Wait takes milliseconds, while the
    // hold delay and the time passed on resuming are in seconds, so 1500 becomes 1.5.
    Quest("w", "Go", "", "", 0, "IncCounter(\"a\");\nWait(1500);\n;IncCounter(\"b\")\nIncCounter(\"c\")");
    Post("Go");
    Drain();
    const HexmapQuestState& state = Q("w").state;
    EXPECT_EQ(state.holdState, 1);
    EXPECT_FLOAT_EQ(state.holdDelay, 1.5f);
    EXPECT_EQ(std::string(state.holdText.GetText()), "\n;IncCounter(\"b\")\nIncCounter(\"c\")")
        << "only the \";\" right after the wait is taken";
    EXPECT_EQ(state.holdIndex, 0);
    // The quest got index 0, and the scene now holds 1, the index for the next quest that
    // suspends.
    EXPECT_EQ(scene().QuestHoldIndex, 1);
    EXPECT_TRUE(scene().IsScriptSuspended());
    Q("w").blocking = 0;
    EXPECT_FALSE(scene().IsScriptSuspended()) << "only blocking quests hold the game";
    Q("w").blocking = 1;
    // The time adds up over calls: 1.0 is short of 1.5, and a further 0.5 reaches it exactly,
    // which is enough to resume.
    scene().ResumeQuestAfterDialog(1.0f);
    EXPECT_EQ(Counter("b"), -1);
    scene().ResumeQuestAfterDialog(0.5f);
    EXPECT_EQ(Counter("b"), 1);
    EXPECT_EQ(Counter("c"), 1);
    EXPECT_TRUE(Q("w").state.finished);
}

TEST_F(QuestTest, OnlyTheWaitWithTheGreatestHoldIndexAdvances)
{
    // Separate drains fix the order of suspension, so "one" gets index 0 and "two" index 1. The
    // waits behave like a stack: 0.2 seconds would be enough for both delays of 0.1, yet only the
    // newest wait receives the time. The timer of "one" stays at 0 until "two" is through.
    Quest("one", "Go", "", "", 0, "Wait(100); IncCounter(\"one\")");
    Quest("two", "Go2", "", "", 0, "Wait(100); IncCounter(\"two\")");
    Post("Go");
    Drain();
    Post("Go2");
    Drain();
    EXPECT_EQ(Q("one").state.holdIndex, 0);
    EXPECT_EQ(Q("two").state.holdIndex, 1);
    scene().ResumeQuestAfterDialog(0.2f);
    EXPECT_EQ(Counter("two"), 1);
    EXPECT_EQ(Counter("one"), -1);
    EXPECT_FLOAT_EQ(Q("one").state.holdTimer, 0.0f);
    scene().ResumeQuestAfterDialog(0.2f);
    EXPECT_EQ(Counter("one"), 1);
}

TEST_F(QuestTest, AHoldIndexIsGivenOnceAtTheFirstSuspension)
{
    // The first resume passes the first wait and runs straight into the second, so the quest is
    // suspended again. It keeps index 0 and the scene's counter stays at 1; a new index would
    // change its place among the waiting quests.
    Quest("w", "Go", "", "", 0, "Wait(0); Wait(0); IncCounter(\"done\")");
    Post("Go");
    Drain();
    scene().ResumeQuestAfterDialog(0.0f);
    EXPECT_EQ(Q("w").state.holdState, 1);
    EXPECT_EQ(Q("w").state.holdIndex, 0);
    EXPECT_EQ(scene().QuestHoldIndex, 1);
    scene().ResumeQuestAfterDialog(0.0f);
    EXPECT_EQ(Counter("done"), 1);
}

TEST_F(QuestTest, AWaitEventResumesOnItsEventWithTheEventsValues)
{
    // The awaited event is described like a trigger: name, two texts and a number. Its values
    // reach the rest of the script with "we_" in front of their names, so they do not replace the
    // parameters of the event that started the run.
    Quest("q", "Go", "", "", 0,
          "WaitEvent(\"Counter\", \"gold\", \"\", 2);\n;IncCounter($we_param1, $we_param3); IncCounter($we_who)");
    Post("Go");
    Drain();
    EXPECT_EQ(Q("q").state.holdState, 2);
    EXPECT_EQ(std::string(Q("q").state.waitEvent.name.GetText()), "Counter");
    Post("Counter", "gold", "", 1);
    Drain();
    EXPECT_EQ(Q("q").state.holdState, 2) << "param3 must be equal";
    ZP_ATTRIBUTES values;
    values.SetString("who", "bearer");
    // The text matches without regard to case, and $we_param1 gives it as the event spelled it,
    // "GOLD". The attached value "who" is read as $we_who.
    scene().PostEvent("Counter", "GOLD", "", 2, &values);
    Drain();
    EXPECT_EQ(Counter("GOLD"), 2);
    EXPECT_EQ(Counter("bearer"), 1);
    EXPECT_TRUE(Q("q").state.finished);
}

TEST_F(QuestTest, WaitingForTheDeathOfAUnitThatIsGoneDoesNotSuspend)
{
    // Only "knight" stands on the map. Waiting for the death of a unit that is not there could
    // never end, so the first script goes straight on, while the second suspends until the kill is
    // posted.
    Place("knight", "empire", 3);
    Quest("gone", "Go", "", "", 0, "WaitEvent(\"Kill Unit\", \"nobody\"); IncCounter(\"went on\")");
    Quest("alive", "Go", "", "", 0, "WaitEvent(\"Kill Unit\", \"knight\"); IncCounter(\"killed\")");
    Post("Go");
    Drain();
    EXPECT_EQ(Counter("went on"), 1);
    EXPECT_EQ(Q("alive").state.holdState, 2);
    Post("Kill Unit", "knight", "");
    Drain();
    EXPECT_EQ(Counter("killed"), 1);
}

TEST_F(QuestTest, AResumedRestReadsTheContextAsItIsAtResumeTime)
{
    Quest("q", "Go", "any", "", 0, "Wait(10); IncCounter($param1)");
    Post("Go", "before");
    Drain();
    // The rest of the script is kept with $param1 still unresolved, so a value changed during the
    // wait is the one the command gets.
    Q("q").state.Context().SetString("param1", "after");
    scene().ResumeQuestAfterDialog(1.0f);
    EXPECT_EQ(Counter("after"), 1);
    EXPECT_EQ(Counter("before"), -1);
}

TEST_F(QuestTest, RunsOffTheLocalTurnDoNothing)
{
    Quest("q", "Go", "", "", 0, "IncCounter(\"c\")");
    // In a network game a quest may run only on the machine whose turn it is. Both ways in are
    // checked, the event queue and a direct call. The fields are put back because they belong to
    // the shared core.
    core().networkGame = 1;
    core().localTurn = false;
    Post("Go");
    Drain();
    EXPECT_EQ(Counter("c"), -1);
    EXPECT_FALSE(scene().RunQuestScript(Q("q"), false));
    core().networkGame = 0;
    core().localTurn = true;
}

TEST_F(QuestTest, MapCompleteEndsTheRunAndFinishesTheQuest)
{
    // Ending the map stops the script at that command, so the counter after it is not reached. The
    // quest still counts as finished, but posts no completion event, and because the mode has
    // changed, "Later" stays in the queue.
    Quest("win", "Go", "", "", 0, "MapComplete(\"Victory\"); IncCounter(\"never\")");
    Post("Go");
    Post("Later");
    Drain();
    EXPECT_EQ(core().gameMode, int32_t(MRV_GAME_MODE_MAP_COMPLETE));
    EXPECT_TRUE(core().missionVictory);
    EXPECT_TRUE(Q("win").state.finished);
    EXPECT_EQ(Counter("never"), -1);
    EXPECT_EQ(PostedEvents(), (std::vector<std::string>{"Later|||0"})) << "no completion event, the rest waits";
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
}

TEST_F(QuestTest, ThePlainQuestCoreHandsTheSaveLockAndTheMissionEndToTheGame)
{
    // The active quest core is a global pointer. The old one is remembered and put back before the
    // local one goes out of scope, since otherwise later tests would call a destroyed object.
    QuestCore* const gameCore = &GetQuestCore();
    QuestCore requests;
    SetQuestCore(&requests);
    Run("LockInterface()");
    EXPECT_TRUE(core().saveBlocked);
    Run("UnlockInterface()");
    EXPECT_FALSE(core().saveBlocked);
    // Locking and unlocking left requests of their own in the trace; with those cleared, the final
    // comparison sees only the two requests of the mission's end.
    TraceOf(core()).ClearRecords();
    TraceOf(core()).ClearInterfaceCalls();
    Quest("win", "End", "", "", 0, "MapComplete(\"Victory\")");
    Post("End");
    Drain();
    SetQuestCore(gameCore);
    EXPECT_TRUE(core().missionVictory);
    EXPECT_EQ(core().gameMode, int32_t(MRV_GAME_MODE_MAP_COMPLETE));
    // The mode field alone would not show who changed it. The recorded interface call proves that
    // the request went through the game's mode switch and did not just set the field.
    bool switched = false;
    for (const InterfaceCallRecord& call : TraceOf(core()).GetInterfaceCalls())
        switched |= call.call == "mode" && call.mode == MRV_GAME_MODE_MAP_COMPLETE;
    EXPECT_TRUE(switched) << "the game's own mode switch ran";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetMissionVictory 1", "SetGameMode 4"}));
    core().missionVictory = false;
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
}

TEST_F(QuestTest, SetQuestStatusAndLinksSwitchOtherQuests)
{
    Quest("sleeper", "Go", "", "", 0, "IncCounter(\"sleeper\")").status = 0;
    // The new link is added but not chosen, so without the driver the quest would run its first
    // link, "main".
    HexmapQuest& linked = Quest("linked", "Go", "", "", 0, "IncCounter(\"first\")");
    HexmapQuestLink& second = linked.links.AddNew();
    second.name = "Second";
    second.script = "IncCounter(\"second\")";
    Quest("driver", "Start", "", "", 0,
          "SetQuestStatus(\"SLEEPER\", yes); SetQuestLink(\"linked\", \"second\"); SetQuestLink(\"nobody\", \"x\")");
    // Both events wait in the same drain, and "Start" is handled first, so "Go" already meets the
    // new status and link. Names are found whatever their case, and an unknown quest in
    // SetQuestLink is passed over without an error.
    Post("Start");
    Post("Go");
    Drain();
    EXPECT_EQ(Counter("sleeper"), 1);
    EXPECT_EQ(Counter("second"), 1);
    EXPECT_EQ(Counter("first"), -1);
    EXPECT_TRUE(errors.empty());
}

// ---------------------------------------------------------------------------
// The interpreter

TEST_F(QuestTest, ErrorsNameTheQuestTheLineAndTheFault)
{
    struct Case
    {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"IncCounter \"c\")", "Error in script 's' at 1 : missing '('"},
        {"IncCounter(\"c\" 3)", "Error in script 's' at 1 : missing ')'"},
        {"\n\n  MoveUnitAt( 1 ,\n 2 \n IncCounter", "Error in script 's' at 5 : missing ')'"},
        {"IncCounter(c)", "Error in script 's' at 1 : 'c' is not a STRING"},
        {"Wait(\"x\")", "Error in script 's' at 1 : 'x' is not an INTEGER"},
        {"Wait(1.5)", "Error in script 's' at 1 : '1.5' is not an INTEGER"},
        {"GrassWave(1, 2, x, 1)", "Error in script 's' at 1 : 'x' is not an FLOAT"},
        {"UnitOff(\"u\", ,)", "Error in script 's' at 1 : ',' is not an BOOL"},
        {"SetPartyHP($nobody, 3)", "Error in script 's' at 1 : unknown parameter '$nobody'"},
        {"WaitEvent(Go)", "Error in script 's' at 1 : 'Go' is not STRING"},
        {"IncCounter(\"\")", "Error in script 's' at 1 : empty counter name"},
        {"DeleteUnit(,)", "Error in script 's' at 1 : wrong arg for DeleteUnit: ','"},
        {"AddEffect(;, \"e\")", "Error in script 's' at 1 : wrong arg for AddEffect: ';'"},
        {"RotateUnit(\"a\", x)", "Error in script 's' at 1 : wrong arg for RoatateUnit: 'x'"},
        {"Camera(\"c\", x)", "Error in script 's' at 1 : parse error"},
        {"Camera(\"c\", 1, ;)", "Error in script 's' at 1 : wrong value : ';'"},
        {"SetScriptCycled(\"nobody\", 2)", "Error in script 's' at 1 : quest 'nobody' not found"},
        {"WalkAt(7, 8)", "Error in script 's' at 1 : can't find unit at hex 7"},
        {"ActiveStartBattle(\"x\")", "Error in script 's' at 1 : ActiveStartBattle : no active unit"},
        {"ActiveStartBattleEx(\"x\", \"a\")", "Error in script 's' at 1 : ActiveStartBattleEx : no active unit"},
        {"MakeUnit(\"no_such_profile\", \"empire\", 3)", "Error in script 's' at 1 : can't make unit"},
    };
    QuietLog quiet;
    for (const Case& c : cases)
    {
        errors.clear();
        EXPECT_FALSE(Run(c.script)) << c.script;
        EXPECT_EQ(errors, (std::vector<std::string>{c.error})) << c.script;
        // A failed script must not stay suspended; a quest left on hold would no longer answer to
        // its trigger.
        EXPECT_EQ(Q("s").state.holdState, 0) << c.script;
    }
}

TEST_F(QuestTest, AnErrorAfterAWaitCountsLinesFromTheResumePoint)
{
    Quest("q", "Go", "", "", 0, "IncCounter(\"a\")\n\nWait(1500)\nIncCounter(\"b\")\nIncCounter(b)");
    Post("Go");
    Drain();
    EXPECT_TRUE(errors.empty());
    scene().ResumeQuestAfterDialog(2.0f);
    EXPECT_EQ(Counter("b"), 1) << "commands before the error keep their effects";
    EXPECT_EQ(errors, (std::vector<std::string>{"Error in script 'q' at 3 : 'b' is not a STRING"}));
    EXPECT_FALSE(Q("q").state.finished);
    EXPECT_EQ(Q("q").state.holdState, 0);
    // The error left the quest neither finished nor on hold, so the trigger starts the script
    // again from its beginning and "a" is counted a second time.
    Post("Go");
    Drain();
    EXPECT_EQ(Counter("a"), 2) << "a quest stopped by an error starts again on its trigger";
}

TEST_F(QuestTest, SpacingLinesCommentsAndStrayTokensDoNotMatter)
{
    // Outside a command the interpreter skips tokens it has no use for, and line breaks may fall
    // anywhere between tokens. The counter gets 2 from the first command and 1 from the second.
    EXPECT_TRUE(Run("  IncCounter (\n \"a\" ,\n 2\n ) ; { 12 \"x\" stray } // note\nIncCounter(\"a\")"));
    EXPECT_EQ(Counter("a"), 3);
    EXPECT_TRUE(errors.empty());
}

TEST_F(QuestTest, BooleanArgumentsAsATable)
{
    struct Case
    {
        const char* arg;
        bool on;
    };
    // The words on, yes and true count as true in either case, quoted or not, and so does a number
    // other than 0, negative and hexadecimal ones included. Another quoted word such as "x" is
    // false and raises no error. A $ name is replaced by its context value first.
    const Case cases[] = {{"on", true},   {"\"YES\"", true}, {"True", true}, {"7", true},     {"-1", true},
                          {"0x10", true}, {"off", false},   {"no", false},  {"\"x\"", false}, {"0", false},
                          {"$one", true}, {"$zero", false}};
    QuietLog quiet;
    for (const Case& c : cases)
    {
        TraceOf(core()).ClearRecords();
        Quest("s", "Go", "", "", 0, "");
        Q("s").state.Context().SetInt("one", 1);
        Q("s").state.Context().SetInt("zero", 0);
        const std::string script = std::string("SetQuestStatus(\"s\", ") + c.arg + ")";
        // The quest starts with the opposite of the expected status, so a command that did nothing
        // would fail the row.
        Q("s").status = c.on ? 0 : 1;
        ASSERT_TRUE(scene().ExecuteQuestScript(script.c_str(), &Q("s"))) << script;
        EXPECT_EQ(Q("s").status != 0, c.on) << script;
        // Switching a quest off also marks it as finished; switching it on leaves that mark clear.
        EXPECT_EQ(Q("s").state.finished, !c.on) << script;
        map->quests.RemoveAll();
    }
}

TEST_F(QuestTest, CommandsReadTheirArgumentsAndAskTheCore)
{
    struct Case
    {
        const char* script;
        std::vector<std::string> calls;
    };
    // Left-out arguments get the command's default, often -1 or an empty text. The order can
    // differ between script and request: SetCameraOnUnit is given 45 and 10 and asks for 10 and
    // 45. The second argument of Camera is a target camera if quoted and a time if it is a number.
    // Flags become 0 or 1, so LockNextPlaySide(5) asks for 1. Rows with an empty list are commands
    // that are accepted and ask the core for nothing.
    const Case cases[] = {
        {"MessageBox(\"Msg_A\")", {"ShowMessageBoxById \"Msg_HLInfo\" \"Msg_A\" 1 0"}},
        {"MessageBox(\"Msg_A\", \"T\")", {"ShowMessageBoxById \"T\" \"Msg_A\" 1 0"}},
        {"OpenDialog($param1)", {"OpenDialog \"hero\""}},
        {"PlayMusic(\"m.ogg\")", {"PlayMusic \"m.ogg\" 0 0"}},
        {"FetchVeteran(12)", {"FetchVeteran 12"}},
        {"StartBattle(\"a\", \"b\")", {"StartBattle \"a\" \"b\" \"\""}},
        {"StartBattle(\"a\", \"b\", \"arena.scene\")", {"StartBattle \"a\" \"b\" \"arena.scene\""}},
        {"JoinUnit(\"lead\", \"u\")", {"JoinUnit \"lead\" \"u\""}},
        {"DeleteUnit(\"nobody\")", {"DeleteUnit \"\" 0 1"}},
        {"MoveUnit(\"u\", -5)", {"MoveUnit \"u\" -5"}},
        {"MoveUnitAt(1, 0x10)", {"MoveUnitAt 1 16"}},
        {"AddMapObject(\"well\", 5)", {"AddMapObject \"well\" 5 -1"}},
        {"AddMapObject(\"well\", 5, 90)", {"AddMapObject \"well\" 5 90"}},
        {"ClearNodeObject(4)", {"ClearNodeObject 4"}},
        {"SetCamera(3, 2, 45, 10)", {"SetCamera 3 2.000 45.000 10.000"}},
        {"SetCamera(3)", {"SetCamera 3 -1.000 -1.000 -1.000"}},
        {"MoveCamera(3, 1.5)", {"MoveCamera 3 1.500 -1.000 -1.000 -1.000"}},
        {"MoveCameraBack()", {"MoveCameraBack 0.000"}},
        {"MoveCameraBack(2)", {"MoveCameraBack 2.000"}},
        {"Camera(\"c1\")", {"Camera \"c1\" \"\" 0.000 \"\" -1 -1.000 -1.000 0.000"}},
        {"Camera(\"c1\", \"c2\", 7)", {"Camera \"c1\" \"c2\" 0.000 \"\" 7 -1.000 -1.000 0.000"}},
        {"Camera(\"c1\", 3, hero, 10, 20, 1)", {"Camera \"c1\" \"\" 3.000 \"\x1bhero\" -1 10.000 20.000 1.000"}},
        {"Camera(\"c1\", 0, $param1)", {"Camera \"c1\" \"\" 0.000 \"hero\" -1 -1.000 -1.000 0.000"}},
        {"PlayFX(\"fx\", 9)", {"PlayFX \"fx\" 9"}},
        {"PlayFXOnUnit(\"fx\", \"u\")", {"PlayFXOnUnit \"fx\" \"u\""}},
        {"DelObjective(\"o\")", {"DelObjective \"o\""}},
        {"AddObjectiveID(\"o\", \"t\", 1)", {"AddObjectiveID \"o\" \"t\" 1 0"}},
        {"UpdateObjectiveID(\"o\", \"t\")", {"UpdateObjectiveID \"o\" \"t\""}},
        {"OpenFog(3, 2)", {"OpenFog 3 2"}},
        {"CloseFog(3, 2)", {"CloseFog 3 2"}},
        {"OpenBriefing(\"b\")", {}},
        {"SetCameraOnUnit(\"u\", 2, 45, 10)", {"SetCameraOnUnit \"u\" 2.000 10.000 45.000"}},
        {"SetCameraOnUnit(\"u\")", {"SetCameraOnUnit \"u\" 0.000 -1.000 -1.000"}},
        {"MoveCameraOnUnit(\"u\", 1, 2, 3, 4)", {"MoveCameraOnUnit \"u\" 1.000 2.000 3.000 4.000"}},
        {"UnitAttack(\"a\", \"b\")", {"UnitAttack \"a\" \"b\" -1 0 0"}},
        {"UnitAttack(\"a\", \"b\", 6)", {"UnitAttack \"a\" \"b\" 6 0 0"}},
        {"AddItem(\"u\", \"i\")", {"AddItem \"u\" \"i\""}},
        {"PlayAnimation(\"u\", \"a\")", {"PlayAnimation \"u\" \"a\""}},
        {"FadeUnit(\"u\", 500, 2)", {"FadeUnit \"u\" 500 1 1"}},
        {"RotateUnit(\"u\", 8)", {"RotateUnit \"u\" 8"}},
        {"RotateUnit(\"u\", \"nobody\")", {"RotateUnit \"u\" -1"}},
        {"RemoveItem(\"u\", \"i\")", {"RemoveItem \"u\" \"i\""}},
        {"AddObjectItem(3, \"i\")", {"AddObjectItem 3 \"i\""}},
        {"RemoveObjectItem(3, \"i\")", {"RemoveObjectItem 3 \"i\""}},
        {"CameraShake()", {"CameraShake 0.125 0.250 0.125 1.000"}},
        {"StopActiveUnit()", {"StopActiveUnit"}},
        {"SetPartyHP($param1, 30)", {"SetPartyHP \"hero\" 30"}},
        {"ReleaseCamera()", {"ReleaseCamera"}},
        {"ShopAddItem(3, \"i\")", {"ShopAddItem 3 \"i\""}},
        {"TownLock(3) TownUnlock(4)", {"TownLock 3 1", "TownLock 4 0"}},
        {"TownName(3, \"Name_X\")", {"TownName 3 \"Name_X\""}},
        {"PlayVideo(\"v.bik\")", {"PlayVideo 11 \"$(Video)\\v.bik\" 0 0"}},
        {"SetUnitSide(\"u\", \"elves\")", {"SetUnitSide \"u\" \"elves\""}},
        {"CompleteObjective(\"o\", 1)", {"CompleteObjective \"o\" 1 0"}},
        {"LockNextPlaySide(5)", {"LockNextPlaySide 1"}},
        {"MoveToGarrison(\"u\", 3)", {"MoveToGarrison \"u\" 3"}},
        {"AddShopLevelItem(3, 2, \"sword\")", {"ShopAddLevelItem 3 2 \"sword\""}},
        {"AddShopItem(3, \"sword\")", {"AddShopItem 3 \"sword\""}},
        {"AddPerk(\"u\", \"p\", 1) SetAITargetLeader(\"a\", \"b\") SetAITargetPlaySide(\"a\", \"b\")", {}},
        {"SetAITargetPlayHex(\"a\", 3) SetAITargetPlaySideCapital(\"a\", \"b\") SetAIType(\"a\", \"b\")", {}},
        {"AddUnit(\"lead\", \"p\", 3)", {"AddUnit \"lead\" \"p\" 3"}},
        {"MoveToGuest(\"u\", 3)", {"MoveToGuest \"u\" 3"}},
        {"AddUnitToMercenary(\"p\", 3, 100, 2)", {"AddUnitToMercenary \"p\" 3 100 2"}},
        {"AddResource(\"empire\", \"gold\", 50)", {"AddResource \"empire\" \"gold\" 50"}},
        {"KillSummon()", {"KillSummon"}},
        {"PlayHelpVideo(\"h\")", {"PlayHelpVideo \"h\""}},
        {"UnitStory(\"u\", 1) UnitImmortal(\"u\", 0) UnitDontAttakSummon(\"u\", 2)",
         {"UnitStory \"u\" 1", "UnitImmortal \"u\" 0", "UnitDontAttakSummon \"u\" 1"}},
        {"AddItemToUnitAt(3, \"i\")", {"AddItemToUnitAt 3 \"i\""}},
        {"ScreenFadeOut()", {"ScreenFade 1 1.000"}},
        {"ScreenFadeIn(0.5)", {"ScreenFade 0 0.500"}},
    };
    // What each command asks, as the requests of the plain quest core: the
    // game core carrying them out is tested on its own.
    QuestCore* const gameCore = &GetQuestCore();
    QuestCore requests;
    SetQuestCore(&requests);
    for (const Case& c : cases)
    {
        TraceOf(core()).ClearRecords();
        errors.clear();
        EXPECT_TRUE(Run(c.script)) << c.script;
        EXPECT_TRUE(errors.empty()) << c.script << ": " << (errors.empty() ? "" : errors[0]);
        EXPECT_EQ(Calls(), c.calls) << c.script;
        // A new quest for every row, because some of these commands, StartBattle for one, suspend
        // the quest that runs them.
        map->quests.RemoveAll();
    }
    // The checks in the loop are EXPECT and not ASSERT, so this line is reached even when a row
    // fails and the local core does not stay installed.
    SetQuestCore(gameCore);
}

TEST_F(QuestTest, SuspendingCommandsEndTheRunWithTheirDelay)
{
    struct Case
    {
        const char* script;
        float delay;
    };
    // The fade-out without an argument takes its time from this static setting. A value other than
    // the usual 1 shows that the setting is really read. It is set back at the end because it
    // outlives the test, and the request table expects 1.000 for the same command.
    ArenaSceneSettings::ScreenFadeOutTime = 0.75f;
    const Case cases[] = {{"StartBattle(\"a\", \"b\") IncCounter(\"x\")", 0.0f},
                          {"ScreenFadeOut() IncCounter(\"x\")", 0.75f},
                          {"ScreenFadeIn(2) IncCounter(\"x\")", 2.0f},
                          {"Wait(250) IncCounter(\"x\")", 0.25f}};
    for (const Case& c : cases)
    {
        Quest("s", "Go", "", "", 0, c.script);
        Post("Go");
        Drain();
        EXPECT_EQ(Q("s").state.holdState, 1) << c.script;
        EXPECT_FLOAT_EQ(Q("s").state.holdDelay, c.delay) << c.script;
        // With no ";" after the command the stored rest begins right behind its ")", leading space
        // included.
        EXPECT_EQ(std::string(Q("s").state.holdText.GetText()), " IncCounter(\"x\")") << c.script;
        map->quests.RemoveAll();
    }
    ArenaSceneSettings::ScreenFadeOutTime = 1.0f;
}

TEST_F(QuestTest, SceneCommandsActOnTheWorldMap)
{
    MRVUNIT& hero = Place("hero", "empire", 11);
    Place("other", "elves", 12);
    EXPECT_TRUE(Run("UnitOff(\"hero\", on)"));
    EXPECT_TRUE(hero.removed);
    EXPECT_TRUE(Run("UnitOff(\"hero\", 0)"));
    EXPECT_FALSE(hero.removed);
    // The unit changes side and hex in one command. RemoveUnit further down does not delete its
    // unit either: it can still be found and now belongs to "neutral".
    EXPECT_TRUE(Run("UnlinkUnit(\"hero\", \"legions\", 33)"));
    EXPECT_EQ(std::string(hero.side.GetText()), "legions");
    EXPECT_EQ(hero.hex, 33);
    EXPECT_TRUE(Run("RemoveUnit(\"other\")"));
    EXPECT_EQ(std::string(MRVUNIT::FindByUnitId("other")->side.GetText()), "neutral");
    // The counter goes 1, 5, 3. Every change posts the new total, not the amount added, under the
    // spelling that created the counter. Run() does not drain, so the three events are still in
    // the queue to be compared.
    EXPECT_TRUE(Run("IncCounter(\"kills\") IncCounter(\"KILLS\", 4) IncCounter(\"kills\", -2)"));
    EXPECT_EQ(Counter("kills"), 3);
    EXPECT_EQ(map->counters.GetCount(), 1u) << "one counter whatever the case";
    EXPECT_EQ(PostedEvents(), (std::vector<std::string>{"Counter|kills||1", "Counter|kills||5", "Counter|kills||3"}));
    EXPECT_TRUE(Run("QuestComplete(\"elsewhere\")"));
    EXPECT_EQ(PostedEvents().back(), "Quest Complete|elsewhere||0");
    EXPECT_TRUE(Run("SetScriptCycled(\"s\", 4, \"end\")"));
    EXPECT_EQ(Q("s").cycleCount, 4);
    EXPECT_EQ(std::string(Q("s").cycleText.GetText()), "end");
    // Commands without arguments are accepted without their parentheses too.
    EXPECT_TRUE(Run("LockInterface"));
    EXPECT_TRUE(core().saveBlocked);
    EXPECT_TRUE(Run("UnlockInterface"));
    EXPECT_FALSE(core().saveBlocked);
}

TEST_F(QuestTest, MakeUnitPlacesANewUnitAndNamesItInTheContext)
{
    // The profile has to exist first, or MakeUnit ends in an error. The fourth argument becomes
    // the unit's id, and $newunit holds it for the commands that follow in the same script, which
    // the counter named after the unit proves.
    world.AddDesc("raider");
    EXPECT_TRUE(Run("MakeUnit(\"raider\", \"legions\", 21, \"raider_one\") IncCounter($newunit)"));
    MRVUNIT* made = MRVUNIT::FindByUnitId("raider_one");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->hex, 21);
    EXPECT_EQ(std::string(made->side.GetText()), "legions");
    EXPECT_EQ(Counter("raider_one"), 1);
    EXPECT_GE(IndexOfUid(scene().Units, made->id), 0);
}

TEST_F(QuestTest, NetworkGamesRefuseCommandsTokenByTokenAndRunTheAllowedOnes)
{
    core().networkGame = 1;
    LogCapture log;
    EXPECT_TRUE(Run("MessageBox(\"hi\"); OpenFog(3, 2)"));
    core().networkGame = 0;
    // A refused command is not skipped as a whole: its keyword is refused, and the tokens after it
    // are then met one by one, each with a log line of its own. The ";" adds none. The run goes on
    // and counts as successful, so the allowed command still reaches the core.
    int refusals = 0;
    for (const std::string& line : log.Lines())
        refusals += line.find("is unsupported in multiplayer") != std::string::npos;
    EXPECT_EQ(refusals, 4) << "the keyword, \"(\", the string and \")\"";
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OpenFog 3 2"}));
}

TEST_F(QuestTest, QuietRunsLeaveOutTheVisibleCommandsAndTheWaits)
{
    MRV_PLAYSIDE* side = scene().FindPlaySide("elves");
    ASSERT_NE(side, nullptr);
    // A run is quiet while the computer plays the current side. That takes the side's player type
    // together with the game type, and the assertion below makes sure the combination works, since
    // otherwise the test would be checking an ordinary run.
    side->playerType = 0;
    scene().CurrentSide = "elves";
    core().gameType = 2;
    ASSERT_TRUE(core().IsCurrentSideComputer());
    Quest("q", "Go", "", "", 0,
          "Camera(\"c\") MessageBox(\"m\") OpenDialog(\"d\") Wait(500); WaitEvent(\"X\"); OpenFog(1, 1)");
    Post("Go");
    Drain();
    core().gameType = 0;
    // Of six commands only the fog reaches the core. Leaving out the waits matters as much as
    // leaving out the messages: the quest finishes in one go and does not hang on an event that
    // nobody posts.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"OpenFog 1 1"}));
    EXPECT_TRUE(Q("q").state.finished) << "the waits were left out";
}

// ---------------------------------------------------------------------------
// Trigger zones

TEST_F(QuestTest, AIZonesMarkTheirNodesOnceAndKeepTheMarks)
{
    MRVTRIGGERZONE zone;
    zone.name = "border";
    zone.hexes.Add(5);
    zone.hexes.Add(6);
    zone.hexes.Add(100000);
    scene().TriggerZones.Add(zone);
    HexGraph* graph = scene().GetGraph();
    ASSERT_NE(graph, nullptr);
    // Switching a zone on sets its kind to 1 and marks the nodes of its hexes in the graph.
    // Switching it off resets the kind only, so the marks cannot be used to tell whether a zone is
    // active.
    EXPECT_TRUE(scene().SetAIZoneActive("BORDER", true));
    EXPECT_EQ(scene().TriggerZones[0].kind, 1);
    EXPECT_TRUE(graph->GetNode(5).flags & HEXNODE_ZONE_BLOCK);
    EXPECT_TRUE(scene().SetAIZoneActive("border", false));
    EXPECT_EQ(scene().TriggerZones[0].kind, 0);
    EXPECT_TRUE(graph->GetNode(6).flags & HEXNODE_ZONE_BLOCK) << "switching off keeps the marks";
    EXPECT_FALSE(graph->GetNode(7).flags & HEXNODE_ZONE_BLOCK);
    scene().hexmap = nullptr;
    EXPECT_FALSE(scene().SetAIZoneActive("border", true));
    scene().hexmap = map.get();
}

TEST_F(QuestTest, ZoneRacesChangeInEveryZone)
{
    MRVTRIGGERZONE a, b;
    // Races are kept as numbers, and 2 stands for the elves. Adding them leaves the first zone at
    // one entry, because it already has them, and brings the second to two; removing them takes
    // the number out of both. Entry 0 is the empty race, which cannot be added by name.
    a.races.Add(2);
    b.races.Add(0);
    scene().TriggerZones.Add(a);
    scene().TriggerZones.Add(b);
    EXPECT_FALSE(scene().ChangeAIZoneRace("orcs", true));
    EXPECT_FALSE(scene().ChangeAIZoneRace("", true)) << "the empty entry is no race";
    EXPECT_TRUE(scene().ChangeAIZoneRace("ELVES", true));
    EXPECT_EQ(scene().TriggerZones[0].races.GetCount(), 1u);
    EXPECT_EQ(scene().TriggerZones[1].races.GetCount(), 2u);
    EXPECT_TRUE(scene().ChangeAIZoneRace("elves", false));
    EXPECT_EQ(scene().TriggerZones[0].races.GetCount(), 0u);
    EXPECT_EQ(scene().TriggerZones[1].races.GetCount(), 1u);
    // Neither zone was given a name, so the empty name finds the first of them. The second
    // argument of AIZoneChangePlaySide has no effect on the result.
    EXPECT_TRUE(Run("AIZoneChangePlaySide(\"undead\", \"ignored\", 1) AIZoneActive(\"\", 1)"));
    EXPECT_EQ(scene().TriggerZones[0].races[0], 6);
    EXPECT_EQ(scene().TriggerZones[0].kind, 1) << "two empty names are equal";
    EXPECT_EQ(&MRVTRIGGERZONE::GetEmpty(), &MRVTRIGGERZONE::GetEmpty());
    EXPECT_TRUE(MRVTRIGGERZONE::GetEmpty().name.IsEmpty());
}

TEST_F(QuestTest, AUnitInTwoZonesGetsBothNamesAndAnArmedZoneStopsItsSide)
{
    MRVUNIT& walker = Place("walker", "elves", 14);
    MRVUNIT& mate = Place("mate", "elves", 40);
    // The mate stands outside both zones and has one step left to walk. Whether that path survives
    // shows if a zone has stopped the whole side and not just the unit that entered.
    mate.path.Add(41);
    MRVTRIGGERZONE first, second;
    first.name = "first";
    first.hexes.Add(14);
    first.kind = 1;
    first.races.Add(5);  // neutrals only, not armed
    second.name = "second";
    second.hexes.Add(14);
    scene().TriggerZones.Add(first);
    scene().TriggerZones.Add(second);
    CDynamicArray<CString> names;
    EXPECT_TRUE(scene().FindTriggersAtUnit(&walker, names));
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_EQ(std::string(names[0].GetText()), "first");
    EXPECT_EQ(std::string(names[1].GetText()), "second");
    EXPECT_EQ(mate.path.GetCount(), 1u) << "a zone without the empty race never stops";
    // To stop a side the zone must be active and list both the empty race 0 and the side's own,
    // here 2 for the elves. It was active before, but listed only 5, so the first call left the
    // mate's path alone.
    scene().TriggerZones[0].races.Add(0);
    scene().TriggerZones[0].races.Add(2);
    scene().FindTriggersAtUnit(&walker, names);
    EXPECT_EQ(mate.path.GetCount(), 0u) << "the armed zone stops the walking elves";
}

// ---------------------------------------------------------------------------
// The error box and the catalogue

TEST_F(QuestTest, TheErrorBoxCutsLongTextsAtACharacterBoundary)
{
    // The name alone takes 600 bytes, more than the box holds. The opening words take 17 bytes, so
    // 247 whole letters end exactly at 511, while a cut at 510 would split one. The byte 0xc3
    // opens a letter, so a text ending in it would have lost the second half.
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += "\xc3\xa9";  // two bytes each
    HexmapQuest& q = Quest(name.c_str(), "Go", "", "", 0, "Wait(x)");
    (void)q;
    QuietLog quiet;
    Post("Go");
    Drain();
    ASSERT_EQ(errors.size(), 1u);
    const std::string& text = errors[0];
    EXPECT_LE(text.size(), 511u);
    EXPECT_GE(text.size(), 509u);
    EXPECT_NE(static_cast<unsigned char>(text.back()), 0xc3u) << "no half character at the end";
    EXPECT_EQ(text.rfind("Error in script '", 0), 0u);
}

TEST(QuestCatalogue, CommandsAndEventsAreSortedWithSerialsKeysAndRequiredCounts)
{
    const QuestScriptCatalogue& cat = QuestScriptCatalogue::Get();
    // The serials run on from one list to the next: 79 commands take 51 to 129 and 31 events take
    // 130 to 160. They follow the order in which entries were added, not the sorted order, so a
    // new command moves the serials of the events and the numbers checked below.
    ASSERT_EQ(cat.Commands().size(), 79u);
    ASSERT_EQ(cat.Events().size(), 31u);
    EXPECT_EQ(std::string(cat.Commands().front().name.GetText()), "ActiveStartBattle");
    EXPECT_EQ(cat.Commands().front().serial, 51);
    EXPECT_EQ(std::string(cat.Commands().front().key.GetText()), "me_cmd_ActiveStartBattle");
    EXPECT_EQ(std::string(cat.Commands().back().name.GetText()), "WalkAt");
    EXPECT_EQ(std::string(cat.Events().front().name.GetText()), "Briefing Complete");
    EXPECT_EQ(cat.Events().front().serial, 130);
    EXPECT_EQ(std::string(cat.Events().front().key.GetText()), "me_evnt_Briefing_Complete");
    EXPECT_EQ(std::string(cat.Events().back().name.GetText()), "Video Complete");
    // The comparison is strict, so it rules out two commands whose names differ only in case as
    // well as a wrong order.
    for (size_t i = 1; i < cat.Commands().size(); ++i)
        EXPECT_LT(strcasecmp(cat.Commands()[i - 1].name.GetText(), cat.Commands()[i].name.GetText()), 0);
    auto find = [](const std::vector<QuestCatalogueEntry>& list, const char* name) -> const QuestCatalogueEntry& {
        for (const QuestCatalogueEntry& e : list)
            if (e.name.EqualNoCase(name))
                return e;
        // An unknown name gives an empty entry, so the check that follows fails with a readable
        // difference. The entry is static because a reference to it is returned.
        static const QuestCatalogueEntry none;
        return none;
    };
    EXPECT_EQ(find(cat.Commands(), "UnlockInterface").serial, 129) << "the last command added";
    EXPECT_EQ(find(cat.Events(), "Unit Stop").serial, 160);
    EXPECT_EQ(find(cat.Commands(), "AddObjectiveID").required, 3);
    EXPECT_EQ(find(cat.Commands(), "AddContainer").required, 2);
    const QuestCatalogueEntry& kill = find(cat.Events(), "Kill Unit");
    // Two parameters but only one required: the killer may be left out, which agrees with the
    // matching rule that an empty killer means anyone.
    EXPECT_EQ(kill.required, 1);
    ASSERT_EQ(kill.params.GetCount(), 2u);
    EXPECT_EQ(std::string(kill.params[1].name.GetText()), "killer");
    EXPECT_EQ(std::string(GetQuestParamTypeName(kill.params[1].type)), "unit_id");
    ASSERT_EQ(kill.variables.GetCount(), 3u);
    EXPECT_EQ(std::string(kill.variables[0].GetText()), "$param1");
    EXPECT_EQ(std::string(kill.variables[2].GetText()), "$killer");
    const QuestCatalogueEntry& terraform = find(cat.Commands(), "SetTerraform");
    ASSERT_EQ(terraform.params.GetCount(), 3u);
    EXPECT_EQ(std::string(GetQuestParamTypeName(terraform.params[2].type)), "float");
    EXPECT_EQ(std::string(terraform.params[2].name.GetText()), "radius");
    const QuestCatalogueEntry& counter = find(cat.Events(), "Counter");
    ASSERT_EQ(counter.params.GetCount(), 3u);
    // The second parameter is an unnamed filler. It keeps the counter's value in third place,
    // where a trigger has its number.
    EXPECT_EQ(counter.params[1].type, 1);
    EXPECT_TRUE(counter.params[1].name.IsEmpty());
    // 38 is the last type with a name. The next number must give an empty text and not read past
    // the table.
    EXPECT_EQ(std::string(GetQuestParamTypeName(38)), "...");
    EXPECT_EQ(std::string(GetQuestParamTypeName(39)), "");
}

TEST(QuestCommandTable, KeywordsIdsAndNetworkColumn)
{
    ZP_PARSER parser;
    RegisterQuestCommands(parser);
    int32_t allowed = 0;
    int32_t commands = 0;
    for (int32_t id = QUEST_COMMAND_FIRST; id <= QUEST_COMMAND_LAST; ++id)
    {
        // The range of ids has gaps, and an id without a keyword is passed over. For the others
        // the way through the parser must lead back to the same id, or a script word would run the
        // wrong command.
        if (!QuestCommandKeyword(id))
            continue;
        ++commands;
        allowed += IsQuestCommandNetworkAllowed(id);
        const int32_t index = parser.FindKeyword(QuestCommandKeyword(id));
        ASSERT_GE(index, 0) << id;
        EXPECT_EQ(parser.GetKeyword(uint32_t(index)).id, id);
    }
    // A new command has to be counted here, and in the next line too if network games allow it.
    EXPECT_EQ(commands, 96);
    EXPECT_EQ(allowed, 21);
    EXPECT_EQ(QuestCommandKeyword(51), nullptr);
    // Keywords are found whatever their case. The token name begins with a tab, which is part of
    // the text compared.
    const int32_t shop = parser.FindKeyword("addshopitem");
    ASSERT_GE(shop, 0);
    EXPECT_EQ(std::string(parser.GetKeyword(uint32_t(shop)).tokenName), "\tMRVQUEST_ADD_SHOP_ITEM");
    EXPECT_EQ(std::string(parser.GetKeyword(uint32_t(parser.FindKeyword("TownLock"))).tokenName),
              parser.GetKeyword(uint32_t(parser.FindKeyword("TownUnlock"))).tokenName);
}

} // namespace
