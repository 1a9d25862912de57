// The tile terrain on the command line: a "terrain" listing (what differs
// from a fresh grid) built into the terrain block of the scene text and
// printed back from it, and a shell of verbs over one terrain: heights,
// cells, paths, zones, patches, walls, the octree and cell attributes.
//
// Entry points (the "terrain" group's build, dump and run verbs hand tile
// terrain listings and scenes to them):
//   int TerrainTileBuild(const ZpToolArgs& args);  // build OUT LISTING
//   int TerrainTileDump(const ZpToolArgs& args);   // dump SCENE
//   int TerrainTileRun(const ZpToolArgs& args);    // run [COMMAND...]
//   int TerrainTileRunCommands(commands, options); // run SCRIPT: its lines
#include "zptool.h"
#include "zptool_terrain.h"
#include "files/zp_io_service.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "gfx/zptool_gfx_options.h"
#include "gfx/zptool_gfx_scene.h"
#include "zptool_png.h"
#include "zptool_engine.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"
#include "terrain/zp_go_terrain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// Converts a tile terrain between a plain text listing and its script block, and runs text
// commands against a live terrain. Each entry point makes a session that holds the terrain with
// the registry, file service and geometry service it needs. Build applies a listing and writes the
// block, while dump reads a block and prints it as a listing. A run scans its commands first,
// because graphics must be open before the session exists, then splits them into words and carries
// them out in order. A command goes through the general, paint, cliff and tool handlers until one
// reports it as handled, and the first failure ends the run.
bool RunTileCliffCommand(ZPTerrain& t, const std::vector<std::string>& w, std::string& error, bool& handled);
// The scan ahead of a run uses this to see whether a line needs the graphics service before
// anything is executed.
bool IsTileCliffVerb(const std::string& verb);
bool RunTileToolCommand(ZPTerrain& t, const std::vector<std::string>& w, std::string& error, bool& handled);
bool IsTileToolDrawVerb(const std::string& verb);
// Input shared by the drawing commands. The terrain gets its address just for the length of one
// Render call.
TerrainToolInput& TileFrameInput();
// Called once after each Render, so the next frame sees the next step of the input.
void AdvanceTileFrameInput();

namespace {

// The cell record that a dump leaves out. A cell missing from a listing keeps what CreateGrid gave
// it, so these bytes must agree with a new grid or a dump and rebuild would change the cell. A
// record of 0 0 0 254 0 differs in one byte and is printed.
const uint8_t kFreshCell[kCellRecordBytes] = {0, 0, 0, 255, 0};
// The same rule for the nine bytes of a group record: a group equal to this is left out of the
// listing.
const uint8_t kFreshGroup[kGroupRecordBytes] = {255, 0, 0, 0, 255, 0, 0, 0, 0};

// Falls back to "." when getcwd fails, for instance because the path does not fit the buffer, so
// callers get a usable relative folder either way.
std::string WorkingFolder()
{
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

// One tile terrain in a geometry service (and, but for picture runs, a
// registry) of its own.
struct TileTerrainSession
{
    // pictures: the run draws pictures through a graphics service that
    // registers its textures with the running kernel; the terrain then lives
    // in that registry too, so that the textures it makes resolve (in a
    // registry of its own they did not, and the ground sampled black). Runs
    // without pictures keep a registry of their own, whose ids do not depend
    // on what the service registered.
    explicit TileTerrainSession(bool pictures = false) : pictures(pictures) { fresh = Renew(); }
    // Must stay declared ahead of useRegistry, whose initializer reads it; members are initialized
    // in declaration order, not in the order of the constructor's list.
    bool pictures;
    // Present even when the running kernel's registry is used, and declared before useRegistry so
    // that it outlives the global pointer to it.
    ObjectRegistry registry;
    // The kernel's registry is taken when pictures are wanted and one exists. In the other cases
    // the global points at the session's own registry.
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry,
                                             pictures && g_objectRegistry ? g_objectRegistry : &registry};
    // Brush images and set files are found under the working folder.
    std::unique_ptr<ZP_IO_SERVICE> files = std::make_unique<ZP_IO_SERVICE>(WorkingFolder().c_str());
    // The global holds a bare pointer into files. Code that replaces files must also set
    // g_ioService, as the "program" command does.
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, files.get()};
    // The services are started from here down, after the registry and file globals are in place.
    // Moving this member up would start them against the previous globals.
    EngineStart start{ToolOwnServices()};
    ZP_GEOMETRY& geometry = ToolStartGeometry(start);
    // Filled by CreateObjectByType and needed again to delete the terrain through the geometry
    // service.
    ZPUID id;
    // Not owned through this pointer: the geometry service made the object and deletes it by id.
    // Null means that there is no terrain to use or delete.
    ZPTerrain* terrain = nullptr;

    // Nothing has changed the terrain made first: loading into it keeps the
    // ids a saved scene had.
    bool fresh = false;
    // The buffer the last "paint" filled: the detail (high) or patch size.
    bool paintedHigh = false;

    // The body runs before the members are destroyed, so the terrain goes while its geometry
    // service, files and registry are still there.
    ~TileTerrainSession()
    {
        if (terrain)
            geometry.DeleteObject(id);
    }
    // Gives the session an empty terrain to fill. The constructor's call creates one and sets
    // fresh. The first later call just clears fresh and keeps that terrain with its id, and calls
    // after that delete the old terrain and create another.
    bool Renew()
    {
        // The null test matters in the constructor's call, where there is no terrain yet and one
        // has to be created.
        if (terrain && fresh)
        {
            fresh = false;
            return true;
        }
        if (terrain)
            geometry.DeleteObject(id);
        // Cleared before the creation is tried, so a failure leaves null here and the destructor
        // does not delete the old id a second time.
        terrain = nullptr;
        if (!geometry.CreateObjectByType(id, int32_t(kTerrainType), "", nullptr))
            return false;
        // The cast yields null when the id does not resolve to a ZPTerrain, and the caller then
        // sees a failed renewal.
        terrain = dynamic_cast<ZPTerrain*>(ZPIGObject::FromUid(id));
        return terrain != nullptr;
    }
};

// Splits a line into words; quoted texts are one word without the quotes.
std::vector<std::string> SplitTileWords(const std::string& line)
{
    // As an example, the line attr "my name" 5 # note gives the three words attr, my name and 5.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // A # starts a comment just where a word would begin. In a#b it is an ordinary character,
        // and inside quotes it is text.
        if (i >= line.size() || line[i] == '#')
            break;
        std::string word;
        if (line[i] == '"')
        {
            // A quote that is not closed takes the rest of the line as its word. The index then
            // ends one past the line's length, which the loop conditions accept as the end.
            size_t end = line.find('"', i + 1);
            if (end == std::string::npos)
                end = line.size();
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        }
        else
        {
            // A quote in the middle of a word does not group anything: a"b c" becomes the two
            // words a"b and c".
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word += line[i++];
        }
        // An empty quoted text is kept as an empty word, so a caller that counts words still sees
        // it, and the first word of a line can be empty.
        words.push_back(word);
    }
    return words;
}

