// The hex map's fog of war on the device: the mask that soft spot sprites
// open over two seconds, the fog texture composed from it every time the fog
// changes, the redraw of the mask from the stamp history after the device
// was lost, and the dark quad under the map.

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kFogOpen = 0xFFFFFFFFu;
constexpr uint32_t kFogClosed = 0xFF000000u;
// Texture kind of every fog texture: 32-bit ARGB.
constexpr int32_t kFogTextureKind = 5;
// Sprite rectangles are kept within this many texels of the texture, so a
// huge radius cannot overflow the rectangle's integers.
constexpr double kFogRectLimit = 1 << 24;

bool HaveDevice() { return g_graphics && g_graphics->GetDevice(); }

// The 2-D flag (GUI scaling) is off while the fog draws in texels.
class Fog2DScope
{
public:
    // Needs a live g_graphics, so callers check the device first. The flag comes back when the
    // scope ends, but the shaders cleared here are not put back.
    Fog2DScope() : m_flag(g_graphics->GetGuiScaleFlag()), m_saved(m_flag ? *m_flag : 0)
    {
        if (m_flag)
            *m_flag = 0;
        g_graphics->SetVertexShader(nullptr);
        g_graphics->SetPixelShader(nullptr);
    }
    ~Fog2DScope()
    {
        if (m_flag)
            *m_flag = m_saved;
    }
    Fog2DScope(const Fog2DScope&) = delete;
    Fog2DScope& operator=(const Fog2DScope&) = delete;

private:
    uint8_t* m_flag;
    uint8_t m_saved;
};

// The texture is the render target until the scope ends; the frame's own
// target comes back.
class FogTargetScope
{
public:
    explicit FogTargetScope(GENERAL_TEXTURE* texture)
    {
        m_pushed = g_graphics->SaveRenderTarget();
        // The two results are kept apart because a saved target has to be restored even when
        // setting the new one fails. Callers must test Ok() before drawing, or they would draw
        // into whatever target is bound.
        if (m_pushed)
            m_set = g_graphics->SetRenderTarget(texture, nullptr, nullptr);
    }
    ~FogTargetScope()
    {
        if (m_pushed)
            g_graphics->RestoreRenderTarget();
    }
    bool Ok() const { return m_pushed && m_set; }
    FogTargetScope(const FogTargetScope&) = delete;
    FogTargetScope& operator=(const FogTargetScope&) = delete;

private:
    bool m_pushed = false;
    bool m_set = false;
};

// Unbound from every stage first, so that the device lets it go.
void ReleaseSlot(GENERAL_TEXTURE*& slot)
{
    if (slot)
    {
        slot->UnbindAll();
        slot->Release();
    }
    slot = nullptr;
}

RECT MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    RECT r;
    r.left = left;
    r.top = top;
    r.right = right;
    r.bottom = bottom;
    return r;
}

} // namespace

void ZPHexmap::ReleaseFogTextures()
{
    // The planar map no longer shows this map's fog.
    if (g_graphics)
    {
        ZPUID registered;
        float rect[4];
        // The registration is dropped only if it names one of this map's textures, so another
        // map's entry survives. The ids have to be compared before the slots below are released
        // and nulled.
        const bool ours = g_graphics->GetPlanarMap(registered, rect) &&
                          ((fogTexture && registered == fogTexture->GetId()) ||
                           (fogWhite && registered == fogWhite->GetId()));
        if (ours)
            g_graphics->SetPlanarMap(ZPUID(), nullptr);
    }
    ReleaseSlot(fogMask);
    ReleaseSlot(fogTexture);
    ReleaseSlot(fogSoftSpot);
    ReleaseSlot(fogWideSpot);
    ReleaseSlot(fogWhite);
    fogMaskValid = 0;
    fogTextureValid = 0;
    fogSpritesValid = 0;
}

