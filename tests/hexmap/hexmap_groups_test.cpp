// Placed hex objects batched per block: render flags from model attributes,
// batching by material, flags and land kind, the dwarf lift, paint-set
// meshes, group bounds and object heights.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_groups.h"
#include "hexmap/zp_hexmap_settings.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "geometry/zp_geometry.h"
#include "mesh/zp_rc_mesh.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A model with attributes, a box and a texture set of its own.
class TestModel : public ZPMeshResource
{
public:
    // The box stands on the model's origin: centre and half extent share halfHeight, so a
    // halfHeight of 2 spans y from 0 to 4. The bounds tests rely on this and on the half unit to
    // each side.
    explicit TestModel(int32_t textures, float halfHeight = 0.5f) : m_textures(textures)
    {
        box.localCentre = Vector3(0.0f, halfHeight, 0.0f);
        box.extents = Vector3(0.5f, halfHeight, 0.5f);
        box.Reset();
    }
    int32_t GetTextureCount() override { return m_textures; }
    // Returns the address of the model's own member, so two models never report the same texture
    // set. That difference alone keeps otherwise equal models in separate batches.
    void* GetFirstTextureSet() override { return &m_set; }

private:
    int32_t m_textures;
    int m_set = 0;
};

class HexGroups : public ::testing::Test
{
protected:
    // The map is built from the address of geometry, so geometry has to stay declared before map.
    // The destructor resets the map first, while geometry is still alive.
    HexGroups() : map(std::make_unique<ZPHexmap>(&geometry))
    {
        // Paint set 5 is the only one given raised ground here; the lift test puts its cell on it.
        map->config.paintSets[5].raisedGround = 1;
        // Sixteen columns give eight blocks to a row, so block 0 holds cells 0, 1, 16 and 17, and
        // cell 5 lies in block 2.
        map->SetSize(16, 16);  // blocks of 2 x 2 cells
        ZPHexObjectType tree;
        tree.name = "tree";
        tree.flags = HEXOBJ_TREE;
        map->config.objectTypes.Add(tree);
    }
    ~HexGroups() override { map.reset(); }

    // The raw pointer is taken before the move, because the geometry's mesh list owns the model
    // afterwards. Tests reach a model through models in the order of the AddModel calls, for
    // example to set attributes, and use the returned id as the mesh id.
    int32_t AddModel(const char* name, int32_t textures = 1, float halfHeight = 0.5f)
    {
        auto model = std::make_unique<TestModel>(textures, halfHeight);
        models.push_back(model.get());
        return geometry.meshes.AddNamedVirtualMesh(name, std::move(model));
    }
    // Type 0 ("tree") shows mesh on every paint set.
    void TreeMesh(int32_t mesh)
    {
        // Every paint set gets the mesh, so a test can change a cell's land without losing its
        // object.
        for (ZPHexTypeMesh& m : map->config.objectTypes[0].meshes)
            m.meshId = mesh;
    }
    const HexObjectGroup& Group(uint32_t block) { return *map->GetObjectGroup(block); }

    ZP_GEOMETRY geometry;
    // Borrowed pointers; they must not be deleted here or used after geometry is gone.
    std::vector<TestModel*> models;
    std::unique_ptr<ZPHexmap> map;
};

} // namespace

