// Cursor files as bytes: pictures of every depth with their masks, hot
// spots, the choice among several pictures, animated cursors, and refusal of
// everything that does not fit the file.

#include "platform/cursor_test_files.h"
#include "platform/win32/win_cursor_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cursortest;

namespace {

bool Parse(const Bytes& bytes, CursorFile& out, std::string& error)
{
    // An empty vector may hand over a null pointer together with size 0.
    return ParseCursorFile(bytes.data(), bytes.size(), out, error);
}

CursorFile MustParse(const Bytes& bytes)
{
    CursorFile file;
    std::string error;
    // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(Parse(bytes, file, error)) << error;
    return file;
}

// Gives the reason of the refusal, or a text that equals no expected reason, so a wrongly accepted
// file shows up in the comparison. A refused file must not leave frames behind either.
std::string Refusal(const Bytes& bytes)
{
    CursorFile file;
    std::string error;
    if (Parse(bytes, file, error))
        return "(accepted)";
    EXPECT_TRUE(file.frames.empty());
    return error;
}

// Pixels lie row by row from the top without padding. Nothing is checked here, so x, y and frame
// must lie inside the file.
uint32_t Pixel(const CursorFile& file, uint32_t x, uint32_t y, size_t frame = 0)
{
    const CursorImage& image = file.frames[frame];
    return image.pixels[size_t(y) * image.width + x];
}

} // namespace

TEST(CursorFile, ThirtyTwoBitPictureKeepsItsAlphaAndRowOrder)
{
    Dib dib;
    dib.width = 3;
    dib.height = 2;
    // Alpha in the colours: the mask says "transparent" everywhere and is not used.
    dib.value = [](uint32_t x, uint32_t y) { return (0x40u + x) << 24 | (0x102030u * (y + 1) + x); };
    dib.masked = [](uint32_t, uint32_t) { return true; };
    CursorFile file = MustParse(Directory({Entry{3, 2, 1, 1, dib.Build()}}));
    ASSERT_EQ(file.frames.size(), 1u);
    // A still cursor has one frame and no steps; steps belong to animations.
    EXPECT_TRUE(file.steps.empty());
    const CursorImage& image = file.frames[0];
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    // Every pixel has its own value, such as 0x42204062 at (2, 1), so flipped rows or mirrored
    // columns would be noticed.
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(Pixel(file, x, y), dib.value(x, y)) << x << "," << y;
}

TEST(CursorFile, ThirtyTwoBitPictureWithoutAlphaTakesTheMask)
{
    Dib dib;
    // The alpha byte is 0 in every pixel, which counts as a picture without alpha. The mask then
    // decides, and unmasked pixels become opaque: 0x00112234 at (1, 0) reads back as 0xFF112234.
    dib.value = [](uint32_t x, uint32_t) { return 0x00112233u + x; };
    dib.masked = [](uint32_t x, uint32_t y) { return x == y; };
    CursorFile file = MustParse(Directory({Entry{4, 4, 0, 0, dib.Build()}}));
    EXPECT_EQ(Pixel(file, 1, 0), 0xFF112234u);
    // Masked with a colour: the screen would be inverted, shown as black.
    EXPECT_EQ(Pixel(file, 2, 2), 0xFF000000u);
}

TEST(CursorFile, ThirtyTwoBitPictureMayLeaveOutItsMask)
{
    Dib dib;
    // The alpha in columns 1 to 3 makes the whole picture count as one with alpha. Column 0
    // therefore stays transparent instead of turning into opaque black, and no mask is needed.
    dib.value = [](uint32_t x, uint32_t) { return x ? 0x80FF0000u : 0u; };
    dib.withMask = false;
    CursorFile file = MustParse(Directory({Entry{4, 4, 0, 0, dib.Build()}}));
    EXPECT_EQ(Pixel(file, 0, 3), 0u);
    EXPECT_EQ(Pixel(file, 3, 3), 0x80FF0000u);
}

