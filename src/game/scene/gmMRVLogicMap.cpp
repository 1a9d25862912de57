// The logic map's layers and the per-hex owners taken from the painted land
// (the land-kind table is the hex map's).

#include "game/scene/gmMRVLogicMap.h"

#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_map.h"
#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_config.h"

#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "hexmap/zp_hexgraph.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Works out which race holds each hex and paints the hex map to match. Units and towns are land
// sources that flood outwards to their radius, and each race layer keeps the smallest distance per
// hex, with 255 for land out of reach. PaintLand gives a hex to the layer with the lowest value.
// Each turn UpdateTurn refreshes the sources, widens them, ages the strengths by one and calls
// Recompute, so land without a source slowly fades. AttachHexmap must run before the layers are
// made, because they take their length from hexCount.
const char* const kRaceNames[] = {"neutral", "empire", "elves", "legions", "dwarves", "undead"};

// Land spreads over land and water alike but stops at blocked hexes.
constexpr uint32_t kLandFloodQuery = 0x2030;
constexpr int32_t kLevelCount = 16;

// A setting per level, filled in on first use. The format makes the variable's name from the
// level, and read stops a second lookup.
struct LandRadiusTable
{
    const char* format;
    int32_t values[kLevelCount];
    bool read;
};

// Only the first levels are written out; the language sets the rest of the 16 values to 0. A guard
// of level 4 therefore has a radius of 0 unless the settings give one.
LandRadiusTable s_guardMax{"GuardMaxLandRadius%d", {0, 16, 24, 32}, false};
LandRadiusTable s_townMax{"TownMaxLandRadius%d", {32, 16, 20, 24, 28, 32}, false};

// A missing level keeps the value of the level read before it; before the
// first level read it keeps its built-in value.
void ReadLandRadiusTable(LandRadiusTable& table)
{
    if (table.read)
        return;
    // Set before the lookup, so the table is read once even when the kernel is not there yet; the
    // built-in values then stay until ForgetLandRadiusTables.
    table.read = true;
    bool anyRead = false;
    int32_t previous = 0;
    for (int32_t level = 0; level < kLevelCount; ++level)
    {
        char name[40];
        std::snprintf(name, sizeof name, table.format, level);
        bool found = false;
        const int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
        if (found)
        {
            // A negative setting counts as 0. If only level 1 of the town table is set, to 18,
            // level 0 keeps its built-in 32 and levels 1 to 15 all become 18.
            table.values[level] = value < 0 ? 0 : value;
            anyRead = true;
            previous = table.values[level];
        }
        else if (anyRead)
            table.values[level] = previous;
    }
}

// A negative level gives 0, which UpdateVisibility takes as no land; a level above 15 uses the
// entry for 15.
int32_t LandRadiusOf(LandRadiusTable& table, int32_t level)
{
    if (level < 0)
        return 0;
    ReadLandRadiusTable(table);
    return table.values[level < kLevelCount ? level : kLevelCount - 1];
}

int32_t StartRadius(const char* name)
{
    const int32_t value = TownIntSetting(name, 3);
    return value < 0 ? 0 : value;
}

// A capital uses entry 0 whatever its level. With the built-in table that is 32, against 16 for an
// ordinary town of level 1.
int32_t TownLevelForRadius(const MRVTOWN& town)
{
    return town.capital ? 0 : int32_t(town.level);
}

// Without a description the level is -1, and LandRadiusOf turns that into a radius of 0.
int32_t UnitLevelForRadius(const MRVUNIT& unit)
{
    return unit.desc ? unit.desc->level : -1;
}

// Kinds 0 to 5 may be repainted by PaintLand; a hex of any other kind keeps its paint whoever owns
// it.
bool IsPaintableKind(int32_t kind)
{
    return kind >= 0 && kind <= 5;
}

bool IsLogicMapEnd(int32_t token)
{
    return token == BLOCK_OUT || token == TOKEN_END || token == END_OF_DATA;
}

void LogicMapError(int line)
{
    LogError("ERROR: %s, %d", "gmMRVLogicMap", line);
}

} // namespace

// The index in kRaceNames is the race id. The name demons is a second name for id 3, which is
// written back as legions. A null or unknown name gives -1, and callers must test for it before
// using the id.
int32_t RaceIdFromName(const char* name)
{
    if (!name)
        return -1;
    for (int32_t i = 0; i < 6; ++i)
        if (strcasecmp(name, kRaceNames[i]) == 0)
            return i;
    return strcasecmp(name, "demons") == 0 ? 3 : -1;
}

