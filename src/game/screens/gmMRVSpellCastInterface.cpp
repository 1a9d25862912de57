// The spell book, learning and casting screen ("SpellCastInterface").

#include "game/screens/gmMRVSpellCast.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <Headers/igui.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Builds the spell book from four layouts, shows one level's spells in pages of five rows, and
// turns clicks into learning, casting or rune purchase. Data runs one way: FillLevel collects the
// side's spells of a level into the list, FillPage shows a slice of it through FillRow, and
// SelectRow and RefreshSelection fill the detail pane and buttons. These steps share the mode,
// level, page offset and selection, so each must be set before the step that reads it. Learnt
// state and prices are asked from the spell rules on each refill.
constexpr const char* kBookLayout = "system\\MRVSpellCast.rs";
constexpr const char* kBookSelectorLayout = "system\\MRVSpellCast_Selector.rs";
constexpr const char* kBookResLayout = "system\\MRVSpellCast_Res.rs";
constexpr const char* kBookRowLayout = "system\\MRVSpellCast_Spell.rs";
constexpr const char* kRuneCoverIcon = "Resources\\Items\\runes\\icon_rune_cover.t";

enum : int32_t
{
    kBookFrame = 1000,
    kBookFirstTab = 1001,
    kBookCast = 1006,
    kBookClose = 1007,
    kBookDesc1 = 1008,
    kBookDesc2 = 1009,
    kBookPicture = 1010,
    kBookName = 1011,
    kBookTitle = 1012,
    kBookPrevious = 1013,
    kBookNext = 1014,
    kBookMarker = 1015,
    kBookLearn = 1016,
    kBookVeil = 1019,
    kBookRune = 1020,
    kBookSpellsTab = 1022,
    kBookRunesTab = 1023,
    kBookFirstResource = 1100,
    kRowIcon = 100000,
    kRowName = 100001,
    kRowText = 100002,
    kRowFrame = 100016,
    // Row r uses the layout's ids plus 10000 * r, so the name of row 3 is 130001. Price signs lie
    // another 100000 up; the highest price number, 140007 in row 4, stays below the lowest sign,
    // 200003.
    kRowStep = 10000,
    kRowPixels = 151,
    kRowsPerPage = 5,
    kPricePlaces = 5,
};

// The price places in their order of use: numbers, and their signs 100000 on.
constexpr int32_t kPriceIds[kPricePlaces] = {100003, 100004, 100005, 100007, 100006};

// Indexed by the same resource number k that GetSpellPrice takes, as are the tips below; the order
// of both tables must follow the resource order.
constexpr const char* kResourceSigns[MRV_RESOURCE_COUNT] = {
    "Resources\\Interface\\signs\\sign_resource_gold.t",     "Resources\\Interface\\signs\\sign_resource_stone.t",
    "",
    "Resources\\Interface\\signs\\sign_resource_manalife.t", "Resources\\Interface\\signs\\sign_resource_manahell.t",
    "Resources\\Interface\\signs\\sign_resource_manaearth.t",
    "Resources\\Interface\\signs\\sign_resource_managnom.t", "Resources\\Interface\\signs\\sign_resource_manaundead.t"};
constexpr const char* kResourceTips[MRV_RESOURCE_COUNT] = {"tips_gold",  "tips_stone", "tips_mira",  "tips_mlife",
                                                           "tips_mfire", "tips_mearth", "tips_mrune", "tips_mdeath"};

GMMRV_SPELL_CAST_INTERFACE s_spellCastInterfaceScreen;
// Takes a reference to the screen, so it stands after it: objects in one source file are
// constructed in the order of their definitions.
GMMRV_SCREEN_REGISTRATION s_spellCastInterfaceScreenName(s_spellCastInterfaceScreen, "SpellCastInterface");

uint32_t BookColourDefine(const char* name, const char* fallback)
{
    const char* text = fallback;
    if (g_gui)
        if (ZP_PARSER* parser = g_gui->GetParserData())
            text = parser->GetMacros().GetValue(name, fallback);
    // Base 0 lets a define be decimal or 0x hexadecimal: "4282593043" and "0xFF432F13" give the
    // same colour.
    return uint32_t(std::strtoul(text ? text : fallback, nullptr, 0));
}

