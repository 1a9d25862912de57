/*
 * Builds, poses, culls and draws a mesh made of parts. Load fills the parts, the record and the
 * box from a binary stream, CreateFromObject from collected OBJ data, and both drop the old
 * geometry first. UpdateBounds computes the skinning matrices and culling bounds that the later
 * draws use. Render draws through a technique and RenderWithXShader through a shader; both end in
 * FinishDraw, which puts back the matrices and shaders. Skeletons and the shader library are
 * reached through tables of function pointers, whose entries are tested before use because they
 * may be null. After a lost device the next draw uploads the parts again.
 */
#include "zp_rc_mesh.h"

#include "graphics/zp_graphics.h"
#include "Headers/zp_geometry_node_record.h"
#include "kernel/math/zp_frustum.h"
#include "files/zp_io_service.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "graphics/zp_general_texture.h"
#include "mesh/zp_animation.h"
#include "mesh/zp_mesh_shading.h"
#include "Headers/zp_xshader_params.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_states.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

// Switches for the whole pass, such as the glow mask, the shadow-map flag and the wireframe mode.
// The drawing code here only reads them, so they have to be set before a mesh is drawn.
MeshDrawState g_meshDraw;

namespace {

constexpr float kTwoPi = 6.28318530718f;

// The number is a fixed mark that the caller passes to tell the failing places apart in the log.
// It doesn't follow the real position in the source when code moves.
void LogRcMeshLine(int32_t line)
{
    LogError("ERROR: %s, %d", "zp_rc_mesh", line);
}

// Outside the glow post-process everything is drawn. Inside it one shared bit is enough: a
// passMask of 3 draws in pass 2, since 3 & 2 is 2, but not in pass 4. A draw without a record
// belongs to pass 1 alone.
bool GlowAllows(const GeometryNodeRecord* record)
{
    if (!g_meshDraw.glowPostProcess)
        return true;
    if (!record)
        return g_meshDraw.glowPassMask == 1;
    return (record->passMask & g_meshDraw.glowPassMask) != 0;
}

void SetFillMode()
{
    if (g_meshDraw.setFillMode)
        g_meshDraw.setFillMode(true);
}

// The view's turn undone, at the place's position: a matrix that faces the
// camera.
Matrix4 FacingTheView(const Matrix4& view, const Matrix4& place)
{
    Matrix4 billboard = view;
    // The translation has to go before the inversion, so that only the view's rotation is
    // inverted. Of the place only row 3 is used, so its own turn and scale don't reach the result.
    billboard(3, 0) = billboard(3, 1) = billboard(3, 2) = 0.0f;
    billboard.InvertOrthonormal();
    billboard.SetRow(3, place.GetRow(3));
    return billboard;
}

// A point given in world space, in the frame of the world matrix: the
// matrix's affine part undone. A singular matrix only loses its translation.
Vector3 PointInFrame(const Vector3& point, const Matrix4& frame)
{
    const Vector3 a = frame.GetRow(0), b = frame.GetRow(1), c = frame.GetRow(2);
    const Vector3 p = point - frame.GetRow(3);
    const Vector3 bc = Vec3Cross(b, c), ca = Vec3Cross(c, a), ab = Vec3Cross(a, b);
    // With rows of length 2 along the axes and no translation the determinant is 8. For the point
    // (4, 0, 0) the first dot product is 4 * 4 = 16, and 16 / 8 gives x = 2, the point before the
    // scaling.
    const float determinant = Vec3Dot(a, bc);
    if (std::fabs(determinant) < 1e-12f)
        return p;
    // p = x a + y b + z c, solved by Cramer's rule.
    return Vector3(Vec3Dot(p, bc), Vec3Dot(p, ca), Vec3Dot(p, ab)) * (1.0f / determinant);
}

// Only the pointer is kept, so the installed table has to stay alive until another one or null is
// set.
const MeshShadingLink* s_shadingLink = nullptr;

bool IsValid(const ZPUID& id)
{
    return g_kernel && !id.IsNull() && g_kernel->IsObjectValid(id);
}

} // namespace

void SetMeshShadingLink(const MeshShadingLink* link) { s_shadingLink = link; }

// Without an installed link this returns a table whose entries are all null. Callers can therefore
// test the single entry they need and never have to test the link itself.
const MeshShadingLink& GetMeshShadingLink()
{
    static const MeshShadingLink none;
    return s_shadingLink ? *s_shadingLink : none;
}

// Each axis goes from -1..1 to 1..255 with 0 at 128, and w from 0..1 to 0..255, in the order
// alpha, red, green, blue. The direction should be normalized: the mask wraps larger values
// instead of clamping them, so an x of 1.1 gives 267 and is stored as 11.
uint32_t PackNormalToColor(const Vector3& direction, float w)
{
    const uint32_t a = uint32_t(int32_t(255.0f * w)) & 0xFF;
    const uint32_t r = uint32_t(int32_t(127.0f * direction.x + 128.0f)) & 0xFF;
    const uint32_t g = uint32_t(int32_t(127.0f * direction.y + 128.0f)) & 0xFF;
    const uint32_t b = uint32_t(int32_t(127.0f * direction.z + 128.0f)) & 0xFF;
    return a << 24 | r << 16 | g << 8 | b;
}

// ---------------------------------------------------------------------------
// MeshCollector

void MeshCollector::Init(const char* newName, uint32_t step, uint32_t faceCapacity)
{
    name = newName ? newName : "";
    positions.reserve(step);
    normals.reserve(step);
    uvs.reserve(step);
    // A capacity below the number of faces already held is replaced by twice that number: 300
    // faces and a request for 256 reserve 600.
    if (faceCapacity < faces.size())
        faceCapacity = uint32_t(2 * faces.size());
    faces.reserve(faceCapacity);
}

// An index past the end yields a shared zero vector, which covers wrapped indices and lists
// shorter than the positions. The reference points into the list, so it is good only until the
// list is changed.
const Vector3& MeshCollector::At(const std::vector<Vector3>& list, uint32_t i)
{
    static const Vector3 zero;
    return i < list.size() ? list[i] : zero;
}

// Joining the bytes one by one reads a little-endian word at any alignment. The offset isn't
// checked, so offset + 3 must lie inside the record.
uint32_t MeshFileRecord::Word(uint32_t offset) const
{
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
           uint32_t(bytes[offset + 3]) << 24;
}

// The reverse of Word, lowest byte first: 0x01020304 is stored as 04 03 02 01.
void MeshFileRecord::SetWord(uint32_t offset, uint32_t value)
{
    for (uint32_t i = 0; i < 4; ++i)
        bytes[offset + i] = uint8_t(value >> (8 * i));
}

