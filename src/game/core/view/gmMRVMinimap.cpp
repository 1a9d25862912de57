// The world map's minimap: a background rendered once per turn from above
// (kept as pixels to survive a device loss), and the picture composed from
// it with the hex map's territory, the land picture, the signs of towns,
// units and quest spots and the outline of the camera's view.

#include "game/core/view/gmMRVCoreView.h"

#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVInterface.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_clip.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_cpu.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"
#include "scene/zp_scene.h"

#include <Headers/igui.h>
#include <Headers/zp_igobject.h>

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// Builds the world map's minimap in two stages: a background rendered at most once per turn unless
// its pixels are lost, and a picture composed over it whenever something asks for a redraw. The
// per-frame path advances the fog and the hex map's pending redraws, makes good missing textures,
// then composes and hands the picture to the GUI window. Pending, redraw and valid flags in the
// shared minimap state link these steps, and a failed step leaves its request standing for a later
// call. The background must exist before the picture, because composing samples it.
constexpr int32_t kMinimapSide = 256;
// 32-bit ARGB without alpha use: the background, its copy and the picture.
constexpr int32_t kMinimapFormat = 4;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The world-map screen's minimap window and the message binding its
// picture.
constexpr int32_t kMinimapWindow = 1101;
constexpr uint32_t kMsgSetBackSource = 64;
// Scene-object types the background keeps: meshes, the hex map and render
// proxies.
constexpr uint32_t kTypeMesh = 3;
constexpr uint32_t kTypeHexmap = 53;
constexpr uint32_t kTypeRenderProxy = 55;
constexpr uint32_t kFlagBit10 = 0x400u;
constexpr uint32_t kFlagsCleared = 0x900000u;
constexpr uint32_t kFlagHidden = 0x1000000u;
// The part of the screen the HUD's top bar covers.
constexpr float kScreenTopBar = 0.068359375f;

// Callers test this before they dereference MinimapGraphics(), which can be null. A lost device
// counts as not ready, so no texture is created or drawn to during the loss.
bool MinimapGraphicsReady()
{
    ZP_GRAPHICS* graphics = MinimapGraphics();
    return graphics && graphics->GetDevice() && !graphics->IsDeviceLost();
}

// The wrapper and the D3D texture inside it are tested separately: a wrapper that holds no D3D
// texture counts as missing. Whether the contents are usable is a different question, answered by
// the valid flags.
bool HasDeviceTexture(GENERAL_TEXTURE* texture) { return texture && texture->GetD3DTextureNoReload(); }

// The background becomes the render target, cleared to opaque black in a
// begun scene; false, with the target given back, when it cannot.
bool BeginBackgroundPass(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* background)
{
    if (!graphics.SaveRenderTarget())
        return false;
    if (!graphics.SetRenderTarget(background, nullptr, nullptr))
    {
        // The old target was already saved, so it has to be given back here to keep saves and
        // restores paired.
        graphics.RestoreRenderTarget();
        return false;
    }
    graphics.BeginScene();
    graphics.Clear(D3DCLEAR_TARGET, kOpaqueBlack, 1.0f, 0, nullptr);
    return true;
}

// Takes the pointer by reference and nulls it, so the creation code's null tests make a new
// texture next time. Empty slots are accepted, which makes repeated release harmless.
void ReleaseTextureSlot(GENERAL_TEXTURE*& slot)
{
    if (slot)
    {
        slot->UnbindAll();
        slot->Release();
    }
    slot = nullptr;
}

// The GUI's scaling flag off and no programs while the picture is drawn in
// its own pixels; the flag is restored on the way out.
class MinimapDrawScope
{
public:
    // m_saved is initialised from m_flag, so m_flag must stay declared first: members are
    // initialised in declaration order. A null flag pointer is allowed and then nothing is saved
    // or written back. The shaders cleared below are not put back by the destructor.
    explicit MinimapDrawScope(ZP_GRAPHICS& graphics) : m_flag(graphics.GetGuiScaleFlag()), m_saved(m_flag ? *m_flag : 0)
    {
        if (m_flag)
            *m_flag = 0;
        graphics.SetVertexShader(nullptr);
        graphics.SetPixelShader(nullptr);
    }
    ~MinimapDrawScope()
    {
        if (m_flag)
            *m_flag = m_saved;
    }
    // A copy would write the saved flag back a second time, possibly after other code had changed
    // it.
    MinimapDrawScope(const MinimapDrawScope&) = delete;
    MinimapDrawScope& operator=(const MinimapDrawScope&) = delete;

private:
    uint8_t* m_flag;
    uint8_t m_saved;
};

