// The world-map skill menu ("SkillInterface").

#include "game/screens/gmMRVSkillInterface.h"

#include "game/core/battle/gmMRVBattleActions.h"
#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"

#include <Headers/igui.h>

namespace {

// Lists a unit's free world-map skills as rows and starts the one the player picks. Open loads the
// frame and calls BuildFor, which collects the skills, makes room in the frame and loads one small
// layout per row; a message with a unit id calls it too. Each row window carries a tag that
// encodes its row and its role, and both FillRowWindow and OnGuiEvent decode it with
// windowsPerRow. The entries list holds indices into the unit's skills, not the skills themselves.
constexpr const char* kSkillMenuLayout = "system\\MRVSkillInterface.rs";
constexpr const char* kSkillRowLayout = "system\\MRVSkillInterface_Button.rs";

enum : int32_t
{
    kSkillFrame = 6990,
    kSkillBelowRows = 6992,
    kSkillUse = 6993,
    kSkillBottom = 6994,
    kSkillClose = 6995,
};

// A row's place inside the frame: the first row's left and top edge.
constexpr int32_t kRowLeft = -45;
constexpr int32_t kRowTop = 12;

constexpr uint32_t kRowSelected = 0xFFFFFFFFu;
constexpr uint32_t kRowOther = 0xFFD0D0D0u;
constexpr uint32_t kMsgColour = 115;
constexpr uint32_t kMsgRowFrame = 10314;

GMMRV_SKILL_INTERFACE s_skillInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_skillInterfaceScreenName(s_skillInterfaceScreen, "SkillInterface");

ZPUID FindIn(CDynamicArray<ZPUID>& list, int32_t id)
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &list, id);
    return out;
}

} // namespace

// An activity cycle of -1 fits any time of day; otherwise it must equal the current one, so a
// cycle of 1 fails at time 0. Only a use count of exactly 0 blocks the skill, so a negative count
// passes.
bool GMMRV_SKILL_INTERFACE::IsUsable(const MRVUNITSKILL& entry, int32_t timeOfDay)
{
    return entry.skill && entry.skill->globalskill && entry.cost == 0 && entry.usesLeft != 0 &&
           (entry.skill->activity_cycle == -1 || entry.skill->activity_cycle == timeOfDay);
}

// Goes from row to entry to skill: with entries 0, 3, 7, row 1 means the unit's skill 3. Both
// steps are range-checked, so a selectedRow of -1 simply answers false. Without a core the time of
// day counts as 0.
bool GMMRV_SKILL_INTERFACE::EntryUsable(int32_t row) const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    if (!unit || row < 0 || row >= int32_t(entries.GetCount()))
        return false;
    const int32_t index = entries[uint32_t(row)];
    if (index < 0 || index >= int32_t(unit->skills.entries.GetCount()))
        return false;
    return IsUsable(unit->skills.entries[uint32_t(index)], core ? core->timeOfDay : 0);
}

bool GMMRV_SKILL_INTERFACE::Open()
{
    if (isOpen)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!g_gui || !g_gui->LoadLayout(&windows, kSkillMenuLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    ZPUID selected;
    if (core)
        core->GetActiveUnitId(selected);
    // Without an active unit the id stays null and the menu comes up with no rows.
    BuildFor(selected);
    isOpen = true;
    if (core)
        core->Screens().LockCameraControl();
    return true;
}

void GMMRV_SKILL_INTERFACE::Close()
{
    if (!isOpen)
        return;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().UnlockCameraControl();
    // The rows were made children of the frame, so they are destroyed before it.
    DestroyWindows(rowWindows);
    DestroyWindows(windows);
    entries.RemoveAll();
    isOpen = false;
}

int32_t GMMRV_SKILL_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() != 'n')
        return 0;
    ZPUID id;
    message.GetUid(id);
    return BuildFor(id) ? 1 : 0;
}

