// The automatic configuration: quality levels from video and physical memory
// and the settings written for each.

#include "graphics/graphics_test_support.h"
#include "graphics/zp_autoconfig.h"

#include "platform/win32/win_sysinfo.h"

using namespace graphics_test;

namespace {

AutoConfigFigures s_figures;
bool s_available = true;

bool TestFigures(AutoConfigFigures& figures)
{
    figures = s_figures;
    return s_available;
}

class AutoConfig : public GraphicsTest
{
protected:
    AutoConfig()
    {
        SetAutoConfigSource(TestFigures);
        s_available = true;
        SetInt("gAutoConfig", 1);
        SetInt("gFullScreen", 1);
    }
    ~AutoConfig() override { SetAutoConfigSource(nullptr); }

    void Run(const char* video, uint32_t physicalMegabytes, int32_t width = 1920, int32_t height = 1080)
    {
        s_figures.displayMemoryText = video;
        s_figures.physicalMemoryBytes = uint64_t(physicalMegabytes) << 20;
        s_figures.desktopWidth = width;
        s_figures.desktopHeight = height;
        ZP_GRAPHICS::AutoConfigure();
    }
    int32_t Get(const char* name) { return kernel.GetIntVar(name, nullptr); }
};

} // namespace

TEST_F(AutoConfig, LevelsAndTheirSettings)
{
    struct Case
    {
        const char* video;
        uint32_t physical;
        int32_t quality, glow, shadow, mip;
    };
    const Case cases[] = {
        {"512.0 MB", 4096, 1, 1, 2048, 0}, {"256 MB", 768, 3, 0, 1024, 2}, {"1024 MB", 1024, 3, 0, 1024, 2},
        {"128 MB", 2048, 3, 0, 1024, 2},   {"200 MB", 2048, 2, 1, 2048, 1}, {"n/a", 8192, 4, 0, 0, 3},
        {"64 MB", 8192, 4, 0, 0, 3},       {"", 512, 4, 0, 0, 3},           {"4096 MB", 1025, 1, 1, 2048, 0},
    };
    for (const Case& c : cases)
    {
        SetInt("gAutoConfig", 1);
        Run(c.video, c.physical);
        EXPECT_EQ(Get("gGlobalQuality"), c.quality) << c.video << " " << c.physical;
        EXPECT_EQ(Get("bPostProcessGlow"), c.glow) << c.video;
        EXPECT_EQ(Get("TXShadowMapFrame_X"), c.shadow) << c.video;
        EXPECT_EQ(Get("TXShadowMapFrame_Y"), c.shadow) << c.video;
        EXPECT_EQ(Get("dwStartMip"), c.mip) << c.video;
        EXPECT_EQ(Get("MRVTextureMipUnits"), c.mip) << c.video;
        EXPECT_EQ(Get("MRVTextureMipTerrain"), c.mip) << c.video;
        EXPECT_EQ(Get("gAutoConfig"), 0);
        EXPECT_EQ(Get("gFullScreen"), 0);
        EXPECT_EQ(Get("gScreenSizeX"), 1920);
    }
}

TEST_F(AutoConfig, RunsOnlyWhileSwitchedOn)
{
    Run("512 MB", 4096);
    EXPECT_EQ(Get("gGlobalQuality"), 1);
    SetInt("gGlobalQuality", 7);
    Run("512 MB", 4096);
    EXPECT_EQ(Get("gGlobalQuality"), 7);
}

TEST_F(AutoConfig, NoDesktopSizeKeepsTheScreenSize)
{
    Run("512 MB", 4096, 0, 1080);
    EXPECT_EQ(Get("gScreenSizeX"), 1024);
    EXPECT_EQ(Get("gScreenSizeY"), 768);
}

TEST_F(AutoConfig, UnavailableFiguresChangeOnlyTheSwitch)
{
    s_available = false;
    Run("512 MB", 4096);
    EXPECT_EQ(Get("gAutoConfig"), 0);
    EXPECT_EQ(Get("gFullScreen"), 1);
    EXPECT_EQ(Get("gGlobalQuality"), 0);
}

TEST(AutoConfigFiguresText, LeadingIntegerAndMemoryFiles)
{
    EXPECT_EQ(LeadingMegabytes("512.0 MB"), 512u);
    EXPECT_EQ(LeadingMegabytes(" 512"), 0u);
    EXPECT_EQ(LeadingMegabytes("99999999999 MB"), 0xffffffffu);
    EXPECT_EQ(ParseMemTotalBytes("MemTotal:       16384256 kB\nMemFree: 1 kB\n"), 16384256ull * 1024);
    EXPECT_EQ(ParseMemTotalBytes("MemFree: 1 kB\n"), 0u);
    EXPECT_EQ(DisplayMemoryTextFromBytes(536870912), "512 MB");
    EXPECT_EQ(DisplayMemoryTextFromBytes(0), "");
}

// A machine whose display device tells no memory (a software renderer, a
// virtual display) is not taken for one with the least: the configuration
// has nothing to judge by and keeps the settings as loaded. Before, the empty
// text counted as 0 MB and every such first run chose the lowest quality.
TEST_F(AutoConfig, NoDisplayMemoryFigureKeepsTheLoadedSettings)
{
    struct Case
    {
        const char* reported;
        bool taken;
        int32_t quality; // gGlobalQuality after the run (0: unchanged)
    };
    const Case cases[] = {{"", false, 0}, {"512 MB", true, 1}, {"64 MB", true, 4}, {"none", true, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reported);
        AutoConfigFigures figures;
        figures.displayMemoryText = "stale";
        EXPECT_EQ(TakeDisplayMemoryText(c.reported, figures), c.taken);
        EXPECT_EQ(figures.displayMemoryText, c.taken ? c.reported : "stale");

        SetInt("gAutoConfig", 1);
        SetInt("gGlobalQuality", 0);
        s_available = TakeDisplayMemoryText(c.reported, s_figures);
        s_figures.physicalMemoryBytes = uint64_t(4096) << 20;
        ZP_GRAPHICS::AutoConfigure();
        EXPECT_EQ(Get("gAutoConfig"), 0);
        EXPECT_EQ(Get("gGlobalQuality"), c.quality);
    }
}
