#pragma once
// A GUI for editor-panel tests that keeps the text set on each control index
// and reads it back; a test derives from it to answer the messages it needs.

#include "gui/gui_manager.h"

#include <algorithm>
#include <map>
#include <string>

namespace geometry_test {

class TextKeepingGui : public GuiManager
{
public:
    bool SetTextByIndex(int32_t index, const char* text) override
    {
        texts[index] = text ? text : "";
        return true;
    }
    int32_t GetTextBufferByIndex(int32_t index, char* buffer, int32_t length) override
    {
        const std::string& text = texts[index];
        const int32_t n = std::min<int32_t>(length, int32_t(text.size()));
        text.copy(buffer, size_t(n));
        return n;
    }
    std::map<int32_t, std::string> texts;
};

} // namespace geometry_test
