// The options screen on a real game core and GUI manager: the settings read
// with their defaults and clamps, the quality presets, the apply button,
// live previews and cancel, the contour alpha the scene's outlines take, the
// difficulty locked in a running mission, the restart question; and the
// advanced sound options.

#include "game/screens/gmMRVModsPage.h"
#include "game/screens/gmMRVOptions.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "graphics/zp_texture_categories.h"
#include "kit/core_trace.h"
#include "platform/dsound/dsound_control.h"
#include "screens/front_end_support.h"
#include "sound/zp_sound_service.h"
#include "support/log_capture.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A display of three modes and four antialiasing levels that keeps what it
// was asked to do.
class FakeOptionsSystem final : public OptionsSystem
{
public:
    // Stands in for the display so that the screen's resolution list is known. It clears first
    // because the caller may hand in a vector that already has modes. Its last mode is 1280 x
    // 1024, unlike the 1920 x 1080 that ends kModes, which the tests pass to ReadOptionsRecord
    // directly.
    void GetDisplayModes(std::vector<ZP_DISPLAY_MODE>& out) override
    {
        out.clear();
        // Only the first element spells out std::pair; the element type is deduced from it and the
        // other braces are converted to it.
        for (auto [w, h] : {std::pair{800u, 600u}, {1024u, 768u}, {1280u, 1024u}})
        {
            ZP_DISPLAY_MODE mode;
            mode.width = w;
            mode.height = h;
            out.push_back(mode);
        }
    }
    void GetAntialiasingLevels(std::vector<int32_t>& out) override { out = {0, 2, 4, 8}; }
    void SetGamma(float gamma) override { gammas.push_back(gamma); }
    void ReloadTextures() override { calls.push_back("ReloadTextures"); }
    void RequestReset() override { calls.push_back("RequestReset"); }
    // Nothing is kept here; the contour test reads the result through ContourAlphaCut instead.
    void SetContourAlpha(float) override {}
    void RequestRestart() override { calls.push_back("RequestRestart"); }

    // Holds each gamma in the order it was set, so back() is what the display would show now.
    std::vector<float> gammas;
    // The names of the requests in call order. Tests compare the whole list, so an extra request
    // fails them as surely as a missing one.
    std::vector<std::string> calls;
};

class OptionsScreen : public front_end_test::FrontEndTest
{
protected:
    // The base set-up comes first because the later steps use the core and its screens. If the
    // sound assertion fails, GoogleTest skips the test body but still runs TearDown, which does
    // not touch options_.
    void SetUp() override
    {
        FrontEndTest::SetUp();
        SetOptionsSystem(&system);
        DsOptions options;
        options.backend = DsBackendKind::Recording;
        // Made before the sound service and released after it, so the chosen backend is in force
        // for the service's whole life.
        scopedSound = std::make_unique<DsScopedOptions>(options);
        sound = std::make_unique<SoundService>();
        ASSERT_TRUE(sound->Init());
        options_ = Screen<GMMRV_OPTIONS_INTERFACE>("OptionsInterface");
        // Makes the screen open on its first page, the video page, whatever page was shown last.
        options_->lastPage = 0;
        core->SetGameMode(MRV_GAME_MODE_MAIN_MENU);
    }
    // Undoes SetUp backwards: the screens close while the fake system and the sound service they
    // may call still exist, then the service goes before its options, and the core goes last with
    // the base class.
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        SetOptionsSystem(nullptr);
        sound.reset();
        scopedSound.reset();
        FrontEndTest::TearDown();
    }
    // Sets a kernel variable, declaring it first if the kernel does not know it. The check lets a
    // test set the same name many times, and also lets it set names the test kernel already
    // declares, such as gScreenSizeX.
    void Int(const char* name, int32_t value)
    {
        bool found = false;
        kernel.GetIntVar(name, &found);
        if (!found)
            kernel.CreateScriptVariable(name, "int", 1, 0);
        kernel.SetIntVar(name, value);
    }
    void Float(const char* name, float value)
    {
        bool found = false;
        kernel.GetFloatVar(name, &found);
        if (!found)
            kernel.CreateScriptVariable(name, "float", 1, 0);
        kernel.SetFloatVar(name, value);
    }
    // The slider moved as a drag moves it: it reports the move.
    void Slide(int32_t id, float value)
    {
        // The window is looked up at each call, by its id among the windows of the open screen, so
        // the screen must be shown first.
        const ZPUID slider = Window(options_->windows, id);
        // A fatal assertion in a helper leaves the helper only; the calling test is marked failed
        // and goes on.
        ASSERT_FALSE(slider.IsNull()) << id;
        // The message carries the address of the local value, not the number itself, so the
        // pointer is good only while the call runs.
        gui.SendMessage(&slider, 4006, reinterpret_cast<intptr_t>(&value), 0);
    }
    void Choose(int32_t id, int32_t line)
    {
        const ZPUID list = Window(options_->windows, id);
        ASSERT_FALSE(list.IsNull()) << id;
        // As a click on the line: it alone is selected.
        gui.SendMessage(&list, 1031, 0, 0);
        gui.SendMessage(&list, 1011, line, 0);
        // The messages above change the list itself; the screen hears of the choice through this
        // command, sent by hand with the line as its last argument.
        core->Screens().OnInterfaceCommand(gui.GetWindowIndex(&list), 1023, id, line);
    }
    int32_t Chosen(int32_t id)
    {
        const ZPUID list = Window(options_->windows, id);
        return int32_t(gui.SendMessage(&list, 1002, 0, 0));
    }
    bool ApplyEnabled() { return Enabled(options_->windows, kOptionsApply); }

    FakeOptionsSystem system;
    std::unique_ptr<DsScopedOptions> scopedSound;
    // Declared after scopedSound, so even plain member destruction, which runs backwards, would
    // end the service before its options.
    std::unique_ptr<SoundService> sound;
    // Borrowed from the core's screens and not deleted here.
    GMMRV_OPTIONS_INTERFACE* options_ = nullptr;
};

