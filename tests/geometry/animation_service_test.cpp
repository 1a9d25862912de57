// The geometry service's animation operations: the library lives and dies
// with the service, and every operation checks its id first.
#include "geometry_test_support.h"

#include "files/zp_io_service.h"
#include "kernel/math/zp_matrix.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace geometry_test;

namespace {

// A pose description of one track "root" at 30 frames per second.
std::string OneTrackPose()
{
    // The bytes are appended in a fixed order: two numbers, the name length, the name, one more
    // number and a closing zero byte. The reader takes them by position, so a field added or moved
    // here shifts everything after it.
    std::string d;
    // Writes the lowest byte first whatever the machine's own byte order, so 5 becomes 05 00 00
    // 00.
    auto u32 = [&d](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d.push_back(char((v >> (8 * i)) & 0xFF));
    };
    float fps = 30.0f;
    uint32_t bits;
    // Copies the float's bit pattern. Passing fps to u32 directly would convert it to the integer
    // 30 and store different bytes.
    std::memcpy(&bits, &fps, 4);
    u32(1);
    u32(bits);
    u32(5);
    // The explicit length of 5 keeps the terminating zero of "root" in the string, so the name
    // fills exactly the length written just before it.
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
    // The track was stored as "root", so finding it as "ROOT" at index 0 shows that the lookup
    // ignores case.
    EXPECT_EQ(geometry.FindTrack(id, "ROOT"), 0);
    EXPECT_STREQ(geometry.GetTrackName(id, 0), "root");
    // The default rotation leaves only the move by 4 along x. Translation sits in row 3 of the
    // matrix, which is why m(3, 0) must read 4 below.
    TrackKey key{Quaternion(), Vector3(4.0f, 0.0f, 0.0f)};
    EXPECT_TRUE(geometry.SetGeneratedPose(id, &key));
    Matrix4 m;
    ASSERT_TRUE(geometry.GetTrackMatrix(m, id, 0, 0, 0.5f, 1));
    EXPECT_EQ(m(3, 0), 4.0f);
    EXPECT_TRUE(geometry.SetAnimationFps(12.0f, id));
    EXPECT_EQ(geometry.animations.Resolve(id)->GetFps(), 12.0f);

    // An id of another object, and the animation's id once released.
    ZPUID object = Make();
    // A foreign id gives a count of 0 but a search result of -1, because 0 would be a valid track
    // index.
    EXPECT_EQ(geometry.GetTrackCount(object), 0u);
    EXPECT_EQ(geometry.FindTrack(object, "root"), -1);
    // The release with the foreign id comes first, while the animation is still loaded. The count
    // is read after both releases.
    geometry.ReleaseAnimation(object);
    geometry.ReleaseAnimation(id);
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 0u);
    EXPECT_EQ(geometry.GetTrackCount(id), 0u);
    EXPECT_FALSE(geometry.GetTrackMatrix(m, id, 0, 0, 0.5f, 1));
    EXPECT_FALSE(geometry.SetAnimationFps(12.0f, id));
    EXPECT_EQ(geometry.GetTrackName(id, 0), nullptr);
    // Starting from 7 tells an out value that was left alone from one that was set to 0 by the
    // failed call.
    uint32_t count = 7;
    EXPECT_FALSE(geometry.GetVertexAnimationCount(count, id));
    EXPECT_EQ(count, 7u);
}

TEST_F(AnimationServiceTest, FilesAndStateDefinitionsLoadThroughTheService)
{
    TempDir dir;
    dir.Write("a.states", "state \"A\" { frame1 3 }");
    ZP_IO_SERVICE files(dir.Path().c_str());
    // Locals are destroyed in reverse order, so this guard goes before the file service it points
    // g_ioService at, and the directory goes last. Keep the three declarations in this order.
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZPUID states;
    ASSERT_TRUE(geometry.LoadStateDefinition("a.states", states));
    ASSERT_NE(geometry.animations.ResolveStateDefinition(states), nullptr);
    // A single load is matched by a single release, so the count must fall to 0 here.
    geometry.ReleaseStateDefinition(states);
    EXPECT_EQ(geometry.animations.GetStateDefinitionCount(), 0u);
    ZPUID animation;
    // The directory holds only a.states, so opening none.anm fails, and the log must carry the
    // name that was asked for.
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
    // The name differs only in case, so no second animation is made: the same id comes back and
    // the count stays at 1, now with two loads to release.
    ASSERT_TRUE(geometry.LoadAnimation("TURN.anm", second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(geometry.GetTrackCount(first), 1u);
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 1u);
    // A name that is not loaded does nothing; the first release keeps it.
    geometry.ReleaseAnimation("walk.anm");
    // Two loads need two releases. This one, in yet another spelling, leaves the animation usable,
    // and the next one removes it.
    geometry.ReleaseAnimation("Turn.ANM");
    EXPECT_EQ(geometry.GetTrackCount(first), 1u);
    geometry.ReleaseAnimation("turn.anm");
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 0u);
    EXPECT_EQ(geometry.GetTrackCount(first), 0u);
    // The out id starts as a real id, so the last check shows that a failed LoadAnimation leaves
    // it alone. LoadTrack behaves differently and sets it to null.
    ZPUID untouched = Make();
    ZPUID out = untouched;
    EXPECT_FALSE(geometry.LoadAnimation("none.anm", out));
    EXPECT_EQ(out, untouched);
}

