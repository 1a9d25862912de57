#include "platform/d3dx9/d3dx9_tga.h"

#include <new>

namespace {
constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kTypeTrueColor = 2;
constexpr uint8_t kTypeRunLength = 10;
constexpr uint8_t kTopFirst = 0x20;
constexpr uint8_t kRightFirst = 0x10;
// The most texels one byte of run-length data stands for: a repeat packet
// of 128 texels in four bytes (24 bits).
constexpr uint64_t kTexelsPerRunByte = 32;

uint32_t Texel(const uint8_t* p, unsigned bytes)
{
    uint32_t alpha = bytes == 4 ? p[3] : 0xff;
    return (alpha << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

// Texels in file order; false when the data ends first.
bool ReadTexels(const uint8_t* data, size_t size, bool runLength, unsigned bytes, std::vector<uint32_t>& texels)
{
    size_t at = 0;
    size_t count = texels.size();
    size_t done = 0;
    if (!runLength)
    {
        if (size / bytes < count)
            return false;
        for (; done < count; ++done, at += bytes)
            texels[done] = Texel(data + at, bytes);
        return true;
    }
    while (done < count)
    {
        if (at >= size)
            return false;
        uint8_t head = data[at++];
        size_t run = size_t(head & 0x7f) + 1;
        if (run > count - done)
            run = count - done;
        if (head & 0x80)
        {
            if (size - at < bytes)
                return false;
            uint32_t texel = Texel(data + at, bytes);
            at += bytes;
            for (size_t i = 0; i < run; ++i)
                texels[done++] = texel;
        }
        else
        {
            if ((size - at) / bytes < run)
                return false;
            for (size_t i = 0; i < run; ++i, at += bytes)
                texels[done++] = Texel(data + at, bytes);
        }
    }
    return true;
}
}  // namespace

bool ReadTga(const uint8_t* data, size_t size, TgaPicture& out, std::string& error)
{
    if (data == nullptr || size < kHeaderBytes)
    {
        error = "shorter than a TGA header";
        return false;
    }
    uint8_t idLength = data[0], mapType = data[1], type = data[2], bits = data[16], descriptor = data[17];
    uint32_t width = data[12] | (data[13] << 8);
    uint32_t height = data[14] | (data[15] << 8);
    if (mapType != 0 || (type != kTypeTrueColor && type != kTypeRunLength))
    {
        error = "not a true-colour TGA (type " + std::to_string(type) + ", colour map " + std::to_string(mapType) + ")";
        return false;
    }
    if (bits != 24 && bits != 32)
    {
        error = "TGA with " + std::to_string(bits) + " bits per pixel (24 or 32 are read)";
        return false;
    }
    if (width == 0 || height == 0)
    {
        error = "TGA without pixels";
        return false;
    }
    size_t start = kHeaderBytes + idLength;
    if (start > size)
    {
        error = "TGA ends inside its image id";
        return false;
    }
    unsigned bytes = bits / 8;
    uint64_t count = uint64_t(width) * height;
    uint64_t rest = size - start;
    // Refuse before allocating what the data cannot fill.
    if ((type == kTypeTrueColor && rest / bytes < count) || (type == kTypeRunLength && rest * kTexelsPerRunByte < count))
    {
        error = "TGA data ends before its " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    std::vector<uint32_t> fileOrder;
    try
    {
        fileOrder.resize(size_t(count));
        out.texels.resize(size_t(count));
    }
    catch (const std::bad_alloc&)
    {
        error = "no memory for the TGA's pixels";
        return false;
    }
    if (!ReadTexels(data + start, size_t(rest), type == kTypeRunLength, bytes, fileOrder))
    {
        error = "TGA data ends before its " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    bool topFirst = (descriptor & kTopFirst) != 0;
    bool rightFirst = (descriptor & kRightFirst) != 0;
    for (uint32_t row = 0; row < height; ++row)
    {
        uint32_t y = topFirst ? row : height - 1 - row;
        for (uint32_t col = 0; col < width; ++col)
        {
            uint32_t x = rightFirst ? width - 1 - col : col;
            out.texels[size_t(y) * width + x] = fileOrder[size_t(row) * width + col];
        }
    }
    out.width = width;
    out.height = height;
    out.bits = bits;
    return true;
}

std::vector<uint8_t> WriteTga(const TgaPicture& picture)
{
    unsigned bytes = picture.bits == 24 ? 3 : 4;
    std::vector<uint8_t> file(kHeaderBytes, 0);
    file[2] = kTypeTrueColor;
    file[12] = static_cast<uint8_t>(picture.width);
    file[13] = static_cast<uint8_t>(picture.width >> 8);
    file[14] = static_cast<uint8_t>(picture.height);
    file[15] = static_cast<uint8_t>(picture.height >> 8);
    file[16] = static_cast<uint8_t>(bytes * 8);
    file[17] = bytes == 4 ? 8 : 0;   // alpha bits; bottom row first
    file.reserve(kHeaderBytes + size_t(picture.width) * picture.height * bytes);
    for (uint32_t row = picture.height; row-- > 0;)
        for (uint32_t x = 0; x < picture.width; ++x)
        {
            uint32_t texel = picture.texels[size_t(row) * picture.width + x];
            file.push_back(static_cast<uint8_t>(texel));
            file.push_back(static_cast<uint8_t>(texel >> 8));
            file.push_back(static_cast<uint8_t>(texel >> 16));
            if (bytes == 4)
                file.push_back(static_cast<uint8_t>(texel >> 24));
        }
    return file;
}
