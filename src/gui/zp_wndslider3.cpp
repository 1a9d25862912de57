// The styled slider: layout, arrows with auto-repeat, thumb drags, the value
// text and notice, and configuration from a style's slider fields.

#include "gui/zp_wndslider3.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_style.h"
#include "gui/zp_wndbutton.h"
#include "kernel/zp_log.h"
#include "platform/win32/win_time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds a slider from five button parts that the slider owns and drives itself: two arrows, a
// thumb and two thumb caps. The state is a position from 0 to 1, which UpdateValue clamps, shows
// and reports. Layout sets the direction and the track length, and LayoutThumb needs both, so it
// is called after Layout or while those still hold. A press on an arrow steps and starts a repeat
// that advances when the slider is drawn, while a press on the thumb starts a drag. A style record
// rebuilds the parts and dresses them anew.
ZPWND* CreateStyledSlider()
{
    return new StyledSlider;
}
const WindowClassRegistrar s_styledSliderRegistrar("slider3", CreateStyledSlider);

// Press ignores the arrows on a smaller range, since the step is divided by it.
constexpr float kRangeEpsilon = 0.00001f;

// The millisecond field of the current time, 0 ... 999.
float MillisecondField()
{
    return float(GetMillisecondTime() % 1000);
}

// Reads a float carried as a bit pattern in the low 32 bits of a message parameter, not as a
// converted number; copying the bytes keeps the value exact.
float FloatBits(intptr_t value)
{
    uint32_t bits = uint32_t(value);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The reverse of FloatBits. Going through an unsigned value avoids sign extension for negative
// floats, and the low 32 bits survive the round trip.
intptr_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return intptr_t(bits);
}

RECT Rect(float left, float top, float right, float bottom)
{
    return RECT{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
}

bool Empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Sets both rectangles directly, so a part has no border between its window and client area.
void Place(zpwndbutton& part, const RECT& r)
{
    part.windowRect = r;
    part.clientRect = r;
}

// The slot owns one texture reference. The old one is released first, and an empty name leaves the
// slot null.
void ReplaceImage(GENERAL_TEXTURE*& slot, const CString& name)
{
    if (slot)
        slot->Release();
    slot = nullptr;
    if (!name.IsEmpty() && g_graphics)
        slot = g_graphics->LoadTexture(name.GetText(), nullptr, false, false);
}

// A style's looks on one part, then the part placed again at its own rectangle.
void ApplyPartStyle(zpwndbutton& part, const GuiStyle& s)
{
    ZPWND_ELEMENT& e = part.elements[0];
    ReplaceImage(e.image, s.texBackground);
    ReplaceImage(e.mouseOverImage, s.texBackgroundMouseOver);
    ReplaceImage(e.activeImage, s.texBackgroundActive);
    ReplaceImage(e.disabledImage, s.texBackgroundDisabled);
    e.tileMode = s.backTiling;
    part.backTiling = s.backTiling;
    // Only the top byte changes: a colour of 0x00112233 with alpha 0x80 becomes 0x80112233.
    part.backColour = (part.backColour & 0x00FFFFFFu) | (uint32_t(s.alpha) << 24);
    part.fontColour = s.fontColour;
    // A style without a font leaves the part's own font in place.
    if (!s.font.IsEmpty())
        part.SetFont(s.font.GetText());
    part.textureScale = s.scale;
    part.styleShadow = s.shadow;
    part.shadowOffsetX = s.shadowX;
    part.shadowOffsetY = s.shadowY;
    part.shadowColour = s.shadowColour;
    part.titleTile = s.titleTile;
    part.useWindowRect = s.winrectText;
    part.noBackFiltering = s.noBackFiltering;
    part.clickOffset = POINT{s.clickOffset[0], s.clickOffset[1]};
    part.styleName = s.name;
    Place(part, part.windowRect);
}

} // namespace

// The step decides the decimals. For 3.14159, a step of 1 shows 3, a step of 0.5 shows 3.1 and a
// step of 0.05 shows 3.14.
CString SliderValueText(float value, float step)
{
    const char* format = step >= 1.0f ? "%0.0f" : step >= 0.1f ? "%0.1f" : "%0.2f";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, double(value));
    return CString(buffer);
}

StyledSlider::StyledSlider()
{
    if (g_graphics)
        font = g_graphics->CreateFont("Linotype_24_border");
    ResetParts();
}

