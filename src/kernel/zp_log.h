#pragma once
// The log: one line per message, written at once, each line a level prefix,
// the pushed context texts each followed by " : ", the message, CR LF.
// The kernel names the file ("run.log" in the user folder); until it does,
// lines reach only the extra sink (zptool and tests install one).

#include <cstdarg>
#include <cstddef>
#include <cstdint>

class CString;

constexpr const char* LOG_PREFIX_INFO = "[  ] ";
constexpr const char* LOG_PREFIX_ERROR = "[EE] ";
constexpr const char* LOG_PREFIX_WARNING = "[WW] ";

constexpr int LOG_MAX_CONTEXTS = 8;
constexpr int LOG_CONTEXT_SIZE = 128;
constexpr int LOG_LINE_SIZE = 4096;

void LogWrite(const char* prefix, const char* format, va_list args);
void LogTraceV(const char* format, va_list args);
void LogErrorV(const char* format, va_list args);
void LogWarningV(const char* format, va_list args);
void LogTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Internal consistency check: "ERROR: %s, %d" with the source name and line.
#define ZP_LOG_CHECK_FAILED(sourceName) LogError("ERROR: %s, %d", sourceName, __LINE__)

// Text from outside (start requests, mod and file names) as it goes into a log
// line: every control character (below 0x20, and DEL) is written as an
// escape (backslash n, r, t, else backslash x and two hex digits), so it
// can neither start a line of its own nor stop the line early. The first
// form takes length bytes, NULs included; the second the text up to its NUL
// (null is "").
CString EscapeForLog(const char* text, size_t length);
CString EscapeForLog(const char* text);

void LogPushContext(const char* format, va_list args);
void LogPopContext();

// Prefixes every line logged during its scope with its text. A file name is
// passed as an argument ("%s", name), never as the format itself.
class ScopedLogContext
{
public:
    explicit ScopedLogContext(const char* format, ...) __attribute__((format(printf, 2, 3)));
    ~ScopedLogContext();
    ScopedLogContext(const ScopedLogContext&) = delete;
    ScopedLogContext& operator=(const ScopedLogContext&) = delete;
};

// The real path of the log file; the file is created (emptied) by the next
// line written. Null closes the file and stops file output.
void LogSetFile(const char* realPath);

// An extra receiver of every composed line (CR LF included, no terminator).
using LogSink = void (*)(const char* line, size_t length, void* user);
void LogSetSink(LogSink sink, void* user);

// Sends each line to stderr (zptool uses it).
void LogSinkStderr(const char* line, size_t length, void* user);

// While *enabled is non-zero every line also goes to the debugger's output
// (stderr here). The kernel points it at its LogToDebugOutput setting; null
// stops it.
void LogSetDebugOutput(const int32_t* enabled);
