/*
 * Keeps a texture's Direct3D handles, shape, bindings and animation in step while the manager
 * makes and frees the Direct3D textures behind them. Loading and creation first give the old
 * resources back, then take new ones through the Renew methods, and SetShape records the result.
 * Handles can die at any moment the manager releases a texture, so each access goes through IsLive
 * or BaseOf. Update drives animation by calling SetFrame, which either points the main handle at a
 * frame or draws two frames into it. Extracting a cube face or volume slice fills the main
 * texture, which then becomes the active one.
 */
#include "graphics/zp_general_texture.h"

#include "files/zp_io_service.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_hash.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kTextureObjectKind = GENERAL_TEXTURE_OBJECT_KIND;
constexpr const char* kSourceName = "zp_general_texture";

// A handle that is not null may still name an object that is gone, so both tests are needed before
// the pointer is used.
bool IsLive(const ZPUID& id) { return !id.IsNull() && id.GetObject() != nullptr; }

IDirect3DBaseTexture9* BaseOf(const ZPUID& id)
{
    return IsLive(id) ? static_cast<IDirect3DBaseTexture9*>(id.GetObject()) : nullptr;
}

// Returns the text after the last dot, so "a/b.TGA" gives "TGA". A path without a dot comes back
// whole, which means a file named just "tga" is taken as that type.
const char* ExtensionOf(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot ? dot + 1 : path;
}

// One vertex of the cross-fade quad: position with rhw, colour, two
// coordinate pairs.
struct BlendVertex
{
    float x, y, z, rhw;
    uint32_t colour;
    float u0, v0, u1, v1;
};

} // namespace

GENERAL_TEXTURE::GENERAL_TEXTURE(ZP_TEXTURE_MANAGER* manager) : m_manager(manager)
{
    if (g_kernel)
    {
        g_kernel->RegisterObjectTo(this, kTextureObjectKind, m_id);
        // This is a global setting, so each texture constructed with a kernel present reads it
        // afresh for all textures.
        g_colorTextureMipDepth = g_kernel->GetIntVar("ColorTextureMipDepth", nullptr) == 1;
    }
    m_graphics = manager ? manager->GetGraphics() : nullptr;
}

GENERAL_TEXTURE::~GENERAL_TEXTURE()
{
    if (g_kernel && !m_id.IsNull())
        g_kernel->UnregisterObject(m_id);
    ReleaseResources();
    m_frames.RemoveAll();
    UnbindAll();
}

// The texture neither counts down nor deletes itself here; the manager decides what giving it back
// means.
void GENERAL_TEXTURE::Release()
{
    if (m_manager)
        m_manager->ReleaseTexture(this);
}

IDirect3DTexture9* GENERAL_TEXTURE::MainTexture()
{
    return static_cast<IDirect3DTexture9*>(BaseOf(m_main));
}

bool GENERAL_TEXTURE::IsMainHandleLive() { return IsLive(m_main); }

// Locks level 0 of the main texture, not the active handle. The lock is held even when bits is
// null, so every true result needs a matching Unlock.
bool GENERAL_TEXTURE::Lock(void** bits)
{
    IDirect3DTexture9* texture = MainTexture();
    D3DLOCKED_RECT locked{};
    if (!texture || FAILED(texture->LockRect(0, &locked, nullptr, 0)))
        return false;
    if (bits)
        *bits = locked.pBits;
    return true;
}

void GENERAL_TEXTURE::Unlock()
{
    if (IDirect3DTexture9* texture = MainTexture())
        texture->UnlockRect(0);
}

void GENERAL_TEXTURE::Bind(uint32_t stage)
{
    if (m_deviceLostMark)
        return;
    m_manager->SetTexture(this, stage);
    // Update sets this back to zero, so it counts the binds since the last Update.
    ++m_useCount;
}

// Takes the start mip from the texture's category and goes straight to LoadTextureFile whatever
// the extension. ReloadIfRequested differs: it uses the stored m_startMip and mipmap argument and
// lets ProcessResource choose the loader.
bool GENERAL_TEXTURE::Reload()
{
    uint32_t startMip = m_graphics ? uint32_t(m_graphics->GetCategoryStartMip(m_category)) : 0u;
    return LoadTextureFile(m_name.GetText(), false, startMip, true);
}

