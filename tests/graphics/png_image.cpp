#include "graphics/png_image.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

bool ReadPng(const std::string& path, PngImage& image)
{
    png_image reader;
    std::memset(&reader, 0, sizeof reader);
    reader.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&reader, path.c_str()))
        return false;
    reader.format = PNG_FORMAT_RGBA;
    image.width = reader.width;
    image.height = reader.height;
    image.rgba.assign(PNG_IMAGE_SIZE(reader), 0);
    if (!png_image_finish_read(&reader, nullptr, image.rgba.data(), 0, nullptr))
    {
        png_image_free(&reader);
        return false;
    }
    return true;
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
