// The core's own mission-script commands (towns, shops, units added to
// parties and camps, the next-side lock) and its small services: the time
// of day, status and objective lines, screen fades and the help video.

#include "game/core/gmMRVCore.h"
#include "base/crt_rand.h"
#include "game/scene/gmMRVAcMercenary.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVDaytimeLighting.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_log.h"

#include <strings.h>

namespace {

constexpr int32_t kUnlimitedCount = 2147483647;
constexpr int32_t kTownKind = 4;
constexpr int32_t kShopKind = 6;
constexpr int32_t kMercenaryKind = 7;
// Indexed by timeOfDay, so the order is part of the meaning: SetDaytime(2, ...) makes
// GetDaytimeName return "evening".
const char* const kDaytimeWords[4] = {"morning", "noon", "evening", "night"};

// The map object on the hex when it is of the kind, else null.
GMMRVActionClass* ObjectOfKind(const GMMRV_ARENA_SCENE& scene, int32_t hex, int32_t kind)
{
    GMMRVActionClass* object = scene.GetMapObjectAtHex(hex);
    return object && object->GetKind() == kind ? object : nullptr;
}

// Null covers an empty hex, an object of another kind and an id that resolves to no town, so
// callers need a single check.
MRVTOWN* TownAt(const GMMRV_ARENA_SCENE& scene, int32_t hex)
{
    GMMRVActionClass* object = ObjectOfKind(scene, hex, kTownKind);
    return object ? MRVTOWN::FromId(object->GetId()) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Towns, shops and camps

int32_t GMMRVCORE::TownLock(int32_t hex, bool lock)
{
    GMMRVActionClass* object = worldScene.GetMapObjectAtHex(hex);
    if (!object)
        return 0;
    if (object->GetKind() == kTownKind)
        if (MRVTOWN* town = MRVTOWN::FromId(object->GetId()))
            town->locked = lock;
    // The kind is returned for whatever object stands on the hex, though only a town's lock
    // changes. A caller tells success by the result 4; 0 is also what an empty hex gives.
    return object->GetKind();
}

bool GMMRVCORE::TownName(int32_t hex, const char* name)
{
    MRVTOWN* town = TownAt(worldScene, hex);
    if (!town || !name)
        return false;
    town->name = name;
    return true;
}

// Accepts an object of any kind and adds to its stock, while AddShopItem below insists on a shop
// and goes through AddItems.
bool GMMRVCORE::ShopAddItem(int32_t hex, const char* item)
{
    GMMRVActionClass* object = worldScene.GetMapObjectAtHex(hex);
    if (!object || !item)
        return false;
    object->AddStock(item, kUnlimitedCount);
    return true;
}

bool GMMRVCORE::AddShopItem(int32_t hex, const char* item)
{
    GMMRVActionClass* shop = ObjectOfKind(worldScene, hex, kShopKind);
    if (!shop || !item)
        return false;
    shop->AddItems(item, kUnlimitedCount);
    return true;
}

// Adds one random item of the level, from the named class if it has any there. The result tells
// whether the class matched, not whether something was added: after the fallback the shop has a
// new item and the result is false.
bool GMMRVCORE::ShopAddLevelItem(int32_t hex, int32_t level, const char* className)
{
    GMMRVActionClass* shop = ObjectOfKind(worldScene, hex, kShopKind);
    gmMRVItemDatabase* itemProfiles = GetItems();
    if (!shop || !itemProfiles)
        return false;
    CDynamicArray<const MRVITEM*> items;
    itemProfiles->GetItemsOfLevel(level, items);
    if (items.IsEmpty())
    {
        LogError("%s%d%s", "ShopAddLevelItem items level ", level, " not found");
        return false;
    }
    const int32_t classId = GetItemClassId(className ? className : "");
    CDynamicArray<const MRVITEM*> matching;
    // A negative class id matches nothing, so an unknown class name leads to the fallback instead
    // of an error.
    for (const MRVITEM* item : items)
        if (item && classId >= 0 && item->type == classId)
            matching.Add(item);
    const bool found = !matching.IsEmpty();
    if (!found)
    {
        LogWarning("%s%s%s%d%s", "ShopAddLevelItem item: ", className ? className : "", " level ", level,
                   " not found");
        // The level list is known not to be empty here, so the draw below always has something to
        // pick from.
        matching = items;
    }
    // Scales a random number below 32768 to an index below the count: 16384 with 5 items gives
    // 81920 / 32768, so index 2. The 64-bit product keeps long lists from overflowing.
    const uint32_t index = uint32_t(int64_t(crt_rand()) * matching.GetCount() / 32768);
    shop->AddItems(matching[index]->id.GetText(), kUnlimitedCount);
    return found;
}

bool GMMRVCORE::MoveToGarrison(const char* unitName, int32_t hex)
{
    MRVTOWN* town = TownAt(worldScene, hex);
    MRVUNIT* unit = unitName ? worldScene.FindUnitByUnicName(unitName) : nullptr;
    if (!town || !unit)
        return false;
    // The result is kept for the return value only; the unit enters the garrison even when the
    // move reports false.
    const bool moved = MoveUnit(unitName, hex);
    // The old garrison is cleared before the newcomer goes in, otherwise the unit would be cleared
    // with it. The unit then leaves the world scene's list and unloads its scene before the town
    // takes it.
    town->ClearGarrison(true);
    worldScene.RemoveUnit(unit->id);
    unit->UnloadScene();
    town->MoveUnitToGarrison(*unit);
    return moved;
}

bool GMMRVCORE::MoveToGuest(int32_t hex, const char* unitName)
{
    MRVTOWN* town = TownAt(worldScene, hex);
    if (!town)
        return false;
    // The present leader is deleted before the new unit is looked up, so a null or unknown name
    // leaves the town without a leader and returns false.
    if (MRVUNIT* leader = MRVUNIT::FromId(town->leader))
        DeleteUnit(leader, nullptr, networkGame != 0);
    MRVUNIT* unit = unitName ? worldScene.FindUnitByUnicName(unitName) : nullptr;
    if (!unit)
        return false;
    // The party enters with its leader, so the death mark is taken off each member that still
    // exists as well as off the unit itself.
    for (const ZPUID& id : unit->partyMembers)
        if (MRVUNIT* member = MRVUNIT::FromId(id))
            member->deathStarted = false;
    MoveUnit(unitName, hex);
    unit->deathStarted = false;
    const bool placed = town->SetLeader(unit->id, false);
    // Sent after SetLeader, so that the selector refreshes with the new leader in place.
    Tell(WorldMapUpdateLeaderSelector{true});
    return placed;
}

// Both ways end in AddPartyMember, whose answer is the result. A unit already known by the name
// joins with the level it has; the level argument counts only for a newly made one.
bool GMMRVCORE::AddUnit(const char* leaderName, const char* unitName, int32_t level)
{
    MRVUNIT* leader = leaderName ? worldScene.FindUnitByUnicName(leaderName) : nullptr;
    if (!leader || !unitName)
        return false;
    if (MRVUNIT* present = worldScene.FindUnitByUnicName(unitName))
    {
        // A unit of that name joins instead of a new one, out of the map's
        // list or the party that held it.
        worldScene.RemoveUnit(*present, true);
        return leader->AddPartyMember(present);
    }
    ZPUID made;
    if (!CreateUnit(unitName, made))
        return false;
    MRVUNIT* unit = MRVUNIT::FromId(made);
    if (!unit)
        return false;
    if (unit->desc)
    {
        // The described level is the lower bound. With a described level of 2, a request for 5
        // raises the unit from 2 to 5, while a request for 1 leaves it at 2.
        if (unit->desc->level < level)
            unit->RaiseLevel(level, unit->desc->level, true, false, true);
        else
            unit->level = unit->desc->level;
    }
    return leader->AddPartyMember(unit);
}

bool GMMRVCORE::AddUnitToMercenary(int32_t hex, const char* unitName, int32_t value, int32_t level)
{
    GMMRVActionClass* camp = ObjectOfKind(worldScene, hex, kMercenaryKind);
    // The cast of a null pointer gives null, so the check below covers an empty hex, another kind
    // of object and a camp of another class at once.
    auto* mercenary = dynamic_cast<MRVAC_MERCENARY*>(camp);
    if (!mercenary || !unitName)
        return false;
    // An existing unit of the name is offered as it is found; a new one is made only when there is
    // none.
    MRVUNIT* unit = worldScene.FindUnitByUnicName(unitName);
    if (!unit)
    {
        ZPUID made;
        if (CreateUnit(unitName, made))
            unit = MRVUNIT::FromId(made);
    }
    if (!unit)
        return false;
    if (unit->desc)
        unit->RaiseLevel(level, unit->desc->level, false, false, true);
    auto* offer = new MercenaryOffer();
    // The offer refers to the unit by id, so whoever reads it has to resolve the id again.
    offer->SetUnit(unit->id);
    offer->name = unitName;
    offer->price = value;
    mercenary->offers.Add(offer);
    return true;
}

// ---------------------------------------------------------------------------
// Screen fades and the help video

void GMMRVCORE::ScreenFade(bool fadeOut, float seconds)
{
    // Negative times count as 0.
    const float time = seconds < 0.0f ? 0.0f : seconds;
    if (fadeOut)
        view.ShowLoadingScreen(time);
    else
        view.HideLoadingScreen(time);
}

void GMMRVCORE::PlayHelpVideo(const char* video)
{
    if (!video)
        return;
    Tell(HelpPlayVideo{video});
    // No screen is opened while the screens are closing, and the listener hears of the music only
    // when the help screen did open.
    if (!screensClosing && ShowInterface("HelpInterface", false))
        Listener().OnPlayModeMusic();
}

// ---------------------------------------------------------------------------
// The time of day

int32_t GMMRVCORE::SetDaytime(int32_t daytime, bool blend)
{
    // The mask wraps any number into 0 to 3: 4 becomes 0, 5 becomes 1 and -1 becomes 3. The result
    // is the wrapped value, which may differ from the argument.
    timeOfDay = daytime & 3;
    // A blend starts its timer at zero and leaves the lighting alone here. Without one the timer
    // is set to its end and the new light is applied at full weight at once.
    if (blend)
        daytimeBlend = 0.0f;
    else
    {
        daytimeBlend = DaytimeChangePeriod;
        ApplyDaytimeLighting(timeOfDay, 1.0f);
    }
    return timeOfDay;
}

CString GMMRVCORE::GetDaytimeName() const
{
    return CString(timeOfDay >= 0 && timeOfDay < 4 ? kDaytimeWords[timeOfDay] : "");
}

// ---------------------------------------------------------------------------
// Status and objective lines

bool GMMRVCORE::ShowStatusLine(const char* text)
{
    // The listener is told first, even when no line is shown afterwards.
    Listener().OnShowStatusLine(text);
    MRV_PLAYSIDE* side = GetActivePlayside();
    if (!side)
        return false;
    // In a battle or its start screen race 0 is represented by its controller, if there is one, so
    // the player type tested below is that of the side playing the neutrals.
    if ((gameMode == MRV_GAME_MODE_ARENA || gameMode == MRV_GAME_MODE_START_BATTLE) &&
        GetRaceIdByName(side->raceName.GetText()) == 0 && neutralsController)
        side = neutralsController;
    // Only a side of player type 1 sees the line; for the others the result is false.
    if (side->playerType != 1)
        return false;
    view.Objectives().AddLine(true, "", text ? text : "", 0xFFDDDDDDu, "Bookman_22");
    return true;
}

// Unlike a status line this one asks for no side: it sounds and is added whoever acts. Null text
// or tag becomes an empty string.
bool GMMRVCORE::AddObjectiveLine(const char* text, const char* tag)
{
    PlayGEISSound(26, 1.0f);
    view.Objectives().AddLine(false, tag ? tag : "", text ? text : "", 0xFFDDDDDDu, "Bookman_22");
    return true;
}
