// The world-map HUD screen ("WorldMapInterface"): opening, the controls it
// binds, the per-frame refresh and the commands of its windows.

#include "game/screens/gmMRVWorldMapInterface.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Open and Rebuild both load this layout, so a control id added to the enum below must exist in it
// for Control to find it.
constexpr const char* kWorldMapLayout = "system\\MRVWorldMapInterface.rs";

enum : int32_t
{
    kMinimap = 1101,
    kSkills = 1110,
    kSpells = 1111,
    kEndTurn = 1112,
    kTurnOwnerLabel = 1113,
    kParty = 1114,
    kFogButton = 1115,
    kEquipment = 1118,
    kToggleOn = 1119,
    kToggleOff = 1120,
    kContinueMoving = 1121,
    kMainPanel = 1130,
    kSlidePanel = 1131,
    kLeaveTown = 1132,
    kTownView = 1133,
    kRunes = 1134,
    kBanner = 1135,
    kHiddenByLeaders = 1505,
    kLeaderCurrent = 1510,
    kLeaderNext = 1511,
    kLeaderPrevious = 1512,
    kLeaderName = 1513,
    kPartyIconFirst = 1520,
    kTownName = 1530,
    kTownNext = 1531,
    kTownPrevious = 1532,
    kPanelSlide = 1550,
    kGameMenu = 1551,
    kBannerName = 1600,
    kDaytimeSign = 1601,
    kTrade = 1602,
    kTradePlaceholder = 1603,
    kHelp = 1612,
    kJournal = 1713,
    kLandGuardians = 1800,
    kNetPageSwitch = 2100,
    kNetChatPage = 2008,
    kNetPlayerPage = 2101,
    kChatEdit = 2011,
    kHelpContext = 90310,
    kDestroyPopups = 23423424,
    kHelpPrevious = 33242300,
    kHelpNext = 33242323,
    kTownButtonFirst = 1201,
    kLeaderButtonFirst = 1301,
};

// Together with kPartyIconFirst this gives the id range of the party icons: 1520 + 0 to 1520 + 8,
// so 1520 to 1528 are taken.
constexpr int32_t kPartyIconCount = 9;
constexpr uint32_t kTopStateNotDoneFlag = 0x10000;
constexpr int32_t kMoveAlongPath = 9;
constexpr int32_t kStopAfterStep = 27;

// The window messages the HUD sends (their meaning is the window classes').
constexpr uint32_t kMsgNumber = 36;
constexpr uint32_t kMsgIconFrame = 45;
constexpr uint32_t kMsgBindMinimap = 64;
constexpr uint32_t kMsgPicture = 73;
constexpr uint32_t kMsgPictureSecond = 74;
constexpr uint32_t kMsgTextColourOn = 107;
constexpr uint32_t kMsgTextColour = 108;
constexpr uint32_t kMsgToggle = 4002;
constexpr uint32_t kMsgIconSize = 9616;
constexpr uint32_t kMsgIconMode = 9624;
constexpr uint32_t kMsgIconUnit = 10203;
constexpr uint32_t kMsgAttentionSet = 10500;
constexpr uint32_t kMsgAttentionGet = 10501;

// Resources in MRV_RESOURCE_ID order: the amount, income and second-row
// labels (0 where the resource has none).
constexpr int32_t kAmountLabels[MRV_RESOURCE_COUNT] = {1103, 1104, 1105, 1106, 1107, 1108, 1709, 1710};
// Indexed by resource number like the amounts. The 0 at index 2 is tested in SetResourceLabels
// before use, so no lookup of control 0 is made for it.
constexpr int32_t kIncomeLabels[MRV_RESOURCE_COUNT] = {2001, 2002, 0, 2003, 2004, 2005, 2006, 2007};
constexpr int32_t kSecondRowLabels[MRV_RESOURCE_COUNT] = {1703, 1704, 0, 1706, 1707, 1708, 1711, 1712};

// Indexed by the core's timeOfDay, 0 to 3. UpdateDaytimeSign checks that range before it reads the
// table.
constexpr const char* kDaytimeSigns[4] = {
    "Resources\\Interface\\signs\\sign_morning.t",
    "Resources\\Interface\\signs\\sign_afternoon.t",
    "Resources\\Interface\\signs\\sign_evening.t",
    "Resources\\Interface\\signs\\sign_night.t",
};

// Order counts: {A, B} and {B, A} are different lists. Update relies on this to notice a reordered
// unit list as well as a longer or shorter one.
bool SameList(const CDynamicArray<ZPUID>& a, const CDynamicArray<ZPUID>& b)
{
    if (a.GetCount() != b.GetCount())
        return false;
    for (uint32_t i = 0; i < a.GetCount(); ++i)
        if (!(a[i] == b[i]))
            return false;
    return true;
}

// A unit without a description counts as an ordinary unit, not as a guardian.
bool IsLandGuardian(const MRVUNIT& unit)
{
    return unit.desc && unit.desc->landguardian != 0;
}

// A whole number of a float extent, 0 for what is no number.
float WholeExtent(float value)
{
    return std::isfinite(value) ? std::trunc(value) : 0.0f;
}

// A town shows a view when its description names a scene for it.
bool TownHasView(const MRVTOWN& town)
{
    return town.scenes.GetCount() > 0;
}

// The side's shown name: its display text, else its translated name.
const char* SideDisplayName(const MRV_PLAYSIDE& side)
{
    // The translated branch passes the race name twice, as the text key and as the text to fall
    // back on, so an untranslated side still shows its race name.
    if (!side.displayText.IsEmpty())
        return side.displayText.GetText();
    return TranslateText(side.raceName.GetText(), side.raceName.GetText());
}

} // namespace

GMMRV_WORLD_MAP_INTERFACE::~GMMRV_WORLD_MAP_INTERFACE() = default;

// --- The rules ---

GMMRV_WORLD_MAP_INTERFACE::SelectorSlots GMMRV_WORLD_MAP_INTERFACE::ComputeSelectorSlots(int32_t count,
                                                                                           int32_t current)
{
    // A slot that is not set here keeps its default, and UpdateLeaderSelector reads a negative
    // slot as "no unit in this place". An empty list returns with no slot filled.
    SelectorSlots slots;
    if (count <= 0)
        return slots;
    // A remembered index can point past the end after the list shrank. It then restarts at 0: with
    // count 3 and current 5, the first unit becomes current.
    if (current < 0 || current >= count)
        current = 0;
    slots.current = current;
    // The next slot is filled only from three units on, because with two the next and the previous
    // would be the same unit. Count 2, current 0 gives previous 1 and no next; count 5, current 4
    // gives next 0 and previous 3.
    if (count > 2)
        slots.next = current + 1 >= count ? 0 : current + 1;
    if (count > 1)
        slots.previous = current == 0 ? count - 1 : current - 1;
    return slots;
}