const char* GENERAL_TEXTURE::GetFormatName() { return TextureFormatName(m_format); }

// Picks the handle that stands for the texture now. Volumes and cubes answer with their own handle
// until a slice or face has been extracted into the main texture; the mirror counts only for plain
// 2D textures.
const ZPUID& GENERAL_TEXTURE::ActiveHandle()
{
    if (IsVolume())
        return m_sliceExtracted ? m_main : m_volume;
    if (m_isCube)
        return m_faceExtracted ? m_main : m_cube;
    return m_mirrorActive ? m_mirror : m_main;
}

IDirect3DBaseTexture9* GENERAL_TEXTURE::ActiveD3DTexture() { return BaseOf(ActiveHandle()); }

IDirect3DBaseTexture9* GENERAL_TEXTURE::GetD3DTexture()
{
    ReloadIfRequested();
    return GetD3DTextureNoReload();
}

// Unlike ActiveHandle, a live cube wins here even after a face was extracted, and the mirror is
// not considered.
IDirect3DBaseTexture9* GENERAL_TEXTURE::GetD3DTextureNoReload()
{
    if (m_isCube && IsLive(m_cube))
        return BaseOf(m_cube);
    return BaseOf(m_main);
}

void GENERAL_TEXTURE::SetName(const char* name)
{
    m_name = name ? name : "";
    // The hash must follow every change of the name; it ignores case, so names differing only in
    // case hash alike.
    m_nameHash = ElfHashNoCase(m_name.GetText());
}

bool GENERAL_TEXTURE::ReleaseRef()
{
    if (m_refs == 0)
        return false;
    --m_refs;
    return m_refs != 0;
}

bool GENERAL_TEXTURE::EnsureLoaded() { return m_manager->EnsureLoaded(this); }

// The mask narrows down the stages to look at, and the manager's own record confirms each one, so
// a stage that another texture has taken since is left alone.
void GENERAL_TEXTURE::UnbindAll()
{
    if (m_manager)
        for (uint32_t stage = 0; stage < TEXTURE_STAGES; ++stage)
            if ((m_stageMask & (1u << stage)) && m_manager->GetStageTexture(stage) == this)
                m_manager->SetTexture(nullptr, stage);
    m_stageMask = 0;
}

bool GENERAL_TEXTURE::IsModified() { return IsLive(ActiveHandle()) && m_modified; }

// Looks at the main handle only, so a cube with no extracted face and no live main texture is not
// ready.
bool GENERAL_TEXTURE::IsReady() { return m_ready && IsLive(m_main); }

bool GENERAL_TEXTURE::ReloadIfRequested()
{
    if (!m_reloadRequested)
        return false;
    return ProcessResource(m_name.GetText(), m_noMipMapsArg, false, m_startMip, true);
}

bool GENERAL_TEXTURE::ProcessResource(const char* path, bool noMipMaps, bool recreate, uint32_t startMip,
                                      bool createNow)
{
    // The request is cleared before anything can fail; otherwise a texture that cannot be loaded
    // would try again on every GetD3DTexture.
    m_reloadRequested = false;
    if (!m_device)
    {
        LogError("GENERAL_TEXTURE::ProcessResource : no device");
        return false;
    }
    // From here on the old Direct3D textures are given up, whatever the outcome of the load.
    // Without a device the return above leaves them in place.
    ReleaseResources();
    m_noMipMaps = noMipMaps;
    const char* extension = ExtensionOf(path ? path : "");
    if (strcasecmp(extension, "tga") == 0)
        return CreateTextureFromTgaFile(m_main, path, noMipMaps, createNow);
    if (strcasecmp(extension, "dds") == 0)
        return false;
    if (strcasecmp(extension, "t") == 0)
        return LoadTextureFile(path, noMipMaps, startMip, createNow);
    // What is left has no file type to read. It can be rebuilt only as an empty texture from its
    // remembered shape, and only if it was not loaded by name and the caller asks for that.
    if (m_loadedFromName || !recreate)
        return false;
    return CreateEmpty(m_width, m_height, m_usage, m_pool, m_isCube, m_name.GetText(), m_levels, m_format);
}

