#pragma once
// Counts the blocks the calling thread is handed while a BlockCounter lives:
// the engine heap's (which also serves operator new in the release build)
// and, in a sanitizer build, the sanitizer's allocator (operator new and
// malloc, which the engine heap does not serve there). Lets a test show that
// a piece of work allocates nothing.

#include "kernel/zp_heap_count.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_TEST_SANITIZER_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZP_TEST_SANITIZER_HEAP)
#define ZP_TEST_SANITIZER_HEAP 1
#endif
#ifdef ZP_TEST_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace block_counting {

inline thread_local bool t_counting = false;
inline thread_local uint64_t t_systemBlocks = 0;

#ifdef ZP_TEST_SANITIZER_HEAP
inline void CountSystemBlock(const volatile void*, size_t)
{
    if (t_counting)
        ++t_systemBlocks;
}
inline void IgnoreSystemFree(const volatile void*) {}
#endif

} // namespace block_counting

class BlockCounter
{
public:
    BlockCounter()
    {
#ifdef ZP_TEST_SANITIZER_HEAP
        static const bool s_hooked = __sanitizer_install_malloc_and_free_hooks(block_counting::CountSystemBlock,
                                                                              block_counting::IgnoreSystemFree) != 0;
        EXPECT_TRUE(s_hooked) << "the sanitizer's allocation hooks are not installed";
#endif
        m_engine = MemAllocCountOfThread();
        m_system = block_counting::t_systemBlocks;
        block_counting::t_counting = true;
    }
    ~BlockCounter() { block_counting::t_counting = false; }
    BlockCounter(const BlockCounter&) = delete;
    BlockCounter& operator=(const BlockCounter&) = delete;

    // Blocks handed to this thread since the counter was made.
    uint64_t Count() const
    {
        return MemAllocCountOfThread() - m_engine + block_counting::t_systemBlocks - m_system;
    }

private:
    uint64_t m_engine = 0;
    uint64_t m_system = 0;
};
