#pragma once
// zptool's pictures: PNG files written through the tool kit's PNG writer and
// the device's render targets read back as such pictures.

#include "kit/png_image.h"

#include <string>

class IDirect3DDevice9;
class IDirect3DSurface9;

// Written to a temporary name and renamed in place. False for an empty
// picture, and, with a line on stderr, when the file cannot be written.
bool WriteToolPng(const std::string& path, const PngImage& image);

// The device's render target 0 (an X8R8G8B8 target reads as opaque); false
// for another format or a target that cannot be read.
bool ReadBackBuffer(IDirect3DDevice9* device, PngImage& image);

// A render target surface (a texture's level, say) read back the same way.
bool ReadBackSurface(IDirect3DDevice9* device, IDirect3DSurface9* target, PngImage& image);
