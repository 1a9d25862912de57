// The skill grid over a stand-in unit: outlines of single cells, rows, the
// field's edges and cells beyond the map, availability, purchases, right
// clicks, tooltips, the draw and ApplyToUnit in and out of network games.

#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_wndkvgrid.h"
#include "gui_test_support.h"
#include "game/core/gmMRVCore.h"

#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// One notice of the grid to its owner. The equality lets a test compare the whole list, so an
// extra notice, a missing one or a changed order fails.
struct GridNote
{
    uint32_t message;
    intptr_t wparam, lparam;
    bool operator==(const GridNote& o) const
    {
        return message == o.message && wparam == o.wparam && lparam == o.lparam;
    }
};
std::vector<GridNote> g_gridNotes;

// Messages below 45000 are dropped, so the notices of an ordinary window do not mix with the
// grid's own in the compared lists.
intptr_t GridCallback(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message >= 45000)
        g_gridNotes.push_back(GridNote{message, wparam, lparam});
    return 0;
}

// A skill to place on the map. A cost of 0 means that the unit has already learned it.
struct CellSpec
{
    int32_t column, row, cost;
};

// Shows a made-up unit in a real grid window: Show lays out the skills, sends the unit and then
// its points, and the tests read the resulting cells, outlines and notices.
class SkillGrid : public GuiTest
{
protected:
    // Held by pointer because the map's cells keep raw pointers to the skills: a growing vector
    // moves its elements but not the skills themselves.
    std::vector<std::unique_ptr<MRVSKILL>> skills;
    MRVSKILLGRID skillGrid;
    std::unique_ptr<MRVUNIT> unit;
    int32_t index = 0;
    ZPWNDKVGRID* grid = nullptr;

    void SetUp() override
    {
        GuiTest::SetUp();
        g_gridNotes.clear();
        index = gui.CreateWindow("kvgrid", "", 0, 0, 0, 100, 100, 0);
        grid = static_cast<ZPWNDKVGRID*>(gui.GetWindowPtrByIndex(index));
        ASSERT_NE(grid, nullptr);
        grid->callback = GridCallback;
        // This id comes back as the wparam of 45001 and 45002, while 45004 carries a cell's index
        // there.
        grid->id = 7;
    }
    void TearDown() override
    {
        gui.Shutdown();
        unit.reset();
    }

    // A unit whose skills sit at the given cells, shown with the points.
    void Show(int32_t startColumn, int32_t startRow, const std::vector<CellSpec>& cells, int32_t points = 0)
    {
        skillGrid.start_x = startColumn;
        skillGrid.start_y = startRow;
        skillGrid.cells.RemoveAll();
        for (const CellSpec& c : cells)
        {
            skills.push_back(std::make_unique<MRVSKILL>());
            skills.back()->name.Format("skill %d %d", c.column, c.row);
            MRVSKILLGRIDCELL cell;
            cell.skill = skills.back().get();
            cell.x = c.column;
            cell.y = c.row;
            cell.cost = c.cost;
            skillGrid.cells.Add(cell);
        }
        // Replacing the pointer destroys the unit of the previous call, so the grid is given the
        // new one right after.
        unit = std::make_unique<MRVUNIT>();
        unit->SetSkillGrid(&skillGrid);
        gui.SendMessageByIndex(index, 45000, reinterpret_cast<intptr_t>(unit.get()), 0);
        gui.SendMessageByIndex(index, 45001, points, 0);
    }
    int32_t L() const { return grid->clientRect.left; }
    int32_t T() const { return grid->clientRect.top; }
    POINT Centre(int32_t column, int32_t row) const
    {
        // Cells are 76 pixels square, counted from the client corner: column 4, row 5 has its
        // centre at (342, 418).
        return POINT{L() + column * 76 + 38, T() + row * 76 + 38};
    }
    // The states in the order of the grid's cells: the skills as Show got them, then the start
    // cell. 0 is locked, 1 available and 2 taken.
    std::vector<int32_t> States() const
    {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < grid->cells.GetCount(); ++i)
            out.push_back(grid->cells[i].state);
        return out;
    }
    // Pieces relative to the client corner, with the atlas u0 in 1/1024ths
    // to tell the piece kinds apart.
    std::vector<std::vector<int32_t>> Pieces(const CDynamicArray<KVGridPiece>& pieces) const
    {
        std::vector<std::vector<int32_t>> out;
        for (uint32_t i = 0; i < pieces.GetCount(); ++i)
        {
            const KVGridPiece& p = pieces[i];
            // Half a unit is added before the cut to an integer, so that a small float error
            // cannot turn 152 into 151.
            out.push_back({p.rect[0] - L(), p.rect[1] - T(), p.rect[2] - L(), p.rect[3] - T(),
                           int32_t(p.uv[0] * 1024.0f + 0.5f), int32_t(p.uv[1] * 1024.0f + 0.5f)});
        }
        return out;
    }
};

