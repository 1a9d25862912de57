// The battle HUD's bottom pane: one "uniticon3" panel per unit, the slots of
// the living and the fallen group, the slides and cross-fades between them,
// the divider behind the acting unit and the pane switch.

#include "game/screens/gmMRVArenaHud.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace {

// Lays out and animates the row of unit panels at the bottom of the battle HUD. LayOutSlots
// measures the windows and ComputeSlots turns that into places; StepPanels gives panels their
// order, target and kind of motion; SlidePanels moves or fades the windows; OrderPanels stacks
// them. RunPanelFrame runs these steps in that order after UpdateUnitPanels has matched the panels
// to the units. SetBottomPane flips paneFallen and rebuilds the row, so the living and the fallen
// change places.
constexpr float kEnlarge = 1.2f;
constexpr int32_t kEnlargedWidth = int32_t(64 * kEnlarge);
constexpr int32_t kEnlargedHeight = int32_t(128 * kEnlarge);
// The fractions are cut off: 64 by 128 becomes 76 by 153 and the top rises by 25, so the enlarged
// panel still ends 128 below the template's top.
constexpr int32_t kEnlargedRaise = int32_t(128 * (kEnlarge - 1.0f));
constexpr int32_t kDividerY = 768;
constexpr int32_t kPanelIdBase = 2000;
constexpr int32_t kSideMine = 0x1512;
constexpr int32_t kSideOther = 0x1502;
constexpr const char* kPanelFont = "Times_18_border";
constexpr const char* kPanelTooltip = "tips_RBCUnitInfo";
constexpr const char* kSwitchAlive = "resources\\Interface\\arena\\bottom_panel_right_side_alive.t";
constexpr const char* kSwitchDead = "resources\\Interface\\arena\\bottom_panel_right_side_dead.t";
// While one of these is open, OrderPanels leaves the drawing order alone, so the panels are not
// raised over it.
constexpr const char* kCoveringScreens[] = {"UnitInfoInterface",    "GameMenuInterface", "HelpInterface",
                                            "GameMenuMplInterface", "SaveGameInterface", "LoadGameInterface",
                                            "ItemInfo"};

RECT MoveRect(const RECT& r, int32_t x, int32_t y)
{
    return RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// An index outside the list gives an empty rectangle. The sign is tested before the cast to
// size_t.
RECT SlotAt(const std::vector<RECT>& slots, int32_t index)
{
    return index >= 0 && size_t(index) < slots.size() ? slots[size_t(index)] : RECT{0, 0, 0, 0};
}

} // namespace

// Places the living from the template rightwards and the fallen from the switch leftwards. Panels
// move closer together when the row is short of room: 10 living in 400 pixels get a step of 40,
// unless the base width is smaller still. Negative counts are taken as zero.
ArenaPanelSlots GMMRV_ARENA_INTERFACE::ComputeSlots(int32_t living, int32_t fallen, int32_t available,
                                                    int32_t templateX, int32_t templateY, int32_t templateWidth,
                                                    int32_t switchLeft)
{
    ArenaPanelSlots out;
    living = std::max(living, 0);
    fallen = std::max(fallen, 0);
    if (available < 200)
        available = templateWidth;
    // No living unit still divides by one.
    const int32_t step = std::min(available / std::max(living, 1), kBasePanelWidth);
    // 1.0 means panels side by side, less means they overlap. StepPanels divides by this to size
    // the gap after the acting unit.
    out.overlap = double(step) / double(kBasePanelWidth);
    // The fallen get places in this row too, because UpdateUnitPanels picks a place by the count
    // of all panels. The step above is still shared out among the living alone.
    const int32_t livingSlots = living + fallen;
    for (int32_t i = 0; i < livingSlots; ++i)
    {
        if (i == 0)
            out.living.push_back(RECT{templateX, templateY - kEnlargedRaise, templateX + kEnlargedWidth,
                                      templateY - kEnlargedRaise + kEnlargedHeight});
        else
        {
            const int32_t x = templateX + kEnlargedWidth + (i - 1) * step;
            out.living.push_back(RECT{x, templateY, x + kBasePanelWidth, templateY + kBasePanelHeight});
        }
    }
    if (fallen > 0)
    {
        // Rounds up, where the living step rounds down: 250 pixels for 7 fallen give 36, not 35.
        const int32_t fallenStep = std::min((available + fallen - 1) / fallen, kBasePanelWidth);
        for (int32_t i = 0; i < fallen; ++i)
        {
            const int32_t x = switchLeft - kBasePanelWidth - i * fallenStep;
            out.fallen.push_back(RECT{x, templateY, x + kBasePanelWidth, templateY + kBasePanelHeight});
        }
    }
    return out;
}

