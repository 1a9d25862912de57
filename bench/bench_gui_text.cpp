// Text input: typing 1,000 characters into an edit field (a layout of its
// glyph boxes per character) and appending 1,000 messages to a chat window
// (its heights measured with the line template), on the gl back end where it is built in.

#include "bench_graphics_service.h"

#include "graphics/zp_font.h"
#include "graphics/zp_graphics.h"
#include "gui/gui_manager.h"
#include "gui/zp_wndchat.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The fonts load their files from the program folder when first used.
class InDataFolder
{
public:
    InDataFolder() : m_entered(getcwd(m_here, sizeof m_here) && chdir(ZP_SOURCE_DIR "/data") == 0) {}
    ~InDataFolder()
    {
        if (m_entered && chdir(m_here) != 0)
            std::perror("chdir");
    }

private:
    char m_here[4096] = {};
    bool m_entered;
};

const char kChatLine[] = "window{ class \"zpwnd\"; pos 0, 0, 560, 18; nostdbackground;"
                         " window{ class \"text\"; id 1234562; nostdbackground; pos 4, 0, 80, 18; }"
                         " window{ class \"text\"; id 1234561; multiline; nostdbackground; pos 4, 0, 552, 18; } }";

void GuiType1000CharactersIntoAnEditField(benchmark::State& state)
{
    BenchServiceOptions options;
    options.width = 1280;
    options.height = 1024;
    options.dataFolder = ZP_SOURCE_DIR "/data";   // the sample fonts
    WithGraphicsService(state, options, [&](ZP_GRAPHICS&) {
        InDataFolder here;
        ObjectRegistry ids;
        ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
        GuiManager gui;
        ScopedGlobal<IGUI> useGui(g_gui, &gui);
        GraphicsGuiDisplay display;
        gui.SetDisplay(&display);
        const int32_t field = gui.CreateWindow("edit", "", 0, 100, 100, 600, 32, 0);
        // The service of the benchmarks reads no settings: the sample fonts
        // come from their list.
        g_graphics->LoadFontsList();
        ZP_FONTX* font = g_graphics->CreateFont("std_normal");
        gui.GetWindowPtrByIndex(field)->textFont = font;
        gui.SendMessageByIndex(field, 13, 1, 0);
        gui.DrawWindows();
        for (auto _ : state)
        {
            gui.SetTextByIndex(field, "");
            for (int i = 0; i < 1000; ++i)
                gui.SendMessageByIndex(field, WNDMSG_CHAR, 'a' + i % 26, 0);
            if (gui.GetWindowPtrByIndex(field)->text.GetLength() != 1000)
            {
                                state.SkipWithError("the field did not take the characters");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations() * 1000);
        gui.Shutdown();
        if (font)
            g_graphics->ReleaseFont(font);
    });
}
BENCHMARK(GuiType1000CharactersIntoAnEditField)->Unit(benchmark::kMillisecond);

void GuiAppend1000ChatMessages(benchmark::State& state)
{
    BenchServiceOptions options;
    options.width = 1280;
    options.height = 1024;
    options.dataFolder = ZP_SOURCE_DIR "/data";   // the sample fonts
    WithGraphicsService(state, options, [&](ZP_GRAPHICS&) {
        InDataFolder here;
        ObjectRegistry ids;
        ScopedGlobal<ObjectRegistry> useIds(g_objectRegistry, &ids);
        GuiManager gui;
        ScopedGlobal<IGUI> useGui(g_gui, &gui);
        GraphicsGuiDisplay display;
        gui.SetDisplay(&display);
        g_graphics->LoadFontsList();
        ZP_FONTX* font = g_graphics->CreateFont("std_normal");
        g_graphics->SetCurrentFont(font);
        const int32_t chat = gui.CreateWindow("chat", "", 0, 100, 100, 560, 300, 0);
        gui.SendMessageByIndex(chat, 142, reinterpret_cast<intptr_t>(kChatLine), 0);
        const std::string text = "A message long enough to wrap onto a second line in the chat window now and then.";
        for (auto _ : state)
        {
            gui.SendMessageByIndex(chat, 19001, 0, 0);
            for (int i = 0; i < 1000; ++i)
            {
                ChatMessage message;
                message.name = i % 3 ? "Ana" : "";
                message.text = text.c_str() + i % 40;
                gui.SendMessageByIndex(chat, 19000, reinterpret_cast<intptr_t>(&message), 0);
            }
            gui.DrawWindows();
        }
        state.SetItemsProcessed(state.iterations() * 1000);
        gui.Shutdown();
        if (font)
            g_graphics->ReleaseFont(font);
    });
}
BENCHMARK(GuiAppend1000ChatMessages)->Unit(benchmark::kMillisecond);

} // namespace
