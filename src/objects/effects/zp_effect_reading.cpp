#include "objects/effects/zp_effect_reading.h"

#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"

bool EffectHasGeometryToRead(const ZP_GEOMETRY* owner, const char* sourceName, int32_t line)
{
    if (owner)
        return true;
    if (g_kernel)
    {
        g_kernel->Error("ERROR: %s, %d", sourceName, int(line));
        g_kernel->Error("ERROR: %s, %d", sourceName, int(line));
        g_kernel->Error("no geometry service");
    }
    return false;
}
