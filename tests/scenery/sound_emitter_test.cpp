// Sound emitters: the volume by the listener's distance for each emitter
// type, the track rules, the position hand-overs, the scene block and the
// track editing step.
#include "scenery_test_support.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace scenery_test;

namespace {

// The alias's volume after an update; a value no rule gives tells an
// untouched volume.
constexpr float kUntouched = 0.123f;

// Gives -1 when the emitter has no alias. That lies outside the 0 to 1 range of the expected
// volumes and differs from kUntouched, so a lost alias can't pass for a result.
float AliasVolume(ZPGoSound& emitter)
{
    return emitter.GetAlias() ? emitter.GetAlias()->GetVolume() : -1.0f;
}

} // namespace

// SetUp of the base puts the sound service into g_soundService before a test body runs. An emitter
// constructed without it gets no alias, and the tests here that dereference GetAlias() depend on
// that order.
class SoundEmitter : public SceneryWorld
{
};

// Drives each row through UpdateFromListener and reads the volume it leaves on the alias. Rows
// that expect kUntouched state that the update must not write a volume at all, which is different
// from writing 0 or 1.
TEST_F(SoundEmitter, VolumeByTypeAndDistanceTable)
{
    // Between near and far the expected volume is 1 - 0.5 * ((d - near) / (far - near))^2. At d =
    // 6 that is 1 - 0.5 * (4 / 8)^2 = 0.875 and at d = 10 it is 0.5, so the sound drops from half
    // volume straight to 0 just past far. A 3-D box uses the same curve on the distance from its
    // centre, but is silent outside its sides: y = 1.5 is within near, yet beyond the half size 1.
    const struct
    {
        const char* what;
        int32_t type;
        bool is3D;
        Vector3 listener;
        float expected;
    } cases[] = {
        // Point at (0, 0, 0), near 2, far 10, volume 1.
        {"point inside near", 0, true, {1, 0, 0}, 1.0f},
        {"point between", 0, true, {6, 0, 0}, 0.875f},
        {"point at far", 0, true, {10, 0, 0}, 0.5f},
        {"point beyond far", 0, true, {10.01f, 0, 0}, 0.0f},
        {"point 2-D near", 0, false, {1, 0, 0}, kUntouched},
        {"point 2-D far", 0, false, {50, 0, 0}, kUntouched},
        // Box of half size 4, 1, 4 round the origin.
        {"box inside near", 1, true, {1, 0, 0}, 1.0f},
        {"box inside between", 1, true, {3.9f, 0, 3.9f}, 1.0f - 0.5f * std::pow((std::sqrt(2 * 3.9f * 3.9f) - 2) / 8, 2.0f)},
        {"box outside near", 1, true, {0, 1.5f, 0}, 0.0f},
        {"box 2-D inside", 1, false, {3, 0, 0}, 1.0f},
        {"box 2-D outside", 1, false, {5, 0, 0}, 0.0f},
        // Track (-20, 0, 5) .. (20, 0, 5): the sound sits on it beside the
        // listener.
        {"track near", 2, true, {3, 0, 4}, 1.0f},
        {"track between", 2, true, {3, 0, -1}, 0.875f},
        {"track beyond", 2, true, {3, 0, -5.5f}, 0.0f},
        {"track 2-D within far", 2, false, {3, 0, -4}, 1.0f},
        {"track 2-D beyond far", 2, false, {3, 0, -6}, 0.0f},
        {"unknown type", 7, true, {1, 0, 0}, kUntouched},
    };
    // A new emitter for each row keeps hand-over positions and track points of one row out of the
    // next.
    for (const auto& c : cases)
    {
        ZPGoSound emitter(nullptr);
        // The lines below dereference the alias, so the test has to end here if there is none.
        ASSERT_NE(emitter.GetAlias(), nullptr);
        emitter.SetPosition(Vector3(0, 0, 0));
        emitter.SetType(c.type);
        emitter.Set3D(c.is3D);
        emitter.SetMinDistance(2);
        emitter.SetMaxDistance(10);
        emitter.SetVolume(1);
        emitter.SetBoxSize(Vector3(4, 1, 4));
        // Each row gets the track, whatever its type. The point and box rows thereby also show
        // that track points don't affect their volume, which is measured from the position (0, 0,
        // 0).
        emitter.AddTrackPoint(Vector3(-20, 0, 5));
        emitter.AddTrackPoint(Vector3(20, 0, 5));
        emitter.GetAlias()->SetVolume(kUntouched);
        // The track's volume is measured to where the last hand-over put
        // the sound: the second update hears the first one's place.
        ZPGoSound::UpdateFromListener(&emitter, c.listener);
        // Puts the marker back so that a volume written by the first update can't satisfy the
        // check. With the listener at (3, 0, -1) the sound sits at (3, 0, 5), 6 away, which gives
        // 0.875.
        emitter.GetAlias()->SetVolume(kUntouched);
        ZPGoSound::UpdateFromListener(&emitter, c.listener);
        EXPECT_NEAR(AliasVolume(emitter), c.expected, 1e-4f) << c.what;
    }
}

