#pragma once
// The log as a test sees it: every line written while a LogCapture lives is
// kept (and nothing reaches the log file or stderr); a QuietLog drops them.

#include "kernel/zp_log.h"

#include <cstddef>
#include <string>
#include <vector>

class LogCapture
{
public:
    LogCapture() { LogSetSink(&LogCapture::Receive, this); }
    ~LogCapture() { LogSetSink(nullptr, nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line as written, line ends included.
    const std::string& Text() const { return m_text; }
    // Every line without its line end, in order.
    const std::vector<std::string>& Lines() const { return m_lines; }
    bool Contains(const std::string& piece) const { return m_text.find(piece) != std::string::npos; }
    size_t Count(const std::string& piece) const
    {
        size_t n = 0;
        for (size_t at = m_text.find(piece); at != std::string::npos; at = m_text.find(piece, at + 1))
            ++n;
        return n;
    }
    bool HasErrorOrWarning() const { return Contains(LOG_PREFIX_ERROR) || Contains(LOG_PREFIX_WARNING); }
    void Clear()
    {
        m_text.clear();
        m_lines.clear();
    }

private:
    static void Receive(const char* line, size_t length, void* user)
    {
        auto* self = static_cast<LogCapture*>(user);
        self->m_text.append(line, length);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            --length;
        self->m_lines.emplace_back(line, length);
    }

    std::string m_text;
    std::vector<std::string> m_lines;
};

// Drops every log line while it lives (fuzz targets, benchmarks).
class QuietLog
{
public:
    QuietLog() { LogSetSink(&QuietLog::Drop, nullptr); }
    ~QuietLog() { LogSetSink(nullptr, nullptr); }
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

private:
    static void Drop(const char*, size_t, void*) {}
};