// Takes the full unsigned 32 bit range. Callers must check the number against their own grid or
// list.
bool ParseTileU32(const std::string& text, uint32_t& out)
{
    return ToolParseDecimal(text, 0, 0xFFFFFFFFu, out);
}

// Reads the last count words of a line as bytes. The line must have exactly from + count words, so
// a cell line with from 3 and count 5 has 8. Bytes are stored as they are parsed, so a bad word
// can leave the record half changed; the listing reader gives up at that point.
bool ParseTileBytes(const std::vector<std::string>& w, size_t from, uint8_t* out, size_t count)
{
    if (w.size() != from + count)
        return false;
    for (size_t k = 0; k < count; ++k)
    {
        uint32_t v = 0;
        if (!ToolParseDecimal(w[from + k], 0, 255, v))
            return false;
        out[k] = uint8_t(v);
    }
    return true;
}

// Reads a listing into a fresh terrain; false with a message on the first
// line it cannot take.
bool ApplyTileListing(ZPTerrain& t, const std::string& text, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    // Blank and comment lines are counted too, so the number in a message is the line's place in
    // the listing.
    int number = 0;
    // Until sized is set there are no grid limits to check against. The walls line is just
    // remembered, because walls are handed to CompleteRead after the heights are known.
    bool sized = false, walls = false;
    // Writes the message and returns false, so a branch can report and leave in one statement.
    auto fail = [&](const char* what) {
        error = "line " + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line))
    {
        ++number;
        const std::vector<std::string> w = SplitTileWords(line);
        if (w.empty())
            continue;
        // The branches test the word count together with the key. A known key with too few or too
        // many words therefore matches none of them and ends as an unknown line, or as "the size
        // comes first" while there is no size.
        const std::string& key = w[0];
        if (key == "terrain" && w.size() == 2)
            t.name = w[1].c_str();
        else if (key == "size" && w.size() == 4)
        {
            uint32_t sw = 0, sh = 0;
            float cs = 0.0f;
            // The form !(cs > 0) refuses zero, negative values and NaN. A side must also divide by
            // 16: 24 lies in the range but leaves 8 over, so it is refused, while 32 passes.
            if (!ToolParseDecimal(w[1], 16, kTerrainMaxCells, sw) || !ToolParseDecimal(w[2], 16, kTerrainMaxCells, sh) ||
                !ToolParseFloat(w[3], cs) || !(cs > 0.0f) || sw % 16 || sh % 16)
                return fail("size W H CELLSIZE: sides of 16 to 1024 cells in whole patches of 16");
            // This has to come before the height, mark, cell and group lines, which write straight
            // into the grid's arrays.
            t.CreateGrid(nullptr, cs, sw, sh);
            sized = true;
        }
        else if (!sized)
            return fail("the size comes first");
        else if (key == "dwflags" && w.size() == 2)
        {
            uint32_t v = 0;
            if (!ParseTileU32(w[1], v))
                return fail("dwflags VALUE");
            t.dwflags = v;
        }
        else if (key == "fuzzy_edge" && w.size() == 1)
            t.fuzzyEdge = 1;
        else if (key == "node_clipping" && w.size() == 1)
            t.nodeClipping = 1;
        else if (key == "walls" && w.size() == 1)
            walls = true;
        else if (key == "brush_set" && w.size() == 2)
            t.brushSetName = w[1].c_str();
        else if (key == "cliff_set" && w.size() == 2)
            t.cliffSetName = w[1].c_str();
        else if (key == "stamp_set" && w.size() == 2)
            t.stampSetName = w[1].c_str();
        else if (key == "geobrush_set" && w.size() == 2)
            t.geobrushSetName = w[1].c_str();
        else if (key == "attr" && w.size() == 3)
            t.attributes.SetString(w[1].c_str(), w[2].c_str());
        else if ((key == "height" || key == "mark") && w.size() == 4)
        {
            // Nodes are the corners of cells, so the far edge is included: a grid 16 cells wide
            // has nodes 0 to 16, but cells 0 to 15.
            uint32_t x = 0, z = 0;
            if (!ToolParseDecimal(w[1], 0, t.width, x) || !ToolParseDecimal(w[2], 0, t.height, z))
                return fail("node X Z outside the grid");
            const uint32_t n = t.NodeIndex(x, z);
            if (key == "height")
            {
                float h = 0.0f;
                if (!ToolParseFloat(w[3], h))
                    return fail("height X Z H");
                t.nodeHeights[n] = h;
            }
            else
            {
                // Checked against 0 to 255 before the cast to a byte, so a larger number is
                // refused and not cut down.
                uint32_t v = 0;
                if (!ToolParseDecimal(w[3], 0, 255, v))
                    return fail("mark X Z 0..255");
                t.nodeMarks[n] = uint8_t(v);
            }
        }
        else if (key == "cell" && w.size() == 3 + kCellRecordBytes)
        {
            // The tests run from left to right, so the record's address is worked out after both
            // coordinates are known to be in range. With a width of 16 and records of five bytes,
            // cell 3 2 is number 3 + 2 * 16 = 35 and starts at byte 175.
            uint32_t x = 0, z = 0;
            if (!ToolParseDecimal(w[1], 0, t.width - 1, x) || !ToolParseDecimal(w[2], 0, t.height - 1, z) ||
                !ParseTileBytes(w, 3, &t.cellRecords[(x + size_t(z) * t.width) * kCellRecordBytes], kCellRecordBytes))
                return fail("cell X Z and five bytes");
        }
        else if (key == "group" && w.size() == 2 + kGroupRecordBytes)
        {
            // The test for no groups comes first because GroupCount() - 1 has no meaning for an
            // empty list. Records are nine bytes, so group 4 starts at byte 36.
            uint32_t g = 0;
            if (t.GroupCount() == 0 || !ToolParseDecimal(w[1], 0, t.GroupCount() - 1, g) ||
                !ParseTileBytes(w, 2, &t.groupRecords[size_t(g) * kGroupRecordBytes], kGroupRecordBytes))
                return fail("group G and nine bytes");
        }
        else if (key == "nattr" && w.size() == 4)
        {
            // Unlike the cell line this takes one number, counted along the rows: x + z * width.
            uint32_t c = 0;
            if (!ToolParseDecimal(w[1], 0, t.width * t.height - 1, c))
                return fail("nattr CELL NAME VALUE");
            // The list has to be switched on for the cell before it is fetched, since the next
            // line uses the returned pointer without a test.
            t.SetNodeAttributes(int32_t(c), true);
            t.GetNodeAttributes(int32_t(c))->SetString(w[2].c_str(), w[3].c_str());
        }
        else if (key == "stamp_data" && w.size() == 5)
        {
            // The lower bound is -1, not 0, so a stamp without a valid brush number can still be
            // carried by a listing. Stamps are queued in pendingStamps here and not placed.
            int32_t b = 0;
            float p[3];
            if (!ToolParseInt(w[1], -1, 255, b) || !ToolParseFloat(w[2], p[0]) || !ToolParseFloat(w[3], p[1]) ||
                !ToolParseFloat(w[4], p[2]))
                return fail("stamp_data BRUSH X Y Z");
            t.pendingStamps.push_back({b, Vector3(p[0], p[1], p[2])});
        }
        else
            return fail(("unknown line: " + key).c_str());
    }
    // Reached with nothing sized when the listing is empty or holds no more than comments and a
    // terrain name.
    if (!sized)
    {
        error = "no size line";
        return false;
    }
    // The lines above wrote heights and marks directly into the arrays. One refresh after the last
    // line covers them all, and CompleteRead then finishes the terrain with the walls choice.
    t.RefreshTerrain();
    t.CompleteRead(walls, false, false);
    return true;
}

