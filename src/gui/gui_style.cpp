// Window styles: the style array of the GUI manager, style files, applying a
// style to a window and capturing one from a window.

#include "gui/gui_style.h"

#include "graphics/zp_font.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_layout.h"
#include "gui/gui_manager.h"
#include "kernel/zp_heap.h"
#include "script/zp_parser.h"

#include <cstring>

namespace {

using T = GuiScriptToken;

// Empties the slot as well, so Load can refill it or leave it null.
void Release(GENERAL_TEXTURE*& texture)
{
    if (texture)
        texture->Release();
    texture = nullptr;
}

// The old texture goes first, so an empty name clears the slot: a style without an image removes
// the one the window had.
void Load(GENERAL_TEXTURE*& slot, const CString& name)
{
    Release(slot);
    if (!name.IsEmpty() && g_graphics)
        slot = g_graphics->LoadTexture(name.GetText(), nullptr, false, false);
}

// A missing texture gives an empty name, which Load later turns back into an empty slot.
CString NameOf(GENERAL_TEXTURE* texture)
{
    return CString(texture ? texture->GetName() : "");
}

// Reads n integers with one separator token between neighbours; the separator is skipped without a
// look at what it is. For n = 3 that is value, skip, value, skip, value.
void ReadStyleInts(ZP_PARSER& p, int32_t* out, int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            p.GetToken();
        out[i] = p.GetInt();
    }
}

// One entry of a window_style block.
void ReadEntry(ZP_PARSER& p, int32_t token, GuiStyle& s)
{
    // A token without a case falls to the default and is skipped, so unknown keywords and leftover
    // punctuation do not stop the block.
    switch (T(token))
    {
    case T::GTE_FONT: s.font = p.GetString(); break;
    case T::GTE_TEX_BACKGROUND: s.texBackground = p.GetString(); break;
    case T::GTE_TEX_BACKGROUND_MOUSEOVER: s.texBackgroundMouseOver = p.GetString(); break;
    case T::GTE_TEX_BACKGROUND_ACTIVE: s.texBackgroundActive = p.GetString(); break;
    case T::GTE_TEX_BACKGROUND_DISABLED: s.texBackgroundDisabled = p.GetString(); break;
    case T::GTE_TEX_TITLE: s.texTitle = p.GetString(); break;
    case T::GTE_TEX_CLOSE: s.texClose = p.GetString(); break;
    case T::GTE_TEX_CORNERS: s.texCorners = p.GetString(); break;
    case T::GTE_TEX_HBORDER: s.texHBorder = p.GetString(); break;
    case T::GTE_TEX_VBORDER: s.texVBorder = p.GetString(); break;
    case T::GTE_TEX_CORNERS_ACTIVE: s.texCornersActive = p.GetString(); break;
    case T::GTE_TEX_HBORDER_ACTIVE: s.texHBorderActive = p.GetString(); break;
    case T::GTE_TEX_VBORDER_ACTIVE: s.texVBorderActive = p.GetString(); break;
    case T::GTE_BORDER_WIDTH: s.borderWidth = p.GetInt(); break;
    case T::GTE_CAPTION_HEIGHT: s.captionHeight = p.GetInt(); break;
    case T::GTE_BACKTILING: s.backTiling = p.GetInt(); break;
    case T::GTE_NAMEALIGN: s.nameAlign = p.GetInt(); break;
    case T::GTE_FONTCOLOR: s.fontColour = p.GetInt(); break;
    // The colour's own top byte has no effect on a window: ApplyStyle replaces it with the
    // separate alpha entry.
    case T::GTE_BACKGROUNDCOLOR: s.backColour = uint32_t(p.GetInt()); break;
    case T::GTE_ALPHA: s.alpha = p.GetInt(); break;
    // The keyword itself turns the shadow on; its three values are the x offset, the y offset and
    // the colour.
    case T::GTE_SHADOW:
    {
        int32_t v[3];
        ReadStyleInts(p, v, 3);
        s.shadow = 1;
        s.shadowX = v[0];
        s.shadowY = v[1];
        s.shadowColour = uint32_t(v[2]);
        break;
    }
    // This entry and the next carry no value, their presence sets the flag. The two after them
    // read a number and can also switch off.
    case T::GTE_NOBACKFILTERING: s.noBackFiltering = 1; break;
    case T::GTE_CENTERALIGN: s.centerAlign = 1; break;
    case T::GTE_TITLE_TILE: s.titleTile = p.GetInt() != 0; break;
    case T::GTE_USE_WINRECT_FOR_TEXT: s.winrectText = p.GetInt() != 0; break;
    case T::GTE_BACK_PAINT_EXPAND: ReadStyleInts(p, s.backPaintExpand, 4); break;
    case T::GTE_CAPTION_PAINT_EXPAND: ReadStyleInts(p, s.captionPaintExpand, 4); break;
    case T::GTE_CLICK_OFFSET: ReadStyleInts(p, s.clickOffset, 2); break;
    case T::GTE_STYLE_SLIDER_LEFT_BUTTON: s.sliderLeftStyle = p.GetString(); break;
    case T::GTE_STYLE_SLIDER_RIGHT_BUTTON: s.sliderRightStyle = p.GetString(); break;
    case T::GTE_STYLE_SLIDER_CENTER_BUTTON: s.sliderCenterStyle = p.GetString(); break;
    case T::GTE_SLIDER_CENTER_BUTTON_WIDTH: s.sliderCenterWidth = p.GetFloat(); break;
    case T::GTE_SLIDER_CENTER_BUTTON_HEIGHT: s.sliderCenterHeight = p.GetFloat(); break;
    case T::GTE_SLIDER_CONTROLS_BUTTON_SIZE: s.sliderControlsSize = p.GetFloat(); break;
    case T::GTE_SLIDER_SHOW_VAL: s.sliderShowValue = uint8_t(p.GetInt()); break;
    default: break;
    }
}

} // namespace

