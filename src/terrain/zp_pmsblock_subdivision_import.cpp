// A detail level's share of the imports: heights and paint values sampled
// from terrain-wide images, material maps and stamp masks.
#include "zp_pmsblock_subdivision.h"

#include "zp_go_progressive_mesh.h"

#include <algorithm>

namespace {

uint32_t ClampIndex(int64_t v, uint32_t size)
{
    return uint32_t(std::clamp<int64_t>(v, 0, int64_t(size) - 1));
}

} // namespace

bool ZPPmsBlockSubdivision::ImportHeights(const void* source, uint32_t sourceWidth, uint32_t sourceHeight,
                                          uint32_t tx, uint32_t tz, float scale, int32_t mode)
{
    if (!source || sourceWidth == 0 || sourceHeight == 0 || tx == 0 || tz == 0)
        return false;
    const float ox = float(factor) * cellOffsetX, oz = float(factor) * cellOffsetZ;
    const uint64_t txf = uint64_t(tx - 1) * factor + 1, tzf = uint64_t(tz - 1) * factor + 1;
    for (uint32_t j = 0; j < vertsZ; ++j)
    {
        const uint32_t sy = ClampIndex(int64_t(double(sourceHeight) * (double(j) + oz) / double(tzf)), sourceHeight);
        for (uint32_t i = 0; i < vertsX; ++i)
        {
            const uint32_t sx =
                ClampIndex(int64_t(double(sourceWidth) * (double(i) + ox) / double(txf)), sourceWidth);
            const size_t s = size_t(sy) * sourceWidth + sx;
            Vector3& p = positions[size_t(j) * vertsX + i];
            if (mode == 2)
            {
                p = static_cast<const Vector3*>(source)[s];
                continue;
            }
            const float v = mode == 1 ? float(static_cast<const uint16_t*>(source)[s]) * (1.0f / 65535.0f)
                                      : float(static_cast<const uint32_t*>(source)[s] >> 24) / 255.0f;
            p.y += (v - 0.5f) * scale;
        }
    }
    normalsDirty = 1;
    return true;
}

bool ZPPmsBlockSubdivision::ImportPaintMap(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t tx,
                                           uint32_t tz)
{
    if (!pixels || !owner || width == 0 || height == 0 || tx == 0 || tz == 0)
        return false;
    const float ox = float(factor) * cellOffsetX, oz = float(factor) * cellOffsetZ;
    for (uint32_t j = 0; j < vertsZ; ++j)
    {
        const uint32_t sy = ClampIndex(int64_t(double(height) * (double(j) + oz) / double(tz)), height);
        for (uint32_t i = 0; i < vertsX; ++i)
        {
            const uint32_t sx = ClampIndex(int64_t(double(width) * (double(i) + ox) / double(tx)), width);
            paint[size_t(j) * vertsX + i] = owner->TextureFromMaskColour(pixels[size_t(sy) * width + sx], blockIndex);
        }
    }
    return true;
}

bool ZPPmsBlockSubdivision::ApplyMaterialMap(const uint8_t* map, uint32_t width, uint32_t height, uint8_t emptyValue,
                                             bool useSets, const char* snapshotName)
{
    if (!map || !owner || width == 0 || height == 0)
        return false;
    PaintSnapshot* snapshot = snapshotName ? FindSnapshot(snapshotName) : nullptr;
    if (snapshot && snapshot->values.size() != VertexCount())
        snapshot = nullptr;
    for (uint32_t j = 0; j < vertsZ; ++j)
        for (uint32_t i = 0; i < vertsX; ++i)
        {
            const uint32_t v = j * vertsX + i;
            if (owner->GetTexturePaintLock(paint[v]))
                continue;
            const uint32_t x = ClampIndex(int64_t(GridX(i)), width), z = ClampIndex(int64_t(GridZ(j)), height);
            const uint32_t at = z * width + x;
            const uint8_t m = map[at];
            const uint8_t mark = owner->GetVertexMark(at);
            if (mark != PMS_NO_STAMP)
                paint[v] = mark;
            if (useSets && m != emptyValue)
            {
                if (owner->GetTextureSetOf(paint[v]) == int32_t(m))
                    continue;
                const int32_t t = owner->PickTextureFromSet(m);
                const uint8_t value = t >= 0 && t < 255 ? uint8_t(t) : PMS_NO_STAMP;
                owner->SetVertexMark(at, value);
                paint[v] = value;
                continue;
            }
            paint[v] = m == emptyValue && snapshot ? snapshot->values[v] : m;
        }
    return true;
}

void ZPPmsBlockSubdivision::BuildStampMask(uint8_t* map, uint32_t width, uint32_t height) const
{
    if (!map || width == 0 || height == 0)
        return;
    for (uint32_t j = 0; j < vertsZ; ++j)
        for (uint32_t i = 0; i < vertsX; ++i)
        {
            const uint32_t v = j * vertsX + i;
            bool stamped = false;
            for (const auto& layer : stampLayers)
                if (v < layer->values.size() && layer->values[v] != PMS_NO_STAMP)
                    stamped = true;
            const uint32_t x = ClampIndex(int64_t(GridX(i)), width), z = ClampIndex(int64_t(GridZ(j)), height);
            map[z * width + x] = stamped ? 0 : 255;
        }
}
