#include "objects/scenery/zp_water_geometry.h"

#include "base/crt_rand.h"

#include <cstddef>

namespace {

struct WaterFrame
{
    const WaterBuildInput& input;
    float halfWidth;
    float halfDepth;
    float buildLevel;

    float WorldX(float x) const { return x * input.cellSize - halfWidth; }
    float WorldZ(float z) const { return z * input.cellSize - halfDepth; }
    uint8_t Cell(uint32_t x, uint32_t z) const { return input.map[size_t(z) * input.width + x]; }
    bool Wet(uint32_t x, uint32_t z) const { return !input.map || Cell(x, z) != WATER_CELL_DRY; }
    uint32_t ZoneColour(float wx, float wz) const
    {
        const float* r = input.zone;
        return wx >= r[0] && wx <= r[2] && wz >= r[1] && wz <= r[3] ? WATER_ZONE_INSIDE : WATER_ZONE_OUTSIDE;
    }
    // A vertex at cell corner (x, z) on the current build level.
    WaterVertex At(float x, float z) const
    {
        WaterVertex v{};
        v.x = WorldX(x);
        v.y = -buildLevel;
        v.z = WorldZ(z);
        v.colour = ZoneColour(v.x, v.z);
        return v;
    }
};

// The texture step per cell of one set: a map one cell wide has no second
// corner to spread over and takes 0.
float SurfaceUv(uint32_t corner, uint32_t cells, float scale)
{
    return cells > 1 ? float(corner) * float(cells) * scale / float(cells - 1) : 0.0f;
}

// Two triangles of a quad whose four vertices were just appended.
void AddQuadIndices(std::vector<uint32_t>& indices, uint32_t k)
{
    for (uint32_t i : {k, k + 3, k + 2, k + 2, k + 1, k})
        indices.push_back(i);
}

bool IsStraightShore(uint8_t code)
{
    return code == 2 || code == 4 || code == 6 || code == 8;
}

bool IsCornerShore(uint8_t code)
{
    return code >= 1 && code <= WATER_LAST_SHORE_CODE && !IsStraightShore(code);
}

// A 4 x 4-cell patch of one-cell quads along a straight shore.
void AddStraightFoam(const WaterFrame& f, uint8_t code, int32_t bx, int32_t bz, float r, WaterQuadrantGeometry& out)
{
    const int32_t startX = code == 4 ? bx - 2 : bx;
    const int32_t startZ = code == 6 ? bz - 2 : bz;
    auto uv = [&](float x, float z, float& u, float& v) {
        const float dx = x - float(bx), dz = z - float(bz);
        switch (code)
        {
        case 8: u = dx / 4.0f, v = dz / 4.0f; break;
        case 4: u = 1.0f - (dx + 2.0f) / 4.0f, v = dz / 4.0f; break;
        case 2: u = dz / 4.0f, v = dx / 4.0f; break;
        default: u = 1.0f - (dz + 2.0f) / 4.0f, v = dx / 4.0f; break;
        }
    };
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i)
        {
            const float x = float(startX + i), z = float(startZ + j);
            const uint32_t k = uint32_t(out.foam.size());
            const float corners[4][2] = {{x, z}, {x + 1.0f, z}, {x + 1.0f, z + 1.0f}, {x, z + 1.0f}};
            for (const auto& c : corners)
            {
                WaterVertex v = f.At(c[0], c[1]);
                uv(c[0], c[1], v.u0, v.v0);
                v.u2 = r;
                out.foam.push_back(v);
            }
            AddQuadIndices(out.foamIndices, k);
        }
}

