#include "platform/automation/automation_host.h"

#include "platform/automation/open_automate.h"

#include <chrono>
#include <cstdio>

namespace {

std::string Trimmed(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

} // namespace

bool CommandLineHost::Init(const char* optionText)
{
    m_commands.clear();
    m_next = 0;
    std::string text = optionText ? optionText : "";
    if (Trimmed(text).empty())
        text = "list";
    size_t start = 0;
    while (start <= text.size())
    {
        size_t comma = text.find(',', start);
        std::string word = Trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (word.empty())
            continue;
        OaCommand command;
        if (word == "list")
            command.type = OA_CMD_GET_BENCHMARKS;
        else if (word.rfind("run:", 0) == 0)
        {
            command.type = OA_CMD_RUN_BENCHMARK;
            command.benchmarkName = word.substr(4);
        }
        else if (word == "startup")
        {
            command.type = OA_CMD_RUN_BENCHMARK;
            command.benchmarkName = STARTUP_RUN_NAME;
        }
        else if (word == "exit")
            command.type = OA_CMD_EXIT;
        else
        {
            Line("unknown command: " + word);
            return false;
        }
        m_commands.push_back(command);
    }
    return true;
}

OaCommand CommandLineHost::NextCommand()
{
    if (m_next >= m_commands.size())
        return OaCommand();
    const OaCommand& command = m_commands[m_next++];
    if (command.type == OA_CMD_RUN_BENCHMARK)
        m_running = command.benchmarkName;
    return command;
}

void CommandLineHost::AddBenchmark(const char* name)
{
    Line(std::string("benchmark: ") + name);
}

void CommandLineHost::StartBenchmark()
{
    Line("start: " + m_running);
}

void CommandLineHost::AddFrameValue(const char* name, OaValueType type, double value)
{
    char text[160];
    if (type == OA_TYPE_INT)
        std::snprintf(text, sizeof text, "value: %s = %lld", name, static_cast<long long>(value));
    else
        std::snprintf(text, sizeof text, "value: %s = %.4f", name, value);
    Line(text);
}

void CommandLineHost::DisplayFrame(float time)
{
    char text[64];
    std::snprintf(text, sizeof text, "frame: %.4f", double(time));
    Line(text);
}

void CommandLineHost::EndBenchmark()
{
    Line("end: " + m_running);
    m_running.clear();
}

void CommandLineHost::NotAvailable(const char* name)
{
    Line(std::string("not available: ") + name);
}

void CommandLineHost::MainLoopReached()
{
    double now = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    char text[64];
    std::snprintf(text, sizeof text, "main loop: %.3f", now);
    Line(text);
}

void CommandLineHost::Cleanup()
{
    m_commands.clear();
    m_next = 0;
}

void CommandLineHost::Line(const std::string& text)
{
    if (m_out)
    {
        *m_out += text + "\n";
        return;
    }
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}
