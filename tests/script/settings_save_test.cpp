// Writing the user's settings and reading them back.
#include "script/zp_compiler.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "settings_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// The expander is a plain function without a context argument, so the folder has to reach it
// through a variable at namespace scope.
std::string g_expanderFolder;

// Stands in for the kernel's expansion of "$(UserFolder)".
void ExpandUserFolder(CString& out, const char* name)
{
    std::string text = name;
    const std::string reference = "$(UserFolder)";
    size_t at = text.find(reference);
    if (at != std::string::npos)
        text.replace(at, reference.size(), g_expanderFolder);
    out = text.c_str();
}

// Installs the expander for the length of a scope. A failed ASSERT returns from the test early,
// and the destructor still removes the hook then.
class ScopedExpander
{
public:
    explicit ScopedExpander(const std::string& folder)
    {
        // The folder is stored before the hook is installed, so the hook cannot run with an old
        // folder.
        g_expanderFolder = folder;
        SetSettingsNameExpander(ExpandUserFolder);
    }
    // The hook is reset to null and not to an earlier expander, so two of these objects must not
    // be nested.
    ~ScopedExpander() { SetSettingsNameExpander(nullptr); }
};

} // namespace

TEST(SettingsSave, WritesMarkedVariablesInTableOrderWithCrLf)
{
    TempDir dir;
    ZP_COMPILER compiler;
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    int32_t width = 1280;
    float gamma = 0.5f;
    CString language("English");
    RegisterGlobalVariable(table, "gScreenSizeX", 11, &width, 1, 1, 1);
    // User settable alone is not enough to be written: this one has the first flag and lacks the
    // save flag. sEmpty below is the reverse case and is written.
    RegisterGlobalVariable(table, "NotSaved", 1, nullptr, 1, 1, 0);
    RegisterGlobalVariable(table, "fGamma", 10, &gamma, 1, 1, 1);
    RegisterGlobalVariable(table, "sLanguage", 4, &language, 1, 1, 1);
    RegisterGlobalVariable(table, "sEmpty", 3, nullptr, 1, 0, 1);
    RegisterGlobalVariable(table, "iNegative", 1, nullptr, 1, 0, 1);
    GetGlobalVariable(table, "iNegative")->SetInt(-12);
    // Kinds the format cannot hold are not written.
    RegisterGlobalVariable(table, "pointer", 6, nullptr, 1, 0, 1);
    RegisterGlobalVariable(table, "handle", 7, nullptr, 1, 0, 1);
    RegisterGlobalVariable(table, "array", 1, nullptr, 3, 0, 1);
    // The class gets a real member, so the record is left out for its kind and not for being
    // empty.
    int32_t vec = compiler.DefineClass("Vec");
    compiler.SetClassMember(vec, compiler.AddClassMember(vec, "x"), SCRIPT_CLASS_INT, 1);
    RegisterGlobalVariable(table, "record", vec, nullptr, 1, 0, 1);

    std::string path = dir.File("user.ini");
    ASSERT_TRUE(compiler.SaveVariables(path.c_str()));
    // The whole file is compared, which fixes the header line, the order of registration, the six
    // decimals and the CR LF ends. Bound and unbound variables look alike in it.
    EXPECT_EQ(ReadWholeFile(path), "// Personal Options\r\n"
                                   "int gScreenSizeX = 1280;\r\n"
                                   "float fGamma = 0.500000;\r\n"
                                   "string sLanguage = \"English\";\r\n"
                                   "string sEmpty = \"\";\r\n"
                                   "int iNegative = -12;\r\n");
    // The save writes to a temporary name beside the target, and that file must be gone after a
    // success.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(SettingsSave, SavedFileReadsBackToTheSameValues)
{
    TempDir dir;
    const std::string quoted = "say \"hello\" twice";
    const std::string longText(2000, 'z');
    {
        ZP_COMPILER writer;
        ZP_GLOBAL_VARIABLES* table = &writer.GetGlobals();
        RegisterGlobalVariable(table, "i", 1, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "f", 2, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "s", 3, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "q", 3, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "apostrophe", 3, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "multiline", 3, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "long", 3, nullptr, 1, 1, 1);
        // The lowest int is written as a subtraction because 2147483648 does not fit an int, so
        // negating that literal would not have type int.
        GetGlobalVariable(table, "i")->SetInt(-2147483647 - 1);
        // -0.125 is exact in binary and fits into six decimals, so nothing is lost on the way
        // through the text.
        GetGlobalVariable(table, "f")->SetFloat(-0.125f);
        // Backslashes, a semicolon and a double slash have to stay plain text inside the quotes.
        GetGlobalVariable(table, "s")->SetFromText("Maps\\My Map; // not a comment");
        GetGlobalVariable(table, "q")->SetFromText(quoted.c_str());
        GetGlobalVariable(table, "apostrophe")->SetFromText("it's");
        GetGlobalVariable(table, "multiline")->SetFromText("one\r\ntwo");
        GetGlobalVariable(table, "long")->SetFromText(longText.c_str());
        ASSERT_TRUE(writer.SaveVariables(dir.File("user.ini").c_str()));
    }
    std::string written = ReadWholeFile(dir.File("user.ini"));
    // The text decides the quotes: one holding double quotes is put between single ones, and one
    // holding an apostrophe keeps the double ones.
    EXPECT_NE(written.find("string q = 'say \"hello\" twice';\r\n"), std::string::npos) << written;
    EXPECT_NE(written.find("string apostrophe = \"it's\";\r\n"), std::string::npos) << written;

    ZP_COMPILER reader;
    LogCapture log;
    // The reader starts without any of these variables, so the file's own type words must create
    // them.
    ASSERT_TRUE(reader.LoadVariables(dir.File("user.ini").c_str(), 0));
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(VariableText(reader, "i"), "-2147483648");
    EXPECT_EQ(VariableText(reader, "f"), "-0.125000");
    EXPECT_EQ(VariableText(reader, "s"), "Maps\\My Map; // not a comment");
    EXPECT_EQ(VariableText(reader, "q"), quoted);
    EXPECT_EQ(VariableText(reader, "apostrophe"), "it's");
    EXPECT_EQ(VariableText(reader, "multiline"), "one\r\ntwo");
    EXPECT_EQ(VariableText(reader, "long"), longText);
}

TEST(SettingsSave, UserFileRoundTripThroughTheStrictLoad)
{
    // The kernel's cycle: the system file marks what the user may change and
    // what is saved; the user's own file is read strictly and written back.
    TempDir dir;
    // Declared after the folder, so it is destroyed first and the hook is gone before the folder
    // is.
    ScopedExpander expander(dir.Path());
    dir.Write("system/user.ini", "int gFullScreen = 0;\r\nstring sLanguage = \"English\";\r\n");
    {
        ZP_COMPILER compiler;
        ASSERT_TRUE(compiler.LoadVariables(dir.File("system/user.ini").c_str(), 3));
        // The user's file read next doesn't mention gFullScreen, so this 1 must survive that load
        // and reach the saved file.
        GetGlobalVariable(&compiler.GetGlobals(), "gFullScreen")->SetInt(1);
        // The system file doesn't know this variable. The load with 14 adds it, and the save must
        // keep it.
        dir.Write("user.ini", "int lResCounter_World = 3;\r\n");
        ASSERT_TRUE(compiler.LoadVariables(dir.File("user.ini").c_str(), 14));
        // The save expands the name itself; the reader leaves that to the
        // file service.
        ASSERT_TRUE(compiler.SaveVariables("$(UserFolder)\\user.ini"));
    }
    // The variables of the system file come first in the output, and the one added by the user's
    // file follows, as the table is written in order.
    EXPECT_EQ(ReadWholeFile(dir.File("user.ini")), "// Personal Options\r\n"
                                                   "int gFullScreen = 1;\r\n"
                                                   "string sLanguage = \"English\";\r\n"
                                                   "int lResCounter_World = 3;\r\n");
    ZP_COMPILER next;
    LogCapture log;
    // The order of the two loads matters: the system file sets gFullScreen to 0, and the user's
    // file then replaces it with 1.
    ASSERT_TRUE(next.LoadVariables(dir.File("system/user.ini").c_str(), 3));
    ASSERT_TRUE(next.LoadVariables(dir.File("user.ini").c_str(), 14));
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
    EXPECT_EQ(VariableText(next, "gFullScreen"), "1");
    EXPECT_EQ(VariableText(next, "lResCounter_World"), "3");
}

TEST(SettingsSave, FailedSaveKeepsTheOldFile)
{
    TempDir dir;
    ZP_COMPILER compiler;
    RegisterGlobalVariable(&compiler.GetGlobals(), "x", 1, nullptr, 1, 0, 1);
    std::string path = dir.Write("user.ini", "int x = 5;\r\n");
    // The temporary name is taken by a folder, so nothing can be written.
    std::filesystem::create_directory(path + ".tmp");
    EXPECT_FALSE(compiler.SaveVariables(path.c_str()));
    // The text goes to the temporary name first, so failing there leaves the old file as it was.
    EXPECT_EQ(ReadWholeFile(path), "int x = 5;\r\n");
    // A missing folder is not created; the save fails instead.
    EXPECT_FALSE(compiler.SaveVariables(dir.File("missing/folder/user.ini").c_str()));
    EXPECT_FALSE(compiler.SaveVariables(nullptr));
}

TEST(SettingsSave, BoundCodesRegisteredWithoutStorageSaveTheirOwnValue)
{
    TempDir dir;
    ZP_COMPILER compiler;
    ZP_GLOBAL_VARIABLES* table = &compiler.GetGlobals();
    // These codes normally come with the address of a C++ variable. With null the value has to
    // keep its own storage, and loading and saving must work just the same.
    RegisterGlobalVariable(table, "sUnbound", 4, nullptr, 1, 0, 1);
    RegisterGlobalVariable(table, "fUnbound", 10, nullptr, 1, 0, 1);
    RegisterGlobalVariable(table, "iUnbound", 11, nullptr, 1, 0, 1);
    // The three statements share one line because the semicolon ends a statement, not the line
    // break. 0x20 is 2 * 16 = 32 and is saved in decimal.
    LoadSettingsText(compiler, dir, "string sUnbound = \"text\"; float fUnbound = 2.5; int iUnbound = 0x20;", 0);
    ASSERT_TRUE(compiler.SaveVariables(dir.File("user.ini").c_str()));
    EXPECT_EQ(ReadWholeFile(dir.File("user.ini")), "// Personal Options\r\n"
                                                   "string sUnbound = \"text\";\r\n"
                                                   "float fUnbound = 2.500000;\r\n"
                                                   "int iUnbound = 32;\r\n");
}

TEST(SettingsSave, TextThatReadsAsADirectiveIsLeftOutAndTheRestSurvives)
{
    TempDir dir;
    std::string path = dir.File("user.ini");
    {
        ZP_COMPILER writer;
        ZP_GLOBAL_VARIABLES* table = &writer.GetGlobals();
        RegisterGlobalVariable(table, "sBefore", 3, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "sInclude", 3, nullptr, 1, 1, 1);
        RegisterGlobalVariable(table, "sDefine", 3, nullptr, 1, 1, 1);
        // Registered last so that it is written after the texts left out, which shows that the
        // save carries on behind them.
        RegisterGlobalVariable(table, "iAfter", 1, nullptr, 1, 1, 1);
        GetGlobalVariable(table, "sBefore")->SetFromText("kept");
        GetGlobalVariable(table, "sInclude")->SetFromText("my #include x");
        // The text names iAfter on purpose: read as a directive, it could change the line that
        // follows.
        GetGlobalVariable(table, "sDefine")->SetFromText("#define iAfter 5");
        GetGlobalVariable(table, "iAfter")->SetInt(42);
        // Leaving a variable out does not count as a failed save.
        ASSERT_TRUE(writer.SaveVariables(path.c_str()));
    }
    std::string saved = ReadWholeFile(path);
    EXPECT_EQ(saved.find("#include"), std::string::npos);
    EXPECT_EQ(saved.find("#define"), std::string::npos);

    ZP_COMPILER reader;
    ZP_GLOBAL_VARIABLES* table = &reader.GetGlobals();
    EXPECT_TRUE(reader.LoadVariables(path.c_str(), 0));
    // The reader registers nothing itself, so a variable found here must have come from the file.
    ASSERT_NE(GetGlobalVariable(table, "sBefore"), nullptr);
    EXPECT_STREQ(GetScriptText(*GetGlobalVariable(table, "sBefore")), "kept");
    ASSERT_NE(GetGlobalVariable(table, "iAfter"), nullptr);
    EXPECT_EQ(GetGlobalVariable(table, "iAfter")->GetInt(), 42);
}
