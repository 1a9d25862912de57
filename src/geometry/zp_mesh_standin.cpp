// The mesh manager stand-in: built-in meshes by name and the ZPMesh class.

#include "geometry/zp_mesh_standin.h"

#include "geometry/zp_collision_object.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"
#include "zpx_shaderclass.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPMesh, "ZPMesh");

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

void AddVertex(BuiltInMeshPart& part, const Vector3& p, const Vector3& n)
{
    part.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, kWhite});
}

Vector3 At(const BuiltInMeshPart& part, uint16_t i)
{
    const BuiltInVertex& v = part.vertices[i];
    return {v.x, v.y, v.z};
}

// Appends a triangle wound so that (b - a) x (c - a) points along outward:
// front-facing to a viewer on that side under the default culling.
void AddTriangle(BuiltInMeshPart& part, uint16_t a, uint16_t b, uint16_t c, const Vector3& outward)
{
    Vector3 n = Vec3Cross(At(part, b) - At(part, a), At(part, c) - At(part, a));
    if (Vec3Dot(n, outward) < 0.0f)
        std::swap(b, c);
    part.indices.insert(part.indices.end(), {a, b, c});
}

void FitBox(BuiltInMeshPart& part)
{
    Vector3 lo(1e30f, 1e30f, 1e30f), hi(-1e30f, -1e30f, -1e30f);
    for (const BuiltInVertex& v : part.vertices)
    {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    part.box.SetMinMax(lo, hi);
}

void MakeBox(BuiltInMeshPart& part)
{
    for (int i = 0; i < 8; ++i)
    {
        Vector3 p((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        AddVertex(part, p, Vec3Normalized(p));
    }
    // Per face: the axis, the side and the four corners in order round it.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            const int bit = 1 << axis, u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
            const int base = side ? bit : 0;
            const uint16_t q[4] = {uint16_t(base), uint16_t(base | u), uint16_t(base | u | v), uint16_t(base | v)};
            Vector3 outward;
            (&outward.x)[axis] = side ? 1.0f : -1.0f;
            AddTriangle(part, q[0], q[1], q[2], outward);
            AddTriangle(part, q[0], q[2], q[3], outward);
        }
}

void MakePlane(BuiltInMeshPart& part)
{
    const Vector3 up(0.0f, 1.0f, 0.0f);
    AddVertex(part, {-5.0f, 0.0f, -5.0f}, up);
    AddVertex(part, {5.0f, 0.0f, -5.0f}, up);
    AddVertex(part, {5.0f, 0.0f, 5.0f}, up);
    AddVertex(part, {-5.0f, 0.0f, 5.0f}, up);
    AddTriangle(part, 0, 1, 2, up);
    AddTriangle(part, 0, 2, 3, up);
}

void MakeSphere(BuiltInMeshPart& part)
{
    constexpr int kRings = 8, kSegments = 12;
    constexpr float kPi = 3.14159265f;
    for (int r = 0; r <= kRings; ++r)
        for (int s = 0; s <= kSegments; ++s)
        {
            const float theta = kPi * float(r) / kRings, phi = 2.0f * kPi * float(s) / kSegments;
            Vector3 n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            AddVertex(part, n * 0.5f, n);
        }
    for (int r = 0; r < kRings; ++r)
        for (int s = 0; s < kSegments; ++s)
        {
            const uint16_t a = uint16_t(r * (kSegments + 1) + s), b = uint16_t(a + kSegments + 1);
            const Vector3 out = Vec3Normalized(At(part, a) + At(part, uint16_t(b + 1)));
            if (r > 0)
                AddTriangle(part, a, uint16_t(a + 1), uint16_t(b + 1), out);
            if (r < kRings - 1)
                AddTriangle(part, a, uint16_t(b + 1), b, out);
        }
}

// A strip along x from -1 to 1, 0.5 wide, facing up; the second bone's
// weight grows along it.
void MakeSkin(BuiltInMeshPart& part)
{
    constexpr int kColumns = 4;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    for (int c = 0; c <= kColumns; ++c)
        for (int row = 0; row < 2; ++row)
        {
            const float t = float(c) / kColumns;
            AddVertex(part, {-1.0f + 2.0f * t, 0.0f, row ? 0.25f : -0.25f}, up);
            part.weights.push_back(t);
        }
    for (int c = 0; c < kColumns; ++c)
    {
        const uint16_t a = uint16_t(2 * c);
        AddTriangle(part, a, uint16_t(a + 1), uint16_t(a + 3), up);
        AddTriangle(part, a, uint16_t(a + 3), uint16_t(a + 2), up);
    }
    part.boneIds = {0, 1};
}

} // namespace

std::unique_ptr<BuiltInMeshPart> MakeBuiltInMesh(const char* name)
{
    if (!name)
        return nullptr;
    static const struct
    {
        const char* name;
        void (*make)(BuiltInMeshPart&);
    } kBuiltIns[] = {{"box", MakeBox}, {"plane", MakePlane}, {"sphere", MakeSphere}, {"skin2", MakeSkin}};
    for (const auto& builtIn : kBuiltIns)
        if (strcasecmp(builtIn.name, name) == 0)
        {
            auto part = std::make_unique<BuiltInMeshPart>();
            part->name = builtIn.name;
            builtIn.make(*part);
            FitBox(*part);
            return part;
        }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The part

IDirect3DVertexBuffer9* BuiltInMeshPart::GetVertexBuffer(uint32_t& vertexCount)
{
    vertexCount = 0;
    return nullptr;
}

IDirect3DIndexBuffer9* BuiltInMeshPart::GetIndexBuffer(uint32_t& primitiveCount)
{
    primitiveCount = 0;
    return nullptr;
}

void BuiltInMeshPart::Draw(ZPXShaderClass* material, GeometryNodeRecord* record)
{
    ++drawCount;
    lastRecord = record;
    if (material)
    {
        material->Render(this, record);
        return;
    }
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics || !graphics->GetDevice() || indices.empty())
        return;
    graphics->SetVertexShader(nullptr);
    graphics->SetPixelShader(nullptr);
    graphics->GetDevice()->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    graphics->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(vertices.size()), uint32_t(indices.size() / 3),
                                     indices.data(), false, vertices.data(), sizeof(BuiltInVertex));
}