TEST(CursorFile, TwentyFourBitPictureWithItsAndMask)
{
    Dib dib;
    dib.width = 5;   // rows padded to 16 bytes, mask rows to 4
    dib.height = 3;
    dib.bits = 24;
    // Column 4 is black and masked, while (0, 0) is masked with a colour, so both meanings of the
    // mask occur. Pixel (1, 2) is 0xA0B0C0 + 1 + 32 = 0xA0B0E1.
    dib.value = [](uint32_t x, uint32_t y) { return x == 4 ? 0u : 0x00A0B0C0u + x + 16 * y; };
    dib.masked = [](uint32_t x, uint32_t y) { return x == 4 || (x == 0 && y == 0); };
    CursorFile file = MustParse(Directory({Entry{5, 3, 0, 0, dib.Build()}}));
    EXPECT_EQ(Pixel(file, 1, 2), 0xFFA0B0E1u);
    EXPECT_EQ(Pixel(file, 4, 1), 0u);            // black under the mask: transparent
    EXPECT_EQ(Pixel(file, 0, 0), 0xFF000000u);   // colour under the mask: inverting
}

TEST(CursorFile, PalettisedPicturesOfOneFourAndEightBits)
{
    struct Case
    {
        uint32_t bits;
        uint32_t colorsUsed;
        uint32_t paletteSize;
    };
    // A colour count of 0 stands for the full palette of 2 to the power of bits. The short
    // palettes of 3 and 5 check that the rows are looked for right behind the entries that are
    // there.
    for (Case c : {Case{1, 0, 2}, Case{4, 0, 16}, Case{4, 3, 3}, Case{8, 0, 256}, Case{8, 5, 5}})
    {
        SCOPED_TRACE("bits " + std::to_string(c.bits) + " colours " + std::to_string(c.colorsUsed));
        Dib dib;
        // Nine pixels do not fill whole bytes: the ninth is alone in the second byte at 1 bit and
        // takes half of the fifth byte at 4 bits.
        dib.width = 9;
        dib.height = 2;
        dib.bits = c.bits;
        dib.colorsUsed = c.colorsUsed;
        for (uint32_t i = 0; i < c.paletteSize; ++i)
            dib.palette.push_back(0x010203u * i);
        uint32_t count = c.paletteSize;
        dib.value = [count](uint32_t x, uint32_t y) { return (x + y) % count; };
        dib.masked = [](uint32_t x, uint32_t y) { return x == 8 && y == 1; };
        CursorFile file = MustParse(Directory({Entry{9, 2, 0, 0, dib.Build()}}));
        ASSERT_EQ(file.frames.size(), 1u);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                EXPECT_EQ(Pixel(file, x, y), 0xFF000000u | 0x010203u * ((x + y) % count)) << x << "," << y;
        EXPECT_EQ(Pixel(file, 8, 0), 0xFF000000u | 0x010203u * (8 % count));
        // The masked pixel has index 9 % count. With 3 colours that is 0, black, and so
        // transparent; the other palettes give index 1, 9, 9 and 4, which are colours and so turn
        // into opaque black.
        uint32_t under = 0x010203u * (9 % count);
        EXPECT_EQ(Pixel(file, 8, 1), under ? 0xFF000000u : 0u);
    }
}

TEST(CursorFile, ColourIndexPastAShortPaletteIsRefused)
{
    Dib dib;
    dib.bits = 4;
    dib.colorsUsed = 2;
    dib.palette = {0, 0xFFFFFF};
    // Columns 0 and 1 name colours of the palette. Column 2 is the first past it, although 4 bits
    // could name 16.
    dib.value = [](uint32_t x, uint32_t) { return x; };
    EXPECT_EQ(Refusal(Directory({Entry{4, 4, 0, 0, dib.Build()}})), "colour index 2 past a palette of 2");
}

TEST(CursorFile, HotSpotComesFromTheCursorEntryAndIsTheMiddleOfAnIcon)
{
    Dib dib;
    dib.width = 8;
    dib.height = 6;
    // The last column and row are still allowed as a hot spot; 8 and 6, refused below, are the
    // first values outside.
    CursorFile cursor = MustParse(Directory({Entry{8, 6, 7, 5, dib.Build()}}, 2));
    EXPECT_EQ(cursor.frames[0].hotX, 7u);
    EXPECT_EQ(cursor.frames[0].hotY, 5u);
    // In an icon the same two words hold planes and bits, here 1 and 32. They must not be read as
    // a hot spot, so the middle is taken: 8 / 2 and 6 / 2.
    CursorFile icon = MustParse(Directory({Entry{8, 6, 1, 32, dib.Build()}}, 1));
    EXPECT_EQ(icon.frames[0].hotX, 4u);
    EXPECT_EQ(icon.frames[0].hotY, 3u);
    EXPECT_EQ(Refusal(Directory({Entry{8, 6, 8, 0, dib.Build()}})), "hot spot 8,0 outside the 8 x 6 picture");
    EXPECT_EQ(Refusal(Directory({Entry{8, 6, 0, 6, dib.Build()}})), "hot spot 0,6 outside the 8 x 6 picture");
}

