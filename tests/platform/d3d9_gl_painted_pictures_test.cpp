// The window painter's kept picture: a paint copied from it shows the pixels
// the draw showed; a damaged file or another paint's picture is drawn again.

#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/d3d9/gl/gl_painted_pictures.h"
#include "platform/offscreen_window.h"
#include "platform/win32/win_file.h"
#include "platform/window/win_window.h"
#include "base/binary_io.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The paints are laid out for a window of this size: "stretched" fills its whole width, and "past
// the edges" runs from x = -20 to 120, so it is cut off at the left, the right and the top.
constexpr int kPictureWidth = 96;
constexpr int kPictureHeight = 64;
// Ends at the quote that opens the file's path. The path differs with each temporary directory, so
// the tests count this fixed beginning.
const char kDamagedPictureNotice[] = "[WW] gl: the kept picture '";

// One call of StretchBitmapToWindow: the destination is in window pixels, the source in bitmap
// pixels. Right and bottom are exclusive, so {10, 10, 60, 30} covers 50 x 20 pixels.
struct Paint
{
    const char* what;
    RECT destination;
    RECT source;
};

// Stretched, squeezed, and reaching past the window's edges.
const Paint kPaints[] = {
    {"stretched", {0, 5, 96, 59}, {52, 0, 204, 96}},
    {"squeezed", {10, 10, 60, 30}, {0, 0, 256, 96}},
    {"past the edges", {-20, -4, 120, 40}, {40, 0, 215, 96}},
};

// Names the picture file for one scope and takes the name back at its end, so the next test starts
// without one. Declare it after the TempDir that holds the path: it is then destroyed first.
struct PictureFile
{
    explicit PictureFile(const std::string& path) { GlSetPaintedPicturesFile(path.c_str()); }
    ~PictureFile() { GlSetPaintedPicturesFile(nullptr); }
};

// The window's shown pixels after a paint of it (R, G, B, A; rows from the
// top); empty when the paint failed.
std::vector<uint8_t> PaintAndRead(HWND window, WinBitmap* bitmap, const Paint& paint)
{
    std::vector<uint8_t> shown;
    // A null window, a null bitmap or a refused paint leaves the vector empty, so callers assert
    // the size, 96 * 64 * 4 bytes, before they rely on the pixels.
    if (window && bitmap && StretchBitmapToWindow(window, bitmap, paint.destination, paint.source))
    {
        // Looked up after the paint. If there is none, the failure is recorded and the loop
        // condition keeps the reads from using a null context.
        GlContext* context = FindWindowGlContext(window);
        EXPECT_NE(context, nullptr);
        for (int y = 0; context && y < kPictureHeight; ++y)
            for (int x = 0; x < kPictureWidth; ++x)
            {
                uint8_t pixel[4] = {};
                // GL counts rows from the bottom, so row y from the top is read at 63 - y: the
                // first row stored is GL row 63.
                EXPECT_TRUE(ReadGlFrontPixel(context, x, kPictureHeight - 1 - y, pixel));
                shown.insert(shown.end(), pixel, pixel + 4);
            }
    }
    return shown;
}

// The caller owns the bitmap and hands it to DeleteBitmap. A failed load is recorded here and
// gives null, which PaintAndRead turns into an empty result.
WinBitmap* LoadLogo()
{
    WinBitmap* bitmap = LoadBitmapFile((SourceDir() + "/data/logo.bmp").c_str());
    EXPECT_NE(bitmap, nullptr);
    return bitmap;
}

// The same, one paint of a window of its own.
std::vector<uint8_t> PaintAndRead(const Paint& paint)
{
    // A new window for each call holds no picture from an earlier paint, so only the file can
    // carry one from call to call.
    HWND window = OpenOffscreenWindow("Kept Picture", "KeptPicture", kPictureWidth, kPictureHeight);
    EXPECT_NE(window, nullptr);
    WinBitmap* bitmap = LoadLogo();
    std::vector<uint8_t> shown = PaintAndRead(window, bitmap, paint);
    DeleteBitmap(bitmap);
    if (window)
        DestroyWindow(window);
    return shown;
}

