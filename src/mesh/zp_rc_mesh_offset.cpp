#include "mesh/zp_rc_mesh_offset.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_standard_constants.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "mesh/zp_height_grid.h"
#include "mesh/zp_mesh_scene_link.h"
#include "Headers/zp_geometry_node_record.h"
#include "platform/d3d9/d3d9.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

const char kOffsetSource[] = "zp_rc_mesh_offset";
constexpr float kOffsetTwoPi = 6.28318530718f;
constexpr uint32_t kSourceVertexBytes = 40;
constexpr uint32_t kStateRecordBytes = 44;

void LogOffsetLine(int32_t line) { LogError("ERROR: %s, %d", kOffsetSource, line); }

const MeshSceneLink* s_sceneLink = nullptr;

float ReadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadAll(IAttributeStream& stream, void* out, uint64_t count)
{
    if (count > stream.GetRemaining() || count > 0xFFFFFFFFu)
        return false;
    return count == 0 || stream.Read(out, uint32_t(count));
}

// The declaration of the main stream and k texture streams (k = 0..3).
void MakeDeclaration(uint32_t streams, ZPVertexDecl& out)
{
    D3DVERTEXELEMENT9 elements[8];
    uint32_t n = 0;
    elements[n++] = {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0};
    elements[n++] = {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0};
    elements[n++] = {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0};
    elements[n++] = {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0};
    for (uint32_t k = 1; k <= streams; ++k)
        elements[n++] = {WORD(k), 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, BYTE(k)};
    elements[n++] = D3DDECL_END();
    out.Create(elements);
}

IDirect3DVertexBuffer9* MakeBuffer(uint32_t bytes, D3DPOOL pool, int32_t line)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!g_graphics || bytes == 0 ||
        FAILED(g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, pool, buffer, kOffsetSource, line)))
        return nullptr;
    return buffer;
}

// Writes count pairs of floats into a texture stream.
void FillStream(IDirect3DVertexBuffer9* buffer, const float* pairs, uint32_t count)
{
    void* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, 0)) || !data)
        return;
    std::memcpy(data, pairs, size_t(count) * 8);
    buffer->Unlock();
}

uint32_t WithBrightness(uint8_t alpha, uint32_t colour, float b)
{
    // A brightness that is no number (a restored state may hold one) gives black.
    auto scale = [b](uint32_t c) {
        const float v = float(c) * b;
        return v > 0.0f ? uint32_t(std::min(v, 255.0f)) : 0u;
    };
    return uint32_t(alpha) << 24 | scale(colour >> 16 & 0xFF) << 16 | scale(colour >> 8 & 0xFF) << 8 |
           scale(colour & 0xFF);
}

void ExtendBounds(Vector3& minimum, Vector3& maximum, const Vector3& p)
{
    minimum = Vector3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
    maximum = Vector3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
}

// The world corners of a box's x and z extents.
void BoxExtentsXZ(const OrientedBox& box, float& minX, float& maxX, float& minZ, float& maxZ)
{
    const Vector3 centre = box.worldCentre;
    const Vector3 half = box.worldExtents;
    minX = centre.x - half.x;
    maxX = centre.x + half.x;
    minZ = centre.z - half.z;
    maxZ = centre.z + half.z;
}

} // namespace

void SetMeshSceneLink(const MeshSceneLink* link) { s_sceneLink = link; }

const MeshSceneLink& GetMeshSceneLink()
{
    static const MeshSceneLink none;
    return s_sceneLink ? *s_sceneLink : none;
}

// ---------------------------------------------------------------------------
// RcMeshOffsetPart

RcMeshOffsetPart::RcMeshOffsetPart() : declaration(std::make_unique<ZPVertexDecl>()) {}

RcMeshOffsetPart::~RcMeshOffsetPart()
{
    if (g_graphics)
    {
        g_graphics->ReleaseVertexBuffer(vertexBuffer);
        g_graphics->ReleaseIndexBuffer(indexBuffer);
        for (IDirect3DVertexBuffer9*& stream : uvStreams)
            g_graphics->ReleaseVertexBuffer(stream);
    }
}

void RcMeshOffsetPart::RebuildDeclaration()
{
    const size_t n = uvStreams.size();
    declaration->Release();
    MakeDeclaration(n >= 1 && n <= 3 ? uint32_t(n) : 0, *declaration);
}

template <typename Colour> bool RcMeshOffsetPart::WriteMainBuffer(Colour colourOf)
{
    void* data = nullptr;
    if (!vertexBuffer || FAILED(vertexBuffer->Lock(0, 0, &data, 0)) || !data)
        return false;
    uint8_t* out = static_cast<uint8_t*>(data);
    for (uint32_t v = 0; v < vertexCount && v < work.size(); ++v, out += 36)
    {
        const uint32_t c = colourOf(v);
        std::memcpy(out, work[v].position, 24);
        std::memcpy(out + 24, &c, 4);
        std::memcpy(out + 28, work[v].uv, 8);
    }
    vertexBuffer->Unlock();
    return true;
}