// The mode list for tests that call ReadOptionsRecord themselves. The lambda is called on the spot
// so that the filled list can be const.
const std::vector<ZP_DISPLAY_MODE> kModes = [] {
    std::vector<ZP_DISPLAY_MODE> modes(3);
    modes[0].width = 800, modes[0].height = 600;
    modes[1].width = 1024, modes[1].height = 768;
    modes[2].width = 1920, modes[2].height = 1080;
    return modes;
}();
const std::vector<int32_t> kLevels = {0, 2, 4, 8};

TEST_F(OptionsScreen, MissingSettingsTakeTheirDefaults)
{
    // The test kernel declares the screen variables (a 64 x 64 screen, not
    // full screen); the options' own settings do not exist.
    OptionsRecord record;
    // The last two arguments say whether a mission is running and which difficulty the game has;
    // the difficulty counts only when the first is true.
    ReadOptionsRecord(record, kModes, kLevels, false, 0);
    // 64 x 64 matches no mode, so the last line of the list, 2, is taken.
    EXPECT_EQ(record.resolution, 2);
    EXPECT_FALSE(record.fullScreen);
    EXPECT_FLOAT_EQ(record.gamma, 0.5f);
    EXPECT_FLOAT_EQ(record.musicVolume, 0.5f);
    EXPECT_FLOAT_EQ(record.ambientVolume, 0.5f);
    EXPECT_TRUE(record.unitSounds);
    EXPECT_FALSE(record.noSound);
    EXPECT_EQ(record.musicDecoding, 1);
    EXPECT_FALSE(record.autoSave);
    EXPECT_EQ(record.worldMapSpeed, 0);
    EXPECT_EQ(record.arenaSpeed, 0);
    EXPECT_EQ(record.difficulty, 0);
    // A size of the list is found.
    Int("gScreenSizeX", 1024);
    Int("gScreenSizeY", 768);
    ReadOptionsRecord(record, kModes, kLevels, false, 0);
    EXPECT_EQ(record.resolution, 1);
}