CString GMMRV_WORLD_MAP_INTERFACE::ShortTownName(const char* name, bool keepWhole)
{
    // Lengths here are bytes, not characters. A name of 13 bytes stays whole, while one of 14 or
    // more becomes at most 11 bytes plus three dots, so the result never exceeds 14 bytes.
    const char* text = name ? name : "";
    const size_t length = std::strlen(text);
    if (keepWhole || length < 14)
        return CString(text);
    // Back off to the start of a character: never cut a UTF-8 sequence.
    size_t cut = 11;
    // The byte at the cut is the first one dropped, so it must begin a character. If a two-byte
    // character fills bytes 10 and 11, byte 11 is a continuation byte, the cut moves to 10 and the
    // whole character goes. Since the name has at least 14 bytes here, text[11] is inside it.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    CString out;
    out.Assign(uint32_t(cut), text);
    out += "...";
    return out;
}

int32_t GMMRV_WORLD_MAP_INTERFACE::NextFogSetting(int32_t setting)
{
    return setting == 0 ? 1 : 0;
}

// Turns a screen point into a ground position by its share of the minimap rectangle. The vertical
// axis is flipped: the top edge maps to the full depth and the bottom edge to 0. For a rectangle
// from 100 to 300 across and 0 to 200 down, with a map of 1024 by 1024, the point (150, 50) gives
// x = 0.25 * 1024 = 256 and z = 0.75 * 1024 = 768. Points outside the rectangle are not clamped.
bool GMMRV_WORLD_MAP_INTERFACE::MinimapToWorld(int32_t x, int32_t y, const RECT& minimap, float width, float depth,
                                               float (&out)[3])
{
    const int32_t w = minimap.right - minimap.left;
    const int32_t h = minimap.bottom - minimap.top;
    // A collapsed minimap would divide by zero below. The output array is left unwritten in this
    // case, so callers must test the result.
    if (w == 0 || h == 0)
        return false;
    out[0] = float(x - minimap.left) / float(w) * width;
    out[1] = 0.0f;
    out[2] = (1.0f - float(y - minimap.top) / float(h)) * depth;
    return true;
}

// Tells whether a unit still has something to do this turn. A flagged action state decides first;
// after that the mode picks which movement allowance is compared with which spent counter. With an
// allowance of 20 and 20 spent the difference is 0 and the unit is done. A unit in a mode other
// than 0 or 1 counts as done.
bool GMMRV_WORLD_MAP_INTERFACE::IsUnitNotDone(MRVUNIT& unit)
{
    if (unit.actionStates.GetCount() > 0 && (unit.GetStateFlags() & kTopStateNotDoneFlag) != 0)
        return true;
    if (unit.mode == 0)
    {
        // The allowance is read from the computed stats, so they are brought up to date first;
        // this is why the unit is taken by non-const reference.
        unit.UpdateStats();
        return unit.stats.GetMovWM() - unit.movesSpent[0] > 0;
    }
    if (unit.mode == 1)
        return unit.stats.Paralize == 0 && unit.stats.GetMov() - unit.movesSpent[1] > 0;
    return false;
}

bool GMMRV_WORLD_MAP_INTERFACE::EndTurnAsks(bool settingFound, int32_t setting, bool anyUnitNotDone)
{
    // All three must hold. A setting that was not found never asks, whatever value was passed
    // along with it.
    return settingFound && setting != 0 && anyUnitNotDone;
}

// --- Windows ---

ZPUID GMMRV_WORLD_MAP_INTERFACE::Control(int32_t id)
{
    // Only the main window list is searched, so controls in extraWindows or popupWindows are not
    // reachable through the helpers below. Without a GUI the id comes back null, which is why
    // those helpers test only the id and not g_gui.
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, id);
    return out;
}

void GMMRV_WORLD_MAP_INTERFACE::Send(int32_t id, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // A control the layout lacks is skipped silently. The reply of the window is dropped, so code
    // that needs it, such as SetAttention, must call the GUI itself.
    const ZPUID window = Control(id);
    if (!window.IsNull())
        g_gui->SendMessage(&window, message, wparam, lparam);
}

void GMMRV_WORLD_MAP_INTERFACE::Show(int32_t id, bool show)
{
    const ZPUID window = Control(id);
    if (!window.IsNull())
        g_gui->ShowWindow(&window, show ? kShowWindow : kHideWindow);
}

void GMMRV_WORLD_MAP_INTERFACE::Enable(int32_t id, bool enable)
{
    // Through the GUI's own enable: its message 114 takes 1 as "disabled".
    const ZPUID window = Control(id);
    if (!window.IsNull())
        g_gui->EnableWindow(&window, enable ? 1 : 0);
}

void GMMRV_WORLD_MAP_INTERFACE::SetText(int32_t id, const char* text)
{
    const ZPUID window = Control(id);
    if (!window.IsNull())
        g_gui->SetText(&window, text ? text : "");
}

void GMMRV_WORLD_MAP_INTERFACE::SetAttention(int32_t id, bool on)
{
    const ZPUID window = Control(id);
    if (window.IsNull())
        return;
    // Written only on a change: the button restarts its blink when set.
    if ((g_gui->SendMessage(&window, kMsgAttentionGet, 0, 0) != 0) != on)
        g_gui->SendMessage(&window, kMsgAttentionSet, on ? 1 : 0, 0);
}

// The forced flag wins over the sides. Otherwise it is the controlling side of the active side
// that must be local, not the active side itself, so a side played on behalf of another still
// counts for its controller.
bool GMMRV_WORLD_MAP_INTERFACE::IsLocalTurn() const
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    if (core->Turns().forceLocalTurn)
        return true;
    MRV_PLAYSIDE* side = core->GetActivePlayside();
    return side && core->IsLocalSide(core->GetControllingSide(side));
}

