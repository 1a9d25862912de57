/*
 * Plays the pictures of a MediaSource against a clock. Opening makes the source and the converter,
 * CreateSurface the pixel buffer, and Run sets the time base. Update then reads ahead through
 * Fetch, compares the picture's time with StreamTime to wait or to drop, and Show makes it the
 * current picture. Pixels are converted only when LockSurface or CopyFrame asks for them.
 */
#include "platform/video/video_stream.h"

#include "platform/video/media_source.h"
#include "platform/video/video_clock.h"

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// Beyond two frame times, a frame is never waited for longer than this.
constexpr int64_t kLongestFrameWait = 100000;

} // namespace

VideoStream::VideoStream(VideoClock* clock) : m_clock(clock) {}

VideoStream::~VideoStream()
{
    Close();
}

bool VideoStream::Opened(bool ok)
{
    if (!ok)
    {
        // Close leaves m_error alone, so Error() still gives the reason after a failed open. The
        // clock and the sink are kept as well.
        Close();
        return false;
    }
    m_converter = std::make_unique<PictureConverter>();
    m_source->SetAudioSink(m_running ? m_sink : nullptr);
    return true;
}

bool VideoStream::Open(const std::string& path)
{
    Close();
    m_source = std::make_unique<MediaSource>();
    return Opened(m_source->OpenFile(path, m_error));
}

bool VideoStream::OpenMemory(const uint8_t* data, size_t size)
{
    Close();
    m_source = std::make_unique<MediaSource>();
    return Opened(m_source->OpenMemory(data, size, m_error));
}

void VideoStream::Close()
{
    av_frame_free(&m_pending);
    av_frame_free(&m_picture);
    m_surfaceCurrent = true;
    m_source.reset();
    m_converter.reset();
    m_surface.clear();
    m_format = D3DFMT_UNKNOWN;
    m_pitch = 0;
    m_running = false;
    m_ran = false;
    // Cleared only here, so a stream that has ended must be opened again before Update gives more
    // frames.
    m_ended = false;
    m_stopped = 0;
    m_fetched = 0;
    m_dropped = 0;
}

bool VideoStream::IsOpen() const
{
    return m_source != nullptr;
}

bool VideoStream::GetFormat(VideoStreamFormat& format) const
{
    if (!m_source)
        return false;
    const MediaInfo& info = m_source->Info();
    format.width = info.width;
    format.height = info.height;
    format.rateNum = info.rateNum;
    format.rateDen = info.rateDen;
    format.frameCount = info.frameCount;
    format.hasAudio = info.hasAudio;
    return true;
}

bool VideoStream::CreateSurface(D3DFORMAT format)
{
    if (!m_source || (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8))
        return false;
    const MediaInfo& info = m_source->Info();
    m_format = format;
    m_pitch = info.width * 4;
    m_surface.assign(size_t(m_pitch) * size_t(info.height), 0);
    for (size_t i = 3; i < m_surface.size(); i += 4)
        m_surface[i] = 0xFF;
    // A picture shown earlier has to be converted into the new buffer at the next lock; without
    // one the opaque black fill stands.
    m_surfaceCurrent = m_picture == nullptr;
    return true;
}

bool VideoStream::LockSurface(const uint8_t*& bits, int& pitch) const
{
    if (m_surface.empty())
        return false;
    if (!m_surfaceCurrent)
    {
        CopyFrame(m_surface.data(), m_pitch);
        m_surfaceCurrent = true;
    }
    // The pointer holds until CreateSurface or Close changes the vector; a later lock may
    // overwrite the pixels in place.
    bits = m_surface.data();
    pitch = m_pitch;
    return true;
}

bool VideoStream::CopyFrame(uint8_t* out, int pitch) const
{
    if (!m_picture || !m_converter || !out)
        return false;
    const MediaInfo& info = m_source->Info();
    return m_converter->ToBgra(*m_picture, info.width, info.height, out, pitch);
}

void VideoStream::SetAudioSink(VideoAudioSink* sink)
{
    m_sink = sink;
    if (m_source)
        m_source->SetAudioSink(m_running ? m_sink : nullptr);
}

