// The stamp tool: stamps placed on the nodes of a coarse grid over the
// sculpted terrain. The four nodes around a stamp cell choose one of the 16
// tiles of the stamp's 4 x 4 atlases, so that neighbouring cells join; a
// changed cell takes its tile's lightmap, heights and materials. Also the
// material-index maps applied to the paint values and the stamp masks.
#include "zp_go_progressive_mesh.h"

#include "zp_pmsblock_subdivision.h"

#include "base/crt_rand.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Tile code by corner pattern c0 c1 c2 c3 (c0 the highest bit).
constexpr uint8_t kTileCodes[16] = {255, 9, 5, 15, 3, 14, 7, 13, 4, 6, 8, 10, 2, 12, 1, 0};

// A 32-bit TGA into texels; false (and nothing held) when it cannot be read.
bool LoadImage32(const CString& file, std::vector<uint32_t>& out, uint32_t& width, uint32_t& height)
{
    if (file.IsEmpty() || !g_graphics)
        return false;
    uint8_t* image = nullptr;
    int32_t w = 0, h = 0, bpp = 0;
    if (!g_graphics->LoadTgaFile(file.GetText(), &image, &w, &h, &bpp, false) || !image || w <= 0 || h <= 0 ||
        bpp != 32)
    {
        MemFree(image);
        return false;
    }
    out.resize(size_t(w) * size_t(h));
    std::memcpy(out.data(), image, out.size() * 4);
    MemFree(image);
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

} // namespace

bool ZPProgressiveMesh::MarkStampNode(uint8_t* map, uint32_t width, uint32_t height, uint32_t x, uint32_t z,
                                      uint8_t value)
{
    if (!map || x >= width || z >= height)
        return false;
    map[size_t(z) * width + x] = value;
    for (int32_t dz = -1; dz <= 1; ++dz)
        for (int32_t dx = -1; dx <= 1; ++dx)
        {
            const int64_t nx = int64_t(x) + dx, nz = int64_t(z) + dz;
            if (nx < 0 || nz < 0 || nx >= width || nz >= height)
                continue;
            uint8_t& node = map[size_t(nz) * width + size_t(nx)];
            if (node != value)
                node = PMS_NO_STAMP;
        }
    return true;
}

void ZPProgressiveMesh::BuildTileCodes(uint8_t* codes, const uint8_t* nodes, uint32_t cellsX, uint32_t cellsZ,
                                       uint8_t value)
{
    const uint32_t row = cellsX + 1;
    for (uint32_t z = 0; z < cellsZ; ++z)
        for (uint32_t x = 0; x < cellsX; ++x)
        {
            const uint8_t* n = nodes + size_t(z) * row + x;
            const uint32_t pattern = (n[0] == value ? 8u : 0u) | (n[1] == value ? 4u : 0u) |
                                     (n[row] == value ? 2u : 0u) | (n[row + 1] == value ? 1u : 0u);
            codes[size_t(z) * cellsX + x] = kTileCodes[pattern];
        }
}

NodeLayer* ZPProgressiveMesh::FindNodeLayer(uint32_t step, bool create)
{
    if (NodeLayer* layer = FindNodeLayer(step))
        return layer;
    if (!create || step == 0)
        return nullptr;
    NodeLayer* layer = CreateNodeLayer(step);
    for (auto& block : blocks)
        for (auto& level : block->levels)
            level->AddStampLayer(int32_t(step));
    return layer;
}

bool ZPProgressiveMesh::LoadStampVariantData(int32_t index)
{
    if (index < 0 || size_t(index) >= stamps.size())
        return false;
    stampImageWidth = stampImageHeight = 2048;
    for (auto& v : stamps[size_t(index)]->variants)
    {
        if (v->lightmapImage.empty() && !v->lightmapFile.IsEmpty())
            LoadImage32(v->lightmapFile, v->lightmapImage, v->lightmapWidth, v->lightmapHeight);
        if (v->heightImage.empty() && !v->heightmapFile.IsEmpty() &&
            LoadRaw16Heightmap(v->heightmapFile.GetText(), v->heightImage, stampImageWidth, stampImageHeight))
        {
            v->heightWidth = stampImageWidth;
            v->heightHeight = stampImageHeight;
        }
        if (v->maskImage.empty() && !v->maskFile.IsEmpty())
            LoadImage32(v->maskFile, v->maskImage, v->maskWidth, v->maskHeight);
    }
    return true;
}