// The HUD lists either land guardians or the other units, never both at once; landGuardianMode
// says which. An id that no longer resolves to a unit fails in both modes.
bool GMMRV_WORLD_MAP_INTERFACE::UnitPassesMode(const ZPUID& id) const
{
    const MRVUNIT* unit = MRVUNIT::FromId(id);
    return unit && IsLandGuardian(*unit) == landGuardianMode;
}

// --- Opening and closing ---

bool GMMRV_WORLD_MAP_INTERFACE::Open()
{
    // Opening twice is harmless: the second call reports success without loading the layout or
    // resetting any state.
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    // These screens take precedence: while one of them is open the map HUD refuses to open, and
    // the caller gets false.
    for (const char* blocking : {"MissionEndInterface", "DialogInterface"})
    {
        GMMRV_INTERFACE* screen = core->Screens().GetInterfaceByName(blocking);
        if (screen && screen->isOpen)
            return false;
    }
    if (core->Screens().IsInterfaceOpen("GetItemInterface") || core->Screens().IsInterfaceOpen("FetchVeteranInterface"))
        return false;
    // With the help screen open, the request is handed to it as a message and this screen stays
    // closed for now.
    if (core->Screens().IsInterfaceOpen("HelpInterface"))
    {
        core->Tell(HelpReturnToWorldMap{});
        return false;
    }
    if (!g_gui->LoadLayout(&windows, kWorldMapLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        // A failed load may already have created some windows, so the list is cleared before
        // giving up. isOpen is still false here, and Close would therefore do nothing.
        DestroyWindows(windows);
        return false;
    }
    isOpen = true;
    focusChatRequest = false;
    // The value -1 lies outside the sign range 0 to 3, so the next full Update sees a change of
    // time and draws the sign.
    lastTimeOfDay = -1;
    leaderIndex = 0;
    // A building event left for this screen is sent once: both names are cleared afterwards, so
    // the next opening does not repeat it. If either name is empty, nothing is sent.
    if (!buildingTarget.IsEmpty() && !buildingName.IsEmpty())
    {
        core->SendScriptEvent(buildingTarget.GetText(), buildingName.GetText(), "GetBuilding", 0);
        buildingTarget = "";
        buildingName = "";
    }
    if (ZPHexmap* hexmap = core->worldScene.GetHexmap())
    {
        HexRect extent{};
        hexmap->GetMapExtent(extent);
        // The map size is kept for MoveCameraToMinimapPoint, which needs it to scale minimap
        // clicks. Fractions are cut off, so 1023.9 becomes 1023.
        mapWidth = WholeExtent(extent.maxX - extent.minX);
        mapDepth = WholeExtent(extent.maxZ - extent.minZ);
        hexmap->UpdateHover(true);
    }
    // BuildControls hides the banner, so the banner refresh has to follow it; the other order
    // would leave the banner hidden during another side's turn.
    BuildControls();
    UpdateTurnOwnerBanner();
    return true;
}

void GMMRV_WORLD_MAP_INTERFACE::Close()
{
    if (!isOpen)
        return;
    // Cleared before the windows go, so an Update arriving from here on returns at once and
    // touches no destroyed control.
    isOpen = false;
    // No mark stays on the map behind the screen (a battle, another screen).
    if (GMMRVCORE* core = GMMRVCORE::Get())
        if (ZPHexmap* hexmap = core->worldScene.GetHexmap())
            hexmap->UpdateHover(false);
    DestroyWindows(windows);
    DestroyWindows(extraWindows);
    // The party icons are gone with the windows, so the remembered list must not claim they are
    // still filled.
    partyList.RemoveAll();
    DestroyWindows(popupWindows);
}

void GMMRV_WORLD_MAP_INTERFACE::BuildControls()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return;
    // The services may be absent. The minimap binding and the fog set-up are then skipped and the
    // rest of the HUD is still built.
    WorldMapHudServices* services = GetWorldMapHudServices();
    if (windows.GetCount() > 0)
        g_gui->AddMessageListener(g_gui->GetWindowIndex(&windows[0]), 6);
    if (services)
        Send(kMinimap, kMsgBindMinimap, services->GetMinimap());
    Send(kToggleOn, kMsgToggle, 1);
    Send(kToggleOff, kMsgToggle, 0);
    Enable(kSkills, true);
    core->View().TurnTimer().Attach(windows);
    for (int32_t id : {kLeaderCurrent, kLeaderNext, kLeaderPrevious})
    {
        Send(id, kMsgIconFrame, 1);
        Send(id, kMsgIconSize, 6);
    }
    // Both rectangles are recorded before PlacePanel runs, while the panels stand where the layout
    // put them. PlacePanel measures from these values, so calling it repeatedly does not push the
    // panel further each time.
    const ZPUID mainPanel = Control(kMainPanel);
    if (!mainPanel.IsNull())
        g_gui->GetWindowRect(&mainPanel, &mainPanelRect);
    const ZPUID slidePanel = Control(kSlidePanel);
    if (!slidePanel.IsNull())
        g_gui->GetClientRect(&slidePanel, &slidePanelClient);
    Enable(kTradePlaceholder, false);
    // The icons start hidden; FillPartyBar shows as many as the selected unit's party needs.
    for (int32_t i = 0; i < kPartyIconCount; ++i)
        Show(kPartyIconFirst + i, false);
    Show(kBannerName, false);
    Show(kBanner, false);
    Enable(kBanner, false);
    if (core->networkGame)
        SetUpNetworkPanel();
    else
    {
        Show(kNetPageSwitch, false);
        Show(kNetChatPage, false);
        Show(kNetPlayerPage, false);
        networkPanelMode = -1;
    }
    landGuardianMode = false;
    // This has to be set before ShowSecondResourceRow below, which ends in an Update that does
    // nothing while the screen counts as closed.
    isOpen = true;
    refreshSkillsRequest = true;
    partyList.RemoveAll();
    RefreshTownList();
    UpdateLeaderSelector();
    UpdateTradeButton();
    if (services)
    {
        // Setting 0 selects fog mode 3 and setting 1 selects mode 2; with another value the mode
        // stays as it is. CycleFogMode holds the same mapping, so the two must change together.
        const int32_t setting = services->GetFogSetting();
        if (setting == 0)
            services->SetFogMode(3);
        else if (setting == 1)
            services->SetFogMode(2);
        services->UpdateFog();
    }
    core->OnNotify("UpdateMinimap");
    ShowSecondResourceRow(false);
    PlacePanel();
    // State 0 means the panel was not placed yet. It becomes 1, the unshifted position, and from
    // then on TogglePanel can swap it between 1 and 2. A Rebuild keeps state 2, so a shifted panel
    // stays shifted.
    if (panelState == 0)
        panelState = 1;
    if (windows.GetCount() > 0)
        g_gui->SetActiveWindow(&windows[0], 0);
}

