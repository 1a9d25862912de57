// The options screen ("OptionsInterface").

#include "game/screens/gmMRVOptions.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVModsPage.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "sound/zp_sound_service.h"

#include <Headers/igui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

// Moves the player's settings between the named settings, an OptionsRecord and the controls of the
// one page that is loaded. Open reads the record and keeps a copy in opening; FillPage puts the
// record into the controls and ReadPage takes it back before the windows go. OnGuiEvent passes
// events to HandleEvent, which previews gamma and volumes, changes pages or starts Apply and
// Cancel. Apply may stop at a question, held in pendingQuestion until Answer resumes it.
// SaveRecord stores and applies the record, using its differences from opening to decide on a
// texture reload or device reset.
const int32_t g_optionsShadowSizes[3] = {2048, 1024, 0};
// The position is what the record holds and also the line in kListItems (x1, x2, x4, x16), so the
// two tables must change together. The values have to ascend, because ReadOptionsRecord keeps the
// last one that fits.
const float g_optionsWorldMapSpeeds[4] = {1.0f, 2.0f, 4.0f, 16.0f};
const float g_optionsCameraSpeeds[3] = {1.0f, 2.0f, 4.0f};
const float g_optionsArenaSpeeds[3] = {1.0f, 1.5f, 2.0f};

namespace {

// These numbers are messages sent to controls, except kOptListChanged, kOptSliderMoved and
// kOptPresetChosen, which arrive as event codes in HandleEvent. They are a separate range from the
// control ids, so 1002 can be both a message here and the id of the resolution list.
constexpr uint32_t kOptListAdd = 1000;
constexpr uint32_t kOptListSelected = 1002;
constexpr uint32_t kOptListClear = 1008;
constexpr uint32_t kOptListSelect = 1011;
constexpr uint32_t kOptListUnselect = 1031;
constexpr uint32_t kOptListChanged = 1023;
constexpr uint32_t kOptCheckGet = 4001;
constexpr uint32_t kOptCheckSet = 4002;
constexpr uint32_t kOptSliderSet = 4006;
constexpr uint32_t kOptSliderGet = 4007;
constexpr uint32_t kOptSliderMoved = 4008;
constexpr uint32_t kOptPresetChosen = 1508;
constexpr int32_t kOptPageButton = 1000;

// Indexed by the page number 0 to 4, the same number that ReadPage and FillPage switch on.
const char* const kOptionsLayouts[5] = {
    "system\\MRVOptionsInterface_Video.rs",  "system\\MRVOptionsInterface_Sound.rs",
    "system\\MRVOptionsInterface_Game.rs",   "system\\MRVOptionsInterface_Combat.rs",
    "system\\MRVOptionsInterface_Modifications.rs",
};

// The preset rows 1..4: A, B, shadow, reflection, antialiasing value.
struct OptionsPresetRow
{
    // Indexes as the record holds them; shadow is a position in g_optionsShadowSizes, so 2 stands
    // for size 0.
    int32_t a, b, shadow;
    bool reflection;
    // A level, not an index as in the record. The list of levels depends on the display, so
    // FindAntialiasingIndex converts it at each use.
    int32_t antialiasing;
};
constexpr OptionsPresetRow kPresets[4] = {
    {0, 0, 0, true, 4}, {1, 1, 0, true, 2}, {2, 2, 1, false, 0}, {3, 3, 2, false, 0}};

// The item texts of the fixed lists, by window id.
struct OptionsListItems
{
    int32_t id;
    // The place of a text is the value stored in the record, so reordering the texts changes what
    // a choice means. Null places are skipped by FillPage.
    const char* items[5];
};
// The resolution and antialiasing lists are not here, because their lines come from the display;
// FillPage builds them on page 0.
constexpr OptionsListItems kListItems[] = {
    {kOptionsPreset, {"opt_custom", "opt_preset_1", "opt_preset_2", "opt_preset_3", "opt_preset_4"}},
    {kOptionsTextureA, {"opt_detail_0", "opt_detail_1", "opt_detail_2", "opt_detail_3", nullptr}},
    {kOptionsTextureB, {"opt_detail_0", "opt_detail_1", "opt_detail_2", "opt_detail_3", nullptr}},
    {kOptionsShadow, {"opt_shadow_0", "opt_shadow_1", "opt_shadow_2", nullptr, nullptr}},
    {kOptionsMusicDecoding, {"opt_music_0", "opt_music_1", nullptr, nullptr, nullptr}},
    {kOptionsWorldMapSpeed, {"x1", "x2", "x4", "x16", nullptr}},
    {kOptionsCameraSpeed, {"x1", "x2", "x4", nullptr, nullptr}},
    {kOptionsDifficulty, {"opt_difficulty_0", "opt_difficulty_1", "opt_difficulty_2", nullptr, nullptr}},
    {kOptionsArenaSpeed, {"x1", "x1.5", "x2", nullptr, nullptr}},
    {kOptionsHealthBars, {"opt_bars_0", "opt_bars_1", "opt_bars_2", nullptr, nullptr}},
    {kOptionsGrid, {"opt_grid_0", "opt_grid_1", "opt_grid_2", nullptr, nullptr}},
    {kOptionsArenaCameraPreset, {"opt_camera_0", "opt_camera_1", "opt_camera_2", nullptr, nullptr}},
};

int32_t IntSetting(const char* name, int32_t fallback)
{
    // The 0 is only a start value: the fallback is returned when the read fails, so a stored 0
    // stays distinct from a missing setting.
    int32_t value = 0;
    return ReadIntSetting(name, value) ? value : fallback;
}

float FloatSetting(const char* name, float fallback)
{
    float value = 0.0f;
    return ReadFloatSetting(name, value) ? value : fallback;
}

float Clamp01(float value)
{
    // NaN is caught first because clamp's comparisons are false for it and would let it through. A
    // NaN in the record would also never equal its copy in opening, so Apply would stay enabled.
    // For other values, 1.7 gives 1 and -0.2 gives 0.
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
}

// A setting written by name; a setting no library declared becomes a
// variable of the kernel, so that the user settings keep it.
void WriteInt(const char* name, int32_t value)
{
    // Without a kernel the value is dropped here if no declared setting took it.
    if (WriteIntSetting(name, value) || !g_kernel)
        return;
    g_kernel->CreateScriptVariable(name, "int", 1, 0);
    g_kernel->SetIntVar(name, value);
}

void WriteFloat(const char* name, float value)
{
    if (WriteFloatSetting(name, value) || !g_kernel)
        return;
    g_kernel->CreateScriptVariable(name, "float", 1, 0);
    g_kernel->SetFloatVar(name, value);
}

// The graphics service's display, texture reload and device reset; the
// gamma and the contour alpha are only told to the core's listener (the
// program's options system sets the gamma ramp).
class DefaultOptionsSystem final : public OptionsSystem
{
public:
    void GetDisplayModes(std::vector<ZP_DISPLAY_MODE>& modes) override
    {
        // Cleared first, so that a missing graphics service or a failed query leaves an empty list
        // and not the modes of an earlier call. SaveRecord then leaves the stored screen size
        // alone.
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
        // Guarantees one entry; FillPage shows level 0 as the "off" line.
        if (levels.empty())
            levels.push_back(0);
    }
    void SetGamma(float gamma) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Listener().OnOptionsGamma(gamma);
    }
    void ReloadTextures() override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Listener().OnOptionsTextureReload();
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->ReloadTextureSettings();
    }
    // The device is reset with the new settings after the frame.
    void RequestReset() override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Listener().OnOptionsDeviceReset();
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->RequestResolutionChange();
    }
    void SetContourAlpha(float alpha) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Listener().OnOptionsContourAlpha(alpha);
    }
    void RequestRestart() override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Listener().OnOptionsRestart();
        // This default only tells the listener and ends the program; starting it again is up to a
        // system installed with SetOptionsSystem.
        if (g_kernel)
            g_kernel->Quit();
    }
};

