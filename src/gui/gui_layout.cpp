// Layout scripts: the GUI keyword table, the interpreter that turns a layout
// into windows, and the writers of layout text and window-id headers.

#include "gui/gui_layout.h"

#include "gui/gui_manager.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_files.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cfloat>
#include <cstring>
#include <string>

namespace {

// The rows are generated from gui_keywords.inc, and the array has exactly GUI_KEYWORD_COUNT
// entries: more rows than that do not compile, and missing ones would be zero-filled, so the count
// has to change together with the include.
const GuiKeywordRow kKeywords[GUI_KEYWORD_COUNT] = {
#include "gui/gui_keywords.inc"
};

using T = GuiScriptToken;

// Marks an integer setting that the block did not give. CloseLayoutBlock tests just the first
// number of a group against it, because ReadInts stores all numbers of a group together.
constexpr int32_t kUnset = 0x7FFFFFFF;

// The statements of one window block, applied when the block closes.
struct LayoutBlock
{
    // An empty string means not given, and sendText sends nothing for it. A layout therefore
    // cannot clear a texture or a text by naming an empty one.
    CString className, title, styleName, fontName, tooltip, tooltipId, strId, sid, hotkey, text;
    // scrollTextures holds vertical slider, horizontal slider, vertical button and horizontal
    // button, in that order; the position is added to message 820 when the block closes.
    CString texBackground, texBackgroundActive, scrollBack, scrollTextures[4], vScrollEnd, hScrollEnd;
    // sliderTextures holds left button, right button, the slider button itself, its left side and
    // its right side.
    CString dropListTexture, dropListStyle, sliderTextures[5], buttonPressText, listSelection, checkerShading;
    CString progressTexture, glowTexture, rcdata;
    uint32_t createFlags = 0;
    uint32_t snapFlags = 0;
    int32_t id = 0;
    bool idGiven = false;
    // This colour is sent even when the block names none, so a separate flag has to tell a given
    // colour from the default. The flag decides about the standard background.
    uint32_t backColour = 0xFF7F7F7Fu;
    bool backColourGiven = false;
    uint32_t backColourOn = 0;
    bool backColourOnGiven = false;
    int32_t alpha = 255;
    int32_t fontColour = -1;
    bool fontColourGiven = false;
    int32_t borderWidth = -1;
    // In the scroll pairs entry 0 is the vertical bar and entry 1 the horizontal one.
    int32_t scrollButtonSize[2] = {12, 12};
    int32_t scrollButtonWidth[2] = {16, 16};
    int32_t clickOffset[2] = {2, 2};
    // The value -1 stands for not given here and in subButtonSize and borderWidth, so a layout
    // that writes -1 leaves the window's own value in place.
    float sliderSize = -1.0f;
    int32_t subButtonSize = -1;
    int32_t endSliderSize = 0;
    int32_t dropListRect[4] = {kUnset, kUnset, kUnset, kUnset};
    int32_t gridDimension[2] = {kUnset, kUnset};
    int32_t gridStep[2] = {kUnset, kUnset};
    int32_t cellSpacing[2] = {kUnset, kUnset};
    int32_t cellSize[2] = {kUnset, kUnset};
    float cellUv[4] = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    int32_t dimension[2] = {0, 0};
    bool dimensionGiven = false;
    int32_t backTiling = 0;
    float backUv[4] = {0, 0, 1, 1};
    bool backUvGiven = false;
    // Left, top, width and height as written in the layout; the far edges are worked out when the
    // block closes.
    int32_t texRect[4] = {0, 0, 0, 0};
    bool texRectGiven = false, texHFlip = false, texVFlip = false;
    // The position in this array ties three places together: the token order in RunLayoutBlock,
    // the flags in offsetRectGiven and the messages in kOffsetRectMessages. A new rectangle needs
    // an entry at the same position in each.
    int32_t offsetRects[7][4] = {};
    bool offsetRectGiven[7] = {};
    int32_t textColours[3] = {};
    bool textColourGiven[3] = {};
    // Scroll background, vertical slider and horizontal slider. Zero counts as not given and is
    // not sent.
    int32_t scrollTiles[3] = {};
    int32_t textOffset[2] = {};
    bool textOffsetGiven = false;
    int32_t textYOffset = 0;
    int32_t sliderButtonOffsets[2][2] = {};
    bool sliderButtonOffsetGiven[2] = {};
    bool sliderVertical = false;
    int32_t buttonColour = 0;
    bool buttonColourGiven = false;
    int32_t textVOffset = 0, textLeftOffset = 0;
    int32_t chatLineSpan = 0;
    int32_t virtualClient[2] = {0, 0};
    bool virtualClientGiven = false;
    // Zero hides the window and any other number shows it, though a shown window is still hidden
    // when its parent is not visible.
    int32_t visible = 1;
    bool noBackFiltering = false, showScrollBack = true, forceVScroll = false;
    bool lalign = false, ralign = false, calign = false, vercenter = false, vertop = false, verbottom = false;
    bool multiline = false, breakword = false, textAutoResize = false, flip = false, digital = false, secure = false;
    bool disable = false, modal = false, noHighlight = false, borderHighlight = false, clipChildren = false;
    bool listLock = false, setClickOffset = false, noParent = false, centerH = false, centerV = false;
    bool vScroll = false, hScroll = false, vScrollButtons = false, hScrollButtons = false;
    bool clamp = false, clampU = false, clampV = false, mirrorU = false, mirrorV = false;
    // Collected while the block is read, because the window usually does not exist yet, and sent
    // in the order written once it does.
    std::vector<std::string> items;
    std::vector<std::pair<std::string, intptr_t>> radioItems;
    std::vector<std::pair<std::string, std::string>> states;
    // Index of the window, 0 until CreateLayoutWindow has made it. The direct messages of a block
    // depend on this value.
    int32_t window = 0;
};

// Offset rectangles in the closing order, with their messages.
const uint32_t kOffsetRectMessages[7] = {7105, 7106, 7107, 7108, 7017, 837, 7110};

// Turns the keyword of a window part into the element number that the element messages carry. A
// token that is no element keyword counts as element 0, the background, so a misspelt name changes
// the background instead of stopping the layout.
int32_t ElementIndex(int32_t token)
{
    switch (T(token))
    {
    case T::GTE_ELEMENT_BACKGROUND: return 0;
    case T::GTE_ELEMENT_BORDER: return 1;
    case T::GTE_ELEMENT_CAPTION: return 2;
    case T::GTE_ELEMENT_CLOSE_ICON: return 3;
    case T::GTE_ELEMENT_SCROLL_BACKGROUND: return 4;
    case T::GTE_VSCROLL_SLIDER: return 5;
    case T::GTE_C_VSCROLL_BUTTON0: return 6;
    case T::GTE_C_VSCROLL_BUTTON1: return 7;
    case T::GTE_HSCROLL_SLIDER: return 8;
    case T::GTE_C_HSCROLL_BUTTON0: return 9;
    case T::GTE_C_HSCROLL_BUTTON1: return 10;
    case T::GTE_ELEMENT_TEXT: return 11;
    case T::GTE_ELEMENT_CAPTION_TEXT: return 12;
    case T::GTE_ELEMENT_SHADOW: return 13;
    default: return 0;
    }
}

// Without a translator the id itself is returned, so a window shows its text id rather than
// nothing.
const char* Localised(const char* id)
{
    return g_translate ? g_translate->GetText(id, nullptr) : id;
}

// The technique of the background element for the addressing keywords;
// null when none was given.
const char* AddressTechnique(const LayoutBlock& b)
{
    // The tests run from the most specific combination to the single keywords. With clampU and
    // mirrorV both set, the second test answers interface_clamp_u_mirror_v; if the plain clampU
    // test stood before it, the mirroring would be lost. Clamping both axes wins over any
    // mirroring.
    if (b.clamp || (b.clampU && b.clampV))
        return "interface_clamp";
    if (b.clampU && b.mirrorV)
        return "interface_clamp_u_mirror_v";
    if (b.clampU)
        return "interface_clamp_u";
    if (b.clampV && b.mirrorU)
        return "interface_clamp_v_mirror_u";
    if (b.clampV)
        return "interface_clamp_v";
    if (b.mirrorU && b.mirrorV)
        return "interface_mirror_uv";
    if (b.mirrorU)
        return "interface_mirror_u";
    if (b.mirrorV)
        return "interface_mirror_v";
    return nullptr;
}

// Reads n ints, one separator token between two.
void ReadInts(ZP_PARSER& p, int32_t* out, int n)
{
    // For "10,20" this takes the number, one token for the comma, then the second number. The
    // separator is consumed without being checked, so a list with fewer numbers than n reads on
    // into the statement after it.
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            p.GetToken();
        out[i] = p.GetInt();
    }
}