void BookShow(const ZPUID& window, bool shown)
{
    if (g_gui && !window.IsNull())
        g_gui->ShowWindow(&window, shown ? kShowWindow : kHideWindow);
}

void BookText(const ZPUID& window, const char* text)
{
    if (g_gui && !window.IsNull())
        g_gui->SetText(&window, text ? text : "");
}

void BookFade(const ZPUID& window, uint32_t colour)
{
    if (!g_gui || window.IsNull())
        return;
    // Both messages carry the same colour, with the alpha in its top byte as Update packs it.
    g_gui->SendMessage(&window, 115, intptr_t(colour), 0);
    g_gui->SendMessage(&window, 4, intptr_t(colour), 0);
}

// A text id's translation; an empty id stays empty.
const char* BookTranslate(const CString& id)
{
    return id.IsEmpty() ? "" : TranslateText(id.GetText(), id.GetText());
}

// A window's rectangle relative to the book's root window.
RECT RelativeRect(const ZPUID& window, const ZPUID& root)
{
    RECT rect{}, base{};
    // A null window or a failed query yields an all-zero rectangle, which callers then use as an
    // offset of nothing.
    if (!g_gui || window.IsNull() || !g_gui->GetWindowRect(&window, &rect) || !g_gui->GetWindowRect(&root, &base))
        return RECT{};
    return RECT{rect.left - base.left, rect.top - base.top, rect.right - base.left, rect.bottom - base.top};
}

ZPUID FindIn(const CDynamicArray<ZPUID>& windows, int32_t id)
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, id);
    return out;
}

} // namespace

GMMRV_SPELL_CAST_INTERFACE* GetSpellCastScreen()
{
    return &s_spellCastInterfaceScreen;
}

ZPUID GMMRV_SPELL_CAST_INTERFACE::Window(int32_t controlId) const
{
    // The groups are searched in this order and the first hit wins, so an id must be unique across
    // all four. Row controls are found only by their shifted ids.
    for (const CDynamicArray<ZPUID>* windows : {&bookWindows, &rowWindows, &markerWindows, &resourceWindows})
    {
        const ZPUID found = FindIn(*windows, controlId);
        if (!found.IsNull())
            return found;
    }
    return ZPUID();
}

const MRVSPELL* GMMRV_SPELL_CAST_INTERFACE::GetSelectedSpell() const
{
    // The selection indexes the whole level's list, not the page. Both -1 and an index past the
    // end give null, so callers need only one test.
    return selected >= 0 && uint32_t(selected) < list.GetCount() ? list[uint32_t(selected)] : nullptr;
}

