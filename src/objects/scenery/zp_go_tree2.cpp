/*
 * Grows a tree from a seed and a set of parameter tracks, then turns it into a trunk mesh, twig
 * cards and leaf cards and draws them. Rebuild is the hub: it seeds the generator, grows the node
 * tree by recursion, walks that tree to fill the vertex and index arrays, and uploads them to
 * device buffers that Render draws. Loading a block, copying, editor edits, a restored device and
 * a change of detail level all end in Rebuild. Track values are resampled before growth, and the
 * growth steps share one random sequence, so their order decides the shape.
 */
#include "objects/scenery/zp_go_tree2.h"

#include "files/zp_modifications.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_light.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_shader_library.h"
#include "graphics/zp_standard_constants.h"
#include "graphics/zp_vertex_decls.h"
#include "Headers/igui.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "platform/win32/win_time.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoTree2, "ZPGoTree2");

namespace {

// Passed along with a line number each time a device buffer is created here.
constexpr const char* kTree2Source = "zp_go_tree2";
constexpr float kTree2Unit = 3.0518509e-05f; // 1 / 32767 in single precision
constexpr float kTree2TwoPi = 6.2831855f;
// GenerateChildren calls itself once per level, so this also bounds how deep that recursion goes.
constexpr int32_t kTree2MaxLevels = 64;

// Type constructor for TREE2_KIND. The constructor it runs already grows a full default tree, so
// the object can be drawn before any block is read into it.
ZPIGObject* MakeTree2(ZP_GEOMETRY* owner)
{
    auto* tree = new ZPGoTree2(owner);
    tree->name = "tree2";
    return tree;
}

// The row of type 42 builds a procedural tree.
const bool s_tree2Row = (ZP_GEOMETRY::SetTypeConstructor(TREE2_KIND, &MakeTree2), true);

// Parser tokens of the block's own keywords. Fields ties each one to its keyword text and to the
// member it fills, so a new keyword needs an entry in both places.
enum : int32_t
{
    kTree2KeyLevelTrunks = 365,
    kTree2KeyTrunkTexture = 366,
    kTree2KeyParentRadiusCheck = 367,
    kTree2KeyRand = 368,
    kTree2KeySegment = 369,
    kTree2KeyBranchTexture = 370,
    kTree2KeyBranchSizeMin = 371,
    kTree2KeyBranchSizeMax = 372,
    kTree2KeyLeavesSizeMin = 373,
    kTree2KeyLeavesSizeMax = 374,
    kTree2KeyLeavesPerTrunk = 375,
    kTree2KeyLeavesRadius = 376,
    kTree2KeyLeavesTexture = 377,
    kTree2KeyLeavesTileX = 378,
    kTree2KeyLeavesTileY = 379,
    kTree2KeyTreeLod = 380,
};

// The tree's editor pages; GetEditorScrollName picks one by its index.
const char* const kTree2Pages[3] = {
    "system\\tools\\scrolltree2.rs",
    "system\\tools\\scrolltree2lod.rs",
    "system\\tools\\scrolltree2template.rs",
};

// Starting state of one track: its name, the value of its single key, and the valueMax it gets.
struct Tree2TrackDefault
{
    const char* name;
    float value;
    float rangeMax;
};
// Track looks a row up by position, so the order here must follow the TREE2_ index constants.
// Moving a row would, for instance, feed radii to the code that asks for bone counts.
const Tree2TrackDefault kTree2Tracks[TREE2_TRACK_COUNT] = {
    {"Length", 2.0f, 2.0f},      {"Trunk", 2.0f, 2.0f},    {"Bones", 3.0f, 3.0f},
    {"Radius", 0.2f, 1.0f},      {"RadiusScale", 1.0f, 1.0f}, {"VScale", 1.0f, 1.0f},
    {"BoneAngle", 0.3f, 1.0f},   {"TrunkAngle", 1.0f, 1.0f}, {"Segment", 3.0f, 3.0f},
};

// Used both to search for templates and to build the path that ApplyTemplate loads, so it keeps
// its trailing separator.
const char* const kTree2TemplateFolder = "Resources\\TreesTemplate\\";

// Treats the point as a row vector: elements 12 to 14 hold the translation, and elements 4 to 6
// are where the local Y axis ends up. Branches grow along that axis.
Vector3 Transform(const Vector3& p, const Matrix4& m)
{
    return Vector3(p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                   p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                   p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]);
}

// With a zero translation the result only rotates, which is how the callers turn normals.
Matrix4 EulerMatrix(const Vector3& angles, const Vector3& translation)
{
    Matrix4 m;
    MatrixFromEuler(m, angles.x, angles.y, angles.z, translation.x, translation.y, translation.z);
    return m;
}

// Clears the pointer after the release, so a second call on the same member does nothing.
void ReleaseTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

void ReleaseProgram(ShaderProgram*& program)
{
    if (program)
        program->Release();
    program = nullptr;
}

// The template list, filled when first asked.
struct TemplateList
{
    std::vector<CString> names;
    bool filled = false;
};
// A static inside the function is made on first use, so the list is ready no matter which file's
// start-up code asks first.
TemplateList& Templates()
{
    static TemplateList list;
    return list;
}

// How a template's scene is read: set by the scene, which this class cannot
// reach itself.
Tree2TemplateLoader& TemplateLoader()
{
    // Stays null until SetTree2TemplateLoader is called; ApplyTemplate does nothing while it is
    // null.
    static Tree2TemplateLoader loader = nullptr;
    return loader;
}

} // namespace

void SetTree2TemplateLoader(Tree2TemplateLoader loader)
{
    TemplateLoader() = loader;
}

