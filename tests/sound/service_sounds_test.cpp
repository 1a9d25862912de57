// Sound objects through the service: creation, shared wave data, the update
// and its release rules, pausing, fades and the listener.
#include "sound_test_support.h"

#include <algorithm>

using namespace sound_test;

using SoundService_ = SoundFixture;

// A released object stays in the service's count until an update really runs, so the count tells
// whether Process did its work. The clock starts at 1000: the call at 1019 comes too early and
// changes nothing, while pass 4 at 1020 drops the object.
TEST_F(SoundService_, ProcessRunsAtMostEvery20Milliseconds)
{
    Wave("beep.wav");
    Start();
    ZPUID id = service->CreateSound("beep.wav", false);
    ASSERT_NE(Object(id), nullptr);
    service->ReleaseSound(id);
    // One millisecond short of the period. The refused call must not count as an update either: if
    // it moved the reference time to 1019, the call at 1020 would be refused as well.
    ClockValue() += 19;
    service->Process(4);
    EXPECT_EQ(service->GetSoundCount(), 1u);
    ClockValue() += 1;
    // Only the kernel's fourth pass does any work.
    service->Process(2);
    EXPECT_EQ(service->GetSoundCount(), 1u);
    service->Process(4);
    EXPECT_EQ(service->GetSoundCount(), 0u);
    EXPECT_EQ(Object(id), nullptr);
}

// The limit is inclusive. Updates at 1020 and 1040 are exactly 20 ms apart, and the second must
// run, or the released object would still be valid at the end.
TEST_F(SoundService_, UpdatesTwentyMillisecondsApartBothRun)
{
    Wave("beep.wav");
    Start();
    ClockValue() += 20;
    service->Process(4);
    ZPUID id = service->CreateSound("beep.wav", false);
    service->ReleaseSound(id);
    ClockValue() += 20;
    service->Process(4);
    EXPECT_EQ(Object(id), nullptr);
}

