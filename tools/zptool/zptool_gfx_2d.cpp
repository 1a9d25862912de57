// zptool gfx quad | sprite | line: the vertices the service's 2D drawing
// writes for a rectangle, a sprite or a screen line, printed without a
// device; and the "2d" scene of zptool gfx shot.

#include "zptool.h"
#include "zptool_gfx_2d.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics_clip.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Turns command-line words into rectangles and prints the vertices computed from them, or draws a
// fixed 2D scene on a device. RunGfx2D picks a runner by the first word; the runner parses its
// numbers, calls the vertex maker or the line clipper and prints the result. Draw2DScene takes the
// other path and calls the Draw helpers in turn on one ZP_GRAPHICS. Those helpers share the
// device's state, such as texture stage 0, the clip stack and the viewport, so each one sets stage
// 0 through UseColourOnly or UseTexture before it draws.
bool ParseFloatWord(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf". The range test is written as a negation because
    // comparisons with NaN are false, so NaN fails here too. A word with a tail, such as "12px",
    // leaves *end at 'p' and fails.
    if (errno != 0 || *end != 0 || !(value > -1e9 && value < 1e9))
        return false;
    out = float(value);
    return true;
}

bool ParseIntWord(const std::string& text, int32_t& out)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long value = std::strtol(text.c_str(), &end, 10);
    // The limit of one billion fits in 32 bits, so the cast below loses nothing whether long has
    // 32 or 64 bits. A word without digits leaves end at its start and fails on *end.
    if (errno != 0 || *end != 0 || value < -1000000000L || value > 1000000000L)
        return false;
    out = int32_t(value);
    return true;
}

// The words of one command: four positional numbers, then options each
// followed by their numbers.
struct Words
{
    float rect[4] = {};
    bool hasUv = false;
    // Without --uv the whole texture is used, from 0 to 1 on both axes.
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool hasClip = false;
    RECT clip{0, 0, 0, 0};
    bool hasScale = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
};

// A failure may leave the first entries of out overwritten. ParseWords then fails as a whole, so
// its callers do not use them.
bool ParseFour(const ZpToolArgs& args, size_t at, float out[4])
{
    if (at + 4 > args.size())
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (!ParseFloatWord(args[at + i], out[i]))
            return false;
    return true;
}

bool ParseRect(const ZpToolArgs& args, size_t at, RECT& out)
{
    int32_t v[4];
    if (at + 4 > args.size())
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (!ParseIntWord(args[at + i], v[i]))
            return false;
    out = RECT{v[0], v[1], v[2], v[3]};
    return true;
}

// The command is args[0], the rectangle args[1] to args[4], and options start at 5. An option that
// is unknown, not allowed for the command or followed by bad numbers matches no branch and ends in
// the last else. With "--uv 0 0 1 1" at 5, the numbers are at 6 to 9 and the scan goes on at 10.
bool ParseWords(const ZpToolArgs& args, bool allowUv, bool allowClip, bool allowScale, Words& words)
{
    if (!ParseFour(args, 1, words.rect))
        return false;
    for (size_t i = 5; i < args.size();)
    {
        const std::string& option = args[i];
        if (option == "--uv" && allowUv && ParseFour(args, i + 1, words.uv))
        {
            words.hasUv = true;
            i += 5;
        }
        else if (option == "--clip" && allowClip && ParseRect(args, i + 1, words.clip))
        {
            words.hasClip = true;
            i += 5;
        }
        else if (option == "--gui-scale" && allowScale && i + 1 < args.size())
        {
            const std::string& size = args[i + 1];
            // "1600x1200" splits at position 4 into 1600 and 1200. A missing number on either side
            // gives an empty string, which ParseIntWord refuses.
            size_t x = size.find('x');
            if (x == std::string::npos || !ParseIntWord(size.substr(0, x), words.screenWidth) ||
                !ParseIntWord(size.substr(x + 1), words.screenHeight) || words.screenWidth <= 0 ||
                words.screenHeight <= 0)
                return false;
            words.hasScale = true;
            i += 2;
        }
        else
            return false;
    }
    return true;
}

void PrintVertices(const ScreenVertex* vertices, int count)
{
    for (int i = 0; i < count; ++i)
        std::printf("%.4f %.4f %.4f %.4f\n", double(vertices[i].x), double(vertices[i].y), double(vertices[i].u),
                    double(vertices[i].v));
}

