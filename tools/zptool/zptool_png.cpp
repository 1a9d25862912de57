/*
 * Writes a block of RGBA pixels to a PNG file through libpng, row by row, and reports success only
 * once the file is closed.
 */
#include "zptool_png.h"

#include <png.h>

#include <cstdio>

bool WritePngRgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    if (width == 0 || height == 0 || pixels.size() != size_t(width) * height * 4)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
    {
        std::fprintf(stderr, "zptool: cannot write '%s'\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // A libpng error in the calls below jumps back here with a nonzero value, which skips to the
    // cleanup with ok still false.
    if (png && info && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (uint32_t row = 0; row < height; ++row)
            png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(row) * width * 4));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its failure counts as a failed
    // write.
    if (std::fclose(file) != 0)
        ok = false;
    if (!ok)
        std::fprintf(stderr, "zptool: cannot write '%s'\n", path.c_str());
    return ok;
}
