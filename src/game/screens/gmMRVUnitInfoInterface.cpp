// The unit card ("UnitInfoInterface"): one unit's portrait, texts and stats
// on three pages, the party it belongs to, and the skill page. It lives
// while the left mouse button is held unless it is sticky.

#include "game/screens/gmMRVUnitInfo.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVLobbySession.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVStatInfo.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "game/units/zp_unit_town.h"
#include "gui/game/zp_wndkveffect.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstring>

namespace {

// Fills the card from two stored ids, holder for the party and shownUnit for the unit on display.
// Messages can set both before the layout exists; Open then binds the windows and shows them.
// ShowUnit is the common path: it marks the party button, selects a page, lets FillCard read the
// unit again and takes a skill snapshot. Tabs, keys, party buttons and the skill grid lead back to
// these calls. A unit created from a profile is kept in displayUnit, belongs to the card and is
// deleted by it.
constexpr const char* kCardLayout = "system\\MRVUnitInfo.rs";

enum : int32_t
{
    kCardPortrait = 5000,
    kCardDescription = 5001,
    kCardName = 5002,
    kCardTitle = 5003,
    kCardFirstPartyButton = 5031,
    kCardPartyPanel = 50400,
    kCardClose = 5061,
    kCardStoryMark = 7180,
    kCardRaceSign = 7181,
    kCardStatReference = 7200,
    kCardPointsLabel = 7300,
    kCardSkillGrid = 7301,
    kCardUpgradePanel = 7303,
    kCardUpgradeButton = 7305,
    kCardHelp = 7307,
    kCardResetButton = 7310,
};

constexpr int32_t kCardPartyButtons = 12;
constexpr uint32_t kCardListFlags = 771;
// Entry i of the panel and tab arrays is the same page, and entry i of the list and bar arrays the
// same icon list. The loops over three rely on this pairing.
constexpr int32_t kCardPanelIds[3] = {7160, 7162, 7164};
constexpr int32_t kCardTabIds[3] = {7161, 7163, 7165};
constexpr int32_t kCardListIds[3] = {7170, 7172, 7174};
constexpr int32_t kCardListBarIds[3] = {7171, 7173, 7175};
// The icon lists' scroll bars: set and read the position (a float by
// address), the step (float bits), the range and the look; what they report.
constexpr uint32_t kCardBarSetPosition = 4006;
constexpr uint32_t kCardBarGetPosition = 4007;
constexpr uint32_t kCardBarSetStep = 4009;
constexpr uint32_t kCardBarSetRange = 5000;
constexpr uint32_t kCardBarSetStyle = 5012;
constexpr intptr_t kCardBarStyle = 7;
constexpr int32_t kCardBarReleased = 2004;
constexpr int32_t kCardBarMoved = 4008;
constexpr uint32_t kCardFieldScrollTo = 10345;

constexpr uint32_t kCardMsgAttention = 10500;
constexpr uint32_t kCardMsgSetUnit = 10203;
constexpr uint32_t kCardMsgClearList = 10313;
constexpr uint32_t kCardMsgSelected = 9626;
constexpr uint32_t kCardMsgFade = 132;
constexpr int32_t kCardKeyMessage = 6;
constexpr int32_t kCardRightPressed = 2001;
constexpr int32_t kCardMousePressed = 2011;
constexpr int32_t kCardLeftButtonKey = 1;
constexpr int32_t kCardRightButtonKey = 2;
constexpr int32_t kCardMsgInfoSound = 27;

constexpr int32_t kKeyShift = 16;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;

GMMRV_UNIT_INFO_INTERFACE s_unitInfoInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_unitInfoInterfaceScreenName(s_unitInfoInterfaceScreen, "UnitInfoInterface");

// The arena's state flags as the card reads them (bit 0 busy, bits 1 and 2
// keep the card quiet).
int32_t ArenaStateFlags(const GMMRVCORE& core)
{
    return core.Battle().GetArenaStateFlags();
}

void CardShow(const ZPUID& window, bool shown)
{
    if (g_gui && !window.IsNull())
        g_gui->ShowWindow(&window, shown ? kShowWindow : kHideWindow);
}

// The message carries a disable flag, so the value is inverted: 1 disables the window and 0
// enables it.
void CardEnable(const ZPUID& window, bool enabled)
{
    if (g_gui && !window.IsNull())
        g_gui->SendMessage(&window, kWindowDisable, enabled ? 0 : 1, 0);
}

} // namespace

GMMRV_UNIT_INFO_INTERFACE* GetUnitInfoScreen()
{
    return &s_unitInfoInterfaceScreen;
}

GMMRV_UNIT_INFO_INTERFACE::~GMMRV_UNIT_INFO_INTERFACE() = default;

