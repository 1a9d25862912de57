/*
 * Loads and saves ".t" texture files for GENERAL_TEXTURE: a fixed-size header followed by the raw
 * bytes of the mip levels. A load reads the whole resource into a TextureResource, parses and
 * checks the header, then copies the levels into locked Direct3D textures. The read position only
 * moves forward, so each stored level has to be read or skipped in file order: whole level chains
 * frame by frame for an animation, six faces within each level for a cube. A save collects header
 * and levels in one byte vector and calls ReplaceTextureFile only after every level was copied.
 */
#include "graphics/zp_texture_file.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_tga.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_formats.h"
#include "base/binary_io.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>
#include <strings.h>

namespace
{

constexpr const char* kTextureFileSourceName = "zp_general_texture";

// A handle counts as live only when the id is set and an object still stands behind it; both are
// tested because a set id can have a null object.
bool IsLiveFileHandle(const ZPUID& id) { return !id.IsNull() && id.GetObject() != nullptr; }

// The cast is unchecked, so the id must belong to a 2D texture. The pointer is borrowed: no
// reference is added and the caller must not release it.
IDirect3DTexture9* FileTextureOf(const ZPUID& id)
{
    return IsLiveFileHandle(id) ? static_cast<IDirect3DTexture9*>(id.GetObject()) : nullptr;
}

// Formats 6 to 8 are the block-compressed ones, whose levels are copied as one run of bytes and
// not row by row.
bool IsDxt(uint32_t format) { return format >= 6 && format <= 8; }

// The first stored level a load keeps and how many it keeps from there: a
// start past the stored levels keeps the last one alone.
void KeptLevels(uint32_t startMip, uint32_t storedLevels, uint32_t& start, uint32_t& levels)
{
    // With 9 stored levels, startMip 2 gives start 2 and 7 levels, while startMip 12 gives start 8
    // and 1 level. storedLevels must be at least 1, or the subtraction wraps; both loaders call
    // this only after TextureFileHeaderValid has made sure of that.
    if (startMip >= storedLevels)
    {
        start = storedLevels - 1;
        levels = 1;
    }
    else
    {
        start = startMip;
        levels = storedLevels - startMip;
    }
}

// Formats 1 to 3 take 2 bytes per texel, 4 and 5 take 4. The 0 for the rest means that no row size
// exists, as for the DXT formats.
uint32_t TexelBytes(uint32_t format)
{
    if (format >= 1 && format <= 3)
        return 2;
    return format == 4 || format == 5 ? 4 : 0;
}

// Points into path, so the result lives as long as path does. Without a dot the whole path is
// returned, so a file called just "tga" is also taken for a TGA file.
const char* FileExtensionOf(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot ? dot + 1 : path;
}

// Reads stored level l of a file into a locked surface of levelWidth x
// levelHeight texels. Rows of 16- and 32-bit formats go to the lock's pitch;
// a DXT level is one block, and one smaller than the locked block is padded
// with zeros. Stored bytes that do not fit the lock are skipped. False when a
// read fails.
bool ReadLevelIntoLock(TextureResource& file, const TextureFileHeader& header, uint32_t level,
                       const D3DLOCKED_RECT& locked, uint32_t levelWidth, uint32_t levelHeight)
{
    uint32_t format = uint32_t(header.format);
    auto* out = static_cast<uint8_t*>(locked.pBits);
    if (IsDxt(format))
    {
        D3DLevelSize size;
        // When no locked size can be worked out, room is 0 and the whole stored level is skipped,
        // which keeps the read position right for the next one.
        uint64_t room = D3DLockedLevelSize(ToD3DFormat(format), levelWidth, levelHeight, size) ? size.bytes : 0;
        uint32_t stored = StoredLevelBytes(format, header.width, header.height, level);
        // A 2 x 2 level of format 6 stores 2 * 2 / 2 = 2 bytes. Locked as one 8-byte block it gets
        // these 2 bytes, and the other 6 are cleared below.
        uint32_t fits = uint32_t(std::min<uint64_t>(stored, room));
        bool ok = fits == 0 || file.Read(out, fits);
        if (stored > fits)
            ok = file.Read(nullptr, stored - fits) && ok;
        if (room > fits)
            std::memset(out + fits, 0, size_t(room - fits));
        return ok;
    }
    uint32_t texel = TexelBytes(format);
    // The stored sizes are plain shifts without a minimum of 1. Level 7 of a 256 x 64 texture has
    // 64 >> 7 = 0 rows, so nothing is read for it although Direct3D gives that level a height of
    // 1.
    uint32_t rowBytes = (header.width >> level) * texel;
    uint32_t rows = header.height >> level;
    uint32_t lockRowBytes = levelWidth * texel;
    bool ok = true;
    for (uint32_t row = 0; row < rows && rowBytes; ++row)
    {
        // The read stands before "&& ok" so that it still runs after an earlier row failed. Rows
        // that are too wide or too many for the lock are consumed without being stored, as the
        // next level starts right behind them.
        if (row < levelHeight && rowBytes <= lockRowBytes)
            ok = file.Read(out + size_t(row) * size_t(locked.Pitch), rowBytes) && ok;
        else
            ok = file.Read(nullptr, rowBytes) && ok;
    }
    return ok;
}

// Appends stored level l of a locked surface (the writers keep the stored
// sizes, so the files stay readable by any reader of the format).
void AppendLevel(const D3DLOCKED_RECT& locked, uint32_t format, uint32_t width, uint32_t height, uint32_t level,
                 std::vector<uint8_t>& out)
{
    const auto* in = static_cast<const uint8_t*>(locked.pBits);
    uint32_t stored = StoredLevelBytes(format, width, height, level);
    if (IsDxt(format))
    {
        // The compressed bytes are taken in one run from the start of the lock, without regard to
        // Pitch, just as ReadLevelIntoLock puts them there.
        out.insert(out.end(), in, in + stored);
        return;
    }
    uint32_t rowBytes = (width >> level) * TexelBytes(format);
    // Copying row by row leaves out the padding between the end of a row and the next Pitch step,
    // so the file holds tightly packed rows.
    for (uint32_t row = 0; row < (height >> level); ++row)
        out.insert(out.end(), in + size_t(row) * size_t(locked.Pitch),
                   in + size_t(row) * size_t(locked.Pitch) + rowBytes);
}

std::vector<uint8_t> HeaderBytes(const TextureFileHeader& header)
{
    std::vector<uint8_t> bytes(TEXTURE_FILE_HEADER_SIZE);
    WriteTextureFileHeader(header, bytes.data());
    return bytes;
}

} // namespace