// Each row puts at most one attribute on an empty set, so the expected value shows the effect of
// that attribute, the texture count or the forced shadows alone.
TEST(HexRenderFlags, AttributesSetTheirBits)
{
    struct Row
    {
        const char* name;
        // For several attributes presence is enough: "alpha" with value 0 still sets 0x0001. For
        // others the value decides: "shadow_caster" needs a non-zero one, "render" sets its bit at
        // 0 and not at 1, and "sm_alpha_mask" picks 0x0040 for 1 and 0x0080 for 2.
        int32_t value;
        // Two textures set 0x0008; with one or none the bit stays clear.
        int32_t textures;
        // Forcing turns on both shadow bits, 0x0002 and 0x0004, which gives 0x0006 in the last
        // row. An explicit zero then takes its own bit away: "shadow_caster" 0 leaves 0x0004.
        int32_t force;
        uint32_t flags;
    };
    const Row rows[] = {
        {nullptr, 0, 1, 0, 0x0000},
        {"alpha", 0, 1, 0, 0x0001},
        {"shadow_caster", 1, 1, 0, 0x0002},
        {"shadow_caster", 0, 1, 0, 0x0000},
        {"shadow_receiver", 3, 1, 0, 0x0004},
        {"shadow_caster", 0, 1, 1, 0x0004},  // forced, then cleared by the zero value
        {"shadow_receiver", 0, 1, 1, 0x0002},
        {nullptr, 0, 2, 0, 0x0008},
        {"render", 0, 1, 0, 0x0010},
        {"render", 1, 1, 0, 0x0000},
        {"dlighting", 0, 1, 0, 0x0020},
        {"sm_alpha_mask", 1, 1, 0, 0x0040},
        {"sm_alpha_mask", 2, 1, 0, 0x0080},
        {"static_tree", 0, 1, 0, 0x0200},
        {"hex", 0, 1, 0, 0x0400},
        {"twosided", 0, 1, 0, 0x0800},
        {"self_illumination", 0, 1, 0, 0x1000},
        {"not_tree", 0, 1, 0, 0x2000},
        {"specular", 0, 1, 0, 0x4000},
        {"reflection", 0, 1, 0, 0x8000},
        {nullptr, 0, 0, 1, 0x0006},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(testing::Message() << (r.name ? r.name : "-") << " " << r.value << " " << r.textures);
        // The setting is a global that HexRenderFlags reads without being passed it, so each row
        // has to set its own value before the call.
        ScopedValue<int32_t> force(g_hexmapSettings.ForceSelfShadows, r.force);
        ZP_ATTRIBUTES a;
        if (r.name)
            a.SetInt(r.name, r.value);
        EXPECT_EQ(HexRenderFlags(a, r.textures), r.flags);
    }
}

// Mesh and type are the same in all three cells, so only the land kind can separate them: cells 0
// and 1 share the first batch and cell 16 gets the second.
TEST_F(HexGroups, EqualObjectsOfOneLandKindShareABatch)
{
    const int32_t tree = AddModel("tree");
    TreeMesh(tree);
    // Cells 0, 1 and 16 lie in block 0; cell 16 on another land kind.
    for (uint32_t c : {0u, 1u, 16u})
        map->cells[c].objectType = 0;
    map->cells[16].paintSet = 2;
    ASSERT_TRUE(map->RebuildAllPaintSetMeshes());
    const HexObjectGroup& g = Group(map->GetCell(0).block);
    // Guards the premise: cell 16 is column 0 of row 1, inside the same 2 x 2 block. In another
    // block it would be missing from this group whatever its land kind.
    ASSERT_EQ(map->GetCell(16).block, map->GetCell(0).block);
    ASSERT_EQ(g.batches.size(), 2u);
    EXPECT_EQ(g.batches[0]->instances.size(), 2u);
    EXPECT_EQ(g.batches[0]->landKind, 0);
    EXPECT_EQ(g.batches[0]->typeFlags, HEXOBJ_TREE);
    EXPECT_EQ(g.batches[1]->instances.size(), 1u);
    EXPECT_EQ(g.batches[1]->landKind, 2);
    // Each instance stands on its cell centre.
    const HexObjectInstance& second = *g.batches[0]->instances[1];
    // Instances keep the order of the cells, so the second one belongs to cell 1.
    EXPECT_EQ(second.cell, 1);
    // Row 3 of the matrix holds the translation, with x in column 0 and z in column 2.
    EXPECT_FLOAT_EQ(second.matrix(3, 0), map->GetCell(1).center[0]);
    EXPECT_FLOAT_EQ(second.matrix(3, 2), map->GetCell(1).center[2]);
    EXPECT_TRUE(second.shown);
    EXPECT_FALSE(second.underground);
}

