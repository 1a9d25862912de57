// The network ids of units and action classes, the tracking of changed
// objects and the numbered messages that create, delete and resynchronise
// objects on every machine of a network game.

#include "game/core/gmMRVCore.h"

#include "base/binary_io.h"
#include "game/scene/gmMRVAcResp.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_log.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"
#include "script/zp_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

// Gives units and map objects the numbers by which the machines of a network game name them, and
// sends and applies the messages that keep those objects alike. Units, objects and towns draw on
// one counter, so ids agree only while every machine numbers in the same order. The acting machine
// collects changed objects, announces units the others lack, then sends each object's save text;
// the appliers look the object up by id and load that text over it. Senders build a page, send it
// and release it. An applier that meets an unknown object or a differing counter calls Net_Fatal.
void SFLoadGameParserInit(ZP_PARSER& parser);

namespace {

int32_t NetListIndex(const CDynamicArray<ZPUID>& list, const ZPUID& id)
{
    for (uint32_t i = 0; i < list.GetCount(); ++i)
        if (list[i] == id)
            return int32_t(i);
    return -1;
}

void NetListRemove(CDynamicArray<ZPUID>& list, const ZPUID& id)
{
    const int32_t at = NetListIndex(list, id);
    if (at >= 0)
        list.RemoveAt(uint32_t(at));
}

const char* NetUnitName(const MRVUNIT* unit)
{
    return unit ? unit->unitId.GetText() : "";
}

const char* NetObjectName(const GMMRVActionClass* object)
{
    return object && !object->uniqueName.IsEmpty() ? object->uniqueName.GetText() : "unknown";
}

// A town carries two networkId fields, one from GMMRVActionClass and one from UnitTown. Setting an
// object's id through this helper keeps both equal; writing only one would make code that reads
// the other see an old number.
void SetActionClassNetId(GMMRVActionClass& object, int32_t id)
{
    object.networkId = id;
    if (MRVTOWN* town = MRVTOWN::FromId(object.ownId))
        static_cast<UnitTown&>(*town).networkId = id;
}

// A numbered message in a page: the game sequence preset to -1, delivery 0.
NetPage* BeginNumbered(uint32_t id, uint32_t size)
{
    // The caller holds this page until it gives it back with ReleasePage, which the senders here
    // do straight after SendNetworkMessage. Fields of the message proper begin at byte 40.
    NetPage* page = NetPagePool::Global().GetPage();
    NetPagePool::Begin(*page, id, size);
    StoreU32LE(page->data.get() + 32, 0xFFFFFFFFu);
    return page;
}

// The keywords of each kind of save text (the save game's sets overlap: a
// unit's text is read with the units' own).
void InitNetworkDataParser(ZP_PARSER& parser, uint32_t kind)
{
    SFLoadGameParserInit(parser);
    // Kind 1 (a unit) stops at the shared keywords, kind 2 (a map object or town) adds the action
    // class set, and kind 3 (a side) adds both that set and the save game's own.
    if (kind == 1)
        return;
    RegisterActionClassSaveKeywords(parser);
    if (kind == 3)
        CoreSaves::LoadGameParserInit(parser);
}

} // namespace

void CoreNetGame::Net_Trace(const char* format, ...)
{
    // Longer lines are cut to 511 characters plus the terminator. The finished line is then logged
    // through "%s", so a percent sign inside a unit's name is not taken as a format.
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    LogTrace("%s", line);
    if (netTrace)
        netTrace(line);
}

// ---------------------------------------------------------------- network ids

bool CoreNetGame::Net_AddNetUnit(const ZPUID& unitId, bool withParty, bool checkActing)
{
    // Numbers the unit, then with withParty walks its party and reserve depth first. Ids therefore
    // follow the walk order: with the counter at 0, a leader with two members gets 1 and the
    // members 2 and 3. The result says that the unit exists, not that it was newly numbered.
    if (!Net_IsNetworkGame())
        return false;
    if (checkActing && !core.Net_IsLocalTurn())
        Net_Fatal();
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
        return false;
    // A unit already listed keeps its id and does not move the counter, so meeting it again
    // through a party or garrison does no harm to the numbering.
    if (NetListIndex(netUnits, unitId) < 0)
    {
        unit->networkId = int32_t(++netIdCounter);
        netUnits.Add(unitId);
        Net_Trace("Net_AddNetUnit: '%s' id: %u", NetUnitName(unit), uint32_t(unit->networkId));
    }
    if (withParty)
        for (const CDynamicArray<ZPUID>* list : {&unit->partyMembers, &unit->reserve})
        {
            // The walk runs over a copy of the list, so a change to the unit's own list during the
            // recursion cannot upset the loop.
            const CDynamicArray<ZPUID> members = *list;
            for (const ZPUID& member : members)
                if (member != unitId)
                    Net_AddNetUnit(member, true, checkActing);
        }
    return true;
}

