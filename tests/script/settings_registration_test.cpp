// Registration rules of the global variable table and the lookups by name.
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "settings_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// A setting registered the way every subsystem does it.
int32_t StaticTestSetting = 42;
// The registrations must stay above g_seenBeforeMain. Within one translation unit, dynamic
// initialisers run in order of definition, and that constant looks the name up while they are
// still running.
ZP_SETTING(StaticTestSetting);
float StaticTestScale = 1.5f;
ZP_SETTING(StaticTestScale);
CString StaticTestName("default");
ZP_SETTING(StaticTestName);

// Looked up during static initialisation, after the registrations above.
const bool g_seenBeforeMain = FindGlobalVariable(GetScriptGlobals(), "StaticTestSetting") >= 0 &&
                              GetScriptCompiler()->FindClass("float") == SCRIPT_CLASS_FLOAT;
} // namespace

// This test works on the process-wide table, so changes made here outlive it. The other tests in
// this file use the table of a private compiler instead.
TEST(SettingsRegistration, StaticRegistrationIsInPlaceBeforeMain)
{
    EXPECT_TRUE(g_seenBeforeMain);
    // The name is given in lower case on purpose, because the lookup has to ignore case.
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(GetScriptGlobals(), "statictestsetting");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->type, SCRIPT_CLASS_INT);
    EXPECT_EQ(value->GetInt(), 42);
    // The value is bound to the C++ variable, so a write through the script side must show up in
    // StaticTestSetting.
    value->SetInt(7);
    EXPECT_EQ(StaticTestSetting, 7);
    // The first value is put back because the table and the variable live as long as the process.
    // A repeated run would otherwise read 7 where 42 is expected above.
    StaticTestSetting = 42;

    ZP_SCRIPT_VALUE* scale = GetGlobalVariable(GetScriptGlobals(), "StaticTestScale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->type, SCRIPT_CLASS_FLOAT);
    EXPECT_FLOAT_EQ(scale->GetFloat(), 1.5f);
    ZP_SCRIPT_VALUE* name = GetGlobalVariable(GetScriptGlobals(), "StaticTestName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->type, SCRIPT_CLASS_STRING);
    EXPECT_STREQ(name->ToString().GetText(), "default");
    int32_t index = FindGlobalVariable(GetScriptGlobals(), "StaticTestName");
    ZP_GLOBAL_VARIABLE* entry = GetScriptGlobals()->GetEntry(index);
    // The entry holds the registration code while its value holds the script class. A bound string
    // therefore shows the reference code here and plain SCRIPT_CLASS_STRING on the value.
    EXPECT_EQ(entry->type, GLOBAL_CODE_STRING_REF);
    // The macro sets neither flag, so a setting registered this way starts as neither user
    // settable nor saved.
    EXPECT_EQ(entry->value->userSettable, 0);
    EXPECT_EQ(entry->value->save, 0);
}

TEST(SettingsRegistration, SameNameKeepsTheFirstEntry)
{
    ZP_COMPILER compiler;
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    int32_t first = 1, second = 2;
    // The last two arguments are the userSettable and save flags, in that order. Both are zero
    // here so that the repeat below, which passes ones, can be told apart.
    int32_t index = RegisterGlobalVariable(table, "MinFrameTime", 11, &first, 1, 0, 0);
    EXPECT_EQ(index, 0);
    // The capture starts after the first registration, so it holds just what the repeated ones
    // write.
    LogCapture log;
    // Same type: harmless, the first binding stays.
    EXPECT_EQ(RegisterGlobalVariable(table, "minframetime", 11, &second, 1, 1, 1), index);
    EXPECT_EQ(log.Text(), "");
    // Another type: a warning, the same index, still the first binding.
    EXPECT_EQ(RegisterGlobalVariable(table, "MINFRAMETIME", 2, nullptr, 1, 0, 0), index);
    // The warning quotes the spelling of the refused call, not the one kept in the table.
    EXPECT_EQ(log.Text(), "[WW] double global variable name: MINFRAMETIME\r\n");
    EXPECT_EQ(table->GetCount(), 1);
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(table, "MinFrameTime");
    EXPECT_EQ(value->type, SCRIPT_CLASS_INT);
    // The repeat asked for both flags, and the entry still has the zero from the first call.
    EXPECT_EQ(value->userSettable, 0);
    // Two separate variables show which binding survived: the 9 lands in first, and second keeps
    // its 2.
    value->SetInt(9);
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, 2);
}

