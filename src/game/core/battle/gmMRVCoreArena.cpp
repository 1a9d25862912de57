// From the world map into the arena and back: the start of the pending
// battle (its log line, the parties, the town's defence, the arena scene,
// game mode 3) and the exit once the battle has ended (the units back on
// the world map, statistics, town capture, the guarded object, game mode 2).
#include "game/core/gmMRVCore.h"

#include "game/scene/gmMRVAcDungeon.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVFXManager.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_time.h"

#include <cstdio>
#include <string>

namespace {

// The leader, its party and its reserve that resolve.
void CollectArenaParty(MRVUNIT* leader, std::vector<MRVUNIT*>& out)
{
    // A null leader leaves out as it was, so callers can hand in an unresolved MRVUNIT::FromId
    // result directly, as ExitArena does.
    if (!leader)
        return;
    // One slot for the leader plus one for each party and reserve entry: 3 members and 2 in
    // reserve give 6 slots. Slots whose unit does not resolve are skipped, so out can grow by less
    // than count.
    const uint32_t count = 1 + leader->partyMembers.GetCount() + leader->reserve.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        if (MRVUNIT* unit = leader->GetPartyMember(i))
            out.push_back(unit);
}

// The price is half of the unit's points for mode 0. Null is accepted because ExitArena may have
// no winner or no loser, and a unit in the ordered state pays nothing.
void PayArenaBattleMovement(MRVUNIT* unit)
{
    if (unit && !unit->IsOrderedState())
        unit->SpendMovePoints(0, unit->GetModeMovePoints(0) / 2);
}

} // namespace

void CoreBattle::BeginPendingBattle()
{
    MRVUNIT* attacker = battle.attacker;
    MRVUNIT* defender = battle.defender;
    // The listener is told ahead of the check below, so it can receive null leaders.
    core.Listener().OnBeginPendingBattle(attacker, defender, battle.arenaName.GetText());
    // Everything after this point dereferences both leaders without another test. The sides are
    // compared without regard to case, and two leaders of one side cancel the battle.
    if (!attacker || !defender || attacker->side.EqualNoCase(defender->side.GetText()))
    {
        LogError("GMMRVCORE::BeginPendingBattle: the battle's leaders do not resolve");
        CancelStartBattle();
        return;
    }
    LogStartBattle(battle);
    battleScripted = battle.flags[BATTLE_FLAG_SCRIPTED];
    // The result can be ignored: when the arena fails to load, StartArena has already gone back to
    // the world map through FailArenaLoad.
    StartArena(battle);
}

// Besides the log line this prepares state that later steps read: battleHex for the garrison and
// the failure text, the guarded object for TakeGuardObject, and the neutral controller. It must
// therefore run before StartArena. Both leaders of the record have to be non-null.
void CoreBattle::LogStartBattle(BattleInfo& record)
{
    std::string town;
    if (record.town)
        town = std::string("town '") +
               record.town->name.GetText() + "'";
    LogTrace("Start battle '%s' vs '%s' at node %d [%s]", record.attacker->unitId.GetText(),
            record.defender->unitId.GetText(), record.node, town.c_str());
    if (!record.neutralsSide.IsEmpty())
        core.neutralsController = core.GetPlaysideByRaceName(record.neutralsSide.GetText());
    battleHex = record.node;
    // The guarded object is kept by id and the guardian's side by value, so TakeGuardObject needs
    // no living guardian after the battle. A target whose guard does not resolve is not recorded.
    if (record.target)
        if (const MRVUNIT* guardian = MRVUNIT::FromId(record.target->guard))
        {
            battleGuardObject = record.target->GetId();
            battleGuardSide = guardian->side;
        }
    coverPending = false;
    core.coverUnit = ZPUID();
    ReadArenaOptions();
    static const int32_t kTargets[4] = {8, 32, 128, 512};
    for (MRVUNIT* leader : {record.attacker, record.defender})
        if (MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(leader->side.GetText()))
        {
            // Scales a draw from 0 to 32767 to an index from 0 to 3: 20000 * 4 / 32768 gives 2,
            // hence a target of 128. The attacker's side draws first, and a side that is not found
            // takes no draw, so changing this order shifts the random stream.
            const int32_t target = kTargets[int64_t(core.random.Next()) * 4 / 32768];
            side->arenaStrategyTarget = target;
            core.Listener().OnArenaStrategyTarget(side->raceName.GetText(), target);
        }
    battleRound = 0;
}

