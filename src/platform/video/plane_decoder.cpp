/*
 * Pulls pictures from a MediaSource one at a time, converts them into tightly packed planes of its
 * own and copies those, padded, into whichever of the caller's two buffer sets is current. A
 * caller opens a video, registers its buffers, then repeats DoFrame, NextFrame and Wait. Two
 * counters drive this: m_frameNum is the frame the planes hold and m_next the one wanted, so
 * DoFrame decodes only while the first lags behind. Due times count from m_start, which is set
 * when the first picture arrives and moved on after a pause. GetRects compares the planes with a
 * copy kept from its previous call.
 */
#include "platform/video/plane_decoder.h"

#include "platform/video/media_source.h"
#include "platform/video/video_clock.h"

#include <algorithm>
#include <cstring>

namespace {

// Changed rectangles are found on blocks of this many luma pixels.
constexpr uint32_t kRectBlock = 16;

uint32_t AlignUp(uint32_t value, uint32_t step)
{
    // Works for any non-zero step, not just powers of two: 1080 with step 16 gives 1095 / 16 * 16
    // = 1088, while 1088 stays as it is.
    return (value + step - 1) / step * step;
}

// Copies a plane into a caller's buffer of bufferW x bufferH, repeating the
// last column and row into the padding so filtering at the edge stays clean.
void CopyPlane(const uint8_t* source, uint32_t width, uint32_t height, const BinkPlaneBuffer& target,
               uint32_t bufferW, uint32_t bufferH)
{
    // A plane without an address is skipped, and so is one whose rows are too short for the padded
    // width. Zero sizes must stop here because height - 1 and width - 1 below would wrap around.
    if (!target.address || target.pitch < bufferW || width == 0 || height == 0)
        return;
    for (uint32_t y = 0; y < bufferH; ++y)
    {
        // The source has no row padding, so its width is also its pitch. For 1080 rows in a buffer
        // of 1088, rows 1080 to 1087 all repeat row 1079.
        const uint8_t* row = source + size_t(std::min(y, height - 1)) * width;
        uint8_t* out = target.address + size_t(y) * target.pitch;
        std::memcpy(out, row, width);
        if (bufferW > width)
            std::memset(out + width, row[width - 1], bufferW - width);
    }
}

bool BlockChanged(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t pitch, uint32_t rows,
                  uint32_t x0, uint32_t y0, uint32_t size)
{
    // The pitch doubles as the plane's width, so blocks at the right and bottom edges are cut to
    // what exists. Callers must pass x0 below the pitch, or x1 - x0 would wrap.
    uint32_t x1 = std::min(pitch, x0 + size);
    uint32_t y1 = std::min(rows, y0 + size);
    for (uint32_t y = y0; y < y1; ++y)
        if (std::memcmp(a.data() + size_t(y) * pitch + x0, b.data() + size_t(y) * pitch + x0, x1 - x0) != 0)
            return true;
    return false;
}

} // namespace

PlaneDecoder::PlaneDecoder(VideoClock* clock) : m_clock(clock) {}

PlaneDecoder::~PlaneDecoder()
{
    Close();
}

bool PlaneDecoder::Open(const std::string& path)
{
    Close();
    m_source = std::make_unique<MediaSource>();
    return Opened(m_source->OpenFile(path, m_error));
}

bool PlaneDecoder::OpenMemory(const uint8_t* data, size_t size)
{
    Close();
    m_source = std::make_unique<MediaSource>();
    return Opened(m_source->OpenMemory(data, size, m_error));
}

bool PlaneDecoder::Opened(bool ok)
{
    // Both ways of opening end here. Close leaves m_error alone, so the reason for a failure can
    // still be read afterwards.
    if (!ok)
    {
        Close();
        return false;
    }
    const MediaInfo& info = m_source->Info();
    m_converter = std::make_unique<PictureConverter>();
    m_width = uint32_t(info.width);
    m_height = uint32_t(info.height);
    // Odd sizes round up so the last column and row keep a chroma sample: a width of 853 gives
    // 427.
    m_chromaW = (m_width + 1) / 2;
    m_chromaH = (m_height + 1) / 2;
    m_frameCount = info.frameCount;
    m_rateNum = uint32_t(info.rateNum);
    m_rateDen = uint32_t(info.rateDen);
    m_alpha = info.hasAlpha;
    for (int plane = 0; plane < BINK_PLANE_COUNT; ++plane)
    {
        bool luma = plane == BINK_PLANE_Y || plane == BINK_PLANE_A;
        if (plane == BINK_PLANE_A && !m_alpha)
            continue;
        size_t bytes = luma ? size_t(m_width) * m_height : size_t(m_chromaW) * m_chromaH;
        // Until a frame is decoded the planes hold black: luma 0 with neutral chroma 128, and
        // alpha 0. Without alpha that plane stays empty, which DoFrame passes on as a null
        // pointer.
        m_planes[plane].assign(bytes, luma ? 0 : 128);
    }
    // A sink set before opening is kept in m_sink through Close and reaches each new source here.
    m_source->SetAudioSink(m_sink);
    return true;
}