// Fills the header field by field from at least TEXTURE_FILE_HEADER_SIZE bytes. Nothing is judged
// here: the values may be nonsense until TextureFileHeaderValid has passed them.
void ParseTextureFileHeader(const uint8_t* bytes, TextureFileHeader& out)
{
    BinaryReader reader(bytes, TEXTURE_FILE_HEADER_SIZE);
    uint32_t rate = 0;
    reader.ReadI32(out.version);
    reader.ReadI32(out.format);
    reader.ReadI32(out.kind);
    reader.ReadU32(out.levels);
    reader.ReadU32(out.width);
    reader.ReadU32(out.height);
    reader.ReadU8(out.hasAlpha);
    reader.ReadU8(out.blendFrames);
    // The fields are packed without alignment: six 4-byte values and two single bytes make 26, and
    // these 5 skipped bytes put the animation value at offset 31. The skips have to match the
    // constants in WriteTextureFileHeader byte for byte.
    reader.Skip(1 + 4);
    reader.ReadI32(out.animation);
    reader.Skip(4 + 4);
    reader.ReadI32(out.frames);
    reader.Skip(4);
    // The frame rate is stored as the bit pattern of a float, so it is read as an integer and
    // reinterpreted, not converted.
    reader.ReadU32(rate);
    out.frameRate = std::bit_cast<float>(rate);
}

