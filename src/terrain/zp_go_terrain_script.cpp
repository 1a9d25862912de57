// The tile terrain's "terrain" block of the scene text: its keyword table,
// the reader (with the completion that makes the terrain whole) and the
// writer.
#include "terrain/zp_go_terrain.h"
#include "terrain/zp_pms_bytes.h"

#include "geometry/zp_go_fields.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

// Words the block's reader knows but steps over: registered so that their
// values are not taken for the next keyword.
struct TerrainKeyword
{
    // The token number that the parser hands back for the word, so it must not clash with the keys
    // of the field table registered beside it.
    int32_t id;
    const char* word;
    const char* tokenName;
};

// Being listed gives a word a token and nothing more. Words that do have an effect, such as the
// uid and child lines, get it from ReadFromScript or from the rows in Fields.
const TerrainKeyword kTerrainKeywords[] = {
    {56, "uid", "UID"},
    {60, "child", "CHILD"},
    {55, "attr", "GOATTRIBUTE"},
    {54, "dwflags", "DWORDFLAGS"},
    {53, "plvl", "PROCESS_LEVEL"},
    {57, "bonesuid", "BONESUID"},
    {58, "coords", "COORDINATES"},
    {333, "tex_params", "TEX_PARAMS"},
    {334, "brush", "BRUSH"},
    {335, "brush_texture", "BRUSH_TEXTURE"},
    {336, "dispmap", "DISPLACEMENT_MAP"},
    {337, "disppower", "DISPLACEMENT_POWER"},
    {338, "normalmap", "NORMAL_MAP"},
    {339, "parent_brush", "PARENT_BRUSH"},
    {340, "colormaptype", "COLORMAPTYPE"},
    {220, "lightmap", "LIGHTMAP"},
    {341, "lmlvoffset", "LIGHTMAP_LVOFFSET"},
    {345, "terrain_geometry", "TERRAIN_GEOMETRY"},
    {346, "terrain_layout", "TERRAIN_LAYOUT"},
    {347, "terrain_geometry_brush", "TERRAIN_GEOMETRY_BRUSH"},
    {348, "terrain_geometry_data", "TERRAIN_GEOMETRY_DATA"},
    {64, "boneslink", "BONESLINK"},
    {349, "shade_data_flag", "SHADE_DATA_FLAG"},
    {350, "brush_flags", "BRUSH_FLAGS"},
    {352, "node_material", "NODE_MATERIAL"},
};

// The next token when it is a quoted text, else the empty text (the token
// given back).
CString ReadQuoted(ZP_PARSER& parser)
{
    // The parser can take one token back. That is enough here, and it lets a missing text be
    // noticed without losing the keyword that follows.
    if (parser.GetToken() == STRING)
        return CString(parser.GetTokenText());
    parser.UngetToken();
    return CString("");
}

// The text between the quote marks that read it back.
std::string Quoted(const CString& text)
{
    return ZP_PARSER::Quoted(text.GetText());
}

// A separator (comma or semicolon) when one follows; anything else is given
// back.
void SkipSeparator(ZP_PARSER& parser)
{
    // Because separators are optional to the reader, values parted by commas, by semicolons or by
    // nothing but blanks are read alike.
    const int32_t token = parser.GetToken();
    if (token != COMMA && token != SEPARATOR)
        parser.UngetToken();
}

// The field callbacks receive the base type. The cast is unchecked and holds because the callbacks
// come from ZPTerrain::Fields, whose rows are used with terrains.
ZPTerrain& AsTerrain(ZPIGObject& object)
{
    return static_cast<ZPTerrain&>(object);
}

const ZPTerrain& AsTerrain(const ZPIGObject& object)
{
    return static_cast<const ZPTerrain&>(object);
}

// A line whose value part has a form of its own, made as printf makes it.
void WriteFormattedLine(ZPIGObject& object, const char* word, char end, char*& buffer, uint32_t& length,
                        const char* format, ...) __attribute__((format(printf, 6, 7)));
void WriteFormattedLine(ZPIGObject& object, const char* word, char end, char*& buffer, uint32_t& length,
                        const char* format, ...)
{
    // Longer text would be cut off by vsnprintf. The lines written through here stay far below the
    // limit: even the largest float printed with %f takes 46 characters.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    GoValue value;
    value.text = text;
    WriteGoLine(object, word, GoFieldKind::Word, value, buffer, length, end);
}

