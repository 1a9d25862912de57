// Screenshots: the TGA layout, the numbering that fills gaps and never
// replaces a file, the service writing the back buffer, the "screenshoot"
// action at the end of a frame, and the copies of screen and texture levels.

#include "graphics/draw2d_support.h"

#include "files/zp_io_service.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_texture_manager.h"
#include "kernel/zp_input.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace graphics_test;

namespace {

std::string Bytes(const std::string& path)
{
    return ReadWholeFile(path);
}

// The cast makes bytes above 0x7f compare as 0 to 255 where char is signed. An index past the end
// throws, so a file that is too short fails the test.
uint8_t At(const std::string& bytes, size_t i)
{
    return uint8_t(bytes.at(i));
}

TEST(ScreenshotFile, HeaderThenRowsBottomFirst)
{
    TempDir dir;
    // WriteScreenshotFile() takes no folder and writes to the current one, so the tests move into
    // a temporary folder first and check that this worked.
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    // 3 x 2 pixels in rows of 16 bytes (padding after each row).
    uint8_t image[2][16];
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 16; ++i)
            image[y][i] = uint8_t(y * 100 + i);
    char name[32];
    // The arguments after the image are the row pitch in bytes, the width and the height. The name
    // is returned through the last one.
    ASSERT_TRUE(WriteScreenshotFile(&image[0][0], 16, 3, 2, name));
    EXPECT_STREQ(name, "shot_0000.tga");
    std::string bytes = Bytes(dir.File("shot_0000.tga"));
    ASSERT_EQ(bytes.size(), 18u + 3 * 2 * 4);
    // Uncompressed true colour (type 2), width and height as 16-bit values with the low byte
    // first, 32 bits a pixel. The last byte, 0, puts the origin at the bottom left, which is why
    // the rows are stored bottom first.
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 32, 0};
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(At(bytes, i), header[i]) << "header byte " << i;
    // Three pixels make 12 bytes, so the second row starts at 18 + 12 = 30. The file starts with
    // 100 to 111 from image row 1, then 0 to 11 from row 0; the 4 padding bytes of each row are
    // left out.
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(At(bytes, 18 + i), image[1][i]) << "first row is the bottom row, byte " << i;
        EXPECT_EQ(At(bytes, 30 + i), image[0][i]) << "second row is the top row, byte " << i;
    }
}

TEST(ScreenshotFile, NumberingFillsTheFirstGap)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    dir.Write("shot_0000.tga", "first");
    dir.Write("shot_0002.tga", "third");
    uint8_t pixel[4] = {1, 2, 3, 4};
    char name[32];
    ASSERT_TRUE(WriteScreenshotFile(pixel, 4, 1, 1, name));
    EXPECT_STREQ(name, "shot_0001.tga");
    // The gap at 1 is filled now and 2 was there from the start, so the next free number is 3. The
    // number is searched from the files present, not counted on from the last one.
    ASSERT_TRUE(WriteScreenshotFile(pixel, 4, 1, 1, name));
    EXPECT_STREQ(name, "shot_0003.tga");
    EXPECT_EQ(Bytes(dir.File("shot_0000.tga")), "first");
    EXPECT_EQ(Bytes(dir.File("shot_0002.tga")), "third");
}

