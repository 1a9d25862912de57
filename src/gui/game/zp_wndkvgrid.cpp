// The skill grid: cells from the unit's skill list, the two outlines traced
// over a half-cell map, availability, purchases and the pulsing draw.

#include "gui/game/zp_wndkvgrid.h"

#include "Headers/igui.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_widget_game.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <cstring>

namespace {

// Shows a unit's skills as a grid of cells and lets the player buy them with skill points.
// BuildFromUnit turns the skill list into cells plus a start cell, then traces one outline around
// the cells and another along the edge of the taken ones, both over the shared occupancy and
// pieceCodes maps. A click on a cell beside a taken one goes through Purchase, which changes just
// the grid's own costs and points; ApplyToUnit writes them to a unit on message 45003. The points
// come in by message 45001, not from BuildFromUnit, and Draw reads states and points afresh.
ZPWND* CreateSkillGrid()
{
    return new ZPWNDKVGRID;
}
const WindowClassRegistrar s_skillGridRegistrar("kvgrid", CreateSkillGrid);

const char kStartIcon[] = "Resources\\Interface\\Icons\\skills\\icon_unitstart.t";
const float kSkillGridWholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
// The step from one background tile to the next in the atlas, six tiles to a side; PlaceCell wraps
// column and row at six to match.
constexpr float kTile = 0.1484375f;
constexpr float kInset = 0.0009765625f;
constexpr uint32_t kGrey = 0xFF606060u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

GENERAL_TEXTURE* LoadSkillGridTexture(const char* name)
{
    return g_graphics && name ? g_graphics->LoadTexture(name, nullptr, false, false) : nullptr;
}

void Drop(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

RECT ToRect(const int32_t* r)
{
    return RECT{r[0], r[1], r[2], r[3]};
}

// Both ends count as inside, so a point on the border shared by two cells lies in both of them.
bool Contains(const int32_t* r, int32_t x, int32_t y)
{
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

// The unsigned casts turn a negative column or row into a huge number, so one comparison checks
// both ends of the range.
bool OnMap(const KVGridCell& cell)
{
    return uint32_t(cell.column) < uint32_t(ZPWNDKVGRID::kMapSide) &&
           uint32_t(cell.row) < uint32_t(ZPWNDKVGRID::kMapSide);
}

// Pieces of the outline codes 2..13: rectangle offsets in half-cells
// (x0, y0, x1, y1 from the half-cell) and atlas coordinates.
struct PieceShape
{
    // Codes 2 to 5 cover one half-cell of a straight side; codes 6 to 13 cover two by two
    // half-cells for a corner, reaching left or up where an offset is -1. Code 11 at half-cell (8,
    // 5) spans x 7 to 9 and y 5 to 7.
    int32_t dx0, dy0, dx1, dy1;
    float uv[4];
};
const PieceShape kShapes[14] = {
    {},
    {},
    {0, 0, 1, 1, {0.59375f, 0.1484375f, 0.66796875f, 0.296875f}},
    {0, 0, 1, 1, {0.66796875f, 0.1484375f, 0.7421875f, 0.296875f}},
    {0, 0, 1, 1, {0.81640625f, 0.0f, 0.890625f, 0.1484375f}},
    {0, 0, 1, 1, {0.81640625f, 0.1484375f, 0.890625f, 0.296875f}},
    {0, -1, 2, 1, {0.4453125f, 0.0f, 0.59375f, 0.296875f}},
    {-1, -1, 1, 1, {0.296875f, 0.0f, 0.4453125f, 0.296875f}},
    {0, 0, 2, 2, {0.4453125f, 0.296875f, 0.59375f, 0.59375f}},
    {-1, 0, 1, 2, {0.296875f, 0.296875f, 0.4453125f, 0.59375f}},
    {0, 0, 2, 2, {0.0f, 0.0f, 0.1484375f, 0.296875f}},
    {-1, 0, 1, 2, {0.1484375f, 0.0f, 0.296875f, 0.296875f}},
    {0, -1, 2, 1, {0.0f, 0.296875f, 0.1484375f, 0.59375f}},
    {-1, -1, 1, 1, {0.1484375f, 0.296875f, 0.296875f, 0.59375f}},
};

} // namespace

ZPWNDKVGRID::ZPWNDKVGRID()
{
    backgroundTexture = LoadSkillGridTexture("Resources\\Interface\\Styles\\Skills_field\\skills_background.t");
    backgroundTakenTexture =
        LoadSkillGridTexture("Resources\\Interface\\Styles\\Skills_field\\skills_background_taken.t");
    bordersTexture = LoadSkillGridTexture("Resources\\Interface\\Styles\\Skills_field\\skills_borders.t");
    bordersShadowTexture = LoadSkillGridTexture("Resources\\Interface\\Styles\\Skills_field\\skills_borders_shadow.t");
}

ZPWNDKVGRID::~ZPWNDKVGRID()
{
    Drop(backgroundTexture);
    Drop(backgroundTakenTexture);
    Drop(bordersTexture);
    Drop(bordersShadowTexture);
    ReleaseCellIcons();
    cells.RemoveAll();
    outline.RemoveAll();
    takenOutline.RemoveAll();
}

// The cells hold texture references, so this runs before the array is resized or emptied. Drop
// also nulls the pointers, which lets PlaceCell drop them again without a double release.
void ZPWNDKVGRID::ReleaseCellIcons()
{
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        Drop(cells[i].activeIcon);
        Drop(cells[i].inactiveIcon);
    }
}

void ZPWNDKVGRID::PlaceCell(uint32_t i, int32_t column, int32_t row, const char* first, const char* second,
                            const char* text)
{
    if (i >= cells.GetCount())
        return;
    KVGridCell& cell = cells[i];
    const int32_t s = cellSize;
    const int32_t l = clientRect.left, t = clientRect.top;
    cell.column = column;
    cell.row = row;
    // With a cellSize of 64 and a client left of 10, column 2 spans x 138 to 202, and its icon,
    // inset by 6 on each side, 144 to 196.
    cell.rect[0] = column * s + l;
    cell.rect[1] = row * s + t;
    cell.rect[2] = (column + 1) * s + l;
    cell.rect[3] = (row + 1) * s + t;
    // The background repeats every six cells: column 7 uses tile 1, u 0.1494140625 to
    // 0.2978515625. The unsigned cast keeps the remainder in 0 to 5 for a negative column too.
    const uint32_t a = uint32_t(column) % 6u, b = uint32_t(row) % 6u;
    cell.backgroundUV[0] = float(a) * kTile + kInset;
    cell.backgroundUV[1] = float(b) * kTile + kInset;
    cell.backgroundUV[2] = float(a + 1) * kTile + kInset;
    cell.backgroundUV[3] = float(b + 1) * kTile + kInset;
    cell.iconRect[0] = column * s + 6 + l;
    cell.iconRect[1] = row * s + 6 + t;
    cell.iconRect[2] = (column + 1) * s - 6 + l;
    cell.iconRect[3] = (row + 1) * s - 6 + t;
    Drop(cell.activeIcon);
    Drop(cell.inactiveIcon);
    if (first)
        cell.activeIcon = LoadSkillGridTexture(first);
    if (second)
        cell.inactiveIcon = LoadSkillGridTexture(second);
    cell.tooltip = text ? text : "";
}

void ZPWNDKVGRID::MarkCell(const KVGridCell& cell, uint8_t value)
{
    if (!OnMap(cell))
        return;
    // A cell covers two by two half-cells: column 3, row 2 sets x 6 and 7 with y 4 and 5. The map
    // is indexed x first, as in TraceOutline.
    for (int32_t dx = 0; dx < 2; ++dx)
        for (int32_t dy = 0; dy < 2; ++dy)
            occupancy[(cell.column * 2 + dx) * kHalfCells + cell.row * 2 + dy] = value;
}

void ZPWNDKVGRID::BuildFromUnit(const ZPUID& unitId)
{
    MRVUNIT* u = static_cast<MRVUNIT*>(unitId.GetObject());
    if (!u)
        return;
    unit = unitId;
    ReleaseCellIcons();
    outline.RemoveAll();
    takenOutline.RemoveAll();
    MRVUNIT::UpdateStats(u);
    const uint32_t n = u->GetGridSkillCount();
    // Skill i keeps cell index i, which ApplyToUnit depends on when it writes costs back; the one
    // extra cell at index n is the start cell.
    cells.SetSize(n + 1);
    uint32_t maxColumn = 0, maxRow = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        if (i >= u->skills.entries.GetCount())
            break;
        const MRVUNITSKILL& entry = u->skills.entries[i];
        if (!entry.skill)
            continue;
        PlaceCell(i, u->GetGridColumn(i), u->GetGridRow(i), entry.skill->icon.GetText(),
                  entry.skill->icon_inactive.GetText(), entry.skill->name.GetText());
        KVGridCell& cell = cells[i];
        // A cost of 0 means the skill is already taken. The others begin at 0, and
        // UpdateAvailability at the end raises those that can be bought to 1.
        cell.state = entry.cost != 0 ? 0 : 2;
        cell.cost = entry.cost;
        if (uint32_t(cell.column) > maxColumn)
            maxColumn = uint32_t(cell.column);
        if (uint32_t(cell.row) > maxRow)
            maxRow = uint32_t(cell.row);
    }
    const int32_t s = cellSize;
    // The size comes from the skill cells alone, since the start cell is placed afterwards. With a
    // cellSize of 64, a highest column of 4 and a highest row of 3 give 384 by 256. Only right and
    // bottom move, so the cells already placed from left and top stay valid.
    clientRect.right = clientRect.left + s * int32_t(maxColumn + 2);
    clientRect.bottom = clientRect.top + s * int32_t(maxRow + 1);
    windowRect.right = windowRect.left + s * int32_t(maxColumn + 2);
    windowRect.bottom = windowRect.top + s * int32_t(maxRow + 1);
    PlaceCell(n, u->GetGridStartColumn(), u->GetGridStartRow(), kStartIcon, kStartIcon, "");
    // The start cell counts as taken from the beginning, so its neighbours can be bought even when
    // the unit has no skill yet.
    cells[n].state = 2;
    std::memset(occupancy, 0, sizeof(occupancy));
    std::memset(pieceCodes, 0, sizeof(pieceCodes));
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        MarkCell(cells[i], 1);
    // This trace has to finish before RebuildTakenOutline, which overwrites the same occupancy and
    // pieceCodes maps.
    TraceOutline(outline);
    RebuildTakenOutline();
    UpdateAvailability();
}