// The hex map's readers see the minimap pass while this lives.
class MinimapPassScope
{
public:
    explicit MinimapPassScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~MinimapPassScope() { m_flag = false; }
    MinimapPassScope(const MinimapPassScope&) = delete;
    MinimapPassScope& operator=(const MinimapPassScope&) = delete;

private:
    // Bound by reference, so the flag's owner must outlive the scope.
    bool& m_flag;
};

// The default stands when there is no kernel, the variable is not found, or its value is NaN or
// infinite. The value is not clamped here; MinimapColour limits it when it becomes an alpha.
float MinimapCameraFadeSetting()
{
    float value = 0.75f;
    if (g_kernel)
    {
        bool found = false;
        const float read = g_kernel->GetFloatVar("MinimapCameraFade", &found);
        if (found && std::isfinite(read))
            value = read;
    }
    return value;
}

void FillRect(ZP_GRAPHICS& graphics, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
{
    // Right and bottom are exclusive, so 96 to 105 fills 9 pixels. Only the colour target is
    // cleared, so the depth and stencil arguments have no effect.
    const RECT rect{left, top, right, bottom};
    graphics.Clear(D3DCLEAR_TARGET, colour, 1.0f, 0, &rect);
}

// Leaves the sign bound to stage 0, so callers unbind it once their last sign is drawn.
void DrawSign(ZP_GRAPHICS& graphics, const char* technique, GENERAL_TEXTURE* sign, const RECT& rect,
              uint32_t colour)
{
    graphics.SetTexture(sign, 0);
    graphics.BeginTechnique(technique, -1);
    graphics.DrawTexturedRect(rect, colour, nullptr);
    graphics.EndTechnique(technique, -1);
}

} // namespace

// Can still return null when neither source has a graphics object.
ZP_GRAPHICS* MinimapGraphics()
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    return graphics ? graphics : g_graphics;
}

