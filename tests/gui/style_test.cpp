// Window styles: style files, the style array's lookups, applying a style to
// a window, and capturing one from a window.

#include "gui/gui_style.h"
#include "gui_test_support.h"
#include "support/temp_dir.h"

#include <string>

using namespace gui_test;

namespace {

// Each test writes a short style text, loads it through Load and then checks the records held by
// the GUI under test, either directly or through a window that takes its look from one. Records
// are reached by index or by name, and the indexes follow the order of the blocks in the text, so
// moving a block changes what the later checks mean. Styles have to be loaded before a window or a
// layout names them.
class Style : public GuiTest
{
protected:
    TempDir dir;
    bool Load(const std::string& text) { return gui.LoadStyles(dir.Write("styles.txt", text).c_str()); }
};

} // namespace

TEST_F(Style, FileEntriesFillTheRecord)
{
    // Entries may share a line, a word may stand without a value, and a comment line is allowed.
    // The unknown word near the end must not make the load fail.
    ASSERT_TRUE(Load("// every entry\n"
                     "window_style \"panel\"\n"
                     "{\n"
                     "  font \"big\"; tex_background \"b.t\"; tex_background_mouseover \"bm.t\";\n"
                     "  tex_background_active \"ba.t\"; tex_background_disabled \"bd.t\"; tex_title \"t.t\";\n"
                     "  tex_close \"c.t\"; tex_corners \"k.t\"; tex_hborder \"h.t\"; tex_vborder \"v.t\";\n"
                     "  tex_corners_active \"ka.t\"; tex_hborder_active \"ha.t\"; tex_vborder_active \"va.t\";\n"
                     "  border_width 6; caption_height 30; background_tiling 1; name_align 2;\n"
                     "  font_color 0xFF00FF00; backcolor 0x80102030; alpha 128;\n"
                     "  shadow 3, 4, 0x80000000; nobackfiltering; calign; title_tile 0; winrect_text 7;\n"
                     "  back_paint_expand 1, 2, 3, 4; caption_paint_expand 5, 6, 7, 8; click_offset 9, 10;\n"
                     "  style_slider_left_button \"l\"; style_slider_right_button \"r\";\n"
                     "  style_slider_center_button \"c\"; slider_center_button_width 0.5;\n"
                     "  slider_center_button_height 2.5; slider_controls_button_size 0.25; slider_show_val 1;\n"
                     "  unknown_word 5;\n"
                     "}\n"));
    // An assertion, because every check below reads record 0.
    ASSERT_EQ(gui.GetStyleCount(), 1);
    const GuiStyle& s = *gui.GetStyle(0);
    EXPECT_STREQ(s.name.GetText(), "panel");
    EXPECT_STREQ(s.font.GetText(), "big");
    // Every texture and slider name in the text is different, so two swapped fields cannot pass,
    // and the value printed on failure tells which entry went wrong.
    const std::pair<const CString*, const char*> texts[] = {
        {&s.texBackground, "b.t"},     {&s.texBackgroundMouseOver, "bm.t"}, {&s.texBackgroundActive, "ba.t"},
        {&s.texBackgroundDisabled, "bd.t"}, {&s.texTitle, "t.t"},       {&s.texClose, "c.t"},
        {&s.texCorners, "k.t"},        {&s.texHBorder, "h.t"},              {&s.texVBorder, "v.t"},
        {&s.texCornersActive, "ka.t"}, {&s.texHBorderActive, "ha.t"},       {&s.texVBorderActive, "va.t"},
        {&s.sliderLeftStyle, "l"},     {&s.sliderRightStyle, "r"},          {&s.sliderCenterStyle, "c"},
    };
    for (const auto& [field, value] : texts)
        EXPECT_STREQ(field->GetText(), value);
    EXPECT_EQ(s.borderWidth, 6);
    EXPECT_EQ(s.captionHeight, 30);
    EXPECT_EQ(s.backTiling, 1);
    EXPECT_EQ(s.nameAlign, 2);
    EXPECT_EQ(uint32_t(s.fontColour), 0xFF00FF00u);
    EXPECT_EQ(s.backColour, 0x80102030u);
    EXPECT_EQ(s.alpha, 128);
    // The text gives only two offsets and a colour; the presence of the word itself sets this
    // flag.
    EXPECT_EQ(s.shadow, 1);
    EXPECT_EQ(s.shadowX, 3);
    EXPECT_EQ(s.shadowY, 4);
    EXPECT_EQ(s.shadowColour, 0x80000000u);
    // The word has no value in the text and is stored as 1, as is calign below.
    EXPECT_EQ(s.noBackFiltering, 1);
    EXPECT_EQ(s.centerAlign, 1);
    EXPECT_EQ(s.titleTile, 0);
    // The text says 7, but the field holds a plain 1.
    EXPECT_EQ(s.winrectText, 1);
    EXPECT_EQ(std::vector<int32_t>(s.backPaintExpand, s.backPaintExpand + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<int32_t>(s.captionPaintExpand, s.captionPaintExpand + 4),
              (std::vector<int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(s.clickOffset[0], 9);
    EXPECT_EQ(s.clickOffset[1], 10);
    EXPECT_FLOAT_EQ(s.sliderCenterWidth, 0.5f);
    EXPECT_FLOAT_EQ(s.sliderCenterHeight, 2.5f);
    EXPECT_FLOAT_EQ(s.sliderControlsSize, 0.25f);
    EXPECT_EQ(s.sliderShowValue, 1);
}

TEST_F(Style, BlocksAreAlwaysAppendedAndLookupsFindTheFirst)
{
    // The text mixes two spellings of one name, a repeated name, loose words between blocks and a
    // block without braces.
    ASSERT_TRUE(Load("window_style a { border_width 1; }\n"
                     "stray ; words\n"
                     "extends A { border_width 2; }\n"
                     "window_style nobrace border_width 9;\n"
                     "window_style a { border_width 3; }\n"));
    // The loose words make no record. The four are a, A, nobrace and the second a, at indexes 0 to
    // 3.
    ASSERT_EQ(gui.GetStyleCount(), 4);
    EXPECT_EQ(gui.GetStyle(1)->borderWidth, 2);
    EXPECT_STREQ(gui.GetStyle(2)->name.GetText(), "nobrace");
    // Without a brace the 9 is not taken, and the width is the 4 that the default record also has.
    EXPECT_EQ(gui.GetStyle(2)->borderWidth, 4);
    // The lookup ignores case and stops at the first match, so "A" gives record 0 although record
    // 1 has exactly that name.
    EXPECT_EQ(gui.FindStyleRecord("A"), gui.GetStyle(0));
    EXPECT_EQ(gui.FindStyleRecord("missing"), nullptr);
    // Beyond the count: the default record.
    EXPECT_EQ(gui.GetStyle(4)->captionHeight, 22);
    // A negative index is answered in the same way, so the caller still gets a record to read.
    EXPECT_EQ(gui.GetStyle(-1)->borderWidth, 4);
    // Exact names for the scale and AddStyle.
    EXPECT_FALSE(gui.SetStyleScale("NOBRACE", 2.0f));
    EXPECT_TRUE(gui.SetStyleScale("nobrace", 2.0f));
    EXPECT_FLOAT_EQ(gui.GetStyle(2)->scale, 2.0f);
    // An existing name is overwritten in place and its index returned; the later record with the
    // same name keeps its width of 3.
    EXPECT_EQ(gui.AddStyle("a", "bg.t", "", "", "", "", "", 7, 1, 1.5f), 0);
    EXPECT_EQ(gui.GetStyle(0)->borderWidth, 7);
    EXPECT_EQ(gui.GetStyle(3)->borderWidth, 3);
    // Here case counts: "A" passes over record 0 and lands in record 1, unlike in FindStyleRecord.
    EXPECT_EQ(gui.AddStyle("A", "", "", "", "", "", "", 5, 0, 1.0f), 1);
    // A name not yet present goes to the end, so its index is the old count, 4.
    EXPECT_EQ(gui.AddStyle("new", "", "", "", "", "", "", 5, 0, 1.0f), 4);
    EXPECT_EQ(gui.GetStyleCount(), 5);
    EXPECT_FALSE(gui.StubStyle("a", "b", "c", "d", 1, 2, 3, 4));
    EXPECT_FALSE(gui.LoadStyles(dir.File("none.txt").c_str()));
    // Neither the stub nor the failed load has added or removed a record.
    EXPECT_EQ(gui.GetStyleCount(), 5);
}

TEST_F(Style, ApplyingCopiesTheRecordOnceAndFailsForUnknownNames)
{
    ASSERT_TRUE(Load("window_style panel { border_width 6; caption_height 30; background_tiling 1;"
                     " backcolor 0xFF102030; alpha 128; font_color 0xFF00FF00; shadow 3, 4, 0x80000000;"
                     " title_tile 0; winrect_text 1; back_paint_expand 1, 2, 3, 4; click_offset 5, 6; calign; }"));
    int32_t w = gui.CreateWindow("testrec", "", 0, 10, 10, 100, 100, 0);
    // The two failures differ: first a real window with an unknown style, then a known style with
    // an index that belongs to no window.
    EXPECT_FALSE(gui.ApplyStyle(w, "other", 1.0f));
    EXPECT_FALSE(gui.ApplyStyle(999, "panel", 1.0f));
    // Drops the messages sent while the window was created, so the check on Receivers below sees
    // only those from ApplyStyle.
    g_deliveries.clear();
    ASSERT_TRUE(gui.ApplyStyle(w, "panel", 2.0f));
    ZPWND* window = gui.GetWindowPtrByIndex(w);
    EXPECT_STREQ(window->styleName.GetText(), "panel");
    EXPECT_EQ(window->borderWidth, 6);
    EXPECT_EQ(window->captionHeight, 30);
    EXPECT_EQ(window->backTiling, 1);
    // The tiling value reaches the window's first element as well as the window itself.
    EXPECT_EQ(window->elements[0].tileMode, 1);
    // The record's alpha replaces the top byte of the back colour: 128 is 0x80, so 0xFF102030
    // becomes 0x80102030. The font colour keeps its own 0xFF.
    EXPECT_EQ(window->backColour, 0x80102030u);
    EXPECT_EQ(uint32_t(window->fontColour), 0xFF00FF00u);
    EXPECT_EQ(window->styleShadow, 1);
    EXPECT_EQ(window->shadowOffsetX, 3);
    EXPECT_EQ(window->shadowOffsetY, 4);
    EXPECT_EQ(window->shadowColour, 0x80000000u);
    EXPECT_EQ(window->titleTile, 0);
    EXPECT_EQ(window->useWindowRect, 1);
    EXPECT_EQ(window->backPaintExpand[3], 4);
    EXPECT_EQ(window->clickOffset.x, 5);
    EXPECT_FLOAT_EQ(window->textureScale, 2.0f);
    EXPECT_EQ(Receivers(WNDMSG_SETTEXTALIGN), std::vector<int32_t>{w});
    // Once more in other case and scale: nothing changes.
    window->borderWidth = 1;
    // The call still succeeds, but the width set by hand stays 1 instead of going back to 6, and
    // the new scale is ignored too.
    EXPECT_TRUE(gui.ApplyStyle(w, "PANEL", 3.0f));
    EXPECT_EQ(window->borderWidth, 1);
    EXPECT_FLOAT_EQ(window->textureScale, 2.0f);
}

TEST_F(Style, OffTheDesignScaleNoBackFilteringIsDroppedForGood)
{
    ASSERT_TRUE(Load("window_style s { nobackfiltering; }"));
    int32_t a = gui.CreateWindow("testrec", "", 0, 0, 0, 10, 10, 0);
    // A second window is needed because applying the same style to the first one again would be
    // skipped.
    int32_t b = gui.CreateWindow("testrec", "", 0, 0, 0, 10, 10, 0);
    gui.SetGuiScale(1.0546875f);
    g_deliveries.clear();
    ASSERT_TRUE(gui.ApplyStyle(a, "s", 1.0f));
    // The flag is cleared in the shared record, not just for this window, so the next window to
    // use the style is affected.
    EXPECT_EQ(gui.FindStyleRecord("s")->noBackFiltering, 0);
    gui.SetGuiScale(1.0f);
    ASSERT_TRUE(gui.ApplyStyle(b, "s", 1.0f));
    // The scale is back at 1 for the second window, yet the message is sent to neither.
    EXPECT_TRUE(Receivers(WNDMSG_SETNOBACKFILTERING).empty());
}

TEST_F(Style, LayoutsNameStylesAndWindowsGiveTheirLookBack)
{
    ASSERT_TRUE(Load("window_style framed { border_width 5; caption_height 26; shadow 2, 2, 0x40000000; }"));
    GuiIndexes out;
    // The layout finds the style by name while it is being built; out receives the index of the
    // new window.
    ASSERT_TRUE(gui.ParseLayoutTextAndBuild("window{ class testrec; winstyle \"framed\"; }", &out, nullptr, 0, 0));
    ZPWND* w = gui.GetWindowPtrByIndex(out[0]);
    EXPECT_STREQ(w->styleName.GetText(), "framed");
    EXPECT_EQ(w->borderWidth, 5);
    w->captionRect = RECT{0, 0, 10, 26};
    ASSERT_TRUE(gui.AddStyleFromWindow("captured", out[0]));
    const GuiStyle* s = gui.FindStyleRecord("captured");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->borderWidth, 5);
    EXPECT_EQ(s->captionHeight, 26);
    EXPECT_EQ(s->shadow, 1);
    EXPECT_EQ(s->shadowColour, 0x40000000u);
    EXPECT_FALSE(gui.AddStyleFromWindow("dead", 999));
    int32_t count = gui.GetStyleCount();
    // Capturing under a name already in use refills that record, so the count stays the same.
    ASSERT_TRUE(gui.AddStyleFromWindow("captured", out[0]));
    EXPECT_EQ(gui.GetStyleCount(), count);
}
