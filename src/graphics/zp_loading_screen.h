#pragma once
// The loading screen of the graphics service: its fade state machine, the
// picture and frame textures, and the layout that fits a full-height picture
// with its two border strips and text panel to any screen. The layout is
// drawn for a screen 1024 units high. It draws through a narrow context the
// service lends it, never the service itself.

#include "platform/win32/win_types.h"

#include <cstdint>

class GENERAL_TEXTURE;
class ZP_FONTX;

enum LoadingScreenStateValue : int32_t
{
    LOADING_HIDDEN = 0,
    LOADING_FADING_IN = 1,
    LOADING_FADING_OUT = 2,
    LOADING_SHOWN = 3,
};

// The height of the design the layout and the loading redraw are drawn for.
constexpr float LOADING_DESIGN_HEIGHT = 1024.0f;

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

// What the loading screen asks of the graphics service that draws it, and
// nothing more; the service lends one for each step, passing each operation
// to its own so that its records follow what the screen does.
class LoadingScreenDrawContext
{
public:
    virtual ~LoadingScreenDrawContext() = default;
    // A texture the screen holds once (null when it cannot be had); the hold
    // is given back through ReleaseTexture, which clears the pointer.
    virtual GENERAL_TEXTURE* LoadTexture(const char* name) = 0;
    virtual void ReleaseTexture(GENERAL_TEXTURE*& texture) = 0;
    virtual void GetScreenRect(RECT& rect) = 0;
    // Stage 0 (null: none).
    virtual void BindTexture(GENERAL_TEXTURE* texture) = 0;
    virtual void BeginScene() = 0;
    virtual void EndScene() = 0;
    // The id given back is handed in again next time.
    virtual int32_t BeginTechnique(const char* name, int32_t id) = 0;
    virtual int32_t EndTechnique(const char* name, int32_t id) = 0;
    // The whole of the bound texture over the rectangle.
    virtual void DrawTexturedRect(const RECT& rect, uint32_t colour) = 0;
    // A font held by name (null when there is none), made current, printed
    // with and given back.
    virtual ZP_FONTX* CreateFont(const char* name) = 0;
    virtual void SetCurrentFont(ZP_FONTX* font) = 0;
    virtual void PrintAt(int32_t x, int32_t y, const char* text) = 0;
    virtual void ReleaseFont(ZP_FONTX* font) = 0;
};

// What a fade step asks of the service afterwards.
enum class LoadingFadeStep
{
    NONE,
    // Fully faded in: the screen is drawn at once.
    SHOWN,
    // Fully faded out: the textures are let go.
    HIDDEN,
};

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

    // The picture shown (null: none, the screen is drawn as a black fade).
    void SetPicture(const char* name, LoadingScreenDrawContext& draw);
    // Fades in or out over the seconds (negative: 0); showing blocks the
    // input, and the end of the fade out unblocks it.
    void Show(float seconds);
    void Hide(float seconds);
    // One frame of the fade, step seconds long.
    LoadingFadeStep UpdateFade(float step);
    // The picture, its frame textures (loaded on first use), the text, all at
    // the fade's opacity, in a scene of its own.
    void Draw(float fade, LoadingScreenDrawContext& draw);
    void ReleaseTextures(LoadingScreenDrawContext& draw);

private:
    void DrawLoadingText(float pictureScale, float fontScale, LoadingScreenDrawContext& draw);
};
