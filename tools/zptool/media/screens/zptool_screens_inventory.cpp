// "zptool screens grid|filter|slots|viewcam": the parts the inventory
// screens share, each on its own: the item grid's scroll bar for a number of
// items, the category filter's mask after clicks, the party slots a leader
// may use and where each is shown, and the unit-view camera after focusing,
// turning, zooming and gliding.
#include "zptool.h"
#include "core/zptool_core_game.h"
#include "zptool_screens_inventory.h"
#include "zptool_engine.h"

#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVUnitViewCamera.h"
#include "gui/zp_wndbutton.h"
#include "gui/zp_wndfield.h"
#include "gui/zp_wndslider3.h"
#include "kernel/zp_globals.h"
#include "scene/zp_scene.h"

#include <Headers/igui.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The camera's input as the tool gives it: no buttons or keys, a still
// cursor and the wheel turned by the same amount every step.
class ToolViewInput final : public UnitViewInput
{
public:
    // Hands the code back as the action's number, so the camera's later questions come with the
    // very codes it bound.
    int32_t BindAction(const char*, int32_t code) override { return code; }
    int32_t GetActionPhase(int32_t) override { return 0; }
    // 257 can be compared directly because BindAction keeps codes unchanged. The wheel is not used
    // up by being read: every query gives the same amount until the command changes it.
    int32_t GetActionValue(int32_t action) override { return action == 257 ? wheel : 0; }
    POINT GetCursor() override { return POINT{0, 0}; }
    void SetCursor(POINT) override {}
    void ShowSystemCursor(bool) override {}
    void SetRotateCursor(const RECT&) override {}
    void ClearRotateCursor() override {}
    bool IsMouseOverScreen() override { return false; }
    bool IsWindowUnderCursor() override { return false; }
    float GetRotateScaleSetting() override { return 0.0f; }

    // Stays 0 while the camera is set up and focused; ViewcamCommand fills it just before the
    // steps.
    int32_t wheel = 0;
};

// "--name VALUE" options in front of the common core options.
bool TakeInt(const ZpToolArgs& args, size_t& i, const char* name, int32_t low, int32_t high, int32_t& out,
             bool& ok)
{
    if (args[i] != name)
        return false;
    // ok becomes false for a missing value as well as for one that is no number or lies outside
    // low to high. i moves on in either case, so the caller has to test ok before it reads on.
    ok = i + 1 < args.size() && ToolParseInt(args[i + 1], low, high, out);
    ++i;
    return true;
}

int GridCommand(const ZpToolArgs& args)
{
    // -1 means not given. The allowed ranges start at 0 or 1, so no valid value can be mistaken
    // for it.
    int32_t columns = -1, rows = -1, items = -1;
    CoreOptions options;
    ZpToolArgs rest{args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool ok = true;
        // The first match ends the chain, so the value that i now stands on is not tried as
        // another option's name.
        if (TakeInt(args, i, "--cols", 1, 64, columns, ok) || TakeInt(args, i, "--rows", 1, 64, rows, ok) ||
            TakeInt(args, i, "--items", 0, 100000, items, ok))
        {
            if (!ok)
                return ToolUsage("screens");
        }
        else
            rest.push_back(args[i]);
    }
    if (columns < 0 || rows < 0 || items < 0 || !ParseCoreOptions(rest, options) || !options.words.empty())
        return ToolUsage("screens");
    // Set after the core options are parsed, so the GUI is asked for whatever they held.
    options.gui = true;
    CoreGame session;
    if (!session.Open(options) || !g_gui)
        return ToolFail("the GUI did not start");
    ZPUID field, bar;
    // Each cell is 64 pixels square and the bar lies right under the field: 10 columns and 4 rows
    // give a field of 640 by 256 and a bar 24 high at y 256.
    g_gui->CreateWindowByUid(&field, "windowsfield", "", 0, 0, 0, columns * 64, rows * 64, nullptr);
    g_gui->CreateWindowByUid(&bar, "slider3", "", 0, 0, rows * 64, columns * 64, 24, nullptr);
    if (field.IsNull() || bar.IsNull())
        return ToolFail("the grid's windows could not be made");
    // The field learns its columns and rows before the grid takes it over and before items are
    // added.
    g_gui->SendMessage(&field, FIELDMSG_GRIDDIMENSION, columns, rows);
    InventoryGrid grid;
    grid.Init(field);
    grid.SetScrollbar(bar);
    // Only the number of items matters for the bar, so null is added each time. The bar is brought
    // up to date once, after the last one.
    for (int32_t i = 0; i < items; ++i)
        grid.AddItem(nullptr, 1, false);
    grid.UpdateScrollbar();
    float range[2] = {0.0f, 0.0f};
    // The two message parameters carry the addresses of floats for the answer, so the array must
    // be of floats. It starts at zero, which is what prints if nothing is written.
    g_gui->SendMessage(&bar, 5009, reinterpret_cast<intptr_t>(&range[0]), reinterpret_cast<intptr_t>(&range[1]));
    // The slider passes its enabling on to its parts: the thumb tells.
    auto* slider = dynamic_cast<StyledSlider*>(g_gui->GetWindowPtr(&bar));
    // If the bar is not a StyledSlider the cast gives null, and the window's own enabled state is
    // used instead.
    const bool enabled = slider ? slider->GetPart(StyledSlider::THUMB).disabled == 0 : g_gui->IsWindowEnabled(&bar);
    std::printf("scroll enabled %d range %d %d\n", enabled ? 1 : 0, int(range[0]), int(range[1]));
    session.Close();
    return 0;
}

