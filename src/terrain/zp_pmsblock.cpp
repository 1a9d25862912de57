#include "zp_pmsblock.h"

#include "zp_go_progressive_mesh.h"
#include "zp_pmsblock_subdivision.h"
#include "zp_pms_bytes.h"

#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

using namespace pms;

namespace {

// The next token when it is a raw run of exactly `size` bytes; otherwise
// null (the token is consumed either way).
const uint8_t* RunOfSize(ZP_PARSER& parser, size_t size)
{
    if (parser.GetToken() != RAWDATA || parser.GetTokenLength() != size)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(parser.GetTokenText());
}

} // namespace

ZPPmsBlock::ZPPmsBlock(ZPProgressiveMesh* owner_, uint32_t index_) : owner(owner_), index(index_) {}

ZPPmsBlock::~ZPPmsBlock()
{
    ReleaseResources();
    SetLightmapTextureObject(nullptr);
    textures.clear();
    levels.clear();
    collision.ReleaseBuffers();
}

void ZPPmsBlock::ReleaseResources()
{
    batches.clear();
    maskVertices.clear();
    maskIndexes.clear();
    levels.clear();
    activeLevel = 0xFFFFFFFFu;
    cellsX = cellsZ = 0;
    ReleaseLightmapBuffer();
}

bool ZPPmsBlock::Create(uint32_t cx, uint32_t cz, float cellSize, const Vector3& origin)
{
    ReleaseResources();
    std::unique_ptr<ZPPmsBlockSubdivision> level(new (std::nothrow) ZPPmsBlockSubdivision(owner, index));
    if (!level)
        return false;
    if (!level->Init(cx, cz, cellSize, origin))
        return false;
    levels.push_back(std::move(level));
    cellsX = cx;
    cellsZ = cz;
    return true;
}

void ZPPmsBlock::SetCellOffset(float x, float z)
{
    cellOffsetX = x;
    cellOffsetZ = z;
    for (auto& level : levels)
    {
        level->cellOffsetX = x;
        level->cellOffsetZ = z;
    }
}

bool ZPPmsBlock::AddLevel()
{
    if (levels.empty())
        return false;
    std::unique_ptr<ZPPmsBlockSubdivision> level(new (std::nothrow) ZPPmsBlockSubdivision(owner, index));
    if (!level)
        return false;
    level->factor = 1u << levels.size();
    if (!level->SubdivideFrom(levels.back().get()))
        return false;
    level->cellOffsetX = cellOffsetX;
    level->cellOffsetZ = cellOffsetZ;
    levels.push_back(std::move(level));
    return true;
}

bool ZPPmsBlock::RemoveLastLevel()
{
    if (levels.size() <= 1)
        return false;
    if (activeLevel == levels.size() - 1)
        activeLevel = 0xFFFFFFFFu;
    levels.pop_back();
    if (staleFrom >= int32_t(levels.size()) - 1)
        staleFrom = -1;
    return true;
}

void ZPPmsBlock::CopyCollisionNormals(ZPPmsBlockSubdivision& level)
{
    collision.ComputeVertexNormals();
    if (const Vector3* n = collision.VertexNormals())
        std::copy(n, n + level.VertexCount(), level.normals.begin());
    level.normalsDirty = 0;
}

bool ZPPmsBlock::SetActiveLevel(uint32_t level, bool rebuildRender, bool forceNormals)
{
    if (level == activeLevel)
        return true;
    if (level >= levels.size())
        return false;
    bool recompute = false;
    if (staleFrom != -1 && int32_t(level) > staleFrom)
    {
        for (uint32_t k = uint32_t(staleFrom) + 1; k <= level; ++k)
            levels[k]->PropagateFrom(levels[k - 1].get());
        staleFrom = level + 1 == levels.size() ? -1 : int32_t(level);
        recompute = true;
    }
    activeLevel = level;
    // The draw data described the level shown before: regrouped now, or
    // dropped to be regrouped when next drawn.
    batches.clear();
    maskVertices.clear();
    maskIndexes.clear();
    ZPPmsBlockSubdivision& l = *levels[level];
    collision.ReleaseBuffers();
    if (!collision.Reserve(l.VertexCount(), l.CellCount() * 2))
        return false;
    for (uint32_t v = 0; v < l.VertexCount(); ++v)
        collision.SetVertex(v, l.positions[v].x, l.positions[v].y, l.positions[v].z);
    Vector3 lo = l.positions[0], hi = l.positions[0];
    for (const Vector3& p : l.positions)
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    bounds.SetMinMax(lo, hi);
    for (uint32_t r = 0; r < l.cellsZ; ++r)
        for (uint32_t c = 0; c < l.cellsX; ++c)
        {
            const uint32_t a = r * l.vertsX + c, b = a + 1, d = a + l.vertsX, e = d + 1;
            const uint32_t k = r * l.cellsX + c;
            collision.SetTriangle(2 * k, a, d, b);
            collision.SetTriangle(2 * k + 1, b, d, e);
        }
    collision.worldMatrix = IdentityMatrixStatic();
    collision.UpdateTrianglePlanes();
    collision.ComputeBounds();
    if (recompute || forceNormals || l.normalsDirty)
        CopyCollisionNormals(l);
    if (rebuildRender)
    {
        RebuildBatches();
        BuildAllBatchGeometry();
        if (showCellMask)
            BuildMaskGeometry();
    }
    return true;
}

