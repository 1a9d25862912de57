// The step slider and the range slider: presses, drags, releases, their
// notices and their flat drawing.

#include "gui/zp_wndslider.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns mouse positions into slider values and draws the result as flat fills. The step slider
// maps x to a step number and reports a change with notice 5003. The range slider keeps two
// fractions of its track; a press decides whether the low edge, the high edge or the whole band is
// held, moves then change the pair and report it with notice 9800, and a release lets go. The
// geometry is in free functions that both the drawing and the mouse handling build on.
ZPWND* CreateSlider()
{
    return new ZPWNDSLIDER;
}
ZPWND* CreateRangeSlider()
{
    return new RangeSlider;
}
const WindowClassRegistrar s_slider("slider", CreateSlider);
const WindowClassRegistrar s_rangeSlider("slider2", CreateRangeSlider);

// Uses g_graphics without a test, so the draw cases check it before they get here.
void FillSliderRect(const RECT& r, uint32_t colour)
{
    g_graphics->SetTexture(nullptr, 0);
    int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
    g_graphics->DrawTexturedRect(r, colour, nullptr);
    g_graphics->EndTechnique("diffuse_fill", handle);
}

int32_t Whole(float v)
{
    return int32_t(v);
}

} // namespace

// With a client from 10 to 110 and 5 steps, x 55 gives 45 / 20 = 2.25, step 2. Floor keeps
// positions left of the client negative: x 5 gives -1, where a plain cast would give 0. x 110
// gives 5, one past the last step.
int32_t SliderStepUnder(const RECT& client, uint32_t steps, int32_t x)
{
    const float width = float(client.right - client.left);
    if (steps == 0 || width <= 0.0f)
        return 0;
    return int32_t(std::floor(float(x - client.left) / (width / float(steps))));
}

// The extra pixel on the left separates neighbours: in a client from 10 to 110 with 5 steps, cell
// 0 covers 11 to 30 and cell 1 covers 31 to 50.
RECT SliderStepCell(const RECT& c, uint32_t steps, uint32_t i)
{
    const float stepWidth = float(c.right - c.left) / float(steps ? steps : 1);
    return RECT{Whole(float(c.left + 1) + float(i) * stepWidth), c.top + 1,
                Whole(float(c.left) + float(i + 1) * stepWidth), c.bottom - 1};
}

uint32_t SliderStepColour(uint32_t i, uint32_t position, bool highlightOn, uint32_t from, uint32_t to,
                          uint32_t highlightColour)
{
    // The position is tested first, so it shows inside a highlighted run too. The run excludes its
    // end: 2 to 5 colours steps 2, 3 and 4.
    if (i == position)
        return 0x00000000u;
    if (highlightOn && from <= i && i < to)
        return highlightColour;
    return 0xFFDFDFDFu;
}

RECT RangeSliderBand(const RECT& client, float low, float high)
{
    // A client from 0 to 104 has a track of 100 starting at 2, so 0.25 and 0.75 give a band from
    // 27 to 77.
    const float track = float(client.right - client.left - 4);
    const float start = float(client.left + 2);
    return RECT{Whole(start + track * low), client.top + 2, Whole(start + track * high), client.bottom - 2};
}

ZPWNDSLIDER::ZPWNDSLIDER()
{
    typeName = "ZPWNDSLIDER";
}

void ZPWNDSLIDER::MoveTo(int32_t x)
{
    // The clamp needs at least one step, or its upper bound would fall below 0; the default of 1
    // and message 5000 keep that.
    int32_t step = std::clamp(SliderStepUnder(clientRect, steps, x), 0, int32_t(steps) - 1);
    // Movement within the same step sends no notice.
    if (uint32_t(step) == position)
        return;
    position = uint32_t(step);
    if (callback)
        callback(index, 5003, id, intptr_t(position));
}

void ZPWNDSLIDER::DrawSteps()
{
    if (textFont)
        g_graphics->SetCurrentFont(textFont);
    const RECT& c = clientRect;
    g_graphics->ClipRectPush(c);
    const float width = float(c.right - c.left);
    const float stepWidth = width / float(steps);
    // Cells narrower than 3 pixels would nearly vanish beside their gaps, so the track is drawn as
    // one fill with a 3-pixel thumb. With 50 steps on 100 pixels a step is 2 wide, and position 10
    // puts the thumb at 21 to 24 from the left. At the last position it passes the client's edge
    // and the clip rectangle cuts it.
    if (stepWidth < 3.0f)
    {
        FillSliderRect(c, 0xFFDFDFDFu);
        if (highlightOn)
            FillSliderRect(RECT{Whole(float(c.left) + width * float(highlightFrom) / float(steps)), c.top,
                                Whole(float(c.left) + width * float(highlightTo) / float(steps)), c.bottom},
                           highlightColour);
        const float thumb = float(c.left + 1) + stepWidth * float(position);
        FillSliderRect(RECT{Whole(thumb), c.top + 1, Whole(thumb + 3.0f), c.bottom - 1}, 0x00000000u);
    }
    else
    {
        for (uint32_t i = 0; i < steps; ++i)
            FillSliderRect(SliderStepCell(c, steps, i), SliderStepColour(i, position, highlightOn != 0, highlightFrom,
                                                                         highlightTo, highlightColour));
    }
    g_graphics->ClipRectPop();
}

