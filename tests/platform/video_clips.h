#pragma once
// Clips the video tests make in their temporary folders, and the checks of a
// decoded colour against the colour the clip was made with.

#include "kit/clip_writer.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

// Codec and colour-conversion error allowed per channel.
constexpr int kVideoTolerance = 20;

// A 160 x 96 clip of 12 frames at 25 fps with a 440 Hz tone: 40 ms a frame.
inline ClipSpec SmallClip()
{
    ClipSpec spec;
    spec.width = 160;
    spec.height = 96;
    spec.frames = 12;
    spec.rateNum = 25;
    spec.rateDen = 1;
    return spec;
}

inline std::string MakeClip(const TempDir& dir, const std::string& name, const ClipSpec& spec = SmallClip())
{
    std::string path = dir.File(name);
    std::string error;
    EXPECT_TRUE(WriteClip(path, spec, error)) << error;
    return path;
}

inline bool Near(int a, int b)
{
    return std::abs(a - b) <= kVideoTolerance;
}

inline ::testing::AssertionResult SameColour(const uint8_t* bgra, ClipColour want)
{
    if (Near(bgra[2], want.r) && Near(bgra[1], want.g) && Near(bgra[0], want.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << int(bgra[2]) << "," << int(bgra[1]) << "," << int(bgra[0])
                                         << " want " << int(want.r) << "," << int(want.g) << "," << int(want.b);
}

// Y, Cr, Cb of one pixel against the colour.
inline ::testing::AssertionResult SameYuv(int y, int cr, int cb, ClipColour want)
{
    uint8_t wy, wu, wv;
    ClipColourToYuv(want, wy, wu, wv);
    if (Near(y, wy) && Near(cr, wv) && Near(cb, wu))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got Y " << y << " Cr " << cr << " Cb " << cb << " want Y " << int(wy)
                                         << " Cr " << int(wv) << " Cb " << int(wu);
}