void ZPWNDKVGRID::RebuildTakenOutline()
{
    takenOutline.RemoveAll();
    // The map is inverted here: everything is occupied except the taken cells. TraceOutline puts
    // its pieces on free half-cells, so this outline runs inside the taken cells, while the first
    // one runs outside the whole grid.
    std::memset(occupancy, 1, sizeof(occupancy));
    std::memset(pieceCodes, 0, sizeof(pieceCodes));
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        if (cells[i].state == 2)
            MarkCell(cells[i], 0);
    TraceOutline(takenOutline);
}

void ZPWNDKVGRID::TraceOutline(CDynamicArray<KVGridPiece>& target)
{
    auto occupied = [this](int32_t x, int32_t y) { return occupancy[x * kHalfCells + y] != 0; };
    // Gives each free half-cell a code from its occupied neighbours. The outermost ring is left
    // out because its neighbours would lie off the map. Occupied half-cells are skipped without a
    // write, so the callers must zero pieceCodes first.
    for (int32_t x = 1; x < kHalfCells - 1; ++x)
        for (int32_t y = 1; y < kHalfCells - 1; ++y)
        {
            if (occupied(x, y))
                continue;
            int32_t code = 0;
            // The order of the tests matters. A horizontal neighbour together with a vertical one
            // makes an inner corner (6 to 9), a single one a straight side (2 to 5), and a
            // diagonal counts as an outer corner (10 to 13) only when no side touches.
            if (occupied(x + 1, y))
                code = occupied(x, y + 1) ? 8 : occupied(x, y - 1) ? 6 : 2;
            else if (occupied(x - 1, y))
                code = occupied(x, y + 1) ? 9 : occupied(x, y - 1) ? 7 : 3;
            else if (occupied(x, y + 1))
                code = 4;
            else if (occupied(x, y - 1))
                code = 5;
            else if (occupied(x + 1, y + 1))
                code = 10;
            else if (occupied(x - 1, y + 1))
                code = 11;
            else if (occupied(x + 1, y - 1))
                code = 12;
            else if (occupied(x - 1, y - 1))
                code = 13;
            pieceCodes[x * kHalfCells + y] = code;
        }

    const uint32_t start = target.GetCount();
    auto append = [&](int32_t x, int32_t y, int32_t code) {
        const PieceShape& shape = kShapes[code];
        const uint32_t s = uint32_t(cellSize);
        KVGridPiece piece;
        // Multiplying before halving keeps even half-cells exactly on cell borders when cellSize
        // is odd: with 65, half-cell 6 lands on 195, which is 3 * 65, and half-cell 5 on 162.
        piece.rect[0] = int32_t((uint32_t(x + shape.dx0) * s) >> 1);
        piece.rect[1] = int32_t((uint32_t(y + shape.dy0) * s) >> 1);
        piece.rect[2] = int32_t((uint32_t(x + shape.dx1) * s) >> 1);
        piece.rect[3] = int32_t((uint32_t(y + shape.dy1) * s) >> 1);
        std::memcpy(piece.uv, shape.uv, sizeof(piece.uv));
        target.Add(piece);
    };
    auto clear = [this](int32_t x, int32_t y) {
        if (x >= 0 && x < kHalfCells && y >= 0 && y < kHalfCells)
            pieceCodes[x * kHalfCells + y] = 0;
    };
    // Corners go first, because an outer corner piece also covers the two straight half-cells
    // beside it and must clear their codes before the sides are added. A lone cell at column 3,
    // row 3 gets codes 10, 12, 11 and 13 at (5, 5), (5, 8), (8, 5) and (8, 8); they clear all
    // eight side half-cells, leaving four pieces.
    for (int32_t x = 0; x < kHalfCells; ++x)
        for (int32_t y = 0; y < kHalfCells; ++y)
        {
            const int32_t code = pieceCodes[x * kHalfCells + y];
            if (code < 6 || code > 13)
                continue;
            append(x, y, code);
            switch (code)
            {
            case 10: clear(x + 1, y); clear(x, y + 1); break;
            case 11: clear(x, y + 1); clear(x - 1, y); break;
            case 12: clear(x + 1, y); clear(x, y - 1); break;
            case 13: clear(x, y - 1); clear(x - 1, y); break;
            default: break;
            }
        }
    for (int32_t x = 0; x < kHalfCells; ++x)
        for (int32_t y = 0; y < kHalfCells; ++y)
        {
            const int32_t code = pieceCodes[x * kHalfCells + y];
            if (code >= 2 && code <= 5)
                append(x, y, code);
        }
    // The pieces were built from the map's origin; only those added by this call are moved to the
    // client area, so entries already in target would not shift twice.
    for (uint32_t i = start; i < target.GetCount(); ++i)
    {
        target[i].rect[0] += clientRect.left;
        target[i].rect[2] += clientRect.left;
        target[i].rect[1] += clientRect.top;
        target[i].rect[3] += clientRect.top;
    }
}

