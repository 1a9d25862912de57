// The animation library: loading and sharing animation files, the refused
// inputs, key interpolation and its matrix form, generated animations and the
// frames-per-second setter.
#include "mesh/animation_test_support.h"
#include "mesh/zp_animation.h"

#include "files/zp_io_service.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/animation_bytes.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = AnimationBytes;

// One track as a test describes it. Names are given without their closing zero; the writer adds it
// and counts it.
struct TrackSpec
{
    std::string name;
    std::string parent;
    std::vector<TrackKey> keys;
    float length = 1.0f;
};

// Builds one track record: both name sizes, the key count and the length, then the two names and
// the keys. The a2 form appends two more arrays after the keys, first three floats for every key
// and then four floats for every key; the arrays are not interleaved.
Bytes TrackRecord(const TrackSpec& t, bool a2 = false)
{
    Bytes b;
    // Sizes count the closing zero, so "root" is stored as 5 and an empty parent as 1.
    b.U32(uint32_t(t.name.size() + 1)).U32(uint32_t(t.parent.size() + 1)).U32(uint32_t(t.keys.size())).F32(t.length);
    b.Name(t.name).Name(t.parent);
    for (const TrackKey& k : t.keys)
        b.Key(k);
    if (a2)
    {
        // Every key gets the same numbers, so whichever key a test looks at, the third vector
        // component is 3 and the fourth value 7.
        for (size_t i = 0; i < t.keys.size(); ++i)
            b.F32(1.0f).F32(2.0f).F32(3.0f);
        for (size_t i = 0; i < t.keys.size(); ++i)
            b.F32(4.0f).F32(5.0f).F32(6.0f).F32(7.0f);
    }
    return b;
}

Bytes AnimationBody(const std::vector<TrackSpec>& tracks, uint32_t fps, bool a2 = false)
{
    Bytes b;
    // The body starts with the track count, a zero word and the frames per second; the track
    // records follow without gaps.
    b.U32(uint32_t(tracks.size())).U32(0).U32(fps);
    for (const TrackSpec& t : tracks)
        b.data += TrackRecord(t, a2).data;
    return b;
}

// Builds a vertex animation body: rate, two counts, name size and name, then first x second
// vectors, or twice as many when two is set.
Bytes VertexBody(const std::string& name, uint32_t fps, uint32_t first, uint32_t second, bool two)
{
    Bytes b;
    b.U32(fps).U32(first).U32(second).U32(uint32_t(name.size() + 1)).Name(name);
    // The x of each vector is its own index, so a reader that starts at the wrong offset or stops
    // early is noticed.
    for (uint32_t i = 0; i < (two ? 2 : 1) * first * second; ++i)
        b.F32(float(i)).F32(0.0f).F32(0.0f);
    return b;
}

const TrackKey kIdentity{};
// A quaternion holds the sine and cosine of half the angle; 0.7071068 is both for 45 degrees,
// which makes this a 90 degree turn.
const TrackKey kTurned{Quaternion(0.0f, 0.7071068f, 0.0f, 0.7071068f), Vector3(2.0f, 0.0f, 0.0f)};

// The sample "turn" animation: one root track, key 0 identity, key 1 a
// quarter turn about y at (2, 0, 0).
Bytes TurnFile(uint32_t fps = 10)
{
    return Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({{"root", "", {kIdentity, kTurned}}}, fps));
}

class AnimationTest : public AnimationFolderTest
{
protected:
    void Write(const std::string& name, const Bytes& bytes) { dir.Write(name, bytes.data); }
    // Writes the file and loads it in one step. A failed load is reported with the log text but
    // does not stop the test, so callers that need the animation check the resolved pointer
    // themselves or rely on the load.
    ZPUID Load(const std::string& name, const Bytes& bytes)
    {
        Write(name, bytes);
        ZPUID id;
        EXPECT_TRUE(library->LoadAnimationFile(name.c_str(), id)) << log.Text();
        return id;
    }

};

