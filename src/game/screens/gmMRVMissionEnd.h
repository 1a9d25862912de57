#pragma once
// The mission results screen ("MissionEndInterface"): victory or defeat
// over the background of the winning race, the statistics of the five
// races, and the continue button that leads on to the next campaign
// mission, the campaign selection, the credits or the main menu.

#include "game/core/gmMRVInterface.h"

#include <cstdint>

class GMMRVCORE;

// One flag per campaign mission, read by the achievements.
constexpr int32_t GMMRV_MISSION_FLAG_COUNT = 19;

class GMMRV_MISSION_END_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_MISSION_END_INTERFACE();
    ~GMMRV_MISSION_END_INTERFACE() override;

    bool Open() override;
    void Close() override;
    // Retries an open deferred by a playing video.
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;

    bool OpenWith(bool won);
    ZPUID FindWindowById(int32_t id);

    CDynamicArray<ZPUID> windows;
    bool built = false;
    bool cameraHeld = false;
    // Set: the next click on the toggle shows the details.
    bool detailsToggle = true;
    int32_t missionFlags[GMMRV_MISSION_FLAG_COUNT] = {};
    bool victory = false;
    bool showAchievements = true;
    // The race whose background was chosen at the last open.
    CString backgroundRace;

private:
    void Show(int32_t id, bool shown);
    void CountTerrain(GMMRVCORE& core);
    void FillStatistics(GMMRVCORE& core);
    void ShowBackground(GMMRVCORE& core);
};

// "ll": the victory flag, then the show-achievements flag.
int32_t SFEndMissionMessage(GMMRV_MISSION_END_INTERFACE& screen, MESSAGE& message);
// The continue button's action.
void SfEndMissionContinue(GMMRV_MISSION_END_INTERFACE& screen, GMMRVCORE& core);
// The mission flag of a translated mission id: "empire" 0, "legions" 6,
// "elves" 12, else 0, plus the last character - '1'; -1 outside 0..18.
int32_t MissionFlagIndex(const char* missionText);
// The first background id holding the lower-cased race name; null for none.
const char* ChooseMissionEndBackground(const char* race);
