// Pictures of scene files drawn by the geometry service on llvmpipe: the
// built-in meshes under several techniques compared with their reference
// images, and the probes of the picture written.

#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string MeshShot(const TempDir& dir, const std::string& scene, const std::string& extra, ToolResult& result)
{
    const std::string out = dir.File(scene + ".png");
    result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/tests/data/geometry/" + scene + ".scene") +
                                  " --size 128x96 --backend gl --camera 0,2,-4,0,0,0 --out " + ShellQuote(out) +
                                  " --program " + ShellQuote(SourceDir() + "/data") + extra);
    return out;
}

} // namespace

TEST(MeshPicture, BuiltInMeshesMatchTheirReferenceImages)
{
    TempDir dir;
    for (const char* scene : {"meshes_lighting", "meshes_culling", "meshes_unlit"})
    {
        ToolResult result;
        const std::string out = MeshShot(dir, scene, "", result);
        ASSERT_EQ(result.code, 0) << scene << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/" + scene + "_128x96.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << scene;
        EXPECT_LE(difference, 8) << scene;
    }
}

// Two panels of one striped texture; the second scrolls its first channel
// by 0.25 a second across and sways by an eighth up and down. Three frames
// of half a second put it at its reference place; one frame does not.
TEST(MeshPicture, AScrollingChannelMovesThePanelsTextureWithTime)
{
    TempDir dir;
    auto shot = [&dir](int frames, PngImage& picture) {
        const std::string out = dir.File("channels" + std::to_string(frames) + ".png");
        ToolResult result = RunZptool(
            "gfx", "shot " + ShellQuote(SourceDir() + "/tests/data/geometry/channels_shot.scene") +
                       " --size 128x96 --backend gl --camera 0,0.75,-3.2,0,0.75,0 --dt 0.5 --frames " +
                       std::to_string(frames) + " --out " + ShellQuote(out) + " --program " +
                       ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(result.code, 0) << result.err;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, picture, error)) << error;
    };
    PngImage reference, late, early;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/channels_scroll_128x96.png", reference, error))
        << error;
    shot(3, late);
    shot(1, early);
    const int difference = MaxChannelDifference(late, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    EXPECT_GT(MaxChannelDifference(early, reference), 64);
}

// Two mesh-file objects of one model file: the two parts of one group and
// the one of the other, each drawn as its model meshes under the default
// material; without their "blockmaterial" lines they draw nothing.
TEST(MeshPicture, MeshFileObjectsDrawTheModelMeshesOfTheirGroups)
{
    TempDir dir;
    const std::string scene = SourceDir() + "/tests/data/geometry/xmesh_shot.scene";
    auto shot = [&dir](const std::string& path, const std::string& name, PngImage& picture) {
        const std::string out = dir.File(name + ".png");
        ToolResult result = RunZptool("gfx", "shot " + ShellQuote(path) +
                                                 " --size 128x96 --backend gl --camera 0,1,-4,0,1,0 --out " +
                                                 ShellQuote(out) + " --program " + ShellQuote(SourceDir() + "/data"));
        ASSERT_EQ(result.code, 0) << result.err;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, picture, error)) << error;
    };
    PngImage reference, drawn;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/xmesh_groups_128x96.png", reference, error)) << error;
    shot(scene, "groups", drawn);
    const int difference = MaxChannelDifference(drawn, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    std::ifstream in(scene, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t at = text.find("\tblockmaterial"); at != std::string::npos; at = text.find("\tblockmaterial"))
        text.erase(at, text.find('\n', at) + 1 - at);
    const std::string bare = dir.File("bare.scene");
    std::ofstream(bare, std::ios::binary) << text;
    PngImage empty;
    shot(bare, "bare", empty);
    EXPECT_GT(MaxChannelDifference(empty, reference), 64);
}

TEST(MeshPicture, ProbesReadThePictureWritten)
{
    TempDir dir;
    ToolResult result;
    MeshShot(dir, "meshes_unlit", " --probe 2,2 --probe 40,48 --probe 127,95", result);
    ASSERT_EQ(result.code, 0) << result.err;
    // The clear colour in the corners, the white unlit box in front.
    EXPECT_NE(result.out.find("probe 2 2 0xFF0096FF\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("probe 40 48 0xFFFFFFFF\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("probe 127 95 0xFF0096FF\n"), std::string::npos) << result.out;
    ToolResult outside;
    MeshShot(dir, "meshes_unlit", " --probe 128,0", outside);
    EXPECT_EQ(outside.code, 1);
    ToolResult missing = RunZptool("gfx", "shot " + ShellQuote(dir.File("none.scene")) + " --out " + ShellQuote(dir.File("x.png")));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("unknown scene"), std::string::npos) << missing.err;
}