// Gives a null id when there is no GUI. Callers test the result or pass it to CardShow and
// CardEnable, which skip null windows.
ZPUID GMMRV_UNIT_INFO_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, controlId);
    return out;
}

// --- Messages ---

int32_t GMMRV_UNIT_INFO_INTERFACE::OnMessage(MESSAGE& message)
{
    // The type of the first value selects the form of the message. A leading bool marks the short
    // form: its value is read only to reach what follows, an id or a pointer to show, or a string
    // that asks whether the card is sticky.
    if (message.PeekType() == 'b')
    {
        message.GetBool();
        const char kind = message.PeekType();
        if (kind == 'n')
        {
            ZPUID unit;
            message.GetUid(unit);
            ShowUnit(unit);
        }
        else if (kind == 'p')
        {
            // Only the id is taken from the pointer, so the card holds no pointer to a unit that
            // may be deleted later. A null pointer shows no unit.
            const auto* unit = static_cast<const MRVUNIT*>(message.GetPointer());
            ShowUnit(unit ? unit->id : ZPUID());
        }
        else if (kind == 's')
            return sticky ? 1 : 0;
        return 0;
    }
    // The long form has optional parts in a fixed order: a page number, an unsigned value, then a
    // unit id or a profile name. Without a page number the card starts on page 0.
    int32_t wantedPage = 0;
    if (message.PeekType() == 'l')
        wantedPage = message.GetLong();
    bool withHolder = false;
    if (message.PeekType() == 'u')
    {
        withHolder = true;
        // The value 100 asks for a sticky card; another value withdraws an earlier request. The
        // next Open uses the flag.
        stickyRequest = message.GetUnsigned() == 100u;
    }
    if (message.PeekType() == 'n')
    {
        ZPUID unitId;
        message.GetUid(unitId);
        MRVUNIT* unit = MRVUNIT::FromId(unitId);
        if (!unit)
        {
            // A dead id shows nothing and changes nothing else.
            shownUnit = ZPUID();
            SelectPage(-1);
            return 0;
        }
        // Must be set before SetHolderAndUnit, because on an open card that call reaches ShowUnit,
        // which reads the page.
        page = wantedPage;
        ZPUID holderId;
        // The holder is the unit's leader if it has one, else its town, else the unit itself when
        // it is a story unit or has members or a reserve. Otherwise, and when the unsigned value
        // was absent, it stays null and the party list is empty.
        if (withHolder)
        {
            if (const MRVUNIT* leader = unit->GetLeaderUnit())
                holderId = leader->id;
            else if (unit->GetHolderTown())
                holderId = unit->holder;
            else if (unit->story || unit->partyMembers.GetCount() > 0 || unit->reserve.GetCount() > 0)
                holderId = unit->id;
        }
        SetHolderAndUnit(unitId, holderId);
    }
    else if (message.PeekType() == 's')
    {
        page = wantedPage;
        ShowProfile(message.GetString());
    }
    return 0;
}

// On a closed card this just stores the ids for Open. On an open one the buttons are filled first,
// because ShowUnit then marks the selected one among them.
void GMMRV_UNIT_INFO_INTERFACE::SetHolderAndUnit(const ZPUID& unit, const ZPUID& holderId)
{
    holder = holderId;
    shownUnit = unit;
    if (isOpen)
    {
        FillPartyButtons();
        ShowUnit(unit);
    }
}

// Shows a unit that exists for the card alone, created from a named description. A null or unknown
// name, or a failed creation, leaves the card without a unit.
void GMMRV_UNIT_INFO_INTERFACE::ShowProfile(const char* profile)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // The unit made for the previous profile belongs to the card and would be left behind once
    // displayUnit is overwritten.
    if (MRVUNIT* old = MRVUNIT::FromId(displayUnit))
        delete old;
    displayUnit = ZPUID();
    // Such a unit has no party, so the holder is cleared and the party buttons disappear.
    holder = ZPUID();
    shownUnit = ZPUID();
    const MRVUNITDESC* desc =
        core && core->unitDescDatabase && profile ? core->unitDescDatabase->Find(profile) : nullptr;
    ZPUID made;
    if (desc && core->CreateUnit(desc->id.GetText(), made, false, true, false))
    {
        displayUnit = made;
        shownUnit = made;
    }
    if (isOpen)
    {
        FillPartyButtons();
        ShowUnit(shownUnit);
    }
    else if (shownUnit.IsNull())
        SelectPage(-1);
}

// Closes first, because Open returns at once on a card that is still open. The unit is told before
// the interface is shown, since Open fills the card from the stored ids.
void GMMRV_UNIT_INFO_INTERFACE::OpenUnitCard(const ZPUID& unit)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    Close();
    core->Tell(UnitInfoShowUnitWithHolder{uint32_t(core->gameMode), unit});
    core->ShowInterface("UnitInfoInterface", false);
}

// --- Opening and closing ---