DefaultOptionsSystem s_defaultOptionsSystem;
// Never null: it starts at the default and SetOptionsSystem turns null back into it, so
// GetOptionsSystem can dereference it without a test.
OptionsSystem* s_optionsSystem = &s_defaultOptionsSystem;

} // namespace

OptionsSystem& GetOptionsSystem()
{
    return *s_optionsSystem;
}

// Only the pointer is kept. The caller remains the owner and has to restore the default with null
// before its own system is destroyed.
void SetOptionsSystem(OptionsSystem* system)
{
    s_optionsSystem = system ? system : &s_defaultOptionsSystem;
}

// Walks down from the last level until one is not above the value, so the levels must ascend. With
// levels 0, 2, 4 and 8, a value of 4 gives index 2 and a value of 3 gives index 1. An empty list
// starts at -1 and returns 0, so callers must still check the index against the list before using
// it, as SaveRecord does.
int32_t FindAntialiasingIndex(const std::vector<int32_t>& levels, int32_t value)
{
    int32_t index = int32_t(levels.size()) - 1;
    while (index > 0 && levels[size_t(index)] > value)
        --index;
    return std::max(index, 0);
}

// The modes and levels passed in must be the lists the controls will show, because resolution and
// antialiasing are stored as positions in them. The record is reset first, so nothing of an
// earlier opening remains.
void ReadOptionsRecord(OptionsRecord& r, const std::vector<ZP_DISPLAY_MODE>& modes,
                       const std::vector<int32_t>& levels, bool missionRunning, int32_t runningDifficulty)
{
    r = OptionsRecord();
    const int32_t width = IntSetting("gScreenSizeX", 1024), height = IntSetting("gScreenSizeY", 768);
    // The last mode stands when no size matches. With 800x600, 1024x768 and 1280x1024, a stored
    // 1024x768 gives 1 and a stored 1000x700 gives 2. If a size occurs twice, the first one wins.
    r.resolution = std::max(int32_t(modes.size()) - 1, 0);
    for (size_t i = 0; i < modes.size(); ++i)
        if (int32_t(modes[i].width) == width && int32_t(modes[i].height) == height)
        {
            r.resolution = int32_t(i);
            break;
        }
    r.antialiasing = FindAntialiasingIndex(levels, IntSetting("AntialiasingMode", 0));
    r.textureDetailA = std::clamp(IntSetting("dwStartMipUnits", 0), 0, 3);
    r.textureDetailB = std::clamp(IntSetting("dwStartMip", 0), 0, 3);
    const int32_t shadowX = IntSetting("TXShadowMapFrame_X", 2048), shadowY = IntSetting("TXShadowMapFrame_Y", 2048);
    // Both sides have to equal the same entry: 1024 by 1024 gives 1, while 1024 by 2048 matches
    // none and stays at 0.
    r.shadowQuality = 0;
    for (int32_t i = 0; i < 3; ++i)
        if (g_optionsShadowSizes[i] == shadowX && g_optionsShadowSizes[i] == shadowY)
        {
            r.shadowQuality = i;
            break;
        }
    r.fullScreen = IntSetting("gFullScreen", 1) != 0;
    r.verticalSync = IntSetting("gVSync", 1) != 0;
    r.waterReflection = IntSetting("RealWaterReflection", 1) != 0;
    r.gamma = Clamp01(FloatSetting("fGamma", 0.5f));
    r.contourAlpha = Clamp01(FloatSetting("ContourAlpha", 0.6f));
    r.musicVolume = Clamp01(FloatSetting("fMusicVolume", 0.5f));
    r.soundVolume = Clamp01(FloatSetting("fSoundVolume", 0.5f));
    r.voiceVolume = Clamp01(FloatSetting("fVoiceVolume", 0.5f));
    r.ambientVolume = Clamp01(FloatSetting("fAmbientVolume", 0.5f));
    r.unitSounds = IntSetting("bUnitsSound", 1) != 0;
    r.noSound = IntSetting("bNoSound", 0) != 0;
    r.musicDecoding = IntSetting("lMusicDecodeMode", 1);
    r.autoSave = IntSetting("bAutoSave", 0) != 0;
    r.confirmEndTurn = IntSetting("bConfirmEndTurn", 0) != 0;
    r.leaderTracking = IntSetting("bAllowPlayerLeaderTrack", 0) != 0;
    r.diagnostics = IntSetting("bDiagnostic", 0) != 0;
    r.wheelInversion = IntSetting("bWheelInversion", 0) != 0;
    r.unitInfoAutoClose = IntSetting("bUnitInfoAutoclose", 0) != 0;
    r.shortSpellEffects = IntSetting("bSpellShortFX", 0) != 0;
    const float mapSpeed = FloatSetting("fWorldmapRunSpeed", 1.0f);
    // Takes the last speed that does not exceed the setting by more than 0.1. A setting of 3.0
    // passes 0.9 and 1.9 but not 3.9, so it gives index 1 (x2); anything below 0.9 stays at 0.
    r.worldMapSpeed = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (g_optionsWorldMapSpeeds[i] - 0.1f <= mapSpeed)
            r.worldMapSpeed = i;
    const float cameraSpeed = FloatSetting("CameraSpeedFactor", 1.0f);
    r.cameraSpeed = 0;
    for (int32_t i = 0; i < 3; ++i)
        if (g_optionsCameraSpeeds[i] - 0.1f <= cameraSpeed)
            r.cameraSpeed = i;
    // A running mission shows its own difficulty in place of the stored one.
    if (missionRunning)
        r.difficulty = runningDifficulty;
    else
    {
        const int32_t level = IntSetting("iDifficultyLevel", 0);
        // A level out of range falls back to 0 and not to the nearest: 5 gives 0, not 2.
        r.difficulty = level >= 0 && level <= 2 ? level : 0;
    }
    const float arenaSpeed = FloatSetting("fArenaTimeScale", 1.0f);
    // Unlike the two speeds above, this one needs an entry within 0.1. A setting of 1.0 gives
    // index 0, but 1.2 is 0.2 away from 1.0 and 0.3 away from 1.5, so it keeps the start value 1
    // (x1.5).
    r.arenaSpeed = 1;
    for (int32_t i = 0; i < 3; ++i)
        if (std::fabs(g_optionsArenaSpeeds[i] - arenaSpeed) <= 0.1f)
        {
            r.arenaSpeed = i;
            break;
        }
    r.healthBars = std::clamp(IntSetting("ShowHealthBar", 0), 0, 2);
    r.autoCover = IntSetting("ShowAutoCover", 1) != 0;
    r.grid = IntSetting("ShowGrid", 1);
    r.cameraAutoTrack = IntSetting("CameraAutoTrack", 1) != 0;
    r.cameraKinematics = IntSetting("CameraKinemat", 1) != 0;
    r.arenaPath = IntSetting("ShowArenaPath", 1) != 0;
    r.arenaCameraPreset = IntSetting("ArenaCameraPreset", 1);
}

