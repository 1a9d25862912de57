#pragma once
// The engine's prepared texture files (".t"): a 59-byte header, then the mip
// levels in the Direct3D layout of the texture format, for 2D, animated, cube
// and volume textures. Here the header, its checks against the file's real
// size, the stored level sizes, and the reading helper the TGA and ".t"
// readers share; the readers and writers themselves are operations of
// GENERAL_TEXTURE (zp_texture_file.cpp).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t TEXTURE_FILE_HEADER_SIZE = 59;
constexpr uint32_t TEXTURE_FILE_MAX_LEVELS = 14;
// More frames than this are taken for a broken header.
constexpr uint32_t TEXTURE_FILE_MAX_FRAMES = 4096;
constexpr int32_t TEXTURE_FILE_KIND_2D = 0;
constexpr int32_t TEXTURE_FILE_KIND_CUBE = 1;
constexpr int32_t TEXTURE_FILE_KIND_VOLUME = 2;
constexpr int32_t TEXTURE_FILE_ANIMATED = 2;

struct TextureFileHeader
{
    int32_t version = 1;
    int32_t format = 0;
    int32_t kind = 0;
    uint32_t levels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t hasAlpha = 0;
    uint8_t blendFrames = 0;
    int32_t animation = 0;
    int32_t frames = 1;
    float frameRate = 15.0f;
};

void ParseTextureFileHeader(const uint8_t* bytes, TextureFileHeader& out);
void WriteTextureFileHeader(const TextureFileHeader& header, uint8_t* bytes);

// Bytes a level of the file holds (sizes by integer division, a DXT level
// smaller than one block as the formula gives).
uint32_t StoredLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t level);
// Bytes of the pixel data the header announces: every level of every frame,
// six faces per level for a cube; 0 for a volume (its size comes from the
// device's lock) and for a header outside the checks below.
uint64_t TextureFileDataBytes(const TextureFileHeader& header);
// The header's values within sane bounds (format 1 to 8, kind 0 to 2, 1 to 14
// levels that the sides can hold, sides 1 to 8192, 1 to 4096 frames) and its
// pixel data within fileSize. Volume files are checked for bounds only.
bool TextureFileHeaderValid(const TextureFileHeader& header, uint64_t fileSize);

// One resource of the file service, read whole when it is made and then
// taken in order. A resource that was found but could not be read is open
// and empty, so its readers report a short file rather than a missing one.
// Read with a null buffer skips.
class TextureResource
{
public:
    explicit TextureResource(const char* name);
    ~TextureResource();
    TextureResource(const TextureResource&) = delete;
    TextureResource& operator=(const TextureResource&) = delete;

    bool IsOpen() const { return m_open; }
    bool Read(void* buffer, uint32_t count);
    // The bytes not read yet.
    uint64_t Remaining() const { return m_bytes.GetCount() - m_position; }
    uint64_t Size() const { return m_bytes.GetCount(); }
    // The name the file service found the resource under; empty when closed.
    CString Name() const;
    void Close();

private:
    CDynamicArray<unsigned char> m_bytes;
    CString m_name;
    uint32_t m_position = 0;
    bool m_open = false;
};