uint32_t RcMeshOffsetPart::LitColour(uint32_t v) const { return WithBrightness(alpha[v], colour[v], brightness[v]); }

void RcMeshOffsetPart::WriteFirstChannel()
{
    if (uvStreams.empty() || work.empty())
        return;
    std::vector<float> pairs(size_t(vertexCount) * 2);
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        pairs[2 * v] = work[v].uv[0];
        pairs[2 * v + 1] = work[v].uv[1];
    }
    FillStream(uvStreams[0], pairs.data(), vertexCount);
}

// ---------------------------------------------------------------------------
// RcMeshOffset: loading

RcMeshOffset::RcMeshOffset()
{
    for (auto& declaration : m_declarations)
        declaration = std::make_unique<ZPVertexDecl>();
}

RcMeshOffset::~RcMeshOffset()
{
    ReleaseGeometry();
    m_parts.clear();
    ReleaseTextureSets();
}

void RcMeshOffset::ReleaseTextureSets()
{
    if (g_graphics)
        for (void* set : m_textureSets)
            g_graphics->ReleaseTextureSet(set);
    m_textureSets.clear();
}

void RcMeshOffset::ReleaseGeometry()
{
    m_restPositions.clear();
    for (auto& declaration : m_declarations)
        declaration->Release();
    attributes.Clear();
}

bool RcMeshOffset::Load(IAttributeStream& stream, const uint32_t* header, const MeshFileRecord* given,
                        ZP_ATTRIBUTES* givenAttributes)
{
    ReleaseGeometry();
    if (!g_graphics)
    {
        LogOffsetLine(244);
        return false;
    }
    m_nocullTechnique = g_graphics->FindTechnique("nocull");
    m_lightmapTechnique = g_graphics->FindTechnique("df_lm_nm");
    static const int32_t lines[3] = {259, 261, 263};
    for (uint32_t k = 0; k < 3; ++k)
    {
        MakeDeclaration(k + 1, *m_declarations[k]);
        if (!m_declarations[k]->GetDeclaration())
        {
            LogOffsetLine(lines[k]);
            return false;
        }
    }
    if (header)
    {
        if (header[0] != 2)
            return false;
    }
    else
    {
        uint8_t bytes[8];
        if (!ReadAll(stream, bytes, 8))
            return false;
        if (ReadWord(bytes) != 2)
            return false;
    }
    if (given)
        record = *given;
    else if (!ReadAll(stream, record.bytes, 80))
        return false;
    box.SetMinMax(record.Minimum(), record.Maximum());
    m_restPositions.assign(record.VertexCount() <= stream.GetRemaining() ? record.VertexCount() : 0, Vector3());
    if (givenAttributes)
        attributes.Copy(givenAttributes);
    else if (!attributes.Load(record.AttributeCount(), stream))
        return false;
    g_graphics->SetTextureCategory(3);
    ReadAttributes();
    FindTexturesBesideMeshFile(attributes);
    m_built = true;
    const bool built = BuildFromAttributes(stream);
    if (!built)
        LogError("invalid object: %s", name.GetText());
    g_graphics->SetTextureCategory(0);
    return built;
}

void RcMeshOffset::ReadAttributes()
{
    weightsOnVertex = attributes.Find("weights_on_vertex") >= 0 ? attributes.GetInt("weights_on_vertex") : 0;
    const char* text = attributes.GetString("name");
    name = attributes.Find("name") >= 0 && text ? text : "?";
    text = attributes.GetString("groupname");
    groupName = attributes.Find("groupname") >= 0 && text ? text : "?";
    if (attributes.Find("zpmtl") >= 0)
    {
        // The material's record says whether it has a specular part: the
        // low flag byte ("specular_enable"), not merely that it exists.
        materialId = g_graphics->FindMaterial(attributes.GetString("zpmtl"));
        hasSpecular = materialId >= 0 && g_graphics->GetMaterialFlags(materialId) != 0;
    }
    techniqueGiven = attributes.Find("tech") >= 0;
    text = attributes.GetString("tech");
    techniqueName = techniqueGiven && text ? text : "model";
    techniqueId = g_graphics->FindTechnique(techniqueName.GetText());
    if (techniqueId < 0)
    {
        LogError("not found technique \"%s\", set in mesh \"%s\"", techniqueName.GetText(), name.GetText());
        techniqueName = "model";
        techniqueId = g_graphics->FindTechnique("model");
    }
    clipDistance = attributes.Find("clipdistance") >= 0 ? attributes.GetFloat("clipdistance") : -1.0f;
    lighting = attributes.Find("lighting") < 0 || attributes.GetInt("lighting") != 0;
    twoSided = attributes.Find("twosided") >= 0;
    glow = attributes.Find("glow") >= 0;
    rotationSpeed = Vector3(0.0f, 0.0f, attributes.Find("rotatez") >= 0 ? attributes.GetFloat("rotatez") : 0.0f);
}

