#pragma once
// Stand-in for the GUI manager until the GUI toolkit is built: the calls
// start-up, the window procedure and shutdown make, doing nothing. There are
// no windows, so no key reaches a screen.

#include <cstdint>

class IGUI
{
public:
    virtual ~IGUI() = default;
    virtual void Init() {}
    virtual void Shutdown() {}
    virtual void ProcessKeyboard(uint32_t, uintptr_t) {}
    virtual void ForwardToCaptureWindow(uint32_t, uintptr_t, intptr_t) {}
};

inline IGUI* g_gui = nullptr;
