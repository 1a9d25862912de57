// The turn cycle of the world map: a new game turn with its
// income and events, the end of a side's turn, the automatic save before it,
// the per-race ownership events and the next-side lock; and the difficulty
// rows of the arena list the income reads.

#include "game/core/turns/gmMRVCoreTurns.h"

#include "game/core/gmMRVCore.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "platform/win32/win_time.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The experience a land guardian gains at the end of each game turn, before
// its side's experience percent.
constexpr int32_t kLandGuardianTurnExperience = 200;

enum ArenaListDifficultyToken : int32_t
{
    ARENALIST_EXP_MULT = 65,
    ARENALIST_INCOME_MULT = 66,
};

// An invalid token ends the reading just like the end of the data. ReadDifficultyTable then keeps
// the rows read so far and still returns true.
bool TurnTextEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA || token == INVALID_TOKEN;
}

// The amount of one resource for a side in a new game turn: on the first
// turn the first-turn percent, later the side's income with the computer
// rate and the income percent.
int32_t TurnIncome(const MRV_PLAYSIDE& side, uint32_t resource, int32_t turn)
{
    if (turn != 1)
        return side.GetIncome(resource, false);
    // The product is taken in 64 bits, since 30000000 at 150 percent passes the 32-bit range
    // before the division. 500 at 50 percent gives 250; fractions are cut off.
    const int64_t amount = int64_t(side.turnCounters[resource]) * side.firstTurnIncomePercent / 100;
    return int32_t(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX));
}

} // namespace

CoreTurns::CoreTurns(GMMRVCORE& owner) : core(owner)
{
}

bool CoreTurns::ReadDifficultyTable(const char* fileName)
{
    ZP_PARSER parser(true);
    parser.AddKeyword(ARENALIST_EXP_MULT, "exp_mult", "MRV_AI_EXP_MULT");
    parser.AddKeyword(ARENALIST_INCOME_MULT, "income_mult", "MRV_AI_INCOME_MULT");
    char* buffer = nullptr;
    // A null name or a failed load is what makes the result false; bad rows further down are
    // skipped. The buffer belongs to this method and is freed on the failure path too.
    if (!fileName || !parser.LoadFile(fileName, &buffer, true))
    {
        if (buffer)
            MemFree(buffer);
        return false;
    }
    for (int32_t token = parser.GetToken(); !TurnTextEnd(token); token = parser.GetToken())
    {
        // Other tokens are passed over, so these rows can stand among the rest of the arena list's
        // data.
        if (token != ARENALIST_EXP_MULT && token != ARENALIST_INCOME_MULT)
            continue;
        int32_t row = 0, value = 0;
        // The difficulty comes first, then the value: income_mult 2 150 sets
        // difficultyRules[2].incomeMult to 150.
        if (!ReadOptionalInt(parser, row) || !ReadOptionalInt(parser, value))
        {
            LogWarning("%s: %s without a difficulty and a value", fileName,
                       token == ARENALIST_EXP_MULT ? "exp_mult" : "income_mult");
            continue;
        }
        if (row < 0 || row >= 3)
            continue;
        (token == ARENALIST_EXP_MULT ? difficultyRules[row].expMult : difficultyRules[row].incomeMult) = value;
    }
    MemFree(buffer);
    return true;
}

int32_t CoreTurns::GetComputerIncomePercent() const
{
    return core.difficulty >= 0 && core.difficulty < 3 ? difficultyRules[core.difficulty].incomeMult : 100;
}

int32_t CoreTurns::GetRespawnPercent() const
{
    return core.difficulty >= 0 && core.difficulty < 3 ? difficultyRules[core.difficulty].respP : 100;
}

bool CoreTurns::IsAutoSaveOn() const
{
    bool found = false;
    const int32_t value = g_kernel ? g_kernel->GetIntVar("bAutoSave", &found) : 0;
    return !found || value != 0;
}

