#pragma once
// Stand-in for the GUI manager until the GUI toolkit is built: the calls
// start-up, the window procedure and shutdown make, doing nothing. There are
// no windows, so no key reaches a screen.

#include "kernel/zp_globals.h"

#include <cstdint>

class IGUI
{
public:
    virtual ~IGUI() = default;
    virtual void Init() {}
    virtual void Shutdown() {}
    // The frame step that draws every window; the graphics service calls it.
    virtual void Update() {}
    virtual void ProcessKeyboard(uint32_t, uintptr_t) {}
    virtual void ForwardToCaptureWindow(uint32_t, uintptr_t, intptr_t) {}
    // Sends a message to the window of that index and answers its result; 0
    // for an index that names no window (there are none yet).
    virtual int32_t SendMessageByIndex(int32_t, uint32_t, int32_t, void*) { return 0; }
};

// The process GUI manager is g_gui (kernel/zp_globals.h).
