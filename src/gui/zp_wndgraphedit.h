#pragma once
// zpwndgraphedit ("graphedit"): a short curve of 1 to 64 evenly spaced values
// between two limits, each dragged up or down by its handle; and the spline
// editor ("splineedit"), which edits a spline track's keys, their positions
// and tangents on the same geometry and value-range messages.

#include "gui/zp_wndstd.h"

#include "geometry/zp_spline_track.h"

#include <vector>

// The graph edit's geometry on client rectangle c with line height h and
// margin m. A client narrower than twice the margin plots on no width and a
// client lower than 2h + 6 on no height; equal limits count as a range of 1.
int32_t GraphValueX(const RECT& c, int32_t margin, uint32_t count, uint32_t i);
float GraphValueY(const RECT& c, int32_t lineHeight, float minimum, float maximum, float v);
// P = (B - T) - 2h - 6, never below 0.
int32_t GraphPlotHeight(const RECT& c, int32_t lineHeight);

// Rescales the values to a new minimum (message 9102) or maximum (9104).
void GraphRescaleMinimum(float* values, size_t count, float minimum, float maximum, float n);
void GraphRescaleMaximum(float* values, size_t count, float minimum, float maximum, float n);

class zpwndgraphedit : public ZPWNDSTD
{
public:
    zpwndgraphedit();
    ~zpwndgraphedit() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The handle rectangle of value i.
    RECT Handle(uint32_t i) const;

    // Fields (declaration order).
    float maximum = 1.0f;
    float minimum = 0.0f;
    std::vector<float> values = std::vector<float>(8, 0.0f);
    int32_t margin = 8;
    int32_t dragged = -1;

private:
    void Draw();
};

class ZPWNDSPLINEEDIT : public ZPWNDSTD
{
public:
    ZPWNDSPLINEEDIT();
    ~ZPWNDSPLINEEDIT() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    RECT Handle(uint32_t k) const;
    void Insert();
    void Remove();
    // The selected key's tangent from the cursor (done at every draw while
    // the right button is held): 0.01 of the way from the key to the cursor,
    // reversed for the last key.
    void ApplyTangent();

    // Fields (declaration order).
    SplineTrack track;
    int32_t margin = 8;
    int32_t selected = -1;
    uint8_t dragging = 0;
    uint8_t tangentDragging = 0;
    POINT cursor{0, 0};
    uint32_t curveColour = 0xff000000u;

private:
    float X(float p) const;
    float Y(float v) const;
    void Draw();
};
