/*
 * Loads TGA pictures into 2D, cube and multi-frame textures and writes textures back as TGA.
 * Loading runs from OpenTga, which leaves the file just after its header, through ReadTgaPixels,
 * which yields a top-down image of 4-byte texels, to an optional power-of-two resize and a copy
 * into a locked level. Later steps rely on the object's size, level and format fields being set
 * first, above all GenerateMipmaps. Saving goes through the mirror texture, so MakeMirror has to
 * run before SaveTga.
 */
#include "graphics/zp_tga.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_texture_file.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/path_resolver.h"
#include "base/binary_io.h"
#include "platform/win32/win_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{

constexpr const char* kTgaSourceName = "zp_general_texture";
// Process-wide hook for failure messages; while it is null they go to the log.
TextureMessageWindow g_messageWindow = nullptr;

bool IsLiveTgaHandle(const ZPUID& id) { return !id.IsNull() && id.GetObject() != nullptr; }

IDirect3DTexture9* TgaTextureOf(const ZPUID& id)
{
    return IsLiveTgaHandle(id) ? static_cast<IDirect3DTexture9*>(id.GetObject()) : nullptr;
}

// The pixel data of an opened TGA as a top-down image of 4-byte texels
// (B, G, R, A; A is 0 for 24-bit pixels). Uncompressed rows missing at the
// end of the file stay 0 and set shortData. orientRunLength puts run-length
// rows in picture order by the descriptor (cube faces keep stored order).
void DecodeTgaPixels(const TgaHeader& header, const uint8_t* data, size_t size, bool orientRunLength,
                     std::vector<uint8_t>& image, bool& shortData)
{
    uint32_t width = header.width;
    uint32_t height = header.height;
    // The header's depth must have been accepted by the caller: the copies below put this many
    // bytes into 4-byte texels, so it must not exceed 4.
    uint32_t bytesPerPixel = header.bitsPerPixel / 8u;
    size_t rowTexels = size_t(width) * 4;
    // Zero-filling is what makes missing rows black and gives 24-bit texels their alpha of 0.
    image.assign(rowTexels * height, 0);
    shortData = false;
    if (header.imageType == 2)
    {
        size_t rowBytes = size_t(width) * bytesPerPixel;
        for (uint32_t row = 0; row < height; ++row)
        {
            // The first stored row is the bottom of the picture unless the
            // descriptor says top first.
            uint32_t y = header.TopRowFirst() ? row : height - 1 - row;
            size_t offset = size_t(row) * rowBytes;
            // A row is copied whole or not at all. With 10 x 10 pixels of 24 bits a row takes 30
            // bytes, so 100 bytes of data give three rows and leave seven at 0.
            if (rowBytes && offset + rowBytes > size)
            {
                shortData = true;
                break;
            }
            uint8_t* out = image.data() + size_t(y) * rowTexels;
            const uint8_t* in = data + offset;
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(out + size_t(x) * 4, in + size_t(x) * bytesPerPixel, bytesPerPixel);
        }
        return;
    }
    size_t texels = size_t(width) * height;
    if (DecodeTgaRunLength(data, size, bytesPerPixel, image.data(), texels, 4, true) < texels)
        shortData = true;
    // Run-length data is decoded in stored order first, since a packet may run across a row's end,
    // and then flipped by swapping rows from both ends. With an odd height the middle row stays in
    // place.
    if (orientRunLength && !header.TopRowFirst())
        for (uint32_t y = 0; y < height / 2; ++y)
            std::swap_ranges(image.begin() + ptrdiff_t(size_t(y) * rowTexels),
                             image.begin() + ptrdiff_t(size_t(y + 1) * rowTexels),
                             image.begin() + ptrdiff_t(size_t(height - 1 - y) * rowTexels));
}

