#include "objects/scenery/zp_go_grass.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"
#include "kernel/zp_settings_store.h"
#include "mesh/zp_rc_mesh.h"
#include "objects/scenery/zp_scenery_edit.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr const char* kGrassSource = "zp_go_grass";
constexpr uint32_t kGrassKind = 16;
constexpr uint32_t kGrassFlags = (1u << 0) | (1u << 21);
constexpr int32_t kGrassProcessLevel = 701;
constexpr float kGrassEmptyLow = 1000000.0f;
constexpr float kGrassTwoPi = 6.2831853f;
constexpr uint32_t kGrassVertexBytes = 4 * sizeof(GrassSpriteVertex);
constexpr uint32_t kGrassIndexBytes = 6 * sizeof(uint32_t);

enum : int32_t
{
    kGrassKeyDwFlags = 54,
    kGrassKeyCoords = 58,
    kGrassKeyUid = 56,
    kGrassKeyAttr = 55,
    kGrassKeyGrassType = 132,
    kGrassKeySorted = 133,
    kGrassKeyRenderBox = 134,
    kGrassKeyMaxDist = 135,
    kGrassKeyPolySize = 94,
    kGrassKeySpriteInTexture = 136,
    kGrassKeySortedLevel = 137,
    kGrassKeyGr = 141,
    kGrassKeyGrCreate = 142,
    kGrassKeyBrushRadius = 138,
    kGrassKeyBrushMin = 139,
    kGrassKeyBrushMax = 140,
    kGrassKeyGrassTex = 143,
    kGrassKeyGrassModel = 144,
    kGrassKeyGridStep = 145,
    kGrassKeyGridSizeX = 146,
    kGrassKeyGridSizeZ = 147,
    kGrassKeyGridMin = 148,
    kGrassKeyGridMax = 149,
    kGrassKeyGridCreate = 150,
    kGrassKeyGridData = 151,
    kGrassKeyRenderGrid = 152,
};

const char* const kGrassScrollNames[6] = {
    "system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",  nullptr,
    "system\\tools\\scrolllink.rs",   "system\\tools\\scrollgrass.rs", "system\\tools\\scrollgrassbrush.rs",
};

// The sprite layout: corner offset, item position (read as four floats, the
// fourth being u), uv.
const D3DVERTEXELEMENT9 kGrassSpriteElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

bool UsableName(const char* name)
{
    return name && *name && std::strcmp(name, "(null)") != 0;
}

// lo + truncate(rand() x (hi - lo) / 32767), in unsigned and in signed 32-bit
// arithmetic.
uint32_t RandomRangeUnsigned(uint32_t lo, uint32_t hi)
{
    return lo + uint32_t(crt_rand()) * (hi - lo) / uint32_t(CRT_RAND_MAX);
}

int32_t RandomRangeSigned(int32_t lo, int32_t hi)
{
    return lo + int32_t(int64_t(crt_rand()) * (hi - lo) / CRT_RAND_MAX);
}

float RandomFraction()
{
    return float(crt_rand()) / float(CRT_RAND_MAX);
}

} // namespace

ZP_GO_REGISTER_TYPE(ZPGoGrass, "ZPGoGrass", kGrassKind);

void GrassAtlasCell(float column, float row, float spriteInTexture, float out[4])
{
    const float t = spriteInTexture != 0.0f ? 1.0f / spriteInTexture : 0.0f;
    out[0] = column * t;
    out[1] = row * t;
    out[2] = (column + 1.0f) * t;
    out[3] = (row + 1.0f) * t;
}

// ---------------------------------------------------------------------------
// Construction

ZPGoGrass::ZPGoGrass(ZP_GEOMETRY* owner) : ZPGoGrassBase(owner, "ZPGoGrass"), m_owner(owner)
{
    uid.kind = kGrassKind;
    name = "";
    dwflags = kGrassFlags;
    plvl = kGrassProcessLevel;
    m_graphics = g_graphics;
    SetGrassTexture("resources\\grass_green.t");
    m_clickAction = SceneryLeftClickAction();
    const char* model = nullptr;
    if (g_kernel && g_kernel->GetSettings().ReadString("gStdSoundModel", model))
        SetGrassModel(model);
    ResetBounds();
    UpdateBox();
    if (m_graphics)
    {
        m_spriteShader = m_graphics->LoadVertexShader("system\\shaders\\grass.fx", "");
        m_vertexDecl = std::make_unique<ZPVertexDecl>();
        m_vertexDecl->Create(kGrassSpriteElements);
    }
}