// The record is built on the first call and shared by all callers; its values are the member
// defaults of GuiStyle.
const GuiStyle& DefaultGuiStyle()
{
    static const GuiStyle s_default;
    return s_default;
}

// Appends one record for each window_style found and skips tokens outside such blocks. It returns
// false only when there is no file name or the file does not load.
bool GuiManager::LoadStyles(const char* fileName)
{
    ZP_PARSER& p = Parser();
    char* text = nullptr;
    if (!fileName || !p.LoadFile(fileName, &text, true))
    {
        // A failed load may still have handed over a buffer, and it is freed here.
        if (text)
            MemFree(text);
        return false;
    }
    for (int32_t t = p.GetToken(); t != TOKEN_END; t = p.GetToken())
    {
        if (t != int32_t(T::GTE_WINDOWSTYLE))
            continue;
        // Names are not checked for duplicates. The searches run from the front, so of two records
        // with the same name the earlier one is found. The reference stays good because nothing
        // else is appended while the block is read.
        GuiStyle& style = m_styles.emplace_back();
        style.name = p.GetString();
        if (p.GetToken() != BLOCK_IN)
        {
            // A name without a block leaves a record of defaults. The token goes back because it
            // may be the next window_style keyword, which the outer loop must see.
            p.UngetToken();
            continue;
        }
        for (t = p.GetToken(); t != TOKEN_END && t != BLOCK_OUT; t = p.GetToken())
            ReadEntry(p, t, style);
        // The file ended inside a block: the entries read so far are kept, and the outer loop must
        // not read past the end.
        if (t == TOKEN_END)
            break;
    }
    // The shared parser is pointed at an empty text before the buffer is freed, so that it keeps
    // no pointer into released memory.
    p.SetText("", 0);
    MemFree(text);
    return true;
}

