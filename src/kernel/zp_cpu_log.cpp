// The kernel's log operations, which compose through zp_log, and the start-up
// lines of SFLogVersion.

#include "kernel/zp_cpu.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_sysinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// An attached tracer is this platform's debugger.
int32_t DebuggerAttached()
{
    return IsDebuggerPresent() ? 1 : 0;
}

const char* kBuildLabel = "MorvainOreth";
constexpr int kBuildNumber = 1;
constexpr int kMajorVersion = 1;
// Identifies this build in crash reports and peers' logs.
constexpr const char* kBuildSign = "6d6f7276616e6f726574682d6c696e78";

// Built on first call, so other static initializers may use it whatever order they run in. The
// reference is writable: SFLogVersion fills the text and GetVersionText reads it, empty until
// then.
std::string& VersionText()
{
    static std::string s_text;
    return s_text;
}

// An empty text doubles as the "not taken yet" mark that GetStartTimeText tests.
std::string& StartTimeText()
{
    static std::string s_text;
    return s_text;
}

// tm counts months from 0 and years from 1900, hence the offsets: tm_mon 2 and tm_year 125 print
// as "03" and "2025".
std::string FormatStartTime(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char line[64];
    std::snprintf(line, sizeof line, "Start time : %02d-%02d-%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return line;
}

std::string& BuildText()
{
    static std::string s_text;
    return s_text;
}

// Declared apart from its body because GCC does not accept the attribute in this position on a
// definition. It lets the compiler check the arguments against the format.
void WriteLine(const char* prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));

void WriteLine(const char* prefix, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogWrite(prefix, format, args);
    va_end(args);
}

// A line at the level in place of the one that had no format.
void NullFormatLine(const char* prefix, const char* operation)
{
    WriteLine(prefix, "*** ZP_CPU::%s: format == NULL", operation);
}

} // namespace

// Also send every line to the debugger's output; on while one is attached.
int32_t LogToDebugOutput = DebuggerAttached();
ZP_KERNEL_SETTING(LogToDebugOutput);

void ZP_CPU::WriteLog(const char* prefix, const char* format, va_list args)
{
    LogWrite(prefix, format, args);
}

void ZP_CPU::Trace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceV(format, args);
    va_end(args);
}

// The null test sits here and not in Trace, so both entry points are covered. ErrorV and WarningV
// follow the same pattern with their own prefix.
void ZP_CPU::TraceV(const char* format, va_list args)
{
    if (!format)
    {
        NullFormatLine(LOG_PREFIX_INFO, "Trace");
        return;
    }
    WriteLog(LOG_PREFIX_INFO, format, args);
}

void ZP_CPU::Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ErrorV(format, args);
    va_end(args);
}

void ZP_CPU::ErrorV(const char* format, va_list args)
{
    if (!format)
    {
        NullFormatLine(LOG_PREFIX_ERROR, "Error");
        return;
    }
    WriteLog(LOG_PREFIX_ERROR, format, args);
}

void ZP_CPU::Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WarningV(format, args);
    va_end(args);
}

void ZP_CPU::WarningV(const char* format, va_list args)
{
    if (!format)
    {
        NullFormatLine(LOG_PREFIX_WARNING, "Warning");
        return;
    }
    WriteLog(LOG_PREFIX_WARNING, format, args);
}

void ZP_CPU::PushLogContext(const char* format, va_list args)
{
    if (format)
    {
        va_list measure;
        // Formatting uses up a va_list, so the measuring pass works on a copy and args stays
        // intact for LogPushContext.
        va_copy(measure, args);
        int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        // The length excludes the terminator, so LOG_CONTEXT_SIZE - 1 characters still fit and one
        // more brings the warning. A failed format gives a negative length and no warning.
        if (length >= LOG_CONTEXT_SIZE)
            LogWarning("Log context cut to %d characters.", LOG_CONTEXT_SIZE - 1);
    }
    // Reached for a null format too, since PopLogContext pops without knowing what was pushed.
    LogPushContext(format, args);
}

void ZP_CPU::PopLogContext()
{
    LogPopContext();
}

// Stores the texts first, then logs them. Running it again replaces the stored strings, so
// pointers from the getters should not be held across a call.
void SFLogVersion()
{
    char line[256];
    // The minor version is padded to two digits: 1 and 5 give "1.05".
    std::snprintf(line, sizeof line, "%d.%02d", kMajorVersion, g_gameMinorVersion);
    VersionText() = line;
    std::snprintf(line, sizeof line, "%s %d %s %s", kBuildLabel, kBuildNumber, __DATE__, __TIME__);
    // Copied out of the shared line buffer. The date and time are those of this file's
    // compilation, so they stay put when only other files are rebuilt.
    std::string build = line;
    // The stored text carries the sign, while the log gives it a line of its own.
    BuildText() = build + " " + kBuildSign;

    StartTimeText() = FormatStartTime(std::time(nullptr));

    LogTrace("Game version: %d.%02d", kMajorVersion, g_gameMinorVersion);
    LogTrace("Build: %s", build.c_str());
    LogTrace("Build sign: %s", kBuildSign);
    LogTrace("%s", StartTimeText().c_str());
}

// Later calls return the same time, unless SFLogVersion runs afterwards and overwrites it.
const char* GetStartTimeText()
{
    // A program that never logged its start-up lines (a tool) takes the
    // time of the first question.
    if (StartTimeText().empty())
        StartTimeText() = FormatStartTime(std::time(nullptr));
    return StartTimeText().c_str();
}

const char* GetVersionText()
{
    return VersionText().c_str();
}

const char* GetBuildSign()
{
    return kBuildSign;
}

const char* GetBuildText()
{
    return BuildText().c_str();
}
