/*
 * Streams 16-bit PCM into a looping DirectSound buffer. WriteAudio appends to the m_waiting queue
 * and calls Pump, which moves what fits into the buffer and starts playback once something has
 * been written. m_played and m_written are running byte totals, so their difference is the audio
 * still queued in the buffer, while m_lastPlay and m_writeAt are offsets inside it. Pump runs only
 * from WriteAudio, so samples left in the queue wait for the next delivery.
 */
#include "platform/video/video_sound.h"

#include "platform/dsound/dsound.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kFrameBytes = kVideoAudioChannels * 2;
// 44100 frames of 4 bytes make 176400 bytes, one second, so this also serves as the byte rate in
// Open.
constexpr uint32_t kBufferBytes = kVideoAudioRate * kFrameBytes;
// Audio waiting beyond the buffer is kept up to this much; older is dropped.
constexpr size_t kMaxWaitingSamples = size_t(kVideoAudioRate) * kVideoAudioChannels * 2;
// Kept free before the play cursor, so writing never catches up with it.
constexpr uint32_t kGuardBytes = 1024 * kFrameBytes;

} // namespace

std::unique_ptr<VideoSoundOutput> VideoSoundOutput::Open(IDirectSound8* device, std::string& error)
{
    std::unique_ptr<VideoSoundOutput> output(new VideoSoundOutput);
    if (device)
        device->AddRef();
    else
    {
        HRESULT created = DirectSoundCreate8(nullptr, &device, nullptr);
        if (DsFailed(created) || !device)
        {
            error = std::string("DirectSoundCreate8 failed: ") + DXGetErrorStringA(created);
            return nullptr;
        }
        device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    }
    // Stored before the buffer is made, so that a failed CreateSoundBuffer still gives back the
    // device reference through the destructor.
    output->m_device = device;
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = kVideoAudioChannels;
    format.nSamplesPerSec = kVideoAudioRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = kFrameBytes;
    format.nAvgBytesPerSec = kBufferBytes;
    DSBUFFERDESC description;
    description.dwSize = DSBUFFERDESC_SIZE;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    description.dwBufferBytes = kBufferBytes;
    description.lpwfxFormat = &format;
    HRESULT made = device->CreateSoundBuffer(&description, &output->m_buffer, nullptr);
    if (DsFailed(made) || !output->m_buffer)
    {
        error = std::string("CreateSoundBuffer failed: ") + DXGetErrorStringA(made);
        output->m_buffer = nullptr;
        return nullptr;
    }
    output->m_size = kBufferBytes;
    // Playback loops over the whole buffer, so all of it is cleared before the first Play.
    output->WriteAt(0, nullptr, kBufferBytes, true);
    return output;
}

VideoSoundOutput::~VideoSoundOutput()
{
    if (m_buffer)
    {
        m_buffer->Stop();
        m_buffer->Release();
    }
    if (m_device)
        m_device->Release();
}

void VideoSoundOutput::WriteAt(uint32_t offset, const int16_t* samples, uint32_t bytes, bool silence)
{
    void* first = nullptr;
    void* second = nullptr;
    DWORD firstBytes = 0, secondBytes = 0;
    if (bytes == 0 || DsFailed(m_buffer->Lock(offset, bytes, &first, &firstBytes, &second, &secondBytes, 0)))
        return;
    auto fill = [&](void* to, DWORD count, const int16_t* from) {
        if (!to || count == 0)
            return;
        if (silence)
            std::fill_n(static_cast<uint8_t*>(to), count, uint8_t(0));
        else
            std::copy_n(reinterpret_cast<const uint8_t*>(from), count, static_cast<uint8_t*>(to));
    };
    fill(first, firstBytes, samples);
    // A range that passes the end of the buffer comes back in two parts: 1000 bytes at offset
    // 176000 give 400 and 600, and the second part reads on from sample 200.
    fill(second, secondBytes, samples ? samples + firstBytes / 2 : nullptr);
    m_buffer->Unlock(first, firstBytes, second, secondBytes);
}

void VideoSoundOutput::WriteAudio(const int16_t* samples, size_t frames)
{
    if (!m_buffer)
        return;
    m_waiting.insert(m_waiting.end(), samples, samples + frames * kVideoAudioChannels);
    if (m_waiting.size() > kMaxWaitingSamples)
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + ptrdiff_t(m_waiting.size() - kMaxWaitingSamples));
    Pump();
}

void VideoSoundOutput::Pump()
{
    DWORD play = 0, write = 0;
    if (m_playing && DsSucceeded(m_buffer->GetCurrentPosition(&play, &write)))
    {
        // Adding m_size before the modulo handles the wrap: a cursor that went from 176000 to 1000
        // has played 1400 bytes. Only the distance within one turn of the buffer is counted.
        m_played += (play + m_size - m_lastPlay) % m_size;
        m_lastPlay = play;
    }
    if (m_played > m_written)
    {
        // It ran dry: go on just ahead of the play cursor.
        m_writeAt = (std::max(play, write) + kFrameBytes) % m_size / kFrameBytes * kFrameBytes;
        m_written = m_played;
    }
    uint32_t queued = uint32_t(m_written - m_played);
    // With 100000 bytes queued, 176400 - 100000 - 4096 leaves room for 72304. The comparison keeps
    // the unsigned subtraction from wrapping when the buffer is full.
    uint32_t room = m_size > queued + kGuardBytes ? m_size - queued - kGuardBytes : 0;
    uint32_t bytes = std::min<uint32_t>(room, uint32_t(m_waiting.size() / kVideoAudioChannels) * kFrameBytes);
    if (bytes > 0)
    {
        std::vector<int16_t> chunk(m_waiting.begin(), m_waiting.begin() + bytes / 2);
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + bytes / 2);
        WriteAt(m_writeAt, chunk.data(), bytes, false);
        m_writeAt = (m_writeAt + bytes) % m_size;
        // The silence written next is counted neither here nor in m_writeAt, so later audio
        // overwrites it.
        m_written += bytes;
        // Silence after the audio (a quarter second at most, never past the
        // guard before the play cursor).
        WriteAt(m_writeAt, nullptr, std::min(room - bytes, kBufferBytes / 4), true);
    }
    if (!m_playing && !m_paused && m_written > 0)
    {
        m_lastPlay = 0;
        m_playing = DsSucceeded(m_buffer->Play(0, 0, DSBPLAY_LOOPING));
    }
}

void VideoSoundOutput::SetPaused(bool paused)
{
    if (!m_buffer || paused == m_paused)
        return;
    m_paused = paused;
    if (paused && m_playing)
    {
        DWORD play = 0, write = 0;
        if (DsSucceeded(m_buffer->GetCurrentPosition(&play, &write)))
        {
            // Brings m_played up to the moment of the pause, before the buffer stops. Resuming
            // leaves m_lastPlay alone, since Play goes on from the position where Stop left the
            // cursor.
            m_played += (play + m_size - m_lastPlay) % m_size;
            m_lastPlay = play;
        }
        m_buffer->Stop();
        m_playing = false;
    }
    else if (!paused && m_written > 0)
        m_playing = DsSucceeded(m_buffer->Play(0, 0, DSBPLAY_LOOPING));
}
