// zptool camera slerp | object | track, and gfx shot flying a scene's camera
// track. The pictures show the debug grid only: the scene holds no mesh
// objects yet.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(ZptoolCamera, SlerpPrintsTheBlend)
{
    // The rows cover three blends. Ends at right angles give sin 45 = 0.707107 on both axes. For
    // opposite signs of one rotation the result takes the second end's sign, so w is -1 even at
    // 0.25. Close ends are mixed linearly without renormalizing: (1 + 0.95) / 2 = 0.975 and
    // 0.3122499 / 2 = 0.156125, where a true arc would give about 0.987 in x.
    const struct
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"slerp 0 0 0 1 0 0 1 0 0.5", "0.000000 0.000000 0.707107 0.707107\n"},
        {"slerp 0 0 0 1 0 0 0 -1 0.25", "0.000000 0.000000 0.000000 -1.000000\n"},
        {"slerp 1 0 0 0 0.95 0.3122499 0 0 0.5", "0.975000 0.156125 0.000000 0.000000\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("camera", c.args);
        // Stops at the first failed run, since the output of a failed call says nothing about the
        // blend.
        ASSERT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // One quaternion without the second and the blend factor must be refused, not filled in with
    // defaults.
    EXPECT_NE(RunZptool("camera", "slerp 0 0 0 1").code, 0);
}

