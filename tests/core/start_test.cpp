// The start modes, the mission's start and end, the reset and the music
// choice of the game core.
#include "core/start_test_support.h"
#include "base/crt_rand.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"
#include "support/zptool_runner.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the core's start modes, mission start and end, and music choice without screens or sound,
// and checks them through a trace of what the core asked for. StartModeCore puts a core on top of
// the temporary files and kernel of StartFiles and attaches the trace before a test acts. A test
// sets script variables or core fields, calls the core, and then reads the core's fields, the log
// or the trace's records. The object registry and the trace are declared before the core, so they
// are still there while the core is destroyed.
struct StartModeCore : StartFiles
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    CoreTrace trace;
    GMMRVCORE core;

    StartModeCore()
    {
        core.AttachListener(&trace);
        // As the program's settings declare them.
        kernel.CreateScriptVariable("sMRVStartMode", "string", 1, 0);
        kernel.CreateScriptVariable("sMRVStartModeArg", "string", 1, 0);
    }
    // Both scenes are emptied before any member is destroyed, while the registry that
    // g_objectRegistry was pointed to is still in place.
    ~StartModeCore()
    {
        core.worldScene.Clear();
        core.arenaScene.Clear();
    }
    // Declares the variable before setting it. A test that skips this call runs with the variable
    // undeclared, which the difficulty test uses as a case of its own.
    void SetInt(const char* name, int32_t value)
    {
        kernel.CreateScriptVariable(name, "int", 1, 0);
        kernel.SetIntVar(name, value);
    }
    // The mode and its argument reach the core through the two script variables, so both are set
    // on each call and nothing is left over from an earlier one.
    void StartMode(const char* mode, const char* arg)
    {
        kernel.SetStringVar("sMRVStartMode", mode);
        kernel.SetStringVar("sMRVStartModeArg", arg);
        core.Missions().RunStartMode();
    }
    std::vector<std::string> RecordsOf(const char* operation) const
    {
        std::vector<std::string> args;
        for (const CoreRecord& r : trace.GetRecords())
            if (r.operation == operation)
                args.push_back(r.args);
        return args;
    }
    // The interface modes in the order they were switched to, so that a test can check the
    // sequence and not just the final mode.
    std::vector<int32_t> Modes() const
    {
        std::vector<int32_t> modes;
        for (const InterfaceCallRecord& call : trace.GetInterfaceCalls())
            if (call.call == "mode")
                modes.push_back(call.mode);
        return modes;
    }
    // The pointers refer to the trace's own records, so fetch them after the last call to the core
    // that a test makes, as the tests below do.
    std::vector<const InterfaceCallRecord*> MessagesTo(const char* screen) const
    {
        std::vector<const InterfaceCallRecord*> calls;
        for (const InterfaceCallRecord& call : trace.GetInterfaceCalls())
            if (call.call == "msg" && call.screen == screen)
                calls.push_back(&call);
        return calls;
    }
};

// A seed whose first crt_rand() gives the value.
uint32_t SeedForFirstRand(int value)
{
    // The generator's multiplier is odd: it has an inverse modulo 2^32.
    uint32_t inverse = 214013u;
    // Newton's iteration for an inverse modulo a power of two. An odd number times itself is 1
    // modulo 8, so the start value is right in 3 bits, and each round doubles that: 6, 12, 24, 48.
    // Four rounds already cover 32 bits. Unsigned overflow is the modulo here and must stay.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // The generator returns bits 16 to 30 of its new state, so the value is placed there with the
    // low bits zero. Undoing one step, state = seed * 214013 + 2531011, gives the seed. Values
    // must lie in 0 to 32767.
    const uint32_t state = uint32_t(value) << 16;
    return (state - 2531011u) * inverse;
}

} // namespace

