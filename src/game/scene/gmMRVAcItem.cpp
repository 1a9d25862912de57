// Item piles, resource heaps and effect objects.

#include "game/scene/gmMRVAcItem.h"

#include "game/scene/gmMRVAcCore.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"

#include <cstdio>

namespace {

// Handles what a unit meets on the map: piles of items, heaps of resources and objects with an
// effect, each kind registered with a creator and a type name. A step or a use leads to the
// hand-over, payment or effect, then to texts and effects for the players concerned, and on
// success to a network notice. ApplyToUnit does its part without that notice: a heap only plays
// its effect, while an effect object applies its game effect in full.
GMMRVActionClass* CreateItemPile() { return new MRVAC_ITEM(); }
const char* ItemPileTypeName() { return "item"; }
const ActionClassRegistrar::Functions s_itemPileFunctions = {&CreateItemPile, &ItemPileTypeName};
const ActionClassRegistrar s_itemPileKind(s_itemPileFunctions);

GMMRVActionClass* CreateResourceHeap() { return new MRVAC_HEAPRESOURCE(); }
const char* ResourceHeapTypeName() { return "heap_resource"; }
const ActionClassRegistrar::Functions s_resourceHeapFunctions = {&CreateResourceHeap, &ResourceHeapTypeName};
const ActionClassRegistrar s_resourceHeapKind(s_resourceHeapFunctions);

GMMRVActionClass* CreateEffectObject() { return new MRVAC_OBJECT(); }
const char* EffectObjectTypeName() { return "object"; }
const ActionClassRegistrar::Functions s_effectObjectFunctions = {&CreateEffectObject, &EffectObjectTypeName};
const ActionClassRegistrar s_effectObjectKind(s_effectObjectFunctions);

// The unit's side name, the active side's when it has none.
CString PileSideOfUnit(const MRVUNIT& unit)
{
    if (!unit.side.IsEmpty())
        return unit.side;
    const SceneGame* game = GetSceneGame();
    const MRV_PLAYSIDE* active = game ? game->GetActivePlayside() : nullptr;
    return active ? active->raceName : CString();
}

// Hands the items over; the unit's action states are reset when it got any.
void GiveItemsResetting(GMMRVActionClass& object, MRVUNIT& unit)
{
    if (object.GiveItemsToUnit(&unit))
        unit.ResetStates(true);
}

// A message id's text (the id itself when no text has it). The profile's
// popup texts are translated when the profile is read.
const char* TextOfId(const CString& id) { return TranslateText(id.GetText(), id.GetText()); }

} // namespace

bool IsUnitOnObject(const MRVUNIT& unit, const GMMRVActionClass& object)
{
    // A negative hex is no place on the map; without this test a unit at -1 would match an object
    // whose hex is -1 too.
    if (unit.hex < 0)
        return false;
    return unit.hex == object.hex || object.coveredHexes.Find(unit.hex) >= 0;
}

std::string FormatPopupAmount(const char* format, int32_t amount)
{
    if (!format)
        return std::string();
    // Counts the conversions: only "%%" and a single plain "%d" are allowed.
    int32_t integers = 0;
    bool other = false;
    // For "+%d (100%%)" and 50, "%d" raises integers to 1 and "%%" is passed over as a pair, so
    // the text becomes "+50 (100%)".
    for (const char* p = format; *p; ++p)
    {
        if (*p != '%')
            continue;
        // Skipping both signs keeps "%%d" from being counted as a number. A lone "%" at the end
        // reads the terminator as its next character and falls through to the refusal.
        if (p[1] == '%')
        {
            ++p;
            continue;
        }
        if (p[1] == 'd')
        {
            ++integers;
            ++p;
            continue;
        }
        // Even "%5d" is refused here. A "%s" would make snprintf take the integer for a pointer.
        other = true;
        break;
    }
    // A format without any "%d" is accepted, as printf functions ignore a surplus argument. A
    // refused text is returned unformatted, so a "%%" in it stays doubled.
    if (other || integers > 1)
    {
        LogWarning("map object popup message '%s' is no format with one integer: shown as it stands", format);
        return format;
    }
    char text[1024];
    // At most 1023 characters fit; snprintf cuts a longer text and still ends it with a
    // terminator.
    std::snprintf(text, sizeof text, format, amount); // NOLINT: checked above
    return text;
}

