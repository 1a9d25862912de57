#pragma once
// Reading PNG pictures in the graphics tests, to compare rendered frames with
// their reference images.

#include <cstdint>
#include <string>
#include <vector>

struct PngImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Rows top first, red, green, blue, alpha.
    std::vector<uint8_t> rgba;
};

// False when the file is missing or not a PNG picture.
bool ReadPng(const std::string& path, PngImage& image);
// The largest difference of one channel between two pictures of the same
// size; -1 when the sizes differ.
int MaxChannelDifference(const PngImage& a, const PngImage& b);
