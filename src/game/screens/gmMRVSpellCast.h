#pragma once
// The world-map spell book of the local player's side ("SpellCastInterface")
// and the rules behind its three buttons: learning a spell of the side's
// list, casting a learnt one, and buying a learnt spell's rune for the
// selected unit, all paid in the side's eight resources.

#include "game/core/gmMRVInterface.h"
#include "game/units/gmMRVResources.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class gmMRVSpellDatabase;
struct MRV_PLAYSIDE;
struct MRVSPELL;

// Cost kinds of a spell.
enum : int32_t
{
    MRV_SPELL_COST_LEARN = 0,
    MRV_SPELL_COST_CAST = 1,
    MRV_SPELL_COST_RUNE = 2,
};

// The price of a spell in one resource for a side of that lord type: the
// mage lord (0) pays less for learning and casting, never for runes.
int32_t GetSpellPrice(const MRVSPELL& spell, int32_t resource, int32_t kind, int32_t lordType);
// The spell database the book reads: the one set for tools and tests, else
// the game databases' (null without either).
const gmMRVSpellDatabase* SpellBookDatabase();
void SetSpellBookDatabase(const gmMRVSpellDatabase* database);
// The local player's side whose spells the book shows.
MRV_PLAYSIDE* SpellBookSide();
bool IsSpellLearnt(const MRVSPELL* spell);
// Bit k set when the side has less of resource k than the spell's price.
uint32_t GetMissingSpellResources(int32_t kind, const MRVSPELL* spell);
// Marks the first entry of the side's list of the spell's name learnt and
// records the turn; pays nothing.
void SFSpellStudent(const MRVSPELL* spell, MRV_PLAYSIDE* side);

class GMMRV_SPELL_CAST_INTERFACE final : public GMMRV_INTERFACE
{
public:
    // Allowed, or refused with the text id for the player (empty when there
    // is nothing to tell).
    static bool CanLearnSpell(const MRVSPELL* spell, const char*& textId);
    static bool CanCastSpell(const MRVSPELL* spell, const char*& textId);
    static bool CanBuyRune(const MRVSPELL* spell, const char*& textId);

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    // The buttons' actions on the selected spell; whether it happened.
    bool LearnSelected();
    bool CastSelected();
    bool BuyRuneSelected();
    void FillLevel(int32_t level);
    void FillPage(int32_t offset);
    void SelectRow(int32_t row);
    void SetMode(int32_t newMode);
    const MRVSPELL* GetSelectedSpell() const;

    // The data, in order.
    CDynamicArray<ZPUID> bookWindows;
    CDynamicArray<ZPUID> rowWindows;
    CDynamicArray<ZPUID> markerWindows;
    CDynamicArray<ZPUID> resourceWindows;
    ZPUID veil;
    float veilFade = 0.0f;
    int32_t markerLeft = 0;
    int32_t markerTop = 0;
    CDynamicArray<const MRVSPELL*> list;
    int32_t pageOffset = 0;
    int32_t selected = -1;
    int32_t level = 1;
    uint32_t affordableColour = 0xFF432F13u;
    uint32_t unaffordableColour = 0xFFA04010u;
    int32_t mode = 0;
    bool doubleClickGuard = false;

private:
    void Refuse(const char* textId);
    // The level filled again on the same page with the same spell selected.
    void RefreshList();
    void RefreshResources();
    void RefreshModeTabs();
    void RefreshSelection();
    void FillRow(int32_t row, const MRVSPELL& spell);
    void ShowRowTip(int32_t row);
    ZPUID Window(int32_t id) const;
};

GMMRV_SPELL_CAST_INTERFACE* GetSpellCastScreen();
