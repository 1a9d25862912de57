// Camera objects, the slerp they share with camera tracks, and camera tracks
// played over the graphics service's camera on the null device.
#include "mesh_part_test_support.h"

#include "geometry/zp_geometry.h"
#include "kernel/math/zp_quaternion.h"
#include "objects/model/zp_go_camera.h"
#include "objects/model/zp_go_cameratrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace mesh_test;

namespace {

constexpr float kPi = 3.14159265358979f;

struct SlerpCase
{
    const char* what;
    Quaternion from;
    Quaternion to;
    float t;
    Quaternion expected;
};

// QuaternionSlerp takes one of two paths, and the cases cover both. The negative pair has a dot
// product of about -0.707, so the blend starts from (0, 0, 0, -1), which is the same rotation as
// from with its sign flipped. The close pair is blended component by component: (1 + 0.95) / 2 =
// 0.975, and the result has a length of about 0.987, not 1.
TEST(QuaternionSlerp, FoldsTheSignAndBlendsClosePairsLinearly)
{
    // Halfway between two unit quaternions at a right angle, both weights are sin 45° = sqrt(0.5),
    // hence the expected (0, 0, h, h).
    const float h = std::sqrt(0.5f);
    const SlerpCase cases[] = {
        {"wide pair, halfway", {0, 0, 0, 1}, {0, 0, 1, 0}, 0.5f, {0, 0, h, h}},
        {"t 0 gives from", {0, 0, 0, 1}, {0, 0, 1, 0}, 0.0f, {0, 0, 0, 1}},
        {"t 1 gives to exactly", {0, 0, 0, 1}, {0, 0, 1, 0}, 1.0f, {0, 0, 1, 0}},
        // A negative dot product interpolates from the negated first one.
        {"negative dot, t 0", {0, 0, 0, 1}, {0, 0, h, -h}, 0.0f, {0, 0, 0, -1}},
        {"negative dot, t 1", {0, 0, 0, 1}, {0, 0, h, -h}, 1.0f, {0, 0, h, -h}},
        // dot 0.95: linear and not normalised.
        {"close pair is linear", {1, 0, 0, 0}, {0.95f, 0.3122499f, 0, 0}, 0.5f, {0.975f, 0.15612495f, 0, 0}},
    };
    for (const SlerpCase& c : cases)
    {
        Quaternion out;
        QuaternionSlerp(c.from, c.to, c.t, out);
        EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.what;
        EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.what;
        EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.what;
        EXPECT_NEAR(out.w, c.expected.w, 1e-5f) << c.what;
    }
}

class CameraTest : public MeshPartTest
{
protected:
    // The services have to start before the geometry is made. A failed Start is fatal here, so
    // gtest skips the test body but still runs TearDown, where resetting the empty pointer does
    // nothing.
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        geometry = std::make_unique<ZP_GEOMETRY>();
    }
    // Cameras and tracks get a raw pointer to the geometry. They are locals of the test body, so
    // they are destroyed before TearDown frees it.
    void TearDown() override { geometry.reset(); }

    Vector3 Eye()
    {
        Vector3 eye, target, up;
        graphics->GetCameraPosition(&eye, &target, &up);
        return eye;
    }

    // A track of keys at x = 0, 10, 20 (identity rotation, fov 1) at fps.
    std::unique_ptr<ZPCameraTrack> MakeTrack(int32_t fps, uint32_t keys = 3)
    {
        auto track = std::make_unique<ZPCameraTrack>(geometry.get());
        for (uint32_t i = 0; i < keys; ++i)
            track->AddKey(Quaternion{0, 0, 0, 1}, Vector3(10.0f * float(i), 0, 0), 1.0f);
        // The rate is stored as an attribute first, so it is in place when UpdateFps runs. At 8
        // fps a key lasts 1 / 8 = 0.125 s.
        track->attributes.SetInt("fps", fps);
        track->UpdateFps();
        return track;
    }

    std::unique_ptr<ZP_GEOMETRY> geometry;
};

