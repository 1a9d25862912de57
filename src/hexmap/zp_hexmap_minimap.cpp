// The hex map's minimap layers: which cells the minimap shows, the timed
// redraws that turn a revealed (or hidden again) area ring by ring, the land
// layer with a hexagon per cell in the territory colour of its land, and the
// territory texture the game core lays over its minimap picture: the land
// layer with the caption pass over it. Also the rebuild steps a loaded game
// asks of the map: the sight sources copied from a side and the cells whose
// objects the save restored.

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_clip.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>

namespace {

// A hidden cell on the minimap: opaque black.
constexpr uint32_t kMinimapHiddenColour = 0xFF000000u;
// Each ring of a revealed area starts this much after the ring inside it,
// and a cell's picture turns over this many seconds.
constexpr float kMinimapRingDelay = 0.08f;
constexpr float kMinimapTurnTime = 0.4f;
// Side of the blocks the land is compared in, in cells.
constexpr uint32_t kMinimapBlockSide = 4;
// Texture kind of the minimap layers: 32-bit ARGB.
constexpr int32_t kMinimapTextureKind = 5;
// Hexagon vertices are placed on a grid of this many steps a texel, so that
// the corners two cells share are one point and no pixel falls between them.
constexpr float kMinimapVertexSnap = 64.0f;
// Triangles sent to the device in one draw.
constexpr uint32_t kMinimapTrianglesPerDraw = 6000;

// The land kinds' territory colours, by paint set: neutral, empire, legions,
// elves, undead, dwarves, river, sea. Land tints the minimap picture below
// it; water lets it show through more.
constexpr uint32_t kTerritoryColours[HEX_PAINT_SET_COUNT] = {
    0xA0A09878u, 0xA02858C8u, 0xA0B83020u, 0xA038A038u,
    0xA0783C90u, 0xA0C88C28u, 0x5030A0E0u, 0x50204C90u,
};

uint32_t MixMinimapColour(uint32_t from, uint32_t to, float t)
{
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const float a = float((from >> shift) & 0xFFu), b = float((to >> shift) & 0xFFu);
        out |= uint32_t(std::lround(a + (b - a) * t)) << shift;
    }
    return out;
}

// The ring of cell b around cell a: 0 for a itself, 1 for its neighbours.
uint32_t RingBetween(const HexGrid& grid, uint32_t a, uint32_t b)
{
    const int64_t ca = a % grid.width, ra = a / grid.width, cb = b % grid.width, rb = b / grid.width;
    const double e = double(2 * (ra - rb) + (ca & 1) - (cb & 1));
    const double d = double(3 * (ca - cb));
    return uint32_t(std::floor(std::sqrt((3.0 * e * e + d * d) / 12.0) + 0.5));
}

bool MinimapDevice() { return g_graphics && g_graphics->GetDevice(); }

// The texture is the render target until the scope ends.
class MinimapTargetScope
{
public:
    explicit MinimapTargetScope(GENERAL_TEXTURE* texture)
    {
        m_pushed = g_graphics->SaveRenderTarget();
        if (m_pushed)
            m_set = g_graphics->SetRenderTarget(texture, nullptr, nullptr);
    }
    ~MinimapTargetScope()
    {
        if (m_pushed)
            g_graphics->RestoreRenderTarget();
    }
    bool Ok() const { return m_pushed && m_set; }
    MinimapTargetScope(const MinimapTargetScope&) = delete;
    MinimapTargetScope& operator=(const MinimapTargetScope&) = delete;

private:
    bool m_pushed = false;
    bool m_set = false;
};

// The 2-D flag (GUI scaling) off and no programs while the layers draw in
// texels.
class MinimapFlatScope
{
public:
    MinimapFlatScope() : m_flag(g_graphics->GetGuiScaleFlag()), m_saved(m_flag ? *m_flag : 0)
    {
        if (m_flag)
            *m_flag = 0;
        g_graphics->SetVertexShader(nullptr);
        g_graphics->SetPixelShader(nullptr);
    }
    ~MinimapFlatScope()
    {
        if (m_flag)
            *m_flag = m_saved;
    }
    MinimapFlatScope(const MinimapFlatScope&) = delete;
    MinimapFlatScope& operator=(const MinimapFlatScope&) = delete;

private:
    uint8_t* m_flag;
    uint8_t m_saved;
};

void ReleaseMinimapSlot(GENERAL_TEXTURE*& slot)
{
    if (slot)
    {
        slot->UnbindAll();
        slot->Release();
    }
    slot = nullptr;
}

