// The loading screen: fades, layout and drawing through the context the
// graphics service lends it.

#include "graphics/zp_loading_screen.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_translate.h"

const char* const LOADING_FONT_NAME = "Linotype_30_border";
const char* const LOADING_TEXT_ID = "str_splash_screen_text";
const char* const LOADING_DEFAULT_TEXT = "L  o  a  d  i  n  g  .  .  .";

namespace {

// Draw picks the frames by position: 0 is the top strip, 1 the bottom strip and 2 the panel behind
// the text. The order here must match those indexes.
const char* const kFrameNames[LOADING_FRAME_COUNT] = {
    "Resources/Interface/Panels/loading_border_top.t",
    "Resources/Interface/Panels/loading_border_bottom.t",
    "Resources/Interface/Panels/panel_loadingarena_textback.t",
};

// Layout constants of the design (LOADING_DESIGN_HEIGHT units high).
constexpr float kAspectFactor = 0.625f;
constexpr float kPictureUnits = 824.0f;
// The picture's 824 units and two margins of 100 add up to the design height of 1024, so with k at
// 1 the strips need no offset.
constexpr float kMarginUnits = 100.0f;
constexpr float kPanelTop = 900.0f;
constexpr float kTextX = 35.0f;
constexpr float kTextY = 917.0f;

float Clamp01(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

void SetInputBlocked(bool blocked)
{
    if (g_input)
        g_input->SetBlocked(blocked);
}

} // namespace

const char* const* LoadingScreenFrameNames()
{
    return kFrameNames;
}

// For a 1920 x 1080 screen and a 1024 x 1024 picture, k is 1.11, s is 1.055, m is 57 and b is 48.
// The scale f is then 966 / 1024, the width 966, left 477 and right 1443. At 1280 x 1024, k is
// raised to 1, which gives m 100 and b 0.
LoadingScreenLayout ComputeLoadingLayout(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                                         int32_t pictureHeight)
{
    LoadingScreenLayout layout;
    // Without a height the divisions below have no meaning, so the default layout goes back, with
    // picture scale 0.
    if (screenHeight <= 0)
        return layout;
    float width = float(screenWidth);
    float height = float(screenHeight);
    layout.k = kAspectFactor * width / height;
    if (layout.k < 1.0f)
        layout.k = 1.0f;
    layout.s = height / LOADING_DESIGN_HEIGHT;
    // Wider screens raise k and shrink this margin. Beyond a width of about 1.99 times the height
    // it turns negative, and the picture runs past the top and bottom edges.
    layout.m = int32_t((LOADING_DESIGN_HEIGHT - kPictureUnits * layout.k) * layout.s * 0.5f);
    layout.b = int32_t(kMarginUnits * layout.s - float(layout.m));
    layout.f = pictureHeight > 0 ? float(screenHeight - 2 * layout.m) / float(pictureHeight) : 0.0f;
    layout.width = int32_t(float(pictureWidth) * layout.f);
    layout.left = (screenWidth - layout.width) / 2;
    layout.right = layout.left + layout.width;
    return layout;
}

void LoadingScreenState::SetPicture(const char* name, LoadingScreenDrawContext& draw)
{
    draw.ReleaseTexture(picture);
    picture = name ? draw.LoadTexture(name) : nullptr;
}

// Only the start of the fade is set here; UpdateFade does the rest. With 0 seconds the screen
// still counts as fading in until the next UpdateFade call, which finishes the fade and returns
// SHOWN.
void LoadingScreenState::Show(float seconds)
{
    if (seconds < 0.0f)
        seconds = 0.0f;
    fadeDuration = fadeRemaining = seconds;
    loadingState = LOADING_FADING_IN;
    SetInputBlocked(true);
}

void LoadingScreenState::Hide(float seconds)
{
    if (seconds < 0.0f)
        seconds = 0.0f;
    fadeDuration = fadeRemaining = seconds;
    loadingState = LOADING_FADING_OUT;
    fadeFactor = 0.0f;
}

void LoadingScreenState::ReleaseTextures(LoadingScreenDrawContext& draw)
{
    draw.ReleaseTexture(picture);
    // The loop variable is a reference so that ReleaseTexture clears the member itself. Draw loads
    // a frame again only when its pointer is null.
    for (GENERAL_TEXTURE*& frame : frames)
        draw.ReleaseTexture(frame);
}

// SHOWN and HIDDEN are each returned once per fade, on the step that ends it. With a duration of 2
// and steps of 0.5, the first step of a fade in leaves 1.5 and gives the factor 0.25.
LoadingFadeStep LoadingScreenState::UpdateFade(float step)
{
    switch (loadingState)
    {
    case LOADING_HIDDEN:
        fadeFactor = 0.0f;
        break;
    case LOADING_FADING_IN:
        fadeRemaining -= step;
        // A zero duration cannot be divided by, so it counts as already finished. The clamp
        // catches a last step that overshoots.
        fadeFactor = fadeDuration > 0.0f ? Clamp01(1.0f - fadeRemaining / fadeDuration) : 1.0f;
        if (fadeRemaining <= 0.0f)
        {
            loadingState = LOADING_SHOWN;
            fadeFactor = 1.0f;
            return LoadingFadeStep::SHOWN;
        }
        break;
    case LOADING_FADING_OUT:
        fadeRemaining -= step;
        fadeFactor = fadeDuration > 0.0f ? Clamp01(fadeRemaining / fadeDuration) : 0.0f;
        if (fadeRemaining <= 0.0f)
        {
            SetInputBlocked(false);
            loadingState = LOADING_HIDDEN;
            fadeFactor = 0.0f;
            return LoadingFadeStep::HIDDEN;
        }
        break;
    case LOADING_SHOWN:
        fadeFactor = 1.0f;
        break;
    default:
        break;
    }
    return LoadingFadeStep::NONE;
}

void LoadingScreenState::Draw(float fade, LoadingScreenDrawContext& draw)
{
    fade = Clamp01(fade);
    // The fade goes into the alpha byte, truncated: 0.5 gives 127, so the colour is 0x7fffffff
    // over a picture and 0x7f000000, plain black, without one.
    uint32_t colour = (uint32_t(fade * 255.0f) << 24) | (picture ? 0x00ffffffu : 0u);
    RECT bounds;
    draw.GetScreenRect(bounds);
    int32_t width = bounds.right - bounds.left;
    int32_t height = bounds.bottom - bounds.top;
    draw.BindTexture(picture);
    draw.BeginScene();
    if (!picture)
    {
        interfaceTechnique = draw.BeginTechnique("interface", interfaceTechnique);
        draw.DrawTexturedRect(bounds, colour);
        interfaceTechnique = draw.EndTechnique("interface", interfaceTechnique);
        draw.EndScene();
        return;
    }
    const char* const* names = LoadingScreenFrameNames();
    // A frame that could not be loaded stays null, so it is asked for again at every draw and its
    // part of the screen is left out.
    for (int32_t i = 0; i < LOADING_FRAME_COUNT; ++i)
        if (!frames[i])
            frames[i] = draw.LoadTexture(names[i]);
    LoadingScreenLayout layout =
        ComputeLoadingLayout(width, height, int32_t(picture->GetWidth()), int32_t(picture->GetHeight()));
    float f = layout.f;
    noFilteringTechnique = draw.BeginTechnique("interface_nofiltering", noFilteringTechnique);
    draw.BindTexture(picture);
    draw.DrawTexturedRect(RECT{layout.left, layout.m, layout.right, bounds.bottom - layout.m}, colour);
    if (GENERAL_TEXTURE* top = frames[0])
    {
        int32_t h1 = int32_t(float(top->GetHeight()) * f);
        draw.BindTexture(top);
        // Moves the strip up by b pixels; the bottom strip moves down by the same amount. With b
        // at 48 the top strip starts 48 pixels above the screen.
        draw.DrawTexturedRect(RECT{layout.left, -layout.b, layout.right, h1 - layout.b}, colour);
    }
    if (GENERAL_TEXTURE* bottom = frames[1])
    {
        int32_t h2 = int32_t(float(bottom->GetHeight()) * f);
        draw.BindTexture(bottom);
        draw.DrawTexturedRect(RECT{layout.left, height - h2 + layout.b, layout.right, height + layout.b}, colour);
    }
    if (GENERAL_TEXTURE* panel = frames[2])
    {
        draw.BindTexture(panel);
        draw.DrawTexturedRect(RECT{layout.left, int32_t(kPanelTop * f),
                                   layout.left + int32_t(float(panel->GetWidth()) * f),
                                   int32_t((float(panel->GetHeight()) + kPanelTop) * f)},
                              colour);
    }
    // The text's position follows the picture's scale, but its size follows the screen height, so
    // the two scales differ whenever the picture is not 1024 units in step with the screen.
    DrawLoadingText(f, float(height) / LOADING_DESIGN_HEIGHT, draw);
    noFilteringTechnique = draw.EndTechnique("interface_nofiltering", noFilteringTechnique);
    draw.EndScene();
}

void LoadingScreenState::DrawLoadingText(float pictureScale, float fontScale, LoadingScreenDrawContext& draw)
{
    ZP_FONTX* font = draw.CreateFont(LOADING_FONT_NAME);
    if (!font)
        return;
    // The font is shared with the rest of the interface: its scale is lent
    // to the screen's height for this text and given back afterwards.
    float savedScale = font->GetScale();
    font->SetScale(fontScale);
    draw.SetCurrentFont(font);
    const char* text = TranslateText(LOADING_TEXT_ID, LOADING_DEFAULT_TEXT);
    draw.PrintAt(int32_t(kTextX * pictureScale), int32_t(kTextY * pictureScale), text);
    font->SetScale(savedScale);
    draw.ReleaseFont(font);
}
