// The walking verbs of "zptool unit run": an open world map with blocked and
// water cells, units placed on it, move orders, the action-state stack and
// frames of the units' update.
#include "zptool_unit_script.h"

#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_hexgraph.h"
#include "objects/model/zp_go_bones.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads the whole word as an integer from low to high, leaving out untouched on failure. Base 0
// lets scripts write hex, so "0x20" gives 32, but a leading zero means octal and "010" gives 8.
bool ParseWalkInt(const std::string& text, int64_t low, int64_t high, int64_t& out)
{
    // An empty word has to be refused here: strtoll would stop at its terminator at once and the
    // word would pass as 0.
    if (text.empty() || text.size() > 12)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 0);
    // A nonzero *end means trailing characters, so "12a" is refused rather than read as 12; errno
    // catches values beyond long long.
    if (errno || !end || *end || value < low || value > high)
        return false;
    out = value;
    return true;
}

bool ParseFloat(const std::string& text, float low, float high, float& out)
{
    if (text.empty() || text.size() > 24)
        return false;
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    // The range test is written as a negated "inside" test because strtof accepts "nan": all
    // comparisons with NaN are false, so it is refused here, while "value < low || value > high"
    // would let it through.
    if (errno || !end || *end || !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

// One row of the verb table. The argument counts leave out the verb itself, so "push ID STATE" has
// 2 and "push ID STATE PARAMETER" has 3.
struct WalkVerb
{
    const char* name;
    size_t minArgs;
    size_t maxArgs;
};

const WalkVerb kWalkVerbs[] = {
    {"map", 3, 3},   {"block", 1, 1}, {"water", 1, 1},  {"place", 2, 2}, {"points", 2, 2},
    {"order", 2, 2}, {"push", 2, 3},  {"pop", 1, 1},    {"reset", 1, 2}, {"states", 1, 1},
    {"path", 2, 3},  {"frames", 2, 2}, {"where", 1, 1}, {"ship", 3, 3},  {"morph", 1, 1},
};

// Frames a script may run at once, and the largest map side.
constexpr int64_t kMaxFrames = 100000;
constexpr int64_t kMaxMapSide = 256;

// Joins cell numbers with commas and no spaces, so cells 4, 5 and 9 give "4,5,9"; an empty list
// gives an empty string.
std::string CellList(const CDynamicArray<uint32_t>& cells)
{
    std::string text;
    for (uint32_t cell : cells)
        text += (text.empty() ? "" : ",") + std::to_string(cell);
    return text;
}

} // namespace

// Units and scenes hold plain pointers to the graph that m_graph owns, so each one found here is
// cleared before the graph is destroyed. Only pointers equal to m_graph are cleared; a unit or
// scene on another graph keeps it.
void UnitScript::DropMap()
{
    // Party members took the leader's graph too.
    for (const auto& unit : m_units)
        if (unit->graph == m_graph.get())
            unit->graph = nullptr;
    // Members are stored as ids, so they are looked up one by one, and an id that no longer
    // resolves is skipped.
    for (const auto& leader : m_units)
        for (const ZPUID& member : leader->partyMembers)
            if (MRVUNIT* unit = MRVUNIT::FromId(member))
                if (unit->graph == m_graph.get())
                    unit->graph = nullptr;
    if (m_core.arenaScene.graph == m_graph.get())
        m_core.arenaScene.graph = nullptr;
    // The cell flags are indexed by this graph's cells, so they go together with it.
    if (m_core.worldScene.graph == m_graph.get())
    {
        m_core.worldScene.graph = nullptr;
        m_core.worldScene.cellFlags.RemoveAll();
    }
    // This must stay last: the comparisons above need the old address, and a pointer left behind
    // would dangle.
    m_graph.reset();
}

// Runs one walking verb; w must hold at least the verb. For a foreign verb it returns true with
// handled false, so the result alone doesn't tell whether the line was run. A false result always
// comes with handled true.
bool UnitScript::RunWalkLine(const std::vector<std::string>& w, bool& handled, std::string& error)
{
    handled = false;
    const WalkVerb* verb = nullptr;
    for (const WalkVerb& v : kWalkVerbs)
        if (w[0] == v.name)
            verb = &v;
    // "ship ID" alone is the scene verb that names the unit's ship.
    if (!verb || (w[0] == "ship" && w.size() != 4))
        return true;
    // Set before the arguments are checked, so that a malformed walking line is reported as an
    // error and not taken for some other verb.
    handled = true;
    const size_t args = w.size() - 1;
    if (args < verb->minArgs || args > verb->maxArgs)
        return error = "wrong number of arguments", false;
    const std::string& cmd = w[0];
    char line[256];
    if (cmd == "map")
    {
        int64_t width = 0, height = 0;
        float size = 0.0f;
        if (!ParseWalkInt(w[1], 1, kMaxMapSide, width) || !ParseWalkInt(w[2], 1, kMaxMapSide, height) ||
            !ParseFloat(w[3], 0.01f, 1000.0f, size))
            return error = "bad map size", false;
        // The old map is dropped only after all three arguments have parsed, so a bad "map" line
        // leaves it in place. Units survive the change but have no graph until they are placed
        // again.
        DropMap();
        m_graph = std::make_unique<HexGraph>();
        m_graph->grid.Init({uint32_t(width), uint32_t(height), size});
        m_graph->SizeToGrid();
        for (uint32_t cell = 0; cell < m_graph->grid.cellCount; ++cell)
            m_graph->SetCellPosition(cell, HexCellCenter(m_graph->grid, cell));
        m_core.worldScene.graph = m_graph.get();
        // DropMap clears the flags only if the world scene used the script's graph, so they are
        // emptied again before one zero per cell is added. "water" relies on that one-to-one
        // indexing.
        m_core.worldScene.cellFlags.RemoveAll();
        for (uint32_t cell = 0; cell < m_graph->grid.cellCount; ++cell)
            m_core.worldScene.cellFlags.Add(0);
        return true;
    }
    if (cmd == "block" || cmd == "water")
    {
        int64_t cell = 0;
        if (!m_graph)
            return error = "no map", false;
        // Cells count from 0, so a map of 12 cells takes 0 to 11.
        if (!ParseWalkInt(w[1], 0, int64_t(m_graph->grid.cellCount) - 1, cell))
            return error = "bad hex", false;
        if (cmd == "block")
            m_graph->AddCellFlags(uint32_t(cell), HEXNODE_IMPASSABLE);
        else // the map's water flag: units turn into ships there
            m_core.worldScene.cellFlags[uint32_t(cell)] |= 0x20u;
        return true;
    }
    if (cmd == "frames")
    {
        int64_t count = 0;
        float dt = 0.0f;
        if (!ParseWalkInt(w[1], 0, kMaxFrames, count) || !ParseFloat(w[2], 0.0f, 10.0f, dt))
            return error = "bad frames", false;
        for (int64_t frame = 0; frame < count; ++frame)
        {
            // The units to update are gathered anew each frame, before any of them moves; those
            // without a graph are left out.
            std::vector<std::pair<MRVUNIT*, uint32_t>> depth;
            for (const auto& unit : m_units)
                if (unit->graph)
                    depth.emplace_back(unit.get(), unit->actionStates.GetCount());
            for (auto& [unit, before] : depth)
            {
                // New states are recognised by serial and not by stack depth, so a pop followed by
                // a push within one update still shows as a push. A state both pushed and popped
                // within the update leaves no line.
                std::vector<uint32_t> serials;
                for (const MRVACTIONSTATE& entry : unit->actionStates)
                    serials.push_back(entry.serial);
                const int32_t from = unit->hex;
                unit->stepGranted = true;
                // The unit's skeleton plays first: its animation events reach
                // the unit before the update reads the animation.
                if (ZPBones* bones = dynamic_cast<ZPBones*>(FindSkeleton(unit->model)))
                    bones->Update(dt);
                unit->Update(dt);
                // Compares the hex before and after the whole update, so a unit crossing several
                // cells in one long frame gives a single line, with the last cell.
                if (unit->hex != from)
                {
                    std::snprintf(line, sizeof line, "enter %s %d", unit->unitId.GetText(), unit->hex);
                    m_output.push_back(line);
                }
                for (const MRVACTIONSTATE& entry : unit->actionStates)
                {
                    bool known = false;
                    for (uint32_t serial : serials)
                        known = known || serial == entry.serial;
                    if (!known)
                    {
                        std::snprintf(line, sizeof line, "push %s %d", unit->unitId.GetText(), entry.type);
                        m_output.push_back(line);
                    }
                }
                // Drained after each unit, so that the records of one unit's update come out
                // before the next unit's lines.
                Drain();
            }
            // The arena bars follow their units frame by frame.
            StepBars(dt);
        }
        // The bars are shown once, after the last frame; "frames 0 0" therefore shows them without
        // advancing anything.
        ShowBars();
        return true;
    }
    // The remaining verbs all name a unit first; Unit fills in error when the id isn't found.
    MRVUNIT* unit = Unit(w[1], error);
    if (!unit)
        return false;
    int64_t n = 0;
    if (cmd == "place")
    {
        if (!m_graph)
            return error = "no map", false;
        if (!ParseWalkInt(w[2], 0, int64_t(m_graph->grid.cellCount) - 1, n))
            return error = "bad hex", false;
        // The map comes before the hex, since a cell number only has meaning on a graph.
        unit->SetMap(m_graph.get());
        unit->SetHex(int32_t(n));
        // A unit placed on the arena's map fights there and covers its cell.
        if (m_core.arenaScene.graph == m_graph.get())
            JoinArena();
    }
    else if (cmd == "points")
    {
        if (!ParseWalkInt(w[2], 0, 100000, n))
            return error = "bad points", false;
        // Overwrites the first entry and doesn't add to it.
        unit->movesSpent[0] = int32_t(n);
    }
    else if (cmd == "order")
    {
        // The hex is checked only to lie between -1 and INT_MAX, not against the map's cell count.
        if (!ParseWalkInt(w[2], -1, INT_MAX, n))
            return error = "bad hex", false;
        unit->MoveToHex(int32_t(n));
    }
    else if (cmd == "push")
    {
        int64_t parameter = -1;
        // The low 16 bits are the type and the rest are flags: 0x10005 passes as type 5 with a
        // flag, while 30 is refused. Without a third argument the parameter stays -1.
        if (!ParseWalkInt(w[2], 0, UINT32_MAX, n) || (args > 2 && !ParseWalkInt(w[3], INT_MIN, INT_MAX, parameter)))
            return error = "bad state", false;
        // Types beyond the known ones are refused; the flags travel along.
        if ((n & 0xFFFF) > 29)
            return error = "bad state", false;
        std::snprintf(line, sizeof line, "pushed %s %u", unit->unitId.GetText(),
                      unit->PushState(uint32_t(n), int32_t(parameter)) ? 1u : 0u);
        m_output.push_back(line);
    }
    else if (cmd == "pop")
        unit->PopState();
    else if (cmd == "reset")
    {
        if (args > 1 && w[2] != "fire")
            return error = "bad word '" + w[2] + "'", false;
        unit->ResetStates(args > 1);
    }
    else if (cmd == "states")
    {
        std::string text = "states " + std::string(unit->unitId.GetText());
        for (const MRVACTIONSTATE& entry : unit->actionStates)
        {
            // Flags print in hex without a prefix: type 3, flags 0x10, serial 7 and parameter -1
            // give " 3/10/7/-1".
            std::snprintf(line, sizeof line, " %d/%x/%u/%d", entry.type, entry.flags, entry.serial, entry.parameter);
            text += line;
        }
        m_output.push_back(text);
    }
    else if (cmd == "path")
    {
        int64_t stop = 0;
        if (!ParseWalkInt(w[2], -1, INT_MAX, n) || (args > 2 && !ParseWalkInt(w[3], 0, 2, stop)))
            return error = "bad path", false;
        // Finding no path isn't a script error: the line prints "none" and the script goes on.
        const bool ok = unit->BuildPathTo(int32_t(n), int32_t(stop), 0);
        m_output.push_back("path " + std::string(unit->unitId.GetText()) + " " +
                           (ok ? CellList(unit->path) : std::string("none")));
    }
    else if (cmd == "where")
    {
        std::snprintf(line, sizeof line, "where %s hex %d pos %.4f,%.4f,%.4f heading %.4f", unit->unitId.GetText(),
                      unit->hex, double(unit->position[0]), double(unit->position[1]), double(unit->position[2]),
                      double(unit->rotation[1]));
        m_output.push_back(line);
    }
    else if (cmd == "ship")
    {
        // The words are compared as text, so "0x1", which ParseWalkInt would take as 1, is
        // refused.
        if ((w[2] != "set" && w[2] != "switch") || (w[3] != "0" && w[3] != "1"))
            return error = "bad ship", false;
        if (w[2] == "set")
            unit->SetShip(w[3] == "1");
        else
            unit->SwitchShip(w[3] == "1");
    }
    else if (cmd == "morph")
    {
        // Only reads the unit, so it can be put between "frames" lines to follow the change step
        // by step.
        std::snprintf(line, sizeof line, "morph %s ship %d timer %.4f m %.4f", unit->unitId.GetText(),
                      unit->shipMode ? 1 : 0, double(unit->shipTimer), double(unit->GetShipMorph()));
        m_output.push_back(line);
    }
    return true;
}
