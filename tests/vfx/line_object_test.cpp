// Spell lines, lightning bolts and wings as scene objects: their blocks read
// and written, the line base's keys and links, playback, the ribbons a
// rebuild writes and the wing's joint chain.
#include "geometry/render_test_support.h"

#include "objects/effects/zp_go_lighting.h"
#include "objects/effects/zp_go_line2.h"
#include "objects/effects/zp_go_wing.h"
#include "objects/effects/zp_trajectory.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <string>
#include <vector>

using namespace geometry_test;

namespace vfx_test {

// The fixture loads line objects from scene text, drives them through commands or direct calls,
// and reads the results from their fields, their vertices or their written blocks. Load wraps a
// body of keys into a goclass block and finds the object by name, while Written and WithoutUid
// turn it back into comparable text. The render base has to be up before the scene starts, and the
// scene is shut down while both still exist.
class LineObject : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
    }
    void TearDown() override { scene.Shutdown(); }

    template <class T = ZPGoLine2>
    T* Load(const std::string& className, const std::string& objectName, const std::string& body)
    {
        const std::string text =
            "goclass \"" + className + "\" \"" + objectName + "\" \n{\n" + body + "}\n";
        EXPECT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene")) << text;
        ZPUID id;
        scene.FindObject(id, objectName.c_str(), ZPUID());
        return dynamic_cast<T*>(ZPIGObject::FromUid(id));
    }
    static std::string Written(ZPIGObject& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    // The text without its uid lines (new ids on every load).
    static std::string WithoutUid(std::string text)
    {
        for (size_t at = text.find("\tuid "); at != std::string::npos; at = text.find("\tuid "))
            text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    }

    ZP_SCENE scene;
};

} // namespace vfx_test

using vfx_test::LineObject;

// Reads a body with many keys off their defaults, checks parts of the written text literally, then
// loads that text under another name and compares the two in full. The literal checks matter
// because a key dropped by the reader would be missing from both texts alike.
TEST_F(LineObject, EachClassReadsBackWhatItWrites)
{
    const struct
    {
        const char* className;
        // The keys the class has beyond the shared line keys; the plain line has none.
        const char* extra;
    } cases[] = {
        {"ZPGoLine2", ""},
        {"ZPGoLighting", "\tlightingresp 0.250000\n\tlightinglifetime 0.700000\n"},
        {"ZPGoWing", "\tlenwing 3.500000\n"},
    };
    // The body differs from the written form on purpose: bare newlines, short numbers and the
    // track name in capitals, which comes back as "Width". It gives no trajectorytypet, so the
    // default kind 1 is written beside the zig-zag file.
    const std::string body = "\tdwflags 1\n\tcoords 1,2,3,0,0.5,0\n\ttexture \"resources\\fx\\lines\\line_glow.tga\"\n"
                             "\ttech \"spel_line\"\n\tsegmentpersec 40\n\tlenpersec 0.5\n\trotatedir 1\n\tloop 0\n"
                             "\ttrackfile \"resources\\FX\\Lines\\zigzag.pt\"\n\tspeed 3\n\tnumtrajectory 2\n"
                             "\tcoil 0.25\n\ttimeresp 0.1\n\tcoilrandoffest 1\n\tnummatrix 6\n"
                             "\tps_spline_track \"WIDTH\",0,2,2;0,0.5,0,0;1,1.5,0.1,-0.2;\n"
                             "\tattr \"kind\" \"beam\"\n";
    for (const auto& c : cases)
    {
        ZPGoLine2* first = Load(c.className, "first", body + c.extra);
        ASSERT_NE(first, nullptr) << c.className;
        const std::string text = Written(*first);
        // rfind with position 0 can match only at the very start, so this is a starts-with test.
        // The header line ends in a bare newline before the brace, while the lines after it end in
        // \r\n.
        EXPECT_EQ(text.rfind(std::string("\tgoclass \"") + c.className + "\" \"first\" \n{\r\n", 0), 0u) << text;
        EXPECT_NE(text.find("\tps_spline_track \"Width\",0.000000,2.000000,2;0.000000,0.500000,0.000000,0.000000;"
                            "1.000000,1.500000,0.100000,-0.200000;\r\n"),
                  std::string::npos)
            << text;
        // The kind has to be written before the track file, since reading a kind puts the track
        // file back to its default. In the other order the saved path would be lost on the next
        // load.
        EXPECT_NE(text.find("\ttrajectorytypet 1\r\n\ttrackfile \"resources\\FX\\Lines\\zigzag.pt\"\r\n"
                            "\tspeed 3.000000\r\n\tnumtrajectory 2\r\n"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\tattr \"kind\" \"beam\"\r\n"), std::string::npos) << text;
        // The closing brace and two line ends make five characters.
        EXPECT_EQ(text.substr(text.size() - 5), "}\r\n\r\n");
        // The written block read again writes the same text.
        std::string again = text;
        // The new name makes the lookup in Load find the second object. The count 7 is the five
        // letters of the name plus its two quotes.
        again.replace(again.find("\"first\""), 7, "\"second\"");
        // Load adds a header and a closing brace of its own, so only what lies between the first
        // opening and the last closing brace is handed over.
        ZPGoLine2* second = Load(c.className, "second", again.substr(again.find("{") + 1, again.rfind("}") - again.find("{") - 1));
        ASSERT_NE(second, nullptr) << c.className;
        // The expected text is the first one without its uid lines and with the name swapped;
        // everything else must match to the character.
        std::string expected = WithoutUid(text);
        expected.replace(expected.find("\"first\""), 7, "\"second\"");
        EXPECT_EQ(WithoutUid(Written(*second)), expected) << c.className;
    }
}

