// The class registry, value creation by type code, records, arrays and the
// conversion registers.
#include "script/zp_compiler.h"
#include "script/zp_script_types.h"
#include "script/zp_values.h"
#include "settings_support.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {
using ValuePtr = std::unique_ptr<ZP_SCRIPT_VALUE>;
}

// Declared classes must start above the codes that CreateValue reads as handles and bound values,
// so the registry leaves a gap between the seven built-in names and the first declared class.
TEST(ScriptClasses, BuiltinsHaveFixedIndexesAndDeclaredClassesFollowTheReservedCodes)
{
    ZP_SCRIPT_CLASS_REGISTRY classes;
    // A new registry is empty: even "int" is unknown until RegisterBuiltinTypes has run.
    EXPECT_EQ(classes.FindClass("int"), -1);
    EXPECT_TRUE(classes.RegisterBuiltinTypes());
    const char* names[] = {"void", "int", "float", "string", "ref", "ptr", "entityid"};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(classes.FindClass(names[i]), i) << names[i];
    // A second registration changes nothing.
    EXPECT_TRUE(classes.RegisterBuiltinTypes());
    // The count takes in the reserved codes as well as the seven names, so it is also the index
    // that the next DefineClass hands out.
    EXPECT_EQ(classes.GetClassCount(), SCRIPT_FIRST_DECLARED_CLASS);
    // The codes of handles and bound values are never class indexes.
    EXPECT_EQ(classes.DefineClass("Vec"), SCRIPT_FIRST_DECLARED_CLASS);
    EXPECT_EQ(classes.DefineClass("Pair"), SCRIPT_FIRST_DECLARED_CLASS + 1);
    // An empty or null name gives the same -1 as an unknown one, so callers need no check of their
    // own before a lookup.
    EXPECT_EQ(classes.FindClass(""), -1);
    EXPECT_EQ(classes.FindClass(nullptr), -1);
}

TEST(ScriptClasses, NamesMatchOnlyInTheirOwnCase)
{
    ZP_SCRIPT_CLASS_REGISTRY classes;
    classes.RegisterBuiltinTypes();
    // Class names are compared byte for byte, unlike member names, which
    // MembersAreUniqueIgnoringCase shows to match in either case.
    EXPECT_EQ(classes.FindClass("Int"), -1);
    EXPECT_EQ(classes.FindClass("INT"), -1);
    int32_t vec = classes.DefineClass("Vec");
    EXPECT_EQ(classes.FindClass("vec"), -1);
    EXPECT_EQ(classes.FindClass("Vec"), vec);
}

TEST(ScriptClasses, DuplicateClassIsRefusedWithItsSource)
{
    // RegisterBuiltinTypes is not called here, yet the first index is still at or above
    // SCRIPT_FIRST_DECLARED_CLASS: the gap does not depend on the built-in types being registered.
    ZP_SCRIPT_CLASS_REGISTRY classes;
    int32_t vec = classes.DefineClass("Vec");
    ASSERT_GE(vec, SCRIPT_FIRST_DECLARED_CLASS);
    // The source has to be set before the second DefineClass, because the error quotes the place
    // of the first definition, here math.s and 12.
    EXPECT_TRUE(classes.SetClassSource(vec, "math.s", 12));
    LogCapture log;
    EXPECT_EQ(classes.DefineClass("Vec"), -1);
    // The whole log is compared, so the refusal must write this one message and nothing else.
    EXPECT_EQ(log.Text(), "[  ] ERROR: class already defined: Vec (math.s,12)\r\n");
    EXPECT_EQ(classes.DefineClass(nullptr), -1);
    EXPECT_FALSE(classes.SetClassSource(99, "x", 1));
}