bool GMMRV_SKILL_INTERFACE::BuildFor(const ZPUID& unitId)
{
    selectedRow = -1;
    unit = unitId.IsNull() ? nullptr : MRVUNIT::FromId(unitId);
    DestroyWindows(rowWindows);
    entries.RemoveAll();
    if (unit)
        for (uint32_t i = 0; i < unit->skills.entries.GetCount() && entries.GetCount() < uint32_t(kMaxRows); ++i)
        {
            // Uses left and time of day are not tested here, so a skill that is used up or out of
            // its hours still gets a row, which FillRowWindow then disables. Skills beyond
            // kMaxRows are left out.
            const MRVUNITSKILL& entry = unit->skills.entries[i];
            if (entry.skill && entry.skill->globalskill && entry.cost == 0)
                entries.Add(int32_t(i));
        }
    frame = FindIn(windows, kSkillFrame);
    useButton = FindIn(windows, kSkillUse);
    belowRows = FindIn(windows, kSkillBelowRows);
    // No row is selected yet, so there is nothing to use; RefreshRows enables the button after a
    // choice.
    if (!useButton.IsNull())
        g_gui->EnableWindow(&useButton, 0);
    if (entries.GetCount() == 0 || !g_gui)
        return true;

    // One row is loaded just to measure its height and destroyed again, since the frame has to
    // grow before the real rows are placed in it.
    CDynamicArray<ZPUID> probe;
    if (!g_gui->LoadLayout(&probe, kSkillRowLayout, ScreenWindowCallback(*this), nullptr, 0) || probe.GetCount() == 0)
    {
        DestroyWindows(probe);
        return false;
    }
    RECT rowRect{};
    g_gui->GetWindowRect(&probe[0], &rowRect);
    const int32_t rowHeight = rowRect.bottom - rowRect.top;
    DestroyWindows(probe);
    const int32_t grow = int32_t(entries.GetCount()) * rowHeight;
    if (!frame.IsNull())
    {
        RECT box{}, screen{};
        g_gui->GetWindowRect(&frame, &box);
        g_gui->GetVirtualScreenRect(&screen);
        // The frame grows by the rows and is centred again in height. Three rows of 40 add 120, so
        // a frame of 200 becomes 320, and on a screen from 0 to 1080 its top goes to 380.
        const int32_t height = box.bottom - box.top + grow;
        const int32_t top = (screen.bottom - screen.top - height) / 2;
        g_gui->SetWindowPos(&frame, box.left, top, box.right - box.left, height, 0);
    }
    // The window below the rows and the bottom edge make room for the rows
    // (the GUI's positions are the screen's, not the parent's).
    for (int32_t id : {kSkillBelowRows, kSkillBottom})
    {
        // The position is read after the frame has been moved, so the growth is added to where the
        // window stands now.
        const ZPUID window = FindIn(windows, id);
        RECT r{};
        if (!window.IsNull() && g_gui->GetWindowRect(&window, &r))
            g_gui->MoveWindow(&window, r.left, r.top + grow);
    }
    RECT inside{};
    if (!frame.IsNull())
        g_gui->GetClientRect(&frame, &inside);

    windowsPerRow = 0;
    for (uint32_t r = 0; r < entries.GetCount(); ++r)
    {
        CDynamicArray<ZPUID> row;
        if (!g_gui->LoadLayout(&row, kSkillRowLayout, ScreenWindowCallback(*this), nullptr, 0) || row.GetCount() == 0)
        {
            DestroyWindows(row);
            return false;
        }
        // The row's windows in the layout's order: its frame first, then
        // the icon, description and name inside it.
        const CDynamicArray<ZPUID>& parts = row;
        // One number serves to decode the tags of all rows, so the row layout must give the same
        // count of windows each time it is loaded.
        windowsPerRow = int32_t(parts.GetCount());
        for (uint32_t i = 0; i < parts.GetCount(); ++i)
        {
            // With four windows per row, part 1 of row 2 gets kFirstTag + 9; dividing 9 by 4 gives
            // back row 2, remainder 1. The tag becomes the window's id, which is how a click finds
            // its row.
            const int32_t tag = kFirstTag + int32_t(r) * windowsPerRow + int32_t(i);
            g_gui->SetWindowId(&parts[i], tag);
            g_gui->SetCallback(&parts[i], ScreenWindowCallback(*this), 0);
            rowWindows.Add(parts[i]);
            if (i == 0 && !frame.IsNull())
            {
                // At (-45, 12 + r x h) inside the frame; its icon and
                // texts, its children, move with it.
                ZPUID ignored;
                g_gui->SetParent(&ignored, &parts[0], &frame);
                g_gui->MoveWindow(&parts[0], inside.left + kRowLeft, inside.top + kRowTop + int32_t(r) * rowHeight);
            }
            // Comes after windowsPerRow is set and the entries are collected, because filling
            // reads both to find the skill behind the tag.
            FillRowWindow(parts[i], tag);
            highestTag = tag;
        }
    }
    return true;
}

