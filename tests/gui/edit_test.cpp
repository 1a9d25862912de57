// The edit field and the spin edit without a font: typing with limits,
// numeric mode and password, keys and caret moves, caret from points, the
// clipboard, commit notices, spin steps and whole UTF-8 characters.

#include "gui/zp_wndedit.h"
#include "gui_test_support.h"
#include "kernel/zp_cpu.h"

#include <string>

using namespace gui_test;

namespace {

// For notice 15, wparam is the window id and text the committed text. For WNDMSG_CHAR, wparam
// holds the code that arrived in lparam, and text stays empty.
struct EditNote
{
    uint32_t message;
    intptr_t wparam;
    std::string text;   // notice 15
    bool operator==(const EditNote& o) const
    {
        return message == o.message && wparam == o.wparam && text == o.text;
    }
};
std::vector<EditNote> g_editNotes;

// Keeps commits and noticed codes in one list, so a test that counts the notes counts both kinds.
intptr_t RecordEdit(int32_t, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (message == 15)
        g_editNotes.push_back(EditNote{message, wparam, reinterpret_cast<const char*>(lparam)});
    else if (message == WNDMSG_CHAR)
        g_editNotes.push_back(EditNote{message, lparam, ""});
    return 0;
}

// Utf8Texts for one test.
struct Utf8Texts
{
    // Member initialisers run before the constructor body, so the old setting is saved before it
    // is replaced. The destructor restores it even when an ASSERT leaves the test early. The
    // object needs a name: a temporary would restore the setting at once.
    bool saved = g_fontUtf8Texts;
    explicit Utf8Texts(bool on) { g_fontUtf8Texts = on; }
    ~Utf8Texts() { g_fontUtf8Texts = saved; }
};

class EditField : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_editNotes.clear();
    }
    // Id 9 is what a commit notice must carry in wparam. The field is 200 by 20 at 100, y, and the
    // points and line tops in the tests rest on that.
    int32_t Edit(const char* cls = "edit", const char* text = "", int32_t y = 100)
    {
        int32_t e = gui.CreateWindow(cls, text, 0, 100, y, 200, 20, 0);
        gui.SendMessageByIndex(e, WNDMSG_SETID, 9, 0);
        gui.SetCallbackByIndex(e, RecordEdit, 0);
        return e;
    }
    zpwndtextedit* E(int32_t index) { return static_cast<zpwndtextedit*>(gui.GetWindowPtrByIndex(index)); }
    void Type(int32_t e, const std::vector<uint32_t>& codes)
    {
        for (uint32_t c : codes)
            gui.SendMessageByIndex(e, WNDMSG_CHAR, intptr_t(c), 0);
    }
    void Type(int32_t e, const char* text)
    {
        for (const char* p = text; *p; ++p)
            gui.SendMessageByIndex(e, WNDMSG_CHAR, intptr_t(uint8_t(*p)), 0);
    }
    std::string Text(int32_t e) { return E(e)->text.GetText(); }
};

} // namespace

TEST_F(EditField, TypingFollowsLimitNumericModeAndPassword)
{
    const struct
    {
        int32_t limit;
        // In "-1-2.5.x" the second "-", the second "." and the "x" are refused, leaving "-12.5",
        // yet all eight codes are noticed. A refusal by the limit differs: seven letters at limit
        // 5 give five notices.
        bool numeric, password;
        const char* start;
        const char* typed;
        const char* text;
        int32_t notices;   // notices 41
    } cases[] = {
        // A limit of 5 holds exactly five; the sixth is refused unnoticed.
        {5, false, false, "", "abcdefg", "abcde", 5},
        {5, false, false, "abcde", "x", "abcde", 0},
        // Control codes are noticed but not inserted.
        {-1, false, false, "", "a\x01" "b", "ab", 3},
        // "-" only first, one "." only, no letters; each code is noticed.
        {-1, true, false, "", "-1-2.5.x", "-12.5", 8},
        {-1, true, false, "3", "-", "3", 1},
        // Password fields hold the real text.
        {-1, false, true, "", "pw", "pw", 2},
    };
    for (const auto& c : cases)
    {
        int32_t e = Edit("edit", c.start);
        gui.SendMessageByIndex(e, 9008, c.limit, 0);
        gui.SendMessageByIndex(e, 9001, c.numeric, 0);
        gui.SendMessageByIndex(e, 9003, c.password, 0);
        gui.SendMessageByIndex(e, 13, 1, 0);
        g_editNotes.clear();
        Type(e, c.typed);
        EXPECT_EQ(Text(e), c.text) << c.typed;
        EXPECT_EQ(int32_t(g_editNotes.size()), c.notices) << c.typed;
        EXPECT_EQ(E(e)->caret, int32_t(std::string(c.text).size())) << c.typed;
        gui.DestroyWindowByIndex(e);
    }
}