TEST(SettingsRegistration, RefusedRegistrationsLogAndCreateNothing)
{
    ZP_COMPILER compiler;
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    const struct
    {
        const char* name;
        int32_t type;
        int32_t count;
        const char* line;
    } cases[] = {
        {nullptr, 1, 1, "[  ] ERROR: invalid global variable name: null\r\n"},
        {"a", 1, 0, "[  ] ERROR: invalid global variable 'a' number of elements: zero\r\n"},
        {"a", 1, -2, "[  ] ERROR: invalid global variable 'a' number of elements: -2\r\n"},
        {"a", 0, 1, "[  ] ERROR: cant mount 'void' type class\r\n"},
        {"a", 900, 1, "[  ] ERROR: cant mount unknown type class: 900\r\n"},
    };
    // All cases share one table. The name "a" can come back in several rows because a refused call
    // leaves no entry behind that would turn the next one into a duplicate.
    for (const auto& c : cases)
    {
        // A new capture for each case lets the text be compared as a whole, so one extra line
        // would fail the test too.
        LogCapture log;
        EXPECT_EQ(RegisterGlobalVariable(table, c.name, c.type, nullptr, c.count, 0, 0), -1) << c.line;
        EXPECT_EQ(log.Text(), c.line);
    }
    EXPECT_EQ(table->GetCount(), 0);
    // A null table is refused with the same -1 as a bad argument.
    EXPECT_EQ(RegisterGlobalVariable(nullptr, "a", 1, nullptr, 1, 0, 0), -1);
}

TEST(SettingsRegistration, EntriesKeepRegistrationOrderCodesAndFlags)
{
    ZP_COMPILER compiler;
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    // Indexes follow the order of registration and not the alphabet: b, a and c get 0, 1 and 2.
    EXPECT_EQ(RegisterGlobalVariable(table, "b", 3, nullptr, 1, 1, 0), 0);
    EXPECT_EQ(RegisterGlobalVariable(table, "a", 2, nullptr, 1, 0, 1), 1);
    EXPECT_EQ(RegisterGlobalVariable(table, "c", 1, nullptr, 4, 0, 0), 2);
    EXPECT_STREQ(table->GetEntry(0)->name.GetText(), "b");
    EXPECT_EQ(table->GetEntry(0)->value->userSettable, 1);
    EXPECT_EQ(table->GetEntry(1)->value->save, 1);
    // The count of 4 given for "c" is what turns its value into an array.
    EXPECT_TRUE(table->GetEntry(2)->value->IsArray());
    // Three entries use indexes 0 to 2, so 3 is the first one outside and gives null.
    EXPECT_EQ(table->GetEntry(3), nullptr);
    EXPECT_EQ(FindGlobalVariable(table, "C"), 2);
    EXPECT_EQ(FindGlobalVariable(table, "d"), -1);
    EXPECT_EQ(FindGlobalVariable(table, nullptr), -1);
    EXPECT_EQ(GetGlobalVariable(table, nullptr), nullptr);
}