// The remainder of the tag picks the role, which is the window's place in the row layout: frame,
// icon, description, name. Changing that layout's order means changing these cases. Windows past
// the fourth are left as loaded.
void GMMRV_SKILL_INTERFACE::FillRowWindow(const ZPUID& window, int32_t tag)
{
    if (windowsPerRow <= 0 || !unit)
        return;
    const int32_t row = (tag - kFirstTag) / windowsPerRow;
    const int32_t role = (tag - kFirstTag) % windowsPerRow;
    if (row < 0 || row >= int32_t(entries.GetCount()))
        return;
    const int32_t index = entries[uint32_t(row)];
    if (index < 0 || index >= int32_t(unit->skills.entries.GetCount()))
        return;
    const MRVSKILL* skill = unit->skills.entries[uint32_t(index)].skill;
    const bool usable = EntryUsable(row);
    const uint32_t colour = row == selectedRow ? kRowSelected : kRowOther;
    switch (role)
    {
    case 0:
        g_gui->SendMessage(&window, kMsgRowFrame, 1, 0);
        g_gui->SendMessage(&window, kMsgColour, intptr_t(colour), 0);
        g_gui->EnableWindow(&window, usable ? 1 : 0);
        break;
    case 1:
        g_gui->SendMessage(&window, kWindowPicture,
                           skill && !skill->icon.IsEmpty() ? reinterpret_cast<intptr_t>(skill->icon.GetText()) : 0,
                           0);
        // The icon is faded for an unusable skill, while the frame and the name are disabled.
        g_gui->SendMessage(&window, kWindowSetFade, usable ? 0 : 1, 0);
        break;
    case 2:
    {
        CString text;
        if (skill)
            skill->BuildDescription(text, unit);
        g_gui->SetText(&window, text.GetText());
        g_gui->SendMessage(&window, kMsgColour, intptr_t(colour), 0);
        break;
    }
    case 3:
        g_gui->SetText(&window, skill ? skill->name.GetText() : "");
        g_gui->SendMessage(&window, kMsgColour, intptr_t(colour), 0);
        g_gui->EnableWindow(&window, usable ? 1 : 0);
        break;
    default: break;
    }
}

// Refills all rows, not just the chosen one, because the row selected before has to lose its
// highlight. The use button is switched off first and comes back only if the selected skill can be
// used now.
void GMMRV_SKILL_INTERFACE::RefreshRows()
{
    if (!useButton.IsNull())
        g_gui->EnableWindow(&useButton, 0);
    for (const ZPUID& window : rowWindows)
        FillRowWindow(window, g_gui->GetWindowId(&window));
    if (!useButton.IsNull() && EntryUsable(selectedRow))
        g_gui->EnableWindow(&useButton, 1);
}

int32_t GMMRV_SKILL_INTERFACE::OnGuiEvent(int32_t, int32_t code, int32_t control, intptr_t)
{
    if (code != kWindowClicked || !g_gui)
        return 0;
    // Any window of a row selects it, whichever part was clicked. The test on windowsPerRow also
    // guards the division below.
    if (control >= kFirstTag && control <= highestTag && windowsPerRow > 0)
    {
        const int32_t row = (control - kFirstTag) / windowsPerRow;
        if (row != selectedRow)
        {
            selectedRow = row;
            RefreshRows();
        }
        return 0;
    }
    GMMRVCORE* core = GMMRVCORE::Get();
    if (control == kSkillUse)
    {
        // Tested again at the click, since the time of day or the uses left may have changed after
        // the button was enabled. EntryUsable also proves both indices used in the next lookup.
        if (unit && selectedRow >= 0 && selectedRow < int32_t(entries.GetCount()) && EntryUsable(selectedRow))
        {
            const MRVSKILL* skill = unit->skills.entries[uint32_t(entries[uint32_t(selectedRow)])].skill;
            // The core's skill use finds the skill by its id (the name is
            // the translated one) and acts for the selected unit: at once,
            // or by the target the next click on the map gives.
            unit->interaction = ZPUID();
            if (core)
                core->Actions().SelectSkill(skill->id.GetText());
        }
        // The menu closes whether or not a skill was started. With a core this goes through its
        // screens by name, otherwise directly.
        if (core)
            core->Screens().CloseInterface(GetName().GetText());
        else
            Close();
        return 0;
    }
    if (control == kSkillClose)
    {
        if (core)
            core->Screens().CloseInterface(GetName().GetText());
        else
            Close();
    }
    return 0;
}
