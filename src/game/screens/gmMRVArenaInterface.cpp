// The battle HUD ("ArenaInterface"): opening and closing, the events of its
// windows, the per-frame update, hints and the battle log.

#include "game/screens/gmMRVArenaHud.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/screens/gmMRVArenaActionLink.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVSkillInfo.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "script/zp_global_variables.h"

#include <cstring>
#include <strings.h>
#include <string>

namespace ScreenSettings {
// Opaque ARGB colours: 0xFF00FF80 is alpha FF, red 00, green FF and blue 80. The literals carry a
// u suffix and a cast because they do not fit in a signed 32-bit integer.
int32_t ArenaCurrentUnitColor = int32_t(0xFF00FF80u);
int32_t ArenaAllyUnitColor = int32_t(0xFF0080FFu);
int32_t ArenaEnemyUnitColor = int32_t(0xFFFF4000u);

ZP_SETTING(ArenaCurrentUnitColor);
ZP_SETTING(ArenaAllyUnitColor);
ZP_SETTING(ArenaEnemyUnitColor);
} // namespace ScreenSettings

namespace {

constexpr const char* kArenaLayout = "system\\MRVArenaInterfaceNew.rs";
constexpr const char* kDividerPicture = "resources\\Interface\\arena\\units_divider.t";
constexpr const char* kLogFont = "std_normal";

enum : int32_t
{
    kAutoBattle = 1006,
    kGridCycle = 1007,
    kInventory = 1009,
    kHiddenBattle = 1010,
    kRetreat = 1011,
    kAcceptCover = 1020,
    kDeclineCover = 1021,
    kAutoCover = 1023,
    kCinematic = 1024,
    kAutoTrack = 1025,
    kOptionsToggle = 1026,
    kOptionsPanel = 1027,
    kLog = 1028,
    kHint = 1030,
    kHealthBarCycle = 1031,
    kPaneSwitch = 1032,
    kPaneFrame = 1033,
    kTemplate = 1015,
    kAttackerLeader = 1016,
    kDefenderLeader = 1017,
    kPreviewFrame = 1022,
    kKept = 1100,
    kGameMenu = 1101,
    kClockLeft = 1102,
    kClockRight = 1103,
    kHelp = 90310,
    kCancelItemUse = 1018,
    kAreaSelection = 1019,
    kPassButton = 1042,
    kEndActivityButton = 1044,
    // The three pause ids must stay consecutive: OnGuiEvent tests for them as one range, from
    // kPauseFirst to kPauseRight.
    kPauseFirst = 34264502,
    kPauseLeft = 34264503,
    kPauseRight = 34264504,
};

// Shown only in network or hotseat games; Open decides this once for each opening.
constexpr int32_t kNetworkWindows[] = {1106, 1107, 1108, 1112};
constexpr int32_t kPress = 2000;
constexpr int32_t kRightButton = 2001;
constexpr int32_t kMouseMove = 2003;
constexpr int32_t kLeave = 2010;
constexpr int32_t kHoverEvent = 9623;
// A control id, not an event code, although it has the same number as kPress. Panel n has the
// control id 2000 + n, so control 2003 belongs to panels[3].
constexpr int32_t kPanelBase = 2000;
constexpr uint32_t kMsgGetColour = 17000;
// The button's two-state mode, its pressed state and setting it.
constexpr uint32_t kMsgTwoState = 4000;
constexpr uint32_t kMsgIsPressed = 4001;
constexpr uint32_t kMsgSetPressed = 4002;
constexpr uint32_t kMsgSetColour = 67;

// Ties a two-state button to its bit in the core's flags. With a setting name, a click also writes
// the new state to that kernel variable; with null only the flag changes.
struct OptionToggle
{
    int32_t window;
    uint32_t bit;
    const char* setting;
};
// Read in three places: BindLayout and Update press the buttons from the flags, and OnGuiEvent
// sets the flags from the buttons. Clicks on kAutoBattle are taken earlier by ToggleAutoBattle, so
// its row only serves the first direction.
constexpr OptionToggle kToggles[] = {
    {kAutoBattle, 0x01, nullptr},       {kAutoCover, 0x08, "ShowAutoCover"}, {kCinematic, 0x04, "CameraKinemat"},
    {kAutoTrack, 0x02, "CameraAutoTrack"}, {kOptionsToggle, 0x40, nullptr},
};

GMMRV_ARENA_INTERFACE s_arenaInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaInterfaceScreenName(s_arenaInterfaceScreen, "ArenaInterface");

// Gives -1 when there is no input system; InputState reads a negative action as a key that is up,
// so callers need no check of their own.
int32_t BindAction(const char* name, int32_t key)
{
    if (!g_input)
        return -1;
    const int32_t action = g_input->FindOrAddAction(name, nullptr, false);
    if (action >= 0)
        g_input->BindKey(action, key);
    return action;
}

} // namespace

