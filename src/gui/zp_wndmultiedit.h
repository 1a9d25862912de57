#pragma once
// zpwndmultitextedit ("textedit"): the window text edited as a word-wrapped
// block, with a caret that moves by character, by line and to a point, and
// vertical scrolling that keeps the caret in view. Enter ends editing; lines
// break only by wrapping.

#include "graphics/zp_font.h"
#include "gui/zp_wndstd.h"
#include "kernel/zp_array.h"

class zpwndmultitextedit : public ZPWNDSTD
{
public:
    zpwndmultitextedit();
    ~zpwndmultitextedit() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) override;
    void SetText(const char* text) override;

    // The caret box of index i, relative to the text origin.
    RECT CaretBox(int32_t i) const;
    void CaretToPoint(int32_t x, int32_t y);
    void SetCaret(int32_t position);
    int32_t CharCount() const;
    RECT Area() const;
    POINT Origin() const;

    float blinkTimer = 0.0f;
    int32_t caret = 0;
    uint32_t textColour = 0xff000000u;
    CDynamicArray<FontGlyphQuad> boxes;
    RECT caretBox{};
    int32_t scroll = 0;
    // Set by typing; losing the highlight with it set sends the commit notice.
    uint8_t typing = 0;

private:
    int32_t LineHeight() const;
    void Layout();
    void CheckCaret();
    void KeyDown(intptr_t key);
    void Character(uint32_t code);
    void Draw();
    void Notify41(intptr_t code);

    uint8_t m_wasHighlighted = 0;
};