// Takes the unit out of both the id list and the list of pending changes, so a later sync does not
// write it. The counter is not lowered: a freed number is not given out again until
// Net_RegisterMapObjects starts over. Removing a unit that is not listed still returns true.
bool CoreNetGame::Net_RmNetUnit(const ZPUID& unitId)
{
    if (!Net_IsNetworkGame())
        return false;
    NetListRemove(netUnits, unitId);
    NetListRemove(core.netSyncUnits, unitId);
    if (MRVUNIT* unit = MRVUNIT::FromId(unitId))
    {
        Net_Trace("Net_RmNetUnit: '%s' id: %u", NetUnitName(unit), uint32_t(unit->networkId));
        unit->networkId = -1;
    }
    return true;
}

// The new unit takes over the old one's number, so messages naming that number now reach the new
// unit. If the old unit has 7 and the new one -1, they end with -1 and 7. No number is drawn from
// the counter.
bool CoreNetGame::Net_ReplaceNetUnit(const ZPUID& oldUnit, const ZPUID& newUnit)
{
    if (!Net_IsNetworkGame())
        return false;
    MRVUNIT* before = MRVUNIT::FromId(oldUnit);
    MRVUNIT* after = MRVUNIT::FromId(newUnit);
    if (!before || !after)
        return false;
    // Removed before it is added, so a new unit that was already listed does not appear twice.
    NetListRemove(netUnits, newUnit);
    NetListRemove(core.netSyncUnits, newUnit);
    netUnits.Add(newUnit);
    std::swap(before->networkId, after->networkId);
    return true;
}

MRVUNIT* GMMRVCORE::FindNetUnit(uint32_t id)
{
    return net.Net_FindUnit(id);
}

MRVUNIT* CoreNetGame::Net_FindUnit(uint32_t id) const
{
    // An object without a number holds -1, which is this same value as unsigned. Without the early
    // return, such an id would match the first listed unit that has no number.
    if (id == 0xFFFFFFFFu)
        return nullptr;
    for (const ZPUID& unitId : netUnits)
        if (MRVUNIT* unit = MRVUNIT::FromId(unitId); unit && uint32_t(unit->networkId) == id)
            return unit;
    return nullptr;
}

bool CoreNetGame::Net_AddNetActionClass(const ZPUID& objectId, bool checkActing)
{
    if (!Net_IsNetworkGame())
        return false;
    if (checkActing && !core.Net_IsLocalTurn())
        Net_Fatal();
    GMMRVActionClass* object = GMMRVActionClass::FromId(objectId);
    if (!object)
        return false;
    if (NetListIndex(netActionClasses, objectId) >= 0)
        return true;
    // The counter is shared with the units, so no unit and object numbered here get the same id.
    // An object already listed has returned above and keeps its number.
    SetActionClassNetId(*object, int32_t(++netIdCounter));
    netActionClasses.Add(objectId);
    Net_Trace("Net_AddNetActionClass: '%s' id: %u", NetObjectName(object), uint32_t(object->networkId));
    return true;
}

bool CoreNetGame::Net_RmNetActionClass(const ZPUID& objectId)
{
    if (!Net_IsNetworkGame())
        return false;
    NetListRemove(netActionClasses, objectId);
    NetListRemove(core.netSyncUnits, objectId);
    if (GMMRVActionClass* object = GMMRVActionClass::FromId(objectId))
    {
        Net_Trace("Net_RmNetActionClass: '%s' id: %u", NetObjectName(object), uint32_t(object->networkId));
        SetActionClassNetId(*object, -1);
    }
    return true;
}

// Lists the object without giving it a number or moving the counter. Net_FindActionClass finds it
// only by the networkId it already carries.
void CoreNetGame::Net_AddActionClassHandle(const ZPUID& objectId)
{
    if (NetListIndex(netActionClasses, objectId) < 0)
        netActionClasses.Add(objectId);
}

