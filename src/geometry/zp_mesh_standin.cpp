// The built-in meshes by name and their place in the mesh manager.

#include "geometry/zp_mesh_standin.h"

#include "mesh/zp_collision_object.h"
#include "geometry/zp_geometry.h"
#include "Headers/zp_model_source.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"
#include "Headers/zpx_shaderclass.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// Builds small meshes in memory by name and serves them through the mesh manager beside meshes
// loaded from files. A maker adds vertices first, since winding is worked out from their
// positions, and the bounding box is fitted last. The finished part is wrapped in a resource that
// draws it from system memory and exposes its vertices to other code. Further on are the manager's
// look-ups by name and part, and the geometry service's entry for giving an object a mesh level.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The value order must follow BuiltInVertex, whose layout Draw declares to the device as position,
// normal, diffuse.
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
    // For the plane's corners 0, 1, 2 the cross product is (0, -100, 0), against the upward
    // normal, so they are stored as 0, 2, 1.
    Vector3 n = Vec3Cross(At(part, b) - At(part, a), At(part, c) - At(part, a));
    if (Vec3Dot(n, outward) < 0.0f)
        std::swap(b, c);
    part.indices.insert(part.indices.end(), {a, b, c});
}

void FitBox(BuiltInMeshPart& part)
{
    // Inverted limits, so the first vertex replaces both. This relies on the maker having added at
    // least one vertex.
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
    // Bits 0, 1 and 2 of the index choose the side in x, y and z: corner 5 is (0.5, -0.5, 0.5).
    // AddVertex gets the diagonal as normal because three faces share each corner.
    for (int i = 0; i < 8; ++i)
    {
        Vector3 p((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
        AddVertex(part, p, Vec3Normalized(p));
    }
    // Per face: the axis, the side and the four corners in order round it.
    for (int axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side)
        {
            // Works on corner indices as bits. For axis 0, side 1, bit is 1, u is 2 and v is 4, so
            // q is 1, 3, 7, 5: the four corners with x = 0.5.
            const int bit = 1 << axis, u = 1 << ((axis + 1) % 3), v = 1 << ((axis + 2) % 3);
            const int base = side ? bit : 0;
            const uint16_t q[4] = {uint16_t(base), uint16_t(base | u), uint16_t(base | u | v), uint16_t(base | v)};
            Vector3 outward;
            (&outward.x)[axis] = side ? 1.0f : -1.0f;
            // Both triangles share the diagonal q[0] to q[2]. The corners need only go round the
            // face; AddTriangle settles the winding.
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
    // Both loops include their end, giving 9 * 13 = 117 vertices. The last column repeats the
    // first at the seam, so s + 1 needs no wrap-around.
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
            // a lies on ring r and b directly below it on the next: r = 1, s = 2 gives 15 and 28.
            const uint16_t a = uint16_t(r * (kSegments + 1) + s), b = uint16_t(a + kSegments + 1);
            // The sphere is centred on the origin, so the sum of two opposite corners of the patch
            // points outward.
            const Vector3 out = Vec3Normalized(At(part, a) + At(part, uint16_t(b + 1)));
            // On the first ring a and a + 1 both sit at the pole, so this triangle would have no
            // area; the test below drops its counterpart at the other pole.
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
            // One weight is pushed per vertex, so weights and vertices share indices. The columns
            // get 0, 0.25, 0.5, 0.75 and 1.
            part.weights.push_back(t);
        }
    for (int c = 0; c < kColumns; ++c)
    {
        // Each column holds two vertices, so a + 2 and a + 3 are the same rows one column further
        // along x.
        const uint16_t a = uint16_t(2 * c);
        AddTriangle(part, a, uint16_t(a + 1), uint16_t(a + 3), up);
        AddTriangle(part, a, uint16_t(a + 3), uint16_t(a + 2), up);
    }
    // Two ids make GetBonesPerVertex report 2 and the palette size 2.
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
            // Takes the table's spelling, not the caller's: asking for "BOX" yields a part named
            // "box".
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
    // There is no device buffer to hand out: the vertices stay in the part's own vector, and Draw
    // passes them with the call.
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
    // Counted before the early return below, so a draw without a device still shows in drawCount.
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
    // With both shaders null the device uses its fixed-function pipeline, which reads vertices by
    // the FVF set next.
    graphics->SetVertexShader(nullptr);
    graphics->SetPixelShader(nullptr);
    graphics->GetDevice()->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE);
    // Three indices make a triangle: the box passes 8 vertices and 36 indices, so 12 primitives.
    graphics->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, uint32_t(vertices.size()), uint32_t(indices.size() / 3),
                                     indices.data(), false, vertices.data(), sizeof(BuiltInVertex));
}

