// The hex map's grass: grass-set binding, the pattern generator, the map
// binding, the per-frame cell pass with layout, border shaping and obstacle
// clearing, and node expiry.

#include "hexmap/zp_hexmap_grass.h"

#include "base/crt_rand.h"
#include "hexmap/zp_go_hexmap.h"
#include "graphics/zp_vertex_decls.h"
#include "script/zp_global_variables.h"

#include <algorithm>
#include <cmath>

// Grows, shapes and moves grass blades on the cells of a hexagonal map. Binding grass sets makes
// shared texture batches and point patterns, and binding a map turns its grassy cells into
// per-chunk runs of slot words. A slot word holds a cell index, or the index of a node once the
// cell has been seen or hit. Each frame NewFrame expires stale nodes and advances time, then
// CellPass creates, lays out and steps the visible ones and gathers draw candidates. Impulses hit
// blades at once or wait as timed events in the nodes. Sets must be bound before cells can yield a
// layer.
float GrassVisibilityDistance = 50.0f;
float GrassVisibilityBorder = 0.2f;
float GrassImpulsePeriod = 7.0f;
float GrassShakePeriod = 3.2f;
float WindDirection = 20.0f;
// Radians, since the constructor passes it to cos and sin; the default equals 22.5 degrees.
float GrassMaxRotationAngle = 0.3926991f;
// Added to a node's last hit time, and to its queued events' times, before ExpireList may drop the
// node; it is in the units of NewFrame's step.
float GrassMovingTime = 8.0f;
int32_t GrassSortByDistance = 1;
// Zero lets any grass next door count as a continuation of a cell's grass. Any other value asks
// for the same grass set and paint set, so borders also form between two kinds of grass.
int32_t GrassDiffusion = 0;
// Fraction by which blades facing an open edge are pushed outward past their own place: 0.3 puts
// them at 1.3 times the distance.
float GrassOverlap = 0.3f;
// Share of the stretched distance from centre to edge over which blades narrow toward an open
// edge.
float GrassBorder = 0.5f;
float GrassMinWidth = 0.01f;
float GrassMaxMoveAmplitude = 1.0f;
int32_t GrassDeviationAmplitude = 127;
int32_t GrassDeviationPeriod = 127;
int32_t GrassDeviationDirection = 127;
int32_t GrassMoveDeviationPeriod = 127;
// Counted in direction steps of 15 degrees, so 2 spreads a hit by up to 30 degrees either way.
int32_t GrassMoveDeviationDirection = 2;
// In 128ths of the hit's strength: 32 varies it by up to a quarter.
int32_t GrassMoveDeviationAmplitude = 32;
// A blade disappears when its half width exceeds this factor times its distance to an obstacle, so
// a larger value lets blades stand closer.
float GrassObstacleDistance = 2.3f;

ZP_SETTING(GrassVisibilityDistance);
ZP_SETTING(GrassVisibilityBorder);
ZP_SETTING(GrassImpulsePeriod);
ZP_SETTING(GrassShakePeriod);
ZP_SETTING(WindDirection);
ZP_SETTING(GrassMaxRotationAngle);
ZP_SETTING(GrassMovingTime);
ZP_SETTING(GrassSortByDistance);
ZP_SETTING(GrassDiffusion);
ZP_SETTING(GrassOverlap);
ZP_SETTING(GrassBorder);
ZP_SETTING(GrassMinWidth);
ZP_SETTING(GrassMaxMoveAmplitude);
ZP_SETTING(GrassDeviationAmplitude);
ZP_SETTING(GrassDeviationPeriod);
ZP_SETTING(GrassDeviationDirection);
ZP_SETTING(GrassMoveDeviationPeriod);
ZP_SETTING(GrassMoveDeviationDirection);
ZP_SETTING(GrassMoveDeviationAmplitude);
ZP_SETTING(GrassObstacleDistance);

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSin60 = 0.8660254f;

// One draw of the program's own rand, 0..32767: the one generator that the
// wakes and the rules share, so one seed repeats the grass too.
uint32_t Draw()
{
    // The mask guarantees 15 bits, which the shift in DrawBelow and the paired draw in the pattern
    // generator rely on to stay under their limits.
    return uint32_t(crt_rand()) & 0x7FFFu;
}

// value x n / 32768 for a fresh draw.
uint32_t DrawBelow(uint32_t n)
{
    // The result stays below n: for n = 6 the largest draw gives 32767 x 6 / 32768, truncated to
    // 5. With n = 0 it returns 0 but still consumes a draw.
    return uint32_t((uint64_t(Draw()) * n) >> 15);
}

// A float turned into a byte: truncated, kept within 0..255.
uint8_t ToByte(float v)
{
    // The negated comparison also sends a NaN to 0, where a plain v <= 0 would let it reach the
    // cast.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return uint8_t(v);
}

// A blade keeps its sprite index from layout time, and the layer's list may have become shorter
// since. Such an index gets the static fallback, whose reference stays valid after the call.
const ZPHexGrassSprite& SpriteOf(const ZPHexGrassLayer& layer, uint32_t index)
{
    static const ZPHexGrassSprite fallback{0, 0, 1.0f, 1.0f, 1.0f, 100};
    return index < layer.sprites.GetCount() ? layer.sprites[index] : fallback;
}

// The unit hexagon's vertices, at angles k x 60 degrees.
const float kHexCos[6] = {1.0f, 0.5f, -0.5f, -1.0f, -0.5f, 0.5f};
// Paired with kHexCos by index; LayOut reads the same pair as the cosine and sine of a rotation by
// k sixths of a turn.
const float kHexSin[6] = {0.0f, kSin60, kSin60, 0.0f, -kSin60, -kSin60};

uint32_t LiveImpulses = 0;
uint64_t BladeHits = 0;

} // namespace

// ---------------------------------------------------------------------------
// Pattern generator

namespace {

// Working grid of the generator: cells sorted into buckets by how much free room their level says
// is left. Invariant: a cell with level v > 0 stands in buckets[v] at position place[cell], and a
// cell with level 0 stands in no bucket. That makes a random pick among the best cells, and the
// removal of a given cell, constant-time.
struct PatternGrid
{
    uint32_t columns = 0;
    uint32_t rows = 0;
    std::vector<uint8_t> level;
    std::vector<uint32_t> place;  // index inside the cell's bucket
    // Levels run from 0 to 16; bucket 0 stays empty because Insert skips level 0.
    std::vector<uint32_t> buckets[17];

    // Fills the hole with the bucket's last entry and corrects that entry's place, which also
    // works when the cell is itself the last. The level is left as it was, so an Insert must
    // follow to restore the invariant.
    void Remove(uint32_t cell)
    {
        const uint8_t v = level[cell];
        if (v == 0)
            return;
        std::vector<uint32_t>& b = buckets[v];
        const uint32_t at = place[cell];
        const uint32_t last = b.back();
        b[at] = last;
        place[last] = at;
        b.pop_back();
    }
    void Insert(uint32_t cell, uint8_t v)
    {
        level[cell] = v;
        if (v == 0)
            return;
        place[cell] = uint32_t(buckets[v].size());
        buckets[v].push_back(cell);
    }
};

// The hexagon has its vertices on the x axis at distance f. Its half width shrinks from f at z = 0
// to f / 2 at the flat top: for f = 8, z may reach about 6.93, where x is limited to 4.
bool InsideHexagon(float x, float z, float f)
{
    const float az = std::fabs(z);
    if (az > f * kSin60)
        return false;
    return std::fabs(x) <= f - az / 1.7320508f;
}

// 16 x the part of the unit square around (x, z) inside the hexagon.
uint8_t Coverage(float x, float z, float f)
{
    // Four corners inside settle the square without sampling. Otherwise a 4 x 4 raster of points
    // at offsets -0.375 to 0.375 is counted, so cells on the hexagon's rim get a lower level and
    // are picked later.
    const bool c0 = InsideHexagon(x - 0.5f, z - 0.5f, f), c1 = InsideHexagon(x + 0.5f, z - 0.5f, f);
    const bool c2 = InsideHexagon(x - 0.5f, z + 0.5f, f), c3 = InsideHexagon(x + 0.5f, z + 0.5f, f);
    if (c0 && c1 && c2 && c3)
        return 16;  // the hexagon is convex
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            n += InsideHexagon(x - 0.375f + 0.25f * float(i), z - 0.375f + 0.25f * float(j), f) ? 1u : 0u;
    return uint8_t(n);
}

} // namespace