intptr_t ZPWNDSLIDER::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message >= WNDMSG_SETELEMENTIMAGE && message <= WNDMSG_SETELEMENTMOUSEOVERIMAGE)
        return ZPWND::WindowProc(message, wparam, lparam);
    const int32_t x = int32_t(wparam), y = int32_t(lparam);
    // The standard handling runs first, but its answer is dropped: apart from the element images
    // and 5002, this slider answers 0.
    StandardProc(message, wparam, lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        if (g_graphics && shown)
            DrawSteps();
        break;
    case WNDMSG_LBUTTONDOWN:
        if (IsPointInRect(clientRect, x, y))
        {
            pressed = 1;
            MoveTo(x);
        }
        break;
    case WNDMSG_MOUSEMOVE:
        // No client test is needed here: a drag may leave the slider, and MoveTo clamps it to the
        // first or last step.
        if (pressed && steps > 1)
            MoveTo(x);
        break;
    case WNDMSG_LBUTTONUP:
        pressed = 0;
        if (IsPointInRect(clientRect, x, y))
        {
            // The final step is reported before the release notice, so the receiver already knows
            // the position.
            MoveTo(x);
            if (callback)
                callback(index, WNDMSG_LBUTTONUP, id, 0);
        }
        break;
    case 5000:
        steps = wparam ? uint32_t(wparam) : 1u;
        // Fewer steps pull the position in: position 9 with 4 steps becomes 3. No notice is sent,
        // nor is one for 5001.
        position = std::min(position, steps - 1);
        break;
    case 5001:
        position = std::min(uint32_t(wparam), steps - 1);
        break;
    case 5002:
        return intptr_t(position);
    case 5004:
        highlightOn = 1;
        highlightFrom = uint32_t(wparam);
        highlightTo = uint32_t(lparam);
        break;
    case 5005:
        highlightOn = uint32_t(wparam);
        break;
    default:
        break;
    }
    return 0;
}

RangeSlider::RangeSlider() = default;

void RangeSlider::DrawRange()
{
    FillSliderRect(clientRect, 0xFFCCCCCCu);
    band = RangeSliderBand(clientRect, range[0], range[1]);
    FillSliderRect(band, 0xFF555555u);
}

void RangeSlider::Press(int32_t x, int32_t y)
{
    if (!IsPointInRect(clientRect, x, y))
        return;
    band = RangeSliderBand(clientRect, range[0], range[1]);
    // The low edge is tested first and wins when both are within 3 pixels. For a band from 27 to
    // 77, x 29 takes the low edge and x 75 the high one; other places in the client, even beside
    // the band, move the whole band.
    if (std::abs(x - band.left) <= 3)
        draggingLow = 1;
    else if (std::abs(x - band.right) <= 3)
        draggingHigh = 1;
    else
        movingBand = 1;
    lastX = x;
}

void RangeSlider::Drag(int32_t x)
{
    if (!movingBand && !draggingLow && !draggingHigh)
        return;
    const float track = float(clientRect.right - clientRect.left - 4);
    // A track of no width cannot be dragged along: nothing moves.
    if (track <= 0.0f)
        return;
    float& low = range[0];
    float& high = range[1];
    if (movingBand)
    {
        const float d = float(lastX - x) / track;
        low -= d;
        high -= d;
        // An overshoot is given back to the other edge, so the band keeps its width: 0.25 to 0.75
        // moved by 0.4 becomes 0.65 to 1.15 and ends as 0.5 to 1.
        if (high > 1.0f)
        {
            low += 1.0f - high;
            high = 1.0f;
        }
        if (low < 0.0f)
        {
            high -= low;
            low = 0.0f;
        }
        // Follows the cursor even when the band is stopped at an end, so moving back shifts it at
        // once.
        lastX = x;
    }
    else
    {
        const float at = std::clamp(float(x - clientRect.left - 2) / track, 0.0f, 1.0f);
        (draggingLow ? low : high) = at;
    }
    if (callback)
        callback(index, 9800, reinterpret_cast<intptr_t>(range), 0);
}

intptr_t RangeSlider::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        if (g_graphics && shown)
            DrawRange();
        return 0;
    case WNDMSG_SETELEMENTIMAGE:
    case WNDMSG_SETELEMENTACTIVEIMAGE:
    case WNDMSG_SETELEMENTDISABLEDIMAGE:
    case WNDMSG_SETELEMENTMOUSEOVERIMAGE:
        return ZPWND::WindowProc(message, wparam, lparam);
    case WNDMSG_LBUTTONDOWN:
        Press(int32_t(wparam), int32_t(lparam));
        return 0;
    case WNDMSG_MOUSEMOVE:
        Drag(int32_t(wparam));
        break;
    case WNDMSG_LBUTTONUP:
        movingBand = draggingLow = draggingHigh = 0;
        break;
    case 9800:
        if (wparam)
        {
            // The sender passes the address of two floats, low then high; they are copied without
            // a notice.
            const float* pair = reinterpret_cast<const float*>(wparam);
            range[0] = pair[0];
            range[1] = pair[1];
        }
        return 0;
    default:
        break;
    }
    return StandardProc(message, wparam, lparam);
}