// Writes the same layout that ParseTextureFileHeader reads. The constant values fill the places
// the parser skips, so they have to keep their widths or every later field moves.
void WriteTextureFileHeader(const TextureFileHeader& header, uint8_t* bytes)
{
    BinaryWriter writer(bytes, TEXTURE_FILE_HEADER_SIZE);
    writer.WriteI32(header.version);
    writer.WriteI32(header.format);
    writer.WriteI32(header.kind);
    writer.WriteU32(header.levels);
    writer.WriteU32(header.width);
    writer.WriteU32(header.height);
    writer.WriteU8(header.hasAlpha);
    writer.WriteU8(header.blendFrames);
    writer.WriteU8(0);
    writer.WriteI32(0);
    writer.WriteI32(header.animation);
    writer.WriteI32(1);
    writer.WriteI32(1);
    writer.WriteI32(header.frames);
    writer.WriteI32(0);
    writer.WriteU32(std::bit_cast<uint32_t>(header.frameRate));
    writer.WriteI32(0);
}

// Size of one level as the file stores it, which can be less than Direct3D needs for the same
// level. It serves the size check, the skipping and the writers alike, so a change here changes
// the file format.
uint32_t StoredLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t level)
{
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such levels are answered with
    // 0 before the shifts.
    if (level >= 32)
        return 0;
    uint64_t w = width >> level;
    uint64_t h = height >> level;
    uint64_t bytes = 0;
    if (format >= 1 && format <= 5)
        bytes = w * h * TexelBytes(format);
    else if (format == 6)
        bytes = w * h / 2;
    else if (format == 7 || format == 8)
        bytes = w * h;
    // The product is formed in 64 bits and capped. A 65536 x 65536 level of format 4 would need
    // 2^34 bytes, which a plain cast to 32 bits would turn into 0.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
}

// Decides whether a parsed header may drive a load. The loaders rely on it for nonzero sides, at
// least one level, a frame count in range and enough data in the file, and call it before they
// release what the texture already holds.
bool TextureFileHeaderValid(const TextureFileHeader& header, uint64_t fileSize)
{
    if (header.format < 1 || header.format > 8 || header.kind < 0 || header.kind > 2)
        return false;
    if (header.width < 1 || header.height < 1 || header.width > TEXTURE_MAX_SIDE || header.height > TEXTURE_MAX_SIDE)
        return false;
    // Counts the levels of a full chain down to 1 from the longer side: 256 x 64 gives 256, 128,
    // ... 1, which is 9. More levels than that have no size to be created with.
    uint32_t chain = 1;
    for (uint32_t side = std::max(header.width, header.height); side > 1; side /= 2)
        ++chain;
    if (header.levels < 1 || header.levels > TEXTURE_FILE_MAX_LEVELS || header.levels > chain)
        return false;
    // TextureFileDataBytes counts no bytes for a volume, so the size comparison at the end would
    // say nothing about one. SaveVolumeT also puts the depth into frames, which makes the
    // animation limits meaningless here.
    if (header.kind == TEXTURE_FILE_KIND_VOLUME)
        return true;
    // The frame rate is a rate: not negative, a number (the frame step divides by it).
    if (header.animation == TEXTURE_FILE_ANIMATED &&
        (header.frames < 1 || uint32_t(header.frames) > TEXTURE_FILE_MAX_FRAMES ||
         !(header.frameRate >= 0.0f && std::isfinite(header.frameRate))))
        return false;
    // Bytes left over after the level data are accepted; only too few are refused. A file shorter
    // than the header counts as having 0 data bytes, because the unsigned subtraction would
    // otherwise wrap to a huge size.
    return TextureFileDataBytes(header) <=
           (fileSize > TEXTURE_FILE_HEADER_SIZE ? fileSize - TEXTURE_FILE_HEADER_SIZE : 0);
}

