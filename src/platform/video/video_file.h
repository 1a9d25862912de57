#pragma once
// Which file a video name plays and the texture a streamed video needs.

#include <cstdint>
#include <string>

enum VideoFileKind
{
    VIDEO_FILE_NONE = 0,
    VIDEO_FILE_STREAM = 1, // ".wmv": the stream decoder
    VIDEO_FILE_PLANES = 2, // ".bik": the plane decoder
};

// An existing file whose extension is "wmv" or "bik" (any case) plays as it
// is; otherwise the name with its extension replaced by ".bik", then by
// ".wmv", when that file exists (path then names it). Names are engine names.
VideoFileKind ChooseVideoFile(std::string& path);

// The texture side for a video side: 2 below 2, else the power of two above
// the side (512 gives 1024).
uint32_t VideoTextureSide(uint32_t side);