TEST(SettingsRegistration, ArrayElementAccessors)
{
    ZP_COMPILER compiler;
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    // The numbers are set on the C++ side alone, so reading 640 and 480 below proves that the
    // elements are bound to this array.
    int32_t sizes[2] = {640, 480};
    RegisterGlobalVariable(table, "Sizes", 11, sizes, 2, 0, 0);
    RegisterGlobalVariable(table, "Weights", 2, nullptr, 3, 0, 0);
    RegisterGlobalVariable(table, "Names", 3, nullptr, 2, 0, 0);
    RegisterGlobalVariable(table, "Single", 1, nullptr, 1, 0, 0);
    // The cast holds because a count above one creates an array value. "Single", with a count of
    // one, must not be cast this way.
    static_cast<ZP_SCRIPT_ARRAY*>(GetGlobalVariable(table, "Weights"))->GetElement(2)->SetFloat(0.25f);
    static_cast<ZP_SCRIPT_ARRAY*>(GetGlobalVariable(table, "Names"))->GetElement(1)->SetFromText("two");

    const struct
    {
        const char* name;
        int32_t index;
        int32_t type;
        bool ok;
        const char* value;
    } cases[] = {
        {"Sizes", 1, 1, true, "480"},
        {"sizes", 0, 1, true, "640"},
        {"Sizes", 2, 1, false, "0"},
        {"Sizes", -1, 1, false, "0"},
        {"Sizes", 0, 2, false, "0.000000"},
        {"Weights", 2, 2, true, "0.250000"},
        {"Names", 1, 3, true, "two"},
        {"Names", 0, 3, true, ""},
        {"Single", 0, 1, false, "0"}, // not an array
        {"Missing", 0, 1, false, "0"},
    };
    // A failed read gives the zero of the requested type. Asking for an int array as float counts
    // as a failure, not as a conversion.
    for (const auto& c : cases)
    {
        // The flag starts as the opposite of what is expected, so an accessor that forgets to set
        // it fails the check.
        bool ok = !c.ok;
        std::string text;
        if (c.type == 1)
            text = std::to_string(compiler.GetGlobalInt(c.name, c.index, &ok));
        else if (c.type == 2)
        {
            CString formatted;
            // The text has six decimals, so 0.25 is compared as "0.250000".
            formatted.Format("%f", double(compiler.GetGlobalFloat(c.name, c.index, &ok)));
            text = formatted.GetText();
        }
        else
        {
            const char* result = compiler.GetGlobalString(c.name, c.index, &ok);
            text = result ? result : "";
            // The pointer is checked apart from the text, since null was turned into "" above.
            // Without this an empty element such as Names[0] would look the same as a failed read.
            EXPECT_EQ(result != nullptr, c.ok) << c.name;
        }
        EXPECT_EQ(ok, c.ok) << c.name << "[" << c.index << "]";
        EXPECT_EQ(text, c.value) << c.name << "[" << c.index << "]";
    }
    // Callers that don't care about success may pass null for the flag.
    EXPECT_EQ(compiler.GetGlobalInt("Sizes", 0, nullptr), 640);
}

TEST(SettingsRegistration, MemberPathsResolveThroughRecords)
{
    ZP_COMPILER compiler;
    // Inner has to be defined first because its class number is the type of the child member
    // below.
    int32_t inner = compiler.DefineClass("Inner");
    // AddClassMember returns the member's index, and SetClassMember then gives that member its
    // type and count.
    compiler.SetClassMember(inner, compiler.AddClassMember(inner, "depth"), SCRIPT_CLASS_INT, 1);
    int32_t outer = compiler.DefineClass("Outer");
    compiler.SetClassMember(outer, compiler.AddClassMember(outer, "name"), SCRIPT_CLASS_STRING, 1);
    compiler.SetClassMember(outer, compiler.AddClassMember(outer, "child"), inner, 1);
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    ASSERT_GE(RegisterGlobalVariable(table, "tree", outer, nullptr, 1, 0, 0), 0);
    RegisterGlobalVariable(table, "plain", 1, nullptr, 1, 0, 0);

    ZP_SCRIPT_VALUE* depth = GetGlobalVariable(table, "tree.child.DEPTH");
    ASSERT_NE(depth, nullptr);
    // The 3 is written through the path and read back below through the record's members, which
    // shows that the path leads to the live value and not to a copy.
    depth->SetInt(3);
    auto* record = static_cast<ZP_SCRIPT_RECORD*>(GetGlobalVariable(table, "tree"));
    // Member indexes follow the order of adding: child is 1 in Outer, and depth is 0 in Inner.
    EXPECT_EQ(static_cast<ZP_SCRIPT_RECORD*>(record->GetMember(1))->GetMember(0)->GetInt(), 3);
    EXPECT_EQ(GetGlobalVariable(table, "tree.name")->Kind(), SVT_STRING);
    EXPECT_EQ(GetGlobalVariable(table, "tree.missing"), nullptr);
    // A path can't step into something that isn't a record, be it a string member or a plain int.
    EXPECT_EQ(GetGlobalVariable(table, "tree.name.deeper"), nullptr);
    EXPECT_EQ(GetGlobalVariable(table, "plain.x"), nullptr);
    // A trailing dot leaves an empty last part, which matches no member and does not fall back to
    // the record.
    EXPECT_EQ(GetGlobalVariable(table, "tree."), nullptr);

    // Each part of a path is at most 255 characters.
    std::string name(255, 'n');
    RegisterGlobalVariable(table, name.c_str(), 1, nullptr, 1, 0, 0);
    EXPECT_NE(GetGlobalVariable(table, name.c_str()), nullptr);
    std::string longer(256, 'n');
    RegisterGlobalVariable(table, longer.c_str(), 1, nullptr, 1, 0, 0);
    EXPECT_EQ(GetGlobalVariable(table, longer.c_str()), nullptr);
    // The limit holds for later parts as well, not just for the variable's own name.
    EXPECT_EQ(GetGlobalVariable(table, ("tree." + longer).c_str()), nullptr);
}

