#include "platform/video/picture_stretch.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZP_STRETCH_WIDE 1
#endif

namespace {

constexpr int32_t kLargestSide = 16384;
// A texel beyond the picture: black, opaque (the alpha byte comes last). The
// driver's texture holds nothing else there: only the picture's rectangle is
// ever uploaded into it.
constexpr uint8_t kBeyond[4] = {0, 0, 0, 0xFF};

uint32_t Load32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

bool s_wideLanes = true;

#if defined(ZP_STRETCH_WIDE)
bool WideLanes()
{
    static const bool present = __builtin_cpu_supports("avx2");
    return present && s_wideLanes;
}

// Eight pixels a step across, as the 128-bit loop below does four; the
// weights come in groups of eight columns (see Prepare). A group whose texels
// lie within eight from `spans` takes them with one load and two
// permutations, any other texel by texel. The columns done.
__attribute__((target("avx2"))) size_t AcrossWide(const uint8_t* line, const PictureStretch::Tap* taps,
                                                  const uint16_t* weights, const PictureStretch::Span* spans,
                                                  size_t count, uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    auto at = [line](int32_t texel) { return int(Load32(line + size_t(texel) * 4)); };
    size_t x = 0;
    for (; x + 8 <= count; x += 8)
    {
        const PictureStretch::Tap* t = taps + x;
        const PictureStretch::Span& span = spans[x / 8];
        __m256i a;
        __m256i b;
        if (span.start >= 0)
        {
            const __m256i texels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + size_t(span.start) * 4));
            a = _mm256_permutevar8x32_epi32(texels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.first)));
            b = _mm256_permutevar8x32_epi32(texels, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(span.second)));
        }
        else
        {
            a = _mm256_setr_epi32(at(t[0].first), at(t[1].first), at(t[2].first), at(t[3].first), at(t[4].first),
                                  at(t[5].first), at(t[6].first), at(t[7].first));
            b = _mm256_setr_epi32(at(t[0].second), at(t[1].second), at(t[2].second), at(t[3].second),
                                  at(t[4].second), at(t[5].second), at(t[6].second), at(t[7].second));
        }
        const __m256i* w = reinterpret_cast<const __m256i*>(weights + x * 8);
        __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_loadu_si256(w)),
                                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), _mm256_loadu_si256(w + 1)));
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_loadu_si256(w + 2)),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), _mm256_loadu_si256(w + 3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x * 4),
                            _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)));
    }
    return x;
}

// Thirty-two bytes a step down; the bytes done.
__attribute__((target("avx2"))) size_t DownWide(const uint8_t* a, const uint8_t* b, uint8_t* out, size_t bytes,
                                                uint32_t weight)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i keep = _mm256_set1_epi16(short(256 - weight));
    const __m256i take = _mm256_set1_epi16(short(weight));
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
    {
        __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
        __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
        __m256i low = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), keep),
                                       _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), take));
        __m256i high = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), keep),
                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), take));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8)));
    }
    return i;
}
#endif

} // namespace

