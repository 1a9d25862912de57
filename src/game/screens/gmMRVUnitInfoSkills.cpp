// The unit card's stat reference (each primary stat with the derived stats
// whose formulas use it) and its skill page (skill-grid points with a reset
// of what was spent while the card is open, and the upgrade lock).

#include "game/screens/gmMRVUnitInfo.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_text_params.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kRefRowLayout = "system\\MRVUnitInfoStatRef.rs";
// Stat indexes below this are the primary ones and the derived stats follow them up to
// MRV_STAT_COUNT; PlanStatReference relies on that order.
constexpr int32_t kRefPrimaryStats = 5;
constexpr int32_t kRefValueChild = 7201;
constexpr int32_t kRefIconChild = 7202;
constexpr int32_t kRefSkillPage = 2;

enum : int32_t
{
    kSkillUpgradePanel = 7303,
    kSkillUpgradeButton = 7305,
    kSkillPointsPanel = 7306,
    kSkillLockPanel = 7308,
    kSkillLeaderPanel = 7309,
};

// A null window id or a missing g_gui is ignored, so callers can pass the result of Control()
// without checking it.
void RefShow(const ZPUID& window, bool shown)
{
    if (g_gui && !window.IsNull())
        g_gui->ShowWindow(&window, shown ? kShowWindow : kHideWindow);
}

void RefEnable(const ZPUID& window, bool enabled)
{
    // The message argument is inverted: 1 disables the window, so enabled becomes 0.
    if (g_gui && !window.IsNull())
        g_gui->SendMessage(&window, kWindowDisable, enabled ? 0 : 1, 0);
}

} // namespace

// --- Skill snapshots ---

void TakeSkillSnapshot(std::vector<UnitSkillSnapshot>& snapshots, const MRVUNIT& unit)
{
    // The first snapshot of a unit wins. Taking it again after points were spent would move the
    // baseline and leave nothing to reset to.
    if (FindSkillSnapshot(snapshots, unit.id))
        return;
    UnitSkillSnapshot snapshot;
    snapshot.unit = unit.id;
    snapshot.points = unit.skillPoints;
    // Costs are saved by position, without any skill id, so a restore is right only while the
    // existing entries keep their order.
    for (const MRVUNITSKILL& entry : unit.skills.entries)
        snapshot.costs.push_back(entry.cost);
    snapshots.push_back(std::move(snapshot));
}

// The result points into the vector, so it must not be kept across a TakeSkillSnapshot call, which
// may reallocate the storage.
const UnitSkillSnapshot* FindSkillSnapshot(const std::vector<UnitSkillSnapshot>& snapshots, const ZPUID& unit)
{
    for (const UnitSkillSnapshot& snapshot : snapshots)
        if (snapshot.unit == unit)
            return &snapshot;
    return nullptr;
}

// Returns -1 and leaves the unit alone when it has no snapshot, otherwise the number of costs put
// back. Zero still means the points and stats were refreshed. The snapshot is kept, so a unit can
// be reset repeatedly.
int32_t RestoreSkillSnapshot(const std::vector<UnitSkillSnapshot>& snapshots, MRVUNIT& unit)
{
    const UnitSkillSnapshot* snapshot = FindSkillSnapshot(snapshots, unit.id);
    if (!snapshot)
        return -1;
    unit.skillPoints = snapshot->points;
    int32_t changed = 0;
    // The table may have grown since: only the entries the snapshot holds
    // go back.
    const size_t count = std::min<size_t>(unit.skills.entries.GetCount(), snapshot->costs.size());
    for (size_t i = 0; i < count; ++i)
    {
        MRVUNITSKILL& entry = unit.skills.entries[uint32_t(i)];
        if (entry.cost != snapshot->costs[i])
        {
            entry.cost = snapshot->costs[i];
            ++changed;
        }
    }
    // The revision moves by the number of changed entries: three restored costs take 7 to 10, and
    // a restore that changes no cost leaves it as it was.
    unit.skills.revision += uint32_t(changed);
    // The flag is raised before UpdateStats, so that call already sees the unit marked as changed.
    unit.statsDirty = true;
    unit.UpdateStats();
    return changed;
}

// --- Stat reference ---