float MeshFileRecord::Float(uint32_t offset) const
{
    const uint32_t word = Word(offset);
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

ZPMeshResource::~ZPMeshResource() = default;

// ---------------------------------------------------------------------------
// RcMesh: creation

RcMesh::RcMesh()
{
    // The fragment indices and shader handles are looked up only here. A mesh constructed before
    // the shading link or the graphics service is in place therefore doesn't get them later.
    const MeshShadingLink& link = GetMeshShadingLink();
    if (link.fragmentIndex)
    {
        m_shadowFragment = link.fragmentIndex("system\\fragment\\toshadowmap.fr");
        m_transparentFragment = link.fragmentIndex("system\\fragment\\transparent.fr");
    }
    if (g_graphics)
    {
        m_shadowXShader = g_graphics->LoadXShader("system\\xshader\\in_shadowmap.xshader", nullptr);
        m_shadowAlphaXShader = g_graphics->LoadXShader("system\\xshader\\in_shadowmap_alpha.xshader", nullptr);
    }
}

RcMesh::~RcMesh()
{
    ReleaseGeometry();
    const MeshShadingLink& link = GetMeshShadingLink();
    if (link.releaseXShader)
    {
        link.releaseXShader(m_shadowXShader);
        link.releaseXShader(m_shadowAlphaXShader);
    }
    // The reference on the bound animation goes with the mesh.
    if (g_meshAnimations && !m_animationFile.IsEmpty())
        g_meshAnimations->ReleaseAnimationByName(m_animationFile.GetText());
}

// True means that a new animation was bound. False covers failures, but also a mesh without bones
// and a file that is already bound, whose name is compared without regard to case, so false alone
// doesn't mean that the mesh has no animation.
bool RcMesh::SetAnimationFile(const char* fileName)
{
    if (boneCount == 0 || !g_meshAnimations || !fileName)
        return false;
    if (!m_animationFile.IsEmpty() && strcasecmp(m_animationFile.GetText(), fileName) == 0)
        return false;
    if (!m_animationFile.IsEmpty())
        g_meshAnimations->ReleaseAnimationByName(m_animationFile.GetText());
    // The name is cleared together with the release, because the destructor releases whatever name
    // is stored here. If the load below fails, the mesh is left with no animation and nothing is
    // released twice.
    m_animationFile = "";
    m_animationBound = false;
    ZPUID animation;
    if (!g_meshAnimations->LoadAnimationFile(fileName, animation))
    {
        LogError("cant load animation file: %s", fileName);
        return false;
    }
    m_animationFile = fileName;
    m_animation = animation;
    m_animationBound = true;
    // Each bone starts at -1, meaning no track. Bones beyond the list of names keep that value.
    m_boneTracks.assign(boneCount, -1);
    for (uint32_t i = 0; i < boneCount && i < m_boneNames.size(); ++i)
        m_boneTracks[i] = g_meshAnimations->FindTrack(animation, m_boneNames[i].GetText());
    for (auto& part : m_parts)
        part->ResolveBones();
    return true;
}

// Looks up the two techniques a mesh may need besides its own, for drawing without culling and for
// the normal lines. The ids are stored as they come; only a missing graphics service counts as
// failure.
bool RcMesh::Prepare()
{
    if (!g_graphics)
        return false;
    m_nocullTechnique = g_graphics->FindTechnique("nocull");
    m_normalsTechnique = g_graphics->FindTechnique("normals");
    return true;
}

// Turns the text attributes into the fields the draws read. Most switches are on by mere presence,
// so "twosided" with the value 0 still counts as on, whereas lighting is on unless the attribute
// is present and 0. The name is read before the technique because the error message for an unknown
// technique quotes it.
void RcMesh::ReadAttributeFields()
{
    lookAtCamera = attributes.Find("lookatcamera") >= 0;
    parallelProjection = attributes.Find("parallel_projection") >= 0;
    cameraSpace = attributes.Find("camera_space") >= 0;
    weightsPerVertex = uint32_t(std::clamp(attributes.GetInt("weights_on_vertex"), 0, 4));
    const char* text = attributes.GetString("name");
    name = attributes.Find("name") >= 0 && text ? text : "?";
    text = attributes.GetString("groupname");
    groupName = attributes.Find("groupname") >= 0 && text ? text : "?";
    if (attributes.Find("zpmtl") >= 0 && g_graphics)
        materialId = g_graphics->FindMaterial(attributes.GetString("zpmtl"));
    text = attributes.GetString("tech");
    techniqueName = attributes.Find("tech") >= 0 && text ? text : "model";
    techniqueId = g_graphics ? g_graphics->FindTechnique(techniqueName.GetText()) : -1;
    // An unknown technique doesn't fail the load: the mesh falls back to "model". Without a
    // graphics service the id stays -1.
    if (techniqueId < 0)
    {
        LogError("not found technique \"%s\", set in mesh \"%s\"", techniqueName.GetText(), name.GetText());
        techniqueName = "model";
        techniqueId = g_graphics ? g_graphics->FindTechnique("model") : -1;
    }
    boneCount = uint32_t(std::max(attributes.GetInt("bones_num"), 0));
    // A negative distance means no limit. An explicit 0 hides the mesh at every distance, since
    // Render draws only while the distance is less than this value.
    clipDistance = attributes.Find("clipdistance") >= 0 ? attributes.GetFloat("clipdistance") : -1.0f;
    lighting = attributes.Find("lighting") < 0 || attributes.GetInt("lighting") != 0;
    twoSided = attributes.Find("twosided") >= 0;
    glow = attributes.Find("glow") >= 0;
    rotationSpeed = Vector3(0.0f, 0.0f, attributes.Find("rotatez") >= 0 ? attributes.GetFloat("rotatez") : 0.0f);
}

void RcMesh::FindTexturesBesideFile() { FindTexturesBesideMeshFile(attributes); }

// Texture names are looked for under the resource folder; a bare name that
// names a texture beside the mesh file is made relative to that folder.
void FindTexturesBesideMeshFile(ZP_ATTRIBUTES& attributes)
{
    const std::string& folder = g_meshFileFolder;
    constexpr size_t kRoot = 10; // "resources\"
    // The folder must start with "resources" and a slash and have something after them; otherwise
    // the names stay as they are.
    if (!g_ioService || folder.size() <= kRoot || strncasecmp(folder.c_str(), "resources", 9) != 0 ||
        (folder[9] != '\\' && folder[9] != '/'))
        return;
    // The folder "resources\mesh\box\" becomes "mesh\box\". File names are appended directly, so
    // the folder has to end with its separator.
    const std::string relative = folder.substr(kRoot);
    const int32_t materials = attributes.GetInt("materials_num");
    for (int32_t d = 0; d < materials; ++d)
        for (const char* kind : {"diffuse", "lightmap", "bump", "detail"})
        {
            char key[32];
            std::snprintf(key, sizeof key, "material%d_%s", d, kind);
            const char* value = attributes.Find(key) >= 0 ? attributes.GetString(key) : nullptr;
            // A name that already contains a folder is left alone; only bare names are looked up
            // beside the mesh.
            if (!value || !*value || std::strpbrk(value, "\\/"))
                continue;
            std::string file = value;
            // Only the name used for the existence test is changed: "wall.tga" and "wall" are both
            // tested as "wall.t", while "wall.dds" is tested as it is. The attribute then receives
            // the folder plus the original name, for example "mesh\box\wall.tga".
            const size_t dot = file.rfind('.');
            if (dot == std::string::npos || strcasecmp(file.c_str() + dot, ".dds") != 0)
                file = file.substr(0, dot) + ".t";
            if (g_ioService->FileExists(("Resources\\" + relative + file).c_str()))
                attributes.SetString(key, (relative + value).c_str());
        }
}

// The stream holds an 8-byte header, an 80-byte record, the attributes and then the data of the
// parts. Whatever the caller passes in is not read from the stream, so the stream must already
// stand behind it.
bool RcMesh::Load(IAttributeStream& stream, const uint32_t* header, const MeshFileRecord* given,
                  ZP_ATTRIBUTES* givenAttributes)
{
    ReleaseGeometry();
    if (!g_graphics)
    {
        LogRcMeshLine(719);
        return false;
    }
    if (!Prepare())
        return false;
    if (!header)
    {
        // The first four bytes must form the little-endian number 2, the same test that a given
        // header gets on its first word. The other four bytes are read to move the stream on, but
        // aren't checked.
        uint8_t bytes[8];
        if (!stream.Read(bytes, 8) || bytes[0] != 2 || bytes[1] || bytes[2] || bytes[3])
            return false;
    }
    else if (header[0] != 2)
        return false;
    if (given)
        record = *given;
    else if (!stream.Read(record.bytes, 80))
        return false;
    // Drops the offset that UpdateBounds may have left from an earlier pose, so the culling sphere
    // is centred on the mesh's origin again.
    m_centreOffset = Vector3();
    box.SetMinMax(record.Minimum(), record.Maximum());
    if (givenAttributes)
        attributes.Copy(givenAttributes);
    else if (!attributes.Load(record.AttributeCount(), stream))
        return false;
    // Both calls have to come before BuildMeshParts: the builder is handed the attributes, and the
    // second call rewrites the texture names in them.
    ReadAttributeFields();
    FindTexturesBesideFile();
    m_built = true;
    // The builder receives pointers to this mesh's own members and writes its results straight
    // into them.
    MeshBuild build;
    build.attributes = &attributes;
    build.parts = &m_parts;
    build.stream = &stream;
    build.header.vertexCount = record.VertexCount();
    build.header.triangleCount = record.TriangleCount();
    build.textureSets = &m_textureSets;
    build.boneNames = &m_boneNames;
    build.boneOffsets = &m_boneOffsets;
    build.skinCopy = &m_skinCopy;
    build.normalLines = &m_normalLines;
    build.collision = &collision;
    if (!BuildMeshParts(build))
    {
        LogError("invalid object: %s", name.GetText());
        return false;
    }
    return true;
}

// Expects parallel lists, where normal i and coordinate i belong to position i, as ReadObjFile
// prepares them. The bounds and the radius are also written back into the source.
bool RcMesh::CreateFromObject(MeshCollector& source)
{
    ReleaseGeometry();
    if (!g_graphics)
    {
        LogRcMeshLine(895);
        return false;
    }
    if (!Prepare())
        return false;
    // Starting from the first position keeps the origin out of the box when the mesh lies away
    // from it. With no positions both corners stay at their default.
    Vector3 minimum, maximum;
    if (!source.positions.empty())
        minimum = maximum = source.positions[0];
    for (const Vector3& p : source.positions)
    {
        minimum = Vector3(std::min(minimum.x, p.x), std::min(minimum.y, p.y), std::min(minimum.z, p.z));
        maximum = Vector3(std::max(maximum.x, p.x), std::max(maximum.y, p.y), std::max(maximum.z, p.z));
    }
    source.minimum = minimum;
    source.maximum = maximum;
    m_centreOffset = Vector3();
    // Measured from the origin, in step with the zero centre offset, as the longer of the two
    // corner vectors: a maximum of (1, 2, 2) and a minimum of (-4, 0, 0) have the lengths 3 and 4,
    // so the radius is 4.
    source.radius = std::max(std::sqrt(Vec3Dot(maximum, maximum)), std::sqrt(Vec3Dot(minimum, minimum)));
    box.SetMinMax(minimum, maximum);
    // The record of an OBJ group holds its counts, corners and radius, for
    // the statistics, the culling and the file's radius.
    record = MeshFileRecord();
    record.SetWord(4, uint32_t(source.positions.size()));
    record.SetWord(8, uint32_t(source.faces.size()));
    const float numbers[7] = {maximum.x, maximum.y, maximum.z, minimum.x, minimum.y, minimum.z, source.radius};
    // The seven floats fill the offsets 44 to 68 in steps of 4. The radius ends up at 68, the same
    // word that UpdateBounds overwrites for a posed mesh.
    for (uint32_t i = 0; i < 7; ++i)
    {
        uint32_t word;
        std::memcpy(&word, &numbers[i], 4);
        record.SetWord(44 + 4 * i, word);
    }
    m_built = true;
    MeshSource mesh;
    for (size_t i = 0; i < source.positions.size(); ++i)
    {
        const Vector3& p = source.positions[i];
        // At supplies zero vectors where the source has fewer normals or coordinates than
        // positions, so the three arrays keep the same length.
        const Vector3& n = MeshCollector::At(source.normals, uint32_t(i));
        const Vector3& t = MeshCollector::At(source.uvs, uint32_t(i));
        mesh.positions.insert(mesh.positions.end(), {p.x, p.y, p.z});
        mesh.normals.insert(mesh.normals.end(), {n.x, n.y, n.z});
        mesh.uvs.insert(mesh.uvs.end(), {t.x, t.y, t.z});
    }
    for (const MeshFace& face : source.faces)
        for (const auto& corner : face.corner)
            mesh.triangles.push_back(corner[0]);
    MeshBuildContext context;
    context.graphics = g_graphics;
    context.device = g_graphics->GetDevice();
    context.frustum = &g_graphics->GetFrustum();
    // The result is only returned at the end, so that the texture set below is registered in
    // m_textureSets, and released with it, even after a failed build.
    const bool built = BuildPartFromSource(context, mesh, m_parts, &collision);
    MeshTextureSet checker;
    checker.names.push_back("checker");
    const char* names[1] = {"checker"};
    checker.handle = g_graphics->GetTextureSet(names, 1, false);
    // OBJ data brings no materials here, so parts without a texture set get the "checker" set.
    // They hold just the handle; the entry in m_textureSets is what ReleaseGeometry gives back.
    for (auto& part : m_parts)
        if (!part->textureSet)
            part->textureSet = checker.handle;
    m_textureSets.push_back(std::move(checker));
    if (!built)
        LogError("invalid object: %s", name.GetText());
    return built;
}

// Both ways of creating a mesh start here, so it must also work on one that is still empty. The
// parts go before the texture sets because they hold handles to them. The bound animation isn't
// touched; SetAnimationFile or the destructor releases it.
void RcMesh::ReleaseGeometry()
{
    m_parts.clear();
    ReleaseTextureSets(m_textureSets);
    if (m_normalLines && g_graphics)
        g_graphics->ReleaseVertexBuffer(m_normalLines);
    m_normalLines = nullptr;
    attributes.Clear();
    m_boneNames.clear();
    m_boneOffsets.clear();
    m_boneTracks.clear();
    boneCount = 0;
    m_skinCopy.clear();
    m_posedVertices.clear();
    m_boneMatrices.clear();
}

// Gives up the device buffers once; the flag makes a repeated call return false and do nothing.
// The parts themselves stay, so that Process_DeviceRestored can upload them again.
bool RcMesh::Process_DeviceLost()
{
    if (m_deviceLost)
        return false;
    m_deviceLost = true;
    for (auto& part : m_parts)
        part->ReleaseDeviceBuffers();
    if (m_normalLines && g_graphics)
        g_graphics->ReleaseVertexBuffer(m_normalLines);
    m_normalLines = nullptr;
    return true;
}

// Works only after a loss. The draws call it themselves when they find the flag set, so a mesh
// that isn't drawn needn't be uploaded.
bool RcMesh::Process_DeviceRestored()
{
    if (!m_deviceLost)
        return false;
    m_deviceLost = false;
    for (auto& part : m_parts)
        part->Upload();
    return true;
}

// ---------------------------------------------------------------------------
// RcMesh: per-part forwarders

RcMeshSplitter* RcMesh::Part(int32_t part) const
{
    // The sign is tested before the cast, as a negative number would turn into a huge size_t. The
    // accessors below rely on the null result for a bad part number.
    return part >= 0 && size_t(part) < m_parts.size() ? m_parts[size_t(part)].get() : nullptr;
}

// Counts the names in the sets, so a texture named in two sets counts twice.
int32_t RcMesh::GetTextureCount()
{
    int32_t count = 0;
    for (const MeshTextureSet& set : m_textureSets)
        count += int32_t(set.names.size());
    return count;
}

void RcMesh::SetPartData(int32_t kind, const void* data, int32_t)
{
    for (auto& part : m_parts)
        part->SetData(kind, data);
    // After this kind of data the first part's box stands for the whole mesh. Setting
    // m_fixedBoxInUse also makes Culled skip the sphere test and UpdateBounds use this box in
    // place of one taken from the bones.
    if (kind == 33 && !m_parts.empty())
    {
        const RcMeshSplitter& first = *m_parts[0];
        m_fixedBox.SetMinMax(Vector3(first.boxMin[0], first.boxMin[1], first.boxMin[2]),
                             Vector3(first.boxMax[0], first.boxMax[1], first.boxMax[2]));
        m_fixedBoxInUse = true;
    }
}

void RcMesh::SetExternalMorph(bool on)
{
    for (auto& part : m_parts)
        part->externallyDriven = on;
}

void RcMesh::SetBrightness(uint8_t level)
{
    for (auto& part : m_parts)
        part->SetVertexLevel(level);
}

// Only the stored levels are cleared, one for each vertex. RefreshVertexColors is the call that
// has the parts apply them.
void RcMesh::ResetBrightness()
{
    for (auto& part : m_parts)
        part->vertexLevels.assign(part->vertexCount, 0);
}

void RcMesh::RefreshVertexColors()
{
    for (auto& part : m_parts)
        part->ApplyVertexLevels();
}

int32_t RcMesh::GetPartVertexCount(int32_t part) const
{
    const RcMeshSplitter* p = Part(part);
    return p ? int32_t(p->vertexCount) : 0;
}

int32_t RcMesh::GetPartIndexCount(int32_t part) const
{
    const RcMeshSplitter* p = Part(part);
    return p ? int32_t(3 * p->triangleCount) : 0;
}

// A bad part or position returns 0, which is also a valid index, so callers should keep to the
// range given by GetPartIndexCount.
int32_t RcMesh::GetPartIndex(int32_t part, int32_t i) const
{
    const RcMeshSplitter* p = Part(part);
    return p && i >= 0 && size_t(i) < p->indices.size() ? int32_t(p->indices[size_t(i)]) : 0;
}

// Reads the part's copy in main memory, where a vertex takes 28 bytes: the position at 0, the
// normal at 12 and the colour at 24. Vertex 2 starts at byte 56 and needs a copy of at least 84
// bytes. When it is out of range, both outputs keep their old values.
void RcMesh::GetVertex(int32_t part, int32_t vertex, Vector3& position, Vector3& normal)
{
    const RcMeshSplitter* p = Part(part);
    if (!p || vertex < 0 || (size_t(vertex) + 1) * 28 > p->vertexCopy.size())
        return;
    const uint8_t* at = p->vertexCopy.data() + size_t(vertex) * 28;
    std::memcpy(&position.x, at, 4);
    std::memcpy(&position.y, at + 4, 4);
    std::memcpy(&position.z, at + 8, 4);
    std::memcpy(&normal.x, at + 12, 4);
    std::memcpy(&normal.y, at + 16, 4);
    std::memcpy(&normal.z, at + 20, 4);
}

// Changes only the copy in main memory; nothing is uploaded to the device here. A vertex out of
// range is ignored.
void RcMesh::SetVertexColor(int32_t part, int32_t vertex, uint32_t colour)
{
    RcMeshSplitter* p = Part(part);
    if (p && vertex >= 0 && (size_t(vertex) + 1) * 28 <= p->vertexCopy.size())
        std::memcpy(p->vertexCopy.data() + size_t(vertex) * 28 + 24, &colour, 4);
}

// An unknown part or vertex reads as opaque white.
uint32_t RcMesh::GetVertexColor(int32_t part, int32_t vertex)
{
    const RcMeshSplitter* p = Part(part);
    uint32_t colour = 0xFFFFFFFFu;
    if (p && vertex >= 0 && (size_t(vertex) + 1) * 28 <= p->vertexCopy.size())
        std::memcpy(&colour, p->vertexCopy.data() + size_t(vertex) * 28 + 24, 4);
    return colour;
}

bool RcMesh::GetVertexUv(int32_t part, int32_t vertex, int32_t channel, float& u, float& v)
{
    const RcMeshSplitter* p = Part(part);
    if (!p || channel < 0 || channel > 3 || vertex < 0)
        return false;
    // Channel 0 has its own array, while channels 1 to 3 are entries 0 to 2 of uvSets.
    const std::vector<float>& uv = channel == 0 ? p->uvCopy : p->uvSets[channel - 1];
    if (channel == 0 && uv.empty())
    {
        // A part of a mesh with several materials keeps its coordinates in
        // its vertex image only.
        const MeshVertexLayout& layout = GetMeshVertexLayout(p->format);
        // The offset of the coordinates depends on the vertex format. The test of the stride keeps
        // the read inside one vertex, the second test keeps it inside the image.
        const size_t at = size_t(vertex) * p->stride + layout.uv;
        if (p->stride < layout.uv + 8 || at + 8 > p->vertices.size())
            return false;
        std::memcpy(&u, p->vertices.data() + at, 4);
        std::memcpy(&v, p->vertices.data() + at + 4, 4);
        return true;
    }
    // Each vertex has two floats, so vertex 5 needs an array of at least 12.
    if ((size_t(vertex) + 1) * 2 > uv.size())
        return false;
    u = uv[size_t(vertex) * 2];
    v = uv[size_t(vertex) * 2 + 1];
    return true;
}

void* RcMesh::GetFirstTextureSet()
{
    return m_parts.empty() ? nullptr : m_parts[0]->textureSet;
}

bool RcMesh::SetHeightFade(float top, float bottom)
{
    for (auto& part : m_parts)
        part->SetAlphaByHeight(top, bottom);
    return true;
}

// One part with a bone palette or attached frames is enough to make the whole mesh count as
// animated.
bool RcMesh::IsAnimated()
{
    for (const auto& part : m_parts)
        if (!part->palette.empty() || part->externalFrames)
            return true;
    return false;
}

// Orders the triangles of each part from low to high by the mean y of their corners. The flag
// makes further calls return at once.
bool RcMesh::SortTrianglesByHeight()
{
    if (m_sorted)
        return true;
    for (auto& part : m_parts)
    {
        const uint32_t stride = part->stride;
        const std::vector<uint8_t>& vertices = part->vertices;
        // Y is the second float of a vertex, at byte 4. A vertex too short for it or outside the
        // image counts as height 0.
        auto height = [&](uint32_t v) {
            float y = 0.0f;
            if (stride >= 8 && (size_t(v) * stride + 8) <= vertices.size())
                std::memcpy(&y, vertices.data() + size_t(v) * stride + 4, 4);
            return y;
        };
        const uint32_t triangles = uint32_t(part->indices.size() / 3);
        std::vector<std::pair<float, uint32_t>> keys(triangles);
        // Corner heights of 0, 3 and 6 give the key 3. The triangle's number travels with the key,
        // so its indices can be found after the sort.
        for (uint32_t t = 0; t < triangles; ++t)
            keys[t] = {(height(part->indices[3 * t]) + height(part->indices[3 * t + 1]) +
                        height(part->indices[3 * t + 2])) / 3.0f,
                       t};
        // A stable sort keeps triangles of equal height in their former order.
        std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<uint32_t> sorted;
        sorted.reserve(part->indices.size());
        // Moves whole triangles, which keeps each one's winding: number 4 brings along the indices
        // 12 to 14.
        for (const auto& key : keys)
            sorted.insert(sorted.end(), part->indices.begin() + 3 * key.second,
                          part->indices.begin() + 3 * key.second + 3);
        part->indices.swap(sorted);
        // The device buffers still hold the old order, so they are dropped and made anew.
        part->ReleaseDeviceBuffers();
        part->Upload();
    }
    m_sorted = true;
    return true;
}

// ---------------------------------------------------------------------------
// RcMesh: drawing

bool RcMesh::Culled(const Matrix4& world, OrientedBox* cullBox)
{
    Frustum& frustum = g_graphics->GetFrustum();
    // The offset is zero for a mesh at rest and is set by UpdateBounds for a posed one, whose skin
    // may lie far from the mesh's origin.
    const Vector3 centre = Vec3TransformPoint(m_centreOffset, world);
    // Such a mesh can be drawn with an identity view, so testing its place in the world against
    // the frustum would tell nothing about its visibility.
    if (cameraSpace)
        return false;
    if (noCulling || MeshNoCullSwitch || g_meshDraw.noCull)
        return false;
    // The cheap sphere test comes first. A radius of zero counts as unknown and is replaced by a
    // huge one, so that it doesn't hide the mesh. With a fixed box in use the sphere isn't
    // consulted, and just the box below decides.
    if (!m_fixedBoxInUse && !frustum.TestSphere(centre, record.Radius() > 0.0f ? record.Radius() : 1e30f))
        return true;
    return cullBox && !frustum.TestBox(*cullBox, false);
}

void RcMesh::SetBlendStates(const RcMeshSplitter& part)
{
    // With a vertex shader of its own the mesh doesn't use the fixed-function blending, and the
    // line below would remove that shader.
    if (m_vertexOverride)
        return;
    g_graphics->SetVertexShader(nullptr);
    // Direct3D is told the number of stored weights, one fewer than the bones of a vertex, because
    // it takes the last weight as 1 minus the others. Three bones therefore need the value 2.
    uint32_t weights = 0, indexed = 0;
    switch (part.weightsPerVertex)
    {
    case 2: weights = 1; indexed = 1; break;
    case 3: weights = 2; indexed = 1; break;
    case 4: weights = 3; indexed = 1; break;
    default:
        // A part with another weight count in a mesh of several bones still uses indexed blending.
        // With one bone or none, blending is off.
        if (boneCount > 1)
            weights = indexed = 1;
        break;
    }
    g_graphics->SetRenderState(D3DRS_VERTEXBLEND, weights);
    g_graphics->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, indexed);
}

