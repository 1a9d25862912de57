/*
 * Decodes static and animated cursor bytes into ARGB pictures, and writes both kinds back.
 * ParseCursorFile chooses by the leading tags: ParseAni walks the RIFF chunks and hands each frame
 * to ParseIconDirectory, which a static file reaches directly; that picks one directory entry and
 * lets DecodeDib make its pixels. A failed check leaves its reason in the shared error string and
 * false travels up to ParseCursorFile, which empties the output. Chunks point into the caller's
 * buffer, so it must live until parsing returns. The writers build from the inside out, as a
 * chunk's size stands before its body.
 */
#include "platform/win32/win_cursor_file.h"

#include "base/binary_io.h"

#include <cstring>

namespace {

constexpr uint16_t kTypeIcon = 1;
constexpr uint16_t kTypeCursor = 2;
// Four single bytes, two 16-bit fields and two 32-bit fields: 4 + 4 + 8 = 16.
constexpr uint32_t kDirEntrySize = 16;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCursorSide = 32;
// Nine 32-bit fields, of which ParseAni uses those at bytes 0, 4, 8, 28 and 32.
constexpr uint32_t kAniHeaderSize = 36;
// Set when the frames are whole icon or cursor files; ParseAni refuses an animation without it.
constexpr uint32_t kAniIconFrames = 0x1;
constexpr uint32_t kAniSequence = 0x2;

// Returns false so that a check can store its reason and leave in a single return statement.
bool Fail(std::string& error, const std::string& reason)
{
    error = reason;
    return false;
}

bool IsPng(const uint8_t* data, size_t size)
{
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

struct DirEntry
{
    uint32_t width = 0;   // 0 in the file means 256
    uint32_t height = 0;
    uint16_t hotX = 0;
    uint16_t hotY = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
};

// Bits per pixel of a picture's header, 0 when it has none that reads.
uint32_t PeekBitCount(const uint8_t* data, size_t size)
{
    if (IsPng(data, size))
        return 32;
    if (size < kInfoHeaderSize)
        return 0;
    // The bit count follows the 4-byte header size, two 4-byte sides and the 2-byte plane count: 4
    // + 8 + 2 = 14.
    return LoadU16LE(data + 14);
}

// Rows are padded to whole 32-bit words: 33 pixels of 1 bit need (33 + 31) / 32 * 4 = 8 bytes. The
// product is taken in 64 bits so that it cannot wrap before the division.
uint32_t RowBytes(uint32_t width, uint32_t bits)
{
    return uint32_t((uint64_t(width) * bits + 31) / 32 * 4);
}

// A device-independent bitmap of an icon directory: header, palette, colour
// rows and AND-mask rows, both bottom row first.
bool DecodeDib(const uint8_t* data, size_t size, CursorImage& out, std::string& error)
{
    BinaryReader reader(data, size);
    uint32_t headerSize = 0, compression = 0, sizeImage = 0, colorsUsed = 0;
    int32_t width = 0, height = 0, xppm = 0, yppm = 0;
    uint16_t planes = 0, bits = 0;
    uint32_t important = 0;
    reader.ReadU32(headerSize);
    reader.ReadI32(width);
    reader.ReadI32(height);
    reader.ReadU16(planes);
    reader.ReadU16(bits);
    reader.ReadU32(compression);
    reader.ReadU32(sizeImage);
    reader.ReadI32(xppm);
    reader.ReadI32(yppm);
    reader.ReadU32(colorsUsed);
    reader.ReadU32(important);
    // One check after the last field stands for all the reads above; no value is used before it.
    if (reader.Failed())
        return Fail(error, "picture header past the end of its data");
    // The palette is looked for at headerSize, so a longer header is simply stepped over, while
    // one larger than the data would put the palette outside it.
    if (headerSize < kInfoHeaderSize || headerSize > size)
        return Fail(error, "picture header size " + std::to_string(headerSize) + " does not fit");
    // The height counts the colour rows and the mask rows.
    if (width <= 0 || height <= 0 || height % 2 != 0)
        return Fail(error, "picture size " + std::to_string(width) + " x " + std::to_string(height) + " is invalid");
    // A picture of 32 x 32 states a height of 64: 32 colour rows and 32 mask rows.
    uint32_t w = uint32_t(width), h = uint32_t(height) / 2;
    if (w > CURSOR_MAX_SIDE || h > CURSOR_MAX_SIDE)
        return Fail(error, "picture " + std::to_string(w) + " x " + std::to_string(h) + " is larger than " +
                               std::to_string(CURSOR_MAX_SIDE));
    if (planes != 1)
        return Fail(error, "picture has " + std::to_string(planes) + " planes");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return Fail(error, std::to_string(bits) + " bits per pixel are not supported");
    if (compression != 0)
        return Fail(error, "compressed pictures are not supported");
    uint32_t paletteSize = 0;
    if (bits <= 8)
    {
        uint32_t most = 1u << bits;
        if (colorsUsed > most)
            return Fail(error, "palette of " + std::to_string(colorsUsed) + " colours for " + std::to_string(bits) +
                                   " bits");
        // Zero stands for the full palette of the bit depth: 2 colours for 1 bit, 16 for 4, 256
        // for 8.
        paletteSize = colorsUsed ? colorsUsed : most;
    }
    else if (colorsUsed > 256)
        return Fail(error, "palette of " + std::to_string(colorsUsed) + " colours");
    else
        paletteSize = colorsUsed;   // an optional palette before true-colour rows, not used

    uint32_t colorRow = RowBytes(w, bits), maskRow = RowBytes(w, 1);
    // Offsets are summed in 64 bits so that the range checks cannot be passed by a wrapped sum.
    // For 32 x 32 at 4 bits with a full palette behind a 40-byte header: colours at 40 + 64 = 104,
    // mask at 104 + 16 * 32 = 616, end at 616 + 4 * 32 = 744.
    uint64_t paletteAt = headerSize;
    uint64_t colorAt = paletteAt + uint64_t(paletteSize) * 4;
    uint64_t maskAt = colorAt + uint64_t(colorRow) * h;
    uint64_t end = maskAt + uint64_t(maskRow) * h;
    if (maskAt > size)
        return Fail(error, "picture rows end past its data");
    // A 32-bit picture may leave out its mask: its alpha says it all.
    bool hasMask = end <= size;
    if (!hasMask && bits != 32)
        return Fail(error, "picture mask ends past its data");

    // These pointers are formed only after the checks above have shown that the palette and colour
    // rows lie inside the data.
    const uint8_t* palette = data + paletteAt;
    const uint8_t* colors = data + colorAt;
    const uint8_t* mask = data + maskAt;
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * h, 0);
    bool anyAlpha = false;
    for (uint32_t y = 0; y < h; ++y)
    {
        // Stored rows run from the bottom up, so of 32 rows the top one, y = 0, is read from
        // stored row 31.
        const uint8_t* row = colors + size_t(h - 1 - y) * colorRow;
        uint32_t* target = out.pixels.data() + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x)
        {
            uint32_t argb = 0;
            if (bits == 32)
            {
                const uint8_t* p = row + size_t(x) * 4;
                // The bytes are stored blue, green, red, alpha; shifting them together gives the
                // same ARGB value on any byte order.
                argb = uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                // If every alpha byte is zero, the picture is taken to have no alpha, and the mask
                // decides below.
                anyAlpha = anyAlpha || p[3] != 0;
            }
            else if (bits == 24)
            {
                const uint8_t* p = row + size_t(x) * 3;
                argb = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            else
            {
                // The leftmost pixel sits in the highest bits of its byte. With 4 bits there are 2
                // pixels to a byte, so x = 5 reads byte 2 with a shift of (2 - 1 - 1) * 4 = 0, the
                // low half.
                uint32_t perByte = 8 / bits;
                uint32_t byte = row[x / perByte];
                uint32_t shift = (perByte - 1 - x % perByte) * bits;
                uint32_t index = (byte >> shift) & ((1u << bits) - 1);
                // A palette may be shorter than the bit depth allows, so an index can name a
                // colour that is not there: index 12 with 10 colours is refused.
                if (index >= paletteSize)
                    return Fail(error, "colour index " + std::to_string(index) + " past a palette of " +
                                           std::to_string(paletteSize));
                const uint8_t* p = palette + size_t(index) * 4;
                argb = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
            target[x] = argb;
        }
    }
    // With alpha in the colours the mask is not used; otherwise a set mask
    // bit leaves the screen (black colour) or inverts it (any other colour).
    if (bits == 32 && anyAlpha)
        return true;
    for (uint32_t y = 0; y < h; ++y)
    {
        // Only a 32-bit picture can arrive here without a mask; the null row then makes all its
        // pixels opaque.
        const uint8_t* row = hasMask ? mask + size_t(h - 1 - y) * maskRow : nullptr;
        uint32_t* target = out.pixels.data() + size_t(y) * w;
        for (uint32_t x = 0; x < w; ++x)
        {
            // The leftmost pixel is the top bit here as well: x = 10 tests bit 7 - 2 = 5 of byte
            // 1.
            bool transparent = row && ((row[x / 8] >> (7 - x % 8)) & 1);
            if (!transparent)
                target[x] |= 0xFF000000u;
            else if ((target[x] & 0x00FFFFFFu) == 0)
                target[x] = 0;
            else
                target[x] = 0xFF000000u;
        }
    }
    return true;
}

// Larger is better: nearest the cursor size, then the most bits.
int64_t EntryScore(const DirEntry& entry, const uint8_t* data)
{
    // The longer side counts, and the subtraction below is ordered so that the unsigned difference
    // cannot wrap. The entry must already be checked against the file, as its picture header is
    // read.
    uint32_t side = entry.width > entry.height ? entry.width : entry.height;
    int64_t distance = side > kCursorSide ? side - kCursorSide : kCursorSide - side;
    // A pixel of distance weighs 1000, so size goes before depth: 32 pixels at 8 bits score 8,
    // while 48 pixels at 32 bits score -16 * 1000 + 32 = -15968.
    return -distance * 1000 + PeekBitCount(data + entry.offset, entry.size);
}

// An icon or cursor directory and the picture chosen from it.
bool ParseIconDirectory(const uint8_t* data, size_t size, CursorImage& out, std::string& error)
{
    BinaryReader reader(data, size);
    uint16_t reserved = 0, type = 0, count = 0;
    reader.ReadU16(reserved);
    reader.ReadU16(type);
    reader.ReadU16(count);
    if (reader.Failed() || reserved != 0 || (type != kTypeIcon && type != kTypeCursor))
        return Fail(error, "not a cursor or icon file");
    if (count == 0)
        return Fail(error, "cursor file holds no picture");
    // Checked once for the whole directory, so the reads in the loop below need no test of their
    // own.
    if (uint64_t(count) * kDirEntrySize > reader.GetRemaining())
        return Fail(error, "directory of " + std::to_string(count) + " pictures ends past the file");
    std::vector<DirEntry> entries(count);
    for (DirEntry& entry : entries)
    {
        uint8_t w = 0, h = 0, colours = 0, pad = 0;
        reader.ReadU8(w);
        reader.ReadU8(h);
        reader.ReadU8(colours);
        reader.ReadU8(pad);
        reader.ReadU16(entry.hotX);
        reader.ReadU16(entry.hotY);
        reader.ReadU32(entry.size);
        reader.ReadU32(entry.offset);
        // A single byte cannot hold 256, so the file writes that side as 0.
        entry.width = w ? w : 256;
        entry.height = h ? h : 256;
        // Comparing with size - offset, once offset is known to be within the file, avoids a
        // 32-bit sum of offset and size that could wrap. Entries that are not chosen are checked
        // too, because EntryScore looks into each one.
        if (entry.size == 0 || entry.offset > size || entry.size > size - entry.offset)
            return Fail(error, "picture at " + std::to_string(entry.offset) + " of " + std::to_string(entry.size) +
                                   " bytes lies outside the file of " + std::to_string(size));
    }
    size_t best = 0;
    // The comparison is strict, so of equally good pictures the first in the directory is kept.
    for (size_t i = 1; i < entries.size(); ++i)
        if (EntryScore(entries[i], data) > EntryScore(entries[best], data))
            best = i;
    const DirEntry& chosen = entries[best];
    const uint8_t* picture = data + chosen.offset;
    if (IsPng(picture, chosen.size))
        return Fail(error, "PNG pictures in cursor files are not supported");
    if (!DecodeDib(picture, chosen.size, out, error))
        return false;
    // In an icon's directory the two 16-bit fields are no hot spot, so the centre is taken: 16,16
    // for a 32 x 32 picture.
    if (type == kTypeIcon)
    {
        out.hotX = out.width / 2;
        out.hotY = out.height / 2;
    }
    else
    {
        out.hotX = chosen.hotX;
        out.hotY = chosen.hotY;
    }
    // Tested against the decoded picture, since the sides stated in the directory may differ from
    // those in the picture's own header.
    if (out.hotX >= out.width || out.hotY >= out.height)
        return Fail(error, "hot spot " + std::to_string(out.hotX) + "," + std::to_string(out.hotY) +
                               " outside the " + std::to_string(out.width) + " x " + std::to_string(out.height) +
                               " picture");
    return true;
}

// Compares exactly four bytes; the caller has to know that they are there.
bool TagIs(const uint8_t* tag, const char* name)
{
    return std::memcmp(tag, name, 4) == 0;
}

// The chunks of one RIFF level: tag, size, body, padded to an even size. A
// chunk whose size runs past its level is refused.
struct Chunk
{
    // Both pointers lead into the file's own bytes; nothing is copied.
    const uint8_t* tag = nullptr;
    const uint8_t* body = nullptr;
    uint32_t size = 0;
};

// Reads one chunk and leaves the reader at the next: a body of 5 bytes moves it on by 8 + 5 + 1 =
// 14. Leftover bytes too few for a chunk header are an error, not a quiet end.
bool NextChunk(BinaryReader& reader, Chunk& chunk, std::string& error)
{
    chunk.tag = reader.ReadSpan(4);
    uint32_t size = 0;
    if (!chunk.tag || !reader.ReadU32(size))
        return Fail(error, "chunk header past the end of the file");
    if (size > reader.GetRemaining())
        return Fail(error, "chunk '" + std::string(reinterpret_cast<const char*>(chunk.tag), 4) + "' of " +
                               std::to_string(size) + " bytes ends past the file");
    chunk.size = size;
    chunk.body = reader.ReadSpan(size);
    // The pad byte may be missing at the very end.
    if (size % 2 && reader.GetRemaining() > 0)
        reader.Skip(1);
    return true;
}

struct AniHeader
{
    uint32_t frames = 0;
    uint32_t steps = 0;
    // Jiffies of each step when the file has no rate chunk.
    uint32_t rate = 0;
    uint32_t flags = 0;
};

bool ReadU32Table(const Chunk& chunk, uint32_t count, std::vector<uint32_t>& out, const char* what,
                  std::string& error)
{
    // Tested before the table is sized, so a count from the header cannot ask for more than the
    // file holds. Surplus bytes after the last step are ignored.
    if (uint64_t(count) * 4 > chunk.size)
        return Fail(error, std::string(what) + " chunk of " + std::to_string(chunk.size) + " bytes holds fewer than " +
                               std::to_string(count) + " steps");
    out.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        out[i] = LoadU32LE(chunk.body + size_t(i) * 4);
    return true;
}

bool ParseFrameList(const Chunk& list, CursorFile& out, uint64_t& pixels, std::string& error)
{
    // The first four bytes are the list's type. ParseAni calls this only for a list of at least 4
    // bytes, so the subtraction cannot wrap.
    BinaryReader reader(list.body + 4, list.size - 4);
    while (reader.GetRemaining() > 0)
    {
        Chunk chunk;
        if (!NextChunk(reader, chunk, error))
            return false;
        // Other chunks in the list are stepped over and do not count as frames.
        if (!TagIs(chunk.tag, "icon"))
            continue;
        if (out.frames.size() >= CURSOR_MAX_FRAMES)
            return Fail(error, "more than " + std::to_string(CURSOR_MAX_FRAMES) + " frames");
        CursorImage image;
        if (!ParseIconDirectory(chunk.body, chunk.size, image, error))
        {
            // The number of frames already stored is the index, from 0, of the one that failed.
            error = "frame " + std::to_string(out.frames.size()) + ": " + error;
            return false;
        }
        // Each file is held to one total over its frames: 64 frames of 256 x 256 reach exactly
        // 4194304 pixels, and a further one is refused.
        pixels += uint64_t(image.width) * image.height;
        if (pixels > CURSOR_MAX_TOTAL_PIXELS)
            return Fail(error, "frames larger than " + std::to_string(CURSOR_MAX_TOTAL_PIXELS) + " pixels together");
        out.frames.push_back(std::move(image));
    }
    return true;
}

// The caller has checked for at least 12 bytes with both tags in place; the reads and subtractions
// at the start rely on it.
bool ParseAni(const uint8_t* data, size_t size, CursorFile& out, std::string& error)
{
    // The RIFF size counts what follows its own 8 bytes, so a file of 100 bytes states 92.
    uint32_t riffSize = LoadU32LE(data + 4);
    // Some writers count the RIFF size wrongly; the file's end is the limit.
    size_t end = riffSize < size - 8 ? size_t(riffSize) + 8 : size;
    if (end < 12)
        return Fail(error, "RIFF size " + std::to_string(riffSize) + " is too small");
    BinaryReader reader(data + 12, end - 12);
    AniHeader header;
    bool haveHeader = false;
    // Rate and sequence chunks are only remembered in the loop, because the chunks may come in any
    // order and the tables' length needs the step count. A null pointer means the chunk was not
    // met; a repeated chunk replaces the earlier one.
    const Chunk* rateChunk = nullptr;
    const Chunk* seqChunk = nullptr;
    Chunk rate, seq;
    uint64_t pixels = 0;
    bool haveFrames = false;
    while (reader.GetRemaining() > 0)
    {
        Chunk chunk;
        if (!NextChunk(reader, chunk, error))
            return false;
        if (TagIs(chunk.tag, "anih"))
        {
            // Both the chunk and the size the header states for itself must reach 36 bytes, as the
            // last field read starts at byte 32.
            if (chunk.size < kAniHeaderSize || LoadU32LE(chunk.body) < kAniHeaderSize)
                return Fail(error, "animation header of " + std::to_string(chunk.size) + " bytes is too short");
            header.frames = LoadU32LE(chunk.body + 4);
            header.steps = LoadU32LE(chunk.body + 8);
            header.rate = LoadU32LE(chunk.body + 28);
            header.flags = LoadU32LE(chunk.body + 32);
            haveHeader = true;
        }
        else if (TagIs(chunk.tag, "rate"))
        {
            rate = chunk;
            rateChunk = &rate;
        }
        else if (TagIs(chunk.tag, "seq "))
        {
            seq = chunk;
            seqChunk = &seq;
        }
        else if (TagIs(chunk.tag, "LIST") && chunk.size >= 4 && TagIs(chunk.body, "fram"))
        {
            if (haveFrames)
                return Fail(error, "more than one frame list");
            haveFrames = true;
            if (!ParseFrameList(chunk, out, pixels, error))
                return false;
        }
    }
    // What depends on several chunks is checked from here on, when the whole file has been walked.
    if (!haveHeader)
        return Fail(error, "animated cursor without its header");
    if (!(header.flags & kAniIconFrames))
        return Fail(error, "animated cursors of raw bitmaps are not supported");
    if (header.frames == 0 || header.frames > CURSOR_MAX_FRAMES)
        return Fail(error, "header counts " + std::to_string(header.frames) + " frames");
    // The counts must agree exactly: the sequence is checked against header.frames alone, and its
    // entries are later indexes into out.frames.
    if (out.frames.size() != header.frames)
        return Fail(error, "header counts " + std::to_string(header.frames) + " frames, the file holds " +
                               std::to_string(out.frames.size()));
    // A header without a step count means one step for each frame.
    uint32_t steps = header.steps ? header.steps : header.frames;
    if (steps > CURSOR_MAX_STEPS)
        return Fail(error, "header counts " + std::to_string(steps) + " steps");
    if ((header.flags & kAniSequence) && !seqChunk)
        return Fail(error, "animated cursor announces a sequence but has none");
    std::vector<uint32_t> order, rates;
    // A sequence chunk is used whenever it is present, whether or not the flag announces it.
    // Without one, step i shows frame i, which works only with as many steps as frames.
    if (seqChunk)
    {
        if (!ReadU32Table(*seqChunk, steps, order, "sequence", error))
            return false;
        for (uint32_t frame : order)
            if (frame >= header.frames)
                return Fail(error, "sequence names frame " + std::to_string(frame) + " of " +
                                       std::to_string(header.frames));
    }
    else if (steps != header.frames)
        return Fail(error, "header counts " + std::to_string(steps) + " steps of " + std::to_string(header.frames) +
                               " frames without a sequence");
    if (rateChunk && !ReadU32Table(*rateChunk, steps, rates, "rate", error))
        return false;
    // Three frames with 4 steps, the sequence 0, 1, 2, 1, a header rate of 6 and no rate chunk
    // become four steps of 6 jiffies, 100 ms each.
    out.steps.resize(steps);
    for (uint32_t i = 0; i < steps; ++i)
    {
        out.steps[i].frame = seqChunk ? order[i] : i;
        uint32_t jiffies = rateChunk ? rates[i] : header.rate;
        // A step of no time would never let the next one come.
        out.steps[i].jiffies = jiffies ? jiffies : 1;
    }
    return true;
}

void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(tag[i]));
}

