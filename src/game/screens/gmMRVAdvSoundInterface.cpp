// The advanced sound options screen ("AdvSoundInterface"): ten sliders for
// the finer sound levels, each acting at once.

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "sound/zp_sound_service.h"

#include <Headers/igui.h>

#include <cstring>

namespace {

constexpr uint32_t kAdvSliderSet = 4006;
constexpr int32_t kAdvSliderMoved = 4008;

// The sliders in id order (1006 is neither filled nor handled): the
// setting each one edits (the unit-sound factors and fGEISVolume are the
// units' registered settings); null for the sound service's ambient
// volume.
struct AdvSlider
{
    int32_t id;
    const char* setting;
    // Read by name with 1.0 when the variable does not exist.
    bool byName;
};
constexpr AdvSlider kAdvSliders[] = {
    {1001, "fMusicVolume", true},
    {1002, "fPersonActionSoundVolume", false},
    {1003, "fPersonFXMagicSoundVolume", false},
    {1004, "fPersonFXSoundVolume", false},
    {1005, "fPersonFXCreatureSoundVolume", false},
    {1007, nullptr, false},
    {1008, "fAmbientTerrainCoeff", true},
    {1009, "fAmbientMapObjectCoeff", true},
    {1010, "fGEISVolume", false},
};

float AdvSetting(const char* name)
{
    float value = 1.0f;
    return ReadFloatSetting(name, value) ? value : 1.0f;
}

class GMMRV_ADV_SOUND_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_ADV_SOUND_INTERFACE() { windowList = &uids; }

    bool Open() override
    {
        if (isOpen || !g_gui)
            return false;
        windows.RemoveAll();
        if (!g_gui->LoadLayoutFile("system\\MRVAdvSoundInterface.rs", &windows, ScreenWindowCallback(*this), 0, 0))
        {
            for (int32_t index : windows)
                g_gui->SendMessageByIndex(index, kWindowClose, 0, 0);
            windows.RemoveAll();
            return false;
        }
        // The same windows by ZPUID, for lookups by window id.
        uids.RemoveAll();
        for (int32_t index : windows)
        {
            ZPUID uid;
            g_gui->GetWindowUid(&uid, index);
            uids.Add(uid);
        }
        for (const AdvSlider& slider : kAdvSliders)
        {
            float value = 1.0f;
            if (!slider.setting)
                value = g_soundService ? g_soundService->GetAmbientVolume() : 1.0f;
            else
                value = AdvSetting(slider.setting);
            g_gui->SendMessageByIdIndexes(&windows, slider.id, kAdvSliderSet, reinterpret_cast<intptr_t>(&value), 0);
        }
        return true;
    }

    void Close() override
    {
        isOpen = false;
        if (g_gui)
            for (int32_t index : windows)
                g_gui->SendMessageByIndex(index, kWindowClose, 0, 0);
        windows.RemoveAll();
        uids.RemoveAll();
    }

    // A slider's move: the value (a float's bits) first, the slider's id
    // second.
    int32_t OnGuiEvent(int32_t, int32_t code, int32_t bits, intptr_t slider) override
    {
        if (code != kAdvSliderMoved)
            return 0;
        float v = 0.0f;
        const uint32_t raw = uint32_t(bits);
        std::memcpy(&v, &raw, sizeof v);
        for (const AdvSlider& entry : kAdvSliders)
        {
            if (entry.id != int32_t(slider))
                continue;
            if (entry.setting)
                WriteFloatSetting(entry.setting, v);
            if (!g_soundService)
                break;
            if (entry.id == 1001)
                g_soundService->SetMusicVolume(v);
            else if (entry.id == 1007)
                g_soundService->SetAmbientVolume(v);
            else if (entry.id == 1008)
                g_soundService->SetAmbientLayerCoeff(0, v);
            else if (entry.id == 1009)
                g_soundService->SetAmbientLayerCoeff(1, v);
            break;
        }
        return 0;
    }

    CDynamicArray<int32_t> windows;
    CDynamicArray<ZPUID> uids;
};

GMMRV_ADV_SOUND_INTERFACE s_advSoundInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_advSoundInterfaceScreenName(s_advSoundInterfaceScreen, "AdvSoundInterface");

} // namespace