// Resets what the previous battle left behind and switches the mode before the arena is loaded. A
// failed load therefore has to undo the mode and the world scene's flag, which FailArenaLoad does.
void CoreBattle::EnterArenaMode()
{
    arenaTurnTimers[0] = arenaTurnTimers[1] = -1.0f;
    core.SetGameMode(MRV_GAME_MODE_ARENA);
    arenaState = 0;
    arenaPhaseDone = false;
    battleRound = 0;
    battleDecided = false;
    core.battleFinishState = 0;
    arenaExitCountdown = -1.0f;
    battleWinner = CString();
    battleActedUnits.RemoveAll();
    pendingBattleActions.RemoveAll();
    // The world map's units keep their places while the arena uses them;
    // its objects fall silent until the map's next update.
    core.worldScene.StopMapObjectAmbientSounds();
    // True is passed on the way into the arena, while FailArenaLoad and ExitArena pass false on
    // the way out. The three calls have to stay in step.
    core.worldScene.SetVisible(true);
    core.Screens().CloseInterface("WorldMapInterface");
}

// Undoes EnterArenaMode after a failed load. The reason is optional; StartArena passes null and
// gets the plain log line. battleHex must already be set, since the garrison's leader is restored
// there and the text is placed over it.
void CoreBattle::FailArenaLoad(const char* why)
{
    if (why)
        LogError("Failed to load arena file (%s)", why);
    else
        LogError("Failed to load arena file");
    RestoreGarrisonLeader(battleHex);
    core.arenaScene.Clear();
    core.neutralsController = nullptr;
    core.worldScene.SetVisible(false);
    core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    core.World().UpdateMapCamera();
    ShowArenaLoadFailure();
    // ShowArenaSplash opened this screen before the load. The success path in StartArena closes it
    // too, so neither way out leaves it standing.
    core.Screens().CloseInterface("SplashScreen");
}

void CoreBattle::ShowArenaLoadFailure()
{
    static const char* const kText = "Failed to load arena file";
    // The listener hears of the failure even when the check below suppresses the floating text.
    core.Listener().OnArenaLoadFailedMessage(kText);
    if (!core.CanShowBattleMessage())
        return;
    core.View().FloatingTexts().ShowText(kText, "Antiqua_32", 0, 0, core.worldScene.GetHexCenter(battleHex), false,
                                         0xFFFF0000u, -1.0f);
}

