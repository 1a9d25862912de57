#pragma once
// A small reader and writer of true-colour TGA pictures in memory (24 or 32
// bits, uncompressed or run-length encoded, either row order), for tools
// that move pictures in and out of the surface loads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TgaPicture
{
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bits = 32;             // 24 or 32
    std::vector<uint32_t> texels;   // 32-bit colour, top row first; alpha 255 for 24 bits
};

// Reads a whole file's bytes. False with the reason in error for anything
// else than a 24- or 32-bit true-colour picture of type 2 or 10, or data that
// ends before the picture does.
bool ReadTga(const uint8_t* data, size_t size, TgaPicture& out, std::string& error);

// The file's bytes: type 2, bottom row first, 24 or 32 bits as the picture
// says (sides up to 65535).
std::vector<uint8_t> WriteTga(const TgaPicture& picture);