// Opens a new game turn: advances the count and the time of day, pays the sides, updates the map,
// sends the script events and then begins the first side's turn. EndTurn calls it when no side is
// left to act; a mission start skips the time of day change and the turn messages to the network.
void CoreTurns::StartTurn(bool missionStart)
{
    if (nextSideLock)
        return;
    // The old flag is put back at the end, so a mission start forces a local turn just for the
    // length of this call. The lock's early return comes before the change and leaves nothing to
    // undo.
    const bool forceLocal = forceLocalTurn;
    if (missionStart)
        forceLocalTurn = true;
    // At the last turn of the range the turn stays: the count never
    // overflows, whatever a save or a message set it to.
    core.turnNumber = NextTurnNumber(core.turnNumber);
    if (!missionStart)
    {
        // The time of day runs 0 to 3 and wraps: (3 + 1) & 3 is 0. Resetting the blend makes the
        // new lighting fade in from the start.
        core.timeOfDay = (core.timeOfDay + 1) & 3;
        core.Turns().daytimeBlend = 0.0f;
    }

    // All sides are paid here, at the start of the game turn, not when their own turns come. The
    // count must already be advanced, because TurnIncome picks its rule by it.
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
    {
        MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i);
        for (uint32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        {
            const int32_t amount = TurnIncome(*side, r, core.turnNumber);
            if (amount == 0)
                continue;
            side->AddResource(side->resources[r].name.GetText(), amount);
            // The loop comes by once per resource, so the Find keeps a side from being listed more
            // than once.
            if (core.networkGame && core.Net_IsLocalTurn() && side->id.GetObject() &&
                core.changedSides.Find(side->id) < 0)
                core.changedSides.Add(side->id);
        }
    }

    core.Listener().OnLogicMapUpdateTurn(core.turnNumber);
    core.worldScene.LogicMap.UpdateTurn();
    core.worldScene.UpdateMapObjectsTurn(false);
    SendOwnershipEvents(false);
    core.SendScriptEvent("", "", "Turn", core.turnNumber);
    core.CheckSideDestroyed();
    // Sent after the map update and the script events, so the synchronised state includes what
    // they changed.
    if (core.networkGame)
    {
        core.Net_SendObjectsSync();
        core.Listener().OnNetSendTerrainSync();
        core.net.Net_SendTerrainSync();
    }

    CString first;
    // Without a network, and with a gameType other than 2, the player's side opens the game turn;
    // otherwise the search for a living side decides. CheckSideDestroyed has already run by then.
    if (core.gameType != 2 && !core.networkGame)
        first = core.worldScene.PlayerSide;
    else
    {
        first = core.worldScene.FindLivingRivalSide(core.turnNumber, false);
        if (!missionStart && core.networkGame)
            core.Listener().OnNetSendNextTurn(first.GetText());
    }
    core.playerRaceName = first;
    if (!missionStart && core.networkGame)
        core.net.Net_SendTurnChange(first.GetText());
    core.worldScene.BeginSideTurn(first.GetText(), core.turnNumber, false);
    if (!missionStart && core.networkGame)
        core.net.Net_OnTurnBegun();
    core.sideHuman = core.IsCurrentPlaySideHuman();
    if (missionStart)
        core.worldScene.AutoSpendAllSkillPoints();
    RestoreCursor();
    forceLocalTurn = forceLocal;
}

// Passes the turn to the next living side within the same game turn. When there is none, it closes
// the game turn and calls StartTurn for the next.
void CoreTurns::EndTurn()
{
    // Under the lock the request is just noted; LockNextPlaySide(false) calls back here to carry
    // it out.
    if (nextSideLock)
    {
        endTurnRequested = true;
        return;
    }
    // Cleared before the work starts, so a later unlock does not end a second turn for the same
    // request.
    endTurnRequested = false;
    if (core.networkGame)
        core.net.Net_Trace("End turn of '%s'", core.worldScene.CurrentSide.GetText());
    // Must come before the side changes, since it asks whether the side now ending is human. The
    // matching sound at the end of the method asks the same of the side that has begun.
    if (core.IsCurrentPlaySideHuman())
        core.Sound().PlayGEISSound(36, 1.0f);
    // Must run before BeginSideTurn, while the ending side is still the active one. An active unit
    // of another side leaves the remembered one unchanged.
    if (MRV_PLAYSIDE* acting = core.GetActivePlayside())
        if (const MRVUNIT* unit = MRVUNIT::FromId(core.worldScene.GetActiveUnit()))
            if (unit->side.EqualNoCase(acting->raceName.GetText()))
                acting->rememberedUnit = unit->id;

    const bool singlePlayer = core.gameType != 2 && !core.networkGame;
    const CString next = core.worldScene.FindLivingRivalSide(core.turnNumber, singlePlayer);
    // An empty name means no side is left to act in this game turn.
    if (!next.IsEmpty())
    {
        core.playerRaceName = next;
        if (core.networkGame)
        {
            core.Listener().OnNetSendNextTurn(next.GetText());
            core.net.Net_SendTurnChange(next.GetText());
        }
        core.worldScene.BeginSideTurn(next.GetText(), core.turnNumber, false);
        if (core.networkGame)
            core.net.Net_OnTurnBegun();
        core.sideHuman = core.IsCurrentPlaySideHuman();
    }
    else
    {
        core.SendScriptEvent(nullptr, nullptr, "End Turn", 0);
        core.GiveLandGuardianExperience();
        core.AnnounceTownUpgrades();
        core.worldScene.AutoSpendAllSkillPoints();
        core.cachedPlayerSide = core.GetPlayerPlayside();
        if (core.networkGame)
        {
            core.Net_SendObjectsSync();
            core.Listener().OnNetSendActiveSideNeutrals();
            core.net.Net_SendActiveSideNeutrals();
        }
        // The flag covers both the end of this side's turn and the whole of StartTurn, including
        // the first side's beginning. The old value is restored instead of false, in case it was
        // already set.
        const bool neutralLocal = neutralCountsAsLocal;
        neutralCountsAsLocal = true;
        core.worldScene.EndSideTurn();
        StartTurn(false);
        neutralCountsAsLocal = neutralLocal;
    }

    // The camera goes to the active unit, or else to the selected town, asked for with a null
    // unit. With neither it stays where it is, but the fog is updated all the same.
    if (core.gameMode == MRV_GAME_MODE_WORLD_MAP && core.IsCurrentPlaySideHuman())
    {
        if (const MRVUNIT* unit = MRVUNIT::FromId(core.worldScene.GetActiveUnit()))
            core.World().MoveMapCameraTo(unit);
        else if (core.worldScene.SelectedTownId.GetObject())
            core.World().MoveMapCameraTo(nullptr);
        core.View().UpdateFog();
    }
    core.OnNotify("UpdateMinimap");
    // A local turn starts with the full time limit, no warning and the pause lifted.
    if (core.Net_IsLocalTurn())
    {
        turnTimeLeft = worldTurnTimeLimit;
        turnTimeElapsed = 0.0f;
        turnTimerWarning = false;
        core.Net().Net_SetPause(false);
        // This is in milliseconds, unlike the fields above, which are in seconds. The tick count
        // wraps after about 49.7 days, so compare it by unsigned subtraction.
        turnStartTime = GetTickCount();
    }
    if (core.IsCurrentPlaySideHuman())
        core.Sound().PlayGEISSound(35, 1.0f);
}

