#pragma once
// The icon ("icon"): one texture inside the window, laid out like the
// window's own background image, reporting clicks to its owner.

#include "gui/zp_wndstd.h"

class ZPWNDICON : public ZPWNDSTD
{
public:
    ZPWNDICON();
    ~ZPWNDICON() override;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    // The client rectangle grown by the paint expansion and moved by the
    // click and content offsets.
    RECT IconRect() const;
    // The texture rectangle of element 0's layout for that rectangle.
    void IconUV(const RECT& rect, float* uv) const;

    GENERAL_TEXTURE* icon = nullptr;

private:
    void DrawIcon();
};
