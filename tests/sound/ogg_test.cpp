// Ogg Vorbis sounds: the file callbacks, loading whole or streamed, the ring
// and its silent tail, the end of a stream, looping, Play after Stop and
// one-shot marking.
#include "sound/zp_sound_ogg.h"
#include "sound_test_support.h"

#include <algorithm>

using namespace sound_test;

namespace {

class Ogg : public SoundFixture
{
protected:
    // Copies the samples into the test's own directory before a test body runs, so tests name them
    // without a path and can add altered files beside them.
    Ogg()
    {
        dir.Write("theme.ogg", SampleFile("data/Resources/Sounds/Music/theme.ogg"));
        dir.Write("line.ogg", SampleFile("data/Resources/Sounds/Voice/line.ogg"));
        dir.Write("tiny.ogg", SampleFile("tests/data/sound/tiny.ogg"));
    }
    // Moves the clock and the device on, one service update per 20 ms.
    void Run(uint32_t milliseconds)
    {
        // A time that is no multiple of 20 is rounded up: 50 ms would make three updates of 20 ms.
        for (uint32_t t = 0; t < milliseconds; t += 20)
        {
            Advance(20);
            service->Process(4);
        }
    }
    static DWORD Cursor(SoundResource* sound)
    {
        DWORD play = 0, write = 0;
        EXPECT_EQ(sound->GetBuffer()->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }
    // Locks from offset 0, so a size within the buffer gives one unbroken region and the second
    // pointer can be null. The bytes are copied before Unlock because the locked pointer is not
    // valid afterwards.
    static std::vector<uint8_t> BufferBytes(SoundResource* sound, DWORD size)
    {
        void* audio = nullptr;
        DWORD bytes = 0;
        EXPECT_EQ(sound->GetBuffer()->Lock(0, size, &audio, &bytes, nullptr, nullptr, 0), DS_OK);
        std::vector<uint8_t> out(static_cast<uint8_t*>(audio), static_cast<uint8_t*>(audio) + bytes);
        sound->GetBuffer()->Unlock(audio, bytes, nullptr, 0);
        return out;
    }
    static bool AllZero(const uint8_t* from, const uint8_t* to)
    {
        return std::all_of(from, to, [](uint8_t b) { return b == 0; });
    }
};

constexpr uint32_t kLineBytes = 264600; // 3 s of mono 16-bit 44100 Hz
constexpr uint32_t kTinyBytes = 882;

} // namespace

TEST_F(Ogg, FileThatIsNotVorbisFailsToLoadInBothModes)
{
    // Wave data under an .ogg name: the name picks the ogg loader, and the content then makes it
    // fail.
    Wave("fake.ogg");
    Start();
    for (bool decodeAtLoad : {true, false})
    {
        service->SetMusicDecodeMode(decodeAtLoad);
        log.Clear();
        EXPECT_TRUE(service->CreateSound("fake.ogg", false).IsNull());
        EXPECT_TRUE(log.Contains("OGG ERROR: Bitstream is not Vorbis data, file: '")) << log.Text();
        EXPECT_TRUE(log.Contains("can't load sound file: fake.ogg")) << log.Text();
        // A failed load must leave no half-made object in the service.
        EXPECT_EQ(service->GetSoundCount(), 0u);
    }
}

TEST_F(Ogg, MissingFileSaysItCannotOpenIt)
{
    Start();
    EXPECT_TRUE(service->CreateSound("none.ogg", false).IsNull());
    EXPECT_TRUE(log.Contains("cant open file: none.ogg")) << log.Text();
}

TEST_F(Ogg, SeekCallbackTakesOriginsZeroToTwoAndRefusesAnyOther)
{
    std::string text = "0123456789abcdef";
    dir.Write("seek.bin", text);
    HANDLE file = files->CreateFile("seek.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(OggSeekCallback(file, 5, 0), 5);
    // Origin 1 counts from the current position, 5 + 3 = 8. The two refused origins after it must
    // leave the position at 8, which the second tell and the read of "89ab" confirm.
    EXPECT_EQ(OggSeekCallback(file, 3, 1), 8);
    EXPECT_EQ(OggTellCallback(file), 8);
    EXPECT_EQ(OggSeekCallback(file, 0, 3), -1);
    EXPECT_EQ(OggSeekCallback(file, 2, -1), -1);
    EXPECT_EQ(OggTellCallback(file), 8);
    char got[4] = {};
    EXPECT_EQ(OggReadCallback(got, 1, 4, file), 4u);
    EXPECT_EQ(std::string(got, 4), "89ab");
    EXPECT_EQ(OggSeekCallback(file, -2, 2), 14);
    // Two bytes are left after position 14 although four are asked for. The result counts bytes,
    // not items as fread does; in items of two bytes it would be 1.
    EXPECT_EQ(OggReadCallback(got, 2, 2, file), 2u);
    EXPECT_EQ(OggCloseCallback(file), 0);
}

TEST_F(Ogg, DecodedSoundHoldsTheWholeFile)
{
    Start();
    ZPUID id = service->CreateSound("line.ogg", false);
    // With no setting changed, an ogg file is decoded whole at load, and the object is a SoundOgg
    // rather than a stream.
    auto* sound = dynamic_cast<SoundOgg*>(Object(id));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetType(), SOUND_TYPE_OGG);
    EXPECT_EQ(sound->GetDataSize(), kLineBytes);
}

TEST_F(Ogg, OneOggFileIsLoadedOnce)
{
    Start();
    ZPUID first = service->CreateSound("line.ogg", false);
    ASSERT_NE(Object(first), nullptr);
    log.Clear();
    // The name is compared without regard to case, and the caller gets the id of the first load,
    // not a second object. Two callers can therefore hold the same sound.
    EXPECT_EQ(service->CreateSound("LINE.OGG", false), first);
    EXPECT_TRUE(log.Contains("SoundService::Create() ogg file already loaded: LINE.OGG")) << log.Text();
    EXPECT_EQ(service->GetSoundCount(), 1u);
}

TEST_F(Ogg, StreamShorterThanTheRingIsDecodedAtLoadAndItsTailIsSilent)
{
    Start();
    service->SetMusicDecodeMode(false);
    auto* stream = dynamic_cast<SoundOggStream*>(Object(service->CreateSound("line.ogg", false)));
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsEndOfStream());
    EXPECT_TRUE(stream->IsDecoderClosed());
    EXPECT_EQ(stream->GetDecodedBytes(), kLineBytes);
    // Consumed bytes cover the whole device buffer, more than the file holds, because the silence
    // after the data is copied out of the ring too.
    EXPECT_EQ(stream->GetConsumedBytes(), SoundOggStream::kBufferSize);
    const uint8_t* ring = stream->GetRing();
    EXPECT_TRUE(AllZero(ring + kLineBytes, ring + SoundOggStream::kRingSize));
    std::vector<uint8_t> buffer = BufferBytes(stream, SoundOggStream::kBufferSize);
    ASSERT_EQ(buffer.size(), SoundOggStream::kBufferSize);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + kLineBytes, ring));
    EXPECT_TRUE(AllZero(buffer.data() + kLineBytes, buffer.data() + buffer.size()));
    // Guards the checks above, which a decoder that wrote only zeros would also pass.
    EXPECT_FALSE(AllZero(ring, ring + kLineBytes));
}

