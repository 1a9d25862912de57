#pragma once
// The video library calls the video player makes, over the plane decoder:
// open a file, describe and register the frame buffers, decode, step and wait
// frame by frame, skip when late, pause, changed rectangles, volume, close.
// Main thread only.

#include "platform/video/plane_decoder.h"

#include <cstdint>
#include <memory>

// An open video. The fields are the library's answers; callers only read them.
struct BinkVideo
{
    uint32_t width = 0;
    uint32_t height = 0;
    // Frames in the file (lowered when a damaged or cut file ends early).
    uint32_t frames = 0;
    // The frame last decoded, from 1; 0 before the first.
    uint32_t frameNum = 0;
    // Frames per second: frameRate / frameRateDiv.
    uint32_t frameRate = 0;
    uint32_t frameRateDiv = 1;
    int32_t paused = 0;
    // Filled by BinkGetRects.
    int32_t rectCount = 0;
    RECT rects[kBinkMaxRects];

    std::unique_ptr<PlaneDecoder> decoder;
    std::unique_ptr<VideoAudioSink> sound;
};
using HBINK = BinkVideo*;

// Makes the audio output of each video that has audio.
class BinkSoundSystem
{
public:
    virtual ~BinkSoundSystem() = default;
    // Null when no output can be made now (the video then plays silently).
    virtual std::unique_ptr<VideoAudioSink> OpenOutput() = 0;
};
// Makes a sound system from the value given to BinkSetSoundSystem.
using BinkSoundOpen = BinkSoundSystem* (*)(uintptr_t parameter);

// Chooses how later videos play their audio; false (and BinkGetError) when
// the system cannot be made, and videos play silently.
int32_t BinkSetSoundSystem(BinkSoundOpen open, uintptr_t parameter);
// Audio through the DirectSound layer: parameter is the IDirectSound8 to use
// (the caller keeps it alive while videos play), or 0 to make one.
BinkSoundSystem* BinkOpenDirectSound(uintptr_t parameter);
// Size of the buffer the library reads files through (clamped to 4 KB .. 1 MB).
void BinkSetIOSize(uint32_t bytes);

// Opens a file that libavformat recognises by its content; null (and
// BinkGetError) on failure. No open flag changes how a file plays.
HBINK BinkOpen(const char* path, uint32_t flags);
void BinkClose(HBINK video);
// Why the last call failed.
const char* BinkGetError();

void BinkGetFrameBuffersInfo(HBINK video, BinkFrameBuffers* buffers);
void BinkRegisterFrameBuffers(HBINK video, BinkFrameBuffers* buffers);
// 0 when the frame is in the current buffer set; 1 at the end of the video.
int32_t BinkDoFrame(HBINK video);
void BinkNextFrame(HBINK video);
// Non-zero while the next frame is not yet due.
int32_t BinkWait(HBINK video);
// Non-zero while decoding is more than a frame behind.
int32_t BinkShouldSkip(HBINK video);
// Pauses (non-zero) or resumes; returns the pause state.
int32_t BinkPause(HBINK video, int32_t pause);
// The rectangles changed since the last call into video->rects; their count.
int32_t BinkGetRects(HBINK video, uint32_t flags);
// Volume of a track: 32768 as decoded, 0 silent, up to 65536.
void BinkSetVolume(HBINK video, uint32_t track, int32_t volume);

// The clock later opened videos keep time by (null: the system clock).
void SetPlaneDecoderClock(VideoClock* clock);