// Packs the channels as ARGB, each rounded to the nearest of 0 to 255. For example, 0.8 gives
// 204.5, cut to 204, so an opaque grey of 0.8 becomes 0xFFCCCCCC.
uint32_t CoreView::MinimapColour(float r, float g, float b, float a)
{
    auto channel = [](float v) -> uint32_t {
        // Written as a negated test so that NaN also lands here and gives 0; it would fail a plain
        // v <= 0 test and reach the integer conversion.
        if (!(v > 0.0f))
            return 0;
        if (v >= 1.0f)
            return 255;
        return uint32_t(v * 255.0f + 0.5f);
    };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Maps world x and z to picture pixels, with z turned over so that world z 0 lies at the bottom
// edge. On a 256-pixel picture of a 512-unit map, x 128 and z 128 give px 64 and py 192. On false
// px and py are left unchanged.
bool CoreView::MinimapPoint(float spanW, float spanH, int32_t w, int32_t h, float x, float z, int32_t& px,
                             int32_t& py)
{
    const int32_t W = int32_t(spanW), H = int32_t(spanH);
    // A map one cell wide or high has no extent to divide by.
    if (W <= 0 || H <= 0 || !std::isfinite(x) || !std::isfinite(z))
        return false;
    const double fx = double(w) * double(x) / double(W);
    const double fy = double(h) - double(h) * double(z) / double(H);
    // Converting a double outside the int32_t range is undefined, so far-off points are clamped
    // first. The limit is far beyond the picture, so such points stay off it, and adding a sign's
    // few pixels cannot overflow.
    px = int32_t(std::clamp(fx, -1e6, 1e6));
    py = int32_t(std::clamp(fy, -1e6, 1e6));
    return true;
}

ZPUID CoreView::GetMinimapPicture() const
{
    // An empty id is returned until the picture texture has been created.
    return minimap.minimapTexture ? minimap.minimapTexture->GetId() : ZPUID();
}

// Without "all", the pixel backup and the copy texture survive, so RenderMinimap can rebuild this
// turn's background without rendering the scene again. With "all" they go too, and the next
// background needs a full render.
void CoreView::ReleaseMinimapTextures(bool all)
{
    ReleaseTextureSlot(minimap.minimapBackground);
    ReleaseTextureSlot(minimap.minimapTexture);
    ReleaseTextureSlot(minimap.minimapFogTexture);
    minimap.minimapBackgroundValid = false;
    minimap.minimapTextureValid = false;
    minimap.minimapFogValid = false;
    if (all)
    {
        ReleaseTextureSlot(minimap.minimapCopy);
        minimap.minimapPixels.clear();
        minimap.minimapPixelsWidth = minimap.minimapPixelsHeight = 0;
    }
}

// Takes the cheapest source that works: the existing background, then the backed-up pixels, then a
// full render. The first two are tried only while the turn matches the recorded one; a new turn
// goes straight to the full render.
bool CoreView::RenderMinimap()
{
    if (!MinimapGraphicsReady())
        return false;
    ZP_GRAPHICS& graphics = *MinimapGraphics();
    if (minimap.minimapTurn == core.turnNumber)
    {
        if (HasDeviceTexture(minimap.minimapBackground) && minimap.minimapBackgroundValid)
            return true;
        if (!minimap.minimapPixels.empty() && RestoreMinimapBackground())
            return true;
        // The device may have been lost during the restore attempt, so it is tested again before
        // the full render.
        if (!MinimapGraphicsReady())
            return false;
    }
    return RenderMinimapBackground(graphics);
}

// Requires a graphics object, which RenderMinimap has already checked. It draws the saved pixels
// into the background through the copy texture, and any false return sends RenderMinimap on to a
// full render.
bool CoreView::RestoreMinimapBackground()
{
    ZP_GRAPHICS& graphics = *MinimapGraphics();
    if (!minimap.minimapBackground)
        minimap.minimapBackground =
            graphics.CreateTexture(kMinimapFormat, kMinimapSide, kMinimapSide, 1, true, false, false, false);
    if (!HasDeviceTexture(minimap.minimapBackground))
        return false;
    const uint32_t w = minimap.minimapBackground->GetWidth(), h = minimap.minimapBackground->GetHeight();
    if (!minimap.minimapCopy)
        minimap.minimapCopy = graphics.CreateTexture(kMinimapFormat, int32_t(w), int32_t(h), 1, false, false, false, false);
    if (!HasDeviceTexture(minimap.minimapCopy))
        return false;
    // Pixels are written back only at the size they were read at.
    if (minimap.minimapPixelsWidth != minimap.minimapCopy->GetWidth() || minimap.minimapPixelsHeight != minimap.minimapCopy->GetHeight() ||
        minimap.minimapPixels.size() != size_t(minimap.minimapPixelsWidth) * minimap.minimapPixelsHeight * 4)
        return false;
    if (!minimap.minimapCopy->SetPixels(reinterpret_cast<const uint32_t*>(minimap.minimapPixels.data()), minimap.minimapPixelsWidth,
                                minimap.minimapPixelsHeight, false))
        return false;
    if (!BeginBackgroundPass(graphics, minimap.minimapBackground))
        return false;
    {
        MinimapDrawScope flat(graphics);
        const RECT all{0, 0, LONG(w), LONG(h)};
        DrawSign(graphics, "copy", minimap.minimapCopy, all, kWhite);
        // The copy is unbound so that it does not stay in stage 0 for later drawing or for the
        // next backup, which writes to it.
        graphics.SetTexture(nullptr, 0);
    }
    graphics.RestoreRenderTarget();
    // The recorded turn and the render count stay as they are: the pixels belong to the turn
    // already recorded.
    minimap.minimapBackgroundValid = true;
    graphics.EndScene();
    return true;
}

// Failure is possible only before the pass begins. After that the method runs to the end, so the
// target and the scene are given back on the single way out. Object flags and lighting are changed
// for the render and put back afterwards.
bool CoreView::RenderMinimapBackground(ZP_GRAPHICS& graphics)
{
    if (!minimap.minimapBackground)
        minimap.minimapBackground =
            graphics.CreateTexture(kMinimapFormat, kMinimapSide, kMinimapSide, 1, true, false, false, false);
    if (!HasDeviceTexture(minimap.minimapBackground))
        return false;
    if (!BeginBackgroundPass(graphics, minimap.minimapBackground))
        return false;
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (map && g_geometry)
    {
        HexRect extent;
        map->GetMapExtent(extent);
        const int32_t W = int32_t(extent.maxX - extent.minX), H = int32_t(extent.maxZ - extent.minZ);
        // The hex map's subtree, with everything but the ground hidden.
        CDynamicArray<ZPUID> objects;
        const ZPUID mapId = map->uid;
        if (g_scene)
            g_scene->CollectObjects(objects, &mapId, -1, nullptr, nullptr);
        // With no collected objects the map itself still goes through the flag changes and their
        // undoing.
        if (objects.IsEmpty())
            objects.Add(mapId);
        // Runs parallel to objects, index for index, so the list must not change until the flags
        // are restored.
        std::vector<uint32_t> savedFlags(objects.GetCount(), 0);
        for (uint32_t i = 0; i < objects.GetCount(); ++i)
            if (ZPIGObject* object = ZPIGObject::FromUid(objects[i]))
            {
                savedFlags[i] = object->dwflags;
                // The flags are cleared on the kept types too, and the hidden bit is then added to
                // the rest. The saved value brings all of it back later.
                object->dwflags &= ~(kFlagBit10 | kFlagsCleared);
                const uint32_t type = objects[i].kind;
                if (type != kTypeMesh && type != kTypeHexmap && type != kTypeRenderProxy)
                    object->dwflags |= kFlagHidden;
            }
        if (W > 0 && H > 0)
        {
            MinimapPassScope pass(minimap.drawingMinimap);
            // Eye and target share x and z, so the view is straight down on the map's middle. W /
            // 2 is an integer division: a width of 401 puts the camera at 200.
            const Vector3 eye(float(W / 2), 520.0f, float(H / 2));
            const Vector3 at(float(W / 2), -20.0f, float(H / 2));
            const Vector3 size(float(W), float(H), 300.0f);
            CDynamicArray<ZPUID> ground;
            ground.Add(mapId);
            // The map is seen from above at noon, whatever the time of day.
            core.Turns().ApplyDaytimeLighting(MRV_DAYTIME_NOON, 1.0f);
            g_geometry->RenderObjectToTarget(ground, minimap.minimapBackground, eye, at, -1, &size, 0, kOpaqueBlack);
            // Puts back the current time of day and its blend; without this the scene would stay
            // lit as at noon.
            core.Turns().ApplyDaytimeLighting(core.timeOfDay, core.Turns().GetDaytimeBlendFactor());
        }
        map->RefreshCellObjects();
        for (uint32_t i = 0; i < objects.GetCount(); ++i)
            if (ZPIGObject* object = ZPIGObject::FromUid(objects[i]))
                object->dwflags = savedFlags[i];
    }
    // The backup reads the background, so it has to come after the render above.
    BackUpMinimapPixels(graphics);
    minimap.minimapBackgroundValid = true;
    graphics.RestoreRenderTarget();
    // Recorded only after a full render; it is what lets RenderMinimap reuse or restore this
    // background for the rest of the turn.
    minimap.minimapTurn = core.turnNumber;
    ++minimap.minimapRenderCount;
    graphics.EndScene();
    return true;
}

// Copies the background to the copy texture and reads the pixels from there into memory. Failure
// is not reported: it leaves an empty buffer, which RenderMinimap takes as nothing to restore.
void CoreView::BackUpMinimapPixels(ZP_GRAPHICS& graphics)
{
    const uint32_t w = minimap.minimapBackground->GetWidth(), h = minimap.minimapBackground->GetHeight();
    if (!minimap.minimapCopy)
        minimap.minimapCopy = graphics.CreateTexture(kMinimapFormat, int32_t(w), int32_t(h), 1, false, false, false, false);
    // Without a copy texture the pixels kept so far cannot be trusted to
    // match this background: they are dropped, and a later loss costs a
    // full render.
    bool kept = false;
    // Equal sizes mean the surface copy below does not scale and the pixels match the recorded
    // width and height.
    if (HasDeviceTexture(minimap.minimapCopy) && minimap.minimapCopy->GetWidth() == w && minimap.minimapCopy->GetHeight() == h)
    {
        auto* from = static_cast<IDirect3DTexture9*>(minimap.minimapBackground->GetD3DTextureNoReload());
        auto* to = static_cast<IDirect3DTexture9*>(minimap.minimapCopy->GetD3DTextureNoReload());
        // Both start null so that the releases below work even when the chain stops half way.
        // GetSurfaceLevel adds a reference, which must be released on success and failure alike.
        IDirect3DSurface9* source = nullptr;
        IDirect3DSurface9* target = nullptr;
        if (SUCCEEDED(from->GetSurfaceLevel(0, &source)) && SUCCEEDED(to->GetSurfaceLevel(0, &target)) &&
            SUCCEEDED(D3DXLoadSurfaceFromSurface(target, nullptr, nullptr, source, nullptr, nullptr,
                                                 D3DX_FILTER_TRIANGLE, 0)))
        {
            // Four bytes per pixel: 256 by 256 takes 262144 bytes. Reading into a local buffer
            // means the stored pixels are replaced only by a complete read.
            std::vector<uint8_t> pixels(size_t(w) * h * 4);
            if (minimap.minimapCopy->ReadPixels(reinterpret_cast<uint32_t*>(pixels.data()), w, h))
            {
                minimap.minimapPixels = std::move(pixels);
                minimap.minimapPixelsWidth = w;
                minimap.minimapPixelsHeight = h;
                kept = true;
            }
        }
        if (source)
            source->Release();
        if (target)
            target->Release();
    }
    if (!kept)
    {
        minimap.minimapPixels.clear();
        minimap.minimapPixelsWidth = minimap.minimapPixelsHeight = 0;
    }
}

// Turns missing or invalid textures into pending work and does that work at once. The background
// and picture are looked at only on the world map or when forced; the fog is checked in every
// mode.
void CoreView::CheckMinimapResources(bool force)
{
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP || force)
    {
        if (!HasDeviceTexture(minimap.minimapBackground) || !minimap.minimapBackgroundValid)
            minimap.minimapBackgroundPending = true;
        if (!HasDeviceTexture(minimap.minimapTexture) || !minimap.minimapTextureValid)
            minimap.minimapRedraw = true;
        if (minimap.minimapBackgroundPending)
        {
            RenderMinimap();
            minimap.minimapRedraw = true;
            // Cleared whatever RenderMinimap returned. If the background is still missing or
            // invalid, the test above sets it again on the next call.
            minimap.minimapBackgroundPending = false;
        }
    }
    if (!HasDeviceTexture(minimap.minimapFogTexture) || !minimap.minimapFogValid)
        minimap.minimapFogPending = true;
    if (minimap.minimapFogPending)
    {
        RenderMinimapFog();
        minimap.minimapRedraw = true;
    }
}