// Can be called every frame: it creates only the textures that are missing and returns early once
// all three are filled. A texture that is missing or not ready leaves fogSpritesValid at 0, so the
// next call fills them again.
void ZPHexmap::EnsureFogSpriteTextures()
{
    if (!g_graphics)
        return;
    if (!fogWhite)
        fogWhite = g_graphics->CreateTexture(kFogTextureKind, 8, 8, 1, false, false, false, false);
    if (!fogSoftSpot)
        fogSoftSpot = g_graphics->CreateTexture(kFogTextureKind, 256, 256, 1, false, false, false, false);
    if (!fogWideSpot)
        fogWideSpot = g_graphics->CreateTexture(kFogTextureKind, 256, 256, 1, false, false, false, false);
    if (fogSpritesValid)
        return;
    bool filled = true;
    if (fogWhite && fogWhite->IsReady())
    {
        fogWhite->FillRGB(0xFFFFFF);
        // It stands in for an open fog texture, which is opaque.
        fogWhite->FillAlpha(255);
    }
    else
        filled = false;
    // White, alpha 255 inside the inner radius falling to 0 at the rim.
    const struct
    {
        GENERAL_TEXTURE* texture;
        float inner;
    } spots[] = {{fogSoftSpot, 0.05f}, {fogWideSpot, 0.3f}};
    for (const auto& spot : spots)
    {
        if (spot.texture && spot.texture->IsReady())
        {
            spot.texture->FillRGB(0xFFFFFF);
            spot.texture->RadialAlpha(0.5f, 0.5f, spot.inner, 0.5f, 255, 0);
        }
        else
            filled = false;
    }
    fogSpritesValid = filled ? 1 : 0;
}

// Rebuilds the two size-dependent textures and keeps the spot sprites, whose size is fixed. It
// leaves fogMaskValid at 0, so the next UpdateFogTextures passes through RestoreFogMask and brings
// back the stamps already made.
bool ZPHexmap::CreateFogTextures()
{
    ReleaseSlot(fogMask);
    ReleaseSlot(fogTexture);
    fogMaskValid = 0;
    fogTextureValid = 0;
    if (!g_graphics)
        return false;
    EnsureFogSpriteTextures();
    if (!fogMask)
    {
        const int32_t w = int32_t(fogTextureWidth), h = int32_t(fogTextureHeight);
        fogMask = g_graphics->CreateTexture(kFogTextureKind, w, h, 1, true, false, false, false);
        if (!fogMask)
            return false;
        fogTexture = g_graphics->CreateTexture(kFogTextureKind, w, h, 1, true, false, false, false);
        // The multiplication copies one byte into red, green and blue: 64 becomes 0x404040, which
        // with the opaque black of kFogClosed gives 0xFF404040. A value of 255 gives exactly
        // kFogOpen, which ClearFogTexture takes as all open.
        const uint32_t grey = uint32_t(std::clamp(g_hexmapSettings.FogOfWarInitValue, 0, 255)) * 0x010101u;
        ClearFogTexture(fogAllOpen ? kFogOpen : (kFogClosed | grey));
    }
    if (fogAllOpen)
        ClearFogMask(kFogOpen, false);
    else if (!fogMaskAllOpen)
        ClearFogMask(kFogClosed, true);
    return true;
}

// The colour also decides the state: kFogOpen sets fogMaskAllOpen and any other colour clears it,
// which later tells RestoreFogMask whether to clear the mask or replay the history.
bool ZPHexmap::ClearFogMask(uint32_t colour, bool drawFrame)
{
    if (!fogMask || !HaveDevice())
        return false;
    fogMaskAllOpen = colour == kFogOpen ? 1 : 0;
    {
        FogTargetScope target(fogMask);
        if (target.Ok())
        {
            g_graphics->Clear(D3DCLEAR_TARGET, colour, 1.0f, 0, nullptr);
            if (drawFrame)
            {
                g_graphics->BeginTechnique("font", -1);
                DrawFogFrame();
                g_graphics->EndTechnique("font", -1);
            }
        }
    }
    // An open mask has to agree with the cells, so their fog bytes are reset as well. Closing the
    // mask leaves the bytes as they are.
    if (fogMaskAllOpen)
        SetAllCellFogFlags(0);
    return true;
}

