/*
 * Covers the .t texture file format from header packing through loading, refusal of broken files
 * and writing back. Most tests build a file in memory from a header, with level bytes that tell
 * which level and image they belong to, then load it through the texture manager and lock the
 * result to compare bytes. The manager's start mip outlives a load, so tests that call the manager
 * directly set it to 0 first. The last tests cover the start mip per category, a static table that
 * is reset before and after use.
 */
#include "graphics/texture_test_support.h"
#include "graphics/zp_texture_categories.h"
#include "graphics/zp_texture_file.h"
#include "graphics/texture_formats/zp_texture_formats.h"
#include "support/log_capture.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <iterator>

using namespace texture_test;

namespace
{

// Level l's stored bytes all hold the value l + 1 (so a test sees which
// level landed where).
std::string TFile(TextureFileHeader header)
{
    // The string gets its full header length first, because the header is written in place and the
    // level data is appended behind it.
    std::string bytes(TEXTURE_FILE_HEADER_SIZE, '\0');
    WriteTextureFileHeader(header, reinterpret_cast<uint8_t*>(bytes.data()));
    // An animated file repeats the whole level chain once per frame, so zero frames leave a bare
    // header. A file that is neither a cube nor animated gets one chain.
    uint32_t images = header.kind == TEXTURE_FILE_KIND_CUBE       ? 6
                      : header.animation == TEXTURE_FILE_ANIMATED ? uint32_t(header.frames)
                                                                  : 1;
    if (header.kind == TEXTURE_FILE_KIND_CUBE)
    {
        // Cube data runs level by level with the six faces inside each level, whereas the frames
        // below keep each chain together. The cube test tells faces apart by these bytes: level 0
        // of face 5 holds 1 + 5 * 16 = 81.
        for (uint32_t level = 0; level < header.levels; ++level)
            for (uint32_t face = 0; face < 6; ++face)
                bytes += std::string(StoredLevelBytes(uint32_t(header.format), header.width, header.height, level),
                                     char(level + 1 + face * 16));
        return bytes;
    }
    // Steps of 16 per frame keep the fill values apart while a chain has at most 16 levels: level
    // 1 of frame 2 holds 34, which frames 0 and 1 cannot reach.
    for (uint32_t image = 0; image < images; ++image)
        for (uint32_t level = 0; level < header.levels; ++level)
            bytes += std::string(StoredLevelBytes(uint32_t(header.format), header.width, header.height, level),
                                 char(level + 1 + image * 16));
    return bytes;
}

// Sets the fields that differ between tests and leaves the others at the defaults of
// TextureFileHeader, so callers set kind, animation and frames afterwards. Nothing is checked
// here, which lets a test build broken headers as well.
TextureFileHeader Header(int32_t format, uint32_t width, uint32_t height, uint32_t levels)
{
    TextureFileHeader header;
    header.format = format;
    header.width = width;
    header.height = height;
    header.levels = levels;
    header.hasAlpha = format == 5 || format >= 7;
    return header;
}

// The first bytes of a level of the texture's main texture.
std::vector<uint8_t> LevelBytes(GENERAL_TEXTURE* texture, uint32_t level, size_t count)
{
    // The cast does not check the type, so the main object has to be a 2D texture. The cube test
    // reads bytes only after ExtractCubeFace.
    auto* main =
        static_cast<IDirect3DTexture9*>(static_cast<IDirect3DBaseTexture9*>(texture->MainHandle().GetObject()));
    D3DLOCKED_RECT locked{};
    // No object or a failed lock gives an empty vector, which fails the caller's comparison
    // instead of crashing the test.
    if (!main || FAILED(main->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)))
        return {};
    const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
    // The copy takes no account of the pitch, so count has to stay within the first row of texels
    // or blocks.
    std::vector<uint8_t> out(bytes, bytes + count);
    main->UnlockRect(level);
    return out;
}

class TextureFile : public TextureTest
{
protected:
    // Writes the bytes under the name, replacing a file that is already there, and loads that file
    // by name. The start mip stays set on the manager after the call. A refused file comes back as
    // null.
    GENERAL_TEXTURE* Load(const std::string& name, const std::string& bytes, uint32_t startMip = 0)
    {
        dir.Write(name, bytes);
        manager->startMip = int32_t(startMip);
        return manager->LoadTexture(name.c_str(), nullptr, false, false);
    }
    // Opening at the end makes the read position the file's size. A file that cannot be opened
    // counts as 0 bytes, which no test here expects of a written file.
    size_t FileSize(const std::string& name)
    {
        std::ifstream in(dir.File(name), std::ios::binary | std::ios::ate);
        return in ? size_t(in.tellg()) : 0;
    }
};