const char* RaceNameFromId(int32_t race)
{
    return race >= 0 && race < 6 ? kRaceNames[race] : "neutral";
}

int32_t GMMRV_LOGIC_MAP::FindLandKindByName(const char* name)
{
    return GameLandKinds::FindLandKindByName(name);
}

int32_t GMMRV_LOGIC_MAP::LandLayerToRace(int32_t kind)
{
    return GameLandKinds::LandLayerToRace(kind);
}

int32_t GMMRV_LOGIC_MAP::RaceToLandLayer(int32_t race)
{
    return GameLandKinds::RaceToLandLayer(race);
}

GMMRV_LOGIC_MAP::GMMRV_LOGIC_MAP() = default;
GMMRV_LOGIC_MAP::~GMMRV_LOGIC_MAP() = default;

void GMMRV_LOGIC_MAP::Reset()
{
    hexmapId = ZPUID();
    hexmap = nullptr;
    layers.clear();
    spare.RemoveAll();
    owner.RemoveAll();
    best.RemoveAll();
    width = height = hexCount = 0;
    sources.clear();
}

// Sizes the per-hex arrays to the map and takes the first owners from its paint. The layers and
// sources are not touched, so layers made for a map of another size do not fit afterwards. A null
// map resets everything and returns false.
bool GMMRV_LOGIC_MAP::AttachHexmap(ZPHexmap* map)
{
    if (!map)
    {
        Reset();
        return false;
    }
    hexmapId = map->uid;
    hexmap = map;
    width = int32_t(map->width);
    height = int32_t(map->height);
    hexCount = width * height;
    spare.RemoveAll();
    owner.RemoveAll();
    best.RemoveAll();
    for (int32_t hex = 0; hex < hexCount; ++hex)
    {
        spare.Add(0);
        const int32_t kind = uint32_t(hex) < map->GetCellCount() ? map->GetCell(uint32_t(hex)).paintSet : 0;
        // At this point owner holds race ids, while PaintLand later stores layer indexes in it.
        // The two agree as long as the layers stand in the order of the race ids, which is the
        // order CreateRaceLayers makes them in when the list is empty.
        owner.Add(uint8_t(LandLayerToRace(kind)));
        best.Add(255);
    }
    return true;
}

// Returns the race's layer and creates it if there is none, so even a lookup can add a layer. A
// new one goes to the end of the list with every hex at 255. The layers are held by pointer, so a
// returned layer stays valid when others are added. Only an unknown name gives null.
MRVRACELAYER* GMMRV_LOGIC_MAP::GetRaceLayer(const char* raceName)
{
    const int32_t race = RaceIdFromName(raceName);
    if (race < 0)
        return nullptr;
    for (const auto& layer : layers)
        if (layer->race == race)
            return layer.get();
    auto layer = std::make_unique<MRVRACELAYER>();
    layer->race = race;
    for (int32_t hex = 0; hex < hexCount; ++hex)
        layer->strength.Add(255);
    layers.push_back(std::move(layer));
    return layers.back().get();
}

void GMMRV_LOGIC_MAP::CreateRaceLayers()
{
    neutralColour = 0xFF000000u;
    // The order of this table sets the index of each layer, and ties in PaintLand go to the lower
    // index. Keep it in the order of the race ids, since GetHexOwner reads the stored index as a
    // race id.
    const struct
    {
        const char* name;
        uint32_t colour;
    } colours[] = {{"neutral", 0xFF000000u}, {"empire", 0xFF00FF00u},  {"elves", 0xFFFFFF00u},
                   {"demons", 0xFFFF0000u},  {"dwarves", 0xFFFFFFFFu}, {"undead", 0xFF00FF00u}};
    for (const auto& entry : colours)
        if (MRVRACELAYER* layer = GetRaceLayer(entry.name))
            layer->colour = entry.colour;
}

const char* GMMRV_LOGIC_MAP::GetHexOwner(int32_t hex) const
{
    if (hex < 0 || hex >= hexCount || uint32_t(hex) >= owner.GetCount())
        return "neutral";
    return RaceNameFromId(owner[uint32_t(hex)]);
}