// The order matters: fog, sight and map redraws advance first, so the changes they report reach
// the picture in this same call.
void CoreView::MinimapUpkeep()
{
    core.World().AdvanceFogAndSight();
    if (ZPHexmap* map = core.worldScene.GetHexmap())
    {
        map->AdvanceMinimapRedraws(core.frameStep);
        if (map->HasMinimapRedraws())
            minimap.minimapRedraw = true;
    }
    CheckMinimapResources(false);
    // Outside the world map UpdateMinimap returns early and the request stays set, so the picture
    // is redrawn once the map is shown again.
    if (minimap.minimapRedraw)
        UpdateMinimap(false);
}

// "force" lifts only the game mode condition; a ready device is still needed. Every early return
// leaves minimapRedraw unchanged, so a picture that could not be made is tried again.
void CoreView::UpdateMinimap(bool force)
{
    if (!MinimapGraphicsReady() || (!force && core.gameMode != MRV_GAME_MODE_WORLD_MAP))
        return;
    ZP_GRAPHICS& graphics = *MinimapGraphics();
    if (g_gui)
        g_gui->ReleaseTitleScreen();
    {
        MinimapPassScope pass(minimap.drawingMinimap);
        // Forced, so the background is prepared even when the game is not on the world map.
        CheckMinimapResources(true);
        if (!minimap.minimapTexture)
            minimap.minimapTexture =
                graphics.CreateTexture(kMinimapFormat, kMinimapSide, kMinimapSide, 1, true, false, false, false);
        if (!HasDeviceTexture(minimap.minimapTexture))
            return;
        if (g_geometry && !ComposeMinimap(graphics))
            return;
    }
    // The world-map screen's minimap window shows the picture.
    if (GMMRV_INTERFACE* screen = core.Screens().GetInterfaceByName("WorldMapInterface"); screen && g_gui)
        if (const CDynamicArray<ZPUID>* windows = screen->GetWindowList())
        {
            ZPUID window;
            if (g_gui->FindById(&window, windows, kMinimapWindow))
            {
                // The message carries the address of this local id, which is valid only until the
                // block ends.
                ZPUID picture = minimap.minimapTexture ? minimap.minimapTexture->GetId() : ZPUID();
                g_gui->SendMessage(&window, kMsgSetBackSource, reinterpret_cast<intptr_t>(&picture), 0);
            }
        }
    // Must come last: CheckMinimapResources may set the flag again during this very call.
    minimap.minimapRedraw = false;
}

