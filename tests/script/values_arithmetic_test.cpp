// Arithmetic, comparison and text operations of the script value classes.
#include "script/zp_values.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

namespace {

enum class Op
{
    Add,
    Subtract,
    Multiply,
    Divide,
    Modulo,
    Power,
};

// Runs the operation on value in place and passes on its verdict, so a case can check both the
// return value and what is left in the operand.
bool Apply(ZP_SCRIPT_VALUE& value, Op op, const ZP_SCRIPT_VALUE& other)
{
    switch (op)
    {
    case Op::Add:
        return value.Add(other);
    case Op::Subtract:
        return value.Subtract(other);
    case Op::Multiply:
        return value.Multiply(other);
    case Op::Divide:
        return value.Divide(other);
    case Op::Modulo:
        return value.Modulo(other);
    case Op::Power:
        return value.Power(other);
    }
    return false;
}

// One row of the integer table. The supported field is the expected return value and result is
// what value holds afterwards, which equals a when the operation is refused.
struct IntArithmeticCase
{
    int32_t a;
    Op op;
    int32_t b;
    bool supported;
    int32_t result;
};

// The same layout for floats, where a refused operation must also leave a in place.
struct FloatArithmeticCase
{
    float a;
    Op op;
    float b;
    bool supported;
    float result;
};

struct CompareCase
{
    const char* a;
    int32_t op;
    const char* b;
    bool holds;
};

} // namespace

TEST(ScriptValues, IntegerArithmeticWrapsAndRefusesZeroDivisors)
{
    const IntArithmeticCase cases[] = {
        {7, Op::Add, 5, true, 12},
        {INT32_MAX, Op::Add, 1, true, INT32_MIN},
        {INT32_MIN, Op::Subtract, 1, true, INT32_MAX},
        {65536, Op::Multiply, 65536, true, 0},
        {-7, Op::Divide, 2, true, -3},
        {-7, Op::Modulo, 2, true, -1},
        {7, Op::Divide, 0, false, 7},
        {7, Op::Modulo, 0, false, 7},
        // The one quotient outside the range wraps instead of trapping.
        {INT32_MIN, Op::Divide, -1, true, INT32_MIN},
        {INT32_MIN, Op::Modulo, -1, true, 0},
        {2, Op::Power, 3, false, 2},
    };
    // 65536 * 65536 is 2^32, whose low 32 bits are 0. Division cuts towards zero: -7 / 2 gives -3
    // with the remainder -1, as -3 * 2 - 1 is -7 again.
    for (const IntArithmeticCase& c : cases)
    {
        ZP_SCRIPT_INT value, other;
        value.SetInt(c.a);
        other.SetInt(c.b);
        EXPECT_EQ(Apply(value, c.op, other), c.supported) << c.a << " op " << int(c.op) << " " << c.b;
        // Checked for refused operations as well: after 7 / 0 the value must still be 7.
        EXPECT_EQ(value.GetInt(), c.result) << c.a << " op " << int(c.op) << " " << c.b;
    }
}

TEST(ScriptValues, IntegerUnaryOperations)
{
    ZP_SCRIPT_INT value;
    value.SetInt(INT32_MAX);
    EXPECT_TRUE(value.Increment());
    EXPECT_EQ(value.GetInt(), INT32_MIN);
    EXPECT_TRUE(value.Decrement());
    EXPECT_EQ(value.GetInt(), INT32_MAX);
    EXPECT_TRUE(value.Negate());
    // The largest int has a negative counterpart, so this one does not wrap.
    EXPECT_EQ(value.GetInt(), -INT32_MAX);
    value.SetInt(INT32_MIN);
    EXPECT_TRUE(value.Negate());
    // 2147483648 does not fit into 32 bits, so negating the lowest int wraps round to itself.
    EXPECT_EQ(value.GetInt(), INT32_MIN);
    // Not is logical and not bitwise: any nonzero value becomes 0, and 0 becomes 1.
    EXPECT_TRUE(value.Not());
    EXPECT_EQ(value.GetInt(), 0);
    EXPECT_TRUE(value.Not());
    EXPECT_EQ(value.GetInt(), 1);
}