std::vector<StatReferenceRow> PlanStatReference()
{
    std::vector<StatReferenceRow> rows;
    for (int32_t p = 0; p < kRefPrimaryStats; ++p)
    {
        int32_t line = 0;
        // The header row leaves its primary field unset; StatReferenceText takes a negative
        // primary as the sign of a header.
        StatReferenceRow primary;
        primary.stat = p;
        primary.column = p;
        primary.line = line++;
        rows.push_back(primary);
        for (int32_t d = kRefPrimaryStats; d < MRV_STAT_COUNT; ++d)
        {
            const MRVSTATFORMULA& formula = StatFormulaTable[d];
            // At most two pairs are read, whatever count says; StatReferenceText applies the same
            // limit.
            for (uint32_t i = 0; i < formula.count && i < 2; ++i)
                if (formula.pairs[i].stat == p)
                {
                    StatReferenceRow derived;
                    derived.stat = d;
                    derived.primary = p;
                    derived.column = p;
                    derived.line = line++;
                    rows.push_back(derived);
                }
        }
    }
    return rows;
}

// A header row shows the stat's own value. A derived row shows only the share that its column's
// primary adds, not the derived stat's total.
CString StatReferenceText(const StatReferenceRow& row, const MRVUNIT& unit)
{
    const MRVSTATS& stats = unit.stats;
    if (row.primary < 0)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%d", stats.GetDerived(row.stat));
        return CString(text);
    }
    CString text(TranslateText("strUnitInfoNoStat", ""));
    if (row.stat < 0 || row.stat >= MRV_STAT_COUNT)
        return text;
    const MRVSTATFORMULA& formula = StatFormulaTable[row.stat];
    for (uint32_t i = 0; i < formula.count && i < 2; ++i)
    {
        const MRVSTATFORMULA::PAIR& pair = formula.pairs[i];
        if (pair.stat != row.primary || pair.mod < 0 || pair.mod >= MRV_STAT_MOD_COUNT)
            continue;
        // Modifiers are in hundredths: a stat of 30 with a modifier of 50 gives 1500, shown as 15.
        // The product is taken in 64 bits, and a zero product keeps the placeholder text.
        const int64_t product = int64_t(stats.stats[pair.stat]) * stats.mods[pair.mod];
        if (product != 0)
            text = FloatToText(float(double(product) * 0.01), 0);
    }
    return text;
}

void GMMRV_UNIT_INFO_INTERFACE::BuildStatReference(const ZPUID& container)
{
    // Only the row records are dropped here; the windows behind them stay in the card's own list.
    statRows.clear();
    if (!g_gui)
        return;
    RECT area{0, 0, 0, 0};
    g_gui->GetClientRect(&container, &area);
    // The row is copied because its window ids are filled in below before it is stored.
    for (StatReferenceRow row : PlanStatReference())
    {
        CDynamicArray<ZPUID> built;
        if (!g_gui->LoadLayout(&built, kRefRowLayout, ScreenWindowCallback(*this), &container, 0) ||
            built.GetCount() == 0)
        {
            // A failed row is cleaned up and ends the build; rows already placed stay in statRows
            // and are still filled.
            DestroyWindows(built);
            break;
        }
        row.row = built[0];
        g_gui->FindById(&row.value, &built, kRefValueChild);
        g_gui->FindById(&row.icon, &built, kRefIconChild);
        RECT size{0, 0, 0, 0};
        g_gui->GetWindowRect(&row.row, &size);
        const int32_t width = int32_t(size.right - size.left);
        const int32_t height = int32_t(size.bottom - size.top);
        g_gui->MoveWindow(&row.row, int32_t(area.left) + width * row.column, int32_t(area.top) + height * row.line);
        if (!row.icon.IsNull())
        {
            char picture[128];
            std::snprintf(picture, sizeof picture, "Resources/Interface/Icons/stats/%s.t",
                          MRVSTATS::GetStatName(row.stat).name.GetText());
            g_gui->SendMessage(&row.icon, kWindowPicture, reinterpret_cast<intptr_t>(picture), 0);
        }
        // The rows are children of the card's windows: the card destroys them
        // with its own list.
        for (const ZPUID& window : built)
            windows.Add(window);
        statRows.push_back(row);
    }
}

void GMMRV_UNIT_INFO_INTERFACE::FillStatReference(MRVUNIT& unit)
{
    // Stats are brought up to date first, since the row texts read them directly.
    unit.UpdateStats();
    if (!g_gui)
        return;
    for (const StatReferenceRow& row : statRows)
        if (!row.value.IsNull())
            g_gui->SetText(&row.value, StatReferenceText(row, unit).GetText());
}