GMMRVActionClass* CoreNetGame::Net_FindActionClass(uint32_t id) const
{
    if (id == 0xFFFFFFFFu)
        return nullptr;
    for (const ZPUID& objectId : netActionClasses)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(objectId);
            object && uint32_t(object->networkId) == id)
            return object;
    return nullptr;
}

// The id indexes RaceKeys, so only 0 to 5 pass; the 0xFFFFFFFF that a sender writes for an unknown
// race gives null as well. With activeOnly, a side whose playerType is negative counts as absent.
MRV_PLAYSIDE* CoreNetGame::FindPlaysideByNetId(uint32_t id, bool activeOnly) const
{
    // A side's network id is its race id until the session's side records
    // carry the players' slots.
    if (id >= 6)
        return nullptr;
    MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(RaceKeys[id]);
    if (side && activeOnly && side->playerType < 0)
        return nullptr;
    return side;
}

// Starts the numbering afresh from the loaded map: units with their parties first, then map
// objects with each town's leader and garrison, then the remaining towns. The order is the rule
// here, since the ids are nothing but positions in this walk. The lists are emptied before the
// network check, so a local game is left with none from an earlier one.
void CoreNetGame::Net_RegisterMapObjects()
{
    netUnits.RemoveAll();
    netActionClasses.RemoveAll();
    core.netSyncUnits.RemoveAll();
    netIdCounter = 0;
    if (!Net_IsNetworkGame())
        return;
    const CDynamicArray<ZPUID> units = core.worldScene.Units;
    for (const ZPUID& unitId : units)
        Net_AddNetUnit(unitId, true, false);
    const CDynamicArray<ZPUID> objects = core.worldScene.MapObjects;
    for (const ZPUID& objectId : objects)
    {
        Net_AddNetActionClass(objectId, false);
        GMMRVActionClass* object = GMMRVActionClass::FromId(objectId);
        MRVTOWN* town = object ? MRVTOWN::FromId(object->ownId) : nullptr;
        if (!town)
            continue;
        if (MRVUNIT::FromId(town->leader))
            Net_AddNetUnit(town->leader, true, false);
        const CDynamicArray<ZPUID> garrison = town->garrison;
        for (const ZPUID& unitId : garrison)
            Net_AddNetUnit(unitId, true, false);
    }
    // Towns that are not among the map objects come after them.
    const CDynamicArray<ZPUID> towns = core.worldScene.Towns;
    for (const ZPUID& townId : towns)
    {
        MRVTOWN* town = MRVTOWN::FromId(townId);
        // A town that was also among the map objects has its number and its units' numbers
        // already, so it is passed over.
        if (!town || NetListIndex(netActionClasses, town->ownId) >= 0)
            continue;
        Net_AddNetActionClass(town->ownId, false);
        if (MRVUNIT::FromId(town->leader))
            Net_AddNetUnit(town->leader, true, false);
        const CDynamicArray<ZPUID> garrison = town->garrison;
        for (const ZPUID& unitId : garrison)
            Net_AddNetUnit(unitId, true, false);
    }
}

// ---------------------------------------------------------- change tracking

void GMMRVCORE::Net_MarkObjectChanged(const ZPUID& changed)
{
    // The listener hears of every change, with null when the object is not a unit, even in cases
    // where nothing is queued below. Only the machine whose turn it is collects changes, and each
    // object once, however often it is marked.
    const MRVUNIT* changedUnit = MRVUNIT::FromId(changed);
    Listener().OnMarkObjectChanged(changedUnit);
    if (!Net_IsLocalTurn() || changed.IsNull() || !changed.GetObject())
        return;
    if (NetListIndex(netSyncUnits, changed) < 0)
        netSyncUnits.Add(changed);
}

// Marks a unit with its party, or a town with its garrison, because each member's data travels as
// a separate sync message and marking the holder alone would not send theirs.
void CoreNetGame::Net_MarkTreeChanged(const ZPUID& object)
{
    if (!core.Net_IsLocalTurn())
        return;
    if (MRVUNIT* unit = MRVUNIT::FromId(object))
    {
        core.Net_MarkObjectChanged(unit->id);
        for (uint32_t i = 1; MRVUNIT* member = unit->GetPartyMember(i); ++i)
            core.Net_MarkObjectChanged(member->id);
        return;
    }
    if (MRVTOWN* town = MRVTOWN::FromId(object))
    {
        core.Net_MarkObjectChanged(town->ownId);
        for (const ZPUID& unitId : town->garrison)
            core.Net_MarkObjectChanged(unitId);
    }
}

