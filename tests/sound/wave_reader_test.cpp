// Reading wave files: the header checks, the chunk walk with and without a
// pad byte, formats the wave sounds refuse, and sizes beyond the file.
#include "sound/zp_wave_file_reader.h"
#include "sound_test_support.h"

#include <unistd.h>

using namespace sound_test;

namespace {

// One row of the table below: how the wave is laid out, whether OpenWave should accept it, and the
// data chunk size then expected. The size is not looked at for refused files.
struct ReaderCase
{
    const char* name;
    WaveSpec spec;
    bool opens;
    uint32_t dataSize;
};

// Lets a table row change single fields of a default wave in place. It takes a plain function
// pointer, so the lambdas passed to it cannot capture anything.
WaveSpec With(void (*edit)(WaveSpec&))
{
    WaveSpec spec;
    edit(spec);
    return spec;
}

} // namespace

using WaveReader = SoundFixture;

TEST_F(WaveReader, HeaderAndChunkWalkTable)
{
    // The default 441 frames of 2 bytes make 882. The RIFF size must fit exactly, but a data size
    // may be smaller than its bytes, as with 880. The far size adds up to 0x80000272, which would
    // be negative in a signed 32-bit comparison.
    const ReaderCase cases[] = {
        {"plain", WaveSpec(), true, 882},
        {"riff size one more", With([](WaveSpec& s) { s.riffSizeError = 1; }), false, 0},
        {"riff size one less", With([](WaveSpec& s) { s.riffSizeError = -1; }), false, 0},
        {"odd fmt without pad", With([](WaveSpec& s) { s.fmtSize = 17; }), true, 882},
        {"odd fmt with pad", With([](WaveSpec& s) { s.fmtSize = 17; s.pad = true; }), true, 882},
        {"odd chunk before fmt without pad", With([](WaveSpec& s) { s.oddListChunk = true; }), true, 882},
        {"odd chunk before fmt with pad", With([](WaveSpec& s) { s.oddListChunk = true; s.pad = true; }), true, 882},
        {"fmt of 18", With([](WaveSpec& s) { s.fmtSize = 18; }), true, 882},
        {"data beyond the file", With([](WaveSpec& s) { s.dataSizeError = 2; }), false, 0},
        {"data size far beyond", With([](WaveSpec& s) { s.dataSizeError = 0x7FFFFF00; }), false, 0},
        {"data shorter than its bytes", With([](WaveSpec& s) { s.dataSizeError = -2; }), true, 880},
    };
    int n = 0;
    for (const ReaderCase& c : cases)
    {
        std::string name = "case" + std::to_string(n++) + ".wav";
        Wave(name, c.spec);
        WaveFileReader reader;
        EXPECT_EQ(reader.OpenWave(name.c_str()), c.opens) << c.name;
        if (!c.opens)
        {
            EXPECT_FALSE(reader.IsOpen()) << c.name;
            continue;
        }
        EXPECT_EQ(reader.ChunkSize(), c.dataSize) << c.name;
        EXPECT_EQ(reader.Format().wFormatTag, 1) << c.name;
        EXPECT_EQ(reader.Format().nChannels, 1) << c.name;
        EXPECT_EQ(reader.Format().nSamplesPerSec, 44100u) << c.name;
        EXPECT_EQ(reader.Format().wBitsPerSample, 16) << c.name;
        // Eight samples more than the chunk holds, so Read is asked for 898 bytes where 882 are
        // left; it must stop there and still answer true.
        std::vector<int16_t> samples(c.dataSize / 2 + 8, 0);
        uint32_t got = 0;
        // Never past the chunk's end.
        ASSERT_TRUE(reader.Read(uint32_t(samples.size() * 2), samples.data(), &got)) << c.name;
        EXPECT_EQ(got, c.dataSize) << c.name;
        EXPECT_EQ(samples[0], 1000) << c.name;
        EXPECT_EQ(samples[c.dataSize / 2 - 1], 1000) << c.name;
    }
}

TEST_F(WaveReader, NotRiffOrNotWaveIsRefused)
{
    std::string good = WaveFile(WaveSpec());
    std::string notRiff = good;
    // Byte 0 begins the RIFF tag and byte 8 the WAVE tag. The third file, cut to 10 bytes, ends in
    // the middle of that second tag.
    notRiff[0] = 'X';
    std::string notWave = good;
    notWave[8] = 'X';
    dir.Write("a.wav", notRiff);
    dir.Write("b.wav", notWave);
    dir.Write("c.wav", good.substr(0, 10));
    dir.Write("d.wav", "");
    for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "missing.wav"})
    {
        WaveFileReader reader;
        EXPECT_FALSE(reader.OpenWave(name)) << name;
        EXPECT_STRNE(reader.Reason(), "") << name;
    }
}

