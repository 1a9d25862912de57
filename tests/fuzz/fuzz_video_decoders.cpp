// Feeds the input, as a video file's bytes, to both video decoders: opens it,
// makes the surface or registers frame buffers, and decodes to the end (at
// most 64 frames), asking for changed rectangles on the way.
#include "fuzz_registry.h"
#include "platform/video/plane_decoder.h"
#include "platform/video/video_stream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz_video_decoders {

namespace {

void Stream(const uint8_t* data, size_t size)
{
    VideoStream stream(nullptr);
    if (!stream.OpenMemory(data, size) || !stream.CreateSurface(D3DFMT_X8R8G8B8) || !stream.Run())
        return;
    for (int frame = 0; frame < 64 && stream.Update() == VideoStreamResult::Ok; ++frame)
    {
    }
}

void Planes(const uint8_t* data, size_t size)
{
    PlaneDecoder decoder(nullptr);
    if (!decoder.OpenMemory(data, size))
        return;
    BinkFrameBuffers buffers;
    decoder.GetFrameBuffersInfo(buffers);
    std::vector<uint8_t> memory[kBinkBufferSets][BINK_PLANE_COUNT];
    for (int set = 0; set < buffers.setCount; ++set)
        for (int plane = 0; plane < BINK_PLANE_COUNT; ++plane)
        {
            bool luma = plane == BINK_PLANE_Y || plane == BINK_PLANE_A;
            uint32_t w = luma ? buffers.lumaWidth : buffers.chromaWidth;
            uint32_t h = luma ? buffers.lumaHeight : buffers.chromaHeight;
            memory[set][plane].resize(size_t(w) * h);
            buffers.sets[set].planes[plane].address = memory[set][plane].data();
            buffers.sets[set].planes[plane].pitch = w;
        }
    decoder.RegisterFrameBuffers(&buffers);
    RECT rects[kBinkMaxRects];
    for (int frame = 0; frame < 64 && decoder.DoFrame(); ++frame)
    {
        decoder.GetRects(rects, kBinkMaxRects);
        if (decoder.FrameNumber() >= decoder.FrameCount())
            break;
        decoder.NextFrame();
    }
}

} // namespace

// FFmpeg's libraries, and the hundred they bring in, load before the first
// input: their start-up reads this process's status and the machine's memory
// counters, which differ on every run, and compares them with the C library's
// string functions, whose operands libFuzzer takes in only during an input.
int Initialize(int*, char***)
{
    VideoStream(nullptr).OpenMemory(nullptr, 0);
    return 0;
}

int TestOneInput(const uint8_t* data, size_t size)
{
    Stream(data, size);
    Planes(data, size);
    return 0;
}

} // namespace fuzz_video_decoders

ZP_FUZZ_TARGET_WITH_INIT(fuzz_video_decoders)
