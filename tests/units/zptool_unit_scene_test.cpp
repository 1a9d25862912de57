// zptool over the units' scenes with the sample data: unit run's scene
// verbs, fx run, the ship profiles and the picture of gfx shot units.

#include "kit/png_image.h"
#include "kernel/zp_hash.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunFile(const char* command, const TempDir& dir, const std::string& text)
{
    const std::string path = dir.Path() + "/script.txt";
    std::ofstream(path) << text;
    return RunZptool(command, "run " + ShellQuote(path) + " --program " + SampleProgram());
}

// The lines that start with one of the prefixes, in order.
std::vector<std::string> Picked(const ToolResult& result, std::initializer_list<const char*> prefixes)
{
    std::vector<std::string> out;
    for (const std::string& line : OutputLines(result.out))
        for (const char* prefix : prefixes)
            if (line.rfind(prefix, 0) == 0)
            {
                out.push_back(line);
                break;
            }
    return out;
}

TEST(ZptoolUnitScene, ALeaderShowsThroughItsCharacterSceneAndFades)
{
    TempDir dir;
    ToolResult result = RunFile("unit", dir,
                                "new e elves_leader elves\n"
                                "scene e\n"
                                "bodyset e\n"
                                "anim e Walk\n"
                                "anim e Idle 1 0.5\n"
                                "fade e out 2\n"
                                "fading e 1 0.1\n"
                                "fade e out 0.5 hide\n"
                                "fading e 2 0.1\n"
                                "fading e 3 0.1\n"
                                "scene e\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> expected = {
        "scene e loaded 1 lods 1 lod 0 model figure",
        "part body resources\\characters\\figure\\parts\\leader_body.scene",
        "part head resources\\characters\\figure\\parts\\leader_head.scene",
        "part hands -",
        "part arms -",
        "part legs -",
        "part feet -",
        "part weapon resources\\characters\\figure\\parts\\leader_sword.scene",
        "anim e Walk lod 0 speed 1.0000",
        "anim e Idle lod 0 speed 0.5000",
        // Never faded before: out at once, the scene goes on the next step.
        "fade e mode 2 duration 0.0000",
        "fade e mode 0 transparency 1.0000 removed 0",
        "fade e mode 2 duration 0.0000",
        "fade e mode 0 transparency 1.0000 removed 1",
        "fade e mode 0 transparency 1.0000 removed 1",
        // A removed unit gets no scene again.
        "scene e loaded 0 lods 0 lod 0 model -",
    };
    EXPECT_EQ(Picked(result, {"scene ", "part ", "anim ", "fade "}), expected) << result.out;
    EXPECT_EQ(result.out.find("load error"), std::string::npos) << result.out;
}

TEST(ZptoolUnitScene, EffectsPlayAtTheFxLocatorAndStateEffectsRideOnTheFigure)
{
    TempDir dir;
    ToolResult result = RunFile("unit", dir,
                                "new e empire_leader empire\n"
                                "new w wolf demons\n"
                                "fxpoint e\n"
                                "scene e\n"
                                "fxpoint e\n"
                                "scene w\n"
                                "fxpoint w\n"
                                "effect e Shield_Wall\n"
                                "effect e Valor\n"
                                "statefx e\n"
                                "deleffect e Shield_Wall\n"
                                "statefx e\n"
                                "effect e Shield_Wall\n"
                                "release e\n"
                                "statefx e\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> expected = {
        // Without its scene the unit's own position; with it the locator
        // the description names, 1.1 above the feet.
        "fxpoint e 0.0000 0.0000 0.0000 locator FX_Center",
        "fxpoint e 0.0000 1.1000 0.0000 locator FX_Center",
        "fxpoint w 0.0000 0.0000 0.0000 locator -",
        // The town defence effect's state FX hangs below the figure; Valor
        // has none.
        "statefx e groups 1",
        "statefx e Shield_Wall group EState Fx parent e children 4",
        "statefx e Valor group - parent - children 0",
        "statefx e groups 0",
        "statefx e Valor group - parent - children 0",
        // Released with the figure.
        "statefx e groups 0",
        "statefx e Valor group - parent - children 0",
        "statefx e Shield_Wall group - parent - children 0",
    };
    EXPECT_EQ(Picked(result, {"fxpoint ", "statefx "}), expected) << result.out;
    EXPECT_EQ(result.out.find("effect wasn't found"), std::string::npos) << result.out;
    ToolResult show = RunFile("unit", dir, "new e empire_leader empire\neffect e Shield_Wall\nshow e\n");
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_EQ(Picked(show, {"stat def "}), std::vector<std::string>{"stat def 20 20"}) << "the town defence";
}