// Layout coordinates are kept within +-2^20 units, far beyond any screen, so
// that no sum of the rectangle's edges, sizes and offsets, nor the parents'
// offsets of 256 nested blocks, can overflow.
constexpr int64_t kCoordLimit = int64_t(1) << 20;

// Takes 64-bit values so that callers can add or multiply first and clamp afterwards. A sum such
// as 1048576 + 5 comes back as 1048576, the limit, and does not wrap.
int32_t Edge(int64_t value)
{
    return int32_t(value < -kCoordLimit ? -kCoordLimit : value > kCoordLimit ? kCoordLimit : value);
}

// Limits each number as it is read, so later sums start from values within the coordinate limit.
void ReadCoords(ZP_PARSER& p, int32_t* out, int n)
{
    ReadInts(p, out, n);
    for (int i = 0; i < n; ++i)
        out[i] = Edge(out[i]);
}

// The offsets are 64-bit, which makes the additions 64-bit as well. Each edge is clamped on its
// own, so a rectangle pushed against the limit can lose size.
RECT Moved(const RECT& r, int64_t dx, int64_t dy)
{
    return RECT{Edge(r.left + dx), Edge(r.top + dy), Edge(r.right + dx), Edge(r.bottom + dy)};
}

void ReadFloats(ZP_PARSER& p, float* out, int n)
{
    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            p.GetToken();
        out[i] = p.GetFloat();
    }
}

// Consumes a window block without building it, braces counted, no recursion.
void SkipWindowBlock(ZP_PARSER& p)
{
    // The caller has put the window token back, so it is read again here before the opening brace
    // is expected.
    p.GetToken();   // window
    if (p.GetToken() != BLOCK_IN)
        return;
    // The opening brace is already consumed, hence the start at 1. For "{ a { } }" the depth goes
    // 1, 2, 1, 0 and the parser then stands behind the last brace. The end of the text also stops
    // the loop, so an unclosed block cannot hang it.
    int32_t depth = 1;
    while (depth > 0)
    {
        int32_t t = p.GetToken();
        if (t == TOKEN_END)
            return;
        if (t == BLOCK_IN)
            ++depth;
        else if (t == BLOCK_OUT)
            --depth;
    }
}

// Window messages carry integers, so texts and arrays travel as addresses. The data behind the
// address must stay alive until the send returns.
intptr_t Ptr(const void* p)
{
    return reinterpret_cast<intptr_t>(p);
}

} // namespace

const GuiKeywordRow* GetGuiKeywordTable()
{
    return kKeywords;
}

// Teaches a parser the whole keyword table, so that GetToken answers with the GuiScriptToken
// values which the switch in RunLayoutBlock compares. A parser passed to BuildWindowsFromScript
// needs this first. A null parser is ignored.
void SFGui(ZP_PARSER* parser)
{
    if (!parser)
        return;
    for (const GuiKeywordRow& row : kKeywords)
        parser->AddKeyword(row.id, row.keyword, row.tokenName);
}

// ---------------------------------------------------------------------------
// Loading.

ZP_PARSER& GuiManager::Parser()
{
    // The parser is made at the first use and then kept, and the loaders in this file share it.
    // Setting a new text replaces the one it was reading.
    if (!m_parser)
    {
        m_parser = std::make_unique<ZP_PARSER>(true);
        // Comments and line breaks are no tokens of layouts and styles.
        m_parser->SetLineMode(true);
        SFGui(m_parser.get());
    }
    return *m_parser;
}

void GuiManager::RegisterKeywords(ZP_PARSER* parser)
{
    SFGui(parser);
}

ZP_PARSER* GuiManager::GetParserData()
{
    return &Parser();
}

// Returns the loaded text with the parser already set to read it. The caller owns the text and
// must release it with MemFree, but not before the parser has been given another text. Null means
// that nothing was loaded and nothing is left to free.
char* GuiManager::OpenLayoutFile(const char* fileName)
{
    char* text = nullptr;
    if (!fileName || !Parser().LoadFile(fileName, &text, true))
    {
        // A failed load may still have handed out a buffer.
        if (text)
            MemFree(text);
        return nullptr;
    }
    return text;
}

bool GuiManager::LoadLayoutFile(const char* fileName, GuiIndexes* out, WindowCallback callback, int32_t parentIndex,
                                uint32_t styleValue)
{
    char* text = OpenLayoutFile(fileName);
    if (!text)
        return false;
    // The result is kept instead of returned at once, because the text has to be detached and
    // freed after a failed build too.
    bool ok = BuildWindowsFromScript(&Parser(), out, callback, parentIndex, styleValue);
    // The parser must not point into the freed text.
    Parser().SetText("", 0);
    MemFree(text);
    return ok;
}

namespace {
bool IndexesToCallerUids(IGUI& gui, GuiUids* out, const GuiIndexes& indexes)
{
    if (!out)
        return true;
    // One uid is added for each index, also for a block that made no window, so the positions in
    // the caller's list match the order in which the blocks opened.
    for (int32_t index : indexes)
    {
        ZPUID uid;
        gui.GetWindowUid(&uid, index);
        out->Add(uid);
    }
    return true;
}
} // namespace

bool GuiManager::LoadLayout(GuiUids* out, const char* fileName, WindowCallback callback, const ZPUID* parent,
                            uint32_t styleValue)
{
    GuiIndexes indexes;
    // Without a parent the index is 0 and the whole script is run. With a parent other than 0
    // RunGuiScript stops after the first window block.
    int32_t parentIndex = parent ? GetWindowIndex(parent) : 0;
    // The indexes go to a local list first, so a failed build leaves the caller's uid list as it
    // was.
    if (!LoadLayoutFile(fileName, &indexes, callback, parentIndex, styleValue))
        return false;
    return IndexesToCallerUids(*this, out, indexes);
}

// The unnamed text parameter is ignored: the build reads whatever the shared parser holds at its
// current place. The text has to be set beforehand, as ParseLayoutText does.
bool GuiManager::LoadLayoutFromText(GuiUids* out, const char*, WindowCallback callback, const ZPUID* parent,
                                    uint32_t styleValue)
{
    GuiIndexes indexes;
    int32_t parentIndex = parent ? GetWindowIndex(parent) : 0;
    if (!BuildWindowsFromScript(&Parser(), &indexes, callback, parentIndex, styleValue))
        return false;
    return IndexesToCallerUids(*this, out, indexes);
}

bool GuiManager::ParseLayoutText(const char* text, GuiUids* out, WindowCallback callback, const ZPUID* parent,
                                 uint32_t styleValue)
{
    if (!text)
        return false;
    // The text is still the caller's and must live until the build is over; the empty text set
    // afterwards ends the parser's use of it.
    Parser().SetText(text, int32_t(strlen(text)));
    bool ok = LoadLayoutFromText(out, nullptr, callback, parent, styleValue);
    Parser().SetText("", 0);
    return ok;
}

// Works like ParseLayoutText, but reports window indexes and takes the parent as an index, without
// the conversion to and from uids.
bool GuiManager::ParseLayoutTextAndBuild(const char* text, GuiIndexes* out, WindowCallback callback,
                                         int32_t parentIndex, uint32_t styleValue)
{
    if (!text)
        return false;
    Parser().SetText(text, int32_t(strlen(text)));
    bool ok = BuildWindowsFromScript(&Parser(), out, callback, parentIndex, styleValue);
    Parser().SetText("", 0);
    return ok;
}