TEST(ScreenshotFile, LinkInTheWayIsNeitherFollowedNorReplaced)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    std::string kept = dir.Write("kept.txt", "precious");
    ASSERT_EQ(symlink(kept.c_str(), dir.File("shot_0000.tga").c_str()), 0);
    // A link whose target does not exist. A check that follows links would take this name for
    // free, and writing through it would create the file "missing". The name has to count as
    // taken, as does the link to an existing file.
    ASSERT_EQ(symlink(dir.File("missing").c_str(), dir.File("shot_0001.tga").c_str()), 0);
    uint8_t pixel[4] = {1, 2, 3, 4};
    char name[32];
    ASSERT_TRUE(WriteScreenshotFile(pixel, 4, 1, 1, name));
    EXPECT_STREQ(name, "shot_0002.tga");
    EXPECT_EQ(Bytes(kept), "precious");
    EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(ScreenshotFile, AllNumbersTakenWritesNothing)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    // Four digits give the names 0000 to 9999; here each is taken by an empty file.
    for (int n = 0; n < 10000; ++n)
    {
        char file[32];
        std::snprintf(file, sizeof file, "shot_%04d.tga", n);
        FILE* f = std::fopen(file, "wb");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    LogCapture log;
    uint8_t pixel[4] = {1, 2, 3, 4};
    char name[32] = "unchanged";
    EXPECT_FALSE(WriteScreenshotFile(pixel, 4, 1, 1, name));
    EXPECT_TRUE(log.Contains("ERROR: zp_graphics, "));
    // On failure the name is emptied, so a caller cannot mistake an old name for a new picture.
    EXPECT_STREQ(name, "");
    EXPECT_EQ(std::filesystem::file_size(dir.File("shot_9999.tga")), 0u);
}

// A disk that fills up half-way: the failure is told and no cut picture is
// left for the next screenshot to count as taken.
TEST(ScreenshotFile, AFullDiskLeavesNoCutFile)
{
    TempDir dir;
    WorkingFolder here(dir.Path());
    ASSERT_TRUE(here.Ok());
    std::vector<uint8_t> image(64 * 64 * 4, 0x5a);
    LogCapture log;
    char name[32] = "unchanged";
    {
        // The picture needs 18 + 64 * 64 * 4 = 16402 bytes, so the limit of 1000 is hit after the
        // file has been started. The block ends the limit before the second attempt.
        FileSizeLimit full(1000);
        ASSERT_TRUE(full.IsSet());
        EXPECT_FALSE(WriteScreenshotFile(image.data(), 64 * 4, 64, 64, name));
    }
    EXPECT_STREQ(name, "");
    EXPECT_TRUE(log.Contains("[EE] Screenshot \"shot_0000.tga\" not written: the disk is full or the file too large"))
        << log.Text();
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot_0000.tga")));
    // The same call succeeds once there is room and gets number 0 again, which shows that the
    // failed attempt did not use it up.
    ASSERT_TRUE(WriteScreenshotFile(image.data(), 64 * 4, 64, 64, name));
    EXPECT_STREQ(name, "shot_0000.tga");
}

class Screenshot : public NullServiceTest
{
protected:
    // The folder is declared before the working folder built on its path. Members are set up in
    // that order and destroyed in reverse, so the old working folder is restored before the
    // temporary one goes.
    Screenshot() : here(dir.Path()) {}
    TempDir dir;
    WorkingFolder here;
};

TEST_F(Screenshot, ServiceWritesTheBackBufferBottomRowFirst)
{
    ASSERT_TRUE(here.Ok());
    Start();
    graphics->Clear(D3DCLEAR_TARGET, 0xffff0000u, 1.0f, 0, nullptr);
    // Covers just the last of the 768 rows, so a picture written top row first would begin with
    // red.
    const RECT bottom{0, 767, 1024, 768};
    graphics->Clear(D3DCLEAR_TARGET, 0xff00ff00u, 1.0f, 0, &bottom);
    EXPECT_STREQ(graphics->TakeScreenshotNow(), "shot_0000.tga");
    std::string bytes = Bytes(dir.File("shot_0000.tga"));
    ASSERT_EQ(bytes.size(), 18u + 1024u * 768u * 4u);
    // 1024 is 0x0400 and 768 is 0x0300, stored with the low byte first.
    EXPECT_EQ(At(bytes, 12), 0x00);
    EXPECT_EQ(At(bytes, 13), 0x04);
    EXPECT_EQ(At(bytes, 14), 0x00);
    EXPECT_EQ(At(bytes, 15), 0x03);
    // Blue, green, red: the first row is green, the next red.
    EXPECT_EQ(At(bytes, 18), 0x00);
    EXPECT_EQ(At(bytes, 19), 0xff);
    EXPECT_EQ(At(bytes, 20), 0x00);
    // Start of the second stored row: the header and one row of 1024 pixels, 18 + 4096 = 4114.
    size_t second = 18 + 1024 * 4;
    EXPECT_EQ(At(bytes, second + 1), 0x00);
    EXPECT_EQ(At(bytes, second + 2), 0xff);
    EXPECT_STREQ(graphics->TakeScreenshotNow(), "shot_0001.tga");
}

