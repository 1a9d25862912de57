// The arena scene's battle field: battle start stores the arena's name, saves
// the paint sets and furnishes the field with the battle's named stream; the
// debug action saves the field's scheme and says so.
#include "game/core/gmMRVCore.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "hexmap/zp_hexmap_config.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_random.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr const char* kConfig = "hexmap_object \"stone\" { arenazone_ref \"z\" arenazone_ratio 3 }\n"
                                "hexmap_object \"node\" { profile \"sn_melee\" battle_param \"sn\" "
                                "arenazone_ref \"z\" arenazone_ratio_pn 1 }\n"
                                "arenazone \"z\" 0, 15, 0, 11\n"
                                "arenazonegroupratio 3, 100\n"
                                "arenazonegroupratio_pn 1, 100\n"
                                "arena_maxpowernodelimitratio 2, 100\n";

const char kArena[] = "Arenas\\arena_back_land_elves_01_noon";

// Keys the input service reads: a key is down while its flag is set.
bool g_down[256];
int16_t KeyState(int32_t key)
{
    return key >= 0 && key < 256 && g_down[key] ? int16_t(0x8000) : int16_t(0);
}
bool NotSwapped()
{
    return false;
}
void Cursor(int32_t& x, int32_t& y)
{
    x = y = 0;
}
const InputDevice kKeys{&KeyState, &NotSwapped, &Cursor, &Cursor};

class ArenaFieldStart : public ::testing::Test
{
protected:
    std::unique_ptr<ZPHexmap> MakeMap()
    {
        std::unique_ptr<ZPHexmap> map(new ZPHexmap());
        ReadHexmapIni(map->config, kConfig, int32_t(std::string(kConfig).size()), "hexmap.ini");
        map->hexSize = 1.0f;
        map->SetSize(16, 12);
        map->RebuildCellLinks();
        for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
            map->cells[cell].paintSet = int32_t(cell % 5);
        return map;
    }
    bool Recorded(const std::string& operation, const std::string& args) const
    {
        for (const CoreRecord& r : TraceOf(core).GetRecords())
            if (r.operation == operation && r.args == args)
                return true;
        return false;
    }

    ObjectRegistry registry;
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    LogCapture log;
    GMMRVCORE core;
    GMMRV_ARENA_SCENE arena;
};

TEST_F(ArenaFieldStart, BattleStartFurnishesTheFieldLikeTheGeneratorWithTheSameStream)
{
    CDynamicArray<uint32_t> key, kept;
    key.Add(17);
    key.Add(170);
    kept.Add(40);
    CDynamicArray<HexArenaPlacement> out;
    RANDOM battle("battle");
    battle.Sync(1234);
    EXPECT_FALSE(arena.StartBattleField(kArena, battle, out, key, kept, -1)) << "no hex map";
    EXPECT_TRUE(log.Contains("no hex map")) << log.Text();
    EXPECT_EQ(battle.GetDraws(), 0u);

    std::unique_ptr<ZPHexmap> map = MakeMap();
    arena.hexmap = map.get();
    ASSERT_TRUE(arena.StartBattleField(kArena, battle, out, key, kept, -1));
    EXPECT_STREQ(map->arenaFileName.GetText(), kArena);
    EXPECT_STREQ(arena.arenaName.GetText(), kArena);
    // Each cell saved its paint set and, with -1, keeps it.
    for (uint32_t cell = 0; cell < map->GetCellCount(); ++cell)
    {
        EXPECT_EQ(map->GetCell(cell).savedPaintSet, int32_t(cell % 5)) << cell;
        EXPECT_EQ(map->GetCell(cell).paintSet, int32_t(cell % 5)) << cell;
    }
    ASSERT_GT(out.GetCount(), 0u);
    for (const HexArenaPlacement& p : out)
        EXPECT_TRUE(p.cell != 17 && p.cell != 170 && p.cell != 40) << p.cell;

    // The generator alone on a fresh map with a stream synchronised alike
    // places the same, with as many draws.
    std::unique_ptr<ZPHexmap> again = MakeMap();
    again->arenaFileName = kArena;
    again->SaveCellPaintSets();
    RANDOM same("battle");
    same.Sync(1234);
    CDynamicArray<HexArenaPlacement> direct;
    again->GenerateArenaField(same, direct, key, kept, -1);
    EXPECT_EQ(same.GetDraws(), battle.GetDraws());
    ASSERT_EQ(direct.GetCount(), out.GetCount());
    for (uint32_t i = 0; i < out.GetCount(); ++i)
    {
        EXPECT_EQ(direct[i].cell, out[i].cell) << i;
        EXPECT_EQ(direct[i].type, out[i].type) << i;
        EXPECT_EQ(direct[i].angle, out[i].angle) << i;
    }
    arena.hexmap = nullptr;
}