TEST(ScriptValues, FloatArithmeticAndFractionalModulo)
{
    const FloatArithmeticCase cases[] = {
        {1.5f, Op::Add, 2.25f, true, 3.75f},
        {1.5f, Op::Subtract, 2.0f, true, -0.5f},
        {1.5f, Op::Multiply, -2.0f, true, -3.0f},
        {7.0f, Op::Divide, 2.0f, true, 3.5f},
        {7.0f, Op::Divide, 0.0f, false, 7.0f},
        {7.0f, Op::Modulo, 2.0f, true, 0.5f},
        {-7.0f, Op::Modulo, 2.0f, true, 0.5f},
        {6.0f, Op::Modulo, 3.0f, true, 0.0f},
        {7.0f, Op::Modulo, 0.0f, false, 7.0f},
        {2.0f, Op::Power, 3.0f, false, 2.0f},
    };
    // Modulo gives the fraction of the quotient, not the remainder: 7 / 2 is 3.5 and gives 0.5,
    // while 6 / 3 is 2 and gives 0. For -7 the result is still a positive 0.5, where fmod would
    // give -1.
    for (const FloatArithmeticCase& c : cases)
    {
        ZP_SCRIPT_FLOAT value, other;
        value.SetFloat(c.a);
        other.SetFloat(c.b);
        EXPECT_EQ(Apply(value, c.op, other), c.supported) << c.a << " op " << int(c.op) << " " << c.b;
        EXPECT_FLOAT_EQ(value.GetFloat(), c.result) << c.a << " op " << int(c.op) << " " << c.b;
    }
}

TEST(ScriptValues, FloatHasNoIncrementAndNegatesFromZero)
{
    ZP_SCRIPT_FLOAT value;
    value.SetFloat(2.5f);
    // Both calls are refused, and the value must stay at 2.5.
    EXPECT_FALSE(value.Increment());
    EXPECT_FALSE(value.Decrement());
    EXPECT_FLOAT_EQ(value.GetFloat(), 2.5f);
    EXPECT_TRUE(value.Negate());
    EXPECT_FLOAT_EQ(value.GetFloat(), -2.5f);
    // 0 - 0 is +0, so the text shows no sign.
    value.SetFloat(0.0f);
    value.Negate();
    // Flipping the sign bit would give a negative zero, which prints as "-0.000000".
    EXPECT_STREQ(value.ToString().GetText(), "0.000000");
    EXPECT_TRUE(value.Not());
    EXPECT_FLOAT_EQ(value.GetFloat(), 1.0f);
    EXPECT_TRUE(value.Not());
    EXPECT_FLOAT_EQ(value.GetFloat(), 0.0f);
}

TEST(ScriptValues, NumbersReadOnlyTheirOwnKind)
{
    // Mixed operands go through the conversion registers, not through these.
    ZP_SCRIPT_INT integer;
    ZP_SCRIPT_FLOAT real;
    integer.SetInt(5);
    real.SetFloat(2.5f);
    // A float does not convert when read as an int: 2.5 gives 0 and not 2.
    EXPECT_EQ(real.GetInt(), 0);
    EXPECT_FLOAT_EQ(integer.GetFloat(), 0.0f);
    // The operand reads as 0, so this adds nothing and still reports success. A true result does
    // not mean that the operand had a fitting type.
    EXPECT_TRUE(integer.Add(real));
    EXPECT_EQ(integer.GetInt(), 5);
    // Here the mismatch costs the old value: 2.5 is replaced by the 0 that the int reads as.
    EXPECT_TRUE(real.Assign(integer));
    EXPECT_FLOAT_EQ(real.GetFloat(), 0.0f);
}

