#pragma once
// The full-screen message ("FullscreenMessageInterface"): one text over the
// game and, when a caption is given, one button whose press is kept for the
// network game that waits on it.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_string.h"

class GMMRV_FULLSCREEN_MESSAGE_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_FULLSCREEN_MESSAGE_INTERFACE();

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    // The first argument ('s') becomes the text; the window follows at the
    // next open or SetText. Answers 1.
    int32_t OnMessage(MESSAGE& message) override;

    // The text and the button caption of the one screen (null counts as
    // empty); an unchanged value touches no window.
    static void SetText(const char* text, const char* caption);
    static GMMRV_FULLSCREEN_MESSAGE_INTERFACE* Get();

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    CString text;
    CString caption;
    bool pressed = false;
    // How often a window was set (what tests and tools watch).
    uint32_t windowUpdates = 0;

private:
    void ShowText();
    void ShowButton();
    bool cameraHeld = false;
};