// Changes the row's five fields and leaves the rest of the record alone. Preset 0, the custom
// line, and numbers beyond 4 change nothing.
void ApplyOptionsPreset(OptionsRecord& record, int32_t preset, const std::vector<int32_t>& levels)
{
    if (preset < 1 || preset > 4)
        return;
    const OptionsPresetRow& row = kPresets[preset - 1];
    record.textureDetailA = row.a;
    record.textureDetailB = row.b;
    record.shadowQuality = row.shadow;
    record.waterReflection = row.reflection;
    record.antialiasing = FindAntialiasingIndex(levels, row.antialiasing);
}

// Converts each row's antialiasing with the same levels as ApplyOptionsPreset, so an applied
// preset is recognised even where the display lacks its level. With levels 0 and 2, preset 1 asks
// for 4 and gets index 1, and the same conversion here gives 1 again.
int32_t FindOptionsPreset(const OptionsRecord& record, const std::vector<int32_t>& levels)
{
    for (int32_t preset = 1; preset <= 4; ++preset)
    {
        const OptionsPresetRow& row = kPresets[preset - 1];
        if (record.textureDetailA == row.a && record.textureDetailB == row.b && record.shadowQuality == row.shadow &&
            record.waterReflection == row.reflection &&
            record.antialiasing == FindAntialiasingIndex(levels, row.antialiasing))
            return preset;
    }
    return 0;
}

// --- the screen ---

GMMRV_OPTIONS_INTERFACE::GMMRV_OPTIONS_INTERFACE() : modsPage(std::make_unique<GMMRV_MODS_PAGE>())
{
    // Points the inherited windowList at this object's own list, so it is valid only as long as
    // the screen itself.
    windowList = &windows;
}

// Defined here and not in the header, because the header only declares GMMRV_MODS_PAGE and
// unique_ptr needs the complete type to delete it.
GMMRV_OPTIONS_INTERFACE::~GMMRV_OPTIONS_INTERFACE() = default;

bool GMMRV_OPTIONS_INTERFACE::MissionRunning() const
{
    const GMMRVCORE* core = GMMRVCORE::Get();
    // Needs a core, a mode other than the main menu and a mission file; without a core no mission
    // counts as running.
    return core && core->gameMode != MRV_GAME_MODE_MAIN_MENU && !core->missionFile.IsEmpty();
}

