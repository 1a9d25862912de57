// Outside data into the sculpted terrain: raw 16-bit heightmaps, heights
// from an image's alpha or from a grid of positions, paint values from a
// colour map; the terrain cut into another block layout; a water object
// built from its heights; the grid queries of the cell readout.
//
// Imports, regrids and the water grid always work on the level-0 grid: the
// level shown in the editor does not move or shrink what they read.
#include "zp_go_progressive_mesh.h"

#include "zp_pmsblock_subdivision.h"

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_resource_reader.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Until the scene registers a water class, a water object is asked of the
// geometry service by class name, which finds none.
class DefaultWaterMaker : public PmsWaterMaker
{
public:
    bool CreateWater(ZPUID& out) override
    {
        return g_geometry && g_geometry->CreateObject("ZPWater", out, "Water");
    }
    bool BuildFromHeights(const ZPUID&, uint32_t, uint32_t, const float*, float) override { return false; }
};

DefaultWaterMaker s_defaultWaterMaker;
PmsWaterMaker* s_waterMaker = &s_defaultWaterMaker;

constexpr float kWaterLevel = 10.0f;

} // namespace

PmsWaterMaker* GetPmsWaterMaker()
{
    return s_waterMaker;
}

void SetPmsWaterMaker(PmsWaterMaker* maker)
{
    s_waterMaker = maker ? maker : &s_defaultWaterMaker;
}

bool ZPProgressiveMesh::LoadRaw16Heightmap(const char* file, std::vector<uint16_t>& out, uint32_t width,
                                           uint32_t height)
{
    out = {};
    const char* name = file ? file : "";
    const size_t bytes = size_t(width) * height * 2;
    CDynamicArray<unsigned char> data;
    CString reported;
    const ResourceReadResult result = GetResourceReader()->ReadWholeResource(name, data, reported);
    if (result == ResourceReadResult::NotFound)
    {
        LogError("resource not found : %s", name);
        return false;
    }
    if (result != ResourceReadResult::Ok || bytes == 0 || data.GetCount() < bytes)
    {
        LogError("cant read raw 16 data : %s", reported.GetText());
        return false;
    }
    out.resize(size_t(width) * height);
    const uint8_t* at = data.GetData();
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint16_t(at[i * 2] | (at[i * 2 + 1] << 8));
    return true;
}

bool ZPProgressiveMesh::ImportHeights(const char* file, float scale, int32_t mode, const Vector3* positions)
{
    if (blocks.empty())
        return false;
    if (mode == 0 && (!file || !LoadBrushImage(file)))
        return false;
    const uint32_t w = blocksX * blockCellsX, h = blocksZ * blockCellsZ;
    const void* source = nullptr;
    uint32_t sw = 0, sh = 0;
    if (mode == 2)
    {
        source = positions;
        sw = w + 1;
        sh = h + 1;
    }
    else if (mode == 1)
    {
        if (stampImage.size() == size_t(stampImageWidth) * stampImageHeight && !stampImage.empty())
            source = stampImage.data();
        sw = stampImageWidth;
        sh = stampImageHeight;
    }
    else
    {
        if (!brushImage.empty() && brushImage.size() == size_t(brushImageWidth) * brushImageHeight)
            source = brushImage.data();
        sw = brushImageWidth;
        sh = brushImageHeight;
    }
    if (!source)
        return false;
    for (auto& block : blocks)
        block->ImportHeights(source, sw, sh, w + 1, h + 1, scale, mode);
    StitchAllSeams();
    RelaxUvs();
    RebuildAllBlocks();
    RecomputeBounds();
    return true;
}

bool ZPProgressiveMesh::ImportImageHeights(const char* file)
{
    const float scale = heightScale;
    if (!file || !LoadBrushImage(file) || brushImage.empty())
        return false;
    const uint32_t w = blocksX * blockCellsX, h = blocksZ * blockCellsZ;
    for (auto& block : blocks)
        block->ImportHeights(brushImage.data(), brushImageWidth, brushImageHeight, w + 1, h + 1, scale, 0);
    StitchAllSeams();
    RelaxUvs();
    RebuildAllBlocks();
    RecomputeBounds();
    return true;
}

bool ZPProgressiveMesh::ImportColourMap(const char* file)
{
    if (!file || !*file || !g_graphics)
        return false;
    uint8_t* image = nullptr;
    int32_t width = 0, height = 0, bpp = 0;
    if (!g_graphics->LoadTgaFile(file, &image, &width, &height, &bpp, true) || !image || width <= 0 ||
        height <= 0 || bpp != 32)
    {
        MemFree(image);
        return false;
    }
    const uint32_t tx = blocksX * blockCellsX + 1, tz = blocksZ * blockCellsZ + 1;
    for (auto& block : blocks)
        if (block->Active())
            block->Active()->ImportPaintMap(reinterpret_cast<const uint32_t*>(image), uint32_t(width),
                                            uint32_t(height), tx, tz);
    MemFree(image);
    RebuildAllBlocks();
    return true;
}