TEST(ScriptClasses, MembersAreUniqueIgnoringCase)
{
    ZP_SCRIPT_CLASS_REGISTRY classes;
    int32_t vec = classes.DefineClass("Vec");
    EXPECT_EQ(classes.AddClassMember(vec, "x"), 0);
    EXPECT_EQ(classes.AddClassMember(vec, "y"), 1);
    // "X" collides with "x" and takes no slot. The class keeps two members, which is why index 2
    // is refused by SetClassMember below.
    EXPECT_EQ(classes.AddClassMember(vec, "X"), -1);
    EXPECT_EQ(classes.AddClassMember(99, "z"), -1);
    EXPECT_EQ(classes.AddClassMember(-1, "z"), -1);
    // The arguments are class, member index, type and count. A count above 1 makes the member an
    // array once a record is built.
    EXPECT_TRUE(classes.SetClassMember(vec, 1, SCRIPT_CLASS_FLOAT, 3));
    EXPECT_FALSE(classes.SetClassMember(vec, 2, SCRIPT_CLASS_FLOAT, 1));
    int32_t type = -1;
    // The lookup ignores case too: "Y" finds "y" at index 1 and hands the type set above back
    // through the pointer.
    EXPECT_EQ(classes.FindClassMember(vec, "Y", &type), 1);
    EXPECT_EQ(type, SCRIPT_CLASS_FLOAT);
    EXPECT_EQ(classes.FindClassMember(vec, "w", &type), -1);
}

TEST(ScriptValues, CreateValueByTypeCode)
{
    ZP_COMPILER compiler;
    int32_t vec = compiler.DefineClass("Vec");
    // Codes 4, 10 and 11 are the bound forms of string, float and int. The values they create
    // report the plain type, 3, 2 and 1, so later type checks need not know about binding.
    const struct
    {
        int32_t code;
        int32_t kind;
        // Compared with the value's type field, which can differ from the code asked for: code 10
        // reports 2.
        int32_t reported;
    } cases[] = {
        {1, SVT_INT, 1},
        {2, SVT_FLOAT, 2},
        {3, SVT_STRING, 3},
        {4, SVT_STRING, 3},
        {5, SVT_COMPLEX, 5}, // "ptr" is a class without members
        {6, SVT_PTR, 6},     // "entityid"
        {7, SVT_HANDLE, 7},
        {8, SVT_COMPLEX, 8},
        {10, SVT_FLOAT, 2},
        {11, SVT_INT, 1},
        {vec, SVT_COMPLEX, vec},
    };
    for (const auto& c : cases)
    {
        // CreateValue hands over a raw pointer that the caller must delete, hence the ValuePtr. A
        // count of 1 gives a plain value; larger counts give an array.
        ValuePtr value(compiler.CreateValue(c.code, nullptr, 1));
        ASSERT_NE(value, nullptr) << c.code;
        EXPECT_EQ(value->Kind(), c.kind) << c.code;
        EXPECT_EQ(value->type, c.reported) << c.code;
        EXPECT_FALSE(value->IsArray()) << c.code;
    }
}

TEST(ScriptValues, CreateValueRefusesVoidAndUnknownCodes)
{
    ZP_COMPILER compiler;
    LogCapture log;
    EXPECT_EQ(compiler.CreateValue(0, nullptr, 1), nullptr);
    EXPECT_EQ(log.Text(), "[  ] ERROR: cant mount 'void' type class\r\n");
    // An array of void is refused as well, so the check does not depend on the count.
    EXPECT_EQ(compiler.CreateValue(0, nullptr, 3), nullptr);
    log.Clear();
    EXPECT_EQ(compiler.CreateValue(500, nullptr, 1), nullptr);
    // Codes below zero are refused like those past the last class, so neither end can index
    // outside the class list.
    EXPECT_EQ(compiler.CreateValue(-3, nullptr, 1), nullptr);
    EXPECT_TRUE(log.Contains("ERROR: cant mount unknown type class: 500"));
}

