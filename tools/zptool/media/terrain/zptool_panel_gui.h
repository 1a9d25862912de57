#pragma once
// A stand-in GUI for the editor panels driven from terrain run scripts
// (zptool_panel_gui.cpp): it answers the panel's find-control message with the
// control's id as its window, keeps what the object sets on each control, and
// records every window the object opens with its items, so that a run line
// can print what changed.

#include "gui/gui_manager.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RecordingPanelGui final : public GuiManager
{
public:
    // The window id the panels are filled into.
    static constexpr int32_t kPanelWindow = 1;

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

    intptr_t SendMessageByIndex(int32_t index, uint32_t message, intptr_t wparam, intptr_t lparam) override;
    bool SetTextByIndex(int32_t index, const char* text) override;
    int32_t GetTextBufferByIndex(int32_t index, char* buffer, int32_t length) override;
    int32_t CreateWindow(const char* className, const char* title, uint32_t flags, int32_t x, int32_t y,
                         int32_t width, int32_t height, int32_t parent) override;
    // Every control of the panel sits at (400 + its id mod 100, 100).
    bool GetWindowRectByIndex(int32_t index, RECT* out) override;
    void MoveWindowByIndex(int32_t index, int32_t x, int32_t y) override;
    void SetCallbackByIndex(int32_t, WindowCallback, uint8_t) override {}
    WindowCallback GetCallbackByIndex(int32_t) override { return nullptr; }
    void SetTooltipByIndex(int32_t, const char*) override {}
    // Prints "file request ID" for the file dialog the object asks for.
    intptr_t SetMessageHookTarget(void* owner, int32_t commandId) override;

    // Prints the controls set since the last call (ascending ids), then the
    // windows opened since the last call with their items:
    //   control ID text "T" | control ID check V | control ID list N selected K
    //   window CLASS "TITLE" X Y W H / item ID "TEXT"
    void Print();

    std::map<int32_t, ControlState> controls;
    std::map<int32_t, bool> touched;
    std::vector<Shelf> shelves;
    size_t printedShelves = 0;

private:
    intptr_t ShelfMessage(int32_t shelf, uint32_t message, intptr_t wparam, intptr_t lparam);
};