bool GMMRV_SPELL_CAST_INTERFACE::Open()
{
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    windowList = &bookWindows;
    const WindowCallback callback = ScreenWindowCallback(*this);
    // A layout that loads but yields no windows counts as failed, because the first window is
    // taken as the root just below.
    if (!g_gui->LoadLayout(&bookWindows, kBookLayout, callback, nullptr, 0) || bookWindows.GetCount() == 0)
    {
        DestroyWindows(bookWindows);
        return false;
    }
    const ZPUID root = bookWindows[0];
    char* rowText = nullptr;
    // The chain stops at the first failure, which leaves rowText null; the row text is read once
    // here and parsed five times below.
    bool loaded = g_gui->LoadLayout(&markerWindows, kBookSelectorLayout, callback, &root, 0) &&
                  g_gui->LoadLayout(&resourceWindows, kBookResLayout, callback, &root, 0) &&
                  (rowText = g_gui->OpenLayoutFile(kBookRowLayout)) != nullptr;
    const RECT frame = RelativeRect(FindIn(bookWindows, kBookFrame), root);
    RECT rootRect{};
    g_gui->GetWindowRect(&root, &rootRect);
    for (int32_t r = 0; loaded && r < kRowsPerPage; ++r)
    {
        CDynamicArray<ZPUID> copy;
        // Every parse creates new windows with the layout's own ids, so the copies must be
        // renumbered before Window can tell the rows apart.
        loaded = g_gui->ParseLayoutText(rowText, &copy, callback, &root, 0);
        for (uint32_t i = 0; i < copy.GetCount(); ++i)
        {
            const ZPUID& window = copy[i];
            g_gui->SetWindowId(&window, g_gui->GetWindowId(&window) + kRowStep * r);
            ZPUID parent;
            g_gui->GetParent(&parent, &window);
            // Only direct children of the root are placed; nested windows are renumbered but not
            // moved here.
            if (parent == root)
            {
                // The layout position is measured before the move and then shifted by the book
                // frame and the row. A window 10 pixels down in the layout lands 10 + 151 * 2 =
                // 312 below the frame's top in row 2.
                const RECT own = RelativeRect(window, root);
                // Moves take screen positions.
                g_gui->MoveWindow(&window, int32_t(rootRect.left + frame.left + own.left),
                                  int32_t(rootRect.top + frame.top + own.top + kRowPixels * r));
            }
            rowWindows.Add(window);
        }
    }
    // The text belongs to this method and is freed whether or not the rows loaded.
    if (rowText)
        MemFree(rowText);
    // isOpen is still false here, so Close returns at its first test and the four calls after it
    // release whatever was loaded.
    if (!loaded)
    {
        Close();
        DestroyWindows(bookWindows);
        DestroyWindows(rowWindows);
        DestroyWindows(markerWindows);
        DestroyWindows(resourceWindows);
        return false;
    }
    // The marker's layout position is saved before its first move. RefreshSelection computes each
    // place from these two values, so repeated moves do not add up.
    const RECT marker = RelativeRect(FindIn(markerWindows, kBookMarker), root);
    markerLeft = int32_t(marker.left);
    markerTop = int32_t(marker.top);
    affordableColour = BookColourDefine("MRVGUIID_NORMAL_RES_COLOR", "4282593043");
    unaffordableColour = BookColourDefine("MRVGUIID_NOT_ENOUGH_RES_COLOR", "0xFFA04010");
    veil = FindIn(bookWindows, kBookVeil);
    // Taken only after every load has succeeded, and paired with the unlock in Close; an early
    // return above must not leave the camera locked.
    core->Screens().LockCameraControl();
    isOpen = true;

    // The level shown first: the one chosen before when the side knows a
    // spell of it, else the highest level the side knows, else 1.
    MRV_PLAYSIDE* side = SpellBookSide();
    const gmMRVSpellDatabase* spells = SpellBookDatabase();
    int32_t highest = 0;
    bool knowsSelected = false;
    // Only learnt spells that the database knows count. If level 3 was chosen before and the side
    // knows spells of levels 1 and 2, the book opens at 2.
    if (side && spells)
        for (const MRVSIDESPELL& entry : side->spells)
            if (const MRVSPELL* spell = spells->FindSpell(entry.id.GetText()); spell && entry.learned)
            {
                highest = spell->level > highest ? spell->level : highest;
                knowsSelected = knowsSelected || spell->level == level;
            }
    if (!knowsSelected)
        level = highest > 0 ? highest : 1;
    // Set before FillLevel, because the title, the row contents and the buttons all depend on the
    // mode.
    mode = 0;
    doubleClickGuard = false;
    FillLevel(level);
    RefreshResources();
    RefreshModeTabs();
    return true;
}

void GMMRV_SPELL_CAST_INTERFACE::Close()
{
    if (!isOpen)
        return;
    // Cleared first, so a second Close does nothing and the camera is unlocked once per opening.
    // The chosen level is kept for the next Open.
    isOpen = false;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().UnlockCameraControl();
    // The rows, marker and resource windows were loaded under the book's root, so they go before
    // the book windows that contain it.
    DestroyWindows(rowWindows);
    DestroyWindows(markerWindows);
    DestroyWindows(resourceWindows);
    DestroyWindows(bookWindows);
    // The stored id would otherwise name a destroyed window; a null id makes the show and fade
    // helpers skip it.
    veil = ZPUID();
}

void GMMRV_SPELL_CAST_INTERFACE::Update()
{
    if (!isOpen || veilFade <= 0.0f)
        return;
    // The fade started by LearnSelected runs from 1 down to 0 at twice the time step, so a step of
    // 0.1 takes off 0.2. Without a kernel it stands still.
    veilFade -= 2.0f * (g_kernel ? g_kernel->GetTimeStep() : 0.0f);
    if (veilFade < 0.0f)
    {
        veilFade = 0.0f;
        BookShow(veil, false);
    }
    // The fraction becomes the alpha byte over white: 0.5 gives 127, hence the colour 0x7FFFFFFF.
    const uint32_t alpha = uint32_t(veilFade * 255.0f) & 0xFFu;
    BookFade(veil, alpha << 24 | 0x00FFFFFFu);
}

