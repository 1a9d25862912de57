#include "zp_pmsblock_subdivision.h"

#include "kernel/zp_log.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

bool SameSnapshotName(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

Vector3 NormalisedSum(const Vector3& a, const Vector3& b)
{
    Vector3 s = a + b;
    // A zero sum stays as it is rather than becoming NaN.
    if (Vec3Length(s) > 0.0f)
        Vec3Normalize(s);
    return s;
}

} // namespace

ZPPmsBlockSubdivision::ZPPmsBlockSubdivision(ZPProgressiveMesh* owner_, uint32_t blockIndex_)
    : owner(owner_), blockIndex(blockIndex_)
{
}

ZPPmsBlockSubdivision::~ZPPmsBlockSubdivision()
{
    Clear();
    stampLayers.clear();
    snapshots.clear();
}

void ZPPmsBlockSubdivision::Clear()
{
    positions = {};
    normals = {};
    smoothDelta = {};
    uvs = {};
    paint = {};
    cellColours = {};
    cellsX = cellsZ = vertsX = vertsZ = 0;
}

bool ZPPmsBlockSubdivision::Allocate(uint32_t cx, uint32_t cz)
{
    const size_t verts = size_t(cx + 1) * size_t(cz + 1);
    try
    {
        positions.assign(verts, Vector3());
        normals.assign(verts, Vector3());
        uvs.assign(verts * 2, 0.0f);
        paint.assign(verts, 0);
        cellColours.assign(size_t(cx) * cz, PMS_CELL_MASKED);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    cellsX = cx;
    cellsZ = cz;
    vertsX = cx + 1;
    vertsZ = cz + 1;
    return true;
}

bool ZPPmsBlockSubdivision::Init(uint32_t cx, uint32_t cz, float cellSize, const Vector3& origin_)
{
    Clear();
    if (!Allocate(cx, cz))
        return false;
    origin = origin_;
    gridStep = cellSize;
    for (uint32_t j = 0; j < vertsZ; ++j)
        for (uint32_t i = 0; i < vertsX; ++i)
        {
            const uint32_t v = j * vertsX + i;
            positions[v] = {origin.x + float(i) * cellSize, origin.y, origin.z + float(j) * cellSize};
            uvs[v * 2] = float(i) * 0.0625f * uvScale;
            uvs[v * 2 + 1] = float(j) * 0.0625f * uvScale;
            normals[v] = {0.0f, 1.0f, 0.0f};
        }
    return true;
}

bool ZPPmsBlockSubdivision::SubdivideFrom(const ZPPmsBlockSubdivision* parent)
{
    if (!parent || parent->positions.empty())
        return false;
    const uint32_t pvx = parent->vertsX;
    Clear();
    if (!Allocate(parent->cellsX * 2, parent->cellsZ * 2))
        return false;
    origin = parent->origin;
    gridStep = parent->gridStep * 0.5f;
    auto mean = [&](uint32_t a, uint32_t b, uint32_t to) {
        positions[to] = (positions[a] + positions[b]) * 0.5f;
        uvs[to * 2] = (uvs[a * 2] + uvs[b * 2]) * 0.5f;
        uvs[to * 2 + 1] = (uvs[a * 2 + 1] + uvs[b * 2 + 1]) * 0.5f;
        normals[to] = NormalisedSum(normals[a], normals[b]);
    };
    // Even rows: even columns copy the parent, odd columns lie between.
    for (uint32_t j = 0; j < vertsZ; j += 2)
    {
        for (uint32_t i = 0; i < vertsX; i += 2)
        {
            const uint32_t v = j * vertsX + i, p = (j / 2) * pvx + i / 2;
            positions[v] = parent->positions[p];
            normals[v] = parent->normals[p];
            paint[v] = parent->paint[p];
            uvs[v * 2] = parent->uvs[p * 2];
            uvs[v * 2 + 1] = parent->uvs[p * 2 + 1];
        }
        for (uint32_t i = 1; i < vertsX; i += 2)
        {
            const uint32_t v = j * vertsX + i;
            mean(v - 1, v + 1, v);
            paint[v] = paint[v - 1];
        }
    }
    for (uint32_t j = 1; j < vertsZ; j += 2)
        for (uint32_t i = 0; i < vertsX; ++i)
        {
            const uint32_t v = j * vertsX + i;
            mean(v - vertsX, v + vertsX, v);
            paint[v] = paint[v - vertsX];
        }
    for (uint32_t j = 0; j < cellsZ; ++j)
        for (uint32_t i = 0; i < cellsX; ++i)
        {
            uint32_t& c = cellColours[j * cellsX + i];
            if (j & 1)
                c = cellColours[(j - 1) * cellsX + i];
            else if (i & 1)
                c = cellColours[j * cellsX + i - 1];
            else
                c = parent->cellColours[(j / 2) * parent->cellsX + i / 2];
        }
    normalsDirty = 0;
    return true;
}

bool ZPPmsBlockSubdivision::PropagateFrom(const ZPPmsBlockSubdivision* parent)
{
    if (!parent || positions.empty() || parent->cellsX * 2 != cellsX || parent->cellsZ * 2 != cellsZ)
        return false;
    std::vector<Vector3> d(positions.size());
    for (uint32_t j = 0; j < vertsZ; j += 2)
    {
        for (uint32_t i = 0; i < vertsX; i += 2)
        {
            const uint32_t v = j * vertsX + i;
            d[v] = parent->positions[(j / 2) * parent->vertsX + i / 2] - positions[v];
        }
        for (uint32_t i = 1; i < vertsX; i += 2)
        {
            const uint32_t v = j * vertsX + i;
            d[v] = (d[v - 1] + d[v + 1]) * 0.5f;
        }
    }
    for (uint32_t j = 1; j < vertsZ; j += 2)
        for (uint32_t i = 0; i < vertsX; ++i)
        {
            const uint32_t v = j * vertsX + i;
            d[v] = (d[v - vertsX] + d[v + vertsX]) * 0.5f;
        }
    for (size_t v = 0; v < positions.size(); ++v)
        positions[v] += d[v];
    return true;
}

bool ZPPmsBlockSubdivision::RelaxUVs()
{
    if (positions.empty())
        return false;
    const float uEnd = float(cellsX) * 0.0625f * uvScale;
    for (uint32_t j = 0; j < vertsZ; ++j)
    {
        const uint32_t row = j * vertsX;
        float total = 0.0f;
        for (uint32_t i = 1; i < vertsX; ++i)
            total += Vec3Length(positions[row + i] - positions[row + i - 1]);
        if (total == 0.0f)
            continue;
        float along = 0.0f;
        uvs[row * 2] = 0.0f;
        for (uint32_t i = 1; i < vertsX; ++i)
        {
            along += Vec3Length(positions[row + i] - positions[row + i - 1]);
            uvs[(row + i) * 2] = uEnd * along / total;
        }
        uvs[(row + vertsX - 1) * 2] = uEnd;
    }
    const float vEnd = float(cellsZ) * 0.0625f * uvScale;
    for (uint32_t i = 0; i < vertsX; ++i)
    {
        float total = 0.0f;
        for (uint32_t j = 1; j < vertsZ; ++j)
            total += Vec3Length(positions[j * vertsX + i] - positions[(j - 1) * vertsX + i]);
        if (total == 0.0f)
            continue;
        float along = 0.0f;
        uvs[i * 2 + 1] = 0.0f;
        for (uint32_t j = 1; j < vertsZ; ++j)
        {
            along += Vec3Length(positions[j * vertsX + i] - positions[(j - 1) * vertsX + i]);
            uvs[(j * vertsX + i) * 2 + 1] = vEnd * along / total;
        }
        uvs[((vertsZ - 1) * vertsX + i) * 2 + 1] = vEnd;
    }
    return true;
}

bool ZPPmsBlockSubdivision::StitchNormalsX(ZPPmsBlockSubdivision* neighbour)
{
    if (!neighbour || normals.empty() || neighbour->normals.empty() || neighbour->vertsZ != vertsZ)
        return false;
    for (uint32_t j = 0; j < vertsZ; ++j)
    {
        Vector3& mine = normals[j * vertsX];
        Vector3& theirs = neighbour->normals[j * neighbour->vertsX + neighbour->vertsX - 1];
        mine = theirs = NormalisedSum(mine, theirs);
    }
    return true;
}

bool ZPPmsBlockSubdivision::StitchNormalsZ(ZPPmsBlockSubdivision* neighbour)
{
    if (!neighbour || normals.empty() || neighbour->normals.empty() || neighbour->vertsX != vertsX)
        return false;
    const uint32_t last = (neighbour->vertsZ - 1) * neighbour->vertsX;
    for (uint32_t i = 0; i < vertsX; ++i)
    {
        Vector3& mine = normals[i];
        Vector3& theirs = neighbour->normals[last + i];
        mine = theirs = NormalisedSum(mine, theirs);
    }
    return true;
}

uint8_t ZPPmsBlockSubdivision::GetEffectivePaint(uint32_t vertex) const
{
    if (vertex >= paint.size())
        return 0;
    uint8_t value = paint[vertex];
    for (const auto& layer : stampLayers)
        if (vertex < layer->values.size() && layer->values[vertex] != PMS_NO_STAMP)
            value = layer->values[vertex];
    return value;
}

void ZPPmsBlockSubdivision::FillPaint(uint8_t value)
{
    std::fill(paint.begin(), paint.end(), value);
}

bool ZPPmsBlockSubdivision::GetCellInfo(float x, float z, PmsCellInfo& out) const
{
    const float fx = x - float(factor) * cellOffsetX, fz = z - float(factor) * cellOffsetZ;
    if (!(fx >= 0.0f) || !(fz >= 0.0f))
        return false;
    const uint32_t col = uint32_t(fx), row = uint32_t(fz);
    if (col >= cellsX || row >= cellsZ)
        return false;
    const uint32_t a = row * vertsX + col;
    out.masked = cellColours[row * cellsX + col] == PMS_CELL_MASKED ? 1 : 0;
    out.centre = (positions[a] + positions[a + 1] + positions[a + vertsX] + positions[a + vertsX + 1]) * 0.25f;
    out.paint = paint[a];
    return true;
}

void ZPPmsBlockSubdivision::ClassifyCellsBySlope(float threshold)
{
    for (uint32_t row = 0; row < cellsZ; ++row)
        for (uint32_t col = 0; col < cellsX; ++col)
        {
            const uint32_t a = row * vertsX + col;
            const float h[4] = {positions[a].y, positions[a + 1].y, positions[a + vertsX].y,
                                positions[a + vertsX + 1].y};
            const float span = *std::max_element(h, h + 4) - *std::min_element(h, h + 4);
            cellColours[row * cellsX + col] = span >= threshold ? PMS_CELL_MASKED : PMS_CELL_OPEN;
        }
}

void ZPPmsBlockSubdivision::SaveSnapshot(const char* snapshotName)
{
    if (paint.empty())
        return;
    PaintSnapshot* record = FindSnapshot(snapshotName);
    if (!record)
    {
        snapshots.push_back(std::make_unique<PaintSnapshot>());
        record = snapshots.back().get();
        record->name = snapshotName ? snapshotName : "";
    }
    try
    {
        record->values = paint;
    }
    catch (const std::bad_alloc&)
    {
        ZP_LOG_CHECK_FAILED("zp_pmsblock_subdivision");
        RemoveSnapshot(record);
    }
}

PaintSnapshot* ZPPmsBlockSubdivision::FindSnapshot(const char* snapshotName)
{
    for (const auto& s : snapshots)
        if (SameSnapshotName(s->name, snapshotName))
            return s.get();
    return nullptr;
}

void ZPPmsBlockSubdivision::RemoveSnapshot(PaintSnapshot* record)
{
    for (size_t i = 0; i < snapshots.size(); ++i)
        if (snapshots[i].get() == record)
        {
            // The last record moves into the freed place.
            snapshots[i] = std::move(snapshots.back());
            snapshots.pop_back();
            return;
        }
}

bool ZPPmsBlockSubdivision::AddStampLayer(int32_t id)
{
    if (FindStampLayer(id))
        return true;
    auto layer = std::make_unique<StampIndexLayer>();
    layer->id = id;
    try
    {
        layer->values.assign(VertexCount(), PMS_NO_STAMP);
        stampLayers.push_back(std::move(layer));
    }
    catch (const std::bad_alloc&)
    {
        ZP_LOG_CHECK_FAILED("zp_pmsblock_subdivision");
        return false;
    }
    return true;
}

StampIndexLayer* ZPPmsBlockSubdivision::FindStampLayer(int32_t id)
{
    for (const auto& l : stampLayers)
        if (l->id == id)
            return l.get();
    return nullptr;
}