TEST_F(HexGroups, MaterialAndRenderFlagsSplitBatchesAndAZeroRenderIsStillBatched)
{
    const int32_t plain = AddModel("plain");
    const int32_t hidden = AddModel("hidden");
    const int32_t other = AddModel("other");
    models[1]->attributes.SetInt("render", 0);
    HexObjectGroup& g = *map->GetObjectGroup(0);
    // The group is filled by hand without a rebuild, so the test sets its owner before the first
    // instance is added.
    g.owner = &geometry;
    const Matrix4 m;
    // The three meshes differ in render flags or texture set. Id 99 belongs to no mesh added here,
    // so its call must fail and leave neither a batch nor an instance behind.
    const int32_t a[2] = {plain, 0}, b[2] = {hidden, 0}, c[2] = {other, 0}, none[2] = {99, 0};
    EXPECT_TRUE(map->AddObjectInstance(g, a, m, 0, 0, 0, false));
    EXPECT_TRUE(map->AddObjectInstance(g, b, m, 0, 0, 1, false));
    EXPECT_TRUE(map->AddObjectInstance(g, c, m, 0, 0, 2, false));  // its own texture set
    // Same mesh as the first call, but the type flag differs, so it opens a fourth batch instead
    // of joining the first.
    EXPECT_TRUE(map->AddObjectInstance(g, a, m, HEXOBJ_UNDERGROUND, 0, 3, false));
    EXPECT_FALSE(map->AddObjectInstance(g, none, m, 0, 0, 4, false));
    ASSERT_EQ(g.batches.size(), 4u);
    // A zero "render" only marks the batch; its instance is still kept and counted.
    EXPECT_EQ(g.batches[1]->renderFlags, uint32_t(HEXRENDER_NO_RENDER));
    EXPECT_TRUE(g.batches[3]->instances[0]->underground);
    EXPECT_EQ(g.InstanceCount(), 4u);
}

TEST_F(HexGroups, UvAnimationAndTheCustomShaderComeFromTheModel)
{
    const int32_t id = AddModel("water_mill");
    ZP_ATTRIBUTES& a = models[0]->attributes;
    // The digit at the end of the name selects the entry of uvAnimation, so entry 1 is enabled and
    // entry 0 stays off. The attributes have to be in place before the instance is added.
    a.SetInt("animateuv1", 1);
    a.SetFloat("animateuvdeltau1", 0.25f);
    a.SetFloat("animateuvdeltav1", -0.5f);
    a.SetString("hshader", "mill");
    HexObjectGroup& g = *map->GetObjectGroup(0);
    g.owner = &geometry;
    const int32_t uid[2] = {id, 0};
    ASSERT_TRUE(map->AddObjectInstance(g, uid, Matrix4(), 0, 0, 0, false));
    const HexObjectInstance& inst = *g.batches[0]->instances[0];
    EXPECT_FALSE(inst.uvAnimation[0].enabled);
    EXPECT_TRUE(inst.uvAnimation[1].enabled);
    EXPECT_FLOAT_EQ(inst.uvAnimation[1].du, 0.25f);
    EXPECT_FLOAT_EQ(inst.uvAnimation[1].dv, -0.5f);
    const HexmapRenderProxy& batch = *g.batches[0];
    // The "hshader" value goes into both file names: "mill" gives HexmapObj_mill.fx for the vertex
    // shader and HexmapObj_millPS.fx for the pixel shader. Only entry 0 of each is asked for.
    EXPECT_STREQ(batch.vertexShaders[0].file.GetText(), "system\\shaders\\HexmapObj_mill.fx");
    EXPECT_STREQ(batch.pixelShaders[0].file.GetText(), "system\\shaders\\HexmapObj_millPS.fx");
    EXPECT_STREQ(batch.vertexShaders[0].defines.GetText(), "");
    EXPECT_FALSE(batch.vertexShaders[1].asked);
    EXPECT_FALSE(batch.pixelShaders[1].asked);
}