bool GENERAL_TEXTURE::CreateEmpty(uint32_t width, uint32_t height, uint32_t usage, uint32_t pool, bool cube,
                                  const char* name, uint32_t levels, uint32_t format)
{
    ReleaseResources();
    m_isCube = cube;
    if (cube)
    {
        // A cube the manager could not make leaves the texture with nothing
        // to show: report it, so callers get no texture rather than an
        // empty one.
        if (!RenewD3DCubeTexture(m_cube, format, width, levels, usage, pool, name))
            return false;
    }
    else if (!RenewD3DTexture(m_main, width, height, levels, usage, format, pool, name))
    {
        LogError("cant create texture: %d x %d", int(width), int(height));
        return false;
    }
    SetShape(width, height, levels, usage, pool, format);
    return true;
}

// The previous handle is overwritten without being released, so it must have been given back
// before this call.
void GENERAL_TEXTURE::TakeD3DTexture(const ZPUID& handle, bool cube, uint32_t width, uint32_t height,
                                     uint32_t levels, uint32_t usage, uint32_t pool, uint32_t format)
{
    m_isCube = cube;
    (cube ? m_cube : m_main) = handle;
    SetShape(width, height, levels, usage, pool, format);
}

void GENERAL_TEXTURE::SetShape(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t pool,
                               uint32_t format)
{
    m_width = width;
    m_height = height;
    m_levels = levels;
    m_format = format;
    m_usage = usage;
    m_pool = pool;
    m_memorySize = TextureLevelsBytes(format, int32_t(levels), width, height);
    m_hasAlpha = TextureFormatHasAlpha(format) && format <= 8;
    // SetLOD reads m_pool, so the pool has to be stored before this call.
    SetLOD(0);
}

bool GENERAL_TEXTURE::RenewD3DTexture(ZPUID& handle, uint32_t width, uint32_t height, uint32_t levels,
                                      uint32_t usage, uint32_t format, uint32_t pool, const char* name)
{
    // Tested before the release, so a lost device does not cost the texture its old handle with
    // nothing to replace it.
    if (m_manager->IsDeviceLost())
        return false;
    m_manager->ReleaseD3DTexture(handle);
    ZPUID made = m_manager->MakeD3DTexture(width, height, levels, usage, format, pool, name);
    // The old texture is already given back at this point; a false result therefore leaves the
    // caller without a usable one.
    if (made.IsNull())
        return false;
    handle = made;
    return true;
}

bool GENERAL_TEXTURE::RenewD3DCubeTexture(ZPUID& handle, uint32_t format, uint32_t size, uint32_t levels,
                                          uint32_t usage, uint32_t pool, const char* name)
{
    if (m_manager->IsDeviceLost())
        return false;
    m_manager->ReleaseD3DTexture(handle);
    ZPUID made = m_manager->MakeD3DCubeTexture(format, size, levels, usage, pool, name);
    if (made.IsNull())
        return false;
    handle = made;
    return true;
}

// Gives back the Direct3D textures and clears the animation, the bindings and the memory size.
// Width, height, levels, format, usage and pool stay, because ProcessResource recreates an empty
// texture from them.
void GENERAL_TEXTURE::ReleaseResources()
{
    if (m_manager)
    {
        // An animated texture without blending has only a copy of a frame's handle in m_main, and
        // the loop below releases that frame; releasing it here too would give it back twice. With
        // blending, m_main is a separate texture that the frames are drawn into.
        if (!m_keepMainHandle && !(m_animated && !m_blendFrames))
            m_manager->ReleaseD3DTexture(m_main);
        m_manager->ReleaseD3DTexture(m_volume);
        m_manager->ReleaseD3DTexture(m_cube);
        m_manager->ReleaseD3DTexture(m_mirror);
        for (uint32_t i = 0; i < m_frames.GetCount(); ++i)
            m_manager->ReleaseD3DTexture(m_frames[i]);
    }
    m_frames.RemoveAll();
    m_animated = false;
    UnbindAll();
    m_memorySize = 0;
    m_modified = false;
}

