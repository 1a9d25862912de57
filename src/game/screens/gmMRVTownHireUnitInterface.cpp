// The hire screen ("TownHireUnitInterface"): the leaders, units or veterans
// a town (or a mercenary camp) offers, five rows at a time, with the
// selected candidate's picture and stat lines; hiring places the unit in
// the leader's party or the garrison, or makes a leader for the town, and
// takes the gold.

#include "game/screens/gmMRVTownScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcMercenary.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVUnitInfo.h"
#include "game/units/gmMRVPartySlots.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVResources.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr const char* kHireLayout = "system\\MRVTownUnitsHireInterface.rs";
constexpr uint32_t kHireRows = 5;

// The row ids are bases: row n uses base + n, so with five rows the icons run from 2100 to 2104
// and the backs from 2400 to 2404. The three tab ids must stay consecutive and in the order of the
// kinds below, because a click turns a tab id into a kind by subtraction.
enum : int32_t
{
    kHireClose = 1000,
    kHireButton = 1001,
    kHireTabLeaders = 1002,
    kHireTabUnits = 1003,
    kHireTabVeterans = 1004,
    kHireScrollBar = 1015,
    kHireGold = 1041,
    kHireName = 1110,
    kHirePortrait = 1111,
    kHireRowIcon = 2100,
    kHireRowPrice = 2200,
    kHireRowName = 2300,
    kHireRowBack = 2400,
};

constexpr int32_t kKindLeaders = 0;
constexpr int32_t kKindUnits = 1;
constexpr int32_t kKindVeterans = 2;
// Where the other machines of a network game put a hired unit: a leader on
// the world map at its hex (visible unless the hex is hidden, faded in), a
// unit into the holder's party or into the holder town's garrison.
constexpr uint32_t kHiredLeaderPlacement = 0x123;
constexpr uint32_t kPartyPlacement = 1;
constexpr uint32_t kGarrisonPlacement = 2;
constexpr int32_t kHireLeftPressed = 2000;
constexpr int32_t kHireRightPressed = 2001;
constexpr int32_t kScrollMoved = 4008;
constexpr uint32_t kWindowColour = 115;
// The statistic counted for every leader hired.
constexpr int32_t kLeadersHiredStat = 12;

// The screen is defined ahead of its registration because objects in one source file are
// constructed in order of definition, and the registration takes a reference to the screen.
GMMRV_TOWN_HIRE_UNIT_INTERFACE s_townHireUnitInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_townHireUnitInterfaceScreenName(s_townHireUnitInterfaceScreen, "TownHireUnitInterface");

// A unit without a name of its own goes by its description's.
const char* HireShownName(const MRVUNIT& unit)
{
    return unit.name.IsEmpty() ? TranslateText(unit.Desc().name.GetText(), "") : unit.name.GetText();
}

// Key characters are never offered. A null unit or one without a description gives false, so
// callers test for null separately.
bool HireIsKeyCharacter(const MRVUNIT* unit)
{
    return unit && unit->desc && unit->desc->keycharacter != 0;
}

// The race-leader veterans the core keeps, in its order.
void HireVeteranLeaders(GMMRVCORE& core, CDynamicArray<ZPUID>& out)
{
    // The ids collected here still name units that the core keeps. Nothing is created, so whoever
    // takes this list must not delete the units in it.
    CDynamicArray<ZPUID> kept;
    core.Kept().GetVeteranUnits(kept);
    out.RemoveAll();
    for (const ZPUID& id : kept)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id); unit && unit->desc && unit->desc->race_leader)
            out.Add(id);
}

} // namespace

GMMRV_TOWN_HIRE_UNIT_INTERFACE::~GMMRV_TOWN_HIRE_UNIT_INTERFACE() = default;

// Without a GUI the id stays null, so callers test IsNull before they send anything to the
// control.
ZPUID GMMRV_TOWN_HIRE_UNIT_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &layoutWindows, controlId);
    return out;
}

