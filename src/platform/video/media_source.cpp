/*
 * Reads a video through FFmpeg from a file or from caller-owned memory and hands out decoded
 * pictures one at a time. Opening wraps the bytes in a custom I/O context, lets libavformat probe
 * them, then sets up the video decoder and, where possible, an audio decoder. Asking for the next
 * picture drives everything: it pulls packets, and audio packets met on the way are decoded,
 * resampled and written to the sink within the same call. Sink and volume belong to the opened
 * source, so they must be set after each successful open. The converter is independent of this and
 * scales pictures into caller-supplied buffers.
 */
#include "platform/video/media_source.h"

#include "platform/win32/path_resolver.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Any container FFmpeg recognises may hold a video, but none may open a
// further file or address named inside it (playlists, file lists, external
// references): nested opens are refused, and the protocols a nested demuxer
// would use are limited to one that does not exist.
constexpr const char* kNoProtocol = "none";
// Read when a demuxer is opened, so a change affects later opens and leaves running ones as they
// are.
int s_ioBufferSize = 64 * 1024;
// A file that makes the demuxer read this many times its size (seeking back
// and forth) is treated as ending there.
constexpr int64_t kReadBudgetFactor = 8;
// The fixed part leaves tiny files room for probing. A 10 MiB file may be read for 80 + 16 = 96
// MiB before reads report the end.
constexpr int64_t kReadBudgetExtra = 16 * 1024 * 1024;
// Packets or decoder errors in a row without a picture before the video ends.
constexpr int kMaxBarrenSteps = 20000;

// The bytes of one open: a file descriptor or memory, with a read budget.
class ByteInput
{
public:
    virtual ~ByteInput() = default;
    virtual int Read(uint8_t* out, int size) = 0;
    virtual int64_t Seek(int64_t offset, int whence) = 0;
    // Set once by the derived class and then constant; both the budget and seeks from the end are
    // computed from it.
    int64_t Size() const { return m_size; }
    bool OverBudget() const { return m_read > m_size * kReadBudgetFactor + kReadBudgetExtra; }

protected:
    int64_t m_size = 0;
    // Total bytes delivered, not the position: seeking back never lowers it, which is how repeated
    // rereading gets noticed.
    int64_t m_read = 0;

    // Turns a seek request into an absolute offset without moving anything. FFmpeg may add the
    // AVSEEK_FORCE bit to whence, so it is masked off first. An unknown whence gives -1, which
    // callers reject together with negative targets.
    int64_t Position(int64_t position, int64_t offset, int whence) const
    {
        switch (whence & ~AVSEEK_FORCE)
        {
        case SEEK_SET: return offset;
        case SEEK_CUR: return position + offset;
        case SEEK_END: return m_size + offset;
        default: return -1;
        }
    }
};

class FileInput final : public ByteInput
{
public:
    ~FileInput() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Open(const std::string& path, std::string& error)
    {
        // O_NONBLOCK lets the open of a pipe return without waiting for a writer, so that the type
        // check below can refuse it.
        m_fd = ::open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
        {
            error = std::strerror(errno);
            return false;
        }
        struct stat info{};
        // A pipe or device under a video's name would block or never end.
        if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            error = "not a regular file";
            return false;
        }
        // The size is taken once here; the read budget and seeks from the end keep using it even
        // if the file changes later.
        m_size = info.st_size;
        return true;
    }
    int Read(uint8_t* out, int size) override
    {
        if (OverBudget())
            return AVERROR_EOF;
        ssize_t got;
        // A signal can interrupt the read before any byte arrives; that is no error, so the read
        // is repeated.
        do
            got = ::read(m_fd, out, size_t(size));
        while (got < 0 && errno == EINTR);
        // FFmpeg expects a read callback to report the end as AVERROR_EOF, not as a count of zero.
        if (got <= 0)
            return got == 0 ? AVERROR_EOF : AVERROR(EIO);
        m_read += got;
        return int(got);
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        // AVSEEK_SIZE is a question about the length, not a movement, so it is answered before the
        // offset is interpreted.
        if (whence == AVSEEK_SIZE)
            return m_size;
        int64_t now = ::lseek(m_fd, 0, SEEK_CUR);
        int64_t target = Position(now, offset, whence);
        if (target < 0)
            return AVERROR(EINVAL);
        return ::lseek(m_fd, target, SEEK_SET);
    }