// An empty body leaves every key at its default. The bolt is used because it writes the line keys
// and two of its own.
TEST_F(LineObject, FreshObjectsWriteEveryLineWithItsDefault)
{
    ZPGoLighting* bolt = Load<ZPGoLighting>("ZPGoLighting", "bolt", "");
    ASSERT_NE(bolt, nullptr);
    const std::string text = Written(*bolt);
    // Two unbroken runs of the block: the start up to coilrandoffest, and the last track up to the
    // closing brace. The tracks between them are not compared. As the brace directly follows
    // lightinglifetime, a fresh bolt writes no attr or boneslink line.
    const char* lines[] = {
        "\tdwflags 1\r\n\tcoords 0.000000,0.000000,0.000000,0.000000,0.000000,0.000000\r\n\ttexture \"\"\r\n"
        "\tdisttexture \"\"\r\n\ttech \"spel_line\"\r\n\trotatepersec 6.283185\r\n\ttileperlen 1.000000\r\n"
        "\tsegmentpersec 100.000000\r\n\tlenpersec 1.500000\r\n\tautodir 1\r\n\trotatedir 0\r\n\tblendrender 0\r\n"
        "\tbaserender 1\r\n\tdistort 0\r\n\tdistortme 1\r\n\tloop 1\r\n\tnummatrix 10\r\n\ttrajectorytypet 1\r\n"
        "\ttrackfile \"resources\\1.pt\"\r\n\tspeed 1.000000\r\n\tnumtrajectory 3\r\n\trandomradius 0.000000\r\n"
        "\tcoil 0.500000\r\n\ttimeresp 0.000000\r\n\tlineuidfrom -1 -1\r\n\tlineuidto -1 -1\r\n\tcoilrandoffest 0\r\n",
        "\tps_spline_track \"a\",0.000000,1.000000,1;0.000000,1.000000,0.000000,0.000000;\r\n"
        "\tlightingresp 0.100000\r\n\tlightinglifetime 0.300000\r\n}\r\n",
    };
    for (const char* line : lines)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n---\n" << text;
    // With bit 22 set the object is left out of saved text: WriteToScript still reports success,
    // which Written expects, but gives no characters.
    bolt->dwflags |= 1u << 22;
    EXPECT_EQ(Written(*bolt), "");
}