// Saves while the side's turn is still open, then ends it. Under the next-side lock the save is
// made at once, and the unlock calls EndTurn directly, so no second save follows.
void CoreTurns::AutoSaveAndEndTurn()
{
    if (!core.networkGame && IsAutoSaveOn())
    {
        core.Listener().OnSaveGame("autosave.dat");
        core.Saves().SaveIfAutoSaveOn("autosave");
    }
    // The targeting mode, skill, item and target belong to the side that is ending and must not
    // carry over to the next one.
    core.mapTargetingMode = 0;
    core.chosenSkill = nullptr;
    core.usedItem = nullptr;
    core.pendingTarget = ZPUID();
    core.worldScene.PrepareUnitsForSave();
    EndTurn();
}

void CoreTurns::RequestEndTurn()
{
    AutoSaveAndEndTurn();
    // Cursor 7 needs at least eight loaded; with fewer the cursor is left as it is.
    if (core.view.GetCursorCount() > 7)
        core.SetCursor(7);
}

void CoreTurns::RestoreCursor()
{
    if (core.view.GetCursorCount() > 0)
        core.SetCursor(0);
}

void CoreTurns::LockNextPlaySide(bool lock)
{
    // The lock must be cleared before EndTurn is called, or EndTurn would merely record the
    // request again.
    nextSideLock = lock;
    if (!lock && endTurnRequested)
        EndTurn();
}

// Tells the scripts what the races own, in one of two forms: counts of quest objects by profile
// name, or the towns with their total. Objects are first grouped by owner, so the events go out
// race by race. With no map objects nothing is sent, not even zero totals.
void CoreTurns::SendOwnershipEvents(bool townsOnly)
{
    if (core.worldScene.MapObjects.IsEmpty())
        return;
    std::vector<GMMRVActionClass*> groups[MRV_RACE_COUNT];
    for (const ZPUID& id : core.worldScene.MapObjects)
    {
        GMMRVActionClass* object = GMMRVActionClass::FromId(id);
        if (!object || !object->profile || (!townsOnly && !object->profile->quest))
            continue;
        const MRV_RACE_ID race = GetRaceIdByNameRef(object->owner.GetText(), object->owner.GetLength());
        // Objects whose owner is not a known race are left out; the range check also guards the
        // array index.
        if (race >= 0 && race < MRV_RACE_COUNT)
            groups[race].push_back(object);
    }
    for (int32_t race = 0; race < MRV_RACE_COUNT; ++race)
    {
        const char* raceName = GetRaceName(race);
        if (!townsOnly)
        {
            // Counts by profile name in the order first met: objects A, B, A send A with 2, then B
            // with 1. A race without such objects sends no event here.
            std::vector<std::pair<CString, int32_t>> counts;
            for (const GMMRVActionClass* object : groups[race])
            {
                auto known = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) {
                    return entry.first == object->profileName;
                });
                if (known == counts.end())
                    counts.emplace_back(object->profileName, 1);
                else
                    ++known->second;
            }
            for (const auto& [name, count] : counts)
                core.SendScriptEvent(raceName, name.GetText(), "GetMapObject", count);
            continue;
        }
        int32_t towns = 0;
        for (const GMMRVActionClass* object : groups[race])
            if (object->GetKind() == MRV_ACTION_KIND_TOWN)
            {
                core.SendScriptEvent(raceName, object->profileName.GetText(), "GetTownAt", object->hex);
                ++towns;
            }
        // The total goes out for each race, including 0 for one without towns, after the events
        // for its single towns.
        core.SendScriptEvent(raceName, "", "GetTown", towns);
    }
}

