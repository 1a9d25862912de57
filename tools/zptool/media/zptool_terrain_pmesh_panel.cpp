// The sculpted terrain's editor panel driven from a terrain run: a GUI that
// answers the panel's find-control message with the control's id as its
// window, keeps what the terrain sets on each control and prints it, and
// prints every window the terrain opens with its items.
//   panel fill                          -> control ID text "T" | check V |
//                                          list N selected K (ascending ids)
//   panel event EVENT ID VALUE ["TEXT"] -> the controls the event set, then
//                                          its windows and their items
//   panel readout                       -> readout "CELL" and control 7069
//                                          when the cell under the ray changed
#include "zptool.h"
#include "zptool_terrain.h"

#include "gui/gui_manager.h"
#include "kernel/zp_globals.h"
#include "terrain/zp_go_progressive_mesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int32_t kPanelWindow = 1;
constexpr int32_t kFirstShelf = 100000;
constexpr int32_t kFirstItem = 200000;

class PanelGui final : public GuiManager
{
public:
    struct ControlState
    {
        bool hasText = false, hasCheck = false, isList = false;
        std::string text;
        int32_t check = 0;
        std::vector<std::string> items;
        int32_t selected = -1;
    };
    struct Shelf
    {
        std::string className, title;
        int32_t x = 0, y = 0, width = 0, height = 0;
        std::vector<std::pair<int32_t, std::string>> items;
    };

    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override
    {
        if (index >= kFirstShelf && index < kFirstItem)
            return ShelfMessage(index - kFirstShelf, message, wparam, lparam);
        if (index == kPanelWindow && message == 9402)
            return wparam;
        ControlState& c = controls[index];
        switch (message)
        {
        case 7:
            SetTextByIndex(index, reinterpret_cast<const char*>(wparam));
            break;
        case 4001: return c.check;
        case 4002:
            c.hasCheck = true;
            c.check = int32_t(wparam);
            touched[index] = true;
            break;
        case 1008:
            c.isList = true;
            c.items.clear();
            c.selected = -1;
            touched[index] = true;
            break;
        case 1000:
            c.isList = true;
            c.items.emplace_back(wparam ? reinterpret_cast<const char*>(wparam) : "");
            touched[index] = true;
            break;
        case 1011:
            c.isList = true;
            c.selected = int32_t(wparam);
            touched[index] = true;
            break;
        case 1002: return c.selected;
        case 1012:
            if (wparam >= 0 && size_t(wparam) < c.items.size() && lparam)
                std::snprintf(reinterpret_cast<char*>(lparam), 256, "%s", c.items[size_t(wparam)].c_str());
            break;
        default: break;
        }
        return 0;
    }
    bool SetTextByIndex(int32_t index, const char* text) override
    {
        ControlState& c = controls[index];
        c.hasText = true;
        c.text = text ? text : "";
        touched[index] = true;
        return true;
    }
    int32_t GetTextBufferByIndex(int32_t index, char* buffer, int32_t length) override
    {
        const std::string& text = controls[index].text;
        const int32_t n = std::min<int32_t>(length, int32_t(text.size()));
        text.copy(buffer, size_t(n));
        if (n < length)
            buffer[n] = 0;
        return n;
    }
    int32_t CreateWindow(const char* className, const char* title, uint32_t, int32_t x, int32_t y, int32_t width,
                         int32_t height, int32_t) override
    {
        Shelf shelf;
        shelf.className = className ? className : "";
        shelf.title = title ? title : "";
        shelf.x = x;
        shelf.y = y;
        shelf.width = width;
        shelf.height = height;
        shelves.push_back(shelf);
        return kFirstShelf + int32_t(shelves.size() - 1);
    }
    bool GetWindowRectByIndex(int32_t index, RECT* out) override
    {
        // Every control of the panel sits at (400 + its id mod 100, 100).
        if (!out)
            return false;
        out->left = 400 + index % 100;
        out->top = 100;
        out->right = out->left + 32;
        out->bottom = out->top + 32;
        return true;
    }
    void MoveWindowByIndex(int32_t index, int32_t x, int32_t y) override
    {
        if (index >= kFirstShelf && index < kFirstItem && size_t(index - kFirstShelf) < shelves.size())
        {
            shelves[size_t(index - kFirstShelf)].x = x;
            shelves[size_t(index - kFirstShelf)].y = y;
        }
    }
    void SetCallbackByIndex(int32_t, WindowCallback, uint8_t) override {}
    WindowCallback GetCallbackByIndex(int32_t) override { return nullptr; }
    void SetTooltipByIndex(int32_t, const char*) override {}
    intptr_t SetMessageHookTarget(void*, int32_t commandId) override
    {
        std::printf("file request %d\n", commandId);
        return 0;
    }