TEST_F(OptionsScreen, SettingsAreClampedAndMappedToTheirTables)
{
    const struct
    {
        const char* name;
        bool isFloat;
        float value;
        // Each case fills one of the two member pointers and leaves the other null; the loop picks
        // the comparison by that.
        int32_t OptionsRecord::*intField;
        float OptionsRecord::*floatField;
        // A float for both kinds of field; for an integer field it is cast back before comparing.
        float expected;
    } cases[] = {
        {"fGamma", true, 1.7f, nullptr, &OptionsRecord::gamma, 1.0f},
        {"fMusicVolume", true, -0.3f, nullptr, &OptionsRecord::musicVolume, 0.0f},
        {"ContourAlpha", true, 0.25f, nullptr, &OptionsRecord::contourAlpha, 0.25f},
        {"dwStartMip", false, 9, &OptionsRecord::textureDetailB, nullptr, 3},
        {"dwStartMipUnits", false, -2, &OptionsRecord::textureDetailA, nullptr, 0},
        {"fWorldmapRunSpeed", true, 3.95f, &OptionsRecord::worldMapSpeed, nullptr, 2},
        {"fWorldmapRunSpeed", true, 100.0f, &OptionsRecord::worldMapSpeed, nullptr, 3},
        {"CameraSpeedFactor", true, 1.5f, &OptionsRecord::cameraSpeed, nullptr, 0},
        {"fArenaTimeScale", true, 1.45f, &OptionsRecord::arenaSpeed, nullptr, 1},
        {"fArenaTimeScale", true, 2.05f, &OptionsRecord::arenaSpeed, nullptr, 2},
        {"fArenaTimeScale", true, 3.0f, &OptionsRecord::arenaSpeed, nullptr, 1},
        {"ShowHealthBar", false, 5, &OptionsRecord::healthBars, nullptr, 2},
        {"iDifficultyLevel", false, 7, &OptionsRecord::difficulty, nullptr, 0},
        {"iDifficultyLevel", false, 2, &OptionsRecord::difficulty, nullptr, 2},
        {"AntialiasingMode", false, 5, &OptionsRecord::antialiasing, nullptr, 2},
        {"AntialiasingMode", false, 1, &OptionsRecord::antialiasing, nullptr, 0},
        {"TXShadowMapFrame_X", false, 1024, &OptionsRecord::shadowQuality, nullptr, 0},
    };
    // The kernel keeps what earlier cases wrote, so the order of the table matters to the checks
    // after the loop.
    for (const auto& c : cases)
    {
        // The value is part of the trace because several names occur more than once in the table.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        if (c.isFloat)
            Float(c.name, c.value);
        else
            Int(c.name, int32_t(c.value));
        // A new record for each case, so that no result can be left over from the case before.
        OptionsRecord record;
        ReadOptionsRecord(record, kModes, kLevels, false, 0);
        if (c.intField)
            EXPECT_EQ(record.*c.intField, int32_t(c.expected));
        else
            EXPECT_FLOAT_EQ(record.*c.floatField, c.expected);
    }
    // Both shadow sides at 1024: the second size.
    Int("TXShadowMapFrame_Y", 1024);
    OptionsRecord record;
    ReadOptionsRecord(record, kModes, kLevels, false, 0);
    EXPECT_EQ(record.shadowQuality, 1);
    // A resolution outside the list opens as the last mode.
    Int("gScreenSizeX", 1600);
    Int("gScreenSizeY", 900);
    ReadOptionsRecord(record, kModes, kLevels, false, 0);
    EXPECT_EQ(record.resolution, 2);
    // In a running mission the game's difficulty wins.
    ReadOptionsRecord(record, kModes, kLevels, true, 1);
    // The setting still holds 2 from the table, so a result of 1 can come only from the difficulty
    // passed in.
    EXPECT_EQ(record.difficulty, 1);
}

// A round trip: a preset is written into a record and then recognised from that record alone, with
// the same level list both times, because the antialiasing field is a line of that list.
TEST_F(OptionsScreen, PresetsSetTheirRowsAndAreFoundAgain)
{
    const struct
    {
        std::vector<int32_t> levels;
        int32_t preset;
        int32_t shadow;
        bool reflection;
        int32_t antialiasing;
    } cases[] = {
        {{0, 2, 4, 8}, 1, 0, true, 2}, {{0, 2, 4, 8}, 2, 0, true, 1}, {{0, 2, 4, 8}, 3, 1, false, 0},
        {{0, 2, 4, 8}, 4, 2, false, 0}, {{0, 8}, 1, 0, true, 0},     {{0}, 2, 0, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.preset);
        OptionsRecord record;
        ApplyOptionsPreset(record, c.preset, c.levels);
        // Both texture details follow the preset number: preset 1 gives 0, the finest start level,
        // and preset 4 gives 3.
        EXPECT_EQ(record.textureDetailA, c.preset - 1);
        EXPECT_EQ(record.textureDetailB, c.preset - 1);
        EXPECT_EQ(record.shadowQuality, c.shadow);
        EXPECT_EQ(record.waterReflection, c.reflection);
        EXPECT_EQ(record.antialiasing, c.antialiasing);
        EXPECT_EQ(FindOptionsPreset(record, c.levels), c.preset);
        // Moves one detail off its preset value and leaves the other: 0 becomes 3, 1 becomes 2, 2
        // becomes 1, and 3 becomes 3 - 3 + 1 = 1. The two details now differ, which no preset
        // allows.
        record.textureDetailA = 3 - record.textureDetailA + (c.preset == 4 ? 1 : 0);
        EXPECT_NE(FindOptionsPreset(record, c.levels), c.preset);
    }
}

