// The ordered application of numbered game messages: once per frame the core
// takes the session's pending messages from the head of the queue and applies
// them in game-sequence order until one asks to wait (a walk or an attack
// still running, a battle still being fought) or the queue is empty. A
// divergence between machines ends the network game ("Fatal for net game").

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "game/core/gmMRVUnitCheck.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"
#include "kernel/zp_log.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"

#include <string>

namespace {

void PurgeInvalid(CDynamicArray<ZPUID>& list)
{
    for (uint32_t i = list.GetCount(); i-- > 0;)
        if (list[i].IsNull() || !list[i].GetObject())
            list.RemoveAt(i);
}

void OnFatalBoxClosed(int32_t)
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
    {
        core->Net().netFatalBoxOpen = false;
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    }
}

} // namespace

// One queue entry being applied: the message, its place in the queue (for
// its state word) and its game sequence.
struct NetApplyEntry
{
    NetMessageQueue& queue;
    uint32_t offset;
    const uint8_t* message;
    uint32_t size;
    uint32_t sequence;
};

// The handlers of the core's message tables: the result as for one entry.
struct CoreNetApply
{
    using Handler = int32_t (*)(CoreNetGame& net, const NetApplyEntry& entry);
    using UnitHandler = int32_t (*)(CoreNetGame& net, const NetApplyEntry& entry, MRVUNIT& unit);

    // A numbered message the core applies: its id, whether the runner writes
    // the handler's "process" line with the message's name before it (the
    // others write their own) and its handler.
    struct Row
    {
        uint32_t id;
        bool processLine;
        Handler apply;
    };
    // A unit command's sub-command and its handler.
    struct UnitRow
    {
        uint32_t sub;
        UnitHandler apply;
    };

    static const Row* FindRow(uint32_t id);
    static const UnitRow* FindUnitRow(uint32_t sub);

