#pragma once
// The box shown while a network or hot-seat game is paused
// ("PauseBoxInterface"): a caption, a text and, for a machine whose current
// side is its own human side, a continue button that resumes the game.
#include "game/core/gmMRVInterface.h"
#include "kernel/zp_string.h"

class GMMRV_PAUSE_BOX_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_PAUSE_BOX_INTERFACE();
    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    // "ssu": the caption, the text and the continue-button flag.
    int32_t OnMessage(MESSAGE& message) override;
    static GMMRV_PAUSE_BOX_INTERFACE* Get();

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    CString caption;
    CString text;
    bool continueButton = true;
    bool open = false;
    // Whether the continue button was shown at the last open (tools).
    bool continueShown = false;

private:
    bool cameraHeld = false;
};
