/*
 * Checks the kernel's access to script variables by name: typed reads and writes, creation, and
 * the text helpers built on them. The fixture creates one variable for each basic type and an
 * array, and the tests then work on these or add their own. Much of the file consists of tables
 * that pair an input with its result and, where one is expected, the log line. ExpandVariables
 * turns references such as $(Root) into values, and CollapseFolderVariable goes the other way.
 */
#include "script/zp_global_variables.h"
#include "script/zp_values.h"

#include "kernel/cpu_test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace kernel_test;

namespace {

class SettingsAccessTest : public KernelTest
{
protected:
    SettingsAccessTest()
    {
        kernel.CreateScriptVariable("i", "int", 1, 0);
        kernel.CreateScriptVariable("f", "float", 1, 0);
        kernel.CreateScriptVariable("s", "string", 1, 0);
        // The upper-case type name shows that types are matched without regard to case.
        kernel.CreateScriptVariable("list", "INT", 3, 0);
        kernel.SetIntVar("i", 3);
        kernel.SetFloatVar("f", 2.75f);
        kernel.SetStringVar("s", "txt");
        // Several tests expect an empty log, so whatever the setup wrote is dropped here.
        log.Clear();
    }

    std::string Expand(const std::string& text)
    {
        CString out;
        kernel.ExpandVariables(out, text.c_str());
        return out.GetText();
    }
    // The variable must exist: building a std::string from a null pointer is undefined.
    std::string UserFolder() { return kernel.GetStringVar("UserFolder", nullptr); }
};

} // namespace