// Checks differences from the eye rather than absolute points: the target lies exactly one unit
// from the eye along +x.
TEST_F(CameraTest, ActiveCameraAtTheOriginLooksAlongXWithYUp)
{
    ZPGoCamera camera(geometry.get());
    camera.SetActive(true);
    camera.Process();
    Vector3 eye, target, up;
    graphics->GetCameraPosition(&eye, &target, &up);
    EXPECT_NEAR(target.x - eye.x, 1.0f, 1e-5f);
    EXPECT_NEAR(target.y - eye.y, 0.0f, 1e-5f);
    EXPECT_NEAR(target.z - eye.z, 0.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
}

// Angles are kept from zero upwards: -pi/2 + 2 pi = 3 pi/2, about 4.712.
TEST_F(CameraTest, SetRotationWrapsNegativeAngles)
{
    ZPGoCamera camera(geometry.get());
    camera.SetRotation(Vector3(0, -kPi / 2, 0));
    Vector3 r;
    camera.GetRotation(r);
    EXPECT_NEAR(r.y, 3 * kPi / 2, 1e-5f);
}

// The camera must be built before the fog is changed, because the values in force at its creation
// are the ones expected back. It is never made active, and Process alone undoes the + 5.
TEST_F(CameraTest, InactiveCameraGivesBackTheParametersOfItsCreation)
{
    ZPGoCamera camera(geometry.get());
    GLOBALSETTINGS changed;
    graphics->GetRenderParams(changed);
    const float before = changed.fogStart;
    changed.fogStart = before + 5.0f;
    graphics->SetRenderParams(changed, false);
    camera.Process();
    GLOBALSETTINGS now;
    graphics->GetRenderParams(now);
    EXPECT_EQ(now.fogStart, before);
}

// At 8 fps a key lasts 0.125 s, so each step of 0.0625 s is half a key. The first two steps stay
// at x = 0, after which x grows by 5 a step. Step 5 reaches the last key while still playing; only
// the next step clears the playing flag, and the pose stays at 20.
TEST_F(CameraTest, TrackHoldsTheFirstKeyThenFliesAndStopsOnTheLast)
{
    auto track = MakeTrack(8);
    track->Play(true, false);
    // Expected eye x and playing after each step of half a key interval.
    const struct
    {
        float x;
        bool playing;
    } steps[] = {{0, true}, {0, true}, {5, true}, {10, true}, {15, true}, {20, true}, {20, false}, {20, false}};
    int i = 0;
    for (const auto& s : steps)
    {
        track->ApplyToView(0.0625f);
        EXPECT_NEAR(Eye().x, s.x, 1e-3f) << "step " << i;
        EXPECT_EQ(track->IsPlaying(), s.playing) << "step " << i;
        ++i;
    }
    EXPECT_EQ(track->GetCurrentKey(), 2);
}

TEST_F(CameraTest, ALongFrameAdvancesSeveralKeysAtOnce)
{
    auto track = MakeTrack(10, 6);
    track->Play(true, true);
    track->ApplyToView(0.05f);
    track->ApplyToView(0.37f);
    EXPECT_EQ(track->GetPreviousKey(), 0);
    EXPECT_EQ(track->GetCurrentKey(), 4);
}

TEST_F(CameraTest, LoopingReverseStartsAtTheLastKeyAndWraps)
{
    auto track = MakeTrack(10);
    track->PlayReverse(true, true, 0);
    EXPECT_EQ(track->GetCurrentKey(), 2);
    std::vector<int32_t> seen;
    // Each frame is slightly longer than a key of 0.1 s. The excess of 0.01 s adds up to only 0.08
    // s over eight frames, so every frame moves exactly one key.
    for (int i = 0; i < 8; ++i)
    {
        track->ApplyToView(0.11f);
        seen.push_back(track->GetCurrentKey());
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 0, 2, 1, 0, 2, 1, 0}));
    EXPECT_TRUE(track->IsPlaying());
}

TEST_F(CameraTest, AFrameOfMoreKeysThanAnIntCountsEndsWhereALapWould)
{
    // At the highest rate a file can give, one long frame passes some 10^13
    // keys: the track ends as any frame of more keys than it has would.
    const struct
    {
        const char* what;
        uint32_t keys;
        bool reverse;
        bool loop;
        // Key expected after the frames: a looping track lands on the key its lap starts from, a
        // single run on the key it ends at.
        int32_t current;
        bool playing;
    } cases[] = {
        {"forwards, looping", 3, false, true, 0, true},   {"forwards, once", 3, false, false, 2, false},
        {"backwards, looping", 3, true, true, 2, true},   {"backwards, once", 3, true, false, 0, false},
        {"forwards, no keys", 0, false, false, 0, true},
    };
    for (const auto& c : cases)
    {
        auto track = MakeTrack(2147483647, c.keys);
        if (c.reverse)
            track->PlayReverse(true, c.loop, 0);
        else
            track->Play(true, c.loop);
        // 4000 s at 2147483647 fps is about 8.6 * 10^12 keys, far beyond int32_t. Several frames
        // are applied because a track played once stops on the frame after it reaches its last
        // key.
        for (int frame = 0; frame < 3; ++frame)
            track->ApplyToView(4000.0f);
        EXPECT_EQ(track->GetCurrentKey(), c.current) << c.what;
        EXPECT_EQ(track->IsPlaying(), c.playing) << c.what;
        EXPECT_TRUE(std::isfinite(Eye().x)) << c.what;
    }
}

