#pragma once
// The kernel's seams the process fills at start-up (zp_hooks.h): what the heap
// does when it cannot go on, the input map's device readers, the object
// viewer's services and the lister of text folders. Null fields give each
// module its default.

#include "kernel/zp_heap.h"
#include "kernel/zp_translate.h"

struct InputDevice;
struct ObjViewerServices;

struct KernelHooks
{
    HeapFatalHandler heapFatal = nullptr;
    const InputDevice* input = nullptr;
    const ObjViewerServices* viewer = nullptr;
    TranslateFileLister textFiles = nullptr;
};

const KernelHooks& GetKernelHooks();
// Hands every field to its module (SetHeapFatalHandler, SetInputDevice,
// SetObjViewerServices, SetTranslateFileLister).
void SetKernelHooks(const KernelHooks& hooks);
