// The parts the inventory screens share: the item grid (placing, labels,
// looks, the scroll bar, drops on its own grid, cells that name no item),
// the category filter, the party slot grids (locks, mirror, owner mark,
// greyed units, drops inside a grid) and the unit-view camera (turning,
// wrapping, zooming, focusing).

#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVInventoryScreens.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "game/screens/gmMRVUnitViewCamera.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "gui/game/zp_wndkvitem.h"
#include "gui/zp_wndbutton.h"
#include "gui/zp_wndfield.h"
#include "gui/zp_wndslider3.h"
#include "kernel/zp_globals.h"
#include "screens/front_end_support.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- Rules without windows ---

TEST(InventoryGridRules, ScrollRangeCountsTheColumnsBeyondTheVisibleOnes)
{
    // ScrollMax rounds items / rows up to whole columns and takes off the visible ones, not going
    // below 0: 13 items in 3 rows need 5 columns, and with 4 visible that leaves 1. A grid with no
    // rows gives 0 instead of a division by zero.
    const struct
    {
        uint32_t items, columns, rows;
        int32_t max;
    } cases[] = {{24, 4, 3, 4}, {12, 4, 3, 0}, {13, 4, 3, 1}, {0, 4, 3, 0}, {25, 4, 3, 5}, {5, 1, 1, 4}, {9, 4, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(InventoryGrid::ScrollMax(c.items, c.columns, c.rows), c.max)
            << c.items << " items in " << c.columns << " x " << c.rows;
}

TEST(InventoryGridRules, TheBarSnapsToWholeColumnsHalvesAwayFromZero)
{
    // Halves go away from zero on both sides, so 2.5 gives 3 and -0.5 gives -1. A position that is
    // not a number must give 0, because converting it to an integer is undefined in C++.
    const struct
    {
        float position;
        int32_t snapped;
    } cases[] = {{0.0f, 0}, {0.49f, 0}, {0.5f, 1}, {2.5f, 3}, {3.4f, 3}, {-0.5f, -1}, {-1.2f, -1}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(InventoryGrid::SnapPosition(c.position), c.snapped) << c.position;
}

TEST(ItemFilterRules, ClicksFromAllShowOneCategoryAndClickingItAgainShowsAll)
{
    // Button i stands for bit i of the mask, and -1 has all bits set, so everything shows. A click
    // that checks a button replaces the mask with its bit (2 then 4, not 6); one that unchecks the
    // shown category goes back to -1.
    const struct
    {
        std::vector<std::pair<int32_t, bool>> clicks; // button, checked after the click
        std::vector<int32_t> masks;
    } cases[] = {
        {{{1, true}, {1, false}}, {2, -1}},
        {{{1, true}, {2, true}}, {2, 4}},
        {{{3, true}, {3, false}, {0, true}}, {8, -1, 1}},
        // A button that reads unchecked while everything shows: only its
        // own category.
        {{{2, false}}, {4}},
    };
    for (const auto& c : cases)
    {
        int32_t mask = -1;
        for (size_t i = 0; i < c.clicks.size(); ++i)
        {
            // Each result is the next click's input, because what an unchecked button means
            // depends on the mask before it.
            mask = ItemFilter::NextMask(mask, c.clicks[i].first, c.clicks[i].second);
            EXPECT_EQ(mask, c.masks[i]) << "click " << i;
        }
    }
}

TEST(ItemFilterRules, TypesFallIntoFourCategories)
{
    const struct
    {
        int32_t type, category;
    } cases[] = {{0, 0}, {5, 0}, {8, 0}, {9, 1}, {10, 2}, {11, 3}, {14, 3}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(ItemFilter::GetCategory(c.type), c.category) << c.type;
        ItemFilter filter;
        // Tried both ways: with the category's bit alone the type must pass, and with all bits but
        // that one it must not. Type 10 is in category 2, so mask 4 accepts it and ~4 refuses it.
        filter.mask = 1 << c.category;
        EXPECT_TRUE(filter.Accepts(c.type)) << c.type;
        filter.mask = ~(1 << c.category);
        EXPECT_FALSE(filter.Accepts(c.type)) << c.type;
    }
}

TEST(PartySlotRules, ReserveSlotsOpenWithTheLeadersUnlockedCount)
{
    // The twelve slots are numbered row by row in two columns, so slot 9 is column 1 (9 & 1) of
    // row 4 (9 >> 1). The first eight are open whatever the count; the four reserve slots open in
    // number order, so slot 9 needs two unlocked.
    for (int32_t unlocked = 0; unlocked <= 4; ++unlocked)
    {
        MRVPARTYSLOTS party;
        party.reserveSize = unlocked;
        for (int32_t slot = 0; slot < 12; ++slot)
            EXPECT_EQ(PartyGrids::IsSlotAvailable(slot & 1, slot >> 1, party), slot < 8 + unlocked)
                << "slot " << slot << " with " << unlocked << " unlocked";
        EXPECT_FALSE(PartyGrids::IsSlotAvailable(2, 0, party));
        EXPECT_FALSE(PartyGrids::IsSlotAvailable(0, 6, party));
        EXPECT_FALSE(PartyGrids::IsSlotAvailable(-1, 0, party));
    }
}

// Rows 0 to 3 lie in the party grid and rows 4 and 5 in the reserve grid, where they count from 0
// again. The mirror swaps the columns and leaves the rows alone: slot column 1, row 5 becomes cell
// column 0, row 1 of the reserve. Converting back under the same mirror must give the starting
// slot.
TEST(PartySlotRules, SlotsAndCellsConvertBothWaysWithAndWithoutTheMirror)
{
    PartyGrids grids;
    grids.partyGrid = ZPUID(1, 1, 1, 1);
    grids.reserveGrid = ZPUID(1, 2, 2, 2);
    const struct
    {
        bool mirror;
        int32_t column, row;
        int32_t grid, cellColumn, cellRow;
    } cases[] = {{false, 0, 0, 1, 0, 0}, {true, 0, 0, 1, 1, 0}, {false, 1, 3, 1, 1, 3}, {true, 1, 3, 1, 0, 3},
                 {false, 0, 4, 2, 0, 0}, {true, 1, 5, 2, 0, 1}, {false, 1, 5, 2, 1, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.column) + "," + std::to_string(c.row) + (c.mirror ? " mirrored" : ""));
        grids.mirror = c.mirror;
        const PartyGridPos cell = grids.SlotToCell(c.column, c.row);
        EXPECT_EQ(grids.FindGrid(cell.grid), c.grid);
        EXPECT_EQ(cell.column, c.cellColumn);
        EXPECT_EQ(cell.row, c.cellRow);
        const PartySlot back = grids.CellToSlot(cell);
        EXPECT_EQ(back.column, c.column);
        EXPECT_EQ(back.row, c.row);
    }
    // A slot outside the two columns and six rows has no cell, told by a null grid id; a cell in a
    // foreign grid has no slot, told by -1 in both fields.
    EXPECT_TRUE(grids.SlotToCell(2, 0).grid.IsNull());
    EXPECT_TRUE(grids.SlotToCell(0, 6).grid.IsNull());
    const PartySlot none = grids.CellToSlot(PartyGridPos{ZPUID(1, 9, 9, 9), 0, 0});
    EXPECT_EQ(none.column, -1);
    EXPECT_EQ(none.row, -1);
}

TEST(StatInventoryRules, StatTextsShowThePreviewAndTheDifference)
{
    using Screen = GMMRV_STAT_INVENTORY_INTERFACE;
    const struct
    {
        // The value as it stands and the value with the previewed change. The text shows the
        // second and, when they differ, the signed difference.
        int32_t now, with;
        const char* text;
    } cases[] = {{12, 12, "12"},
                 {12, 15, "15 (+3)"},
                 {11, 9, "9 (-2)"},
                 {0, 0, "0"},
                 // The difference of the extremes needs more than 32 bits.
                 {INT32_MIN, INT32_MAX, "2147483647 (+4294967295)"},
                 {INT32_MAX, INT32_MIN, "-2147483648 (-4294967295)"}};
    for (const auto& c : cases)
    {
        const CString text = Screen::FormatStatValue(c.now, c.with);
        EXPECT_EQ(std::string(text.GetText()), c.text);
        EXPECT_LE(std::string(text.GetText()).size(), 31u);
    }
}

TEST(StatInventoryRules, AValueClampedOnBothSidesShowsNoDifference)
{
    // dmg is clamped by its formula: a preview beyond the same limit
    // changes nothing on screen.
    const MRVSTATFORMULA saved = StatFormulaTable[MRV_STAT_DMG];
    // The table is global, so the formula is swapped for an empty one with a maximum of 20 and put
    // back at the end; otherwise later tests would compute with that limit. 25 and 28 both come
    // out as 20, so no difference shows.
    StatFormulaTable[MRV_STAT_DMG] = MRVSTATFORMULA{};
    StatFormulaTable[MRV_STAT_DMG].max = 20;
    MRVSTATS now, with;
    now.stats[MRV_STAT_DMG] = 25;
    with.stats[MRV_STAT_DMG] = 28;
    EXPECT_EQ(std::string(GMMRV_STAT_INVENTORY_INTERFACE::FormatStatValue(now.GetDerived(MRV_STAT_DMG),
                                                                           with.GetDerived(MRV_STAT_DMG))
                              .GetText()),
              "20");
    // The difference is taken between the clamped values: 17 against 20 gives -3, where the raw 25
    // would give -8.
    with.stats[MRV_STAT_DMG] = 17;
    EXPECT_EQ(std::string(GMMRV_STAT_INVENTORY_INTERFACE::FormatStatValue(now.GetDerived(MRV_STAT_DMG),
                                                                           with.GetDerived(MRV_STAT_DMG))
                              .GetText()),
              "17 (-3)");
    StatFormulaTable[MRV_STAT_DMG] = saved;
}

TEST(StatInventoryRules, StatsWithoutAWindowAreNotShown)
{
    // An id of 0 means that the stat has no window. The last two entries name no stat at all and
    // must get the same answer.
    const int32_t hidden[] = {MRV_STAT_UP, MRV_STAT_DISCOUNT, MRV_STAT_BONUSEXP, MRV_STAT_ZONE_RADIUS,
                              MRV_STAT_RES_DIVINE, -1, MRV_STAT_COUNT};
    for (int32_t stat : hidden)
        EXPECT_EQ(GMMRV_STAT_INVENTORY_INTERFACE::StatWindowId(stat), 0) << stat;
    EXPECT_EQ(GMMRV_STAT_INVENTORY_INTERFACE::StatWindowId(MRV_STAT_STR), 1011);
    EXPECT_EQ(GMMRV_STAT_INVENTORY_INTERFACE::StatWindowId(MRV_STAT_HP), 1102);
    EXPECT_EQ(GMMRV_STAT_INVENTORY_INTERFACE::StatWindowId(MRV_STAT_RES_BLUNT), 1045);
}

TEST(UnitBackdrop, TheResourceKeyNamesTheRaceInLowerCase)
{
    // The race name is lowered and set into a fixed pattern. An empty or null name leaves its
    // place empty, which is why two underscores meet; neither may fail.
    EXPECT_EQ(std::string(CapitalBackgroundKey("Empire").GetText()), "resource_capital_empire_background_char");
    EXPECT_EQ(std::string(CapitalBackgroundKey("").GetText()), "resource_capital__background_char");
    EXPECT_EQ(std::string(CapitalBackgroundKey(nullptr).GetText()), "resource_capital__background_char");
}

// --- The camera with its input as a test gives it ---

class TestViewInput final : public UnitViewInput
{
public:
    // The handle is the order of binding, so the order in the camera's Init fixes which entry of
    // phases each action reads.
    int32_t BindAction(const char* name, int32_t) override
    {
        names.push_back(name);
        return int32_t(names.size()) - 1;
    }
    // As these tests use the phases, 2 is the press, 1 the key held down, 3 the release and 0
    // idle. Handles outside the five bound actions read as idle.
    int32_t GetActionPhase(int32_t action) override
    {
        return action >= 0 && action < 5 ? phases[action] : 0;
    }
    int32_t GetActionValue(int32_t action) override { return action == 0 ? wheel : 0; }
    POINT GetCursor() override { return cursor; }
    void SetCursor(POINT point) override { cursor = point; }
    void ShowSystemCursor(bool show) override { systemCursor = show; }
    void SetRotateCursor(const RECT&) override { rotateCursor = true; }
    void ClearRotateCursor() override { rotateCursor = false; }
    bool IsMouseOverScreen() override { return overScreen; }
    bool IsWindowUnderCursor() override { return overWindow; }
    float GetRotateScaleSetting() override { return scale; }

    std::vector<std::string> names;
    // By the order Init binds them: wheel, middle, right, left key, right key.
    int32_t phases[5] = {0, 0, 0, 0, 0};
    int32_t wheel = 0;
    POINT cursor{100, 100};
    bool systemCursor = true;
    bool rotateCursor = false;
    bool overScreen = false;
    bool overWindow = false;
    float scale = 0.5f;
};

class UnitViewCameraTest : public ::testing::Test
{
protected:
    // Tests also call this between cases to start over. The input is replaced as a whole, which
    // empties the name list and lets the handles start at 0 again. The camera gets its input
    // before Init, because Init binds the actions through it.
    void SetUp() override
    {
        input = TestViewInput();
        camera.input = &input;
        camera.Reset();
        camera.Init(0);
    }
    // Plays the frame in which the key goes down and leaves the key held for the frames after it.
    // The zero frame time lets the turn begin without adding an angle.
    void Press(int32_t action)
    {
        input.phases[action] = 2;
        camera.Update(0.0f);
        input.phases[action] = 1;
    }

    // Declared before the camera, which points to it: members are destroyed in reverse order, so
    // the input outlives the camera.
    TestViewInput input;
    UnitViewCamera camera;
};

TEST_F(UnitViewCameraTest, InitBindsTheFiveActions)
{
    const std::vector<std::string> want = {"dwMouseScroll", "gmMRV_MMB", "gmMRV_MRB", "gmMRV_CameraTurnLeft",
                                           "gmMRV_CameraTurnRight"};
    EXPECT_EQ(input.names, want);
    EXPECT_FALSE(camera.rotating);
}

// A target past a full turn is brought back, and the current yaw is shifted by the same amount, so
// the way still to go stays the same. For 7 the target becomes 0.716814 and the yaw goes from 1 to
// -5.283186: still 6 apart. Without the shift the view would turn back the other way. A target of
// -7 takes two full turns and ends at 5.566372.
TEST_F(UnitViewCameraTest, YawTargetsBeyondAFullTurnWrapAndTheCurrentYawFollows)
{
    const struct
    {
        float yaw, target, currentShift;
    } cases[] = {{7.0f, 7.0f - 6.283186f, -6.283186f}, {-7.0f, -7.0f + 2.0f * 6.283186f, 2.0f * 6.283186f},
                 {6.0f, 6.0f, 0.0f}, {-6.0f, -6.0f, 0.0f}};
    for (const auto& c : cases)
    {
        camera.yaw = 1.0f;
        camera.SetAngles(0.0f, c.yaw, false);
        EXPECT_NEAR(camera.targetYaw, c.target, 1e-5f) << c.yaw;
        EXPECT_NEAR(camera.yaw, 1.0f + c.currentShift, 1e-5f) << c.yaw;
    }
}

TEST_F(UnitViewCameraTest, TurnKeysTurnByTheirDirectionAndBothKeysTurnRight)
{
    const struct
    {
        bool left, right;
        float direction;
    } cases[] = {{true, false, 1.0f}, {false, true, -1.0f}, {true, true, -1.0f}};
    for (const auto& c : cases)
    {
        SetUp();
        input.phases[3] = c.left ? 2 : 0;
        input.phases[4] = c.right ? 2 : 0;
        camera.Update(0.0f);
        ASSERT_TRUE(camera.rotating);
        EXPECT_FALSE(input.systemCursor) << "the cursor hides while turning";
        input.phases[3] = c.left ? 1 : 0;
        input.phases[4] = c.right ? 1 : 0;
        camera.Update(0.1f);
        // direction x dt x scale x 1000, times 2 x dt x scale.
        const float want = c.direction * 0.1f * 0.5f * 1000.0f * 2.0f * 0.1f * 0.5f;
        // For the left key 1 x 0.1 x 0.5 x 1000 = 50, times 2 x 0.1 x 0.5 = 0.1, makes 5. That is
        // less than a full turn, so the target is not wrapped.
        EXPECT_NEAR(camera.targetYaw, want, 1e-4f) << c.left << c.right;
        EXPECT_TRUE(camera.TestInput(1));
        EXPECT_FLOAT_EQ(camera.turnDirection, c.direction);
    }
}

TEST_F(UnitViewCameraTest, ARotateScaleOfZeroOrBelowTurnsAtATenth)
{
    // A scale of 0 would keep the view from turning at all, so 0.1 takes its place, for negative
    // values too. It enters the product twice: 0.1 x 0.1 x 1000 = 10, times 2 x 0.1 x 0.1 = 0.02,
    // gives 0.2.
    for (float scale : {0.0f, -2.0f})
    {
        SetUp();
        input.scale = scale;
        Press(3);
        camera.Update(0.1f);
        EXPECT_NEAR(camera.targetYaw, 0.1f * 0.1f * 1000.0f * 2.0f * 0.1f * 0.1f, 1e-5f) << scale;
    }
}

TEST_F(UnitViewCameraTest, TheMouseTurnsByItsMovementAndTheCursorStaysPut)
{
    Press(1);
    ASSERT_TRUE(camera.rotating);
    EXPECT_TRUE(input.rotateCursor);
    // The mouse has moved by 30 and 10 since the press. The factor is 2 x 0.05 x 0.5 = 0.05, so
    // the yaw target is 1.5 and the pitch target 0.5, unless the pitch limit is lower.
    input.cursor = POINT{130, 110};
    camera.Update(0.05f);
    const float k = 2.0f * 0.05f * 0.5f;
    EXPECT_NEAR(camera.targetYaw, 30.0f * k, 1e-5f);
    EXPECT_NEAR(camera.targetPitch, std::min(10.0f * k, camera.maxPitch), 1e-5f);
    EXPECT_EQ(input.cursor.x, 100) << "put back where it was";
    input.phases[1] = 3;
    camera.Update(0.0f);
    EXPECT_FALSE(camera.rotating);
    EXPECT_TRUE(input.systemCursor);
    EXPECT_FALSE(input.rotateCursor);
}

TEST_F(UnitViewCameraTest, APressOverAWindowOrAScreenDoesNotStartTurningButAHeldTurnGoesOn)
{
    input.overWindow = true;
    Press(1);
    EXPECT_FALSE(camera.rotating);
    // Press leaves the button held, so it is set back to idle by hand before the next try with the
    // other button.
    input.phases[1] = 0;
    input.overWindow = false;
    input.overScreen = true;
    Press(2);
    EXPECT_FALSE(camera.rotating);
    input.phases[2] = 0;
    input.overScreen = false;
    Press(2);
    ASSERT_TRUE(camera.rotating);
    // What lies under the cursor counts at the press. Once turning, the cursor may pass over a
    // window and the turn goes on: the 20 units moved give a yaw of 20 x 0.05 = 1.
    input.overWindow = true;
    input.cursor = POINT{120, 100};
    camera.Update(0.05f);
    EXPECT_TRUE(camera.rotating);
    EXPECT_GT(camera.targetYaw, 0.0f);
}

TEST_F(UnitViewCameraTest, TheWheelZoomsWithinTheDistanceLimits)
{
    // The distance starts at 4 and each wheel unit adds 0.01, so 50 gives 4.5. The huge values run
    // into the limits of 5.9 and 1.0.
    const struct
    {
        int32_t wheel;
        float target;
    } cases[] = {{50, 4.5f}, {100000, 5.9f}, {-100000, 1.0f}, {0, 4.0f}};
    for (const auto& c : cases)
    {
        SetUp();
        input.wheel = c.wheel;
        camera.Update(0.0f);
        EXPECT_NEAR(camera.targetDistance, c.target, 1e-5f) << c.wheel;
    }
}

TEST_F(UnitViewCameraTest, ApplyPlacesTheEyeBehindTheTargetRaisedByThePitch)
{
    camera.lookAt = Vector3(1.0f, 2.0f, 3.0f);
    // A pitch of 30 degrees over a distance of 4 raises the eye by 4 x 0.5 = 2 and leaves about
    // 3.46 behind the target along z. With the yaw at 90 degrees and no pitch, the whole 4 lies
    // along x instead.
    camera.SetAngles(0.5235988f, 0.0f, true);
    // Target and current distance are set alike, so Apply has no distance left to glide.
    camera.targetDistance = camera.distance = 4.0f;
    camera.Apply(1.0f);
    EXPECT_NEAR(camera.eye.x, 1.0f, 1e-5f);
    EXPECT_NEAR(camera.eye.y, 2.0f + 4.0f * std::sin(0.5235988f), 1e-5f);
    EXPECT_NEAR(camera.eye.z, 3.0f - 4.0f * std::cos(0.5235988f), 1e-5f);
    camera.SetAngles(0.0f, 1.5707963f, true);
    camera.Apply(1.0f);
    EXPECT_NEAR(camera.eye.x, 1.0f - 4.0f, 1e-4f);
    EXPECT_NEAR(camera.eye.z, 3.0f, 1e-4f);
}

TEST_F(UnitViewCameraTest, FocusWithoutAnObjectAimsAtTheOrigin)
{
    // Moved off the setting so that the last check can see Focus put the minimum back.
    camera.minDistance = 3.0f;
    camera.Focus(ZPUID(), "Spine1", true);
    EXPECT_EQ(camera.lookAt.x, 0.0f);
    EXPECT_EQ(camera.lookAt.y, 0.0f);
    EXPECT_EQ(camera.lookAt.z, 0.0f);
    EXPECT_FLOAT_EQ(camera.minDistance, ScreenSettings::UnitViewDistanceMin);
}

TEST_F(UnitViewCameraTest, FocusChoosesTheDistanceFromTheModelsReach)
{
    // The tall model's reach is its half width of 1.2, which becomes the minimum, and the distance
    // is 2 x 1.5 + 1.2 = 4.2. For the small one the same sum is 1.25, below the 2.5 that is used
    // instead. The wide one reaches 9, so both values stop at 5.9.
    const struct
    {
        Vector3 half;
        float minDistance, distance;
    } cases[] = {
        // Small: the setting's distance.
        {{0.5f, 0.5f, 0.5f}, 1.0f, 2.5f},
        // Tall: height x 1.5 + reach.
        {{1.2f, 2.0f, 0.4f}, 1.2f, 2.0f * 1.5f + 1.2f},
        // Beyond the maximum: the minimum is the maximum.
        {{9.0f, 1.0f, 9.0f}, 5.9f, 5.9f},
    };
    for (const auto& c : cases)
    {
        SetUp();
        const UnitViewTarget target{Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), c.half};
        camera.FocusOn(&target, true);
        EXPECT_NEAR(camera.minDistance, c.minDistance, 1e-5f);
        EXPECT_NEAR(camera.distance, c.distance, 1e-5f);
        EXPECT_NEAR(camera.targetDistance, c.distance, 1e-5f);
        EXPECT_EQ(camera.lookAt.y, 1.0f);
        EXPECT_EQ(camera.pitch, 0.0f);
    }
    // Without snap the current values keep gliding.
    SetUp();
    // Put away from the 2.5 that the small model asks for: without snap just the target distance
    // changes, and the current one is still 5 after the call.
    camera.distance = 5.0f;
    const UnitViewTarget target{Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.5f, 0.5f, 0.5f)};
    camera.FocusOn(&target, false);
    EXPECT_EQ(camera.distance, 5.0f);
    EXPECT_NEAR(camera.targetDistance, 2.5f, 1e-5f);
}

