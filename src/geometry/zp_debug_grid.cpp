// The debug grid and the shadow camera's markers.

#include "geometry/zp_debug_grid.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_matrix.h"

namespace {

constexpr float kSin60 = 0.8660254f;
// Corner directions (x, z) of a flat-topped hexagon, the first again last.
constexpr float kCorners[7][2] = {{1.0f, 0.0f},  {0.5f, kSin60},   {-0.5f, kSin60}, {-1.0f, 0.0f},
                                  {-0.5f, -kSin60}, {0.5f, -kSin60}, {1.0f, 0.0f}};
// Neighbour (column, row) offsets of even and odd columns; odd columns lie
// half a row further along z.
constexpr int32_t kEvenNeighbours[6][2] = {{1, 0}, {0, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
// Entry k - 1 is the cell across the edge from corner k - 1 to corner k, so the order of these
// tables must follow kCorners.
constexpr int32_t kOddNeighbours[6][2] = {{1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {0, -1}, {1, 0}};

// Columns lie 1.5 radii apart and rows 2 * sin 60 radii, which makes the hexagons share edges.
// With radius 2, column 1 of row 0 is centred at x 3, z 1.732.
Vector3 CellCentre(int32_t column, int32_t row, float radius)
{
    const float z = (float(row) + ((column & 1) ? 0.5f : 0.0f)) * 2.0f * kSin60 * radius;
    return Vector3(float(column) * 1.5f * radius, 0.0f, z);
}

// The middle cell is moved to the origin before the turn, so the grid rotates about that cell,
// whose cross has the axis colour.
void BuildHexGrid(const DebugGridParams& p, std::vector<DebugGridLine>& out)
{
    const int32_t n = p.size;
    const float r = p.radius;
    Matrix4 turn;
    MatrixFromEuler(turn, 0.0f, p.angle, 0.0f, 0.0f, 0.0f, 0.0f);
    const auto place = [&turn](const Vector3& v) { return Vec3TransformPoint(v, turn); };
    const Vector3 middle = CellCentre(n / 2, n / 2, r);
    const int32_t centreIndex = n / 2 + (n / 2) * n;
    for (int32_t index = 0; index < n * n; ++index)
    {
        const int32_t column = index % n, row = index / n;
        const Vector3 c = CellCentre(column, row, r) - middle;
        const uint32_t crossColour = index == centreIndex ? p.axisColour : p.squareColour;
        out.push_back({place(c + Vector3(-r / 2.0f, 0.0f, 0.0f)), place(c + Vector3(r / 2.0f, 0.0f, 0.0f)), crossColour});
        out.push_back({place(c + Vector3(0.0f, 0.0f, -r / 2.0f)), place(c + Vector3(0.0f, 0.0f, r / 2.0f)), crossColour});
        const auto& neighbours = (column & 1) ? kOddNeighbours : kEvenNeighbours;
        for (int k = 1; k <= 6; ++k)
        {
            const int32_t nc = column + neighbours[k - 1][0], nr = row + neighbours[k - 1][1];
            const bool outside = nc < 0 || nc >= n || nr < 0 || nr >= n;
            // An inner edge belongs to two cells and is drawn by the one with the lower index. The
            // outside test has to come first, because a cell beyond the border can yield a valid
            // index: with n 3, column -1 of row 1 gives 2, and cell 3 would lose its border edge.
            if (!outside && nc + nr * n < index)
                continue;
            const Vector3 a = c + Vector3(kCorners[k - 1][0] * r, 0.0f, kCorners[k - 1][1] * r);
            const Vector3 b = c + Vector3(kCorners[k][0] * r, 0.0f, kCorners[k][1] * r);
            out.push_back({place(a), place(b), p.hexColour});
        }
    }
}

// Draws size + 1 lines each way; the one at i == n / 2 passes through the origin in the axis
// colour. Size 4 and step 2 put the lines at -4, -2, 0, 2 and 4, each running from -4 to 4. The
// angle is not applied here.
void BuildSquareGrid(const DebugGridParams& p, std::vector<DebugGridLine>& out)
{
    const int32_t n = p.size;
    const float s = p.step, half = float(n) * s / 2.0f;
    for (int32_t i = 0; i <= n; ++i)
    {
        const float x = float(i - n / 2) * s;
        out.push_back({Vector3(x, 0.0f, -half), Vector3(x, 0.0f, half), i == n / 2 ? p.axisColour : p.squareColour});
    }
    for (int32_t i = 0; i <= n; ++i)
    {
        const float z = float(i - n / 2) * s;
        out.push_back({Vector3(-half, 0.0f, z), Vector3(half, 0.0f, z), i == n / 2 ? p.axisColour : p.squareColour});
    }
}

} // namespace

// Lines are appended to out, which is not cleared; a size of zero or less adds none.
void BuildDebugGrid(const DebugGridParams& params, std::vector<DebugGridLine>& out)
{
    if (params.size <= 0)
        return;
    if (params.hex)
        BuildHexGrid(params, out);
    else
        BuildSquareGrid(params, out);
}

// The lines are rebuilt on every call, and a hex grid's count grows with the square of its size.
void ZP_GEOMETRY::DrawDebugGrid()
{
    if (!debugGridShown || glowPass || !graphics)
        return;
    std::vector<DebugGridLine> lines;
    BuildDebugGrid(DebugGridSettings(), lines);
    for (const DebugGridLine& line : lines)
        graphics->DrawLine3D(line.from.x, line.from.y, line.from.z, line.to.x, line.to.y, line.to.z, line.colour);
}

// A blue cross marks the shadow camera, a yellow one its target, and a white line joins them.
// Unlike the grid, this checks neither a shown flag nor the glow pass, so that choice is the
// caller's.
void ZP_GEOMETRY::DrawShadowCameraMarkers()
{
    if (!graphics)
        return;
    const Vector3& p = shadowCameraPosition;
    const Vector3& t = shadowCameraTarget;
    graphics->DrawCross3D(p.x, p.y, p.z, 0xFF0000FFu, 1.0f);
    graphics->DrawCross3D(t.x, t.y, t.z, 0xFFFFFF00u, 1.0f);
    graphics->DrawLine3D(p.x, p.y, p.z, t.x, t.y, t.z, 0xFFFFFFFFu);
}
