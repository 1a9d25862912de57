// zptool unit: unit scripts against the sample game data, and the two short
// forms that build such a script (a unit shown, a unit levelled up).

#include "zptool.h"
#include "zptool_engine.h"
#include "zptool_unit_script.h"
#include "zptool_units_data.h"

#include "game/units/gmMRVFXManager.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitPathCurve.h"
#include "hexmap/zp_hexgraph.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "platform/d3d9/d3d9.h"
#include "scene/zp_scene.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

} // namespace

// Loads the game data (world map, morning) and runs the script text.
int RunUnitScript(const std::string& text, const UnitsOptions& options)
{
    UnitsData session;
    if (!session.Open(options))
        return 1;
    // The data is loaded before any engine service starts, and the session is closed only after
    // the block below has taken those services down.
    session.LoadGameData();
    GMMRVCORE& core = session.Core();
    // Starting values for every script. A script can switch the mode with its own gamemode line,
    // as "effects apply" does.
    core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    core.timeOfDay = 0;
    int rc = 0;
    {
        // The geometry service asks the kernel for a graphics service: the null
        // back end serves it, as a script draws nothing, which spares the GL
        // driver's start and the memory of the geometry's render targets.
        if (!SetD3DBackend("null"))
            return ToolFail("the null Direct3D back end is not available");
        // A headless scene with a world-map group holds the units' scenes.
        EngineStart start(ToolOwnServices(ToolScene::Process));
        // Has to come before the graphics global is set to null below, since the geometry start
        // needs a graphics service to be there.
        ToolStartGeometry(start);
        // The geometry service asked the kernel for a graphics service, which
        // never started: the units load no icons or textures through it.
        ScopedGlobal<ZP_GRAPHICS> noGraphics{g_graphics, nullptr};
        ZP_SCENE& scene = ToolStartScene(start);
        // The core refers to this group by its id, which is cleared again below before the scene
        // shuts down.
        scene.CreateObjectByType(core.worldMapGroup, 5, "worldmap");
        {
            GMMRVFXMANAGER fx; // the live FX manager while the script runs
            // Declared after the FX manager and so destroyed before it. The inner block ends both
            // while the scene is still up.
            UnitScript script(core, &session.UnitDescs(), &session.Items(), &session.Lines());
            // Party patterns and ships are handed over separately from the constructor and must be
            // set before Run.
            script.SetPartyPatterns(&session.PartyPatterns());
            script.SetShips(&session.Ships());
            std::string error;
            const bool ok = script.Run(text, error);
            // Printed whether or not the script succeeded, so the output up to a failing line is
            // seen ahead of the error. The failure is kept in rc rather than returned at once, so
            // that the shutdown below still runs.
            for (const std::string& line : script.Output())
                std::printf("%s\n", line.c_str());
            if (!ok)
                rc = ToolFail("%s", error.c_str());
        }
        // The id is cleared before the shutdown, so the core doesn't keep pointing at a group of a
        // scene that is gone.
        core.worldMapGroup = ZPUID();
        scene.Shutdown();
    }
    session.Close();
    return rc;
}