// Moves the four edges in a straight line from current to target. current has to stay the starting
// place for the whole slide: from 100 to 200, a time of 0.125 out of 0.5 gives 125.
RECT GMMRV_ARENA_INTERFACE::SlideRect(const RECT& current, const RECT& target, float time, float duration)
{
    // A slide of no length is over at once.
    if (!(duration > 0.0f) || time >= duration)
        return target;
    const float f = std::max(time, 0.0f) / duration;
    auto lerp = [f](int32_t a, int32_t b) { return a + int32_t(float(b - a) * f); };
    return RECT{lerp(current.left, target.left), lerp(current.top, target.top), lerp(current.right, target.right),
                lerp(current.bottom, target.bottom)};
}

// Gives one step of a fade lasting 1.0: out during the first half, in during the second. The
// caller passes the time before dt is added and adds dt itself afterwards. At 0.25 the opacity is
// 127, halfway down.
ArenaCrossFadeStep GMMRV_ARENA_INTERFACE::CrossFade(float time, float dt)
{
    ArenaCrossFadeStep out;
    const float next = time + dt;
    if (time < 0.5f)
    {
        if (next < 0.5f)
            out.opacity = time <= 0.0f ? 255 : std::clamp(int32_t(255.0f - 510.0f * time), 0, 255);
        else
        {
            // The step that crosses the middle is fully transparent, so the move to the new place
            // is not seen. From 0.48 with a dt of 0.04 the jump comes here; even a very long dt
            // cannot skip it, as done needs a time of 1.0 on a later call.
            out.opacity = 0;
            out.jump = true;
        }
    }
    else if (time < 1.0f)
        out.opacity = std::clamp(int32_t((time - 0.5f) * 510.0f), 0, 255);
    else
    {
        out.opacity = 255;
        out.done = true;
    }
    return out;
}

bool GMMRV_ARENA_INTERFACE::IsCoveredByScreen() const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    for (const char* name : kCoveringScreens)
        if (core->Screens().IsInterfaceOpen(name))
            return true;
    return false;
}

// The index holds until panels are added or removed; -1 means the unit has no panel.
int32_t GMMRV_ARENA_INTERFACE::FindPanel(const ZPUID& unit) const
{
    for (uint32_t i = 0; i < panels.GetCount(); ++i)
        if (panels[i].unit == unit)
            return int32_t(i);
    return -1;
}

void GMMRV_ARENA_INTERFACE::LayOutSlots()
{
    CDynamicArray<ZPUID> units;
    CollectBattleUnits(units);
    int32_t living = 0;
    int32_t fallen = 0;
    for (const ZPUID& id : units)
        if (const MRVUNIT* unit = MRVUNIT::FromId(id))
            (unit->hp > 0 ? living : fallen) += 1;
    // Rectangles of windows that are absent stay zero. With none of them the step and the overlap
    // come out as 0, which StepPanels allows for.
    RECT pane{0, 0, 0, 0};
    RECT frame{0, 0, 0, 0};
    RECT templ{0, 0, 0, 0};
    if (g_gui)
    {
        if (!switchWindow.IsNull())
            g_gui->GetWindowRect(&switchWindow, &pane);
        if (!frameWindow.IsNull())
            g_gui->GetWindowRect(&frameWindow, &frame);
        if (!templateWindow.IsNull())
            g_gui->GetWindowRect(&templateWindow, &templ);
    }
    // The room between the frame and the switch, less one panel width. It may be negative;
    // ComputeSlots then falls back to the template's width.
    const int32_t available = int32_t(pane.left - frame.right) - kBasePanelWidth;
    slots = ComputeSlots(living, fallen, available, int32_t(templ.left), int32_t(templ.top),
                         int32_t(templ.right - templ.left), int32_t(pane.left));
}

void GMMRV_ARENA_INTERFACE::DestroyPanels()
{
    if (g_gui)
        for (uint32_t i = panels.GetCount(); i-- > 0;)
            if (!panels[i].window.IsNull() && g_gui->IsWindow(&panels[i].window))
                g_gui->SendMessage(&panels[i].window, kWindowClose, 0, 0);
    panels.RemoveAll();
    // markedPanel is an index into the list just emptied.
    markedPanel = -1;
}