// Keys act in the order they stand, so the place of the kind relative to the track file decides
// which path is left. Each kind also has its own generator class, which is checked along with the
// fields.
TEST_F(LineObject, TheKindResetsTheTrackFileAndOnlyKnownKindsAreTaken)
{
    // The first two bodies hold the same keys in opposite order: a kind read last resets the path
    // to resources\1.pt, a kind read first leaves the later path alone. In the third, 7 is ignored
    // and the 2 before it stays; in the fourth, -1 is ignored and the default 1 stays.
    const struct
    {
        const char* body;
        int32_t kind;
        const char* trackFile;
    } cases[] = {
        {"\ttrackfile \"resources\\FX\\Lines\\zigzag.pt\"\n\ttrajectorytypet 0\n", 0, "resources\\1.pt"},
        {"\ttrajectorytypet 0\n\ttrackfile \"resources\\FX\\Lines\\zigzag.pt\"\n", 0, "resources\\FX\\Lines\\zigzag.pt"},
        {"\ttrajectorytypet 2\n\ttrajectorytypet 7\n", 2, "resources\\1.pt"},
        {"\ttrajectorytypet -1\n", 1, "resources\\1.pt"},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        ZPGoLine2* line = Load("ZPGoLine2", "kind" + std::to_string(n++), c.body);
        ASSERT_NE(line, nullptr) << c.body;
        EXPECT_EQ(line->trajectoryKind, c.kind) << c.body;
        EXPECT_STREQ(line->trackFile.GetText(), c.trackFile) << c.body;
        TrajectoryGenerator* generator = line->GetGenerator();
        ASSERT_NE(generator, nullptr);
        // Pairs each kind with its generator: 0 plays a track file, 1 is the helix and 2 the
        // random path. The kind is part of each condition, so a valid generator of the wrong class
        // fails too.
        const bool rightKind = (c.kind == 0 && dynamic_cast<TrackFileTrajectory*>(generator)) ||
                               (c.kind == 1 && dynamic_cast<HelixTrajectory*>(generator)) ||
                               (c.kind == 2 && dynamic_cast<RandomPathTrajectory*>(generator));
        EXPECT_TRUE(rightKind) << c.body;
    }
    // The zig-zag file: two trajectories of 7 points at 4 a second.
    ZPGoLine2* zigzag =
        Load("ZPGoLine2", "zigzag", "\ttrajectorytypet 0\n\ttrackfile \"resources\\FX\\Lines\\zigzag.pt\"\n");
    ASSERT_NE(zigzag, nullptr);
    EXPECT_EQ(zigzag->GetGenerator()->GetCount(), 2u);
    // Seven points have six steps between them, and six steps at 4 a second take 1.5 seconds.
    EXPECT_FLOAT_EQ(zigzag->GetGenerator()->GetDuration(), 1.5f);
}

// Objects get new ids when a scene is loaded, so a line's saved end ids must be translated to the
// new ones. One end names a saved object here and the other names none.
TEST_F(LineObject, SavedEndObjectsAreLinkedAgainAfterALoad)
{
    // The target is saved as 4 77 and the line's to end names that pair. The from end names 9 9,
    // which no object in the text carries.
    const std::string text = "group \"fx\" \n{\n\tchild group \"target\" \n{\n\tuid 4 77\n\tcoords 2,5,0,0,0,0\n}\n"
                             "\tchild goclass \"ZPGoLine2\" \"linked\" \n{\n\tlineuidto 4 77\n\tlineuidfrom 9 9\n}\n}\n";
    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene"));
    // The new ids are not known beforehand, so both objects are found by name and the link is
    // compared with the target's present id.
    ZPUID lineId, targetId;
    scene.FindObject(lineId, "linked", ZPUID());
    scene.FindObject(targetId, "target", ZPUID());
    auto* line = dynamic_cast<ZPGoLine2*>(ZPIGObject::FromUid(lineId));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->toObject, targetId);
    // No object was saved with the from id: it keeps the saved words.
    EXPECT_EQ(line->fromObject.serial, 9u);
    // The position of a linked object is picked up by a rebuild, which brings the target's 2 and 5
    // into toPosition.
    line->Rebuild(false);
    EXPECT_FLOAT_EQ(line->toPosition.x, 2.0f);
    EXPECT_FLOAT_EQ(line->toPosition.y, 5.0f);
    // A to point sent by command has no effect while the to object lives.
    const Vector3 elsewhere(-7.0f, 0.0f, 0.0f);
    line->ProcessCommandValue(LINE_COMMAND_TO, &elsewhere);
    // A point sent by command counts from the next rebuild, so without this one the check below
    // would pass even if the command did override the link.
    line->ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
    EXPECT_FLOAT_EQ(line->toPosition.x, 2.0f);
}

