// The turn and daytime cycle of the world map: a new game turn with its
// income and events, the end of a side's turn, the automatic save before it,
// the per-race ownership events and the next-side lock; and the difficulty
// rows of the arena list the income reads.

#include "game/core/gmMRVCore.h"

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_time.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The ids ReadDifficultyTable registers for its two keywords, so GetToken hands back one of these
// numbers when it meets one.
enum ArenaListDifficultyToken : int32_t
{
    ARENALIST_EXP_MULT = 65,
    ARENALIST_INCOME_MULT = 66,
};

// An invalid token ends the reading just like the end of the data, so the token loop cannot run on
// over broken text.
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
    // Multiplied in 64 bits, since 30000000 at 150 percent passes through 4500000000 before the
    // division brings it back to 45000000. The division drops the fraction: 55 at 50 percent gives
    // 27.
    const int64_t amount = int64_t(side.turnCounters[resource]) * side.firstTurnIncomePercent / 100;
    return int32_t(std::clamp<int64_t>(amount, INT32_MIN, INT32_MAX));
}

} // namespace

// Returns false only for a null name or a file that does not load. Bad rows are skipped and rows
// the file leaves out keep their values; for a repeated row the last one wins. With "exp_mult 1
// 150", difficultyRules[1].expMult becomes 150.
bool GMMRVCORE::ReadDifficultyTable(const char* fileName)
{
    ZP_PARSER parser(true);
    parser.AddKeyword(ARENALIST_EXP_MULT, "exp_mult", "MRV_AI_EXP_MULT");
    parser.AddKeyword(ARENALIST_INCOME_MULT, "income_mult", "MRV_AI_INCOME_MULT");
    char* buffer = nullptr;
    if (!fileName || !parser.LoadFile(fileName, &buffer, true))
    {
        // A failed load can still have handed out a buffer, and this exit is the last chance to
        // free it.
        if (buffer)
            MemFree(buffer);
        return false;
    }
    for (int32_t token = parser.GetToken(); !TurnTextEnd(token); token = parser.GetToken())
    {
        if (token != ARENALIST_EXP_MULT && token != ARENALIST_INCOME_MULT)
            continue;
        int32_t row = 0, value = 0;
        if (!ReadOptionalInt(parser, row) || !ReadOptionalInt(parser, value))
        {
            LogWarning("%s: %s without a difficulty and a value", fileName,
                       token == ARENALIST_EXP_MULT ? "exp_mult" : "income_mult");
            continue;
        }
        // The table has rows 0 to 2; any other row number is dropped without a warning, before it
        // can index past the array.
        if (row < 0 || row >= 3)
            continue;
        (token == ARENALIST_EXP_MULT ? difficultyRules[row].expMult : difficultyRules[row].incomeMult) = value;
    }
    MemFree(buffer);
    return true;
}

// A difficulty outside 0 to 2 reads no row and gives 100 percent, which leaves the income as it
// is.
int32_t GMMRVCORE::GetComputerIncomePercent() const
{
    return difficulty >= 0 && difficulty < 3 ? difficultyRules[difficulty].incomeMult : 100;
}

// Falls back to 100 like the income rate, but respP is not among the values ReadDifficultyTable
// fills.
int32_t GMMRVCORE::GetRespawnPercent() const
{
    return difficulty >= 0 && difficulty < 3 ? difficultyRules[difficulty].respP : 100;
}

bool GMMRVCORE::IsAutoSaveOn() const
{
    bool found = false;
    const int32_t value = g_kernel ? g_kernel->GetIntVar("bAutoSave", &found) : 0;
    // A missing variable counts as on, and so does a missing kernel, because found then stays
    // false. Only a variable that exists and is zero turns the save off.
    return !found || value != 0;
}