// Returns the terrain's script text as a string. The length and not a terminating zero decides how
// much is copied, so zero bytes inside the block survive. A null buffer must come with length 0.
std::string WriteTileBlock(ZPTerrain& t)
{
    char* buffer = nullptr;
    uint32_t length = 0;
    t.WriteToScript(buffer, length, nullptr);
    std::string out(buffer ? buffer : "", length);
    // WriteToScript hands the buffer over to the caller. It is released after the copy has been
    // made.
    MemFree(buffer);
    return out;
}

// Reads a terrain block (from its keyword on) into the session's terrain.
bool ReadTileBlock(TileTerrainSession& s, const std::vector<unsigned char>& data)
{
    std::string text(data.begin(), data.end());
    // The scene reader's parser form: raw data blocks, no line feeds.
    ZP_PARSER parser(true);
    // The block's own keyword and those of the terrain have to be known to the parser before the
    // first token is read.
    parser.AddKeyword(TKEY_TERRAIN, "terrain", "TERRAIN");
    s.terrain->RegisterKeywords(parser);
    parser.SetLineMode(true);
    parser.SetText(text.c_str(), int32_t(text.size()));
    // The data must begin with the terrain keyword. Nothing is skipped to find a block further on.
    if (parser.GetToken() != TKEY_TERRAIN)
        return false;
    // Required by the reader and dropped on return, as there is no other object here to link to.
    CDynamicArray<GoLinkRecord> links;
    return s.terrain->ReadFromScript(s.id, parser, links, nullptr);
}

// Prints lines in a form ApplyTileListing takes, with the size ahead of all that depends on it.
// Numbers use %g, which keeps six significant digits, so a height of 1234.5678 comes out as
// 1234.57.
void PrintTileListing(ZPTerrain& t)
{
    std::printf("terrain \"%s\"\n", t.name.GetText());
    std::printf("size %u %u %g\n", t.width, t.height, double(t.cellSize));
    // The default flags are left out, so a listing without a dwflags line means kTerrainFlags.
    if (t.dwflags != kTerrainFlags)
        std::printf("dwflags %u\n", t.dwflags);
    if (t.fuzzyEdge)
        std::printf("fuzzy_edge\n");
    if (t.nodeClipping)
        std::printf("node_clipping\n");
    if (t.HasWalls())
        std::printf("walls\n");
    const struct
    {
        const char* key;
        // A reference, so the table reads the terrain's own strings without copying them. It must
        // not outlive the terrain.
        const CString& value;
    } sets[] = {{"brush_set", t.brushSetName},
                {"cliff_set", t.cliffSetName},
                {"stamp_set", t.stampSetName},
                {"geobrush_set", t.geobrushSetName}};
    for (const auto& set : sets)
        if (!set.value.IsEmpty())
            std::printf("%s \"%s\"\n", set.key, set.value.GetText());
    for (int32_t i = 0; i < t.attributes.GetCount(); ++i)
        if (const ZP_ATTRIBUTE* item = t.attributes.GetAt(i))
            std::printf("attr \"%s\" \"%s\"\n", item->name.GetText(), item->text.GetText());
    // The bounds are inclusive because a row has width + 1 nodes and there are height + 1 rows.
    for (uint32_t z = 0; z <= t.height; ++z)
        for (uint32_t x = 0; x <= t.width; ++x)
        {
            const uint32_t n = t.NodeIndex(x, z);
            // The size test comes before the read, so a terrain whose height array is shorter than
            // its grid prints just what it has.
            if (n < t.nodeHeights.size() && t.nodeHeights[n] != 0.0f)
                std::printf("height %u %u %g\n", x, z, double(t.nodeHeights[n]));
        }
    for (uint32_t z = 0; z <= t.height; ++z)
        for (uint32_t x = 0; x <= t.width; ++x)
        {
            const uint32_t n = t.NodeIndex(x, z);
            if (n < t.nodeMarks.size() && t.nodeMarks[n] != 0)
                std::printf("mark %u %u %u\n", x, z, unsigned(t.nodeMarks[n]));
        }
    // Driven by the size of the array and not by width and height, so a terrain without cell
    // records prints nothing and is not divided by a zero width. With a width of 16, record 35
    // prints as cell 3 2.
    for (size_t c = 0; c * kCellRecordBytes < t.cellRecords.size(); ++c)
    {
        const uint8_t* r = &t.cellRecords[c * kCellRecordBytes];
        if (std::memcmp(r, kFreshCell, kCellRecordBytes) != 0)
            std::printf("cell %u %u %u %u %u %u %u\n", unsigned(c % t.width), unsigned(c / t.width), r[0], r[1], r[2],
                        r[3], r[4]);
    }
    // The same walk over nine byte records, with the group's number in place of a position.
    for (size_t g = 0; g * kGroupRecordBytes < t.groupRecords.size(); ++g)
    {
        const uint8_t* r = &t.groupRecords[g * kGroupRecordBytes];
        if (std::memcmp(r, kFreshGroup, kGroupRecordBytes) != 0)
            std::printf("group %u %u %u %u %u %u %u %u %u %u\n", unsigned(g), r[0], r[1], r[2], r[3], r[4], r[5], r[6],
                        r[7], r[8]);
    }
    // Placed stamps come first, and those still unplaced follow in the same line form. Both kinds
    // are queued again when the listing is built.
    for (const auto& stamp : t.stamps)
        std::printf("stamp_data %u %g %g %g\n", stamp->brushIndex, double(stamp->position.x),
                    double(stamp->position.y), double(stamp->position.z));
    // Printed as signed, unlike the loop above, because a pending stamp's brush may be -1.
    for (const ZPTerrain::PendingStamp& stamp : t.unplacedStamps)
        std::printf("stamp_data %d %g %g %g\n", stamp.brush, double(stamp.position.x), double(stamp.position.y),
                    double(stamp.position.z));
    for (int32_t k = 0; k < t.GetNodeAttributeCount(); ++k)
    {
        // k counts the cells that carry attributes. It is not a cell number, so the cell has to be
        // looked up before its list can be fetched.
        const int32_t cell = t.GetNodeAttributeCell(k);
        ZP_ATTRIBUTES* list = t.GetNodeAttributes(cell);
        for (int32_t i = 0; list && i < list->GetCount(); ++i)
            if (const ZP_ATTRIBUTE* item = list->GetAt(i))
                std::printf("nattr %d \"%s\" \"%s\"\n", cell, item->name.GetText(), item->text.GetText());
    }
}