    static int32_t ObjectsSync(CoreNetGame& net, const NetApplyEntry& e)
    {
        net.Net_ApplyObjectsSync(e.message, e.size);
        return 0;
    }
    static int32_t MakeUnit(CoreNetGame& net, const NetApplyEntry& e)
    {
        net.Net_MakeUnit(e.message, e.size);
        return 0;
    }
    static int32_t DeleteUnit(CoreNetGame& net, const NetApplyEntry& e)
    {
        MRVUNIT* unit = net.Net_FindUnit(LoadU32LE(e.message + 40));
        if (!unit)
        {
            net.Net_Trace("process @%05u GMMRV_NM_DELETE_UNIT", e.sequence);
            return 0;
        }
        net.Net_Trace("process @%05u GMMRV_NM_DELETE_UNIT for '%s'", e.sequence, unit->unitId.GetText());
        // A garrison unit left its town there before it went: the town's
        // sync keeps the garrison here, so it leaves it here too.
        if (MRVTOWN* town = MRVTOWN::FromId(unit->holder))
            town->RemoveFromGarrison(unit->id);
        net.core.worldScene.DeleteUnit(unit, true);
        return 0;
    }
    static int32_t CleanupDeadUnits(CoreNetGame& net, const NetApplyEntry& e)
    {
        uint32_t count = 0, first = 0;
        if (!ReadMessageArray(e.message, e.size, 40, 4, count, first))
        {
            LogWarning("refused GMMRV_NM_CLEANUP_DEAD_UNITS: its list leaves the message");
            return 0;
        }
        CDynamicArray<ZPUID> units;
        for (uint32_t i = 0; i < count; ++i)
            if (MRVUNIT* unit = net.Net_FindUnit(LoadU32LE(e.message + first + 4 * i)))
                units.Add(unit->id);
        net.core.UpdateUnitsToMap(units);
        return 0;
    }
    static int32_t TownDestroy(CoreNetGame& net, const NetApplyEntry& e)
    {
        GMMRVActionClass* object = net.Net_FindActionClass(LoadU32LE(e.message + 40));
        MRVTOWN* town = object ? MRVTOWN::FromId(object->ownId) : nullptr;
        MRV_PLAYSIDE* side = net.FindPlaysideByNetId(LoadU32LE(e.message + 44), true);
        if (town && side)
            net.core.worldScene.DestroyTown(*town, side->raceName.GetText());
        return 0;
    }
    static int32_t LightHistoryArea(CoreNetGame& net, const NetApplyEntry& e)
    {
        net.Net_ApplyLightHistoryArea(e.message, e.size);
        return 0;
    }
    static int32_t TerrainSync(CoreNetGame& net, const NetApplyEntry& e)
    {
        net.Net_ApplyTerrainSync(e.message, e.size);
        return 0;
    }
    static int32_t MakeMapObject(CoreNetGame& net, const NetApplyEntry& e)
    {
        net.Net_MakeMapObject(e.message, e.size);
        return 0;
    }
    static int32_t RetreatBattle(CoreNetGame& net, const NetApplyEntry&)
    {
        net.Net_ApplyRetreatBattle();
        return 0;
    }
    static int32_t ActiveSideNeutrals(CoreNetGame& net, const NetApplyEntry& e)
    {
        // In a mission the side's turn ends here; a bare stream (no
        // mission loaded) leaves the neutrals' turn to the main machine.
        if (net.core.Missions().sceneStarted && net.netRoundShown > 0)
            net.Net_ApplyActiveSideNeutrals(e.message, e.size);
        else
            net.netNeutralsHanded = true;
        return 0;
    }
    static int32_t NextTurn(CoreNetGame& net, const NetApplyEntry& e)
    {
        if (LoadU32LE(e.message + 44) >= 6)
        {
            net.Net_Fatal();
            return 0;
        }
        net.Net_ApplyNextTurn(e.message, e.size);
        return 1;
    }
    static int32_t StartTurn(CoreNetGame& net, const NetApplyEntry& e)
    {
        if (!net.Net_ApplyStartTurn(e.message, e.size))
            net.Net_Fatal();
        return 1;
    }
    static int32_t MapComplete(CoreNetGame& net, const NetApplyEntry& e)
    {
        net.Net_ApplyMapComplete(e.message, e.size);
        return 1;
    }
    static int32_t StartBattle(CoreNetGame& net, const NetApplyEntry& e)
    {
        if (!net.Net_ApplyStartBattle(e.message, e.size))
            net.Net_Fatal();
        return 1;
    }
    static int32_t ArenaIn(CoreNetGame& net, const NetApplyEntry& e)
    {
        if (!net.Net_ApplyArenaIn(e.message, e.size))
            net.Net_Fatal();
        return 1;
    }
    static int32_t BattleEnd(CoreNetGame& net, const NetApplyEntry& e)
    {
        // One line for the message, however long it waits.
        if (e.queue.StateAt(e.offset) == 0)
        {
            net.Net_Trace("process @%05u GMMRV_NM_BATTLE_END", e.sequence);
            e.queue.SetStateAt(e.offset, 1);
        }
        GMMRVCORE& core = net.core;
        if (core.gameMode != MRV_GAME_MODE_ARENA)
            return 1;
        // The acting machine has finished the battle: a battle still being
        // fought here ends with it (the arena's finish mode), and the
        // message waits until this machine has left the arena.
        if (core.battleFinishState == 0 && core.Battle().arenaState != 6)
        {
            LogTrace("Battle end from the acting machine");
            core.Battle().arenaState = 6;
        }
        return 2;
    }
    static int32_t ArenaNextUnit(CoreNetGame& net, const NetApplyEntry& e)
    {
        // The unit-state check of the machine whose turn it is: its order,
        // values and active unit taken, its checksums compared.
        // While this machine still plays the banner of a round's start or
        // end, the check waits: every machine plays the same banners.
        GMMRVCORE& core = net.core;
        if (core.gameMode == MRV_GAME_MODE_ARENA && core.Battle().IsArenaBannerPhase() && !core.Battle().arenaPhaseDone)
            return 2;
        if (core.gameMode == MRV_GAME_MODE_ARENA)
            net.Net_ProcessUnitDataCheck(e.message, e.size);
        return 1;
    }
    static int32_t CoverReq(CoreNetGame& net, const NetApplyEntry& e)
    {
        // The machine of the covering unit's side decides; every machine
        // holds its queue until that one has answered.
        if (e.queue.StateAt(e.offset) == 0)
        {
            net.Net_Trace("process @%05u GMMRV_NM_COVER_REQ", e.sequence);
            if (net.Net_OnCoverReq(e.message, e.size))
                return 0;
            e.queue.SetStateAt(e.offset, 1);
            return 2;
        }
        return (net.core.coreFlags & 0x20u) ? 2 : 0;
    }
    static int32_t ArenaCoverUnit(CoreNetGame& net, const NetApplyEntry& e)
    {
        GMMRVCORE& core = net.core;
        if (e.queue.StateAt(e.offset) == 0)
        {
            net.Net_Trace("process @%05u GMMRV_NM_ARENA_COVER_UNIT", e.sequence);
            int32_t netId = -1;
            std::string refused;
            if (!ReadArenaCoverUnit(e.message, e.size, netId, refused))
            {
                LogWarning("refused %s", refused.c_str());
                return 0;
            }
            // The acting machine's cover strike follows: the arena takes
            // the cover state with its unit; no hint is shown here, so the
            // state ends at once and the strike's commands come next.
            if (core.gameMode == MRV_GAME_MODE_ARENA)
            {
                core.Battle().arenaState = 3;
                MRVUNIT* unit = net.Net_FindUnit(uint32_t(netId));
                core.coverUnit = unit ? unit->id : ZPUID();
                core.Battle().coverPending = true;
                core.Battle().ClearCoverState();
            }
            e.queue.SetStateAt(e.offset, 1);
        }
        return core.Battle().coverPending ? 2 : 0;
    }
    // The unit command: the commanded unit must be known; its sub-command's
    // row applies it (a sub-command of no row changes nothing).
    static int32_t UnitCommand(CoreNetGame& net, const NetApplyEntry& e)
    {
        const uint32_t sub = LoadU32LE(e.message + 40);
        MRVUNIT* unit = net.Net_FindUnit(LoadU32LE(e.message + 44));
        if (!unit)
        {
            net.Net_Fatal();
            return 0;
        }
        const UnitRow* row = FindUnitRow(sub);
        return row ? row->apply(net, e, *unit) : 0;
    }