// Copies a top-down 4-byte image into a locked level; 24-bit pictures fill
// the first three bytes of each texel.
void CopyIntoLock(const std::vector<uint8_t>& image, uint32_t width, uint32_t height, uint32_t bits,
                  const D3DLOCKED_RECT& locked)
{
    for (uint32_t y = 0; y < height; ++y)
    {
        const uint8_t* in = image.data() + size_t(y) * width * 4;
        uint8_t* out = static_cast<uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch);
        // A 24-bit picture leaves the fourth byte of the locked texel as it is; the X8R8G8B8
        // format does not use it.
        if (bits == 32)
            std::memcpy(out, in, size_t(width) * 4);
        else
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(out + size_t(x) * 4, in + size_t(x) * 4, 3);
    }
}

// Bytes of pixel data an opened TGA can have after its header and image id:
// uncompressed no more than its rows need, run-length the rest of the file.
uint64_t TgaDataBytes(const TgaHeader& header, const TextureResource& file)
{
    uint64_t remaining = file.Remaining();
    // The length of run-length data is not known before decoding, so the rest of the file is
    // taken.
    if (header.imageType != 2)
        return remaining;
    // The 64-bit product cannot overflow with 16-bit sides. Taking the smaller value leaves out
    // data after the picture and keeps the buffer no larger than the file can fill: 64 x 64 pixels
    // of 24 bits need 12288 bytes at most.
    uint64_t need = uint64_t(header.width) * header.height * (header.bitsPerPixel / 8u);
    return need < remaining ? need : remaining;
}

// Reads the pixel data after the header, past the image id; false when the
// file service refuses the read. A file that ends inside its image id has no
// pixel data.
bool ReadTgaData(const TgaHeader& header, TextureResource& file, std::vector<uint8_t>& data)
{
    // The id length is one byte in the header, so 255 bytes hold the longest id. Its text is read
    // merely to move past it.
    uint8_t id[255];
    if (!file.Read(id, header.idLength))
    {
        data.assign(1, 0);
        return true;
    }
    // One byte more than the data, so that data() points to real memory even for an empty picture.
    // ReadTgaPixels takes that byte off again when it passes the size on.
    data.assign(size_t(TgaDataBytes(header, file)) + 1, 0);
    return file.Read(data.data(), uint32_t(data.size() - 1));
}

void WarnShort(const TgaHeader& header, const char* path)
{
    LogWarning("tga file ends before its %u x %u pixels, the rest is black: %s", unsigned(header.width),
               unsigned(header.height), path);
}

} // namespace

void ParseTgaHeader(const uint8_t* bytes, TgaHeader& out)
{
    // The raw bytes are kept next to the parsed fields because CreateCubeFromTga compares whole
    // headers. The caller must supply TGA_HEADER_SIZE bytes; sides are stored low byte first.
    std::memcpy(out.bytes, bytes, TGA_HEADER_SIZE);
    out.idLength = bytes[0];
    out.imageType = bytes[2];
    out.width = LoadU16LE(bytes + 12);
    out.height = LoadU16LE(bytes + 14);
    out.bitsPerPixel = bytes[16];
    out.descriptor = bytes[17];
}

bool TgaHeaderInBounds(const TgaHeader& header)
{
    // The limit itself is allowed, and so is a side of 0; the loaders deal with empty pictures
    // later.
    return header.width <= TEXTURE_MAX_SIDE && header.height <= TEXTURE_MAX_SIDE;
}

bool TgaDataCanFill(const TgaHeader& header, uint64_t bytesAfterHeader)
{
    // The size of packed data does not show how many texels it holds, so for run-length pictures
    // the answer is no more than that it could be enough.
    if (header.imageType == 10)
        return TgaDataMayFill(header, bytesAfterHeader);
    uint64_t bytesPerPixel = header.bitsPerPixel / 8u;
    uint64_t texels = uint64_t(header.width) * header.height;
    // The test before the subtraction keeps the unsigned value from wrapping when the file ends
    // inside its image id.
    uint64_t data = bytesAfterHeader > header.idLength ? bytesAfterHeader - header.idLength : 0;
    return data >= texels * bytesPerPixel;
}

