/*
 * Builds icon, cursor and animated cursor files as byte vectors with little-endian numbers. The
 * parts nest: Dib::Build makes one bitmap, Directory puts bitmaps behind their entries, and
 * Ani::Build wraps finished directories as chunks of a RIFF file. Each layer takes the bytes of
 * the one below as they are, so a test can put damaged bytes in between. Header fields are written
 * as set, even where they contradict each other, while the sizes and positions in directories and
 * chunks come from the real data.
 */
#pragma once
// Cursor files built byte by byte for the tests: bitmaps of any depth with
// their masks, icon and cursor directories, and animated cursors with any
// header, rate, sequence and frame list.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace cursortest {

using Bytes = std::vector<uint8_t>;

inline void U16(Bytes& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

inline void U32(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Reads exactly four characters, so shorter names need padding, as in "seq ".
inline void Tag(Bytes& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

// Overwrites in place and does not grow the vector, so at + 4 must not pass its end.
inline void PutU32At(Bytes& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = uint8_t(v >> (8 * i));
}

// A bitmap of an icon directory. value(x, y) is the palette index (up to 8
// bits) or the colour as 0xAARRGGBB (24 and 32 bits); masked(x, y) sets the
// AND bit. Coordinates are top row first, as a picture is seen.
struct Dib
{
    uint32_t width = 4;
    uint32_t height = 4;
    uint32_t bits = 32;
    uint32_t colorsUsed = 0;
    std::vector<uint32_t> palette;   // 0x00RRGGBB
    std::function<uint32_t(uint32_t, uint32_t)> value = [](uint32_t, uint32_t) { return 0u; };
    std::function<bool(uint32_t, uint32_t)> masked = [](uint32_t, uint32_t) { return false; };
    bool withMask = true;

    Bytes Build() const
    {
        Bytes out;
        U32(out, 40);
        U32(out, width);
        // The stored height counts the colour rows and the mask rows. It stays doubled even when
        // withMask is false.
        U32(out, height * 2);
        U16(out, 1);
        U16(out, bits);
        U32(out, 0);
        U32(out, 0);
        U32(out, 0);
        U32(out, 0);
        U32(out, colorsUsed);
        U32(out, 0);
        for (uint32_t c : palette)
            U32(out, c);
        // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which round up to 128, or
        // 16 bytes.
        uint32_t colorRow = (width * bits + 31) / 32 * 4;
        // The file holds the bottom row first. The test y-- > 0 lets the unsigned counter run from
        // height - 1 down to 0 without wrapping.
        for (uint32_t y = height; y-- > 0;)
        {
            Bytes row(colorRow, 0);
            for (uint32_t x = 0; x < width; ++x)
            {
                uint32_t v = value(x, y);
                if (bits == 32)
                    for (int i = 0; i < 4; ++i)
                        row[x * 4 + i] = uint8_t(v >> (8 * i));
                else if (bits == 24)
                    for (int i = 0; i < 3; ++i)
                        row[x * 3 + i] = uint8_t(v >> (8 * i));
                else
                {
                    uint32_t perByte = 8 / bits;
                    // The leftmost pixel takes the highest bits: at 4 bits, x = 0 is shifted by 4
                    // and x = 1 by 0. A value with more than that many bits would spill into its
                    // neighbour.
                    row[x / perByte] |= uint8_t(v << ((perByte - 1 - x % perByte) * bits));
                }
            }
            out.insert(out.end(), row.begin(), row.end());
        }
        if (withMask)
        {
            uint32_t maskRow = (width + 31) / 32 * 4;
            for (uint32_t y = height; y-- > 0;)
            {
                Bytes row(maskRow, 0);
                for (uint32_t x = 0; x < width; ++x)
                    if (masked(x, y))
                        row[x / 8] |= uint8_t(0x80 >> (x % 8));
                out.insert(out.end(), row.begin(), row.end());
            }
        }
        return out;
    }
};

// The size here goes into the directory only and may differ from the one in the bitmap header.
struct Entry
{
    uint32_t width = 4;   // as the directory says it
    uint32_t height = 4;
    uint32_t hotX = 0;
    uint32_t hotY = 0;
    Bytes picture;
};

// type 2: cursor, 1: icon.
inline Bytes Directory(const std::vector<Entry>& entries, uint32_t type = 2)
{
    Bytes out;
    U16(out, 0);
    U16(out, type);
    U16(out, uint32_t(entries.size()));
    // The first picture follows the 6-byte header and 16 bytes for each entry: at 22 for one
    // entry, at 38 for two.
    uint32_t offset = 6 + 16 * uint32_t(entries.size());
    for (const Entry& e : entries)
    {
        out.push_back(uint8_t(e.width));
        out.push_back(uint8_t(e.height));
        out.push_back(0);
        out.push_back(0);
        U16(out, e.hotX);
        U16(out, e.hotY);
        U32(out, uint32_t(e.picture.size()));
        U32(out, offset);
        offset += uint32_t(e.picture.size());
    }
    for (const Entry& e : entries)
        out.insert(out.end(), e.picture.begin(), e.picture.end());
    return out;
}

inline Bytes Chunk(const char* tag, const Bytes& body)
{
    Bytes out;
    Tag(out, tag);
    // The size leaves out the padding byte that brings an odd body to an even length.
    U32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
    return out;
}

inline Bytes Table(const std::vector<uint32_t>& values)
{
    Bytes out;
    for (uint32_t v : values)
        U32(out, v);
    return out;
}

// A single-colour 4 x 4 cursor (32 bits, opaque) with its hot spot.
inline Bytes SolidCursor(uint32_t argb, uint32_t hotX = 0, uint32_t hotY = 0)
{
    Dib dib;
    dib.value = [argb](uint32_t, uint32_t) { return argb; };
    return Directory({Entry{4, 4, hotX, hotY, dib.Build()}});
}

struct Ani
{
    // Not taken from icons, so a test can let the header and the frames disagree.
    uint32_t frames = 0;
    uint32_t steps = 0;
    uint32_t rate = 10;
    uint32_t flags = 1;
    std::vector<Bytes> icons;
    bool withRate = false;
    std::vector<uint32_t> rates;
    bool withSeq = false;
    std::vector<uint32_t> seq;

    Bytes Build() const
    {
        Bytes header;
        // Nine numbers make up the header, and the first, 36, is its own length in bytes.
        for (uint32_t v : {36u, frames, steps, 4u, 4u, 32u, 1u, rate, flags})
            U32(header, v);
        Bytes list;
        Tag(list, "fram");
        for (const Bytes& icon : icons)
        {
            Bytes chunk = Chunk("icon", icon);
            list.insert(list.end(), chunk.begin(), chunk.end());
        }
        Bytes body;
        Tag(body, "ACON");
        // The header chunk comes first, and tests that patch its size by position rely on that. A
        // rate or sequence that is switched off is an empty vector and adds no bytes.
        for (const Bytes& chunk : {Chunk("anih", header), withRate ? Chunk("rate", Table(rates)) : Bytes{},
                                   withSeq ? Chunk("seq ", Table(seq)) : Bytes{}, Chunk("LIST", list)})
            body.insert(body.end(), chunk.begin(), chunk.end());
        return Chunk("RIFF", body);
    }
};

} // namespace cursortest
