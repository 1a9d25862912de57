// The headless desktop: SDL's offscreen driver reports a 1024 x 768 display,
// which would cut every larger window; the window layer stands in a desktop
// that holds the size a run asks, and the gl back end lists it as the
// desktop mode.

#include "platform/d3d9/d3d9.h"
#include "platform/window/win_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct DesktopCase
{
    int askedWidth, askedHeight;
    int desktopWidth, desktopHeight;
};

// Sizes asked, each in a run of its own, and the desktop the run offers.
const DesktopCase kDesktopCases[] = {
    {1024, 768, 1920, 1080},   {1280, 1024, 1920, 1080}, {1920, 1080, 1920, 1080},
    {2560, 1440, 2560, 1440},  {1280, 1600, 1920, 1600}, {3840, 720, 3840, 1080},
    {0, 0, 1920, 1080},        {-5, 20000, 1920, 1080},
};

class HeadlessDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ASSERT_TRUE(WinPlatformInit());
        ASSERT_TRUE(IsHeadless());
    }
    void TearDown() override { WinPlatformShutdown(); }

    static std::vector<D3DDISPLAYMODE> GlModes(D3DDISPLAYMODE& desktop)
    {
        std::vector<D3DDISPLAYMODE> modes;
        IDirect3D9* d3d = Direct3DCreate9Backend("gl");
        if (!d3d)
        {
            ADD_FAILURE() << "no gl Direct3D object";
            return modes;
        }
        EXPECT_EQ(d3d->GetAdapterDisplayMode(0, &desktop), D3D_OK);
        UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
        for (UINT i = 0; i < count; ++i)
        {
            D3DDISPLAYMODE mode{};
            EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &mode), D3D_OK);
            modes.push_back(mode);
        }
        d3d->Release();
        return modes;
    }
};

TEST_F(HeadlessDesktop, HoldsTheSizeAskedAndForgetsItWhenTheLayerStops)
{
    for (const DesktopCase& c : kDesktopCases)
    {
        SCOPED_TRACE(std::to_string(c.askedWidth) + " x " + std::to_string(c.askedHeight));
        OfferHeadlessDesktop(c.askedWidth, c.askedHeight);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.desktopWidth);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.desktopHeight);
        // A smaller size asked later keeps the room already made.
        OfferHeadlessDesktop(800, 600);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.desktopWidth);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.desktopHeight);
        WinPlatformShutdown();
        ASSERT_TRUE(WinPlatformInit());
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    }
}

// The gl back end's desktop mode is the stand-in, listed among the modes, so
// a full screen of the size asked needs no other mode; the common sizes stay.
TEST_F(HeadlessDesktop, GlDisplayModesListTheStandInDesktop)
{
    for (const DesktopCase& c : {kDesktopCases[0], kDesktopCases[1], kDesktopCases[3]})
    {
        SCOPED_TRACE(std::to_string(c.askedWidth) + " x " + std::to_string(c.askedHeight));
        OfferHeadlessDesktop(c.askedWidth, c.askedHeight);
        D3DDISPLAYMODE desktop{};
        std::vector<D3DDISPLAYMODE> modes = GlModes(desktop);
        EXPECT_EQ(desktop.Width, UINT(c.desktopWidth));
        EXPECT_EQ(desktop.Height, UINT(c.desktopHeight));
        EXPECT_EQ(desktop.Format, D3DFMT_X8R8G8B8);
        auto listed = [&](UINT width, UINT height) {
            return std::count_if(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
                return m.Width == width && m.Height == height;
            });
        };
        EXPECT_EQ(listed(desktop.Width, desktop.Height), 1);
        EXPECT_EQ(listed(UINT(c.askedWidth), UINT(c.askedHeight)), 1);
        EXPECT_EQ(listed(640, 480), 1);
        EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
            return a.Width != b.Width ? a.Width < b.Width : a.Height < b.Height;
        }));
        WinPlatformShutdown();
        ASSERT_TRUE(WinPlatformInit());
    }
}

} // namespace
