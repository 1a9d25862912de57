// The edit field and the spin edit: layout of the glyph boxes, the caret,
// keys, typed characters, the clipboard, commit notices and drawing.

#include "gui/zp_wndedit.h"

#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndhmenu.h"
#include "Headers/igui.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>

namespace {

// Turns keys, typed characters, pasted text and mouse presses into changes of a one-line text
// whose caret is counted in characters, not bytes. Each change of the text is followed by Layout,
// which rebuilds the glyph boxes; CaretRect reads them, and KeepCaretVisible derives the
// horizontal scroll from the result. EditProc dispatches the messages and passes on keys and
// characters only while highlighted is set. A commit goes to the callback as message 15 with the
// text. The spin variant reuses EditProc and adds a strip at the right that steps the number.
ZPWND* CreateEdit()
{
    return new zpwndtextedit;
}
ZPWND* CreateEditSpin()
{
    return new ZPWNDEDITSPIN;
}
const WindowClassRegistrar s_editRegistrar("edit", CreateEdit);
const WindowClassRegistrar s_spinRegistrar("edit_spin", CreateEditSpin);

constexpr uint32_t kCtrlC = 0x03, kBackspaceChar = 0x08, kEnter = 0x0d, kCtrlV = 0x16;
constexpr int32_t kStepWidth = 8;

ZP_FONTX* EditFontOf(ZPWND& window)
{
    if (!g_graphics)
        return nullptr;
    if (window.textFont)
        g_graphics->SetCurrentFont(window.textFont);
    return g_graphics->GetCurrentFont();
}

// The text with every character replaced by "*".
std::string Masked(const char* text)
{
    return std::string(FontCountChars(text), '*');
}

// A UTF-8 sequence of `length` bytes at p that decodes to a character
// (no overlong form, no surrogate, at most U+10FFFF).
bool IsWholeUtf8(const unsigned char* p, int32_t length)
{
    if (length == 1)
        return p[0] < 0x80;
    // The lead byte's payload bits come first: E2 82 AC gives 2, then 0x82, then 0x20AC.
    uint32_t code = length == 2 ? p[0] & 0x1Fu : length == 3 ? p[0] & 0x0Fu : p[0] & 0x07u;
    for (int32_t i = 1; i < length; ++i)
        code = (code << 6) | (p[i] & 0x3Fu);
    // Indexed by length; a code below its entry is overlong. C0 80 decodes to 0, under 0x80, and
    // is refused, as is ED A0 80, which gives the surrogate 0xD800.
    static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    return code >= kSmallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

} // namespace

RECT SnapCaret(const RECT& caret, float scaleX, float scaleY)
{
    // Both scales are divisors below, so zero or less returns the rectangle unchanged.
    if (scaleX <= 0.0f || scaleY <= 0.0f)
        return caret;
    // Whole screen pixels, back in interface units; two screen pixels wide
    // so a scaled-down caret never thins to nothing.
    auto snap = [](int32_t v, float scale) { return float(std::lround(float(v) * scale)); };
    // The right edge is built from the snapped left; caret.right is not used. At scale 0.5 a left
    // of 10 becomes pixel 5 and goes back to 10, and the right edge is (5 + 2) / 0.5 = 14, two
    // pixels on screen.
    const float left = snap(caret.left, scaleX);
    const float top = snap(caret.top, scaleY);
    const float bottom = snap(caret.bottom, scaleY);
    return RECT{int32_t(std::lround(left / scaleX)), int32_t(std::lround(top / scaleY)),
                int32_t(std::ceil((left + 2.0f) / scaleX)), int32_t(std::lround(bottom / scaleY))};
}

int32_t EditLineTop(int32_t height, int32_t lineHeight)
{
    // Height 20 and line height 14 give 3; a line taller than the field starts at 0 instead of
    // above it.
    int32_t top = (height - lineHeight) / 2;
    return top < 0 ? 0 : top;
}

// An empty result means the code cannot be written in the current text encoding, and Insert then
// refuses it. In UTF-8 the code 0x20AC becomes E2 82 AC.
std::string EncodeTypedChar(uint32_t code)
{
    std::string out;
    if (!g_fontUtf8Texts)
    {
        if (code <= 0xFF)
            out.push_back(char(code));
        return out;
    }
    if (code >= 0xD800 && code <= 0xDFFF)
        return out;
    if (code < 0x80)
        out.push_back(char(code));
    else if (code < 0x800)
    {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
    else if (code < 0x10000)
    {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
    else if (code <= 0x10FFFF)
    {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
    return out;
}

// Converts a caret position to a byte offset: after a one-byte and a two-byte character, position
// 2 is byte 3. A count past the end stops at the terminator and gives the text's length.
size_t EditCharOffset(const char* text, int32_t chars)
{
    const char* p = text;
    for (int32_t n = 0; n < chars && *p; ++n)
        p += FontCharLength(p);
    return size_t(p - text);
}

std::string EditEraseChar(const char* text, int32_t chars)
{
    std::string s = text;
    size_t at = EditCharOffset(s.c_str(), chars);
    s.erase(at, size_t(FontCharLength(s.c_str() + at)));
    return s;
}

std::string EditInsertChar(const char* text, int32_t chars, const std::string& bytes)
{
    std::string s = text;
    s.insert(EditCharOffset(s.c_str(), chars), bytes);
    return s;
}

std::string EditPasteText(const char* clip, int32_t limit)
{
    std::string out;
    int32_t count = 0;
    // The limit counts accepted characters, so skipped ones take no room: limit 3 on a, tab, b, c,
    // d gives abc. A negative limit means none, and a null clip gives an empty string.
    for (const char* p = clip ? clip : ""; *p && (limit < 0 || count < limit);)
    {
        int32_t length = FontCharLength(p);
        const auto* bytes = reinterpret_cast<const unsigned char*>(p);
        bool whole = !g_fontUtf8Texts || IsWholeUtf8(bytes, length);
        if (whole && bytes[0] >= 0x20)
        {
            out.append(p, size_t(length));
            ++count;
        }
        p += length;
    }
    return out;
}

int32_t EditCaretNearPoint(int32_t count, const std::function<RECT(int32_t)>& caretAt, int32_t x, int32_t y)
{
    int32_t best = -1, bestDistance = 0;
    int32_t rowTop = 0, rowBottom = 0;
    bool rowStarted = false;
    for (int32_t n = 0; n <= count; ++n)
    {
        RECT c = caretAt(n);
        if (!rowStarted || c.top >= rowBottom)
        {
            // A new row; a winner of the row holding y stands.
            if (best >= 0)
                break;
            rowTop = c.top;
            rowBottom = c.bottom;
            rowStarted = true;
        }
        if (y < rowTop || y >= rowBottom)
            continue;
        int32_t distance = std::abs(c.left - x);
        // With carets at 0, 8 and 16, x = 11 gives distances 11, 3 and 5 and picks 1; at x = 12
        // the tie between 1 and 2 stays with the earlier. If no row holds y, the result is -1.
        if (best < 0 || distance < bestDistance)
        {
            best = n;
            bestDistance = distance;
        }
    }
    return best;
}

zpwndtextedit::zpwndtextedit()
{
    typeName = "zpwndtextedit";
    backColour = 0xffdfdfdfu;
    invBorder = 1;
    tabStop = 1;
    highlighted = 0;
}

zpwndtextedit::~zpwndtextedit()
{
    if (g_gui)
    {
        g_gui->RemoveMessageListener(index, WNDMSG_CHAR);
        g_gui->RemoveMessageListener(index, WNDMSG_KEYDOWN);
    }
}

RECT zpwndtextedit::Work() const
{
    // Layout, hit testing and drawing share this rectangle, so switching useWindowRect affects all
    // three.
    return useWindowRect ? windowRect : clientRect;
}

int32_t zpwndtextedit::LineHeight() const
{
    ZP_FONTX* font = EditFontOf(const_cast<zpwndtextedit&>(*this));
    return font ? int32_t(font->GetLineHeight()) : lineHeight;
}

// The unit of caret and lengthLimit; offsets into the text are bytes and need EditCharOffset.
int32_t zpwndtextedit::CharCount() const
{
    return int32_t(FontCountChars(text.GetText()));
}

void zpwndtextedit::Layout()
{
    ZP_FONTX* font = EditFontOf(*this);
    if (font)
    {
        glyphBoxes.RemoveAll();
        if (!text.IsEmpty())
        {
            const RECT work = Work();
            const int32_t width = work.right - work.left;
            std::string shown = password ? Masked(text.GetText()) : std::string(text.GetText());
            // Boxes start where the text is drawn, so a centred field's caret
            // sits on its characters.
            int32_t x = centred ? (width - int32_t(font->GetTextWidth(shown.c_str()))) / 2 : 0;
            int32_t y = EditLineTop(work.bottom - work.top, int32_t(font->GetLineHeight()));
            // The glyphs go to a temporary font buffer that is released again below; only the
            // boxes are wanted here.
            int32_t batch = g_graphics->NewFontBuffer();
            font->LayoutText(x, y, shown.c_str(), width, 0, FONT_WRAP_NEVER, textColour, false, batch, nullptr,
                             nullptr, nullptr, &glyphBoxes);
            if (batch >= 0)
                g_graphics->ReleaseFontBuffer(batch);
        }
    }
    KeepCaretVisible();
}

RECT zpwndtextedit::CaretRect(int32_t n) const
{
    const RECT work = Work();
    RECT r{};
    if (glyphBoxes.GetCount() == 0)
    {
        r.left = r.right = centred ? (work.right - work.left) / 2 : 0;
        r.top = EditLineTop(work.bottom - work.top, LineHeight());
        r.bottom = r.top + LineHeight();
        return r;
    }
    const uint32_t count = glyphBoxes.GetCount();
    // A position without a box of its own takes the right edge of the last one: with 3 boxes, n =
    // 3 gives the end of the text. This also covers a caret left too far right by an erase, until
    // SetCaret runs.
    const bool inside = n >= 0 && uint32_t(n) < count;
    const FontGlyphQuad& box = glyphBoxes[inside ? uint32_t(n) : count - 1];
    r.left = r.right = int32_t(std::lround(inside ? box.rect[0] : box.rect[2]));
    r.top = int32_t(std::lround(box.rect[1]));
    r.bottom = int32_t(std::lround(box.rect[3]));
    return r;
}

void zpwndtextedit::KeepCaretVisible()
{
    const RECT work = Work();
    const int32_t c = CaretRect(caret).left;
    const int32_t width = work.right - work.left;
    // Keeps caret plus scroll between 2 and width. At width 100 a caret at 130 sets scroll to -30;
    // moving back to 20 gives -10, below 2, and scroll becomes -18.
    if (c + scroll < 2)
        scroll = 2 - c;
    else if (c + scroll > width)
        scroll = width - c;
}

void zpwndtextedit::SetCaret(int32_t position)
{
    // Clamping here lets callers pass caret - 1 at the start or caret + 1 at the end. Resetting
    // the timer makes the bar visible right after a move.
    caret = std::clamp(position, 0, CharCount());
    KeepCaretVisible();
    blinkTimer = 0.0f;
}

int32_t zpwndtextedit::CaretFromPoint(int32_t x, int32_t y) const
{
    const RECT work = Work();
    // The boxes do not include the field's place or scroll, so both are taken off the point first.
    // A point on no row puts the caret at the end.
    const int32_t best = EditCaretNearPoint(
        int32_t(glyphBoxes.GetCount()), [this](int32_t n) { return CaretRect(n); }, x - (work.left + scroll),
        y - work.top);
    return std::clamp(best < 0 ? CharCount() : best, 0, CharCount());
}

void zpwndtextedit::SetText(const char* newText)
{
    // Deleting and typing call ZPWND::SetText instead of this override, which puts the caret at
    // the end and drops the scroll.
    ZPWND::SetText(newText);
    caret = CharCount();
    textLayoutValid = 0;
    scroll = 0;
    Layout();
}

void zpwndtextedit::SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint)
{
    ZPWNDSTD::SetWindowPos(x, y, width, height, repaint);
    Layout();
}

void zpwndtextedit::SetActive(uint8_t state)
{
    // Leaving the highlighted state commits: the text is reported before the flags change, and a
    // repeated call with 0 reports nothing.
    if (highlighted && !state && callback)
        callback(index, 15, id, reinterpret_cast<intptr_t>(text.GetText()));
    active = state;
    highlighted = state;
    if (menuBar)
        menuBar->WindowProc(13, state, 0);
}

void zpwndtextedit::KeyDown(intptr_t key)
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
    case 0x2e:
    {
        if (caret >= CharCount())
            break;
        ZPWND::SetText(EditEraseChar(text.GetText(), caret).c_str());
        Layout();
        // The position stays the same; the call brings the scroll up to date and restarts the
        // blink.
        SetCaret(caret);
        if (callback)
            callback(index, WNDMSG_CHAR, id, 0x2e);
        if (listener)
            listener->OnWindowMessage(index, WNDMSG_CHAR, id, 0x2e);
        break;
    }
    default:
        break;
    }
}

bool zpwndtextedit::Insert(uint32_t code)
{
    std::string bytes = EncodeTypedChar(code);
    if (bytes.empty())
        return false;
    if (numericOnly)
    {
        // A minus is taken only into an empty text, and a point only once: -1.5 can be typed, 1-
        // cannot.
        if (code == '-')
        {
            if (!text.IsEmpty())
                return false;
        }
        else if (code == '.')
        {
            if (std::strchr(text.GetText(), '.'))
                return false;
        }
        else if (code < '0' || code > '9')
            return false;
    }
    else
    {
        if (code < 0x20)
            return false;
        ZP_FONTX* font = EditFontOf(*this);
        if (font && font->GetCharWidth(FontDecodeChar(bytes.c_str())) <= 0)
            return false;
    }
    ZPWND::SetText(EditInsertChar(text.GetText(), caret, bytes).c_str());
    Layout();
    SetCaret(caret + 1);
    return true;
}

void zpwndtextedit::Character(uint32_t code)
{
    switch (code)
    {
    case kCtrlV:
    {
        CString clip;
        // Pasting replaces the whole text and leaves the caret at its end. No WNDMSG_CHAR notice
        // is sent for it.
        if (ZP_CPU::GetClipboardText(clip))
            SetText(EditPasteText(clip.GetText(), lengthLimit).c_str());
        return;
    }
    case kCtrlC:
        ZP_CPU::SetClipboardText(text.GetText());
        return;
    case kEnter:
        highlighted = 0;
        textLayoutValid = 0;
        if (callback)
            callback(index, 15, id, reinterpret_cast<intptr_t>(text.GetText()));
        return;
    case kBackspaceChar:
    {
        if (caret <= 0)
            return;
        ZPWND::SetText(EditEraseChar(text.GetText(), caret - 1).c_str());
        Layout();
        SetCaret(caret - 1);
        if (callback)
            callback(index, WNDMSG_CHAR, id, kBackspaceChar);
        if (listener)
            listener->OnWindowMessage(index, WNDMSG_CHAR, id, kBackspaceChar);
        return;
    }
    default:
        break;
    }
    // Tested after the switch so that erasing, copying and Enter still work in a full field. With
    // limit 5 and 5 characters, 6 > 5 returns here without a notice.
    if (lengthLimit >= 0 && CharCount() + 1 > lengthLimit)
        return;
    Insert(code);
    // Sent whatever Insert answered, so a receiver reads the text to learn the result.
    if (callback)
        callback(index, WNDMSG_CHAR, id, intptr_t(code));
    if (listener)
        listener->OnWindowMessage(index, WNDMSG_CHAR, id, intptr_t(code));
}

void zpwndtextedit::Press(int32_t x, int32_t y)
{
    if (callback)
        callback(index, WNDMSG_LBUTTONDOWN2, x, y);
    if (IsPointInRect(Work(), x, y))
    {
        SetCaret(CaretFromPoint(x, y));
        if (g_gui)
            g_gui->SetFocusByIndex(index);
        highlighted = 1;
    }
    else if (highlighted)
    {
        // Given up only if this field was highlighted, so that a press elsewhere does not take the
        // focus from another window.
        if (g_gui)
            g_gui->SetFocusByIndex(-1);
        highlighted = 0;
    }
}

void zpwndtextedit::Draw()
{
    if (!g_graphics || !shown)
        return;
    // The timer wraps at 1 and the bar shows below 0.5, so it is lit for the first half of each
    // cycle.
    blinkTimer += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    if (blinkTimer >= 1.0f)
        blinkTimer = 0.0f;
    ZP_FONTX* font = EditFontOf(*this);
    if (!font)
        return;
    const RECT work = Work();
    g_graphics->ClipRectPush(RECT{work.left - 2, work.top, work.right + 1, work.bottom});
    std::string shown = password ? Masked(text.GetText()) : std::string(text.GetText());
    const int32_t width = work.right - work.left;
    int32_t x = work.left + (centred ? (width - int32_t(font->GetTextWidth(shown.c_str()))) / 2 : 0) +
                textOffsetX + scroll;
    int32_t y = work.top + EditLineTop(work.bottom - work.top, int32_t(font->GetLineHeight())) + textOffsetRect[1];
    if (!shown.empty())
    {
        int32_t handle = g_graphics->BeginTechnique("font", -1);
        font->DrawText(x, y, shown.c_str(), textColour, false, false);
        g_graphics->EndTechnique("font", handle);
    }
    if (highlighted && blinkTimer < 0.5f)
    {
        RECT c = CaretRect(caret);
        int32_t cx = c.left + scroll + work.left;
        RECT bar{cx - 1, work.top + c.top, cx, work.top + c.bottom};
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

// Cases that break end in the broadcast and the answer 0. Drawing sends its own broadcast after
// the frame and the text, then returns.
intptr_t zpwndtextedit::EditProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    justCreatedEdit = 0;
    switch (message)
    {
    case WNDMSG_DRAW:
    {
        DrawFrame(wparam, lparam);
        Draw();
        BroadcastMessage(message, wparam, lparam);
        return 0;
    }
    case WNDMSG_KEYDOWN:
        if (highlighted)
            KeyDown(wparam);
        break;
    case 13:
        if (wparam)
        {
            if (g_gui)
            {
                g_gui->SetFocusByIndex(index);
                g_gui->SetActiveWindowByIndex(index, 0);
            }
            highlighted = 1;
        }
        else if (highlighted)
        {
            if (g_gui)
            {
                g_gui->SetFocusByIndex(-1);
                g_gui->SetActiveWindowByIndex(-1, 0);
            }
            highlighted = 0;
        }
        break;
    case WNDMSG_SETBORDERWIDTH:
        if (lparam)
            StandardProc(message, wparam, lparam);
        break;
    case WNDMSG_CHAR:
        if (highlighted)
            Character(uint32_t(wparam));
        break;
    case 67:
        textColour = uint32_t(wparam);
        break;
    case WNDMSG_KILLFOCUS:
        if (callback)
            callback(index, 15, id, reinterpret_cast<intptr_t>(text.GetText()));
        break;
    case WNDMSG_LBUTTONDOWN:
        Press(int32_t(wparam), int32_t(lparam));
        break;
    case WNDMSG_MOUSEMOVE:
        if (callback)
            callback(index, message, wparam, lparam);
        break;
    case WNDMSG_LBUTTONUP:
    case WNDMSG_RBUTTONUP:
        if (callback)
            callback(index, message, wparam, lparam);
        if (!IsPointInRect(Work(), int32_t(wparam), int32_t(lparam)))
            highlighted = 0;
        break;
    case WNDMSG_LBUTTONDBLCLK:
        if (IsPointInRect(Work(), int32_t(wparam), int32_t(lparam)))
            SetCaret(CaretFromPoint(int32_t(wparam), int32_t(lparam)));
        break;
    case 9000:
        // Centring moves the boxes and masking changes their widths, so 9000 and 9003 lay out
        // again; 9001 only changes what Insert accepts later.
        centred = wparam != 0;
        Layout();
        break;
    case 9001:
        numericOnly = wparam != 0;
        break;
    case 9003:
        password = wparam != 0;
        Layout();
        break;
    case 9008:
        // Applies to later input; a text already longer is not cut.
        lengthLimit = int32_t(wparam);
        StandardProc(message, wparam, lparam);
        break;
    case 9009:
        return lengthLimit;
    default:
        return StandardProc(message, wparam, lparam);
    }
    BroadcastMessage(message, wparam, lparam);
    return 0;
}

// The handling sits in EditProc so that ZPWNDEDITSPIN can call it without coming back into its own
// override.
intptr_t zpwndtextedit::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    return EditProc(message, wparam, lparam);
}

ZPWNDEDITSPIN::ZPWNDEDITSPIN()
{
    typeName = "ZPWNDEDITSPIN";
}

void ZPWNDEDITSPIN::Step(int32_t x, int32_t y)
{
    const RECT c = clientRect;
    const int32_t middle = (c.top + c.bottom) / 2;
    // For client (0, 0, 100, 20) the strip covers x 92 to 100; y under 10 adds step, 10 and more
    // subtracts it.
    if (x < c.right - kStepWidth || x > c.right || y < c.top || y > c.bottom)
        return;
    char buffer[2048] = {};
    if (g_gui)
        g_gui->GetTextBufferByIndex(index, buffer, int32_t(sizeof buffer));
    // strtod reads the leading number and gives 0 for an empty text. A text of 1.5 with step 0.5,
    // pressed in the upper half, is written back as 2.000000.
    double value = std::strtod(buffer, nullptr);
    value += y < middle ? step : -step;
    std::snprintf(buffer, sizeof buffer, "%f", value);
    if (g_gui)
        g_gui->SetTextByIndex(index, buffer);
    // EditProc ignores WNDMSG_CHAR unless highlighted is set, so it is raised for the Enter that
    // follows, which lowers it again and reports the new text as message 15.
    highlighted = 1;
    EditProc(WNDMSG_CHAR, 0x0d, 0);
}

intptr_t ZPWNDEDITSPIN::WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam)
{
    switch (message)
    {
    case WNDMSG_DRAW:
    {
        intptr_t r = EditProc(message, wparam, lparam);
        if (g_graphics && shown)
        {
            const RECT c = clientRect;
            const int32_t middle = (c.top + c.bottom) / 2;
            g_graphics->SetTexture(nullptr, 0);
            int32_t handle = g_graphics->BeginTechnique("diffuse_fill", -1);
            g_graphics->DrawTexturedRect(RECT{c.right - kStepWidth, c.top, c.right, middle}, 0xfff08080u, nullptr);
            g_graphics->DrawTexturedRect(RECT{c.right - kStepWidth, middle, c.right, c.bottom}, 0xff80f080u, nullptr);
            g_graphics->EndTechnique("diffuse_fill", handle);
        }
        return r;
    }
    case WNDMSG_LBUTTONDOWN:
    {
        const RECT c = clientRect;
        // A press in the strip does not go through Press, so no caret is placed at the point.
        if (int32_t(wparam) >= c.right - kStepWidth && IsPointInRect(c, int32_t(wparam), int32_t(lparam)))
        {
            Step(int32_t(wparam), int32_t(lparam));
            return 0;
        }
        return EditProc(message, wparam, lparam);
    }
    case WNDMSG_SETELEMENTIMAGE:
    case WNDMSG_SETELEMENTACTIVEIMAGE:
    case WNDMSG_SETELEMENTDISABLEDIMAGE:
    case WNDMSG_SETELEMENTMOUSEOVERIMAGE:
        // Goes straight to ZPWND, past EditProc and the StandardProc it would fall back to.
        return ZPWND::WindowProc(message, wparam, lparam);
    default:
        return EditProc(message, wparam, lparam);
    }
}
