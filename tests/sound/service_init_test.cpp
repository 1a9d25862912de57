// Start-up of the sound service: the device, the primary buffer with its
// fallback without 3-D, the settings, and shutdown.
#include "sound_test_support.h"
#include "support/zptool_runner.h"

using namespace sound_test;

using SoundServiceInit = SoundFixture;

TEST_F(SoundServiceInit, MakesThePrimaryBufferWithListenerAndReadsSettings)
{
    // The values differ from the default of 1, or lie above it, so that reading and clamping can
    // be told apart from a missing variable.
    Settings("float fSoundVolume = 0.5;\nfloat fMusicVolume = 2.0;\nfloat fSoundFadePeriod = 0.25;\n"
             "float fAmbientTownCoeff = 3.0;\n");
    Start();
    ASSERT_TRUE(initResult);
    EXPECT_TRUE(service->HasDevice());
    EXPECT_TRUE(service->Has3D());
    EXPECT_NE(service->GetListener(), nullptr);
    EXPECT_EQ(service->GetListenerParameters().flRolloffFactor, 1.0f);
    EXPECT_EQ(service->GetSoundVolume(), 0.5f);
    // Clamped to 1; a missing variable gives 1.
    EXPECT_EQ(service->GetMusicVolume(), 1.0f);
    EXPECT_EQ(service->GetVoiceVolume(), 1.0f);
    EXPECT_EQ(service->GetFadePeriod(), 0.25f);
    EXPECT_TRUE(service->IsEnabled());
    std::vector<std::string> calls = Calls();
    // Stops the test before the indexing below could run past the end of a short list.
    ASSERT_GE(calls.size(), 3u);
    // The order matters: DirectSound lets a program set the primary buffer's format only after it
    // has asked for more than the normal cooperative level.
    EXPECT_EQ(calls[0], "device.SetCooperativeLevel 3");
    // 0x11 combines DSBCAPS_PRIMARYBUFFER and DSBCAPS_CTRL3D. The size is 0 because DirectSound
    // itself owns the memory of a primary buffer.
    EXPECT_EQ(calls[1], "device.CreateSoundBuffer flags 0x11 bytes 0");
    EXPECT_EQ(calls[2], "primary.SetFormat 2 44100 16");
    EXPECT_FALSE(log.HasErrorOrWarning());
}

TEST_F(SoundServiceInit, PrimaryWithout3DFallsBackAndRunsWithoutListener)
{
    DsOptions options = RecordingOptions();
    // Only the 3-D variant of the primary buffer fails, so Init can still succeed with a plain
    // one.
    options.faults.failPrimary3D = true;
    Start(options);
    ASSERT_TRUE(initResult);
    EXPECT_TRUE(log.Contains("DSBCAPS_CTRL3D : failed"));
    EXPECT_FALSE(service->Has3D());
    EXPECT_EQ(service->GetListener(), nullptr);
    // Listener operations do nothing without a listener.
    service->SetListenerPosition(1, 2, 3);
    EXPECT_EQ(service->GetListenerPosition().x, 0.0f);
}

// One start-up fault and the log line it must give. fault points to a flag in DsFaults, so the
// test switches on just that one through GetParam().
struct DeviceFault
{
    const char* name;
    bool DsFaults::*fault;
    const char* line;
};

// GoogleTest finds this by argument type and prints the name; without it, failures would show the
// raw bytes of the struct.
void PrintTo(const DeviceFault& fault, std::ostream* out)
{
    *out << fault.name;
}

class SoundServiceInitFault : public SoundFixture, public ::testing::WithParamInterface<DeviceFault>
{
};

TEST_P(SoundServiceInitFault, EndsInitWithTheDirectXLine)
{
    DsOptions options = RecordingOptions();
    options.faults.*GetParam().fault = true;
    Start(options);
    // These faults make Init fail, unlike failCreate, where Init succeeds and leaves a service
    // without sound.
    EXPECT_FALSE(initResult);
    EXPECT_TRUE(log.Contains(GetParam().line));
}