TEST_F(EditField, TypingNeedsTheFocus)
{
    int32_t e = Edit();
    Type(e, "ab");
    EXPECT_EQ(Text(e), "");
    EXPECT_TRUE(g_editNotes.empty());
    // Message 13 gives the focus with wparam 1 and takes it with 0, and highlighted follows. Codes
    // typed without the focus are lost, not kept: the earlier "ab" does not turn up now.
    gui.SendMessageByIndex(e, 13, 1, 0);
    EXPECT_EQ(E(e)->highlighted, 1);
    Type(e, "ab");
    EXPECT_EQ(Text(e), "ab");
    gui.SendMessageByIndex(e, 13, 0, 0);
    EXPECT_EQ(E(e)->highlighted, 0);
    Type(e, "c");
    EXPECT_EQ(Text(e), "ab");
}

TEST_F(EditField, KeysMoveTheCaretAndDelete)
{
    const struct
    {
        // 0x24 is Home, 0x23 End, 0x25 Left, 0x27 Right and 0x2e Delete; 0x108 is Backspace sent
        // as a character and 0x178 the letter x. From caret 4, Left goes to 3 and Backspace
        // removes "c", which leaves "abd" with the caret at 2.
        std::vector<uint32_t> keys;   // 0x100 + code: a typed character
        const char* text;
        int32_t caret;
        size_t deletions;   // notices of Delete and Backspace
    } cases[] = {
        {{0x24}, "abcd", 0, 0},
        {{0x24, 0x25}, "abcd", 0, 0},
        {{0x27}, "abcd", 4, 0},
        {{0x24, 0x27, 0x27}, "abcd", 2, 0},
        {{0x24, 0x2e}, "bcd", 0, 1},
        {{0x2e}, "abcd", 4, 0},
        {{0x25, 0x108}, "abd", 2, 1},
        {{0x24, 0x108}, "abcd", 0, 0},
        {{0x24, 0x27, 0x178, 0x23}, "axbcd", 5, 0},
    };
    for (const auto& c : cases)
    {
        int32_t e = Edit("edit", "abcd");
        gui.SendMessageByIndex(e, 13, 1, 0);
        g_editNotes.clear();
        size_t deletions = 0;
        for (uint32_t k : c.keys)
            if (k >= 0x100)
                gui.SendMessageByIndex(e, WNDMSG_CHAR, k - 0x100, 0);
            else
                gui.SendMessageByIndex(e, WNDMSG_KEYDOWN, k, 0);
        EXPECT_EQ(Text(e), c.text);
        EXPECT_EQ(E(e)->caret, c.caret) << c.text;
        // A typed "." has the code 0x2e, the same as Delete, so a row of this table must not type
        // one or it would be counted here.
        for (const EditNote& n : g_editNotes)
            deletions += n.wparam == 0x2e || n.wparam == 8;
        // Only a deletion that removed something is noticed.
        EXPECT_EQ(deletions, c.deletions) << c.text;
        gui.DestroyWindowByIndex(e);
    }
}

TEST_F(EditField, TextSitsCentredInTheFieldWhereverTheFieldIs)
{
    const struct
    {
        // Half the spare height, rounded down and not below 0: (21 - 16) / 2 gives 2, and a line
        // of 16 in a field of 10 starts at 0.
        int32_t height, lineHeight, top;
    } tops[] = {{20, 16, 2}, {21, 16, 2}, {16, 16, 0}, {10, 16, 0}, {600, 20, 290}};
    for (const auto& t : tops)
        EXPECT_EQ(EditLineTop(t.height, t.lineHeight), t.top) << t.height << " " << t.lineHeight;
    // A field low on the screen keeps its caret inside its own rectangle.
    for (int32_t y : {0, 100, 700})
    {
        int32_t e = Edit("edit", "", y);
        // The rectangle is relative to the field, so its top is the same for y 0 and y 700.
        RECT c = E(e)->CaretRect(0);
        EXPECT_EQ(c.top, EditLineTop(20, E(e)->lineHeight)) << y;
        EXPECT_EQ(c.bottom - c.top, E(e)->lineHeight) << y;
        gui.DestroyWindowByIndex(e);
    }
}

