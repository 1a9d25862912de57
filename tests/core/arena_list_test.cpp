// The arena list "system\DEDOziziVi.ini" read into the core's tables, the
// choice of an arena from it, the loading picture of an arena start and the
// arena options kept between the settings and the core.
#include "base/crt_rand.h"
#include "core/core_test_support.h"
#include "files/zp_io_service.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_arena_camera.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using core_test::CoreTest;
using core_test::Record;

// Fixture that hands the core small hand-written lists. For the length of one test the global file
// service and the object registry are its own, so names resolve inside a temporary folder and
// units get ids that no other test shares.
class ArenaList : public CoreTest
{
protected:
    // SplashScreen is added before the start, so the messages sent to it can be read back from the
    // record.
    ArenaList()
    {
        AddScreen("SplashScreen");
        Start();
    }
    // The scenes are cleared in the destructor body because the members below are destroyed after
    // it. At this point the file service and the registry that the scenes were filled with are
    // still in place.
    ~ArenaList() override
    {
        core->worldScene.Clear();
        core->arenaScene.Clear();
    }
    // Writes the text over the same file at every call and reads it by its bare name. The core's
    // tables are not reset here, so a second call in one test shows what the reader itself empties
    // and what it keeps.
    bool Read(const std::string& text)
    {
        dir.Write("list.ini", text);
        return core->Battle().ReadArenaList("list.ini");
    }
    // Creates the setting before giving it a value. Settings a test has not passed through here
    // stay absent, which the first half of the options test depends on.
    void SetInt(const char* name, int32_t value)
    {
        kernel.CreateScriptVariable(name, "int", 1, 0);
        kernel.SetIntVar(name, value);
    }
    // Joins the names with single spaces so that a whole list compares as one string: two entries
    // x and y give "x y", an empty list gives "".
    static std::string Names(const std::vector<CString>& names)
    {
        std::string text;
        for (const CString& name : names)
            text += (text.empty() ? "" : " ") + std::string(name.GetText());
        return text;
    }
    // The record holds other lines as well. Searching backwards from position 0 finds the prefix
    // only at the start of a line, so lines that merely mention the screen further on are left
    // out.
    std::vector<std::string> SplashMessages()
    {
        std::vector<std::string> out;
        for (const std::string& line : Record())
            if (line.rfind("msg SplashScreen", 0) == 0)
                out.push_back(line);
        return out;
    }

