// The battle in the game's own view, through "zptool core run" and
// "zptool screens shot" on the sample mission: while a battle runs (started
// or restored from a save) the frame is drawn with the arena's camera over
// the arena's field, the world map's group with its hex map, water and cell
// objects out of the picture; after the battle the world-map camera's view
// comes back.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const char* const kArenaViewMission = "new resources\\maps\\mission_vale.scene 0 1\n";
// The sample battle: aldric steps next to the raiders and fights them.
const char* const kArenaViewFight = "move aldric 84\nfight\nframes 10 0.05\n";

struct ViewLine
{
    float eye[3] = {};
    float target[3] = {};
};

bool ParseView(const std::string& line, ViewLine& out)
{
    return std::sscanf(line.c_str(), "view eye %f %f %f target %f %f %f", &out.eye[0], &out.eye[1], &out.eye[2],
                       &out.target[0], &out.target[1], &out.target[2]) == 6;
}

// "camera X Y Z queued N": the world-map camera's target.
bool ParseMapCamera(const std::string& line, float out[3])
{
    return std::sscanf(line.c_str(), "camera %f %f %f", &out[0], &out[1], &out[2]) == 3;
}

ToolResult RunArenaViewScript(const TempDir& dir, const std::string& script)
{
    const std::string file = dir.Write("view.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
}

} // namespace

TEST(ZptoolCoreArenaView, TheBattleIsSeenThroughTheArenaCameraAndTheMapViewComesBackAfterIt)
{
    TempDir dir;
    const std::string save = dir.File("battle.dat");
    struct Case
    {
        const char* name;
        std::string script;
    };
    // Both end the battle with the computer playing both sides, then leave
    // the arena.
    const std::string end = "auto 1\nuntilover\nleave\nview\ncamera\n";
    const std::vector<Case> cases{
        {"started", std::string(kArenaViewMission) + "camera\n" + kArenaViewFight + "view\n" + end},
        {"restored", std::string(kArenaViewMission) + kArenaViewFight + "save " + save + "\n" + kArenaViewMission +
                         "camera\nload " + save + "\nframes 2 0.05\nview\n" + end},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = RunArenaViewScript(dir, c.script);
        ASSERT_EQ(r.code, 0) << c.name << r.out << r.err;
        const std::vector<std::string> views = OutputLinesStartingWith(r.out, {"view "});
        const std::vector<std::string> cameras = OutputLinesStartingWith(r.out, {"camera "});
        ASSERT_EQ(views.size(), 2u) << c.name << r.out;
        ASSERT_EQ(cameras.size(), 2u) << c.name << r.out;
        ViewLine battle, after;
        float mapBefore[3], mapAfter[3];
        ASSERT_TRUE(ParseView(views[0], battle)) << views[0];
        ASSERT_TRUE(ParseView(views[1], after)) << views[1];
        ASSERT_TRUE(ParseMapCamera(cameras[0], mapBefore)) << cameras[0];
        ASSERT_TRUE(ParseMapCamera(cameras[1], mapAfter)) << cameras[1];
        // In the battle: the view looks at the sample arena's field (its
        // camera bounds are x 6.75..27, z 6.5..20.8), down from above, and
        // not at the world map's camera target.
        EXPECT_GE(battle.target[0], 6.75f) << c.name << " " << views[0];
        EXPECT_LE(battle.target[0], 27.0f) << c.name << " " << views[0];
        EXPECT_GE(battle.target[2], 6.49f) << c.name << " " << views[0];
        EXPECT_LE(battle.target[2], 20.8f) << c.name << " " << views[0];
        EXPECT_GT(battle.eye[1], battle.target[1]) << c.name << " " << views[0];
        const float dx = battle.target[0] - mapBefore[0], dz = battle.target[2] - mapBefore[2];
        EXPECT_GT(dx * dx + dz * dz, 1.0f) << c.name << " the battle is drawn with the map camera: " << views[0];
        // After the battle the frame is the world-map camera's again.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(after.target[i], mapAfter[i], 0.01f) << c.name << " " << views[1] << " " << cameras[1];
        EXPECT_EQ(OutputLinesStartingWith(r.out, {"leave "}), std::vector<std::string>{"leave mode 2"}) << c.name;
    }
}