// Two texts in the parser's quoted form, as one value.
CString QuotedPair(const CString& first, const CString& second)
{
    // The counterpart of two ReadQuoted calls in a row, which is how ReadNodeAttribute takes the
    // pair apart again.
    return CString((Quoted(first) + " " + Quoted(second)).c_str());
}

// A raw data run: its marker, its byte count, the bytes.
bool WriteRawRun(ZPIGObject& object, const uint8_t* bytes, size_t count, char*& buffer, uint32_t& length)
{
    // Six bytes go ahead of the data: two marker bytes and the count, lowest byte first. For 300
    // bytes the count is 2C 01 00 00 and the run is 306 bytes long. Shifting the count out keeps
    // this order on any processor.
    std::vector<uint8_t> run(6 + count);
    run[0] = 0x40;
    run[1] = 0x20;
    for (int b = 0; b < 4; ++b)
        run[2 + size_t(b)] = uint8_t(uint32_t(count) >> (8 * b));
    // An empty run is still written, as a marker with a count of zero.
    if (count)
        std::copy(bytes, bytes + count, run.begin() + 6);
    return object.WriteData(run.data(), buffer, length, uint32_t(run.size()));
}

// The line a set's name is read from: the set is loaded; one that cannot be
// read keeps its name, so that saving the scene does not drop it.
template <CString ZPTerrain::*Name, bool (ZPTerrain::*Load)(const char*)>
bool ReadSetLine(ZPIGObject& object, ZP_PARSER& parser)
{
    // The two member pointers make one reader serve the brush, cliff and stamp sets. The name is
    // assigned here just when loading fails, and the failure does not stop the rest of the block
    // from being read.
    ZPTerrain& terrain = AsTerrain(object);
    const CString file = ReadQuoted(parser);
    if (!(terrain.*Load)(file.GetText()))
    {
        if (file.GetText()[0])
            LogError("terrain set file not read: %s", file.GetText());
        terrain.*Name = file;
    }
    return true;
}

// The size is held back in the read state and changes nothing yet; ReadMapData builds the grid
// from it. The size line therefore has to come before the map data.
bool ReadSize(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPTerrain::BlockReadState& state = AsTerrain(object).blockRead;
    const int32_t w = parser.GetInt();
    SkipSeparator(parser);
    const int32_t h = parser.GetInt();
    SkipSeparator(parser);
    const float c = parser.GetFloat();
    // Sizes that no grid can have are refused before any array is made for
    // them.
    if (w < 0 || h < 0 || w > int32_t(kTerrainMaxCells) || h > int32_t(kTerrainMaxCells) || !(c == c))
    {
        LogError("Terrain block: size %d x %d refused", w, h);
        // A refused size also cancels one accepted earlier in the block, so the map data that
        // follows is not read with the wrong dimensions.
        state.sizeRead = false;
        return true;
    }
    state.pendingW = uint32_t(w);
    state.pendingH = uint32_t(h);
    state.pendingCell = c;
    state.sizeRead = true;
    return true;
}

void WriteMapDataLines(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    // The keyword line comes first and the terrain then appends its data, the same order in which
    // ReadMapData passes over the semicolon and lets CreateGrid go on from there.
    object.WriteText("\tmapdata;", buffer, length, 0);
    AsTerrain(object).WriteMapData(buffer, length);
}

bool ReadMapData(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPTerrain& terrain = AsTerrain(object);
    // Steps over the semicolon after the keyword, so that the parser stands at the data.
    parser.GetToken();
    if (!terrain.blockRead.sizeRead)
    {
        LogError("Terrain block: map data without an earlier size refused");
        return true;
    }
    // CreateGrid gets the parser itself and takes the map data out of it while it builds the grid.
    terrain.CreateGrid(&parser, terrain.blockRead.pendingCell, terrain.blockRead.pendingW,
                       terrain.blockRead.pendingH);
    return true;
}