using namespace ScreenSettings;

GMMRV_ARENA_INTERFACE::~GMMRV_ARENA_INTERFACE() = default;

// --- Rules free of windows ---

void GMMRV_ARENA_INTERFACE::PushLog(CDynamicArray<CString>& lines, const char* text)
{
    // The oldest line goes before the new one is added, so the list never grows past kLogLines
    // through this method. A null text is logged as an empty line.
    if (lines.GetCount() >= uint32_t(kLogLines))
        lines.RemoveAt(0);
    lines.Add(CString(text ? text : ""));
}

// Puts older lines in front one at a time and measures the whole text after each. With rows of 18
// and a limit of 60, three single-row lines (54) fit and a fourth (72) ends the loop. If the
// newest line alone is too tall, the result is empty; without a measure function every line is
// taken.
CString GMMRV_ARENA_INTERFACE::ComposeLog(const CDynamicArray<CString>& lines, int32_t limit,
                                          const std::function<int32_t(const char*)>& measure)
{
    std::string text;
    for (uint32_t i = lines.GetCount(); i-- > 0;)
    {
        std::string next = lines[i].GetText();
        if (!text.empty())
            next += "\n" + text;
        if (measure && measure(next.c_str()) > limit)
            break;
        text = next;
    }
    return CString(text.c_str());
}

bool GMMRV_ARENA_INTERFACE::PassKeyPasses(bool localTurn, int32_t keyState, bool chatOpen, bool editFocused)
{
    return !editFocused && localTurn && keyState == INPUT_STATE_PRESSED && !chatOpen;
}

// --- Windows ---

bool GMMRV_ARENA_INTERFACE::IsMouseOver()
{
    ZPUID under;
    if (!isOpen || !g_gui || !g_gui->GetWindowUnderCursor(&under) || under.IsNull())
        return false;
    // A null result from Control cannot match here, since a null window under the cursor has
    // already been ruled out.
    for (const int32_t id : {kPreviewFrame, kLog, kHint})
        if (under == Control(id))
            return false;
    return true;
}

// Searches only the windows loaded by this HUD. Without a GUI the id stays null, and that is why
// the callers below test the id alone before they use g_gui. The cast is needed because this
// method is const while FindById takes a pointer to a changeable list.
ZPUID GMMRV_ARENA_INTERFACE::Control(int32_t id) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, const_cast<CDynamicArray<ZPUID>*>(&windows), id);
    return out;
}

void GMMRV_ARENA_INTERFACE::ShowControl(int32_t id, bool show)
{
    const ZPUID window = Control(id);
    if (!window.IsNull())
        g_gui->ShowWindow(&window, show ? kShowWindow : kHideWindow);
}

void GMMRV_ARENA_INTERFACE::EnableControl(int32_t id, bool enable)
{
    const ZPUID window = Control(id);
    if (!window.IsNull())
        g_gui->EnableWindow(&window, enable ? 1 : 0);
}

// A control that is not found counts as switched off.
bool GMMRV_ARENA_INTERFACE::IsToggleOn(int32_t id) const
{
    const ZPUID window = Control(id);
    return !window.IsNull() && g_gui->SendMessage(&window, kMsgIsPressed, 0, 0) != 0;
}

// Sends the message only when the state differs. Update calls this for each toggle in every frame,
// so buttons that already agree with their flag are left alone.
void GMMRV_ARENA_INTERFACE::SetToggle(int32_t id, bool on)
{
    const ZPUID window = Control(id);
    if (!window.IsNull() && IsToggleOn(id) != on)
        g_gui->SendMessage(&window, kMsgSetPressed, on ? 1 : 0, 0);
}

// A negative action, a missing input system and a failed query all read as a key that is up.
int32_t GMMRV_ARENA_INTERFACE::InputState(int32_t action) const
{
    InputActionState state;
    return action >= 0 && g_input && g_input->GetActionState(action, state) ? state.state : INPUT_STATE_UP;
}