ZPGoGrass::~ZPGoGrass()
{
    ReleaseResources();
}

void ZPGoGrass::ReleaseResources()
{
    if (m_graphics)
    {
        m_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        m_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    if (m_texture)
        m_texture->Release();
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
    m_texture = nullptr;
    if (m_spriteShader)
        m_spriteShader->Release();
    m_spriteShader = nullptr;
    m_vertexDecl.reset();
    if (m_owner && m_modelMesh[0] >= 0)
        m_owner->ReleaseMeshId(m_modelMesh[0]);
    m_modelMesh[0] = -1;
    m_records.clear();
    m_grid.clear();
}

void ZPGoGrass::Process_DeviceLost()
{
    // Both sprite buffers live in the default pool.
    if (m_graphics)
    {
        m_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        m_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
}

void ZPGoGrass::Process_DeviceRestored()
{
    CreateBuffers();
    FillVertexBuffer();
}

void* ZPGoGrass::GetInterface(const char* interfaceName)
{
    if (interfaceName && strcasecmp(interfaceName, "GRASS") == 0)
        return this;
    return nullptr;
}

void ZPGoGrass::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 0);
}

void ZPGoGrass::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 0);
}

const char* ZPGoGrass::GetEditorScrollName(int32_t index)
{
    return index >= 0 && index < 6 ? kGrassScrollNames[index] : nullptr;
}

void ZPGoGrass::SetGrassTexture(const char* fileName)
{
    if (m_texture)
        m_texture->Release();
    m_texture = nullptr;
    grassTex = fileName ? fileName : "(null)";
    if (UsableName(fileName) && m_graphics)
        m_texture = m_graphics->LoadTexture(fileName, nullptr, false, false);
}

void ZPGoGrass::SetGrassModel(const char* fileName)
{
    if (m_owner && m_modelMesh[0] >= 0)
        m_owner->ReleaseMeshId(m_modelMesh[0]);
    m_modelMesh[0] = -1;
    m_modelMesh[1] = 0;
    grassModel = fileName ? fileName : "(null)";
    if (UsableName(fileName) && m_owner)
    {
        int32_t ref[2] = {-1, 0};
        if (m_owner->LoadMeshPart(fileName, ref, false))
            m_modelMesh[0] = ref[0];
    }
}

// ---------------------------------------------------------------------------
// Grid, records and buffers

bool ZPGoGrass::CreateGrid()
{
    const float lowX = std::min(gridMin.x, gridMax.x), highX = std::max(gridMin.x, gridMax.x);
    const float lowZ = std::min(gridMin.z, gridMax.z), highZ = std::max(gridMin.z, gridMax.z);
    gridMin = Vector3(lowX, 0.0f, lowZ);
    gridMax = Vector3(highX, 0.0f, highZ);
    m_grid.clear();
    // A step of 0 (or one that is no number) would make the sizes endless;
    // a grid beyond the limit would take more memory than any field needs.
    const double sizeX = gridStep != 0.0f ? std::fabs(double(highX - lowX) / gridStep) : -1.0;
    const double sizeZ = gridStep != 0.0f ? std::fabs(double(highZ - lowZ) / gridStep) : -1.0;
    if (!(sizeX >= 0.0 && sizeX < GRASS_GRID_MAX && sizeZ >= 0.0 && sizeZ < GRASS_GRID_MAX))
    {
        LogError("grass \"%s\": no grid for step %f over %f x %f (at most %u x %u cells)", name.GetText(),
                 double(gridStep), double(highX - lowX), double(highZ - lowZ), GRASS_GRID_MAX, GRASS_GRID_MAX);
        gridSizeX = gridSizeZ = 0;
        return false;
    }
    gridSizeX = uint32_t(sizeX) + 1;
    gridSizeZ = uint32_t(sizeZ) + 1;
    m_grid.assign(gridSizeX, std::vector<GrassCell>(gridSizeZ));
    SceneryEditHost& host = SceneryEditHost::Get();
    for (uint32_t i = 0; i < gridSizeX; ++i)
        for (uint32_t j = 0; j < gridSizeZ; ++j)
        {
            float height = 0.0f;
            const Vector3 at(gridMin.x + float(i) * gridStep, 0.0f, gridMin.z + float(j) * gridStep);
            if (!target.IsNull() && host.TerrainHeightAt(target, at, height))
                height += 0.1f;
            else
                height = 0.0f;
            m_grid[i][j].height = height;
        }
    return true;
}

