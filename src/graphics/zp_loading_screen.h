#pragma once
// The loading screen of the graphics service: its fade state machine, the
// picture and frame textures, and the layout that fits a full-height picture
// with its two border strips and text panel to any screen. The layout is
// drawn for a screen 1024 units high.

#include <cstdint>

class GENERAL_TEXTURE;

enum LoadingScreenStateValue : int32_t
{
    LOADING_HIDDEN = 0,
    LOADING_FADING_IN = 1,
    LOADING_FADING_OUT = 2,
    LOADING_SHOWN = 3,
};

// The frame textures, in the order of LoadingScreenFrameNames.
constexpr int32_t LOADING_FRAME_COUNT = 3;
const char* const* LoadingScreenFrameNames();
// The font and the text of the screen, and the text shown without a
// translation.
extern const char* const LOADING_FONT_NAME;
extern const char* const LOADING_TEXT_ID;
extern const char* const LOADING_DEFAULT_TEXT;

struct LoadingScreenLayout
{
    float k = 1.0f;      // 0.625 x width / height, at least 1
    float s = 1.0f;      // height / 1024
    int32_t m = 0;       // vertical margin of the picture
    int32_t b = 0;       // how far the border strips stand off the picture
    float f = 0.0f;      // picture scale: (height - 2 m) / picture height
    int32_t width = 0;   // picture width on screen
    int32_t left = 0;
    int32_t right = 0;
};
// Integer results are truncated toward zero. A picture height of 0 gives
// the scale 0.
LoadingScreenLayout ComputeLoadingLayout(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                                         int32_t pictureHeight);

struct LoadingScreenState
{
    int32_t loadingState = LOADING_HIDDEN;
    float fadeRemaining = 0.0f;
    float fadeDuration = 0.0f;
    float fadeFactor = 0.0f;
    GENERAL_TEXTURE* picture = nullptr;
    GENERAL_TEXTURE* frames[LOADING_FRAME_COUNT] = {nullptr, nullptr, nullptr};
    int32_t interfaceTechnique = -1;
    int32_t noFilteringTechnique = -1;
    // The "interface" technique id kept from one loading redraw to the next.
    int32_t redrawTechnique = -1;
};