// Besides the camp message, the accepted sequence is kind, intoParty, an optional slot, then
// checkBuilding: types u, b, b or u, b, u, b. A message that stops early leaves the later fields
// as they were. The slot travels unsigned, so 4294967295 arrives as -1, which PlaceInHolder reads
// as no particular slot.
int32_t GMMRV_TOWN_HIRE_UNIT_INTERFACE::OnMessage(MESSAGE& message)
{
    // The camp that opens the screen names itself alone.
    if (message.PeekType() == 'n')
    {
        // Only the id is stored; BuildCandidates turns it into the camp object. Closing an open
        // screen clears it, so it serves a single opening.
        message.GetUid(mercenaryCamp);
        return 0;
    }
    // Each field is taken only while the message goes on with its type.
    if (message.PeekType() != 'u')
        return 0;
    kind = int32_t(message.GetUnsigned());
    if (message.PeekType() != 'b')
        return 0;
    intoParty = message.GetBool();
    if (message.PeekType() == 'u')
    {
        requestedSlot = int32_t(message.GetUnsigned());
        if (message.PeekType() != 'b')
            return 0;
    }
    else if (message.PeekType() != 'b')
        return 0;
    checkBuilding = message.GetBool();
    return 0;
}

// Leaders and veterans can be switched between, while units stand alone. With kind units only the
// middle tab is enabled; with kind leaders the veterans tab is enabled only if the core keeps at
// least one race leader. The veterans are collected anew on each call, so the tab follows the
// core's current list.
void GMMRV_TOWN_HIRE_UNIT_INTERFACE::UpdateTabs()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!g_gui || !core)
        return;
    CDynamicArray<ZPUID> veterans;
    HireVeteranLeaders(*core, veterans);
    const bool enabled[3] = {kind == kKindLeaders || kind == kKindVeterans, kind == kKindUnits,
                             (kind == kKindLeaders && veterans.GetCount() > 0) || kind == kKindVeterans};
    const int32_t tabs[3] = {kHireTabLeaders, kHireTabUnits, kHireTabVeterans};
    for (int32_t i = 0; i < 3; ++i)
        if (const ZPUID tab = Control(tabs[i]); !tab.IsNull())
        {
            g_gui->SendMessage(&tab, 4002, kind == i ? 1 : 0, 0);
            g_gui->SendMessage(&tab, kWindowDisable, enabled[i] ? 0 : 1, 0);
        }
}

// Message fields must be set before this runs, since BuildCandidates reads the kind and the camp.
// A failed layout load returns before the camera is locked and before isOpen is set. That keeps
// lock and unlock paired, because Close does nothing on a screen that is not open.
bool GMMRV_TOWN_HIRE_UNIT_INTERFACE::Open()
{
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    if (!g_gui->LoadLayout(&layoutWindows, kHireLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(layoutWindows);
        return false;
    }
    windowList = &layoutWindows;
    isOpen = true;
    core->Screens().LockCameraControl();
    core->SetCursor(0);
    town = nullptr;
    camp = nullptr;
    buyer = nullptr;
    builtKind = kKindUnits;
    // The gold is written here, at opening; RefreshList does not renew it.
    if (const MRV_PLAYSIDE* side = core->GetActivePlayside())
        if (const ZPUID gold = Control(kHireGold); !gold.IsNull())
            g_gui->SetTextUInt(&gold, uint32_t(side->GetResourceAmount(MRV_RESOURCE_GOLD)), 10);
    // This must come before the CanHire calls below, as it also sets the town and the buyer they
    // depend on.
    BuildCandidates(false);
    // The first candidate that can be hired is preselected, and row 0 if none can. Key characters
    // take no row number: with a key character, a unit too dear and an affordable one, in that
    // order, the selection is row 1.
    uint32_t row = 0;
    selectedRow = 0;
    for (const ZPUID& id : candidates)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || HireIsKeyCharacter(unit))
            continue;
        if (CanHire(unit, nullptr, nullptr))
        {
            selectedRow = row;
            break;
        }
        ++row;
    }
    // The id has to be looked up before RefreshScrollBar, which returns at once while it is null.
    scrollBar = Control(kHireScrollBar);
    UpdateTabs();
    RefreshList();
    RefreshScrollBar();
    core->Sound().PlayGEISSound(15, 1.0f);
    isOpen = true;
    return true;
}