TEST(StartMode, SingleAndCampaignInAnyLetterCaseStartTheMap)
{
    const struct
    {
        const char* mode;
        int32_t gameType;
    } cases[] = {{"single", 1}, {"SINGLE", 1}, {"Single", 1}, {"campaign", 0}, {"CAMPAIGN", 0}};
    for (const auto& c : cases)
    {
        StartModeCore start;
        // Neither mode sets 7, so a game type left untouched would fail for both expected values.
        // The map file does not exist, but the start is still logged and the .map ending is turned
        // into .scene.
        start.core.gameType = 7;
        LogCapture log;
        start.StartMode(c.mode, "maps\\nothing.map");
        EXPECT_TRUE(log.Contains("Start scene 'maps\\nothing.scene'")) << c.mode << "\n" << log.Text();
        EXPECT_EQ(start.core.gameType, c.gameType) << c.mode;
        EXPECT_TRUE(start.core.gameLoading) << c.mode;
        EXPECT_STREQ(start.core.missionFile.GetText(), "maps\\nothing.scene") << c.mode;
    }
}

TEST(StartMode, ConnectArgumentChoosesSearchBookmarkOrLobby)
{
    // For Connect, an empty argument means a search, and a whole positive number that fits 64 bits
    // names a lobby. Anything else goes to the bookmark: zero, a sign, trailing letters, or
    // 18446744073709551616, which is 2^64 and so one too large. Multiplayer hands its argument on
    // as it is, even when it is no number.
    const struct
    {
        const char* mode;
        const char* arg;
        const char* chooser;
    } cases[] = {
        {"Connect", "", "search"},
        {"connect", "0", "bookmark"},
        {"Connect", "lobby", "bookmark"},
        {"Connect", "12ab", "bookmark"},
        {"Connect", "-5", "bookmark"},
        {"Connect", "18446744073709551616", "bookmark"},
        {"Connect", "109775240917473291", "lobby 109775240917473291"},
        {"Multiplayer", "friends", "lobby friends"},
    };
    for (const auto& c : cases)
    {
        StartModeCore start;
        // Set beforehand so that the last check proves the start mode clears it.
        start.core.netJoined = true;
        start.StartMode(c.mode, c.arg);
        EXPECT_EQ(start.RecordsOf("LobbyChooser"), std::vector<std::string>{c.chooser}) << c.mode << " " << c.arg;
        EXPECT_EQ(start.core.gameMode, 17) << c.arg;
        EXPECT_FALSE(start.core.netJoined) << c.arg;
    }
}

TEST(StartMode, WithoutAModeTheLogoAndIntroOrTheirSkip)
{
    {
        StartModeCore start;
        start.SetInt("bSkipLogoAndIntro", 1);
        start.StartMode("", "");
        EXPECT_EQ(start.Modes(), (std::vector<int32_t>{14}));
    }
    {
        // No graphics service: the logo cannot play and counts as played.
        StartModeCore start;
        start.SetInt("bSkipLogoAndIntro", 0);
        // An unrecognised mode takes the same way as an empty one, through mode 13 and then 14.
        start.StartMode("Unknown", "");
        EXPECT_EQ(start.Modes(), (std::vector<int32_t>{13, 14}));
    }
    {
        StartModeCore start;
        // REPLAY is recognised and so does not fall back to the logo: no mode switch is recorded
        // and the mode set here stays.
        start.core.gameMode = 3;
        start.StartMode("REPLAY", "");
        EXPECT_TRUE(start.Modes().empty());
        EXPECT_EQ(start.core.gameMode, 3);
    }
}

TEST(StartMode, LoadgameNamesASaveOfTheSaveFolder)
{
    StartModeCore start;
    // A bare name is placed in the save folder, while a name with either kind of slash keeps its
    // own path. The ending becomes .dat in each case, replacing .sav or added when there is none.
    start.StartMode("Loadgame", "quick");
    start.StartMode("loadgame", "saves\\second.sav");
    start.StartMode("LOADGAME", "saves/third");
    const std::string folder = start.kernel.GetSaveFolder();
    EXPECT_EQ(start.RecordsOf("LoadGame"),
              (std::vector<std::string>{folder + "\\quick.dat", "saves\\second.dat", "saves/third.dat"}));
}

