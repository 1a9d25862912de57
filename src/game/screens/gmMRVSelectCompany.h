#pragma once
// The campaign selection ("SelectCompany"): one button per campaign of the
// core's campaign list over the menu scene, the lord type and difficulty
// choices, the camera flights between the campaigns' views, and the start of
// the chosen campaign's first mission.

#include "game/core/gmMRVInterface.h"

#include <cstdint>

class GMMRV_SELECT_COMPANY_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_SELECT_COMPANY_INTERFACE() { windowList = &campaignWindows; }
    ~GMMRV_SELECT_COMPANY_INTERFACE() override = default;

    bool Open() override;
    void Close() override;
    void Update() override;
    void OnEscape() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    void SwitchTo(const char* name) override;

    void StartCampaign();
    void SelectCampaign(int32_t index);
    void SetLordType(int32_t value);
    void SetDifficulty(int32_t value);
    // True when a flight between two campaigns was started.
    bool StartCameraTrack(const char* key, const char* previousKey);

    // The windows of the other layouts (tools look windows up there too).
    const CDynamicArray<ZPUID>& GetSettingsWindows() const { return settingsWindows; }
    const CDynamicArray<ZPUID>& GetStartWindows() const { return startWindows; }

    // The data, in order.
    CDynamicArray<ZPUID> settingsWindows;
    CDynamicArray<ZPUID> campaignWindows;
    CDynamicArray<ZPUID> borderWindows;
    CDynamicArray<ZPUID> startWindows;
    CDynamicArray<ZPUID> campaignButtons;
    ZPUID menuScene;
    ZPUID cameraTrack;
    int32_t selected = -1;
    bool transition = false;
    int32_t lordType = -1;
    int32_t difficulty = 1;

private:
    void ShowSign(int32_t picture, const char* file, int32_t title, const char* titleId, int32_t text,
                  const char* textId);
};