// Six diamonds in three diagonal rows of two, turned toward the corner the
// code names: (1, 11) +x +z, (5, 9) -x +z, (7, 10) -x -z, (3, 12) +x -z.
void AddCornerFoam(const WaterFrame& f, uint8_t code, int32_t bx, int32_t bz, float r, WaterQuadrantGeometry& out)
{
    float sx = 1.0f, sz = 1.0f;
    if (code == 5 || code == 9)
        sx = -1.0f;
    else if (code == 7 || code == 10)
        sx = sz = -1.0f;
    else if (code == 3 || code == 12)
        sz = -1.0f;
    // Half a cell diagonal along the rows and across them.
    const float rowX = 0.5f * sx, rowZ = -0.5f * sz;
    const float acrossX = 0.5f * sx, acrossZ = 0.5f * sz;
    const float baseX = float(bx) + 1.0f, baseZ = float(bz) + 1.0f;
    const float rowsT[3] = {4.0f, 3.0f, 2.0f};
    for (int32_t row = 0; row < 3; ++row)
    {
        const float t = rowsT[row];
        for (int32_t d = 0; d < 2; ++d)
        {
            const float along = d == 0 ? -1.0f : 1.0f;
            const float cx = baseX + 2.0f * float(row) * acrossX + along * rowX;
            const float cz = baseZ + 2.0f * float(row) * acrossZ + along * rowZ;
            const float uStart = 0.5f * float(d);
            struct Corner
            {
                float x, z, u, v;
            } points[5] = {
                {cx, cz, uStart + 0.25f, (t + 1.5f) / 3.0f},
                {cx - rowX, cz - rowZ, uStart, (t + 1.0f) / 3.0f},
                {cx - acrossX, cz - acrossZ, uStart + 0.25f, t / 3.0f},
                {cx + rowX, cz + rowZ, uStart + 0.5f, (t + 1.0f) / 3.0f},
                {cx + acrossX, cz + acrossZ, uStart + 0.25f, (t + 2.0f) / 3.0f},
            };
            const uint32_t k = uint32_t(out.foam.size());
            for (const Corner& p : points)
            {
                WaterVertex v = f.At(p.x, p.z);
                v.u0 = p.u;
                v.v0 = p.v;
                v.u2 = r;
                out.foam.push_back(v);
            }
            for (uint32_t c = 1; c <= 4; ++c)
            {
                out.foamIndices.push_back(k);
                out.foamIndices.push_back(k + c);
                out.foamIndices.push_back(k + (c % 4) + 1);
            }
        }
    }
}

// One vertical quad below the edge from (xa, za) to (xb, zb).
void AddWall(const WaterFrame& f, float xa, float za, float xb, float zb, WaterQuadrantGeometry& out)
{
    const uint32_t k = uint32_t(out.walls.size());
    const float top = -f.buildLevel, bottom = top - WATER_WALL_DEPTH;
    const float corners[4][3] = {{xa, top, za}, {xb, top, zb}, {xb, bottom, zb}, {xa, bottom, za}};
    for (const auto& c : corners)
    {
        WaterVertex v{};
        v.x = f.WorldX(c[0]);
        v.y = c[1];
        v.z = f.WorldZ(c[2]);
        v.colour = WATER_ZONE_OUTSIDE;
        out.walls.push_back(v);
    }
    AddQuadIndices(out.wallIndices, k);
}

} // namespace

WaterFoamCount WaterFoamCountOf(uint8_t code)
{
    if (IsStraightShore(code))
        return {64, 32};
    if (IsCornerShore(code))
        return {30, 24};
    return {0, 0};
}

bool WaterGridBuildable(uint32_t width, uint32_t height)
{
    return width > 0 && height > 0 && (uint64_t(width) + 1) * (uint64_t(height) + 1) <= 0xFFFFFFFFull;
}

