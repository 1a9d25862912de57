/*
 * Records what is done to a panel's controls and windows so that the changes can be printed later.
 * Messages and text calls store state in a map keyed by control id and mark the id as touched,
 * while opened windows are appended to a list and addressed by ids counted from 100000. Printing
 * reports the marked controls and the newly opened windows, then resets both marks, so the next
 * print starts from there. Query messages set no mark.
 */
#include "zptool_panel_gui.h"

#include <algorithm>
#include <cstdio>

namespace {

// Windows the stand-in opens get ids from kFirstShelf on, their items from
// kFirstItem on, so that neither meets a control id of a panel.
constexpr int32_t kFirstShelf = 100000;
constexpr int32_t kFirstItem = 200000;

} // namespace

intptr_t RecordingPanelGui::SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Ids from 100000 to 199999 mean opened windows: 100002 is the third one, at position 2.
    if (index >= kFirstShelf && index < kFirstItem)
        return ShelfMessage(index - kFirstShelf, message, wparam, lparam);
    // Answered before the lookup below, which would otherwise create a control entry for the panel
    // window itself.
    if (index == kPanelWindow && message == 9402)
        return wparam;
    // Creates a default entry for an id not seen before, so querying an unset control answers
    // check 0 or selection -1.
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
        // The caller's buffer must hold 256 bytes; longer text is cut to 255 characters. A
        // position outside the list leaves the buffer untouched.
        if (wparam >= 0 && size_t(wparam) < c.items.size() && lparam)
            std::snprintf(reinterpret_cast<char*>(lparam), 256, "%s", c.items[size_t(wparam)].c_str());
        break;
    default: break;
    }
    return 0;
}

bool RecordingPanelGui::SetTextByIndex(int32_t index, const char* text)
{
    ControlState& c = controls[index];
    c.hasText = true;
    c.text = text ? text : "";
    touched[index] = true;
    return true;
}

int32_t RecordingPanelGui::GetTextBufferByIndex(int32_t index, char* buffer, int32_t length)
{
    const std::string& text = controls[index].text;
    const int32_t n = std::min<int32_t>(length, int32_t(text.size()));
    text.copy(buffer, size_t(n));
    // The terminator is written only if there is room: "abc" into 8 bytes gets one at position 3,
    // into 3 bytes none. The return value counts characters without it.
    if (n < length)
        buffer[n] = 0;
    return n;
}

int32_t RecordingPanelGui::CreateWindow(const char* className, const char* title, uint32_t, int32_t x, int32_t y,
                                        int32_t width, int32_t height, int32_t)
{
    Shelf shelf;
    shelf.className = className ? className : "";
    shelf.title = title ? title : "";
    shelf.x = x;
    shelf.y = y;
    shelf.width = width;
    shelf.height = height;
    shelves.push_back(shelf);
    // The id is the base plus the position in the list, so the first window gets 100000 and the
    // second 100001.
    return kFirstShelf + int32_t(shelves.size() - 1);
}

bool RecordingPanelGui::GetWindowRectByIndex(int32_t index, RECT* out)
{
    if (!out)
        return false;
    out->left = 400 + index % 100;
    out->top = 100;
    out->right = out->left + 32;
    out->bottom = out->top + 32;
    return true;
}

void RecordingPanelGui::MoveWindowByIndex(int32_t index, int32_t x, int32_t y)
{
    if (index >= kFirstShelf && index < kFirstItem && size_t(index - kFirstShelf) < shelves.size())
    {
        shelves[size_t(index - kFirstShelf)].x = x;
        shelves[size_t(index - kFirstShelf)].y = y;
    }
}

intptr_t RecordingPanelGui::SetMessageHookTarget(void*, int32_t commandId)
{
    std::printf("file request %d\n", commandId);
    return 0;
}

void RecordingPanelGui::Print()
{
    for (const auto& [index, on] : touched)
    {
        if (!on)
            continue;
        const ControlState& c = controls[index];
        // One line per control, with list before check before text: a control given both a text
        // and a check state prints only the check.
        if (c.isList)
            std::printf("control %d list %zu selected %d\n", index, c.items.size(), c.selected);
        else if (c.hasCheck)
            std::printf("control %d check %d\n", index, c.check);
        else if (c.hasText)
            std::printf("control %d text \"%s\"\n", index, c.text.c_str());
    }
    touched.clear();
    // Items added to a window after it was printed are not reported, because the loop starts
    // behind the windows already shown.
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

// 10001 adds an item (text in wparam, id in lparam); the rest of the shelf's
// messages change nothing here.
intptr_t RecordingPanelGui::ShelfMessage(int32_t shelf, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    if (shelf < 0 || size_t(shelf) >= shelves.size() || message != 10001)
        return 0;
    shelves[size_t(shelf)].items.emplace_back(int32_t(lparam), wparam ? reinterpret_cast<const char*>(wparam) : "");
    // The item's handle is its own id above the item base: id 5 answers 200005.
    return kFirstItem + int32_t(lparam);
}
