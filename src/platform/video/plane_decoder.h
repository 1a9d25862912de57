#pragma once
// The plane decoder: a video decoded frame by frame into Y, Cr, Cb (and A)
// planes of 4:2:0 video in buffers the caller owns, with the frame clock of
// the file's frame rate, pause, changed rectangles and the audio volume. The
// video library calls (bink.h) are made of it.

#include "platform/win32/win_types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MediaSource;
class PictureConverter;
class VideoAudioSink;
class VideoClock;

enum BinkPlane
{
    BINK_PLANE_Y = 0,
    BINK_PLANE_CR = 1,
    BINK_PLANE_CB = 2,
    BINK_PLANE_A = 3,
    BINK_PLANE_COUNT = 4,
};

constexpr int kBinkBufferSets = 2;
constexpr int kBinkMaxRects = 8;

// One plane of one buffer set: the caller's texture (the decoder never
// touches it), the address of the plane's first row and its row pitch.
struct BinkPlaneBuffer
{
    void* texture = nullptr;
    uint8_t* address = nullptr;
    uint32_t pitch = 0;
};

struct BinkBufferSet
{
    BinkPlaneBuffer planes[BINK_PLANE_COUNT];
};

// The frame-buffer description: how many buffer sets and how big each plane
// must be (Y and A: luma size, Cr and Cb: chroma size), which set the next
// frame is decoded into, and the caller's buffers per set and plane.
struct BinkFrameBuffers
{
    int32_t setCount = 0;
    uint32_t lumaWidth = 0;
    uint32_t lumaHeight = 0;
    uint32_t chromaWidth = 0;
    uint32_t chromaHeight = 0;
    int32_t hasAlpha = 0;
    int32_t currentSet = 0;
    BinkBufferSet sets[kBinkBufferSets];
};

class PlaneDecoder
{
public:
    // Frames are due by the clock (null: every frame is due at once).
    explicit PlaneDecoder(VideoClock* clock);
    ~PlaneDecoder();
    PlaneDecoder(const PlaneDecoder&) = delete;
    PlaneDecoder& operator=(const PlaneDecoder&) = delete;

    bool Open(const std::string& path);
    bool OpenMemory(const uint8_t* data, size_t size);
    void Close();
    bool IsOpen() const;
    const std::string& Error() const { return m_error; }

    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    // Frames the file holds; lowered to the frames really there when a
    // damaged or cut file ends early.
    uint32_t FrameCount() const { return m_frameCount; }
    // The frame last decoded, from 1; 0 before the first.
    uint32_t FrameNumber() const { return m_frameNum; }
    uint32_t RateNum() const { return m_rateNum; }
    uint32_t RateDen() const { return m_rateDen; }
    bool HasAlpha() const { return m_alpha; }
    bool HasAudio() const;

    void GetFrameBuffersInfo(BinkFrameBuffers& buffers) const;
    // The caller's description stays registered (and its current set is kept
    // up to date) until the next registration or the close.
    void RegisterFrameBuffers(BinkFrameBuffers* buffers);

    // Decodes the next frame into the current buffer set; again the same
    // frame when NextFrame was not called. False at the end of the video.
    bool DoFrame();
    // Moves on to the following frame and buffer set.
    void NextFrame();
    // Whether the next frame is not yet due (always while paused).
    bool Wait();
    // Whether decoding is more than a frame behind the clock.
    bool ShouldSkip();
    void Pause(bool paused);
    bool IsPaused() const { return m_paused; }
    // The rectangles (luma coordinates, even) that changed since the last
    // call; the full frame the first time. At most kBinkMaxRects.
    int GetRects(RECT* rects, int maxRects);
    // kVideoFullVolume (32768) plays the audio as decoded, 0 mutes it.
    void SetVolume(int volume);
    void SetAudioSink(VideoAudioSink* sink);

    // The decoded frame's own planes (luma: Width() bytes a row, chroma:
    // (Width() + 1) / 2).
    const uint8_t* Plane(BinkPlane plane) const { return m_planes[plane].data(); }
    uint32_t PlanePitch(BinkPlane plane) const { return plane == BINK_PLANE_CR || plane == BINK_PLANE_CB ? m_chromaW : m_width; }

private:
    bool Opened(bool ok);
    uint64_t DueTime(uint32_t frame) const;
    uint64_t Now() const;
    void CopyToBuffers() const;

    VideoClock* m_clock;
    std::unique_ptr<MediaSource> m_source;
    std::unique_ptr<PictureConverter> m_converter;
    std::string m_error;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_chromaW = 0;
    uint32_t m_chromaH = 0;
    uint32_t m_frameCount = 0;
    uint32_t m_frameNum = 0;
    uint32_t m_next = 1;
    uint32_t m_rateNum = 25;
    uint32_t m_rateDen = 1;
    bool m_alpha = false;
    bool m_started = false;
    bool m_paused = false;
    uint64_t m_start = 0;
    uint64_t m_pauseStart = 0;
    int32_t m_currentSet = 0;
    BinkFrameBuffers* m_buffers = nullptr;
    VideoAudioSink* m_sink = nullptr;
    std::vector<uint8_t> m_planes[BINK_PLANE_COUNT];
    std::vector<uint8_t> m_shown[BINK_PLANE_COUNT];
    bool m_haveShown = false;
};