uint8_t ZPProgressiveMesh::TextureFromMaskColour(uint32_t colour, uint32_t blockIndex)
{
    if (blockIndex >= blocks.size())
        return 0;
    const TextureEntry* best = nullptr;
    size_t bestIndex = 0;
    uint32_t bestDistance = 0;
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const auto& entry = textures[i];
        if (!entry->hasMaskColour)
            continue;
        uint32_t distance = 0;
        for (int k = 0; k < 3; ++k)
        {
            const int32_t a = int32_t((colour >> (8 * k)) & 0xFFu), b = int32_t((entry->maskColour >> (8 * k)) & 0xFFu);
            distance += uint32_t(a > b ? a - b : b - a);
        }
        if (!best || distance < bestDistance)
        {
            best = entry.get();
            bestIndex = i;
            bestDistance = distance;
        }
    }
    // No texture carries a mask colour: the first texture.
    if (!best || bestIndex >= 255)
        return 0;
    // Paint values are drawn as indexes of the terrain's texture list: the
    // block's own list only records that it uses the texture.
    blocks[blockIndex]->FindOrAddTexture(best->file.GetText());
    return uint8_t(bestIndex);
}

void ZPProgressiveMesh::Regrid(uint32_t bx, uint32_t bz, uint32_t cx, uint32_t cz, float size)
{
    const uint32_t w = blocksX * blockCellsX, h = blocksZ * blockCellsZ;
    if (blocks.empty() || bx == 0 || bz == 0 || cx == 0 || cz == 0 || bx * cx != w || bz * cz != h ||
        !(size > 0.0f))
        return;
    // The old surface is read on level 0.
    if (currentLevel != 0)
        SetLevel(0, false, false);
    cellSize = size;
    const size_t count = size_t(w + 1) * (h + 1);
    std::vector<Vector3> positions(count);
    std::vector<uint8_t> paint(count, 0);
    VertexRecord record;
    for (uint32_t j = 0; j <= h; ++j)
        for (uint32_t i = 0; i <= w; ++i)
        {
            CellToBlockPoint(record, float(i), float(j));
            positions[size_t(j) * (w + 1) + i] = record.position;
            paint[size_t(j) * (w + 1) + i] = record.paint;
        }
    InitGrid(bx, bz, cx, cz, size);
    SetLevel(0, false, false);
    // The paint values come as a map of the level-0 vertex grid.
    for (auto& block : blocks)
        if (block->Active())
            block->Active()->ApplyMaterialMap(paint.data(), w + 1, h + 1, PMS_NO_STAMP, false, nullptr);
    ImportHeights(nullptr, 1.0f, 2, positions.data());
}

bool ZPProgressiveMesh::CreateWater()
{
    const uint32_t w = blocksX * blockCellsX, h = blocksZ * blockCellsZ;
    if (blocks.empty())
        return false;
    ZPUID water;
    if (!GetPmsWaterMaker()->CreateWater(water))
        return false;
    waterUid = water;
    // Column-major, as the water builder walks it: w + 1 runs of h + 1.
    std::vector<float> grid(size_t(w + 1) * (h + 1), 0.0f);
    float last = 0.0f;
    for (uint32_t br = 0; br < blocksZ; ++br)
        for (uint32_t bc = 0; bc < blocksX; ++bc)
        {
            const ZPPmsBlock* block = Block(bc + br * blocksX);
            const ZPPmsBlockSubdivision* level = block ? block->Level(0) : nullptr;
            for (uint32_t r = 0; r <= blockCellsZ; ++r)
                for (uint32_t c = 0; c <= blockCellsX; ++c)
                {
                    const size_t v = size_t(r) * (blockCellsX + 1) + c;
                    if (level && v < level->positions.size())
                        last = level->positions[v].y;
                    const uint32_t gx = bc * blockCellsX + c, gz = br * blockCellsZ + r;
                    grid[size_t(gx) * (h + 1) + gz] = last;
                }
        }
    GetPmsWaterMaker()->BuildFromHeights(waterUid, w, h, grid.data(), kWaterLevel);
    return true;
}

bool ZPProgressiveMesh::CreateProjector()
{
    // No projector manager is offered by the geometry service.
    return false;
}

void ZPProgressiveMesh::SetShowCellMask(bool on)
{
    showCellMask = on ? 1 : 0;
    for (auto& block : blocks)
    {
        block->showCellMask = showCellMask;
        if (on)
            block->BuildMaskGeometry();
    }
}

void ZPProgressiveMesh::GetGridSize(uint32_t& width, uint32_t& height, float* unit) const
{
    const uint32_t f = 1u << std::min<uint32_t>(currentLevel, 16);
    width = f * blockCellsX * blocksX;
    height = f * blockCellsZ * blocksZ;
    if (unit)
        *unit = brushSizeUnit;
}

bool ZPProgressiveMesh::GetCellInfoAt(uint32_t cell, PmsCellReadout& out) const
{
    uint32_t w = 0, h = 0;
    GetGridSize(w, h, nullptr);
    if (w == 0 || h == 0)
        return false;
    const uint32_t x = cell % w, z = cell / w;
    const uint32_t f = 1u << std::min<uint32_t>(currentLevel, 16);
    const uint32_t bc = std::min(x / (blockCellsX * f), blocksX - 1), br = std::min(z / (blockCellsZ * f), blocksZ - 1);
    const ZPPmsBlock* block = Block(bc + br * blocksX);
    PmsCellInfo info;
    if (!block || !block->GetCellInfo(float(x), float(z), info))
        return false;
    out.masked = info.masked;
    out.centre = info.centre;
    out.paint = info.paint;
    return true;
}