// Pins single bytes of the written header, so a changed field order or new padding shows even when
// writer and parser still agree with each other. Numbers are stored low byte first: 256 puts its 1
// in the second byte of the width, which starts at byte 16.
TEST_F(TextureFile, HeaderIsFiftyNinePackedBytes)
{
    TextureFileHeader header = Header(6, 256, 128, 9);
    header.animation = TEXTURE_FILE_ANIMATED;
    header.frames = 3;
    header.blendFrames = 1;
    header.frameRate = 12.5f;
    uint8_t bytes[TEXTURE_FILE_HEADER_SIZE];
    WriteTextureFileHeader(header, bytes);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 6);
    EXPECT_EQ(bytes[12], 9);
    EXPECT_EQ(bytes[17], 1); // width 256
    EXPECT_EQ(bytes[25], 1);
    EXPECT_EQ(bytes[31], 2);
    EXPECT_EQ(bytes[35], 1);
    EXPECT_EQ(bytes[39], 1);
    EXPECT_EQ(bytes[43], 3);
    float rate = 0;
    // The rate starts at byte 51, which is not a multiple of four, so it is copied out instead of
    // being read through a float pointer.
    std::memcpy(&rate, bytes + 51, 4);
    EXPECT_FLOAT_EQ(rate, 12.5f);
    TextureFileHeader back;
    ParseTextureFileHeader(bytes, back);
    EXPECT_EQ(back.width, 256u);
    EXPECT_EQ(back.height, 128u);
    EXPECT_EQ(back.frames, 3);
    EXPECT_FLOAT_EQ(back.frameRate, 12.5f);
}

// A start mip drops that many levels from the top, but the last stored level is always kept: 10 on
// a chain of nine drops eight. For side 64 with seven levels and start mip 3, the width is 64 >> 3
// = 8, four levels remain, and the first byte is 4 because stored level 3 is filled with 4.
TEST_F(TextureFile, StartMipsDropTopLevelsAndSkipTheirBytes)
{
    struct Case
    {
        int32_t format;
        uint32_t side, levels, startMip;
        uint32_t width, textureLevels;
        uint8_t firstByte; // of the texture's level 0: the stored level it came from, + 1
    };
    const Case cases[] = {
        {6, 256, 9, 2, 64, 7, 3},                            // 32,768 and 8,192 bytes skipped
        {6, 256, 9, 0, 256, 9, 1}, {6, 256, 9, 10, 4, 1, 0}, // one level of 256 >> 8, at least 4 x 4 for DXT: its 0
                                                             // stored bytes pad to zeros
        {5, 256, 9, 10, 1, 1, 9},  {5, 64, 7, 3, 8, 4, 4},   {1, 32, 6, 1, 16, 5, 2},
    };
    for (const Case& c : cases)
    {
        std::string name = "s" + std::to_string(c.format) + "_" + std::to_string(c.startMip) + ".t";
        GENERAL_TEXTURE* texture = Load(name, TFile(Header(c.format, c.side, c.side, c.levels)), c.startMip);
        ASSERT_TRUE(texture) << name;
        EXPECT_EQ(texture->GetWidth(), c.width) << name;
        EXPECT_EQ(texture->GetHeight(), c.width) << name;
        EXPECT_EQ(texture->GetLevelCount(), c.textureLevels) << name;
        // Memory counts the levels the texture really has, not the ones skipped in the file.
        EXPECT_EQ(texture->GetMemorySize(),
                  TextureLevelsBytes(uint32_t(c.format), int32_t(c.textureLevels), c.width, c.width))
            << name;
        std::vector<uint8_t> first = LevelBytes(texture, 0, 1);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0], c.firstByte) << name;
    }
    EXPECT_EQ(StoredLevelBytes(6, 256, 256, 0), 32768u);
    EXPECT_EQ(StoredLevelBytes(6, 256, 256, 1), 8192u);
}

