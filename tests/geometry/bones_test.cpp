// Skeletons: channel steps and their windows, events sent to the listener,
// state changes through links and follow-ups, bone hierarchy and overrides,
// baked poses, the block and the interface.
#include "geometry/geometry_test_support.h"

#include "files/zp_io_service.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_heap.h"
#include "objects/model/zp_go_bones.h"
#include "scene/zp_message_receiver.h"
#include "support/animation_bytes.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <pthread.h>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

using Bytes = AnimationBytes;

// Builds small animation files and a state definition in a temporary directory, then drives
// skeletons from them and checks frames, events and bone matrices. The first tests step a bare
// channel and its frame windows without any files. The others use BonesTest, which points the
// global file service at the directory, creates skeletons through NewBones and has their events
// collected by a RecordingReceiver. Calls to Update move time forward, so frames, fades and events
// are checked after a counted number of steps.
struct Track
{
    std::string name;
    std::string parent;
    std::vector<TrackKey> keys;
};

// One animation chunk of the tracks at fps.
std::string AnimationFile(const std::vector<Track>& tracks, uint32_t fps)
{
    Bytes body;
    // The header holds the track count, a zero and the frame rate, and the tracks follow one after
    // another.
    body.U32(uint32_t(tracks.size())).U32(0).U32(fps);
    for (const Track& t : tracks)
    {
        // Both name lengths count one more than the characters: "arm" gives 4 and an empty parent
        // gives 1. The lengths come before the names and the key count before the keys, so this
        // order has to stay.
        body.U32(uint32_t(t.name.size() + 1)).U32(uint32_t(t.parent.size() + 1)).U32(uint32_t(t.keys.size()));
        body.F32(1.0f).Name(t.name).Name(t.parent);
        for (const TrackKey& k : t.keys)
            body.Key(k);
    }
    return Bytes().Chunk(ANIMATION_CHUNK, body).data;
}

// keyCount keys moving along x by one per key.
std::vector<TrackKey> Walk(int keyCount, float y = 0.0f)
{
    // Key i lies at x = i, so a bone's x can be read directly as its frame: frame 2 with fraction
    // 0.5 gives 2.5. The y value tells the tracks apart.
    std::vector<TrackKey> keys(static_cast<size_t>(keyCount));
    for (int i = 0; i < keyCount; ++i)
        keys[size_t(i)] = TrackKey{Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Vector3(float(i), y, 0.0f)};
    return keys;
}

// The events a skeleton sends, as "NAME A1 A2" lines.
class RecordingReceiver : public CMessageReceiver
{
public:
    int32_t OnMessage(const char* eventName, const ZPUID*, MESSAGE& message) override
    {
        // Caster messages are only counted. In the list they would upset the tests that compare
        // the events of a step exactly.
        if (std::strcmp(eventName, "SetCasterBones") == 0)
        {
            ++casterMessages;
            return 0;
        }
        // Reading starts from the beginning of the message, whatever position it arrived with. A
        // missing argument becomes empty text, so an event without arguments is recorded as its
        // name and two spaces, such as "last  ".
        message.Rewind();
        const char* first = message.GetString();
        const char* second = message.GetString();
        lines.push_back(std::string(eventName) + " " + (first ? first : "") + " " + (second ? second : ""));
        return 0;
    }
    std::vector<std::string> lines;
    int casterMessages = 0;
};

// Flags 1 makes a state loop and 0 lets it end. The number after a link is 1 to wait for the end
// of the state and 0 to change at once; blend is the length of the fade in frames, so 5 at 10 fps
// is 0.5 seconds. "Quick" and "Fade" have no links, and gaestate names the state that follows
// "Once" by itself. Tests rely on these frame numbers.
const char kStates[] = R"(version 1
state "Loop"
{
	file "loop.anm"
	frame0 0
	frame1 10
	fps 10
	flags 1
	link "Once" 1
	blend 5
	link "Quick" 0
	blend 0
	link "Fade" 0
	blend 2
	event "e0" 0
	event "e5" 5
	event "e10" 10
}
state "Once"
{
	file "long.anm"
	frame0 0
	frame1 20
	fps 10
	flags 0
	link "Loop" 1
	blend 4
	link "Quick" 1
	blend 5
	gaestate "Loop"
	event "last" 20
}
state "Quick"
{
	file "loop.anm"
	frame0 0
	frame1 10
	fps 10
	flags 1
}
state "Fade"
{
	file "long.anm"
	frame0 0
	frame1 20
	fps 10
	flags 1
}
)";

