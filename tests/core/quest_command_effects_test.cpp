// Every quest command run in a mission script through the quest interpreter
// on a small world map of the game core, one table row a command: what the
// command changes in the game (units, sides, towns, shops, objectives, the
// camera, screens, music, quests), and for the commands that only trace,
// that nothing changes while their arguments are still read and checked.
// Then the script errors of wrong arguments and unknown names, after which
// the game goes on.
#include "core/core_test_support.h"
#include "base/binary_io.h"
#include "files/zp_io_service.h"
#include "net/zp_net_catalogue.h"
#include "game/scene/gmMRVAcMercenary.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/scene/gmMRVQuest.h"
#include "game/scene/gmMRVQuestRun.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game-scene/scene_test_support.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_translate.h"
#include "platform/dsound/dsound_control.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_service.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using core_test::TestScreen;

// A short wave file the music can be made from.
std::string ShortWave()
{
    // Writes a 32-bit value low byte first, as RIFF needs, whatever the byte order of the machine.
    // The data size 882 is 0x372, so it goes out as 72 03 00 00.
    auto u32 = [](std::string& out, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [](std::string& out, uint16_t v) {
        out += char(v & 0xFF);
        out += char(v >> 8);
    };
    // 441 mono frames at 44100 Hz are 10 ms of sound, 882 bytes at two bytes a frame.
    const uint32_t frames = 441;
    // The 16 bytes of a PCM format chunk, in their fixed order: format 1, one channel, sample
    // rate, bytes a second (44100 * 2 = 88200), bytes a frame and bits a sample. The last four
    // must agree with each other when one of them is changed.
    std::string fmt;
    u16(fmt, 1);
    u16(fmt, 1);
    u32(fmt, 44100);
    u32(fmt, 44100 * 2);
    u16(fmt, 2);
    u16(fmt, 16);
    std::string out = "RIFF";
    // The RIFF size counts everything after itself: the "WAVE" tag (4), the format chunk with its
    // header (8 + 16) and the data chunk with its header (8 + 882), 918 here for a file of 926
    // bytes. The literal below therefore holds both the "WAVE" tag and the "fmt " chunk name.
    u32(out, 4 + 8 + 16 + 8 + frames * 2);
    out += "WAVEfmt ";
    u32(out, 16);
    out += fmt;
    out += "data";
    u32(out, frames * 2);
    // Each sample is the byte pair 10 10, a constant level of 0x1010, so the length is even by
    // construction and no half sample is left.
    out.append(frames * 2, '\x10');
    return out;
}

// The world map of the commands: a 10 x 10 map explored by all, the empire
// played here (its turn), the legions by the computer; aldric (empire, with
// the squire in his party) on 11, morgath (legions) on 33, the scout
// (empire) on 44 and the summoned imp (legions) on 66; a town on 55, a
// shop on 12, an item pile on 20 and a mercenary camp on 21; the texts, a
// sound service and the screens the commands open.
class QuestCommandWorld : public WorldMapSceneTest
{
public:
    // The scripts in the table write these hexes as plain numbers (55, 12, 20, 21), so a change
    // here has to be made in the scripts too.
    static constexpr int32_t kTownHex = 55;
    static constexpr int32_t kShopHex = 12;
    static constexpr int32_t kPileHex = 20;
    static constexpr int32_t kCampHex = 21;

    // The using lines after the constructor make map and scene public here, since the lambdas of
    // the command table reach them from outside the class through a W&.
    QuestCommandWorld() : WorldMapSceneTest(10, 10) {}
    using WorldMapSceneTest::map;
    using WorldMapSceneTest::scene;

    // The base builds the core and the scene first; everything below adds to them. Files are
    // written before they are read, and object profiles and types exist before objects of those
    // types are placed.
    void SetUp() override
    {
        WorldMapSceneTest::SetUp();
        scene().FindPlaySide("empire")->playerType = 1;
        scene().FindPlaySide("legions")->playerType = 0;
        scene().CurrentSide = "empire";
        core().AttachListener(&trace);
        // The effect that the AddEffect and AddEffectParty scripts name. It has to be on disk
        // before ReadProfiles goes through the folder.
        effectFolder.Write("poison.effect", "effect poison { duration_turns 3 debuff curse 5 }");
        effects.ReadProfiles(effectFolder.Path().c_str());
        folder.Write("theme.wav", ShortWave());
        folder.Write("resources/Dialogs/scout_talk.dlg", "dialog\n");
        // The file service is made here and not as a plain member, because it takes the path of
        // the folder filled above; the scoped global then puts it in g_ioService, and the text
        // file below is loaded by its bare name.
        files = std::make_unique<ZP_IO_SERVICE>(folder.Path().c_str());
        useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
        // The one translated name of this world: SetUnicName is given the key Name_Old_Cache and
        // its row expects the text "The Old Cache" on the pile.
        folder.Write("names.txt", "Name_Old_Cache \"The Old Cache\"\n");
        ASSERT_TRUE(texts.LoadTextFile("names.txt"));

        for (const char* name : {"MessageBoxInterface", "FetchVeteranInterface", "DialogInterface", "HelpInterface"})
            screens.push_back(std::make_unique<TestScreen>(name, 0));
        // The first screen is MessageBoxInterface, so the order of the names in the loop above
        // matters to this line.
        screens[0]->messageAnswer = 1;
        core().Screens().InitInterfaces();

        core().mapObjectDatabase = &profiles;
        // Each text is one profile: its id, and the action class that decides what kind of object
        // is made from it. Town() and Shop() later cast the placed objects to the classes that
        // "town" and "shop" give.
        for (const char* text : {"id market\naction_class shop\n", "id pile\naction_class item\n",
                                 "id camp\naction_class mercenary\n", "id keep\naction_class town\n",
                                 "id crate\naction_class item\n", "id well\naction_class item\n"})
        {
            // A fresh parser for each text, with the keywords registered before the statements are
            // read.
            ZP_PARSER parser;
            gmMRVMapObjectDatabase::RegisterKeywords(parser);
            parser.SetText(text, -1);
            parser.SetLineMode(true);
            profiles.ReadStatements(parser);
        }
        for (const char* model : {"market", "pile", "camp", "keep", "crate", "well"})
        {
            // Ties a map object type to its profile: type "crate_type" has profile "crate".
            // Scripts use both names, AddMapObject the type and AddContainer the profile.
            ZPHexObjectType& type = map->config.objectTypes.AddNew();
            type.name = (std::string(model) + "_type").c_str();
            type.profile = model;
        }
        // Asserted, because the rows dereference these objects through At, Shop and Town, some
        // without a check of their own.
        ASSERT_TRUE(scene().AddMapObjectAt(kShopHex, "market_type", 0));
        ASSERT_TRUE(scene().AddMapObjectAt(kPileHex, "pile_type", 0));
        ASSERT_TRUE(scene().AddMapObjectAt(kCampHex, "camp_type", 0));
        ASSERT_TRUE(scene().AddMapObjectAt(kTownHex, "keep_type", 0));
        // Both items have level 2 and differ in type, so AddShopLevelItem(12, 2, "weapon") can
        // find the blade only by looking at the type as well as the level.
        for (const char* id : {"potion", "blade"})
            world.AddItem(id, std::string(id) == "potion" ? MRV_ITEM_POTION : MRV_ITEM_WEAPON).level = 2;
        // A unit description without a unit: MakeUnit, AddUnit and AddUnitToMercenary make their
        // units from it.
        world.AddDesc("hireling");

        MRVUNIT& aldric = Place("aldric", "empire", 11);
        // The squire is made but not placed: he shares hex 11 with aldric as a member of his
        // party. The rows that take him out of the party, and the AddUnit row that counts two
        // members, start from this one member.
        MRVUNIT& squire = world.Make("squire", "squire", "empire", 11);
        aldric.AddPartyMember(&squire);
        Place("morgath", "legions", 33);
        Place("scout", "empire", 44);
        // The summon flag is what sets the imp apart from morgath, who is on the same side; the
        // KillSummon row relies on that.
        Place("imp", "legions", 66).summon = true;

        // A second quest for the commands that act on a quest by name, since the script itself
        // runs as quest "s". Its links are numbered from 0, so "second" is link 1 in the
        // SetQuestLink row.
        HexmapQuest& other = map->quests.AddNew();
        other.name = "other";
        other.links.AddNew().name = "first";
        other.links.AddNew().name = "second";

        MRVTRIGGERZONE& zone = scene().TriggerZones.AddNew();
        zone.name = "border";
        zone.hexes.Add(45);

        // Drops what building the world has traced, so that later counts do not include it.
        TraceOf(core()).ClearRecords();
    }
    // The core belongs to the base class and outlives the members declared here, so its pointers
    // to the profiles and the trace are cleared before those members are destroyed. The scene is
    // emptied first, while both are still attached.
    void TearDown() override
    {
        core().Sound().StopMusic();
        scene().Clear();
        core().mapObjectDatabase = nullptr;
        core().AttachListener(nullptr);
        WorldMapSceneTest::TearDown();
    }

    GMMRVCORE& core() { return world.core; }
    // Null when the scene has no unit of that name, which is how the DeleteUnit row sees that
    // morgath is gone. Side and Shop dereference at once instead and need a name or object that
    // exists.
    MRVUNIT* U(const char* name) { return scene().FindUnitByUnicName(name); }
    MRV_PLAYSIDE& Side(const char* name) { return *scene().FindPlaySide(name); }
    GMMRVActionClass* At(int32_t hex) { return scene().GetMapObjectAtHex(hex); }
    // Null both when the hex is empty and when its object is no town, so the rows assert it before
    // they read a field.
    MRVTOWN* Town() { return dynamic_cast<MRVTOWN*>(At(kTownHex)); }
    MRVAC_SHOP& Shop() { return *dynamic_cast<MRVAC_SHOP*>(At(kShopHex)); }
    TestScreen& Screen(const char* name)
    {
        for (auto& screen : screens)
            if (screen->Name() == name)
                return *screen;
        // A wrong name fails the test but still gives back a real screen, so the caller's
        // reference is valid and the remaining checks run.
        ADD_FAILURE() << "no screen " << name;
        return *screens[0];
    }
    bool Open(const char* name) { return core().Screens().IsInterfaceOpen(name); }
    // Needs a Run before it: quest "s" is made by the first Run, and without it there is nothing
    // to dereference.
    HexmapQuest& Q() { return *scene().FindQuest("s"); }
    // The events of that name posted, as "param1 param2 param3".
    std::vector<std::string> Events(const char* name)
    {
        // In the order they were posted. An empty second parameter still leaves both of its
        // spaces, so a kill of morgath reads "morgath  0" with two spaces, while a payment reads
        // "empire gold 500".
        std::vector<std::string> out;
        for (const MRVSCRIPTEVENT& e : scene().Events)
            if (e.name.EqualNoCase(name))
                out.push_back(std::string(e.param1.GetText()) + " " + e.param2.GetText() + " " +
                              std::to_string(e.param3));
        return out;
    }
    // The script as quest "s"; false when it stopped with an error.
    bool Run(const std::string& script)
    {
        // The quest is made once and used again by later runs of the same test, so its hold state
        // and context carry over from one script to the next.
        if (!scene().FindQuest("s"))
            map->quests.AddNew().name = "s";
        return scene().ExecuteQuestScript(script.c_str(), scene().FindQuest("s"));
    }
    std::string Errors() const { return log.Text(); }

    // A sound service on the recording back end, found by the core by its
    // class name, and a program folder with one short track.
    void StartSound()
    {
        // The options count only while the scoped object lives, so the service has to be made
        // before this function returns.
        DsOptions options;
        options.backend = DsBackendKind::Recording;
        DsScopedOptions scoped(options);
        // The kernel makes the service and initialises it.
        sound = static_cast<SoundService*>(kernel.GetService("SoundService"));
        // A failed assertion leaves only this function, not the test that called it, so the steps
        // after StartSound still run.
        ASSERT_NE(sound, nullptr);
    }

    // The order of these members matters. Each scoped global stands after the object it points to,
    // so it is destroyed first, and the kernel stands after the compiler whose address it takes.
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    TRANSLATE texts;
    ScopedGlobal<TRANSLATE> useTexts{g_translate, &texts};
    CoreTrace trace;
    gmMRVMapObjectDatabase profiles;
    core_test::DetachedGameScreens detached;
    std::vector<std::unique_ptr<TestScreen>> screens;
    TempDir folder;
    TempDir effectFolder;
    gmMRVEffectManager effects;
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    // Stays null until StartSound; the kernel hands the pointer out and nothing here deletes it.
    SoundService* sound = nullptr;
    GMMRVFXMANAGER fx;
    // Declared last, so it starts to capture when the other members exist; what SetUp logs is
    // captured too.
    LogCapture log;
};

using W = QuestCommandWorld;

// One command: its script, what the world needs first (none for nothing)
// and what the test checks after the run.
struct CommandCase
{
    // Also the name of the generated test, so it must be unique in the table and hold only
    // letters, digits and underscores. The table test compares it with the language's keyword
    // without regard to case.
    const char* keyword;
    const char* script;
    // Runs after SetUp and before the script. It puts in place what the command is to undo or
    // needs to find, such as an active unit, a path or playing music.
    std::function<void(W&)> before;
    std::function<void(W&)> check;
};

// A class of its own, so that only the table test takes a parameter and the plain tests can go on
// using QuestCommandWorld directly.
class QuestCommandEffects : public QuestCommandWorld, public ::testing::WithParamInterface<CommandCase>
{
};

// Called when the tests are registered and again by the table test, in both cases without a world.
// A row can therefore hold no unit or object; it gets the world as W& when it runs. The lambdas
// capture nothing and are copied into the rows, so none of them refers back to this function.
std::vector<CommandCase> CommandCases()
{
    auto nothing = [](W&) {};
    // The commands that change nothing: every unit, side and screen as it was.
    auto unchanged = [](W& w) {
        // A sample of the state other commands are seen to change: money, place, side, screens,
        // events and game mode. The values are those SetUp leaves, so a change to the world there
        // must be followed here.
        EXPECT_EQ(w.Side("empire").GetResource("gold"), 0);
        EXPECT_EQ(w.U("aldric")->hex, 11);
        EXPECT_EQ(w.U("morgath")->side, CString("legions"));
        EXPECT_TRUE(w.core().Screens().openScreens.IsEmpty());
        EXPECT_TRUE(w.scene().Events.IsEmpty());
        EXPECT_EQ(w.core().gameMode, MRV_GAME_MODE_WORLD_MAP);
    };
    return {
        {"MessageBox", "MessageBox(\"Msg_Found\", \"Msg_HLChest\")", nothing,
         [](W& w) {
             EXPECT_TRUE(w.Open("MessageBoxInterface"));
             // The screen gets the arguments in the other order: the script's second text comes
             // first in the message, its first text second.
             EXPECT_EQ(w.Screen("MessageBoxInterface").lastMessage, "s:Msg_HLChest s:Msg_Found u:1 u:0");
         }},
        {"OpenDialog", "OpenDialog(\"vale_elder\")", nothing,
         [](W& w) {
             EXPECT_TRUE(w.Open("DialogInterface"));
             EXPECT_EQ(w.Screen("DialogInterface").lastMessage, "s:vale_elder");
         }},
        {"PlayMusic", "PlayMusic(\"theme.wav\")", [](W& w) { w.StartSound(); },
         [](W& w) { EXPECT_EQ(std::string(w.core().Sound().GetMusicTrack().GetText()), "theme.wav") << w.Errors(); }},
        {"MapComplete", "MapComplete(\"victory\") IncCounter(\"after\")", nothing,
         [](W& w) {
             // Run still has to return true for this row: a script that ends early because the map
             // is over has not failed.
             EXPECT_EQ(w.core().gameMode, MRV_GAME_MODE_MAP_COMPLETE);
             EXPECT_TRUE(w.core().missionVictory);
             EXPECT_TRUE(w.Events("Counter").empty()) << "the run ends";
         }},
        {"FetchVeteran", "FetchVeteran(47)", nothing,
         [](W& w) {
             EXPECT_TRUE(w.Open("FetchVeteranInterface"));
             EXPECT_EQ(w.Screen("FetchVeteranInterface").lastMessage, "l:47");
         }},
        {"QuestComplete", "QuestComplete(\"other\")", nothing,
         [](W& w) {
             // The command only posts the event. The quest's own finished flag stays as it was,
             // unlike with SetQuestStatus, which sets it at once.
             EXPECT_EQ(w.Events("Quest Complete"), std::vector<std::string>{"other  0"});
             EXPECT_FALSE(w.scene().FindQuest("other")->state.finished);
         }},
        {"StartBattle", "StartBattle(\"aldric\", \"morgath\") IncCounter(\"after\")", nothing,
         [](W& w) {
             // Hold state 1 is a wait for time and 2 a wait for an event; 0 is no wait. The
             // IncCounter behind the command is the probe: while the script is held it does not
             // run, so no Counter event may appear.
             EXPECT_EQ(w.Q().state.holdState, 1) << "waits 0 s for the battle";
             EXPECT_EQ(w.trace.CountRecords("TryAttack"), 1u) << "the battle is asked for";
             EXPECT_TRUE(w.Events("Counter").empty());
         }},
        {"JoinUnit", "JoinUnit(\"aldric\", \"scout\")", nothing,
         [](W& w) { EXPECT_TRUE(w.U("aldric")->IsInParty(w.U("scout")->id)); }},
        {"SetQuestStatus", "SetQuestStatus(\"other\", 0)", nothing,
         [](W& w) {
             // Status 0 finishes the quest, so both fields have to change together.
             EXPECT_EQ(w.scene().FindQuest("other")->status, 0);
             EXPECT_TRUE(w.scene().FindQuest("other")->state.finished);
         }},
        {"SetScriptStatus", "SetQuestStatus(\"other\", 0) SetScriptStatus(\"other\", 1)", nothing,
         [](W& w) {
             // The script finishes the quest first, so that the cleared flag shows a change and
             // not just the state the quest began in.
             EXPECT_EQ(w.scene().FindQuest("other")->status, 1);
             EXPECT_FALSE(w.scene().FindQuest("other")->state.finished);
         }},
        {"MakeUnit", "MakeUnit(\"hireling\", \"empire\", 48, \"dawn_rider\")", nothing,
         [](W& w) {
             // The unit is looked up by the fourth argument, its own name, not by the description
             // "hireling" it is made from. The same name is stored as "newunit" in the context of
             // the quest that ran the script.
             MRVUNIT* made = w.U("dawn_rider");
             ASSERT_NE(made, nullptr);
             EXPECT_EQ(made->hex, 48);
             EXPECT_EQ(made->side, CString("empire"));
             EXPECT_EQ(std::string(w.Q().state.Context().GetString("newunit")), "dawn_rider");
         }},
        {"RemoveUnit", "RemoveUnit(\"squire\")", nothing,
         [](W& w) {
             // Removing a unit takes it out of its party and makes it neutral, but it still
             // exists. DeleteUnit is the command after which the scene no longer finds it.
             EXPECT_TRUE(w.U("aldric")->partyMembers.IsEmpty());
             ASSERT_NE(w.U("squire"), nullptr);
             EXPECT_EQ(w.U("squire")->side, CString("neutral"));
         }},
        {"DeleteUnit", "DeleteUnit(\"morgath\")", nothing,
         [](W& w) {
             EXPECT_EQ(w.U("morgath"), nullptr);
             EXPECT_EQ(w.Events("Kill Unit"), std::vector<std::string>{"morgath  0"});
         }},
        {"UnlinkUnit", "UnlinkUnit(\"squire\", \"empire\", 22)", nothing,
         [](W& w) {
             EXPECT_TRUE(w.U("aldric")->partyMembers.IsEmpty());
             ASSERT_NE(w.U("squire"), nullptr);
             // He stood on 11 inside aldric's party; now he stands by himself on the hex the
             // script gave.
             EXPECT_EQ(w.U("squire")->hex, 22);
         }},
        {"MoveUnit", "MoveUnit(\"scout\", 46)", nothing, [](W& w) { EXPECT_EQ(w.U("scout")->hex, 46); }},
        {"MoveUnitAt", "MoveUnitAt(44, 46)", nothing, [](W& w) { EXPECT_EQ(w.U("scout")->hex, 46); }},
        {"UnitOff", "UnitOff(\"scout\", 1)", nothing, [](W& w) { EXPECT_TRUE(w.U("scout")->removed); }},
        {"AddMapObject", "AddMapObject(\"crate_type\", 70)", nothing,
         [](W& w) {
             ASSERT_NE(w.At(70), nullptr);
             EXPECT_EQ(std::string(w.At(70)->profileName.GetText()), "crate");
         }},
        {"ClearNodeObject", "ClearNodeObject(20)", nothing, [](W& w) { EXPECT_EQ(w.At(W::kPileHex), nullptr); }},
        {"SetUnitDialog", "SetUnitDialog(\"scout\", \"scout_talk\")", nothing,
         [](W& w) { EXPECT_NE(std::string(w.U("scout")->dialog.GetText()).find("scout_talk"), std::string::npos); }},
        {"SetCamera", "SetCamera(46, 2)", nothing,
         [](W& w) {
             // A camera command adds to the list of moves instead of moving the camera at once.
             // The second argument of SetCamera is the hold in seconds.
             ASSERT_EQ(w.map->camera.moves.GetCount(), 1u);
             EXPECT_FLOAT_EQ(w.map->camera.moves[0]->hold, 2.0f);
         }},
        {"MoveCamera", "MoveCamera(46, 1.5, 2)", nothing,
         [](W& w) {
             ASSERT_EQ(w.map->camera.moves.GetCount(), 1u);
             EXPECT_FLOAT_EQ(w.map->camera.moves[0]->duration, 1.5f);
         }},
        {"MoveCameraBack", "MoveCamera(46, 1) MoveCameraBack(2)", nothing,
         [](W& w) {
             // Moves queue up: the way there is move 0 and the way back move 1, each with its own
             // duration.
             ASSERT_EQ(w.map->camera.moves.GetCount(), 2u);
             EXPECT_FLOAT_EQ(w.map->camera.moves[1]->duration, 2.0f);
         }},
        {"Camera", "Camera(\"intro\", 3, 46)", nothing,
         [](W& w) {
             ASSERT_EQ(w.map->camera.moves.GetCount(), 1u);
             EXPECT_EQ(std::string(w.core().Script().GetScriptCameraId().GetText()), "intro");
         }},
        {"SetQuestLink", "SetQuestLink(\"other\", \"second\")", nothing,
         [](W& w) { EXPECT_EQ(w.scene().FindQuest("other")->activeLink, 1); }},
        {"PlayFX", "PlayFX(\"\", 46)", nothing, [](W& w) { EXPECT_FALSE(w.fx.GetCache().empty()); }},
        {"PlayFXOnUnit", "PlayFXOnUnit(\"\", \"scout\")", nothing,
         [](W& w) { EXPECT_FALSE(w.fx.GetCache().empty()); }},
        {"GrassWave", "GrassWave(46, 2, 0.5, 1)", nothing, unchanged},
        {"DelObjective", "AddObjectiveID(\"obj\", \"Objective_A\", 0) DelObjective(\"obj\")", nothing,
         [](W& w) { EXPECT_EQ(w.core().View().Objectives().Find("obj"), nullptr); }},
        {"AddObjectiveID", "AddObjectiveID(\"obj\", \"Objective_A\", 1)", nothing,
         [](W& w) {
             ASSERT_NE(w.core().View().Objectives().Find("obj"), nullptr);
             // The third argument works against the field: 1 clears main.
             EXPECT_FALSE(w.core().View().Objectives().Find("obj")->main) << "secondary";
         }},
        {"UpdateObjectiveID", "AddObjectiveID(\"obj\", \"Objective_A\", 0) UpdateObjectiveID(\"obj\", \"Objective_B\")",
         nothing,
         [](W& w) {
             ASSERT_NE(w.core().View().Objectives().Find("obj"), nullptr);
             EXPECT_EQ(std::string(w.core().View().Objectives().Find("obj")->textId.GetText()), "Objective_B");
         }},
        {"Walk", "Walk(\"scout\", 46)", nothing, [](W& w) { EXPECT_EQ(w.U("scout")->targetHex, 46); }},
        {"WalkAt", "WalkAt(44, 46)", nothing, [](W& w) { EXPECT_EQ(w.U("scout")->targetHex, 46); }},
        {"OpenFog", "OpenFog(46, 2)", nothing,
         [](W& w) {
             EXPECT_EQ(w.core().World().fogHex, 46);
             // The CloseFog row opens the same fog and expects this timer to be 0 again.
             EXPECT_GT(w.core().World().fogTimer, 0.0f);
         }},
        {"OpenBriefing", "OpenBriefing(\"Briefing_Vale\")", nothing, unchanged},
        {"Wait", "Wait(250) IncCounter(\"after\")", nothing,
         [](W& w) {
             EXPECT_EQ(w.Q().state.holdState, 1);
             // Wait counts in milliseconds and the quest holds in seconds, so 250 becomes 0.25.
             // The ScreenFade commands take seconds already, and 0.5 stays 0.5.
             EXPECT_FLOAT_EQ(w.Q().state.holdDelay, 0.25f);
         }},
        {"WaitEvent", "WaitEvent(\"Dialog Complete\", \"vale_elder\") IncCounter(\"after\")", nothing,
         [](W& w) {
             // The script names the event and its first parameter; both must be kept with the
             // quest, because the wait goes on after Run has returned.
             EXPECT_EQ(w.Q().state.holdState, 2);
             EXPECT_EQ(std::string(w.Q().state.waitEvent.param1.GetText()), "vale_elder");
             EXPECT_TRUE(w.Events("Counter").empty());
         }},
        {"SetCameraOnUnit", "SetCameraOnUnit(\"scout\", 2)", nothing,
         [](W& w) {
             ASSERT_EQ(w.map->camera.moves.GetCount(), 1u);
             EXPECT_FLOAT_EQ(w.map->camera.moves[0]->hold, 2.0f);
         }},
        {"MoveCameraOnUnit", "MoveCameraOnUnit(\"scout\", 1.5)", nothing,
         [](W& w) {
             ASSERT_EQ(w.map->camera.moves.GetCount(), 1u);
             EXPECT_FLOAT_EQ(w.map->camera.moves[0]->duration, 1.5f);
         }},
        {"UnitAttack", "UnitAttack(\"scout\", \"imp\")", nothing,
         [](W& w) {
             // Asserted before element 0 is read; the log is printed because a refused order
             // leaves only an empty list behind.
             ASSERT_FALSE(w.U("scout")->actionStates.IsEmpty()) << w.Errors();
             EXPECT_EQ(w.U("scout")->actionStates[0].type, MRV_STATE_ORDERED_ATTACK);
             // 66 is where the imp stands: the order takes its target hex from the unit named.
             EXPECT_EQ(w.U("scout")->targetHex, 66);
         }},
        {"AddItem", "AddItem(\"aldric\", \"potion\")", nothing,
         [](W& w) { EXPECT_EQ(w.U("aldric")->CountItem("potion"), 1); }},
        {"PlayAnimation", "PlayAnimation(\"scout\", \"cheer\")", nothing,
         [](W& w) { EXPECT_EQ(std::string(w.U("scout")->animationRequest.GetText()), "cheer"); }},
        {"FadeUnit", "FadeUnit(\"scout\", 500, 1)", nothing, [](W& w) { EXPECT_NE(w.U("scout")->fadeMode, 0); }},
        {"RotateUnit", "RotateUnit(\"scout\", \"morgath\")", nothing,
         [](W& w) { EXPECT_EQ(w.U("scout")->targetHex, 33); }},
        {"AddContainer", "AddContainer(\"crate\", 71, \"potion\")", nothing,
         [](W& w) {
             ASSERT_NE(w.At(71), nullptr);
             EXPECT_EQ(w.At(71)->GetItemCount(), 1u);
         }},
        {"RemoveItem", "AddItem(\"aldric\", \"potion\") RemoveItem(\"aldric\", \"potion\")", nothing,
         [](W& w) { EXPECT_EQ(w.U("aldric")->CountItem("potion"), 0); }},
        {"AddObjectItem", "AddObjectItem(20, \"potion\")", nothing,
         [](W& w) { EXPECT_EQ(w.At(W::kPileHex)->GetItemCount(), 1u); }},
        {"RemoveObjectItem", "AddObjectItem(20, \"potion\") RemoveObjectItem(20, \"potion\")", nothing,
         [](W& w) { EXPECT_EQ(w.At(W::kPileHex)->GetItemCount(), 0u); }},
        {"MoveToObject", "MoveToObject(\"scout\", 55)", nothing,
         [](W& w) {
             // Looked up through the unit class and not through U, which asks the scene. The town
             // is then known by its object id, which the unit keeps as its holder.
             const MRVUNIT* scout = MRVUNIT::FindByUnitId("scout");
             ASSERT_NE(scout, nullptr);
             EXPECT_EQ(scout->holder, w.At(W::kTownHex)->GetId()) << "inside the town";
         }},
        {"CameraShake", "CameraShake()", nothing,
         [](W& w) {
             // The command takes no arguments, so the shake has fixed values: one second, with
             // 0.25 as the vertical amplitude. An argument is a script error, as CameraShake(1)
             // shows in the test of wrong arguments.
             EXPECT_FLOAT_EQ(w.map->camera.shake.duration, 1.0f);
             EXPECT_FLOAT_EQ(w.map->camera.shake.amplitude.y, 0.25f);
         }},
        {"StopActiveUnit", "StopActiveUnit()",
         [](W& w) {
             // The unit is given a target and a path by hand, otherwise the empty path checked
             // afterwards would prove nothing.
             w.scene().SetActiveUnit(w.U("scout")->id);
             w.U("scout")->targetHex = 46;
             w.U("scout")->path.Add(45);
         },
         [](W& w) { EXPECT_TRUE(w.U("scout")->path.IsEmpty()); }},
        {"SetScriptCycled", "SetScriptCycled(\"other\", 3, \"s\")", nothing,
         [](W& w) {
             EXPECT_EQ(w.scene().FindQuest("other")->cycleCount, 3);
             EXPECT_EQ(std::string(w.scene().FindQuest("other")->cycleText.GetText()), "s");
         }},
        {"SetPartyHP", "SetPartyHP(\"scout\", 50)", nothing,
         [](W& w) { EXPECT_EQ(w.U("scout")->hp, w.U("scout")->GetMaxHp() / 2); }},
        {"ReleaseCamera", "SetCamera(46) ReleaseCamera()", nothing,
         [](W& w) {
             // The move stays in the list and only its hold drops to 0, so the count is still 1.
             ASSERT_EQ(w.map->camera.moves.GetCount(), 1u);
             EXPECT_FLOAT_EQ(w.map->camera.moves[0]->hold, 0.0f) << "the hold ends";
         }},
        {"OpenTown", "OpenTown(55)", nothing, [](W& w) { EXPECT_EQ(w.core().gameMode, MRV_GAME_MODE_TOWN_UNITS); }},
        {"ShopAddItem", "ShopAddItem(12, \"potion\")", nothing,
         [](W& w) {
             ASSERT_EQ(w.Shop().stock.GetCount(), 1u);
             // The largest 32-bit signed number; the script gives no count of its own.
             EXPECT_EQ(w.Shop().stock[0].count, 2147483647);
         }},
        {"TownLock", "TownLock(55)", nothing,
         [](W& w) {
             ASSERT_NE(w.Town(), nullptr);
             EXPECT_TRUE(w.Town()->locked);
         }},
        {"TownUnlock", "TownLock(55) TownUnlock(55)", nothing,
         [](W& w) {
             // The script locks the town before it unlocks it, so the cleared flag is a change
             // made by TownUnlock.
             ASSERT_NE(w.Town(), nullptr);
             EXPECT_FALSE(w.Town()->locked);
         }},
        {"TownName", "TownName(55, \"Name_Keep\")", nothing,
         [](W& w) {
             ASSERT_NE(w.Town(), nullptr);
             // Name_Keep has no line in names.txt, so the key itself is expected here; the
             // SetUnicName row uses a key that has one and expects its text.
             EXPECT_EQ(std::string(w.Town()->name.GetText()), "Name_Keep");
         }},
        {"PlayVideo", "PlayVideo(\"vale_end.wmv\")",
         [](W& w) {
             // Sound, music and an open screen come first, in this order, as music needs the
             // service. Without them the checks for silence and closed screens would hold even if
             // the command did nothing.
             w.StartSound();
             ASSERT_TRUE(w.core().Sound().PlayMusic("theme.wav", true, false));
             w.core().ShowInterface("HelpInterface", true);
         },
         [](W& w) {
             EXPECT_EQ(w.core().gameMode, MRV_GAME_MODE_VIDEO);
             EXPECT_TRUE(w.core().Screens().openScreens.IsEmpty()) << "every screen closed";
             EXPECT_TRUE(w.scene().Hidden) << "the world map hidden";
             EXPECT_FALSE(w.core().Sound().IsMusicPlaying()) << "the music stopped";
         }},
        {"SetUnitSide", "SetUnitSide(\"scout\", \"elves\")", nothing,
         [](W& w) { EXPECT_EQ(w.U("scout")->side, CString("elves")); }},
        {"CompleteObjective", "AddObjectiveID(\"obj\", \"Objective_A\", 0) CompleteObjective(\"obj\", 1)", nothing,
         [](W& w) {
             ASSERT_NE(w.core().View().Objectives().Find("obj"), nullptr);
             EXPECT_TRUE(w.core().View().Objectives().Find("obj")->state == 1);
         }},
        {"LockNextPlaySide", "LockNextPlaySide(1)", nothing,
         [](W& w) { EXPECT_TRUE(w.core().Turns().nextSideLock); }},
        {"MoveToGarrison", "MoveToGarrison(\"scout\", 55)", nothing,
         [](W& w) {
             ASSERT_NE(w.Town(), nullptr);
             // The garrison and the visitor are separate places in a town: MoveToGarrison fills
             // the garrison list, while MoveToGuest makes the unit the one GetLeader returns.
             EXPECT_EQ(w.Town()->garrison.GetCount(), 1u);
         }},
        {"AddShopLevelItem", "AddShopLevelItem(12, 2, \"weapon\")", nothing,
         [](W& w) {
             ASSERT_EQ(w.Shop().stock.GetCount(), 1u);
             // The potion has level 2 as well, so a stock of one blade shows that both the level
             // and the type were used.
             EXPECT_EQ(std::string(w.Shop().stock[0].name.GetText()), "blade");
         }},
        {"AddShopItem", "AddShopItem(12, \"blade\")", nothing,
         [](W& w) {
             ASSERT_EQ(w.Shop().stock.GetCount(), 1u);
             EXPECT_EQ(std::string(w.Shop().stock[0].name.GetText()), "blade");
         }},
        {"SetTerraform", "SetTerraform(\"legions\", 46, 1)", nothing,
         [](W& w) { EXPECT_EQ(w.map->GetCell(46).paintSet, GameLandKinds::RaceToLandLayer(MRV_RACE_LEGIONS)); }},
        {"CloseFog", "OpenFog(46, 2) CloseFog(46, 2)", nothing,
         [](W& w) { EXPECT_EQ(w.core().World().fogTimer, 0.0f) << "the scripted opening ends"; }},
        {"AddPerk", "AddPerk(\"scout\", \"perk_blade\", 1)", nothing, unchanged},
        {"SetAITargetLeader", "SetAITargetLeader(\"legions\", \"aldric\")", nothing, unchanged},
        {"SetAITargetPlaySide", "SetAITargetPlaySide(\"legions\", \"empire\")", nothing, unchanged},
        {"SetAITargetPlayHex", "SetAITargetPlayHex(\"legions\", 11)", nothing, unchanged},
        {"SetAITargetPlaySideCapital", "SetAITargetPlaySideCapital(\"legions\", \"empire\")", nothing, unchanged},
        {"AddUnit", "AddUnit(\"aldric\", \"hireling\", 3)", nothing,
         [](W& w) { EXPECT_EQ(w.U("aldric")->partyMembers.GetCount(), 2u); }},
        {"MoveToGuest", "MoveToGuest(\"scout\", 55)", nothing,
         [](W& w) {
             ASSERT_NE(w.Town(), nullptr);
             EXPECT_EQ(w.Town()->GetLeader(), w.U("scout"));
         }},
        {"SetAIType", "SetAIType(\"legions\", \"aggressive\")", nothing, unchanged},
        {"AddUnitToMercenary", "AddUnitToMercenary(\"hireling\", 21, 150, 2)", nothing,
         [](W& w) {
             auto* camp = dynamic_cast<MRVAC_MERCENARY*>(w.At(W::kCampHex));
             ASSERT_NE(camp, nullptr);
             ASSERT_EQ(camp->offers.GetCount(), 1u);
             // The price is the third argument of the script, 150.
             EXPECT_EQ(camp->offers[0]->price, 150);
             // The offered unit stands on no hex and in no party: the test
             // frees it.
             MRVUNIT* hireling = MRVUNIT::FromId(camp->offers[0]->id);
             ASSERT_NE(hireling, nullptr);
             w.scene().DeleteUnit(hireling, false);
         }},
        {"AIZoneActive", "AIZoneActive(\"border\", 1)", nothing,
         [](W& w) { EXPECT_EQ(w.scene().TriggerZones[0].kind, 1); }},
        {"AIZoneChangePlaySide", "AIZoneChangePlaySide(\"undead\", \"legions\", 1)", nothing,
         [](W& w) { EXPECT_EQ(w.scene().TriggerZones[0].races.GetCount(), 1u); }},
        {"AddResource", "AddResource(\"empire\", \"gold\", 500)", nothing,
         [](W& w) {
             // The side starts with no gold, so the total equals the amount added, and the event
             // carries the side, the resource and the same amount.
             EXPECT_EQ(w.Side("empire").GetResource("gold"), 500);
             EXPECT_EQ(w.Events("GetResource"), std::vector<std::string>{"empire gold 500"});
         }},
        {"KillSummon", "KillSummon()", nothing,
         [](W& w) {
             // The imp is still in the scene with no health left: the command kills but does not
             // delete. Morgath, on the same side but not summoned, keeps his health.
             ASSERT_NE(w.U("imp"), nullptr);
             EXPECT_EQ(w.U("imp")->hp, 0);
             EXPECT_GT(w.U("morgath")->hp, 0);
         }},
        {"PlayHelpVideo", "PlayHelpVideo(\"help_move\")", nothing,
         [](W& w) {
             EXPECT_TRUE(w.Open("HelpInterface"));
             EXPECT_NE(w.Screen("HelpInterface").lastMessage.find("help_move"), std::string::npos);
         }},
        {"UnitStory", "UnitStory(\"scout\", 1)", nothing, [](W& w) { EXPECT_TRUE(w.U("scout")->story); }},
        {"UnitImmortal", "UnitImmortal(\"scout\", 1)", nothing, [](W& w) { EXPECT_TRUE(w.U("scout")->immortal); }},
        {"UnitDontAttakSummon", "UnitDontAttakSummon(\"scout\", 1)", nothing,
         [](W& w) { EXPECT_EQ(w.U("scout")->flagWord & MRV_UNIT_FLAG_NO_SUMMON_ATTACK, MRV_UNIT_FLAG_NO_SUMMON_ATTACK); }},
        {"ActiveStartBattle", "ActiveStartBattle(\"morgath\")",
         [](W& w) { w.scene().SetActiveUnit(w.U("aldric")->id); },
         [](W& w) {
             // The same result as StartBattle, with the active unit as the attacker; the step
             // before the run makes aldric active for that.
             EXPECT_EQ(w.Q().state.holdState, 1);
             EXPECT_EQ(w.trace.CountRecords("TryAttack"), 1u);
         }},
        {"ActiveStartBattleEx", "ActiveStartBattleEx(\"morgath\", \"arena_vale\")",
         [](W& w) { w.scene().SetActiveUnit(w.U("aldric")->id); },
         [](W& w) {
             EXPECT_EQ(w.Q().state.holdState, 1);
             EXPECT_EQ(std::string(w.core().Battle().arenaFile.GetText()), "arena_vale");
         }},
        {"IncCounter", "IncCounter(\"wolves\", 2) IncCounter(\"wolves\")", nothing,
         [](W& w) { EXPECT_EQ(w.Events("Counter"), (std::vector<std::string>{"wolves  2", "wolves  3"})); }},
        {"SetUnicName", "SetUnicName(20, \"Name_Old_Cache\")", nothing,
         [](W& w) { EXPECT_EQ(std::string(w.At(W::kPileHex)->caption.GetText()), "The Old Cache"); }},
        {"AddItemToUnitAt", "AddItemToUnitAt(44, \"potion\")", nothing,
         [](W& w) { EXPECT_EQ(w.U("scout")->CountItem("potion"), 1); }},
        {"ScreenFadeOut", "ScreenFadeOut(0.5) IncCounter(\"after\")", nothing,
         [](W& w) {
             // Both fades hold the script for as long as they last, in the same way as Wait.
             EXPECT_EQ(w.Q().state.holdState, 1);
             EXPECT_FLOAT_EQ(w.Q().state.holdDelay, 0.5f);
         }},
        {"ScreenFadeIn", "ScreenFadeIn(0.25) IncCounter(\"after\")", nothing,
         [](W& w) {
             EXPECT_EQ(w.Q().state.holdState, 1);
             EXPECT_FLOAT_EQ(w.Q().state.holdDelay, 0.25f);
         }},
        {"LockInterface", "LockInterface", nothing, [](W& w) { EXPECT_TRUE(w.core().saveBlocked); }},
        {"UnlockInterface", "LockInterface UnlockInterface", nothing,
         [](W& w) { EXPECT_FALSE(w.core().saveBlocked); }},
        {"AddEffect", "AddEffect(\"squire\", \"poison\")", nothing,
         [](W& w) { EXPECT_TRUE(w.U("squire")->effects.GetCount() == 1u); }},
        {"AddEffectParty", "AddEffectParty(44, \"poison\")", nothing,
         [](W& w) { EXPECT_TRUE(w.U("scout")->effects.GetCount() == 1u); }},
    };
}

// Found by the test library through the namespace of the type, so it must stay next to
// CommandCase. A failed row then prints its script instead of the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << c.script;
}