// The limit of 16 MiB is far above the pictures here: the largest destination is 140 x 44 pixels
// at 4 bytes each.
std::string ReadPictureFile(const std::string& path)
{
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path.c_str(), bytes, 1u << 24)) << path;
    return bytes;
}

} // namespace

TEST(GlPaintedPictures, ACopiedPaintShowsThePixelsTheDrawShowed)
{
    for (const Paint& paint : kPaints)
    {
        SCOPED_TRACE(paint.what);
        // Painted before any file is named, so this is the plain draw that the kept and the copied
        // paint are both measured against.
        const std::vector<uint8_t> drawn = PaintAndRead(paint);
        ASSERT_EQ(drawn.size(), size_t(kPictureWidth) * kPictureHeight * 4);
        TempDir dir;
        const std::string path = dir.File("splash.cache");
        PictureFile kept(path);
        LogCapture log;
        EXPECT_EQ(PaintAndRead(paint), drawn) << "drawn, then kept";
        const std::string first = ReadPictureFile(path);
        EXPECT_FALSE(first.empty());
        // Equal pixels alone cannot tell a copy from a second draw. The next test tells them apart
        // by putting a different picture in the file.
        EXPECT_EQ(PaintAndRead(paint), drawn) << "copied";
        EXPECT_EQ(ReadPictureFile(path), first) << "a copied paint keeps the file as it was";
        EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    }
    WinPlatformShutdown();
}

// The kept picture replaced by another of the same paint: the window shows
// it, placed where the bitmap goes, so the paint was copied.
TEST(GlPaintedPictures, TheCopyPlacesTheKeptPixelsWhereTheBitmapGoes)
{
    // The squeezed paint lies wholly inside the window, so every kept pixel is shown, with a
    // border on all sides that reveals a shifted copy.
    const Paint& paint = kPaints[1];
    TempDir dir;
    const std::string path = dir.File("splash.cache");
    PictureFile kept(path);
    const std::vector<uint8_t> drawn = PaintAndRead(paint);
    const std::string bytes = ReadPictureFile(path);
    ASSERT_GE(bytes.size(), 32u);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    // The header is 32 bytes: 8 of magic, the key as two little-endian 64-bit numbers, then width
    // and height. Reusing the key read from the file makes the replacement answer the same paint.
    const GlPaintKey key{LoadU64LE(p + 8), LoadU64LE(p + 16)};
    const uint32_t width = LoadU32LE(p + 24);
    const uint32_t height = LoadU32LE(p + 28);
    ASSERT_EQ(width, 50u);
    ASSERT_EQ(height, 20u);
    // B, G, R, A bytes: a gradient that tells every pixel apart.
    std::vector<uint8_t> picture(size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* texel = &picture[(size_t(y) * width + x) * 4];
            // The largest values are 49 * 5 = 245 and 19 * 12 = 228. Both fit a byte, so no two
            // texels are alike through wrapping.
            texel[0] = uint8_t(x * 5);
            texel[1] = uint8_t(y * 12);
            texel[2] = 200;
            texel[3] = 255;
        }
    ASSERT_TRUE(GlKeepPaintedPicture(key, width, height, picture));
    const std::vector<uint8_t> shown = PaintAndRead(paint);
    ASSERT_EQ(shown.size(), drawn.size());
    size_t wrong = 0;
    for (int y = 0; y < kPictureHeight; ++y)
        for (int x = 0; x < kPictureWidth; ++x)
        {
            // The picture is stored B, G, R, A but the window is read R, G, B, A, so the x
            // gradient comes back in the third byte. Window pixel (11, 12) shows texel (1, 2):
            // 200, 24, 5. Outside the destination black is expected, and alpha is not compared.
            const uint8_t* at = &shown[(size_t(y) * kPictureWidth + x) * 4];
            const bool inside = x >= 10 && x < 60 && y >= 10 && y < 30;
            const uint8_t want[3] = {uint8_t(inside ? 200 : 0), uint8_t(inside ? (y - 10) * 12 : 0),
                                     uint8_t(inside ? (x - 10) * 5 : 0)};
            // Counted rather than expected pixel by pixel, so a misplaced copy gives one failure
            // and not thousands.
            wrong += at[0] != want[0] || at[1] != want[1] || at[2] != want[2];
        }
    EXPECT_EQ(wrong, 0u);
    WinPlatformShutdown();
}