// --- The run shell ---

bool ParseTileFloat(const std::string& text, float& out)
{
    return ToolParseFloat(text, out);
}

// The lowest 32 bit value is outside the accepted range: -2147483647 passes and -2147483648 does
// not.
bool ParseTileInt(const std::string& text, int32_t& out)
{
    return ToolParseInt(text, INT32_MIN + 1, INT32_MAX, out);
}

// One command; false (with a message) when it cannot be done.
// "X,Y,Z".
bool ParseTileTriple(const std::string& text, float out[3])
{
    // For "1,2,3" the parts start at 0, 2 and 4. The last one has no comma after it and runs to
    // the end of the text.
    size_t from = 0;
    for (int i = 0; i < 3; ++i)
    {
        const size_t comma = text.find(',', from);
        // The first two parts must be followed by a comma and the third must not, which refuses
        // both "1,2" and "1,2,3,4". Parts parsed before a failure have already been stored in out.
        if ((i < 2) != (comma != std::string::npos) || !ToolParseFloat(text.substr(from, comma - from), out[i]))
            return false;
        from = comma + 1;
    }
    return true;
}

// The painting, brush list and stamp commands.
bool RunTilePaintCommand(TileTerrainSession& s, const std::vector<std::string>& w, std::string& error, bool& handled)
{
    ZPTerrain& t = *s.terrain;
    const std::string& verb = w[0];
    // Assumed handled from the start, so a usage error in a matching verb is reported from here
    // and not passed on to the next handler. The last lines take it back when no verb matched.
    handled = true;
    auto usage = [&](const char* form) {
        error = std::string("usage: ") + form;
        return false;
    };
    if (verb == "backend")
    {
        // Taken before the first command (the service opens with it).
        uint32_t bw = 0, bh = 0;
        // The search for the x runs just when there are three words, so w[2] is not touched on a
        // short line.
        const size_t x = w.size() == 3 ? w[2].find('x') : std::string::npos;
        if (w.size() != 3 || (w[1] != "gl" && w[1] != "null") || x == std::string::npos ||
            !ParseTileU32(w[2].substr(0, x), bw) || !ParseTileU32(w[2].substr(x + 1), bh) || bw == 0 || bh == 0)
            return usage("backend gl|null WxH (before any drawing)");
        // The line is merely checked here. TerrainTileRunCommands has already read the back end
        // and size from it before the session was made.
        return true;
    }
    if (verb == "shot")
    {
        // One frame of the terrain alone, with the tool input, read back.
        if (w.size() != 2)
            return usage("shot FILE.png");
        // g_graphics is null in a run that opened no graphics service, so it is tested before the
        // device is asked for.
        IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr;
        if (!device || !g_kernel)
            return usage("shot FILE.png (needs \"backend gl WxH\")");
        // A fixed step makes the picture depend on the frames drawn so far and not on how long the
        // run took. The setting stays on for later commands.
        g_kernel->fixedStepEnabled = true;
        g_kernel->fixedStep = 0.05f;
        // The ground is lit by a main light, falling as in the gfx shots of
        // the tile samples.
        if (!s.geometry.GetMainLight())
            SetToolLightDirection(s.geometry, Vector3(0.3f, -1.0f, 0.4f));
        // The two Process calls enclose the drawing, and the picture is read back after the second
        // one.
        g_graphics->Process(1);
        // Lent for this one Render and taken away straight after, so the terrain does not hold the
        // pointer between commands.
        t.injectedInput = &TileFrameInput();
        t.Render();
        t.injectedInput = nullptr;
        AdvanceTileFrameInput();
        g_graphics->Process(2);
        PngImage picture;
        if (!ReadBackBuffer(device, picture))
        {
            error = "shot: the picture cannot be read back";
            return false;
        }
        // A failed read or write returns false and so ends the run, and the shot line is printed
        // just for a picture that reached its file.
        if (!WriteToolPng(w[1], picture))
        {
            error = "shot: cannot write " + w[1];
            return false;
        }
        std::printf("shot %ux%u markers %zu\n", unsigned(picture.width), unsigned(picture.height),
                    t.markerPoints.size());
        return true;
    }
    if (verb == "camera" || verb == "frame" || verb == "slots")
    {
        // One test for the three verbs, since camera, frame and slots are refused alike without a
        // graphics service.
        if (!g_graphics || !g_kernel)
        {
            error = verb + ": no graphics service";
            return false;
        }
        if (verb == "camera")
        {
            float e[3], c[3];
            if (w.size() != 3 || !ParseTileTriple(w[1], e) || !ParseTileTriple(w[2], c))
                return usage("camera EX,EY,EZ TX,TY,TZ");
            g_graphics->SetCameraLookAt(Vector3(e[0], e[1], e[2]), Vector3(c[0], c[1], c[2]), Vector3(0, 1, 0));
            return true;
        }
        if (verb == "slots")
        {
            if (w.size() != 1)
                return usage("slots");
            for (uint32_t k = 0; k < kDetailSlotCount; ++k)
                std::printf("slot %u patch %d\n", k, t.detailSlots[k].patch);
            return true;
        }
        // A plain "frame" draws one frame of 0.05 seconds.
        uint32_t frames = 1;
        float dt = 0.05f;
        // N and DT are given together or not at all. The form !(dt >= 0) lets a step of 0 through
        // but refuses negative values and NaN.
        if ((w.size() != 1 && w.size() != 3) || (w.size() == 3 && (!ParseTileU32(w[1], frames) ||
                                                                      !ParseTileFloat(w[2], dt) || !(dt >= 0.0f))) ||
            frames == 0 || frames > 1000)
            return usage("frame [N DT] (1..1000 frames of DT seconds)");
        g_kernel->fixedStepEnabled = true;
        g_kernel->fixedStep = dt;
        int32_t left = 0;
        for (uint32_t i = 0; i < frames; ++i)
        {
            g_graphics->Process(1);
            // The depth is noted before the terrain draws. If Render starts at 3 and ends at 3,
            // techniques prints 0; ending at 4 would print 1.
            const uint32_t depth = g_graphics->GetTechniqueDepth();
            // The tools read the input the run's lines set up.
            t.injectedInput = &TileFrameInput();
            t.Render();
            t.injectedInput = nullptr;
            AdvanceTileFrameInput();
            left = int32_t(g_graphics->GetTechniqueDepth()) - int32_t(depth);
            g_graphics->Process(2);
        }
        // Patches, triangles, calls and techniques are those of the last frame, not sums over all
        // frames.
        std::printf("frame patches %u triangles %u calls %u techniques %d\n", t.lastPatchesDrawn,
                    t.lastTrianglesDrawn, t.lastDrawCalls, left);
        return true;
    }
    if (verb == "program")
    {
        // Set files and brush images are found under this folder.
        if (w.size() != 2)
            return usage("program DIR");
        // The new service replaces and destroys the old one, so the global has to be set again
        // right away; the session's scoped pointer does not follow the change. Files opened by
        // later commands are then looked up under the new folder.
        s.files = std::make_unique<ZP_IO_SERVICE>(w[1].c_str());
        g_ioService = s.files.get();
        return true;
    }
    if (verb == "brushset" || verb == "stampset" || verb == "cliffset")
    {
        if (w.size() != 3 || (w[1] != "load" && w[1] != "save"))
            return usage((verb + " load|save FILE").c_str());
        // A set that cannot be loaded or saved prints "fail" but counts as a command that ran, so
        // the script goes on. Wrong usage, in contrast, stops it.
        bool ok = false;
        int32_t count = 0;
        const char* file = w[2].c_str();
        if (verb == "brushset")
        {
            ok = w[1] == "load" ? t.LoadTerrainBrushSet(file) : t.SaveTerrainBrushSet(file);
            // Read after the load, so the printed number is the one the load left behind.
            count = t.GetTerrainBrushCount();
        }
        else if (verb == "stampset")
        {
            // Stamp sets have no writer.
            ok = w[1] == "load" && t.LoadStampBrushSet(file);
            count = t.GetStampBrushCount();
        }
        else
        {
            ok = w[1] == "load" ? t.LoadCliffBrushSet(file) : t.SaveCliffBrushSet(file);
            count = t.GetCliffBrushCount();
        }
        if (ok)
            std::printf("%s ok %d\n", verb.c_str(), count);
        else
            std::printf("%s fail\n", verb.c_str());
        return true;
    }
    if (verb == "brushes" && w.size() == 1)
    {
        for (size_t i = 0; i < t.terrainBrushes.size(); ++i)
            std::printf("brush %zu \"%s\" ttype \"%s\"\n", i, t.terrainBrushes[i]->fileName.GetText(),
                        t.terrainBrushes[i]->terrainType.GetText());
        return true;
    }
    if (verb == "stampbrushes" && w.size() == 1)
    {
        for (size_t i = 0; i < t.stampBrushes.size(); ++i)
        {
            const TerrainBrush& b = *t.stampBrushes[i];
            // The low detail width follows from the high one by the ratio of parameters 0 and 2.
            // Multiplying first keeps the fraction in whole numbers: 64 * 100 / 256 gives 25,
            // where 64 / 256 would already be 0. A zero divisor gives size 0.
            const uint32_t lw = t.hilowParams[2] ? t.hilowParams[0] * b.hiWidth / t.hilowParams[2] : 0;
            const uint32_t lh = t.hilowParams[3] ? t.hilowParams[1] * b.hiHeight / t.hilowParams[3] : 0;
            std::printf("stampbrush %zu \"%s\" size %u %u %u %u flip %d\n", i, b.name.GetText(), b.hiWidth,
                        b.hiHeight, lw, lh, b.randomFlip ? 1 : 0);
        }
        return true;
    }
    if (verb == "cliffs" && w.size() == 1)
    {
        for (size_t i = 0; i < t.cliffBrushes.size(); ++i)
        {
            const CliffBrush& b = *t.cliffBrushes[i];
            std::printf("cliff %zu \"%s\" flags %d model \"%s\" tech \"%s\" height %g sound \"%s\"\n", i,
                        b.name.GetText(), int32_t(b.flags), b.modelFile.GetText(), b.techniqueName.GetText(),
                        double(b.height), b.soundName.GetText());
        }
        return true;
    }
    if (verb == "mark" || verb == "markall")
    {
        uint32_t node = 0, brush = 0;
        const bool all = verb == "markall";
        // The brush is the second word of markall but the third of mark, which is why the count
        // and the index both depend on the form.
        if (w.size() != (all ? 2u : 3u) || (!all && !ParseTileU32(w[1], node)) ||
            !ParseTileU32(w[all ? 1 : 2], brush) || brush > 255 || (!all && node >= t.nodeMarks.size()))
            return usage(all ? "markall BRUSH (0..255)" : "mark NODE BRUSH (a node of the grid, 0..255)");
        // Both forms change just the marks. The maps read by "texel" stay as they were until a
        // patch is painted again.
        if (all)
            std::fill(t.nodeMarks.begin(), t.nodeMarks.end(), uint8_t(brush));
        else
            t.nodeMarks[node] = uint8_t(brush);
        return true;
    }
    if (verb == "fuzzy")
    {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return usage("fuzzy on|off");
        t.fuzzyEdge = w[1] == "on" ? 1 : 0;
        return true;
    }
    if (verb == "paint")
    {
        uint32_t p = 0;
        if (w.size() != 3 || !ParseTileU32(w[1], p) || (w[2] != "lo" && w[2] != "hi"))
            return usage("paint PATCH lo|hi");
        // Set before the painting and kept even if it fails, so "texel" reads the buffer that was
        // last asked for.
        s.paintedHigh = w[2] == "hi";
        std::printf("paint %u %s %s\n", p, w[2].c_str(), t.PaintPatch(s.paintedHigh, p) ? "ok" : "fail");
        return true;
    }
    if (verb == "texel")
    {
        uint32_t x = 0, y = 0;
        // Size and buffer are picked by the same flag, so the limits tested below belong to the
        // map that is read.
        const uint32_t bw = s.paintedHigh ? t.hiResWidth : t.loResWidth;
        const uint32_t bh = s.paintedHigh ? t.hiResHeight : t.loResHeight;
        const std::vector<uint32_t>& buffer = s.paintedHigh ? t.hiResMap : t.loResMap;
        // The last test covers a buffer that has not been filled to its full size, so a texel
        // asked for too early gives the usage message.
        if (w.size() != 3 || !ParseTileU32(w[1], x) || !ParseTileU32(w[2], y) || x >= bw || y >= bh ||
            buffer.size() < size_t(bw) * bh)
            return usage("texel X Y (a texel of the buffer last painted)");
        // Texels are stored row by row: with a width of 64, texel 3 2 is entry 3 + 2 * 64 = 131.
        // It is printed as eight hex digits.
        std::printf("texel %u %u %08X\n", x, y, buffer[x + size_t(y) * bw]);
        return true;
    }
    if (verb == "types")
    {
        uint32_t c = 0;
        if (w.size() != 2 || !ParseTileU32(w[1], c))
            return usage("types CELL");
        CString types[5];
        // The cell number is not checked against the grid here. A false result is reported as
        // "types none" and the run continues.
        if (!t.GetCellTerrainTypes(int32_t(c), types))
            std::printf("types none\n");
        else
            std::printf("types %s %s %s %s %s\n", types[0].GetText(), types[1].GetText(), types[2].GetText(),
                        types[3].GetText(), types[4].GetText());
        return true;
    }
    if (verb == "placestamp")
    {
        int32_t b = 0;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        if (w.size() != 5 || !ParseTileInt(w[1], b) || !ParseTileFloat(w[2], x) || !ParseTileFloat(w[3], y) ||
            !ParseTileFloat(w[4], z))
            return usage("placestamp BRUSH X Y Z");
        // A stamp that cannot be placed is an answer and not an error, so the script goes on.
        if (!t.PlaceStamp(b, Vector3(x, y, z)))
        {
            std::printf("stamp none\n");
            return true;
        }
        // Relies on PlaceStamp adding its stamp at the end of the list. The number printed next is
        // that stamp's index, the one "stamps" shows.
        const StampInstance& st = *t.stamps.back();
        std::printf("stamp %d patches", t.GetStampCount() - 1);
        for (uint32_t p : st.patchIndexes)
            std::printf(" %u", p);
        std::printf(" rect %d %d %d %d\n", st.texelRect[0], st.texelRect[1], st.texelRect[2], st.texelRect[3]);
        return true;
    }
    if (verb == "stamps" && w.size() == 1)
    {
        for (size_t i = 0; i < t.stamps.size(); ++i)
        {
            const StampInstance& st = *t.stamps[i];
            std::printf("stamp %zu brush %u pos %g %g %g\n", i, st.brushIndex, double(st.position.x),
                        double(st.position.y), double(st.position.z));
        }
        return true;
    }
    if (verb == "removestamp")
    {
        uint32_t i = 0;
        if (w.size() != 2 || !ParseTileU32(w[1], i))
            return usage("removestamp INDEX");
        t.RemoveStamp(int32_t(i));
        return true;
    }
    // No verb matched: the caller is told to try the next handler, and the false result carries no
    // message.
    handled = false;
    return false;
}

