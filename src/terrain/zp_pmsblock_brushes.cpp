// The brushes of a sculpt block and of its detail levels: the sculpt brush
// (raise, smooth, reset, square height stamps), height stamps, vertex paint
// and cell colours. Every level compares its own grid coordinates with the
// centre and radius scaled to its resolution, so all levels of a block are
// edited at the same place of the terrain.
#include "zp_go_progressive_mesh.h"
#include "zp_pmsblock.h"
#include "zp_pmsblock_subdivision.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kPi = 3.14159265358979f;

// Cosine falloff of a circular brush at squared distance d2 within r2.
float BrushFalloff(float d2, float r2)
{
    return (std::cos(kPi * d2 / r2) + 1.0f) * 0.5f;
}

uint32_t ClampTexel(int64_t t, uint32_t size)
{
    if (t < 0)
        return 0;
    return t >= int64_t(size) ? size - 1 : uint32_t(t);
}

// The texel of the brush square under grid offset (dx, dz) of radius r.
uint32_t SquareTexel(float dx, float dz, float r, uint32_t w, uint32_t h)
{
    const uint32_t col = ClampTexel(int64_t((dx / r + 1.0f) * float(w) * 0.5f), w);
    const uint32_t row = ClampTexel(int64_t((dz / r + 1.0f) * float(h) * 0.5f), h);
    return row * w + col;
}

// The stamp step of a square stamp brush with a height image: applies the
// first matching mode to the vertex position.
void StampStep(Vector3& position, const PmsBrush& brush, float dx, float dz, float r, bool useTile)
{
    const uint32_t w = brush.width, h = brush.height;
    int64_t col, row;
    if (useTile && brush.tiled)
    {
        col = brush.tileX + int64_t((dx / r + 1.0f) * float(w) * 0.125f);
        row = brush.tileY + int64_t((dz / r + 1.0f) * float(h) * 0.125f);
    }
    else
    {
        col = int64_t((dx / r + 1.0f) * float(w) * 0.5f);
        row = int64_t((dz / r + 1.0f) * float(h) * 0.5f);
    }
    const uint16_t sample = brush.heights[ClampTexel(row, h) * w + ClampTexel(col, w)];
    const float value = float(sample) / 65535.0f - 0.5f;
    const Vector3 d = brush.direction * (brush.strength * value);
    if (brush.flags & PMS_STAMP_SET)
        position.y = d.y;
    else if (brush.flags & PMS_STAMP_ADD)
        position += d;
    else if (brush.flags & PMS_STAMP_SUB)
        position -= d;
    else if (brush.flags & PMS_STAMP_MAX)
    {
        if (d.y > position.y)
            position.y = d.y;
    }
    else if (brush.flags & PMS_STAMP_MIN)
    {
        if (d.y < position.y)
            position.y = d.y;
    }
}

bool IsSquareStamp(const PmsBrush& brush)
{
    // A stamp mode without a height image has nothing to stamp: it acts as
    // the circular brush.
    return (brush.flags & PMS_STAMP_MODES) && brush.heights && brush.width && brush.height;
}

