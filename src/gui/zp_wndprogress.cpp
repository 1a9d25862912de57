// The progress bar and the option grid: their settings, the grid's presses
// and both drawings.

#include "gui/zp_wndprogress.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"

#include <algorithm>
#include <cmath>

namespace {

// The two factories let the registrars below build either window from its class name; each call
// hands back a new window owned by whoever asked for it.
ZPWND* CreateProgress()
{
    return new ZPWNDPROGRESS;
}
ZPWND* CreateOptionGrid()
{
    return new ZPWNDRADIOBUTTON;
}
// These are namespace-scope objects, so their constructors run during static initialisation, and
// the class names are passed on without any explicit call from here.
const WindowClassRegistrar s_progress("progress", CreateProgress);
const WindowClassRegistrar s_optionGrid("radiobutton", CreateOptionGrid);

// Takes the slot by reference and nulls it, so a second call on the same slot does nothing. Both
// destructors and LoadTexture rely on this.
void ReleaseProgressTexture(GENERAL_TEXTURE*& slot)
{
    if (slot)
        slot->Release();
    slot = nullptr;
}

// The old texture goes first, so a null name simply clears the slot, as does a call made while
// there is no graphics object. The name arrives as a message parameter holding a char pointer.
void LoadTexture(GENERAL_TEXTURE*& slot, intptr_t name)
{
    ReleaseProgressTexture(slot);
    if (name && g_graphics)
        slot = g_graphics->LoadTexture(reinterpret_cast<const char*>(name), nullptr, false, false);
}

// The two bits have opposite senses: 0x2 turns the border on, while 0x4 turns the background off.
// Flags of 0 give a background without a border, 0x6 a border without a background.
void ProgressCreationFlags(ZPWNDSTD& w, intptr_t flags)
{
    w.border = (flags & 0x2) != 0;
    w.stdBackground = (flags & 0x4) == 0;
}

} // namespace

// The extra 1 matches the bar's left edge, which sits one pixel inside the client area. With a
// client from 0 to 200, position 50 and range 200, the fraction is 0.25 and the result 51. A range
// of 0 counts as an empty bar instead of dividing by zero.
int32_t ProgressBarRight(const RECT& client, uint32_t position, uint32_t range)
{
    const float fraction = range ? float(position) / float(range) : 0.0f;
    return client.left + 1 + int32_t(fraction * float(client.right - client.left));
}

// ---------------------------------------------------------------------------
// Progress bar

ZPWNDPROGRESS::ZPWNDPROGRESS()
{
    typeName = "ZPWNDPROGRESS";
    pressed = 0;
    invBorder = 1;
    backColour = 0xFF7F7F7Fu;
}

ZPWNDPROGRESS::~ZPWNDPROGRESS()
{
    ReleaseProgressTexture(barTexture);
}

void ZPWNDPROGRESS::DrawBar()
{
    const RECT& c = clientRect;
    const RECT bar{c.left + 1, c.top + 1, ProgressBarRight(c, position, range), c.bottom - 1};
    g_graphics->ClipRectPush(c);
    if (textFont)
        g_graphics->SetCurrentFont(textFont);
    if (barTexture)
    {
        const float width = float(c.right - c.left);
        // The right texture coordinate follows the filled share of the width, so the image is
        // uncovered as the bar grows, not squeezed into it. A bar from 1 to 51 in a 200 pixel
        // client shows the first quarter.
        const float uv[4] = {0.0f, 0.0f, width > 0.0f ? float(bar.right - bar.left) / width : 0.0f, 1.0f};
        g_graphics->SetTexture(barTexture, 0);
        int32_t handle = g_graphics->BeginTechnique("font", -1);
        g_graphics->DrawTexturedRect(bar, uint32_t(backTint), uv);
        g_graphics->EndTechnique("font", handle);
    }
    else
    {
        g_graphics->SetTexture(nullptr, 0);
        int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
        g_graphics->DrawTexturedRect(bar, 0xFF1F1FFFu, nullptr);
        g_graphics->EndTechnique("diffuse_fill", handle);
    }
    g_graphics->ClipRectPop();
}