bool GuiManager::BuildWindowsFromScript(ZP_PARSER* parser, GuiIndexes* out, WindowCallback callback,
                                        int32_t parentIndex, uint32_t styleValue)
{
    if (!parser)
        return false;
    // Later steps need the list of windows made, so a caller who passes none gets a local one.
    GuiIndexes own;
    if (!out)
        out = &own;
    // Pictures the layout loads are interface textures; the 2-D transform
    // scales the layout's 1280 x 1024 units to the screen while it is built.
    RECT screen{0, 0, 1280, 1024};
    // The display's transform is saved here and put back at the end, since the build replaces it
    // whenever the screen is not 1280 x 1024.
    GuiDisplay::Transform savedTransform;
    if (m_display)
    {
        m_display->SetTextureLoadOption(0);
        m_display->GetScreenRect(screen);
        savedTransform = m_display->Get2DTransform();
    }
    bool exact = screen.right - screen.left == 1280 && screen.bottom - screen.top == 1024;
    // The factor 0.0009765625 is 1/1024, so the height alone sets the scale and both axes share
    // it, which keeps proportions. On a 1920 x 1080 screen it is 1080 / 1024 = 1.0546875, and 1280
    // units cover 1350 pixels of the width. Without a display the rectangle stays 1280 x 1024 and
    // the scale is 1.
    m_layoutScale = exact ? 1.0f : float(screen.bottom - screen.top) * 0.0009765625f;
    if (m_display && !exact)
        m_display->Set2DTransform(GuiDisplay::Transform{true, m_layoutScale, m_layoutScale});
    m_layoutBuilding = true;
    // The caller's list may already hold windows from before; those in front of this position are
    // left alone by the loop at the end.
    uint32_t first = out->GetCount();
    // A window made on the way may build a layout of its own.
    const int32_t outerWindows = m_layoutWindows;
    // The limit on windows counts per build, so an inner build starts at zero and the outer count
    // is put back after it. The nesting depth is not reset, which means inner builds still count
    // against the depth limit of the outer one.
    m_layoutWindows = 0;
    bool ok = RunGuiScript(*parser, out, callback, parentIndex, styleValue);
    m_layoutWindows = outerWindows;
    m_layoutBuilding = false;
    if (m_display)
        m_display->SetTextureLoadOption(3);
    // Each window is handed the snap flags it already has. The call is repeated here because the
    // whole tree now stands and m_layoutBuilding is off, and it has to come before the transform
    // is restored. Entries without a window are skipped.
    for (uint32_t i = first; i < out->GetCount(); ++i)
        if (ZPWND* w = Window((*out)[i]))
            SetSnapByIndex((*out)[i], w->snapFlags);
    if (m_display)
        m_display->Set2DTransform(savedTransform);
    return ok;
}

// ---------------------------------------------------------------------------
// The interpreter.

bool GuiManager::RunGuiScript(ZP_PARSER& p, GuiIndexes* out, WindowCallback callback, int32_t parentIndex,
                              uint32_t styleValue)
{
    // Each nested window block recurses through RunLayoutBlock back to here, so this check bounds
    // the use of the stack. The false it returns is passed up through all open blocks and ends the
    // build.
    if (m_layoutDepth >= GUI_LAYOUT_MAX_DEPTH)
    {
        LogError("GUI: layout %s(%d): window blocks nested deeper than %d", p.GetFileName().GetText(),
                 p.GetLineNumber(), GUI_LAYOUT_MAX_DEPTH);
        return false;
    }
    struct DepthGuard
    {
        int32_t& depth;
        explicit DepthGuard(int32_t& d) : depth(d) { ++depth; }
        // The destructor lowers the depth on each way out, including the early returns below.
        ~DepthGuard() { --depth; }
    } guard(m_layoutDepth);

    // Parent of the next block. With parentIndex 0 a block can change it: of the blocks A, B and
    // C, A becomes a top-level window and B and C its children. If A says noparent the value goes
    // back to 0, so B is top-level too and C becomes a child of B.
    int32_t running = parentIndex;
    for (;;)
    {
        int32_t t = p.GetToken();
        if (t == TOKEN_END)
            return true;
        // Text between top-level window blocks is skipped token by token.
        if (t != int32_t(T::GTE_WINDOW))
            continue;
        if (!RunLayoutBlock(p, out, callback, running, styleValue))
            return false;
        // A nested call handles one block and returns, because the rest of the text belongs to the
        // enclosing block, whose own loop finds the next child.
        if (parentIndex != 0)
            return true;
    }
}

namespace {
// What the block's statements do to the manager's state while it reads.
struct BlockContext
{
    ZP_PARSER& p;
    GuiIndexes* out;
    // Position of the block's entry in the list. A position stays right while child blocks add
    // entries, where an address into the list might not.
    uint32_t slot;
    // Copied when the block opens, so changes to the running parent do not move a window that is
    // made later.
    int32_t parent;
    LayoutBlock b;
};
} // namespace

// Makes the block's window at the first call and returns the same index at each later one. The
// call comes from makewindow, a child block, an element picture, glowmode or the end of the block,
// whichever is first. Class, title, creation flags and rectangle count as they stand at that
// moment; a class named later has no effect.
int32_t GuiManager::CreateLayoutWindow(void* context)
{
    auto& c = *static_cast<BlockContext*>(context);
    if (c.b.window)
        return c.b.window;
    // This is the rectangle shared by all blocks. A child block changes it, which is one more
    // reason why the parent's window must exist before its children are read.
    const RECT& r = m_layoutRect;
    // A class no linked library registers (a game widget in a program
    // without the game's widgets) still gets a plain window, but says so.
    if (!c.b.className.IsEmpty() && !WindowClassRegistrar::Find(c.b.className.GetText()))
        LogError("GUI: layout %s(%d): unknown window class \"%s\", a plain window takes its place",
                 c.p.GetFileName().GetText(), c.p.GetLineNumber(), c.b.className.GetText());
    // A text id takes precedence over a title given in the same block.
    const char* title = c.b.strId.IsEmpty() ? c.b.title.GetText() : Localised(c.b.strId.GetText());
    c.b.window = CreateWindow(c.b.className.GetText(), title, c.b.createFlags, r.left, r.top, r.right - r.left,
                              r.bottom - r.top, c.parent);
    (*c.out)[c.slot] = c.b.window;
    return c.b.window;
}