// --- The grids over the GUI ---

class InventoryParts : public front_end_test::FrontEndTest
{
protected:
    // The core is pointed at databases that belong to the fixture. One item goes in for each
    // filter category, in the order the tests rely on: ItemAt(0) is the sword, 1 the potion, 2 the
    // rune and 3 the gem.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        core->itemDatabase = &items;
        core->unitDescDatabase = &descs;
        descs.SetServices(&items, &skills);
        for (const auto& [id, type] : std::vector<std::pair<const char*, int32_t>>{
                 {"sword", 0}, {"potion", 9}, {"rune", 10}, {"gem", 11}})
        {
            auto* item = new MRVITEM();
            item->id = id;
            item->name = id;
            item->type = type;
            items.AddItem(item);
        }
        auto* desc = new MRVUNITDESC();
        desc->id = "walker";
        desc->name = "Walker";
        descs.AddDesc(desc);
    }
    // The order matters: the units go while the core and the databases they were made with still
    // stand, then the base is taken down, and the databases are emptied last.
    void TearDown() override
    {
        units.clear();
        FrontEndTest::TearDown();
        descs.Clear();
        items.Clear();
        skills.Clear();
    }
    ZPUID Make(const char* className, int32_t width, int32_t height)
    {
        ZPUID out;
        gui.CreateWindowByUid(&out, className, "", 0, 0, 0, width, height, nullptr);
        return out;
    }
    // The reference stays valid when more units are made: the vector may move its pointers, but
    // not the units behind them. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
    MRVUNIT& Unit()
    {
        ZPUID made;
        EXPECT_TRUE(core->CreateUnit("walker", made, false, true, false));
        units.emplace_back(MRVUNIT::FromId(made));
        return *units.back();
    }
    // The field answers this message with a pointer to its last cell, passed as an integer. Gives
    // null when there is no cell or when the cell's window is not an item control.
    ZPWNDKVITEM* LastItemCell(const ZPUID& field)
    {
        const auto* last = reinterpret_cast<const WindowsFieldCell*>(gui.SendMessage(&field, 10322, 0, 0));
        return last ? dynamic_cast<ZPWNDKVITEM*>(gui.GetWindowPtrByIndex(last->window)) : nullptr;
    }

    gmMRVSkillDatabase skills;
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    std::vector<std::unique_ptr<MRVUNIT>> units;
};