bool GMMRV_OPTIONS_INTERFACE::DifficultyChangeable() const
{
    return !MissionRunning();
}

int32_t GMMRV_OPTIONS_INTERFACE::Get(int32_t id)
{
    // This and the helpers below use g_gui without a test. Their callers are reached only after
    // ShowPage, ReadPage or OnGuiEvent has checked it.
    return int32_t(g_gui->SendMessageById(&windows, id, kOptListSelected, 0, 0));
}

void GMMRV_OPTIONS_INTERFACE::Set(int32_t id, int32_t value)
{
    // The list's selection adds a line: the one shown before goes first.
    g_gui->SendMessageById(&windows, id, kOptListUnselect, 0, 0);
    g_gui->SendMessageById(&windows, id, kOptListSelect, value, 0);
}

// The GUI's check box answers whether it is checked: checked is the
// setting on.
bool GMMRV_OPTIONS_INTERFACE::Checked(int32_t id)
{
    return g_gui->SendMessageById(&windows, id, kOptCheckGet, 0, 0) != 0;
}

void GMMRV_OPTIONS_INTERFACE::Check(int32_t id, bool on)
{
    g_gui->SendMessageById(&windows, id, kOptCheckSet, on ? 1 : 0, 0);
}

float GMMRV_OPTIONS_INTERFACE::Slider(int32_t id)
{
    // The control writes through the address sent with the message; 0 is returned if nothing
    // writes to it.
    float value = 0.0f;
    g_gui->SendMessageById(&windows, id, kOptSliderGet, reinterpret_cast<intptr_t>(&value), 0);
    return value;
}

void GMMRV_OPTIONS_INTERFACE::SetSlider(int32_t id, float value)
{
    // The address is that of the parameter, so it is valid only until this call returns.
    g_gui->SendMessageById(&windows, id, kOptSliderSet, reinterpret_cast<intptr_t>(&value), 0);
}

// Ties a message box to the page that asked: the index is passed when the box is shown, and
// HandleEvent compares it with the window of the answer. It is -1 when no page is loaded.
int32_t GMMRV_OPTIONS_INTERFACE::FirstWindowIndex()
{
    return g_gui && windows.GetCount() > 0 ? g_gui->GetWindowIndex(&windows[0]) : -1;
}

// The order matters: modes and levels are fetched before the record, which stores positions in
// them, and the record before ShowPage, which fills the controls from it. isOpen is set last, so
// OnGuiEvent ignores notices the controls send while they are first filled.
bool GMMRV_OPTIONS_INTERFACE::Open()
{
    if (isOpen || !g_gui)
        return false;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core && core->View().GetCursorCount() > 0)
        core->SetCursor(0);
    OptionsSystem& system = GetOptionsSystem();
    system.GetDisplayModes(modes);
    system.GetAntialiasingLevels(levels);
    ReadOptionsRecord(record, modes, levels, MissionRunning(), core ? core->difficulty : 0);
    // The copy is what later changes are measured against, and what Cancel goes back to.
    opening = record;
    const char* mods = g_kernel ? g_kernel->GetStringVar("sModifications", nullptr) : nullptr;
    openingMods = mods ? mods : "";
    editedMods = openingMods;
    // No page counts as shown yet. lastPage outlives Close, so the screen comes back on the page
    // shown last.
    page = -1;
    if (!ShowPage(lastPage))
        return false;
    isOpen = true;
    return true;
}

// Empties modes and levels, after which the record's resolution and antialiasing indexes point at
// nothing; a save therefore has to come before closing. The record itself may stay, as Open reads
// it anew.
void GMMRV_OPTIONS_INTERFACE::Close()
{
    DestroyWindows(windows);
    isOpen = false;
    page = -1;
    modes.clear();
    levels.clear();
    modsPage->FreeModList();
    pendingQuestion = 0;
}

void GMMRV_OPTIONS_INTERFACE::Dismiss()
{
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().CloseInterface(GetName().GetText());
    else
        Close();
}

bool GMMRV_OPTIONS_INTERFACE::ShowPage(int32_t next)
{
    if (next < 0 || next > 4 || !g_gui)
        return false;
    // The window count is part of the test because page is set before the layout loads: after a
    // failed load the same page can be asked for again.
    if (next == page && windows.GetCount() > 0)
        return true;
    // Must run while the old windows still exist and page still holds their number, or the edits
    // on the page being left are lost.
    ReadPage();
    DestroyWindows(windows);
    page = next;
    lastPage = next;
    if (!g_gui->LoadLayout(&windows, kOptionsLayouts[next], ScreenWindowCallback(*this), nullptr, 0) ||
        windows.GetCount() == 0)
    {
        DestroyWindows(windows);
        return false;
    }
    // Filling comes first, because RefreshApplyButton reads the controls back into the record and
    // unfilled ones would overwrite it.
    FillPage();
    RefreshApplyButton();
    RECT screen{};
    g_gui->GetVirtualScreenRect(&screen);
    g_gui->SendMessage(&windows[0], 107, 1, 0);
    const float height = float(screen.bottom - screen.top);
    // The third value is half the screen's width measured in screen heights: 1024 by 768 gives
    // 1024 / 1536, about 0.67, and 1920 by 1080 gives about 0.89. A height of 0 gives 0 and avoids
    // the division.
    const float frame[4] = {0.0f, 0.0f, height > 0.0f ? float(screen.right - screen.left) / (height * 2.0f) : 0.0f,
                            1.0f};
    g_gui->SendMessage(&windows[0], 108, reinterpret_cast<intptr_t>(frame), 0);
    RECT zero{};
    g_gui->SendMessageById(&windows, kOptPageButton + next, 7013, reinterpret_cast<intptr_t>(&zero), 0);
    // Repeated after every load, since each load makes new controls.
    g_gui->EnableWindowById(&windows, kOptionsDifficulty, DifficultyChangeable() ? 1 : 0);
    return true;
}

