#include "mesh/zp_rc_mesh_linker.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_height_grid.h"
#include "mesh/zp_mesh_scene_link.h"
#include "mesh/zp_mesh_shading.h"
#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_xshader_params.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

const char kLinkerSource[] = "zp_rc_mesh_linker";

void MakeLinkerDeclaration(ZPVertexDecl& out)
{
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 36, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 44, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
        {0, 52, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
        D3DDECL_END(),
    };
    out.Create(elements);
}

void Extend(Vector3& minimum, Vector3& maximum, const Vector3& p)
{
    minimum = Vector3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
    maximum = Vector3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
}

} // namespace

float& TerrainWaveClock()
{
    static float clock = 0.0f;
    return clock;
}

RcMeshLinker::RcMeshLinker() : m_declaration(std::make_unique<ZPVertexDecl>())
{
    if (!g_graphics)
        return;
    m_shadowShader = g_graphics->LoadVertexShader("System\\Shaders\\ShadowMapCreate.fx", nullptr);
    m_waveShader = g_graphics->LoadVertexShader("System\\Shaders\\ShadowMapCreateWave.fx", nullptr);
    MakeLinkerDeclaration(*m_declaration);
}

RcMeshLinker::~RcMeshLinker() { ReleaseGeometry(); }

void RcMeshLinker::ReleaseGeometry()
{
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        g_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    m_vertices.clear();
    m_kept.clear();
    m_indices.clear();
    m_declaration->Release();
    if (m_shadowShader)
        m_shadowShader->Release();
    if (m_waveShader)
        m_waveShader->Release();
    m_shadowShader = m_waveShader = nullptr;
}

std::unique_ptr<RcMeshLinker> RcMeshLinker::Build(const std::vector<ZPMeshResource*>& sources,
                                                  const std::vector<Matrix4>& matrices, bool keep)
{
    size_t vertexCount = 0, indexCount = 0;
    for (ZPMeshResource* mesh : sources)
        for (int32_t p = 0; mesh && p < mesh->GetPartCount(); ++p)
        {
            vertexCount += size_t(std::max(mesh->GetPartVertexCount(p), 0));
            indexCount += size_t(std::max(mesh->GetPartIndexCount(p), 0));
        }
    auto linked = std::make_unique<RcMeshLinker>();
    linked->m_vertices.reserve(vertexCount);
    linked->m_indices.reserve(indexCount);
    if (keep)
        linked->m_kept.reserve(vertexCount);
    Vector3 minimum(1000000.0f, 1000000.0f, 1000000.0f), maximum(-1000000.0f, -1000000.0f, -1000000.0f);
    const MeshSceneLink& link = GetMeshSceneLink();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (link.loadingStep)
            link.loadingStep();
        ZPMeshResource* mesh = sources[i];
        if (!mesh)
            continue;
        const Matrix4 world = i < matrices.size() ? matrices[i] : Matrix4();
        Matrix4 turn = world;
        turn(3, 0) = turn(3, 1) = turn(3, 2) = 0.0f;
        const float axis[4] = {world(2, 0), world(2, 1), world(2, 2), world(3, 0)};
        for (int32_t p = 0; p < mesh->GetPartCount(); ++p)
        {
            const uint32_t base = uint32_t(linked->m_vertices.size());
            for (int32_t v = 0; v < mesh->GetPartVertexCount(p); ++v)
            {
                LinkedVertex out;
                Vector3 position, normal;
                mesh->GetVertex(p, v, position, normal);
                position = Vec3TransformPoint(position, world);
                normal = Vec3TransformDirection(normal, turn);
                std::memcpy(out.position, &position.x, 12);
                std::memcpy(out.normal, &normal.x, 12);
                out.colour = mesh->GetVertexColor(p, v);
                for (int32_t c = 0; c < 3; ++c)
                    mesh->GetVertexUv(p, v, c, out.uv[c][0], out.uv[c][1]);
                std::memcpy(out.axis, axis, 16);
                if (keep)
                    linked->m_kept.push_back(position);
                Extend(minimum, maximum, position);
                linked->m_vertices.push_back(out);
            }
            for (int32_t k = 0; k < mesh->GetPartIndexCount(p); ++k)
                linked->m_indices.push_back(base + uint32_t(mesh->GetPartIndex(p, k)));
        }
    }
    linked->box.SetMinMax(minimum, maximum);
    linked->CreateBuffers();
    return linked;
}