// Stream 0 isn't bound here. The extra coordinate sets start at stream 1 and the tangents follow:
// with two sets they use streams 1 and 2, and the tangents stream 3. A missing coordinate buffer
// stops the binding and is logged with the caller's number.
bool RcMesh::BindStreams(RcMeshSplitter& part, int32_t line)
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    for (size_t j = 0; j < part.uvStreams.size(); ++j)
    {
        if (!part.uvStreams[j].buffer)
        {
            LogRcMeshLine(line);
            return false;
        }
        device->SetStreamSource(uint32_t(j + 1), part.uvStreams[j].buffer, 0, 8);
    }
    if (part.tangentBuffer)
        device->SetStreamSource(uint32_t(part.uvStreams.size() + 1), part.tangentBuffer, 0, 24);
    return true;
}

void RcMesh::DrawPart(RcMeshSplitter& part, const Matrix4& world, bool sort, bool draw)
{
    if (!part.vertexBuffer || !part.indexBuffer)
        return;
    const Matrix4* skinning = part.skinningMatrices.empty() ? nullptr : part.skinningMatrices.data();
    const uint32_t count = uint32_t(part.skinningMatrices.size());
    if (draw)
        part.Draw(world, skinning, count, sort);
    // The wire overlay is drawn even when draw is false, as a second pass over the same part. The
    // fill mode goes back to solid so that the next draw isn't left in wireframe.
    if (g_meshDraw.wireframeMode == 2)
    {
        g_graphics->BeginTechnique("diffuse_fill", -1);
        g_graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        part.Draw(world, skinning, count, sort);
        g_graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        g_graphics->EndTechnique("diffuse_fill", -1);
    }
}