int FilterCommand(const ZpToolArgs& args)
{
    std::vector<int32_t> clicks;
    CoreOptions options;
    ZpToolArgs rest{args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        if (args[i] != "--click")
        {
            rest.push_back(args[i]);
            continue;
        }
        int32_t button = 0;
        // One "--click" takes all the numbers that follow it, so "--click 0 2 0" queues three
        // clicks in that order. The first word that is no valid button index is left for the outer
        // loop, which handles it as an option.
        while (i + 1 < args.size() && ToolParseInt(args[i + 1], 0, ITEM_FILTER_BUTTONS - 1, button))
        {
            clicks.push_back(button);
            ++i;
        }
    }
    // A "--click" without any number queues nothing and so ends here too.
    if (clicks.empty() || !ParseCoreOptions(rest, options) || !options.words.empty())
        return ToolUsage("screens");
    options.gui = true;
    CoreGame session;
    if (!session.Open(options) || !g_gui)
        return ToolFail("the GUI did not start");
    ItemFilter filter;
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
    {
        ZPUID button;
        g_gui->CreateWindowByUid(&button, "button", "", 0, i * 80, 0, 76, 30, nullptr);
        // The id is what OnClick is given to tell one button from another, so the ids run from
        // 5010 in the order of the indexes.
        g_gui->SetWindowId(&button, 5010 + i);
        // A button that stays down when pressed, as the layouts make them.
        g_gui->SendMessage(&button, 4000, 1, 0);
        filter.SetButton(i, button);
    }
    for (int32_t button : clicks)
    {
        // The click turns the button over, then the screen hears of it.
        const ZPUID& window = filter.buttons[button];
        // The inner message asks for the button's state and the outer one sets the opposite, so
        // clicking button 2 twice puts it down and then up again. Nothing else changes the state
        // here, since no mouse input is played.
        g_gui->SendMessage(&window, 4002, g_gui->SendMessage(&window, 4001, 0, 0) != 0 ? 0 : 1, 0);
        filter.OnClick(2, g_gui->GetWindowId(&window));
        // Printed after every click, so the output shows how the mask builds up and not just its
        // end value.
        std::printf("mask %d\n", int(filter.mask));
    }
    session.Close();
    return 0;
}

int SlotsCommand(const ZpToolArgs& args)
{
    int32_t unlocked = -1;
    bool mirror = false;
    std::vector<std::pair<int32_t, int32_t>> tests;
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool ok = true;
        if (TakeInt(args, i, "--unlocked", 0, 4, unlocked, ok))
        {
            if (!ok)
                return ToolUsage("screens");
        }
        else if (args[i] == "--mirror")
            mirror = true;
        else if (args[i] == "--test")
        {
            int32_t column = 0, row = 0;
            // Takes all the "column,row" pairs that follow, as in "--test 0,0 2,1". Negative and
            // large numbers are allowed so that slots outside the grids can be asked about as
            // well.
            while (i + 1 < args.size() && ToolParsePair(args[i + 1], ",", -100, 100, column, row))
            {
                tests.emplace_back(column, row);
                ++i;
            }
        }
        else
            return ToolUsage("screens");
    }
    if (unlocked < 0 || tests.empty())
        return ToolUsage("screens");
    // The two grids need no windows here: two ids tell them apart.
    PartyGrids grids;
    grids.partyGrid = ZPUID(1, 1, 1, 1);
    grids.reserveGrid = ZPUID(1, 2, 2, 2);
    grids.mirror = mirror;
    // The number of unlocked slots goes in as the party's reserve size, which IsSlotAvailable gets
    // along with the slot.
    grids.party.reserveSize = unlocked;
    for (const auto& [column, row] : tests)
    {
        // The two questions are independent: a slot answered with "no" still gets its cell line.
        std::printf("slot %d %d %s\n", int(column), int(row),
                    PartyGrids::IsSlotAvailable(column, row, grids.party) ? "yes" : "no");
        const PartyGridPos cell = grids.SlotToCell(column, row);
        // The cell names its grid by window id, and FindGrid turns that back into a number: 1 for
        // the party, 2 for the reserve. Other results print as "none".
        const int32_t grid = grids.FindGrid(cell.grid);
        std::printf("cell %s %d %d\n", grid == 1 ? "party" : grid == 2 ? "reserve" : "none", int(cell.column),
                    int(cell.row));
    }
    return 0;
}