// ---------------------------------------------------------------------------
// The manager

BuiltInMeshResource::BuiltInMeshResource(std::unique_ptr<BuiltInMeshPart> builtIn) : part(std::move(builtIn))
{
    // Read through part, because builtIn was emptied by the move in the initializer.
    box = part->box;
    name = part->name.c_str();
}

void BuiltInMeshResource::Render(const Matrix4& /*world*/, OrientedBox* box, int32_t technique,
                                 bool /*bindTextures*/, GeometryNodeRecord* record, const char* /*userText*/)
{
    // Without a box, lastBox keeps the one from an earlier call.
    if (box)
        lastBox = *box;
    lastTechnique = technique;
    GeometryNodeRecord own;
    if (!record)
        record = &own;
    // Overwrites whatever technique the caller's record carried. The null material below then
    // selects the fixed-function path.
    record->technique = technique;
    part->Draw(nullptr, record);
}

void BuiltInMeshResource::GetVertex(int32_t p, int32_t vertex, Vector3& position, Vector3& normal)
{
    // A bad part or vertex index leaves both outputs as they were, so callers should set them
    // beforehand or check the count.
    if (p != 0 || vertex < 0 || size_t(vertex) >= part->vertices.size())
        return;
    const BuiltInVertex& v = part->vertices[size_t(vertex)];
    position = Vector3(v.x, v.y, v.z);
    normal = Vector3(v.nx, v.ny, v.nz);
}

// The built-in meshes come first; any other name is a mesh file.
int32_t ZP_MESH_MANAGER::LoadAndAcquire(const char* fileName)
{
    if (!fileName)
        return LoadMeshFile(fileName, nullptr, false);
    // Looked up before anything is built, so asking again for a listed mesh adds a reference
    // instead of a second copy.
    const int32_t known = FindByName(fileName);
    if (known >= 0)
    {
        if (MeshEntry* entry = GetEntry(known))
            ++entry->references;
        return known;
    }
    if (std::unique_ptr<BuiltInMeshPart> part = MakeBuiltInMesh(fileName))
    {
        // Copied before the part is moved: the order in which the call's arguments are evaluated
        // is unspecified, so part could already be null when its name is read.
        const std::string name = part->name;
        return AddNamedVirtualMesh(name.c_str(), std::make_unique<BuiltInMeshResource>(std::move(part)));
    }
    return LoadMeshFile(fileName, nullptr, false);
}

// Only looks up meshes already in the manager; it neither loads nor adds a reference. An unknown
// name is logged, a bad part index fails silently, and out is written only on success.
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
    // The cast is unchecked, so meshId must name a built-in mesh, not one loaded from a file.
    return resource ? static_cast<BuiltInMeshPart*>(resource->GetDrawPart()) : nullptr;
}

// ---------------------------------------------------------------------------
// Levels of mesh objects

bool ZP_GEOMETRY::LoadMeshLevel(int32_t level, const ZPUID& target, const char* fileName, int32_t part, int32_t flag)
{
    ZPIGObject* object = ZPIGObject::FromUid(target);
    // False comes back when the id no longer resolves or the object offers no mesh interface;
    // otherwise the binding's own result is returned.
    auto* binding = object ? static_cast<MeshPartBinding*>(object->GetInterface(MESH_INTERFACE)) : nullptr;
    return binding && binding->SetMeshPart(level, fileName, part, flag);
}

// Returned by reference so that callers can read and set it. The value is one for the whole
// process, not one per ZP_GEOMETRY.
bool& ZP_GEOMETRY::DeferredLoadingSwitch()
{
    static bool s_switch = false;
    return s_switch;
}

// Shared and changed through the reference in the same way; it starts with no flags set.
uint32_t& ZP_GEOMETRY::LoadingObjectFlags()
{
    static uint32_t s_flags = 0;
    return s_flags;
}
