// The core's view: the cursors and the minimap signs, the calls into the
// graphics service (device resources, loading screen, videos, render
// parameters, the save thumbnail, the device events) and the path arrows.

#include "game/core/view/gmMRVCoreView.h"

#include "game/core/gmMRVCore.h"
#include "game/core/view/gmMRVCameraHost.h"
#include "game/scene/gmMRVPathArrows.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_loading_screen.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_resource_strings.h"
#include "objects/effects/zp_go_projector.h"
#include "scene/zp_scene.h"

#include <Headers/zp_igobject.h>

#include <string>

namespace {

// One row of the cursor table; the hot spot is the pixel of the picture that does the pointing.
struct CursorFile
{
    const char* file;
    int32_t hotX;
    int32_t hotY;
};

// A row's position is the cursor number that SetCursor takes, so rows must not be reordered, and a
// new one needs kCoreCursorCount raised. The arrows that point right or down have their hot spot
// at 31, on the far edge of the picture, so that the tip does the pointing.
constexpr CursorFile kCursorFiles[kCoreCursorCount] = {
    {"resources\\interface\\cursors\\cursor_map_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_cast_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_cast_active.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_talk_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_help_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_attack_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_mapnoway_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_wait.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_city_default.t", 0, 0},
    {"Resources\\Cursors\\cursor_useitem.t", 0, 0},
    {"Resources\\Interface\\cursors\\cursor_dismiss_active.t", 0, 0},
    {"Resources\\Interface\\cursors\\cursor_heal_active.t", 0, 0},
    {"Resources\\Interface\\cursors\\cursor_lock_active.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_arrowleft_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_arrowleftup_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_arrowup_default.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_arrowrightup_default.t", 31, 0},
    {"resources\\interface\\cursors\\cursor_arrowright_default.t", 31, 0},
    {"resources\\interface\\cursors\\cursor_arrowrightdown_default.t", 31, 31},
    {"resources\\interface\\cursors\\cursor_arrowdown_default.t", 0, 31},
    {"resources\\interface\\cursors\\cursor_arrowleftdown_default.t", 0, 31},
    {"resources\\interface\\cursors\\cursor_door_open.t", 0, 0},
    {"resources\\interface\\cursors\\cursor_door_close.t", 0, 0},
};

// In the order of MinimapState::mapSigns: quests, towns, the active unit.
constexpr const char* kMapSignFiles[3] = {
    "resources\\interface\\signs\\minimap_quest.t",
    "resources\\interface\\signs\\minimap_town.t",
    "resources\\interface\\signs\\minimap_active_unit.t",
};

} // namespace

// Looked up by name at each call, so no pointer is kept here that could go stale. The cast is
// unchecked and relies on the service of that name being a ZP_GRAPHICS.
ZP_GRAPHICS* CoreGraphics()
{
    return g_kernel ? static_cast<ZP_GRAPHICS*>(g_kernel->FindService("ZP_GRAPHICS")) : nullptr;
}

// The camera host and the view both keep a reference to the owner, which must outlive them.
CoreView::CoreView(GMMRVCORE& owner) : core(owner), cameraHost(std::make_unique<CoreCameraHost>(owner)) {}

// Defined here because the unique pointers need the complete CoreCameraHost and PathArrows, which
// the header only declares. The cursor and sign textures are raw pointers that this does not
// release; their own Release methods do.
CoreView::~CoreView() = default;

CameraHost* CoreView::GetCameraHost() const
{
    return cameraHost.get();
}

// ---------------------------------------------------------------------------
// Cursors and signs

void CoreView::LoadCursors()
{
    // The records are filled even without a graphics service, so SetCursor still accepts every
    // number and the listener still hears of it. Loading again overwrites the texture pointers, so
    // ReleaseCursorTextures has to come first.
    cursors.SetSize(kCoreCursorCount);
    ZP_GRAPHICS* graphics = CoreGraphics();
    for (uint32_t i = 0; i < kCoreCursorCount; ++i)
    {
        MRVCURSOR& cursor = cursors[i];
        cursor.file = kCursorFiles[i].file;
        cursor.hotX = kCursorFiles[i].hotX;
        cursor.hotY = kCursorFiles[i].hotY;
        if (graphics)
            if (GENERAL_TEXTURE* texture = graphics->LoadTexture(cursor.file.GetText(), nullptr, true, true))
                cursor.texture = texture;
    }
}

void CoreView::SetCursor(int32_t cursor)
{
    if (cursor < 0 || uint32_t(cursor) >= cursors.GetCount())
        return;
    // Recorded even when the picture did not load; only the call to the graphics service depends
    // on the texture, and the listener is told in both cases.
    currentCursor = cursor;
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        if (cursors[uint32_t(cursor)].texture)
            graphics->SetCursorTexture(cursors[uint32_t(cursor)].file.GetText());
    core.Listener().OnSetCursor(cursor);
}

