/*
 * Builds TGA files in memory, loads them through the texture manager and compares the texels, log
 * lines and return values with what the bytes should give. The fixture writes a file into its
 * folder first and then loads it by its bare name; ReadLevel hands the texels back with the top
 * row first. A LogCapture is made before the call whose lines it has to hold. Texture format 4
 * stands for a 24-bit file and 5 for a 32-bit one. Later tests drive the run-length decoder
 * directly, save textures, and build animated and cube textures from several files.
 */
#include "graphics/texture_test_support.h"
#include "graphics/tga_test_support.h"
#include "graphics/zp_tga.h"
#include "support/log_capture.h"

#include <fstream>
#include <iterator>

using namespace texture_test;
using namespace tga_test;

namespace
{

// Drops the top byte: a 24-bit file stores no alpha, so only the colour can be compared with the
// picture.
constexpr uint32_t kRgb = 0x00ffffffu;

class TgaReader : public TextureTest
{
protected:
    // The file has to be on disk before the manager is asked for it. A test that loads the same
    // name again replaces the earlier bytes.
    GENERAL_TEXTURE* Load(const std::string& name, const std::string& bytes, bool noMipMaps = false)
    {
        dir.Write(name, bytes);
        return manager->LoadTexture(name.c_str(), nullptr, noMipMaps, false);
    }
    // A file that does not exist gives an empty string, not a failure; the check that no fourth
    // animation frame was saved relies on this.
    std::string ReadBack(const std::string& name)
    {
        // Binary mode keeps bytes that look like line ends as they are, so the sizes compared
        // below are those on disk.
        std::ifstream in(dir.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

// Each side goes down to the nearest power of two: 300 to 256 and 200 to 128. A full chain from
// 256 would have nine levels, but the count stops at eight.
TEST_F(TgaReader, UncompressedSidesAreResampledToPowersOfTwoByTruncatingSamples)
{
    Picture picture = Pattern(300, 200);
    GENERAL_TEXTURE* texture = Load("wide.tga", Tga(picture, {24, false, false}));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 256u);
    EXPECT_EQ(texture->GetHeight(), 128u);
    EXPECT_EQ(texture->GetLevelCount(), 8u);
    EXPECT_EQ(texture->GetFormat(), 4u);
    EXPECT_FALSE(texture->HasAlpha());
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    ASSERT_EQ(level.size(), 256u * 128u);
    for (uint32_t y : {0u, 1u, 77u, 127u})
        for (uint32_t x : {0u, 3u, 129u, 255u})
        {
            // The source position is scaled and cut, not rounded or blended. For x = 255 that is
            // 255 * 1.171875 = 298.83, so column 298; for y = 127 it is 127 * 1.5625 = 198.44, so
            // row 198.
            uint32_t sx = uint32_t(float(x) * (300.0f / 256.0f));
            uint32_t sy = uint32_t(float(y) * (200.0f / 128.0f));
            EXPECT_EQ(level[y * 256 + x] & kRgb, picture.At(sx, sy) & kRgb) << x << "," << y;
        }
}

// The same 300 x 200 picture that loads uncompressed is refused once it is run-length encoded,
// since that path does not resample.
TEST_F(TgaReader, RunLengthSidesMustBePowersOfTwo)
{
    LogCapture log;
    EXPECT_FALSE(Load("wide.tga", Tga(Pattern(300, 200), {24, false, true})));
    EXPECT_TRUE(log.Contains("[EE] tga side isnt power of 2 : wide.tga"));
}

// All seven files hold one picture, so row order, packing, depth and image id must leave no trace
// in the texels read back.
TEST_F(TgaReader, BothOriginsAndBothEncodingsGiveTheSamePicture)
{
    Picture picture = Pattern(16, 8);
    struct Case
    {
        TgaOptions options;
        const char* name;
        std::string id; // the image id between the header and the pixels
    };
    // The last id is as long as its one-byte length allows. Its bytes 0x81 would read as headers
    // of two-texel runs if the decoder started inside the id instead of after it.
    const Case cases[] = {{{32, false, false}, "bottom.tga", ""},
                          {{32, true, false}, "top.tga", ""},
                          {{32, false, true}, "rle_bottom.tga", ""},
                          {{32, true, true}, "rle_top.tga", ""},
                          {{24, false, true}, "rle24.tga", ""},
                          {{32, false, false}, "id.tga", "\xff\xfe\xfd\xfc\xfb"},
                          {{24, true, true}, "id_rle24.tga", std::string(255, '\x81')}};
    for (const Case& c : cases)
    {
        std::string bytes = Tga(picture, c.options);
        // Byte 0 of the header holds the id length, and the id itself goes right behind the 18
        // header bytes. An empty id leaves the file as it was built.
        bytes[0] = char(c.id.size());
        bytes.insert(18, c.id);
        LogCapture log;
        GENERAL_TEXTURE* texture = Load(c.name, bytes);
        EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
        ASSERT_TRUE(texture) << c.name;
        EXPECT_EQ(texture->GetFormat(), c.options.bits == 32 ? 5u : 4u) << c.name;
        std::vector<uint32_t> level = ReadLevel(texture, 0);
        uint32_t mask = c.options.bits == 32 ? 0xffffffffu : kRgb;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                ASSERT_EQ(level[y * 16 + x] & mask, picture.At(x, y) & mask) << c.name << " " << x << "," << y;
    }
}

// Each bad header must give no texture and its own log line, so a refusal for some other reason
// does not pass.
TEST_F(TgaReader, RefusedHeadersLogTheirLine)
{
    struct Case
    {
        std::string bytes;
        const char* line;
    };
    // The first two files carry all the bytes their pictures need (8 * 8 * 2 = 128 and 8 * 8 * 4 =
    // 256), so their length cannot be the cause. The third is one byte short of a header.
    const Case cases[] = {
        {TgaHeaderBytes(8, 8, 16, 2, 0) + std::string(128, '\0'), "[EE] tga files with bpp 16 cant be loaded : f.tga"},
        {TgaHeaderBytes(8, 8, 32, 1, 0) + std::string(256, '\0'),
         "[EE] unsupported tga format file: f.tga  (only uncompressed true color images supported)"},
        {TgaHeaderBytes(8, 8, 32, 2, 0).substr(0, 17), "[EE] cant read tga file header : "},
        // Sides beyond 8192 are refused before anything is allocated.
        {TgaHeaderBytes(9000, 4, 32, 2, 0) + std::string(64, '\0'),
         "[EE] tga picture 9000 x 4 is larger than 8192 x 8192 : f.tga"},
        {TgaHeaderBytes(4, 16384, 32, 10, 0) + std::string(64, '\0'),
         "[EE] tga picture 4 x 16384 is larger than 8192 x 8192 : f.tga"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(Load("f.tga", c.bytes)) << c.line;
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
}

// The longer side sets the count: 64 x 64 gives 7 levels and 2 x 1 gives 2. A side of 512 would
// give 10 and 256 would give 9, and both are held at 8. Without mipmaps there is one level.
TEST_F(TgaReader, LevelCountsStopAtEight)
{
    struct Case
    {
        uint32_t width, height;
        bool noMipMaps;
        uint32_t levels;
    };
    const Case cases[] = {{512, 512, false, 8}, {512, 512, true, 1}, {256, 64, false, 8},
                          {64, 64, false, 7},   {1, 1, false, 1},    {2, 1, false, 2}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(TgaLevelCount(c.width, c.height, c.noMipMaps), c.levels) << c.width << "x" << c.height;
        // The sides and the "n" go into the name so that 512 x 512, loaded with and without
        // mipmaps, comes from two different files.
        std::string name =
            "l" + std::to_string(c.width) + "_" + std::to_string(c.height) + (c.noMipMaps ? "n" : "") + ".tga";
        // The texture must have the same number of levels that TgaLevelCount promises for its
        // sides, so the two cannot drift apart.
        GENERAL_TEXTURE* texture = Load(name, Tga(Pattern(c.width, c.height), {32, false, false}), c.noMipMaps);
        ASSERT_TRUE(texture) << name;
        EXPECT_EQ(texture->GetLevelCount(), c.levels) << name;
    }
}

TEST_F(TgaReader, ShortUncompressedFileGivesBlackRowsAndAWarning)
{
    Picture picture = Pattern(8, 8);
    std::string bytes = Tga(picture, {32, false, false});
    // Keep the header and the first three stored rows (the bottom of the picture).
    bytes.resize(18 + 3 * 8 * 4 + 5);
    // The cut leaves 18 + 96 + 5 bytes: rows 7, 6 and 5, then one texel and one byte of row 4.
    LogCapture log;
    GENERAL_TEXTURE* texture = Load("short.tga", bytes);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(log.Contains("[WW] tga file ends before its 8 x 8 pixels, the rest is black: short.tga"));
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    // Row 4 is expected black throughout, although one of its texels was in the file: a row counts
    // only when it is whole. Pattern's alpha is at least 0x80, so 0 cannot be mistaken for a
    // picture texel.
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(level[y * 8 + x], y >= 5 ? picture.At(x, y) : 0u) << x << "," << y;
}

// The least a file may hold is worked out from the best case of run-length packing, 5 bytes for
// 128 texels at 32 bits. A 64 x 64 picture has 4096 texels, so 32 packets or 160 bytes would do,
// and its 256 bytes pass. An 8 x 8 picture needs one packet, so 4 bytes fail and 5 pass, even in
// an uncompressed file.
TEST_F(TgaReader, AFileFarTooShortForItsPictureIsRefusedBeforeItIsMade)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        bool loads;
    } cases[] = {
        // Bare headers of the largest sides the reader takes.
        {"bare.tga", TgaHeaderBytes(8192, 8192, 32, 2, 0), false},
        {"bare_rle.tga", TgaHeaderBytes(8192, 8192, 24, 10, 0), false},
        // One row of its picture: a file cut short, which still loads. A
        // repeat packet, 5 bytes, could give 128 texels: an 8 x 8 picture
        // needs at least one.
        {"one_row.tga", TgaHeaderBytes(64, 64, 32, 2, 0) + std::string(64 * 4, '\x7f'), true},
        {"four_bytes.tga", TgaHeaderBytes(8, 8, 32, 2, 0) + std::string(4, '\x7f'), false},
        {"five_bytes.tga", TgaHeaderBytes(8, 8, 32, 2, 0) + std::string(5, '\x7f'), true},
        // A whole picture of one texel takes fewer bytes than a packet.
        {"one_texel.tga", TgaHeaderBytes(1, 1, 32, 2, 0) + std::string(4, '\x7f'), true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        GENERAL_TEXTURE* texture = Load(c.name, c.bytes);
        EXPECT_EQ(texture != nullptr, c.loads) << c.name;
        // The error line belongs to the refused files alone; a short file that still loads must
        // not log it.
        EXPECT_EQ(log.Contains(std::string("[EE] tga file ends before its ")), !c.loads) << c.name << log.Text();
    }
}

// The neighbours of this picture differ, so it packs as one literal packet: 18 + 1 + 256 = 275
// bytes, cut to 137. That leaves 118 pixel bytes, or 29 whole texels. With the top row first,
// texel 0 survives and texel 63 stays black.
TEST_F(TgaReader, ShortRunLengthFileStillLoads)
{
    Picture picture = Pattern(8, 8);
    std::string bytes = Tga(picture, {32, true, true});
    bytes.resize(bytes.size() / 2);
    LogCapture log;
    GENERAL_TEXTURE* texture = Load("short_rle.tga", bytes);
    ASSERT_TRUE(texture);
    EXPECT_TRUE(log.Contains("[WW] tga file ends before its 8 x 8 pixels"));
    std::vector<uint32_t> level = ReadLevel(texture, 0);
    EXPECT_EQ(level[0], picture.At(0, 0));
    EXPECT_EQ(level[63], 0u);
}

// The decoder returns how many whole texels it wrote. It must stop at whichever ends first, the
// data or the image, whatever count a packet header claims.
TEST(TgaRunLength, DecodingStaysInsideTheImageAndTheData)
{
    struct Case
    {
        std::vector<uint8_t> data;
        uint32_t bytesPerPixel;
        size_t texels;
        size_t written;
    };
    // A header's low seven bits plus one give the packet's texels, and the high bit marks a run:
    // 0xff is a run of 128, 0x05 a literal of 6. The empty vector may hand over a null pointer, so
    // its size of 0 has to keep the decoder from reading.
    const Case cases[] = {
        // A run of 128 into a 4-texel image.
        {{0xff, 1, 2, 3, 4}, 4, 4, 4},
        // A literal packet of 128 with only two pixels of data.
        {{0x7f, 1, 2, 3, 4, 5, 6, 7, 8}, 4, 16, 2},
        // A run header with its pixel cut off.
        {{0x83, 1, 2}, 3, 8, 0},
        // A literal packet longer than the image, then more data.
        {{0x05, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 0x80, 9, 9, 9}, 3, 3, 3},
        {{}, 4, 4, 0},
    };
    for (const Case& c : cases)
    {
        // Two spare texels follow the image, filled with 0xAB, so that a write past its end shows
        // up as a changed byte.
        std::vector<uint8_t> texels((c.texels + 2) * 4, 0xAB);
        size_t written =
            DecodeTgaRunLength(c.data.data(), c.data.size(), c.bytesPerPixel, texels.data(), c.texels, 4, true);
        EXPECT_EQ(written, c.written);
        for (size_t i = c.texels * 4; i < texels.size(); ++i)
            ASSERT_EQ(texels[i], 0xAB) << "byte " << i << " past the image was written";
    }
}

// SaveTga writes the mirror, not the texture itself, so it fails until MakeMirror has run. The
// mirror's format decides the file's depth: 5 gives 32 bits, 4 gives 24, and 6 is refused.
TEST_F(TgaReader, SavedMirrorIsBottomRowFirstAndReadsBackTheSame)
{
    Picture picture = Pattern(16, 8);
    GENERAL_TEXTURE* texture = Load("source.tga", Tga(picture, {32, true, false}));
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->SaveTga(dir.File("none.tga").c_str())) << "no mirror yet";
    ASSERT_TRUE(texture->MakeMirror(5));
    ASSERT_TRUE(texture->SaveTga(dir.File("out32.tga").c_str()));
    std::string saved = ReadBack("out32.tga");
    ASSERT_EQ(saved.size(), 18u + 16u * 8u * 4u);
    EXPECT_EQ(saved.substr(0, 18), TgaHeaderBytes(16, 8, 32, 2, 0));
    // Puts the first stored texel together from blue, green, red and alpha. The casts to uint8_t
    // keep bytes above 0x7f from spreading their sign, and the last cast keeps the shift by 24 out
    // of a signed int.
    uint32_t first =
        uint8_t(saved[18]) | uint8_t(saved[19]) << 8 | uint8_t(saved[20]) << 16 | uint32_t(uint8_t(saved[21])) << 24;
    EXPECT_EQ(first, picture.At(0, 7)) << "the bottom row comes first";
    GENERAL_TEXTURE* back = manager->LoadTexture("out32.tga", nullptr, false, false);
    ASSERT_TRUE(back);
    // Compared without a mask, so alpha has to survive the trip through the file as well.
    EXPECT_EQ(ReadLevel(back, 0), ReadLevel(texture, 0));

    ASSERT_TRUE(texture->MakeMirror(4));
    ASSERT_TRUE(texture->SaveTga(dir.File("out24.tga").c_str()));
    // Three bytes a texel and no padding at the end of a row: 18 + 384 = 402 bytes.
    EXPECT_EQ(ReadBack("out24.tga").size(), 18u + 16u * 8u * 3u);
    ASSERT_TRUE(texture->MakeMirror(6));
    EXPECT_FALSE(texture->SaveTga(dir.File("dxt.tga").c_str())) << "only 24- and 32-bit mirrors are written";
}

TEST_F(TgaReader, MultiframedTexturesCheckEveryFileAndSaveNumberedFrames)
{
    for (int i = 0; i < 3; ++i)
    {
        Picture picture = Pattern(8, 8);
        // Adds the frame number to the blue byte, which is at most 7 in an 8 x 8 pattern, so
        // nothing carries into green.
        for (uint32_t& texel : picture.texels)
            texel += uint32_t(i);
        dir.Write("f" + std::to_string(i) + ".tga", Tga(picture, {32, false, false}));
    }
    dir.Write("big.tga", Tga(Pattern(16, 8), {32, false, false}));
    dir.Write("rgb.tga", Tga(Pattern(8, 8), {24, false, false}));
    dir.Write("odd.tga", TgaHeaderBytes(8, 8, 32, 1, 0) + std::string(256, '\0'));
    // One texture goes through all the refusals and then takes the good list, so a failed call
    // must leave it usable.
    GENERAL_TEXTURE* texture = Procedural(5, 8, 8, 4);
    ASSERT_TRUE(texture);
    auto files = [](std::initializer_list<const char*> names)
    {
        CDynamicArray<CString> list;
        for (const char* name : names)
            list.Add(CString(name));
        return list;
    };
    struct Case
    {
        std::initializer_list<const char*> names;
        const char* line;
    };
    const Case cases[] = {
        {{"f0.tga"}, "[EE] cant create multiframed texture: need atleast 2 files"},
        {{"f0.tga", "gone.tga"}, "[EE] cant create multiframed texture: cant open file 'gone.tga'"},
        {{"f0.tga", "big.tga"}, "[EE] cant create multiframed texture: file 'big.tga' has different size (16 x 8)"},
        {{"f0.tga", "rgb.tga"}, "[EE] cant create multiframed texture: file 'rgb.tga' has different bpp (24)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(texture->CreateMultiframedFromTga(files(c.names)));
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
    // Static, because the message handler below captures nothing and could not reach an ordinary
    // local.
    static std::string shown;
    SetTextureMessageWindow([](const char* text, const char* title) { shown = std::string(title) + ": " + text; });
    {
        LogCapture log;
        // Its header passes; its pixels cannot be read.
        EXPECT_FALSE(texture->CreateMultiframedFromTga(files({"f0.tga", "odd.tga"})));
        // odd.tga agrees with f0.tga in size and depth, so the header check lets it through, and
        // its type fails only when the pixels are read. That failure reaches the message window as
        // well as the log.
        EXPECT_EQ(shown, "Operation failed: Usupported tga file format: odd.tga");
        EXPECT_EQ(log.Lines().back(), "[EE] cant create multiframed texture");
        EXPECT_FALSE(texture->IsAnimated());
    }
    // The handler outlives this block unless it is taken out.
    SetTextureMessageWindow(nullptr);

    ASSERT_TRUE(texture->CreateMultiframedFromTga(files({"f0.tga", "f1.tga", "f2.tga"})));
    EXPECT_EQ(texture->GetFrameCount(), 3u);
    // No rate was given, so 15 frames a second is what a new animation starts with.
    EXPECT_FLOAT_EQ(texture->GetFramesPerSecond(), 15.0f);
    ASSERT_TRUE(texture->SaveFramesAsTga(dir.File("anim").c_str()));
    for (int i = 0; i < 3; ++i)
    {
        std::string saved = ReadBack("anim_000" + std::to_string(i) + ".tga");
        ASSERT_EQ(saved.size(), 18u + 8u * 8u * 4u) << i;
        // Byte 18 is the blue of the bottom left texel, 7 in the pattern, so the three files start
        // with 7, 8 and 9.
        EXPECT_EQ(uint8_t(saved[18]), uint8_t(Pattern(8, 8).At(0, 7) + uint32_t(i))) << "frame " << i;
    }
    EXPECT_TRUE(ReadBack("anim_0003.tga").empty());
}

TEST_F(TgaReader, CubeFacesComeFromSixEqualSquareFiles)
{
    const char* names[6] = {"px.tga", "nx.tga", "py.tga", "ny.tga", "pz.tga", "nz.tga"};
    for (int face = 0; face < 6; ++face)
    {
        Picture picture = Pattern(8, 8);
        // Red carries the face number times 40, at most 200, so a face stored in the wrong slot is
        // seen at once.
        for (uint32_t& texel : picture.texels)
            texel = 0xff000000u | uint32_t(face * 40) << 16 | (texel & 0xffff);
        dir.Write(names[face], Tga(picture, {32, false, false}));
    }
    GENERAL_TEXTURE* cube = manager->CreateCubeTexture(names, 1, false, 0);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(cube->IsCube());
    EXPECT_EQ(cube->GetFormat(), 5u);
    // 1536 bytes are six faces of one 8 x 8 level, with no smaller levels.
    EXPECT_EQ(cube->GetMemorySize(), 6u * 8u * 8u * 4u);
    for (int face = 0; face < 6; ++face)
    {
        // ReadLevel sees one face at a time, so the face has to be extracted before its texels are
        // read.
        ASSERT_TRUE(cube->ExtractCubeFace(face));
        std::vector<uint32_t> level = ReadLevel(cube, 0);
        EXPECT_EQ(level[0], 0xff000000u | uint32_t(face * 40) << 16 | (Pattern(8, 8).At(0, 0) & 0xffff)) << face;
    }

    struct Case
    {
        const char* file;
        std::string bytes;
        const char* line;
    };
    const Case cases[] = {
        {"wide.tga", Tga(Pattern(16, 8), {32, false, false}),
         "[EE] for cube map texture tga files should be square: wide.tga"},
        {"other.tga", Tga(Pattern(8, 8), {24, false, false}),
         "[EE] all tga files have to be an equal size and bpp for all 6 cubemap faces: other.tga"},
        {"gone.tga", "", "[EE] cant read tga header: gone.tga"},
    };
    for (const Case& c : cases)
    {
        if (!c.bytes.empty())
            dir.Write(c.file, c.bytes);
        // The bad file takes the third place, so two good faces have been accepted before it comes
        // up.
        const char* mixed[6] = {names[0], names[1], c.file, names[3], names[4], names[5]};
        LogCapture log;
        EXPECT_FALSE(manager->CreateCubeTexture(mixed, 1, false, 0));
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    }
    // A run-length face is refused like a run-length 2D picture when its side
    // is not a power of two.
    const char* oddNames[6] = {"odd0.tga", "odd1.tga", "odd2.tga", "odd3.tga", "odd4.tga", "odd5.tga"};
    // 12 x 12 is square and equal for all six, so only the power of two rule is left to refuse it,
    // and it does so at the first face.
    for (const char* name : oddNames)
        dir.Write(name, Tga(Pattern(12, 12), {32, false, true}));
    LogCapture log;
    EXPECT_FALSE(manager->CreateCubeTexture(oddNames, 1, false, 0));
    EXPECT_TRUE(log.Contains("[EE] tga side isnt power of 2 : odd0.tga")) << log.Text();
}

} // namespace