bool RunTileCommand(TileTerrainSession& s, const std::vector<std::string>& w, std::string& error)
{
    // Bound to the terrain as it is on entry. "load" and "new" call Renew, which can delete that
    // object, so after it they go through s.terrain and leave t alone.
    ZPTerrain& t = *s.terrain;
    const std::string& verb = w[0];
    auto usage = [&](const char* form) {
        error = std::string("usage: ") + form;
        return false;
    };
    if (verb == "load")
    {
        std::vector<unsigned char> data;
        if (w.size() != 2)
            return usage("load SCENE");
        if (!ToolReadFile(w[1], data))
        {
            error = "cannot read " + w[1];
            return false;
        }
        // The terrain is renewed before the block is read, so nothing of an earlier scene remains.
        // A failed read ends the run.
        if (!s.Renew() || !ReadTileBlock(s, data))
        {
            error = w[1] + " holds no terrain block";
            return false;
        }
        return true;
    }
    if (verb == "save")
    {
        if (w.size() != 2)
            return usage("save SCENE");
        const std::string text = WriteTileBlock(t);
        if (!ToolWriteFile(w[1], std::vector<unsigned char>(text.begin(), text.end())))
        {
            error = "cannot write " + w[1];
            return false;
        }
        return true;
    }
    if (verb == "new")
    {
        uint32_t sw = 0, sh = 0;
        float cs = 1.0f;
        // Sides from 0 up are taken here and need not be whole patches of 16, unlike the size line
        // of a listing. The cell size is optional and stays 1 when left out.
        if (w.size() < 4 || w.size() > 5 || w[1] != "terrain" || !ToolParseDecimal(w[2], 0, kTerrainMaxCells, sw) ||
            !ToolParseDecimal(w[3], 0, kTerrainMaxCells, sh) || (w.size() == 5 && !ParseTileFloat(w[4], cs)))
            return usage("new terrain W H [CELLSIZE]");
        if (!s.Renew())
            return usage("new terrain W H [CELLSIZE]");
        // Goes through s.terrain because the renewal above may have replaced the object t refers
        // to.
        s.terrain->SetSize(sw, sh);
        s.terrain->SetCellSize(cs);
        return true;
    }
    if (verb == "grid")
    {
        uint32_t sw = 0, sh = 0;
        float cs = 0.0f;
        if (w.size() != 4 || !ParseTileFloat(w[1], cs) || !ToolParseDecimal(w[2], 0, kTerrainMaxCells, sw) ||
            !ToolParseDecimal(w[3], 0, kTerrainMaxCells, sh))
            return usage("grid CELLSIZE W H");
        t.SetGrid(cs, sw, sh);
        return true;
    }
    if (verb == "size" && w.size() == 1)
    {
        std::printf("size %u %u cell %g zones %u %u patches %u %u\n", t.width, t.height, double(t.cellSize), t.zonesX,
                    t.zonesZ, t.patchesX, t.patchesZ);
        return true;
    }
    if (verb == "radius" && w.size() == 1)
    {
        std::printf("radius %g\n", double(t.GetBoundingRadius()));
        return true;
    }
    if (verb == "nodeheight")
    {
        uint32_t n = 0;
        float h = 0.0f;
        // The node number is compared with the array itself, so on a terrain without a grid no
        // number is accepted.
        if (w.size() != 3 || !ParseTileU32(w[1], n) || !ParseTileFloat(w[2], h) || n >= t.nodeHeights.size())
            return usage("nodeheight NODE H (a node of the grid)");
        // Writes the bare height. Run "apply" after a group of these to refresh the terrain once
        // for all of them.
        t.nodeHeights[n] = h;
        return true;
    }
    if (verb == "apply" && w.size() == 1)
    {
        t.RefreshTerrain();
        return true;
    }
    if (verb == "height" || verb == "cellat")
    {
        float x = 0.0f, z = 0.0f;
        if (w.size() != 3 || !ParseTileFloat(w[1], x) || !ParseTileFloat(w[2], z))
            return usage(verb == "height" ? "height X Z" : "cellat X Z");
        // The position's y is passed as 0, as the commands take just X and Z.
        if (verb == "height")
            std::printf("height %g\n", double(t.GetHeightAt(Vector3(x, 0.0f, z))));
        else
            std::printf("cell %d\n", t.GetCellAtPosition(Vector3(x, 0.0f, z)));
        return true;
    }
    if (verb == "block")
    {
        uint32_t c = 0;
        // The product is formed in 64 bits, so it cannot wrap for large grids and let a wrong cell
        // through.
        if (w.size() != 2 || !ParseTileU32(w[1], c) || uint64_t(c) >= uint64_t(t.width) * t.height)
            return usage("block CELL (a cell of the grid)");
        // The map must match the grid exactly before it is indexed. A terrain made with "new" or
        // "grid" may have none.
        if (t.cellMap.size() != size_t(t.width) * t.height * kCellMapBytes)
        {
            error = "the terrain has no cell map (it comes with map data)";
            return false;
        }
        // Sets the lowest bit of the third byte of the cell's entry and keeps the others, so 4
        // becomes 5 and a second "block" on the same cell changes nothing.
        t.cellMap[size_t(c) * kCellMapBytes + 2] |= 1;
        return true;
    }
    if (verb == "path")
    {
        int32_t v[4];
        if (w.size() != 5)
            return usage("path X0 Z0 X1 Z1");
        // Coordinates may be negative or beyond the grid here; they are passed to FindPath as
        // given, and no path prints "path none".
        for (int k = 0; k < 4; ++k)
            if (!ParseTileInt(w[size_t(k) + 1], v[k]))
                return usage("path X0 Z0 X1 Z1");
        std::vector<uint32_t> path;
        if (!t.FindPath(path, v[0], v[1], v[2], v[3]))
            std::printf("path none\n");
        else
        {
            std::printf("path");
            for (uint32_t c : path)
                std::printf(" %u", c);
            std::printf("\n");
        }
        return true;
    }
    if (verb == "wire" || verb == "zone")
    {
        uint32_t k = 0;
        if (w.size() != 2 || !ParseTileU32(w[1], k) || k >= t.zones.size())
            return usage(verb == "wire" ? "wire ZONE (a zone of the grid)" : "zone ZONE (a zone of the grid)");
        TerrainZone& z = *t.zones[k];
        if (verb == "zone")
        {
            std::printf("zone %u at %u %u cells %u %u\n", k, z.zoneX, z.zoneZ, z.cellsX, z.cellsZ);
            return true;
        }
        // The buffer is built before its figures are read, so they belong to the present heights.
        // The segment count is half the number of wire entries, as two entries make one segment:
        // 10 entries print as 5.
        t.BuildZoneWireBuffer(int32_t(k));
        std::printf("wire %u bytes %u segments %u\n", k, z.wireBytes, unsigned(z.wire.size() / 2));
        return true;
    }
    if (verb == "patch")
    {
        uint32_t p = 0;
        if (w.size() != 2 || !ParseTileU32(w[1], p) || p >= t.patches.size())
            return usage("patch PATCH (a patch of the grid)");
        const TerrainPatch& patch = *t.patches[p];
        std::printf("patch %u rects %u triangles %u vertices %u empty %d\n", p, unsigned(patch.flatRects.size()),
                    patch.triangleCount, patch.vertexCount, patch.empty ? 1 : 0);
        return true;
    }
    if (verb == "walls")
    {
        if (w.size() != 2 || (w[1] != "on" && w[1] != "off"))
            return usage("walls on|off");
        // The walls are switched first, so the counts printed after it describe the new state.
        t.SetWalls(w[1] == "on");
        std::printf("walls vertices %u triangles %u\n", t.wallVertexCount, t.wallTriangleCount);
        return true;
    }
    if (verb == "wallvertex")
    {
        uint32_t i = 0;
        if (w.size() != 2 || !ParseTileU32(w[1], i) || i >= t.wallVertices.size())
            return usage("wallvertex INDEX (a vertex of the walls)");
        const TerrainVertex& v = t.wallVertices[i];
        std::printf("wallvertex %u pos %g %g %g uv %g %g\n", i, double(v.position.x), double(v.position.y),
                    double(v.position.z), double(v.u), double(v.v));
        return true;
    }
    if (verb == "sample" && w.size() == 1)
    {
        // A title left by the build is printed as a message line. The test is on the title, so a
        // text without one stays silent.
        t.BuildOctree(true);
        if (!t.GetLastMessageTitle().IsEmpty())
            std::printf("message \"%s\" \"%s\"\n", t.GetLastMessageTitle().GetText(), t.GetLastMessageText().GetText());
        return true;
    }
    if (verb == "collision" && w.size() == 1)
    {
        std::printf("collision %d\n", t.GetCollisionCount());
        return true;
    }
    if (verb == "attr")
    {
        uint32_t c = 0;
        if (w.size() != 4 || !ParseTileU32(w[1], c) || uint64_t(c) >= uint64_t(t.width) * t.height)
            return usage("attr CELL NAME VALUE (a cell of the grid)");
        // As in the listing reader, the cell's list is switched on first because the next line
        // uses it without a null test.
        t.SetNodeAttributes(int32_t(c), true);
        t.GetNodeAttributes(int32_t(c))->SetString(w[2].c_str(), w[3].c_str());
        return true;
    }
    // The later handlers are asked in turn, and a result counts just when its handler set handled.
    // A verb matched further up hides one of the same name further down, so a new verb must not
    // reuse a name.
    bool handled = false;
    const bool ok = RunTilePaintCommand(s, w, error, handled);
    if (handled)
        return ok;
    const bool cliffOk = RunTileCliffCommand(t, w, error, handled);
    if (handled)
        return cliffOk;
    const bool toolOk = RunTileToolCommand(t, w, error, handled);
    if (handled)
        return toolOk;
    // Verbs whose test includes the word count also end here when they are given extra words, as
    // in "size 5".
    error = "unknown command: " + verb;
    return false;
}

} // namespace