int ViewcamCommand(const ZpToolArgs& args)
{
    bool angles = false;
    float pitch = 0.0f, yaw = 0.0f, dt = 0.0f;
    int32_t wheel = 0, steps = 0;
    std::vector<std::string> focus;
    CoreOptions options;
    ZpToolArgs rest{args[0]};
    for (size_t i = 1; i < args.size(); ++i)
    {
        bool ok = true;
        if (args[i] == "--angles")
        {
            // Both angles must be there. i then lands on the second one, and the loop step goes
            // past it.
            if (i + 2 >= args.size() || !ToolParseFloat(args[i + 1], pitch) || !ToolParseFloat(args[i + 2], yaw))
                return ToolUsage("screens");
            angles = true;
            i += 2;
        }
        else if (args[i] == "--dt")
        {
            if (i + 1 >= args.size() || !ToolParseFloat(args[i + 1], dt))
                return ToolUsage("screens");
            ++i;
        }
        else if (args[i] == "--focus")
        {
            // The length of the list later tells the cases apart: empty leaves the focus alone,
            // one word clears it, three are the scene, the object and the last text for Focus. A
            // later "--focus" replaces an earlier one.
            if (i + 1 < args.size() && args[i + 1] == "none")
                focus = {"none"};
            else if (i + 3 < args.size())
                focus = {args[i + 1], args[i + 2], args[i + 3]};
            else
                return ToolUsage("screens");
            i += focus.size();
        }
        else if (TakeInt(args, i, "--wheel", -100000, 100000, wheel, ok) ||
                 TakeInt(args, i, "--steps", 0, 100000, steps, ok))
        {
            if (!ok)
                return ToolUsage("screens");
        }
        else
            rest.push_back(args[i]);
    }
    if (!ParseCoreOptions(rest, options) || !options.words.empty())
        return ToolUsage("screens");
    CoreGame session;
    if (!session.Open(options))
        return ToolFail("the kernel did not start");
    ToolViewInput input;
    UnitViewCamera camera;
    // The camera keeps only a pointer, so the input is set before Reset and Init and is declared
    // first, which makes it outlive the camera.
    camera.input = &input;
    camera.Reset();
    camera.Init(0);
    // Focusing on a null id is a different case from no "--focus" at all, where Focus is not
    // called.
    if (focus.size() == 1)
        camera.Focus(ZPUID(), "", true);
    else if (focus.size() == 3)
    {
        ZPUID group;
        // The tests run in order: the group must exist before the scene can be loaded into it. The
        // object is then searched for in that group.
        if (!g_scene || !g_scene->CreateObjectByType(group, 5, "viewcam") ||
            !g_scene->LoadIntoGroup(focus[0].c_str(), group, false))
            return ToolFail("the scene '%s' could not be loaded", focus[0].c_str());
        const ZPUID object = FindSceneObject(focus[1].c_str(), group);
        if (object.IsNull())
            return ToolFail("no object '%s' in the scene", focus[1].c_str());
        camera.Focus(object, focus[2].c_str(), true);
    }
    // Comes after Focus, so that focusing cannot replace the angles given on the command line.
    if (angles)
        camera.SetAngles(pitch, yaw, true);
    input.wheel = wheel;
    // Every step gets the same time and the same wheel amount: "--wheel 120 --steps 3" offers 120
    // three times. With 0 steps the camera is printed just as it was set up, and the wheel has no
    // effect.
    for (int32_t i = 0; i < steps; ++i)
        camera.Update(dt);
    std::printf("eye %.6f %.6f %.6f target %.6f %.6f %.6f dist %.6f pitch %.6f yaw %.6f\n", double(camera.eye.x),
                double(camera.eye.y), double(camera.eye.z), double(camera.lookAt.x), double(camera.lookAt.y),
                double(camera.lookAt.z), double(camera.distance), double(camera.pitch), double(camera.yaw));
    session.Close();
    return 0;
}

} // namespace

// This and the next three functions only forward. The working functions sit in the unnamed
// namespace and cannot be linked from other files, so these are the names the header offers.
int ScreensGridCommand(const ZpToolArgs& args)
{
    return GridCommand(args);
}

int ScreensFilterCommand(const ZpToolArgs& args)
{
    return FilterCommand(args);
}

int ScreensSlotsCommand(const ZpToolArgs& args)
{
    return SlotsCommand(args);
}

int ScreensViewcamCommand(const ZpToolArgs& args)
{
    return ViewcamCommand(args);
}
