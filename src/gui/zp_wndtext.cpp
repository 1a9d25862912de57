// The static text: its layout (alignments, offsets, insets), the fit of the
// window to its text and its drawing.

#include "gui/zp_wndtext.h"

#include "graphics/zp_font.h"
#include "graphics/zp_font_list.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "Headers/igui.h"

#include <cmath>

namespace {

// Draws one string inside a window rectangle. WindowProc stores what the messages ask for in
// fields such as offsetX, verticalAlign and tightFit; Layout and Fit read them later, so settings
// for a fit must arrive before message 9002, which fits at once. Layout gathers the fields and the
// font's measurements into a TextLayoutInput, and LayoutText turns that into a rectangle without
// touching the window. DrawText draws at this rectangle.
ZPWND* CreateText()
{
    return new ZPWNDTEXT;
}
const WindowClassRegistrar s_textRegistrar("text", CreateText);

// Selecting the font has a lasting effect: it stays current after the call, so the measuring or
// drawing that follows uses it too. A window with no font of its own gets whichever font is
// current, and without graphics the result is null.
ZP_FONTX* TextFontOf(ZPWND& window)
{
    if (!g_graphics)
        return nullptr;
    if (window.textFont)
        g_graphics->SetCurrentFont(window.textFont);
    return g_graphics->GetCurrentFont();
}

} // namespace

RECT LayoutText(const TextLayoutInput& in)
{
    const int32_t width = in.base.right - in.base.left;
    const int32_t height = in.base.bottom - in.base.top;
    const int32_t textWidth = in.multiLine ? std::min(in.textWidth, in.availableWidth) : in.textWidth;
    int32_t x = in.leftInset;
    if (in.centre || in.align == 1)
        x = (width - textWidth) / 2;
    else if (in.align == 2)
        x = width - textWidth;
    x += in.styleShift;
    // With no vertical alignment a single line is centred, while a block starts at the border
    // width unless centre is set.
    int32_t y = in.multiLine ? (in.centre ? (height - in.blockHeight) / 2 : in.borderWidth)
                             : (height - in.lineHeight) / 2;
    if (in.verticalAlign == 3)
        y = 2;
    else
    {
        if (in.verticalAlign == 1)
            y = in.multiLine ? (height - in.blockHeight) / 2 : (height - in.lineHeight) / 2;
        else if (in.verticalAlign == 2)
            y = in.multiLine ? height - in.blockHeight : height - in.lineHeight;
        // Text taller than its base starts at the top edge instead of above it. offsetY is added
        // later and can still move it out.
        if (y < 0)
            y = 0;
    }
    RECT r;
    r.left = in.base.left + in.offsetX + x;
    r.top = in.base.top + y + in.offsetY;
    r.bottom = r.top + (in.multiLine ? in.blockHeight : in.lineHeight);
    // A block keeps the full width it was measured with, because DrawText wraps at r.right -
    // r.left and must get the same lines.
    r.right = r.left + (in.multiLine ? in.availableWidth : textWidth);
    return r;
}

// With count 0 the result is all zeros and boxes is not read. One box from 3 to 10 in x gives left
// 0 and right 10, as 0 takes part in each minimum and maximum.
RECT GlyphBounds(const float (*boxes)[4], size_t count)
{
    float l = 0.0f, t = 0.0f, r = 0.0f, b = 0.0f;
    for (size_t k = 0; k < count; ++k)
    {
        l = std::min(l, boxes[k][0]);
        t = std::min(t, boxes[k][1]);
        r = std::max(r, boxes[k][2]);
        b = std::max(b, boxes[k][3]);
    }
    return RECT{int32_t(std::lround(l)), int32_t(std::lround(t)), int32_t(std::lround(r)), int32_t(std::lround(b))};
}

ZPWNDTEXT::ZPWNDTEXT()
{
    typeName = "ZPWNDTEXT";
    multiLine = 0;
    // The standard window already holds standard font 1 with its line height.
}

RECT ZPWNDTEXT::Layout(int32_t* blockHeight)
{
    ZP_FONTX* font = TextFontOf(*this);
    TextLayoutInput in;
    in.lineHeight = font ? int32_t(font->GetLineHeight()) : lineHeight;
    in.textWidth = font ? int32_t(font->GetTextWidth(text.GetText())) : 0;
    in.multiLine = multiLine != 0;
    in.availableWidth = useWindowRect ? (windowRect.right - windowRect.left) - 2 * borderWidth
                                      : clientRect.right - clientRect.left;
    if (in.multiLine && font)
        in.blockHeight = font->DrawTextBox(0, 0, text.GetText(), in.availableWidth, firstLineIndent, blockMode,
                                           uint32_t(fontColour), false, false, nullptr);
    // Even a call made just to measure changes clientRect here.
    if (useWindowRect)
        clientRect = windowRect;
    in.base = useWindowRect ? windowRect : clientRect;
    if (pressed && !disabled && pressedDraw)
    {
        // Only the copy in in.base moves, so the text shifts while pressed and the window's own
        // rectangles stay.
        in.base.left += clickOffset.x;
        in.base.right += clickOffset.x;
        in.base.top += clickOffset.y;
        in.base.bottom += clickOffset.y;
    }
    in.centre = centre != 0;
    in.align = textAlign;
    in.verticalAlign = verticalAlign;
    in.leftInset = leftInset;
    in.offsetX = offsetX;
    in.offsetY = offsetY;
    in.borderWidth = borderWidth;
    in.styleShift = border ? textOffsetRect[0] + borderWidth : 0;
    if (blockHeight)
        *blockHeight = in.blockHeight;
    return LayoutText(in);
}

