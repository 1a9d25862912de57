/*
 * Builds small mod packs with zptool itself, lays them out in a user folder and checks what zptool
 * mods says about each. MakeMod chains hash, scramble and pack build, so a fault in one of those
 * commands shows up here too. Tool checks the exit code of each run and hands back the text.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// Both output streams of a run that must end with the exit code.
std::string Tool(const std::string& args, int expectedCode)
{
    ToolResult r = RunZptool(args);
    EXPECT_EQ(r.code, expectedCode) << args << ": " << r.err;
    return r.out + r.err;
}

std::string LastWord(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    // Without a space find_last_of gives npos, and npos + 1 wraps to 0, so a single word comes
    // back whole.
    return text.substr(text.find_last_of(' ') + 1);
}

// A mod pack of one file with a scrambled index of the given type.
void MakeMod(const TempDir& dir, const std::string& pack, const std::string& type)
{
    // The order matters: the file must exist before it is hashed, and writing it also creates the
    // stage folder that receives the index. The plain index stays outside the stage, so only the
    // scrambled one is packed.
    std::string stage = dir.Path() + "/stage-" + type;
    std::string file = dir.Write("stage-" + type + "/resources/x.txt", "hello");
    std::string md5 = LastWord(Tool("hash md5 --file '" + file + "'", 0));
    std::string sha = LastWord(Tool("hash sha256 --file '" + file + "'", 0));
    std::string plain = dir.Write("plain-" + type, "name \"Nice Mod\"\nUUID \"12345678-1234-1234-1234-123456789abc\"\n"
                                                   "Type \"" + type + "\"\nFile \"resources\\x.txt\" \"" + md5 +
                                                   "\" \"" + sha + "\"\n");
    Tool("scramble '" + plain + "' '" + stage + "/index'", 0);
    Tool("pack build '" + dir.Path() + "/" + pack + "' '" + stage + "' --format pack", 0);
}

}  // namespace

TEST(ZptoolMods, PrintsEachModAndMapWithItsStatus)
{
    TempDir dir;
    dir.Write("program/System/user.ini", "");
    dir.Write("user/Mods/readme.txt", "not a pack");
    dir.Write("user/Maps/readme.txt", "not a pack");
    MakeMod(dir, "user/Mods/Good.zppack", "Mod");
    // This pack is well formed, but its index says "Mod" while it lies in the Maps folder, so its
    // type is the only ground for refusal.
    MakeMod(dir, "user/Maps/NotAMap.zppack", "Mod");
    dir.Write("user/Mods/Broken.zppack", "no pack");
    // Refused packs are reported in the output; the command still ends with 0.
    std::string out = Tool("mods --program '" + dir.Path() + "/program' --user '" + dir.Path() + "/user'", 0);
    EXPECT_NE(out.find("mod Good: accepted \"Nice Mod\" 12345678-1234-1234-1234-123456789abc"), std::string::npos)
        << out;
    EXPECT_NE(out.find("mod Broken: refused: [EE] Error open mod 'Broken' pak file"), std::string::npos) << out;
    EXPECT_NE(out.find("map NotAMap: refused: [EE] map 'NotAMap' has wrong type"), std::string::npos) << out;
}

TEST(ZptoolMods, FailsWithoutItsFolders)
{
    TempDir dir;
    EXPECT_NE(Tool("mods --program '" + dir.Path() + "/missing' --user '" + dir.Path() + "'", 1).find("cannot enter"),
              std::string::npos);
    // With no --user folder the call must fail; the check of the exit code is inside Tool.
    Tool("mods --program '" + dir.Path() + "'", 1);
}
