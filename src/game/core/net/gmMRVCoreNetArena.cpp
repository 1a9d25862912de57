// The game core's arena messages of a network battle: the unit-state check
// sent when the active unit changes and applied on every other machine, the
// cover request, its answer and the cover-unit notice, and the arena timer
// that declines a cover decision whose time runs out.
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVUnitCheck.h"

#include "base/binary_io.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_page_pool.h"
#include "platform/win32/win_time.h"

#include <string>
#include <vector>

namespace {

// Gives an empty string for a null unit or a null name text, so the result can go straight into a
// %s of the trace log.
const char* UnitCheckName(const MRVUNIT* unit)
{
    return unit && unit->name.GetText() ? unit->name.GetText() : "";
}

// Net id -1 is refused before the search because units without a net id carry that same value, and
// the first of them would otherwise be returned. Ids that no longer resolve to a unit are passed
// over.
MRVUNIT* ArenaUnitByNetId(const GMMRV_ARENA_SCENE& scene, int32_t netId)
{
    if (netId == -1)
        return nullptr;
    for (const ZPUID& id : scene.GetUnits())
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            if (unit->networkId == netId)
                return unit;
    return nullptr;
}

} // namespace

// The number goes into the cover request and is compared with Net_CoverLocalSlot on the receiving
// machine, so both methods have to answer from the same source: the lobby hooks, or the slots of
// the session. A side without a record in the setup gets -1.
int32_t CoreNetGame::Net_CoverSideSlot(const MRV_PLAYSIDE& side)
{
    if (netArenaLobby.sideSlot)
        return netArenaLobby.sideSlot(core, side);
    // In a session the side's player slot; without one the side's race.
    if (MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr)
    {
        const LobbySide* record = FindSideByName(session->GetGameSetup(), side.raceName.GetText());
        return record ? record->slot : -1;
    }
    return int32_t(side.race);
}

int32_t CoreNetGame::Net_CoverLocalSlot()
{
    if (netArenaLobby.localSlot)
        return netArenaLobby.localSlot(core);
    if (MissionLobby* session = lobbyManager ? lobbyManager->GetMissionLobby() : nullptr)
        return session->GetSlotByPlayerId(Net_LocalId());
    return -1;
}

bool CoreNetGame::Net_SendUnitDataCheck(int32_t changeCode)
{
    core.Listener().OnSendUnitDataCheck(changeCode);
    if (!Net_IsNetworkGame())
        return true;
    CDynamicArray<ZPUID> units = core.arenaScene.GetUnits();
    units.RemoveInvalid();
    // The cleaned list is stored back before the records are written, so record i on the wire
    // describes the unit at place i of the scene, the order the receivers rebuild.
    core.arenaScene.SetUnits(units, false);
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    LogTrace("current active unit is '%s'", UnitCheckName(active));
    NetPage* page = BuildUnitDataCheckMessage(active ? active->networkId : -1, changeCode);
    if (!page)
        return true;
    const int32_t first = AllocUnitCheckRecords(*page, units.GetCount());
    // A negative offset means the records got no room. The message then goes out only if there
    // were no units to describe; either way the page is released below.
    if (first >= 0)
        for (uint32_t i = 0; i < units.GetCount(); ++i)
        {
            MRVUNIT* unit = MRVUNIT::FromId(units[i]);
            // Skipping keeps the place of the later records: record 3 is still written at first +
            // 3 * kUnitCheckRecordSize when unit 2 is missing.
            if (!unit)
                continue;
            std::string text;
            const UnitCheckRecord record = MakeUnitCheckRecord(*unit, &text);
            WriteUnitCheckRecord(page->data.get() + first + i * kUnitCheckRecordSize, record);
            LogTrace("[%s]", text.c_str());
        }
    if (first >= 0 || units.GetCount() == 0)
        SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
    return true;
}

