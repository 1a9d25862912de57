#pragma once
// Plain 32-bit images in memory (blue, green, red, alpha per pixel, rows from
// the top down, allocated with the engine allocator and freed by the caller
// with MemFree): the graphics service reads TGA files into them, resizes them
// and cuts them into tile textures (ZP_GRAPHICS::LoadTgaFile, ResizeImage,
// LoadTextureTiles in zp_image_tools.cpp).

#include <cstdint>

// True for values above 1 with exactly one bit set (1 is not accepted).
bool IsPowerOfTwo(uint32_t value);