// Announces a unit that has no number yet, choosing the placement from where it stands here: in a
// leader's party or reserve, in a town's garrison, or on the map. A unit found in none of these is
// not sent and the result is false. The result is true once the unit has a number.
bool CoreNetGame::Net_SendUnknownUnit(MRVUNIT& unit, uint32_t depth)
{
    // The depth limit ends the climb from holder to holder, so units that name each other as
    // holder cannot recurse without end. A unit more than four holders away from the first is
    // given up.
    if (unit.networkId != -1 || depth > 4)
        return unit.networkId != -1;
    MRVUNIT* leader = MRVUNIT::FromId(unit.holder);
    if (leader && leader != &unit && (leader->IsInParty(unit.id) || leader->IsInReserve(unit.id)))
    {
        // The leader first: the member joins it on the other machines.
        if (!Net_SendUnknownUnit(*leader, depth + 1))
            return false;
        Net_SendMakeUnit(unit, 0x110, leader->id, nullptr);
    }
    else if (MRVTOWN* town = MRVTOWN::FromId(unit.holder); town && town->IsInGarrison(unit.id))
        Net_SendMakeUnit(unit, 2, unit.holder, nullptr);
    else if (core.worldScene.Units.Find(unit.id) >= 0)
        Net_SendMakeUnit(unit, 0x13, ZPUID(), nullptr);
    else
        return false;
    return unit.networkId != -1;
}

// Works in two passes over the collected objects. The first announces units that have no number,
// the second writes each object's text and sends it under its id. The order matters: a unit
// announced in the first pass has a valid id by the time its data is sent.
void GMMRVCORE::Net_SendObjectsSync()
{
    Listener().OnSendObjectsSync();
    if (!net.Net_IsNetworkGame())
        return;
    CDynamicArray<ZPUID> changed;
    // Objects deleted since they were marked drop out here. The shared list is emptied before
    // anything is sent, so whatever is marked from now on waits for the next sync.
    for (const ZPUID& id : netSyncUnits)
        if (!id.IsNull() && id.GetObject())
            changed.Add(id);
    netSyncUnits.RemoveAll();
    // A unit made here since the last sync (hired into a party or a
    // garrison by the computer or the automatic play) is known on this
    // machine only: the others make it first, in its party or garrison, so
    // that every machine holds the same units under the same ids.
    if (Net_IsLocalTurn())
    {
        const auto makeUnknown = [&](const ZPUID& id) {
            if (MRVUNIT* unit = MRVUNIT::FromId(id); unit && unit->networkId == -1)
                net.Net_SendUnknownUnit(*unit, 0);
        };
        for (uint32_t i = 0; i < changed.GetCount(); ++i)
        {
            const ZPUID id = changed[i];
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
            {
                makeUnknown(id);
                for (const CDynamicArray<ZPUID>* list : {&unit->partyMembers, &unit->reserve})
                    for (const ZPUID& member : *list)
                        makeUnknown(member);
            }
            else if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
                if (MRVTOWN* town = MRVTOWN::FromId(object->ownId))
                    for (const ZPUID& member : town->garrison)
                        makeUnknown(member);
        }
    }
    for (const ZPUID& id : changed)
    {
        uint32_t kind = 0, netId = 0;
        std::string text;
        if (id.kind == MRV_UNIT_KIND)
        {
            MRVUNIT* unit = MRVUNIT::FromId(id);
            if (!unit)
                continue;
            // The kind tells the receiver which lookup to use: 1 a unit, 2 a town, 3 a side, 4
            // another map object. For a side the id is its race index, as sides take no number
            // from the counter.
            kind = 1;
            netId = uint32_t(unit->networkId);
            unit->WriteUnit(text, true, false, false);
        }
        else if (id.kind == MRV_PLAYSIDE_KIND)
        {
            const MRV_PLAYSIDE* side = static_cast<const MRV_PLAYSIDE*>(id.GetObject());
            const int32_t race = RaceIndexOfKey(side->raceName.GetText());
            if (race < 0)
                continue;
            kind = 3;
            netId = uint32_t(race);
            CString block;
            side->Save(block, false);
            text = block.GetText();
        }
        else if (GMMRVActionClass* object = GMMRVActionClass::FromId(id))
        {
            kind = MRVTOWN::FromId(object->ownId) ? 2 : 4;
            netId = uint32_t(object->networkId);
            // The braces are added by hand so that the object's data and its items form one block
            // for the receiver's parser.
            text = "{ ";
            object->WriteData(text, true, true);
            object->WriteItems(text);
            text += " }";
        }
        else
            continue;
        // An object without a network id is known on this machine only: the
        // others could not find it.
        if (netId == 0xFFFFFFFFu)
        {
            net.Net_Trace("Net_SendObjectsSync: an object of kind %u has no network id", kind);
            continue;
        }
        NetPage* page = BeginNumbered(GMMRV_NM_OBJECTS_SYNC, NM_OBJECTS_SYNC_SIZE);
        StoreU32LE(page->data.get() + 40, kind);
        StoreU32LE(page->data.get() + 44, netId);
        NetPagePool::AddStringRef(*page, 48, text.c_str());
        net.SendNetworkMessage(0, page->data.get());
        NetPagePool::Global().ReleasePage(page);
    }
}

