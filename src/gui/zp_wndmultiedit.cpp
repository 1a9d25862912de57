// The multi-line text edit: wrapped layout with one box per character, the
// caret by character, line and point, scrolling, typing and drawing.

#include "gui/zp_wndmultiedit.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndedit.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Edits a wrapped block of text in place. Each change of text or width goes through Layout, which
// rebuilds one box per character, and then through SetCaret or CheckCaret, which place the caret
// by those boxes and adjust the scroll offset. Keys, typed characters and clicks act on the same
// caret index, and Draw uses the same origin and scroll, so the caret bar lines up with the text.
// The callback hears of typed codes and of the end of editing.
ZPWND* CreateMultiEdit()
{
    return new zpwndmultitextedit;
}
const WindowClassRegistrar s_multiEditRegistrar("textedit", CreateMultiEdit);

// Also makes the window's font the current one in g_graphics, so measuring and drawing after this
// call use it. The result is null without graphics, and callers check for that.
ZP_FONTX* MultiEditFontOf(const ZPWND& window)
{
    if (!g_graphics)
        return nullptr;
    if (window.textFont)
        g_graphics->SetCurrentFont(window.textFont);
    return g_graphics->GetCurrentFont();
}

int32_t Round(float v)
{
    return int32_t(std::lround(v));
}

} // namespace

zpwndmultitextedit::zpwndmultitextedit()
{
    typeName = "zpwndmultitextedit";
    highlighted = 0;
    invBorder = 1;
    backColour = 0xffdfdfdfu;
    hoverTracking = 1;
}

RECT zpwndmultitextedit::Area() const
{
    return useWindowRect ? windowRect : clientRect;
}

POINT zpwndmultitextedit::Origin() const
{
    const RECT area = Area();
    return POINT{area.left + textOffsetX, area.top + textOffsetRect[1]};
}

int32_t zpwndmultitextedit::LineHeight() const
{
    ZP_FONTX* font = MultiEditFontOf(*this);
    return font ? int32_t(font->GetLineHeight()) : lineHeight;
}

// The caret counts characters, not bytes. This is its upper limit, and it differs from the byte
// length once a character takes several bytes.
int32_t zpwndmultitextedit::CharCount() const
{
    return int32_t(FontCountChars(text.GetText()));
}

// Run this after a change of text or width and before placing the caret, because CaretBox reads
// the boxes. The text is laid out from 0, 0, so the boxes are relative to the text origin and
// don't depend on scrolling. Without a font the old boxes stay.
void zpwndmultitextedit::Layout()
{
    ZP_FONTX* font = MultiEditFontOf(*this);
    if (!font)
        return;
    boxes.RemoveAll();
    if (text.IsEmpty())
        return;
    const RECT area = Area();
    int32_t batch = g_graphics->NewFontBuffer();
    font->LayoutText(0, 0, text.GetText(), area.right - area.left, firstLineIndent, blockMode, textColour, false,
                     batch, nullptr, nullptr, nullptr, &boxes);
    // Just the boxes are kept from this pass; Draw lays the text out again for itself, so the
    // buffer can go at once.
    if (batch >= 0)
        g_graphics->ReleaseFontBuffer(batch);
}

// Position 0 is the left edge of the first box, and position i the right edge of box i - 1. With 5
// boxes, position 7 is clamped to the right edge of box 4. With no boxes the caret stands at the
// origin, one line high.
RECT zpwndmultitextedit::CaretBox(int32_t i) const
{
    const int32_t count = int32_t(boxes.GetCount());
    if (count == 0)
        return RECT{0, 0, 0, LineHeight()};
    const FontGlyphQuad& box = i <= 0 ? boxes[0] : boxes[uint32_t(std::min(i, count) - 1)];
    const int32_t x = Round(i <= 0 ? box.rect[0] : box.rect[2]);
    return RECT{x, Round(box.rect[1]), x, Round(box.rect[3])};
}

// The scroll offset is added to box positions, so it turns negative further down the text. In an
// area 100 high, a caret at 120 to 140 sets scroll to -40 and lands at 80 to 100. A caret already
// in view leaves scroll alone.
void zpwndmultitextedit::CheckCaret()
{
    caretBox = CaretBox(caret);
    const RECT area = Area();
    const int32_t height = area.bottom - area.top;
    if (caretBox.top + scroll < 0)
        scroll = -caretBox.top;
    else if (caretBox.bottom + scroll > height)
        scroll = height - caretBox.bottom;
}

