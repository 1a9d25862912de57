/*
 * Picks the decoder for a video name by probing the disk with GetFileAttributesA, and computes
 * texture sides for streamed video.
 */
#include "platform/video/video_file.h"

#include "platform/win32/win_files.h"

#include <strings.h>

namespace {

bool IsFile(const std::string& path)
{
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Where the extension's dot is in the file name part, or npos.
size_t ExtensionDot(const std::string& path)
{
    size_t name = path.find_last_of("/\\");
    size_t dot = path.rfind('.');
    // A dot before the last separator belongs to a folder: "movies.d/intro" has no extension, so
    // nothing is cut off it.
    if (dot == std::string::npos || (name != std::string::npos && dot < name))
        return std::string::npos;
    return dot;
}

} // namespace

VideoFileKind ChooseVideoFile(std::string& path)
{
    size_t dot = ExtensionDot(path);
    if (IsFile(path) && dot != std::string::npos)
    {
        const char* extension = path.c_str() + dot + 1;
        if (strcasecmp(extension, "wmv") == 0)
            return VIDEO_FILE_STREAM;
        if (strcasecmp(extension, "bik") == 0)
            return VIDEO_FILE_PLANES;
    }
    // An existing file of another type comes here too, so "intro.avi" gives way to "intro.bik".
    // When nothing is found, path stays unchanged.
    std::string base = dot == std::string::npos ? path : path.substr(0, dot);
    if (IsFile(base + ".bik"))
    {
        path = base + ".bik";
        return VIDEO_FILE_PLANES;
    }
    if (IsFile(base + ".wmv"))
    {
        path = base + ".wmv";
        return VIDEO_FILE_STREAM;
    }
    return VIDEO_FILE_NONE;
}

uint32_t VideoTextureSide(uint32_t side)
{
    if (side < 2)
        return 2;
    uint32_t power = 1;
    while (side >= 2 && power < 0x80000000u)
    {
        side >>= 1;
        power <<= 1;
    }
    // 640 leaves the loop with power 512 and gives 1024; at 0x80000000 doubling would overflow to
    // 0.
    return power >= 0x80000000u ? power : power << 1;
}