TEST(MissionStart, DifficultyOnlyFromZeroToTwo)
{
    // Levels outside 0 to 2 become 0 rather than the nearest limit, so 3 gives 0 and not 2. A
    // variable that was never declared also gives 0.
    const struct
    {
        bool set;
        int32_t level;
        int32_t difficulty;
    } cases[] = {{true, 3, 0}, {true, -1, 0}, {true, 2, 2}, {true, 1, 1}, {true, 0, 0}, {false, 0, 0}};
    for (const auto& c : cases)
    {
        StartModeCore start;
        // Starting from 2 shows that a rejected or absent level sets the difficulty to 0 instead
        // of leaving the old one.
        start.core.difficulty = 2;
        if (c.set)
            start.SetInt("iDifficultyLevel", c.level);
        EXPECT_TRUE(start.core.Missions().StartMap("maps\\none.scene", 0, 1, false));
        EXPECT_EQ(start.core.difficulty, c.difficulty) << c.level;
    }
    StartModeCore loading;
    loading.core.difficulty = 2;
    // The level is valid here, yet the last argument marks the start as a load, so the difficulty
    // already in the core wins over the variable.
    loading.SetInt("iDifficultyLevel", 0);
    EXPECT_TRUE(loading.core.Missions().StartMap("maps\\none.scene", 0, 1, true));
    EXPECT_EQ(loading.core.difficulty, 2);
    EXPECT_FALSE(loading.core.Missions().StartMap(nullptr, 0, 1, false));
}

TEST(MissionStart, NewMissionStartsOnTurnOneAtNoonAndALoadedOneKeepsItsTime)
{
    StartModeCore start;
    start.core.timeOfDay = 3;
    start.core.turnNumber = 9;
    // Two different ambient colours tell the profiles apart: a mission lit for morning would show
    // 0x102030 in profile 4 instead of 0x405060. The comparison masks off the top byte.
    start.core.Turns().daytimeLighting.profiles[MRV_DAYTIME_MORNING].ambient = 0xFF102030u;
    start.core.Turns().daytimeLighting.profiles[MRV_DAYTIME_NOON].ambient = 0xFF405060u;
    EXPECT_TRUE(start.core.Missions().StartScene("maps\\none.scene", 0, 1, false));
    EXPECT_EQ(start.core.turnNumber, 1);
    EXPECT_EQ(start.core.timeOfDay, 1);
    EXPECT_EQ(start.core.Turns().daytimeLighting.profiles[4].ambient & 0xFFFFFFu, 0x405060u)
        << "the mission starts lit for noon in full";
    EXPECT_TRUE(start.core.Missions().sceneStarted);
    EXPECT_FALSE(start.core.loading);

    // With the loading flag set, neither value is touched: the time stays 3 and the turn stays at
    // the 0 of a new core, since no save is read in this test.
    StartModeCore loaded;
    loaded.core.timeOfDay = 3;
    EXPECT_TRUE(loaded.core.Missions().StartScene("maps\\none.scene", 0, 1, true));
    EXPECT_EQ(loaded.core.timeOfDay, 3);
    EXPECT_EQ(loaded.core.turnNumber, 0);
}

TEST(MissionStart, PendingStartIsOneSlotActedOnByTheFrameUpdate)
{
    StartModeCore start;
    start.core.gameMode = MRV_GAME_MODE_MAIN_MENU;
    // A request merely fills the slot, so the second replaces the first before any frame runs. The
    // update then starts second.scene alone and frees the slot.
    start.core.Missions().RequestStartMission("maps\\first.scene", 0, 1);
    start.core.Missions().RequestStartMission("maps\\second.scene", 1, 1);
    LogCapture log;
    start.core.Update(0);
    EXPECT_FALSE(log.Contains("first.scene")) << log.Text();
    EXPECT_TRUE(log.Contains("Start scene 'maps\\second.scene'")) << log.Text();
    EXPECT_FALSE(start.core.Missions().missionStartPending);
    // No loading screen is open: the next frame goes to the world map.
    start.core.Update(0);
    EXPECT_EQ(start.core.gameMode, MRV_GAME_MODE_WORLD_MAP);
    EXPECT_FALSE(start.core.gameLoading);
}

