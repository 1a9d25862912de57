/*
 * Hands printf-style notices from the back end to the platform's notice sink.
 */
#include "platform/d3d9/gl/gl_objects.h"

#include "platform/win32/platform_notice.h"

#include <cstdarg>
#include <cstdio>

void GlNotice(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    PlatformNoticeV(format, arguments);
    va_end(arguments);
}