namespace {

ZPUID CreatePanelWindow(const RECT& rect, int32_t index, const MRVUNIT& unit, const CString& localSide,
                        WindowCallback callback, bool added)
{
    ZPUID out;
    if (!g_gui)
        return out;
    const int32_t window = g_gui->CreateWindow("uniticon3", "", 0, int32_t(rect.left), int32_t(rect.top),
                                               int32_t(rect.right - rect.left), int32_t(rect.bottom - rect.top), 0);
    // The caller gets a null id and still keeps the panel's record, so users of a panel must test
    // its window.
    if (window <= 0)
        return out;
    g_gui->SetFontByIndex(window, kPanelFont);
    g_gui->SetTooltipTextIdByIndex(window, kPanelTooltip);
    if (added)
    {
        g_gui->SendMessageByIndex(window, 9619, reinterpret_cast<intptr_t>("resource_action"), 0);
        g_gui->SendMessageByIndex(window, 9634, 0, 0);
    }
    else
    {
        g_gui->SendMessageByIndex(window, 9630, 0, 0);
        g_gui->SendMessageByIndex(window, 131, 1, 0);
    }
    const bool mine = unit.side.EqualNoCase(localSide.GetText());
    g_gui->SendMessageByIndex(window, 9624, mine ? kSideMine : kSideOther, 0);
    ZPUID id = unit.id;
    g_gui->SendMessageByIndex(window, 10203, reinterpret_cast<intptr_t>(&id), 0);
    g_gui->SendMessageByIndex(window, 9616, 6, 0);
    // The index is the panel's place in the list at creation: the third panel gets 2002.
    g_gui->SetWindowIdByIndex(window, kPanelIdBase + index);
    if (callback)
        g_gui->SetCallbackByIndex(window, callback, 0);
    g_gui->GetWindowUid(&out, window);
    return out;
}

} // namespace

// Throws the row away and builds it anew with one panel per unit, each starting in one place and
// sliding to another. paneFallen must already hold the pane to be shown.
void GMMRV_ARENA_INTERFACE::RebuildUnitPanels()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return;
    LayOutSlots();
    DestroyPanels();
    CDynamicArray<ZPUID> units;
    CollectBattleUnits(units);
    ZPUID attackerId;
    ZPUID defenderId;
    core->Battle().GetBattleResultUnit(attackerId, defenderId);
    const MRVUNIT* attacker = MRVUNIT::FromId(attackerId);
    const MRVUNIT* defender = MRVUNIT::FromId(defenderId);
    CString localSide;
    // The side counted as ours is the attacker's if that unit is local, otherwise the defender's.
    if (attacker && core->IsLocalUnit(attacker))
        localSide = attacker->side;
    else if (defender)
        localSide = defender->side;
    const int32_t leaderIds[2] = {1016, 1017};
    const MRVUNIT* leaders[2] = {attacker, defender};
    for (int32_t i = 0; i < 2; ++i)
    {
        const ZPUID window = Control(leaderIds[i]);
        if (!window.IsNull() && leaders[i] && leaders[i]->desc)
            g_gui->SendMessage(&window, kWindowPicture, reinterpret_cast<intptr_t>(leaders[i]->desc->icon.GetText()),
                               0);
    }
    RECT switchPlace{0, 0, 0, 0};
    if (!switchWindow.IsNull())
        g_gui->GetWindowRect(&switchWindow, &switchPlace);
    int32_t nextLiving = 0;
    int32_t nextFallen = 0;
    for (const ZPUID& id : units)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit)
            continue;
        ArenaUnitPanel panel;
        panel.unit = id;
        const bool fallen = unit->hp <= 0;
        // Set now so that StepPanels does not take a long-dead unit for one that has just fallen
        // and start a cross-fade.
        panel.fallen = fallen;
        const RECT slot = fallen ? SlotAt(slots.fallen, nextFallen++) : SlotAt(slots.living, nextLiving++);
        // One pixel beyond the left edge of the screen: a panel 64 wide goes to x -65 and ends at
        // -1.
        const RECT offscreen = MoveRect(slot, -1 - int32_t(slot.right - slot.left), int32_t(slot.top));
        const RECT intoSwitch = MoveRect(slot, int32_t(switchPlace.left), int32_t(switchPlace.top));
        if (!fallen)
        {
            // The living come and go by the left edge, the fallen by the switch. The group not
            // shown slides out and loses its windows in SlidePanels.
            panel.current = paneFallen ? slot : offscreen;
            panel.target = paneFallen ? offscreen : slot;
        }
        else
        {
            panel.current = paneFallen ? intoSwitch : slot;
            panel.target = paneFallen ? slot : intoSwitch;
        }
        // A motion of 0 is rest, 1 a slide and 2 a cross-fade; time counts from the start of the
        // motion.
        panel.motion = 1;
        panel.time = 0.0f;
        panel.window = CreatePanelWindow(panel.current, int32_t(panels.GetCount()), *unit, localSide,
                                         ScreenWindowCallback(*this), false);
        panels.Add(panel);
    }
    // Replaces the list-order places used above with turn-order targets before the first frame is
    // drawn.
    StepPanels();
    for (const ArenaUnitPanel& panel : panels)
        if (!panel.window.IsNull())
            g_gui->SetWindowRect(&panel.window, &panel.current, 0);
    OrderPanels();
    // -1 tells SlidePanels to hide the divider until StepPanels finds the acting panel. -16 is a
    // real target, which puts the window at x -32.
    dividerTarget = paneFallen ? -16 : -1;
    if (dividerWindow >= 0)
        g_gui->ShowWindowByIndex(dividerWindow, kShowWindow);
}