bool ZPHexmap::ClearFogTexture(uint32_t colour)
{
    // Set before the device check, so the choice holds even while there is no texture;
    // CreateFogTextures reads it to pick the first colour, and ComposeFogTexture to skip
    // composing.
    fogAllOpen = colour == kFogOpen ? 1 : 0;
    if (!fogTexture || !HaveDevice())
        return false;
    {
        FogTargetScope target(fogTexture);
        if (target.Ok())
            g_graphics->Clear(D3DCLEAR_TARGET, colour, 1.0f, 0, nullptr);
    }
    fogDirty = 1;
    fogTextureValid = 1;
    return true;
}

// Draws into the current render target, so the caller must have set one. Each strip is one cell's
// texels wide: at 8 texels per cell and a height of 1024, the bottom one covers rows 1016 to 1024.
// Callers draw it after their sprites, since a spot near the edge would otherwise brighten the
// border.
void ZPHexmap::DrawFogFrame()
{
    if (!showBorder || !HaveDevice())
        return;
    const int32_t w = int32_t(fogTextureWidth), h = int32_t(fogTextureHeight);
    const int32_t k = fogTexelsPerCell;
    Fog2DScope flat;
    g_graphics->BeginTechnique("diffuse", -1);
    g_graphics->SetTexture(nullptr, 0);
    const RECT edges[4] = {MakeRect(0, 0, w, k), MakeRect(0, h - k, w, h), MakeRect(0, 0, k, h),
                           MakeRect(w - k, 0, w, h)};
    for (const RECT& r : edges)
        g_graphics->DrawTexturedRect(r, kFogClosed, nullptr);
    g_graphics->EndTechnique("diffuse", -1);
}

bool ZPHexmap::DrawFogSprite(const Vector3& centre, float radius, uint32_t colour, bool intoCurrentTarget,
                             GENERAL_TEXTURE* texture, int32_t count)
{
    if (!HaveDevice())
        return false;
    const double s = double(hexSize);
    // The distance between the first and last column centres is 1.5 hex sizes per column, and
    // between rows it is sqrt(3) hex sizes per row. World positions are scaled by these spans to
    // fill the whole texture.
    const double spanX = std::trunc((0.5 + 1.0) * s * (double(width) - 1.0));
    const double spanZ = std::trunc(0.8660254037844386 * 2.0 * s * (double(height) - 1.0));
    // One column or row (or none) spans nothing.
    if (!(spanX >= 1.0) || !(spanZ >= 1.0))
        return false;
    const double w = double(fogTextureWidth), h = double(fogTextureHeight);
    auto limit = [](double v) { return std::isfinite(v) ? std::clamp(v, -kFogRectLimit, kFogRectLimit) : 0.0; };
    // For a hex size of 10 and 101 columns the span is 1500. On a texture 1024 wide, a radius of
    // 150 becomes 102 texels and a centre at x = 600 becomes 409, so the rectangle runs from 307
    // to 511. The radius uses the x scale alone, which keeps the rectangle square in texels.
    const int32_t r = int32_t(limit(std::trunc(w / spanX * double(radius))));
    const int32_t cx = int32_t(limit(std::trunc(w / spanX * double(centre.x))));
    const int32_t cy = int32_t(limit(std::trunc(double(centre.z) / spanZ * h)));
    const RECT rect = MakeRect(cx - r, cy - r, cx + r, cy + r);
    if (!texture)
        texture = fogSoftSpot;
    auto draw = [&]() {
        Fog2DScope flat;
        g_graphics->SetTexture(texture, 0);
        for (int32_t i = 0; i < count; ++i)
            g_graphics->DrawTexturedRect(rect, colour, nullptr);
    };
    // Here the caller has already chosen the target and the technique, which is how the reveal
    // steps and the view sources get different blending from the same sprite. Otherwise the sprite
    // opens its own scope on the mask.
    if (intoCurrentTarget)
    {
        draw();
        return true;
    }
    if (!fogMask)
        return false;
    FogTargetScope target(fogMask);
    if (!target.Ok())
        return false;
    g_graphics->BeginTechnique("font", -1);
    draw();
    g_graphics->EndTechnique("font", -1);
    return true;
}