StyledSlider::~StyledSlider()
{
    for (auto& part : parts)
        part.reset();
    // Gives back the reference the constructor took with CreateFont.
    if (font && g_graphics)
        g_graphics->ReleaseFont(font);
    font = nullptr;
}

// Replaces all five parts with fresh buttons, so texts, images and styles set on the old ones are
// lost. The new parts have no placement until the next layout.
void StyledSlider::ResetParts()
{
    for (auto& part : parts)
    {
        part = std::make_unique<zpwndbutton>();
        part->parent = parent;
        part->clampU = part->clampV = 1;
        // The parts are not in the window table: the under-cursor test of
        // the push button would never find them.
        part->requireCursor = 0;
        part->WindowProc(WNDMSG_SETBACKTILING, 0, 0);
        part->shown = 1;
    }
    // The thumb differs from the other parts: it is tiled and not clamped, as its length varies.
    parts[THUMB]->clampU = parts[THUMB]->clampV = 0;
    parts[THUMB]->WindowProc(WNDMSG_SETBACKTILING, 1, 0);
}

void StyledSlider::Layout()
{
    const RECT& w = windowRect;
    const float width = float(w.right - w.left), height = float(w.bottom - w.top);
    // A square window counts as vertical.
    horizontal = height < width;
    const float along = horizontal ? width : height;
    RECT a1{}, a2{};
    if (arrowsShown)
    {
        const float size = buttonSize;
        const float dx1 = float(arrowOffsets[0][0]), dy1 = float(arrowOffsets[0][1]);
        const float dx2 = float(arrowOffsets[1][0]), dy2 = float(arrowOffsets[1][1]);
        if (horizontal)
        {
            // The arrow is centred across the track: with a height of 20 and a size of 30 it
            // starts 5 pixels above the window and ends 5 below. The second arrow is worked out
            // from the opposite edge with the same result before offsets.
            const float top1 = float(w.top) + dy1 - (size - height) / 2.0f;
            a1 = Rect(float(w.left) + dx1, top1, float(w.left) + dx1 + size, top1 + size);
            const float bottom2 = float(w.bottom) + dy2 + (size - height) / 2.0f;
            a2 = Rect(float(w.right) + dx2 - size, bottom2 - size, float(w.right) + dx2, bottom2);
        }
        else
        {
            const float left1 = float(w.left) + dx1 - (size - width) / 2.0f;
            a1 = Rect(left1, float(w.top) + dy1, left1 + size, float(w.top) + dy1 + size);
            const float right2 = float(w.right) + dx2 + (size - width) / 2.0f;
            a2 = Rect(right2 - size, float(w.bottom) + dy2 - size, right2, float(w.bottom) + dy2);
        }
    }
    // With the arrows hidden both rectangles are empty, and DrawParts skips them.
    Place(*parts[ARROW1], a1);
    Place(*parts[ARROW2], a2);
    // Room for both arrows is taken off even when they are hidden: a 200-pixel slider with
    // 20-pixel buttons has a track of 160.
    trackLength = along - 2.0f * buttonSize;
}

void StyledSlider::LayoutThumb()
{
    const RECT& w = windowRect;
    const bool has1 = !caption1.IsEmpty(), has2 = !caption2.IsEmpty();
    const int captions = int(has1) + int(has2);
    // The thumb never gets shorter than one button size, or two when both captions are set.
    const float minimum = buttonSize * float(captions ? captions : 1);
    const float span = maxValue - minValue + page;
    // The thumb's share of the track is the page's share of the whole span. A track of 160 with
    // range 0 to 100 and page 25 gives 160 x 25 / 125 = 32. At position 0.5 with 20-pixel buttons
    // the thumb then starts 20 + 128 x 0.5 = 84 pixels along.
    float length = span > 0.0f ? trackLength * page / span : 0.0f;
    length = std::max(length, minimum);
    (horizontal ? thumbLengthH : thumbLengthV) = length;
    const float start = float(horizontal ? w.left : w.top) + buttonSize + (trackLength - length) * position;
    const float end = start + length;
    const float width = float(w.right - w.left);
    // A cap without a caption keeps the whole window rectangle. DrawParts leaves it out, but Press
    // still passes it the mouse message.
    RECT thumb{}, cap1 = w, cap2 = w;
    if (has1)
    {
        // The caps are cut out of the thumb's length, so the body is what lies between them; along
        // a horizontal slider a cap is one button size, along a vertical one capSize.
        const float capAlong = horizontal ? buttonSize : capSize;
        const float bodyStart = start + capAlong;
        const float bodyEnd = has2 ? end - capAlong : end;
        if (horizontal)
        {
            cap1 = Rect(start, float(w.top), bodyStart, float(w.bottom));
            thumb = Rect(bodyStart, float(w.top), bodyEnd, float(w.bottom));
            if (has2)
                cap2 = Rect(bodyEnd, float(w.top), end, float(w.bottom));
        }
        else
        {
            cap1 = Rect(float(w.left), start, float(w.right), bodyStart);
            thumb = Rect(float(w.left), bodyStart, float(w.right), bodyEnd);
            if (has2)
                cap2 = Rect(float(w.left), bodyEnd, float(w.right), end);
        }
    }
    else if (horizontal)
        thumb = Rect(start, float(w.top) - 7.0f, end, float(w.top) - 7.0f + buttonSize);
    else
    {
        // The thumb is narrowed and centred: a 20-pixel width with factor 0.5 gives a 10-pixel
        // thumb set in by 5.
        const float thick = width * thicknessFactor;
        const float left = float(w.left) + (width - thick) / 2.0f;
        thumb = Rect(left, start, left + thick, end);
    }
    Place(*parts[THUMB], thumb);
    Place(*parts[CAP1], cap1);
    Place(*parts[CAP2], cap2);
}

