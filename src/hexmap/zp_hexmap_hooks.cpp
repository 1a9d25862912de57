/*
 * Keeps one copy of the hooks, two unowned pointers, which both helpers read afresh on each call,
 * so replacements act at once.
 */
#include "hexmap/zp_hexmap_hooks.h"

namespace {

HexmapHooks s_hooks;

} // namespace

const HexmapHooks& GetHexmapHooks()
{
    return s_hooks;
}

void SetHexmapHooks(const HexmapHooks& hooks)
{
    s_hooks = hooks;
}

int32_t HexmapTimeOfDay()
{
    return s_hooks.game ? s_hooks.game->GetTimeOfDay() : 0;
}

void HexmapNotify(const char* name)
{
    if (s_hooks.game && name)
        s_hooks.game->Notify(name);
}