private:
    int m_fd = -1;
};

// Reads from memory it does not own; the caller's bytes must outlive it.
class MemoryInput final : public ByteInput
{
public:
    MemoryInput(const uint8_t* data, size_t size) : m_data(data) { m_size = int64_t(size); }
    int Read(uint8_t* out, int size) override
    {
        // The position may lie beyond the end after a seek. Checking it here keeps the remaining
        // count below positive.
        if (OverBudget() || m_position >= m_size)
            return AVERROR_EOF;
        int64_t count = std::min<int64_t>(size, m_size - m_position);
        std::memcpy(out, m_data + m_position, size_t(count));
        m_position += count;
        m_read += count;
        return int(count);
    }
    int64_t Seek(int64_t offset, int whence) override
    {
        if (whence == AVSEEK_SIZE)
            return m_size;
        int64_t target = Position(m_position, offset, whence);
        if (target < 0)
            return AVERROR(EINVAL);
        // Targets past the end are accepted, as with a file; the next read then reports the end.
        m_position = target;
        return target;
    }

private:
    const uint8_t* m_data;
    int64_t m_position = 0;
};

// This and the next two functions are the C callbacks given to FFmpeg. The opaque pointer must be
// a ByteInput*, because the cast back from void* cannot check it.
int ReadInput(void* opaque, uint8_t* out, int size)
{
    return static_cast<ByteInput*>(opaque)->Read(out, size);
}

int64_t SeekInput(void* opaque, int64_t offset, int whence)
{
    return static_cast<ByteInput*>(opaque)->Seek(offset, whence);
}

// Polled by libavformat during long operations; a nonzero result makes it give up.
int StopWhenOverBudget(void* opaque)
{
    return static_cast<ByteInput*>(opaque)->OverBudget() ? 1 : 0;
}

// A file never opens further files or addresses named inside it.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

std::string AvErrorText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// A demuxer over one ByteInput; frees everything it made.
struct Demuxer
{
    // Members are destroyed after the destructor body has run, so the callbacks still have a live
    // object while the format context is being closed.
    std::unique_ptr<ByteInput> input;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;

    ~Demuxer()
    {
        // Closing leaves io alone, since a caller-supplied pb is not owned by the format context.
        // That is why io is freed separately, and after it.
        if (format)
            avformat_close_input(&format);
        if (io)
        {
            // The buffer is freed through the context because libavformat may have replaced the
            // one allocated in Open, and avio_context_free does not release it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    bool Open(std::unique_ptr<ByteInput> bytes, std::string& error)
    {
        input = std::move(bytes);
        auto* buffer = static_cast<uint8_t*>(av_malloc(size_t(s_ioBufferSize)));
        if (!buffer)
        {
            error = "out of memory";
            return false;
        }
        // The 0 makes the context read-only, hence no write callback.
        io = avio_alloc_context(buffer, s_ioBufferSize, 0, input.get(), ReadInput, nullptr, SeekInput);
        format = avformat_alloc_context();
        if (!io || !format)
        {
            // Without an I/O context nothing owns the buffer yet. Once io exists, the destructor
            // frees both.
            if (!io)
                av_free(buffer);
            error = "out of memory";
            return false;
        }
        // pb and the guards must be in place before avformat_open_input, which already reads data
        // to probe the format.
        format->pb = io;
        format->io_open = RefuseNestedOpen;
        format->interrupt_callback.callback = StopWhenOverBudget;
        format->interrupt_callback.opaque = input.get();
        format->protocol_whitelist = av_strdup(kNoProtocol);
        // With no name and no format given, the container is recognised from the bytes alone.
        int result = avformat_open_input(&format, nullptr, nullptr, nullptr);
        if (result < 0)
        {
            // avformat_open_input frees the context on failure.
            format = nullptr;
            error = result == AVERROR_INVALIDDATA ? "not a video file" : AvErrorText(result);
            return false;
        }
        return true;
    }
};

// Returns an opened decoder the caller must free, or null if there is no codec for the stream or
// it rejects the parameters.
AVCodecContext* OpenDecoder(const AVStream& stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    context->thread_count = 1;
    // Limits pictures to 4096 * 4096 = 16777216 pixels inside the decoder, which also covers a
    // size that changes in the middle of the stream.
    context->max_pixels = int64_t(kVideoMaxSide) * kVideoMaxSide;
    if (avcodec_parameters_to_context(context, stream.codecpar) < 0 || avcodec_open2(context, codec, nullptr) < 0)
    {
        avcodec_free_context(&context);
        return nullptr;
    }
    return context;
}

// Filters out rates that are missing or implausible: 30000/1001 (about 29.97) passes, while 0/0
// fails before the division and 90000/1 exceeds the upper bound.
bool UsableRate(AVRational rate)
{
    return rate.num > 0 && rate.den > 0 && av_q2d(rate) >= 1.0 && av_q2d(rate) <= 240.0;
}

} // namespace

// State of one opened source. It is created anew for each open and dropped as a whole, so no
// decoder state, time or count carries over to the next video.
struct MediaSource::Impl
{
    const uint8_t* memory = nullptr;
    size_t memorySize = 0;
    std::string path;