// ------------------------------------------------------------------ senders

void CoreNetGame::Net_SendMakeUnit(MRVUNIT& unit, uint32_t flags, const ZPUID& owner, const char* effect)
{
    if (!Net_IsNetworkGame())
        return;
    // The number is assigned before the message is built, as both the message and the trace carry
    // it. The call also checks that this machine is the acting one.
    Net_AddNetUnit(unit.id, false, true);
    Net_Trace("Net_SendMakeUnit: '%s' id: %u", NetUnitName(&unit), uint32_t(unit.networkId));
    std::string text;
    unit.WriteUnit(text, true, false, false);
    NetPage* page = BeginNumbered(GMMRV_NM_MAKE_UNIT, NM_MAKE_UNIT_SIZE);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 40, uint32_t(unit.networkId));
    StoreU32LE(m + 44, uint32_t(RaceIndexOfKey(unit.side.GetText())));
    const char* profile = unit.desc ? unit.desc->id.GetText() : unit.profileName.GetText();
    // The value returned by Init travels with the unit, and Net_MakeUnit passes it to Sync on its
    // copy, so both random streams go on from the same seed.
    StoreU32LE(m + 64, unit.random.Init());
    uint32_t ownerId = 0xFFFFFFFFu;
    uint32_t placement = flags;
    if (MRVUNIT* ownerUnit = MRVUNIT::FromId(owner))
    {
        ownerId = uint32_t(ownerUnit->networkId);
        // The low four bits name the placement and the owner's type overrides them: flags 0x110
        // with a unit as owner go out as 0x111, which joins the leader's party. Bit 0x200 keeps
        // the caller's placement while the owner's id is still sent.
        if ((flags & 0x200) == 0)
            placement = (flags & ~15u) | 1u;
    }
    else if (MRVTOWN* town = MRVTOWN::FromId(owner))
    {
        ownerId = uint32_t(town->GMMRVActionClass::networkId);
        placement = (flags & ~15u) | 2u;
    }
    else if (GMMRVActionClass* object = GMMRVActionClass::FromId(owner); object && ((flags & 15) == 5 || (flags & 15) == 6))
        ownerId = uint32_t(object->networkId);
    StoreU32LE(m + 56, ownerId);
    StoreU32LE(m + 60, placement);
    NetPagePool::AddStringRef(*page, 48, profile);
    NetPagePool::AddStringRef(*page, 52, text.c_str());
    if (effect && *effect)
        NetPagePool::AddStringRef(*page, 68, effect);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendMakeParty(MRVUNIT& leader, uint32_t flags, const ZPUID& owner)
{
    // The leader goes first, because each member's message names the leader's network id and the
    // receiver must find that unit to add the member.
    Net_SendMakeUnit(leader, flags | 0x110, owner, nullptr);
    for (const CDynamicArray<ZPUID>* list : {&leader.partyMembers, &leader.reserve})
    {
        const CDynamicArray<ZPUID> members = *list;
        for (const ZPUID& memberId : members)
            if (MRVUNIT* member = MRVUNIT::FromId(memberId); member && member != &leader)
                Net_SendMakeUnit(*member, 0x110, leader.id, nullptr);
    }
}

