// The hex map's block of scene files: its own settings lines, the per-hex
// arrays as raw-data blocks, the object decode table that keeps the per-hex
// object indexes independent of the order of the configuration's object
// types, and the steps that follow reading the per-hex data.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_block.h"
#include "hexmap/zp_hexmap_settings.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_global_settings.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The map's own cloud layer: the old "clouds1" goes, and a cloud layer
// (type 41) is made when the scene holds none.
void EnsureHexmapCloudLayer(ZP_GEOMETRY* geometry)
{
    if (!g_sceneGraph || !geometry)
        return;
    ZPUID old;
    g_sceneGraph->FindObject(old, "clouds1", ZPUID());
    if (ZPIGObject::FromUid(old))
        g_sceneGraph->DeleteObject(old);
    CDynamicArray<ZPUID> all;
    g_sceneGraph->CollectSubtree(all, ZPUID(), 0, 0, 0);
    for (uint32_t i = 0; i < all.GetCount(); ++i)
        if (all[i].kind == 41 && ZPIGObject::FromUid(all[i]))
            return;
    ZPUID made;
    if (geometry->CreateObject("ZPGoClouds", made, "clouds"))
        if (ZPIGObject* clouds = ZPIGObject::FromUid(made))
            clouds->AddToScene();
}


bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

void Append(ZPIGObject& o, const std::string& text, char*& buffer, uint32_t& length)
{
    o.WriteText(text.c_str(), buffer, length, 0);
}

} // namespace

std::string HexBlockQuoted(const char* text)
{
    std::string out = "\"";
    for (const char* p = text ? text : ""; *p; ++p)
        out += *p == '"' ? '\'' : *p;
    out += '"';
    return out;
}

std::string HexBlockFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0)
    {
        out.resize(size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(size_t(n));
    }
    va_end(args);
    return out;
}

void HexBlockWriteRaw(ZPIGObject& o, const void* bytes, uint32_t count, char*& buffer, uint32_t& length)
{
    char head[6] = {'@', ' ', char(count & 0xFF), char((count >> 8) & 0xFF), char((count >> 16) & 0xFF),
                    char((count >> 24) & 0xFF)};
    o.WriteData(head, buffer, length, sizeof head);
    if (count)
        o.WriteData(bytes, buffer, length, count);
}

uint32_t HexBlockBytesLeft(const ZP_PARSER& parser)
{
    const char* at = parser.GetPosition();
    const char* end = parser.GetTextEnd();
    return at && end && end > at ? uint32_t(end - at) : 0;
}

// ---------------------------------------------------------------------------
// Writing

bool ZPHexmap::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteBlockText(buffer, length, writer, true);
    return true;
}

void ZPHexmap::WriteBlockText(char*& buffer, uint32_t& length, ZPSceneReader* writer, bool withCells)
{
    // The head keeps a blank and a bare line feed before its brace.
    Append(*this, "goclass \"ZPHexmap\" " + HexBlockQuoted(name.GetText()) + " \n{\r\n", buffer, length);
    WriteSharedLines(buffer, length);
    if (!waterFromSetting)
        Append(*this, HexBlockFormat("hex_waterlevel %f;", double(waterLevel)), buffer, length);
    WriteText("\r\n", buffer, length, 0);
    if (withCells)
        WriteCellBlocks(buffer, length);
    WriteGameContent(buffer, length);
    Append(*this, HexBlockFormat("borderwidth %f;\r\n", double(borderWidth)), buffer, length);
    if (showBorder)
        WriteText("showborder;\r\n", buffer, length, 0);
    if (showUnits)
        WriteText("showunits;\r\n", buffer, length, 0);
    if (fogOff)
        WriteText("ptoff;\r\n", buffer, length, 0);
    // The text id is one bare token: a blank or quote would split it.
    std::string id = missionNameId.GetText();
    for (char& c : id)
        if (c == '"' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';')
            c = '_';
    if (id.empty())
        id = "Mission_Name_ID";
    Append(*this, "MissionNameID " + id + ";\r\n", buffer, length);
    Append(*this, HexBlockFormat("BuildingsLevelCap %d;\r\n", buildingsLevelCap), buffer, length);
    Append(*this, HexBlockFormat("UnitsLevelCap %d;\r\n", unitsLevelCap), buffer, length);
    if (arenaGrassSet >= 0 && uint32_t(arenaGrassSet) < config.grassSets.GetCount())
        Append(*this, "arena_grass " + HexBlockQuoted(config.grassSets[uint32_t(arenaGrassSet)].name.GetText()) +
                          ";\r\n",
               buffer, length);
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
}