class BonesTest : public GeometryTest
{
protected:
    BonesTest()
    {
        // The service has to exist and be installed as the global before any skeleton loads a file
        // by its bare name.
        files = std::make_unique<ZP_IO_SERVICE>(dir.Path().c_str());
        useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
        dir.Write("loop.anm", AnimationFile({{"root", "", Walk(11)}, {"arm", "root", Walk(11, 1.0f)}}, 10));
        dir.Write("long.anm", AnimationFile({{"root", "", Walk(21)}, {"arm", "root", Walk(21, 2.0f)}}, 10));
        dir.Write("childfirst.anm", AnimationFile({{"arm", "root", Walk(11, 1.0f)}, {"root", "", Walk(11)}}, 10));
        dir.Write("test.states", kStates);
        receiverId = registry.Add(static_cast<CMessageReceiver*>(&receiver), 0);
    }
    ~BonesTest() override
    {
        // Skeletons go first, while the receiver they send to is still registered and the file
        // service is still in place. An object that a test has already deleted is passed over.
        for (const ZPUID& id : made)
            if (ZPIGObject::FromUid(id))
                geometry.DeleteObject(id);
        registry.Remove(receiverId);
        // This holds the pointer to the service that files owns, so it must be released before the
        // service is destroyed.
        useFiles.reset();
        files.reset();
    }

    // Passing false gives a skeleton without states, for tests that pose it directly from a file
    // or check what happens without a definition.
    ZPBones& NewBones(bool withDefinition = true)
    {
        const ZPUID id = Make("bones", "ZPBones");
        made.push_back(id);
        auto* bones = static_cast<ZPBones*>(Obj(id).GetInterface("Bones"));
        // A reference has to be returned even on failure, so the test is marked as failed and gets
        // a shared empty skeleton instead of a null one.
        if (!bones)
        {
            ADD_FAILURE() << "no skeleton";
            static ZPBones s_none(nullptr);
            return s_none;
        }
        // The target is set before the definition is loaded, so that events from the very first
        // state reach the receiver.
        bones->SetTargetUid(receiverId);
        if (withDefinition)
        {
            EXPECT_TRUE(bones->LoadStateDefinition("test.states"));
            bones->SetPlaying(true);
        }
        return *bones;
    }

    TempDir dir;
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    RecordingReceiver receiver;
    ZPUID receiverId;
    std::vector<ZPUID> made;
};

bool SameMatrix(const Matrix4& a, const Matrix4& b)
{
    // Elements are compared with a tolerance, since the same matrix reached by two ways can differ
    // in its last digits.
    for (int i = 0; i < 16; ++i)
        if (!Near(a.m[i], b.m[i]))
            return false;
    return true;
}

} // namespace

TEST(AnimationChannelTest, StepsAsTheTableSays)
{
    struct Case
    {
        const char* what;
        uint32_t flags;
        uint32_t current, next;
        float accumulator, dt;
        uint32_t wantCurrent, wantNext;
        int wantLoop;
        bool wantPlaying;
    };
    // One frame lasts 0.1 seconds. In the first case 0.05 + 0.06 passes one frame time, so 9
    // becomes 10 and the next frame wraps to 0; the loop count rises only when the current frame
    // itself wraps. With 0.35 the current frame still moves only to the old next frame, 9, while
    // the next frame jumps beyond the end: to 1 when looping, or held at 10 when not.
    const Case cases[] = {
        {"loop reaches its last frame", 1, 9, 10, 0.05f, 0.06f, 10, 0, 1, true},
        {"loop wraps to its first frame", 1, 10, 0, 0.05f, 0.06f, 0, 1, 2, true},
        {"a long step wraps its next frame", 1, 8, 9, 0.0f, 0.35f, 9, 1, 1, true},
        {"a step inside one frame time keeps the frames", 1, 3, 4, 0.0f, 0.05f, 3, 4, 1, true},
        {"a non-looping state stops at its last frame", 0, 9, 10, 0.05f, 0.06f, 10, 10, 1, false},
        {"a non-looping next frame stays at the last", 0, 8, 9, 0.0f, 0.35f, 9, 10, 1, true},
    };
    for (const Case& c : cases)
    {
        AnimationState state;
        state.firstFrame = 0;
        state.lastFrame = 10;
        state.fps = 10.0f;
        state.flags = c.flags;
        AnimationChannel channel;
        // Start gives the channel a valid beginning, and the fields are then overwritten to place
        // each case in the middle of its run. The channel points at the local state, which has to
        // live as long as it is stepped.
        channel.Start(state, 0);
        channel.state = &state;
        channel.playing = 1;
        channel.currentFrame = c.current;
        channel.nextFrame = c.next;
        channel.accumulator = c.accumulator;
        channel.Step(c.dt);
        EXPECT_EQ(channel.currentFrame, c.wantCurrent) << c.what;
        EXPECT_EQ(channel.nextFrame, c.wantNext) << c.what;
        EXPECT_EQ(channel.loopCount, c.wantLoop) << c.what;
        EXPECT_EQ(channel.playing != 0, c.wantPlaying) << c.what;
        // The previous frame is the one from before the step, even when the step did not leave it.
        EXPECT_EQ(channel.previousFrame, c.current) << c.what;
    }
}