bool CoreNetGame::Net_ProcessUnitDataCheck(const uint8_t* message, uint32_t size)
{
    UnitDataCheck check;
    std::string reason;
    if (!ReadUnitDataCheck(message, size, check, reason))
    {
        LogError("%s", reason.c_str());
        return true;
    }
    Net_OnUnitDataCheck(check.activeNetId, check.changeCode, uint32_t(check.records.size()),
                        check.records.empty() ? nullptr : check.records.data());
    return true;
}

// Brings the local arena in line with the sender in a fixed order: the unit order first, because
// the records are then matched by place, next the values, then the active unit, and last the
// checksums, which only mean something once the values are applied.
void CoreNetGame::Net_OnUnitDataCheck(int32_t activeNetId, int32_t changeCode, uint32_t count,
                                    const UnitCheckRecord* records)
{
    CDynamicArray<ZPUID> units = core.arenaScene.GetUnits();
    units.RemoveInvalid();
    core.arenaScene.SetUnits(units, false);
    core.arenaScene.PlaceUnitsOnHexes();

    const std::vector<UnitCheckRecord> received(records, records + (records ? count : 0));
    std::vector<int32_t> localIds;
    for (const ZPUID& id : core.arenaScene.GetUnits())
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        localIds.push_back(unit ? unit->networkId : -1);
    }
    std::vector<uint32_t> unmatched;
    const std::vector<int32_t> order = UnitCheckOrder(localIds, received, &unmatched);
    // A place can be unmatched in two ways. With 3 records, place 1 stands for a record that found
    // no local unit, while place 3 lies past the records and stands for a local unit that no
    // record describes.
    for (uint32_t position : unmatched)
        if (position < received.size())
            LogError("unit check: the record at %u names unit %d, which has no free local unit; the local order "
                     "keeps that place",
                     position, received[position].netId);
        else
            LogError("unit check: no record for the local unit at %u", position);
    CDynamicArray<int32_t> indexes;
    for (int32_t index : order)
        indexes.Add(index);
    core.arenaScene.ReorderUnits(indexes);

    // The five values of every unit with a net id, and the active unit.
    const CDynamicArray<ZPUID>& ordered = core.arenaScene.GetUnits();
    MRVUNIT* newActive = nullptr;
    for (uint32_t k = 0; k < ordered.GetCount() && k < received.size(); ++k)
    {
        MRVUNIT* unit = MRVUNIT::FromId(ordered[k]);
        if (!unit || unit->networkId == -1)
            continue;
        // The ids are compared again although the order was just matched: a place without a match
        // keeps a local unit, and it must not take the values of another one.
        if (unit->networkId == received[k].netId)
            ApplyUnitCheckValues(*unit, received[k]);
    }
    for (uint32_t k = 0; k < ordered.GetCount(); ++k)
    {
        MRVUNIT* unit = MRVUNIT::FromId(ordered[k]);
        if (unit && unit->networkId != -1 && unit->networkId == activeNetId)
        {
            LogTrace("set active unit '%s'", UnitCheckName(unit));
            newActive = unit;
            break;
        }
    }

    // The turn of the previous unit ends here.
    if (MRVUNIT* cover = MRVUNIT::FromId(core.coverUnit))
        cover->ResetStates(false);
    core.coverUnit = ZPUID();
    core.Battle().ClearCoverCandidates();
    // If the sender's active unit is not found here, the arena is left with no active unit and no
    // turn is begun.
    core.arenaScene.SetActiveUnit(newActive ? newActive->id : ZPUID());
    if (newActive)
        core.Battle().BeginUnitTurn();
    unitChangeCode = changeCode;
    core.arenaScene.PlaceUnitsOnHexes();
    // The arena follows the sender into the state the code names: the
    // second side's banner (1), a unit's turn (2), the end of the round's
    // banners (4, 5).
    if (core.gameMode == MRV_GAME_MODE_ARENA && core.Battle().arenaState != 6 &&
        (changeCode == 1 || changeCode == 2 || changeCode == 4 || changeCode == 5))
    {
        core.Battle().arenaState = changeCode;
        core.Battle().arenaPhaseDone = false;
    }

    // Compared after the values were applied, so a difference here is one the values did not
    // settle. It is logged and nothing more is changed.
    for (uint32_t k = 0; k < ordered.GetCount() && k < received.size(); ++k)
    {
        MRVUNIT* unit = MRVUNIT::FromId(ordered[k]);
        if (!unit || unit->networkId == -1 || unit->networkId != received[k].netId)
            continue;
        std::string text;
        if (UnitCheckChecksum(*unit, &text) != received[k].checksum)
            LogError("missmatch unit data:\n[%s]", text.c_str());
    }

    if (core.Net_IsLocalTurn())
    {
        arenaActionTimer = battleTurnTime;
        savedActionTime = -1.0f;
        core.view.TurnTimer().SetPause(false);
        arenaTurnStart = GetTickCount();
    }
}