    // Prints the controls set since the last call and the windows opened.
    void Print()
    {
        for (const auto& [index, on] : touched)
        {
            if (!on)
                continue;
            const ControlState& c = controls[index];
            if (c.isList)
                std::printf("control %d list %zu selected %d\n", index, c.items.size(), c.selected);
            else if (c.hasCheck)
                std::printf("control %d check %d\n", index, c.check);
            else if (c.hasText)
                std::printf("control %d text \"%s\"\n", index, c.text.c_str());
        }
        touched.clear();
        for (size_t i = printedShelves; i < shelves.size(); ++i)
        {
            const Shelf& s = shelves[i];
            std::printf("window %s \"%s\" %d %d %d %d\n", s.className.c_str(), s.title.c_str(), s.x, s.y, s.width,
                        s.height);
            for (const auto& [id, text] : s.items)
                std::printf("item %d \"%s\"\n", id, text.c_str());
        }
        printedShelves = shelves.size();
    }

    std::map<int32_t, ControlState> controls;
    std::map<int32_t, bool> touched;
    std::vector<Shelf> shelves;
    size_t printedShelves = 0;

private:
    // 10001 adds an item (text in wparam, id in lparam); the rest of the
    // shelf's messages change nothing here.
    intptr_t ShelfMessage(int32_t shelf, uint32_t message, intptr_t wparam, intptr_t lparam)
    {
        if (shelf < 0 || size_t(shelf) >= shelves.size() || message != 10001)
            return 0;
        shelves[size_t(shelf)].items.emplace_back(int32_t(lparam),
                                                  wparam ? reinterpret_cast<const char*>(wparam) : "");
        return kFirstItem + int32_t(lparam);
    }
};

std::string UnquoteWord(const std::string& word)
{
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"')
        return word.substr(1, word.size() - 2);
    return word;
}

// One GUI for the whole run, so that check boxes keep their state between
// lines.
PanelGui& RunGui()
{
    static PanelGui gui;
    return gui;
}

} // namespace

bool RunPmeshPanelLine(ZPProgressiveMesh& mesh, const std::vector<std::string>& w, int line)
{
    PanelGui& gui = RunGui();
    ScopedGlobal<IGUI> useGui{g_gui, &gui};
    if (w.size() == 2 && w[1] == "fill")
    {
        mesh.FillEditorPanel(kPanelWindow);
        gui.Print();
        return true;
    }
    if (w.size() == 2 && w[1] == "readout")
    {
        if (mesh.editorPanel < 0)
            mesh.editorPanel = kPanelWindow;
        mesh.UpdateCellReadout(false);
        std::printf("readout \"%s\"\n", mesh.debugPickText.GetText());
        gui.Print();
        return true;
    }
    int32_t event = 0, id = 0, value = 0;
    if (w.size() >= 5 && w.size() <= 6 && w[1] == "event" && ToolParseInt(w[2], 0, 0x7FFFFFFF, event) &&
        ToolParseInt(w[3], 0, 0x7FFFFFFF, id) && ToolParseInt(w[4], INT32_MIN, INT32_MAX, value))
    {
        if (mesh.editorPanel < 0)
            mesh.editorPanel = kPanelWindow;
        auto& control = gui.controls[id];
        if (w.size() == 6)
            control.text = UnquoteWord(w[5]);
        // A click or toggle leaves the control in the state it reports.
        if (event == 2)
            control.check = value;
        mesh.OnEditorEvent(event, id, id, value);
        gui.Print();
        return true;
    }
    std::fprintf(stderr, "line %d: panel fill | panel readout | panel event EVENT ID VALUE [\"TEXT\"]\n", line);
    return false;
}
