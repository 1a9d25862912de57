// The graphics service's overlay operations, and the overlays' narrow view of
// the service (zp_graphics_overlays.h).

#include "graphics/zp_graphics.h"

#include "graphics/zp_graphics_overlays.h"

#include <cstring>

namespace
{

// The overlays' view of the service: each operation goes through the
// service's own (virtual) one, so that its records, and services made for
// tests, see what the overlays do.
class GraphicsOverlayDraw final : public OverlayDrawContext
{
public:
    // The service's protected release, named where it may be.
    using ReleaseFn = void (ZP_GRAPHICS::*)(GENERAL_TEXTURE*&);

    // Holds just a reference and a member pointer, so each operation below makes one on the stack
    // and lends it to the overlay state for a single call. It must not outlive the service.
    GraphicsOverlayDraw(ZP_GRAPHICS& graphics, ReleaseFn release) : m_graphics(graphics), m_release(release) {}

    GENERAL_TEXTURE* LoadTexture(const char* name, bool noMipMaps) override
    {
        return m_graphics.LoadTexture(name, nullptr, noMipMaps, false);
    }
    // The pointer travels by reference all the way, so the release can clear the overlay's own
    // field.
    void ReleaseTexture(GENERAL_TEXTURE*& texture) override { (m_graphics.*m_release)(texture); }
    int32_t FindTechnique(const char* name) override { return m_graphics.FindTechnique(name); }
    // Overlays select techniques by id alone; the name was already resolved when
    // SetOverlayTechnique ran.
    void BeginTechnique(int32_t id) override { m_graphics.BeginTechnique(nullptr, id); }
    void EndTechnique(int32_t id) override { m_graphics.EndTechnique(nullptr, id); }
    void ClearTexture() override { m_graphics.SetTexture(nullptr, 0); }
    void DrawRotatedQuad(const RECT& rect, uint32_t colour, const float* uv, float angle,
                         const float* pivot) override
    {
        // The pivot must point to three floats.
        Vector3 centre(pivot[0], pivot[1], pivot[2]);
        m_graphics.DrawRotatedQuad(rect, colour, uv, angle, &centre);
    }

private:
    ZP_GRAPHICS& m_graphics;
    ReleaseFn m_release;
};

} // namespace

void ZP_GRAPHICS::CreateOverlay(ZPUID& id, const RECT& rect, const char* textureName, const float* textureRect,
                                bool noMipMaps)
{
    GraphicsOverlayDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    // Without a kernel the overlay is still listed and drawn, but its id is never registered, so
    // the setters below cannot find it.
    id = m_overlayState->Create(rect, textureName, textureRect, noMipMaps, draw);
}

void ZP_GRAPHICS::ReleaseOverlay(const ZPUID& id)
{
    GraphicsOverlayDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    // The state searches its list for the id, so an unknown or already released one changes
    // nothing.
    m_overlayState->Release(id, draw);
}

void ZP_GRAPHICS::ReleaseOverlays()
{
    GraphicsOverlayDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    // This also destroys the cursor records still held, so cursor ids stop resolving as well.
    m_overlayState->ReleaseAll(draw);
}

void ZP_GRAPHICS::SetOverlayTexture(const ZPUID& id, const char* name, bool noMipMaps)
{
    GraphicsOverlayDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    // The old texture is released before the new one loads; a null name leaves the overlay
    // untextured.
    m_overlayState->SetTexture(id, name, noMipMaps, draw);
}

void ZP_GRAPHICS::SetOverlayRect(const ZPUID& id, const RECT& rect)
{
    // Find answers null for a stale id or one of another kind, so the setters quietly ignore it.
    if (ScreenOverlay* overlay = GraphicsOverlayState::Find(id))
        overlay->rect = rect;
}

void ZP_GRAPHICS::SetOverlayUV(const ZPUID& id, const float* textureRect)
{
    ScreenOverlay* overlay = GraphicsOverlayState::Find(id);
    // Copies four floats in the order left, top, right, bottom: 0, 0, 0.5, 1 shows the left half
    // of the texture.
    if (overlay && textureRect)
        std::memcpy(overlay->uv, textureRect, sizeof overlay->uv);
}

void ZP_GRAPHICS::SetOverlayTechnique(const ZPUID& id, const char* name)
{
    GraphicsOverlayDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    // An unknown name stores -1, which is also the value a new overlay starts with.
    m_overlayState->SetTechnique(id, name, draw);
}

void ZP_GRAPHICS::SetOverlayUserValue(const ZPUID& id, int32_t value)
{
    if (ScreenOverlay* overlay = GraphicsOverlayState::Find(id))
        overlay->userValue = value;
}

void ZP_GRAPHICS::SetOverlayVisible(const ZPUID& id, bool visible)
{
    if (ScreenOverlay* overlay = GraphicsOverlayState::Find(id))
        overlay->visible = visible;
}

void ZP_GRAPHICS::SetOverlayColor(const ZPUID& id, uint32_t colour)
{
    if (ScreenOverlay* overlay = GraphicsOverlayState::Find(id))
        overlay->colour = colour;
}

void ZP_GRAPHICS::SetOverlayAngle(const ZPUID& id, float angle)
{
    if (ScreenOverlay* overlay = GraphicsOverlayState::Find(id))
        overlay->angle = angle;
}

void ZP_GRAPHICS::SetOverlayPivot(const ZPUID& id, int32_t x, int32_t y)
{
    if (ScreenOverlay* overlay = GraphicsOverlayState::Find(id))
    {
        // Only x and y change; the third pivot value keeps its initial 0.
        overlay->pivot[0] = float(x);
        overlay->pivot[1] = float(y);
    }
}

void ZP_GRAPHICS::DrawOverlays()
{
    GraphicsOverlayDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    m_overlayState->Draw(draw);
}