// savedActionTime keeps what is left of the acting unit's time while the cover is decided;
// Net_OnArenaUnitState puts it back. Nothing is sent or saved when there is no cover unit.
void CoreNetGame::Net_SendCoverReq()
{
    MRVUNIT* unit = MRVUNIT::FromId(core.coverUnit);
    if (!unit)
        return;
    MRV_PLAYSIDE* side = core.GetPlaysideByRaceName(unit->side.GetText());
    // A neutral unit's cover is decided by the side that controls the
    // neutrals in this battle (not by the acting side, which would wait for
    // its own answer).
    if ((core.gameMode == MRV_GAME_MODE_ARENA || core.gameMode == MRV_GAME_MODE_START_BATTLE) && side && side->race == MRV_RACE_NEUTRAL)
        if (MRV_PLAYSIDE* controller = core.GetControllingSide(side))
            side = controller;
    // A side that cannot be found sends slot -1. No machine matches that by slot, so the answer
    // then rests on the second test in Net_OnCoverReq.
    const int32_t slot = side ? Net_CoverSideSlot(*side) : -1;
    NetPage* page = BuildCoverReqMessage(unit->networkId, slot);
    if (!page)
        return;
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
    savedActionTime = arenaActionTimer;
}

// False is returned only when the player here has been asked and the decision is still open. A
// refused message, an unknown unit, another machine's request and an automatic answer all give
// true.
bool CoreNetGame::Net_OnCoverReq(const uint8_t* message, uint32_t size)
{
    int32_t netId = -1;
    int32_t slot = -1;
    std::string reason;
    if (!ReadCoverReq(message, size, netId, slot, reason))
    {
        LogError("%s", reason.c_str());
        return true;
    }
    MRVUNIT* unit = ArenaUnitByNetId(core.arenaScene, netId);
    if (!unit)
    {
        LogError("cover request for unit %d, which does not exist", netId);
        Net_Fatal();
        return true;
    }
    unit->ShowCover();
    // The machine of the request's slot decides; in a session also the
    // machine that plays the covering unit's side here (a neutral unit's
    // controller), so that a request whose slot names no player is still
    // answered.
    const int32_t local = Net_CoverLocalSlot();
    // The test for local >= 0 keeps two missing slots from matching: a request with slot -1 would
    // otherwise be claimed by each machine whose own slot is -1. The second way is closed when a
    // localSlot hook is set.
    const bool mine = (local >= 0 && slot == local) || (!netArenaLobby.localSlot && core.networkGame && core.IsLocalUnit(unit));
    if (!mine)
        return true;
    core.coverUnit = unit->id;
    // A machine that answers covers at once, or whose player lets the
    // automatic play fight, takes the cover as the computer does.
    if ((core.coreFlags & 0x08u) || core.autoGameMode)
    {
        Net_SendArenaUnitState(true);
        return true;
    }
    arenaActionTimer = battleTurnTime;
    // Flag 0x20 makes Net_UpdateArenaTimer count down the decision instead of the turn.
    // Net_SendArenaUnitState clears both flags when the answer goes out.
    core.coreFlags |= 0x20u | 0x200u;
    core.view.TurnTimer().SetPause(false);
    arenaTurnStart = GetTickCount();
    // Nobody acts for the arena while the decision runs.
    Net_RefreshLocalTurn();
    core.Actions().ArenaHudAskCover(*unit);
    return false;
}

