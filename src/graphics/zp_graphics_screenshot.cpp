// Screenshots and screen copies of the graphics service: the back buffer as
// a numbered TGA file, as a texture or a texture file, and the levels of a
// render-target texture copied into a texture whose pixels can be read.

#include "graphics/zp_graphics.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics_2d_state.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Names run from shot_0000.tga to shot_9999.tga, which is as far as the four digits of the pattern
// reach.
constexpr uint32_t kScreenshotNames = 10000;
constexpr uint32_t kHeaderBytes = 18;

// The header template: uncompressed true colour, 32 bits, origin bottom left.
void FillHeader(uint8_t header[kHeaderBytes], uint32_t width, uint32_t height)
{
    // The bytes left at zero count too: no identification text and no colour map, so the pixels
    // start right after the 18 bytes, and a zero descriptor, which means bottom-left origin and no
    // alpha bits.
    std::memset(header, 0, kHeaderBytes);
    header[2] = 2;
    // Sizes are 16-bit, low byte first: a width of 1920 is 0x0780 and is stored as 0x80, 0x07. A
    // side above 65535 does not fit.
    header[12] = uint8_t(width & 0xff);
    header[13] = uint8_t(width >> 8);
    header[14] = uint8_t(height & 0xff);
    header[15] = uint8_t(height >> 8);
    header[16] = 32;
}

// Returns null for a null texture, a missing device texture, or a cube or volume texture, which
// must not be cast to IDirect3DTexture9. No reference is added here, so callers do not release the
// result.
IDirect3DTexture9* PlainTexture(GENERAL_TEXTURE* texture)
{
    IDirect3DBaseTexture9* base = texture ? texture->GetD3DTextureNoReload() : nullptr;
    return base && base->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9*>(base) : nullptr;
}

} // namespace

// Builds the whole picture in memory and writes it in one call under the first free name. The
// source must have 4 bytes per pixel. On failure name stays empty, which is how callers learn that
// there is no file.
bool WriteScreenshotFile(const uint8_t* bits, int32_t pitch, uint32_t width, uint32_t height, char (&name)[32])
{
    name[0] = 0;
    char candidate[32];
    OsFile file;
    for (uint32_t n = 0; n < kScreenshotNames && !file.IsOpen(); ++n)
    {
        std::snprintf(candidate, sizeof candidate, "shot_%04u.tga", n);
        if (IsNameTaken(candidate))
            continue;
        // A file made between the look and the creation is not replaced.
        if (!file.Open(candidate, GENERIC_WRITE, CREATE_NEW))
        {
            ZP_LOG_CHECK_FAILED("zp_graphics");
            return false;
        }
    }
    // Reached with no open file when all the names are taken.
    if (!file.IsOpen())
    {
        ZP_LOG_CHECK_FAILED("zp_graphics");
        return false;
    }
    size_t rowBytes = size_t(width) * 4;
    // For 1920 x 1080 a row is 7680 bytes and the buffer 18 + 8294400 = 8294418.
    std::vector<uint8_t> bytes(kHeaderBytes + rowBytes * height);
    FillHeader(bytes.data(), width, height);
    uint8_t* out = bytes.data() + kHeaderBytes;
    // Starts one row past the end and steps back before each copy, because the surface is top-down
    // and the file bottom-up. With 3 rows and a pitch of 16 the offsets read are 32, 16, 0. Rows
    // go one at a time since the pitch may exceed rowBytes.
    const uint8_t* row = bits + int64_t(height) * pitch;
    for (uint32_t y = 0; y < height; ++y, out += rowBytes)
    {
        row -= pitch;
        std::memcpy(out, row, rowBytes);
    }
    // A full disk or a file-size limit leaves no cut picture behind.
    bool written = file.Write(bytes.data(), bytes.size(), nullptr);
    // The error code is taken before Close, which could replace it.
    DWORD error = GetLastError();
    // Close runs whether or not the write worked, so that the file can be deleted below. A failed
    // Close after a good write counts as a failed write.
    if (!file.Close() && written)
    {
        written = false;
        error = GetLastError();
    }
    if (!written)
    {
        DeleteFileA(candidate);
        LogError("Screenshot \"%s\" not written: %s", candidate,
                 error == ERROR_DISK_FULL ? "the disk is full or the file too large" : "write error");
        return false;
    }
    std::memcpy(name, candidate, sizeof name);
    return true;
}

