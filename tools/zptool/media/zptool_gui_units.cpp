// zptool gui skillgrid: a skill grid at (0, 0) for a unit with the given
// skills, bought by presses at cell centres.
//
//   gui skillgrid --start C,R --cell C,R,COST... [--points N] [--buy C,R]...
//
// Prints the grid's outline and taken-outline pieces ("outline L T R B U0 V0
// U1 V1", "taken ..."), then "notify MSG W L" per notice, then "cell C R
// state S cost K" per skill in skill order, the start cell last.

#include "zptool_gui.h"

#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "gui/zp_wndkvgrid.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// One call of the window's callback, kept so that it can be printed after the run. The callback's
// first argument is dropped.
struct Notice
{
    uint32_t message;
    intptr_t wparam, lparam;
};
// Global because RecordNotice is a plain function with no argument that could name a collector.
// RunGuiSkillGrid empties it before the first window message, so it holds the notices of a single
// run in call order.
std::vector<Notice> s_notices;

intptr_t RecordNotice(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    s_notices.push_back(Notice{message, wparam, lparam});
    return 0;
}

// "A,B" or "A,B,C" of integers.
bool ParseInts(const std::string& text, std::vector<int32_t>& out, size_t count)
{
    // Splits at commas and wants exactly count parts. The loop condition allows pos to equal the
    // text size, so "1,2," yields an empty third part and is refused, as is an empty text. After a
    // false return out may hold the parts read so far.
    out.clear();
    size_t pos = 0;
    while (pos <= text.size())
    {
        const size_t comma = text.find(',', pos);
        const std::string part = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char* end = nullptr;
        const long value = std::strtol(part.c_str(), &end, 10);
        // strtol reads an empty part as 0 with end on the terminator, so emptiness needs its own
        // test. A number too big for long is clamped by strtol and then falls outside the million
        // limit, which also keeps the cast to int32_t exact.
        if (part.empty() || *end || value < -1000000 || value > 1000000)
            return false;
        out.push_back(int32_t(value));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return out.size() == count;
}

void PrintPieces(const char* kind, const CDynamicArray<KVGridPiece>& pieces)
{
    for (uint32_t i = 0; i < pieces.GetCount(); ++i)
    {
        const KVGridPiece& p = pieces[i];
        std::printf("%s %d %d %d %d %.7f %.7f %.7f %.7f\n", kind, p.rect[0], p.rect[1], p.rect[2], p.rect[3],
                    double(p.uv[0]), double(p.uv[1]), double(p.uv[2]), double(p.uv[3]));
    }
}

} // namespace

int RunGuiSkillGrid(const ZpToolArgs& args)
{
    std::vector<int32_t> start;
    std::vector<std::vector<int32_t>> cellArgs, buys;
    int32_t points = 0;
    bool haveStart = false;
    // Starts at 1 because args[0] is the subcommand word. Every option takes one value, which the
    // ++i below consumes.
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        if (i + 1 >= args.size())
            return ToolUsage("gui");
        const std::string& v = args[++i];
        std::vector<int32_t> values;
        // Parsing is part of each condition, so a known option with a malformed value reaches the
        // final else and is reported together with its value. A repeated --start or --points
        // replaces the earlier one, while --cell and --buy add up in order.
        if (a == "--start" && ParseInts(v, values, 2))
        {
            start = values;
            haveStart = true;
        }
        else if (a == "--cell" && ParseInts(v, values, 3))
            cellArgs.push_back(values);
        else if (a == "--buy" && ParseInts(v, values, 2))
            buys.push_back(values);
        else if (a == "--points" && ParseInts(v, values, 1))
            points = values[0];
        else
            return ToolFail("bad argument '%s %s'", a.c_str(), v.c_str());
    }
    if (!haveStart)
        return ToolUsage("gui");

    ObjectRegistry ids;
    // The local registry stands in for the global one during the inner block. That block closes
    // before the old pointer returns, so the grid, unit and skills are also destroyed under the
    // local registry.
    ObjectRegistry* previousIds = g_objectRegistry;
    g_objectRegistry = &ids;
    int code = 0;
    {
        // Owns the skills, while the grid cells hold bare pointers to them. Declared before the
        // grid and the unit, so it is destroyed after both.
        std::vector<std::unique_ptr<MRVSKILL>> skills;
        MRVSKILLGRID grid;
        grid.start_x = start[0];
        grid.start_y = start[1];
        for (const std::vector<int32_t>& c : cellArgs)
        {
            auto skill = std::make_unique<MRVSKILL>();
            skill->name.Format("%d,%d", c[0], c[1]);
            MRVSKILLGRIDCELL cell;
            cell.skill = skill.get();
            cell.x = c[0];
            cell.y = c[1];
            cell.cost = c[2];
            grid.cells.Add(cell);
            skills.push_back(std::move(skill));
        }
        MRVUNIT unit;
        unit.SetSkillGrid(&grid);
        auto window = std::make_unique<ZPWNDKVGRID>();
        window->callback = RecordNotice;
        s_notices.clear();
        // The window gets the unit first and the points next, and the presses follow only after
        // both.
        window->WindowProc(45000, reinterpret_cast<intptr_t>(&unit), 0);
        window->WindowProc(45001, points, 0);
        const int32_t s = window->cellSize;
        // Turns a cell into the pixel at its centre, with the grid at the origin: for a cell size
        // of 40, column 2 gives 2 * 40 + 20 = 100.
        for (const std::vector<int32_t>& b : buys)
            window->WindowProc(WNDMSG_LBUTTONDOWN, b[0] * s + s / 2, b[1] * s + s / 2);
        // Printed after the last press, so pieces and cell states show the final grid, whereas the
        // notices cover the whole sequence of messages.
        PrintPieces("outline", window->outline);
        PrintPieces("taken", window->takenOutline);
        for (const Notice& n : s_notices)
            std::printf("notify %u %ld %ld\n", n.message, long(n.wparam), long(n.lparam));
        for (uint32_t i = 0; i < window->cells.GetCount(); ++i)
        {
            const KVGridCell& cell = window->cells[i];
            std::printf("cell %d %d state %d cost %d\n", cell.column, cell.row, cell.state, cell.cost);
        }
        window.reset();
    }
    g_objectRegistry = previousIds;
    return code;
}