// Copies only the page that is loaded. The other fields keep what the settings or earlier pages
// gave them, so the record gathers edits across page changes. With no windows it returns at once,
// which lets ShowPage call it before the first page exists.
void GMMRV_OPTIONS_INTERFACE::ReadPage()
{
    if (!g_gui || windows.GetCount() == 0)
        return;
    OptionsRecord& r = record;
    switch (page)
    {
    // The preset list is not read, because the record has no field for it; the shown preset is
    // worked out from the other fields.
    case 0:
        r.resolution = Get(kOptionsResolution);
        r.textureDetailA = Get(kOptionsTextureA);
        r.textureDetailB = Get(kOptionsTextureB);
        r.shadowQuality = Get(kOptionsShadow);
        r.fullScreen = Checked(kOptionsFullScreen);
        r.verticalSync = Checked(kOptionsVSync);
        r.antialiasing = Get(kOptionsAntialiasing);
        r.waterReflection = Checked(kOptionsReflection);
        r.gamma = Slider(kOptionsGamma);
        r.contourAlpha = Slider(kOptionsContour);
        break;
    case 1:
        r.musicVolume = Slider(kOptionsMusic);
        r.soundVolume = Slider(kOptionsSound);
        r.voiceVolume = Slider(kOptionsVoice);
        r.ambientVolume = Slider(kOptionsAmbient);
        r.unitSounds = Checked(kOptionsUnitSounds);
        r.noSound = Checked(kOptionsNoSound);
        r.musicDecoding = Get(kOptionsMusicDecoding);
        break;
    case 2:
        r.autoSave = Checked(kOptionsAutoSave);
        r.confirmEndTurn = Checked(kOptionsConfirmEndTurn);
        r.leaderTracking = Checked(kOptionsLeaderTrack);
        r.diagnostics = Checked(kOptionsDiagnostics);
        r.wheelInversion = Checked(kOptionsWheelInversion);
        r.unitInfoAutoClose = Checked(kOptionsUnitInfoAutoClose);
        r.shortSpellEffects = Checked(kOptionsShortSpellFx);
        r.worldMapSpeed = Get(kOptionsWorldMapSpeed);
        r.cameraSpeed = Get(kOptionsCameraSpeed);
        r.difficulty = Get(kOptionsDifficulty);
        break;
    case 3:
        r.arenaSpeed = Get(kOptionsArenaSpeed);
        r.healthBars = Get(kOptionsHealthBars);
        r.autoCover = Checked(kOptionsAutoCover);
        r.grid = Get(kOptionsGrid);
        r.cameraAutoTrack = Checked(kOptionsCameraAutoTrack);
        r.cameraKinematics = Checked(kOptionsCameraKinematics);
        r.arenaPath = Checked(kOptionsArenaPath);
        r.arenaCameraPreset = Get(kOptionsArenaCameraPreset);
        break;
    // The modifications are kept as text outside the record, so comparing records does not cover
    // them and callers compare editedMods separately.
    case 4: editedMods = modsPage->BuildModificationsText(); break;
    default: break;
    }
}

// Runs through the whole table of fixed lists and skips those the loaded page lacks, so the table
// needs no page numbers. The lines are added before the switch below selects among them. Lists are
// cleared first because HandleEvent calls this again on a page already filled.
void GMMRV_OPTIONS_INTERFACE::FillPage()
{
    for (const OptionsListItems& list : kListItems)
    {
        ZPUID found;
        // The control may sit under any of the page's windows; the first hit is kept and the
        // remaining windows are passed over.
        for (const ZPUID& window : windows)
            if (found.IsNull())
                g_gui->GetChildUidById(&found, &window, list.id);
        if (found.IsNull())
            continue;
        g_gui->SendMessage(&found, kOptListClear, 0, 0);
        for (const char* item : list.items)
            if (item)
                g_gui->SendMessage(&found, kOptListAdd, reinterpret_cast<intptr_t>(TranslateText(item, item)), 0);
    }
    const OptionsRecord& r = record;
    switch (page)
    {
    case 0:
    {
        g_gui->SendMessageById(&windows, kOptionsResolution, kOptListClear, 0, 0);
        // Lines are added in the order of modes, so the selected line number is directly
        // record.resolution.
        for (const ZP_DISPLAY_MODE& mode : modes)
        {
            char text[64];
            std::snprintf(text, sizeof text, "%d x %d", int(mode.width), int(mode.height));
            g_gui->SendMessageById(&windows, kOptionsResolution, kOptListAdd, reinterpret_cast<intptr_t>(text), 0);
        }
        g_gui->SendMessageById(&windows, kOptionsAntialiasing, kOptListClear, 0, 0);
        for (int32_t level : levels)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%dx", int(level));
            // Level 4 is shown as "4x", but level 0 gets the translated word for off instead of
            // "0x".
            const char* shown = level == 0 ? TranslateText("str_off", "") : text;
            g_gui->SendMessageById(&windows, kOptionsAntialiasing, kOptListAdd, reinterpret_cast<intptr_t>(shown), 0);
        }
        Set(kOptionsResolution, r.resolution);
        Set(kOptionsTextureA, r.textureDetailA);
        Set(kOptionsTextureB, r.textureDetailB);
        Set(kOptionsShadow, r.shadowQuality);
        Check(kOptionsFullScreen, r.fullScreen);
        Check(kOptionsVSync, r.verticalSync);
        Set(kOptionsAntialiasing, r.antialiasing);
        Check(kOptionsReflection, r.waterReflection);
        SetSlider(kOptionsGamma, r.gamma);
        SetSlider(kOptionsContour, r.contourAlpha);
        Set(kOptionsPreset, FindOptionsPreset(r, levels));
        break;
    }
    case 1:
        SetSlider(kOptionsMusic, r.musicVolume);
        SetSlider(kOptionsSound, r.soundVolume);
        SetSlider(kOptionsVoice, r.voiceVolume);
        SetSlider(kOptionsAmbient, r.ambientVolume);
        Check(kOptionsUnitSounds, r.unitSounds);
        Check(kOptionsNoSound, r.noSound);
        Set(kOptionsMusicDecoding, r.musicDecoding);
        break;
    case 2:
        Check(kOptionsAutoSave, r.autoSave);
        Check(kOptionsConfirmEndTurn, r.confirmEndTurn);
        Check(kOptionsLeaderTrack, r.leaderTracking);
        Check(kOptionsDiagnostics, r.diagnostics);
        Check(kOptionsWheelInversion, r.wheelInversion);
        Check(kOptionsUnitInfoAutoClose, r.unitInfoAutoClose);
        Check(kOptionsShortSpellFx, r.shortSpellEffects);
        Set(kOptionsWorldMapSpeed, r.worldMapSpeed);
        Set(kOptionsCameraSpeed, r.cameraSpeed);
        Set(kOptionsDifficulty, r.difficulty);
        break;
    case 3:
        Set(kOptionsArenaSpeed, r.arenaSpeed);
        Set(kOptionsHealthBars, r.healthBars);
        Check(kOptionsAutoCover, r.autoCover);
        Set(kOptionsGrid, r.grid);
        Check(kOptionsCameraAutoTrack, r.cameraAutoTrack);
        Check(kOptionsCameraKinematics, r.cameraKinematics);
        Check(kOptionsArenaPath, r.arenaPath);
        Set(kOptionsArenaCameraPreset, r.arenaCameraPreset);
        break;
    case 4: modsPage->BuildModList(windows, editedMods.GetText()); break;
    default: break;
    }
}