void GMMRV_ARENA_INTERFACE::CollectBattleUnits(CDynamicArray<ZPUID>& out)
{
    // The battle's present units; the core's own collection takes this
    // place once it offers one.
    out.RemoveAll();
    const GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    // Ids that no longer resolve are skipped too. Hit points are not tested here, so units without
    // any can be in the list; Open tests hp itself.
    for (const ZPUID& id : core->arenaScene.Units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            if (!unit->removed && !unit->outOfBattle)
                out.Add(id);
}

// --- Life cycle ---

bool GMMRV_ARENA_INTERFACE::Init()
{
    bool found = false;
    // The value counts only if the variable exists. The order of the conditions matters: the call
    // fills in found before the last test reads it.
    allBattleSkills = g_kernel && g_kernel->GetIntVar("bAllBattleSkills", &found) != 0 && found;
    rmbAction = BindAction("gmMRV_RMB", 2);
    passAction = BindAction("gmMRV_APass", 0x20);
    chatAction = BindAction("gmMRV_Chat", 0x54);
    return true;
}

// Walks the loaded windows once, sets the toggles from the core's flags and keeps the ids that the
// rest of the HUD uses by name. It must run after the layout is loaded, and it uses the core and
// the GUI untested because Open has checked both.
void GMMRV_ARENA_INTERFACE::BindLayout()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    for (const ZPUID& window : windows)
    {
        const int32_t id = g_gui->GetWindowId(&window);
        for (const OptionToggle& toggle : kToggles)
            if (toggle.window == id)
            {
                g_gui->SendMessage(&window, kMsgTwoState, 1, 0);
                // With flags of 0x05, for example, the buttons for 0x01 and 0x04 are pressed and
                // the other toggles are released.
                g_gui->SendMessage(&window, kMsgSetPressed, (core->coreFlags & toggle.bit) != 0 ? 1 : 0, 0);
            }
        // This button is also in kToggles, so it has its pressed state by now; here the panel it
        // opens is brought in line with the same bit.
        if (id == kOptionsToggle)
        {
            optionsPanel = (core->coreFlags & 0x40) != 0;
            ShowControl(kOptionsPanel, optionsPanel);
        }
        else if (id == kTemplate)
            templateWindow = window;
        else if (id == kPaneSwitch)
            switchWindow = window;
        else if (id == kPaneFrame)
            frameWindow = window;
        else if (id == kLog)
            logWindow = window;
        else if (id == kHint)
            hintWindow = window;
        else if (id == kPreviewFrame)
            previewFrame = window;
    }
}

