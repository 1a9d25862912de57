// The "2d" scene of zptool gfx shot and of the 2D benchmarks: rectangles, a
// gradient, a colour grid, a triangle, lines, nested clip rectangles, a
// sprite batch, a rotated quad, a box outline, a render-to-texture round trip
// and a screen pass, laid out on a 1024 x 720 screen.

#include "zptool_gfx_2d_scene.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"

namespace {

// Stage 0 shows the vertex colour alone, or the texture times the colour.
void UseColourOnly(ZP_GRAPHICS& graphics)
{
    graphics.SetTexture(nullptr, 0);
    graphics.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    graphics.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    graphics.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    graphics.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
}

// Colour is texture times vertex colour, but alpha comes from the texture alone, so the alpha byte
// of a colour passed to a draw has no effect through this stage. The settings stay until the next
// helper call, which is why each drawing function picks its mode before it draws.
void UseTexture(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* texture)
{
    graphics.SetTexture(texture, 0);
    graphics.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    graphics.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    graphics.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    graphics.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    graphics.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void DrawRectangles(ZP_GRAPHICS& graphics)
{
    UseColourOnly(graphics);
    graphics.DrawTexturedRect(RECT{16, 16, 176, 96}, 0xffd03030u, nullptr);
    graphics.DrawTexturedRect(RECT{192, 16, 352, 96}, 0xff30d030u, nullptr);
    const RECT blue{368, 16, 528, 96};
    graphics.DrawTexturedRectSimple(&blue, 0xff3030d0u, nullptr);
    graphics.DrawGradientRect(RECT{544, 16, 864, 96}, 0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffffffu);
    // A grid of 4 by 3 cells has 5 by 4 corners, hence 20 colours.
    uint32_t colours[5 * 4];
    // Each channel is a multiple of the index cut to a byte, which gives repeatable but varied
    // colours. For i = 5: 265 wraps to 9, 485 to 229 and 155 stays, making 0xff09e59b.
    for (uint32_t i = 0; i < 20; ++i)
        colours[i] = 0xff000000u | ((i * 53u) & 0xffu) << 16 | ((i * 97u) & 0xffu) << 8 | ((i * 31u) & 0xffu);
    graphics.DrawColourGrid(RECT{880, 16, 1008, 176}, 4, 3, colours);
    const float a[2] = {16.0f, 280.0f};
    const float b[2] = {176.0f, 280.0f};
    const float c[2] = {96.0f, 200.0f};
    graphics.DrawTriangle2D(a, b, c, 0xffe0c040u);
}

void DrawLines(ZP_GRAPHICS& graphics)
{
    UseColourOnly(graphics);
    // Eight horizontal lines at y 120 to 260 and eight vertical ones at x 192 to 472, both 8 lines
    // spaced evenly.
    for (LONG i = 0; i < 8; ++i)
    {
        graphics.DrawLine(POINT{192, 120 + i * 20}, POINT{528, 120 + i * 20}, 0xffffffffu, "");
        graphics.DrawLine(POINT{192 + i * 40, 112}, POINT{192 + i * 40, 272}, 0xff80ff80u, "");
    }
    graphics.DrawLine(POINT{544, 112}, POINT{864, 272}, 0xffffff00u, "");
    // Clipped: only the part inside the rectangle is drawn.
    const RECT clip{600, 140, 800, 240};
    graphics.ClipRectPush(clip);
    // The lines lie at y 150 to 230, within the clip's height, so only their left and right ends
    // are cut, from 544..864 to 600..800.
    for (LONG i = 0; i < 6; ++i)
        graphics.DrawLine(POINT{544, 150 + i * 16}, POINT{864, 150 + i * 16}, 0xffff80ffu, "");
    graphics.ClipRectPop();
}

void DrawNestedClips(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* checker)
{
    UseTexture(graphics, checker);
    const float uv[4] = {0.0f, 0.0f, 2.0f, 2.0f};
    // Each push needs its pop before the function returns, or the clip would carry over into the
    // sprites drawn next. The two rectangles overlap in 96,360 to 336,540, and both quads reach
    // beyond the clip pushed just before them on some side.
    graphics.ClipRectPush(RECT{16, 300, 336, 540});
    graphics.DrawTexturedRect(RECT{-100, 200, 400, 700}, 0xff808080u, uv);
    graphics.ClipRectPush(RECT{96, 360, 500, 700});
    graphics.DrawTexturedRect(RECT{0, 300, 400, 600}, 0xffffffffu, nullptr);
    graphics.ClipRectPop();
    graphics.ClipRectPop();
}

void DrawSprites(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* checker)
{
    int32_t batch = graphics.NewFontBuffer();
    // A negative handle means no batch; the sprites are then left out, and the scene's result
    // doesn't show it.
    if (batch < 0)
        return;
    graphics.ClearSpriteBatch(batch);
    for (int i = 0; i < 24; ++i)
    {
        // Six columns and four rows with fractional steps, so most sprites start off the pixel
        // grid: sprite 7 is at 392.3, 340.6.
        float x = 352.0f + float(i % 6) * 40.3f;
        float y = 300.0f + float(i / 6) * 40.6f;
        const float rect[4] = {x, y, x + 32.4f, y + 32.2f};
        // The right edge cycles through 0.5, 0.75 and 1.0, so neighbouring sprites show different
        // widths of the texture.
        const float uv[4] = {0.0f, 0.0f, 0.5f + float(i % 3) * 0.25f, 1.0f};
        // Red peaks at 230 for the last sprite, so the shifted value stays in its byte and can't
        // spill into alpha.
        graphics.AddSpriteToBatch(batch, rect, 0xff000000u | uint32_t(i * 10) << 16 | 0x8080u, uv);
    }
    UseTexture(graphics, checker);
    graphics.DrawSpriteBatch(batch, nullptr, false);
    graphics.ReleaseFontBuffer(batch);
}

void DrawTurnedAndOutlined(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* checker)
{
    UseTexture(graphics, checker);
    graphics.DrawRotatedQuad(RECT{640, 320, 800, 420}, 0xffffffffu, nullptr, 0.5f, nullptr);
    UseColourOnly(graphics);
    // The box is given in world space, unlike the screen rectangles before it, so it needs a
    // camera; this one looks at the origin, the box's centre.
    graphics.SetCameraLookAt(Vector3(3.0f, 2.5f, -4.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    Vector3 corners[8];
    // Corners 0 to 3 go round the bottom face at y = -1, starting -1,-1 then 1,-1 then 1,1 then
    // -1,1 in x and z; 4 to 7 repeat that order at y = 1.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3((i == 1 || i == 2 || i == 5 || i == 6) ? 1.0f : -1.0f, i >= 4 ? 1.0f : -1.0f,
                             (i == 2 || i == 3 || i == 6 || i == 7) ? 1.0f : -1.0f);
    graphics.DrawBoxOutline(corners, nullptr);
}

// A gradient drawn into a texture, then the texture shown through a screen
// pass and as a rectangle.
bool DrawThroughTexture(ZP_GRAPHICS& graphics)
{
    GENERAL_TEXTURE* target = graphics.CreateTexture(4, 128, 128, 1, true, false, false, false);
    if (!target)
        return false;
    bool ok = graphics.SaveRenderTarget();
    if (ok && graphics.SetRenderTarget(target, nullptr, nullptr))
    {
        graphics.Clear(D3DCLEAR_TARGET, 0xff202040u, 1.0f, 0, nullptr);
        UseColourOnly(graphics);
        // Leaves an 8 pixel border of the clear colour on the 128 x 128 target.
        graphics.DrawGradientRect(RECT{8, 8, 120, 120}, 0xffffff00u, 0xff00ffffu, 0xffff00ffu, 0xff000000u);
    }
    // The restore call stands first so that it runs even when ok is already false; swapped, &&
    // would skip it.
    ok = graphics.RestoreRenderTarget() && ok;
    if (ok)
    {
        UseTexture(graphics, target);
        graphics.DrawTexturedRect(RECT{880, 560, 1008, 688}, 0xffffffffu, nullptr);
        // The viewport is 144 pixels square, matching the size of the pass rectangle below.
        graphics.SetViewport(RECT{720, 544, 864, 688});
        graphics.DrawScreenPass(nullptr, RECT{0, 0, 144, 144});
        // Back to the full screen, since the small viewport would otherwise stay in force for
        // whatever is drawn next.
        graphics.SetViewport(RECT{0, 0, graphics.GetScreenWidth(), graphics.GetScreenHeight()});
    }
    // Unbind the target from stage 0 before this function gives up its reference.
    graphics.SetTexture(nullptr, 0);
    target->Release();
    return ok;
}

} // namespace

// Returns false when the checker texture can't be loaded, in which case nothing is drawn, or when
// the texture round trip reports failure. The cull mode set here is not put back, so a caller that
// relies on culling has to set it again.
bool Draw2DScene(ZP_GRAPHICS& graphics)
{
    GENERAL_TEXTURE* checker = graphics.LoadTexture("checker", nullptr, false, false);
    if (!checker)
        return false;
    // With culling off, the winding of the triangle and the quads doesn't decide whether they
    // show.
    graphics.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DrawRectangles(graphics);
    DrawLines(graphics);
    DrawNestedClips(graphics, checker);
    DrawSprites(graphics, checker);
    DrawTurnedAndOutlined(graphics, checker);
    bool ok = DrawThroughTexture(graphics);
    graphics.SetTexture(nullptr, 0);
    checker->Release();
    return ok;
}