// The splash is painted again around the device's creation: the same paint
// of the same window copies the picture it copied before without the file,
// another paint still goes through the file.
TEST(GlPaintedPictures, TheSamePaintOfAWindowAgainCopiesThePictureItHolds)
{
    const std::vector<uint8_t> drawn = PaintAndRead(kPaints[0]);
    const std::vector<uint8_t> other = PaintAndRead(kPaints[1]);
    ASSERT_EQ(drawn.size(), size_t(kPictureWidth) * kPictureHeight * 4);
    // If the two paints looked alike, a window showing the wrong one of them would pass the checks
    // below.
    ASSERT_NE(drawn, other);
    TempDir dir;
    const std::string path = dir.File("splash.cache");
    PictureFile kept(path);
    ASSERT_EQ(PaintAndRead(kPaints[0]), drawn) << "drawn, then kept";
    HWND window = OpenOffscreenWindow("Kept Picture", "KeptPicture", kPictureWidth, kPictureHeight);
    ASSERT_NE(window, nullptr);
    WinBitmap* bitmap = LoadLogo();
    EXPECT_EQ(PaintAndRead(window, bitmap, kPaints[0]), drawn) << "copied from the file";
    // A damaged file now: the window's own copy does not read it.
    std::string bytes = ReadPictureFile(path);
    ASSERT_GT(bytes.size(), 100u);
    // Pixels start at byte 32, so byte 100 is the first byte of the 18th pixel. The header stays
    // valid and only the digest can reveal the change.
    bytes[100] ^= 0x10;
    ASSERT_TRUE(ReplaceFileContents(path.c_str(), bytes));
    {
        LogCapture log;
        EXPECT_EQ(PaintAndRead(window, bitmap, kPaints[0]), drawn) << "copied again";
        EXPECT_EQ(log.Count(kDamagedPictureNotice), 0u) << log.Text();
    }
    {
        // The window holds the first paint's picture, which does not answer this one. The lookup
        // goes on to the damaged file, reports it once, and the paint is drawn.
        LogCapture log;
        EXPECT_EQ(PaintAndRead(window, bitmap, kPaints[1]), other) << "another paint";
        EXPECT_EQ(log.Count(kDamagedPictureNotice), 1u) << log.Text();
    }
    // The window now holds the second paint's picture, so going back to the first one must not
    // show what was copied last.
    EXPECT_EQ(PaintAndRead(window, bitmap, kPaints[0]), drawn) << "the first paint, drawn again";
    DeleteBitmap(bitmap);
    DestroyWindow(window);
    WinPlatformShutdown();
}