// Past many growths of the table the rules stay the same: names ignore case,
// the first registration keeps its entry, a direct append of a name already
// there leaves the first entry the one found.
TEST(SettingsRegistration, LargeTablesKeepTheRegistrationRules)
{
    ZP_COMPILER compiler;
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    // Expected indexes are counted from here, so the test doesn't depend on the table starting
    // empty.
    const int32_t before = table->GetCount();
    constexpr int32_t kCount = 5000;
    for (int32_t i = 0; i < kCount; ++i)
    {
        std::string name = "lSetting" + std::to_string(i);
        ASSERT_EQ(RegisterGlobalVariable(table, name.c_str(), SCRIPT_CLASS_INT, nullptr, 1, 0, 0), before + i);
    }
    LogCapture log;
    // The step of 997 samples the entries 0, 997, 1994, 2991, 3988 and 4985, spread over the whole
    // table.
    for (int32_t i = 0; i < kCount; i += 997)
    {
        std::string upper = "LSETTING" + std::to_string(i);
        EXPECT_EQ(FindGlobalVariable(table, upper.c_str()), before + i);
        EXPECT_EQ(RegisterGlobalVariable(table, upper.c_str(), SCRIPT_CLASS_INT, nullptr, 1, 1, 1), before + i);
        EXPECT_EQ(RegisterGlobalVariable(table, upper.c_str(), SCRIPT_CLASS_FLOAT, nullptr, 1, 0, 0), before + i);
        EXPECT_EQ(table->GetEntry(before + i)->value->type, SCRIPT_CLASS_INT);
    }
    // Finding the warning at position 0 also proves that the same-type repeat, which ran just
    // before it, logged nothing.
    EXPECT_EQ(log.Text().find("[WW] double global variable name: LSETTING0\r\n"), 0u);
    EXPECT_EQ(table->GetCount(), before + kCount);
    // The registered names end at 4999, so 5000 is the first one absent. The bare prefix must not
    // match either.
    EXPECT_EQ(FindGlobalVariable(table, "lSetting5000"), -1);
    EXPECT_EQ(FindGlobalVariable(table, "lSetting"), -1);

    // Append does not look for duplicates. The new float entry gets index 5000 past the start,
    // while lookups keep returning entry 42 with its int type.
    int32_t appended = table->Append("lsetting42", SCRIPT_CLASS_FLOAT, compiler.CreateValue(SCRIPT_CLASS_FLOAT, nullptr, 1));
    EXPECT_EQ(appended, before + kCount);
    EXPECT_EQ(FindGlobalVariable(table, "LSetting42"), before + 42);
    EXPECT_EQ(GetGlobalVariable(table, "lSetting42")->type, SCRIPT_CLASS_INT);
}