// DXT1 takes half a byte per texel, and the stored size is rounded down, not up to a block: 2 x 2
// gives 2 bytes and 1 x 1 gives 0. A Direct3D level still needs a whole 8-byte block, so the
// remaining bytes have to be zeros.
TEST_F(TextureFile, LevelsSmallerThanOneBlockAreReadAsStoredAndPaddedWithZeros)
{
    EXPECT_EQ(StoredLevelBytes(6, 4, 4, 1), 2u);
    EXPECT_EQ(StoredLevelBytes(6, 4, 4, 2), 0u);
    GENERAL_TEXTURE* texture = Load("small.t", TFile(Header(6, 4, 4, 3)));
    ASSERT_TRUE(texture);
    EXPECT_EQ(LevelBytes(texture, 1, 8), (std::vector<uint8_t>{2, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(LevelBytes(texture, 2, 8), std::vector<uint8_t>(8, 0));
    // The writer keeps the stored sizes: 8 + 2 + 0 bytes after the header.
    ASSERT_TRUE(texture->MakeMirror(6));
    ASSERT_TRUE(texture->SaveT(dir.File("again.t").c_str()));
    EXPECT_EQ(FileSize("again.t"), TEXTURE_FILE_HEADER_SIZE + 10);
    // Load writes its empty bytes over the file just saved, so the size check has to come before
    // this call.
    GENERAL_TEXTURE* again = Load("again.t", std::string());
    EXPECT_FALSE(again) << "an empty file has no header";
}

TEST_F(TextureFile, BrokenHeadersAreRefusedBeforeAnythingIsMade)
{
    // The header is taken by value, so each change works on a copy and the good header stays
    // intact for the next case.
    auto with = [](TextureFileHeader header, auto change)
    {
        change(header);
        return header;
    };
    TextureFileHeader good = Header(5, 16, 16, 5);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // A side of 16 allows five levels (16, 8, 4, 2, 1), which take 1364 bytes in format 5, so a
    // sixth level is one too many. The cut files stop inside their data: 1000 of 1364 bytes, 10
    // bytes into the second frame, and 2000 of the 6 * 1364 = 8184 bytes of a cube.
    const Case cases[] = {
        {"format 0", TFile(with(good, [](auto& h) { h.format = 0; }))},
        {"format 9", TFile(with(good, [](auto& h) { h.format = 9; }))},
        {"kind 3", TFile(with(good, [](auto& h) { h.kind = 3; }))},
        {"no levels", TFile(with(good, [](auto& h) { h.levels = 0; }))},
        {"15 levels", TFile(with(good, [](auto& h) { h.levels = 15; }) ) + std::string(64, 'x')},
        {"levels beyond the chain", TFile(with(good, [](auto& h) { h.levels = 6; }))},
        {"no width", TFile(with(good, [](auto& h) { h.width = 0; }))},
        {"width 16384", TFile(with(good, [](auto& h) {
             h.width = 16384;
             h.levels = 1;
         })).substr(0, 100)},
        {"short data", TFile(good).substr(0, 59 + 1000)},
        {"no frames", TFile(with(good, [](auto& h) {
             h.animation = TEXTURE_FILE_ANIMATED;
             h.frames = 0;
         }))},
        {"frames beyond the file", TFile(with(good, [](auto& h) {
             h.animation = TEXTURE_FILE_ANIMATED;
             h.frames = 2;
         })).substr(0, 59 + 1364 + 10)},
        {"cube beyond the file", TFile(with(good, [](auto& h) { h.kind = TEXTURE_FILE_KIND_CUBE; })).substr(0, 2000)},
        {"header cut", TFile(good).substr(0, 40)},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        LogCapture log;
        uint32_t before = manager->GetPoolStatistics().liveCount;
        EXPECT_FALSE(Load("bad" + std::to_string(n++) + ".t", c.bytes)) << c.what;
        EXPECT_TRUE(log.Contains("[EE] cant read texture file header : ")) << c.what << ": " << log.Text();
        // An unchanged live count shows that the refusal left no pool texture behind.
        EXPECT_EQ(manager->GetPoolStatistics().liveCount, before) << c.what;
    }
}

// A volume file is not a texture the manager loads: refused with one line.
TEST_F(TextureFile, VolumeFilesLoadNothingAndSaySo)
{
    TextureFileHeader header = Header(5, 8, 8, 1);
    header.kind = TEXTURE_FILE_KIND_VOLUME;
    header.frames = 4;
    LogCapture log;
    // The appended bytes are enough for four 8 x 8 slices at four bytes a texel, so the refusal
    // comes from the kind and not from short data.
    EXPECT_FALSE(Load("volume.t", TFile(header) + std::string(8 * 8 * 4 * 4, '\1')));
    // Exactly one line means that the broken-header message is not logged on top of this one.
    ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
    EXPECT_EQ(log.Lines()[0].rfind("[EE] volume texture is not loaded as a texture : ", 0), 0u) << log.Text();
    EXPECT_NE(log.Lines()[0].find("volume.t"), std::string::npos) << log.Text();
}

TEST_F(TextureFile, VersionIsNotChecked)
{
    TextureFileHeader header = Header(5, 8, 8, 4);
    header.version = 7;
    GENERAL_TEXTURE* texture = Load("v7.t", TFile(header));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 8u);
    // Level 3 is the last one in the file, so its value shows that the whole chain was read at the
    // right offsets despite the odd version.
    EXPECT_EQ(LevelBytes(texture, 3, 4), (std::vector<uint8_t>{4, 4, 4, 4}));
}

TEST_F(TextureFile, AnimatedFilesShowFrameZeroOrBlendIntoARenderTarget)
{
    TextureFileHeader header = Header(5, 8, 8, 4);
    header.animation = TEXTURE_FILE_ANIMATED;
    header.frames = 3;
    header.frameRate = 5.0f;
    GENERAL_TEXTURE* plain = Load("anim.t", TFile(header));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->IsAnimated());
    EXPECT_EQ(plain->GetFrameCount(), 3u);
    EXPECT_FLOAT_EQ(plain->GetFramesPerSecond(), 5.0f);
    // Without blending the main handle is the handle of the current frame. After SetFrame(2)
    // LevelBytes therefore reads frame 2, whose level 1 holds 2 + 32 = 34.
    EXPECT_EQ(plain->MainHandle(), plain->FrameHandle(0));
    EXPECT_EQ(plain->GetMemorySize(), 3u * TextureLevelsBytes(5, 4, 8, 8));
    EXPECT_EQ(LevelBytes(plain, 0, 1), (std::vector<uint8_t>{1}));
    ASSERT_TRUE(plain->SetFrame(2));
    EXPECT_EQ(LevelBytes(plain, 1, 1), (std::vector<uint8_t>{2 + 32}));

    header.blendFrames = 1;
    GENERAL_TEXTURE* blended = Load("blend.t", TFile(header));
    ASSERT_TRUE(blended);
    EXPECT_TRUE(blended->GetBlendFrames());
    // Blending draws into a texture of its own beside the frames. The memory size counts it like a
    // fourth frame: 4 * 340 = 1360 bytes, where 340 is one 8 x 8 chain of four levels.
    EXPECT_NE(blended->MainHandle(), blended->FrameHandle(0));
    EXPECT_EQ(blended->GetUsage(), uint32_t(D3DUSAGE_RENDERTARGET));
    EXPECT_EQ(blended->GetPool(), uint32_t(D3DPOOL_DEFAULT));
    EXPECT_EQ(blended->GetMemorySize(), 4u * TextureLevelsBytes(5, 4, 8, 8));
}

// A frame rate that is no rate (not a number, infinite, below zero) refuses
// the file at load with the header's line; zero still loads (it never steps).
TEST_F(TextureFile, AnimatedFileWithABadFrameRateIsRefused)
{
    const float rates[] = {std::nanf(""), -1.0f, -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::infinity()};
    TextureFileHeader header = Header(5, 8, 8, 1);
    header.animation = TEXTURE_FILE_ANIMATED;
    header.frames = 2;
    int n = 0;
    for (float rate : rates)
    {
        header.frameRate = rate;
        std::string name = "bad" + std::to_string(n++) + ".t";
        LogCapture log;
        EXPECT_FALSE(Load(name, TFile(header))) << rate;
        EXPECT_TRUE(log.Contains("cant read texture file header : ")) << rate << "\n" << log.Text();
    }
    header.frameRate = 0.0f;
    GENERAL_TEXTURE* still = Load("still.t", TFile(header));
    ASSERT_TRUE(still);
    // A fixed step gives Update a known amount of time, so the check does not depend on the real
    // clock.
    kernel.fixedStepEnabled = true;
    kernel.fixedStep = 0.5f;
    still->Update();
    EXPECT_EQ(still->MainHandle(), still->FrameHandle(0));
}

TEST_F(TextureFile, AnimatedWriterStoresEveryFrame)
{
    TextureFileHeader header = Header(5, 8, 8, 4);
    header.animation = TEXTURE_FILE_ANIMATED;
    header.frames = 2;
    GENERAL_TEXTURE* texture = Load("anim.t", TFile(header));
    ASSERT_TRUE(texture);
    ASSERT_TRUE(texture->SaveAnimatedT(dir.File("one.t").c_str(), 5, true, true, 8.0f));
    // With both flags set only the top level of each frame is stored: 2 * 256 = 512 bytes after
    // the header. With both clear, further down, all four levels come back.
    EXPECT_EQ(FileSize("one.t"), TEXTURE_FILE_HEADER_SIZE + 2u * 8u * 8u * 4u);
    // This overwrites the saved file with an empty one, so it only shows that an empty file is
    // refused.
    GENERAL_TEXTURE* back = Load("one.t", std::string(), 0);
    EXPECT_FALSE(back);
    dir.Write("copy.t", "");
    ASSERT_TRUE(texture->SaveAnimatedT(dir.File("copy.t").c_str(), 5, false, false, 8.0f));
    manager->startMip = 0;
    // Loads through the manager directly, because Load would write its own bytes over the file
    // that SaveAnimatedT has just filled.
    GENERAL_TEXTURE* copy = manager->LoadTexture("copy.t", nullptr, false, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetFrameCount(), 2u);
    EXPECT_EQ(copy->GetLevelCount(), 4u);
    EXPECT_FLOAT_EQ(copy->GetFramesPerSecond(), 8.0f);
    ASSERT_TRUE(copy->SetFrame(1));
    // Frame 1 adds 16 to the fill value, so 17 proves that the second frame was stored and not the
    // first one twice.
    EXPECT_EQ(LevelBytes(copy, 0, 1), (std::vector<uint8_t>{1 + 16}));
    // A texture without frames has nothing to store here, and the writer reports that by returning
    // false.
    GENERAL_TEXTURE* still = Procedural(5, 8, 8, 1);
    EXPECT_FALSE(still->SaveAnimatedT(dir.File("still.t").c_str(), 5, false, false, 8.0f));
}

// The saved file has the bytes of all five levels for six faces, yet loading it gives a cube with
// one level. The size check and the level count pin both halves of that behaviour, so a change to
// either the writer or the loader shows up here.
TEST_F(TextureFile, CubeWrittenWithFiveLevelsReadsBackAsOneLevel)
{
    TextureFileHeader header = Header(5, 16, 16, 5);
    header.kind = TEXTURE_FILE_KIND_CUBE;
    header.frameRate = 0.0f;
    GENERAL_TEXTURE* cube = Load("cube.t", TFile(header));
    ASSERT_TRUE(cube);
    EXPECT_TRUE(cube->IsCube());
    EXPECT_EQ(cube->GetLevelCount(), 5u);
    EXPECT_EQ(cube->GetMemorySize(), 6u * TextureLevelsBytes(5, 5, 16, 16));
    ASSERT_TRUE(cube->SaveCubeT(dir.File("saved.t").c_str()));
    uint32_t all = 0;
    for (uint32_t level = 0; level < 5; ++level)
        all += 6 * StoredLevelBytes(5, 16, 16, level);
    EXPECT_EQ(FileSize("saved.t"), TEXTURE_FILE_HEADER_SIZE + all);
    manager->startMip = 0;
    GENERAL_TEXTURE* back = manager->LoadTexture("saved.t", nullptr, false, false);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->IsCube());
    EXPECT_EQ(back->GetLevelCount(), 1u);
    EXPECT_EQ(back->GetWidth(), 16u);
    for (int face = 0; face < 6; ++face)
    {
        // Each face is extracted before its bytes are read, and its fill value of 1 + face * 16
        // shows that the faces kept their order through saving and loading.
        ASSERT_TRUE(back->ExtractCubeFace(face));
        EXPECT_EQ(LevelBytes(back, 0, 2), (std::vector<uint8_t>(2, uint8_t(1 + face * 16)))) << face;
    }
}

