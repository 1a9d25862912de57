// The headers of saved games and mission scenes.
#include "core/start_test_support.h"
#include "game/core/saves/gmMRVSaveInfo.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A small scene whose values differ from those of the saves in the tests, so a result shows which
// file it came from. The capital in "Empire" and the folder in front of vault_icon.t matter too: a
// scene header keeps the first as written and loses the second.
const char kSaveInfoVaultScene[] = "globalsettings \n{\n"
                           "\tfov 1.000000;\n"
                           "\tattr \"playerside\" \"Empire\"\n"
                           "\tattr \"briefing\" \"Briefing_Vault\"\n"
                           "\tattr \"mission_name\" \"Mission_Vault\"\n"
                           "\tattr \"save_icon\" \"icons\\vault_icon.t\"\n"
                           "\tattr \"openvideo\" \"vault_intro\"\n"
                           "\tattr \"singlemap\" \"1\"\n"
                           "}\n";

} // namespace

// A kind statement with a non-zero value, or with no value at all, replaces the kind set before
// it, while a zero value changes nothing. So "hotseatmode 1; hotseatmode 0;" stays 2 and
// "multiplayer_game; hotseatmode 1;" ends at 2 instead of 4.
TEST(SaveInfo, KindOfASaveIsItsLastKindStatement)
{
    struct Case
    {
        const char* lines;
        // 0 is the kind of a save in which no statement has set one.
        int32_t kind;
    };
    const Case cases[] = {
        {"hotseatmode 1;", 2},
        {"hotseatmode 0;", 0},
        {"singlemap 1;", 1},
        {"singlemap 0; hotseatmode 0;", 0},
        {"single_hotseat;", 3},
        {"singlemap 1;\nmultiplayer_game;", 4},
        {"multiplayer_game;\nhotseatmode 1;", 2},
        {"hotseatmode 1;\nhotseatmode 0;", 2},
    };
    StartFiles files;
    for (const Case& c : cases)
    {
        // Each case overwrites the same file. The turn statement in front shows that the kind
        // statements leave the other fields alone.
        files.Write("kind.dat", std::string("turn 4;\n") + c.lines + "\n");
        SaveInfo info;
        ASSERT_TRUE(ReadSaveInfo("kind.dat", info)) << c.lines;
        EXPECT_EQ(info.gameKind, c.kind) << c.lines;
        EXPECT_EQ(info.turn, 4) << c.lines;
    }
}

TEST(SaveInfo, SaveHeaderFieldsAmongOtherStatements)
{
    StartFiles files;
    // The save below names this scene, and its mission name can be found only here, so the scene
    // has to exist before the save is read.
    files.Write("vault.scene", kSaveInfoVaultScene);
    // The kills statement with its nested blocks and the name outside a network_player block are
    // there to be passed over. If skipping lost count of the braces, the fields after them would
    // be missed.
    files.Write("saves/one.dat", "save_info \"quick\";\n"
                                 "kills 12 \"x\" { nested 1 { deeper 2; } }\n"
                                 "scene_name \"vault.scene\";\n"
                                 "playerside \"Dwarves\";\n"
                                 "briefing \"Briefing_Save\";\n"
                                 "save_icon \"elsewhere\\thumb.t\";\n"
                                 "openvideo \"ending\";\n"
                                 "turn 17;\n"
                                 "name \"not a player\";\n"
                                 "lobby_attribute \"map\" \"vault\";\n"
                                 "lobby_attribute \"speed\" \"fast\";\n");
    SaveInfo info;
    // The file was written with a forward slash and is read with a backslash, so the reader has to
    // accept both separators.
    ASSERT_TRUE(ReadSaveInfo("saves\\one.dat", info));
    // A save's side is put in lower case: "Dwarves" becomes "dwarves".
    EXPECT_STREQ(info.playerSide.GetText(), "dwarves");
    EXPECT_STREQ(info.briefing.GetText(), "Briefing_Save");
    // The stored folder "elsewhere" is dropped and the folder of the save takes its place.
    EXPECT_STREQ(info.iconPath.GetText(), "saves\\thumb.t");
    EXPECT_STREQ(info.openVideo.GetText(), "ending");
    EXPECT_STREQ(info.sceneName.GetText(), "vault.scene");
    // The mission name is fetched from the scene, but the briefing and video above stay those of
    // the save, although the scene has its own.
    EXPECT_STREQ(info.missionName.GetText(), "Mission_Vault");
    EXPECT_EQ(info.turn, 17);
    EXPECT_NE(info.fileTime, 0u);
    // The reader leaves the path to its caller; the folder scan of the save lists is what fills
    // it.
    EXPECT_TRUE(info.filePath.IsEmpty());
    ASSERT_EQ(info.lobbyAttributes.size(), 2u);
    EXPECT_STREQ(info.lobbyAttributes[1].first.GetText(), "speed");
    EXPECT_STREQ(info.lobbyAttributes[1].second.GetText(), "fast");
}

