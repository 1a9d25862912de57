// The colour map, the hue strip, their HSV conversions and the colour
// selector dialog.

#include "gui/zp_wndcolor.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "Headers/igui.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Lets the user pick a colour by dragging on a saturation and value map or a hue strip, or by
// typing red, green and blue. The map holds the current colour as hue, saturation and value.
// SelectorCallback joins the parts: a hue or field change goes to the map, and Refresh reads the
// colour back and passes it to the fields, swatch, owner and strip. A drag on the map goes
// straight to the fields, swatch and owner. The indexes of the one open dialog are in s_selector,
// which ShowColorSelectorWindow fills before the other selector functions have any effect.
ZPWND* CreateColourMap()
{
    return new ZPWNDCOLORMAP;
}
ZPWND* CreateHueStrip()
{
    return new ZPWNDCOLORSCROOL;
}
const WindowClassRegistrar s_mapRegistrar("colormap", CreateColourMap);
const WindowClassRegistrar s_stripRegistrar("colorscroll", CreateHueStrip);

constexpr int32_t kStripPairs = 100;
// One row per hue step, with the same colour left and right so that the hue changes only
// downwards. Every strip shares the table.
uint32_t s_strip[kStripPairs][2];
// Set while the strip reports a drag. Refresh sends the colour back within that same call, and
// taking the hue from it would lose the dragged hue to rounding, or altogether for a grey.
bool s_hueUpdating = false;

void WhiteLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    g_graphics->DrawLine(POINT{x0, y0}, POINT{x1, y1}, 0xffffffffu, "diffuse_fill");
}

// The ids must stay consecutive and in this order: BuildDefault gives its parts kMapId + k.
enum : int32_t
{
    kMapId = 1100,
    kStripId = 1101,
    kRedId = 1102,
    kGreenId = 1103,
    kBlueId = 1104,
    kSwatchId = 1105,
};

// The open selector (one at a time).
struct Selector
{
    int32_t window = 0;
    int32_t owner = 0;
    int32_t ownerValue = 0;
    WindowCallback ownerCallback = nullptr;
    int32_t map = 0, strip = 0, red = 0, green = 0, blue = 0, swatch = 0;
    ZPUID uid;
};
Selector s_selector;

intptr_t SelectorCallback(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam);

void Refresh()
{
    if (!g_gui)
        return;
    const uint32_t colour = uint32_t(g_gui->SendMessageByIndex(s_selector.map, 9201, 0, 0));
    SelectorCallback(s_selector.map, 9200, kMapId, intptr_t(colour));
    g_gui->SendMessageByIndex(s_selector.strip, 9200, intptr_t(colour), 0);
    g_gui->SendMessageByIndex(s_selector.swatch, WNDMSG_SETBACKCOLOR, intptr_t(colour), 0);
}

void FillFields(uint32_t colour)
{
    char text[16];
    const int32_t fields[3] = {s_selector.red, s_selector.green, s_selector.blue};
    for (int k = 0; k < 3; ++k)
    {
        // k runs over shifts 16, 8 and 0: 0xFF408020 fills in 64, 128 and 32. A field index of 0
        // means the dialog has no such field.
        std::snprintf(text, sizeof text, "%d", int((colour >> (16 - 8 * k)) & 0xff));
        if (fields[k])
            g_gui->SetTextByIndex(fields[k], text);
    }
}

intptr_t SelectorCallback(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (!g_gui)
        return 0;
    switch (message)
    {
    case 15:
    {
        const char* text = lparam ? reinterpret_cast<const char*>(lparam) : "";
        // Channels hold 0..255: a negative number is 0, as a large one is 255.
        const intptr_t channel = std::clamp<long>(std::strtol(text, nullptr, 10), 0, 255);
        // Blue's message is 8205, out of line with the other two, and must match the case in the
        // map's WindowProc; 0 means the text came from some other window.
        const uint32_t forId = wparam == kRedId ? 9203 : wparam == kGreenId ? 9204 : wparam == kBlueId ? 8205 : 0;
        if (forId == 0)
            return 0;
        g_gui->SendMessageByIndex(s_selector.map, forId, channel, 0);
        Refresh();
        return 0;
    }
    case 9202:
        g_gui->SendMessageByIndex(s_selector.map, 9202, lparam, 0);
        Refresh();
        return 0;
    case 9200:
    {
        const uint32_t colour = uint32_t(lparam);
        FillFields(colour);
        g_gui->SendMessageByIndex(s_selector.swatch, WNDMSG_SETBACKCOLOR, intptr_t(colour), 0);
        WindowCallback tell = g_gui->GetCallbackByIndex(s_selector.owner);
        if (!tell)
            tell = s_selector.ownerCallback;
        if (tell)
            tell(s_selector.owner, 9200, s_selector.ownerValue, intptr_t(colour));
        return 0;
    }
    case WNDMSG_DESTROY:
        if (index == s_selector.window)
            s_selector = Selector{};
        return 0;
    default:
        (void)index;
        return 0;
    }
}