// F9 as the platform reports it.
bool s_f9Down = false;
// Answers for the F9 key code 0x78 alone. The top bit of the result means "held down", as in the
// Windows key state calls.
int16_t F9KeyState(int32_t key)
{
    return key == 0x78 && s_f9Down ? int16_t(0x8000) : 0;
}
bool ShotNotSwapped()
{
    return false;
}
void AtOrigin(int32_t& x, int32_t& y)
{
    x = 0;
    y = 0;
}
const InputDevice kKeys{&F9KeyState, &ShotNotSwapped, &AtOrigin, &AtOrigin};

TEST_F(Screenshot, ReleasingTheScreenshootActionWritesOneFileAtTheEndOfTheFrame)
{
    ASSERT_TRUE(here.Ok());
    ZP_INPUT input;
    ScopedGlobal<ZP_INPUT> useInput(g_input, &input);
    // The flag and the input device are global, so the test puts the flag back and removes the
    // device at its end for the sake of later tests.
    bool wasActive = g_processFlags.windowActive;
    g_processFlags.windowActive = true;
    SetInputDevice(&kKeys);
    Start();
    // One frame of the program: the key state is polled first, so that the two processing steps
    // after it see this frame's input.
    auto frame = [&](bool down) {
        s_f9Down = down;
        input.Poll();
        graphics->Process(1);
        graphics->Process(2);
    };
    frame(true);
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot_0000.tga")));
    frame(true);
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot_0000.tga")));
    // The press and the held key wrote nothing; letting go triggers the picture. The further frame
    // with the key up must not write a second one.
    frame(false);
    EXPECT_TRUE(std::filesystem::exists(dir.File("shot_0000.tga")));
    frame(false);
    EXPECT_FALSE(std::filesystem::exists(dir.File("shot_0001.tga")));
    SetInputDevice(nullptr);
    g_processFlags.windowActive = wasActive;
}

TEST_F(Screenshot, ScreenCopyIsATextureOfTheAskedSize)
{
    ASSERT_TRUE(here.Ok());
    Start();
    // A size of 0 stands for the size of the screen. The caller owns the returned texture and
    // releases it.
    GENERAL_TEXTURE* whole = graphics->CopyScreenToTexture(0, 0);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->GetWidth(), 1024u);
    EXPECT_EQ(whole->GetHeight(), 768u);
    EXPECT_EQ(Count("StretchRect("), 1u);
    whole->Release();
    GENERAL_TEXTURE* small = graphics->CopyScreenToTexture(64, 32);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetWidth(), 64u);
    small->Release();
}

// The texel at (x, y) of level 0 of the texture's main texture.
uint32_t Texel(GENERAL_TEXTURE* texture, uint32_t x, uint32_t y)
{
    auto* main =
        static_cast<IDirect3DTexture9*>(static_cast<IDirect3DBaseTexture9*>(texture->MainHandle().GetObject()));
    D3DLOCKED_RECT locked{};
    if (!main || FAILED(main->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)))
        return 0xdeadbeefu;
    uint32_t texel = 0;
    // Rows are found through the pitch, which may be larger than the width times 4.
    std::memcpy(&texel, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch) + x * 4u, 4);
    main->UnlockRect(0);
    return texel;
}

