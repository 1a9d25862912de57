#pragma once
// The popup menu ("menu"): a vertical list of text commands with check marks
// and separators that sizes itself to its widest item and closes after a
// click unless it was made to stay open.

#include "gui/zp_wndstd.h"

#include <vector>

using MenuItemHandler = intptr_t (*)(int32_t windowIndex, uint32_t message, intptr_t commandId, intptr_t item);

struct MenuItem
{
    MenuItemHandler handler = nullptr;
    int32_t commandId = -1;
    CString text;
    uint8_t checked = 0;
};

class ZPWNDMENU : public ZPWNDSTD
{
public:
    ZPWNDMENU();
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void SetWindowPos(int32_t x, int32_t y, int32_t width, int32_t height, int32_t repaint) override;

    const std::vector<MenuItem>& GetItems() const { return items; }
    int32_t GetHovered() const { return hovered; }
    uint8_t GetPressGuard() const { return pressGuard; }

private:
    int32_t RowHeight() const { return lineHeight > 0 ? lineHeight : 20; }
    int32_t RowAt(int32_t x, int32_t y) const;
    void DrawItems();
    void Press(int32_t x, int32_t y);

    std::vector<MenuItem> items;
    int32_t widest = 0;
    int32_t hovered = -1;
    int32_t checkColumn = 32;
    uint8_t pressGuard = 0;
    uint8_t stayOpen = 0;
};