namespace {

// The sprites of the draws in order: opening ones brighten the mask, closing
// ones darken it.
void DrawSpriteSteps(ZPHexmap& map, const std::vector<HexFogSpriteDraw>& draws)
{
    g_graphics->BeginTechnique("AddFogOfWar", map.techniqueAddFog);
    bool hiding = false;
    for (const HexFogSpriteDraw& d : draws)
    {
        // HideFogOfWar is nested inside AddFogOfWar and switched only where the kind changes: for
        // open, close, close, open it begins before the second draw and ends before the fourth.
        // The draws are not sorted by kind, because a later stamp must act on what earlier ones
        // left.
        if (d.close != hiding)
        {
            if (d.close)
                g_graphics->BeginTechnique("HideFogOfWar", map.techniqueHideFog);
            else
                g_graphics->EndTechnique("HideFogOfWar", map.techniqueHideFog);
            hiding = d.close;
        }
        Vector3 centre;
        if (map.IsInside(d.cell))
        {
            const float* c = map.GetCell(d.cell).center;
            centre = Vector3(c[0], c[1], c[2]);
        }
        map.DrawFogSprite(centre, float(d.radius) * map.hexSize, kHexFogSpriteColour, true, map.fogSoftSpot,
                          d.count);
    }
    // A list that ends with a closing draw still has the inner technique open, and it must end
    // before the outer one.
    if (hiding)
        g_graphics->EndTechnique("HideFogOfWar", map.techniqueHideFog);
    g_graphics->EndTechnique("AddFogOfWar", map.techniqueAddFog);
}

} // namespace

// With force set it runs even without reveals, which still redraws the frame and marks the fog
// texture for composing.
bool ZPHexmap::DrawRevealSteps(bool force)
{
    if ((!force && reveals.empty()) || !fogMask || !HaveDevice())
        return false;
    g_graphics->BeginScene();
    {
        FogTargetScope target(fogMask);
        if (target.Ok())
        {
            g_graphics->BeginTechnique("font", -1);
            g_graphics->SetTexture(fogSoftSpot, 0);
            std::vector<HexFogSpriteDraw> draws;
            // Taken only once the target is set: TakeRevealSteps counts the steps as drawn and
            // drops finished reveals, so taking them earlier would lose them if the target failed.
            TakeRevealSteps(draws);
            DrawSpriteSteps(*this, draws);
            DrawFogFrame();
            g_graphics->EndTechnique("font", -1);
        }
    }
    fogDirty = 1;
    g_graphics->EndScene();
    return true;
}

// Rebuilds the mask from black by replaying each stamp in its original order with all sixteen
// steps. A stamp that is still fading is in the history too, so it appears here at full strength
// at once.
bool ZPHexmap::RedrawFogMask()
{
    if (!fogMask || !HaveDevice())
        return false;
    g_graphics->BeginScene();
    bool drawn = false;
    {
        FogTargetScope target(fogMask);
        if (target.Ok())
        {
            g_graphics->Clear(D3DCLEAR_TARGET, kFogClosed, 1.0f, 0, nullptr);
            g_graphics->BeginTechnique("font", -1);
            g_graphics->SetTexture(fogSoftSpot, 0);
            std::vector<HexFogSpriteDraw> draws;
            HistorySteps(draws);
            DrawSpriteSteps(*this, draws);
            DrawFogFrame();
            g_graphics->EndTechnique("font", -1);
            drawn = true;
        }
    }
    if (drawn)
        fogMaskValid = 1;
    g_graphics->EndScene();
    return drawn;
}

void ZPHexmap::RestoreFogMask()
{
    if (!fogMask || fogMaskValid)
        return;
    if (fogMaskAllOpen)
        ClearFogMask(kFogOpen, showBorder != 0);
    else
        RedrawFogMask();
    // Forced because RedrawFogMask does not set fogDirty itself; without this call a restored mask
    // with no running reveals would not reach the fog texture.
    DrawRevealSteps(true);
    fogMaskValid = 1;
}