void GMMRV_SPELL_CAST_INTERFACE::FillLevel(int32_t newLevel)
{
    level = newLevel;
    // One text id per level: "str_Mlvl1" .. "str_Mlvl5", "str_Rlvl1" ..
    char textId[32];
    // The mode picks the prefix, so level 3 reads "str_Mlvl3" in spell mode and "str_Rlvl3" in
    // rune mode.
    std::snprintf(textId, sizeof textId, mode == 0 ? "str_Mlvl%d" : "str_Rlvl%d", level);
    BookText(Window(kBookTitle), TranslateText(textId, textId));
    list.RemoveAll();
    MRV_PLAYSIDE* side = SpellBookSide();
    const gmMRVSpellDatabase* spells = SpellBookDatabase();
    // Unlearnt spells are listed too, since they can be learnt from here; entries the database
    // does not know are left out. The list holds pointers into the database, in the order of the
    // side's own list.
    if (side && spells)
        for (const MRVSIDESPELL& entry : side->spells)
            if (const MRVSPELL* spell = spells->FindSpell(entry.id.GetText()); spell && spell->level == level)
                list.Add(spell);
    // Goes back to the first page and selects its first row. RefreshList has to save and restore
    // both for that reason.
    FillPage(0);
    if (!g_gui)
        return;
    // Tabs 0 to 4 stand for levels 1 to 5; the tab of the current level gets full white and the
    // others grey.
    for (int32_t tab = 0; tab < 5; ++tab)
    {
        const ZPUID window = Window(kBookFirstTab + tab);
        if (!window.IsNull())
            g_gui->SendMessage(&window, 4100, intptr_t(tab + 1 == level ? 0xFFFFFFFFu : 0xFFA0A0A0u), 0);
    }
}

void GMMRV_SPELL_CAST_INTERFACE::FillRow(int32_t row, const MRVSPELL& spell)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = SpellBookSide();
    const int32_t offset = kRowStep * row;
    const bool learnt = IsSpellLearnt(&spell);
    const char* name = spell.name.GetText();
    const char* second = spell.desc.GetText();
    const char* icon = learnt ? spell.icon.GetText() : kRuneCoverIcon;
    // The row quotes the price of its next step: casting once learnt, learning before that. Rune
    // mode replaces it below.
    int32_t kind = learnt ? MRV_SPELL_COST_CAST : MRV_SPELL_COST_LEARN;
    bool prices = true;
    // In rune mode the texts and icon come from the item the spell names. If there is no such
    // item, the row stays visible with a placeholder name and no prices.
    if (mode == 1)
    {
        const gmMRVItemDatabase* items = core ? core->GetItems() : nullptr;
        const MRVITEM* rune = items ? items->FindItem(spell.rune.GetText()) : nullptr;
        kind = MRV_SPELL_COST_RUNE;
        if (rune)
        {
            name = rune->name.GetText();
            second = rune->desc.GetText();
            icon = learnt ? rune->icon.GetText() : kRuneCoverIcon;
        }
        else
        {
            name = TranslateText("str_NoRune", "str_NoRune");
            second = "";
            icon = kRuneCoverIcon;
            prices = false;
        }
    }
    // The temporary string lives until the end of the statement, so the text remains valid for
    // BookText even when it points into that string.
    BookText(Window(kRowName + offset), BookTranslate(CString(name)));
    BookText(Window(kRowText + offset), BookTranslate(CString(second)));
    for (int32_t id : {kRowFrame, kRowName, kRowText, kRowIcon})
        BookShow(Window(id + offset), true);
    const ZPUID iconWindow = Window(kRowIcon + offset);
    if (g_gui && !iconWindow.IsNull())
    {
        g_gui->SendMessage(&iconWindow, kWindowPicture, reinterpret_cast<intptr_t>(icon), 0);
        // An unlearnt spell is drawn with alpha 0x40, about a quarter of full strength.
        g_gui->SendMessage(&iconWindow, 115, intptr_t(learnt ? 0xFFFFFFFFu : 0x40FFFFFFu), 0);
    }
    // One bit per resource the side is short of: a mask of 9 colours the prices of resources 0 and
    // 3 as unaffordable.
    const uint32_t missing = prices ? GetMissingSpellResources(kind, &spell) : 0;
    int32_t place = 0;
    // Non-zero prices are packed into the places without gaps. A spell priced in resources 0 and 3
    // only fills ids 100003 and 100004; prices after the fifth are not shown.
    for (int32_t k = 0; prices && side && k < MRV_RESOURCE_COUNT && place < kPricePlaces; ++k)
    {
        const int32_t price = GetSpellPrice(spell, k, kind, side->lordType);
        if (price == 0)
            continue;
        const ZPUID number = Window(kPriceIds[place] + offset);
        const ZPUID sign = Window(kPriceIds[place] + 100000 + offset);
        ++place;
        const char* tip = TranslateText(kResourceTips[k], kResourceTips[k]);
        if (g_gui && !number.IsNull())
        {
            g_gui->SetTextInt(&number, price, 10);
            g_gui->SetTooltip(&number, tip);
            g_gui->SendMessage(&number, 4100, intptr_t((missing >> k) & 1u ? unaffordableColour : affordableColour),
                               0);
        }
        BookShow(number, true);
        if (g_gui && !sign.IsNull())
        {
            g_gui->SendMessage(&sign, kWindowPicture, reinterpret_cast<intptr_t>(kResourceSigns[k]), 0);
            g_gui->SetTooltip(&sign, tip);
        }
        BookShow(sign, true);
    }
    // The row's windows are reused from page to page, so the places this spell does not need must
    // be hidden or they would keep the previous spell's prices.
    for (; place < kPricePlaces; ++place)
    {
        BookShow(Window(kPriceIds[place] + offset), false);
        BookShow(Window(kPriceIds[place] + 100000 + offset), false);
    }
}