const GrassCell* ZPGoGrass::GetCell(uint32_t i, uint32_t j) const
{
    if (i >= m_grid.size() || j >= m_grid[i].size())
        return nullptr;
    return &m_grid[i][j];
}

uint32_t ZPGoGrass::CountOccupied() const
{
    uint32_t count = 0;
    for (const auto& row : m_grid)
        for (const GrassCell& cell : row)
            count += cell.occupied != 0 ? 1u : 0u;
    return count;
}

void ZPGoGrass::ResetBounds()
{
    m_boundsMin = Vector3(kGrassEmptyLow, kGrassEmptyLow, kGrassEmptyLow);
    m_boundsMax = Vector3(-kGrassEmptyLow, -kGrassEmptyLow, -kGrassEmptyLow);
}

void ZPGoGrass::GrowBounds(const Vector3& p)
{
    m_boundsMin = Vector3(std::min(m_boundsMin.x, p.x), std::min(m_boundsMin.y, p.y), std::min(m_boundsMin.z, p.z));
    m_boundsMax = Vector3(std::max(m_boundsMax.x, p.x), std::max(m_boundsMax.y, p.y), std::max(m_boundsMax.z, p.z));
}

void ZPGoGrass::UpdateBox()
{
    if (m_boundsMin.x > m_boundsMax.x)
        ObbFromMinMax(m_box, Matrix4(), m_boundsMin, m_boundsMin);
    else
        ObbFromMinMax(m_box, Matrix4(), m_boundsMin, m_boundsMax);
}

bool ZPGoGrass::IsInFrustum(const Frustum& frustum)
{
    if (m_records.empty())
        return true;
    // The box holds the feet; the sprites and models stand up to their size
    // above them.
    OrientedBox grown = m_box;
    grown.extents = grown.extents + Vector3(polySize, polySize, polySize);
    grown.UpdateWorldExtents();
    return frustum.TestBox(grown, false);
}

void ZPGoGrass::AddRecord(const GrassRecord& record)
{
    m_records.push_back(record);
    GrowBounds(Vector3(record.x, record.y, record.z));
    UpdateBox();
}

void ZPGoGrass::CreateBuffers()
{
    if (!m_graphics)
        m_graphics = g_graphics;
    if (!m_graphics)
        return;
    m_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    m_graphics->ReleaseIndexBuffer(m_indexBuffer);
    m_vertexBuffer = nullptr;
    m_indexBuffer = nullptr;
    const uint32_t n = uint32_t(m_records.size());
    // No device buffer has length 0: an empty field keeps none and draws
    // nothing.
    if (n == 0)
        return;
    if (FAILED(m_graphics->CreateVertexBuffer(n * kGrassVertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                              m_vertexBuffer, kGrassSource, __LINE__)) ||
        FAILED(m_graphics->CreateIndexBuffer(n * kGrassIndexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                                             D3DPOOL_DEFAULT, m_indexBuffer, kGrassSource, __LINE__)))
        LogError("ERROR: %s, %d", kGrassSource, __LINE__);
    if (!m_vertexBuffer || !m_indexBuffer)
        return;
    void* data = nullptr;
    if (FAILED(m_indexBuffer->Lock(0, 0, &data, D3DLOCK_NOOVERWRITE)) || !data)
        return;
    auto* out = static_cast<uint32_t*>(data);
    for (uint32_t k = 0; k < n; ++k)
    {
        const uint32_t base = 4 * k;
        const uint32_t six[6] = {base, base + 1, base + 2, base + 2, base + 3, base};
        std::memcpy(out + 6 * k, six, sizeof six);
    }
    m_indexBuffer->Unlock();
}