void ZPPmsBlock::RefreshCollision(uint32_t level)
{
    ZPPmsBlockSubdivision* l = Level(level);
    if (!l || collision.GetVertexCount() != l->VertexCount())
        return;
    Vector3 lo = l->positions[0], hi = l->positions[0];
    for (uint32_t v = 0; v < l->VertexCount(); ++v)
    {
        const Vector3& p = l->positions[v];
        collision.SetVertex(v, p.x, p.y, p.z);
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    bounds.SetMinMax(lo, hi);
    collision.worldMatrix = IdentityMatrixStatic();
    collision.UpdateTrianglePlanes();
    collision.ComputeBounds();
    CopyCollisionNormals(*l);
}

void ZPPmsBlock::MarkEdited()
{
    if (activeLevel + 1 >= levels.size())
        return;
    if (staleFrom == -1 || int32_t(activeLevel) < staleFrom)
        staleFrom = int32_t(activeLevel);
}

bool ZPPmsBlock::GetVertexPosition(const VertexRecord& record, Vector3& out) const
{
    const ZPPmsBlockSubdivision* l = Active();
    if (!l || record.vertex >= l->VertexCount())
        return false;
    out = l->positions[record.vertex];
    return true;
}

bool ZPPmsBlock::GetVertexInfo(float x, float z, VertexRecord& out) const
{
    const ZPPmsBlockSubdivision* l = Active();
    if (!l)
        return false;
    const float fx = x - float(l->factor) * cellOffsetX, fz = z - float(l->factor) * cellOffsetZ;
    if (!(fx >= 0.0f) || !(fz >= 0.0f) || fx >= float(l->vertsX) || fz >= float(l->vertsZ))
        return false;
    const uint32_t v = uint32_t(fx) + uint32_t(fz) * l->vertsX;
    out.vertex = v;
    out.position = l->positions[v];
    out.normal = l->normals[v];
    out.paint = l->GetEffectivePaint(v);
    return true;
}

bool ZPPmsBlock::GetGridPoint(float x, float z, Vector3& out) const
{
    const ZPPmsBlockSubdivision* l = Active();
    if (!l)
        return false;
    const float col = x - float(l->factor) * cellOffsetX, row = z - float(l->factor) * cellOffsetZ;
    out = l->origin + Vector3{col * l->gridStep, 0.0f, row * l->gridStep};
    return true;
}

bool ZPPmsBlock::GetCellCorner(const PmsCellRecord& cell, int corner, Vector3& position, VertexRecord& out) const
{
    const ZPPmsBlockSubdivision* l = Active();
    if (!l || corner < 0 || corner > 3 || cell.column >= l->cellsX || cell.row >= l->cellsZ)
        return false;
    const uint32_t col = cell.column + uint32_t(corner & 1), row = cell.row + uint32_t(corner >> 1);
    const uint32_t v = row * l->vertsX + col;
    out.vertex = v;
    out.column = float(col);
    out.row = float(row);
    out.u = l->uvs[v * 2];
    out.v = l->uvs[v * 2 + 1];
    out.position = l->positions[v];
    out.normal = l->normals[v];
    out.paint = l->GetEffectivePaint(v);
    position = l->positions[v];
    return true;
}

bool ZPPmsBlock::GetCellInfo(float x, float z, PmsCellInfo& out) const
{
    const ZPPmsBlockSubdivision* l = Active();
    return l && l->GetCellInfo(x, z, out);
}

void ZPPmsBlock::SetBaseTexture(const char* textureName)
{
    if (!textureName)
    {
        textures.clear();
        return;
    }
    auto entry = std::make_unique<BlockTexture>();
    entry->name = textureName;
    textures.push_back(std::move(entry));
    for (auto& level : levels)
        level->FillPaint(0);
}

uint8_t ZPPmsBlock::FindOrAddTexture(const char* textureName)
{
    if (!textureName)
        return 0;
    for (size_t i = 0; i < textures.size(); ++i)
        if (strcasecmp(textures[i]->name.GetText(), textureName) == 0)
            return uint8_t(i);
    auto entry = std::make_unique<BlockTexture>();
    entry->name = textureName;
    textures.push_back(std::move(entry));
    return uint8_t(textures.size() - 1);
}

bool ZPPmsBlock::SetLightmapTexture(const char* textureName)
{
    if (!textureName)
        return false;
    // The texture itself is loaded when the block is first drawn; the name
    // is what the scene keeps.
    lightmapName = textureName;
    return true;
}

void ZPPmsBlock::WriteText(char*& buffer, uint32_t& length)
{
    if (!owner)
        return;
    for (auto& levelPtr : levels)
    {
        const ZPPmsBlockSubdivision& l = *levelPtr;
        std::vector<uint8_t> bytes;
        bytes.reserve(size_t(l.VertexCount()) * 12);
        for (const Vector3& p : l.positions)
        {
            PutF32(bytes, p.x);
            PutF32(bytes, p.y);
            PutF32(bytes, p.z);
        }
        AppendRun(*owner, bytes, buffer, length);
        AppendRun(*owner, l.paint, buffer, length);
        owner->WriteText("\tcolor_map ", buffer, length, 0);
        bytes.clear();
        for (uint32_t c : l.cellColours)
            PutU32(bytes, c);
        AppendRun(*owner, bytes, buffer, length);
        for (const auto& layer : l.stampLayers)
        {
            if (layer->values.empty())
                continue;
            char line[64];
            std::snprintf(line, sizeof line, "\tstamp_index_layer %d ", layer->id);
            owner->WriteText(line, buffer, length, 0);
            AppendRun(*owner, layer->values, buffer, length);
        }
    }
    if (!lightmapName.IsEmpty())
    {
        CString line = FormatCString("lmtex \"%s\";", lightmapName.GetText());
        owner->WriteText(line.GetText(), buffer, length, 0);
        owner->WriteText("\r\n", buffer, length, 0);
    }
}

bool ZPPmsBlock::ReadLevel(ZP_PARSER& parser, ZPPmsBlockSubdivision& l)
{
    // A run of any other size is refused whole: nothing is copied.
    const uint8_t* run = RunOfSize(parser, size_t(l.VertexCount()) * 12);
    if (!run)
        return false;
    for (uint32_t v = 0; v < l.VertexCount(); ++v)
        l.positions[v] = {GetF32(run + v * 12), GetF32(run + v * 12 + 4), GetF32(run + v * 12 + 8)};
    l.normalsDirty = 1;
    run = RunOfSize(parser, l.VertexCount());
    if (!run)
        return false;
    std::memcpy(l.paint.data(), run, l.VertexCount());
    if (parser.GetToken() == PMKEY_COLOR_MAP)
    {
        run = RunOfSize(parser, size_t(l.CellCount()) * 4);
        if (!run)
            return false;
        for (uint32_t c = 0; c < l.CellCount(); ++c)
            l.cellColours[c] = uint32_t(run[c * 4]) | uint32_t(run[c * 4 + 1]) << 8 |
                               uint32_t(run[c * 4 + 2]) << 16 | uint32_t(run[c * 4 + 3]) << 24;
    }
    else
        parser.UngetToken();
    while (parser.GetToken() == PMKEY_STAMP_INDEX_LAYER)
    {
        const int32_t id = parser.GetInt();
        if (!l.AddStampLayer(id))
            return false;
        run = RunOfSize(parser, l.VertexCount());
        if (!run)
            return false;
        std::memcpy(l.FindStampLayer(id)->values.data(), run, l.VertexCount());
    }
    parser.UngetToken();
    return true;
}

void ZPPmsBlock::ReadText(ZP_PARSER& parser)
{
    for (auto& level : levels)
        ReadLevel(parser, *level);
    if (parser.GetToken() == PMKEY_LMTEX)
    {
        if (parser.GetToken() == STRING)
        {
            const CString textureName = parser.GetTokenText();
            SetLightmapTexture(textureName.GetText());
            if (parser.GetToken() != SEPARATOR)
                parser.UngetToken();
        }
        else
            parser.UngetToken();
    }
    else
        parser.UngetToken();
}
