#pragma once
// Window styles: the record a style file's window_style block fills and
// IGUI::ApplyStyle copies into a window.

#include "kernel/zp_string.h"

#include <cstdint>

struct GuiStyle
{
    CString name;
    CString texBackground, texBackgroundMouseOver, texBackgroundActive, texBackgroundDisabled;
    CString sliderLeftStyle, sliderRightStyle, sliderCenterStyle;
    float sliderCenterWidth = 1.0f, sliderCenterHeight = 1.0f, sliderControlsSize = 1.0f;
    uint8_t sliderShowValue = 0;
    CString texTitle, texVBorder, texHBorder, texCorners, texVBorderActive, texHBorderActive, texCornersActive;
    CString texClose;
    CString font;
    int32_t captionHeight = 22;
    int32_t borderWidth = 4;
    int32_t backTiling = 0;
    uint32_t backColour = 0xFF7F7F7Fu;
    int32_t nameAlign = 0;
    int32_t fontColour = -1;
    int32_t alpha = 255;
    float scale = 1.0f;
    uint8_t shadow = 0;
    int32_t shadowX = 0, shadowY = 0;
    uint32_t shadowColour = 0x60000000u;
    uint8_t titleTile = 1;
    uint8_t winrectText = 0;
    uint8_t centerAlign = 0;
    uint8_t noBackFiltering = 0;
    int32_t backPaintExpand[4] = {};
    int32_t captionPaintExpand[4] = {};
    int32_t clickOffset[2] = {2, 2};
};

// The record answered for an index outside the style array.
const GuiStyle& DefaultGuiStyle();