void ZPGoGrass::FillVertexBuffer()
{
    if (!m_vertexBuffer || !m_indexBuffer)
        return;
    const uint32_t n = uint32_t(m_records.size());
    void* data = nullptr;
    if (n == 0 || FAILED(m_vertexBuffer->Lock(0, n * kGrassVertexBytes, &data, 0)) || !data)
        return;
    auto* out = static_cast<GrassSpriteVertex*>(data);
    const float s = polySize;
    for (uint32_t k = 0; k < n; ++k)
    {
        const GrassRecord& r = m_records[k];
        float uv[4];
        GrassAtlasCell(r.column, r.row, spriteInTexture, uv);
        out[4 * k + 0] = GrassSpriteVertex{-s / 2, s, 0.0f, r.x, r.y, r.z, uv[0], uv[1]};
        out[4 * k + 1] = GrassSpriteVertex{s / 2, s, 0.0f, r.x, r.y, r.z, uv[2], uv[1]};
        out[4 * k + 2] = GrassSpriteVertex{s / 2, 0.0f, 0.0f, r.x, r.y, r.z, uv[2], uv[3]};
        out[4 * k + 3] = GrassSpriteVertex{-s / 2, 0.0f, 0.0f, r.x, r.y, r.z, uv[0], uv[3]};
    }
    m_vertexBuffer->Unlock();
}