void PutU16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Lowest byte first, whatever the byte order of the machine.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body)
{
    PutTag(out, tag);
    // The size leaves out the pad byte, just as NextChunk expects when it skips one after an odd
    // body.
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    if (body.size() % 2)
        out.push_back(0);
}

// The writers rely on this for their arithmetic: with sides of at most 256 the picture size stays
// far inside 32 bits, and the pixel loops stay inside the vector.
bool ImageFits(const CursorImage& image)
{
    return image.width > 0 && image.height > 0 && image.width <= CURSOR_MAX_SIDE && image.height <= CURSOR_MAX_SIDE &&
           image.hotX < image.width && image.hotY < image.height &&
           image.pixels.size() == size_t(image.width) * image.height;
}

} // namespace

bool ParseCursorFile(const uint8_t* data, size_t size, CursorFile& out, std::string& error)
{
    // Cleared at the start and again after a failure, so a caller never sees old contents or half
    // an animation.
    out = CursorFile{};
    error.clear();
    if (!data || size == 0)
        return Fail(error, "empty cursor file");
    if (size > CURSOR_MAX_FILE_SIZE)
        return Fail(error, "cursor file of " + std::to_string(size) + " bytes is too large");
    bool ok;
    // The length is tested first, since the two tags take up bytes 0 to 3 and 8 to 11.
    if (size >= 12 && TagIs(data, "RIFF") && TagIs(data + 8, "ACON"))
        ok = ParseAni(data, size, out, error);
    else
    {
        CursorImage image;
        ok = ParseIconDirectory(data, size, image, error);
        if (ok)
            out.frames.push_back(std::move(image));
    }
    if (!ok)
        out = CursorFile{};
    return ok;
}

