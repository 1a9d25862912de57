// zptool gui layout, gui keywords and gui style: a layout built on the null
// device and its windows listed, written back as layout text or with its id
// header; the GUI keyword table; one record of a style file.

#include "zptool_gui.h"
#include "gfx/zptool_gfx_options.h"
#include "zptool_engine.h"

#include "gui/gui_layout.h"
#include "gui/gui_manager.h"
#include "gui/gui_style.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Prints the GUI keyword table, builds a layout file into windows and reports them, and dumps one
// style record. The keyword listing needs no engine, while the other two open a ToolEngine session
// and its kernel, use the GuiManager of the Gui stage, stop that stage and then close the session.
// The layout path starts the stage on a display that records service calls while passing them on
// to the graphics service; the style path only prepares it. Messages logged during a layout build
// reach stderr through the engine's shared line list.
int RunGuiKeywords(const ZpToolArgs& args)
{
    if (args.size() != 1)
        return ToolUsage("gui");
    const GuiKeywordRow* rows = GetGuiKeywordTable();
    for (uint32_t i = 0; i < GUI_KEYWORD_COUNT; ++i)
        std::printf("%d %s %s\n", int(rows[i].id), rows[i].keyword, rows[i].tokenName);
    return 0;
}

namespace {

void PrintWindow(GuiManager& gui, int32_t index)
{
    ZPWND* w = gui.GetWindowPtrByIndex(index);
    // An index without a window still yields a line, "window 0", so the listing keeps one entry
    // for each index the build returned.
    if (!w)
    {
        std::printf("window 0\n");
        return;
    }
    RECT r = w->GetWindowRect(), c = w->GetClientRect();
    std::printf("window %d sid \"%s\" class \"%s\" rect %d %d %d %d client %d %d %d %d parent %d\n", int(index),
                w->idName.GetText(), w->className.GetText(), int(r.left), int(r.top), int(r.right), int(r.bottom),
                int(c.left), int(c.top), int(c.right), int(c.bottom), int(w->GetParent()));
}

// The graphics service's display, also noting what the build asked of the
// service: texture load options and 2-D transforms, in order.
class ServiceNotingDisplay final : public GuiDisplay
{
public:
    void GetScreenRect(RECT& out) override { m_graphics.GetScreenRect(out); }
    void GetCursorPixels(int32_t& x, int32_t& y) override { m_graphics.GetCursorPixels(x, y); }
    void SetGuiScaling(bool on, float scale) override { m_graphics.SetGuiScaling(on, scale); }
    Transform Get2DTransform() override { return m_graphics.Get2DTransform(); }
    // Notes the transform before passing it on, so the list keeps the order of the calls. A scaled
    // transform of 1.25 by 1.25 is noted as "service transform 1 1.250000 1.250000".
    void Set2DTransform(const Transform& t) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "service transform %d %.6f %.6f", t.scaled ? 1 : 0, double(t.scaleX),
                      double(t.scaleY));
        lines.push_back(line);
        m_graphics.Set2DTransform(t);
    }
    void SetTextureLoadOption(int32_t option) override
    {
        lines.push_back("service load-option " + std::to_string(option));
        m_graphics.SetTextureLoadOption(option);
    }
    int32_t BeginTechnique(const char* name) override { return m_graphics.BeginTechnique(name); }
    void EndTechnique(const char* name, int32_t handle) override { m_graphics.EndTechnique(name, handle); }
    void SetLinearFiltering() override { m_graphics.SetLinearFiltering(); }
    void BeginScene() override { m_graphics.BeginScene(); }
    void EndScene() override { m_graphics.EndScene(); }
    void ResetCursorTexture(const char* name) override { m_graphics.ResetCursorTexture(name); }

    // Shared by both noting methods, so transforms and load options stay interleaved as they were
    // called. It is never cleared here, so it also holds calls made while the Gui stage starts,
    // ahead of the layout build.
    std::vector<std::string> lines;

private:
    GraphicsGuiDisplay m_graphics;
};

// The warnings and errors logged since the lines were last cleared (an
// include cycle, a class nobody registers), on stderr.
void PrintProblems()
{
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test;
    // lines of other kinds are dropped by the clear below.
    for (const std::string& line : ToolEngine::Lines())
        if (line.rfind(LOG_PREFIX_WARNING, 0) == 0 || line.rfind(LOG_PREFIX_ERROR, 0) == 0)
            std::fprintf(stderr, "%s\n", line.c_str());
    ToolEngine::Lines().clear();
}