void ZPHexmap::WriteObjectDecodeTable(char*& buffer, uint32_t& length)
{
    const uint32_t types = config.objectTypes.GetCount();
    Append(*this, HexBlockFormat("object_decode_table %u \r\n", types), buffer, length);
    std::string names;
    for (uint32_t t = 0; t < types; ++t)
        names += HexBlockQuoted(config.objectTypes[t].name.GetText()) + " ";
    names += "\r\n";
    Append(*this, names, buffer, length);
}

void ZPHexmap::WriteCellBlocks(char*& buffer, uint32_t& length)
{
    const uint32_t count = cells.GetCount();
    Append(*this, HexBlockFormat("mapdata %u,%u \r\n", width, height), buffer, length);
    WriteObjectDecodeTable(buffer, length);
    std::string bytes;
    if (config.objectTypes.GetCount() < 255)
    {
        bytes.resize(count);
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = char(cells[i].objectType < 0 ? 0xFF : cells[i].objectType & 0xFF);
        WriteText("hex_objects \r\n", buffer, length, 0);
    }
    else
    {
        bytes.resize(size_t(count) * 2);
        for (uint32_t i = 0; i < count; ++i)
        {
            uint32_t v = cells[i].objectType < 0 ? 0xFFFFu : uint32_t(cells[i].objectType) & 0xFFFFu;
            bytes[2 * i] = char(v & 0xFF);
            bytes[2 * i + 1] = char(v >> 8);
        }
        WriteText("hex_objects_word \r\n", buffer, length, 0);
    }
    HexBlockWriteRaw(*this, bytes.data(), uint32_t(bytes.size()), buffer, length);
    bytes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = char(cells[i].paintSet & 0xFF);
    WriteText("hex_paintset \r\n", buffer, length, 0);
    HexBlockWriteRaw(*this, bytes.data(), count, buffer, length);
    bytes.resize(size_t(count) * 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = cells[i];
        bytes[4 * i] = char(c.tileA & 0xFF);
        bytes[4 * i + 1] = char(c.tileRotation & 0xFF);
        bytes[4 * i + 2] = char(c.tileColumn & 0xFF);
        bytes[4 * i + 3] = char(c.tileRow & 0xFF);
    }
    WriteText("hex_tiles \r\n", buffer, length, 0);
    HexBlockWriteRaw(*this, bytes.data(), uint32_t(bytes.size()), buffer, length);
    std::string sets = "\r\nhex_grass_sets ";
    for (const ZPHexGrassSet& set : config.grassSets)
        sets += HexBlockQuoted(set.name.GetText()) + " ";
    sets += ";\r\n";
    Append(*this, sets, buffer, length);
    bytes.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        bytes[i] = char(cells[i].grassSet < 0 ? 0xFF : cells[i].grassSet & 0xFF);
    WriteText("hex_grass \r\n", buffer, length, 0);
    HexBlockWriteRaw(*this, bytes.data(), count, buffer, length);
    WriteText("\r\n", buffer, length, 0);
    for (uint32_t i = 0; i < count; ++i)
        if (cells[i].objectAngle != cells[i].tileRotation)
            Append(*this, HexBlockFormat("obj_angle %u,%d \r\n", i, cells[i].objectAngle), buffer, length);
}

// ---------------------------------------------------------------------------
// Reading

void ZPHexmap::ReadObjectDecodeTable(const ZPHexmapConfig& config, ZP_PARSER& parser, CDynamicArray<int32_t>& out)
{
    out.RemoveAll();
    int32_t count = parser.GetInt();
    for (int32_t i = 0; i < count; ++i)
    {
        // Every name is at least one byte of the text: a count beyond what
        // is left stops at its end instead of growing the table.
        int32_t token = parser.GetToken();
        if (IsEnd(token))
        {
            LogWarning("object decode table cut at %d of %d names", i, count);
            break;
        }
        const char* name = parser.GetTokenText();
        int32_t found = -1;
        for (uint32_t t = 0; t < config.objectTypes.GetCount(); ++t)
            if (config.objectTypes[t].name.EqualNoCase(name))
            {
                found = int32_t(t);
                break;
            }
        out.Add(found);
    }
}

int32_t ZPHexmap::DecodeObjectIndex(int32_t saved, const CDynamicArray<int32_t>& table)
{
    if (saved == -1)
        return -1;
    if (table.IsEmpty())
        return saved;
    if (saved >= 0 && uint32_t(saved) < table.GetCount())
        return table[uint32_t(saved)];
    return -1;
}