// The spin, the clip distance and the culling are settled before the projection, view or technique
// is changed, so an early return has none of these to undo. Once the technique has begun there is
// no return before FinishDraw.
void RcMesh::Render(const Matrix4& world, OrientedBox* cullBox, int32_t technique, bool bindTextures,
                    GeometryNodeRecord* record, const char* userText)
{
    if (!GlowAllows(record))
        return;
    // The texture factor carries the opacity in its alpha byte over white: a transparency of 0.25
    // gives 0.75 * 255 = 191, or 0xBFFFFFFF.
    if (transparency != 0.0f && g_graphics)
        g_graphics->SetRenderState(D3DRS_TEXTUREFACTOR,
                                   uint32_t(int32_t((1.0f - transparency) * 255.0f)) << 24 | 0xFFFFFFu);
    if (!g_graphics)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    // The z speed advances the first angle: a speed of 0.5 and a time step of 0.02 add 0.02 * 0.5
    // * 10 = 0.1 radians. Taking the remainder of a full turn keeps the angle small, so it doesn't
    // lose precision over a long run.
    rotation.x += (g_kernel ? g_kernel->GetTimeStep() : 0.0f) * rotationSpeed.z * 10.0f;
    rotation = Vector3(std::fmod(rotation.x, kTwoPi), std::fmod(rotation.y, kTwoPi), std::fmod(rotation.z, kTwoPi));
    Matrix4 draw = world;
    if (Vec3Dot(rotationSpeed, rotationSpeed) > 0.0f)
    {
        Matrix4 turn;
        MatrixFromEulerAngles(turn, rotation.x, rotation.y, rotation.z);
        // The turn is applied before the world matrix, so the mesh spins about its own origin and
        // not about the world's.
        draw = MatrixMultiply(turn, world);
        graphics.SetWorldMatrix(draw);
    }
    if (clipDistance >= 0.0f)
    {
        Vector3 eye, target, up;
        graphics.GetCameraPosition(&eye, &target, &up);
        // The distance is taken from the mesh's origin, not from its nearest point. The negated
        // comparison also drops a distance that is not a number.
        const Vector3 d = Vec3TransformPoint(Vector3(), draw) - eye;
        if (!(std::sqrt(Vec3Dot(d, d)) < clipDistance))
            return;
    }
    if (Culled(draw, cullBox))
        return;
    m_visible = true;
    graphics.ApplyMaterial(materialId);
    // -1 asks for the technique that the mesh's own attributes named.
    const int32_t useTechnique = technique != -1 ? technique : techniqueId;
    if (m_deviceLost)
        Process_DeviceRestored();
    const bool sort = sortTriangles && !g_meshDraw.shadowMapPass;
    if (!m_built)
        return;
    // Both matrices are saved before anything below can change them, since FinishDraw needs them
    // to restore the camera.
    const Matrix4 savedProjection = graphics.GetProjectionMatrix();
    const Matrix4 savedView = graphics.GetViewMatrix();
    if (parallelProjection)
    {
        if (cameraSpace)
            graphics.SetViewIdentity();
        Matrix4 projection;
        // A new matrix starts as identity, so it is cleared before the four diagonal entries are
        // set.
        std::memset(projection.m, 0, sizeof projection.m);
        // The sizes count in hundredths of a world unit: a width of 200 gives 1 / (0.01 * 0.5 *
        // 200) = 1, so x from -1 to 1 fills the view, two units across. Depth is simply divided by
        // orthoDepth.
        projection(0, 0) = 1.0f / (0.01f * 0.5f * orthoWidth);
        projection(1, 1) = 1.0f / (0.01f * 0.5f * orthoHeight);
        projection(2, 2) = 1.0f / orthoDepth;
        projection(3, 3) = 1.0f;
        graphics.SetProjectionMatrix(projection);
    }
    if (lookAtCamera)
    {
        draw = FacingTheView(savedView, draw);
        graphics.SetWorldMatrix(draw);
        graphics.GetDevice()->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(draw.m));
    }
    else
        graphics.SetWorldMatrix(draw);
    BeginStageAnimation(record);
    const bool techniques = !m_vertexOverride || !m_pixelOverride;
    if (techniques)
    {
        // The technique without culling encloses the mesh's own one, so it begins first and must
        // end last.
        if (twoSided)
            graphics.BeginTechnique(nullptr, m_nocullTechnique);
        graphics.BeginTechnique(nullptr, useTechnique);
    }
    if ((objectFlags & (1u << 27)) && g_meshDraw.hasMainLight)
    {
        // The light's direction is turned into the mesh's own frame, negated so that it points
        // towards the light, and packed into the texture factor. This replaces the factor set for
        // transparency above.
        Vector3 light = Vec3Normalized(g_meshDraw.mainLightDirection);
        Matrix4 inverse = draw;
        inverse(3, 0) = inverse(3, 1) = inverse(3, 2) = 0.0f;
        inverse.InvertOrthonormal();
        light = -Vec3TransformDirection(light, inverse);
        graphics.SetRenderState(D3DRS_TEXTUREFACTOR, PackNormalToColor(light, 1.0f));
    }
    bool complete = true;
    for (auto& part : m_parts)
    {
        // The bone matrices differ between parts, because each part has its own palette, so they
        // are sent again before each part.
        UploadBonePalette(*part, userText);
        if (bindTextures)
            graphics.ApplyTextureSet(part->textureSet);
        // A missing stream ends this draw, but the device is still left as a
        // finished draw leaves it.
        if (!BindStreams(*part, 1407))
        {
            complete = false;
            break;
        }
        SetBlendStates(*part);
        SetFillMode();
        DrawPart(*part, draw, sort, GlowAllows(record));
        // Blending is switched off after each part, so that a following draw without bones doesn't
        // inherit it.
        graphics.SetRenderState(D3DRS_VERTEXBLEND, 0);
        graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    }
    graphics.SetRenderState(D3DRS_VERTEXBLEND, 0);
    graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    if (techniques)
    {
        graphics.EndTechnique(nullptr, useTechnique);
        if (twoSided)
            graphics.EndTechnique(nullptr, m_nocullTechnique);
    }
    EndStageAnimation(record);
    FinishDraw(complete, savedProjection, savedView);
}

