// A started graphics service for the benchmarks that draw: the gl back end
// where it is built in (Mesa llvmpipe headless), else null, in a pop-up
// window of the chosen size, with its own kernel and, when a data folder is
// given, a file service over it. The log goes nowhere while it runs.
#pragma once

#include <functional>

namespace benchmark {
class State;
}
class ZP_GRAPHICS;

struct BenchServiceOptions
{
    int width = 1280;
    int height = 720;
    // The program folder of a file service (null: none).
    const char* dataFolder = nullptr;
    // The back end by name (null: gl where it is built in, else null).
    const char* backend = nullptr;
};

// A 64 x 64 screen on the null back end, for the benchmarks that time the
// engine's side of drawing; a file service over dataFolder when given.
inline BenchServiceOptions NullServiceOptions(const char* dataFolder = nullptr)
{
    BenchServiceOptions options;
    options.width = 64;
    options.height = 64;
    options.backend = "null";
    options.dataFolder = dataFolder;
    return options;
}

// Runs body with the started service; the label names the back end and the
// screen the service got (body may set another). The benchmark is skipped
// with its reason when the back end, the window layer or the service cannot
// start.
void WithGraphicsService(benchmark::State& state, const BenchServiceOptions& options,
                         const std::function<void(ZP_GRAPHICS&)>& body);
