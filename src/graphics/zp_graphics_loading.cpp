// The graphics service's loading screen: its operations, the loading screen's
// narrow view of the service (zp_loading_screen.h), its share of the frame,
// and the redraw the file service asks for while a long load blocks the frame
// loop.

#include "graphics/zp_graphics.h"

#include "files/zp_io_service.h"
#include "graphics/zp_loading_screen.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

namespace
{

// The loading screen's view of the service: each operation goes through the
// service's own (virtual) one, so that its records, and services made for
// tests, see what the screen does.
class GraphicsLoadingDraw final : public LoadingScreenDrawContext
{
public:
    // The service's protected release, named where it may be.
    using ReleaseFn = void (ZP_GRAPHICS::*)(GENERAL_TEXTURE*&);

    GraphicsLoadingDraw(ZP_GRAPHICS& graphics, ReleaseFn release) : m_graphics(graphics), m_release(release) {}

    GENERAL_TEXTURE* LoadTexture(const char* name) override
    {
        return m_graphics.LoadTexture(name, nullptr, false, false);
    }
    void ReleaseTexture(GENERAL_TEXTURE*& texture) override { (m_graphics.*m_release)(texture); }
    void GetScreenRect(RECT& rect) override { m_graphics.GetScreenRect(rect); }
    void BindTexture(GENERAL_TEXTURE* texture) override { m_graphics.SetTexture(texture, 0); }
    void BeginScene() override { m_graphics.BeginScene(); }
    void EndScene() override { m_graphics.EndScene(); }
    int32_t BeginTechnique(const char* name, int32_t id) override { return m_graphics.BeginTechnique(name, id); }
    int32_t EndTechnique(const char* name, int32_t id) override { return m_graphics.EndTechnique(name, id); }
    void DrawTexturedRect(const RECT& rect, uint32_t colour) override
    {
        m_graphics.DrawTexturedRect(rect, colour, nullptr);
    }
    ZP_FONTX* CreateFont(const char* name) override { return m_graphics.CreateFont(name); }
    void SetCurrentFont(ZP_FONTX* font) override { m_graphics.SetCurrentFont(font); }
    void PrintAt(int32_t x, int32_t y, const char* text) override { m_graphics.DebugPrintAt(x, y, "%s", text); }
    void ReleaseFont(ZP_FONTX* font) override { m_graphics.ReleaseFont(font); }

private:
    ZP_GRAPHICS& m_graphics;
    ReleaseFn m_release;
};

} // namespace

void ZP_GRAPHICS::SetLoadingImage(const char* name)
{
    GraphicsLoadingDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    m_loading->SetPicture(name, draw);
}

void ZP_GRAPHICS::ShowLoadingScreen(float seconds)
{
    m_loading->Show(seconds);
}

void ZP_GRAPHICS::HideLoadingScreen(float seconds)
{
    m_loading->Hide(seconds);
}

int32_t ZP_GRAPHICS::GetLoadingScreenState()
{
    return m_loading->loadingState;
}

void ZP_GRAPHICS::ReleaseLoadingTextures()
{
    GraphicsLoadingDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    m_loading->ReleaseTextures(draw);
}

void ZP_GRAPHICS::UpdateLoadingFade()
{
    float step = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    switch (m_loading->UpdateFade(step))
    {
    case LoadingFadeStep::SHOWN:
        DrawLoadingScreen(m_loading->fadeFactor);
        break;
    case LoadingFadeStep::HIDDEN:
        ReleaseLoadingTextures();
        break;
    case LoadingFadeStep::NONE:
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
    if (GetTopTechnique() >= 0 && GetTopTechnique() == m_defaultTechnique)
        EndTechnique(nullptr, m_defaultTechnique);
    BeginTechnique(nullptr, m_defaultTechnique);
}

void ZP_GRAPHICS::DrawLoadingScreen(float fade)
{
    GraphicsLoadingDraw draw(*this, &ZP_GRAPHICS::ReleaseTextureRef);
    m_loading->Draw(fade, draw);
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
    float scale = float(bounds.bottom - bounds.top) / LOADING_DESIGN_HEIGHT;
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
