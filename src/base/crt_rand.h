#pragma once
// The C runtime's rand/srand as the game rules know them: the classic linear
// congruential generator, state per thread, seed 1 until srand is called.
// Game code calls these, never the host C library's rand.

#include <cstdint>

constexpr int CRT_RAND_MAX = 0x7FFF;

void crt_srand(uint32_t seed);
int crt_rand();