// --- Item piles ---

MRVAC_ITEM::MRVAC_ITEM() : GMMRVActionClass(MRV_ACTION_KIND_ITEM) {}

bool MRVAC_ITEM::Init(const char* name, const Vector3& where) { return GMMRVActionClass::Init(name, where); }

bool MRVAC_ITEM::CanEnterHex(MRVUNIT* unit, int32_t where) { return CanPassHex(unit, where); }

void MRVAC_ITEM::CountAndTell(MRVUNIT& unit)
{
    MapObjectCore::CountPickedItem(PileSideOfUnit(unit).GetText());
    MapObjectCore::Net_SendInteract(unit, *this);
}

bool MRVAC_ITEM::OnUnitStep(MRVUNIT* unit)
{
    if (!unit || !MapObjectCore::IsLocalTurn() || !IsUnitOnObject(*unit, *this))
        return false;
    // A computer unit is turned away while taken is false, before any item moves or the counter
    // changes.
    if (MapObjectCore::IsComputerUnit(*unit) && !taken)
        return false;
    GiveItemsResetting(*this, *unit);
    // Runs whether or not the unit received any item, since GiveItemsResetting does not report
    // back.
    CountAndTell(*unit);
    return true;
}

bool MRVAC_ITEM::Use(MRVUNIT* unit)
{
    // No items are handed over on this path; it only counts the pick-up and sends the notice, and
    // it succeeds even without a unit.
    if (unit)
        CountAndTell(*unit);
    return true;
}

// --- Resource heaps ---

MRVAC_HEAPRESOURCE::MRVAC_HEAPRESOURCE() : GMMRVActionClass(MRV_ACTION_KIND_HEAPRESOURCE) {}

bool MRVAC_HEAPRESOURCE::Init(const char* name, const Vector3& where)
{
    GMMRVActionClass::Init(name, where);
    return true;
}

bool MRVAC_HEAPRESOURCE::CanEnterHex(MRVUNIT* unit, int32_t where) { return CanPassHex(unit, where); }

void MRVAC_HEAPRESOURCE::Gather(MRVUNIT& unit)
{
    const CString side = unit.side;
    // Unlike a pile, a heap does not fall back to the active side: a unit whose side is empty or
    // unknown gathers nothing, and no notice is sent.
    if (side.IsEmpty() || !MapObjectCore::FindSide(side.GetText()))
        return;
    const int32_t resource = profile ? profile->heap_resource : -1;
    const int32_t amount = profile ? profile->heap_amount : 0;
    MapObjectCore::AddResourceToSide(side.GetText(), resource, amount);
    // The texts are only for the side that was paid. An amount of 50 with a popup text of "+%d"
    // shows "+50".
    if (profile && MapObjectCore::IsLocalSide(side.GetText()))
    {
        if (!profile->msg.IsEmpty())
            MapObjectCore::ShowStatusLine(TextOfId(profile->msg));
        if (!profile->msg_popup.IsEmpty())
            MapObjectCore::ShowPopup(unit.hex, FormatPopupAmount(profile->msg_popup.GetText(), amount).c_str());
    }
    // The effect goes by sight instead of ownership, so a human side watching the hex sees another
    // side's gathering too.
    if (profile && !profile->fx_start.IsEmpty() && MapObjectCore::IsHexSeenByHumanSide(unit.hex))
        MapObjectCore::PlayFX(profile->fx_start.GetText(), unit.hex);
    // The side is marked as changed, not the heap, because the resources were added to the side's
    // record.
    if (const MRV_PLAYSIDE* record = MapObjectCore::FindSide(side.GetText()))
        MapObjectCore::Net_MarkObjectChanged(record->id);
    MapObjectCore::Net_SendInteract(unit, *this);
}

bool MRVAC_HEAPRESOURCE::Use(MRVUNIT* unit)
{
    if (!unit)
        return false;
    // Outside the local turn nothing is paid, yet the use still counts as done.
    if (MapObjectCore::IsLocalTurn())
        Gather(*unit);
    return true;
}

bool MRVAC_HEAPRESOURCE::OnUnitStep(MRVUNIT* unit)
{
    // The test here is whether the unit is local, where an item pile asks whether the turn is.
    if (!unit || !IsUnitOnObject(*unit, *this) || !MapObjectCore::IsLocalUnit(*unit))
        return false;
    // A heap can carry items as well; they are handed over before the resources are paid.
    GiveItemsResetting(*this, *unit);
    Gather(*unit);
    return true;
}

