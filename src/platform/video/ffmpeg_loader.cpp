// FFmpeg's libraries are loaded when the program first calls into them, not
// by the loader at every start: together they bring in over a hundred
// further libraries, which only a video needs. Each entry point the video
// layer calls is defined here under FFmpeg's own name and forwards to the
// function of the library loaded on first use (the sonames come from the
// headers the layer is built against). The definitions stay hidden, so the
// loaded libraries never bind to them.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
#include <libswscale/swscale.h>
#include <libswscale/version.h>
}

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {

// The major version macro is expanded before it is made a string: a major of 61 for "avformat"
// gives "libavformat.so.61". Naming the major keeps a library with another binary interface from
// being loaded.
#define ZP_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// In the order their symbols are searched.
const char* const kLibraries[] = {
    ZP_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR), ZP_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    ZP_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),     ZP_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    ZP_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
};
constexpr size_t kLibraryCount = sizeof kLibraries / sizeof kLibraries[0];

// Filled once by FfmpegSymbol and not closed here, because the wrappers keep function addresses
// that point into these libraries.
void* s_handles[kLibraryCount] = {};

// A program built against FFmpeg cannot play a video without it: it ends
// with the loader's words, as it did when the loader started it.
[[noreturn]] void Missing(const char* what)
{
    std::fprintf(stderr, "FFmpeg: %s\n", what);
    std::abort();
}

// The first call opens all the libraries; each call then asks them in table order and returns the
// first match. call_once holds back other threads until the handles are filled, so the search
// needs no lock of its own.
void* FfmpegSymbol(const char* name)
{
    static std::once_flag once;
    // Bound lazily, as the loader binds the program's own libraries: the
    // functions of FFmpeg's hundred dependencies a video never calls are
    // never looked up.
    std::call_once(once, [] {
        // One library that fails to open ends the program, so the search below never meets a null
        // handle. RTLD_LOCAL keeps the names out of the global scope, which is why they are looked
        // up through the handles.
        for (size_t i = 0; i < kLibraryCount; ++i)
            if (!(s_handles[i] = dlopen(kLibraries[i], RTLD_LAZY | RTLD_LOCAL)))
                Missing(dlerror());
    });
    for (void* handle : s_handles)
        if (void* symbol = dlsym(handle, name))
            return symbol;
    // Reached when the libraries opened but none has the function; the message is then just its
    // name.
    Missing(name);
}

} // namespace