// Works in a fixed order: save the map view, reset the battle state, note the units' places, show
// the splash, select the fighters, load the arena. The leaders' ids, town effects and statistics
// follow once the load has succeeded. Returns false after FailArenaLoad has restored the world
// map.
bool CoreBattle::StartArena(BattleInfo& record)
{
    MRVUNIT* a = record.attacker;
    MRVUNIT* d = record.defender;
    // Set before the fighters are chosen because the choice below depends on it. ExitArena reads
    // it again to decide the fate of the loser's party.
    battleDuel = record.IsDuel();
    if (core.View().GetCursorCount() > 0)
        core.SetCursor(0);
    battleHidden = false;
    arenaInvisible = false;
    // The world map as the player left it, for the way back.
    core.World().SaveMapView();
    EnterArenaMode();
    ClearBattleExp();
    for (MRVUNIT* leader : {a, d})
    {
        leader->target = ZPUID();
        leader->targetFlags[0] = leader->targetFlags[1] = false;
    }
    // Taken before the load, because ExitArena puts the units back from this list and not from
    // where the arena left them.
    RememberArenaWorldPlaces(a, d);
    ShowArenaSplash(record.arenaName.GetText(), a, d);
    // In a duel the attacker sends its leader and the defender its champion; otherwise both sides
    // select from all their units.
    SFSelectUnitsForBattle(a, battleDuel ? SELECT_UNITS_LEADER : SELECT_UNITS_ALL);
    SFSelectUnitsForBattle(d, battleDuel ? SELECT_UNITS_CHAMPION : SELECT_UNITS_ALL);
    if (!LoadBattleArena(record.arenaName.GetText(), a, d, record.node))
    {
        FailArenaLoad(nullptr);
        return false;
    }
    TellFxArenaEnter();
    battleLeaders[0] = a->id;
    battleLeaders[1] = d->id;
    core.arenaScene.BattleUnitA = a->id;
    core.arenaScene.BattleUnitB = d->id;
    battleUnits = core.arenaScene.Units;
    if (record.town)
    {
        // The effect's name is built from the town: a capital gives town_buff_capital, a town of
        // level 2 gives town_buff_2.
        const std::string buff = record.town->capital ? std::string("town_buff_capital")
                                                      : "town_buff_" + std::to_string(record.town->level);
        std::vector<MRVUNIT*> party;
        CollectArenaParty(d, party);
        // The town helps the defender's party alone, and there just the units that are alive, not
        // held in reserve and not already dying. The test relies on the selection above having
        // run.
        for (MRVUNIT* unit : party)
            if (unit->hp > 0 && !unit->battleReserve && !unit->deathStarted)
                unit->EffectAdd(buff.c_str(), false, false, nullptr, 0, nullptr, nullptr);
        battleTownId = record.town->GetId();
    }
    else
        battleTownId = ZPUID();
    // The flag has to drop first: InitBattleStatistics returns at once while it is set, and the
    // old totals and counters would stay.
    battleStatisticsReady = false;
    InitBattleStatistics(a, d);
    // The arena's own time scale holds until ExitArena sets it back to 1.
    if (g_kernel)
        g_kernel->SetTimeScale(core.arenaTimeScale);
    core.Sound().PlayModeMusic();
    LogTrace("Arena: loaded '%s'.\r\n", arenaFile.GetText());
    OpenBattleScreen();
    core.Screens().CloseInterface("SplashScreen");
    // The attacker's side and the hex it came from are kept for ExitArena, which moves a beaten
    // attacker that is still on the map back to that hex.
    battleAttackerSide = a->side;
    battleApproachHex = record.attackerHex;
    battleStartTime = GetTickCount();
    return true;
}

void CoreBattle::RememberArenaWorldPlaces(MRVUNIT* a, MRVUNIT* d)
{
    arenaWorldPlaces.clear();
    for (MRVUNIT* leader : {a, d})
    {
        std::vector<MRVUNIT*> party;
        CollectArenaParty(leader, party);
        for (MRVUNIT* unit : party)
        {
            ArenaWorldPlace place;
            place.unit = unit->id;
            place.hex = unit->savedHex;
            for (int i = 0; i < 3; ++i)
                place.position[i] = unit->savedPosition[i], place.rotation[i] = unit->savedRotation[i];
            // A follower whose scene was released goes by its current hex instead of the saved
            // one. The two leaders keep their saved hex, and the saved position and rotation are
            // used in either case.
            if (unit->sceneReleased && unit != a && unit != d)
                place.hex = unit->hex;
            arenaWorldPlaces.push_back(place);
        }
    }
}

void CoreBattle::ShowArenaSplash(const char* arenaName, MRVUNIT* attacker, MRVUNIT* defender)
{
    // Four backslashes in the source make two in the string, so this matches an arena name that
    // itself carries doubled separators. The comparison is exact, including case.
    static const char kHeaven[] =
        "Resources\\\\Hexagons\\\\Models\\\\Arena\\\\arena_back_quest_heaven\\\\arena_back_quest_heaven_01_hexmap.scene";
    if (arenaName && std::string(arenaName) == kHeaven)
    {
        core.ShowInterface("SplashScreen", false);
        core.Tell(SplashShowPicture{"Resources\\Interface\\Arena\\background_loadingarena_09.t"});
        return;
    }
    // The splash is about the defender unless its side is a controlled one; then, or without a
    // defender, it falls to the attacker.
    MRVUNIT* unit = defender && !core.IsControlledSide(defender->GetPlayside(), false) ? defender : attacker;
    if (!unit)
        return;
    // The conditional applies to the whole chain of tests, so one true test is enough for kind 2,
    // and 0 remains when all three fail.
    const int32_t kind = unit->IsInside() || unit->insideFlag || unit->IsInTown() ? 2 : 0;
    ArenaSplashScreen(unit->id, kind);
}