bool TgaDataMayFill(const TgaHeader& header, uint64_t bytesAfterHeader)
{
    // This is a cheap lower bound, not proof of a whole picture. A 64 x 64 picture of 24 bits has
    // 4096 texels, or 32 repeat packets of 4 bytes, so 128 bytes pass. A 1 x 1 uncompressed
    // picture has 3 bytes, less than a packet, and passes by the second test.
    uint64_t bytesPerPixel = header.bitsPerPixel / 8u;
    uint64_t texels = uint64_t(header.width) * header.height;
    uint64_t data = bytesAfterHeader > header.idLength ? bytesAfterHeader - header.idLength : 0;
    // A repeat packet, the densest, gives 128 texels for 1 + bytesPerPixel
    // bytes; an uncompressed picture of a few texels takes fewer bytes still.
    const bool packets = bytesPerPixel != 0 && data / (1 + bytesPerPixel) * 128 >= texels;
    return packets || (header.imageType != 10 && data >= texels * bytesPerPixel);
}

bool Power2Resize(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height, uint32_t bitsPerPixel)
{
    // The depth describes the array, not the file: the loaders pass 32 even for 24-bit files, as
    // their decoded texels take 4 bytes.
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
    {
        LogError("ERROR: %s, %d", kTgaSourceName, __LINE__);
        return false;
    }
    uint32_t newWidth = HighestPowerOfTwo(width);
    uint32_t newHeight = HighestPowerOfTwo(height);
    if (newWidth == 0 || newHeight == 0)
        return false;
    uint32_t bytes = bitsPerPixel / 8;
    // Picks one source pixel for each new one, without blending. If 100 columns become 64, the
    // ratio is 1.5625 and column 63 reads source column 98.
    float rx = float(width) / float(newWidth);
    float ry = float(height) / float(newHeight);
    std::vector<uint8_t> resized(size_t(newWidth) * newHeight * bytes);
    for (uint32_t y = 0; y < newHeight; ++y)
    {
        uint32_t sy = uint32_t(float(y) * ry);
        for (uint32_t x = 0; x < newWidth; ++x)
        {
            uint32_t sx = uint32_t(float(x) * rx);
            std::memcpy(resized.data() + (size_t(y) * newWidth + x) * bytes,
                        pixels.data() + (size_t(sy) * width + sx) * bytes, bytes);
        }
    }
    // The array and both sides change together and only on success, so a caller that gets false
    // still has a matching set.
    pixels.swap(resized);
    width = newWidth;
    height = newHeight;
    return true;
}

uint32_t TgaLevelCount(uint32_t width, uint32_t height, bool noMipMaps)
{
    if (noMipMaps)
        return 1;
    // The larger side decides and the count stops at 8. A side of 64 gives 7 levels, down to 1
    // pixel; a side of 256 gives 8 and ends at 2 pixels.
    uint32_t side = width > height ? width : height;
    uint32_t levels = 1;
    while (side > 1 && levels < 8)
    {
        side /= 2;
        ++levels;
    }
    return levels;
}