TEST(AnimationChannelTest, TwoStepsInOneFrameTimeKeepTheFramesAndFollowTheAccumulator)
{
    AnimationState state;
    state.lastFrame = 10;
    state.fps = 10.0f;
    state.flags = 1;
    AnimationChannel channel;
    channel.Start(state, 0);
    channel.state = &state;
    channel.playing = 1;
    // Together the steps make 0.06 seconds, less than the 0.1 of one frame. The fraction is 0.03 /
    // 0.1 = 0.3 and not 0.6.
    channel.Step(0.03f);
    channel.Step(0.03f);
    EXPECT_EQ(channel.currentFrame, 0u);
    EXPECT_EQ(channel.nextFrame, 1u);
    // The fraction is that of the accumulator before the second step.
    EXPECT_NEAR(channel.fraction, 0.3f, 1e-5f);
}

TEST(AnimationChannelTest, WindowsAsTheTableSays)
{
    struct Case
    {
        uint32_t p, c, e;
        bool passed, reached;
    };
    // The arguments are previous, current and tested frame. Without a wrap, the event window
    // includes both ends, while the change window leaves out the previous frame: 3 to 5 passes an
    // event at 3 but does not reach a change at 3. After a wrap from 9 to 0, events at 10 and 0
    // pass and one at 5 does not; after 9 to 1, an event at 9 is not passed again. A change frame
    // counts as reached in all the wrapped cases, so a pending change cannot be missed.
    const Case cases[] = {
        {3, 5, 3, true, false}, {3, 5, 5, true, true},  {3, 5, 6, false, false}, {3, 3, 3, true, false},
        {9, 0, 10, true, true}, {9, 0, 0, true, true},  {9, 0, 5, false, true},   {9, 1, 9, false, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(EventFramePassed(c.p, c.c, c.e), c.passed) << c.p << " " << c.c << " " << c.e;
        EXPECT_EQ(ChangeFrameReached(c.p, c.c, c.e), c.reached) << c.p << " " << c.c << " " << c.e;
    }
}

TEST_F(BonesTest, LoopFiresEachEventOncePerPassInListOrder)
{
    ZPBones& bones = NewBones();
    ASSERT_STREQ(bones.GetStateName(), "Loop");
    std::vector<std::string> perStep;
    for (int i = 0; i < 24; ++i)
    {
        // Clearing before each update keeps the events of one step together, which the search for
        // the wrapping step needs.
        receiver.lines.clear();
        bones.Update(0.1f);
        std::string text;
        for (const std::string& line : receiver.lines)
            text += line + ";";
        perStep.push_back(text);
    }
    // 24 steps of a tenth of a second at 10 frames per second run through
    // the 11 frames twice and on into the third pass: every event fires once
    // in each pass that reached its frame.
    int e0 = 0, e5 = 0, e10 = 0;
    for (const std::string& s : perStep)
    {
        // The two spaces are the empty arguments. The comparison adds 1 for each step in which the
        // event was sent.
        e0 += s.find("e0  ;") != std::string::npos;
        e5 += s.find("e5  ;") != std::string::npos;
        e10 += s.find("e10  ;") != std::string::npos;
    }
    const AnimationChannel& a = bones.GetChannelA();
    ASSERT_EQ(a.loopCount, 3);
    // The third pass has begun but not reached frame 5. That is why e0 is expected three times and
    // the other two events twice.
    ASSERT_LT(a.currentFrame, 5u);
    EXPECT_EQ(e0, 3);
    EXPECT_EQ(e5, 2);
    EXPECT_EQ(e10, 2);
    EXPECT_GT(receiver.casterMessages, 0);
    // The step from the last frame back to the first sends both events at once. They come in the
    // order of the state's list, so e0 is before e10 although frame 10 was played first.
    const auto wrap = std::find(perStep.begin(), perStep.end(), "e0  ;e10  ;");
    EXPECT_NE(wrap, perStep.end());
}

TEST_F(BonesTest, LinkWaitingForTheEndStartsTheFadeAtTheChangeFrame)
{
    ZPBones& bones = NewBones();
    ASSERT_TRUE(bones.SetStateByNameForced("Once"));
    // Frame 3 lies well before the change frame, so the request has to wait.
    bones.SetFrame(3);
    ASSERT_EQ(bones.GetCurrentFrame(), 3);
    // "Once" links to "Quick" with type 1 and blend 5.
    ASSERT_TRUE(bones.SetStateByName("Quick", false, false));
    EXPECT_TRUE(bones.IsChangePending());
    EXPECT_EQ(bones.GetBlendMode(), 0);
    // The change starts early enough for the fade to fit: last frame 20 minus blend 5 is 15, and 5
    // frames at 10 fps make the duration of 0.5.
    EXPECT_EQ(bones.GetChangeFrame(), 15u);
    EXPECT_NEAR(bones.GetBlendDuration(), 0.5f, 1e-6f);
    int steps = 0;
    // The limit of 400 steps keeps a fade that never starts from hanging the test; the check after
    // the loop then fails.
    while (bones.GetBlendMode() == 0 && steps < 400)
    {
        bones.Update(0.05f);
        ++steps;
        if (bones.GetBlendMode() == 1)
        {
            // On the very update that starts the fade, the old state has just crossed frame 15: it
            // was before it and is now at or past it.
            EXPECT_GE(bones.GetCurrentFrame(), 15);
            EXPECT_LT(bones.GetChannelA().previousFrame, 15u);
        }
    }
    EXPECT_EQ(bones.GetBlendMode(), 1);
    // The fade needs about ten steps of 0.05; 40 is just an upper bound.
    for (int i = 0; i < 40 && bones.GetBlendMode() == 1; ++i)
        bones.Update(0.05f);
    EXPECT_EQ(bones.GetBlendMode(), 0);
    EXPECT_STREQ(bones.GetStateName(), "Quick");
}

TEST_F(BonesTest, LinksAtOnceFadeOrSwitchByTheirBlend)
{
    struct Case
    {
        const char* target;
        int wantBlendMode;
        const char* wantState;
    };
    const Case cases[] = {
        {"Quick", 0, "Quick"}, // blend 0 switches at once
        {"Fade", 1, "Loop"},   // blend 2 cross-fades, channel A still plays the old state
    };
    for (const Case& c : cases)
    {
        // A new skeleton for each case, since the previous one has already left "Loop".
        ZPBones& bones = NewBones();
        bones.Update(0.15f);
        ASSERT_TRUE(bones.SetStateByName(c.target, false, false)) << c.target;
        EXPECT_EQ(bones.GetBlendMode(), c.wantBlendMode) << c.target;
        EXPECT_STREQ(bones.GetStateName(), c.wantState) << c.target;
        EXPECT_FALSE(bones.IsChangePending()) << c.target;
    }
}

TEST_F(BonesTest, UnlinkedStatesAreRefusedUnlessForced)
{
    ZPBones& bones = NewBones();
    // "Loop" has a link to "Quick", but the point is the starting state: one from which no links
    // lead on.
    ASSERT_TRUE(bones.SetStateByNameForced("Quick"));
    EXPECT_FALSE(bones.SetStateByName("Once", false, false)); // Quick has no links
    EXPECT_STREQ(bones.GetStateName(), "Quick");
    EXPECT_FALSE(bones.SetStateByName("Attack", false, true)); // no such state
    // Stopping ends the play but must not lose the name of the state.
    bones.Stop();
    EXPECT_STREQ(bones.GetStateName(), "Quick");
}

TEST_F(BonesTest, NonLoopingStateHandsOverToItsFollowUpAndFiresItsLastEventOnce)
{
    ZPBones& bones = NewBones();
    ASSERT_TRUE(bones.SetStateByNameForced("Once"));
    // The follow-up is set up as soon as the state starts, without any request from outside.
    EXPECT_TRUE(bones.IsChangingTo("Loop"));
    EXPECT_EQ(bones.GetChangeFrame(), 16u); // last frame 20 minus blend 4
    // Six seconds leave ample time: frame 16 comes at 1.6 seconds and the fade takes 0.4, so it
    // ends about when the old state reaches frame 20. The event on that frame must be sent once,
    // neither lost to the fade nor repeated while the state stands at its end.
    for (int i = 0; i < 120; ++i)
        bones.Update(0.05f);
    EXPECT_STREQ(bones.GetStateName(), "Loop");
    EXPECT_EQ(bones.GetBlendMode(), 0);
    EXPECT_EQ(std::count(receiver.lines.begin(), receiver.lines.end(), "last  "), 1);
}

TEST_F(BonesTest, ChildBoneListedFirstGivesTheSameMatrices)
{
    ZPBones& first = NewBones(false);
    ZPBones& second = NewBones(false);
    // The pose lies halfway between frames 2 and 3, which puts both bones at x 2.5 relative to
    // their parents.
    ASSERT_TRUE(first.Pose("loop.anm", 2, 0.5f, 3, 0.0f, nullptr, 0, 0.0f, 0, 10.0f));
    ASSERT_TRUE(second.Pose("childfirst.anm", 2, 0.5f, 3, 0.0f, nullptr, 0, 0.0f, 0, 10.0f));
    // The arm is bone 0 here and its parent comes after it, so computing the bones simply in file
    // order would use a root that is not ready yet.
    ASSERT_EQ(second.GetBoneParent(0), 1);
    for (const char* bone : {"root", "arm"})
    {
        // Bones are looked up by name, since the two files number them differently.
        Matrix4 a, b;
        ASSERT_TRUE(first.GetBoneMatrix(first.FindBone(bone), a, false));
        ASSERT_TRUE(second.GetBoneMatrix(second.FindBone(bone), b, false));
        EXPECT_TRUE(SameMatrix(a, b)) << bone;
    }
    Matrix4 arm;
    second.GetBoneMatrix(second.FindBone("arm"), arm, false);
    // root at x 2.5, arm at its own x 2.5 and y 1 on top.
    EXPECT_NEAR(arm.GetRow(3).x, 5.0f, 1e-5f);
    EXPECT_NEAR(arm.GetRow(3).y, 1.0f, 1e-5f);
}

// Runs work on a thread of a small stack, as deep recursion would need more.
void RunOnSmallStack(const std::function<void()>& work)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // The work is copied to the heap and handed to the thread, which deletes it after running it.
    auto* task = new std::function<void()>(work);
    auto run = [](void* argument) -> void* {
        auto* function = static_cast<std::function<void()>*>(argument);
        (*function)();
        delete function;
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, task), 0);
    // The work captures variables of the caller by reference, so it must be finished before this
    // function returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST_F(BonesTest, AChainOfTwentyThousandBonesListedChildFirstIsPosedAndBaked)
{
    // Bone k hangs from bone k - 1, each 0.1 along x from its parent; the file
    // lists the deepest bone first.
    const int count = 20000;
    std::vector<Track> tracks;
    // The loop runs from 19999 down to 0, so file index 0 is "b19999" and its parent is at index
    // 1, while the root "b0" comes last.
    for (int k = count; k-- > 0;)
        tracks.push_back({"b" + std::to_string(k), k ? "b" + std::to_string(k - 1) : "",
                          {TrackKey{Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Vector3(0.1f, 0.0f, 0.0f)}}});
    dir.Write("chain.anm", AnimationFile(tracks, 10));
    ZPBones& bones = NewBones();
    bool posed = false, baked = false;
    // Results are carried out in two flags and checked on the test's own thread. A walk along the
    // chain that recursed once per bone would go 20000 calls deep.
    RunOnSmallStack([&] {
        posed = bones.Pose("chain.anm", 0, 0.0f, 0, 0.0f, nullptr, 0, 0.0f, 0, 10.0f);
        baked = bones.BakePoses(0.0f, 0.0f, 1);
    });
    ASSERT_TRUE(posed);
    ASSERT_TRUE(baked);
    EXPECT_EQ(bones.GetBoneParent(0), 1);
    EXPECT_EQ(bones.GetBoneParent(count - 1), -1);
    Matrix4 deepest, bakedDeepest, root;
    ASSERT_TRUE(bones.GetBoneMatrix(0, deepest, false));
    ASSERT_TRUE(bones.GetBakedBoneMatrix(0, 0, bakedDeepest));
    ASSERT_TRUE(bones.GetBoneMatrix(count - 1, root, false));
    EXPECT_NEAR(root.GetRow(3).x, 0.1f, 1e-6f);
    // The offsets add up to 0.1 * 20000 = 2000. The wide tolerance allows for the rounding
    // gathered over that many additions.
    EXPECT_NEAR(deepest.GetRow(3).x, 0.1f * count, 0.5f);
    EXPECT_TRUE(SameMatrix(deepest, bakedDeepest));
}