// Compares the sixteen elements in storage order, row after row, with the translation in elements
// 12 to 14.
void ExpectMatrix(const Matrix4& m, const std::vector<float>& want)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], want[size_t(i)], 1e-5f) << "element " << i;
}

} // namespace

TEST_F(AnimationTest, LoadsTracksKeysAndFps)
{
    Bytes body = AnimationBody({{"root", "", {kIdentity, kTurned}, 2.5f}, {"arm", "root", {kTurned}}}, 10);
    // The chunk in front is of a kind the loader does not use; it has to be skipped for the
    // animation chunk to be found.
    ZPUID id = Load("two.anm", Bytes().Chunk(3, Bytes().U32(7)).Chunk(ANIMATION_CHUNK, body));
    Animation* animation = library->Resolve(id);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(id.kind, ANIMATION_KIND);
    EXPECT_EQ(animation->GetFps(), 10.0f);
    EXPECT_EQ(animation->GetMaxKeyCount(), 2u);
    EXPECT_EQ(library->GetTrackCount(id), 2u);
    // Track names match in any case. No match and a null name both give -1, which differs from
    // every valid index.
    EXPECT_EQ(library->FindTrack(id, "ARM"), 1);
    EXPECT_EQ(library->FindTrack(id, "leg"), -1);
    EXPECT_EQ(library->FindTrack(id, nullptr), -1);
    EXPECT_STREQ(library->GetTrackName(id, 0), "root");
    // With two tracks, index 2 is the first one out of range.
    EXPECT_EQ(library->GetTrackName(id, 2), nullptr);
    CString name;
    EXPECT_TRUE(library->GetTrackName(id, 1, name));
    EXPECT_STREQ(name.GetText(), "arm");
    EXPECT_FALSE(library->GetTrackName(id, -1, name));
    AnimationTrack* root = animation->GetTrack(0);
    EXPECT_EQ(root->length, 2.5f);
    // The rate is stored once in the file, but each track carries it as well.
    EXPECT_EQ(root->fps, 10.0f);
    EXPECT_STREQ(animation->GetTrack(1)->parentName.GetText(), "root");
    EXPECT_TRUE(root->a2Vectors.empty());
}

TEST_F(AnimationTest, ZeroFpsKeepsTheDefaultAndZeroTracksIsAnEmptyAnimation)
{
    ZPUID id = Load("empty.anm", Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({}, 0)));
    ASSERT_NE(library->Resolve(id), nullptr);
    // A rate of 0 in the file does not replace the default of 15.
    EXPECT_EQ(library->Resolve(id)->GetFps(), 15.0f);
    EXPECT_EQ(library->GetTrackCount(id), 0u);
}

TEST_F(AnimationTest, LoadsAreSharedByNameInAnyCaseAndTheLastReleaseDestroys)
{
    Write("turn.anm", TurnFile());
    ZPUID first, second;
    ASSERT_TRUE(library->LoadAnimationFile("turn.anm", first));
    // The file is gone: a second load must not read it again.
    dir.Write("turn.anm", "");
    ASSERT_TRUE(library->LoadAnimationFile("TURN.ANM", second));
    EXPECT_EQ(first, second);
    EXPECT_EQ(library->GetAnimationCount(), 1u);
    // Two loads hold the one shared animation, so the first release leaves it alive and the
    // second, by name in yet another case, destroys it and revokes its id.
    library->ReleaseAnimation(first);
    EXPECT_NE(library->Resolve(first), nullptr);
    library->ReleaseAnimationByName("Turn.Anm");
    EXPECT_EQ(library->Resolve(first), nullptr);
    EXPECT_FALSE(registry.IsValid(first));
    EXPECT_EQ(library->GetAnimationCount(), 0u);
    // A null name and an id already released must both be ignored.
    library->ReleaseAnimationByName(nullptr);
    library->ReleaseAnimation(first);
    EXPECT_EQ(library->GetTrackCount(first), 0u);
}