// The common reflected CRC-32: the register starts with all bits set and is inverted at the end.
// The text "123456789" gives 0xCBF43926, and a length of zero gives 0.
uint32_t TreeCrc32(const void* data, size_t length)
{
    static uint32_t table[256];
    static bool made = false;
    if (!made)
    {
        // Each table entry is the effect of shifting one byte value through eight single-bit
        // steps, so the loop below can take a whole byte at a time.
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        made = true;
    }
    uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// ---------------------------------------------------------------------------
// Construction

ZPGoTree2::ZPGoTree2(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "ZPGoTree2"), m_owner(owner)
{
    uid.kind = TREE2_KIND;
    // A new tree takes its seed from the clock, so it differs from others made at another tick.
    // Reading a block or copying parameters replaces this seed.
    seed = int32_t(GetTickCount());
    // One detail row that starts at distance 0 with full scale, so Process finds a row at any
    // distance.
    m_lods.push_back(Tree2Lod{0.0f, 1.0f});
    for (const Tree2TrackDefault& row : kTree2Tracks)
    {
        SplineTrack& track = m_tracks.Add(row.name, 1.0f, 0.0f, 1.0f);
        // A single key per track. The key is reset first so that only its value differs from the
        // defaults.
        track.keys.SetSize(1);
        track.keys[0] = SplineKey{};
        track.keys[0].value = row.value;
        track.valueMax = row.rangeMax;
    }
    trunkTextureName = "resources\\trees\\tree_bark_0001.t";
    branchTextureName = "resources\\trees\\branch.t";
    leavesTextureName = "resources\\trees\\tree_leaves_autumn.t";
    LoadShaders();
    // Growth reads the tracks, so they are resampled before Rebuild. ReadFromScript and
    // CopyParametersTo keep the same order.
    ResampleTracks();
    Rebuild();
    // The setter is given the member's own text; it copies the name before assigning it back.
    SetTrunkTexture(trunkTextureName.GetText());
    SetBranchTexture(branchTextureName.GetText());
    SetLeavesTexture(leavesTextureName.GetText());
}

ZPGoTree2::~ZPGoTree2()
{
    ReleaseGeometry();
    ReleaseShaders();
}

ZP_GEOMETRY* ZPGoTree2::Geometry() const
{
    // The result can be null when there is neither an owner nor a global geometry, so callers test
    // it.
    return m_owner ? m_owner : g_geometry;
}

void ZPGoTree2::LoadShaders()
{
    // Without a graphics service the declarations and shaders stay unset. The tree can still be
    // grown, read and written, but Render draws nothing.
    if (!g_graphics)
        return;
    // Must match Tree2TrunkVertex: position at byte 0, normal at 12, texture at 24, 32 bytes in
    // all. The twig cards use the same vertex and are drawn with this declaration too.
    const D3DVERTEXELEMENT9 trunk[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    // Must match Tree2LeafVertex in the order BuildLeaves fills it: the leaf centre at byte 0,
    // then u, v and depth at 12, then corner angle, size and two random values at 24, 40 bytes in
    // all.
    const D3DVERTEXELEMENT9 leaf[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 24, D3DDECLTYPE_FLOAT4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END(),
    };
    m_trunkDecl = std::make_unique<ZPVertexDecl>();
    m_trunkDecl->Create(trunk);
    m_leafDecl = std::make_unique<ZPVertexDecl>();
    m_leafDecl->Create(leaf);
    m_trunkVS = g_graphics->LoadVertexShader("system\\shaders\\treetrunk.fx", nullptr);
    m_trunkPS = g_graphics->LoadPixelShader("system\\shaders\\treetrunkPS.fx", nullptr);
    m_leafVS = g_graphics->LoadVertexShader("system\\shaders\\leaves2.fx", nullptr);
    m_leafPS = g_graphics->LoadPixelShader("system\\shaders\\leavesPS.fx", nullptr);
    m_leafShadowVS = g_graphics->LoadVertexShader("system\\shaders\\leaves2inSahdowMap.fx", nullptr);
    m_leafShadowPS = g_graphics->LoadPixelShader("system\\shaders\\leaves2inSahdowMapPS.fx", nullptr);
    m_trunkShadowVS = g_graphics->LoadVertexShader("system\\shaders\\ShadowMapCreate.fx", nullptr);
    m_trunkShadowPS = g_graphics->LoadPixelShader("system\\shaders\\ShadowMapCreatePS.fx", nullptr);
}

void ZPGoTree2::ReleaseShaders()
{
    // The list holds addresses of the members, so ReleaseProgram can null the members themselves
    // and not copies of them.
    for (ShaderProgram** program : {&m_trunkVS, &m_trunkPS, &m_leafVS, &m_leafPS, &m_leafShadowVS, &m_leafShadowPS,
                                    &m_trunkShadowVS, &m_trunkShadowPS})
        ReleaseProgram(*program);
    if (m_trunkDecl)
        m_trunkDecl->Release();
    if (m_leafDecl)
        m_leafDecl->Release();
}

void ZPGoTree2::SetTrunkTexture(const char* fileName)
{
    // The old texture goes first in every case. A null name therefore leaves the tree with no
    // trunk texture but keeps the stored name, which is still what gets saved.
    ReleaseTexture(m_trunkTexture);
    if (!fileName)
        return;
    // The name may be this tree's own: it is copied before it is replaced.
    const CString name(fileName);
    trunkTextureName = name;
    // Without graphics only the name is kept, so a block can be read and written back unchanged.
    if (g_graphics)
        m_trunkTexture = g_graphics->LoadTexture(name.GetText(), nullptr, false, false);
}

void ZPGoTree2::SetBranchTexture(const char* fileName)
{
    // Works as SetTrunkTexture does: null drops the texture and keeps the name. Render skips the
    // twig cards while this texture is missing.
    ReleaseTexture(m_branchTexture);
    if (!fileName)
        return;
    // The name may be this tree's own: it is copied before it is replaced.
    const CString name(fileName);
    branchTextureName = name;
    if (g_graphics)
        m_branchTexture = g_graphics->LoadTexture(name.GetText(), nullptr, false, false);
}

void ZPGoTree2::SetLeavesTexture(const char* fileName)
{
    // Works as SetTrunkTexture does. Render skips the leaves, in the shadow map as well, while
    // this texture is missing.
    ReleaseTexture(m_leavesTexture);
    if (!fileName)
        return;
    // The name may be this tree's own: it is copied before it is replaced.
    const CString name(fileName);
    leavesTextureName = name;
    if (g_graphics)
        m_leavesTexture = g_graphics->LoadTexture(name.GetText(), nullptr, false, false);
}

// Gives back the device copies only. The vertex and index arrays stay, and UploadBuffers starts
// with this call so that a rebuild replaces the old buffers.
void ZPGoTree2::ReleaseDeviceBuffers()
{
    if (!g_graphics)
        return;
    g_graphics->ReleaseVertexBuffer(m_trunkVB);
    g_graphics->ReleaseIndexBuffer(m_trunkIB);
    g_graphics->ReleaseVertexBuffer(m_twigVB);
    g_graphics->ReleaseVertexBuffer(m_leafVB);
    g_graphics->ReleaseIndexBuffer(m_leafIB);
}

void ZPGoTree2::ReleaseGeometry()
{
    // Drops the node tree as well as the device objects; the Build functions test m_root for that
    // reason.
    m_root.reset();
    ReleaseDeviceBuffers();
    ReleaseTexture(m_trunkTexture);
    ReleaseTexture(m_branchTexture);
    ReleaseTexture(m_leavesTexture);
}

void ZPGoTree2::Process_DeviceLost()
{
    // The vertex buffers live in the default pool, which Direct3D 9 requires to be released before
    // the device can be reset. The flag keeps any Rebuild in the meantime from creating new ones.
    m_deviceLost = true;
    ReleaseDeviceBuffers();
}

void ZPGoTree2::Process_DeviceRestored()
{
    // The flag has to be cleared first, since UploadBuffers returns early while it is set. Growing
    // again from the same seed gives the same tree, so nothing had to be kept over the loss.
    m_deviceLost = false;
    Rebuild();
}

// ---------------------------------------------------------------------------
// Generation

float ZPGoTree2::Track(uint32_t index, float t) const
{
    return KeyTrack::Evaluate(m_tracks.GetTrack(index), t);
}

// Turns a track value into a count by cutting off the fraction: 2.9 gives 2, and 0.9 gives 0.
uint32_t ZPGoTree2::TrackCount(uint32_t index, float t) const
{
    const float value = Track(index, t);
    // Written as a negated comparison so that a value that is not a number also ends here as 0,
    // before the cast to an integer.
    if (!(value >= 1.0f))
        return 0;
    if (value >= float(TREE_MAX_ITEMS))
    {
        LogError("tree \"%s\": track %u asks for %.0f, held to %u", name.GetText(), index, double(value),
                 TREE_MAX_ITEMS);
        return TREE_MAX_ITEMS;
    }
    return uint32_t(value);
}

// Sides of a tube at this level, scaled by the detail row in use. Three is the least that encloses
// a volume: a track value of 3 with a scale of 0.5 gives 1.5 and is raised to 3, while 12 gives 6.
uint32_t ZPGoTree2::RingSides(float t) const
{
    const float value = Track(TREE2_SEGMENT, t) * m_lodScale;
    if (!(value >= 3.0f))
        return 3;
    return value >= float(TREE_MAX_ITEMS) ? TREE_MAX_ITEMS : uint32_t(value);
}

// Maps one draw to the range: 0 gives lo and 32767 gives hi, up to rounding. A draw is used up
// even when lo equals hi, so setting a spread to zero does not shift the draws that follow.
float ZPGoTree2::Uniform(float lo, float hi)
{
    const float r = float(m_random.Next());
    return lo + r * (hi - lo) * kTree2Unit;
}

void ZPGoTree2::ClampParameters()
{
    // Values that would make the growth run away are held to the nearest
    // sound one.
    if (levelTrunks < 1)
        levelTrunks = 1;
    if (levelTrunks > kTree2MaxLevels)
    {
        LogError("tree \"%s\": %d levels held to %d", name.GetText(), levelTrunks, kTree2MaxLevels);
        // At 64 levels or fewer, level / levelTrunks stays between 0 and 1 and the recursion stays
        // shallow.
        levelTrunks = kTree2MaxLevels;
    }
    // The lower bound comes first: a negative count cast to unsigned in the next test would look
    // huge and be held to the maximum instead of to 1.
    if (leavesPerTrunk < 1)
        leavesPerTrunk = 1;
    if (uint32_t(leavesPerTrunk) > TREE_MAX_ITEMS)
        leavesPerTrunk = int32_t(TREE_MAX_ITEMS);
    // The negated test also catches a radius that is not a number and sets it to 0, which puts
    // each leaf exactly at its cluster's centre.
    if (!(leavesRadius >= 0.0f))
        leavesRadius = 0.0f;
    // BuildLeaves divides by the tile counts, so they must be at least 1.
    if (leavesTileX < 1)
        leavesTileX = 1;
    if (leavesTileY < 1)
        leavesTileY = 1;
}

// Grows the whole tree again from the current parameters and seed. Spines, children, twig cards
// and leaves draw from one sequence in this order; an added, removed or moved draw changes the
// shape of every saved tree. The detail scale affects only ringSides, which no draw depends on, so
// a change of detail keeps the same branches and leaves.
void ZPGoTree2::Rebuild()
{
    ClampParameters();
    m_random.Seed(uint32_t(seed));
    m_branchesMade = 0;
    m_stepsUsed = 0;
    m_limitLogged = false;
    // Replacing the root frees the previous node tree, so no pointer to a node may be kept across
    // a rebuild.
    m_root = std::make_unique<Tree2Node>();
    m_root->length = Track(TREE2_LENGTH, 0.0f);
    m_root->ringSides = RingSides(0.0f);
    // The root is level 0 and reads its tracks at 0. Its spine must exist before GenerateChildren,
    // which attaches the children to points on it.
    BuildSpine(*m_root, 0.0f);
    GenerateChildren(*m_root, 1);
    BuildTrunkBuffers();
    // Twigs come before leaves because both draw random numbers; swapping them would change the
    // size of each card and the place of each leaf.
    BuildTwigSprites();
    BuildLeaves();
    UploadBuffers();
}

// Builds the bent centre line of one branch. Each point steps along the local Y axis of the point
// before it, and its angles add a random offset to the previous ones, so bends pile up towards the
// end. With a spread of 0.3 each offset lies between -0.15 and 0.15.
void ZPGoTree2::BuildSpine(Tree2Node& node, float t)
{
    uint32_t n = TrackCount(TREE2_BONES, t);
    node.spine.clear();
    // The steps are shared by the whole tree. Each call adds at most what is left, so the
    // subtraction does not wrap below zero.
    if (n > Budget(TREE_MAX_GROWTH_STEPS) - m_stepsUsed)
    {
        if (!m_limitLogged)
            LogError("tree \"%s\": more than %u spine points refused", name.GetText(), TREE_MAX_GROWTH_STEPS);
        m_limitLogged = true;
        // The branch is cut to what remains, which may be zero points. Later branches still exist
        // but get empty spines.
        n = Budget(TREE_MAX_GROWTH_STEPS) - m_stepsUsed;
    }
    m_stepsUsed += n;
    if (n == 0)
        return;
    node.spine.reserve(n);
    // The first point sits on the start itself, so n points cover n - 1 steps. A length of 2 with
    // 3 bones gives steps of 0.667 and a spine of about 1.33. The return above keeps n from being
    // zero here.
    const float step = node.length / float(n);
    const float spread = Track(TREE2_BONE_ANGLE, t);
    Vector3 previousPosition = node.startPosition;
    Vector3 previousAngles = node.startAngles;
    for (uint32_t i = 0; i < n; ++i)
    {
        const float ox = Uniform(-0.5f * spread, 0.5f * spread);
        const float oy = Uniform(-0.5f * spread, 0.5f * spread);
        const float oz = Uniform(-0.5f * spread, 0.5f * spread);
        Tree2SpinePoint point;
        point.angles = Vector3(previousAngles.x + ox, previousAngles.y + oy, previousAngles.z + oz);
        // Uses the previous point's angles, not the new ones: a point's own bend first shows in
        // the segment after it.
        point.position = Transform(Vector3(0.0f, i == 0 ? 0.0f : step, 0.0f),
                                   EulerMatrix(previousAngles, previousPosition));
        previousAngles = point.angles;
        previousPosition = point.position;
        node.spine.push_back(point);
    }
}

// Adds the children of one node and grows each child's whole subtree before its next sibling.
// Tracks are read at level / levelTrunks, so with 4 levels the first children read at 0.25 and the
// last at 1. A count of 2 at each of 3 levels gives 2 + 4 + 8 = 14 branches.
void ZPGoTree2::GenerateChildren(Tree2Node& parent, int32_t level)
{
    const float t = float(level) / float(levelTrunks);
    const uint32_t count = TrackCount(TREE2_TRUNK, t);
    for (uint32_t c = 0; c < count; ++c)
    {
        if (m_branchesMade >= Budget(TREE_MAX_ITEMS))
        {
            if (!m_limitLogged)
                LogError("tree \"%s\": more than %u branches refused", name.GetText(), TREE_MAX_ITEMS);
            m_limitLogged = true;
            // The count is shared by all levels, so each caller up the recursion also stops at its
            // next child.
            return;
        }
        ++m_branchesMade;
        auto child = std::make_unique<Tree2Node>();
        // The node lives on the heap, so this reference stays good after the pointer is moved into
        // the parent and when the children vector grows.
        Tree2Node& node = *child;
        node.ringSides = RingSides(t);
        const float spread = Track(TREE2_TRUNK_ANGLE, t);
        const float ox = Uniform(-0.5f * spread, 0.5f * spread);
        const float oy = Uniform(-0.5f * spread, 0.5f * spread);
        const float oz = Uniform(-0.5f * spread, 0.5f * spread);
        parent.children.push_back(std::move(child));
        node.length = Track(TREE2_LENGTH, t);
        // Drawn even when the parent has no spine, so the number of draws per child does not
        // depend on that.
        const uint32_t r = uint32_t(m_random.Next());
        const uint32_t points = uint32_t(parent.spine.size());
        // A parent without a spine starts its children at its own start.
        const uint32_t idx = points ? (r * points) / 32768u : 0;
        const Tree2SpinePoint base =
            points ? parent.spine[idx] : Tree2SpinePoint{parent.startPosition, parent.startAngles};
        node.startPosition = base.position;
        // A one-point spine has no fraction along it: its point is the start.
        const float u = points > 1 ? float(idx) / float(points - 1) : 0.0f;
        node.radius = Track(TREE2_RADIUS_SCALE, t);
        if (parentRadiusCheck)
        {
            // Keeps a child from starting thicker than its parent is where it attaches. If the
            // radius track is 0.2 at the start and 0.1 at u, a parent radius of 1 gives a = 0.1; a
            // child radius of 1 gives b = 0.2, so it is cut to 0.1 / 0.2 = 0.5. The zero test
            // guards that division.
            const float radiusAtStart = Track(TREE2_RADIUS, 0.0f);
            const float a = Track(TREE2_RADIUS, u) * parent.radius;
            const float b = radiusAtStart * node.radius;
            if (b > a && radiusAtStart != 0.0f)
                node.radius = a / radiusAtStart;
        }
        node.vScale = Track(TREE2_VSCALE, t);
        // The child starts in the direction the parent has at that point, turned by the offsets
        // drawn above.
        node.startAngles = Vector3(base.angles.x + ox, base.angles.y + oy, base.angles.z + oz);
        // The spine reads startPosition, startAngles and length, so all three must be set before
        // this call. It must also exist before the node gets children of its own.
        BuildSpine(node, t);
        // Nodes at the last level stay without children. Those, and nodes whose track asks for
        // none, are the tips that carry twigs and leaves.
        if (level < levelTrunks)
            GenerateChildren(node, level + 1);
    }
}

namespace {

// Visits a node before its children, in the order they were grown. BuildTrunkBuffers relies on
// this order being the same in each of its passes.
template <typename Visit> void DepthFirst(const Tree2Node& node, Visit&& visit)
{
    visit(node);
    for (const auto& child : node.children)
        DepthFirst(*child, visit);
}

template <typename Visit> void DepthFirstMutable(Tree2Node& node, Visit&& visit)
{
    visit(node);
    for (const auto& child : node.children)
        DepthFirstMutable(*child, visit);
}

} // namespace

// Makes the tube mesh in three walks over the tree: the first counts and gives each branch its
// first vertex, the second fills the vertices and the bounds, the third fills the indices. It
// draws no random numbers.
void ZPGoTree2::BuildTrunkBuffers()
{
    m_trunkVertices.clear();
    m_trunkIndices.clear();
    if (!m_root)
        return;
    const bool full = fullTubeGeometry;
    // A tip branch gets no tube unless fullTubeGeometry is set; otherwise its twig card stands in
    // for it.
    auto hasTube = [full](const Tree2Node& node) { return full || !node.children.empty(); };
    // The sums are 64 bits wide so that they cannot wrap before they are compared with the limit
    // below.
    uint64_t vertexCount = 0;
    uint64_t triangleCount = 0;
    uint64_t ringPoints = 0;
    DepthFirstMutable(*m_root, [&](Tree2Node& node) {
        // Counted for branches without a tube too, because the second walk computes their ring
        // points for the bounds.
        ringPoints += uint64_t(node.ringSides + 1) * node.spine.size();
        if (!hasTube(node))
            return;
        // Valid only if the second walk appends vertices in the same order and skips the same
        // branches. The cut to 32 bits just keeps the cast defined; a total that large is refused
        // below.
        node.firstVertex = uint32_t(std::min<uint64_t>(vertexCount, 0xFFFFFFFFu));
        const uint64_t points = node.spine.size();
        // A ring has one point more than it has sides: the last repeats the first in place but has
        // u = 1 instead of 0, so the texture closes without running backwards. With 3 sides and 3
        // spine points that makes 12 vertices and 12 triangles.
        vertexCount += uint64_t(node.ringSides + 1) * points;
        if (points > 1)
            triangleCount += (points - 1) * node.ringSides * 2;
    });
    // With no triangles the arrays stay empty and the box keeps its former value. Render then
    // finds no trunk buffer and draws nothing of the tree.
    if (triangleCount == 0)
        return;
    // Every ring point of every branch widens the bounds: past the limit the
    // tree is refused before any of that work.
    if (vertexCount > TREE_MAX_TRUNK_VERTICES || ringPoints > TREE_MAX_TRUNK_VERTICES)
    {
        LogError("tree \"%s\": %llu trunk vertices refused", name.GetText(), (unsigned long long)ringPoints);
        return;
    }
    m_trunkVertices.reserve(size_t(vertexCount));
    // Starts inside out so that the first ring point sets both corners.
    Vector3 low(100000.0f, 100000.0f, 100000.0f), high(-100000.0f, -100000.0f, -100000.0f);
    DepthFirst(*m_root, [&](const Tree2Node& node) {
        const uint32_t points = uint32_t(node.spine.size());
        const bool tube = hasTube(node);
        for (uint32_t i = 0; i < points; ++i)
        {
            const float v = points > 1 ? float(i) / float(points - 1) : 0.0f;
            const Tree2SpinePoint& point = node.spine[i];
            const Matrix4 m = EulerMatrix(point.angles, point.position);
            // Rotation only: a normal must turn with the ring but not move with it.
            const Matrix4 n = EulerMatrix(point.angles, Vector3(0.0f, 0.0f, 0.0f));
            // The last ring shrinks to a point, which closes the tube's end. A one-point spine has
            // v = 0 and keeps its radius, but makes no triangles.
            const float r = v == 1.0f ? 0.0f : Track(TREE2_RADIUS, v) * node.radius;
            for (uint32_t j = 0; j <= node.ringSides; ++j)
            {
                const float a = float(j) / float(node.ringSides);
                const float theta = a * kTree2TwoPi;
                const float c = std::cos(theta), s = std::sin(theta);
                const Vector3 p = Transform(Vector3(r * c, 0.0f, r * s), m);
                low = Vector3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
                high = Vector3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
                // A tip without a tube has done its part by widening the bounds.
                if (!tube)
                    continue;
                const Vector3 normal = Transform(Vector3(c, 0.0f, s), n);
                m_trunkVertices.push_back(
                    Tree2TrunkVertex{p.x, p.y, p.z, normal.x, normal.y, normal.z, a, node.vScale * v});
            }
        }
    });
    // The bounds are in tree space; worldMatrix places the box in the world, and SetPosition does
    // the same again after a move.
    ObbFromMinMax(m_box, worldMatrix, low, high);
    m_trunkIndices.reserve(size_t(triangleCount * 3));
    DepthFirst(*m_root, [&](const Tree2Node& node) {
        if (!hasTube(node) || node.spine.size() < 2)
            return;
        const uint32_t sides = node.ringSides;
        for (uint32_t i = 0; i + 1 < node.spine.size(); ++i)
            for (uint32_t j = 0; j < sides; ++j)
            {
                // Vertex j of ring i, and the one above it in the next ring. With 3 sides,
                // firstVertex 12, i = 1 and j = 2, a is 18 and b is 22, giving triangles 18, 22,
                // 23 and 23, 19, 18. The repeated seam vertex means a + 1 and b + 1 need no wrap
                // to the start of the ring.
                const uint32_t a = node.firstVertex + i * (sides + 1) + j;
                const uint32_t b = node.firstVertex + (i + 1) * (sides + 1) + j;
                for (uint32_t index : {a, b, b + 1, b + 1, a + 1, a})
                    m_trunkIndices.push_back(index);
            }
    });
}

// Makes one upright square card per tip branch, standing on the branch's start and rising along
// its local Y axis. The cards have no index buffer, so each takes six vertices; Render counts on
// two triangles per entry in m_tips.
void ZPGoTree2::BuildTwigSprites()
{
    m_tips.clear();
    m_twigVertices.clear();
    if (!m_root)
        return;
    DepthFirst(*m_root, [&](const Tree2Node& node) {
        if (node.children.empty())
            m_tips.push_back(Tree2Tip{node.startPosition, node.startAngles});
    });
    m_twigVertices.reserve(m_tips.size() * 6);
    for (const Tree2Tip& tip : m_tips)
    {
        // One draw per tip sets both the width and the height of its card.
        const float s = Uniform(branchSizeMin, branchSizeMax);
        const Matrix4 m = EulerMatrix(tip.angles, tip.position);
        const Matrix4 n = EulerMatrix(tip.angles, Vector3(0.0f, 0.0f, 0.0f));
        const Vector3 a = Transform(Vector3(-s / 2, 0.0f, 0.0f), m);
        const Vector3 b = Transform(Vector3(-s / 2, s, 0.0f), m);
        const Vector3 c = Transform(Vector3(s / 2, s, 0.0f), m);
        const Vector3 d = Transform(Vector3(s / 2, 0.0f, 0.0f), m);
        // The third row of the rotation is the local Z axis, which is at right angles to the card.
        const Vector3 normal(n.m[8], n.m[9], n.m[10]);
        auto vertex = [&](const Vector3& p, float u, float v) {
            m_twigVertices.push_back(Tree2TrunkVertex{p.x, p.y, p.z, normal.x, normal.y, normal.z, u, v});
        };
        vertex(a, 0, 1);
        vertex(b, 0, 0);
        vertex(c, 1, 0);
        vertex(c, 1, 0);
        vertex(d, 1, 1);
        vertex(a, 0, 1);
    }
}

// Scatters leavesPerTrunk leaves around each tip and makes a four-vertex card for each leaf. All
// positions are drawn first and the card details afterwards, so the two loops cannot be merged
// without changing saved trees.
void ZPGoTree2::BuildLeaves()
{
    m_leafPositions.clear();
    m_leafVertices.clear();
    m_leafIndices.clear();
    if (!m_root)
        return;
    const float radius = leavesRadius;
    bool refused = false;
    DepthFirst(*m_root, [&](const Tree2Node& node) {
        if (!node.children.empty() || refused)
            return;
        // The cluster's centre lies branchSizeMin up the tip's local Y axis, the height of the
        // smallest possible twig card.
        const Vector3 centre = Transform(Vector3(0.0f, branchSizeMin, 0.0f),
                                         EulerMatrix(node.startAngles, node.startPosition));
        for (int32_t accepted = 0; accepted < leavesPerTrunk;)
        {
            // Draws a point in a cube and keeps it only if it lies in the sphere inside, which
            // spreads leaves evenly through the ball. About half the tries are kept, and each try
            // uses three draws. With a radius of 0 the first try is kept.
            const float dx = Uniform(-radius, radius);
            const float dy = Uniform(-radius, radius);
            const float dz = Uniform(-radius, radius);
            // Not above the radius: a radius that is not a number accepts
            // every draw rather than none.
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > radius)
                continue;
            if (m_leafPositions.size() >= Budget(TREE_MAX_ITEMS))
            {
                LogError("tree \"%s\": more than %u leaves refused", name.GetText(), TREE_MAX_ITEMS);
                // Makes the walk skip all remaining tips, so the refusal is logged once per
                // rebuild. The leaves placed so far are kept and drawn.
                refused = true;
                return;
            }
            m_leafPositions.push_back(Vector3(centre.x + dx, centre.y + dy, centre.z + dz));
            ++accepted;
        }
    });
    if (m_leafPositions.empty())
        return;
    struct Corner
    {
        float angle;
        int du, dv;
    };
    // The angles are the four diagonals, a quarter turn apart, from 5/4 of pi down to -1/4 of pi.
    // du and dv choose the matching corner of the texture tile.
    static const Corner kCorners[4] = {
        {3.9269907f, 0, 0}, {2.3561945f, 0, 1}, {0.7853982f, 1, 1}, {-0.7853982f, 1, 0}};
    const uint32_t tileX = uint32_t(leavesTileX), tileY = uint32_t(leavesTileY);
    m_leafVertices.reserve(m_leafPositions.size() * 4);
    for (const Vector3& leaf : m_leafPositions)
    {
        // A leaf uses nine draws: size, two values, two tile numbers, and one depth for each
        // corner.
        const float size = Uniform(leavesSizeMin, leavesSizeMax);
        // The first value runs from 0 to 10 and the second from 0.2 to 1. They are the same for
        // all four corners of a leaf.
        const float w1 = float(m_random.Next()) * 0.00030518509f;
        const float w2 = float(m_random.Next()) * 2.4414807e-05f + 0.2f;
        // Chooses one tile of the leaf texture. With 2 tiles across, a draw of 20000 gives 40000 /
        // 32767 = 1, so u runs from 0.5 to 1.
        const uint32_t tx = (uint32_t(m_random.Next()) * tileX) / 32767u;
        const uint32_t ty = (uint32_t(m_random.Next()) * tileY) / 32767u;
        for (const Corner& corner : kCorners)
        {
            // A small depth per corner, between 0 and a tenth of leavesSizeMax.
            const float depth = float(m_random.Next()) * 0.1f * leavesSizeMax * kTree2Unit;
            // All four vertices hold the leaf's centre, not a corner position; only the angle, the
            // texture corner and the depth tell them apart. The field order must match the leaf
            // declaration in LoadShaders.
            m_leafVertices.push_back(Tree2LeafVertex{leaf.x, leaf.y, leaf.z, float(tx + corner.du) / float(tileX),
                                                     float(ty + corner.dv) / float(tileY), depth, corner.angle, size,
                                                     w1, w2});
        }
    }
    m_leafIndices.reserve(m_leafPositions.size() * 6);
    // Two triangles from four vertices: leaf 1 uses 4, 5, 6 and 6, 7, 4.
    for (uint32_t k = 0; k < m_leafPositions.size(); ++k)
        for (uint32_t index : {4 * k, 4 * k + 1, 4 * k + 2, 4 * k + 2, 4 * k + 3, 4 * k})
            m_leafIndices.push_back(index);
}

namespace {

template <typename T>
bool FillVertexBuffer(IDirect3DVertexBuffer9*& buffer, const std::vector<T>& data, D3DPOOL pool, int line)
{
    // Empty data is not an error: the result is false and no buffer is made, which Render takes as
    // nothing to draw.
    if (data.empty() || !g_graphics)
        return false;
    const uint32_t bytes = uint32_t(data.size() * sizeof(T));
    if (FAILED(g_graphics->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, pool, buffer, kTree2Source, line)) ||
        !buffer)
        return false;
    void* out = nullptr;
    if (FAILED(buffer->Lock(0, bytes, &out, 0)) || !out)
    {
        // A buffer that cannot be filled is given back, so that undefined contents are never
        // drawn.
        g_graphics->ReleaseVertexBuffer(buffer);
        return false;
    }
    std::memcpy(out, data.data(), bytes);
    buffer->Unlock();
    return true;
}

// Works as FillVertexBuffer does, with 32-bit indices, since a large tree can pass the 65536
// vertices that 16-bit ones can reach.
bool FillIndexBuffer(IDirect3DIndexBuffer9*& buffer, const std::vector<uint32_t>& data, int line)
{
    if (data.empty() || !g_graphics)
        return false;
    const uint32_t bytes = uint32_t(data.size() * sizeof(uint32_t));
    if (FAILED(g_graphics->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_MANAGED, buffer,
                                             kTree2Source, line)) ||
        !buffer)
        return false;
    void* out = nullptr;
    if (FAILED(buffer->Lock(0, bytes, &out, 0)) || !out)
    {
        g_graphics->ReleaseIndexBuffer(buffer);
        return false;
    }
    std::memcpy(out, data.data(), bytes);
    buffer->Unlock();
    return true;
}

} // namespace

