// The side's spell rules: learning, casting and rune purchase tests, and
// the learning and rune purchase themselves.

#include "game/screens/gmMRVSpellCast.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"

#include <Headers/igui.h>

namespace {

// Decides whether the local side may learn a spell, cast it or buy its rune, and carries out those
// actions. Each Can method runs its tests in a fixed order and hands back the text id of the first
// that fails; the book uses them to fade its buttons and the Selected methods to guard the action.
// Learning and buying then pay, mark the changed objects for the network and refresh the book.
// Side and database are looked up anew on each call, with the pointer below taking precedence over
// the game's database.
const gmMRVSpellDatabase* s_spellBookDatabase = nullptr;

MRVSIDESPELL* FindSideSpell(MRV_PLAYSIDE& side, const MRVSPELL& spell)
{
    // Ids are compared without regard to case and the first match wins. The result points into the
    // side's own list, so SFSpellStudent can write through it.
    for (MRVSIDESPELL& entry : side.spells)
        if (TextEqualNoCase(entry.id.GetText(), spell.id.GetText()))
            return &entry;
    return nullptr;
}

const char* Refused(const char*& textId, const char* text)
{
    textId = text;
    // The null pointer converts to false in the bool methods that return it, so one statement both
    // sets the reason and refuses.
    return nullptr;
}

} // namespace

int32_t GetSpellPrice(const MRVSPELL& spell, int32_t resource, int32_t kind, int32_t lordType)
{
    return MRVSPELLCOST::Get(resource, spell, kind, lordType != 0);
}

const gmMRVSpellDatabase* SpellBookDatabase()
{
    if (s_spellBookDatabase)
        return s_spellBookDatabase;
    GMMRVCORE* core = GMMRVCORE::Get();
    return core && core->databases ? &core->databases->Spells() : nullptr;
}

void SetSpellBookDatabase(const gmMRVSpellDatabase* database)
{
    // Only the pointer is kept, so the database must outlive its use here. Null brings back the
    // game's own database.
    s_spellBookDatabase = database;
}

MRV_PLAYSIDE* SpellBookSide()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    return core ? core->GetPlayerPlayside() : nullptr;
}

bool IsSpellLearnt(const MRVSPELL* spell)
{
    MRV_PLAYSIDE* side = SpellBookSide();
    // A missing spell or side counts as not learnt.
    if (!spell || !side)
        return false;
    const MRVSIDESPELL* entry = FindSideSpell(*side, *spell);
    return entry && entry->learned != 0;
}

uint32_t GetMissingSpellResources(int32_t kind, const MRVSPELL* spell)
{
    MRV_PLAYSIDE* side = SpellBookSide();
    // Zero also means that nothing is missing, so callers must check the spell and the side
    // themselves before they rely on it.
    if (!spell || !side)
        return 0;
    // Having exactly the price is enough. A side short of resources 0 and 3 gets 1 + 8 = 9.
    uint32_t mask = 0;
    for (int32_t k = 0; k < MRV_RESOURCE_COUNT; ++k)
        if (side->GetResourceAmount(k) < GetSpellPrice(*spell, k, kind, side->lordType))
            mask |= 1u << k;
    return mask;
}

void SFSpellStudent(const MRVSPELL* spell, MRV_PLAYSIDE* side)
{
    if (!spell || !side)
        return;
    MRVSIDESPELL* entry = FindSideSpell(*side, *spell);
    if (!entry)
        return;
    // Reached only if the side's list holds the spell; otherwise neither the mark nor the turn
    // changes.
    entry->learned = 1;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        side->lastSpellLearnTurn = core->turnNumber;
}

bool GMMRV_SPELL_CAST_INTERFACE::CanLearnSpell(const MRVSPELL* spell, const char*& textId)
{
    textId = "";
    MRV_PLAYSIDE* side = SpellBookSide();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!spell || !side || !core)
        return false;
    if (IsSpellLearnt(spell))
        return Refused(textId, "Msg_SpellAlreadyLearnt");
    // A side learns one spell per turn: SFSpellStudent stores the turn that is compared here.
    if (side->lastSpellLearnTurn == core->turnNumber)
        return Refused(textId, "Msg_SpellTooMuch");
    if (GetMissingSpellResources(MRV_SPELL_COST_LEARN, spell) != 0)
        return Refused(textId, "Msg_NoRes");
    return true;
}

bool GMMRV_SPELL_CAST_INTERFACE::CanCastSpell(const MRVSPELL* spell, const char*& textId)
{
    textId = "";
    MRV_PLAYSIDE* side = SpellBookSide();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!spell || !side || !core)
        return false;
    if (!IsSpellLearnt(spell))
        return Refused(textId, "Msg_SpellNotLearnt");
    const bool mage = side->lordType == 0;
    // The cast count matters only if the last cast was in this turn, so a count left from an
    // earlier turn does not block. Lord type 0 may cast twice in a turn, the others once.
    if (side->lastSpellCastTurn == core->turnNumber && side->castsInTurn >= (mage ? 2 : 1))
        return Refused(textId, mage ? "Msg_CastTooMuch2" : "Msg_CastTooMuch");
    if (GetMissingSpellResources(MRV_SPELL_COST_CAST, spell) != 0)
        return Refused(textId, "Msg_NoRes");
    return true;
}