void GENERAL_TEXTURE::SetFrames(const CDynamicArray<ZPUID>& frames, float framesPerSecond, bool blend)
{
    // Must come before the new flags are stored, because it uses the old m_animated and
    // m_blendFrames to tell whether m_main is a texture of its own.
    ReleaseResources();
    for (uint32_t i = 0; i < frames.GetCount(); ++i)
        m_frames.Add(frames[i]);
    m_framesPerSecond = framesPerSecond;
    m_blendFrames = blend;
    m_animated = true;
    m_currentFrame = 0;
    m_frameTime = 0.0f;
    SetFrame(0);
}

void GENERAL_TEXTURE::Update()
{
    if (m_deviceLostMark)
        return;
    m_useCount = 0;
    if (!m_animated)
        return;
    float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    m_frameTime += step;
    float period = m_framesPerSecond != 0.0f ? 1.0f / m_framesPerSecond : 0.0f;
    // One update moves on by at most one frame. At 10 frames per second the period is 0.1, so a
    // frame time of 0.25 becomes 0.05, the next frame is shown and the blend factor is 0.5. A rate
    // of zero gives period 0 and holds the frame.
    if (m_frameTime >= period && period > 0.0f)
    {
        // The remainder of the division, exactly: taking whole periods off
        // as a product loses the remainder once the quotient passes the
        // float's precision (a high frame rate, a long step), leaving a
        // frame time below zero or past the period and a blend factor far
        // outside 0..1.
        m_frameTime = std::fmod(m_frameTime, period);
        uint32_t count = m_frames.GetCount();
        m_currentFrame = count ? (m_currentFrame + 1) % count : 0;
        SetFrame(m_currentFrame);
    }
    m_blendFactor = period != 0.0f ? m_frameTime / period : 0.0f;
    // The mix changes on every update, not just when the frame does, so a blended texture is drawn
    // again once its new factor is known.
    if (m_blendFrames)
        SetFrame(m_currentFrame);
}

// Without blending, showing a frame is only a change of handle. With blending, the current and the
// next frame are drawn into every level of the main texture; true is also returned when that
// drawing is skipped, for example because the texture is not used this frame.
bool GENERAL_TEXTURE::SetFrame(uint32_t frame)
{
    if (m_deviceLostMark || !m_device || !m_animated)
        return false;
    if (frame >= m_frames.GetCount() || !IsLive(m_frames[frame]))
        return false;
    if (!m_blendFrames)
    {
        m_main = m_frames[frame];
        return true;
    }
    if (!m_graphics || !m_usedThisFrame)
        return true;
    // The last frame blends into the first, so the animation loops without a jump.
    uint32_t next = frame + 1 >= m_frames.GetCount() ? 0 : frame + 1;
    IDirect3DTexture9* target = MainTexture();
    // SaveRenderTarget comes last in the test, so a return for one of the other reasons leaves no
    // saved target to restore.
    if (!target || !IsLive(m_frames[next]) || !m_graphics->SaveRenderTarget())
        return true;
    // Direct3D 9 wants a depth surface at least as large as the render target, and this drawing
    // needs none.
    m_device->SetDepthStencilSurface(nullptr);
    // The texture must not be sampled from a stage while its own levels are render targets.
    UnbindAll();
    // Alpha is 255 at the start of a frame and falls as the next one nears: a blend factor of 0.25
    // gives 255 - 63 = 192, so factor is 0xC0FFFFFF.
    uint32_t alpha = 255u - uint32_t(std::trunc(m_blendFactor * 255.0f));
    uint32_t factor = (alpha << 24) | 0x00ffffffu;
    uint32_t width = m_width;
    uint32_t height = m_height;
    for (uint32_t level = 0; level < m_levels; ++level)
    {
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(target->GetSurfaceLevel(level, &surface)) && surface)
        {
            m_device->SetRenderTarget(0, surface);
            m_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000u, 1.0f, 0);
            m_graphics->SetViewport(RECT{0, 0, LONG(width), LONG(height)});
            int32_t technique = m_graphics->BeginTechnique("multiframedblend", -1);
            m_manager->SetTexture(nullptr, 0);
            // The frames are bare Direct3D textures that the manager's SetTexture cannot take, so
            // they are set on the device directly, and the manager is then told to forget what it
            // knew of both stages.
            m_device->SetTexture(0, BaseOf(m_frames[frame]));
            m_device->SetTexture(1, BaseOf(m_frames[next]));
            m_manager->ForgetStage(0);
            m_manager->ForgetStage(1);
            m_graphics->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
            m_device->SetPixelShader(nullptr);
            // The declaration's position is in pixels of the level; its
            // program maps it through the viewport set above.
            m_graphics->SetVertexDeclById(3);
            float w = float(width);
            float h = float(height);
            BlendVertex quad[4] = {{0, 0, 0.5f, 1.0f, factor, 0, 0, 0, 0},
                                   {w, 0, 0.5f, 1.0f, factor, 1, 0, 1, 0},
                                   {0, h, 0.5f, 1.0f, factor, 0, 1, 0, 1},
                                   {w, h, 0.5f, 1.0f, factor, 1, 1, 1, 1}};
            m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(BlendVertex));
            m_graphics->EndTechnique("multiframedblend", technique);
            // GetSurfaceLevel added a reference; keeping it would hold the texture alive after its
            // release.
            surface->Release();
        }
        // Each level is half the one before but never below 1, so 256 x 64 goes through 4 x 1 and
        // 2 x 1 down to 1 x 1.
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    m_graphics->RestoreRenderTarget();
    // Both stages are emptied so that the frame textures do not stay bound after the drawing.
    m_manager->SetTexture(nullptr, 0);
    m_manager->SetTexture(nullptr, 1);
    return true;
}