void GMMRV_ARENA_INTERFACE::UpdateUnitPanels()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui)
        return;
    CDynamicArray<ZPUID> units;
    CollectBattleUnits(units);
    // Compares counts before looking for units without a panel, so the search is skipped in most
    // frames of a settled battle.
    if (units.GetCount() > panels.GetCount())
    {
        LayOutSlots();
        for (const ZPUID& id : units)
        {
            const MRVUNIT* unit = MRVUNIT::FromId(id);
            if (!unit || FindPanel(id) >= 0)
                continue;
            ArenaUnitPanel panel;
            panel.unit = id;
            panel.current = SlotAt(slots.living, int32_t(panels.GetCount()));
            panel.target = panel.current;
            panel.window = CreatePanelWindow(panel.current, int32_t(panels.GetCount()), *unit, CString(),
                                             ScreenWindowCallback(*this), true);
            panels.Add(panel);
        }
    }
    // Units that died out of the battle or vanished between frames leave.
    for (uint32_t i = panels.GetCount(); i-- > 0;)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(panels[i].unit);
        if (!unit || unit->removed)
        {
            if (!panels[i].window.IsNull() && g_gui->IsWindow(&panels[i].window))
                g_gui->SendMessage(&panels[i].window, kWindowClose, 0, 0);
            // The loop runs backwards, so a removal does not shift the panels still to be checked.
            panels.RemoveAt(i);
            // Keeps the mark on the same panel: with 4 marked, removing 2 makes it 3, and removing
            // 4 clears it.
            if (markedPanel == int32_t(i))
                markedPanel = -1;
            else if (markedPanel > int32_t(i))
                --markedPanel;
        }
    }
    for (ArenaUnitPanel& panel : panels)
    {
        MRVUNIT* unit = MRVUNIT::FromId(panel.unit);
        if (!unit || panel.window.IsNull())
            continue;
        // The values are sent on every pass, without comparing them with the last ones sent.
        g_gui->SendMessage(&panel.window, 10202, unit->hp, 0);
        g_gui->SendMessage(&panel.window, 10205, unit->GetMaxHp(), 0);
        g_gui->SendMessage(&panel.window, 9614, unit->level, 0);
    }
}