// Registers a unit or town with its starting radius and, if its hex can be seen, spreads its land
// at once. An older entry for the same id is switched off first, so one object does not feed two
// active sources. A valid object that is neither unit nor town only has its old entry switched
// off. The result is false only when the id belongs to nothing.
bool GMMRV_LOGIC_MAP::AddLandSource(const ZPUID& id)
{
    MRVUNIT* unit = MRVUNIT::FromId(id);
    MRVTOWN* town = unit ? nullptr : MRVTOWN::FromId(id);
    if (!unit && !town && !(g_objectRegistry && g_objectRegistry->IsValid(id)))
        return false;
    for (MRVLANDSOURCE& source : sources)
        if (source.id == id)
            source.active = false;
    if (!unit && !town)
        return true;
    MRVLANDSOURCE source;
    source.id = id;
    const MRVRACELAYER* layer = GetRaceLayer(unit ? unit->side.GetText() : town->owner.GetText());
    source.race = layer ? layer->race : 0;
    source.hex = unit ? unit->hex : town->hex;
    source.radius = StartRadius(unit ? "GuardStartLandRadius" : "TownStartLandRadius");
    // A new guard also retires sources left on its hex by objects that no longer exist. The
    // entries are only marked here; UpdateTurn takes them out of the list.
    if (unit)
        for (MRVLANDSOURCE& other : sources)
            if (other.hex == source.hex && !(g_objectRegistry && g_objectRegistry->IsValid(other.id)))
                other.active = false;
    sources.push_back(source);
    // While loading, or on an unexplored or hidden hex, the source is recorded but nothing is
    // painted yet. It takes effect at the next Recompute.
    if (!hexmap || IsLoading() || source.hex < 0 || source.hex >= hexCount ||
        uint32_t(source.hex) >= hexmap->GetCellCount() || !hexmap->GetCell(uint32_t(source.hex)).explored)
        return true;
    if (SceneGame* game = GetSceneGame(); game && game->WorldMap().IsHexHidden(source.hex))
        return true;
    if (FloodFrom(source.hex, source.radius))
    {
        const HexGraph& graph = hexmap->graph;
        // Weakens the existing strengths around the new source by one. Recompute then brings back
        // the values that active sources still support, so only land without such support loses
        // ground.
        for (uint32_t cell : graph.reached)
            if (cell < uint32_t(hexCount))
                for (const auto& layer : layers)
                    if (layer->strength[cell] < 255)
                        ++layer->strength[cell];
    }
    Recompute();
    return true;
}

// Copies hex and race afresh from the live objects, since units move and towns change hands. An
// unknown side counts as race 0. A removed unit is frozen: it stays in the list but spreads no
// land, and it can come back when it is no longer removed.
void GMMRV_LOGIC_MAP::UpdateLandSources()
{
    for (MRVLANDSOURCE& source : sources)
    {
        if (!source.active)
            continue;
        if (MRVUNIT* unit = MRVUNIT::FromId(source.id))
        {
            source.hex = unit->hex;
            const int32_t race = RaceIdFromName(unit->side.GetText());
            source.race = race < 0 ? 0 : race;
            source.id = unit->id;
            source.frozen = unit->removed;
        }
        else if (MRVTOWN* town = MRVTOWN::FromId(source.id))
        {
            source.hex = town->hex;
            const int32_t race = RaceIdFromName(town->owner.GetText());
            source.race = race < 0 ? 0 : race;
            source.id = town->ownId;
        }
        else
            source.active = false;
    }
}

int32_t GMMRV_LOGIC_MAP::GuardMaxLandRadius(int32_t level)
{
    return LandRadiusOf(s_guardMax, level);
}

int32_t GMMRV_LOGIC_MAP::TownMaxLandRadius(int32_t level)
{
    return LandRadiusOf(s_townMax, level);
}

// Puts back the built-in values as well as the read flag, so that settings read earlier do not
// linger in levels the new settings leave out.
void GMMRV_LOGIC_MAP::ForgetLandRadiusTables()
{
    s_guardMax = LandRadiusTable{"GuardMaxLandRadius%d", {0, 16, 24, 32}, false};
    s_townMax = LandRadiusTable{"TownMaxLandRadius%d", {32, 16, 20, 24, 28, 32}, false};
}