    Demuxer demuxer;
    MediaInfo info;
    int videoIndex = -1;
    // Stays -1 without usable audio. No packet has that stream index, so audio packets are then
    // dropped unread.
    int audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwrContext* resampler = nullptr;
    bool mono = false;
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    // Scratch buffer kept between audio frames to avoid allocating each time; the sink gets a
    // pointer into it, overwritten by the next frame.
    std::vector<int16_t> samples;

    VideoAudioSink* sink = nullptr;
    int volume = kVideoFullVolume;
    // Set once the decoder has been told that no more packets follow; from then on it is only
    // emptied.
    bool flushed = false;
    // Sticky: after the end, further calls return null without touching the decoder.
    bool ended = false;
    int64_t firstTime = AV_NOPTS_VALUE;
    int64_t pictureTime = -1;
    uint32_t pictures = 0;

    // These free functions accept null pointers, so an Impl whose Open stopped halfway is
    // destroyed the same way.
    ~Impl()
    {
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
    }

    // Each call yields an independent input with its own position and read budget, so the counting
    // pass cannot disturb the demuxer used for playback.
    std::unique_ptr<ByteInput> NewInput(std::string& error) const
    {
        if (memory)
            return std::make_unique<MemoryInput>(memory, memorySize);
        auto file = std::make_unique<FileInput>();
        if (!file->Open(path, error))
            return nullptr;
        return file;
    }