void BuildDefault(uint32_t colour)
{
    const int32_t w = g_gui->CreateWindow("zpwndstd", "Color Selector", 0x3b, 0, 0, 290, 356, 0);
    s_selector.window = w;
    s_selector.map = g_gui->CreateWindow("colormap", "", 0x2, 2, 2, 260, 260, w);
    s_selector.strip = g_gui->CreateWindow("colorscroll", "", 0x2, 266, 2, 16, 260, w);
    s_selector.red = g_gui->CreateWindow("edit", "", 0, 2, 264, 90, 20, w);
    s_selector.green = g_gui->CreateWindow("edit", "", 0, 97, 264, 90, 20, w);
    s_selector.blue = g_gui->CreateWindow("edit", "", 0, 192, 264, 90, 20, w);
    s_selector.swatch = g_gui->CreateWindow("zpwndstd", "", 0x202, 2, 288, 282, 40, w);
    const int32_t parts[6] = {s_selector.map, s_selector.strip, s_selector.red,
                              s_selector.green, s_selector.blue, s_selector.swatch};
    for (int k = 0; k < 6; ++k)
        g_gui->SendMessageByIndex(parts[k], WNDMSG_SETID, kMapId + k, 0);
    g_gui->SetCallbackByIndex(w, SelectorCallback, 1);
    g_gui->SendMessageByIndex(s_selector.swatch, WNDMSG_SETBACKCOLOR, intptr_t(colour), 0);
}

// Returns false before touching s_selector, so that the caller can fall back to BuildDefault. The
// first window made is taken as the dialog, and parts are matched by id; a part the layout lacks
// keeps index 0.
bool BuildFromFile(const char* file, uint32_t colour)
{
    GuiIndexes made;
    if (!g_gui->LoadLayoutFile(file, &made, SelectorCallback, 0, 0) || made.GetCount() == 0)
        return false;
    s_selector.window = made[0];
    for (uint32_t i = 0; i < made.GetCount(); ++i)
    {
        ZPWND* part = g_gui->GetWindowPtrByIndex(made[i]);
        if (!part)
            continue;
        const int32_t id = part->id;
        int32_t* slot = id == kMapId     ? &s_selector.map
                        : id == kStripId ? &s_selector.strip
                        : id == kRedId   ? &s_selector.red
                        : id == kGreenId ? &s_selector.green
                        : id == kBlueId  ? &s_selector.blue
                        : id == kSwatchId ? &s_selector.swatch
                                          : nullptr;
        if (!slot)
            continue;
        *slot = made[i];
        g_gui->SendMessageByIndex(made[i], WNDMSG_SETID, id, 0);
        g_gui->SetCallbackByIndex(made[i], SelectorCallback, 0);
        if (id == kSwatchId)
            g_gui->SendMessageByIndex(made[i], WNDMSG_SETBACKCOLOR, intptr_t(colour), 0);
    }
    return true;
}

} // namespace

// Hue comes out in 0 to 360, saturation and value in 0 to 100. 0xFFFF8000 has red as its largest
// channel: (0.502 - 0) / 1 * 60 gives hue 30.1, with saturation and value 100.
HsvColour RgbToHsv(uint32_t argb)
{
    const float r = float((argb >> 16) & 0xff) / 255.0f;
    const float g = float((argb >> 8) & 0xff) / 255.0f;
    const float b = float(argb & 0xff) / 255.0f;
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    HsvColour out;
    out.v = mx * 100.0f;
    out.s = mx > 0.0f ? (mx - mn) / mx * 100.0f : 0.0f;
    // A grey has no spread between its channels, so the hue formula would divide by zero.
    if (out.s == 0.0f)
        return out;
    const float d = mx - mn;
    float h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    h *= 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    out.h = h;
    return out;
}

// The whole part of hue / 60 picks which channels get the maximum v, the minimum p and the value
// in between, q or t. Hue 120, saturation 50, value 100: sector 2, f 0, p and t 0.5, which packs
// to 0xFF7FFF7F. Alpha is always 255.
uint32_t HsvToRgb(const HsvColour& hsv)
{
    const float v = hsv.v / 100.0f, s = hsv.s / 100.0f;
    auto pack = [](float r, float g, float b) {
        // Truncated, past the float noise of a channel that went to HSV and
        // back (64 would come back as 63.99998 and truncate to 63).
        auto channel = [](float c) {
            return std::min(uint32_t(double(std::clamp(c, 0.0f, 1.0f)) * 255.0 + 1e-3), 255u);
        };
        return 0xff000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
    };
    if (s == 0.0f)
        return pack(v, v, v);
    // 360 is the same red as 0; left alone it would reach the default case with f 0 and come out
    // magenta.
    float h = hsv.h >= 360.0f ? 0.0f : hsv.h;
    h /= 60.0f;
    const int sector = int(std::floor(h));
    const float f = h - float(sector);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    switch (sector)
    {
    case 0: return pack(v, t, p);
    case 1: return pack(q, v, p);
    case 2: return pack(p, v, t);
    case 3: return pack(p, q, v);
    case 4: return pack(t, p, v);
    default: return pack(v, p, q);
    }
}

