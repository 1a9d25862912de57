#pragma once
// PNG files of 8-bit RGBA pixels for zptool's pictures.

#include <cstdint>
#include <string>
#include <vector>

// Rows top first, 4 bytes a pixel (red, green, blue, alpha). False, with a
// line on stderr, when the file cannot be written.
bool WritePngRgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);