TEST_F(BonesTest, EachTrackHangsFromTheFirstBoneOfItsParentsName)
{
    const auto still = Walk(1);
    // Two bones named "a": children take the first; a bone naming itself or a
    // name no bone has is a root; names compare with case.
    dir.Write("names.anm", AnimationFile({{"a", "", still},
                                          {"a", "b", still},
                                          {"b", "a", still},
                                          {"c", "c", still},
                                          {"d", "A", still},
                                          {"e", "b", still}},
                                         10));
    ZPBones& bones = NewBones(false);
    ASSERT_TRUE(bones.Pose("names.anm", 0, 0.0f, 0, 0.0f, nullptr, 0, 0.0f, 0, 10.0f));
    // The second "a" hangs from "b" and "b" from the first "a". Had "b" taken the second one, the
    // two would be each other's parents and have no root.
    const int32_t want[] = {-1, 2, 0, -1, -1, 2};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(bones.GetBoneParent(i), want[i]) << i;
}

TEST_F(BonesTest, RootOverrideReplacesItsMatrixAndTheChildrenFollow)
{
    ZPBones& bones = NewBones(false);
    ASSERT_TRUE(bones.Pose("loop.anm", 0, 0.0f, 1, 0.0f, nullptr, 0, 0.0f, 0, 10.0f));
    Matrix4 over;
    // The override turns and moves the root, so a child that followed just its position would be
    // found out.
    MatrixFromEuler(over, 0.0f, 1.0f, 0.0f, 7.0f, 8.0f, 9.0f);
    ASSERT_TRUE(bones.SetBoneOverride(0, over));
    // The file has two bones, so index 2 is the first one out of range.
    EXPECT_FALSE(bones.SetBoneOverride(2, over));
    // Setting or clearing an override shows only after the bones are computed again.
    bones.ComputeBones(0, 0.0f, 1, false, 0.0f, 0, 0.0f, 0);
    Matrix4 root, arm, local;
    bones.GetBoneMatrix(0, root, false);
    bones.GetBoneMatrix(1, arm, false);
    EXPECT_TRUE(SameMatrix(root, over));
    geometry.animations.GetTrackMatrix(local, ZPUID(), 1, 0, 0.0f, 0); // refused: local stays as made
    MatrixFromEuler(local, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // The arm's own matrix, at y 1 in frame 0, is applied first and the replaced root after it.
    EXPECT_TRUE(SameMatrix(arm, MatrixMultiply(local, over)));
    ASSERT_TRUE(bones.ClearBoneOverride(0));
    bones.ComputeBones(0, 0.0f, 1, false, 0.0f, 0, 0.0f, 0);
    bones.GetBoneMatrix(0, root, false);
    EXPECT_FALSE(SameMatrix(root, over));
}

TEST_F(BonesTest, BakedPosesSpreadOverTheTimesAndOnePoseTakesTheStart)
{
    ZPBones& bones = NewBones();
    ASSERT_TRUE(bones.BakePoses(0.0f, 1.0f, 3));
    Matrix4 m;
    // Three poses from 0 to 1 second fall at 0, 0.5 and 1, which are frames 0, 5 and 10 at 10 fps,
    // and x equals the frame.
    const float wantX[] = {0.0f, 5.0f, 10.0f};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(bones.GetBakedBoneMatrix(i, 0, m));
        EXPECT_NEAR(m.GetRow(3).x, wantX[i], 1e-4f) << i;
    }
    // The first refused index is the pose, the second the bone; each is one past the last.
    EXPECT_FALSE(bones.GetBakedBoneMatrix(3, 0, m));
    EXPECT_FALSE(bones.GetBakedBoneMatrix(0, 2, m));
    // Spacing the poses by the number of gaps would divide by zero with a single pose. The start
    // time is taken instead: 0.3 seconds is frame 3.
    ASSERT_TRUE(bones.BakePoses(0.3f, 1.0f, 1));
    ASSERT_TRUE(bones.GetBakedBoneMatrix(0, 0, m));
    EXPECT_NEAR(m.GetRow(3).x, 3.0f, 1e-4f);
    EXPECT_FALSE(std::isnan(m.GetRow(3).y));
}