void ZPWNDKVGRID::UpdateAvailability()
{
    // Taken cells are collected in a map of their own first. The second pass tests against that
    // map and not against states, so a cell just raised to 1 does not open up its neighbours in
    // turn.
    uint8_t taken[kMapSide][kMapSide] = {};
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        KVGridCell& cell = cells[i];
        if (cell.state == 2)
        {
            if (OnMap(cell))
                taken[cell.column][cell.row] = 1;
        }
        else
            cell.state = 0;
    }
    auto isTaken = [&taken](int32_t c, int32_t r) {
        return c >= 0 && c < kMapSide && r >= 0 && r < kMapSide && taken[c][r] != 0;
    };
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        KVGridCell& cell = cells[i];
        if (cell.state == 2 || !OnMap(cell))
            continue;
        const int32_t c = cell.column, r = cell.row;
        // Only the four direct neighbours count; a taken cell that touches at a corner does not
        // make this one available.
        if (isTaken(c - 1, r) || isTaken(c, r - 1) || isTaken(c + 1, r) || isTaken(c, r + 1))
            cell.state = 1;
    }
}

int32_t ZPWNDKVGRID::CellAt(int32_t x, int32_t y) const
{
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        if (Contains(cells[i].rect, x, y))
            return int32_t(i);
    return -1;
}

