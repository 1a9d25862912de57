// hex: the hex grid's geometry and region searches and the hex graph's fills
// and paths on a graph file: "grid W H SIZE", then "flags VALUE CELL..."
// (ORed into the nodes), "cost VALUE CELL..." and "border N VALUE" lines;
// blank lines and lines starting with '#' are skipped.
#include "hexmap/zp_hexgraph.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_config.h"
#include "hexmap/zp_hexmap_models.h"
#include "hexmap/zp_hexmap_terrain.h"
#include "hexmap/zp_hexmap_shaders.h"
#include "hexmap/zp_hexmap_obstacles.h"
#include "Headers/zp_igobject.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "scene/zp_scene.h"
#include "zptool.h"
#include "zptool_engine.h"
#include "zptool_hex_draw.h"
#include "zptool_hex_map.h"
#include "zptool_hex_arena.h"
#include "zptool_hex_grid.h"
#include "zptool_hex_minimap.h"
#include "zptool_hex_grass.h"
#include "zptool_hex_fog.h"
#include "units/zptool_units_data.h"

#include <cmath>
#include <cstdio>
#include <strings.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Cuts a line at spaces, tabs and carriage returns. A run of separators counts as one, so "cost 3
// 7" gives "cost", "3" and "7", and a blank line gives an empty vector. Both file readers here
// test for that before they look at words[0].
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
            ++i;
        // Trailing separators leave start at the end of the line with nothing after it; without
        // this test they would add an empty last word and upset the callers' word counts.
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}

// A 32-bit unsigned value, decimal or 0x hex.
bool ParseValue(const std::string& text, uint32_t& out)
{
    // The length test sends a bare "0x" to the decimal parser below instead of taking it as a hex
    // number without digits.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    {
        // Two characters of prefix and at most eight digits: with that cap the shifts below can't
        // push a bit out of the 32-bit value, so no overflow check is needed in the loop.
        if (text.size() > 10)
            return false;
        uint32_t value = 0;
        for (size_t i = 2; i < text.size(); ++i)
        {
            char c = text[i];
            uint32_t digit;
            if (c >= '0' && c <= '9')
                digit = uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = uint32_t(c - 'A' + 10);
            else
                return false;
            // Each digit moves the earlier ones up by four bits: "0x1F" gives 1, then 1 << 4 | 15
            // = 31.
            value = value << 4 | digit;
        }
        // Written only once every digit has been accepted, so a bad hex digit leaves the caller's
        // value as it was.
        out = value;
        return true;
    }
    return ToolParseDecimal(text, 0, 0xFFFFFFFFu, out);
}

// A cell index or a count in decimal, with "-1" as the spelling of HEX_NO_CELL. PrintCell writes
// that value the same way, so printed cells can be passed back in as arguments.
bool ParseCell(const std::string& text, uint32_t& out)
{
    if (text == "-1")
    {
        out = HEX_NO_CELL;
        return true;
    }
    return ToolParseDecimal(text, 0, 0xFFFFFFFFu, out);
}

// Reports a bad line with its file, number and text. The result is false in every case, so that
// ReadGraphFile can report and leave with a single return statement.
bool LineError(const std::string& path, uint32_t number, const std::string& line, const char* what)
{
    ToolFail("%s:%u: %s: '%s'", path.c_str(), number, what, line.c_str());
    return false;
}