// Adds up one level chain and multiplies it by faces or frames. A 4 x 4 texture of format 4 with 3
// levels has 64 + 16 + 4 = 84 bytes, so a cube of it has 504 and an animation of 10 frames 840.
uint64_t TextureFileDataBytes(const TextureFileHeader& header)
{
    if (header.kind == TEXTURE_FILE_KIND_VOLUME || header.levels > TEXTURE_FILE_MAX_LEVELS)
        return 0;
    uint64_t one = 0;
    for (uint32_t level = 0; level < header.levels; ++level)
        one += StoredLevelBytes(uint32_t(header.format), header.width, header.height, level);
    // The kind is tested before the animation, so a cube counts as six faces even when its header
    // is also marked animated.
    if (header.kind == TEXTURE_FILE_KIND_CUBE)
        return one * 6;
    if (header.animation == TEXTURE_FILE_ANIMATED && header.frames > 0)
        return one * uint64_t(header.frames);
    return one;
}

TextureResource::TextureResource(const char* name)
{
    if (!g_ioService || !name)
        return;
    // Every result but NotFound counts as open, whatever number of bytes came with it. A resource
    // that is too short shows up later, when the header read fails.
    m_open = GetResourceReader()->ReadWholeResource(name, m_bytes, m_name) != ResourceReadResult::NotFound;
}

TextureResource::~TextureResource() { Close(); }

// Hands out the next count bytes, or skips them when buffer is null. It is all or nothing: a
// request beyond the end fails and leaves the position where it was.
bool TextureResource::Read(void* buffer, uint32_t count)
{
    if (!IsOpen() || count > Remaining())
        return false;
    if (count == 0)
        return true;
    if (buffer)
        std::memcpy(buffer, m_bytes.GetData() + m_position, count);
    m_position += count;
    return true;
}

// Empty once the resource is closed, so messages that name the file have to be logged before
// Close.
CString TextureResource::Name() const
{
    return IsOpen() ? m_name : CString();
}

void TextureResource::Close()
{
    m_bytes.RemoveAll();
    m_name = CString();
    m_position = 0;
    m_open = false;
}

namespace {

// The header at the start of an open ".t" file, parsed; false with the log line
// when the file is shorter than a header.
bool ReadTextureResourceHeader(TextureResource& file, TextureFileHeader& header)
{
    uint8_t bytes[TEXTURE_FILE_HEADER_SIZE];
    if (!file.Read(bytes, TEXTURE_FILE_HEADER_SIZE))
    {
        LogError("cant read texture file header : %s", file.Name().GetText());
        return false;
    }
    ParseTextureFileHeader(bytes, header);
    return true;
}

} // namespace

// Picks the loader by extension: TGA files, in upper or lower case, go to their own reader, which
// gets no start mip, and everything else is treated as a ".t" file.
bool GENERAL_TEXTURE::LoadTextureFile(const char* path, bool noMipMaps, uint32_t startMip, bool createNow)
{
    if (!path)
        return false;
    if (strcasecmp(FileExtensionOf(path), "tga") == 0)
        return CreateTextureFromTgaFile(m_main, path, noMipMaps, createNow);
    TextureResource file(path);
    if (!file.IsOpen())
    {
        LogError("texture not found : %s", path);
        return false;
    }
    return LoadT(file, path, noMipMaps, startMip, createNow);
}