const MRVCURSOR& CoreView::GetCursorRecord(uint32_t index) const
{
    static const MRVCURSOR s_none;
    return index < cursors.GetCount() ? cursors[index] : s_none;
}

void CoreView::ReleaseCursorTextures()
{
    for (MRVCURSOR& cursor : cursors)
    {
        if (cursor.texture)
            cursor.texture->Release();
        // Cleared so that a second release does nothing and SetCursor stops handing over this
        // picture.
        cursor.texture = nullptr;
    }
}

void CoreView::ShowCursor(bool show)
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->ShowCursor(show);
}

void CoreView::LoadMapSigns()
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        for (uint32_t i = 0; i < 3; ++i)
            minimap.mapSigns[i] = graphics->LoadTexture(kMapSignFiles[i], nullptr, true, true);
}

void CoreView::ReleaseMapSigns()
{
    for (GENERAL_TEXTURE*& sign : minimap.mapSigns)
    {
        if (sign)
            sign->Release();
        sign = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The graphics service

namespace {
constexpr float kProjectorRadius = 12.0f;
constexpr uint32_t kProjectorColour = 0xFFFFFFFFu;
} // namespace

void CoreView::LookUpMinimapBlend()
{
    // Prefers the process-wide service and asks the kernel's list only when that is null.
    if (ZP_GRAPHICS* graphics = g_graphics ? g_graphics : CoreGraphics())
        Minimap().blendTechnique = graphics->FindTechnique("BlendSelectedArea");
}

void CoreView::CreateProjector(ZPUID& id)
{
    id = ZPUID();
    if (!g_geometry || !g_geometry->CreateObject("ZPGoProjector", id, "core_projector"))
    {
        // Drops whatever a failed creation left in the id, so a null id reliably means no
        // projector.
        id = ZPUID();
        return;
    }
    if (auto* projector = dynamic_cast<ZPGoProjector*>(ZPIGObject::FromUid(id)))
    {
        projector->SetRadius(kProjectorRadius);
        projector->SetDiffuse(kProjectorColour);
    }
}

void CoreView::DeleteProjector(ZPUID& id)
{
    if (!id.IsNull() && g_geometry)
        g_geometry->DeleteObject(id);
    // Cleared even when the geometry service is gone, so the caller never keeps an id to a deleted
    // object.
    id = ZPUID();
}

void CoreView::InitDeviceResources()
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    if (!graphics)
        return;
    RECT screen{};
    graphics->GetScreenRect(screen);
    const int32_t width = int32_t(screen.right - screen.left);
    const int32_t height = int32_t(screen.bottom - screen.top);
    // The GUI is laid out for this size, so the parameters stay untouched.
    if (width == 1280 && height == 1024)
        return;
    // A screen without height would give a scale of zero.
    if (height <= 0)
        return;
    // The current parameters are read first, so that writing them back changes only the two
    // scales.
    GLOBALSETTINGS params;
    graphics->GetRenderParams(params);
    // Both axes take their scale from the height, which keeps the GUI's proportions on wide
    // screens: 1920 x 1080 gives 1080 / 1024, about 1.055, for each.
    params.guiScaleX = float(height) / 1024.0f;
    params.guiScaleY = float(height) / 1024.0f;
    graphics->SetRenderParams(params, false);
}

int32_t CoreView::GetScreenHeight(int32_t fallback) const
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
    {
        // Starts empty, so a rectangle that is not filled leads to the fallback.
        RECT screen{};
        graphics->GetScreenRect(screen);
        if (screen.bottom > screen.top)
            return int32_t(screen.bottom - screen.top);
    }
    return fallback;
}

bool CoreView::IsDeviceLost() const
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    return graphics && graphics->IsDeviceLost();
}

void CoreView::SaveRenderParams()
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(savedRenderParams);
}

// Puts back the whole set, undoing any render parameter changed since SaveRenderParams, which must
// have run before; otherwise the default settings would be written.
void CoreView::RestoreRenderParams()
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetRenderParams(savedRenderParams, false);
}

void CoreView::ShowLoadingScreen(float seconds)
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->ShowLoadingScreen(seconds);
}

void CoreView::PaintSplash()
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->PaintSplash();
}

void CoreView::HideLoadingScreen(float seconds)
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->HideLoadingScreen(seconds);
}

void CoreView::SetLoadingImage(const char* pictureKey)
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetLoadingImage(GetResourceString(pictureKey));
}

bool CoreView::IsLoadingScreenShown() const
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    // Without a service there is no fade to wait for, so a caller that waits for the screen can go
    // on.
    return !graphics || graphics->GetLoadingScreenState() == LOADING_SHOWN;
}

