// The leader skill grid screen ("SkillGridInterface"): binds the layout's
// skill grid to one unit, shows its caption and free points, and applies or
// drops the cells the player chose.

#include "game/screens/gmMRVUnitInfo.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Shows one unit's skill grid and passes the player's choice on to it. Open loads the layout,
// locks the camera, looks up the windows and hands the unit to BindUnit, which sends it to the
// grid widget with its free points. The grid answers through OnGuiEvent, which redraws changed
// points, sends skill details to the SkillInfo screen and, on Accept, has the grid apply its
// cells. The unit is kept as an id and looked up again when needed.
constexpr const char* kGridLayout = "system\\MRVSkillGrid.rs";

enum : int32_t
{
    kGridFrame = 1000,
    kGridWidget = 1001,
    kGridCaption = 1002,
    kGridPoints = 1003,
    kGridAccept = 1004,
    kGridCancel = 1005,
    kGridHelp = 1006,
};

// The first three codes are sent to the grid widget, the next three arrive from it in OnGuiEvent.
// 45001 serves both ways: sent, it sets the free points; received, it brings their new number.
constexpr uint32_t kGridBind = 45000;
constexpr uint32_t kGridSetPoints = 45001;
constexpr uint32_t kGridApply = 45003;
constexpr int32_t kGridPointsChanged = 45001;
constexpr int32_t kGridNoPoints = 45002;
constexpr int32_t kGridSkillInfo = 45004;

GMMRV_SKILL_GRID_INTERFACE s_skillGridInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_skillGridInterfaceScreenName(s_skillGridInterfaceScreen, "SkillGridInterface");

// A translated format with its one placeholder (an integer or a text)
// filled; an empty translation gives nothing.
bool GridFormat(const char* textId, const char* value, CString& out)
{
    const char* format = TranslateText(textId, "");
    if (!format || !*format)
        return false;
    // %d is looked for first and %s only when it is absent. One mark is filled, by splicing rather
    // than by printf, so a percent sign in the value stays plain text.
    const char* mark = std::strstr(format, "%d");
    if (!mark)
        mark = std::strstr(format, "%s");
    if (!mark)
    {
        out = format;
        return true;
    }
    // Both marks are two characters long: "Points: %d left" with "7" is cut into "Points: " and "
    // left" and gives "Points: 7 left".
    std::string text(format, size_t(mark - format));
    text += value;
    text += mark + 2;
    out = text.c_str();
    return true;
}

ZPUID GridFind(const CDynamicArray<ZPUID>& windows, int32_t controlId)
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, controlId);
    return out;
}

} // namespace

GMMRV_SKILL_GRID_INTERFACE::~GMMRV_SKILL_GRID_INTERFACE() = default;