void PlaneDecoder::Close()
{
    m_source.reset();
    m_converter.reset();
    for (int plane = 0; plane < BINK_PLANE_COUNT; ++plane)
    {
        m_planes[plane].clear();
        m_shown[plane].clear();
    }
    m_width = m_height = m_chromaW = m_chromaH = 0;
    m_frameCount = 0;
    m_frameNum = 0;
    m_next = 1;
    m_alpha = false;
    m_started = false;
    m_paused = false;
    m_currentSet = 0;
    m_buffers = nullptr;
    m_haveShown = false;
}

bool PlaneDecoder::IsOpen() const
{
    return m_source != nullptr;
}

bool PlaneDecoder::HasAudio() const
{
    return m_source && m_source->Info().hasAudio;
}

void PlaneDecoder::GetFrameBuffersInfo(BinkFrameBuffers& buffers) const
{
    // This clears the whole description, buffer addresses included, so the caller must fill those
    // in after this call.
    buffers = BinkFrameBuffers{};
    if (!m_source)
        return;
    buffers.setCount = kBinkBufferSets;
    buffers.lumaWidth = AlignUp(m_width, kRectBlock);
    buffers.lumaHeight = AlignUp(m_height, kRectBlock);
    buffers.chromaWidth = buffers.lumaWidth / 2;
    buffers.chromaHeight = buffers.lumaHeight / 2;
    buffers.hasAlpha = m_alpha ? 1 : 0;
    buffers.currentSet = m_currentSet;
}

void PlaneDecoder::RegisterFrameBuffers(BinkFrameBuffers* buffers)
{
    // Only the pointer is kept, so the description must outlive its registration. Null unregisters
    // it.
    m_buffers = buffers;
    if (m_buffers)
        m_buffers->currentSet = m_currentSet;
}

uint64_t PlaneDecoder::Now() const
{
    return m_clock ? m_clock->NowMicroseconds() : 0;
}

uint64_t PlaneDecoder::DueTime(uint32_t frame) const
{
    if (frame <= 1)
        return m_start;
    // Counting from the start and multiplying before dividing keeps rounding errors from adding
    // up. At 25/1, frame 3 is due 2 * 1000000 / 25 = 80000 microseconds after m_start.
    return m_start + uint64_t(frame - 1) * 1000000u * m_rateDen / m_rateNum;
}

bool PlaneDecoder::DoFrame()
{
    if (!m_source)
        return false;
    if (m_frameNum < m_next)
    {
        const AVFrame* picture = m_source->NextPicture();
        if (!picture)
        {
            // The file ends here, whatever its header said.
            m_frameCount = m_frameNum;
            // With the counters and the frame count all equal, NextFrame no longer advances and
            // ShouldSkip answers false.
            m_next = m_frameNum;
            return false;
        }
        uint8_t* planes[BINK_PLANE_COUNT];
        int pitches[BINK_PLANE_COUNT];
        for (int plane = 0; plane < BINK_PLANE_COUNT; ++plane)
        {
            planes[plane] = m_planes[plane].empty() ? nullptr : m_planes[plane].data();
            pitches[plane] = int(PlanePitch(BinkPlane(plane)));
        }
        m_converter->ToPlanes(*picture, int(m_width), int(m_height), m_alpha, planes, pitches);
        m_frameNum = m_next;
        if (!m_started)
        {
            m_started = true;
            // The clock starts after the first picture is decoded, so time spent opening and
            // decoding it does not make later frames late. If already paused, the pause is counted
            // from here too, since earlier time is not part of m_start.
            m_start = Now();
            if (m_paused)
                m_pauseStart = m_start;
        }
    }
    CopyToBuffers();
    return true;
}

void PlaneDecoder::CopyToBuffers() const
{
    if (!m_buffers)
        return;
    // Addresses are read afresh for every copy, but the set is chosen by m_currentSet, not by the
    // caller's currentSet field.
    const BinkBufferSet& set = m_buffers->sets[m_currentSet];
    uint32_t lumaW = AlignUp(m_width, kRectBlock), lumaH = AlignUp(m_height, kRectBlock);
    CopyPlane(m_planes[BINK_PLANE_Y].data(), m_width, m_height, set.planes[BINK_PLANE_Y], lumaW, lumaH);
    CopyPlane(m_planes[BINK_PLANE_CR].data(), m_chromaW, m_chromaH, set.planes[BINK_PLANE_CR], lumaW / 2, lumaH / 2);
    CopyPlane(m_planes[BINK_PLANE_CB].data(), m_chromaW, m_chromaH, set.planes[BINK_PLANE_CB], lumaW / 2, lumaH / 2);
    if (m_alpha)
        CopyPlane(m_planes[BINK_PLANE_A].data(), m_width, m_height, set.planes[BINK_PLANE_A], lumaW, lumaH);
}

void PlaneDecoder::NextFrame()
{
    // Advances at most once per decoded frame: a second call finds m_next already ahead and
    // changes neither the frame nor the buffer set.
    if (!m_source || m_next != m_frameNum || m_frameNum >= m_frameCount)
        return;
    ++m_next;
    m_currentSet = (m_currentSet + 1) % kBinkBufferSets;
    if (m_buffers)
        m_buffers->currentSet = m_currentSet;
}