// Builds the fog texture in layers: a copy of the mask, a black veil over it, a bright spot for
// each view source, and the frame. The veil dims explored ground, and the spots light up what is
// in view now, so the order matters.
void ZPHexmap::ComposeFogTexture()
{
    if (!fogTexture || !HaveDevice())
        return;
    // With the fog all open the texture stays white and is never composed.
    if (fogAllOpen)
    {
        if (!fogTextureValid)
            ClearFogTexture(kFogOpen);
        return;
    }
    if (fogTextureValid && !fogDirty)
        return;
    {
        FogTargetScope target(fogTexture);
        // Leaving here keeps fogDirty and fogTextureValid as they were, so the next call tries
        // again.
        if (!target.Ok())
            return;
        const RECT all = MakeRect(0, 0, int32_t(fogTextureWidth), int32_t(fogTextureHeight));
        {
            Fog2DScope flat;
            g_graphics->SetTexture(fogMask, 0);
            g_graphics->BeginTechnique("copy", -1);
            g_graphics->DrawTexturedRect(all, kFogOpen, nullptr);
            g_graphics->EndTechnique("copy", -1);
        }
        g_graphics->BeginTechnique("font", -1);
        {
            Fog2DScope flat;
            g_graphics->BeginTechnique("graymap", -1);
            g_graphics->SetTexture(nullptr, 0);
            // The alpha moves to the top byte over black: 128 becomes 0x80000000.
            g_graphics->DrawTexturedRect(all, DarkeningAlpha() << 24, nullptr);
            g_graphics->EndTechnique("graymap", -1);
        }
        g_graphics->SetTexture(fogSoftSpot, 0);
        for (const HexViewSource& source : highlightSources)
        {
            // A source off the map lights nothing.
            if (source.cell < 0 || !IsInside(uint32_t(source.cell)))
                continue;
            const float* c = GetCell(uint32_t(source.cell)).center;
            const float alpha = std::isfinite(source.alpha) ? std::clamp(source.alpha, 0.0f, 1.0f) : 0.0f;
            // White with the source's strength as alpha: 0.5 gives 127 and so 0x7FFFFFFF. A
            // strength that is not finite was turned into 0 above, since converting it to an
            // integer would be undefined.
            const uint32_t colour = (uint32_t(alpha * 255.0f) << 24) | 0xFFFFFFu;
            DrawFogSprite(Vector3(c[0], c[1], c[2]), source.radius * hexSize, colour, true, fogSoftSpot, 1);
        }
        DrawFogFrame();
        g_graphics->EndTechnique("font", -1);
    }
    fogTextureValid = 1;
    fogDirty = 0;
    viewSourcesChanged = 0;
}

// The order counts: the restore draws with the soft spot, so the sprites come first, and composing
// copies the mask, so it comes last.
void ZPHexmap::UpdateFogTextures()
{
    if (!g_graphics)
        return;
    g_graphics->BeginScene();
    EnsureFogSpriteTextures();
    RestoreFogMask();
    ComposeFogTexture();
    g_graphics->EndScene();
}

void ZPHexmap::RenderFogTextures()
{
    UpdateFogTextures();
    DrawRevealSteps(false);
    // The second pass does work only if DrawRevealSteps has just marked the fog dirty; otherwise
    // ComposeFogTexture returns at once. It lets new steps show in the same frame.
    ComposeFogTexture();
    RegisterPlanarMap();
}

// Returns false without touching the current registration when there is no texture to show or the
// map has no span. The rectangle runs from the origin to the grid span.
bool ZPHexmap::RegisterPlanarMap()
{
    GENERAL_TEXTURE* fog = FogStageTexture();
    const Vector3 span = GetGridSpan();
    // A map of one column or row spans nothing the mapping could divide by.
    if (!g_graphics || !fog || !(span.x > 0.0f) || !(span.y > 0.0f))
        return false;
    const float rect[4] = {0.0f, 0.0f, span.x, span.y};
    g_graphics->SetPlanarMap(fog->GetId(), rect);
    return true;
}

