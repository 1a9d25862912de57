/*
 * Reads 24-bit and 32-bit true-colour TGA data, plain or run-length packed, into 32-bit texels
 * stored top row first, and writes such a picture back as an unpacked TGA. ReadTga checks the
 * header and the amount of data, unpacks the pixels in file order into a byte buffer, and only
 * then places them by the header's row and column direction. The run-length decoder is a separate
 * function that can also fill other pixel strides.
 */
#include "platform/d3dx9/d3dx9_tga.h"

#include <cstring>
#include <new>

namespace {
// ReadTga adds the image id's length to this to find the pixels; WriteTga writes no id.
constexpr size_t kHeaderBytes = 18;
constexpr uint8_t kTypeTrueColor = 2;
constexpr uint8_t kTypeRunLength = 10;
// Descriptor bit for rows stored from the top; when clear, the first row in the file is the bottom
// one.
constexpr uint8_t kTopFirst = 0x20;
constexpr uint8_t kRightFirst = 0x10;
// The most texels one byte of run-length data stands for: a repeat packet
// of 128 texels in four bytes (24 bits).
constexpr uint64_t kTexelsPerRunByte = 32;

// Texels in file order as B, G, R, A bytes into stored (count x 4 bytes, set
// to 0xff beforehand so that 24-bit pixels stay opaque); false when the data
// ends first.
bool ReadTexels(const uint8_t* data, size_t size, bool runLength, unsigned bytes, std::vector<uint8_t>& stored)
{
    size_t count = stored.size() / 4;
    // A decoder result below count means the packets ran out early.
    if (runLength)
        return DecodeTgaRunLength(data, size, bytes, stored.data(), count, 4, false) == count;
    // Dividing the size avoids a product of count and bytes that might overflow.
    if (size / bytes < count)
        return false;
    // Copies three bytes for 24-bit pixels, which leaves the fourth at its preset 0xff.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&stored[i * 4], data + i * bytes, bytes);
    return true;
}
}  // namespace

// Unpacks until texelCount texels are written or the data runs out, and returns the number
// written, so the caller detects short data by comparing. Texels are texelStride bytes apart;
// zeroAlpha clears the fourth byte of 3-byte pixels where the stride has room for it.
size_t DecodeTgaRunLength(const uint8_t* data, size_t size, uint32_t bytesPerPixel, uint8_t* texels, size_t texelCount,
                          uint32_t texelStride, bool zeroAlpha)
{
    // A pixel wider than the stride would run into the next texel.
    if (bytesPerPixel == 0 || bytesPerPixel > texelStride)
        return 0;
    size_t in = 0;
    size_t done = 0;
    auto put = [&](const uint8_t* pixel)
    {
        uint8_t* out = texels + done * texelStride;
        std::memcpy(out, pixel, bytesPerPixel);
        if (zeroAlpha && bytesPerPixel == 3 && texelStride >= 4)
            out[3] = 0;
        ++done;
    };
    while (done < texelCount && in < size)
    {
        uint8_t packet = data[in++];
        // The low seven bits hold the count less one and the top bit marks a repeat: 0x83 repeats
        // one pixel four times, 0x03 is followed by four separate pixels.
        size_t count = size_t(packet & 0x7f) + 1;
        // A packet may claim more texels than are left; the cut keeps put inside the output.
        if (count > texelCount - done)
            count = texelCount - done;
        if (packet & 0x80)
        {
            // A repeat packet whose pixel is incomplete ends the decoding, and the texels so far
            // still count.
            if (size - in < bytesPerPixel)
                break;
            const uint8_t* pixel = data + in;
            in += bytesPerPixel;
            for (size_t i = 0; i < count; ++i)
                put(pixel);
        }
        else
        {
            for (size_t i = 0; i < count && size - in >= bytesPerPixel; ++i)
            {
                put(data + in);
                in += bytesPerPixel;
            }
            // A literal packet cut at the last texel skips its other pixels.
            size_t skipped = (size_t(packet & 0x7f) + 1 - count) * bytesPerPixel;
            in = skipped < size - in ? in + skipped : size;
        }
    }
    return done;
}

bool ReadTga(const uint8_t* data, size_t size, TgaPicture& out, std::string& error)
{
    if (data == nullptr || size < kHeaderBytes)
    {
        error = "shorter than a TGA header";
        return false;
    }
    uint8_t idLength = data[0], mapType = data[1], type = data[2], bits = data[16], descriptor = data[17];
    // Sizes are stored low byte first: bytes 44 and 1 give 44 + 256 = 300.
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
    // Widened before multiplying, since two 16-bit sides can reach nearly 2^32 texels.
    uint64_t count = uint64_t(width) * height;
    uint64_t rest = size - start;
    // Refuse before allocating what the data cannot fill.
    if ((type == kTypeTrueColor && rest / bytes < count) || (type == kTypeRunLength && rest * kTexelsPerRunByte < count))
    {
        error = "TGA data ends before its " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return false;
    }
    // Holds B, G, R, A for each pixel in file order; the 0xff fill is the alpha that 24-bit pixels
    // end up with.
    std::vector<uint8_t> fileOrder;
    try
    {
        fileOrder.assign(size_t(count) * 4, 0xff);
        // out.texels can already be resized when a later step fails; width, height and bits are
        // set only on success.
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
        // With four rows stored bottom first, file row 0 lands in picture row 3.
        uint32_t y = topFirst ? row : height - 1 - row;
        for (uint32_t col = 0; col < width; ++col)
        {
            uint32_t x = rightFirst ? width - 1 - col : col;
            const uint8_t* p = &fileOrder[(size_t(row) * width + col) * 4];
            out.texels[size_t(y) * width + x] =
                uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    // Set last, once all texels are in place.
    out.width = width;
    out.height = height;
    out.bits = bits;
    return true;
}

// The picture must hold width x height texels, top row first. A bits value of 24 drops the alpha;
// other values write four bytes per pixel.
std::vector<uint8_t> WriteTga(const TgaPicture& picture)
{
    unsigned bytes = picture.bits == 24 ? 3 : 4;
    // The zero fill also stands for no image id, no colour map and an origin of 0.
    std::vector<uint8_t> file(kHeaderBytes, 0);
    file[2] = kTypeTrueColor;
    file[12] = static_cast<uint8_t>(picture.width);
    file[13] = static_cast<uint8_t>(picture.width >> 8);
    file[14] = static_cast<uint8_t>(picture.height);
    file[15] = static_cast<uint8_t>(picture.height >> 8);
    file[16] = static_cast<uint8_t>(bytes * 8);
    // Neither direction bit is set, so ReadTga turns the rows back to top first.
    file[17] = bytes == 4 ? 8 : 0;   // alpha bits; bottom row first
    file.reserve(kHeaderBytes + size_t(picture.width) * picture.height * bytes);
    // The test comes before the decrement, so the unsigned counter runs from height - 1 to 0
    // without wrapping, and a height of 0 writes no pixels.
    for (uint32_t row = picture.height; row-- > 0;)
        for (uint32_t x = 0; x < picture.width; ++x)
        {
            uint32_t texel = picture.texels[size_t(row) * picture.width + x];
            // Low byte first gives the file's B, G, R, A order.
            file.push_back(static_cast<uint8_t>(texel));
            file.push_back(static_cast<uint8_t>(texel >> 8));
            file.push_back(static_cast<uint8_t>(texel >> 16));
            if (bytes == 4)
                file.push_back(static_cast<uint8_t>(texel >> 24));
        }
    return file;
}