TEST_F(AnimationServiceTest, StatesOfAnAnimationAreItsTracksAndOfADefinitionItsStates)
{
    std::string pose = OneTrackPose();
    ZPUID animation;
    ASSERT_TRUE(geometry.GenerateTrack(pose.data(), uint32_t(pose.size()), animation));
    TempDir dir;
    dir.Write("walk.states", "state \"Idle\" { frame1 3 }\nstate \"Walk\" { frame1 9 }\n");
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZPUID definition;
    // The same id type serves animations and definitions. The kind field tells them apart, and the
    // state calls below accept both.
    ASSERT_TRUE(geometry.LoadTrack("walk.states", definition));
    EXPECT_EQ(definition.kind, STATE_DEFINITION_KIND);

    // Both kinds go through the same checks. The animation has the one track "root", so its last
    // index is 0; the definition has "Idle" and "Walk", so its last index is 1.
    struct
    {
        ZPUID id;
        int32_t count;
    } cases[] = {{animation, 1}, {definition, 2}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(geometry.GetAnimationStateCount(c.id), c.count);
        const char* lastName = geometry.GetAnimationStateName(c.id, c.count - 1);
        ASSERT_NE(lastName, nullptr);
        // The name is copied because it is needed again after the rename, when the pointer may no
        // longer lead to the old text.
        const std::string last = lastName;
        EXPECT_EQ(geometry.FindAnimationState(c.id, last.c_str()), c.count - 1);
        EXPECT_EQ(geometry.FindAnimationState(c.id, "nobody"), -1);
        // The count itself is the first index past the end, 1 for the animation and 2 for the
        // definition. Reading there gives null and writing there is refused.
        EXPECT_EQ(geometry.GetAnimationStateName(c.id, c.count), nullptr);
        EXPECT_FALSE(geometry.SetAnimationStateName(c.id, c.count, CString("x")));
        // A renamed state is found by its new name only, whatever the case.
        ASSERT_TRUE(geometry.SetAnimationStateName(c.id, c.count - 1, CString("Run")));
        EXPECT_EQ(geometry.FindAnimationState(c.id, "RUN"), c.count - 1);
        EXPECT_EQ(geometry.FindAnimationState(c.id, last.c_str()), -1);
        EXPECT_STREQ(geometry.GetAnimationStateName(c.id, c.count - 1), "Run");
    }
    // An id of another object answers neutrally.
    const ZPUID object = Make();
    EXPECT_EQ(geometry.GetAnimationStateCount(object), 0);
    // For a foreign id the search answers 0, while a missing name under a valid id answers -1. A
    // result of 0 alone therefore does not prove that a state was found.
    EXPECT_EQ(geometry.FindAnimationState(object, "Run"), 0);
    EXPECT_EQ(geometry.GetAnimationStateName(object, 0), nullptr);
    EXPECT_FALSE(geometry.SetAnimationStateName(object, 0, CString("x")));
    geometry.ReleaseAnimation(animation);
    geometry.ReleaseTrack(definition);
}