int RunQuad(const ZpToolArgs& args)
{
    Words words;
    if (!ParseWords(args, true, true, true, words))
        return ToolUsage("gfx");
    QuadPlacement placement;
    // The placement holds a pointer into words, so words has to live until the quad is made.
    placement.clip = words.hasClip ? &words.clip : nullptr;
    placement.scale = words.hasScale;
    // Both axes take the height's factor, which keeps proportions: 1600x1200 gives 1200 / 1024 =
    // 1.171875 for x and y. Without --gui-scale the factor is 0 and placement.scale is false.
    placement.scaleX = placement.scaleY = float(words.screenHeight) / 1024.0f;
    ScreenVertex vertices[4];
    // A quad with nothing to draw is a valid answer, so it is reported on stdout with exit code 0.
    if (!MakeTexturedQuad(words.rect, words.uv, 0xffffffffu, placement, vertices))
    {
        std::printf("nothing drawn\n");
        return 0;
    }
    PrintVertices(vertices, 4);
    return 0;
}

// Accepts --uv but neither --clip nor --gui-scale. The output has six lines for a sprite where a
// quad has four.
int RunSprite(const ZpToolArgs& args)
{
    Words words;
    if (!ParseWords(args, true, false, false, words))
        return ToolUsage("gfx");
    ScreenVertex vertices[6];
    MakeSpriteVertices(words.rect, words.uv, 0xffffffffu, false, 1.0f, 1.0f, vertices);
    PrintVertices(vertices, 6);
    return 0;
}

int RunLine(const ZpToolArgs& args)
{
    int32_t p[4];
    RECT clip;
    // The form is fixed: the command, four line coordinates, "--clip" and four clip numbers make
    // ten words, with the clip starting at index 6.
    if (args.size() != 10 || args[5] != "--clip" || !ParseRect(args, 6, clip))
        return ToolUsage("gfx");
    for (size_t i = 0; i < 4; ++i)
        if (!ParseIntWord(args[1 + i], p[i]))
            return ToolUsage("gfx");
    // The same four numbers are printed after the call, so ends that the clipper moves in place
    // show in the output.
    if (!ClipScreenLine(p[0], p[1], p[2], p[3], clip))
    {
        std::printf("rejected\n");
        return 0;
    }
    std::printf("%d %d %d %d\n", p[0], p[1], p[2], p[3]);
    return 0;
}

} // namespace

// Reads args[0] without a test, so the caller must pass at least one word.
int RunGfx2D(const ZpToolArgs& args)
{
    const std::string& command = args[0];
    if (command == "quad")
        return RunQuad(args);
    if (command == "sprite")
        return RunSprite(args);
    if (command == "line")
        return RunLine(args);
    return ToolUsage("gfx");
}

// Names the same commands as RunGfx2D; a new one has to be added in both places.
bool IsGfx2DCommand(const std::string& command)
{
    return command == "quad" || command == "sprite" || command == "line";
}

// ---------------------------------------------------------------------------
// The "2d" scene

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

// Colour is texture times vertex colour, but alpha is taken from the texture alone, so the alpha
// of the vertex colour has no effect in this stage.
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
    // A grid of 4 by 3 cells has 5 by 4 corners, and each corner has its own colour.
    uint32_t colours[5 * 4];
    // Each channel steps by its own factor and wraps within a byte. For i = 5 red is 265 & 255 =
    // 9, green 485 & 255 = 229 and blue 155, giving 0xff09e59b.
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
    // Eight horizontal lines from y 120 to 260 cross eight vertical ones from x 192 to 472.
    for (LONG i = 0; i < 8; ++i)
    {
        graphics.DrawLine(POINT{192, 120 + i * 20}, POINT{528, 120 + i * 20}, 0xffffffffu, "");
        graphics.DrawLine(POINT{192 + i * 40, 112}, POINT{192 + i * 40, 272}, 0xff80ff80u, "");
    }
    graphics.DrawLine(POINT{544, 112}, POINT{864, 272}, 0xffffff00u, "");
    // Clipped: only the part inside the rectangle is drawn.
    const RECT clip{600, 140, 800, 240};
    graphics.ClipRectPush(clip);
    // The lines lie at y 150 to 230, inside the clip's 140 to 240, so clipping only cuts their
    // ends at x 600 and 800.
    for (LONG i = 0; i < 6; ++i)
        graphics.DrawLine(POINT{544, 150 + i * 16}, POINT{864, 150 + i * 16}, 0xffff80ffu, "");
    // Pops must match pushes, or the parts drawn later would still be clipped.
    graphics.ClipRectPop();
}