// Leaves the file name in m_2d->lastScreenshot, cleared first so that a failure does not show the
// name of an earlier picture.
void ZP_GRAPHICS::TakeScreenshot()
{
    m_2d->lastScreenshot[0] = 0;
    if (!m_device)
        return;
    D3DFORMAT format = m_present.BackBufferFormat;
    // WriteScreenshotFile copies 4 bytes per pixel unchanged, and both of these formats already
    // have the blue, green, red order of a TGA file. For other formats the screen goes to a
    // texture file instead, and lastScreenshot stays empty.
    if (format != D3DFMT_X8R8G8B8 && format != D3DFMT_A8R8G8B8)
    {
        SaveScreenToTextureFile(m_width, m_height, "shot_temp.t");
        LogError("to make screenshot switch display to 32 bits mode");
        return;
    }
    IDirect3DSurface9* target = nullptr;
    if (FAILED(m_device->GetRenderTarget(0, &target)) || !target)
    {
        ZP_LOG_CHECK_FAILED("zp_graphics");
        return;
    }
    IDirect3DSurface9* copy = nullptr;
    // GetRenderTargetData needs a system-memory surface with the size and format of the render
    // target.
    if (FAILED(m_device->CreateOffscreenPlainSurface(UINT(m_width), UINT(m_height), format, D3DPOOL_SYSTEMMEM, &copy,
                                                     nullptr)) ||
        !copy)
    {
        target->Release();
        ZP_LOG_CHECK_FAILED("zp_graphics");
        return;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(m_device->GetRenderTargetData(target, copy)) || FAILED(copy->LockRect(&locked, nullptr, 0)))
    {
        copy->Release();
        target->Release();
        ZP_LOG_CHECK_FAILED("zp_graphics");
        return;
    }
    target->Release();
    // The bits are valid only while the surface is locked, so the file is written before
    // UnlockRect.
    WriteScreenshotFile(static_cast<const uint8_t*>(locked.pBits), locked.Pitch, uint32_t(m_width),
                        uint32_t(m_height), m_2d->lastScreenshot);
    copy->UnlockRect();
    copy->Release();
}

// The pointer refers to the service's own buffer, which the next screenshot overwrites. An empty
// string means that no TGA file was written.
const char* ZP_GRAPHICS::TakeScreenshotNow()
{
    TakeScreenshot();
    return m_2d->lastScreenshot;
}

// A width or height of 0 means the size of the screen. The caller owns the returned texture and
// must release it; failure gives null with nothing left to release.
GENERAL_TEXTURE* ZP_GRAPHICS::CopyScreenToTexture(int32_t width, int32_t height)
{
    if (width == 0)
        width = m_width;
    if (height == 0)
        height = m_height;
    GENERAL_TEXTURE* texture =
        width > 0 && height > 0 && m_device
            ? m_textureManager->CreateTexture(4, uint32_t(width), uint32_t(height), 1, true, false, false, true)
            : nullptr;
    IDirect3DTexture9* plain = PlainTexture(texture);
    if (!plain)
    {
        if (texture)
            texture->Release();
        ZP_LOG_CHECK_FAILED("zp_graphics");
        return nullptr;
    }
    IDirect3DSurface9* level = nullptr;
    IDirect3DSurface9* target = nullptr;
    // The && chain stops at the first failure, so level and target may still be null below and are
    // tested before release.
    bool ok = SUCCEEDED(plain->GetSurfaceLevel(0, &level)) && level &&
              SUCCEEDED(m_device->GetRenderTarget(0, &target)) && target &&
              SUCCEEDED(m_device->StretchRect(target, nullptr, level, nullptr, D3DTEXF_NONE));
    if (level)
        level->Release();
    if (target)
        target->Release();
    if (!ok)
    {
        texture->Release();
        ZP_LOG_CHECK_FAILED("zp_graphics");
        return nullptr;
    }
    return texture;
}

bool ZP_GRAPHICS::SaveScreenToTextureFile(int32_t width, int32_t height, const char* name)
{
    if (!name)
        return false;
    GENERAL_TEXTURE* texture = CopyScreenToTexture(width, height);
    if (!texture)
        return false;
    // A failed mirror or write leaves the file as it was; the caller only
    // learns whether the screen could be copied.
    if (texture->MakeMirror(4))
        texture->SaveT(name);
    texture->Release();
    return true;
}

// Copies level by level from the video-memory source into the readable destination.
// GetRenderTargetData requires matching level sizes and formats. A level that either texture lacks
// is skipped and does not count as a failure; a failed copy stops the loop and leaves the earlier
// levels copied.
bool ZP_GRAPHICS::CopyTextureLevels(GENERAL_TEXTURE* destination, GENERAL_TEXTURE* source)
{
    if (!destination || !source || !m_device)
        return false;
    for (uint32_t i = 0; i < source->GetLevelCount(); ++i)
    {
        IDirect3DTexture9* from = PlainTexture(source);
        IDirect3DTexture9* to = PlainTexture(destination);
        IDirect3DSurface9* fromLevel = nullptr;
        IDirect3DSurface9* toLevel = nullptr;
        if (from)
            from->GetSurfaceLevel(i, &fromLevel);
        if (to)
            to->GetSurfaceLevel(i, &toLevel);
        bool ok = !fromLevel || !toLevel || SUCCEEDED(m_device->GetRenderTargetData(fromLevel, toLevel));
        if (fromLevel)
            fromLevel->Release();
        if (toLevel)
            toLevel->Release();
        if (!ok)
            return false;
    }
    return true;
}