std::vector<uint8_t> EncodeTga(const uint8_t* topRow, uint32_t width, uint32_t height, size_t pitchBytes,
                               uint32_t bitsPerPixel)
{
    // The input has 4 bytes per texel whatever the depth asked for; the depth sets just what is
    // written. Sides must fit in 16 bits, as the header stores no more.
    uint32_t bytes = bitsPerPixel / 8;
    std::vector<uint8_t> file(TGA_HEADER_SIZE + size_t(width) * height * bytes);
    BinaryWriter writer(file.data(), file.size());
    // Two zeros stand for no image id and no colour map, type 2 is uncompressed true colour, and
    // nine zeros cover the colour map fields and the origin. That puts the width at offset 12,
    // where ParseTgaHeader reads it.
    writer.WriteZeros(2);
    writer.WriteU8(2);
    writer.WriteZeros(9);
    writer.WriteU16(uint16_t(width));
    writer.WriteU16(uint16_t(height));
    writer.WriteU8(uint8_t(bitsPerPixel));
    // Descriptor 0 says that the bottom row comes first, which the loop below has to match.
    writer.WriteU8(0);
    // Counts from height - 1 down to 0; testing before the decrement makes the unsigned loop end
    // properly and skips a picture of height 0.
    for (uint32_t row = height; row-- > 0;)
    {
        const uint8_t* in = topRow + size_t(row) * pitchBytes;
        if (bytes == 4)
            writer.WriteBytes(in, size_t(width) * 4);
        else
            for (uint32_t x = 0; x < width; ++x)
                writer.WriteBytes(in + size_t(x) * 4, 3);
    }
    return file;
}

bool ReplaceTextureFile(const char* name, const std::vector<uint8_t>& bytes)
{
    std::string reason;
    if (ReplaceFileContents(ResolvePath(name).c_str(), bytes.data(), bytes.size(), &reason))
        return true;
    LogWarning("cannot write %s: %s", name, reason.c_str());
    return false;
}

void SetTextureMessageWindow(TextureMessageWindow window) { g_messageWindow = window; }

void ShowTextureMessageWindow(const char* text, const char* title)
{
    if (g_messageWindow)
        g_messageWindow(text, title);
    else
        LogWarning("%s: %s", title, text);
}

bool OpenTga(TextureResource& file, const char* path, TgaHeader& header)
{
    // On success the file stands just after the header, where ReadTgaPixels goes on reading. The
    // side limit is checked here, before a caller allocates memory for the picture.
    if (!file.IsOpen())
    {
        LogError("tga file not found : %s", path);
        return false;
    }
    uint8_t bytes[TGA_HEADER_SIZE];
    if (!file.Read(bytes, TGA_HEADER_SIZE))
    {
        LogError("cant read tga file header : %s", file.Name().GetText());
        return false;
    }
    ParseTgaHeader(bytes, header);
    if (!TgaHeaderInBounds(header))
    {
        LogError("tga picture %u x %u is larger than %u x %u : %s", unsigned(header.width), unsigned(header.height),
                 unsigned(TEXTURE_MAX_SIDE), unsigned(TEXTURE_MAX_SIDE), file.Name().GetText());
        return false;
    }
    return true;
}

bool ReadTgaPixels(const TgaHeader& header, TextureResource& file, const char* path, bool orientRunLength,
                   std::vector<uint8_t>& image, bool* complete)
{
    std::vector<uint8_t> data;
    if (!ReadTgaData(header, file, data) && header.imageType == 10)
        return false;
    bool shortData = false;
    // The last byte of the buffer is the spare one from ReadTgaData and is not picture data.
    DecodeTgaPixels(header, data.data(), data.size() - 1, orientRunLength, image, shortData);
    // A caller that passes complete learns of a short file through it and no warning is logged;
    // without it the warning is the sole sign, and the call still succeeds.
    if (complete)
        *complete = !shortData;
    else if (shortData)
        WarnShort(header, path);
    return true;
}

bool ReadTgaHeader(const char* path, TgaHeader& header)
{
    TextureResource file(path);
    return OpenTga(file, path, header);
}

