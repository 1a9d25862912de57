/*
 * Implements a handle-based video API as a thin layer over PlaneDecoder. BinkOpen builds a
 * decoder, joins it to an audio output from the current sound system and hands out the handle; the
 * later calls pass to that decoder, and those that can change its state copy it back to the public
 * fields. The sound system, clock and error text are shared by all videos without a lock, and the
 * first two affect a video only when set before its BinkOpen.
 */
#include "platform/video/bink.h"

#include "platform/video/media_source.h"
#include "platform/video/video_clock.h"
#include "platform/video/video_sound.h"
#include "platform/dsound/dsound.h"

#include <algorithm>
#include <string>

namespace {

struct BinkGlobals
{
    std::string error;
    std::unique_ptr<BinkSoundSystem> sound;
    VideoClock* clock = nullptr;
};

BinkGlobals& Globals()
{
    static BinkGlobals s_globals;
    return s_globals;
}

// Copies the decoder's changing state into the fields callers read; a call that can alter that
// state must end with this, or callers see old values.
void Refresh(BinkVideo& video)
{
    const PlaneDecoder& decoder = *video.decoder;
    video.frames = decoder.FrameCount();
    video.frameNum = decoder.FrameNumber();
    video.paused = decoder.IsPaused() ? 1 : 0;
}

} // namespace

int32_t BinkSetSoundSystem(BinkSoundOpen open, uintptr_t parameter)
{
    BinkGlobals& globals = Globals();
    // Cleared first so that a message left by open, as BinkOpenDirectSound leaves one, is kept by
    // the check below instead of the general text.
    globals.error.clear();
    // open runs before reset destroys the old system; a null result still removes the old one.
    globals.sound.reset(open ? open(parameter) : nullptr);
    if (!globals.sound)
    {
        if (globals.error.empty())
            globals.error = open ? "the sound system could not be made" : "no sound system given";
        return 0;
    }
    return 1;
}

namespace {

// Each video's audio in a secondary buffer of one DirectSound device.
class DirectSoundSystem final : public BinkSoundSystem
{
public:
    explicit DirectSoundSystem(IDirectSound8* device) : m_device(device) {}
    ~DirectSoundSystem() override { m_device->Release(); }
    std::unique_ptr<VideoAudioSink> OpenOutput() override
    {
        std::string error;
        std::unique_ptr<VideoSoundOutput> output = VideoSoundOutput::Open(m_device, error);
        if (!output)
            Globals().error = error;
        return output;
    }

private:
    IDirectSound8* m_device;
};

} // namespace

BinkSoundSystem* BinkOpenDirectSound(uintptr_t parameter)
{
    auto* device = reinterpret_cast<IDirectSound8*>(parameter);
    // Either branch leaves the new system owning one reference, which its destructor releases: the
    // AddRef here, or the one DirectSoundCreate8 returns.
    if (device)
        device->AddRef();
    else
    {
        HRESULT created = DirectSoundCreate8(nullptr, &device, nullptr);
        if (DsFailed(created) || !device)
        {
            Globals().error = std::string("DirectSoundCreate8 failed: ") + DXGetErrorStringA(created);
            return nullptr;
        }
        device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    }
    return new DirectSoundSystem(device);
}

void BinkSetIOSize(uint32_t bytes)
{
    SetVideoReadBufferSize(bytes);
}

void SetPlaneDecoderClock(VideoClock* clock)
{
    Globals().clock = clock;
}

HBINK BinkOpen(const char* path, uint32_t)
{
    BinkGlobals& globals = Globals();
    if (!path || !*path)
    {
        globals.error = "no file name";
        return nullptr;
    }
    auto video = std::make_unique<BinkVideo>();
    // The clock is picked here, so a later SetPlaneDecoderClock leaves this video's clock alone.
    video->decoder = std::make_unique<PlaneDecoder>(globals.clock ? globals.clock : &SystemVideoClock());
    if (!video->decoder->Open(path))
    {
        globals.error = video->decoder->Error();
        return nullptr;
    }
    if (globals.sound && video->decoder->HasAudio())
    {
        video->sound = globals.sound->OpenOutput();
        video->decoder->SetAudioSink(video->sound.get());
    }
    video->width = video->decoder->Width();
    video->height = video->decoder->Height();
    video->frameRate = video->decoder->RateNum();
    video->frameRateDiv = video->decoder->RateDen();
    Refresh(*video);
    // The caller owns the video until BinkClose; on the earlier returns the unique_ptr frees it.
    return video.release();
}

void BinkClose(HBINK video)
{
    if (!video)
        return;
    // sound is declared after decoder, so delete destroys it first; closing here happens while the
    // sink still exists.
    video->decoder->Close();
    delete video;
}

const char* BinkGetError()
{
    // The pointer holds only until the error text next changes.
    return Globals().error.c_str();
}

void BinkGetFrameBuffersInfo(HBINK video, BinkFrameBuffers* buffers)
{
    if (video && buffers)
        video->decoder->GetFrameBuffersInfo(*buffers);
}

void BinkRegisterFrameBuffers(HBINK video, BinkFrameBuffers* buffers)
{
    if (video)
        video->decoder->RegisterFrameBuffers(buffers);
}

int32_t BinkDoFrame(HBINK video)
{
    if (!video)
        return 1;
    bool decoded = video->decoder->DoFrame();
    Refresh(*video);
    return decoded ? 0 : 1;
}

void BinkNextFrame(HBINK video)
{
    if (!video)
        return;
    video->decoder->NextFrame();
    Refresh(*video);
}

int32_t BinkWait(HBINK video)
{
    // The conditional binds last, so a null handle gives 1 here, where BinkShouldSkip gives 0.
    return !video || video->decoder->Wait() ? 1 : 0;
}

int32_t BinkShouldSkip(HBINK video)
{
    return video && video->decoder->ShouldSkip() ? 1 : 0;
}

int32_t BinkPause(HBINK video, int32_t pause)
{
    if (!video)
        return 0;
    video->decoder->Pause(pause != 0);
    Refresh(*video);
    return video->paused;
}

int32_t BinkGetRects(HBINK video, uint32_t)
{
    if (!video)
        return 0;
    video->rectCount = video->decoder->GetRects(video->rects, kBinkMaxRects);
    return video->rectCount;
}

void BinkSetVolume(HBINK video, uint32_t track, int32_t volume)
{
    // With full volume at 32768, 70000 becomes 65536 and -5 becomes 0; tracks other than 0 are
    // ignored.
    if (video && track == 0)
        video->decoder->SetVolume(std::clamp(volume, 0, 2 * kVideoFullVolume));
}