void WriteOctreeHeights(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    ZPTerrain& terrain = AsTerrain(object);
    if (terrain.snappedPositions.empty())
        return;
    object.WriteText("\toctreeheightdata;", buffer, length, 0);
    // The heights alone are stored, four bytes a node, because x and z follow from the node's
    // place in the grid.
    std::vector<uint8_t> bytes(terrain.snappedPositions.size() * 4);
    for (size_t n = 0; n < terrain.snappedPositions.size(); ++n)
    {
        uint32_t bits;
        // The float is stored by its bit pattern, lowest byte first, so it comes back exactly: 1.0
        // is 3F800000 and becomes 00 00 80 3F.
        std::memcpy(&bits, &terrain.snappedPositions[n].y, 4);
        for (int b = 0; b < 4; ++b)
            bytes[n * 4 + size_t(b)] = uint8_t(bits >> (8 * b));
    }
    // The callback returns nothing, so a failure is left in a flag that WriteToScript checks after
    // each row.
    if (!WriteRawRun(object, bytes.data(), bytes.size(), buffer, length))
        terrain.blockWriteFailed = true;
}

bool ReadOctreeHeights(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPTerrain& terrain = AsTerrain(object);
    parser.GetToken();
    // Something other than raw data is given back, so a keyword that follows directly is still
    // seen by the block's loop.
    if (parser.GetToken() != RAWDATA)
    {
        parser.UngetToken();
        return true;
    }
    std::vector<Vector3>& snapped = terrain.snappedPositions;
    // The length must fit the grid that the map data has already made: 65 by 65 nodes are 4225 and
    // need 16900 bytes. With another length the heights keep their values.
    if (!snapped.empty() && parser.GetTokenLength() == snapped.size() * 4)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(parser.GetTokenText());
        for (size_t n = 0; n < snapped.size(); ++n)
        {
            const uint32_t bits = uint32_t(bytes[n * 4]) | uint32_t(bytes[n * 4 + 1]) << 8 |
                                  uint32_t(bytes[n * 4 + 2]) << 16 | uint32_t(bytes[n * 4 + 3]) << 24;
            std::memcpy(&snapped[n].y, &bits, 4);
        }
    }
    terrain.blockRead.heightsRead = true;
    return true;
}

void WriteStamps(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    // Each record is followed by the next with no line break between them.
    auto writeStamp = [&](int32_t brush, const Vector3& p) {
        // The buffer is large enough for the extremes: three floats of 46 characters plus a sign
        // each, a number of up to 11 characters, the word and the separators come to about 170.
        char line[256];
        std::snprintf(line, sizeof line, "\tstamp_data %d,%f,%f,%f;", brush, double(p.x), double(p.y), double(p.z));
        object.WriteText(line, buffer, length, 0);
    };
    const ZPTerrain& terrain = AsTerrain(object);
    // Placed stamps come first, then those that found no place when the scene was read, so that
    // saving does not lose them.
    for (const auto& stamp : terrain.stamps)
        writeStamp(int32_t(stamp->brushIndex), stamp->position);
    for (const ZPTerrain::PendingStamp& stamp : terrain.unplacedStamps)
        writeStamp(stamp.brush, stamp.position);
}

bool ReadStamp(ZPIGObject& object, ZP_PARSER& parser)
{
    const int32_t brush = parser.GetInt();
    float p[3];
    // A separator is skipped ahead of each coordinate, the first of which parts it from the brush
    // number.
    for (float& v : p)
    {
        SkipSeparator(parser);
        v = parser.GetFloat();
    }
    SkipSeparator(parser);
    // Stamps are placed once the grid and its patches exist.
    AsTerrain(object).pendingStamps.push_back({brush, Vector3(p[0], p[1], p[2])});
    return true;
}

// Shared by the live and the kept records, so both have the form that ReadGeobrushRecords expects:
// entry and count, then the raw run.
void WriteGeobrushHeader(ZPIGObject& object, int32_t entry, int32_t count, char*& buffer, uint32_t& length)
{
    char line[64];
    std::snprintf(line, sizeof line, "\tgeobrush_data %d,%d;", entry, count);
    object.WriteText(line, buffer, length, 0);
}