// Releases the old candidates and, unless keepEmpty is set, makes those of the current kind. The
// camp, town and buyer are resolved in both cases, and Close relies on that. It only raises the
// refresh flags; drawing is left to Update or to Open.
void GMMRV_TOWN_HIRE_UNIT_INTERFACE::BuildCandidates(bool keepEmpty)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    refreshList = true;
    refreshScrollBar = true;
    selectedRow = 0;
    town = nullptr;
    // A camp takes precedence over an open town: the town then stays null and the buyer is the
    // active unit. Otherwise the buyer is the town's leader, who may be absent, so the buyer can
    // be null on either path.
    camp = mercenaryCamp.IsNull() ? nullptr : GMMRVActionClass::FromId(mercenaryCamp);
    if (camp)
    {
        ZPUID active;
        buyer = core && core->GetActiveUnitId(active) ? MRVUNIT::FromId(active) : nullptr;
    }
    else
    {
        ZPUID open;
        town = core && core->GetOpenTownId(open) ? MRVTOWN::FromId(open) : nullptr;
        buyer = town ? town->GetLeader() : nullptr;
    }
    // Leader and unit candidates were created by this screen and are deleted here; veterans belong
    // to the core, so only their ids are dropped. The test uses builtKind because a tab click
    // changes kind first: going from leaders to veterans, kind is already 2 while the list still
    // holds created leaders, builtKind 0.
    if (builtKind != kKindVeterans)
        for (const ZPUID& id : candidates)
            delete MRVUNIT::FromId(id);
    candidates.RemoveAll();
    if (keepEmpty || !core)
        return;
    const gmMRVUnitDescDatabase* descs = core->GetUnitDescs();
    // Creates one unit just for display and pricing. HireSelected makes a separate unit from the
    // same profile name, which is why these can be deleted whenever the list is rebuilt.
    auto make = [&](const CString& name, bool leader) {
        if (!descs || !descs->Find(name.GetText()))
        {
            // Unknown descriptions in a town's lists are skipped.
            LogWarning("the town offers the unknown unit '%s'", name.GetText());
            return;
        }
        ZPUID made;
        if (!core->CreateUnit(name.GetText(), made, false, true, true))
            return;
        candidates.Add(made);
        if (MRVUNIT* unit = MRVUNIT::FromId(made))
            unit->leader = leader;
    };
    if (kind == kKindLeaders && town)
        for (const CString& name : town->leaderNames)
            make(name, true);
    else if (kind == kKindUnits && town)
        for (const CString& name : town->unitNames)
            make(name, false);
    else if (kind == kKindUnits && camp)
    {
        // An action class other than a mercenary camp offers nothing, and the list stays empty.
        if (auto* mercenary = dynamic_cast<MRVAC_MERCENARY*>(camp))
            for (const MercenaryOffer* offer : mercenary->offers)
            {
                // Repeated offers share one row, compared without regard to case: "Wolf", "wolf"
                // and "Bear" give two candidates.
                bool seen = false;
                for (const ZPUID& id : candidates)
                    if (const MRVUNIT* unit = MRVUNIT::FromId(id); unit && unit->profileName.EqualNoCase(offer->name.GetText()))
                        seen = true;
                if (!seen)
                    make(offer->name, false);
            }
    }
    else if (kind == kKindVeterans)
        HireVeteranLeaders(*core, candidates);
    // Recorded only once a list has been built. The early return above skips it, which does no
    // harm because the list is empty then.
    builtKind = kind;
    const char* sideName = core->GetActiveSideName();
    if (sideName && *sideName)
        for (const ZPUID& id : candidates)
            if (MRVUNIT* unit = MRVUNIT::FromId(id))
                unit->side = sideName;
}

// Maps a screen row to a unit, starting at scrollOffset and passing over missing units and key
// characters. With offset 1 and the list A, B, key character, C, row 0 is B and row 1 is C.
// RefreshList must skip the same entries, or a click would pick a different unit from the one
// drawn. Rows past the end give null.
MRVUNIT* GMMRV_TOWN_HIRE_UNIT_INTERFACE::CandidateInRow(uint32_t row) const
{
    uint32_t seen = 0;
    for (uint32_t i = scrollOffset; i < candidates.GetCount(); ++i)
    {
        MRVUNIT* unit = MRVUNIT::FromId(candidates[i]);
        if (!unit || HireIsKeyCharacter(unit))
            continue;
        if (seen == row)
            return unit;
        ++seen;
    }
    return nullptr;
}

// Keeps the last page full: with 7 candidates and offset 4, 4 + 5 exceeds 7 and the offset becomes
// 2. Short lists are handled first because count - kHireRows is unsigned and would wrap.
void GMMRV_TOWN_HIRE_UNIT_INTERFACE::ClampScroll()
{
    const uint32_t count = candidates.GetCount();
    if (count < kHireRows)
        scrollOffset = 0;
    else if (scrollOffset + kHireRows > count)
        scrollOffset = count - kHireRows;
}