bool RcMeshLinker::CreateBuffers()
{
    if (!g_graphics)
        return false;
    g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
    g_graphics->ReleaseIndexBuffer(m_indexBuffer);
    const uint32_t vertexBytes = uint32_t(m_vertices.size() * sizeof(LinkedVertex));
    const uint32_t indexBytes = uint32_t(m_indices.size() * 4);
    if (vertexBytes == 0 || indexBytes == 0)
        return false;
    void* data = nullptr;
    if (FAILED(g_graphics->CreateVertexBuffer(vertexBytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, m_vertexBuffer,
                                              kLinkerSource, 298)) ||
        !m_vertexBuffer)
        return false;
    if (SUCCEEDED(m_vertexBuffer->Lock(0, 0, &data, 0)) && data)
    {
        std::memcpy(data, m_vertices.data(), vertexBytes);
        m_vertexBuffer->Unlock();
    }
    if (FAILED(g_graphics->CreateIndexBuffer(indexBytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED,
                                             m_indexBuffer, kLinkerSource, 308)) ||
        !m_indexBuffer)
        return false;
    if (SUCCEEDED(m_indexBuffer->Lock(0, 0, &data, 0)) && data)
    {
        std::memcpy(data, m_indices.data(), indexBytes);
        m_indexBuffer->Unlock();
    }
    return true;
}

bool RcMeshLinker::Process_DeviceLost()
{
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(m_vertexBuffer);
        g_graphics->ReleaseIndexBuffer(m_indexBuffer);
    }
    return false;
}

bool RcMeshLinker::Process_DeviceRestored()
{
    CreateBuffers();
    return false;
}

void RcMeshLinker::DrawBuffers()
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    if (!m_vertexBuffer || !m_indexBuffer || !device)
        return;
    device->SetIndices(m_indexBuffer);
    device->SetStreamSource(0, m_vertexBuffer, 0, sizeof(LinkedVertex));
    m_declaration->Apply();
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_vertices.size()), 0,
                                 uint32_t(m_indices.size() / 3));
}

void RcMeshLinker::Render(const Matrix4&, OrientedBox* out, int32_t technique, bool, GeometryNodeRecord* record,
                          const char*)
{
    if (out)
        *out = box;
    if (!g_graphics || !g_graphics->GetDevice())
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    if (!MeshNoCullSwitch && !g_meshDraw.noCull && !graphics.GetFrustum().TestBox(box, false))
        return;
    IDirect3DDevice9* device = graphics.GetDevice();
    const Matrix4 identity;
    device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(identity.m));
    graphics.SetWorldMatrix(identity);
    device->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(graphics.GetProjectionMatrix().m));
    device->SetTransform(D3DTS_VIEW, reinterpret_cast<const D3DMATRIX*>(graphics.GetViewMatrix().m));
    const int32_t use = technique != -1 ? technique : record ? record->technique : -1;
    graphics.BeginTechnique(nullptr, use);
    DrawBuffers();
    g_drawCounters[0] += uint32_t(m_indices.size() / 3);
    g_drawCounters[1] += 1;
    graphics.EndTechnique(nullptr, use);
}

void RcMeshLinker::RenderShadowMap(void*, GeometryNodeRecord* record, void*, OrientedBox* test, bool wave)
{
    if (!g_graphics || !g_graphics->GetDevice())
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    if (test && !graphics.GetFrustum().TestBox(*test, false))
        return;
    Matrix4 wvp = MatrixMultiply(graphics.GetViewMatrix(), graphics.GetProjectionMatrix());
    MatrixTranspose(wvp);
    graphics.SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
    if (wave)
        graphics.SetShaderConstant(64, ZPShaderValue::Vector(TerrainWaveClock(), 1.0f, 0.0f, 0.0f));
    graphics.SetVertexShader(wave ? m_waveShader : m_shadowShader);
    const MeshSceneLink& link = GetMeshSceneLink();
    graphics.SetPixelShader(link.shadowPixelShader ? static_cast<ShaderProgram*>(link.shadowPixelShader()) : nullptr);
    const int32_t technique = record ? record->technique : -1;
    graphics.BeginTechnique(nullptr, technique);
    DrawBuffers();
    g_drawCounters[0] += uint32_t(m_indices.size() / 3);
    g_drawCounters[1] += 1;
    graphics.SetPixelShader(nullptr);
    graphics.SetVertexShader(nullptr);
    graphics.EndTechnique(nullptr, technique);
}

