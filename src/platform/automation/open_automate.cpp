/*
 * Runs the game as benchmarks under an automation host. A command loop takes orders from the host;
 * a run order checks that the needed hook is set, resets the shared state and plays the whole
 * game, whose main loop then calls back into the per-frame step here. That step starts the scene
 * or map, feeds frame counts and progress to the host and says when to stop. The host pointer and
 * the game function are set for the length of the loop, so the listing, running and stepping
 * functions do nothing outside it.
 */
#include "platform/automation/open_automate.h"

#include "platform/automation/automation_host.h"

#include <string>

namespace {

struct BenchmarkState
{
    int32_t mode = BENCHMARK_NONE;
    bool started = false;
    // Matters to the map run: it stays false until the game's start event, so loading time is not
    // counted.
    bool measuring = false;
    float elapsed = 0.0f;
    uint32_t frameCount = 0;
    OaHost* host = nullptr;
};

BenchmarkState s_state;
BenchmarkHooks s_hooks;

constexpr const char* kSceneFile = "Resources\\Capitals\\Empire\\capital_empire_background_main_menu.scene";
constexpr const char* kSceneCamera = "Camera_02";
constexpr const char* kMapScene = "Resources\\empire_1.scene";

RunGameFunction s_runGame = nullptr;

bool Available(int32_t mode)
{
    if (mode == BENCHMARK_STARTUP)
        return true;
    return mode == BENCHMARK_SCENE ? s_hooks.startSceneBenchmark != nullptr : s_hooks.startMapBenchmark != nullptr;
}

} // namespace

void SetBenchmarkHooks(const BenchmarkHooks* hooks)
{
    s_hooks = hooks ? *hooks : BenchmarkHooks();
}

void RunOpenAutomateWith(OaHost& host, const char* optionText, RunGameFunction runGame)
{
    if (!host.Init(optionText))
        return;
    s_state.host = &host;
    s_runGame = runGame;
    for (;;)
    {
        OaCommand command = host.NextCommand();
        if (command.type == OA_CMD_EXIT)
        {
            host.Cleanup();
            break;
        }
        if (command.type == OA_CMD_RUN)
            break;
        if (command.type == OA_CMD_GET_BENCHMARKS)
            OpenAutomateListBenchmarks();
        else if (command.type == OA_CMD_RUN_BENCHMARK)
            OpenAutomateRunBenchmark(command.benchmarkName.c_str());
    }
    // The host may be a local of RunOpenAutomate, so the pointer must not outlive the loop.
    s_state.host = nullptr;
    s_runGame = nullptr;
}

void RunOpenAutomate(const char* optionText, RunGameFunction runGame)
{
    CommandLineHost host;
    RunOpenAutomateWith(host, optionText, runGame);
}

void OpenAutomateListBenchmarks()
{
    if (!s_state.host)
        return;
    s_state.host->AddBenchmark(BENCHMARK_SCENE_NAME);
    s_state.host->AddBenchmark(BENCHMARK_MAP_NAME);
}

void OpenAutomateRunBenchmark(const char* name)
{
    if (!s_state.host)
        return;
    std::string given = name ? name : "";
    // A null or unknown name ends up as the map benchmark.
    int32_t mode = given == BENCHMARK_SCENE_NAME ? BENCHMARK_SCENE
                   : given == STARTUP_RUN_NAME   ? BENCHMARK_STARTUP
                                                 : BENCHMARK_MAP;
    if (!Available(mode) || !s_runGame)
    {
        s_state.host->NotAvailable(mode == BENCHMARK_SCENE ? BENCHMARK_SCENE_NAME
                                   : mode == BENCHMARK_STARTUP ? STARTUP_RUN_NAME
                                                               : BENCHMARK_MAP_NAME);
        return;
    }
    // Reset before the game starts, because its first frame already reads this state through
    // OpenAutomateBenchmarkStep.
    s_state.mode = mode;
    s_state.started = false;
    s_state.measuring = false;
    s_state.elapsed = 0.0f;
    s_state.frameCount = 0;
    s_runGame();
    s_state.host->EndBenchmark();
    s_state.mode = BENCHMARK_NONE;
}

bool OpenAutomateIsRunning()
{
    return s_state.mode != BENCHMARK_NONE;
}

int32_t OpenAutomateMode()
{
    return s_state.mode;
}

bool OpenAutomateBenchmarkStep(float timeStep)
{
    BenchmarkState& s = s_state;
    if (s.mode == BENCHMARK_NONE || !s.host)
        return false;
    if (s.mode == BENCHMARK_STARTUP)
    {
        s.host->MainLoopReached();
        return true;
    }
    if (!s.started)
    {
        s.started = true;
        s.elapsed = 0.0f;
        if (s.mode == BENCHMARK_SCENE)
        {
            if (s_hooks.startSceneBenchmark)
                s_hooks.startSceneBenchmark(kSceneFile, kSceneCamera);
            s.host->StartBenchmark();
        }
        else
        {
            s.measuring = false;
            if (s_hooks.startMapBenchmark)
                s_hooks.startMapBenchmark(kMapScene);
        }
        // The starting frame is not counted, so its time step stays out of elapsed.
        return false;
    }
    if (s.mode == BENCHMARK_MAP && !s.measuring)
        return false;

    s.elapsed += timeStep;
    ++s.frameCount;
    s.host->AddFrameValue("FrameCount", OA_TYPE_INT, double(s.frameCount));
    // With steps of 0.5 s, counted frame 120 reaches exactly 60 and reports 1.0 but goes on; frame
    // 121 passes it and ends the run.
    if (s.elapsed > BENCHMARK_DURATION)
    {
        s.elapsed = BENCHMARK_DURATION;
        s.host->DisplayFrame(1.0f);
        return true;
    }
    s.host->DisplayFrame(s.elapsed / BENCHMARK_DURATION);
    return false;
}

void OpenAutomateStartMeasuring()
{
    if (s_state.mode == BENCHMARK_NONE || !s_state.host)
        return;
    s_state.measuring = true;
    // Time starts from zero here, and a map run tells the host of its start at this point, whereas
    // a scene run does so on its first step.
    s_state.elapsed = 0.0f;
    s_state.host->StartBenchmark();
}
