/*
 * Plans what the acting side's capital does next: a building that upgrades a party member close to
 * its next level, the magic tower, or research of a spell. Process plans only when the earlier
 * children are finished, and each plan becomes a new child node that carries out the work. The
 * side's build turn and last learning turn, together with searches for nodes already present, keep
 * orders from piling up. The random helpers and the capital lookup have external linkage, so other
 * planner code can call them too.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVMovementTasks.h"
#include "game/ai/gmMRVPurchaseTasks.h"
#include "game/ai/gmMRVWorldPlanner.h"

#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_settings_store.h"

#include <algorithm>
#include "base/crt_rand.h"
#include <vector>

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_UPGRADECAPITAL> s_upgradeCapitalRegistrar("MRVLOGICNODE_UPGRADECAPITAL",
                                                                                 LOGIC_RANK_UPGRADECAPITAL);

int32_t CurrentLogicTurn()
{
    const UnitGame* game = GetUnitGame();
    return game ? game->GetTurnNumber() : 0;
}
} // namespace

// Scales a draw of 0 to 32767 to an index of 0 to n - 1: for n = 3 a draw of 20000 gives 60000 /
// 32768 = 1. The product is formed in 64 bits so that a large n cannot overflow. An n of 0 or less
// gives 0, so a caller must rule out an empty list itself.
int32_t LogicRandomIndex(int32_t n)
{
    if (n <= 0)
        return 0;
    return int32_t(int64_t(crt_rand()) * n / 32768);
}

// Both ends are included: for 5 to 8 the span is 4, and the highest draw, 32767, gives 5 + 3 = 8.
// The span is widened before the subtraction, so extreme bounds do not overflow. Reversed bounds
// give min.
int32_t LogicRandomBetween(int32_t min, int32_t max)
{
    if (max < min)
        return min;
    return min + int32_t(int64_t(crt_rand()) * (int64_t(max) - min + 1) / 32768);
}

MRVTOWN* FindLogicCapital(const MRV_PLAYSIDE& side)
{
    GMMRV_ARENA_SCENE* scene = GetLogicWorldScene();
    const UnitTown* town = scene ? scene->FindSideTown(side.raceName.GetText(), 1) : nullptr;
    return town ? MRVTOWN::FromId(town->id) : nullptr;
}

// The setting replaces the default threshold only when it exists and can be read as a float.
MRVLOGICNODE_UPGRADECAPITAL::MRVLOGICNODE_UPGRADECAPITAL()
{
    float value = 0.0f;
    if (g_settingsStore && g_settingsStore->HasVariable("MRVCapitalUpgradeAlert") &&
        g_settingsStore->ReadFloat("MRVCapitalUpgradeAlert", value))
        upgradeAlert = value;
}

int32_t MRVLOGICNODE_UPGRADECAPITAL::Process()
{
    SceneGame* game = GetSceneGame();
    MRV_PLAYSIDE* side = GetLogicActingSide();
    if (!game || !side)
        return state;
    // Nothing is planned for the player unless auto-play hands the side over.
    const bool autoPlay = g_logicWorldGame ? g_logicWorldGame->IsAutoPlay() : game->IsAutoGameMode();
    if (!autoPlay && side == game->GetPlayerPlayside())
        return state;
    // PlanBuilding goes first: a building node it adds is what PlanSpell looks for before it
    // orders the tower.
    if (AreChildrenFinished())
    {
        PlanBuilding();
        PlanSpell();
    }
    MRVLOGICNODE::Process();
    return state;
}

// Picks an upgrade for the most advanced party member that has one available. Does nothing if the
// side has already built this turn or a building node exists.
void MRVLOGICNODE_UPGRADECAPITAL::PlanBuilding()
{
    MRV_PLAYSIDE* side = GetLogicActingSide();
    if (!side || side->buildTurn == CurrentLogicTurn() || FindNode("MRVLOGICNODE_CREATE_CAPITAL_BUILDING", nullptr, nullptr))
        return;
    MRVUNIT* unit = MRVUNIT::FromId(side->aiUnitId);
    if (!unit)
        return;
    std::vector<std::pair<float, MRVUNIT*>> ready;
    for (uint32_t i = 0; MRVUNIT* member = unit->GetPartyMember(i); ++i)
    {
        const float progress = member->GetLevelProgress();
        if (progress >= upgradeAlert)
            ready.emplace_back(progress, member);
    }
    if (ready.empty())
        return;
    // The member nearest its next level comes first; the stable sort keeps party order among
    // equals.
    std::stable_sort(ready.begin(), ready.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    MRVTOWN* capital = FindLogicCapital(*side);
    if (!capital)
        return;
    std::vector<const char*> candidates;
    for (const auto& [progress, member] : ready)
    {
        (void)progress;
        TownBuilding* provider = capital->FindBuildingProviding(member->profileName.GetText(), true);
        if (!provider)
            continue;
        for (const CString& upgrade : provider->upgrades)
        {
            TownBuilding* next = capital->FindBuilding(upgrade.GetText(), false);
            if (next && !next->built && (!g_logicWorldGame || g_logicWorldGame->IsWithinMapLevelLimit(*next)) &&
                capital->CanBuild(next->name.GetText()))
                candidates.push_back(next->name.GetText());
        }
        // Candidates of different members are never mixed. With progress 0.95 and 0.90, the second
        // member is looked at only if the first has no upgrade that can be built now.
        if (!candidates.empty())
            break;
    }
    if (candidates.empty())
        return;
    // The list is not empty here, so the index is always within it.
    const char* chosen = candidates[size_t(LogicRandomIndex(int32_t(candidates.size())))];
    ZPUID childId;
    if (owner && owner->AddNode(id, childId, "MRVLOGICNODE_CREATE_CAPITAL_BUILDING"))
        if (auto* child = static_cast<MRVLOGICNODE_CREATE_CAPITAL_BUILDING*>(MRVLOGICNODE::FromId(childId)))
            child->Init(chosen, capital->ownId);
}

// Without a built tower this tries to order one; with it, it starts research of the first spell
// not yet learned.
void MRVLOGICNODE_UPGRADECAPITAL::PlanSpell()
{
    MRV_PLAYSIDE* side = GetLogicActingSide();
    MRVTOWN* capital = side ? FindLogicCapital(*side) : nullptr;
    TownBuilding* tower = capital ? capital->FindBuilding("magic tower", false) : nullptr;
    if (!tower)
        return;
    const int32_t turn = CurrentLogicTurn();
    if (tower->built)
    {
        // Leaves a pause between spells: after learning on turn 5, turns 6 to 8 are skipped and
        // turn 9 is the first that may plan again.
        if (turn <= side->lastSpellLearnTurn + 3 || FindNode("MRVLOGICNODE_RESEARCH_SPELL", nullptr, nullptr) ||
            !g_logicWorldGame || !g_logicWorldGame->GetSpellDatabase())
            return;
        for (const MRVSIDESPELL& spell : side->spells)
        {
            if (spell.learned)
                continue;
            ZPUID childId;
            if (!owner || !owner->AddNode(id, childId, "MRVLOGICNODE_RESEARCH_SPELL"))
                continue;
            if (auto* child = static_cast<MRVLOGICNODE_RESEARCH_SPELL*>(MRVLOGICNODE::FromId(childId)))
                child->Init(spell.id.GetText());
            // One research node per pass is enough; the loop goes on to another spell only when no
            // node could be added.
            return;
        }
        return;
    }
    // The tower is held to the same limit of one building per turn as the unit upgrades.
    if (side->buildTurn == turn || (g_logicWorldGame && !g_logicWorldGame->IsWithinMapLevelLimit(*tower)) ||
        !capital->CanBuild("magic tower") || FindNode("MRVLOGICNODE_CREATE_CAPITAL_BUILDING", nullptr, nullptr))
        return;
    ZPUID childId;
    if (owner && owner->AddNode(id, childId, "MRVLOGICNODE_CREATE_CAPITAL_BUILDING"))
        if (auto* child = static_cast<MRVLOGICNODE_CREATE_CAPITAL_BUILDING*>(MRVLOGICNODE::FromId(childId)))
            child->Init("magic tower", capital->ownId);
}