// Shared end of Render and RenderWithXShader. A draw cut short by a missing stream skips the
// normals and the counters but still gets its states restored.
void RcMesh::FinishDraw(bool complete, const Matrix4& savedProjection, const Matrix4& savedView)
{
    ZP_GRAPHICS& graphics = *g_graphics;
    if (complete)
    {
        if (showNormals)
            DrawNormals();
        // The first counter sums triangles, the second counts mesh draws.
        g_drawCounters[0] += this->record.TriangleCount();
        g_drawCounters[1] += 1;
    }
    if (m_pixelOverride)
        graphics.SetPixelShader(nullptr);
    if (m_vertexOverride)
        graphics.SetVertexShader(nullptr);
    if (parallelProjection)
        graphics.SetProjectionMatrix(savedProjection);
    // Render replaces the view only when both flags are set, so the same pair is tested here.
    if (cameraSpace && parallelProjection)
        graphics.SetViewMatrix(savedView);
}

// A bare draw for callers that set up the technique and states themselves: it does no culling,
// picks no technique and sets no blending. A missing stream returns at once, leaving the counters
// as they were.
void RcMesh::RenderGeometry(const Matrix4& world, OrientedBox*)
{
    if (!g_graphics)
        return;
    m_visible = true;
    if (m_deviceLost)
        Process_DeviceRestored();
    const bool sort = sortTriangles && !g_meshDraw.shadowMapPass;
    g_graphics->SetWorldMatrix(world);
    for (auto& part : m_parts)
    {
        if (!part->vertexBuffer || !part->indexBuffer)
            continue;
        g_graphics->ApplyTextureSet(part->textureSet);
        for (size_t j = 0; j < part->uvStreams.size(); ++j)
        {
            if (!part->uvStreams[j].buffer)
            {
                LogRcMeshLine(1107);
                return;
            }
            g_graphics->GetDevice()->SetStreamSource(uint32_t(j + 1), part->uvStreams[j].buffer, 0, 8);
        }
        const Matrix4* skinning = part->skinningMatrices.empty() ? nullptr : part->skinningMatrices.data();
        part->Draw(world, skinning, uint32_t(part->skinningMatrices.size()), sort);
    }
    g_drawCounters[0] += record.TriangleCount();
    g_drawCounters[1] += 1;
}