void GMMRV_SPELL_CAST_INTERFACE::FillPage(int32_t offset)
{
    const int32_t count = int32_t(list.GetCount());
    // An offset past the end falls back to a page start: with 12 spells, 15 becomes 12 / 5 * 5 =
    // 10. Negative offsets, as from paging back too far, become 0.
    if (offset > count)
        offset = count / kRowsPerPage * kRowsPerPage;
    if (offset < 0)
        offset = 0;
    pageOffset = offset;
    // The last page may be short: 12 spells at offset 10 fill two rows, and the loop hides the
    // other three.
    const int32_t shown = count - offset < kRowsPerPage ? count - offset : kRowsPerPage;
    for (int32_t r = 0; r < kRowsPerPage; ++r)
    {
        if (r < shown)
        {
            FillRow(r, *list[uint32_t(offset + r)]);
            continue;
        }
        const int32_t rowOffset = kRowStep * r;
        for (int32_t id : {kRowFrame, kRowName, kRowText, kRowIcon})
            BookShow(Window(id + rowOffset), false);
        for (int32_t place : kPriceIds)
        {
            BookShow(Window(place + rowOffset), false);
            BookShow(Window(place + 100000 + rowOffset), false);
        }
    }
    BookShow(Window(kBookPrevious), offset >= 1);
    // Shown only if a spell lies beyond this page: with 12 spells, offset 5 shows it (10 < 12) and
    // offset 10 does not.
    BookShow(Window(kBookNext), offset + kRowsPerPage < count);
    if (shown > 0)
        SelectRow(0);
    else
    {
        // An empty page has no row to select, so the selection is cleared and the refresh hides
        // the detail pane.
        selected = -1;
        RefreshSelection();
    }
}

void GMMRV_SPELL_CAST_INTERFACE::SelectRow(int32_t row)
{
    // Turns a row on the page into a list index: row 2 at page offset 5 selects spell 7.
    selected = pageOffset + row;
    // Ends a fade still running from an earlier learning, so that Update does not go on changing
    // the veil that the refresh sets for the new selection.
    veilFade = 0.0f;
    RefreshSelection();
}

