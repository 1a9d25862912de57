// Screen overlays: textured screen rectangles drawn every frame, in creation
// order, each with its own technique and turned about its pivot, through the
// context the graphics service lends them.

#include "graphics/zp_graphics_overlays.h"

#include "graphics/zp_general_texture.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "platform/window/win_cursor.h"

#include <cstring>

// The kind is checked too: the id of another kind of object would have the
// setters write into that object.
ScreenOverlay* GraphicsOverlayState::Find(const ZPUID& id)
{
    if (!g_kernel || id.kind != OVERLAY_OBJECT_KIND || !g_kernel->IsObjectValid(id))
        return nullptr;
    return static_cast<ScreenOverlay*>(id.GetObject());
}

ZPUID GraphicsOverlayState::Create(const RECT& rect, const char* textureName, const float* textureRect,
                                   bool noMipMaps, OverlayDrawContext& draw)
{
    auto* overlay = new ScreenOverlay;
    overlays.Add(overlay);
    overlay->rect = rect;
    if (textureName)
        overlay->texture = draw.LoadTexture(textureName, noMipMaps);
    if (textureRect)
        std::memcpy(overlay->uv, textureRect, sizeof overlay->uv);
    if (g_kernel)
        g_kernel->RegisterObjectTo(overlay, OVERLAY_OBJECT_KIND, overlay->id);
    return overlay->id;
}

void GraphicsOverlayState::Release(const ZPUID& id, OverlayDrawContext& draw)
{
    for (uint32_t i = 0; i < overlays.GetCount(); ++i)
    {
        ScreenOverlay* overlay = overlays[i];
        if (overlay->id != id)
            continue;
        draw.ReleaseTexture(overlay->texture);
        if (g_kernel)
            g_kernel->UnregisterObject(overlay->id);
        delete overlay;
        overlays.RemoveAt(i);
        return;
    }
}

void GraphicsOverlayState::ReleaseAll(OverlayDrawContext& draw)
{
    for (ScreenOverlay* overlay : overlays)
    {
        draw.ReleaseTexture(overlay->texture);
        if (g_kernel && !overlay->id.IsNull())
            g_kernel->UnregisterObject(overlay->id);
        delete overlay;
    }
    overlays.RemoveAll();
    // Cursor records still held are given back with the service.
    for (CursorRecord* record : cursors)
    {
        if (g_kernel)
            g_kernel->UnregisterObject(record->id);
        DestroyCursor(record->handle);
        delete record;
    }
    cursors.RemoveAll();
}

void GraphicsOverlayState::SetTexture(const ZPUID& id, const char* name, bool noMipMaps, OverlayDrawContext& draw)
{
    ScreenOverlay* overlay = Find(id);
    if (!overlay)
        return;
    draw.ReleaseTexture(overlay->texture);
    overlay->texture = name ? draw.LoadTexture(name, noMipMaps) : nullptr;
}

void GraphicsOverlayState::SetTechnique(const ZPUID& id, const char* name, OverlayDrawContext& draw)
{
    if (ScreenOverlay* overlay = Find(id))
        overlay->technique = draw.FindTechnique(name);
}

void GraphicsOverlayState::Draw(OverlayDrawContext& draw)
{
    for (ScreenOverlay* overlay : overlays)
    {
        if (!overlay->visible)
            continue;
        draw.BeginTechnique(overlay->technique);
        // An overlay without texture is drawn untextured, not with whatever
        // the overlay before it left on the stage.
        if (overlay->texture)
            overlay->texture->Bind(0);
        else
            draw.ClearTexture();
        draw.DrawRotatedQuad(overlay->rect, overlay->colour, overlay->uv, overlay->angle, overlay->pivot);
        draw.EndTechnique(overlay->technique);
    }
}