    static void UnitLine(CoreNetGame& net, const NetApplyEntry& e, const MRVUNIT& unit, const char* kind)
    {
        net.Net_Trace("process @%05u GMMRV_NM_UNIT_CMD [%s] for '%s'", e.sequence, kind, unit.unitId.GetText());
    }
    static bool RandomCheck(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit, uint32_t at)
    {
        if (unit.random.Check(uint16_t(LoadU32LE(e.message + at))))
            return true;
        net.Net_Fatal();
        return false;
    }
    // A walk or an attack started with the entry: it waits while the unit
    // still has the action state of its handle.
    static int32_t WaitForAction(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit, const char* kind)
    {
        if (unit.HasStateParam(e.queue.StateAt(e.offset)))
        {
            net.netUnitWait = true;
            return 2;
        }
        net.Net_Trace("end @%05u GMMRV_NM_UNIT_CMD [%s] for '%s'", e.sequence, kind, unit.unitId.GetText());
        return 1;
    }
    static int32_t Move(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        UnitLine(net, e, unit, "MOVE");
        unit.SetHex(int32_t(LoadU32LE(e.message + 56)));
        return 1;
    }
    static int32_t ProcessPath(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        if (e.queue.StateAt(e.offset) != 0)
            return WaitForAction(net, e, unit, "PROCESSPATH");
        uint32_t count = 0, first = 0;
        if (!ReadMessageArray(e.message, e.size, 56, 4, count, first))
        {
            LogWarning("refused GMMRV_NM_UNIT_CMD [PROCESSPATH]: its path leaves the message");
            return 0;
        }
        net.Net_Trace("bgn @%05u GMMRV_NM_UNIT_CMD [PROCESSPATH] for '%s'", e.sequence, unit.unitId.GetText());
        CDynamicArray<uint32_t> cells;
        for (uint32_t i = 0; i < count; ++i)
            cells.Add(LoadU32LE(e.message + first + 4 * i));
        unit.SetPath(cells);
        const uint32_t handle = unit.PushState(MRV_STATE_WALK, -1);
        e.queue.SetStateAt(e.offset, handle ? handle : 1);
        net.netUnitWait = true;
        return 2;
    }
    static int32_t ProcessAttack(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        if (e.queue.StateAt(e.offset) != 0)
            return WaitForAction(net, e, unit, "PROCESSATTACK");
        if (!RandomCheck(net, e, unit, 60))
            return 0;
        net.Net_Trace("bgn @%05u GMMRV_NM_UNIT_CMD [PROCESSATTACK] for '%s'", e.sequence, unit.unitId.GetText());
        const uint32_t handle = unit.StartAttack(int32_t(LoadU32LE(e.message + 56)), false);
        e.queue.SetStateAt(e.offset, handle ? handle : 1);
        net.netUnitWait = true;
        return 2;
    }
    static int32_t ActionComplete(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        UnitLine(net, e, unit, "ACTION_COMPLETE");
        unit.ResetStates(false);
        unit.PushState(MRV_STATE_FINISHED, -1);
        return 1;
    }
    static int32_t Interact(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        const uint32_t objectId = LoadU32LE(e.message + 56);
        GMMRVActionClass* object = net.Net_FindActionClass(objectId);
        if (!object)
        {
            net.Net_Fatal();
            return 0;
        }
        UnitLine(net, e, unit, "INTERACT");
        net.Net_Trace("Net ProcessInteractActionClass: %u", objectId);
        // The acting machine used the object; here it only does to the unit
        // what it did there (what it gave comes with the objects sync), and
        // an object that goes after use goes here too.
        GMMRVCORE& core = net.core;
        const ZPUID used = object->GetId();
        core.applyingReceivedCommand = true;
        object->ApplyToUnit(&unit);
        core.applyingReceivedCommand = false;
        if (GMMRVActionClass* still = GMMRVActionClass::FromId(used); still && still->IsRemovedAfterUse())
            core.worldScene.RemoveMapObject(used);
        return 1;
    }
    static int32_t Defend(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        UnitLine(net, e, unit, "DEFEND");
        unit.Defend();
        unit.SpendActionPoints(1);
        return 1;
    }
    static int32_t Retreat(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        UnitLine(net, e, unit, "RETREAT");
        net.core.applyingReceivedCommand = true;
        unit.EndOutBattle();
        net.core.applyingReceivedCommand = false;
        return 1;
    }
    static int32_t Pass(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        UnitLine(net, e, unit, "PASS");
        unit.Pass();
        return 1;
    }
    static int32_t SpentUp(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        UnitLine(net, e, unit, "SPENT_UP");
        unit.spentUp += unit.ClampUsePoints(int32_t(LoadU32LE(e.message + 56)));
        return 1;
    }
    static int32_t DeleteItem(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        std::string item;
        bool present = false;
        if (!ReadMessageString(e.message, e.size, 56, item, present))
        {
            LogWarning("refused GMMRV_NM_UNIT_CMD [DELETE_ITEM]: its item name leaves the message");
            return 0;
        }
        UnitLine(net, e, unit, "DELETE_ITEM");
        if (present && !item.empty())
            unit.RemoveItem(item.c_str(), 1);
        return 1;
    }
    static int32_t UseItem(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        std::string itemName;
        bool present = false;
        if (!ReadMessageString(e.message, e.size, 64, itemName, present))
        {
            LogWarning("refused GMMRV_NM_UNIT_CMD [USEITEM]: its item name leaves the message");
            return 0;
        }
        if (!RandomCheck(net, e, unit, 68))
            return 0;
        UnitLine(net, e, unit, "USEITEM");
        GMMRVCORE& core = net.core;
        const gmMRVItemDatabase* items = core.GetItems();
        const MRVITEM* item = items && present ? items->FindItem(itemName.c_str()) : nullptr;
        if (!item)
        {
            net.Net_Fatal();
            return 0;
        }
        MRVUNIT* target = net.Net_FindUnit(LoadU32LE(e.message + 56));
        MRVUNIT* user = net.Net_FindUnit(LoadU32LE(e.message + 60));
        if (user && MRVUNIT::FromId(user->holder))
            user = MRVUNIT::FromId(user->holder);
        core.applyingReceivedCommand = true;
        const bool used = unit.UseItem(item, target, user, &unit, e.message[72] != 0);
        core.applyingReceivedCommand = false;
        if (!used)
            LogWarning("GMMRV_NM_UNIT_CMD [USEITEM]: '%s' could not be used here", itemName.c_str());
        return 1;
    }
    // The battle's sub-commands (skill, effect, teleport, resurrection, event
    // skills, skill spending).
    static int32_t Arena(CoreNetGame& net, const NetApplyEntry& e, MRVUNIT& unit)
    {
        const int32_t result =
            net.Net_ApplyArenaUnitCommand(unit, LoadU32LE(e.message + 40), e.queue, e.offset, e.message, e.size);
        return result < 0 ? 0 : result;
    }
};