// Reads one window block: most statements are stored in the LayoutBlock, a few act at once on the
// window or the shared rectangle, and CloseLayoutBlock applies the rest. False means that a limit
// was hit and the whole script stops; a malformed block still returns true.
bool GuiManager::RunLayoutBlock(ZP_PARSER& p, GuiIndexes* out, WindowCallback callback, int32_t& running,
                                uint32_t styleValue)
{
    if (m_layoutWindows >= GUI_LAYOUT_MAX_WINDOWS)
    {
        LogError("GUI: layout %s(%d): more than %d windows", p.GetFileName().GetText(), p.GetLineNumber(),
                 GUI_LAYOUT_MAX_WINDOWS);
        return false;
    }
    ++m_layoutWindows;
    BlockContext c{p, out, out->GetCount(), running, LayoutBlock{}};
    // The entry is reserved before any child can add its own, so parents stand in front of their
    // children in the list. It stays 0 if no window is made.
    out->Add(0);
    LayoutBlock& b = c.b;
    int32_t t = p.GetToken();
    // The word window without a brace opens no block. The token is put back because it may start
    // something the caller understands.
    if (t != BLOCK_IN)
    {
        if (t != TOKEN_END)
            p.UngetToken();
        return true;
    }
    // Statements that need a real window call this first; it does nothing more once the window
    // exists.
    auto now = [&]() { return CreateLayoutWindow(&c); };
    auto text = [&]() { return CString(p.GetString()); };
    // Before the window is made there is no receiver: the message is dropped and the result is 0.
    // Statements that send directly without calling now() therefore belong after makewindow or
    // after a child block.
    auto send = [&](uint32_t message, intptr_t w, intptr_t l) {
        return b.window ? SendMessageByIndex(b.window, message, w, l) : 0;
    };
    // Number of the menu title whose item block is open, or -1 outside of one. It also tells the
    // two kinds of closing brace apart.
    int32_t menuTitle = -1;
    for (;;)
    {
        t = p.GetToken();
        if (t == TOKEN_END)
            break;   // a block cut off by the end of the text closes there
        if (t == BLOCK_OUT)
        {
            if (menuTitle >= 0)
            {
                menuTitle = -1;   // the end of a menu's item block
                continue;
            }
            break;
        }
        // The rectangle is the manager's, not the block's, and keeps its value from one block to
        // the next. A window placed with "pos 0,0,100,20" followed by a sibling with "offset 0,20"
        // puts the sibling at 0,20 to 100,40.
        RECT& r = m_layoutRect;
        int32_t v[4];
        switch (T(t))
        {
        case T::GTE_WINDOW:
        {
            // RunGuiScript looks for the window token itself, so it is given back before the call.
            p.UngetToken();
            // Children attach to this block's window: it is made first.
            if (!now())
            {
                // Without a parent window the child would be built at the top level, so its whole
                // block is passed over and reading goes on behind it.
                SkipWindowBlock(p);
                continue;
            }
            if (!RunGuiScript(p, out, callback, b.window, styleValue))
                return false;
            continue;
        }
        case T::GTE_CLASS: b.className = text(); break;
        case T::GTE_TITLE: b.title = text(); break;
        case T::GTE_TEXT: b.text = text(); break;
        case T::GTE_STR_ID:
        case T::GTE_STRID: b.strId = text(); break;
        case T::GTE_FONT: b.fontName = text(); break;
        case T::GTE_STYLE: b.styleName = text(); break;
        case T::GTE_SID: b.sid = text(); break;
        case T::GTE_ID:
            b.id = p.GetInt();
            b.idGiven = true;
            break;
        case T::GTE_TIPS: b.tooltip = text(); break;
        case T::GTE_TIPSID: b.tooltipId = text(); break;
        case T::GTE_HOTKEY: b.hotkey = text(); break;
        case T::GTE_POS:
            ReadCoords(p, v, 4);
            // The script gives left, top, width and height, the rectangle keeps edges:
            // "10,20,100,50" becomes 10,20,110,70.
            r = RECT{v[0], v[1], Edge(int64_t(v[0]) + v[2]), Edge(int64_t(v[1]) + v[3])};
            // Of the rectangle statements this is the one that also moves a window already made.
            // Its position counts from the parent's client area, so the origin of that area is
            // added; without a parent the origin stays 0,0.
            if (b.window)
            {
                RECT origin{};
                if (c.parent)
                    GetClientRectByIndex(c.parent, &origin);
                SetWindowPosByIndex(b.window, Edge(int64_t(origin.left) + v[0]), Edge(int64_t(origin.top) + v[1]),
                                    v[2], v[3], 1);
            }
            break;
        // Moves just the left edge. With edges 10 and 110, "xpos 50" leaves a width of 60, and
        // "width 100" after it sets the right edge to 150. Position therefore comes before size.
        case T::GTE_XPOS: ReadCoords(p, &r.left, 1); break;
        case T::GTE_YPOS: ReadCoords(p, &r.top, 1); break;
        case T::GTE_WIDTH:
            ReadCoords(p, v, 1);
            r.right = Edge(int64_t(r.left) + v[0]);
            break;
        case T::GTE_HEIGHT:
            ReadCoords(p, v, 1);
            r.bottom = Edge(int64_t(r.top) + v[0]);
            break;
        case T::GTE_WINSIZE:
            ReadCoords(p, v, 2);
            r.right = Edge(int64_t(r.left) + v[0]);
            r.bottom = Edge(int64_t(r.top) + v[1]);
            break;
        case T::GTE_OFFSET:
            ReadCoords(p, v, 2);
            r = Moved(r, v[0], v[1]);
            break;
        case T::GTE_OFFSETBYSIZE:
            ReadCoords(p, v, 2);
            // Moves by multiples of the rectangle's own size, which suits rows of equal windows:
            // 10,10,110,30 with "1,0" becomes 110,10,210,30. The product can exceed 32 bits, so it
            // is formed in 64 bits and clamped in Moved.
            r = Moved(r, int64_t(v[0]) * (int64_t(r.right) - r.left), int64_t(v[1]) * (int64_t(r.bottom) - r.top));
            break;
        case T::GTE_SHRINK:
            ReadCoords(p, v, 4);
            // Takes each side in by its own amount: 0,0,100,50 with "5,5,10,10" becomes 5,5,90,40.
            // Negative numbers enlarge the rectangle.
            r = RECT{Edge(int64_t(r.left) + v[0]), Edge(int64_t(r.top) + v[1]), Edge(int64_t(r.right) - v[2]),
                     Edge(int64_t(r.bottom) - v[3])};
            break;
        case T::GTE_MOVE_TO_ZERO: r = RECT{0, 0, r.right - r.left, r.bottom - r.top}; break;
        case T::GTE_FULLSCREEN: GetVirtualScreenRect(&r); break;
        // Takes the left and right edges of the virtual screen and leaves top and bottom as they
        // were; the height keyword below does the opposite.
        case T::GTE_SCREEN_WDT:
        {
            RECT s;
            GetVirtualScreenRect(&s);
            r.left = s.left;
            r.right = s.right;
            break;
        }
        case T::GTE_SCREEN_HGH:
        {
            RECT s;
            GetVirtualScreenRect(&s);
            r.top = s.top;
            r.bottom = s.bottom;
            break;
        }
        // The stack belongs to the manager like the rectangle, so a position saved in one block
        // can be fetched in another. A pop from an empty stack leaves the rectangle unchanged.
        case T::GTE_PUSH_POS: m_layoutRectStack.push_back(r); break;
        case T::GTE_POP_POS:
            if (!m_layoutRectStack.empty())
            {
                r = m_layoutRectStack.back();
                m_layoutRectStack.pop_back();
            }
            break;
        case T::GTE_CENTER: b.createFlags |= WNDFLAG_CENTER; break;
        // An axis keyword sets the general centre flag as well. On closing, the axis flags take
        // precedence, so center together with center_h centres horizontally and not on both axes.
        case T::GTE_CENTER_H:
            b.createFlags |= WNDFLAG_CENTER;
            b.centerH = true;
            break;
        case T::GTE_CENTER_V:
            b.createFlags |= WNDFLAG_CENTER;
            b.centerV = true;
            break;
        case T::GTE_CAPTION: b.createFlags |= 0x1; break;
        case T::GTE_BORDER: b.createFlags |= 0x2; break;
        case T::GTE_CLOSEICON: b.createFlags |= 0x8; break;
        case T::GTE_NOSTDBACKGROUND: b.createFlags |= 0x4; break;
        case T::GTE_NOFOREGROUND: b.createFlags |= 0x80; break;
        case T::GTE_INVBORDER: b.createFlags |= 0x200; break;
        case T::GTE_MOVELOCK: b.createFlags |= 0x400; break;
        case T::GTE_CANDRAG: b.createFlags |= 0x1000; break;
        case T::GTE_BACK_SHADOW: b.createFlags |= 0x4000; break;
        case T::GTE_SNAP_LEFT: b.snapFlags |= 0x1; break;
        case T::GTE_SNAP_RIGHT: b.snapFlags |= 0x2; break;
        case T::GTE_SNAP_TOP: b.snapFlags |= 0x4; break;
        // Both keywords set the same flag.
        case T::GTE_SNAP_BUTTON:
        case T::GTE_SNAP_BOTTOM: b.snapFlags |= 0x8; break;
        case T::GTE_SNAP_WIDTH: b.snapFlags |= 0x10; break;
        case T::GTE_SNAP_HEIGHT: b.snapFlags |= 0x20; break;
        case T::GTE_SNAP_HCENTER: b.snapFlags |= 0x40; break;
        case T::GTE_SNAP_VCENTER: b.snapFlags |= 0x80; break;
        case T::GTE_NOPARENT: b.noParent = true; break;
        // Makes the window in the middle of its block, so that the direct statements after it have
        // a receiver. Snap flags and visibility known so far are applied now and once more when
        // the block closes.
        case T::GTE_MAKEWINDOW:
            if (now())
            {
                SetSnapByIndex(b.window, b.snapFlags);
                ShowWindowByIndex(b.window, b.visible == 0 ? 2u : 0x10000u);
            }
            break;
        case T::GTE_COMMAND_ELEMENT_SET_IMAGE_FILE:
        case T::GTE_COMMAND_ELEMENT_SET_IMAGE_FILE_ACTIVE:
        case T::GTE_COMMAND_ELEMENT_SET_IMAGE_FILE_DISABLED:
        case T::GTE_COMMAND_ELEMENT_SET_IMAGE_FILE_MOUSE_OVER:
        {
            // The message is found by the token's distance from the first of the four picture
            // keywords. The tokens and the messages starting at WNDMSG_SETELEMENTIMAGE must both
            // stay consecutive and in the same order.
            uint32_t message = WNDMSG_SETELEMENTIMAGE + uint32_t(t - int32_t(T::GTE_COMMAND_ELEMENT_SET_IMAGE_FILE));
            int32_t element = ElementIndex(p.GetToken());
            CString name = text();
            now();
            send(message, element, Ptr(name.GetText()));
            break;
        }
        case T::GTE_COMMAND_ELEMENT_SET_TECHNIQUE:
        {
            int32_t element = ElementIndex(p.GetToken());
            CString name = text();
            send(WNDMSG_SETELEMENTTECHNIQUE, element, Ptr(name.GetText()));
            break;
        }
        case T::GTE_COMMAND_ELEMENT_SET_COLOR:
        case T::GTE_COMMAND_ELEMENT_SET_TILE_MODE:
        {
            int32_t element = ElementIndex(p.GetToken());
            int32_t value = p.GetInt();
            // The step through uint32_t keeps a colour with its top bit set, such as 0xFF7F7F7F,
            // from being sign-extended where intptr_t has 64 bits.
            send(t == int32_t(T::GTE_COMMAND_ELEMENT_SET_COLOR) ? WNDMSG_SETELEMENTCOLOR : WNDMSG_SETELEMENTTILE,
                 element, intptr_t(uint32_t(value)));
            break;
        }
        case T::GTE_GLOWMODE:
            now();
            send(10500, 1, 0);
            break;
        case T::GTE_ITEM:
        {
            // Goes to the window at once, unlike a list item, which waits until the block closes.
            CString item = text();
            send(1000, Ptr(item.GetText()), 0);
            break;
        }
        case T::GTE_LIST_ITEM: b.items.emplace_back(p.GetString()); break;
        case T::GTE_LIST_ITEMID: b.items.emplace_back(Localised(p.GetString())); break;
        case T::GTE_RADIOITEM:
        {
            std::string name = p.GetString();
            p.GetToken();
            int32_t value = p.GetInt();
            // The item's position goes into the upper bits and its value into the lower 16. The
            // size is read before the item is added, so the third item with value 5 becomes
            // 0x20005. Values beyond 16 bits are cut.
            b.radioItems.emplace_back(name, intptr_t(b.radioItems.size() << 16) | (value & 0xFFFF));
            break;
        }
        case T::GTE_SWITCH_STATE:
        {
            std::string name = p.GetString();
            p.GetToken();
            b.states.emplace_back(name, p.GetString());
            break;
        }
        case T::GTE_MENU:
        {
            CString name = text();
            send(11, 0, 0);
            intptr_t title = send(12, Ptr(name.GetText()), 0);
            // The brace after a menu name opens an item list and not a window block. A failed
            // title is counted as 0, because a negative number would mean that no item block is
            // open and its closing brace would end the window instead.
            if (p.GetToken() == BLOCK_IN)
                menuTitle = int32_t(title < 0 ? 0 : title);
            else
                p.UngetToken();
            break;
        }
        case T::GTE_MENU_ITEM:
        {
            CString item = text();
            p.GetToken();
            int32_t id = p.GetInt();
            // The title number takes the upper bits and the item's id the lower 16: title 1 with
            // id 300 gives 0x1012C. An item outside a menu block goes to title 0.
            send(14, Ptr(item.GetText()), intptr_t((menuTitle < 0 ? 0 : menuTitle) << 16) | (id & 0xFFFF));
            break;
        }
        case T::GTE_MENU_ITEM_SEPARATOR:
            // A separator is an item with a null text and id 0.
            send(14, 0, intptr_t((menuTitle < 0 ? 0 : menuTitle) << 16));
            break;
        case T::GTE_BACKGROUNDCOLOR:
            b.backColour = uint32_t(p.GetInt());
            b.backColourGiven = true;
            break;
        case T::GTE_BACKGROUNDCOLOR_ON:
            b.backColourOn = uint32_t(p.GetInt());
            b.backColourOnGiven = true;
            break;
        case T::GTE_ALPHA: b.alpha = p.GetInt(); break;
        case T::GTE_BACKTILING: b.backTiling = p.GetInt(); break;
        case T::GTE_NOBACKFILTERING: b.noBackFiltering = true; break;
        case T::GTE_BORDER_WIDTH: b.borderWidth = p.GetInt(); break;
        case T::GTE_TEX_BACKGROUND: b.texBackground = text(); break;
        case T::GTE_TEX_BACKGROUND_ACTIVE: b.texBackgroundActive = text(); break;
        case T::GTE_BACKGROUND_UV_RECT:
            ReadFloats(p, b.backUv, 4);
            b.backUvGiven = true;
            break;
        case T::GTE_TEX_RECT:
            ReadCoords(p, b.texRect, 4);
            b.texRectGiven = true;
            break;
        case T::GTE_TEX_HFLIP: b.texHFlip = true; break;
        case T::GTE_TEX_VFLIP: b.texVFlip = true; break;
        case T::GTE_CLAMP: b.clamp = true; break;
        case T::GTE_CLAMPU: b.clampU = true; break;
        case T::GTE_CLAMPV: b.clampV = true; break;
        case T::GTE_MIRRORU: b.mirrorU = true; break;
        case T::GTE_MIRRORV: b.mirrorV = true; break;
        case T::GTE_VSCROLL: b.vScroll = true; break;
        case T::GTE_HSCROLL: b.hScroll = true; break;
        case T::GTE_VSCROLL_BUTTONS: b.vScrollButtons = true; break;
        case T::GTE_HSCROLL_BUTTONS: b.hScrollButtons = true; break;
        case T::GTE_VSCROLL_BUTTON_SIZE: b.scrollButtonSize[0] = p.GetInt(); break;
        case T::GTE_HSCROLL_BUTTON_SIZE: b.scrollButtonSize[1] = p.GetInt(); break;
        case T::GTE_VSCROLL_BUTTON_WIDTH: b.scrollButtonWidth[0] = p.GetInt(); break;
        case T::GTE_HSCROLL_BUTTON_WIDTH: b.scrollButtonWidth[1] = p.GetInt(); break;
        case T::SCROLLBACK_TEXTURE: b.scrollBack = text(); break;
        case T::SCROLLBACK_TILE: b.scrollTiles[0] = p.GetInt(); break;
        case T::GTE_SCROLLVSLIDER_TILE: b.scrollTiles[1] = p.GetInt(); break;
        case T::GTE_SCROLLHSLIDER_TILE: b.scrollTiles[2] = p.GetInt(); break;
        case T::GTE_VSCROLLSLIDER_TEXTURE: b.scrollTextures[0] = text(); break;
        case T::GTE_HSCROLLSLIDER_TEXTURE: b.scrollTextures[1] = text(); break;
        case T::GTE_VSCROLLBUTTON_TEXTURE: b.scrollTextures[2] = text(); break;
        case T::GTE_HSCROLLBUTTON_TEXTURE: b.scrollTextures[3] = text(); break;
        case T::GTE_VSCROLL_END_TEXTURE: b.vScrollEnd = text(); break;
        case T::GTE_HSCROLL_END_TEXTURE: b.hScrollEnd = text(); break;
        case T::GTE_HIDE_SCROLL_BACK: b.showScrollBack = false; break;
        case T::GTE_FORCE_VSCROLL: b.forceVScroll = true; break;
        case T::GTE_BACK_PAINT_EXPAND:
        case T::GTE_OFFSET_TEXT_RECT:
        case T::GTE_OFFSET_CLIENT_RECT:
        case T::GTE_OFFSET_VSCROLL_BACK_RECT:
        case T::GTE_OFFSET_HSCROLL_BACK_RECT:
        case T::GTE_SNAP_OFFSET:
        case T::GTE_OFFSET_LIST_SELECTION_RECT:
        {
            // The order must match kOffsetRectMessages, since the position found here picks the
            // message on closing: GTE_SNAP_OFFSET stands at position 5 and is sent as message 837.
            static const T order[7] = {T::GTE_BACK_PAINT_EXPAND,        T::GTE_OFFSET_TEXT_RECT,
                                       T::GTE_OFFSET_CLIENT_RECT,       T::GTE_OFFSET_VSCROLL_BACK_RECT,
                                       T::GTE_OFFSET_HSCROLL_BACK_RECT, T::GTE_SNAP_OFFSET,
                                       T::GTE_OFFSET_LIST_SELECTION_RECT};
            for (int k = 0; k < 7; ++k)
                if (order[k] == T(t))
                {
                    // These numbers are four separate values per rectangle, read as written: no
                    // width or height is turned into an edge, and the coordinate limit is not
                    // applied.
                    ReadInts(p, b.offsetRects[k], 4);
                    b.offsetRectGiven[k] = true;
                }
            break;
        }
        case T::TEXT_COLOR:
        case T::TEXTSELECT_COLOR:
        case T::TEXTSELECT_BACKCOLOR:
        {
            // The position chosen here is added to message 67 on closing, which gives 67 for text,
            // 68 for selected text and 69 for its background.
            int k = t == int32_t(T::TEXT_COLOR) ? 0 : t == int32_t(T::TEXTSELECT_COLOR) ? 1 : 2;
            b.textColours[k] = p.GetInt();
            b.textColourGiven[k] = true;
            break;
        }
        case T::GTE_FONTCOLOR:
            b.fontColour = p.GetInt();
            b.fontColourGiven = true;
            break;
        case T::GTE_LEFTALIGN: b.lalign = true; break;
        case T::GTE_RIGHTALIGN: b.ralign = true; break;
        case T::GTE_CENTERALIGN: b.calign = true; break;
        case T::GTE_VERCENTER: b.vercenter = true; break;
        case T::GTE_VERTOP: b.vertop = true; break;
        case T::GTE_VERBOTTOM: b.verbottom = true; break;
        case T::GTE_MULTILINE: b.multiline = true; break;
        case T::GTE_BREAKWORD: b.breakword = true; break;
        case T::GTE_TEXT_OFFSET:
            ReadInts(p, b.textOffset, 2);
            b.textOffsetGiven = true;
            break;
        case T::GTE_TEXT_Y_OFFSET: b.textYOffset = p.GetInt(); break;
        case T::GTE_TEXT_AUTO_RESIZE: b.textAutoResize = true; break;
        case T::GTE_BUTTON_PRESS_TEXT: b.buttonPressText = text(); break;
        case T::GTE_BUTTON_COLOR_DEFAULT:
            b.buttonColour = p.GetInt();
            b.buttonColourGiven = true;
            break;
        case T::GTE_DIMENSION:
            ReadInts(p, b.dimension, 2);
            b.dimensionGiven = true;
            break;
        case T::GTE_FLIP: b.flip = true; break;
        case T::GTE_DIGITAL: b.digital = true; break;
        case T::GTE_SECURE: b.secure = true; break;
        case T::GTE_CLICK_OFFSET: ReadInts(p, b.clickOffset, 2); break;
        case T::GTE_SETCLICK_OFFSET: b.setClickOffset = true; break;
        case T::GTE_VIRTUAL_CLIENTRECT_SIZE:
            ReadInts(p, b.virtualClient, 2);
            b.virtualClientGiven = true;
            break;
        case T::GTE_DISABLE: b.disable = true; break;
        case T::GTE_VISIBLE: b.visible = p.GetInt(); break;
        case T::GTE_MODAL: b.modal = true; break;
        case T::GTE_NOHIGHLIGHT: b.noHighlight = true; break;
        case T::GTE_BORDER_HIGHLIGHT: b.borderHighlight = true; break;
        case T::GTE_CLIP_CHILDREN: b.clipChildren = true; break;
        case T::GTE_SLIDER_LEFT_BUTTON_TEXTURE_FILE: b.sliderTextures[0] = text(); break;
        case T::GTE_SLIDER_RIGHT_BUTTON_TEXTURE_FILE: b.sliderTextures[1] = text(); break;
        case T::GTE_SLIDER_BUTTON_TEXTURE_FILE: b.sliderTextures[2] = text(); break;
        case T::GTE_SLIDER_BUTTON_LEFT_SIDE_TEXTURE_FILE: b.sliderTextures[3] = text(); break;
        case T::GTE_SLIDER_BUTTON_RIGHT_SIDE_TEXTURE_FILE: b.sliderTextures[4] = text(); break;
        case T::GTE_SLIDER_LEFT_BUTTON_OFFSET:
            ReadInts(p, b.sliderButtonOffsets[0], 2);
            b.sliderButtonOffsetGiven[0] = true;
            break;
        case T::GTE_SLIDER_RIGHT_BUTTON_OFFSET:
            ReadInts(p, b.sliderButtonOffsets[1], 2);
            b.sliderButtonOffsetGiven[1] = true;
            break;
        case T::GTE_SLIDER_BUTTON_VERTICAL: b.sliderVertical = p.GetInt() != 0; break;
        case T::GTE_SLIDER_LEFTRIGHTBUTTON_SIZE: b.sliderSize = float(p.GetInt()); break;
        case T::GTE_SLIDER_SUBBUTTON_SIZE: b.subButtonSize = p.GetInt(); break;
        case T::GTE_END_SLIDER_SIZE: b.endSliderSize = p.GetInt(); break;
        case T::GTE_DROP_LIST_BUTTON_TEXTURE_FILE: b.dropListTexture = text(); break;
        case T::GTE_DROP_LIST_STYLE: b.dropListStyle = text(); break;
        case T::GTE_DROP_LIST_BUTTON_RECT: ReadInts(p, b.dropListRect, 4); break;
        case T::GTE_LIST_SELECTION_TEXTURE: b.listSelection = text(); break;
        case T::GTE_CHECKER_SHADING_TEXTURE: b.checkerShading = text(); break;
        case T::GTE_LIST_LOCK_SELECTION: b.listLock = true; break;
        case T::GTE_PROGRESS_BAR_TEXTURE_FILE: b.progressTexture = text(); break;
        case T::GTE_VOFFSET: b.textVOffset = p.GetInt(); break;
        case T::GTE_TEXT_LEFTOFFSET: b.textLeftOffset = p.GetInt(); break;
        case T::GTE_GLOWTEXTURE: b.glowTexture = text(); break;
        case T::GTE_RCDATA: b.rcdata = text(); break;
        case T::GTE_GRID_DIM: ReadInts(p, b.gridDimension, 2); break;
        case T::GTE_GRID_STEP: ReadInts(p, b.gridStep, 2); break;
        case T::GTE_SPACING: ReadInts(p, b.cellSpacing, 2); break;
        case T::GTE_SIZE: ReadInts(p, b.cellSize, 2); break;
        case T::GTE_UV: ReadFloats(p, b.cellUv, 4); break;
        case T::GTE_CHAT_LINESPAN: b.chatLineSpan = p.GetInt(); break;
        default: break;   // style-file keywords and stray words
        }
    }
    CloseLayoutBlock(&c, callback, running, styleValue);
    return true;
}

