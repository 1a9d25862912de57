// GL contexts of the gl back end: headless through EGL, and the main window's
// through SDL (offscreen driver), shared by the splash painter.

#include "platform/d3d9/d3d9_gl_probe.h"
#include "platform/offscreen_window.h"
#include "kit/png_image.h"
#include "platform/window/win_window.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// A 4 x 2 bitmap: top row red, green, blue, white; bottom row black.
std::string WriteTestBitmap(const TempDir& folder)
{
    // 24 bits a pixel make 12 bytes of colour in a row of four.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 24, SDL_PIXELFORMAT_RGB24);
    const uint8_t top[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    uint8_t* pixels = static_cast<uint8_t*>(surface->pixels);
    std::memcpy(pixels, top, sizeof top);
    // The second row is found through pitch, since SDL may pad rows beyond their 12 bytes of
    // pixels.
    std::memset(pixels + surface->pitch, 0, 12);
    std::string path = folder.File("splash.bmp");
    SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    return path;
}

} // namespace

TEST(GlContexts, HeadlessContextIsCoreWithUpperLeftClipControl)
{
    std::string error;
    std::shared_ptr<GlContext> context = CreateHeadlessGlContext(error);
    ASSERT_NE(context, nullptr) << error;
    GlContextFacts facts;
    ASSERT_TRUE(DescribeGlContext(context.get(), facts));
    EXPECT_GE(facts.version, 33);
    EXPECT_TRUE(facts.coreProfile);
    EXPECT_TRUE(facts.clipControl);
    EXPECT_FALSE(facts.hasWindow);
    EXPECT_FALSE(facts.swapKeepsDepthStencil);
    // One swap with each value of the flag, and both must be counted.
    SwapGlContext(context.get(), true);
    SwapGlContext(context.get(), false);
    // The facts are a snapshot, so they are fetched again to see the swaps.
    ASSERT_TRUE(DescribeGlContext(context.get(), facts));
    EXPECT_EQ(facts.swaps, 2u) << "headless presents only count";
}

TEST(GlContexts, EachHeadlessContextKeepsItsOwnState)
{
    std::string error;
    std::shared_ptr<GlContext> first = CreateHeadlessGlContext(error);
    std::shared_ptr<GlContext> second = CreateHeadlessGlContext(error);
    ASSERT_NE(first, nullptr) << error;
    ASSERT_NE(second, nullptr) << error;
    // The clear colour is plain per-context state, which makes it a handy marker. Both red values
    // are exact in binary.
    const float quarter[4] = {0.25f, 0.0f, 0.0f, 1.0f};
    const float threeQuarters[4] = {0.75f, 0.0f, 0.0f, 1.0f};
    ASSERT_TRUE(SetGlClearColour(first.get(), quarter));
    // Written after the first context's colour and before that is read back: if the two shared
    // their state, or the call reached the wrong context, the first would now answer 0.75.
    ASSERT_TRUE(SetGlClearColour(second.get(), threeQuarters));
    float colour[4] = {};
    ASSERT_TRUE(GetGlClearColour(first.get(), colour));
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
    // Dropping the last reference destroys the second context, which must not take the first one's
    // state along or leave it unusable.
    second.reset();
    // The first stays usable after the other is gone.
    ASSERT_TRUE(GetGlClearColour(first.get(), colour));
    EXPECT_FLOAT_EQ(colour[0], 0.25f);
}

TEST(GlSplash, BitmapIsPaintedWithTheWindowsOwnContext)
{
    HWND window = OpenOffscreenWindow("Splash Test", "Splash", 64, 32);
    ASSERT_NE(window, nullptr);
    TempDir folder;
    WinBitmap* bitmap = LoadBitmapFile(WriteTestBitmap(folder).c_str());
    ASSERT_NE(bitmap, nullptr);

    // Looking up a context must not make one; the first painting does that.
    EXPECT_EQ(FindWindowGlContext(window), nullptr) << "no context before anything is drawn";
    RECT destination{0, 0, 64, 32};
    RECT source{0, 0, 4, 2};
    ASSERT_TRUE(StretchBitmapToWindow(window, bitmap, destination, source));
    GlContext* context = FindWindowGlContext(window);
    ASSERT_NE(context, nullptr);
    GlContextFacts facts;
    ASSERT_TRUE(DescribeGlContext(context, facts));
    EXPECT_TRUE(facts.hasWindow);
    EXPECT_TRUE(facts.swapKeepsDepthStencil) << "the offscreen driver's window is an EGL pixel buffer";
    // One painting is one swap.
    EXPECT_EQ(facts.swaps, 1u);
    std::string error;
    // Compared by address: acquiring must hand out the existing context, not a second one for the
    // same window.
    EXPECT_EQ(AcquireWindowGlContext(window, error).get(), context) << "a device on the window takes the same one";

    // The shown picture: the top left corner is the bitmap's red pixel, the
    // bottom right one its black row.
    uint8_t topLeft[4] = {};
    // Started at 9 so that a read which writes nothing cannot pass for black.
    uint8_t bottomRight[4] = {9, 9, 9, 9};
    // GL counts rows from the bottom, so the fifth row from the top is 31 - 4 = 27. Each bitmap
    // pixel covers 16 x 16 window pixels: (4, 4) from the top left lies in the red one, and x 60
    // in the fourth column of the black row. Both points lie nearer the window's edge than the
    // centre of their bitmap pixel, so a smoothing stretch mixes in no neighbour.
    ASSERT_TRUE(ReadGlFrontPixel(context, 4, 31 - 4, topLeft));
    ASSERT_TRUE(ReadGlFrontPixel(context, 60, 2, bottomRight));
    EXPECT_EQ(topLeft[0], 255);
    EXPECT_EQ(topLeft[1], 0);
    EXPECT_EQ(topLeft[2], 0);
    EXPECT_EQ(bottomRight[0], 0);
    EXPECT_EQ(bottomRight[1], 0);
    EXPECT_EQ(bottomRight[2], 0);

    DeleteBitmap(bitmap);
    DestroyWindow(window);
    // The handle serves only as a key here; the context pointer from above must not be used any
    // more.
    EXPECT_EQ(FindWindowGlContext(window), nullptr) << "the context goes with its window";
    WinPlatformShutdown();
}

