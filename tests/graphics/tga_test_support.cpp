/*
 * Builds whole TGA files as byte strings for the tests. Pattern makes a picture, Tga puts its rows
 * in file order behind a header from TgaHeaderBytes, and the texels follow either raw or packed.
 * Nothing here touches the disk, so tests can cut or patch the bytes before they write them.
 */
#include "graphics/tga_test_support.h"

namespace tga_test
{

// Texel (3, 2) is 0x85150a01: alpha 0x80 + 5, red 21, green 10, blue 3 ^ 2. Red moves by 7 along a
// row and green by 5 between rows, so Tga finds no runs here and packs literals.
Picture Pattern(uint32_t width, uint32_t height)
{
    Picture picture;
    picture.width = width;
    picture.height = height;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            picture.texels.push_back(uint32_t(0x80 + (x + y) % 128) << 24 | (x * 7 & 0xff) << 16 | (y * 5 & 0xff) << 8 |
                                     ((x ^ y) & 0xff));
    return picture;
}

// Sides are stored low byte first, so 9000 (0x2328) becomes 0x28, 0x23; they must fit 16 bits.
// Bytes left at zero mean no image id and no colour map.
std::string TgaHeaderBytes(uint32_t width, uint32_t height, uint32_t bits, uint8_t type, uint8_t descriptor)
{
    std::string header(18, '\0');
    header[2] = char(type);
    header[12] = char(width & 0xff);
    header[13] = char(width >> 8);
    header[14] = char(height & 0xff);
    header[15] = char(height >> 8);
    header[16] = char(bits);
    header[17] = char(descriptor);
    return header;
}

namespace
{

// Low byte first gives blue, green, red; alpha follows at 32 bits only.
void AppendPixel(std::string& out, uint32_t texel, uint32_t bits)
{
    for (uint32_t i = 0; i < bits / 8; ++i)
        out += char(texel >> (8 * i));
}

} // namespace

std::string Tga(const Picture& picture, const TgaOptions& options)
{
    std::string file = TgaHeaderBytes(picture.width, picture.height, options.bits, options.runLength ? 10 : 2,
                                      options.topFirst ? 0x20 : 0);
    std::vector<uint32_t> stored;
    for (uint32_t row = 0; row < picture.height; ++row)
    {
        uint32_t y = options.topFirst ? row : picture.height - 1 - row;
        for (uint32_t x = 0; x < picture.width; ++x)
            stored.push_back(picture.At(x, y));
    }
    if (!options.runLength)
    {
        for (uint32_t texel : stored)
            AppendPixel(file, texel, options.bits);
        return file;
    }
    // At 24 bits, texels that differ only in alpha are equal in the file and may share a run.
    uint32_t mask = options.bits == 32 ? 0xffffffffu : 0x00ffffffu;
    size_t i = 0;
    while (i < stored.size())
    {
        size_t run = 1;
        while (i + run < stored.size() && run < 128 && (stored[i + run] & mask) == (stored[i] & mask))
            ++run;
        if (run > 1)
        {
            // A run of 5 is written as 0x84. The count has seven bits, hence the limit of 128.
            file += char(0x80 | (run - 1));
            AppendPixel(file, stored[i], options.bits);
            i += run;
            continue;
        }
        // The texel at i is known to differ from the next one. The packet stops before a texel
        // that starts a run: A B C C becomes a literal of A B and a run of two C. The last texel
        // has no neighbour and is taken in.
        size_t literal = 1;
        while (i + literal < stored.size() && literal < 128 &&
               (i + literal + 1 >= stored.size() || (stored[i + literal] & mask) != (stored[i + literal + 1] & mask)))
            ++literal;
        file += char(literal - 1);
        for (size_t k = 0; k < literal; ++k)
            AppendPixel(file, stored[i + k], options.bits);
        i += literal;
    }
    return file;
}

} // namespace tga_test
