// The world-map skill menu over its sample layouts: at most eight rows of
// world-map skills laid out inside the frame, greyed rows that cannot enable
// the use button, the use handed to the core's skill use, and a unit without
// such skills.

#include "game/screens/gmMRVSkillInterface.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "kernel/zp_globals.h"
#include "screens/front_end_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives each test a world-map core with one selected unit and an empty skill list. A test adds
// skills first and opens the menu afterwards, because the rows are read from the unit when the
// menu is shown. The fixture, not the core, owns the unit and the three databases, which is what
// fixes the order of the teardown.
class SkillMenu : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        core->unitDescDatabase = &descs;
        core->itemDatabase = &items;
        descs.SetServices(&items, &skills);
        auto* desc = new MRVUNITDESC();
        desc->id = "walker";
        descs.AddDesc(desc);
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        // The tests of time-bound skills count on this value: a skill bound to 1 is usable now and
        // one bound to 3 is not.
        core->timeOfDay = 1;
        ZPUID made;
        ASSERT_TRUE(core->CreateUnit("walker", made, false, true, false));
        // CreateUnit hands back only an id. The fixture takes the object behind it into a
        // unique_ptr and becomes the one to delete it.
        unit.reset(MRVUNIT::FromId(made));
        unit->name = "Hero";
        unit->hp = 10;
        core->worldScene.AddUnit(made);
        // No test passes the unit to the menu, which is opened by its name alone, so the selection
        // made here is what leads the menu to this unit.
        core->SetSceneSelection(made, false);
        menu = Screen<GMMRV_SKILL_INTERFACE>("SkillInterface");
    }
    void TearDown() override
    {
        // The screens close while the unit and the databases still exist. The scene's list is
        // emptied before the unit is deleted, so it does not keep the id of a dead unit, and the
        // databases are cleared last, once the base fixture is down.
        core->CloseAllInterfaces(nullptr);
        if (menu)
            menu->Close();
        core->worldScene.Units.RemoveAll();
        unit.reset();
        FrontEndTest::TearDown();
        descs.Clear();
        skills.Clear();
        items.Clear();
    }
    // A skill entry: world-map or not, learned or not, uses left, the time
    // of day it is bound to.
    MRVSKILL* AddSkill(const std::string& name, bool worldMap, int32_t cost, int32_t usesLeft, int32_t daytime)
    {
        // The same text becomes the database id and the shown name. A test that needs to tell the
        // two apart changes the name afterwards through the returned pointer.
        MRVSKILL* skill = skills.AddSkill(name.c_str());
        skill->name = name.c_str();
        skill->globalskill = worldMap;
        skill->activity_cycle = daytime;
        MRVUNITSKILL entry;
        entry.skill = skill;
        // Zero stands for a learned skill and a positive cost for one not learned yet. For the
        // uses left, -1 means no limit and 0 means spent; for the time of day, -1 means no
        // binding.
        entry.cost = cost;
        entry.usesLeft = usesLeft;
        unit->skills.entries.Add(entry);
        return skill;
    }
    RECT Rect(const ZPUID& window)
    {
        RECT r{};
        gui.GetWindowRect(&window, &r);
        return r;
    }
    // Reads the names back from the windows, not from the unit, and stops at the first row without
    // one, so the length of the list is the number of rows shown. The menu must have been opened
    // before, since windowsPerRow enters the id: with 4 windows a row, the name in row 2 is 7200 +
    // 8 + 3 = 7211.
    std::vector<std::string> RowNames()
    {
        std::vector<std::string> names;
        for (int32_t row = 0; row < GMMRV_SKILL_INTERFACE::kMaxRows; ++row)
        {
            const ZPUID window = Window(menu->rowWindows, 7200 + row * menu->windowsPerRow + 3);
            if (window.IsNull())
                break;
            CString text;
            gui.GetText(&window, &text);
            names.push_back(text.GetText());
        }
        return names;
    }
    bool UseEnabled() { return Enabled(menu->windows, 6993); }
    // Calls the handler directly with the id of the row's first window, 7208 for row 2, so no
    // cursor or hit test is involved. The last test in the file covers the real mouse path.
    void ClickRow(int32_t row) { menu->OnGuiEvent(0, 2, 7200 + row * menu->windowsPerRow, 0); }

    // Declared before the scoped global that points at it. Members are destroyed in reverse order,
    // so the global is put back before this database goes away.
    gmMRVSkillDatabase skills;
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    std::unique_ptr<MRVUNIT> unit;
    GMMRV_SKILL_INTERFACE* menu = nullptr;
};