// Reads the graph file line by line and applies each line to the graph at once. The grid line must
// come first, because the node array is sized from it and the later lines are checked against its
// cell count. On failure the graph keeps what was applied so far, so a caller must not go on with
// it; RunHex leaves at that point.
bool ReadGraphFile(const std::string& path, HexGraph& graph)
{
    std::vector<unsigned char> bytes;
    if (!ToolReadFile(path, bytes))
        return false;
    std::string text(bytes.begin(), bytes.end());
    bool haveGrid = false;
    uint32_t number = 0;
    size_t at = 0;
    while (at < text.size())
    {
        // The last line may lack its newline; it then runs to the end of the text, and the step to
        // end + 1 ends the loop.
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // Counted before blank lines and '#' lines are skipped, so that the number in a message
        // matches the line in an editor.
        ++number;
        // SplitWords would drop the carriage return anyway; it is removed here because the whole
        // line is quoted in error messages.
        while (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> words = SplitWords(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string& key = words[0];
        if (!haveGrid)
        {
            uint32_t w = 0, h = 0;
            float size = 0.0f;
            if (key != "grid" || words.size() != 4)
                return LineError(path, number, line, "the file must begin with 'grid W H SIZE'");
            // The finite test is needed beside the sign test: an infinite size is greater than
            // zero, and a NaN compares false with everything, so "size <= 0" would let both
            // through.
            if (!ToolParseDecimal(words[1], 1, 0xFFFFFFFFu, w) || !ToolParseDecimal(words[2], 1, 0xFFFFFFFFu, h) ||
                !ToolParseFloat(words[3], size) || !std::isfinite(size) || size <= 0.0f)
                return LineError(path, number, line, "bad grid (W and H from 1, SIZE a positive number)");
            // Widened to 64 bits before multiplying, as the 32-bit product could wrap to a small
            // number: 65536 x 65536 would come out as 0. This check also bounds the product for
            // the next one, where the node size is multiplied in.
            if (uint64_t(w) * h > 0xFFFFFFFFu)
                return LineError(path, number, line, "the cell count does not fit 32 bits");
            // The node array is one engine heap block, whose sizes are 32-bit.
            if (uint64_t(w) * h * sizeof(HexGraphNode) > 0xFFFFFFFFu)
                return LineError(path, number, line, "the grid is too large for a node array");
            // The grid has to be set before SizeToGrid, which takes no size of its own and works
            // from graph.grid.
            graph.grid.Init({w, h, size});
            graph.SizeToGrid();
            haveGrid = true;
            continue;
        }
        if (key == "flags" || key == "cost")
        {
            // One value followed by at least one cell, hence three words or more. The value may be
            // hex, while the cells are decimal.
            uint32_t value = 0;
            if (words.size() < 3 || !ParseValue(words[1], value))
                return LineError(path, number, line, "expected 'flags|cost VALUE CELL...'");
            for (size_t i = 2; i < words.size(); ++i)
            {
                uint32_t cell = 0;
                if (!ToolParseDecimal(words[i], 0, 0xFFFFFFFFu, cell))
                    return LineError(path, number, line, "bad cell");
                // Checked here because the cell goes straight to the graph's setters as an index.
                // Valid cells run from 0 to cellCount - 1.
                if (cell >= graph.grid.cellCount)
                    return LineError(path, number, line, "cell beyond the grid");
                if (key == "flags")
                    graph.AddCellFlags(cell, value);
                else
                    graph.SetCellCost(cell, value);
            }
            continue;
        }
        if (key == "border")
        {
            uint32_t n = 0, value = 0;
            if (words.size() != 3 || !ToolParseDecimal(words[1], 0, 0xFFFFFFFFu, n) || !ParseValue(words[2], value))
                return LineError(path, number, line, "expected 'border N VALUE'");
            // The file gives N before VALUE, but MarkBorder takes the value first; both are
            // uint32_t, so the compiler would not notice a swap.
            graph.MarkBorder(value, n);
            continue;
        }
        // A grid line lands here once haveGrid is set. It is refused because a new size would no
        // longer fit the flags and costs already applied.
        return LineError(path, number, line, key == "grid" ? "a second grid line" : "unknown line");
    }
    // Reached with no grid when the file is empty or holds nothing but blank lines and '#' lines;
    // any other first line has already failed above.
    if (!haveGrid)
    {
        ToolFail("%s: no 'grid W H SIZE' line", path.c_str());
        return false;
    }
    return true;
}

// Hands each comma-separated item of text to take, stopping at the first
// one it refuses.
template <class Take>
bool ForEachListItem(const std::string& text, Take take)
{
    // For "3,7" the first comma is at 1, so take gets "3" and the search goes on from 2, where no
    // comma is left and take gets "7". Empty items are handed over too: "1,,2" gives "1", "" and
    // "2", and an empty text gives one empty item, so it is up to take to refuse them.
    size_t at = 0;
    while (true)
    {
        size_t comma = text.find(',', at);
        if (!take(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at)))
            return false;
        if (comma == std::string::npos)
            return true;
        at = comma + 1;
    }
}

// "none" is an empty set (every cell counts as blocked); a list sets its
// cells' bits in a set of cell-count bits.
bool ParseCellSet(const std::string& text, const HexGrid& grid, HexBitSet& set)
{
    if (text == "none")
    {
        set.Resize(0);
        return true;
    }
    // Sized before any bit is set, with one bit for each cell of the grid; the range check below
    // then keeps every Set inside the set.
    set.Resize(grid.cellCount);
    return ForEachListItem(text, [&](const std::string& item) {
        uint32_t cell = 0;
        if (!ToolParseDecimal(item, 0, 0xFFFFFFFFu, cell) || cell >= grid.cellCount)
        {
            ToolFail("'%s' in '%s' is no cell of the grid", item.c_str(), text.c_str());
            return false;
        }
        set.Set(cell);
        return true;
    });
}

// Reads a comma-separated list of decimal numbers in their given order, duplicates included. The
// old content of out is dropped first, and "none" leaves it empty. After a refused item, out keeps
// the numbers that came before it.
bool ParseNumberList(const std::string& text, CDynamicArray<uint32_t>& out)
{
    out.RemoveAll();
    if (text == "none")
        return true;
    return ForEachListItem(text, [&](const std::string& item) {
        uint32_t value = 0;
        if (!ToolParseDecimal(item, 0, 0xFFFFFFFFu, value))
        {
            ToolFail("'%s' in '%s' is no number", item.c_str(), text.c_str());
            return false;
        }
        out.Add(value);
        return true;
    });
}

// Writes a cell with a leading space, so that calls can be chained after a label. HEX_NO_CELL is
// shown as -1 instead of a large unsigned number.
void PrintCell(uint32_t cell)
{
    if (cell == HEX_NO_CELL)
        std::printf(" -1");
    else
        std::printf(" %u", cell);
}

// One line: the label, then the cells in list order. The label may be empty when the caller has
// already started the line, as "radius" does to put its count first.
void PrintCells(const char* label, const CDynamicArray<uint32_t>& cells)
{
    std::printf("%s", label);
    for (uint32_t c : cells)
        PrintCell(c);
    std::printf("\n");
}

// Lists the indices of the set bits in rising order. The bounds come from the set itself, so a set
// of size 0 prints the bare label.
void PrintSetBits(const char* label, const HexBitSet& set)
{
    std::printf("%s", label);
    for (uint32_t i = 0; i < set.GetSize(); ++i)
        if (set.Test(i))
            std::printf(" %u", i);
    std::printf("\n");
}

// The words after the positional arguments: options with one value each,
// and flags without.
struct HexOptions
{
    std::vector<std::string> positional;
    // Pairs of option name and value, in command-line order and with repeats kept.
    std::vector<std::pair<std::string, std::string>> values;
    // Held apart from values because --reverse takes no value; checks that walk values therefore
    // don't see it.
    bool reverse = false;

    // Gives the first value of a repeated option, or null if it wasn't given. The pointer leads
    // into values, so it is good only until that vector changes; RunHex takes --program out before
    // it calls Find.
    const std::string* Find(const char* name) const
    {
        for (const auto& v : values)
            if (v.first == name)
                return &v.second;
        return nullptr;
    }
};

// Sorts the words after the subcommand into positionals and options. The allowed list spans all
// graph subcommands, so passing here doesn't mean that the option suits the one being run; RunHex
// checks that afterwards.
bool SplitOptions(const ZpToolArgs& args, std::initializer_list<const char*> allowed, HexOptions& out)
{
    for (size_t i = 1; i < args.size(); ++i)
    {
        const std::string& a = args[i];
        // Only a leading "--" marks an option, so "-1" stays positional and can stand for no cell.
        if (a.rfind("--", 0) != 0)
        {
            out.positional.push_back(a);
            continue;
        }
        bool known = false;
        for (const char* name : allowed)
            known = known || a == name;
        if (!known)
        {
            ToolFail("unknown option '%s' for hex %s", a.c_str(), args[0].c_str());
            return false;
        }
        if (a == "--reverse")
        {
            out.reverse = true;
            continue;
        }
        if (i + 1 >= args.size())
        {
            ToolFail("option '%s' needs a value", a.c_str());
            return false;
        }
        // Takes the next word as the value whatever it looks like and steps over it, so "--flags
        // --reverse" makes "--reverse" the value of --flags and doesn't set the flag.
        out.values.emplace_back(a, args[++i]);
    }
    return true;
}

// Turns the words from first onwards into numbers and appends them to out. Cells, radii and step
// counts all go through the same parser, so -1 is accepted in any of these places.
bool ParseCells(const std::vector<std::string>& words, size_t first, std::vector<uint32_t>& out)
{
    for (size_t i = first; i < words.size(); ++i)
    {
        uint32_t v = 0;
        if (!ParseCell(words[i], v))
        {
            ToolFail("'%s' is no cell or count", words[i].c_str());
            return false;
        }
        out.push_back(v);
    }
    return true;
}

// Reads the --flags value that the graph searches take as their query. Without the option the
// query is 0; a malformed value is reported here, so callers just return.
bool QueryFlags(const HexOptions& o, uint32_t& query)
{
    query = 0;
    const std::string* text = o.Find("--flags");
    if (text && !ParseValue(*text, query))
    {
        ToolFail("'%s' is no 32-bit value", text->c_str());
        return false;
    }
    return true;
}

// Reads a cell set that may be left out. Leaving it out gives a set with a bit for each cell and
// none of them set here, which differs from "none": that gives a set of size 0, in which every
// cell counts as blocked.
bool OptionalSet(const HexOptions& o, const char* name, const HexGrid& grid, HexBitSet& set)
{
    const std::string* text = o.Find(name);
    if (!text)
    {
        set.Resize(grid.cellCount);
        return true;
    }
    return ParseCellSet(*text, grid, set);
}

std::string Quoted(const CString& text)
{
    return "\"" + std::string(text.GetText()) + "\"";
}

// Lists the loaded configuration as text, one line per entry. Numbers of entries are printed ahead
// of the entries themselves, so a line can be split without guessing where a list ends. Quoting
// keeps empty names visible and names with spaces in one piece.
void PrintHexmapConfig(const ZPHexmapConfig& c)
{
    // Paint sets sit in a fixed array, so a line appears for each slot, filled or not. The other
    // sections below are lists, and they print only what they hold.
    for (uint32_t k = 0; k < HEX_PAINT_SET_COUNT; ++k)
    {
        const ZPHexPaintSet& p = c.paintSets[k];
        std::printf("paintset %u kind %d raised %u shader %u texture %s tiles %s bump %s fx %s meshes %u", k, p.landKind,
                    p.raisedGround, p.shaderFlag, Quoted(p.texture).c_str(), Quoted(p.tilesTexture).c_str(),
                    Quoted(p.bumpTexture).c_str(), Quoted(p.effectScene).c_str(), p.meshes.GetCount());
        for (const ZPHexPaintSetMesh& m : p.meshes)
            std::printf(" %s", Quoted(m.name).c_str());
        std::printf(" sounds");
        for (const CString& s : p.ambientSounds)
            std::printf(" %s", Quoted(s).c_str());
        std::printf("\n");
    }
    for (uint32_t i = 0; i < c.groups.GetCount(); ++i)
    {
        const ZPHexGroup& g = c.groups[i];
        std::printf("hexgroup %u %s flags 0x%x tiles %u", i, Quoted(g.name).c_str(), uint32_t(g.flags), g.tiles.GetCount());
        for (const ZPHexGroupTile& t : g.tiles)
            std::printf(" %d,%d", t.a, t.b);
        std::printf("\n");
    }
    for (uint32_t i = 0; i < c.objectTypes.GetCount(); ++i)
    {
        const ZPHexObjectType& t = c.objectTypes[i];
        std::printf("object %u %s flags 0x%x reference %u parts-kind %u lock %d profile %s tags %s refs %u params %u "
                    "zones %u ratio %d %d parts %u",
                    i, Quoted(t.name).c_str(), t.flags, t.referenceObject, t.severalParts, t.forcedPaintSet,
                    Quoted(t.profile).c_str(), Quoted(t.tags).c_str(), t.objectRefs.GetCount(), t.battleParams.GetCount(),
                    t.arenaZoneRefs.GetCount(), t.arenaZoneRatio, t.arenaZoneRatioPowerNode, t.partNames.GetCount());
        for (const CString& n : t.partNames)
            std::printf(" %s", Quoted(n).c_str());
        std::printf(" pass 0x%x models", t.partPassMask);
        for (const CString& m : t.models)
            std::printf(" %s", Quoted(m).c_str());
        std::printf("\n");
    }
    // An empty border texture prints no line at all, unlike the empty names above, which show as
    // "".
    if (!c.borderTexture.IsEmpty())
        std::printf("border %s\n", Quoted(c.borderTexture).c_str());
    // Most arena lines carry no index; their order in the output is their order in the
    // configuration.
    const ZPHexArenaSettings& a = c.arena;
    for (const ZPHexArenaZone& z : a.zones)
        std::printf("arena zone %s %d %d %d %d\n", Quoted(z.name).c_str(), z.values[0], z.values[1], z.values[2],
                    z.values[3]);
    for (const ZPHexRatio& r : a.groupRatios)
        std::printf("arena groupratio %d %d\n", r.a, r.b);
    for (const ZPHexRatio& r : a.groupRatiosPowerNode)
        std::printf("arena groupratio_pn %d %d\n", r.a, r.b);
    for (const ZPHexPowerNodeType& n : a.powerNodeTypes)
        std::printf("arena powernode %d %s\n", n.race, Quoted(n.name).c_str());
    std::printf("arena bonuslimit %d\n", a.powerNodeBonusLimit);
    for (const ZPHexRatio& r : a.powerNodeLimitRatios)
        std::printf("arena limitratio %d %d\n", r.a, r.b);
    for (uint32_t i = 0; i < c.grassSets.GetCount(); ++i)
    {
        const ZPHexGrassSet& g = c.grassSets[i];
        std::printf("grass %u %s layers %u\n", i, Quoted(g.name).c_str(), g.layers.GetCount());
        // The layer number starts again at 0 in each grass set, and a sprite line has no number: a
        // layer belongs to the grass line above it and a sprite to the layer line above it.
        for (uint32_t k = 0; k < g.layers.GetCount(); ++k)
        {
            const ZPHexGrassLayer& l = g.layers[k];
            std::printf("layer %u %s div %d %d size %.6f %.6f density %d texture %s ext %s sprites %u weight %d\n", k,
                        Quoted(l.landKind).c_str(), l.divX, l.divY, double(l.sizeX), double(l.sizeY), l.density,
                        Quoted(l.texture).c_str(), Quoted(l.textureExtension).c_str(), l.sprites.GetCount(),
                        l.totalWeight);
            for (const ZPHexGrassSprite& s : l.sprites)
                std::printf("sprite %d %d %.6f %.6f weight %d aspect %.6f\n", s.column, s.row, double(s.width),
                            double(s.height), s.weight, double(s.aspect));
        }
    }
}

// Opens the session first and loads the configuration afterwards, since LoadHexmapIni is given
// nothing but the structure to fill and has to find its file through what the session set up. Any
// word that isn't an option is a usage error.
int RunHexConfig(const ZpToolArgs& args)
{
    UnitsOptions options;
    if (!ParseUnitsOptions(args, 1, options) || !options.words.empty())
        return ToolUsage("hex");
    UnitsData session;
    if (!session.Open(options))
        return 1;
    ZPHexmapConfig config;
    LoadHexmapIni(config);
    // The session's messages go to stderr, so that stdout holds the listing alone and can be
    // redirected or compared.
    for (const std::string& line : session.Lines())
        std::fprintf(stderr, "%s\n", line.c_str());
    PrintHexmapConfig(config);
    return 0;
}

// Reads a whole word as a 32-bit value, signed or unsigned. Base 0 lets strtoll accept decimal, 0x
// hex and octal with a leading 0, so "010" is 8.
bool ReadInt32(const std::string& text, int32_t& out)
{
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    // The range reaches from INT32_MIN up to UINT32_MAX so that masks and flags can be written
    // unsigned. The emptiness test is needed because strtoll stops at once on an empty text, where
    // *end is 0 as well.
    if (text.empty() || *end != 0 || v < INT32_MIN || v > int64_t(UINT32_MAX))
        return false;
    // Values above INT32_MAX keep their bits and turn negative: 0xFFFFFFFF becomes -1. Callers
    // that need a cell or a mask cast back to uint32_t and get the original value.
    out = int32_t(uint32_t(v));
    return true;
}

// Reads a float that must fill the whole word. strtof also accepts "inf" and "nan", so callers
// that need a finite number test for it themselves, as ReadPoint and the "frames" line do. out is
// overwritten even on failure.
bool ReadFloatWord(const std::string& text, float& out)
{
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return !text.empty() && *end == 0;
}

// "X,Y,Z" as three finite numbers.
bool ReadPoint(const std::string& text, Vector3& out)
{
    float v[3];
    size_t at = 0;
    for (int k = 0; k < 3; ++k)
    {
        size_t end = text.find(',', at);
        // The first two numbers must be followed by a comma and the third must not be, so "1,2"
        // and "1,2,3,4" are both refused.
        if ((k < 2) != (end != std::string::npos))
            return false;
        if (!ReadFloatWord(text.substr(at, end == std::string::npos ? std::string::npos : end - at), v[k]) ||
            !std::isfinite(v[k]))
            return false;
        at = end + 1;
    }
    out = Vector3(v[0], v[1], v[2]);
    return true;
}

// The tile values in the order the map block and the listings keep them:
// A, then D (the rotation), B (the column) and C (the row).
void PrintCell(const ZPHexmap& map, uint32_t i)
{
    const ZPHexCell& c = map.GetCell(i);
    std::printf("cell %u paint %d object %d covering %d owner %d angle %d block %u flags 0x%x pass %u marker %.6f "
                "tiles %d %d %d %d variant %d %d\n",
                i, c.paintSet, c.objectType, c.coveringType, c.ownerCell, c.objectAngle, c.block,
                map.graph.GetNode(i).flags, c.pass, double(c.markerHeight), c.tileA, c.tileRotation, c.tileColumn,
                c.tileRow, c.objectVariant, c.tileRotation);
}

// Builds one cell's mesh and lists its vertices and triangles. The caller must have checked that
// the cell is inside the map.
void PrintGeometry(const ZPHexmap& map, uint32_t cell)
{
    HexGeometry g;
    map.BuildHexGeometry(cell, 0.0f, g);
    std::printf("geometry %u vertices %zu triangles %zu\n", cell, g.positions.size(), g.triangles.size());
    const ZPHexCell& c = map.GetCell(cell);
    const Vector3 centre(c.center[0], c.center[1], c.center[2]);
    for (size_t i = 0; i < g.positions.size(); ++i)
    {
        const Vector3& p = g.positions[i];
        // The corner test works on an offset from the cell's centre, so the centre is subtracted
        // from the vertex first.
        std::printf("vertex %zu %.6f %.6f %.6f corner %d\n", i, double(p.x), double(p.y), double(p.z),
                    map.graph.grid.IsCornerOffset(p - centre) ? 1 : 0);
    }
    for (const HexGeometryTriangle& t : g.triangles)
        std::printf("tri %d %d %d side %d\n", t.index[0], t.index[1], t.index[2], t.edge);
}

// Lists the ground blocks that have something in their buffers, for one paint set or, with a
// negative number, for all of them. The result is false only when the map has no terrain, which
// lets the caller tell "no terrain" from "terrain whose blocks are all empty"; the latter prints
// nothing.
bool PrintBlocks(const ZPHexmap& map, int32_t only)
{
    if (!map.terrain)
        return false;
    for (uint32_t p = 0; p < HEX_PAINT_SET_COUNT; ++p)
    {
        if (only >= 0 && uint32_t(only) != p)
            continue;
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            const HexTerrainBlock& block = map.terrain->blocks[p][b];
            // A block is skipped only if both of its buffer groups are empty; one with just ground
            // buffers still gets its line, with zeros or whatever the other group holds.
            if (block.buffers.IsEmpty() && block.groundBuffers.IsEmpty())
                continue;
            std::printf("block %u %u cells %u vertices %u triangles %u index %u ground %u %u\n", p, b,
                        block.builtCells, block.buffers.vertexCount, block.buffers.triangleCount,
                        block.buffers.indexSize, block.groundBuffers.vertexCount, block.groundBuffers.triangleCount);
        }
    }
    return true;
}