TEST_F(SettingsAccessTest, ReadersAnswerOnlyForTheirOwnType)
{
    bool found = true;
    EXPECT_EQ(kernel.GetIntVar("i", &found), 3);
    EXPECT_TRUE(found);
    // A float is not converted to an int. The result 0 could also be a real value, so only found
    // tells the two apart.
    EXPECT_EQ(kernel.GetIntVar("f", &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(kernel.GetIntVar("missing", nullptr), 0);
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("f", &found), 2.75f);
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("i", &found), 0.0f);
    EXPECT_FALSE(found);
    EXPECT_STREQ(kernel.GetStringVar("s", &found), "txt");
    EXPECT_TRUE(found);
    EXPECT_EQ(kernel.GetStringVar("i", &found), nullptr);
    EXPECT_FALSE(found);
    // Names ignore case, as the settings table does.
    EXPECT_EQ(kernel.GetIntVar("I", &found), 3);
    EXPECT_TRUE(found);

    int32_t value = 7;
    EXPECT_FALSE(kernel.QueryIntVar("f", value));
    // A failed query leaves the caller's value as it was, so a default can be put there
    // beforehand.
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(kernel.QueryIntVar("i", value));
    EXPECT_EQ(value, 3);
    // An array is read element by element only.
    EXPECT_FALSE(kernel.QueryIntVar("list", value));
    // Failed reads are silent, which lets callers probe for optional variables.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(SettingsAccessTest, WritersNeverCreateOrRetypeVariables)
{
    EXPECT_FALSE(kernel.SetIntVar("f", 1));
    EXPECT_FLOAT_EQ(kernel.GetFloatVar("f", nullptr), 2.75f);
    EXPECT_FALSE(kernel.SetFloatVar("i", 1.0f));
    EXPECT_FALSE(kernel.SetStringVar("i", "x"));
    EXPECT_EQ(kernel.GetIntVar("i", nullptr), 3);
    EXPECT_FALSE(kernel.SetIntVar("brandNew", 1));
    // The refused write must not have registered the name as a side effect.
    EXPECT_EQ(FindGlobalVariable(&compiler.GetGlobals(), "brandNew"), -1);
    // Null is accepted and stored as an empty string.
    EXPECT_TRUE(kernel.SetStringVar("s", nullptr));
    EXPECT_STREQ(kernel.GetStringVar("s", nullptr), "");
}

TEST_F(SettingsAccessTest, ElementsOfArrayVariables)
{
    bool found = false;
    // The array has three elements, so 2 is the last valid index and 3 fails. A wrong type fails
    // even when the index is valid.
    EXPECT_EQ(kernel.GetIntVarAt("list", 2, &found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(kernel.GetIntVarAt("list", 3, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_FLOAT_EQ(kernel.GetFloatVarAt("list", 0, &found), 0.0f);
    EXPECT_FALSE(found);
    EXPECT_EQ(kernel.GetStringVarAt("list", 0, &found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(kernel.GetIntVarAt(nullptr, 0, &found), 0);
    EXPECT_FALSE(found);
}

TEST_F(SettingsAccessTest, CreateScriptVariableRules)
{
    // Asking for a variable that already exists succeeds if it fits, so code may declare the same
    // one twice. A null line means that the log is not checked for that case.
    const struct
    {
        const char* name;
        const char* type;
        int32_t count;
        bool ok;
        const char* line;
    } cases[] = {
        {"fresh", "Float", 1, true, nullptr},
        {"i", "int", 1, true, nullptr},
        // An existing plain variable succeeds whatever the count asked.
        {"i", "int", 4, true, nullptr},
        {"list", "int", 3, true, nullptr},
        {"list", "int", 2, false, "[EE] cant crate script var array 'list' - already exist with different number of elements\r\n"},
        {"i", "string", 1, false, "[EE] cant crate script var 'i' - already exist with different type\r\n"},
        {"x", "double", 1, false, nullptr},
        {"zero", "int", 0, false, nullptr},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_EQ(kernel.CreateScriptVariable(c.name, c.type, c.count, 0), c.ok) << c.name << " " << c.type;
        if (c.line)
        {
            EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        }
    }
    // Works only if the row for "fresh" really created a float, since the setter neither creates
    // nor converts.
    EXPECT_TRUE(kernel.SetFloatVar("fresh", 1.5f));
}

TEST_F(SettingsAccessTest, TheFlagMakesAVariableTheUsersOwn)
{
    // The last argument sets both flags: the user's file may change the variable, and it is saved.
    // Elsewhere in these tests it is 0.
    kernel.CreateScriptVariable("lResCounter_Map", "int", 1, 1);
    ZP_SCRIPT_VALUE* value = GetGlobalVariable(&compiler.GetGlobals(), "lResCounter_Map");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->userSettable, 1);
    EXPECT_EQ(value->save, 1);
}

TEST_F(SettingsAccessTest, ExpandVariablesTable)
{
    kernel.CreateScriptVariable("Inner", "string", 1, 0);
    kernel.CreateScriptVariable("Outer", "string", 1, 0);
    kernel.SetStringVar("Inner", "in");
    kernel.SetStringVar("Outer", "<$(Inner)>");
    const std::string user = UserFolder();
    // $(f) gives 3 because 2.75 is rounded and not cut. In "$(i!)" the name ends at '!', so i is
    // replaced and "!)" stays as text. In "$($(i))" the outer name is empty and yields nothing,
    // the inner reference gives 3 and the last bracket remains. A missing bracket brings a
    // warning, but the variable is still expanded.
    const struct
    {
        std::string text;
        std::string expanded;
        const char* warning;
    } cases[] = {
        {"$(UserFolder)\\user.ini", user + "\\user.ini", nullptr},
        {"a$( UserFolder )b", "a" + user + "b", nullptr},
        {"$(i)-$(f)", "3-3", nullptr},
        {"x$(Outer)y", "x<in>y", nullptr},
        {"no references", "no references", nullptr},
        {"$(Missing)z", "z", "[WW] Variable was not found: 'Missing'.\r\n"},
        {"a$(i", "a3", "[WW] Omitted closing bracket.\r\n"},
        {"$(i!)", "3!)", "[WW] Omitted closing bracket.\r\n"},
        {"$($(i))", "3)", "[WW] Variable was not found: ''.\r\n"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_EQ(Expand(c.text), c.expanded) << c.text;
        if (c.warning)
        {
            EXPECT_TRUE(log.Contains(c.warning)) << c.text << "\n" << log.Text();
        }
        else
        {
            // Rows without a warning must leave the log empty, so an unexpected message fails the
            // test too.
            EXPECT_EQ(log.Text(), "") << c.text;
        }
    }
}

TEST_F(SettingsAccessTest, OtherKindsExpandToNothing)
{
    // Registered directly with the table, to get a variable that is neither int, float nor string.
    // Its reference vanishes and the text around it stays.
    RegisterGlobalVariable(&compiler.GetGlobals(), "handle", 7, nullptr, 1, 0, 0);
    EXPECT_EQ(Expand("[$(handle)]"), "[]");
    EXPECT_TRUE(log.Contains("[WW] Unsupported type of the variable 'handle'.\r\n"));
}

TEST_F(SettingsAccessTest, SelfReferringValuesStopAtTheDepthLimit)
{
    kernel.CreateScriptVariable("Self", "string", 1, 0);
    kernel.SetStringVar("Self", "<$(Self)>");
    std::string expanded = Expand("$(Self)");
    // Each level puts one pair of angle brackets around the next, and the reference at the limit
    // yields nothing. With a limit of 3 the result would be "<<<>>>".
    EXPECT_EQ(expanded, std::string(EXPAND_MAX_DEPTH, '<') + std::string(EXPAND_MAX_DEPTH, '>'));
    EXPECT_TRUE(log.Contains("[WW] Variable expansion too deep: 'Self'.\r\n"));

    kernel.CreateScriptVariable("Ping", "string", 1, 0);
    kernel.CreateScriptVariable("Pong", "string", 1, 0);
    kernel.SetStringVar("Ping", "$(Pong)");
    kernel.SetStringVar("Pong", "$(Ping)");
    // A cycle through two variables is stopped as well. Neither adds text of its own, so nothing
    // is left between a and b.
    EXPECT_EQ(Expand("a$(Ping)b"), "ab");
}

TEST_F(SettingsAccessTest, ValuesThatMultiplyStopAtTheReplacementLimit)
{
    kernel.CreateScriptVariable("Twice", "string", 1, 0);
    // Each level doubles the references: 2, 4, 8 and so on. The depth limit alone would still
    // allow a huge number of them, so the replacements are counted as well.
    kernel.SetStringVar("Twice", "$(Twice)$(Twice)");
    std::string expanded = Expand("$(Twice)");
    EXPECT_TRUE(log.Contains("[WW] Too many variable references: '$(Twice)'.\r\n"));
    // A loose upper bound: it shows that the output stays limited without fixing its exact length.
    EXPECT_LT(expanded.size(), 100000u);
}

TEST_F(SettingsAccessTest, OverlongNamesAndValuesAreReportedAndBounded)
{
    std::string longName(EXPAND_MAX_TEXT + 10, 'a');
    // A name that is too long is dropped whole and not looked up in a shortened form. The log
    // quotes just its first 64 characters.
    EXPECT_EQ(Expand("[$(" + longName + ")]"), "[]");
    EXPECT_TRUE(log.Contains("[WW] Variable name too long: '" + std::string(64, 'a') + "...'.\r\n"));

    log.Clear();
    kernel.CreateScriptVariable("Long", "string", 1, 0);
    kernel.SetStringVar("Long", std::string(EXPAND_MAX_TEXT + 100, 'v').c_str());
    // An overlong value is cut and still used, unlike an overlong name.
    EXPECT_EQ(Expand("$(Long)"), std::string(EXPAND_MAX_TEXT, 'v'));
    EXPECT_TRUE(log.Contains("[WW] Value of the variable 'Long' is cut to 4095 characters.\r\n"));
}

TEST_F(SettingsAccessTest, CollapseFolderVariableTable)
{
    kernel.CreateScriptVariable("Root", "string", 1, 0);
    kernel.SetStringVar("Root", "C:/Games/Root");
    kernel.CreateScriptVariable("Empty", "string", 1, 0);
    // The folder is matched without regard to case or to the kind of slash, and wherever it occurs
    // in the text. Slashes become backslashes even when nothing matches, as "d:/other" shows, but
    // a variable that was never given a value leaves the path untouched. A missing variable or one
    // that is not a string makes the call fail.
    const struct
    {
        const char* path;
        const char* variable;
        bool ok;
        const char* collapsed;
    } cases[] = {
        {"c:\\games\\root\\save\\a.dat", "Root", true, "$(Root)\\save\\a.dat"},
        {"C:/GAMES/ROOT/x;c:/games/root/y", "Root", true, "$(Root)\\x;$(Root)\\y"},
        {"d:/other", "Root", true, "d:\\other"},
        {"d:/other", "Empty", true, "d:/other"},
        {"d:/other", "i", false, ""},
        {"d:/other", "Missing", false, ""},
    };
    for (const auto& c : cases)
    {
        CString out;
        EXPECT_EQ(kernel.CollapseFolderVariable(out, c.path, c.variable), c.ok) << c.path << " " << c.variable;
        // After a failure the output is not compared, so the tests promise nothing about it.
        if (c.ok)
        {
            EXPECT_STREQ(out.GetText(), c.collapsed) << c.path << " " << c.variable;
        }
    }

    // What it collapses expands back to the same place.
    CString collapsed, expanded;
    std::string file = UserFolder() + "\\Save\\slot1.dat";
    ASSERT_TRUE(kernel.CollapseFolderVariable(collapsed, file.c_str(), "UserFolder"));
    EXPECT_EQ(std::string(collapsed.GetText()), "$(UserFolder)\\Save\\slot1.dat");
    kernel.ExpandVariables(expanded, collapsed.GetText());
    // Collapsing may turn the slashes, so both sides are brought to backslashes before they are
    // compared.
    CString slashed(file.c_str());
    slashed.Replace('/', '\\');
    CString back(expanded);
    back.Replace('/', '\\');
    EXPECT_STREQ(back.GetText(), slashed.GetText());
}

TEST_F(SettingsAccessTest, SelectLanguageTable)
{
    kernel.CreateScriptVariable("sDefaultLanguage", "string", 1, 0);
    kernel.SetStringVar("sDefaultLanguage", "French");
    // The folder after Data\Languages is replaced as a whole name, so "EnglishUK" does not count
    // as "English". Languages are compared without regard to case, but a lower-case "languages" in
    // the path is not recognised. Null selects sDefaultLanguage, here French. Doubled forward
    // slashes count as one separator and come out single. The call returns false when there is
    // nothing to replace or the language is already the one asked for.
    const struct
    {
        const char* text;
        const char* language;
        bool changed;
        const char* result;
    } cases[] = {
        {"Data\\Languages\\English\\a.txt", "German", true, "Data\\Languages\\German\\a.txt"},
        {"Data\\Languages\\English\\a.txt", "english", false, "Data\\Languages\\English\\a.txt"},
        {"Data\\Languages\\EnglishUK\\a.txt", "English", true, "Data\\Languages\\English\\a.txt"},
        {"Data\\Languages\\English", nullptr, true, "Data\\Languages\\French"},
        {"Data//Languages//English//a.txt", "German", true, "Data/Languages/German/a.txt"},
        {"Data\\languages\\English\\a.txt", "German", false, "Data\\languages\\English\\a.txt"},
        {"Data\\Languages", "German", false, "Data\\Languages"},
    };
    for (const auto& c : cases)
    {
        CString text(c.text);
        EXPECT_EQ(kernel.SelectLanguage(text, c.language), c.changed) << c.text;
        // The text is compared in the false cases too, which shows that it then stays as it was.
        EXPECT_STREQ(text.GetText(), c.result) << c.text;
    }
}