bool GMMRV_SPELL_CAST_INTERFACE::CanBuyRune(const MRVSPELL* spell, const char*& textId)
{
    textId = "";
    MRV_PLAYSIDE* side = SpellBookSide();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!spell || !side || !core)
        return false;
    const gmMRVItemDatabase* items = core->GetItems();
    if (!items || !items->FindItem(spell->rune.GetText()))
        return Refused(textId, "Msg_SpellNoRune");
    ZPUID unit;
    // The rune goes to the active unit, so without one there is nobody to receive it.
    if (!core->GetActiveUnitId(unit))
        return Refused(textId, "Msg_RuneCantBuy");
    if (!IsSpellLearnt(spell))
        return Refused(textId, "Msg_SpellNotLearnt");
    if (GetMissingSpellResources(MRV_SPELL_COST_RUNE, spell) != 0)
        return Refused(textId, "Msg_NoRes");
    return true;
}

void GMMRV_SPELL_CAST_INTERFACE::Refuse(const char* textId)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // With an empty text id only the sound is played, as when no spell is selected.
    if (textId && *textId)
        core->Screens().ShowMessageBoxById("Msg_HLWarning", textId, 1, 0);
    core->Sound().PlayGEISSound(24, 1.0f);
}

bool GMMRV_SPELL_CAST_INTERFACE::LearnSelected()
{
    const MRVSPELL* spell = GetSelectedSpell();
    const char* textId = "";
    if (!CanLearnSpell(spell, textId))
    {
        Refuse(textId);
        return false;
    }
    // Core, side and spell need no further test, because CanLearnSpell refuses when any of them is
    // null.
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = SpellBookSide();
    for (int32_t k = 0; k < MRV_RESOURCE_COUNT; ++k)
        if (const int32_t price = GetSpellPrice(*spell, k, MRV_SPELL_COST_LEARN, side->lordType))
            side->AddResource(GetResourceName(k), -price);
    core->Net_MarkObjectChanged(side->id);
    // Follows the payment, as it charges nothing itself, and comes before the refresh, so that the
    // list already shows the spell as learnt.
    SFSpellStudent(spell, side);
    RefreshList();
    // The fade has to start after RefreshList, which selects a row again and thereby sets veilFade
    // to 0 and hides the veil of a learnt spell.
    if (!veil.IsNull() && g_gui)
    {
        g_gui->ShowWindow(&veil, 0);
        g_gui->SendMessage(&veil, 115, intptr_t(0xFFFFFFFFu), 0);
        g_gui->SendMessage(&veil, 4, intptr_t(0xFFFFFFFFu), 0);
    }
    veilFade = 1.0f;
    core->Sound().PlayGEISSound(6, 1.0f);
    return true;
}

bool GMMRV_SPELL_CAST_INTERFACE::CastSelected()
{
    const MRVSPELL* spell = GetSelectedSpell();
    const char* textId = "";
    if (!CanCastSpell(spell, textId))
    {
        Refuse(textId);
        return false;
    }
    // Close destroys the windows but leaves the list and database alone, so the spell pointer is
    // still good below.
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    // This only starts the cast on the world map; no price is taken and no cast counted here.
    return core->World().BeginSpellCast(spell->id.GetText(), nullptr);
}

bool GMMRV_SPELL_CAST_INTERFACE::BuyRuneSelected()
{
    const MRVSPELL* spell = GetSelectedSpell();
    const char* textId = "";
    if (!CanBuyRune(spell, textId))
    {
        Refuse(textId);
        return false;
    }
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = SpellBookSide();
    ZPUID unitId;
    core->GetActiveUnitId(unitId);
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
        return false;
    // The side pays in full before the rune changes hands: never below zero.
    if (GetMissingSpellResources(MRV_SPELL_COST_RUNE, spell) != 0)
    {
        Refuse("Msg_NoRes");
        return false;
    }
    // The item is added before anything is paid, so a unit that cannot take the rune costs the
    // side nothing.
    if (!unit->AddItem(spell->rune.GetText(), 1, nullptr))
        return false;
    core->Sound().PlayGEISSound(7, 1.0f);
    for (int32_t k = 0; k < MRV_RESOURCE_COUNT; ++k)
        if (const int32_t price = GetSpellPrice(*spell, k, MRV_SPELL_COST_RUNE, side->lordType))
            side->AddResource(GetResourceName(k), -price);
    core->Screens().ShowMessageBoxById("Msg_HLInfo", "Msg_SpellRune", 1, 0);
    RefreshResources();
    RefreshList();
    // The purchase changes two objects, the unit's items and the side's resources, and each is
    // marked.
    core->Net_MarkObjectChanged(unit->id);
    core->Net_MarkObjectChanged(side->id);
    return true;
}