// Lists the border blocks that hold geometry, each with the triangles of its main part and then
// one count per entry of landTriangles. Without terrain it prints nothing, not even a "none" line
// as "blocks" does.
void PrintBorders(const ZPHexmap& map)
{
    if (!map.terrain)
        return;
    for (uint32_t b = 0; b < kHexBlockSlots; ++b)
    {
        const HexBorderBlock& block = map.terrain->borders[b];
        if (block.buffers.IsEmpty())
            continue;
        std::printf("border %u main %u lands", b, block.mainTriangles);
        for (uint32_t n : block.landTriangles)
            std::printf(" %u", n);
        std::printf("\n");
    }
}

// Prints the defines of a shader slot, or "none" for a slot that was never asked for. A slot asked
// for with empty defines shows as "", so the two stay distinct.
void PrintSlot(const char* what, uint32_t i, const HexShaderSlot& slot)
{
    if (slot.asked)
        std::printf("%s %u \"%s\"\n", what, i, slot.defines.GetText());
    else
        std::printf("%s %u none\n", what, i);
}

// Prints one line per batch of a group, each starting with head. The "batches" line uses it for
// the per-block groups and for the paint-set mesh groups, and head tells them apart.
void PrintBatches(const char* head, const HexObjectGroup& g)
{
    for (const auto& b : g.batches)
        std::printf("%s flags 0x%x type 0x%x land %d instances %zu\n", head, b->renderFlags, b->typeFlags,
                    b->landKind, b->instances.size());
}