void CoreBattle::InitBattleStatistics(MRVUNIT* attacker, MRVUNIT* defender)
{
    // The flag makes a second call harmless during a battle. SumBattleStatistics clears it, which
    // lets the next battle start from zero.
    if (battleStatisticsReady)
        return;
    MRVUNIT* leaders[2] = {attacker, defender};
    for (int32_t p = 0; p < 2; ++p)
    {
        battleStatistics[p] = BattleStatisticsParty();
        if (!leaders[p])
            continue;
        battleStatistics[p].side = leaders[p]->side;
        battleStatistics[p].leader = leaders[p]->id;
        std::vector<MRVUNIT*> party;
        CollectArenaParty(leaders[p], party);
        // Reserve units are cleared as well, because CollectArenaParty includes them.
        for (MRVUNIT* unit : party)
            for (uint32_t& counter : unit->battleParameters)
                counter = 0;
    }
    battleStatisticsReady = true;
}

void CoreBattle::SumBattleStatistics()
{
    int32_t kills[2] = {0, 0};
    for (int32_t p = 0; p < 2; ++p)
    {
        int32_t* totals = battleStatistics[p].totals;
        // Zeroed before the leader is looked up, so a leader that no longer resolves leaves no
        // totals from an earlier sum.
        for (int32_t i = 0; i < 9; ++i)
            totals[i] = 0;
        MRVUNIT* leader = MRVUNIT::FromId(battleStatistics[p].leader);
        if (!leader)
            continue;
        // Starting with the leader keeps the party's size at 1 or more, so the average below
        // cannot divide by zero. It is an integer division: 100 over 3 units gives 33.
        std::vector<MRVUNIT*> party{leader};
        for (const ZPUID& id : leader->partyMembers)
            if (MRVUNIT* member = MRVUNIT::FromId(id))
                party.push_back(member);
        for (MRVUNIT* unit : party)
        {
            // Eight counters go into seven totals, the last one being added to the seventh: with
            // counter 6 at 4 and counter 7 at 3, the unit adds 7 to totals[6].
            for (int32_t c = 0; c < 8; ++c)
                totals[c < 7 ? c : 6] += int32_t(unit->battleParameters[c]);
            if (unit != leader && unit->hp <= 0)
                ++totals[7];
        }
        // The average damage dealt (counter 1) over the party with its leader.
        totals[8] = totals[1] / int32_t(party.size());
        kills[p] = totals[5];
    }
    // Entry 7 takes the other side's sum of counter 5: sums of 3 and 5 end as 5 for the first
    // party and 3 for the second. The crossing waits until both parties are summed.
    battleStatistics[0].totals[7] = kills[1];
    battleStatistics[1].totals[7] = kills[0];
    battleStatisticsReady = false;
}

void CoreBattle::TellFxArenaEnter()
{
    // The mode is checked here, so StartArena must call this after EnterArenaMode.
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get(); fx && core.gameMode == MRV_GAME_MODE_ARENA)
        fx->OnArenaEnter();
}

void CoreBattle::TellFxArenaLeave()
{
    if (GMMRVFXMANAGER* fx = GMMRVFXMANAGER::Get())
        fx->OnArenaLeave();
}