void ZPWNDKVGRID::Purchase(int32_t x, int32_t y)
{
    const int32_t client[4] = {clientRect.left, clientRect.top, clientRect.right, clientRect.bottom};
    if (disabled || !Contains(client, x, y) || cells.GetCount() == 0)
        return;
    const int32_t i = CellAt(x, y);
    // State 1 is required, so locked cells, taken cells and the start cell ignore the click.
    if (i < 0 || cells[uint32_t(i)].state != 1)
        return;
    KVGridCell& cell = cells[uint32_t(i)];
    // Spending down to exactly 0 is allowed: 3 points buy a cost of 3, while a cost of 4 is
    // refused and reported as 45002 with nothing changed.
    if (skillPoints - cell.cost < 0)
    {
        if (callback)
            callback(index, 45002, id, 0);
        return;
    }
    skillPoints -= cell.cost;
    // The zero cost is what records the purchase: ApplyToUnit copies it to the unit, and a later
    // BuildFromUnit reads it as taken.
    cell.cost = 0;
    cell.state = 2;
    // The new taken cell changes the inner outline and may open its neighbours, so both are
    // renewed before the callback hears of the purchase and the points left.
    RebuildTakenOutline();
    UpdateAvailability();
    if (callback)
        callback(index, 45001, id, skillPoints);
}