// Traces the sizes of the ribbon: the segments come from the duration and the segment rate, and
// each active one gives two triangles with three vertices of their own.
TEST_F(LineObject, RebuildWritesSixVerticesPerActiveSegment)
{
    // The ends are set 4 apart below, and 4 at speed 2 gives the duration of 2 seconds.
    ZPGoLine2* line = Load("ZPGoLine2", "ribbon", "\tspeed 2\n\tnumtrajectory 3\n");
    ASSERT_NE(line, nullptr);
    const Vector3 from, to(4.0f, 0.0f, 0.0f);
    line->ProcessCommandValue(LINE_COMMAND_FROM, &from);
    line->ProcessCommandValue(LINE_COMMAND_TO, &to);
    line->ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
    // Duration 2 s at 100 segments a second.
    EXPECT_EQ(line->segmentsPerTrajectory, 200u);
    // Three trajectories of 200 segments with two triangles each make 1200.
    EXPECT_EQ(line->GetWrittenTriangles(), 1200u);
    // The count reported here is two lower than the number written, so the two getters cannot
    // stand in for each other.
    EXPECT_EQ(line->GetTriangleCount(), 1198u);
    EXPECT_EQ(line->GetVertices().size(), 3600u);
    // A delay of 0.5 s leaves out the segments before each start: 50, 100
    // and 150 of them over the three trajectories, 2 triangles each.
    line->delay = 0.5f;
    line->Rebuild(false);
    // The third trajectory starts after three delays, at 1.5 s, and runs for 2 s. That makes 3.5
    // s, or 350 segments at 100 a second, for every trajectory.
    EXPECT_EQ(line->segmentsPerTrajectory, 350u);
    uint32_t active = 0;
    TrajectoryGenerator* generator = line->GetGenerator();
    // Segment j runs from j/350 to (j+1)/350 of the 3.5 seconds and counts only if the trajectory
    // is active at both ends. Asking the generator itself keeps the expected number in step with
    // its rounding at the start times.
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 350; ++j)
            active += generator->IsActive(i, float(j) / 350.0f * 3.5f) && generator->IsActive(i, float(j + 1) / 350.0f * 3.5f);
    EXPECT_EQ(line->GetWrittenTriangles(), active * 2);
    EXPECT_LT(active, 3u * 350u);
}