// Turning the object by minus a quarter turn about Y carries its local X onto world +Z, so a
// target one unit ahead of the eye lies at z 3 + 1 = 4 while x and y stay.
TEST(ZptoolCamera, ObjectLooksAlongItsLocalX)
{
    ToolResult r = RunZptool("camera", "object --position 1 2 3 --rotation 0 -1.5707963 0 --program " +
                                           SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    // The angle comes back wrapped into the positive turn: 2 pi - 1.5707963 = 4.712389. Up stays
    // the world Y axis here.
    EXPECT_EQ(r.out, "rotation 0.000000 4.712389 0.000000\n"
                     "eye 1.000000 2.000000 3.000000 target 1.000000 2.000000 4.000000 up 0.000000 1.000000 0.000000\n");
}

// Steps a track without looping past its end. The step of 0.0625 is a sixteenth, which binary
// floats hold exactly, so the summed time meets the keys without rounding and the step at which
// prev and cur change is stable.
TEST(ZptoolCamera, Track3PlaysHoldsAndStops)
{
    ToolResult r = RunZptool("camera", "track " + SampleProgram() + "/Resources/Test/track3.g" +
                                           " --record 0 --play --loop 0 --dt 0.0625 --steps 8 --program " +
                                           SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    // The eye rests for two steps, then moves 5 units a step, which is 80 a second: 5 at step 3
    // and 20 at step 6. Step 7 finds nothing left to play, so prev catches up with cur, playing
    // drops to 0, and the eye stays on the last key instead of going back to the start.
    const std::vector<std::string> expected = {
        "step 1 prev 0 cur 0 playing 1 eye 0.000000 0.000000 0.000000 fov 1.000000",
        "step 2 prev 0 cur 0 playing 1 eye 0.000000 0.000000 0.000000 fov 1.000000",
        "step 3 prev 0 cur 1 playing 1 eye 5.000000 0.000000 0.000000 fov 1.000000",
        "step 4 prev 0 cur 1 playing 1 eye 10.000000 0.000000 0.000000 fov 1.000000",
        "step 5 prev 1 cur 2 playing 1 eye 15.000000 0.000000 0.000000 fov 1.000000",
        "step 6 prev 1 cur 2 playing 1 eye 20.000000 0.000000 0.000000 fov 1.000000",
        "step 7 prev 2 cur 2 playing 0 eye 20.000000 0.000000 0.000000 fov 1.000000",
        "step 8 prev 2 cur 2 playing 0 eye 20.000000 0.000000 0.000000 fov 1.000000",
    };
    EXPECT_EQ(OutputLines(r.out), expected);
}

// A record index past the end of the file must end in an error exit that names the index, even
// though the file itself loads.
TEST(ZptoolCamera, TrackRecordOutOfRangeFails)
{
    ToolResult r = RunZptool("camera", "track " + SampleProgram() + "/Resources/Test/track3.g" +
                                           " --record 3 --play --loop 0 --dt 0.1 --steps 1 --program " +
                                           SampleProgram());
    EXPECT_NE(r.code, 0);
    // Checks the message as well as the code, so that a failure for some other reason, such as an
    // unreadable file, does not pass.
    EXPECT_NE(r.err.find("no camera track 3"), std::string::npos) << r.err;
}

// Renders the same scene with the same track after different numbers of frames. Only the time on
// the track differs, so a view that ignored the track would give equal pictures.
TEST(ZptoolCamera, SceneTrackFliesTheViewToTwoDifferentPictures)
{
    TempDir dir;
    std::vector<std::string> pictures;
    // At 0.25 a frame the runs cover 0.25 and 2.5 seconds of frame time. The count stays a string
    // because it goes into both the command line and the file name.
    for (const char* frames : {"1", "10"})
    {
        const std::string out = dir.File(std::string("fly") + frames + ".png");
        ToolResult r = RunZptool("gfx", "shot " + SampleProgram() + "/Resources/Scenes/worldmap_test.scene" +
                                            " --program " + SampleProgram() +
                                            " --backend gl --size 160x120 --grid square --view track:flyby --dt 0.25"
                                            " --frames " + frames + " --out " + out);
        ASSERT_EQ(r.code, 0) << r.err;
        pictures.push_back(ReadWholeFile(out));
        // Two empty files would compare equal and hide the real cause, so each picture has to hold
        // bytes before the comparison.
        ASSERT_FALSE(pictures.back().empty());
    }
    EXPECT_NE(pictures[0], pictures[1]);
    // A track name the scene does not have must fail the shot rather than fall back to another
    // view.
    ToolResult missing = RunZptool("gfx", "shot " + SampleProgram() + "/Resources/Scenes/worldmap_test.scene" +
                                              " --program " + SampleProgram() +
                                              " --backend gl --view track:nothing --out " + dir.File("x.png"));
    EXPECT_NE(missing.code, 0);
}

// Drives the world map camera from a script and reads back the text log: the starting view, the
// messages sent on the way, and the state after a queued move.
TEST(ZptoolCamera, WorldMapScrollZoomAndQueuedMove)
{
    TempDir dir;
    // Each script line starts with the frame it applies to. The scroll key is held from frame 1 to
    // 3, the wheel turns at 4, and the queued move comes at 5, after both, so the final view shows
    // the move's target together with the wheel's distance.
    std::string script = dir.Write("input.txt", "1 press gmMRV_CameraScrollUp\n"
                           "3 release gmMRV_CameraScrollUp\n"
                           "4 wheel 3000\n"
                           "5 queue fly 2 0 2 0.2 0.1 -1 7.0\n");
    ToolResult r = RunZptool("camera", "worldmap --input " + script + " --frames 9 --dt 0.1 --program " +
                                           SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Compares whole lines, not parts, so a longer line that merely contains the text does not
    // count.
    auto has = [&](const std::string& line) {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    };
    // The eye follows from the other values: with pitch 1, height is 18 sin 1 = 15.1465 and the
    // level distance is 18 cos 1 = 9.7254. Yaw -0.1 splits that into x 9.7254 sin 0.1 = 0.9709 and
    // z -9.7254 cos 0.1 = -9.6769.
    EXPECT_TRUE(has("frame 0 eye 0.9709 15.1465 -9.6769 target 0.0000 0.0000 0.0000 pitch 1.0000 yaw -0.1000 "
                    "distance 18.0000"))
        << r.out;
    EXPECT_TRUE(has("notify UpdateMinimap"));
    // Both events carry the name given to the queued move in the script.
    EXPECT_TRUE(has("event \"Camera Stop\" \"fly\""));
    EXPECT_TRUE(has("event \"Camera Unlock\" \"fly\""));
    // After the move: the queued target, yaw 7 - 2 pi, the wheel's maximum distance.
    EXPECT_NE(r.out.find("target 2.0000 0.0000 2.0000 pitch 1.0000 yaw 0.7168 distance 22.0000"), std::string::npos)
        << r.out;
    script = dir.Write("bad.txt", "1 jump\n");
    EXPECT_NE(RunZptool("camera", "worldmap --input " + script + " --frames 1 --dt 0.1").code, 0);
}

// Takes the world map view through the renderer, once untouched and once with keys pressed, to
// show that scripted input reaches the picture and not only the camera's log.
TEST(ZptoolCamera, WorldMapSceneIsShotAfterScrollAndZoom)
{
    TempDir dir;
    const std::string script = dir.Write("input.txt", "1 press gmMRV_CameraScrollRight\n8 release gmMRV_CameraScrollRight\n"
                           "9 press gmMRV_CameraDn\n");
    std::vector<std::string> pictures;
    // The first run has an empty option and serves as the baseline. Frame count, step and scene
    // are the same in both, so a difference can only come from the input script.
    for (const std::string& input : {std::string(), " --input " + script})
    {
        // The number of pictures taken so far names the file, giving wm0.png and wm1.png, so the
        // second shot does not overwrite the first.
        const std::string out = dir.File("wm" + std::to_string(pictures.size()) + ".png");
        ToolResult r = RunZptool("gfx", "shot " + SampleProgram() + "/Resources/Scenes/worldmap_test.scene --program " +
                                            SampleProgram() + " --backend gl --size 160x120 --grid square --view worldmap" +
                                            input + " --dt 0.1 --frames 12 --out " + out);
        ASSERT_EQ(r.code, 0) << r.err;
        pictures.push_back(ReadWholeFile(out));
        ASSERT_FALSE(pictures.back().empty());
    }
    EXPECT_NE(pictures[0], pictures[1]);
}

// Follows the arena camera from a reset through a key turn to a hit between two units, and checks
// that the unit in the way is reported hidden.
TEST(ZptoolCamera, ArenaResetTurnAndHitAccent)
{
    TempDir dir;
    // The first number of each row is the unit's id and the next three its position. Unit 3 stands
    // at z -6, between the starting eye at z -12.8949 and the fight of units 1 and 2 at z 0 and 4,
    // so it is the one that should be hidden.
    const std::string units = dir.Write("units.txt", "1 0 0 0 10 0 1 0.0002 2\n"
                                                     "2 3 0 4 10 0 0 0.0002 2\n"
                                                     "3 1 0 -6 10 0 0 0.0002 2\n");
    const std::string settings = dir.Write("settings.txt", "ArenaCameraAccentRatio 99\n");
    // The key is down for frames 2 and 3, two steps of 0.1, which lead to the yaw of 0.2000 looked
    // for below. The hit comes after the release, so the turn is finished before the accent
    // starts.
    const std::string script = dir.Write("input.txt", "2 press gmMRV_CameraTurnLeft\n"
                                                      "4 release gmMRV_CameraTurnLeft\n"
                                                      "5 hit 1 2\n");
    ToolResult r = RunZptool("camera", "arena --settings " + settings + " --units " + units + " --reset --input " +
                                           script + " --frames 6 --dt 0.1 --program " + SampleProgram());
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    // Guards the access to the first line below, which would be undefined on an empty vector.
    ASSERT_FALSE(lines.empty());
    // The preset view: pitch 0.4, yaw 0, distance 14 around the origin.
    EXPECT_EQ(lines[0], "frame 0 eye 0.0000 5.4519 -12.8949 target 0.0000 0.0000 0.0000 pitch 0.4000 yaw 0.0000 "
                        "distance 14.0000");
    // The key turn, then the accent hides the unit between the eye and the fight.
    EXPECT_NE(r.out.find("yaw 0.2000"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("unit 3 hidden"), std::string::npos) << r.out;
}

TEST(ZptoolCamera, ArenaPresetVariablesWinOverTheBaseSettings)
{
    // Base settings and numbered ones for some presets: each of pitch, yaw and
    // distance comes from the variable numbered by ArenaCameraPreset when it
    // exists, else from the base setting. Construction then sets the pitch to
    // 0.5; a reset takes the preset pitch, and negates the yaw when mirrored.
    const std::string common = "ArenaCameraPitch 0.7\nArenaCameraRot 0.1\nArenaCameraDistance 15\n"
                               "ArenaCameraRot0 -0.2\n"
                               "ArenaCameraPitch1 0.6\nArenaCameraDistance1 12.0\n"
                               "ArenaCameraPitch2 0.8\nArenaCameraRot2 0.3\nArenaCameraDistance2 10.0\n";
    struct Case
    {
        int preset;
        const char* reset;
        const char* view;
    };
    // Preset 0 has only a numbered yaw, so its pitch and distance come from the base. Preset 1 has
    // no numbered yaw and takes 0.1, preset 2 has all three, and preset 3 has none and gets 0.7,
    // 0.1 and 15. Rows without a reset show pitch 0.5 whatever the preset.
    const Case cases[] = {
        {0, "", "pitch 0.5000 yaw -0.2000 distance 15.0000"},
        {0, " --reset", "pitch 0.7000 yaw -0.2000 distance 15.0000"},
        {1, "", "pitch 0.5000 yaw 0.1000 distance 12.0000"},
        {1, " --reset", "pitch 0.6000 yaw 0.1000 distance 12.0000"},
        {2, "", "pitch 0.5000 yaw 0.3000 distance 10.0000"},
        {2, " --reset", "pitch 0.8000 yaw 0.3000 distance 10.0000"},
        {2, " --reset mirrored", "pitch 0.8000 yaw -0.3000 distance 10.0000"},
        {3, "", "pitch 0.5000 yaw 0.1000 distance 15.0000"},
        {3, " --reset", "pitch 0.7000 yaw 0.1000 distance 15.0000"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.preset) + c.reset);
        // The preset goes in front of the shared settings, and the same file is rewritten for each
        // case.
        const std::string settings =
            dir.Write("settings.txt", "ArenaCameraPreset " + std::to_string(c.preset) + "\n" + common);
        ToolResult r = RunZptool("camera", "arena --settings " + settings + c.reset +
                                               " --frames 0 --dt 0.1 --program " + SampleProgram());
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> lines = OutputLines(r.out);
        // With zero frames the tool still prints the starting state as frame 0, so exactly one
        // line is expected.
        ASSERT_EQ(lines.size(), 1u) << r.out;
        const std::string& line = lines[0];
        // Cuts the line from the word pitch to its end, leaving out the eye and target. If the
        // word is missing, npos + 1 wraps to 0 and the whole line is compared, which then fails
        // with readable text.
        EXPECT_EQ(line.substr(line.find(" pitch ") + 1), c.view);
    }
    // A value that is no number of the setting's type is refused by name.
    for (const char* bad : {"ArenaCameraPreset 0.5\n", "ArenaCameraPitch high\n"})
    {
        SCOPED_TRACE(bad);
        // A fraction is refused for the whole-number preset and a word for the pitch. Both must
        // stop the run before any view counts.
        ToolResult r = RunZptool("camera", "arena --settings " + dir.Write("bad.txt", bad) +
                                               " --frames 0 --dt 0.1 --program " + SampleProgram());
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.err.find("cannot set"), std::string::npos) << r.err;
    }
}

// A camera stored in the scene has to win over the one on the command line, which both runs pass
// with the same values.
TEST(ZptoolCamera, SceneCameraObjectGivesItsOwnView)
{
    TempDir dir;
    std::vector<std::string> pictures;
    // Without the option the shot uses the given --camera. With it the named scene camera is asked
    // for, and since nothing else changes, equal pictures would mean the name was ignored.
    for (const char* view : {"", " --view camera:overview"})
    {
        const std::string out = dir.File("cam" + std::to_string(pictures.size()) + ".png");
        ToolResult r = RunZptool("gfx", "shot " + SampleProgram() + "/Resources/Scenes/worldmap_test.scene --program " +
                                            SampleProgram() + " --backend gl --size 160x120 --grid square" + view +
                                            " --camera 0,20,-20,0,0,0 --out " + out);
        ASSERT_EQ(r.code, 0) << r.err;
        pictures.push_back(ReadWholeFile(out));
    }
    EXPECT_NE(pictures[0], pictures[1]);
}