// Lists the shader slots of the terrain and, if a flags value is given, those of a batch drawn
// with these flags. It returns false only for a value that can't be read; a map that can't make
// its device resources prints "shaders none" and counts as done.
bool PrintShaders(ZPHexmap& map, const std::vector<std::string>& w)
{
    uint32_t flags = 0;
    if (w.size() == 2 && !ParseValue(w[1], flags))
        return false;
    // The resources are made on demand, so a script can ask for shaders without having drawn a
    // frame. If they are already made, the call is skipped.
    if ((!map.deviceResources || !map.deviceResources->made) && !map.CreateDeviceResources())
    {
        std::printf("shaders none\n");
        return true;
    }
    const HexDeviceResources& r = *map.deviceResources;
    for (uint32_t i = 0; i < 16; ++i)
        PrintSlot("terrain ps", i, r.terrainPixel[i]);
    for (uint32_t i = 0; i < 8; ++i)
        PrintSlot("terrain vs", i, r.terrainVertex[i]);
    if (w.size() == 2)
    {
        HexmapRenderProxy batch;
        // The flags must be in place before the permutations are loaded, as the batch is all that
        // the loader is given. The batch is a local made for this listing and isn't added to the
        // map.
        batch.renderFlags = flags;
        HexmapRenderProxy::LoadShaderPermutations(&batch);
        for (uint32_t j = 0; j < 4; ++j)
            PrintSlot("batch vs", j, batch.vertexShaders[j]);
        for (uint32_t j = 0; j < 8; ++j)
            PrintSlot("batch ps", j, batch.pixelShaders[j]);
    }
    return true;
}

