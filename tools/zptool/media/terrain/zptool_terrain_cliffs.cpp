// The cliff verbs of the tile terrain shell: painting group nodes, the
// group and cell bytes, a cliff model's tile catalog, the merged pieces, the
// water cliff map, the device's loss and restore and the ambience list.
#include "zptool.h"
#include "geometry/zp_geometry.h"
#include "kernel/zp_globals.h"
#include "terrain/zp_go_terrain.h"

#include <cstdio>
#include <string>
#include <vector>

// The result has three outcomes. handled false means the verb belongs elsewhere and error is
// untouched. handled true with a false result means the line failed and error holds the message.
// True means the line was done.
bool RunTileCliffCommand(ZPTerrain& t, const std::vector<std::string>& w, std::string& error, bool& handled);
bool IsTileCliffVerb(const std::string& verb);

namespace {

// Returns false so that a branch can fill error and leave in one return statement.
bool CliffUsage(std::string& error, const char* form)
{
    error = std::string("usage: ") + form;
    return false;
}

// limit is exclusive: 4 accepts 0 to 3. It is tested for zero first because limit - 1 is unsigned
// and would wrap to 0xFFFFFFFF, letting any index through for an empty list.
bool ParseCliffIndex(const std::string& text, uint32_t limit, uint32_t& out)
{
    return limit > 0 && ToolParseDecimal(text, 0, limit - 1, out);
}

void PrintCatalog(const int32_t model[2])
{
    // tiles and weights run in parallel: entry i of a code's weights belongs to entry i of its
    // tiles.
    std::vector<uint32_t> tiles[kCliffTileCodes];
    std::vector<float> weights[kCliffTileCodes];
    // The array is not initialised here, so the stub loop below relies on CollectGeometryTiles
    // writing each entry, with -1 where a code and side have no stub.
    int32_t stubs[kCliffStubCodes][kCliffStubSides];
    CollectGeometryTiles(model, tiles, weights, stubs);
    for (uint32_t code = 0; code < kCliffTileCodes; ++code)
    {
        // Codes without tiles are skipped, so the printed code numbers may have gaps. A code with
        // two tiles gives a line such as "tile 5 12:0.5 14:1".
        if (tiles[code].empty())
            continue;
        std::printf("tile %u", code);
        for (size_t i = 0; i < tiles[code].size(); ++i)
            std::printf(" %u:%g", tiles[code][i], double(weights[code][i]));
        std::printf("\n");
    }
    for (uint32_t code = 0; code < kCliffStubCodes; ++code)
        for (uint32_t side = 0; side < kCliffStubSides; ++side)
            if (stubs[code][side] != -1)
                std::printf("stub %u %u %d\n", code, side, stubs[code][side]);
}

} // namespace

// This list is the gate to the branches of RunTileCliffCommand. A new verb needs its name here as
// well as its branch, and a name without a branch would run as "ambience", the unconditional tail
// of that function.
bool IsTileCliffVerb(const std::string& verb)
{
    for (const char* v : {"cliffnode", "cliffmode", "group", "cell", "catalog", "pieces", "watermap", "lose", "restore",
                          "ambience"})
        if (verb == v)
            return true;
    return false;
}

