#pragma once
// The height grid that linked and offset meshes are draped over, and the
// pieces of the drape both share: the lift of a point and the normals
// recomputed from the triangles with each corner weighted by its angle.
//
// Placement: the grid's corner point (0, 0) lies at the origin and point
// (i, k) at (cell x i, cell x k); a point (x, z) falls in cell
// (trunc(x / cell), trunc(z / cell)). Each cell is split along its diagonal
// from (ix, iz + 1) to (ix + 1, iz): the near half takes corner (ix, iz),
// the far half (ix + 1, iz + 1), so neighbouring cells meet without steps.

#include "kernel/math/zp_vector.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct HeightGrid
{
    // (width + 1) x (height + 1) points of three floats, row by row:
    // point (i, k) at index i + k x (width + 1).
    const float* points = nullptr;
    float cell = 1.0f;
    uint32_t width = 0;
    uint32_t height = 0;
    float textureScaleV = 1.0f;
    float textureScaleU = 1.0f;
    uint32_t reserved[2] = {0, 0};
    Vector3 textureOrigin;
};

// The height of the grid's surface at (x, z) when the point lies in a cell
// (ix, iz) with ix < limitX and iz < limitZ; false (and 0) elsewhere.
bool HeightGridLift(const HeightGrid& grid, float x, float z, uint32_t limitX, uint32_t limitZ, float& lift);

// Normals of the triangles' corners (three indices each), summed with each
// corner's turning angle as weight and normalised; a face whose cross
// product has no length adds its zero normal.
void AngleWeightedNormals(const std::vector<Vector3>& positions, const uint32_t* indices, size_t indexCount,
                          std::vector<Vector3>& normals);
