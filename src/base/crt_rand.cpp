/*
 * Steps a 32-bit state and returns its bits 16 to 30; from seed 1 the first result is 41.
 */
#include "base/crt_rand.h"

namespace {
thread_local uint32_t t_randState = 1;
}

void crt_srand(uint32_t seed)
{
    t_randState = seed;
}

int crt_rand()
{
    // Unsigned arithmetic wraps modulo 2^32, and the sequence depends on that.
    t_randState = t_randState * 214013u + 2531011u;
    return static_cast<int>((t_randState >> 16) & 0x7FFF);
}