TEST_F(InventoryParts, TheScrollBarFollowsTheItemCount)
{
    // 24 items fill 8 columns of 3, of which 4 are visible, so the range ends at 4. 12 fit
    // exactly, so the thumb is disabled and the range is 0 to 0. After 13 items the next place is
    // column 4, row 1.
    const struct
    {
        int32_t items;
        bool enabled;
        float max;
    } cases[] = {{24, true, 4.0f}, {12, false, 0.0f}, {13, true, 1.0f}};
    for (const auto& c : cases)
    {
        const ZPUID field = Make("windowsfield", 400, 300);
        const ZPUID bar = Make("slider3", 400, 24);
        gui.SendMessage(&field, FIELDMSG_GRIDDIMENSION, 4, 3);
        InventoryGrid grid;
        grid.Init(field);
        grid.SetScrollbar(bar);
        ASSERT_EQ(grid.columns, 4u);
        ASSERT_EQ(grid.rows, 3u);
        for (int32_t i = 0; i < c.items; ++i)
            grid.AddItem(items.ItemAt(uint32_t(i % 4)), 1, false);
        grid.UpdateScrollbar();
        auto* slider = dynamic_cast<StyledSlider*>(gui.GetWindowPtr(&bar));
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->GetPart(StyledSlider::THUMB).disabled == 0, c.enabled) << c.items;
        // Starts outside the expected range, so a message that writes nothing fails the checks.
        float range[2] = {-1.0f, -1.0f};
        gui.SendMessage(&bar, 5009, reinterpret_cast<intptr_t>(&range[0]), reinterpret_cast<intptr_t>(&range[1]));
        EXPECT_EQ(range[0], 0.0f);
        EXPECT_EQ(range[1], c.max) << c.items;
        EXPECT_EQ(grid.count, uint32_t(c.items));
        // Column by column: the next place after n items.
        EXPECT_EQ(grid.nextColumn, uint32_t(c.items) / 3);
        EXPECT_EQ(grid.nextRow, uint32_t(c.items) % 3);
    }
}