TEST(MissionEnd, EndingTwiceTellsTheEndScreenOnce)
{
    StartModeCore start;
    start.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    start.core.missionVictory = true;
    start.core.gameType = 1;
    start.core.Missions().EndMission();
    // The first call has already moved the core to the mission end mode; the repeat must not send
    // the end screen another message.
    start.core.Missions().EndMission();
    const auto messages = start.MessagesTo("MissionEndInterface");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_STREQ(messages[0]->format.GetText(), "ll");
    ASSERT_EQ(messages[0]->values.GetCount(), 2u);
    EXPECT_EQ(messages[0]->values[0].number, 1u);
    EXPECT_EQ(messages[0]->values[1].number, 1u);
    EXPECT_EQ(start.core.gameMode, MRV_GAME_MODE_MISSION_END);

    // The other side of the same message: game type 2 with no victory set sends 0 in both values,
    // where a victory in game type 1 sent 1 in both.
    StartModeCore hotseat;
    hotseat.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    hotseat.core.gameType = 2;
    hotseat.core.Missions().EndMission();
    const auto hotseatMessages = hotseat.MessagesTo("MissionEndInterface");
    ASSERT_EQ(hotseatMessages.size(), 1u);
    EXPECT_EQ(hotseatMessages[0]->values[0].number, 0u);
    EXPECT_EQ(hotseatMessages[0]->values[1].number, 0u);
}

TEST(MissionEnd, ResetGameRestoresTheLimitsAndFlags)
{
    StartModeCore start;
    // Every value is first moved away from what the reset should give, so a field the reset
    // forgets shows up. The time scale is kept by the kernel, not the core, and has to be restored
    // too.
    start.core.Turns().worldTurnTimeLimit = 5.0f;
    start.core.Battle().battleStartTimeLimit = 5.0f;
    start.core.Battle().battleDurationLimit = 5;
    start.core.World().fogTimer = 3.0f;
    start.core.gameRunning = false;
    start.core.saveBlocked = true;
    start.kernel.SetTimeScale(4.0f);
    start.core.Missions().ResetGame();
    EXPECT_FLOAT_EQ(start.core.Turns().worldTurnTimeLimit, 600.0f);
    EXPECT_FLOAT_EQ(start.core.Battle().battleStartTimeLimit, 60.0f);
    EXPECT_EQ(start.core.Battle().battleDurationLimit, -1);
    EXPECT_FLOAT_EQ(start.core.World().fogTimer, 0.0f);
    EXPECT_TRUE(start.core.gameRunning);
    EXPECT_FALSE(start.core.saveBlocked);
    EXPECT_FLOAT_EQ(start.kernel.GetTimeScale(), 1.0f);
}