// Reads the unit's number, so it has to run before Net_RmNetUnit sets that to -1.
void CoreNetGame::Net_SendDeleteUnit(MRVUNIT& unit)
{
    if (!Net_IsNetworkGame())
        return;
    NetPage* page = BeginNumbered(GMMRV_NM_DELETE_UNIT, NM_DELETE_UNIT_SIZE);
    StoreU32LE(page->data.get() + 40, uint32_t(unit.networkId));
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendCleanupDeadUnits(const CDynamicArray<ZPUID>& units)
{
    if (!Net_IsNetworkGame())
        return;
    // Pending changes go out first, while the dead units still exist and can be written.
    core.Net_SendObjectsSync();
    NetPage* page = BeginNumbered(GMMRV_NM_CLEANUP_DEAD_UNITS, NM_CLEANUP_DEAD_UNITS_SIZE);
    const int32_t at = units.GetCount() ? NetPagePool::AddZeroWords(*page, units.GetCount()) : -1;
    uint8_t* m = page->data.get();
    if (at >= 0)
    {
        StoreU32LE(m + 40, units.GetCount());
        // The list's place is stored relative to byte 40, where the message's own fields begin: a
        // list at byte 60 is written as 20. With no units there is no list and both fields are
        // left as the page was begun.
        StoreU32LE(m + 44, uint32_t(at - 40));
        for (uint32_t i = 0; i < units.GetCount(); ++i)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(units[i]);
            // A unit that is already gone keeps its slot as 0xFFFFFFFF, so the count still matches
            // the list.
            StoreU32LE(m + uint32_t(at) + 4 * i, unit ? uint32_t(unit->networkId) : 0xFFFFFFFFu);
        }
    }
    SendNetworkMessage(0, m);
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendTownDestroy(const ZPUID& townId, const char* sideRace)
{
    if (!Net_IsNetworkGame())
        return;
    core.Net_SendObjectsSync();
    const MRVTOWN* town = MRVTOWN::FromId(townId);
    NetPage* page = BeginNumbered(GMMRV_NM_TOWN_DESTROY, NM_TOWN_DESTROY_SIZE);
    StoreU32LE(page->data.get() + 40, town ? uint32_t(town->GMMRVActionClass::networkId) : 0xFFFFFFFFu);
    StoreU32LE(page->data.get() + 44, uint32_t(RaceIndexOfKey(sideRace ? sideRace : "")));
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendLightHistoryArea(const MRV_PLAYSIDE& side, uint32_t hex, uint32_t radius, uint8_t flag)
{
    if (!Net_IsNetworkGame())
        return;
    NetPage* page = BeginNumbered(GMMRV_NM_LIGHT_HISTORY_AREA, NM_LIGHT_HISTORY_AREA_SIZE);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 40, uint32_t(RaceIndexOfKey(side.raceName.GetText())));
    StoreU32LE(m + 44, hex);
    StoreU32LE(m + 48, radius);
    m[52] = flag;
    SendNetworkMessage(0, m);
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendNextTurn(int32_t turn, const char* sideRace, uint32_t seed)
{
    if (!Net_IsNetworkGame())
        return;
    // Flushed before the turn passes on: changes are collected and unknown units announced only
    // while this machine is the acting one, and the others should hold the finished turn's objects
    // when the new turn begins.
    core.Net_SendObjectsSync();
    NetPage* page = BeginNumbered(GMMRV_NM_MISSION_NEXT_TURN, NM_NEXT_TURN_SIZE);
    uint8_t* m = page->data.get();
    StoreU32LE(m + 40, uint32_t(turn));
    StoreU32LE(m + 44, uint32_t(RaceIndexOfKey(sideRace ? sideRace : "")));
    StoreU32LE(m + 48, seed);
    StoreU32LE(m + 52, uint32_t(core.timeOfDay));
    SendNetworkMessage(0, m);
    NetPagePool::Global().ReleasePage(page);
}

void CoreNetGame::Net_SendBattleEnd()
{
    core.Listener().OnSendBattleEnd();
    if (!Net_IsNetworkGame())
        return;
    // This message has no fields of its own; 40 bytes is just the part that comes before them.
    NetPage* page = BeginNumbered(GMMRV_NM_BATTLE_END, 40);
    SendNetworkMessage(0, page->data.get());
    NetPagePool::Global().ReleasePage(page);
}

// ------------------------------------------------------------------ appliers

bool CoreNetGame::Net_PutUnitData(MRVUNIT& unit, const char* text)
{
    Net_Trace("Net_PutUnitData: '%s' id: %u", NetUnitName(&unit), uint32_t(unit.networkId));
    ZP_PARSER parser(true);
    InitNetworkDataParser(parser, 1);
    // The text opens with the unit's block keyword; the unit reads its
    // block from the brace on (a block keyword inside would be a member).
    std::string copy(text ? text : "");
    // Drops the keyword only when it is the first word: "unit_data { ... }" becomes "{ ... }",
    // while a text that already opens with the brace stays whole.
    const size_t word = copy.find("unit_data");
    const size_t brace = word == std::string::npos ? std::string::npos : copy.find('{', word);
    if (brace != std::string::npos && copy.find_first_not_of(" \t\r\n") == word)
        copy.erase(0, brace);
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString("network_data"));
    // The id belongs to this machine's numbering, so it is put back whatever the text holds.
    const int32_t keptId = unit.networkId;
    const bool whole = unit.LoadUnit(parser);
    unit.networkId = keptId;
    // The buffer is declared after the parser and so is destroyed before it; the parser's text is
    // cleared while the buffer still exists.
    parser.SetText(nullptr, 0);
    if (!whole)
        LogWarning("Net_PutUnitData: the text of '%s' ends early", NetUnitName(&unit));
    return whole;
}

bool CoreNetGame::Net_PutPlaysideData(MRV_PLAYSIDE& side, const char* text)
{
    Net_Trace("Net_PutPlaysideData: '%s'", side.raceName.GetText());
    ZP_PARSER parser(true);
    InitNetworkDataParser(parser, 3);
    const std::string copy(text ? text : "");
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString("network_data"));
    // Who plays the side is each machine's own: the sender's local human is
    // a remote one here.
    const int32_t keptType = side.playerType;
    side.Load(parser);
    side.playerType = keptType;
    parser.SetText(nullptr, 0);
    return true;
}

