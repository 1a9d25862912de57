#pragma once
// What the tile terrain hands its water object: the cliff map of its water
// cliffs, the area the map covers and the objects the water reflects. The
// water object answers GetInterface("TerrainWaterLink") with this interface;
// the terrain reaches it only through TerrainWaterLinkOf.

#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class TerrainWaterLink
{
public:
    virtual ~TerrainWaterLink() = default;
    // The per-cell map, W x H bytes (255: no water cliff); the map stays the
    // caller's.
    virtual void SetCliffMap(uint32_t w, uint32_t h, const uint8_t* map, float cellSize) = 0;
    // The area the map covers: min x, min z, max x, max z.
    virtual void SetCliffMapArea(const float rect[4]) = 0;
    virtual void SetLinkedObjects(const std::vector<ZPUID>& ids) = 0;
};

// The link of the water object the id names; null while there is none. A
// test may replace the resolver.
using TerrainWaterLinkResolver = TerrainWaterLink* (*)(const ZPUID& water);
TerrainWaterLinkResolver& TerrainWaterLinkLookup();
inline TerrainWaterLink* TerrainWaterLinkOf(const ZPUID& water)
{
    return TerrainWaterLinkLookup() ? TerrainWaterLinkLookup()(water) : nullptr;
}