void GMMRV_WORLD_MAP_INTERFACE::PlacePanel()
{
    const ZPUID slidePanel = Control(kSlidePanel);
    if (slidePanel.IsNull())
        return;
    // In state 2 the panel moves right by the main panel's width less 50. For a main panel 200
    // wide that is 150; in the other states the offset is 0 and the panel returns to its recorded
    // place.
    const int32_t offset = panelState == 2 ? (mainPanelRect.right - mainPanelRect.left) - 50 : 0;
    g_gui->MoveWindow(&slidePanel, slidePanelClient.left + offset, slidePanelClient.top);
}

void GMMRV_WORLD_MAP_INTERFACE::Rebuild()
{
    // Only the layout's own and the extra windows are replaced. Popups survive, and unlike in Open
    // no building event is sent and the map size is not read again.
    DestroyWindows(windows);
    DestroyWindows(extraWindows);
    if (!g_gui || !g_gui->LoadLayout(&windows, kWorldMapLayout, ScreenWindowCallback(*this), nullptr, 0))
        return;
    BuildControls();
    if (windows.GetCount() > 0)
        g_gui->SetActiveWindow(&windows[0], 0);
}

bool GMMRV_WORLD_MAP_INTERFACE::IsMouseOver()
{
    const ZPUID panel = Control(kMainPanel);
    RECT client{};
    POINT cursor{};
    // A null panel id also covers a missing GUI, so the GUI calls here and below are reached only
    // when it exists.
    if (panel.IsNull() || !g_gui->GetClientRect(&panel, &client))
        return false;
    g_gui->GetCursorPos(&cursor);
    return cursor.x >= client.left && cursor.x <= client.right && cursor.y >= client.top && cursor.y <= client.bottom;
}

void GMMRV_WORLD_MAP_INTERFACE::GetMapViewRect(RECT& out)
{
    // The view starts as the whole viewport, or an empty rectangle without graphics. Only in panel
    // state 1 is its right edge pulled in: a main panel starting at 800 gives a right edge of 950.
    out = RECT{0, 0, 0, 0};
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        out = graphics->GetViewport();
    const ZPUID panel = Control(kMainPanel);
    RECT frame{};
    if (!panel.IsNull() && g_gui->GetWindowRect(&panel, &frame) && panelState == 1)
        out.right = frame.left + 150;
}

// --- The frame ---

void GMMRV_WORLD_MAP_INTERFACE::UpdateMapHover()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    ZPHexmap* hexmap = core ? core->worldScene.GetHexmap() : nullptr;
    if (!hexmap)
        return;
    ZPUID top;
    // The map reacts to the cursor only if no other screen is on top. An answer of "no top screen"
    // counts as being on top.
    const bool onTop = !core->Screens().GetTopInterface(top) || top == id;
    // Window index 0 means that no window lies under the cursor. The separate panel test covers
    // the main panel's whole rectangle.
    const bool overWindow = IsMouseOver() || (g_gui && g_gui->GetWindowUnderCursorByIndex() != 0);
    hexmap->UpdateHover(onTop && !overWindow);
}

// Gathers the active side's units of the current mode and notes whether all are done. The
// collecting call and the filter must match those in UpdateLeaderSelector: Update compares this
// list with leaderList, and a difference in rule or order would rebuild the selector on every
// frame. The caller must have checked that the core exists.
void GMMRV_WORLD_MAP_INTERFACE::CollectSideUnits(CDynamicArray<ZPUID>& out, bool& allMoved)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // With no units at all this stays true, so an empty side counts as finished.
    allMoved = true;
    out.RemoveAll();
    CDynamicArray<ZPUID> units;
    core->CollectSceneObjects(units, core->GetActiveSideName(), true, false);
    for (const ZPUID& id : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || IsLandGuardian(*unit) != landGuardianMode)
            continue;
        out.Add(id);
        // Once one unit is found unfinished the test is skipped for the rest, which also spares
        // their stats update.
        if (allMoved && IsUnitNotDone(*unit))
            allMoved = false;
    }
}

