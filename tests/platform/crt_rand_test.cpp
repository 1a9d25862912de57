/*
 * Pins down the random generator: its known first values, repeatable sequences, a state for each
 * thread and the range of its results.
 */
#include "base/crt_rand.h"

#include <gtest/gtest.h>
#include <thread>

TEST(CrtRand, FirstValuesAfterSeedOneMatchTheClassicGenerator)
{
    crt_srand(1);
    // state 1 -> 2745024 -> 1210316419 -> 3519870652
    EXPECT_EQ(crt_rand(), 41);
    EXPECT_EQ(crt_rand(), 18467);
    EXPECT_EQ(crt_rand(), 6334);
}

TEST(CrtRand, SameSeedSameSequenceAndStateIsPerThread)
{
    crt_srand(12345);
    int a = crt_rand(), b = crt_rand();
    int other = -1;
    std::thread([&] { other = crt_rand(); }).join(); // fresh thread starts at seed 1
    EXPECT_EQ(other, 41);
    crt_srand(12345);
    EXPECT_EQ(crt_rand(), a);
    EXPECT_EQ(crt_rand(), b);
    for (int i = 0; i < 1000; ++i)
    {
        int v = crt_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRT_RAND_MAX);
    }
}