// The function of the loaded library, looked up once per entry point.
#define ZP_FFMPEG(name)                                                                                  \
    ([] {                                                                                                \
        static auto* const function = reinterpret_cast<decltype(&::name)>(FfmpegSymbol(#name));         \
        return function;                                                                                 \
    }())

#pragma GCC visibility push(hidden)
extern "C" {

// The pattern of every wrapper below: the lambda in ZP_FFMPEG has its own static pointer, so the
// lookup runs on the first call of this wrapper and later calls go straight through. The wrapper's
// own name serves only to give the pointer its type, so the call does not come back here.
int av_channel_layout_copy(AVChannelLayout* dst, const AVChannelLayout* src)
{
    return ZP_FFMPEG(av_channel_layout_copy)(dst, src);
}

void av_channel_layout_default(AVChannelLayout* ch_layout, int nb_channels)
{
    ZP_FFMPEG(av_channel_layout_default)(ch_layout, nb_channels);
}

void av_channel_layout_uninit(AVChannelLayout* channel_layout)
{
    ZP_FFMPEG(av_channel_layout_uninit)(channel_layout);
}

int av_find_best_stream(AVFormatContext* ic, enum AVMediaType type, int wanted_stream_nb, int related_stream,
                        const AVCodec** decoder_ret, int flags)
{
    return ZP_FFMPEG(av_find_best_stream)(ic, type, wanted_stream_nb, related_stream, decoder_ret, flags);
}

AVFrame* av_frame_alloc(void)
{
    return ZP_FFMPEG(av_frame_alloc)();
}

// The clone shares the source's reference-counted data, so writing to either one needs
// av_frame_make_writable first.
AVFrame* av_frame_clone(const AVFrame* src)
{
    return ZP_FFMPEG(av_frame_clone)(src);
}

void av_frame_free(AVFrame** frame)
{
    ZP_FFMPEG(av_frame_free)(frame);
}

// The frame's format and its size or sample layout must be set before this, since the buffer size
// is worked out from them.
int av_frame_get_buffer(AVFrame* frame, int align)
{
    return ZP_FFMPEG(av_frame_get_buffer)(frame, align);
}

int av_frame_make_writable(AVFrame* frame)
{
    return ZP_FFMPEG(av_frame_make_writable)(frame);
}

// Drops the data but keeps the frame itself for reuse; av_frame_free ends both.
void av_frame_unref(AVFrame* frame)
{
    ZP_FFMPEG(av_frame_unref)(frame);
}

// Memory from the loaded libavutil has to go back to it through this or av_freep, not through free
// or delete. The caller's pointer keeps its old value.
void av_free(void* ptr)
{
    ZP_FFMPEG(av_free)(ptr);
}

// Takes the address of the pointer, not the pointer, and sets it to null. The void* parameter
// means the compiler cannot catch a mix-up with av_free.
void av_freep(void* ptr)
{
    ZP_FFMPEG(av_freep)(ptr);
}

// The parameter types must agree with the header's down to each const: a function with C linkage
// cannot be overloaded, so a header with another signature stops the build here.
void av_image_copy(uint8_t* dst_data[4], int dst_linesizes[4], const uint8_t* src_data[4], const int src_linesizes[4],
                   enum AVPixelFormat pix_fmt, int width, int height)
{
    ZP_FFMPEG(av_image_copy)(dst_data, dst_linesizes, src_data, src_linesizes, pix_fmt, width, height);
}

// Takes over the packet's reference even on failure, so the caller finds the packet blank
// afterwards.
int av_interleaved_write_frame(AVFormatContext* s, AVPacket* pkt)
{
    return ZP_FFMPEG(av_interleaved_write_frame)(s, pkt);
}

// Even this call loads all the libraries when it comes first; the level is then set inside the
// loaded libavutil.
void av_log_set_level(int level)
{
    ZP_FFMPEG(av_log_set_level)(level);
}

void* av_malloc(size_t size)
{
    return ZP_FFMPEG(av_malloc)(size);
}

AVPacket* av_packet_alloc(void)
{
    return ZP_FFMPEG(av_packet_alloc)();
}

void av_packet_free(AVPacket** pkt)
{
    ZP_FFMPEG(av_packet_free)(pkt);
}

// Converts the packet's timestamps and duration: a pts of 3 in 1/30 s becomes 9000 in 1/90000 s.
void av_packet_rescale_ts(AVPacket* pkt, AVRational tb_src, AVRational tb_dst)
{
    ZP_FFMPEG(av_packet_rescale_ts)(pkt, tb_src, tb_dst);
}

void av_packet_unref(AVPacket* pkt)
{
    ZP_FFMPEG(av_packet_unref)(pkt);
}

const AVPixFmtDescriptor* av_pix_fmt_desc_get(enum AVPixelFormat pix_fmt)
{
    return ZP_FFMPEG(av_pix_fmt_desc_get)(pix_fmt);
}

// Each packet read holds a reference that the caller drops with av_packet_unref before reusing the
// packet. A negative result means an error or the end of the file.
int av_read_frame(AVFormatContext* s, AVPacket* pkt)
{
    return ZP_FFMPEG(av_read_frame)(s, pkt);
}

// Rounds to the nearest unit: 1 in 1/30 s is 33 in 1/1000 s, so adding up converted steps drifts,
// while converting the total does not.
int64_t av_rescale_q(int64_t a, AVRational bq, AVRational cq)
{
    return ZP_FFMPEG(av_rescale_q)(a, bq, cq);
}

char* av_strdup(const char* s)
{
    return ZP_FFMPEG(av_strdup)(s);
}

int av_strerror(int errnum, char* errbuf, size_t errbuf_size)
{
    return ZP_FFMPEG(av_strerror)(errnum, errbuf, errbuf_size);
}

int av_write_trailer(AVFormatContext* s)
{
    return ZP_FFMPEG(av_write_trailer)(s);
}

AVCodecContext* avcodec_alloc_context3(const AVCodec* codec)
{
    return ZP_FFMPEG(avcodec_alloc_context3)(codec);
}

const AVCodec* avcodec_find_decoder(enum AVCodecID id)
{
    return ZP_FFMPEG(avcodec_find_decoder)(id);
}

const AVCodec* avcodec_find_encoder(enum AVCodecID id)
{
    return ZP_FFMPEG(avcodec_find_encoder)(id);
}

void avcodec_free_context(AVCodecContext** avctx)
{
    ZP_FFMPEG(avcodec_free_context)(avctx);
}

const char* avcodec_get_name(enum AVCodecID id)
{
    return ZP_FFMPEG(avcodec_get_name)(id);
}

// For decoding, the stream's parameters must already be in the context, through
// avcodec_parameters_to_context.
int avcodec_open2(AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options)
{
    return ZP_FFMPEG(avcodec_open2)(avctx, codec, options);
}

int avcodec_parameters_from_context(AVCodecParameters* par, const AVCodecContext* codec)
{
    return ZP_FFMPEG(avcodec_parameters_from_context)(par, codec);
}

int avcodec_parameters_to_context(AVCodecContext* codec, const AVCodecParameters* par)
{
    return ZP_FFMPEG(avcodec_parameters_to_context)(codec, par);
}

// One packet may give no frame or several, so callers repeat this until it reports that more input
// is needed or the stream has ended.
int avcodec_receive_frame(AVCodecContext* avctx, AVFrame* frame)
{
    return ZP_FFMPEG(avcodec_receive_frame)(avctx, frame);
}

int avcodec_receive_packet(AVCodecContext* avctx, AVPacket* avpkt)
{
    return ZP_FFMPEG(avcodec_receive_packet)(avctx, avpkt);
}

int avcodec_send_frame(AVCodecContext* avctx, const AVFrame* frame)
{
    return ZP_FFMPEG(avcodec_send_frame)(avctx, frame);
}

// A null packet starts the drain, after which the frames still held inside come out of
// avcodec_receive_frame.
int avcodec_send_packet(AVCodecContext* avctx, const AVPacket* avpkt)
{
    return ZP_FFMPEG(avcodec_send_packet)(avctx, avpkt);
}

AVFormatContext* avformat_alloc_context(void)
{
    return ZP_FFMPEG(avformat_alloc_context)();
}

int avformat_alloc_output_context2(AVFormatContext** ctx, const AVOutputFormat* oformat, const char* format_name,
                                   const char* filename)
{
    return ZP_FFMPEG(avformat_alloc_output_context2)(ctx, oformat, format_name, filename);
}

// Closes and frees a context opened by avformat_open_input; one that was only allocated goes to
// avformat_free_context.
void avformat_close_input(AVFormatContext** s)
{
    ZP_FFMPEG(avformat_close_input)(s);
}

int avformat_find_stream_info(AVFormatContext* ic, AVDictionary** options)
{
    return ZP_FFMPEG(avformat_find_stream_info)(ic, options);
}

void avformat_free_context(AVFormatContext* s)
{
    ZP_FFMPEG(avformat_free_context)(s);
}

AVStream* avformat_new_stream(AVFormatContext* s, const AVCodec* c)
{
    return ZP_FFMPEG(avformat_new_stream)(s, c);
}

// On failure this also frees a context the caller allocated beforehand and sets the pointer to
// null, so it must not be freed again.
int avformat_open_input(AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options)
{
    return ZP_FFMPEG(avformat_open_input)(ps, url, fmt, options);
}

// Streams are added before this, packets written after it, and av_write_trailer comes last.
int avformat_write_header(AVFormatContext* s, AVDictionary** options)
{
    return ZP_FFMPEG(avformat_write_header)(s, options);
}

// The callbacks pass through unchanged, so the loaded library calls straight back into the
// program. The buffer must come from av_malloc, because the library may free it and put another in
// its place.
AVIOContext* avio_alloc_context(unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                                int64_t (*seek)(void* opaque, int64_t offset, int whence))
{
    return ZP_FFMPEG(avio_alloc_context)(buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek);
}

// Frees the context but not its buffer, which the caller frees first through the context's current
// buffer field.
void avio_context_free(AVIOContext** s)
{
    ZP_FFMPEG(avio_context_free)(s);
}

void avio_flush(AVIOContext* s)
{
    return ZP_FFMPEG(avio_flush)(s);
}

// Only allocates and sets options; swr_init must follow before swr_convert.
int swr_alloc_set_opts2(struct SwrContext** ps, AVChannelLayout* out_ch_layout, enum AVSampleFormat out_sample_fmt,
                        int out_sample_rate, AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt,
                        int in_sample_rate, int log_offset, void* log_ctx)
{
    return ZP_FFMPEG(swr_alloc_set_opts2)(ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout,
                                          in_sample_fmt, in_sample_rate, log_offset, log_ctx);
}

int swr_convert(struct SwrContext* s, uint8_t** out, int out_count, const uint8_t** in, int in_count)
{
    return ZP_FFMPEG(swr_convert)(s, out, out_count, in, in_count);
}

void swr_free(struct SwrContext** s)
{
    ZP_FFMPEG(swr_free)(s);
}

// An upper bound that counts samples still held inside, fit for sizing the output of the next
// swr_convert.
int swr_get_out_samples(struct SwrContext* s, int in_samples)
{
    return ZP_FFMPEG(swr_get_out_samples)(s, in_samples);
}

int swr_init(struct SwrContext* s)
{
    return ZP_FFMPEG(swr_init)(s);
}

// Takes the pointer by value, unlike swr_free, so the caller's copy is not set to null.
void sws_freeContext(struct SwsContext* swsContext)
{
    ZP_FFMPEG(sws_freeContext)(swsContext);
}

// Returns the given context when the settings match, otherwise frees it and makes a new one; the
// result must replace the caller's pointer.
struct SwsContext* sws_getCachedContext(struct SwsContext* context, int srcW, int srcH, enum AVPixelFormat srcFormat,
                                        int dstW, int dstH, enum AVPixelFormat dstFormat, int flags,
                                        SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param)
{
    return ZP_FFMPEG(sws_getCachedContext)(context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter,
                                           dstFilter, param);
}

int sws_scale(struct SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY,
              int srcSliceH, uint8_t* const dst[], const int dstStride[])
{
    return ZP_FFMPEG(sws_scale)(c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride);
}

} // extern "C"
#pragma GCC visibility pop
