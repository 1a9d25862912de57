#include "graphics/zp_graphics_standin.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

ZP_GRAPHICS::ZP_GRAPHICS()
{
    // The pointer is not kept: start-up asks again and keeps it.
    if (g_kernel)
        g_kernel->GetService("SoundService");
}

ZP_MEL_REGISTER_CLASS(ZP_GRAPHICS, "ZP_GRAPHICS");