// Draws from bottom to top: background with territory, land picture, signs, camera view. Each
// failure path undoes just what was begun by then, and only a finished picture is marked valid.
bool CoreView::ComposeMinimap(ZP_GRAPHICS& graphics)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return false;
    MinimapDrawScope flat(graphics);
    graphics.BeginScene();
    HexRect extent;
    map->GetMapExtent(extent);
    const float spanW = extent.maxX - extent.minX, spanH = extent.maxZ - extent.minZ;
    // Done before the target is saved and switched; the map's texture is sampled in stage 1 below.
    map->RenderMinimapTexture();
    // Direct3D 9 does not allow a texture to be sampled while it is the render target, so stage 0
    // is emptied before the switch.
    graphics.SetTexture(nullptr, 0);
    if (!graphics.SaveRenderTarget())
    {
        graphics.EndScene();
        return false;
    }
    if (!graphics.SetRenderTarget(minimap.minimapTexture, nullptr, nullptr))
    {
        graphics.RestoreRenderTarget();
        graphics.EndScene();
        return false;
    }
    graphics.Clear(D3DCLEAR_TARGET, kOpaqueBlack, 1.0f, 0, nullptr);
    const int32_t w = int32_t(minimap.minimapTexture->GetWidth()), h = int32_t(minimap.minimapTexture->GetHeight());
    const RECT all{0, 0, w, h};

    // The background with the territory over it (flipped: its row 0 lies at
    // world z 0), then the land picture.
    const float layers[2][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 0.0f}};
    graphics.SetTexture(minimap.minimapBackground, 0);
    graphics.SetTexture(map->GetMinimapTexture(), 1);
    graphics.BeginTechnique("minimap2", minimap.minimap2Technique);
    graphics.DrawTexturedRectUV(all, kWhite, layers, 2);
    graphics.EndTechnique("minimap2", minimap.minimap2Technique);
    // The draws that follow use stage 0 only, so the territory must not stay bound in stage 1.
    graphics.SetTexture(nullptr, 1);
    if (minimap.minimapFogTexture)
    {
        graphics.SetTexture(minimap.minimapFogTexture, 0);
        graphics.BeginTechnique("BlendSelectedArea", minimap.blendTechnique);
        graphics.DrawTexturedRect(all, kWhite, nullptr);
        graphics.EndTechnique("BlendSelectedArea", minimap.blendTechnique);
    }

    // In other modes the picture has the layers and the camera view but no signs.
    if (minimap.minimapMode == 2 || minimap.minimapMode == 3)
        DrawMinimapSigns(graphics, *map, spanW, spanH, w, h);
    DrawMinimapCameraView(graphics, spanW, spanH, w, h);

    graphics.SetTexture(nullptr, 0);
    graphics.RestoreRenderTarget();
    minimap.minimapTextureValid = true;
    graphics.EndScene();
    return true;
}