TEST(MissionStart, MapNamesAndSavePaths)
{
    // A bare name goes into the resources folder, while a name with a folder keeps it. Only the
    // last ending is replaced, so vale.old.map becomes vale.old.scene, and the dot in maps.d is
    // part of a folder and not an ending.
    const struct
    {
        const char* name;
        const char* scene;
    } cases[] = {
        {"vale", "resources\\vale.scene"},
        {"vale.map", "resources\\vale.scene"},
        {"maps\\vale", "maps\\vale.scene"},
        {"maps/vale.old.map", "maps/vale.old.scene"},
        {"maps.d\\vale", "maps.d\\vale.scene"},
        {"resources\\maps\\mission_vale.scene", "resources\\maps\\mission_vale.scene"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(CoreMissions::MapFileToScenePath(c.name).GetText(), c.scene) << c.name;

    StartFiles files;
    const std::string folder = files.kernel.GetSaveFolder();
    CString path;
    // Unlike the load start mode, a folder in the given name is dropped here: other\slot.sav lands
    // in the save folder.
    CoreMissions::MakeSaveFilePath(path, "other\\slot.sav");
    EXPECT_EQ(std::string(path.GetText()), folder + "\\slot.dat");
    CoreMissions::MakeSaveFilePath(path, "slot");
    EXPECT_EQ(std::string(path.GetText()), folder + "\\slot.dat");
}

TEST(Music, TrackChoiceFollowsTheRandRule)
{
    StartModeCore start;
    // Tags are compared without regard to letter case, so the first and third tracks both match
    // worldmap with empire, and the second matches neither.
    start.core.Sound().musicTable = {{CString("a.ogg"), {}}, {CString("b.ogg"), {}}, {CString("c.ogg"), {}}};
    start.core.Sound().musicTable[0].tags.Add(CString("worldmap"));
    start.core.Sound().musicTable[0].tags.Add(CString("Empire"));
    start.core.Sound().musicTable[1].tags.Add(CString("arena"));
    start.core.Sound().musicTable[2].tags.Add(CString("WORLDMAP"));
    start.core.Sound().musicTable[2].tags.Add(CString("empire"));
    CDynamicArray<CString> worldmap;
    worldmap.Add(CString("worldmap"));
    worldmap.Add(CString("empire"));
    // Two candidates: the second only for rand() from 10923 to 21844.
    const struct
    {
        int rand;
        const char* track;
    } cases[] = {{0, "a.ogg"}, {10922, "a.ogg"}, {10923, "c.ogg"}, {21844, "c.ogg"}, {21845, "a.ogg"}, {32767, "a.ogg"}};
    // The limits are thirds of 32767: 10922 * 3 / 32767 is just below 1, 10923 just above 1, 21844
    // just below 2 and 21845 just above it. The middle third picks the second candidate and both
    // outer thirds the first, so c.ogg gets about one draw in three.
    for (const auto& c : cases)
    {
        crt_srand(SeedForFirstRand(c.rand));
        // Emptied before each draw so that the tags kept from the previous choice cannot affect
        // the next one.
        start.core.Sound().musicTags.RemoveAll();
        CString track;
        ASSERT_TRUE(start.core.Sound().ChooseMusicTrack(worldmap, track)) << c.rand;
        EXPECT_STREQ(track.GetText(), c.track) << c.rand;
    }
    EXPECT_EQ(start.core.Sound().musicTags.GetCount(), 2u);

    // One candidate: always it.
    CDynamicArray<CString> arena;
    arena.Add(CString("Arena"));
    for (int value : {0, 16383, 32767})
    {
        crt_srand(SeedForFirstRand(value));
        CString track;
        ASSERT_TRUE(start.core.Sound().ChooseMusicTrack(arena, track));
        EXPECT_STREQ(track.GetText(), "b.ogg");
    }

    // No candidate: no choice, the last tags stay.
    CDynamicArray<CString> legions;
    // A track must carry all the tags asked for. Two tracks have worldmap but none has legions, so
    // the choice fails and the caller's string is left alone.
    legions.Add(CString("worldmap"));
    legions.Add(CString("legions"));
    CString kept("kept");
    EXPECT_FALSE(start.core.Sound().ChooseMusicTrack(legions, kept));
    EXPECT_STREQ(kept.GetText(), "kept");
    // Three draws for the arena leave a single tag, so a successful choice replaces the kept tags
    // and does not add to them. The spelling is that of the request, Arena, not that of the table.
    ASSERT_EQ(start.core.Sound().musicTags.GetCount(), 1u);
    EXPECT_STREQ(start.core.Sound().musicTags[0].GetText(), "Arena");
}

// Null and empty names are refused as such; the named track fails because the test core has no
// sound service. None of the three calls leaves a current track behind.
TEST(Music, NoTrackStartsWithoutNameOrSoundService)
{
    StartModeCore start;
    EXPECT_FALSE(start.core.Sound().PlayMusic(nullptr, true, false));
    EXPECT_FALSE(start.core.Sound().PlayMusic("", true, false));
    EXPECT_FALSE(start.core.Sound().PlayMusic("a.ogg", true, false));
    EXPECT_TRUE(start.core.Sound().GetMusicTrack().IsEmpty());
}

TEST(Music, TableFromTheArenaListsMusicBlocks)
{
    StartModeCore start;
    // The arena's own music entry and the file line outside a block add nothing. Inside a block
    // the order of file and attr is free and the unknown word other is passed over. The last
    // mrvmusic has no block but still counts, as an entry with an empty file, which makes three.
    start.Write("list.ini", "arena a { scene \"x\" music \"y\" }\n"
                            "mrvmusic { file \"one.ogg\" attr mainmenu }\n"
                            "file \"stray.ogg\"\n"
                            "mrvmusic { attr worldmap attr Elves file \"two.ogg\" other 5 }\n"
                            "mrvmusic no_block\n");
    ASSERT_TRUE(start.core.Battle().ReadArenaList("list.ini"));
    ASSERT_EQ(start.core.Sound().musicTable.size(), 3u);
    EXPECT_STREQ(start.core.Sound().musicTable[0].file.GetText(), "one.ogg");
    EXPECT_EQ(start.core.Sound().musicTable[0].tags.GetCount(), 1u);
    EXPECT_STREQ(start.core.Sound().musicTable[1].file.GetText(), "two.ogg");
    ASSERT_EQ(start.core.Sound().musicTable[1].tags.GetCount(), 2u);
    EXPECT_STREQ(start.core.Sound().musicTable[1].tags[1].GetText(), "Elves");
    EXPECT_TRUE(start.core.Sound().musicTable[2].file.IsEmpty());

    LogCapture log;
    EXPECT_FALSE(start.core.Battle().ReadArenaList("absent.ini"));
    EXPECT_TRUE(log.Contains("script \"absent.ini\" not found"));
    // A list that cannot be found leaves the table from the earlier read as it was.
    EXPECT_EQ(start.core.Sound().musicTable.size(), 3u);
}

TEST(Music, ArenaListSideIconsAreKeptInOrderAndTheLastOfASideWins)
{
    StartModeCore start;
    start.Write("icons.ini", "icon_playside Empire = \"crown.t\"\n"
                             "mrvmusic { file \"one.ogg\" }\n"
                             "icon_playside elves = grove.t\n"
                             "icon_playside empire = \"eagle.t\"\n"
                             "icon_playside undead\n");
    ASSERT_TRUE(start.core.Battle().ReadArenaList("icons.ini"));
    // Both entries for empire stay in the list, at positions 0 and 2, so the reader does not merge
    // them. The last one wins at lookup, which is why eagle.t and not crown.t is found below.
    ASSERT_EQ(start.core.playSideIcons.size(), 4u);
    EXPECT_STREQ(start.core.playSideIcons[0].first.GetText(), "empire") << "side names are kept in lower case";
    EXPECT_STREQ(start.core.playSideIcons[0].second.GetText(), "crown.t");
    EXPECT_STREQ(start.core.playSideIcons[3].first.GetText(), "undead");
    EXPECT_TRUE(start.core.playSideIcons[3].second.IsEmpty()) << "cut short by the end of the text";
    EXPECT_EQ(start.core.Sound().musicTable.size(), 1u) << "the music blocks between them still count";
    CString icon = "checker";
    EXPECT_TRUE(start.core.GetPlaySideIcon("EMPIRE", icon));
    EXPECT_STREQ(icon.GetText(), "eagle.t");
    EXPECT_TRUE(start.core.GetPlaySideIcon("elves", icon));
    EXPECT_STREQ(icon.GetText(), "grove.t");
    // Reset to a known text to show that a failed lookup does not write to the caller's string.
    icon = "checker";
    EXPECT_FALSE(start.core.GetPlaySideIcon("dwarves", icon));
    EXPECT_STREQ(icon.GetText(), "checker");
}

TEST(Music, TheSampleArenaListGivesEverySideButNeutralAnIconThatOpens)
{
    StartModeCore start;
    // The sample data takes the place of the temporary folder's file service, because both the
    // default arena list and the icons it names are read from there.
    ZP_IO_SERVICE sample{(SourceDir() + "/data").c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useSample{g_ioService, &sample};
    start.core.Battle().ReadArenaList();
    CString icon;
    EXPECT_FALSE(start.core.GetPlaySideIcon("neutral", icon)) << icon.GetText();
    for (const char* side : {"empire", "elves", "legions", "dwarves", "undead"})
    {
        SCOPED_TRACE(side);
        ASSERT_TRUE(start.core.GetPlaySideIcon(side, icon));
        const ZP_IO_HANDLE handle = sample.OpenResource(icon.GetText());
        // A value of -1 means the resource did not open. An opened one is closed with the value
        // and the kind of the same handle.
        EXPECT_NE(handle.value, -1) << icon.GetText();
        if (handle.value != -1)
            sample.CloseResource(handle.value, handle.kind);
    }
}
