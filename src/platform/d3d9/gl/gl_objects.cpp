#include "platform/d3d9/gl/gl_objects.h"

#include "platform/win32/platform_notice.h"

#include <cstdarg>
#include <cstdio>

void GlNotice(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    PlatformNotice("%s", line);
}