TEST(CursorFile, PictureNearestTheCursorSizeWithTheMostBitsIsTaken)
{
    auto picture = [](uint32_t side, uint32_t bits) {
        Dib dib;
        dib.width = dib.height = side;
        dib.bits = bits;
        if (bits <= 8)
            dib.palette.assign(size_t(1) << bits, 0);
        // The hot spot labels the picture so that the test can tell which one was taken: x is the
        // side less one, y the bits modulo the side to stay inside. For 32 pixels at 24 bits that
        // is 31,24.
        return Entry{side, side, side - 1, bits % side, dib.Build()};
    };
    CursorFile file = MustParse(Directory({picture(16, 32), picture(32, 4), picture(48, 32), picture(32, 24)}));
    EXPECT_EQ(file.frames[0].width, 32u);
    EXPECT_EQ(file.frames[0].hotX, 31u);
    EXPECT_EQ(file.frames[0].hotY, 24u);   // 24 bits beat 4 at the same size
    // Size counts before depth: 48 is nearer to 32 than 64 is, so its 8 bits win over 32.
    CursorFile big = MustParse(Directory({picture(64, 32), picture(48, 8)}));
    EXPECT_EQ(big.frames[0].width, 48u);
    EXPECT_EQ(big.frames[0].hotY, 8u);
}