constexpr CoreNetApply::Row kCoreGameMessages[] = {
    {GMMRV_NM_OBJECTS_SYNC, true, &CoreNetApply::ObjectsSync},
    {GMMRV_NM_MAKE_UNIT, true, &CoreNetApply::MakeUnit},
    {GMMRV_NM_DELETE_UNIT, false, &CoreNetApply::DeleteUnit},
    {GMMRV_NM_CLEANUP_DEAD_UNITS, true, &CoreNetApply::CleanupDeadUnits},
    {GMMRV_NM_TOWN_DESTROY, true, &CoreNetApply::TownDestroy},
    {GMMRV_NM_LIGHT_HISTORY_AREA, true, &CoreNetApply::LightHistoryArea},
    {GMMRV_NM_TERRAIN_SYNC, true, &CoreNetApply::TerrainSync},
    {GMMRV_NM_MAKE_MAPOBJECT, true, &CoreNetApply::MakeMapObject},
    {GMMRV_NM_MISSION_RETREAT_BATTLE, true, &CoreNetApply::RetreatBattle},
    {GMMRV_NM_ACTIVE_SIDE_NEUTRALS, true, &CoreNetApply::ActiveSideNeutrals},
    {GMMRV_NM_MISSION_NEXT_TURN, true, &CoreNetApply::NextTurn},
    {GMMRV_NM_MISSION_START_TURN, true, &CoreNetApply::StartTurn},
    {GMMRV_NM_MAP_COMPLETE, true, &CoreNetApply::MapComplete},
    {GMMRV_NM_MISSION_START_BATTLE, true, &CoreNetApply::StartBattle},
    {GMMRV_NM_MISSION_ARENA_IN, true, &CoreNetApply::ArenaIn},
    {GMMRV_NM_BATTLE_END, false, &CoreNetApply::BattleEnd},
    {GMMRV_NM_ARENA_NEXT_UNIT, true, &CoreNetApply::ArenaNextUnit},
    {GMMRV_NM_COVER_REQ, false, &CoreNetApply::CoverReq},
    {GMMRV_NM_ARENA_COVER_UNIT, false, &CoreNetApply::ArenaCoverUnit},
    {GMMRV_NM_UNIT_CMD_ID, false, &CoreNetApply::UnitCommand},
};