ZPWNDCOLORMAP::ZPWNDCOLORMAP()
{
    typeName = "ZPWNDCOLORMAP";
    invBorder = 1;
    hoverTracking = 1;
    highlighted = 0;
    backColour = 0xffdfdfdfu;
}

// Goes through RGB and back, so changing one channel can move hue, saturation and value together.
// Shift 8 with channel 64 turns white into 0xFFFF40FF. Only the low 8 bits of the channel count.
void ZPWNDCOLORMAP::ReplaceChannel(int shift, intptr_t channel)
{
    uint32_t colour = HsvToRgb(HsvColour{hue, saturation, value});
    colour = (colour & ~(0xffu << shift)) | ((uint32_t(channel) & 0xffu) << shift);
    const HsvColour back = RgbToHsv(colour);
    hue = back.h;
    saturation = back.s;
    value = back.v;
}

void ZPWNDCOLORMAP::Draw()
{
    if (!g_graphics || !shown)
        return;
    const RECT c = clientRect;
    // 32 points a side make 31 cells. Saturation runs from 0 to 96.875 rightwards and value from
    // 100 down to 3.125.
    static uint32_t grid[32 * 32];
    for (int r = 0; r < 32; ++r)
        for (int col = 0; col < 32; ++col)
            grid[r * 32 + col] = HsvToRgb(HsvColour{hue, float(col) * 0.03125f * 100.0f, 100.0f - float(r) * 3.125f});
    g_graphics->DrawColourGrid(c, 31, 31, grid);
    // The cross marks the chosen point and leaves its middle open, so the colour there stays
    // visible. In a client 260 wide, saturation 50 puts it 130 from the left.
    const int32_t x = c.left + int32_t(float(c.right - c.left) * saturation / 100.0f);
    const int32_t y = c.bottom - int32_t(float(c.bottom - c.top) * value / 100.0f);
    WhiteLine(x + 2, y, x + 7, y);
    WhiteLine(x - 2, y, x - 7, y);
    WhiteLine(x, y + 2, x, y + 7);
    WhiteLine(x, y - 2, x, y - 7);
}

intptr_t ZPWNDCOLORMAP::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    intptr_t result = 0;
    switch (message)
    {
    case WNDMSG_DRAW:
        DrawFrame(wparam, lparam);
        Draw();
        break;
    case WNDMSG_CREATE:
    case WNDMSG_SETID:
    case WNDMSG_SETSHOWN:
        return StandardProc(message, wparam, lparam);
    case WNDMSG_LBUTTONDOWN:
        highlighted = IsPointInRect(windowRect, int32_t(wparam), int32_t(lparam));
        break;
    case WNDMSG_MOUSEMOVE:
    {
        const RECT c = clientRect;
        const int32_t x = int32_t(wparam), y = int32_t(lparam);
        // Moves outside the window are ignored without ending the drag, and the size tests keep
        // the divisions below from zero. In a 260 x 260 client, a point 130 right and 65 down
        // gives saturation 50 and value 75.
        if (highlighted && IsPointInRect(windowRect, x, y) && c.right > c.left && c.bottom > c.top)
        {
            value = 100.0f - float(y - c.top) * 100.0f / float(c.bottom - c.top);
            saturation = float(x - c.left) * 100.0f / float(c.right - c.left);
            value = std::clamp(value, 0.0f, 100.0f);
            saturation = std::clamp(saturation, 0.0f, 100.0f);
            if (callback)
                callback(index, 9200, id, intptr_t(HsvToRgb(HsvColour{hue, saturation, value})));
        }
        break;
    }
    case WNDMSG_LBUTTONUP:
        highlighted = 0;
        break;
    case 8205:
        ReplaceChannel(0, wparam);
        break;
    case 9200:
    {
        // Colours set by message do not call the callback, so the selector can send them without
        // starting a loop.
        const HsvColour c = RgbToHsv(uint32_t(wparam));
        hue = c.h;
        saturation = c.s;
        value = c.v;
        break;
    }
    case 9201:
        result = intptr_t(HsvToRgb(HsvColour{hue, saturation, value}));
        break;
    case 9202:
        if (wparam)
            hue = *reinterpret_cast<const float*>(wparam);
        break;
    case 9203:
        ReplaceChannel(16, wparam);
        break;
    case 9204:
        ReplaceChannel(8, wparam);
        break;
    default:
        return StandardProc(message, wparam, lparam);
    }
    BroadcastMessage(message, wparam, lparam);
    return result;
}