void RcMeshLinker::RenderWithXShader(const ZPUID& xshader, GeometryNodeRecord* record, OrientedBox* out, bool)
{
    if (out)
        *out = box;
    if (!g_graphics || !g_graphics->GetDevice() || !g_graphics->GetFrustum().TestBox(box, false))
        return;
    const MeshShadingLink& shading = GetMeshShadingLink();
    // A plain draw record: unskinned, no lights of its own.
    ZPXShaderParams params;
    params.Skinned = 0;
    params.BoneCount = 0;
    if (shading.beginXShader)
        shading.beginXShader(xshader, params, record);
    DrawBuffers();
    if (shading.endXShader)
        shading.endXShader(xshader);
    g_drawCounters[0] += uint32_t(m_indices.size() / 3);
    g_drawCounters[1] += 1;
}

void RcMeshLinker::RecolourOutsideRect(const float rect[4], uint32_t colour)
{
    for (LinkedVertex& v : m_vertices)
        if (v.position[0] < rect[0] || v.position[0] > rect[2] || v.position[2] < rect[1] ||
            v.position[2] > rect[3])
            v.colour = colour;
    CreateBuffers();
}

bool RcMeshLinker::SortTrianglesByHeight()
{
    const size_t triangles = m_indices.size() / 3;
    auto height = [&](size_t t) {
        float sum = 0.0f;
        for (size_t c = 0; c < 3; ++c)
        {
            const uint32_t v = m_indices[3 * t + c];
            sum += v < m_vertices.size() ? m_vertices[v].position[1] : 0.0f;
        }
        return sum / 3.0f;
    };
    std::vector<size_t> order(triangles);
    std::iota(order.begin(), order.end(), size_t(0));
    std::vector<float> keys(triangles);
    for (size_t t = 0; t < triangles; ++t)
        keys[t] = height(t);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<uint32_t> sorted;
    sorted.reserve(m_indices.size());
    for (size_t t : order)
        sorted.insert(sorted.end(), m_indices.begin() + 3 * t, m_indices.begin() + 3 * t + 3);
    m_indices.swap(sorted);
    if (!m_indexBuffer)
        return false;
    void* data = nullptr;
    if (FAILED(m_indexBuffer->Lock(0, 0, &data, 0)) || !data)
        return false;
    std::memcpy(data, m_indices.data(), m_indices.size() * 4);
    m_indexBuffer->Unlock();
    return true;
}

bool RcMeshLinker::ConformToHeightGrid(const HeightGrid* grid, float dx, float, float dz, Vector3& minimum,
                                       Vector3& maximum)
{
    if (!grid || m_kept.empty())
        return false;
    minimum = Vector3(999999.0f, 999999.0f, 999999.0f);
    maximum = Vector3(-999999.0f, -999999.0f, -999999.0f);
    std::vector<Vector3> positions(m_kept.size());
    for (size_t v = 0; v < m_kept.size() && v < m_vertices.size(); ++v)
    {
        Vector3 p = m_kept[v];
        float lift = 0.0f;
        if (HeightGridLift(*grid, p.x + dx, p.z + dz, grid->width, grid->height, lift))
            p.y += lift;
        positions[v] = p;
        std::memcpy(m_vertices[v].position, &p.x, 12);
        Extend(minimum, maximum, p);
    }
    std::vector<Vector3> normals;
    AngleWeightedNormals(positions, m_indices.data(), m_indices.size(), normals);
    for (size_t v = 0; v < normals.size() && v < m_vertices.size(); ++v)
        std::memcpy(m_vertices[v].normal, &normals[v].x, 12);
    return true;
}

void ZPMeshResource::SetVertexAlphaByHeight(float low, float high)
{
    for (int32_t p = 0; p < GetPartCount(); ++p)
        for (int32_t v = 0; v < GetPartVertexCount(p); ++v)
        {
            Vector3 position, normal;
            GetVertex(p, v, position, normal);
            float weight = 0.0f;
            if (high != low)
                weight = std::clamp((position.y - low) / (high - low), 0.0f, 1.0f);
            else
                weight = position.y >= high ? 1.0f : 0.0f;
            const uint32_t alpha = uint32_t(weight * 255.0f);
            SetVertexColor(p, v, (GetVertexColor(p, v) & 0x00FFFFFFu) | (alpha << 24));
        }
    CommitVertices();
}
