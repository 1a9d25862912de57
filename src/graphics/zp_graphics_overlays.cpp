// Screen overlays: textured screen rectangles the service draws every frame,
// in creation order, each with its own technique and turned about its pivot.

#include "graphics/zp_graphics_overlays.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/window/win_cursor.h"

#include <cstring>

namespace {

// The record of a live overlay id. The kind is checked too: the id of
// another kind of object would have the setters write into that object.
ScreenOverlay* OverlayOf(const ZPUID& id)
{
    if (!g_kernel || id.kind != OVERLAY_OBJECT_KIND || !g_kernel->IsObjectValid(id))
        return nullptr;
    return static_cast<ScreenOverlay*>(id.GetObject());
}

} // namespace

void ZP_GRAPHICS::CreateOverlay(ZPUID& id, const RECT& rect, const char* textureName, const float* textureRect,
                                bool noMipMaps)
{
    auto* overlay = new ScreenOverlay;
    m_overlayState->overlays.Add(overlay);
    overlay->rect = rect;
    if (textureName)
        overlay->texture = LoadTexture(textureName, nullptr, noMipMaps, false);
    if (textureRect)
        std::memcpy(overlay->uv, textureRect, sizeof overlay->uv);
    if (g_kernel)
        g_kernel->RegisterObjectTo(overlay, OVERLAY_OBJECT_KIND, overlay->id);
    id = overlay->id;
}

void ZP_GRAPHICS::ReleaseOverlay(const ZPUID& id)
{
    CDynamicArray<ScreenOverlay*>& overlays = m_overlayState->overlays;
    for (uint32_t i = 0; i < overlays.GetCount(); ++i)
    {
        ScreenOverlay* overlay = overlays[i];
        if (overlay->id != id)
            continue;
        ReleaseTextureRef(overlay->texture);
        if (g_kernel)
            g_kernel->UnregisterObject(overlay->id);
        delete overlay;
        overlays.RemoveAt(i);
        return;
    }
}

void ZP_GRAPHICS::ReleaseOverlays()
{
    CDynamicArray<ScreenOverlay*>& overlays = m_overlayState->overlays;
    for (ScreenOverlay* overlay : overlays)
    {
        ReleaseTextureRef(overlay->texture);
        if (g_kernel && !overlay->id.IsNull())
            g_kernel->UnregisterObject(overlay->id);
        delete overlay;
    }
    overlays.RemoveAll();
    // Cursor records still held are given back with the service.
    CDynamicArray<CursorRecord*>& cursors = m_overlayState->cursors;
    for (CursorRecord* record : cursors)
    {
        if (g_kernel)
            g_kernel->UnregisterObject(record->id);
        DestroyCursor(record->handle);
        delete record;
    }
    cursors.RemoveAll();
}

void ZP_GRAPHICS::SetOverlayTexture(const ZPUID& id, const char* name, bool noMipMaps)
{
    ScreenOverlay* overlay = OverlayOf(id);
    if (!overlay)
        return;
    ReleaseTextureRef(overlay->texture);
    overlay->texture = name ? LoadTexture(name, nullptr, noMipMaps, false) : nullptr;
}

void ZP_GRAPHICS::SetOverlayRect(const ZPUID& id, const RECT& rect)
{
    if (ScreenOverlay* overlay = OverlayOf(id))
        overlay->rect = rect;
}

void ZP_GRAPHICS::SetOverlayUV(const ZPUID& id, const float* textureRect)
{
    ScreenOverlay* overlay = OverlayOf(id);
    if (overlay && textureRect)
        std::memcpy(overlay->uv, textureRect, sizeof overlay->uv);
}

void ZP_GRAPHICS::SetOverlayTechnique(const ZPUID& id, const char* name)
{
    if (ScreenOverlay* overlay = OverlayOf(id))
        overlay->technique = FindTechnique(name);
}

void ZP_GRAPHICS::SetOverlayUserValue(const ZPUID& id, int32_t value)
{
    if (ScreenOverlay* overlay = OverlayOf(id))
        overlay->userValue = value;
}

void ZP_GRAPHICS::SetOverlayVisible(const ZPUID& id, bool visible)
{
    if (ScreenOverlay* overlay = OverlayOf(id))
        overlay->visible = visible;
}

void ZP_GRAPHICS::SetOverlayColor(const ZPUID& id, uint32_t colour)
{
    if (ScreenOverlay* overlay = OverlayOf(id))
        overlay->colour = colour;
}

void ZP_GRAPHICS::SetOverlayAngle(const ZPUID& id, float angle)
{
    if (ScreenOverlay* overlay = OverlayOf(id))
        overlay->angle = angle;
}

void ZP_GRAPHICS::SetOverlayPivot(const ZPUID& id, int32_t x, int32_t y)
{
    if (ScreenOverlay* overlay = OverlayOf(id))
    {
        overlay->pivot[0] = float(x);
        overlay->pivot[1] = float(y);
    }
}

void ZP_GRAPHICS::DrawOverlays()
{
    for (ScreenOverlay* overlay : m_overlayState->overlays)
    {
        if (!overlay->visible)
            continue;
        BeginTechnique(nullptr, overlay->technique);
        // An overlay without texture is drawn untextured, not with whatever
        // the overlay before it left on the stage.
        if (overlay->texture)
            overlay->texture->Bind(0);
        else
            SetTexture(nullptr, 0);
        Vector3 pivot(overlay->pivot[0], overlay->pivot[1], overlay->pivot[2]);
        DrawRotatedQuad(overlay->rect, overlay->colour, overlay->uv, overlay->angle, &pivot);
        EndTechnique(nullptr, overlay->technique);
    }
}