// Takes the cell's timed redraw out of the queue; the last one fills its
// place.
void RemoveMinimapRedraw(ZPHexmap& map, uint32_t cell)
{
    ZPHexCell& c = map.cells[cell];
    if (c.minimapRedraw < 0)
        return;
    const size_t at = size_t(c.minimapRedraw);
    c.minimapRedraw = -1;
    if (at + 1 < map.minimapRedraws.size())
    {
        map.minimapRedraws[at] = map.minimapRedraws.back();
        map.cells[map.minimapRedraws[at].cell].minimapRedraw = int32_t(at);
    }
    map.minimapRedraws.pop_back();
}

float SnapMinimapVertex(float v)
{
    return std::round(v * kMinimapVertexSnap) / kMinimapVertexSnap;
}

} // namespace

uint32_t ZPHexmap::TerritoryColour(int32_t paintSet)
{
    if (paintSet < 0 || uint32_t(paintSet) >= HEX_PAINT_SET_COUNT)
        return kMinimapHiddenColour;
    return kTerritoryColours[paintSet];
}

uint32_t ZPHexmap::MinimapCellColour(uint32_t cell) const
{
    if (!IsInside(cell))
        return kMinimapHiddenColour;
    const ZPHexCell& c = cells[cell];
    return MixMinimapColour(kMinimapHiddenColour, TerritoryColour(c.paintSet), c.minimapShown);
}

bool ZPHexmap::UpdateMinimap(int32_t hex, int32_t radius, bool hidden, bool instant)
{
    if (hex < 0 || !IsInside(uint32_t(hex)))
        return false;
    CDynamicArray<uint32_t> area;
    CollectCellsInRadius(area, uint32_t(hex), radius > 0 ? uint32_t(radius) : 0u);
    const float target = hidden ? 0.0f : 1.0f;
    for (uint32_t cell : area)
    {
        ZPHexCell& c = cells[cell];
        const bool changed = c.minimapHidden != (hidden ? 1 : 0);
        c.minimapHidden = hidden ? 1 : 0;
        // A caption that appears can be drawn over the pass; one that goes
        // needs the pass anew.
        if (changed && !c.objectName.IsEmpty())
        {
            c.captionFlag = 1;
            if (hidden)
                captionsAllFlagged = 1;
        }
        if (instant)
        {
            RemoveMinimapRedraw(*this, cell);
            if (c.minimapShown != target)
            {
                c.minimapShown = target;
                if (!c.minimapDue)
                {
                    c.minimapDue = 1;
                    minimapDueCells.Add(cell);
                }
            }
            continue;
        }
        const float wait = kMinimapRingDelay * float(RingBetween(graph.grid, uint32_t(hex), cell));
        if (c.minimapRedraw >= 0)
        {
            HexMinimapRedraw& pending = minimapRedraws[size_t(c.minimapRedraw)];
            pending.target = target;
            pending.wait = std::min(pending.wait, wait);
        }
        else if (c.minimapShown != target)
        {
            c.minimapRedraw = int32_t(minimapRedraws.size());
            minimapRedraws.push_back({cell, target, wait});
        }
    }
    return true;
}

void ZPHexmap::AdvanceMinimapRedraws(float t)
{
    if (minimapRedraws.empty() || !(t >= 0.0f))
        return;
    for (HexMinimapRedraw& r : minimapRedraws)
    {
        // The part of the step after the redraw's start.
        float left = t;
        if (r.wait > 0.0f)
        {
            r.wait -= t;
            if (r.wait > 0.0f)
                continue;
            left = -r.wait;
            r.wait = 0.0f;
        }
        ZPHexCell& c = cells[r.cell];
        const float turn = left / kMinimapTurnTime;
        c.minimapShown = r.target > c.minimapShown ? std::min(r.target, c.minimapShown + turn)
                                                   : std::max(r.target, c.minimapShown - turn);
        if (!c.minimapDue)
        {
            c.minimapDue = 1;
            minimapDueCells.Add(r.cell);
        }
    }
    // The finished ones leave; the others keep their order.
    size_t kept = 0;
    for (size_t i = 0; i < minimapRedraws.size(); ++i)
    {
        const HexMinimapRedraw r = minimapRedraws[i];
        if (r.wait <= 0.0f && cells[r.cell].minimapShown == r.target)
        {
            cells[r.cell].minimapRedraw = -1;
            continue;
        }
        cells[r.cell].minimapRedraw = int32_t(kept);
        minimapRedraws[kept++] = r;
    }
    minimapRedraws.resize(kept);
}

void ZPHexmap::DropMinimapRedraws()
{
    for (const HexMinimapRedraw& r : minimapRedraws)
        if (IsInside(r.cell))
            cells[r.cell].minimapRedraw = -1;
    minimapRedraws.clear();
}

