#pragma once
// The options screen ("OptionsInterface"): the player's settings on five
// pages (video, sound, game, combat, modifications) edited in a record,
// compared with the record taken at opening, written back and applied on
// apply or ok, restored on cancel.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>
#include <memory>
#include <vector>

struct ZP_DISPLAY_MODE;
class GMMRV_MODS_PAGE;

// The settings as the controls show them, in the game's order.
struct OptionsRecord
{
    int32_t resolution = 0;
    int32_t textureDetailA = 0;
    int32_t textureDetailB = 0;
    int32_t shadowQuality = 0;
    int32_t antialiasing = 0;
    float gamma = 0.5f;
    bool fullScreen = true;
    bool verticalSync = true;
    bool waterReflection = true;
    float contourAlpha = 0.6f;
    float musicVolume = 0.5f;
    float soundVolume = 0.5f;
    float voiceVolume = 0.5f;
    float ambientVolume = 0.5f;
    bool unitSounds = true;
    bool noSound = false;
    int32_t musicDecoding = 1;
    bool autoSave = false;
    bool confirmEndTurn = false;
    bool leaderTracking = false;
    bool diagnostics = false;
    bool wheelInversion = false;
    bool unitInfoAutoClose = false;
    bool shortSpellEffects = false;
    int32_t worldMapSpeed = 0;
    int32_t cameraSpeed = 0;
    int32_t difficulty = 0;
    int32_t arenaSpeed = 1;
    int32_t healthBars = 0;
    bool autoCover = true;
    int32_t grid = 1;
    bool cameraAutoTrack = true;
    bool cameraKinematics = true;
    bool arenaPath = true;
    int32_t arenaCameraPreset = 1;

    bool operator==(const OptionsRecord&) const = default;
};

// The tables the record's indexes stand for.
extern const int32_t g_optionsShadowSizes[3];
extern const float g_optionsWorldMapSpeeds[4];
extern const float g_optionsCameraSpeeds[3];
extern const float g_optionsArenaSpeeds[3];

// What the options screen asks of the system: the display's modes and
// antialiasing levels, the display changes it applies at once, and the
// program's restart. The graphics service's and the core's unless replaced
// (the program installs its restart; tests and tools their own).
class OptionsSystem
{
public:
    virtual ~OptionsSystem() = default;
    virtual void GetDisplayModes(std::vector<ZP_DISPLAY_MODE>& modes) = 0;
    virtual void GetAntialiasingLevels(std::vector<int32_t>& levels) = 0;
    virtual void SetGamma(float gamma) = 0;
    virtual void ReloadTextures() = 0;
    virtual void RequestReset() = 0;
    virtual void SetContourAlpha(float alpha) = 0;
    virtual void RequestRestart() = 0;
};
OptionsSystem& GetOptionsSystem();
// Null restores the default one.
void SetOptionsSystem(OptionsSystem* system);

// The settings' values read into the record with their defaults and clamps.
// The difficulty is the running game's when one runs outside the main menu.
void ReadOptionsRecord(OptionsRecord& record, const std::vector<ZP_DISPLAY_MODE>& modes,
                       const std::vector<int32_t>& levels, bool missionRunning, int32_t runningDifficulty);
// The largest level index whose level is at most the value (index 0 at least).
int32_t FindAntialiasingIndex(const std::vector<int32_t>& levels, int32_t value);
// The preset rows 1..4: texture detail A and B, shadow quality, reflection,
// antialiasing value.
void ApplyOptionsPreset(OptionsRecord& record, int32_t preset, const std::vector<int32_t>& levels);
// The first preset row matching the record, 0 (custom) when none does.
int32_t FindOptionsPreset(const OptionsRecord& record, const std::vector<int32_t>& levels);

