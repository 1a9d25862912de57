// The multi-line text edit without a font: caret moves by character and by
// line over laid-out boxes, scrolling that keeps the caret in view, Enter
// without a line break, the clipboard and the notice of a lost highlight.

#include "gui/zp_wndmultiedit.h"
#include "gui_test_support.h"
#include "kernel/zp_cpu.h"

#include <string>

using namespace gui_test;

namespace {

struct MultiNote
{
    uint32_t message;
    intptr_t wparam;
    std::string text;
};
std::vector<MultiNote> g_multiNotes;

intptr_t RecordMulti(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == 15)
        g_multiNotes.push_back(MultiNote{message, wparam, lparam ? reinterpret_cast<const char*>(lparam) : "(0)"});
    else if (message == WNDMSG_CHAR)
        g_multiNotes.push_back(MultiNote{message, lparam, ""});
    return 0;
}

class MultiEdit : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_multiNotes.clear();
    }
    // "abcdef" as two wrapped rows of three 10-pixel boxes, 16 pixels high.
    int32_t TwoRows(int32_t height = 200)
    {
        int32_t e = gui.CreateWindow("textedit", "abcdef", 0, 100, 100, 200, height, 0);
        gui.SendMessageByIndex(e, WNDMSG_SETID, 4, 0);
        gui.SetCallbackByIndex(e, RecordMulti, 0);
        zpwndmultitextedit* w = M(e);
        for (int32_t k = 0; k < 6; ++k)
            w->boxes.Add(FontGlyphQuad{{float(10 * (k % 3)), float(16 * (k / 3)), float(10 * (k % 3) + 10),
                                        float(16 * (k / 3) + 16)}});
        w->highlighted = 1;
        return e;
    }
    zpwndmultitextedit* M(int32_t index) { return static_cast<zpwndmultitextedit*>(gui.GetWindowPtrByIndex(index)); }
};

} // namespace

TEST_F(MultiEdit, KeysMoveByCharacterAndByLine)
{
    const struct
    {
        int32_t start;
        uint32_t key;
        int32_t caret;
    } cases[] = {
        {0, 0x25, 0},   // Left at 0 stays
        {6, 0x27, 6},   // Right at the end stays
        {2, 0x25, 1},
        {2, 0x27, 3},
        {4, 0x24, 0},
        {1, 0x23, 6},
        {4, 0x26, 1},   // Up: the nearest position on the row above
        {1, 0x28, 4},   // Down
        {5, 0x26, 2},
        {1, 0x26, 6},   // Up from the first row: no row holds the point, so the end
    };
    for (const auto& c : cases)
    {
        int32_t e = TwoRows();
        M(e)->SetCaret(c.start);
        gui.SendMessageByIndex(e, WNDMSG_KEYDOWN, c.key, 0);
        EXPECT_EQ(M(e)->caret, c.caret) << c.start << " " << c.key;
        gui.DestroyWindowByIndex(e);
    }
}

TEST_F(MultiEdit, ScrollKeepsTheCaretInView)
{
    // A text area 20 pixels high over two 16-pixel rows.
    int32_t e = TwoRows(20);
    zpwndmultitextedit* w = M(e);
    const int32_t height = w->Area().bottom - w->Area().top;
    ASSERT_LT(height, 32);
    w->SetCaret(6);
    EXPECT_EQ(w->scroll, height - 32);
    w->SetCaret(0);
    EXPECT_EQ(w->scroll, 0);
}

TEST_F(MultiEdit, TypingWithoutAFontInsertsNothingButNotifies)
{
    int32_t e = TwoRows();
    gui.SendMessageByIndex(e, WNDMSG_CHAR, 'x', 0);
    EXPECT_EQ(std::string(M(e)->text.GetText()), "abcdef");
    ASSERT_EQ(g_multiNotes.size(), 1u);
    EXPECT_EQ(g_multiNotes[0].wparam, 'x');
}

TEST_F(MultiEdit, EnterEndsEditingWithoutALineBreak)
{
    int32_t e = TwoRows();
    gui.SendMessageByIndex(e, WNDMSG_CHAR, 0x0d, 0);
    EXPECT_EQ(std::string(M(e)->text.GetText()), "abcdef");
    EXPECT_EQ(M(e)->highlighted, 0);
    ASSERT_EQ(g_multiNotes.size(), 1u);
    EXPECT_EQ(g_multiNotes[0].message, 15u);
    EXPECT_EQ(g_multiNotes[0].text, "abcdef");
}

TEST_F(MultiEdit, DeletionsTypingAndTheLostHighlightNotice)
{
    int32_t e = TwoRows();
    M(e)->SetCaret(3);
    gui.SendMessageByIndex(e, WNDMSG_CHAR, 0x08, 0);
    gui.SendMessageByIndex(e, WNDMSG_KEYDOWN, 0x2e, 0);
    EXPECT_EQ(std::string(M(e)->text.GetText()), "abef");
    EXPECT_EQ(M(e)->caret, 2);
    // Another window's click takes the highlight; the next message tells.
    M(e)->highlighted = 0;
    g_multiNotes.clear();
    gui.SendMessageByIndex(e, WNDMSG_MOUSEMOVE, 0, 0);
    ASSERT_EQ(g_multiNotes.size(), 1u);
    EXPECT_EQ(g_multiNotes[0].message, 15u);
    EXPECT_EQ(g_multiNotes[0].text, "(0)");
    gui.SendMessageByIndex(e, WNDMSG_MOUSEMOVE, 0, 0);
    EXPECT_EQ(g_multiNotes.size(), 1u);
}

TEST_F(MultiEdit, PasteReplacesTheTextAndCopyTakesIt)
{
    int32_t e = TwoRows();
    gui.SendMessageByIndex(e, WNDMSG_CHAR, 0x03, 0);
    CString clip;
    ASSERT_TRUE(ZP_CPU::GetClipboardText(clip));
    EXPECT_STREQ(clip.GetText(), "abcdef");
    ZP_CPU::SetClipboardText("one\ttwo");
    M(e)->SetCaret(0);
    gui.SendMessageByIndex(e, WNDMSG_CHAR, 0x16, 0);
    EXPECT_EQ(std::string(M(e)->text.GetText()), "onetwo");
    EXPECT_EQ(M(e)->caret, 6);
}