// Loads a 2D or animated texture from an open file positioned at its start. With createNow false
// only the description is set (sizes, levels, format, frame count, memory size) and no Direct3D
// texture is made.
bool GENERAL_TEXTURE::LoadT(TextureResource& file, const char* path, bool noMipMaps, uint32_t startMip, bool createNow)
{
    m_startMip = startMip;
    m_ready = true;
    TextureFileHeader header;
    if (!ReadTextureResourceHeader(file, header))
        return false;
    if (header.kind == TEXTURE_FILE_KIND_CUBE)
    {
        // The header has already been consumed here, so LoadCubeT opens the path again and reads
        // from the beginning.
        file.Close();
        return LoadCubeT(path, startMip, createNow);
    }
    if (header.kind == TEXTURE_FILE_KIND_VOLUME)
    {
        LogError("volume texture is not loaded as a texture : %s", file.Name().GetText());
        return false;
    }
    if (!TextureFileHeaderValid(header, file.Size()))
    {
        LogError("cant read texture file header : %s", file.Name().GetText());
        return false;
    }
    // Comes after all header checks, so a file refused above does not cost the texture its present
    // resources.
    ReleaseResources();
    m_keepMainHandle = false;
    bool animated = header.animation == TEXTURE_FILE_ANIMATED;
    uint32_t frames = animated ? uint32_t(header.frames) : 1;
    uint32_t format = uint32_t(header.format);
    if (animated)
    {
        m_blendFrames = header.blendFrames != 0;
        m_framesPerSecond = header.frameRate;
        m_animated = true;
        // One null handle per frame is added first, so that the loop below can assign by index and
        // the frame count is right even when nothing is created.
        for (uint32_t i = 0; i < frames; ++i)
            m_frames.Add(ZPUID());
        if (m_blendFrames)
        {
            // A blended animation needs a render target in m_main besides its frames. It keeps the
            // full header size whatever startMip is, and noMipMaps reduces only this texture to
            // one level. Direct3D 9 allows render targets only in the default pool.
            uint32_t levels = noMipMaps ? 1 : header.levels;
            if (createNow && !RenewD3DTexture(m_main, header.width, header.height, levels, D3DUSAGE_RENDERTARGET, 5,
                                              D3DPOOL_DEFAULT, path))
            {
                LogError("cant create texture: %s", file.Name().GetText());
                ReleaseResources();
                return false;
            }
            m_usage = D3DUSAGE_RENDERTARGET;
            m_pool = D3DPOOL_DEFAULT;
            m_memorySize = TextureLevelsBytes(5, int32_t(levels), header.width, header.height);
        }
    }
    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        uint32_t start = 0;
        uint32_t levels = 0;
        KeptLevels(startMip, header.levels, start, levels);
        m_startMip = start;
        // header.levels - levels is the number of dropped levels. For 256 x 256 with 9 levels and
        // startMip 2 it is 9 - 7 = 2, so the texture is created 64 x 64.
        uint32_t width = std::max(1u, header.width >> (header.levels - levels));
        uint32_t height = std::max(1u, header.height >> (header.levels - levels));
        // A DXT texture is made of 4 x 4 blocks, so its top level is never created smaller than
        // one block: a kept 2 x 2 level goes into a 4 x 4 texture.
        if (IsDxt(format))
        {
            width = std::max(4u, width);
            height = std::max(4u, height);
        }
        m_width = width;
        m_height = height;
        m_levels = levels;
        m_format = format;
        m_hasAlpha = header.hasAlpha != 0;
        if (createNow)
        {
            ZPUID handle;
            if (!RenewD3DTexture(handle, width, height, levels, 0, format, D3DPOOL_MANAGED, path))
            {
                LogError("cant create texture: %s", path);
                ReleaseResources();
                return false;
            }
            // For a blended animation m_usage and m_pool go on describing the render target in
            // m_main, not the managed frames.
            if (!(animated && m_blendFrames))
            {
                m_usage = 0;
                m_pool = D3DPOOL_MANAGED;
            }
            IDirect3DTexture9* texture = FileTextureOf(handle);
            // Runs over all stored levels, dropped ones included, because the next frame begins
            // only after the last level of this one.
            for (uint32_t level = 0; level < header.levels; ++level)
            {
                bool ok = true;
                if (level < start)
                    ok = file.Read(nullptr, StoredLevelBytes(format, header.width, header.height, level));
                else
                {
                    D3DSURFACE_DESC desc{};
                    D3DLOCKED_RECT locked{};
                    // File level and texture level differ by the dropped ones: with start 2, file
                    // level 5 fills texture level 3.
                    uint32_t target = level - start;
                    if (texture && SUCCEEDED(texture->GetLevelDesc(target, &desc)) &&
                        SUCCEEDED(texture->LockRect(target, &locked, nullptr, 0)))
                    {
                        ok = ReadLevelIntoLock(file, header, level, locked, desc.Width, desc.Height);
                        texture->UnlockRect(target);
                    }
                    else
                        ok = file.Read(nullptr, StoredLevelBytes(format, header.width, header.height, level));
                }
                // A failed read is logged and the loop goes on, so the function can still return
                // true with a level that is not completely filled.
                if (!ok)
                    LogError("texture load error: %s", file.Name().GetText());
            }
            if (animated)
                m_frames[frame] = handle;
            else
                m_main = handle;
        }
        uint32_t bytesOfFrame = TextureLevelsBytes(format, int32_t(levels), width, height);
        // Frames add up, and for a blended animation the sum starts from the render target's bytes
        // set above. A still texture simply takes its one size.
        m_memorySize = animated ? m_memorySize + bytesOfFrame : bytesOfFrame;
    }
    if (animated)
    {
        if (createNow)
            SetFrame(0);
        m_currentFrame = 0;
        m_frameTime = 0.0f;
    }
    file.Close();
    SetName(path);
    // The mirror is made last, when the levels have been read. Its result does not affect the
    // load: without one the texture is used as it was read.
    if (createNow && g_colorTextureMipDepth && MakeMirror(5))
    {
        FillMipsWithColorDepth();
        SetMirrorActive(true);
    }
    return true;
}