bool GENERAL_TEXTURE::CreateTextureFromTgaFile(ZPUID& handle, const char* path, bool noMipMaps, bool createNow)
{
    // CreateMultiframedFromTga sets the flag so that the main texture stays in place while its
    // frames are loaded through this method.
    if (!m_keepMainHandle)
    {
        m_manager->ReleaseD3DTexture(m_main);
        m_memorySize = 0;
    }
    m_manager->ReleaseD3DTexture(handle);
    if (!path)
        return false;
    TextureResource file(path);
    TgaHeader header;
    if (!OpenTga(file, path, header))
        return false;
    if (header.imageType != 2 && header.imageType != 10)
    {
        LogError("unsupported tga format file: %s  (only uncompressed true color images supported)", path);
        return false;
    }
    uint32_t bits = header.bitsPerPixel;
    if (bits != 24 && bits != 32)
    {
        LogError("tga files with bpp %d cant be loaded : %s", int(bits), path);
        return false;
    }
    uint32_t width = header.width;
    uint32_t height = header.height;
    // A file far too short for its picture (a bare header) costs the
    // picture's memory for nothing: refused before anything is allocated.
    if (createNow && file.Size() != 0 && !TgaDataMayFill(header, file.Remaining()))
    {
        LogError("tga file ends before its %u x %u pixels : %s", unsigned(width), unsigned(height), path);
        return false;
    }
    m_width = width;
    m_height = height;
    std::vector<uint8_t> image;
    if (header.imageType == 2)
    {
        if (createNow)
        {
            // The result can be ignored here: ReadTgaPixels returns false for run-length pictures
            // only, and this branch handles type 2.
            ReadTgaPixels(header, file, path, true, image);
            if ((!IsPower2(width) || !IsPower2(height)) && !Power2Resize(image, width, height, 32))
            {
                LogError("ERROR: %s, %d", kTgaSourceName, __LINE__);
                LogError("Power2Resize");
                return false;
            }
        }
        else
        {
            // Without pixels to resize, the sides are reduced by the same function that
            // Power2Resize uses, so the size reported now agrees with the texture made later.
            width = HighestPowerOfTwo(width);
            height = HighestPowerOfTwo(height);
            if (width == 0 || height == 0)
                return false;
        }
        m_width = width;
        m_height = height;
    }
    else if (!IsPower2(width) || !IsPower2(height))
    {
        LogError("tga side isnt power of 2 : %s", path);
        return false;
    }
    // Counted from the sides after the resize, as the texture is created with those.
    uint32_t levels = TgaLevelCount(width, height, noMipMaps);
    uint32_t format = bits == 32 ? 5 : 4;
    m_levels = levels;
    m_format = format;
    m_hasAlpha = bits == 32;
    // Stops with size, levels, format and name filled in but no Direct3D texture; the object still
    // counts as loaded.
    if (!createNow)
    {
        file.Close();
        SetName(path);
        m_loaded = true;
        return true;
    }
    // Run-length pixels are read this late because their sides had to be powers of two already, so
    // a refused picture or a header-only call costs no decoding.
    if (header.imageType == 10)
    {
        if (!ReadTgaPixels(header, file, path, true, image))
        {
            LogError("Error read rle compressed tga file %s", path);
            return false;
        }
    }
    if (!RenewD3DTexture(handle, width, height, levels, 0, format, D3DPOOL_MANAGED, path))
    {
        if (bits == 24)
            LogError("cant create texture X8R8G8B8 : %s  %d x %d", path, int(width), int(height));
        else if (header.imageType == 2)
            LogError("GENERAL_TEXTURE::CreateTextureFromTgaFile - can not create texture A8R8G8B8: %s  %d x %d", path,
                     int(width), int(height));
        else
            LogError("cant create texture A8R8G8B8 : %s  %d x %d", path, int(width), int(height));
        return false;
    }
    m_usage = 0;
    m_pool = D3DPOOL_MANAGED;
    m_memorySize = TextureLevelsBytes(format, int32_t(levels), width, height);
    IDirect3DTexture9* texture = TgaTextureOf(handle);
    D3DLOCKED_RECT locked{};
    if (texture && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0)))
    {
        CopyIntoLock(image, width, height, bits, locked);
        texture->UnlockRect(0);
    }
    // Works from m_width, m_height, m_levels and m_format, which were set above for this very
    // handle, and needs level 0 filled and unlocked. With one level it changes nothing.
    GenerateMipmaps(handle);
    SetName(path);
    m_loaded = true;
    return true;
}

