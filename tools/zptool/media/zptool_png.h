#pragma once
// zptool's pictures: RGBA rows written as PNG files (through the tool kit's
// PNG writer) and the device's render target read back as such rows.

class IDirect3DDevice9;
class IDirect3DSurface9;

#include <cstdint>
#include <string>
#include <vector>

// Rows top first, 4 bytes a pixel (red, green, blue, alpha), written to a
// temporary name and renamed in place. False, with a line on stderr, when the
// file cannot be written.
bool WritePngRgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels);

// The device's render target 0 as RGBA rows, top first (an X8R8G8B8 target
// reads as opaque); false for another format or a target that cannot be read.
bool ReadBackBuffer(IDirect3DDevice9* device, uint32_t& width, uint32_t& height, std::vector<uint8_t>& pixels);

// A render target surface (a texture's level, say) read back the same way.
bool ReadBackSurface(IDirect3DDevice9* device, IDirect3DSurface9* target, uint32_t& width, uint32_t& height,
                     std::vector<uint8_t>& pixels);
