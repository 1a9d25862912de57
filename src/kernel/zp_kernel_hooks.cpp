/*
 * Replaces the one stored set of hooks and passes its fields straight on, nulls included; a
 * reference from GetKernelHooks sees later sets too.
 */
#include "kernel/zp_kernel_hooks.h"

#include "kernel/zp_input.h"
#include "kernel/zp_viewer_mode.h"

namespace {

KernelHooks s_hooks;

} // namespace

const KernelHooks& GetKernelHooks()
{
    return s_hooks;
}

void SetKernelHooks(const KernelHooks& hooks)
{
    s_hooks = hooks;
    SetHeapFatalHandler(hooks.heapFatal);
    SetInputDevice(hooks.input);
    SetObjViewerServices(hooks.viewer);
    SetTranslateFileLister(hooks.textFiles);
}