TEST(ObjectPicture, GridBeamsGizmosPortalAndRainMatchTheirReferenceImages)
{
    TempDir dir;
    const struct
    {
        const char* name;
        const char* scene;
        const char* options;
    } cases[] = {
        {"grid_hex", "objects_shot", " --grid hex"},
        {"grid_square", "objects_shot", " --grid square"},
        {"beams", "objects_shot", " --beam -2,0.3,-1,2,1.5,1 --beam 0,0,-1,0,2.5,0"},
        {"gizmo0", "objects_shot", " --gizmo crate,0"},
        {"gizmo1", "objects_shot", " --gizmo crate,1"},
        {"gizmo3", "objects_shot", " --gizmo crate,3"},
        {"portal", "portal_shot", ""},
        {"rain", "rain_shot", ""},
        {"nodes", "nodes_shot", " --nodes 6,4,1.0"},
        {"octree", "nodes_shot", " --octree 2"},
    };
    for (const auto& c : cases)
    {
        const std::string out = dir.File(std::string(c.name) + ".png");
        ToolResult result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/tests/data/geometry/" + c.scene +
                                                                  ".scene") +
                                                 " --size 128x96 --backend gl --camera 0,3,-6,0,0.5,0 --out " +
                                                 ShellQuote(out) + " --program " +
                                                 ShellQuote(SourceDir() + "/data") + c.options);
        ASSERT_EQ(result.code, 0) << c.name << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/objects_" + c.name + "_128x96.png", reference,
                                error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
    }
    // The options need a scene file and known values.
    for (const char* bad : {" --grid round", " --gizmo crate", " --gizmo crate,9", " --gizmo nobody,1", " --beam 1,2,3"})
    {
        ToolResult result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/tests/data/geometry/objects_shot.scene") +
                                                 " --size 32x32 --backend null --out " + ShellQuote(dir.File("x.png")) +
                                                 " --program " + ShellQuote(SourceDir() + "/data") + bad);
        EXPECT_NE(result.code, 0) << bad;
    }
    EXPECT_NE(RunZptool("gfx", "shot clear --grid hex --out " + ShellQuote(dir.File("y.png"))).code, 0);
}

TEST(ObjectPicture, EachDrawnFeatureChangesThePicture)
{
    // Guards the references themselves: each differs clearly from the
    // picture with the axes tool, the least the scene shows with a gizmo.
    PngImage plain, other;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/objects_gizmo0_128x96.png", plain, error)) << error;
    for (const char* name : {"grid_hex", "grid_square", "beams", "gizmo1", "gizmo3"})
    {
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/objects_" + std::string(name) + "_128x96.png",
                                other, error))
            << error;
        EXPECT_GT(MaxChannelDifference(plain, other), 64) << name;
    }
}