TEST_F(SoundService_, CreatingOneWaveTwiceSharesItsData)
{
    Wave("beep.wav");
    Start();
    // Reading the record also empties it, so the calls that Start made do not mix with those of
    // the two creations.
    Calls();
    ZPUID first = service->CreateSound("beep.wav", false);
    // The name differs only in case, so the second object finds the first one's wave data only if
    // names are compared without case.
    ZPUID second = service->CreateSound("BEEP.WAV", false);
    ASSERT_NE(Object(first), nullptr);
    ASSERT_NE(Object(second), nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.kind, SOUND_UID_KIND);
    std::vector<std::string> calls = Calls();
    size_t created = 0, duplicated = 0;
    for (const std::string& call : calls)
    {
        // The creation call is matched by its beginning because its entry may carry arguments
        // after the name; the duplicate call is compared whole. Each comparison adds 0 or 1.
        created += call.rfind("device.CreateSoundBuffer", 0) == 0;
        duplicated += call == "device.DuplicateSoundBuffer";
    }
    EXPECT_EQ(created, 1u);
    EXPECT_EQ(duplicated, 1u);
    // The bytes themselves are shared: a write through one shows in the other.
    void* a = nullptr;
    void* b = nullptr;
    DWORD na = 0, nb = 0;
    // Equal addresses for the first four bytes show that both buffers lie over the same memory,
    // which equal contents would not prove.
    ASSERT_EQ(Object(first)->GetBuffer()->Lock(0, 4, &a, &na, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(Object(second)->GetBuffer()->Lock(0, 4, &b, &nb, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(a, b);
}

TEST_F(SoundService_, ReleasedOneShotGoesWhenItHasFinishedPlaying)
{
    WaveSpec spec;
    spec.frames = 4410; // 100 ms
    Wave("short.wav", spec);
    Start();
    ZPUID id = service->CreateSound("short.wav", false);
    SoundResource* sound = Object(id);
    ASSERT_NE(sound, nullptr);
    ASSERT_TRUE(sound->Play(false));
    sound->MarkOneShot();
    // Released: FindSound no longer sees it, but it plays on.
    EXPECT_EQ(service->FindSound("short.wav"), nullptr);
    // Advance moves the service's clock and the device together. After 40 ms the update is due,
    // but 60 ms of the wave are left, so the object must survive it.
    Advance(40);
    service->Process(4);
    EXPECT_NE(Object(id), nullptr);
    // Now 120 ms have been played of a 100 ms wave, so the update finds the sound finished and
    // lets the object go.
    Advance(80);
    service->Process(4);
    EXPECT_EQ(Object(id), nullptr);
}

TEST_F(SoundService_, PlayOnceOverlapsWithItsOwnObjectEachTime)
{
    WaveSpec second;
    // One second at 44100 frames per second: long enough for both sounds to outlast the update at
    // 20 ms, short enough for both to be over at 1020 ms.
    second.frames = 44100;
    Wave("beep.wav", second);
    Start();
    ASSERT_TRUE(service->PlayOnce("beep.wav", 0.5f));
    ASSERT_TRUE(service->PlayOnce("beep.wav", 0.5f));
    EXPECT_EQ(service->GetSoundCount(), 2u);
    EXPECT_EQ(DsPlayingCount(Device()), 2u);
    Advance(20);
    service->Process(4);
    EXPECT_EQ(service->GetSoundCount(), 2u);
    Advance(1000);
    service->Process(4);
    EXPECT_EQ(service->GetSoundCount(), 0u);
}

// Unlike PlayOnce, a second PlayFile of the same name adds no object but acts on the one already
// there. That call ends at volume 1.0 although the sound volume is 0.5, so its factor is not
// scaled down.
TEST_F(SoundService_, PlayFileReusesTheObjectOfThatName)
{
    Wave("beep.wav");
    Start();
    service->SetSoundVolume(0.5f);
    service->PlayFile("beep.wav", 0.5f, false, false);
    service->PlayFile("beep.wav", 1.0f, false, true);
    EXPECT_EQ(service->GetSoundCount(), 1u);
    SoundResource* sound = service->FindSound("beep.wav");
    ASSERT_NE(sound, nullptr);
    EXPECT_NEAR(sound->GetVolume(), 1.0f, 1e-4f);
}

TEST_F(SoundService_, PlayOnceVolumeIsSoundVolumeTimesFactor)
{
    Wave("beep.wav");
    Start();
    service->SetSoundVolume(0.5f);
    Calls();
    ASSERT_TRUE(service->PlayOnce("beep.wav", 0.2f));
    std::vector<std::string> calls = Calls();
    // 0.5 * 0.2 gives 0.1, which is -2000 in hundredths of a decibel.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "buffer.SetVolume -2000"), calls.end());
}

// The wave file exists and loads in the other tests, so the null id and the false answer come from
// the kernel's flag alone.
TEST_F(SoundService_, UnseenSimulationCreatesNothingAndSaysNothing)
{
    Wave("beep.wav");
    Start();
    // Drops whatever Start logged, so the check for an empty log covers just the two refused
    // calls.
    log.Clear();
    kernel.unseenSimulation = true;
    EXPECT_TRUE(service->CreateSound("beep.wav", false).IsNull());
    EXPECT_FALSE(service->PlayOnce("beep.wav", 1.0f));
    kernel.unseenSimulation = false;
    EXPECT_TRUE(log.Lines().empty());
}

// Only the English file exists. When the German path fails, the language folder is swapped for the
// one in sDefaultLanguage, and the object carries the name of the file that was found, not of the
// one asked for.
TEST_F(SoundService_, MissingFileTriesTheDefaultLanguageThenFails)
{
    kernel.CreateScriptVariable("sDefaultLanguage", "string", 1, 0);
    kernel.SetStringVar("sDefaultLanguage", "English");
    Wave("Languages/English/hello.wav");
    Start();
    ZPUID id = service->CreateSound("Languages\\German\\hello.wav", false);
    ASSERT_NE(Object(id), nullptr);
    EXPECT_STREQ(Object(id)->GetName(), "Languages\\English\\hello.wav");
    // This name exists in neither language. The error quotes the path of the request, not that of
    // the second try.
    EXPECT_TRUE(service->CreateSound("Languages\\German\\missing.wav", false).IsNull());
    EXPECT_TRUE(log.Contains("[EE] can't load sound file: Languages\\German\\missing.wav"));
}

// Resuming does not restart a stopped wave buffer, and pausedMark stays set on the object. The
// count comes from the device, so it shows what is heard rather than what the object believes.
TEST_F(SoundService_, PauseThenResumeLeavesWaveSoundsStopped)
{
    Wave("beep.wav");
    Start();
    SoundResource* sound = Object(service->CreateSound("beep.wav", false));
    ASSERT_TRUE(sound->Play(true));
    service->PauseAll();
    EXPECT_EQ(DsPlayingCount(Device()), 0u);
    service->ResumeAll();
    EXPECT_EQ(DsPlayingCount(Device()), 0u);
    EXPECT_TRUE(sound->pausedMark);
}

TEST_F(SoundService_, DisablingPausesAndPlaysStaySilent)
{
    Wave("beep.wav");
    Start();
    SoundResource* sound = Object(service->CreateSound("beep.wav", false));
    ASSERT_TRUE(sound->Play(true));
    service->SetEnabled(false);
    EXPECT_EQ(DsPlayingCount(Device()), 0u);
    // Play answers true and plays nothing.
    EXPECT_TRUE(sound->Play(false));
    EXPECT_EQ(DsPlayingCount(Device()), 0u);
    // Enabling again only permits later plays; the sound that disabling stopped is not started
    // again.
    service->SetEnabled(true);
    EXPECT_EQ(DsPlayingCount(Device()), 0u);
}

TEST_F(SoundService_, FadeAllUsesTheFadePeriodAndMarksSilentSounds)
{
    // A period of 0.1 s, which the negative duration given to FadeAll below selects.
    Settings("float fSoundFadePeriod = 0.1;\n");
    Wave("beep.wav");
    Wave("other.wav");
    Start();
    SoundResource* playing = Object(service->CreateSound("beep.wav", false));
    SoundResource* idle = Object(service->CreateSound("other.wav", false));
    ASSERT_TRUE(playing->Play(true));
    service->FadeAll(0.0f, -1.0f);
    EXPECT_TRUE(playing->IsFading());
    EXPECT_FALSE(idle->IsFading());
    EXPECT_TRUE(idle->pausedMark);
    // Six updates of 20 ms make 120 ms, enough to finish the 100 ms fade. Each step is a full
    // update period, so no call to Process is turned away.
    for (int i = 0; i < 6; ++i)
    {
        Advance(20);
        service->Process(4);
    }
    EXPECT_FALSE(playing->IsFading());
    // The bound is not 0 because the lowest attenuation, -10000, reads back as a volume of 1e-5.
    EXPECT_LE(playing->GetVolume(), 1e-5f);
}

TEST_F(SoundService_, FadeEffectsWithoutDurationSetsAtOnce)
{
    Wave("beep.wav");
    Start();
    SoundResource* sound = Object(service->CreateSound("beep.wav", false));
    // With a duration of 0 the volume is set inside the call, without an update. The tolerance
    // below covers rounding: 0.5 becomes -602, which reads back as 0.50003.
    service->FadeEffects(0.5f, 0.0f);
    EXPECT_FALSE(sound->IsFading());
    EXPECT_NEAR(sound->GetVolume(), 0.5f, 1e-3f);
}

TEST_F(SoundService_, ThreeDPositionAndModeCallTheLayerOnlyOnChange)
{
    Wave("beep.wav");
    Start();
    SoundResource* sound = Object(service->CreateSound("beep.wav", true));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetType(), SOUND_TYPE_PCM3D);
    Calls();
    sound->SetPosition(1, 2, 3);
    sound->SetPosition(1, 2, 3);
    EXPECT_EQ(CountCalls("3d.SetPosition"), 1u);
    // Mirrored in x.
    EXPECT_EQ(static_cast<SoundPCM3D*>(sound)->GetParameters().vPosition.x, -1.0f);
    // The earlier CountCalls emptied the record, so the one call counted next belongs to this
    // move. Its x of -1 reaches the layer as 1.
    sound->SetPosition(-1, 2, 3);
    EXPECT_EQ(CountCalls("3d.SetPosition 1 2 3 now"), 1u);
    sound->SetMode(0);
    sound->SetMode(0);
    sound->SetMode(2);
    sound->SetMode(2);
    sound->SetMode(7);
    std::vector<std::string> calls = Calls();
    // Five calls leave two entries: mode 0 goes down as 2 and mode 2 as 0, while the repeats and
    // the unknown mode 7 add nothing.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "3d.SetMode 2 deferred");
    EXPECT_EQ(calls[1], "3d.SetMode 0 deferred");
}

// A sound's position and cone and the listener's position move on only when
// the move goes past the threshold of some axis (thresholds count by their
// magnitude; a move equal to one does not pass).
TEST_F(SoundService_, ThreeDMovesPassOnlyPastTheThresholdOfSomeAxis)
{
    Wave("beep.wav");
    Start();
    auto* sound = static_cast<SoundPCM3D*>(Object(service->CreateSound("beep.wav", true)));
    ASSERT_NE(sound, nullptr);
    // The signs are mixed on purpose of the check: by magnitude the position, the cone and the
    // listener all get the thresholds 1, 2 and 0.5, so one table serves the three.
    sound->SetPositionThreshold(-1, 2, 0.5f);
    sound->SetConeThreshold(1, -2, 0.5f);
    service->SetListenerPositionThreshold(1, 2, -0.5f);
    // Each move is measured from the last one that passed. From (10, 10, 10), the move to (11, 12,
    // 10.5) only equals the thresholds and is held back; 11.5 in x passes by 1.5. From there 8.1
    // in y is 1.9 away and is held, 9.4 in z passes by 0.6, and 12.5 in y by 2.5.
    const struct
    {
        float x, y, z;
        bool passes;
    } moves[] = {
        {10, 10, 10, true},       {11, 12, 10.5f, false},    {11.5f, 10, 10, true},
        {11.5f, 8.1f, 10, false}, {11.5f, 10, 9.4f, true},   {11.5f, 12.5f, 9.4f, true},
    };
    // Holds the last position let through, so a blocked move must leave the listener exactly where
    // it was.
    Vector3 listenerAt = service->GetListenerPosition();
    for (const auto& m : moves)
    {
        Calls();
        sound->SetPosition(m.x, m.y, m.z);
        sound->SetConeOrientation(m.x, m.y, m.z);
        service->SetListenerPosition(m.x, m.y, m.z);
        size_t expected = m.passes ? 1 : 0;
        // Taken once and counted twice. CountCalls would empty the record at its first use and
        // leave nothing for the second count.
        std::vector<std::string> calls = Calls();
        auto count = [&](const std::string& head) {
            return std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& call) { return call.compare(0, head.size(), head) == 0; });
        };
        EXPECT_EQ(size_t(count("3d.SetPosition ")), expected) << m.x << " " << m.y << " " << m.z;
        EXPECT_EQ(size_t(count("3d.SetConeOrientation ")), expected) << m.x << " " << m.y << " " << m.z;
        if (m.passes)
            listenerAt = {-m.x, m.y, m.z};
        Vector3 listener = service->GetListenerPosition();
        EXPECT_EQ(std::vector<float>({listener.x, listener.y, listener.z}),
                  std::vector<float>({listenerAt.x, listenerAt.y, listenerAt.z}))
            << m.x << " " << m.y << " " << m.z;
    }
}

TEST_F(SoundService_, StereoWaveRequestedAs3DFailsWithTheMonoMessage)
{
    WaveSpec spec;
    spec.channels = 2;
    Wave("chord.wav", spec);
    Start();
    // DirectSound allows 3-D control on mono buffers only, so the two channels make the creation
    // fail with a null id.
    EXPECT_TRUE(service->CreateSound("chord.wav", true).IsNull());
    EXPECT_TRUE(log.Contains("ERROR: SoundPCM3D works only with mono sound files, file: chord.wav"));
}

TEST_F(SoundService_, ListenerFollowsTheCamera)
{
    Start();
    Matrix4 view;
    // A camera at (2, 0, 5) looking along +z: the view translation is -eye.
    view(3, 0) = -2;
    view(3, 2) = -5;
    service->SetCameraView(view);
    Calls();
    ClockValue() += 20;
    service->Process(4);
    Vector3 at = service->GetListenerPosition();
    EXPECT_EQ(at.x, -2.0f);
    EXPECT_EQ(at.z, 5.0f);
    std::vector<std::string> calls = Calls();
    // The record is text, so a negated zero reads as -0 and must be matched that way.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "listener.SetOrientation -0 0 1 0 1 0 deferred"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "listener.SetVelocity 2 -0 5 deferred"), calls.end());
    // Deferred settings take effect only when they are committed, so the commit has to follow them
    // all.
    EXPECT_EQ(calls.back(), "listener.CommitDeferredSettings");
    // No change, no listener call but the commit.
    ClockValue() += 20;
    service->Process(4);
    calls = Calls();
    ASSERT_EQ(calls.size(), 2u);
    // A camera that has stopped needs its velocity set back to 0; its unchanged position and
    // orientation are not sent again.
    EXPECT_EQ(calls[0], "listener.SetVelocity 0 0 0 deferred");
}

TEST_F(SoundService_, LostBufferIsRestoredOrGivenUpAfterBoundedTries)
{
    Wave("beep.wav");
    DsOptions options = RecordingOptions();
    // Far more failures than the 20 tries RestoreBuffer allows itself, so it must give up instead
    // of looping until the device recovers.
    options.faults.restoreFailures = 1000;
    Start(options);
    auto* sound = static_cast<SoundPCM*>(Object(service->CreateSound("beep.wav", false)));
    ASSERT_NE(sound, nullptr);
    DsLoseBuffers(Device());
    Calls();
    // Starts as the opposite of the expected answer, so the check proves that the call wrote it.
    bool restored = true;
    EXPECT_FALSE(sound->RestoreBuffer(&restored));
    EXPECT_FALSE(restored);
    EXPECT_EQ(CountCalls("buffer.Restore"), 20u);
    EXPECT_TRUE(log.Contains("SoundService DirectX Error: 'DSERR_BUFFERLOST'"));
}

TEST_F(SoundService_, LostBufferComesBackAfterAFewTries)
{
    Wave("beep.wav");
    DsOptions options = RecordingOptions();
    // Two failures lie well within the 20 tries, so the restore succeeds. Until then Play answers
    // false on the lost buffer.
    options.faults.restoreFailures = 2;
    Start(options);
    auto* sound = static_cast<SoundPCM*>(Object(service->CreateSound("beep.wav", false)));
    DsLoseBuffers(Device());
    EXPECT_FALSE(sound->Play(false));
    bool restored = false;
    EXPECT_TRUE(sound->RestoreBuffer(&restored));
    EXPECT_TRUE(restored);
    EXPECT_TRUE(sound->Play(false));
}