// The last argument names the tests. GoogleTest accepts only letters, digits and underscores
// there, so the name fields hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Faults, SoundServiceInitFault,
    ::testing::Values(DeviceFault{"Primary", &DsFaults::failPrimary, "SoundService DirectX Error: 'DSERR_CONTROLUNAVAIL'"},
                      DeviceFault{"CooperativeLevel", &DsFaults::failCooperativeLevel,
                                  "SoundService DirectX Error: 'DSERR_ALLOCATED'"}),
    [](const ::testing::TestParamInfo<DeviceFault>& info) { return std::string(info.param.name); });

TEST_F(SoundServiceInit, NoDeviceLeavesASilentServiceThatReadsNoSettings)
{
    Settings("float fSoundVolume = 0.5;\n");
    DsOptions options = RecordingOptions();
    options.faults.failCreate = true;
    Start(options);
    ASSERT_TRUE(initResult);
    EXPECT_FALSE(service->HasDevice());
    // The setting says 0.5, so a volume of 1 shows that it was not read.
    EXPECT_EQ(service->GetSoundVolume(), 1.0f);
    // The file exists, so the calls below fail for lack of a device and not for lack of a file.
    Wave("beep.wav");
    EXPECT_TRUE(service->CreateSound("beep.wav", false).IsNull());
    EXPECT_FALSE(service->PlayOnce("beep.wav", 1.0f));
    EXPECT_EQ(service->FindSound("beep.wav"), nullptr);
    // Running without a device counts as a normal state and puts no warning in the log.
    EXPECT_FALSE(log.HasErrorOrWarning());
}

TEST_F(SoundServiceInit, ShutdownWritesTheAmbientCoefficientsBack)
{
    Settings("float fAmbientTerrainCoeff = 0.25;\nfloat fAmbientMapObjectCoeff = 0.5;\nfloat fAmbientTownCoeff = 2;\n");
    Start();
    // Changes the variable after the service has read 0.25. Finding 0.25 again after shutdown
    // proves that the service wrote its own value over the 9.
    ASSERT_TRUE(kernel.SetFloatVar("fAmbientTerrainCoeff", 9.0f));
    service.reset();
    EXPECT_EQ(kernel.GetFloatVar("fAmbientTerrainCoeff", nullptr), 0.25f);
    EXPECT_EQ(kernel.GetFloatVar("fAmbientMapObjectCoeff", nullptr), 0.5f);
    EXPECT_EQ(kernel.GetFloatVar("fAmbientTownCoeff", nullptr), 2.0f);
}

TEST_F(SoundServiceInit, ShutdownWithoutDeviceKeepsThePlayersCoefficients)
{
    Settings("float fAmbientTerrainCoeff = 0.25;\n");
    DsOptions options = RecordingOptions();
    options.faults.failCreate = true;
    Start(options);
    service.reset();
    // Without a device the settings were not read, so writing back at shutdown would replace the
    // player's 0.25 with a default.
    EXPECT_EQ(kernel.GetFloatVar("fAmbientTerrainCoeff", nullptr), 0.25f);
}

TEST_F(SoundServiceInit, NoSoundSettingSilencesPlayOnce)
{
    Settings("int bNoSound = 1;\n");
    Wave("beep.wav");
    Start();
    EXPECT_FALSE(service->IsEnabled());
    EXPECT_FALSE(service->PlayOnce("beep.wav", 1.0f));
    // PlayOnce refuses before it makes an object, so nothing is left behind in the service.
    EXPECT_EQ(service->GetSoundCount(), 0u);
}