std::vector<uint8_t> WriteCurFile(const CursorImage& image)
{
    if (!ImageFits(image))
        return {};
    uint32_t w = image.width, h = image.height;
    uint32_t maskRow = RowBytes(w, 1);
    // For 32 x 32 this is 40 + 4096 + 128 = 4264 bytes; with the 6-byte directory head and one
    // 16-byte entry the file has 4286.
    uint32_t pictureSize = kInfoHeaderSize + w * h * 4 + maskRow * h;
    std::vector<uint8_t> out;
    out.reserve(6 + kDirEntrySize + pictureSize);
    PutU16(out, 0);
    PutU16(out, kTypeCursor);
    PutU16(out, 1);
    out.push_back(uint8_t(w == 256 ? 0 : w));
    out.push_back(uint8_t(h == 256 ? 0 : h));
    out.push_back(0);
    out.push_back(0);
    PutU16(out, image.hotX);
    PutU16(out, image.hotY);
    PutU32(out, pictureSize);
    PutU32(out, 6 + kDirEntrySize);
    PutU32(out, kInfoHeaderSize);
    PutU32(out, w);
    // Doubled because the height counts the mask rows as well; DecodeDib halves it again.
    PutU32(out, h * 2);
    PutU16(out, 1);
    PutU16(out, 32);
    // Compression, picture size, both resolutions and the two palette counts are all zero: plain
    // rows without a palette.
    for (int i = 0; i < 6; ++i)
        PutU32(out, 0);
    // Counts from h - 1 down to 0, as the bottom row is stored first.
    for (uint32_t y = h; y-- > 0;)
        for (uint32_t x = 0; x < w; ++x)
            PutU32(out, image.pixels[size_t(y) * w + x]);
    for (uint32_t y = h; y-- > 0;)
    {
        // A fresh zeroed row also clears the padding bits. A pixel of alpha 0 sets its bit: x = 10
        // sets 0x20 in byte 1.
        std::vector<uint8_t> row(maskRow, 0);
        for (uint32_t x = 0; x < w; ++x)
            if ((image.pixels[size_t(y) * w + x] >> 24) == 0)
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

std::vector<uint8_t> WriteAniFile(const std::vector<CursorImage>& frames, uint32_t jiffies)
{
    if (frames.empty() || frames.size() > CURSOR_MAX_FRAMES)
        return {};
    std::vector<uint8_t> header;
    // Frames and steps get the same count and one rate serves all, so neither a sequence nor a
    // rate chunk is needed.
    PutU32(header, kAniHeaderSize);
    PutU32(header, uint32_t(frames.size()));
    PutU32(header, uint32_t(frames.size()));
    // The sides are those of the first frame only; ParseAni does not read them and takes each
    // frame's size from its own picture.
    PutU32(header, frames[0].width);
    PutU32(header, frames[0].height);
    PutU32(header, 32);
    PutU32(header, 1);
    PutU32(header, jiffies);
    PutU32(header, kAniIconFrames);
    std::vector<uint8_t> list;
    PutTag(list, "fram");
    for (const CursorImage& frame : frames)
    {
        std::vector<uint8_t> cur = WriteCurFile(frame);
        // One frame that cannot be written voids the whole file, as leaving it out would shift the
        // others.
        if (cur.empty())
            return {};
        PutChunk(list, "icon", cur);
    }
    std::vector<uint8_t> body;
    // The form tag belongs to the body, so the outer RIFF size counts it.
    PutTag(body, "ACON");
    PutChunk(body, "anih", header);
    PutChunk(body, "LIST", list);
    std::vector<uint8_t> out;
    PutChunk(out, "RIFF", body);
    return out;
}
