// The mission-script commands on towns, shops, camps and parties, and the
// small services of the scripts: the time of day, status and objective
// lines, screen fades and the help video.

#include "game/core/script/gmMRVCoreScript.h"

#include "game/core/gmMRVCore.h"
#include "base/crt_rand.h"
#include "game/scene/gmMRVAcMercenary.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVDaytimeLighting.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_log.h"

#include <strings.h>
#include <utility>
#include <vector>

namespace {

// The largest int32_t value, which the shop commands pass as the item count. It leaves no
// headroom: adding even one to it in int32_t would overflow.
constexpr int32_t kUnlimitedCount = 2147483647;
constexpr int32_t kTownKind = 4;
constexpr int32_t kShopKind = 6;
constexpr int32_t kMercenaryKind = 7;
// Indexed directly by core.timeOfDay, so the order must follow the values SetDaytime stores: 0 is
// morning, 3 is night.
const char* const kDaytimeWords[4] = {"morning", "noon", "evening", "night"};

// The map object on the hex when it is of the kind, else null.
GMMRVActionClass* ObjectOfKind(const GMMRV_ARENA_SCENE& scene, int32_t hex, int32_t kind)
{
    GMMRVActionClass* object = scene.GetMapObjectAtHex(hex);
    return object && object->GetKind() == kind ? object : nullptr;
}

// Null covers three cases: an empty hex, an object of another kind, and a town object whose id
// does not resolve to a MRVTOWN.
MRVTOWN* TownAt(const GMMRV_ARENA_SCENE& scene, int32_t hex)
{
    GMMRVActionClass* object = ObjectOfKind(scene, hex, kTownKind);
    return object ? MRVTOWN::FromId(object->GetId()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Towns, shops and camps

int32_t CoreScript::TownLock(int32_t hex, bool lock)
{
    // The result is the kind of whatever stands on the hex, not a success flag: 0 for an empty
    // hex, 4 for a town, and for example 6 for a shop, which is left unchanged.
    GMMRVActionClass* object = core.worldScene.GetMapObjectAtHex(hex);
    if (!object)
        return 0;
    if (object->GetKind() == kTownKind)
        if (MRVTOWN* town = MRVTOWN::FromId(object->GetId()))
            town->locked = lock;
    return object->GetKind();
}

bool CoreScript::TownName(int32_t hex, const char* name)
{
    MRVTOWN* town = TownAt(core.worldScene, hex);
    if (!town || !name)
        return false;
    town->name = name;
    return true;
}

bool CoreScript::ShopAddItem(int32_t hex, const char* item)
{
    // Unlike AddShopItem, this takes a map object of any kind and adds through AddStock instead of
    // AddItems.
    GMMRVActionClass* object = core.worldScene.GetMapObjectAtHex(hex);
    if (!object || !item)
        return false;
    object->AddStock(item, kUnlimitedCount);
    return true;
}

bool CoreScript::AddShopItem(int32_t hex, const char* item)
{
    GMMRVActionClass* shop = ObjectOfKind(core.worldScene, hex, kShopKind);
    if (!shop || !item)
        return false;
    shop->AddItems(item, kUnlimitedCount);
    return true;
}

bool CoreScript::ShopAddLevelItem(int32_t hex, int32_t level, const char* className)
{
    GMMRVActionClass* shop = ObjectOfKind(core.worldScene, hex, kShopKind);
    gmMRVItemDatabase* itemProfiles = core.GetItems();
    if (!shop || !itemProfiles)
        return false;
    CDynamicArray<const MRVITEM*> items;
    itemProfiles->GetItemsOfLevel(level, items);
    if (items.IsEmpty())
    {
        LogError("%s%d%s", "ShopAddLevelItem items level ", level, " not found");
        return false;
    }
    // A negative class id matches no item, so it ends in the same fallback as a class with no item
    // of this level.
    const int32_t classId = GetItemClassId(className ? className : "");
    CDynamicArray<const MRVITEM*> matching;
    for (const MRVITEM* item : items)
        if (item && classId >= 0 && item->type == classId)
            matching.Add(item);
    // Kept before the fallback refills the list, because the return value tells whether the class
    // matched, not whether something was added: on false the shop still gets a random item of the
    // level.
    const bool found = !matching.IsEmpty();
    if (!found)
    {
        LogWarning("%s%s%s%d%s", "ShopAddLevelItem item: ", className ? className : "", " level ", level,
                   " not found");
        matching = items;
    }
    // Scales a roll of 0 to 32767 to an index below the count. With 5 items, a roll of 16384 gives
    // 81920 / 32768 = 2, and 32767 gives 4. The 64-bit product cannot overflow, and the list is
    // not empty here because an empty level returned earlier.
    const uint32_t index = uint32_t(int64_t(crt_rand()) * matching.GetCount() / 32768);
    shop->AddItems(matching[index]->id.GetText(), kUnlimitedCount);
    return found;
}

bool CoreScript::MoveToGarrison(const char* unitName, int32_t hex)
{
    MRVTOWN* town = TownAt(core.worldScene, hex);
    MRVUNIT* unit = unitName ? core.worldScene.FindUnitByUnicName(unitName) : nullptr;
    if (!town || !unit)
        return false;
    // The move finds the unit by name, so it runs before RemoveUnit takes the unit out of the
    // scene. Its result is only reported: the unit enters the garrison even when the move fails.
    const bool moved = MoveUnit(unitName, hex);
    town->ClearGarrison(true);
    core.worldScene.RemoveUnit(unit->id);
    unit->UnloadScene();
    town->MoveUnitToGarrison(*unit);
    return moved;
}

bool CoreScript::MoveToGuest(int32_t hex, const char* unitName)
{
    MRVTOWN* town = TownAt(core.worldScene, hex);
    if (!town)
        return false;
    // The town's present leader is deleted before the name is looked up, so a false return for an
    // unknown name does not mean that the town is unchanged.
    if (MRVUNIT* leader = MRVUNIT::FromId(town->leader))
        DeleteUnit(leader, nullptr, core.networkGame != 0);
    MRVUNIT* unit = unitName ? core.worldScene.FindUnitByUnicName(unitName) : nullptr;
    if (!unit)
        return false;
    // The death flag is cleared on the party members as well as on the unit before it becomes the
    // town's leader. Ids that no longer resolve are skipped.
    for (const ZPUID& id : unit->partyMembers)
        if (MRVUNIT* member = MRVUNIT::FromId(id))
            member->deathStarted = false;
    MoveUnit(unitName, hex);
    unit->deathStarted = false;
    // Only SetLeader decides the result; the outcome of MoveUnit is ignored, and the leader
    // selector is told to update either way.
    const bool placed = town->SetLeader(unit->id, false);
    core.Tell(WorldMapUpdateLeaderSelector{true});
    return placed;
}

bool CoreScript::AddUnit(const char* leaderName, const char* unitName, int32_t level)
{
    MRVUNIT* leader = leaderName ? core.worldScene.FindUnitByUnicName(leaderName) : nullptr;
    if (!leader || !unitName)
        return false;
    // The level argument has no effect on this path; a unit that already exists joins with the
    // level it has.
    if (MRVUNIT* present = core.worldScene.FindUnitByUnicName(unitName))
    {
        // A unit of that name joins instead of a new one, out of the map's
        // list or the party that held it.
        core.worldScene.RemoveUnit(*present, true);
        return leader->AddPartyMember(present);
    }
    ZPUID made;
    if (!core.CreateUnit(unitName, made))
        return false;
    MRVUNIT* unit = MRVUNIT::FromId(made);
    if (!unit)
        return false;
    if (unit->desc)
    {
        // The level can raise a new unit but not lower it. With a description level of 3, asking
        // for 5 raises it from 3 to 5, while asking for 2 leaves it at 3.
        if (unit->desc->level < level)
            unit->RaiseLevel(level, unit->desc->level, true, false, true);
        else
            unit->level = unit->desc->level;
    }
    return leader->AddPartyMember(unit);
}

bool CoreScript::AddUnitToMercenary(int32_t hex, const char* unitName, int32_t value, int32_t level)
{
    GMMRVActionClass* camp = ObjectOfKind(core.worldScene, hex, kMercenaryKind);
    // dynamic_cast of a null pointer gives null, so the one check below covers an empty hex,
    // another kind of object and an object of another class.
    auto* mercenary = dynamic_cast<MRVAC_MERCENARY*>(camp);
    if (!mercenary || !unitName)
        return false;
    // A unit already in the world is offered as it is and, unlike in AddUnit, is not taken out of
    // the scene; a new one is created only when the name is not found.
    MRVUNIT* unit = core.worldScene.FindUnitByUnicName(unitName);
    if (!unit)
    {
        ZPUID made;
        if (core.CreateUnit(unitName, made))
            unit = MRVUNIT::FromId(made);
    }
    if (!unit)
        return false;
    if (unit->desc)
        unit->RaiseLevel(level, unit->desc->level, false, false, true);
    // Allocated on the heap because the camp's offer list keeps the pointer after this call. The
    // offer refers to the unit by id, not by pointer.
    auto* offer = new MercenaryOffer();
    offer->SetUnit(unit->id);
    offer->name = unitName;
    offer->price = value;
    mercenary->offers.Add(offer);
    return true;
}

// ---------------------------------------------------------------------------
// Screen fades and the help video

void CoreScript::ScreenFade(bool fadeOut, float seconds)
{
    // A negative time counts as zero, so -1 fades at once.
    const float time = seconds < 0.0f ? 0.0f : seconds;
    if (fadeOut)
        core.View().ShowLoadingScreen(time);
    else
        core.View().HideLoadingScreen(time);
}

void CoreScript::PlayHelpVideo(const char* video)
{
    if (!video)
        return;
    core.Tell(HelpPlayVideo{video});
    // While the screens are closing, the short circuit keeps the interface from being opened at
    // all. The music changes only when ShowInterface reports success.
    if (!core.screensClosing && core.ShowInterface("HelpInterface", false))
        core.Listener().OnPlayModeMusic();
}

// ---------------------------------------------------------------------------
// The time of day

int32_t CoreScript::SetDaytime(int32_t daytime, bool blend)
{
    // The mask wraps any input into 0 to 3: 5 becomes 1 (noon) and -1 becomes 3 (night). The
    // wrapped value is what the caller gets back.
    core.timeOfDay = daytime & 3;
    // Zero starts the blend from its beginning. Setting it to the full period marks the blend as
    // finished, so the lighting has to be applied here at full weight.
    if (blend)
        core.Turns().daytimeBlend = 0.0f;
    else
    {
        core.Turns().daytimeBlend = DaytimeChangePeriod;
        core.Turns().ApplyDaytimeLighting(core.timeOfDay, 1.0f);
    }
    return core.timeOfDay;
}

CString CoreScript::GetDaytimeName() const
{
    // The range check guards the table against a timeOfDay set elsewhere without the mask; such a
    // value gives an empty name.
    return CString(core.timeOfDay >= 0 && core.timeOfDay < 4 ? kDaytimeWords[core.timeOfDay] : "");
}

// ---------------------------------------------------------------------------
// Status and objective lines

bool CoreScript::ShowStatusLine(const char* text)
{
    // The listener is told before the checks, so it receives the text, even a null one, when no
    // line is shown and the result is false.
    core.Listener().OnShowStatusLine(text);
    MRV_PLAYSIDE* side = core.GetActivePlayside();
    if (!side)
        return false;
    // In battle a side whose race id is 0 is replaced by the neutrals' controller, so the player
    // type tested below is the controller's. Without a controller the side stays as it is.
    if ((core.gameMode == MRV_GAME_MODE_ARENA || core.gameMode == MRV_GAME_MODE_START_BATTLE) &&
        core.GetRaceIdByName(side->raceName.GetText()) == 0 && core.neutralsController)
        side = core.neutralsController;
    if (side->playerType != 1)
        return false;
    core.View().Objectives().AddLine(true, "", text ? text : "", 0xFFDDDDDDu, "Bookman_22");
    return true;
}

bool CoreScript::AddObjectiveLine(const char* text, const char* tag)
{
    // Unlike ShowStatusLine, there is no check of the acting side: the sound and the line come on
    // every call, and the result is always true.
    core.Sound().PlayGEISSound(26, 1.0f);
    core.View().Objectives().AddLine(false, tag ? tag : "", text ? text : "", 0xFFDDDDDDu, "Bookman_22");
    return true;
}

// ---------------------------------------------------------------------------
// Joining and battles by the scripts

bool CoreScript::JoinUnit(const char* leaderName, const char* unitName)
{
    if (!leaderName)
    {
        LogTrace("JoinUnit(...) invalid parameter: pLeaderUnitID: null");
        return false;
    }
    if (!unitName)
    {
        LogTrace("JoinUnit(...) invalid parameter: pUnitID: null");
        return false;
    }
    ZPUID leaderId;
    ZPUID unitId;
    // The comparison is of pointers, not text; it only picks which id the lookup fills.
    for (const char* name : {leaderName, unitName})
        if (!core.worldScene.FindUnitByUnicName(name, true, name == leaderName ? leaderId : unitId))
        {
            LogTrace("JoinUnit(...) unit not found: %s", name);
            return false;
        }
    MRVUNIT* leader = MRVUNIT::FromId(leaderId);
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    // Two separate strings with the same text resolve to one unit, so the equality test is what
    // stops a unit from joining itself.
    if (!leader || !unit || leader == unit)
    {
        LogTrace("ERROR: %s, %d", "gmMRVCore", 1702);
        return false;
    }
    // Taken out of its old place before it joins; in the reverse order the removal could take it
    // out of the new party.
    core.worldScene.RemoveUnit(*unit, true);
    leader->AddPartyMember(unit);
    unit->UnloadScene();
    unit->insideFlag = false;
    unit->leader = false;
    unit->FadeTo(false, 0, 1.0f, false);
    // Its items go to the leader: the inventory first, then what it wore.
    std::vector<std::pair<CString, int32_t>> items;
    for (const ZPUID& id : unit->inventory)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(id))
            items.emplace_back(item->name, item->count);
    for (const ZPUID& id : unit->equipment)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(id))
            items.emplace_back(item->name, item->count);
    // Cleared only after the names and counts were copied, since the item ids are read from these
    // lists. The leader then gets the items by name and count, not the old item objects.
    unit->ClearEquipment();
    unit->ClearInventory();
    for (const auto& [name, count] : items)
        leader->AddItem(name.GetText(), count, nullptr);
    // Built after the join, so that the arrangement takes in the new member, and then written back
    // to the leader's party.
    MRVPARTYSLOTS slots;
    slots.InitFromHolder(leader->id);
    slots.AutoArrange();
    MRVPARTYSLOTS::Apply(leader->id, slots, nullptr);
    // Told last, so the listener sees the party, items and slots in their final state.
    core.Listener().OnJoinUnit(*leader, *unit);
    return true;
}

bool CoreScript::StartBattle(const char* attackerName, const char* defenderName, const char* arenaName)
{
    if (!attackerName)
    {
        LogTrace("StartBattle(...) invalid parameter: pPlayerUnitID: null");
        return false;
    }
    if (!defenderName)
    {
        LogTrace("StartBattle(...) invalid parameter: pEnemyUnitID: null");
        return false;
    }
    ZPUID attackerId;
    ZPUID defenderId;
    for (const char* name : {attackerName, defenderName})
        if (!core.worldScene.FindUnitByUnicName(name, true, name == attackerName ? attackerId : defenderId))
        {
            LogTrace("StartBattle(...) unit not found: %s", name);
            return false;
        }
    MRVUNIT* attacker = MRVUNIT::FromId(attackerId);
    MRVUNIT* defender = MRVUNIT::FromId(defenderId);
    if (!attacker || !defender)
        return false;
    attacker->FadeTo(false, 0, 0.0f, false);
    defender->FadeTo(false, 0, 0.0f, false);
    // The battle started by a script: its third flag lets a dead leader with
    // living members leave the map afterwards.
    core.Battle().arenaFile = arenaName ? arenaName : "";
    // The listener gets the attacker first, while TryAttack below takes the defender first;
    // swapping either pair would reverse the roles. A null arena name reaches the listener as an
    // empty string.
    core.Listener().OnStartBattle(*attacker, *defender, core.Battle().arenaFile.GetText());
    return core.Battle().TryAttack(*defender, *attacker, false, false);
}