TEST_F(InventoryParts, CellsCarryTheCountsTheirLooksAndTheirItems)
{
    const ZPUID field = Make("windowsfield", 400, 300);
    gui.SendMessage(&field, FIELDMSG_GRIDDIMENSION, 4, 3);
    InventoryGrid grid;
    grid.Init(field);
    const struct
    {
        uint32_t item;
        int32_t count;
        bool greyed;
        const char* label;
        // The count less one, for a single piece dragged off: 999 leaves 998 and 1 leaves 0. At
        // 1000 both texts are empty.
        const char* second;
        bool frame;
        float fade;
    } cases[] = {{1, 999, false, "999", "998", false, 0.0f},
                 {1, 1000, false, "", "", false, 0.0f},
                 {2, 3, false, "3", "2", true, 0.0f},
                 {0, 1, true, "1", "0", false, 1.0f}};
    for (const auto& c : cases)
    {
        grid.AddItem(items.ItemAt(c.item), c.count, c.greyed);
        const auto* last = reinterpret_cast<const WindowsFieldCell*>(gui.SendMessage(&field, 10322, 0, 0));
        ASSERT_NE(last, nullptr);
        ZPWNDKVITEM* cell = LastItemCell(field);
        ASSERT_NE(cell, nullptr);
        // The label shows on the cell, the second one on the picture dragged
        // off it (what stays behind).
        WindowsFieldSlot* slot = nullptr;
        gui.SendMessage(&field, FIELDMSG_FINDSLOT, last->window, reinterpret_cast<intptr_t>(&slot));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(std::string(cell->label.GetText()), c.label) << c.count;
        EXPECT_EQ(std::string(slot->proxyText.GetText()), c.second) << c.count;
        EXPECT_EQ(cell->noFrame == 0, c.frame) << "only a rune gets its frame back";
        EXPECT_EQ(cell->fade, c.fade);
        // The cell's window must lead back to the very profile object the database holds. A window
        // index the field does not know, as tried after the loop, gives no cell and a null item.
        EXPECT_EQ(InventoryGrid::FindItemByCell(field, last->window), items.ItemAt(c.item));
        EXPECT_TRUE(InventoryGrid::HasCell(field, last->window));
    }
    EXPECT_FALSE(InventoryGrid::HasCell(field, 999999));
    EXPECT_EQ(InventoryGrid::FindItemByCell(field, 999999), nullptr);
}

