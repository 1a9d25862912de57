// What the mission's start, its reset and the frame update ask of the
// services: the sounds stopped, the file service's loading screen dropped
// and its load count kept per scene, and the music following its volume.

#include "core/core_test_support.h"
#include "core/start_test_support.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_object_registry.h"
#include "platform/dsound/dsound_control.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"
#include "support/zptool_runner.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

// The mission's loading screen as far as the scene start reaches it: its
// per-frame operation, run while the scene loads, stands for the loaders
// that count their files, and tries to reset the count as the
// "LoadCounter" event does: the reset holds only while counting is on.
class CountingLoadingScreen final : public GMMRV_INTERFACE
{
public:
    CountingLoadingScreen() { SetName("MRVProgressLoading"); }
    void Tick() override
    {
        g_ioService->SetLoadCounter(0);
        g_ioService->AddLoadCounter(loaded);
    }
    uint32_t loaded = 0;
};

// Stands for the loading screen a progress screen registers.
class StandInLoadingScreen final : public ZPLoadingScreen
{
public:
    void Draw() override {}
};

struct MissionServices : StartFiles
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    // Sounds go to the recording device (set before the core, which asks
    // for the sound service).
    std::unique_ptr<DsScopedOptions> scoped;
    CoreTrace trace;
    std::unique_ptr<GMMRVCORE> core;

    explicit MissionServices(bool recordedSound = false)
    {
        if (recordedSound)
        {
            DsOptions options;
            options.backend = DsBackendKind::Recording;
            options.steppedClock = true;
            scoped = std::make_unique<DsScopedOptions>(options);
        }
        core = std::make_unique<GMMRVCORE>();
        core->AttachListener(&trace);
    }
    ~MissionServices()
    {
        if (!core)
            return;
        core->worldScene.Clear();
        core->arenaScene.Clear();
        core.reset();
    }
};

// The sound service on the recording device, with the sample's test tone
// in the test's folder.
struct MissionSounds : MissionServices
{
    MissionSounds() : MissionServices(true)
    {
        std::filesystem::create_directories(dir.Path() + "/Sounds");
        std::filesystem::copy_file(SourceDir() + "/data/Resources/Sounds/Test/beep.wav",
                                   dir.Path() + "/Sounds/beep.wav");
        sound = static_cast<SoundService*>(kernel.FindService("SoundService"));
        if (!sound)
        {
            own = std::make_unique<SoundService>();
            initialised = own->Init();
            sound = own.get();
        }
        else
            initialised = true;
    }
    ~MissionSounds()
    {
        core->Sound().StopMusic();
        core.reset();
        own.reset();
    }
    SoundResource* Playing(const char* file)
    {
        SoundResource* resource = SoundFromId(sound->CreateSound(file, false));
        if (resource)
            resource->Play(true);
        return resource;
    }

    std::unique_ptr<SoundService> own;
    SoundService* sound = nullptr;
    bool initialised = false;
};

} // namespace

TEST(MissionServices, AMapStartAndAResetStopTheSoundsThatPlay)
{
    for (bool reset : {false, true})
    {
        SCOPED_TRACE(reset ? "reset" : "map start");
        MissionSounds start;
        ASSERT_TRUE(start.initialised);
        SoundResource* playing = start.Playing("Sounds\\beep.wav");
        ASSERT_NE(playing, nullptr);
        ASSERT_FALSE(playing->IsStopped());
        if (reset)
            start.core->Missions().ResetGame();
        else
            EXPECT_TRUE(start.core->Missions().StartMap("maps\\none.scene", 0, 1, false));
        EXPECT_TRUE(playing->IsStopped());
    }
}

TEST(MissionServices, AStartedMapDropsTheFileServicesLoadingScreen)
{
    const struct
    {
        const char* scene;
        bool dropped;
    } cases[] = {{"maps\\none.scene", true}, {nullptr, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.scene ? c.scene : "(none)");
        MissionServices start;
        StandInLoadingScreen screen;
        start.files.SetLoadingScreen(&screen);
        EXPECT_EQ(start.core->Missions().StartMap(c.scene, 0, 1, false), c.dropped);
        EXPECT_EQ(start.files.GetLoadingScreen(), c.dropped ? nullptr : &screen);
        start.files.SetLoadingScreen(nullptr);
    }
}

TEST(MissionServices, TheFilesASceneLoadsAreKeptAsItsLoadCount)
{
    const struct
    {
        uint32_t loaded;
        bool kept;
    } cases[] = {{9, true}, {0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.loaded);
        StartFiles start;
        ObjectRegistry ids;
        ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
        core_test::DetachedGameScreens detached;
        CountingLoadingScreen screen;
        screen.loaded = c.loaded;
        {
            GMMRVCORE core;
            core.Screens().InitInterfaces();
            // What earlier loads counted does not count for this scene.
            start.files.AddLoadCounter(77);
            ASSERT_TRUE(core.Missions().StartScene("maps\\vale_ford.scene", 0, 1, false));
            bool found = false;
            const int32_t count = start.kernel.GetIntVar("lResCounter_vale_ford", &found);
            EXPECT_EQ(found, c.kept);
            if (c.kept)
                EXPECT_EQ(count, int32_t(c.loaded));
            core.worldScene.Clear();
        }
    }
}

TEST(MissionServices, TheMusicFollowsAChangeOfItsVolume)
{
    MissionSounds start;
    ASSERT_TRUE(start.initialised);
    start.core->gameMode = MRV_GAME_MODE_MAIN_MENU;
    start.core->Sound().musicTable = {{CString("Sounds\\menu.ogg"), {}}};
    start.core->Sound().musicTable[0].tags.Add(CString("mainmenu"));
    start.sound->SetMusicVolume(0.0f);
    // The first frame only takes the volume in.
    start.core->Update(0);
    EXPECT_TRUE(start.core->Sound().GetChosenMusicTrack().IsEmpty());
    // Turned up with no music: the mode's music is chosen and started.
    start.sound->SetMusicVolume(0.6f);
    start.core->Update(0);
    EXPECT_STREQ(start.core->Sound().GetChosenMusicTrack().GetText(), "Sounds\\menu.ogg");

    // With music: it takes the new volume.
    ASSERT_TRUE(start.core->Sound().PlayMusic("Sounds\\beep.wav", true, false));
    SoundResource* music = SoundFromId(start.core->Sound().musicUid);
    ASSERT_NE(music, nullptr);
    start.sound->SetMusicVolume(0.25f);
    start.core->Update(0);
    EXPECT_NEAR(music->GetVolume(), 0.25f, 1e-3f);
    // Turned down to nothing, nothing new starts.
    start.core->Sound().musicChoice = "";
    start.sound->ReleaseSound(start.core->Sound().musicUid);
    start.core->Sound().musicUid = ZPUID();
    start.sound->SetMusicVolume(0.0f);
    start.core->Update(0);
    EXPECT_TRUE(start.core->Sound().GetChosenMusicTrack().IsEmpty());
}