TEST_F(BonesTest, ChildrenFollowTheirBoneOrTheSkeletonForIndicesOutOfRange)
{
    ZPBones& bones = NewBones();
    // Moves the skeleton far from the origin, so its world matrix cannot be mistaken for that of a
    // bone.
    bones.SetPosition(Vector3(100.0f, 0.0f, 0.0f));
    struct Case
    {
        int32_t bone;
        bool followsWorld;
    };
    const Case cases[] = {{1, false}, {1000, true}, {-1, true}};
    for (const Case& c : cases)
    {
        const ZPUID child = Make("child");
        ASSERT_TRUE(bones.AttachChild(child, false, 0));
        // The child's user value is the index of the bone it follows; the parent matrix is passed
        // on in the update below.
        Obj(child).SetUserValue(c.bone);
        bones.Update(0.01f);
        // The lambda returns a reference, so its matrix is static in order to outlive the call; it
        // is filled anew for each case that uses a bone.
        const Matrix4& want = c.followsWorld ? *bones.GetWorldMatrix() : [&]() -> const Matrix4& {
            static Matrix4 boneMatrix;
            bones.GetBoneMatrix(c.bone, boneMatrix, false);
            return boneMatrix;
        }();
        EXPECT_TRUE(SameMatrix(Obj(child).parentMatrix, want)) << c.bone;
        // The child is taken off before it is deleted, so the skeleton no longer lists it in the
        // next case.
        bones.DetachChild(child);
        geometry.DeleteObject(child);
    }
}

