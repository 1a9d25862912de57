/*
 * Converts, writes, reads and compares pictures held as tightly packed RGBA rows. Encoding and
 * decoding run in memory through libpng's simplified interface, while disk access goes through
 * ReadWholeFile and ReplaceFileContents. The writer and the reader return false on failure and
 * pass the reason on in the caller's error string.
 */
#include "kit/png_image.h"

#include "platform/win32/win_file.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

namespace {

// Limits the compressed file; the decoded size is bounded by kMaxSide.
constexpr uint64_t kMaxPngBytes = 64u << 20;
// Two full sides give 16384 * 16384 * 4 bytes, so a decoded picture takes at most 1 GiB.
constexpr uint32_t kMaxSide = 16384;

} // namespace

PngImage PngFromBgra(const uint8_t* bytes, uint32_t width, uint32_t height, uint32_t pitch)
{
    PngImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // The source row step is pitch, which may exceed width * 4, while the output has no
            // padding.
            const uint8_t* in = bytes + size_t(y) * pitch + size_t(x) * 4;
            uint8_t* out = image.rgba.data() + (size_t(y) * width + x) * 4;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    return image;
}

uint32_t PngPixel(const PngImage& image, uint32_t x, uint32_t y)
{
    // There is no range check: x and y must lie inside the picture.
    const uint8_t* p = image.rgba.data() + (size_t(y) * image.width + x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

bool WritePngFile(const std::string& path, const PngImage& image, std::string& error)
{
    // libpng gets a bare pointer, so the buffer must match the stated sides exactly.
    if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4)
    {
        error = "no picture to write";
        return false;
    }
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    info.width = image.width;
    info.height = image.height;
    info.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no output buffer this call just computes the size needed.
    if (!png_image_write_to_memory(&info, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
    {
        error = info.message;
        return false;
    }
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(&info, bytes.data(), &size, 0, image.rgba.data(), 0, nullptr))
    {
        error = info.message;
        return false;
    }
    // The second call stores the byte count really written in size.
    bytes.resize(size);
    return ReplaceFileContents(path.c_str(), bytes, &error);
}

bool ReadPngFile(const std::string& path, PngImage& image, std::string& error)
{
    std::string bytes;
    if (!ReadWholeFile(path.c_str(), bytes, kMaxPngBytes, &error))
        return false;
    png_image info;
    std::memset(&info, 0, sizeof info);
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&info, bytes.data(), bytes.size()))
    {
        error = info.message;
        return false;
    }
    // The sides come from the file's header and are checked before the buffer is allocated.
    // Leaving before png_image_finish_read means freeing libpng's state here.
    if (info.width == 0 || info.height == 0 || info.width > kMaxSide || info.height > kMaxSide)
    {
        png_image_free(&info);
        error = "picture size out of range";
        return false;
    }
    info.format = PNG_FORMAT_RGBA;
    image.width = info.width;
    image.height = info.height;
    // PNG_IMAGE_SIZE depends on info.format, so the format is set first.
    image.rgba.assign(PNG_IMAGE_SIZE(info), 0);
    if (!png_image_finish_read(&info, nullptr, image.rgba.data(), 0, nullptr))
    {
        error = info.message;
        image = PngImage();
        return false;
    }
    return true;
}

int MaxChannelDifference(const PngImage& a, const PngImage& b)
{
    // Two empty pictures match and give 0, not -1.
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