void ZPWNDKVGRID::ShowCellTooltip(int32_t x, int32_t y)
{
    const int32_t client[4] = {clientRect.left, clientRect.top, clientRect.right, clientRect.bottom};
    if (!Contains(client, x, y) || !g_gui)
        return;
    const int32_t i = CellAt(x, y);
    if (i < 0)
    {
        g_gui->HideTooltip();
        return;
    }
    const KVGridCell& cell = cells[uint32_t(i)];
    SetTooltip(cell.tooltip.GetText());
    // ShowTooltip receives the window's index and no rectangle, so the cell's rectangle stands in
    // as clientRect during the call. It must be put back, since hit tests and cell placement use
    // clientRect.
    const RECT saved = clientRect;
    clientRect = ToRect(cell.rect);
    g_gui->ShowTooltip(index, 1, nullptr);
    clientRect = saved;
}

void ZPWNDKVGRID::ApplyToUnit(MRVUNIT* u)
{
    if (!u)
        return;
    u->skillPoints = skillPoints;
    MRVUNIT::UpdateStats(u);
    const uint32_t n = u->GetGridSkillCount();
    // The bounds cover a skill list that has changed length since the grid was built; stopping
    // below n also leaves out the start cell, which has no skill entry.
    for (uint32_t i = 0; i < n && i < u->skills.entries.GetCount() && i < cells.GetCount(); ++i)
        if (u->skills.entries[i].cost != cells[i].cost)
        {
            u->skills.entries[i].cost = cells[i].cost;
            // The revision rises once per changed cost, so applying an unchanged grid leaves it
            // alone.
            ++u->skills.revision;
        }
    // Marked dirty after the costs are written, so that the second UpdateStats works from the new
    // ones.
    u->statsDirty = true;
    MRVUNIT::UpdateStats(u);
    WidgetGame* game = GetWidgetGame();
    // The unit is queued just in a network game, during the local player's turn, and while its id
    // still resolves.
    if (game && game->Game().IsNetworkGame() && game->Game().Net_IsLocalTurn() && u->id.GetObject())
        game->QueueNetworkSync(u->id);
}