void GMMRV_SPELL_CAST_INTERFACE::RefreshSelection()
{
    const MRVSPELL* spell = GetSelectedSpell();
    // Without a spell or a side, everything tied to the selection is hidden, buttons and veil
    // included.
    if (!spell || !SpellBookSide())
    {
        for (int32_t id : {kBookName, kBookDesc1, kBookDesc2, kBookPicture, kBookMarker, kBookLearn, kBookCast,
                           kBookRune})
            BookShow(Window(id), false);
        BookShow(veil, false);
        return;
    }
    BookText(Window(kBookName), BookTranslate(spell->name));
    BookText(Window(kBookDesc1), BookTranslate(spell->desc));
    BookText(Window(kBookDesc2), BookTranslate(spell->effect_desc));
    const ZPUID picture = Window(kBookPicture);
    if (g_gui && !picture.IsNull())
        g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(spell->icon.GetText()), 0);
    for (int32_t id : {kBookName, kBookDesc1, kBookDesc2, kBookPicture, kBookMarker})
        BookShow(Window(id), true);
    const bool learnt = IsSpellLearnt(spell);
    // Overrides the loop above, which has just shown the picture: an unlearnt spell shows the veil
    // in its place.
    BookShow(picture, learnt);
    BookShow(veil, !learnt);
    // An earlier fade may have left the veil nearly transparent, so it is set back to full
    // strength.
    if (!learnt)
        BookFade(veil, 0xFFFFFFFFu);
    const ZPUID marker = Window(kBookMarker);
    RECT frame{}, rootRect{};
    if (g_gui && bookWindows.GetCount() > 0)
    {
        frame = RelativeRect(Window(kBookFrame), bookWindows[0]);
        g_gui->GetWindowRect(&bookWindows[0], &rootRect);
    }
    // The marker's place comes from the saved layout position plus the row on the page, not the
    // list index. Spell 7 at offset 5 is row 2, which adds 151 * 2 = 302 before the fixed shift.
    if (g_gui && !marker.IsNull())
        g_gui->MoveWindow(&marker, int32_t(rootRect.left) + markerLeft + int32_t(frame.left) - 17,
                          int32_t(rootRect.top) + markerTop + int32_t(frame.top) +
                              kRowPixels * (selected - pageOffset) - 32);
    // Receives the refusal reason, which is dropped here; it is told only when an action is tried.
    const char* textId = "";
    // A button whose action is refused stays visible but faded. The actions run the same test
    // again, so the fade is only a display.
    auto button = [&](int32_t id, bool shown, bool allowed) {
        const ZPUID window = Window(id);
        BookShow(window, shown);
        if (shown && g_gui && !window.IsNull())
            g_gui->SendMessage(&window, kWindowSetFade, allowed ? 0 : 1, 0);
    };
    // Learn and cast exclude each other by the learnt state, and rune mode offers only the
    // purchase. The learnt test comes first, so the rule is asked only for the button that is
    // shown.
    if (mode == 0)
    {
        button(kBookLearn, !learnt, !learnt && CanLearnSpell(spell, textId));
        button(kBookCast, learnt, learnt && CanCastSpell(spell, textId));
        button(kBookRune, false, false);
    }
    else
    {
        button(kBookRune, true, CanBuyRune(spell, textId));
        button(kBookLearn, false, false);
        button(kBookCast, false, false);
    }
}

void GMMRV_SPELL_CAST_INTERFACE::RefreshList()
{
    // Copied first because FillLevel moves to page 0 and selects row 0, and FillPage selects the
    // first row of its page.
    const int32_t keepOffset = pageOffset, keepSelected = selected;
    RefreshResources();
    FillLevel(level);
    FillPage(keepOffset);
    // The old selection returns only if it still lies within the list. A saved -1 fails the first
    // test, as the page offset is never negative.
    if (keepSelected >= pageOffset && keepSelected < int32_t(list.GetCount()))
        SelectRow(keepSelected - pageOffset);
}

void GMMRV_SPELL_CAST_INTERFACE::RefreshResources()
{
    MRV_PLAYSIDE* side = SpellBookSide();
    for (int32_t k = 0; k < MRV_RESOURCE_COUNT; ++k)
    {
        const ZPUID window = Window(kBookFirstResource + k);
        char text[16];
        // Shows 0 for every resource when there is no side. Sixteen characters hold any 32-bit
        // number with its sign.
        std::snprintf(text, sizeof text, "%d", side ? side->GetResourceAmount(k) : 0);
        BookText(window, text);
    }
}