TEST(ScriptValues, IntegerAndFloatComparisons)
{
    const struct
    {
        int32_t a;
        int32_t op;
        int32_t b;
        bool holds;
    } ints[] = {
        {-1, SCRIPT_OP_LESSER, 0, true},       {3, SCRIPT_OP_EQUAL, 3, true},
        {3, SCRIPT_OP_NOT_EQUAL, 3, false},    {4, SCRIPT_OP_GREATER, 3, true},
        {3, SCRIPT_OP_GREATER_OR_EQUAL, 3, true}, {3, SCRIPT_OP_LESSER_OR_EQUAL, 2, false},
        {3, 16, 3, false}, // not a comparison operator
    };
    // Each row runs through both number classes with the same expected result. The operator 16
    // must give false even for equal operands.
    for (const auto& c : ints)
    {
        ZP_SCRIPT_INT a, b;
        a.SetInt(c.a);
        b.SetInt(c.b);
        EXPECT_EQ(a.Compare(b, c.op), c.holds) << c.a << " " << c.op << " " << c.b;
        ZP_SCRIPT_FLOAT fa, fb;
        // Adding 0.25 to these small numbers is exact, so order and equality stay as they are for
        // the ints.
        fa.SetFloat(float(c.a) + 0.25f);
        fb.SetFloat(float(c.b) + 0.25f);
        EXPECT_EQ(fa.Compare(fb, c.op), c.holds) << c.a << " " << c.op << " " << c.b;
    }
}

TEST(ScriptValues, StringClassesCompareDifferently)
{
    // Equality ignores case for both; the ordering compares lengths for the
    // own-text class and the texts for the bound class.
    const struct
    {
        const char* a;
        int32_t op;
        const char* b;
        bool holdsOwn;
        bool holdsBound;
    } cases[] = {
        {"Hello", SCRIPT_OP_EQUAL, "hELLO", true, true},
        {"Hello", SCRIPT_OP_NOT_EQUAL, "hELLO", false, false},
        {"abc", SCRIPT_OP_GREATER, "zz", true, false},
        {"abc", SCRIPT_OP_LESSER, "zz", false, true},
        {"abc", SCRIPT_OP_GREATER_OR_EQUAL, "ABD", true, false},
        {"ABC", SCRIPT_OP_LESSER_OR_EQUAL, "abc", true, true},
        {"", SCRIPT_OP_EQUAL, "", true, true},
        {"a", SCRIPT_OP_EQUAL, "", false, false},
    };
    // For "abc" and "zz" the own-text class sees 3 > 2 characters and says greater, while the
    // bound class sees a before z and says lesser. Against "ABD" the lengths are equal, so greater
    // or equal holds for one. The bound class ignores case, finds c before d, and it fails.
    for (const auto& c : cases)
    {
        ZP_SCRIPT_STRING own, other;
        own.SetFromText(c.a);
        other.SetFromText(c.b);
        EXPECT_EQ(own.Compare(other, c.op), c.holdsOwn) << c.a << " " << c.op << " " << c.b;
        CString storage;
        // The value keeps working on storage, so the string must outlive it.
        ZP_SCRIPT_STRING_REF bound(&storage);
        bound.SetFromText(c.a);
        // The right side is an own-text string in both checks, so it is the left operand that
        // decides how the order is judged.
        EXPECT_EQ(bound.Compare(other, c.op), c.holdsBound) << c.a << " " << c.op << " " << c.b;
    }
}

