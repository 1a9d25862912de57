#pragma once
// The one sink of the platform layers: what a platform module has to tell
// beyond the result of a call (a file refused, a cursor file that does not
// load, a start request dropped, a GL program that does not compile) goes here
// as one line. The kernel's log installs itself once, so every such line
// reaches run.log; with no sink installed lines go to standard error.

#include <cstdarg>

// Called from any thread; the sink must take lines from any thread too.
using PlatformNoticeSink = void (*)(const char* line);

// Installs the sink (null: standard error) and returns the one before, so a
// test can put it back.
PlatformNoticeSink SetPlatformNoticeSink(PlatformNoticeSink sink);

// One line to the sink; longer than 1 KB is cut.
void PlatformNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for a module's own printf-like reporting function.
void PlatformNoticeV(const char* format, va_list arguments) __attribute__((format(printf, 1, 0)));

// Puts a sink in place for a scope and the one before back on every way out.
class ScopedPlatformNoticeSink
{
public:
    explicit ScopedPlatformNoticeSink(PlatformNoticeSink sink) : m_previous(SetPlatformNoticeSink(sink)) {}
    ~ScopedPlatformNoticeSink() { SetPlatformNoticeSink(m_previous); }
    ScopedPlatformNoticeSink(const ScopedPlatformNoticeSink&) = delete;
    ScopedPlatformNoticeSink& operator=(const ScopedPlatformNoticeSink&) = delete;

private:
    PlatformNoticeSink m_previous;
};
