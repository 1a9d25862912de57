#pragma once
// The hex map's water: per spatial block the flat water surface over the
// water cells at the map's water level and the foam quads along the shores,
// each a buffer record with its box.

#include "hexmap/zp_hexmap_terrain.h"

#include <cstdint>
#include <vector>

// One foam quad of a shore cell: the cell, the angle of its shore side
// run and the three random values it was drawn with.
struct HexFoamPoint
{
    uint32_t cell = 0;
    float angle = 0.0f;
    float halfLength = 0.0f;
    float width = 0.0f;
    float third = 0.0f;
};

struct HexWaterRecord
{
    HexMeshBuffers water;
    OrientedBox waterBounds;
    HexMeshBuffers foam;
    OrientedBox foamBounds;
    // What the foam record was built from, in building order.
    std::vector<HexFoamPoint> foamPoints;
    void Release()
    {
        water.Release();
        foam.Release();
        foamPoints.clear();
    }
};

struct HexWaterRecords
{
    HexWaterRecord blocks[kHexBlockSlots];
};

// The foam point of a shore cell's six-bit edge mask (bit k: side k faces
// land): the run of set sides that follows the first clear side whose next
// side is set, at most five sides long. False when no side or every side is
// set. The angle is the run's mean side index x (-pi/3).
bool HexFoamAngle(uint32_t edgeMask, float& angle);