// Checks the point on the track nearest to the listener twice: as returned by NearestPointOnTrack,
// and as the sound position that an update leaves behind.
TEST_F(SoundEmitter, NearestPointOnTrackTable)
{
    // In the second segment row the listener (12, 0, 6) is 2 away from (10, 0, 6), but about 6.3
    // from the end of the first segment. In the row with a doubled point the zero-length segment
    // offers (0, 0, 0) at distance 5, which must lose to (4, 0, 0) at distance 3.
    const struct
    {
        const char* what;
        std::vector<Vector3> track;
        Vector3 listener;
        Vector3 expected;
    } cases[] = {
        {"beside the segment", {{0, 0, 0}, {10, 0, 0}}, {4, 3, 0}, {4, 0, 0}},
        {"before the first point", {{0, 0, 0}, {10, 0, 0}}, {-5, 0, 0}, {0, 0, 0}},
        {"after the last point", {{0, 0, 0}, {10, 0, 0}}, {15, 2, 0}, {10, 0, 0}},
        // A later segment's start point must not beat a nearer projection.
        {"nearest beats the last candidate", {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}}, {2, 1, 0}, {2, 0, 0}},
        {"second segment", {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}}, {12, 0, 6}, {10, 0, 6}},
        {"one point", {{3, 1, 2}}, {9, 9, 9}, {3, 1, 2}},
        {"a point given twice", {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}}, {4, 3, 0}, {4, 0, 0}},
    };
    for (const auto& c : cases)
    {
        ZPGoSound emitter(nullptr);
        emitter.SetType(SOUND_EMITTER_TRACK);
        for (const Vector3& p : c.track)
            emitter.AddTrackPoint(p);
        const Vector3 got = emitter.NearestPointOnTrack(c.listener);
        EXPECT_TRUE(Close(got, c.expected)) << c.what << ": " << Text(got);
        // The hand-over puts the sound there.
        ZPGoSound::UpdateFromListener(&emitter, c.listener);
        EXPECT_TRUE(Close(emitter.GetSoundPosition(), c.expected)) << c.what;
    }
}

