// zptool gui layout and gui keywords: a layout built on the null device and
// its windows listed, written back as layout text or with its id header; the
// GUI keyword table.

#include "zptool_gui.h"
#include "zptool_gfx_options.h"
#include "zptool_session.h"

#include "gui/gui_layout.h"
#include "gui/gui_manager.h"

#include <cstdio>
#include <fstream>
#include <memory>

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

int BuildAndReport(GuiManager& gui, const GfxOptions& options)
{
    GuiIndexes out;
    if (!gui.LoadLayoutFile(options.words[0].c_str(), &out, nullptr, 0, 0))
        return ToolFail("cannot build the layout '%s'", options.words[0].c_str());
    for (int32_t index : out)
        PrintWindow(gui, index);
    if (const std::string* write = options.Get("--write"))
    {
        CString text;
        for (int32_t index : out)
            if (gui.IsWindowByIndex(index) && gui.GetParentByIndex(index) == 0)
                gui.WriteLayoutByIndex(index, &text, 0x100000);
        std::ofstream file(*write, std::ios::binary);
        if (!file.write(text.GetText(), std::streamsize(text.GetLength())) || !file.flush())
            return ToolFail("cannot write '%s'", write->c_str());
    }
    if (const std::string* header = options.Get("--header"))
    {
        int32_t first = 0;
        if (options.words.size() != 2 || !ToolParseInt(options.words[1], -2147483647, 2147483647, first))
            return ToolUsage("gui");
        int32_t top = 0;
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
    if (!ParseGfxOptions(args, 1, options) || options.words.empty() ||
        options.words.size() != (options.Get("--header") ? 2u : 1u) ||
        !options.NamedOnly({"--size", "--write", "--header"}))
        return ToolUsage("gui");
    int32_t width = 1280, height = 1024;
    if (const std::string* size = options.Get("--size"); size && !ToolParsePair(*size, "x", 1, 16384, width, height))
        return ToolUsage("gui");
    ToolSession session("gui");
    if (!OpenGfxKernel(session, options))
        return 1;
    session.SetScreen(width, height);
    if (!session.OpenService("null", width, height))
        return 1;
    int code = 0;
    {
        auto gui = std::make_unique<GuiManager>();
        ScopedGlobal<IGUI> useGui(g_gui, gui.get());
        GraphicsGuiDisplay display;
        gui->SetDisplay(&display);
        code = BuildAndReport(*gui, options);
        std::fflush(stdout);
        gui->Shutdown();
    }
    session.Close();
    return code;
}
