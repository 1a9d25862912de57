// Reading settings files: the line syntax, the load flags and the strict load.
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_parser.h"
#include "script/zp_values.h"
#include "settings_support.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Variables some cases expect to exist before the file is read.
void RegisterFixtures(ZP_COMPILER& compiler)
{
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    RegisterGlobalVariable(table, "existingInt", 1, nullptr, 1, 0, 0);
    // The start values differ from what the cases write, so a variable left alone can be told from
    // one that was set.
    GetGlobalVariable(table, "existingInt")->SetInt(7);
    RegisterGlobalVariable(table, "existingFloat", 2, nullptr, 1, 0, 0);
    GetGlobalVariable(table, "existingFloat")->SetFloat(1.5f);
    RegisterGlobalVariable(table, "boundInt", 11, nullptr, 1, 0, 0);
    // The sixth argument marks the variable as user-settable. This is what lets the strict load
    // change userInt while it refuses existingInt.
    RegisterGlobalVariable(table, "userInt", 1, nullptr, 1, 1, 0);
    GetGlobalVariable(table, "userInt")->SetInt(3);
}

} // namespace

// A line is a class, a name, "=" and a value; the ";" may be missing, so "int a = 5 int b = 6"
// sets both. Values are converted to the class of the variable: 2.75 gives 2 in an int, and 3
// gives 3.000000 in a float. A minus before a string is dropped, and 'it''s' ends at its second
// quote. A name is registered even when no usable value follows, so "int t = false;" leaves t at
// 0.
TEST(SettingsFile, LineSyntaxCases)
{
    const struct
    {
        const char* text;
        // Bits: 1 marks each variable read as user-settable, 2 marks it for saving, 4 makes the
        // load strict, and 8 logs the variable with the value it holds afterwards, even when the
        // line did not change it.
        int32_t flags;
        const char* variable;
        const char* value; // "<none>" when the variable must not exist
        const char* logged; // a piece of the log, or "" for no line at all
    } cases[] = {
        {"int a = 5;", 0, "a", "5", ""},
        {"int a = 5", 0, "a", "5", ""},
        {"int a = 5 int b = 6", 0, "b", "6", ""},
        {"int a = -5;", 0, "a", "-5", ""},
        {"float f = -2.5;", 0, "f", "-2.500000", ""},
        {"float f = 3;", 0, "f", "3.000000", ""},
        {"int a = 2.75;", 0, "a", "2", ""},
        {"string s = -\"x\";", 0, "s", "x", ""},
        {"string s = 'it''s';", 0, "s", "it", ""},
        {"string s = 'say \"hi\"';", 0, "s", "say \"hi\"", ""},
        // A minus before a non-value negates what the variable holds.
        {"int existingInt = - ;", 0, "existingInt", "-7", ""},
        {"float existingFloat = -;", 0, "existingFloat", "-1.500000", ""},
        // true and false are keywords of the compiler's parser, not values.
        {"int existingInt = true;", 0, "existingInt", "7", ""},
        {"int t = false;", 0, "t", "0", ""},
        // A token other than "=" after the name leaves the value alone.
        {"int existingInt 9;", 0, "existingInt", "7", ""},
        {"int plain = 0x10;", 0, "plain", "0", ""},
        {"int boundInt = 0x10;", 0, "boundInt", "16", ""},
        {"#define WIDTH 1024\nint w = WIDTH;", 0, "w", "1024", ""},
        {"// int c = 1;\n/* int c = 2; */ int d = 3;", 0, "c", "<none>", ""},
        // Unknown and wrongly cased class names are skipped silently.
        {"bogus q = 5;", 0, "q", "<none>", ""},
        {"Int q = 5;", 0, "q", "<none>", ""},
        // Only a word names a variable.
        {"int = 5;", 0, "", "<none>", ""},
        {"int", 0, "", "<none>", ""},
        {"int 5 int r = 1;", 0, "r", "1", ""},
        {"int existingFloat = 4;", 0, "existingFloat", "1.500000", "[EE] invalid profile data\r\n"},
        {"int logged = 12;", 8, "logged", "12", "[  ] @FILE@ : logged=12\r\n"},
        {"int existingInt 9;", 8, "existingInt", "7", "[  ] @FILE@ : existingInt=7\r\n"},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        // A new compiler for each case, since names such as a and q come back and a variable left
        // from an earlier case would change the result.
        ZP_COMPILER compiler;
        RegisterFixtures(compiler);
        std::string path = dir.File("case.ini");
        // Opened after the fixtures are registered, so the exact comparison below covers the load
        // alone.
        LogCapture log;
        // Odd lines are skipped or logged, but they do not make the load fail.
        ASSERT_TRUE(LoadSettingsText(compiler, dir, c.text, c.flags, "case.ini")) << c.text;
        EXPECT_EQ(VariableText(compiler, c.variable), c.value) << c.text;
        std::string expected = c.logged;
        // The path lies in a temporary folder and is known only at run time, so the table holds a
        // 6-character mark that is replaced here.
        size_t at = expected.find("@FILE@");
        if (at != std::string::npos)
            expected.replace(at, 6, path);
        EXPECT_EQ(log.Text(), expected) << c.text;
        // A line without a name, such as "int = 5;", must not register a variable under an empty
        // one.
        EXPECT_EQ(GetGlobalVariable(&compiler.GetGlobals(), ""), nullptr) << c.text;
    }
}

