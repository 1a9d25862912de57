#pragma once
// A 32-bit picture stretched on the processor as a software rasteriser's
// filtered draw samples it: a texture of textureWidth x textureHeight holding
// the picture (w x h) at its top left and black beyond it, clamped at its
// edges, drawn as a quad of targetWidth x targetHeight showing the picture,
// whose corners lie on pixel corners in Direct3D 9's terms, so that target
// pixel (i, j) samples the texture at (i * w / targetWidth, j * h /
// targetHeight) texels. Each axis blends two texels with an 8-bit weight,
// rows first, as the gl back end's driver filters 8-bit textures.
//
// The video player stretches a frame once into a surface (the picture's place
// on the screen, or the whole screen with the bars around it) and copies that
// into the render target: the driver copies memory rather than filtering
// every pixel of the frame.

#include <cstddef>
#include <cstdint>
#include <vector>

class PictureStretch
{
public:
    // False (and nothing prepared) for sizes below 1 or above 16384, or a
    // picture larger than its texture.
    bool Prepare(int32_t sourceWidth, int32_t sourceHeight, int32_t textureWidth, int32_t textureHeight,
                 int32_t targetWidth, int32_t targetHeight);
    bool IsPrepared() const { return !m_columns.empty(); }
    int32_t TargetWidth() const { return int32_t(m_columns.size()); }
    int32_t TargetHeight() const { return int32_t(m_rows.size()); }

    // The source is the picture; pixels are 4 bytes each (any channel order:
    // each byte is filtered on its own); the pitches are in bytes.
    void Run(const uint8_t* source, int32_t sourcePitch, uint8_t* target, int32_t targetPitch);

    // One blend of the filter: a + (b - a) * weight / 256 rounded down, with
    // an 8-bit weight stretched to 0..256 as the driver does.
    static uint8_t Blend(uint8_t a, uint8_t b, uint32_t weight);

    // Whether stretches use 256-bit lanes where the processor has them (on
    // by default); off, 128-bit lanes. The same pixels either way.
    static void UseWideLanes(bool use);

    // Where one target column or row samples: its two texels (-1 beyond the
    // picture: black) and the weight of the second, stretched to 0..256.
    struct Tap
    {
        int32_t first;
        int32_t second;
        uint32_t weight;
    };
    // A group of eight columns whose texels all lie in the eight from start
    // (-1: not so): each column's two texels as offsets from it.
    struct Span
    {
        int32_t start = -1;
        int32_t first[8] = {};
        int32_t second[8] = {};
    };

private:
    static bool Taps(int32_t source, int32_t texture, int32_t target, std::vector<Tap>& taps);
    // Picture row `row` (-1: beyond it) filtered across into `out`.
    void FilterRow(const uint8_t* source, int32_t sourcePitch, int32_t row, uint8_t* out) const;

    std::vector<Tap> m_columns;
    // Leading columns whose texels are both in the picture; the columns'
    // 16-bit weights as the filter's 128-bit and 256-bit lanes take them.
    size_t m_inside = 0;
    std::vector<uint16_t> m_weights;
    std::vector<uint16_t> m_wideWeights;
    std::vector<Span> m_spans;
    std::vector<Tap> m_rows;
    // Two rows filtered across, with the source rows they hold (-2: none).
    std::vector<uint8_t> m_across[2];
    int32_t m_acrossRow[2] = {-2, -2};
};