// Later signs cover earlier ones, so quest spots lie over units and units over towns. Anything
// hidden or without a valid map point is skipped.
void CoreView::DrawMinimapSigns(ZP_GRAPHICS& graphics, ZPHexmap& map, float spanW, float spanH, int32_t w, int32_t h)
{
    const MRV_PLAYSIDE* player = core.GetPlayerPlayside();
    const char* playerName = player ? player->raceName.GetText() : "";
    int32_t px = 0, py = 0;

    // Towns.
    for (const ZPUID& townId : core.worldScene.Towns)
    {
        const MRVTOWN* town = MRVTOWN::FromId(townId);
        if (!town || core.World().IsHexMinimapHidden(town->hex))
            continue;
        Vector3 centre;
        // The cell centre is read only after GetCellCenter succeeds, so the order of the two tests
        // matters.
        if (!map.GetCellCenter(uint32_t(town->hex), centre) || !MinimapPoint(spanW, spanH, w, h, centre.x, centre.z, px, py))
            continue;
        // Red is the default for other sides; the player's towns turn green and neutral ones light
        // grey.
        uint32_t colour = MinimapColour(1.0f, 0.0f, 0.0f, 1.0f);
        if (*playerName && town->side.EqualNoCase(playerName))
            colour = MinimapColour(0.0f, 1.0f, 0.0f, 1.0f);
        else if (town->side.EqualNoCase("neutral"))
            colour = MinimapColour(0.8f, 0.8f, 0.8f, 1.0f);
        DrawSign(graphics, "copya_diffuse", minimap.mapSigns[1], RECT{px - 9, py - 9, px + 8, py + 8}, colour);
    }

    // Units, the active one last.
    CDynamicArray<ZPUID> units;
    if (!core.worldScene.GetUnits(units, nullptr, false, true))
        units.RemoveAll();
    ZPUID active;
    const bool hasActive = core.GetActiveUnitId(active);
    for (uint32_t i = 0; hasActive && i < units.GetCount(); ++i)
        if (units[i] == active)
        {
            // Only the active unit and the last one change places. Being drawn last keeps the
            // active sign from being covered by other units.
            std::swap(units[i], units[units.GetCount() - 1]);
            break;
        }
    for (const ZPUID& unitId : units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit || unit->insideFlag || unit->IsInside() || unit->sceneReleased ||
            core.worldScene.IsUnitOutOfSight(unitId))
            continue;
        if (!MinimapPoint(spanW, spanH, w, h, unit->position[0], unit->position[2], px, py))
            continue;
        // The player's units are green, or yellow for a landguardian; a unit without a description
        // falls back to green. Other units are red, or light blue when marked as story.
        uint32_t colour;
        if (*playerName && unit->side.EqualNoCase(playerName))
            colour = unit->desc && unit->desc->landguardian ? MinimapColour(1.0f, 1.0f, 0.0f, 1.0f)
                                                            : MinimapColour(0.0f, 1.0f, 0.0f, 1.0f);
        else
            colour = unit->story ? MinimapColour(0.5f, 0.5f, 1.0f, 1.0f) : MinimapColour(1.0f, 0.0f, 0.0f, 1.0f);
        if (hasActive && unitId == active)
            DrawSign(graphics, "copya_diffuse", minimap.mapSigns[2], RECT{px - 8, py - 8, px + 8, py + 8}, colour);
        else
        {
            // A 9-pixel black square under a 5-pixel coloured one leaves a 2-pixel border. At px
            // 100 they span 96 to 105 and 98 to 103, right edges excluded.
            FillRect(graphics, px - 4, py - 4, px + 5, py + 5, kOpaqueBlack);
            FillRect(graphics, px - 2, py - 2, px + 3, py + 3, colour);
        }
    }

    // Quest spots.
    const int32_t spotTypes[2] = {map.FindObjectType("quest_spot"), map.FindObjectType("quest_spot_2")};
    for (uint32_t cell = 0; cell < map.GetCellCount(); ++cell)
    {
        const ZPHexCell& c = map.GetCell(cell);
        // The test for -1 keeps cells without an object from matching if a type lookup itself gave
        // -1.
        if (c.objectType == -1 || (c.objectType != spotTypes[0] && c.objectType != spotTypes[1]) || c.minimapHidden)
            continue;
        if (!MinimapPoint(spanW, spanH, w, h, c.center[0], c.center[2], px, py))
            continue;
        DrawSign(graphics, "copya", minimap.mapSigns[0], RECT{px - 9, py - 9, px + 9, py + 9}, kWhite);
    }
    graphics.SetTexture(nullptr, 0);
}