// The arguments are the verb, the output and the listing, in that order. The output file is
// written after the whole listing has been accepted, so a listing with an error leaves an existing
// file as it was.
int TerrainTileBuild(const ZpToolArgs& args)
{
    if (args.size() != 3)
        return ToolUsage("terrain");
    std::vector<unsigned char> data;
    if (!ToolReadFile(args[2], data))
        return 1;
    // Log lines go to the error stream from before the session starts, so messages of the services
    // starting up are included.
    LogSetSink(LogSinkStderr, nullptr);
    TileTerrainSession s;
    if (!s.terrain)
        return ToolFail("cannot create a terrain");
    std::string error;
    if (!ApplyTileListing(*s.terrain, std::string(data.begin(), data.end()), error))
        return ToolFail("%s: %s", args[2].c_str(), error.c_str());
    const std::string text = WriteTileBlock(*s.terrain);
    if (!ToolWriteFile(args[1], std::vector<unsigned char>(text.begin(), text.end())))
        return 1;
    return 0;
}

// Reads the scene into a session of its own and prints from the terrain, not from the text, so the
// listing shows what the reader made of the block.
int TerrainTileDump(const ZpToolArgs& args)
{
    if (args.size() != 2)
        return ToolUsage("terrain");
    std::vector<unsigned char> data;
    if (!ToolReadFile(args[1], data))
        return 1;
    // Keeps log lines out of the standard output, which carries the listing and may be sent to a
    // file.
    LogSetSink(LogSinkStderr, nullptr);
    TileTerrainSession s;
    // The null test has to come first, as ReadTileBlock uses the terrain at once.
    if (!s.terrain || !ReadTileBlock(s, data))
        return ToolFail("%s holds no terrain block", args[1].c_str());
    PrintTileListing(*s.terrain);
    return 0;
}