// Appends 16 patterns of d positions each to the pool as x, z pairs in grid units, and returns the
// size of a grid unit for a hexagon of size 1. Each position is a random cell from the highest
// level left; a cone around it then lowers the levels nearby, which keeps the points apart without
// a regular raster.
float GenerateGrassPattern(uint32_t density, std::vector<int16_t>& pool, GrassPatternInfo* info)
{
    // A layout uses at most kGrassMaxDensity positions, so no more are made
    // whatever density the file asks for.
    const uint32_t d = std::min(density, kGrassMaxDensity);
    // Sizes the grid so that its bounding box holds about 100 cells per position. For d = 100 this
    // gives f = 54, h = 47 and r = 7. The cap of 1048576 keeps f at 551 or less, so coordinates
    // fit in int16_t; the floor of 8 keeps a sparse pattern from becoming too coarse.
    const double c = double(std::min<uint64_t>(uint64_t(d) * 100u, 1048576u));
    const uint32_t f = std::max<uint32_t>(8u, uint32_t(std::ceil(std::sqrt(c * 0.28867513))));
    const uint32_t h = uint32_t(std::ceil(double(f) * 0.8660254));
    // The radius gives a disc of twice the hexagon's area per position, so neighbouring cones
    // overlap. Zero density is split off because it would divide by zero.
    const uint32_t r =
        d == 0 ? 0u : uint32_t(std::ceil(double(f) * std::sqrt(5.196152 / (3.14159265358979 * double(d)))));
    if (info)
    {
        info->density = d;
        info->gridHalfWidth = f;
        info->gridHalfHeight = h;
        info->kernelRadius = r;
        info->spacing = 1.0f / float(f);
    }
    // An empty pattern adds nothing to the pool and draws no random numbers, yet still returns a
    // usable spacing.
    if (d == 0)
        return 1.0f / float(f);

    // The kernel, (2R + 1)^2 values.
    const int32_t ri = int32_t(r);
    const uint32_t side = 2u * r + 1u;
    std::vector<uint8_t> kernel(size_t(side) * side, 0);
    for (int32_t dz = -ri; dz <= ri; ++dz)
        for (int32_t dx = -ri; dx <= ri; ++dx)
        {
            // A cone of 16 at the centre falling to 1 just inside the radius: with r = 7, a
            // distance of 3 gives 16 - floor(6.86) = 10. Cells at or beyond r keep 0 and are
            // skipped later.
            const double dist = std::sqrt(double(dx * dx + dz * dz));
            if (dist < double(r))
                kernel[size_t(dz + ri) * side + size_t(dx + ri)] =
                    uint8_t(16 - int32_t(std::floor(dist * 16.0 / double(r))));
        }

    PatternGrid grid;
    grid.columns = 2u * f;
    grid.rows = 2u * h;
    const size_t cellCount = size_t(grid.columns) * grid.rows;
    // The hexagon's levels, the same for all 16 patterns.
    std::vector<uint8_t> start(cellCount, 0);
    for (uint32_t row = 0; row < grid.rows; ++row)
        for (uint32_t col = 0; col < grid.columns; ++col)
            start[size_t(row) * grid.columns + col] =
                Coverage(float(int32_t(col) - int32_t(f)), float(int32_t(row) - int32_t(h)), float(f));

    // The buckets are filled once and copied for each pattern, because placing points destroys the
    // levels. Filling them in row order keeps the picks repeatable for a given seed.
    PatternGrid fresh;
    fresh.columns = grid.columns;
    fresh.rows = grid.rows;
    fresh.level.assign(cellCount, 0);
    fresh.place.assign(cellCount, 0);
    for (uint32_t i = 0; i < cellCount; ++i)
        fresh.Insert(i, start[i]);
    pool.reserve(pool.size() + size_t(16) * d * 2);
    for (uint32_t pattern = 0; pattern < 16; ++pattern)
    {
        grid = fresh;
        // Levels only fall while a pattern is built, so the highest filled bucket never rises
        // again. The search can therefore go on downward from the last point instead of starting
        // at 16 each time.
        uint32_t top = 16;
        for (uint32_t point = 0; point < d; ++point)
        {
            while (top > 0 && grid.buckets[top].empty())
                --top;
            int32_t px = 0, pz = 0;
            if (top > 0)
            {
                std::vector<uint32_t>& bucket = grid.buckets[top];
                // Two draws make a 30-bit number, since a bucket can hold far more than 32768
                // cells and one draw could not reach them all. Scaling by the bucket's size and
                // shifting by 30 keeps the index within the bucket.
                const uint64_t draw = uint64_t(Draw()) * 32768u + Draw();
                const uint32_t cell = uint32_t((uint64_t(bucket.size()) * draw) >> 30);
                const uint32_t chosen = bucket[cell];
                const int32_t cx = int32_t(chosen % grid.columns), cz = int32_t(chosen / grid.columns);
                for (int32_t dz = -ri; dz <= ri; ++dz)
                {
                    const int32_t z = cz + dz;
                    if (z < 0 || z >= int32_t(grid.rows))
                        continue;
                    for (int32_t dx = -ri; dx <= ri; ++dx)
                    {
                        const int32_t x = cx + dx;
                        if (x < 0 || x >= int32_t(grid.columns))
                            continue;
                        const uint8_t k = kernel[size_t(dz + ri) * side + size_t(dx + ri)];
                        const uint32_t at = uint32_t(z) * grid.columns + uint32_t(x);
                        const uint8_t v = grid.level[at];
                        if (k == 0 || v == 0)
                            continue;
                        // Remove finds the old bucket through the old level, so it has to run
                        // before Insert overwrites that level.
                        grid.Remove(at);
                        // The chosen cell meets the cone's 16 and drops to 0, which takes it out
                        // of the buckets: no cell is picked twice this way.
                        grid.Insert(at, k < v ? uint8_t(v - k) : uint8_t(0));
                    }
                }
                // Moves the origin from the grid's corner to the hexagon's centre, so cell (f, h)
                // becomes (0, 0).
                px = cx - int32_t(f);
                pz = cz - int32_t(h);
            }
            else
            {
                // Every bucket is empty: a uniform point of the hexagon.
                const uint32_t t = DrawBelow(6);
                double a = double(Draw()) * 6.0 / 32768.0;
                a -= std::floor(a);
                double b = double(Draw()) / 32768.0;
                // Points beyond the triangle's outer side are folded back into it, which keeps the
                // spread even: a = 0.9, b = 0.6 becomes a = 0.4, b = 0.1.
                if (a + b > 1.0)
                {
                    const double na = 1.0 - b, nb = 1.0 - a;
                    a = na;
                    b = nb;
                }
                const uint32_t u = (t + 1) % 6;
                px = int32_t((a * kHexCos[t] + b * kHexCos[u]) * double(f));
                pz = int32_t((a * kHexSin[t] + b * kHexSin[u]) * double(f));
            }
            pool.push_back(int16_t(px));
            pool.push_back(int16_t(pz));
        }
    }
    return 1.0f / float(f);
}

int32_t GrassDrawDivision(int32_t division)
{
    // At least 1, so the callers can divide by it and the rectangle list is not empty.
    return std::clamp(division, 1, 256);
}

// Finds, for each cell of a texture sheet, the box around its texels with non-zero alpha. Results
// are in sheet cells, not texels or 0..1 coordinates, and are stored row by row.
void MeasureGrassRectangles(const uint8_t* alpha, uint32_t w, uint32_t h, int32_t divX, int32_t divY,
                            std::vector<GrassRect>& out)
{
    const int32_t dx = GrassDrawDivision(divX), dy = GrassDrawDivision(divY);
    out.assign(size_t(dx) * size_t(dy), GrassRect());
    const float edge = 1.0f / 32.0f;
    for (int32_t j = 0; j < dy; ++j)
        for (int32_t i = 0; i < dx; ++i)
        {
            GrassRect& r = out[size_t(j) * size_t(dx) + size_t(i)];
            // Without alpha data the whole cell is used, less 1/32 on each side, hence the size of
            // 0.9375.
            if (!alpha || w == 0 || h == 0)
            {
                r = {float(i) + edge, float(j) + edge, 0.9375f, 0.9375f};
                continue;
            }
            // Both bounds come from the same formula, so adjacent cells share a border and no
            // texel is lost or counted twice when the width does not divide evenly: 10 texels in 3
            // cells split at 0, 3, 6 and 10. The 64-bit product avoids overflow.
            const uint32_t x0 = uint32_t(uint64_t(w) * uint32_t(i) / uint32_t(dx));
            const uint32_t x1 = uint32_t(uint64_t(w) * uint32_t(i + 1) / uint32_t(dx));
            const uint32_t y0 = uint32_t(uint64_t(h) * uint32_t(j) / uint32_t(dy));
            const uint32_t y1 = uint32_t(uint64_t(h) * uint32_t(j + 1) / uint32_t(dy));
            uint32_t minX = w, minY = h, maxX = 0, maxY = 0;
            bool any = false;
            for (uint32_t y = y0; y < y1; ++y)
                for (uint32_t x = x0; x < x1; ++x)
                    if (alpha[size_t(y) * w + x] != 0)
                    {
                        any = true;
                        minX = std::min(minX, x);
                        // The maxima are one past the last texel, so a single filled texel still
                        // has a width of 1.
                        maxX = std::max(maxX, x + 1);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y + 1);
                    }
            if (!any)
            {
                // A fully transparent cell becomes a rectangle of no size at the cell's middle.
                r = {float(i) + 0.5f, float(j) + 0.5f, 0.0f, 0.0f};
                continue;
            }
            // Texels to sheet cells: with 64 texels in 2 columns, texels 4 to 27 give 0.125 to
            // 0.875. The 1/32 inset then keeps the rectangle off the neighbouring cells.
            const float ax0 = float(minX) * float(dx) / float(w), ax1 = float(maxX) * float(dx) / float(w);
            const float ay0 = float(minY) * float(dy) / float(h), ay1 = float(maxY) * float(dy) / float(h);
            const float left = std::max(float(i) + edge, ax0), right = std::min(float(i + 1) - edge, ax1);
            const float top = std::max(float(j) + edge, ay0), bottom = std::min(float(j + 1) - edge, ay1);
            r = {left, top, right - left, bottom - top};
        }
}