TEST(ScriptValues, DeclaredClassesBecomeRecordsNeverBoundValues)
{
    // Classes 7, 10 and 11 in declaration order would have been read as a
    // handle, a bound float and a bound integer without storage.
    ZP_COMPILER compiler;
    int32_t first = -1;
    // Six rounds are enough to meet all three special codes: counted on directly from the seven
    // built-in types, the indexes would run from 7 to 12 and so pass 7, 10 and 11.
    for (int i = 0; i < 6; ++i)
    {
        CString name;
        name.Format("C%d", i);
        int32_t index = compiler.DefineClass(name.GetText());
        // AddClassMember runs first, as an argument, and its result is the member index that
        // SetClassMember then fills in.
        compiler.SetClassMember(index, compiler.AddClassMember(index, "v"), SCRIPT_CLASS_INT, 1);
        if (i == 0)
            first = index;
        ValuePtr value(compiler.CreateValue(index, nullptr, 1));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Kind(), SVT_COMPLEX) << index;
        EXPECT_EQ(value->type, index);
        EXPECT_NE(index, SCRIPT_CODE_HANDLE);
        EXPECT_NE(index, SCRIPT_CODE_FLOAT_REF);
        EXPECT_NE(index, SCRIPT_CODE_INT_REF);
    }
    EXPECT_EQ(first, SCRIPT_FIRST_DECLARED_CLASS);
}

TEST(ScriptValues, BoundCodesWithoutStorageKeepTheirOwn)
{
    ZP_COMPILER compiler;
    const struct
    {
        int32_t code;
        const char* text;
    } cases[] = {
        {4, "0x10"},
        {10, "0.000000"}, // floats read decimal texts only
        {11, "16"},
    };
    for (const auto& c : cases)
    {
        ValuePtr value(compiler.CreateValue(c.code, nullptr, 1));
        ASSERT_NE(value, nullptr);
        // Before any text is set, the value shows the default of its own storage: an empty string,
        // a zero float or a zero int.
        EXPECT_STREQ(value->ToString().GetText(), c.code == 4 ? "" : c.code == 10 ? "0.000000" : "0");
        // The same text tells the three apart: the string keeps it as it is, the int reads it as
        // hexadecimal 16, and the float stays at zero.
        value->SetFromText("0x10");
        EXPECT_STREQ(value->ToString().GetText(), c.text) << c.code;
    }
}

TEST(ScriptValues, RecordsHoldTheirMembersAndAssignMemberByMember)
{
    ZP_COMPILER compiler;
    int32_t vec = compiler.DefineClass("Vec");
    compiler.SetClassMember(vec, compiler.AddClassMember(vec, "x"), SCRIPT_CLASS_INT, 1);
    compiler.SetClassMember(vec, compiler.AddClassMember(vec, "name"), SCRIPT_CLASS_STRING, 1);
    compiler.SetClassMember(vec, compiler.AddClassMember(vec, "w"), SCRIPT_CLASS_FLOAT, 3);
    ValuePtr a(compiler.CreateValue(vec, nullptr, 1));
    ValuePtr b(compiler.CreateValue(vec, nullptr, 1));
    // The casts hold because the code of a declared class creates a ZP_SCRIPT_RECORD.
    auto* left = static_cast<ZP_SCRIPT_RECORD*>(a.get());
    auto* right = static_cast<ZP_SCRIPT_RECORD*>(b.get());
    ASSERT_EQ(left->GetMemberCount(), 3u);
    EXPECT_EQ(left->Resolve(), left);
    // Member "w" was declared with count 3, so the record holds an array object in that place. The
    // array's type field names the type of its elements, not a type of its own.
    auto* weights = static_cast<ZP_SCRIPT_ARRAY*>(right->GetMember(2));
    ASSERT_TRUE(weights->IsArray());
    ASSERT_EQ(weights->GetCount(), 3u);
    EXPECT_EQ(weights->type, SCRIPT_CLASS_FLOAT);

    right->GetMember(0)->SetInt(9);
    right->GetMember(1)->SetFromText("nine");
    // Just the last element is set, so the check after Assign fails if the copy stops before the
    // end of the nested array.
    weights->GetElement(2)->SetFloat(0.5f);
    EXPECT_TRUE(left->Assign(*right));
    EXPECT_EQ(left->GetMember(0)->GetInt(), 9);
    EXPECT_STREQ(left->GetMember(1)->ToString().GetText(), "nine");
    EXPECT_FLOAT_EQ(static_cast<ZP_SCRIPT_ARRAY*>(left->GetMember(2))->GetElement(2)->GetFloat(), 0.5f);
    ZP_SCRIPT_INT number;
    // An int is not a record, so there are no members to pair up and Assign returns false.
    EXPECT_FALSE(left->Assign(number));
}