// --- Skill page ---

bool GMMRV_UNIT_INFO_INTERFACE::SkillsMayChange() const
{
    // The reset button, the grid and ResetSkills all use this test, so what the page offers
    // matches what the action accepts.
    const GMMRVCORE* core = GMMRVCORE::Get();
    return !holder.IsNull() && core && core->gameMode != MRV_GAME_MODE_ARENA;
}

bool GMMRV_UNIT_INFO_INTERFACE::IsUpgradeLocked(const MRVUNIT& unit)
{
    // A race leader counts as locked whatever lockedProfile says, so clearing that flag does not
    // unlock one.
    return unit.lockedProfile || (unit.desc && unit.desc->race_leader);
}

void GMMRV_UNIT_INFO_INTERFACE::SetSkillPointsLabel(int32_t points)
{
    const char* format = TranslateText("str_skillgrid_skillpoint", "");
    if (!g_gui || pointsLabel.IsNull() || !format || !*format)
        return;
    char text[256];
    std::snprintf(text, sizeof text, "%d", points);
    CString out;
    // The text is the format with its one integer placeholder filled.
    const char* mark = std::strstr(format, "%d");
    // The number is spliced in by hand rather than passing the translated text to printf, so other
    // percent signs in it are copied as they are. "Points: %d left" with 5 gives "Points: 5 left".
    if (mark)
    {
        out = CString(std::string(format, size_t(mark - format)).c_str());
        out += text;
        out += mark + 2;
    }
    else
        out = format;
    g_gui->SetText(&pointsLabel, out.GetText());
}

void GMMRV_UNIT_INFO_INTERFACE::UpdateResetButton(MRVUNIT* unit)
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    const bool leader = unit && unit->desc && unit->desc->race_leader;
    const bool shown = unit && page == kRefSkillPage && leader && core && core->IsLocalUnit(unit) && SkillsMayChange();
    RefShow(resetButton, shown);
    if (!shown)
        return;
    const UnitSkillSnapshot* snapshot = FindSkillSnapshot(snapshots, unit->id);
    // Enabled only if points were spent since the snapshot: 3 left of 5 enables it, 5 of 5 does
    // not.
    RefEnable(resetButton, snapshot && unit->skillPoints < snapshot->points);
}

void GMMRV_UNIT_INFO_INTERFACE::FillSkillPage(MRVUNIT* unit)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    // Called before the null check, so that a missing unit still hides the reset button.
    UpdateResetButton(unit);
    if (!unit || !g_gui)
        return;
    if (!skillGrid.IsNull())
        g_gui->SendMessage(&skillGrid, 45000, reinterpret_cast<intptr_t>(unit), 0);
    const bool leader = unit->desc && unit->desc->race_leader;
    if (leader)
    {
        if (core && core->IsLocalUnit(unit) && !holder.IsNull())
        {
            const bool mayChange = SkillsMayChange();
            // When changes are barred the grid is told 0 points, while the label below still shows
            // the real count.
            if (!skillGrid.IsNull())
                g_gui->SendMessage(&skillGrid, 45001, mayChange ? unit->skillPoints : 0, 0);
            RefEnable(skillGrid, mayChange);
            SetSkillPointsLabel(unit->skillPoints);
        }
        else
        {
            if (!skillGrid.IsNull())
                g_gui->SendMessage(&skillGrid, 45001, 0, 0);
            RefShow(Control(kSkillPointsPanel), false);
            RefEnable(skillGrid, false);
        }
        RefShow(Control(kSkillLeaderPanel), false);
        RefShow(Control(kSkillLockPanel), false);
        // Leaders stop here, so UpdateUpgradeButton never runs for them from this method and the
        // panels just hidden stay hidden.
        return;
    }
    RefEnable(skillGrid, false);
    if (!skillGrid.IsNull())
        g_gui->SendMessage(&skillGrid, 45001, 0, 0);
    RefShow(Control(kSkillPointsPanel), false);
    UpdateUpgradeButton(*unit, false);
}