TEST(SettingsFile, LoadFlagsMarkVariablesEvenOnTypeMismatch)
{
    TempDir dir;
    ZP_COMPILER compiler;
    RegisterFixtures(compiler);
    LogCapture log;
    // Flags 3 are 1 and 2 together, so both marks are expected on both variables.
    LoadSettingsText(compiler, dir, "int a = 1;\nint existingFloat = 2;\n", 3);
    EXPECT_TRUE(log.Contains("[EE] invalid profile data"));
    ZP_SCRIPT_VALUE* mismatched = GetGlobalVariable(&compiler.GetGlobals(), "existingFloat");
    // The marks are set although the value was refused: the int line does not fit the float, which
    // keeps its 1.5.
    EXPECT_EQ(mismatched->userSettable, 1);
    EXPECT_EQ(mismatched->save, 1);
    EXPECT_FLOAT_EQ(mismatched->GetFloat(), 1.5f);
    ZP_SCRIPT_VALUE* created = GetGlobalVariable(&compiler.GetGlobals(), "a");
    EXPECT_EQ(created->userSettable, 1);
    EXPECT_EQ(created->save, 1);
    // Flag 1 alone marks user-settable, not saved.
    LoadSettingsText(compiler, dir, "int m = 1;", 1, "mutable.ini");
    EXPECT_EQ(GetGlobalVariable(&compiler.GetGlobals(), "m")->userSettable, 1);
    EXPECT_EQ(GetGlobalVariable(&compiler.GetGlobals(), "m")->save, 0);
    // A file loaded without flags changes no marks.
    LoadSettingsText(compiler, dir, "int existingInt = 1;", 0, "system.ini");
    EXPECT_EQ(GetGlobalVariable(&compiler.GetGlobals(), "existingInt")->userSettable, 0);
}