namespace {

// "NAME[:SUFFIX]" split at the first colon.
void SplitColon(const std::string& text, std::string& name, std::string& suffix)
{
    // "Sword:wear" gives "Sword" and "wear", and "a:b:c" gives "a" and "b:c". Without a colon the
    // whole text is the name; the suffix is then empty, just as for "Sword:".
    const size_t colon = text.find(':');
    name = text.substr(0, colon);
    suffix = colon == std::string::npos ? std::string() : text.substr(colon + 1);
}

// The script of "unit show" and "unit levelup": their options as commands.
bool BuildScript(const ZpToolArgs& args, bool levelup, std::string& script, UnitsOptions& options)
{
    if (args.size() < 2)
        return false;
    // Lines in sideLines go ahead of the "new u" line, because the side must exist before the unit
    // joins it; lines in after act on the unit and follow it.
    std::string sideLines;
    std::string side;
    std::string after;
    bool hasExp = false;
    for (size_t i = 2; i < args.size(); ++i)
    {
        // Every option here takes a value, so a last word standing alone is a usage error.
        if (i + 1 >= args.size())
            return false;
        const std::string& option = args[i];
        const std::string& value = args[++i];
        if (option == "--program")
            options.program = value;
        else if (option == "--set")
        {
            // Splits at the first equals sign, so "A=b=c" sets A to "b=c". An empty name is
            // refused, an empty value is not.
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0)
                return false;
            options.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        }
        else if (option == "--level")
            after += "level u " + value + "\n";
        else if (option == "--side")
        {
            std::string lord;
            // "--side Red:Bob" writes "side Red Bob 1", and a side without a lord gets 0 in that
            // place. With several --side options each side is made, and the unit joins the last.
            SplitColon(value, side, lord);
            sideLines += "side " + side + " " + (lord.empty() ? "0" : lord) + " 1\n";
        }
        else if (!levelup && option == "--item")
        {
            std::string name, wear;
            SplitColon(value, name, wear);
            // The item is given first and equipped second. Any suffix other than "wear" is a usage
            // error.
            after += "item u " + name + " 1\n";
            if (wear == "wear")
                after += "equip u " + name + "\n";
            else if (!wear.empty())
                return false;
        }
        else if (!levelup && option == "--daytime")
            sideLines += "daytime " + value + "\n";
        else if (levelup && option == "--exp")
        {
            hasExp = true;
            after += "exp u " + value + "\n";
        }
        else
            return false;
    }
    if (levelup && !hasExp)
        return false;
    // The level comes before the experience.
    if (levelup)
    {
        // "--exp 50 --level 3" collects "exp u 50" and then "level u 3"; the level line is found
        // at 9, behind the experience at 0, and is moved to the front. In the other order nothing
        // moves.
        const size_t exp = after.find("exp u ");
        const size_t level = after.find("level u ");
        if (level != std::string::npos && exp < level)
        {
            const std::string levelLine = after.substr(level, after.find('\n', level) - level + 1);
            after.erase(level, levelLine.size());
            after.insert(0, levelLine);
        }
    }
    // "show Knight --side Red --level 2" becomes: side Red 0 1, new u Knight Red, level u 2, show
    // u.
    script = sideLines + "new u " + args[1] + (side.empty() ? "" : " " + side) + "\n" + after + "show u\n";
    return true;
}

// Comma-separated numbers: all of them finite, count as asked (0: any).
bool ParseFloats(const std::string& text, size_t count, std::vector<float>& out)
{
    out.clear();
    std::stringstream list(text);
    for (std::string word; std::getline(list, word, ',');)
    {
        char* end = nullptr;
        errno = 0;
        // The whole word must be a number: "3x" stops early and leaves *end set, an overflow sets
        // errno, and "inf" or "nan" fails the finite test. errno is cleared first because strtof
        // doesn't reset it.
        const float value = std::strtof(word.c_str(), &end);
        if (word.empty() || errno || !end || *end || !std::isfinite(value))
            return false;
        out.push_back(value);
    }
    return count ? out.size() == count : !out.empty();
}

// "unit curve": the path curve of a start point through cells of an open
// map of W x H cells, with distances located on it.
int CurveCommand(const ZpToolArgs& args)
{
    if (args.size() < 6)
        return ToolUsage("unit");
    std::vector<float> start, cells, max, map;
    if (!ParseFloats(args[1], 3, start) || !ParseFloats(args[2], 0, cells) || !ParseFloats(args[3], 1, max))
        return ToolUsage("unit");
    std::vector<float> locates;
    // Options come in pairs from the fifth word on. A second --map replaces the first, while each
    // --locate adds a distance.
    for (size_t i = 4; i < args.size(); i += 2)
    {
        std::vector<float> value;
        if (i + 1 >= args.size())
            return ToolUsage("unit");
        if (args[i] == "--map" && ParseFloats(args[i + 1], 3, map))
            continue;
        if (args[i] == "--locate" && ParseFloats(args[i + 1], 1, value))
        {
            locates.push_back(value[0]);
            continue;
        }
        return ToolUsage("unit");
    }
    // The size test comes first because map is empty when --map was not given. The limits keep the
    // grid at 1024 x 1024 cells, or 1048576, at most; fractions in the width, height and maximum
    // are cut off on conversion.
    if (map.size() != 3 || !(map[0] >= 1 && map[0] <= 1024) || !(map[1] >= 1 && map[1] <= 1024) ||
        !(map[2] > 0 && map[2] <= 1000) || !(max[0] >= 0 && max[0] <= 100000))
        return ToolFail("bad map or cell count");
    HexGraph graph;
    // The grid comes first, as the graph takes its size from it and the loop then gives every cell
    // its centre.
    graph.grid.Init({uint32_t(map[0]), uint32_t(map[1]), map[2]});
    graph.SizeToGrid();
    for (uint32_t cell = 0; cell < graph.grid.cellCount; ++cell)
        graph.SetCellPosition(cell, HexCellCenter(graph.grid, cell));
    CDynamicArray<uint32_t> path;
    for (float cell : cells)
    {
        // Tested before the conversion, as a float outside the range of uint32_t has no defined
        // result. The float limit rounds to 4294967296, so every whole number below it fits.
        if (!(cell >= 0 && cell < 4294967295.0f) || cell != std::floor(cell))
            return ToolFail("bad cell %g", double(cell));
        path.Add(uint32_t(cell));
    }
    MRVUNITPATHCURVE curve;
    curve.Build(Vector3(start[0], start[1], start[2]), path, graph, uint32_t(max[0]));
    std::printf("points %u segments %d samples %u length %.6f\n", curve.GetPoints().GetCount(),
                curve.GetSegmentCount(), curve.GetSamples().GetCount(), double(curve.GetLength()));
    for (float distance : locates)
    {
        // The line printed for it gives the distance Locate returned, not the one asked for.
        const MRVPATHPOS at = curve.Locate(distance);
        std::printf("locate %.6f %d %d\n", double(at.distance), at.sample, at.waypoint);
    }
    return 0;
}