TEST_F(AnimationTest, A2ExtensionIsCaseSensitive)
{
    Bytes plain = Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({{"root", "", {kIdentity, kTurned}}}, 10));
    Bytes extra = Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({{"root", "", {kIdentity, kTurned}}}, 10, true));
    ZPUID a2 = Load("walk.a2", extra);
    AnimationTrack* track = library->Resolve(a2)->GetTrack(0);
    ASSERT_EQ(track->a2Vectors.size(), 2u);
    EXPECT_EQ(track->a2Vectors[1].z, 3.0f);
    EXPECT_EQ(track->a2Values[1][3], 7.0f);
    // The keys lie before the extra arrays, so they read the same as in the plain layout.
    EXPECT_EQ(track->keys[1].position.x, 2.0f);
    // "A2" is no "a2": read without the arrays, so the plain layout loads.
    ZPUID upper = Load("run.A2", plain);
    EXPECT_TRUE(library->Resolve(upper)->GetTrack(0)->a2Vectors.empty());
    EXPECT_EQ(library->Resolve(upper)->GetTrack(0)->keys[1].rotation.w, 0.7071068f);
}

TEST_F(AnimationTest, RefusedInputsAddNothingAndLeaveTheIdAlone)
{
    std::string longName(ANIMATION_NAME_LIMIT, 'n'); // 513 bytes with the zero
    Bytes truncated = TurnFile();
    // Cut after the chunk was built, so the data ends inside the last float of the last key.
    truncated.data.resize(truncated.data.size() - 3);
    Bytes hugeKeys;
    // Announces 0x10000000 keys and supplies none. The count has to be held against the bytes left
    // in the file before it is used as a size.
    hugeKeys.U32(1).U32(0).U32(10).U32(5).U32(1).U32(0x10000000u).F32(1.0f).Name("root").Name("");
    Bytes hugeVertex;
    // 0x10000 x 0x10000 is 2 to the power 32, which a 32-bit product would turn into 0 and so let
    // pass.
    hugeVertex.U32(10).U32(0x10000).U32(0x10000).U32(2).Name("m");
    // 2 x 2^31 x 2^31 vectors of 12 bytes wrap to 0 bytes in 64 bits.
    Bytes wrappingVertex;
    wrappingVertex.U32(10).U32(0x80000000u).U32(0x80000000u).U32(2).Name("m");
    Bytes shortVertexChunk = VertexBody("mesh", 10, 2, 2, false);
    // Takes off one vector of 12 bytes before the body is wrapped: the chunk itself is whole, but
    // its counts promise 2 x 2 = 4 vectors and it holds 3.
    shortVertexChunk.data.resize(shortVertexChunk.data.size() - 12);
    struct Case
    {
        const char* label;
        Bytes file;
        const char* logged;
    } cases[] = {
        {"no animation chunk", Bytes().Chunk(5, Bytes().U32(1)), "file format error: bad.anm"},
        {"empty file", Bytes(), "file format error: bad.anm"},
        {"truncated keys", truncated, "file format error: bad.anm"},
        {"key count past the end", Bytes().Chunk(ANIMATION_CHUNK, hugeKeys), "file format error: bad.anm"},
        {"track name too long", Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({{longName, "", {kIdentity}}}, 10)),
         "file format error: bad.anm"},
        {"parent name too long", Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({{"a", longName, {kIdentity}}}, 10)),
         "file format error: bad.anm"},
        {"vertex name too long",
         TurnFile().Chunk(VERTEX_ANIMATION_CHUNK, VertexBody(longName, 10, 1, 1, false)), "file format error: bad.anm"},
        {"vertex counts past the chunk", TurnFile().Chunk(VERTEX_ANIMATION2_CHUNK, hugeVertex),
         "file format error: bad.anm"},
        {"vertex counts that wrap", TurnFile().Chunk(VERTEX_ANIMATION2_CHUNK, wrappingVertex),
         "file format error: bad.anm"},
        {"vertex chunk shorter than its counts", TurnFile().Chunk(VERTEX_ANIMATION_CHUNK, shortVertexChunk),
         "file format error: bad.anm"},
    };
    // The vertex cases start with a valid animation chunk, so they fail after an animation has
    // already been read. The count of 0 shows that it does not stay behind in the library.
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        log.Clear();
        Write("bad.anm", c.file);
        // Recognisable values, to prove that a failed load does not write to the caller's id.
        ZPUID id(1, 2, 3, 4);
        EXPECT_FALSE(library->LoadAnimationFile("bad.anm", id));
        EXPECT_EQ(id, ZPUID(1, 2, 3, 4));
        EXPECT_EQ(library->GetAnimationCount(), 0u);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
    // These two fail before any content is read; the missing file is logged as one that cannot be
    // opened, not as a format error.
    ZPUID id;
    EXPECT_FALSE(library->LoadAnimationFile(nullptr, id));
    EXPECT_FALSE(library->LoadAnimationFile("missing.anm", id));
    EXPECT_TRUE(log.Contains("cant open file: missing.anm"));
}