void GMMRV_TOWN_HIRE_UNIT_INTERFACE::RefreshList()
{
    refreshList = false;
    ClampScroll();
    UpdateTabs();
    if (!g_gui)
        return;
    uint32_t row = 0;
    for (uint32_t i = scrollOffset; i < candidates.GetCount() && row < kHireRows; ++i)
    {
        MRVUNIT* unit = MRVUNIT::FromId(candidates[i]);
        if (!unit || HireIsKeyCharacter(unit))
            continue;
        const bool selected = row == selectedRow;
        const bool hireable = CanHire(unit, nullptr, nullptr);
        if (const ZPUID icon = Control(kHireRowIcon + int32_t(row)); !icon.IsNull())
        {
            g_gui->ShowWindow(&icon, kShowWindow);
            g_gui->SendMessage(&icon, kWindowPicture, reinterpret_cast<intptr_t>(unit->Desc().layout_icon.GetText()), 0);
            g_gui->SendMessage(&icon, kWindowColour, intptr_t(selected ? 0xFFFFFFFFu : 0xFFC0C0C0u), 0);
            g_gui->SendMessage(&icon, kWindowDisable, hireable ? 0 : 1, 0);
        }
        // The hire button stays enabled even for a candidate who cannot be hired; only its fade
        // changes below. A click therefore still reaches HireSelected, which shows the reason.
        if (const ZPUID button = Control(kHireButton); !button.IsNull())
            g_gui->SendMessage(&button, kWindowDisable, 0, 0);
        if (const ZPUID back = Control(kHireRowBack + int32_t(row)); !back.IsNull())
            g_gui->SendMessage(&back, kWindowColour, intptr_t(selected ? 0xFFFFFFFFu : 0xFF808080u), 0);
        if (const ZPUID name = Control(kHireRowName + int32_t(row)); !name.IsNull())
            g_gui->SetText(&name, HireShownName(*unit));
        // The cost is asked for with the same arguments as in CanHire, so the price shown is the
        // price charged.
        if (const ZPUID price = Control(kHireRowPrice + int32_t(row)); !price.IsNull())
            g_gui->SetTextUInt(&price, uint32_t(unit->GetGoldCost(buyer, kind == kKindVeterans)), 10);
        if (selected)
        {
            if (const ZPUID button = Control(kHireButton); !button.IsNull())
                g_gui->SendMessage(&button, kWindowSetFade, hireable ? 0 : 1, 0);
            if (const ZPUID portrait = Control(kHirePortrait); !portrait.IsNull())
                g_gui->SendMessage(&portrait, kWindowPicture,
                                   reinterpret_cast<intptr_t>(unit->Desc().dialog_icon.GetText()), 0);
            if (const ZPUID name = Control(kHireName); !name.IsNull())
                g_gui->SetText(&name, HireShownName(*unit));
            FillUnitStatLines(layoutWindows, *unit, unit->Desc(), false);
        }
        ++row;
    }
    for (; row < kHireRows; ++row)
        if (const ZPUID icon = Control(kHireRowIcon + int32_t(row)); !icon.IsNull())
            g_gui->ShowWindow(&icon, kHideWindow);
}

// The largest offset sent is count - 5, matching ClampScroll: 7 candidates give 2, and 5 or fewer
// give 0, which also avoids unsigned wrap. Step and position are passed as pointers to floats, the
// form in which OnGuiEvent receives the position back.
void GMMRV_TOWN_HIRE_UNIT_INTERFACE::RefreshScrollBar()
{
    refreshScrollBar = false;
    if (!g_gui || scrollBar.IsNull() || !g_gui->IsWindow(&scrollBar))
        return;
    const uint32_t count = candidates.GetCount();
    float step = 1.0f;
    g_gui->SendMessage(&scrollBar, 4009, reinterpret_cast<intptr_t>(&step), 0);
    g_gui->SendMessage(&scrollBar, 5000, 0, intptr_t(count > kHireRows ? count - kHireRows : 0));
    g_gui->SendMessage(&scrollBar, 5012, 1, 0);
    float position = float(scrollOffset);
    g_gui->SendMessage(&scrollBar, 4006, reinterpret_cast<intptr_t>(&position), 0);
}