bool GMMRV_ARENA_INTERFACE::Open()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return false;
    core->CloseAllInterfaces("ArenaInterface");
    // On a second opening the list still holds the windows of the first, which must go before the
    // layout fills the list again.
    DestroyWindows(windows);
    // After a failed load, whatever windows were put into the list are destroyed before giving up.
    if (!g_gui->LoadLayout(&windows, kArenaLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    isOpen = true;
    paneFallen = false;
    logLines.RemoveAll();
    logText = "";
    hintText = "";
    hintFade = 0.0f;
    previewSelected = false;
    panePress = false;
    // The map's control value, given back at close (not the screens' lock
    // count, which the battle leaves to the screens that take it).
    savedCameraLock = uint8_t(core->cameraControlEnabled ? 1 : 0);
    core->cameraControlEnabled = true;
    core->World().FreeMapCamera();
    ShowControl(kAcceptCover, false);
    ShowControl(kDeclineCover, false);
    core->SetCursor(0);
    BindLayout();
    for (int32_t id : {int32_t(kClockLeft), int32_t(kClockRight), int32_t(kPauseLeft), int32_t(kPauseRight)})
        ShowControl(id, false);
    for (int32_t id : kNetworkWindows)
        ShowControl(id, core->IsNetworkOrHotseat());
    // Opened again while open (a restored battle opens its screen once
    // more): the divider of the first opening goes, else it stays shown
    // where it was made, over the top left of the battle.
    if (dividerWindow >= 0)
        g_gui->SendMessageByIndex(dividerWindow, kWindowClose, 0, 0);
    // The divider is made here and not by the layout, so it is not in the windows list and
    // DestroyWindows does not reach it. That is why both Open and Close have to close it by its
    // index.
    dividerWindow = g_gui->CreateWindow("zpwndstd", "", 0, 0, 0, 64, 256, 0);
    // Zero and negative results all become -1, the value for no divider; the later tests for >= 0
    // depend on this.
    if (dividerWindow <= 0)
        dividerWindow = -1;
    if (dividerWindow > 0)
    {
        g_gui->SendMessageByIndex(dividerWindow, kWindowPicture, reinterpret_cast<intptr_t>(kDividerPicture), 0);
        g_gui->ShowWindowByIndex(dividerWindow, kHideWindow);
    }
    dividerTarget = -1;
    dividerX = -1;
    dividerTime = 0.0f;
    CDynamicArray<ZPUID> units;
    CollectBattleUnits(units);
    // Living units start the battle view with their fade time at zero; units without hit points
    // keep the time they have.
    for (const ZPUID& id : units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            if (unit->hp > 0)
                unit->fadeElapsed = 0.0f;
    core->View().FloatingTexts().enabled = true;
    slideDuration = 1.0f;
    // A null unit and mode -1 stand for nothing seen yet, so the first FollowPane takes any target
    // mode from 0 up as a change.
    lastActive = ZPUID();
    lastTargetMode = -1;
    RebuildUnitPanels();
    // Forgetting the bar's unit and list version keeps a later build from taking the bar of an
    // earlier opening for the current one.
    skillBarUnit = ZPUID();
    skillBarVersion = -1;
    itemUse = false;
    pendingItem = "";
    UpdateActionButtons(core->coreFlags);
    return true;
}

// Drops the preview's windows and each id that refers to a hovered or previewed unit, so a later
// opening does not start with a stale hover.
void GMMRV_ARENA_INTERFACE::ClearTransient()
{
    DestroyWindows(previewLines);
    markedPanel = -1;
    unitUnderCursor = ZPUID();
    previewUnit = ZPUID();
    previewActive = ZPUID();
    hoveredPanelWindow = ZPUID();
    hoveredPanelUnit = ZPUID();
}

void GMMRV_ARENA_INTERFACE::Close()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // The flag is cleared before anything is torn down, so events, hints and updates arriving
    // meanwhile return at their own isOpen test. A second call, such as the one from Shutdown
    // after a normal close, ends here and does not give the camera value back twice.
    const bool wasOpen = isOpen;
    isOpen = false;
    if (!wasOpen)
        return;
    if (core)
    {
        core->SetCameraControl(savedCameraLock != 0);
        core->View().FloatingTexts().Clear();
        core->View().FloatingTexts().enabled = true;
    }
    DestroySkillButtons();
    skillIndexes.RemoveAll();
    skillBarUnit = ZPUID();
    skillBarVersion = -1;
    DestroyWindows(windows);
    ClearTransient();
    if (dividerWindow >= 0 && g_gui)
        g_gui->SendMessageByIndex(dividerWindow, kWindowClose, 0, 0);
    dividerWindow = -1;
    DestroyPanels();
    // These ids were copied out of the windows list by BindLayout and would now name destroyed
    // windows.
    templateWindow = switchWindow = frameWindow = logWindow = hintWindow = previewFrame = ZPUID();
    // The battle inventory is a screen of its own, not one of the HUD's windows, so it has to be
    // closed separately.
    if (core)
        core->Screens().CloseInterface("ArenaInventoryInterface");
}

void GMMRV_ARENA_INTERFACE::Shutdown()
{
    Close();
}

// --- Hints and log ---

void GMMRV_ARENA_INTERFACE::ShowHint(const char* text)
{
    // A hint that arrives while the HUD is closed is dropped, not kept for the next opening.
    if (!isOpen)
        return;
    hintText = text ? text : "";
    if (!hintWindow.IsNull() && g_gui)
        g_gui->SetText(&hintWindow, hintText.GetText());
    // Full strength; Update takes away 0.3 per second, so the hint is gone after about 3.3
    // seconds. Each new hint starts the fade again.
    hintFade = 1.0f;
}

// Works without a window as well: the line is stored and the text composed, and only the display
// is left out. Open empties the log, so such lines do not carry over into the next opening.
void GMMRV_ARENA_INTERFACE::AddLogLine(const char* text)
{
    PushLog(logLines, text);
    ComposeLogWindow();
}

void GMMRV_ARENA_INTERFACE::ComposeLogWindow()
{
    RECT client{0, 0, 0, 0};
    // Without a window the rectangle stays all zero; the width is then 0, which turns off wrapping
    // in the measurement below.
    const bool hasWindow = !logWindow.IsNull() && g_gui && g_gui->GetClientRect(&logWindow, &client);
    ZP_FONTX* font = g_graphics ? g_graphics->CreateFont(kLogFont) : nullptr;
    // Without the font a row counts as 18 high and, further down, a character as 8 wide.
    const int32_t lineHeight = font ? int32_t(font->GetLineHeight()) : 18;
    const int32_t width = int32_t(client.right - client.left);
    // Half a row of overhang is allowed. A window 100 high with rows of 18 gives a limit of 109,
    // so six rows (108) are kept. Without a window the limit is exactly six rows.
    const int32_t limit = hasWindow ? int32_t(client.bottom - client.top) + lineHeight / 2 : lineHeight * kLogLines;
    auto measure = [&](const char* text) {
        // Lines wrapped at the window's width, each a line height.
        int32_t rows = 0;
        std::string line;
        // The terminating zero is treated like a line break, so the last line is counted too and
        // an empty text still takes one row.
        for (const char* p = text;; ++p)
        {
            if (*p == '\n' || *p == '\0')
            {
                int32_t wide = font ? int32_t(font->GetTextWidth(line.c_str())) : int32_t(line.size()) * 8;
                rows += width > 0 && wide > width ? (wide + width - 1) / width : 1;
                line.clear();
                if (!*p)
                    break;
            }
            else
                line += *p;
        }
        return rows * lineHeight;
    };
    logText = ComposeLog(logLines, limit, measure);
    // The font may be released only now, because measure uses it all through ComposeLog.
    if (font)
        g_graphics->ReleaseFont(font);
    if (hasWindow)
        g_gui->SetText(&logWindow, logText.GetText());
}

// --- Events ---

void GMMRV_ARENA_INTERFACE::ToggleAutoBattle()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // The flag still holds the state before the click, while the button has already changed; the
    // two are compared and used separately below.
    const bool wasOn = (core->coreFlags & 0x01u) != 0;
    // A local unit's attack under way is not handed to the automatic play:
    // the button goes back.
    const MRVUNIT* active = MRVUNIT::FromId(core->arenaScene.GetActiveUnit());
    if (!wasOn && active && IsLocalTurnUnit(active) && active->GetState() == MRV_STATE_ATTACK)
    {
        SetToggle(kAutoBattle, false);
        return;
    }
    const bool on = IsToggleOn(kAutoBattle);
    core->coreFlags = on ? core->coreFlags | 0x01u : core->coreFlags & ~0x01u;
    // If automatic play was on while the turn was held for a cover decision, the decision is
    // settled in the same way as by the accept button.
    if (wasOn && (core->coreFlags & 0x20u) != 0)
        core->Battle().FinishCover(true);
}