void WriteGeobrushRecords(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    ZPTerrain& terrain = AsTerrain(object);
    for (uint32_t i = 0; i < terrain.geobrushLibrary.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *terrain.geobrushLibrary.Get(i);
        // An entry without nodes writes no header, so reading the scene back meets no empty run
        // for it.
        if (entry.nodes.empty())
            continue;
        WriteGeobrushHeader(object, int32_t(i), int32_t(entry.nodes.size()), buffer, length);
        // The records have a fixed size, so node k starts at k times kGeobrushNodeBytes; the
        // reader uses the same size to check the count.
        std::vector<uint8_t> bytes(entry.nodes.size() * kGeobrushNodeBytes);
        for (size_t k = 0; k < entry.nodes.size(); ++k)
            WriteGeobrushNode(*entry.nodes[k], &bytes[k * kGeobrushNodeBytes]);
        if (!WriteRawRun(object, bytes.data(), bytes.size(), buffer, length))
        {
            terrain.blockWriteFailed = true;
            // The output is already spoiled at this point, so the remaining entries are not tried.
            return;
        }
    }
    for (const ZPTerrain::UnreadGeobrushData& kept : terrain.unreadGeobrushData)
    {
        // An entry the set has come to hold writes its own records.
        if (terrain.geobrushLibrary.Get(kept.entry))
            continue;
        // The division leaves no remainder, because ReadGeobrushRecords keeps a run only when its
        // length is a whole number of records.
        WriteGeobrushHeader(object, kept.entry, int32_t(kept.bytes.size() / kGeobrushNodeBytes), buffer, length);
        if (!WriteRawRun(object, kept.bytes.data(), kept.bytes.size(), buffer, length))
        {
            terrain.blockWriteFailed = true;
            return;
        }
    }
}

bool ReadGeobrushRecords(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPTerrain& terrain = AsTerrain(object);
    const int32_t entry = parser.GetInt();
    SkipSeparator(parser);
    const int32_t n = parser.GetInt();
    // The semicolon that ends the header line; the raw run is the token after it.
    parser.GetToken();
    if (parser.GetToken() != RAWDATA)
    {
        parser.UngetToken();
        return true;
    }
    // A count that does not match the bytes, or an entry the set does not
    // hold, leaves the entries as they are.
    const auto* bytes = reinterpret_cast<const uint8_t*>(parser.GetTokenText());
    const size_t byteCount = size_t(parser.GetTokenLength());
    // The negative count has to be refused first, since its conversion to an unsigned size would
    // make it a huge number.
    if (n < 0 || !bytes || byteCount != size_t(n) * kGeobrushNodeBytes)
        return true;
    // Records of an entry the set does not hold are kept as read and written
    // back, so that saving the scene loses none.
    if (!terrain.ReadGeobrushData(entry, uint32_t(n), bytes, byteCount) && n > 0 && entry >= 0)
        terrain.unreadGeobrushData.push_back({entry, std::vector<uint8_t>(bytes, bytes + byteCount)});
    return true;
}

void WriteOctreeData(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    ZPTerrain& terrain = AsTerrain(object);
    // An octree without triangles writes nothing, and CompleteRead then builds one from the ground
    // when the scene is read.
    if (terrain.octree.header.triangleCount == 0)
        return;
    object.WriteText("\toctreedata;", buffer, length, 0);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (terrain.octree.SerializeData(data, size))
        object.WriteData(data, buffer, length, size);
    // The buffer is allocated by SerializeData and owned by this function, which gives it back
    // through the C heap; a null pointer is allowed here.
    std::free(data);
}

bool ReadOctreeData(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPTerrain& terrain = AsTerrain(object);
    parser.GetToken();
    if (parser.GetToken() != RAWDATA)
    {
        parser.UngetToken();
        return true;
    }
    // The mark is set on success alone. Data that the octree does not accept leaves it unset, so
    // CompleteRead builds the octree itself.
    if (terrain.octree.BuildCollision(reinterpret_cast<const uint8_t*>(parser.GetTokenText()),
                                      parser.GetTokenLength()))
        terrain.blockRead.octreeRead = true;
    return true;
}