// Tests the gold, the required building and a free slot without stopping at the first failure.
// Both output pointers may be null, as when the list is drawn. Without an active side the answer
// is false and neither output is written.
bool GMMRV_TOWN_HIRE_UNIT_INTERFACE::CanHire(MRVUNIT* unit, CString* message, int32_t* price)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = core ? core->GetActivePlayside() : nullptr;
    if (!side)
        return false;
    bool ok = true;
    const int32_t cost = unit ? unit->GetGoldCost(buyer, kind == kKindVeterans) : 0;
    // Exact gold is enough: 100 gold pays a cost of 100, 99 does not.
    if (side->GetResourceAmount(MRV_RESOURCE_GOLD) < cost)
    {
        if (message)
        {
            *message += TranslateText("str_HireInsufficientGold", "str_HireInsufficientGold");
            *message += "\n";
        }
        ok = false;
    }
    if (price)
        *price = cost;
    if (checkBuilding && unit)
    {
        // The building is looked up in the town the core returns for the side's race, which need
        // not be the town being visited. A unit that no building there provides passes this check.
        if (MRVTOWN* capital = core->GetTown(side->raceName.GetText()))
            if (const TownBuilding* building = capital->FindBuildingProviding(unit->profileName.GetText(), false);
                building && !building->built)
            {
                if (message)
                {
                    const char* format = TranslateText("str_HireBuildingReqired", "str_HireBuildingReqired");
                    char line[512];
                    // The name is spliced in by hand so that the translated text never serves as a
                    // format string and any other percent sign is copied as it stands. For "Build
                    // %s first" the prefix is 6 characters long and mark + 2 points at " first".
                    // Longer results are cut to fit the 512-byte buffer.
                    const char* mark = std::strstr(format, "%s");
                    if (mark)
                        std::snprintf(line, sizeof line, "%.*s%s%s", int(mark - format), format,
                                      building->displayName.GetText(), mark + 2);
                    else
                        std::snprintf(line, sizeof line, "%s", format);
                    *message += line;
                    *message += "\n";
                }
                ok = false;
            }
    }
    // Only units need a slot, since leaders and veterans become the town's leader instead. This is
    // a trial on locally loaded slots that are not applied; PlaceInHolder repeats the search and
    // applies the result.
    if (kind == kKindUnits && unit)
    {
        const ZPUID holder = intoParty ? (buyer ? buyer->id : ZPUID()) : (town ? town->id : ZPUID());
        MRVPARTYSLOTS slots;
        slots.Load(holder);
        CString reason;
        if (MRVPARTYSLOTS::InsertUnit(holder, unit->id, slots, reason) < 0)
        {
            if (message)
                *message = TranslateText(reason.GetText(), reason.GetText());
            ok = false;
        }
    }
    return ok;
}

