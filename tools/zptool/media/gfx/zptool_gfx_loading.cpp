// zptool gfx loading-layout, and the "loading" and "overlays" scenes of
// zptool gfx shot.

#include "zptool_gfx_loading.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_graphics_overlays.h"
#include "graphics/zp_loading_screen.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Takes a decimal side from 1 to 65536 and leaves out untouched on failure. The six-character cap
// keeps the value well inside long, so strtol cannot overflow: "70000" passes the cap and fails
// the range, "12a" fails because parsing stops at the letter.
bool ParseSide(const std::string& text, int32_t& out)
{
    if (text.empty() || text.size() > 6)
        return false;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (*end != 0 || value < 1 || value > 65536)
        return false;
    out = int32_t(value);
    return true;
}

// The sample picture (the texture manager's checker where it does not
// load), and the checker on the overlays and the software cursor.
const char kLoadingPicture[] = "Resources/Interface/Panels/loading_picture.t";
const char kChecker[] = "checker";

} // namespace

int RunLoadingLayout(const std::vector<std::string>& words)
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t pictureWidth = 1024;
    int32_t pictureHeight = 1024;
    // The word count is tested first, so the indexing after it stays in bounds. The picture size
    // comes as a pair or not at all, and without it 1024 by 1024 stands.
    if ((words.size() != 2 && words.size() != 4) || !ParseSide(words[0], width) || !ParseSide(words[1], height) ||
        (words.size() == 4 && (!ParseSide(words[2], pictureWidth) || !ParseSide(words[3], pictureHeight))))
        return ToolUsage("gfx");
    LoadingScreenLayout layout = ComputeLoadingLayout(width, height, pictureWidth, pictureHeight);
    std::printf("k %.4f s %.4f m %d b %d f %.4f left %d right %d\n", layout.k, layout.s, layout.m, layout.b,
                layout.f, layout.left, layout.right);
    return 0;
}

bool DrawLoadingToolScene(ZP_GRAPHICS& graphics, const std::string* fade)
{
    float opacity = 1.0f;
    if (fade)
    {
        char* end = nullptr;
        opacity = std::strtof(fade->c_str(), &end);
        // strtof on an empty text stops at once on the terminating zero, which looks like a full
        // parse, so emptiness needs its own test.
        if (fade->empty() || *end != 0)
            return false;
    }
    if (!graphics.GetLoadingState().picture)
        graphics.SetLoadingImage(kLoadingPicture);
    // Still no picture means the first load failed. Once either image is set, later frames skip
    // both loads.
    if (!graphics.GetLoadingState().picture)
        graphics.SetLoadingImage(kChecker);
    graphics.DrawLoadingScreen(opacity);
    return true;
}

bool DrawOverlaysToolScene(ZP_GRAPHICS& graphics)
{
    // Overlays stay in the graphics service between frames, so a second call must not add the set
    // again.
    if (graphics.GetOverlayState().overlays.GetCount() != 0)
        return true;
    struct Made
    {
        RECT rect;
        const char* texture;
        uint32_t colour;
        float angle;
        int32_t pivotX, pivotY;
    };
    // The second and third pivots are the centres of their rectangles: 300 to 420 by 60 to 180
    // gives 360, 120.
    const Made made[] = {
        {RECT{40, 40, 240, 140}, kChecker, 0xffffffffu, 0.0f, 0, 0},
        {RECT{300, 60, 420, 180}, nullptr, 0xffd03020u, 0.5f, 360, 120},
        {RECT{120, 220, 320, 300}, kChecker, 0x8020a0ffu, -0.3f, 220, 260},
        // Turned about the screen origin, the default pivot.
        {RECT{500, 20, 560, 60}, nullptr, 0xff30c040u, 0.4f, 0, 0},
    };
    const float half[4] = {0.0f, 0.0f, 0.5f, 1.0f};
    for (const Made& m : made)
    {
        ZPUID id;
        graphics.CreateOverlay(id, m.rect, m.texture, m.texture ? half : nullptr, false);
        graphics.SetOverlayColor(id, m.colour);
        graphics.SetOverlayAngle(id, m.angle);
        graphics.SetOverlayPivot(id, m.pivotX, m.pivotY);
        graphics.SetOverlayTechnique(id, "interface");
    }
    // A hidden one is never drawn.
    ZPUID hidden;
    graphics.CreateOverlay(hidden, RECT{0, 0, 640, 480}, nullptr, nullptr, false);
    graphics.SetOverlayColor(hidden, 0xffff00ffu);
    graphics.SetOverlayVisible(hidden, false);
    graphics.SetSoftwareCursor(RECT{400, 300, 0, 0}, kChecker);
    return true;
}