void ZPHexmap::FinishMinimapRedraws()
{
    for (const HexMinimapRedraw& r : minimapRedraws)
    {
        ZPHexCell& c = cells[r.cell];
        c.minimapShown = r.target;
        if (!c.minimapDue)
        {
            c.minimapDue = 1;
            minimapDueCells.Add(r.cell);
        }
    }
    DropMinimapRedraws();
}

void ZPHexmap::ClearMinimapReveals()
{
    DropMinimapRedraws();
    minimapDueCells.RemoveAll();
    for (ZPHexCell& c : cells)
    {
        c.minimapHidden = 1;
        c.minimapShown = 0.0f;
        c.minimapDue = 0;
    }
    // Every cell is drawn again, and so is every caption.
    minimapLandValid = 0;
    SetAllCaptionFlags();
}

uint32_t ZPHexmap::UpdateMinimapBlocks()
{
    if (width == 0 || height == 0)
        return 0;
    const uint32_t columns = (width + kMinimapBlockSide - 1) / kMinimapBlockSide;
    const uint32_t rows = (height + kMinimapBlockSide - 1) / kMinimapBlockSide;
    // A new size starts with every block unknown.
    if (minimapBlockLand.size() != size_t(columns) * rows)
        minimapBlockLand.assign(size_t(columns) * rows, 0xFFFFFFFFu);
    uint32_t updated = 0;
    for (uint32_t br = 0; br < rows; ++br)
    {
        for (uint32_t bc = 0; bc < columns; ++bc)
        {
            // The block's land kinds, folded into one word.
            uint32_t land = 2166136261u;
            for (uint32_t r = br * kMinimapBlockSide; r < std::min(height, (br + 1) * kMinimapBlockSide); ++r)
                for (uint32_t col = bc * kMinimapBlockSide; col < std::min(width, (bc + 1) * kMinimapBlockSide); ++col)
                    land = (land ^ uint32_t(cells[col + r * width].paintSet)) * 16777619u;
            uint32_t& known = minimapBlockLand[size_t(bc) + size_t(br) * columns];
            if (known == land)
                continue;
            known = land;
            ++updated;
            for (uint32_t r = br * kMinimapBlockSide; r < std::min(height, (br + 1) * kMinimapBlockSide); ++r)
            {
                for (uint32_t col = bc * kMinimapBlockSide; col < std::min(width, (bc + 1) * kMinimapBlockSide); ++col)
                {
                    const uint32_t cell = col + r * width;
                    if (!cells[cell].minimapDue)
                    {
                        cells[cell].minimapDue = 1;
                        minimapDueCells.Add(cell);
                    }
                }
            }
        }
    }
    return updated;
}

void ZPHexmap::ReleaseMinimapTextures()
{
    ReleaseMinimapSlot(minimapLand);
    ReleaseMinimapSlot(minimapTexture);
    minimapLandValid = 0;
}

