#pragma once
// The choice window ("zpwnddialog"): text options as wrapped paragraphs one
// under the other, the one under the cursor coloured, the pressed one
// reported. And the message window: a framed window with a centred text and
// an "Ok" button that the manager opens for its message boxes.

#include "gui/zp_wndstd.h"

#include <vector>

struct DialogOption
{
    CString text;
    uint32_t colour = 0;
    RECT hit{};
};

// The hit rectangle of an option of block height h after the previous one
// (null for the first): the first spans (client left - margin, client top,
// client left + w - margin, client top + h); each later one widens the
// previous by the margin on both sides, moves its top down by h and its
// bottom down by h.
RECT DialogOptionRect(const RECT& client, int32_t margin, int32_t width, int32_t height, const RECT* previous);

class zpwnddialog : public ZPWNDSTD
{
public:
    zpwnddialog();
    ~zpwnddialog() override = default;

    intptr_t WindowProc(uint32_t message, intptr_t wparam, intptr_t lparam) override;

    std::vector<DialogOption> options;
    uint32_t normalColour = 0xFFFF00FFu;
    uint32_t hoverColour = 0xFFFF0000u;
    int32_t hovered = 0;

private:
    intptr_t AddOption(const char* text);
    void Hover(int32_t x, int32_t y);
    void DrawOptions();
};

// Opens the message window (closing an open one) and returns its index.
int32_t ShowMessageWindow(const char* text, const char* title, int32_t owner, int32_t value, uint8_t noButton);
// The open message window, 0 when none.
int32_t GetMessageWindow();
// The owner value of the open message window.
int32_t GetMessageWindowValue();