// Covers the weighted track rule by calling WeightedTrackPoint directly: exact results where the
// track leaves one clear answer, and only bounds for three points at different distances.
TEST_F(SoundEmitter, WeightedTrackPointTable)
{
    // For two points the listener (1, 1, 0) is about 1.4 from the first and 9.1 from the second,
    // so the result is the first point. When the distances are all equal there is no nearer point
    // to prefer, and the first of the list is expected.
    const struct
    {
        const char* what;
        std::vector<Vector3> track;
        Vector3 listener;
        Vector3 expected;
    } cases[] = {
        // With one point nearer than the farthest, the pull ends on it.
        {"two points", {{0, 0, 0}, {10, 0, 0}}, {1, 1, 0}, {0, 0, 0}},
        {"one point", {{3, 1, 2}}, {9, 9, 9}, {3, 1, 2}},
        {"all at one distance", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}}, {0, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        ZPGoSound emitter(nullptr);
        emitter.SetType(SOUND_EMITTER_TRACK);
        emitter.SetTrackType(SOUND_TRACK_WEIGHTED);
        for (const Vector3& p : c.track)
            emitter.AddTrackPoint(p);
        const Vector3 got = emitter.WeightedTrackPoint(c.listener);
        // A NaN would fail the comparison below as well. This separate check tells a division by
        // zero apart from a result that is merely in the wrong place.
        EXPECT_TRUE(std::isfinite(got.x) && std::isfinite(got.y) && std::isfinite(got.z)) << c.what;
        EXPECT_TRUE(Close(got, c.expected)) << c.what << ": " << Text(got);
    }
    // Three points at different distances: the result lies between the
    // listener and the nearest points, nearer the track than the listener.
    ZPGoSound emitter(nullptr);
    emitter.SetType(SOUND_EMITTER_TRACK);
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(10, 0, 0), Vector3(20, 0, 0)})
        emitter.AddTrackPoint(p);
    // The distances to the three points are about 9.4, 5.4 and 13, so none are equal and the
    // special cases of the table don't apply.
    const Vector3 listener(8, 5, 0);
    const Vector3 got = emitter.WeightedTrackPoint(listener);
    // The track lies at y = 0 and the listener at y = 5, so a smaller y means the result was
    // pulled towards the track. The x bounds keep it strictly between the two end points.
    EXPECT_LT(got.y, listener.y);
    EXPECT_GT(got.x, 0.0f);
    EXPECT_LT(got.x, 20.0f);
}