TEST_F(AnimationServiceTest, TracksAreSharedByNameAndAnObjectReleaseEndsThemAtOnce)
{
    TempDir dir;
    dir.Write("a.states", "state \"A\" { frame1 3 }");
    ZP_IO_SERVICE files(dir.Path().c_str());
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    ZPUID first, second;
    ASSERT_TRUE(geometry.LoadTrack("a.states", first));
    ASSERT_TRUE(geometry.LoadTrack("a.states", second));
    EXPECT_EQ(second, first);
    EXPECT_EQ(geometry.animations.GetStateDefinitionCount(), 1u);
    // The two loads share one definition, so after this release one reference is left and its
    // single state can still be counted.
    geometry.ReleaseTrack(first);
    EXPECT_EQ(geometry.GetAnimationStateCount(first), 1);
    // Two references held: the object release ends the definition anyway.
    ASSERT_TRUE(geometry.LoadTrack("a.states", second));
    geometry.ReleaseAnimationObject(first);
    EXPECT_EQ(geometry.animations.GetStateDefinitionCount(), 0u);
    EXPECT_EQ(geometry.GetAnimationStateCount(first), 0);

    std::string pose = OneTrackPose();
    ZPUID animation;
    ASSERT_TRUE(geometry.GenerateTrack(pose.data(), uint32_t(pose.size()), animation));
    // The count is raised by hand to stand for three holders, so an ordinary release would not be
    // enough to end the animation.
    geometry.animations.Resolve(animation)->references = 3;
    // A foreign id must not end anything: the animation is still counted afterwards.
    geometry.ReleaseAnimationObject(Make());
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 1u);
    geometry.ReleaseAnimationObject(animation);
    EXPECT_EQ(geometry.animations.GetAnimationCount(), 0u);
    EXPECT_EQ(geometry.GetTrackCount(animation), 0u);

    // A file that cannot be read leaves the out id null.
    ZPUID out = Make();
    // The out id holds a real id before the call, so finding it null proves that the failed load
    // cleared it.
    EXPECT_FALSE(geometry.LoadTrack("none.states", out));
    EXPECT_TRUE(out.IsNull());
    EXPECT_TRUE(log.Contains("ERROR: zp_animation, 263"));
}

TEST_F(AnimationServiceTest, SampledStatesSplitRotationFromTranslationAndWrapPastTheEnd)
{
    std::string pose = OneTrackPose();
    ZPUID id;
    ASSERT_TRUE(geometry.GenerateTrack(pose.data(), uint32_t(pose.size()), id));
    // A quarter turn about y at (4, 5, 6).
    const float h = std::sqrt(0.5f);
    // A quarter turn uses half its angle in the quaternion: the sine and cosine of 45 degrees are
    // both the square root of 0.5, about 0.7071, placed in y and w.
    TrackKey key{Quaternion(0.0f, h, 0.0f, h), Vector3(4.0f, 5.0f, 6.0f)};
    ASSERT_TRUE(geometry.SetGeneratedPose(id, &key));
    Matrix4 expected;
    // The expected matrix comes from the same key through the library's own conversion, so the
    // test checks the sampling and the splitting, not the conversion.
    TrackKeyToMatrix(key.rotation, key.position, expected);
    // The generated pose is a single key, so the start and a time past the end must both give the
    // same matrix.
    for (float time : {0.0f, 7.5f})
    {
        Matrix4 whole, rotation, alone;
        ASSERT_TRUE(geometry.SampleStateTransform(id, 0, &whole, time, &rotation)) << time;
        ASSERT_TRUE(geometry.SampleStateRotation(id, 0, time, alone)) << time;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                // On failure the row and column are printed side by side, so "30" means row 3,
                // column 0.
                EXPECT_NEAR(whole(r, c), expected(r, c), 1e-6f) << r << c;
                // The first three cells of row 3 hold the move 4, 5, 6 and must be 0 in a pure
                // rotation. The corner cell (3, 3) is still compared with the whole matrix.
                const float plain = r == 3 && c < 3 ? 0.0f : expected(r, c);
                EXPECT_NEAR(rotation(r, c), plain, 1e-6f) << r << c;
                EXPECT_NEAR(alone(r, c), plain, 1e-6f) << r << c;
            }
    }
    Matrix4 untouched;
    // The 9 marks the matrix. State 1 is past the only track and the second id is no animation, so
    // both calls fail and the mark must survive them.
    untouched(3, 0) = 9.0f;
    Matrix4 out = untouched;
    EXPECT_FALSE(geometry.SampleStateRotation(id, 1, 0.0f, out));
    EXPECT_FALSE(geometry.SampleStateTransform(Make(), 0, &out, 0.0f, nullptr));
    EXPECT_EQ(out(3, 0), 9.0f);
    geometry.ReleaseAnimation(id);
}