// Applies what the block has collected, in a fixed order that does not depend on the order of
// statements in the script. It makes the window if no statement has done so, and it also settles
// the parent for the next top-level block through running.
void GuiManager::CloseLayoutBlock(void* context, WindowCallback callback, int32_t& running, uint32_t styleValue)
{
    auto& c = *static_cast<BlockContext*>(context);
    LayoutBlock& b = c.b;
    // Reached by a window made early. The style is applied once more further down, after the
    // block's own settings have been sent; a window made at the closing brace gets it just there.
    if (!b.styleName.IsEmpty() && b.window)
        ApplyLayoutStyle(b.window, b.styleName.GetText());
    // On a scaled layout pictures are stretched, so the request to leave filtering off is dropped.
    // Clamping keeps a filtered picture from picking up its opposite edge at the border; tiling
    // mode 1 and custom texture coordinates are exempt.
    if (m_layoutScale != 1.0f)
    {
        b.noBackFiltering = false;
        if (b.backTiling != 1 && !b.backUvGiven)
            b.clamp = true;
    }
    int32_t index = CreateLayoutWindow(&c);
    SendMessageByIndex(index, WNDMSG_SETID, b.id, 0);
    SetTagByIndex(index, b.id);
    ZPWND* w = Window(index);
    // Without a window there is nothing to apply, and the running parent stays as it was.
    if (!w)
        return;
    auto send = [&](uint32_t message, intptr_t wparam, intptr_t lparam) {
        return SendMessageByIndex(index, message, wparam, lparam);
    };
    auto sendText = [&](uint32_t message, const CString& s) {
        if (!s.IsEmpty())
            send(message, Ptr(s.GetText()), 0);
    };
    w->modal = b.modal;
    w->noHighlight = b.noHighlight;
    // A window whose block gives no id ends with the tag -1, so it can be told from one with the
    // id 0.
    w->tag = b.idGiven ? b.id : -1;
    w->borderHighlight = b.borderHighlight;
    w->showScrollBack = b.showScrollBack;
    w->forceVScroll = b.forceVScroll;
    // The first top-level window becomes the parent of the blocks after it. In a nested block
    // running already holds the parent and stays.
    if (running == 0)
        running = index;
    // Must follow the assignment above: it detaches the window and clears running again, so the
    // next top-level block starts without a parent.
    if (b.noParent)
    {
        SetParentByIndex(index, 0);
        running = 0;
    }
    if (b.borderWidth != -1)
        send(WNDMSG_SETBORDERWIDTH, b.borderWidth, 0);
    SetSnapByIndex(index, b.snapFlags);
    if (b.dimensionGiven)
        send(6000, b.dimension[0], b.dimension[1]);
    // The texts belong to the block, which lives until this function has returned; the addresses
    // sent here are good no longer than that.
    for (const auto& [name, value] : b.radioItems)
        send(6001, Ptr(name.c_str()), value);
    if (b.flip)
        send(4000, 1, 0);
    if (b.digital)
        send(9001, 1, 0);
    if (b.secure)
        send(9003, 1, 0);
    sendText(WNDMSG_LOADBACKIMAGE, b.texBackground);
    sendText(WNDMSG_LOADBACKACTIVEIMAGE, b.texBackgroundActive);
    for (int k = 0; k < 3; ++k)
        if (b.textColourGiven[k])
            send(67 + uint32_t(k), intptr_t(uint32_t(b.textColours[k])), 0);
    // The four scroll textures use the messages 820 to 823, in the order of the array.
    for (int k = 0; k < 4; ++k)
        sendText(820 + uint32_t(k), b.scrollTextures[k]);
    for (int k = 0; k < 7; ++k)
        if (b.offsetRectGiven[k])
            send(kOffsetRectMessages[k], Ptr(b.offsetRects[k]), 0);
    sendText(WNDMSG_LOADVSCROLLENDIMAGE, b.vScrollEnd);
    if (b.backUvGiven)
    {
        send(WNDMSG_SETBACKUV, Ptr(b.backUv), 0);
        send(WNDMSG_SETBACKCUSTOMUV, 1, 0);
    }
    sendText(WNDMSG_LOADHSCROLLENDIMAGE, b.hScrollEnd);
    sendText(71, b.scrollBack);
    if (b.scrollTiles[0])
        send(72, b.scrollTiles[0], 0);
    if (b.scrollTiles[1])
        send(WNDMSG_SETVSLIDERTILE, b.scrollTiles[1], 0);
    if (b.scrollTiles[2])
        send(WNDMSG_SETHSLIDERTILE, b.scrollTiles[2], 0);
    if (b.textOffsetGiven)
        send(9010, b.textOffset[0], b.textOffset[1]);
    if (b.textYOffset)
        send(7109, b.textYOffset, 0);
    sendText(1505, b.dropListTexture);
    sendText(1506, b.dropListStyle);
    sendText(5016, b.sliderTextures[4]);
    sendText(5015, b.sliderTextures[3]);
    if (b.sliderButtonOffsetGiven[0])
        send(5017, b.sliderButtonOffsets[0][0], b.sliderButtonOffsets[0][1]);
    if (b.sliderButtonOffsetGiven[1])
        send(5018, b.sliderButtonOffsets[1][0], b.sliderButtonOffsets[1][1]);
    if (b.sliderVertical)
        send(5019, 1, 0);
    if (b.sliderSize != -1.0f)
    {
        // The message carries an integer, so the float's bit pattern is sent and not its rounded
        // value: 24.0 travels as 0x41C00000. The receiver has to copy the bits back the same way.
        int32_t bits;
        memcpy(&bits, &b.sliderSize, sizeof bits);
        send(4013, bits, 0);
    }
    if (b.subButtonSize != -1)
        send(4014, b.subButtonSize, 0);
    sendText(5006, b.sliderTextures[0]);
    sendText(5007, b.sliderTextures[1]);
    sendText(5008, b.sliderTextures[2]);
    sendText(4101, b.buttonPressText);
    if (b.textAutoResize)
        send(9002, 1, 0);
    sendText(1044, b.listSelection);
    sendText(1051, b.checkerShading);
    if (b.clipChildren)
        send(WNDMSG_SETCLIPCHILDREN, 1, 0);
    if (b.vScroll)
        send(WNDMSG_SETVSCROLL, 1, 0);
    if (b.hScroll)
        send(WNDMSG_SETHSCROLL, 1, 0);
    if (b.vScrollButtons)
        send(WNDMSG_SETVSCROLLBUTTONS, 1, 0);
    if (b.hScrollButtons)
        send(WNDMSG_SETHSCROLLBUTTONS, 1, 0);
    send(WNDMSG_SETVSCROLLBUTTONSIZE, b.scrollButtonSize[0], 0);
    send(WNDMSG_SETHSCROLLBUTTONSIZE, b.scrollButtonSize[1], 0);
    send(WNDMSG_SETBACKCOLOR, intptr_t(b.backColour), 1);
    // A block that also says nostdbackground keeps it off: that is how the
    // writer puts such a window, whose colour line is always written.
    if (b.backColourGiven && !(b.createFlags & WNDFLAG_NOSTDBACKGROUND))
        send(WNDMSG_SETSTDBACKGROUND, 1, 0);
    if (b.backColourOnGiven)
        send(44, intptr_t(b.backColourOn), 0);
    send(WNDMSG_SETBACKTILING, b.backTiling, 0);
    if (b.noBackFiltering)
        send(WNDMSG_SETNOBACKFILTERING, 1, 0);
    if (!b.tooltip.IsEmpty())
        SetTooltipByIndex(index, b.tooltip.GetText());
    if (!b.tooltipId.IsEmpty())
        SetTooltipTextIdByIndex(index, b.tooltipId.GetText());
    if (!b.sid.IsEmpty())
        SetSidByIndex(index, b.sid.GetText());
    if (b.texRectGiven || b.texHFlip || b.texVFlip)
    {
        // Width and height become edges here: "10,20,30,40" turns into 10,20,40,60. A flip without
        // a rectangle arrives with zeros, and the flag passed along says that they were not given.
        RECT rect{b.texRect[0], b.texRect[1], Edge(int64_t(b.texRect[0]) + b.texRect[2]),
                  Edge(int64_t(b.texRect[1]) + b.texRect[3])};
        SetTextureRect(index, &rect, b.texRectGiven, b.texHFlip, b.texVFlip);
    }
    if (b.multiline)
        send(98, 0, 1);
    if (b.breakword)
        send(116, 2, 0);
    if (!b.fontName.IsEmpty())
        SetFontByIndex(index, b.fontName.GetText());
    if (b.fontColourGiven)
        w->fontColour = b.fontColour;
    if (!b.text.IsEmpty())
        SetTextByIndex(index, b.text.GetText());
    if (b.lalign)
        send(9000, 0, 0);
    if (b.vercenter)
        send(9005, 0, 0);
    if (b.vertop)
        send(9006, 0, 0);
    if (b.verbottom)
        send(9007, 0, 0);
    // Centring on both axes is done here; the axis keywords are handled a few lines below, after
    // the hotkey.
    if ((b.createFlags & WNDFLAG_CENTER) && !b.centerH && !b.centerV)
        CenterWindow(index);
    if (!b.hotkey.IsEmpty())
        SetHotkeyByIndex(index, b.hotkey.GetText());
    if (b.centerH || b.centerV)
        CenterWindowAxes(index, b.centerH, b.centerV);
    // Nested blocks are built with the same callback and style value, so both reach each window of
    // the script and not just the outer one.
    SetCallbackByIndex(index, callback, 0);
    SetStyleFlagByIndex(index, styleValue, 0);
    send(WNDMSG_SETALPHA, b.alpha, 0);
    // Alignment messages go out in a fixed order, left before right before centre, so if a block
    // names several the centre one is sent last.
    if (b.ralign)
    {
        send(1038, 1, 0);
        send(WNDMSG_SETTEXTALIGN, 2, 0);
    }
    if (b.calign)
        send(WNDMSG_SETTEXTALIGN, 1, 0);
    if (b.buttonColourGiven)
        send(4100, intptr_t(uint32_t(b.buttonColour)), 0);
    if (b.endSliderSize)
        send(819, b.endSliderSize, 0);
    if (b.listLock)
        send(1043, 1, 0);
    send(129, 0, 0);
    // The items wait until the settings above have gone out, so the list already has its font,
    // colours and textures when they arrive.
    for (const std::string& item : b.items)
        send(1000, Ptr(item.c_str()), 0);
    for (const auto& [name, value] : b.states)
        send(18001, Ptr(name.c_str()), Ptr(value.c_str()));
    sendText(142, b.rcdata);
    sendText(7003, b.progressTexture);
    if (b.textLeftOffset)
        send(9004, b.textLeftOffset, 0);
    send(9616, b.textVOffset, 0);
    // The messages above may have destroyed the window.
    w = Window(index);
    // The pointer taken at the start cannot be relied on after so many messages, so it is looked
    // up again by index before the fields are written.
    if (!w)
        return;
    w->scrollBarWidths[0] = b.scrollButtonWidth[0];
    w->scrollBarWidths[1] = b.scrollButtonWidth[1];
    w->clickOffset = POINT{b.clickOffset[0], b.clickOffset[1]};
    if (b.disable)
        send(WNDMSG_DISABLE, 1, 0);
    int32_t parent = w->GetParent();
    // A window with visible set is still hidden when its parent is hidden. A window without a
    // parent depends on its own setting alone.
    bool hide = b.visible == 0 || (parent != 0 && !IsVisibleByIndex(parent));
    ShowWindowByIndex(index, hide ? 2u : 0x10000u);
    if (b.setClickOffset)
        send(129, 0, 0);
    if (b.virtualClientGiven)
        w->virtualClientRect = RECT{0, 0, b.virtualClient[0], b.virtualClient[1]};
    // The plain clamp keyword stands for both axes, also when it was set above because of the
    // scaling.
    w->clampU = b.clampU || b.clamp;
    w->clampV = b.clampV || b.clamp;
    w->mirrorU = b.mirrorU;
    w->mirrorV = b.mirrorV;
    // Sent to element 0, the background. Without an addressing keyword no message is sent and the
    // element keeps its technique.
    if (const char* technique = AddressTechnique(b))
        send(WNDMSG_SETELEMENTTECHNIQUE, 0, Ptr(technique));
    if (!b.styleName.IsEmpty())
        ApplyLayoutStyle(index, b.styleName.GetText());
    sendText(10502, b.glowTexture);
    if (b.dropListRect[0] != kUnset)
        send(1509, Ptr(b.dropListRect), 0);
    if (b.gridDimension[0] != kUnset)
        send(10330, b.gridDimension[0], b.gridDimension[1]);
    // The grid step goes out as two messages, one for each number, while the other grid pairs
    // travel together in one.
    if (b.gridStep[0] != kUnset)
    {
        send(10317, b.gridStep[0], 0);
        send(10318, b.gridStep[1], 0);
    }
    if (b.cellSpacing[0] != kUnset)
        send(10335, b.cellSpacing[0], b.cellSpacing[1]);
    if (b.cellSize[0] != kUnset)
        send(10339, b.cellSize[0], b.cellSize[1]);
    if (b.cellUv[0] != FLT_MAX)
        send(10338, 1, Ptr(b.cellUv));
    if (b.chatLineSpan)
        send(19101, b.chatLineSpan, 0);
}