// A rate of zero or less gives no usable key length, so the track stays on key 0 and still counts
// as playing. Five seconds would carry three keys past their end at any whole positive rate.
TEST_F(CameraTest, TrackWithoutAPositiveFpsHoldsItsPose)
{
    for (int32_t fps : {0, -4})
    {
        auto track = MakeTrack(fps);
        track->Play(true, false);
        for (int i = 0; i < 5; ++i)
            track->ApplyToView(1.0f);
        EXPECT_EQ(track->GetCurrentKey(), 0) << fps;
        EXPECT_TRUE(track->IsPlaying()) << fps;
        EXPECT_TRUE(std::isfinite(Eye().x)) << fps;
        EXPECT_EQ(Eye().x, 0.0f) << fps;
    }
}

TEST_F(CameraTest, HiddenTrackNeitherAdvancesNorMovesTheCamera)
{
    // The eye starts at x = 1, which no key of the track has as its position, so any write by the
    // track would show.
    graphics->SetCameraLookAt(Vector3(1, 2, 3), Vector3(1, 2, 4), Vector3(0, 1, 0));
    auto track = MakeTrack(10);
    track->Play(true, false);
    // Bit 24 is what hides the track. Without it, 0.5 s at 10 fps would pass five keys.
    track->dwflags |= 1u << 24;
    track->ApplyToView(0.5f);
    EXPECT_EQ(track->GetCurrentKey(), 0);
    EXPECT_EQ(Eye().x, 1.0f);
}

// The whole name has to match apart from case: a mere part of it finds nothing, and a null name is
// answered with null.
TEST_F(CameraTest, InterfaceNameIgnoresCase)
{
    ZPCameraTrack track(geometry.get());
    EXPECT_NE(track.GetInterface("CameraTrack"), nullptr);
    EXPECT_EQ(track.GetInterface("track"), nullptr);
    EXPECT_EQ(track.GetInterface(nullptr), nullptr);
}

TEST_F(CameraTest, LoadTrackReadsKeysAndFpsAndRefusesAMissingRecord)
{
    ZPCameraTrack track(geometry.get());
    ASSERT_TRUE(track.LoadTrack("Resources\\Test\\track3.g", 0));
    EXPECT_EQ(track.GetKeyCount(), 3u);
    EXPECT_FLOAT_EQ(track.GetKeyInterval(), 0.125f);
    // Starts at -1 so that the 0 read back proves GetTrackFile wrote it.
    int32_t record = -1;
    EXPECT_STREQ(track.GetTrackFile(record), "Resources\\Test\\track3.g");
    EXPECT_EQ(record, 0);
    // A refused load must leave the loaded track as it was, hence the key count of 3 again below.
    // A missing record and a missing file are told apart by the number in the log line.
    EXPECT_FALSE(track.LoadTrack("Resources\\Test\\track3.g", 1));
    EXPECT_TRUE(log.Contains("ERROR: zp_go_cameratrack, 497"));
    EXPECT_EQ(track.GetKeyCount(), 3u);
    EXPECT_FALSE(track.LoadTrack("Resources\\Test\\nothing.g", 0));
    EXPECT_TRUE(log.Contains("ERROR: zp_go_cameratrack, 495"));
}

// The parameters are read before Play, since that state is what stopping must bring back. The fog
// of 77 is in force after the first applied frame, and Play with false restores the earlier value
// without another frame.
TEST_F(CameraTest, StoppingAFoggedTrackGivesBackTheParameters)
{
    auto track = MakeTrack(10);
    track->trackFog = true;
    track->fogStart = 77.0f;
    GLOBALSETTINGS before;
    graphics->GetRenderParams(before);
    track->Play(true, true);
    track->ApplyToView(0.05f);
    GLOBALSETTINGS during;
    graphics->GetRenderParams(during);
    EXPECT_EQ(during.fogStart, 77.0f);
    track->Play(false, true);
    GLOBALSETTINGS after;
    graphics->GetRenderParams(after);
    EXPECT_EQ(after.fogStart, before.fogStart);
}

} // namespace
