// The town description reader over the sample towns and a text of every
// keyword: the towns read and the log lines written are those kept in
// tests/data/keywords/, which the reader gave before it read through its
// keyword table.
#include "game/scene/gmMRVTown.h"
#include "scene_test_support.h"
#include "support/keyword_table_check.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace town_reading_digest {

// Opens in binary mode so line ends reach the comparison unchanged. A file that cannot be opened
// gives an empty string and no error, so the caller has to check for that itself.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts quotes around an item and a space after it. An empty list therefore gives nothing, while a
// list holding one empty string gives a pair of quotes, and the two stay distinct in the digest.
std::string List(const CDynamicArray<CString>& list)
{
    std::string all;
    for (const CString& item : list)
        all += std::string("'") + item.GetText() + "' ";
    return all;
}

std::string Q(const CString& text) { return std::string("'") + text.GetText() + "'"; }

// Writes the town as labelled text in a fixed order. The labels, their order and the spacing are
// part of what the kept file is compared with, so a change here needs the same change in
// towns.txt.
std::string DigestTown(const MRVTOWN& t)
{
    std::string out;
    out += "name " + Q(t.name) + "\nicon " + Q(t.iconName) + "\nscenes " + List(t.scenes) + "\n";
    out += "start_camera_track " + Q(t.startCameraTrack) + "\nchar_back_scene " + Q(t.characterBackScene) + "\n";
    out += "sound_track " + Q(t.soundTrack) + "\nleaders " + List(t.leaderNames) + "\nunits " + List(t.unitNames) +
           "\n";
    out += "scene_group " + Q(t.sceneGroup) + "\ncamera_track " + Q(t.cameraTrack) + "\n";
    out += "neutral " + std::to_string(t.neutral) + "\ncapital " + std::to_string(t.capital) + "\n";
    out += "destroy_object " + Q(t.destroyObject) + "\nambient " + Q(t.ambient) + "\n";
    // The shop goes in as 1 or 0 for having one, not as its id, so the digest does not depend on
    // how ids are handed out.
    out += "owner " + Q(t.owner) + "\nside " + Q(t.side) + "\nshop " + std::to_string(!t.shop.IsNull()) + "\n";
    out += "income";
    for (int32_t v : t.income)
        out += " " + std::to_string(v);
    out += "\n";
    for (const TownBuildTree& tree : t.buildTrees)
    {
        out += "tree " + Q(tree.name) + "\n";
        // The labels "required" and "units" follow a list with no space of their own, because List
        // already ends a filled list with one.
        for (const TownBuilding& b : tree.buildings)
            out += " building " + Q(b.name) + " " + Q(b.displayName) + " " + Q(b.description) + " level " +
                   std::to_string(b.level) + " gold " + std::to_string(b.costGold) + " stone " +
                   std::to_string(b.costStone) + " gui " + std::to_string(b.guiId) + " built " +
                   std::to_string(b.built) + " default " + std::to_string(b.isDefault) + " nolock " +
                   std::to_string(b.noLock) + " upgrades " + List(b.upgrades) + "required " +
                   List(b.requirements) + "units " + List(b.units) + "\n";
    }
    return out;
}

// Some words come twice on purpose: the second icon shows which value wins, and the second scene
// and unit show that a list grows. The income of "nothing" and the word "mystery" bring unknown
// names into the reading, and "level" stands here outside a building as well as inside one.
constexpr const char kEveryKeyword[] = "playside \"Keywords\"\n"
                                       "icon \"Resources\\Interface\\Icons\\missing.t\"\n"
                                       "icon \"Resources\\Interface\\Icons\\missing2.t\"\n"
                                       "town_name \"Named\"\n"
                                       "town_nameid \"str_town_keywords\"\n"
                                       "scene \"one.scene\"\n"
                                       "scene \"two.scene\"\n"
                                       "start_camera_track \"start.track\"\n"
                                       "char_back_scene \"back.scene\"\n"
                                       "sound_track \"track.ogg\"\n"
                                       "leader \"lord\"\n"
                                       "unit \"pikeman\"\n"
                                       "unit \"archer\"\n"
                                       "scene_group \"group\"\n"
                                       "camera_track \"camera.track\"\n"
                                       "buildtree \"tree\" { buildtreeid \"str_tree\" building \"hall\" "
                                       "{ default level 1 } }\n"
                                       "spell \"bolt\"\n"
                                       "neutral_town 0\n"
                                       "capital\n"
                                       "destroy_object \"ruin\"\n"
                                       "allspells\n"
                                       "ambient \"wind.ogg\"\n"
                                       "income gold, 7\n"
                                       "income nothing, 3\n"
                                       "level 4\n"
                                       "mystery 5\n";

TEST(TownReadingDigest, TheSampleTownsAndEveryKeywordReadAsBefore)
{
    std::string read;
    const char* towns[] = {"elves_capital", "empire_capital", "legions_capital",
                           "neutrals_town", "tower_capital",  "undead_capital"};
    MapObjectWorld world(6, 5);
    // Starts before the first town is made, so the messages of the seven readings gather in one
    // text, in reading order.
    LogCapture log;
    int32_t hex = 0;
    for (const char* town : towns)
    {
        const std::string text = FileText(SourceDir() + "/data/Resources/Profiles/mapobjects/" + town + ".town");
        // Without this stop a missing sample would be read as an empty description, and the
        // failure would show up only as a confusing difference at the end.
        ASSERT_FALSE(text.empty()) << town;
        // Each town gets a hex of its own: 0 to 5 for the samples, then 6 for the keyword text.
        read += std::string("== ") + town + "\n" + DigestTown(world.MakeTown(hex++, text.c_str()));
    }
    read += "== keywords\n" + DigestTown(world.MakeTown(hex++, kEveryKeyword));
    read += "== log\n" + log.Text();
    EXPECT_EQ(read, FileText(SourceDir() + "/tests/data/keywords/towns.txt"));
}

// Every keyword of the description has one row, registered with its token.
TEST(TownKeywordTable, EveryKeywordHasOneRowAndEveryRowIsRegistered)
{
    MapObjectWorld world(6, 5);
    ZP_PARSER parser;
    // The town is made without a description, since it is needed just to register its keywords
    // with the parser.
    world.MakeTown(0, nullptr).RegisterDescKeywords(parser);
    const std::vector<KeywordWord> rows = GetTownDescKeywords();
    // An empty table would have no faulty rows to report, so it has to be ruled out first.
    EXPECT_FALSE(rows.empty());
    std::string faults;
    // Limits the check to tokens numbered from FIRST_FORMAT_KEYWORD upwards.
    const auto own = [](int32_t id) { return id >= FIRST_FORMAT_KEYWORD; };
    for (const std::string& fault : KeywordTableFaults(rows, parser, own))
        faults += fault + "\n";
    // The faults are joined into one string so that a failure prints the whole list at once.
    EXPECT_EQ(faults, "");
}

} // namespace town_reading_digest
