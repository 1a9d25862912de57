// "zptool game": the towns of a started mission ("town ..." lines of game
// load) and the game-script verbs on towns: a neutral town's counted turn,
// the garrison and the town list.
#include "zptool.h"
#include "zptool_game_verbs.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Joins the names of the units with commas. An id that no longer leads to a unit is passed over,
// and "-" is returned when no name is left, so the printed field is never blank.
std::string UnitNames(const CDynamicArray<ZPUID>& units)
{
    std::string names;
    for (const ZPUID& unitId : units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(unitId))
            names += (names.empty() ? "" : ",") + std::string(unit->unitId.GetText());
    return names.empty() ? "-" : names;
}

void PrintTownLine(int32_t index, const MRVTOWN& town)
{
    // A town may have no leader; the pointer is tested below and an empty name is printed instead.
    const MRVUNIT* leader = town.GetLeader();
    std::printf("town %d \"%s\" hex %d side \"%s\" level %u capital %d locked %d leader \"%s\" garrison %s\n", index,
                town.uniqueName.GetText(), town.hex, town.owner.GetText(), town.level, town.capital ? 1 : 0,
                town.locked ? 1 : 0, leader ? leader->unitId.GetText() : "", UnitNames(town.garrison).c_str());
}

void PrintTowns(GMMRV_ARENA_SCENE& scene)
{
    // The number printed is the position in the scene's list. An id without a town is skipped but
    // still uses up its number, so the numbering can have gaps.
    for (uint32_t i = 0; i < scene.Towns.GetCount(); ++i)
        if (const MRVTOWN* town = MRVTOWN::FromId(scene.Towns[i]))
            PrintTownLine(int32_t(i), *town);
}

bool HandleTownVerbs(GameVerbContext& c, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    if (verb == "towns" && n == 0)
        return PrintTowns(c.scene), error.clear(), true;
    if ((verb != "upgrade" && verb != "garrison") || n != 1)
        return false;
    // A cast of a null pointer is null too, so an unknown name and an object that is not a town
    // end in the same error.
    MRVTOWN* town = dynamic_cast<MRVTOWN*>(FindGameScriptObject(c.scene, w[1]));
    if (!town)
        return error = "unknown town", true;
    error.clear();
    if (verb == "garrison")
        return std::printf("garrison %s\n", UnitNames(town->garrison).c_str()), true;
    // The core's table of the turns a neutral town counts for levels 2 to 5.
    CDynamicArray<uint32_t> thresholds;
    for (uint32_t i = 0; i < 5; ++i)
        thresholds.Add(uint32_t(c.core.GetNeutralTownUpgradeTurn(i)));
    // Every "upgrade" line calls this once, so several lines are needed to count several turns.
    // The level and counter are printed after the call and show the new state.
    const bool changed = town->AdvanceUpgradeCounter(thresholds);
    std::printf("town level %u counter %d changed %d\n", town->level, town->upgradeCounter, changed ? 1 : 0);
    return true;
}

const GameVerbRecord s_townVerbs(&HandleTownVerbs);
const GameLoadPrinterRecord s_townLines(10, &PrintTowns);

} // namespace
