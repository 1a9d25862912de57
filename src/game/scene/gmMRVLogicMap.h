#pragma once
// GMMRV_LOGIC_MAP: which race owns the land of every hex of the world map.
// Each race has a layer of strengths per hex (lower is stronger, 255 none);
// the owner of a hex is the race whose layer is strongest there. The land
// kinds of the map's cells name the races that painted them.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZPHexmap;
class ZP_PARSER;

// One race's land: its race id, display colour and a strength per hex.
struct MRVRACELAYER
{
    int32_t race = 0;
    uint32_t colour = 0;
    CDynamicArray<uint8_t> strength;
};

// A place whose land spreads: a land-guardian unit or a town, the race of
// its side, its hex and radius.
struct MRVLANDSOURCE
{
    ZPUID id;
    int32_t race = 0;
    int32_t hex = -1;
    int32_t radius = 0;
    bool active = true;
    bool frozen = false;
};

// The race ids: "neutral" 0, "empire" 1, "elves" 2, "legions" 3 ("demons"
// names it too), "dwarves" 4, "undead" 5; -1 for any other name.
int32_t RaceIdFromName(const char* name);
// The race name of an id, "neutral" for an unknown one.
const char* RaceNameFromId(int32_t race);

class GMMRV_LOGIC_MAP
{
public:
    GMMRV_LOGIC_MAP();
    ~GMMRV_LOGIC_MAP();
    GMMRV_LOGIC_MAP(const GMMRV_LOGIC_MAP&) = delete;
    GMMRV_LOGIC_MAP& operator=(const GMMRV_LOGIC_MAP&) = delete;

    // Lookups of the hex map's land-kind table (GameLandKinds).
    // The land kind of a land-kind name (any case), -1 when none.
    static int32_t FindLandKindByName(const char* name);
    // The race of land kind k (0..7), 0 otherwise.
    static int32_t LandLayerToRace(int32_t kind);
    // The first land kind (0..7) of the race, 0 when none.
    static int32_t RaceToLandLayer(int32_t race);

    // Sizes the per-hex arrays to the map and takes each hex's owner from
    // the land kind painted on its cell. False (the logic map reset) for a
    // null map.
    bool AttachHexmap(ZPHexmap* map);
    // Forgets the map, the layers and every per-hex array.
    void Reset();
    // The race's layer, made when missing (strengths 255, colour 0); null
    // for a name that is no race.
    MRVRACELAYER* GetRaceLayer(const char* raceName);
    // The layer colours of the races.
    void CreateRaceLayers();
    // The race name owning the hex; "neutral" outside the map or without
    // owner.
    const char* GetHexOwner(int32_t hex) const;

    // Land sources. A unit (its side) or a town (its owner) becomes a source
    // at its hex with the start radius of its kind ("GuardStartLandRadius",
    // "TownStartLandRadius", 3 when unset); earlier sources of the id stop.
    // False for an id that does not resolve. Where the source's hex is
    // explored and seen and no mission loads, its land is drawn at once
    // (older land within its radius weakens by one).
    bool AddLandSource(const ZPUID& id);
    // Every active source takes its object's hex, race and removed flag; a
    // source whose object is gone stops.
    void UpdateLandSources();
    bool HasLandSource(const ZPUID& id) const;
    // The radius of the id's active source: 0, and false for Set, when none.
    int32_t GetLandRadius(const ZPUID& id) const;
    bool SetLandRadius(const ZPUID& id, int32_t radius);

    // The start of a turn: stopped sources go, the others grow up to their
    // level's maximum, all land ages by one, then the owners are recomputed.
    void UpdateTurn();
    // Draws every source's land into its layer, paints the owners and fires
    // "Land Number" with each race's share of the map.
    void Recompute();
    // The owner of every hex (ties keep the earlier layer) and the map's
    // land paint.
    void PaintLand();
    // The hexes the race's sources would hold at their full radius, water
    // left out: one bit per hex.
    void UpdateVisibility(const char* raceName, CDynamicArray<uint8_t>& bits);
    // Repaints the cells within the radius with the race's land kind; true
    // when some cell changed.
    bool SetTerraform(const char* raceName, int32_t centre, int32_t radius);

    // The "logic_map" block of a saved game.
    void Write(std::string& out) const;
    // Reads the block after its keyword (the parser stands on "{"); a layer
    // of an unknown race, without a binary block or of a size other than the
    // map's is refused with an error line and left as it was.
    bool Read(ZP_PARSER& parser);

    // The maximum radius of a guard source of a description level and of a
    // town source of a town level (0 for a capital), from the settings read
    // once; 0 for a level of -1, level 15 above 15.
    static int32_t GuardMaxLandRadius(int32_t level);
    static int32_t TownMaxLandRadius(int32_t level);
    // Forgets the level tables read from the settings (the next use reads
    // them again).
    static void ForgetLandRadiusTables();

    ZPUID hexmapId;
    ZPHexmap* hexmap = nullptr;
    std::vector<std::unique_ptr<MRVRACELAYER>> layers;
    CDynamicArray<uint8_t> spare;
    CDynamicArray<uint8_t> owner;
    CDynamicArray<uint8_t> best;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hexCount = 0;
    uint32_t neutralColour = 0xFF000000u;
    std::vector<MRVLANDSOURCE> sources;
    // Set by the game while a mission loads (as is the game variable
    // "MRVGameLoading" while a saved game loads): no land is drawn and the
    // turn does not grow the sources.
    bool missionLoading = false;

private:
    bool IsLoading() const;
    // Distances of a fill from the hex up to the radius, on the map's graph;
    // false without a map or for a hex outside it.
    bool FloodFrom(int32_t hex, int32_t radius);
    void FireLandNumbers();
};