// The return value tells whether the foot of the perpendicular lies on the segment, both ends
// included. The output is the foot on the endless line and isn't clamped: (-2, 1, 0) gives (-2, 0,
// 0) with false, so a caller has to look at the result before using the point.
TEST_F(SoundEmitter, ProjectPointOnSegmentTable)
{
    // In the diagonal row, (10, 0, 0) on the segment to (10, 10, 0) gives 100 / 200 = 0.5 of its
    // length, hence (5, 5, 0).
    const struct
    {
        Vector3 point, a, b, expected;
        bool inside;
    } cases[] = {
        {{4, 3, 0}, {0, 0, 0}, {10, 0, 0}, {4, 0, 0}, true},
        {{-2, 1, 0}, {0, 0, 0}, {10, 0, 0}, {-2, 0, 0}, false},
        {{12, 1, 0}, {0, 0, 0}, {10, 0, 0}, {12, 0, 0}, false},
        {{10, 5, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, true},
        {{0, 0, 0}, {0, 0, 0}, {10, 10, 0}, {0, 0, 0}, true},
        {{10, 0, 0}, {0, 0, 0}, {10, 10, 0}, {5, 5, 0}, true},
        // Two track points in one place: the place itself, no division by
        // the zero length.
        {{3, 4, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, true},
    };
    for (const auto& c : cases)
    {
        Vector3 out;
        EXPECT_EQ(ProjectPointOnSegment(c.point, c.a, c.b, out), c.inside) << Text(c.point);
        EXPECT_TRUE(Close(out, c.expected)) << Text(c.point) << " -> " << Text(out);
    }
}

// The sound position is renewed only when a move exceeds deltapos: the listener's move for a
// track, the emitter's own for a point. Each row makes one update to set the reference, moves one
// of the two and updates again.
TEST_F(SoundEmitter, HandOversFollowDeltaPosTable)
{
    const struct
    {
        const char* what;
        int32_t type;
        float deltaPos;
        Vector3 listenerMove;
        Vector3 emitterMove;
        bool handedOver;
    } cases[] = {
        {"listener below deltapos", SOUND_EMITTER_TRACK, 1.0f, {0.5f, 0, 0}, {0, 0, 0}, false},
        {"listener beyond deltapos", SOUND_EMITTER_TRACK, 1.0f, {1.5f, 0, 0}, {0, 0, 0}, true},
        {"listener on another axis", SOUND_EMITTER_TRACK, 1.0f, {0.5f, 0, 1.2f}, {0, 0, 0}, true},
        {"every move with 0", SOUND_EMITTER_TRACK, 0.0f, {0.01f, 0, 0}, {0, 0, 0}, true},
        {"point moved below deltapos", SOUND_EMITTER_POINT, 1.0f, {0, 0, 0}, {0, 0.5f, 0}, false},
        {"point moved", SOUND_EMITTER_POINT, 1.0f, {0, 0, 0}, {0, 0, 2}, true},
    };
    for (const auto& c : cases)
    {
        ZPGoSound emitter(nullptr);
        emitter.SetType(c.type);
        emitter.SetDeltaPos(c.deltaPos);
        // The track runs along the x axis, far past the listener on both sides. The nearest point
        // is therefore the listener's x with y and z at 0.
        emitter.AddTrackPoint(Vector3(-50, 0, 0));
        emitter.AddTrackPoint(Vector3(50, 0, 0));
        emitter.SetPosition(Vector3(0, 0, 5));
        const Vector3 start(3, 0, 4);
        ZPGoSound::UpdateFromListener(&emitter, start);
        // Read back instead of assumed, so the rows without a hand-over check just that the second
        // update left the sound where it was.
        const Vector3 before = emitter.GetSoundPosition();
        // The 5 is the z given to SetPosition above, so emitterMove is relative to the first
        // position. In the track rows it is zero and the emitter stays in place.
        const Vector3 moved(c.emitterMove.x, c.emitterMove.y, 5 + c.emitterMove.z);
        emitter.SetPosition(moved);
        const Vector3 listener(start.x + c.listenerMove.x, start.y + c.listenerMove.y, start.z + c.listenerMove.z);
        ZPGoSound::UpdateFromListener(&emitter, listener);
        // A listener moved by 1.5 along x stands at 4.5, and the track sound is expected at (4.5,
        // 0, 0). A point emitter moved by 2 along z is expected at its own new position (0, 0, 7).
        const Vector3 expected =
            !c.handedOver ? before : c.type == SOUND_EMITTER_TRACK ? Vector3(listener.x, 0, 0) : moved;
        EXPECT_TRUE(Close(emitter.GetSoundPosition(), expected)) << c.what << " " << Text(emitter.GetSoundPosition());
    }
}

// Each alias line carries its own chance, and writing gives both lines back in the order read. The
// block is read with bare line feeds but written with carriage returns too.
TEST_F(SoundEmitter, AliasLinesKeepTheirChancesAndWriteBack)
{
    ZPGoSound* emitter = LoadBlock("\talias \"a\" 3\n\talias \"b\" 1\n");
    ASSERT_NE(emitter, nullptr);
    ASSERT_EQ(emitter->GetAliasFileCount(), 2);
    EXPECT_STREQ(emitter->GetAliasFileName(0).GetText(), "a");
    EXPECT_EQ(emitter->GetAliasFileChance(0), 3);
    EXPECT_STREQ(emitter->GetAliasFileName(1).GetText(), "b");
    EXPECT_EQ(emitter->GetAliasFileChance(1), 1);
    const std::string text = Written(*emitter);
    EXPECT_NE(text.find("\talias \"a\" 3\r\n\talias \"b\" 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tchance 1\r\n"), std::string::npos) << text;
}

// Loads one small block for each row and asks the emitter what the keywords set. Keywords with an
// effect elsewhere are checked there too: maxdist also sets the bounding radius, and 3d reaches
// the alias.
TEST_F(SoundEmitter, BlockLinesTable)
{
    const struct
    {
        const char* lines;
        std::function<bool(ZPGoSound&)> check;
    } cases[] = {
        {"\tperiod 2\n", [](ZPGoSound& e) { return e.IsPeriodic(); }},
        {"\tperiod 0\n", [](ZPGoSound& e) { return !e.IsPeriodic(); }},
        {"\tcoords 1.5,2,3,0,0.5,0\n",
         [](ZPGoSound& e) {
             Vector3 p, r;
             e.GetPosition(p);
             e.GetRotation(r);
             return Close(p, Vector3(1.5f, 2, 3)) && Close(r, Vector3(0, 0.5f, 0));
         }},
        {"\ttrack 1 2 3\n\ttrack 4 5 6\n",
         [](ZPGoSound& e) {
             return e.GetTrackPointCount() == 2 && Close(e.GetTrackPoint(0), Vector3(1, 2, 3)) &&
                    Close(e.GetTrackPoint(1), Vector3(4, 5, 6));
         }},
        {"\tboxsize 2 3 4\n", [](ZPGoSound& e) { return Close(e.GetBoxSize(), Vector3(2, 3, 4)); }},
        {"\tmindist 3\n\tmaxdist 7.5\n\tvolume 0.25\n",
         [](ZPGoSound& e) {
             return e.GetMinDistance() == 3.0f && e.GetMaxDistance() == 7.5f && e.GetVolume() == 0.25f &&
                    e.GetBoundingRadius() == 7.5f;
         }},
        {"\t3d 0\n\tloop 1\n\ttype 2\n\ttracktype 1\n\tdeltapos 0.5\n",
         [](ZPGoSound& e) {
             return !e.Get3D() && !e.GetAlias()->is3D && e.GetLoop() && e.GetType() == 2 && e.GetTrackType() == 1 &&
                    e.GetDeltaPos() == 0.5f;
         }},
        {"\tperiodmin 2\n\tperiodmax 5\n", [](ZPGoSound& e) { return e.GetPeriodMin() == 2 && e.GetPeriodMax() == 5; }},
        {"\trenderdistancemin 0\n\trenderdistancemax 0\n\trenderbox 0\n",
         [](ZPGoSound& e) { return !e.GetRenderDistanceMin() && !e.GetRenderDistanceMax() && !e.GetRenderBox(); }},
        {"\tfile \"x\"\n\tchance 4\n\tfile \"y\"\n",
         [](ZPGoSound& e) {
             // A chance line applies to the file lines after it, not to those before: "x" keeps 1
             // and "y" gets 4.
             return e.GetAliasFileCount() == 2 && e.GetAliasFileChance(0) == 1 && e.GetAliasFileChance(1) == 4;
         }},
        // The children end the emitter's own keywords.
        {"\tvolume 0.5\n\tchild group \"kid\" \n{\n}\n\tvolume 0.25\n",
         [](ZPGoSound& e) { return e.GetVolume() == 0.5f && e.children.GetCount() == 1; }},
        {"\tsector 4\n\tplvl 3\n\tbonesuid 1 2\n\tvolume 0.75\n", [](ZPGoSound& e) { return e.GetVolume() == 0.75f; }},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        // A name of its own for each row, since the blocks go into the same scene and Find looks
        // up by name. With a shared name a row could be checked against an emitter loaded earlier.
        const std::string name = "e" + std::to_string(n++);
        ZPGoSound* emitter = LoadBlock(c.lines, name.c_str());
        ASSERT_NE(emitter, nullptr) << c.lines;
        EXPECT_TRUE(c.check(*emitter)) << c.lines;
    }
}

TEST_F(SoundEmitter, ConstructionDefaultsAndFace)
{
    // Make goes through the scene's factory, so the kind checked below is the type number 11 it
    // passes.
    ZPGoSound* emitter = Make();
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->uid.kind, 11u);
    EXPECT_EQ(emitter->dwflags & 0x2001u, 0x2001u);
    EXPECT_EQ(emitter->GetMaxDistance(), 2.0f);
    EXPECT_EQ(emitter->GetBoundingRadius(), 2.0f);
    emitter->SetMaxDistance(40);
    EXPECT_EQ(emitter->GetBoundingRadius(), 40.0f);
    // The name is matched without regard to case, as the helpers ask for "gosound". They cast the
    // returned void pointer straight to ZPGoSound, so it must be the emitter's own address.
    EXPECT_EQ(emitter->GetInterface("GoSound"), static_cast<void*>(emitter));
    EXPECT_EQ(emitter->GetInterface("gomesh"), nullptr);
    EXPECT_EQ(emitter->GetEditorScrollCount(), 6);
    EXPECT_STREQ(emitter->GetEditorScrollName(5), "system\\tools\\ScrollSoundTrack.rs");
    // Valid indexes are 0 to 5, and the one past the end gives null.
    EXPECT_EQ(emitter->GetEditorScrollName(6), nullptr);
    // The box follows the emitter.
    emitter->SetBoxSize(Vector3(1, 1, 1));
    emitter->SetPosition(Vector3(30, 0, 0));
    EXPECT_GT(emitter->RayHitDistance(Vector3(30, 10, 0), Vector3(30, -10, 0), nullptr), 0.0f);
    // A negative distance means a miss. The ray through the origin must miss once the emitter
    // stands at x = 30.
    EXPECT_LT(emitter->RayHitDistance(Vector3(0, 10, 0), Vector3(0, -10, 0), nullptr), 0.0f);
    // With bit 18 set, the ray that hit before must miss.
    emitter->dwflags |= 1u << 18;
    EXPECT_LT(emitter->RayHitDistance(Vector3(30, 10, 0), Vector3(30, -10, 0), nullptr), 0.0f);
}

TEST_F(SoundEmitter, PlayStartsOnlyAfterPause)
{
    Wave("tone.wav");
    ZPGoSound emitter(nullptr);
    emitter.SetSoundFolder((dir.Path() + "\\x").c_str());
    emitter.AddAliasFile("tone");
    // A new emitter isn't paused, so this Play starts nothing and the alias has no sub-sounds.
    emitter.Play();
    EXPECT_TRUE(emitter.GetAlias()->GetSubSounds().empty());
    emitter.Pause();
    emitter.Play();
    EXPECT_EQ(emitter.GetAlias()->GetSubSounds().size(), 1u);
    // Once started, another Play waits for another Pause.
    emitter.Play();
    EXPECT_EQ(emitter.GetAlias()->GetSubSounds().size(), 1u);
    emitter.Stop();
    EXPECT_TRUE(emitter.GetAlias()->GetSubSounds().empty());
}

TEST_F(SoundEmitter, WithoutASoundServiceTheEmitterIsSilent)
{
    // Declared before the emitter and so destroyed after it, which keeps the emitter's destructor
    // within this scope too.
    ScopedGlobal<SoundService> noService(g_soundService, nullptr);
    // Clears earlier messages, so the one found below comes from constructing this emitter.
    log.Clear();
    ZPGoSound emitter(nullptr);
    EXPECT_EQ(emitter.GetAlias(), nullptr);
    EXPECT_TRUE(log.Contains("no sound service")) << log.Text();
    emitter.AddAliasFile("a");
    emitter.SetLoop(true);
    // Files and loop are held by the alias, so without one the setters leave no trace. The volume
    // checked at the end is still readable from the emitter.
    EXPECT_EQ(emitter.GetAliasFileCount(), 0);
    EXPECT_FALSE(emitter.GetLoop());
    emitter.Pause();
    emitter.Play();
    ZPGoSound::UpdateFromListener(&emitter, Vector3(1, 0, 0));
    EXPECT_EQ(emitter.GetVolume(), 1.0f);
}

TEST_F(SoundEmitter, TheSampleScenesBlocksWriteBackAsRead)
{
    const std::string file = sound_test::SampleFile("data/Resources/Scenes/sounds.scene");
    ASSERT_FALSE(file.empty());
    ASSERT_NE(Load(file, "river"), nullptr);
    std::string written;
    // The order must be that of the blocks in the file, because the joined text is compared as one
    // piece.
    for (const char* emitterName : {"fire", "hall", "river"})
    {
        ZPGoSound* emitter = Find(emitterName);
        ASSERT_NE(emitter, nullptr) << emitterName;
        written += "\tchild " + Written(*emitter);
    }
    // Equal but for the uid lines.
    std::string kept;
    for (size_t at = 0; at < written.size();)
    {
        size_t end = written.find("\r\n", at);
        // Includes the line break in the line, or takes the rest of the text if there is none.
        // Either way the end lies past the start, so the loop moves on.
        end = end == std::string::npos ? written.size() : end + 2;
        const std::string line = written.substr(at, end - at);
        if (line.rfind("\tuid ", 0) != 0)
            kept += line;
        at = end;
    }
    const size_t from = file.find("\tchild \tgoclass \"ZPGoSound\" \"fire\"");
    ASSERT_NE(from, std::string::npos);
    // Finds the last closing brace that a blank line follows. The compared range stops before that
    // brace, so it isn't expected in the written text.
    const size_t to = file.rfind("}\r\n\r\n");
    EXPECT_EQ(kept, file.substr(from, to - from));
}