// Builds the layout, then lists its windows, then writes the optional files, and returns the exit
// code. It needs the Gui stage started, and it leaves the windows in place for the caller to tear
// down with the stage.
int BuildAndReport(GuiManager& gui, const GfxOptions& options)
{
    GuiIndexes out;
    // Drops what the session logged while opening, so that PrintProblems reports only this build.
    ToolEngine::Lines().clear();
    const bool built = gui.LoadLayoutFile(options.words[0].c_str(), &out, nullptr, 0, 0);
    // stdout is buffered and stderr usually is not; flushing here keeps earlier output ahead of
    // the problems when both go to the same place. Problems are printed before the result is
    // tested, so a failed build still shows its reasons.
    std::fflush(stdout);
    PrintProblems();
    if (!built)
        return ToolFail("cannot build the layout '%s'", options.words[0].c_str());
    for (int32_t index : out)
        PrintWindow(gui, index);
    if (const std::string* write = options.Get("--write"))
    {
        CString text;
        // Only windows that exist and have parent 0 start a write, and their text is appended in
        // build order into the one string. Child windows are skipped as starting points.
        for (int32_t index : out)
            if (gui.IsWindowByIndex(index) && gui.GetParentByIndex(index) == 0)
                gui.WriteLayoutByIndex(index, &text, 0x100000);
        // Binary mode keeps the bytes as produced; text mode on Windows would turn each newline
        // into a carriage return and newline.
        std::ofstream file(*write, std::ios::binary);
        // The explicit flush brings out a failure, such as a full disk, that would otherwise
        // surface only in the destructor, where nobody could report it.
        if (!file.write(text.GetText(), std::streamsize(text.GetLength())) || !file.flush())
            return ToolFail("cannot write '%s'", write->c_str());
    }
    if (const std::string* header = options.Get("--header"))
    {
        int32_t first = 0;
        // With --header the second plain word is FIRST, the starting id: "gui layout FILE --header
        // OUT.rs 100" gives first = 100. It must parse as a whole number within the given bounds.
        if (options.words.size() != 2 || !ToolParseInt(options.words[1], -2147483647, 2147483647, first))
            return ToolUsage("gui");
        int32_t top = 0;
        // Keeps the first parentless window in build order; once top is nonzero the later ones are
        // passed over. If none qualifies, top stays 0 and is handed on as such.
        for (int32_t index : out)
            if (!top && gui.IsWindowByIndex(index) && gui.GetParentByIndex(index) == 0)
                top = index;
        if (!gui.WriteWindowIdHeader(top, header->c_str(), first))
            return ToolFail("cannot write '%s' and its header", header->c_str());
    }
    return 0;
}

} // namespace

int RunGuiLayout(const ZpToolArgs& args)
{
    GfxOptions options;
    // Parsing starts at 1 to step over the subcommand's own name. One plain word, the layout file,
    // is expected, or two when --header adds FIRST.
    if (!ParseGfxOptions(args, 1, options, {"--service"}) || options.words.empty() ||
        options.words.size() != (options.Get("--header") ? 2u : 1u) ||
        !options.NamedOnly({"--size", "--write", "--header"}))
        return ToolUsage("gui");
    int32_t width = 1280, height = 1024;
    // The defaults hold unless --size is given; "800x600" gives width 800 and height 600, each
    // side limited to 1 through 16384.
    if (const std::string* size = options.Get("--size"); size && !ToolParsePair(*size, "x", 1, 16384, width, height))
        return ToolUsage("gui");
    ToolEngine session("gui");
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(width, height);
    if (!session.OpenService("null", width, height))
        return 1;
    int code = 0;
    {
        // The manager on its display, as a stage of the engine.
        ServiceNotingDisplay display;
        // The display has to be set before the stage starts, since the manager is made to work on
        // it from then on. It is a local of this block, so the engine may hold the pointer only
        // until the block ends.
        session.Engine().Options().guiDisplay = &display;
        session.Engine().Start(EngineStage::Gui);
        GuiManager* gui = session.Engine().Gui();
        code = BuildAndReport(*gui, options);
        // The service notes are printed only on request and after a successful build, in call
        // order, followed by the texture category and transform that the service is left with.
        if (code == 0 && options.Count("--service") > 0)
        {
            for (const std::string& line : display.lines)
                std::printf("%s\n", line.c_str());
            const ZP_GRAPHICS::Transform2D now = g_graphics->Get2DTransform();
            std::printf("service after category %d transform %d %.6f %.6f\n", g_graphics->GetTextureCategory(),
                        now.scaled ? 1 : 0, double(now.scaleX), double(now.scaleY));
        }
        std::fflush(stdout);
        // The stage stops while the display is still alive, and the option is reset afterwards so
        // that no pointer to the dead local remains when the session closes.
        session.Engine().StopFrom(EngineStage::Gui);
        session.Engine().Options().guiDisplay = nullptr;
    }
    session.Close();
    return code;
}

