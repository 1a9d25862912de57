// The last picture the window painter drew.
//
// File layout (little endian): "ZPPAINT1", the paint's key (16 bytes), width
// and height (u32 each), width * height * 4 bytes of pixels, a digest of
// every byte before it (16 bytes). Any other size or a digest that does not
// match is a damaged file.
#include "platform/d3d9/gl/gl_painted_pictures.h"

#include "base/binary_io.h"
#include "platform/d3d9/gl/gl_known_programs.h"
#include "platform/d3d9/gl/gl_objects.h"
#include "platform/win32/win_file.h"

#include <cstring>
#include <mutex>

namespace {

constexpr char kPictureMagic[8] = {'Z', 'P', 'P', 'A', 'I', 'N', 'T', '1'};
// 8 + 16 + 8 = 32 bytes. It has to stay a multiple of 8, since GlDigester takes the header as a
// part before the last one.
constexpr size_t kHeaderBytes = sizeof kPictureMagic + 16 + 8;
// Larger than any window's picture.
constexpr uint32_t kMostSide = 16384;

// The lock is held through whole file reads and writes, so the path cannot change in the middle of
// one.
struct PaintedPictures
{
    std::mutex lock;
    std::string path;
};

PaintedPictures& PaintedPicturesState()
{
    static PaintedPictures state;
    return state;
}

void Put(std::string& out, const void* bytes, size_t size)
{
    out.append(static_cast<const char*>(bytes), size);
}

} // namespace

void GlSetPaintedPicturesFile(const char* path)
{
    PaintedPictures& state = PaintedPicturesState();
    std::lock_guard<std::mutex> hold(state.lock);
    // nullptr becomes the empty path, which the other functions take as keeping no picture.
    state.path = path ? path : "";
}

bool GlPaintedPicturesKept()
{
    PaintedPictures& state = PaintedPicturesState();
    std::lock_guard<std::mutex> hold(state.lock);
    return !state.path.empty();
}

GlPaintKey GlPaintKeyOf(const std::string& identity, int windowWidth, int windowHeight, const int destination[4],
                        const int source[4], int bitmapWidth, int bitmapHeight, const uint8_t* rows, size_t pitch)
{
    std::string material = identity;
    // The zero byte marks where the identity ends and the numbers begin.
    material += '\0';
    auto putInt = [&](int value) {
        unsigned char b[4];
        // A fixed byte order keeps the key the same on any machine. Negative coordinates wrap, so
        // -1 goes in as four FF bytes.
        StoreU32LE(b, uint32_t(value));
        Put(material, b, 4);
    };
    for (int value : {windowWidth, windowHeight, bitmapWidth, bitmapHeight})
        putInt(value);
    // The two rectangles go in interleaved. Any change to this order changes every key, and
    // pictures kept earlier are then no longer found.
    for (int i = 0; i < 4; ++i)
    {
        putInt(destination[i]);
        putInt(source[i]);
    }
    // Only the pixels of each row count. Padding between width * 4 and pitch is left out, so its
    // contents cannot change the key.
    if (rows && bitmapWidth > 0 && bitmapHeight > 0)
        for (int y = 0; y < bitmapHeight; ++y)
            Put(material, rows + size_t(y) * pitch, size_t(bitmapWidth) * 4);
    return GlDigest(material.data(), material.size());
}