TEST_F(Ogg, StreamShorterThanOneBlockSilencesTheRestOfTheRing)
{
    Start();
    // Used without the service's list of sounds, so that one object can load twice. As a local it
    // is destroyed before the fixture's members, while the service still exists.
    SoundOggStream stream;
    // A longer file first leaves data in the ring the short one must hide.
    ASSERT_TRUE(stream.Load("line.ogg"));
    ASSERT_TRUE(stream.Load("tiny.ogg"));
    EXPECT_EQ(stream.GetDecodedBytes(), kTinyBytes);
    EXPECT_TRUE(stream.IsEndOfStream());
    const uint8_t* ring = stream.GetRing();
    EXPECT_FALSE(AllZero(ring, ring + kTinyBytes));
    EXPECT_TRUE(AllZero(ring + kTinyBytes, ring + SoundOggStream::kRingSize));
    std::vector<uint8_t> buffer = BufferBytes(&stream, SoundOggStream::kBufferSize);
    // The device buffer is checked as well as the ring, since leftovers of the first file in
    // either would be heard after the short one.
    EXPECT_TRUE(AllZero(buffer.data() + kTinyBytes, buffer.data() + buffer.size()));
}

TEST_F(Ogg, StreamStopsOnceItsLastDataHasBeenHeard)
{
    Start();
    service->SetMusicDecodeMode(false);
    SoundResource* stream = Object(service->CreateSound("line.ogg", false));
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->Play(false));
    // The 3 s of the mono file lie in the first half: the stream ends when
    // the play cursor leaves that half (5.94 s), not before.
    Run(5900);
    EXPECT_FALSE(stream->IsStopped());
    Run(200);
    EXPECT_TRUE(stream->IsStopped());
    DWORD status = 0;
    // IsStopped is the object's own view; the status shows that the device buffer itself no longer
    // plays.
    stream->GetBuffer()->GetStatus(&status);
    EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
}