bool RcMeshOffset::BuildFromAttributes(IAttributeStream& stream)
{
    if (!g_graphics || !g_graphics->GetDevice())
    {
        LogOffsetLine(705);
        return false;
    }
    LoadMaterials();
    if (weightsOnVertex != 0)
        return false;
    return BuildParts(stream);
}

void RcMeshOffset::LoadMaterials()
{
    if (attributes.GetInt("materials_num") == 0)
    {
        const char* text = attributes.GetString("name");
        LogWarning("Object '%s' have no material - checker assigned",
                   attributes.Find("name") >= 0 && text ? text : "?");
        attributes.SetInt("materials_num", 1);
        attributes.SetString("material0_diffuse", "checker");
        attributes.SetInt("material0_triangles_num", int32_t(record.TriangleCount()));
    }
    ReleaseTextureSets();
    const int32_t materials = attributes.GetInt("materials_num");
    static const char* const kinds[4] = {"diffuse", "lightmap", "bump", "detail"};
    for (int32_t m = 0; m < materials; ++m)
    {
        std::vector<std::string> names;
        for (const char* kind : kinds)
        {
            char key[40];
            std::snprintf(key, sizeof key, "material%d_%s", m, kind);
            if (attributes.Find(key) < 0)
                continue;
            const char* value = attributes.GetString(key);
            std::string file = value ? value : "";
            const size_t dot = file.rfind('.');
            if (dot != std::string::npos)
                file.resize(dot);
            names.push_back(file + ".t");
        }
        std::vector<const char*> pointers;
        for (const std::string& n : names)
            pointers.push_back(n.c_str());
        m_textureSets.push_back(g_graphics->GetTextureSet(pointers.data(), int32_t(pointers.size()), false));
    }
}

bool RcMeshOffset::BuildParts(IAttributeStream& stream)
{
    m_parts.clear();
    const uint32_t V = record.VertexCount(), T = record.TriangleCount();
    if (uint64_t(V) * kSourceVertexBytes > stream.GetRemaining())
    {
        LogOffsetLine(941);
        return false;
    }
    std::vector<uint8_t> vertices(size_t(V) * kSourceVertexBytes);
    if (!ReadAll(stream, vertices.data(), vertices.size()))
    {
        LogOffsetLine(941);
        return false;
    }
    m_restPositions.assign(V, Vector3());
    for (uint32_t v = 0; v < V; ++v)
    {
        const uint8_t* at = vertices.data() + size_t(v) * kSourceVertexBytes + 4;
        m_restPositions[v] = Vector3(ReadFloat(at), ReadFloat(at + 4), ReadFloat(at + 8));
    }
    m_collisionVertices = m_restPositions;
    if (uint64_t(T) * 12 > stream.GetRemaining())
    {
        LogOffsetLine(994);
        return false;
    }
    std::vector<uint32_t> triangles(size_t(T) * 3);
    if (!ReadAll(stream, triangles.data(), uint64_t(T) * 12))
    {
        LogOffsetLine(994);
        return false;
    }
    // A corner that names no vertex would read past the vertices.
    for (uint32_t& index : triangles)
        if (index >= V)
        {
            LogOffsetLine(994);
            return false;
        }
    std::vector<float> uvSets[3] = {ReadUvData(attributes, "lmuvdata", stream),
                                    ReadUvData(attributes, "bumpuvdata", stream),
                                    ReadUvData(attributes, "detailuvdata", stream)};
    const std::vector<float>* present[3] = {};
    uint32_t presentCount = 0;
    for (auto& set : uvSets)
        if (!set.empty())
        {
            set.resize(std::max<size_t>(set.size(), size_t(V) * 2), 0.0f);
            present[presentCount++] = &set;
        }
    const int32_t frames = attributes.GetInt("morph_frames");
    if (frames > 0)
    {
        const uint64_t skip = uint64_t(frames) * V * 12;
        if (skip > stream.GetRemaining())
            return false;
        std::vector<uint8_t> dropped(size_t(std::min<uint64_t>(skip, 1u << 20)));
        for (uint64_t left = skip; left > 0;)
        {
            const uint64_t n = std::min<uint64_t>(left, dropped.size());
            if (!ReadAll(stream, dropped.data(), n))
                return false;
            left -= n;
        }
    }
    const int32_t materials = attributes.GetInt("materials_num");
    if (materials <= 0)
        return true;
    const std::string message = [&] {
        const char* text = attributes.GetString("name");
        return std::string(text && *text ? text : "unknown mesh");
    }();
    std::vector<int32_t> remap;
    std::vector<uint32_t> sources;
    if (materials > 1)
    {
        remap.assign(V, -1);
        sources.assign(V, 0);
    }
    uint32_t cursor = 0;
    for (int32_t m = 0; m < materials; ++m)
    {
        char key[40];
        std::snprintf(key, sizeof key, "material%d_triangles_num", m);
        if (attributes.Find(key) < 0)
        {
            LogOffsetLine(1051);
            return false;
        }
        const int32_t count = attributes.GetInt(key);
        if (count <= 0)
        {
            LogWarning("0 triangles in object: '%s' with material: %d", message.c_str(), m);
            continue;
        }
        if (uint64_t(cursor) + uint32_t(count) > T)
        {
            LogOffsetLine(1051);
            return false;
        }
        if (!BuildPart(uint32_t(m), cursor, uint32_t(count), vertices.data(), triangles, present, materials > 1, V,
                       remap, sources))
            return false;
        cursor += uint32_t(count);
    }
    (void)presentCount;
    return true;
}