TEST_F(AnimationTest, VertexAnimationsJoinOnlyTheirOwnFilesAnimation)
{
    // A second animation is already loaded, so a vertex animation attached to the wrong one would
    // show up in its count.
    ZPUID other = Load("other.anm", TurnFile());
    Bytes file = Bytes()
                     .Chunk(VERTEX_ANIMATION_CHUNK, VertexBody("early", 5, 1, 1, false))
                     .Chunk(ANIMATION_CHUNK, AnimationBody({{"root", "", {kIdentity}}}, 10))
                     .Chunk(VERTEX_ANIMATION_CHUNK, VertexBody("cape", 12, 2, 3, false))
                     .Chunk(VERTEX_ANIMATION2_CHUNK, VertexBody("flag", 24, 1, 2, true));
    // Forgets the messages of the first load, so the one looked for next must come from cloth.anm.
    log.Clear();
    ZPUID id = Load("cloth.anm", file);
    EXPECT_TRUE(log.Contains("vertex animation before the animation chunk dropped: cloth.anm"));
    // Starts at an impossible count, so the 0 expected below must have been written by the call.
    uint32_t count = 99;
    ASSERT_TRUE(library->GetVertexAnimationCount(count, other));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(library->GetVertexAnimationCount(count, id));
    ASSERT_EQ(count, 2u);
    VertexAnimation* cape = nullptr;
    VertexAnimation* flag = nullptr;
    ASSERT_TRUE(library->GetVertexAnimation(cape, 0, id));
    ASSERT_TRUE(library->GetVertexAnimation(flag, 1, id));
    EXPECT_STREQ(cape->name.GetText(), "cape");
    EXPECT_EQ(cape->fps, 12u);
    // 2 x 3 vectors for the single form; the double form below holds 2 x (1 x 2) = 4, and the last
    // one has index 3 in its x.
    EXPECT_EQ(cape->vectors.size(), 6u);
    EXPECT_EQ(cape->hasSecondVector, 0);
    EXPECT_EQ(flag->vectors.size(), 4u);
    EXPECT_EQ(flag->vectors[3].x, 3.0f);
    EXPECT_EQ(flag->hasSecondVector, 1);
    EXPECT_TRUE(registry.IsValid(flag->uid));
    EXPECT_EQ(flag->uid.kind, VERTEX_ANIMATION_KIND);
    // Starts as a valid pointer to show that a failed lookup sets it to null.
    VertexAnimation* none = cape;
    EXPECT_FALSE(library->GetVertexAnimation(none, 2, id));
    EXPECT_EQ(none, nullptr);
    // Copied first, because the record that flag points to goes away with its animation.
    ZPUID flagId = flag->uid;
    library->ReleaseAnimation(id);
    EXPECT_FALSE(registry.IsValid(flagId));
    EXPECT_FALSE(library->GetVertexAnimationCount(count, id));
}