// One script line; false after a message naming it.
bool RunHexLine(ZPHexmap& map, const std::vector<std::string>& w, int line, UnitsData& session)
{
    // Each branch below tests its word, its word count and its numbers in one condition. A line
    // with a known word but wrong arguments thus matches no branch and ends at the last return,
    // with the same message as an unknown word.
    auto bad = [&]() {
        ToolFail("line %d: bad line '%s'", line, w[0].c_str());
        return false;
    };
    int32_t a = 0, b = 0;
    const std::string& op = w[0];
    // The product is taken in 64 bits, since two large int32 values would overflow. The cap is 1
    // << 20 = 1048576 cells, so 1024 x 1024 is the largest square; zero is accepted for either
    // side.
    if (op == "size" && w.size() == 3 && ReadInt32(w[1], a) && ReadInt32(w[2], b) && a >= 0 && b >= 0 &&
        int64_t(a) * b <= 1 << 20)
    {
        map.SetSize(uint32_t(a), uint32_t(b));
        // The links are rebuilt after the change, not before, so that they are worked out from the
        // new cells. The "paint" line keeps the same order.
        map.RebuildCellLinks();
        return true;
    }
    if (op == "paint" && w.size() == 3 && ReadInt32(w[1], a) && ReadInt32(w[2], b))
    {
        map.SetCellPaintSet(uint32_t(a), b);
        map.RebuildCellLinks();
        return true;
    }
    if (op == "paints" && w.size() == 2)
    {
        CDynamicArray<uint8_t> sets;
        for (char ch : w[1])
        {
            // Each character is one paint set, so "paints 012" passes the list 0, 1, 2. Nothing
            // reaches the map unless all characters are digits from 0 to 7.
            if (ch < '0' || ch > '7')
                return bad();
            sets.Add(uint8_t(ch - '0'));
        }
        // A refusal by the map is printed as 0 and the script goes on; just a malformed line stops
        // it. The "object", "clear" and "stamp" lines work the same way.
        std::printf("paints %d\n", map.SetPaintSets(sets) ? 1 : 0);
        return true;
    }
    if (op == "object" && (w.size() == 3 || w.size() == 4) && ReadInt32(w[1], a))
    {
        // -1 stands for an angle that the line didn't give.
        int32_t angle = -1;
        if (w.size() == 4 && !ReadInt32(w[3], angle))
            return bad();
        std::printf("object %d\n", map.SetCellObject(uint32_t(a), w[2].c_str(), angle) ? 1 : 0);
        return true;
    }
    if (op == "remove" && w.size() == 2 && ReadInt32(w[1], a))
    {
        map.RemoveCellObject(uint32_t(a));
        return true;
    }
    if (op == "clear" && w.size() == 2 && ReadInt32(w[1], a))
    {
        std::printf("clear %d\n", map.ClearCellObject(uint32_t(a)) ? 1 : 0);
        return true;
    }
    if (op == "cell" && w.size() == 2 && ReadInt32(w[1], a))
    {
        PrintCell(map, uint32_t(a));
        return true;
    }
    float x = 0.0f, z = 0.0f;
    if (op == "at" && w.size() == 3 && ReadFloatWord(w[1], x) && ReadFloatWord(w[2], z))
    {
        std::printf("at %d\n", int32_t(map.GetCellAtPoint(Vector3(x, 0.0f, z))));
        return true;
    }
    if ((op == "extent" || op == "bounds") && w.size() == 1)
    {
        HexRect r;
        if (op == "extent")
            map.GetMapExtent(r);
        else
            map.GetCameraBounds(r);
        std::printf("%s %.6f %.6f %.6f %.6f\n", op.c_str(), double(r.minX), double(r.minZ), double(r.maxX),
                    double(r.maxZ));
        return true;
    }
    if (op == "edge" && w.size() == 3 && ReadInt32(w[1], a) && ReadInt32(w[2], b))
    {
        std::printf("edge 0x%x\n", map.ComputeEdgeMask(uint32_t(a), b));
        return true;
    }
    if (op == "variant" && w.size() >= 2)
    {
        for (size_t i = 1; i < w.size(); ++i)
        {
            if (!ReadInt32(w[i], a))
                return bad();
            uint32_t v = 0, r = 0;
            MeshVariantFromMask(uint32_t(a), v, r);
            std::printf("variant %d %u %u\n", a, v, r);
        }
        return true;
    }
    // Runs the given number of steps with the same time step each. The finite test matters because
    // ReadFloatWord would let "inf" or "nan" through to the map's clock.
    if (op == "frames" && (w.size() == 3 || (w.size() == 4 && w[3] == "darken")) && ReadInt32(w[1], a) && a >= 0 &&
        ReadFloatWord(w[2], x) && std::isfinite(x))
    {
        for (int32_t i = 0; i < a; ++i)
        {
            // The request is made again ahead of each step, so every step of the line has one of
            // its own.
            if (w.size() == 4)
                map.RequestFogDarkening();
            map.Step(x);
        }
        return true;
    }
    if (op == "fog-level" && w.size() == 1)
    {
        std::printf("darken %.6f\n", double(map.fogDarkenLevel));
        return true;
    }
    float y = 0.0f;
    if (op == "transform" && w.size() == 4 && ReadFloatWord(w[1], x) && ReadFloatWord(w[2], y) &&
        ReadFloatWord(w[3], z))
    {
        map.SetPosition(Vector3(x, y, z));
        map.SetRotation(Vector3(x, y, z));
        std::printf("transform pos %.6f %.6f %.6f rot %.6f %.6f %.6f\n", double(map.position.x),
                    double(map.position.y), double(map.position.z), double(map.rotation.x), double(map.rotation.y),
                    double(map.rotation.z));
        return true;
    }
    // Opens the graphics device unless one exists already, so repeating the line does no harm. A
    // failure ends the script without the "bad line" message, as the line itself was well formed.
    if (op == "device" && w.size() == 1)
        return g_graphics != nullptr || session.OpenGraphics();
    if (op == "overlay" && w.size() == 1)
    {
        RunHexOverlayLine(map);
        return true;
    }
    if (op == "rebuild" && w.size() == 1)
    {
        map.Rebuild();
        return true;
    }
    // The cell is checked as part of the condition, so a cell outside the map counts as a bad line
    // and never reaches PrintGeometry.
    if (op == "geometry" && w.size() == 2 && ReadInt32(w[1], a) && map.IsInside(uint32_t(a)))
    {
        PrintGeometry(map, uint32_t(a));
        return true;
    }
    // Without a number the filter is -1, meaning all paint sets. A number at or above
    // HEX_PAINT_SET_COUNT matches none and prints nothing.
    if (op == "blocks" && (w.size() == 1 || (w.size() == 2 && ReadInt32(w[1], a))))
    {
        if (!PrintBlocks(map, w.size() == 2 ? a : -1))
            std::printf("blocks none\n");
        return true;
    }
    if (op == "borders" && w.size() == 1)
    {
        PrintBorders(map);
        return true;
    }
    if (op == "objects" && w.size() == 1)
    {
        map.RebuildAllPaintSetMeshes();
        return true;
    }
    if (op == "batches" && w.size() == 1)
    {
        if (!map.terrain)
            return true;
        // One buffer is reused for all line heads; it is rewritten before each PrintBatches call,
        // which uses it at once and keeps no pointer to it.
        char head[64];
        for (uint32_t b = 0; b < kHexBlockSlots; ++b)
        {
            std::snprintf(head, sizeof head, "batch %u", b);
            PrintBatches(head, map.terrain->groups[b]);
        }
        for (uint32_t p = 0; p < HEX_PAINT_SET_COUNT; ++p)
        {
            for (uint32_t b = 0; b < kHexBlockSlots; ++b)
            {
                std::snprintf(head, sizeof head, "meshbatch %u %u", p, b);
                PrintBatches(head, map.terrain->meshGroups[p][b]);
            }
        }
        return true;
    }
    // The height points are held by a temporary that lives until the end of the call, so the raw
    // pointer passed in stays valid for exactly as long as the computation needs it. Cells whose
    // height is 0 are left out of the listing.
    if (op == "heights" && w.size() == 1)
    {
        // From the outlines of the grass obstacles.
        map.ComputeCellObjectHeights(MakeObstacleHeightPoints(map.owner).get());
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
            if (map.GetCell(i).objectHeight != 0.0f)
                std::printf("height %u %.6f\n", i, double(map.GetCell(i).objectHeight));
        return true;
    }
    if (op == "shaders" && (w.size() == 1 || w.size() == 2))
    {
        if (!PrintShaders(map, w))
            return bad();
        return true;
    }
    if (op == "stamp" && w.size() >= 3 && w.size() <= 5 && ReadInt32(w[1], a) && ReadInt32(w[2], b) && b >= 0)
    {
        bool close = false, instant = false;
        // "close" and "instant" may come in either order, and any other word makes the line bad
        // before the map is touched.
        for (size_t i = 3; i < w.size(); ++i)
        {
            if (w[i] == "close")
                close = true;
            else if (w[i] == "instant")
                instant = true;
            else
                return bad();
        }
        std::printf("stamp %d\n", map.StampFog(uint32_t(a), uint32_t(b), close, instant) ? 1 : 0);
        return true;
    }
    if (op == "fogcount" && w.size() == 1)
    {
        // A fog value of 0 counts as open. The cell's own fog and its object's fog are counted
        // apart, as the two values are separate fields.
        uint32_t open = 0, objectOpen = 0;
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        {
            open += map.GetCell(i).fog == 0 ? 1u : 0u;
            objectOpen += map.GetCell(i).objectFog == 0 ? 1u : 0u;
        }
        std::printf("fog open %u objopen %u\n", open, objectOpen);
        return true;
    }
    if (op == "fogsize" && w.size() == 1)
    {
        std::printf("fogsize %u %u\n", map.fogTextureWidth, map.fogTextureHeight);
        return true;
    }
    Vector3 p0, p1;
    if (op == "pick" && w.size() == 3 && ReadPoint(w[1], p0) && ReadPoint(w[2], p1))
    {
        ZPUID out;
        // Prints the number that PickByRay returns; the id it stores in out isn't shown.
        std::printf("pick %.6f\n", double(map.PickByRay(out, p0, p1, nullptr)));
        return true;
    }
    float x1 = 0.0f, z1 = 0.0f;
    if (op == "huge" && w.size() == 5 && ReadFloatWord(w[1], x) && ReadFloatWord(w[2], z) &&
        ReadFloatWord(w[3], x1) && ReadFloatWord(w[4], z1))
    {
        // The answer is turned round: the map says whether the segment is free, and the line
        // prints 1 when a huge object is in the way.
        std::printf("huge %d\n",
                    map.IsSegmentFreeOfHugeObjects(Vector3(x, 0.0f, z), Vector3(x1, 0.0f, z1)) ? 0 : 1);
        return true;
    }
    if (op == "groups" && w.size() == 1)
    {
        for (uint32_t i = 0; i < map.GetCellCount(); ++i)
        {
            // The cell keeps an id, not a pointer, so it is looked up each time; cells whose id
            // leads to no object are skipped.
            ZPIGObject* group = ZPIGObject::FromUid(map.GetCell(i).modelObject);
            if (!group)
                continue;
            // Row 3 of the world matrix is the translation, so this is the place in the world and
            // not one relative to a parent.
            Vector3 p = group->worldMatrix.GetRow(3);
            std::printf("group \"%s\" pos %.6f %.6f %.6f yaw %.6f\n", group->name.GetText(), double(p.x), double(p.y),
                        double(p.z), double(group->rotation.y));
        }
        return true;
    }
    return bad();
}