// Projects the four corners of the visible screen onto the ground at height 0, darkens the whole
// picture, then draws the seen area and its white outline over it. A map without extent is left as
// it is.
void CoreView::DrawMinimapCameraView(ZP_GRAPHICS& graphics, float spanW, float spanH, int32_t w, int32_t h)
{
    const int32_t W = int32_t(spanW), H = int32_t(spanH);
    if (W <= 0 || H <= 0)
        return;
    RECT screen;
    graphics.GetScreenRect(screen);
    // The view starts below the top bar: on a screen 768 pixels high the offset is 52.5, cut to
    // 52.
    const LONG top = screen.top + LONG(float(screen.bottom - screen.top) * kScreenTopBar);
    Vector3 eye, target, up;
    graphics.GetCameraPosition(&eye, &target, &up);
    // Listed in order around the screen; the triangles and the closed outline below depend on this
    // order.
    const POINT corners[4] = {{screen.left, top}, {screen.right, top}, {screen.right, screen.bottom},
                              {screen.left, screen.bottom}};
    POINT p[4];
    for (int i = 0; i < 4; ++i)
    {
        Vector3 world;
        graphics.ScreenToWorld(corners[i].x, corners[i].y, &world);
        Vector3 d(world.x - eye.x, world.y - eye.y, world.z - eye.z);
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (length > 0.0f)
            d = Vector3(d.x / length, d.y / length, d.z / length);
        // A ray parallel to the ground meets it nowhere: the corner stays at
        // the camera.
        const float k = d.y != 0.0f ? eye.y / d.y : 0.0f;
        // Follows the ray to height 0. With the eye at height 100 and direction (0.6, -0.8, 0), k
        // is -125 and the point lies 75 units further along x.
        const float gx = eye.x - d.x * k, gz = eye.z - d.z * k;
        const double x = double(w) * double(gx) * (1.0 / double(W));
        const double y = double(h) - double(gz) * (1.0 / double(H)) * double(h);
        // Non-finite results become 0 and large ones are clamped, because converting them to LONG
        // would be undefined.
        p[i].x = LONG(std::isfinite(x) ? std::clamp(x, -1e6, 1e6) : 0.0);
        p[i].y = LONG(std::isfinite(y) ? std::clamp(y, -1e6, 1e6) : 0.0);
    }
    graphics.SetTexture(nullptr, 0);
    const float fade = MinimapCameraFadeSetting();
    const RECT all{0, 0, w, h};
    graphics.BeginTechnique("minimap_fade", -1);
    // Only the alpha carries the fade: the default 0.75 gives 0xBF000000.
    graphics.DrawTexturedRect(all, MinimapColour(0.0f, 0.0f, 0.0f, fade) & 0xFF000000u, nullptr);
    graphics.EndTechnique("minimap_fade", -1);

    // Uses the red channel of MinimapColour just to round to a byte, then repeats it as an opaque
    // grey. With the default fade, 0.5 / 0.75 gives 170 and the colour 0xFFAAAAAA.
    const uint32_t c = MinimapColour(MinimapUnfadeValue(fade), 0.0f, 0.0f, 0.0f) >> 16 & 0xFFu;
    const uint32_t colour = 0xFF000000u + c * 0x10000u + c * 0x100u + c;
    ScreenVertex v[6];
    // Two triangles sharing the diagonal from corner 0 to corner 2 fill the quadrilateral.
    const POINT order[6] = {p[0], p[1], p[2], p[0], p[2], p[3]};
    for (int i = 0; i < 6; ++i)
        v[i] = ScreenVertex{float(order[i].x), float(order[i].y), 0.0f, 1.0f, colour, 0.0f, 0.0f};
    graphics.BeginTechnique("minimap_unfade", -1);
    graphics.SetVertexDeclById(2);
    graphics.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, v, sizeof(ScreenVertex));
    graphics.EndTechnique("minimap_unfade", -1);

    graphics.BeginTechnique("linesmooth", -1);
    for (int i = 0; i < 4; ++i)
        graphics.DrawLine(p[i], p[(i + 1) % 4], kWhite, "");
    graphics.EndTechnique("linesmooth", -1);
}

// Above 0.5 the result times the fade is always 0.5; at or below it the result is 1. Both branches
// meet at 0.5, and zero never becomes a divisor.
float CoreView::MinimapUnfadeValue(float fade) { return fade > 0.5f ? 0.5f / fade : 1.0f; }

// Does not force a new render: within the recorded turn RenderMinimap keeps a valid background or
// restores it. The picture itself is composed later, when the redraw request is served.
void CoreView::RefreshMinimapBackground()
{
    RenderMinimap();
    minimap.minimapBackgroundPending = false;
    minimap.minimapRedraw = true;
}