TEST_F(AnimationTest, SetAnimationFpsSetsTheAnimationAndTruncatesForVertexAnimations)
{
    ZPUID id = Load("v.anm", TurnFile().Chunk(VERTEX_ANIMATION_CHUNK, VertexBody("m", 5, 1, 1, false)));
    EXPECT_TRUE(library->SetAnimationFps(12.75f, id));
    EXPECT_EQ(library->Resolve(id)->GetFps(), 12.75f);
    VertexAnimation* record = nullptr;
    ASSERT_TRUE(library->GetVertexAnimation(record, 0, id));
    // The record keeps its rate as a whole number, so 12.75 becomes 12 and is not rounded to 13.
    EXPECT_EQ(record->fps, 12u);
    library->ReleaseAnimation(id);
    EXPECT_FALSE(library->SetAnimationFps(30.0f, id));
}

TEST_F(AnimationTest, InterpolatesKeysAsTheTableSays)
{
    ZPUID id = Load("turn.anm", TurnFile());
    // Sine and cosine of 22.5 degrees: halfway through the 90 degree turn is 45 degrees, and a
    // quaternion stores half of that.
    const float s = 0.38268343f, c = 0.92387953f; // half of the eighth turn
    // A row blends from key a to key b by the fraction. The track has two keys, 0 and 1, so the
    // numbers 2 and -1 are out of range and stand for key 0: {0, 1.0, 2} therefore ends on the
    // identity and not on the turned key.
    struct Case
    {
        int32_t a;
        float fraction;
        int32_t b;
        Quaternion rotation;
        Vector3 position;
    } cases[] = {
        {0, 0.0f, 1, kIdentity.rotation, kIdentity.position},
        {1, 0.0f, 0, kTurned.rotation, kTurned.position},
        {0, 1.0f, 1, kTurned.rotation, kTurned.position},
        {0, 0.5f, 1, Quaternion(0.0f, s, 0.0f, c), Vector3(1.0f, 0.0f, 0.0f)},
        {0, 3.0f, 1, kTurned.rotation, kTurned.position},  // fraction taken as 1
        {2, 0.0f, 1, kIdentity.rotation, kIdentity.position}, // key at the count is key 0
        {0, 1.0f, 2, kIdentity.rotation, kIdentity.position},
        {-1, 0.0f, 1, kIdentity.rotation, kIdentity.position},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.a << " " << k.fraction << " " << k.b);
        Quaternion q;
        Vector3 p;
        ASSERT_TRUE(library->SlerpKeys(id, 0, q, p, nullptr, k.a, k.fraction, k.b));
        EXPECT_NEAR(q.x, k.rotation.x, 2e-6f);
        EXPECT_NEAR(q.y, k.rotation.y, 2e-6f);
        EXPECT_NEAR(q.z, k.rotation.z, 2e-6f);
        EXPECT_NEAR(q.w, k.rotation.w, 2e-6f);
        EXPECT_NEAR(p.x, k.position.x, 1e-6f);
        EXPECT_NEAR(p.y, k.position.y, 1e-6f);
        EXPECT_NEAR(p.z, k.position.z, 1e-6f);
    }
    Quaternion q;
    Vector3 p;
    // The track has to exist, unlike the key numbers, which are brought into range; a null id
    // fails as well.
    EXPECT_FALSE(library->SlerpKeys(id, 1, q, p, nullptr, 0, 0.5f, 1));
    EXPECT_FALSE(library->SlerpKeys(ZPUID(), 0, q, p, nullptr, 0, 0.5f, 1));
}