TEST(ZptoolUnitScene, AFadeInAndOutOfALoadedUnitTakesItsTime)
{
    TempDir dir;
    ToolResult result = RunFile("unit", dir,
                                "new e elves_leader elves\n"
                                "scene e\n"
                                "fade e in 1\n"
                                "fading e 2 0.25\n"
                                "fading e 2 0.25\n"
                                "fade e in 1\n"
                                "fade e out 1\n"
                                "fading e 3 0.25\n"
                                "fading e 1 0.25\n"
                                "scene e\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> expected = {
        "scene e loaded 1 lods 1 lod 0 model figure",
        "fade e mode 3 duration 1.0000",
        "fade e mode 3 transparency 0.0000 removed 0",
        "fade e mode 1 transparency 0.0000 removed 0",
        // Visible and loaded: a fade-in only makes it opaque.
        "fade e mode 1 duration 1.0000",
        "fade e mode 2 duration 1.0000",
        "fade e mode 2 transparency 0.7500 removed 0",
        "fade e mode 0 transparency 1.0000 removed 0",
        // Faded out without the hide request: the unit loads again.
        "scene e loaded 1 lods 1 lod 0 model figure",
    };
    EXPECT_EQ(Picked(result, {"scene ", "fade "}), expected) << result.out;
}

TEST(ZptoolUnitScene, ShipsFollowTheDescriptionOrTheRace)
{
    TempDir dir;
    ToolResult result = RunFile("unit", dir,
                                "new d demons_leader demons\n"
                                "new f demons_melee demons\n"
                                "new e elves_leader elves\n"
                                "new n wolf neutral\n"
                                "ship d\nship d\nship f\nship e\nship n\n"
                                "shipscene e\nshipscene n\n");
    ASSERT_EQ(result.code, 0) << result.err;
    // The sample's demon ships, in load order: demons_boat 0, water_beast 3.
    const int demons[] = {0, 3};
    const std::string d = std::to_string(demons[ElfHashNoCase("d") % 2]);
    const std::string f = std::to_string(demons[ElfHashNoCase("f") % 2]);
    const std::vector<std::string> expected = {
        "ship d " + d, "ship d " + d, "ship f " + f, "ship e 1", "ship n -1",
        "shipscene e elves_boat children 2", "shipscene n none children 0",
    };
    EXPECT_EQ(Picked(result, {"ship"}), expected) << result.out;
    EXPECT_NE(result.out.find("no ship for unit 'n' (neutral)"), std::string::npos) << result.out;
}

TEST(ZptoolUnitScene, ShipProfiles)
{
    ToolResult list = RunZptool("profiles", "list ships --program " + SampleProgram());
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "demons_boat\nelves_boat\nempire_boat\nwater_beast\n");
    ToolResult one = RunZptool("profiles", "show ships water_beast --program " + SampleProgram());
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.out, "ship 3 id water_beast scene resources\\ships\\water_beast.scene race demons morph_fx "
                       "resources\\fx_die_demons.scene offset -0.5000 waterbeast 1\n");
    ToolResult all = RunZptool("profiles", "show ships --program " + SampleProgram());
    ASSERT_EQ(all.code, 0) << all.err;
    EXPECT_EQ(OutputLines(all.out).size(), 4u);
    EXPECT_NE(RunZptool("profiles", "show ships galleon --program " + SampleProgram()).code, 0);
}

