#pragma once
// The progress bar ("progress"): a bar over position / range of the client
// width, filled or drawn with a texture; and the option grid
// ("radiobutton"), a grid of exclusive options drawn as buttons.

#include "gui/zp_wndstd.h"

#include "kernel/zp_array.h"

#include <array>
#include <vector>

// The right end of the progress bar: client left + 1 + position / range of
// the client width, the fraction truncated.
int32_t ProgressBarRight(const RECT& client, uint32_t position, uint32_t range);

class ZPWNDPROGRESS : public ZPWNDSTD
{
public:
    ZPWNDPROGRESS();
    ~ZPWNDPROGRESS() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // Fields (declaration order).
    uint32_t range = 1;
    uint32_t position = 0;
    GENERAL_TEXTURE* barTexture = nullptr;
    uint8_t rangeLocked = 0;

private:
    void DrawBar();
};

class ZPWNDRADIOBUTTON : public ZPWNDSTD
{
public:
    ZPWNDRADIOBUTTON();
    ~ZPWNDRADIOBUTTON() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The option under (x, y) of the window rectangle, row by row; -1 outside.
    int32_t OptionAt(int32_t x, int32_t y) const;
    uint32_t OptionCount() const { return columns * rows; }

    // Fields (declaration order).
    uint32_t columns = 1, rows = 1;
    std::vector<CString> captions;
    CDynamicArray<int32_t> values;
    std::vector<std::array<float, 4>> selectedCells, normalCells;
    GENERAL_TEXTURE* texture = nullptr;
    int32_t alphaTechnique = -1;
    uint32_t selected = 0;

private:
    void DrawGrid();
};