bool ZPProgressiveMesh::StampLightmapTile(Stamp& stamp, uint32_t code, int32_t variantIndex, float centreX,
                                          float centreZ)
{
    if (variantIndex < 0 || size_t(variantIndex) >= stamp.variants.size())
        return false;
    const StampVariant& variant = *stamp.variants[size_t(variantIndex)];
    if (variant.lightmapImage.empty() || variant.lightmapImage.size() != size_t(variant.lightmapWidth) * variant.lightmapHeight)
        return false;
    const float half = float(stamp.blockSize) * brushSizeUnit * 0.5f;
    int32_t dest[4];
    dest[0] = int32_t((centreX - half) * float(lightmapSize));
    dest[1] = int32_t((centreZ - half) * float(lightmapSize));
    const int32_t size = 2 * int32_t(half) * lightmapSize - 1;
    dest[2] = dest[0] + size;
    dest[3] = dest[1] + size;
    uint32_t column = 0, row = 0;
    StampTileOfCode(code, column, row);
    const int32_t w = int32_t(variant.lightmapWidth), h = int32_t(variant.lightmapHeight);
    const int32_t source[4] = {int32_t(column) * w / 4, int32_t(row) * h / 4, int32_t(column) * w / 4 + w / 4 - 1,
                               int32_t(row) * h / 4 + h / 4 - 1};
    const uint32_t mode = code == PMS_NO_STAMP ? 1u : 0u;
    bool any = false;
    for (auto& block : blocks)
        if (block->StampLightmap(variant.lightmapImage.data(), variant.lightmapWidth, variant.lightmapHeight, mode,
                                 dest, source))
        {
            block->UploadLightmap();
            any = true;
        }
    return any;
}

bool ZPProgressiveMesh::StampLightmapImage(float centreX, float centreZ)
{
    if (stampLightmapImage.empty() || stampLightmapImage.size() != size_t(stampLightmapWidth) * stampLightmapHeight)
        return false;
    const Stamp* current =
        currentStamp >= 0 && size_t(currentStamp) < stamps.size() ? stamps[size_t(currentStamp)].get() : nullptr;
    const bool tiled = current && current->tiled;
    const float half = brushSizeUnit * (tiled ? 8.0f : 16.0f);
    int32_t dest[4];
    dest[0] = int32_t((centreX - half) * float(lightmapSize));
    dest[1] = int32_t((centreZ - half) * float(lightmapSize));
    const int32_t size = 2 * int32_t(half) * lightmapSize - 1;
    dest[2] = dest[0] + size;
    dest[3] = dest[1] + size;
    int32_t source[4] = {0, 0, int32_t(stampLightmapWidth) - 1, int32_t(stampLightmapHeight) - 1};
    if (tiled)
    {
        const int32_t cw = int32_t(stampLightmapWidth) / 3, ch = int32_t(stampLightmapHeight) / 3;
        const int32_t col = crt_rand() * 3 / 32767, row = crt_rand() * 3 / 32767;
        source[0] = std::min(col, 2) * (cw + 1);
        source[1] = std::min(row, 2) * (ch + 1);
        source[2] = source[0] + cw - 1;
        source[3] = source[1] + ch - 1;
    }
    bool any = false;
    for (auto& block : blocks)
        if (block->StampLightmap(stampLightmapImage.data(), stampLightmapWidth, stampLightmapHeight, 0, dest, source))
        {
            block->UploadLightmap();
            any = true;
        }
    return any;
}

