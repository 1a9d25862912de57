// The geometry service's animation operations: the library lives and dies
// with the service, and every operation checks its id first.
#include "geometry_test_support.h"

#include "files/zp_io_service.h"
#include "kernel/math/zp_matrix.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstring>
#include <string>

using namespace geometry_test;

namespace {

// A pose description of one track "root" at 30 frames per second.
std::string OneTrackPose()
{
    std::string d;
    auto u32 = [&d](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.push_back(char((v >> (8 * i)) & 0xFF));
    };
    float fps = 30.0f;
    uint32_t bits;
    std::memcpy(&bits, &fps, 4);
    u32(1);
    u32(bits);
    u32(5);
    d += std::string("root", 5);
    u32(1);
    d.push_back('\0');
    return d;
}

} // namespace

class AnimationServiceTest : public GeometryTest
{
};

TEST_F(AnimationServiceTest, OperationsReachTheLibraryOnlyWithAValidId)
{
    std::string pose = OneTrackPose();
    ZPUID id;
    ASSERT_TRUE(geometry.GenerateTrack(pose.data(), uint32_t(pose.size()), id));
    EXPECT_EQ(geometry.GetTrackCount(id), 1u);
    EXPECT_EQ(geometry.FindTrack(id, "ROOT"), 0);
    EXPECT_STREQ(geometry.GetTrackName(id, 0), "root");
    TrackKey key{Quaternion(), Vector3(4.0f, 0.0f, 0.0f)};
    EXPECT_TRUE(geometry.SetGeneratedPose(id, &key));
    Matrix4 m;
    ASSERT_TRUE(geometry.GetTrackMatrix(m, id, 0, 0, 0.5f, 1));
    EXPECT_EQ(m(3, 0), 4.0f);
    EXPECT_TRUE(geometry.SetAnimationFps(12.0f, id));
    EXPECT_EQ(geometry.animations.Resolve(id)->GetFps(), 12.0f);

    // An id of another object, and the animation's id once released.
    ZPUID object = Make();
    EXPECT_EQ(geometry.GetTrackCount(object), 0u);
    EXPECT_EQ(geometry.FindTrack(object, "root"), -1);
    geometry.ReleaseAnimation(object);
    geometry.ReleaseAnimation(id);
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 0u);
    EXPECT_EQ(geometry.GetTrackCount(id), 0u);
    EXPECT_FALSE(geometry.GetTrackMatrix(m, id, 0, 0, 0.5f, 1));
    EXPECT_FALSE(geometry.SetAnimationFps(12.0f, id));
    EXPECT_EQ(geometry.GetTrackName(id, 0), nullptr);
    uint32_t count = 7;
    EXPECT_FALSE(geometry.GetVertexAnimationCount(count, id));
    EXPECT_EQ(count, 7u);
}

TEST_F(AnimationServiceTest, FilesAndStateDefinitionsLoadThroughTheService)
{
    TempDir dir;
    dir.Write("a.states", "state \"A\" { frame1 3 }");
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZPUID states;
    ASSERT_TRUE(geometry.LoadStateDefinition("a.states", states));
    ASSERT_NE(geometry.animations.ResolveStateDefinition(states), nullptr);
    geometry.ReleaseStateDefinition(states);
    EXPECT_EQ(geometry.animations.GetStateDefinitionCount(), 0u);
    ZPUID animation;
    EXPECT_FALSE(geometry.LoadAnimationFile("none.anm", animation));
    EXPECT_TRUE(log.Contains("cant open file: none.anm"));
}

TEST_F(AnimationServiceTest, AnimationFilesLoadAndReleaseByNameThroughTheInterface)
{
    TempDir dir;
    dir.Write("turn.anm", ReadWholeFile(SourceDir() + "/data/Resources/Test/turn.anm"));
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZPUID first, second;
    ASSERT_TRUE(geometry.LoadAnimation("turn.anm", first));
    ASSERT_TRUE(geometry.LoadAnimation("TURN.anm", second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(geometry.GetTrackCount(first), 1u);
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 1u);
    // A name that is not loaded does nothing; the first release keeps it.
    geometry.ReleaseAnimation("walk.anm");
    geometry.ReleaseAnimation("Turn.ANM");
    EXPECT_EQ(geometry.GetTrackCount(first), 1u);
    geometry.ReleaseAnimation("turn.anm");
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 0u);
    EXPECT_EQ(geometry.GetTrackCount(first), 0u);
    ZPUID untouched = Make();
    ZPUID out = untouched;
    EXPECT_FALSE(geometry.LoadAnimation("none.anm", out));
    EXPECT_EQ(out, untouched);
}