// With showPanel false this can hide panels but never show them; a panel that needs no hiding
// keeps its current state.
void GMMRV_UNIT_INFO_INTERFACE::UpdateUpgradeButton(MRVUNIT& unit, bool showPanel)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return;
    const MRV_PLAYSIDE* side = unit.GetPlayside();
    // Unlike SkillsMayChange, this bars the arena only in a network game, and bars a starting
    // battle there too.
    const bool networkBlocked =
        core->networkGame != 0 && (core->gameMode == MRV_GAME_MODE_ARENA || core->gameMode == MRV_GAME_MODE_START_BATTLE);
    const bool allowed = side && core->IsLocalSide(side) && !holder.IsNull() && !networkBlocked;
    const bool upgrade = !core->GetUnitUpgradeName(unit.side.GetText(), unit.desc).IsEmpty();
    const bool locked = IsUpgradeLocked(unit);
    const ZPUID panel = Control(kSkillLockPanel);
    if (!allowed)
        RefShow(panel, false);
    else if (showPanel)
        RefShow(panel, true);
    const ZPUID button = Control(kSkillUpgradeButton);
    const ZPUID upgradePanel = Control(kSkillUpgradePanel);
    const char* text = "str_btn_unlock_disabled";
    const char* tip = "tips_btn_unlock_disabled";
    if (upgrade)
    {
        text = locked ? "str_btn_locked" : "str_btn_unlocked";
        tip = locked ? "tips_btn_locked" : "tips_btn_unlocked";
        if (locked)
            RefShow(upgradePanel, false);
        else if (showPanel)
            RefShow(upgradePanel, true);
    }
    else
        RefShow(upgradePanel, false);
    if (!button.IsNull())
    {
        g_gui->SetText(&button, TranslateText(text, ""));
        g_gui->SetTooltip(&button, TranslateText(tip, ""));
    }
    // The lock state does not matter here: a locked unit must keep a working button so that it can
    // be unlocked.
    RefEnable(button, upgrade);
}

void GMMRV_UNIT_INFO_INTERFACE::OnUpgradeButton()
{
    MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!unit || !core)
        return;
    if (g_gui)
        g_gui->HideTooltip();
    // Without an upgrade the button is disabled: nothing to lock or unlock.
    if (core->GetUnitUpgradeName(unit->side.GetText(), unit->desc).IsEmpty())
        return;
    // Locking takes effect at once, without a question.
    if (!IsUpgradeLocked(*unit))
    {
        unit->lockedProfile = true;
        UpdateUpgradeButton(*unit, true);
        return;
    }
    // Below the upgrade level, unlocking is a plain flag change. At level 2 with upgrade_level 3
    // the flag is cleared at once; at level 3 the player is asked first, because OnUnlockAnswer
    // also upgrades the unit.
    if (unit->level < unit->Desc().upgrade_level)
    {
        unit->lockedProfile = false;
        UpdateUpgradeButton(*unit, true);
        return;
    }
    if (windows.GetCount() > 0)
        core->Screens().ShowMessageBoxFor("Msg_HLWarning", "str_unlock_warning", 2, windows[0]);
}

void GMMRV_UNIT_INFO_INTERFACE::OnUnlockAnswer()
{
    // The unit is looked up again by id, as it may have gone while the question was open.
    MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
    if (!unit)
        return;
    // The lock is cleared before the upgrade is tried and stays cleared if Upgrade fails; then
    // only the button needs refreshing.
    unit->lockedProfile = false;
    if (unit->Upgrade(false, true))
    {
        FillPartyButtons();
        SelectPage(kRefSkillPage);
        FillCard();
    }
    else
        UpdateUpgradeButton(*unit, true);
}

void GMMRV_UNIT_INFO_INTERFACE::NotifySkillChange()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    core->Tell(StatInventoryRefresh{});
    core->Tell(PartyInventoryRefresh{});
    core->Tell(WorldMapUpdateLeaderSelector{false});
}

void GMMRV_UNIT_INFO_INTERFACE::ResetSkills()
{
    MRVUNIT* unit = MRVUNIT::FromId(shownUnit);
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!unit || !core || !SkillsMayChange())
        return;
    // The result is not needed: with no snapshot the unit is unchanged and the steps below only
    // refresh.
    RestoreSkillSnapshot(snapshots, *unit);
    // The unit is marked after the restore, and only in a network game during the local turn.
    if (core->networkGame != 0 && core->Net_IsLocalTurn())
        core->Net_MarkObjectChanged(unit->id);
    FillCard();
    NotifySkillChange();
}