void ZPWNDKVGRID::Draw()
{
    const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    // The pulse runs up to 0.8 and back down to 0.2 by the kernel's time step. Clamping at each
    // end before turning keeps one long step from carrying it out of that range.
    if (!pulseFalling)
    {
        pulse += dt;
        if (pulse > 0.8f)
        {
            pulse = 0.8f;
            pulseFalling = 1;
        }
    }
    else
    {
        pulse -= dt;
        if (pulse < 0.2f)
        {
            pulse = 0.2f;
            pulseFalling = 0;
        }
    }
    // The pulse becomes the alpha byte over white: 0.2 gives 51, 0.5 gives 127 and 0.8 gives 204.
    const uint32_t glow = (uint32_t(int32_t(pulse * 255.0f)) << 24) | 0xFFFFFFu;
    const int32_t technique = g_graphics->BeginTechnique("interface_nofiltering2", -1);
    // Layers are drawn from back to front: backgrounds, the two outlines, then the icons.
    // Backgrounds are split by texture, so each texture is set once for its whole group.
    g_graphics->SetTexture(backgroundTakenTexture, 0);
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
        if (cells[i].state == 2)
            g_graphics->DrawTexturedRect(ToRect(cells[i].rect), kWhite, cells[i].backgroundUV);
    g_graphics->SetTexture(backgroundTexture, 0);
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const KVGridCell& cell = cells[i];
        // A cell that is available but has no points to spend looks the same as a locked one; the
        // icon passes below make the same distinction.
        if (cell.state == 0)
            g_graphics->DrawTexturedRect(ToRect(cell.rect), kGrey, cell.backgroundUV);
        else if (cell.state == 1)
            g_graphics->DrawTexturedRect(ToRect(cell.rect), skillPoints != 0 ? kWhite : kGrey, cell.backgroundUV);
    }
    g_graphics->SetTexture(bordersTexture, 0);
    for (uint32_t i = 0; i < outline.GetCount(); ++i)
        g_graphics->DrawTexturedRect(ToRect(outline[i].rect), kWhite, outline[i].uv);
    g_graphics->SetTexture(bordersShadowTexture, 0);
    for (uint32_t i = 0; i < takenOutline.GetCount(); ++i)
        g_graphics->DrawTexturedRect(ToRect(takenOutline[i].rect), kWhite, takenOutline[i].uv);
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const KVGridCell& cell = cells[i];
        const RECT r = ToRect(cell.iconRect);
        if (cell.state == 2)
        {
            g_graphics->SetTexture(cell.activeIcon, 0);
            g_graphics->DrawTexturedRect(r, kWhite, kSkillGridWholeUV);
        }
        else if (cell.state == 1 && skillPoints != 0)
        {
            // The inactive icon is drawn opaque and the active one over it with the pulsing alpha,
            // so the cell fades between the two.
            g_graphics->SetTexture(cell.inactiveIcon, 0);
            g_graphics->DrawTexturedRect(r, kWhite, kSkillGridWholeUV);
            g_graphics->SetTexture(cell.activeIcon, 0);
            g_graphics->DrawTexturedRect(r, glow, kSkillGridWholeUV);
        }
    }
    for (uint32_t i = 0; i < cells.GetCount(); ++i)
    {
        const KVGridCell& cell = cells[i];
        if (cell.state == 0 || (cell.state == 1 && skillPoints == 0))
        {
            g_graphics->SetTexture(cell.inactiveIcon, 0);
            g_graphics->DrawTexturedRect(ToRect(cell.iconRect), kGrey, kSkillGridWholeUV);
        }
    }
    g_graphics->EndTechnique("interface_nofiltering2", technique);
    g_graphics->SetTexture(nullptr, 0);
}

intptr_t ZPWNDKVGRID::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        if (shown && g_graphics)
            Draw();
        return 0;
    case WNDMSG_LBUTTONDOWN:
        Purchase(int32_t(wparam), int32_t(lparam));
        break;
    case WNDMSG_RBUTTONDOWN:
    {
        const int32_t x = int32_t(wparam), y = int32_t(lparam);
        const int32_t client[4] = {clientRect.left, clientRect.top, clientRect.right, clientRect.bottom};
        // The loop does not stop at the first hit, so a click on a shared border reports both
        // cells. Unlike Purchase, it ignores state and disabled, and the start cell is reported
        // too.
        if (Contains(client, x, y) && callback)
            for (uint32_t i = 0; i < cells.GetCount(); ++i)
                if (Contains(cells[i].rect, x, y))
                    callback(index, 45004, intptr_t(i), cells[i].cost);
        break;
    }
    case WNDMSG_MOUSEMOVE:
    case WNDMSG_MOUSEENTER:
        ShowCellTooltip(int32_t(wparam), int32_t(lparam));
        return 0;
    case 45000:
        // The unit is passed on by id, and BuildFromUnit looks it up again and keeps the id rather
        // than the pointer.
        if (wparam)
            BuildFromUnit(reinterpret_cast<MRVUNIT*>(wparam)->id);
        return 0;
    case 45001:
        // No rebuild is needed, as cell states depend on neighbours and not on points; the next
        // Draw picks up the new number.
        skillPoints = int32_t(wparam);
        break;
    case 45003:
        // A disabled grid can still be filled and given points, but it neither sells skills nor
        // writes to a unit.
        if (!disabled)
            ApplyToUnit(reinterpret_cast<MRVUNIT*>(wparam));
        break;
    default:
        break;
    }
    return ZPWNDSTD::WindowProc(message, wparam, lparam);
}