void DrawNestedClips(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* checker)
{
    UseTexture(graphics, checker);
    const float uv[4] = {0.0f, 0.0f, 2.0f, 2.0f};
    graphics.ClipRectPush(RECT{16, 300, 336, 540});
    graphics.DrawTexturedRect(RECT{-100, 200, 400, 700}, 0xff808080u, uv);
    // This rectangle reaches past the outer one, so the picture shows whether the outer clip still
    // holds. The two overlap from (96, 360) to (336, 540).
    graphics.ClipRectPush(RECT{96, 360, 500, 700});
    graphics.DrawTexturedRect(RECT{0, 300, 400, 600}, 0xffffffffu, nullptr);
    graphics.ClipRectPop();
    graphics.ClipRectPop();
}

void DrawSprites(ZP_GRAPHICS& graphics, GENERAL_TEXTURE* checker)
{
    int32_t batch = graphics.NewFontBuffer();
    if (batch < 0)
        return;
    graphics.ClearSpriteBatch(batch);
    // Six columns and four rows. The steps of 40.3 and 40.6 put the sprites at varying fractions
    // of a pixel: i = 7 starts at (392.3, 340.6).
    for (int i = 0; i < 24; ++i)
    {
        float x = 352.0f + float(i % 6) * 40.3f;
        float y = 300.0f + float(i / 6) * 40.6f;
        const float rect[4] = {x, y, x + 32.4f, y + 32.2f};
        const float uv[4] = {0.0f, 0.0f, 0.5f + float(i % 3) * 0.25f, 1.0f};
        // Red grows by 10 per sprite and ends at 230, so it stays within its byte.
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
    graphics.SetCameraLookAt(Vector3(3.0f, 2.5f, -4.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    Vector3 corners[8];
    // Corners 0 to 3 go round the face at y = -1, and 4 to 7 repeat that order at y = 1. In x and
    // z the order is (-1,-1), (1,-1), (1,1), (-1,1).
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
        graphics.DrawGradientRect(RECT{8, 8, 120, 120}, 0xffffff00u, 0xff00ffffu, 0xffff00ffu, 0xff000000u);
    }
    // The restore stands left of && so that it runs even when ok is already false.
    ok = graphics.RestoreRenderTarget() && ok;
    if (ok)
    {
        // The texture is sampled only after the old target is back, because Direct3D 9 does not
        // support reading a texture while rendering into it.
        UseTexture(graphics, target);
        graphics.DrawTexturedRect(RECT{880, 560, 1008, 688}, 0xffffffffu, nullptr);
        graphics.SetViewport(RECT{720, 544, 864, 688});
        graphics.DrawScreenPass(nullptr, RECT{0, 0, 144, 144});
        // The screen pass needed a small viewport; the full one is set again so that later drawing
        // is not confined to it.
        graphics.SetViewport(RECT{0, 0, graphics.GetScreenWidth(), graphics.GetScreenHeight()});
    }
    // Unbinds the texture before the reference to it is given up.
    graphics.SetTexture(nullptr, 0);
    target->Release();
    return ok;
}

} // namespace

bool Draw2DScene(ZP_GRAPHICS& graphics)
{
    GENERAL_TEXTURE* checker = graphics.LoadTexture("checker", nullptr, false, false);
    if (!checker)
        return false;
    // With culling off, a shape shows whichever way its vertices wind.
    graphics.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DrawRectangles(graphics);
    DrawLines(graphics);
    DrawNestedClips(graphics, checker);
    DrawSprites(graphics, checker);
    DrawTurnedAndOutlined(graphics, checker);
    // The result is kept rather than returned at once, so the checker is unbound and released on
    // failure too.
    bool ok = DrawThroughTexture(graphics);
    graphics.SetTexture(nullptr, 0);
    checker->Release();
    return ok;
}
