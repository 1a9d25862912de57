#pragma once
// Raw access to the heap's tags and links, shared by the heap and its cache.
// Under AddressSanitizer tags, guards and links sit in poisoned bytes on
// purpose: only handed-out payloads are addressable, so overruns and use after
// free of engine blocks are caught; the functions that read them are exempt.
//
// The leak checker that comes with AddressSanitizer scans only its own blocks
// and the program's data for pointers, so a malloc'd block held by an engine
// block would look leaked. The heap therefore registers its chunk range and
// every large block it hands out as root regions (ZP_ROOT/ZP_UNROOT), and
// clears a payload when it is freed (ZP_FORGET), so that no stale pointer in
// free memory hides a real leak.

#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ZP_HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_HEAP_ASAN 1
#endif
#endif

#ifdef ZP_HEAP_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

#include <cstring>
#define ZP_HEAP_RAW __attribute__((no_sanitize("address")))
#define ZP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#define ZP_ROOT(p, n) __lsan_register_root_region((p), (n))
#define ZP_UNROOT(p, n) __lsan_unregister_root_region((p), (n))
// Call while the payload is still addressable (before ZP_POISON).
#define ZP_FORGET(p, n) std::memset((p), 0, (n))
#else
#define ZP_HEAP_RAW
#define ZP_POISON(p, n) ((void)(p), (void)(n))
#define ZP_UNPOISON(p, n) ((void)(p), (void)(n))
#define ZP_ROOT(p, n) ((void)(p), (void)(n))
#define ZP_UNROOT(p, n) ((void)(p), (void)(n))
#define ZP_FORGET(p, n) ((void)(p), (void)(n))
#endif

namespace zpheap_raw {
using Tag16 = uint16_t __attribute__((may_alias));
using Word32 = uint32_t __attribute__((may_alias));
using Word64 = uint64_t __attribute__((may_alias));
using WordPtr = uintptr_t __attribute__((may_alias));

ZP_HEAP_RAW inline uint32_t ReadTag(const unsigned char* at)
{
    return *reinterpret_cast<const Tag16*>(at);
}

ZP_HEAP_RAW inline void WriteTag(unsigned char* at, uint32_t value)
{
    *reinterpret_cast<Tag16*>(at) = static_cast<uint16_t>(value);
}

ZP_HEAP_RAW inline uint32_t ReadWord(const unsigned char* at)
{
    return *reinterpret_cast<const Word32*>(at);
}

ZP_HEAP_RAW inline void WriteWord(unsigned char* at, uint32_t value)
{
    *reinterpret_cast<Word32*>(at) = value;
}

ZP_HEAP_RAW inline uint64_t ReadWord64(const unsigned char* at)
{
    return *reinterpret_cast<const Word64*>(at);
}

ZP_HEAP_RAW inline void WriteWord64(unsigned char* at, uint64_t value)
{
    *reinterpret_cast<Word64*>(at) = value;
}

// The next block of a cached or batched list, in the block's first payload word.
ZP_HEAP_RAW inline void* ReadLink(const void* block)
{
    return reinterpret_cast<void*>(*static_cast<const WordPtr*>(block));
}

ZP_HEAP_RAW inline void WriteLink(void* block, void* next)
{
    *static_cast<WordPtr*>(block) = reinterpret_cast<uintptr_t>(next);
}
} // namespace zpheap_raw
