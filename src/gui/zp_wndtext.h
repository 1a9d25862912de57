#pragma once
// ZPWNDTEXT ("text"): the window text in one line or as a wrapped block,
// aligned inside its rectangle, optionally fitting the window to the text.

#include "gui/zp_wndstd.h"

// What the text layout needs of a text window and its font.
struct TextLayoutInput
{
    RECT base{};               // window or client rectangle, click offset applied
    int32_t textWidth = 0;     // single line: the font's width of the text
    int32_t lineHeight = 0;
    int32_t blockHeight = 0;   // multi-line: the measured block
    int32_t availableWidth = 0;
    bool multiLine = false;
    bool centre = false;       // centre horizontally (message 9000)
    int32_t align = 0;         // 0 left, 1 centre, 2 right
    int32_t verticalAlign = 0; // 0 default, 1 centre, 2 bottom, 3 top
    int32_t leftInset = 0;
    int32_t offsetX = 0, offsetY = 0;
    int32_t styleShift = 0;    // creation style bit 1: text offset rectangle left + border width
    int32_t borderWidth = 0;
};

// The rectangle the text is drawn in. Message 9010 sets the left inset and
// the text offset x to one value, so such a text moves by twice it.
RECT LayoutText(const TextLayoutInput& in);

// The smallest box over glyph boxes, each edge starting from 0, rounded.
RECT GlyphBounds(const float (*boxes)[4], size_t count);

class ZPWNDTEXT : public ZPWNDSTD
{
public:
    ZPWNDTEXT();
    ~ZPWNDTEXT() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetText(const char* text) override;

    // The text rectangle of the layout with the window font (or the current
    // font when the window has none).
    RECT MeasureWindowText();

    uint8_t centre = 0;
    uint8_t fitToText = 0;
    uint8_t tightFit = 0;
    int32_t offsetX = 0, rightMargin = 0;
    int32_t offsetY = 0;
    int32_t leftInset = 0;
    int32_t verticalAlign = 0;

private:
    RECT Layout(int32_t* blockHeight);
    void Fit();
    void DrawText();
};
