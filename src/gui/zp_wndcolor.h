#pragma once
// The colour widgets: ZPWNDCOLORMAP ("colormap"), the saturation/value plane
// of one hue, and ZPWNDCOLORSCROOL ("colorscroll"), the hue strip; and the
// colour selector dialog built from both with red, green and blue fields.

#include "gui/zp_wndstd.h"

// Hue in degrees 0..360, saturation and value in percent 0..100.
struct HsvColour
{
    float h = 0.0f, s = 0.0f, v = 0.0f;
};

HsvColour RgbToHsv(uint32_t argb);
// Opaque: alpha 0xff.
uint32_t HsvToRgb(const HsvColour& hsv);

class ZPWNDCOLORMAP : public ZPWNDSTD
{
public:
    ZPWNDCOLORMAP();
    ~ZPWNDCOLORMAP() override = default;
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    float hue = 0.0f, saturation = 0.0f, value = 0.0f;

private:
    void ReplaceChannel(int shift, intptr_t channel);
    void Draw();
};

class ZPWNDCOLORSCROOL : public ZPWNDSTD
{
public:
    ZPWNDCOLORSCROOL();
    ~ZPWNDCOLORSCROOL() override = default;
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    float hue = 0.0f;

private:
    void Draw();
};

// The selector of the GUI manager: opens it for an owner (closing an open
// one), with a layout file whose ids 1100..1105 bind its parts or the
// default layout; returns the selector's window index.
int32_t ShowColorSelectorWindow(int32_t owner, int32_t ownerValue, uint32_t colour, WindowCallback callback,
                                const char* layoutFile);
// Sets the open selector's colour from outside.
void SetSelectorColour(uint32_t colour);
// The open selector's window index, 0 when none.
int32_t GetColorSelectorIndex();
