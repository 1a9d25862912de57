#include "kernel/zp_log.h"

#include "kernel/zp_string.h"
#include "platform/win32/platform_notice.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {
struct LogState
{
    std::mutex lock;
    char line[LOG_LINE_SIZE];
    char contexts[LOG_MAX_CONTEXTS][LOG_CONTEXT_SIZE];
    int contextCount = 0;
    std::string path;
    OsFile file;
    bool fileTried = false; // one open per LogSetFile: a refused file is not asked again per line
    LogSink sink = nullptr;
    void* sinkUser = nullptr;
    const int32_t* debugOutput = nullptr;
};

// Set while this thread holds the log's lock: a notice of the file layer
// raised by the log's own open goes to stderr instead of back into the log.
thread_local bool t_inLogWrite = false;

LogState& TheLogState()
{
    static LogState state;
    return state;
}

// A program whose log writes nowhere (no file, no sink) still shows the line.
bool LogHasDestination()
{
    LogState& s = TheLogState();
    std::lock_guard<std::mutex> guard(s.lock);
    return !s.path.empty() || s.sink || (s.debugOutput && *s.debugOutput);
}

void PlatformLayerNotice(const char* line)
{
    if (t_inLogWrite || !LogHasDestination())
        std::fprintf(stderr, "%s\n", line);
    else
        LogWarning("%s", line);
}

// The log never writes through a symbolic link at its name (it would empty
// whatever the link points at): the link gives way to a new file, and both
// stderr and the new log say so.
void NoteReplacedLink(LogState& s)
{
    std::string line = "'" + s.path + "' was a symbolic link: replaced by a new log file, its target left as it was";
    std::fprintf(stderr, "%s\n", line.c_str());
    if (!s.file.IsOpen())
        return;
    line = LOG_PREFIX_WARNING + line + "\r\n";
    s.file.Write(line.data(), line.size(), nullptr);
}

// Every program that logs hears the platform layers' notices in its log.
const bool s_noticeInstalled = (SetPlatformNoticeSink(PlatformLayerNotice), true);
} // namespace

void LogWrite(const char* prefix, const char* format, va_list args)
{
    LogState& s = TheLogState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.file.IsOpen() && !s.fileTried && !s.path.empty())
    {
        t_inLogWrite = true;
        bool linkRemoved = false;
        s.fileTried = !CreateInPlaceOfLink(s.file, s.path.c_str(), &linkRemoved) && GetLastError() == ERROR_ACCESS_DENIED;
        t_inLogWrite = false;
        if (linkRemoved)
            NoteReplacedLink(s);
    }

    // Room for CR LF is kept at the end; a message that does not fit is cut.
    const size_t limit = sizeof s.line - 4;
    size_t length = 0;
    auto append = [&](const char* text) {
        size_t n = std::min(std::strlen(text), limit - length);
        std::memcpy(s.line + length, text, n);
        length += n;
    };
    append(prefix ? prefix : "");
    for (int i = 0; i < s.contextCount; ++i)
    {
        append(s.contexts[i]);
        append(" : ");
    }
    if (format && length < limit)
    {
        int n = std::vsnprintf(s.line + length, limit - length + 1, format, args);
        if (n > 0)
            length += std::min(static_cast<size_t>(n), limit - length);
    }
    s.line[length++] = '\r';
    s.line[length++] = '\n';

    if (s.file.IsOpen())
        s.file.Write(s.line, length, nullptr);
    if (s.sink)
        s.sink(s.line, length, s.sinkUser);
    if (s.debugOutput && *s.debugOutput)
        std::fwrite(s.line, 1, length, stderr);
}

void LogTraceV(const char* format, va_list args)
{
    if (!format)
    {
        LogTrace("%s", "*** ZP_CPU::Trace: format == NULL");
        return;
    }
    LogWrite(LOG_PREFIX_INFO, format, args);
}

void LogErrorV(const char* format, va_list args)
{
    LogWrite(LOG_PREFIX_ERROR, format, args);
}

void LogWarningV(const char* format, va_list args)
{
    LogWrite(LOG_PREFIX_WARNING, format, args);
}

void LogTrace(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogTraceV(format, args);
    va_end(args);
}

void LogError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogErrorV(format, args);
    va_end(args);
}

void LogWarning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogWarningV(format, args);
    va_end(args);
}

CString EscapeForLog(const char* text, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(length);
    for (size_t i = 0; text && i < length; ++i)
    {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != 0x7F)
            out += char(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else
        {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
    }
    CString result;
    result.Assign(uint32_t(out.size()), out.data());
    return result;
}

CString EscapeForLog(const char* text)
{
    return EscapeForLog(text, text ? std::strlen(text) : 0);
}

void LogPushContext(const char* format, va_list args)
{
    LogState& s = TheLogState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.contextCount >= LOG_MAX_CONTEXTS)
        return;
    char* slot = s.contexts[s.contextCount++];
    slot[0] = 0;
    if (format)
        std::vsnprintf(slot, LOG_CONTEXT_SIZE, format, args);
}

void LogPopContext()
{
    LogState& s = TheLogState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.contextCount > 0)
        --s.contextCount;
}

ScopedLogContext::ScopedLogContext(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPushContext(format, args);
    va_end(args);
}

ScopedLogContext::~ScopedLogContext()
{
    LogPopContext();
}

void LogSetFile(const char* realPath)
{
    LogState& s = TheLogState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.file.Close();
    s.fileTried = false;
    s.path = realPath ? realPath : "";
}

void LogSetSink(LogSink sink, void* user)
{
    LogState& s = TheLogState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = sink;
    s.sinkUser = user;
}

void LogSetDebugOutput(const int32_t* enabled)
{
    LogState& s = TheLogState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.debugOutput = enabled;
}

void LogSinkStderr(const char* line, size_t length, void*)
{
    std::fwrite(line, 1, length, stderr);
}