bool BuildWaterQuadrant(const WaterBuildInput& input, uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1,
                        WaterQuadrantGeometry& out)
{
    out = WaterQuadrantGeometry();
    out.x0 = x0, out.z0 = z0, out.x1 = x1, out.z1 = z1;
    WaterFrame f{input, float(input.width) * input.cellSize * 0.5f, float(input.height) * input.cellSize * 0.5f,
                 input.level};
    const uint32_t nx = x1 - x0, nz = z1 - z0;
    // Counts first: a quadrant without surface is no tile.
    uint64_t surfaceTriangles = 0, foamTriangles = 0;
    for (uint32_t z = z0; z < z1; ++z)
        for (uint32_t x = x0; x < x1; ++x)
            surfaceTriangles += f.Wet(x, z) ? 2 : 0;
    if (input.map)
        for (uint32_t z = z0; z < z1; z += 2)
            for (uint32_t x = x0; x < x1; x += 2)
                foamTriangles += WaterFoamCountOf(f.Cell(x, z)).triangles;
    if (surfaceTriangles == 0)
        return false;

    out.surface.reserve(size_t(nx + 1) * (nz + 1));
    for (uint32_t z = z0; z <= z1; ++z)
        for (uint32_t x = x0; x <= x1; ++x)
        {
            WaterVertex v = f.At(float(x), float(z));
            v.u0 = SurfaceUv(x, input.width, input.uvScale0);
            v.v0 = SurfaceUv(z, input.height, input.uvScale0);
            v.u1 = SurfaceUv(x, input.width, input.uvScale1);
            v.v1 = SurfaceUv(z, input.height, input.uvScale1);
            out.surface.push_back(v);
        }
    out.surfaceIndices.reserve(size_t(surfaceTriangles) * 3);
    for (uint32_t z = z0; z < z1; ++z)
        for (uint32_t x = x0; x < x1; ++x)
            if (f.Wet(x, z))
            {
                const uint32_t a = (z - z0) * (nx + 1) + (x - x0), b = a + nx + 1;
                for (uint32_t i : {a, b, b + 1, b + 1, a + 1, a})
                    out.surfaceIndices.push_back(i);
            }

    if (foamTriangles > 0)
    {
        f.buildLevel -= WATER_FOAM_LIFT;
        for (uint32_t z = z0; z < z1; z += 2)
            for (uint32_t x = x0; x < x1; x += 2)
            {
                const float r = float(crt_rand()) / 32767.0f;
                const uint8_t code = f.Cell(x, z);
                if (IsStraightShore(code))
                    AddStraightFoam(f, code, int32_t(x), int32_t(z), r, out);
                else if (IsCornerShore(code))
                    AddCornerFoam(f, code, int32_t(x), int32_t(z), r, out);
            }
    }

    // Walls along the map's outer border, below every wet border cell.
    const float fx0 = float(x0), fx1 = float(x1), fz0 = float(z0), fz1 = float(z1);
    for (uint32_t z = z0; z < z1; ++z)
    {
        if (x0 == 0 && f.Wet(0, z))
            AddWall(f, 0.0f, float(z), 0.0f, float(z + 1), out);
        if (x1 == input.width && f.Wet(x1 - 1, z))
            AddWall(f, fx1, float(z + 1), fx1, float(z), out);
    }
    for (uint32_t x = x0; x < x1; ++x)
    {
        if (z0 == 0 && f.Wet(x, 0))
            AddWall(f, float(x + 1), 0.0f, float(x), 0.0f, out);
        if (z1 == input.height && f.Wet(x, z1 - 1))
            AddWall(f, float(x), fz1, float(x + 1), fz1, out);
    }

    out.boxMin[0] = f.WorldX(fx0);
    out.boxMax[0] = f.WorldX(fx1);
    out.boxMin[2] = f.WorldZ(fz0);
    out.boxMax[2] = f.WorldZ(fz1);
    out.boxMin[1] = -5.0f - f.buildLevel;
    out.boxMax[1] = 5.0f - f.buildLevel;
    return true;
}

bool BuildWaterGeometry(const WaterBuildInput& input, std::vector<WaterQuadrantGeometry>& out)
{
    out.clear();
    if (!WaterGridBuildable(input.width, input.height))
        return false;
    const uint32_t w = input.width, h = input.height, hw = w / 2, hh = h / 2;
    const uint32_t ranges[4][4] = {{0, 0, hw, hh}, {0, hh, hw, h}, {hw, 0, w, hh}, {hw, hh, w, h}};
    for (const auto& r : ranges)
    {
        WaterQuadrantGeometry quadrant;
        if (BuildWaterQuadrant(input, r[0], r[1], r[2], r[3], quadrant))
            out.push_back(std::move(quadrant));
    }
    return true;
}
