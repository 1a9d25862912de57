#include "platform/video/picture_stretch.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int32_t kLargestSide = 16384;
// A texel beyond the picture: black, opaque (the alpha byte comes last).
constexpr uint8_t kBeyond[4] = {0, 0, 0, 0xFF};

uint32_t Load32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

uint8_t PictureStretch::Blend(uint8_t a, uint8_t b, uint32_t weight)
{
    // Arithmetic shift: rounded down also for a negative difference.
    return uint8_t(int32_t(a) + ((int32_t(weight) * (int32_t(b) - int32_t(a))) >> 8));
}

bool PictureStretch::Taps(int32_t source, int32_t texture, int32_t target, std::vector<Tap>& taps)
{
    taps.resize(size_t(target));
    for (int32_t i = 0; i < target; ++i)
    {
        // The sample point in 1/256 texels, less half a texel to the first
        // texel's centre.
        int64_t point = int64_t(i) * source * 256 / target - 128;
        int32_t whole = int32_t(point >> 8);
        uint32_t fraction = uint32_t(point & 0xFF);
        auto texel = [&](int32_t at) {
            at = std::clamp(at, 0, texture - 1);
            return at < source ? at : -1;
        };
        taps[size_t(i)] = Tap{texel(whole), texel(whole + 1), fraction + (fraction >> 7)};
    }
    return true;
}

bool PictureStretch::Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t textureWidth, int32_t textureHeight,
                             int32_t targetWidth, int32_t targetHeight)
{
    m_columns.clear();
    m_rows.clear();
    m_acrossRow[0] = m_acrossRow[1] = -2;
    for (int32_t side : {sourceWidth, sourceHeight, textureWidth, textureHeight, targetWidth, targetHeight})
        if (side < 1 || side > kLargestSide)
            return false;
    if (sourceWidth > textureWidth || sourceHeight > textureHeight)
        return false;
    Taps(sourceWidth, textureWidth, targetWidth, m_columns);
    Taps(sourceHeight, textureHeight, targetHeight, m_rows);
    for (std::vector<uint8_t>& row : m_across)
        row.assign(size_t(targetWidth) * 4, 0);
    return true;
}

void PictureStretch::FilterRow(const uint8_t* source, int32_t sourcePitch, int32_t row, uint8_t* out) const
{
    const size_t width = m_columns.size();
    if (row < 0)
    {
        for (size_t x = 0; x < width; ++x)
            std::memcpy(out + x * 4, kBeyond, 4);
        return;
    }
    const uint8_t* line = source + size_t(row) * size_t(sourcePitch);
    auto texel = [&](int32_t at) { return at < 0 ? Load32(kBeyond) : Load32(line + size_t(at) * 4); };
    size_t x = 0;
#if defined(__SSE2__)
    // Two pixels a step, each channel in a 16-bit lane: the product wraps,
    // and the low byte of (a + (weight * (b - a) mod 2^16) >> 8) is the
    // blend rounded down.
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; x + 2 <= width; x += 2)
    {
        const Tap& t0 = m_columns[x];
        const Tap& t1 = m_columns[x + 1];
        __m128i a = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(texel(t0.first))), _mm_cvtsi32_si128(int(texel(t1.first)))),
            zero);
        __m128i b = _mm_unpacklo_epi8(
            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(texel(t0.second))), _mm_cvtsi32_si128(int(texel(t1.second)))),
            zero);
        __m128i w = _mm_unpacklo_epi64(_mm_set1_epi16(short(t0.weight)), _mm_set1_epi16(short(t1.weight)));
        __m128i blended = _mm_add_epi16(a, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(b, a), w), 8));
        blended = _mm_and_si128(blended, low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(blended, zero));
    }
#endif
    for (; x < width; ++x)
    {
        const Tap& t = m_columns[x];
        uint32_t a = texel(t.first);
        uint32_t b = texel(t.second);
        for (int c = 0; c < 4; ++c)
            out[x * 4 + size_t(c)] = Blend(uint8_t(a >> (8 * c)), uint8_t(b >> (8 * c)), t.weight);
    }
}

void PictureStretch::Run(const uint8_t* source, int32_t sourcePitch, uint8_t* target, int32_t targetPitch)
{
    if (!IsPrepared() || !source || !target)
        return;
    // The rows filtered across are of this picture only.
    m_acrossRow[0] = m_acrossRow[1] = -2;
    const size_t bytes = m_columns.size() * 4;
    for (size_t y = 0; y < m_rows.size(); ++y)
    {
        const Tap& tap = m_rows[y];
        // Each source row is filtered across once: the pair of rows moves
        // down, keeping the one it shares with the last.
        int32_t first = m_acrossRow[0] == tap.first ? 0 : m_acrossRow[1] == tap.first ? 1 : -1;
        if (first < 0)
        {
            // Into the slot that does not hold the second row.
            first = m_acrossRow[0] == tap.second ? 1 : 0;
            FilterRow(source, sourcePitch, tap.first, m_across[first].data());
            m_acrossRow[first] = tap.first;
        }
        int32_t second = first;
        if (tap.second != tap.first)
        {
            second = 1 - first;
            if (m_acrossRow[second] != tap.second)
            {
                FilterRow(source, sourcePitch, tap.second, m_across[second].data());
                m_acrossRow[second] = tap.second;
            }
        }
        const uint8_t* rows[2] = {m_across[first].data(), m_across[second].data()};
        uint8_t* out = target + y * size_t(targetPitch);
        const uint8_t* a = rows[0];
        const uint8_t* b = rows[1];
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i low = _mm_set1_epi16(0xFF);
        const __m128i w = _mm_set1_epi16(short(tap.weight));
        for (; i + 16 <= bytes; i += 16)
        {
            __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            __m128i a0 = _mm_unpacklo_epi8(va, zero), a1 = _mm_unpackhi_epi8(va, zero);
            __m128i b0 = _mm_unpacklo_epi8(vb, zero), b1 = _mm_unpackhi_epi8(vb, zero);
            __m128i r0 = _mm_and_si128(_mm_add_epi16(a0, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(b0, a0), w), 8)), low);
            __m128i r1 = _mm_and_si128(_mm_add_epi16(a1, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(b1, a1), w), 8)), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(r0, r1));
        }
#endif
        for (; i < bytes; ++i)
            out[i] = Blend(a[i], b[i], tap.weight);
    }
}
