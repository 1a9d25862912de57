// Every test binary runs with a private HOME, so nothing a test does can reach
// the real user folder. Mesa's shader disk cache lives under HOME too: with a
// new empty HOME each start, its writer thread is still storing the programs a
// gl test compiled while the process exits, and the leak checker's tracer,
// stopping every thread at exit, crashes on it ("Tracer caught signal 11").
// The tests compile their programs each run anyway, so the cache is off.
// llvmpipe draws in the calling thread: the tests' frames are tiny, and a
// team of rasteriser threads, one per core, costs more to start, wake and
// stop than the drawing takes (and the leak checker has fewer threads to
// stop). The programs the tests start (zptool) inherit both settings.
#include "support/temp_dir.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    TempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    unsetenv("XDG_DOCUMENTS_DIR");
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
