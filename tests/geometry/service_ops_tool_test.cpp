// zptool over single operations of the geometry service: animation states
// reached through the service, the values an FX hands its effect objects
// with the point light, one mesh part drawn with technique flags, and the
// frozen scene picture windows bind as their back texture.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

TEST(ZptoolServiceOps, AnimationStatesThroughTheService)
{
    const std::string test = SourceDir() + "/data/Resources/Test/";
    struct
    {
        std::string args;
        int code;
        std::string out;
    } cases[] = {
        // turn.anm: two keys at 10 frames a second, the second a quarter turn
        // about y at (2, 0, 0); 0.25 s lies past the end and wraps to key 0.
        {"turn.anm --find ROOT --find hip --sample 0 0.15 --sample 0 0.25 --sample 1 0",
         0,
         "kind animation\nstates 1\nstate 0 \"root\"\nfind \"ROOT\" 0\nfind \"hip\" -1\n"
         "sample 0 0.1500 translation 2.0000 0.0000 0.0000 rotation -0.0000 0.0000 -1.0000 0.0000 1.0000 0.0000 "
         "1.0000 0.0000 -0.0000\n"
         "sample 0 0.2500 translation 0.0000 0.0000 0.0000 rotation 1.0000 0.0000 0.0000 0.0000 1.0000 0.0000 "
         "0.0000 0.0000 1.0000\n"
         "sample 1 0.0000 none\nreleased yes\n"},
        // A state definition: its states by name; a renamed state is found by
        // its new name; its states carry no keys.
        {"loop10.states --find loop --rename 0 Cycle --sample 0 0",
         0,
         "kind state-definition\nstates 1\nstate 0 \"Loop\"\nfind \"loop\" 0\nrename 0 \"Cycle\" done\n"
         "find \"Cycle\" 0\nsample 0 0.0000 none\nreleased yes\n"},
        {"loop10.states --rename 1 X", 0,
         "kind state-definition\nstates 1\nstate 0 \"Loop\"\nrename 1 \"X\" refused\nreleased yes\n"},
        {"missing.states", 1, ""},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("anim", "service " + ShellQuote(test) + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(ZptoolServiceOps, FxParametersAndThePointLight)
{
    ToolResult r = RunZptool("objects", "fx-params --point 1500000 1,2,3 --object 1500002 68,5 --point 1500001 4,5,6 "
                                        "--object 1500001 68,7 --light-pos 0,2,0 --light-colour 0.5,0.25,0 "
                                        "--get 1500000 --get 1500001 --get 1500002 --get 1500004");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1500000 point 1.0000 2.0000 3.0000\n"
                     "1500001 object 68 7\n"
                     "1500002 object 68 5\n"
                     "1500004 none\n"
                     "point-light 0.0000 2.0000 0.0000 colour 0.5000 0.2500 0.0000\n");
    EXPECT_NE(RunZptool("objects", "fx-params --point 1500000 1,2").code, 0);
}

TEST(ZptoolServiceOps, AMeshPartDrawnWithFlagsGetsItsValueBoxAndTechnique)
{
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    struct
    {
        std::string args;
        int code;
        std::string out;
    } cases[] = {
        {"box --flags 66624 --value 0.5 --at 2,0,1", 0,
         "value 0.5000\ndrawn 1 technique -1\nplaced-box 2.0000 0.0000 1.0000 half 0.5000 0.5000 0.5000\n"},
        {"box --technique 3 --shadow-pass", 0,
         "value 0.0000\ndrawn 1 technique 3\nplaced-box 0.0000 0.0000 0.0000 half 0.5000 0.5000 0.5000\n"},
        {"box --part 1", 1, ""},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("objects", "draw-part " + c.args + program);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(ZptoolServiceOps, TheFrozenScenePictureMatchesItsReference)
{
    TempDir dir;
    const std::string out = dir.File("frozen.png");
    ToolResult r = RunZptool("objects", "freeze " + ShellQuote(SourceDir() + "/tests/data/geometry/meshes_lighting.scene") +
                                            " --camera 0,2,-4,0,0,0 --backend gl --program " +
                                            ShellQuote(SourceDir() + "/data") + " --out " + ShellQuote(out));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "back-texture 256x256\nback-texture none\n");
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/frozen_scene_256x256.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

TEST(ZptoolServiceOps, AModelObjectNamesItsMeshAndKeepsItLoaded)
{
    // A mesh file with one mesh part and one model object: the two sample
    // files' chunks one after the other.
    TempDir dir;
    dir.Write("Resources/both.g", ReadWholeFile(SourceDir() + "/data/Resources/Test/ground.g") +
                                      ReadWholeFile(SourceDir() + "/data/Resources/Test/with_model.g"));
    const std::string program = " --program " + ShellQuote(dir.Path());
    ToolResult r = RunZptool("objects", "model-object 'Resources\\both.g'" + program);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "name \"marker\" parts 1\nafter-release loaded\nafter-second-release gone\n");
    ToolResult none = RunZptool("objects", "model-object 'Resources\\both.g' --index 1" + program);
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.err.find("no model object 1"), std::string::npos) << none.err;
}

TEST(ZptoolServiceOps, TheLightsNearestAPointAndTheLightSummedThere)
{
    // Two directional lights pointing straight down, 5 and 2 away from the
    // origin. A light's fourth colour value is not read: the alphas of its
    // diffuse and ambient colours stay 0, and so does the colour's alpha.
    TempDir dir;
    dir.Write("two.scene", "goclass \"ZPLight\" \"far\"\n{\n\ttype 2\n"
                           "\tcoords 5.000000,0.000000,0.000000,1.570796,0.000000,0.000000\n"
                           "\tdiffuse 0.5, 0.5, 0.5, 1.0\n\tambient 0.1, 0.1, 0.1, 1.0\n}\n"
                           "goclass \"ZPLight\" \"near\"\n{\n\ttype 2\n"
                           "\tcoords 0.000000,2.000000,0.000000,1.570796,0.000000,0.000000\n"
                           "\tdiffuse 0.25, 0.25, 0.25, 1.0\n\tambient 0.0, 0.0, 0.0, 0.0\n}\n");
    const std::string scene = ShellQuote(dir.File("two.scene")) + " --program " + ShellQuote(SourceDir() + "/data");
    struct
    {
        std::string args, out;
    } cases[] = {
        // Facing the lights: both ambients and both diffuses.
        {" --at 0,0,0", "nearest \"near\" 2.0000\nnearest \"far\" 5.0000\ncolour 0x00D8D8D8\n"},
        // Facing away: the ambients only; one light asked for.
        {" --at 0,0,0 --normal 0,-1,0 --max 1", "nearest \"near\" 2.0000\ncolour 0x00191919\n"},
        {" --at 6,0,0 --max 0", "colour 0x00D8D8D8\n"},
    };
    for (const auto& c : cases)
    {
        ToolResult r = RunZptool("objects", "lights " + scene + c.args);
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

// The mesh route over a scene's mesh objects: what their texture channels
// give their draws after some frames, which draw takes the object's own
// texture factor, and the block render.
TEST(ZptoolServiceOps, MeshDrawShowsChannelsTextureFactorAndBlockDraw)
{
    const std::string scene = ShellQuote(SourceDir() + "/tests/data/geometry/channels_shot.scene");
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    const std::string still = "channel 0 phase 0.0000 scroll 0 0.0000 0.0000 turn 0 0.0000 0.0000 0.0000\n"
                              "channel 1 phase 0.0000 scroll 0 0.0000 0.0000 turn 0 0.0000 0.0000 0.0000\n"
                              "channel 2 phase 0.0000 scroll 0 0.0000 0.0000 turn 0 0.0000 0.0000 0.0000\n"
                              "channel 3 phase 0.0000 scroll 0 0.0000 0.0000 turn 0 0.0000 0.0000 0.0000\n";
    struct
    {
        std::string args;
        std::string out;
    } cases[] = {
        // u = 0.25 t, v = 0.125 sin(pi t) at t = 1.5.
        {"\"scrolled panel\" --frames 3 --dt 0.5",
         "channel 0 phase 1.5000 scroll 1 0.3750 -0.1250 turn 0 0.0000 0.0000 0.0000\n"
         "channel 1 phase 0.0000 scroll 0 0.0000 0.0000 turn 0 0.0000 0.0000 0.0000\n"
         "channel 2 phase 0.0000 scroll 0 0.0000 0.0000 turn 0 0.0000 0.0000 0.0000\n"
         "channel 3 phase 0.0000 scroll 0 0.0000 0.0000 turn 0 0.0000 0.0000 0.0000\n"
         "texture-factor 0xFFFFFFFF\nblock-render 0 block-draw 0 blending 0\n"},
        {"\"still panel\" --factor 0xFF336699",
         still + "texture-factor 0xFF336699\nblock-render 0 block-draw 0 blending 0\n"},
        // A caller's technique comes with the caller's factor; so does the
        // shadow map.
        {"\"still panel\" --factor 0xFF336699 --technique specular",
         still + "texture-factor 0xFF000000\nblock-render 0 block-draw 0 blending 0\n"},
        {"\"still panel\" --factor 0xFF336699 --shadow-pass",
         still + "texture-factor 0xFF000000\nblock-render 0 block-draw 0 blending 0\n"},
        {"\"still panel\" --factor 0xFF336699 --block-render --block-draw blend",
         still + "texture-factor 0xFFFFFFFF\nblock-render 1 block-draw 1 blending 1\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult result = RunZptool("objects", "mesh-draw " + scene + " " + c.args + program);
        EXPECT_EQ(result.code, 0) << c.args << result.err;
        EXPECT_EQ(result.out, c.out) << c.args;
    }
    EXPECT_NE(RunZptool("objects", "mesh-draw " + scene + " \"no such\"" + program).code, 0);
    EXPECT_NE(RunZptool("objects", "mesh-draw " + scene + " \"still panel\" --factor 336699" + program).code, 0);
}

// A mesh object's material told its second flag byte: the light bits load the
// extension textures (the striped panel has none of its own), the others not.
TEST(ZptoolServiceOps, MeshMaterialKeepsTheFlagBytesAndLoadsWhatTheLightBitsNeed)
{
    const std::string scene = ShellQuote(SourceDir() + "/tests/data/geometry/channels_shot.scene");
    const std::string program = " --program " + ShellQuote(SourceDir() + "/data");
    struct
    {
        const char* tell;
        std::string out;
    } cases[] = {
        {"0x10", "flags 0x00 0x10\ndefault-extension loaded\n"},
        {"0x28", "flags 0x00 0x28\ndefault-extension loaded\n"},
        {"0x05", "flags 0x00 0x05\ndefault-extension not loaded\n"},
    };
    for (const auto& c : cases)
    {
        const ToolResult result =
            RunZptool("objects", "mesh-material " + scene + " \"still panel\" --tell " + c.tell + program);
        EXPECT_EQ(result.code, 0) << c.tell << result.err;
        EXPECT_EQ(result.out, c.out) << c.tell;
    }
    EXPECT_NE(RunZptool("objects", "mesh-material " + scene + " \"still panel\" --tell 0x100" + program).code, 0);
}
