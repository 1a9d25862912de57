/*
 * Checks how Init loads the settings files and how Shutdown writes the user's own file back. Each
 * test writes files into a temporary program folder, makes it the working folder and calls Init,
 * then looks at the variables, their flags and the log. The program's files are found under
 * System, while the user's file lies in the user folder and is loaded after them. That file
 * outlives a kernel, so tests that depend on its contents write or remove it first.
 */
#include "platform/win32/path_resolver.h"
#include "script/zp_global_variables.h"
#include "script/zp_values.h"
#include "support/temp_dir.h"

#include "kernel/cpu_test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace kernel_test;

namespace {


class SettingsFilesTest : public KernelTest
{
protected:
    std::string UserFile() { return ResolvePath(std::string(kernel.GetUserFolder()) + "\\user.ini"); }
    ZP_SCRIPT_VALUE* Value(const char* name) { return GetGlobalVariable(&compiler.GetGlobals(), name); }
    // The player's own settings file holds these bytes and no earlier copy
    // of it is kept; the path such a copy would take.
    std::string WriteUserFile(const std::string& bytes)
    {
        // ASSERT macros cannot be used here, since they return without a value and this method
        // returns a string. The failure is reported with EXPECT and the writing is skipped.
        FILE* f = fopen(UserFile().c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f)
        {
            fwrite(bytes.data(), 1, bytes.size(), f);
            fclose(f);
        }
        std::string kept = UserFile() + ".bad";
        // With an old copy gone, a file found at this path later was made by the Init under test.
        unlink(kept.c_str());
        return kept;
    }

    TempDir program;
};

} // namespace