// Decides where panels belong and which motion starts, but moves no window; SlidePanels does that.
// It compares the units with the state stored in the panels by the previous pass, so that state is
// updated last.
void GMMRV_ARENA_INTERFACE::StepPanels()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return;
    const ZPUID active = core->arenaScene.GetActiveUnit();
    // Order: living units in the turn queue's order, then the fallen in the
    // battle's list order.
    int32_t order = 0;
    int32_t activeOrder = -1;
    for (const ZPUID& id : core->arenaScene.Units)
    {
        // A unit without a panel takes no order number and so leaves no gap in the row.
        const int32_t index = FindPanel(id);
        const MRVUNIT* unit = MRVUNIT::FromId(id);
        if (index < 0 || !unit || unit->hp <= 0)
            continue;
        if (id == active)
            activeOrder = order;
        panels[uint32_t(index)].order = order++;
    }
    for (ArenaUnitPanel& panel : panels)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(panel.unit);
        if (!unit || unit->hp <= 0)
            panel.order = order++;
    }
    // The gap grows as the panels overlap more: 32 at an overlap of 1.0, 64 at 0.5. The test
    // avoids dividing by the zero of an unmeasured row.
    const int32_t shift = slots.overlap > 0.0 ? int32_t(32.0 / slots.overlap) : 0;
    auto livingTarget = [&](const ArenaUnitPanel& panel) {
        RECT r = SlotAt(slots.living, panel.order);
        // Panels after the acting one move right to make room for the divider. Without a living
        // acting unit activeOrder is -1 and nothing shifts.
        if (activeOrder >= 0 && panel.order > activeOrder)
        {
            r.left += shift;
            r.right += shift;
        }
        return r;
    };
    int32_t fallenIndex = 0;
    for (ArenaUnitPanel& panel : panels)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(panel.unit);
        if (!unit)
            continue;
        if (unit->removed)
            panel.active = false;
        const bool living = unit->hp > 0;
        // A revived unit fades over to its living place, once any earlier motion has ended.
        if (living && panel.fallen && panel.motion == 0)
        {
            if (!paneFallen)
                panel.target = livingTarget(panel);
            panel.motion = 2;
            panel.time = 0.0f;
            panel.fallen = false;
        }
        else if (panel.active && panel.motion == 0 &&
                 (panel.unit != active || panel.turnCounter != int32_t(unit->turnCounter)))
        {
            // The panel's turn is over, either because another unit acts or because the same one
            // began a new turn, which the turn counter shows. It fades to its new place in the
            // queue instead of sliding.
            if (!paneFallen && living)
                panel.target = livingTarget(panel);
            panel.motion = 2;
            panel.time = 0.0f;
        }
        if (living && !paneFallen)
        {
            const RECT target = livingTarget(panel);
            // A cross-fade keeps the target it started with; other panels follow the queue on
            // every pass.
            if (panel.motion != 2)
            {
                panel.target = target;
                if (!SameRect(target, panel.current))
                {
                    // A slide already running keeps its time. Resetting it on each pass would hold
                    // the panel at its start.
                    if (panel.motion != 1)
                    {
                        panel.motion = 1;
                        panel.time = 0.0f;
                    }
                }
                else
                    panel.motion = 0;
            }
            if (panel.order == activeOrder)
                dividerTarget = int32_t(panel.target.right);
        }
        if (!living)
        {
            // A unit that has just died starts its fade at once, even in the middle of a slide.
            if (!panel.fallen)
            {
                panel.motion = 2;
                panel.time = 0.0f;
                panel.fallen = true;
            }
            if (paneFallen)
                panel.target = SlotAt(slots.fallen, fallenIndex);
            // Counted in the living pane as well, so the index depends on the list and not on the
            // pane shown.
            ++fallenIndex;
        }
        // Stored for the next pass, whose test for a finished turn reads both values.
        panel.turnCounter = int32_t(unit->turnCounter);
        panel.active = panel.unit == active;
    }
}