bool GMMRV_UNIT_INFO_INTERFACE::Open()
{
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    // The arena refuses the card while it is busy.
    if (!core || !g_gui || (ArenaStateFlags(*core) & 1) != 0)
        return false;
    // Without the setting a card lives while the button is held.
    int32_t autoClose = 1;
    // A setting that is present replaces the default of 1; the value 0 makes the card sticky.
    if (int32_t read = 0; ReadIntSetting("bUnitInfoAutoclose", read))
        autoClose = read;
    const bool shift = g_input && g_input->IsKeyDown(kKeyShift, false, false) != 0;
    // Holding Shift, the setting or a request from a message is enough on its own. The request is
    // cleared next, so it affects one opening.
    sticky = shift || autoClose == 0 || stickyRequest;
    stickyRequest = false;
    if (!g_gui->LoadLayout(&windows, kCardLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    // Locked only after the layout has loaded, so the failure paths above have nothing to undo.
    // Close unlocks it.
    core->Screens().LockCameraControl();
    isOpen = true;
    if (windows.GetCount() > 0)
        g_gui->SetActiveWindow(&windows[0], 0);
    for (int32_t i = 0; i < 3; ++i)
    {
        pages[i] = Control(kCardPanelIds[i]);
        tabs[i] = Control(kCardTabIds[i]);
        iconLists[i] = Control(kCardListIds[i]);
        iconBars[i] = Control(kCardListBarIds[i]);
        SetUpIconList(i);
    }
    pointsLabel = Control(kCardPointsLabel);
    skillGrid = Control(kCardSkillGrid);
    resetButton = Control(kCardResetButton);
    // The mark depends on the holder being a unit; a town as holder, or no holder, hides it.
    CardShow(Control(kCardStoryMark), MRVUNIT::FromId(holder) != nullptr);
    ShowRaceSign();
    // The old rows carry window ids of the previous layout, so they go before new ones are built.
    statRows.clear();
    if (const ZPUID container = Control(kCardStatReference); !container.IsNull())
        BuildStatReference(container);
    // The map lines belong to the holder, who may not be the unit shown. Its stats are updated
    // first because the lines are computed from them.
    if (MRVUNIT* holderUnit = MRVUNIT::FromId(holder))
    {
        holderUnit->UpdateStats();
        FillUnitMapLines(windows, *holderUnit, holder);
    }
    // Snapshots start afresh with each opening. ShowUnit below takes the first one, so it must
    // come after this.
    snapshots.clear();
    FillPartyButtons();
    ShowUnit(shownUnit);
    if (!sticky)
        CardShow(Control(kCardClose), false);
    // The actions are looked up once and kept across openings. If the left one could not be made,
    // the next opening tries again.
    if (g_input && leftAction < 0)
    {
        leftAction = g_input->FindOrAddAction("dwMouseLeft", nullptr, false);
        if (leftAction >= 0)
            g_input->BindKey(leftAction, kCardLeftButtonKey);
        rightAction = g_input->FindOrAddAction("dwMouseRight", nullptr, false);
        if (rightAction >= 0)
            g_input->BindKey(rightAction, kCardRightButtonKey);
    }
    // Asks for key messages on the card's first window; OnGuiEvent passes them to OnKey.
    if (windows.GetCount() > 0)
        g_gui->AddMessageListener(g_gui->GetWindowIndex(&windows[0]), kCardKeyMessage);
    return true;
}

// Takes the side from the holder, be it a unit or a town, and not from the unit shown. The sign
// therefore stays the same while the player steps through the party.
void GMMRV_UNIT_INFO_INTERFACE::ShowRaceSign()
{
    const ZPUID sign = Control(kCardRaceSign);
    if (sign.IsNull() || !g_gui)
        return;
    CString sideName;
    if (const MRVUNIT* unit = MRVUNIT::FromId(holder))
        sideName = unit->side;
    else if (const UnitTown* town = UnitTown::FromId(holder))
        sideName = town->side;
    const int32_t race = GetRaceIdByName(sideName.GetText());
    // Neutral units and unknown names have no sign.
    if (race <= 0)
    {
        CardShow(sign, false);
        return;
    }
    CString tip;
    const CString raceText(TranslateText(GetRaceName(race), ""));
    TEXT_PARAMS params;
    params.AddString("race", raceText);
    // In a network game a side of a player names that player.
    GMMRVCORE* core = GMMRVCORE::Get();
    const MRV_PLAYSIDE* side = core ? core->GetPlaysideByRaceName(GetRaceName(race)) : nullptr;
    LobbySessionInterface* lobby = GetLobbySession();
    const char* tipId = "strUnitInfoRaceTip";
    // The tip with the player's name needs a network game, a side whose playerType is not 0 and a
    // lobby session. If one is lacking, the plain race tip is used.
    if (core && core->networkGame != 0 && side && side->playerType != 0 && lobby)
    {
        params.AddString("player", lobby->GetPlayerNameBySlot(lobby->GetSideSlot(side->raceName.GetText())));
        tipId = "strUnitInfoRaceTipMP";
    }
    ExpandTextTemplate(tip, CString(TranslateText(tipId, "")), &params);
    g_gui->SetTooltip(&sign, tip.GetText());
    // Kept in a local so that the text pointer passed in the message stays valid during the call.
    const CString texture = GetRaceSignTexture(race);
    g_gui->SendMessage(&sign, kWindowPicture, reinterpret_cast<intptr_t>(texture.GetText()), 0);
    CardShow(sign, true);
}

// Undoes what Open did. The flag is cleared before the windows go, so a nested call made during
// the teardown returns at once.
void GMMRV_UNIT_INFO_INTERFACE::Close()
{
    if (!isOpen)
        return;
    GMMRVCORE* core = GMMRVCORE::Get();
    isOpen = false;
    if (g_gui)
        g_gui->HideTooltip();
    if (core)
    {
        core->Screens().UnlockCameraControl();
        core->Screens().CloseInterface("BuffInfo");
    }
    DestroyWindows(windows);
    statRows.clear();
    snapshots.clear();
    // With null ids, later calls such as SelectPage on a closed card skip these windows instead of
    // addressing destroyed ones.
    pointsLabel = skillGrid = resetButton = ZPUID();
    for (int32_t i = 0; i < 3; ++i)
        pages[i] = tabs[i] = iconLists[i] = iconBars[i] = ZPUID();
    // The card deletes the unit it made from a profile. If that unit was on display, shownUnit is
    // cleared as well, so the next opening does not look for it; other shown units keep their id.
    if (MRVUNIT* made = MRVUNIT::FromId(displayUnit))
    {
        if (shownUnit == displayUnit)
            shownUnit = ZPUID();
        delete made;
    }
    displayUnit = ZPUID();
}

void GMMRV_UNIT_INFO_INTERFACE::Shutdown()
{
    Close();
}

void GMMRV_UNIT_INFO_INTERFACE::Update()
{
    // Reset on every update, open or not, which limits the card to one handled key between two
    // updates.
    keyHandled = false;
    if (!isOpen || sticky)
        return;
    // Portraits open the card when the right button goes down: the card
    // lives while that button or the left one is held.
    if (!IsButtonHeld(leftAction) && !IsButtonHeld(rightAction))
        Close();
}

// The pressed and double-click states count as held, so the card survives the update in which the
// button goes down. Without input or with an unbound action the answer is false, and a card that
// isn't sticky closes on its next Update.
bool GMMRV_UNIT_INFO_INTERFACE::IsButtonHeld(int32_t action)
{
    InputActionState state;
    return g_input && action >= 0 && g_input->GetActionState(action, state) &&
           (state.state == INPUT_STATE_HELD || state.state == INPUT_STATE_PRESSED ||
            state.state == INPUT_STATE_DOUBLE_CLICK);
}

// The close button follows the flag, because a card that isn't sticky closes by releasing the
// mouse button.
void GMMRV_UNIT_INFO_INTERFACE::SetSticky(bool on)
{
    sticky = on;
    CardShow(Control(kCardClose), on);
}

// --- Showing ---

void GMMRV_UNIT_INFO_INTERFACE::BuildPartyList(CDynamicArray<ZPUID>& out) const
{
    // The list is built anew on each call. Its order gives the button order, so entry i belongs to
    // button i.
    out.RemoveAll();
    if (const MRVUNIT* leader = MRVUNIT::FromId(holder))
    {
        // Stops at the first index without a member or when there is one unit for each button,
        // whichever comes first.
        for (uint32_t i = 0; out.GetCount() < uint32_t(kCardPartyButtons); ++i)
        {
            const MRVUNIT* member = leader->GetPartyMember(i);
            if (!member)
                break;
            out.Add(member->id);
        }
    }
    else if (const UnitTown* town = UnitTown::FromId(holder))
        for (const ZPUID& id : town->garrison)
            if (out.GetCount() < uint32_t(kCardPartyButtons))
                out.Add(id);
}

// Makes a unit the shown one and brings buttons, page and texts in line with it. An id that
// doesn't resolve hides the pages and leaves the rest of the card as it was.
void GMMRV_UNIT_INFO_INTERFACE::ShowUnit(const ZPUID& unitId)
{
    shownUnit = unitId;
    MRVUNIT* unit = MRVUNIT::FromId(unitId);
    if (!unit)
    {
        SelectPage(-1);
        return;
    }
    CDynamicArray<ZPUID> party;
    BuildPartyList(party);
    if (g_gui)
        for (uint32_t i = 0; i < party.GetCount(); ++i)
        {
            const ZPUID button = Control(kCardFirstPartyButton + int32_t(i));
            if (button.IsNull())
                continue;
            const bool selected = party[i] == unitId;
            // The unit on display gets selected 1 and fade 0; the other members get the reverse.
            g_gui->SendMessage(&button, kCardMsgSelected, selected ? 1 : 0, 0);
            g_gui->SendMessage(&button, kCardMsgFade, selected ? 0 : 1, 0);
        }
    // Page -1 means nothing was shown before, so the card starts on page 0; otherwise the player's
    // page is kept while switching units.
    SelectPage(page < 0 ? 0 : page);
    FillCard();
    // A unit that already has a snapshot keeps it. Stepping away and back therefore does not
    // replace the state first seen in this opening.
    TakeSkillSnapshot(snapshots, *unit);
}

void GMMRV_UNIT_INFO_INTERFACE::FillPartyButtons()
{
    CDynamicArray<ZPUID> party;
    BuildPartyList(party);
    if (!g_gui)
        return;
    for (int32_t i = 0; i < kCardPartyButtons; ++i)
    {
        const ZPUID button = Control(kCardFirstPartyButton + i);
        if (button.IsNull())
            continue;
        g_gui->SendMessage(&button, 9634, 0, 0);
        g_gui->SendMessage(&button, 9624, 4, 0);
        g_gui->SendMessage(&button, 9633, 1, 0);
        const bool present = uint32_t(i) < party.GetCount();
        // The message carries the address of this local. Buttons beyond the party get a null id,
        // which removes the unit they showed before.
        ZPUID member = present ? party[uint32_t(i)] : ZPUID();
        g_gui->SendMessage(&button, kCardMsgSetUnit, reinterpret_cast<intptr_t>(&member), 0);
        CardShow(button, present);
        CardEnable(button, present);
    }
    CardShow(Control(kCardPartyPanel), party.GetCount() > 0);
}

// Moves through the party and wraps at both ends: with four members, back from 0 gives (0 + 4 - 1)
// % 4 = 3, and forward from 3 gives 0. If the shown unit isn't in the list, nothing happens.
void GMMRV_UNIT_INFO_INTERFACE::StepPartyMember(bool forward)
{
    CDynamicArray<ZPUID> party;
    BuildPartyList(party);
    const uint32_t count = party.GetCount();
    for (uint32_t i = 0; i < count; ++i)
        if (party[i] == shownUnit)
        {
            ShowUnit(party[forward ? (i + 1) % count : (i + count - 1) % count]);
            return;
        }
}

// Switches visibility and tab state only; a caller that wants fresh contents calls FillCard
// afterwards. The value -1 matches no page and so hides all three.
void GMMRV_UNIT_INFO_INTERFACE::SelectPage(int32_t newPage)
{
    page = newPage;
    if (!g_gui)
        return;
    for (int32_t i = 0; i < 3; ++i)
    {
        CardShow(pages[i], i == newPage);
        if (!tabs[i].IsNull())
            g_gui->SendMessage(&tabs[i], kCardMsgAttention, i == newPage ? 1 : 0, 0);
    }
    // Page 2 is shown without the name and title; for the other values, -1 included, they are
    // visible.
    for (int32_t id : {kCardName, kCardTitle})
        CardShow(Control(id), newPage != 2);
}

// Reads the shown unit again and rewrites the texts, lists, stats and skill page. It runs after
// page switches and skill changes too, so it must be fit to repeat.
void GMMRV_UNIT_INFO_INTERFACE::FillCard()
{
    MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!unit || !g_gui)
        return;
    // Comes first, because the stat lines and the stat reference below expect stats that are up to
    // date.
    unit->UpdateStats();
    const MRVUNITDESC& desc = unit->Desc();
    FillUnitStatLines(windows, *unit, desc, true);
    // The map lines are refreshed only when the holder itself is shown; for other members the
    // values written by Open stay.
    if (holder == unit->id)
        FillUnitMapLines(windows, *unit, holder);
    if (const ZPUID portrait = Control(kCardPortrait); !portrait.IsNull())
        g_gui->SendMessage(&portrait, kWindowPicture, reinterpret_cast<intptr_t>(desc.portrait_icon.GetText()), 0);
    // An empty description is written as empty text, otherwise the previous unit's description
    // would remain.
    if (const ZPUID text = Control(kCardDescription); !text.IsNull())
        g_gui->SetText(&text, desc.desc.IsEmpty() ? "" : TranslateText(desc.desc.GetText(), ""));
    // A unit without a name of its own goes by its description's.
    if (const ZPUID name = Control(kCardName); !name.IsNull())
        g_gui->SetText(&name, unit->name.IsEmpty() ? TranslateText(desc.name.GetText(), "") : unit->name.GetText());
    FillIconLists(*unit);
    FillStatReference(*unit);
    FillSkillPage(unit);
    // Outside the arena the sound plays on each fill. In the arena the mask 6 tests bits 1 and 2:
    // flags of 4 keep it silent, flags of 1 do not.
    if (core && (core->gameMode != MRV_GAME_MODE_ARENA || (ArenaStateFlags(*core) & 6) == 0))
        core->Sound().PlayGEISSound(kCardMsgInfoSound, 1.0f);
}

// Prepares one list after the layout is loaded: reads its size in cells, empties it and sets the
// class and flags of its children. FillIconLists adds the icons later.
void GMMRV_UNIT_INFO_INTERFACE::SetUpIconList(int32_t list)
{
    const ZPUID& field = iconLists[list];
    iconCounts[list] = 0;
    iconColumns[list] = 1;
    if (field.IsNull() || !g_gui)
        return;
    int32_t width = 1;
    int32_t height = 1;
    // The field writes its size through the two addresses. Both values start at 1, so a field that
    // doesn't answer counts as one cell.
    g_gui->SendMessage(&field, 10349, reinterpret_cast<intptr_t>(&width), reinterpret_cast<intptr_t>(&height));
    // Kept at 1 or more because AddIcon and LayOutIconList divide by the column count.
    iconColumns[list] = std::max<int32_t>(1, width);
    iconRows[list] = std::max<int32_t>(1, height);
    g_gui->SendMessage(&field, kCardMsgClearList, 0, 0);
    g_gui->SendMessage(&field, FIELDMSG_SETCHILDCLASS, reinterpret_cast<intptr_t>("zpwndkveffect"), 0);
    g_gui->SendMessage(&field, FIELDMSG_SETFLAGS, kCardListFlags, 0);
    g_gui->SendMessage(&field, 10327, 1, 0);
}

// Appends one icon to a list and tells whether it was placed. An effect is passed as target with a
// null skill, an ability as skill with a null target.
bool GMMRV_UNIT_INFO_INTERFACE::AddIcon(int32_t list, int32_t kind, const ZPUID& target, const void* skill,
                                        const ZPUID& owner)
{
    const ZPUID& field = iconLists[list];
    if (field.IsNull() || !g_gui)
        return false;
    const int32_t columns = std::max<int32_t>(1, iconColumns[list]);
    IconReference* record =
        IconReference::Create(kind, target, static_cast<const MRVSKILL*>(skill), owner, 0);
    if (!record)
        return false;
    WindowsFieldCell cell;
    cell.uid = record->id;
    // Cells fill row by row: with four columns, the icon at index 6 lands in column 2 of row 1.
    cell.x = iconCounts[list] % columns;
    cell.y = iconCounts[list] / columns;
    // The icon adopts the record; a cell that could not be placed leaves it
    // to be freed here.
    if (g_gui->SendMessage(&field, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1) == 0)
    {
        IconReference::Free(record);
        return false;
    }
    // Counted only after the field accepted the cell, so a failed icon leaves no gap and its place
    // goes to the next one.
    ++iconCounts[list];
    return true;
}

void GMMRV_UNIT_INFO_INTERFACE::FillIconLists(MRVUNIT& unit)
{
    for (int32_t i = 0; i < 3; ++i)
    {
        if (!iconLists[i].IsNull() && g_gui)
            g_gui->SendMessage(&iconLists[i], kCardMsgClearList, 0, 0);
        // AddIcon derives the cell from this count, so it has to restart together with the emptied
        // list.
        iconCounts[i] = 0;
    }
    // An entry needs a skill, a cost field of 0 and at least one of the three flags; the rest get
    // no icon here.
    for (const MRVUNITSKILL& entry : unit.skills.entries)
        if (entry.skill && entry.cost == 0 && (entry.skill->battle || entry.skill->globalskill || entry.skill->info_tag))
            AddIcon(0, 1, ZPUID(), entry.skill, unit.id);
    for (const ZPUID& effectId : unit.effects)
    {
        const MRVEFFECTOBJECT* effect = MRVEFFECTOBJECT::FromId(effectId);
        const MRVEFFECT* profile = effect ? effect->profile : nullptr;
        // Effects that no longer resolve, lack a profile or have no description text are left out.
        if (!profile || profile->descText.IsEmpty())
            continue;
        // The order of the tests decides. An effect without a caster that is counted in days joins
        // the abilities even if it is also a buff; after that, buff is tested before debuff. An
        // effect that meets none of the three gets no icon.
        if (effect->caster.IsNull() && profile->durationUnit == MRV_DURATION_DAYS)
            AddIcon(0, 0, effectId, nullptr, unit.id);
        else if (profile->buff)
            AddIcon(1, 0, effectId, nullptr, unit.id);
        else if (profile->debuff)
            AddIcon(2, 0, effectId, nullptr, unit.id);
    }
    for (int32_t i = 0; i < 3; ++i)
        LayOutIconList(i);
}

// Fits the scroll bar to the icons just added, so it must run after the list is filled. A list
// without a bar in the layout is left alone.
void GMMRV_UNIT_INFO_INTERFACE::LayOutIconList(int32_t list)
{
    const ZPUID& bar = iconBars[list];
    if (!g_gui || bar.IsNull() || !g_gui->IsWindow(&bar))
        return;
    const int32_t columns = std::max<int32_t>(1, iconColumns[list]);
    // Rounds up so that a partly filled row counts: 7 icons in 3 columns give (7 + 2) / 3 = 3
    // rows. If the list shows 2 rows, 1 is hidden.
    const int32_t rows = (iconCounts[list] + columns - 1) / columns;
    const int32_t hidden = std::max<int32_t>(0, rows - iconRows[list]);
    g_gui->EnableWindow(&bar, hidden > 0 ? 1 : 0);
    float step = 1.0f;
    uint32_t stepBits = 0;
    // The step travels as the bits of the float in an integer parameter, so it is copied bytewise;
    // a plain cast would send the number 1 instead. The position below is passed by address.
    std::memcpy(&stepBits, &step, sizeof stepBits);
    g_gui->SendMessage(&bar, kCardBarSetStep, intptr_t(stepBits), 0);
    g_gui->SendMessage(&bar, kCardBarSetRange, 0, hidden);
    g_gui->SendMessage(&bar, kCardBarSetStyle, kCardBarStyle, 0);
    float top = 0.0f;
    g_gui->SendMessage(&bar, kCardBarSetPosition, reinterpret_cast<intptr_t>(&top), 0);
    // Scrolls the list itself to row 0, to agree with the bar that was just put at the top.
    if (!iconLists[list].IsNull())
        g_gui->SendMessage(&iconLists[list], kCardFieldScrollTo, 0, 0);
}

// Serves the three bars. It finds the one an event came from, works out a row and scrolls the
// matching list to it.
void GMMRV_UNIT_INFO_INTERFACE::ScrollIconLists(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    if (!g_gui || (code != kCardBarReleased && code != kCardBarMoved))
        return;
    for (int32_t i = 0; i < 3; ++i)
    {
        const ZPUID& bar = iconBars[i];
        if (bar.IsNull() || iconLists[i].IsNull() || !g_gui->IsWindow(&bar))
            continue;
        float position = 0.0f;
        // On release the sender is known by its window index. The position is read from the bar,
        // snapped to a whole row and written back, so the handle rests where the list stands.
        if (code == kCardBarReleased && window == g_gui->GetWindowIndex(&bar))
        {
            g_gui->SendMessage(&bar, kCardBarGetPosition, reinterpret_cast<intptr_t>(&position), 0);
            float snapped = float(InventoryGrid::SnapPosition(position));
            g_gui->SendMessage(&bar, kCardBarSetPosition, reinterpret_cast<intptr_t>(&snapped), 0);
        }
        else if (code == kCardBarMoved && value == g_gui->GetWindowId(&bar))
        {
            // The bar reports its value's bits where a control id would
            // stand.
            const uint32_t bits = uint32_t(control);
            // The bits are copied, not converted: a control of 0x40000000 is the float 2.0, which
            // leads to row 2.
            std::memcpy(&position, &bits, sizeof position);
        }
        else
            continue;
        // A position below 0 counts as the first row. The list moves by whole rows even while the
        // handle is between two of them.
        const int32_t row = std::max<int32_t>(0, InventoryGrid::SnapPosition(position));
        g_gui->SendMessage(&iconLists[i], kCardFieldScrollTo, 0, row);
    }
}

// --- Events ---

bool GMMRV_UNIT_INFO_INTERFACE::OnKey(int32_t key)
{
    // A second key before the next Update is refused, so one press that arrives more than once
    // does not skip pages or members.
    if (keyHandled)
        return false;
    switch (key)
    {
    case kKeyShift:
        // Shift can make the card sticky but doesn't undo it. It counts as handled in either case.
        if (!sticky)
            SetSticky(true);
        break;
    case kKeyLeft:
    case 'A':
        // Adding 2 is a step back that avoids a negative remainder: page 0 goes to 2, page 2 to 1.
        SelectPage((page + 2) % 3);
        FillCard();
        break;
    case kKeyRight:
    case 'D':
        SelectPage((page + 1) % 3);
        FillCard();
        break;
    case kKeyUp:
    // Up goes to the previous member and down to the next; ShowUnit refills the card, so no
    // FillCard is needed here.
    case 'W': StepPartyMember(false); break;
    case kKeyDown:
    case 'S': StepPartyMember(true); break;
    // Unknown keys leave keyHandled unset, so a useful key can still follow before the next
    // update.
    default: return false;
    }
    keyHandled = true;
    return true;
}

int32_t GMMRV_UNIT_INFO_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    // Runs before the test for the top interface, so the lists follow their bars even when another
    // screen is above the card.
    ScrollIconLists(window, code, control, value);
    const bool top = core->Screens().IsTopInterface(id);
    if (code == kWindowClicked && top)
    {
        switch (control)
        {
        case kCardClose:
            sticky = false;
            Close();
            return 0;
        case kCardUpgradeButton: OnUpgradeButton(); return 0;
        case kCardResetButton: ResetSkills(); return 0;
        case kCardHelp:
            core->Tell(HelpGoto{"goto=UnitInfoInterface"});
            core->ShowInterface("HelpInterface", false);
            return 0;
        default: break;
        }
        // Tabs react only while the shown unit exists, since a page without a unit would have
        // nothing to fill it.
        for (int32_t i = 0; i < 3; ++i)
            if (control == kCardTabIds[i] && MRVUNIT::FromId(shownUnit))
            {
                SelectPage(i);
                FillCard();
            }
        for (int32_t i = 0; i < kCardPartyButtons; ++i)
            if (control == kCardFirstPartyButton + i)
            {
                // The party is read again at the click, because it may have changed since the
                // buttons were filled. A button beyond its present size does nothing.
                CDynamicArray<ZPUID> party;
                BuildPartyList(party);
                if (uint32_t(i) < party.GetCount())
                    ShowUnit(party[uint32_t(i)]);
            }
        return 0;
    }
    if (code == kCardKeyMessage && top)
    {
        // The window reports its own id; the key comes as the value.
        OnKey(int32_t(value));
        return 0;
    }
    // A right press on a row of the stat reference opens the details of that stat. Both the row
    // and its value window are compared, as either may receive the press.
    if (code == kCardRightPressed)
    {
        MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
        if (!unit || !g_gui)
            return 0;
        for (const StatReferenceRow& row : statRows)
            if ((!row.row.IsNull() && g_gui->GetWindowIndex(&row.row) == window) ||
                (!row.value.IsNull() && g_gui->GetWindowIndex(&row.value) == window))
            {
                // The stats are handed to the other screen as they stand, so they are brought up
                // to date first.
                unit->UpdateStats();
                if (auto* info = dynamic_cast<GMMRV_STAT_INFO_INTERFACE*>(
                        core->Screens().GetInterfaceByName("StatInfo")))
                {
                    info->Open();
                    // The last argument is true for a primary stat's own row, where primary is -1.
                    GMMRV_STAT_INFO_INTERFACE::ShowStat(info, unit->stats, row.stat, row.primary < 0);
                }
                break;
            }
        return 0;
    }
    if (code == kCardMousePressed)
    {
        // A press on the card's first window closes a sticky card. One that isn't sticky is left
        // to Update, which watches the buttons.
        if (sticky && windows.GetCount() > 0 && g_gui && g_gui->GetWindowIndex(&windows[0]) == window)
            Close();
        return 0;
    }
    if (code == int32_t(GMMRV_MSGBOX_ANSWER))
    {
        // The box's answer comes where a control id would stand; it reaches
        // every window of the card, and counts once: from the box's owner.
        if (control == 1 && windows.GetCount() > 0 && g_gui && g_gui->GetWindowIndex(&windows[0]) == window)
            OnUnlockAnswer();
        return 0;
    }
    if (code == 45001)
    {
        MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
        // Without a unit, or while skills may not change, the report is dropped and the label
        // keeps its number.
        if (!unit || !SkillsMayChange())
            return 0;
        // The event brings the new number of points in value. After the label, the grid, the reset
        // button and the card are refreshed from the unit before the change is announced.
        SetSkillPointsLabel(int32_t(value));
        if (!skillGrid.IsNull() && g_gui)
            g_gui->SendMessage(&skillGrid, 45003, reinterpret_cast<intptr_t>(unit), 0);
        UpdateResetButton(unit);
        FillCard();
        NotifySkillChange();
        return 0;
    }
    if (code == 45002)
    {
        core->Screens().ShowMessageBoxById("Msg_HLWarning", "Msg_NoGridPoints", 1, 0);
        return 0;
    }
    if (code == 45004)
    {
        MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
        ZPUID info;
        // Here value is an index into the unit's skill entries. Both bounds are tested before it
        // is narrowed, and the entry must have a skill, since the message passes that pointer on.
        if (unit && core->Screens().FindInterface("SkillInfo", info) && value >= 0 &&
            value < intptr_t(unit->skills.entries.GetCount()) && unit->skills.entries[uint32_t(value)].skill)
        {
            core->ShowInterface("SkillInfo", false);
            core->Tell(SkillInfoShow{unit->skills.entries[uint32_t(value)].skill, unit->id});
        }
        return 0;
    }
    return 0;
}