int64_t VideoStream::StreamTime() const
{
    if (!m_running || !m_clock)
        return m_stopped;
    return int64_t(m_clock->NowMicroseconds() - m_runStart);
}

bool VideoStream::Run()
{
    if (!m_source)
        return false;
    if (!m_running)
    {
        // With 3 s played and the clock at 10 s the start becomes 7 s, so StreamTime goes on from
        // 3 s. If the start would fall below zero, the unsigned wrap cancels out in StreamTime.
        if (m_clock)
            m_runStart = m_clock->NowMicroseconds() - uint64_t(m_stopped);
        m_running = true;
        m_source->SetAudioSink(m_sink);
        if (m_sink && m_ran)
            m_sink->SetPaused(false);
        m_ran = true;
    }
    return true;
}

void VideoStream::Stop()
{
    if (!m_running)
        return;
    // Must come before m_running is cleared, because StreamTime then returns the old m_stopped.
    m_stopped = StreamTime();
    m_running = false;
    if (m_source)
        m_source->SetAudioSink(nullptr);
    // What the output still holds waits for the stream to run again.
    if (m_sink)
        m_sink->SetPaused(true);
}

bool VideoStream::Fetch()
{
    av_frame_free(&m_pending);
    const AVFrame* picture = m_source->NextPicture();
    if (!picture)
        return false;
    // The stream's own reference keeps the picture's data alive while the source reads on. A
    // failed clone ends the stream just as a missing picture does.
    m_pending = av_frame_clone(picture);
    if (!m_pending)
        return false;
    ++m_fetched;
    int64_t time = m_source->PictureTime();
    const MediaInfo& info = m_source->Info();
    // A negative time is replaced by one from the frame rate: at 30000/1001 the 31st picture gets
    // 30 * 1000000 * 1001 / 30000 = 1001000.
    if (time < 0)
        time = int64_t(m_fetched - 1) * 1000000 * info.rateDen / info.rateNum;
    m_pendingTime = time;
    return true;
}

bool VideoStream::Show()
{
    // Converted when it is read (CopyFrame, LockSurface), once per reader.
    av_frame_free(&m_picture);
    m_picture = m_pending;
    m_pending = nullptr;
    m_surfaceCurrent = false;
    return true;
}

VideoStreamResult VideoStream::Update()
{
    if (!m_source)
        return VideoStreamResult::NotOpen;
    if (m_surface.empty())
        return VideoStreamResult::NoSurface;
    if (!m_running)
        return VideoStreamResult::NotRunning;
    if (m_ended)
        return VideoStreamResult::EndOfStream;
    if (!m_pending && !Fetch())
    {
        m_ended = true;
        return VideoStreamResult::EndOfStream;
    }
    if (!m_clock)
    {
        Show();
        return VideoStreamResult::Ok;
    }
    int64_t now = StreamTime();
    if (m_pendingTime > now)
    {
        // A jump in a file's times (a damaged file, a gap in the recording)
        // would stop the game for as long: the stream moves over it and the
        // frame comes one frame time later.
        const MediaInfo& info = m_source->Info();
        int64_t period = int64_t(1000000) * info.rateDen / info.rateNum;
        int64_t wait = m_pendingTime - now;
        if (wait > 2 * period + kLongestFrameWait)
        {
            // At 25 frames per second the limit is 180000: a wait of 5000000 moves the start back
            // by 4960000 and leaves 40000 to wait.
            m_runStart -= uint64_t(wait - period);
            wait = period;
        }
        m_clock->Wait(uint64_t(wait));
        Show();
        return VideoStreamResult::Ok;
    }
    // Due or late: the newest picture that is due is shown, older ones dropped.
    AVFrame* due = m_pending;
    // Fetch frees m_pending first, so the due picture has to be taken out before the loop.
    m_pending = nullptr;
    while (Fetch() && m_pendingTime <= now)
    {
        av_frame_free(&due);
        due = m_pending;
        m_pending = nullptr;
        ++m_dropped;
    }
    // With now at 100000 and pictures at 40000, 80000 and 120000, the first is dropped, the second
    // shown and the third kept in m_pending. If Fetch failed, m_pending ends up null and the next
    // Update tries again.
    std::swap(due, m_pending);
    Show();
    m_pending = due;
    return VideoStreamResult::Ok;
}