TEST_F(SoundServiceInit, RegisteredUnderItsNameAndMadeByTheKernel)
{
    // Must be in place before GetService, which makes the service and with it the device.
    DsScopedOptions options(RecordingOptions());
    auto* made = dynamic_cast<SoundService*>(kernel.GetService("SoundService"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetFlags(), 9u);
    EXPECT_EQ(g_soundService, made);
    EXPECT_STREQ(DsBackendName(made->GetDevice()), "recording");
    kernel.SkipUserSettingsSave();
    kernel.Shutdown();
    // Both globals are cleared at shutdown, so that later code finds null and not a pointer to a
    // destroyed object.
    EXPECT_EQ(g_soundService, nullptr);
    EXPECT_EQ(g_soundDevice, nullptr);
}

TEST_F(SoundServiceInit, MusicDecodeModeComesFromTheSettingAndChangesOnce)
{
    Settings("int lMusicDecodeMode = 0;\n");
    Start();
    EXPECT_FALSE(service->GetDecodeAtLoad());
    // The change lasts only as long as this service: the one started below reads 0 from the
    // setting again.
    service->SetMusicDecodeMode(true);
    EXPECT_TRUE(service->GetDecodeAtLoad());
    service.reset();
    Start();
    EXPECT_FALSE(service->GetDecodeAtLoad());
}

TEST_F(SoundServiceInit, SampleUserSettingsGiveFullVolumes)
{
    std::string sample = ReadWholeFile(SourceDir() + "/data/System/user.ini");
    // An empty text would still give volumes of 1, the value for a missing variable, so a sample
    // that cannot be read has to fail here.
    ASSERT_FALSE(sample.empty());
    Settings(sample);
    Start();
    EXPECT_TRUE(service->IsEnabled());
    EXPECT_EQ(service->GetSoundVolume(), 1.0f);
    EXPECT_EQ(service->GetMusicVolume(), 1.0f);
    EXPECT_EQ(service->GetFadePeriod(), 1.0f);
    EXPECT_TRUE(service->GetDecodeAtLoad());
}

TEST_F(SoundServiceInit, DeviceOpenedEarlyIsTheOneInitTakes)
{
    {
        // These options end with the block, before Init runs. The early opening must therefore use
        // the options in force when it was called.
        DsScopedOptions early(RecordingOptions());
        StartOpeningSoundDevice();
    }
    // The options of Init's moment would give no device: the early one serves.
    DsOptions failing = RecordingOptions();
    failing.faults.failCreate = true;
    Start(failing);
    ASSERT_TRUE(initResult);
    ASSERT_TRUE(service->HasDevice());
    ASSERT_NE(DsBackendName(Device()), nullptr);
    // Init's own options would give no device, so a working recording backend can only be the
    // early one.
    EXPECT_STREQ(DsBackendName(Device()), "recording");
    std::vector<std::string> calls = Calls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "device.SetCooperativeLevel 3");
    EXPECT_EQ(calls[1], "device.CreateSoundBuffer flags 0x11 bytes 0");
    EXPECT_FALSE(log.HasErrorOrWarning());
}

TEST_F(SoundServiceInit, EarlyDeviceThatFailedLeavesTheSilentService)
{
    {
        DsOptions failing = RecordingOptions();
        failing.faults.failCreate = true;
        DsScopedOptions early(failing);
        StartOpeningSoundDevice();
    }
    // The options now would allow a device. The service stays without one, so Init accepts the
    // early failure and does not try again.
    Start();
    ASSERT_TRUE(initResult);
    EXPECT_FALSE(service->HasDevice());
    EXPECT_FALSE(log.HasErrorOrWarning());
}

TEST_F(SoundServiceInit, DiscardedEarlyDeviceIsNotTaken)
{
    {
        DsScopedOptions early(RecordingOptions());
        StartOpeningSoundDevice();
    }
    DiscardEarlySoundDevice();
    // Nothing left to discard a second time.
    DiscardEarlySoundDevice();
    // With working options Init would open a new device and HasDevice would be true either way.
    // Failing ones make a true result mean that the discarded device was used.
    DsOptions failing = RecordingOptions();
    failing.faults.failCreate = true;
    Start(failing);
    ASSERT_TRUE(initResult);
    EXPECT_FALSE(service->HasDevice()) << "Init made its own device with the options of its moment";
}
