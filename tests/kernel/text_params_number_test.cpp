/*
 * Checks how numbers become text: whole numbers and floats with sign flags, and hundredths shown
 * as mixed fractions. SplitHundredths yields a whole part and a reduced fraction,
 * FormatMixedFraction writes such parts with the fonts' control codes, and FractionToText gives
 * the combined result for a value and its flags.
 */
#include "kernel/zp_text_params.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// The fonts' fraction codes written visibly.
std::string Visible(const CString& text)
{
    // The bytes 1 to 6 would be invisible in a failure message, so each is written as its number
    // in angle brackets.
    std::string out;
    for (const char* p = text.GetText(); *p; ++p)
    {
        if (*p >= 1 && *p <= 6)
            out += "<" + std::to_string(int(*p)) + ">";
        else
            out += *p;
    }
    return out;
}
} // namespace

TEST(TextNumbers, IntToTextFlags)
{
    struct Case
    {
        int32_t value;
        int32_t flags;
        const char* expected;
    };
    // The sign flag adds a plus to zero and positive results only, after negation or absolute
    // value has been applied. The lowest 32-bit number has no positive counterpart, so negating it
    // must give the same text again.
    const Case cases[] = {
        {7, 0, "7"},
        {7, TEXT_FLAG_SIGN, "+7"},
        {-7, TEXT_FLAG_SIGN, "-7"},
        {7, TEXT_FLAG_NEGATE, "-7"},
        {-7, TEXT_FLAG_ABS, "7"},
        {7, TEXT_FLAG_ABS, "7"},
        // Negation wins over the absolute value.
        {7, TEXT_FLAG_NEGATE | TEXT_FLAG_ABS, "-7"},
        {-7, TEXT_FLAG_NEGATE | TEXT_FLAG_ABS, "7"},
        {0, TEXT_FLAG_SIGN, "+0"},
        {-2147483647 - 1, TEXT_FLAG_NEGATE, "-2147483648"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.value << " flags " << c.flags);
        EXPECT_EQ(IntToText(c.value, c.flags), c.expected);
        EXPECT_EQ(IntToString(c.value, c.flags), c.expected);
    }
}

TEST(TextNumbers, FloatToTextDropsTrailingZeros)
{
    struct Case
    {
        float value;
        int32_t flags;
        const char* expected;
    };
    // Values are rounded to two decimals before zeros are dropped, so 1.256 gives 1.26. Only zeros
    // after the point go: 10 and 100 keep theirs.
    const Case cases[] = {
        {2.5f, 0, "2.5"},
        {3.0f, 0, "3"},
        {10.0f, 0, "10"},
        {100.0f, 0, "100"},
        {0.25f, TEXT_FLAG_SIGN, "+0.25"},
        {0.0f, 0, "0"},
        {0.0f, TEXT_FLAG_SIGN, "+0"},
        {1.005f, 0, "1"},        // rounds to 1.00 first
        {1.256f, 0, "1.26"},
        {-2.5f, TEXT_FLAG_ABS, "2.5"},
        {2.5f, TEXT_FLAG_NEGATE, "-2.5"},
        {2.5f, TEXT_FLAG_NEGATE | TEXT_FLAG_SIGN, "-2.5"},
        {-0.1f, TEXT_FLAG_SIGN, "-0.1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.value << " flags " << c.flags);
        EXPECT_EQ(FloatToText(c.value, c.flags), c.expected);
    }
}

TEST(TextNumbers, SplitHundredths)
{
    struct Case
    {
        int32_t value;
        int32_t whole;
        int32_t numerator;
        int32_t denominator;
    };
    // 250 is 2 and 50/100, reduced to 1/2. Both parts carry the sign, so -5 keeps its minus in the
    // numerator, as -1/20, when the whole part is 0. The lowest number leaves -48/100, which
    // reduces to -12/25, and a zero remainder gives 0/1.
    const Case cases[] = {
        {250, 2, 1, 2},
        {75, 0, 3, 4},
        {-150, -1, -1, 2},
        {0, 0, 0, 1},
        {100, 1, 0, 1},
        {33, 0, 33, 100},
        {-5, 0, -1, 20},
        {-2147483647 - 1, -21474836, -12, 25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        HundredthsParts parts = SplitHundredths(c.value);
        EXPECT_EQ(parts.whole, c.whole);
        EXPECT_EQ(parts.numerator, c.numerator);
        EXPECT_EQ(parts.denominator, c.denominator);
    }
}

TEST(TextNumbers, MixedFractionsUseTheFontCodes)
{
    struct Case
    {
        int32_t whole;
        int32_t numerator;
        int32_t denominator;
        bool sign;
        const char* expected;
    };
    // Code 1 stands between whole part and fraction, 3 before the numerator, 2 before the
    // denominator and 5 at the end. Without a whole part code 1 is left out and the sign goes in
    // front of code 3. A numerator of 0 or a denominator of 1 prints the whole part alone.
    const Case cases[] = {
        {2, 1, 3, false, "2<1><3>1<2>3<5>"},
        {2, 1, 3, true, "+2<1><3>1<2>3<5>"},
        {-1, -1, 2, false, "-1<1><3>1<2>2<5>"},
        {0, 3, 4, false, "<3>3<2>4<5>"},
        {0, 3, 4, true, "+<3>3<2>4<5>"},
        {0, -1, 2, false, "-<3>1<2>2<5>"},
        {0, -1, 2, true, "-<3>1<2>2<5>"},
        {5, 0, 4, false, "5"},
        {5, 0, 4, true, "+5"},
        {5, 1, 1, false, "5"},
        {0, 0, 1, true, "+0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        CString out;
        FormatMixedFraction(out, c.whole, c.numerator, c.denominator, c.sign);
        EXPECT_EQ(Visible(out), c.expected);
    }
}

TEST(TextNumbers, FractionToTextAppliesFlagsBeforeSplitting)
{
    EXPECT_EQ(Visible(FractionToText(250, 0)), "2<1><3>1<2>2<5>");
    EXPECT_EQ(Visible(FractionToText(250, TEXT_FLAG_SIGN)), "+2<1><3>1<2>2<5>");
    // The value is negated to -250 first and then split into -2 and -1/2, which prints a single
    // minus.
    EXPECT_EQ(Visible(FractionToText(250, TEXT_FLAG_SIGN | TEXT_FLAG_NEGATE)), "-2<1><3>1<2>2<5>");
    EXPECT_EQ(Visible(FractionToText(-75, TEXT_FLAG_ABS)), "<3>3<2>4<5>");
    EXPECT_EQ(Visible(FractionToText(-75, 0)), "-<3>3<2>4<5>");
    EXPECT_EQ(Visible(FractionToText(300, 0)), "3");
}