bool ZPGoGrass::ReadBuffers(std::vector<GrassSpriteVertex>& vertices, std::vector<uint32_t>& indices)
{
    const uint32_t n = uint32_t(m_records.size());
    if (!m_vertexBuffer || !m_indexBuffer || n == 0)
        return false;
    void* data = nullptr;
    if (FAILED(m_vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
        return false;
    vertices.assign(static_cast<GrassSpriteVertex*>(data), static_cast<GrassSpriteVertex*>(data) + 4 * n);
    m_vertexBuffer->Unlock();
    if (FAILED(m_indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
        return false;
    indices.assign(static_cast<uint32_t*>(data), static_cast<uint32_t*>(data) + 6 * n);
    m_indexBuffer->Unlock();
    return true;
}

// ---------------------------------------------------------------------------
// The brush

bool ZPGoGrass::CellOf(float x, float z, uint32_t& i, uint32_t& j) const
{
    if (m_grid.empty() || gridStep == 0.0f)
        return false;
    const double fi = std::fabs(double(x - gridMin.x) / gridStep);
    const double fj = std::fabs(double(z - gridMin.z) / gridStep);
    if (!(fi < double(gridSizeX) && fj < double(gridSizeZ)))
        return false;
    i = uint32_t(fi);
    j = uint32_t(fj);
    return i + 1 < gridSizeX && j + 1 < gridSizeZ;
}

void ZPGoGrass::PaintAt(float px, float py, float pz)
{
    m_lastAttempts = 0;
    if (target.IsNull() || !ZPIGObject::FromUid(target) || !m_graphics || m_grid.empty())
        return;
    SceneryEditHost& host = SceneryEditHost::Get();
    const float R = brushRadius;
    const float rootR = std::sqrt(std::fabs(R));
    const uint32_t count = RandomRangeUnsigned(brushMin, brushMax);
    const uint32_t attempts = 10u * brushMax;
    const int32_t m = int32_t(spriteInTexture);
    uint32_t placed = 0;
    for (uint32_t attempt = 0; attempt < attempts && placed < count; ++attempt)
    {
        ++m_lastAttempts;
        const float u1 = RandomFraction() * rootR;
        const float u2 = RandomFraction() * rootR;
        const float d = u1 * u1 - u2 * u2;
        const float a = float(crt_rand()) * kGrassTwoPi / float(CRT_RAND_MAX);
        const float x = px + std::cos(a) * d;
        const float z = pz + std::sin(a) * d;
        if (x < gridMin.x || x > gridMax.x || z < gridMin.z || z > gridMax.z)
            continue;
        uint32_t i = 0, j = 0;
        if (!CellOf(x, z, i, j))
            continue;
        const float X = gridMin.x + float(i) * gridStep + float(crt_rand()) * 0.6f * gridStep / float(CRT_RAND_MAX);
        const float Z = gridMin.z + float(j) * gridStep + float(crt_rand()) * 0.6f * gridStep / float(CRT_RAND_MAX);
        ZPUID hit;
        const float distance = host.RootPickByRay(hit, Vector3(X, py + 5.0f, Z), Vector3(X, py - 10.0f, Z));
        if (distance < 0.0f || hit != target)
            continue;
        const float H = distance - 5.0f;
        if (m_grid[i][j].occupied != 0)
        {
            ++placed;
            continue;
        }
        if (std::fabs(H) > R && R != 0.0f)
            continue;
        GrassRecord record;
        record.x = X;
        record.y = py - H;
        record.z = Z;
        record.angle = float(crt_rand()) * kGrassTwoPi / float(CRT_RAND_MAX);
        // A draw of m itself is held to the last cell; an atlas of less
        // than one sprite a side still gives cell 0, never a negative one.
        const int32_t last = std::max(m - 1, 0);
        record.column = float(std::clamp(RandomRangeSigned(0, m), 0, last));
        record.row = float(std::clamp(RandomRangeSigned(0, m), 0, last));
        m_grid[i][j].occupied = 1;
        AddRecord(record);
        Vector3 centre = (m_boundsMin + m_boundsMax) * 0.5f;
        SetPosition(centre);
        ++placed;
    }
    CreateBuffers();
    FillVertexBuffer();
}

void ZPGoGrass::EraseAt(float px, float py, float pz)
{
    std::vector<GrassRecord> kept;
    kept.reserve(m_records.size());
    for (const GrassRecord& r : m_records)
    {
        const float dx = r.x - px, dy = r.y - py, dz = r.z - pz;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > brushRadius)
        {
            kept.push_back(r);
            continue;
        }
        uint32_t i = 0, j = 0;
        if (CellOf(r.x, r.z, i, j))
            m_grid[i][j].occupied = 0;
    }
    m_records.swap(kept);
    CreateBuffers();
    FillVertexBuffer();
}

void ZPGoGrass::Process()
{
    SceneryEditHost& host = SceneryEditHost::Get();
    if (host.WindowUnderCursor())
        return;
    if (host.ClickState(m_clickAction) != INPUT_STATE_PRESSED)
        return;
    if (gridCornerMode != 0)
    {
        Vector3 point(0.0f, 0.0f, 0.0f);
        if (!host.PickUnderCursor(point, nullptr))
            point = Vector3(0.0f, 0.0f, 0.0f);
        if (gridCornerMode == 1)
        {
            gridMin = point;
            gridCornerMode = 2;
        }
        else
        {
            gridMax = point;
            gridCornerMode = 0;
            CreateGrid();
        }
        m_records.clear();
        CreateBuffers();
        ResetBounds();
        UpdateBox();
        EditorModeDone();
        return;
    }
    if (selectingTarget)
    {
        Vector3 point;
        ZPUID hit;
        host.PickUnderCursor(point, &hit);
        target = hit;
        selectingTarget = false;
        EditorModeDone();
        return;
    }
    if (brushMode != 1 && brushMode != 2)
        return;
    Vector3 point(0.0f, 0.0f, 0.0f);
    if (!host.PickUnderCursor(point, nullptr))
        return;
    if (brushMode == 1)
        PaintAt(point.x, point.y, point.z);
    else
        EraseAt(point.x, point.y, point.z);
}

// ---------------------------------------------------------------------------
// Drawing

void ZPGoGrass::SortStep(const Vector3& camera)
{
    for (GrassRecord& r : m_records)
    {
        const float dx = r.x - camera.x, dy = r.y - camera.y, dz = r.z - camera.z;
        r.sortKey = dx * dx + dy * dy + dz * dz;
    }
    const size_t n = m_records.size();
    for (uint32_t pass = 0; pass < sortedLevel && n > 1; ++pass)
        for (size_t k = 0; k + 1 < n; ++k)
            if (m_records[k].sortKey > m_records[k + 1].sortKey)
                std::swap(m_records[k], m_records[k + 1]);
}

void ZPGoGrass::RenderDebug()
{
    if (renderBox)
    {
        Vector3 corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = m_box.GetCorner(i);
        m_graphics->DrawBoxOutline(corners, nullptr);
    }
    if (gridCornerMode == 2)
        m_graphics->DrawSphere3D(gridMin.x, gridMin.y, gridMin.z, 0.2f, 0xFFFF0000u, 16);
    if (!renderGrid || gridCornerMode != 0 || m_grid.empty())
        return;
    auto point = [this](uint32_t i, uint32_t j) {
        return Vector3(gridMin.x + float(i) * gridStep, m_grid[i][j].height, gridMin.z + float(j) * gridStep);
    };
    for (uint32_t i = 0; i + 1 < gridSizeX; ++i)
        for (uint32_t j = 0; j + 1 < gridSizeZ; ++j)
        {
            const Vector3 ring[5] = {point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1), point(i, j)};
            for (int e = 0; e < 4; ++e)
                m_graphics->DrawLine3D(ring[e].x, ring[e].y, ring[e].z, ring[e + 1].x, ring[e + 1].y, ring[e + 1].z,
                                       0xFF00FF00u);
        }
}

void ZPGoGrass::RenderSprites()
{
    IDirect3DDevice9* device = m_graphics->GetDevice();
    const uint32_t n = uint32_t(m_records.size());
    if (!device || !m_vertexBuffer || !m_indexBuffer || n == 0)
        return;
    const Matrix4& view = m_graphics->GetViewMatrix();
    const Matrix4& projection = m_graphics->GetProjectionMatrix();
    // The camera's world matrix: the transposed rotation, the translation
    // moved back through it.
    Matrix4 inverse = view;
    inverse.InvertOrthonormal();
    m_time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    Matrix4 viewT = view, projectionT = projection, inverseT = inverse;
    MatrixTranspose(viewT);
    MatrixTranspose(projectionT);
    MatrixTranspose(inverseT);
    Vector3 eye;
    m_graphics->GetCameraPosition(&eye, nullptr, nullptr);
    m_graphics->SetShaderConstant(3, ZPShaderValue::Matrix(viewT));
    m_graphics->SetShaderConstant(7, ZPShaderValue::Matrix(projectionT));
    m_graphics->SetShaderConstant(5, ZPShaderValue::Matrix(inverseT));
    m_graphics->SetShaderConstant(61, ZPShaderValue::Vector(eye.x, eye.y, eye.z, 0.0f));
    m_graphics->SetShaderConstant(63, ZPShaderValue::Vector(0.0f, maxDist, m_time, 0.0f));
    m_graphics->SetVertexShader(m_spriteShader);
    device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(GrassSpriteVertex));
    device->SetIndices(m_indexBuffer);
    if (m_vertexDecl)
        m_vertexDecl->Apply();
    m_graphics->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4 * n, 0, 2 * n);
    m_graphics->SetVertexShader(nullptr);
    g_drawCounters[0] += 2 * n;
    g_drawCounters[1] += 1;
}