    // The order of these members matters. The folder must exist before the working folder and the
    // file service take its path, and each object before the ScopedGlobal that points to it.
    // Destruction runs in reverse, so no global outlives its object here.
    TempDir dir;
    WorkingFolder here{dir.Path()};
    ZP_IO_SERVICE files{dir.Path().c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
};

TEST_F(ArenaList, ArenaBlocksKeepTheirFieldsAndSkipWhatTheyDoNotKnow)
{
    // Each line tries another shape: a full block with an unknown field and its value, a short
    // block, an entry whose next token opens no block, field words standing outside a block, and a
    // field cut off by the closing brace. The music line in the middle shows that reading is back
    // in step after the stray words.
    ASSERT_TRUE(Read("arena \"a\" { scene \"a.scene\" playside Elves type plane music \"m.ogg\" time noon "
                     "code -3 colour red }\n"
                     "arena b { scene \"b.scene\" }\n"
                     "arena c no_block\n"
                     "time morning code 5 attr x file y\n"
                     "music \"battle.ogg\"\n"
                     "arena d { code }\n"));
    const std::vector<MRVARENAENTRY>& list = core->Battle().arenaList;
    // The check stops the test on failure because the lines below index the entries 0 to 3
    // directly.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_STREQ(list[0].name.GetText(), "a");
    EXPECT_STREQ(list[0].scene.GetText(), "a.scene");
    EXPECT_STREQ(list[0].playside.GetText(), "elves") << "the race name is kept in lower case";
    EXPECT_STREQ(list[0].type.GetText(), "plane");
    EXPECT_STREQ(list[0].music.GetText(), "m.ogg");
    EXPECT_STREQ(list[0].time.GetText(), "noon");
    EXPECT_EQ(list[0].code, -3);
    EXPECT_TRUE(list[1].type.IsEmpty()) << "an arena without type has an empty land type";
    EXPECT_TRUE(list[2].scene.IsEmpty() && list[2].type.IsEmpty()) << "no block: an empty entry";
    EXPECT_EQ(list[3].code, 0) << "a code without number is broken, the block still closes";
    EXPECT_EQ(Names(core->Battle().battleMusic), "battle.ogg");
    EXPECT_TRUE(log.Contains("broken statement 'code' skipped"));

    ASSERT_TRUE(Read("arena only { scene \"x\" }\nmusic \"more.ogg\"\n"));
    EXPECT_EQ(core->Battle().arenaList.size(), 1u) << "the list is emptied before every read";
    EXPECT_EQ(core->Battle().battleMusic.size(), 2u) << "the battle music appends";

    EXPECT_FALSE(core->Battle().ReadArenaList("absent.ini"));
    EXPECT_TRUE(log.Contains("script \"absent.ini\" not found"));
    EXPECT_TRUE(core->Battle().arenaList.empty()) << "emptied before the load";
    EXPECT_EQ(core->Battle().battleMusic.size(), 2u) << "the other tables stay";
}

TEST_F(ArenaList, DifficultyRowsAndTownDefenceEffects)
{
    // The first number of a row statement is the difficulty, 0 to 2. Rows 3, 5 and 7 are out of
    // range, and a good statement follows each of them, so a reader that lost its place after a
    // refused row would miss values checked below. The town effects come out of order to show that
    // a later, lower index fills an existing slot.
    ASSERT_TRUE(Read("exp_mult 1 80\nexp_mult 1 90\nincome_mult 2 150\nincome_mult 3 999\n"
                     "drop_chance 5 0.9\nresp_p 0 40\n"
                     "drop_chance 2 0.25\nmax_dungeon_level 0 3\nspell_cast 1 0 2 6\nspell_cast 7 1 1 1\n"
                     "town_defence_effect 3 \"Walls\"\ntown_defence_effect 1 Towers\ntown_defence_effect -1 Bad\n"
                     "town_defence_effect 2000000000 Far\n"));
    const CoreTurns::DifficultyRule* rows = core->Turns().difficultyRules;
    EXPECT_EQ(rows[1].expMult, 90) << "the second statement wins";
    EXPECT_EQ(rows[2].incomeMult, 150);
    EXPECT_EQ(rows[0].respP, 40) << "the value token of a row outside 0..2 is skipped by the statement loop";
    EXPECT_FLOAT_EQ(rows[2].dropChance, 0.25f);
    EXPECT_FLOAT_EQ(core->randomLootChance[2], 0.25f) << "the loot drop reads the same chance";
    EXPECT_FLOAT_EQ(rows[0].dropChance, 0.5f) << "difficulty 5 stores nothing";
    EXPECT_EQ(rows[0].maxDungeonLevel, 3);
    // Difficulty 1 has no statement for this value, so 10000 is what a row holds before the list
    // changes it. The true flag and the 4 expected of row 0 further down are untouched starting
    // values in the same way.
    EXPECT_EQ(rows[1].maxDungeonLevel, 10000);
    // The statement "spell_cast 1 0 2 6" reads as difficulty 1, flag 0, then the two numbers 2 and
    // 6.
    EXPECT_FALSE(rows[1].spellCast);
    EXPECT_EQ(rows[1].spellCastA, 2);
    EXPECT_EQ(rows[1].spellCastB, 6);
    EXPECT_TRUE(rows[0].spellCast);
    EXPECT_EQ(rows[0].spellCastA, 4);
    // Walls at index 3 makes slots 0 to 3, then Towers goes into slot 1 without growing the list.
    // Index 2000000000 must be refused before any resizing, since growing to it would ask for two
    // billion strings.
    ASSERT_EQ(core->Battle().townDefenceEffects.size(), 4u) << "index 3 grows the list to four";
    EXPECT_TRUE(core->Battle().townDefenceEffects[0].IsEmpty());
    EXPECT_STREQ(core->Battle().townDefenceEffects[1].GetText(), "Towers");
    EXPECT_STREQ(core->Battle().townDefenceEffects[3].GetText(), "Walls");
    EXPECT_TRUE(log.Contains("broken statement 'town_defence_effect' skipped"))
        << "a negative or huge index grows nothing";
}

TEST_F(ArenaList, SplashLinesKeepTheirKindWordsExactlyAndEatTheirTail)
{
    // After the side come three tokens, the kind word, two more tokens and the picture. What
    // follows is the tail: a block is eaten up to its matching brace even when nested, otherwise
    // one token goes. In the third line that token is the word music, so "eaten.ogg" is left
    // without its statement and never reaches the battle music.
    ASSERT_TRUE(Read("arena_splash_screen Empire a b c plane d e \"p.t\" { x { y } z }\n"
                     "arena_splash_screen empire a b c Plane d e \"q.t\" ;\n"
                     "arena_splash_screen legions a b c town d e \"t.t\" music \"eaten.ogg\"\n"
                     "music \"kept.ogg\"\n"));
    // Three lines give two entries, because the side is compared without regard to case while the
    // kind word is compared exactly. Kind 0 stands for plane, 2 for town and 3 for a word that is
    // not known.
    ASSERT_EQ(core->Battle().arenaSplashes.size(), 2u);
    EXPECT_STREQ(core->Battle().arenaSplashes[0].side.GetText(), "empire");
    ASSERT_EQ(core->Battle().arenaSplashes[0].screens.size(), 2u) << "a key met again appends to its entry";
    EXPECT_EQ(core->Battle().arenaSplashes[0].screens[0].kind, 0);
    EXPECT_EQ(core->Battle().arenaSplashes[0].screens[1].kind, 3) << "\"Plane\" is no \"plane\"";
    EXPECT_EQ(core->Battle().arenaSplashes[1].screens[0].kind, 2);
    EXPECT_EQ(Names(core->Battle().battleMusic), "kept.ogg")
        << "the token after a line is read and ignored (here \"music\"), the next one is a statement again";
}

TEST_F(ArenaList, TheSampleListReadsWhole)
{
    // A second file service on the sample data takes the place of the fixture's temporary folder
    // until the end of this test. The list is then read under its default name.
    ZP_IO_SERVICE sample{(SourceDir() + "/data").c_str()};
    ScopedGlobal<ZP_IO_SERVICE> useSample{g_ioService, &sample};
    core->Battle().ReadArenaList();
    EXPECT_FALSE(log.Contains("broken statement"));
    // A lower bound lets arenas be added to the sample without touching this test, while the town
    // effects and the battle music are counted exactly.
    EXPECT_GE(core->Battle().arenaList.size(), 4u);
    EXPECT_EQ(core->Battle().townDefenceEffects.size(), 2u);
    EXPECT_EQ(core->Battle().battleMusic.size(), 1u);
    for (const MRVARENAENTRY& entry : core->Battle().arenaList)
    {
        SCOPED_TRACE(entry.name.GetText());
        // A negative value means that nothing was opened, so the handle is closed only after a
        // successful open. The loop goes on after a failure and reports each missing scene under
        // its arena's name.
        const ZP_IO_HANDLE handle = sample.OpenResource(entry.scene.GetText());
        EXPECT_GE(handle.value, 0) << "the arena's scene opens";
        if (handle.value >= 0)
            sample.CloseResource(handle.value, handle.kind);
    }
    // The pictures sit one level deeper, grouped by side, and get the same open and close check as
    // the scenes.
    for (const MRVARENASPLASHSIDE& side : core->Battle().arenaSplashes)
        for (const MRVARENASPLASH& splash : side.screens)
        {
            SCOPED_TRACE(splash.screen.GetText());
            const ZP_IO_HANDLE handle = sample.OpenResource(splash.screen.GetText());
            EXPECT_GE(handle.value, 0) << "the picture opens";
            if (handle.value >= 0)
                sample.CloseResource(handle.value, handle.kind);
        }
}

TEST_F(ArenaList, SelectionMatchesTypeRaceCodeAndTime)
{
    // The first two arenas both fit elves on a plane and differ in time and code, so those two
    // decide between them. The third has no type, and the last has neither time nor code.
    ASSERT_TRUE(Read("arena any { scene \"any.scene\" playside \"*\" type plane time noon code 1 }\n"
                     "arena elves { scene \"elves.scene\" playside elves type Plane time morning code 2 }\n"
                     "arena bare { scene \"bare.scene\" playside \"*\" }\n"
                     "arena lake { scene \"lake.scene\" playside undead type water }\n"));
    // A null time leaves the time out of the comparison, and withCode false passes a null code
    // pointer, so the local code keeps its 0. With elves, plane and code 2 the first arena fits
    // race and type but has code 1, which leaves the second. With evening neither noon nor morning
    // fits, so the first arena of the list is taken.
    const struct
    {
        const char* side;
        const char* type;
        const char* time;
        bool withCode;
        int32_t code;
        const char* scene;
        int32_t codeAfter;
    } cases[] = {
        {"legions", "plane", "noon", false, 0, "any.scene", 0},    // "*" matches every race
        {"Elves", "PLANE", "morning", false, 0, "elves.scene", 0}, // case is ignored
        {"elves", "plane", nullptr, true, 2, "elves.scene", 2},    // the code stays
        {"dwarves", "", nullptr, false, 0, "bare.scene", 0},       // empty only with empty
        {"undead", "water", nullptr, false, 0, "lake.scene", 0},
        {"undead", "dungeon", nullptr, true, 9, "any.scene", 0},   // nothing: the first, code 0
        {"elves", "plane", "evening", false, 0, "any.scene", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.side) + " " + c.type);
        int32_t code = c.code;
        const CString scene = core->Battle().SelectArena(c.side, c.type, c.withCode ? &code : nullptr, c.time);
        EXPECT_STREQ(scene.GetText(), c.scene);
        EXPECT_EQ(code, c.codeAfter);
    }
    EXPECT_TRUE(log.Contains("mo matching arenas found: 'undead', 'dungeon'"));
    EXPECT_TRUE(log.Contains("select default arena"));
}