// ---------------------------------------------------------------------------
// Impulses

GrassImpulse::GrassImpulse()
{
    ++LiveImpulses;
}

GrassImpulse::~GrassImpulse()
{
    --LiveImpulses;
}

// Deletes the impulse when the last reference goes, so the caller must not touch it afterwards. A
// call with the count already at 0 deletes it too instead of wrapping round.
void GrassImpulse::Release()
{
    if (refs > 0)
        --refs;
    if (refs == 0)
        delete this;
}

uint32_t GrassImpulse::LiveCount()
{
    return LiveImpulses;
}

// Gives each blade within the radius the moment the front reaches it, which may still lie ahead:
// start 10, speed 5 and a distance of 10 give 12. The node's time becomes the current time or the
// earliest hit, whichever is lower.
void GrassWaveImpulse::Apply(GrassCellNode& node, float time)
{
    node.time = time;
    const float r2 = radius * radius;
    for (GrassBlade& b : node.blades)
    {
        const float dx = b.x - centre[0], dz = b.z - centre[2];
        // A blade exactly at the centre has no direction to be pushed in and is left alone.
        const float q = dx * dx + dz * dz;
        if (q > r2 || q == 0.0f)
            continue;
        const float t = std::sqrt(q) / speed + startTime;
        node.time = std::min(node.time, t);
        HexmapGrass::HitBlade(node, b, HexmapGrass::DirectionIndex(dx, dz), strength, t);
    }
}

// Like the wave, but timed by progress along a segment, and all blades bend in the trail's one
// direction.
void GrassTrailImpulse::Apply(GrassCellNode& node, float time)
{
    node.time = time;
    const float h2 = halfWidth * halfWidth;
    for (GrassBlade& b : node.blades)
    {
        const float rx = b.x - origin[0], rz = b.z - origin[2];
        // Clamping the projection to the segment makes the distance below run to the nearest end
        // for blades before or behind it, so the trail has round ends.
        const float w = std::clamp(direction[0] * rx + direction[2] * rz, 0.0f, length);
        const float ex = rx - direction[0] * w, ez = rz - direction[2] * w;
        if (ex * ex + ez * ez > h2)
            continue;
        const float t = w / speed + startTime;
        node.time = std::min(node.time, t);
        HexmapGrass::HitBlade(node, b, directionIndex, strength, t);
    }
}

uint8_t HexmapGrass::StrengthByte(float x)
{
    if (x >= 1.0f)
        return 255;
    return ToByte(x * 255.0f);
}

// Rounds the angle of (x, z) to one of 24 steps of 15 degrees: (0, 1) is a quarter turn and gives
// 6. An angle of 355 degrees rounds up to 24 and wraps to 0.
uint8_t HexmapGrass::DirectionIndex(float x, float z)
{
    float a = std::atan2(z, x) / (2.0f * kPi);
    if (a < 0.0f)
        a += 1.0f;
    uint32_t k = uint32_t(std::floor(a * 24.0f + 0.5f));
    return uint8_t(k >= 24 ? k - 24 : k);
}

uint8_t HexmapGrass::SpreadDirection(uint32_t k)
{
    // More than half a turn either way would leave the 24 directions.
    const int32_t d = std::clamp(GrassMoveDeviationDirection, 0, 12);
    // With d = 2 and k = 1 the value runs from -1 to 3, and -1 becomes 23. As d is at most 12 and
    // k below 24, the value stays within -12..35, so a single correction is enough.
    int32_t v = int32_t(k) - d + int32_t(DrawBelow(uint32_t(2 * d + 1)));
    if (v < 0)
        v += 24;
    else if (v >= 24)
        v -= 24;
    return uint8_t(v);
}

uint8_t HexmapGrass::SpreadAmplitude(uint8_t a)
{
    // For a = 200 and a setting of 32, c is 50 and the result lies in 150..250; near the top it is
    // cut at 255. When c rounds to 0 no random number is drawn, so this setting also shifts the
    // later draws.
    const int32_t c = int32_t(std::lround(double(a) * double(GrassMoveDeviationAmplitude) / 128.0));
    if (c <= 0)
        return a;
    const int32_t v = int32_t(a) - c + int32_t(DrawBelow(uint32_t(2 * c + 1)));
    return uint8_t(std::clamp(v, 0, 255));
}

// A new hit replaces the blade's previous one rather than adding to it. Both the blade and its
// node are marked, since StepNode looks at the node's flag before it examines blades.
void HexmapGrass::HitBlade(GrassCellNode& node, GrassBlade& blade, uint32_t direction, uint8_t strength, float time)
{
    blade.moveDirection = SpreadDirection(direction);
    blade.moveAmplitude = SpreadAmplitude(strength);
    blade.impulseTime = time;
    blade.dirty = 1;
    node.flags |= GRASSNODE_DIRTY;
    ++BladeHits;
}

uint64_t HexmapGrass::HitCount()
{
    return BladeHits;
}

// ---------------------------------------------------------------------------
// Construction and binding

HexmapGrass::HexmapGrass()
{
    for (uint32_t i = 0; i < 32; ++i)
    {
        // Entry 16 is no rotation, entry 0 the full negative angle and entry 31 stops at 15/16 of
        // the positive one. LayOut draws a blade's index into this table.
        const float a = float(int32_t(i) - 16) * GrassMaxRotationAngle / 16.0f;
        const float c = std::cos(a), s = std::sin(a);
        const float m[9] = {c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c};
        std::copy(m, m + 9, m_tilt[i]);
    }
    for (uint32_t k = 0; k < 24; ++k)
    {
        // The steps must match DirectionIndex: entry k points along k x 15 degrees in the x, z
        // plane.
        const float a = float(k) * 15.0f * kPi / 180.0f;
        m_moveDirections[k][0] = std::cos(a);
        m_moveDirections[k][1] = 0.0f;
        m_moveDirections[k][2] = std::sin(a);
        m_moveDirections[k][3] = 0.0f;
    }
    // A one-cell grid of size zero stands in place until SetMap supplies the real dimensions.
    m_grid.Init(HexGridSource{1, 1, 0.0f});
    m_cellCount = 1;
    OnDeviceRestored();
}

HexmapGrass::~HexmapGrass()
{
    // Nodes go first, while the slot words and lists that FreeNode updates still exist.
    FreeAllNodes();
    for (GrassTextureBatch& b : m_batches)
        ReleaseBatchTextures(b);
    m_batches.clear();
    OnDeviceLost();
    ReleaseQueries();
}

uint32_t HexmapGrass::GetNodeCount() const
{
    uint32_t n = 0;
    for (const auto& node : m_nodes)
        n += node ? 1u : 0u;
    return n;
}

// Null for indices out of range and for a layer that has no batch, marked by 0xFFFF. The pointer
// goes into m_layerRefs and is void after the next SetGrassSets.
const GrassLayerRef* HexmapGrass::GetLayerRef(uint32_t set, uint32_t layer) const
{
    if (set >= m_layerRefs.size() || layer >= m_layerRefs[set].size())
        return nullptr;
    const GrassLayerRef& ref = m_layerRefs[set][layer];
    return ref.batch == 0xFFFF ? nullptr : &ref;
}