// Gets the unit, places it, takes the gold, tells the caller and then closes or waits for naming.
// The gold is taken only after placement, so a refused placement costs nothing.
bool GMMRV_TOWN_HIRE_UNIT_INTERFACE::HireSelected()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* candidate = CandidateInRow(selectedRow);
    if (!core || !candidate)
        return false;
    CString message;
    int32_t price = 0;
    if (!CanHire(candidate, &message, &price))
    {
        core->Screens().ShowMessageBox(TranslateText("str_error", "str_error"), message.GetText(), 1, 0);
        core->Sound().PlayGEISSound(24, 1.0f);
        return false;
    }
    MRVUNIT* unit = nullptr;
    // A veteran is hired as the very unit in the list, so it is taken out of the core's keeping.
    // Closing will not delete it, because builtKind is then veterans.
    if (kind == kKindVeterans)
    {
        unit = candidate;
        core->TakeVeteranUnit(unit->id);
    }
    else
    {
        // A kept veteran of the same profile that is marked story is hired in place of a new unit.
        // If the one found is not marked so, it stays with the core and a new unit is made.
        ZPUID veteran;
        if (core->FindVeteranUnit(veteran, nullptr, candidate->profileName.GetText()))
            if (MRVUNIT* kept = MRVUNIT::FromId(veteran); kept && kept->story)
            {
                core->TakeVeteranUnit(veteran);
                unit = kept;
            }
        if (!unit)
        {
            ZPUID made;
            if (!core->CreateUnit(candidate->profileName.GetText(), made, false, true, false) ||
                !(unit = MRVUNIT::FromId(made)))
            {
                LogError("invalid unit id: %s", candidate->profileName.GetText());
                return false;
            }
        }
    }
    MRV_PLAYSIDE* side = core->GetActivePlayside();
    if (kind == kKindLeaders || kind == kKindVeterans)
    {
        if (!town)
            return false;
        // The id, side, leader flag and hex are all set before the unit is announced to the other
        // machines.
        unit->AssignUnitId(true);
        unit->SetSide(town->owner.GetText());
        unit->leader = true;
        core->worldScene.PlaceUnitAtHex(*unit, town->hex);
        // The other machines make it on the town's hex, shown unless that
        // hex is hidden, faded in.
        core->Net().Net_SendMakeUnit(*unit, kHiredLeaderPlacement, ZPUID(), nullptr);
        town->SetLeader(unit->id, true);
    }
    else
    {
        CString reason;
        // On failure the unit has been deleted and the pointer set to null, so nothing after this
        // may use it.
        if (!PlaceInHolder(unit, reason))
        {
            core->Screens().ShowMessageBoxById("str_error", reason.GetText(), 1, 0);
            core->Sound().PlayGEISSound(24, 1.0f);
            return false;
        }
    }
    if (side)
    {
        side->AddResource(GetResourceName(MRV_RESOURCE_GOLD), -price);
        core->PlayUnitVoice(unit, 1, 1.0f);
        core->Net_MarkObjectChanged(side->id);
    }
    // The caller must be told before Close, which clears its id. Searching the live screens means
    // that a caller that no longer exists is simply not told.
    if (!caller.IsNull())
        for (GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen; screen = screen->GetNext())
            if (screen->id == caller)
            {
                core->Screens().TellTo(screen, TownUnitsSelectUnit{unit->id});
                break;
            }
    if (kind == kKindLeaders)
    {
        if (side)
            side->SetStatistic(kLeadersHiredStat, side->statistics[kLeadersHiredStat] + 1);
        // The name screen is given its unit before it is shown. If it opens, this screen stays
        // open and Update closes it afterwards; if it does not, this screen closes at once, as
        // there would be nothing to wait for. Hired veterans are not sent for naming.
        GMMRV_INTERFACE* names = core->Screens().GetInterfaceByName("LeaderNameInterface");
        core->Tell(LeaderNameSetUnit{unit});
        core->ShowInterface("LeaderNameInterface", false);
        leaderNameScreen = names && names->isOpen ? names : nullptr;
        if (!leaderNameScreen)
            Close();
    }
    else
        Close();
    return true;
}

// Puts the unit into the buyer's party or the town garrison. The pointer is passed by reference
// because a unit that finds no slot is deleted here and the caller's pointer must become null with
// it.
bool GMMRV_TOWN_HIRE_UNIT_INTERFACE::PlaceInHolder(MRVUNIT*& unit, CString& reason)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!unit)
        return false;
    const ZPUID holder = intoParty ? (buyer ? buyer->id : ZPUID()) : (town ? town->id : ZPUID());
    MRVPARTYSLOTS slots;
    slots.Load(holder);
    // A requested slot is tried first; if there is none or CheckSlot refuses it, InsertUnit
    // chooses. A request for slot 3 that is refused can thus still end in another slot.
    int32_t slot = -1;
    if (requestedSlot != -1 && MRVPARTYSLOTS::CheckSlot(holder, unit->id, requestedSlot, slots, reason))
        slot = requestedSlot;
    else
        slot = MRVPARTYSLOTS::InsertUnit(holder, unit->id, slots, reason);
    if (slot < 0)
    {
        // The new unit goes, and its text id with it: the description's
        // name stays free for the next hire.
        unit->UnregisterUnitId();
        delete unit;
        unit = nullptr;
        return false;
    }
    const MRV_PLAYSIDE* side = core ? core->GetActivePlayside() : nullptr;
    if (side)
        unit->SetSide(side->raceName.GetText());
    // The other machines make it in the holder's party or garrison; the
    // slot it takes there comes with the holder's units marked changed.
    if (core)
        core->Net().Net_SendMakeUnit(*unit, intoParty ? kPartyPlacement : kGarrisonPlacement, holder, nullptr);
    // The change exists only in the local slots until Apply, so the holder is marked changed after
    // that call.
    slots.SetSlot(uint32_t(slot), unit->id);
    MRVPARTYSLOTS::Apply(holder, slots, nullptr);
    if (core)
        core->Net().Net_MarkTreeChanged(holder);
    return true;
}

