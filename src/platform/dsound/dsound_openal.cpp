// The OpenAL Soft back ends: a sound card, or the loopback device whose mix
// the layer renders itself. Each playing buffer feeds its own source through
// a short queue of pieces taken from its play position, so writes into a
// playing buffer, looping and shared bytes behave as they do in DirectSound.
// DirectSound's left-handed coordinates become OpenAL's by negating z.
#define AL_ALEXT_PROTOTYPES
#include "platform/dsound/dsound_internal.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdlib>

namespace {

// Frames per queued piece and pieces kept ahead.
constexpr uint32_t kPieceFrames = 1024;
// Bytes are copied into OpenAL when a piece is queued, so a write into a playing buffer is heard
// in this pass only if it lands beyond the queued pieces. 3 x 1024 frames is about 70 ms at 44100
// Hz; more pieces would delay such writes, fewer would leave less time between pumps.
constexpr uint32_t kPiecesAhead = 3;
// The loopback device renders in slices this long, refilling between them.
constexpr uint32_t kRenderSlice = 256;

ALenum AlFormat(uint32_t channels, uint32_t bits)
{
    if (channels == 1)
        return bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
    return bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

// A voice owns OpenAL objects only from Start to Halt: a nonzero source means it has a queue here,
// and zero makes most methods return early and leaves the stored cursor as the position. The deque
// in the voice mirrors the source's own queue piece for piece, so both must change together.
class OpenAlBackend final : public DsBackend
{
public:
    explicit OpenAlBackend(bool loopback) : m_loopback(loopback) {}

    // A null context means Open failed and has already closed whatever it opened. Otherwise the
    // context must stop being current before it is destroyed, and the device closes last.
    ~OpenAlBackend() override
    {
        if (!m_context)
            return;
        if (alcGetCurrentContext() == m_context)
            alcMakeContextCurrent(nullptr);
        alcDestroyContext(m_context);
        alcCloseDevice(m_device);
    }

    bool Open()
    {
        if (m_loopback)
        {
            m_device = alcLoopbackOpenDeviceSOFT(nullptr);
            if (!m_device)
                return false;
            // The format matches what Advance hands out: interleaved signed 16-bit stereo at
            // DS_MIX_RATE. HRTF and the limiter are off so that neither alters the mix.
            const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                         ALC_SHORT_SOFT, ALC_FREQUENCY, ALCint(DS_MIX_RATE), ALC_HRTF_SOFT,
                                         ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
            m_context = alcCreateContext(m_device, attributes);
        }
        else
        {
            m_device = alcOpenDevice(nullptr);
            if (!m_device)
                return false;
            const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
            m_context = alcCreateContext(m_device, attributes);
        }
        // The device is closed here because the destructor does nothing without a context.
        if (!m_context)
        {
            alcCloseDevice(m_device);
            m_device = nullptr;
            return false;
        }
        // The context has to be current before the distance model is set or the extension is
        // queried.
        Use();
        alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
        m_directChannels = alIsExtensionPresent("AL_SOFT_direct_channels");
        return true;
    }

    const char* Name() const override { return m_loopback ? "loopback" : "card"; }
    bool NeedsClock() const override { return m_loopback; }

    // ApplyListener must have run before the first Start, since a new source is configured through
    // m_listener. A voice that already has a source keeps its queue and feed position and is only
    // topped up.
    void Start(DsVoice& voice) override
    {
        Use();
        if (!voice.source)
        {
            // Clears any older error, so the check below reports on alGenSources alone.
            alGetError();
            alGenSources(1, &voice.source);
            if (alGetError() != AL_NO_ERROR)
            {
                // Out of sources: the buffer plays silently.
                voice.source = 0;
                return;
            }
            voice.feed = voice.cursor;
            voice.queue.clear();
            Configure(voice, *m_listener);
        }
        // Filling comes before Kick, which won't play a source with an empty queue.
        Fill(voice);
        Kick(voice);
    }

    void Halt(DsVoice& voice) override
    {
        if (!voice.source)
            return;
        Use();
        // The position is worked out from the source's offset and the queue, so it must be read
        // before both are reset below.
        voice.cursor = Cursor(voice);
        alSourceStop(voice.source);
        // Detaches every queued buffer at once; OpenAL refuses to delete a buffer that is still
        // attached to a source.
        alSourcei(voice.source, AL_BUFFER, 0);
        for (const DsChunk& chunk : voice.queue)
            voice.spare.push_back(chunk.alBuffer);
        voice.queue.clear();
        alDeleteSources(1, &voice.source);
        voice.source = 0;
        if (!voice.spare.empty())
            alDeleteBuffers(ALsizei(voice.spare.size()), voice.spare.data());
        voice.spare.clear();
    }

    void Apply(DsVoice& voice, const DsListenerState& listener) override
    {
        if (!voice.source)
            return;
        Use();
        Configure(voice, listener);
    }

    void ApplyListener(const DsListenerState& listener) override
    {
        // Keeps a pointer, not a copy: the listener state must outlive its use here, and a later
        // Start sees its current values.
        m_listener = &listener;
        Use();
        const DS3DLISTENER& l = listener.applied;
        const ALfloat orientation[] = {l.vOrientFront.x, l.vOrientFront.y, -l.vOrientFront.z,
                                       l.vOrientTop.x,   l.vOrientTop.y,   -l.vOrientTop.z};
        alListenerfv(AL_ORIENTATION, orientation);
        alListener3f(AL_POSITION, l.vPosition.x, l.vPosition.y, -l.vPosition.z);
        alListener3f(AL_VELOCITY, l.vVelocity.x, l.vVelocity.y, -l.vVelocity.z);
        alDopplerFactor(l.flDopplerFactor);
        // The distance factor is metres per unit: it scales the speed of sound.
        alSpeedOfSound(343.3f / (l.flDistanceFactor > 0 ? l.flDistanceFactor : 1.0f));
    }

    // The offset counts frames from the head of the queue, including played pieces not yet
    // unqueued. With 4-byte blocks and pieces at 4096 and 8192 of 4096 bytes each, offset 1500
    // passes the first 1024 frames and gives 8192 + 476 x 4 = 10096.
    uint32_t Cursor(DsVoice& voice) override
    {
        if (!voice.source || voice.queue.empty())
            return voice.cursor;
        Use();
        ALint offset = 0;
        alGetSourcei(voice.source, AL_SAMPLE_OFFSET, &offset);
        auto frames = uint32_t(offset < 0 ? 0 : offset);
        uint32_t block = voice.format.nBlockAlign;
        for (const DsChunk& chunk : voice.queue)
        {
            uint32_t chunkFrames = chunk.size / block;
            if (frames < chunkFrames)
                return chunk.start + frames * block;
            frames -= chunkFrames;
        }
        // The offset lies past all pieces: the position is the end of the last one, which wraps to
        // 0 at the buffer's end.
        const DsChunk& last = voice.queue.back();
        uint32_t size = voice.Size();
        return size ? (last.start + last.size) % size : 0;
    }

    void Pump(std::vector<DsVoice*>& voices) override
    {
        if (voices.empty())
            return;
        Use();
        for (DsVoice* voice : voices)
            if (voice->playing && voice->source)
                PumpVoice(*voice);
    }

    // On a card time moves by itself, so frames and mix are ignored and only the queues are
    // serviced.
    void Advance(std::vector<DsVoice*>& voices, uint32_t frames, int16_t* mix) override
    {
        if (!m_loopback)
        {
            Pump(voices);
            return;
        }
        Use();
        while (frames > 0)
        {
            // 1000 frames render as 256, 256, 256 and 232, with the queues refilled before each
            // slice so that sources don't run dry midway.
            uint32_t n = frames < kRenderSlice ? frames : kRenderSlice;
            Pump(voices);
            int16_t* out = mix;
            // Without a mix the frames are still rendered, into scratch space, because rendering
            // is what moves the loopback device's time.
            if (!out)
            {
                m_scratch.resize(2 * size_t(n));
                out = m_scratch.data();
            }
            alcRenderSamplesSOFT(m_device, out, ALCsizei(n));
            if (mix)
                mix += 2 * size_t(n);
            frames -= n;
        }
        // Retires the pieces finished in the last slice, so voices that ended there are marked
        // before returning.
        Pump(voices);
    }

private:
    // OpenAL calls act on the current context, which another device may have changed, so this
    // comes before them.
    void Use()
    {
        if (alcGetCurrentContext() != m_context)
            alcMakeContextCurrent(m_context);
    }

    // Starts a new source or one that stopped after running dry. A playing source is left alone,
    // as alSourcePlay would restart it from the head of its queue.
    void Kick(DsVoice& voice)
    {
        ALint state = 0;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        if (state != AL_PLAYING && !voice.queue.empty())
            alSourcePlay(voice.source);
    }

    void PumpVoice(DsVoice& voice)
    {
        ALint processed = 0;
        alGetSourcei(voice.source, AL_BUFFERS_PROCESSED, &processed);
        // OpenAL unqueues oldest first, which matches popping the front of the deque.
        while (processed-- > 0 && !voice.queue.empty())
        {
            DsChunk chunk = voice.queue.front();
            voice.queue.pop_front();
            alSourceUnqueueBuffers(voice.source, 1, &chunk.alBuffer);
            voice.spare.push_back(chunk.alBuffer);
            // A piece at 8192 of 1808 bytes in a 10000-byte buffer ends at 10000, which wraps to
            // 0.
            voice.cursor = (chunk.start + chunk.size) % voice.Size();  // not empty: it had a piece
        }
        Fill(voice);
        // Checked after Fill, so a looping voice with data has been refilled by now and doesn't
        // end here.
        if (voice.queue.empty())
        {
            // Every piece played and nothing more to feed: the buffer ended.
            Halt(voice);
            // These follow Halt, which stores a cursor of its own; an ended buffer starts again
            // from 0.
            voice.playing = false;
            voice.cursor = 0;
            return;
        }
        Kick(voice);
    }

    // Tops the queue up to at least 3072 frames. A looping buffer of 1250 frames queues 1024, 226,
    // 1024, 226 and 1024. The limit of 32 pieces bounds the work for very short loops: one of 10
    // frames stops at 320 frames.
    void Fill(DsVoice& voice)
    {
        uint32_t size = voice.Size();
        uint32_t block = voice.format.nBlockAlign;
        uint32_t queued = 0;
        for (const DsChunk& chunk : voice.queue)
            queued += chunk.size / block;
        while (queued < kPieceFrames * kPiecesAhead && voice.queue.size() < 32)
        {
            if (voice.feed >= size)
            {
                if (!voice.looping || size == 0)
                    break;
                // Wrapping only between pieces keeps each piece one contiguous run of the buffer,
                // which Cursor and Upload rely on.
                voice.feed = 0;
            }
            uint32_t bytes = std::min(kPieceFrames * block, size - voice.feed);
            DsChunk chunk;
            chunk.start = voice.feed;
            chunk.size = bytes;
            // Buffers from played pieces are reused before new ones are generated; Halt deletes
            // them all.
            if (!voice.spare.empty())
            {
                chunk.alBuffer = voice.spare.back();
                voice.spare.pop_back();
            }
            else
                alGenBuffers(1, &chunk.alBuffer);
            Upload(voice, chunk);
            alSourceQueueBuffers(voice.source, 1, &chunk.alBuffer);
            voice.queue.push_back(chunk);
            voice.feed += bytes;
            queued += bytes / block;
        }
    }

    // Mono 2-D buffers go out as two equal channels, so they sound on both
    // sides at the buffer's gain with no pan law.
    void Upload(const DsVoice& voice, const DsChunk& chunk)
    {
        const uint8_t* data = voice.bytes->data() + chunk.start;
        const WAVEFORMATEX& format = voice.format;
        // 3-D mono stays mono because OpenAL does not position stereo buffers in space by default.
        if (voice.Is3D() || format.nChannels == 2)
        {
            alBufferData(chunk.alBuffer, AlFormat(format.nChannels, format.wBitsPerSample), data,
                         ALsizei(chunk.size), ALsizei(format.nSamplesPerSec));
            return;
        }
        uint32_t sample = format.wBitsPerSample / 8;
        m_widen.resize(2 * size_t(chunk.size));
        // Each sample is written twice: 16-bit bytes A0 A1 B0 B1 become A0 A1 A0 A1 B0 B1 B0 B1.
        // alBufferData copies its input, so m_widen can be reused for the next piece.
        for (uint32_t at = 0, out = 0; at < chunk.size; at += sample)
            for (int side = 0; side < 2; ++side)
                for (uint32_t b = 0; b < sample; ++b)
                    m_widen[out++] = data[at + b];
        alBufferData(chunk.alBuffer, AlFormat(2, format.wBitsPerSample), m_widen.data(), ALsizei(m_widen.size()),
                     ALsizei(format.nSamplesPerSec));
    }

    // Rolloff and muting depend on the listener but are set on the source, so a listener change
    // reaches them only when Apply runs for the voice.
    void Configure(DsVoice& voice, const DsListenerState& listener)
    {
        ALuint s = voice.source;
        float gain = DsGainOf(voice.volume);
        if (!voice.Is3D())
        {
            // Placed on the listener with no rolloff, the source ignores listener movement and
            // distance.
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(s, AL_POSITION, 0, 0, 0);
            alSourcef(s, AL_ROLLOFF_FACTOR, 0);
            if (m_directChannels)
                alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
            alSourcef(s, AL_GAIN, gain);
            return;
        }
        const DS3DBUFFER& b = voice.applied;
        const DS3DLISTENER& l = listener.applied;
        // Disabled mode also counts as relative: with position zero and no rolloff, the sound
        // stays at the listener.
        bool relative = b.dwMode != DS3DMODE_NORMAL;
        DSVECTOR at = b.dwMode == DS3DMODE_DISABLE ? DSVECTOR() : b.vPosition;
        alSourcei(s, AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
        alSource3f(s, AL_POSITION, at.x, at.y, -at.z);
        alSource3f(s, AL_VELOCITY, b.vVelocity.x, b.vVelocity.y, -b.vVelocity.z);
        alSource3f(s, AL_DIRECTION, b.vConeOrientation.x, b.vConeOrientation.y, -b.vConeOrientation.z);
        alSourcef(s, AL_CONE_INNER_ANGLE, float(b.dwInsideConeAngle));
        alSourcef(s, AL_CONE_OUTER_ANGLE, float(b.dwOutsideConeAngle));
        alSourcef(s, AL_CONE_OUTER_GAIN, DsGainOf(b.lConeOutsideVolume));
        alSourcef(s, AL_REFERENCE_DISTANCE, b.flMinDistance);
        alSourcef(s, AL_MAX_DISTANCE, b.flMaxDistance);
        alSourcef(s, AL_ROLLOFF_FACTOR, b.dwMode == DS3DMODE_DISABLE ? 0.0f : l.flRolloffFactor);
        // The clamped distance model holds the gain steady beyond the maximum distance, so muting
        // is done by hand. For a head-relative voice at (3, 0, 4) with a maximum of 4.5, the
        // distance is 5 and the gain becomes 0.
        if (voice.flags & DSBCAPS_MUTE3DATMAXDISTANCE && b.dwMode != DS3DMODE_DISABLE)
        {
            float dx = at.x - (relative ? 0 : l.vPosition.x);
            float dy = at.y - (relative ? 0 : l.vPosition.y);
            float dz = at.z - (relative ? 0 : l.vPosition.z);
            if (std::sqrt(dx * dx + dy * dy + dz * dz) > b.flMaxDistance)
                gain = 0;
        }
        alSourcef(s, AL_GAIN, gain);
    }

    bool m_loopback;
    ALCdevice* m_device = nullptr;
    ALCcontext* m_context = nullptr;
    bool m_directChannels = false;
    const DsListenerState* m_listener = nullptr;
    std::vector<int16_t> m_scratch;
    std::vector<uint8_t> m_widen;
};

} // namespace

void DsSettleOpenAlEnvironment(bool loopback)
{
    // A process that starts on the loopback device needs none of OpenAL's
    // system back ends (probing the sound server would even leave its files
    // in the user's home).
    static bool s_started = false;
    // The final 0 keeps a value already set in the environment. Only the first call can set it, so
    // a loopback device made after a card changes nothing.
    if (!s_started && loopback)
        setenv("ALSOFT_DRIVERS", "null", 0);
    s_started = true;
}

std::unique_ptr<DsBackend> DsMakeOpenAlBackend(bool loopback)
{
    // Must precede Open, whose first OpenAL call reads the environment.
    DsSettleOpenAlEnvironment(loopback);
    auto backend = std::make_unique<OpenAlBackend>(loopback);
    if (!backend->Open())
        return nullptr;
    return backend;
}