TEST_F(InventoryParts, ACellWhoseIdNamesNoProfileGivesNoItem)
{
    const ZPUID field = Make("windowsfield", 400, 300);
    gui.SendMessage(&field, FIELDMSG_GRIDDIMENSION, 4, 3);
    MRVUNIT& unit = Unit();
    ASSERT_TRUE(unit.AddItem("sword", 1, nullptr));
    // A unit's item shares the profiles' kind; a unit no item at all.
    for (const ZPUID& stranger : {unit.inventory[0], unit.id, ZPUID(0, 7, 7, 7)})
    {
        // The field takes a cell with any of the three ids, the last of which belongs to nothing
        // made here, so the lookup itself has to check that the id names a profile.
        WindowsFieldCell cell;
        cell.uid = stranger;
        cell.x = 0;
        cell.y = 0;
        // Cleared so that the last cell asked for below is this case's own.
        gui.SendMessage(&field, FIELDMSG_CLEAR, 0, 0);
        gui.SendMessage(&field, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1);
        const auto* last = reinterpret_cast<const WindowsFieldCell*>(gui.SendMessage(&field, 10322, 0, 0));
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(InventoryGrid::FindItemByCell(field, last->window), nullptr);
        EXPECT_EQ(ItemProfileFromId(stranger), nullptr);
    }
}