void zpwndmultitextedit::SetCaret(int32_t position)
{
    caret = std::clamp(position, 0, CharCount());
    // Restarting the blink makes the caret visible right after a move.
    blinkTimer = 0.0f;
    CheckCaret();
}

void zpwndmultitextedit::CaretToPoint(int32_t x, int32_t y)
{
    const RECT area = Area();
    const POINT origin = Origin();
    const int32_t best = EditCaretNearPoint(
        int32_t(boxes.GetCount()), [this](int32_t i) { return CaretBox(i); }, x - area.left,
        y - origin.y - scroll);
    SetCaret(best < 0 ? CharCount() : best);
}

// Puts the caret at the end and lets CheckCaret scroll down from the top as far as needed.
// Clearing typing keeps a text set this way from causing a commit notice later.
void zpwndmultitextedit::SetText(const char* newText)
{
    ZPWND::SetText(newText);
    caret = CharCount();
    scroll = 0;
    typing = 0;
    Layout();
    CheckCaret();
}

void zpwndmultitextedit::SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    ZPWNDSTD::SetWindowPos(x, y, width, height, repaint);
    // A new width moves the line breaks, so the boxes must be rebuilt before the caret is brought
    // into view.
    Layout();
    CheckCaret();
}

void zpwndmultitextedit::Notify41(intptr_t code)
{
    if (callback)
        callback(index, WNDMSG_CHAR, id, code);
    if (listener)
        listener->OnWindowMessage(index, WNDMSG_CHAR, id, code);
}

void zpwndmultitextedit::KeyDown(intptr_t key)
{
    switch (key)
    {
    case 0x23:
        SetCaret(CharCount());
        break;
    case 0x24:
        SetCaret(0);
        break;
    case 0x25:
        SetCaret(caret - 1);
        break;
    case 0x27:
        SetCaret(caret + 1);
        break;
    case 0x26:
    case 0x28:
    {
        // Up and down aim half a line beyond the caret box, into the neighbouring line. With lines
        // of 20 and a caret at 40 to 60, up looks at 30 and down at 70. Area().left is added
        // because CaretToPoint subtracts it again.
        const RECT c = CaretBox(caret);
        const int32_t half = LineHeight() / 2;
        const POINT origin = Origin();
        const int32_t y = origin.y + scroll + (key == 0x26 ? c.top - half : c.bottom + half);
        CaretToPoint(c.left + Area().left, y);
        break;
    }
    case 0x2e:
    {
        if (caret >= CharCount())
            break;
        // The base SetText is called because the override would move the caret to the end, reset
        // the scroll and clear typing.
        ZPWND::SetText(EditEraseChar(text.GetText(), caret).c_str());
        typing = 1;
        Layout();
        SetCaret(caret);
        if (callback)
            callback(index, WNDMSG_CHAR, id, 46);
        break;
    }
    default:
        break;
    }
}

void zpwndmultitextedit::Character(uint32_t code)
{
    switch (code)
    {
    case 0x03:
        ZP_CPU::SetClipboardText(text.GetText());
        return;
    case 0x08:
    {
        if (caret <= 0)
            return;
        ZPWND::SetText(EditEraseChar(text.GetText(), caret - 1).c_str());
        typing = 1;
        Layout();
        SetCaret(caret - 1);
        if (callback)
            callback(index, WNDMSG_CHAR, id, 8);
        return;
    }
    case 0x0d:
        // Both highlight flags are cleared together, so the check at the top of WindowProc sees no
        // lost highlight and sends no second notice after the one below.
        highlighted = 0;
        m_wasHighlighted = 0;
        typing = 0;
        if (callback)
            callback(index, 15, id, reinterpret_cast<intptr_t>(text.GetText()));
        return;
    case 0x16:
    {
        CString clip;
        if (ZP_CPU::GetClipboardText(clip))
            SetText(EditPasteText(clip.GetText(), -1).c_str());
        return;
    }
    default:
        break;
    }
    ZP_FONTX* font = MultiEditFontOf(*this);
    const std::string bytes = EncodeTypedChar(code);
    // Control codes and characters without a width in the font are not inserted, but Notify41
    // below still reports them.
    if (code > 31 && font && !bytes.empty() && font->GetCharAdvance(FontDecodeChar(bytes.c_str())) > 0)
    {
        ZPWND::SetText(EditInsertChar(text.GetText(), caret, bytes).c_str());
        typing = 1;
        Layout();
        SetCaret(caret + 1);
    }
    Notify41(intptr_t(code));
}

