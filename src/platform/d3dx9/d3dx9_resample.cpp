/*
 * Scales a 32-bit colour picture to the size already set in the destination. None and Point pick
 * source texels directly. The other kinds first build, for each axis, a list of source indices and
 * weights per destination coordinate, then run a horizontal and a vertical pass over those lists.
 * Positions are worked out in integers and turned into float weights only at the end, so large
 * pictures do not lose precision in them.
 */
#include "platform/d3dx9/d3dx9_resample.h"

#include <cmath>

namespace {
// One source texel's share in one destination texel along an axis.
struct Tap
{
    // Already wrapped or mirrored into the source, so the passes use it without a range check.
    uint32_t index;
    float weight;
};

// Per destination coordinate, its taps: first[d] .. first[d + 1] in taps.
struct AxisTaps
{
    // Holds one entry more than there are destination coordinates, so the last one finds its end
    // the same way as the others.
    std::vector<uint32_t> first;
    std::vector<Tap> taps;
};

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // C++ division rounds toward zero: -1 / 4 gives 0, but the texel to the left of the start is
    // -1.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// For n = 4, index -1 wraps to 3, or mirrors to 0; index 4 wraps to 0, or mirrors to 3. Mirroring
// repeats the edge texel.
uint32_t Address(int64_t i, uint32_t n, bool mirror)
{
    if (!mirror)
        return static_cast<uint32_t>(((i % n) + n) % n);
    int64_t period = int64_t(n) * 2;
    int64_t k = ((i % period) + period) % period;
    return static_cast<uint32_t>(k < n ? k : period - 1 - k);
}

AxisTaps LinearTaps(uint32_t n, uint32_t m, bool mirror)
{
    AxisTaps axis;
    for (uint32_t d = 0; d < m; ++d)
    {
        axis.first.push_back(uint32_t(axis.taps.size()));
        // The destination centre in source texels: (2d + 1) n / 2m - 1/2.
        int64_t num = (2 * int64_t(d) + 1) * n - m;
        int64_t den = 2 * int64_t(m);
        // With n = 2, m = 4 and d = 0, num is -2 and den is 8, so i0 is -1 and t is 0.75: a
        // quarter comes from the texel off the edge and the rest from texel 0.
        int64_t i0 = FloorDiv(num, den);
        float t = float(num - i0 * den) / float(den);
        axis.taps.push_back({Address(i0, n, mirror), 1.0f - t});
        // A centre that falls exactly on a source texel needs no second tap.
        if (t > 0.0f)
            axis.taps.push_back({Address(i0 + 1, n, mirror), t});
    }
    axis.first.push_back(uint32_t(axis.taps.size()));
    return axis;
}

// Destination texel d covers [d n, (d + 1) n) and source texel i covers
// [i m, (i + 1) m), both in units of 1/m source texel.
AxisTaps CoverageTaps(uint32_t n, uint32_t m, bool equalWeights)
{
    AxisTaps axis;
    for (uint32_t d = 0; d < m; ++d)
    {
        axis.first.push_back(uint32_t(axis.taps.size()));
        uint64_t from = uint64_t(d) * n;
        uint64_t to = from + n;
        uint64_t i0 = from / m;
        // Rounded up to take in a partly covered last texel. As to is at most m * n, i1 is at most
        // n, so these taps never leave the source and need no Address call.
        uint64_t i1 = (to + m - 1) / m;
        for (uint64_t i = i0; i < i1; ++i)
        {
            uint64_t lo = i * m > from ? i * m : from;
            uint64_t hi = (i + 1) * m < to ? (i + 1) * m : to;
            // For n = 3, m = 2, d = 0 the overlaps are 2 and 1, giving weights 2/3 and 1/3; equal
            // weights give 1/2 each. Either way they add up to 1.
            float weight = equalWeights ? 1.0f / float(i1 - i0) : float(hi - lo) / float(n);
            axis.taps.push_back({uint32_t(i), weight});
        }
    }
    axis.first.push_back(uint32_t(axis.taps.size()));
    return axis;
}

AxisTaps TapsFor(ResampleKind kind, uint32_t n, uint32_t m, bool mirror)
{
    if (kind == ResampleKind::Linear)
        return LinearTaps(n, m, mirror);
    // Mirroring is dropped here because coverage taps stay inside the source.
    return CoverageTaps(n, m, kind == ResampleKind::Box);
}

uint32_t ToByte(float v)
{
    // Written as a negation so that NaN also becomes 0.
    if (!(v > 0.0f))
        return 0;
    // Float sums can end slightly above 255; without the clamp the extra bit would spill into the
    // next channel when the bytes are joined.
    if (v >= 255.0f)
        return 255;
    return static_cast<uint32_t>(v + 0.5f);
}

// Horizontal pass into four floats per texel, then the vertical one.
void ResampleSeparable(const ArgbImage& src, ArgbImage& dst, const AxisTaps& xs, const AxisTaps& ys)
{
    // Destination width by source height. Keeping floats between the passes means rounding happens
    // once, in ToByte.
    std::vector<float> rows(size_t(dst.width) * src.height * 4);
    for (uint32_t y = 0; y < src.height; ++y)
    {
        const uint32_t* in = &src.texels[size_t(y) * src.width];
        float* out = &rows[size_t(y) * dst.width * 4];
        for (uint32_t x = 0; x < dst.width; ++x, out += 4)
        {
            float sum[4] = {0, 0, 0, 0};
            for (uint32_t t = xs.first[x]; t < xs.first[x + 1]; ++t)
            {
                uint32_t texel = in[xs.taps[t].index];
                float w = xs.taps[t].weight;
                // All four bytes are filtered alike; colour is not weighted by alpha.
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * float((texel >> (8 * c)) & 0xff);
            }
            for (int c = 0; c < 4; ++c)
                out[c] = sum[c];
        }
    }
    for (uint32_t y = 0; y < dst.height; ++y)
    {
        uint32_t* out = &dst.texels[size_t(y) * dst.width];
        for (uint32_t x = 0; x < dst.width; ++x)
        {
            float sum[4] = {0, 0, 0, 0};
            for (uint32_t t = ys.first[y]; t < ys.first[y + 1]; ++t)
            {
                const float* in = &rows[(size_t(ys.taps[t].index) * dst.width + x) * 4];
                float w = ys.taps[t].weight;
                for (int c = 0; c < 4; ++c)
                    sum[c] += w * in[c];
            }
            uint32_t texel = 0;
            for (int c = 0; c < 4; ++c)
                texel |= ToByte(sum[c]) << (8 * c);
            out[x] = texel;
        }
    }
}

void ResampleNone(const ArgbImage& src, ArgbImage& dst)
{
    for (uint32_t y = 0; y < dst.height; ++y)
        for (uint32_t x = 0; x < dst.width; ++x)
        {
            bool inside = x < src.width && y < src.height;
            dst.texels[size_t(y) * dst.width + x] = inside ? src.texels[size_t(y) * src.width + x] : 0;
        }
}

uint32_t PointIndex(uint32_t d, uint32_t n, uint32_t m)
{
    // Source texel under the destination centre: from 4 texels to 2, d = 0 gives 4 / 4 = 1 and d =
    // 1 gives 12 / 4 = 3. The result is always below n.
    return static_cast<uint32_t>(((2 * uint64_t(d) + 1) * n) / (2 * uint64_t(m)));
}

void ResamplePoint(const ArgbImage& src, ArgbImage& dst)
{
    for (uint32_t y = 0; y < dst.height; ++y)
    {
        const uint32_t* in = &src.texels[size_t(PointIndex(y, src.height, dst.height)) * src.width];
        for (uint32_t x = 0; x < dst.width; ++x)
            dst.texels[size_t(y) * dst.width + x] = in[PointIndex(x, src.width, dst.width)];
    }
}
}  // namespace

void Resample(const ArgbImage& src, ArgbImage& dst, ResampleKind kind, bool mirrorU, bool mirrorV)
{
    dst.texels.assign(size_t(dst.width) * dst.height, 0);
    // An empty source leaves the destination all zero. Returning here also keeps zero sizes out of
    // the divisions below.
    if (src.width == 0 || src.height == 0 || dst.width == 0 || dst.height == 0)
        return;
    if (src.width == dst.width && src.height == dst.height)
    {
        // Every filter keeps a picture of the same size as it is.
        dst.texels = src.texels;
        return;
    }
    switch (kind)
    {
    case ResampleKind::None:
        ResampleNone(src, dst);
        return;
    case ResampleKind::Point:
        ResamplePoint(src, dst);
        return;
    default:
        ResampleSeparable(src, dst, TapsFor(kind, src.width, dst.width, mirrorU),
                          TapsFor(kind, src.height, dst.height, mirrorV));
        return;
    }
}