bool CoreNetGame::Net_PutActionClassData(GMMRVActionClass& object, const char* text)
{
    Net_Trace("Net_PutActionClassData: '%s' id: %u", NetObjectName(&object), uint32_t(object.networkId));
    ZP_PARSER parser(true);
    InitNetworkDataParser(parser, 2);
    const std::string copy(text ? text : "");
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString("network_data"));
    const int32_t keptId = object.networkId;
    // A town's garrison comes as units of their own: the town keeps it.
    MRVTOWN* town = MRVTOWN::FromId(object.ownId);
    // SaveIn reads here, despite its name. The id is then restored through SetActionClassNetId, so
    // a town's two copies stay equal.
    const bool whole = town ? town->SaveIn(parser, true) : object.SaveIn(parser);
    SetActionClassNetId(object, keptId);
    parser.SetText(nullptr, 0);
    return whole;
}

// A message whose fields do not fit its size is refused with false before anything is touched. A
// readable one that names no known object means the machines differ: it calls Net_Fatal and
// returns true.
bool CoreNetGame::Net_ApplyObjectsSync(const uint8_t* message, uint32_t size)
{
    uint32_t kind = 0, id = 0;
    std::string text;
    bool present = false;
    if (!ReadMessageU32(message, size, 40, kind) || !ReadMessageU32(message, size, 44, id) ||
        !ReadMessageString(message, size, 48, text, present))
    {
        LogWarning("refused GMMRV_NM_OBJECTS_SYNC: its save text leaves the message");
        return false;
    }
    switch (kind)
    {
    case 1:
        if (MRVUNIT* unit = Net_FindUnit(id))
            return Net_PutUnitData(*unit, text.c_str());
        break;
    case 2:
    // Towns and other objects share one path, as Net_PutActionClassData tells them apart itself.
    case 4:
        if (GMMRVActionClass* object = Net_FindActionClass(id))
            return Net_PutActionClassData(*object, text.c_str());
        break;
    case 3:
        if (id < 6)
            if (MRV_PLAYSIDE* side = core.worldScene.FindPlaySide(RaceKeys[id]))
                return Net_PutPlaysideData(*side, text.c_str());
        break;
    default: break;
    }
    Net_Trace("GMMRV_NM_OBJECTS_SYNC: no object of kind %u and id %u", kind, id);
    Net_Fatal();
    return true;
}