TEST_P(QuestCommandEffects, TheCommandActsOnTheGame)
{
    // The steps are: prepare the world, clear the trace, run the script, look for script errors,
    // check. The expectations do not stop the test, so the row's own check runs even after a
    // failed script and shows how far it got.
    const CommandCase& c = GetParam();
    if (c.before)
        c.before(*this);
    // Cleared again after the preparation, so that counts such as one TryAttack cover the script
    // alone.
    TraceOf(core()).ClearRecords();
    // A script that is put on hold also returns true; false means a script error.
    EXPECT_TRUE(Run(c.script)) << c.script << "\n" << Errors();
    EXPECT_FALSE(log.Contains("Error in script")) << Errors();
    c.check(*this);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, QuestCommandEffects, ::testing::ValuesIn(CommandCases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.keyword); });

// The table holds each command of the language once.
TEST(QuestCommandEffectsTable, HoldsEveryCommandOnce)
{
    // The test goes by the interpreter's own list of commands, so a command added to the language
    // without a row here fails with 0 rows.
    const std::vector<CommandCase> cases = CommandCases();
    for (const QuestCommandInfo& command : GetQuestCommands())
    {
        size_t rows = 0;
        for (const CommandCase& c : cases)
            rows += strcasecmp(c.keyword, command.keyword) == 0 ? 1 : 0;
        EXPECT_EQ(rows, 1u) << command.keyword;
    }
    // The loop misses a row whose keyword is no command at all. With exactly one row for each
    // command, equal sizes leave no room for such a row.
    EXPECT_EQ(cases.size(), GetQuestCommands().size());
}

} // namespace