void ZPGoTree2::UploadBuffers()
{
    // The old buffers go even if no new ones can be made, because the arrays have already changed
    // and Render takes its counts from the arrays.
    ReleaseDeviceBuffers();
    if (m_deviceLost || !g_graphics || !g_graphics->GetDevice())
        return;
    // Indices are uploaded only when their vertices were, so an index buffer never stands alone.
    if (FillVertexBuffer(m_trunkVB, m_trunkVertices, D3DPOOL_DEFAULT, __LINE__))
        FillIndexBuffer(m_trunkIB, m_trunkIndices, __LINE__);
    FillVertexBuffer(m_twigVB, m_twigVertices, D3DPOOL_DEFAULT, __LINE__);
    if (FillVertexBuffer(m_leafVB, m_leafVertices, D3DPOOL_DEFAULT, __LINE__))
        FillIndexBuffer(m_leafIB, m_leafIndices, __LINE__);
}

uint32_t ZPGoTree2::CountBranches() const
{
    uint32_t count = 0;
    if (m_root)
        DepthFirst(*m_root, [&](const Tree2Node&) { ++count; });
    // The root is the trunk and is not counted as a branch.
    return count ? count - 1 : 0;
}

// ---------------------------------------------------------------------------
// Per frame

void ZPGoTree2::Process()
{
    m_time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    // With autoRebuild set the tree grows again on each update, so changed parameters show without
    // an explicit rebuild.
    if (autoRebuild)
        Rebuild();
    if (m_lods.empty() || !g_graphics)
        return;
    Vector3 eye;
    g_graphics->GetCameraPosition(&eye, nullptr, nullptr);
    const Vector3 at = worldMatrix.GetRow(3);
    const Vector3 d3 = at - eye;
    const float d = std::sqrt(Vec3Dot(d3, d3));
    int32_t chosen = -1;
    // Takes the last row whose distance is not beyond the camera's, so rows should be in rising
    // order of distance. With rows at 0 and 50, a camera 60 away takes the second and one 20 away
    // the first.
    for (int32_t i = int32_t(m_lods.size()) - 1; i >= 0; --i)
        if (!(m_lods[size_t(i)].distance > d))
        {
            chosen = i;
            break;
        }
    // Without a fitting row the present scale stays. The second test keeps the tree from growing
    // again on each update while the camera stays within one row.
    if (chosen < 0 || chosen == m_currentLod)
        return;
    m_currentLod = chosen;
    // RingSides reads the scale during Rebuild, so it must be set first.
    m_lodScale = m_lods[size_t(chosen)].scale;
    Rebuild();
}