void MRVAC_HEAPRESOURCE::ApplyToUnit(MRVUNIT* unit)
{
    if (unit && profile && !profile->fx_start.IsEmpty() && MapObjectCore::IsHexSeenByHumanSide(unit->hex))
        MapObjectCore::PlayFX(profile->fx_start.GetText(), unit->hex);
}

// --- Effect objects ---

MRVAC_OBJECT::MRVAC_OBJECT() : GMMRVActionClass(MRV_ACTION_KIND_OBJECT) {}

bool MRVAC_OBJECT::Init(const char* name, const Vector3& where)
{
    GMMRVActionClass::Init(name, where);
    // The base class's result is dropped, so loading the description alone decides whether Init
    // succeeds.
    return LoadMapObjectDesc(*this, name);
}

bool MRVAC_OBJECT::CanUnitUse(MRVUNIT* unit)
{
    // Without an effect the object is open to all, even to a null unit. With one, a unit is
    // required and the effect must be useful to its party.
    if (!profile || !profile->game_effect)
        return true;
    if (!unit)
        return false;
    return MRVEFFECT::IsUsefulForParty(profile->game_effect, unit);
}

bool MRVAC_OBJECT::Use(MRVUNIT* unit)
{
    // A plain pile has no use cycle, which would refuse it with the "no
    // description" warning: its use is the hand-over of its items, which
    // the arrival has just made.
    if (IsPlainPile())
    {
        if (unit)
        {
            MapObjectCore::CountPickedItem(PileSideOfUnit(*unit).GetText());
            MapObjectCore::Net_SendInteract(*unit, *this);
        }
        return true;
    }
    // The base use has to come first, because ApplyGameEffect takes it back with UndoUse when the
    // effect is refused.
    if (!GMMRVActionClass::Use(unit))
        return false;
    if (!ApplyGameEffect(unit))
        return false;
    if (unit)
        MapObjectCore::Net_SendInteract(*unit, *this);
    return true;
}

void MRVAC_OBJECT::ApplyToUnit(MRVUNIT* unit) { ApplyGameEffect(unit); }

bool MRVAC_OBJECT::ApplyGameEffect(MRVUNIT* unit)
{
    if (!unit)
        return false;
    // Two separate tests: local decides who reads the status lines, seen decides whether the popup
    // and the effect at the hex appear.
    const bool local = MapObjectCore::IsLocalSide(unit->side.GetText());
    const bool seen = MapObjectCore::IsHexSeenByHumanSide(unit->hex);
    const MRVEFFECT* effect = profile ? profile->game_effect : nullptr;
    if (effect)
    {
        // Another machine's unit opens no fog here.
        if (effect->openfog != 0 && !local)
            return true;
        if (!unit->EffectAddImpl(unit, effect, seen || local, false, nullptr, 0, nullptr, nullptr, nullptr))
        {
            // Only the player who owns the unit is told why the effect was denied.
            if (local && !effect->denyuseid.IsEmpty())
                MapObjectCore::ShowStatusLine(TextOfId(effect->denyuseid));
            // Takes back the use begun by the base class; the false that follows keeps Use from
            // sending its notice.
            UndoUse(unit);
            return false;
        }
        // The profile needs no test here, since a non-null effect can only have come from it.
        if (local && !profile->msg.IsEmpty())
            MapObjectCore::ShowStatusLine(TextOfId(profile->msg));
    }
    // Reached without a game effect too, so an object that has only a popup text or a start effect
    // still shows it.
    if (seen && profile)
    {
        // The text is passed on as written, without FormatPopupAmount, so a "%d" in it would not
        // be replaced here.
        if (!profile->msg_popup.IsEmpty())
            MapObjectCore::ShowPopup(unit->hex, profile->msg_popup.GetText());
        if (!profile->fx_start.IsEmpty())
            MapObjectCore::PlayFX(profile->fx_start.GetText(), unit->hex);
    }
    return true;
}

// The tests run from left to right, so an object without a profile or without an effect answers
// false before buff is read.
bool MRVAC_OBJECT::HasBuffEffect() const { return profile && profile->game_effect && profile->game_effect->buff; }