// Runs a script of map lines against one map in a scene of its own. Each line is offered to the
// specialised handlers in turn and then to RunHexLine; the first failure stops the script and
// makes the exit code 1. The teardown after the loop runs in both cases.
int RunHexScript(const ZpToolArgs& args)
{
    UnitsOptions options;
    // --backend gl|null: the device the map draws on.
    ZpToolArgs rest;
    std::string backend;
    if (!TakeHexBackend(args, rest, backend) || !ParseUnitsOptions(rest, 1, options) || options.words.size() != 1)
        return ToolUsage("hex");
    // The script is read, and the start folder noted, before the session is opened, so that
    // relative names don't depend on anything that opening it changes.
    std::vector<unsigned char> data;
    if (!ToolReadFile(options.words[0], data))
        return 1;
    // File names of the map lines are taken from where the tool started.
    const std::string here = HexRunHere();
    UnitsData session;
    if (!session.Open(options))
        return 1;
    // The block below bounds the life of the engine objects: they are all gone before the
    // session's messages are printed and before the session itself ends.
    int rc = 0;
    {
        // A run with a back end of its own takes the kernel's registry, where
        // the graphics service's textures are, so that their handles resolve;
        // otherwise a fresh one keeps the ids of saved maps small.
        ObjectRegistry own;
        ObjectRegistry& registry = !backend.empty() && g_kernel ? g_kernel->GetObjectRegistry() : own;
        // The order of these declarations matters. Destructors run in reverse, so the registry and
        // this override outlast the engine start and the map's state, and objects that are
        // destroyed late can still reach the registry.
        ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &registry};
        EngineStart start(ToolOwnServices(ToolScene::Process));
        ZP_GEOMETRY& geometry = ToolStartGeometry(start);
        ZP_SCENE& scene = ToolStartScene(start);
        // Made by class name, so the map reads its configuration itself.
        std::unique_ptr<ZPIGObject> made(CreateGameObjectByName(&geometry, "ZPHexmap"));
        // Covers both failures in one test: the cast gives null if nothing was created and if the
        // object is of another class.
        ZPHexmap* created = dynamic_cast<ZPHexmap*>(made.get());
        if (!created)
        {
            // The normal teardown below the loop isn't reached from here, so the scene has to be
            // shut down on this path as well.
            scene.Shutdown();
            return ToolFail("can't create ZPHexmap");
        }
        HexRunState state;
        // The state holds the map twice: map for use and ownMap for ownership. Moving the
        // unique_ptr doesn't move the object, so created stays valid.
        state.map = created;
        state.ownMap = std::move(made);
        state.scene = &scene;
        state.base = here;
        std::string text(data.begin(), data.end());
        size_t at = 0;
        int line = 0;
        // With "<=" an empty last line is still visited after a closing newline; it has no words
        // and is skipped. Adding 1 to the end then takes at past the size and ends the loop, so an
        // empty script also passes with code 0.
        while (at <= text.size() && rc == 0)
        {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string one = text.substr(at, end - at);
            at = end + 1;
            ++line;
            std::vector<std::string> words = SplitWords(one);
            if (words.empty() || words[0][0] == '#')
                continue;
            // A handler answers below zero for a line that isn't its own, 0 for a failure and
            // above zero for a line it has carried out. The first answer of 0 or more is kept and
            // stops the later handlers from being asked, so order decides if two of them know the
            // same word.
            int done = RunHexDrawLine(state, words, line);
            done = done >= 0 ? done : RunHexMapLine(state, words, line);
            done = done >= 0 ? done : RunHexGridLine(state, words, line);
            done = done >= 0 ? done : RunHexWakeLine(state, words, line);
            done = done >= 0 ? done : RunHexGrassLine(state, words, line);
            done = done >= 0 ? done : RunHexFogLine(state, words, line, backend, session);
            // RunHexLine comes last because it reports whatever nobody has taken as a bad line. It
            // is given state.map rather than created, so it works on the map that the state
            // currently points to.
            if (done == 0 || (done < 0 && !RunHexLine(*state.map, words, line, session)))
                rc = 1;
        }
        // Done even after a failed line. With a back end the registry can be the kernel's, which
        // isn't destroyed with this block, so the units' entries have to be taken out by hand.
        for (auto& unit : state.units)
            registry.Remove(unit.second.id);

        // Its content (the cells' scene groups) goes before the scene.
        state.ownMap.reset();
        scene.Shutdown();
    }
    // Printed after the teardown, so that messages gathered while the scene was being shut down
    // are shown too.
    for (const std::string& l : session.Lines())
        std::fprintf(stderr, "%s\n", l.c_str());
    return rc;
}

// Prints the origin and the two axes of a tile's atlas mapping. It needs neither a map nor a
// session, since GetTileMapping works from its four arguments alone.
int RunHexTileMap(const ZpToolArgs& args)
{
    uint32_t col = 0, row = 0, rot = 0;
    float scale = 0.0f;
    if (args.size() != 5 || !ToolParseDecimal(args[1], 0, 0xFFFFFFFFu, col) ||
        !ToolParseDecimal(args[2], 0, 0xFFFFFFFFu, row) || !ToolParseDecimal(args[3], 0, 0xFFFFFFFFu, rot) ||
        !ToolParseFloat(args[4], scale))
        return ToolUsage("hex");
    const HexTileMapping m = GetTileMapping(col, row, rot, scale);
    std::printf("tilemap origin %.6f %.6f %.6f u %.6f %.6f %.6f v %.6f %.6f %.6f\n", double(m.origin.x),
                double(m.origin.y), double(m.origin.z), double(m.u.x), double(m.u.y), double(m.u.z), double(m.v.x),
                double(m.v.y), double(m.v.z));
    return 0;
}

