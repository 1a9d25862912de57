// The battle field of the arena scene: battle start on the loaded arena's
// hex map and the debug action that saves the furnished field as a scheme.
#include "game/scene/gmMRVArenaScene.h"

#include "game/scene/zp_scene_game.h"

#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"

#include <string>

namespace {

constexpr int32_t kSchemeDeleteKey = 46;
constexpr int32_t kSchemeMessageX = 200;
constexpr int32_t kSchemeMessageY = 200;
constexpr int32_t kSchemePauseMs = 1500;
const char kSchemeSaved[] = "Сохранена схема арены!";

} // namespace

bool GMMRV_ARENA_SCENE::BindArenaActions()
{
    if (!g_input)
        return false;
    SaveArenaSchemeAction = g_input->FindOrAddAction("gmMRV_SaveArenaScheme", nullptr, true);
    if (SaveArenaSchemeAction < 0)
        return false;
    if (!g_input->IsKeyBound(SaveArenaSchemeAction, kSchemeDeleteKey))
        g_input->BindKey(SaveArenaSchemeAction, kSchemeDeleteKey);
    return true;
}

bool GMMRV_ARENA_SCENE::StartBattleField(const char* arenaFile, RANDOM& battleRandom,
                                         CDynamicArray<HexArenaPlacement>& out,
                                         const CDynamicArray<uint32_t>& keyCells,
                                         const CDynamicArray<uint32_t>& keptCells, int32_t paintSet,
                                         HexArenaReport* report)
{
    ZPHexmap* map = GetHexmap();
    if (!map)
    {
        LogError("GMMRV_ARENA_SCENE::StartBattleField : no hex map in the arena '%s'", arenaFile ? arenaFile : "");
        return false;
    }
    arenaName = arenaFile ? arenaFile : "";
    map->arenaFileName = arenaName;
    map->SaveCellPaintSets();
    map->GenerateArenaField(battleRandom, out, keyCells, keptCells, paintSet, report);
    return true;
}

bool GMMRV_ARENA_SCENE::SaveArenaScheme()
{
    // The scheme is written from the world map's hex map, named after this
    // scene's arena.
    const GMMRV_ARENA_SCENE* world = this;
    if (SceneGame* game = GetSceneGame())
        if (auto* scene = dynamic_cast<GMMRV_ARENA_SCENE*>(&game->WorldMap()))
            world = scene;
    ZPHexmap* map = world->GetHexmap();
    if (!map)
        return false;
    std::string written;
    if (!ZPHexmap::WriteArenaScheme(arenaName.GetText(), *map, &written))
    {
        LogWarning("GMMRV_ARENA_SCENE::SaveArenaScheme : no scheme written for '%s'", arenaName.GetText());
        return false;
    }
    if (g_graphics)
        g_graphics->DebugPrintAt(kSchemeMessageX, kSchemeMessageY, "%s", kSchemeSaved);
    // The game holds still for a moment so that the line can be read.
    if (SceneGame* game = GetSceneGame())
    {
        game->ReportDebugPrint(kSchemeMessageX, kSchemeMessageY, kSchemeSaved);
        game->HoldFrame(kSchemePauseMs);
    }
    return true;
}

void GMMRV_ARENA_SCENE::UpdateArena(float t)
{
    if (Hidden)
        return;
    if (g_input && saveArenaSchemeAction >= 0 &&
        g_input->GetState(saveArenaSchemeAction).state == INPUT_STATE_PRESSED)
        SaveArenaScheme();
    UpdateUnits(t, false);
}