void ZPProgressiveMesh::ApplyStampTool(float x, float z, bool erase)
{
    if (currentStamp < 0 || size_t(currentStamp) >= stamps.size() || blocks.empty())
        return;
    Stamp& current = *stamps[size_t(currentStamp)];
    const uint32_t step = current.blockSize;
    NodeLayer* layer = step ? FindNodeLayer(step, true) : nullptr;
    if (!layer || x < 0.0f || z < 0.0f)
        return;
    const uint32_t nx = uint32_t(x / float(step)), nz = uint32_t(z / float(step));
    const uint32_t cellsX = blocksX * blockCellsX / step, cellsZ = blocksZ * blockCellsZ / step;
    if (nx > cellsX || nz > cellsZ || layer->map.size() != size_t(cellsX + 1) * (cellsZ + 1))
        return;
    uint8_t& node = layer->map[size_t(nz) * (cellsX + 1) + nx];
    if (erase)
    {
        if (node == PMS_NO_STAMP)
            return;
        node = PMS_NO_STAMP;
    }
    else
    {
        if (node == uint8_t(current.index))
            return;
        MarkStampNode(layer->map.data(), cellsX + 1, cellsZ + 1, nx, nz, uint8_t(current.index));
    }
    const size_t cells = size_t(cellsX) * cellsZ;
    std::vector<uint8_t> codes(cells), taken(cells, 0);
    for (auto& stampPtr : stamps)
    {
        Stamp& t = *stampPtr;
        if (t.blockSize != step || t.variants.empty())
            continue;
        if (t.cellMap.size() != cells)
            t.cellMap.assign(cells, PMS_NO_STAMP);
        BuildTileCodes(codes.data(), layer->map.data(), cellsX, cellsZ, uint8_t(t.index));
        for (size_t c = 0; c < cells; ++c)
        {
            const uint8_t k = codes[c];
            if (k == t.cellMap[c])
                continue;
            if (k != PMS_NO_STAMP)
                taken[c] = 1;
            else if (taken[c])
            {
                t.cellMap[c] = PMS_NO_STAMP;
                continue;
            }
            LoadStampVariantData(t.index);
            const int32_t count = int32_t(t.variants.size());
            const int32_t variant = std::min(crt_rand() * (count + 1) / 32767, count - 1);
            const float cx = float((c % cellsX) * step + step / 2), cz = float((c / cellsX) * step + step / 2);
            StampLightmapTile(t, k, variant, cx, cz);
            const uint32_t flags = k == PMS_NO_STAMP ? PMS_SCULPT_RESET : StampDeformFlags(t.index);
            ApplyStampVariant(cx, cz, Vector3{0.0f, 1.0f, 0.0f}, float(step / 2) * brushSizeUnit, t.height, flags, k,
                              &t, variant, t.zeroLevel);
            t.cellMap[c] = k;
        }
    }
}

void ZPProgressiveMesh::ClearStampLayers()
{
    nodeLayers.clear();
    for (auto& block : blocks)
        for (auto& level : block->levels)
            level->stampLayers.clear();
}

void ZPProgressiveMesh::SavePaintSnapshot(const char* snapshotName)
{
    for (auto& block : blocks)
        if (block->Active())
            block->Active()->SaveSnapshot(snapshotName);
}

void ZPProgressiveMesh::ApplyMaterialMapToBlocks(const uint8_t* map)
{
    const uint32_t w = blocksX * blockCellsX, h = blocksZ * blockCellsZ;
    for (auto& block : blocks)
        if (block->Active())
            block->Active()->ApplyMaterialMap(map, w, h, PMS_NO_STAMP, false, nullptr);
}

bool ZPProgressiveMesh::ApplyMaterialIndexMap(uint8_t* map, uint32_t width, uint32_t height,
                                              const std::vector<CString>& names, bool useSets, bool rebuild)
{
    if (!map || width != blocksX * blockCellsX || height != blocksZ * blockCellsZ)
        return false;
    std::vector<uint8_t> index(names.size(), PMS_NO_STAMP);
    for (size_t i = 0; i < names.size(); ++i)
    {
        const int32_t found =
            useSets ? FindTextureSet(names[i].GetText()) : FindTexture(names[i].GetText(), true);
        index[i] = found >= 0 && found < 255 ? uint8_t(found) : PMS_NO_STAMP;
    }
    std::fill(vertexMarks.begin(), vertexMarks.end(), PMS_NO_STAMP);
    for (size_t i = 0; i < size_t(width) * height; ++i)
        if (map[i] != PMS_NO_STAMP)
            map[i] = map[i] < index.size() ? index[map[i]] : PMS_NO_STAMP;
    for (auto& block : blocks)
        if (block->Active())
            block->Active()->ApplyMaterialMap(map, width, height, PMS_NO_STAMP, useSets, "original");
    if (rebuild)
        RebuildAllBlocks();
    return true;
}

bool ZPProgressiveMesh::ApplyMaterialIndexSource(const PmsMaterialSource& source, const std::vector<CString>& names,
                                                 bool rebuild)
{
    uint32_t w = 0, h = 0;
    source.GetMapSize(w, h);
    if (w != blocksX * blockCellsX || h != blocksZ * blockCellsZ)
        return false;
    std::vector<uint8_t> map(size_t(w) * h);
    for (uint32_t z = 0; z < h; ++z)
        for (uint32_t x = 0; x < w; ++x)
            map[size_t(z) * w + x] = source.GetMapValue(x, z);
    return ApplyMaterialIndexMap(map.data(), w, h, names, false, rebuild);
}

bool ZPProgressiveMesh::BuildStampMask(uint8_t* map, uint32_t width, uint32_t height)
{
    if (!map || width != blocksX * blockCellsX || height != blocksZ * blockCellsZ)
        return false;
    for (auto& block : blocks)
        if (block->Active())
            block->Active()->BuildStampMask(map, width, height);
    return true;
}
