// The party and reserve portrait grids of the party screens.

#include "game/screens/gmMRVPartyGrids.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_unit_town.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wnd.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_array.h"
#include "kernel/zp_globals.h"

namespace {

constexpr uint32_t kSlotsUnitKind = 77;
constexpr uint32_t kSlotsTownKind = 78;
constexpr const char* kSlotsPortraitClass = "uniticon3";

constexpr uint32_t kSlotsMsgFieldCells = 10306;
constexpr uint32_t kSlotsMsgFieldLastCell = 10322;
constexpr uint32_t kSlotsMsgFieldLock = 10327;
constexpr uint32_t kSlotsMsgLeaderMark = 9628;
constexpr uint32_t kSlotsMsgShowUnit = 10203;
constexpr uint32_t kSlotsMsgResetPortrait = 9634;
constexpr uint32_t kSlotsMsgDisplayOptions = 9624;
constexpr uint32_t kSlotsMsgSelected = 9626;
constexpr uint32_t kSlotsMsgGreyed = 132;
constexpr uint32_t kSlotsMsgLockPicture = 17;
constexpr uint32_t kSlotsLockWindowStyle = 128;
constexpr intptr_t kSlotsPortraitOptions = 0x20;
// Keeps bit 0x20 of the plain options and adds 0x40; ConfigureCell sends one value or the other,
// going by mirror.
constexpr intptr_t kSlotsMirroredOptions = 0x60;

bool SlotsValidWindow(const ZPUID& window)
{
    return g_gui && !window.IsNull() && g_gui->IsWindow(&window);
}

// The grid window fills the caller's array through the pointer carried in the message. With an
// invalid grid nothing is sent and the array stays as passed, so callers hand in a fresh one and
// simply loop over no cells.
void SlotsCellsOf(const ZPUID& grid, CDynamicArray<WindowsFieldCell>& out)
{
    if (SlotsValidWindow(grid))
        g_gui->SendMessage(&grid, kSlotsMsgFieldCells, reinterpret_cast<intptr_t>(&out), 0);
}

bool SlotsGridHasCell(const ZPUID& grid, int32_t cellWindow)
{
    CDynamicArray<WindowsFieldCell> cells;
    SlotsCellsOf(grid, cells);
    for (const WindowsFieldCell& cell : cells)
        if (cell.window == cellWindow)
            return true;
    return false;
}

} // namespace

// Sets two columns by the given number of rows: four rows make the 8 party slots, two rows the 4
// reserve slots. The portrait class has to be set before AddUnitCell adds cells.
void PartyGrids::InitGrid(const ZPUID& window, int32_t rows)
{
    if (!SlotsValidWindow(window))
        return;
    g_gui->SendMessage(&window, FIELDMSG_GRIDDIMENSION, 2, rows);
    g_gui->SendMessage(&window, FIELDMSG_CLEAR, 0, 0);
    g_gui->SendMessage(&window, FIELDMSG_SETCHILDCLASS, reinterpret_cast<intptr_t>(kSlotsPortraitClass), 0);
    g_gui->SendMessage(&window, FIELDMSG_SETFLAGS, 0, 0);
}

void PartyGrids::InitPartyGrid(const ZPUID& window)
{
    partyGrid = window;
    InitGrid(window, 4);
    // A newly set up grid starts ungreyed, so a caller that wants grey portraits sets the flag
    // after this call and before loading a party.
    greyAll = false;
}

void PartyGrids::InitReserveGrid(const ZPUID& window)
{
    reserveGrid = window;
    InitGrid(window, 2);
    // The locks are placed from the reserve grid's cell rectangles, so the grid must have its
    // dimensions first. The mirror flag is read here too and has to be settled by now.
    CreateLocks();
}