void GMMRV_ARENA_INTERFACE::ToggleHiddenBattle()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core->networkGame)
    {
        core->Screens().ShowMessageBoxById("Msg_HLWarning", "sid_network_not_available", 1, 0);
        return;
    }
    core->Battle().SetArenaInvisible(!core->Battle().battleUnseen);
}

bool GMMRV_ARENA_INTERFACE::IsHiddenMode()
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    return core && (core->Battle().battleHidden || core->Battle().battleUnseen);
}

// Sorts by event code first and by control id second. The result is 1 only when a mouse move opens
// an item's description; all other paths return 0.
int32_t GMMRV_ARENA_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui)
        return 0;
    // Stands before the panePress test and does not return, so a pause click counts even when the
    // rest of the click is swallowed.
    if (code == kWindowClicked && control >= kPauseFirst && control <= kPauseRight)
        core->Net_RequestPause();
    if (code == kWindowClicked)
    {
        // The press before this click has already brought back the living units. Without this test
        // a click on the pane switch would flip the pane a second time and show the fallen units
        // again.
        if (panePress)
        {
            panePress = false;
            return 0;
        }
        switch (control)
        {
        case kGameMenu:
            core->ShowInterface(core->networkGame ? "GameMenuMplInterface" : "GameMenuInterface", true);
            return 0;
        case kGridCycle:
            // The grid mode runs 0, 2, 1 and back to 0, unlike the health bars below, which count
            // 0, 1, 2.
            core->Battle().gridMode = core->Battle().gridMode == 0 ? 2 : core->Battle().gridMode == 2 ? 1 : 0;
            return 0;
        case kHealthBarCycle:
            core->View().Bars().healthBarMode = (core->View().Bars().healthBarMode + 1) % 3;
            return 0;
        case kPaneSwitch:
            if (!IsHiddenMode())
                SetBottomPane();
            return 0;
        case kHelp:
            // The target page is told before the help screen is shown, so it is set by the time
            // the screen opens.
            core->Tell(HelpGoto{"goto=ArenaInterface"});
            core->ShowInterface("HelpInterface", true);
            return 0;
        case kInventory:
            OpenInventory();
            return 0;
        case kRetreat:
            Retreat();
            return 0;
        case kPassButton:
            Pass();
            return 0;
        case kEndActivityButton:
            EndActivity();
            return 0;
        case kCancelItemUse:
            StartItemUse(false, nullptr);
            core->Screens().CloseInterface("ArenaInventoryInterface");
            return 0;
        case kAcceptCover:
        case kDeclineCover:
            core->Battle().FinishCover(control == kAcceptCover);
            return 0;
        case kAutoBattle:
            ToggleAutoBattle();
            return 0;
        case kHiddenBattle:
            ToggleHiddenBattle();
            return 0;
        case kAreaSelection:
            if (IsLocalTurnUnit(MRVUNIT::FromId(core->arenaScene.GetActiveUnit())))
            {
                StartItemUse(true, nullptr);
                core->Screens().CloseInterface("ArenaInventoryInterface");
            }
            return 0;
        default: break;
        }
        // Button n has the id 7000 + n, so 7003 is the fourth button. The upper bound is the
        // current number of skills, so an id past the end of the list is ignored.
        if (control >= kSkillButtonBase && control < kSkillButtonBase + int32_t(skillIndexes.GetCount()))
        {
            OnSkillButton(control - kSkillButtonBase);
            return 0;
        }
        for (const OptionToggle& toggle : kToggles)
            if (toggle.window == control)
            {
                const bool on = IsToggleOn(control);
                // Switching off the toggle with bit 0x04 turns flags of 0x05 into 0x01; the other
                // bits are kept.
                core->coreFlags = on ? core->coreFlags | toggle.bit : core->coreFlags & ~toggle.bit;
                if (toggle.setting && g_kernel)
                    g_kernel->SetIntVar(toggle.setting, on ? 1 : 0);
                if (control == kOptionsToggle)
                {
                    optionsPanel = on;
                    ShowControl(kOptionsPanel, on);
                }
                return 0;
            }
        return 0;
    }
    if (code == kPress)
    {
        if (control >= kPanelBase && control < kPanelBase + int32_t(panels.GetCount()))
            OnUnitPanelClick(control - kPanelBase);
        // While the fallen units are shown, a press on any control but the inventory button brings
        // back the living ones. The press may be on a panel too: the panel's own click has been
        // handled just above. panePress then makes the click that follows do nothing.
        if (paneFallen && control != kInventory)
        {
            SetBottomPane();
            panePress = true;
        }
        else
            panePress = false;
        return 0;
    }
    if (code == kRightButton && (control == kAttackerLeader || control == kDefenderLeader))
    {
        ZPUID first;
        ZPUID second;
        if (core->Battle().GetBattleResultUnit(first, second))
        {
            // The unit card of the side's leader.
            const bool attacker = control == kAttackerLeader;
            core->Listener().OnBattleLeaderInfo(attacker);
            const ZPUID& leader = attacker ? first : second;
            // The listener has been told already, but the card is opened only for a leader whose
            // id still resolves to a unit.
            if (MRVUNIT::FromId(leader))
            {
                core->Tell(UnitInfoShowUnitWithHolder{uint32_t(core->gameMode), leader});
                core->ShowInterface("UnitInfoInterface", false);
            }
        }
        return 0;
    }
    if (code == kRightButton && control >= kSkillButtonBase &&
        control < kSkillButtonBase + int32_t(skillIndexes.GetCount()))
    {
        ShowSkillInfo(control - kSkillButtonBase);
        return 0;
    }
    if (code == kMouseMove)
    {
        // Descriptions appear only while the right button is down, so plain movement over the
        // windows costs no item lookup.
        const int32_t rmb = InputState(rmbAction);
        if (rmb != INPUT_STATE_PRESSED && rmb != INPUT_STATE_HELD)
            return 0;
        CString name;
        // The window's text doubles as the item's name; texts that the item database does not know
        // are passed over.
        g_gui->GetTextByIndex(window, &name);
        if (!name.IsEmpty() && core->itemDatabase && core->itemDatabase->FindItem(name.GetText()))
        {
            ShowItemInfoByName(name.GetText(), ITEM_PRICE_NONE, core->arenaScene.GetActiveUnit());
            return 1;
        }
        return 0;
    }
    if (code == kLeave)
    {
        core->Screens().CloseInterface("ItemInfo");
        hoveredPanelWindow = ZPUID();
        hoveredPanelUnit = ZPUID();
        return 0;
    }
    if (code == kHoverEvent)
    {
        const int32_t index = control - kPanelBase;
        if (value == 0)
        {
            // A leave event clears the hover only if it comes from the panel that still holds it.
            // If the next panel has reported its entry first, the late leave of the old one must
            // not wipe it out.
            if (index >= 0 && index < int32_t(panels.GetCount()) && panels[uint32_t(index)].window == hoveredPanelWindow)
            {
                hoveredPanelWindow = ZPUID();
                hoveredPanelUnit = ZPUID();
            }
        }
        else if (index >= 0 && index < int32_t(panels.GetCount()))
        {
            hoveredPanelWindow = panels[uint32_t(index)].window;
            hoveredPanelUnit = panels[uint32_t(index)].unit;
        }
        (void)window;
    }
    return 0;
}