TEST_F(InventoryParts, DropsInsideOneGridAreRefusedAndOthersLeftToTheScreen)
{
    const ZPUID field = Make("windowsfield", 400, 300);
    const ZPUID other = Make("windowsfield", 400, 300);
    InventoryGrid grid;
    grid.Init(field);
    const int32_t own = gui.GetWindowIndex(&field), elsewhere = gui.GetWindowIndex(&other);
    const struct
    {
        int32_t source, target;
        uint8_t allowed;
    } cases[] = {{own, own, 0}, {elsewhere, own, 1}, {own, elsewhere, 1}, {elsewhere, elsewhere, 1}};
    for (const auto& c : cases)
    {
        // The verdict travels in the query's allowed field, while the return value is 0 in all
        // four cases. The grid refuses when source and target are both its own field; a drop
        // between two fields is for the screen to decide.
        WindowsFieldDropQuery query;
        query.sourceField = c.source;
        query.targetField = c.target;
        EXPECT_EQ(grid.OnNotify(own, FIELDMSG_DROPQUERY, 0, reinterpret_cast<intptr_t>(&query)), 0);
        EXPECT_EQ(query.allowed, c.allowed) << c.source << " -> " << c.target;
    }
}

TEST_F(InventoryParts, FilterButtonsShowTheMaskAfterEachClick)
{
    ItemFilter filter;
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
    {
        const ZPUID button = Make("button", 60, 20);
        gui.SetWindowId(&button, 5010 + i);
        gui.SendMessage(&button, 4000, 1, 0);
        filter.SetButton(i, button);
    }
    const struct
    {
        int32_t button;
        int32_t mask;
    } clicks[] = {{1, 2}, {1, -1}, {2, 4}, {0, 1}, {0, -1}};
    for (const auto& c : clicks)
    {
        const ZPUID& window = filter.buttons[c.button];
        // Plays the button's own part of a click by flipping its checked state before the filter
        // hears of it, since the filter goes by the state after the click. While everything shows,
        // all buttons are checked, so the click on button 2 unchecks it and still has to give mask
        // 4.
        gui.SendMessage(&window, 4002, gui.SendMessage(&window, 4001, 0, 0) ? 0 : 1, 0);
        EXPECT_TRUE(filter.OnClick(2, 5010 + c.button));
        EXPECT_EQ(filter.mask, c.mask);
        // Types 8, 9, 10 and 11 stand for categories 0 to 3, so each button must be checked
        // exactly when its category passes.
        for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
            EXPECT_EQ(gui.SendMessage(&filter.buttons[i], 4001, 0, 0) != 0, filter.Accepts(i == 3 ? 11 : 8 + i))
                << "button " << i << " after a click on " << c.button;
    }
    EXPECT_FALSE(filter.OnClick(2, 4305)) << "another window";
    EXPECT_FALSE(filter.OnClick(3, 5010)) << "not a click";
}