bool RcMeshOffset::BuildPart(uint32_t material, uint32_t first, uint32_t triangles, const uint8_t* vertices,
                             const std::vector<uint32_t>& triangleIndices, const std::vector<float>* uvSets[3],
                             bool compact, uint32_t sourceVertices, std::vector<int32_t>& remap,
                             std::vector<uint32_t>& sources)
{
    auto part = std::make_unique<RcMeshOffsetPart>();
    part->materialIndex = material;
    part->triangleCount = triangles;
    const uint32_t* corners = triangleIndices.data() + size_t(first) * 3;
    uint32_t count = sourceVertices;
    if (compact)
    {
        std::fill(remap.begin(), remap.end(), -1);
        count = 0;
        for (uint32_t c = 0; c < triangles * 3; ++c)
            if (remap[corners[c]] < 0)
            {
                remap[corners[c]] = int32_t(count);
                sources[count++] = corners[c];
            }
    }
    part->vertexCount = count;
    part->brightness.assign(count, 1.0f);
    part->positions.resize(count);
    part->work.resize(count);
    part->alpha.resize(count);
    part->colour.resize(count);
    part->vertexBuffer = MakeBuffer(count * 36, D3DPOOL_DEFAULT, compact ? 1217 : 1088);
    if (!part->vertexBuffer)
    {
        LogOffsetLine(compact ? 1217 : 1088);
        return false;
    }
    void* data = nullptr;
    if (FAILED(part->vertexBuffer->Lock(0, 0, &data, 0)) || !data)
    {
        LogOffsetLine(compact ? 1217 : 1088);
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(data);
    for (uint32_t v = 0; v < count; ++v, out += 36)
    {
        const uint32_t source = compact ? sources[v] : v;
        const uint8_t* in = vertices + size_t(source) * kSourceVertexBytes;
        OffsetWorkVertex& w = part->work[v];
        std::memcpy(w.position, in + 4, 12);
        Vector3 normal(ReadFloat(in + 16), ReadFloat(in + 20), ReadFloat(in + 24));
        const float length = Vec3Length(normal);
        if (length > 0.0f)
            normal = normal * (1.0f / length);
        std::memcpy(w.uv, in + 32, 8);
        const uint32_t c = ReadWord(in + 28);
        part->positions[v] = Vector3(w.position[0], w.position[1], w.position[2]);
        part->alpha[v] = uint8_t(c >> 24);
        part->colour[v] = c;
        std::memcpy(out, w.position, 12);
        std::memcpy(out + 12, &normal.x, 12);
        std::memcpy(out + 24, &c, 4);
        std::memcpy(out + 28, w.uv, 8);
    }
    part->vertexBuffer->Unlock();
    for (uint32_t s = 0; s < 3 && uvSets[s]; ++s)
    {
        IDirect3DVertexBuffer9* stream = MakeBuffer(count * 8, D3DPOOL_MANAGED, compact ? 1255 : 1139);
        if (!stream)
        {
            LogOffsetLine(compact ? 1255 : 1139);
            return false;
        }
        part->uvStreams.push_back(stream);
        std::vector<float> pairs(size_t(count) * 2);
        for (uint32_t v = 0; v < count; ++v)
        {
            const uint32_t source = compact ? sources[v] : v;
            pairs[2 * v] = (*uvSets[s])[2 * size_t(source)];
            pairs[2 * v + 1] = (*uvSets[s])[2 * size_t(source) + 1];
        }
        FillStream(stream, pairs.data(), count);
    }
    part->RebuildDeclaration();
    if (!part->declaration->GetDeclaration())
    {
        LogOffsetLine(compact ? 1286 : 1170);
        return false;
    }
    part->indices.resize(size_t(triangles) * 3);
    for (uint32_t c = 0; c < triangles * 3; ++c)
        part->indices[c] = compact ? uint32_t(remap[corners[c]]) : corners[c];
    // The index width follows the source's vertex count, not the part's.
    const bool sixteen = sourceVertices < 65535;
    const uint32_t bytes = triangles * (sixteen ? 6 : 12);
    if (FAILED(g_graphics->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, sixteen ? D3DFMT_INDEX16 : D3DFMT_INDEX32,
                                             D3DPOOL_DEFAULT, part->indexBuffer, kOffsetSource,
                                             sixteen ? 1350 : 1305)) ||
        !part->indexBuffer)
    {
        LogOffsetLine(sixteen ? 1350 : 1305);
        return false;
    }
    if (SUCCEEDED(part->indexBuffer->Lock(0, 0, &data, 0)) && data)
    {
        if (sixteen)
            for (size_t i = 0; i < part->indices.size(); ++i)
                static_cast<uint16_t*>(data)[i] = uint16_t(part->indices[i]);
        else
            std::memcpy(data, part->indices.data(), part->indices.size() * 4);
        part->indexBuffer->Unlock();
    }
    m_parts.push_back(std::move(part));
    return true;
}

