/*
 * Generates a whole clip by arithmetic and muxes it through FFmpeg into an ASF file. WriteClip
 * checks the spec, then has a ClipWriter fill a ".part" file, which takes the final name only
 * after it has been closed without error. The writer opens the file, the muxer and both encoders,
 * then encodes each picture followed by enough tone to reach that picture's end, so the two
 * streams advance together. Both encoders pass their output through Drain, which shares one packet
 * and one muxer. A failure travels back as false with its reason in the error string.
 */
#include "kit/clip_writer.h"

#include "platform/video/media_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One tick of the audio time base is one sample at this rate, so m_toneSamples serves both as a
// sample count and as a timestamp.
constexpr int kToneRate = 22050;

// FFmpeg takes a negative return as failure, so a short fwrite is reported as EIO rather than as a
// smaller count.
int WriteOut(void* opaque, uint8_t* data, int size)
{
    return std::fwrite(data, 1, size_t(size), static_cast<std::FILE*>(opaque)) == size_t(size) ? size
                                                                                                : AVERROR(EIO);
}

int64_t SeekOut(void* opaque, int64_t offset, int whence)
{
    auto* file = static_cast<std::FILE*>(opaque);
    // This value asks for the size of the stream instead of a move; the negative answer says it is
    // not available.
    if (whence == AVSEEK_SIZE)
        return -1;
    // AVSEEK_FORCE is a flag that may be added to whence; fseeko does not know it, so it is masked
    // off.
    if (fseeko(file, offset, whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(errno);
    return ftello(file);
}

uint8_t Clamp8(double value)
{
    return uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

} // namespace

// The grey of kClipStill shows the scaling: 96 * 219 / 255 is about 82.4, so y becomes 98, while
// the chroma weights cancel and leave u and v at 128.
void ClipColourToYuv(ClipColour c, uint8_t& y, uint8_t& u, uint8_t& v)
{
    y = Clamp8(16.0 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255.0);
    u = Clamp8(128.0 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255.0);
    v = Clamp8(128.0 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255.0);
}

namespace {

class ClipWriter
{
public:
    // Also runs after a failure at any step of Write: the members start null and the free calls
    // accept null. The I/O buffer is freed through pb because FFmpeg may have replaced the one
    // allocated in Write, and freeing the two contexts does not release it. The streams belong to
    // m_format.
    ~ClipWriter()
    {
        avcodec_free_context(&m_video);
        avcodec_free_context(&m_audio);
        av_frame_free(&m_picture);
        av_frame_free(&m_sound);
        av_packet_free(&m_packet);
        if (m_format)
        {
            if (m_format->pb)
            {
                av_freep(&m_format->pb->buffer);
                avio_context_free(&m_format->pb);
            }
            avformat_free_context(m_format);
        }
        if (m_file)
            std::fclose(m_file);
    }

    bool Write(const std::string& path, const ClipSpec& spec, std::string& error)
    {
        m_spec = spec;
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file)
            return Fail(error, std::strerror(errno));
        // The container is named outright because the path from WriteClip ends in ".part", which
        // tells FFmpeg nothing about the format.
        if (avformat_alloc_output_context2(&m_format, nullptr, "asf", nullptr) < 0 || !m_format)
            return Fail(error, "no ASF writer");
        auto* buffer = static_cast<uint8_t*>(av_malloc(64 * 1024));
        m_format->pb = buffer ? avio_alloc_context(buffer, 64 * 1024, 1, m_file, nullptr, WriteOut, SeekOut) : nullptr;
        if (!m_format->pb)
        {
            av_free(buffer);
            return Fail(error, "out of memory");
        }
        m_packet = av_packet_alloc();
        if (!m_packet || !OpenVideo(error) || !OpenAudio(error))
            return false;
        if (avformat_write_header(m_format, nullptr) < 0)
            return Fail(error, "cannot write the header");
        for (int frame = 0; frame < spec.frames; ++frame)
        {
            if (!EncodeVideo(frame, error))
                return false;
            // Samples due by the end of this picture: at 25/1, frame 0 needs 882 and frame 24
            // needs 22050, one second. The product is 64-bit because 100000 frames times the rate
            // exceeds a signed 32-bit integer.
            int64_t until = int64_t(frame + 1) * kToneRate * spec.rateDen / spec.rateNum;
            while (m_audio && m_toneSamples < until)
                if (!EncodeAudio(error))
                    return false;
        }
        if (!Drain(m_video, m_videoStream, nullptr, error) ||
            (m_audio && !Drain(m_audio, m_audioStream, nullptr, error)))
            return false;
        if (av_write_trailer(m_format) < 0)
            return Fail(error, "cannot finish the file");
        // The last bytes go from FFmpeg's buffer to stdio and from there to the disk, so a full
        // disk may show only when fclose fails. Clearing m_file keeps the destructor from closing
        // it again.
        avio_flush(m_format->pb);
        bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return closed || Fail(error, "cannot write the file");
    }

private:
    bool Fail(std::string& error, const char* why)
    {
        error = why;
        return false;
    }

    bool OpenVideo(std::string& error)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMV2);
        m_videoStream = avformat_new_stream(m_format, nullptr);
        m_video = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_picture = av_frame_alloc();
        if (!m_video || !m_videoStream || !m_picture)
            return Fail(error, "no wmv2 encoder");
        m_video->width = m_spec.width;
        m_video->height = m_spec.height;
        m_video->pix_fmt = AV_PIX_FMT_YUV420P;
        m_video->time_base = AVRational{m_spec.rateDen, m_spec.rateNum};
        m_video->framerate = AVRational{m_spec.rateNum, m_spec.rateDen};
        m_video->gop_size = 12;
        m_video->max_b_frames = 0;
        m_video->thread_count = 1;
        m_video->flags |= AV_CODEC_FLAG_QSCALE;
        m_video->global_quality = FF_QP2LAMBDA * 2;
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_video, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(m_videoStream->codecpar, m_video) < 0)
            return Fail(error, "cannot start the wmv2 encoder");
        // This is a request: avformat_write_header may choose another time base, which is why
        // Drain rescales every packet.
        m_videoStream->time_base = m_video->time_base;
        m_videoStream->avg_frame_rate = m_video->framerate;
        m_picture->format = m_video->pix_fmt;
        m_picture->width = m_spec.width;
        m_picture->height = m_spec.height;
        if (av_frame_get_buffer(m_picture, 0) < 0)
            return Fail(error, "out of memory");
        return true;
    }

    bool OpenAudio(std::string& error)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        m_audioStream = avformat_new_stream(m_format, nullptr);
        m_audio = codec ? avcodec_alloc_context3(codec) : nullptr;
        m_sound = av_frame_alloc();
        if (!m_audio || !m_audioStream || !m_sound)
            return Fail(error, "no wmav2 encoder");
        m_audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_audio->sample_rate = kToneRate;
        av_channel_layout_default(&m_audio->ch_layout, 1);
        m_audio->bit_rate = 64000;
        m_audio->time_base = AVRational{1, kToneRate};
        if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
            m_audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_audio, codec, nullptr) < 0 ||
            avcodec_parameters_from_context(m_audioStream->codecpar, m_audio) < 0)
            return Fail(error, "cannot start the wmav2 encoder");
        m_audioStream->time_base = m_audio->time_base;
        m_sound->format = m_audio->sample_fmt;
        m_sound->sample_rate = kToneRate;
        // frame_size is known only after avcodec_open2; 0 means the encoder sets no fixed length,
        // and 1024 is used.
        m_sound->nb_samples = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
        av_channel_layout_copy(&m_sound->ch_layout, &m_audio->ch_layout);
        if (av_frame_get_buffer(m_sound, 0) < 0)
            return Fail(error, "out of memory");
        return true;
    }

    void Paint(int frame)
    {
        uint8_t y[2], u[2], v[2];
        ClipColourToYuv(ClipFrameColour(uint32_t(frame)), y[0], u[0], v[0]);
        ClipColourToYuv(kClipStill, y[1], u[1], v[1]);
        int split = ClipChangingRows(m_spec.height);
        for (int row = 0; row < m_spec.height; ++row)
            std::memset(m_picture->data[0] + row * m_picture->linesize[0], y[row < split ? 0 : 1], size_t(m_spec.width));
        for (int row = 0; row < m_spec.height / 2; ++row)
        {
            // A chroma row covers two picture rows. At height 240 split is 112, so chroma rows 0
            // to 55 take the changing colour.
            int part = row * 2 < split ? 0 : 1;
            std::memset(m_picture->data[1] + row * m_picture->linesize[1], u[part], size_t(m_spec.width / 2));
            std::memset(m_picture->data[2] + row * m_picture->linesize[2], v[part], size_t(m_spec.width / 2));
        }
    }

    bool EncodeVideo(int frame, std::string& error)
    {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before Paint overwrites it.
        if (av_frame_make_writable(m_picture) < 0)
            return Fail(error, "out of memory");
        Paint(frame);
        m_picture->pts = frame;
        // The gap is turned into whole frame ticks, rounded down. With gapAfter 10 and gapMs 2000
        // at 25/1 the shift is 50, so frame 9 keeps pts 9 and frame 10 gets pts 60.
        if (m_spec.gapMs > 0 && frame >= m_spec.gapAfter)
            m_picture->pts += int64_t(m_spec.gapMs) * m_spec.rateNum / (1000 * int64_t(m_spec.rateDen));
        m_picture->quality = m_video->global_quality;
        return Drain(m_video, m_videoStream, m_picture, error);
    }

    bool EncodeAudio(std::string& error)
    {
        if (av_frame_make_writable(m_sound) < 0)
            return Fail(error, "out of memory");
        auto* out = reinterpret_cast<float*>(m_sound->data[0]);
        const double step = 2.0 * M_PI * m_spec.toneHz / kToneRate;
        // The phase runs on from the samples already made, so the sine has no jump where two audio
        // frames meet.
        for (int i = 0; i < m_sound->nb_samples; ++i)
            out[i] = float(m_spec.toneLevel * std::sin(step * double(m_toneSamples + i)));
        m_sound->pts = m_toneSamples;
        m_toneSamples += m_sound->nb_samples;
        return Drain(m_audio, m_audioStream, m_sound, error);
    }

    // Sends a frame (null: the end) and writes every packet that comes out.
    bool Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error)
    {
        // Emptying the encoder after each send leaves it ready to accept the next frame.
        if (avcodec_send_frame(codec, frame) < 0)
            return Fail(error, "the encoder refused a frame");
        while (true)
        {
            int got = avcodec_receive_packet(codec, m_packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return Fail(error, "the encoder failed");
            av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
            m_packet->stream_index = stream->index;
            // The call takes over the packet's data and leaves m_packet blank, ready for the next
            // receive.
            if (av_interleaved_write_frame(m_format, m_packet) < 0)
                return Fail(error, "cannot write the file");
        }
    }

    ClipSpec m_spec;
    std::FILE* m_file = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_video = nullptr;
    AVCodecContext* m_audio = nullptr;
    AVStream* m_videoStream = nullptr;
    AVStream* m_audioStream = nullptr;
    AVFrame* m_picture = nullptr;
    AVFrame* m_sound = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_toneSamples = 0;
};

} // namespace