// Loads the six faces of a cube texture, opening the file itself. LoadT comes here after seeing
// the kind, but the kind is tested again because the file is read afresh.
bool GENERAL_TEXTURE::LoadCubeT(const char* path, uint32_t startMip, bool createNow)
{
    TextureResource file(path);
    if (!file.IsOpen())
    {
        LogError("cube texture not found : %s", path);
        return false;
    }
    TextureFileHeader header;
    if (!ReadTextureResourceHeader(file, header))
        return false;
    if (header.kind != TEXTURE_FILE_KIND_CUBE)
    {
        LogError("ERROR: %s, %d", kTextureFileSourceName, __LINE__);
        return false;
    }
    // A cube texture is created from one edge length, m_width, so a header with different sides
    // cannot be used.
    if (!TextureFileHeaderValid(header, file.Size()) || header.width != header.height)
    {
        LogError("cant read texture file header : %s", file.Name().GetText());
        return false;
    }
    ReleaseResources();
    uint32_t start = 0;
    uint32_t levels = 0;
    KeptLevels(startMip, header.levels, start, levels);
    m_startMip = start;
    uint32_t format = uint32_t(header.format);
    m_width = std::max(1u, header.width >> start);
    m_height = std::max(1u, header.height >> start);
    m_levels = levels;
    m_format = format;
    m_hasAlpha = header.hasAlpha != 0;
    if (createNow)
    {
        ZPUID handle;
        if (!RenewD3DCubeTexture(handle, format, m_width, levels, 0, D3DPOOL_MANAGED, path))
        {
            LogError("cant create texture: %s", path);
            return false;
        }
        auto* cube = static_cast<IDirect3DCubeTexture9*>(handle.GetObject());
        // Levels are the outer loop and faces the inner one, since the file stores all six faces
        // of a level before the next level.
        for (uint32_t level = 0; level < header.levels; ++level)
            for (int face = 0; face < 6; ++face)
            {
                bool ok = true;
                if (level < start)
                    ok = file.Read(nullptr, StoredLevelBytes(format, header.width, header.height, level));
                else
                {
                    IDirect3DSurface9* surface = nullptr;
                    D3DSURFACE_DESC desc{};
                    D3DLOCKED_RECT locked{};
                    if (cube && SUCCEEDED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level - start, &surface)) &&
                        SUCCEEDED(surface->GetDesc(&desc)) && SUCCEEDED(surface->LockRect(&locked, nullptr, 0)))
                    {
                        ok = ReadLevelIntoLock(file, header, level, locked, desc.Width, desc.Height);
                        surface->UnlockRect();
                    }
                    else
                    {
                        LogError("ERROR: %s, %d", kTextureFileSourceName, __LINE__);
                        // A face that cannot be locked still has its bytes skipped, otherwise
                        // every following face would be filled from the wrong place.
                        ok = file.Read(nullptr, StoredLevelBytes(format, header.width, header.height, level));
                    }
                    // GetCubeMapSurface adds a reference to the surface, which has to be given
                    // back for every face, also when the lock failed.
                    if (surface)
                        surface->Release();
                }
                if (!ok)
                    LogError("texture load error: %s", file.Name().GetText());
            }
        m_manager->ReleaseD3DTexture(m_cube);
        m_cube = handle;
        m_usage = 0;
        m_pool = D3DPOOL_MANAGED;
    }
    m_isCube = true;
    m_memorySize = 6 * TextureLevelsBytes(format, int32_t(levels), m_width, m_height);
    file.Close();
    SetName(path);
    return true;
}