namespace {

// Wrong arguments stop the run with the script error and change nothing;
// unknown names are ignored; either way the next script runs as before.
TEST_F(QuestCommandWorld, BadArgumentsAndUnknownNamesLeaveTheGameGoingOn)
{
    struct Case
    {
        // Wrong arguments and unknown names are told apart by the second field alone; each script
        // is run as written, and some hold several commands.
        const char* script;
        // "" for a command that changes nothing without an error.
        const char* error;
    };
    // "missing ')'" stands for too few arguments after the first as well as for too many:
    // AddResource with two and CameraShake with one both give it. With no argument at all the
    // parser takes the closing bracket for the text, hence "')' is not a STRING". Quoting does not
    // matter for numbers: "many" fails because it is no integer.
    const Case cases[] = {
        {"AddResource(\"empire\", \"gold\")", "Error in script 's' at 1 : missing ')'"},
        {"AddResource(\"empire\", \"gold\", \"many\")", "Error in script 's' at 1 : 'many' is not an INTEGER"},
        {"AddResource(\"nobody\", \"gold\", 5)", ""},
        {"AddResource(\"empire\", \"stardust\", 5)", ""},
        {"MessageBox()", "Error in script 's' at 1 : ')' is not a STRING"},
        {"FetchVeteran(\"here\")", "Error in script 's' at 1 : 'here' is not an INTEGER"},
        {"CameraShake(1)", "Error in script 's' at 1 : missing ')'"},
        {"PlayVideo()", "Error in script 's' at 1 : ')' is not a STRING"},
        {"PlayMusic(\"missing.wav\")", ""},
        {"UnitStory(\"nobody\", 1) UnitImmortal(\"nobody\", 1) UnitDontAttakSummon(\"nobody\", 1)", ""},
        {"UnitImmortal(\"scout\")", "Error in script 's' at 1 : missing ')'"},
        {"UnitStory(\"scout\", \"yes\")", "Error in script 's' at 1 : 'yes' is not an INTEGER"},
        {"DeleteUnit(\"nobody\") AddItem(\"nobody\", \"potion\") MoveUnit(\"nobody\", 3)", ""},
        {"AddPerk(\"scout\", \"perk_blade\")", "Error in script 's' at 1 : missing ')'"},
        {"SetAIType(\"legions\")", "Error in script 's' at 1 : missing ')'"},
        {"SetAITargetPlayHex(\"legions\", \"north\")", "Error in script 's' at 1 : 'north' is not an INTEGER"},
        {"OpenBriefing()", "Error in script 's' at 1 : ')' is not a STRING"},
    };
    // The cases share one world, so a change one of them leaves behind would show in the checks of
    // that case and of those after it.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        // A new capture for each case; the fixture's log would still hold the errors of earlier
        // cases.
        LogCapture lines;
        const bool ran = Run(c.script);
        // An empty error text means the run must succeed, any other text that it must stop.
        EXPECT_EQ(ran, !*c.error);
        if (*c.error)
            EXPECT_TRUE(lines.Contains(c.error)) << lines.Text();
        else
            EXPECT_FALSE(lines.Contains("Error in script")) << lines.Text();
        EXPECT_EQ(Side("empire").GetResource("gold"), 0);
        EXPECT_FALSE(Open("MessageBoxInterface"));
        // The scout is named in cases that break off at the last argument, so this shows that a
        // command reads its arguments before it sets anything.
        EXPECT_FALSE(U("scout")->story || U("scout")->immortal);
        EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
        // A script stopped by an error leaves no wait behind that would hold up the next one.
        EXPECT_EQ(Q().state.holdState, 0);
    }
    // The game goes on: the next script acts.
    ASSERT_TRUE(Run("AddResource(\"empire\", \"gold\", 7) UnitStory(\"scout\", 1)"));
    // Exactly 7, so none of the failed payments to the empire has been added.
    EXPECT_EQ(Side("empire").GetResource("gold"), 7);
    EXPECT_TRUE(U("scout")->story);
}

} // namespace