int ClipChangingRows(int height)
{
    // Half the height, rounded down to a multiple of 16, so no 16-row block mixes the two colours.
    // Height 240 gives 112; heights below 32 give 0, an all-grey picture.
    return height / 2 / 16 * 16;
}

ClipColour ClipFrameColour(uint32_t frame)
{
    // Each channel stays within 40 to 215. Frame 0 gives 40, 100, 160 and frame 1 gives 107, 55,
    // 189.
    return ClipColour{uint8_t(40 + (frame * 67u) % 176u), uint8_t(40 + (frame * 131u + 60u) % 176u),
                      uint8_t(40 + (frame * 29u + 120u) % 176u)};
}

bool WriteClip(const std::string& path, const ClipSpec& spec, std::string& error)
{
    if (spec.width < 16 || spec.height < 16 || spec.width > kVideoMaxSide || spec.height > kVideoMaxSide ||
        spec.width % 2 != 0 || spec.height % 2 != 0)
        return (error = "sides must be even numbers from 16 to 4096"), false;
    if (spec.frames < 1 || spec.frames > 100000)
        return (error = "frames must be 1 to 100000"), false;
    if (spec.rateNum < 1 || spec.rateDen < 1 || double(spec.rateNum) / spec.rateDen > 120.0 ||
        double(spec.rateNum) / spec.rateDen < 1.0)
        return (error = "the frame rate must be 1 to 120 frames per second"), false;
    if (spec.gapMs < 0 || spec.gapMs > 86400000 || spec.gapAfter < 0)
        return (error = "the gap must be 0 to 86400000 ms after a frame"), false;
    // The level test is written as a negated range so that NaN is refused too.
    if (spec.toneHz < 1 || spec.toneHz > 11000 || !(spec.toneLevel >= 0.0 && spec.toneLevel <= 1.0))
        return (error = "the tone must be 1 to 11000 Hz at a level of 0 to 1"), false;
    QuietVideoLibraryLog();
    std::string part = path + ".part";
    bool written;
    {
        // The inner scope destroys the writer, and so closes the file, before it is removed or
        // renamed.
        ClipWriter writer;
        written = writer.Write(part, spec, error);
    }
    if (!written)
    {
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0)
    {
        error = std::strerror(errno);
        std::remove(part.c_str());
        return false;
    }
    return true;
}