TEST(SaveInfo, KeywordAtTheEndOfTheTextLeavesItsFieldEmpty)
{
    // The lobby_attribute entry already has its key, so the text ends where the value should
    // stand.
    const char* keywords[] = {"briefing", "save_icon", "openvideo", "playerside", "scene_name", "lobby_attribute \"k\"",
                              "turn", "network_player"};
    StartFiles files;
    for (const char* keyword : keywords)
    {
        // The keyword is the very end of the text, with no semicolon or line break after it. The
        // openvideo line in front gives a value that must survive the cut statement.
        files.Write("end.dat", std::string("openvideo \"before\";\n") + keyword);
        SaveInfo info;
        ASSERT_TRUE(ReadSaveInfo("end.dat", info)) << keyword;
        const std::string word = keyword;
        // A second openvideo without a value still overwrites the first, so "before" turns into an
        // empty text.
        if (word == "openvideo")
            EXPECT_STREQ(info.openVideo.GetText(), "") << keyword;
        else
            EXPECT_STREQ(info.openVideo.GetText(), "before") << keyword;
        EXPECT_STREQ(info.briefing.GetText(), "");
        EXPECT_STREQ(info.iconPath.GetText(), "");
        EXPECT_STREQ(info.playerSide.GetText(), "");
        EXPECT_STREQ(info.sceneName.GetText(), "");
        EXPECT_EQ(info.turn, 0);
        EXPECT_TRUE(info.networkPlayers.empty());
        if (word.rfind("lobby_attribute", 0) == 0)
        {
            // The attribute is kept with its key even though its value is missing.
            ASSERT_EQ(info.lobbyAttributes.size(), 1u);
            EXPECT_STREQ(info.lobbyAttributes[0].second.GetText(), "");
        }
    }
}

// Four statements give two players: "NoRace" has a block but no race, and "Loose" has a race but
// no block. Bob comes after both, which shows that a rejected entry does not stop the reading.
TEST(SaveInfo, NetworkPlayersNeedABlockAndARace)
{
    StartFiles files;
    files.Write("net.dat", "multiplayer_game;\n"
                           "network_player\n{\n\tname \"Ann\";\n\trace \"elves\";\n\tnet_id \"76561198000000001\";\n"
                           "\tlord_type 2;\n\tstart_bonus 1;\n\tres_grow 3;\n\texp_grow 4;\n\tpause_left 90.5;\n}\n"
                           "network_player\n{\n\tname \"NoRace\";\n\tnet_id \"5\";\n}\n"
                           "network_player name \"Loose\"; race \"undead\";\n"
                           "network_player\n{\n\tname \"Bob\";\n\trace \"undead\";\n}\n");
    SaveInfo info;
    ASSERT_TRUE(ReadSaveInfo("net.dat", info));
    EXPECT_EQ(info.gameKind, 4);
    ASSERT_EQ(info.networkPlayers.size(), 2u);
    const PlaySideSetup& ann = info.networkPlayers[0];
    EXPECT_STREQ(ann.name.GetText(), "Ann");
    EXPECT_STREQ(ann.race.GetText(), "elves");
    // The id needs more than 32 bits, so a narrower type on the way would change it.
    EXPECT_EQ(ann.net_id, 76561198000000001ull);
    EXPECT_EQ(ann.lord_type, 2);
    EXPECT_EQ(ann.start_bonus, 1);
    EXPECT_EQ(ann.res_grow, 3);
    EXPECT_EQ(ann.exp_grow, 4);
    EXPECT_FLOAT_EQ(ann.pause_left, 90.5f);
    // The text sets neither playerType nor team, so these are the values a player starts with, as
    // is Bob's lord_type of 1 below.
    EXPECT_EQ(ann.playerType, 0);
    EXPECT_EQ(ann.team, -1);
    EXPECT_STREQ(info.networkPlayers[1].name.GetText(), "Bob");
    EXPECT_EQ(info.networkPlayers[1].lord_type, 1);
}