intptr_t ZPWNDPROGRESS::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    intptr_t result = 0;
    switch (message)
    {
    case WNDMSG_DRAW:
        if (!shown)
            return 0;
        // The standard drawing has to come first, or it would paint over the bar. Drawing returns
        // directly and is not broadcast.
        StandardProc(message, wparam, lparam);
        if (g_graphics)
            DrawBar();
        return 0;
    case WNDMSG_CREATE:
        ProgressCreationFlags(*this, wparam);
        break;
    case 10:
        modal = (wparam & 0x10) != 0;
        break;
    case 7000:
        // A locked range ignores this message, but 7001 can still move the position. A range of 0
        // becomes 1, which keeps range - 1 from wrapping round. The position is then pulled below
        // the new range: 150 with a range cut to 100 becomes 99.
        if (!rangeLocked)
        {
            range = wparam ? uint32_t(wparam) : 1u;
            position = std::min(position, range - 1);
        }
        break;
    case 7001:
        position = std::min(uint32_t(wparam), range - 1);
        break;
    case 7002:
        result = intptr_t(position);
        break;
    case 7003:
        LoadTexture(barTexture, wparam);
        break;
    case 7004:
        result = intptr_t(range);
        break;
    case 7005:
        rangeLocked = wparam != 0;
        break;
    default:
        return ZPWND::WindowProc(message, wparam, lparam);
    }
    // Handled messages go on to the broadcast with their parameters unchanged, and its outcome
    // does not affect the value returned, which the queries 7002 and 7004 set.
    BroadcastMessage(message, wparam, lparam);
    return result;
}

// ---------------------------------------------------------------------------
// Option grid

ZPWNDRADIOBUTTON::ZPWNDRADIOBUTTON()
{
    typeName = "ZPWNDRADIOBUTTON";
    pressed = 0;
    values.SetSize(1);
    selectedCells.assign(1, {});
    normalCells.assign(1, {});
    if (g_graphics)
        alphaTechnique = g_graphics->FindTechnique("ialpha");
}

ZPWNDRADIOBUTTON::~ZPWNDRADIOBUTTON()
{
    ReleaseProgressTexture(texture);
}

// Options are numbered row by row from the top left. In a 200 by 90 window with 4 columns and 3
// rows, a point 120 across and 40 down falls in column 2, row 1, giving option 6. The result is -1
// outside the window or when it has no area.
int32_t ZPWNDRADIOBUTTON::OptionAt(int32_t x, int32_t y) const
{
    const RECT& w = windowRect;
    const float width = float(w.right - w.left), height = float(w.bottom - w.top);
    if (!IsPointInRect(w, x, y) || width <= 0.0f || height <= 0.0f)
        return -1;
    // The upper limit catches a division that rounds up to the column count at the far edge; the
    // row gets the same treatment.
    const int32_t column = std::min(int32_t(std::floor(float(x - w.left) / (width / float(columns)))), int32_t(columns) - 1);
    const int32_t row = std::min(int32_t(std::floor(float(y - w.top) / (height / float(rows)))), int32_t(rows) - 1);
    return row * int32_t(columns) + column;
}

void ZPWNDRADIOBUTTON::DrawGrid()
{
    // This must be a copy: the loop moves the window itself, and the cell positions and the final
    // restore both need the original rectangle.
    const RECT own = windowRect;
    if (textFont)
        g_graphics->SetCurrentFont(textFont);
    g_graphics->ClipRectPush(own);
    const float cellW = float(own.right - own.left) / float(columns);
    const float cellH = float(own.bottom - own.top) / float(rows);
    for (uint32_t i = 0; i < OptionCount(); ++i)
    {
        const bool isSelected = i == selected;
        invBorder = isSelected ? 1 : 0;
        backColour = isSelected ? 0xFF5F5F5Fu : 0xFF9F9F9Fu;
        // The inverse of OptionAt: with 4 columns, option 6 lands in column 2, row 1. Edges are
        // computed in floating point and truncated only at the end, so neighbours meet without
        // gaps; 3 columns over 100 pixels start with 0 to 33 and 33 to 66.
        const float left = float(own.left) + float(i % columns) * cellW;
        const float top = float(own.top) + float(i / columns) * cellH;
        RECT cell{int32_t(left), int32_t(top), int32_t(left + cellW), int32_t(top + cellH)};
        if (texture)
        {
            // With a texture, the selected cell is shifted one pixel right and down so that it
            // looks pushed in.
            if (isSelected)
                cell = RECT{cell.left + 1, cell.top + 1, cell.right + 1, cell.bottom + 1};
            const std::array<float, 4>& uv = isSelected ? selectedCells[i] : normalCells[i];
            g_graphics->SetTexture(texture, 0);
            // The returned handle is kept and passed in again as the hint for the next cell and
            // the next drawing.
            alphaTechnique = g_graphics->BeginTechnique("ialpha", alphaTechnique);
            g_graphics->DrawTexturedRect(cell, 0xFFFFFFFFu, uv.data());
            g_graphics->EndTechnique("ialpha", alphaTechnique);
            continue;
        }
        // The window takes the cell's place and size for a moment, so the standard drawing paints
        // each cell as a window of its own, using the border and colour set above.
        SetWindowPos(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top, 0);
        StandardProc(WNDMSG_DRAW, 0, 0);
        ZP_FONTX* font = g_graphics->GetCurrentFont();
        if (font && !captions[i].IsEmpty())
        {
            const int32_t tw = int32_t(font->GetTextWidth(captions[i].GetText()));
            const int32_t th = int32_t(font->GetLineHeight());
            int32_t x = cell.left + (cell.right - cell.left - tw) / 2;
            int32_t y = cell.top + (cell.bottom - cell.top - th) / 2;
            // Only the selected caption is truly centred; the others sit two pixels up and left,
            // so a caption seems to sink when chosen.
            if (!isSelected)
            {
                x -= 2;
                y -= 2;
            }
            int32_t handle = g_graphics->BeginTechnique("font", -1);
            font->DrawText(x, y, captions[i].GetText(), uint32_t(fontColour), false, false);
            g_graphics->EndTechnique("font", handle);
        }
    }
    // Without this the window would stay the size of its last cell, and later presses would be
    // tested against that.
    SetWindowPos(own.left, own.top, own.right - own.left, own.bottom - own.top, 0);
    g_graphics->ClipRectPop();
}