TEST_F(OptionsScreen, ChoosingAPresetFillsTheVideoPage)
{
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    Choose(kOptionsPreset, 4);
    EXPECT_EQ(Chosen(kOptionsShadow), 2);
    EXPECT_EQ(Chosen(kOptionsAntialiasing), 0);
    EXPECT_EQ(Chosen(kOptionsTextureA), 3);
    EXPECT_TRUE(ApplyEnabled());
    // A changed detail list makes the preset custom.
    Choose(kOptionsTextureA, 1);
    EXPECT_EQ(Chosen(kOptionsPreset), 0);
}

// The button depends on a comparison of values, not on whether a control was touched, so moving a
// slider away and back turns it off again.
TEST_F(OptionsScreen, TheApplyButtonFollowsTheDifferenceFromTheOpeningValues)
{
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    EXPECT_FALSE(ApplyEnabled());
    Click(options_->windows, 2000);
    ASSERT_EQ(options_->page, 1);
    EXPECT_FALSE(ApplyEnabled());
    Slide(kOptionsMusic, 0.9f);
    EXPECT_TRUE(ApplyEnabled());
    // 0.5 is the music volume the screen opened with, the default for a setting that does not
    // exist.
    Slide(kOptionsMusic, 0.5f);
    EXPECT_FALSE(ApplyEnabled());
    // A change on another page stays while the page changes.
    Slide(kOptionsVoice, 0.1f);
    Click(options_->windows, 3000);
    EXPECT_TRUE(ApplyEnabled());
    Click(options_->windows, kOptionsApply);
    // Once applied, the edited values are the ones to compare with, so nothing differs any more.
    EXPECT_FALSE(ApplyEnabled());
}

TEST_F(OptionsScreen, AChangedVolumeIsHeardAtOnceAndAppliedAndKept)
{
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    Click(options_->windows, 2000);
    Slide(kOptionsMusic, 0.8f);
    // Checked before OK is pressed: the slider alone must already have changed the running
    // service.
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.8f);
    Slide(kOptionsAmbient, 0.2f);
    EXPECT_FLOAT_EQ(sound->GetAmbientVolume(), 0.2f);
    Click(options_->windows, kOptionsOk);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("OptionsInterface"));
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("fMusicVolume", nullptr), 0.8f);
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("fAmbientVolume", nullptr), 0.2f);
    // Closing through OK must not run the put-back that cancelling does; the new volume is still
    // in force.
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.8f);
}

TEST_F(OptionsScreen, CancelPutsTheVolumesAndTheGammaBack)
{
    // Both values differ from the default 0.5, so a cancel that put back defaults instead of the
    // opening values would fail. They are set before the screen opens because it takes its opening
    // values then.
    Float("fMusicVolume", 0.4f);
    Float("fGamma", 0.3f);
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    Slide(kOptionsGamma, 0.9f);
    // Calling back() on an empty vector is undefined, so the test stops here if no gamma arrived.
    ASSERT_FALSE(system.gammas.empty());
    EXPECT_FLOAT_EQ(system.gammas.back(), 0.9f);
    Click(options_->windows, 2000);
    Slide(kOptionsMusic, 1.0f);
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 1.0f);
    Click(options_->windows, kOptionsCancel);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("OptionsInterface"));
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(system.gammas.back(), 0.3f);
    // The preview changed the service but never the stored setting.
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("fMusicVolume", nullptr), 0.4f);
}

// The contour slider's value is the one the scene's contour pass cuts the
// outline colours' alpha by: 255 x 0.4 = 102.
TEST_F(OptionsScreen, TheContourSliderSetsTheAlphaOfTheScenesOutlines)
{
    // 255 x 0.6 = 153 for an opaque colour. This start value makes sure that the 102 below comes
    // from the slider.
    ASSERT_EQ(ContourAlphaCut(0xFF000000u, 1.0f), 153) << "the default 0.6";
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    Slide(kOptionsContour, 0.4f);
    Click(options_->windows, kOptionsOk);
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("OptionsInterface"));
    EXPECT_EQ(ContourAlphaCut(0xFF000000u, 1.0f), 102);
    // Puts the setting back to the value the first check of this test expects.
    Float("ContourAlpha", 0.6f);
}