constexpr CoreNetApply::UnitRow kCoreUnitCommands[] = {
    {UNIT_CMD_USEITEM, &CoreNetApply::UseItem},
    {UNIT_CMD_PROCESSATTACK, &CoreNetApply::ProcessAttack},
    {UNIT_CMD_PROCESSPATH, &CoreNetApply::ProcessPath},
    {UNIT_CMD_ACTION_COMPLETE, &CoreNetApply::ActionComplete},
    {UNIT_CMD_INTERACT, &CoreNetApply::Interact},
    {UNIT_CMD_DEFEND, &CoreNetApply::Defend},
    {UNIT_CMD_SKILL, &CoreNetApply::Arena},
    {UNIT_CMD_ADD_EFFECT, &CoreNetApply::Arena},
    {UNIT_CMD_TELEPORT, &CoreNetApply::Arena},
    {UNIT_CMD_RESSURECT, &CoreNetApply::Arena},
    {UNIT_CMD_RETREAT, &CoreNetApply::Retreat},
    {UNIT_CMD_PASS, &CoreNetApply::Pass},
    {UNIT_CMD_ON_EVENT_SKILLS, &CoreNetApply::Arena},
    {UNIT_CMD_SPENT_SKILL, &CoreNetApply::Arena},
    {UNIT_CMD_DELETE_ITEM, &CoreNetApply::DeleteItem},
    {UNIT_CMD_MOVE, &CoreNetApply::Move},
    {UNIT_CMD_SPENT_UP, &CoreNetApply::SpentUp},
};

const CoreNetApply::Row* CoreNetApply::FindRow(uint32_t id)
{
    for (const Row& row : kCoreGameMessages)
        if (row.id == id)
            return &row;
    return nullptr;
}

const CoreNetApply::UnitRow* CoreNetApply::FindUnitRow(uint32_t sub)
{
    for (const UnitRow& row : kCoreUnitCommands)
        if (row.sub == sub)
            return &row;
    return nullptr;
}