bool ZPHexmap::AfterLoad(ZP_PARSER& parser)
{
    int32_t w = parser.GetInt();
    parser.GetToken();
    int32_t h = parser.GetInt();
    const uint64_t count = w >= 0 && h >= 0 ? uint64_t(w) * uint64_t(h) : 0;
    // The tile block holds four bytes a cell and must fit one raw block.
    if (w < 0 || h < 0 || count * 4 > PARSER_MAX_RAW_DATA)
    {
        LogWarning("mapdata %d,%d: the map is too large; its per-hex data is skipped", w, h);
        return false;
    }
    if (uint32_t(w) > HEX_MAP_MAX_SIDE || uint32_t(h) > HEX_MAP_MAX_SIDE)
    {
        LogWarning("mapdata %d,%d: a map side above %u cells is refused; its per-hex data is skipped", w, h,
                   HEX_MAP_MAX_SIDE);
        return false;
    }
    SetSize(uint32_t(w), uint32_t(h));
    const uint32_t n = uint32_t(count);
    CDynamicArray<int32_t> decode;
    if (parser.GetToken() == HEXKEY_OBJECT_DECODE_TABLE)
        ReadObjectDecodeTable(config, parser, decode);
    else
        parser.UngetToken();

    CDynamicArray<uint8_t> raw;
    int32_t token = parser.GetToken();
    if (token == HEXKEY_OBJECTS || token == HEXKEY_OBJECTS_WORD)
    {
        const bool word = token == HEXKEY_OBJECTS_WORD;
        if (!GoReadRawBlock(parser, raw) || raw.GetCount() != (word ? 2 * n : n))
            return false;
        for (uint32_t i = 0; i < n; ++i)
        {
            uint32_t v = word ? uint32_t(raw[2 * i]) | uint32_t(raw[2 * i + 1]) << 8 : raw[i];
            cells[i].objectType = v == (word ? 0xFFFFu : 0xFFu) ? -1 : int32_t(v);
        }
    }
    else
        parser.UngetToken();
    if (!decode.IsEmpty())
        for (ZPHexCell& c : cells)
            c.objectType = DecodeObjectIndex(c.objectType, decode);

    if (parser.GetToken() == HEXKEY_PAINTSET)
    {
        if (!GoReadRawBlock(parser, raw) || raw.GetCount() != n)
            return false;
        for (uint32_t i = 0; i < n; ++i)
            cells[i].paintSet = cells[i].loadedPaintSet = raw[i];
    }
    else
        parser.UngetToken();
    ApplySavedPaintSets();

    if (parser.GetToken() == HEXKEY_TILES)
    {
        if (!GoReadRawBlock(parser, raw) || raw.GetCount() != 4 * n)
            return false;
        for (uint32_t i = 0; i < n; ++i)
        {
            ZPHexCell& c = cells[i];
            c.tileA = raw[4 * i] == 0xFF ? -1 : raw[4 * i];
            c.tileRotation = raw[4 * i + 1] % 6;
            c.tileColumn = raw[4 * i + 2];
            c.tileRow = raw[4 * i + 3];
            c.objectAngle = c.tileRotation;
        }
    }
    else
        parser.UngetToken();

    CDynamicArray<int32_t> grassSets;
    if (parser.GetToken() == HEXKEY_GRASS_SETS)
    {
        while (parser.GetToken() == STRING)
        {
            int32_t found = -1;
            for (uint32_t s = 0; s < config.grassSets.GetCount(); ++s)
                if (config.grassSets[s].name.EqualNoCase(parser.GetTokenText()))
                    found = int32_t(s);
            grassSets.Add(found);
        }
    }
    else
        parser.UngetToken();

    if (parser.GetToken() == HEXKEY_GRASS)
    {
        if (!GoReadRawBlock(parser, raw))
            return false;
        for (uint32_t i = 0; i < n && i < raw.GetCount(); ++i)
            cells[i].grassSet = raw[i] < grassSets.GetCount() ? grassSets[raw[i]] : -1;
    }
    else
        parser.UngetToken();

    while (parser.GetToken() == HEXKEY_OBJ_ANGLE)
    {
        int32_t cell = parser.GetInt();
        parser.GetToken();
        int32_t angle = parser.GetInt();
        if (cell >= 0 && IsInside(uint32_t(cell)))
            cells[uint32_t(cell)].objectAngle = angle;
    }
    parser.UngetToken();
    RunStepsAfterLoading();
    return true;
}