TEST_F(WaveReader, FindChunkStopsAtTheEndOfTheFile)
{
    Wave("plain.wav");
    WaveFileReader reader;
    ASSERT_TRUE(reader.OpenWave("plain.wav"));
    // The search only goes forward. Looking for a missing chunk uses up the file, so the data
    // chunk, which is there, is no longer found afterwards.
    EXPECT_FALSE(reader.FindChunk("smpl"));
    EXPECT_FALSE(reader.FindChunk("data"));
}

// The refusal leaves two log lines: a warning that names the format tag and the general load
// error.
TEST_F(WaveReader, FloatWaveIsRefusedWithItsFormatTag)
{
    WaveSpec spec;
    spec.tag = 3;
    spec.bits = 32;
    spec.fmtSize = 18;
    Wave("float.wav", spec);
    Start();
    EXPECT_TRUE(service->CreateSound("float.wav", false).IsNull());
    EXPECT_TRUE(log.Contains("[WW] sound 'float.wav' has unsupported format 3"));
    EXPECT_TRUE(log.Contains("[EE] can't load sound file: float.wav"));
}

TEST_F(WaveReader, DataBeyondTheFileIsRefusedBeforeABufferIsMade)
{
    WaveSpec spec;
    // The header claims 1882 bytes where 882 follow. The size is checked first, so the false
    // figure is never used to create a buffer.
    spec.dataSizeError = 1000;
    Wave("lying.wav", spec);
    Start();
    Calls();
    EXPECT_TRUE(service->CreateSound("lying.wav", false).IsNull());
    EXPECT_EQ(CountCalls("device.CreateSoundBuffer"), 0u);
    EXPECT_TRUE(log.Contains("wave file refused: lying.wav (chunk larger than the file)"));
}

TEST_F(WaveReader, EmptyDataChunkFailsToLoad)
{
    WaveSpec spec;
    // The header is still consistent, with a data size of 0; creation answers a null id rather
    // than an object without samples.
    spec.frames = 0;
    Wave("empty.wav", spec);
    Start();
    EXPECT_TRUE(service->CreateSound("empty.wav", false).IsNull());
}

TEST_F(WaveReader, LoadedBytesAreTheFilesSamples)
{
    WaveSpec spec;
    spec.sample = -1234;
    spec.frames = 100;
    Wave("s.wav", spec);
    Start();
    SoundResource* sound = Object(service->CreateSound("s.wav", false));
    ASSERT_NE(sound, nullptr);
    void* audio = nullptr;
    DWORD bytes = 0;
    // 100 mono frames of 2 bytes fill 200 bytes, so samples 0 and 99 are the first and last of the
    // wave.
    ASSERT_EQ(sound->GetBuffer()->Lock(0, 200, &audio, &bytes, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(bytes, 200u);
    const auto* samples = static_cast<const int16_t*>(audio);
    EXPECT_EQ(samples[0], -1234);
    EXPECT_EQ(samples[99], -1234);
}

TEST_F(WaveReader, ShortReadLeavesSilenceAfterWhatWasRead)
{
    WaveSpec spec;
    spec.frames = 1000;
    spec.sample = 3000;
    Wave("full.wav", spec);
    Wave("cut.wav", spec);
    Start();
    auto* sound = static_cast<SoundPCM*>(Object(service->CreateSound("full.wav", false)));
    ASSERT_NE(sound, nullptr);
    // The file shrinks after its header was read: 100 frames stay.
    WaveFileReader reader;
    // Opened before the file is cut, because OpenWave would refuse a data size beyond the end of
    // the file.
    ASSERT_TRUE(reader.OpenWave("cut.wav"));
    // 44 bytes of header and 200 bytes of samples, which leaves 100 of the 1000 frames.
    std::string cut = WaveFile(spec).substr(0, 44 + 200);
    ASSERT_EQ(truncate(dir.File("cut.wav").c_str(), off_t(cut.size())), 0);
    // A short read still counts as success. The log names the sound's own file, not the one the
    // reader has open.
    EXPECT_TRUE(sound->FillBuffer(reader));
    EXPECT_TRUE(log.Contains("wave file read error: full.wav (not all data readed)"));
    void* audio = nullptr;
    DWORD bytes = 0;
    ASSERT_EQ(sound->GetBuffer()->Lock(0, 2000, &audio, &bytes, nullptr, nullptr, 0), DS_OK);
    const auto* samples = static_cast<const int16_t*>(audio);
    EXPECT_EQ(samples[99], 3000);
    // The first load had put 3000 in every sample, so zeros here prove that the rest was
    // overwritten with silence and not just left alone.
    for (int i = 100; i < 1000; ++i)
        ASSERT_EQ(samples[i], 0) << i;
}
