// The UV tile picker and the video window.

#include "gui/zp_wnduvtile.h"

#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

namespace {

ZPWND* CreateUVTile()
{
    return new ZPWNDUVTILE;
}
ZPWND* CreateVideoWindow()
{
    return new VideoWindow;
}
const WindowClassRegistrar s_uvtile("uvtile", CreateUVTile);
const WindowClassRegistrar s_video("zpwndvideo", CreateVideoWindow);

constexpr float kFrameWidth = 694.0f, kFrameHeight = 434.0f;

} // namespace

// Maps a client point to a tile by scaling its offset by n before dividing, so pixels that don't
// divide evenly are spread over the tiles. With a client 100 wide and n = 3, offset 67 gives 67 *
// 3 / 100 = column 2 and u from 0.667 to 1. The product is 64-bit, so large values don't overflow.
// The point must lie inside the client: nothing is clamped, and offset 100 would give column 3.
bool ChooseUVTile(const RECT& c, uint32_t n, int32_t x, int32_t y, float* cell, float* uv)
{
    const int32_t width = c.right - c.left, height = c.bottom - c.top;
    if (n == 0 || width <= 0 || height <= 0)
        return false;
    const float column = float(int32_t(int64_t(x - c.left) * int64_t(n) / width));
    const float row = float(int32_t(int64_t(y - c.top) * int64_t(n) / height));
    cell[0] = column;
    cell[1] = row;
    uv[0] = column / float(n);
    uv[1] = row / float(n);
    uv[2] = (column + 1.0f) / float(n);
    uv[3] = (row + 1.0f) / float(n);
    return true;
}

// ---------------------------------------------------------------------------
// UV tile picker

ZPWNDUVTILE::ZPWNDUVTILE()
{
    typeName = "ZPWNDUVTILE";
    invBorder = 1;
    hoverTracking = 1;
    highlighted = 0;
    backColour = 0xFFDFDFDFu;
}

ZPWNDUVTILE::~ZPWNDUVTILE()
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// The tile size is rounded down to whole pixels: a client 100 wide with 3 tiles is marked in steps
// of 33, which leaves the last pixel column outside any mark. cellX and cellY may be fractional
// after message 9503, and the mark then lies between tiles.
RECT ZPWNDUVTILE::MarkRect() const
{
    if (tileCount == 0)
        return RECT{};
    const RECT& c = clientRect;
    const int32_t w = (c.right - c.left) / int32_t(tileCount), h = (c.bottom - c.top) / int32_t(tileCount);
    const int32_t left = int32_t(float(w) * cellX + float(c.left));
    const int32_t top = int32_t(float(h) * cellY + float(c.top));
    return RECT{left, top, left + w, top + h};
}

void ZPWNDUVTILE::DrawPicker()
{
    static const float kWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    int32_t handle = g_graphics->BeginTechnique("model", -1);
    if (texture)
        g_graphics->SetTexture(texture, 0);
    g_graphics->DrawTexturedRect(clientRect, 0xFFFFFFFFu, kWhole);
    // The picker's texture is unbound again before the technique ends, so it doesn't stay set for
    // later drawing.
    if (texture)
        g_graphics->SetTexture(nullptr, 0);
    g_graphics->EndTechnique("model", handle);
    // Without a tile count there is no tile to mark.
    if (tileCount == 0)
        return;
    handle = g_graphics->BeginTechnique("interfaceforuvtile", -1);
    g_graphics->SetTexture(nullptr, 0);
    g_graphics->DrawTexturedRect(MarkRect(), 0x2FFFFFFFu, nullptr);
    g_graphics->EndTechnique("interfaceforuvtile", handle);
}

intptr_t ZPWNDUVTILE::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // While flagA is set each message ends here, before the standard window or the children can
    // see it.
    if (flagA)
        return 0;
    // The standard window hands the messages it takes to the children
    // itself; the picker's own go to them here, so each child gets every
    // message once (and the rectangle query not at all).
    const bool own = message >= 9500 && message <= 9503;
    if (!own)
        StandardProc(message, wparam, lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        if (g_graphics && shown)
            DrawPicker();
        return 0;
    case WNDMSG_LBUTTONDOWN:
    {
        const int32_t x = int32_t(wparam), y = int32_t(lparam);
        float cell[2];
        // A picker without a tile count ignores clicks.
        if (IsPointInRect(clientRect, x, y) && ChooseUVTile(clientRect, tileCount, x, y, cell, tileUV))
        {
            cellX = cell[0];
            cellY = cell[1];
            // The callback gets the address of the member tileUV, not a copy; the next click or
            // 9503 overwrites the values behind it.
            if (callback)
                callback(index, 9503, wparam, reinterpret_cast<intptr_t>(tileUV));
        }
        return 0;
    }
    // wparam is the texture's name, and zero leaves the picker without a texture. The old one is
    // released first, so the picker holds one reference at most.
    case 9500:
        if (texture)
            texture->Release();
        texture = nullptr;
        if (wparam && g_graphics)
            texture = g_graphics->LoadTexture(reinterpret_cast<const char*>(wparam), nullptr, false, false);
        break;
    // The chosen cell and tileUV stay as they were; a new count doesn't recompute them.
    case 9501:
        tileCount = uint32_t(wparam);
        break;
    // Answers the picker's own array and returns before the broadcast, so the children don't get
    // this query.
    case 9502:
        return reinterpret_cast<intptr_t>(tileUV);
    case 9503:
        // The cell is recovered from the rectangle's corner: with 4 tiles, u0 = 0.5 gives cellX =
        // 2. The count must therefore be set with 9501 beforehand, since a count of 0 puts the
        // mark's cell at 0, 0.
        if (wparam)
        {
            const float* f = reinterpret_cast<const float*>(wparam);
            for (int k = 0; k < 4; ++k)
                tileUV[k] = f[k];
            cellX = float(tileCount) * tileUV[0];
            cellY = float(tileCount) * tileUV[1];
        }
        break;
    default:
        return 0;
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}

// ---------------------------------------------------------------------------
// Video window

void VideoWindow::FrameUV(int32_t width, int32_t height, float* uv)
{
    // The frame fills the texture's top left corner, so the far corner is the used share: a 1024 x
    // 512 texture gives about 0.678 and 0.848. A missing size gives 0 instead of a division by
    // zero.
    uv[0] = uv[1] = 0.0f;
    uv[2] = width > 0 ? kFrameWidth / float(width) : 0.0f;
    uv[3] = height > 0 ? kFrameHeight / float(height) : 0.0f;
}

intptr_t VideoWindow::WindowProc(uint32_t message, intptr_t, intptr_t)
{
    // Messages other than drawing are dropped here and don't reach the standard window.
    if (message != WNDMSG_DRAW || !shown || !g_graphics)
        return 0;
    int32_t width = 0, height = 0;
    g_graphics->GetVideoTextureSize(width, height);
    float uv[4];
    FrameUV(width, height, uv);
    if (!g_graphics->SetVideoTexture())
        return 0;
    int32_t handle = g_graphics->BeginTechnique("copy", -1);
    g_graphics->DrawTexturedRect(clientRect, 0xFFFFFFFFu, uv);
    g_graphics->EndTechnique("copy", handle);
    return 0;
}