TEST(ScriptValues, ClassThatContainsItselfIsNotBuilt)
{
    ZP_COMPILER compiler;
    int32_t loop = compiler.DefineClass("Loop");
    // The member has the type of its own class, so building it would need another Loop inside, and
    // so on without end. CreateValue must notice this and return null instead of recursing.
    compiler.SetClassMember(loop, compiler.AddClassMember(loop, "next"), loop, 1);
    LogCapture log;
    EXPECT_EQ(compiler.CreateValue(loop, nullptr, 1), nullptr);
    EXPECT_TRUE(log.Contains("ERROR: cant mount class 'Loop': it contains itself"));
    int32_t hollow = compiler.DefineClass("Hollow");
    compiler.AddClassMember(hollow, "nothing"); // a member left void
    // One member that cannot be created is enough to refuse the whole record, so a caller gets
    // either a complete value or null.
    EXPECT_EQ(compiler.CreateValue(hollow, nullptr, 1), nullptr);
}

TEST(ScriptValues, ArraysOfBoundCodesBindConsecutiveElements)
{
    ZP_COMPILER compiler;
    // The array works directly on this storage, which must outlive it. Declared before the value,
    // it is destroyed after it.
    int32_t numbers[3] = {1, 2, 3};
    ValuePtr value(compiler.CreateValue(11, numbers, 3));
    auto* array = static_cast<ZP_SCRIPT_ARRAY*>(value.get());
    ASSERT_TRUE(array->IsArray());
    EXPECT_EQ(array->Kind(), SVT_ARRAY);
    EXPECT_EQ(array->type, SCRIPT_CLASS_INT); // what the elements report
    ASSERT_EQ(array->GetCount(), 3u);
    // Element 2 is bound to numbers[2], so the increment turns the 3 there into 4 while its
    // neighbours keep their values.
    array->GetElement(2)->Increment();
    EXPECT_EQ(numbers[2], 4);
    EXPECT_EQ(array->GetElement(0)->GetInt(), 1);
    // An array has no single value to stand for it and resolves to null, whereas a record resolves
    // to itself.
    EXPECT_EQ(array->Resolve(), nullptr);

    // For code 4 the storage is a row of CString objects, so the step from one element to the next
    // is a whole CString.
    CString texts[2];
    ValuePtr textArray(compiler.CreateValue(4, texts, 2));
    static_cast<ZP_SCRIPT_ARRAY*>(textArray.get())->GetElement(1)->SetFromText("second");
    EXPECT_STREQ(texts[1].GetText(), "second");
    EXPECT_TRUE(texts[0].IsEmpty());
}

TEST(ScriptValues, ArraysAssignElementByElement)
{
    ZP_COMPILER compiler;
    ValuePtr a(compiler.CreateValue(1, nullptr, 3));
    ValuePtr b(compiler.CreateValue(1, nullptr, 2));
    auto* longer = static_cast<ZP_SCRIPT_ARRAY*>(a.get());
    auto* shorter = static_cast<ZP_SCRIPT_ARRAY*>(b.get());
    longer->GetElement(2)->SetInt(7);
    shorter->GetElement(0)->SetInt(4);
    shorter->GetElement(1)->SetInt(5);
    // Unequal lengths are no error. The shorter array decides how many elements are copied: 4 and
    // 5 replace the first two, and the 7 stays.
    EXPECT_TRUE(longer->Assign(*shorter));
    EXPECT_EQ(longer->GetElement(0)->GetInt(), 4);
    EXPECT_EQ(longer->GetElement(1)->GetInt(), 5);
    EXPECT_EQ(longer->GetElement(2)->GetInt(), 7);
}

