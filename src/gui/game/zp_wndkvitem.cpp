// The item slot: its item, frames, glow and caption band.

#include "gui/game/zp_wndkvitem.h"

#include "Headers/igui.h"
#include "game/units/gmMRVItemDatabase.h"
#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_resource_strings.h"

#include <strings.h>

namespace {

// Draws an item slot and keeps the state behind it. Message 46000 hands a uid to SetItem, which
// resolves the item, loads its icon and stores its uid, while the other handled messages mostly
// set flags or the caption that the next WNDMSG_DRAW shows. Draw paints in layers, each over the
// last: the base window, icon and card frame, glow, then the caption on the band laid out by
// CaptionBand. Textures and font loaded by the constructor are reused by each draw, so drawing
// loads nothing.
ZPWND* CreateItemSlot()
{
    return new ZPWNDKVITEM;
}
const WindowClassRegistrar s_itemSlotRegistrar("zpwndkvitem", CreateItemSlot);

const float kItemSlotWholeUV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
constexpr int32_t kItemTypeRune = 10;

GENERAL_TEXTURE* LoadItemSlotTexture(const char* name)
{
    return g_graphics && name && *name ? g_graphics->LoadTexture(name, nullptr, false, false) : nullptr;
}

// Takes the pointer by reference so the caller's field is nulled too, which makes a second drop
// harmless.
void DropItemSlotTexture(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

bool Inside(const RECT& r, const POINT& p)
{
    // All four edges count as inside, so a point at x == right still hits.
    return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

} // namespace

ZPWNDKVITEM::ZPWNDKVITEM()
{
    if (!g_graphics)
        return;
    glowTexture = LoadItemSlotTexture("Resources\\Interface\\cursor_glow.t");
    glowTechnique = g_graphics->FindTechnique("interface_kv_glow_item");
    cardFrame = LoadItemSlotTexture(GetResourceString("icon_border_card"));
    cardFrameSelected = LoadItemSlotTexture(GetResourceString("icon_border_card_select"));
    iconTechnique = g_graphics->FindTechnique("mrv_icon_clamp");
    labelFont = g_graphics->CreateFont("Linotype_20_bold");
    labelBackTexture = LoadItemSlotTexture("resources\\interface\\panels\\panel_common_title_short.t");
    elements[0].image = LoadItemSlotTexture("resources\\Interface\\Icons\\background_item.t");
}

ZPWNDKVITEM::~ZPWNDKVITEM()
{
    DropItemSlotTexture(glowTexture);
    DropItemSlotTexture(cardFrame);
    DropItemSlotTexture(cardFrameSelected);
    DropItemSlotTexture(icon);
    DropItemSlotTexture(labelBackTexture);
    // The font can only be handed back through g_graphics, so this step is skipped once the
    // graphics object is gone.
    if (labelFont && g_graphics)
        g_graphics->ReleaseFont(labelFont);
    labelFont = nullptr;
}

void ZPWNDKVITEM::SetItem(const ZPUID* uid)
{
    if (!uid)
    {
        itemUid = ZPUID();
        return;
    }
    // A uid that resolves to no object leaves the slot as it was.
    const MRVITEM* item = static_cast<const MRVITEM*>(uid->GetObject());
    if (!item)
        return;
    // The old icon is released first because the next line overwrites the only pointer to it.
    DropItemSlotTexture(icon);
    icon = LoadItemSlotTexture(item->icon.GetText());
    // A rune turns its icon on by itself; other types leave showIcon alone and rely on message
    // 10200.
    if (item->type == kItemTypeRune)
        showIcon = 1;
    itemUid = item->uid;
}

// Lays the band out from right to left. With the window 100 wide, client right and bottom at 100,
// w 50 and h 20: p is 4, the band runs from 78 to 106, e is 14, the right cap spans 86 to 100, the
// middle 32 to 86, the left cap 18 to 32, and the text starts at 34, 82.
ZPWNDKVITEM::Band ZPWNDKVITEM::CaptionBand(int32_t w, int32_t h) const
{
    const RECT& c = clientRect;
    const int32_t width = windowRect.right - windowRect.left;
    // Padding grows by 2 for each started 64 units of width: 64 gives 2, 65 gives 4.
    const int32_t p = 2 * ((width + 63) / 64);
    Band band;
    const int32_t top = c.bottom - h - 2, bottom = c.bottom + 6;
    const int32_t e = (bottom - top) / 2;
    int32_t x = c.right;
    if (width > 64)
    {
        band.rightCap = true;
        band.right = RECT{c.right - e, top, c.right, bottom};
        x = c.right - e;
    }
    band.middle = RECT{x - w - p, top, x, bottom};
    band.left = RECT{x - w - p - e, top, x - w - p, bottom};
    // Above a width of 64 both branches give the same position; at 64 or less, the one without a
    // texture starts the text e further left.
    band.textX = labelBackTexture ? x - w - p + 2 : c.right - e - w - p + 2;
    band.textY = top + ((bottom - top - h) >> 1);
    return band;
}

intptr_t ZPWNDKVITEM::Draw(intptr_t wparam, intptr_t lparam)
{
    const RECT client = clientRect;
    POINT cursor{};
    if (g_gui)
        g_gui->GetCursorPos(&cursor);
    // The time advances on every draw, hovered or not, so the glow does not restart when the
    // cursor returns.
    glowTime += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    const intptr_t result = ZPWNDSTD::WindowProc(WNDMSG_DRAW, wparam, lparam);
    const RECT clip = customDrawRectOn ? customDrawRect : windowRect;
    if (showIcon)
    {
        g_graphics->ClipRectPush(clip);
        if (fade > 0.0f)
            g_graphics->SetGrayscale(true, fade);
        if (icon)
        {
            // BeginTechnique's result is kept for the matching EndTechnique and as the starting
            // handle of the next draw.
            iconTechnique = g_graphics->BeginTechnique(nullptr, iconTechnique);
            g_graphics->SetTexture(icon, 0);
            g_graphics->DrawTexturedRect(clientRect, backColour, kItemSlotWholeUV);
            g_graphics->EndTechnique(nullptr, iconTechnique);
        }
        if (!noFrame)
        {
            iconTechnique = g_graphics->BeginTechnique(nullptr, iconTechnique);
            g_graphics->SetTexture(selected ? cardFrameSelected : cardFrame, 0);
            g_graphics->DrawTexturedRect(clientRect, 0xFFFFFFFFu, kItemSlotWholeUV);
            g_graphics->EndTechnique(nullptr, iconTechnique);
        }
        // Grayscale is a setting of the shared graphics object, so it has to be switched off again
        // before anything else is drawn.
        if (fade > 0.0f)
            g_graphics->SetGrayscale(false, 1.0f);
        g_graphics->ClipRectPop();
    }
    if (Inside(clientRect, cursor) && !disabled)
    {
        g_graphics->SetTexture(glowTexture, 1);
        glowTechnique = g_graphics->BeginTechnique(nullptr, glowTechnique);
        const float s = glowSpeed * glowTime;
        // The first set covers the whole icon area, the second a window 0.2 wide that slides with
        // time: at glowTime 2 and speed -0.15 it spans -0.3 to -0.1.
        const float sets[2][4] = {{0.0f, 0.0f, 1.0f, 1.0f}, {s, 0.0f, s + 0.2f, 0.2f}};
        g_graphics->DrawTexturedRectUV(clientRect, 0xFFFFFFFFu, sets, 2);
        g_graphics->EndTechnique(nullptr, glowTechnique);
    }
    const bool dragged = g_gui && g_gui->IsDraggedWindowByIndex(index);
    // A caption of one space counts as empty, so no band appears for it.
    if (!dragged && !label.IsEmpty() && strcasecmp(label.GetText(), " ") != 0)
    {
        const int32_t h = labelFont ? int32_t(labelFont->GetLineHeight()) : 0;
        const int32_t w = labelFont ? int32_t(labelFont->GetTextWidth(label.GetText())) : 0;
        const Band band = CaptionBand(w, h);
        // The band reaches 6 units below the client area, and a long caption can run past the left
        // edge; the clip cuts both off.
        g_graphics->ClipRectPush(clip);
        const int32_t technique = g_graphics->BeginTechnique("InterfaceTex", -1);
        if (labelBackTexture)
        {
            g_graphics->SetTexture(labelBackTexture, 0);
            const float rightUV[4] = {0.9f, 0.0f, 1.0f, 1.0f};
            const float middleUV[4] = {0.1f, 0.0f, 0.9f, 1.0f};
            const float leftUV[4] = {0.0f, 0.0f, 0.1f, 1.0f};
            // Without a right cap CaptionBand has already run the middle piece up to the client's
            // right edge.
            if (band.rightCap)
                g_graphics->DrawTexturedRect(band.right, 0xFFFFFFFFu, rightUV);
            g_graphics->DrawTexturedRect(band.middle, 0xFFFFFFFFu, middleUV);
            g_graphics->DrawTexturedRect(band.left, 0xFFFFFFFFu, leftUV);
        }
        g_graphics->SetTexture(nullptr, 0);
        g_graphics->EndTechnique("InterfaceTex", technique);
        if (labelFont)
            g_graphics->SetCurrentFont(labelFont);
        g_graphics->DebugPrint(band.textX, band.textY, 0xFF000000u, "%s", label.GetText());
        g_graphics->ClipRectPop();
    }
    clientRect = client;
    return result;
}

intptr_t ZPWNDKVITEM::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        // Draw uses g_graphics unchecked, so this test must stay ahead of it.
        if (!shown || !g_graphics)
            return 0;
        return Draw(wparam, lparam);
    case 7:
        return 0;
    // The callback hears of it first, then the listener, and the base class last.
    case 111:
        if (callback)
            callback(index, 111, wparam, lparam);
        if (listener)
            listener->OnWindowMessage(index, 111, wparam, lparam);
        break;
    case 140:
        selected = wparam != 0;
        break;
    case 141:
        noFrame = wparam != 0;
        break;
    case 10200:
        showIcon = 1;
        return 1;
    case 10600:
        label = wparam ? reinterpret_cast<const char*>(wparam) : "";
        return 0;
    case 46000:
        SetItem(reinterpret_cast<const ZPUID*>(wparam));
        break;
    default:
        break;
    }
    return ZPWNDSTD::WindowProc(message, wparam, lparam);
}