bool PlaneDecoder::Wait()
{
    if (!m_source || m_paused)
        return true;
    // Before the first frame there is no start time to measure from, so the caller is told to go
    // ahead.
    if (!m_started || !m_clock)
        return false;
    return Now() < DueTime(m_next);
}

bool PlaneDecoder::ShouldSkip()
{
    if (!m_source || m_paused || !m_started || !m_clock || m_frameNum >= m_frameCount)
        return false;
    // At 25 frames a second with frame 5 decoded, this turns true 240 ms after the start, when
    // frame 7 is due and the whole time of frame 6 has passed.
    return Now() >= DueTime(m_frameNum + 2);
}

void PlaneDecoder::Pause(bool paused)
{
    // Repeating the same state must do nothing, or a second pause would overwrite m_pauseStart and
    // lose the time already paused.
    if (!m_source || paused == m_paused)
        return;
    m_paused = paused;
    uint64_t now = Now();
    if (paused)
        m_pauseStart = now;
    else if (m_started)
        m_start += now - m_pauseStart;
    if (m_sink)
        m_sink->SetPaused(paused);
}

int PlaneDecoder::GetRects(RECT* rects, int maxRects)
{
    if (!m_source || m_frameNum == 0 || !rects || maxRects <= 0)
        return 0;
    maxRects = std::min(maxRects, kBinkMaxRects);
    // Rounding to even sizes makes the rectangles cover whole chroma samples, so a width of 853 is
    // reported as 854.
    uint32_t right = AlignUp(m_width, 2);
    uint32_t bottom = AlignUp(m_height, 2);
    std::vector<RECT> found;
    if (!m_haveShown)
        found.push_back(RECT{0, 0, LONG(right), LONG(bottom)});
    else
    {
        // Runs of changed blocks per block row; a run below one of the same
        // span grows that rectangle.
        for (uint32_t by = 0; by < m_height; by += kRectBlock)
        {
            uint32_t bx = 0;
            while (bx < m_width)
            {
                auto changed = [&](uint32_t x) {
                    // Chroma is half size each way, so an 8 x 8 block at half the coordinates
                    // covers the same 16 x 16 luma pixels. A change in any plane marks the block.
                    bool c = BlockChanged(m_planes[BINK_PLANE_Y], m_shown[BINK_PLANE_Y], m_width, m_height, x, by,
                                          kRectBlock) ||
                             BlockChanged(m_planes[BINK_PLANE_CR], m_shown[BINK_PLANE_CR], m_chromaW, m_chromaH,
                                          x / 2, by / 2, kRectBlock / 2) ||
                             BlockChanged(m_planes[BINK_PLANE_CB], m_shown[BINK_PLANE_CB], m_chromaW, m_chromaH,
                                          x / 2, by / 2, kRectBlock / 2);
                    return c || (m_alpha && BlockChanged(m_planes[BINK_PLANE_A], m_shown[BINK_PLANE_A], m_width,
                                                         m_height, x, by, kRectBlock));
                };
                if (!changed(bx))
                {
                    bx += kRectBlock;
                    continue;
                }
                uint32_t start = bx;
                while (bx < m_width && changed(bx))
                    bx += kRectBlock;
                RECT run{LONG(start), LONG(by), LONG(std::min(bx, right)), LONG(std::min(by + kRectBlock, bottom))};
                // Matching both sides exactly keeps the union a rectangle: runs from 16 to 48 in
                // block rows 0 and 16 become one of 16, 0, 48, 32.
                auto above = std::find_if(found.begin(), found.end(), [&](const RECT& r) {
                    return r.left == run.left && r.right == run.right && r.bottom == run.top;
                });
                if (above != found.end())
                    above->bottom = run.bottom;
                else
                    found.push_back(run);
            }
        }
        // Too many rectangles collapse into their bounding box, which may include unchanged blocks
        // but misses no changed one.
        if (int(found.size()) > maxRects)
        {
            RECT all = found.front();
            for (const RECT& r : found)
            {
                all.left = std::min(all.left, r.left);
                all.top = std::min(all.top, r.top);
                all.right = std::max(all.right, r.right);
                all.bottom = std::max(all.bottom, r.bottom);
            }
            found.assign(1, all);
        }
    }
    // The comparison copy is renewed only here, so changes from frames decoded between two calls
    // are all reported by the later one.
    for (int plane = 0; plane < BINK_PLANE_COUNT; ++plane)
        m_shown[plane] = m_planes[plane];
    m_haveShown = true;
    std::copy(found.begin(), found.end(), rects);
    return int(found.size());
}

void PlaneDecoder::SetVolume(int volume)
{
    // The volume is not stored here, so it takes effect only while a video is open.
    if (m_source)
        m_source->SetAudioVolume(volume);
}

void PlaneDecoder::SetAudioSink(VideoAudioSink* sink)
{
    m_sink = sink;
    if (m_source)
        m_source->SetAudioSink(sink);
}
