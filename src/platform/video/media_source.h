#pragma once
// One opened video file or memory image as FFmpeg reads it: the demuxer
// (whatever libavformat recognises by content, never by name), the video
// decoder and the audio decoder with its resampler. The two decoders of this
// layer sit on it. Only this folder and the tool kit's clip writer include
// it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AVFrame;
struct SwsContext;

// Audio leaves the decoders as interleaved 16-bit stereo at this rate.
constexpr int kVideoAudioRate = 44100;
constexpr int kVideoAudioChannels = 2;
// Largest side of a video this layer opens.
constexpr int kVideoMaxSide = 4096;
// Full volume of the decoders' volume scale; up to twice as much is allowed.
constexpr int kVideoFullVolume = 32768;

// FFmpeg's own log stays silent: failures reach callers as error texts.
void QuietVideoLibraryLog();

// Size of the buffer files are read through (clamped to 4 KB .. 1 MB;
// 64 KB at the start).
void SetVideoReadBufferSize(uint32_t bytes);

// Where decoded audio goes, in the layer's output format.
class VideoAudioSink
{
public:
    virtual ~VideoAudioSink() = default;
    // frames: stereo sample pairs in samples.
    virtual void WriteAudio(const int16_t* samples, size_t frames) = 0;
    // The video paused or went on: what was written waits meanwhile.
    virtual void SetPaused(bool paused) = 0;
};

struct MediaInfo
{
    int width = 0;
    int height = 0;
    // Frames per second as rateNum / rateDen.
    int rateNum = 0;
    int rateDen = 1;
    uint32_t frameCount = 0;
    bool hasAudio = false;
    bool hasAlpha = false;
    std::string container;
    std::string videoCodec;
};

class MediaSource
{
public:
    MediaSource();
    ~MediaSource();
    MediaSource(const MediaSource&) = delete;
    MediaSource& operator=(const MediaSource&) = delete;

    // Opens a regular file; false with the reason in error.
    bool OpenFile(const std::string& path, std::string& error);
    // Opens bytes the caller keeps alive while the source is open.
    bool OpenMemory(const uint8_t* data, size_t size, std::string& error);
    void Close();
    bool IsOpen() const;

    const MediaInfo& Info() const;
    // The next picture in display order; null at the end of the video, which a
    // damaged or cut file reaches early. Valid until the next call.
    const AVFrame* NextPicture();
    // Microseconds of the last picture after the first one, -1 when the file
    // gives no time.
    int64_t PictureTime() const;
    // Pictures handed out since the opening.
    uint32_t PicturesRead() const;

    // Decoded audio goes to the sink (none: audio is skipped).
    void SetAudioSink(VideoAudioSink* sink);
    // Scale of the samples: kVideoFullVolume leaves them as decoded, 0 is
    // silence; values above the full volume amplify with clipping.
    void SetAudioVolume(int volume);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

// Turns pictures into the layouts the decoders hand out, at a fixed size.
class PictureConverter
{
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // 32-bit pixels, bytes B, G, R, A (alpha 255), width x height.
    bool ToBgra(const AVFrame& picture, int width, int height, uint8_t* out, int pitch);
    // Planes Y, Cr, Cb and (with alpha) A as 4:2:0 gives them: luma and alpha
    // width x height, chroma (width + 1) / 2 x (height + 1) / 2.
    bool ToPlanes(const AVFrame& picture, int width, int height, bool alpha, uint8_t* const planes[4],
                  const int pitches[4]);

private:
    SwsContext* m_sws = nullptr;
};