TEST_F(AnimationTest, FractionZeroKeepsAnUnnormalisedKeyAndTheMatrixUsesItAsStored)
{
    // With a w of 2 this is no unit quaternion. At fraction 0 the key must come back as stored, so
    // w stays 2 instead of becoming 1.
    TrackKey doubled{Quaternion(0.0f, 0.0f, 0.0f, 2.0f), Vector3(1.0f, 2.0f, 3.0f)};
    ZPUID id = Load("raw.anm", Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({{"root", "", {doubled}}}, 10)));
    Quaternion q;
    Vector3 p;
    ASSERT_TRUE(library->SlerpKeys(id, 0, q, p, nullptr, 0, 0.0f, 0));
    EXPECT_EQ(q.w, 2.0f);
    Matrix4 m;
    ASSERT_TRUE(library->GetTrackMatrix(m, id, 0, 0, 0.0f, 0));
    // Normalising (1, 0, 0, 1) would give a quarter turn about x; as stored
    // it gives these rows.
    ExpectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    // Worked through for (1, 0, 0, 1): the diagonal terms 1 - 2xx give -1 and the mixed terms 2xw
    // give 2 and -2. With a normalised key they would be 0, 1 and -1.
    TrackKey skew{Quaternion(1.0f, 0.0f, 0.0f, 1.0f), Vector3()};
    ZPUID id2 = Load("skew.anm", Bytes().Chunk(ANIMATION_CHUNK, AnimationBody({{"root", "", {skew}}}, 10)));
    ASSERT_TRUE(library->GetTrackMatrix(m, id2, 0, 0, 0.0f, 0));
    ExpectMatrix(m, {1, 0, 0, 0, 0, -1, 2, 0, 0, -2, -1, 0, 0, 0, 0, 1});
}

TEST_F(AnimationTest, TrackMatrixOfTheTurnIsAQuarterTurnAboutY)
{
    ZPUID id = Load("turn.anm", TurnFile());
    Matrix4 m;
    // Fraction 1 lands fully on key 1, so its position (2, 0, 0) must appear in the last row.
    ASSERT_TRUE(library->GetTrackMatrix(m, id, 0, 0, 1.0f, 1));
    // A point on +x goes to -z under a quarter turn about y (row vectors).
    ExpectMatrix(m, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 1});
    // There is one track, so 1 is just past the end; a negative index is refused too.
    EXPECT_FALSE(library->GetTrackMatrix(m, id, 1, 0, 1.0f, 1));
    EXPECT_FALSE(library->GetTrackMatrix(m, id, -1, 0, 1.0f, 1));
}