void PictureStretch::UseWideLanes(bool use)
{
    s_wideLanes = use;
}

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
    m_spans.clear();
    m_acrossRow[0] = m_acrossRow[1] = -2;
    for (int32_t side : {sourceWidth, sourceHeight, textureWidth, textureHeight, targetWidth, targetHeight})
        if (side < 1 || side > kLargestSide)
            return false;
    if (sourceWidth > textureWidth || sourceHeight > textureHeight)
        return false;
    Taps(sourceWidth, textureWidth, targetWidth, m_columns);
    Taps(sourceHeight, textureHeight, targetHeight, m_rows);
    // The columns before the first that reaches past the picture (only the
    // last ones can), and per group of four: the four pixels' weights of
    // their first texels, of their second texels, in the lanes of their
    // low two pixels, then of their high two.
    m_inside = 0;
    while (m_inside < m_columns.size() && m_columns[m_inside].first >= 0 && m_columns[m_inside].second >= 0)
        ++m_inside;
    m_weights.assign(m_columns.size() / 4 * 32, 0);
    for (size_t x = 0; x + 4 <= m_columns.size(); x += 4)
        for (size_t k = 0; k < 4; ++k)
        {
            const uint32_t weight = m_columns[x + k].weight;
            uint16_t* lanes = &m_weights[x * 8 + (k / 2) * 16 + (k % 2) * 4];
            for (size_t c = 0; c < 4; ++c)
            {
                lanes[c] = uint16_t(256 - weight);
                lanes[8 + c] = uint16_t(weight);
            }
        }
    // The same per group of eight columns for 256-bit lanes, each 128-bit
    // half holding the pixels four columns on from the other's.
    m_wideWeights.assign(m_columns.size() / 8 * 64, 0);
    for (size_t x = 0; x + 8 <= m_columns.size(); x += 8)
        for (size_t k = 0; k < 8; ++k)
        {
            const uint32_t weight = m_columns[x + k].weight;
            uint16_t* lanes = &m_wideWeights[x * 8 + ((k / 2) % 2) * 32 + (k / 4) * 8 + (k % 2) * 4];
            for (size_t c = 0; c < 4; ++c)
            {
                lanes[c] = uint16_t(256 - weight);
                lanes[16 + c] = uint16_t(weight);
            }
        }
    // Groups of eight columns inside the picture whose texels lie within
    // eight texels of the picture's row.
    m_spans.assign(m_columns.size() / 8, Span{});
    for (size_t x = 0; x + 8 <= m_inside; x += 8)
    {
        int32_t low = m_columns[x].first;
        int32_t high = m_columns[x].second;
        for (size_t k = 0; k < 8; ++k)
        {
            low = std::min({low, m_columns[x + k].first, m_columns[x + k].second});
            high = std::max({high, m_columns[x + k].first, m_columns[x + k].second});
        }
        const int32_t start = std::min(low, sourceWidth - 8);
        if (start < 0 || high - start >= 8)
            continue;
        Span& span = m_spans[x / 8];
        span.start = start;
        for (size_t k = 0; k < 8; ++k)
        {
            span.first[k] = m_columns[x + k].first - start;
            span.second[k] = m_columns[x + k].second - start;
        }
    }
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
    size_t x = 0;
#if defined(ZP_STRETCH_WIDE)
    if (WideLanes())
        x = AcrossWide(line, m_columns.data(), m_wideWeights.data(), m_spans.data(), m_inside, out);
#endif
#if defined(__SSE2__)
    // Four pixels a step, each channel in a 16-bit lane:
    // (a * (256 - weight) + b * weight) >> 8 is the blend rounded down, and
    // neither product nor sum leaves 16 bits.
    const __m128i zero = _mm_setzero_si128();
    const Tap* taps = m_columns.data();
    const uint16_t* weights = m_weights.data();
    auto at = [line](int32_t texel) { return int(Load32(line + size_t(texel) * 4)); };
    for (; x + 4 <= m_inside; x += 4)
    {
        // Groups of four start at multiples of four.
        const Tap* t = taps + x;
        __m128i a = _mm_setr_epi32(at(t[0].first), at(t[1].first), at(t[2].first), at(t[3].first));
        __m128i b = _mm_setr_epi32(at(t[0].second), at(t[1].second), at(t[2].second), at(t[3].second));
        const __m128i* w = reinterpret_cast<const __m128i*>(weights + x * 8);
        __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), _mm_loadu_si128(w)),
                                    _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_loadu_si128(w + 1)));
        __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), _mm_loadu_si128(w + 2)),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_loadu_si128(w + 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4),
                         _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
    }
#endif
    auto texel = [&](int32_t at) { return at < 0 ? Load32(kBeyond) : Load32(line + size_t(at) * 4); };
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
#if defined(ZP_STRETCH_WIDE)
        if (WideLanes())
            i = DownWide(a, b, out, bytes, tap.weight);
#endif
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i keep = _mm_set1_epi16(short(256 - tap.weight));
        const __m128i take = _mm_set1_epi16(short(tap.weight));
        for (; i + 16 <= bytes; i += 16)
        {
            __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), keep),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), take));
            __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), keep),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), take));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                             _mm_packus_epi16(_mm_srli_epi16(low, 8), _mm_srli_epi16(high, 8)));
        }
#endif
        for (; i < bytes; ++i)
            out[i] = Blend(a[i], b[i], tap.weight);
    }
}
