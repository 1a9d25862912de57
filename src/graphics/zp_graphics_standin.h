#pragma once
// Stand-in for the graphics device service until its subsystem is built: the
// class start-up creates by name, with its phases (1 and 2), and the calls
// start-up and shutdown make. It draws nothing.

#include "kernel/zp_mel.h"

class ZP_GRAPHICS : public ZP_MEL_SERVICE
{
public:
    // Asks for the sound service, which is made and initialised here.
    ZP_GRAPHICS();
    uint32_t GetFlags() override { return 7; }
    void RegisterXShaderClasses() {}
    void ReleaseFont(void*) {}
};