namespace {

// The core takes a plain function for sending, which cannot carry a fixture along, so the running
// test leaves the address of its list here.
std::vector<std::vector<uint8_t>>* s_scriptSent = nullptr;

void CaptureScriptMessage(GMMRVCORE&, const uint8_t* message)
{
    // Null outside a network test, and then the message is dropped.
    if (s_scriptSent)
        s_scriptSent->emplace_back(message, message + LoadU32LE(message + 4));
}

// In a network game the machine on the local turn sends what its scripts
// do to the peers: the map's end (applied here too), the effect a script
// adds (after the objects sync) and the units a script deletes, whose
// network ids go with them.
class QuestCommandsInANetworkGame : public QuestCommandWorld
{
public:
    void SetUp() override
    {
        // The world is built as in a local game, and only then is the core switched to a network
        // game with this machine on turn.
        QuestCommandWorld::SetUp();
        s_scriptSent = &sent;
        core().Net().netSendGameMessage = &CaptureScriptMessage;
        core().networkGame = 1;
        core().localTurn = true;
        // The squire is not named, yet the deletion test expects a network id for him: adding
        // aldric covers his party.
        for (const char* name : {"aldric", "morgath", "scout"})
            ASSERT_TRUE(core().Net().Net_AddNetUnit(U(name)->id, true, false)) << name;
        // Anything sent while the units were added is dropped, so the tests count only the
        // messages of their own scripts.
        sent.clear();
    }
    void TearDown() override
    {
        // The recording and the network game end before the base empties the scene, so clearing it
        // adds nothing to the list and runs as in a local game.
        s_scriptSent = nullptr;
        core().networkGame = 0;
        QuestCommandWorld::TearDown();
    }
    // The messages sent, each as its type line (and the lines that follow
    // when asked).
    std::vector<std::string> Types()
    {
        std::vector<std::string> out;
        for (const std::vector<uint8_t>& m : sent)
        {
            std::vector<std::string> lines;
            std::string reason;
            // Each message is read back into text, so a message that cannot be decoded fails the
            // test here, whatever its type was expected to be.
            EXPECT_TRUE(ReadNetMessage(m.data(), uint32_t(m.size()), lines, reason)) << reason;
            out.push_back(lines.empty() ? "" : lines[0]);
        }
        return out;
    }
    std::vector<std::string> Lines(size_t index)
    {
        std::vector<std::string> lines;
        std::string reason;
        // An index past the end gives no lines instead of a bad read. The result of the decoding
        // is not checked here; Types does that.
        if (index < sent.size())
            ReadNetMessage(sent[index].data(), uint32_t(sent[index].size()), lines, reason);
        return lines;
    }
    std::vector<std::vector<uint8_t>> sent;
};

TEST_F(QuestCommandsInANetworkGame, TheMapsEndIsSentAndAppliedHere)
{
    ASSERT_TRUE(Run("MapComplete(\"victory\") IncCounter(\"after\")"));
    // One message and no more: the IncCounter after the end of the map neither runs nor sends.
    ASSERT_EQ(Types(), std::vector<std::string>{"type GMMRV_NM_MAP_COMPLETE"});
    // The empire is the current side set up for this world.
    EXPECT_NE(::testing::PrintToString(Lines(0)).find("empire"), std::string::npos) << "the side whose turn it is";
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_MAP_COMPLETE);
    EXPECT_TRUE(core().Net().netLocalWin) << "the winner plays here";
    EXPECT_TRUE(Events("Counter").empty());
}