TEST_F(SettingsFilesTest, FilesLoadInTheirOrderWithTheirFlags)
{
    program.Write("System/user.ini", "int uA = 1; int uB = 2; string uS = \"x\";\n");
    program.Write("System/system.ini", "int sA = 10; int uB = 20; int gScreenSizeX = 800;\n"
                                       "float fTimeScale = 0.5; float fGlobalTimeScale = 3.0;\n");
    program.Write("System/mutable.ini", "int mA = 5;\n");
    // Both names were set before this file is read. The value 11 for sA is refused, and mA can
    // still be changed by the user's file.
    program.Write("System/language.ini", "int sA = 11; int mA = 6;\n");
    std::string userFile = UserFile();
    {
        FILE* f = fopen(userFile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("int uA = 100; int sA = 99; int mA = 7; int gScreenSizeX = 640; int lResCounter_Map = 3;\n", f);
        fclose(f);
    }
    WorkingFolder inProgram(program.Path());
    ASSERT_TRUE(inProgram.Ok());
    // The width in use comes from the desktop: gScreenSizeX ends at 1920, although system.ini says
    // 800 and the user's file asks for 640.
    ScopedValue<int32_t> width(g_desktopWidth, 1920);
    ScopedValue<int32_t> height(g_desktopHeight, 1080);
    CDynamicArray<CString> extra;
    extra.Add(CString("item"));
    ASSERT_TRUE(kernel.Init(&extra));

    const struct
    {
        const char* name;
        int32_t value;
        uint8_t userSettable;
        uint8_t save;
    } expected[] = {
        {"uA", 100, 1, 1},  // user's own file wins over the system's user.ini
        {"uB", 20, 1, 1},   // system.ini comes after user.ini
        {"sA", 10, 0, 0},   // strict loads refuse what is not user-settable
        {"mA", 7, 1, 1},    // mutable: changeable, saved once the user's file names it
        {"gScreenSizeX", 1920, 0, 0},
        {"lResCounter_Map", 3, 1, 1},
    };
    // For example, mA is 5 in mutable.ini and 7 in the user's file, which wins because mA may be
    // changed. The variable sA is 10 in system.ini, and the user's 99 is refused with an error in
    // the log.
    for (const auto& e : expected)
    {
        ZP_SCRIPT_VALUE* value = Value(e.name);
        ASSERT_NE(value, nullptr) << e.name;
        EXPECT_EQ(value->GetInt(), e.value) << e.name;
        EXPECT_EQ(value->userSettable, e.userSettable) << e.name;
        EXPECT_EQ(value->save, e.save) << e.name;
    }
    EXPECT_STREQ(kernel.GetStringVar("uS", nullptr), "x");
    EXPECT_TRUE(log.Contains("[EE] invalid user profile data sA\r\n"));
    EXPECT_TRUE(log.Contains(" : uA=100\r\n")) << log.Text();
    EXPECT_TRUE(log.Contains("[EE] invalid user profile data gScreenSizeX\r\n"));

    bool found = false;
    // No file names this variable, so Init itself must have created it, without the error for
    // reserved names.
    kernel.GetIntVar("gOpaqueColorKey", &found);
    EXPECT_TRUE(found);
    EXPECT_FALSE(log.Contains("System reserved variable name used"));
    EXPECT_STREQ(kernel.GetStartEntity(), "GMMRVCORE");
    EXPECT_FLOAT_EQ(kernel.GetTimeScale(), 0.5f);
    ASSERT_EQ(kernel.GetExtraItems().GetCount(), 1u);
    EXPECT_STREQ(kernel.GetExtraItems()[0].GetText(), "item");
}

TEST_F(SettingsFilesTest, MissingFilesAreReportedAndTheKernelGoesOn)
{
    WorkingFolder inProgram(program.Path());
    ASSERT_TRUE(inProgram.Ok());
    unlink(UserFile().c_str());
    // Init succeeds without any settings file. The start entity and a time scale of 1 then come
    // from defaults.
    ASSERT_TRUE(kernel.Init(nullptr));
    EXPECT_TRUE(log.Contains("[EE] profile absent\r\n"));
    EXPECT_STREQ(kernel.GetStartEntity(), "GMMRVCORE");
    EXPECT_FLOAT_EQ(kernel.GetTimeScale(), 1.0f);
}

TEST_F(SettingsFilesTest, ASettingsFileMayNotTakeTheReservedColourKey)
{
    program.Write("System/system.ini", "int gOpaqueColorKey = 5;\n");
    WorkingFolder inProgram(program.Path());
    ASSERT_TRUE(inProgram.Ok());
    kernel.Init(nullptr);
    EXPECT_TRUE(log.Contains("[EE] System reserved variable name used: 'gOpaqueColorKey'\r\n"));
}

TEST_F(SettingsFilesTest, ShutdownSavesTheUsersSettingsUnlessTheFileWasDeleted)
{
    program.Write("System/user.ini", "int uA = 4; string uS = \"text\";\n");
    WorkingFolder inProgram(program.Path());
    ASSERT_TRUE(inProgram.Ok());
    unlink(UserFile().c_str());
    kernel.Init(nullptr);
    kernel.SetIntVar("uA", 9);
    kernel.Shutdown();
    std::string saved = ReadWholeFile(UserFile());
    // The new value of uA is written, in the file's own form with a header line and CR LF endings.
    EXPECT_EQ(saved, "// Personal Options\r\nint uA = 9;\r\nstring uS = \"text\";\r\n");

    {
        // Order matters here: otherCompiler must outlive the kernel that is given its address, and
        // useOther is destroyed before the kernel it refers to.
        ZP_COMPILER otherCompiler;
        ZP_CPU other(&otherCompiler);
        ScopedGlobal<ZP_CPU> useOther(g_kernel, &other);
        other.Init(nullptr);
        // 9 and not 4 shows that the saved file was loaded over System/user.ini.
        EXPECT_EQ(other.GetIntVar("uA", nullptr), 9);
        DeleteUserSettingsFile();
        EXPECT_EQ(ReadWholeFile(UserFile()), "");
        // Shutdown would normally write the file again. After DeleteUserSettingsFile it must not,
        // or the deleted settings would return.
        other.Shutdown();
        EXPECT_NE(access(UserFile().c_str(), F_OK), 0);
    }
}

TEST_F(SettingsFilesTest, AUserFileWithANulByteKeepsItsLaterSettingsAndACopy)
{
    program.Write("System/user.ini", "int uA = 1; int uB = 2; int uC = 3;\n");
    // The length is given because the text holds a NUL, at which a plain C string would end after
    // 20 bytes. The three lines have 14, 15 and 14 bytes, 43 in all.
    const std::string damaged("int uA = 10;\r\nint uB\0 = 20;\r\nint uC = 30;\r\n", 43);
    std::string kept = WriteUserFile(damaged);
    WorkingFolder inProgram(program.Path());
    ASSERT_TRUE(inProgram.Ok());
    ASSERT_TRUE(kernel.Init(nullptr));
    // Skipping the NUL leaves "int uB = 20;", so neither this setting nor the line after it is
    // lost.
    EXPECT_EQ(kernel.GetIntVar("uB", nullptr), 20);
    EXPECT_EQ(kernel.GetIntVar("uC", nullptr), 30);
    EXPECT_TRUE(log.Contains("(2) : NUL byte skipped\r\n")) << log.Text();
    EXPECT_TRUE(log.Contains("user.ini could not be read whole: kept as user.ini.bad\r\n")) << log.Text();
    EXPECT_EQ(ReadWholeFile(kept), damaged);

    kernel.Shutdown();
    EXPECT_EQ(ReadWholeFile(UserFile()), "// Personal Options\r\nint uA = 10;\r\nint uB = 20;\r\nint uC = 30;\r\n");
    // Shutdown rewrites the user's file without the NUL, while the copy keeps the damaged bytes as
    // they were.
    EXPECT_EQ(ReadWholeFile(kept), damaged);
}

TEST_F(SettingsFilesTest, AWholeUserFileLeavesNoCopy)
{
    program.Write("System/user.ini", "int uA = 1;\n");
    std::string kept = WriteUserFile("int uA = 10;\r\n");
    WorkingFolder inProgram(program.Path());
    ASSERT_TRUE(inProgram.Ok());
    ASSERT_TRUE(kernel.Init(nullptr));
    EXPECT_EQ(kernel.GetIntVar("uA", nullptr), 10);
    EXPECT_FALSE(log.Contains("user.ini.bad")) << log.Text();
    EXPECT_NE(access(kept.c_str(), F_OK), 0);
}
