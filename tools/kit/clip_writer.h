#pragma once
// Writes short generated clips (wmv2 video and wmav2 audio in ASF), for
// zptool video make-wmv (the sample data), the tests and the benchmarks; the
// game links none of it: the upper part of each frame has
// a colour of its own, the lower part stays grey, and the audio is a tone.

#include <cstdint>
#include <string>

struct ClipColour
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

struct ClipSpec
{
    int width = 320;
    int height = 240;
    int frames = 25;
    // Frames per second: rateNum / rateDen.
    int rateNum = 25;
    int rateDen = 1;
    // The tone: frequency and level (0 .. 1 of full scale).
    int toneHz = 440;
    double toneLevel = 0.5;
    // A gap in the video's times: frames after gapAfter (from 1) come gapMs
    // later (0: none).
    int gapAfter = 0;
    int gapMs = 0;
};

// Rows above this line take the frame's colour; the rest is kClipStill.
int ClipChangingRows(int height);
// The colour of frame (from 0) in the changing rows.
ClipColour ClipFrameColour(uint32_t frame);
constexpr ClipColour kClipStill{96, 96, 96};
// A colour as video-range BT.601 luma and chroma (Cb = u, Cr = v), as the clip
// stores it.
void ClipColourToYuv(ClipColour colour, uint8_t& y, uint8_t& u, uint8_t& v);

// Writes the clip to a temporary name beside path and renames it; false with
// the reason in error (sides must be even, 16 .. 4096; frames 1 .. 100000;
// 1 to 120 frames per second).
bool WriteClip(const std::string& path, const ClipSpec& spec, std::string& error);