TEST_F(QuestCommandsInANetworkGame, AMachineNotOnItsTurnLeavesTheMapsEndToTheActingOne)
{
    // The result of Run is left open in this test; what matters is that nothing is sent and the
    // mode does not change here either.
    core().localTurn = false;
    Run("MapComplete(\"victory\")");
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(core().gameMode, MRV_GAME_MODE_WORLD_MAP);
}

TEST_F(QuestCommandsInANetworkGame, AScriptsEffectFollowsTheObjectsSync)
{
    // Gives the sync something to send. The effect must come after it, so at least two messages
    // are expected.
    core().Net_MarkObjectChanged(U("morgath")->id);
    // The unit is given by name here and by its hex, 44, in the command table; the command takes
    // both. The last argument becomes param1 of the message.
    ASSERT_TRUE(Run("AddEffectParty(\"scout\", \"poison\", 1)"));
    const std::vector<std::string> types = Types();
    ASSERT_GE(types.size(), 2u);
    // The effect comes last; how many sync messages precede it is left open.
    EXPECT_EQ(types.back(), "type GMMRV_NM_UNIT_CMD.ADD_EFFECT");
    EXPECT_NE(types.front(), types.back()) << "the objects sync first";
    const std::string effect = ::testing::PrintToString(Lines(sent.size() - 1));
    // Printing the lines as a list escapes the quotes inside them, so the text searched for needs
    // a backslash before each quote.
    EXPECT_NE(effect.find("effect \\\"poison\\\""), std::string::npos) << effect;
    EXPECT_NE(effect.find("param1 1"), std::string::npos) << "show the effect: " << effect;
    EXPECT_NE(effect.find("param2 1"), std::string::npos) << "the party's: " << effect;
    // The effect is also applied here, and once only.
    EXPECT_EQ(U("scout")->effects.GetCount(), 1u);
}