// Takes the battle apart in stages: outcome, units back to their places, arena cleared, mode
// changed, the dead cleaned up, then rewards and network messages. The winner and loser must be
// found while the arena scene still holds its units, and the rewards need the world map back in
// place.
void CoreBattle::ExitArena()
{
    // Sent ahead of the mode check, so the effects manager is told to leave even when the rest of
    // the exit is skipped.
    TellFxArenaLeave();
    if (core.gameMode != MRV_GAME_MODE_ARENA)
        return;
    core.neutralsController = nullptr;
    // Both flags are read here because they are cleared a few lines further down.
    if (battleHidden || battleUnseen)
        core.Screens().CloseInterface("ArenaInvisibleInterface");
    arenaState = 6;
    coverPending = false;
    core.coverUnit = ZPUID();
    SetKernelUnseen(false);
    battleUnseen = battleVisiblePending = false;
    battleHidden = arenaInvisible = false;
    if (g_kernel)
        g_kernel->SetTimeScale(1.0f);
    // Every unit leaves as itself: the battle's morphs end and what it
    // called up goes with it (a summon of the world map fights on there).
    core.arenaScene.RevertAllMorphs();
    core.DeleteEndedMorphs();
    core.arenaScene.RemoveSummonedUnits(true);

    CString loserSide;
    core.arenaScene.GetOpponentSide(battleWinner.GetText(), loserSide);
    // Either pointer can be null from here on, and an empty battleWinner means there is no winner.
    // The steps below test them one by one.
    MRVUNIT* winner = battleWinner.IsEmpty() ? nullptr : core.arenaScene.GetBattleUnitOfSide(battleWinner.GetText());
    MRVUNIT* loser = loserSide.IsEmpty() ? nullptr : core.arenaScene.GetBattleUnitOfSide(loserSide.GetText());
    if (winner)
        if (MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(winner->side.GetText()))
            side->AddStatistic(41, 1);
    if (loser)
        if (MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(loser->side.GetText()))
            side->AddStatistic(9, 1);

    core.CloseAllInterfaces(nullptr);
    // Both parties take part again: a unit that fell in this battle and
    // gets its hit points back fights the next one whole (with the dying
    // mark kept, every later battle would take its scene away).
    for (const ZPUID& id : battleLeaders)
    {
        std::vector<MRVUNIT*> party;
        CollectArenaParty(MRVUNIT::FromId(id), party);
        for (MRVUNIT* unit : party)
            unit->battleReserve = false, unit->outOfBattle = false, unit->deathStarted = false;
    }
    // A lost duel costs the loser its whole party, including those who never fought. The winner is
    // entered as killer just for units that still had hit points, so the ones that fell earlier
    // keep the killer they have.
    if (battleDuel && loser)
    {
        std::vector<MRVUNIT*> party;
        CollectArenaParty(loser, party);
        for (MRVUNIT* unit : party)
        {
            if (unit->hp > 0 && winner)
                unit->killer = winner->id;
            unit->hp = 0;
        }
    }
    // Every unit of the battle goes back to the world map where it stood.
    HexGraph* worldGraph = core.worldScene.GetGraph();
    // Works from the places noted at the start, and units that have since ceased to resolve are
    // passed over. Arena counters, finished effects, states and paths are dropped before the unit
    // gets the world graph and its old hex.
    for (const ArenaWorldPlace& place : arenaWorldPlaces)
        if (MRVUNIT* unit = MRVUNIT::FromId(place.unit))
        {
            unit->target = ZPUID();
            unit->ClearArenaCounters();
            unit->RemoveFinishedEffects();
            unit->SetArenaMode(0);
            unit->UpdateStoppedFlag();
            unit->ResetStates(false);
            unit->ClearPath();
            unit->lastClickedHex = -1;
            // A unit marked as removed goes back with zero hit points, ahead of CleanupDeadUnits.
            if (unit->removed)
                unit->hp = 0;
            unit->SetMap(worldGraph);
            unit->savedHex = place.hex;
            for (int i = 0; i < 3; ++i)
                unit->savedPosition[i] = place.position[i], unit->savedRotation[i] = place.rotation[i];
            unit->hex = place.hex;
        }
    // The battle's price in movement is charged after the loop above has reset the units.
    PayArenaBattleMovement(winner);
    PayArenaBattleMovement(loser);
    if (loser && winner)
        loser->battleRef = winner->id;
    RestoreGarrisonLeader(battleHex);
    core.arenaScene.SetActiveUnitId(ZPUID());
    core.arenaScene.Clear();
    battleUnits.RemoveAll();

    core.worldScene.SetVisible(false);
    battleScripted = false;
    battleDuel = false;
    // The mode changes before the camera update, as in FailArenaLoad, so that the step runs for
    // the world map.
    core.SetGameMode(MRV_GAME_MODE_WORLD_MAP);
    // The world-map camera's step puts its view back over the battle's.
    core.World().UpdateMapCamera();
    // The cleanup below can delete either leader, so the ids are kept and the pointers fetched
    // again afterwards. Do not use winner or loser between the cleanup and that new lookup.
    const ZPUID loserId = loser ? loser->id : ZPUID();
    const ZPUID winnerId = winner ? winner->id : ZPUID();
    core.CleanupDeadUnits();
    core.worldScene.PlaceUnitsOnHexes(true);
    core.World().UpdateSideVisibility(core.GetActiveSideName(), true);
    winner = MRVUNIT::FromId(winnerId);
    loser = MRVUNIT::FromId(loserId);
    // The rewards are handed out offline or on the machine whose turn it is. In a network game the
    // others get the result through the object sync below.
    if (core.Net_IsLocalTurnOrOffline() && winner)
    {
        TakeGuardObject(winner);
        ProcessRewardAfterDungeonBattle(winner);
        TakeItemObjectAfterBattle(battleHex, winner);
    }
    WriteArenaOptions();
    if (core.Net_IsLocalTurnOrOffline() && winner)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(battleTownId))
            if (object->GetKind() == MRV_ACTION_KIND_TOWN)
                CaptureTown(*static_cast<MRVTOWN*>(object), winner);
    battleTownId = ZPUID();
    // A loser of the attacking side that survived the cleanup steps back to the hex it attacked
    // from. Nothing moves when that hex is -1 or the unit already stands there.
    if (core.Net_IsLocalTurnOrOffline() && loser && loser->side.EqualNoCase(battleAttackerSide.GetText()) &&
        battleApproachHex != -1 && loser->hex != battleApproachHex)
        core.worldScene.MoveUnitToHex(*loser, battleApproachHex);
    if (core.networkGame)
    {
        // The acting machine's outcome is the one every machine keeps: the
        // fighters that are still on the map go out with their state of now
        // (hit points, experience, items), behind the battle's end.
        if (core.Net_IsLocalTurnOrOffline())
        {
            for (const ArenaWorldPlace& place : arenaWorldPlaces)
                if (MRVUNIT::FromId(place.unit))
                    core.Net_MarkObjectChanged(place.unit);
            core.Net_SendObjectsSync();
        }
        // Sent by each machine of a network game that gets here, not just the acting one, whose
        // object sync goes out first.
        core.Net().Net_SendArenaOut();
    }
    // Cleared at the end because the steps above still read the leaders and the places.
    battleLeaders[0] = battleLeaders[1] = ZPUID();
    arenaWorldPlaces.clear();
    LogTrace("Arena: out.\r\n");
}