    // On failure error holds the reason and the caller discards the whole Impl, so nothing is
    // undone here. Missing or undecodable audio is not a failure.
    bool Open(std::string& error)
    {
        std::unique_ptr<ByteInput> input = NewInput(error);
        if (!input || !demuxer.Open(std::move(input), error))
            return false;
        AVFormatContext* format = demuxer.format;
        if (avformat_find_stream_info(format, nullptr) < 0)
        {
            error = "no stream information";
            return false;
        }
        videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex < 0)
        {
            error = "no video stream";
            return false;
        }
        const AVStream& stream = *format->streams[videoIndex];
        const AVCodecParameters& params = *stream.codecpar;
        if (params.width < 1 || params.height < 1 || params.width > kVideoMaxSide || params.height > kVideoMaxSide)
        {
            error = "unsupported video size";
            return false;
        }
        video = OpenDecoder(stream);
        if (!video)
        {
            error = "no decoder for the video";
            return false;
        }
        packet = av_packet_alloc();
        picture = av_frame_alloc();
        sound = av_frame_alloc();
        if (!packet || !picture || !sound)
        {
            error = "out of memory";
            return false;
        }
        info.width = params.width;
        info.height = params.height;
        // The average rate is preferred, then the stream's base rate; 25 per second is the
        // fallback when neither is plausible.
        AVRational rate = UsableRate(stream.avg_frame_rate) ? stream.avg_frame_rate
                          : UsableRate(stream.r_frame_rate) ? stream.r_frame_rate
                                                            : AVRational{25, 1};
        info.rateNum = rate.num;
        info.rateDen = rate.den;
        const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(AVPixelFormat(params.format));
        info.hasAlpha = pixels && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA);
        info.container = format->iformat->name;
        info.videoCodec = avcodec_get_name(params.codec_id);
        // A stored count of zero means the container does not give it, and one above INT32_MAX is
        // not believed; both cases cost an extra pass over the input.
        info.frameCount = stream.nb_frames > 0 && stream.nb_frames <= INT32_MAX ? uint32_t(stream.nb_frames)
                                                                                : CountVideoPackets();
        OpenAudio();
        return true;
    }

    // A second pass over the file that only demuxes: the number of video
    // packets, for containers that do not store the frame count.
    uint32_t CountVideoPackets() const
    {
        std::string error;
        Demuxer counter;
        std::unique_ptr<ByteInput> input = NewInput(error);
        if (!input || !counter.Open(std::move(input), error))
            return 0;
        if (videoIndex >= int(counter.format->nb_streams))
            return 0;
        AVPacket* each = av_packet_alloc();
        uint32_t count = 0;
        // Any negative result ends the count, be it the end, a damaged file or a spent budget, so
        // the number covers the packets reached until then.
        while (each && av_read_frame(counter.format, each) >= 0)
        {
            if (each->stream_index == videoIndex)
                ++count;
            av_packet_unref(each);
        }
        av_packet_free(&each);
        return count;
    }

    void OpenAudio()
    {
        // Passing the video stream as the related one favours audio that belongs to the same
        // programme.
        audioIndex = av_find_best_stream(demuxer.format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
        if (audioIndex < 0)
            return;
        audio = OpenDecoder(*demuxer.format->streams[audioIndex]);
        if (!audio)
        {
            audioIndex = -1;
            return;
        }
        info.hasAudio = true;
    }

    // Configured from a decoded frame rather than the container's parameters, since the frame
    // shows what the decoder really delivers.
    bool MakeResampler(const AVFrame& frame)
    {
        swr_free(&resampler);
        AVChannelLayout in{};
        if (frame.ch_layout.nb_channels > 0)
            av_channel_layout_copy(&in, &frame.ch_layout);
        else
            av_channel_layout_default(&in, std::max(1, audio->ch_layout.nb_channels));
        // A mono track is copied to both sides at full level (a mix would
        // lower it by 3 dB).
        mono = in.nb_channels == 1;
        AVChannelLayout out{};
        // Mono stays one channel through the resampler; Resample duplicates it afterwards.
        av_channel_layout_default(&out, mono ? 1 : kVideoAudioChannels);
        int made = swr_alloc_set_opts2(&resampler, &out, AV_SAMPLE_FMT_S16, kVideoAudioRate, &in,
                                       AVSampleFormat(frame.format), frame.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        if (made < 0 || swr_init(resampler) < 0)
        {
            swr_free(&resampler);
            return false;
        }
        return true;
    }

    void Resample(const AVFrame& frame)
    {
        if (frame.sample_rate < 1000 || frame.sample_rate > 384000 || frame.nb_samples <= 0)
            return;
        // The resampler is kept between frames because it holds back samples: 1024 samples at
        // 48000 Hz make 940.8 at 44100 Hz, and the remainder must flow into the next frame.
        if (!resampler && !MakeResampler(frame))
            return;
        int room = swr_get_out_samples(resampler, frame.nb_samples);
        if (room <= 0)
            return;
        // Room is an upper bound per channel. Two channels are reserved even for mono, so that it
        // can be widened in place.
        samples.resize(size_t(room) * kVideoAudioChannels);
        uint8_t* out = reinterpret_cast<uint8_t*>(samples.data());
        int got = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame.extended_data),
                              frame.nb_samples);
        if (got < 0)
        {
            // A stream whose format changed midway: start again with the new one.
            swr_free(&resampler);
            return;
        }
        // Runs backwards because source and target overlap: for a, b, c it writes c to 4 and 5,
        // then b to 2 and 3, then a to 0 and 1. Going forwards, the first step would overwrite b.
        if (mono)
            for (size_t i = size_t(got); i-- > 0;)
                samples[i * 2] = samples[i * 2 + 1] = samples[i];
        size_t count = size_t(got) * kVideoAudioChannels;
        if (volume != kVideoFullVolume)
            for (size_t i = 0; i < count; ++i)
            {
                // Computed in 64 bits and clamped, as volume can reach twice full: 20000 at 65536
                // becomes 40000 and is cut to 32767, while at 16384 it becomes 10000.
                int64_t value = int64_t(samples[i]) * volume / kVideoFullVolume;
                samples[i] = int16_t(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
            }
        if (got > 0)
            sink->WriteAudio(samples.data(), size_t(got));
    }

    void DecodeAudio(const AVPacket& input)
    {
        if (!audio || !sink)
            return;
        if (avcodec_send_packet(audio, &input) < 0)
            return;
        // One packet may hold several frames. Emptying the decoder here also leaves it ready to
        // accept the next packet.
        while (avcodec_receive_frame(audio, sound) >= 0)
        {
            Resample(*sound);
            av_frame_unref(sound);
        }
    }

    void NotePictureTime()
    {
        int64_t stamp = picture->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE)
        {
            pictureTime = -1;
            return;
        }
        if (firstTime == AV_NOPTS_VALUE)
            firstTime = stamp;
        AVRational base = demuxer.format->streams[videoIndex]->time_base;
        // Converts from the stream's time base to microseconds: with a base of 1/90000, a stamp
        // 3600 after the first gives 40000. Stamps earlier than the first count as 0.
        pictureTime = std::max<int64_t>(0, av_rescale_q(stamp - firstTime, base, AVRational{1, 1000000}));
    }

    // Asks the decoder for a picture first and feeds it one packet only when it wants more input.
    // Audio packets passed on the way go to the sink, so sound arrives in file order.
    const AVFrame* Next()
    {
        if (ended)
            return nullptr;
        for (int barren = 0; barren < kMaxBarrenSteps; ++barren)
        {
            // Releases the picture returned by the previous call, which is why callers may use it
            // only until they ask again.
            av_frame_unref(picture);
            int received = avcodec_receive_frame(video, picture);
            if (received >= 0)
            {
                // The decoder's pixel limit alone does not bound the sides: 8192 x 2048 has as
                // many pixels as 4096 x 4096. Such pictures are skipped and not counted.
                if (picture->width < 1 || picture->height < 1 || picture->width > kVideoMaxSide ||
                    picture->height > kVideoMaxSide)
                    continue;
                NotePictureTime();
                ++pictures;
                return picture;
            }
            if (received == AVERROR_EOF || (flushed && received == AVERROR(EAGAIN)))
                break;
            if (received != AVERROR(EAGAIN))
                continue; // a damaged picture: the decoder goes on with the next one
            if (flushed)
                break;
            int read = av_read_frame(demuxer.format, packet);
            if (read < 0)
            {
                // The end of the file, a cut file or a read error: drain the decoder.
                avcodec_send_packet(video, nullptr);
                flushed = true;
                // The decoder may still hold pictures delayed for reordering; the following rounds
                // collect them until it reports the end.
                continue;
            }
            if (packet->stream_index == videoIndex)
                avcodec_send_packet(video, packet);
            else if (packet->stream_index == audioIndex)
                DecodeAudio(*packet);
            av_packet_unref(packet);
        }
        ended = true;
        return nullptr;
    }
};