TEST_F(Ogg, LongStreamRefillsHalvesFromTheRing)
{
    Start();
    service->SetMusicDecodeMode(false);
    auto* stream = dynamic_cast<SoundOggStream*>(Object(service->CreateSound("theme.ogg", false)));
    ASSERT_NE(stream, nullptr);
    EXPECT_FALSE(stream->IsEndOfStream());
    // The ring is full after loading and the file is not at its end, so the rest can be decoded
    // only once played data has made room.
    EXPECT_EQ(stream->GetDecodedBytes(), SoundOggStream::kRingSize);
    ASSERT_TRUE(stream->Play(false));
    // The comments' times fit a half of 2.97 s for this stereo file, so after 3.1 s the cursor has
    // left the first half and exactly one refill has happened.
    Run(3100);
    // One half went out after the whole buffer; the ring took the rest of
    // the file.
    EXPECT_EQ(stream->GetConsumedBytes(), SoundOggStream::kBufferSize + SoundOggStream::kHalfSize);
    // Three halves of 524288 bytes make 1572864, which is 384 blocks of 4096 bytes.
    EXPECT_EQ(stream->GetReadBlock(), 384u);
    EXPECT_TRUE(stream->IsEndOfStream());
    // 25 s of stereo 16-bit sound at 44100 Hz: 25 * 176400 bytes.
    EXPECT_EQ(stream->GetDecodedBytes(), 4410000u);
    // Everything was copied by 20.8 s; the last half holding music plays
    // from 23.8 s to 26.7 s, and only then does the stream stop.
    Run(21500);
    EXPECT_FALSE(stream->IsStopped());
    Run(2200);
    EXPECT_TRUE(stream->IsStopped());
}

TEST_F(Ogg, LoopingStreamOpensItsFileAgainAndKeepsPlaying)
{
    Start();
    service->SetMusicDecodeMode(false);
    auto* stream = dynamic_cast<SoundOggStream*>(Object(service->CreateSound("line.ogg", false)));
    ASSERT_NE(stream, nullptr);
    // Loading has already decoded this short file to its end and closed the decoder, so looping
    // can go on only by opening the file again.
    ASSERT_TRUE(stream->Play(true));
    Run(10000);
    EXPECT_FALSE(stream->IsStopped());
    EXPECT_TRUE(stream->loopFlag);
    EXPECT_FALSE(stream->IsEndOfStream());
    // The file follows itself in the ring.
    EXPECT_GT(stream->GetDecodedBytes(), 2 * kLineBytes);
    const uint8_t* ring = stream->GetRing();
    // The second pass begins right at the byte where the first ended, with no gap, so the ring's
    // start repeats at kLineBytes.
    EXPECT_TRUE(std::equal(ring, ring + 4096, ring + kLineBytes));
    DWORD status = 0;
    stream->GetBuffer()->GetStatus(&status);
    EXPECT_NE(status & DSBSTATUS_PLAYING, 0u);
}

TEST_F(Ogg, PlayAfterStopContinuesWhereItStopped)
{
    Start();
    for (bool decodeAtLoad : {true, false})
    {
        service->SetMusicDecodeMode(decodeAtLoad);
        SoundResource* sound = Object(service->CreateSound("line.ogg", false));
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(sound->Play(false));
        Run(500);
        sound->Stop();
        EXPECT_TRUE(sound->IsStopped());
        DWORD stoppedAt = Cursor(sound);
        EXPECT_GT(stoppedAt, 0u);
        Run(200);
        ASSERT_TRUE(sound->Play(false));
        EXPECT_FALSE(sound->IsStopped());
        // An exact comparison works because the device clock does not move between Play and this
        // read. The 200 ms spent stopped must not move the cursor either.
        EXPECT_EQ(Cursor(sound), stoppedAt) << decodeAtLoad;
        // One ogg file is loaded only once, so without this the second pass could get the first
        // pass's object back, still in the old mode.
        service->ReleaseAllMusic();
    }
}