// The sample logo stretched as the game's splash stretches it into a 333 x
// 217 window; the reference is the picture the driver's stretching blit made.
TEST(GlSplash, StretchedLogoMatchesItsReference)
{
    const int width = 333;
    const int height = 217;
    HWND window = OpenOffscreenWindow("Splash Picture", "SplashPicture", width, height);
    ASSERT_NE(window, nullptr);
    WinBitmap* bitmap = LoadBitmapFile((SourceDir() + "/data/logo.bmp").c_str());
    ASSERT_NE(bitmap, nullptr);
    // The picture fills the width and rows 17 to 198, which leaves 17 rows above it and 18 below.
    // The source is a part of the logo, 175 x 96, so both directions are enlarged by about 1.9.
    // The comparison below covers the bare rows too.
    RECT destination{0, 17, 333, 199};
    RECT source{40, 0, 215, 96};
    ASSERT_TRUE(StretchBitmapToWindow(window, bitmap, destination, source));
    GlContext* context = FindWindowGlContext(window);
    ASSERT_NE(context, nullptr);

    PngImage reference;
    std::string error;
    ASSERT_TRUE(ReadPngFile(SourceDir() + "/tests/data/gfx/splash.png", reference, error)) << error;
    // Both sizes must match before the loop, which indexes the reference by the window's width and
    // height.
    ASSERT_EQ(reference.width, uint32_t(width));
    ASSERT_EQ(reference.height, uint32_t(height));
    // The margin covers rounding another Mesa release may move by a step.
    int most = 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            uint8_t shown[4] = {};
            // The reference starts with its top row and GL with the bottom one: y 0 reads GL row
            // 216.
            ASSERT_TRUE(ReadGlFrontPixel(context, x, height - 1 - y, shown));
            const uint8_t* expected = &reference.rgba[(size_t(y) * width + x) * 4];
            // Alpha is compared along with the three colours.
            for (int i = 0; i < 4; ++i)
                most = std::max(most, std::abs(int(shown[i]) - int(expected[i])));
        }
    }
    // This is the largest difference of a single channel anywhere, not an average, so one wrong
    // pixel is enough to fail.
    EXPECT_LE(most, 2);

    DeleteBitmap(bitmap);
    DestroyWindow(window);
    WinPlatformShutdown();
}

TEST(GlSplash, ADeviceOnTheWindowTakesThePaintersContextAndPresentsToIt)
{
    HWND window = OpenOffscreenWindow("Device Test", "Device", 64, 32);
    ASSERT_NE(window, nullptr);
    TempDir folder;
    WinBitmap* bitmap = LoadBitmapFile(WriteTestBitmap(folder).c_str());
    RECT destination{0, 0, 64, 32};
    RECT source{0, 0, 4, 2};
    // Painting first gives the window its context before a device exists, so the device has one to
    // take over.
    ASSERT_TRUE(StretchBitmapToWindow(window, bitmap, destination, source));
    GlContext* painted = FindWindowGlContext(window);
    ASSERT_NE(painted, nullptr);

    // This test chooses the back end by the setting and then calls the plain Direct3DCreate9,
    // where others name the back end in the call.
    SetD3DBackend("gl");
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    // Width and height are left alone on purpose. CreateDevice writes the size and format it chose
    // back into this structure, where they are checked below.
    D3DPRESENT_PARAMETERS parameters;
    parameters.hDeviceWindow = window;
    parameters.BackBufferFormat = D3DFMT_UNKNOWN;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    EXPECT_EQ(parameters.BackBufferWidth, 64u) << "a zero size takes the window's";
    EXPECT_EQ(parameters.BackBufferHeight, 32u);
    EXPECT_EQ(parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(GlContextOfDevice(device), painted);

    GlContextFacts facts;
    ASSERT_TRUE(DescribeGlContext(painted, facts));
    // The painter has swapped already, so the present is measured as a difference.
    unsigned long long before = facts.swaps;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff00ff00, 1.0f, 0);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_TRUE(DescribeGlContext(painted, facts));
    EXPECT_EQ(facts.swaps, before + 1);
    // The frame went to the window: its front buffer is green now.
    uint8_t pixel[4] = {};
    // The whole frame has one colour, so the direction in which rows are counted does not matter
    // here.
    ASSERT_TRUE(ReadGlFrontPixel(painted, 10, 10, pixel));
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);

    device->Release();
    d3d->Release();
    DeleteBitmap(bitmap);
    DestroyWindow(window);
    WinPlatformShutdown();
}