TEST(ScriptValues, StringAssignAndAppend)
{
    ZP_SCRIPT_STRING text, tail;
    text.SetFromText("ab");
    tail.SetFromText("cd");
    EXPECT_TRUE(text.Add(tail));
    EXPECT_STREQ(text.GetText(), "abcd");
    // Source and target are the same object here, so the old text has to be read in full before it
    // is changed.
    EXPECT_TRUE(text.Add(text));
    EXPECT_STREQ(text.GetText(), "abcdabcd");

    CString storage("xy");
    ZP_SCRIPT_STRING_REF bound(&storage);
    EXPECT_TRUE(text.Assign(bound));
    EXPECT_STREQ(text.GetText(), "xy");

    ZP_SCRIPT_STRING empty;
    // Assigning an empty string is a real assignment and clears the old text.
    EXPECT_TRUE(text.Assign(empty));
    EXPECT_STREQ(text.GetText(), "");

    // The own-text class takes only string operands; the bound class takes
    // the text of anything.
    ZP_SCRIPT_INT number;
    number.SetInt(42);
    text.SetFromText("keep");
    EXPECT_FALSE(text.Assign(number));
    EXPECT_FALSE(text.Add(number));
    // Neither refused call may have touched the text.
    EXPECT_STREQ(text.GetText(), "keep");
    // The number is added as its text, so "xy" and 42 give "xy42" in the caller's string.
    EXPECT_TRUE(bound.Add(number));
    EXPECT_STREQ(storage.GetText(), "xy42");
    EXPECT_TRUE(bound.Assign(number));
    EXPECT_STREQ(storage.GetText(), "42");
}

TEST(ScriptValues, TextReadingByClass)
{
    const struct
    {
        const char* text;
        int32_t plain;
        int32_t bound;
    } ints[] = {
        {"12", 12, 12},
        {"-5", -5, -5},
        {"12abc", 12, 12},
        {"0x1F", 0, 31},
        {"0X1f", 0, 31},
        {"0x", 0, 0},
        {"0xFFFFFFFF", 0, -1},
        {"0x123456789", 0, -1},
        // Out of range: the low 32 bits, as the C library reads on this system.
        {"2147483648", INT32_MIN, INT32_MIN},
        {"99999999999", 1215752191, 1215752191},
        {"-99999999999", -1215752191, -1215752191},
        {"abc", 0, 0},
    };
    // Hexadecimal is for the bound class: 0x1F is 16 + 15 = 31, while the plain class stops at the
    // x and keeps 0. Too many hex digits give all bits set, which is -1, not the low 32 bits. Too
    // large decimals do wrap: 99999999999 - 23 * 2^32 is 1215752191.
    for (const auto& c : ints)
    {
        ZP_SCRIPT_INT plain;
        // Starts at 7, so a text that reads as 0 must be seen to overwrite it.
        int32_t storage = 7;
        ZP_SCRIPT_INT_REF bound(&storage);
        plain.SetFromText(c.text);
        bound.SetFromText(c.text);
        EXPECT_EQ(plain.GetInt(), c.plain) << c.text;
        EXPECT_EQ(storage, c.bound) << c.text;
    }
    ZP_SCRIPT_FLOAT real;
    real.SetFromText("1.25");
    EXPECT_FLOAT_EQ(real.GetFloat(), 1.25f);
    // Reading stops at the second point and keeps what came before it.
    real.SetFromText("1.2.3");
    EXPECT_FLOAT_EQ(real.GetFloat(), 1.2f);
    EXPECT_STREQ(real.ToString().GetText(), "1.200000");
    ZP_SCRIPT_INT integer;
    integer.SetFromText("-17");
    EXPECT_STREQ(integer.ToString().GetText(), "-17");
    // A null text reads as 0 and replaces the -17, so it does not leave the value alone.
    integer.SetFromText(nullptr);
    EXPECT_EQ(integer.GetInt(), 0);
}

