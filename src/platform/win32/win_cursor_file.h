#pragma once
// Cursor files as bytes: static cursors and icons (".cur", ".ico": a
// directory of pictures, of which the one nearest the 32 x 32 cursor size is
// taken) and animated cursors (".ani": a RIFF file of such pictures with a
// step sequence and per-step rates in jiffies of 1/60 s). Every size, offset
// and count is checked against the bytes really there; anything that does
// not fit is refused with a reason, never read past.
//
// Pictures come out as 32-bit ARGB, top row first. Pixels that the mask
// makes transparent get alpha 0; pixels that would invert the screen show as
// opaque black, as no colour cursor can invert.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct CursorImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hotX = 0;
    uint32_t hotY = 0;
    std::vector<uint32_t> pixels;   // width x height ARGB, top row first
};

// One step of an animation: the frame shown and for how long.
struct CursorStep
{
    uint32_t frame = 0;
    uint32_t jiffies = 1;
};

struct CursorFile
{
    std::vector<CursorImage> frames;
    // Empty for a static cursor.
    std::vector<CursorStep> steps;
};

// Limits of what a cursor file may hold.
constexpr uint32_t CURSOR_MAX_SIDE = 256;
constexpr uint32_t CURSOR_MAX_FRAMES = 1024;
constexpr uint32_t CURSOR_MAX_STEPS = 65536;
// All frames of one file together, in pixels.
constexpr uint64_t CURSOR_MAX_TOTAL_PIXELS = uint64_t(4) << 20;
constexpr size_t CURSOR_MAX_FILE_SIZE = size_t(16) << 20;

// One jiffy is 1/60 s; the duration of a step in milliseconds.
inline uint64_t CursorJiffiesToMs(uint32_t jiffies)
{
    return (uint64_t(jiffies) * 1000 + 30) / 60;
}

// A ".cur", ".ico" or ".ani" file by its contents (not its name). False with
// the reason in error for anything else or anything broken.
bool ParseCursorFile(const uint8_t* data, size_t size, CursorFile& out, std::string& error);

// Writers, for tools and tests: a ".cur" holding one 32-bit picture with its
// hot spot (and the AND mask from alpha 0), and an ".ani" whose frames are
// such cursors shown in order, each for the same number of jiffies. Empty
// when a picture is out of the limits above or its pixels do not match its
// size.
std::vector<uint8_t> WriteCurFile(const CursorImage& image);
std::vector<uint8_t> WriteAniFile(const std::vector<CursorImage>& frames, uint32_t jiffies);