void CoreBattle::CaptureTown(MRVTOWN& town, MRVUNIT* winner)
{
    // A town that already belongs to the winner, or is friendly to its side, changes nothing: the
    // loot stays and no event is sent.
    if (!winner || town.owner.EqualNoCase(winner->side.GetText()) || town.IsFriendlyTo(winner->side.GetText()))
        return;
    CDynamicArray<CString> created;
    // The list holds just the items the winner could be given, so the window and the network mark
    // are skipped when none went through.
    for (const CString& item : town.loot)
        if (winner->NewItem(item.GetText(), 1))
            created.Add(item);
    if (!created.IsEmpty())
    {
        core.Net_MarkObjectChanged(winner->id);
        ShowCapturedLoot(*winner);
        core.ShowGetItem(winner, created);
    }
    // Emptied whatever the winner received, so a later capture does not hand out the same loot.
    town.loot.RemoveAll();
    // A capital is destroyed instead of changing hands, and the return keeps the destroyed town
    // from being given a leader.
    if (town.capital)
    {
        core.Listener().OnCapitalDestroyed(town.name.GetText());
        core.worldScene.DestroyTown(town, winner->side.GetText());
        return;
    }
    town.SetLeader(winner->id, false);
    core.Listener().OnTownCaptured(*winner, town.hex);
}