// The queue is handed plain pointers, while the mesh keeps owning the parts. Releasing the
// geometry makes those pointers invalid.
void RcMesh::SubmitParts(MeshPartQueue* queue, GeometryNodeRecord* record)
{
    if (!queue)
        return;
    for (auto& part : m_parts)
        if (GlowAllows(record))
            queue->Add(part.get(), record);
}

void RcMesh::ApplyMorphFrame(int32_t& frame, float& clock, bool ownClock, float blendWeight, const float* blendFrames,
                             bool blendNormals, int32_t blendFrame, const ZPUID& blendAnimation)
{
    if (!m_built)
        return;
    MorphSecond second;
    second.weight = blendWeight;
    second.frames = blendFrames;
    second.normals = blendNormals;
    second.frame = blendFrame;
    for (auto& part : m_parts)
    {
        // With ownClock the caller's frame and clock are passed on directly. Without it each part
        // works on fresh copies, so all parts start from the same moment and the caller's values
        // stay unchanged.
        int32_t ownFrame = frame;
        float ownTime = clock;
        if (UpdatePartMorph(ownClock ? frame : ownFrame, blendAnimation, *part, ownClock ? clock : ownTime,
                            blendFrames ? &second : nullptr))
        {
            m_fixedBox.SetMinMax(Vector3(part->boxMin[0], part->boxMin[1], part->boxMin[2]),
                                 Vector3(part->boxMax[0], part->boxMax[1], part->boxMax[2]));
            m_fixedBoxInUse = true;
        }
    }
}

void RcMesh::BeginStageAnimation(const GeometryNodeRecord* record)
{
    if (!record || !g_graphics)
        return;
    // Only stages that scroll or turn are touched. The others keep their transform state.
    for (uint32_t stage = 0; stage < 4; ++stage)
    {
        const StageAnimation& a = record->stages[stage];
        if (!a.scroll && !a.rotate)
            continue;
        Matrix4 m;
        if (a.rotate)
        {
            // Moves the pivot to the origin, turns, and moves it back, so that a pivot of (0.5,
            // 0.5) stays in place and the image turns about its middle.
            Matrix4 to, turn, back;
            to.SetRow(3, Vector3(-a.pivotU, -a.pivotV, 0.0f));
            MatrixFromEulerAngles(turn, 0.0f, 0.0f, a.angle);
            back.SetRow(3, Vector3(a.pivotU, a.pivotV, 0.0f));
            m = MatrixMultiply(MatrixMultiply(to, turn), back);
        }
        if (a.scroll)
        {
            // Added after the turn, so the scrolling direction doesn't turn with the image.
            m(3, 0) += a.uOffset;
            m(3, 1) += a.vOffset;
        }
        // A two-coordinate texture matrix keeps its translation in the third row.
        Matrix4 texture = m;
        // With a uOffset of 0.25 and no turn, element (2, 0) becomes 0.25 and the device computes
        // u + 0.25. The last row and column are cleared because two-coordinate input doesn't use
        // them.
        texture(2, 0) = m(3, 0);
        texture(2, 1) = m(3, 1);
        texture(2, 2) = m(3, 2);
        for (int i = 0; i < 4; ++i)
            texture(3, i) = texture(i, 3) = 0.0f;
        g_graphics->GetDevice()->SetTransform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + stage),
                                              reinterpret_cast<const D3DMATRIX*>(texture.m));
        // Without this flag the device ignores the texture matrix. EndStageAnimation clears it
        // again for the same stages.
        g_graphics->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
}

void RcMesh::EndStageAnimation(const GeometryNodeRecord* record)
{
    if (!record || !g_graphics)
        return;
    // Uses the same test as BeginStageAnimation, so the record's scroll and rotate flags must not
    // change between the two calls.
    for (uint32_t stage = 0; stage < 4; ++stage)
        if (record->stages[stage].scroll || record->stages[stage].rotate)
            g_graphics->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
}

void RcMesh::ResetTextureTransforms()
{
    if (!g_graphics)
        return;
    // Clears all four stages without asking a record, for use when it isn't known which ones were
    // set.
    for (uint32_t stage = 0; stage < 4; ++stage)
        g_graphics->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
}

void RcMesh::DrawNormals()
{
    if (!m_normalLines || !g_graphics)
        return;
    g_graphics->BeginTechnique(nullptr, m_normalsTechnique);
    g_graphics->SetPixelShader(nullptr);
    g_graphics->GetDevice()->SetStreamSource(0, m_normalLines, 0, 16);
    g_graphics->SetObjectTransform(g_graphics->GetWorldMatrix());
    g_graphics->SetVertexDeclById(5);
    // The count is in lines, one for each vertex. A line takes two points of 16 bytes, so the
    // buffer must hold twice as many points as the mesh has vertices.
    g_graphics->DrawPrimitive(D3DPT_LINELIST, 0, record.VertexCount());
    g_graphics->EndTechnique(nullptr, m_normalsTechnique);
}

// ---------------------------------------------------------------------------
// RcMesh: skeletons

SkeletonInterface* RcMesh::LinkedSkeleton() const
{
    // Null covers a link that is unset, a linked object that no longer exists, and a hook table
    // without the lookup. Callers need just this one test.
    const MeshSkeletonHooks& hooks = GetMeshSkeletonHooks();
    return IsValid(skeletonLink) && hooks.findSkeleton ? hooks.findSkeleton(skeletonLink) : nullptr;
}

void RcMesh::UploadBonePalette(RcMeshSplitter& part, const char* userText)
{
    const MeshSkeletonHooks& hooks = GetMeshSkeletonHooks();
    IDirect3DDevice9* device = g_graphics->GetDevice();
    SkeletonInterface* skeleton = LinkedSkeleton();
    // A mesh without bones can still be attached to a skeleton. It then takes over the skeleton's
    // world matrix, replacing the one Render set, unless the caller passed a user text.
    if (boneCount == 0)
    {
        Matrix4 world;
        if (skeleton && !userText && hooks.worldMatrix && hooks.worldMatrix(skeleton, world))
        {
            device->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(world.m));
            if (drawBox)
                drawBox->SetTransform(world);
        }
        return;
    }
    const bool inUse =
        skeleton && hooks.stateDefinitionName && hooks.stateDefinitionName(skeletonLink) != nullptr;
    // Direct3D 9 has 256 world matrix slots. Slot 0 is the same as D3DTS_WORLD, so the first
    // palette entry replaces the world matrix.
    const size_t count = std::min<size_t>(part.skinningMatrices.size(), 256);
    const Matrix4 identity;
    for (size_t i = 0; i < count; ++i)
    {
        // While the linked skeleton has no state definition, its matrices aren't used, and
        // identities leave the skin in its rest pose.
        const Matrix4& m = inUse ? part.skinningMatrices[i] : identity;
        device->SetTransform(D3DTS_WORLDMATRIX(DWORD(i)), reinterpret_cast<const D3DMATRIX*>(m.m));
    }
    if (!inUse && drawBox)
        drawBox->SetTransform(identity);
}

// The shader counterpart of UploadBonePalette: the matrices go to the shading link, where
// DrawXShaderPart picks them up. It must therefore run for each part before that part is drawn.
void RcMesh::SetShaderMatrices(RcMeshSplitter& part, const GeometryNodeRecord* record)
{
    if (boneCount == 0)
        return;
    const MeshSkeletonHooks& hooks = GetMeshSkeletonHooks();
    const MeshShadingLink& link = GetMeshShadingLink();
    SkeletonInterface* skeleton = record && IsValid(record->bones) ? LinkedSkeleton() : nullptr;
    const bool inUse = IsValid(skeletonLink) && hooks.stateDefinitionName &&
                       hooks.stateDefinitionName(skeletonLink) != nullptr;
    if (inUse)
    {
        if (link.setBoneMatrices)
            link.setBoneMatrices(part.skinningMatrices.data(), uint32_t(part.skinningMatrices.size()));
        Matrix4 world;
        bool found = false;
        // With one weight for each vertex the mesh moves rigidly, so the first skinning matrix
        // serves as the object matrix. Otherwise the skeleton's own world matrix does.
        if (weightsPerVertex == 1 && skeleton && !part.skinningMatrices.empty())
        {
            world = part.skinningMatrices[0];
            found = true;
        }
        else if (skeleton && hooks.worldMatrix)
            found = hooks.worldMatrix(skeleton, world);
        if (found)
        {
            if (link.setObjectMatrix)
                link.setObjectMatrix(world);
            g_graphics->SetWorldMatrix(world);
        }
        return;
    }
    if (link.setBoneMatrices)
    {
        // One identity for each palette entry overwrites the matrices of the mesh drawn before,
        // which would otherwise deform this one.
        const std::vector<Matrix4> identity(part.skinningMatrices.size());
        link.setBoneMatrices(identity.data(), uint32_t(identity.size()));
    }
    if (drawBox)
        drawBox->SetTransform(Matrix4());
}