// The strengths are aged before Recompute, which can only lower them: a hex within reach of a
// source drops back to its distance, while one out of reach ends the turn one higher. During
// loading only the sources are refreshed.
void GMMRV_LOGIC_MAP::UpdateTurn()
{
    UpdateLandSources();
    if (IsLoading())
        return;
    for (size_t i = 0; i < sources.size();)
    {
        MRVLANDSOURCE& source = sources[i];
        if (!source.active)
        {
            // The last source takes the place and is looked at next.
            source = sources.back();
            sources.pop_back();
            // The index stays as it is, because the entry moved into this place has not been
            // looked at yet.
            continue;
        }
        if (MRVTOWN* town = MRVTOWN::FromId(source.id))
        {
            if (!town->locked)
            {
                // Grows by one each turn up to the maximum for the level. An ordinary town of
                // level 2 with the built-in 20 goes from 20 to 21 and is set back to 20. A locked
                // town does not grow.
                ++source.radius;
                if (town->profile && source.radius > TownMaxLandRadius(TownLevelForRadius(*town)))
                    source.radius = TownMaxLandRadius(TownLevelForRadius(*town));
            }
        }
        else if (MRVUNIT* unit = MRVUNIT::FromId(source.id))
        {
            ++source.radius;
            if (unit->desc && source.radius > GuardMaxLandRadius(UnitLevelForRadius(*unit)))
                source.radius = GuardMaxLandRadius(UnitLevelForRadius(*unit));
        }
        ++i;
    }
    for (const auto& layer : layers)
        for (uint8_t& strength : layer->strength)
            if (strength < 255)
                ++strength;
    Recompute();
}

bool GMMRV_LOGIC_MAP::IsLoading() const
{
    return missionLoading || ZPHexmap::GameVariableIsOne("MRVGameLoading");
}

// Leaves its result in the hex map's graph, in reached and the distances, so callers must use it
// before the next flood. It returns false without flooding when there is no map, the hex is
// outside the graph or the radius is negative.
bool GMMRV_LOGIC_MAP::FloodFrom(int32_t hex, int32_t radius)
{
    if (!hexmap || hex < 0 || uint32_t(hex) >= hexmap->graph.GetNodes().GetCount() || radius < 0)
        return false;
    hexmap->graph.FloodFill(uint32_t(hex), HEX_NO_CELL, uint32_t(radius), kLandFloodQuery);
    return true;
}

// Floods once for every active source of each layer's race and keeps the smaller value per hex,
// then paints and reports. It does not raise a strength, so a source that has gone leaves its mark
// until the turns age it away.
void GMMRV_LOGIC_MAP::Recompute()
{
    if (hexCount <= 0 || owner.GetCount() != uint32_t(hexCount))
        return;
    for (const auto& layer : layers)
        for (const MRVLANDSOURCE& source : sources)
        {
            if (!source.active || source.frozen || source.race != layer->race || !FloodFrom(source.hex, source.radius))
                continue;
            const HexGraph& graph = hexmap->graph;
            for (uint32_t cell : graph.reached)
            {
                const uint32_t distance = graph.GetDistance(cell);
                // The cast loses nothing: the distance is below a stored byte, so it is 254 at
                // most.
                if (cell < layer->strength.GetCount() && distance < layer->strength[cell])
                    layer->strength[cell] = uint8_t(distance);
            }
        }
    PaintLand();
    FireLandNumbers();
}

// Sends each layer's share of the map in whole percent, rounded down: 333 hexes of 1200 give 27.
// It compares owner with the layer index, so it has to run after PaintLand has stored indexes
// there.
void GMMRV_LOGIC_MAP::FireLandNumbers()
{
    SceneGame* game = GetSceneGame();
    if (!game || hexCount <= 0)
        return;
    for (uint32_t i = 0; i < layers.size(); ++i)
    {
        uint32_t count = 0;
        for (uint8_t hexOwner : owner)
            if (hexOwner == i)
                ++count;
        game->SendScriptEvent(RaceNameFromId(layers[i]->race), "", "Land Number",
                              int32_t(count * 100u / uint32_t(hexCount)));
    }
}

