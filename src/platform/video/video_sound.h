#pragma once
// Video audio into the DirectSound layer: one looping secondary buffer
// (16-bit stereo, 44100 Hz, one second) that decoded audio is streamed into
// ahead of the play cursor; the space after the audio is kept silent, so a
// video that stops delivering does not repeat old sound at once.

#include "platform/video/media_source.h"

#include <cstdint>
#include <deque>
#include <memory>

class IDirectSound8;
class IDirectSoundBuffer;

class VideoSoundOutput final : public VideoAudioSink
{
public:
    ~VideoSoundOutput() override;
    VideoSoundOutput(const VideoSoundOutput&) = delete;
    VideoSoundOutput& operator=(const VideoSoundOutput&) = delete;

    // An output on the device (kept with a reference), or on a device of its
    // own when device is null. Null when no buffer can be made; error then
    // says why.
    static std::unique_ptr<VideoSoundOutput> Open(IDirectSound8* device, std::string& error);

    void WriteAudio(const int16_t* samples, size_t frames) override;
    void SetPaused(bool paused) override;

    IDirectSoundBuffer* Buffer() const { return m_buffer; }
    // Sample pairs waiting for room in the buffer.
    size_t Waiting() const { return m_waiting.size() / 2; }

private:
    VideoSoundOutput() = default;
    void Pump();
    void WriteAt(uint32_t offset, const int16_t* samples, uint32_t bytes, bool silence);

    IDirectSound8* m_device = nullptr;
    IDirectSoundBuffer* m_buffer = nullptr;
    uint32_t m_size = 0;
    uint32_t m_writeAt = 0;
    uint32_t m_lastPlay = 0;
    uint64_t m_written = 0;
    uint64_t m_played = 0;
    bool m_playing = false;
    bool m_paused = false;
    std::deque<int16_t> m_waiting;
};