TEST(ZptoolFx, CachesPlaysAndRemovesFinishedEffects)
{
    TempDir dir;
    ToolResult result = RunFile("fx", dir,
                                "preload cover Resources\\FX\\Arena_FX\\Physical_Damage\\Cover\\fx_attack_cover.scene\n"
                                "preload cover Resources\\FX\\Arena_FX\\Physical_Damage\\Cover\\fx_attack_cover.scene\n"
                                "play hit resources\\fx_small_attack_damage.scene 1,0,2\n"
                                "play hit resources\\fx_small_attack_damage.scene 1,0,2\n"
                                "play cover RESOURCES\\FX\\ARENA_FX\\PHYSICAL_DAMAGE\\COVER\\FX_ATTACK_COVER.SCENE 0,0,0\n"
                                "play gone resources\\no_such.scene 0,0,0\n"
                                "arrow 0,1,0 3,1,0\n"
                                "arrow 0,1,0 100,1,0\n"
                                "playon lighting resources\\fx_die_demons.scene demons_leader\n"
                                "list\n"
                                "frames 1 0.05\n"
                                "list\n"
                                "frames 1 0.05\n"
                                "list\n"
                                "clear\n"
                                "list\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::string cover =
        "scene cover Resources\\FX\\Arena_FX\\Physical_Damage\\Cover\\fx_attack_cover.scene loaded 1";
    const std::string hit = "scene hit resources\\fx_small_attack_damage.scene loaded 1";
    const std::string arrow = "arrow arrow resources\\arrow\\arrow.scene loaded 1";
    const std::vector<std::string> expected = {
        "play scene",
        "play scene",
        "play scene",
        "log [EE] MRV FXManager: cant load scene 'resources\\no_such.scene'",
        "play scene",
        "arrow arrow",
        "arrow arrow",
        "playon scene",
        // The preloaded effect is shared while idle; hits are not. The cover
        // effect's timeline runs 0.6 s: it is still playing in these frames.
        "fx 0 " + cover + " busy 1 persistent 1 done 0",
        "fx 1 " + hit + " busy 1 persistent 0 done 1",
        "fx 2 " + hit + " busy 1 persistent 0 done 1",
        "fx 3 scene gone resources\\no_such.scene loaded 0 busy 0 persistent 0 done 1",
        "fx 4 " + arrow + " busy 1 persistent 0 done 0",
        "fx 5 " + arrow + " busy 1 persistent 0 done 0",
        "fx 6 scene lighting resources\\fx_die_demons.scene loaded 1 busy 1 persistent 0 done 1",
        "fx 0 " + cover + " busy 1 persistent 1 done 0",
        "fx 1 " + arrow + " busy 1 persistent 0 done 0",
        "fx 2 " + arrow + " busy 1 persistent 0 done 0",
        // 3 units away: the first arrow is there in the second frame.
        "fx 0 " + cover + " busy 1 persistent 1 done 0",
        "fx 1 " + arrow + " busy 1 persistent 0 done 0",
    };
    EXPECT_EQ(Picked(result, {"play", "arrow", "fx ", "log [EE] MRV"}), expected) << result.out;
}

TEST(ZptoolFx, TheLightFadeInTheArena)
{
    TempDir dir;
    ToolResult result = RunFile("fx", dir,
                                "arena on\nfade 1\nframes 5 0.1\nlight\nfade 2\nframes 2 0.1\nlight\n"
                                "frames 5 0.1\nlight\narena off\nlight\n");
    ASSERT_EQ(result.code, 0) << result.err;
    const std::vector<std::string> expected = {
        "light fade 0.5000 state 1 ambient 0.6000 0.6000 0.6000 1.0000 diffuse 0.4000 0.3500 0.3000 1.0000 point "
        "0.5000 0.5000 0.5000",
        "light fade 0.3000 state 2 ambient 0.4400 0.4400 0.4400 1.0000 diffuse 0.5600 0.4900 0.4200 1.0000 point "
        "0.3000 0.3000 0.3000",
        "light fade 0.0000 state 0 ambient 0.2000 0.2000 0.2000 1.0000 diffuse 0.8000 0.7000 0.6000 1.0000 point "
        "0.0000 0.0000 0.0000",
        "light fade 0.0000 state 0 ambient 0.2000 0.2000 0.2000 1.0000 diffuse 0.8000 0.7000 0.6000 1.0000 point "
        "0.0000 0.0000 0.0000",
    };
    EXPECT_EQ(Picked(result, {"light "}), expected) << result.out;
}

TEST(ZptoolFx, BadScriptLinesAreNamed)
{
    TempDir dir;
    for (const char* line : {"play a b 1,2", "frames x 0.1", "arena maybe", "fade 3", "jump", "playon a b nobody"})
    {
        ToolResult result = RunFile("fx", dir, std::string(line) + "\n");
        EXPECT_NE(result.code, 0) << line;
        EXPECT_NE(result.err.find("line 1: "), std::string::npos) << line << result.err;
    }
}

TEST(ZptoolUnitScene, TheRaceLeadersPictureMatchesItsReference)
{
    TempDir dir;
    const std::string out = dir.File("units.png");
    ToolResult result = RunZptool("gfx", "shot units --size 256x144 --backend gl --out " + ShellQuote(out) +
                                             " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "unit elves_leader alpha 1.0000 lods 1 parts 3\n"
                          "unit empire_leader alpha 0.5000 lods 1 parts 3\n"
                          "unit demons_leader alpha 0.2000 lods 1 parts 3\n");
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/units/units_256x144.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

// A battle: each leader shows its arena bar at its feet: the dead demon an
// empty enemy bar, the waiting empire leader a half enemy bar with the wait
// icon, the elves (played here) a full own bar with both marks and the
// defence icon.
TEST(ZptoolUnitScene, TheLeadersShowTheirArenaBars)
{
    TempDir dir;
    const std::string out = dir.File("bars.png");
    ToolResult result = RunZptool("gfx", "shot units --size 640x360 --bars --backend gl --out " + ShellQuote(out) +
                                             " --program " + SampleProgram());
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "unit elves_leader alpha 1.0000 lods 1 parts 3\n"
                          "bar elves_leader own alpha 223 life 96 marks both stance defence\n"
                          "unit empire_leader alpha 0.5000 lods 1 parts 3\n"
                          "bar empire_leader enemy alpha 223 life 48 marks none stance wait\n"
                          "unit demons_leader alpha 0.2000 lods 1 parts 3\n"
                          "bar demons_leader enemy alpha 223 life 0 marks none stance none\n");
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/units/units_bars_640x360.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

} // namespace