bool GENERAL_TEXTURE::CreateCubeFromTga(const char* const* files, uint32_t levels, uint32_t usage, uint32_t pool,
                                        bool createNow)
{
    if (!files)
        return false;
    TgaHeader first;
    // All six headers are checked before the old cube is released, so a bad set of files leaves
    // the former cube texture in place.
    for (int face = 0; face < 6; ++face)
    {
        if (!files[face])
        {
            LogError("you must select all 6 files to create cube map texture");
            return false;
        }
        TgaHeader header;
        if (!ReadTgaHeader(files[face], header))
        {
            LogError("cant read tga header: %s", files[face]);
            return false;
        }
        if (header.imageType != 2 && header.imageType != 10)
        {
            LogError("unsupported tga format file: %s  (only uncompressed true color images supported)", files[face]);
            return false;
        }
        if (header.width != header.height)
        {
            LogError("for cube map texture tga files should be square: %s", files[face]);
            return false;
        }
        if (header.bitsPerPixel != 24 && header.bitsPerPixel != 32)
        {
            LogError("tga files with bpp %d cant be loaded : %s", int(header.bitsPerPixel), files[face]);
            return false;
        }
        // The whole header is compared, not just sides and depth, so faces that differ in type,
        // image id length or row order are refused too.
        if (face == 0)
            first = header;
        else if (std::memcmp(first.bytes, header.bytes, TGA_HEADER_SIZE) != 0)
        {
            LogError("all tga files have to be an equal size and bpp for all 6 cubemap faces: %s", files[face]);
            return false;
        }
    }
    // The builder resamples uncompressed faces only; a run-length face must
    // already have power-of-two sides, as in the 2D reader.
    if (first.imageType == 10 && !IsPower2(first.width))
    {
        LogError("tga side isnt power of 2 : %s", files[0]);
        return false;
    }
    // A format that is already set wins over the depth of the files; the surface copy below
    // converts the pixels to it.
    if (m_format == 0)
        m_format = first.bitsPerPixel == 32 ? 5 : 4;
    uint32_t edge = first.width;
    m_manager->ReleaseD3DTexture(m_cube);
    if (!RenewD3DCubeTexture(m_cube, m_format, edge, levels, usage, pool, files[0]))
        return false;
    m_memorySize = 6 * TextureLevelsBytes(m_format, int32_t(levels), edge, edge);
    SetName(files[0]);
    m_width = edge;
    m_height = edge;
    m_levels = levels;
    m_usage = usage;
    m_pool = pool;
    if (!createNow)
    {
        m_isCube = true;
        return true;
    }
    auto* cube = static_cast<IDirect3DCubeTexture9*>(IsLiveTgaHandle(m_cube) ? m_cube.GetObject() : nullptr);
    IDirect3DTexture9* scratch = nullptr;
    uint32_t scratchBits = 0;
    uint32_t scratchSide = 0;
    // Failures inside the loop clear this and break instead of returning, so that the scratch
    // texture is released in one place.
    bool ok = true;
    for (int face = 0; face < 6 && ok; ++face)
    {
        TextureResource file(files[face]);
        TgaHeader header;
        if (!OpenTga(file, files[face], header))
        {
            ok = false;
            break;
        }
        uint32_t bits = header.bitsPerPixel;
        uint32_t width = header.width;
        uint32_t height = header.height;
        std::vector<uint8_t> image;
        // Run-length faces keep their stored row order.
        if (!ReadTgaPixels(header, file, files[face], false, image))
        {
            LogError("Error read rle compressed tga file for cubemap %s", file.Name().GetText());
            ok = false;
            break;
        }
        if (header.imageType == 2 && (!IsPower2(width) || !IsPower2(height)) && !Power2Resize(image, width, height, 32))
        {
            LogError("ERROR: %s, %d", kTgaSourceName, __LINE__);
            LogError("Power2Resize");
            ok = false;
            break;
        }
        m_levels = 1;
        m_hasAlpha = bits == 32;
        // The scratch texture is reused from face to face and made anew when depth or side
        // changes. As the headers matched, one is normally enough for the six faces.
        if (!scratch || bits != scratchBits || width != scratchSide)
        {
            if (scratch)
                scratch->Release();
            scratch = nullptr;
            if (FAILED(D3DXCreateTexture(m_device, width, height, levels, 0,
                                         bits == 32 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &scratch)))
            {
                LogError("ERROR: %s, %d", kTgaSourceName, __LINE__);
                ok = false;
                break;
            }
            scratchBits = bits;
            scratchSide = width;
        }
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(scratch->LockRect(0, &locked, nullptr, 0)))
        {
            CopyIntoLock(image, width, height, bits, locked);
            scratch->UnlockRect(0);
        }
        file.Close();
        IDirect3DSurface9* source = nullptr;
        IDirect3DSurface9* dest = nullptr;
        // The files follow Direct3D's face order: +X, -X, +Y, -Y, +Z, -Z. The copy goes through
        // surfaces because D3DX then scales and converts, so a face reduced by Power2Resize still
        // covers a cube of the original side.
        if (cube && SUCCEEDED(scratch->GetSurfaceLevel(0, &source)) &&
            SUCCEEDED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &dest)))
            D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, nullptr, D3DX_DEFAULT, 0);
        // Both surfaces carry a reference from the calls above and are released for each face,
        // also when the second call failed.
        if (source)
            source->Release();
        if (dest)
            dest->Release();
    }
    if (scratch)
        scratch->Release();
    if (!ok)
        return false;
    m_isCube = true;
    return true;
}