// Part of closing a game turn in EndTurn. Units without a side, or on the neutral side, gain
// nothing.
void GMMRVCORE::GiveLandGuardianExperience()
{
    Listener().OnGiveTurnExperience();
    CDynamicArray<ZPUID> units;
    CollectSceneObjects(units, nullptr, false, false);
    for (const ZPUID& id : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || !unit->desc || !unit->desc->landguardian)
            continue;
        MRV_PLAYSIDE* side = GetPlaysideByRaceName(unit->side.GetText());
        if (!side || GetRaceIdByNameRef(side->raceName.GetText(), side->raceName.GetLength()) == MRV_RACE_NEUTRAL)
            continue;
        // At 150 percent the gain is 200 * 150 / 100 = 300. The 64-bit product and the clamp below
        // keep a huge percent from overflowing.
        const int64_t gain = int64_t(kLandGuardianTurnExperience) * side->experiencePercent / 100;
        const bool seen = !worldScene.IsHexHidden(unit->hex);
        // A morph's experience is kept by the unit it was made from.
        const MRVUNIT* holder = MRVUNIT::FromId(unit->morphedFrom);
        const int32_t before = holder ? holder->experience : unit->experience;
        unit->AddExperience(int32_t(std::clamp<int64_t>(gain, INT32_MIN, INT32_MAX)), seen, false, false);
        const int32_t after = holder ? holder->experience : unit->experience;
        // The statistic takes the measured difference, not the planned gain, so it matches what
        // AddExperience really added. For a morph both readings come from the holder.
        side->AddStatistic(unit->story ? 4 : 5, after - before);
    }
}

void GMMRVCORE::AnnounceTownUpgrades()
{
    Listener().OnUpgradeNeutralTowns();
    CDynamicArray<uint32_t> thresholds;
    for (uint32_t i = 0; i < 5; ++i)
        thresholds.Add(uint32_t(GetNeutralTownUpgradeTurn(i)));
    CDynamicArray<ZPUID> towns;
    worldScene.GetSideTowns(towns, nullptr, true);
    for (const ZPUID& id : towns)
    {
        MRVTOWN* town = MRVTOWN::FromId(id);
        // The order of these tests matters: AdvanceUpgradeCounter changes the town, and a capital
        // is turned away before its counter is touched. A town that reaches no upgrade also stops
        // here, without a message.
        if (!town || town->capital || !town->AdvanceUpgradeCounter(thresholds))
            continue;
        MRV_PLAYSIDE* informed = GetPlaysideByRaceName(town->owner.GetText());
        if (!informed)
            continue;
        // During a battle, news of a neutral town goes to the side controlling the neutrals, if
        // there is one, instead of the neutral side.
        const bool battleMode = gameMode == MRV_GAME_MODE_ARENA || gameMode == MRV_GAME_MODE_START_BATTLE;
        if (battleMode && neutralsController &&
            GetRaceIdByNameRef(town->owner.GetText(), town->owner.GetLength()) == MRV_RACE_NEUTRAL)
            informed = neutralsController;
        if (informed->playerType == 1)
            ShowStatusLine(TranslateText("Msg_Upgrade_neutral_town", "Msg_Upgrade_neutral_town"));
    }
}

void CoreTurns::ApplyDaytimeLighting(int32_t daytime, float blend)
{
    // Without a scene group of its own the scene's root takes the lighting.
    daytimeLighting.Apply(daytime, blend, core.worldScene.SceneGroupId);
}

float CoreTurns::GetDaytimeBlendFactor() const
{
    // A period of zero or less counts as a finished blend, which avoids a division by zero.
    // Written as a negation, the test catches a NaN as well.
    if (!(DaytimeChangePeriod > 0.0f))
        return 1.0f;
    // With a period of 2.0 and 0.5 elapsed the factor is 0.25; past the period it stays at 1.
    return std::min(1.0f, std::max(0.0f, daytimeBlend / DaytimeChangePeriod));
}
