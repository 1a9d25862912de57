#include "objects/scenery/zp_water.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <cstring>

ZP_GO_REGISTER_CLASS(ZPWater, "ZPWater");

namespace {

constexpr const char* kTerrainWaterSource = "zp_water";
constexpr uint32_t kTerrainWaterKind = 19;
constexpr uint32_t kNoWaterVertex = 0xFFFFFFFFu;

// The sculpted terrain reaches its water through this maker: made by class
// name in the scene, built from the terrain's height samples.
class SceneryWaterMaker : public PmsWaterMaker
{
public:
    bool CreateWater(ZPUID& out) override
    {
        return g_geometry && g_geometry->CreateObject("ZPWater", out, "Water");
    }
    bool BuildFromHeights(const ZPUID& water, uint32_t columns, uint32_t rows, const float* heights,
                          float level) override
    {
        ZPIGObject* object = ZPIGObject::FromUid(water);
        auto* mesh = object ? dynamic_cast<ZPIWater*>(object) : nullptr;
        return mesh && mesh->Build(columns, rows, heights, level);
    }
};

SceneryWaterMaker s_sceneryWaterMaker;
const bool s_sceneryWaterMakerSet = (SetPmsWaterMaker(&s_sceneryWaterMaker), true);

} // namespace

bool BuildTerrainWaterMesh(uint32_t columns, uint32_t rows, const float* heights, float level,
                           TerrainWaterMesh& out)
{
    out = TerrainWaterMesh();
    if (!heights)
        return false;
    const uint64_t samples = (uint64_t(columns) + 1) * (uint64_t(rows) + 1);
    if (samples >= kNoWaterVertex)
        return false;
    // Sample (i, j) is heights[i * (rows + 1) + j]: column i, row j.
    std::vector<uint32_t> vertexOf(size_t(samples), kNoWaterVertex);
    for (uint32_t i = 0; i <= columns; ++i)
        for (uint32_t j = 0; j <= rows; ++j)
        {
            const size_t at = size_t(i) * (rows + 1) + j;
            if (!(heights[at] <= level))
                continue;
            vertexOf[at] = out.VertexCount();
            out.positions.insert(out.positions.end(), {float(i), heights[at], float(j)});
        }
    for (uint32_t i = 0; i < columns; ++i)
        for (uint32_t j = 0; j < rows; ++j)
        {
            const size_t a = size_t(i) * (rows + 1) + j, b = a + rows + 1;
            const uint32_t v00 = vertexOf[a], v01 = vertexOf[a + 1], v10 = vertexOf[b], v11 = vertexOf[b + 1];
            if (v00 == kNoWaterVertex || v01 == kNoWaterVertex || v10 == kNoWaterVertex || v11 == kNoWaterVertex)
                continue;
            out.indices.insert(out.indices.end(), {v00, v01, v11, v11, v10, v00});
        }
    return true;
}

ZPWater::ZPWater(ZP_GEOMETRY* owner) : ZPIWater(owner, "ZPWater")
{
    uid.kind = kTerrainWaterKind;
    m_box.Reset();
}

ZPWater::~ZPWater()
{
    ReleaseBuffers();
}

void ZPWater::ReleaseBuffers()
{
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        g_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    m_vertexCount = m_triangleCount = 0;
}

void ZPWater::SetShaders(ShaderProgram* vertexShader, ShaderProgram* pixelShader)
{
    m_vertexShader = vertexShader;
    m_pixelShader = pixelShader;
}

bool ZPWater::Build(uint32_t columns, uint32_t rows, const float* heights, float level)
{
    if (!heights)
        return false;
    TerrainWaterMesh mesh;
    ReleaseBuffers();
    m_indexBits = 0;
    if (!BuildTerrainWaterMesh(columns, rows, heights, level, mesh))
        return false;
    const float hx = float(columns) * 0.5f, hz = float(rows) * 0.5f;
    m_box.SetMinMax(Vector3(0.0f, level - 0.5f, 0.0f), Vector3(2.0f * hx, level + 0.5f, 2.0f * hz));
    m_box.UpdateWorldExtents();
    if (mesh.TriangleCount() == 0 || !g_graphics)
        return true;
    // Vertex numbers below 65535 fit 16-bit indices.
    const bool narrow = mesh.VertexCount() < 65535;
    m_indexBits = narrow ? 16 : 32;
    const uint32_t indexBytes = uint32_t(mesh.indices.size()) * (narrow ? 2 : 4);
    const uint32_t vertexBytes = uint32_t(mesh.positions.size() * sizeof(float));
    void* lock = nullptr;
    if (FAILED(g_graphics->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, narrow ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                             D3DPOOL_MANAGED, m_indexBuffer, kTerrainWaterSource, __LINE__)) ||
        !m_indexBuffer || FAILED(m_indexBuffer->Lock(0, indexBytes, &lock, 0)) || !lock)
    {
        LogError("ERROR: %s, %d", kTerrainWaterSource, __LINE__);
        ReleaseBuffers();
        return true;
    }
    if (narrow)
        for (size_t k = 0; k < mesh.indices.size(); ++k)
            static_cast<uint16_t*>(lock)[k] = uint16_t(mesh.indices[k]);
    else
        std::memcpy(lock, mesh.indices.data(), indexBytes);
    m_indexBuffer->Unlock();
    lock = nullptr;
    if (FAILED(g_graphics->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, m_vertexBuffer,
                                              kTerrainWaterSource, __LINE__)) ||
        !m_vertexBuffer || FAILED(m_vertexBuffer->Lock(0, vertexBytes, &lock, 0)) || !lock)
    {
        LogError("ERROR: %s, %d", kTerrainWaterSource, __LINE__);
        ReleaseBuffers();
        return true;
    }
    std::memcpy(lock, mesh.positions.data(), vertexBytes);
    m_vertexBuffer->Unlock();
    m_vertexCount = mesh.VertexCount();
    m_triangleCount = mesh.TriangleCount();
    return true;
}

void ZPWater::Render()
{
    if (m_vertexCount == 0 || m_triangleCount == 0 || !g_graphics || !g_graphics->GetDevice())
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    graphics.SetVertexShader(m_vertexShader);
    graphics.SetPixelShader(m_pixelShader);
    IDirect3DDevice9* device = graphics.GetDevice();
    device->SetStreamSource(0, m_vertexBuffer, 0, 12);
    device->SetIndices(m_indexBuffer);
    graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_vertexCount, 0, m_triangleCount);
}

bool ZPWater::IntersectsObb(const OrientedBox& box)
{
    return ObbOverlap(m_box, box);
}

bool ZPWater::ReadFromScript(const ZPUID&, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>&, ZPSceneReader*)
{
    // A parser of its own reads the name; the outer one stays where it is.
    const char* text = parser.GetPosition();
    if (!text)
        return true;
    ZP_PARSER inner;
    inner.SetText(text, int32_t(std::strlen(text)));
    name = inner.GetString();
    return true;
}

bool ZPWater::WriteToScript(char*&, uint32_t&, ZPSceneReader*)
{
    return false;
}
