// The technique preview: off-screen renderings of the preview model under
// four techniques, the swatches beside them and turning.

#include "gui/zp_wndtechnique.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <cmath>

namespace {

ZPWND* CreateTechniqueEditor()
{
    return new ZPWNDTECHNIQUEEDITOR;
}
const WindowClassRegistrar s_techniqueEditor("tehniqueeditor", CreateTechniqueEditor);

// The process-wide stage texture slots the rows bind; every off-screen
// rendering empties them.
GENERAL_TEXTURE* s_stageSlots[4] = {};

Matrix4 Rotation(int axis, float a)
{
    Matrix4 r;
    const float c = std::cos(a), s = std::sin(a);
    const int i = axis == 0 ? 1 : 0, j = axis == 2 ? 1 : 2;
    r(i, i) = c;
    r(i, j) = s;
    r(j, i) = -s;
    r(j, j) = c;
    return r;
}

} // namespace

RECT TechniquePreviewRect(const RECT& c, int32_t k)
{
    return RECT{c.left + 349, c.top + 62 + 118 * k, c.left + 453, c.top + 166 + 118 * k};
}

ZPWNDTECHNIQUEEDITOR::ZPWNDTECHNIQUEEDITOR()
{
    // The geometry service keeps no mesh references yet, so the model named
    // by gStdSoundModel is not found and the rows show the clear colour.
    modelMesh = -1;
    modelPart = 0;
    if (g_graphics)
    {
        preview = g_graphics->CreateTexture(4, 128, 128, 1, true, false, false, false);
        tile = g_graphics->LoadTexture("System\\Resources\\tile.t", nullptr, false, false);
    }
}

ZPWNDTECHNIQUEEDITOR::~ZPWNDTECHNIQUEEDITOR()
{
    modelMesh = -1;
    if (preview)
        preview->Release();
    if (tile)
        tile->Release();
    preview = tile = nullptr;
}

void ZPWNDTECHNIQUEEDITOR::RenderRow()
{
    IDirect3DDevice9* device = g_graphics->GetDevice();
    IDirect3DSurface9* depth = nullptr;
    if (!preview || !device ||
        FAILED(device->CreateDepthStencilSurface(128, 128, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr)))
        return;
    if (!g_graphics->SaveRenderTarget())
    {
        depth->Release();
        return;
    }
    if (g_graphics->SetRenderTarget(preview, depth, nullptr))
    {
        g_graphics->Clear(3, kClearColour, 1.0f, 0, nullptr);
        const Matrix4 world =
            MatrixMultiply(MatrixMultiply(Rotation(2, 0.2f), Rotation(0, 1.0f)), Rotation(1, angle));
        const Matrix4 savedView = g_graphics->GetViewMatrix();
        Matrix4 view;
        MatrixLookAt(view, Vector3(0.0f, 0.0f, 0.27f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
        g_graphics->SetViewMatrix(view);
        g_graphics->SetWorldMatrix(world);
        for (uint32_t stage = 0; stage < 4; ++stage)
        {
            g_graphics->SetTexture(nullptr, stage);
            s_stageSlots[stage] = nullptr;
        }
        // The model's parts would be drawn here with the row's technique; the
        // geometry service keeps no mesh references yet, so there are none.
        g_graphics->SetViewMatrix(savedView);
    }
    g_graphics->RestoreRenderTarget();
    depth->Release();
}

void ZPWNDTECHNIQUEEDITOR::Draw()
{
    const RECT& c = clientRect;
    for (int32_t k = 0; k < 4; ++k)
    {
        RenderRow(); // with the technique "_techeditor" and the digit k, once the model has parts
        const int32_t h = g_graphics->BeginTechnique("modelalpha", -1);
        const RECT a = TechniquePreviewRect(c, k);
        g_graphics->SetTexture(preview, 0);
        g_graphics->DrawTexturedRect(a, 0xffffffffu, nullptr);
        const RECT s{a.left + 118, a.top, a.right + 118, a.bottom};
        const float tiled[4] = {0.0f, 0.0f, 5.0f, 5.0f};
        g_graphics->SetTexture(tile, 0);
        g_graphics->DrawTexturedRect(s, 0xffffffffu, tiled);
        g_graphics->SetTexture(s_stageSlots[k], 0);
        g_graphics->DrawTexturedRect(s, 0xffffffffu, nullptr);
        g_graphics->EndTechnique("modelalpha", h);
    }
    g_graphics->SetTexture(nullptr, 0);
}

intptr_t ZPWNDTECHNIQUEEDITOR::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        angle += (g_kernel ? g_kernel->GetTimeStep() : 0.0f) * 0.14285715f;
        StandardProc(message, wparam, lparam);
        if (shown && g_graphics)
            Draw();
        return 0;
    case 2000: pressedDown = 1; break;
    case 2004: pressedDown = 0; break;
    case 2003:
    {
        const float x = float(int32_t(wparam)), y = float(int32_t(lparam));
        const RECT& c = clientRect;
        if (lastX != 0.0f && pressedDown && float(c.left + 350) < x && x < float(c.left + 460) &&
            float(c.top + 62) < y && y < float(c.bottom - 80))
            angle += (lastX - x) * 0.06666667f;
        lastX = x;
        lastY = y;
        break;
    }
    default: break;
    }
    return StandardProc(message, wparam, lparam);
}