// Reads the controls first, so the comparison sees what is on screen. The message carries a
// disable flag, hence 1 when nothing has changed. Sliders are compared exactly, so one moved and
// brought back almost to its old place still counts as a change.
void GMMRV_OPTIONS_INTERFACE::RefreshApplyButton()
{
    if (!g_gui || windows.GetCount() == 0)
        return;
    ReadPage();
    const bool same = record == opening && strcmp(editedMods.GetText(), openingMods.GetText()) == 0;
    g_gui->SendMessageById(&windows, kOptionsApply, kWindowDisable, same ? 1 : 0, 0);
}

// Stores the settings by name, applies them to the running systems and then makes the record the
// new opening. It needs modes and levels filled, so it has to run before Close. It does not save
// the user settings itself; its callers do that when the screen goes away.
void GMMRV_OPTIONS_INTERFACE::SaveRecord()
{
    const OptionsRecord& r = record;
    // A reference, not a copy: the comparisons with it must stay above the assignment to opening
    // at the end.
    const OptionsRecord& before = opening;
    // An index outside the list leaves the stored size as it was.
    if (r.resolution >= 0 && size_t(r.resolution) < modes.size())
    {
        WriteInt("gScreenSizeX", int32_t(modes[size_t(r.resolution)].width));
        WriteInt("gScreenSizeY", int32_t(modes[size_t(r.resolution)].height));
    }
    WriteInt("dwStartMipUnits", r.textureDetailA);
    WriteInt("dwStartMip", r.textureDetailB);
    // One index sets both sides: 1 writes 1024 by 1024 and 2 writes 0 by 0. The clamp keeps a list
    // answer outside 0 to 2 from reading past the table.
    const int32_t shadow = g_optionsShadowSizes[std::clamp(r.shadowQuality, 0, 2)];
    WriteInt("TXShadowMapFrame_X", shadow);
    WriteInt("TXShadowMapFrame_Y", shadow);
    WriteInt("gFullScreen", r.fullScreen ? 1 : 0);
    WriteInt("gVSync", r.verticalSync ? 1 : 0);
    WriteInt("RealWaterReflection", r.waterReflection ? 1 : 0);
    // Stores the level and not its index: with levels 0, 2 and 4, index 2 writes 4, which
    // FindAntialiasingIndex turns back into 2 at the next opening.
    if (r.antialiasing >= 0 && size_t(r.antialiasing) < levels.size())
        WriteInt("AntialiasingMode", levels[size_t(r.antialiasing)]);
    WriteFloat("fGamma", r.gamma);
    WriteFloat("ContourAlpha", r.contourAlpha);
    if (r.fullScreen)
        WriteInt("bUseDesktopResolution", 0);
    WriteFloat("fMusicVolume", r.musicVolume);
    WriteFloat("fSoundVolume", r.soundVolume);
    WriteFloat("fVoiceVolume", r.voiceVolume);
    WriteFloat("fAmbientVolume", r.ambientVolume);
    WriteInt("bUnitsSound", r.unitSounds ? 1 : 0);
    WriteInt("bNoSound", r.noSound ? 1 : 0);
    WriteInt("lMusicDecodeMode", r.musicDecoding);
    WriteInt("bAutoSave", r.autoSave ? 1 : 0);
    WriteInt("bConfirmEndTurn", r.confirmEndTurn ? 1 : 0);
    WriteInt("bAllowPlayerLeaderTrack", r.leaderTracking ? 1 : 0);
    WriteInt("bDiagnostic", r.diagnostics ? 1 : 0);
    WriteInt("bWheelInversion", r.wheelInversion ? 1 : 0);
    WriteInt("bUnitInfoAutoclose", r.unitInfoAutoClose ? 1 : 0);
    WriteInt("bSpellShortFX", r.shortSpellEffects ? 1 : 0);
    const float mapSpeed = g_optionsWorldMapSpeeds[std::clamp(r.worldMapSpeed, 0, 3)];
    WriteFloat("fWorldmapRunSpeed", mapSpeed);
    WriteFloat("CameraSpeedFactor", g_optionsCameraSpeeds[std::clamp(r.cameraSpeed, 0, 2)]);
    // During a mission the record holds that game's difficulty, and writing it would replace the
    // player's stored choice.
    if (!MissionRunning())
        WriteInt("iDifficultyLevel", std::clamp(r.difficulty, 0, 2));
    const float arenaSpeed = g_optionsArenaSpeeds[std::clamp(r.arenaSpeed, 0, 2)];
    WriteFloat("fArenaTimeScale", arenaSpeed);
    WriteInt("ShowHealthBar", r.healthBars);
    WriteInt("ShowAutoCover", r.autoCover ? 1 : 0);
    WriteInt("ShowGrid", r.grid);
    WriteInt("CameraAutoTrack", r.cameraAutoTrack ? 1 : 0);
    WriteInt("CameraKinemat", r.cameraKinematics ? 1 : 0);
    WriteInt("ShowArenaPath", r.arenaPath ? 1 : 0);
    WriteInt("ArenaCameraPreset", r.arenaCameraPreset);
    if (g_kernel)
    {
        // The flag tells a variable that does not exist from one that holds an empty text; only
        // the former is created.
        bool found = false;
        g_kernel->GetStringVar("sModifications", &found);
        if (!found)
            g_kernel->CreateScriptVariable("sModifications", "string", 1, 0);
        g_kernel->SetStringVar("sModifications", editedMods.GetText());
    }

    // The video settings.
    GMMRVCORE* core = GMMRVCORE::Get();
    OptionsSystem& system = GetOptionsSystem();
    if (r.textureDetailA != before.textureDetailA || r.textureDetailB != before.textureDetailB)
    {
        // Cursor 7 exists only when there are at least eight. It is shown for the reload and
        // cursor 0 is put back afterwards.
        const bool busyCursor = core && core->View().GetCursorCount() >= 8;
        if (busyCursor)
            core->SetCursor(7);
        system.ReloadTextures();
        if (busyCursor)
            core->SetCursor(0);
    }
    // One request covers any mix of these five; gamma, contour and volumes are applied below
    // without a reset.
    if (r.resolution != before.resolution || r.fullScreen != before.fullScreen ||
        r.shadowQuality != before.shadowQuality || r.verticalSync != before.verticalSync ||
        r.antialiasing != before.antialiasing)
        system.RequestReset();
    system.SetGamma(r.gamma);
    system.SetContourAlpha(r.contourAlpha);

    // The sound settings.
    if (g_soundService)
    {
        g_soundService->SetMusicVolume(r.musicVolume);
        g_soundService->SetSoundVolume(r.soundVolume);
        g_soundService->SetVoiceVolume(r.voiceVolume);
        g_soundService->SetAmbientVolume(r.ambientVolume);
        // With a core, its SetSoundEnabled call below does the switching instead.
        if (!core)
            g_soundService->SetEnabled(!r.noSound);
    }
    // The core switches the world map's land sounds and the music with it.
    if (core)
        core->SetSoundEnabled(!r.noSound);
    if (core)
    {
        core->Sound().unitsSound = r.unitSounds;
        // The game and combat settings.
        core->SetAllowPlayerLeaderTrack(r.leaderTracking);
        core->worldmapRunSpeed = mapSpeed;
        // Keeps a scale of 0 from reaching the core; none of the table's present values is 0.
        core->arenaTimeScale = arenaSpeed != 0.0f ? arenaSpeed : 1.0f;
        // Outside an arena the kernel's time scale is left alone and only the core keeps the new
        // value.
        if (core->InArena() && g_kernel)
            g_kernel->SetTimeScale(core->arenaTimeScale);
        core->View().Bars().healthBarMode = r.healthBars;
        core->Battle().gridMode = r.grid;
    }
    // From here on Cancel returns to the saved state, and the refresh finds no difference, so the
    // apply button goes disabled.
    opening = record;
    openingMods = editedMods;
    RefreshApplyButton();
}

