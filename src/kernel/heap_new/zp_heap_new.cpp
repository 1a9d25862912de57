// The global operator new/delete of our programs, served by the engine heap.
#include "kernel/zp_heap.h"
#include <cstddef>
#include <cstdint>
#include <new>

namespace {
// Sizes whose large-block region would not fit a u32 are refused here, where
// refusing may throw.
constexpr std::size_t kMaxRequest = UINT32_MAX - 64;

// Routes the global new and delete operators to MemAlloc and MemFree. Throwing forms report a
// request that is too large with std::bad_alloc, nothrow forms with null. Alignments above 16 go
// through AllocAligned, which hides the heap pointer in front of the block for FreeAligned to
// find, so a block must be freed with the alignment it was allocated with.
void* AllocChecked(std::size_t n)
{
    // The heap takes a 32-bit size; unchecked, a 64-bit request of 0x100000010 bytes would be cut
    // to 16.
    if (n > kMaxRequest)
        throw std::bad_alloc();
    return MemAlloc(static_cast<uint32_t>(n));
}

// Over-aligned requests: over-allocate and keep the heap pointer just before
// the aligned address.
void* AllocAligned(std::size_t n, std::size_t align)
{
    if (align <= 16)
        return AllocChecked(n);
    // Checked before adding the slack, which could wrap a huge size around.
    if (n > kMaxRequest || align > kMaxRequest - n)
        throw std::bad_alloc();
    // The slack covers the stored pointer and the rounding. With align 64, 8-byte pointers and raw
    // at 0x1010, 0x1018 rounds up to 0x1040 and raw is kept at 0x1038. The mask needs a power of
    // two.
    auto* raw = static_cast<unsigned char*>(AllocChecked(n + align + sizeof(void*)));
    auto addr = reinterpret_cast<std::uintptr_t>(raw + sizeof(void*));
    addr = (addr + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    reinterpret_cast<void**>(addr)[-1] = raw;
    return reinterpret_cast<void*>(addr);
}

void FreeAligned(void* p, std::size_t align)
{
    // Null must be caught here, because the over-aligned branch reads memory just before p.
    if (!p)
        return;
    if (align <= 16)
        MemFree(p);
    else
        MemFree(static_cast<void**>(p)[-1]);
}
} // namespace

void* operator new(std::size_t n) { return AllocChecked(n); }
void* operator new[](std::size_t n) { return AllocChecked(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept
{
    // The size is tested here instead of in AllocChecked, whose exception would end the program in
    // a noexcept function.
    return n > kMaxRequest ? nullptr : MemAlloc(static_cast<uint32_t>(n));
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept
{
    return n > kMaxRequest ? nullptr : MemAlloc(static_cast<uint32_t>(n));
}
void operator delete(void* p) noexcept { MemFree(p); }
void operator delete[](void* p) noexcept { MemFree(p); }
void operator delete(void* p, std::size_t) noexcept { MemFree(p); }
void operator delete[](void* p, std::size_t) noexcept { MemFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemFree(p); }

void* operator new(std::size_t n, std::align_val_t a) { return AllocAligned(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return AllocAligned(n, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::align_val_t a) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    // AllocAligned reports an excessive size by throwing, which must not leave this noexcept form.
    try
    {
        return AllocAligned(n, static_cast<std::size_t>(a));
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept
{
    return operator new(n, a, t);
}
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { FreeAligned(p, static_cast<std::size_t>(a)); }