// The passes beside the main scene on llvmpipe: the contour glow around the
// crate, the glow post effect over the bright floor and crate, the frozen render-to-texture picture, and a device loss and restore
// before the frame, which must draw the same picture as none. The shadow-map
// and reflection passes draw into their own targets and must leave the main
// picture as it was where no object's material samples them.
TEST(PassPicture, ContourPictureAndDeviceLossMatchTheirReferenceImages)
{
    TempDir dir;
    const struct
    {
        const char* name;
        const char* options;
        const char* reference;
    } cases[] = {
        {"plain", "", "plain"},
        {"contour", " --contour crate,0xFFFF8000", "contour"},
        {"rtt", " --rtt", "rtt"},
        {"lose", " --lose-device", "plain"},
        {"lose_contour", " --lose-device --contour crate,0xFFFF8000", "contour"},
        {"shadow", " --shadow 2,6,-2,0,0,0", "plain"},
        {"water", " --water -0.5", "plain"},
        {"glow", " --postfx 4", "glow"},
        // The blur reworks the service's frame texture, not the picture
        // shown; the distortion draws nothing here, for nothing distorts;
        // the outline and the halo find no object named "char" or flagged
        // to glow.
        {"blur", " --postfx 2", "plain"},
        {"difract", " --postfx 8", "plain"},
        {"outline_halo", " --postfx 32,64", "plain"},
        // The distortion draws its pass over the scene before the glow is
        // added to the finished picture, whatever the order of creation.
        {"all_effects", " --postfx 2,4,8,32,64", "glow"},
        {"lose_glow", " --lose-device --postfx 4", "glow"},
        // Water through its material over the floor, without and with the
        // real reflection of the crate; the crate's blob shadow.
        {"water_plane", " --water-plane -0.3", "water_plane"},
        {"water_reflect", " --water-plane -0.3 --water -0.3", "water_reflect"},
        {"decal", " --decal crate", "decal"},
        {"lose_decal", " --lose-device --decal crate", "decal"},
    };
    PngImage plain;
    for (const auto& c : cases)
    {
        ToolResult result;
        const std::string out = MeshShot(dir, "passes_shot", std::string(c.options), result);
        ASSERT_EQ(result.code, 0) << c.name << result.err;
        if (std::string(c.name).compare(0, 4, "lose") == 0)
        {
            for (const char* line : {"[WW] ZP_GEOMETRY::Process_DeviceLost complite", "[WW] ZP_GRAPHICS::ResetDevice - completed",
                                     "[WW] ZP_GEOMETRY::Process_DeviceRestored - complite"})
            {
                EXPECT_NE(result.err.find(line), std::string::npos) << c.name << "\n" << result.err;
            }
        }
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/passes_" + c.reference + "_128x96.png",
                                reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
        if (std::string(c.name) == "plain")
        {
            plain = shot;
        }
        else if (std::string(c.reference) != "plain")
        {
            EXPECT_GT(MaxChannelDifference(shot, plain), 64) << c.name;
        }
    }
    for (const char* bad : {" --contour crate", " --contour crate,0xZZ", " --shadow 1,2,3", " --water high",
                            " --postfx 16", " --postfx 4,", " --postfx x", " --decal nobody", " --water-plane low"})
    {
        ToolResult result;
        MeshShot(dir, "passes_shot", bad, result);
        EXPECT_NE(result.code, 0) << bad;
    }
}

namespace {

// The colour "--probe X,Y" printed for that pixel, or 0 when it is missing.
uint32_t ProbedColour(const std::string& out, int x, int y)
{
    const std::string key = "probe " + std::to_string(x) + " " + std::to_string(y) + " 0x";
    const size_t at = out.find(key);
    return at == std::string::npos ? 0u : uint32_t(std::strtoul(out.c_str() + at + key.size(), nullptr, 16));
}

int Channel(uint32_t colour, int shift)
{
    return int((colour >> shift) & 0xFFu);
}

} // namespace

// A ground drawn through the default xshader, which samples the shadow map,
// and a crate flagged to cast: with the shadow camera on, the crate's shadow
// lies on the ground, darkened by the render parameters' shadow intensity (0.75, so a
// quarter of the lit colour stays), the same after a device loss; without
// it the ground is evenly lit.
TEST(PassPicture, ShadowOnAReceiverMatchesItsReferenceImage)
{
    TempDir dir;
    const std::string light = " --light -3,-4,-2 --probe 44,54 --probe 100,80";
    const std::string camera = " --shadow 3,4,2,0,0,0";
    ToolResult unshadowed;
    MeshShot(dir, "shadow_shot", light, unshadowed);
    ASSERT_EQ(unshadowed.code, 0) << unshadowed.err;
    const uint32_t lit = ProbedColour(unshadowed.out, 100, 80);
    ASSERT_NE(lit, 0u) << unshadowed.out;
    for (int shift : {0, 8, 16})
    {
        EXPECT_NEAR(Channel(ProbedColour(unshadowed.out, 44, 54), shift), Channel(lit, shift), 2) << shift;
    }
    ASSERT_GT(Channel(lit, 8), 100) << "the ground is green and lit";

    const struct
    {
        const char* name;
        const char* options;
    } cases[] = {{"shadow", ""}, {"lose_shadow", " --lose-device"}};
    for (const auto& c : cases)
    {
        ToolResult result;
        const std::string out = MeshShot(dir, "shadow_shot", light + camera + c.options, result);
        ASSERT_EQ(result.code, 0) << c.name << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/shadow_receiver_128x96.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
        // In the crate's shadow a quarter of the lit ground's colour; the
        // ground away from it as lit as without the shadow camera.
        const uint32_t shaded = ProbedColour(result.out, 44, 54);
        for (int shift : {0, 8, 16})
        {
            EXPECT_NEAR(Channel(shaded, shift), Channel(lit, shift) / 4, 3) << c.name << " " << shift;
            EXPECT_NEAR(Channel(ProbedColour(result.out, 100, 80), shift), Channel(lit, shift), 2) << c.name;
        }
    }
}

