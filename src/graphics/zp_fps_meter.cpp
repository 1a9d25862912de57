// The frame-rate meter.

#include "graphics/zp_fps_meter.h"

#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "platform/win32/win_time.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kToggleKey = 0x79; // F10

} // namespace

// Sixteen frames take sum ticks, so the rate is 16 * frequency / sum; the factor 65536 is 16 *
// 4096. With frequency 1000 and sum 320, scaled is 204800 and the text is "50.0". A zero sum gives
// "0.0" instead of a division by zero.
void FpsMeterFormat(uint64_t frequency, uint64_t sum, char* out, uint32_t size)
{
    // 16 frames over `sum` ticks, in steps of 1/4096 frame per second.
    uint64_t scaled = sum ? (frequency * 65536u) / sum : 0;
    std::snprintf(out, size, "%.1f", double(scaled) * (1.0 / 4096.0));
}

void FpsMeter::Init(uint64_t counterFrequency) { frequency = counterFrequency ? counterFrequency : 1; }

void FpsMeter::Show()
{
    if (!font && g_graphics)
        font = g_graphics->CreateFont("Linotype_32_border");
    text[0] = 0;
    next = 0;
    previous = 0;
}

void FpsMeter::Update(bool keyDown, uint64_t counter)
{
    if (keyDown)
    {
        // The latch lets a held key toggle once: the press clears it, and only an update with the
        // key up sets it again.
        if (latch)
        {
            latch = false;
            visible = !visible;
            if (!visible)
                return;
            Show();
        }
    }
    else
        latch = true;
    if (!visible)
        return;
    // Zero means there is no earlier reading, so the first update after switching on only stores
    // the counter.
    if (previous == 0)
    {
        previous = counter;
        return;
    }
    durations[next] = counter - previous;
    previous = counter;
    // The text changes once per full set of 16 durations and stays empty until the first set is
    // complete.
    if (++next < kFrames)
        return;
    next = 0;
    uint64_t sum = 0;
    for (uint64_t d : durations)
        sum += d;
    FpsMeterFormat(frequency, sum, text, sizeof text);
}

void FpsMeter::Draw()
{
    if (visible && font)
        font->DrawText(8, 8, text, 0xFFFFFFFFu, false, true);
}

FpsMeter& GetFpsMeter()
{
    static FpsMeter s_meter;
    return s_meter;
}

void FpsMeterInit()
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    GetFpsMeter().Init(uint64_t(frequency.QuadPart));
}

void FpsMeterUpdate()
{
    bool down = g_input && (uint16_t(g_input->IsKeyDown(kToggleKey, true, true)) & 0x8000u) != 0;
    LARGE_INTEGER counter{};
    FpsMeter& meter = GetFpsMeter();
    // The counter is read only while the meter runs, as the meter measures.
    if (meter.visible || down)
        QueryPerformanceCounter(&counter);
    meter.Update(down, uint64_t(counter.QuadPart));
}

void FpsMeterShow() { GetFpsMeter().Show(); }
void FpsMeterDraw() { GetFpsMeter().Draw(); }

void FpsMeterShutdown()
{
    FpsMeter& meter = GetFpsMeter();
    // The pointer is only dropped, so the next Show asks the graphics service for the font again.
    meter.font = nullptr;
    meter.visible = false;
    meter.latch = true;
    meter.text[0] = 0;
}
