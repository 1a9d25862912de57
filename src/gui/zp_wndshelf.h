#pragma once
// The button shelf ("shelf"): a horizontally scrolling strip of push
// buttons, one cell each, with optional exclusive checking; the pad strip
// ("scrollpadx"), a strip drawn from three tiles; and the minimap frame
// ("minimap"), an empty frame for a minimap picture that draws nothing.

#include "gui/zp_wndstd.h"

#include "kernel/zp_array.h"

class ZPWNDSHELF : public ZPWNDSTD
{
public:
    ZPWNDSHELF();
    ~ZPWNDSHELF() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    int32_t CellWidth() const { return cell.right - cell.left; }
    int32_t CellHeight() const { return cell.bottom - cell.top; }

    // Fields (declaration order).
    CDynamicArray<int32_t> items;
    RECT cell{0, 0, 32, 32};
    uint8_t exclusive = 0;
    uint8_t toggleItems = 0;

private:
    int32_t AddItem();
    void RemoveItem(uint32_t item);
    void LayoutItems();
    intptr_t SendItem(uint32_t item, uint32_t message, intptr_t wparam, intptr_t lparam);
};

// The pad strip's tiles: the left cover, the middle tiles, the right cover.
struct PadStripTiles
{
    RECT left, right;
    int32_t middleCount;
};
PadStripTiles PadStripLayout(const RECT& client);

class PadStrip : public ZPWNDSTD
{
public:
    PadStrip();
    ~PadStrip() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    GENERAL_TEXTURE* covers[3] = {};

private:
    void DrawStrip();
};

class MinimapFrame : public ZPWNDSTD
{
public:
    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
};
