// The save and map lists of the menus.
#include "core/start_test_support.h"
#include "game/core/saves/gmMRVSaveLists.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <vector>

namespace {

// Sets a file's last-write time.
void SetSaveWriteTime(const std::string& path, time_t seconds, long nanoseconds)
{
    // The call takes two times, first the last access and then the last write; both get the same
    // value here.
    struct timespec times[2];
    times[0].tv_sec = seconds;
    times[0].tv_nsec = nanoseconds;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::vector<std::string> ScannedSaveNames(const std::vector<SaveInfo>& saves)
{
    std::vector<std::string> names;
    for (const SaveInfo& save : saves)
    {
        std::string name = save.filePath.GetText();
        // Without a slash find_last_of returns npos, and adding 1 wraps to 0, so the whole name is
        // kept.
        names.push_back(name.substr(name.find_last_of("\\/") + 1));
    }
    return names;
}

} // namespace

TEST(SaveLists, SavesNewestFirstByTheirWholeFileTime)
{
    StartFiles files;
    // A whole minute in Unix seconds. Four of the saves fall within it, so an order by the minute
    // alone could not sort them.
    const time_t minute = 1772719620;
    const struct
    {
        const char* name;
        time_t seconds;
        long nanoseconds;
    } saves[] = {
        {"b.dat", minute + 10, 0},         {"a.dat", minute + 10, 500},   {"c.dat", minute + 59, 999999900},
        {"d.dat", minute - 3600 * 24, 0}, {"e.dat", minute + 11, 0},
    };
    // a.dat and b.dat share a second and differ by 500 nanoseconds, or five steps of 100, so a.dat
    // must come first. The order in which the files are created is not the expected one either.
    for (const auto& save : saves)
        SetSaveWriteTime(files.Write(std::string("saves/") + save.name, "turn 1;\n"), save.seconds, save.nanoseconds);
    // The empty save, the file with another extension and the folder named like a save must all
    // stay off the list.
    files.Write("saves/empty.dat", "");
    files.Write("saves/note.txt", "turn 1;\n");
    ASSERT_EQ(mkdir(files.dir.File("saves/folder.dat").c_str(), 0755), 0);
    std::vector<SaveInfo> list;
    QuietLog quiet;
    ScanSaveFolder(list, "dat", "saves");
    EXPECT_EQ(ScannedSaveNames(list), (std::vector<std::string>{"c.dat", "e.dat", "a.dat", "b.dat", "d.dat"}));
    ASSERT_FALSE(list.empty());
    EXPECT_STREQ(list[0].filePath.GetText(), "saves\\c.dat");
}

TEST(SaveLists, TimeKindAndTurnTexts)
{
    SaveInfo save;
    // Counted in steps of 100 nanoseconds from the year 1601, this is 13417193250 seconds. Less
    // the 11644473600 seconds up to 1970 it is 1772719650, or 14:07:30 UTC; the text drops the
    // seconds.
    save.fileTime = 134171932500000000ull;
    save.turn = 12;
    save.playerSide = "empire";
    EXPECT_STREQ(FormatSaveTime(save).GetText(), "05 Mar 2026 14:07");
    const struct
    {
        // Kind 0 shows the player's side, 2 and 3 share one text, and values outside 0 to 4 give
        // an empty text.
        int32_t kind;
        const char* text;
    } kinds[] = {{0, "empire"},
                 {1, "str_singleGame"},
                 {2, "str_network_hotseat"},
                 {3, "str_network_hotseat"},
                 {4, "str_network_game"},
                 {5, ""},
                 {-1, ""}};
    for (const auto& k : kinds)
    {
        save.gameKind = k.kind;
        EXPECT_STREQ(FormatSaveGameKind(save).GetText(), k.text) << k.kind;
    }
    EXPECT_STREQ(FormatSaveTurn(save).GetText(), "sid_turn 12");
}

TEST(SaveLists, OnlyNetworkSavesPairWithTheirMaps)
{
    std::vector<MapListEntry> catalogue(3);
    catalogue[0].texts[2] = "maps\\one.scene";
    // The capitals differ from the path in the save, yet the two must pair, so paths are compared
    // without regard to case.
    catalogue[1].texts[2] = "MAPS\\TWO.scene";
    catalogue[1].raceIds.Add(2);
    catalogue[1].raceIds.Add(4);
    catalogue[1].texts[0] = "Two";
    // The empty path is there for net_none, whose scene is empty too. That save keeps its row,
    // while net_gone, whose scene is in no entry, is dropped.
    catalogue[2].texts[2] = "";
    auto save = [](const char* path, const char* scene, int32_t kind) {
        SaveInfo info;
        info.filePath = path;
        info.sceneName = scene;
        info.gameKind = kind;
        return info;
    };
    const std::vector<SaveInfo> saves = {
        save("saves\\single.dat", "maps\\one.scene", 1), save("saves\\net_two.dat", "maps\\two.scene", 4),
        save("saves\\net_gone.dat", "maps\\gone.scene", 4), save("saves\\net_one.dat", "maps\\one.scene", 4),
        save("saves\\net_none.dat", "", 4),
    };
    std::vector<SaveInfo> outSaves;
    std::vector<MapListEntry> outMaps;
    // Rows left from an earlier list must go, or the maps would no longer match the saves index by
    // index.
    outMaps.resize(7);
    BuildMapList(saves, catalogue, outSaves, outMaps);
    ASSERT_EQ(outSaves.size(), 3u);
    ASSERT_EQ(outMaps.size(), 3u);
    EXPECT_STREQ(outSaves[0].filePath.GetText(), "saves\\net_two.dat");
    // The row shows the save's file name without folder and extension; the other texts and the
    // races come from the catalogue entry.
    EXPECT_STREQ(outMaps[0].texts[1].GetText(), "net_two");
    EXPECT_STREQ(outMaps[0].texts[0].GetText(), "Two");
    ASSERT_EQ(outMaps[0].raceIds.GetCount(), 2u);
    EXPECT_EQ(outMaps[0].raceIds[1], 4);
    EXPECT_STREQ(outMaps[1].texts[1].GetText(), "net_one");
    EXPECT_STREQ(outMaps[2].texts[1].GetText(), "net_none");
    // The rows are copies: writing the save's name into one must not change the catalogue.
    EXPECT_STREQ(catalogue[1].texts[1].GetText(), "");
}