// The net id is read before coverUnit is cleared, and the decision is closed before the page is
// built, so it ends on this machine even when no notice can be sent.
void CoreNetGame::Net_SendArenaUnitState(bool cover)
{
    core.Listener().OnSendArenaUnitState(cover);
    const MRVUNIT* unit = MRVUNIT::FromId(core.coverUnit);
    const int32_t netId = unit ? unit->networkId : -1;
    core.coverUnit = ZPUID();
    core.coreFlags &= ~(0x20u | 0x200u);
    if (core.networkGame)
        Net_RefreshLocalTurn();
    NetPage* page = BuildArenaUnitStateNotice(cover, netId);
    if (!page)
        return;
    if (Net_IsNetworkGame())
    {
        if (netArenaLobby.sendNotice)
            netArenaLobby.sendNotice(core, page->data.get());
        else
            SendNetworkMessage(0, page->data.get());
    }
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_OnArenaUnitState(const uint8_t* message, uint32_t size)
{
    bool cover = false;
    int32_t netId = -1;
    std::string reason;
    if (!ReadArenaUnitState(message, size, cover, netId, reason))
    {
        LogError("%s", reason.c_str());
        return;
    }
    if (core.coreFlags & 0x100u)
    {
        // Clearing the flag first makes the cover apply once: a second notice would find it gone
        // and take the path below, which only shows a message.
        core.coreFlags &= ~0x100u;
        // This machine acts again: what the cover starts goes out from here.
        if (core.networkGame)
            Net_RefreshLocalTurn();
        // With 12 left when the request went out, the turn goes on from 12 however long the answer
        // took.
        arenaActionTimer = savedActionTime;
        core.view.TurnTimer().SetPause(false);
        arenaTurnStart = GetTickCount();
        core.Listener().OnArenaUnitStateReceived(cover);
        core.Battle().ApplyCover(cover);
        return;
    }
    if (MRVUNIT* unit = ArenaUnitByNetId(core.arenaScene, netId))
        core.ShowBattleMessage("Linotype_32_border", 0xFFFF0000u, unit->position, TranslateText("str_Cover", "str_Cover"));
}

bool CoreNetGame::Net_SendArenaCoverUnit()
{
    const MRVUNIT* unit = MRVUNIT::FromId(core.coverUnit);
    if (!core.Net_IsLocalTurn() || !unit)
        return false;
    NetPage* page = BuildArenaCoverUnitMessage(unit->networkId);
    if (!page)
        return false;
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
    return true;
}

// True is returned only in a frame in which a time has run out and was acted on. While time is
// left, the sync hook, if set, gets the remainder.
bool CoreNetGame::Net_UpdateArenaTimer(float frameTime)
{
    if (!core.IsNetworkOrHotseat() || core.IsNetworkWaiting())
        return false;
    // Tested before the local turn, because nobody counts as acting while the decision runs and
    // the countdown would otherwise stop.
    if (core.coreFlags & 0x20u)
    {
        arenaActionTimer -= frameTime;
        if (arenaActionTimer <= 0.0f)
        {
            core.Battle().FinishCover(false);
            return true;
        }
        if (netArenaLobby.sendTimerSync)
            netArenaLobby.sendTimerSync(core, 1, arenaActionTimer);
        return false;
    }
    if (!core.Net_IsLocalTurn())
        return false;
    arenaActionTimer -= frameTime;
    if (arenaActionTimer > 0.0f)
    {
        if (netArenaLobby.sendTimerSync)
            netArenaLobby.sendTimerSync(core, 1, arenaActionTimer);
        return false;
    }
    MRVUNIT* active = MRVUNIT::FromId(core.arenaScene.GetActiveUnit());
    // An active unit in a state other than 0 puts the end off. The timer goes on below zero and
    // this test runs again at each update until the state is 0.
    if (active && active->GetState() != 0)
        return false;
    core.Battle().OpenArenaInventory(active);
    return true;
}