void GENERAL_TEXTURE::SetLOD(uint32_t lod)
{
    // Direct3D 9 honours a level of detail only on managed textures; for other pools just the
    // number is remembered.
    if (m_pool == D3DPOOL_MANAGED)
    {
        if (IDirect3DBaseTexture9* mirror = BaseOf(m_mirror))
            mirror->SetLOD(lod);
        if (IDirect3DBaseTexture9* main = BaseOf(m_main))
            main->SetLOD(lod);
        for (uint32_t i = 0; i < m_frames.GetCount(); ++i)
            if (IDirect3DBaseTexture9* frame = BaseOf(m_frames[i]))
                frame->SetLOD(lod);
    }
    m_lod = lod;
}

uint32_t GENERAL_TEXTURE::GetDepth()
{
    IDirect3DBaseTexture9* base = BaseOf(m_volume);
    D3DVOLUME_DESC desc{};
    if (!base || FAILED(static_cast<IDirect3DVolumeTexture9*>(base)->GetLevelDesc(0, &desc)))
        return 0;
    return desc.Depth;
}

void GENERAL_TEXTURE::LogCopyError(int line) { LogError("ERROR: %s, %d", kSourceName, line); }

// Copies one face, 0 to 5, with all its levels into a new managed main texture. On success
// m_faceExtracted makes that texture the active one, while the cube itself is kept.
bool GENERAL_TEXTURE::ExtractCubeFace(int32_t face)
{
    IDirect3DBaseTexture9* base = BaseOf(m_cube);
    if (!m_isCube || !base || face < 0 || face > 5)
        return false;
    auto* cube = static_cast<IDirect3DCubeTexture9*>(base);
    m_manager->ReleaseD3DTexture(m_main);
    if (!RenewD3DTexture(m_main, m_width, m_height, m_levels, 0, m_format, D3DPOOL_MANAGED, m_name.GetText()))
    {
        LogCopyError(__LINE__);
        return false;
    }
    m_memorySize = TextureLevelsBytes(m_format, int32_t(m_levels), m_width, m_height);
    // D3DX turns pixels equal to the key into transparent black, and a key of 0 switches this off.
    // With the setting on, opaque black pixels become transparent.
    D3DCOLOR key = g_kernel && g_kernel->GetIntVar("gOpaqueColorKey", nullptr) != 0 ? 0xff000000u : 0u;
    IDirect3DTexture9* main = MainTexture();
    for (uint32_t level = 0; level < m_levels; ++level)
    {
        IDirect3DSurface9* source = nullptr;
        IDirect3DSurface9* dest = nullptr;
        HRESULT result = cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &source);
        if (SUCCEEDED(result))
            result = main->GetSurfaceLevel(level, &dest);
        // Each step runs only if the one before succeeded, and the surfaces obtained are released
        // either way before the result is judged.
        if (SUCCEEDED(result))
            result = D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, nullptr,
                                                D3DX_FILTER_TRIANGLE, key);
        if (source)
            source->Release();
        if (dest)
            dest->Release();
        if (FAILED(result))
        {
            LogCopyError(__LINE__);
            // A face copied only in part is not kept: the new main texture goes back and its size
            // is no longer counted.
            m_manager->ReleaseD3DTexture(m_main);
            m_memorySize = 0;
            return false;
        }
    }
    m_faceExtracted = true;
    m_extractedFace = face;
    return true;
}