TEST_F(EditField, PasteReplacesTheWholeTextWithPrintableCharactersUpToTheLimit)
{
    const struct
    {
        // Control characters go before the limit counts: two of them followed by "xy z" at limit 3
        // give "xy ". An empty clipboard empties the field.
        const char* clip;
        int32_t limit;
        const char* text;
    } cases[] = {
        {"hello", -1, "hello"},
        {"a\tb\r\nc\x01", -1, "abc"},
        {"abcdefgh", 5, "abcde"},
        {"\x02\x03xy z", 3, "xy "},
        {"", 5, ""},
    };
    for (const auto& c : cases)
    {
        int32_t e = Edit("edit", "old text");
        gui.SendMessageByIndex(e, 9008, c.limit, 0);
        gui.SendMessageByIndex(e, 13, 1, 0);
        // Home puts the caret before the old text, so a paste that merely inserted would leave
        // "old text" behind it.
        gui.SendMessageByIndex(e, WNDMSG_KEYDOWN, 0x24, 0);
        ASSERT_TRUE(ZP_CPU::SetClipboardText(c.clip));
        // 0x16 is the character that Ctrl+V sends.
        Type(e, {0x16});
        EXPECT_EQ(Text(e), c.text) << c.clip;
        EXPECT_EQ(E(e)->caret, int32_t(std::string(c.text).size())) << c.clip;
        gui.DestroyWindowByIndex(e);
    }
}

TEST_F(EditField, CopyTakesTheWholeTextAlsoInPasswordMode)
{
    for (int32_t password : {0, 1})
    {
        int32_t e = Edit("edit", "secret");
        gui.SendMessageByIndex(e, 9003, password, 0);
        gui.SendMessageByIndex(e, 13, 1, 0);
        gui.SendMessageByIndex(e, WNDMSG_KEYDOWN, 0x24, 0);
        // Emptied first; otherwise the "secret" copied in the first pass would let the second
        // succeed without copying anything.
        ZP_CPU::SetClipboardText("");
        Type(e, {0x03});
        CString clip;
        ASSERT_TRUE(ZP_CPU::GetClipboardText(clip));
        EXPECT_STREQ(clip.GetText(), "secret") << password;
        EXPECT_EQ(Text(e), "secret");
        gui.DestroyWindowByIndex(e);
    }
}

TEST_F(EditField, CommitsByEnterKillFocusAndFocusLoss)
{
    const struct
    {
        // "123" selects WNDMSG_KILLFOCUS, which commits but leaves the field highlighted, unlike
        // Enter and SetActive(0).
        const char* how;
        bool focusedAfter;
    } cases[] = {{"enter", false}, {"123", true}, {"inactive", false}};
    for (const auto& c : cases)
    {
        int32_t e = Edit("edit", "abc");
        gui.SendMessageByIndex(e, 13, 1, 0);
        g_editNotes.clear();
        std::string how = c.how;
        if (how == "enter")
            Type(e, {0x0d});
        else if (how == "123")
            gui.SendMessageByIndex(e, WNDMSG_KILLFOCUS, 0, 0);
        else
            E(e)->SetActive(0);
        // Exactly one note: giving up the focus after Enter must not commit a second time, and
        // Enter is not noticed as a typed code.
        ASSERT_EQ(g_editNotes.size(), 1u) << c.how;
        EXPECT_EQ(g_editNotes[0], (EditNote{15, 9, "abc"})) << c.how;
        EXPECT_EQ(E(e)->highlighted != 0, c.focusedAfter) << c.how;
        // An unfocused field that turns inactive commits nothing.
        g_editNotes.clear();
        // Cleared by hand, because after WNDMSG_KILLFOCUS the field is still highlighted and
        // SetActive(0) would commit again.
        E(e)->highlighted = 0;
        E(e)->SetActive(0);
        EXPECT_TRUE(g_editNotes.empty());
        gui.DestroyWindowByIndex(e);
    }
}