int32_t GMMRV_ARENA_INTERFACE::OnMessage(MESSAGE& message)
{
    // Messages come in two forms: a request by name with its arguments, or a number. Each Get call
    // moves on to the next argument, so the arguments must be read in order, and PeekType is asked
    // again before an optional one.
    if (message.PeekType() == 's')
    {
        const char* request = message.GetString();
        if (request && strcasecmp(request, "ArenaSelectionUnit") == 0)
        {
            ZPUID unit;
            message.GetUid(unit);
            previewSelected = true;
            const MRVUNIT* target = MRVUNIT::FromId(unit);
            // If the unit does not resolve, hex -1 is passed along with its id.
            BuildPreview(target ? target->hex : -1, unit);
        }
        else if (request && strcasecmp(request, "ArenaUnselectionUnit") == 0)
        {
            previewSelected = false;
            ClearPreview();
        }
        // The core's requests of its arena actions.
        else if (request && strcasecmp(request, "ShowHint") == 0 && message.PeekType() == 's')
        {
            const char* text = message.GetString();
            ShowHint(TranslateText(text, text));
        }
        else if (request && strcasecmp(request, "IsFallenPaneShown") == 0)
            return paneFallen ? 1 : 0;
        else if (request && strcasecmp(request, "SetBottomPane") == 0)
            SetBottomPane();
        return 0;
    }
    if (message.PeekType() != 'l')
        return 0;
    const int32_t id = message.GetLong();
    if (id == 50001)
        RebuildUnitPanels();
    else if (id == 50003)
    {
        // The line's kind comes first (0 for ordinary lines).
        if (message.PeekType() == 'l')
            message.GetLong();
        if (message.PeekType() == 's')
            AddLogLine(message.GetString());
    }
    return 0;
}