// The full rebuild lifts an object on raised ground, while the rebuild of a single block puts it
// at height 0. Both run on the same cell to show the difference.
TEST_F(HexGroups, BlockRebuildsSkipThe81stAndTheDwarfLift)
{
    ScopedValue<float> lift(g_hexmapSettings.DwarvesGroundLiftUp, 0.2f);
    ScopedValue<int32_t> objects(g_hexmapSettings.DwarvesObjectsLiftUp, 1);
    TreeMesh(AddModel("tree"));
    map->cells[5].paintSet = 5;
    map->cells[5].objectType = 0;
    map->cells[5].plainGround = 1;  // keeps its raised ground
    const uint32_t block = map->GetCell(5).block;
    ASSERT_TRUE(map->RebuildAllPaintSetMeshes());
    ASSERT_EQ(Group(block).InstanceCount(), 1u);
    // The object stands 0.01 above the ground lift: 0.2 + 0.01 = 0.21.
    EXPECT_NEAR(Group(block).batches[0]->instances[0]->matrix(3, 1), 0.21f, 1e-6f);
    // Index 81 is refused, and the group built before keeps its instance.
    EXPECT_FALSE(map->RebuildPaintSetMesh(81));
    EXPECT_EQ(Group(block).InstanceCount(), 1u);
    // A block rebuild replaces the instances and does not add to them, so the count stays at 1
    // while the height drops from 0.21 to 0.
    ASSERT_TRUE(map->RebuildPaintSetMesh(block));
    ASSERT_EQ(Group(block).InstanceCount(), 1u);
    EXPECT_EQ(Group(block).batches[0]->instances[0]->matrix(3, 1), 0.0f);
}

// All four cells of block 0 hold an object, but only cell 16 may be drawn: cell 0 has an invisible
// type, cell 1 is marked as a game object and cell 17 has no valid variant.
TEST_F(HexGroups, HiddenTypesGameObjectsAndVariantsChooseWhatIsDrawn)
{
    const int32_t tree = AddModel("tree");
    const int32_t partA = AddModel("cliff_a");
    const int32_t partB = AddModel("cliff_b");
    TreeMesh(tree);
    ZPHexObjectType invisible;
    invisible.name = "marker";
    invisible.flags = HEXOBJ_INVISIBLE;
    // The marker has a valid mesh, so nothing but its flag can keep it from being drawn.
    invisible.meshes[0].meshId = tree;
    map->config.objectTypes.Add(invisible);
    ZPHexObjectType cliff;
    cliff.name = "cliff";
    cliff.severalParts = 1;
    cliff.partMeshes.SetSize(2);
    cliff.partMeshes[0].meshId = partA;
    cliff.partMeshes[1].meshId = partB;
    map->config.objectTypes.Add(cliff);
    map->cells[0].objectType = 1;  // invisible
    map->cells[1].objectType = 0;
    map->cells[1].gameObject = 1;
    map->cells[16].objectType = 2;
    // The variant is an index into partMeshes, so 1 picks the second part; the -1 of cell 17 picks
    // none.
    map->cells[16].objectVariant = 1;
    map->cells[17].objectType = 2;
    map->cells[17].objectVariant = -1;
    map->RebuildAllPaintSetMeshes();
    const HexObjectGroup& g = Group(0);
    ASSERT_EQ(g.InstanceCount(), 1u);
    EXPECT_EQ(g.batches[0]->instances[0]->uid[0], partB);
    EXPECT_EQ(g.batches[0]->instances[0]->cell, 16);
    // The variant-list flag makes the instance underground.
    EXPECT_TRUE(g.batches[0]->instances[0]->underground);
}

TEST_F(HexGroups, GroupBoundsAreTheUnionWidenedByOneAcross)
{
    TreeMesh(AddModel("tree", 1, 2.0f));
    map->cells[0].objectType = 0;
    map->cells[1].objectType = 0;
    map->RebuildAllPaintSetMeshes();
    const OrientedBox& b = Group(0).bounds;
    // Each model reaches 0.5 to the side of its centre and the group adds 1 more. With centres d
    // apart, the half extent in x is d / 2 + 1.5.
    const float x0 = map->GetCell(0).center[0] - 0.5f - 1.0f, x1 = map->GetCell(1).center[0] + 0.5f + 1.0f;
    EXPECT_NEAR(b.worldCentre.x, (x0 + x1) * 0.5f, 1e-4f);
    EXPECT_NEAR(b.extents.x, (x1 - x0) * 0.5f, 1e-4f);
    EXPECT_NEAR(b.worldCentre.y, 2.0f, 1e-4f);
    EXPECT_NEAR(b.extents.y, 2.0f, 1e-4f);  // y is not widened
    // An empty group keeps a zero box.
    EXPECT_EQ(Group(3).bounds.extents, Vector3());
}

