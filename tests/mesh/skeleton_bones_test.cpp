// Mesh parts against skeletons: the geometry service's bone lookup, bone
// resolution and the re-setup check, with a fake skeleton.
#include "mesh/fake_skeleton.h"
#include "mesh/mesh_part_test_support.h"

#include "geometry/zp_geometry.h"

using namespace mesh_test;

namespace {

class SkeletonBones : public MeshPartTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        geometry = std::make_unique<ZP_GEOMETRY>();
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        skeleton.bones = {"root", "arm", "leg"};
        skeleton.definition = "Resources\\figure.states";
        id = kernel.RegisterObject(static_cast<ZPRenderable*>(&skeleton), SKELETON_KIND);
    }
    void TearDown() override
    {
        useGeometry.reset();
        geometry.reset();
    }

    // One two-weight part whose palette names root, arm and tail.
    void BuildPart(BuiltParts& built)
    {
        MeshStream s(2);
        s.Attribute("weights_on_vertex", "2").Attribute("bones_num", "3");
        StreamVertex v;
        v.bones[1] = 2;
        s.Vertex(v).Vertex(v).Vertex(v).Triangle(0, 1, 2);
        s.Bone("root").Bone("arm").Bone("tail");
        Build(s, built);
        ASSERT_TRUE(built.ok) << log.Text();
    }

    FakeSkeleton skeleton;
    ZPUID id;
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
};

} // namespace

TEST_F(SkeletonBones, GeometryFindsBonesOnlyInValidSkeletons)
{
    EXPECT_EQ(skeleton.speedFactor, 1.0f);
    EXPECT_EQ(FindSkeleton(id), &skeleton);
    EXPECT_EQ(geometry->FindBone(id, "arm"), 1);
    EXPECT_EQ(geometry->FindBone(id, "Arm"), -1); // names compare case-sensitively
    ZPUID otherKind = id;
    otherKind.kind = 5;
    EXPECT_EQ(geometry->FindBone(otherKind, "arm"), -1);
    EXPECT_EQ(geometry->FindBone(ZPUID(), "arm"), -1);
}

TEST_F(SkeletonBones, ResolveBonesLooksEachPaletteBoneUp)
{
    BuiltParts built;
    BuildPart(built);
    RcMeshSplitter& part = built.Part(0);
    part.skeleton = id;
    part.ResolveBones();
    EXPECT_EQ(part.resolvedBones, (std::vector<int32_t>{0, 1, -1}));
    // Without the geometry service nothing changes.
    part.resolvedBones.assign(3, 7);
    {
        ScopedGlobal<ZP_GEOMETRY> none(g_geometry, nullptr);
        part.ResolveBones();
    }
    EXPECT_EQ(part.resolvedBones, (std::vector<int32_t>{7, 7, 7}));
}

TEST_F(SkeletonBones, CheckResetupRetriesUntilEveryBoneIsFound)
{
    BuiltParts built;
    BuildPart(built);
    RcMeshSplitter& part = built.Part(0);
    part.CheckResetup(id);
    EXPECT_EQ(part.resolvedBones, (std::vector<int32_t>{0, 1, -1}));
    EXPECT_EQ(part.skeletonName, CString("need_resetup"));
    // The next check looks again and finds the bone the skeleton now has.
    skeleton.bones.push_back("tail");
    part.CheckResetup(id);
    EXPECT_EQ(part.resolvedBones, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(part.skeletonName, CString("Resources\\figure.states"));
    // Resolved against this definition: no further lookups.
    int32_t lookups = skeleton.lookups;
    part.CheckResetup(id);
    EXPECT_EQ(skeleton.lookups, lookups);
    // Only skeleton references count.
    ZPUID otherKind = id;
    otherKind.kind = 5;
    skeleton.definition = "other";
    part.CheckResetup(otherKind);
    EXPECT_EQ(skeleton.lookups, lookups);
}

TEST_F(SkeletonBones, PoseBonePaletteTransposesBindTimesTheSkeletonsBoneMatrices)
{
    BuiltParts built;
    BuildPart(built);
    RcMeshSplitter& part = built.Part(0);
    ASSERT_EQ(part.GetBonePaletteSize(), 3u);
    // Bind matrices scale by 2, 3 and 4; the skeleton moves root by (1, 0, 0)
    // and arm by (0, 5, 0) and has no tail, which keeps its bind matrix.
    for (size_t i = 0; i < 3; ++i)
    {
        Matrix4 bind;
        bind(0, 0) = bind(1, 1) = bind(2, 2) = float(i + 2);
        part.boneOffsets[i] = bind;
    }
    skeleton.matrices.assign(3, Matrix4());
    skeleton.matrices[0].SetRow(3, Vector3(1.0f, 0.0f, 0.0f));
    skeleton.matrices[1].SetRow(3, Vector3(0.0f, 5.0f, 0.0f));
    Matrix4 palette[3];
    ASSERT_EQ(part.PoseBonePalette(id, palette, 3), 3u);
    EXPECT_EQ(part.resolvedBones, (std::vector<int32_t>{0, 1, -1}));
    for (size_t i = 0; i < 3; ++i)
    {
        const Matrix4 expected = [&] {
            Matrix4 m = MatrixMultiply(part.boneOffsets[i], i < 2 ? skeleton.matrices[i] : Matrix4());
            MatrixTranspose(m);
            return m;
        }();
        for (int k = 0; k < 16; ++k)
            EXPECT_FLOAT_EQ(palette[i].m[k], expected.m[k]) << i << " " << k;
    }
    // Transposed: the translation sits in the last column.
    EXPECT_FLOAT_EQ(palette[0](0, 3), 1.0f);
    EXPECT_FLOAT_EQ(palette[1](1, 3), 5.0f);
    EXPECT_FLOAT_EQ(palette[2](2, 2), 4.0f);

    // A smaller capacity writes that many; an id that names no skeleton
    // writes none and leaves the output alone.
    Matrix4 two[2];
    EXPECT_EQ(part.PoseBonePalette(id, two, 2), 2u);
    EXPECT_FLOAT_EQ(two[1](1, 3), 5.0f);
    ZPUID none = id;
    none.kind = 5;
    Matrix4 untouched[3];
    untouched[0](0, 3) = 7.0f;
    EXPECT_EQ(part.PoseBonePalette(none, untouched, 3), 0u);
    EXPECT_EQ(part.PoseBonePalette(ZPUID(), untouched, 3), 0u);
    EXPECT_FLOAT_EQ(untouched[0](0, 3), 7.0f);
}