// ---------------------------------------------------------------------------
// RcMeshOffset: queries

int32_t RcMeshOffset::GetPartVertexCount(int32_t part) const
{
    return part >= 0 && size_t(part) < m_parts.size() ? int32_t(m_parts[size_t(part)]->vertexCount) : 0;
}

int32_t RcMeshOffset::GetPartIndexCount(int32_t part) const
{
    return part >= 0 && size_t(part) < m_parts.size() ? int32_t(m_parts[size_t(part)]->indices.size()) : 0;
}

int32_t RcMeshOffset::GetPartIndex(int32_t part, int32_t i) const
{
    if (part < 0 || size_t(part) >= m_parts.size())
        return 0;
    const auto& indices = m_parts[size_t(part)]->indices;
    return i >= 0 && size_t(i) < indices.size() ? int32_t(indices[size_t(i)]) : 0;
}

void RcMeshOffset::GetVertex(int32_t part, int32_t vertex, Vector3& position, Vector3& normal)
{
    if (part < 0 || size_t(part) >= m_parts.size())
        return;
    const RcMeshOffsetPart& p = *m_parts[size_t(part)];
    if (vertex < 0 || size_t(vertex) >= p.work.size())
        return;
    const OffsetWorkVertex& w = p.work[size_t(vertex)];
    position = Vector3(w.position[0], w.position[1], w.position[2]);
    normal = Vector3(w.normal[0], w.normal[1], w.normal[2]);
}

bool RcMeshOffset::GetVertexUv(int32_t part, int32_t vertex, int32_t channel, float& u, float& v)
{
    if (part < 0 || size_t(part) >= m_parts.size() || vertex < 0)
        return false;
    RcMeshOffsetPart& p = *m_parts[size_t(part)];
    if (uint32_t(vertex) >= p.vertexCount)
        return false;
    if (channel == 0)
    {
        u = p.work[size_t(vertex)].uv[0];
        v = p.work[size_t(vertex)].uv[1];
        return true;
    }
    if (channel < 1 || size_t(channel) > p.uvStreams.size() || !p.uvStreams[size_t(channel) - 1])
        return false;
    void* data = nullptr;
    IDirect3DVertexBuffer9* stream = p.uvStreams[size_t(channel) - 1];
    if (FAILED(stream->Lock(0, 0, &data, D3DLOCK_READONLY)) || !data)
        return false;
    const float* pairs = static_cast<const float*>(data);
    u = pairs[2 * size_t(vertex)];
    v = pairs[2 * size_t(vertex) + 1];
    stream->Unlock();
    return true;
}

uint32_t RcMeshOffset::GetVertexColor(int32_t part, int32_t vertex)
{
    if (part < 0 || size_t(part) >= m_parts.size())
        return 0;
    const RcMeshOffsetPart& p = *m_parts[size_t(part)];
    return vertex >= 0 && size_t(vertex) < p.colour.size() ? p.colour[size_t(vertex)] : 0;
}

void* RcMeshOffset::GetFirstTextureSet()
{
    if (m_parts.empty() || m_parts[0]->materialIndex >= m_textureSets.size())
        return nullptr;
    return m_textureSets[m_parts[0]->materialIndex];
}

// ---------------------------------------------------------------------------
// RcMeshOffset: drawing

