#pragma once
// The stream decoder: a video file played as a stream of 32-bit frames in a
// render target's format, in place of the multimedia-streaming interfaces.
// Open, read the format, make the surface, run; each Update waits until the
// next frame is due by the stream's clock and leaves it in the surface (late
// frames are dropped), until the end of the stream. Stop freezes the stream
// where it is; Run goes on from there.

#include "platform/d3d9/d3d9_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MediaSource;
class PictureConverter;
class VideoAudioSink;
class VideoClock;

enum class VideoStreamResult
{
    Ok,          // a new frame is in the surface
    EndOfStream, // no frame is left (also for a damaged or cut file)
    NotRunning,  // the stream is stopped
    NoSurface,   // no surface was made
    NotOpen,
};

struct VideoStreamFormat
{
    int width = 0;
    int height = 0;
    // Frames per second as rateNum / rateDen.
    int rateNum = 0;
    int rateDen = 1;
    uint32_t frameCount = 0;
    bool hasAudio = false;
};

class VideoStream
{
public:
    // With a clock, frames come at the file's pace; without one (null), every
    // Update gives the next frame at once.
    explicit VideoStream(VideoClock* clock);
    ~VideoStream();
    VideoStream(const VideoStream&) = delete;
    VideoStream& operator=(const VideoStream&) = delete;

    // Opens a file (recognised by content); false with Error() telling why.
    bool Open(const std::string& path);
    // Opens bytes the caller keeps alive while the stream is open.
    bool OpenMemory(const uint8_t* data, size_t size);
    void Close();
    bool IsOpen() const;
    const std::string& Error() const { return m_error; }

    bool GetFormat(VideoStreamFormat& format) const;
    // The surface that receives frames, video-sized, in one of the 32-bit
    // formats D3DFMT_A8R8G8B8 or D3DFMT_X8R8G8B8 (bytes B, G, R, A/X; alpha
    // 255). False for any other format or before opening.
    bool CreateSurface(D3DFORMAT format);
    D3DFORMAT SurfaceFormat() const { return m_format; }
    // The surface's first row and the bytes from one row to the next.
    bool LockSurface(const uint8_t*& bits, int& pitch) const;
    // The frame last shown, in the surface's format, written straight from
    // the decoder's picture into the caller's rows (a texture's lock): the
    // same pixels LockSurface gives, without the copy through the surface.
    // False before the first frame.
    bool CopyFrame(uint8_t* out, int pitch) const;

    // Decoded audio goes to the sink while the stream runs; Stop pauses the
    // sink and Run resumes it.
    void SetAudioSink(VideoAudioSink* sink);

    bool Run();
    void Stop();
    bool IsRunning() const { return m_running; }
    VideoStreamResult Update();
    // Frames of the file read so far, the one in the surface included.
    uint32_t FrameNumber() const { return m_fetched - (m_pending ? 1u : 0u); }
    // Frames read but never shown because they were late.
    uint32_t DroppedFrames() const { return m_dropped; }

private:
    bool Opened(bool ok);
    bool Fetch();
    int64_t StreamTime() const;
    bool Show();

    VideoClock* m_clock;
    std::unique_ptr<MediaSource> m_source;
    std::unique_ptr<PictureConverter> m_converter;
    VideoAudioSink* m_sink = nullptr;
    std::string m_error;
    D3DFORMAT m_format = D3DFMT_UNKNOWN;
    // The surface is made from the picture shown when it is read.
    mutable std::vector<uint8_t> m_surface;
    mutable bool m_surfaceCurrent = true;
    int m_pitch = 0;
    // The picture shown (a reference of its own).
    struct AVFrame* m_picture = nullptr;

    bool m_running = false;
    bool m_ran = false;
    bool m_ended = false;
    uint64_t m_runStart = 0;
    int64_t m_stopped = 0;
    // The picture read ahead (a reference of its own) and its time.
    struct AVFrame* m_pending = nullptr;
    int64_t m_pendingTime = 0;
    uint32_t m_fetched = 0;
    uint32_t m_dropped = 0;
};
