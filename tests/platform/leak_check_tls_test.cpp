// The leak check of a sanitizer build with threads that hold dynamic
// thread-local storage (the GL driver's libraries, loaded at run time, keep
// theirs there). The C library gives such a block from malloc; the
// sanitizer's runtime used to take a block that starts 16 bytes into a page
// for one of an old C library with a header in front of it, read a range
// from that "header" and crash while scanning it ("Tracer caught signal 11"),
// whenever a block happened to land there.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_LEAK_TLS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZP_LEAK_TLS_ASAN 1
#endif

#ifdef ZP_LEAK_TLS_ASAN
#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The argument of the C library's __tls_get_addr.
struct TlsSlot
{
    unsigned long module;
    unsigned long offset;
};
using TlsGetAddr = void* (*)(TlsSlot*);

// A small library of the base system with thread-local storage of its own,
// which the test program does not load at start.
constexpr const char* kTlsLibrary = "libsmartcols.so.1";

} // namespace

TEST(LeakCheckTls, ThreadsWithDynamicTlsAtAPageStartAreScannedToTheEnd)
{
#ifndef ZP_LEAK_TLS_ASAN
    GTEST_SKIP() << "a check of the sanitizer build";
#else
    void* library = dlopen(kTlsLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        GTEST_SKIP() << kTlsLibrary << " is not installed";
    size_t module = 0;
    ASSERT_EQ(dlinfo(library, RTLD_DI_TLS_MODID, &module), 0) << dlerror();
    ASSERT_NE(module, 0u) << kTlsLibrary << " has no thread-local storage";
    // Through the sanitizer's own entry, as the library's code reaches it.
    auto getAddr = reinterpret_cast<TlsGetAddr>(dlsym(RTLD_DEFAULT, "__tls_get_addr"));
    ASSERT_NE(getAddr, nullptr);

    // Each new thread gets a block of its own; the blocks of finished
    // threads stay in the sanitizer's quarantine, so the next thread's block
    // lies further on until one starts 16 bytes into a page. That thread
    // waits while the whole process is checked.
    std::mutex mutex;
    std::condition_variable changed;
    bool probed = false;
    bool found = false;
    bool checked = false;
    bool fromHeap = true;
    int tries = 0;
    for (; tries < 4096 && !found && fromHeap; ++tries)
    {
        probed = false;
        std::thread holder([&] {
            TlsSlot slot{module, 0};
            void* block = getAddr(&slot);
            std::unique_lock<std::mutex> lock(mutex);
            fromHeap = block && __sanitizer_get_ownership(block);
            found = fromHeap && reinterpret_cast<uintptr_t>(block) % 4096 == 16;
            probed = true;
            changed.notify_all();
            if (found)
                changed.wait(lock, [&] { return checked; });
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return probed; });
        }
        if (found)
        {
            // Reachable blocks only: the check finds nothing and returns.
            EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
            {
                std::lock_guard<std::mutex> lock(mutex);
                checked = true;
            }
            changed.notify_all();
        }
        holder.join();
    }
    dlclose(library);
    if (!fromHeap)
        GTEST_SKIP() << kTlsLibrary << " has its thread-local storage in the static block here";
    EXPECT_TRUE(found) << "no block at 16 bytes into a page in " << tries << " threads";
#endif
}
