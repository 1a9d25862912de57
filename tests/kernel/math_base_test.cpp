/*
 * Checks two basics of the math code: the shared sine table and the registry of self-tests. The
 * table is compared at its quarter turns and at sampled entries with the library's sine. The
 * registry tests use objects that join on construction and leave on destruction, so counts are
 * taken relative to what was registered before.
 */
#include "kernel/math/zp_selftest.h"
#include "kernel/math/zp_sintable.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(SineTable, HoldsAFullTurnOfSines)
{
    const float* table = SineTable();
    EXPECT_EQ(table, SineTable());
    EXPECT_EQ(table[0], 0.0f);
    // 4096 entries make a full turn, so 1024 is a quarter and 3072 three quarters. Entry 2048 is
    // only close to 0, since pi is not exact in single precision.
    EXPECT_EQ(table[1024], 1.0f);
    EXPECT_EQ(table[3072], -1.0f);
    EXPECT_NEAR(table[2048], 0.0f, 1e-6f);
    for (int i = 0; i < ZP_SINE_TABLE_SIZE; i += 7)
        EXPECT_NEAR(table[i], std::sin(i * 2.0 * 3.141592653589793 / 4096.0), 5e-7) << i;
    // Built from the single-precision angle, not the exact one.
    float angle = static_cast<float>(100 * 16) * (3.1415927f / 32768.0f);
    // Compared exactly: 100 * 16 = 1600 units, with 32768 to the half turn, is about 0.1534
    // radians.
    EXPECT_EQ(table[100], static_cast<float>(std::sin(static_cast<double>(angle))));
}

namespace {
class CountingTest : public SelfTest
{
public:
    explicit CountingTest(bool result) : m_result(result) {}
    bool Run() override
    {
        ++runs;
        return m_result;
    }
    int runs = 0;

private:
    bool m_result;
};
} // namespace

TEST(SelfTestRegistry, TestsRegisterWhileTheyLive)
{
    uint32_t before = SelfTest::RegisteredCount();
    {
        CountingTest pass(true), fail(false);
        EXPECT_EQ(SelfTest::RegisteredCount(), before + 2);
        EXPECT_TRUE(SelfTest::IsRegistered(&pass));
        // A second registration of the same object changes nothing.
        SelfTest::Register(&pass);
        EXPECT_EQ(SelfTest::RegisteredCount(), before + 2);
        // Only a lower bound, since other self-tests may be registered. Both objects run once,
        // although one of them returns false.
        EXPECT_GE(SelfTest::RunAll(), 1u);
        EXPECT_EQ(pass.runs, 1);
        EXPECT_EQ(fail.runs, 1);
        SelfTest::Unregister(&fail);
        EXPECT_FALSE(SelfTest::IsRegistered(&fail));
        SelfTest::Unregister(&fail);  // unknown now: nothing happens
        EXPECT_EQ(SelfTest::RegisteredCount(), before + 1);
    }
    // fail was taken out by hand before its destructor ran, and the count still returns to its
    // start instead of dropping one below it.
    EXPECT_EQ(SelfTest::RegisteredCount(), before);
}
