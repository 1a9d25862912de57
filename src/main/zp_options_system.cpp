// What the options screen asks of the running program: the display modes
// and antialiasing levels of the graphics service, the gamma ramp set at
// once, and the restart that a changed set of modifications needs.

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVOptions.h"
#include "graphics/zp_graphics.h"
#include "main/zp_startup.h"
#include "platform/window/win_window.h"

#include <cstdio>
#include <cstring>

namespace {

class ProgramOptionsSystem final : public OptionsSystem
{
public:
    ProgramOptionsSystem() { SetOptionsSystem(this); }
    ~ProgramOptionsSystem() override { SetOptionsSystem(nullptr); }

    void GetDisplayModes(std::vector<ZP_DISPLAY_MODE>& modes) override
    {
        modes.clear();
        CDynamicArray<ZP_DISPLAY_MODE> list;
        if (ZP_GRAPHICS* graphics = CoreGraphics(); graphics && graphics->GetDisplayModes(list))
            for (const ZP_DISPLAY_MODE& mode : list)
                modes.push_back(mode);
    }
    void GetAntialiasingLevels(std::vector<int32_t>& levels) override
    {
        levels.clear();
        CDynamicArray<int32_t> list;
        if (ZP_GRAPHICS* graphics = CoreGraphics(); graphics && graphics->GetMultisampleTypes(list))
            for (int32_t level : list)
                levels.push_back(level);
        if (levels.empty())
            levels.push_back(0);
    }
    void SetGamma(float gamma) override
    {
        uint16_t ramp[768];
        BuildGammaRamp(gamma, ramp);
        std::memcpy(ramp + 256, ramp, 256 * sizeof(uint16_t));
        std::memcpy(ramp + 512, ramp, 256 * sizeof(uint16_t));
        SetDeviceGammaRamp(ramp);
    }
    // The graphics service has no texture reload or device reset to ask
    // for yet: the new values take effect at the next start.
    void ReloadTextures() override { Record("ReloadTextures"); }
    void RequestReset() override { Record("RequestReset"); }
    void SetContourAlpha(float) override {}
    void RequestRestart() override { ::RequestRestart(true, 0, nullptr); }

private:
    static void Record(const char* operation)
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Record(operation, "");
    }
};

ProgramOptionsSystem s_programOptionsSystem;

} // namespace