bool CoreNetGame::Net_Fatal()
{
    Net_Trace("Fatal for net game");
    // The network game state ends here: nothing more is applied or sent.
    core.networkGame = 0;
    netApplying = false;
    netUnitWait = false;
    core.netSyncUnits.RemoveAll();
    if (!netFatalBoxOpen)
    {
        netFatalBoxOpen = true;
        core.Screens().ShowMessageBoxEx("str_error", "msg_InternalError", 1, &OnFatalBoxClosed, false, true);
    }
    return true;
}

void CoreNetGame::Net_BeginNextTurn(int32_t turn, const char* sideRace, uint32_t seed)
{
    turn = ClampTurnNumber(turn);
    core.turnNumber = turn;
    core.gameRandom.Sync(seed);
    if (sideRace && *sideRace)
        core.worldScene.BeginSideTurn(sideRace, turn, false);
}

void CoreNetGame::Net_ProcessGameMessages()
{
    const bool savedGuard = netGuard;
    netGuard = true;
    PurgeInvalid(netUnits);
    PurgeInvalid(netActionClasses);
    PurgeInvalid(core.netSyncUnits);
    netApplying = true;
    bool stopped = false;
    while (netQueue && !netQueue->IsEmpty() && core.networkGame != 0)
    {
        // A message of a machine that may not send it now is taken off.
        if (!Net_AdmitHead())
            continue;
        const uint32_t id = LoadU32LE(netQueue->MessageAt(0));
        const int32_t result = Net_ProcessGameMessage(*netQueue, 0);
        if (result == 2)
        {
            netApplying = false;
            netGuard = savedGuard;
            return;
        }
        // A turn handed to a side: its machine goes on from here.
        if (id == GMMRV_NM_MISSION_NEXT_TURN || id == GMMRV_NM_MISSION_START_TURN)
            netLastOrigin = 0;
        if (netQueue)
            netQueue->RemoveHead();
        if (result == 1)
        {
            stopped = true;
            break;
        }
    }
    netApplying = false;
    if (!stopped && core.networkGame != 0 && (!netQueue || netQueue->IsEmpty()) && core.gameMode != MRV_GAME_MODE_ARENA &&
        netNeutralsHanded)
    {
        // The neutrals' turn handed to a computer side: only the main machine
        // goes on, once everything sent before has been applied.
        const MRV_PLAYSIDE* current = core.worldScene.FindPlaySide(core.worldScene.CurrentSide.GetText());
        if (current && RaceIndexOfKey(current->raceName.GetText()) == 0 && current->playerType == 0 &&
            netIsMainMachine && netIsMainMachine())
        {
            netNeutralsHanded = false;
            core.Turns().StartTurn(false);
        }
    }
    netGuard = savedGuard;
}

int32_t CoreNetGame::Net_ProcessGameMessage(NetMessageQueue& queue, uint32_t offset)
{
    if (core.gameMode == MRV_GAME_MODE_ARENA && core.arenaScene.IsAnyUnitBusy())
        return 2;
    netUnitWait = false;
    const uint8_t* message = queue.MessageAt(offset);
    const uint32_t id = LoadU32LE(message);
    const uint32_t size = LoadU32LE(message + 4);
    std::string reason;
    if (!CheckGameMessage(message, size, reason))
    {
        LogWarning("refused game message %u: %s", id, reason.c_str());
        return 0;
    }
    const uint32_t sequence = LoadU32LE(message + 32);
    // Unknown ids are consumed without effect.
    const CoreNetApply::Row* row = CoreNetApply::FindRow(id);
    if (!row)
        return 0;
    if (row->processLine)
        if (const NetMessageEntry* entry = FindNetMessage(id))
            Net_Trace("process @%05u %s", sequence, entry->name.c_str());
    return row->apply(*this, NetApplyEntry{queue, offset, message, size, sequence});
}

bool CoreNetGame::Net_AppliesGameMessage(uint32_t id, int32_t subCommand)
{
    const CoreNetApply::Row* row = CoreNetApply::FindRow(id);
    if (!row)
        return false;
    if (id != GMMRV_NM_UNIT_CMD_ID)
        return subCommand < 0;
    return subCommand >= 0 && CoreNetApply::FindUnitRow(uint32_t(subCommand)) != nullptr;
}