// Every unit on the field draws: its scene lies in the battlefield's group
// (the group the battle's scene is drawn and cleared with), whether the unit
// switched to its battle scene at the start or after a restore, and the
// scene has meshes (each fighting profile of the sample names a battle
// scene).
TEST(ZptoolCoreArenaView, EveryBattleUnitDrawsInTheBattlegroundGroup)
{
    TempDir dir;
    const std::string save = dir.File("battle.dat");
    struct Case
    {
        const char* name;
        std::string script;
    };
    const std::vector<Case> cases{
        {"started", std::string(kArenaViewMission) + kArenaViewFight + "aunits\nascenes\n"},
        {"restored", std::string(kArenaViewMission) + kArenaViewFight + "save " + save + "\n" + kArenaViewMission +
                         "load " + save + "\nframes 2 0.05\naunits\nascenes\n"},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = RunArenaViewScript(dir, c.script);
        ASSERT_EQ(r.code, 0) << c.name << r.out << r.err;
        const std::vector<std::string> units = OutputLinesStartingWith(r.out, {"aunit "});
        const std::vector<std::string> scenes = OutputLinesStartingWith(r.out, {"ascene "});
        // The sample battle: aldric with two, the raiders with one.
        ASSERT_EQ(units.size(), 5u) << c.name << r.out;
        ASSERT_EQ(scenes.size(), units.size()) << c.name << r.out;
        for (const std::string& line : scenes)
        {
            char id[64] = {}, group[64] = {};
            int meshes = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "ascene %63s group %63s meshes %d", id, group, &meshes), 3) << line;
            EXPECT_STREQ(group, "Battleground") << c.name << " " << line;
            EXPECT_GT(meshes, 0) << c.name << " " << line;
        }
    }
}

// The game's own frame of a battle restored from a save, the battle HUD over
// the arena: the whole field with its rocks, trees and meadow seen from the
// south through the middle view, both parties at its ends, nothing of the
// world map (its river, lands and cell objects).
TEST(ZptoolCoreArenaView, TheGameFrameOfABattleMatchesItsReferenceImage)
{
    TempDir dir;
    const std::string save = dir.File("battle.dat");
    const ToolResult saved = RunArenaViewScript(dir, std::string(kArenaViewMission) + kArenaViewFight + "save " + save + "\n");
    ASSERT_EQ(saved.code, 0) << saved.out << saved.err;
    const std::string out = dir.File("battle.png");
    const ToolResult shot = RunZptool("screens", "shot ArenaInterface --save " + ShellQuote(save) + " --program " +
                                                     SampleProgram() + " --size 320x256 --out " + ShellQuote(out));
    ASSERT_EQ(shot.code, 0) << shot.out << shot.err;
    PngImage picture, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, picture, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/core/arena_view_320x256.png", reference, error)) << error;
    const int difference = MaxChannelDifference(picture, reference);
    EXPECT_GE(difference, 0) << "the pictures differ in size";
    EXPECT_LE(difference, 8);
}

// The field keeps the light it opens with: a blow fades the main light back
// to the light the battle started with (the FX manager's dimming of a
// caster's strike ends there), so after the archer's shot the sand is lit as
// before, not left dark. The mean of a patch of the field in the middle of
// the frame, away from the HUD.
TEST(ZptoolCoreArenaView, TheFieldStaysLitAfterTheFirstBlowOfTheBattle)
{
    TempDir dir;
    // Aldric and his guard wait; the archer shoots the raiders' pup.
    const std::string script =
        dir.Write("blow.txt", "arena aldric vale_raiders\nawait\ndefend\ndefend\naclick 72\naunits\n");
    const std::string out = dir.File("blow.png");
    const ToolResult shot = RunZptool("screens", "shot WorldMapInterface --mission --script " + ShellQuote(script) +
                                                     " --program " + SampleProgram() + " --size 320x256 --out " +
                                                     ShellQuote(out));
    ASSERT_EQ(shot.code, 0) << shot.out << shot.err;
    // The pup was hit: a blow landed before the frame.
    const std::vector<std::string> pup = OutputLinesStartingWith(shot.out, {"aunit vale_raider_pup "});
    ASSERT_EQ(pup.size(), 1u) << shot.out;
    EXPECT_EQ(pup[0].find(" hp 20 "), std::string::npos) << pup[0];
    PngImage picture;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, picture, error)) << error;
    ASSERT_EQ(picture.width, 320u);
    ASSERT_EQ(picture.height, 256u);
    double sum[3] = {0.0, 0.0, 0.0};
    int count = 0;
    for (uint32_t y = 100; y < 160; ++y)
        for (uint32_t x = 120; x < 200; ++x, ++count)
            for (int c = 0; c < 3; ++c)
                sum[c] += picture.rgba[(y * picture.width + x) * 4 + uint32_t(c)];
    const double red = sum[0] / count, green = sum[1] / count, blue = sum[2] / count;
    // Lit sand is a light warm brown (about 180 160 115); the unlit field
    // stays below 60.
    EXPECT_GT((red + green + blue) / 3.0, 110.0) << red << " " << green << " " << blue;
    EXPECT_GT(red, blue + 30.0) << red << " " << green << " " << blue;
}