// The whole text must be decimal digits within 64 bits. 18446744073709551615 is the largest such
// number and is kept; one more gives 0 and a log line, as do a sign, a leading space, a hex
// prefix, trailing letters and an empty text.
TEST(SaveInfo, NetworkIdThatIsNoUnsigned64BitNumberReadsAsZeroWithALogLine)
{
    struct Case
    {
        const char* text;
        uint64_t id;
        bool logged;
    };
    const Case cases[] = {
        {"18446744073709551615", 18446744073709551615ull, false},
        {"18446744073709551616", 0, true},
        {"99999999999999999999999", 0, true},
        {"-1", 0, true},
        {"12ab", 0, true},
        {" 12", 0, true},
        {"0x10", 0, true},
        {"", 0, true},
        {"42", 42, false},
    };
    StartFiles files;
    for (const Case& c : cases)
    {
        files.Write("id.dat", std::string("network_player { race \"elves\"; net_id \"") + c.text + "\"; }\n");
        // A capture made anew for each case keeps a line logged by an earlier id from counting for
        // this one.
        LogCapture log;
        SaveInfo info;
        ASSERT_TRUE(ReadSaveInfo("id.dat", info)) << c.text;
        // A bad id costs the player only the id, not the place in the list.
        ASSERT_EQ(info.networkPlayers.size(), 1u) << c.text;
        EXPECT_EQ(info.networkPlayers[0].net_id, c.id) << c.text;
        EXPECT_EQ(log.Contains("net_id"), c.logged) << c.text;
    }
}