TEST(ScriptRegisters, ConvertNarrowerToWider)
{
    ZP_SCRIPT_INT integer;
    ZP_SCRIPT_FLOAT real;
    ZP_SCRIPT_STRING text;
    // Despite the test's name some rows go from wide to narrow. Float to int cuts toward zero
    // (-2.75 gives -2) and stops at the largest 32-bit value (3000000000 gives 2147483647); a text
    // without a number gives 0.
    const struct
    {
        // Several rows share one source object, so its text is set anew in each round.
        ZP_SCRIPT_VALUE* source;
        const char* sourceText; // given to SetFromText
        int32_t to;
        const char* expected; // ToString of the converted register
    } cases[] = {
        {&integer, "7", SVT_FLOAT, "7.000000"},
        {&integer, "-3", SVT_STRING, "-3"},
        {&real, "2.5", SVT_STRING, "2.500000"},
        {&real, "-2.75", SVT_INT, "-2"},
        {&real, "3000000000", SVT_INT, "2147483647"},
        {&text, "12.5", SVT_INT, "12"},
        {&text, "12.5", SVT_FLOAT, "12.500000"},
        {&text, "word", SVT_INT, "0"},
        {&integer, "9", SVT_INT, "9"},
    };
    for (const auto& c : cases)
    {
        c.source->SetFromText(c.sourceText);
        // Kept to prove after the conversion that the source itself has not changed.
        std::string before = c.source->ToString().GetText();
        ZP_SCRIPT_REGISTER reg;
        ASSERT_TRUE(reg.Load(*c.source));
        EXPECT_EQ(reg.GetValidType(), c.source->Kind());
        ASSERT_TRUE(reg.ConvertTo(c.to)) << c.sourceText;
        EXPECT_EQ(reg.GetValidType(), c.to);
        EXPECT_STREQ(reg.Current()->ToString().GetText(), c.expected) << c.sourceText << " -> " << c.to;
        // The conversion works on the register's copy.
        EXPECT_EQ(before, c.source->ToString().GetText());
    }
}

TEST(ScriptRegisters, OtherKindsAreNotConverted)
{
    ZP_SCRIPT_POINTER pointer;
    ZP_SCRIPT_REGISTER reg;
    // A refused Load leaves the register empty, so Current is null and there is nothing to
    // convert.
    EXPECT_FALSE(reg.Load(pointer));
    EXPECT_EQ(reg.Current(), nullptr);
    EXPECT_FALSE(reg.ConvertTo(SVT_INT));
    ZP_SCRIPT_INT integer;
    // The earlier refusal does no lasting harm: the same register accepts the next value.
    ASSERT_TRUE(reg.Load(integer));
    EXPECT_FALSE(reg.ConvertTo(SVT_PTR));
    // The order from narrow to wide is int, float, string, whichever argument comes first. A pair
    // that has no common type gives 0, which is no valid target for ConvertTo.
    EXPECT_EQ(WiderScriptType(SVT_INT, SVT_FLOAT), SVT_FLOAT);
    EXPECT_EQ(WiderScriptType(SVT_STRING, SVT_INT), SVT_STRING);
    EXPECT_EQ(WiderScriptType(SVT_INT, SVT_PTR), 0);
}

TEST(ScriptRegisters, MixedAdditionThroughTheWiderType)
{
    // int 2 + float 0.5: the integer is converted, the sum is a float.
    ZP_SCRIPT_INT two;
    two.SetInt(2);
    ZP_SCRIPT_FLOAT half;
    half.SetFloat(0.5f);
    ZP_SCRIPT_REGISTER left, right;
    left.Load(two);
    right.Load(half);
    int32_t wider = WiderScriptType(left.GetValidType(), right.GetValidType());
    // Both sides are converted without asking which one needs it; for the side that already has
    // the wider type this changes nothing.
    ASSERT_TRUE(left.ConvertTo(wider));
    ASSERT_TRUE(right.ConvertTo(wider));
    // Add stores the sum in the left register's own value, so the result is read from there.
    EXPECT_TRUE(left.Current()->Add(*right.Current()));
    EXPECT_STREQ(left.Current()->ToString().GetText(), "2.500000");
    // string "a" + int 1 gives "a1".
    ZP_SCRIPT_STRING a;
    a.SetFromText("a");
    ZP_SCRIPT_INT one;
    one.SetInt(1);
    // The registers still hold the floats of the first sum; Load replaces them.
    left.Load(a);
    right.Load(one);
    right.ConvertTo(SVT_STRING);
    EXPECT_TRUE(left.Current()->Add(*right.Current()));
    EXPECT_STREQ(left.Current()->ToString().GetText(), "a1");
}