// Safe to call repeatedly, as a closed screen returns at once. The order matters: BuildCandidates
// resolves the camp again from its id, so the id is cleared only after the camp has decided
// whether to return to the world map.
void GMMRV_TOWN_HIRE_UNIT_INTERFACE::Close()
{
    if (!isOpen)
        return;
    caller = ZPUID();
    BuildCandidates(true);
    DestroyWindows(layoutWindows);
    intoParty = true;
    // Cleared before the world map opens, so a nested call to Close ends at the check above.
    isOpen = false;
    GMMRVCORE* core = GMMRVCORE::Get();
    // Only a visit to a camp leads back to the world map, and not while the core is closing its
    // screens. The music changes only if the map did open.
    if (core && camp && !core->screensClosing &&
        core->Screens().OpenInterface("WorldMapInterface", core->Screens().IsPopupOnly()))
        core->Sound().PlayModeMusic();
    mercenaryCamp = ZPUID();
    camp = nullptr;
    leaderNameScreen = nullptr;
    if (core)
        core->Screens().UnlockCameraControl();
}

// Handlers just raise flags, so several changes between two updates cost one redraw. This is also
// where a leader hire finishes, once the name screen has closed.
void GMMRV_TOWN_HIRE_UNIT_INTERFACE::Update()
{
    if (!isOpen)
        return;
    if (refreshList)
        RefreshList();
    if (refreshScrollBar)
        RefreshScrollBar();
    if (leaderNameScreen && !leaderNameScreen->isOpen)
    {
        leaderNameScreen = nullptr;
        Close();
    }
}

void GMMRV_TOWN_HIRE_UNIT_INTERFACE::OnEscape()
{
    Close();
}

int32_t GMMRV_TOWN_HIRE_UNIT_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    if (code == kWindowClicked)
    {
        // Clicks count only while this screen is on top, so the hire button cannot be used again
        // while the leader name screen covers it.
        if (!core->Screens().IsTopInterface(id))
            return 0;
        if (control == kHireClose)
            Close();
        else if (control == kHireButton)
            HireSelected();
        else if (control >= kHireTabLeaders && control <= kHireTabVeterans)
        {
            // The tab's offset is the kind: 1004 - 1002 = 2, veterans. It is set before
            // BuildCandidates, which reads it and resets the selection to row 0.
            kind = control - kHireTabLeaders;
            scrollOffset = 0;
            BuildCandidates(false);
            UpdateTabs();
        }
        return 0;
    }
    // Both the icon and the back of a row respond, so 2102 and 2402 each mean row 2. The backs
    // have the higher base, which is why testing against it first tells the two ranges apart.
    const bool rowControl = (control >= kHireRowIcon && control < kHireRowIcon + int32_t(kHireRows)) ||
                            (control >= kHireRowBack && control < kHireRowBack + int32_t(kHireRows));
    if (code == kHireLeftPressed && rowControl)
    {
        const uint32_t row = uint32_t(control >= kHireRowBack ? control - kHireRowBack : control - kHireRowIcon);
        // Presses on rows without a candidate are ignored, so the selection cannot move to an
        // empty row.
        if (CandidateInRow(row))
        {
            if (row != selectedRow)
                core->Sound().PlayGEISSound(29, 1.0f);
            selectedRow = row;
            refreshList = true;
        }
        return 0;
    }
    if (code == kHireRightPressed && rowControl)
    {
        const uint32_t row = uint32_t(control >= kHireRowBack ? control - kHireRowBack : control - kHireRowIcon);
        if (MRVUNIT* unit = CandidateInRow(row))
        {
            // The unit is passed on first, so the information screen already has it when shown.
            core->Tell(UnitInfoShowUnit{unit->id});
            core->ShowInterface("UnitInfoInterface", false);
        }
        return 0;
    }
    if (code == kScrollMoved && !scrollBar.IsNull() && g_gui && g_gui->GetWindowId(&scrollBar) == control)
    {
        // The value is a pointer to a float, and null counts as 0. The position is rounded, so 1.6
        // becomes 2, and negatives become 0 before the unsigned conversion; RefreshList clamps the
        // upper end. selectedRow counts screen rows, so with row 1 selected, scrolling from offset
        // 0 to 3 moves the selection from list index 1 to 4 when no entries are skipped.
        const float position = value ? *reinterpret_cast<const float*>(value) : 0.0f;
        scrollOffset = position > 0.0f ? uint32_t(std::lround(position)) : 0u;
        refreshList = true;
    }
    return 0;
}