// The icon is the folder of the header, as written, plus a backslash and whatever follows the last
// slash of either sort in the stored path. "saves/sub/a.dat" with "thumb.t" gives
// "saves/sub\thumb.t". A stored path that ends in a slash has no file name and leaves the bare
// folder, while an empty stored path gives an empty result.
TEST(SaveInfo, IconPathIsTheStoredFileInTheHeadersFolder)
{
    struct Case
    {
        const char* header;
        const char* stored;
        const char* icon;
    };
    const Case cases[] = {
        {"saves\\a.dat", "thumb.t", "saves\\thumb.t"},
        {"a.dat", "thumb.t", "thumb.t"},
        {"saves\\a.dat", "other\\deep/thumb.t", "saves\\thumb.t"},
        {"saves/sub/a.dat", "thumb.t", "saves/sub\\thumb.t"},
        {"saves\\a.dat", "folder\\", "saves"},
        {"saves\\a.dat", "", ""},
        {"a.dat", "folder/", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(MakeSaveIconPath(c.header, c.stored).GetText(), c.icon) << c.header << " " << c.stored;
}

TEST(SaveInfo, OnlyExactLowerCaseExtensionsRead)
{
    StartFiles files;
    files.Write("vault.scene", kSaveInfoVaultScene);
    // The files with capital extensions exist as well, so on a case-sensitive file system their
    // refusal comes from the extension and not from a missing file.
    files.Write("vault.SCENE", kSaveInfoVaultScene);
    files.Write("one.dat", "turn 3;\n");
    files.Write("one.DAT", "turn 3;\n");
    // A name without a dot counts as its own extension, so the file "dat" is read as a save.
    files.Write("dat", "turn 3;\n");
    const struct
    {
        const char* path;
        bool read;
    } cases[] = {{"vault.scene", true}, {"vault.SCENE", false}, {"one.dat", true},   {"one.DAT", false},
                 {"one.sav", false},    {".dat", false},        {"dat", true},       {nullptr, false}};
    for (const auto& c : cases)
    {
        SaveInfo info;
        // Old values are put in first to show that the reader clears the record even when it
        // refuses the path.
        info.turn = 99;
        info.briefing = "stale";
        EXPECT_EQ(ReadSaveInfo(c.path, info), c.read) << (c.path ? c.path : "null");
        // Testing c.read first keeps the null path away from std::string, which must not be built
        // from a null pointer.
        EXPECT_STREQ(info.briefing.GetText(), c.read && std::string(c.path) == "vault.scene" ? "Briefing_Vault" : "")
            << (c.path ? c.path : "null");
        if (!c.read)
        {
            EXPECT_EQ(info.turn, 0);
            EXPECT_EQ(info.fileTime, 0u);
        }
    }
}

TEST(SaveInfo, MissionSceneHeaderFromItsGlobalSettings)
{
    StartFiles files;
    files.Write("maps/vault.scene", kSaveInfoVaultScene);
    SaveInfo info;
    // Unlike a save's side, the scene's side keeps its capital letter, while the icon follows the
    // same folder rule as in a save.
    ASSERT_TRUE(ReadSaveInfo("maps\\vault.scene", info));
    EXPECT_STREQ(info.playerSide.GetText(), "Empire");
    EXPECT_STREQ(info.briefing.GetText(), "Briefing_Vault");
    EXPECT_STREQ(info.missionName.GetText(), "Mission_Vault");
    EXPECT_STREQ(info.openVideo.GetText(), "vault_intro");
    EXPECT_STREQ(info.iconPath.GetText(), "maps\\vault_icon.t");
    EXPECT_EQ(info.gameKind, 1);
    EXPECT_NE(info.fileTime, 0u);

    SaveInfo missing;
    // A missing scene still counts as read, whereas a missing save fails. A caller can tell it
    // from the zero file time and the empty fields.
    EXPECT_TRUE(ReadSaveInfo("maps\\missing.scene", missing));
    EXPECT_STREQ(missing.missionName.GetText(), "");
    EXPECT_STREQ(missing.iconPath.GetText(), "");
    EXPECT_EQ(missing.gameKind, 0);
    EXPECT_EQ(missing.fileTime, 0u);
}

TEST(SaveInfo, SaveNamingAnotherSaveAsItsSceneKeepsAnEmptyMissionName)
{
    StartFiles files;
    // The save names itself as its scene. Only a scene supplies a mission name, so the reader must
    // not follow the name back into the save.
    files.Write("self.dat", "scene_name \"self.dat\";\nturn 2;\n");
    files.Write("lost.dat", "scene_name \"maps\\gone.scene\";\n");
    SaveInfo info;
    ASSERT_TRUE(ReadSaveInfo("self.dat", info));
    EXPECT_STREQ(info.sceneName.GetText(), "self.dat");
    EXPECT_STREQ(info.missionName.GetText(), "");
    EXPECT_EQ(info.turn, 2);
    // The same record is used again; a scene that does not exist leaves the mission name empty
    // without failing the save.
    ASSERT_TRUE(ReadSaveInfo("lost.dat", info));
    EXPECT_STREQ(info.missionName.GetText(), "");
}

TEST(SaveInfo, SaveThatCannotBeReadFailsAndAnEmptyOneLogs)
{
    StartFiles files;
    files.Write("empty.dat", "");
    LogCapture log;
    SaveInfo info;
    // A missing save fails silently with a zero time. An empty one fails too, but it logs a line
    // and keeps its file time, so a non-zero time does not mean that the read succeeded.
    EXPECT_FALSE(ReadSaveInfo("absent.dat", info));
    EXPECT_EQ(info.fileTime, 0u);
    EXPECT_FALSE(log.Contains("save file"));
    EXPECT_FALSE(ReadSaveInfo("empty.dat", info));
    EXPECT_TRUE(log.Contains("save file \"empty.dat\" not found"));
    EXPECT_NE(info.fileTime, 0u);
}
