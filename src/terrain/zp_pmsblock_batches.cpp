// Draw batches of a sculpt block: every cell of the active level goes to the
// batch of the distinct paint values at its four corners, so a batch blends
// at most four texture layers with one pixel shader and one vertex set. The
// layer a vertex shows is carried in its colour, one channel a layer.
#include "zp_pmsblock.h"
#include "zp_pmsblock_subdivision.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cstdio>

namespace {

// The colour of a vertex with paint value `value` in a batch of `layers`.
uint32_t LayerColour(const std::vector<uint8_t>& layers, uint8_t value)
{
    size_t k = 0;
    while (k < layers.size() && layers[k] != value)
        ++k;
    return k >= 4 ? 0u : 0xFF000000u >> (8 * k);
}

// The corners of cell (column c, row r) in quad order.
void QuadCorners(const ZPPmsBlockSubdivision& level, uint32_t cell, uint32_t out[4])
{
    const uint32_t c = cell % level.cellsX, r = cell / level.cellsX, w = level.vertsX;
    out[0] = r * w + c;
    out[1] = (r + 1) * w + c;
    out[2] = (r + 1) * w + c + 1;
    out[3] = r * w + c + 1;
}

PmsBlockVertex MakeVertex(const ZPPmsBlockSubdivision& level, uint32_t v, uint32_t colour, float lift)
{
    const Vector3& p = level.positions[v];
    const Vector3& n = level.normals[v];
    return {p.x + n.x * lift, p.y + n.y * lift, p.z + n.z * lift, n.x, n.y, n.z, colour, level.uvs[v * 2],
            level.uvs[v * 2 + 1]};
}

void FillQuadIndexes(std::vector<uint32_t>& indexes, size_t cells)
{
    indexes.resize(cells * 6);
    for (size_t i = 0; i < cells; ++i)
    {
        const uint32_t b = uint32_t(i * 4);
        const uint32_t quad[6] = {b, b + 1, b + 3, b + 3, b + 1, b + 2};
        std::copy(quad, quad + 6, indexes.begin() + std::ptrdiff_t(i * 6));
    }
}

} // namespace

uint32_t ZPPmsBlock::SortLayerSet(const uint8_t in[4], uint8_t out[4])
{
    uint8_t values[4] = {in[0], in[1], in[2], in[3]};
    std::sort(values, values + 4);
    uint32_t n = 0;
    for (uint8_t v : values)
        if (v != 255 && (n == 0 || out[n - 1] != v))
            out[n++] = v;
    for (uint32_t k = n; k < 4; ++k)
        out[k] = 255;
    return n;
}

void ZPPmsBlock::LoadBatchPixelShader(PmsBatch& batch)
{
    char name[64];
    std::snprintf(name, sizeof name, "system\\shaders\\PMSculptPS%u%s%s.fx", unsigned(batch.layers.size()),
                  lightmapEnabled ? "LM" : "", shadowsEnabled ? "SM" : "");
    batch.pixelShader = name;
}

void ZPPmsBlock::ReloadBatchShaders()
{
    for (auto& batch : batches)
    {
        LoadBatchPixelShader(*batch);
        // The program of the old file goes; the next draw loads the new one.
        if (batch->program && g_graphics)
            batch->program->Release();
        batch->program = nullptr;
    }
}

int32_t ZPPmsBlock::FindOrCreateBatch(const uint8_t layers[4], bool create)
{
    uint32_t n = 0;
    while (n < 4 && layers[n] != 255)
        ++n;
    if (n == 0)
        return -1;
    for (size_t i = 0; i < batches.size(); ++i)
        if (batches[i]->layers.size() == n && std::equal(layers, layers + n, batches[i]->layers.begin()))
            return int32_t(i);
    if (!create)
        return -1;
    auto batch = std::make_unique<PmsBatch>();
    batch->layers.assign(layers, layers + n);
    batch->cells.reserve(64);
    LoadBatchPixelShader(*batch);
    batches.push_back(std::move(batch));
    return int32_t(batches.size() - 1);
}

int32_t ZPPmsBlock::BatchForCell(uint32_t cell, bool create)
{
    const ZPPmsBlockSubdivision* level = Active();
    if (!level || cell >= level->CellCount())
        return -1;
    uint32_t corners[4];
    QuadCorners(*level, cell, corners);
    uint8_t in[4], layers[4];
    for (int k = 0; k < 4; ++k)
        in[k] = level->GetEffectivePaint(corners[k]);
    SortLayerSet(in, layers);
    return FindOrCreateBatch(layers, create);
}

void ZPPmsBlock::RebuildBatches()
{
    batches.clear();
    const ZPPmsBlockSubdivision* level = Active();
    if (!level)
        return;
    for (uint32_t cell = 0; cell < level->CellCount(); ++cell)
    {
        const int32_t b = BatchForCell(cell, true);
        if (b < 0 || size_t(b) >= batches.size())
        {
            LogError("ERROR: %s, %d", "zp_pmsblock", __LINE__);
            continue;
        }
        batches[size_t(b)]->cells.push_back(cell);
    }
}

bool ZPPmsBlock::BuildBatchGeometry(PmsBatch& batch)
{
    batch.vertices.clear();
    batch.indexes.clear();
    batch.vertexCount = batch.triangleCount = 0;
    const ZPPmsBlockSubdivision* level = Active();
    if (!level)
        return false;
    batch.vertices.resize(batch.cells.size() * 4);
    FillQuadIndexes(batch.indexes, batch.cells.size());
    batch.vertexCount = uint32_t(batch.cells.size() * 4);
    batch.triangleCount = uint32_t(batch.cells.size() * 2);
    RefillBatchVertices();
    return true;
}

void ZPPmsBlock::BuildAllBatchGeometry()
{
    for (auto& batch : batches)
        BuildBatchGeometry(*batch);
}

void ZPPmsBlock::RefillBatchVertices()
{
    const ZPPmsBlockSubdivision* level = Active();
    if (!level)
        return;
    for (auto& batch : batches)
    {
        if (batch->vertices.size() != batch->cells.size() * 4)
            continue;
        for (size_t i = 0; i < batch->cells.size(); ++i)
        {
            uint32_t corners[4];
            if (batch->cells[i] >= level->CellCount())
                continue;
            QuadCorners(*level, batch->cells[i], corners);
            for (int k = 0; k < 4; ++k)
                batch->vertices[i * 4 + size_t(k)] =
                    MakeVertex(*level, corners[k], LayerColour(batch->layers, level->GetEffectivePaint(corners[k])),
                               0.0f);
        }
    }
}

bool ZPPmsBlock::BuildMaskGeometry()
{
    maskVertices.clear();
    maskIndexes.clear();
    const ZPPmsBlockSubdivision* level = Active();
    if (!level)
        return false;
    maskVertices.resize(size_t(level->CellCount()) * 4);
    FillQuadIndexes(maskIndexes, level->CellCount());
    return FillMaskVertices();
}

bool ZPPmsBlock::FillMaskVertices()
{
    const ZPPmsBlockSubdivision* level = Active();
    if (!level || maskVertices.size() != size_t(level->CellCount()) * 4)
        return false;
    for (uint32_t cell = 0; cell < level->CellCount(); ++cell)
    {
        uint32_t corners[4];
        QuadCorners(*level, cell, corners);
        for (int k = 0; k < 4; ++k)
            maskVertices[size_t(cell) * 4 + size_t(k)] =
                MakeVertex(*level, corners[k], level->cellColours[cell], 0.1f);
    }
    return true;
}