// Twelve skills go in. The battle skill and the unlearned one are left out without using up a row,
// and of the ten that remain wm8 and wm9 are cut.
TEST_F(SkillMenu, TenWorldMapSkillsShowTheFirstEight)
{
    AddSkill("battle_only", false, 0, -1, -1);
    AddSkill("unlearned", true, 2, -1, -1);
    for (int32_t i = 0; i < 10; ++i)
        AddSkill("wm" + std::to_string(i), true, 0, -1, -1);
    ASSERT_TRUE(core->ShowInterface("SkillInterface", true));
    EXPECT_EQ(menu->windowsPerRow, 4);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"wm0", "wm1", "wm2", "wm3", "wm4", "wm5", "wm6", "wm7"}));
    EXPECT_FALSE(UseEnabled()) << "no row chosen yet";
    RECT frame{}, screen{};
    gui.GetWindowRect(&menu->frame, &frame);
    gui.GetVirtualScreenRect(&screen);
    // For eight rows this comes to 110 + 480 = 590.
    EXPECT_EQ(frame.bottom - frame.top, 110 + 8 * 60) << "the frame grows by eight rows";
    EXPECT_EQ(frame.top, (screen.bottom - screen.top - (frame.bottom - frame.top)) / 2);
    // Every row below the last one's predecessor, its icon and texts inside
    // the frame; the buttons and the bottom edge below the rows.
    RECT inside{};
    gui.GetClientRect(&menu->frame, &inside);
    auto within = [&inside](const RECT& r) {
        return r.left >= inside.left && r.right <= inside.right && r.top >= inside.top && r.bottom <= inside.bottom;
    };
    int32_t rowsBottom = inside.top;
    for (int32_t row = 0; row < 8; ++row)
    {
        SCOPED_TRACE(row);
        const RECT rowFrame = Rect(Window(menu->rowWindows, 7200 + row * 4));
        // The row frame sticks out 45 to the left of the client area by design, so only the
        // windows with roles 1 to 3 are tested for lying inside.
        EXPECT_EQ(rowFrame.left, inside.left - 45);
        EXPECT_EQ(rowFrame.top, inside.top + 12 + row * 60);
        for (int32_t role = 1; role < 4; ++role)
            EXPECT_TRUE(within(Rect(Window(menu->rowWindows, 7200 + row * 4 + role)))) << "role " << role;
        // After the loop this holds the bottom of the eighth row, which the three buttons below
        // must not overlap.
        rowsBottom = rowFrame.bottom;
    }
    for (int32_t id : {6993, 6995, 6994})
    {
        SCOPED_TRACE(id);
        const RECT r = Rect(Window(menu->windows, id));
        EXPECT_TRUE(within(r));
        EXPECT_GE(r.top, rowsBottom);
    }
}

// A row is usable when it has uses left, or no limit, and is bound to no time of day or to the
// present one. "tonight" has 2 uses but is bound to 3 while the time is 1, so it is greyed.
TEST_F(SkillMenu, GreyedRowsCannotEnableUseAndUsableOnesAreUsed)
{
    const struct
    {
        const char* name;
        int32_t usesLeft;
        int32_t daytime;
        bool usable;
    } rows[] = {{"ready", -1, -1, true},  {"spent", 0, -1, false}, {"now", 2, 1, true},
                {"tonight", 2, 3, false}, {"last", 1, -1, true}};
    for (const auto& r : rows)
        AddSkill(r.name, true, 0, r.usesLeft, r.daytime);
    ASSERT_TRUE(core->ShowInterface("SkillInterface", true));
    for (int32_t row = 0; row < 5; ++row)
    {
        SCOPED_TRACE(rows[row].name);
        ClickRow(row);
        // A greyed row can still be selected; what it must not do is enable the use button.
        EXPECT_EQ(menu->selectedRow, row);
        EXPECT_EQ(UseEnabled(), rows[row].usable);
        EXPECT_EQ(Enabled(menu->rowWindows, 7200 + row * 4 + 3), rows[row].usable) << "the name is greyed";
    }
    // "now" is usable, so the button is enabled, but AddSkill gives it no cast type. The use then
    // picks no skill and only closes the menu.
    ClickRow(2);
    menu->OnGuiEvent(0, 2, 6993, 0);
    EXPECT_EQ(core->chosenSkill, nullptr) << "a skill that is not cast does nothing";
    EXPECT_FALSE(menu->isOpen);
}