// Rebinds all sets and returns their count. The pointer is kept, so the array must outlive the
// binding. Nodes are dropped because their blades were laid out from the old patterns, but the
// slots stay and cells can grow new nodes. The chunk boxes use the blade maxima and are recomputed
// only in SetMap.
uint32_t HexmapGrass::SetGrassSets(const CDynamicArray<ZPHexGrassSet>* sets)
{
    FreeAllNodes();
    for (GrassTextureBatch& b : m_batches)
        ReleaseBatchTextures(b);
    m_batches.clear();
    m_layerRefs.clear();
    m_patterns.clear();
    m_pool.clear();
    m_sets = sets;
    m_maxW = m_maxH = 0.0f;
    if (!sets)
        return 0;
    m_layerRefs.resize(sets->GetCount());
    for (uint32_t s = 0; s < sets->GetCount(); ++s)
    {
        const ZPHexGrassSet& set = (*sets)[s];
        m_layerRefs[s].resize(set.layers.GetCount());
        for (uint32_t l = 0; l < set.layers.GetCount(); ++l)
        {
            const ZPHexGrassLayer& layer = set.layers[l];
            if (layer.texture.IsEmpty())
                continue;
            uint32_t batch = 0;
            // Layers with the same texture, extension and sheet division share a batch, so its
            // textures are loaded once.
            while (batch < m_batches.size() &&
                   !(m_batches[batch].texture == layer.texture && m_batches[batch].extension == layer.textureExtension &&
                     m_batches[batch].divX == layer.divX && m_batches[batch].divY == layer.divY))
                ++batch;
            if (batch == m_batches.size())
            {
                // Indices are stored in 16 bits and 0xFFFF means none, so a layer beyond that
                // limit stays unbound.
                if (batch >= 0xFFFF)
                    continue;
                GrassTextureBatch& made = m_batches.emplace_back();
                made.texture = layer.texture;
                made.extension = layer.textureExtension;
                made.divX = layer.divX;
                made.divY = layer.divY;
                LoadBatchTextures(made);
            }
            const uint32_t density = std::min(uint32_t(std::max(layer.density, 0)), kGrassMaxDensity);
            uint32_t pattern = 0;
            // Patterns depend on density alone, so layers of equal density share one and draw no
            // further random numbers.
            while (pattern < m_patterns.size() && m_patterns[pattern].density != density)
                ++pattern;
            if (pattern == m_patterns.size())
            {
                if (pattern >= 0xFFFF)
                    continue;
                GrassPattern made;
                made.density = density;
                // Counted in positions, not in pool values, since each position takes two of them.
                made.first = uint32_t(m_pool.size() / 2);
                made.spacing = GenerateGrassPattern(density, m_pool);
                m_patterns.push_back(made);
            }
            m_layerRefs[s][l] = GrassLayerRef{uint16_t(batch), uint16_t(pattern)};
            for (const ZPHexGrassSprite& sprite : layer.sprites)
            {
                // The largest blade over all bound layers. Blades store their size as a byte
                // relative to these maxima, and the visibility boxes are widened by them.
                m_maxW = std::max(m_maxW, sprite.width * layer.sizeX);
                m_maxH = std::max(m_maxH, sprite.height * layer.sizeY);
            }
        }
    }
    return sets->GetCount();
}

Vector3 HexmapGrass::CellCentre(uint32_t cell) const
{
    Vector3 c = HexCellCenter(m_grid, cell);
    c.y = 0.0f;
    return c;
}

// The results are not checked here; callers compare each one with the cell count before reading
// the cell.
void HexmapGrass::Neighbours(uint32_t cell, uint32_t out[6]) const
{
    const uint32_t column = cell % m_width, row = cell / m_width;
    for (uint32_t i = 0; i < 6; ++i)
        out[i] = HexNeighbourCell(m_grid, column, row, i);
}

// Binds a map and rebuilds the slots. Different arguments drop all nodes; equal ones mean that
// cell contents may have changed, and nodes whose cells still carry grass keep their blades. Only
// pointers are compared, so both arrays must stay alive while bound.
void HexmapGrass::SetMap(const CDynamicArray<ZPHexObjectType>* types, uint32_t height, uint32_t width, float hexSize,
                         const CDynamicArray<ZPHexCell>* cells)
{
    if (width != m_width || height != m_height || hexSize != m_size || cells != m_cells || types != m_types)
    {
        FreeAllNodes();
        m_slots.clear();
        m_width = std::max(width, 1u);
        m_height = std::max(height, 1u);
        m_size = hexSize;
        // Distances for hexagons with vertices on the x axis: columns are 1.5 sizes apart and rows
        // the square root of 3. For size 2 that is 3 and about 3.46.
        m_columnStep = 1.5f * hexSize;
        m_rowStep = 1.7320508f * hexSize;
        m_halfRowStep = kSin60 * hexSize;
        m_cellCount = width * height;
        m_cells = cells;
        m_types = types;
        m_grid.Init(HexGridSource{m_width, m_height, hexSize});
    }
    const uint32_t count = m_cells ? std::min(m_cellCount, m_cells->GetCount()) : 0u;
    // The nodes by cell; those not taken again lose their grass.
    std::vector<GrassCellNode*> byCell(count, nullptr);
    std::vector<GrassCellNode*> orphans;
    for (const auto& node : m_nodes)
        if (node)
        {
            if (node->cell >= 0 && uint32_t(node->cell) < count)
                byCell[uint32_t(node->cell)] = node.get();
            else
                orphans.push_back(node.get());
        }
    for (GrassChunk& chunk : m_chunks)
        chunk = GrassChunk();
    std::vector<uint32_t> lists[kGrassChunks];
    for (uint32_t i = 0; i < count; ++i)
    {
        const ZPHexCell& c = (*m_cells)[i];
        if (c.grassSet == -1 || c.block >= kGrassChunks)
            continue;
        // A cell covered by a larger object has no type of its own and takes that of its owner
        // cell, so water objects keep grass off their whole footprint.
        int32_t type = c.objectType;
        if (type < 0 && c.ownerCell >= 0 && uint32_t(c.ownerCell) < count)
            type = (*m_cells)[uint32_t(c.ownerCell)].objectType;
        if (type >= 0 && m_types && uint32_t(type) < m_types->GetCount() &&
            ((*m_types)[uint32_t(type)].flags & HEXOBJ_DRAW_WATER))
            continue;
        lists[c.block].push_back(i);
    }
    m_slots.clear();
    for (uint32_t k = 0; k < kGrassChunks; ++k)
    {
        if (lists[k].empty())
            continue;
        GrassChunk& chunk = m_chunks[k];
        chunk.firstSlot = int32_t(m_slots.size());
        float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
        // Prepended as they were visited: descending cell order.
        for (auto it = lists[k].rbegin(); it != lists[k].rend(); ++it)
        {
            const uint32_t cell = *it;
            GrassCellNode* node = byCell[cell];
            if (node)
            {
                // Node and slot point at each other, so both sides are renewed together. Clearing
                // byCell marks the node as taken.
                node->slot = int32_t(m_slots.size());
                m_slots.push_back(node->index << 2);
                byCell[cell] = nullptr;
            }
            else
                m_slots.push_back((cell << 2) | 1u);
            const Vector3 centre = CellCentre(cell);
            minX = std::min(minX, centre.x);
            maxX = std::max(maxX, centre.x);
            minZ = std::min(minZ, centre.z);
            maxZ = std::max(maxZ, centre.z);
        }
        // Bit 1 ends the chunk's run. The list was not empty, so the last word belongs to this
        // chunk; walkers start at firstSlot and stop here.
        m_slots.back() |= 2u;
        // The box around the centres is widened by half a hexagon and by half the widest blade,
        // which may lean out over the edge of its cell.
        const float ax = m_size + m_maxW * 0.5f, az = m_halfRowStep + m_maxW * 0.5f;
        chunk.centre[0] = (minX + maxX) * 0.5f;
        chunk.centre[1] = m_maxH * 0.5f;
        chunk.centre[2] = (minZ + maxZ) * 0.5f;
        chunk.extents[0] = (maxX - minX) * 0.5f + ax;
        chunk.extents[1] = m_maxH * 0.5f;
        chunk.extents[2] = (maxZ - minZ) * 0.5f + az;
    }
    // Whatever was not taken above belongs to a cell that has lost its grass.
    for (GrassCellNode* node : byCell)
        if (node)
            orphans.push_back(node);
    for (GrassCellNode* node : orphans)
    {
        // The old slot number now means another cell, or none. With -1 FreeNode leaves the new
        // slot words alone.
        node->slot = -1;
        FreeNode(node);
    }
}

// Linear search over all slots, reading the cell from the word itself or through its node; -1 if
// the cell carries no grass.
int32_t HexmapGrass::FindSlot(uint32_t cell) const
{
    for (uint32_t s = 0; s < m_slots.size(); ++s)
    {
        const uint32_t word = m_slots[s];
        const uint32_t c = (word & 1u) ? (word >> 2) : uint32_t(m_nodes[word >> 2]->cell);
        if (c == cell)
            return int32_t(s);
    }
    return -1;
}

