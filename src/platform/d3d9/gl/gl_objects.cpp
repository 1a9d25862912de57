#include "platform/d3d9/gl/gl_objects.h"

#include <cstdarg>
#include <cstdio>

namespace {

void NoticeToStderr(const char* line)
{
    std::fprintf(stderr, "%s\n", line);
}

GlNoticeFunction s_notice = NoticeToStderr;

} // namespace

void SetGlNotice(GlNoticeFunction notice)
{
    s_notice = notice ? notice : NoticeToStderr;
}

void GlNotice(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    s_notice(line);
}