void RcMeshOffset::Render(const Matrix4& world, OrientedBox*, int32_t technique, bool bindTextures,
                          GeometryNodeRecord* drawRecord, const char*)
{
    box.SetTransform(world);
    if (fade >= 1.0f || !g_graphics)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    rotation.x += (g_kernel ? g_kernel->GetTimeStep() : 0.0f) * rotationSpeed.z * 10.0f;
    rotation = Vector3(rotation.x - kOffsetTwoPi * std::trunc(rotation.x / kOffsetTwoPi),
                       rotation.y - kOffsetTwoPi * std::trunc(rotation.y / kOffsetTwoPi),
                       rotation.z - kOffsetTwoPi * std::trunc(rotation.z / kOffsetTwoPi));
    Matrix4 draw = world;
    if (Vec3Dot(rotationSpeed, rotationSpeed) > 0.0f)
    {
        Matrix4 turn;
        MatrixFromEulerAngles(turn, rotation.x, rotation.y, rotation.z);
        draw = MatrixMultiply(turn, world);
    }
    graphics.SetWorldMatrix(draw);
    if (clipDistance >= 0.0f)
    {
        Vector3 eye, target, up;
        graphics.GetCameraPosition(&eye, &target, &up);
        const Vector3 d = Vec3TransformPoint(Vector3(), world) - eye;
        if (Vec3Length(d) >= clipDistance)
            return;
    }
    if (boxOverride)
        box = *boxOverride;
    if (!MeshNoCullSwitch && !g_meshDraw.noCull && !noCulling && !graphics.GetFrustum().TestBox(box, false))
        return;
    graphics.ApplyMaterial(materialId);
    const int32_t useTechnique = technique != -1 ? technique : techniqueId;
    Matrix4 wvp = MatrixMultiply(MatrixMultiply(draw, graphics.GetViewMatrix()), graphics.GetProjectionMatrix());
    MatrixTranspose(wvp);
    graphics.SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
    if (GetMeshSceneLink().setSceneLighting)
        GetMeshSceneLink().setSceneLighting(6, 7);
    graphics.SetTexture(nullptr, 4);
    IDirect3DDevice9* device = graphics.GetDevice();
    if (m_vertexOverride && device)
        device->SetVertexShader(m_vertexOverride);
    if (m_pixelOverride && device)
        device->SetPixelShader(m_pixelOverride);
    if (!m_built || !device)
        return;
    RcMesh::BeginStageAnimation(drawRecord);
    if (twoSided)
        graphics.BeginTechnique(nullptr, m_nocullTechnique);
    graphics.BeginTechnique(nullptr, useTechnique);
    Vector3 light;
    if (useTechnique >= 0 && useTechnique == m_lightmapTechnique && GetMeshSceneLink().mainLight &&
        GetMeshSceneLink().mainLight(light))
    {
        Matrix4 inverse = draw;
        inverse(3, 0) = inverse(3, 1) = inverse(3, 2) = 0.0f;
        inverse.InvertOrthonormal();
        light = -Vec3TransformDirection(Vec3Normalized(light), inverse);
        graphics.SetRenderState(D3DRS_TEXTUREFACTOR, PackNormalToColor(light, 1.0f));
    }
    DrawParts(bindTextures);
    graphics.EndTechnique(nullptr, useTechnique);
    if (twoSided)
        graphics.EndTechnique(nullptr, m_nocullTechnique);
    if (m_vertexOverride)
        device->SetVertexShader(nullptr);
    if (m_pixelOverride)
        device->SetPixelShader(nullptr);
    RcMesh::EndStageAnimation(drawRecord);
    g_drawCounters[0] += record.TriangleCount();
    g_drawCounters[1] += 1;
}

void RcMeshOffset::DrawParts(bool bindTextures)
{
    ZP_GRAPHICS& graphics = *g_graphics;
    IDirect3DDevice9* device = graphics.GetDevice();
    const uint32_t factor = uint32_t(std::clamp((1.0f - fade) * 255.0f, 0.0f, 255.0f)) << 24 | 0xFFFFFFu;
    for (auto& owned : m_parts)
    {
        RcMeshOffsetPart& part = *owned;
        if (!part.vertexBuffer || !part.indexBuffer || part.triangleCount == 0)
            continue;
        if (bindTextures && part.materialIndex < m_textureSets.size() && m_textureSets[part.materialIndex])
            graphics.ApplyTextureSet(m_textureSets[part.materialIndex]);
        graphics.SetTexture(nullptr, 6);
        for (size_t j = 0; j < part.uvStreams.size(); ++j)
            device->SetStreamSource(uint32_t(j + 1), part.uvStreams[j], 0, 8);
        graphics.SetRenderState(D3DRS_VERTEXBLEND, 0);
        graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
        graphics.SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        DWORD saved = 0;
        device->GetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, &saved);
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        const Matrix4 identity;
        device->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(identity.m));
        device->SetTransform(D3DTS_TEXTURE2, reinterpret_cast<const D3DMATRIX*>(identity.m));
        part.declaration->Apply();
        device->SetIndices(part.indexBuffer);
        device->SetStreamSource(0, part.vertexBuffer, 0, 36);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, part.vertexCount, 0, part.triangleCount);
        graphics.SetRenderState(D3DRS_VERTEXBLEND, 0);
        graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, saved);
        for (size_t j = 0; j < part.uvStreams.size(); ++j)
            device->SetStreamSource(uint32_t(j + 1), nullptr, 0, 0);
    }
}

// ---------------------------------------------------------------------------
// RcMeshOffset: draping, brightness and texture channels