void ZPGoGrass::RenderModels()
{
    if (!m_owner || m_modelMesh[0] < 0)
        return;
    const int32_t parts = m_owner->GetMeshPartCount(m_modelMesh[0]);
    for (const GrassRecord& r : m_records)
    {
        Matrix4 world;
        const float c = std::cos(r.angle), s = std::sin(r.angle);
        world.SetRow(0, Vector3(c, 0.0f, -s));
        world.SetRow(1, Vector3(0.0f, 1.0f, 0.0f));
        world.SetRow(2, Vector3(s, 0.0f, c));
        world.SetRow(3, Vector3(r.x, r.y, r.z));
        OrientedBox box;
        box.SetMinMax(Vector3(r.x, r.y, r.z), Vector3(r.x, r.y, r.z));
        for (int32_t part = 0; part < parts; ++part)
        {
            m_modelMesh[1] = part;
            ZPMeshResource* mesh = m_owner->GetMeshResource(m_modelMesh);
            if (!mesh)
                continue;
            m_graphics->SetObjectTransform(world);
            mesh->Render(world, &box, -1, true, nullptr, nullptr);
        }
    }
}

void ZPGoGrass::Render()
{
    if (!m_graphics)
        return;
    RenderDebug();
    if (m_texture)
        m_graphics->SetTexture(m_texture, 0);
    m_graphics->BeginTechnique("grass", -1);
    if (sorted && !m_records.empty())
    {
        Vector3 eye;
        m_graphics->GetCameraPosition(&eye, nullptr, nullptr);
        SortStep(eye);
        FillVertexBuffer();
    }
    if (grassType == 0)
        RenderSprites();
    else
        RenderModels();
    m_graphics->EndTechnique("grass", -1);
}