void GMMRV_SPELL_CAST_INTERFACE::RefreshModeTabs()
{
    if (!g_gui)
        return;
    const ZPUID spellsTab = Window(kBookSpellsTab);
    const ZPUID runesTab = Window(kBookRunesTab);
    if (!spellsTab.IsNull())
        g_gui->SendMessage(&spellsTab, kButtonChecked, mode == 0 ? 1 : 0, 0);
    if (!runesTab.IsNull())
        g_gui->SendMessage(&runesTab, kButtonChecked, mode == 1 ? 1 : 0, 0);
}

void GMMRV_SPELL_CAST_INTERFACE::SetMode(int32_t newMode)
{
    // Set before the refresh, which reads it. Page and selection are kept, so the same spell is
    // then shown as its rune, or the other way round.
    mode = newMode;
    RefreshList();
    RefreshModeTabs();
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Sound().PlayGEISSound(5, 1.0f);
}

void GMMRV_SPELL_CAST_INTERFACE::ShowRowTip(int32_t row)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const int32_t index = pageOffset + row;
    if (!core || index < 0 || uint32_t(index) >= list.GetCount())
        return;
    const MRVSPELL* spell = list[uint32_t(index)];
    if (!spell->game_effect)
        return;
    if (mode == 0)
    {
        // The info screen is brought up before the notice that tells it which effect to show.
        core->ShowInterface("BuffInfo", false);
        core->Tell(BuffInfoShow{spell->game_effect});
    }
    else if (const gmMRVItemDatabase* items = core->GetItems())
        if (const MRVITEM* rune = items->FindItem(spell->rune.GetText()))
            ShowItemInfo(rune->uid, 2, ZPUID());
}

int32_t GMMRV_SPELL_CAST_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    // Accepts the frame id of each of the five rows and nothing between them: 120016 is 20000
    // above the first frame, hence row 2, while the name id 120001 leaves a remainder and is
    // rejected.
    const bool rowFrame = control >= kRowFrame && control <= kRowFrame + kRowStep * (kRowsPerPage - 1) &&
                          (control - kRowFrame) % kRowStep == 0;
    const int32_t row = rowFrame ? (control - kRowFrame) / kRowStep : -1;
    if (code == kWindowClicked)
    {
        if (control >= kBookFirstTab && control < kBookFirstTab + 5)
        {
            // Tab ids 1001 to 1005 become levels 1 to 5.
            FillLevel(control - kBookFirstTab + 1);
            core->Sound().PlayGEISSound(5, 1.0f);
        }
        else if (control == kBookCast)
            CastSelected();
        else if (control == kBookClose)
            Close();
        else if (control == kBookPrevious)
            FillPage(pageOffset - kRowsPerPage);
        else if (control == kBookNext)
            FillPage(pageOffset + kRowsPerPage);
        else if (control == kBookLearn)
            LearnSelected();
        else if (control == kBookRune)
            BuyRuneSelected();
        else if (control == kBookSpellsTab || control == kBookRunesTab)
            SetMode(control == kBookSpellsTab ? 0 : 1);
        else if (rowFrame)
            SelectRow(row);
    }
    else if (code == 2001 && rowFrame)
        ShowRowTip(row);
    else if (code == 2005 && rowFrame)
    {
        // Once such an event has been acted on, the next one on a row only clears the guard and is
        // dropped. Opening the book clears it as well.
        if (doubleClickGuard)
        {
            doubleClickGuard = false;
            return 0;
        }
        // The selection must come first, because the three actions work on the selected spell and
        // take no row.
        SelectRow(row);
        if (const MRVSPELL* spell = GetSelectedSpell())
        {
            if (mode == 1)
                BuyRuneSelected();
            else if (IsSpellLearnt(spell))
                CastSelected();
            else
                LearnSelected();
        }
        doubleClickGuard = true;
    }
    return 0;
}

int32_t GMMRV_SPELL_CAST_INTERFACE::OnMessage(MESSAGE& message)
{
    // This local notice hides the member of the same name; the member changes only through
    // SetMode.
    SpellCastSetMode mode;
    if (!ReadNotice(message, mode))
        return 0;
    // Any other value is ignored, which keeps the mode to the two that the rows and tabs handle.
    if (mode.mode == 0 || mode.mode == 1)
        SetMode(mode.mode);
    return 0;
}