TEST_F(ArenaFieldStart, TheSaveActionWritesTheSchemeAndSaysSo)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    std::filesystem::create_directories(dir.File("resources/Profiles"));
    const std::string folder = dir.File("resources/Profiles/ArenaSchemes");

    // Without a hex map nothing is written and nothing shown.
    EXPECT_FALSE(arena.SaveArenaScheme());
    EXPECT_TRUE(TraceOf(core).GetRecords().empty());

    std::unique_ptr<ZPHexmap> map = MakeMap();
    arena.hexmap = map.get();
    // An arena map alone is not enough: the scheme comes from the world
    // map's hex map.
    arena.arenaName = "arena_elves_01_noon";
    EXPECT_FALSE(arena.SaveArenaScheme());
    EXPECT_TRUE(TraceOf(core).GetRecords().empty());
    core.worldScene.hexmap = map.get();
    // A name without race or day-time word writes nothing and shows nothing.
    arena.arenaName = "dungeon_crypt_01";
    EXPECT_FALSE(arena.SaveArenaScheme());
    EXPECT_TRUE(TraceOf(core).GetRecords().empty());
    EXPECT_FALSE(std::filesystem::exists(folder + "/arena_elves_01_1.as"));

    CDynamicArray<uint32_t> none;
    CDynamicArray<HexArenaPlacement> out;
    RANDOM battle("battle");
    battle.Sync(99);
    ASSERT_TRUE(arena.StartBattleField(kArena, battle, out, none, none, 2));

    // The action is a debug one: Delete with the debug keys on and Ctrl held.
    kernel.CreateScriptVariable("EnableDebugKeys", "int", 1, 0);
    kernel.SetIntVar("EnableDebugKeys", 1);
    for (bool& key : g_down)
        key = false;
    SetInputDevice(&kKeys);
    {
        ScopedValue<bool> active{g_processFlags.windowActive, true};
        ZP_INPUT input;
        ScopedGlobal<ZP_INPUT> useInput{g_input, &input};
        ASSERT_TRUE(arena.BindArenaActions());
        EXPECT_TRUE(input.IsKeyBound(arena.saveArenaSchemeAction, 46));
        // Without Ctrl held the debug action stays silent.
        g_down[46] = true;
        input.Poll();
        arena.UpdateArena(0.0f);
        g_down[46] = false;
        input.Poll();
        arena.UpdateArena(0.0f);
        EXPECT_TRUE(TraceOf(core).GetRecords().empty()) << "Delete alone saves nothing";
        g_down[17] = true;
        input.Poll();
        arena.UpdateArena(0.0f);
        input.Poll();
        arena.UpdateArena(0.0f);
        EXPECT_TRUE(TraceOf(core).GetRecords().empty()) << "Ctrl alone saves nothing";
        g_down[46] = true;
        input.Poll();
        arena.UpdateArena(0.0f);
        // Held down, the key saves once.
        input.Poll();
        arena.UpdateArena(0.0f);
    }
    SetInputDevice(nullptr);

    ASSERT_EQ(TraceOf(core).GetRecords().size(), 2u) << log.Text();
    EXPECT_TRUE(Recorded("DebugPrint", "200 200 Сохранена схема арены!"));
    EXPECT_TRUE(Recorded("Pause", "1500"));
    const std::string text = ReadWholeFile(folder + "/arena_elves_01_1.as");
    EXPECT_NE(text.find("arenafile \"arena_back_land_elves_01_noon\";"), std::string::npos) << text;
    size_t items = 0;
    for (size_t at = text.find("   item \""); at != std::string::npos; at = text.find("   item \"", at + 1))
        ++items;
    EXPECT_EQ(items, out.GetCount()) << text;
    EXPECT_FALSE(std::filesystem::exists(folder + "/arena_elves_01_2.as"));
    arena.hexmap = nullptr;
    core.worldScene.hexmap = nullptr;
}

} // namespace