TEST_F(HexGroups, MeshPaintSetsPlaceTheVariantOfEachCellAndDropMissingMeshes)
{
    // Registered under the very name that entry 4 of the paint set carries, so the lookup by name
    // can find it.
    const int32_t shore = AddModel("resources\\hexagons\\models\\shore.mesh", 1, 0.25f);
    ZPHexPaintSet& sea = map->config.paintSets[7];
    sea.hasMeshes = 1;
    sea.meshes.SetSize(5);
    sea.meshes[0].name = "missing.mesh";
    sea.meshes[4].name = "resources\\hexagons\\models\\shore.mesh";
    for (uint32_t c : {0u, 1u, 2u})
        map->cells[c].paintSet = 7;
    map->cells[0].meshVariant = 4;
    map->cells[0].meshRotation = 2;
    map->cells[1].meshVariant = 0;  // missing
    map->cells[2].meshVariant = 9;  // beyond the list
    HexObjectGroup group;
    const uint32_t list[] = {0, 1, 2};
    // The group is a local one, not a block of the map. Of the three cells only cell 0 has a
    // usable mesh, and the other two are left out without making the call fail.
    ASSERT_TRUE(map->BuildMeshPaintSetBlock(list, 3, group));
    ASSERT_EQ(group.InstanceCount(), 1u);
    const HexObjectInstance& inst = *group.batches[0]->instances[0];
    EXPECT_EQ(inst.uid[0], shore);
    EXPECT_TRUE(inst.underground);
    EXPECT_EQ(inst.matrix(0, 0), HexDirectionMatrix(2)(0, 0));
    EXPECT_EQ(group.batches[0]->typeFlags, 0u);
    // The lookup writes its result into the paint set: a found mesh leaves its id there, and a
    // missing one has its name emptied.
    EXPECT_EQ(sea.meshes[4].meshId, shore);
    EXPECT_TRUE(sea.meshes[0].name.IsEmpty());
    // Bounds: the cell centre widened by s across, the model's height up.
    EXPECT_NEAR(group.bounds.extents.x, 1.5f, 1e-5f);
    // The model spans y from 0 to 0.5, hence a half extent and a centre of 0.25 each.
    EXPECT_NEAR(group.bounds.extents.y, 0.25f, 1e-5f);
    EXPECT_NEAR(group.bounds.worldCentre.y, 0.25f, 1e-5f);
}

// The expected heights match the third number of the points. Cell 0 takes the larger of 0.5 and
// 0.25 although the points come from cell 5: a height belongs to the cell under the point, not to
// the cell of the object.
TEST_F(HexGroups, HeightPointsRaiseTheCellsUnderThem)
{
    struct Points : HexHeightPointSource
    {
        bool ObjectPoints(ZPHexmap&, uint32_t cell, Matrix4& world, std::vector<Vector3>& out) const override
        {
            // Refusing the other cells leads cell 10 to the points of its type's mesh instead.
            if (cell != 5)
                return false;
            world.SetRow(3, Vector3(1.0f, 0.0f, 0.0f));
            out = {{0.0f, 0.0f, 0.5f}, {0.2f, 0.0f, 0.25f}};  // both in cell 0
            return true;
        }
        bool MeshPoints(int32_t, std::vector<Vector3>& out) const override
        {
            out = {{0.0f, 0.0f, 2.0f}};  // the cell's own centre
            return true;
        }
    } points;
    map->config.objectTypes[0].meshes[0].meshId = 3;
    map->cells[10].objectType = 0;
    // A leftover height on a cell that no point reaches; the computation must reset it to 0.
    map->cells[3].objectHeight = 7.0f;
    map->ComputeCellObjectHeights(&points);
    EXPECT_FLOAT_EQ(map->GetCell(0).objectHeight, 0.5f);
    EXPECT_FLOAT_EQ(map->GetCell(10).objectHeight, 2.0f);
    EXPECT_FLOAT_EQ(map->GetCell(3).objectHeight, 0.0f);
    // Without a source the heights are still cleared, so cell 10 falls from 2 to 0.
    map->ComputeCellObjectHeights(nullptr);
    EXPECT_FLOAT_EQ(map->GetCell(10).objectHeight, 0.0f);
}