// ---------------------------------------------------------------------------
// The manager

BuiltInMeshResource::BuiltInMeshResource(std::unique_ptr<BuiltInMeshPart> builtIn) : part(std::move(builtIn))
{
    box = part->box;
    name = part->name.c_str();
}

// The built-in meshes come first; any other name is a mesh file.
int32_t ZP_MESH_MANAGER::LoadAndAcquire(const char* fileName)
{
    if (!fileName)
        return LoadMeshFile(fileName, nullptr, false);
    const int32_t known = FindByName(fileName);
    if (known >= 0)
    {
        if (MeshEntry* entry = GetEntry(known))
            ++entry->references;
        return known;
    }
    if (std::unique_ptr<BuiltInMeshPart> part = MakeBuiltInMesh(fileName))
    {
        const std::string name = part->name;
        return AddNamedVirtualMesh(name.c_str(), std::make_unique<BuiltInMeshResource>(std::move(part)));
    }
    return LoadMeshFile(fileName, nullptr, false);
}

bool ZP_MESH_MANAGER::FindMeshPart(const char* fileName, int32_t partIndex, int32_t out[2])
{
    const int32_t id = fileName ? FindByName(fileName) : -1;
    if (id < 0)
    {
        LogError("file not found: %s", fileName ? fileName : "");
        return false;
    }
    if (partIndex < 0 || partIndex >= GetPartCount(id))
        return false;
    out[0] = id;
    out[1] = partIndex;
    return true;
}

BuiltInMeshPart* ZP_MESH_MANAGER::GetBuiltInPart(int32_t meshId, int32_t part)
{
    const int32_t pair[2] = {meshId, part};
    ZPMeshResource* resource = GetMeshPart(pair);
    return resource ? static_cast<BuiltInMeshPart*>(resource->GetDrawPart()) : nullptr;
}

// ---------------------------------------------------------------------------
// ZPMesh

