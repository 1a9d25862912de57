// Builds a water surface from a cell map: the first two bytes give the map's
// width and height (0 to 47 cells), the rest its bytes (a map too short for
// its size is built as the null map). Every index points into its part, the
// surface has two triangles per wet cell and the foam the count its codes
// give.
#include "base/crt_rand.h"
#include "fuzz_registry.h"
#include "objects/scenery/zp_water_geometry.h"

#include <cstdlib>
#include <vector>

namespace fuzz_water_cell_map {

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    WaterBuildInput input;
    input.width = data[0] % 48;
    input.height = data[1] % 48;
    input.cellSize = 0.5f + float(data[0] & 3);
    const size_t cells = size_t(input.width) * input.height;
    if (size - 2 >= cells)
        input.map = data + 2;
    crt_srand(1);
    std::vector<WaterQuadrantGeometry> tiles;
    const bool built = BuildWaterGeometry(input, tiles);
    Check(built == (input.width > 0 && input.height > 0));
    uint64_t surface = 0, foam = 0, wetCells = 0, expectedFoam = 0;
    for (const WaterQuadrantGeometry& q : tiles)
    {
        for (uint32_t i : q.surfaceIndices)
            Check(i < q.surface.size());
        for (uint32_t i : q.foamIndices)
            Check(i < q.foam.size());
        for (uint32_t i : q.wallIndices)
            Check(i < q.walls.size());
        Check(q.surface.size() == size_t(q.x1 - q.x0 + 1) * (q.z1 - q.z0 + 1));
        surface += q.SurfaceTriangles();
        foam += q.FoamTriangles();
        if (input.map)
            for (uint32_t z = q.z0; z < q.z1; z += 2)
                for (uint32_t x = q.x0; x < q.x1; x += 2)
                    expectedFoam += WaterFoamCountOf(input.map[size_t(z) * input.width + x]).triangles;
    }
    for (size_t i = 0; i < cells; ++i)
        wetCells += !input.map || input.map[i] != WATER_CELL_DRY;
    Check(surface == 2 * wetCells);
    Check(foam == expectedFoam);
    return 0;
}

} // namespace fuzz_water_cell_map

ZP_FUZZ_TARGET(fuzz_water_cell_map)