class GMMRV_OPTIONS_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_OPTIONS_INTERFACE();
    ~GMMRV_OPTIONS_INTERFACE() override;

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

    bool ShowPage(int32_t page);
    // Reads the current page's controls into the record.
    void ReadPage();
    void FillPage();
    void RefreshApplyButton();
    // Writes the record into the settings and applies it.
    void SaveRecord();
    void Cancel();
    // Apply (stay) or ok (apply and close).
    void Apply(bool close);
    // Whether the difficulty may change now (main menu, or no mission).
    bool DifficultyChangeable() const;

    // The screen's state.
    int32_t page = -1;
    int32_t lastPage = 0;
    int32_t pendingQuestion = 0;
    CDynamicArray<ZPUID> windows;
    OptionsRecord record;
    OptionsRecord opening;
    std::vector<ZP_DISPLAY_MODE> modes;
    std::vector<int32_t> levels;
    CString openingMods;
    CString editedMods;
    std::unique_ptr<GMMRV_MODS_PAGE> modsPage;
    bool handling = false;

private:
    bool HandleEvent(int32_t window, int32_t code, int32_t control, intptr_t value);
    void Answer(intptr_t answer);
    void SaveAndClose(bool close);
    // Closes the screen through the core, so its list of open screens
    // follows.
    void Dismiss();
    bool MissionRunning() const;
    int32_t Get(int32_t id);
    void Set(int32_t id, int32_t value);
    bool Checked(int32_t id);
    void Check(int32_t id, bool on);
    float Slider(int32_t id);
    void SetSlider(int32_t id, float value);
    int32_t FirstWindowIndex();
};

// The window ids of the pages' controls and buttons.
constexpr int32_t kOptionsDefaults = 1;
constexpr int32_t kOptionsApply = 2;
constexpr int32_t kOptionsOk = 3;
constexpr int32_t kOptionsCancel = 4;
constexpr int32_t kOptionsPreset = 1001;
constexpr int32_t kOptionsResolution = 1002;
constexpr int32_t kOptionsTextureB = 1003;
constexpr int32_t kOptionsTextureA = 1004;
constexpr int32_t kOptionsShadow = 1005;
constexpr int32_t kOptionsFullScreen = 1006;
constexpr int32_t kOptionsVSync = 1008;
constexpr int32_t kOptionsGamma = 1010;
constexpr int32_t kOptionsAntialiasing = 1011;
constexpr int32_t kOptionsReflection = 1012;
constexpr int32_t kOptionsContour = 1013;
constexpr int32_t kOptionsMusic = 2001;
constexpr int32_t kOptionsSound = 2002;
constexpr int32_t kOptionsVoice = 2003;
constexpr int32_t kOptionsAmbient = 2004;
constexpr int32_t kOptionsUnitSounds = 2005;
constexpr int32_t kOptionsNoSound = 2006;
constexpr int32_t kOptionsMusicDecoding = 2007;
constexpr int32_t kOptionsAutoSave = 3001;
constexpr int32_t kOptionsConfirmEndTurn = 3002;
constexpr int32_t kOptionsLeaderTrack = 3003;
constexpr int32_t kOptionsDiagnostics = 3004;
constexpr int32_t kOptionsWheelInversion = 3005;
constexpr int32_t kOptionsUnitInfoAutoClose = 3007;
constexpr int32_t kOptionsWorldMapSpeed = 3008;
constexpr int32_t kOptionsDifficulty = 3010;
constexpr int32_t kOptionsShortSpellFx = 3011;
constexpr int32_t kOptionsCameraSpeed = 3012;
constexpr int32_t kOptionsArenaSpeed = 4001;
constexpr int32_t kOptionsHealthBars = 4002;
constexpr int32_t kOptionsAutoCover = 4003;
constexpr int32_t kOptionsGrid = 4004;
constexpr int32_t kOptionsCameraAutoTrack = 4005;
constexpr int32_t kOptionsCameraKinematics = 4006;
constexpr int32_t kOptionsArenaPath = 4007;
constexpr int32_t kOptionsArenaCameraPreset = 4008;
