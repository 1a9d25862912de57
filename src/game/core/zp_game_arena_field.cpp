// The battle field of the arena scene: battle start on the loaded arena's
// hex map and the debug action that saves the furnished field as a scheme.
#include "game/core/zp_game_core_standin.h"

#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_arena.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_log.h"

#include <string>

namespace {

constexpr int32_t kDeleteKey = 46;
constexpr int32_t kSchemeMessageX = 200;
constexpr int32_t kSchemeMessageY = 200;
constexpr int32_t kSchemePauseMs = 1500;
// Russian for "Arena scheme saved!".
const char kSchemeSaved[] = "Сохранена схема арены!";

} // namespace

// The key is bound only if the action does not have it yet, so calling this again adds no second
// binding. False means no input or no action, and UpdateArena then never saves.
bool GMMRV_ARENA_SCENE::BindArenaActions()
{
    if (!g_input)
        return false;
    saveArenaSchemeAction = g_input->FindOrAddAction("gmMRV_SaveArenaScheme", nullptr, true);
    if (saveArenaSchemeAction < 0)
        return false;
    if (!g_input->IsKeyBound(saveArenaSchemeAction, kDeleteKey))
        g_input->BindKey(saveArenaSchemeAction, kDeleteKey);
    return true;
}

// The arena's name is kept in the scene as well as in the hex map, because SaveArenaScheme later
// writes under the scene's copy. A null file name becomes an empty one.
bool GMMRV_ARENA_SCENE::StartBattleField(const char* arenaFile, RANDOM& battleRandom,
                                         CDynamicArray<HexArenaPlacement>& out,
                                         const CDynamicArray<uint32_t>& keyCells,
                                         const CDynamicArray<uint32_t>& keptCells, int32_t paintSet,
                                         HexArenaReport* report)
{
    if (!hexmap)
    {
        LogError("GMMRV_ARENA_SCENE::StartBattleField : no hex map in the arena '%s'", arenaFile ? arenaFile : "");
        return false;
    }
    arenaName = arenaFile ? arenaFile : "";
    hexmap->arenaFileName = arenaName;
    // Comes before the field is generated, so that the sets kept are those of the map as it was
    // loaded.
    hexmap->SaveCellPaintSets();
    hexmap->GenerateArenaField(battleRandom, out, keyCells, keptCells, paintSet, report);
    return true;
}

// The message and the pause are requested only after the scheme has been written; a failed write
// leaves just a warning in the log.
bool GMMRV_ARENA_SCENE::SaveArenaScheme()
{
    if (!hexmap)
        return false;
    std::string written;
    if (!ZPHexmap::WriteArenaScheme(arenaName.GetText(), *hexmap, &written))
    {
        LogWarning("GMMRV_ARENA_SCENE::SaveArenaScheme : no scheme written for '%s'", arenaName.GetText());
        return false;
    }
    if (g_graphics)
        g_graphics->DebugPrintAt(kSchemeMessageX, kSchemeMessageY, "%s", kSchemeSaved);
    // The core shows the line and holds the game for a moment; the stand-in
    // keeps both requests.
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Record("DebugPrint", std::to_string(kSchemeMessageX) + " " + std::to_string(kSchemeMessageY) + " " +
                                       kSchemeSaved);
        core->Record("Pause", std::to_string(kSchemePauseMs));
    }
    return true;
}

void GMMRV_ARENA_SCENE::UpdateArena(float t)
{
    // The index test keeps a failed binding, which is negative, away from GetState. Saving comes
    // before UpdateUnits, so the scheme shows the field as the previous update left it.
    if (g_input && saveArenaSchemeAction >= 0 &&
        g_input->GetState(saveArenaSchemeAction).state == INPUT_STATE_PRESSED)
        SaveArenaScheme();
    UpdateUnits(t, false);
}