// Changes of position end here, so that clamping, the shown text and the notice stay in step. The
// notice goes out even when the value is unchanged.
void StyledSlider::UpdateValue()
{
    position = std::clamp(position, 0.0f, 1.0f);
    if (showValue)
        parts[THUMB]->SetText(SliderValueText(GetValue(), step).GetText());
    else
        parts[THUMB]->SetText("");
    if (callback)
        callback(index, 4008, BitsOf(GetValue()), id);
}

// Called from DrawParts, so at most one repeat happens per drawing and nothing repeats while the
// slider is not drawn.
void StyledSlider::RepeatStep()
{
    if (!autoRepeat)
        return;
    const float now = MillisecondField();
    float elapsed = now - lastTick;
    // The clock returns to 0 every second: from 900 to 100 the difference is -800, which becomes
    // 200. Elapsed time therefore stays below 1000, and a repeat delay has to as well.
    if (elapsed < 0.0f)
        elapsed += 1000.0f;
    if (elapsed <= repeatDelay)
        return;
    position += repeatStep;
    UpdateValue();
    lastTick = now;
    // The long first delay of 700 applies once after the press; from then on the repeats come 50
    // milliseconds or more apart.
    repeatDelay = 50.0f;
}

void StyledSlider::Press(uint32_t message, int32_t x, int32_t y)
{
    // The parts where they are drawn, also before the first drawing.
    Layout();
    LayoutThumb();
    // The parts decide for themselves whether they were hit; their pressed flags are read
    // afterwards.
    for (auto& part : parts)
        part->WindowProc(message, x, y);
    const bool arrow1 = parts[ARROW1]->pressed != 0, arrow2 = parts[ARROW2]->pressed != 0;
    const float range = maxValue - minValue;
    if (range > kRangeEpsilon && (arrow1 || arrow2))
    {
        autoRepeat = 1;
        lastTick = MillisecondField();
        repeatDelay = 700.0f;
        const bool back = arrow1 || (!caption1.IsEmpty() && parts[CAP1]->pressed);
        // The step is turned into a fraction of the range: a step of 5 on 0 to 100 moves the
        // position by 0.05. Each repeat moves half of that, 0.025.
        const float change = (back ? -step : step) / range;
        position += change;
        UpdateValue();
        repeatStep = change / 2.0f;
    }
    // The caps belong to the thumb, so a press on either one drags it.
    if (parts[CAP1]->pressed || parts[CAP2]->pressed)
        parts[THUMB]->pressed = 1;
    if (parts[THUMB]->pressed)
    {
        dragging = 1;
        pressX = float(x);
        pressY = float(y);
        // Drag measures from this position and the press point, so rounding does not add up over
        // many moves.
        positionAtPress = position;
        // Caps with captions are pressed along with the thumb, so the three pieces look like one.
        if (!caption1.IsEmpty())
            parts[CAP1]->pressed = 1;
        if (!caption2.IsEmpty())
            parts[CAP2]->pressed = 1;
    }
}