// Picks the owner of every hex, then paints the map in one go.
void GMMRV_LOGIC_MAP::PaintLand()
{
    if (owner.GetCount() != uint32_t(hexCount) || best.GetCount() != uint32_t(hexCount))
        return;
    for (int32_t hex = 0; hex < hexCount; ++hex)
        best[uint32_t(hex)] = 255;
    for (uint32_t i = 0; i < layers.size(); ++i)
    {
        const CDynamicArray<uint8_t>& strength = layers[i]->strength;
        // The comparison is strict, so on equal strength the layer with the lower index wins. With
        // strengths 4 and 4 the earlier layer keeps the hex. A hex at 255 in every layer is not
        // written, so it keeps the owner it had.
        for (uint32_t hex = 0; hex < uint32_t(hexCount) && hex < strength.GetCount(); ++hex)
            if (strength[hex] < best[hex])
            {
                best[hex] = strength[hex];
                owner[hex] = uint8_t(i);
            }
    }
    if (!hexmap || hexmap->GetCellCount() != uint32_t(hexCount))
        return;
    CDynamicArray<uint8_t> paint;
    for (uint32_t hex = 0; hex < uint32_t(hexCount); ++hex)
    {
        const int32_t kind = hexmap->GetCell(hex).paintSet;
        if (!IsPaintableKind(kind))
        {
            // The kind is passed on unchanged, because the list must hold one entry for each cell
            // in cell order.
            paint.Add(uint8_t(kind));
            continue;
        }
        const uint32_t layer = owner[hex];
        paint.Add(uint8_t(RaceToLandLayer(layer < layers.size() ? layers[layer]->race : 0)));
    }
    hexmap->SetPaintSets(paint);
}

// Fills bits with one entry per hex: 1 where raceName would hold the land if every source had
// grown to its full radius. The current radii and the stored strengths play no part and are not
// changed. Water always gives 0, and so does an unknown race.
void GMMRV_LOGIC_MAP::UpdateVisibility(const char* raceName, CDynamicArray<uint8_t>& bits)
{
    bits.RemoveAll();
    if (hexCount <= 0)
        return;
    std::vector<uint8_t> strength(size_t(hexCount), 255);
    std::vector<int32_t> layerOf(size_t(hexCount), 0);
    for (const MRVLANDSOURCE& source : sources)
    {
        if (!source.active || source.frozen)
            continue;
        int32_t radius = 0;
        if (const MRVTOWN* town = MRVTOWN::FromId(source.id))
        {
            if (town->locked)
                continue;
            radius = TownMaxLandRadius(TownLevelForRadius(*town));
        }
        else if (const MRVUNIT* unit = MRVUNIT::FromId(source.id))
            radius = GuardMaxLandRadius(UnitLevelForRadius(*unit));
        // Neutral sources are skipped, and hexes that nobody reaches keep layer 0. Asking for the
        // neutral race therefore marks the dry land that no other race could claim.
        if (radius == 0 || source.race == 0 || !FloodFrom(source.hex, radius))
            continue;
        const HexGraph& graph = hexmap->graph;
        for (uint32_t cell : graph.reached)
        {
            if (cell >= uint32_t(hexCount))
                continue;
            const uint32_t distance = graph.GetDistance(cell);
            // The nearest source takes the hex, and at equal distance the lower race id does, so
            // the result does not depend on the order of the sources.
            if (distance < strength[cell] || (distance == strength[cell] && source.race < layerOf[cell]))
            {
                strength[cell] = uint8_t(distance > 255 ? 255 : distance);
                layerOf[cell] = source.race;
            }
        }
    }
    const int32_t race = RaceIdFromName(raceName);
    const HexGraph* graph = hexmap ? &hexmap->graph : nullptr;
    for (int32_t hex = 0; hex < hexCount; ++hex)
    {
        const bool water = graph && (graph->GetNodes().GetCount() > uint32_t(hex)
                                         ? graph->GetNode(uint32_t(hex)).flags & HEXNODE_WATER
                                         : DefaultHexGraphNode().flags & HEXNODE_WATER);
        bits.Add(race >= 0 && layerOf[size_t(hex)] == race && !water ? 1 : 0);
    }
}