// ---------------------------------------------------------------------------
// Text block

namespace {

ZPGoGrass& GrassOf(ZPIGObject& object)
{
    return static_cast<ZPGoGrass&>(object);
}

// A line of numbers after its word, each written as "%f" and one space apart.
void WriteRealsLine(ZPIGObject& object, const char* word, std::initializer_list<float> values, char*& buffer,
                    uint32_t& length)
{
    GoValue line;
    std::string text;
    char number[64];
    for (const float value : values)
    {
        std::snprintf(number, sizeof number, text.empty() ? "%f" : " %f", double(value));
        text += number;
    }
    line.text = text.c_str();
    WriteGoLine(object, word, GoFieldKind::Word, line, buffer, length);
}

void SetAlways(const ZPIGObject&, GoValue& value)
{
    value.i[0] = 1;
}

} // namespace

GoFieldTable ZPGoGrass::Fields()
{
    using G = ZPGoGrass;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&G::grassType>(kGrassKeyGrassType, "grasstype", GoFieldKind::Int).Check(GRASS_ID_MODELS),
        GoMemberField<&G::sorted>(kGrassKeySorted, "sorted").Check(GRASS_ID_SORTED),
        GoMemberField<&G::renderBox>(kGrassKeyRenderBox, "renderbox").Check(GRASS_ID_RENDERBOX),
        GoMemberField<&G::maxDist>(kGrassKeyMaxDist, "maxdist").Edit(GRASS_ID_MAXDIST, "%.3f"),
        GoMemberField<&G::polySize>(kGrassKeyPolySize, "polysize").Edit(GRASS_ID_POLYSIZE, "%.3f").Reads([](ZPIGObject& o, const GoValue& v) {
            GrassOf(o).polySize = v.f[0];
            GrassOf(o).FillVertexBuffer();
        }),
        GoMemberField<&G::sortedLevel>(kGrassKeySortedLevel, "sortedlevel", GoFieldKind::Int)
            .Edit(GRASS_ID_SORTEDLEVEL, "%u"),
        GoMemberField<&G::spriteInTexture>(kGrassKeySpriteInTexture, "spriteintexture").Edit(GRASS_ID_ATLAS, "%.3f"),
        GoMemberField<&G::brushRadius>(kGrassKeyBrushRadius, "brushradius").Edit(GRASS_ID_RADIUS, "%.3f"),
        GoMemberField<&G::brushMin>(kGrassKeyBrushMin, "brushmin", GoFieldKind::Int).Edit(GRASS_ID_BRUSHMIN, "%u"),
        GoMemberField<&G::brushMax>(kGrassKeyBrushMax, "brushmax", GoFieldKind::Int).Edit(GRASS_ID_BRUSHMAX, "%u"),
        GoMemberField<&G::grassModel>(kGrassKeyGrassModel, "grassmodel")
            .Reads([](ZPIGObject& o, const GoValue& v) { GrassOf(o).SetGrassModel(v.text.GetText()); }),
        GoMemberField<&G::grassTex>(kGrassKeyGrassTex, "grasstex")
            .Reads([](ZPIGObject& o, const GoValue& v) { GrassOf(o).SetGrassTexture(v.text.GetText()); }),
        GoMemberField<&G::gridStep>(kGrassKeyGridStep, "gridstep").Edit(GRASS_ID_GRIDSTEP, "%.3f"),
        GoMemberField<&G::gridSizeX>(kGrassKeyGridSizeX, "gridsizex", GoFieldKind::Int),
        GoMemberField<&G::gridSizeZ>(kGrassKeyGridSizeZ, "gridsizez", GoFieldKind::Int),
        GoMemberField<&G::gridMin>(kGrassKeyGridMin, "gridmin", GoFieldKind::Vec3Space),
        GoMemberField<&G::gridMax>(kGrassKeyGridMax, "gridmax", GoFieldKind::Vec3Space),
        GoMemberField<&G::renderGrid>(kGrassKeyRenderGrid, "rendergrid").Check(GRASS_ID_RENDERGRID),
        GoValueField(kGrassKeyGridCreate, "gridcreate", GoFieldKind::Flag)
            .Gets(SetAlways)
            .Reads([](ZPIGObject& o, const GoValue&) { GrassOf(o).CreateGrid(); }),
        GoCustomField(kGrassKeyGridData, "griddata", &G::WriteGridData, &G::ReadGridData),
        GoCustomField(
            kGrassKeyGr, "gr",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                for (const GrassRecord& r : GrassOf(o).m_records)
                    WriteRealsLine(o, "gr", {r.x, r.y, r.z, r.angle, r.column, r.row}, buffer, length);
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                GrassRecord record;
                record.x = parser.GetFloat();
                record.y = parser.GetFloat();
                record.z = parser.GetFloat();
                record.angle = parser.GetFloat();
                record.column = parser.GetFloat();
                record.row = parser.GetFloat();
                GrassOf(o).AddRecord(record);
                return true;
            }),
        GoValueField(kGrassKeyGrCreate, "gr_create", GoFieldKind::Flag)
            .Gets(SetAlways)
            .Reads([](ZPIGObject& o, const GoValue&) {
                GrassOf(o).CreateBuffers();
                GrassOf(o).FillVertexBuffer();
            }),
    };
    return rows;
}