TEST_F(EditField, PressesPlaceTheCaretAndTakeOrGiveUpTheFocus)
{
    int32_t e = Edit("edit", "abcd");
    // Without glyph boxes position 0 is the only candidate.
    EXPECT_EQ(E(e)->caret, 4);
    gui.SendMessageByIndex(e, WNDMSG_LBUTTONDOWN, 150, 110);
    EXPECT_EQ(E(e)->highlighted, 1);
    EXPECT_EQ(E(e)->caret, 0);
    EXPECT_EQ(gui.GetFocusIndex(), e);
    // The point lies outside the field, which gets the message all the same and answers by giving
    // up the focus.
    gui.SendMessageByIndex(e, WNDMSG_LBUTTONDOWN, 50, 50);
    EXPECT_EQ(E(e)->highlighted, 0);
    EXPECT_NE(gui.GetFocusIndex(), e);
}

TEST_F(EditField, CaretFromPointsUsesTheRowAndTheNearestPosition)
{
    int32_t e = Edit("edit", "abc");
    zpwndtextedit* w = E(e);
    // Three 10-pixel boxes from x 20 on the row 2..18 of the field.
    w->glyphBoxes.RemoveAll();
    // The box edges make caret positions 0 to 3 at x 20, 30, 40 and 50. A point at 36 is nearer 40
    // than 30, so it gives position 2.
    for (int32_t k = 0; k < 3; ++k)
        w->glyphBoxes.Add(FontGlyphQuad{{float(20 + 10 * k), 2.0f, float(30 + 10 * k), 18.0f}});
    w->scroll = 0;
    const RECT work = w->clientRect;
    const struct
    {
        int32_t x, y, caret;
    } points[] = {
        {0, 10, 0},     // left of the text
        {24, 10, 0},    // nearer the first edge
        {26, 10, 1},
        {25, 10, 0},    // a tie: the first position
        {36, 10, 2},
        {49, 10, 3},    // right of the text
        {190, 10, 3},
        {30, 19, 3},    // below the row: after the last character
    };
    for (const auto& p : points)
        EXPECT_EQ(w->CaretFromPoint(work.left + p.x, work.top + p.y), p.caret) << p.x << "," << p.y;
    // The text now sits 10 pixels further left, so x 26 meets what was at 36: position 2 instead
    // of 1.
    w->scroll = -10;
    EXPECT_EQ(w->CaretFromPoint(work.left + 26, work.top + 10), 2);
}

TEST_F(EditField, SpinStepsTheNumberAndCommits)
{
    const struct
    {
        // The text is read as a number, or as 0 when it holds none, changed by 1 and written with
        // six decimals: "abc" stepped up gives "1.000000".
        const char* start;
        bool upper;
        const char* text;
    } cases[] = {
        {"2.5", true, "3.500000"},
        {"2.5", false, "1.500000"},
        {"abc", true, "1.000000"},
        {"", false, "-1.000000"},
    };
    for (const auto& c : cases)
    {
        int32_t e = Edit("edit_spin", c.start);
        const RECT r = E(e)->clientRect;
        int32_t y = c.upper ? r.top + 2 : r.bottom - 2;
        g_editNotes.clear();
        // Three pixels from the right edge is inside the step areas; y then chooses the upper one,
        // +1, or the lower one, -1.
        gui.SendMessageByIndex(e, WNDMSG_LBUTTONDOWN, r.right - 3, y);
        EXPECT_EQ(Text(e), c.text) << c.start;
        ASSERT_EQ(g_editNotes.size(), 1u) << c.start;
        EXPECT_EQ(g_editNotes[0], (EditNote{15, 9, c.text}));
        gui.DestroyWindowByIndex(e);
    }
    // Away from the step areas the number stays.
    int32_t e = Edit("edit_spin", "7");
    const RECT r = E(e)->clientRect;
    gui.SendMessageByIndex(e, WNDMSG_LBUTTONDOWN, r.left + 5, r.top + 5);
    EXPECT_EQ(Text(e), "7");
}

