// Benchmark automation over the command-line host: listing, runs that end
// after 60 s of game time, the "Map1" wait for its start and unavailable
// benchmarks.

#include "kernel/cpu_test_support.h"
#include "platform/automation/automation_host.h"
#include "platform/automation/open_automate.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Log shared by the start callbacks and the loop. Each appends as it is called, so one comparison
// checks the order as well as the arguments.
std::string s_calls;
// Frame index at which RunGameLoop starts the measuring; -1 matches no frame, as the loop counts
// up from 0.
int s_framesLeftBeforeStart = -1;

bool StartScene(const char* scene, const char* camera)
{
    s_calls += std::string("scene ") + scene + " " + camera + ";";
    return true;
}

bool StartMap(const char* scene)
{
    s_calls += std::string("map ") + scene + ";";
    return true;
}

// The main loop as far as a benchmark sees it; stops after 10000 frames.
int RunGameLoop()
{
    s_calls += "run mode " + std::to_string(OpenAutomateMode()) + ";";
    for (int frame = 0; frame < 10000; ++frame)
    {
        // The start comes before the step of the same frame: with 5, frames 0 to 4 are stepped
        // while the benchmark still waits and frame 5 is the first that can be measured.
        if (frame == s_framesLeftBeforeStart)
            OpenAutomateStartMeasuring();
        if (OpenAutomateBenchmarkStep(g_kernel->GetTimeStep()))
            return 0;
    }
    // The marker makes the comparison of s_calls fail, where an endless loop would hang the test.
    s_calls += "never ended;";
    return 0;
}

class AutomationTest : public kernel_test::KernelTest
{
protected:
    AutomationTest()
    {
        // The log, the start frame and the hooks outlive a single test, so they are reset here and
        // in the destructor.
        s_calls.clear();
        s_framesLeftBeforeStart = -1;
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 1.0f;
    }
    ~AutomationTest() override { SetBenchmarkHooks(nullptr); }

    std::string Run(const char* options)
    {
        std::string out;
        CommandLineHost host(&out);
        RunOpenAutomateWith(host, options, &RunGameLoop);
        return out;
    }

    static size_t Count(const std::string& text, const std::string& piece)
    {
        size_t count = 0;
        // Searching on from at + 1 would count overlapping matches too; the piece counted in these
        // tests cannot overlap itself.
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++count;
        return count;
    }
};

TEST_F(AutomationTest, ListsBothBenchmarks)
{
    EXPECT_EQ(Run("list"), "benchmark: Ruroru Ruzudod\nbenchmark: Map1\n");
    EXPECT_EQ(Run(""), "benchmark: Ruroru Ruzudod\nbenchmark: Map1\n");
    // The exit ends the command list, so the list command behind it prints nothing.
    EXPECT_EQ(Run("exit, list"), "");
}

TEST_F(AutomationTest, WithoutSceneAndGameCoreTheBenchmarksAreNotAvailable)
{
    EXPECT_EQ(Run("run:Ruroru Ruzudod, run:Map1"), "not available: Ruroru Ruzudod\nnot available: Map1\n");
    // An empty log also shows that the game loop was not entered, since it would have logged its
    // mode first.
    EXPECT_EQ(s_calls, "");
    EXPECT_FALSE(OpenAutomateIsRunning());
}

TEST_F(AutomationTest, SceneBenchmarkEndsAtTheFirstFramePastSixtySeconds)
{
    BenchmarkHooks hooks;
    hooks.startSceneBenchmark = &StartScene;
    SetBenchmarkHooks(&hooks);
    std::string out = Run("run:Ruroru Ruzudod");
    EXPECT_EQ(s_calls, "run mode 1;scene Resources\\Capitals\\Empire\\capital_empire_background_main_menu.scene "
                       "Camera_02;");
    // rfind with position 0 can match at the very beginning only, so this tests a prefix. The
    // frame value is the share of the 60 s: 1 / 60 = 0.0167.
    EXPECT_EQ(out.rfind("start: Ruroru Ruzudod\nvalue: FrameCount = 1\nframe: 0.0167\n", 0), 0u) << out;
    // 60 s are not past 60 s: the 61st second ends it.
    EXPECT_EQ(Count(out, "value: FrameCount"), 61u);
    // 61 / 60 would be 1.0167; the last value is expected to stop at 1.
    std::string tail = "value: FrameCount = 61\nframe: 1.0000\nend: Ruroru Ruzudod\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_FALSE(OpenAutomateIsRunning());
}

TEST_F(AutomationTest, OtherNamesRunMapWhichWaitsForItsStart)
{
    BenchmarkHooks hooks;
    hooks.startMapBenchmark = &StartMap;
    SetBenchmarkHooks(&hooks);
    s_framesLeftBeforeStart = 5;
    kernel.fixedStep = 2.0f;
    std::string out = Run("run:Anything");
    EXPECT_EQ(s_calls, "run mode 2;map Resources\\empire_1.scene;");
    EXPECT_EQ(out.rfind("start: Anything\nvalue: FrameCount = 1\nframe: 0.0333\n", 0), 0u) << out;
    // At 2 s a frame, 30 frames reach exactly 60 s and the 31st passes it. The five frames of
    // waiting add no values.
    EXPECT_EQ(Count(out, "value: FrameCount"), 31u);
    EXPECT_NE(out.find("frame: 1.0000\nend: Anything\n"), std::string::npos);
}

TEST_F(AutomationTest, StartOfMeasuringOutsideABenchmarkIsIgnored)
{
    OpenAutomateStartMeasuring();
    EXPECT_FALSE(OpenAutomateBenchmarkStep(1.0f));
    EXPECT_EQ(OpenAutomateMode(), BENCHMARK_NONE);
}

TEST_F(AutomationTest, UnknownCommandEndsTheLoopAtOnce)
{
    BenchmarkHooks hooks;
    hooks.startMapBenchmark = &StartMap;
    SetBenchmarkHooks(&hooks);
    // The valid run in front of the unknown word does not start either.
    EXPECT_EQ(Run("run:Map1, dance"), "unknown command: dance\n");
    EXPECT_EQ(s_calls, "");
}

} // namespace