int UnitCommand(const ZpToolArgs& args)
{
    // The curve works on a grid of its own, so it branches off before any game data options are
    // parsed.
    if (!args.empty() && args[0] == "curve")
        return CurveCommand(args);
    if (args.size() < 2)
        return ToolUsage("unit");
    UnitsOptions options;
    std::string script;
    if (args[0] == "run")
    {
        // Parsing starts at 2, past "run" and the script's path; bare words after those are
        // refused.
        if (!ParseUnitsOptions(args, 2, options) || !options.words.empty())
            return ToolUsage("unit");
        std::vector<unsigned char> bytes;
        if (!ToolReadFile(args[1], bytes))
            return 1;
        script.assign(bytes.begin(), bytes.end());
    }
    else if (args[0] == "show" || args[0] == "levelup")
    {
        if (!BuildScript(args, args[0] == "levelup", script, options))
            return ToolUsage("unit");
    }
    else
        return ToolUsage("unit");
    return RunUnitScript(script, options);
}

} // namespace

namespace {
// UnitCommand matches these words itself, so a new verb needs a branch there too.
const ZpToolVerb kUnitVerbs[] = {
    {"run", "SCRIPT [--program DIR] [--set NAME=VALUE]...", "a unit script run over the game data", nullptr,
     "scene lines: scene ID | release ID | anim ID NAME [LOOP] [SPEED] |\n"
     "  fade ID in|out SECONDS [hide] | fading ID N DT | bodyset ID | ship ID | shipscene ID |\n"
     "  fxpoint ID | statefx ID\n"
     "walking lines: map W H SIZE | block HEX | water HEX | place ID HEX | points ID N |\n"
     "  order ID HEX | push ID VALUE [PARAM] | pop ID | reset ID [fire] | states ID |\n"
     "  path ID HEX [STOP] | frames N DT | where ID | ship ID set|switch 0|1 | morph ID\n"
     "attack lines: arenamap [W H SIZE] | zone NAME HEX... | start ID HEX |\n"
     "  skillattack ID TARGET|- SKILL HEX | event ID NAME [ARG1 [ARG2]] | targets ID HEX |\n"
     "  valid ID TARGET SKILL | hostile ID SIDE | zoc ID OTHER HEX | classname ID |\n"
     "  attackat ID HEX | cover ID|- | nomove 0|1 | chooseitem ITEM|- | arenapoints ID N |\n"
     "  pathstop ID | fxlist ID | grass 0|1 | centre ID\n"
     "bar lines: barmode 0|1|2 | barshown ID|- | bar ID (frames N DT prints each bar)\n"
     "party lines (among them): check HOLDER ID SLOT | insert HOLDER ID,\n"
     "  answering check ok|refused TEXTID"},
    {"show", "PROFILE [--level N] [--item NAME[:wear]]... [--side NAME[:LORD]] [--daytime D]",
     "a unit shown: its values with level, items, side and daytime", nullptr},
    {"levelup", "PROFILE --exp N [--level N] [--side NAME[:LORD]]", "a unit levelled up by experience", nullptr},
    {"curve", "X,Y,Z CELL,CELL... MAX --map W,H,SIZE [--locate D]...", "the path curve of a start point through cells, with distances located on it", nullptr},
};
} // namespace

ZPTOOL_GROUP("unit", "units: unit scripts, profiles, level-ups and paths", kUnitVerbs, UnitCommand);