TEST_F(ArenaList, EqualArenasAreDrawnAboutEquallyAndAnEmptyListDrawsNothing)
{
    // One arena fits neutral through the star and the other by name. Both must count as equal
    // candidates, with no preference for the exact name.
    ASSERT_TRUE(Read("arena one { scene \"one.scene\" playside \"*\" type plane }\n"
                     "arena two { scene \"two.scene\" playside neutral type plane }\n"));
    // The fixed seed makes the thousand draws the same in every run. Half of them, 500, are
    // expected for each arena, and the bounds of 400 and 600 lie more than six standard deviations
    // away.
    crt_srand(1234);
    int32_t first = 0;
    for (int i = 0; i < 1000; ++i)
        first += core->Battle().SelectArena("neutral", "plane", nullptr, nullptr) == "one.scene" ? 1 : 0;
    EXPECT_GT(first, 400);
    EXPECT_LT(first, 600);
    crt_srand(77);
    // The draw is looked at first and the seed set again, so the selection sees the same number.
    // With two candidates a draw below 16384 gives index 0 and a higher one index 1.
    const int32_t draw = crt_rand();
    crt_srand(77);
    EXPECT_STREQ(core->Battle().SelectArena("neutral", "plane", nullptr, nullptr).GetText(),
                 RandIndex(draw, 2) == 0 ? "one.scene" : "two.scene")
        << "index = rand() x count / 32768";

    // A list with nothing but music still empties the arenas of the read before it.
    ASSERT_TRUE(Read("music \"x.ogg\"\n"));
    int32_t code = 4;
    crt_srand(5);
    EXPECT_TRUE(core->Battle().SelectArena("neutral", "plane", &code, nullptr).IsEmpty());
    // The code tells the two failures apart: -1 for an empty list, 0 when arenas exist but none
    // fits and the first is taken.
    EXPECT_EQ(code, -1);
    EXPECT_TRUE(log.Contains("no arenas found"));
    crt_srand(5);
    const int32_t next = crt_rand();
    crt_srand(5);
    EXPECT_EQ(crt_rand(), next) << "no draw was taken";
}

