// The unit icon and the unit bar: their images, fractions, fills, damage
// overlay, text and caption, and the bar's alpha approach.

#include "gui/game/zp_wndunit.h"

#include "graphics/zp_font.h"
#include "graphics/zp_font_list.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Runs two windows that are created by name and steered by numbered messages. WindowProc stores
// pictures, rectangles, fractions and flags in fields, and the draw message turns those fields
// into rectangles, texture coordinates and textured quads. The geometry helpers just compute, but
// drawing also changes state: the icon refreshes its hover flag and, with automatic width, its own
// rectangles, and the bar moves its alpha. Each window owns the pictures it loaded and releases
// them on replacement or destruction.
ZPWND* CreateUnitIcon()
{
    return new ZPWNDUNITICON;
}
ZPWND* CreateUnitBar()
{
    return new ZPWNDUNITBAR;
}
const WindowClassRegistrar s_unitIconRegistrar("uniticon", CreateUnitIcon);
const WindowClassRegistrar s_unitBarRegistrar("uniticon2", CreateUnitBar);

// Takes the pointer by reference and nulls it after the release, so a second call on the same
// field does nothing.
void DropUnitTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// The old picture goes first, whatever follows, so a null name serves as "clear this image". The
// returned pointer is the one the window keeps; no extra reference is taken for the caller here.
GENERAL_TEXTURE* Reload(GENERAL_TEXTURE*& texture, intptr_t name, bool noMipMaps)
{
    DropUnitTexture(texture);
    if (name && g_graphics)
        texture = g_graphics->LoadTexture(reinterpret_cast<const char*>(name), nullptr, noMipMaps, false);
    return texture;
}

const float kUnitIconWholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

} // namespace

// ---------------------------------------------------------------------------
// Unit icon

ZPWNDUNITICON::ZPWNDUNITICON()
{
    typeName = "ZPWNDUNITICON";
    // Without graphics or a font list the font and line height keep the values the base class gave
    // them.
    if (g_graphics && g_graphics->GetFontList())
        if (ZP_FONTX* font = g_graphics->GetFontList()->GetStdFont(0))
        {
            textFont = font;
            lineHeight = int32_t(font->GetLineHeight());
        }
    fontColour = int32_t(0xFF000000u);
}

ZPWNDUNITICON::~ZPWNDUNITICON()
{
    DropUnitTexture(hoverImage);
    DropUnitTexture(overlayImage);
    DropUnitTexture(backImage);
    DropUnitTexture(barImage);
    DropUnitTexture(selectedImage);
}

// Moves the whole rectangle by clickOffset, keeping its size, while the icon is held down.
// DrawIcon uses it for the background, hover and selection pictures; the bar, the overlay and the
// caption stay on the unshifted client area.
RECT ZPWNDUNITICON::PressedRect() const
{
    RECT r = clientRect;
    if (pressed && !disabled && pressedDraw)
    {
        r.left += clickOffset.x;
        r.right += clickOffset.x;
        r.top += clickOffset.y;
        r.bottom += clickOffset.y;
    }
    return r;
}

// Texture coordinates above 1 repeat the picture: a rectangle 96 wide with a texture 64 wide and
// scale 1 gives 1.5 repeats. A null image or a zero size gives 0 instead of a division by zero.
void ZPWNDUNITICON::TiledUV(GENERAL_TEXTURE* image, const RECT& rect, float* uv) const
{
    const uint32_t w = image ? image->GetWidth() : 0, h = image ? image->GetHeight() : 0;
    uv[0] = uv[1] = 0.0f;
    uv[2] = w ? float(rect.right - rect.left) / float(w) * textureScale : 0.0f;
    uv[3] = h ? float(rect.bottom - rect.top) / float(h) * textureScale : 0.0f;
}

RECT ZPWNDUNITICON::DamageRect(const RECT& pressedRect, float* uv) const
{
    RECT r = pressedRect;
    // This is the share of the height that does get drawn, counted from the bottom. With
    // backFraction 0.25 and a height of 64, the rectangle keeps its lower 48 rows, and the texture
    // top moves to a quarter of uv[3]. Moving both by the same share cuts the picture instead of
    // squeezing it.
    const float uncovered = 1.0f - backFraction;
    r.top = r.bottom - int32_t(float(r.bottom - r.top) * uncovered);
    TiledUV(backImage, pressedRect, uv);
    uv[1] = uv[3] - (uv[3] - uv[1]) * uncovered;
    return r;
}