void StyledSlider::Drag(int32_t x, int32_t y)
{
    if (!dragging)
        return;
    const float delta = horizontal ? float(x) - pressX : float(y) - pressY;
    const float room = trackLength - (horizontal ? thumbLengthH : thumbLengthV);
    // A thumb that fills the track has nowhere to go.
    if (room <= 0.0f)
        return;
    // The thumb can travel the track less its own length: with a track of 160 and a thumb of 32,
    // moving 32 pixels changes the position by 32 / 128 = 0.25.
    position = std::clamp(positionAtPress + delta / room, 0.0f, 1.0f);
    LayoutThumb();
    UpdateValue();
}

void StyledSlider::Release(int32_t x, int32_t y)
{
    for (auto& part : parts)
        part->WindowProc(WNDMSG_LBUTTONUP, x, y);
    // The thumb's flag after its own release handling decides for the caps, so the three pieces
    // stay alike.
    parts[CAP1]->pressed = parts[CAP2]->pressed = parts[THUMB]->pressed;
    // The repeat and the drag end wherever the button is let go, on the slider or off it.
    autoRepeat = 0;
    dragging = 0;
}

void StyledSlider::DrawParts()
{
    // The repeat runs before the layout, so a step made now is already visible in this drawing.
    RepeatStep();
    Layout();
    LayoutThumb();
    if (font)
        g_graphics->SetCurrentFont(font);
    for (int k = 0; k < PART_COUNT; ++k)
    {
        zpwndbutton& part = *parts[k];
        if (Empty(part.windowRect) || !part.shown)
            continue;
        if ((k == CAP1 && caption1.IsEmpty()) || (k == CAP2 && caption2.IsEmpty()))
            continue;
        part.WindowProc(WNDMSG_DRAW, 0, 0);
    }
}

void StyledSlider::ApplyStyleRecord(const void* description, const void* styles)
{
    if (!description)
        return;
    // The untyped pointers have to be a GuiStyle and a vector of GuiStyle. A null description
    // changes nothing, while a null list makes every named style count as not found.
    const GuiStyle& d = *static_cast<const GuiStyle*>(description);
    // Starting from fresh parts keeps the looks of an earlier style from showing through where the
    // new one sets nothing.
    ResetParts();
    configured = 1;
    showValue = d.sliderShowValue;
    thicknessFactor = d.sliderCenterWidth;
    centerHeight = d.sliderCenterHeight;
    controlsSize = d.sliderControlsSize;
    // The layout comes before the styles, because ApplyPartStyle ends by placing a part at the
    // rectangle it already has.
    Layout();
    LayoutThumb();
    const auto* list = static_cast<const std::vector<GuiStyle>*>(styles);
    const struct
    {
        const CString& name;
        int part;
    } wanted[] = {{d.sliderCenterStyle, THUMB}, {d.sliderLeftStyle, ARROW1}, {d.sliderRightStyle, ARROW2}};
    for (const auto& w : wanted)
    {
        if (w.name.IsEmpty())
            continue;
        const GuiStyle* found = nullptr;
        if (list)
            for (const GuiStyle& s : *list)
                if (TextEqualNoCase(s.name.GetText(), w.name.GetText()))
                {
                    found = &s;
                    break;
                }
        if (!found)
        {
            LogWarning("ZPWNDSLIDER3: style was not found: %s.", w.name.GetText());
            // A missing style is logged and the part keeps its plain looks; the remaining parts
            // are still styled.
            continue;
        }
        ApplyPartStyle(*parts[w.part], *found);
    }
}