TEST(CursorFile, BrokenPicturesAreRefusedWithTheirReason)
{
    Dib good;
    Bytes picture = good.Build();
    // Overwrites one little-endian field of the bitmap header and wraps the result in a directory.
    // The offsets follow Dib::Build: 0 header size, 4 width, 8 height, 12 planes, 14 bits, 16
    // compression, 32 colours used.
    auto with = [&](size_t at, uint32_t value, size_t width = 4) {
        Bytes bytes = picture;
        for (size_t i = 0; i < width; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
        return Directory({Entry{4, 4, 0, 0, bytes}});
    };
    // 40 bytes of header leave 20 bytes for rows that need 4 x 4 x 4 = 64.
    Bytes cut(picture.begin(), picture.begin() + 60);
    // These 12 bytes are also too short for a bitmap header, so the PNG signature has to be
    // recognised before the length is checked.
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0};
    Dib colours;
    colours.bits = 8;
    colours.colorsUsed = 257;
    struct Case
    {
        Bytes bytes;
        std::string reason;
    };
    // The stored height covers picture and mask together, so 8 means 4 rows, an odd 7 is invalid
    // and 1024 means 512. Width and height are read as signed numbers: 0xFFFFFFF8 is -8 and is
    // refused like any other negative height.
    std::vector<Case> cases = {
        {with(0, 12), "picture header size 12 does not fit"},
        {with(0, 0xFFFFFFF0u), "picture header size 4294967280 does not fit"},
        {with(4, 0), "picture size 0 x 8 is invalid"},
        {with(4, 0x80000000u), "picture size -2147483648 x 8 is invalid"},
        {with(8, 7), "picture size 4 x 7 is invalid"},
        {with(8, 0xFFFFFFF8u), "picture size 4 x -8 is invalid"},
        {with(4, 257), "picture 257 x 4 is larger than 256"},
        {with(8, 1024), "picture 4 x 512 is larger than 256"},
        {with(12, 2, 2), "picture has 2 planes"},
        {with(14, 16, 2), "16 bits per pixel are not supported"},
        {with(14, 0, 2), "0 bits per pixel are not supported"},
        {with(16, 1), "compressed pictures are not supported"},
        {with(32, 257), "palette of 257 colours"},
        {with(32, 300), "palette of 300 colours"},
        {Directory({Entry{4, 4, 0, 0, colours.Build()}}), "palette of 257 colours for 8 bits"},
        {Directory({Entry{4, 4, 0, 0, cut}}), "picture rows end past its data"},
        {Directory({Entry{4, 4, 0, 0, Bytes(picture.begin(), picture.begin() + 20)}}),
         "picture header past the end of its data"},
        {Directory({Entry{4, 4, 0, 0, png}}), "PNG pictures in cursor files are not supported"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(c.bytes), c.reason);

    // Leaving out the mask is accepted for 32 bits with alpha; at 24 bits there is no alpha to
    // replace it.
    Dib noMask;
    noMask.bits = 24;
    noMask.withMask = false;
    EXPECT_EQ(Refusal(Directory({Entry{4, 4, 0, 0, noMask.Build()}})), "picture mask ends past its data");
}

TEST(CursorFile, BrokenDirectoriesAreRefusedWithTheirReason)
{
    Bytes good = SolidCursor(0xFF00FF00u);
    // Here the offsets count from the start of the file: 2 is the type, 4 the number of pictures,
    // 14 the size of the first picture and 18 its position. The picture itself starts at 6 + 16 =
    // 22.
    auto with = [&](size_t at, uint32_t value, size_t width) {
        Bytes bytes = good;
        for (size_t i = 0; i < width; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
        return bytes;
    };
    uint32_t size = uint32_t(good.size());
    struct Case
    {
        Bytes bytes;
        std::string reason;
    };
    // The file has 22 + 120 = 142 bytes. A directory of 8 entries would still end at 134, while 9
    // end at 150. The position 0xFFFFFFF0 plus 120 wraps to 104 in 32 bits and would look as if it
    // lay inside, so the sum must not be formed that way.
    std::vector<Case> cases = {
        {Bytes{}, "empty cursor file"},
        {with(0, 1, 2), "not a cursor or icon file"},
        {with(2, 3, 2), "not a cursor or icon file"},
        {with(4, 0, 2), "cursor file holds no picture"},
        {with(4, 9, 2), "directory of 9 pictures ends past the file"},
        {with(4, 0xFFFF, 2), "directory of 65535 pictures ends past the file"},
        {with(14, 0, 4), "picture at 22 of 0 bytes lies outside the file of " + std::to_string(size)},
        {with(14, size, 4), "picture at 22 of " + std::to_string(size) + " bytes lies outside the file of " +
                                std::to_string(size)},
        {with(18, size + 1, 4), "picture at " + std::to_string(size + 1) + " of " + std::to_string(size - 22) +
                                    " bytes lies outside the file of " + std::to_string(size)},
        {with(18, 0xFFFFFFF0u, 4), "picture at 4294967280 of " + std::to_string(size - 22) +
                                       " bytes lies outside the file of " + std::to_string(size)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(c.bytes), c.reason);
}

TEST(CursorFile, EveryCutOfAGoodFileIsRefused)
{
    Ani ani;
    ani.frames = 2;
    ani.icons = {SolidCursor(0xFF0000FFu), SolidCursor(0xFFFF0000u)};
    ani.withRate = true;
    ani.rates = {3, 4};
    // A cursor cut inside its mask could be read without one, but its directory entry still
    // promises all the bytes. A cut animation cannot be refused for its RIFF size, which may pass
    // the file end, so it has to fail on what is inside.
    for (const Bytes& good : {SolidCursor(0xFF123456u, 1, 2), ani.Build()})
    {
        CursorFile whole = MustParse(good);
        ASSERT_FALSE(whole.frames.empty());
        for (size_t size = 0; size < good.size(); ++size)
        {
            Bytes cut(good.begin(), good.begin() + size);
            CursorFile file;
            std::string error;
            EXPECT_FALSE(Parse(cut, file, error)) << "cut at " << size;
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(CursorFile, AnimationTakesItsRatesAndSequence)
{
    Ani ani;
    ani.frames = 3;
    ani.steps = 5;
    // Bit 1 says that the frames are icons, bit 2 that there is a sequence.
    ani.flags = 3;
    ani.icons = {SolidCursor(0xFF000001u, 1, 1), SolidCursor(0xFF000002u, 2, 2), SolidCursor(0xFF000003u, 3, 3)};
    ani.withRate = true;
    // Rates belong to steps and not to frames, hence five of them for three frames.
    ani.rates = {6, 0, 12, 1, 30};
    ani.withSeq = true;
    ani.seq = {0, 2, 1, 2, 0};
    CursorFile file = MustParse(ani.Build());
    ASSERT_EQ(file.frames.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Pixel(file, 0, 0, i), 0xFF000001u + i);
        EXPECT_EQ(file.frames[i].hotX, i + 1);
    }
    ASSERT_EQ(file.steps.size(), 5u);
    std::vector<uint32_t> frames, jiffies;
    for (const CursorStep& step : file.steps)
    {
        frames.push_back(step.frame);
        jiffies.push_back(step.jiffies);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{0, 2, 1, 2, 0}));
    // A step of 0 jiffies lasts one.
    EXPECT_EQ(jiffies, (std::vector<uint32_t>{6, 1, 12, 1, 30}));
}

TEST(CursorFile, AnimationWithoutRateOrSequenceShowsEachFrameAtTheHeaderRate)
{
    Ani ani;
    ani.frames = 2;
    ani.rate = 7;
    ani.icons = {SolidCursor(0xFF000001u), SolidCursor(0xFF000002u)};
    CursorFile file = MustParse(ani.Build());
    // The header's step count is left at 0 here, and one step for each frame is expected.
    ASSERT_EQ(file.steps.size(), 2u);
    EXPECT_EQ(file.steps[0].frame, 0u);
    EXPECT_EQ(file.steps[1].frame, 1u);
    EXPECT_EQ(file.steps[0].jiffies, 7u);
    EXPECT_EQ(file.steps[1].jiffies, 7u);
    // A sequence without its flag is still followed.
    ani.withSeq = true;
    // Without the sequence the first step would show frame 0, so a 1 proves that it was followed.
    ani.seq = {1, 1};
    CursorFile sequenced = MustParse(ani.Build());
    EXPECT_EQ(sequenced.steps[0].frame, 1u);
}

TEST(CursorFile, BrokenAnimationsAreRefusedWithTheirReason)
{
    // Each case starts from a fresh valid animation and breaks one thing, so the reason can come
    // from that change alone.
    auto base = [] {
        Ani ani;
        ani.frames = 2;
        ani.icons = {SolidCursor(0xFF000001u), SolidCursor(0xFF000002u)};
        return ani;
    };
    struct Case
    {
        Bytes bytes;
        std::string reason;
    };
    std::vector<Case> cases;
    Ani fewer = base();
    fewer.frames = 3;
    cases.push_back({fewer.Build(), "header counts 3 frames, the file holds 2"});
    Ani more = base();
    more.frames = 1;
    cases.push_back({more.Build(), "header counts 1 frames, the file holds 2"});
    Ani none = base();
    none.frames = 0;
    cases.push_back({none.Build(), "header counts 0 frames"});
    // The expected reason does not mention the 2 icons, so the range of the count is checked
    // before it is compared with the frames found.
    Ani tooMany = base();
    tooMany.frames = 5000;
    cases.push_back({tooMany.Build(), "header counts 5000 frames"});
    Ani raw = base();
    raw.flags = 0;
    cases.push_back({raw.Build(), "animated cursors of raw bitmaps are not supported"});
    Ani noSeq = base();
    noSeq.flags = 3;
    cases.push_back({noSeq.Build(), "animated cursor announces a sequence but has none"});
    Ani farSeq = base();
    farSeq.withSeq = true;
    // Two frames are numbered 0 and 1, so 2 is the first number past them.
    farSeq.seq = {0, 2};
    cases.push_back({farSeq.Build(), "sequence names frame 2 of 2"});
    Ani shortSeq = base();
    shortSeq.steps = 3;
    shortSeq.withSeq = true;
    shortSeq.seq = {0, 1};
    cases.push_back({shortSeq.Build(), "sequence chunk of 8 bytes holds fewer than 3 steps"});
    // A step count of 0 means one step for each of the 2 frames, so the rates need 8 bytes and not
    // 4.
    Ani shortRate = base();
    shortRate.withRate = true;
    shortRate.rates = {5};
    cases.push_back({shortRate.Build(), "rate chunk of 4 bytes holds fewer than 2 steps"});
    // With more steps than frames only a sequence could say what the later steps show.
    Ani stepsWithoutSeq = base();
    stepsWithoutSeq.steps = 4;
    cases.push_back({stepsWithoutSeq.Build(), "header counts 4 steps of 2 frames without a sequence"});
    Ani hugeSteps = base();
    hugeSteps.steps = 70000;
    cases.push_back({hugeSteps.Build(), "header counts 70000 steps"});
    Ani badFrame = base();
    // A directory header of type 2 with no entries. The directory's own reason comes back with the
    // frame number in front.
    badFrame.icons[1] = Bytes{0, 0, 2, 0, 0, 0};
    cases.push_back({badFrame.Build(), "frame 1: cursor file holds no picture"});

    Bytes noHeader = Chunk("RIFF", [] {
        Bytes body;
        Tag(body, "ACON");
        return body;
    }());
    cases.push_back({noHeader, "animated cursor without its header"});
    Bytes shortHeader = base().Build();
    // The size lies behind RIFF, its size, ACON and the anih tag, 4 bytes each. A full header
    // takes 36 bytes.
    PutU32At(shortHeader, 16, 20);   // the anih chunk's size
    cases.push_back({shortHeader, "animation header of 20 bytes is too short"});
    Bytes pastEnd = base().Build();
    PutU32At(pastEnd, 16, 0x7FFFFFF0u);
    cases.push_back({pastEnd, "chunk 'anih' of 2147483632 bytes ends past the file"});
    Bytes tinyRiff = base().Build();
    // The RIFF size includes the 4 bytes of the ACON tag, so 2 cannot hold even that.
    PutU32At(tinyRiff, 4, 2);
    cases.push_back({tinyRiff, "RIFF size 2 is too small"});
    for (const Case& c : cases)
        EXPECT_EQ(Refusal(c.bytes), c.reason);
}

TEST(CursorFile, RiffSizePastTheFileIsReadToTheFileEnd)
{
    Ani ani;
    ani.frames = 1;
    ani.icons = {SolidCursor(0xFF000001u)};
    Bytes bytes = ani.Build();
    // The outer size is cut down to the file end, unlike the size of an inner chunk, which is
    // refused when it passes the end.
    PutU32At(bytes, 4, 0xFFFFFFF0u);
    EXPECT_EQ(MustParse(bytes).frames.size(), 1u);
}

TEST(CursorFile, FramesLargerThanTheBudgetTogetherAreRefused)
{
    Dib big;
    big.width = big.height = 256;
    big.bits = 1;
    big.palette = {0, 0xFFFFFF};
    // The directory gives 0 x 0, the format's way to write 256, which does not fit in a byte.
    Bytes icon = Directory({Entry{0, 0, 0, 0, big.Build()}});
    Ani ani;
    // 64 frames of 256 x 256 are exactly 4194304 pixels and still within the budget; the 65th goes
    // past it.
    ani.frames = 65;
    ani.icons.assign(65, icon);
    EXPECT_EQ(Refusal(ani.Build()), "frames larger than 4194304 pixels together");
}

TEST(CursorFile, WrittenCursorsReadBackAsTheyWere)
{
    CursorImage image;
    image.width = 5;
    image.height = 3;
    image.hotX = 4;
    image.hotY = 2;
    // Every fourth pixel is fully transparent, and the others have alphas from 0x10 to 0xF0.
    // Partial alpha has to survive the round trip unchanged: pixel 1 is 0x10010203.
    for (uint32_t i = 0; i < 15; ++i)
        image.pixels.push_back(i % 4 == 0 ? 0u : 0x10000000u * (i % 16) + 0x00010203u * i);
    CursorFile cur = MustParse(WriteCurFile(image));
    ASSERT_EQ(cur.frames.size(), 1u);
    EXPECT_EQ(cur.frames[0].pixels, image.pixels);
    EXPECT_EQ(cur.frames[0].hotX, 4u);
    EXPECT_EQ(cur.frames[0].hotY, 2u);

    CursorImage second = image;
    second.pixels.assign(15, 0xFFFFFFFFu);
    CursorFile ani = MustParse(WriteAniFile({image, second, image}, 9));
    ASSERT_EQ(ani.frames.size(), 3u);
    EXPECT_EQ(ani.frames[1].pixels, second.pixels);
    ASSERT_EQ(ani.steps.size(), 3u);
    EXPECT_EQ(ani.steps[2].frame, 2u);
    EXPECT_EQ(ani.steps[2].jiffies, 9u);

    // An image whose pixel count is not width times height, or whose hot spot lies outside, is
    // answered with an empty result. One such frame spoils the whole animation, and so does an
    // empty list.
    CursorImage wrong = image;
    wrong.pixels.pop_back();
    EXPECT_TRUE(WriteCurFile(wrong).empty());
    wrong = image;
    wrong.hotX = 5;
    EXPECT_TRUE(WriteCurFile(wrong).empty());
    EXPECT_TRUE(WriteAniFile({image, wrong}, 9).empty());
    EXPECT_TRUE(WriteAniFile({}, 9).empty());
}