bool ZPGoTree2::IsInFrustum(const Frustum& frustum)
{
    return frustum.TestBox(m_box, false);
}

void ZPGoTree2::DrawSkeleton()
{
    // The debug lines go through the graphics service's line drawing, which
    // this build does not draw; the skeleton is only walked.
}

void ZPGoTree2::Render()
{
    ZP_GEOMETRY* geometry = Geometry();
    if (!g_graphics || !g_graphics->GetDevice() || m_deviceLost)
        return;
    ZP_GRAPHICS& graphics = *g_graphics;
    IDirect3DDevice9* device = graphics.GetDevice();
    if (!graphics.GetFrustum().TestBox(m_box, false))
        return;
    // The trunk buffers are required for everything: without them neither twigs nor leaves are
    // drawn.
    if (!m_trunkVB || !m_trunkIB || !m_trunkDecl || !m_trunkDecl->GetDeclaration())
        return;
    const bool shadowPass = geometry && geometry->IsRenderingShadowMap();
    // The products are made before the transposes below; transposing worldView first would spoil
    // wvp. The transposed copies are the ones the shaders receive.
    Matrix4 worldView = MatrixMultiply(worldMatrix, graphics.GetViewMatrix());
    Matrix4 wvp = MatrixMultiply(worldView, graphics.GetProjectionMatrix());
    Matrix4 projection = graphics.GetProjectionMatrix();
    MatrixTranspose(worldView);
    MatrixTranspose(wvp);
    MatrixTranspose(projection);
    // Straight down, used when there is no geometry or no main light.
    Vector3 lightDirection(0.0f, -1.0f, 0.0f);
    if (geometry)
        if (ZPLight* light = geometry->GetMainLight())
            lightDirection = light->GetDirection();
    // Negated, so the shaders get the direction towards the light.
    const ZPShaderValue light =
        ZPShaderValue::Vector(-lightDirection.x, -lightDirection.y, -lightDirection.z, 1.0f);
    const ZPShaderValue helper = ZPShaderValue::Vector(m_time * 0.5f, 0.0f, 0.0f, 1.0f);
    graphics.SetObjectTransform(worldMatrix);
    if (!shadowPass)
    {
        if (geometry)
            geometry->SelectLights(&m_lights, false);
        if (showSkeleton)
            DrawSkeleton();
        if (drawTrunk && m_trunkVS && m_trunkPS)
        {
            m_trunkDecl->Apply();
            graphics.SetTexture(m_trunkTexture, 0);
            graphics.SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
            graphics.SetShaderConstant(20, light);
            graphics.SetVertexShader(m_trunkVS);
            graphics.SetPixelShader(m_trunkPS);
            graphics.BeginTechnique("model", -1);
            device->SetStreamSource(0, m_trunkVB, 0, sizeof(Tree2TrunkVertex));
            device->SetIndices(m_trunkIB);
            // The counts come from the arrays, not from the buffers, so each change to the arrays
            // must be followed by UploadBuffers, as Rebuild does.
            graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_trunkVertices.size()), 0,
                                          uint32_t(m_trunkIndices.size() / 3));
            // The first counter sums triangles and the second draw calls.
            g_drawCounters[0] += uint32_t(m_trunkIndices.size() / 3);
            g_drawCounters[1] += 1;
            graphics.EndTechnique("model", -1);
            // Twigs reuse the trunk's shaders, constants and vertex declaration, so they are drawn
            // inside this block and are hidden when drawTrunk is off.
            if (m_twigVB && m_branchTexture && drawBranches)
            {
                graphics.SetTexture(m_branchTexture, 0);
                graphics.BeginTechnique("branch", -1);
                device->SetStreamSource(0, m_twigVB, 0, sizeof(Tree2TrunkVertex));
                graphics.DrawPrimitive(D3DPT_TRIANGLELIST, 0, uint32_t(m_tips.size() * 2));
                g_drawCounters[0] += uint32_t(m_tips.size() * 2);
                g_drawCounters[1] += 1;
                graphics.EndTechnique("branch", -1);
            }
            graphics.SetVertexShader(nullptr);
            graphics.SetPixelShader(nullptr);
        }
        if (m_leafVB && m_leafIB && m_leavesTexture && m_leafVS && m_leafPS && drawLeaves && m_leafDecl)
        {
            // The leaf shaders get worldView and the projection as two matrices, where the trunk
            // shader gets their product.
            graphics.SetShaderConstant(13, ZPShaderValue::Matrix(worldView));
            graphics.SetShaderConstant(7, ZPShaderValue::Matrix(projection));
            graphics.SetShaderConstant(20, light);
            graphics.SetShaderConstant(64, helper);
            graphics.SetVertexShader(m_leafVS);
            graphics.SetPixelShader(m_leafPS);
            graphics.SetTexture(m_leavesTexture, 0);
            device->SetStreamSource(0, m_leafVB, 0, sizeof(Tree2LeafVertex));
            device->SetIndices(m_leafIB);
            m_leafDecl->Apply();
            graphics.BeginTechnique("leaves", -1);
            graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_leafVertices.size()), 0,
                                          uint32_t(m_leafPositions.size() * 2));
            g_drawCounters[0] += uint32_t(m_leafPositions.size() * 2);
            g_drawCounters[1] += 1;
            graphics.EndTechnique("leaves", -1);
            graphics.SetVertexShader(nullptr);
            graphics.SetPixelShader(nullptr);
        }
        return;
    }
    // The shadow map: the trunk and the leaves, no twigs.
    if (drawTrunk && m_trunkShadowVS && m_trunkShadowPS)
    {
        m_trunkDecl->Apply();
        graphics.SetShaderConstant(9, ZPShaderValue::Matrix(wvp));
        graphics.SetVertexShader(m_trunkShadowVS);
        graphics.SetPixelShader(m_trunkShadowPS);
        device->SetStreamSource(0, m_trunkVB, 0, sizeof(Tree2TrunkVertex));
        device->SetIndices(m_trunkIB);
        graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_trunkVertices.size()), 0,
                                      uint32_t(m_trunkIndices.size() / 3));
        g_drawCounters[0] += uint32_t(m_trunkIndices.size() / 3);
        g_drawCounters[1] += 1;
    }
    if (m_leafVB && m_leafIB && m_leavesTexture && m_leafShadowVS && m_leafShadowPS && drawLeaves && m_leafDecl)
    {
        graphics.SetShaderConstant(13, ZPShaderValue::Matrix(worldView));
        graphics.SetShaderConstant(7, ZPShaderValue::Matrix(projection));
        graphics.SetShaderConstant(20, light);
        graphics.SetShaderConstant(64, helper);
        graphics.SetVertexShader(m_leafShadowVS);
        graphics.SetPixelShader(m_leafShadowPS);
        graphics.SetTexture(m_leavesTexture, 0);
        device->SetStreamSource(0, m_leafVB, 0, sizeof(Tree2LeafVertex));
        device->SetIndices(m_leafIB);
        m_leafDecl->Apply();
        // The second technique is opened inside the first, and the two are closed in reverse order
        // below.
        graphics.BeginTechnique("nocull", -1);
        graphics.BeginTechnique("leaves", -1);
        graphics.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, uint32_t(m_leafVertices.size()), 0,
                                      uint32_t(m_leafPositions.size() * 2));
        g_drawCounters[0] += uint32_t(m_leafPositions.size() * 2);
        g_drawCounters[1] += 1;
        graphics.EndTechnique("leaves", -1);
        graphics.EndTechnique("nocull", -1);
    }
    graphics.SetVertexShader(nullptr);
    graphics.SetPixelShader(nullptr);
}

