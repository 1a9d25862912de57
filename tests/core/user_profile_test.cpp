// User profiles: the "*.user" reader with its block rules and log lines,
// selection, the written text and its safe replacement, completed maps and
// campaign records.
#include "core/start_test_support.h"
#include "game/core/profiles/gmMRVCampaigns.h"
#include "game/core/profiles/gmMRVUserProfile.h"
#include "script/zp_parser.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads without newline translation, so the "\r\n" of a written profile can be compared exactly.
// An unreadable file yields an empty string.
std::string ReadProfileFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Joins the completed maps with commas in their stored order, so one string comparison checks the
// names, their count and their order.
std::string Maps(const UserProfile& profile)
{
    std::string text;
    for (const CString& map : profile.completedMaps)
        text += (text.empty() ? "" : ",") + std::string(map.GetText());
    return text;
}

} // namespace

// Parses each text into a fresh UserProfiles and compares three results: the profiles listed, the
// error lines and what became of the fallback profile.
TEST(UserProfileReader, BlocksAndTheirRules)
{
    struct Case
    {
        const char* name;
        const char* text;
        // Per profile "name|current|highest|achievements|maps".
        std::vector<std::string> profiles;
        // Error lines the text must cause. The number of "[EE]" lines is compared with this list
        // too, so an extra error fails the case.
        std::vector<std::string> logged;
        // The fallback's name and current campaign afterwards.
        const char* fallback;
    };
    // In the map row, Vale.scene loses folder and extension and becomes Vale, VALE.SCENE is then
    // the same map again, and ".x" has nothing left before its dot. Four statements therefore
    // leave "Vale,other".
    const std::vector<Case> cases{
        {"one block without a name", "user {\n current_campaign \"vale\";\n highest_campaign \"world\";\n"
                                     " achievements \"ABCD\";\n map \"m1\";\n};\n",
         {"|vale|world|ABCD|m1"}, {}, "|vale"},
        {"no current campaign reads as the tutorial", "user { name \"Ann\"; };", {"Ann|tutorial|||"}, {}, "|tutorial"},
        {"map names lose folder and extension, once in any case",
         "user { map \"Resources\\\\Maps\\\\Vale.scene\"; map \"maps/VALE.SCENE\"; map \"other\"; map \".x\"; };",
         {"|tutorial|||Vale,other"}, {}, "|tutorial"},
        {"a statement before the brace is logged and its value passed over",
         "user name \"Bob\" { current_campaign \"c\"; };", {"|c|||"},
         {"`name' directive can appear only inside { and } (file f.user)"}, "|c"},
        {"two blocks in one file", "user { name \"A\"; }; user { name \"\"; current_campaign \"x\"; };",
         {"A|tutorial|||", "|x|||"}, {}, "|x"},
        {"a closing brace without an opening one", "user };", {"|tutorial|||"}, {"expected { (file f.user)"},
         "|tutorial"},
        {"keywords in any letter case", "USER { NAME \"C\"; Map \"a\"; };", {"C|tutorial|||a"}, {}, "|tutorial"},
        {"statements without a block", "name \"x\"; map \"y\";", {},
         {"`name' directive can appear only inside { and } (file f.user)",
          "`map' directive can appear only inside { and } (file f.user)"},
         "|tutorial"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartFiles files;
        LogCapture log;
        UserProfiles profiles;
        std::vector<UserProfile> list;
        profiles.ReadText(c.text, "f.user", list);
        std::vector<std::string> got;
        for (const UserProfile& p : list)
        {
            got.push_back(std::string(p.name.GetText()) + "|" + p.currentCampaign.GetText() + "|" +
                          p.highestCampaign.GetText() + "|" + p.achievements.GetText() + "|" + Maps(p));
            EXPECT_STREQ(p.filePath.GetText(), "f.user");
        }
        EXPECT_EQ(got, c.profiles);
        for (const std::string& line : c.logged)
            EXPECT_TRUE(log.Contains(line)) << log.Text();
        EXPECT_EQ(log.Count("[EE]"), c.logged.size()) << log.Text();
        // A block without a name, or with an empty one, also becomes the fallback: the first row
        // leaves "|vale" there. A named block such as Ann leaves the fallback on the tutorial.
        EXPECT_EQ(std::string(profiles.fallback.name.GetText()) + "|" + profiles.fallback.currentCampaign.GetText(),
                  c.fallback);
    }
}

TEST(UserProfileReader, AFolderWithAndWithoutNamedProfiles)
{
    StartFiles files;
    LogCapture log;
    const std::string folder = files.dir.Path() + "/users/";
    files.Write("users/default.user", "// user profile\r\nuser {\r\n\tname \"\";\r\n\tmap \"m1\";\r\n};\r\n");
    files.Write("users/ann.user", "user { name \"Ann\"; current_campaign \"world\"; };");
    files.Write("users/notes.txt", "user { name \"Not read\"; };");
    // A folder whose own name ends in ".user" matches the pattern but is not a profile, and the
    // file inside it must not be found either.
    files.Write("users/folder.user/inside.user", "user { name \"Not read either\"; };");
    UserProfiles profiles;
    std::vector<UserProfile> list;
    ASSERT_TRUE(profiles.Load(folder.c_str(), list));
    ASSERT_EQ(list.size(), 2u);
    std::vector<std::string> names{list[0].name.GetText(), list[1].name.GetText()};
    // The order in which a folder lists its files is not fixed, so the names are sorted before
    // they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"", "Ann"}));

    // No name: the nameless profile, which writes back where it came from.
    profiles.Select(list, nullptr);
    EXPECT_EQ(Maps(profiles.InUse()), "m1");
    EXPECT_EQ(std::string(profiles.InUse().filePath.GetText()), folder + "default.user");
    // The name is matched in any letter case: "ANN" finds the profile named "Ann", and its file
    // path comes along.
    ASSERT_TRUE(profiles.Select(list, "ANN"));
    EXPECT_STREQ(profiles.InUse().currentCampaign.GetText(), "world");
    EXPECT_EQ(std::string(profiles.InUse().filePath.GetText()), folder + "ann.user");

    // An empty folder: no list.
    files.Write("empty/readme.txt", "-");
    // The list still holds the two profiles loaded above, so this also checks that a load which
    // finds nothing empties it. The path has no closing slash this time.
    EXPECT_FALSE(profiles.Load((files.dir.Path() + "/empty").c_str(), list));
    EXPECT_TRUE(list.empty());
}

// Selecting without a match is not a failure. The profile in use is first saved to its own path,
// then replaced by the defaults, and Select returns true.
TEST(UserProfileSelect, NoMatchWritesTheProfileInUseAndTakesTheDefaults)
{
    StartFiles files;
    LogCapture log;
    UserProfiles profiles;
    std::vector<UserProfile> list;
    profiles.ReadText("user { name \"Ann\"; current_campaign \"world\"; map \"m\"; };", "ann.user", list);
    // Gives the profile in use a real path and a campaign other than the default, so that the
    // write made by Select can be recognised in the file.
    profiles.current->filePath = files.dir.File("default.user").c_str();
    profiles.current->currentCampaign = "vale";
    ASSERT_TRUE(profiles.Select(list, nullptr));
    // The profile in use went to its file first, then the defaults came.
    EXPECT_NE(ReadProfileFile(files.dir.File("default.user")).find("current_campaign \"vale\";"), std::string::npos);
    EXPECT_STREQ(profiles.InUse().currentCampaign.GetText(), "tutorial");
    EXPECT_TRUE(profiles.InUse().completedMaps.IsEmpty());
    // An empty list behaves the same.
    ASSERT_TRUE(profiles.Select({}, "Ann"));
    EXPECT_STREQ(profiles.InUse().name.GetText(), "");
}

// A profile of many maps: each map once whatever its letter case, in the
// order the file lists them, and written back in that order (each add looks
// its name up instead of comparing it with every map before it).
TEST(UserProfileReader, ManyCompletedMapsKeepTheirOrderEachOnce)
{
    StartFiles files;
    std::string text = "user { name \"\";";
    std::string expected;
    for (int i = 0; i < 20000; ++i)
    {
        // 7919 and 20000 share no factor, so i * 7919 % 20000 takes each number from 0 to 19999
        // once, out of order: 0, 7919, 15838, 3757. The largest product is about 158 million and
        // fits an int.
        const std::string map = "map_" + std::to_string(i * 7919 % 20000);
        text += " map \"" + map + "\";";
        // Every tenth map again, in capitals and with a folder.
        if (i % 10 == 0)
        {
            std::string upper = map;
            // std::toupper is undefined for negative values, hence the cast to unsigned char.
            for (char& c : upper)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            text += " map \"maps\\\\" + upper + ".scene\";";
        }
        expected += (expected.empty() ? "" : ",") + map;
    }
    files.Write("many.user", text + " };");
    std::vector<UserProfile> list;
    UserProfiles profiles;
    ASSERT_TRUE(profiles.Load(files.dir.Path().c_str(), list));
    ASSERT_EQ(list.size(), 1u);
    // The 2000 repeated maps add nothing, so the count stays at the 20000 distinct names.
    EXPECT_EQ(list[0].completedMaps.GetCount(), 20000u);
    EXPECT_EQ(Maps(list[0]), expected);
    // A copy keeps the maps it has: adding one of them again adds nothing.
    UserProfile copy = list[0];
    // MAP_17 is already there in another letter case, while map_20000 is one past the last number
    // generated. One of the two adds counts, which gives 20001.
    UserProfile::AddCompletedMap(copy, "MAP_17");
    UserProfile::AddCompletedMap(copy, "map_20000");
    EXPECT_EQ(copy.completedMaps.GetCount(), 20001u);
    // Reset has to forget the names used for the lookup as well as the list. Otherwise map_17
    // would be taken for a duplicate and not be added.
    copy.Reset();
    UserProfile::AddCompletedMap(copy, "map_17");
    EXPECT_EQ(Maps(copy), "map_17");
}

// Pins the written format byte by byte: the comment line, the order of the fields, the tabs and
// the line endings. It then loads the file again and compares the formatted text.
TEST(UserProfileWrite, TheExactTextWithCrLf)
{
    StartFiles files;
    UserProfiles profiles;
    UserProfile& profile = profiles.InUse();
    profile.filePath = files.dir.File("default.user").c_str();
    profile.name = "Ann";
    profile.currentCampaign = "world";
    profile.highestCampaign = "world";
    profile.achievements = "ABCD";
    // The folder and the extension are cut off when the map is added, so "one" is already the
    // stored name when the file is written.
    UserProfile::AddCompletedMap(profile, "maps\\one.scene");
    UserProfile::AddCompletedMap(profile, "two");
    ASSERT_TRUE(profiles.WriteFile());
    EXPECT_EQ(ReadProfileFile(files.dir.File("default.user")),
              "// user profile\r\nuser {\r\n\tname \"Ann\";\r\n\tcurrent_campaign \"world\";\r\n"
              "\thighest_campaign \"world\";\r\n\tachievements \"ABCD\";\r\n\tmap \"one\";\r\n\tmap \"two\";\r\n"
              "};\r\n");
    // What was written reads back as the same profile.
    std::vector<UserProfile> list;
    UserProfiles again;
    ASSERT_TRUE(again.Load(files.dir.Path().c_str(), list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Format(), profile.Format());
    EXPECT_EQ(Maps(list[0]), "one,two");
}

TEST(UserProfileWrite, AFailedWriteKeepsTheOldFile)
{
    StartFiles files;
    LogCapture log;
    const std::string path = files.Write("default.user", "user { name \"\"; map \"kept\"; };");
    UserProfiles profiles;
    profiles.InUse().filePath = path.c_str();
    // Two hundred long names make the text far larger than the 64 bytes allowed below, so the
    // write is sure to fail part of the way.
    for (int i = 0; i < 200; ++i)
        UserProfile::AddCompletedMap(profiles.InUse(), ("map_with_a_long_name_" + std::to_string(i)).c_str());
    {
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(profiles.WriteFile());
    }
    // The old content has to survive whole, neither shortened nor mixed with the new text,
    // although the write had begun with the file already in place.
    EXPECT_EQ(ReadProfileFile(path), "user { name \"\"; map \"kept\"; };");
    EXPECT_TRUE(log.Contains("cannot be written")) << log.Text();
    // Nothing in memory changed.
    EXPECT_EQ(profiles.InUse().completedMaps.GetCount(), 200u);
}

// Checks how SetCampaign moves the highest campaign along the list's order tutorial, vale, world.
// The current campaign follows a given name even when the list does not know it; the highest is
// raised by a later one.
TEST(UserProfileCampaign, SetCampaignOrders)
{
    StartFiles files;
    CampaignList campaigns;
    ZP_PARSER parser(true);
    // The keywords have to be known to the parser before ReadText runs over the campaign
    // statements.
    CampaignList::AddKeywords(parser);
    const std::string text = "campaign tutorial {} campaign vale {} campaign world {}";
    campaigns.ReadText(parser, text.c_str(), int32_t(text.size()), "c.ini");
    struct Case
    {
        const char* highest;
        const char* current;
        const char* given;
        const char* wantHighest;
        const char* wantCurrent;
    };
    const Case cases[] = {
        {"vale", "vale", "world", "world", "world"},        // after the highest: raised
        {"vale", "vale", "tutorial", "vale", "tutorial"},   // before it: only the current
        {"vale", "vale", "unknown", "vale", "unknown"},     // not in the list
        {"gone", "vale", "unknown", "gone", "unknown"},     // neither in the list
        {"", "vale", "tutorial", "tutorial", "tutorial"},   // no highest yet
        {"vale", "vale", "", "vale", "vale"},               // an empty name changes nothing
        {"vale", "vale", "WORLD", "WORLD", "WORLD"},        // names in any case
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.highest) + " " + c.given);
        UserProfiles profiles;
        profiles.InUse().highestCampaign = c.highest;
        profiles.InUse().currentCampaign = c.current;
        // An empty name also returns true, so the result does not tell whether something changed.
        // In the last row the given spelling "WORLD" is stored as it came.
        EXPECT_TRUE(profiles.SetCampaign(campaigns, c.given));
        EXPECT_STREQ(profiles.InUse().highestCampaign.GetText(), c.wantHighest);
        EXPECT_STREQ(profiles.InUse().currentCampaign.GetText(), c.wantCurrent);
    }
}