bool ZPHexmap::RenderMinimapTexture()
{
    lastMinimapCells = 0;
    HexRect extent;
    GetMapExtent(extent);
    const float spanX = std::trunc(extent.maxX - extent.minX);
    const float spanZ = std::trunc(extent.maxZ - extent.minZ);
    if (!MinimapDevice() || width == 0 || height == 0 || !(spanX >= 1.0f) || !(spanZ >= 1.0f))
        return false;
    const int32_t w = int32_t(minimapSize[0]), h = int32_t(minimapSize[1]);
    if (!minimapLand)
    {
        minimapLand = g_graphics->CreateTexture(kMinimapTextureKind, w, h, 1, true, false, false, false);
        minimapLandValid = 0;
    }
    if (!minimapTexture)
        minimapTexture = g_graphics->CreateTexture(kMinimapTextureKind, w, h, 1, true, false, false, false);
    if (!minimapLand || !minimapTexture)
    {
        LogError("ERROR: %s, %d", "zp_hexmap_minimap", __LINE__);
        return false;
    }
    g_graphics->BeginScene();
    bool drawn = false;
    {
        MinimapTargetScope target(minimapLand);
        if (target.Ok())
        {
            const bool all = !minimapLandValid;
            if (all)
                g_graphics->Clear(D3DCLEAR_TARGET, kMinimapHiddenColour, 1.0f, 0, nullptr);
            // Hexagons of the cells in texels: x grows with world x, y with
            // world z (the core shows the texture flipped, north up).
            const float sx = float(w) / spanX, sz = float(h) / spanZ;
            const float s = hexSize;
            const float corners[6][2] = {{s, 0.0f},          {0.5f * s, 0.8660254f * s},  {-0.5f * s, 0.8660254f * s},
                                         {-s, 0.0f},         {-0.5f * s, -0.8660254f * s}, {0.5f * s, -0.8660254f * s}};
            std::vector<ScreenVertex> vertices;
            auto flush = [&]() {
                if (vertices.empty())
                    return;
                g_graphics->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(vertices.size() / 3), vertices.data(),
                                            sizeof(ScreenVertex));
                vertices.clear();
            };
            MinimapFlatScope flat;
            g_graphics->BeginTechnique("hexmap_minimap", -1);
            g_graphics->SetTexture(nullptr, 0);
            g_graphics->SetVertexDeclById(2);
            auto drawCell = [&](uint32_t cell) {
                const ZPHexCell& c = cells[cell];
                const uint32_t colour = MinimapCellColour(cell);
                auto vertex = [&](float x, float z) {
                    ScreenVertex v{};
                    v.x = SnapMinimapVertex((c.center[0] + x - extent.minX) * sx);
                    v.y = SnapMinimapVertex((c.center[2] + z - extent.minZ) * sz);
                    v.rhw = 1.0f;
                    v.colour = colour;
                    vertices.push_back(v);
                };
                for (int k = 0; k < 6; ++k)
                {
                    vertex(0.0f, 0.0f);
                    vertex(corners[k][0], corners[k][1]);
                    vertex(corners[(k + 1) % 6][0], corners[(k + 1) % 6][1]);
                }
                ++lastMinimapCells;
                if (vertices.size() / 3 >= kMinimapTrianglesPerDraw)
                    flush();
            };
            if (all)
            {
                for (uint32_t i = 0; i < cells.GetCount(); ++i)
                    drawCell(i);
            }
            else
            {
                for (uint32_t cell : minimapDueCells)
                    drawCell(cell);
            }
            flush();
            g_graphics->EndTechnique("hexmap_minimap", -1);
            for (uint32_t cell : minimapDueCells)
                cells[cell].minimapDue = 0;
            minimapDueCells.RemoveAll();
            minimapLandValid = 1;
            drawn = true;
        }
    }
    RedrawCaptions();
    if (drawn)
    {
        MinimapTargetScope target(minimapTexture);
        if (target.Ok())
        {
            const RECT all{0, 0, w, h};
            MinimapFlatScope flat;
            g_graphics->SetTexture(minimapLand, 0);
            g_graphics->BeginTechnique("copy", -1);
            g_graphics->DrawTexturedRect(all, 0xFFFFFFFFu, nullptr);
            g_graphics->EndTechnique("copy", -1);
            // The caption pass is north up: laid over flipped.
            if (captionTexture && captionTextureValid)
            {
                const float flipped[4] = {0.0f, 1.0f, 1.0f, 0.0f};
                g_graphics->SetTexture(captionTexture, 0);
                g_graphics->BeginTechnique("hexmap_captions", -1);
                g_graphics->DrawTexturedRect(all, 0xFFFFFFFFu, flipped);
                g_graphics->EndTechnique("hexmap_captions", -1);
            }
            g_graphics->SetTexture(nullptr, 0);
        }
        else
            drawn = false;
    }
    g_graphics->EndScene();
    return drawn;
}

// ---------------------------------------------------------------------------
// Rebuilding after a load

void ZPHexmap::CopyViewSources(const CDynamicArray<HexSideViewSource>& sources)
{
    highlightSources.RemoveAll();
    for (const HexSideViewSource& s : sources)
    {
        HexViewSource& v = highlightSources.AddNew();
        v.cell = s.hex;
        v.radius = float(s.radius);
        v.alpha = s.visibility;
    }
    viewSourcesChanged = 1;
    fogDirty = 1;
}

void ZPHexmap::RebuildLoadedCells(const CDynamicArray<int32_t>& loadedCells)
{
    // Masks first: a type newly on a land kind loads its mesh for it.
    RecomputeObjectTypeMasks();
    std::vector<uint8_t> blocks(kHexBlockSlots, 0);
    bool any = false;
    for (int32_t cell : loadedCells)
    {
        if (cell < 0 || !IsInside(uint32_t(cell)))
            continue;
        const ZPHexCell& c = cells[uint32_t(cell)];
        if (c.objectType >= 0)
            RebuildObjectTypeGroup(c.objectType);
        RebuildHexObjects(uint32_t(cell));
        if (c.block < kHexBlockSlots)
            blocks[c.block] = 1;
        any = true;
    }
    RebuildCellLinks();
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        if (blocks[b])
            RebuildPaintSetMesh(b);
    if (any)
        Rebuild();
}