// Repaints a circle of hexes as the land of a race and clears the scene objects from the repainted
// ones. The hex map alone changes; strengths and owner stay as they were. It returns false when
// every hex already had the right kind, which spares the rebuild.
bool GMMRV_LOGIC_MAP::SetTerraform(const char* raceName, int32_t centre, int32_t radius)
{
    if (!hexmap || hexCount <= 0 || centre < 0 || uint32_t(centre) >= hexmap->GetCellCount() || radius < 0)
        return false;
    const MRVRACELAYER* layer = GetRaceLayer(raceName);
    if (!layer)
        return false;
    const int32_t kind = RaceToLandLayer(layer->race);
    CDynamicArray<uint32_t> cells;
    hexmap->CollectCellsInRadius(cells, uint32_t(centre), uint32_t(radius));
    CDynamicArray<int32_t> objectTypes;
    bool changed = false;
    for (uint32_t cell : cells)
    {
        if (!hexmap->IsInside(cell) || hexmap->GetCell(cell).paintSet == kind)
            continue;
        hexmap->SetCellPaintSet(cell, kind);
        // The type is noted before the object is deleted, so that its group can be rebuilt below.
        // Each type is kept once, however many hexes had it.
        const int32_t type = hexmap->GetCell(cell).objectType;
        if (type >= 0)
        {
            hexmap->DeleteCellSceneObject(cell);
            if (objectTypes.Find(type) < 0)
                objectTypes.Add(type);
        }
        changed = true;
    }
    if (!changed)
        return false;
    // These steps work on the new paint, so they wait until all cells are changed. The masks are
    // recomputed before the type groups and hex objects, and the full rebuild comes last.
    hexmap->ApplyObjectPaintSets();
    hexmap->RecomputeObjectTypeMasks();
    for (int32_t type : objectTypes)
        hexmap->RebuildObjectTypeGroup(type);
    for (uint32_t cell : cells)
        hexmap->RebuildHexObjects(cell);
    hexmap->Rebuild();
    return true;
}

// Writes each layer as its race name followed by a raw block: an @ sign, a space, four bytes of
// length and then the strengths. Sources and owners are not written.
void GMMRV_LOGIC_MAP::Write(std::string& out) const
{
    out += "logic_map { \r\n";
    for (const auto& layer : layers)
    {
        out += "layer ";
        if (layer->race >= 0 && layer->race < 6)
            out += kRaceNames[layer->race];
        out += ' ';
        const uint32_t count = layer->strength.GetCount();
        if (count > 0)
        {
            out += '@';
            out += ' ';
            // The length goes out with its lowest byte first, whatever the machine: 300 becomes
            // the bytes 2C 01 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                out += char((count >> shift) & 0xFF);
            out.append(reinterpret_cast<const char*>(&layer->strength[0]), count);
        }
        out += "\r\n";
    }
    out += " }\r\n";
}

// Fills layers that already exist, so the map must be attached and the layers created first. A
// damaged or unknown entry is logged and skipped, and the result is still true; false means only
// that the opening bracket was missing. Owners are not recomputed here.
bool GMMRV_LOGIC_MAP::Read(ZP_PARSER& parser)
{
    if (parser.GetToken() != BLOCK_IN)
        return false;
    for (int32_t token = parser.GetToken(); token != BLOCK_OUT && token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
    {
        if (strcasecmp(parser.GetTokenText(), "layer") != 0)
            continue;
        parser.GetToken();
        const CString name(parser.GetTokenText());
        if (RaceIdFromName(name.GetText()) < 0)
        {
            // The name was no race: it may be the block itself.
            LogicMapError(__LINE__);
            if (IsLogicMapEnd(parser.GetLastToken()))
                break;
            continue;
        }
        if (parser.GetToken() != RAWDATA)
        {
            LogicMapError(__LINE__);
            if (IsLogicMapEnd(parser.GetLastToken()))
                break;
            continue;
        }
        MRVRACELAYER* layer = nullptr;
        for (const auto& candidate : layers)
            if (candidate->race == RaceIdFromName(name.GetText()))
                layer = candidate.get();
        const uint32_t length = parser.GetTokenLength();
        // The block must be exactly as long as the layer, which also keeps the copy below inside
        // the array. A block saved from a map of another size is refused.
        if (!layer || layer->strength.GetCount() != length || length == 0)
        {
            LogicMapError(__LINE__);
            continue;
        }
        std::memcpy(&layer->strength[0], parser.GetTokenText(), length);
    }
    return true;
}

bool GMMRV_LOGIC_MAP::HasLandSource(const ZPUID& id) const
{
    for (const MRVLANDSOURCE& source : sources)
        if (source.active && source.id == id)
            return true;
    return false;
}

// Returns 0 for an id without an active source, which looks the same as a source of radius 0;
// HasLandSource tells the two apart.
int32_t GMMRV_LOGIC_MAP::GetLandRadius(const ZPUID& id) const
{
    for (const MRVLANDSOURCE& source : sources)
        if (source.active && source.id == id)
            return source.radius;
    return 0;
}

// Sets the radius as given, without a check against the maximum, and repaints nothing. The land
// follows at the next Recompute.
bool GMMRV_LOGIC_MAP::SetLandRadius(const ZPUID& id, int32_t radius)
{
    for (MRVLANDSOURCE& source : sources)
        if (source.active && source.id == id)
            return source.radius = radius, true;
    return false;
}