TEST_F(SkillMenu, UseStartsTheTargetingOfTheChosenSkill)
{
    AddSkill("first", true, 0, -1, -1);
    MRVSKILL* bolt = AddSkill("bolt", true, 0, -1, -1);
    bolt->name = "Translated Bolt";
    bolt->cast_type = MRV_SKILL_CAST_SINGLE;
    bolt->cast_target = MRV_SKILL_TARGET_ENEMY;
    // Filled with an arbitrary valid id so that its clearing by the use can be seen.
    unit->interaction = unit->id;
    ASSERT_TRUE(core->ShowInterface("SkillInterface", true));
    ClickRow(1);
    menu->OnGuiEvent(0, 2, 6993, 0);
    EXPECT_EQ(core->chosenSkill, bolt) << "found by its id, not by its shown name";
    EXPECT_EQ(core->mapTargetingMode, 2) << "the next click on the map gives the target";
    EXPECT_TRUE(unit->interaction.IsNull());
    EXPECT_FALSE(menu->isOpen);
}

TEST_F(SkillMenu, AUnitWithoutWorldMapSkillsOpensAnEmptyMenu)
{
    AddSkill("battle_only", false, 0, -1, -1);
    // The lock is a counter, so the test compares it with the value from before the opening and
    // not with zero.
    const int32_t lock = core->Screens().cameraLock;
    ASSERT_TRUE(core->ShowInterface("SkillInterface", true));
    EXPECT_TRUE(menu->isOpen);
    EXPECT_TRUE(menu->rowWindows.IsEmpty());
    EXPECT_FALSE(UseEnabled());
    EXPECT_EQ(core->Screens().cameraLock, lock + 1);
    // The event reaches the handler although the button is disabled, so the handler itself has to
    // cope with no chosen row: it closes the menu and starts no targeting.
    menu->OnGuiEvent(0, 2, 6993, 0);
    EXPECT_EQ(core->mapTargetingMode, 0);
    EXPECT_FALSE(menu->isOpen);
    EXPECT_EQ(core->Screens().cameraLock, lock) << "the camera is given back";
}

} // namespace

// A click of the mouse on a row's name or description, as the GUI delivers
// it from the cursor, selects that row: the texts let the click through to
// the row frame below them.
TEST_F(SkillMenu, AClickOnARowsNameOrDescriptionSelectsTheRow)
{
    for (const char* name : {"first", "second", "third"})
        AddSkill(name, true, 0, -1, -1);
    ASSERT_TRUE(core->ShowInterface("SkillInterface", true));
    // The ids below are built with a fixed 4, so another row size has to stop the test here.
    ASSERT_EQ(menu->windowsPerRow, 4);
    // Each case picks another row than the one before it, so a click that does nothing leaves the
    // wrong row selected and fails.
    const struct
    {
        int32_t row;
        int32_t role;   // 2 the description, 3 the name
    } cases[] = {{1, 3}, {2, 2}, {0, 3}, {2, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " role " << c.role);
        const RECT text = Rect(Window(menu->rowWindows, 7200 + c.row * 4 + c.role));
        // An empty rectangle would put the click on whatever lies at its corner, so the text must
        // have a width first.
        ASSERT_LT(text.left, text.right);
        GuiTest::Click((text.left + text.right) / 2, (text.top + text.bottom) / 2);
        EXPECT_EQ(menu->selectedRow, c.row);
        EXPECT_TRUE(UseEnabled());
    }
}