TEST_F(ArenaList, TheLoadingPictureMatchesSideAndKindAndFallsBackToTheSide)
{
    ASSERT_TRUE(Read("arena_splash_screen empire a b c plane d e \"field.t\" {}\n"
                     "arena_splash_screen empire a b c town d e \"town.t\" {}\n"
                     "arena_splash_screen legions a b c town d e \"legion_town.t\" {}\n"));
    // The picture is asked for by unit id and the side comes from that unit. Its side is written
    // "Empire" while the list says "empire", so the lookup must ignore case.
    MRVUNIT knight;
    knight.SetSide("Empire");
    MRVUNIT raider;
    raider.SetSide("undead");
    Record().clear();
    EXPECT_TRUE(core->Battle().ArenaSplashScreen(knight.id, 2));
    EXPECT_EQ(SplashMessages(), std::vector<std::string>{"msg SplashScreen s:town.t"});
    Record().clear();
    // Kind 1 has no picture for this side, so one of its two pictures is taken. Either will do,
    // which is why the number of messages is checked below and not the name.
    crt_srand(3);
    EXPECT_TRUE(core->Battle().ArenaSplashScreen(knight.id, 1)) << "no dungeon picture: any of the side";
    EXPECT_TRUE(log.Contains("can't find splashscreen for playside '" + std::string(knight.side.GetText()) +
                             "' and type 1!"));
    ASSERT_EQ(SplashMessages().size(), 1u);
    EXPECT_FALSE(core->Battle().ArenaSplashScreen(raider.id, 0)) << "no picture of the side: nothing drawn";
    EXPECT_TRUE(log.Contains("can't find splashscreen for playside 'undead'!"));
    EXPECT_FALSE(core->Battle().ArenaSplashScreen(ZPUID(), 0));
}