// The attribute lists of nodes: an "attr_node" line, then an "nattr" line per
// attribute.
void WriteNodeAttributes(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    ZPTerrain& terrain = AsTerrain(object);
    for (int32_t k = 0; k < terrain.GetNodeAttributeCount(); ++k)
    {
        // The list index gives the cell and the cell gives the attributes; the cell is what goes
        // into the file, as list positions mean nothing after a reload.
        const int32_t cell = terrain.GetNodeAttributeCell(k);
        ZP_ATTRIBUTES* list = terrain.GetNodeAttributes(cell);
        if (!list)
            continue;
        GoValue value;
        value.i[0] = cell;
        // This line must come ahead of its attributes, because the reader adds each "nattr" to the
        // cell named last. For cell 12 with two attributes it writes one "attr_node" line and two
        // "nattr" lines.
        WriteGoLine(object, "attr_node", GoFieldKind::Int, value, buffer, length, ';');
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (const ZP_ATTRIBUTE* item = list->GetAt(i))
            {
                value.text = QuotedPair(item->name, item->text);
                WriteGoLine(object, "nattr", GoFieldKind::Word, value, buffer, length, ';');
            }
    }
}

bool ReadNodeAttributeCell(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPTerrain& terrain = AsTerrain(object);
    // Remembered across callbacks: the "nattr" lines that follow carry no cell number and look it
    // up here.
    terrain.blockRead.attributeCell = parser.GetInt();
    SkipSeparator(parser);
    terrain.SetNodeAttributes(terrain.blockRead.attributeCell, true);
    return true;
}

bool ReadNodeAttribute(ZPIGObject& object, ZP_PARSER& parser)
{
    ZPTerrain& terrain = AsTerrain(object);
    CString attributeName = ReadQuoted(parser);
    CString value = ReadQuoted(parser);
    SkipSeparator(parser);
    // An attribute whose cell has no list is read to its end and dropped, which keeps the parser
    // in step.
    if (ZP_ATTRIBUTES* list = terrain.GetNodeAttributes(terrain.blockRead.attributeCell))
        list->SetString(attributeName.GetText(), value.GetText());
    return true;
}

// The number is taken out of the stream and dropped, so that it does not turn up as the next
// keyword.
bool SkipInt(ZPIGObject&, ZP_PARSER& parser)
{
    parser.GetInt();
    return true;
}

} // namespace

