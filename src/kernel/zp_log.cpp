#include "kernel/zp_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {
struct LogState
{
    std::mutex lock;
    char line[LOG_LINE_SIZE];
    char contexts[LOG_MAX_CONTEXTS][LOG_CONTEXT_SIZE];
    int contextCount = 0;
    std::string path;
    int fd = -1;
    LogSink sink = nullptr;
    void* sinkUser = nullptr;
    const int32_t* debugOutput = nullptr;

    ~LogState()
    {
        if (fd >= 0)
            close(fd);
    }
};

LogState& State()
{
    static LogState state;
    return state;
}

void WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0)
    {
        ssize_t n = write(fd, data, length);
        if (n <= 0)
            return;
        data += n;
        length -= static_cast<size_t>(n);
    }
}
} // namespace

void LogWrite(const char* prefix, const char* format, va_list args)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fd < 0 && !s.path.empty())
        s.fd = open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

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

    if (s.fd >= 0)
        WriteAll(s.fd, s.line, length);
    if (s.sink)
        s.sink(s.line, length, s.sinkUser);
    if (s.debugOutput && *s.debugOutput)
        WriteAll(STDERR_FILENO, s.line, length);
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

void LogPushContext(const char* format, va_list args)
{
    LogState& s = State();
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
    LogState& s = State();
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
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.fd >= 0)
        close(s.fd);
    s.fd = -1;
    s.path = realPath ? realPath : "";
}

void LogSetSink(LogSink sink, void* user)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.sink = sink;
    s.sinkUser = user;
}

void LogSetDebugOutput(const int32_t* enabled)
{
    LogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.debugOutput = enabled;
}

void LogSinkStderr(const char* line, size_t length, void*)
{
    std::fwrite(line, 1, length, stderr);
}