TEST_F(LineObject, VerticesCarryProgressMatricesAndTrackColours)
{
    // Constant tracks keep the vertices predictable: a Radius of 0 lays the helix on the straight
    // path, and a Width of 0.25 alone then moves the edges. Ten units at speed 1 and 20 segments a
    // second give the 200 segments expected below.
    ZPGoLine2* line = Load("ZPGoLine2", "colours",
                           "\tnumtrajectory 1\n\tspeed 1\n\tsegmentpersec 20\n"
                           "\tps_spline_track \"r\",0,2,1;0,2,0,0;\n\tps_spline_track \"g\",0,1,1;0,0.5,0,0;\n"
                           "\tps_spline_track \"b\",0,1,1;0,0,0,0;\n\tps_spline_track \"Width\",0,1,1;0,0.25,0,0;\n"
                           "\tps_spline_track \"Radius\",0,1,1;0,0,0,0;\n");
    ASSERT_NE(line, nullptr);
    // The helix starts at the to point: the path runs along +x.
    const Vector3 from(10.0f, 0.0f, 0.0f), to;
    line->ProcessCommandValue(LINE_COMMAND_FROM, &from);
    line->ProcessCommandValue(LINE_COMMAND_TO, &to);
    line->ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
    ASSERT_EQ(line->segmentsPerTrajectory, 200u);
    const std::vector<LineVertex>& v = line->GetVertices();
    ASSERT_EQ(v.size(), 1200u);
    // Red 2.0 gives 510, whose low byte is 254; green 0.5 gives 127.
    EXPECT_EQ(v[0].colour, 0xFFFE7F00u);
    // A vertex index is the segment times 6 plus the corner. Progress times 8 gives the matrix and
    // the weight: 0.55 * 8 = 4.4, so matrix 4 with weight 0.4. Eight is two less than the default
    // of 10 matrices, so at progress 1 the pair is 8 and 9 and stays within them.
    const struct
    {
        size_t vertex;
        float progress;
        uint8_t m;
        float w;
    } cases[] = {
        {100 * 6, 0.5f, 4, 0.0f},
        {110 * 6, 0.55f, 4, 0.4f},
        {199 * 6 + 2, 1.0f, 8, 0.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_NEAR(v[c.vertex].uv0[0], c.progress, 1e-4f) << c.vertex;
        EXPECT_EQ(v[c.vertex].indices[0], c.m) << c.vertex;
        // The second index is the following matrix, the one the weight blends toward.
        EXPECT_EQ(v[c.vertex].indices[1], c.m + 1) << c.vertex;
        EXPECT_NEAR(v[c.vertex].weight, c.w, 1e-3f) << c.vertex;
    }
    // Auto direction along x stands the ribbon up: the two edges lie the
    // width above and below the path.
    EXPECT_NEAR(v[0].position[1], -0.25f, 1e-4f);
    EXPECT_NEAR(v[1].position[1], 0.25f, 1e-4f);
    // The second texture coordinate tells the edges apart, 0 on the lower one and 1 on the upper.
    EXPECT_EQ(v[0].uv0[1], 0.0f);
    EXPECT_EQ(v[1].uv0[1], 1.0f);
    // These values are held to ranges only: the first component between -2 and -0.3, the third
    // within 0.3 of zero.
    EXPECT_LE(v[0].uv1[0], -0.3f);
    EXPECT_GE(v[0].uv1[0], -2.0f);
    EXPECT_LE(std::fabs(v[0].uv1[2]), 0.3f);
}

// Follows the play time through a full pass in steps of half a second. The steps build on each
// other, so an added Process call shifts every later value.
TEST_F(LineObject, PlaybackStartsAtOnceAndRestartsBehindTheStart)
{
    ZPGoLine2* line = Load("ZPGoLine2", "play", "\tspeed 2\n\tnumtrajectory 1\n");
    ASSERT_NE(line, nullptr);
    const Vector3 to(4.0f, 0.0f, 0.0f);
    line->ProcessCommandValue(LINE_COMMAND_TO, &to);
    // The end point counts from the next rebuild on.
    line->ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
    // Each Process call now advances by exactly 0.5 s, whatever time really passes.
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 0.5f;
    // The line plays straight after the load, with no call to Play.
    EXPECT_FALSE(line->paused);
    line->Process();
    EXPECT_FLOAT_EQ(line->playTime, 0.5f);
    // The object's own place is the from point once it has been updated: a
    // from point sent by command does not last.
    const Vector3 away(0.0f, 9.0f, 0.0f);
    line->ProcessCommandValue(LINE_COMMAND_FROM, &away);
    line->ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
    EXPECT_FLOAT_EQ(line->fromPosition.y, 0.0f);
    // Duration 2 s: play time runs just above 2, then jumps back.
    for (int i = 0; i < 3; ++i)
        line->Process();
    // Three more steps bring 0.5 to 2.0, which equals the duration. That alone does not restart
    // the line; it has to go past it.
    EXPECT_FLOAT_EQ(line->playTime, 2.0f);
    line->Process();
    // The step to 2.5 is past the duration and leaves the play time at -1.5, so the line has to
    // run up to zero again before the next pass.
    EXPECT_FLOAT_EQ(line->playTime, -1.5f);
    line->Stop();
    EXPECT_TRUE(line->paused);
    line->Play();
    EXPECT_FALSE(line->paused);
    // Play goes on from where Stop left the play time and does not rewind it, while the age stands
    // at 0.
    EXPECT_FLOAT_EQ(line->playTime, -1.5f);
    EXPECT_FLOAT_EQ(line->age, 0.0f);
    kernel.fixedStepEnabled = false;
}

// Runs the joint chain with no movement, so the numbers show its rest shape: ten joints along x,
// half a unit apart, starting at the object.
TEST_F(LineObject, AStillWingKeepsItsJointsAtRest)
{
    ZPGoWing* wing = Load<ZPGoWing>("ZPGoWing", "wing", "\tcoords 1,0,0,0,0,0\n");
    ASSERT_NE(wing, nullptr);
    ASSERT_EQ(wing->joints.size(), 10u);
    for (int frame = 0; frame < 5; ++frame)
    {
        // Making the last matrix equal to the present one tells the update that the wing has not
        // moved since the previous frame.
        wing->lastWorldMatrix = wing->worldMatrix;
        wing->UpdateJoints(1.0f / 30.0f);
    }
    for (uint32_t i = 0; i < 10; ++i)
    {
        // Joints are in world space and include the object's place at x = 1: joint 3 lies at 1 + 3
        // * 0.5 = 2.5.
        EXPECT_NEAR(wing->joints[i].x, 1.0f + 0.5f * float(i), 1e-4f) << i;
        EXPECT_NEAR(wing->joints[i].y, 0.0f, 1e-5f) << i;
        EXPECT_NEAR(wing->velocities[i].x, 0.0f, 1e-5f) << i;
        // Rest positions are relative to the object, so the 1 is missing here and joint 3 rests at
        // 1.5.
        EXPECT_NEAR(wing->restPositions[i].x, 0.5f * float(i), 1e-5f) << i;
    }
    // At rest every joint's frame is the identity placed at the joint.
    const Matrix4 m = wing->JointMatrix(3);
    // The joint's place stands in elements 12 to 14, after three rows of the identity.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2.5f, 0, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m.m[i], expected[i], 1e-5f) << i;
}

// Lifts the object by 2 after its joints were laid out and follows them for 30 frames of 1/30 s,
// one second in all.
TEST_F(LineObject, AMovedWingSwingsBehindItsRootAtFixedSpacing)
{
    ZPGoWing* wing = Load<ZPGoWing>("ZPGoWing", "wing", "");
    ASSERT_NE(wing, nullptr);
    wing->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    std::vector<float> tipHeights;
    for (int frame = 0; frame < 30; ++frame)
    {
        wing->lastWorldMatrix = wing->worldMatrix;
        wing->UpdateJoints(1.0f / 30.0f);
        tipHeights.push_back(wing->joints.back().y);
        // The first joint is fixed to the object and is at the new height from the first frame on;
        // only the others trail.
        EXPECT_NEAR(wing->joints[0].y, 2.0f, 1e-5f);
        for (size_t i = 1; i < wing->joints.size(); ++i)
        {
            const Vector3 d = wing->joints[i] - wing->joints[i - 1];
            // However the chain swings, neighbours must stay 0.5 apart in every frame, so the wing
            // bends without stretching.
            EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 0.5f, 1e-4f) << frame << " " << i;
        }
    }
    // The tip lags behind the root, then rises toward it.
    EXPECT_LT(tipHeights.front(), 1.0f);
    // Asks only for a rise between the first frame and the last. The tip may swing on the way and
    // need not have reached the root's height.
    EXPECT_GT(tipHeights.back(), tipHeights.front());
}