void PartyGrids::CreateLocks()
{
    for (ZPUID& lock : locks)
        lock = ZPUID();
    if (!SlotsValidWindow(reserveGrid))
        return;
    ZP_GRAPHICS* graphics = CoreGraphics();
    GENERAL_TEXTURE* texture = graphics ? graphics->LoadTexture(kUnitSlotLockTexture, nullptr, false, true) : nullptr;
    // Without a usable texture size the lock windows are still made, at 128 by 128.
    int32_t halfWidth = 64, halfHeight = 64;
    if (texture && texture->GetWidth() > 0 && texture->GetHeight() > 0)
    {
        halfWidth = int32_t(texture->GetWidth() / 2);
        halfHeight = int32_t(texture->GetHeight() / 2);
    }
    for (int32_t i = 0; i < 4; ++i)
    {
        // Lock i covers reserve slot 8 + i in either layout. For i = 3 the cell is column 1, row
        // 1, or column 0, row 1 when mirrored, just as SlotToCell places slot 11.
        POINT cell{mirror ? 1 - (i & 1) : (i & 1), i >> 1};
        int32_t rect[4] = {0, 0, 0, 0};
        g_gui->SendMessage(&reserveGrid, FIELDMSG_CELLRECT, reinterpret_cast<intptr_t>(&cell),
                           reinterpret_cast<intptr_t>(rect));
        // Centres the lock on its cell. A cell rectangle of 10, 20, 110, 140 has its centre at 60,
        // 80, so a 64 by 64 picture starts at 28, 48.
        const int32_t centreX = (rect[0] + rect[2]) / 2, centreY = (rect[1] + rect[3]) / 2;
        g_gui->CreateWindowByUid(&locks[i], "zpwndstd", "", kSlotsLockWindowStyle, centreX - halfWidth,
                                 centreY - halfHeight, 2 * halfWidth, 2 * halfHeight, &reserveGrid);
        if (locks[i].IsNull())
            continue;
        if (texture)
            g_gui->SendMessage(&locks[i], kSlotsMsgLockPicture, reinterpret_cast<intptr_t>(texture), 0);
        // The picture lets the mouse through to the cell below and draws no
        // frame of its own.
        if (ZPWND* lock = g_gui->GetWindowPtr(&locks[i]))
        {
            lock->mouseTransparent = 1;
            lock->stdBackground = 0;
        }
    }
    // One load serves all four locks, so it is released once, after the loop has finished with the
    // texture.
    if (texture)
        texture->Release();
}

void PartyGrids::SetSource(const ZPUID& source)
{
    if (source.kind == kSlotsUnitKind)
        LoadFromUnit(MRVUNIT::FromId(source));
    else if (source.kind == kSlotsTownKind)
    {
        const UnitTown* town = UnitTown::FromId(source);
        if (!town)
            return;
        // A town party has no leading unit; the null owner keeps ConfigureCell from marking a
        // portrait as leader.
        owner = ZPUID();
        party = MRVPARTYSLOTS();
        party.LoadFromTown(town);
        Refresh();
    }
    else
        Clear();
}

// A null unit leaves the party and the grids as they were. The owner must be set before Refresh,
// because ConfigureCell compares each unit with it while the cells are built.
void PartyGrids::LoadFromUnit(MRVUNIT* unit)
{
    if (!unit)
        return;
    owner = unit->id;
    party = MRVPARTYSLOTS();
    party.LoadFromUnit(unit);
    Refresh();
}

// Empties the windows only. The party, owner and locks stay, which is what lets Refresh clear
// first and then rebuild from the party.
void PartyGrids::Clear()
{
    for (const ZPUID* grid : {&partyGrid, &reserveGrid})
        if (SlotsValidWindow(*grid))
            g_gui->SendMessage(grid, FIELDMSG_CLEAR, 0, 0);
}

void PartyGrids::Refresh()
{
    Clear();
    // Walks the 12 slots, numbered column + 2 * row: rows 0 to 3 give 0 to 7, rows 4 and 5 give 8
    // to 11. A slot whose id finds no unit adds no cell.
    for (int32_t column = 0; column < 2; ++column)
        for (int32_t row = 0; row < 6; ++row)
            if (MRVUNIT* unit = MRVUNIT::FromId(party.GetSlot(uint32_t(column + 2 * row))))
                AddUnitCell(*unit, SlotToCell(column, row));
    UpdateLocks();
}