TEST(SettingsFile, StrictLoadRefusesAllButUserSettableAndLoadCounters)
{
    TempDir dir;
    ZP_COMPILER compiler;
    RegisterFixtures(compiler);
    LogCapture log;
    // Three kinds of names meet the strict load: userInt is already user-settable, existingInt
    // exists without that mark, and the others are new. Of the new ones only the name starting
    // with lResCounter_ gets in.
    LoadSettingsText(compiler, dir,
                     "int userInt = 30;\n"
                     "int existingInt = 70;\n"
                     "int newName = 1;\n"
                     "int lResCounter_Arena01 = 4;\n"
                     "int lrescounter_lower = 5;\n",
                     4 | 2 | 8);
    EXPECT_EQ(VariableText(compiler, "userInt"), "30");
    EXPECT_EQ(VariableText(compiler, "existingInt"), "7");
    EXPECT_EQ(VariableText(compiler, "newName"), "<none>");
    EXPECT_EQ(VariableText(compiler, "lResCounter_Arena01"), "4");
    // The prefix is case-sensitive.
    EXPECT_EQ(VariableText(compiler, "lrescounter_lower"), "<none>");
    ZP_SCRIPT_VALUE* counter = GetGlobalVariable(&compiler.GetGlobals(), "lResCounter_Arena01");
    // Flag 1 is not among the flags, yet the counter becomes user-settable, so a later strict load
    // will take it again.
    EXPECT_EQ(counter->userSettable, 1);
    EXPECT_EQ(counter->save, 1);
    // Searched for and not compared as a whole, because flag 8 puts the accepted variables into
    // the same log.
    EXPECT_TRUE(log.Contains("[EE] invalid user profile data existingInt\r\n"));
    EXPECT_TRUE(log.Contains("[EE] invalid user profile data newName\r\n"));
    EXPECT_TRUE(log.Contains("[EE] invalid user profile data lrescounter_lower\r\n"));
    // Refused lines change no marks either.
    EXPECT_EQ(GetGlobalVariable(&compiler.GetGlobals(), "existingInt")->save, 0);
}

TEST(SettingsFile, MissingFileIsProfileAbsent)
{
    TempDir dir;
    ZP_COMPILER compiler;
    LogCapture log;
    EXPECT_FALSE(compiler.LoadVariables(dir.File("none.ini").c_str(), 0));
    EXPECT_TRUE(log.Contains("[EE] profile absent\r\n"));
    EXPECT_FALSE(compiler.LoadVariables(nullptr, 0));
    // Neither failed call registered anything, and a new compiler starts without globals.
    EXPECT_EQ(compiler.GetGlobals().GetCount(), 0);
}

TEST(SettingsFile, BrokenTextsEndTheLoadWithoutHarm)
{
    const char* texts[] = {
        "int a = \"unterminated",
        "int a = 1; /* unterminated comment",
        "\xEF\xBB\xBF",
        "",
        "int a = @",
        "= = = ; ; int",
        "string s = '",
    };
    for (const char* text : texts)
    {
        TempDir dir;
        ZP_COMPILER compiler;
        LogCapture log;
        // A text that breaks off still counts as loaded; only a file that cannot be read returns
        // false.
        EXPECT_TRUE(LoadSettingsText(compiler, dir, text, 0)) << text;
        // None of the texts has more than one class followed by a name, so at most one variable
        // can appear.
        EXPECT_LE(compiler.GetGlobals().GetCount(), 1) << text;
    }
}

TEST(SettingsFile, ClassesWithoutStorageAreRejected)
{
    // void, ref, ptr and entityid make no value a settings file can hold (a
    // bound string without storage, no value at all, an empty record, a
    // pointer); neither does a declared class without members.
    TempDir dir;
    ZP_COMPILER compiler;
    compiler.DefineClass("Empty");
    int32_t vec = compiler.DefineClass("Vec");
    // AddClassMember returns the member's index, which SetClassMember needs to give it a type.
    // With this one int member Vec has something to store, unlike Empty.
    compiler.SetClassMember(vec, compiler.AddClassMember(vec, "x"), SCRIPT_CLASS_INT, 1);
    LogCapture log;
    LoadSettingsText(compiler, dir,
                     "void v = 1;\n"
                     "ref r = \"text\";\n"
                     "ptr p = 2;\n"
                     "entityid e = 3;\n"
                     "Empty m = 4;\n"
                     "Vec k = 5;\n",
                     3);
    for (const char* name : {"v", "r", "p", "e", "m"})
        EXPECT_EQ(VariableText(compiler, name), "<none>") << name;
    // The exact comparison also shows that the line for k is accepted without a message, though
    // its 5 is not stored.
    EXPECT_EQ(log.Text(), "[EE] invalid profile data type void: v\r\n"
                          "[EE] invalid profile data type ref: r\r\n"
                          "[EE] invalid profile data type ptr: p\r\n"
                          "[EE] invalid profile data type entityid: e\r\n"
                          "[EE] invalid profile data type Empty: m\r\n");
    // A record with members is created; the value has no text form and is
    // left as it is.
    ZP_SCRIPT_VALUE* record = GetGlobalVariable(&compiler.GetGlobals(), "k");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Kind(), SVT_COMPLEX);
    // A member is reached by its dotted name. It still holds 0, not the 5 from the file.
    EXPECT_EQ(GetGlobalVariable(&compiler.GetGlobals(), "k.x")->GetInt(), 0);
    // Every variable is marked for saving, and the save writes only what it can.
    EXPECT_TRUE(compiler.SaveVariables(dir.File("out.ini").c_str()));
    // Only the title line is written: k carries the save mark from flag 2, but a record has no
    // text form to save.
    EXPECT_EQ(ReadWholeFile(dir.File("out.ini")), "// Personal Options\r\n");
}