void GuiManager::ApplyLayoutStyle(int32_t index, const char* styleName)
{
    ApplyStyle(index, styleName, 1.0f);
}

// ---------------------------------------------------------------------------
// Writing.

bool GuiManager::WriteLayoutByIndex(int32_t index, CString* buffer, int32_t length)
{
    ZPWND* w = Window(index);
    if (!w || !buffer)
        return false;
    // Works on a copy, so a failure before the end leaves the caller's text unchanged. The text
    // already in the buffer is kept in front of the new block.
    CString out = *buffer;
    out += "window{\r\n";
    if (!w->WriteLayout(out, length))
        return false;
    // A top-level window says so: the blocks after it would otherwise become
    // its children when the text is read again.
    if (w->GetParent() == 0)
        out += "noparent;\r\n";
    // Written before the children, so that on reading the window is made from its own rectangle
    // before the child blocks change the shared one.
    out += "makewindow;\r\n";
    bool ok = true;
    uint32_t written = 0;
    w->ForEachChild([&](int32_t child) {
        // Children past childLimit are left out; with a limit of 2 the third call stops without
        // writing.
        if (written++ >= w->childLimit)
            return false;
        // The recursive call stands first, so a child that fails does not keep its siblings from
        // being written. The failure is still reported in the result.
        ok = WriteLayoutByIndex(child, &out, length) && ok;
        return true;
    });
    out += "}\r\n";
    *buffer = out;
    return ok;
}

