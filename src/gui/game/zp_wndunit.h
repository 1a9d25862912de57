#pragma once
// The unit icon ("uniticon"): a background with a damage overlay, mouse-over
// and selection images, a vertical fill bar, a free overlay and the text.
// The unit bar ("uniticon2"): a two-part vertical bar split at value1 /
// value2 with a "%d/%d" caption, fading its alpha in towards a target.

#include "gui/zp_wndstd.h"

class ZPWNDUNITICON : public ZPWNDSTD
{
public:
    ZPWNDUNITICON();
    ~ZPWNDUNITICON() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The part of the pressed rectangle the damage overlay covers, and its
    // texture rectangle (tiling 1).
    RECT DamageRect(const RECT& pressed, float* uv) const;
    // The filled part of the bar and its texture rectangle.
    RECT BarFillRect(float* uv) const;
    // The image drawn over the background for the hover and selection state.
    GENERAL_TEXTURE* StateImage() const;

    // Fields (declaration order).
    uint8_t selected = 0;
    uint8_t centreText = 0;
    uint8_t autoWidth = 0;
    uint8_t hovered = 0;
    GENERAL_TEXTURE* hoverImage = nullptr;
    GENERAL_TEXTURE* overlayImage = nullptr;
    GENERAL_TEXTURE* backImage = nullptr;
    GENERAL_TEXTURE* barImage = nullptr;
    GENERAL_TEXTURE* selectedImage = nullptr;
    int32_t overlayRect[4] = {};
    int32_t barRect[4] = {};
    float overlayUV[4] = {};
    float barUV[4] = {};
    float backFraction = 1.0f;
    float barFraction = 1.0f;
    int32_t userValue = -1;

private:
    void DrawIcon();
    void DrawImage(GENERAL_TEXTURE* image, const RECT& rect);
    void TiledUV(GENERAL_TEXTURE* image, const RECT& rect, float* uv) const;
    RECT PressedRect() const;
};

class ZPWNDUNITBAR : public ZPWNDSTD
{
public:
    ZPWNDUNITBAR();
    ~ZPWNDUNITBAR() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // value1 / value2; 0 when value2 is 0 (the bar then shows only its
    // lower image instead of drawing from infinities).
    float Ratio() const;
    // The rectangles of the upper and lower images for the ratio.
    RECT UpperRect(float r) const;
    RECT LowerRect(float r) const;
    uint32_t Colour() const;
    // One alpha step towards the target (never down).
    void StepAlpha(float timeStep);

    // Fields (declaration order).
    GENERAL_TEXTURE* upperImage = nullptr;
    GENERAL_TEXTURE* lowerImage = nullptr;
    int32_t value1 = 1;
    int32_t value2 = 1;
    int32_t storedRect[4] = {-1, -1, -1, -1};
    float alpha = 1.0f;
    float targetAlpha = 1.0f;

private:
    void DrawBar();
};