void GENERAL_TEXTURE::ReleaseFrames()
{
    // When frames are not blended, m_main may be the same handle as one of the frames. It is
    // cleared before that frame is released, or it would go on naming a texture that is gone.
    for (uint32_t i = 0; i < m_frames.GetCount(); ++i)
    {
        // A frame shown without blending is the main handle too.
        if (!m_blendFrames && m_main == m_frames[i])
            m_main = ZPUID();
        m_manager->ReleaseD3DTexture(m_frames[i]);
    }
    m_frames.RemoveAll();
    m_animated = false;
}

bool GENERAL_TEXTURE::CreateMultiframedFromTga(const CDynamicArray<CString>& files)
{
    if (files.GetCount() < 2)
    {
        LogError("cant create multiframed texture: need atleast 2 files");
        return false;
    }
    // The former frames go before the new files are checked, so a refused list leaves the texture
    // without frames.
    ReleaseFrames();
    for (uint32_t i = 0; i < files.GetCount(); ++i)
    {
        TgaHeader header;
        const char* path = files[i].GetText();
        {
            // The inner block ends the life of the file object before the next file is looked at.
            TextureResource file(path);
            uint8_t bytes[TGA_HEADER_SIZE];
            if (!file.IsOpen() || !file.Read(bytes, TGA_HEADER_SIZE))
            {
                LogError("cant create multiframed texture: cant open file '%s'", path);
                return false;
            }
            ParseTgaHeader(bytes, header);
        }
        // The files are held against the texture's present size and format, so those have to be
        // set before this call, for instance by loading the main picture.
        if (header.width != m_width || header.height != m_height)
        {
            LogError("cant create multiframed texture: file '%s' has different size (%d x %d)", path, int(header.width),
                     int(header.height));
            return false;
        }
        if ((header.bitsPerPixel == 32 && m_format != 5) || (header.bitsPerPixel == 24 && m_format != 4))
        {
            LogError("cant create multiframed texture: file '%s' has different bpp (%d)", path,
                     int(header.bitsPerPixel));
            return false;
        }
    }
    // The frames take the texture's own sizes and format; the main texture
    // stays as it is while they load.
    uint32_t width = m_width, height = m_height, levels = m_levels, format = m_format;
    // The old value is saved and restored, not simply cleared, so a caller that had set the flag
    // finds it as it was.
    bool keep = m_keepMainHandle;
    m_keepMainHandle = true;
    // Room is made for all frames first, so the list has its full length and index i is valid in
    // the loop below.
    for (uint32_t i = 0; i < files.GetCount(); ++i)
        m_frames.Add(ZPUID());
    bool ok = true;
    for (uint32_t i = 0; i < files.GetCount() && ok; ++i)
    {
        ZPUID frame;
        // A texture with one level asks for frames without mips; otherwise the loader counts the
        // levels from the sides.
        ok = CreateTextureFromTgaFile(frame, files[i].GetText(), levels == 1, true);
        // Stored before the result is tested, so that ReleaseFrames also reaches a handle from a
        // failed load.
        m_frames[i] = frame;
        if (!ok)
        {
            CString text;
            text.Format("Usupported tga file format: %s", files[i].GetText());
            ShowTextureMessageWindow(text.GetText(), "Operation failed");
        }
    }
    // Each load overwrites these fields with what it found in its file, even when it fails later,
    // so they are put back before success or failure is decided.
    m_keepMainHandle = keep;
    m_width = width;
    m_height = height;
    m_levels = levels;
    m_format = format;
    m_hasAlpha = format == 5;
    if (!ok)
    {
        ReleaseFrames();
        LogError("cant create multiframed texture");
        return false;
    }
    // Without blending the frames take the main handle's place.
    if (!m_blendFrames)
        m_manager->ReleaseD3DTexture(m_main);
    m_animated = true;
    return true;
}