// Entry point of the group. Subcommands with argument rules of their own are passed on first; the
// rest are graph queries, which share one path: split the options, check them against the shape
// table, read the graph, then answer. A query that finds nothing prints "none" or an empty list
// and still returns 0; a nonzero code means bad input.
int RunHex(const ZpToolArgs& args)
{
    if (!args.empty() && args[0] == "tilemap")
        return RunHexTileMap(args);
    if (!args.empty() && args[0] == "config")
        return RunHexConfig(args);
    if (!args.empty() && args[0] == "run")
        return RunHexScript(args);
    if (!args.empty() && args[0] == "minimap")
        return RunHexMinimap(args);
    if (!args.empty() && args[0] == "captions")
        return RunHexCaptions(args);
    // The grass-obstacle file.
    if (!args.empty() && args[0] == "obstacles")
        return RunHexObstacles(args);
    if (!args.empty() && args[0] == "grass")
        return RunHexGrassCommand(args);
    if (!args.empty() && (args[0] == "scheme" || args[0] == "arena"))
        return RunHexArenaCommand(args);
    if (!args.empty() && (args[0] == "build" || args[0] == "dump" || args[0] == "info" || args[0] == "content"))
        return RunHexMapCommand(args);
    // Also catches an empty argument list, so args[0] may be read without a further test from here
    // on.
    if (args.size() < 2)
        return ToolUsage("hex");
    const std::string& sub = args[0];
    HexOptions o;
    // This list is the union of what the graph subcommands accept; the shape table narrows it down
    // to the chosen one.
    if (!SplitOptions(args,
                      {"--blocked", "--set", "--legs", "--stop", "--target", "--limit", "--flags", "--reverse",
                       "--program"},
                      o))
        return 1;
    // A scene's map is read with the configuration of a program folder.
    std::string program;
    // Removes each --program so that the per-subcommand check below doesn't see it; if it is
    // repeated, the last one counts. The i-- makes up for the element that moves into the gap. At
    // index 0 it wraps, which is well defined for size_t, and the loop's ++i brings it back to 0.
    for (size_t i = 0; i < o.values.size(); ++i)
        if (o.values[i].first == "--program")
        {
            program = o.values[i].second;
            o.values.erase(o.values.begin() + std::ptrdiff_t(i--));
        }
    struct Shape
    {
        const char* name;
        // The number of positional words after MAP. "path MAP FROM TO" has 2 here and so needs 3
        // positionals in all.
        size_t numbers;
        std::initializer_list<const char*> options;
    };
    static const Shape shapes[] = {
        {"cell", 2, {}},
        {"center", 1, {}},
        {"neighbours", 1, {}},
        {"direction", 2, {}},
        {"bounds", 0, {}},
        {"radius", 2, {}},
        {"within", 3, {}},
        {"line", 3, {}},
        {"region", 2, {"--blocked"}},
        {"mark", 1, {"--set"}},
        {"area-path", 3, {"--blocked", "--legs", "--stop"}},
        {"fill", 1, {"--target", "--limit", "--flags"}},
        {"reach", 2, {"--flags"}},
        {"blocked", 0, {"--flags"}},
        {"path", 2, {"--flags", "--reverse"}},
    };
    // Stays null for an unknown subcommand, which is then treated like a wrong number of words:
    // both print the usage. The count check is also what makes the fixed indices into the
    // positionals below valid.
    const Shape* shape = nullptr;
    for (const Shape& s : shapes)
        if (sub == s.name)
            shape = &s;
    if (!shape || o.positional.size() != 1 + shape->numbers)
        return ToolUsage("hex");
    for (const auto& v : o.values)
    {
        bool allowed = false;
        for (const char* name : shape->options)
            allowed = allowed || v.first == name;
        if (!allowed)
            return ToolFail("option '%s' does not apply to hex %s", v.first.c_str(), sub.c_str());
    }
    // Needs a test of its own because the flag is kept outside o.values and the loop above can't
    // see it.
    if (o.reverse && sub != "path")
        return ToolFail("option '--reverse' does not apply to hex %s", sub.c_str());

    HexGraph graph;
    const std::string& mapPath = o.positional[0];
    // The ending is compared without regard to case, and at least one character must come before
    // it. Every other name is read as a graph file.
    const bool isScene = mapPath.size() > 6 && strcasecmp(mapPath.c_str() + mapPath.size() - 6, ".scene") == 0;
    if (!program.empty() && !isScene)
        return ToolFail("option '--program' applies only to a scene");
    // Both readers fill the same HexGraph, so the queries below don't care where it came from.
    if (isScene ? !ReadSceneGraph(mapPath, program, graph) : !ReadGraphFile(mapPath, graph))
        return 1;
    const HexGrid& grid = graph.grid;

    // "cell", "bounds" and "blocked" are answered before the positionals are read as cells: the
    // first takes fractional coordinates, which ParseCells would refuse, and the other two take no
    // numbers.
    if (sub == "cell")
    {
        float x = 0.0f, z = 0.0f;
        if (!ToolParseFloat(o.positional[1], x) || !ToolParseFloat(o.positional[2], z))
            return ToolFail("X and Z must be numbers");
        std::printf("cell");
        // Two lookups of the same point are printed side by side, one from X and Z and one from a
        // 3D point with height 0, so that their answers can be compared.
        PrintCell(grid.CellIndexFromPosition(x, z));
        PrintCell(grid.CellFromPoint({x, 0.0f, z}));
        std::printf("\n");
        return 0;
    }
    if (sub == "bounds")
    {
        Vector3 min, max;
        grid.GetBounds(min, max);
        std::printf("bounds %.6f %.6f %.6f %.6f %.6f %.6f\n", min.x, min.y, min.z, max.x, max.y, max.z);
        return 0;
    }
    if (sub == "blocked")
    {
        uint32_t query = 0;
        if (!QueryFlags(o, query))
            return 1;
        HexBitSet set;
        // BuildBlockedSet fills a set supplied by the caller, so it is given one bit per cell
        // beforehand.
        set.Resize(grid.cellCount);
        graph.BuildBlockedSet(set, query);
        PrintSetBits("blocked", set);
        return 0;
    }

    // The positionals after MAP in the order of the usage text: for "radius MAP CENTRE R", n[0] is
    // the centre and n[1] the radius.
    std::vector<uint32_t> n;
    if (!ParseCells(o.positional, 1, n))
        return 1;
    if (sub == "center")
    {
        // The centre is computed from the index, so a cell beyond the grid is refused here instead
        // of getting a made-up position.
        if (n[0] >= grid.cellCount)
            return ToolFail("cell %u is beyond the grid", n[0]);
        Vector3 c = HexCellCenter(grid, n[0]);
        std::printf("center %.6f %.6f %.6f\n", c.x, c.y, c.z);
        return 0;
    }
    if (sub == "neighbours")
    {
        std::printf("neighbours");
        // All six directions are printed in order, with -1 where there is no neighbour, so the
        // place in the line tells the direction.
        for (uint32_t k = 0; k < 6; ++k)
            PrintCell(grid.GetNeighbour(n[0], k));
        std::printf("\n");
        return 0;
    }
    if (sub == "direction")
    {
        std::printf("direction %d adjacent %d\n", grid.GetDirectionBetween(n[0], n[1]),
                    grid.AreCellsNeighbours(n[0], n[1]) ? 1 : 0);
        return 0;
    }
    if (sub == "radius")
    {
        CDynamicArray<uint32_t> list;
        // The radius goes before the centre in this call, the reverse of the command line. Both
        // are uint32_t, so a swap would compile and give wrong cells.
        uint32_t count = grid.CollectCellsInRadius(n[1], n[0], list);
        std::printf("radius %u", count);
        PrintCells("", list);
        return 0;
    }
    if (sub == "within")
    {
        std::printf("within %d connected %d\n", grid.IsCellWithinRadius(n[0], n[1], n[2]) ? 1 : 0,
                    grid.AreCellsConnected(n[0], n[1], n[2]) ? 1 : 0);
        return 0;
    }
    if (sub == "line")
    {
        CDynamicArray<uint32_t> list;
        grid.CollectCellsInDirection(list, n[0], n[1], n[2]);
        PrintCells("line", list);
        return 0;
    }
    if (sub == "region")
    {
        HexBitSet blocked;
        if (!OptionalSet(o, "--blocked", grid, blocked))
            return 1;
        CDynamicArray<HexCellStep> list;
        grid.CollectConnectedCells(list, &blocked, n[0], n[1]);
        std::printf("region");
        // Each entry is written as cell:step, so the distance in steps can be read next to the
        // cell.
        for (const HexCellStep& e : list)
            std::printf(" %u:%u", e.cell, e.step);
        std::printf("\n");
        return 0;
    }
    if (sub == "mark")
    {
        HexBitSet set;
        if (!OptionalSet(o, "--set", grid, set))
            return 1;
        // The set is changed in place, so the cells given with --set are part of the input, and
        // those still set afterwards are listed along with the new marks.
        grid.MarkRegion(n[0], set);
        PrintSetBits("marked", set);
        return 0;
    }
    if (sub == "area-path")
    {
        HexBitSet blocked;
        if (!OptionalSet(o, "--blocked", grid, blocked))
            return 1;
        CDynamicArray<uint32_t> path;
        bool found;
        // The presence of --legs chooses the search, not its content: "--legs none" still runs the
        // avoiding search, with an empty list.
        if (const std::string* legsText = o.Find("--legs"))
        {
            CDynamicArray<uint32_t> legs;
            HexBitSet stop;
            if (!ParseNumberList(*legsText, legs) || !OptionalSet(o, "--stop", grid, stop))
                return 1;
            found = grid.FindAreaPathAvoiding(stop, n[0], n[1], n[2], blocked, legs, path);
        }
        else
        {
            // The plain search has no stop set, so --stop on its own is refused rather than
            // silently ignored.
            if (o.Find("--stop"))
                return ToolFail("option '--stop' needs '--legs'");
            found = grid.FindAreaPath(n[0], n[1], n[2], blocked, path);
        }
        if (found)
            PrintCells("area-path", path);
        else
            std::printf("area-path none\n");
        return 0;
    }
    // Shared by "fill", "reach" and "path", the subcommands left at this point.
    uint32_t query = 0;
    if (!QueryFlags(o, query))
        return 1;
    if (sub == "fill")
    {
        // The defaults mean no target and no limit. A target of -1 reads as HEX_NO_CELL, so it is
        // the same as leaving --target out.
        uint32_t target = HEX_NO_CELL, limit = HEX_NO_LIMIT;
        const std::string* t = o.Find("--target");
        const std::string* l = o.Find("--limit");
        if ((t && !ParseCell(*t, target)) || (l && !ParseValue(*l, limit)))
            return ToolFail("bad --target or --limit");
        // The fill leaves its results in the graph itself, which is where the lines below read
        // them from. They belong to this fill and have to be read before another search on the
        // same graph.
        if (!graph.FloodFill(n[0], target, limit, query))
            return ToolFail("the start or the target is outside the grid");
        std::printf("fill found %d largest %u\nreached", graph.found ? 1 : 0, graph.largestDistance);
        for (uint32_t c : graph.reached)
            std::printf(" %u:%u", c, graph.GetDistance(c));
        std::printf("\n");
        return 0;
    }
    if (sub == "reach")
    {
        CDynamicArray<uint32_t> cells;
        // The limit goes before the start here, while the command line has the start first.
        graph.GetReachableCells(query, n[1], n[0], cells);
        PrintCells("reach", cells);
        return 0;
    }
    // path
    CDynamicArray<uint32_t> path;
    if (graph.FindPath(path, n[0], n[1], o.reverse, query))
        PrintCells("path", path);
    else
        std::printf("path none\n");
    // Printed whether or not a path was found, so the flags of both ends can help to explain a
    // "none".
    std::printf("ends 0x%x 0x%x\n", graph.GetNode(n[0]).flags, graph.GetNode(n[1]).flags);
    return 0;
}

} // namespace