bool CoreNetGame::Net_MakeUnit(const uint8_t* message, uint32_t size)
{
    uint32_t id = 0, race = 0, owner = 0, flags = 0, seed = 0;
    std::string profile, text, effect;
    bool present = false;
    if (!ReadMessageU32(message, size, 40, id) || !ReadMessageU32(message, size, 44, race) ||
        !ReadMessageU32(message, size, 56, owner) || !ReadMessageU32(message, size, 60, flags) ||
        !ReadMessageU32(message, size, 64, seed) || !ReadMessageString(message, size, 48, profile, present) ||
        !ReadMessageString(message, size, 52, text, present) || !ReadMessageString(message, size, 68, effect, present))
    {
        LogWarning("refused GMMRV_NM_MAKE_UNIT: a field leaves the message");
        return false;
    }
    Net_Trace("Net_MakeUnit: '%s' id: %u", profile.c_str(), id);
    MRVUNIT* unit = core.worldScene.CreateUnitFromProfile(profile.c_str(), false, true, false);
    if (!unit)
    {
        Net_Fatal();
        return true;
    }
    unit->networkId = int32_t(id);
    // Mirrors the sender's step of the counter. With both at 41, the sender numbers the unit 42
    // and this machine counts to 42 as well; had it missed an earlier unit it would reach only 41,
    // and the difference shows here at once.
    ++netIdCounter;
    if (netIdCounter != id)
    {
        Net_Trace("Net_MakeUnit: id %u, the local counter is %u", id, netIdCounter);
        Net_Fatal();
    }
    if (!Net_PutUnitData(*unit, text.c_str()))
    {
        // A unit text cut short or nested too deep: this machine's unit
        // would not be the sender's.
        LogWarning("GMMRV_NM_MAKE_UNIT: the text of unit %u does not read", id);
        delete unit;
        Net_Fatal();
        return true;
    }
    unit->networkId = int32_t(id);
    // Listed only after the text was read, so a unit deleted above leaves no entry behind.
    netUnits.Add(unit->id);
    // The race from the message overrides the side read from the text; an index outside 0 to 5
    // leaves the text's side in place.
    if (race < 6)
        unit->side = RaceKeys[race];
    unit->random.Sync(seed);
    // Members arrive in messages of their own, each with its own number. Units nested in this text
    // would have none.
    if (!unit->partyMembers.IsEmpty() || !unit->reserve.IsEmpty())
    {
        Net_Trace("Net_MakeUnit: '%s' came with a party", profile.c_str());
        Net_Fatal();
    }
    switch (flags & 15)
    {
    case 0: break;
    case 1:
        if (MRVUNIT* leader = Net_FindUnit(owner))
            leader->AddPartyMember(unit);
        else
            Net_Fatal();
        break;
    case 2:
    {
        GMMRVActionClass* object = Net_FindActionClass(owner);
        MRVTOWN* town = object ? MRVTOWN::FromId(object->ownId) : nullptr;
        if (town)
            town->AddToGarrison(unit->id);
        else
            Net_Fatal();
        break;
    }
    case 3:
        core.worldScene.AddUnit(unit->id, 0, unit->side.GetText(), unit->hex, false);
        break;
    case 5:
    case 6:
    {
        GMMRVActionClass* place = Net_FindActionClass(owner);
        auto* point = dynamic_cast<MRVAC_RESP*>(place);
        // Placement 6 needs a MRVAC_RESP and 5 takes any object found. A missing object makes the
        // cast give null too, so both placements then end in the branch that discards the unit.
        if ((flags & 15) == 6 && point)
            point->SpawnParty(unit->id);
        else if ((flags & 15) != 5 || !Net_PlaceGuard(*unit, place))
        {
            // No place takes the unit: it is not kept half made.
            NetListRemove(netUnits, unit->id);
            delete unit;
            Net_Fatal();
        }
        break;
    }
    default:
        // The arena placement needs the arena's own maker; not made here.
        Net_Fatal();
        break;
    }
    return true;
}

// Fails only for a missing place, and before anything is changed, so the caller can still delete
// the unit.
bool CoreNetGame::Net_PlaceGuard(MRVUNIT& unit, GMMRVActionClass* place)
{
    if (!place)
        return false;
    // As the acting machine put it: inside, hidden, at the entrance.
    place->guard = unit.id;
    unit.insideFlag = true;
    // A negative entranceHex means there is no entrance: with -1 and hex 120 the guard stands at
    // 120. The previous position is saved after the unit is placed, so it records this spot.
    const int32_t hex = place->entranceHex >= 0 ? place->entranceHex : place->hex;
    core.worldScene.AddUnit(unit.id, 0, "neutral", hex, false);
    unit.SavePrevPosition();
    return true;
}