TEST(ScriptValues, BoundValuesWorkOnTheCallersStorage)
{
    int32_t counter = 41;
    ZP_SCRIPT_INT_REF boundInt(&counter);
    EXPECT_TRUE(boundInt.Increment());
    EXPECT_EQ(counter, 42);
    // The variable is changed behind the value's back, which shows that the value holds no copy of
    // its own.
    counter = 5;
    EXPECT_EQ(boundInt.GetInt(), 5);

    float scale = 1.0f;
    ZP_SCRIPT_FLOAT_REF boundFloat(&scale);
    boundFloat.SetFromText("2.5");
    EXPECT_FLOAT_EQ(scale, 2.5f);

    CString name("old");
    ZP_SCRIPT_STRING_REF boundText(&name);
    boundText.SetFromText("new");
    EXPECT_STREQ(name.GetText(), "new");
    name = "changed";
    EXPECT_STREQ(boundText.ToString().GetText(), "changed");
}

TEST(ScriptValues, PointerPassesOperationsToItsTarget)
{
    ZP_SCRIPT_POINTER pointer;
    ZP_SCRIPT_INT one;
    one.SetInt(1);
    // Unset: every operation fails.
    EXPECT_FALSE(pointer.Increment());
    EXPECT_FALSE(pointer.Add(one));
    EXPECT_FALSE(pointer.Not());
    EXPECT_FALSE(pointer.Compare(one, SCRIPT_OP_EQUAL));
    EXPECT_EQ(pointer.Resolve(), nullptr);

    ZP_SCRIPT_INT target;
    target.SetInt(10);
    // Assigning to a pointer sets its target and does not write into it, so target keeps its 10.
    // The increment and the addition then bring it to 12.
    EXPECT_TRUE(pointer.Assign(target));
    EXPECT_TRUE(pointer.Increment());
    EXPECT_TRUE(pointer.Add(one));
    EXPECT_EQ(target.GetInt(), 12);
    EXPECT_TRUE(pointer.Compare(one, SCRIPT_OP_GREATER));
    // Text and number reads are not passed on.
    EXPECT_EQ(pointer.GetInt(), 0);
    EXPECT_STREQ(pointer.ToString().GetText(), "");

    ZP_SCRIPT_RECORD record(12);
    // With a target already set, Assign still moves the pointer and is not passed on to the int.
    EXPECT_TRUE(pointer.Assign(record));
    EXPECT_EQ(pointer.Resolve(), &record);
}

TEST(ScriptValues, PointerCyclesAreRefused)
{
    ZP_SCRIPT_POINTER a, b;
    ZP_SCRIPT_INT target;
    EXPECT_FALSE(a.Assign(a));
    EXPECT_TRUE(a.Assign(b));
    // With a leading to b, this would close the ring a, b, a, and an operation passed along it
    // would find no end.
    EXPECT_FALSE(b.Assign(a));
    EXPECT_TRUE(b.Assign(target));
    // The call passes through two pointers, from a to b and on to the int.
    EXPECT_TRUE(a.Increment());
    EXPECT_EQ(target.GetInt(), 1);
}

TEST(ScriptValues, HandlesCompareByIdentityOnly)
{
    ZP_SCRIPT_HANDLE a, b;
    ScriptObjectHandle handle;
    // Any id or slot other than that of a new handle would do; it just has to make a differ from
    // b.
    handle.id[0] = 5;
    handle.slot = 2;
    handle.flags = 9;
    a.SetHandle(handle);
    EXPECT_TRUE(a.Compare(b, SCRIPT_OP_NOT_EQUAL));
    EXPECT_TRUE(b.Assign(a));
    EXPECT_TRUE(a.Compare(b, SCRIPT_OP_EQUAL));
    // The flags word does not take part.
    handle.flags = 0;
    b.SetHandle(handle);
    EXPECT_TRUE(a.Compare(b, SCRIPT_OP_EQUAL));
    // Handles have no order, so greater is false.
    EXPECT_FALSE(a.Compare(b, SCRIPT_OP_GREATER));
    ZP_SCRIPT_INT number;
    EXPECT_FALSE(a.Assign(number));
    // A foreign class fails even the test for not equal, so a false result here does not mean that
    // the two are the same.
    EXPECT_FALSE(a.Compare(number, SCRIPT_OP_NOT_EQUAL));
}