// Advances the count and the daytime first, then pays income, updates the map, sends the events
// and lastly begins the first side's turn. A mission start keeps the daytime and skips the
// messages about the side change.
void GMMRVCORE::StartTurn(bool missionStart)
{
    if (nextSideLock)
        return;
    // Put back at the end, so the forcing at a mission start lasts for this call only.
    const bool forceLocal = forceLocalTurn;
    if (missionStart)
        forceLocalTurn = true;
    // At the last turn of the range the turn stays: the count never
    // overflows, whatever a save or a message set it to.
    turnNumber = NextTurnNumber(turnNumber);
    if (!missionStart)
    {
        // Four daytimes in a ring: after 3 comes (3 + 1) & 3 = 0. Clearing the blend starts the
        // change of light anew.
        timeOfDay = (timeOfDay + 1) & 3;
        daytimeBlend = 0.0f;
    }

    for (uint32_t i = 0; i < worldScene.Sides.GetCount(); ++i)
    {
        MRV_PLAYSIDE* side = worldScene.Sides.Get(i);
        for (uint32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        {
            // turnNumber has already been advanced here, so the first-turn percent applies when
            // the new number is 1.
            const int32_t amount = TurnIncome(*side, r, turnNumber);
            if (amount == 0)
                continue;
            side->AddResource(side->resources[r].name.GetText(), amount);
            // The search keeps a side in the list once, though this line is reached for each
            // resource that pays something.
            if (networkGame && Net_IsLocalTurn() && side->id.GetObject() && changedSides.Find(side->id) < 0)
                changedSides.Add(side->id);
        }
    }

    Listener().OnLogicMapUpdateTurn(turnNumber);
    worldScene.LogicMap.UpdateTurn();
    worldScene.UpdateMapObjectsTurn(false);
    // Sent after the map objects' update, so the counts show the owners as that update left them.
    SendOwnershipEvents(false);
    SendScriptEvent("", "", "Turn", turnNumber);
    CheckSideDestroyed();
    if (networkGame)
    {
        Net_SendObjectsSync();
        Listener().OnNetSendTerrainSync();
        net.Net_SendTerrainSync();
    }

    CString first;
    if (gameType != 2 && !networkGame)
        first = worldScene.PlayerSide;
    else
    {
        // Hotseat or network play looks for a living side; otherwise the player's side always
        // opens the turn.
        first = worldScene.FindLivingRivalSide(turnNumber, false);
        if (!missionStart && networkGame)
            Listener().OnNetSendNextTurn(first.GetText());
    }
    playerRaceName = first;
    if (!missionStart && networkGame)
        net.Net_SendTurnChange(first.GetText());
    worldScene.BeginSideTurn(first.GetText(), turnNumber, false);
    if (!missionStart && networkGame)
        net.Net_OnTurnBegun();
    sideHuman = IsCurrentPlaySideHuman();
    if (missionStart)
        worldScene.AutoSpendAllSkillPoints();
    RestoreCursor();
    forceLocalTurn = forceLocal;
}

// Passes the turn to the next living side, or, when none is left in this round, closes the round
// and starts a new game turn. Under the lock the request is only noted, and LockNextPlaySide
// carries it out on release.
void GMMRVCORE::EndTurn()
{
    if (nextSideLock)
    {
        endTurnRequested = true;
        return;
    }
    // Cleared before the work starts, so a later unlock does not end another turn for the same
    // request.
    endTurnRequested = false;
    if (networkGame)
        net.Net_Trace("End turn of '%s'", worldScene.CurrentSide.GetText());
    if (IsCurrentPlaySideHuman())
        audio.PlayGEISSound(36, 1.0f);
    // The unit is remembered only if it belongs to the acting side; otherwise the side keeps the
    // unit it remembered before.
    if (MRV_PLAYSIDE* acting = GetActivePlayside())
        if (const MRVUNIT* unit = MRVUNIT::FromId(worldScene.GetActiveUnit()))
            if (unit->side.EqualNoCase(acting->raceName.GetText()))
                acting->rememberedUnit = unit->id;

    const bool singlePlayer = gameType != 2 && !networkGame;
    const CString next = worldScene.FindLivingRivalSide(turnNumber, singlePlayer);
    // An empty name means that no side is left to play in this round.
    if (!next.IsEmpty())
    {
        playerRaceName = next;
        if (networkGame)
        {
            Listener().OnNetSendNextTurn(next.GetText());
            net.Net_SendTurnChange(next.GetText());
        }
        worldScene.BeginSideTurn(next.GetText(), turnNumber, false);
        if (networkGame)
            net.Net_OnTurnBegun();
        sideHuman = IsCurrentPlaySideHuman();
    }
    else
    {
        SendScriptEvent(nullptr, nullptr, "End Turn", 0);
        GiveTurnExperience();
        UpgradeNeutralTowns();
        // Runs after the experience is given out, and before the new turn begins.
        worldScene.AutoSpendAllSkillPoints();
        cachedPlayerSide = GetPlayerPlayside();
        if (networkGame)
        {
            Net_SendObjectsSync();
            Listener().OnNetSendActiveSideNeutrals();
            net.Net_SendActiveSideNeutrals();
        }
        // The flag holds through both the end of the old turn and the whole of StartTurn, then
        // returns to its earlier value.
        const bool neutralLocal = neutralCountsAsLocal;
        neutralCountsAsLocal = true;
        worldScene.EndSideTurn();
        StartTurn(false);
        neutralCountsAsLocal = neutralLocal;
    }

    if (gameMode == MRV_GAME_MODE_WORLD_MAP && IsCurrentPlaySideHuman())
    {
        if (const MRVUNIT* unit = MRVUNIT::FromId(worldScene.GetActiveUnit()))
            MoveMapCameraTo(unit);
        else if (worldScene.SelectedTownId.GetObject())
            MoveMapCameraTo(nullptr);
        view.UpdateFog();
    }
    OnNotify("UpdateMinimap");
    if (Net_IsLocalTurn())
    {
        // The clock restarts only on the machine whose turn it now is.
        turnTimeLeft = worldTurnTimeLimit;
        turnTimeElapsed = 0.0f;
        turnTimerWarning = false;
        Net_SetPause(false);
        turnStartTime = GetTickCount();
    }
    // Asked again because the side has changed since the first sound: 36 is for the side that
    // leaves, 35 for the one that begins.
    if (IsCurrentPlaySideHuman())
        audio.PlayGEISSound(35, 1.0f);
}

void GMMRVCORE::GiveTurnExperience()
{
    Listener().OnGiveTurnExperience();
}

void GMMRVCORE::UpgradeNeutralTowns()
{
    Listener().OnUpgradeNeutralTowns();
}

void GMMRVCORE::MoveMapCameraTo(const MRVUNIT* unit)
{
    Listener().OnCameraMoveTo(unit);
}

void GMMRVCORE::Net_SetPause(bool paused)
{
    Listener().OnNetSetPause(paused);
}

void GMMRVCORE::AutoSaveAndEndTurn()
{
    if (!networkGame && IsAutoSaveOn())
    {
        // Saved before EndTurn, so the file holds the state with the acting side still on turn.
        Listener().OnSaveGame("autosave.dat");
        saves.SaveIfAutoSaveOn("autosave");
    }
    // Half-finished targeting is dropped here, so the next side does not inherit a chosen skill,
    // item or target.
    mapTargetingMode = 0;
    chosenSkill = nullptr;
    usedItem = nullptr;
    pendingTarget = ZPUID();
    worldScene.PrepareUnitsForSave();
    EndTurn();
}

void GMMRVCORE::RequestEndTurn()
{
    AutoSaveAndEndTurn();
    // Cursor 7 exists only when at least eight are loaded.
    if (view.GetCursorCount() > 7)
        SetCursor(7);
}

void GMMRVCORE::RestoreCursor()
{
    if (view.GetCursorCount() > 0)
        SetCursor(0);
}

void GMMRVCORE::LockNextPlaySide(bool lock)
{
    nextSideLock = lock;
    // Releasing the lock runs a turn end that was asked for meanwhile; several requests under one
    // lock end just one turn.
    if (!lock && endTurnRequested)
        EndTurn();
}

// Groups the objects by their owner's race, then sends either counts per profile or, with
// townsOnly, the towns. Objects whose owner is no known race are left out.
void GMMRVCORE::SendOwnershipEvents(bool townsOnly)
{
    if (worldScene.MapObjects.IsEmpty())
        return;
    std::vector<GMMRVActionClass*> groups[MRV_RACE_COUNT];
    for (const ZPUID& id : worldScene.MapObjects)
    {
        GMMRVActionClass* object = GMMRVActionClass::FromId(id);
        // The quest mark is required only for the counts; the town pass takes objects without it.
        if (!object || !object->profile || (!townsOnly && !object->profile->quest))
            continue;
        const MRV_RACE_ID race = GetRaceIdByNameRef(object->owner.GetText(), object->owner.GetLength());
        if (race >= 0 && race < MRV_RACE_COUNT)
            groups[race].push_back(object);
    }
    for (int32_t race = 0; race < MRV_RACE_COUNT; ++race)
    {
        const char* raceName = GetRaceName(race);
        if (!townsOnly)
        {
            // A race with two objects of one profile and one of another sends two events, with 2
            // and 1. A race that owns none sends nothing.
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
                SendScriptEvent(raceName, name.GetText(), "GetMapObject", count);
            continue;
        }
        int32_t towns = 0;
        for (const GMMRVActionClass* object : groups[race])
            if (object->GetKind() == MRV_ACTION_KIND_TOWN)
            {
                SendScriptEvent(raceName, object->profileName.GetText(), "GetTownAt", object->hex);
                ++towns;
            }
        // Sent even when the count is 0, after the events that give each town's hex.
        SendScriptEvent(raceName, "", "GetTown", towns);
    }
}

// ---------------------------------------------------------------------------
// Daytime lighting

void GMMRVCORE::ApplyDaytimeLighting(int32_t daytime, float blend)
{
    // Without a scene group of its own the scene's root takes the lighting.
    daytimeLighting.Apply(daytime, blend, worldScene.SceneGroupId);
}

float GMMRVCORE::GetDaytimeBlendFactor() const
{
    // Written as a negation so that a NaN period, like zero or a negative one, counts as a
    // finished change and never reaches the division.
    if (!(DaytimeChangePeriod > 0.0f))
        return 1.0f;
    // With a period of 6, a blend of 1.5 gives 0.25, and 9 is held at 1.
    return std::min(1.0f, std::max(0.0f, daytimeBlend / DaytimeChangePeriod));
}
