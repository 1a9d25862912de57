// The automatic configuration: graphics quality chosen once from the video
// memory and the physical memory of the machine.

#include "graphics/zp_autoconfig.h"
#include "graphics/zp_graphics.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_sysinfo.h"
#include "platform/window/win_window.h"

namespace {

// Turns the machine's memory figures into one quality level and writes that level's settings
// through g_kernel. AutoConfigure takes the figures from the function held in s_source, reduces
// video and physical memory to megabytes, and uses the resulting level as the column of
// kLevelSettings. A source that returns false leaves the quality settings untouched.
// CheckScreenSizeSettings works apart from this and repairs only an unusable screen size.
bool ReadMachineFigures(AutoConfigFigures& figures)
{
    if (!TakeDisplayMemoryText(ReadDisplayMemoryText(), figures))
        return false;
    figures.physicalMemoryBytes = ReadPhysicalMemoryBytes();
    figures.desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    figures.desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    return true;
}

// AutoConfigure calls this without a null test, so it must hold a function at all times.
AutoConfigSource s_source = ReadMachineFigures;

struct LevelSettings
{
    const char* name;
    // Indexed by the result of AutoConfigLevel, 0 to 3, where 3 belongs to the least memory.
    int32_t values[4];
};

constexpr LevelSettings kLevelSettings[] = {
    {"gGlobalQuality", {1, 2, 3, 4}},
    {"bPostProcessGlow", {1, 1, 0, 0}},
    {"TXShadowMapFrame_X", {2048, 2048, 1024, 0}},
    {"TXShadowMapFrame_Y", {2048, 2048, 1024, 0}},
    {"dwStartMip", {0, 1, 2, 3}},
    {"MRVTextureMipUnits", {0, 1, 2, 3}},
    {"MRVTextureMipTerrain", {0, 1, 2, 3}},
};

} // namespace

void SetAutoConfigSource(AutoConfigSource source)
{
    // Null puts the machine's own reader back, which keeps s_source callable.
    s_source = source ? source : ReadMachineFigures;
}

bool TakeDisplayMemoryText(const std::string& text, AutoConfigFigures& figures)
{
    // No display device told its memory (a software renderer, a virtual
    // display, a driver that keeps it to itself): nothing to judge by, as
    // when the diagnostics list no display device.
    if (text.empty())
        return false;
    figures.displayMemoryText = text;
    return true;
}

uint32_t LeadingMegabytes(const std::string& text)
{
    // Reading stops at the first character that is not a digit: "512 MB" gives 512, while empty
    // text or a leading space gives 0.
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + uint64_t(c - '0');
        // Testing after each digit keeps the 64-bit value from overflowing, however long the
        // number is; 4294967296 already returns the 32-bit maximum.
        if (value > 0xffffffffu)
            return 0xffffffffu;
    }
    return uint32_t(value);
}

int32_t AutoConfigLevel(uint32_t videoMegabytes, uint32_t physicalMegabytes)
{
    int32_t video = videoMegabytes <= 64 ? 3 : videoMegabytes <= 128 ? 2 : videoMegabytes <= 256 ? 1 : 0;
    int32_t physical = physicalMegabytes <= 512 ? 3 : physicalMegabytes <= 1024 ? 2 : 0;
    // The scarcer memory decides: 256 MB of video gives 1, 1024 MB of physical memory gives 2, so
    // the level is 2.
    return video > physical ? video : physical;
}

void ZP_GRAPHICS::AutoConfigure()
{
    if (!g_kernel)
        return;
    int32_t enabled = 0;
    if (!g_kernel->QueryIntVar("gAutoConfig", enabled) || enabled == 0)
        return;
    // Cleared before the figures are read, so a failed reading also uses up the request.
    g_kernel->SetIntVar("gAutoConfig", 0);
    AutoConfigFigures figures;
    if (!s_source(figures))
        return;
    uint32_t video = LeadingMegabytes(figures.displayMemoryText);
    uint64_t physical = figures.physicalMemoryBytes >> 20;
    // Clamped before narrowing, since a plain cast would turn a huge size into a small one.
    int32_t level = AutoConfigLevel(video, physical > 0xffffffffu ? 0xffffffffu : uint32_t(physical));
    g_kernel->SetIntVar("gFullScreen", 0);
    if (figures.desktopWidth != 0 && figures.desktopHeight != 0)
    {
        g_kernel->SetIntVar("gScreenSizeX", figures.desktopWidth);
        g_kernel->SetIntVar("gScreenSizeY", figures.desktopHeight);
    }
    for (const LevelSettings& setting : kLevelSettings)
        g_kernel->SetIntVar(setting.name, setting.values[level]);
}

void CheckScreenSizeSettings()
{
    if (!g_kernel)
        return;
    int32_t width = 0;
    int32_t height = 0;
    if (!g_kernel->QueryIntVar("gScreenSizeX", width) || !g_kernel->QueryIntVar("gScreenSizeY", height))
        return;
    auto inRange = [](int32_t side) { return side >= 1 && side <= kLargestScreenSide; };
    if (inRange(width) && inRange(height))
        return;
    int32_t desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    int32_t desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // The desktop size is taken only when both sides are usable, so a desktop side is never paired
    // with a fallback side.
    bool desktop = inRange(desktopWidth) && inRange(desktopHeight);
    int32_t newWidth = desktop ? desktopWidth : 1024;
    int32_t newHeight = desktop ? desktopHeight : 768;
    LogWarning("Screen size %d x %d (gScreenSizeX, gScreenSizeY) is outside 1 to %d: %d x %d is used", width, height,
               kLargestScreenSide, newWidth, newHeight);
    g_kernel->SetIntVar("gScreenSizeX", newWidth);
    g_kernel->SetIntVar("gScreenSizeY", newHeight);
}
