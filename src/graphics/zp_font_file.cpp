// Font file reading and writing, field by field, little endian.

#include "graphics/zp_font_file.h"

#include "base/binary_io.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

bool ReadFloat(BinaryReader& in, float& out)
{
    // The four bytes are the float's bit pattern, so they are reinterpreted, not converted; `out`
    // keeps its old value when the read fails.
    uint32_t bits = 0;
    if (!in.ReadU32(bits))
        return false;
    out = std::bit_cast<float>(bits);
    return true;
}

bool ReadHeader(BinaryReader& in, FontHeader& header)
{
    // The chain stops at the first short read, so later fields then stay as they were.
    return in.ReadU32(header.magic) && in.ReadU32(header.lineHeight) && in.ReadU32(header.spacing) &&
           in.ReadI32(header.reserved) && ReadFloat(in, header.overlap);
}

bool ReadTable(BinaryReader& in, FontGlyphCell* cells)
{
    // 256 cells of 32 bytes (four floats, four integers) make the 8192 bytes tested here, which is
    // why the reads in the loop need no test of their own.
    if (in.GetRemaining() < FONT_TABLE_BYTES)
        return false;
    for (int i = 0; i < 256; ++i)
    {
        FontGlyphCell& c = cells[i];
        ReadFloat(in, c.u0);
        ReadFloat(in, c.v0);
        ReadFloat(in, c.u1);
        ReadFloat(in, c.v1);
        in.ReadI32(c.left);
        in.ReadI32(c.top);
        in.ReadI32(c.right);
        in.ReadI32(c.bottom);
    }
    return !in.Failed();
}

bool ReadDescription(BinaryReader& in, TrueTypeDescription& d)
{
    // 4 colour bytes, 6 single bytes and 34 name bytes add up to the 44 tested here.
    if (in.GetRemaining() < FONT_DESCRIPTION_BYTES)
        return false;
    in.ReadU32(d.outlineColour);
    in.ReadU8(d.outline);
    in.ReadU8(d.passes);
    in.ReadU8(d.height);
    in.ReadU8(d.border);
    in.ReadU8(d.italic);
    in.ReadU8(d.bold);
    in.ReadBytes(d.face, FONT_FACE_BYTES);
    // The name in the file may fill all 34 bytes; the forced terminator keeps it a valid C string
    // at the cost of the last one.
    d.face[FONT_FACE_BYTES - 1] = 0;
    return !in.Failed();
}

// The pair count and the pairs; a file that ends right after the table has
// none, a count beyond the file's end is refused.
bool ReadKerning(BinaryReader& in, CDynamicArray<FontKerningPair>& pairs)
{
    if (in.GetRemaining() < 4)
        return true;
    uint32_t count = 0;
    in.ReadU32(count);
    // A pair takes 8 bytes. Dividing the remainder instead of multiplying the count avoids
    // overflow: with 20 bytes left, 2 pairs pass and 3 are refused. It also keeps the Reserve
    // below in proportion to the file.
    if (count > in.GetRemaining() / 8)
        return false;
    pairs.Reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        FontKerningPair pair;
        in.ReadU16(pair.first);
        in.ReadU16(pair.second);
        ReadFloat(in, pair.adjustment);
        pairs.Add(pair);
    }
    return true;
}

void Put32(CDynamicArray<unsigned char>& out, uint32_t v)
{
    // Shifting puts the low byte first whatever the host's byte order: 0x0000707A is stored as 7A
    // 70 00 00.
    for (int i = 0; i < 4; ++i)
        out.Add(static_cast<unsigned char>(v >> (8 * i)));
}

bool PixelsInRange(float value)
{
    return std::isfinite(value) && std::fabs(value) <= float(FONT_MAX_PIXELS);
}

// Takes 64 bits so that an unsigned field is judged by its full value: a spacing of 0xFFFFFFFF
// arrives as 4294967295 and fails, where 32 signed bits would make it -1 and pass. Callers cast
// explicitly, since a 32-bit integer would be ambiguous between the two overloads.
bool PixelsInRange(int64_t value)
{
    return value >= -FONT_MAX_PIXELS && value <= FONT_MAX_PIXELS;
}

bool HeaderInRange(const FontHeader& header)
{
    return PixelsInRange(int64_t(header.spacing)) && PixelsInRange(header.overlap);
}

bool TableInRange(const FontGlyphCell* cells)
{
    for (int i = 0; i < 256; ++i)
        for (int32_t v : {cells[i].left, cells[i].top, cells[i].right, cells[i].bottom})
            if (!PixelsInRange(int64_t(v)))
                return false;
    return true;
}

bool KerningInRange(const CDynamicArray<FontKerningPair>& pairs)
{
    for (const FontKerningPair& pair : pairs)
        if (!PixelsInRange(pair.adjustment))
            return false;
    return true;
}

} // namespace