// A plain apply ends after SaveRecord; the user settings are saved only when the screen closes
// too. SaveRecord comes before Dismiss, because Close empties the lists it reads.
void GMMRV_OPTIONS_INTERFACE::SaveAndClose(bool close)
{
    SaveRecord();
    if (!close)
        return;
    Dismiss();
    if (g_kernel)
        g_kernel->SaveUserSettings();
}

// Asks at most one question per call, with changed modifications first. When a question is due
// nothing has been saved yet; Answer does that once the player agrees.
void GMMRV_OPTIONS_INTERFACE::Apply(bool close)
{
    ReadPage();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (strcmp(editedMods.GetText(), openingMods.GetText()) != 0)
    {
        // The close argument is not kept for this question, since its answer closes the screen and
        // asks for a restart either way.
        pendingQuestion = 2;
        if (core)
            core->Screens().ShowMessageBoxById("msg_OptionsResetCaption", "msg_OptionsReset", 2, FirstWindowIndex());
        return;
    }
    const bool inMenu = core && core->gameMode == MRV_GAME_MODE_MAIN_MENU;
    // Can only be true outside the main menu with no mission file set, and only when the choice
    // differs both from opening and from the core's own difficulty.
    if (core && !inMenu && record.difficulty != opening.difficulty && record.difficulty != core->difficulty &&
        DifficultyChangeable())
    {
        // The number carries close over to Answer: 3 saves and closes, 4 saves and stays.
        pendingQuestion = close ? 3 : 4;
        core->Screens().ShowMessageBoxById("msg_OptionsDifficultyCaption", "msg_OptionsDifficulty", 2,
                                           FirstWindowIndex());
        return;
    }
    SaveAndClose(close);
}