RECT ZPWNDUNITICON::BarFillRect(float* uv) const
{
    RECT q{clientRect.left + barRect[0], clientRect.top + barRect[1], clientRect.left + barRect[2],
           clientRect.top + barRect[3]};
    // The fill grows from the bottom: a bar 40 high at 0.25 keeps its lower 10 rows, and the
    // texture top is moved by the same share.
    q.top = q.bottom - int32_t(float(q.bottom - q.top) * barFraction);
    // The filled look sits half a texture to the right of the empty one in the same picture, so
    // barUV 0 to 0.5 becomes 0.5 to 1 here.
    uv[0] = barUV[0] + 0.5f;
    uv[1] = barUV[3] - (barUV[3] - barUV[1]) * barFraction;
    uv[2] = barUV[2] + 0.5f;
    uv[3] = barUV[3];
    return q;
}

// Selection wins over hover, the same choice DrawIcon makes with its two conditions.
GENERAL_TEXTURE* ZPWNDUNITICON::StateImage() const
{
    if (selected)
        return selectedImage;
    return hovered ? hoverImage : nullptr;
}

void ZPWNDUNITICON::DrawImage(GENERAL_TEXTURE* image, const RECT& rect)
{
    // Tiling 0 stretches the picture, 1 repeats it, and higher values draw nothing.
    if (!image || backTiling > 1)
        return;
    float uv[4];
    if (backTiling == 1)
        TiledUV(image, rect, uv);
    else
        std::memcpy(uv, kUnitIconWholeUV, sizeof uv);
    g_graphics->SetTexture(image, 0);
    g_graphics->DrawTexturedRect(rect, 0xFFFFFFFFu, uv);
}

void ZPWNDUNITICON::DrawIcon()
{
    const RECT c = clientRect;
    int32_t cx = 0, cy = 0;
    g_graphics->GetCursorPos(&cx, &cy);
    // Recomputed on every draw with all four edges counted as inside, so a value set through
    // message 9601 lasts until the next draw.
    hovered = c.left <= cx && cx <= c.right && c.top <= cy && cy <= c.bottom;
    const RECT pressedRect = PressedRect();
    // The value returned by BeginTechnique has to go back to the matching EndTechnique. The pairs
    // nest, so "sampnone" is closed before "font".
    const int32_t font = g_graphics->BeginTechnique("font", -1);
    int32_t noFilter = -1;
    if (noBackFiltering)
        noFilter = g_graphics->BeginTechnique("sampnone", -1);
    if (backImage)
    {
        // A stretched background ignores backFraction; the partial covering exists for the
        // repeated one.
        if (backTiling == 0)
        {
            g_graphics->SetTexture(backImage, 0);
            g_graphics->DrawTexturedRect(pressedRect, 0xFFFFFFFFu, kUnitIconWholeUV);
        }
        else if (backTiling == 1)
        {
            float uv[4];
            RECT r = DamageRect(pressedRect, uv);
            // A backFraction of 1 leaves no rows to draw, so the technique switch is skipped as
            // well.
            if (r.bottom > r.top)
            {
                const int32_t damage = g_graphics->BeginTechnique("ialphadmg", -1);
                g_graphics->SetTexture(backImage, 0);
                g_graphics->DrawTexturedRect(r, 0xFFFFFFFFu, uv);
                g_graphics->EndTechnique("ialphadmg", damage);
            }
        }
    }
    if (!selected && hovered)
        DrawImage(hoverImage, pressedRect);
    if (selected)
        DrawImage(selectedImage, pressedRect);
    if (barImage)
    {
        // The empty bar is drawn in full first and the fill goes over it. Both come from barImage,
        // so the texture is bound once.
        RECT q{c.left + barRect[0], c.top + barRect[1], c.left + barRect[2], c.top + barRect[3]};
        g_graphics->SetTexture(barImage, 0);
        g_graphics->DrawTexturedRect(q, 0xFFFFFFFFu, barUV);
        float uv[4];
        RECT fill = BarFillRect(uv);
        g_graphics->DrawTexturedRect(fill, 0xFFFFFFFFu, uv);
    }
    if (overlayImage)
    {
        RECT o{c.left + overlayRect[0], c.top + overlayRect[1], c.left + overlayRect[2], c.top + overlayRect[3]};
        g_graphics->SetTexture(overlayImage, 0);
        g_graphics->DrawTexturedRect(o, 0xFFFFFFFFu, overlayUV);
    }
    if (noBackFiltering)
        g_graphics->EndTechnique("sampnone", noFilter);
    g_graphics->EndTechnique("font", font);

    const char* caption = text.GetText();
    const int32_t w = g_graphics->GetTextWidth("%s", caption);
    // The window takes the width of its caption on each draw. The pictures above used the old
    // rectangle through the copy in c, so they follow the new width from the next draw on; the
    // caption below reads clientRect afresh.
    if (autoWidth)
    {
        windowRect.right = windowRect.left + w;
        clientRect = windowRect;
    }
    g_graphics->SelectStdFont(1);
    const RECT cc = clientRect;
    const int32_t width = cc.right - cc.left, height = cc.bottom - cc.top;
    // A textAlign of 1 or 2 overrides centreText. With a width of 100 and a caption of 40,
    // centring gives 30 and right alignment gives 60.
    int32_t dx = centreText ? (width - w) / 2 : 0;
    if (textAlign == 1)
        dx = (width - w) / 2;
    else if (textAlign == 2)
        dx = width - w;
    int32_t dy = int32_t(uint32_t(height - lineHeight) >> 1);
    // Alignment 2 means the lower right corner, not just the right edge.
    if (textAlign == 2)
        dy = height - lineHeight;
    if (*caption)
    {
        // Captions wider or taller than the client area are cut at its edges. Passing the text
        // through "%s" keeps percent signs in it literal.
        g_graphics->ClipRectPush(cc);
        g_graphics->DebugPrint(windowRect.left + dx, windowRect.top + dy, uint32_t(fontColour), "%s", caption);
        g_graphics->ClipRectPop();
    }
}

