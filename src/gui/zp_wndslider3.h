#pragma once
// The styled slider ("slider3"): a scroll-bar-like value control over a
// floating range min ... max. Its five parts are embedded push buttons it
// lays out, feeds with input and draws itself: the thumb, an arrow at each
// end that steps the value with auto-repeat while held, and two end caps on
// the thumb that carry captions. Their looks come from named styles.

#include "gui/zp_wndstd.h"

#include <memory>

class zpwndbutton;

// The value text of the thumb: no decimals for a step of 1 or more, one for
// 0.1 or more, two below.
CString SliderValueText(float value, float step);

class StyledSlider : public ZPWNDSTD
{
public:
    enum Part
    {
        THUMB = 0,
        ARROW1 = 1,
        ARROW2 = 2,
        CAP1 = 3,
        CAP2 = 4,
        PART_COUNT = 5
    };

    StyledSlider();
    ~StyledSlider() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    // Configures the slider from a style's slider fields (a GuiStyle) and
    // the style list (a std::vector<GuiStyle>) its part styles are found in.
    void ApplyStyleRecord(const void* description, const void* styles) override;

    zpwndbutton& GetPart(int32_t part) { return *parts[part]; }
    float GetValue() const { return minValue + (maxValue - minValue) * position; }
    // The auto-repeat of a held arrow, the first step of every drawing.
    void RepeatStep();
    void Layout();
    void LayoutThumb();

    // Fields (declaration order).
    uint8_t dragging = 0;
    uint8_t horizontal = 0;
    uint8_t arrowsShown = 1;
    uint8_t autoRepeat = 0;
    uint8_t configured = 0;
    uint8_t showValue = 0;
    float thumbLengthH = 0.0f, thumbLengthV = 0.0f;
    float thicknessFactor = 2.0f;
    float pressX = 0.0f, pressY = 0.0f;
    float buttonSize = 32.0f;
    float capSize = 32.0f;
    float trackLength = 0.0f;
    float minValue = 0.0f, maxValue = 1.0f;
    float position = 0.0f;
    float positionAtPress = 0.0f;
    float lastTick = 0.0f, repeatDelay = 0.0f, repeatStep = 0.0f;
    float page = 0.0f;
    float step = 0.1f;
    ZP_FONTX* font = nullptr;
    int32_t arrowOffsets[2][2] = {};
    CString caption1, caption2;
    std::unique_ptr<zpwndbutton> parts[PART_COUNT];
    // Held for the messages that set them; the slider does not use them.
    intptr_t heldValues[4] = {};
    float centerHeight = 1.0f, controlsSize = 1.0f;

private:
    void ResetParts();
    void UpdateValue();
    void Press(uint32_t message, int32_t x, int32_t y);
    void Drag(int32_t x, int32_t y);
    void Release(int32_t x, int32_t y);
    void DrawParts();
};