GrassCellNode* HexmapGrass::SlotNode(uint32_t slot) const
{
    if (slot >= m_slots.size() || (m_slots[slot] & 1u))
        return nullptr;
    return m_nodes[m_slots[slot] >> 2].get();
}

// ---------------------------------------------------------------------------
// Nodes

void HexmapGrass::LinkHead(NodeList& list, GrassCellNode* node)
{
    // The node must not be in a list already. New entries go to the head, which leaves the
    // longest-linked at the tail, where ExpireList starts.
    node->previous = nullptr;
    node->next = list.head;
    if (list.head)
        list.head->previous = node;
    list.head = node;
    if (!list.tail)
        list.tail = node;
    node->flags |= GRASSNODE_LINKED;
}

void HexmapGrass::Unlink(GrassCellNode* node)
{
    // The flag makes a second call harmless and prevents a lookup of a list for a node that is in
    // none.
    if (!(node->flags & GRASSNODE_LINKED))
        return;
    NodeList& list = ListOf(node);
    if (node->previous)
        node->previous->next = node->next;
    else
        list.head = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        list.tail = node->previous;
    node->next = node->previous = nullptr;
    node->flags &= uint8_t(~GRASSNODE_LINKED);
}

// Creates an empty node and stores its index in the slot, keeping the slot's end mark. Callers
// must still lay out the blades. Pointers to other nodes survive growth of m_nodes, because it
// holds owning pointers and not the nodes themselves.
GrassCellNode* HexmapGrass::NewNode(uint32_t slot, uint32_t cell)
{
    uint32_t index;
    if (!m_freeNodes.empty())
    {
        index = m_freeNodes.back();
        m_freeNodes.pop_back();
    }
    else
    {
        index = uint32_t(m_nodes.size());
        m_nodes.emplace_back();
    }
    m_nodes[index] = std::make_unique<GrassCellNode>();
    GrassCellNode* node = m_nodes[index].get();
    node->index = index;
    node->slot = int32_t(slot);
    node->cell = int32_t(cell);
    node->stamp = m_frame;
    LinkHead(m_resident, node);
    m_slots[slot] = (index << 2) | (m_slots[slot] & 2u);
    return node;
}

// Turns the slot back into a plain cell word with its end mark, releases the queued impulses and
// puts the index up for reuse. The node is destroyed last, as each earlier step reads it.
void HexmapGrass::FreeNode(GrassCellNode* node)
{
    ReleaseSlots(*node);
    Unlink(node);
    if (node->slot >= 0 && uint32_t(node->slot) < m_slots.size())
        m_slots[uint32_t(node->slot)] = (uint32_t(node->cell) << 2) | 1u | (m_slots[uint32_t(node->slot)] & 2u);
    for (GrassEvent& e : node->events)
        e.impulse->Release();
    node->events.clear();
    const uint32_t index = node->index;
    m_nodes[index].reset();
    m_freeNodes.push_back(index);
}

void HexmapGrass::FreeAllNodes()
{
    for (const auto& node : m_nodes)
        if (node)
            FreeNode(node.get());
    m_nodes.clear();
    m_freeNodes.clear();
    // Both lists may hold pointers to the nodes just freed.
    m_candidates.clear();
    m_drawList.clear();
}

// Walks from the tail and stops at the first node that must stay, even if one nearer the head
// could go.
void HexmapGrass::ExpireList(NodeList& list)
{
    const double moving = double(GrassMovingTime);
    while (GrassCellNode* node = list.tail)
    {
        // Needs both more than 100 frames since the stamp and a finished movement: with a moving
        // time of 8, a node last hit at 20 may go once time passes 28.
        if (!(m_frame - node->stamp > 100u && double(node->time) + moving < m_time))
            break;
        bool pending = false;
        // A queued event holds the node until its own movement would be over, or a wave on its way
        // would be lost.
        for (const GrassEvent& e : node->events)
            pending = pending || !(double(e.time) + moving < m_time);
        if (pending)
            break;
        FreeNode(node);
    }
}

// The single test for whether a cell can grow grass: the set and paint indices must be valid and
// the layer bound. The optional ref receives the batch and pattern indices and is left untouched
// on failure.
const ZPHexGrassLayer* HexmapGrass::CellLayer(const ZPHexCell& cell, GrassLayerRef* ref) const
{
    if (!m_sets || cell.grassSet < 0 || uint32_t(cell.grassSet) >= m_sets->GetCount() || cell.paintSet < 0)
        return nullptr;
    const ZPHexGrassSet& set = (*m_sets)[uint32_t(cell.grassSet)];
    if (uint32_t(cell.paintSet) >= set.layers.GetCount())
        return nullptr;
    const GrassLayerRef* found = GetLayerRef(uint32_t(cell.grassSet), uint32_t(cell.paintSet));
    if (!found)
        return nullptr;
    if (ref)
        *ref = *found;
    return &set.layers[uint32_t(cell.paintSet)];
}

// Lets impulses reach cells that have not been drawn yet. Null means a bad slot or a cell without
// a usable layer.
GrassCellNode* HexmapGrass::GetOrCreateNode(uint32_t slot)
{
    if (slot >= m_slots.size())
        return nullptr;
    if (!(m_slots[slot] & 1u))
        return m_nodes[m_slots[slot] >> 2].get();
    const uint32_t cell = m_slots[slot] >> 2;
    if (!m_cells || cell >= m_cells->GetCount())
        return nullptr;
    const ZPHexCell& c = (*m_cells)[cell];
    if (!CellLayer(c, nullptr))
        return nullptr;
    GrassCellNode* node = NewNode(slot, cell);
    node->grassSet = uint8_t(c.grassSet);
    node->paintSet = uint8_t(c.paintSet);
    LayOut(*node);
    return node;
}

// Plants the blades anew, dropping earlier borders and obstacles. It leaves an empty node when the
// layer has no density, sprites or weight. m_cells must be set.
void HexmapGrass::LayOut(GrassCellNode& node)
{
    ReleaseSlots(node);
    node.obstacles.clear();
    // 63 stands for grass on all six sides, the state these unshaped blades are in, so
    // ShapeBorders acts only if a side is open.
    node.neighbourMask = 63;
    node.blades.clear();
    node.drawable = 0;
    const ZPHexCell& cell = (*m_cells)[uint32_t(node.cell)];
    GrassLayerRef ref;
    const ZPHexGrassLayer* layer = CellLayer(cell, &ref);
    if (!layer || ref.pattern >= m_patterns.size())
        return;
    const GrassPattern& pattern = m_patterns[ref.pattern];
    // The pattern was made for the layer's density when the sets were bound;
    // a layer changed since then reads no further than its pattern holds.
    const uint32_t n = std::min({uint32_t(std::max(layer->density, 0)), kGrassMaxDensity, pattern.density});
    if (n == 0 || layer->sprites.IsEmpty() || layer->totalWeight <= 0)
        return;
    node.blades.resize(n);
    node.drawable = n;
    // One draw selects both a rotation in sixths of a turn and one of the 16 patterns: 37 means
    // rotation 2 and pattern 5. That gives 96 looks from 16 stored patterns.
    const uint32_t q = DrawBelow(96);
    const uint32_t k = q / 16;
    const float cosA = kHexCos[k], sinA = kHexSin[k];
    // The stride is the pattern's own density, not n, which may be smaller.
    const size_t first = size_t(pattern.first) + size_t(q % 16) * pattern.density;
    const float g = m_size * pattern.spacing;
    const Vector3 centre = CellCentre(uint32_t(node.cell));
    const uint8_t divX = uint8_t(std::clamp(layer->divX, 0, 255));
    for (uint32_t j = 0; j < n; ++j)
    {
        GrassBlade& b = node.blades[j];
        const float px = float(m_pool[(first + j) * 2]), pz = float(m_pool[(first + j) * 2 + 1]);
        // Rotates the position and scales it to the map. The base is kept apart from x and z so
        // that border shaping can restart from it.
        b.baseX = centre.x + pz * sinA * g + px * cosA * g;
        b.baseZ = centre.z - px * sinA * g + pz * cosA * g;
        b.x = b.baseX;
        b.z = b.baseZ;
        int64_t t = int64_t(DrawBelow(uint32_t(layer->totalWeight)));
        // Weighted choice: with weights 30 and 70, a draw of 45 leaves 15 after the first and -55
        // after the second, so the second is taken. The last sprite is used if the weights add up
        // to less than totalWeight.
        uint32_t chosen = layer->sprites.GetCount() - 1;
        for (uint32_t s = 0; s < layer->sprites.GetCount(); ++s)
        {
            t -= layer->sprites[s].weight;
            if (t < 0)
            {
                chosen = s;
                break;
            }
        }
        const ZPHexGrassSprite& sprite = layer->sprites[chosen];
        const uint8_t w = m_maxW > 0.0f ? ToByte(255.0f * layer->sizeX / m_maxW * sprite.width) : 0;
        const uint8_t h = m_maxH > 0.0f ? ToByte(255.0f * layer->sizeY / m_maxH * sprite.height) : 0;
        // The drawn width is the smaller of the border and obstacle widths. Keeping the two apart
        // lets either be recomputed without losing the other.
        b.width = b.borderWidth = b.obstacleWidth = w;
        b.height = h;
        b.sprite = uint8_t(chosen);
        b.textureCell = uint8_t(uint32_t(sprite.row) * divX + uint32_t(sprite.column));
        b.tilt = uint8_t(DrawBelow(32));
        b.moveAmplitude = 0;
        b.spare = 0;
        b.moveDirection = 0;
        // A time long past, so that a new blade does not look freshly hit.
        b.impulseTime = -1000.0f;
        b.dirty = 0;
        int32_t* settings[4] = {&GrassDeviationAmplitude, &GrassDeviationPeriod, &GrassDeviationDirection,
                                &GrassMoveDeviationPeriod};
        for (uint32_t i = 0; i < 4; ++i)
        {
            // A setting above 127 is written back as 127 for the rest of the program, which keeps
            // the byte in range.
            if (*settings[i] > 127)
                *settings[i] = 127;
            const int32_t v = std::max(*settings[i], 0);
            // Centred on 127, meaning no deviation: v = 10 gives 117..137 and v = 127 gives
            // 0..254.
            b.deviation[i] = uint8_t(127 - v + int32_t(DrawBelow(uint32_t(2 * v + 1))));
        }
    }
}

