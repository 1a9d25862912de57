// The tile terrain's "terrain" block of the scene text: its keyword table,
// the reader (with the completion that makes the terrain whole) and the
// writer.
#include "terrain/zp_go_terrain.h"
#include "terrain/zp_pms_bytes.h"

#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

struct TerrainKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

const TerrainKeyword kTerrainKeywords[] = {
    {56, "uid", "UID"},
    {60, "child", "CHILD"},
    {55, "attr", "GOATTRIBUTE"},
    {54, "dwflags", "DWORDFLAGS"},
    {52, "sector", "SECTOR"},
    {53, "plvl", "PROCESS_LEVEL"},
    {57, "bonesuid", "BONESUID"},
    {58, "coords", "COORDINATES"},
    {332, "size", "SIZE"},
    {333, "tex_params", "TEX_PARAMS"},
    {334, "brush", "BRUSH"},
    {335, "brush_texture", "BRUSH_TEXTURE"},
    {153, "mapdata", "MAPDATA"},
    {336, "dispmap", "DISPLACEMENT_MAP"},
    {337, "disppower", "DISPLACEMENT_POWER"},
    {338, "normalmap", "NORMAL_MAP"},
    {339, "parent_brush", "PARENT_BRUSH"},
    {340, "colormaptype", "COLORMAPTYPE"},
    {220, "lightmap", "LIGHTMAP"},
    {341, "lmlvoffset", "LIGHTMAP_LVOFFSET"},
    {342, "attr_node", "NODE_ATTR"},
    {343, "nattr", "NATTR"},
    {344, "walls", "WALLS"},
    {345, "terrain_geometry", "TERRAIN_GEOMETRY"},
    {346, "terrain_layout", "TERRAIN_LAYOUT"},
    {347, "terrain_geometry_brush", "TERRAIN_GEOMETRY_BRUSH"},
    {348, "terrain_geometry_data", "TERRAIN_GEOMETRY_DATA"},
    {64, "boneslink", "BONESLINK"},
    {349, "shade_data_flag", "SHADE_DATA_FLAG"},
    {350, "brush_flags", "BRUSH_FLAGS"},
    {351, "brush_set", "BRUSH_SET"},
    {352, "node_material", "NODE_MATERIAL"},
    {353, "node_materials_num", "NODE_MATERIALS_NUM"},
    {356, "node_clipping", "NODE_CLIPPING"},
    {357, "hilowparams", "HILOWPARAMS"},
    {354, "cliff_set", "CLIFF_SET"},
    {355, "stamp_set", "STAMP_SET"},
    {362, "geobrush_set", "GEOBRUSH_SET"},
    {358, "octreeheightdata", "OCTREEHEIGHTDATA"},
    {129, "octreedata", "OCTREEDATA"},
    {359, "fuzzy_edge", "FUZZYBRUSHEDGE"},
    {360, "stamp_data", "STAMP_DATA"},
    {361, "geobrush_data", "GEOBRUSH_DATA"},
};

// The next token when it is a quoted text, else the empty text (the token
// given back).
CString ReadQuoted(ZP_PARSER& parser)
{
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
    const int32_t token = parser.GetToken();
    if (token != COMMA && token != SEPARATOR)
        parser.UngetToken();
}

} // namespace