intptr_t ZPWNDRADIOBUTTON::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    const uint32_t count = OptionCount();
    switch (message)
    {
    case WNDMSG_DRAW:
        if (shown && g_graphics)
            DrawGrid();
        break;
    case WNDMSG_CREATE:
        ProgressCreationFlags(*this, wparam);
        break;
    case WNDMSG_SETID:
    case WNDMSG_SETSHOWN:
        ZPWND::WindowProc(message, wparam, lparam);
        break;
    case WNDMSG_SETELEMENTIMAGE:
    case WNDMSG_SETELEMENTACTIVEIMAGE:
    case WNDMSG_SETELEMENTDISABLEDIMAGE:
    case WNDMSG_SETELEMENTMOUSEOVERIMAGE:
        // Image messages end in the base class and skip the broadcast below, unlike the id and
        // shown messages above, which get both.
        return ZPWND::WindowProc(message, wparam, lparam);
    case WNDMSG_LBUTTONDOWN:
    {
        int32_t option = OptionAt(int32_t(wparam), int32_t(lparam));
        if (option < 0)
            break;
        selected = uint32_t(option);
        // The callback receives the option's value from 6001, not its index, and runs after the
        // selection has changed. Pressing the option already selected reports it again.
        if (callback)
            callback(index, WNDMSG_CLICKED, values[selected], 0);
        break;
    }
    case 6000:
    {
        // Zero columns or rows become 1, so the cell divisions stay valid. The count is taken
        // again because the one at the top predates the new size. Captions and texture cells are
        // reset, and the selection is clamped: option 5 of a 3 by 2 grid becomes 3 in a 2 by 2
        // one.
        columns = wparam ? uint32_t(wparam) : 1u;
        rows = lparam ? uint32_t(lparam) : 1u;
        const uint32_t n = OptionCount();
        captions.assign(n, CString());
        values.SetSize(n);
        selectedCells.assign(n, {});
        normalCells.assign(n, {});
        selected = std::min(selected, n - 1);
        break;
    }
    case 6001:
    {
        // The high 16 bits name the option and the low 16 its value, so 0x00020005 gives option 2
        // the value 5. A null caption is stored as an empty one.
        const uint32_t option = uint32_t(lparam) >> 16 & 0xFFFFu;
        if (option < count && !captions.empty())
        {
            values[option] = int32_t(lparam & 0xFFFF);
            captions[option] = wparam ? reinterpret_cast<const char*>(wparam) : "";
        }
        break;
    }
    case 6003:
        // Selecting by message does not call the callback; an index outside the grid leaves the
        // selection alone.
        if (uint32_t(wparam) < count)
            selected = uint32_t(wparam);
        break;
    case 6007:
        LoadTexture(texture, wparam);
        break;
    case 6008:
    case 6009:
        if (uint32_t(wparam) < count && lparam)
        {
            // The four floats are copied in the order left, top, right, bottom, so the sender's
            // array need only last for the call. 6008 sets the selected look, 6009 the normal one.
            const float* f = reinterpret_cast<const float*>(lparam);
            auto& cell = (message == 6008 ? selectedCells : normalCells)[size_t(wparam)];
            std::copy(f, f + 4, cell.begin());
        }
        break;
    default:
        break;
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}