bool GENERAL_TEXTURE::SaveTga(const char* fileName)
{
    // The picture comes from the mirror and not from the main texture, so changes to the main
    // pixels reach the file only after MakeMirror has run again.
    IDirect3DTexture9* mirror = TgaTextureOf(m_mirror);
    if (!mirror || !fileName || (m_mirrorFormat != 4 && m_mirrorFormat != 5))
        return false;
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (FAILED(mirror->GetLevelDesc(0, &desc)) || FAILED(mirror->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return false;
    // The sides come from the mirror's own level 0. Format 5 is written with alpha as 32 bits,
    // format 4 as 24 bits.
    std::vector<uint8_t> file = EncodeTga(static_cast<const uint8_t*>(locked.pBits), desc.Width, desc.Height,
                                          size_t(locked.Pitch), m_mirrorFormat == 5 ? 32 : 24);
    // EncodeTga has copied the pixels, so the lock is given back before the disk is touched.
    mirror->UnlockRect(0);
    return ReplaceTextureFile(fileName, file);
}

bool GENERAL_TEXTURE::SaveFramesAsTga(const char* baseName)
{
    if (GetFrameCount() <= 1 || !baseName)
        return false;
    // Blending is switched off for the loop, so that frames are picked one at a time, and the
    // former setting is restored at the end.
    bool blend = m_blendFrames;
    m_blendFrames = false;
    bool ok = true;
    for (uint32_t i = 0; i < m_frames.GetCount(); ++i)
    {
        SetFrame(i);
        // The frame passes through the mirror, which SaveTga reads. If this fails the mirror
        // format is 0, so SaveTga returns false and the failure shows in the result.
        MakeMirror(5);
        char name[1024];
        // Frame 3 of "fire" becomes fire_0003.tga; a name longer than the buffer is cut.
        std::snprintf(name, sizeof(name), "%s_%04u.tga", baseName, unsigned(i));
        // SaveTga stands first in the condition, so the later frames are still saved after one has
        // failed.
        ok = SaveTga(name) && ok;
    }
    m_blendFrames = blend;
    return ok;
}
