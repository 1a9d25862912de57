#pragma once
// zpwndtextedit ("edit"): the one-line text input (caret, horizontal scroll,
// numeric mode, length limit, password masking, whole-text clipboard copy and
// paste, commit notice 15) and ZPWNDEDITSPIN ("edit_spin"), an edit field
// with two step areas at its right edge.

#include "gui/zp_wndstd.h"
#include "graphics/zp_font.h"
#include "kernel/zp_array.h"

#include <functional>
#include <string>


// The text top below the working rectangle's top: centred, never above it.
int32_t EditLineTop(int32_t height, int32_t lineHeight);

// The caret bar of a scaled interface: edges on whole screen pixels and two
// screen pixels wide.
RECT SnapCaret(const RECT& caret, float scaleX, float scaleY);

// A typed code as the bytes of the engine's text encoding (UTF-8 with
// Utf8Texts, else one Windows-1252 byte); empty when the code has none.
std::string EncodeTypedChar(uint32_t code);

// Byte offset of character `chars` of the text (the end when it has fewer).
size_t EditCharOffset(const char* text, int32_t chars);

// The text without its character `chars` (unchanged when it has no such
// character), and the text with bytes inserted before its character `chars`.
std::string EditEraseChar(const char* text, int32_t chars);
std::string EditInsertChar(const char* text, int32_t chars, const std::string& bytes);

// What a paste inserts: whole characters from 0x20 up, at most `limit`
// characters (no limit when negative).
std::string EditPasteText(const char* clip, int32_t limit);

// Of the carets 0..count, whose rectangles caretAt gives row after row, the
// one nearest x on the row that holds y; -1 when no row holds y.
int32_t EditCaretNearPoint(int32_t count, const std::function<RECT(int32_t)>& caretAt, int32_t x, int32_t y);

class zpwndtextedit : public ZPWNDSTD
{
public:
    zpwndtextedit();
    ~zpwndtextedit() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetActive(uint8_t active) override;
    void SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) override;
    void SetText(const char* text) override;

    // Zero-width caret rectangle of position n: x, top and bottom.
    RECT CaretRect(int32_t n) const;
    int32_t CaretFromPoint(int32_t x, int32_t y) const;
    void SetCaret(int32_t position);
    int32_t CharCount() const;

    // Fields (declaration order).
    CDynamicArray<FontGlyphQuad> glyphBoxes;
    uint8_t centred = 1;
    uint8_t justCreatedEdit = 1;
    uint8_t numericOnly = 0;
    float blinkTimer = 0.0f;
    uint8_t password = 0;
    int32_t caret = 0;
    uint32_t textColour = 0xff000000u;
    int32_t lengthLimit = -1;
    int32_t scroll = 0;

protected:
    intptr_t EditProc(uint32_t message, intptr_t wparam, intptr_t lparam);

private:
    RECT Work() const;
    int32_t LineHeight() const;
    void Layout();
    void KeepCaretVisible();
    void KeyDown(intptr_t key);
    void Character(uint32_t code);
    bool Insert(uint32_t code);
    void Draw();
    void Press(int32_t x, int32_t y);
};

class ZPWNDEDITSPIN : public zpwndtextedit
{
public:
    ZPWNDEDITSPIN();
    ~ZPWNDEDITSPIN() override = default;
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    float step = 1.0f;

private:
    void Step(int32_t x, int32_t y);
};
