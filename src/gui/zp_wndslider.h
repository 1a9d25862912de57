#pragma once
// The step slider ("slider"), which picks one of a fixed number of equal
// steps along its width and can highlight a run of them, and the range
// slider ("slider2"), a band low ... high of 0 ... 1 moved whole or resized
// by either edge. Both draw flat colour fills.

#include "gui/zp_wndstd.h"

// The step under x: floor((x - client left) / (client width / steps)); the
// caller clamps. A client of no width has every x on step 0.
int32_t SliderStepUnder(const RECT& client, uint32_t steps, int32_t x);

// Step i's cell when every step is drawn (steps at least 3 pixels wide): from
// client left + 1 + i x step width to client left + (i + 1) x step width,
// 1 pixel inside the client top and bottom.
RECT SliderStepCell(const RECT& client, uint32_t steps, uint32_t i);
// The fill of step i's cell: clear for the position, the highlight colour in
// the highlighted run, light grey otherwise.
uint32_t SliderStepColour(uint32_t i, uint32_t position, bool highlightOn, uint32_t from, uint32_t to,
                          uint32_t highlightColour);

// The range slider's band rectangle for low and high: 2 pixels inside the
// client rectangle, fractions truncated to whole pixels.
RECT RangeSliderBand(const RECT& client, float low, float high);

class ZPWNDSLIDER : public ZPWNDSTD
{
public:
    ZPWNDSLIDER();
    ~ZPWNDSLIDER() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // Fields (declaration order).
    uint32_t steps = 1;
    uint32_t position = 0;
    uint32_t highlightFrom = 0, highlightTo = 0;
    uint32_t highlightOn = 0;
    uint32_t highlightColour = 0xFFBBBBBBu;

private:
    void DrawSteps();
    void MoveTo(int32_t x);
};

class RangeSlider : public ZPWNDSTD
{
public:
    RangeSlider();
    ~RangeSlider() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // Fields (declaration order); low and high stay together, the pair the
    // notice points at.
    uint8_t movingBand = 0;
    uint8_t draggingLow = 0, draggingHigh = 0;
    float range[2] = {0.0f, 1.0f};
    int32_t lastX = 0;
    RECT band{};

private:
    void DrawRange();
    void Press(int32_t x, int32_t y);
    void Drag(int32_t x);
};