void ZPGoGrass::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE});
    RegisterGoFields(Fields(), parser);
}

void ZPGoGrass::WriteGridData(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    const ZPGoGrass& self = GrassOf(object);
    if (self.m_grid.empty())
        return;
    GoValue flag;
    flag.i[0] = 1;
    WriteGoLine(object, "griddata", GoFieldKind::Flag, flag, buffer, length);
    char number[24];
    for (const auto& row : self.m_grid)
    {
        WriteGoLine(object, "", GoFieldKind::Flag, flag, buffer, length);
        for (const GrassCell& cell : row)
        {
            std::snprintf(number, sizeof number, "%d \r\n", int32_t(cell.occupied));
            object.WriteText(number, buffer, length, 0);
        }
    }
}

bool ZPGoGrass::ReadGridData(ZPIGObject& object, ZP_PARSER& parser)
{
    // Only as many numbers as the grid holds, and only while numbers follow:
    // a short run leaves the rest of the block to the reader, a long one
    // leaves its extra numbers to be skipped.
    for (auto& row : GrassOf(object).m_grid)
        for (GrassCell& cell : row)
        {
            const int32_t next = parser.GetToken();
            parser.UngetToken();
            if (next != NUMBER && next != MINUS)
                return true;
            cell.occupied = parser.GetInt();
            cell.height = 0.0f;
        }
    return true;
}

bool ZPGoGrass::ReadGrassKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoGrass::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoGrass::ReadGrassKey);
    // The grid is laid again from its corners: what griddata marked does
    // not outlive the load.
    CreateGrid();
    return true;
}

bool ZPGoGrass::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoGrass\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