// ---------------------------------------------------------------------------
// Scene, placement, rays

void ZPGoTree2::AddToScene()
{
    // RemoveFromScene chooses its geometry by the same rule and passes the same second argument,
    // so the two must be changed together.
    if (m_owner)
        m_owner->AddObjectToScene(this, 1);
    else if (g_geometry)
        g_geometry->AddObjectToScene(this, 1);
}

void ZPGoTree2::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 1);
    else if (g_geometry)
        g_geometry->RemoveObjectFromScene(this, 1);
}

void ZPGoTree2::SetPosition(const Vector3& p)
{
    ZPIGObject::SetPosition(p);
    // The mesh is in tree space, so a move needs no rebuild: the box follows the new matrix, its
    // world extents are updated, and the lights are collected again for the new place.
    m_box.SetTransform(worldMatrix);
    m_box.UpdateWorldExtents();
    FreeRenderData();
}

// Despite its name it frees no buffers: it empties the light list and collects the nearest lights
// for the tree's present position. Render passes that list on to SelectLights.
void ZPGoTree2::FreeRenderData()
{
    m_lights.SetSize(0);
    if (ZP_GEOMETRY* geometry = Geometry())
        geometry->CollectNearestLights(m_lights, uid, worldMatrix.GetRow(3), 3);
}