TEST_F(BonesTest, InterfaceNameAndBlockWithoutDefinition)
{
    ZPBones& bones = NewBones(false);
    // The name is matched without regard to case, but it has to be the whole name.
    EXPECT_EQ(bones.GetInterface("BONES"), &bones);
    EXPECT_EQ(bones.GetInterface("bone"), nullptr);
    char* buffer = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(bones.WriteToScript(buffer, length, nullptr));
    const std::string text(buffer ? buffer : "", length);
    MemFree(buffer);
    EXPECT_NE(text.find("\tfile \"(null)\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tlooktocamera 0;\r\n"), std::string::npos) << text;
    // An object with this flag reports -1 for a ray that passes straight through its position.
    bones.dwflags |= GOFLAG_NO_PICK;
    EXPECT_EQ(bones.RayHitDistance(Vector3(-5.0f, 0.0f, 0.0f), Vector3(5.0f, 0.0f, 0.0f), nullptr), -1.0f);
}

TEST_F(BonesTest, EventEditsReachTheStateAndTheRunningCopy)
{
    ZPBones& bones = NewBones();
    // Event names are matched without regard to case, and a null argument matches any value.
    EXPECT_TRUE(bones.SetEventEnabled(5, "E5", nullptr, false));
    ASSERT_NE(bones.FindEvent(5, "e5", nullptr, nullptr), nullptr);
    EXPECT_EQ(bones.FindEvent(5, "e5", nullptr, nullptr)->enabled, 0);
    bones.AddEvent(7, "e7", "a", "b");
    // Frame -1 stands for any frame: the event is found at 0 and moved to 3. The removal at frame
    // 4 below therefore finds nothing.
    EXPECT_TRUE(bones.SetEventFrame(-1, "e0", nullptr, 3));
    EXPECT_FALSE(bones.RemoveEvent(4, "e0", nullptr));
    EXPECT_FALSE(bones.SetEventName(1, nullptr, nullptr, "x"));
    // Twelve steps run through the 11 frames once and end near the start of the second pass,
    // before frames 3 and 7. So each enabled event is expected exactly once, and the disabled one
    // not at all.
    for (int i = 0; i < 12; ++i)
        bones.Update(0.1f);
    EXPECT_EQ(std::count(receiver.lines.begin(), receiver.lines.end(), "e5  "), 0);
    EXPECT_EQ(std::count(receiver.lines.begin(), receiver.lines.end(), "e7 a b"), 1);
    EXPECT_EQ(std::count(receiver.lines.begin(), receiver.lines.end(), "e0  "), 1);
    ASSERT_TRUE(bones.RemoveEvent(7, "e7", "A"));
    EXPECT_EQ(bones.FindEvent(7, "e7", nullptr, nullptr), nullptr);
}

