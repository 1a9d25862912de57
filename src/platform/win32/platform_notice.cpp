/*
 * Formats each notice into one line and hands it to a sink held in an atomic pointer, so the sink
 * can be swapped while other threads report.
 */
#include "platform/win32/platform_notice.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

void NoticeToStderr(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

std::atomic<PlatformNoticeSink> s_sink{NoticeToStderr};

} // namespace

PlatformNoticeSink SetPlatformNoticeSink(PlatformNoticeSink sink)
{
    PlatformNoticeSink previous = s_sink.exchange(sink ? sink : NoticeToStderr);
    // The default sink is told as null, which installs it again when passed back.
    return previous == NoticeToStderr ? nullptr : previous;
}

void PlatformNoticeV(const char* format, va_list arguments)
{
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    s_sink.load()(line);
}

void PlatformNotice(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PlatformNoticeV(format, arguments);
    va_end(arguments);
}
