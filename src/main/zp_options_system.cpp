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
    // The textures are loaded again with the new settings; the device is
    // reset with them after the frame.
    void ReloadTextures() override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Listener().OnOptionsTextureReload();
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->ReloadTextureSettings();
    }
    void RequestReset() override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Listener().OnOptionsDeviceReset();
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->RequestResolutionChange();
    }
    void SetContourAlpha(float) override {}
    void RequestRestart() override { ::RequestRestart(true, 0, nullptr); }
};

ProgramOptionsSystem s_programOptionsSystem;

} // namespace