ZPMesh::ZPMesh(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPMesh"), m_geometry(owner)
{
    uid.kind = 3;
}

ZPMesh::~ZPMesh()
{
    if (m_geometry && meshPair[0] >= 0)
        m_geometry->meshes.ReleaseMesh(meshPair[0]);
}

bool ZPMesh::SetMesh(const char* name, int32_t part)
{
    if (!m_geometry)
        return false;
    const int32_t id = m_geometry->meshes.LoadAndAcquire(name);
    if (id < 0)
        return false;
    if (part < 0 || part >= m_geometry->meshes.GetPartCount(id))
    {
        m_geometry->meshes.ReleaseMesh(id);
        return false;
    }
    if (meshPair[0] >= 0)
        m_geometry->meshes.ReleaseMesh(meshPair[0]);
    meshPair[0] = id;
    meshPair[1] = part;
    m_collision.reset();
    fileName = name;
    box = m_geometry->meshes.GetMeshPart(meshPair)->box;
    return true;
}

bool ZPMesh::ReadMeshKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    if (token != GOKEY_RESOURCEFILE)
        return ReadOwnKey(object, token, parser);
    auto& self = static_cast<ZPMesh&>(object);
    CString name(parser.GetString());
    const int32_t part = parser.GetInt();
    if (!self.SetMesh(name.GetText(), part))
        LogError("ZPMesh: no mesh part %s %d", name.GetText(), part);
    return true;
}

bool ZPMesh::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                            ZPSceneReader* reader)
{
    const bool read = ReadBlock(newUid, parser, links, reader, true, &ZPMesh::ReadMeshKey);
    if (g_graphics)
        if (const char* xshader = attributes.GetString("xshader"); xshader && xshader[0])
            material = static_cast<ZPXShaderClass*>(g_graphics->FindMaterialClass(xshader));
    return read;
}

bool ZPMesh::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "\tgoclass \"%s\" \"%s\" \n{", GetClassName(), name.GetText());
    ZPIGObject::WriteToScript(buffer, length, writer);
    WriteSharedLines(buffer, length);
    if (meshPair[0] >= 0)
        WriteLine(buffer, length, "\tfile \"%s\" %d", fileName.GetText(), meshPair[1]);
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

OrientedBox* ZPMesh::GetBoundingBox()
{
    if (meshPair[0] < 0)
        return nullptr;
    box.SetTransform(worldMatrix);
    box.UpdateWorldExtents();
    return &box;
}

bool ZPMesh::IsInFrustum(const Frustum& frustum)
{
    OrientedBox* bounds = GetBoundingBox();
    return bounds && frustum.TestBox(*bounds, false);
}

bool ZPMesh::IsTransparent()
{
    return (material && material->IsTransparent()) || (transparencyBits & TRANSPARENCY_EFFECTIVE);
}

ZPCollisionObject* ZPMesh::BuildCollisionData(int32_t index)
{
    if (index != 0 || meshPair[0] < 0 || !m_geometry)
        return nullptr;
    BuiltInMeshPart* part = m_geometry->meshes.GetBuiltInPart(meshPair[0], meshPair[1]);
    if (!part || part->vertices.empty() || part->indices.size() < 3)
        return nullptr;
    if (!m_collision)
    {
        m_collision = std::make_unique<ZPCollisionObject>();
        const uint32_t triangles = uint32_t(part->indices.size() / 3);
        if (!m_collision->Reserve(uint32_t(part->vertices.size()), triangles))
            return nullptr;
        for (uint32_t i = 0; i < part->vertices.size(); ++i)
            m_collision->SetVertex(i, part->vertices[i].x, part->vertices[i].y, part->vertices[i].z);
        for (uint32_t t = 0; t < triangles; ++t)
            m_collision->SetTriangle(t, part->indices[3 * t], part->indices[3 * t + 1], part->indices[3 * t + 2]);
        m_collision->ComputeBounds();
    }
    m_collision->worldMatrix = worldMatrix;
    return m_collision.get();
}

GeometryNodeRecord& ZPMesh::PrepareRecord(int32_t technique)
{
    record.attributes.Copy(&attributes);
    record.technique = technique;
    return record;
}
