// Reads any input as a GUI layout script and builds it. Every slot of the
// out list names no window or a live one, a window's parent is live, and a
// top-level window written back as layout text builds again.

#include "fuzz_registry.h"
#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "support/log_capture.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz_gui_layout {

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
    static GuiManager gui;
    g_objectRegistry = &ids;
    g_gui = &gui;
    if (size > 0x4000)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    GuiIndexes out;
    gui.SetLayoutRect(RECT{});
    gui.ParseLayoutTextAndBuild(text.c_str(), &out, nullptr, 0, 0);
    int32_t top = 0;
    for (int32_t index : out)
    {
        if (index == 0)
            continue;
        Check(gui.IsWindowByIndex(index));
        int32_t parent = gui.GetParentByIndex(index);
        Check(parent == 0 || gui.IsWindowByIndex(parent));
        if (parent == 0 && !top)
            top = index;
    }
    if (top)
    {
        CString written;
        Check(gui.WriteLayoutByIndex(top, &written, 0x100000));
        GuiIndexes again;
        gui.ParseLayoutTextAndBuild(written.GetText(), &again, nullptr, 0, 0);
        Check(again.GetCount() > 0);
    }
    gui.Shutdown();
    return 0;
}

} // namespace fuzz_gui_layout

ZP_FUZZ_TARGET(fuzz_gui_layout)
