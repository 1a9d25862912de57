// Reads any input as a style file and applies every style it made to a
// window; the records stay within their fields' ranges of bytes and flags.

#include "fuzz_registry.h"
#include "fuzz_temp_dir.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_gui_style {

namespace {
void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static ObjectRegistry ids;
    static FuzzTempDir folder("gui_style");
    g_objectRegistry = &ids;
    if (size > 0x4000)
        return 0;
    std::string path = folder.Path() + "/styles.txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    GuiManager gui;
    g_gui = &gui;
    // A file the preprocessor refuses (a broken #include) loads nothing.
    gui.LoadStyles(path.c_str());
    int32_t window = gui.CreateWindow("zpwnd", "", 0, 0, 0, 10, 10, 0);
    for (int32_t i = 0; i < gui.GetStyleCount(); ++i)
    {
        const GuiStyle* style = gui.GetStyle(i);
        Check(style->shadow <= 1 && style->titleTile <= 1 && style->winrectText <= 1);
        gui.ApplyStyle(window, style->name.GetText(), 1.0f);
        gui.AddStyleFromWindow("captured", window);
    }
    gui.Shutdown();
    g_gui = nullptr;
    return 0;
}

} // namespace fuzz_gui_style

ZP_FUZZ_TARGET(fuzz_gui_style)