// Tests the box and not the mesh, so a ray through a gap between branches counts as a hit.
float ZPGoTree2::RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit)
{
    return m_box.IntersectSegment(start, end, hit, true);
}

float ZPGoTree2::PickByRay(ZPUID& out, const Vector3& start, const Vector3& end, Vector3* hit)
{
    const float d = m_box.IntersectSegment(start, end, hit, true);
    // The id is written only on a hit, so the caller's value stays when the ray misses.
    if (d > 0.0f)
        out = uid;
    return d;
}

const char* ZPGoTree2::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kTree2Pages);
}

// ---------------------------------------------------------------------------
// Text block

namespace {

// The cast is unchecked; the field callbacks that use it must only be handed objects of this
// class.
ZPGoTree2& Tree2Of(ZPIGObject& object)
{
    return static_cast<ZPGoTree2&>(object);
}

} // namespace

// The one table behind reading, writing, copying and the editor controls of the block's values.
// Texture names go through their setters when read or copied, so the texture is loaded along with
// the name. The seed is among the fields, which is why a saved tree grows back the same.
GoFieldTable ZPGoTree2::Fields()
{
    using T = ZPGoTree2;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&T::levelTrunks>(kTree2KeyLevelTrunks, "leveltrunks"),
        GoMemberField<&T::trunkTextureName>(kTree2KeyTrunkTexture, "trunktexture")
            .Reads([](ZPIGObject& o, const GoValue& v) { Tree2Of(o).SetTrunkTexture(v.text.GetText()); })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                Tree2Of(to).SetTrunkTexture(static_cast<const T&>(from).trunkTextureName.GetText());
            }),
        GoMemberField<&T::branchTextureName>(kTree2KeyBranchTexture, "branchtexture")
            .Reads([](ZPIGObject& o, const GoValue& v) { Tree2Of(o).SetBranchTexture(v.text.GetText()); })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                Tree2Of(to).SetBranchTexture(static_cast<const T&>(from).branchTextureName.GetText());
            }),
        GoMemberField<&T::leavesTextureName>(kTree2KeyLeavesTexture, "leavestexture")
            .Reads([](ZPIGObject& o, const GoValue& v) { Tree2Of(o).SetLeavesTexture(v.text.GetText()); })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                Tree2Of(to).SetLeavesTexture(static_cast<const T&>(from).leavesTextureName.GetText());
            }),
        GoMemberField<&T::parentRadiusCheck>(kTree2KeyParentRadiusCheck, "parentradiuscheck").Check(1006),
        GoMemberField<&T::seed>(kTree2KeyRand, "dwrand"),
        GoMemberField<&T::leavesPerTrunk>(kTree2KeyLeavesPerTrunk, "leavespertrunk"),
        GoMemberField<&T::leavesRadius>(kTree2KeyLeavesRadius, "leavesradius").Edit(1017, "%0.3f"),
        GoMemberField<&T::branchSizeMin>(kTree2KeyBranchSizeMin, "branchsizemin").Edit(1012, "%0.3f"),
        GoMemberField<&T::branchSizeMax>(kTree2KeyBranchSizeMax, "branchsizemax").Edit(1013, "%0.3f"),
        GoMemberField<&T::leavesSizeMin>(kTree2KeyLeavesSizeMin, "leavessizemin").Edit(1014, "%0.3f"),
        GoMemberField<&T::leavesSizeMax>(kTree2KeyLeavesSizeMax, "leavessizemax").Edit(1015, "%0.3f"),
        GoMemberField<&T::leavesTileX>(kTree2KeyLeavesTileX, "leavestilex"),
        GoMemberField<&T::leavesTileY>(kTree2KeyLeavesTileY, "leavestiley"),
        // "treelod DISTANCE, SCALE;" a row each, as many as a tree keeps.
        GoCustomField(
            kTree2KeyTreeLod, "treelod",
            [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                char pair[96];
                for (const Tree2Lod& row : Tree2Of(o).m_lods)
                {
                    std::snprintf(pair, sizeof pair, "%f, %f", double(row.distance), double(row.scale));
                    GoValue value;
                    value.text = pair;
                    WriteGoLine(o, "treelod", GoFieldKind::Word, value, buffer, length, ';');
                }
            },
            [](ZPIGObject& o, ZP_PARSER& parser) {
                Tree2Lod row;
                row.distance = parser.GetFloat();
                // Steps over the comma between the two numbers.
                parser.GetToken();
                row.scale = parser.GetFloat();
                // Rows are appended, so the list must be emptied before a block is read. Rows past
                // the limit are parsed but dropped, which keeps the parser in step.
                if (Tree2Of(o).m_lods.size() < TREE_MAX_ITEMS)
                    Tree2Of(o).m_lods.push_back(row);
                return true;
            })
            .CopiedBy([](const ZPIGObject& from, ZPIGObject& to) {
                Tree2Of(to).m_lods = static_cast<const T&>(from).m_lods;
            }),
        GoTrackListField<&T::m_tracks>(PS_SPLINE_TRACK),
        GoSharedAttributes(),
        // An older keyword, read and dropped.
        GoCustomField(kTree2KeySegment, "dwsegment", nullptr, [](ZPIGObject&, ZP_PARSER&) { return true; }),
    };
    return rows;
}