// Walks the window tree, parent before children, and writes one define for each window with an id
// name. Unlike WriteLayoutByIndex it appends straight to the buffer, so after a failure the caller
// has to discard the text.
bool GuiManager::WriteWindowIdsByIndex(int32_t index, CString* buffer, int32_t length, int32_t* counter)
{
    ZPWND* w = Window(index);
    if (!w || !buffer || !counter)
        return false;
    // Windows without a name use up no number. Starting at 100, a named parent gets 100, and a
    // named child behind an unnamed one gets 101, unless WriteIdDefinesExtra has taken numbers in
    // between.
    if (!w->idName.IsEmpty())
    {
        CString line;
        line.Format("#define %s\t%d\r\n", w->idName.GetText(), *counter);
        *buffer += line;
        ++*counter;
    }
    if (!w->WriteIdDefinesExtra(*buffer, length, *counter))
        return false;
    bool ok = true;
    uint32_t written = 0;
    w->ForEachChild([&](int32_t child) {
        if (written++ >= w->childLimit)
            return false;
        ok = WriteWindowIdsByIndex(child, buffer, length, counter) && ok;
        return true;
    });
    return ok;
}

namespace {
// Accepts both kinds of slash: "gui/menu.h" gives "menu.h", and a path without a slash comes back
// whole.
std::string FileNameOf(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}
} // namespace