// Each round starts from difficulty 0 and tries to apply 2, so the stored number tells whether the
// change went through.
TEST_F(OptionsScreen, TheDifficultyIsAskedOutsideTheMenuAndLockedInAMission)
{
    const struct
    {
        int32_t mode;
        bool mission;
        bool listEnabled;
        bool asked;
        // -1 marks rounds in which no box is expected and so no answer is sent; 10000 is yes and
        // 10002 is no.
        int32_t answer;
        int32_t written;
    } cases[] = {
        // The main menu: no question.
        {MRV_GAME_MODE_MAIN_MENU, false, true, false, -1, 2},
        // Outside the menu with no mission: asked; no keeps the setting.
        {MRV_GAME_MODE_WORLD_MAP, false, true, true, 10002, 0},
        {MRV_GAME_MODE_WORLD_MAP, false, true, true, 10000, 2},
        // A running mission: the list is disabled and the setting stays.
        {MRV_GAME_MODE_WORLD_MAP, true, false, false, -1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mode) + (c.mission ? " mission" : ""));
        // Reset in every round, as an earlier round may have stored 2.
        Int("iDifficultyLevel", 0);
        core->difficulty = 0;
        core->gameMode = c.mode;
        // A mission counts as running when the core has a mission file name; an empty name means
        // none.
        core->missionFile = c.mission ? "resources\\maps\\mission_vale.scene" : "";
        // The difficulty list is on page 2, so the screen is made to open there.
        options_->lastPage = 2;
        ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
        EXPECT_EQ(Enabled(options_->windows, kOptionsDifficulty), c.listEnabled);
        // The choice is sent straight to the list and the screen, so it arrives even when the list
        // is disabled. The mission round thus checks that the setting itself is guarded, not just
        // the control.
        Choose(kOptionsDifficulty, 2);
        Click(options_->windows, kOptionsApply);
        EXPECT_EQ(BoxOpen(), c.asked);
        if (c.asked)
            AnswerBox(c.answer);
        EXPECT_EQ(kernel.GetIntVar("iDifficultyLevel", nullptr), c.written);
        EXPECT_TRUE(core->Screens().IsInterfaceOpen("OptionsInterface"));
        // Apply leaves the screen open, so it is closed here and the next round opens it under its
        // own mode and mission.
        core->Screens().CloseInterface("OptionsInterface");
    }
    // The last round leaves a mission name in the core; it is cleared before the tear-down closes
    // the screens.
    core->missionFile = "";
}