RECT ZPWNDTEXT::MeasureWindowText()
{
    return Layout(nullptr);
}

void ZPWNDTEXT::SetText(const char* newText)
{
    ZPWND::SetText(newText);
    // The rectangle is dropped; the call still sets clientRect under useWindowRect. Layout does
    // not refit the window, which takes another message 9002.
    Layout(nullptr);
}

void ZPWNDTEXT::Fit()
{
    ZP_FONTX* font = TextFontOf(*this);
    if (!font)
        return;
    int32_t available = (clientRect.right - clientRect.left) + rightMargin + offsetX;
    if (border && available != 0)
        available -= 2 * borderWidth;
    RECT r = windowRect;
    // One line changes the width only. With a border of 1, message 9004 having set both
    // rightMargin and offsetX to 8, and text 50 wide, the window becomes 2 + 8 + 8 + 50 = 68 wide.
    if (!multiLine)
        r.right = r.left + 2 * borderWidth + rightMargin + offsetX + int32_t(font->GetTextWidth(text.GetText()));
    else if (!tightFit)
        r.bottom = r.top + 5 +
                   font->DrawTextBox(0, 0, text.GetText(), available, firstLineIndent, blockMode,
                                     uint32_t(fontColour), false, false, nullptr);
    else
    {
        CDynamicArray<FontGlyphQuad> boxes;
        font->LayoutText(0, 0, text.GetText(), available, firstLineIndent, blockMode, uint32_t(fontColour), false,
                         -1, nullptr, nullptr, nullptr, &boxes);
        // GlyphBounds reads rows of four floats back to back, so just the rectangle of each quad
        // is copied. Without quads the bounds are zero.
        std::vector<float> flat;
        for (const FontGlyphQuad& q : boxes)
            flat.insert(flat.end(), q.rect, q.rect + 4);
        RECT b = GlyphBounds(reinterpret_cast<const float (*)[4]>(flat.data()), flat.size() / 4);
        r.right = r.left - b.left + offsetX + b.right;
        r.bottom = r.top + 5 + (b.bottom - b.top);
    }
    if (msg9012Flag)
        r.right += 32;
    clientRect = r;
    SetWindowPos(r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
}

void ZPWNDTEXT::DrawText()
{
    if (!shown || !g_graphics || text.IsEmpty())
        return;
    ZP_FONTX* font = TextFontOf(*this);
    if (!font)
        return;
    const RECT work = useWindowRect ? windowRect : clientRect;
    // The push and the pop below depend on the same flag and must stay paired, or the clip stack
    // loses its balance.
    if (!msg9012Flag)
        g_graphics->ClipRectPush(work);
    RECT r = Layout(nullptr);
    int32_t handle = g_graphics->BeginTechnique("font", -1);
    if (!multiLine)
        font->DrawText(r.left, r.top, text.GetText(), uint32_t(fontColour), false, false);
    else
        font->DrawTextBox(r.left, r.top, text.GetText(), r.right - r.left, firstLineIndent, blockMode,
                          uint32_t(fontColour), false, true, nullptr);
    g_graphics->EndTechnique("font", handle);
    if (!msg9012Flag)
        g_graphics->ClipRectPop();
}

intptr_t ZPWNDTEXT::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (flagA)
        return 0;
    switch (message)
    {
    case WNDMSG_DRAW:
    {
        intptr_t r = StandardProc(message, wparam, lparam);
        DrawText();
        return r;
    }
    case WNDMSG_SETID:
        id = int32_t(wparam);
        return 0;
    case 67:
        fontColour = int32_t(wparam);
        return 0;
    case WNDMSG_LBUTTONDOWN:
    {
        const RECT work = useWindowRect ? windowRect : clientRect;
        if (!disabled && callback && IsPointInRect(work, int32_t(wparam), int32_t(lparam)))
            callback(index, WNDMSG_LBUTTONDOWN, wparam, lparam);
        return 0;
    }
    case 7109:
        offsetY = int32_t(wparam);
        return 0;
    case 9000:
        centre = wparam != 0;
        return 0;
    case 9002:
        fitToText = wparam != 0;
        // The fit uses the text, margins and tightFit as they are now; later changes to them do
        // not repeat it.
        if (fitToText)
            Fit();
        return 0;
    case 9004:
        offsetX = rightMargin = int32_t(wparam);
        return 0;
    case 9005:
        verticalAlign = 1;
        return 0;
    case 9006:
        verticalAlign = 3;
        return 0;
    case 9007:
        verticalAlign = 2;
        return 0;
    case 9010:
        // Centred and right-aligned text ignores leftInset, so it moves by this value just once.
        leftInset = offsetX = int32_t(wparam);
        offsetY = int32_t(lparam);
        return 0;
    case 9011:
        tightFit = wparam != 0;
        return 0;
    case 17000:
        // The colour is a signed 32-bit value, so one with the top bit set comes back negative;
        // callers should cast it to uint32_t.
        return fontColour;
    default:
        return StandardProc(message, wparam, lparam);
    }
}