ZPWNDCOLORSCROOL::ZPWNDCOLORSCROOL()
{
    typeName = "ZPWNDCOLORSCROOL";
    invBorder = 1;
    hoverTracking = 1;
    highlighted = 0;
    backColour = 0xffdfdfdfu;
    // Row 0 is hue 360 at the top and row 99 is hue 3.6, the same direction Draw and the mouse
    // code use.
    for (int32_t i = 0; i < kStripPairs; ++i)
        s_strip[i][0] = s_strip[i][1] = HsvToRgb(HsvColour{360.0f - float(i) * 0.01f * 360.0f, 100.0f, 100.0f});
}

void ZPWNDCOLORSCROOL::Draw()
{
    if (!g_graphics || !shown)
        return;
    const RECT c = clientRect;
    g_graphics->DrawColourGrid(c, 1, kStripPairs - 1, &s_strip[0][0]);
    const int32_t y = c.bottom - int32_t(float(c.bottom - c.top) * hue / 360.0f);
    WhiteLine(c.left, y, c.right, y);
}

intptr_t ZPWNDCOLORSCROOL::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
        DrawFrame(wparam, lparam);
        Draw();
        break;
    case WNDMSG_LBUTTONDOWN:
        highlighted = IsPointInRect(clientRect, int32_t(wparam), int32_t(lparam));
        break;
    case WNDMSG_LBUTTONUP:
        highlighted = 0;
        break;
    case WNDMSG_MOUSEMOVE:
    {
        const RECT c = clientRect;
        // Unlike the map, the strip follows a drag beyond its edges, and the clamp holds the hue
        // at the end it passed. Halfway down gives 180.
        if (highlighted && c.bottom > c.top)
        {
            hue = 360.0f - float(int32_t(lparam) - c.top) / float(c.bottom - c.top) * 360.0f;
            hue = std::clamp(hue, 0.0f, 360.0f);
            s_hueUpdating = true;
            if (callback)
                callback(index, 9202, id, reinterpret_cast<intptr_t>(&hue));
            s_hueUpdating = false;
        }
        break;
    }
    case 9200:
        if (!s_hueUpdating)
            hue = RgbToHsv(uint32_t(wparam)).h;
        break;
    default:
        return StandardProc(message, wparam, lparam);
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}

int32_t ShowColorSelectorWindow(int32_t owner, int32_t ownerValue, uint32_t colour, WindowCallback callback,
                                const char* layoutFile)
{
    if (!g_gui)
        return 0;
    // By uid: a closed selector's index may belong to another window by now.
    if (s_selector.window && g_gui->GetWindowPtr(&s_selector.uid))
        g_gui->DestroyWindow(&s_selector.uid);
    // Cleared only after the old dialog is destroyed, which needs the uid kept here, and before
    // building, because the builders fill in only the parts they create.
    s_selector = Selector{};
    s_selector.owner = owner;
    s_selector.ownerValue = ownerValue;
    s_selector.ownerCallback = callback;
    if (!layoutFile || !BuildFromFile(layoutFile, colour))
        BuildDefault(colour);
    if (ZPWND* w = g_gui->GetWindowPtrByIndex(s_selector.window))
        s_selector.uid = w->uid;
    g_gui->SendMessageByIndex(s_selector.window, WNDMSG_SETHOVERTRACKING, 1, 0);
    g_gui->SendMessageByIndex(s_selector.map, 9200, intptr_t(colour), 0);
    g_gui->SendMessageByIndex(s_selector.strip, 9200, intptr_t(colour), 0);
    FillFields(colour);
    return s_selector.window;
}

// Sends all three channels before Refresh, so that the owner is told of the finished colour and
// not of the steps between. Does nothing when no selector is open.
void SetSelectorColour(uint32_t colour)
{
    if (!g_gui || !s_selector.window || !g_gui->GetWindowPtr(&s_selector.uid))
        return;
    g_gui->SendMessageByIndex(s_selector.map, 9203, intptr_t((colour >> 16) & 0xff), 0);
    g_gui->SendMessageByIndex(s_selector.map, 9204, intptr_t((colour >> 8) & 0xff), 0);
    g_gui->SendMessageByIndex(s_selector.map, 8205, intptr_t(colour & 0xff), 0);
    Refresh();
}

// Returns 0 once the dialog is closed, even if its old index is in use again.
int32_t GetColorSelectorIndex()
{
    return g_gui && s_selector.window && g_gui->GetWindowPtr(&s_selector.uid) ? s_selector.window : 0;
}