// --- The frame ---

void GMMRV_ARENA_INTERFACE::UpdateClock()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core->IsNetworkOrHotseat())
    {
        for (int32_t id : {int32_t(kClockLeft), int32_t(kClockRight)})
        {
            const ZPUID window = Control(id);
            if (!window.IsNull())
                g_gui->SetText(&window, "");
        }
    }
}

// Looks for a unit in a fixed order: the one on the hex under the cursor, then the one whose panel
// is hovered. If neither is found, the preview is cleared. A GUI window under the cursor rules out
// the field but not the panels.
void GMMRV_ARENA_INTERFACE::HoverScene()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    ZPUID overWindow;
    const bool overGui = g_gui->GetWindowUnderCursor(&overWindow) && !overWindow.IsNull();
    if (!overGui)
    {
        const int32_t hex = core->arenaScene.GetHexUnderCursor();
        MRVUNIT* unit = hex >= 0 ? core->arenaScene.GetUnitAtHex(hex) : nullptr;
        if (unit)
        {
            unitUnderCursor = unit->id;
            // The scene draws the hovered unit's move area and the way to it.
            core->arenaScene.HighlightUnitId = unit->id;
            // The preview is built again only when the unit changes, not in each frame the cursor
            // rests on it.
            if (previewUnit != unit->id)
                BuildPreview(hex, unit->id);
            return;
        }
        // Reached only when no unit stands on the hex, so a unit hides the banner beneath it. The
        // item is just noted for the right button; the search for a hovered panel goes on.
        for (const ArenaBanner* banner : {core->arenaScene.PlayerBanner.get(), core->arenaScene.EnemyBanner.get()})
            if (hex >= 0 && banner && banner->hex == hex && !banner->item.IsEmpty())
                bannerItem = banner->item;
    }
    if (!hoveredPanelUnit.IsNull() && MRVUNIT::FromId(hoveredPanelUnit))
    {
        unitUnderCursor = hoveredPanelUnit;
        if (previewUnit != hoveredPanelUnit)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(hoveredPanelUnit);
            BuildPreview(unit ? unit->hex : -1, hoveredPanelUnit);
        }
        return;
    }
    ClearPreview();
}

bool GMMRV_ARENA_INTERFACE::WantsFallenPane(int32_t targetMode, bool start, bool usableItem)
{
    switch (targetMode)
    {
    case 0:
    case 3:
    case 5: return false;
    case 1: return usableItem ? true : start;
    case 4: return true;
    default: return start;
    }
}

void GMMRV_ARENA_INTERFACE::FollowPane()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const ZPUID active = core->arenaScene.GetActiveUnit();
    const int32_t targetMode = ArenaActionLink::TargetMode(*core);
    // Nothing happens until the active unit or the target mode changes, so a pane the player has
    // switched by hand stays as it is in between.
    if (active == lastActive && targetMode == lastTargetMode)
        return;
    const bool activeChanged = active != lastActive;
    lastActive = active;
    lastTargetMode = targetMode;
    // A new active unit starts from the living group; a mere change of target mode starts from the
    // group now shown.
    const bool start = activeChanged ? false : paneFallen;
    const MRV_PLAYSIDE* viewer = core->GetActivePlayside();
    bool wanted = false;
    // Only the fallen units shown are taken back for a computer viewer or
    // an unseen battle.
    bool check = paneFallen;
    if (viewer && viewer->playerType == 1 && !IsHiddenMode())
    {
        const MRVITEM* item = core->GetUsedItem();
        wanted = WantsFallenPane(targetMode, start, itemUse && item && item->CanResurrect());
        check = true;
    }
    slideDuration = 1.0f;
    // SetBottomPane flips the pane and takes no wanted state, so it may be called only when the
    // two differ. With a human viewer, mode 4 flips to the fallen units and a return to mode 0
    // flips back.
    if (check && wanted != paneFallen)
        SetBottomPane();
}