TEST_F(AnimationTest, MatrixAtTimeTakesTheKeyOfTheFrameAndWrapsPastTheEnd)
{
    ZPUID id = Load("turn.anm", TurnFile(10));
    // At 10 frames per second, 0.05 falls in frame 0 and 0.15 in frame 1. 0.2 would be frame 2 of
    // a two-key track, so the time goes back to 0, as it does for 5 and for a negative time.
    // Element (2, 0) is 0 for the identity key and 1 for the quarter turn, so it tells which key
    // was used, and the 0 at 0.05 shows that no blending takes place.
    struct Case
    {
        float time;
        float timeAfter;
        float m20;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {0.05f, 0.05f, 0.0f}, {0.15f, 0.15f, 1.0f}, {0.2f, 0.0f, 0.0f},
                 {5.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        // The call may write the time back, so each case works on its own copy.
        float time = c.time;
        Matrix4 m;
        ASSERT_TRUE(library->GetTrackMatrixAtTime(id, 0, time, m));
        EXPECT_EQ(time, c.timeAfter);
        EXPECT_NEAR(m(2, 0), c.m20, 1e-6f);
    }
    float time = 0.0f;
    Matrix4 m;
    EXPECT_FALSE(library->GetTrackMatrixAtTime(id, 3, time, m));
}

TEST_F(AnimationTest, GeneratedPosesBlendFromThePreviousPose)
{
    Bytes description;
    // The description holds the number of tracks and the rate, then for each track the size and
    // text of its name and of its parent's name. Sizes count the closing zero, as in the files.
    description.U32(2).F32(25.0f).U32(5).Name("root").U32(1).Name("").U32(4).Name("arm").U32(5).Name("root");
    ZPUID id;
    ASSERT_TRUE(library->GenerateTrack(description.data.data(), uint32_t(description.data.size()), id));
    Animation* animation = library->Resolve(id);
    ASSERT_NE(animation, nullptr);
    EXPECT_STREQ(animation->name.GetText(), "TrackGen0");
    EXPECT_EQ(animation->GetFps(), 25.0f);
    // The tracks exist from the start, but they have no keys until the first pose is set.
    EXPECT_EQ(animation->GetMaxKeyCount(), 0u);
    EXPECT_STREQ(animation->GetTrack(1)->parentName.GetText(), "root");
    EXPECT_EQ(animation->GetTrack(0)->keys.size(), 0u);

    // A pose has one key per track, in track order: element 0 is for root, element 1 for arm.
    TrackKey first[2] = {kTurned, kIdentity};
    TrackKey second[2] = {kIdentity, kTurned};
    EXPECT_TRUE(library->SetGeneratedPose(id, first));
    AnimationTrack* root = animation->GetTrack(0);
    ASSERT_EQ(root->keys.size(), 2u);
    // There is no earlier pose to blend from, so the first one fills both keys.
    EXPECT_EQ(root->keys[0].position.x, 2.0f);
    EXPECT_EQ(root->keys[1].position.x, 2.0f);
    EXPECT_TRUE(library->SetGeneratedPose(id, second));
    // The newest pose always sits in key 1, and the one it replaces moves to key 0: root now runs
    // from x = 2 to x = 0.
    EXPECT_EQ(root->keys[0].position.x, 2.0f);
    EXPECT_EQ(root->keys[1].position.x, 0.0f);
    Quaternion q;
    Vector3 p;
    // Halfway between the two poses x is 1, through the same key blending that loaded animations
    // use.
    ASSERT_TRUE(library->SlerpKeys(id, 0, q, p, nullptr, 0, 0.5f, 1));
    EXPECT_NEAR(p.x, 1.0f, 1e-6f);

    Bytes none;
    // No tracks at all is a valid description; it still gets a name with the next number.
    none.U32(0).F32(30.0f);
    ZPUID empty;
    ASSERT_TRUE(library->GenerateTrack(none.data.data(), uint32_t(none.data.size()), empty));
    EXPECT_STREQ(library->Resolve(empty)->name.GetText(), "TrackGen1");
    EXPECT_EQ(library->GetTrackCount(empty), 0u);
    library->ReleaseAnimation(empty);
    EXPECT_EQ(library->Resolve(empty), nullptr);
}

TEST_F(AnimationTest, PoseDescriptionsWithLongOrTruncatedNamesAreRefused)
{
    // As many characters as the limit allows bytes, so the closing zero takes the name one byte
    // over.
    std::string longName(POSE_NAME_LIMIT, 'b');
    Bytes tooLong, truncated;
    tooLong.U32(1).F32(25.0f).U32(uint32_t(longName.size() + 1)).Name(longName).U32(1).Name("");
    // Promises three tracks but ends after the first name, before the parent's size.
    truncated.U32(3).F32(25.0f).U32(5).Name("root");
    for (Bytes* description : {&tooLong, &truncated})
    {
        ZPUID id;
        EXPECT_FALSE(library->GenerateTrack(description->data.data(), uint32_t(description->data.size()), id));
        EXPECT_TRUE(id.IsNull());
    }
    EXPECT_EQ(library->GetAnimationCount(), 0u);
    // A refused description must not be counted as generated either.
    EXPECT_EQ(library->GetGeneratedCount(), 0u);
}