// Appends the first levels of a texture to out, sized from its own top level. On false, out may
// already hold some levels, so callers drop the whole buffer.
bool GENERAL_TEXTURE::AppendLevels(IDirect3DTexture9* texture, uint32_t format, uint32_t levels,
                                   std::vector<uint8_t>& out)
{
    D3DSURFACE_DESC top{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &top)))
        return false;
    for (uint32_t level = 0; level < levels; ++level)
    {
        D3DLOCKED_RECT locked{};
        if (FAILED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
            return false;
        AppendLevel(locked, format, top.Width, top.Height, level, out);
        texture->UnlockRect(level);
    }
    return true;
}

// Saves the mirror, not the main texture, so it fails while there is none. The level count is the
// smaller of the two, so that no level is asked for that the mirror lacks.
bool GENERAL_TEXTURE::SaveT(const char* fileName)
{
    IDirect3DTexture9* mirror = FileTextureOf(m_mirror);
    if (!mirror || !fileName)
        return false;
    TextureFileHeader header;
    header.format = int32_t(m_mirrorFormat);
    header.kind = TEXTURE_FILE_KIND_2D;
    header.levels = std::min(m_levels, mirror->GetLevelCount());
    header.width = m_width;
    header.height = m_height;
    header.hasAlpha = m_hasAlpha;
    std::vector<uint8_t> file = HeaderBytes(header);
    if (!AppendLevels(mirror, m_mirrorFormat, header.levels, file))
        return false;
    return ReplaceTextureFile(fileName, file);
}

// Saves all frames converted to format; a texture with fewer than two frames is refused. The
// frames follow each other with their whole level chains, the order LoadT reads them in.
bool GENERAL_TEXTURE::SaveAnimatedT(const char* fileName, uint32_t format, bool oneLevel, bool blend, float frameRate)
{
    if (!m_animated || m_frames.GetCount() <= 1 || !fileName)
        return false;
    TextureFileHeader header;
    header.format = int32_t(format);
    header.levels = oneLevel ? 1 : m_levels;
    header.width = m_width;
    header.height = m_height;
    header.hasAlpha = m_hasAlpha;
    header.blendFrames = blend;
    header.animation = TEXTURE_FILE_ANIMATED;
    header.frames = int32_t(m_frames.GetCount());
    header.frameRate = frameRate;
    std::vector<uint8_t> file = HeaderBytes(header);
    for (uint32_t i = 0; i < m_frames.GetCount(); ++i)
    {
        ZPUID copy;
        // Each frame is converted into a temporary texture with all m_levels levels, of which only
        // header.levels are written. The copy is released before ok is tested, so a failure does
        // not leak it.
        bool ok = CopyLevelsToNewTexture(m_frames[i], copy, format, m_width, m_height, m_levels) &&
                  AppendLevels(FileTextureOf(copy), format, header.levels, file);
        m_manager->ReleaseD3DTexture(copy);
        // Nothing is written until every frame is in: the old file stays.
        if (!ok)
            return false;
    }
    return ReplaceTextureFile(fileName, file);
}