void GMMRV_ARENA_INTERFACE::SlidePanels(float dt)
{
    if (!g_gui)
        return;
    bool lostWindow = false;
    for (ArenaUnitPanel& panel : panels)
    {
        const MRVUNIT* unit = MRVUNIT::FromId(panel.unit);
        // True for the living in the living pane and for the dead in the fallen pane; a unit that
        // no longer exists belongs to neither.
        const bool shownGroup = unit && ((unit->hp > 0) != paneFallen);
        // A panel of the hidden group keeps its window until its slide or fade has ended.
        if (!shownGroup && panel.motion == 0 && !panel.window.IsNull())
        {
            if (g_gui->IsWindow(&panel.window))
                g_gui->SendMessage(&panel.window, kWindowClose, 0, 0);
            // The record stays in the list, so FindPanel still finds the unit and UpdateUnitPanels
            // does not make a second panel for it.
            panel.window = ZPUID();
            lostWindow = true;
            continue;
        }
        if (panel.motion == 2)
        {
            const ArenaCrossFadeStep step = CrossFade(panel.time, dt);
            panel.time += dt;
            if (step.jump)
            {
                panel.current = panel.target;
                if (!panel.window.IsNull())
                    g_gui->SetWindowRect(&panel.window, &panel.current, 0);
            }
            if (!panel.window.IsNull())
                g_gui->SendMessage(&panel.window, 59, step.opacity, 0);
            if (step.done)
                panel.motion = 0;
        }
        else if (panel.motion == 1)
        {
            // The place is temporary and goes to the window alone; current is changed when the
            // slide ends, as SlideRect measures from it.
            const RECT place = SlideRect(panel.current, panel.target, panel.time, slideDuration);
            panel.time += dt;
            if (!(slideDuration > 0.0f) || panel.time >= slideDuration)
            {
                panel.current = panel.target;
                panel.motion = 0;
                if (!panel.window.IsNull())
                    g_gui->SetWindowRect(&panel.window, &panel.current, 0);
            }
            else if (!panel.window.IsNull())
                g_gui->SetWindowRect(&panel.window, &place, 0);
        }
    }
    if (dividerWindow >= 0)
    {
        if (dividerTarget == -1)
            g_gui->ShowWindowByIndex(dividerWindow, kHideWindow);
        else
        {
            g_gui->ShowWindowByIndex(dividerWindow, kShowWindow);
            // A negative dividerX has no usable starting place, so the divider appears straight at
            // its target.
            if (dividerX < 0 || !(slideDuration > 0.0f))
                dividerX = dividerTarget;
            else if (dividerX != dividerTarget)
            {
                // Covers a share of the distance left, so it slows down on the way: with dt 0.05
                // and a duration of 0.5, 100 pixels shrink by 10, then by 9.
                const float f = std::min(dt / slideDuration, 1.0f);
                const int32_t move = int32_t(float(dividerTarget - dividerX) * f);
                // When the share is cut to zero the divider takes the remaining pixels at once;
                // otherwise it would stop short.
                dividerX = move != 0 ? dividerX + move : dividerTarget;
            }
            g_gui->MoveWindowByIndex(dividerWindow, dividerX - 16, kDividerY);
        }
    }
    if (lostWindow && !inPanelFrame)
    {
        // Lost windows call for a fresh layout at once; a dt of 0 advances no motion. The flag
        // stops the nested SlidePanels from starting yet another frame.
        inPanelFrame = true;
        RunPanelFrame(0.0f);
        inPanelFrame = false;
    }
}

void GMMRV_ARENA_INTERFACE::OrderPanels()
{
    if (!g_gui || IsCoveredByScreen())
        return;
    // Each window goes just after the one before it in the drawing order,
    // from the row's template on: the first panels end on top.
    ZPUID anchor = templateWindow;
    auto raise = [&anchor](const ZPUID& window) {
        // A window that is gone is passed over without becoming the anchor, so the chain goes on
        // from the last good one.
        if (window.IsNull() || !g_gui->IsWindow(&window))
            return;
        if (!anchor.IsNull())
            g_gui->ReorderWindows(&window, &anchor);
        anchor = window;
    };
    int32_t highest = -1;
    for (const ArenaUnitPanel& panel : panels)
        highest = std::max(highest, panel.order);
    // Runs from the highest order down, so order 0 is placed last among the panels.
    for (int32_t order = highest; order >= 0; --order)
        for (const ArenaUnitPanel& panel : panels)
            if (panel.order == order)
                raise(panel.window);
    if (dividerWindow >= 0)
    {
        ZPUID divider;
        g_gui->GetWindowUid(&divider, dividerWindow);
        raise(divider);
    }
    // The hovered panel is taken out of its turn and put after the divider, followed by the switch
    // and the frame.
    raise(hoveredPanelWindow);
    raise(switchWindow);
    raise(frameWindow);
}

// The order matters: slots are counted from the current units, targets are read from the slots,
// and windows move towards the targets before they are stacked.
void GMMRV_ARENA_INTERFACE::RunPanelFrame(float dt)
{
    UpdateUnitPanels();
    LayOutSlots();
    StepPanels();
    SlidePanels(dt);
    OrderPanels();
}

void GMMRV_ARENA_INTERFACE::SetBottomPane()
{
    if (!isOpen || !g_gui)
        return;
    // Flipped before the rebuild, which reads it to choose where panels start and end.
    paneFallen = !paneFallen;
    slideDuration = 0.5f;
    RebuildUnitPanels();
    g_gui->HideTooltip();
    g_gui->EnableTooltips(1);
    // The switch shows the group a further click would bring: the living while the fallen are on
    // view.
    if (!switchWindow.IsNull())
        g_gui->SendMessage(&switchWindow, kWindowPicture,
                           reinterpret_cast<intptr_t>(paneFallen ? kSwitchAlive : kSwitchDead), 0);
}