TEST(GlSplash, ADeviceOutlivingItsWindowFailsCallsWithoutCrashing)
{
    HWND window = OpenOffscreenWindow("Short Window", "Short", 32, 32);
    ASSERT_NE(window, nullptr);
    IDirect3D9* d3d = Direct3DCreate9Backend("gl");
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters;
    parameters.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    IDirect3DTexture9* texture = nullptr;
    // Made while the window still exists; a managed texture keeps a copy in system memory.
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);

    // The window takes its GL context along, while the device and the texture live on without one.
    DestroyWindow(window);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    D3DLOCKED_RECT locked;
    // Locking touches only the copy in memory, so it works where Clear and Present are refused.
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK) << "the CPU copy stays";
    EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
    // These releases belong to the test as well: the texture and the device have to go without a
    // context to free their GL objects in.
    texture->Release();
    device->Release();
    d3d->Release();
    WinPlatformShutdown();
}

namespace {

// The hooks are plain functions and get no pointer to data of the test's own, so what they see is
// kept in globals.
int g_cursorImages = 0;
unsigned g_cursorHotX = 0;
uint32_t g_cursorCorner = 0;
// Shows minus hides, so a balanced pair comes back to 0.
int g_cursorShows = 0;

bool CountCursorImage(WinWindow*, const GlCursorImage& image)
{
    ++g_cursorImages;
    g_cursorHotX = image.hotX;
    // Keeps the top left pixel. Its bytes are in the order blue, green, red, alpha, which a
    // little-endian machine reads as 0xAARRGGBB, the form the test writes.
    std::memcpy(&g_cursorCorner, image.bgra, 4);
    return true;
}

void CountCursorShow(WinWindow*, bool show)
{
    g_cursorShows += show ? 1 : -1;
}

} // namespace

TEST(GlSplash, TheColourCursorGoesToTheWindow)
{
    HWND window = OpenOffscreenWindow("Cursor Window", "Cursor", 32, 32);
    ASSERT_NE(window, nullptr);
    // Kept so that the real hooks can be put back at the end; the hooks are shared beyond this
    // test.
    GlCursorHooks saved = GlCursor();
    GlCursorHooks counting;
    counting.setImage = CountCursorImage;
    counting.show = CountCursorShow;
    SetGlCursorHooks(counting);

    IDirect3D9* d3d = Direct3DCreate9Backend("gl");
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS parameters;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device),
              D3D_OK);
    IDirect3DSurface9* image = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 32, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &image, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    image->LockRect(&locked, nullptr, 0);
    // Four different bytes, with alpha at 0x80: swapped channels or a changed alpha would show in
    // the comparison.
    const uint32_t corner = 0x80ff4020;
    std::memcpy(locked.pBits, &corner, 4);
    image->UnlockRect();
    // The image is 32 wide, so 31 is the last valid column and 32 the first one outside.
    EXPECT_EQ(device->SetCursorProperties(32, 0, image), D3DERR_INVALIDCALL) << "hot spot outside the image";
    // The refusal has to come before the hook is called.
    EXPECT_EQ(g_cursorImages, 0);
    ASSERT_EQ(device->SetCursorProperties(5, 7, image), D3D_OK);
    EXPECT_EQ(g_cursorImages, 1);
    EXPECT_EQ(g_cursorHotX, 5u);
    EXPECT_EQ(g_cursorCorner, corner);
    // ShowCursor returns the previous state: FALSE at first, as the cursor starts hidden, then
    // TRUE from this call.
    EXPECT_EQ(device->ShowCursor(TRUE), FALSE);
    EXPECT_EQ(device->ShowCursor(FALSE), TRUE);
    EXPECT_EQ(g_cursorShows, 0) << "shown once, hidden once";

    image->Release();
    device->Release();
    d3d->Release();
    // Put back only after the device is gone, so a cursor call during its release would still
    // reach the counting hooks.
    SetGlCursorHooks(saved);
    DestroyWindow(window);
    WinPlatformShutdown();
}
