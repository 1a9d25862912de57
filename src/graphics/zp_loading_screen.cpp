// The loading screen: fades, layout and drawing, and the redraw the file
// service asks for while a long load blocks the frame loop.

#include "graphics/zp_loading_screen.h"

#include "files/zp_io_service.h"
#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "kernel/zp_translate.h"

const char* const LOADING_FONT_NAME = "Linotype_30_border";
const char* const LOADING_TEXT_ID = "str_splash_screen_text";
const char* const LOADING_DEFAULT_TEXT = "L  o  a  d  i  n  g  .  .  .";

namespace {

const char* const kFrameNames[LOADING_FRAME_COUNT] = {
    "Resources/Interface/Panels/loading_border_top.t",
    "Resources/Interface/Panels/loading_border_bottom.t",
    "Resources/Interface/Panels/panel_loadingarena_textback.t",
};

// Layout constants of the 1024-unit-high design.
constexpr float kAspectFactor = 0.625f;
constexpr float kDesignHeight = 1024.0f;
constexpr float kPictureUnits = 824.0f;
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

LoadingScreenLayout ComputeLoadingLayout(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                                         int32_t pictureHeight)
{
    LoadingScreenLayout layout;
    if (screenHeight <= 0)
        return layout;
    float width = float(screenWidth);
    float height = float(screenHeight);
    layout.k = kAspectFactor * width / height;
    if (layout.k < 1.0f)
        layout.k = 1.0f;
    layout.s = height / kDesignHeight;
    layout.m = int32_t((kDesignHeight - kPictureUnits * layout.k) * layout.s * 0.5f);
    layout.b = int32_t(kMarginUnits * layout.s - float(layout.m));
    layout.f = pictureHeight > 0 ? float(screenHeight - 2 * layout.m) / float(pictureHeight) : 0.0f;
    layout.width = int32_t(float(pictureWidth) * layout.f);
    layout.left = (screenWidth - layout.width) / 2;
    layout.right = layout.left + layout.width;
    return layout;
}

void ZP_GRAPHICS::SetLoadingImage(const char* name)
{
    ReleaseTextureRef(m_loading->picture);
    m_loading->picture = name ? LoadTexture(name, nullptr, false, false) : nullptr;
}

void ZP_GRAPHICS::ShowLoadingScreen(float seconds)
{
    if (seconds < 0.0f)
        seconds = 0.0f;
    m_loading->fadeDuration = m_loading->fadeRemaining = seconds;
    m_loading->loadingState = LOADING_FADING_IN;
    SetInputBlocked(true);
}

void ZP_GRAPHICS::HideLoadingScreen(float seconds)
{
    if (seconds < 0.0f)
        seconds = 0.0f;
    m_loading->fadeDuration = m_loading->fadeRemaining = seconds;
    m_loading->loadingState = LOADING_FADING_OUT;
    m_loading->fadeFactor = 0.0f;
}

int32_t ZP_GRAPHICS::GetLoadingScreenState()
{
    return m_loading->loadingState;
}

void ZP_GRAPHICS::ReleaseLoadingTextures()
{
    ReleaseTextureRef(m_loading->picture);
    for (GENERAL_TEXTURE*& frame : m_loading->frames)
        ReleaseTextureRef(frame);
}

void ZP_GRAPHICS::UpdateLoadingFade()
{
    LoadingScreenState& fade = *m_loading;
    float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    switch (fade.loadingState)
    {
    case LOADING_HIDDEN:
        fade.fadeFactor = 0.0f;
        break;
    case LOADING_FADING_IN:
        fade.fadeRemaining -= step;
        fade.fadeFactor = fade.fadeDuration > 0.0f ? Clamp01(1.0f - fade.fadeRemaining / fade.fadeDuration) : 1.0f;
        if (fade.fadeRemaining <= 0.0f)
        {
            fade.loadingState = LOADING_SHOWN;
            fade.fadeFactor = 1.0f;
            DrawLoadingScreen(fade.fadeFactor);
        }
        break;
    case LOADING_FADING_OUT:
        fade.fadeRemaining -= step;
        fade.fadeFactor = fade.fadeDuration > 0.0f ? Clamp01(fade.fadeRemaining / fade.fadeDuration) : 0.0f;
        if (fade.fadeRemaining <= 0.0f)
        {
            SetInputBlocked(false);
            fade.loadingState = LOADING_HIDDEN;
            fade.fadeFactor = 0.0f;
            ReleaseLoadingTextures();
        }
        break;
    case LOADING_SHOWN:
        fade.fadeFactor = 1.0f;
        break;
    default:
        break;
    }
}

void ZP_GRAPHICS::ProcessPhaseHelper(int32_t phase)
{
    UpdateLoadingFade();
    if (phase != 2 || !m_sceneOpen)
        return;
    // The default technique's states are made current again. Ending the one
    // the scene began first keeps the technique stack from growing every
    // frame.
    uint32_t depth = m_techniqueStack.GetCount();
    if (depth > 0 && m_techniqueStack[depth - 1].id == m_defaultTechnique)
        EndTechnique(nullptr, m_defaultTechnique);
    BeginTechnique(nullptr, m_defaultTechnique);
}

void ZP_GRAPHICS::DrawLoadingScreen(float fade)
{
    LoadingScreenState& screen = *m_loading;
    fade = Clamp01(fade);
    GENERAL_TEXTURE* picture = screen.picture;
    uint32_t colour = (uint32_t(fade * 255.0f) << 24) | (picture ? 0x00ffffffu : 0u);
    RECT bounds;
    GetScreenRect(bounds);
    int32_t width = bounds.right - bounds.left;
    int32_t height = bounds.bottom - bounds.top;
    SetTexture(picture, 0);
    BeginScene();
    if (!picture)
    {
        screen.interfaceTechnique = BeginTechnique("interface", screen.interfaceTechnique);
        DrawTexturedRect(bounds, colour, nullptr);
        screen.interfaceTechnique = EndTechnique("interface", screen.interfaceTechnique);
        EndScene();
        return;
    }
    const char* const* names = LoadingScreenFrameNames();
    for (int32_t i = 0; i < LOADING_FRAME_COUNT; ++i)
        if (!screen.frames[i])
            screen.frames[i] = LoadTexture(names[i], nullptr, false, false);
    LoadingScreenLayout layout =
        ComputeLoadingLayout(width, height, int32_t(picture->GetWidth()), int32_t(picture->GetHeight()));
    float f = layout.f;
    screen.noFilteringTechnique = BeginTechnique("interface_nofiltering", screen.noFilteringTechnique);
    SetTexture(picture, 0);
    DrawTexturedRect(RECT{layout.left, layout.m, layout.right, bounds.bottom - layout.m}, colour, nullptr);
    if (GENERAL_TEXTURE* top = screen.frames[0])
    {
        int32_t h1 = int32_t(float(top->GetHeight()) * f);
        SetTexture(top, 0);
        DrawTexturedRect(RECT{layout.left, -layout.b, layout.right, h1 - layout.b}, colour, nullptr);
    }
    if (GENERAL_TEXTURE* bottom = screen.frames[1])
    {
        int32_t h2 = int32_t(float(bottom->GetHeight()) * f);
        SetTexture(bottom, 0);
        DrawTexturedRect(RECT{layout.left, height - h2 + layout.b, layout.right, height + layout.b}, colour,
                         nullptr);
    }
    if (GENERAL_TEXTURE* panel = screen.frames[2])
    {
        SetTexture(panel, 0);
        DrawTexturedRect(RECT{layout.left, int32_t(kPanelTop * f),
                              layout.left + int32_t(float(panel->GetWidth()) * f),
                              int32_t((float(panel->GetHeight()) + kPanelTop) * f)},
                         colour, nullptr);
    }
    DrawLoadingText(f, float(height) / kDesignHeight);
    screen.noFilteringTechnique = EndTechnique("interface_nofiltering", screen.noFilteringTechnique);
    EndScene();
}

void ZP_GRAPHICS::DrawLoadingText(float pictureScale, float fontScale)
{
    ZP_FONTX* font = CreateFont(LOADING_FONT_NAME);
    if (!font)
        return;
    // The font is shared with the rest of the interface: its scale is lent
    // to the screen's height for this text and given back afterwards.
    float savedScale = font->GetScale();
    font->SetScale(fontScale);
    SetCurrentFont(font);
    const char* text = TranslateText(LOADING_TEXT_ID, LOADING_DEFAULT_TEXT);
    DebugPrintAt(int32_t(kTextX * pictureScale), int32_t(kTextY * pictureScale), "%s", text);
    font->SetScale(savedScale);
    ReleaseFont(font);
}

bool ZP_GRAPHICS::RedrawLoadingScreen(ZPLoadingScreen* screen)
{
    if (!screen || !GetDevice() || !SaveRenderTarget())
        return false;
    if (!ResetRenderTarget())
    {
        // The saved target is taken back so the target stack stays balanced.
        RestoreRenderTarget();
        return false;
    }
    BeginScene();
    if (m_clearEachFrame)
        Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000u, 1.0f, 0, nullptr);
    RECT bounds;
    GetScreenRect(bounds);
    float scale = float(bounds.bottom - bounds.top) / kDesignHeight;
    GLOBALSETTINGS params;
    GetRenderParams(params);
    params.guiScaleX = params.guiScaleY = scale;
    params.guiScaling = 1;
    SetRenderParams(params, false);
    BeginTechnique("default", -1);
    m_loading->redrawTechnique = BeginTechnique("interface", m_loading->redrawTechnique);
    screen->Draw();
    m_loading->redrawTechnique = EndTechnique("interface", m_loading->redrawTechnique);
    SetRenderParams(params, false);
    EndTechnique("default", -1);
    EndScene();
    PresentFrame();
    RestoreRenderTarget();
    return true;
}