// Finds the record by exact name or appends one, then overwrites just the fields passed in. An
// existing record keeps its other fields, such as font and shadow. The result is an index for
// GetStyle.
int32_t GuiManager::AddStyle(const char* name, const char* texBackground, const char* texTitle,
                             const char* texCorners, const char* texHBorder, const char* texVBorder,
                             const char* texClose, int32_t borderWidth, int32_t backTiling, float scale)
{
    size_t at = 0;
    // This comparison minds case while FindStyleRecord does not: "Button" and "button" become two
    // records, and a lookup of either name gives the earlier.
    while (at < m_styles.size() && strcmp(m_styles[at].name.GetText(), name ? name : "") != 0)
        ++at;
    if (at == m_styles.size())
        m_styles.emplace_back().name = name;
    GuiStyle& s = m_styles[at];
    s.texBackground = texBackground;
    s.texTitle = texTitle;
    s.texCorners = texCorners;
    s.texHBorder = texHBorder;
    s.texVBorder = texVBorder;
    s.texClose = texClose;
    s.borderWidth = borderWidth;
    s.backTiling = backTiling;
    s.scale = scale;
    return int32_t(at);
}

// Never answers null. The pointer leads into the style array, so it must not be held across a call
// that appends a style.
const GuiStyle* GuiManager::GetStyle(int32_t index)
{
    if (index < 0 || size_t(index) >= m_styles.size())
        return &DefaultGuiStyle();
    return &m_styles[size_t(index)];
}

bool GuiManager::StubStyle(const char*, const char*, const char*, const char*, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}

int32_t GuiManager::GetStyleCount()
{
    return int32_t(m_styles.size());
}

// Gives the first match, ignoring case, or null. The pointer is subject to the same limit as the
// one from GetStyle.
const GuiStyle* GuiManager::FindStyleRecord(const char* name)
{
    for (GuiStyle& s : m_styles)
        if (TextEqualNoCase(s.name.GetText(), name))
            return &s;
    return nullptr;
}

// Changes the record alone; windows that already carry the style keep their values.
bool GuiManager::SetStyleScale(const char* name, float scale)
{
    for (GuiStyle& s : m_styles)
        if (strcmp(s.name.GetText(), name ? name : "") == 0)
        {
            s.scale = scale;
            return true;
        }
    return false;
}

// Copies a style record into a window: textures first, then measures and flags, then the settings
// that go through messages. The const_cast is there because the filtering flag may be cleared in
// the record below.
bool GuiManager::ApplyStyle(int32_t index, const char* name, float scale)
{
    ZPWND* w = Window(index);
    auto* style = const_cast<GuiStyle*>(FindStyleRecord(name));
    if (!w || !style)
        return false;
    // A window that already carries the style is left alone, so repeated calls cost little. A new
    // scale or a record changed since then is not picked up this way.
    if (TextEqualNoCase(w->styleName.GetText(), name))
        return true;
    GuiStyle& s = *style;
    w->styleName = name;
    Load(w->elements[0].image, s.texBackground);
    Load(w->elements[0].mouseOverImage, s.texBackgroundMouseOver);
    Load(w->elements[0].activeImage, s.texBackgroundActive);
    Load(w->elements[0].disabledImage, s.texBackgroundDisabled);
    Load(w->elements[2].image, s.texTitle);
    // The order gives the slot numbers: 0 to 3 are corners, horizontal border, vertical border and
    // close, 4 to 6 the active variants. AddStyleFromWindow reads the slots back in the same
    // order, so the two lists must change together.
    const CString* extras[7] = {&s.texCorners,       &s.texHBorder,       &s.texVBorder,      &s.texClose,
                                &s.texCornersActive, &s.texHBorderActive, &s.texVBorderActive};
    for (int k = 0; k < 7; ++k)
        Load(w->extraTextures[k], *extras[k]);
    w->borderWidth = s.borderWidth;
    w->captionHeight = s.captionHeight;
    w->elements[0].tileMode = s.backTiling;
    w->backTiling = s.backTiling;
    // The two UV updates run with the style's own scale in place; the caller's scale replaces it
    // straight after them.
    w->textureScale = s.scale;
    w->UpdateBackgroundUV(s.borderWidth);
    w->UpdateTitleUV(s.borderWidth);
    w->textureScale = scale;
    w->fontColour = s.fontColour;
    // A style that names no font leaves the window's current one.
    if (!s.font.IsEmpty())
        w->SetFont(s.font.GetText());
    w->styleShadow = s.shadow;
    w->shadowOffsetX = s.shadowX;
    w->shadowOffsetY = s.shadowY;
    w->shadowColour = s.shadowColour;
    w->titleTile = s.titleTile;
    w->useWindowRect = s.winrectText;
    memcpy(w->backPaintExpand, s.backPaintExpand, sizeof s.backPaintExpand);
    w->captionPaintExpand = RECT{s.captionPaintExpand[0], s.captionPaintExpand[1], s.captionPaintExpand[2],
                                 s.captionPaintExpand[3]};
    w->clickOffset = POINT{s.clickOffset[0], s.clickOffset[1]};
    // This clears the flag in the shared record, not in a copy, so it stays cleared for later
    // windows too.
    if (m_guiScale != 1.0f)
        s.noBackFiltering = 0;
    // The message is only sent to switch the setting on; a style without the flag leaves the
    // window's earlier setting. The alignment below works the same way.
    if (s.noBackFiltering)
        SendMessageByIndex(index, WNDMSG_SETNOBACKFILTERING, 1, 0);
    if (s.centerAlign)
        SendMessageByIndex(index, WNDMSG_SETTEXTALIGN, 1, 0);
    // Messages can run callback code that removes the window, so the pointer is fetched again
    // before further use.
    w = Window(index);
    if (!w)
        return true;
    // The low 24 bits come from the colour and the top byte from alpha: 0xFF7F7F7F with alpha 128
    // gives 0x807F7F7F.
    w->backColour = (s.backColour & 0x00FFFFFFu) | (uint32_t(s.alpha) << 24);
    RECT r = w->GetWindowRect();
    // Position and size do not change; the call gives the window the chance to lay itself out
    // again with the new border and caption sizes.
    w->SetWindowPos(r.left, r.top, r.right - r.left, r.bottom - r.top, 1);
    w->ApplyStyleRecord(&s, &m_styles);
    if (g_graphics && g_graphics->IsGuiScalingEnabled())
        w->elements[0].technique = g_graphics->FindTechnique(s.backTiling == 1 ? "font" : "interface_clamp");
    return true;
}