bool GlFindPaintedPicture(const GlPaintKey& key, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels)
{
    PaintedPictures& state = PaintedPicturesState();
    std::lock_guard<std::mutex> hold(state.lock);
    if (state.path.empty() || width == 0 || height == 0 || width > kMostSide || height > kMostSide)
        return false;
    OsFile file;
    if (!file.Open(state.path.c_str(), GENERIC_READ, OPEN_EXISTING))
        return false; // none yet: drawn, then kept
    // The header tells the size the file must have; the pixels are read
    // straight into place and the digest taken over the parts as read.
    unsigned char head[kHeaderBytes];
    unsigned char check[16];
    uint64_t size = 0;
    size_t got = 0;
    // Each test runs only when those before it held. The smallest size let through is 32 + 16 = 48
    // bytes, a header and a digest without pixels.
    bool whole = file.GetSize(size) && size >= kHeaderBytes + 16 && file.Read(head, sizeof head, &got) &&
                 got == sizeof head && std::memcmp(head, kPictureMagic, sizeof kPictureMagic) == 0;
    const uint32_t keptWidth = whole ? LoadU32LE(head + sizeof kPictureMagic + 16) : 0;
    const uint32_t keptHeight = whole ? LoadU32LE(head + sizeof kPictureMagic + 20) : 0;
    const uint64_t pictureBytes = uint64_t(keptWidth) * keptHeight * 4;
    // For 640 x 480 the file must have 32 + 1228800 + 16 = 1228848 bytes. The limit on the sides
    // keeps the picture within 1 GiB, and matching the real size before the resize keeps a damaged
    // header from asking for more memory than the file accounts for.
    whole = whole && keptWidth <= kMostSide && keptHeight <= kMostSide && size == kHeaderBytes + pictureBytes + 16;
    if (whole)
    {
        pixels.resize(size_t(pictureBytes));
        whole = file.Read(pixels.data(), pixels.size(), &got) && got == pixels.size() &&
                file.Read(check, sizeof check, &got) && got == sizeof check;
    }
    if (whole)
    {
        // The count leaves out the 16 digest bytes at the end. The pixels come last because only
        // the last part may have a length that is no multiple of 8, as with an odd number of
        // pixels.
        GlDigester digester(size - 16);
        digester.Add(head, sizeof head);
        digester.Add(pixels.data(), pixels.size());
        const std::array<uint64_t, 2> digest = digester.Finish();
        whole = LoadU64LE(check) == digest[0] && LoadU64LE(check + 8) == digest[1];
    }
    if (!whole)
    {
        pixels.clear();
        GlNotice("gl: the kept picture '%s' is damaged, drawing it again", state.path.c_str());
        return false;
    }
    // Tested after the digest, so a mismatch here means an intact file of another paint, and no
    // notice is written.
    if (LoadU64LE(head + sizeof kPictureMagic) != key[0] || LoadU64LE(head + sizeof kPictureMagic + 8) != key[1] ||
        keptWidth != width || keptHeight != height)
    {
        pixels.clear();
        return false; // another paint's picture: drawn, then kept in its place
    }
    return true;
}

bool GlKeepPaintedPicture(const GlPaintKey& key, uint32_t width, uint32_t height, const std::vector<uint8_t>& pixels)
{
    PaintedPictures& state = PaintedPicturesState();
    std::lock_guard<std::mutex> hold(state.lock);
    // The pixel count must fit the sides exactly, otherwise the file written here would be read
    // back as damaged.
    if (state.path.empty() || width == 0 || height == 0 || width > kMostSide || height > kMostSide ||
        pixels.size() != size_t(width) * height * 4)
        return false;
    // The magic has no terminating zero, so its length is given.
    std::string out(kPictureMagic, sizeof kPictureMagic);
    out.reserve(kHeaderBytes + pixels.size() + 16);
    unsigned char b[8];
    for (uint64_t part : key)
    {
        StoreU64LE(b, part);
        Put(out, b, 8);
    }
    for (uint32_t side : {width, height})
    {
        StoreU32LE(b, side);
        Put(out, b, 4);
    }
    Put(out, pixels.data(), pixels.size());
    // The digest covers everything appended so far and must be taken before its own bytes follow.
    const std::array<uint64_t, 2> check = GlDigest(out.data(), out.size());
    for (uint64_t part : check)
    {
        StoreU64LE(b, part);
        Put(out, b, 8);
    }
    std::string reason;
    if (!ReplaceFileContents(state.path.c_str(), out, &reason))
    {
        GlNotice("gl: the picture '%s' could not be kept: %s", state.path.c_str(), reason.c_str());
        return false;
    }
    return true;
}