TEST_F(ArenaList, OptionsComeFromTheSettingsAndTheCameraDistanceIsKept)
{
    // The start value 0x8E has the four option bits 0x02, 0x04, 0x08 and 0x80 set and no others. A
    // result of 0 therefore shows that each of them was cleared for want of its setting.
    core->coreFlags = 0x86 | 0x08;
    core->Battle().ReadArenaOptions();
    EXPECT_EQ(core->View().Bars().healthBarMode, 0);
    EXPECT_EQ(core->Battle().gridMode, 2) << "no ShowGrid: grid mode 2";
    EXPECT_EQ(core->coreFlags, 0u) << "settings that do not exist clear their bits";
    EXPECT_EQ(core->Battle().initiativeDecrement, -1);

    SetInt("ShowHealthBar", 2);
    SetInt("ShowGrid", 0);
    SetInt("ShowAutoCover", 0);
    SetInt("CameraAutoTrack", 1);
    // A setting of 3 must set one bit just as 1 does, not be copied into the flags.
    SetInt("CameraKinemat", 3);
    SetInt("ShowArenaPath", 1);
    SetInt("InitiativeDecrement", 5);
    // Bit 0x08 starts set to prove that a setting of 0 clears it. Bit 0x100 belongs to none of
    // these options and has to survive the read.
    core->coreFlags = 0x08 | 0x100;
    core->Battle().ReadArenaOptions();
    EXPECT_EQ(core->View().Bars().healthBarMode, 2);
    EXPECT_EQ(core->Battle().gridMode, 0);
    EXPECT_EQ(core->coreFlags, 0x100u | 0x02u | 0x04u | 0x80u) << "ShowAutoCover 0 clears its bit";
    EXPECT_EQ(core->Battle().initiativeDecrement, 5);

    ArenaCamera camera;
    camera.distance = 17.5f;
    // The core is lent a camera that lives on this test's stack. The pointer is taken back right
    // after the write, before the camera goes away.
    core->arenaCamera = &camera;
    core->View().Bars().healthBarMode = 1;
    core->Battle().gridMode = 1;
    // With 0x08 alone the auto cover is written as 1 and the camera tracking as 0. The path bit is
    // clear and the decrement is 9, so the old values 1 and 5 still found below prove that those
    // two settings were left alone.
    core->coreFlags = 0x08;
    core->Battle().initiativeDecrement = 9;
    core->Battle().WriteArenaOptions();
    core->arenaCamera = nullptr;
    // No line of this test creates the distance variable, so the found flag checks that it exists
    // after the write and not just that its value is right.
    bool found = false;
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("fCameraArenaCurrentDist", &found), 17.5f);
    EXPECT_TRUE(found);
    EXPECT_EQ(kernel.GetIntVar("ShowHealthBar", nullptr), 1);
    EXPECT_EQ(kernel.GetIntVar("ShowGrid", nullptr), 1);
    EXPECT_EQ(kernel.GetIntVar("ShowAutoCover", nullptr), 1);
    EXPECT_EQ(kernel.GetIntVar("CameraAutoTrack", nullptr), 0);
    EXPECT_EQ(kernel.GetIntVar("ShowArenaPath", nullptr), 1) << "not written back";
    EXPECT_EQ(kernel.GetIntVar("InitiativeDecrement", nullptr), 5) << "not written back";
}

} // namespace