// IsVolume answers false in this class, so this does its work only for a derived class that
// overrides it.
void GENERAL_TEXTURE::ExtractVolumeSlice()
{
    IDirect3DBaseTexture9* base = BaseOf(m_volume);
    if (!IsVolume() || !base)
        return;
    auto* volume = static_cast<IDirect3DVolumeTexture9*>(base);
    m_manager->ReleaseD3DTexture(m_main);
    if (!RenewD3DTexture(m_main, m_width, m_height, 1, 0, m_format, D3DPOOL_MANAGED, m_name.GetText()))
    {
        LogCopyError(__LINE__);
        return;
    }
    m_memorySize = TextureLevelsBytes(m_format, 1, m_width, m_height);
    IDirect3DTexture9* main = MainTexture();
    D3DLOCKED_BOX box{};
    if (SUCCEEDED(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY)))
    {
        IDirect3DSurface9* dest = nullptr;
        if (SUCCEEDED(main->GetSurfaceLevel(0, &dest)))
        {
            RECT source{0, 0, LONG(m_width), LONG(m_height)};
            // The locked box starts with the first slice, so reading height rows at RowPitch from
            // pBits copies slice 0 alone. Sizes match, so no filter is needed.
            D3DXLoadSurfaceFromMemory(dest, nullptr, nullptr, box.pBits, ToD3DFormat(m_format), UINT(box.RowPitch),
                                      nullptr, &source, D3DX_FILTER_NONE, 0);
            dest->Release();
        }
        volume->UnlockBox(0);
    }
    m_sliceExtracted = true;
}

bool GENERAL_TEXTURE::Unload()
{
    if (m_unloaded)
        return false;
    m_unloaded = true;
    // The size is saved and taken off the total first, because ReleaseResources sets m_memorySize
    // to zero. The m_unloaded test above keeps a second call from subtracting again.
    m_savedMemorySize = m_memorySize;
    g_totalTextureBytes -= m_memorySize;
    ReleaseResources();
    return true;
}

bool GENERAL_TEXTURE::ReloadAfterUnload()
{
    if (m_unloaded)
    {
        Reload();
        m_unloaded = false;
        // Adds back exactly what Unload took off, which keeps the total balanced whatever size
        // m_memorySize has after the reload.
        g_totalTextureBytes += m_savedMemorySize;
    }
    return true;
}

bool GENERAL_TEXTURE::CopyToTexture(GENERAL_TEXTURE* other)
{
    if (!other || !m_device)
        return false;
    IDirect3DBaseTexture9* source = BaseOf(m_main);
    IDirect3DBaseTexture9* dest = BaseOf(other->m_main);
    if (!source || !dest)
        return false;
    // UpdateTexture copies from a system-memory texture to one in the default pool; other pool
    // pairs fail and give false. Only the two main textures take part.
    return SUCCEEDED(m_device->UpdateTexture(source, dest));
}