// Both tables are needed before the block is read, since a word the parser does not know would not
// come back as its token.
void ZPTerrain::RegisterKeywords(ZP_PARSER& parser)
{
    for (const TerrainKeyword& k : kTerrainKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
    RegisterGoFields(Fields(), parser);
}

// Turns what the block has stored into a working terrain, and runs once at each of the three ends
// of ReadFromScript. The order matters: the patch grid fixes the final size, the ground is then
// finished, and the cliffs, geobrush batches and stamps that stand on it come last.
void ZPTerrain::CompleteRead(bool walls, bool heightsRead, bool octreeRead)
{
    AllocPaintMaps();
    // Kept because CreatePatchGrid may change both, and CropGrid needs the old row length to find
    // the nodes. The divisions round down: with patches of 16 cells a width of 70 gives 4 patches,
    // which is 64 cells.
    const uint32_t oldW = width, oldH = height;
    CreatePatchGrid(kTerrainPatchCells, height / kTerrainPatchCells, kTerrainPatchCells, width / kTerrainPatchCells,
                    true);
    // The size was cut down to whole patches: the grid keeps the nodes and
    // cells of that part, each where the smaller grid puts it.
    if (width != oldW || height != oldH)
        CropGrid(oldW, oldH);
    ResizePatchFlags();
    UpdateBoundsFromPatches();
    SetWalls(walls);
    // An octree read from the file is kept as it is. Otherwise one is built, and the argument
    // tells whether the heights still have to come from it or were already read.
    if (!octreeRead)
        BuildOctree(!heightsRead);
    PaintAllPatches();
    ResetDetailSlots();
    // Cliff pieces are not stored: they are built again from the group bytes.
    RebuildAllCliffs();
    RebuildAllGeobrushBatches();
    // The list starts empty so that it holds this read's failures alone; WriteStamps saves them
    // beside the placed stamps.
    unplacedStamps.clear();
    for (const PendingStamp& stamp : pendingStamps)
        if (!PlaceStamp(stamp.brush, stamp.position))
            unplacedStamps.push_back(stamp);
    // Emptied once they are dealt with, so that completing the terrain again cannot place the same
    // stamps twice.
    pendingStamps.clear();
    // The scene draws the terrain once it is read.
    RemoveFromScene();
    // ReadFromScript has already added the terrain once, so it is taken out first and does not end
    // up in the scene twice.
    AddToScene();
}

void ZPTerrain::CropGrid(uint32_t oldW, uint32_t oldH)
{
    // Copies the part of a row-by-row array that both sizes share. The stride is the number of
    // items per node or cell, and fill says what to do with an array that does not have the old
    // size: replace it with default items or leave it alone.
    auto crop = [](auto& array, uint32_t oldCols, uint32_t oldRows, uint32_t cols, uint32_t rows, size_t stride,
                   bool fill) {
        using Item = typename std::decay_t<decltype(array)>::value_type;
        if (array.size() != size_t(oldCols) * oldRows * stride)
        {
            if (fill)
                array.assign(size_t(cols) * rows * stride, Item());
            return;
        }
        std::decay_t<decltype(array)> out(size_t(cols) * rows * stride);
        // The row length changes, so items move. With 71 columns cut to 65, the item at x 2, z 3
        // goes from index 215 to 197. Cutting off the end of the array would shear the ground
        // instead.
        for (uint32_t z = 0; z < rows && z < oldRows; ++z)
            for (uint32_t x = 0; x < cols && x < oldCols; ++x)
                for (size_t b = 0; b < stride; ++b)
                    out[(x + size_t(z) * cols) * stride + b] = array[(x + size_t(z) * oldCols) * stride + b];
        array.swap(out);
    };
    // Nodes stand on the corners of the cells, so there is one more of them than cells in each
    // direction; the cell arrays further down go by the plain size.
    crop(nodePositions, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(snappedPositions, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(nodeNormals, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(nodeHeights, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(nodeBytes, oldW + 1, oldH + 1, width + 1, height + 1, 1, false);
    crop(nodeMarks, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(cellRecords, oldW, oldH, width, height, kCellRecordBytes, false);
    crop(cellMap, oldW, oldH, width, height, kCellMapBytes, false);
    // A group covers groupSize by groupSize cells; without a size there are no groups, and the
    // division would fail.
    if (groupSize)
        crop(groupRecords, oldW / groupSize, oldH / groupSize, width / groupSize, height / groupSize,
             kGroupRecordBytes, false);
    // The separate counts have to follow the arrays by hand after each change of size.
    nodeCount = normalCount = nodeHeightCount = uint32_t(nodePositions.size());
    nodeByteCount = uint32_t(nodeBytes.size());
    // Asked for after the size has changed, so the origin is that of the smaller grid. From -64
    // with cells of 2 units, node 3 lies at -58. Heights are untouched, and both position arrays
    // get the same x and z.
    const float x0 = GridX0(), z0 = GridZ0();
    for (uint32_t z = 0; z <= height; ++z)
        for (uint32_t x = 0; x <= width; ++x)
        {
            const Vector3 at(x0 + float(x) * cellSize, 0.0f, z0 + float(z) * cellSize);
            nodePositions[NodeIndex(x, z)].x = snappedPositions[NodeIndex(x, z)].x = at.x;
            nodePositions[NodeIndex(x, z)].z = snappedPositions[NodeIndex(x, z)].z = at.z;
        }
    // The crop leaves cell records of an unexpected length alone, so they are made anew here
    // before the patches read them.
    if (cellRecords.size() != size_t(width) * height * kCellRecordBytes)
        AllocCellData();
    ResizePatchFlags();
    // Zones and patches are derived from the nodes and cells, so they are rebuilt after those have
    // their final places.
    BuildZones();
    RebuildAllPatches();
    ApplyNodeHeights();
}

GoFieldTable ZPTerrain::Fields()
{
    using T = ZPTerrain;
    // The order of the rows is the order of writing, and reading depends on it: the size must
    // precede the map data, the map data the octree heights, and a set's name the records that
    // refer to it. The table is built on the first call and shared by all terrains.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedCoords().Parses([](ZPIGObject& o, ZP_PARSER& parser) {
            // Position and rotation go through the setters and not straight into members, so the
            // object can react to the move.
            Vector3 p, r;
            ZPIGObject::ReadCoordinates(parser, p, r);
            o.SetPosition(p);
            o.SetRotation(r);
            return true;
        }),
        GoMemberField<&T::fuzzyEdge>(TKEY_FUZZY_EDGE, "fuzzy_edge", GoFieldKind::Flag)
            .Ends(';')
            .Named("FUZZYBRUSHEDGE"),
        GoMemberField<&T::nodeClipping>(TKEY_NODE_CLIPPING, "node_clipping", GoFieldKind::Flag).Ends(';'),
        GoSharedDwFlags().Reads([](ZPIGObject& o, const GoValue& v) { o.dwflags = uint32_t(v.i[0]); }),
        // A new process level puts the terrain in the scene list again.
        GoSharedPlvl().Reads([](ZPIGObject& o, const GoValue& v) {
            o.plvl = v.i[0];
            o.RemoveFromScene();
            o.AddToScene();
        }),
        // Written for the tools that read it; the reader steps over it.
        GoCustomField(TKEY_HILOWPARAMS, "hilowparams",
                      [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                          // Printed as signed numbers although the members are unsigned; the null
                          // reader of this row means that the values are not taken back.
                          const uint32_t* p = AsTerrain(o).hilowParams;
                          WriteFormattedLine(o, "hilowparams", 0, buffer, length, "%d,%d,%d,%d", int32_t(p[0]),
                                             int32_t(p[1]), int32_t(p[2]), int32_t(p[3]));
                      },
                      nullptr),
        GoCustomField(TKEY_SIZE, "size",
                      [](ZPIGObject& o, char*& buffer, uint32_t& length, ZPSceneReader*) {
                          // ReadSize takes these three values in the same order, with the cell
                          // size rounded to six decimals.
                          const ZPTerrain& t = AsTerrain(o);
                          WriteFormattedLine(o, "size", 0, buffer, length, "%d,%d,%f", int32_t(t.width),
                                             int32_t(t.height), double(t.cellSize));
                      },
                      ReadSize),
        GoMemberField<&T::brushSetName>(TKEY_BRUSH_SET, "brush_set", GoFieldKind::Quoted)
            .Ends(';')
            .Parses(ReadSetLine<&T::brushSetName, &T::LoadTerrainBrushSet>),
        GoMemberField<&T::cliffSetName>(TKEY_CLIFF_SET, "cliff_set", GoFieldKind::Quoted)
            .Ends(';')
            .Parses(ReadSetLine<&T::cliffSetName, &T::LoadCliffBrushSet>),
        GoMemberField<&T::stampSetName>(TKEY_STAMP_SET, "stamp_set", GoFieldKind::Quoted)
            .Ends(';')
            .Parses(ReadSetLine<&T::stampSetName, &T::LoadStampBrushSet>),
        GoMemberField<&T::geobrushSetName>(TKEY_GEOBRUSH_SET, "geobrush_set", GoFieldKind::Quoted)
            .Ends(';')
            .Parses([](ZPIGObject& o, ZP_PARSER& parser) {
                // Here the name is assigned before loading and whatever the result, so a set that
                // cannot be read keeps its name in the saved scene.
                ZPTerrain& t = AsTerrain(o);
                t.geobrushSetName = ReadQuoted(parser);
                t.LoadGeobrushSet(t.geobrushSetName.GetText());
                return true;
            }),
        GoSharedQuotedAttributes().Parses([](ZPIGObject& o, ZP_PARSER& parser) {
            CString attributeName = ReadQuoted(parser);
            CString value = ReadQuoted(parser);
            o.attributes.SetString(attributeName.GetText(), value.GetText());
            return true;
        }),
        GoValueField(TKEY_WALLS, "walls", GoFieldKind::Flag)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = AsTerrain(o).HasWalls() ? 1 : 0; })
            .Reads([](ZPIGObject& o, const GoValue&) { AsTerrain(o).blockRead.walls = true; })
            .Ends(';'),
        GoCustomField(TKEY_MAPDATA, "mapdata", WriteMapDataLines, ReadMapData),
        GoCustomField(TKEY_OCTREEHEIGHTDATA, "octreeheightdata", WriteOctreeHeights, ReadOctreeHeights),
        GoCustomField(TKEY_STAMP_DATA, "stamp_data", WriteStamps, ReadStamp),
        GoCustomField(TKEY_GEOBRUSH_DATA, "geobrush_data", WriteGeobrushRecords, ReadGeobrushRecords),
        GoCustomField(TKEY_OCTREEDATA, "octreedata", WriteOctreeData, ReadOctreeData),
        GoCustomField(TKEY_ATTR_NODE, "attr_node", WriteNodeAttributes, ReadNodeAttributeCell).Named("NODE_ATTR"),
        GoCustomField(TKEY_NATTR, "nattr", nullptr, ReadNodeAttribute),
        GoSharedBonesLink(true).Parses([](ZPIGObject& o, ZP_PARSER& parser) {
            // The link is resolved by the scene graph; when there is none, the text is kept on the
            // object so that it is not lost.
            CString link = ReadQuoted(parser);
            if (g_sceneGraph)
                g_sceneGraph->LinkBones(o.uid, link.GetText());
            else
                o.SetUserString(link.GetText());
            return true;
        }),
        // Read and dropped.
        GoCustomField(GOKEY_SECTOR, "sector", nullptr, SkipInt),
        GoCustomField(TKEY_NODE_MATERIALS_NUM, "node_materials_num", nullptr, SkipInt),
    };
    return rows;
}

bool ZPTerrain::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    // Comes first because the tokens below are recognised by the words registered here.
    RegisterKeywords(parser);
    // Records kept from an earlier read would otherwise be written into this scene as well.
    unreadGeobrushData.clear();
    // The name is optional; a token that is not a text belongs to the block and is given back.
    if (parser.GetToken() == STRING)
        name = parser.GetTokenText();
    else
    {
        name = "";
        parser.UngetToken();
    }
    // A null uid means that the caller has none to give, and the object keeps its own.
    if (!newUid.IsNull())
        uid = newUid;
    AddToScene();
    // Both start at zero so that a block without these words does not inherit the values of an
    // earlier read.
    nodeClipping = 0;
    fuzzyEdge = 0;
    blockRead = BlockReadState();

    // A terrain without a block is still completed, so that it has patches and an octree like the
    // others.
    if (parser.GetToken() != BLOCK_IN)
    {
        parser.UngetToken();
        CompleteRead(blockRead.walls, blockRead.heightsRead, blockRead.octreeRead);
        return true;
    }
    // The end tokens are tested beside the closing bracket, so a text that breaks off inside the
    // block ends the loop and does not run on for ever.
    for (int32_t token = parser.GetToken(); token != BLOCK_OUT && !pms::IsEndToken(token); token = parser.GetToken())
    {
        if (token == GOKEY_UID)
            ReadSharedKey(token, parser, links, reader);
        else if (token == GOKEY_CHILD)
        {
            // The children end the block; the terrain is made whole after
            // them, as a block without children would be.
            if (reader)
                reader->ReadSceneObjects(uid, parser, links, 0);
            // The child reader goes on to the end of the block, so no closing bracket is looked
            // for here. WriteToScript puts the children last to match.
            CompleteRead(blockRead.walls, blockRead.heightsRead, blockRead.octreeRead);
            return true;
        }
        else
            ReadGoField(Fields(), *this, token, parser);
    }
    CompleteRead(blockRead.walls, blockRead.heightsRead, blockRead.octreeRead);
    return true;
}

bool ZPTerrain::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Leaving the object out on purpose counts as success; false is kept for data that could not
    // be written.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "TERRAIN", buffer, length, true);
    // Cleared ahead of the rows, so a failure in an earlier save does not stop this one.
    blockWriteFailed = false;
    for (const GoField& row : Fields())
    {
        WriteGoField(row, *this, buffer, length, writer);
        // Stops at the first failure with the text so far still in the buffer, so the caller must
        // not take that text for a whole block.
        if (blockWriteFailed)
            return false;
    }
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const ZPUID child = children[i];
        // Tested before the word is written, so that a child that no longer exists leaves no trace
        // in the file.
        if (!g_objectRegistry || !g_objectRegistry->IsValid(child))
            continue;
        WriteText("\tchild ", buffer, length, 0);
        if (writer)
            writer->WriteChild(child, buffer, length);
    }
    // Closes the block opened by the header; ReadFromScript takes the bracket as the end of a
    // block without children.
    WriteText("}", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