// Narrows blades near sides without grass and moves them outward. It runs on each step, but ends
// early while the set of grassy neighbours is unchanged. A side at the map's edge counts as open.
void HexmapGrass::ShapeBorders(GrassCellNode& node)
{
    const uint32_t cellIndex = uint32_t(node.cell);
    const ZPHexCell& cell = (*m_cells)[cellIndex];
    uint32_t around[6];
    Neighbours(cellIndex, around);
    uint8_t mask = 0;
    for (uint32_t i = 0; i < 6; ++i)
    {
        if (around[i] >= m_cells->GetCount() || around[i] >= m_cellCount)
            continue;
        const ZPHexCell& n = (*m_cells)[around[i]];
        const bool grass = GrassDiffusion == 0 ? n.grassSet != -1
                                               : (n.grassSet == cell.grassSet && n.paintSet == cell.paintSet);
        if (grass)
            mask |= uint8_t(1u << i);
    }
    if (mask == node.neighbourMask)
        return;
    node.neighbourMask = mask;
    const ZPHexGrassLayer* layer = CellLayer(cell, nullptr);
    if (!layer || m_maxW <= 0.0f || m_maxH <= 0.0f)
        return;
    // For size 1 and the default settings, the edge lies at a = 0.866, the stretched edge e at
    // 1.126, and the band is 0.563 wide.
    const float a = m_size * kSin60;
    const float e = (1.0f + GrassOverlap) * a;
    const float band = GrassBorder * e;
    const float inverseBand = band > 0.0f ? 1.0f / band : 0.0f;
    // 510 is 2 x 255: it turns a half width into the byte scale of a full width. hf then converts
    // a width byte into a height byte, as the two have different maxima.
    const float w = 510.0f / m_maxW;
    const float hf = m_maxW / m_maxH;
    const Vector3 centre = CellCentre(cellIndex);
    // Outward directions in the order of the neighbour indices, so that entry i matches bit i of
    // the mask.
    static const float normals[6][2] = {{kSin60, 0.5f},  {0.0f, 1.0f},  {-kSin60, 0.5f},
                                        {-kSin60, -0.5f}, {0.0f, -1.0f}, {kSin60, -0.5f}};
    for (GrassBlade& b : node.blades)
    {
        const float dx = b.baseX - centre.x, dz = b.baseZ - centre.z;
        const float u = std::sqrt(dx * dx + dz * dz);
        // Too close to the centre to have a direction; dividing by u would fail at zero.
        if (u < 0.001f)
            continue;
        const ZPHexGrassSprite& sprite = SpriteOf(*layer, b.sprite);
        // Starts from the sprite's full size rather than the current one, so blades recover when a
        // side gains grass.
        float hw = sprite.width * layer->sizeX * 0.5f;
        int32_t open = -1;
        float along = 0.0f;
        for (uint32_t i = 0; i < 6 && open < 0; ++i)
        {
            const float cosine = (normals[i][0] * dx + normals[i][1] * dz) / u;
            // 0.866 is the cosine of 30 degrees, so the blade must lie in the sixth of the hexagon
            // that faces side i.
            if (!(mask & (1u << i)) && cosine >= 0.8660254f)
            {
                open = int32_t(i);
                along = cosine;
            }
        }
        float x = b.baseX, z = b.baseZ;
        if (open >= 0)
        {
            // Measured from the base position, so repeated shaping does not add up. On the side's
            // axis, u = 0.8 moves to 1.04.
            const float distance = u * along * (1.0f + GrassOverlap);
            x = centre.x + dx / u * distance;
            z = centre.z + dz / u * distance;
            // With e = 1.126 and u = 0.8 the gap is 0.326, and a band of 0.563 leaves 58 percent
            // of the width.
            const float gap = std::max(0.0f, e - u);
            if (gap <= band)
                hw = std::min(hw, gap * hw * inverseBand);
            hw = std::max(hw, GrassMinWidth);
        }
        b.borderWidth = ToByte(hw * w);
        const uint8_t width = std::min(b.obstacleWidth, b.borderWidth);
        const uint8_t height = ToByte(float(width) * sprite.aspect * hf);
        // A moved blade is written again as well, or it would be drawn
        // where it stood.
        if (width != b.width || height != b.height || x != b.x || z != b.z)
        {
            b.width = width;
            b.height = height;
            b.x = x;
            b.z = z;
            b.dirty = 1;
            node.flags |= GRASSNODE_DIRTY;
        }
    }
}

// Collects the obstacles of objects on the cell and its six neighbours, then hides blades that
// stand too close. Blades are measured again only when the list differs from the node's. The
// scratch lists are members, reused from call to call.
void HexmapGrass::GatherObstacles(GrassCellNode& node)
{
    m_newRefs.clear();
    if (m_obstacles)
    {
        m_objectCells.clear();
        const uint32_t cellIndex = uint32_t(node.cell);
        uint32_t around[7];
        around[0] = cellIndex;
        Neighbours(cellIndex, around + 1);
        const uint32_t count = std::min(m_cellCount, m_cells->GetCount());
        for (uint32_t c : around)
        {
            if (c >= count)
                continue;
            const ZPHexCell& cell = (*m_cells)[c];
            // All cells of a large object lead to its one owner cell, and the search below keeps
            // that object from being added more than once.
            int32_t object = cell.objectType >= 0 ? int32_t(c) : cell.ownerCell;
            if (object < 0 || uint32_t(object) >= count)
                continue;
            if (std::find(m_objectCells.begin(), m_objectCells.end(), uint32_t(object)) == m_objectCells.end())
                m_objectCells.push_back(uint32_t(object));
        }
        auto addRef = [&](const GrassObstacleShape* shape, const Matrix4& world) {
            if (!shape || !shape->HasData())
                return;
            const Matrix4 r = MatrixMultiply(world, shape->reference);
            const float tx = world(3, 0), ty = world(3, 1), tz = world(3, 2);
            // The shape is flat data at one height, so objects at another height or tilted by more
            // than about 8 degrees are ignored.
            if (std::fabs(shape->point.y - ty) > 0.1f || r(1, 1) < 0.99f)
                return;
            GrassObstacleRef ref;
            ref.s = r(2, 0);
            ref.c = r(0, 0);
            // Chosen so that the object's own position lands on shape->point. Unrotated, with the
            // object at x = 5 and the point at x = 1, the offset is -4 and a blade at 6 maps to 2.
            ref.offsetX = shape->point.x - (r(0, 0) * tx + r(0, 1) * ty + r(0, 2) * tz);
            ref.offsetZ = shape->point.z - (r(2, 0) * tx + r(2, 1) * ty + r(2, 2) * tz);
            ref.shape = shape;
            m_newRefs.push_back(ref);
        };
        for (uint32_t object : m_objectCells)
        {
            const ZPHexCell& cell = (*m_cells)[object];
            Matrix4 world;
            if (const GrassObstacleShape* placed = m_obstacles->PlacedShape(cell, world))
                addRef(placed, world);
            const int32_t type = cell.objectType;
            if (type < 0 || !m_types || uint32_t(type) >= m_types->GetCount() ||
                ((*m_types)[uint32_t(type)].flags & HEXOBJ_NO_GRASS_OBSTACLES))
                continue;
            if (const GrassObstacleShape* shape = m_obstacles->TypeShape(type, cell.paintSet))
            {
                Matrix4 turned = HexDirectionMatrix(uint32_t(std::max(cell.objectAngle, 0)));
                const Vector3 centre = CellCentre(object);
                turned(3, 0) = centre.x;
                turned(3, 1) = centre.y;
                turned(3, 2) = centre.z;
                addRef(shape, turned);
            }
        }
    }
    bool same = m_newRefs.size() == node.obstacles.size();
    // Compared by position in the list, which works because cells are gathered in a fixed order.
    // The tolerances keep tiny movements from triggering a new measurement.
    for (size_t i = 0; same && i < m_newRefs.size(); ++i)
    {
        const GrassObstacleRef &a = m_newRefs[i], &b = node.obstacles[i];
        same = a.shape == b.shape && std::fabs(a.offsetX - b.offsetX) <= 0.01f &&
               std::fabs(a.offsetZ - b.offsetZ) <= 0.01f && std::fabs(a.s - b.s) <= 0.001f &&
               std::fabs(a.c - b.c) <= 0.001f;
    }
    if (same)
        return;
    node.obstacles = m_newRefs;
    const ZPHexGrassLayer* layer = CellLayer((*m_cells)[uint32_t(node.cell)], nullptr);
    if (!layer || m_maxW <= 0.0f || m_maxH <= 0.0f)
        return;
    for (GrassBlade& b : node.blades)
    {
        const ZPHexGrassSprite& sprite = SpriteOf(*layer, b.sprite);
        // Begins at full size, so a blade returns once the obstacle is gone.
        float hw = sprite.width * layer->sizeX * 0.5f;
        for (const GrassObstacleRef& ref : node.obstacles)
        {
            const float mx = b.x * ref.c - b.z * ref.s + ref.offsetX;
            const float mz = b.x * ref.s + b.z * ref.c + ref.offsetZ;
            // With the default factor of 2.3, a half width of 0.5 vanishes when the obstacle is
            // nearer than about 0.217.
            if (hw > ref.shape->Distance(mx, mz) * GrassObstacleDistance)
            {
                hw = 0.0f;
                break;
            }
        }
        b.obstacleWidth = ToByte(hw * 510.0f / m_maxW);
        const uint8_t width = std::min(b.borderWidth, b.obstacleWidth);
        const uint8_t height = ToByte(m_maxW / m_maxH * sprite.aspect * float(width));
        if (width != b.width || height != b.height)
        {
            b.width = width;
            b.height = height;
            b.dirty = 1;
            node.flags |= GRASSNODE_DIRTY;
        }
    }
}

