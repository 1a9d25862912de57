#pragma once
// Benchmark automation. A host starts the program with "-openautomate" and an
// option text, asks it for its benchmarks and runs them; each benchmark is one
// whole run of the game inside the same process, ended by the per-frame step
// after 60 s of game time. "-install" registers the program with such hosts.
//
// Start-up calls RunOpenAutomate(optionText, &RunGame) for "-openautomate"
// while the command line is parsed (and registers the program for "-install",
// see main/zp_automation_install.h); the main loop calls
// OpenAutomateBenchmarkStep(timeStep) every frame while
// OpenAutomateIsRunning(), and ends the loop when it returns true. The game
// calls OpenAutomateStartMeasuring() on its "Start" event.
//
// The host here is a stand-in driven by the option text (see
// automation_host.h) that prints what it is told on stdout.

#include <cstdint>

class OaHost;

// What a benchmark needs of the scene and the game core. Their subsystems
// fill it in; a benchmark whose part is missing reports that it is not
// available and the game does not run.
struct BenchmarkHooks
{
    // "Ruroru Ruzudod": load the scene and switch its camera track
    // "Camera_02" on.
    bool (*startSceneBenchmark)(const char* sceneName, const char* cameraName) = nullptr;
    // "Map1": create the game core, clear the load counter, start the scene
    // and switch to the world map; false when there is no game core.
    bool (*startMapBenchmark)(const char* sceneName) = nullptr;
};
void SetBenchmarkHooks(const BenchmarkHooks* hooks);

constexpr int32_t BENCHMARK_NONE = -1;
constexpr int32_t BENCHMARK_SCENE = 1;
constexpr int32_t BENCHMARK_MAP = 2;
constexpr const char* BENCHMARK_SCENE_NAME = "Ruroru Ruzudod";
constexpr const char* BENCHMARK_MAP_NAME = "Map1";
constexpr float BENCHMARK_DURATION = 60.0f;
// Not a listed benchmark: the run of this name ends at the first frame of the
// main loop, after telling the host (OaHost::MainLoopReached).
constexpr int32_t BENCHMARK_STARTUP = 3;
constexpr const char* STARTUP_RUN_NAME = "startup";

// The command loop; returns when the host says so. The host defaults to the
// command-line stand-in over the option text.
using RunGameFunction = int (*)();
void RunOpenAutomate(const char* optionText, RunGameFunction runGame);
void RunOpenAutomateWith(OaHost& host, const char* optionText, RunGameFunction runGame);

void OpenAutomateListBenchmarks();
void OpenAutomateRunBenchmark(const char* name);
bool OpenAutomateIsRunning();
// Counts one frame of timeStep seconds of game time; true ends the main loop.
bool OpenAutomateBenchmarkStep(float timeStep);
void OpenAutomateStartMeasuring();
int32_t OpenAutomateMode();