void GMMRV_WORLD_MAP_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui)
        return;
    if (ZP_GRAPHICS* graphics = CoreGraphics())
    {
        const RECT view = graphics->GetViewport();
        if (view.right - view.left != lastScreen.right - lastScreen.left ||
            view.bottom - view.top != lastScreen.bottom - lastScreen.top)
        {
            // The new size must be stored before Rebuild. Rebuild runs BuildControls, which ends
            // up in Update again through ShowSecondResourceRow; that inner call has to find equal
            // sizes, or it would start another Rebuild and never end.
            lastScreen = view;
            Rebuild();
        }
    }
    // Done ahead of the top-screen check, so that the hover mark also disappears when another
    // screen covers this one.
    UpdateMapHover();
    ZPUID top;
    if (core->Screens().GetTopInterface(top) && !(top == id))
        return;

    bool listChanged = false;
    ZPUID selected;
    core->GetActiveUnitId(selected);
    MRVUNIT* selectedUnit = MRVUNIT::FromId(selected);
    // The list follows the selected unit: choosing a local land guardian switches to guardians and
    // choosing another local unit switches back. Selecting a foreign unit leaves the mode alone.
    // The switch must come before CollectSideUnits, which filters by it.
    if (selectedUnit && core->IsLocalUnit(selectedUnit))
    {
        const bool mode = IsLandGuardian(*selectedUnit);
        if (mode != landGuardianMode)
        {
            landGuardianMode = mode;
            listChanged = true;
        }
    }
    if (refreshSkillsRequest)
    {
        Enable(kSkills, HasUsableSkill());
        refreshSkillsRequest = false;
    }
    bool allMoved = true;
    CDynamicArray<ZPUID> units;
    CollectSideUnits(units, allMoved);
    if (!SameList(units, leaderList))
        listChanged = true;
    if (!(selected == lastSelected) || listChanged)
    {
        // Stored first because FillPartyBar takes the unit to show from lastSelected, not from an
        // argument.
        lastSelected = selected;
        FillPartyBar(listChanged);
        if (listChanged)
            UpdateLeaderSelector();
    }

    const bool localTurn = IsLocalTurn();
    MRV_PLAYSIDE* side = core->GetActivePlayside();
    if (localTurn)
    {
        Show(kTurnOwnerLabel, false);
        SetText(kTurnOwnerLabel, "");
    }
    else
    {
        Show(kTurnOwnerLabel, true);
        SetText(kTurnOwnerLabel, side ? SideDisplayName(*side) : "");
        Send(kTurnOwnerLabel, kMsgTextColourOn, 1);
        // The message carries only the address of the colour. Being static, the array remains
        // valid after this function returns.
        static const float kOwnerColour[4] = {0.0f, 0.0f, 0.75f, 0.75f};
        Send(kTurnOwnerLabel, kMsgTextColour, reinterpret_cast<intptr_t>(kOwnerColour));
    }
    ShowResourceLabels(localTurn);
    // SetResourceLabels uses the active side without a check, so this condition is what protects
    // it from a null side.
    if (side && localTurn)
        SetResourceLabels();
    // UpdateTurnOwnerBanner stores the new side name, so this branch runs once per change of side.
    // Emptying the town list makes the RefreshTownList call further down see a difference and load
    // the new side's towns.
    if (!TextEqualNoCase(core->GetActiveSideName(), lastSideName.GetText()))
    {
        UpdateTurnOwnerBanner();
        townList.RemoveAll();
    }
    if (core->timeOfDay != lastTimeOfDay)
    {
        lastTimeOfDay = core->timeOfDay;
        UpdateDaytimeSign();
    }
    bool insideObject = false;
    // A unit counts as inside when another object holds it or its own flag says so. The fade value
    // is 0 for an available button and 1 for a faded one, here and for the buttons below.
    if (localTurn && selectedUnit)
        insideObject = !selectedUnit->holder.IsNull() || selectedUnit->insideFlag;
    Send(kLeaveTown, kWindowSetFade, insideObject ? 0 : 1);
    RefreshTownList();
    CString towerText;
    const bool tower = CheckMagicTower(towerText);
    Send(kSpells, kWindowSetFade, tower ? 0 : 1);
    Send(kRunes, kWindowSetFade, tower ? 0 : 1);
    // The guardian search runs on one frame in nine: the counter goes from 0 to 8 and wraps to 0.
    if (frameCounter == 0)
        Enable(kLandGuardians, side && core->worldScene.SideHasLandGuardian(side->raceName.GetText()));
    frameCounter = (frameCounter + 1) % 9;
    const bool canBuild = CanBuildSomething();
    SetAttention(kTownView, canBuild);
    // An open building chance keeps the end-turn button quiet, so it draws attention only when
    // each listed unit is done and nothing can be built.
    if (canBuild)
        allMoved = false;
    SetAttention(kEndTurn, allMoved);
    bool equipment = false;
    // Points alone are not enough: the unit also needs a skill entry with a cost other than 0.
    // HasUsableSkill looks for the opposite, entries whose cost is 0.
    if (selectedUnit && selectedUnit->skillPoints > 0)
        for (const MRVUNITSKILL& entry : selectedUnit->skills.entries)
            if (entry.skill && entry.cost != 0)
                equipment = true;
    SetAttention(kEquipment, equipment);
    // A unit needs a remaining path and must not be walking it already. This runs after the
    // selector refresh and so overrides the simpler rule set there for the same button.
    const bool canContinue = selectedUnit && selectedUnit->path.GetCount() > 0 &&
                             selectedUnit->GetState() != kMoveAlongPath;
    Enable(kContinueMoving, canContinue);
    Send(kContinueMoving, kWindowSetFade, canContinue ? 0 : 1);
    // The pause buttons take a pause only while the acting side has pause
    // time left and plays here.
    core->View().TurnTimer().SetEnabled(localTurn && core->Net().Net_GetPauseTime() != 0.0f, false);
    if (focusChatRequest)
    {
        // The request is dropped even when the focus is not moved, so it cannot steal the focus on
        // some later frame.
        focusChatRequest = false;
        if (core->networkGame && !g_gui->IsFocusedWindowFlagSet())
        {
            const ZPUID edit = Control(kChatEdit);
            if (!edit.IsNull())
            {
                g_gui->SetFocus(&edit);
                g_gui->SetActiveWindow(&edit, 1);
            }
        }
    }
}

// Looks for one building the active side could put up now and stops at the first hit. The cheap
// tests on flags, level and price come first, and the town's own CanBuild is asked only for what
// passes them. The core must exist; Update has checked it.
bool GMMRV_WORLD_MAP_INTERFACE::CanBuildSomething()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = core->GetActivePlayside();
    // A side whose build turn is the current turn gets no for an answer, whatever it can afford.
    if (!side || side->buildTurn == core->turnNumber)
        return false;
    // A map cap of -1 means the map sets none, and 100 stays in force. With a map cap of 3, a
    // level 3 building is still considered and a level 4 one is skipped.
    int32_t levelCap = 100;
    if (const ZPHexmap* hexmap = core->worldScene.GetHexmap(); hexmap && hexmap->buildingsLevelCap != -1)
        levelCap = hexmap->buildingsLevelCap;
    const int32_t gold = side->GetResourceAmount(MRV_RESOURCE_GOLD);
    const int32_t stone = side->GetResourceAmount(MRV_RESOURCE_STONE);
    for (const ZPUID& townId : core->worldScene.Towns)
    {
        MRVTOWN* town = MRVTOWN::FromId(townId);
        if (!town || !TextEqualNoCase(town->side.GetText(), side->raceName.GetText()))
            continue;
        for (const TownBuildTree& tree : town->buildTrees)
            for (const TownBuilding& building : tree.buildings)
            {
                if (building.built || building.disabled || building.locked || building.level > levelCap)
                    continue;
                if (building.costGold <= gold && building.costStone <= stone &&
                    town->CanBuild(building.name.GetText()))
                    return true;
            }
    }
    return false;
}