TEST_F(QuestCommandsInANetworkGame, ADeletedUnitAndItsPartyLeaveThePeersAndTheNetworkIds)
{
    // Kept before the deletion, as there is no squire to ask afterwards.
    const int32_t squireId = U("squire")->networkId;
    ASSERT_GE(squireId, 0);
    // Scripts delete units outside network games only; the towns, the
    // computer opponent and the network layer delete them here too.
    ASSERT_TRUE(Run("DeleteUnit(\"morgath\")"));
    // The script ran without an error and the unit is still there: in a network game the command
    // is passed over.
    EXPECT_NE(U("morgath"), nullptr);
    core().Script().DeleteUnit(U("aldric"), nullptr, true);
    size_t deletions = 0;
    for (const std::string& type : Types())
        deletions += type == "type GMMRV_NM_DELETE_UNIT" ? 1 : 0;
    // The party goes with its leader, one message for each unit.
    EXPECT_EQ(deletions, 2u) << "the squire, then aldric";
    EXPECT_EQ(core().Net().Net_FindUnit(uint32_t(squireId)), nullptr);
    EXPECT_EQ(U("aldric"), nullptr);
}

} // namespace

namespace {

// The camera shakes only on the world map and in the arena; the flag
// commands clear what they set.
TEST_F(QuestCommandWorld, TheShakeWaitsForAMapOrArenaAndFlagsClearAgain)
{
    core().gameMode = MRV_GAME_MODE_TOWN_UNITS;
    // The script succeeds although nothing shakes: the wrong game mode is no script error.
    ASSERT_TRUE(Run("CameraShake()"));
    EXPECT_EQ(map->camera.shake.duration, 0.0f) << "not on the world map";
    core().gameMode = MRV_GAME_MODE_WORLD_MAP;
    ASSERT_TRUE(Run("CameraShake()"));
    EXPECT_FLOAT_EQ(map->camera.shake.duration, 1.0f);

    // A bit other than the summon one, set beforehand: after setting and clearing, the word must
    // be 0x80 again, which would fail if the command wrote the whole word.
    U("scout")->flagWord = 0x80;
    ASSERT_TRUE(Run("UnitStory(\"scout\", 1) UnitImmortal(\"scout\", 1) UnitDontAttakSummon(\"scout\", 1)"));
    // A second script, so the flags are cleared by a later run and not within the one that set
    // them.
    ASSERT_TRUE(Run("UnitStory(\"scout\", 0) UnitImmortal(\"scout\", 0) UnitDontAttakSummon(\"scout\", 0)"));
    EXPECT_FALSE(U("scout")->story);
    EXPECT_FALSE(U("scout")->immortal);
    EXPECT_EQ(U("scout")->flagWord, 0x80u) << "only the summon bit goes";
    // A party member is no world-map unit of its own: its flags stay.
    ASSERT_TRUE(Run("UnitStory(\"squire\", 1)"));
    // Like an unknown name, a party member is passed over without an error.
    EXPECT_FALSE(U("squire")->story);
}

} // namespace
