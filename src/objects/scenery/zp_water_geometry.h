#pragma once
// The geometry of a water surface built from a cell map, before it goes into
// device buffers: per quadrant of the map the surface over the wet cells,
// the foam patches along the shores and the black walls hanging below the
// map's outer border. Kept apart from the scene object so that tools, tests
// and benchmarks build it without a device.

#include <cstdint>
#include <vector>

// Position, zone colour and three pairs of texture coordinates: 40 bytes.
struct WaterVertex
{
    float x, y, z;
    uint32_t colour;
    float u0, v0, u1, v1, u2, v2;
};
static_assert(sizeof(WaterVertex) == 40);

// A map byte: a dry cell, and the highest shore code.
constexpr uint8_t WATER_CELL_DRY = 0xFF;
constexpr uint8_t WATER_LAST_SHORE_CODE = 12;
constexpr uint32_t WATER_ZONE_INSIDE = 0xFFFFFFFFu;
constexpr uint32_t WATER_ZONE_OUTSIDE = 0xFF000000u;
constexpr float WATER_WALL_DEPTH = 20.0f;
constexpr float WATER_FOAM_LIFT = 0.01f;

// What a build reads: the map (w x h bytes, row-major, null: all water and no
// foam), the cell size and the water's level, scales and zone rectangle.
struct WaterBuildInput
{
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* map = nullptr;
    float cellSize = 1.0f;
    float level = 4.0f;
    float uvScale0 = 0.15f;
    float uvScale1 = 0.35f;
    float zone[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// One quadrant's geometry, with its cell range and axis-aligned box.
struct WaterQuadrantGeometry
{
    uint32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
    std::vector<WaterVertex> surface, foam, walls;
    std::vector<uint32_t> surfaceIndices, foamIndices, wallIndices;
    float boxMin[3] = {0.0f, 0.0f, 0.0f};
    float boxMax[3] = {0.0f, 0.0f, 0.0f};
    uint32_t SurfaceTriangles() const { return uint32_t(surfaceIndices.size() / 3); }
    uint32_t FoamTriangles() const { return uint32_t(foamIndices.size() / 3); }
    uint32_t WallTriangles() const { return uint32_t(wallIndices.size() / 3); }
};

// The foam a shore code adds per foam block.
struct WaterFoamCount
{
    uint32_t vertices;
    uint32_t triangles;
};
WaterFoamCount WaterFoamCountOf(uint8_t code);

// Whether the map's size can be built: a grid of at least one cell whose
// vertices fit 32-bit indices.
bool WaterGridBuildable(uint32_t width, uint32_t height);

// Cells x0 <= x < x1, z0 <= z < z1 of the input. False (out untouched but
// for its range) when the quadrant has no surface triangles. One crt_rand
// per foam block of a quadrant with foam.
bool BuildWaterQuadrant(const WaterBuildInput& input, uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1,
                        WaterQuadrantGeometry& out);

// The four quadrants in build order, skipping those without surface. False
// for a grid that cannot be built (WaterGridBuildable).
bool BuildWaterGeometry(const WaterBuildInput& input, std::vector<WaterQuadrantGeometry>& out);