// The reverse of ApplyStyle, but not a full copy: background colour, alpha, the title and disabled
// textures, the paint expansions and the slider fields keep their GuiStyle defaults.
bool GuiManager::AddStyleFromWindow(const char* name, int32_t index)
{
    ZPWND* w = Window(index);
    if (!w)
        return false;
    GuiStyle s;
    s.name = name;
    s.noBackFiltering = w->noBackFiltering;
    s.shadow = w->styleShadow;
    // Centring is recorded only when both window values are non-zero.
    s.centerAlign = (w->textAlign != 0 && w->msg37Value != 0) ? 1 : 0;
    s.titleTile = w->titleTile;
    s.winrectText = w->useWindowRect;
    s.clickOffset[0] = w->clickOffset.x;
    s.clickOffset[1] = w->clickOffset.y;
    s.backTiling = w->backTiling;
    s.borderWidth = w->borderWidth;
    s.fontColour = w->fontColour;
    // Measured from the caption rectangle as laid out, not taken from the window's captionHeight
    // field.
    s.captionHeight = w->captionRect.bottom - w->captionRect.top;
    s.shadowX = w->shadowOffsetX;
    s.shadowY = w->shadowOffsetY;
    s.shadowColour = w->shadowColour;
    s.scale = w->textureScale;
    s.texBackground = NameOf(w->elements[0].image);
    s.texBackgroundActive = NameOf(w->elements[0].activeImage);
    s.texBackgroundMouseOver = NameOf(w->elements[0].mouseOverImage);
    CString* extras[7] = {&s.texCorners,       &s.texHBorder,       &s.texVBorder,      &s.texClose,
                          &s.texCornersActive, &s.texHBorderActive, &s.texVBorderActive};
    for (int k = 0; k < 7; ++k)
        *extras[k] = NameOf(w->extraTextures[k]);
    s.font = w->captionFont ? w->captionFont->GetName() : "";
    // A record of the same exact name is replaced in place, which keeps style indexes valid.
    // Otherwise the record is appended, which can move the array.
    for (GuiStyle& existing : m_styles)
        if (strcmp(existing.name.GetText(), s.name.GetText()) == 0)
        {
            existing = s;
            return true;
        }
    m_styles.push_back(s);
    return true;
}