bool GENERAL_TEXTURE::SaveCubeT(const char* fileName)
{
    auto* cube = static_cast<IDirect3DCubeTexture9*>(IsLiveFileHandle(m_cube) ? m_cube.GetObject() : nullptr);
    if (!m_isCube || !cube || !fileName)
        return false;
    TextureFileHeader header;
    header.format = int32_t(m_format);
    header.kind = TEXTURE_FILE_KIND_CUBE;
    header.levels = 1;
    header.width = m_width;
    header.height = m_height;
    header.hasAlpha = m_hasAlpha;
    header.frameRate = 0.0f;
    std::vector<uint8_t> file = HeaderBytes(header);
    uint32_t levels = cube->GetLevelCount();
    bool ok = true;
    for (uint32_t level = 0; level < levels && ok; ++level)
        for (int face = 0; face < 6 && ok; ++face)
        {
            IDirect3DSurface9* surface = nullptr;
            IDirect3DSurface9* copy = nullptr;
            D3DLOCKED_RECT locked{};
            ok = SUCCEEDED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface));
            IDirect3DSurface9* readable = surface;
            // GetRenderTargetData needs a system-memory surface of the same size and format, so
            // the copy is made from the face's own description.
            if (ok && m_usage == D3DUSAGE_RENDERTARGET)
            {
                // A render target is read through a system-memory copy.
                D3DSURFACE_DESC desc{};
                ok = SUCCEEDED(surface->GetDesc(&desc)) &&
                     SUCCEEDED(m_device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                     D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
                     SUCCEEDED(m_device->GetRenderTargetData(surface, copy));
                readable = copy;
            }
            if (ok && SUCCEEDED(readable->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            {
                AppendLevel(locked, m_format, m_width, m_height, level, file);
                readable->UnlockRect();
            }
            else
                ok = false;
            // Both surfaces are released on every pass, also after a failure; ok then ends both
            // loops and no file is replaced.
            if (copy)
                copy->Release();
            if (surface)
                surface->Release();
        }
    return ok && ReplaceTextureFile(fileName, file);
}

bool GENERAL_TEXTURE::SaveVolumeT(const char* fileName, uint32_t format, bool oneLevel)
{
    auto* volume = static_cast<IDirect3DVolumeTexture9*>(IsLiveFileHandle(m_volume) ? m_volume.GetObject() : nullptr);
    if (!volume || !fileName)
        return false;
    TextureFileHeader header;
    header.format = int32_t(format);
    header.kind = TEXTURE_FILE_KIND_VOLUME;
    header.levels = oneLevel ? 1 : m_levels;
    header.width = m_width;
    header.height = m_height;
    header.hasAlpha = m_hasAlpha;
    // For a volume the frames field carries the depth.
    header.frames = int32_t(GetDepth());
    std::vector<uint8_t> file = HeaderBytes(header);
    for (uint32_t level = 0; level < header.levels; ++level)
    {
        D3DVOLUME_DESC desc{};
        D3DLOCKED_BOX box{};
        if (FAILED(volume->GetLevelDesc(level, &desc)) ||
            FAILED(volume->LockBox(level, &box, nullptr, D3DLOCK_READONLY)))
            return false;
        const auto* bytes = static_cast<const uint8_t*>(box.pBits);
        // Each level goes out as whole slices of SlicePitch bytes. desc.Depth is the depth of this
        // level, which shrinks from level to level like width and height.
        file.insert(file.end(), bytes, bytes + size_t(box.SlicePitch) * desc.Depth);
        volume->UnlockBox(level);
    }
    return ReplaceTextureFile(fileName, file);
}
