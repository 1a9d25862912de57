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
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"

#include <string>

namespace {

// The handler's line of each numbered id that has one (the unit command and
// the cover messages write their own).
const char* ProcessLineName(uint32_t id)
{
    switch (id)
    {
    case GMMRV_NM_OBJECTS_SYNC: return "GMMRV_NM_OBJECTS_SYNC";
    case GMMRV_NM_TERRAIN_SYNC: return "GMMRV_NM_TERRAIN_SYNC";
    case GMMRV_NM_MAKE_UNIT: return "GMMRV_NM_MAKE_UNIT";
    case GMMRV_NM_MAKE_MAPOBJECT: return "GMMRV_NM_MAKE_MAPOBJECT";
    case GMMRV_NM_ARENA_NEXT_UNIT: return "GMMRV_NM_ARENA_NEXT_UNIT";
    case GMMRV_NM_MISSION_START_TURN: return "GMMRV_NM_MISSION_START_TURN";
    case GMMRV_NM_MISSION_NEXT_TURN: return "GMMRV_NM_MISSION_NEXT_TURN";
    case GMMRV_NM_MISSION_START_BATTLE: return "GMMRV_NM_MISSION_START_BATTLE";
    case GMMRV_NM_MISSION_ARENA_IN: return "GMMRV_NM_MISSION_ARENA_IN";
    case GMMRV_NM_MAP_COMPLETE: return "GMMRV_NM_MAP_COMPLETE";
    case GMMRV_NM_CLEANUP_DEAD_UNITS: return "GMMRV_NM_CLEANUP_DEAD_UNITS";
    case GMMRV_NM_TOWN_DESTROY: return "GMMRV_NM_TOWN_DESTROY";
    case GMMRV_NM_ACTIVE_SIDE_NEUTRALS: return "GMMRV_NM_ACTIVE_SIDE_NEUTRALS";
    case GMMRV_NM_MISSION_RETREAT_BATTLE: return "GMMRV_NM_MISSION_RETREAT_BATTLE";
    case GMMRV_NM_LIGHT_HISTORY_AREA: return "GMMRV_NM_LIGHT_HISTORY_AREA";
    default: return nullptr;
    }
}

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
    if (const char* name = ProcessLineName(id))
        Net_Trace("process @%05u %s", sequence, name);
    switch (id)
    {
    case GMMRV_NM_OBJECTS_SYNC: Net_ApplyObjectsSync(message, size); return 0;
    case GMMRV_NM_MAKE_UNIT: Net_MakeUnit(message, size); return 0;
    case GMMRV_NM_DELETE_UNIT:
    {
        MRVUNIT* unit = Net_FindUnit(LoadU32LE(message + 40));
        if (!unit)
        {
            Net_Trace("process @%05u GMMRV_NM_DELETE_UNIT", sequence);
            return 0;
        }
        Net_Trace("process @%05u GMMRV_NM_DELETE_UNIT for '%s'", sequence, unit->unitId.GetText());
        // A garrison unit left its town there before it went: the town's
        // sync keeps the garrison here, so it leaves it here too.
        if (MRVTOWN* town = MRVTOWN::FromId(unit->holder))
            town->RemoveFromGarrison(unit->id);
        core.worldScene.DeleteUnit(unit, true);
        return 0;
    }
    case GMMRV_NM_CLEANUP_DEAD_UNITS:
    {
        uint32_t count = 0, first = 0;
        if (!ReadMessageArray(message, size, 40, 4, count, first))
        {
            LogWarning("refused GMMRV_NM_CLEANUP_DEAD_UNITS: its list leaves the message");
            return 0;
        }
        CDynamicArray<ZPUID> units;
        for (uint32_t i = 0; i < count; ++i)
            if (MRVUNIT* unit = Net_FindUnit(LoadU32LE(message + first + 4 * i)))
                units.Add(unit->id);
        core.UpdateUnitsToMap(units);
        return 0;
    }
    case GMMRV_NM_TOWN_DESTROY:
    {
        GMMRVActionClass* object = Net_FindActionClass(LoadU32LE(message + 40));
        MRVTOWN* town = object ? MRVTOWN::FromId(object->ownId) : nullptr;
        MRV_PLAYSIDE* side = FindPlaysideByNetId(LoadU32LE(message + 44), true);
        if (town && side)
            core.worldScene.DestroyTown(*town, side->raceName.GetText());
        return 0;
    }
    case GMMRV_NM_LIGHT_HISTORY_AREA: Net_ApplyLightHistoryArea(message, size); return 0;
    case GMMRV_NM_TERRAIN_SYNC: Net_ApplyTerrainSync(message, size); return 0;
    case GMMRV_NM_MAKE_MAPOBJECT: Net_MakeMapObject(message, size); return 0;
    case GMMRV_NM_MISSION_RETREAT_BATTLE:
        Net_ApplyRetreatBattle();
        return 0;
    case GMMRV_NM_ACTIVE_SIDE_NEUTRALS:
        // In a mission the side's turn ends here; a bare stream (no
        // mission loaded) leaves the neutrals' turn to the main machine.
        if (core.Missions().sceneStarted && netRoundShown > 0)
            Net_ApplyActiveSideNeutrals(message, size);
        else
            netNeutralsHanded = true;
        return 0;
    case GMMRV_NM_MISSION_NEXT_TURN:
    {
        if (LoadU32LE(message + 44) >= 6)
        {
            Net_Fatal();
            return 0;
        }
        Net_ApplyNextTurn(message, size);
        return 1;
    }
    case GMMRV_NM_MISSION_START_TURN:
        if (!Net_ApplyStartTurn(message, size))
            Net_Fatal();
        return 1;
    case GMMRV_NM_MAP_COMPLETE:
        Net_ApplyMapComplete(message, size);
        return 1;
    case GMMRV_NM_MISSION_START_BATTLE:
        if (!Net_ApplyStartBattle(message, size))
            Net_Fatal();
        return 1;
    case GMMRV_NM_MISSION_ARENA_IN:
        if (!Net_ApplyArenaIn(message, size))
            Net_Fatal();
        return 1;
    case GMMRV_NM_BATTLE_END:
        // One line for the message, however long it waits.
        if (queue.StateAt(offset) == 0)
        {
            Net_Trace("process @%05u GMMRV_NM_BATTLE_END", sequence);
            queue.SetStateAt(offset, 1);
        }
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
    case GMMRV_NM_ARENA_NEXT_UNIT:
        // The unit-state check of the machine whose turn it is: its order,
        // values and active unit taken, its checksums compared.
        // While this machine still plays the banner of a round's start or
        // end, the check waits: every machine plays the same banners.
        if (core.gameMode == MRV_GAME_MODE_ARENA && core.Battle().IsArenaBannerPhase() && !core.Battle().arenaPhaseDone)
            return 2;
        if (core.gameMode == MRV_GAME_MODE_ARENA)
            Net_ProcessUnitDataCheck(message, size);
        return 1;
    case GMMRV_NM_COVER_REQ:
        // The machine of the covering unit's side decides; every machine
        // holds its queue until that one has answered.
        if (queue.StateAt(offset) == 0)
        {
            Net_Trace("process @%05u GMMRV_NM_COVER_REQ", sequence);
            if (Net_OnCoverReq(message, size))
                return 0;
            queue.SetStateAt(offset, 1);
            return 2;
        }
        return (core.coreFlags & 0x20u) ? 2 : 0;
    case GMMRV_NM_ARENA_COVER_UNIT:
        if (queue.StateAt(offset) == 0)
        {
            Net_Trace("process @%05u GMMRV_NM_ARENA_COVER_UNIT", sequence);
            int32_t netId = -1;
            std::string refused;
            if (!ReadArenaCoverUnit(message, size, netId, refused))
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
                MRVUNIT* unit = Net_FindUnit(uint32_t(netId));
                core.coverUnit = unit ? unit->id : ZPUID();
                core.Battle().coverPending = true;
                core.Battle().ClearCoverState();
            }
            queue.SetStateAt(offset, 1);
        }
        return core.Battle().coverPending ? 2 : 0;
    case GMMRV_NM_UNIT_CMD_ID: break;
    default: return 0;
    }

    // The unit command.
    const uint32_t sub = LoadU32LE(message + 40);
    MRVUNIT* unit = Net_FindUnit(LoadU32LE(message + 44));
    if (!unit)
    {
        Net_Fatal();
        return 0;
    }
    const char* name = unit->unitId.GetText();
    const uint32_t state = queue.StateAt(offset);
    const auto line = [&](const char* kind) {
        Net_Trace("process @%05u GMMRV_NM_UNIT_CMD [%s] for '%s'", sequence, kind, name);
    };
    const auto randomCheck = [&](uint32_t at) {
        if (unit->random.Check(uint16_t(LoadU32LE(message + at))))
            return true;
        Net_Fatal();
        return false;
    };
    switch (sub)
    {
    case UNIT_CMD_MOVE:
        line("MOVE");
        unit->SetHex(int32_t(LoadU32LE(message + 56)));
        return 1;
    case UNIT_CMD_PROCESSPATH:
    {
        if (state == 0)
        {
            uint32_t count = 0, first = 0;
            if (!ReadMessageArray(message, size, 56, 4, count, first))
            {
                LogWarning("refused GMMRV_NM_UNIT_CMD [PROCESSPATH]: its path leaves the message");
                return 0;
            }
            Net_Trace("bgn @%05u GMMRV_NM_UNIT_CMD [PROCESSPATH] for '%s'", sequence, name);
            CDynamicArray<uint32_t> cells;
            for (uint32_t i = 0; i < count; ++i)
                cells.Add(LoadU32LE(message + first + 4 * i));
            unit->SetPath(cells);
            const uint32_t handle = unit->PushState(MRV_STATE_WALK, -1);
            queue.SetStateAt(offset, handle ? handle : 1);
            netUnitWait = true;
            return 2;
        }
        if (unit->HasStateParam(state))
        {
            netUnitWait = true;
            return 2;
        }
        Net_Trace("end @%05u GMMRV_NM_UNIT_CMD [PROCESSPATH] for '%s'", sequence, name);
        return 1;
    }
    case UNIT_CMD_PROCESSATTACK:
    {
        if (state == 0)
        {
            if (!randomCheck(60))
                return 0;
            Net_Trace("bgn @%05u GMMRV_NM_UNIT_CMD [PROCESSATTACK] for '%s'", sequence, name);
            const uint32_t handle = unit->StartAttack(int32_t(LoadU32LE(message + 56)), false);
            queue.SetStateAt(offset, handle ? handle : 1);
            netUnitWait = true;
            return 2;
        }
        if (unit->HasStateParam(state))
        {
            netUnitWait = true;
            return 2;
        }
        Net_Trace("end @%05u GMMRV_NM_UNIT_CMD [PROCESSATTACK] for '%s'", sequence, name);
        return 1;
    }
    case UNIT_CMD_ACTION_COMPLETE:
        line("ACTION_COMPLETE");
        unit->ResetStates(false);
        unit->PushState(MRV_STATE_FINISHED, -1);
        return 1;
    case UNIT_CMD_INTERACT:
    {
        const uint32_t objectId = LoadU32LE(message + 56);
        GMMRVActionClass* object = Net_FindActionClass(objectId);
        if (!object)
        {
            Net_Fatal();
            return 0;
        }
        line("INTERACT");
        Net_Trace("Net ProcessInteractActionClass: %u", objectId);
        // The acting machine used the object; here it only does to the unit
        // what it did there (what it gave comes with the objects sync), and
        // an object that goes after use goes here too.
        const ZPUID used = object->GetId();
        core.applyingReceivedCommand = true;
        object->ApplyToUnit(unit);
        core.applyingReceivedCommand = false;
        if (GMMRVActionClass* still = GMMRVActionClass::FromId(used); still && still->IsRemovedAfterUse())
            core.worldScene.RemoveMapObject(used);
        return 1;
    }
    case UNIT_CMD_DEFEND:
        line("DEFEND");
        unit->Defend();
        unit->SpendActionPoints(1);
        return 1;
    case UNIT_CMD_RETREAT:
        line("RETREAT");
        core.applyingReceivedCommand = true;
        unit->EndOutBattle();
        core.applyingReceivedCommand = false;
        return 1;
    case UNIT_CMD_PASS:
        line("PASS");
        unit->Pass();
        return 1;
    case UNIT_CMD_SPENT_UP:
        line("SPENT_UP");
        unit->spentUp += unit->ClampUsePoints(int32_t(LoadU32LE(message + 56)));
        return 1;
    case UNIT_CMD_DELETE_ITEM:
    {
        std::string item;
        bool present = false;
        if (!ReadMessageString(message, size, 56, item, present))
        {
            LogWarning("refused GMMRV_NM_UNIT_CMD [DELETE_ITEM]: its item name leaves the message");
            return 0;
        }
        line("DELETE_ITEM");
        if (present && !item.empty())
            unit->RemoveItem(item.c_str(), 1);
        return 1;
    }
    case UNIT_CMD_USEITEM:
    {
        std::string itemName;
        bool present = false;
        if (!ReadMessageString(message, size, 64, itemName, present))
        {
            LogWarning("refused GMMRV_NM_UNIT_CMD [USEITEM]: its item name leaves the message");
            return 0;
        }
        if (!randomCheck(68))
            return 0;
        line("USEITEM");
        const gmMRVItemDatabase* items = core.GetItems();
        const MRVITEM* item = items && present ? items->FindItem(itemName.c_str()) : nullptr;
        if (!item)
        {
            Net_Fatal();
            return 0;
        }
        MRVUNIT* target = Net_FindUnit(LoadU32LE(message + 56));
        MRVUNIT* user = Net_FindUnit(LoadU32LE(message + 60));
        if (user && MRVUNIT::FromId(user->holder))
            user = MRVUNIT::FromId(user->holder);
        core.applyingReceivedCommand = true;
        const bool used = unit->UseItem(item, target, user, unit, message[72] != 0);
        core.applyingReceivedCommand = false;
        if (!used)
            LogWarning("GMMRV_NM_UNIT_CMD [USEITEM]: '%s' could not be used here", itemName.c_str());
        return 1;
    }
    default:
    {
        // The battle's sub-commands; an unknown one changes nothing.
        const int32_t result = Net_ApplyArenaUnitCommand(*unit, sub, queue, offset, message, size);
        return result < 0 ? 0 : result;
    }
    }
}