bool GMMRV_SKILL_GRID_INTERFACE::Open()
{
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!g_gui || !g_gui->LoadLayout(&windows, kGridLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    // Set before the unit is bound: Close does nothing on a screen that is not open, and it has to
    // undo the layout and the camera lock when BindUnit fails.
    isOpen = true;
    if (core)
        core->Screens().LockCameraControl();
    frame = GridFind(windows, kGridFrame);
    grid = GridFind(windows, kGridWidget);
    caption = GridFind(windows, kGridCaption);
    pointsText = GridFind(windows, kGridPoints);
    // A unit already named by OnMessage wins; the active unit is asked for only when that id finds
    // no unit.
    ZPUID bound = unit;
    if (!MRVUNIT::FromId(bound) && core)
        core->GetActiveUnitId(bound);
    // Without a unit the screen closes again: it did not open.
    if (!BindUnit(bound))
    {
        Close();
        return false;
    }
    return true;
}

void GMMRV_SKILL_GRID_INTERFACE::Close()
{
    if (!isOpen)
        return;
    unit = ZPUID();
    isOpen = false;
    DestroyWindows(windows);
    frame = grid = caption = pointsText = ZPUID();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    core->Screens().UnlockCameraControl();
    // The world map shows the unit's new state at its next frame.
    core->Tell(WorldMapUpdateLeaderSelector{false});
}

bool GMMRV_SKILL_GRID_INTERFACE::BindUnit(const ZPUID& unitId)
{
    unit = unitId;
    MRVUNIT* shown = MRVUNIT::FromId(unitId);
    if (!shown || !g_gui)
        return false;
    points = shown->skillPoints;
    if (!grid.IsNull())
    {
        g_gui->SendMessage(&grid, kGridBind, reinterpret_cast<intptr_t>(shown), 0);
        g_gui->SendMessage(&grid, kGridSetPoints, points, 0);
    }
    if (!grid.IsNull())
        g_gui->SendMessage(&grid, kGridBind, reinterpret_cast<intptr_t>(shown), 0);
    RefreshPoints();
    CString text;
    if (!caption.IsNull() && GridFormat("str_skillgrid_caption", shown->name.GetText(), text))
        g_gui->SetText(&caption, text.GetText());
    return true;
}

void GMMRV_SKILL_GRID_INTERFACE::RefreshPoints()
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", points);
    CString text;
    if (g_gui && !pointsText.IsNull() && GridFormat("str_skillgrid_skillpoint", number, text))
        g_gui->SetText(&pointsText, text.GetText());
}

int32_t GMMRV_SKILL_GRID_INTERFACE::OnMessage(MESSAGE& message)
{
    SkillGridShowUnit shown;
    if (!ReadNotice(message, shown))
        return 0;
    // Kept even while the screen is closed, so that the next Open starts with this unit.
    unit = shown.unit;
    if (isOpen)
        BindUnit(shown.unit);
    return 0;
}

// The meaning of value follows the code: the new points, or an index into the unit's skill
// entries. Clicks are told apart by control instead.
int32_t GMMRV_SKILL_GRID_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return 0;
    switch (code)
    {
    case kGridPointsChanged:
        points = int32_t(value);
        RefreshPoints();
        return 0;
    case kGridNoPoints: core->Screens().ShowMessageBoxById("Msg_HLWarning", "Msg_NoGridPoints", 1, 0); return 0;
    case kGridSkillInfo: {
        MRVUNIT* shown = MRVUNIT::FromId(unit);
        ZPUID info;
        if (!shown || !core->Screens().FindInterface("SkillInfo", info))
            return 0;
        shown->UpdateStats();
        // Tested after UpdateStats, so against the list as that call leaves it. With five entries
        // 0 to 4 pass; 5, a negative index or an entry without a skill ends here.
        if (value < 0 || value >= intptr_t(shown->skills.entries.GetCount()) ||
            !shown->skills.entries[uint32_t(value)].skill)
            return 0;
        // The screen is shown before the notice goes out, because its Build places nothing while
        // it has no windows.
        core->ShowInterface("SkillInfo", false);
        core->Tell(SkillInfoShow{shown->skills.entries[uint32_t(value)].skill, shown->id});
        return 0;
    }
    default: break;
    }
    if (code != kWindowClicked)
        return 0;
    if (control == kGridAccept)
    {
        MRVUNIT* shown = MRVUNIT::FromId(unit);
        if (shown && !grid.IsNull() && g_gui && g_gui->IsWindow(&grid))
        {
            // The grid has to exist to apply its cells, so this comes before Close. Cancel closes
            // the screen without sending this message.
            g_gui->SendMessage(&grid, kGridApply, reinterpret_cast<intptr_t>(shown), 0);
            core->Tell(StatInventoryRefresh{});
            core->Tell(PartyInventoryRefresh{});
        }
        Close();
    }
    else if (control == kGridCancel)
        Close();
    else if (control == kGridHelp)
    {
        core->Tell(HelpGoto{"goto=SkillGridInterface"});
        core->ShowInterface("HelpInterface", false);
    }
    return 0;
}
