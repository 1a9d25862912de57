// The drawing of the standard window (message 0): shadows, background,
// caption with text and close icon, menu strip, border, scroll bars and body
// text, then the children.

#include "geometry/zp_geometry.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndhmenu.h"
#include "gui/zp_wndstd.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <algorithm>

namespace {

const float kStdWhole[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Changes the rectangle in place, so callers pass a copy of a laid-out rectangle; moving the field
// itself would make the part drift further with every draw.
void MoveStdDrawRect(RECT& r, int32_t dx, int32_t dy)
{
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Fills a rectangle with no texture in the graphics service's current
// technique.
void FillStdRect(const RECT& r, uint32_t colour)
{
    g_graphics->SetTexture(nullptr, 0);
    g_graphics->DrawTexturedRect(r, colour, nullptr);
}

// A raised or sunken box in "diffuse_fill".
void Box(const RECT& r, bool sunken)
{
    int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
    FillStdRect(r, 0xFF7F7F7Fu);
    // The names fit a raised box. When sunken, the top and left edges take the darker tone and the
    // bottom and right edges the lighter one.
    uint32_t light = sunken ? 0xFF2F2F2Fu : 0xFFCFCFCFu, dark = sunken ? 0xFFBFBFBFu : 0x00000000u;
    FillStdRect(RECT{r.left, r.top, r.right, r.top + 2}, light);
    FillStdRect(RECT{r.left, r.top, r.left + 2, r.bottom}, light);
    // Drawn after the top and left edges, so these two win the shared bottom-left and top-right
    // corners.
    FillStdRect(RECT{r.left, r.bottom - 2, r.right, r.bottom}, dark);
    FillStdRect(RECT{r.right - 2, r.top, r.right, r.bottom}, dark);
    g_graphics->EndTechnique("diffuse_fill", handle);
}

// Writes left, top, right, bottom texture coordinates. Tile mode 1 repeats the texture at its own
// size: a 200 wide rectangle over a 64 wide texture gets 3.125 repeats. Other modes, a null
// texture or one of zero size keep the 0 to 1 stretch, which also avoids a division by zero.
void Tiled(const ZPWND_ELEMENT& e, GENERAL_TEXTURE* texture, const RECT& r, float* uv)
{
    uv[0] = uv[1] = 0.0f;
    uv[2] = uv[3] = 1.0f;
    if (e.tileMode == 1 && texture && texture->GetWidth() && texture->GetHeight())
    {
        uv[2] = float(r.right - r.left) / float(texture->GetWidth());
        uv[3] = float(r.bottom - r.top) / float(texture->GetHeight());
    }
}

// Held beats mouse-over, and a state without its own image falls through to the next choice,
// ending at the plain image, which may be null.
GENERAL_TEXTURE* Choose(const ZPWND_ELEMENT& e, bool held)
{
    if (held && e.activeImage)
        return e.activeImage;
    if (e.mouseOverMark && e.mouseOverImage)
        return e.mouseOverImage;
    return e.image;
}

// An element's image over a rectangle in white inside its technique; a box
// when it has no image.
void DrawPart(ZPWND_ELEMENT& e, const RECT& r, bool held, const RECT& boxRect)
{
    GENERAL_TEXTURE* texture = Choose(e, held);
    // The plain image alone decides between picture and box; without it the held and mouse-over
    // images are not used either.
    if (!e.image)
    {
        // boxRect is separate from r because the vertical bar's thumb and buttons draw their
        // images in an adjusted rectangle but their boxes at the laid-out one.
        Box(boxRect, held);
        return;
    }
    float uv[4];
    Tiled(e, texture, r, uv);
    // The stored handle goes in and the returned one is kept, so the next draw starts from it and
    // EndTechnique closes the same one.
    e.technique = g_graphics->BeginTechnique(nullptr, e.technique);
    g_graphics->SetTexture(texture, 0);
    g_graphics->DrawTexturedRect(r, 0xFFFFFFFFu, uv);
    g_graphics->EndTechnique(nullptr, e.technique);
}

// Prefers the registry object named by e.source and falls back to the plain image when there is no
// registry, or the reference is null, invalid or resolves to nothing. The cast is unchecked, so
// source must refer to a GENERAL_TEXTURE.
GENERAL_TEXTURE* SourceTexture(const ZPWND_ELEMENT& e)
{
    if (g_objectRegistry && !e.source.IsNull() && g_objectRegistry->IsValid(e.source))
        if (auto* texture = static_cast<GENERAL_TEXTURE*>(g_objectRegistry->Resolve(e.source)))
            return texture;
    return e.image;
}

} // namespace

void ZPWNDSTD::DrawBackground(const POINT& offset, bool clickOffsetInUse)
{
    ZPWND_ELEMENT& e = elements[0];
    GENERAL_TEXTURE* texture = nullptr;
    if (pressed && e.activeImage)
        texture = e.activeImage;
    else if (mouseOver && e.mouseOverImage)
        texture = e.mouseOverImage;
    else
        texture = SourceTexture(e);
    // Tested after the chain above, so a disabled image overrides pressed and mouse-over; without
    // one, the picture already chosen stays.
    if (disabled && e.disabledImage)
        texture = e.disabledImage;
    RECT r = clientRect;
    // The four values are added to the edges as they are, so growing by 2 on all sides takes {-2,
    // -2, 2, 2}.
    r.left += backPaintExpand[0];
    r.top += backPaintExpand[1];
    r.right += backPaintExpand[2];
    r.bottom += backPaintExpand[3];
    // Without the click shift, offset is drawOffset, which the textured path adds further down;
    // adding it here as well would count it twice.
    if (clickOffsetInUse)
        MoveStdDrawRect(r, offset.x, offset.y);
    if (!texture && !geometryBackground)
    {
        // The top byte of the colour is its alpha: 0x80 there picks the blending technique, 0xFF
        // the opaque fill.
        const char* name = (backColour >> 24) < 0xFF ? "diffalpha" : "diffuse_fill";
        g_graphics->SetTexture(nullptr, 0);
        drawTechniqueState = g_graphics->BeginTechnique(name, -1);
        g_graphics->DrawTexturedRect(r, backColour, nullptr);
        g_graphics->EndTechnique(name, drawTechniqueState);
        return;
    }
    MoveStdDrawRect(r, drawOffset.x, drawOffset.y);
    if (geometryBackground)
    {
        // The geometry service's back texture, when the service exists (it
        // is not made for this) and keeps one.
        ZP_MEL_OBJECT* geometry = g_kernel ? g_kernel->FindService("ZP_GEOMETRY") : nullptr;
        // Replaces the picture chosen above, so pressed, mouse-over and disabled images have no
        // effect here. A null result still goes through the textured path, with no texture bound.
        texture = geometry ? static_cast<ZP_GEOMETRY*>(geometry)->GetBackTexture() : nullptr;
    }
    if (texture)
        texture->Bind(0);
    else
        g_graphics->SetTexture(nullptr, 0);
    // -1 leaves the element's own technique in place; another value is stored in the element and
    // stays for later draws.
    int32_t picked = PickAddressTechnique();
    if (picked != -1)
        e.technique = picked;
    const char* name = geometryBackground ? "copyclamp" : nullptr;
    int32_t handle = geometryBackground ? techniqueStates[2] : e.technique;
    handle = g_graphics->BeginTechnique(name, handle);
    if (geometryBackground)
        techniqueStates[2] = handle;
    // Opened inside the background technique and closed before it, so the two pairs nest.
    // DrawFrame has already refreshed noFilterTechnique by this point.
    int32_t noFilter = -1;
    if (noBackFiltering)
        noFilter = g_graphics->BeginTechnique("sampnone", noFilterTechnique);
    float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    bool draw = true;
    // Custom coordinates take precedence over the tile mode.
    if (e.customUV)
        std::copy(e.uv, e.uv + 4, uv);
    else if (e.tileMode == 1 || e.tileMode == 2)
    {
        float tw = texture ? float(texture->GetWidth()) : 0.0f, th = texture ? float(texture->GetHeight()) : 0.0f;
        if (!texture || tw == 0.0f || th == 0.0f)
            uv[2] = uv[3] = 0.0f;
        else if (e.tileMode == 1)
        {
            // A 300 wide rectangle over a 128 wide texture at scale 1 gives 2.34 repeats. The
            // width includes backPaintExpand, so expanding shows more texture instead of
            // stretching it.
            uv[2] = float(r.right - r.left) / tw * textureScale;
            uv[3] = float(r.bottom - r.top) / th * textureScale;
        }
        else
        {
            float aspect = g_graphics->GetAspect();
            // An aspect of 1.25 shows half the texture's width; 0.5 would give 1.25 and is cut to
            // 1. An aspect of 0 also gives 1. The scale is applied after the cut, so it can still
            // take the result past 1.
            uv[2] = std::min(1.0f, aspect != 0.0f ? 0.625f / aspect : 1.0f) * textureScale;
            uv[3] = textureScale;
        }
    }
    else if (e.tileMode != 0)
        draw = false;
    // A tile mode other than 0, 1 or 2 draws nothing unless customUV is set. Just the draw call is
    // skipped, so the techniques opened above are still closed.
    if (draw)
        g_graphics->DrawTexturedRect(r, uint32_t(backTint), uv);
    if (noBackFiltering)
        g_graphics->EndTechnique("sampnone", noFilter);
    g_graphics->EndTechnique(name, handle);
}

void ZPWNDSTD::DrawCaption()
{
    // DrawFrame has already made textFont current, or captionFont when there is no textFont, so
    // the text uses that font.
    ZP_FONTX* font = g_graphics->GetCurrentFont();
    int32_t textY = 0;
    if (textFont)
    {
        int32_t fontHeight = int32_t(uint32_t(textFont->GetLineHeight()));
        textY = int32_t(float((captionRect.bottom - captionRect.top) - fontHeight) * 0.5f);
    }
    auto drawText = [&](int32_t x, int32_t y, uint32_t colour) {
        if (font && !text.IsEmpty())
            font->DrawText(x, y, text.GetText(), colour, false, false);
    };
    ZPWND_ELEMENT& e = elements[2];
    if (e.image)
    {
        e.image->Bind(0);
        e.technique = g_graphics->BeginTechnique(nullptr, e.technique);
        float u1 = 1.0f;
        int32_t cw = captionRect.right - captionRect.left, ch = captionRect.bottom - captionRect.top;
        // Repeats the image across the caption while keeping its proportions. A 64 by 32 image on
        // a 400 by 20 caption is 40 wide once scaled to that height, and 6.25 * 1.6 gives the 10
        // repeats that fit.
        if (titleTile && e.image->GetWidth() && ch)
            u1 = float(cw) / float(e.image->GetWidth()) * (float(e.image->GetHeight()) / float(ch)) * textureScale;
        const float uv[4] = {0.0f, 0.0f, u1, 1.0f};
        g_graphics->DrawTexturedRect(captionRect, 0xFFFFFFFFu, uv);
        g_graphics->EndTechnique(nullptr, e.technique);
        // With a custom draw rectangle the caption adds no clip of its own, and the one pushed by
        // DrawFrame stays in force. The same test guards the pop, so the two must stay in step.
        if (!customDrawRectOn)
            g_graphics->ClipRectPush(captionRect);
        drawText(captionRect.left + 4 + captionTextOffset.x, captionRect.top + textY + captionTextOffset.y,
                 uint32_t(fontColour));
        if (!customDrawRectOn)
            g_graphics->ClipRectPop();
    }
    else if (active)
    {
        // Without a caption image the active state picks the colours: light text colour choice is
        // left to fontColour on dark grey here, while an inactive caption gets black on light
        // grey. captionTextOffset applies to the image caption alone.
        int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
        FillStdRect(captionRect, 0xFF2F2F2Fu);
        g_graphics->EndTechnique("diffuse_fill", handle);
        drawText(captionRect.left + 4, captionRect.top + textY, uint32_t(fontColour));
    }
    else
    {
        int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
        FillStdRect(captionRect, 0xFFAFAFAFu);
        g_graphics->EndTechnique("diffuse_fill", handle);
        if (!customDrawRectOn)
            g_graphics->ClipRectPush(captionRect);
        drawText(captionRect.left + 4, captionRect.top + textY, 0xFF000000u);
        if (!customDrawRectOn)
            g_graphics->ClipRectPop();
    }
    if (!closeIcon)
        return;
    // A close image of the window's own is used whole; otherwise cell 0 of the shared icon
    // texture. With neither, closeIcon draws nothing.
    if (extraTextures[3])
    {
        extraTextures[3]->Bind(0);
        techniqueStates[3] = g_graphics->BeginTechnique("ialpha", techniqueStates[3]);
        g_graphics->DrawTexturedRect(closeIconRect, 0xFFFFFFFFu, kStdWhole);
        g_graphics->EndTechnique("ialpha", techniqueStates[3]);
    }
    else if (iconsTexture)
    {
        iconsTexture->Bind(0);
        techniqueStates[3] = g_graphics->BeginTechnique("ialpha", techniqueStates[3]);
        g_graphics->DrawTexturedRect(closeIconRect, 0xFFFFFFFFu, g_stdIconCells[0]);
        g_graphics->EndTechnique("ialpha", techniqueStates[3]);
    }
}

void ZPWNDSTD::DrawBorder(const POINT& offset, const RECT& drawRect)
{
    RECT outer{borderStrips[2].left, borderStrips[0].top, borderStrips[3].right, borderStrips[1].bottom};
    int32_t L = outer.left, T = outer.top, R = outer.right, B = outer.bottom, w = borderWidth;
    // A set is a corner, a horizontal and a vertical image, and counts only when all three exist.
    // An incomplete pressed set falls back to the normal one, and an incomplete normal set to the
    // plain strips.
    GENERAL_TEXTURE* const* set = nullptr;
    if (pressed && extraTextures[4] && extraTextures[5] && extraTextures[6])
        set = extraTextures + 4;
    else if (extraTextures[0] && extraTextures[1] && extraTextures[2])
        set = extraTextures;
    if (set)
    {
        techniqueStates[0] = g_graphics->BeginTechnique("font", techniqueStates[0]);
        uint32_t colour = borderHighlight ? uint32_t(backTint) : 0xFFFFFFFFu;
        // Takes the rectangle by value and shifts the copy, so the image border follows the
        // window's drawing offset.
        auto piece = [&](GENERAL_TEXTURE* texture, RECT r, int uvIndex) {
            MoveStdDrawRect(r, offset.x, offset.y);
            texture->Bind(0);
            g_graphics->DrawTexturedRect(r, colour, floatRects[uvIndex]);
        };
        // Sides stop one border width short of the corners so the pieces do not overlap: for an
        // outer box 0,0 to 100,60 and a width of 8, this one covers 92,8 to 100,52.
        piece(set[2], RECT{R - w, T + w, R, B - w}, 7);
        piece(set[2], RECT{L, T + w, L + w, B - w}, 6);
        piece(set[1], RECT{L + w, T, R - w, T + w}, 4);
        piece(set[1], RECT{L + w, B - w, R - w, B}, 5);
        // Corner coordinates run 0 top left, 1 bottom left, 2 bottom right, 3 top right, which is
        // not quite the order of these calls.
        piece(set[0], RECT{L, T, L + w, T + w}, 0);
        piece(set[0], RECT{L, B - w, L + w, B}, 1);
        piece(set[0], RECT{R - w, T, R, T + w}, 3);
        piece(set[0], RECT{R - w, B - w, R, B}, 2);
        g_graphics->EndTechnique("font", techniqueStates[0]);
        return;
    }
    int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
    if (invBorder)
    {
        // The strips are drawn where they were laid out, so the clip has to go back there too.
        // With no click shift, a window at 100 and a drawOffset of 10 give a drawRect at 110, and
        // this returns it to 100.
        RECT back = drawRect;
        MoveStdDrawRect(back, -drawOffset.x, -drawOffset.y);
        g_graphics->ClipRectPop();
        g_graphics->ClipRectPush(back);
        // Dark top and left edges with light right and bottom ones look sunken; the other branch
        // swaps the tones for a raised border.
        FillStdRect(borderStrips[3], 0xFFBFBFBFu);
        FillStdRect(borderStrips[0], 0xFF2F2F2Fu);
        FillStdRect(borderStrips[2], 0xFF2F2F2Fu);
        FillStdRect(borderStrips[1], 0xFFBFBFBFu);
        g_graphics->ClipRectPop();
        // Leaves one clip on the stack for the pop at the end of DrawFrame's own drawing.
        g_graphics->ClipRectPush(drawRect);
    }
    else
    {
        FillStdRect(borderStrips[3], 0xFF2F2F2Fu);
        FillStdRect(borderStrips[0], 0xFFBFBFBFu);
        FillStdRect(borderStrips[2], 0xFFBFBFBFu);
        FillStdRect(borderStrips[1], 0xFF2F2F2Fu);
    }
    g_graphics->EndTechnique("diffuse_fill", handle);
}

void ZPWNDSTD::DrawScrollBars()
{
    // Both bars share element 4, and so its image and technique handle.
    auto back = [&](const RECT& bar) {
        ZPWND_ELEMENT& e = elements[4];
        if (e.image)
        {
            float uv[4];
            Tiled(e, e.image, bar, uv);
            e.technique = g_graphics->BeginTechnique(nullptr, e.technique);
            e.image->Bind(0);
            g_graphics->DrawTexturedRect(bar, 0xFFFFFFFFu, uv);
            g_graphics->EndTechnique(nullptr, e.technique);
        }
        else
        {
            int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
            FillStdRect(bar, 0xFF8F8F8Fu);
            g_graphics->EndTechnique("diffuse_fill", handle);
        }
    };
    if (hScroll)
    {
        back(hScrollRect);
        DrawPart(elements[8], hThumb, hThumbGrab, hThumb);
        if (hScrollButtons)
        {
            DrawPart(elements[9], hButtonRects[0], hButtonPressed[0], hButtonRects[0]);
            DrawPart(elements[10], hButtonRects[1], hButtonPressed[1], hButtonRects[1]);
        }
    }
    // forceVScroll shows the vertical bar even when vScroll is off.
    if (!(vScroll || forceVScroll))
        return;
    if (showScrollBack)
        back(vScrollRect);
    ZPWND_ELEMENT& thumb = elements[5];
    if (thumb.image)
    {
        RECT r = vThumb;
        int32_t m = thumbMinLength;
        if (vScrollButtons)
        {
            // The image is inset by the button heights: a thumb from 100 to 180 with buttons 16
            // high is drawn from 116 to 164.
            r.top += vButtonRects[0].bottom - vButtonRects[0].top;
            r.bottom -= vButtonRects[1].bottom - vButtonRects[1].top;
            if (r.bottom - r.top < m / 2)
            {
                // The inset can leave little or even a negative height. A thumb 30 high less two
                // buttons of 16 is -2; with m at 20, eleven steps of two pixels bring it to 20,
                // and m becomes 19 for the end caps.
                while (r.bottom - r.top < m)
                {
                    --r.top;
                    ++r.bottom;
                }
                m = r.bottom - r.top - 1;
            }
            // Slides the image off the buttons without changing its length. The lower button is
            // tested last, so it wins when the track is too short for both.
            if (r.top < vButtonRects[0].bottom)
                MoveStdDrawRect(r, 0, vButtonRects[0].bottom - r.top);
            if (r.bottom > vButtonRects[1].top)
                MoveStdDrawRect(r, 0, vButtonRects[1].top - r.bottom);
        }
        // After growing and sliding, the image is left out if it begins above vThumb. Without
        // buttons r equals vThumb and passes.
        if (r.top >= vThumb.top)
        {
            DrawPart(thumb, r, vThumbGrab, vThumb);
            if (GENERAL_TEXTURE* end = elements[16].image)
            {
                // Top and bottom are swapped, so one cap image serves both ends of the thumb.
                const float down[4] = {0.0f, 1.0f, 1.0f, 0.0f};
                end->Bind(0);
                // Caps reach 5 pixels past the thumb and are m / 2 high: for 116 to 164 with m at
                // 20, they cover 111 to 121 and 159 to 169.
                g_graphics->DrawTexturedRect(RECT{r.left, r.top - 5, r.right, r.top - 5 + m / 2}, 0xFFFFFFFFu,
                                             kStdWhole);
                g_graphics->DrawTexturedRect(RECT{r.left, r.bottom - m / 2 + 5, r.right, r.bottom + 5}, 0xFFFFFFFFu,
                                             down);
            }
        }
    }
    else
        Box(vThumb, false);
    if (vScrollButtons)
    {
        // Copies, because just the button images move 3 pixels outwards; the laid-out rectangles,
        // also used for the box fallback, stay put.
        RECT up = vButtonRects[0], down = vButtonRects[1];
        MoveStdDrawRect(up, 0, -3);
        MoveStdDrawRect(down, 0, 3);
        DrawPart(elements[6], up, vButtonPressed[0], vButtonRects[0]);
        DrawPart(elements[7], down, vButtonPressed[1], vButtonRects[1]);
    }
}

// The early exits below still broadcast the draw, so children get it even when this window is
// hidden or drawn by its owner.
void ZPWNDSTD::DrawFrame(intptr_t wparam, intptr_t lparam)
{
    if (delayedShow)
    {
        // The timer is static, so waiting windows share it, and showing one resets it. It is
        // tested before the step is added, so the window appears on the draw after the delay is
        // reached, and that same call goes on to draw it. Without a kernel the step is 0 and the
        // wait does not advance.
        if (GuiManager::s_tooltipTimer >= GuiManager::GetTooltipDelay())
        {
            delayedShow = 0;
            GuiManager::s_tooltipTimer = 0.0f;
            shown = 1;
        }
        else
        {
            shown = 0;
            GuiManager::s_tooltipTimer += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
            BroadcastMessage(WNDMSG_DRAW, wparam, lparam);
            return;
        }
    }
    // An owner-drawn window is the owner's to draw, with or without a
    // graphics service.
    if (shown && ownerDraw)
    {
        // Callback and listener are both told when both are set, and before the children, so the
        // children paint over what the owner draws.
        if (callback)
            callback(index, WNDMSG_DRAW, 0, 0);
        if (listener)
            listener->OnWindowMessage(index, WNDMSG_DRAW, 0, 0);
        BroadcastMessage(WNDMSG_DRAW, wparam, lparam);
        return;
    }
    if (!shown || !g_graphics)
    {
        BroadcastMessage(WNDMSG_DRAW, wparam, lparam);
        return;
    }
    // Set first so that textFont, when present, replaces it below; with neither, the font that was
    // already current is used.
    if (captionFont)
        g_graphics->SetCurrentFont(captionFont);
    // While the click shift is in use, clickOffset replaces drawOffset here instead of adding to
    // it; a disabled window does not shift.
    bool clickOffsetInUse = pressed && pressedDraw && !disabled;
    POINT offset = clickOffsetInUse ? clickOffset : drawOffset;
    RECT drawRect = windowRect;
    MoveStdDrawRect(drawRect, offset.x, offset.y);
    // The custom rectangle changes the clip alone; the parts keep their own positions.
    RECT frameRect = customDrawRectOn ? customDrawRect : drawRect;
    int32_t noFilter = -1;
    // Stays open until the frame's clip is popped, so it covers the whole frame but not the
    // children.
    if (noBackFiltering)
        noFilter = noFilterTechnique = g_graphics->BeginTechnique("sampnone", noFilterTechnique);
    if (textFont)
        g_graphics->SetCurrentFont(textFont);
    if (backShadow)
    {
        GENERAL_TEXTURE* texture = SourceTexture(elements[0]);
        // A pressed window sits closer to its shadow: the default 4 and 6 become 2 and 3.
        int32_t sx = pressed ? shadowSize[0] / 2 : shadowSize[0], sy = pressed ? shadowSize[1] / 2 : shadowSize[1];
        RECT r = windowRect;
        MoveStdDrawRect(r, sx, sy);
        g_graphics->SetTexture(texture, 0);
        shadowTechnique = g_graphics->BeginTechnique("InterfaceShadowTex", shadowTechnique);
        // Tile modes other than 0 and 1 get no shadow. Mode 1 repeats the texture as the
        // background does, so the silhouette matches its pattern.
        if (elements[0].tileMode == 0)
            g_graphics->DrawTexturedRect(r, 0x80000000u, kStdWhole);
        else if (elements[0].tileMode == 1)
        {
            float uv[4] = {0, 0, 0, 0};
            if (texture && texture->GetWidth() && texture->GetHeight())
            {
                uv[2] = float(r.right - r.left) / float(texture->GetWidth()) * textureScale;
                uv[3] = float(r.bottom - r.top) / float(texture->GetHeight()) * textureScale;
            }
            g_graphics->DrawTexturedRect(r, 0x80000000u, uv);
        }
        g_graphics->EndTechnique("InterfaceShadowTex", shadowTechnique);
    }
    // Pushed after the back shadow, which falls partly outside the window and would be cut off;
    // the style shadow below is drawn under this clip.
    g_graphics->ClipRectPush(frameRect);
    if (styleShadow)
    {
        ZPWND_ELEMENT& e = elements[13];
        RECT r = windowRect;
        MoveStdDrawRect(r, shadowOffsetX, shadowOffsetY);
        g_graphics->SetTexture(e.image, 0);
        e.technique = g_graphics->BeginTechnique(nullptr, e.technique);
        g_graphics->DrawTexturedRect(r, e.colour, kStdWhole);
        g_graphics->EndTechnique(nullptr, e.technique);
    }
    if (stdBackground)
        DrawBackground(offset, clickOffsetInUse);
    if (hasCaption)
        DrawCaption();
    if (catchAll)
    {
        // The strip goes down first, with a dark line above a light one as a groove at its bottom,
        // and the menu draws over it. menuBar must exist whenever catchAll is set.
        int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
        FillStdRect(menuRect, 0xFF7F7F7Fu);
        FillStdRect(RECT{menuRect.left, menuRect.bottom - 1, menuRect.right, menuRect.bottom}, 0xFFBFBFBFu);
        FillStdRect(RECT{menuRect.left, menuRect.bottom - 2, menuRect.right, menuRect.bottom - 1}, 0xFF2F2F2Fu);
        g_graphics->EndTechnique("diffuse_fill", handle);
        menuBar->WindowProc(WNDMSG_DRAW, wparam, lparam);
    }
    // Comes after background, caption and menu strip so that the border covers their edges.
    if (border)
        DrawBorder(offset, drawRect);
    DrawScrollBars();
    if (!secondText.IsEmpty())
    {
        // The choice affects the clip, and for a text box its left edge and width. A box 200 wide
        // with a border of 4 and an offset of 10 leaves 186 for the lines.
        const RECT& r = useWindowRect ? windowRect : clientRect;
        g_graphics->ClipRectPush(r);
        if (multiLine && captionFont)
            captionFont->DrawTextBox(r.left + textOffsetX, clientRect.top, secondText.GetText(),
                                     (r.right - r.left) - borderWidth - textOffsetX, firstLineIndent, blockMode,
                                     uint32_t(fontColour), false, true, nullptr);
        else if (ZP_FONTX* font = g_graphics->GetCurrentFont())
            font->DrawText(textOffsetX, 0, secondText.GetText(), uint32_t(fontColour), false, false);
        g_graphics->ClipRectPop();
    }
    // The frame's clip ends here, so this window limits its children just when clipChildren is
    // set, and then to the client area.
    g_graphics->ClipRectPop();
    if (noBackFiltering)
        g_graphics->EndTechnique("sampnone", noFilter);
    if (clipChildren)
        g_graphics->ClipRectPush(clientRect);
    // Children come last and paint over the frame. clipChildren must not change during the
    // broadcast, or the push and pop around it no longer match.
    BroadcastMessage(WNDMSG_DRAW, wparam, lparam);
    if (clipChildren)
        g_graphics->ClipRectPop();
}