void GMMRV_WORLD_MAP_INTERFACE::FillPartyBar(bool listChanged)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(lastSelected);
    MRV_PLAYSIDE* raceSide = unit ? core->GetPlaysideByRaceName(unit->side.GetText()) : nullptr;
    // The bar is for units whose controlling side is local. For others, or with no unit selected,
    // the icons are hidden only if the unit list changed.
    if (!unit || !raceSide || !core->IsLocalSide(core->GetControllingSide(raceSide)))
    {
        if (listChanged)
            for (int32_t i = 0; i < kPartyIconCount; ++i)
                Show(kPartyIconFirst + i, false);
        return;
    }
    CDynamicArray<ZPUID> members;
    // Members 1 on: the party, then the reserve (0 is the leader itself).
    const uint32_t memberCount = unit->partyMembers.GetCount() + unit->reserve.GetCount();
    // Index 0 is the leader, so the loop runs up to and including the count. Two party members and
    // one in reserve give indices 1, 2 and 3; empty places are skipped.
    for (uint32_t i = 1; i < memberCount + 1; ++i)
        if (MRVUNIT* member = unit->GetPartyMember(i))
            members.Add(member->id);
    if (SameList(members, partyList) && !TextEqualNoCase(lastSideName.GetText(), core->GetActiveSideName()))
        return;
    if (!IsLocalTurn())
    {
        for (int32_t i = 0; i < kPartyIconCount; ++i)
            Show(kPartyIconFirst + i, false);
        return;
    }
    // Copied into the field before the icons are filled, because they are given addresses of its
    // entries.
    partyList = members;
    int32_t icon = 0;
    // The icon number and the list position advance separately. If the second of three members no
    // longer resolves, the third takes the second icon without a gap, but its window id still
    // comes from its position: 1401 + 2 = 1403.
    for (uint32_t i = 0; i < partyList.GetCount() && icon < kPartyIconCount; ++i)
    {
        if (!MRVUNIT::FromId(partyList[i]))
            continue;
        const ZPUID window = Control(kPartyIconFirst + icon);
        ++icon;
        if (window.IsNull())
            continue;
        g_gui->ShowWindow(&window, kShowWindow);
        g_gui->SetWindowId(&window, 1401 + int32_t(i));
        g_gui->SetCallback(&window, ScreenWindowCallback(*this), 0);
        g_gui->SendMessage(&window, kMsgIconFrame, 1, 0);
        g_gui->SendMessage(&window, kMsgIconMode, 4, 0);
        // The address points into the partyList field, which outlives this call, and not into the
        // local list, which does not.
        g_gui->SendMessage(&window, kMsgIconUnit, reinterpret_cast<intptr_t>(&partyList[i]), 0);
    }
    // Icons left over are hidden: with four members shown, these are numbers 4 to 8.
    for (; icon < kPartyIconCount; ++icon)
        Show(kPartyIconFirst + icon, false);
}

void GMMRV_WORLD_MAP_INTERFACE::SetResourceLabels()
{
    // The active side must exist; Update calls this only after checking it.
    MRV_PLAYSIDE* side = GMMRVCORE::Get()->GetActivePlayside();
    char text[32];
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
    {
        std::snprintf(text, sizeof text, "%d", side->GetResourceAmount(r));
        SetText(kAmountLabels[r], text);
        if (kSecondRowLabels[r])
            SetText(kSecondRowLabels[r], text);
        if (kIncomeLabels[r])
        {
            const int32_t income = side->GetIncome(uint32_t(r), false);
            // Only a gain is shown, such as "+5". For zero or a negative income the text becomes
            // empty, which also wipes what an earlier turn left in the label.
            if (income > 0)
                std::snprintf(text, sizeof text, "+%d", income);
            else
                text[0] = 0;
            SetText(kIncomeLabels[r], text);
        }
    }
}

void GMMRV_WORLD_MAP_INTERFACE::ShowResourceLabels(bool show)
{
    // These are the amount and income labels except 1105, the amount of the resource without an
    // income label, which this method leaves untouched.
    for (int32_t id : {1103, 2001, 1104, 2002, 1106, 2003, 1107, 2004, 1108, 2005, 1710, 2007, 1709, 2006})
        Show(id, show);
}

void GMMRV_WORLD_MAP_INTERFACE::ShowSecondResourceRow(bool show)
{
    for (int32_t id : {1702, 1703, 1704, 1705, 1706, 1707, 1708, 1711, 1712})
        Show(id, show);
    // Runs a whole frame refresh at once, so calling this has effects well beyond the row.
    // BuildControls depends on being able to call it before it returns.
    Update();
}

void GMMRV_WORLD_MAP_INTERFACE::UpdateLeaderSelector()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // Rebuilds the list of units, places the current one with its neighbours in the three icons,
    // and then sets the command buttons for the selected unit.
    Show(kHiddenByLeaders, false);
    leaderList.RemoveAll();
    CDynamicArray<ZPUID> units;
    core->CollectSceneObjects(units, core->GetActiveSideName(), true, false);
    for (const ZPUID& unit : units)
        if (UnitPassesMode(unit))
            leaderList.Add(unit);
    ZPUID selected;
    core->GetActiveUnitId(selected);
    // A selected unit that is in the list becomes the current one. Otherwise the old position is
    // kept, and ComputeSelectorSlots resets it to 0 if the list has become too short.
    const int32_t at = selected.IsNull() ? -1 : leaderList.Find(selected);
    if (at >= 0)
        leaderIndex = at;
    const SelectorSlots slots = ComputeSelectorSlots(int32_t(leaderList.GetCount()), leaderIndex);
    // An empty list gives a negative slot; the index is stored as 0 so that it is valid again once
    // units appear.
    leaderIndex = slots.current < 0 ? 0 : slots.current;
    currentLeader = slots.current >= 0 ? leaderList[uint32_t(slots.current)] : ZPUID();
    nextLeader = slots.next >= 0 ? leaderList[uint32_t(slots.next)] : ZPUID();
    previousLeader = slots.previous >= 0 ? leaderList[uint32_t(slots.previous)] : ZPUID();
    const int32_t iconMode = landGuardianMode ? 536 : 539;
    const struct
    {
        int32_t control;
        // The icons are handed pointers to the three leader fields, not to list entries, since
        // leaderList is emptied and refilled on every refresh.
        ZPUID* leader;
    } icons[] = {{kLeaderCurrent, &currentLeader}, {kLeaderNext, &nextLeader}, {kLeaderPrevious, &previousLeader}};
    bool currentShown = false;
    for (const auto& icon : icons)
    {
        const MRVUNIT* leader = MRVUNIT::FromId(*icon.leader);
        // A unit without hit points stays in the list but its icon is hidden.
        const bool show = leader && leader->hp > 0;
        Show(icon.control, show);
        if (!show)
            continue;
        Send(icon.control, kMsgIconMode, iconMode);
        Send(icon.control, kMsgIconUnit, reinterpret_cast<intptr_t>(icon.leader));
        if (icon.control == kLeaderCurrent)
            currentShown = true;
    }
    // The name lookup needs no null check, because currentShown is set only after the same id
    // resolved to a living unit. Without one, the side's name stands in, and "?" if there is no
    // side either.
    if (currentShown)
        SetText(kLeaderName, MRVUNIT::FromId(currentLeader)->name.GetText());
    else if (MRV_PLAYSIDE* side = core->GetActivePlayside())
        SetText(kLeaderName, SideDisplayName(*side));
    else
        SetText(kLeaderName, "?");
    const bool unitSelected = MRVUNIT::FromId(selected) != nullptr;
    const bool guardian = unitSelected && IsLandGuardian(*MRVUNIT::FromId(selected));
    if (unitSelected)
        Enable(kSkills, HasUsableSkill());
    refreshSkillsRequest = false;
    // Guardians get neither equipment nor movement, but the party button works for each selected
    // unit.
    Enable(kEquipment, unitSelected && !guardian);
    Enable(kContinueMoving, unitSelected && !guardian);
    Enable(kParty, unitSelected);
    UpdateTradeButton();
}