TEST_F(TextureFile, ColourMipDepthShowsEachLevelInItsColour)
{
    kernel.CreateScriptVariable("ColorTextureMipDepth", "int", 1, 0);
    // The variable has to be set before the load and goes back to 0 right after it, so later loads
    // are not coloured.
    kernel.SetIntVar("ColorTextureMipDepth", 1);
    GENERAL_TEXTURE* texture = Load("depth.t", TFile(Header(5, 64, 64, 7)));
    kernel.SetIntVar("ColorTextureMipDepth", 0);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetFormat(), 5u);
    auto* mirror =
        static_cast<IDirect3DTexture9*>(static_cast<IDirect3DBaseTexture9*>(texture->MirrorHandle().GetObject()));
    ASSERT_TRUE(mirror);
    // The coloured copy is the mirror, and it is the one in use for drawing, while the texture
    // keeps format 5.
    EXPECT_EQ(texture->ActiveD3DTexture(), mirror);
    // Level 0 keeps its own texels, filled with 1, and the levels below it turn red, green, blue
    // and then dark blue. For those only the low 24 bits are compared, so the top byte in this
    // table does not matter.
    const uint32_t expected[] = {0x01010101u, 0x05ff0000u, 0x0600ff00u, 0x070000ffu, 0x08000080u, 0x09000080u};
    for (uint32_t level = 0; level < 6; ++level)
    {
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(mirror->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t texel = 0;
        std::memcpy(&texel, locked.pBits, 4);
        mirror->UnlockRect(level);
        if (level == 0)
            EXPECT_EQ(texel, expected[0]);
        else
            EXPECT_EQ(texel & 0x00ffffffu, expected[level] & 0x00ffffffu) << level;
    }
}

