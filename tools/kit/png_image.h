#pragma once
// PNG pictures (8-bit RGBA, top row first) for the tools and the tests: the
// pictures zptool writes and the reference images the tests compare frames
// with. The one reader and writer of PNG files; the game links none of it.

#include <cstdint>
#include <string>
#include <vector>

struct PngImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // width x height x 4 bytes, rows top first
};

// From A8R8G8B8 bytes as a lock gives them (B, G, R, A per pixel).
PngImage PngFromBgra(const uint8_t* bytes, uint32_t width, uint32_t height, uint32_t pitch);
// The pixel at (x, y) as 0xAARRGGBB.
uint32_t PngPixel(const PngImage& image, uint32_t x, uint32_t y);

// Written to a temporary name and renamed in place; false with the reason.
bool WritePngFile(const std::string& path, const PngImage& image, std::string& error);
// Any PNG libpng reads, turned into 8-bit RGBA; false with the reason for a
// file that is missing, too large or broken.
bool ReadPngFile(const std::string& path, PngImage& image, std::string& error);
// The largest difference of one channel between two pictures of the same
// size; -1 when the sizes differ.
int MaxChannelDifference(const PngImage& a, const PngImage& b);