// The same ground casting into the shadow map too, under a light 77 degrees
// from its normal: the ground must not shadow itself. Only the crate's
// shadow, the band to its left, is darker than the ground drawn without the
// shadow camera; the ground right of it and in front is as lit as there.
TEST(PassPicture, AGroundThatCastsItselfIsShadowedOnlyByTheCrateAtAGrazingLight)
{
    TempDir dir;
    const std::string light = " --light -4,-1,-2";
    ToolResult unshadowed, shadowed;
    PngImage plain, shot, reference;
    std::string error;
    // Both shots write the same file: each is read before the next.
    ASSERT_TRUE(ReadPngFile(MeshShot(dir, "shadow_grazing_shot", light, unshadowed), plain, error)) << error;
    ASSERT_EQ(unshadowed.code, 0) << unshadowed.err;
    const std::string out = MeshShot(dir, "shadow_grazing_shot", light + " --shadow 4,1,2,0,0,0", shadowed);
    ASSERT_EQ(shadowed.code, 0) << shadowed.err;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_EQ(shot.width, 128u);
    ASSERT_EQ(shot.height, 96u);
    int marked = 0;
    for (uint32_t y = 56; y < 96; ++y)
        for (uint32_t x = 72; x < 128; ++x)
        {
            const uint32_t a = PngPixel(plain, x, y), b = PngPixel(shot, x, y);
            for (int shift : {0, 8, 16})
                if (std::abs(Channel(a, shift) - Channel(b, shift)) > 2)
                {
                    ++marked;
                    break;
                }
        }
    EXPECT_EQ(marked, 0) << "pixels of the open ground darkened by its own shadow";
    // The crate's shadow is there all the same.
    const uint32_t band = PngPixel(shot, 16, 60), open = PngPixel(plain, 16, 60);
    EXPECT_LT(Channel(band, 8), Channel(open, 8) / 2);
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/shadow_grazing_128x96.png", reference, error))
        << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

// Mesh objects drawn through the water material and the effect-file
// material (the sample effect's one-pass and two-pass techniques), and a
// tessellated mesh through the water block of an xshader beside a crate:
// without and with the real water reflection, with a contour around the
// crate, and each after a device loss, which must draw the same picture.
TEST(PassPicture, WaterAndEffectMaterialsOnMeshesMatchTheirReferenceImages)
{
    TempDir dir;
    const struct
    {
        const char* name;
        const char* scene;
        const char* options;
        const char* reference;
    } cases[] = {
        {"water", "materials_shot", "", "materials_water"},
        {"lose_water", "materials_shot", " --lose-device", "materials_water"},
        {"water_reflect", "materials_shot", " --water 0", "materials_water_reflect"},
        {"lose_water_reflect", "materials_shot", " --lose-device --water 0", "materials_water_reflect"},
        {"block_reflect", "water_block_shot", " --water 0", "water_block_reflect"},
        {"lose_block_reflect", "water_block_shot", " --lose-device --water 0", "water_block_reflect"},
        {"block_contour", "water_block_shot", " --water 0 --contour crate,0xFFFF8000", "water_block_contour"},
        {"lose_block_contour", "water_block_shot", " --lose-device --water 0 --contour crate,0xFFFF8000",
         "water_block_contour"},
    };
    for (const auto& c : cases)
    {
        ToolResult result;
        const std::string out = MeshShot(dir, c.scene, std::string(c.options), result);
        ASSERT_EQ(result.code, 0) << c.name << result.err;
        PngImage shot, reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/" + c.reference + "_128x96.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(shot, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
    }
}

// The reflections are reflections: the water under each crate takes the
// crate's colours only while the reflection is drawn, the open water stays
// as it was.
TEST(PassPicture, WaterShowsTheCratesMirroredOnlyWithTheReflection)
{
    TempDir dir;
    const std::string probes = " --probe 40,66 --probe 20,85 --probe 64,66 --probe 110,85";
    ToolResult still, reflected;
    MeshShot(dir, "materials_shot", probes, still);
    MeshShot(dir, "materials_shot", probes + " --water 0", reflected);
    ASSERT_EQ(still.code, 0) << still.err;
    ASSERT_EQ(reflected.code, 0) << reflected.err;
    // The water material: the dark crate's reflection lies over the bright
    // water's reflected sky, so under it the red rises above the open water's.
    const auto redUnderCrate = [](const ToolResult& r) {
        return Channel(ProbedColour(r.out, 40, 66), 16) - Channel(ProbedColour(r.out, 20, 85), 16);
    };
    EXPECT_LT(std::abs(redUnderCrate(still)), 8) << still.out;
    EXPECT_GT(redUnderCrate(reflected), 12) << reflected.out;

    // The water block samples nothing but the reflection: black without it,
    // the crate's brown below the crate with it, black water elsewhere.
    ToolResult black, mirrored;
    MeshShot(dir, "water_block_shot", probes, black);
    MeshShot(dir, "water_block_shot", probes + " --water 0", mirrored);
    ASSERT_EQ(black.code, 0) << black.err;
    ASSERT_EQ(mirrored.code, 0) << mirrored.err;
    EXPECT_EQ(ProbedColour(black.out, 64, 66) & 0xFFFFFFu, 0u) << black.out;
    const uint32_t under = ProbedColour(mirrored.out, 64, 66);
    EXPECT_GT(Channel(under, 16), 30) << mirrored.out;
    EXPECT_GT(Channel(under, 16), Channel(under, 0)) << "brown: more red than blue";
    EXPECT_EQ(ProbedColour(mirrored.out, 110, 85) & 0xFFFFFFu, 0u) << mirrored.out;
}

namespace {

// The largest difference of one colour channel in the columns [x0, x1) of
// two pictures of the same size, or -1 when the sizes differ.
int MaxDifferenceInColumns(const PngImage& a, const PngImage& b, uint32_t x0, uint32_t x1)
{
    if (a.width != b.width || a.height != b.height || x1 > a.width)
        return -1;
    int most = 0;
    for (uint32_t y = 0; y < a.height; ++y)
        for (uint32_t x = x0; x < x1; ++x)
            for (uint32_t c = 0; c < 3; ++c)
            {
                const size_t i = (size_t(y) * a.width + x) * 4 + c;
                most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
            }
    return most;
}

std::string FigureShot(const TempDir& dir, const std::string& name, const std::string& extra, ToolResult& result)
{
    const std::string out = dir.File(name + ".png");
    result = RunZptool("gfx", "shot " + ShellQuote(SourceDir() + "/tests/data/geometry/shared_skin.scene") +
                                  " --size 128x96 --backend gl --camera 0,1.2,5,0,1,0 --state left=Walk --time 0.4"
                                  " --out " +
                                  ShellQuote(out) + " --program " + ShellQuote(SourceDir() + "/data") + extra);
    return out;
}

} // namespace

// Mesh objects faded by their own alpha, and a group of them faded by its
// opacity, blend with what lies behind them: at alpha A a pixel is A x the
// opaque picture's plus (1 - A) x the picture's without them (an alpha of 0
// hides them), and the faded group shows only its nearest faces.
TEST(MeshPicture, FadedMeshesBlendWithWhatLiesBehindThem)
{
    TempDir dir;
    const std::string scene = SourceDir() + "/data/Resources/Scenes/props.scene";
    const auto shot = [&](const std::string& name, const std::string& camera, const std::string& extra,
                          PngImage& image) {
        const std::string out = dir.File(name + ".png");
        ToolResult result = RunZptool("gfx", "shot " + ShellQuote(scene) + " --size 128x96 --backend gl --camera " +
                                                 camera + " --out " + ShellQuote(out) + " --program " +
                                                 ShellQuote(SourceDir() + "/data") + extra);
        ASSERT_EQ(result.code, 0) << name << result.err;
        std::string error;
        ASSERT_TRUE(ReadPngFile(out, image, error)) << error;
    };
    const struct
    {
        const char* name;
        const char* camera;
        const char* option;
        uint32_t x, y;
    } cases[] = {
        {"faded_crate", "-2,1.5,-3,-2,0.5,0", " --alpha crate,", 64, 48},
        {"faded_stack", "3,2,-5,3.5,0.5,-1", " --opacity stack,", 64, 48},
    };
    for (const auto& c : cases)
    {
        PngImage opaque, half, gone;
        shot(std::string(c.name) + "_opaque", c.camera, "", opaque);
        shot(std::string(c.name) + "_half", c.camera, c.option + std::string("0.5"), half);
        shot(std::string(c.name) + "_gone", c.camera, c.option + std::string("0"), gone);
        if (testing::Test::HasFatalFailure())
            return;
        const uint32_t solid = PngPixel(opaque, c.x, c.y), behind = PngPixel(gone, c.x, c.y);
        const uint32_t blended = PngPixel(half, c.x, c.y);
        ASSERT_NE(solid, behind) << c.name;
        for (int shift : {0, 8, 16})
        {
            const int a = int((solid >> shift) & 0xFF), b = int((behind >> shift) & 0xFF);
            EXPECT_NEAR(int((blended >> shift) & 0xFF), (a + b) / 2, 3)
                << c.name << " channel " << shift << std::hex << " opaque 0x" << solid << " behind 0x" << behind
                << " half 0x" << blended;
        }
        PngImage reference;
        std::string error;
        ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/" + c.name + "_128x96.png", reference, error))
            << error;
        const int difference = MaxChannelDifference(half, reference);
        EXPECT_GE(difference, 0) << c.name;
        EXPECT_LE(difference, 8) << c.name;
    }
    // Bad values and unknown objects are refused.
    for (const char* bad : {" --alpha crate", " --alpha crate,2", " --alpha ,0.5", " --alpha nobody,0.5",
                            " --opacity stack,-1", " --opacity nobody,0.5"})
    {
        ToolResult result = RunZptool("gfx", "shot " + ShellQuote(scene) + " --size 32x32 --backend null --out " +
                                                 ShellQuote(dir.File("x.png")) + " --program " +
                                                 ShellQuote(SourceDir() + "/data") + bad);
        EXPECT_NE(result.code, 0) << bad;
    }
}

// A mesh file drawn with a transparency blends over the clear colour the same
// way: transparency T keeps 1 - T of the mesh.
TEST(MeshPicture, AMeshFileDrawnWithATransparencyBlendsOverTheClearColour)
{
    TempDir dir;
    const auto probe = [&](const std::string& transparency) {
        ToolResult result = RunZptool(
            "gfx", "shot " + ShellQuote(SourceDir() + "/data/Resources/Props/crate.g") +
                       " --size 128x96 --backend gl --probe 64,48 --out " + ShellQuote(dir.File("crate.png")) +
                       " --program " + ShellQuote(SourceDir() + "/data") + " --transparency " + transparency);
        EXPECT_EQ(result.code, 0) << result.err;
        const size_t at = result.out.find("probe 64 48 0x");
        return at == std::string::npos ? 0u : uint32_t(std::strtoul(result.out.c_str() + at + 14, nullptr, 16));
    };
    const uint32_t solid = probe("0"), half = probe("0.5"), gone = probe("1");
    ASSERT_NE(solid, gone);
    for (int shift : {0, 8, 16})
    {
        const int a = int((solid >> shift) & 0xFF), b = int((gone >> shift) & 0xFF), c = int((half >> shift) & 0xFF);
        EXPECT_NEAR(c, (a + b) / 2, 3) << "channel " << shift;
    }
}

// Two skeletons in different places and poses share one skinned mesh file
// (the camera looks along -z, so "left" stands at +x):
// each of their mesh objects draws where its own skeleton is, so the picture
// of both is, half by half, the picture of each alone.
TEST(MeshPicture, ObjectsSharingASkinnedMeshEachFollowTheirOwnSkeleton)
{
    TempDir dir;
    ToolResult both, leftOnly, rightOnly;
    const std::string a = FigureShot(dir, "both", "", both);
    const std::string l = FigureShot(dir, "left", " --alpha " + ShellQuote("right body,0"), leftOnly);
    const std::string r = FigureShot(dir, "right", " --alpha " + ShellQuote("left body,0"), rightOnly);
    ASSERT_EQ(both.code, 0) << both.err;
    ASSERT_EQ(leftOnly.code, 0) << leftOnly.err;
    ASSERT_EQ(rightOnly.code, 0) << rightOnly.err;
    PngImage pa, pl, pr, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(a, pa, error)) << error;
    ASSERT_TRUE(ReadPngFile(l, pl, error)) << error;
    ASSERT_TRUE(ReadPngFile(r, pr, error)) << error;
    // Each figure alone is drawn in its own half, and the two differ.
    EXPECT_GT(MaxDifferenceInColumns(pl, pr, 0, 64), 64);
    EXPECT_GT(MaxDifferenceInColumns(pl, pr, 64, 128), 64);
    EXPECT_EQ(MaxDifferenceInColumns(pa, pl, 0, 64), 0);
    EXPECT_EQ(MaxDifferenceInColumns(pa, pr, 64, 128), 0);
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/geometry/shared_skin_128x96.png", reference, error)) << error;
    const int difference = MaxChannelDifference(pa, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}