float ImageWeight(const PmsBrush& brush, float dx, float dz, float r)
{
    if (!brush.texels || !brush.width || !brush.height)
        return 1.0f;
    return float(brush.texels[SquareTexel(dx, dz, r, brush.width, brush.height)] >> 24) / 255.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// Level operations

bool ZPPmsBlockSubdivision::Sculpt(const PmsBrush& brush)
{
    const float r = brush.radius;
    if (!(r > 0.0f) || positions.empty())
        return false;
    const float r2 = r * r;
    const bool square = IsSquareStamp(brush);
    const bool smooth = !square && (brush.flags & PMS_SCULPT_SMOOTH);
    bool changed = false;
    for (uint32_t row = 0; row < vertsZ; ++row)
        for (uint32_t col = 0; col < vertsX; ++col)
        {
            const uint32_t v = row * vertsX + col;
            const float dx = GridX(col) - brush.centreX, dz = GridZ(row) - brush.centreZ;
            if (square)
            {
                if (std::fabs(dx) > r || std::fabs(dz) > r)
                    continue;
                StampStep(positions[v], brush, dx, dz, r, true);
                changed = true;
                continue;
            }
            const float d2 = dx * dx + dz * dz;
            if (d2 > r2)
                continue;
            const float w = BrushFalloff(d2, r2);
            if (smooth)
            {
                if (smoothDelta.size() != positions.size())
                {
                    try
                    {
                        smoothDelta.assign(positions.size(), Vector3());
                    }
                    catch (const std::bad_alloc&)
                    {
                        return false;
                    }
                }
                Vector3 centre, around[4];
                const int32_t gx = int32_t(GridX(col)), gz = int32_t(GridZ(row));
                if (!owner || !owner->LevelSurfacePoint(0, gx, gz, centre) ||
                    !owner->LevelSurfacePoint(0, gx - 1, gz, around[0]) ||
                    !owner->LevelSurfacePoint(0, gx + 1, gz, around[1]) ||
                    !owner->LevelSurfacePoint(0, gx, gz - 1, around[2]) ||
                    !owner->LevelSurfacePoint(0, gx, gz + 1, around[3]))
                    continue;
                const Vector3 mean = (around[0] + around[1] + around[2] + around[3]) * 0.25f;
                smoothDelta[v] += (mean - centre) * (0.5f * brush.strength * w);
                changed = true;
            }
            else if (brush.flags & PMS_SCULPT_RESET)
            {
                const float step = owner ? owner->cellSize : gridStep;
                positions[v] = origin + Vector3{float(col) * step, 0.0f, float(row) * step};
                changed = true;
            }
            else
            {
                float weight = w;
                if (brush.texels && brush.width && brush.height)
                {
                    uint32_t texel;
                    if ((brush.flags & PMS_SCULPT_IMAGE_UV) && uvs.size() == positions.size() * 2)
                    {
                        const float u = uvs[v * 2] - std::floor(uvs[v * 2]);
                        const float t = uvs[v * 2 + 1] - std::floor(uvs[v * 2 + 1]);
                        texel = ClampTexel(int64_t(t * float(brush.height)), brush.height) * brush.width +
                                ClampTexel(int64_t(u * float(brush.width)), brush.width);
                    }
                    else
                        texel = SquareTexel(dx, dz, r, brush.width, brush.height);
                    weight = w * float(brush.texels[texel] >> 24) / 255.0f;
                }
                positions[v] += brush.direction * (brush.strength * weight);
                changed = true;
            }
        }
    if (changed)
        normalsDirty = 1;
    return changed;
}

bool ZPPmsBlockSubdivision::SculptRefined(const PmsBrush& brush, const ZPPmsBlockSubdivision* parent)
{
    const float f = float(factor);
    const float r = brush.radius * f;
    if (!(r > 0.0f) || positions.empty())
        return false;
    const float cx = brush.centreX * f, cz = brush.centreZ * f, r2 = r * r;
    bool changed = false;
    if (IsSquareStamp(brush))
    {
        for (uint32_t row = 0; row < vertsZ; ++row)
            for (uint32_t col = 0; col < vertsX; ++col)
            {
                const float dx = GridX(col) - cx, dz = GridZ(row) - cz;
                if (std::fabs(dx) > r || std::fabs(dz) > r)
                    continue;
                StampStep(positions[row * vertsX + col], brush, dx, dz, r, false);
                changed = true;
            }
    }
    else
    {
        const bool hasParent = parent && parent->vertsX * 2 - 1 == vertsX && parent->vertsZ * 2 - 1 == vertsZ;
        for (uint32_t row = 0; row < vertsZ; ++row)
            for (uint32_t col = 0; col < vertsX; ++col)
            {
                const uint32_t v = row * vertsX + col;
                if (!(row & 1) && !(col & 1))
                {
                    if (hasParent)
                    {
                        const Vector3& p = parent->positions[(row / 2) * parent->vertsX + col / 2];
                        if (!(p == positions[v]))
                        {
                            positions[v] = p;
                            changed = true;
                        }
                    }
                    continue;
                }
                const float dx = GridX(col) - cx, dz = GridZ(row) - cz;
                const float d2 = dx * dx + dz * dz;
                if (d2 > r2)
                    continue;
                const float weight = BrushFalloff(d2, r2) * ImageWeight(brush, dx, dz, r);
                positions[v] += brush.direction * (brush.strength * weight);
                changed = true;
            }
    }
    if (changed)
        normalsDirty = 1;
    return changed;
}

bool ZPPmsBlockSubdivision::StampHeights(const PmsStampBrush& stamp)
{
    const float f = float(factor);
    const float r = stamp.radius * f;
    if (!stamp.heights || !stamp.width || !stamp.height || !(r > 0.0f) || positions.empty())
        return false;
    const float cx = stamp.centreX * f, cz = stamp.centreZ * f;
    StampIndexLayer* layer = FindStampLayer(stamp.layerId);
    if (layer && layer->values.size() != positions.size())
        layer = nullptr;
    bool changed = false;
    for (uint32_t row = 0; row < vertsZ; ++row)
        for (uint32_t col = 0; col < vertsX; ++col)
        {
            const float dx = GridX(col) - cx, dz = GridZ(row) - cz;
            if (std::fabs(dx) > r || std::fabs(dz) > r)
                continue;
            const uint32_t v = row * vertsX + col;
            const uint32_t tc = ClampTexel(
                int64_t((dx / r + 1.0f) * 0.5f * float(stamp.right - stamp.left)) + stamp.left, stamp.width);
            const uint32_t tr = ClampTexel(
                int64_t((dz / r + 1.0f) * 0.5f * float(stamp.bottom - stamp.top)) + stamp.top, stamp.height);
            const uint32_t texel = tr * stamp.width + tc;
            const float h = float(stamp.heights[texel]) / 65535.0f - stamp.base;
            const Vector3 d = stamp.direction * (stamp.strength * h);
            Vector3& p = positions[v];
            changed = true;
            if (stamp.flags & PMS_SCULPT_RESET)
            {
                const float step = owner ? owner->cellSize / f : gridStep;
                p = origin + Vector3{float(col) * step, 0.0f, float(row) * step};
                if (layer)
                    layer->values[v] = PMS_NO_STAMP;
                continue;
            }
            if (layer && stamp.materialColours && owner)
                layer->values[v] = owner->StampMaterialToTexture(stamp.materialColours[texel], stamp.stampIndex);
            if (stamp.flags & PMS_STAMP_SET)
                p.y = d.y;
            else if (stamp.flags & PMS_STAMP_ADD)
                p += d;
            else if (stamp.flags & PMS_STAMP_SUB)
                p -= d;
            else if ((stamp.flags & PMS_STAMP_MAX) && d.y > p.y)
                p.y = d.y;
            else if ((stamp.flags & PMS_STAMP_MIN) && d.y < p.y)
                p.y = d.y;
        }
    if (changed)
        normalsDirty = 1;
    return changed;
}

bool ZPPmsBlockSubdivision::PaintCellColour(float centreX, float centreZ, float radius, uint32_t colour)
{
    if (!(radius > 0.0f))
        return false;
    const float f = float(factor), cx = centreX * f, cz = centreZ * f, r2 = radius * radius;
    bool changed = false;
    for (uint32_t row = 0; row < cellsZ; ++row)
        for (uint32_t col = 0; col < cellsX; ++col)
        {
            const float dx = GridX(col) - cx, dz = GridZ(row) - cz;
            if (dx * dx + dz * dz > r2)
                continue;
            uint32_t& c = cellColours[row * cellsX + col];
            if (c != colour)
            {
                c = colour;
                changed = true;
            }
        }
    return changed;
}

bool ZPPmsBlockSubdivision::PaintVertices(float centreX, float centreZ, float radius, uint8_t value,
                                          const ZPPmsBlockSubdivision* parent)
{
    const float f = float(factor), cx = centreX * f, cz = centreZ * f, r = radius * f, r2 = r * r;
    const bool refined = factor > 1 && parent && parent->vertsX * 2 - 1 == vertsX && parent->vertsZ * 2 - 1 == vertsZ;
    bool changed = false;
    for (uint32_t row = 0; row < vertsZ; ++row)
        for (uint32_t col = 0; col < vertsX; ++col)
        {
            const uint32_t v = row * vertsX + col;
            if (refined && !(row & 1) && !(col & 1))
            {
                const uint8_t p = parent->paint[(row / 2) * parent->vertsX + col / 2];
                if (paint[v] != p)
                {
                    paint[v] = p;
                    changed = true;
                }
                continue;
            }
            if (!(r > 0.0f))
                continue;
            const float dx = GridX(col) - cx, dz = GridZ(row) - cz;
            if (dx * dx + dz * dz > r2 || paint[v] == value)
                continue;
            if (owner && owner->GetTexturePaintLock(paint[v]))
                continue;
            paint[v] = value;
            changed = true;
        }
    return changed;
}

bool ZPPmsBlockSubdivision::ApplySmoothDelta()
{
    if (smoothDelta.empty())
        return false;
    const size_t n = std::min(smoothDelta.size(), positions.size());
    for (size_t v = 0; v < n; ++v)
        positions[v] += smoothDelta[v];
    smoothDelta = {};
    normalsDirty = 1;
    return true;
}

void ZPPmsBlockSubdivision::CollectBrushPoints(float centreX, float centreZ, float radius, bool square,
                                               std::vector<float>& out) const
{
    const float f = float(factor), cx = centreX * f, cz = centreZ * f, r = radius * f;
    if (!(r > 0.0f))
        return;
    for (uint32_t row = 0; row < vertsZ; ++row)
        for (uint32_t col = 0; col < vertsX; ++col)
        {
            const float gx = GridX(col), gz = GridZ(row), dx = gx - cx, dz = gz - cz;
            const bool inside = square ? std::fabs(dx) <= r && std::fabs(dz) <= r : dx * dx + dz * dz <= r * r;
            if (!inside)
                continue;
            out.push_back(gx);
            out.push_back(gz);
        }
}

// ---------------------------------------------------------------------------
// Block wrappers

void ZPPmsBlock::FinishBrush(int32_t last)
{
    if (last < 0)
        return;
    if (uint32_t(last) + 1 < levels.size() && (staleFrom == -1 || int32_t(activeLevel) < staleFrom))
        staleFrom = int32_t(activeLevel);
    RefreshCollision(activeLevel);
}

bool ZPPmsBlock::ApplySculptBrush(const PmsBrush& brush, bool refreshVertices)
{
    if (levels.empty() || activeLevel >= levels.size())
        return false;
    int32_t last = -1;
    for (uint32_t l = 0; l <= activeLevel; ++l)
    {
        const bool changed = l == 0 ? levels[0]->Sculpt(brush) : levels[l]->SculptRefined(brush, levels[l - 1].get());
        if (changed)
            last = int32_t(l);
    }
    FinishBrush(last);
    if (last >= 0 && refreshVertices)
        RefillBatchVertices();
    return last >= 0;
}

bool ZPPmsBlock::ApplyStamp(const PmsStampBrush& stamp, bool refreshVertices)
{
    if (levels.empty() || activeLevel >= levels.size())
        return false;
    int32_t last = -1;
    for (uint32_t l = 0; l <= activeLevel; ++l)
        if (levels[l]->StampHeights(stamp))
            last = int32_t(l);
    FinishBrush(last);
    if (last >= 0 && refreshVertices)
        RefillBatchVertices();
    return last >= 0;
}

bool ZPPmsBlock::PaintCells(float centreX, float centreZ, float radius, uint32_t colour)
{
    bool any = false, first = false;
    for (size_t l = 0; l < levels.size(); ++l)
        if (levels[l]->PaintCellColour(centreX, centreZ, radius, colour))
        {
            any = true;
            first = first || l == 0;
        }
    if (first)
        FillMaskVertices();
    return any;
}

bool ZPPmsBlock::PaintVertices(float centreX, float centreZ, float radius, uint8_t value, bool deferRebuild)
{
    bool any = false, first = false;
    for (size_t l = 0; l < levels.size(); ++l)
        if (levels[l]->PaintVertices(centreX, centreZ, radius, value, l ? levels[l - 1].get() : nullptr))
        {
            any = true;
            first = first || l == 0;
        }
    if (first && !deferRebuild)
    {
        RebuildBatches();
        BuildAllBatchGeometry();
        if (showCellMask)
            BuildMaskGeometry();
    }
    return any;
}
