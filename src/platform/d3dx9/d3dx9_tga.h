#pragma once
// A small reader and writer of true-colour TGA pictures in memory (24 or 32
// bits, uncompressed or run-length encoded, either row order), for tools
// that move pictures in and out of the surface loads, and the run-length
// decoding that every TGA reader of the engine uses.
//
// This reader keeps to the file format as written: it skips the image id,
// turns pictures stored right to left, gives 24-bit pixels an opaque alpha
// and refuses data that ends before the picture does. The graphics service's
// texture and memory-image readers (graphics/zp_tga.h) keep the engine's own
// rules instead: alpha 0 for 24-bit pixels, rows only turned by the origin
// bit, and an uncompressed texture file that ends early loads with black
// rows.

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

// Decodes run-length packets of bytesPerPixel-byte pixels (3 or 4) into
// texelCount texels of texelStride bytes, in order. A packet is cut at the
// last texel and decoding stops where the data ends; nothing is read past
// size or written past the texels. zeroAlpha writes 0 into the fourth byte of
// a texel made from a 3-byte pixel (else that byte is left as it was).
// Returns the number of texels written.
size_t DecodeTgaRunLength(const uint8_t* data, size_t size, uint32_t bytesPerPixel, uint8_t* texels, size_t texelCount,
                          uint32_t texelStride, bool zeroAlpha);

// The file's bytes: type 2, bottom row first, 24 or 32 bits as the picture
// says (sides up to 65535).
std::vector<uint8_t> WriteTga(const TgaPicture& picture);
