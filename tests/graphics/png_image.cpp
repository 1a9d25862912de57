#include "graphics/png_image.h"

#include <cstdlib>

bool ReadPng(const std::string& path, PngImage& image)
{
    std::string error;
    return ReadPngFile(path, image, error);
}

int MaxChannelDifference(const PngImage& a, const PngImage& b)
{
    if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size())
        return -1;
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i)
    {
        int difference = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        if (difference > worst)
            worst = difference;
    }
    return worst;
}