// The core asks for the trade button after a unit came or moved.
void GMMRV_WORLD_MAP_INTERFACE::Notify(int32_t code)
{
    // While the screen is closed there are no buttons to update, and BuildControls sets the trade
    // button on opening anyway.
    if (code == kNotifyRefreshTradeButton && isOpen)
        UpdateTradeButton();
}

void GMMRV_WORLD_MAP_INTERFACE::UpdateTradeButton()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const bool partner = core && core->World().CanTrade();
    Show(kTrade, partner);
    Show(kTradePlaceholder, !partner);
}

void GMMRV_WORLD_MAP_INTERFACE::SetCurrentTown(const CDynamicArray<ZPUID>& list, const ZPUID& town)
{
    // NextTown and PreviousTown pass the field itself, together with a reference to one of its
    // entries. Skipping the copy avoids assigning the list to itself and keeps that reference
    // valid.
    if (&list != &townList)
        townList = list;
    currentTown = town;
    const MRVTOWN* resolved = town.IsNull() ? nullptr : MRVTOWN::FromId(town);
    if (resolved)
    {
        const CString name = resolved->name;
        bool utf8 = false;
        if (g_kernel)
            g_kernel->GetIntVar("Utf8Texts", &utf8);
        // With the UTF-8 setting on, the name is shown whole; otherwise a long one is shortened.
        // The tooltip gets the full name in both cases.
        const CString shown = ShortTownName(name.GetText(), utf8);
        SetText(kTownName, shown.GetText());
        const ZPUID label = Control(kTownName);
        if (!label.IsNull())
            g_gui->SetTooltip(&label, name.GetText());
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->SetOpenTownId(town);
        return;
    }
    SetText(kTownName, TranslateText("Str_NoTown", "No Towns"));
}

void GMMRV_WORLD_MAP_INTERFACE::RefreshTownList()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    CDynamicArray<ZPUID> towns;
    core->worldScene.GetSideTowns(towns, core->GetActiveSideName(), false);
    if (towns.GetCount() == 0)
    {
        townList.RemoveAll();
        SetCurrentTown(townList, ZPUID());
        Enable(kTownView, false);
        return;
    }
    ZPUID open;
    // The core's open town takes precedence, so a town chosen elsewhere becomes current here too.
    if (core->GetOpenTownId(open) && !(open == currentTown))
        currentTown = open;
    // The current town is kept as long as the side still has it, and the list is replaced only if
    // it differs. A lost town gives way to the first in the list.
    if (towns.Find(currentTown) >= 0)
    {
        if (!SameList(towns, townList))
            SetCurrentTown(towns, currentTown);
    }
    else
        SetCurrentTown(towns, towns[0]);
    // One town with a view is enough to enable the button, even if it is not the current town.
    bool view = false;
    for (const ZPUID& town : townList)
        if (const MRVTOWN* shown = MRVTOWN::FromId(town); shown && TownHasView(*shown))
            view = true;
    Enable(kTownView, view);
}

void GMMRV_WORLD_MAP_INTERFACE::NextTown()
{
    if (townList.GetCount() == 0)
        return;
    const int32_t at = currentTown.IsNull() ? -1 : townList.Find(currentTown);
    // Wraps at the end: with three towns, position 2 goes to 0. A current town missing from the
    // list also leads to the first one.
    const uint32_t next = at < 0 || uint32_t(at) + 1 >= townList.GetCount() ? 0 : uint32_t(at) + 1;
    SetCurrentTown(townList, townList[at < 0 ? 0 : next]);
    if (WorldMapHudServices* services = GetWorldMapHudServices())
        services->CentreOnTown(currentTown);
}

void GMMRV_WORLD_MAP_INTERFACE::PreviousTown()
{
    if (townList.GetCount() == 0)
        return;
    int32_t at = currentTown.IsNull() ? -1 : townList.Find(currentTown);
    // A missing current town is treated as position 0, so stepping back from it leads to the last
    // town, as it does from the first: with three towns, to position 2.
    if (at < 0)
        at = 0;
    const uint32_t previous = at == 0 ? townList.GetCount() - 1 : uint32_t(at) - 1;
    SetCurrentTown(townList, townList[previous]);
    if (WorldMapHudServices* services = GetWorldMapHudServices())
        services->CentreOnTown(currentTown);
}

void GMMRV_WORLD_MAP_INTERFACE::UpdateDaytimeSign()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const int32_t time = core ? core->timeOfDay : -1;
    // A time outside 0 to 3, including the -1 used without a core, gives an empty picture name
    // instead of reading past the table.
    const char* picture = time >= 0 && time < 4 ? kDaytimeSigns[time] : "";
    // The sign's first picture element, normal and pressed.
    Send(kDaytimeSign, kMsgPictureSecond, 0, reinterpret_cast<intptr_t>(picture));
    Send(kDaytimeSign, kMsgPicture, 0, reinterpret_cast<intptr_t>(picture));
    char text[128];
    std::snprintf(text, sizeof text, "%s %d", TranslateText("sid_turn", "Turn"), core ? core->turnNumber : 0);
    Send(kDaytimeSign, kMsgNumber, 1);
    SetText(kDaytimeSign, text);
}

