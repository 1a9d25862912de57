/*
 * Keeps the process's hooks; setting them stores the pointers and passes each to its own module.
 */
#include "graphics/zp_graphics_hooks.h"

#include "graphics/zp_graphics.h"
#include "graphics/zp_video_player.h"

namespace {

GraphicsHooks s_hooks;

} // namespace

const GraphicsHooks& GetGraphicsHooks()
{
    return s_hooks;
}

void SetGraphicsHooks(const GraphicsHooks& hooks)
{
    s_hooks = hooks;
    SetGraphicsHostHooks(hooks.host);
    SetVideoSoundLink(hooks.videoSound);
}