TEST_F(OptionsScreen, ChangedModificationsAskForARestart)
{
    const struct
    {
        int32_t button;
        bool restarted;
    } cases[] = {{10002, false}, {10000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        system.calls.clear();
        kernel.CreateScriptVariable("sModifications", "string", 1, 0);
        kernel.SetStringVar("sModifications", "mod:Old");
        ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
        // Stands for the edit made on the mods page. It comes after opening, so the edited list
        // differs from the stored "mod:Old" and Apply has a change to ask about.
        options_->editedMods = "";
        Click(options_->windows, kOptionsApply);
        ASSERT_TRUE(BoxOpen());
        AnswerBox(c.button);
        // No leaves everything as it was: screen open, old list stored, no restart. Yes stores the
        // empty list, asks for the restart and closes the screen.
        EXPECT_EQ(core->Screens().IsInterfaceOpen("OptionsInterface"), !c.restarted);
        EXPECT_STREQ(kernel.GetStringVar("sModifications", nullptr), c.restarted ? "" : "mod:Old");
        EXPECT_EQ(system.calls, c.restarted ? std::vector<std::string>{"RequestRestart"} : std::vector<std::string>{});
        core->Screens().CloseInterface("OptionsInterface");
    }
}

TEST_F(OptionsScreen, DefaultsRestartOnlyAfterYes)
{
    const struct
    {
        int32_t button;
        bool restarted;
    } cases[] = {{10002, false}, {10000, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.button);
        system.calls.clear();
        ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
        Click(options_->windows, kOptionsDefaults);
        ASSERT_TRUE(BoxOpen());
        AnswerBox(c.button);
        // The question alone must request nothing; the one request belongs to the yes answer.
        EXPECT_EQ(system.calls, c.restarted ? std::vector<std::string>{"RequestRestart"} : std::vector<std::string>{});
        core->Screens().CloseInterface("OptionsInterface");
    }
}

TEST_F(OptionsScreen, VideoChangesReloadOrResetOnlyWhatChanged)
{
    ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
    // The test kernel's shadow frame of 0 x 0 is "none".
    ASSERT_EQ(Chosen(kOptionsShadow), 2);
    Choose(kOptionsShadow, 0);
    Click(options_->windows, kOptionsApply);
    // A new shadow size needs a device reset but no texture reload.
    EXPECT_EQ(system.calls, std::vector<std::string>{"RequestReset"});
    // Emptied so that the next comparison sees the second Apply alone.
    system.calls.clear();
    Choose(kOptionsTextureB, 2);
    Click(options_->windows, kOptionsApply);
    EXPECT_EQ(system.calls, std::vector<std::string>{"ReloadTextures"});
    EXPECT_EQ(kernel.GetIntVar("TXShadowMapFrame_X", nullptr), 2048);
    EXPECT_EQ(kernel.GetIntVar("dwStartMip", nullptr), 2);
}

TEST_F(OptionsScreen, TheScreensOwnSystemReloadsTexturesAndResetsTheDeviceAfterTheFrame)
{
    // With no system set, GetOptionsSystem gives the screen's own one, which the fake otherwise
    // hides.
    SetOptionsSystem(nullptr);
    OptionsSystem& own = GetOptionsSystem();
    // The kernel's graphics service, made on first use: the options ask it.
    auto* graphics = static_cast<ZP_GRAPHICS*>(kernel.GetService("ZP_GRAPHICS"));
    ASSERT_NE(graphics, nullptr);
    ASSERT_EQ(graphics, CoreGraphics());
    kernel.CreateScriptVariable("dwStartMip", "int", 1, 0);
    kernel.SetIntVar("dwStartMip", 2);
    // Drops what the set-up traced, so that records 0 and 1 below are the two calls made here.
    TraceOf(*core).ClearRecords();
    own.ReloadTextures();
    // The category takes its start level from dwStartMip, set to 2 above, so this shows that the
    // reload read the setting.
    EXPECT_EQ(graphics->GetCategoryStartMip(3), 2) << "the texture settings are read again";
    LogCapture log;
    own.RequestReset();
    EXPECT_FALSE(log.Contains("ZP_GRAPHICS::ResetDevice")) << "not before the frame ends";
    // The reset is put off: the request only notes it, and the change shows in the log once these
    // two Process steps have run.
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_TRUE(log.Contains("Force Change Resolution")) << log.Text();
    const std::vector<CoreRecord>& records = TraceOf(*core).GetRecords();
    // Guards the two indexed reads that follow.
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[0].operation, "ReloadTextures");
    EXPECT_EQ(records[1].operation, "RequestReset");
    // The start levels read here would outlast this test, so they are cleared for the tests that
    // follow.
    TextureCategories::Reset();
    SetOptionsSystem(&system);
}

} // namespace

TEST_F(OptionsScreen, NoSoundSwitchesTheGamesSoundOffAndOnAgain)
{
    ASSERT_TRUE(core->IsSoundEnabled());
    // The order matters: the second round starts with the sound off from the first and must bring
    // it back.
    for (const bool noSound : {true, false})
    {
        SCOPED_TRACE(noSound ? "no sound" : "sound again");
        ASSERT_TRUE(core->ShowInterface("OptionsInterface", true));
        Click(options_->windows, 2000);
        // The box ticked as a click ticks it (the check box's set-state
        // message), then its command.
        const ZPUID box = Window(options_->windows, kOptionsNoSound);
        ASSERT_FALSE(box.IsNull());
        gui.SendMessage(&box, 4002, noSound ? 1 : 0, 0);
        Click(options_->windows, kOptionsNoSound);
        Click(options_->windows, kOptionsOk);
        EXPECT_FALSE(core->Screens().IsInterfaceOpen("OptionsInterface"));
        EXPECT_EQ(kernel.GetIntVar("bNoSound", nullptr), noSound ? 1 : 0);
        EXPECT_EQ(core->IsSoundEnabled(), !noSound);
        // The switch has to reach both the core's own flag and the sound service.
        EXPECT_EQ(sound->IsEnabled(), !noSound);
    }
}