TEST(SettingsFile, SampleSettingsFilesLoadInTheKernelsOrderWithoutErrors)
{
    ZP_COMPILER compiler;
    LogCapture log;
    // The order matters. language.ini is loaded strictly, so the names it sets must have been made
    // user-settable by a file before it, here through flag 1 of user.ini or mutable.ini.
    const struct
    {
        const char* file;
        int32_t flags;
    } files[] = {
        {"user.ini", 3},
        {"system.ini", 0},
        {"mutable.ini", 1},
        {"language.ini", 4},
    };
    for (const auto& f : files)
    {
        std::string path = SourceDir() + "/data/System/" + f.file;
        EXPECT_TRUE(compiler.LoadVariables(path.c_str(), f.flags)) << f.file;
    }
    // A strict load logs an error for each name it refuses, so a log without errors also means
    // that every line of language.ini was accepted.
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    EXPECT_GT(compiler.GetGlobals().GetCount(), 0);
    // The language file may only set what the user's file made settable.
    ZP_SCRIPT_VALUE* language = GetGlobalVariable(&compiler.GetGlobals(), "sLanguage");
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(language->userSettable, 1);
    // user.ini is the only one of these files loaded with flag 2.
    EXPECT_EQ(language->save, 1);
}

TEST(SettingsFile, CompilersParserKnowsTheLanguageKeywords)
{
    ZP_COMPILER compiler;
    ZP_PARSER& parser = compiler.GetParser();
    // The preprocessor is on, which is why a "#define" also works inside a settings file.
    EXPECT_TRUE(parser.HasPreprocessor());
    // The last entry is the opposite case: a class name such as int is no keyword and reaches the
    // compiler as a plain word, so it has no token name and FindKeyword gives -1.
    const struct
    {
        const char* word;
        int32_t id;
        const char* tokenName;
    } cases[] = {
        {"class", 50, "CLASS"},          {"TRUE", 72, "TRUE_CONST"},      {"false", 73, "FALSE_CONST"},
        {"call", 74, "CALL"},            {"Return", 80, "RETURN"},        {"if", 87, "IF_BLOCK"},
        {"else", 88, "ELSE_BLOCK"},      {"while", 90, "WHILE_BLOCK"},    {"for", 91, "FOR_BLOCK"},
        {"break", 92, "BREAK_COMMAND"},  {"continue", 93, "CONTINUE_COMMAND"},
        {"switch", 94, "SWITCH_COMMAND"}, {"case", 95, "CASE_COMMAND"},   {"int", UNKNOWN, nullptr},
    };
    for (const auto& c : cases)
    {
        parser.SetText(c.word, -1);
        EXPECT_EQ(parser.GetToken(), c.id) << c.word;
        int32_t index = parser.FindKeyword(c.word);
        if (c.tokenName)
        {
            // Has to stop the test here: as an unsigned index, -1 would become 4294967295 in the
            // call below.
            ASSERT_GE(index, 0) << c.word;
            EXPECT_STREQ(parser.GetKeyword(uint32_t(index)).tokenName, c.tokenName);
        }
        else
            EXPECT_EQ(index, -1) << c.word;
    }
    parser.SetText(nullptr, 0);
}