namespace {

// Prints one style as a keyword and its values per line. Strings are quoted, so an empty one shows
// as "" rather than vanishing; colours are eight hex digits, and flags and alignments are plain
// integers.
void PrintStyle(const GuiStyle& s)
{
    auto text = [](const char* keyword, const CString& value) { std::printf("%s \"%s\"\n", keyword, value.GetText()); };
    text("window_style", s.name);
    text("tex_background", s.texBackground);
    text("tex_background_mouseover", s.texBackgroundMouseOver);
    text("tex_background_active", s.texBackgroundActive);
    text("tex_background_disabled", s.texBackgroundDisabled);
    text("style_slider_left_button", s.sliderLeftStyle);
    text("style_slider_right_button", s.sliderRightStyle);
    text("style_slider_center_button", s.sliderCenterStyle);
    std::printf("slider_center_button_width %.4f\n", double(s.sliderCenterWidth));
    std::printf("slider_center_button_height %.4f\n", double(s.sliderCenterHeight));
    std::printf("slider_controls_button_size %.4f\n", double(s.sliderControlsSize));
    std::printf("slider_show_val %d\n", int(s.sliderShowValue));
    text("tex_title", s.texTitle);
    text("tex_vborder", s.texVBorder);
    text("tex_hborder", s.texHBorder);
    text("tex_corners", s.texCorners);
    text("tex_vborder_active", s.texVBorderActive);
    text("tex_hborder_active", s.texHBorderActive);
    text("tex_corners_active", s.texCornersActive);
    text("tex_close", s.texClose);
    text("font", s.font);
    std::printf("caption_height %d\n", int(s.captionHeight));
    std::printf("border_width %d\n", int(s.borderWidth));
    std::printf("background_tiling %d\n", int(s.backTiling));
    std::printf("backcolor 0x%08X\n", unsigned(s.backColour));
    std::printf("name_align %d\n", int(s.nameAlign));
    std::printf("font_color 0x%08X\n", unsigned(s.fontColour));
    std::printf("alpha %d\n", int(s.alpha));
    std::printf("scale %.4f\n", double(s.scale));
    // One line carries the whole shadow: its switch, the x and y offsets, then the colour.
    std::printf("shadow %d %d %d 0x%08X\n", int(s.shadow), int(s.shadowX), int(s.shadowY), unsigned(s.shadowColour));
    std::printf("title_tile %d\n", int(s.titleTile));
    std::printf("winrect_text %d\n", int(s.winrectText));
    std::printf("calign %d\n", int(s.centerAlign));
    std::printf("nobackfiltering %d\n", int(s.noBackFiltering));
    std::printf("back_paint_expand %d %d %d %d\n", int(s.backPaintExpand[0]), int(s.backPaintExpand[1]),
                int(s.backPaintExpand[2]), int(s.backPaintExpand[3]));
    std::printf("caption_paint_expand %d %d %d %d\n", int(s.captionPaintExpand[0]), int(s.captionPaintExpand[1]),
                int(s.captionPaintExpand[2]), int(s.captionPaintExpand[3]));
    std::printf("click_offset %d %d\n", int(s.clickOffset[0]), int(s.clickOffset[1]));
}

} // namespace

int RunGuiStyle(const ZpToolArgs& args)
{
    GfxOptions options;
    const std::string* index = nullptr;
    if (!ParseGfxOptions(args, 1, options) || !options.NamedOnly({"--index"}))
        return ToolUsage("gui");
    index = options.Get("--index");
    // --index replaces NAME, so the plain words are just FILE with it, and FILE plus NAME without
    // it.
    if (options.words.size() != (index ? 1u : 2u))
        return ToolUsage("gui");
    int32_t n = 0;
    if (index && !ToolParseInt(*index, 0, 1 << 30, n))
        return ToolUsage("gui");
    ToolEngine session("gui");
    if (!OpenGfxKernel(session, options))
        return 1;
    int code = 0;
    {
        // The manager made ahead of its start (g_gui): the styles need no display.
        EngineStart& engine = session.Engine();
        // Prepare makes the manager available without starting the stage, so unlike the layout
        // command no screen, service or display is set up first.
        if (!engine.Prepare(EngineStage::Gui))
            return ToolFail("%s", engine.Error().c_str());
        GuiManager& gui = *engine.Gui();
        if (!gui.LoadStyles(options.words[0].c_str()))
            code = ToolFail("cannot load the styles '%s'", options.words[0].c_str());
        else if (index)
            PrintStyle(*gui.GetStyle(n));
        else if (const GuiStyle* style = gui.FindStyleRecord(options.words[1].c_str()))
            PrintStyle(*style);
        else
            code = ToolFail("no style '%s' in '%s'", options.words[1].c_str(), options.words[0].c_str());
        std::fflush(stdout);
        // The records are reached through the manager, so printing has to be finished before the
        // stage that owns it is stopped.
        engine.StopFrom(EngineStage::Gui);
    }
    session.Close();
    return code;
}
