#pragma once
// The operations a benchmark-automation host offers the program, and the
// stand-in host driven from the command line.
//
// The stand-in's option text is a list of commands separated by ',':
// "list" (list the benchmarks), "run:<name>" (run one), "startup" (run the
// game until its main loop begins, for timing the start), "exit". Without an
// "exit" the list ends with one. An empty text lists the benchmarks.
// Everything the program reports is printed on stdout, one line each:
//     benchmark: <name>
//     main loop: <steady clock in milliseconds, as CLOCK_MONOTONIC>
//     start: <name>
//     value: FrameCount = 12
//     frame: 0.2000
//     end: <name>

#include <cstdint>
#include <string>
#include <vector>

enum OaCommandType : int32_t
{
    OA_CMD_EXIT = 0,
    OA_CMD_RUN = 1,
    OA_CMD_GET_ALL_OPTIONS = 2,
    OA_CMD_GET_CURRENT_OPTIONS = 3,
    OA_CMD_SET_OPTIONS = 4,
    OA_CMD_GET_BENCHMARKS = 5,
    OA_CMD_RUN_BENCHMARK = 6,
};

enum OaValueType : int32_t
{
    OA_TYPE_INT = 1,
    OA_TYPE_FLOAT = 2,
};

struct OaCommand
{
    uint32_t structSize = 12;
    OaCommandType type = OA_CMD_EXIT;
    std::string benchmarkName;
};

class OaHost
{
public:
    virtual ~OaHost() = default;
    virtual bool Init(const char* optionText) = 0;
    virtual OaCommand NextCommand() = 0;
    virtual void AddBenchmark(const char* name) = 0;
    virtual void StartBenchmark() = 0;
    virtual void AddFrameValue(const char* name, OaValueType type, double value) = 0;
    virtual void DisplayFrame(float time) = 0;
    virtual void EndBenchmark() = 0;
    // A benchmark that cannot run here.
    virtual void NotAvailable(const char* name) = 0;
    // The "startup" run (STARTUP_RUN_NAME) reached its main loop.
    virtual void MainLoopReached() {}
    virtual void Cleanup() = 0;
};

class CommandLineHost final : public OaHost
{
public:
    // Lines go to out (stdout when null).
    explicit CommandLineHost(std::string* out = nullptr) : m_out(out) {}

    bool Init(const char* optionText) override;
    OaCommand NextCommand() override;
    void AddBenchmark(const char* name) override;
    void StartBenchmark() override;
    void AddFrameValue(const char* name, OaValueType type, double value) override;
    void DisplayFrame(float time) override;
    void EndBenchmark() override;
    void NotAvailable(const char* name) override;
    void MainLoopReached() override;
    void Cleanup() override;

private:
    void Line(const std::string& text);

    std::string* m_out;
    std::vector<OaCommand> m_commands;
    size_t m_next = 0;
    std::string m_running;
};