void QuietVideoLibraryLog()
{
    // Initialising a function-local static runs the lambda exactly once, even with several
    // threads. The log level is global to the process.
    static const bool s_quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)s_quiet;
}

void SetVideoReadBufferSize(uint32_t bytes)
{
    s_ioBufferSize = int(std::clamp<uint32_t>(bytes, 4096, 1u << 20));
}

MediaSource::MediaSource()
{
    QuietVideoLibraryLog();
}
MediaSource::~MediaSource() = default;

bool MediaSource::OpenFile(const std::string& path, std::string& error)
{
    // The old video is closed before the new one is tried, so a failed open leaves the source
    // closed.
    Close();
    m = std::make_unique<Impl>();
    m->path = path;
    if (!m->Open(error))
    {
        m.reset();
        return false;
    }
    return true;
}

bool MediaSource::OpenMemory(const uint8_t* data, size_t size, std::string& error)
{
    Close();
    // Null must be refused here, because Impl takes a null memory pointer to mean that it should
    // open the path.
    if (!data || size == 0)
    {
        error = "no data";
        return false;
    }
    m = std::make_unique<Impl>();
    m->memory = data;
    m->memorySize = size;
    if (!m->Open(error))
    {
        m.reset();
        return false;
    }
    return true;
}

void MediaSource::Close()
{
    m.reset();
}

