// Pictures of the sample mission drawn by zptool game shot on llvmpipe: the
// started mission's world map with the units standing on it, compared with
// its reference image; the land lit where the default camera looks.
#include "kit/png_image.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const char* const kMission = "Resources/Maps/mission_vale.scene";

ToolResult GameShot(const std::string& out, const std::string& extra)
{
    return RunZptool("game", "shot " + std::string(kMission) + " --size 320x240 --backend gl --out " +
                                 ShellQuote(out) + " --data " + SampleProgram() + extra);
}

uint32_t ShotProbe(const std::string& out, int x, int y)
{
    const std::string key = "probe " + std::to_string(x) + " " + std::to_string(y) + " 0x";
    const size_t at = out.find(key);
    return at == std::string::npos ? 0u : uint32_t(std::strtoul(out.c_str() + at + key.size(), nullptr, 16));
}

} // namespace

TEST(GameShotPicture, TheSampleMissionMatchesItsReferenceImage)
{
    TempDir dir;
    const std::string out = dir.File("vale.png");
    const ToolResult result = GameShot(out, "");
    ASSERT_EQ(result.code, 0) << result.err;
    // Ten units start on the map (two more in the capitals' garrisons) and
    // the dungeon makes its guard inside it on the first turn; the guard,
    // the capitals' two leaders and the wolf guarding the item bag are not
    // drawn, the other seven stand on their cells through their scenes. The
    // map objects stand on theirs, and over each capital, led by a living
    // leader, stands its owner's shield.
    EXPECT_NE(result.out.find("shot 320x240 units 11 shown 7 camera "), std::string::npos) << result.out;
    PngImage shot, reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/game/mission_vale_320x240.png", reference, error)) << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
}

// Aldric's path eastward along his row: four green steps within his
// movement, yellow ones beyond, the turning arrow on the last hex.
TEST(GameShotPicture, APathsArrowsMatchTheirReferenceImage)
{
    TempDir dir;
    const std::string camera = " --camera 19,13,-1,19,0,10";
    const std::string out = dir.File("path.png");
    const ToolResult result = GameShot(out, camera + " --path aldric:65,66,67,68,69,70,71,72:4");
    ASSERT_EQ(result.code, 0) << result.err;
    PngImage shot, reference, bare;
    std::string error;
    ASSERT_TRUE(ReadPngFile(out, shot, error)) << error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/game/mission_vale_path_320x240.png", reference, error))
        << error;
    const int difference = MaxChannelDifference(shot, reference);
    EXPECT_GE(difference, 0);
    EXPECT_LE(difference, 8);
    // Without the path the same view has no markers.
    const ToolResult plain = GameShot(dir.File("bare.png"), camera);
    ASSERT_EQ(plain.code, 0) << plain.err;
    ASSERT_TRUE(ReadPngFile(dir.File("bare.png"), bare, error)) << error;
    EXPECT_GT(MaxChannelDifference(shot, bare), 40);

    const ToolResult nobody = GameShot(dir.File("nobody.png"), " --path nobody:65,66");
    EXPECT_NE(nobody.code, 0);
    EXPECT_NE(nobody.err.find("no unit 'nobody' for the path"), std::string::npos) << nobody.err;
}

// The default camera sees the whole map: its land lit over the middle of
// the picture (the grass of the elves' land, the grey of the dwarves'), the
// dark rim above the map's far edge. The map's own fog of war, which no
// side's sight has opened yet, does not hide it.
TEST(GameShotPicture, TheDefaultCameraSeesTheLitLand)
{
    TempDir dir;
    const ToolResult result = GameShot(dir.File("probes.png"), " --probe 190,170 --probe 160,5 --probe 60,180");
    ASSERT_EQ(result.code, 0) << result.err;
    const uint32_t grass = ShotProbe(result.out, 190, 170);
    const uint32_t rim = ShotProbe(result.out, 160, 5);
    const uint32_t sand = ShotProbe(result.out, 60, 180);
    ASSERT_NE(grass, 0u) << result.out;
    const int red = int(grass >> 16 & 0xFF), green = int(grass >> 8 & 0xFF), blue = int(grass & 0xFF);
    EXPECT_GT(green, red + 20) << std::hex << grass;
    EXPECT_GT(green, blue + 20) << std::hex << grass;
    EXPECT_GE(std::min({int(sand >> 16 & 0xFF), int(sand >> 8 & 0xFF)}), 80) << std::hex << sand;
    EXPECT_LE(std::max({int(rim >> 16 & 0xFF), int(rim >> 8 & 0xFF), int(rim & 0xFF)}), 32) << std::hex << rim;
}

// A camera looking away from the map sees none of it; an unreadable mission
// fails with its line and writes no picture.
TEST(GameShotPicture, TheCameraAndTheMissionDecideWhatIsDrawn)
{
    TempDir dir;
    const ToolResult away = GameShot(dir.File("away.png"), " --camera 21,5,-6,21,40,-60 --probe 190,170");
    ASSERT_EQ(away.code, 0) << away.err;
    EXPECT_NE(away.out.find("camera 21,5,-6,21,40,-60"), std::string::npos) << away.out;
    const ToolResult seen = GameShot(dir.File("seen.png"), " --probe 190,170");
    ASSERT_EQ(seen.code, 0) << seen.err;
    EXPECT_NE(ShotProbe(away.out, 190, 170), ShotProbe(seen.out, 190, 170)) << away.out << seen.out;

    const std::string missing = dir.File("missing.png");
    const ToolResult bad = RunZptool("game", "shot Resources/Maps/no_such_mission.scene --backend gl --out " +
                                                 ShellQuote(missing) + " --data " + SampleProgram());
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("no_such_mission.scene: the mission could not be loaded"), std::string::npos) << bad.err;
    PngImage none;
    std::string error;
    EXPECT_FALSE(ReadPngFile(missing, none, error));
}