void ZPTerrain::RegisterKeywords(ZP_PARSER& parser)
{
    for (const TerrainKeyword& k : kTerrainKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

void ZPTerrain::CompleteRead(bool walls, bool heightsRead, bool octreeRead)
{
    AllocPaintMaps();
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
    if (!octreeRead)
        BuildOctree(!heightsRead);
    PaintAllPatches();
    ResetDetailSlots();
    // Cliff pieces are not stored: they are built again from the group bytes.
    RebuildAllCliffs();
    RebuildAllGeobrushBatches();
    unplacedStamps.clear();
    for (const PendingStamp& stamp : pendingStamps)
        if (!PlaceStamp(stamp.brush, stamp.position))
            unplacedStamps.push_back(stamp);
    pendingStamps.clear();
    // The scene draws the terrain once it is read.
    RemoveFromScene();
    AddToScene();
}

void ZPTerrain::CropGrid(uint32_t oldW, uint32_t oldH)
{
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
        for (uint32_t z = 0; z < rows && z < oldRows; ++z)
            for (uint32_t x = 0; x < cols && x < oldCols; ++x)
                for (size_t b = 0; b < stride; ++b)
                    out[(x + size_t(z) * cols) * stride + b] = array[(x + size_t(z) * oldCols) * stride + b];
        array.swap(out);
    };
    crop(nodePositions, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(snappedPositions, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(nodeNormals, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(nodeHeights, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(nodeBytes, oldW + 1, oldH + 1, width + 1, height + 1, 1, false);
    crop(nodeMarks, oldW + 1, oldH + 1, width + 1, height + 1, 1, true);
    crop(cellRecords, oldW, oldH, width, height, kCellRecordBytes, false);
    crop(cellMap, oldW, oldH, width, height, kCellMapBytes, false);
    if (groupSize)
        crop(groupRecords, oldW / groupSize, oldH / groupSize, width / groupSize, height / groupSize,
             kGroupRecordBytes, false);
    nodeCount = normalCount = nodeHeightCount = uint32_t(nodePositions.size());
    nodeByteCount = uint32_t(nodeBytes.size());
    const float x0 = GridX0(), z0 = GridZ0();
    for (uint32_t z = 0; z <= height; ++z)
        for (uint32_t x = 0; x <= width; ++x)
        {
            const Vector3 at(x0 + float(x) * cellSize, 0.0f, z0 + float(z) * cellSize);
            nodePositions[NodeIndex(x, z)].x = snappedPositions[NodeIndex(x, z)].x = at.x;
            nodePositions[NodeIndex(x, z)].z = snappedPositions[NodeIndex(x, z)].z = at.z;
        }
    if (cellRecords.size() != size_t(width) * height * kCellRecordBytes)
        AllocCellData();
    ResizePatchFlags();
    BuildZones();
    RebuildAllPatches();
    ApplyNodeHeights();
}

bool ZPTerrain::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    RegisterKeywords(parser);
    unreadGeobrushData.clear();
    if (parser.GetToken() == STRING)
        name = parser.GetTokenText();
    else
    {
        name = "";
        parser.UngetToken();
    }
    if (!newUid.IsNull())
        uid = newUid;
    AddToScene();
    nodeClipping = 0;
    fuzzyEdge = 0;
    bool walls = false, heightsRead = false, octreeRead = false, sizeRead = false;
    int32_t attributeCell = -1;
    uint32_t pendingW = 0, pendingH = 0;
    float pendingCell = 0.0f;

    if (parser.GetToken() != BLOCK_IN)
    {
        parser.UngetToken();
        CompleteRead(walls, heightsRead, octreeRead);
        return true;
    }
    for (int32_t token = parser.GetToken(); token != BLOCK_OUT && !pms::IsEndToken(token); token = parser.GetToken())
    {
        switch (token)
        {
        case GOKEY_UID:
        {
            const int32_t serial = parser.GetInt();
            const int32_t object = parser.GetInt();
            GoLinkRecord& record = links.AddNew();
            record.object = uid;
            record.saved = ZPUID(0xFFFFFFFFu, uint32_t(object), uint32_t(serial), 0xFFFFFFFFu);
            break;
        }
        case GOKEY_COORDINATES:
        {
            Vector3 p, r;
            ReadCoordinates(parser, p, r);
            SetPosition(p);
            SetRotation(r);
            break;
        }
        case GOKEY_PROCESS_LEVEL:
            plvl = parser.GetInt();
            RemoveFromScene();
            AddToScene();
            break;
        case GOKEY_DWORDFLAGS: dwflags = uint32_t(parser.GetInt()); break;
        case GOKEY_GOATTRIBUTE:
        {
            CString attributeName = ReadQuoted(parser);
            CString value = ReadQuoted(parser);
            attributes.SetString(attributeName.GetText(), value.GetText());
            break;
        }
        case GOKEY_SECTOR:
        case TKEY_NODE_MATERIALS_NUM: parser.GetInt(); break;
        case GOKEY_BONESLINK:
        {
            CString link = ReadQuoted(parser);
            if (g_sceneGraph)
                g_sceneGraph->LinkBones(uid, link.GetText());
            else
                SetUserString(link.GetText());
            break;
        }
        case TKEY_SIZE:
        {
            const int32_t w = parser.GetInt();
            SkipSeparator(parser);
            const int32_t h = parser.GetInt();
            SkipSeparator(parser);
            const float c = parser.GetFloat();
            // Sizes that no grid can have are refused before any array is
            // made for them.
            if (w < 0 || h < 0 || w > int32_t(kTerrainMaxCells) || h > int32_t(kTerrainMaxCells) || !(c == c))
            {
                LogError("Terrain block: size %d x %d refused", w, h);
                sizeRead = false;
                break;
            }
            pendingW = uint32_t(w);
            pendingH = uint32_t(h);
            pendingCell = c;
            sizeRead = true;
            break;
        }
        case TKEY_MAPDATA:
            parser.GetToken();
            if (!sizeRead)
            {
                LogError("Terrain block: map data without an earlier size refused");
                break;
            }
            CreateGrid(&parser, pendingCell, pendingW, pendingH);
            break;
        case TKEY_ATTR_NODE:
            attributeCell = parser.GetInt();
            SkipSeparator(parser);
            SetNodeAttributes(attributeCell, true);
            break;
        case TKEY_NATTR:
        {
            CString attributeName = ReadQuoted(parser);
            CString value = ReadQuoted(parser);
            SkipSeparator(parser);
            if (ZP_ATTRIBUTES* list = GetNodeAttributes(attributeCell))
                list->SetString(attributeName.GetText(), value.GetText());
            break;
        }
        case TKEY_WALLS: walls = true; break;
        case TKEY_BRUSH_SET:
        case TKEY_CLIFF_SET:
        case TKEY_STAMP_SET:
        {
            // A set that cannot be read keeps its name, so that saving the
            // scene does not drop it.
            const CString file = ReadQuoted(parser);
            CString& setName = token == TKEY_BRUSH_SET   ? brushSetName
                               : token == TKEY_CLIFF_SET ? cliffSetName
                                                         : stampSetName;
            const bool read = token == TKEY_BRUSH_SET   ? LoadTerrainBrushSet(file.GetText())
                              : token == TKEY_CLIFF_SET ? LoadCliffBrushSet(file.GetText())
                                                        : LoadStampBrushSet(file.GetText());
            if (!read)
            {
                if (file.GetText()[0])
                    LogError("terrain set file not read: %s", file.GetText());
                setName = file;
            }
            break;
        }
        case TKEY_GEOBRUSH_SET:
            geobrushSetName = ReadQuoted(parser);
            LoadGeobrushSet(geobrushSetName.GetText());
            break;
        case TKEY_NODE_CLIPPING: nodeClipping = 1; break;
        case TKEY_FUZZY_EDGE: fuzzyEdge = 1; break;
        case TKEY_OCTREEHEIGHTDATA:
            parser.GetToken();
            if (parser.GetToken() != RAWDATA)
            {
                parser.UngetToken();
                break;
            }
            if (!snappedPositions.empty() && parser.GetTokenLength() == snappedPositions.size() * 4)
            {
                const auto* bytes = reinterpret_cast<const uint8_t*>(parser.GetTokenText());
                for (size_t n = 0; n < snappedPositions.size(); ++n)
                {
                    const uint32_t bits = uint32_t(bytes[n * 4]) | uint32_t(bytes[n * 4 + 1]) << 8 |
                                          uint32_t(bytes[n * 4 + 2]) << 16 | uint32_t(bytes[n * 4 + 3]) << 24;
                    std::memcpy(&snappedPositions[n].y, &bits, 4);
                }
            }
            heightsRead = true;
            break;
        case TKEY_OCTREEDATA:
            parser.GetToken();
            if (parser.GetToken() != RAWDATA)
            {
                parser.UngetToken();
                break;
            }
            if (octree.BuildCollision(reinterpret_cast<const uint8_t*>(parser.GetTokenText()),
                                      parser.GetTokenLength()))
                octreeRead = true;
            break;
        case TKEY_STAMP_DATA:
        {
            const int32_t brush = parser.GetInt();
            float p[3];
            for (float& v : p)
            {
                SkipSeparator(parser);
                v = parser.GetFloat();
            }
            SkipSeparator(parser);
            // Stamps are placed once the grid and its patches exist.
            pendingStamps.push_back({brush, Vector3(p[0], p[1], p[2])});
            break;
        }
        case TKEY_GEOBRUSH_DATA:
        {
            const int32_t entry = parser.GetInt();
            SkipSeparator(parser);
            const int32_t n = parser.GetInt();
            parser.GetToken();
            if (parser.GetToken() != RAWDATA)
            {
                parser.UngetToken();
                break;
            }
            // A count that does not match the bytes, or an entry the set does
            // not hold, leaves the entries as they are.
            const auto* bytes = reinterpret_cast<const uint8_t*>(parser.GetTokenText());
            const size_t byteCount = size_t(parser.GetTokenLength());
            if (n < 0 || !bytes || byteCount != size_t(n) * kGeobrushNodeBytes)
                break;
            // Records of an entry the set does not hold are kept as read and
            // written back, so that saving the scene loses none.
            if (!ReadGeobrushData(entry, uint32_t(n), bytes, byteCount) && n > 0 && entry >= 0)
                unreadGeobrushData.push_back({entry, std::vector<uint8_t>(bytes, bytes + byteCount)});
            break;
        }
        case GOKEY_CHILD:
            // The children end the block; the terrain is made whole after
            // them, as a block without children would be.
            if (reader)
                reader->ReadSceneObjects(uid, parser, links, 0);
            CompleteRead(walls, heightsRead, octreeRead);
            return true;
        default: break;
        }
    }
    CompleteRead(walls, heightsRead, octreeRead);
    return true;
}

bool ZPTerrain::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "TERRAIN %s \n{", Quoted(name).c_str());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    Vector3 p, r;
    GetPosition(p);
    GetRotation(r);
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(p.x), double(p.y), double(p.z), double(r.x),
              double(r.y), double(r.z));
    if (fuzzyEdge)
        WriteLine(buffer, length, "\tfuzzy_edge;");
    if (nodeClipping)
        WriteLine(buffer, length, "\tnode_clipping;");
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    if (plvl != -1)
        WriteLine(buffer, length, "\tplvl %d", plvl);
    WriteLine(buffer, length, "\thilowparams %d,%d,%d,%d", int32_t(hilowParams[0]), int32_t(hilowParams[1]),
              int32_t(hilowParams[2]), int32_t(hilowParams[3]));
    WriteLine(buffer, length, "\tsize %d,%d,%f", int32_t(width), int32_t(height), double(cellSize));
    WriteLine(buffer, length, "\tbrush_set %s;", Quoted(brushSetName).c_str());
    WriteLine(buffer, length, "\tcliff_set %s;", Quoted(cliffSetName).c_str());
    WriteLine(buffer, length, "\tstamp_set %s;", Quoted(stampSetName).c_str());
    WriteLine(buffer, length, "\tgeobrush_set %s;", Quoted(geobrushSetName).c_str());
    for (int32_t i = 0; i < attributes.GetCount(); ++i)
        if (const ZP_ATTRIBUTE* item = attributes.GetAt(i))
            WriteLine(buffer, length, "\tattr %s %s", Quoted(item->name).c_str(), Quoted(item->text).c_str());
    if (HasWalls())
        WriteLine(buffer, length, "\twalls;");
    WriteText("\tmapdata;", buffer, length, 0);
    WriteMapData(buffer, length);
    if (!snappedPositions.empty())
    {
        WriteText("\toctreeheightdata;", buffer, length, 0);
        std::vector<uint8_t> run(6 + snappedPositions.size() * 4);
        const uint32_t count = uint32_t(snappedPositions.size() * 4);
        run[0] = 0x40;
        run[1] = 0x20;
        for (int b = 0; b < 4; ++b)
            run[2 + size_t(b)] = uint8_t(count >> (8 * b));
        for (size_t n = 0; n < snappedPositions.size(); ++n)
        {
            uint32_t bits;
            std::memcpy(&bits, &snappedPositions[n].y, 4);
            for (int b = 0; b < 4; ++b)
                run[6 + n * 4 + size_t(b)] = uint8_t(bits >> (8 * b));
        }
        if (!WriteData(run.data(), buffer, length, uint32_t(run.size())))
            return false;
    }
    auto writeStamp = [&](int32_t brush, const Vector3& p) {
        char line[256];
        std::snprintf(line, sizeof line, "\tstamp_data %d,%f,%f,%f;", brush, double(p.x), double(p.y), double(p.z));
        WriteText(line, buffer, length, 0);
    };
    for (const auto& stamp : stamps)
        writeStamp(int32_t(stamp->brushIndex), stamp->position);
    for (const PendingStamp& stamp : unplacedStamps)
        writeStamp(stamp.brush, stamp.position);
    for (uint32_t i = 0; i < geobrushLibrary.GetCount(); ++i)
    {
        const GeobrushEntry& entry = *geobrushLibrary.Get(i);
        if (entry.nodes.empty())
            continue;
        char line[64];
        std::snprintf(line, sizeof line, "\tgeobrush_data %d,%d;", int32_t(i), int32_t(entry.nodes.size()));
        WriteText(line, buffer, length, 0);
        const uint32_t count = uint32_t(entry.nodes.size() * kGeobrushNodeBytes);
        std::vector<uint8_t> run(6 + size_t(count));
        run[0] = 0x40;
        run[1] = 0x20;
        for (int b = 0; b < 4; ++b)
            run[2 + size_t(b)] = uint8_t(count >> (8 * b));
        for (size_t k = 0; k < entry.nodes.size(); ++k)
            WriteGeobrushNode(*entry.nodes[k], &run[6 + k * kGeobrushNodeBytes]);
        if (!WriteData(run.data(), buffer, length, uint32_t(run.size())))
            return false;
    }
    for (const UnreadGeobrushData& kept : unreadGeobrushData)
    {
        // An entry the set has come to hold writes its own records.
        if (geobrushLibrary.Get(kept.entry))
            continue;
        char line[64];
        std::snprintf(line, sizeof line, "\tgeobrush_data %d,%d;", kept.entry,
                      int32_t(kept.bytes.size() / kGeobrushNodeBytes));
        WriteText(line, buffer, length, 0);
        std::vector<uint8_t> run(6 + kept.bytes.size());
        run[0] = 0x40;
        run[1] = 0x20;
        for (int b = 0; b < 4; ++b)
            run[2 + size_t(b)] = uint8_t(uint32_t(kept.bytes.size()) >> (8 * b));
        std::copy(kept.bytes.begin(), kept.bytes.end(), run.begin() + 6);
        if (!WriteData(run.data(), buffer, length, uint32_t(run.size())))
            return false;
    }
    if (octree.header.triangleCount > 0)
    {
        WriteText("\toctreedata;", buffer, length, 0);
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (octree.SerializeData(data, size))
            WriteData(data, buffer, length, size);
        std::free(data);
    }
    for (int32_t k = 0; k < GetNodeAttributeCount(); ++k)
    {
        const int32_t cell = GetNodeAttributeCell(k);
        ZP_ATTRIBUTES* list = GetNodeAttributes(cell);
        if (!list)
            continue;
        WriteLine(buffer, length, "\tattr_node %d;", cell);
        for (int32_t i = 0; i < list->GetCount(); ++i)
            if (const ZP_ATTRIBUTE* item = list->GetAt(i))
                WriteLine(buffer, length, "\tnattr %s %s;", Quoted(item->name).c_str(), Quoted(item->text).c_str());
    }
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink %s", Quoted(bonesLink).c_str());
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const ZPUID child = children[i];
        if (!g_objectRegistry || !g_objectRegistry->IsValid(child))
            continue;
        WriteText("\tchild ", buffer, length, 0);
        if (writer)
            writer->WriteChild(child, buffer, length);
    }
    WriteText("}", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
