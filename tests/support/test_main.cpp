// Every test binary runs with a private HOME, so nothing a test does can reach
// the real user folder. Mesa's shader disk cache lives under HOME too: with a
// new empty HOME each start it would only be written, never read, by a thread
// of its own that may still be storing when the process exits. The tests
// compile their programs each run anyway, so the cache is off.
// llvmpipe draws in the calling thread: the tests' frames are tiny, and a
// team of rasteriser threads, one per core, costs more to start, wake and
// stop than the drawing takes (and the leak checker has fewer threads to
// stop). The programs the tests start (zptool) inherit both settings.
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZP_TEST_MAIN_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(ZP_TEST_MAIN_ASAN)
// The C library hands out the thread-local blocks of libraries loaded at run
// time (the GL driver's) from malloc. This compiler's sanitizer runtime takes
// such a block that starts 16 bytes into a page for one with an older C
// library's header in front, reads a range from the bytes there, and the leak
// check crashes scanning it ("Tracer caught signal 11"): a test passed, and
// its process failed whenever a block happened to land there. Without that
// tracking the check scans every thread's stack and static thread-local
// block as before; what the driver keeps only in its dynamic blocks is
// already left out of the check (scripts/lsan_suppressions.txt).
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
#endif

int main(int argc, char** argv)
{
    TempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    // The zptool runs of one test binary share a documents folder of their
    // own, inside the private HOME, instead of the tool's folder that every
    // run of every binary would share.
    setenv("ZPTOOL_DOCUMENTS", (home.Path() + "/zptool-documents").c_str(), 1);
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