bool PartyGrids::AddUnitCell(MRVUNIT& unit, const PartyGridPos& position)
{
    if ((position.grid != partyGrid && position.grid != reserveGrid) || !SlotsValidWindow(position.grid))
        return false;
    WindowsFieldCell cell;
    cell.uid = unit.id;
    cell.x = position.column;
    cell.y = position.row;
    cell.width = cell.height = 1;
    if (unit.desc)
        cell.tooltip = unit.desc->name;
    g_gui->SendMessage(&position.grid, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1);
    // Adding the cell does not hand back its window, so the grid is asked for its last cell at
    // once, before another can be added. The result is true even if no cell comes back to
    // configure.
    const auto* last =
        reinterpret_cast<const WindowsFieldCell*>(g_gui->SendMessage(&position.grid, kSlotsMsgFieldLastCell, 0, 0));
    if (last)
        ConfigureCell(*last);
    return true;
}

void PartyGrids::ConfigureCell(const WindowsFieldCell& cell)
{
    MRVUNIT* unit = MRVUNIT::FromId(cell.uid);
    if (!g_gui || !unit || cell.window < 0)
        return;
    ZPUID window;
    g_gui->GetWindowUid(&window, cell.window);
    if (window.IsNull())
        return;
    g_gui->SetTooltip(&window, unit->desc ? unit->desc->name.GetText() : "");
    if (unit->id == owner)
        g_gui->SendMessage(&window, kSlotsMsgLeaderMark, 1, 0);
    g_gui->SendMessage(&window, kSlotsMsgShowUnit, reinterpret_cast<intptr_t>(&unit->id), 0);
    g_gui->SendMessage(&window, kSlotsMsgResetPortrait, 0, 0);
    g_gui->SendMessage(&window, kSlotsMsgDisplayOptions, mirror ? kSlotsMirroredOptions : kSlotsPortraitOptions, 0);
    g_gui->SendMessage(&window, WNDMSG_SETNOBACKFILTERING, 1, 0);
    // The window keeps the unit as its data: its id, which outlives a
    // deleted unit safely where an address would not.
    g_gui->SendMessage(&window, WNDMSG_SETBLOB, reinterpret_cast<intptr_t>(&unit->id), intptr_t(sizeof(ZPUID)));
    g_gui->SendMessage(&window, kSlotsMsgSelected, 0, 0);
    // Read only while a cell is being configured, so a later change of greyAll or outOfBattle
    // shows after the next Refresh.
    if (unit->outOfBattle || greyAll)
        g_gui->SendMessage(&window, kSlotsMsgGreyed, 1, 0);
}

void PartyGrids::UpdateLocks()
{
    // For slot 8 + i this is the same test as in IsSlotAvailable. With a reserveSize of 1, lock 0
    // gets state 2 and locks 1 to 3 get state 0.
    for (int32_t i = 0; i < 4; ++i)
        if (SlotsValidWindow(locks[i]))
            g_gui->ShowWindow(&locks[i], i < party.reserveSize ? 2 : 0);
}

// Every cell window gets a message, so the former selection is dropped in the same pass, and an id
// found in neither grid deselects all. Refresh builds cells unselected, so select again after it.
void PartyGrids::SelectUnit(const ZPUID& unit)
{
    for (const ZPUID* grid : {&partyGrid, &reserveGrid})
    {
        CDynamicArray<WindowsFieldCell> cells;
        SlotsCellsOf(*grid, cells);
        for (const WindowsFieldCell& cell : cells)
            if (cell.window >= 0)
                g_gui->SendMessageByIndex(cell.window, kSlotsMsgSelected, cell.uid == unit ? 1 : 0, 0);
    }
}

void PartyGrids::SetLocked(bool locked)
{
    for (const ZPUID* grid : {&partyGrid, &reserveGrid})
        if (SlotsValidWindow(*grid))
            g_gui->SendMessage(grid, kSlotsMsgFieldLock, locked ? 1 : 0, 0);
}