// Atlas corners (u0, v0 in 1/1024ths) of the piece kinds.
const std::vector<int32_t> kLowerRightOnly{0, 0}, kLowerLeftOnly{152, 0}, kUpperRightOnly{0, 304},
    kUpperLeftOnly{152, 304}, kBelow{836, 0}, kAbove{836, 152};

std::vector<int32_t> Piece(int32_t l, int32_t t, int32_t r, int32_t b, const std::vector<int32_t>& uv)
{
    return {l, t, r, b, uv[0], uv[1]};
}

} // namespace

TEST_F(SkillGrid, PlaceCellSetsRectanglesAndTheRepeatingBackgroundTile)
{
    Show(7, 8, {});
    const KVGridCell& start = grid->cells[0];
    EXPECT_EQ(start.rect[0] - L(), 7 * 76);
    EXPECT_EQ(start.rect[3] - T(), 9 * 76);
    // The icon is set in by 6 pixels on either side: 538 to 602 within a cell from 532 to 608.
    EXPECT_EQ(start.iconRect[0] - L(), 7 * 76 + 6);
    EXPECT_EQ(start.iconRect[2] - L(), 8 * 76 - 6);
    // Column 7 is tile 1 of 6, row 8 tile 2.
    EXPECT_FLOAT_EQ(start.backgroundUV[0], 0.1484375f + 0.0009765625f);
    // A tile is 152/1024 of the atlas and the whole is moved by 1/1024, so the lower edge of tile
    // 2 is (3 x 152 + 1) / 1024.
    EXPECT_FLOAT_EQ(start.backgroundUV[3], 3 * 0.1484375f + 0.0009765625f);
    EXPECT_EQ(start.state, 2);
    // The window grows to the widest and lowest skill (none: 2 x 1 cells).
    EXPECT_EQ(grid->clientRect.right - L(), 2 * 76);
    // The start cell at column 7, row 8 does not count towards this size.
    EXPECT_EQ(grid->clientRect.bottom - T(), 76);
}