void ZPGoTree2::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoTree2::ReadTreeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoTree2::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    // The constructor has already put in a default row, and reading appends; without this the
    // default would stay in front of the block's own rows.
    m_lods.clear();
    ReadBlock(newUid, parser, links, reader, false, &ZPGoTree2::ReadTreeKey);
    ResampleTracks();
    // The LOD row is chosen again by the next update.
    m_currentLod = m_lods.empty() ? 0 : -1;
    m_lodScale = 1.0f;
    Rebuild();
    return true;
}

bool ZPGoTree2::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // An object marked as not saved is skipped, and that counts as success.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoTree2\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

// ---------------------------------------------------------------------------
// Copying and templates

bool ZPGoTree2::CopyParametersTo(ZPGoTree2* target)
{
    if (!target)
        return false;
    // The seed is copied with the other fields, so the target grows the same tree.
    CopyGoFields(Fields(), *this, *target);
    // The editing and drawing switches no line holds.
    target->autoRebuild = autoRebuild;
    target->showSkeleton = showSkeleton;
    target->drawTrunk = drawTrunk;
    target->drawBranches = drawBranches;
    target->drawLeaves = drawLeaves;
    target->ResampleTracks();
    target->Rebuild();
    return true;
}

// Searches the template folder once and keeps the bare names, without path or extension. Until
// g_modifications exists the list stays unfilled, and a later call tries again. The result refers
// to the shared list, which ForgetTemplateNames empties.
const std::vector<CString>& ZPGoTree2::GetTemplateNames()
{
    TemplateList& list = Templates();
    if (!list.filled && g_modifications)
    {
        CDynamicArray<CString> files;
        g_modifications->FindFiles(kTree2TemplateFolder, "scene", files, false);
        for (uint32_t i = 0; i < files.GetCount(); ++i)
        {
            CString entry = files[i];
            entry.StripPath();
            entry.RemoveExtension();
            list.names.push_back(entry);
        }
        list.filled = true;
    }
    return list.names;
}

void ZPGoTree2::ForgetTemplateNames()
{
    Templates().names.clear();
    Templates().filled = false;
}