bool RcMeshOffset::ConformToHeightGrid(const HeightGrid* grid, float dx, float, float dz, Vector3& minimum,
                                       Vector3& maximum)
{
    if (!grid)
        return false;
    minimum = Vector3(1000000.0f, 1000000.0f, 1000000.0f);
    maximum = Vector3(-1000000.0f, -1000000.0f, -1000000.0f);
    const uint32_t limitX = grid->width > 0 ? grid->width - 1 : 0;
    const uint32_t limitZ = grid->height > 0 ? grid->height - 1 : 0;
    std::vector<Vector3> draped, normals;
    for (auto& owned : m_parts)
    {
        RcMeshOffsetPart& part = *owned;
        draped.assign(part.positions.begin(), part.positions.end());
        for (Vector3& p : draped)
        {
            float lift = 0.0f;
            if (HeightGridLift(*grid, p.x + dx, p.z + dz, limitX, limitZ, lift))
                p.y += lift;
            ExtendBounds(minimum, maximum, p);
        }
        AngleWeightedNormals(draped, part.indices.data(), part.indices.size(), normals);
        const bool channel = !part.uvStreams.empty();
        for (size_t v = 0; v < draped.size() && v < part.work.size(); ++v)
        {
            OffsetWorkVertex& w = part.work[v];
            std::memcpy(w.position, &draped[v].x, 12);
            std::memcpy(w.normal, &normals[v].x, 12);
            if (channel)
            {
                w.uv[0] = (draped[v].x + grid->textureOrigin.x) * grid->textureScaleU;
                w.uv[1] = (draped[v].z + grid->textureOrigin.z) * grid->textureScaleV;
            }
        }
        if (channel)
            part.WriteFirstChannel();
    }
    m_collisionVertices = m_restPositions;
    for (Vector3& p : m_collisionVertices)
    {
        float lift = 0.0f;
        if (HeightGridLift(*grid, p.x + dx, p.z + dz, limitX, limitZ, lift))
            p.y += lift;
    }
    if (!m_parts.empty())
        box.SetMinMax(minimum, maximum);
    return true;
}

void RcMeshOffset::CommitVertices()
{
    for (auto& owned : m_parts)
    {
        RcMeshOffsetPart& part = *owned;
        for (OffsetWorkVertex& w : part.work)
        {
            Vector3 n = Vec3Normalized(Vector3(w.normal[0], w.normal[1], w.normal[2]));
            std::memcpy(w.normal, &n.x, 12);
        }
        part.WriteMainBuffer([&](uint32_t v) { return uint32_t(part.alpha[v]) << 24 | 0xFFFFFFu; });
        part.WriteFirstChannel();
    }
}

void RcMeshOffset::WriteLitColours(RcMeshOffsetPart& part)
{
    part.WriteMainBuffer([&](uint32_t v) { return part.LitColour(v); });
}

void RcMeshOffset::SetBrightness(uint8_t level)
{
    const float b = float(level) / 255.0f;
    for (auto& part : m_parts)
    {
        part->brightness.assign(part->vertexCount, b);
        WriteLitColours(*part);
    }
}

void RcMeshOffset::ResetBrightness()
{
    for (auto& part : m_parts)
        part->brightness.assign(part->vertexCount, -1.0f);
}

void RcMeshOffset::ApplyLightCircle(const Vector3& centre, float r0, float r1, uint8_t level0, uint8_t level1,
                                    const Vector3& offset, const OrientedBox* limit)
{
    const float b0 = float(level0) / 255.0f, b1 = float(level1) / 255.0f;
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    if (limit)
        BoxExtentsXZ(*limit, minX, maxX, minZ, maxZ);
    for (auto& owned : m_parts)
    {
        RcMeshOffsetPart& part = *owned;
        bool changed = false;
        for (uint32_t v = 0; v < part.vertexCount; ++v)
        {
            const OffsetWorkVertex& w = part.work[v];
            float& current = part.brightness[v];
            const float x = w.position[0], z = w.position[2];
            if (limit)
            {
                const float ox = x + offset.x, oz = z + offset.z;
                if (ox <= minX || ox >= maxX || oz <= minZ || oz >= maxZ)
                {
                    current = b1;
                    changed = true;
                    continue;
                }
            }
            const float d = std::sqrt((x - centre.x) * (x - centre.x) + (z - centre.z) * (z - centre.z));
            float b = 0.0f;
            bool raise = false;
            if (d < r0)
                raise = (b = b0) > current;
            else if (d >= r1)
                raise = (b = b1) >= current;
            else
            {
                const float t = (d - r0) / (r1 - r0);
                b = (1.0f - t) * b0 + t * b1;
                raise = b > current;
            }
            if (raise)
            {
                current = b;
                changed = true;
            }
        }
        if (changed)
            WriteLitColours(part);
    }
}