// Goes back to opening, which after an apply is the applied state. Gamma and volumes are sent out
// again because HandleEvent already applied them while the sliders moved; the other fields leave
// the record only in SaveRecord.
void GMMRV_OPTIONS_INTERFACE::Cancel()
{
    record = opening;
    editedMods = openingMods;
    if (g_soundService)
    {
        g_soundService->SetMusicVolume(record.musicVolume);
        g_soundService->SetSoundVolume(record.soundVolume);
        g_soundService->SetVoiceVolume(record.voiceVolume);
        g_soundService->SetAmbientVolume(record.ambientVolume);
    }
    GetOptionsSystem().SetGamma(record.gamma);
    Dismiss();
}

void GMMRV_OPTIONS_INTERFACE::Answer(intptr_t answer)
{
    // Copied because the member is cleared before the action runs. Only answer 1 goes on; any
    // other saves nothing.
    const int32_t question = pendingQuestion;
    if (answer != 1)
        return;
    pendingQuestion = 0;
    switch (question)
    {
    case 1:
        DeleteUserSettingsFile();
        GetOptionsSystem().RequestRestart();
        break;
    case 2:
        SaveRecord();
        Dismiss();
        if (g_kernel)
            g_kernel->SaveUserSettings();
        // Comes last, because the default system asks the kernel to quit here and the settings
        // have to be saved by then.
        GetOptionsSystem().RequestRestart();
        break;
    case 3: SaveAndClose(true); break;
    case 4: SaveAndClose(false); break;
    default: break;
    }
}

int32_t GMMRV_OPTIONS_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    // The controls' own notices while the screen sets them are not events.
    if (!isOpen || !g_gui || handling)
        return 0;
    // Held through both the handling and the refresh, as both send messages to the controls.
    // Without it, a notice sent while FillPage is at work could call ReadPage and take half-filled
    // controls into the record.
    handling = true;
    const bool handled = HandleEvent(window, code, control, value);
    // isOpen is tested again because ok, cancel or an answer may have closed the screen in the
    // meantime.
    if (handled && isOpen)
        RefreshApplyButton();
    handling = false;
    return 0;
}

// The order of the tests matters: an answer and a slider move carry other data in control, so they
// are dealt with before control is read as a control's id. True means that the apply button has to
// be refreshed.
bool GMMRV_OPTIONS_INTERFACE::HandleEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    if (code == int32_t(GMMRV_MSGBOX_ANSWER))
    {
        // Only the page's first window asks.
        if (window == FirstWindowIndex())
            Answer(control);
        return true;
    }
    if (code == int32_t(kOptSliderMoved))
    {
        // The slider's position arrives as the raw bits of a float in control, so it is copied and
        // not converted: 1056964608 (0x3F000000) is 0.5. The slider's id comes in value.
        float v = 0.0f;
        const uint32_t bits = uint32_t(control);
        std::memcpy(&v, &bits, sizeof v);
        switch (int32_t(value))
        {
        case kOptionsGamma: GetOptionsSystem().SetGamma(v); break;
        case kOptionsMusic:
            if (g_soundService)
                g_soundService->SetMusicVolume(v);
            break;
        case kOptionsSound:
            if (g_soundService)
                g_soundService->SetSoundVolume(v);
            break;
        case kOptionsVoice:
            if (g_soundService)
                g_soundService->SetVoiceVolume(v);
            break;
        case kOptionsAmbient:
            if (g_soundService)
                g_soundService->SetAmbientVolume(v);
            break;
        default: break;
        }
        return true;
    }
    if ((code == int32_t(kOptPresetChosen) || code == int32_t(kOptListChanged)) && control == kOptionsPreset)
    {
        const int32_t preset = Get(kOptionsPreset);
        if (preset > 0)
        {
            ReadPage();
            ApplyOptionsPreset(record, preset, levels);
            FillPage();
        }
        return true;
    }
    if (code == int32_t(kOptListChanged) &&
        (control == kOptionsTextureA || control == kOptionsTextureB || control == kOptionsShadow ||
         control == kOptionsAntialiasing))
    {
        // A list changed by hand may leave the preset or complete one, so the preset line is
        // worked out again from the record.
        ReadPage();
        Set(kOptionsPreset, FindOptionsPreset(record, levels));
        return true;
    }
    // Asked before the general list and click handling below, which would otherwise take the
    // modification page's events.
    if (page == 4 && modsPage->OnGuiEvent(windows, code, control))
        return true;
    // Other lists need no action of their own; returning true brings the refresh, which reads
    // them.
    if (code == int32_t(kOptListChanged))
        return true;
    if (code != kWindowClicked)
        return false;
    switch (control)
    {
    case kOptionsDefaults:
        pendingQuestion = 1;
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->Screens().ShowMessageBoxById("msg_OptionsDefaultCaption", "msg_OptionsDefault", 2,
                                               FirstWindowIndex());
        return true;
    case kOptionsApply: Apply(false); return true;
    case kOptionsOk: Apply(true); return true;
    case kOptionsCancel: Cancel(); return true;
    default:
        // The page buttons are the round thousands from 1000 to 5000: 3000 gives 3000 / 1000 - 1 =
        // 2, the game page, while 3001 is a control on it and fails the remainder test.
        if (control >= kOptPageButton && control <= kOptPageButton + 4000 && control % 1000 == 0)
        {
            ShowPage(control / 1000 - 1);
            return true;
        }
        // A check box changed.
        return true;
    }
}

namespace {

// Defined ahead of the registration below, which takes a reference to it, and after the default
// options system, so construction follows that order.
GMMRV_OPTIONS_INTERFACE s_optionsInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_optionsInterfaceScreenName(s_optionsInterfaceScreen, "OptionsInterface");

} // namespace