intptr_t StyledSlider::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    const int32_t x = int32_t(wparam), y = int32_t(lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        // The standard drawing goes first, so the parts are drawn on top of it.
        StandardProc(message, wparam, lparam);
        if (shown && g_graphics)
            DrawParts();
        return 0;
    case WNDMSG_CREATE:
    case WNDMSG_SETBACKTILING:
        // Passed on to the parts, the tiling message would overwrite the separate settings
        // ResetParts gives the thumb and the others.
        return 0;
    case WNDMSG_SETELEMENTIMAGE:
    case WNDMSG_SETELEMENTACTIVEIMAGE:
    case WNDMSG_SETELEMENTDISABLEDIMAGE:
    case WNDMSG_SETELEMENTMOUSEOVERIMAGE:
        return ZPWND::WindowProc(message, wparam, lparam);
    case WNDMSG_LBUTTONDOWN:
    case WNDMSG_LBUTTONDBLCLK:
        // The slider's parts react before the standard window handling, in the same order for
        // moves and releases.
        Press(message, x, y);
        return StandardProc(message, wparam, lparam);
    case WNDMSG_MOUSEMOVE:
        Drag(x, y);
        return StandardProc(message, wparam, lparam);
    case WNDMSG_LBUTTONUP:
        Release(x, y);
        return StandardProc(message, wparam, lparam);
    case 4004:
    case 4005:
        // lparam picks the part the message is for, and a number outside the parts is not
        // forwarded.
        if (lparam >= 0 && lparam < PART_COUNT)
            parts[lparam]->WindowProc(message, wparam, 0);
        return StandardProc(message, wparam, lparam);
    case 4006:
    {
        const float range = maxValue - minValue;
        // The value comes by address, and a null address stands for the minimum. On 0 to 100, a
        // value of 25 gives position 0.25; an empty range gives 0 instead of dividing by zero.
        const float v = wparam ? *reinterpret_cast<const float*>(wparam) : minValue;
        position = range != 0.0f ? (v - minValue) / range : 0.0f;
        UpdateValue();
        return 0;
    }
    case 4007:
        if (wparam)
            *reinterpret_cast<float*>(wparam) = GetValue();
        return 0;
    case 4009:
        // Unlike 4006, the step comes as float bits in the parameter itself.
        step = FloatBits(wparam);
        return 0;
    case 4010:
        showValue = wparam != 0;
        // Refreshes the thumb's text at once, which also sends a value notice.
        UpdateValue();
        return 0;
    case 4011:
        arrowsShown = wparam != 0;
        // Laid out again immediately, so the arrows' rectangles are right before the next drawing.
        Layout();
        LayoutThumb();
        return 0;
    case 4012:
        heldValues[0] = wparam;
        return 0;
    case 4013:
        heldValues[1] = wparam;
        return 0;
    case 4014:
        capSize = float(wparam);
        Layout();
        LayoutThumb();
        return 0;
    case 4015:
    {
        const float range = maxValue - minValue;
        // The same as 4006, but with the value as a whole number in the parameter.
        position = range != 0.0f ? (float(wparam) - minValue) / range : 0.0f;
        UpdateValue();
        return 0;
    }
    case 5000:
        // The position is kept as a fraction, so a new range changes the value it stands for;
        // neither the text nor the notice follows until the next update.
        minValue = float(wparam);
        maxValue = float(lparam);
        return 0;
    case 5006:
        return parts[ARROW1]->WindowProc(WNDMSG_LOADBACKIMAGE, wparam, lparam);
    case 5007:
        return parts[ARROW2]->WindowProc(WNDMSG_LOADBACKIMAGE, wparam, lparam);
    case 5008:
        return parts[THUMB]->WindowProc(WNDMSG_LOADBACKIMAGE, wparam, lparam);
    case 5009:
        // Either address may be null when the sender wants just one end of the range.
        if (wparam)
            *reinterpret_cast<float*>(wparam) = minValue;
        if (lparam)
            *reinterpret_cast<float*>(lparam) = maxValue;
        return 0;
    case 5012:
        // A larger page gives a longer thumb from the next layout on.
        page = float(wparam);
        return 0;
    case 5015:
    case 5016:
    {
        const bool first = message == 5015;
        (first ? caption1 : caption2) = wparam ? reinterpret_cast<const char*>(wparam) : "";
        // The same string is both the caption and the name of the cap's image. The caption being
        // set is what makes LayoutThumb and DrawParts count the cap.
        zpwndbutton& cap = *parts[first ? CAP1 : CAP2];
        cap.WindowProc(WNDMSG_SETNOBACKFILTERING, 1, 0);
        return cap.WindowProc(WNDMSG_LOADBACKIMAGE, wparam, lparam);
    }
    case 5017:
    case 5018:
    {
        int32_t* offset = arrowOffsets[message == 5017 ? 0 : 1];
        // The offsets shift the arrow from its usual place and take effect at the next layout.
        offset[0] = x;
        offset[1] = y;
        return 0;
    }
    case 5019:
        heldValues[2] = wparam;
        return 0;
    case 9632:
        heldValues[3] = wparam;
        return 0;
    default:
        break;
    }
    // The notice carries the slider's id, so the id is its own as well as
    // the parts'.
    if (message == WNDMSG_SETID)
        ZPWND::WindowProc(message, wparam, lparam);
    // Whatever is not handled above goes to all five parts; their answers are dropped and the
    // standard window handling is not called.
    for (auto& part : parts)
        part->WindowProc(message, wparam, lparam);
    return 0;
}