float CoreView::GetScreenFadeTime() const
{
    const ZP_GRAPHICS* graphics = CoreGraphics();
    if (!graphics)
        return 0.0f;
    const LoadingScreenState& state = graphics->GetLoadingState();
    const bool fading = state.loadingState == LOADING_FADING_IN || state.loadingState == LOADING_FADING_OUT;
    // The state can still say fading when the time has run out; the answer is then 0, never a
    // negative number.
    return fading && state.fadeRemaining > 0.0f ? state.fadeRemaining : 0.0f;
}

bool CoreView::PlayVideo(const char* file,
                         void (*callback)(void* user, int32_t code, const VideoNotification* record), void* user)
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    return graphics && graphics->PlayVideoWithCallback(file, callback, user, nullptr);
}

bool CoreView::IsVideoActive() const
{
    ZP_GRAPHICS* graphics = CoreGraphics();
    return graphics && graphics->IsVideoActive();
}

void CoreView::SetVideoSkipDelay(int32_t milliseconds)
{
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->SetVideoSkipDelay(milliseconds);
}

void CoreView::SaveScreenThumbnail(const char* path)
{
    // Uses the process-wide pointer alone, unlike the calls that go through CoreGraphics, and does
    // nothing while it is null.
    if (ZP_GRAPHICS* graphics = g_graphics)
        graphics->SaveScreenToTextureFile(410, 256, path);
}

void CoreView::OnDeviceLost()
{
    // The copy texture and the saved pixels outlive the loss.
    ReleaseMinimapTextures(false);
}

// Draws nothing itself: it marks the three textures' contents as lost and leaves requests for a
// new background and picture.
void CoreView::OnDeviceReset()
{
    minimap.minimapBackgroundValid = false;
    minimap.minimapTextureValid = false;
    minimap.minimapFogValid = false;
    minimap.minimapRedraw = true;
    minimap.minimapBackgroundPending = true;
}

void CoreView::HighlightObject(const ZPUID& model, uint32_t colour)
{
    if (g_geometry && !model.IsNull())
        g_geometry->HighlightObject(HighlightRecord{model, colour});
}

// ---------------------------------------------------------------------------
// Path arrows

void CoreView::CreatePathArrows()
{
    for (uint32_t i = 0; i < 2; ++i)
    {
        // An arrow object that already exists is kept, so calling this again only fills the gaps.
        if (GetPathArrows(i) || !g_geometry)
            continue;
        // The view owns the object and the geometry service gets a plain pointer. If the
        // registration fails, the object is destroyed at the end of this pass and the id is
        // cleared.
        auto arrows = std::make_unique<PathArrows>(i == 0 ? 2 : 3);
        if (!g_geometry->CreateObjectByType(pathArrows[i], 54, "patharrows", arrows.get()))
        {
            pathArrows[i] = ZPUID();
            continue;
        }
        arrows->AddToScene();
        m_arrowObjects[i] = std::move(arrows);
    }
}

void CoreView::DeletePathArrows()
{
    for (uint32_t i = 0; i < 2; ++i)
    {
        if (PathArrows* arrows = GetPathArrows(i))
        {
            // The object leaves the scene and the geometry service's list before it is destroyed
            // below, or both could be left with a dangling pointer.
            arrows->RemoveFromScene();
            if (g_geometry)
                g_geometry->DeleteObject(pathArrows[i]);
        }
        pathArrows[i] = ZPUID();
        // Runs even when the lookup by id found nothing, so the view's own object is freed in
        // either case.
        m_arrowObjects[i].reset();
    }
}

PathArrows* CoreView::GetPathArrowsById(const ZPUID& id)
{
    // 54 is the kind CreatePathArrows registers the objects under; an id of another kind is
    // refused before any lookup, and the cast gives null for an object of another class.
    return id.IsNull() || id.kind != 54 ? nullptr : dynamic_cast<PathArrows*>(ZPIGObject::FromUid(id));
}

PathArrows* CoreView::GetPathArrows(uint32_t index) const
{
    return index < 2 ? GetPathArrowsById(pathArrows[index]) : nullptr;
}

void CoreView::SetPathArrowsVisible(bool visible)
{
    // The third argument asks for the flag to be taken away, hence the negation.
    for (const ZPUID& id : pathArrows)
        if (!id.IsNull() && g_scene)
            g_scene->SetObjectFlags(id, GOFLAG_VISIBLE, !visible, false);
}

// ---------------------------------------------------------------------------
// The HUD pieces

TurnTimerHud& CoreView::TurnTimer()
{
    // Set at every access, so whoever reaches the panel through this method finds its core pointer
    // filled in.
    turnTimer.core = &core;
    return turnTimer;
}