void RcMeshOffset::ComputeVertexLighting(Matrix4 world)
{
    const MeshSceneLink& link = GetMeshSceneLink();
    Matrix4 turn = world;
    turn(3, 0) = turn(3, 1) = turn(3, 2) = 0.0f;
    for (auto& owned : m_parts)
    {
        RcMeshOffsetPart& part = *owned;
        for (uint32_t v = 0; v < part.vertexCount; ++v)
        {
            const OffsetWorkVertex& w = part.work[v];
            const Vector3 p = Vec3TransformPoint(Vector3(w.position[0], w.position[1], w.position[2]), world);
            const Vector3 n = Vec3TransformDirection(Vector3(w.normal[0], w.normal[1], w.normal[2]), turn);
            part.colour[v] = link.lightColourAt ? link.lightColourAt(p, n) : 0xFFFFFFFFu;
        }
    }
}

uint32_t RcMeshOffset::StateSize() const
{
    uint64_t vertices = 0;
    for (const auto& part : m_parts)
        vertices += part->vertexCount;
    return uint32_t(std::min<uint64_t>(vertices * kStateRecordBytes, 0xFFFFFFFEu));
}

void RcMeshOffset::ExportVertexState(void** buffer, uint32_t* size)
{
    const uint32_t bytes = StateSize();
    uint8_t* out = new uint8_t[size_t(bytes) + 1]();
    uint8_t* at = out;
    for (const auto& owned : m_parts)
    {
        const RcMeshOffsetPart& part = *owned;
        for (uint32_t v = 0; v < part.vertexCount; ++v, at += kStateRecordBytes)
        {
            std::memcpy(at, &part.brightness[v], 4);
            std::memcpy(at + 4, &part.work[v], 32);
            at[36] = part.alpha[v];
            std::memcpy(at + 40, &part.colour[v], 4);
        }
    }
    if (buffer)
        *buffer = out;
    else
        delete[] out;
    if (size)
        *size = bytes;
}

bool RcMeshOffset::ImportState(const void* buffer, uint32_t size)
{
    const uint32_t needed = StateSize();
    if (!buffer || size < needed)
    {
        LogError("vertex state of %u bytes is shorter than the %u of mesh \"%s\"", size, needed, name.GetText());
        return false;
    }
    const uint8_t* at = static_cast<const uint8_t*>(buffer);
    Vector3 minimum(1000000.0f, 1000000.0f, 1000000.0f), maximum(-1000000.0f, -1000000.0f, -1000000.0f);
    for (auto& owned : m_parts)
    {
        RcMeshOffsetPart& part = *owned;
        for (uint32_t v = 0; v < part.vertexCount; ++v, at += kStateRecordBytes)
        {
            std::memcpy(&part.brightness[v], at, 4);
            std::memcpy(&part.work[v], at + 4, 32);
            part.alpha[v] = at[36];
            std::memcpy(&part.colour[v], at + 40, 4);
            ExtendBounds(minimum, maximum, Vector3(part.work[v].position[0], part.work[v].position[1],
                                             part.work[v].position[2]));
        }
    }
    if (needed > 0)
        box.SetMinMax(minimum, maximum);
    if (weightsOnVertex == 0)
        for (auto& part : m_parts)
        {
            WriteLitColours(*part);
            part->WriteFirstChannel();
        }
    return true;
}

int32_t RcMeshOffset::AddUvChannel()
{
    if (m_parts.empty())
        return -1;
    for (auto& part : m_parts)
    {
        IDirect3DVertexBuffer9* stream = MakeBuffer(part->vertexCount * 8, D3DPOOL_MANAGED, 2245);
        if (!stream)
        {
            LogOffsetLine(2250);
            return -1;
        }
        part->uvStreams.push_back(stream);
    }
    for (auto& part : m_parts)
        part->RebuildDeclaration();
    return int32_t(m_parts[0]->uvStreams.size()) - 1;
}

void RcMeshOffset::ProjectUvChannel(int32_t channel, const Matrix4& matrix, const OrientedBox& area)
{
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    BoxExtentsXZ(area, minX, maxX, minZ, maxZ);
    if (channel < 0 || maxX - minX == 0.0f || maxZ - minZ == 0.0f)
        return;
    for (auto& owned : m_parts)
    {
        RcMeshOffsetPart& part = *owned;
        if (size_t(channel) >= part.uvStreams.size() || !part.uvStreams[size_t(channel)])
            return;
        std::vector<float> pairs(size_t(part.vertexCount) * 2);
        for (uint32_t v = 0; v < part.vertexCount; ++v)
        {
            const Vector3 p = Vec3TransformPoint(part.positions[v], matrix);
            pairs[2 * v] = (p.x - minX) / (maxX - minX);
            pairs[2 * v + 1] = (p.z - minZ) / (maxZ - minZ);
        }
        FillStream(part.uvStreams[size_t(channel)], pairs.data(), part.vertexCount);
    }
}
