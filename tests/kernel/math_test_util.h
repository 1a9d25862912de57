/*
 * Both comparisons stop at the first element out of tolerance and return an AssertionResult
 * instead of a bool, so a failed EXPECT_TRUE prints the differing values.
 */
#pragma once
// Approximate comparisons for the math tests.

#include "kernel/math/zp_matrix.h"

#include <cmath>
#include <gtest/gtest.h>

inline ::testing::AssertionResult VecNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    // The negated <= makes a NaN on either side fail, because a comparison with NaN is false.
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(actual[k] - expected[k]) <= tolerance))
            return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z
                                                 << ") is not (" << expected.x << ", " << expected.y << ", "
                                                 << expected.z << ")";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult MatNear(const Matrix4& actual, const Matrix4& expected, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(actual.m[i] - expected.m[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element (" << i / 4 << ", " << i % 4 << ") is " << actual.m[i]
                                                 << ", expected " << expected.m[i];
    return ::testing::AssertionSuccess();
}

// Copies in storage order: rows[i] lands in row i / 4, column i % 4, the position MatNear reports.
inline Matrix4 MatrixFromRows(const float (&rows)[16])
{
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = rows[i];
    return m;
}