// There are three cases: a fixed box is merely moved into place; a mesh without bones only has its
// own box placed; a skinned mesh gets new skinning matrices, and its bounds are gathered from
// them. The draws use those matrices, so a changed pose shows only after this call.
void RcMesh::UpdateBounds(const Matrix4& world, SkeletonInterface* owner, OrientedBox& out)
{
    const MeshSkeletonHooks& hooks = GetMeshSkeletonHooks();
    Matrix4 ownerWorld;
    const bool ownerPlaced = owner && hooks.worldMatrix && hooks.worldMatrix(owner, ownerWorld);
    box.SetTransform(boneCount == 0 && ownerPlaced ? ownerWorld : world);
    const Matrix4 frame = ownerPlaced ? ownerWorld : out.GetMatrix();
    if (m_fixedBoxInUse)
    {
        m_fixedBox.SetTransform(frame);
        out = m_fixedBox;
        box = m_fixedBox;
        return;
    }
    // For a mesh without bones the caller's box is left untouched.
    if (boneCount == 0)
        return;
    // Without a skeleton there is no pose to measure, so the stored bounds are placed by the world
    // matrix.
    if (!owner)
    {
        out.SetMinMax(record.Minimum(), record.Maximum());
        out.SetTransform(world);
        return;
    }
    const ZPUID ownerId = hooks.skeletonId ? hooks.skeletonId(owner) : ZPUID();
    // The bounds start inside out, so the first box replaces them. If no part has a palette they
    // stay that way, which the comparison after the loops detects and turns into an empty box.
    Vector3 minimum(1.0e20f, 1.0e20f, 1.0e20f), maximum(-1.0e20f, -1.0e20f, -1.0e20f);
    for (auto& part : m_parts)
    {
        part->CheckResetup(ownerId);
        for (size_t j = 0; j < part->palette.size() && j < part->skinningMatrices.size(); ++j)
        {
            Matrix4 bone;
            const int32_t index = j < part->resolvedBones.size() ? part->resolvedBones[j] : -1;
            if (!hooks.boneMatrix || !hooks.boneMatrix(owner, index, bone))
                bone = Matrix4();
            const Matrix4 offset = j < part->boneOffsets.size() ? part->boneOffsets[j] : Matrix4();
            // The offset is applied first and takes a vertex from the rest pose into the bone's
            // frame; the bone then places it in the world.
            part->skinningMatrices[j] = MatrixMultiply(offset, bone);
            // Each bone moves the box of the entire mesh, not just of its own vertices. The union
            // is larger than the posed skin but needs no look at the vertices, and with weights
            // that sum to 1 the blended positions stay inside it.
            OrientedBox placed;
            placed.SetMinMax(record.Minimum(), record.Maximum());
            placed.SetTransform(part->skinningMatrices[j]);
            const Vector3 corners[2] = {placed.worldCentre - placed.worldExtents,
                                        placed.worldCentre + placed.worldExtents};
            minimum = Vector3(std::min(minimum.x, corners[0].x), std::min(minimum.y, corners[0].y),
                              std::min(minimum.z, corners[0].z));
            maximum = Vector3(std::max(maximum.x, corners[1].x), std::max(maximum.y, corners[1].y),
                              std::max(maximum.z, corners[1].z));
        }
    }
    if (minimum.x > maximum.x)
        minimum = maximum = Vector3();
    const Vector3 half = (maximum - minimum) * 0.5f;
    // The radius is half the diagonal: half sizes of 3, 4 and 0 give 5. It is written into the
    // record because that is where Culled reads it.
    const uint32_t radiusBits = [&] {
        const float radius = std::sqrt(Vec3Dot(half, half));
        uint32_t bits;
        std::memcpy(&bits, &radius, 4);
        return bits;
    }();
    record.SetWord(68, radiusBits);
    // The bones place the skin in the world; the culling sphere's centre is
    // kept in the mesh's own frame, as the draw places it by its world matrix.
    m_centreOffset = PointInFrame(minimum + half, world);
    OrientedBox posed;
    posed.SetMinMax(minimum, maximum);
    posed.ExtentsInFrame(world);
    out = posed;
    skeletonClock += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
}

// Poses the collision mesh on the processor, as the device's skinning never returns its vertices.
// It uses the kept rest-pose copy each time, so calls don't add up, and does nothing without that
// copy, bones, weights or a valid skeleton.
void RcMesh::SkinCollision(void*, const ZPUID* skeleton)
{
    const MeshSkeletonHooks& hooks = GetMeshSkeletonHooks();
    if (m_skinCopy.empty() || boneCount == 0 || weightsPerVertex == 0 || !skeleton || !IsValid(*skeleton) ||
        !hooks.findSkeleton)
        return;
    SkeletonInterface* bones = hooks.findSkeleton(*skeleton);
    if (!bones)
        return;
    m_boneTracks.resize(boneCount, -1);
    m_boneMatrices.resize(boneCount);
    for (uint32_t i = 0; i < boneCount; ++i)
    {
        // The bones are matched by name to the given skeleton on each call. This overwrites the
        // track numbers that SetAnimationFile stored. A bone that isn't found gets -1.
        m_boneTracks[i] = hooks.skeletonFindBone && i < m_boneNames.size()
                              ? hooks.skeletonFindBone(*skeleton, m_boneNames[i].GetText())
                              : -1;
        if (!hooks.boneMatrix || !hooks.boneMatrix(bones, m_boneTracks[i], m_boneMatrices[i]))
            m_boneMatrices[i] = Matrix4();
    }
    auto skin = [&](uint32_t b) {
        // A bone number outside the tables gives an identity matrix, which leaves the vertex at
        // its rest position.
        if (b >= boneCount || b >= m_boneOffsets.size())
            return Matrix4();
        return MatrixMultiply(m_boneOffsets[b], m_boneMatrices[b]);
    };
    const uint32_t count = std::min<uint32_t>(record.VertexCount(), uint32_t(m_skinCopy.size()));
    m_posedVertices.resize(count);
    for (uint32_t k = 0; k < count; ++k)
    {
        const MeshSkinVertex& v = m_skinCopy[k];
        const Vector3 p(v.position[0], v.position[1], v.position[2]);
        const float* w = v.weights;
        auto by = [&](uint32_t b) { return Vec3TransformPoint(p, skin(b)); };
        Vector3 q;
        // The last weight is the remainder and isn't read: with three bones and the weights 0.5
        // and 0.3 the third bone counts 0.2. With a single weight bone 0 moves every vertex.
        switch (weightsPerVertex)
        {
        case 1: q = by(0); break;
        case 2: q = by(v.bones[0]) * w[0] + by(v.bones[1]) * (1.0f - w[0]); break;
        case 3: q = by(v.bones[0]) * w[0] + by(v.bones[1]) * w[1] + by(v.bones[2]) * (1.0f - w[0] - w[1]); break;
        default:
            q = by(v.bones[0]) * w[0] + by(v.bones[1]) * w[1] + by(v.bones[2]) * w[2] +
                by(v.bones[3]) * (1.0f - w[0] - w[1] - w[2]);
            break;
        }
        m_posedVertices[k] = q;
        collision.SetVertex(k, q.x, q.y, q.z);
    }
    // The planes and bounds are derived from the vertices, so they are computed once all of them
    // have moved.
    collision.UpdateTrianglePlanes();
    collision.ComputeBounds();
}

// The parts keep pointers into the animation's vectors instead of copies. The animation must stay
// alive and unchanged until other frames are attached, or until null is passed, which detaches
// them.
void RcMesh::AttachMorphFrames(const void* source, int32_t first, int32_t last)
{
    const auto* animation = static_cast<const VertexAnimation*>(source);
    m_fixedBoxInUse = animation != nullptr;
    for (auto& part : m_parts)
    {
        if (!animation)
        {
            part->externalFrames = nullptr;
            part->externalFramesHaveNormals = false;
            part->morphFrameCount = 0;
            part->framesPerSecond = 0;
            continue;
        }
        // A record shorter than the frames it is asked to play gives the
        // part no frames rather than reads past its end.
        const bool normals = animation->hasSecondVector != 0;
        // The frames lie one after another, with a second vector for each vertex if there are
        // normals: 10 frames of 100 vertices need 1000 vectors, or 2000 with normals.
        const size_t needed = size_t(std::max(last, 0)) * part->vertexCount * (normals ? 2 : 1);
        const bool fits = last > 0 && first >= 0 && animation->vectors.size() >= needed;
        part->externalFrames = fits ? &animation->vectors[0].x : nullptr;
        part->externalFramesHaveNormals = fits && normals;
        part->framesPerSecond = fits ? animation->fps : 0;
        part->externalLoopFrame = uint32_t(std::max(first, 0));
        part->morphFrameCount = fits ? uint32_t(last) : 0;
    }
}