TEST_F(EditField, Utf8CharactersAreInsertedSteppedAndDeletedWhole)
{
    Utf8Texts utf8(true);
    int32_t e = Edit();
    gui.SendMessageByIndex(e, 13, 1, 0);
    Type(e, {'a', 0xE9, 0x20AC, 0x1F600, 'z'});
    EXPECT_EQ(Text(e), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    // The caret counts characters, not bytes: 5 here, for 1 + 2 + 3 + 4 + 1 = 11 bytes.
    EXPECT_EQ(E(e)->caret, 5);
    const struct
    {
        // From caret 5, two Lefts and a Backspace remove the three-byte character and leave the
        // caret at 2. The long sum in the last row comes to 0xD900, which less 0x100 is typed as
        // 0xD800.
        std::vector<uint32_t> keys;   // 0x100 + code: a typed character
        const char* text;
        int32_t caret;
    } cases[] = {
        {{0x25, 0x25, 0x108}, "a\xC3\xA9\xF0\x9F\x98\x80z", 2},
        {{0x24, 0x27, 0x2e}, "a\xE2\x82\xAC\xF0\x9F\x98\x80z", 1},
        {{0x25, 0x25, 0x25, 0x1E4}, "a\xC3\xA9\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z", 3},
        // A surrogate has no encoding and is not inserted.
        {{0x1D800 + 0x100 - 0x100 + 0xD800 - 0x1D800 + 0x100}, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z", 5},
    };
    for (const auto& c : cases)
    {
        // Setting the text also moves the caret to its end: the third row needs 5, less three
        // Lefts, plus one insertion, to reach 3. The focus given before the loop lasts through all
        // rows.
        gui.SetTextByIndex(e, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
        for (uint32_t k : c.keys)
            if (k >= 0x100)
                gui.SendMessageByIndex(e, WNDMSG_CHAR, k - 0x100, 0);
            else
                gui.SendMessageByIndex(e, WNDMSG_KEYDOWN, k, 0);
        EXPECT_EQ(Text(e), c.text);
        EXPECT_EQ(E(e)->caret, c.caret) << c.text;
    }
}

TEST_F(EditField, TypedCodesBecomeTheBytesOfTheTextEncoding)
{
    const struct
    {
        bool utf8;
        // Without UTF-8 a code up to 0xFF is one byte, and 0x20AC gives an empty string. With it,
        // a code above 0x10FFFF or a surrogate such as 0xDC00 gives an empty string.
        uint32_t code;
        std::string bytes;
    } cases[] = {
        {false, 'a', "a"},
        {false, 0xE9, "\xE9"},
        {false, 0x80, "\x80"},
        {false, 0x20AC, ""},
        {true, 0xE9, "\xC3\xA9"},
        {true, 0x20AC, "\xE2\x82\xAC"},
        {true, 0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {true, 0x110000, ""},
        {true, 0xDC00, ""},
    };
    for (const auto& c : cases)
    {
        Utf8Texts utf8(c.utf8);
        EXPECT_EQ(EncodeTypedChar(c.code), c.bytes) << c.utf8 << " " << c.code;
    }
    // In the first paste, 0xC3 before "x" lacks its second byte and the last 0x80 belongs to no
    // character; both go, and their neighbours stay.
    Utf8Texts utf8(true);
    // A paste in UTF-8 keeps whole characters and drops broken sequences.
    EXPECT_EQ(EditPasteText("\xC3\xA9\xC3x\xE2\x82\xAC\x80y", -1), "\xC3\xA9x\xE2\x82\xAC" "y");
    // The limit counts characters too: 2 keeps five bytes here and cuts off "abc".
    EXPECT_EQ(EditPasteText("\xC3\xA9\xE2\x82\xAC" "abc", 2), "\xC3\xA9\xE2\x82\xAC");
}

TEST(EditCaret, ScaledCaretIsTwoScreenPixelsOnWholePixels)
{
    const struct
    {
        // The left edge is rounded to a screen pixel and scaled back, and the width is two screen
        // pixels in whole units, rounded up. At 0.5, 99 becomes 49.5, then 50, which is unit 100.
        // At 0.75, 2 / 0.75 = 2.67 makes 3, so the caret runs from 100 to 103.
        RECT caret;
        float scale;
        RECT snapped;
    } cases[] = {
        {{99, 10, 100, 30}, 1.0f, {99, 10, 101, 30}},
        // At half size one interface unit is half a pixel: four units make two.
        {{99, 10, 100, 30}, 0.5f, {100, 10, 104, 30}},
        {{100, 11, 101, 31}, 0.75f, {100, 11, 103, 31}},
    };
    for (const auto& c : cases)
    {
        RECT r = SnapCaret(c.caret, c.scale, c.scale);
        EXPECT_EQ(r.left, c.snapped.left) << c.scale;
        EXPECT_EQ(r.top, c.snapped.top) << c.scale;
        EXPECT_EQ(r.right, c.snapped.right) << c.scale;
        EXPECT_EQ(r.bottom, c.snapped.bottom) << c.scale;
        // Two screen pixels at least.
        EXPECT_GE(float(r.right - r.left) * c.scale, 2.0f - 1e-4f) << c.scale;
    }
}