// Keeps visible blades in front, so that the first drawable entries are the ones to draw. Only
// dirty blades are examined, as the others have not changed size. Blade order changes, so indices
// must not be held across this call.
void HexmapGrass::Compact(GrassCellNode& node)
{
    uint32_t i = 0;
    while (i < node.blades.size())
    {
        GrassBlade& b = node.blades[i];
        if (b.dirty)
        {
            const bool visible = b.width != 0 && b.height != 0;
            if (visible && i >= node.drawable)
            {
                // The blade swapped back comes from a place already passed, so the walk can go on.
                std::swap(node.blades[i], node.blades[node.drawable]);
                ++node.drawable;
            }
            else if (!visible && i < node.drawable)
            {
                std::swap(node.blades[i], node.blades[node.drawable - 1]);
                --node.drawable;
                // The blade swapped in from the end of the visible part has not been examined yet,
                // so i stays.
                continue;
            }
        }
        ++i;
    }
}

// Takes one reference per queued event, given back after firing or when the node is freed. The
// reversed comparison makes the heap's front the earliest event; FireEvents must use the same
// order.
void HexmapGrass::PushEvent(GrassCellNode& node, float time, GrassImpulse* impulse)
{
    impulse->AddRef();
    node.events.push_back(GrassEvent{time, impulse});
    std::push_heap(node.events.begin(), node.events.end(),
                   [](const GrassEvent& a, const GrassEvent& b) { return a.time > b.time; });
}

void HexmapGrass::FireEvents(GrassCellNode& node)
{
    auto later = [](const GrassEvent& a, const GrassEvent& b) { return a.time > b.time; };
    // Several due events fire in time order within one call. Events of a cell out of view wait
    // here until it is stepped again; hit times still come from the impulse's start, so the delay
    // does not shift them.
    while (!node.events.empty() && m_time >= double(node.events.front().time))
    {
        std::pop_heap(node.events.begin(), node.events.end(), later);
        GrassEvent e = node.events.back();
        node.events.pop_back();
        e.impulse->Apply(node, float(m_time));
        e.impulse->Release();
    }
}

void HexmapGrass::StepNode(GrassCellNode& node)
{
    if (node.blades.empty() || !m_cells)
        return;
    // Borders come first because obstacles are measured from the positions set there. Compact
    // follows both, since they change sizes; events change no size and can come after it.
    ShapeBorders(node);
    GatherObstacles(node);
    if (node.flags & GRASSNODE_DIRTY)
        Compact(node);
    FireEvents(node);
}

// ---------------------------------------------------------------------------
// The frame

void HexmapGrass::NewFrame(float step)
{
    // Belongs before CellPass in a frame: expiry may free nodes that the previous pass's
    // candidates still point to, and CellPass clears that list.
    RecycleSlots();
    ++m_frame;
    ExpireList(m_uploaded);
    ExpireList(m_resident);
    m_time += double(step);
}

bool HexmapGrass::BoxVisible(const GrassView& view, const float* centre, const float* extents) const
{
    const float dx = centre[0] - view.camera.x, dy = centre[1] - view.camera.y, dz = centre[2] - view.camera.z;
    // Treats the box as a sphere around its half diagonal, a cheap first test by distance.
    const float reach = std::sqrt(extents[0] * extents[0] + extents[1] * extents[1] + extents[2] * extents[2]) +
                        GrassVisibilityDistance;
    if (dx * dx + dy * dy + dz * dz > reach * reach)
        return false;
    for (uint32_t i = 0; i < view.planeCount && i < 6; ++i)
    {
        const Plane& p = view.planes[i];
        const float n = p.a * centre[0] + p.b * centre[1] + p.c * centre[2];
        const float r = std::fabs(p.a) * extents[0] + std::fabs(p.b) * extents[1] + std::fabs(p.c) * extents[2];
        // A point is outside a plane when its product with the normal exceeds d. The box is
        // rejected only if its nearest corner is outside; one near a frustum corner may pass
        // although it is not visible.
        if (n - r > p.d)
            return false;
    }
    return true;
}

// Tests chunks first and then their cells, so distant parts of the map cost one box test each.
// Candidates carry the squared distance to the camera and are valid until nodes are freed.
void HexmapGrass::CellPass(const GrassView& view)
{
    m_view = view;
    m_candidates.clear();
    if (!m_cells)
        return;
    const uint32_t count = std::min(m_cellCount, m_cells->GetCount());
    for (const GrassChunk& chunk : m_chunks)
    {
        if (chunk.firstSlot < 0 || !BoxVisible(view, chunk.centre, chunk.extents))
            continue;
        for (uint32_t s = uint32_t(chunk.firstSlot); s < m_slots.size(); ++s)
        {
            // Word and end mark are read before NewNode rewrites the slot.
            const uint32_t word = m_slots[s];
            const bool last = (word & 2u) != 0;
            const uint32_t cellIndex = (word & 1u) ? (word >> 2) : uint32_t(m_nodes[word >> 2]->cell);
            if (cellIndex < count)
            {
                const ZPHexCell& cell = (*m_cells)[cellIndex];
                const Vector3 c = CellCentre(cellIndex);
                const float centre[3] = {c.x, m_maxH * 0.5f, c.z};
                const float extents[3] = {m_size + m_maxW * 0.5f, m_maxH * 0.5f, m_halfRowStep + m_maxW * 0.5f};
                if (CellLayer(cell, nullptr) && BoxVisible(view, centre, extents))
                {
                    GrassCellNode* node = (word & 1u) ? NewNode(s, cellIndex) : m_nodes[word >> 2].get();
                    // Catches a cell repainted since its layout: the node's copies no longer
                    // match, so the blades are planted again.
                    if (node->grassSet != uint8_t(cell.grassSet) || node->paintSet != uint8_t(cell.paintSet))
                    {
                        node->grassSet = uint8_t(cell.grassSet);
                        node->paintSet = uint8_t(cell.paintSet);
                        LayOut(*node);
                    }
                    if (!node->blades.empty())
                    {
                        StepNode(*node);
                        if (node->drawable != 0)
                        {
                            // Grass lies at height 0, so the vertical distance is the camera's
                            // height.
                            const float ex = c.x - view.camera.x, ey = view.camera.y, ez = c.z - view.camera.z;
                            m_candidates.push_back(Candidate{node, ex * ex + ey * ey + ez * ez});
                        }
                    }
                }
            }
            if (last)
                break;
        }
    }
}