// Runs in each frame, ahead of the early return for hidden battles, so these buttons stay up to
// date even when the rest of the HUD stands still.
void GMMRV_ARENA_INTERFACE::UpdateHiddenModeButtons()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    UpdateRetreatButton();
    const bool items = IsItemUseAllowed();
    EnableControl(kInventory, items);
    // An inventory opened while items were allowed is closed as soon as they no longer are.
    if (!items && core->Screens().IsInterfaceOpen("ArenaInventoryInterface"))
        core->Screens().CloseInterface("ArenaInventoryInterface");
    EnableControl(kHiddenBattle, !core->Battle().battleScripted);
    const bool hidden = IsHiddenMode();
    EnableControl(kAutoBattle, !hidden);
    EnableControl(kCinematic, !hidden);
}

void GMMRV_ARENA_INTERFACE::UpdateRightButton()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const int32_t rmb = InputState(rmbAction);
    if (rmb == INPUT_STATE_PRESSED)
    {
        // Cancelling comes first, so the target mode tested next is the one left after the item
        // use has ended.
        if (itemUse)
            StartItemUse(false, nullptr);
        // The banner under the cursor in the last frame tells of its item.
        if (ArenaActionLink::TargetMode(*core) == 0 && !bannerItem.IsEmpty())
            ShowItemInfoByName(bannerItem.GetText(), ITEM_PRICE_NONE, core->arenaScene.GetActiveUnit());
    }
    else if (rmb == INPUT_STATE_RELEASED)
    {
        // Both descriptions last only as long as the right button is held.
        core->Screens().CloseInterface("ItemInfo");
        core->Screens().CloseInterface("SkillInfo");
    }
}

void GMMRV_ARENA_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui)
        return;
    // Without a kernel no time passes, so the hint does not fade.
    const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    UpdateHiddenModeButtons();
    // Both are cleared before the return for hidden battles, so no unit stays marked from an
    // earlier frame. HoverScene sets them again when it finds a unit.
    unitUnderCursor = ZPUID();
    core->arenaScene.HighlightUnitId = ZPUID();
    if (IsHiddenMode())
        return;
    // The flags lead and the buttons follow, so a flag changed elsewhere shows on its button in
    // the next frame.
    for (const OptionToggle& toggle : kToggles)
        SetToggle(toggle.window, (core->coreFlags & toggle.bit) != 0);
    UpdateActionButtons(core->coreFlags);
    UpdateRightButton();
    UpdateClock();
    const ZPUID active = core->arenaScene.GetActiveUnit();
    const MRVUNIT* activeUnit = MRVUNIT::FromId(active);
    const bool localTurn = activeUnit && core->IsLocalUnit(activeUnit);
    if (PassKeyPasses(localTurn, InputState(passAction), false, g_gui->IsFocusedWindowFlagSet()))
        Pass();
    hintFade = FadeHint(hintFade, dt);
    if (!hintWindow.IsNull())
    {
        const uint32_t colour = uint32_t(g_gui->SendMessage(&hintWindow, kMsgGetColour, 0, 0));
        // The fade goes into the top byte and the colour below it is kept: a fade of 0.5 gives
        // 127, so 0xFFFFFFFF becomes 0x7FFFFFFF.
        const uint32_t alpha = uint32_t(int32_t(hintFade * 255.0f)) & 0xFFu;
        g_gui->SendMessage(&hintWindow, kMsgSetColour, intptr_t((alpha << 24) | (colour & 0x00FFFFFFu)), 0);
    }
    // Cleared only now, because UpdateRightButton above still needs the banner found in the last
    // frame. HoverScene fills it in again unless another screen covers the battle.
    bannerItem = "";
    if (!IsCoveredByScreen())
        HoverScene();
    // A panel's window can be gone without a leave event having reached the HUD; its id must then
    // be dropped here, or its unit would go on counting as hovered.
    if (!hoveredPanelWindow.IsNull() && !g_gui->IsWindow(&hoveredPanelWindow))
    {
        hoveredPanelWindow = ZPUID();
        hoveredPanelUnit = ZPUID();
    }
    const ZPUID pane = Control(kPaneSwitch);
    if (!pane.IsNull())
        g_gui->EnableWindow(&pane, localTurn ? 1 : 0);
    ZPUID overWindow;
    // Comes after HoverScene, which has settled the unit under the cursor for this frame.
    HighlightUnits(g_gui->GetWindowUnderCursor(&overWindow) && !overWindow.IsNull());
    // The pane is chosen before the panels take their step, so a change of group is taken up in
    // the same frame.
    FollowPane();
    RunPanelFrame(dt);
    UpdateCursor();
}