TEST_F(Ogg, MarkOneShotKeepsTheSoundUntilItIsReleased)
{
    Start();
    for (bool decodeAtLoad : {true, false})
    {
        service->SetMusicDecodeMode(decodeAtLoad);
        ZPUID id = service->CreateSound("line.ogg", false);
        SoundResource* sound = Object(id);
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(sound->Play(true));
        // Marking ends the looping but does not release the sound; the object goes only after
        // ReleaseSound and an update.
        sound->MarkOneShot();
        EXPECT_TRUE(sound->oneShot);
        EXPECT_FALSE(sound->released);
        EXPECT_FALSE(sound->loopFlag);
        // 4 s is longer than the 3 s file, so the sound has had time to run out by itself.
        Run(4000);
        EXPECT_EQ(Object(id), sound) << decodeAtLoad;
        service->ReleaseSound(id);
        Run(20);
        EXPECT_EQ(Object(id), nullptr) << decodeAtLoad;
    }
}

TEST_F(Ogg, CorruptDataInTheMiddleOfAStreamStopsIt)
{
    std::string bytes = SampleFile("data/Resources/Sounds/Music/theme.ogg");
    ASSERT_GT(bytes.size(), 40000u);
    // Flips bits in 3000 bytes from the middle on and leaves the headers at the front intact, so
    // the file opens and fails later. The size check above keeps this range inside the string.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 3000; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    dir.Write("broken.ogg", bytes);
    Start();
    SoundOggStream stream;
    stream.Load("broken.ogg");
    // No update has run, so Load itself reaches the damaged bytes while filling the ring. Its
    // result is left unchecked; the log and the stopped state are what count here.
    EXPECT_TRUE(log.Contains("ogg corrupted: broken.ogg")) << log.Text();
    EXPECT_TRUE(stream.IsStopped());
}

// Each fade tells the music (ogg streams) from the effects: what fades, what
// is set at once and what is left alone.
TEST_F(Ogg, FadesTellMusicFromEffects)
{
    Wave("beep.wav");
    // One row per call. run is a pointer to the member function, so a single loop can drive the
    // different fades with the same target of 0.5.
    struct Case
    {
        const char* fade;
        void (SoundService::*run)(float target, float duration);
        float duration;
        const char* music; // "fading" or the volume
        const char* effect;
    };
    const Case cases[] = {
        {"FadeMusic", &SoundService::FadeMusic, 0.1f, "fading", "1.0"},
        {"FadeMusic at once", &SoundService::FadeMusic, 0.0f, "0.5", "1.0"},
        {"FadeEffects", &SoundService::FadeEffects, 0.1f, "1.0", "fading"},
        {"FadeEffects at once", &SoundService::FadeEffects, 0.0f, "1.0", "0.5"},
        {"FadeMusicSilenceOthers", &SoundService::FadeMusicSilenceOthers, 0.1f, "fading", "0.0"},
        {"FadeAll", &SoundService::FadeAll, 0.1f, "fading", "fading"},
    };
    // Gives one word to compare: "fading", or the volume with one decimal, which hides small
    // rounding in the stored volume.
    auto state = [](SoundResource* sound) {
        if (sound->IsFading())
            return std::string("fading");
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", sound->GetVolume());
        return std::string(text);
    };
    for (const Case& c : cases)
    {
        // The old service goes before the next starts, so volumes set by one case do not leak into
        // the next.
        service.reset();
        Start();
        SoundResource* music = Object(service->CreateSound("line.ogg", false));
        SoundResource* effect = Object(service->CreateSound("beep.wav", false));
        ASSERT_TRUE(music && effect) << c.fade;
        ASSERT_TRUE(music->Play(true));
        ASSERT_TRUE(effect->Play(true));
        (service.get()->*c.run)(0.5f, c.duration);
        // No update runs between the fade call and this check, so a fade of 0.1 s is still under
        // way when it is read.
        EXPECT_EQ(state(music), c.music) << c.fade;
        EXPECT_EQ(state(effect), c.effect) << c.fade;
    }
}
