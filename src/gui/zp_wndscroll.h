#pragma once
// The panel stack ("scroll"): a vertical, wheel-scrolled column of
// collapsible panels, each a window tree loaded from a layout script. The
// panels are laid out one below the other at every message: a collapsed
// panel as a 28-pixel strip, an open one at its full height; the children
// are drawn clipped to the client area and never get keys.

#include "gui/zp_wndstd.h"

#include "kernel/zp_array.h"

#include <memory>
#include <vector>

class ZPWNDSCROLL : public ZPWNDSTD
{
public:
    ZPWNDSCROLL();
    ~ZPWNDSCROLL() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    void BroadcastMessage(uint32_t message, intptr_t wparam, intptr_t lparam) override;
    // The callback as the stack's own, its menu's and every panel window's.
    void SetCallbackEverywhere(WindowCallback callback);
    // Lays the panels out from the client top plus the scroll offset.
    void LayoutPanels();
    // Loads the layout script as a new panel; false when it does not load.
    bool LoadPanel(const char* fileName);

    static constexpr int32_t kClosedHeight = 28;

    // Fields (declaration order).
    uint8_t listenerPending = 1;
    uint8_t flagA9000 = 0, flagB9002 = 0;
    CDynamicArray<int32_t> openHeights;
    std::vector<std::unique_ptr<CDynamicArray<int32_t>>> panels;
    int32_t scrollOffset = 0;

private:
    intptr_t SwitchAnswer(uint32_t panel);
};