TEST_F(InventoryParts, LocksCoverTheReserveSlotsNotUnlocked)
{
    for (int32_t unlocked = 0; unlocked <= 4; ++unlocked)
    {
        PartyGrids grids;
        grids.InitPartyGrid(Make("windowsfield", 200, 400));
        grids.InitReserveGrid(Make("windowsfield", 200, 200));
        grids.party.reserveSize = unlocked;
        grids.Refresh();
        for (int32_t i = 0; i < 4; ++i)
        {
            ASSERT_FALSE(grids.locks[i].IsNull());
            // With one slot unlocked, lock 0 is hidden and locks 1 to 3 show. All four locks exist
            // either way; what changes with the count is their visibility.
            EXPECT_EQ(gui.IsVisible(&grids.locks[i]), i >= unlocked) << i << " with " << unlocked << " unlocked";
        }
    }
}

TEST_F(InventoryParts, PortraitsMarkTheOwnerTheSelectedAndTheUnitsSittingOut)
{
    MRVUNIT& leader = Unit();
    MRVUNIT& member = Unit();
    MRVUNIT& sitter = Unit();
    sitter.outOfBattle = true;
    for (bool mirror : {false, true})
    {
        PartyGrids grids;
        grids.mirror = mirror;
        grids.InitPartyGrid(Make("windowsfield", 200, 400));
        grids.InitReserveGrid(Make("windowsfield", 200, 200));
        grids.owner = leader.id;
        grids.party.reserveSize = 1;
        // Slots 0 and 3 lie in the party grid. Slot 8 is the first of the reserve, which a reserve
        // size of 1 is just enough to open.
        grids.party.SetSlot(0, leader.id);
        grids.party.SetSlot(3, member.id);
        grids.party.SetSlot(8, sitter.id);
        grids.Refresh();
        grids.SelectUnit(member.id);
        CDynamicArray<WindowsFieldCell> party, reserve;
        gui.SendMessage(&grids.partyGrid, 10306, reinterpret_cast<intptr_t>(&party), 0);
        gui.SendMessage(&grids.reserveGrid, 10306, reinterpret_cast<intptr_t>(&reserve), 0);
        ASSERT_EQ(party.GetCount(), 2u);
        ASSERT_EQ(reserve.GetCount(), 1u);
        for (const WindowsFieldCell& cell : party)
        {
            const bool isLeader = cell.uid == leader.id;
            // The first message asks for the owner's mark and the second for the selection. The
            // leader has the one and the member the other, so each portrait also shows that it
            // lacks the sign it should not have.
            EXPECT_EQ(gui.SendMessageByIndex(cell.window, 9629, 0, 0) != 0, isLeader);
            EXPECT_EQ(gui.SendMessageByIndex(cell.window, 9627, 0, 0) != 0, !isLeader) << "selected";
            // Slot 0 is column 0, slot 3 column 1: the mirror swaps them.
            const int32_t column = isLeader ? 0 : 1;
            EXPECT_EQ(cell.x, mirror ? 1 - column : column);
            EXPECT_EQ(cell.y, isLeader ? 0 : 1);
            EXPECT_EQ(gui.GetWindowPtrByIndex(cell.window)->fade, 0.0f);
            EXPECT_EQ(grids.FindGridOfWindow(cell.window), 1);
        }
        EXPECT_EQ(gui.GetWindowPtrByIndex(reserve[0].window)->fade, 1.0f) << "sitting out: greyed";
        EXPECT_EQ(grids.FindGridOfWindow(reserve[0].window), 2);
    }
}