// ---------------------------------------------------------------------------
// Impulses

template <class F>
void HexmapGrass::ForEachSlotInBox(const float* centre, const float* extents, F&& visit)
{
    // Visits the slots of chunks whose boxes overlap the given one. Chunks are coarse, so the
    // visitor must test each cell itself. The end mark is read before the visit, which may put a
    // new node in the slot.
    for (const GrassChunk& chunk : m_chunks)
    {
        if (chunk.firstSlot < 0)
            continue;
        bool overlap = true;
        for (int a = 0; a < 3; ++a)
            overlap = overlap && std::fabs(chunk.centre[a] - centre[a]) <= chunk.extents[a] + extents[a];
        if (!overlap)
            continue;
        for (uint32_t s = uint32_t(chunk.firstSlot); s < m_slots.size(); ++s)
        {
            const bool last = (m_slots[s] & 2u) != 0;
            visit(s);
            if (last)
                break;
        }
    }
}

// Bends blades around a moving body at once, in the direction it travelled. Without horizontal
// movement there is no direction and nothing happens.
void HexmapGrass::AddImpulse(const Vector3& position, const Vector3& previous, float radius, float strength)
{
    if (position.x == previous.x && position.z == previous.z)
        return;
    const uint8_t k = DirectionIndex(position.x - previous.x, position.z - previous.z);
    const uint8_t power = StrengthByte(strength);
    const float centre[3] = {position.x, position.y + 0.5f, position.z};
    const float extents[3] = {radius, 0.5f, radius};
    // A cell can be touched only if its centre is within the radius plus the hexagon's own size;
    // comparing squares avoids a root per cell.
    const float reach = (m_size + radius) * (m_size + radius);
    const float r2 = radius * radius;
    ForEachSlotInBox(centre, extents, [&](uint32_t slot) {
        const uint32_t word = m_slots[slot];
        const uint32_t cell = (word & 1u) ? (word >> 2) : uint32_t(m_nodes[word >> 2]->cell);
        const Vector3 c = CellCentre(cell);
        const float dx = position.x - c.x, dz = position.z - c.z;
        if (!(dx * dx + dz * dz < reach))
            return;
        GrassCellNode* node = GetOrCreateNode(slot);
        if (!node)
            return;
        node->time = float(m_time);
        for (GrassBlade& b : node->blades)
        {
            const float bx = b.x - position.x, bz = b.z - position.z;
            if (bx * bx + bz * bz <= r2)
                HitBlade(*node, b, k, power, float(m_time));
        }
    });
}

// Queues one shared impulse in each cell the wave can reach and returns the number of cells. The
// negated test also refuses NaN.
uint32_t HexmapGrass::AddWave(const Vector3& position, float radius, float strength, float speed)
{
    if (!(strength > 0.0f && speed > 0.0f))
        return 0;
    GrassWaveImpulse* wave = new GrassWaveImpulse();
    wave->centre[0] = position.x;
    wave->centre[1] = 0.0f;
    wave->centre[2] = position.z;
    wave->radius = radius;
    wave->speed = speed;
    wave->startTime = float(m_time);
    wave->strength = StrengthByte(strength);
    const float centre[3] = {position.x, 0.5f, position.z};
    const float extents[3] = {radius, 0.5f, radius};
    const float reach = (m_size + radius) * (m_size + radius);
    ForEachSlotInBox(centre, extents, [&](uint32_t slot) {
        const uint32_t word = m_slots[slot];
        const uint32_t cell = (word & 1u) ? (word >> 2) : uint32_t(m_nodes[word >> 2]->cell);
        const Vector3 c = CellCentre(cell);
        const float dx = position.x - c.x, dz = position.z - c.z;
        const float h2 = dx * dx + dz * dz;
        if (!(h2 < reach))
            return;
        GrassCellNode* node = GetOrCreateNode(slot);
        if (!node)
            return;
        // Due when the front reaches the near side of the cell: a distance of 6, size 1 and speed
        // 5 give 1 time unit from now. A cell around the centre fires at its next step.
        PushEvent(*node, float(m_time + double(std::max(0.0f, std::sqrt(h2) - m_size) / speed)), wave);
    });
    // No event can have fired yet, so the count equals the cells queued. With none, nobody owns
    // the wave and it is deleted here.
    const uint32_t taken = wave->refs;
    if (taken == 0)
        delete wave;
    return taken;
}

// Sends an impulse along the line from start to end, bending blades within halfWidth of it.
// Returns the number of cells queued, or 0 for a line without length and for unusable strength or
// speed.
uint32_t HexmapGrass::AddImpulseRect(const Vector3& end, const Vector3& start, float halfWidth, float strength,
                                     float speed)
{
    if (!(strength > 0.0f && speed > 0.0f))
        return 0;
    const float lx = end.x - start.x, lz = end.z - start.z;
    const float length = std::sqrt(lx * lx + lz * lz);
    if (!(length > 0.0f))
        return 0;
    const float ux = lx / length, uz = lz / length;
    GrassTrailImpulse* trail = new GrassTrailImpulse();
    trail->origin[0] = start.x;
    trail->origin[2] = start.z;
    trail->direction[0] = ux;
    trail->direction[1] = 0.0f;
    trail->direction[2] = uz;
    trail->length = length;
    trail->halfWidth = halfWidth;
    trail->speed = speed;
    trail->startTime = float(m_time);
    trail->strength = StrengthByte(strength);
    trail->directionIndex = DirectionIndex(ux, uz);
    // The oriented box around the trail: along u, up and across.
    const float mid[3] = {(start.x + end.x) * 0.5f, (start.y + end.y) * 0.5f, (start.z + end.z) * 0.5f};
    const float axes[3][3] = {{ux, 0.0f, uz}, {0.0f, 1.0f, 0.0f}, {-uz, 0.0f, ux}};
    // Measured from the middle, the full length is more than the segment needs; the extra chunks
    // are sorted out by the cell test below.
    const float half[3] = {length + halfWidth, 0.5f, halfWidth};
    const float reach = (m_size + halfWidth) * (m_size + halfWidth);
    for (const GrassChunk& chunk : m_chunks)
    {
        if (chunk.firstSlot < 0)
            continue;
        bool inside = true;
        for (int a = 0; a < 3 && inside; ++a)
        {
            const float d = axes[a][0] * (chunk.centre[0] - mid[0]) + axes[a][1] * (chunk.centre[1] - mid[1]) +
                            axes[a][2] * (chunk.centre[2] - mid[2]);
            const float r = std::fabs(axes[a][0]) * chunk.extents[0] + std::fabs(axes[a][1]) * chunk.extents[1] +
                            std::fabs(axes[a][2]) * chunk.extents[2];
            // Overlap test on the trail's own three axes: the distance between centres along an
            // axis against both half sizes.
            inside = std::fabs(d) <= half[a] + r;
        }
        if (!inside)
            continue;
        for (uint32_t s = uint32_t(chunk.firstSlot); s < m_slots.size(); ++s)
        {
            const uint32_t word = m_slots[s];
            const bool last = (word & 2u) != 0;
            const uint32_t cell = (word & 1u) ? (word >> 2) : uint32_t(m_nodes[word >> 2]->cell);
            const Vector3 c = CellCentre(cell);
            const float rx = c.x - start.x, rz = c.z - start.z;
            const float w = std::clamp(ux * rx + uz * rz, 0.0f, length);
            const float ex = rx - ux * w, ez = rz - uz * w;
            if (ex * ex + ez * ez < reach)
                if (GrassCellNode* node = GetOrCreateNode(s))
                    PushEvent(*node, float(m_time + double(std::max(0.0f, w - m_size - halfWidth) / speed)), trail);
            if (last)
                break;
        }
    }
    const uint32_t taken = trail->refs;
    if (taken == 0)
        delete trail;
    return taken;
}

// ---------------------------------------------------------------------------
// The map's entry points

void ZPHexmap::AddGrassImpulse(const Vector3& previous, const Vector3& position, float radius, float strength)
{
    // The map takes the previous position first, the grass takes it second; swapping them would
    // reverse the bend.
    if (grass)
        grass->AddImpulse(position, previous, radius, strength);
}

void ZPHexmap::AddGrassWave(const Vector3& position, float speed, float radius, float strength)
{
    // The order of the three floats differs between the two methods, and the compiler would not
    // notice a mix-up.
    if (grass)
        grass->AddWave(position, radius, strength, speed);
}

void ZPHexmap::RenderGrass()
{
    if (grass)
        grass->Render(FogStageTexture());
}