TEST(GlPaintedPictures, ADamagedOrForeignFileIsDrawnAgainAndReplaced)
{
    struct Damage
    {
        const char* name;
        // Whether the notice is expected. A whole file kept for another key is an ordinary miss
        // and is passed over silently.
        bool notice;
        std::function<void(std::string&)> apply;
    };
    // The picture of this paint is 96 x 54. The "width" row makes it 97, which no longer fits the
    // file's length, and "huge height" sets the top byte of the height, giving 0x7F000036 rows.
    const std::vector<Damage> damages = {
        {"empty", true, [](std::string& b) { b.clear(); }},
        {"header only", true, [](std::string& b) { b.resize(32); }},
        {"one byte short", true, [](std::string& b) { b.pop_back(); }},
        {"one byte more", true, [](std::string& b) { b.push_back('\0'); }},
        {"other magic", true, [](std::string& b) { b[3] = 'X'; }},
        {"width", true, [](std::string& b) { b[24] ^= 0x01; }},
        {"huge height", true, [](std::string& b) { b[31] = char(0x7F); }},
        {"a pixel", true, [](std::string& b) { b[100] ^= 0x10; }},
        {"digest", true, [](std::string& b) { b.back() ^= 0x01; }},
        {"another paint's key", false,
         [](std::string& b) {
             // A whole file for another key: rewritten through the keeper.
             const unsigned char* p = reinterpret_cast<const unsigned char*>(b.data());
             const uint32_t w = LoadU32LE(p + 24), h = LoadU32LE(p + 28);
             // What lies between the 32-byte header and the 16-byte digest. The keeper writes the
             // file itself, and the string passed in stays as it was.
             std::vector<uint8_t> pixels(b.begin() + 32, b.end() - 16);
             ASSERT_TRUE(GlKeepPaintedPicture(GlPaintKey{1, 2}, w, h, pixels));
         }},
    };
    const Paint& paint = kPaints[0];
    const std::vector<uint8_t> drawn = PaintAndRead(paint);
    for (const Damage& damage : damages)
    {
        SCOPED_TRACE(damage.name);
        TempDir dir;
        const std::string path = dir.File("splash.cache");
        PictureFile kept(path);
        ASSERT_EQ(PaintAndRead(paint), drawn);
        const std::string whole = ReadPictureFile(path);
        std::string bytes = whole;
        damage.apply(bytes);
        // The other rows change the string, so an unchanged one means the row wrote the file
        // directly. Without reading it back, the write below would restore the undamaged picture.
        if (bytes == whole)
            bytes = ReadPictureFile(path); // the damage wrote its own file
        ASSERT_TRUE(ReplaceFileContents(path.c_str(), bytes));
        // Makes sure the damage reached the disk; otherwise the paint below would be a plain copy
        // and prove nothing.
        ASSERT_NE(ReadPictureFile(path), whole);
        LogCapture log;
        EXPECT_EQ(PaintAndRead(paint), drawn);
        EXPECT_EQ(log.Count(kDamagedPictureNotice), damage.notice ? 1u : 0u) << log.Text();
        // Byte for byte equality also shows that the key does not depend on the window, since each
        // paint here opens a new one.
        EXPECT_EQ(ReadPictureFile(path), whole) << "the drawn picture is kept again";
    }
    WinPlatformShutdown();
}

TEST(GlPaintedPictures, WithoutAFileNothingIsKept)
{
    TempDir dir;
    // Holds because each earlier PictureFile took its name back when its test ended.
    EXPECT_FALSE(GlPaintedPicturesKept());
    // Four bytes are right for a 1 x 1 picture, so the missing file name is the only ground for
    // refusing it.
    EXPECT_FALSE(GlKeepPaintedPicture(GlPaintKey{1, 2}, 1, 1, std::vector<uint8_t>(4)));
    std::vector<uint8_t> pixels;
    EXPECT_FALSE(GlFindPaintedPicture(GlPaintKey{1, 2}, 1, 1, pixels));
    PictureFile kept(dir.File("splash.cache"));
    EXPECT_TRUE(GlPaintedPicturesKept());
    EXPECT_FALSE(GlFindPaintedPicture(GlPaintKey{1, 2}, 1, 1, pixels)) << "no file yet";
    // A 2 x 1 picture needs 8 bytes and gets 4. A file is named by now, so the size is what gets
    // it refused.
    EXPECT_FALSE(GlKeepPaintedPicture(GlPaintKey{1, 2}, 2, 1, std::vector<uint8_t>(4))) << "pixels of another size";
}