GENERAL_TEXTURE* ZPHexmap::FogStageTexture() { return fogOff ? fogWhite : fogTexture; }

// Turning the fog off makes FogStageTexture hand out the white texture, and the open clear sets
// fogAllOpen, so composing stops. The mask and the stamp history are left alone.
void ZPHexmap::TurnFogOff()
{
    fogOff = 1;
    ClearFogTexture(kFogOpen);
    RefreshCellObjects();
}

void ZPHexmap::BuildFogBorderQuad()
{
    if (!fogBorderQuad)
        fogBorderQuad = std::make_unique<HexMeshBuffers>();
    fogBorderQuad->Release();
    if (!HaveDevice())
        return;
    HexRect e;
    GetMapExtent(e);
    // The quad reaches 30 world units past the map on each side: an extent from 0 to 1500 becomes
    // -30 to 1530.
    const float x0 = e.minX - 30.0f, z0 = e.minZ - 30.0f, x1 = e.maxX + 30.0f, z1 = e.maxZ + 30.0f;
    const float corners[4][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}};
    if (!fogBorderQuad->Create(4, 2, sizeof(HexTerrainVertex), 2))
    {
        fogBorderQuad->Release();
        return;
    }
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Zeroing the vertex leaves its height at 0, so the quad lies flat in the plane y = 0 with
        // its normal pointing up.
        HexTerrainVertex v{};
        v.position[0] = corners[i][0];
        v.position[2] = corners[i][1];
        v.normal[1] = 1.0f;
        v.colour = 0xFFFFFFFFu;
        std::memcpy(fogBorderQuad->vertexData + i * sizeof v, &v, sizeof v);
    }
    // Two triangles share the diagonal from corner 0 to corner 2. Both run the same way round, so
    // face culling treats them alike; changing the order of one would break that.
    const uint32_t indexes[6] = {1, 0, 2, 2, 0, 3};
    for (uint32_t i = 0; i < 6; ++i)
        fogBorderQuad->SetIndex(i, indexes[i]);
    fogBorderQuad->Unlock();
}

void ZPHexmap::DrawFogBorder()
{
    IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
    if (!device || !deviceResources || !deviceResources->declarations[0] || !fogBorderQuad ||
        fogBorderQuad->IsEmpty())
        return;
    ShaderProgram* vertex = deviceResources->fogBorderVertex.program;
    ShaderProgram* pixel = deviceResources->fogBorderPixel.program;
    if (!vertex || !pixel)
        return;
    Matrix4 viewProjection =
        MatrixMultiply(MatrixMultiply(worldMatrix, g_graphics->GetViewMatrix()), g_graphics->GetProjectionMatrix());
    // The shader constant takes the transposed matrix, so world, view and projection are
    // multiplied first and the product is turned once.
    MatrixTranspose(viewProjection);
    g_graphics->SetVertexShader(vertex);
    g_graphics->SetPixelShader(pixel);
    const int32_t reg = ZP_SHADER_LIBRARY::GetConstantRegister(vertex, "mViewProjTranspose");
    // A negative register means the constant was not found, and casting it to unsigned would
    // address a huge register.
    if (reg >= 0)
        device->SetVertexShaderConstantF(uint32_t(reg), viewProjection.m, 4);
    device->SetVertexDeclaration(deviceResources->declarations[0]);
    GENERAL_TEXTURE* fog = FogStageTexture();
    // Stage 4 gets the default texture when there is no fog texture, so the shader does not sample
    // one left bound by an earlier draw.
    g_graphics->SetTexture(fog ? fog : g_graphics->GetDefaultTexture(), 4);
    g_graphics->BeginTechnique("hexmap_fog_border", -1);
    fogBorderQuad->Apply();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    g_graphics->EndTechnique("hexmap_fog_border", -1);
    // Cleared so that later draws do not inherit the border's shaders.
    g_graphics->SetVertexShader(nullptr);
    g_graphics->SetPixelShader(nullptr);
}