void RcMesh::LoadExtensionTextures()
{
    const MeshShadingLink& link = GetMeshShadingLink();
    if (!link.loadExtensionTextures)
        return;
    for (auto& part : m_parts)
        link.loadExtensionTextures(part->textureSet);
}

// ---------------------------------------------------------------------------
// RcMesh: shader draws

void RcMesh::RenderWithFragment(void*, GeometryNodeRecord* record, void*, OrientedBox* cullBox)
{
    if (!g_graphics)
        return;
    if (m_deviceLost)
        Process_DeviceRestored();
    // The placement is taken from the graphics service, so the caller must set the world matrix
    // before this call.
    const Matrix4 world = g_graphics->GetWorldMatrix();
    if (Culled(world, cullBox))
        return;
    // A record without a fragment of its own uses index 0. A draw value other than 0 overrides
    // either choice with the transparent fragment.
    int32_t fragment = record && record->fragment != -1 ? record->fragment : 0;
    if (record && record->GetDrawValue() != 0.0f)
        fragment = m_transparentFragment;
    if (twoSided)
        g_graphics->BeginTechnique(nullptr, m_nocullTechnique);
    const MeshShadingLink& link = GetMeshShadingLink();
    for (auto& part : m_parts)
    {
        SetShaderMatrices(*part, record);
        if ((!g_meshDraw.glowPostProcess || g_meshDraw.glowPassMask == 1) && link.drawFragment)
            link.drawFragment(fragment, part.get(), record);
    }
    if (twoSided)
        g_graphics->EndTechnique(nullptr, m_nocullTechnique);
}

void RcMesh::RenderShadowMap(void*, GeometryNodeRecord* record, void*, OrientedBox* box, bool)
{
    if (!record)
        return;
    // The record's own shadow shader comes first, then the alpha variant if the mesh or the record
    // asks for it, then the plain one.
    if (IsValid(record->shadowXShader))
        RenderWithXShader(record->shadowXShader, record, box, true);
    else if (alphaShadow || (record->byteFive & NODE_MATERIAL_ALPHA_SHADOW))
        RenderWithXShader(m_shadowAlphaXShader, record, box, true);
    else
        RenderWithXShader(m_shadowXShader, record, box, true);
}

void RcMesh::BindXShaderTextures(RcMeshSplitter& part, GeometryNodeRecord* record)
{
    const MeshShadingLink& link = GetMeshShadingLink();
    // A valid override in the record replaces the part's own texture set.
    void* set = link.resolveTextureSet ? link.resolveTextureSet(record->textureSetOverride) : nullptr;
    if (!set)
        set = part.textureSet;
    g_graphics->ApplyTextureSet(set);
    const ZPUID& texture = record->textureOverride;
    // The extra texture goes on the stage behind the set: three textures take the stages 0 to 2,
    // so it lands on 3. Without the counting hook it goes on stage 0.
    if (texture.kind == GENERAL_TEXTURE_OBJECT_KIND && IsValid(texture))
        g_graphics->SetTexture(static_cast<GENERAL_TEXTURE*>(texture.GetObject()),
                               uint32_t(link.textureSetCount ? link.textureSetCount(set) : 0));
}

void RcMesh::DrawXShaderPart(RcMeshSplitter& part, const ZPUID& xshader, GeometryNodeRecord* record, bool sort)
{
    const MeshShadingLink& link = GetMeshShadingLink();
    // Starts from the world matrix, so there is a usable placement even if the link can't supply
    // an object matrix.
    Matrix4 object = g_graphics->GetWorldMatrix();
    if (link.getObjectMatrix)
        link.getObjectMatrix(object);
    uint32_t count = 0;
    const Matrix4* bones = link.getDrawValues ? link.getDrawValues(count) : nullptr;
    const bool skeletonValid = IsValid(record->bones);
    // A mesh with one bone is drawn as rigid, with a weight count of 0.
    const int32_t weights = boneCount == 1 ? 0 : int32_t(weightsPerVertex);
    if (GlowAllows(record))
    {
        ZPXShaderParams block;
        block.Skinned = skeletonValid ? 1 : 0;
        block.Flag1 = part.floatBuffer ? 1 : 0;
        block.Ld = 0;
        block.Lp = 1;
        block.Wov = weights;
        block.BoneCount = 50;
        block.Param0 = record->GetDrawValue();
        block.Transparency = record->shadowFade;
        for (uint32_t s = 0; s < 4; ++s)
        {
            block.ScrollU[s] = record->stages[s].uOffset;
            block.ScrollV[s] = record->stages[s].vOffset;
        }
        block.LightId = record->lightsA[0];
        if (link.beginXShader)
            link.beginXShader(xshader, block, record);
        part.Draw(object, bones, count, sort);
        if (link.endXShader)
            link.endXShader(xshader);
    }
    // The overlay stands outside the glow test, as in DrawPart, and begins the shader a second
    // time with a small parameter block of its own.
    if (g_meshDraw.wireframeMode == 2)
    {
        ZPXShaderParams block;
        block.Skinned = skeletonValid ? 1 : 0;
        block.Wov = weights;
        block.BoneCount = 50;
        block.Param0 = 1.0f;
        g_graphics->BeginTechnique("diffuse_fill", -1);
        if (link.beginXShader)
            link.beginXShader(xshader, block, record);
        g_graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        part.Draw(object, bones, count, sort);
        g_graphics->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        if (link.endXShader)
            link.endXShader(xshader);
        g_graphics->EndTechnique("diffuse_fill", -1);
    }
}

void RcMesh::RenderWithXShader(const ZPUID& xshader, GeometryNodeRecord* record, OrientedBox*, bool bindTextures)
{
    if (!GlowAllows(record) || !g_graphics || !record)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    const Matrix4 world = graphics.GetWorldMatrix();
    const Matrix4 savedProjection = graphics.GetProjectionMatrix();
    const Matrix4 savedView = graphics.GetViewMatrix();
    const float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    // The shadow follows the mesh's visibility. A main-pass draw marks the record; in the shadow
    // pass a marked record fades in up to 1, and an unmarked one fades out. With a step of 0.25 a
    // full shadow is drawn three more times, at 0.75, 0.5 and 0.25, and the fourth pass returns
    // without drawing.
    if (!g_meshDraw.shadowMapPass)
        record->byteFive |= NODE_MATERIAL_MAIN_PASS;
    else if (!(record->byteFive & NODE_MATERIAL_MAIN_PASS))
    {
        record->shadowFade -= step;
        if (record->shadowFade <= 0.0f)
        {
            record->shadowFade = 0.0f;
            return;
        }
    }
    else
        record->shadowFade = std::min(1.0f, record->shadowFade + step);
    if (m_deviceLost)
        Process_DeviceRestored();
    const MeshShadingLink& link = GetMeshShadingLink();
    if (lookAtCamera)
    {
        // The facing matrix goes to both the shading link and the device, so that shaders and
        // fixed-function states agree on the placement.
        const Matrix4 billboard = FacingTheView(savedView, world);
        if (link.setObjectMatrix)
            link.setObjectMatrix(billboard);
        graphics.GetDevice()->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(billboard.m));
    }
    else if (link.setObjectMatrix)
        link.setObjectMatrix(world);
    const bool sort = sortTriangles && !g_meshDraw.shadowMapPass;
    bool complete = true;
    for (auto& part : m_parts)
    {
        // The matrices come before DrawXShaderPart, which reads them back from the link, and the
        // textures before the shader begins.
        SetShaderMatrices(*part, record);
        if (bindTextures)
            BindXShaderTextures(*part, record);
        // As in Render, a missing stream ends the draw with the device left
        // as a finished draw leaves it.
        if (!BindStreams(*part, 2868))
        {
            complete = false;
            break;
        }
        if (!m_vertexOverride)
            SetFillMode();
        if (part->vertexBuffer && part->indexBuffer)
            DrawXShaderPart(*part, xshader, record, sort);
        graphics.SetRenderState(D3DRS_VERTEXBLEND, 0);
        graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    }
    graphics.SetRenderState(D3DRS_VERTEXBLEND, 0);
    graphics.SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
    FinishDraw(complete, savedProjection, savedView);
}