void ZPGoTree2::ApplyTemplate()
{
    const std::vector<CString>& names = GetTemplateNames();
    // The index comes from an earlier list selection and the list may have changed since, so it is
    // checked against the present names.
    if (m_templateIndex < 0 || size_t(m_templateIndex) >= names.size() || !TemplateLoader())
        return;
    char path[512];
    // Puts back the folder and extension that GetTemplateNames removed: a name "oak" becomes
    // "Resources\TreesTemplate\oak.scene".
    std::snprintf(path, sizeof path, "%s%s.scene", kTree2TemplateFolder, names[size_t(m_templateIndex)].GetText());
    TemplateLoader()(path, this);
    if (g_sceneGraph)
    {
        g_sceneGraph->NotifyObjectChanged(&uid, 0);
        g_sceneGraph->RefreshEditor();
    }
}

// ---------------------------------------------------------------------------
// Editor panels

namespace {

constexpr uint32_t kTree2FindControl = 9402;
constexpr int32_t kTree2Clicked = 2;
constexpr int32_t kTree2TextEntered = 15;
constexpr int32_t kTree2ListSelection = 1023;
constexpr int32_t kTree2FileChosen = 8000;

} // namespace

void ZPGoTree2::FillEditorPanel(int32_t panel)
{
    // Remembered so that OnEditorEvent can fill the two detail boxes when another row is selected.
    m_panel = panel;
    if (!g_gui)
        return;
    // Asks the panel for the index of a control by its id; the calls below need that index, not
    // the id.
    auto control = [&](int32_t id) { return int32_t(g_gui->SendMessageByIndex(panel, kTree2FindControl, id, 0)); };
    auto text = [&](int32_t id, const char* format, auto value) {
        char line[128];
        std::snprintf(line, sizeof line, format, value);
        g_gui->SetTextByIndex(control(id), line);
    };
    auto check = [&](int32_t id, bool on) { g_gui->SendMessageByIndex(control(id), 4002, on ? 1 : 0, 0); };
    text(1002, "%d", levelTrunks);
    g_gui->SetTextByIndex(control(1003), trunkTextureName.GetText());
    // The block's switches and sizes.
    FillGoFieldControls(Fields(), *this, panel);
    check(1005, showSkeleton);
    check(1008, autoRebuild);
    g_gui->SetTextByIndex(control(1010), branchTextureName.GetText());
    text(1016, "%d", leavesPerTrunk);
    check(1018, drawTrunk);
    check(1019, drawBranches);
    check(1020, drawLeaves);
    g_gui->SetTextByIndex(control(1021), leavesTextureName.GetText());
    text(1023, "%d", leavesTileX);
    text(1024, "%d", leavesTileY);
    const int32_t lodList = control(1100);
    g_gui->SendMessageByIndex(lodList, 1008, 0, 0);
    // The list shows just the distances, in the order of m_lods, so a selected line is directly an
    // index into m_lods.
    for (const Tree2Lod& row : m_lods)
    {
        char line[64];
        std::snprintf(line, sizeof line, "%f", double(row.distance));
        g_gui->SendMessageByIndex(lodList, 1000, reinterpret_cast<intptr_t>(line), 0);
    }
    g_gui->SendMessageByIndex(lodList, 1011, m_selectedLod, 0);
    if (m_selectedLod >= 0 && size_t(m_selectedLod) < m_lods.size())
    {
        text(1104, "%0.3f", double(m_lods[size_t(m_selectedLod)].distance));
        text(1105, "%0.3f", double(m_lods[size_t(m_selectedLod)].scale));
    }
    const int32_t templates = control(1106);
    g_gui->SendMessageByIndex(templates, 1008, 0, 0);
    for (const CString& entry : GetTemplateNames())
        g_gui->SendMessageByIndex(templates, 1000, reinterpret_cast<intptr_t>(entry.GetText()), 0);
}

// Handles the block's own fields first, then clicks, typed text, chosen files and list selections.
// It returns false on every path, whether or not the event was used.
bool ZPGoTree2::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    auto refresh = [] {
        if (g_sceneGraph)
            g_sceneGraph->RefreshEditor();
    };
    // The block's switches and sizes: the tree grows again with them.
    if (OnGoFieldEvent(Fields(), *this, message, window, control, value))
    {
        refresh();
        Rebuild();
        return false;
    }
    if (message == kTree2Clicked)
    {
        switch (control)
        {
        case 1000: Rebuild(); break;
        // The three texture buttons register the tree for a later message along with the button's
        // id. That id comes back as value in the file message below and tells which texture to
        // set.
        case 1004:
        case 1011:
        case 1022:
            if (g_gui)
                g_gui->SetMessageHookTarget(this, control);
            break;
        case 1005: showSkeleton = value != 0; refresh(); Rebuild(); break;
        case 1008: autoRebuild = value != 0; refresh(); Rebuild(); break;
        case 1007: seed = int32_t(GetTickCount()); Rebuild(); break;
        // The three drawing switches need no rebuild, because Render tests them each time it
        // draws.
        case 1018: drawTrunk = value != 0; refresh(); break;
        case 1019: drawBranches = value != 0; refresh(); break;
        case 1020: drawLeaves = value != 0; refresh(); break;
        case 1101:
            if (m_lods.size() < TREE_MAX_ITEMS)
                m_lods.push_back(Tree2Lod{m_newLodDistance, 1.0f});
            refresh();
            break;
        case 1102:
            if (m_selectedLod >= 0 && size_t(m_selectedLod) < m_lods.size())
                m_lods.erase(m_lods.begin() + m_selectedLod);
            refresh();
            break;
        case 1107: ApplyTemplate(); break;
        default: break;
        }
        return false;
    }
    if (message == kTree2TextEntered && g_gui)
    {
        // One byte longer than the length passed on and filled with zeros, so the text stays
        // terminated at 512 characters.
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        // Text that is not a number becomes 0; for the counts below, ClampParameters then raises
        // that to 1 during Rebuild.
        const float number = float(std::atof(text));
        switch (control)
        {
        case 1002: levelTrunks = std::atoi(text); break;
        case 1016: leavesPerTrunk = int32_t(number); break;
        case 1023: leavesTileX = int32_t(number); break;
        case 1024: leavesTileY = int32_t(number); break;
        // Only remembered: it becomes the distance of the next row that is added.
        case 1103: m_newLodDistance = number; refresh(); return false;
        case 1104:
            if (m_selectedLod >= 0 && size_t(m_selectedLod) < m_lods.size())
                m_lods[size_t(m_selectedLod)].distance = number;
            break;
        case 1105:
            if (m_selectedLod >= 0 && size_t(m_selectedLod) < m_lods.size())
                m_lods[size_t(m_selectedLod)].scale = number;
            // The scale in use was taken from the old row, so Process is made to choose again; it
            // then sets the new scale and rebuilds. That is why this case returns without a
            // Rebuild of its own.
            m_currentLod = -1;
            refresh();
            return false;
        default: return false;
        }
        refresh();
        Rebuild();
        return false;
    }
    if (message == kTree2FileChosen && g_gui && window >= 0)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        // value holds the id of the button that asked for the file, the same ids as in the click
        // cases above.
        if (value == 1004)
            SetTrunkTexture(text);
        else if (value == 1011)
            SetBranchTexture(text);
        else if (value == 1022)
            SetLeavesTexture(text);
        return false;
    }
    if (message == kTree2ListSelection)
    {
        if (control == 1100)
        {
            // A cleared selection arrives as a negative number and is treated as the first row.
            m_selectedLod = value < 0 ? 0 : value;
            if (g_gui && m_panel >= 0 && size_t(m_selectedLod) < m_lods.size())
            {
                char line[64];
                std::snprintf(line, sizeof line, "%0.3f", double(m_lods[size_t(m_selectedLod)].distance));
                g_gui->SetTextByIndex(int32_t(g_gui->SendMessageByIndex(m_panel, kTree2FindControl, 1104, 0)), line);
                std::snprintf(line, sizeof line, "%0.3f", double(m_lods[size_t(m_selectedLod)].scale));
                g_gui->SetTextByIndex(int32_t(g_gui->SendMessageByIndex(m_panel, kTree2FindControl, 1105, 0)), line);
            }
        }
        else if (control == 1106)
            m_templateIndex = value < 0 ? 0 : value;
    }
    return false;
}