// Goes over the commands twice: first to learn whether graphics, a program folder or a picture
// size are needed, then to run them. given may be null, which means no options from the command
// line.
int TerrainTileRunCommands(const std::vector<std::string>& commands, const GfxOptions* given)
{
    // Drawing commands need the graphics service (null back end), opened
    // before the terrain so that the terrain lives in the session's registry;
    // a back end or settings of the command line open it too.
    bool draws = given && (!given->backend.empty() || !given->settings.empty() || !given->documents.empty());
    // The service's program folder: --program, else the first "program DIR",
    // else the working folder.
    std::string program = given ? given->program : std::string();
    // A back end named on the command line wins over the one in a "backend" line, but the size of
    // that line is still used.
    std::string backend = given ? given->backend : std::string();
    // Set by the first backend line that names gl or null and has an x in its size. Later ones do
    // not change the service.
    bool sized = false;
    int32_t backendWidth = 0, backendHeight = 0;
    for (const std::string& command : commands)
    {
        const std::vector<std::string> words = SplitTileWords(command);
        // Cliff models load through the graphics service too.
        draws = draws || (!words.empty() && (words[0] == "camera" || words[0] == "frame" || words[0] == "slots" ||
                                             words[0] == "shot" || words[0] == "backend" || IsTileToolDrawVerb(words[0]) ||
                                             (IsTileCliffVerb(words[0]) && words[0] != "cliffmode" &&
                                              words[0] != "group" && words[0] != "cell" && words[0] != "watermap")));
        if (program.empty() && words.size() == 2 && words[0] == "program")
            program = words[1];
        // The drawing service: "backend gl WxH" draws pictures ("shot");
        // --backend names it before any line does.
        if (!sized && words.size() == 3 && words[0] == "backend" && (words[1] == "gl" || words[1] == "null"))
        {
            const size_t x = words[2].find('x');
            if (x != std::string::npos)
            {
                sized = true;
                if (backend.empty())
                    backend = words[1];
                // atoi stops at the first character that is no digit, so "800x600" gives 800 here
                // and 600 from the text behind the x. A malformed number is refused later, when
                // the line itself is run.
                backendWidth = std::atoi(words[2].c_str());
                backendHeight = std::atoi(words[2].c_str() + x + 1);
            }
        }
    }
    // Declared before the session, so it is destroyed after it and the terrain can still release
    // what it made through the service.
    std::unique_ptr<ToolEngine> gfx;
    if (draws)
    {
        gfx = std::make_unique<ToolEngine>("terrain");
        // A copy, so the settings added below do not reach the caller's options.
        GfxOptions options = given ? *given : GfxOptions();
        options.program = program.empty() ? WorkingFolder() : program;
        // Without a usable size no screen settings are added, and those from the caller stand
        // alone. With 800x600 the two added lines end in 800 and 600.
        if (backendWidth > 0 && backendHeight > 0)
        {
            options.settings.push_back("gScreenSizeX=" + std::to_string(backendWidth));
            options.settings.push_back("gScreenSizeY=" + std::to_string(backendHeight));
        }
        // The kernel is opened before the service. A back end other than "gl", an empty one
        // included, opens the null service.
        if (!OpenGfxKernel(*gfx, options) ||
            !(backend == "gl" ? gfx->OpenService("gl", backendWidth, backendHeight) : gfx->OpenService("null")))
            return ToolFail("the graphics service does not start");
    }
    LogSetSink(LogSinkStderr, nullptr);
    // Made after the graphics so that a gl run can adopt the kernel's registry. With the null back
    // end the session keeps its own.
    TileTerrainSession s(backend == "gl");
    if (!s.terrain)
        return ToolFail("cannot create a terrain");
    // Just the command line's folder is applied up front. A "program" line takes effect on the
    // session's files when its turn comes.
    if (given && !given->program.empty())
    {
        s.files = std::make_unique<ZP_IO_SERVICE>(given->program.c_str());
        g_ioService = s.files.get();
    }
    for (const std::string& command : commands)
    {
        const std::vector<std::string> words = SplitTileWords(command);
        if (words.empty())
            continue;
        std::string error;
        // The first failing command ends the run with its message. What earlier commands printed
        // or saved stays.
        if (!RunTileCommand(s, words, error))
            return ToolFail("%s", error.c_str());
    }
    return 0;
}

int TerrainTileRun(const ZpToolArgs& args)
{
    // The first argument is the verb, so args must not be empty. Each further argument is one
    // whole command and needs quoting in a command shell, as in "new terrain 16 16".
    std::vector<std::string> commands(args.begin() + 1, args.end());
    // Standard input is read to its end before anything runs, because the scan for drawing
    // commands needs the full list.
    if (commands.empty())
        for (std::string line; std::getline(std::cin, line);)
            commands.push_back(line);
    return TerrainTileRunCommands(commands);
}