intptr_t ZPWNDUNITICON::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Without graphics, or with flagA set, every message is dropped, setters included.
    if (flagA || !g_graphics)
        return 0;
    ZPWNDSTD::WindowProc(message, wparam, lparam);
    switch (message)
    {
    case WNDMSG_DRAW:
        if (shown)
            DrawIcon();
        return 0;
    case WNDMSG_SETBACKCOLOR:
    case WNDMSG_SETSTDBACKGROUND:
    case WNDMSG_SETSHOWN:
        // These get a further pass through ZPWND's own handler, whose result the caller receives;
        // the result of the ZPWNDSTD call above is not kept.
        return ZPWND::WindowProc(message, wparam, lparam);
    case WNDMSG_SETID:
        id = int32_t(wparam);
        return 0;
    case 9000:
        centreText = wparam != 0;
        return 0;
    case 9002:
        autoWidth = wparam != 0;
        return 0;
    // For the image messages wparam is the file name and lparam the no-mipmaps switch. The answer
    // is the new texture, or null when the image was cleared or did not load.
    case 9600:
        return reinterpret_cast<intptr_t>(Reload(hoverImage, wparam, lparam != 0));
    case 9602:
        return reinterpret_cast<intptr_t>(Reload(overlayImage, wparam, lparam != 0));
    case 9604:
        return reinterpret_cast<intptr_t>(Reload(backImage, wparam, lparam != 0));
    case 9606:
        return reinterpret_cast<intptr_t>(Reload(barImage, wparam, lparam != 0));
    case 9610:
        return reinterpret_cast<intptr_t>(Reload(selectedImage, wparam, lparam != 0));
    case 9601:
        hovered = wparam != 0;
        return 0;
    case 9603:
    case 9607:
        // Either pointer may be null to leave that half unchanged. The four values are copied, so
        // the caller's array need not outlive the call.
        if (wparam)
            std::memcpy(message == 9603 ? overlayRect : barRect, reinterpret_cast<const int32_t*>(wparam),
                        4 * sizeof(int32_t));
        if (lparam)
            std::memcpy(message == 9603 ? overlayUV : barUV, reinterpret_cast<const float*>(lparam),
                        4 * sizeof(float));
        return 0;
    case 9605:
    case 9608:
        // The fraction arrives as part and total, 30 and 120 giving 0.25. A total of 0 keeps the
        // old fraction. The quotient is stored as it is, so the part must not exceed the total if
        // the fill is to stay inside the bar.
        if (uint32_t(lparam) != 0)
            (message == 9605 ? backFraction : barFraction) = float(uint32_t(wparam)) / float(uint32_t(lparam));
        return 0;
    case 9609:
        selected = wparam != 0;
        return 0;
    case 9611:
        userValue = int32_t(wparam);
        return 0;
    case 9612:
        return userValue;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Unit bar

ZPWNDUNITBAR::ZPWNDUNITBAR() = default;

ZPWNDUNITBAR::~ZPWNDUNITBAR()
{
    DropUnitTexture(upperImage);
    DropUnitTexture(lowerImage);
}

float ZPWNDUNITBAR::Ratio() const
{
    if (value2 == 0)
        return 0.0f;
    return float(value1) / float(value2);
}

RECT ZPWNDUNITBAR::UpperRect(float r) const
{
    // With a height of 100 and a ratio of 0.3 this takes the top 30 rows. LowerRect truncates the
    // same product, so the two parts meet without a gap or an overlap.
    const RECT c = clientRect;
    return RECT{c.left, c.top, c.right, c.top + int32_t(float(c.bottom - c.top) * r)};
}

RECT ZPWNDUNITBAR::LowerRect(float r) const
{
    const RECT c = clientRect;
    return RECT{c.left, c.top + int32_t(float(c.bottom - c.top) * r), c.right, c.bottom};
}

uint32_t ZPWNDUNITBAR::Colour() const
{
    // The alpha goes in the top byte over white, truncated: 0.5 gives 127. It has to lie between 0
    // and 1 to fit the byte.
    return (uint32_t(int32_t(alpha * 255.0f)) << 24) | 0x00FFFFFFu;
}

void ZPWNDUNITBAR::StepAlpha(float timeStep)
{
    // Two units a second, so a fade from 0 to 1 takes half a second, and the minimum stops it from
    // overshooting. A target below the current alpha changes nothing; lowering it takes message
    // 10206.
    if (targetAlpha > alpha)
        alpha = std::min(alpha + 2.0f * timeStep, targetAlpha);
}

void ZPWNDUNITBAR::DrawBar()
{
    const float r = Ratio();
    const uint32_t colour = Colour();
    const int32_t font = g_graphics->BeginTechnique("font", -1);
    // Exact 0 and 1 skip the half that would be empty. The texture is split at the same ratio as
    // the rectangle, so moving the split uncovers one picture and hides the other without
    // stretching either.
    if (r != 0.0f)
    {
        const float uv[4] = {0.0f, 0.0f, 1.0f, r};
        g_graphics->SetTexture(upperImage, 0);
        g_graphics->DrawTexturedRect(UpperRect(r), colour, uv);
    }
    if (r != 1.0f)
    {
        const float uv[4] = {0.0f, r, 1.0f, 1.0f};
        g_graphics->SetTexture(lowerImage, 0);
        g_graphics->DrawTexturedRect(LowerRect(r), colour, uv);
    }
    g_graphics->EndTechnique("font", font);
    if (ZP_FONTX* current = g_graphics->GetCurrentFont())
    {
        // The scale is set on the shared current font, so it must go back to 1 after the caption.
        // The width is measured after scaling to match what is printed.
        current->SetScale(0.8f);
        const int32_t w = g_graphics->GetTextWidth("%d/%d", int(value1), int(value2));
        const RECT c = clientRect;
        const int32_t x = c.left + 2 + int32_t(uint32_t(c.right - c.left - w) >> 1);
        const int32_t y = c.bottom - int32_t(g_graphics->GetCurrentFontHeight()) - 6;
        g_graphics->DebugPrint(x, y, 0xFFFFFFFFu, "%d/%d", int(value1), int(value2));
        current->SetScale(1.0f);
    }
    // Stepped after drawing, so a new target shows from the next frame, and a hidden bar does not
    // fade at all.
    StepAlpha(g_kernel ? g_kernel->GetTimeStep() : 0.0f);
}

intptr_t ZPWNDUNITBAR::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        // Drawing ends here and does not reach ZPWNDSTD, unlike the setters below, which go on to
        // it.
        if (g_graphics && shown)
            DrawBar();
        return 0;
    case 10200:
        Reload(upperImage, wparam, false);
        break;
    case 10201:
        Reload(lowerImage, wparam, false);
        break;
    case 10202:
        value1 = int32_t(wparam);
        break;
    case 10203:
        if (wparam)
            std::memcpy(storedRect, reinterpret_cast<const int32_t*>(wparam), sizeof storedRect);
        break;
    case 10204:
        // Hands out the window's own array, so the pointer is good for as long as the window
        // lives.
        return reinterpret_cast<intptr_t>(storedRect);
    case 10205:
        value2 = int32_t(wparam);
        break;
    case 10206:
        // Floats travel by address because the message parameters are integers; null keeps the old
        // value.
        if (wparam)
            alpha = *reinterpret_cast<const float*>(wparam);
        break;
    case 10207:
        if (wparam)
            targetAlpha = *reinterpret_cast<const float*>(wparam);
        break;
    default:
        break;
    }
    return ZPWNDSTD::WindowProc(message, wparam, lparam);
}