void ZPHexmap::RunStepsAfterLoading()
{
    AssignWaterPaintSets();
    RebuildAllCellObjects();
    UpdateObjectTileClasses();
    RebuildAllPaintSetMeshes();
    // The fog textures, move-area overlay, ground quad, land effects, grass
    // and water wakes join here with their drawing.
    Rebuild();
    RebuildCellLinks();
    // The fog textures and the dark quad under the map.
    CreateFogTextures();
    BuildFogBorderQuad();
    RefreshCellObjects();
    CreateLandEffects();
}

void ZPHexmap::PublishString(const char* attributeName, const char* value)
{
    if (!g_graphics)
        return;
    GLOBALSETTINGS params;
    g_graphics->GetRenderParams(params);
    params.attributes.SetString(attributeName, value);
    g_graphics->SetRenderParams(params, false);
}

void ZPHexmap::PublishInt(const char* attributeName, int32_t value)
{
    if (!g_graphics)
        return;
    GLOBALSETTINGS params;
    g_graphics->GetRenderParams(params);
    params.attributes.SetInt(attributeName, value);
    g_graphics->SetRenderParams(params, false);
}

bool ZPHexmap::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                              ZPSceneReader* reader)
{
    if (parser.GetToken() == STRING)
        name = parser.GetTokenText();
    else
        parser.UngetToken();
    uid = newUid;
    selected = false;
    dwflags = (dwflags & ~GOFLAG_SELECTED) | GOFLAG_VISIBLE;
    AddToScene();
    // The scene draws the map's ground extras and its water through these.
    CreateRenderProxy(renderProxies[0], "HexmapProxyRender", 0, false);
    CreateRenderProxy(renderProxies[1], "HexmapWaterProxyRender", 1, true);
    ReleaseUnitModels();
    unitEntries.RemoveAll();
    readUnit = 0;
    readQuest = -1;
    readPartySize = 0;
    bool children = false;
    if (parser.GetToken() == BLOCK_IN)
    {
        for (int32_t token = parser.GetToken(); !IsEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
        {
            if (token == GOKEY_CHILD)
            {
                children = true;
                break;
            }
            switch (token)
            {
            case HEXKEY_MAPDATA:
                AfterLoad(parser);
                break;
            case HEXKEY_WATERLEVEL:
                waterLevel = parser.GetFloat();
                waterFromSetting = 0;
                break;
            case HEXKEY_SHOWBORDER:
                showBorder = 1;
                break;
            case HEXKEY_BORDERWIDTH:
                borderWidth = parser.GetFloat();
                break;
            case HEXKEY_SHOWUNITS:
                showUnits = 1;
                break;
            case HEXKEY_PTOFF:
                TurnFogOff();
                break;
            case HEXKEY_MISSION_NAME_ID:
                // A bare word keeps no text in the binary token form: the
                // parser's text would still be the previous string's.
                if (parser.GetToken() != STRING && parser.IsBinaryMode())
                    LogWarning("MissionNameID: the text id is not kept in a binary scene");
                else
                    missionNameId = parser.GetTokenText();
                PublishString("mission_name", missionNameId.GetText());
                break;
            case HEXKEY_BUILDINGS_LEVEL_CAP:
                buildingsLevelCap = parser.GetInt();
                PublishInt("building_level_cap", buildingsLevelCap);
                break;
            case HEXKEY_UNITS_LEVEL_CAP:
                unitsLevelCap = parser.GetInt();
                PublishInt("units_level_cap", unitsLevelCap);
                break;
            case HEXKEY_ARENA_GRASS:
            {
                CString set(parser.GetString());
                for (uint32_t s = 0; s < config.grassSets.GetCount(); ++s)
                    if (config.grassSets[s].name.EqualNoCase(set.GetText()))
                        arenaGrassSet = int32_t(s);
                if (arenaGrassSet == -1)
                    LogWarning("unknown grass set name : '%s'", set.GetText());
                break;
            }
            default:
                if (!ReadContentLine(token, parser))
                    ReadSharedKey(token, parser, links, reader);
                break;
            }
        }
    }
    else
        parser.UngetToken();
    CreateSpotSources();
    if (children && reader)
        reader->ReadSceneObjects(uid, parser, links, 0);
    // The setting turns the fog of war off as "ptoff" does.
    if (g_hexmapSettings.bNoMapFog != 0)
        TurnFogOff();
    // The caption pass in the colour that stands out over the map's fog.
    SetCaptionColour(CaptionColourForFog());
    SetAllCaptionFlags();
    EnsureHexmapCloudLayer(owner);
    // The unit records show their models unless a game loads or starts the
    // map, which makes the real units.
    if (!showUnits && !GameVariableIsOne("MRVGameLoading") && !GameVariableIsOne("MRVGameMapStart"))
        ShowUnits(true);
    return true;
}