bool MediaSource::IsOpen() const
{
    return m != nullptr;
}

// The reference points into the open video and must not be kept across Close or another open; a
// closed source gives an empty record.
const MediaInfo& MediaSource::Info() const
{
    static const MediaInfo s_none;
    return m ? m->info : s_none;
}

const AVFrame* MediaSource::NextPicture()
{
    return m ? m->Next() : nullptr;
}

int64_t MediaSource::PictureTime() const
{
    return m ? m->pictureTime : -1;
}

uint32_t MediaSource::PicturesRead() const
{
    return m ? m->pictures : 0;
}

void MediaSource::SetAudioSink(VideoAudioSink* sink)
{
    // Without an open video the call has no effect, and the sink is not remembered for a later
    // open. The source does not own it, so it must outlive its use here.
    if (m)
        m->sink = sink;
}

void MediaSource::SetAudioVolume(int volume)
{
    if (m)
        m->volume = std::clamp(volume, 0, 2 * kVideoFullVolume);
}

PictureConverter::~PictureConverter()
{
    sws_freeContext(m_sws);
}

bool PictureConverter::ToBgra(const AVFrame& picture, int width, int height, uint8_t* out, int pitch)
{
    // Reuses the scaler while sizes and formats stay the same and replaces it otherwise, so a
    // picture size that changes midway still comes out at the requested size.
    m_sws = sws_getCachedContext(m_sws, picture.width, picture.height, AVPixelFormat(picture.format), width, height,
                                 AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    // BGRA is a packed format: all channels share the first plane, and the other entries stay
    // unused.
    uint8_t* planes[4] = {out, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    return sws_scale(m_sws, picture.data, picture.linesize, 0, picture.height, planes, pitches) > 0;
}

bool PictureConverter::ToPlanes(const AVFrame& picture, int width, int height, bool alpha, uint8_t* const planes[4],
                                const int pitches[4])
{
    // Y, Cr, Cb, A here; FFmpeg orders 4:2:0 planes Y, Cb, Cr, A.
    uint8_t* ordered[4] = {planes[0], planes[2], planes[1], alpha ? planes[3] : nullptr};
    int orderedPitches[4] = {pitches[0], pitches[2], pitches[1], alpha ? pitches[3] : 0};
    AVPixelFormat target = alpha ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P;
    // Matching format and size need no scaler; the rows are copied plane by plane, respecting the
    // different pitches on both sides.
    if (picture.format == target && picture.width == width && picture.height == height)
    {
        av_image_copy(ordered, orderedPitches, const_cast<const uint8_t**>(picture.data), picture.linesize, target,
                      width, height);
        return true;
    }
    m_sws = sws_getCachedContext(m_sws, picture.width, picture.height, AVPixelFormat(picture.format), width, height,
                                 target, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!m_sws)
        return false;
    return sws_scale(m_sws, picture.data, picture.linesize, 0, picture.height, ordered, orderedPitches) > 0;
}