TEST_F(TextureFile, FileTexturesReloadAtTheNextBindAfterALoss)
{
    GENERAL_TEXTURE* texture = Load("lost.t", TFile(Header(5, 8, 8, 4)));
    ASSERT_TRUE(texture);
    manager->Process_DeviceLost();
    EXPECT_FALSE(texture->IsMainHandleLive());
    manager->Process_DeviceRestored();
    // The bind is what brings the texture back, by reading the file again. The file must still be
    // in the folder, and level 2 holding 3 shows that the lower levels were refilled too.
    texture->Bind(0);
    ASSERT_TRUE(texture->IsMainHandleLive());
    EXPECT_EQ(LevelBytes(texture, 2, 4), (std::vector<uint8_t>{3, 3, 3, 3}));
    EXPECT_EQ(manager->GetStageTexture(0), texture);
}

// Categories 0 to 3 exist. Setting a start mip for 4 or -1 has no effect and reading one gives 0,
// although SetCurrent still keeps such a number as the current category.
TEST(TextureCategoryTable, StartMipsPerCategoryWithBounds)
{
    TextureCategories::Reset();
    TextureCategories::SetStartMip(0, 1);
    TextureCategories::SetStartMip(3, 2);
    TextureCategories::SetStartMip(4, 7);
    TextureCategories::SetStartMip(-1, 7);
    struct Case
    {
        int32_t category, startMip;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{3, 2}, Case{4, 0}, Case{-1, 0}})
    {
        EXPECT_EQ(TextureCategories::GetStartMip(c.category), c.startMip) << c.category;
        TextureCategories::SetCurrent(c.category);
        EXPECT_EQ(TextureCategories::GetCurrent(), c.category);
        EXPECT_EQ(TextureCategories::GetCurrentStartMip(), c.startMip) << c.category;
    }
    // The table is static and would otherwise carry these start mips into the next test.
    TextureCategories::Reset();
}

// ReadSettings overwrites a category only when its variable exists: dwStartMip2D fills category 0
// and dwStartMip fills category 3. Categories 1 and 2 are given 4 and 5 beforehand to show that a
// missing variable leaves the old value instead of clearing it.
TEST_F(TextureFile, StartMipSettingsFillTheirCategoriesWhenPresent)
{
    TextureCategories::Reset();
    TextureCategories::SetStartMip(2, 5);
    kernel.CreateScriptVariable("dwStartMip2D", "int", 1, 0);
    kernel.SetIntVar("dwStartMip2D", 1);
    kernel.CreateScriptVariable("dwStartMip", "int", 1, 0);
    kernel.SetIntVar("dwStartMip", 3);
    TextureCategories::SetStartMip(1, 4);
    TextureCategories::ReadSettings();
    EXPECT_EQ(TextureCategories::GetStartMip(0), 1);
    EXPECT_EQ(TextureCategories::GetStartMip(1), 4) << "dwStartMipUnits is not set";
    EXPECT_EQ(TextureCategories::GetStartMip(2), 5);
    EXPECT_EQ(TextureCategories::GetStartMip(3), 3);
    TextureCategories::Reset();
}

} // namespace