// A copy takes over the source's pending change and fade times but not its
// channels: it must restart a state of its own definition, so that what it
// plays agrees with what it was handed.
TEST_F(BonesTest, ACopyRestartsTheStateTheSourcePlays)
{
    // This definition has none of the source's state names, and its only state starts at frame 2,
    // so a restart can be told from a frame that was merely reset to 0.
    dir.Write("other.states", "version 1\nstate \"Idle\"\n{\n\tfile \"loop.anm\"\n\tframe0 2\n\tframe1 8\n\tfps 10\n"
                              "\tflags 1\n}\n");
    enum class Source
    {
        Pending, // "Once" at frame 3, waiting to change to "Quick"
        Fading,  // "Loop" fading into "Fade"
    };
    struct Case
    {
        Source source;
        const char* definition; // the copy's; null for none
        const char* state;      // what the copy plays after it
        int32_t frame;
    };
    const Case cases[] = {
        {Source::Pending, "test.states", "Once", 0},
        {Source::Fading, "test.states", "Loop", 0},
        {Source::Pending, "other.states", "Idle", 2}, // no "Once" there: its own state restarts
        {Source::Pending, nullptr, "", 0},
    };
    for (const Case& c : cases)
    {
        ZPBones& source = NewBones();
        if (c.source == Source::Pending)
        {
            ASSERT_TRUE(source.SetStateByNameForced("Once"));
            source.SetFrame(3);
            ASSERT_TRUE(source.SetStateByName("Quick", false, false));
            ASSERT_TRUE(source.IsChangePending());
        }
        else
        {
            source.Update(0.15f);
            ASSERT_TRUE(source.SetStateByName("Fade", false, false));
            ASSERT_EQ(source.GetBlendMode(), 1);
        }
        // The source is recorded before the copy, to show afterwards that copying did not disturb
        // it.
        const std::string sourceState = source.GetStateName();
        const int32_t sourceFrame = source.GetCurrentFrame();
        ZPBones& copy = NewBones(false);
        if (c.definition)
        {
            ASSERT_TRUE(copy.LoadStateDefinition(c.definition));
            copy.SetPlaying(true);
            // Puts the copy into a state or at a frame other than the expected one, so a copy that
            // left it alone would not pass. The first letter tells the two definition files apart.
            ASSERT_TRUE(copy.SetStateByNameForced(c.definition[0] == 't' ? "Quick" : "Idle"));
            copy.SetFrame(5);
            ASSERT_EQ(copy.GetCurrentFrame(), 5) << "the copy has moved on before it is copied into";
        }
        // The key value is the object number of the skeleton to copy into, so the call is made on
        // the source.
        ASSERT_TRUE(source.HandleEditorKey(int32_t(copy.uid.object), 0));
        const std::string label = std::string(c.definition ? c.definition : "none") + " " + c.state;
        EXPECT_STREQ(copy.GetStateName(), c.state) << label;
        EXPECT_EQ(copy.GetCurrentFrame(), c.frame) << label;
        EXPECT_EQ(copy.GetBlendMode(), 0) << label;
        // The source's change ("Quick" or "Fade") is not the copy's; a state
        // that does not loop sets up its own follow-up.
        EXPECT_STRNE(copy.GetPendingStateName(), source.GetPendingStateName()) << label;
        EXPECT_EQ(source.GetStateName(), sourceState) << label << ": the source plays on as it was";
        EXPECT_EQ(source.GetCurrentFrame(), sourceFrame) << label;
        // One more step shows that the restarted state does not at once carry out a change taken
        // over from the source.
        copy.Update(0.1f);
        EXPECT_STREQ(copy.GetStateName(), c.state) << label << ": and goes on playing it";
    }
}