TEST_F(Screenshot, ScreenSavedAsTextureFileReadsBackWithItsSizeAndPixels)
{
    ASSERT_TRUE(here.Ok());
    ZP_IO_SERVICE files(dir.Path().c_str());
    // Points the global file service at the working folder, so that the loader finds the file the
    // screenshot code has just written.
    ScopedGlobal<ZP_IO_SERVICE> useFiles(g_ioService, &files);
    Start();
    // Red above, green in the bottom half, a blue block in the top left.
    graphics->Clear(D3DCLEAR_TARGET, 0xffff0000u, 1.0f, 0, nullptr);
    const RECT bottom{0, 384, 1024, 768};
    graphics->Clear(D3DCLEAR_TARGET, 0xff00ff00u, 1.0f, 0, &bottom);
    const RECT corner{0, 0, 256, 192};
    graphics->Clear(D3DCLEAR_TARGET, 0xff0000ffu, 1.0f, 0, &corner);
    struct Case
    {
        int32_t width, height;
        uint32_t expectWidth, expectHeight;
    };
    // The first case asks for size 0 and expects the full screen, the second has the picture
    // scaled down to 64 x 32.
    const Case cases[] = {{0, 0, 1024, 768}, {64, 32, 64, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        std::string name = "screen" + std::to_string(c.width) + ".t";
        ASSERT_TRUE(graphics->SaveScreenToTextureFile(c.width, c.height, name.c_str()));
        ASSERT_TRUE(std::filesystem::exists(dir.File(name)));
        GENERAL_TEXTURE* back = graphics->GetTextureManager()->LoadTexture(name.c_str(), nullptr, false, false);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetWidth(), c.expectWidth);
        EXPECT_EQ(back->GetHeight(), c.expectHeight);
        EXPECT_EQ(back->GetFormat(), 4u);
        uint32_t w = c.expectWidth;
        uint32_t h = c.expectHeight;
        // The mask drops the alpha byte and compares colour alone. The blue block covers a quarter
        // of the width and height, so at 64 x 32 it ends at texel (15, 7). The samples on both
        // sides of its edges would show a flipped, shifted or blurred copy.
        EXPECT_EQ(Texel(back, 0, 0) & 0x00ffffffu, 0x0000ffu);
        EXPECT_EQ(Texel(back, w / 4 - 1, h / 4 - 1) & 0x00ffffffu, 0x0000ffu);
        EXPECT_EQ(Texel(back, w / 4, 0) & 0x00ffffffu, 0xff0000u);
        EXPECT_EQ(Texel(back, w - 1, h / 2 - 1) & 0x00ffffffu, 0xff0000u);
        EXPECT_EQ(Texel(back, 0, h / 2) & 0x00ffffffu, 0x00ff00u);
        EXPECT_EQ(Texel(back, w - 1, h - 1) & 0x00ffffffu, 0x00ff00u);
        back->Release();
    }
    EXPECT_FALSE(graphics->SaveScreenToTextureFile(0, 0, nullptr));
}

TEST_F(Screenshot, TextureLevelsNeedTwoTextures)
{
    ASSERT_TRUE(here.Ok());
    Start();
    GENERAL_TEXTURE* source = graphics->CreateTexture(4, 16, 16, 1, true, false, false, false);
    // GetRenderTargetData() copies from a render target into system memory, so the two textures
    // are created with different flags.
    GENERAL_TEXTURE* destination = graphics->CreateTexture(4, 16, 16, 1, false, false, true, false);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    EXPECT_FALSE(graphics->CopyTextureLevels(nullptr, source));
    EXPECT_FALSE(graphics->CopyTextureLevels(destination, nullptr));
    Controls().ClearTrace();
    // The destination comes first. The textures have one level, so one device copy is expected.
    EXPECT_TRUE(graphics->CopyTextureLevels(destination, source));
    EXPECT_EQ(Count("GetRenderTargetData() = D3D_OK"), 1u);
    source->Release();
    destination->Release();
}

} // namespace
