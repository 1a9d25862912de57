// The per-unit results of a battle ("ArenaEndDetailsInterface").

#include "game/screens/gmMRVArenaEndScreens.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVUnit.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

namespace {

// Lists the units of both leaders' parties in a table of name, damage, health and experience. Open
// loads the layout, asks the battle for the two leaders and hands each collected unit to FillRow,
// with row numbers running on from the first party into the second. Update then touches nothing
// but the countdown. Render parameters saved by Open are put back by Close.
constexpr const char* kDetailsLayout = "system\\MRVArenaEndDetails.rs";
constexpr int32_t kDetailsClose = 2001;
// Sits directly after the last experience cell: with 18 rows that column ends at 2600 + 17 = 2617.
// Another row would write into the countdown window.
constexpr int32_t kDetailsCountdown = 2618;
// Each entry is the window id of a column's first cell, and the row is added to it: row 3 of the
// damage column is 2200 + 3 = 2203.
constexpr int32_t kDetailsColumns[] = {2100, 2200, 2300, 2400, 2600};
constexpr uint32_t kDetailsSetColour = 35;

GMMRV_ARENA_END_DETAILS_INTERFACE s_arenaEndDetailsInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_arenaEndDetailsInterfaceScreenName(s_arenaEndDetailsInterfaceScreen,
                                                               "ArenaEndDetailsInterface");

} // namespace

using namespace ArenaEndRules;

void GMMRV_ARENA_END_DETAILS_INTERFACE::FillRow(int32_t row, MRVUNIT& unit, bool local)
{
    g_gui->SetTextById(&windows, 2100 + row, DisplayName(unit));
    const int32_t kills = int32_t(unit.battleParameters[kKills]);
    const CString damage = DamageText(TranslateText("str_nkilled", "%d (%d killed)"),
                                      int32_t(unit.battleParameters[kDamageDealt]), kills);
    g_gui->SetTextById(&windows, 2200 + row, damage.GetText());
    g_gui->SetTextByIdFormat(&windows, 2300 + row, "%d", int(unit.battleParameters[kDamageTaken]));
    // Refreshes the stats before the current and maximum hit points are read for the health cell.
    unit.UpdateStats();
    g_gui->SetTextByIdFormat(&windows, 2400 + row, "%d/%d", int(unit.hp), int(unit.GetMaxHp()));
    const int32_t share = int32_t(unit.battleParameters[kExperienceShare]);
    const int32_t bonus = int32_t(unit.battleParameters[kBonusExperience]);
    const CString experience =
        ExperienceText(share, bonus, unit.level >= unit.GetLevelCap(), TranslateText("str_levelcap", "Highest level"));
    g_gui->SetTextById(&windows, 2600 + row, experience.GetText());
    // Rows of units played on this machine keep the colours of the layout.
    if (local)
        return;
    for (int32_t column : kDetailsColumns)
        g_gui->SendMessageById(&windows, column + row, kDetailsSetColour, intptr_t(kOtherSideColour), 0);
}

bool GMMRV_ARENA_END_DETAILS_INTERFACE::Open()
{
    // A repeated Open must stop here, or it would replace the render parameters saved by the first
    // one.
    if (isOpen)
        return true;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    DestroyWindows(windows);
    // Without a GUI (a headless core) the screen opens with no windows.
    if (!g_gui)
    {
        isOpen = true;
        return true;
    }
    if (!g_gui->LoadLayout(&windows, kDetailsLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        // A failed load may have created some windows already, so they are removed before giving
        // up.
        DestroyWindows(windows);
        return false;
    }
    core->SetCursor(0);
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(savedParams);
    leaders[0] = leaders[1] = ZPUID();
    core->Battle().GetBattleResultUnit(leaders[0], leaders[1]);
    rowUnits.clear();
    for (const ZPUID& leader : leaders)
    {
        std::vector<MRVUNIT*> units;
        // Sorting happens within one party, so the second leader's units follow the first's
        // whatever their experience. A leader that is not found yields an empty list and no rows.
        CollectDetailUnits(MRVUNIT::FromId(leader), core->Battle().battleUnits, units);
        for (MRVUNIT* unit : units)
            if (rowUnits.size() < size_t(kRows))
            {
                // The size before the push is the new unit's row, which keeps rowUnits[n] in step
                // with table row n. Once 18 rows are filled, further units are left out.
                FillRow(int32_t(rowUnits.size()), *unit, core->IsLocalUnit(unit));
                rowUnits.push_back(unit->id);
            }
    }
    ZPUID countdown;
    g_gui->FindById(&countdown, &windows, kDetailsCountdown);
    if (!countdown.IsNull())
        g_gui->ShowWindow(&countdown, core->networkGame != 0 ? kShowWindow : kHideWindow);
    isOpen = true;
    return true;
}

void GMMRV_ARENA_END_DETAILS_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui || core->networkGame == 0)
        return;
    // Negative time is shown as 0, and the cast drops the fraction: 4.9 seconds left reads "4".
    const float left = core->Battle().arenaExitCountdown > 0.0f ? core->Battle().arenaExitCountdown : 0.0f;
    g_gui->SetTextByIdFormat(&windows, kDetailsCountdown, "%d", int(left));
}

int32_t GMMRV_ARENA_END_DETAILS_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (isOpen && core && code == kWindowClicked && control == kDetailsClose)
        core->Screens().CloseInterface("ArenaEndDetailsInterface");
    return 0;
}

void GMMRV_ARENA_END_DETAILS_INTERFACE::Close()
{
    const bool wasOpen = isOpen;
    DestroyWindows(windows);
    // Guards against a Close without an Open, which would otherwise apply parameters that were
    // never saved.
    if (wasOpen)
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->SetRenderParams(savedParams, false);
    rowUnits.clear();
    isOpen = false;
}