bool RunTileCliffCommand(ZPTerrain& t, const std::vector<std::string>& w, std::string& error, bool& handled)
{
    // The first word is read without a size check, so the caller must pass at least one word.
    const std::string& verb = w[0];
    handled = IsTileCliffVerb(verb);
    if (!handled)
        return false;
    // Whole groups along each side, by truncating division: a width of 64 with a group size of 4
    // gives 16. A zero group size gives 0 groups instead of a division by zero.
    const uint32_t gw = t.groupSize ? t.width / t.groupSize : 0, gh = t.groupSize ? t.height / t.groupSize : 0;
    if (verb == "cliffnode")
    {
        // Nodes are the corners of the groups, hence one more per side: 16 by 16 groups have 17 *
        // 17 = 289 nodes, numbered 0 to 288.
        uint32_t k = 0, n = 0;
        if (w.size() != 3 || !ParseCliffIndex(w[1], uint32_t(t.GetCliffBrushCount()), k) ||
            !ParseCliffIndex(w[2], (gw + 1) * (gh + 1), n))
            return CliffUsage(error, "cliffnode BRUSH NODE (a cliff brush and a group node)");
        t.PaintCliffAtGroupNode(int32_t(k), int32_t(n), true);
        t.RebuildAllCliffs();
        return true;
    }
    if (verb == "cliffmode")
    {
        if (w.size() != 2 || (w[1] != "erase" && w[1] != "paint" && w[1] != "single" && w[1] != "multi"))
            return CliffUsage(error, "cliffmode erase|paint|single|multi");
        // Two independent flags share this verb. erase and paint leave the single/multi choice as
        // it was, and single and multi leave the erase choice.
        if (w[1] == "erase" || w[1] == "paint")
            t.cliffEraseMode = w[1] == "erase" ? 1 : 0;
        else
            t.cliffSingleGroupMode = w[1] == "single" ? 1 : 0;
        return true;
    }
    if (verb == "group")
    {
        // The index must be in the group count and its whole record must also lie in the byte
        // array: group 2 needs three full records. The sum is made in size_t so that the product
        // does not wrap at 32 bits.
        uint32_t g = 0;
        if (w.size() != 2 || !ParseCliffIndex(w[1], t.GroupCount(), g) ||
            (size_t(g) + 1) * kGroupRecordBytes > t.groupRecords.size())
            return CliffUsage(error, "group GROUP (a group of the terrain)");
        const uint8_t* r = &t.groupRecords[size_t(g) * kGroupRecordBytes];
        std::printf("group %u case %u part %u brush %u corners %u %u %u %u\n", g, r[0], r[2], r[4], r[5], r[6], r[7],
                    r[8]);
        return true;
    }
    if (verb == "cell")
    {
        // Same double check as for "group": the cell is in the grid, and its record ends inside
        // cellRecords.
        uint32_t c = 0;
        if (w.size() != 2 || !ParseCliffIndex(w[1], t.width * t.height, c) ||
            (size_t(c) + 1) * kCellRecordBytes > t.cellRecords.size())
            return CliffUsage(error, "cell CELL (a cell of the grid)");
        const uint8_t* r = &t.cellRecords[size_t(c) * kCellRecordBytes];
        std::printf("cell %u record %u %u %u %u %u\n", c, r[0], r[1], r[2], r[3], r[4]);
        return true;
    }
    if (verb == "catalog")
    {
        // A missing geometry service is answered with the usage text too, since nothing can be
        // loaded without it.
        if (w.size() != 2 || !g_geometry)
            return CliffUsage(error, "catalog FILE.g");
        // A negative id means that no mesh was loaded, so that path has nothing to release.
        const int32_t id = g_geometry->LoadMesh(w[1].c_str());
        if (id < 0)
        {
            error = "cannot load " + w[1];
            return false;
        }
        const int32_t model[2] = {id, 0};
        PrintCatalog(model);
        // Released only after the catalog is printed, because PrintCatalog finds the mesh through
        // its id.
        g_geometry->ReleaseMesh(id);
        return true;
    }
    if (verb == "pieces")
    {
        uint32_t k = 0;
        if (w.size() != 2 || !ParseCliffIndex(w[1], uint32_t(t.GetCliffBrushCount()), k))
            return CliffUsage(error, "pieces BRUSH (a cliff brush)");
        // The build comes before the counting below, which reads the brush's piece lists and the
        // terrain's instance count.
        if (!t.BuildCliffPieces(int32_t(k)))
        {
            error = "pieces " + w[1] + ": the terrain holds no groups";
            return false;
        }
        const CliffBrush& brush = *t.cliffBrushes[k];
        uint32_t tiles = 0, stubs = 0;
        // A negative id marks a slot without a piece. Such slots stay in the lists but are left
        // out of the counts.
        for (const CliffPiece& piece : brush.pieces)
            tiles += piece.id >= 0 ? 1 : 0;
        for (const CliffPiece& piece : brush.stubPieces)
            stubs += piece.id >= 0 ? 1 : 0;
        std::printf("pieces %u tiles %u stubs %u instances %u\n", k, tiles, stubs, t.lastCliffInstances);
        return true;
    }
    if (verb == "watermap")
    {
        std::vector<uint8_t> map;
        if (w.size() != 1)
            return CliffUsage(error, "watermap");
        // The heading goes out before the map is built, so a terrain without a water cliff map
        // answers with the heading alone and still succeeds.
        std::printf("watermap\n");
        if (!t.BuildWaterCliffMap(map))
            return true;
        // One row a line: the case of a water cliff's cell, '.' elsewhere.
        for (uint32_t z = 0; z < t.height; ++z)
        {
            std::string row;
            for (uint32_t x = 0; x < t.width; ++x)
            {
                // The map is stored row after row: with a width of 4, the cell x 1, z 2 is at 1 +
                // 2 * 4 = 9. The value 255 means no water cliff.
                const uint8_t v = map[x + size_t(z) * t.width];
                row += v == 255 ? std::string(".") : std::to_string(v);
                row += x + 1 < t.width ? " " : "";
            }
            std::printf("%s\n", row.c_str());
        }
        return true;
    }
    if (verb == "lose" || verb == "restore")
    {
        if (w.size() != 1)
            return CliffUsage(error, verb == "lose" ? "lose" : "restore");
        // The flag is kept from before the call so that a line is printed only when the state
        // really changed. A call that leaves the flag as it was succeeds silently.
        const bool was = t.deviceLostFlag != 0;
        if (verb == "lose")
            t.Process_DeviceLost();
        else
            t.Process_DeviceRestored();
        if (was != (t.deviceLostFlag != 0))
            std::printf("%s\n", verb == "lose" ? "lost" : "restored");
        return true;
    }
    // "ambience": the groups seen on the screen, sound and distance each.
    std::vector<ZPTerrain::TerrainAmbienceEntry> entries;
    // The other verbs have all returned by now, so only "ambience" gets here.
    if (w.size() != 1)
        return CliffUsage(error, "ambience");
    t.CollectTerrainAmbience(entries);
    std::printf("ambience");
    for (const auto& e : entries)
        std::printf(" %d:%.3f", e.sound, double(e.distance));
    std::printf("\n");
    return true;
}