void CoreBattle::ProcessRewardAfterDungeonBattle(MRVUNIT* winner)
{
    // Needs a battle in arena type 1 and a dungeon at battleHex; other battles leave without a
    // reward.
    if (!winner || lastArenaType != 1)
        return;
    GMMRVActionClass* object = core.worldScene.FindMapObjectAtHex(battleHex);
    if (!object || object->GetKind() != MRV_ACTION_KIND_DUNGEON)
        return;
    auto* dungeon = static_cast<MRVAC_DUNGEON*>(object);
    if (winner->side.EqualNoCase("neutral"))
    {
        // The guard held the dungeon: it stays inside for the next visitor.
        if (MRVUNIT* guard = MRVUNIT::FromId(dungeon->guard))
            guard->offOnArenaOut = false;
        return;
    }
    // The old value moves over before it is overwritten: last used on turn 9 and won on turn 12
    // gives 9 and 12. This happens even if no reward is generated.
    dungeon->previousUseTurn = dungeon->lastUseTurn;
    dungeon->lastUseTurn = core.turnNumber;
    core.Net_MarkObjectChanged(dungeon->GetId());
    MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(winner->side.GetText());
    // When the winner's side is not found, the active side takes its place, for the statistic as
    // well as for the resources.
    if (!side)
        side = core.GetActivePlayside();
    if (side)
        side->AddStatistic(21, 1);
    core.Listener().OnDungeonReward(*winner);

    MRVREWARDRESULT reward;
    if (!dungeon->GenerateReward(reward))
        return;
    CDynamicArray<CString> given;
    for (const CString& item : reward.item_ids)
    {
        if (winner->AddItem(item.GetText(), 1, nullptr))
            given.Add(item);
        else
            LogError("GMMRVCORE::ProcessRewardAfterDungeonBattle: не удалось добавить трофей '%s' лидеру!",
                     item.GetText());
    }
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
    {
        const int32_t amount = reward.resources[r];
        // Zero amounts are skipped, so they cause neither an entry nor an error line.
        if (amount == 0)
            continue;
        const char* name = GetResourceName(r);
        if (side && side->AddResource(name, amount))
        {
            char entry[64];
            // Resources share the list with item names and are told apart by the leading @: 50 of
            // a resource named x becomes "@x 50".
            std::snprintf(entry, sizeof entry, "@%s %d", name, int(amount));
            given.Add(CString(entry));
        }
        else
            LogError("GMMRVCORE::ProcessRewardAfterDungeonBattle: не удалось добавить ресурс '%s' для '%s'!", name,
                     winner->side.GetText());
    }
    if (given.IsEmpty())
        return;
    core.ShowGetItem(winner, given);
    core.Net_MarkObjectChanged(winner->id);
    // Resources are stored with the side and items with the winner, so both are marked for the
    // network.
    if (side)
        core.Net_MarkObjectChanged(side->id);
}

void CoreBattle::TakeGuardObject(MRVUNIT* winner)
{
    GMMRVActionClass* object = GMMRVActionClass::FromId(battleGuardObject);
    if (!object)
        return;
    // The id is forgotten before the remaining checks, so the object is handed over at most once
    // per battle. If the winner is of the guardian's side, the guard has held and the items stay.
    battleGuardObject = ZPUID();
    if (!winner || winner->side.EqualNoCase(battleGuardSide.GetText()) || object->coveredHexes.IsEmpty())
        return;
    core.Listener().OnTakeGuardObject(*winner);
    object->GiveItemsToUnit(winner);
}

void CoreBattle::TakeItemObjectAfterBattle(int32_t hex, MRVUNIT* winner)
{
    // Reserved for winners whose description marks them as landguardian; others leave an item on
    // the battle hex alone.
    if (!winner || hex == -1 || !winner->desc || !winner->desc->landguardian)
        return;
    GMMRVActionClass* object = core.worldScene.FindMapObjectAtHex(hex);
    if (!object || object->GetKind() != MRV_ACTION_KIND_ITEM || object->coveredHexes.IsEmpty())
        return;
    core.Listener().OnTakeItemObjectAfterBattle(*winner);
    const ZPUID id = object->GetId();
    object->GiveItemsToUnit(winner);
    // Giving the items may already have removed the object, so it is looked up again by its saved
    // id instead of through the old pointer.
    GMMRVActionClass* still = GMMRVActionClass::FromId(id);
    if (still && still->IsRemovedAfterUse())
        core.worldScene.RemoveMapObject(id);
}

// Announces the loot without moving it; CaptureTown has added the items by then.
void CoreBattle::ShowCapturedLoot(MRVUNIT& winner)
{
    core.Listener().OnShowCapturedLoot(winner);
}

void CoreBattle::UpdateShips()
{
    core.Listener().OnUpdateShips();
}

void CoreBattle::ProcessBattleResult(MRVUNIT& winner, int32_t hex)
{
    core.Listener().OnBattleResult(winner, hex);
}

void CoreBattle::OpenArenaInventory(MRVUNIT* active)
{
    core.Listener().OnOpenArenaInventory(active);
}