void zpwndmultitextedit::Draw()
{
    if (!g_graphics || !shown)
        return;
    ZP_FONTX* font = MultiEditFontOf(*this);
    if (!font)
        return;
    // The timer runs up to 1 and starts over; the caret is drawn during the first half of each
    // round.
    blinkTimer += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    if (blinkTimer >= 1.0f)
        blinkTimer = 0.0f;
    const RECT area = Area();
    const POINT origin = Origin();
    g_graphics->ClipRectPush(area);
    if (!text.IsEmpty())
    {
        int32_t handle = g_graphics->BeginTechnique("font", -1);
        font->DrawTextBox(origin.x, origin.y + scroll, text.GetText(), area.right - area.left, firstLineIndent,
                          blockMode, textColour, false, true, nullptr);
        g_graphics->EndTechnique("font", handle);
    }
    if (highlighted && blinkTimer < 0.5f)
    {
        const RECT c = CaretBox(caret);
        RECT bar{origin.x + c.left - 1, origin.y + scroll + c.top, origin.x + c.left, origin.y + scroll + c.bottom};
        const GLOBALSETTINGS& params = g_graphics->GetRenderParamsRef();
        if (params.guiScaling)
            bar = SnapCaret(bar, params.guiScaleX, params.guiScaleY);
        g_graphics->SetTexture(nullptr, 0);
        int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
        g_graphics->DrawTexturedRect(bar, textColour, nullptr);
        g_graphics->EndTechnique("diffuse_fill", handle);
    }
    g_graphics->ClipRectPop();
}

intptr_t zpwndmultitextedit::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message != WNDMSG_DESTROY)
    {
        // The highlight is compared with its value at the previous message, so a loss is noticed
        // on the next message, whatever caused it. This notice carries 0 where Enter passes the
        // text pointer.
        if (m_wasHighlighted && !highlighted && typing)
        {
            typing = 0;
            if (callback)
                callback(index, 15, id, 0);
        }
        m_wasHighlighted = highlighted;
    }
    switch (message)
    {
    case WNDMSG_DRAW:
        DrawFrame(wparam, lparam);
        Draw();
        break;
    case WNDMSG_KEYDOWN:
        if (highlighted)
            KeyDown(wparam);
        break;
    case 13:
        highlighted = wparam != 1;
        break;
    case WNDMSG_CHAR:
        if (highlighted)
            Character(uint32_t(wparam));
        break;
    case 67:
        textColour = uint32_t(wparam);
        break;
    case WNDMSG_LBUTTONDOWN:
        if (callback)
            callback(index, WNDMSG_LBUTTONDOWN2, wparam, lparam);
        if (IsPointInRect(Area(), int32_t(wparam), int32_t(lparam)))
        {
            CaretToPoint(int32_t(wparam), int32_t(lparam));
            if (g_gui)
                g_gui->SetFocusByIndex(index);
            highlighted = 1;
        }
        else
        {
            // Focus is dropped just when this edit held the highlight, so a click elsewhere
            // doesn't take it from another window.
            if (highlighted && g_gui)
                g_gui->SetFocusByIndex(-1);
            highlighted = 0;
        }
        break;
    case WNDMSG_MOUSEMOVE:
        if (callback)
            callback(index, WNDMSG_MOUSEMOVE, wparam, lparam);
        break;
    case WNDMSG_LBUTTONUP:
    case WNDMSG_RBUTTONUP:
        if (callback)
            callback(index, WNDMSG_LBUTTONUP, wparam, lparam);
        if (!IsPointInRect(Area(), int32_t(wparam), int32_t(lparam)))
            highlighted = 0;
        break;
    default:
        return StandardProc(message, wparam, lparam);
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}