namespace {
// Help text shared by the verbs that read a graph; it explains the words used in their argument
// lines.
const char kHexGraph[] =
    "MAP: a graph file (grid W H SIZE, then flags, cost and border lines, as in tests/data/hex/), or a\n"
    "  .scene holding a map, read with --program DIR's configuration\n"
    "LIST: comma-separated cells or 'none'; VALUE: decimal or 0x hex";
// What the tool shows as help for each verb. Running a verb depends on RunHex alone, so a new one
// needs an entry here and a branch there, and a graph query also a row in the shape table with the
// right number of words.
const ZpToolVerb kHexVerbs[] = {
    {"cell", "MAP X Z", "the cell at a point", nullptr, kHexGraph},
    {"center", "MAP CELL", "a cell's centre", nullptr, kHexGraph},
    {"neighbours", "MAP CELL", "a cell's neighbours", nullptr, kHexGraph},
    {"direction", "MAP A B", "the direction from one cell to another", nullptr, kHexGraph},
    {"bounds", "MAP", "the map's bounds", nullptr, kHexGraph},
    {"radius", "MAP CENTRE R", "the cells within a radius", nullptr, kHexGraph},
    {"within", "MAP A B R", "whether two cells are within a distance", nullptr, kHexGraph},
    {"line", "MAP FROM OTHER COUNT", "the cells of a line", nullptr, kHexGraph},
    {"region", "MAP START STEPS [--blocked LIST]", "the cells reached within steps", nullptr, kHexGraph},
    {"mark", "MAP START [--set LIST]", "the marks of a region", nullptr, kHexGraph},
    {"area-path", "MAP FROM TO STEPS [--blocked LIST] [--legs Q,...] [--stop LIST]", "a path through an area",
     nullptr, kHexGraph},
    {"fill", "MAP START [--target T] [--limit L] [--flags Q]", "a flood fill", nullptr, kHexGraph},
    {"reach", "MAP START LIMIT [--flags Q]", "the cells reached within a cost", nullptr, kHexGraph},
    {"blocked", "MAP [--flags Q]", "the blocked cells", nullptr, kHexGraph},
    {"path", "MAP FROM TO [--flags Q] [--reverse]", "the path search's path", nullptr, kHexGraph},
    {"config", "[--program DIR]", "the hex map configuration file as read", nullptr},
    {"build", "OUT LISTING", "a scene holding a hex map from its listing (a dump builds back byte for byte)", nullptr},
    {"dump", "SCENE [--program DIR]", "the listing of a scene's hex map", nullptr},
    {"info", "SCENE [--program DIR]", "a hex map's size, border, width, fog, water, mission and caps", nullptr},
    {"content", "SCENE [--program DIR]", "a hex map's units and their members", nullptr},
    {"run", "SCRIPT [--program DIR] [--set NAME=VALUE]... [--backend gl|null]",
     "a map in a headless scene driven by SCRIPT lines", nullptr,
     "map: size W H | paint CELL P | paints DIGITS | object CELL TYPE [ANGLE] | remove CELL |\n"
     "  clear CELL | load FILE | save OUT | info | content | hexinfo CELL | gate CELL |\n"
     "  select LIST [bits N]\n"
     "frames: frames N DT [darken] | transform X Y Z | view EX,EY,EZ TX,TY,TZ | shot OUT.png |\n"
     "  lose | hide | show | cursor PX PY (with --backend the map's device is that back end and\n"
     "  frames draws each frame)\n"
     "cells: cell CELL | at X Z | extent | bounds | edge CELL MARKER | variant MASK... | groups |\n"
     "  fog-level | pick X0,Y0,Z0 X1,Y1,Z1 | huge X0 Z0 X1 Z1\n"
     "device: device | rebuild | geometry CELL | blocks [PAINTSET] | borders | objects | batches |\n"
     "  heights | shaders [FLAGS] | overlay | worldgrid [camera] | lighting off|on |\n"
     "  counters [EX,EY,EZ TX,TY,TZ]\n"
     "fog: stamp CELL R [close] [instant] | fogcount | fogsize | fogtextures |\n"
     "  highlight CELL,R,ALPHA... | fogtex X Y | fogmask X Y | fogshot OUT.png [mask] |\n"
     "  explore UNIT CELL | drop UNIT | fog VALUE\n"
     "world: visible PAINTSET N | daytime D | volume V | ambient [force] | channels | landfx\n"
     "wakes and grass: wake feed SOURCE X Z | wake drop SOURCE | wake update DT | wake points |\n"
     "  seed S | grassset CELL|all INDEX | grass CELL | blades CELL | grassframe |\n"
     "  impulse X Z PX PZ R S | wave X Z SPEED R S | trail X0 Z0 X1 Z1 W S SPEED"},
    {"obstacles", "build OUT LISTING | dump FILE | find FILE NAME | distance FILE NAME X Z | outline ...",
     "the grass-obstacle file (data/Resources/Hexagons/) and its listing", nullptr, "outline FILE NAME"},
    {"grass", "pattern DENSITY [--seed S]", "the 16 blade patterns of a grass density", nullptr},
    {"tilemap", "COL ROW ROT SCALE", "the tile atlas mapping of a cell", nullptr},
    {"minimap", "SCENE --select LIST|--reveal HEX,R[,hide]... [--time T] --out FILE.png [--program DIR]",
     "the selected cells as the game core renders them into its 256 x 256 minimap layer", nullptr,
     "--reveal: the map's territory texture after the areas were revealed (or hidden) and its\n"
     "  timed redraws ran (for T seconds with --time), north up, the selection laid over it;\n"
     "  prints the cells drawn, the cells shown, the redraws pending and the captions\n"
     "takes [--backend gl|null]"},
    {"captions", "SCENE [--reveal HEX,R[,hide]]... [--colour 0xAARRGGBB] --out FILE.png [--program DIR]",
     "the map's caption pass: the cells' names drawn over the shown cells (all without --reveal)", nullptr},
    {"scheme", "NAME [--layout CELL:TYPE,...]", "an arena scheme file in the current folder", nullptr,
     "prints scheme FILE, or scheme none"},
    {"arena", "SCENE --seed N [OPTIONS]", "the scene's arena field furnished as a battle start does", nullptr,
     "--name ARENAFILE, --key LIST, --kept LIST, --paint P, --set NAME=VALUE..., --program DIR\n"
     "--scheme: write the field's scheme into the current folder\n"
     "prints the ratio, the power node and its bonus, both passes and every placed object,\n"
     "then the draws"},
};
} // namespace

// Ties the name "hex" to the table and to RunHex, which expects the verb as args[0].
ZPTOOL_GROUP("hex", "the hex grid, its graph and the hex map", kHexVerbs, RunHex);