// Rates, speeds and counts come from scene text and can ask for any amount of geometry. The
// segments of all trajectories together are held to 50000, shared out evenly and rounded down.
TEST_F(LineObject, HugeSegmentRatesAreCutToABoundedRibbon)
{
    // Three trajectories get 50000 / 3 = 16666 segments each, and 256 get 195. A count of 99999
    // also ends at 195, as it would with 256 trajectories; dividing by 99999 itself would give 0.
    // A negative rate gives no segments.
    const struct
    {
        const char* body;
        uint32_t segments;
    } cases[] = {
        {"\tsegmentpersec 1000000000\n\tnumtrajectory 3\n\tspeed 1\n", 16666},
        {"\tsegmentpersec 100\n\tnumtrajectory 256\n\tspeed 0.0001\n", 195},
        {"\tsegmentpersec 100\n\tnumtrajectory 99999\n\tspeed 1\n", 195},
        {"\tsegmentpersec -5\n\tnumtrajectory 3\n", 0},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        LogCapture quiet;
        ZPGoLine2* line = Load("ZPGoLine2", "huge" + std::to_string(n++), c.body);
        ASSERT_NE(line, nullptr) << c.body;
        const Vector3 from(4.0f, 0.0f, 0.0f);
        line->ProcessCommandValue(LINE_COMMAND_FROM, &from);
        line->ProcessCommandValue(LINE_COMMAND_REBUILD, nullptr);
        EXPECT_EQ(line->segmentsPerTrajectory, c.segments) << c.body;
        // Six vertices for each of at most 50000 segments limit the buffer to 300000. The first
        // case comes close, with 3 * 16666 = 49998 segments.
        EXPECT_LE(line->GetVertices().size(), 50000u * 6u) << c.body;
    }
}