void GMMRV_WORLD_MAP_INTERFACE::UpdateTurnOwnerBanner()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = core ? core->GetActivePlayside() : nullptr;
    // The banner belongs to the turns of others. On a local turn, or with no active side, it is
    // hidden, emptied and disabled.
    if (IsLocalTurn() || !side)
    {
        Show(kBannerName, false);
        SetText(kBannerName, "");
        Show(kBanner, false);
        Enable(kBanner, false);
    }
    else
    {
        CString banner;
        core->GetPlaySideIcon(side->raceName.GetText(), banner);
        const ZPUID window = Control(kBanner);
        if (!window.IsNull())
            g_gui->SendMessage(&window, kWindowPicture, reinterpret_cast<intptr_t>(banner.GetText()), 0);
        Show(kBanner, true);
        Enable(kBanner, true);
        Show(kBannerName, true);
        SetText(kBannerName, SideDisplayName(*side));
    }
    // Stored on both paths, since Update compares against it to detect the next change of side.
    lastSideName = core ? core->GetActiveSideName() : "";
}

void GMMRV_WORLD_MAP_INTERFACE::TogglePanel()
{
    // Swaps 1 and 2. Another value, such as the 0 before the first placing, is left alone.
    panelState = panelState == 1 ? 2 : panelState == 2 ? 1 : panelState;
    PlacePanel();
}

bool GMMRV_WORLD_MAP_INTERFACE::HasUsableSkill()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    ZPUID selected;
    if (!core || !core->GetActiveUnitId(selected))
        return false;
    MRVUNIT* unit = MRVUNIT::FromId(selected);
    if (!unit || unit->hp <= 0)
        return false;
    // The stats are refreshed before the skill entries are read. A usable entry needs a skill
    // marked as global and a cost of 0; one is enough.
    unit->UpdateStats();
    for (const MRVUNITSKILL& entry : unit->skills.entries)
        if (entry.skill && entry.skill->globalskill && entry.cost == 0)
            return true;
    return false;
}

bool GMMRV_WORLD_MAP_INTERFACE::CheckMagicTower(CString& text)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRV_PLAYSIDE* side = core ? core->GetActivePlayside() : nullptr;
    MRVTOWN* capital = side ? core->GetTown(side->raceName.GetText()) : nullptr;
    const TownBuilding* tower = capital ? capital->FindBuilding("magic tower", false) : nullptr;
    // The text is written only on failure, so a caller must not read it after true. A side without
    // the capital town or without the building in it takes the failure path too.
    if (tower && tower->built)
        return true;
    TEXT_PARAMS params;
    // The message names the building by its display name if the town knows it, else by the
    // translated default.
    params.AddString("building", tower && !tower->displayName.IsEmpty()
                                     ? tower->displayName
                                     : CString(TranslateText("MagicTowerN", "Magic Tower")));
    ExpandTextTemplate(text, CString(TranslateText("msg_NoMagicTower", "")), &params);
    return false;
}

void GMMRV_WORLD_MAP_INTERFACE::CycleFogMode()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (WorldMapHudServices* services = GetWorldMapHudServices())
    {
        const int32_t setting = services->GetFogSetting();
        // Applies the stored setting and does not advance it. Setting 0 gives mode 3, 1 gives mode
        // 2, and another value gives -1, which changes nothing. The fog is refreshed only if the
        // mode really differs, while the minimap notice goes out each time.
        const int32_t mode = setting == 0 ? 3 : setting == 1 ? 2 : -1;
        if (mode >= 0 && mode != services->GetFogMode())
        {
            services->SetFogMode(mode);
            services->UpdateFog();
        }
    }
    if (core)
        core->OnNotify("UpdateMinimap");
}

void GMMRV_WORLD_MAP_INTERFACE::CancelPendingCommand()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    if (MRVUNIT* unit = core->GetActiveUnit())
    {
        // A walking unit is not reset on the spot: the stop state is pushed on top of its
        // movement. A unit in another state has its states reset directly.
        if (unit->GetState() == kMoveAlongPath)
            unit->PushState(kStopAfterStep, 0);
        else
            unit->ResetStates(false);
    }
    // The targeting mode, chosen skill, chosen spell and target belong together and are cleared
    // together, so no half of the old command is left for the next map click.
    core->mapTargetingMode = 0;
    core->chosenSkill = nullptr;
    core->chosenSpell = nullptr;
    core->pendingTarget = ZPUID();
    if (!core->cursorHeld)
        core->SetCursor(0);
}

bool GMMRV_WORLD_MAP_INTERFACE::IsMinimapWindow(int32_t window)
{
    const ZPUID minimap = Control(kMinimap);
    // The index must be positive, as 0 stands for no window elsewhere in this screen.
    return !minimap.IsNull() && window > 0 && g_gui->GetWindowIndex(&minimap) == window;
}

bool GMMRV_WORLD_MAP_INTERFACE::MoveCameraToMinimapPoint(int32_t x, int32_t y)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    WorldMapHudServices* services = GetWorldMapHudServices();
    const ZPUID minimap = Control(kMinimap);
    RECT frame{};
    // The point is measured against the minimap's window rectangle, so x and y must use the same
    // coordinates as GetWindowRect.
    if (!core || !services || minimap.IsNull() || !g_gui->GetWindowRect(&minimap, &frame))
        return false;
    const int32_t fog = services->GetFogMode();
    // The camera moves only in fog modes 1 to 3 and while it is not locked; otherwise the click is
    // reported as not handled.
    if (fog < 1 || fog > 3 || services->IsCameraLocked())
        return false;
    float target[3];
    if (!MinimapToWorld(x, y, frame, mapWidth, mapDepth, target))
        return false;
    services->SetCameraTarget(target[0], target[1], target[2]);
    core->OnNotify("UpdateMinimap");
    return true;
}

namespace {

GMMRV_WORLD_MAP_INTERFACE s_worldMapInterfaceScreen;
// Must stay below the screen object: statics in one source file are constructed in order of
// definition, so the screen exists by the time it is registered under this name. Other screens
// find it by that string.
GMMRV_SCREEN_REGISTRATION s_worldMapInterfaceScreenName(s_worldMapInterfaceScreen, "WorldMapInterface");

} // namespace
