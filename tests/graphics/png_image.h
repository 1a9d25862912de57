#pragma once
// Reading PNG pictures in the graphics tests, to compare rendered frames with
// their reference images, through the tool kit's PNG reader.

#include "kit/png_image.h"

#include <string>

// False when the file is missing or not a PNG picture.
bool ReadPng(const std::string& path, PngImage& image);