// Takes the window index of a portrait cell, while FindGrid takes the id of a grid itself. Both
// answer 1 for party, 2 for reserve and 0 for neither.
int32_t PartyGrids::FindGridOfWindow(int32_t cellWindow) const
{
    if (SlotsGridHasCell(partyGrid, cellWindow))
        return 1;
    if (SlotsGridHasCell(reserveGrid, cellWindow))
        return 2;
    return 0;
}

int32_t PartyGrids::FindGrid(const ZPUID& window) const
{
    // A grid not yet set up may hold a null id, which a null argument would otherwise match.
    if (window.IsNull())
        return 0;
    if (window == partyGrid)
        return 1;
    if (window == reserveGrid)
        return 2;
    return 0;
}

// Inverse of SlotToCell. Mirrored, reserve cell column 0, row 1 becomes slot column 1, row 5,
// which is number 11. Only the grid is checked here, not the column and row.
PartySlot PartyGrids::CellToSlot(const PartyGridPos& position) const
{
    const int32_t grid = FindGrid(position.grid);
    if (grid == 0)
        return PartySlot{};
    return PartySlot{mirror ? 1 - position.column : position.column, grid == 1 ? position.row : position.row + 4};
}

PartyGridPos PartyGrids::SlotToCell(int32_t column, int32_t row) const
{
    if (column < 0 || column >= 2 || row < 0 || row >= 6)
        return PartyGridPos{};
    const int32_t shown = mirror ? 1 - column : column;
    if (row >= 4)
        return PartyGridPos{reserveGrid, shown, row - 4};
    return PartyGridPos{partyGrid, shown, row};
}

// The party grid is asked first, and out is written only on a hit.
bool PartyGrids::CellUnderPoint(POINT point, PartyGridPos& out) const
{
    for (const ZPUID* grid : {&partyGrid, &reserveGrid})
    {
        if (!SlotsValidWindow(*grid))
            continue;
        POINT cell{0, 0};
        if (g_gui->SendMessage(grid, FIELDMSG_POINTTOCELL, reinterpret_cast<intptr_t>(&point),
                               reinterpret_cast<intptr_t>(&cell)) != 0)
        {
            out = PartyGridPos{*grid, int32_t(cell.x), int32_t(cell.y)};
            return true;
        }
    }
    return false;
}

// A miss resets out to a default slot. A hit says nothing about whether the slot is open to the
// party; IsSlotAvailable answers that.
bool PartyGrids::SlotUnderPoint(POINT point, PartySlot& out) const
{
    PartyGridPos cell;
    if (!CellUnderPoint(point, cell))
    {
        out = PartySlot{};
        return false;
    }
    out = CellToSlot(cell);
    return true;
}

// Refuses a drop that starts and ends in the same one of these two grids. For other drops the
// query's allowed field is left untouched, and the return value is 0 in every case.
int32_t PartyGrids::OnNotify(int32_t, int32_t message, int32_t, intptr_t value)
{
    if (message != int32_t(FIELDMSG_DROPQUERY) || value == 0 || !g_gui)
        return 0;
    auto* query = reinterpret_cast<WindowsFieldDropQuery*>(value);
    if (query->sourceField != query->targetField)
        return 0;
    for (const ZPUID* grid : {&partyGrid, &reserveGrid})
        if (SlotsValidWindow(*grid) && g_gui->GetWindowIndex(grid) == query->targetField)
            query->allowed = 0;
    return 0;
}

bool PartyGrids::IsSlotAvailable(int32_t column, int32_t row, const MRVPARTYSLOTS& party)
{
    // The column needs its own check, since column 2, row 0 would otherwise pass as number 2, the
    // slot at column 0, row 1. With a reserveSize of 1, number 8 is available and 9 is not.
    return column >= 0 && column < 2 && row >= 0 && row < 6 && column + 2 * row < 8 + party.reserveSize;
}