TEST_F(InventoryParts, ATownsGarrisonHasNoOwnerMark)
{
    MRVUNIT& leader = Unit();
    PartyGrids grids;
    grids.InitPartyGrid(Make("windowsfield", 200, 400));
    grids.InitReserveGrid(Make("windowsfield", 200, 200));
    grids.LoadFromUnit(&leader);
    CDynamicArray<WindowsFieldCell> cells;
    gui.SendMessage(&grids.partyGrid, 10306, reinterpret_cast<intptr_t>(&cells), 0);
    ASSERT_EQ(cells.GetCount(), 1u);
    EXPECT_NE(gui.SendMessageByIndex(cells[0].window, 9629, 0, 0), 0) << "a unit's own party: the leader mark";
    // A source of no known kind empties both grids and keeps no owner.
    grids.SetSource(ZPUID(5, 1, 1, 1));
    // The array is reused, so the old cells are dropped first and the count is this message's own
    // answer.
    cells.RemoveAll();
    gui.SendMessage(&grids.partyGrid, 10306, reinterpret_cast<intptr_t>(&cells), 0);
    EXPECT_EQ(cells.GetCount(), 0u);
    // The same unit goes back into the same slot, but with a null owner id: the mark depends on
    // the owner and not on sitting in the first slot.
    grids.owner = ZPUID();
    grids.party = MRVPARTYSLOTS();
    grids.party.SetSlot(0, leader.id);
    grids.Refresh();
    gui.SendMessage(&grids.partyGrid, 10306, reinterpret_cast<intptr_t>(&cells), 0);
    ASSERT_EQ(cells.GetCount(), 1u);
    EXPECT_EQ(gui.SendMessageByIndex(cells[0].window, 9629, 0, 0), 0) << "a garrison: nobody leads";
}

TEST_F(InventoryParts, PortraitsNeverMoveByThemselvesInsideOneGrid)
{
    PartyGrids grids;
    grids.InitPartyGrid(Make("windowsfield", 200, 400));
    grids.InitReserveGrid(Make("windowsfield", 200, 200));
    const int32_t party = gui.GetWindowIndex(&grids.partyGrid), reserve = gui.GetWindowIndex(&grids.reserveGrid);
    const ZPUID strangerGrid = Make("windowsfield", 10, 10);
    const int32_t stranger = gui.GetWindowIndex(&strangerGrid);
    // A drop within the party grid or within the reserve is refused, so a portrait cannot change
    // places there without the screen. Between the two grids the query stays allowed, and so does
    // a drop inside a field that belongs to neither.
    const struct
    {
        int32_t source, target;
        uint8_t allowed;
    } cases[] = {{party, party, 0}, {reserve, reserve, 0}, {party, reserve, 1}, {stranger, stranger, 1}};
    for (const auto& c : cases)
    {
        WindowsFieldDropQuery query;
        query.sourceField = c.source;
        query.targetField = c.target;
        grids.OnNotify(c.target, FIELDMSG_DROPQUERY, 0, reinterpret_cast<intptr_t>(&query));
        EXPECT_EQ(query.allowed, c.allowed) << c.source << " -> " << c.target;
    }
}

} // namespace