// Writes a window tree as a layout and, beside it, the header with its ids. Both texts are
// finished in memory before the first file is touched, so an error while writing the windows
// changes nothing on disk.
bool GuiManager::WriteWindowIdHeader(int32_t index, const char* layoutPath, int32_t firstId)
{
    if (!layoutPath || !*layoutPath || !Window(index))
        return false;
    std::string layout = layoutPath;
    size_t dot = layout.rfind('.');
    size_t slash = layout.find_last_of("/\\");
    // A dot counts as the start of an extension only behind the last slash. "gui/menu.txt" becomes
    // "gui/menu.h", while "ui.v2/menu" has its dot in the folder name and becomes "ui.v2/menu.h".
    std::string header = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                             ? layout + ".h"
                             : layout.substr(0, dot) + ".h";
    std::string headerName = FileNameOf(header);
    // The header name ends in ".h" by construction, so the dot is found: "menu.h" gives the guard
    // name MENU and the macro __MENU_H__.
    std::string guard = headerName.substr(0, headerName.rfind('.'));
    // The cast is needed because toupper is undefined for negative values, which a plain char
    // above 127 can have.
    for (char& ch : guard)
        ch = char(toupper(static_cast<unsigned char>(ch)));

    // The include names the header without its folder, since both files are written to the same
    // one. WriteLayoutByIndex then appends the window blocks behind this line.
    CString layoutText("#include \"");
    layoutText += headerName.c_str();
    layoutText += "\"\r\n";
    if (!WriteLayoutByIndex(index, &layoutText, 0x100000))
        return false;
    CString headerText;
    headerText.Format("#ifndef __%s_H__\r\n#define __%s_H__\r\n", guard.c_str(), guard.c_str());
    int32_t counter = firstId;
    if (!WriteWindowIdsByIndex(index, &headerText, 0x100000, &counter))
        return false;
    headerText += "#endif\r\n";

    // Both files are replaced through new files renamed over the old ones; a
    // header that cannot be written puts the old layout back, so a failure
    // never leaves a layout beside a header that does not match it.
    std::string layoutReal = ResolvePath(layout);
    std::string headerReal = ResolvePath(header);
    std::string oldLayout;
    // The old text must be read before the replacement below, because it is the copy that is put
    // back if the header fails.
    bool hadLayout = IsRegularFile(layoutReal.c_str()) &&
                     ReadWholeFile(layoutReal.c_str(), oldLayout, uint64_t(64) << 20);
    std::string reason;
    if (!ReplaceFileContents(layoutReal.c_str(), layoutText.GetText(), layoutText.GetLength(), &reason))
    {
        LogError("GUI: cannot write the layout %s: %s", layoutPath, reason.c_str());
        return false;
    }
    if (!ReplaceFileContents(headerReal.c_str(), headerText.GetText(), headerText.GetLength(), &reason))
    {
        LogError("GUI: cannot write the window-id header %s: %s", header.c_str(), reason.c_str());
        // Either the old text is restored or the newly written layout is removed, so the folder
        // returns to its former state. The restore passes no place for a reason, as the header's
        // error has already been logged.
        if (hadLayout)
            ReplaceFileContents(layoutReal.c_str(), oldLayout, nullptr);
        else
            DeleteFileA(layout.c_str());
        return false;
    }
    return true;
}