TEST_F(SkillGrid, OutlinesOfSingleCellsRowsAndTheFieldsEdges)
{
    // The cell at column 3, row 3 covers 228 to 304 both ways. A corner piece is 76 pixels square
    // and centred on a corner, hence 190 to 266 around 228. A straight piece is 38 by 38 and fills
    // the edge between corner pieces, as 266 to 304 and 304 to 342 do for the row of two. A
    // corner's name tells which of the four cells around it belongs to the field. The lists are
    // compared in order, corners before straight pieces.
    const struct
    {
        const char* name;
        int32_t startColumn, startRow;
        std::vector<CellSpec> cells;
        std::vector<std::vector<int32_t>> outline;
    } cases[] = {
        {"single cell: four corners, no straight piece",
         3,
         3,
         {},
         {Piece(190, 190, 266, 266, kLowerRightOnly), Piece(190, 266, 266, 342, kUpperRightOnly),
          Piece(266, 190, 342, 266, kLowerLeftOnly), Piece(266, 266, 342, 342, kUpperLeftOnly)}},
        {"a row of two: four corners and two straight pieces along each long side",
         3,
         3,
         {{4, 3, 1}},
         {Piece(190, 190, 266, 266, kLowerRightOnly), Piece(190, 266, 266, 342, kUpperRightOnly),
          Piece(342, 190, 418, 266, kLowerLeftOnly), Piece(342, 266, 418, 342, kUpperLeftOnly),
          Piece(266, 190, 304, 228, kBelow), Piece(266, 304, 304, 342, kAbove), Piece(304, 190, 342, 228, kBelow),
          Piece(304, 304, 342, 342, kAbove)}},
        {"column 0 and row 0: nothing along the field's left and top edges",
         0,
         0,
         {},
         {Piece(38, 38, 114, 114, kUpperLeftOnly)}},
        {"a cell at column 32 is outside the outline",
         3,
         3,
         {{32, 3, 0}},
         {Piece(190, 190, 266, 266, kLowerRightOnly), Piece(190, 266, 266, 342, kUpperRightOnly),
          Piece(266, 190, 342, 266, kLowerLeftOnly), Piece(266, 266, 342, 342, kUpperLeftOnly)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(c.startColumn, c.startRow, c.cells);
        EXPECT_EQ(Pieces(grid->outline), c.outline);
    }
}

TEST_F(SkillGrid, TakenOutlineRunsInsideTheTakenCells)
{
    Show(3, 3, {{4, 3, 1}}, 5);
    // The start cell alone is taken: four inner corners.
    const std::vector<std::vector<int32_t>> startOnly{{190, 190, 266, 266, 304, 0},
                                                      {190, 266, 266, 342, 304, 304},
                                                      {266, 190, 342, 266, 456, 0},
                                                      {266, 266, 342, 342, 456, 304}};
    // Inner pieces use the same rectangles but lie 304 further along u in the atlas: 0 becomes 304
    // and 152 becomes 456.
    EXPECT_EQ(Pieces(grid->takenOutline), startOnly);
    POINT p = Centre(4, 3);
    // The press buys the neighbour for 1 of the 5 points, and the taken outline is built anew over
    // both cells.
    gui.SendMessageByIndex(index, WNDMSG_LBUTTONDOWN, p.x, p.y);
    // Both taken: the same corners as the outline's pieces but inner, and
    // straight pieces along the long sides.
    const std::vector<std::vector<int32_t>> row = Pieces(grid->takenOutline);
    ASSERT_EQ(row.size(), 8u);
    EXPECT_EQ(row[0], (std::vector<int32_t>{190, 190, 266, 266, 304, 0}));
    EXPECT_EQ(row[3], (std::vector<int32_t>{342, 266, 418, 342, 456, 304}));
}

TEST_F(SkillGrid, AvailabilityFollowsTakenNeighboursOnTheMap)
{
    // Show gets no points here, so state 1 depends on a taken neighbour and not on whether the
    // cell can be paid for. In the third case cost 0 makes (4, 5) taken, which opens (3, 5), while
    // (2, 5) is two steps away and stays locked. A taken cell at row 40 opens nothing next to it.
    const struct
    {
        const char* name;
        std::vector<CellSpec> cells;
        std::vector<int32_t> states; // skills, then the start cell
    } cases[] = {
        {"four neighbours of the start", {{4, 5, 1}, {6, 5, 1}, {5, 4, 1}, {5, 6, 1}}, {1, 1, 1, 1, 2}},
        {"diagonal and distant cells stay locked", {{6, 6, 1}, {7, 5, 1}}, {0, 0, 2}},
        {"a learned skill opens its own neighbours", {{4, 5, 0}, {3, 5, 2}, {2, 5, 1}}, {2, 1, 0, 2}},
        {"a cell at column 32 stays locked beside a taken one", {{31, 5, 0}, {32, 5, 1}}, {2, 0, 2}},
        {"a taken cell at row 40 keeps its state", {{5, 40, 0}, {5, 41, 1}}, {2, 0, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(5, 5, c.cells);
        EXPECT_EQ(States(), c.states);
    }
}

TEST_F(SkillGrid, PurchasesSpendPointsOrAreRefused)
{
    // Paying 2 of 3 points leaves 1, and notice 45001 carries the grid's id and the points left;
    // the bought cell opens (3, 5) beside it. Too few points give 45002 and change nothing. A
    // locked, taken or missed cell and a disabled grid give no notice at all.
    const struct
    {
        const char* name;
        int32_t points;
        uint32_t disabled;
        int32_t column, row; // the clicked cell
        std::vector<GridNote> notes;
        std::vector<int32_t> states;
        int32_t pointsAfter;
    } cases[] = {
        {"available cell bought", 3, 0, 4, 5, {{45001, 7, 1}}, {2, 1, 2}, 1},
        {"exact points", 2, 0, 4, 5, {{45001, 7, 0}}, {2, 1, 2}, 0},
        {"not enough points", 1, 0, 4, 5, {{45002, 7, 0}}, {1, 0, 2}, 1},
        {"no points", 0, 0, 4, 5, {{45002, 7, 0}}, {1, 0, 2}, 0},
        {"locked cell", 9, 0, 3, 5, {}, {1, 0, 2}, 9},
        {"the taken start cell", 9, 0, 5, 5, {}, {1, 0, 2}, 9},
        {"disabled grid", 9, 1, 4, 5, {}, {1, 0, 2}, 9},
        {"outside every cell", 9, 0, 9, 9, {}, {1, 0, 2}, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Show(5, 5, {{4, 5, 2}, {3, 5, 1}}, c.points);
        grid->disabled = c.disabled;
        g_gridNotes.clear();
        grid->Purchase(Centre(c.column, c.row).x, Centre(c.column, c.row).y);
        EXPECT_EQ(g_gridNotes, c.notes);
        EXPECT_EQ(States(), c.states);
        EXPECT_EQ(grid->skillPoints, c.pointsAfter);
        grid->disabled = 0;
    }
}

TEST_F(SkillGrid, SharedEdgeBelongsToTheLowerIndexButRightClicksNotifyBoth)
{
    Show(5, 5, {{4, 5, 1}, {6, 5, 3}}, 4);
    // The right edge of column 4 and the left edge of column 5 share this x, 380 pixels in. Both
    // edges count as inside their cell, so cells 0 and 2 are hit here.
    const int32_t edgeX = L() + 5 * 76, y = T() + 5 * 76 + 10;
    g_gridNotes.clear();
    gui.SendMessageByIndex(index, WNDMSG_RBUTTONDOWN, edgeX, y);
    EXPECT_EQ(g_gridNotes, (std::vector<GridNote>{{45004, 0, 1}, {45004, 2, 1}}));
    g_gridNotes.clear();
    gui.SendMessageByIndex(index, WNDMSG_LBUTTONDOWN, edgeX, y);
    // One press buys once: cell 0 costs 1 of the 4 points.
    EXPECT_EQ(g_gridNotes, (std::vector<GridNote>{{45001, 7, 3}}));
    EXPECT_EQ(States(), (std::vector<int32_t>{2, 1, 2}));
    // Taking the first cell opened its neighbours; the third costs 3 of 3.
    POINT p = Centre(6, 5);
    g_gridNotes.clear();
    gui.SendMessageByIndex(index, WNDMSG_LBUTTONDOWN, p.x, p.y);
    EXPECT_EQ(g_gridNotes, (std::vector<GridNote>{{45001, 7, 0}}));
}

TEST_F(SkillGrid, TooltipIsTheCellsSkillNameAndHoverNeverReachesTheOwner)
{
    Show(5, 5, {{4, 5, 1}}, 1);
    const RECT client = grid->clientRect;
    POINT p = Centre(4, 5);
    g_gridNotes.clear();
    EXPECT_EQ(gui.SendMessageByIndex(index, WNDMSG_MOUSEMOVE, p.x, p.y), 0);
    EXPECT_STREQ(grid->tooltip.GetText(), "skill 4 5");
    ASSERT_TRUE(gui.IsTooltipShown());
    CString text;
    gui.GetTextByIndex(gui.GetTooltipIndex(), &text);
    EXPECT_STREQ(text.GetText(), "skill 4 5");
    EXPECT_EQ(grid->clientRect.left, client.left);
    EXPECT_EQ(grid->clientRect.right, client.right);
    // Inside the client rectangle but on no cell: hidden.
    gui.SendMessageByIndex(index, WNDMSG_MOUSEENTER, L() + 2, T() + 2);
    EXPECT_FALSE(gui.IsTooltipShown());
    EXPECT_TRUE(g_gridNotes.empty());
}

TEST_F(SkillGrid, ApplyToUnitInAndOutOfNetworkGames)
{
    // Queueing needs a core, a network game, the local turn and a unit whose id is still
    // registered, and a unit already in the list is not added twice. The skills themselves are
    // applied in all six cases.
    const struct
    {
        const char* name;
        bool core;
        uint8_t network;
        bool localTurn;
        bool unitGone;
        bool queuedBefore;
        uint32_t queued;
    } cases[] = {
        {"no core", false, 0, true, false, false, 0},
        {"local game", true, 0, true, false, false, 0},
        {"network game, local turn", true, 1, true, false, false, 1},
        {"network game, remote turn", true, 1, false, false, false, 0},
        {"network game, unit already queued", true, 1, true, false, true, 1},
        {"network game, unit id gone", true, 1, true, true, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GMMRVCORE> core;
        if (c.core)
        {
            core = std::make_unique<GMMRVCORE>();
            core->networkGame = c.network;
            core->localTurn = c.localTurn;
        }
        Show(5, 5, {{4, 5, 2}, {6, 5, 1}, {3, 5, 4}}, 5);
        if (c.queuedBefore)
            core->netSyncUnits.Add(unit->id);
        // Read after Show, so the difference counts just the two skills learned below.
        const uint32_t revision = unit->skills.revision;
        grid->Purchase(Centre(4, 5).x, Centre(4, 5).y);
        grid->Purchase(Centre(6, 5).x, Centre(6, 5).y);
        if (c.unitGone)
            unit->Unregister();
        gui.SendMessageByIndex(index, 45003, reinterpret_cast<intptr_t>(unit.get()), 0);
        // 5 points less 2 and 1 leave 2. The bought entries drop to cost 0, which marks them as
        // learned, and the third keeps its 4.
        EXPECT_EQ(unit->skillPoints, 2);
        EXPECT_EQ(unit->skills.entries[0].cost, 0);
        EXPECT_EQ(unit->skills.entries[1].cost, 0);
        EXPECT_EQ(unit->skills.entries[2].cost, 4);
        EXPECT_EQ(unit->skills.revision, revision + 2);
        EXPECT_FALSE(unit->statsDirty);
        if (core)
        {
            EXPECT_EQ(core->netSyncUnits.GetCount(), c.queued);
        }
    }
}

TEST_F(SkillGrid, ApplyWaitsForTheOwnerAndADisabledGridChangesNothing)
{
    Show(5, 5, {{4, 5, 2}}, 5);
    grid->Purchase(Centre(4, 5).x, Centre(4, 5).y);
    // A purchase stays in the grid until 45003 hands it to the unit.
    EXPECT_EQ(unit->skills.entries[0].cost, 2);
    grid->disabled = 1;
    gui.SendMessageByIndex(index, 45003, reinterpret_cast<intptr_t>(unit.get()), 0);
    EXPECT_EQ(unit->skills.entries[0].cost, 2);
    EXPECT_EQ(unit->skillPoints, 0);
}

TEST_F(SkillGrid, InvalidUnitAndMissingProfilesLeaveCellsAlone)
{
    Show(5, 5, {{4, 5, 1}}, 1);
    const uint32_t pieces = grid->outline.GetCount();
    MRVUNIT gone;
    gone.SetSkillGrid(&skillGrid);
    gone.Unregister();
    gui.SendMessageByIndex(index, 45000, reinterpret_cast<intptr_t>(&gone), 0);
    EXPECT_EQ(grid->outline.GetCount(), pieces);
    // The grid keeps the unit's id and not a pointer, and an unregistered unit does not replace
    // it.
    EXPECT_EQ(grid->unit, unit->id);
    // A skill without a profile: a new entry keeps its defaults and never
    // becomes available.
    skillGrid.cells[0].skill = nullptr;
    MRVUNIT fresh;
    fresh.SetSkillGrid(&skillGrid);
    // With its cells gone the grid must build new entries, which brings out their defaults.
    grid->cells.RemoveAll();
    gui.SendMessageByIndex(index, 45000, reinterpret_cast<intptr_t>(&fresh), 0);
    ASSERT_EQ(grid->cells.GetCount(), 2u);
    // These are the values of an entry that was never filled in. The null skill keeps the map's
    // (4, 5) from being taken over, so the start cell next to it cannot open it.
    EXPECT_EQ(grid->cells[0].column, -1);
    EXPECT_EQ(grid->cells[0].cost, 1);
    EXPECT_EQ(grid->cells[0].state, 0);
}

namespace {

struct GridDraw
{
    GENERAL_TEXTURE* texture;
    RECT rect;
    uint32_t colour;
};

// Records what the grid draws. SetTexture remembers the texture, and the next DrawTexturedRect
// stores it with its rectangle and colour, so the order of the list is the order of drawing.
class GridGraphics : public ZP_GRAPHICS
{
public:
    std::vector<std::string> techniques;
    std::vector<GridDraw> draws;
    GENERAL_TEXTURE* bound = nullptr;
    HRESULT SetTexture(GENERAL_TEXTURE* texture, uint32_t) override
    {
        bound = texture;
        return 0;
    }
    void DrawTexturedRect(const RECT& rect, uint32_t colour, const float*) override
    {
        draws.push_back(GridDraw{bound, rect, colour});
    }
    int32_t BeginTechnique(const char* name, int32_t) override
    {
        techniques.push_back(std::string("begin ") + name);
        return 1;
    }
    int32_t EndTechnique(const char* name, int32_t) override
    {
        techniques.push_back(std::string("end ") + name);
        return 1;
    }
    GENERAL_TEXTURE* LoadTexture(const char*, const char*, bool, bool) override { return nullptr; }
};

} // namespace

TEST_F(SkillGrid, AvailableCellsPulseOnlyWithPointsLeft)
{
    GridGraphics graphics;
    // The recorder is declared first and so outlives the object that puts it in g_graphics.
    ScopedGlobal<ZP_GRAPHICS> useGraphics(g_graphics, &graphics);
    // Skill (4, 5) is available in both rounds. Without points its background is as grey as the
    // locked one's and its icon is drawn once, so the icon draws fall from 4 to 3.
    const struct
    {
        int32_t points;
        uint32_t availableBackground;
        size_t draws;
    } cases[] = {
        // Backgrounds 3, outline pieces, then icons: start, available twice
        // (second icon and glowing first) / once grey, locked once grey.
        {2, 0xFFFFFFFFu, 4},
        {0, 0xFF606060u, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.points);
        Show(5, 5, {{4, 5, 1}, {3, 5, 1}}, c.points);
        graphics.draws.clear();
        graphics.techniques.clear();
        // No time passes without a kernel: the pulse stays where it is.
        grid->pulse = 0.5f;
        grid->WindowProc(WNDMSG_DRAW, 0, 0);
        EXPECT_EQ(graphics.techniques,
                  (std::vector<std::string>{"begin interface_nofiltering2", "end interface_nofiltering2"}));
        // Counted from the grid, so the indexes below hold for an outline of any length.
        const size_t pieces = grid->outline.GetCount() + grid->takenOutline.GetCount();
        ASSERT_EQ(graphics.draws.size(), 3 + pieces + c.draws);
        // Taken start first, then locked and available backgrounds.
        EXPECT_EQ(graphics.draws[0].colour, 0xFFFFFFFFu);
        EXPECT_EQ(graphics.draws[1].colour, c.availableBackground);
        EXPECT_EQ(graphics.draws[2].colour, 0xFF606060u);
        const GridDraw& lastIcon = graphics.draws.back();
        EXPECT_EQ(lastIcon.colour, 0xFF606060u);
        if (c.points)
        {
            // The available cell's second icon in white, then its first
            // glowing at the pulse's alpha (trunc (0.5 x 255) = 0x7F).
            EXPECT_EQ(graphics.draws[3 + pieces].colour, 0xFFFFFFFFu);
            // The pulse changes the top byte, the alpha, and the colour stays white.
            EXPECT_EQ(graphics.draws[3 + pieces + 1].colour, 0x7FFFFFFFu);
        }
    }
}
