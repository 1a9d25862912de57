/*
 * Calls ReadPngFile and drops its error text, returning only success.
 */
#include "graphics/png_image.h"

bool ReadPng(const std::string& path, PngImage& image)
{
    std::string error;
    return ReadPngFile(path, image, error);
}