const char* FontFileExtension(const char* path)
{
    if (!path)
        return "";
    // The result points into `path` and lives no longer than it; letter case is kept.
    const char* dot = std::strrchr(path, '.');
    return dot ? dot + 1 : "";
}

// Parses in file order through one reader: a "tga" image is stepped over first, then the magic in
// the font header picks table or description. `extension` must not be null and is compared
// case-sensitively. `out` is reset at the start but may be partly filled on failure, so its
// contents count only with status Ok.
FontFileStatus ParseFontFile(const unsigned char* data, size_t size, const char* extension, bool readKerning,
                             FontFileContents& out)
{
    out = FontFileContents();
    BinaryReader in(data, size);
    bool tga = std::strcmp(extension, "tga") == 0;
    bool fd = std::strcmp(extension, "fd") == 0;
    if (!tga && !fd)
        return FontFileStatus::Ok;
    if (tga)
    {
        const unsigned char* head = in.ReadSpan(18);
        if (!head)
            return FontFileStatus::NotValid;
        out.imageWidth = LoadU16LE(head + 12);
        out.imageHeight = LoadU16LE(head + 14);
        out.imageBits = head[16];
        // Computed in 64 bits because two 16-bit sides and a pixel size can exceed 32. An image of
        // 256 x 256 at 32 bits gives 262144 bytes to skip.
        uint64_t imageBytes = uint64_t(out.imageWidth) * out.imageHeight * (out.imageBits / 8);
        if (imageBytes > in.GetRemaining())
            return FontFileStatus::NotValid;
        in.Skip(size_t(imageBytes));
    }
    if (!ReadHeader(in, out.header))
        return FontFileStatus::NotValid;
    if (out.header.magic == FONT_MAGIC_TABLE)
    {
        out.kind = FontFileKind::GlyphTable;
        if (!ReadTable(in, out.cells))
            return FontFileStatus::TableShort;
        // Ranges are tested once the whole table is in, so a short file reports TableShort
        // whatever its values are.
        if (!HeaderInRange(out.header) || !TableInRange(out.cells))
            return FontFileStatus::NotValid;
        if (tga && readKerning && (!ReadKerning(in, out.kerning) || !KerningInRange(out.kerning)))
            return FontFileStatus::NotValid;
        return FontFileStatus::Ok;
    }
    // The TrueType magic counts in "fd" files only; in a "tga" it falls through to NotValid.
    if (fd && out.header.magic == FONT_MAGIC_TRUETYPE)
    {
        out.kind = FontFileKind::TrueType;
        if (!ReadDescription(in, out.description))
            return FontFileStatus::DescriptionShort;
        if (!HeaderInRange(out.header))
            return FontFileStatus::NotValid;
        return FontFileStatus::Ok;
    }
    out.kind = FontFileKind::None;
    return FontFileStatus::NotValid;
}

void AppendFontHeader(CDynamicArray<unsigned char>& out, const FontHeader& header)
{
    Put32(out, header.magic);
    Put32(out, header.lineHeight);
    Put32(out, header.spacing);
    Put32(out, uint32_t(header.reserved));
    Put32(out, std::bit_cast<uint32_t>(header.overlap));
}

void AppendFontTable(CDynamicArray<unsigned char>& out, const FontGlyphCell* cells)
{
    for (int i = 0; i < 256; ++i)
    {
        // The field order must stay the same as in ReadTable.
        const FontGlyphCell& c = cells[i];
        for (float f : {c.u0, c.v0, c.u1, c.v1})
            Put32(out, std::bit_cast<uint32_t>(f));
        for (int32_t v : {c.left, c.top, c.right, c.bottom})
            Put32(out, uint32_t(v));
    }
}

void AppendFontDescription(CDynamicArray<unsigned char>& out, const TrueTypeDescription& d)
{
    Put32(out, d.outlineColour);
    for (uint8_t b : {d.outline, d.passes, d.height, d.border, d.italic, d.bold})
        out.Add(b);
    // The last of the 34 bytes is written as zero, so at most 33 characters of the name are kept.
    for (size_t i = 0; i < FONT_FACE_BYTES; ++i)
        out.Add(static_cast<unsigned char>(i + 1 < FONT_FACE_BYTES ? d.face[i] : 0));
}

void AppendFontKerning(CDynamicArray<unsigned char>& out, const CDynamicArray<FontKerningPair>& pairs)
{
    Put32(out, pairs.GetCount());
    for (const FontKerningPair& p : pairs)
    {
        out.Add(static_cast<unsigned char>(p.first));
        out.Add(static_cast<unsigned char>(p.first >> 8));
        out.Add(static_cast<unsigned char>(p.second));
        out.Add(static_cast<unsigned char>(p.second >> 8));
        Put32(out, std::bit_cast<uint32_t>(p.adjustment));
    }
}
