// The town icon: its state pictures, frames, selection and mouse-over image.

#include "gui/game/zp_wndtown.h"

#include "Headers/igui.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_resource_strings.h"

namespace {

// Shows a town as a stack of images chosen by its state. Messages 20001 to 20004 set the state,
// the two town pictures and the selection flag, and the next draw picks them up. DrawIcon asks
// Picture, Frame and Selection for the image that fits and skips a layer when the answer is null,
// so a missing resource costs only that layer.
ZPWND* CreateTownIcon()
{
    return new ZPWNDTOWNICON;
}
const WindowClassRegistrar s_townIconRegistrar("townicon", CreateTownIcon);

GENERAL_TEXTURE* LoadResource(const char* id)
{
    const char* file = GetResourceString(id);
    if (!file || !*file || !g_graphics)
        return nullptr;
    return g_graphics->LoadTexture(file, nullptr, false, false);
}

void DropTownTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

const float kTownIconWholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
// Frame and selection images are drawn from this part of the texture only, not from the whole of
// it.
const float kFrameUV[4] = {0.0078125f, 0.00390625f, 0.640625f, 0.56640625f};

} // namespace

ZPWNDTOWNICON::ZPWNDTOWNICON()
{
    if (!g_graphics)
        return;
    frameDisabledImage = LoadResource("resource_icon_town_frame_disable");
    disabledImage = LoadResource("resource_icon_town_disable");
    selectImage = LoadResource("resource_icon_town_select");
    noBuildingSelectImage = LoadResource("resource_icon_town_nobuilding_select");
    // With no picture of its own this selection borrows the ordinary one, so two fields may hold
    // the same pointer with one reference between them.
    if (!noBuildingSelectImage)
        noBuildingSelectImage = selectImage;
    mouseOverImage = LoadResource("resource_icon_town_mouse_over");
    frameImage = LoadResource("resource_icon_town_frame");
    frameNoBuildingImage = LoadResource("resource_icon_town_frame_nobuilding");
}

ZPWNDTOWNICON::~ZPWNDTOWNICON()
{
    DropTownTexture(frameDisabledImage);
    DropTownTexture(disabledImage);
    // The shared pointer must be cleared before selectImage is dropped: dropping nulls
    // selectImage, the comparison would then fail, and the texture would be released twice.
    if (noBuildingSelectImage == selectImage)
        noBuildingSelectImage = nullptr;
    DropTownTexture(selectImage);
    DropTownTexture(noBuildingSelectImage);
    DropTownTexture(mouseOverImage);
    DropTownTexture(frameImage);
    DropTownTexture(frameNoBuildingImage);
}

// State 0 is disabled, 1 built and 2 without a building; other values give null here and in Frame
// and Selection, so nothing but the mouse-over image can appear.
GENERAL_TEXTURE* ZPWNDTOWNICON::Picture() const
{
    switch (state)
    {
    case 0: return disabledImage;
    case 1: return builtImage;
    case 2: return noBuildingImage;
    default: return nullptr;
    }
}

GENERAL_TEXTURE* ZPWNDTOWNICON::Frame() const
{
    switch (state)
    {
    case 0: return frameDisabledImage;
    case 1: return frameImage;
    case 2: return frameNoBuildingImage;
    default: return nullptr;
    }
}

GENERAL_TEXTURE* ZPWNDTOWNICON::Selection() const
{
    if (!selected)
        return nullptr;
    switch (state)
    {
    case 0:
    // A disabled town shares the selection image of a built one.
    case 1: return selectImage;
    case 2: return noBuildingSelectImage;
    default: return nullptr;
    }
}

// The frame overhangs the icon unevenly: a 64 by 64 client area at 0, 0 gives -10, -9 to 72, 74.
RECT ZPWNDTOWNICON::FrameRect() const
{
    const RECT c = clientRect;
    return RECT{c.left - 10, c.top - 9, c.right + 8, c.bottom + 10};
}

void ZPWNDTOWNICON::DrawIcon()
{
    const int32_t technique = g_graphics->BeginTechnique("mrv_icon_clamp", -1);
    const bool hovered = g_gui && g_gui->GetWindowUnderCursorByIndex() == index;
    const uint32_t colour = backColour;
    if (GENERAL_TEXTURE* picture = Picture())
    {
        g_graphics->SetTexture(picture, 0);
        g_graphics->DrawTexturedRect(clientRect, colour, kTownIconWholeUV);
    }
    // Drawn after the picture but before the frame, so the highlight never covers the border.
    if (hovered && mouseOverImage)
    {
        g_graphics->SetTexture(mouseOverImage, 0);
        g_graphics->DrawTexturedRect(clientRect, colour, kTownIconWholeUV);
    }
    const RECT frame = FrameRect();
    if (GENERAL_TEXTURE* f = Frame())
    {
        g_graphics->SetTexture(f, 0);
        g_graphics->DrawTexturedRect(frame, colour, kFrameUV);
    }
    // The selection uses the frame's rectangle and texture part, so it lies exactly over the
    // frame.
    if (GENERAL_TEXTURE* s = Selection())
    {
        g_graphics->SetTexture(s, 0);
        g_graphics->DrawTexturedRect(frame, colour, kFrameUV);
    }
    g_graphics->EndTechnique("mrv_icon_clamp", technique);
    g_graphics->SetTexture(nullptr, 0);
}

intptr_t ZPWNDTOWNICON::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        if (shown && g_graphics)
            DrawIcon();
        return 0;
    case 20001:
        state = int32_t(wparam);
        return 0;
    case 20002:
        // Null is ignored, so a picture can be replaced but not removed. The destructor does not
        // release it, so the sender must keep it alive while the icon uses it.
        if (wparam)
            builtImage = reinterpret_cast<GENERAL_TEXTURE*>(wparam);
        return 0;
    case 20003:
        if (wparam)
            noBuildingImage = reinterpret_cast<GENERAL_TEXTURE*>(wparam);
        return 0;
    case 20004:
        selected = wparam != 0;
        return 0;
    default:
        // The base class still handles the message, but its result is dropped and the caller gets
        // 0.
        ZPWNDSTD::WindowProc(message, wparam, lparam);
        return 0;
    }
}
