#include "kernel/zp_array.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_uid.h"

#include <cstdio>
#include <cstdlib>

namespace zparray_detail {

void TooManyElements()
{
    // No array of the engine comes near this; reaching it means a corrupt count.
    std::fputs("Array size overflow\n", stderr);
    std::abort();
}

namespace {
uint32_t CheckedBytes(uint32_t count, uint32_t elementSize)
{
    uint64_t bytes = uint64_t(count) * elementSize;
    // Leaves room for the heap's own header on a large block.
    if (bytes > 0xFFFFFFFFu - 64u)
        TooManyElements();
    return uint32_t(bytes);
}
} // namespace

void* AllocateElements(uint32_t count, uint32_t elementSize)
{
    return MemAlloc(CheckedBytes(count, elementSize));
}

void* ReallocateElements(void* data, uint32_t count, uint32_t elementSize)
{
    return MemRealloc(CheckedBytes(count, elementSize), data);
}

} // namespace zparray_detail

template <>
void CDynamicArray<ZPUID>::RemoveInvalid()
{
    const ObjectRegistry* registry = g_objectRegistry;
    SetSize(Compact([registry](const ZPUID& id, uint32_t) { return !registry || !registry->IsValid(id); }));
}

void RefCounted::Release()
{
    if (m_refCount == 0)
        return;
    if (--m_refCount == 0)
        delete this;
}

int IndexOfUid(const CDynamicArray<ZPUID>& array, const ZPUID& id)
{
    return array.Find(id);
}
