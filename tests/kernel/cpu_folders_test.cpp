/*
 * Starts real kernels against a temporary home folder and checks the folders they create, the
 * variables that name them and the lines they write to run.log. The kernel takes its folders from
 * the environment when it is constructed, so the fixture sets HOME before a test builds one. The
 * log tests build the kernel in an inner block and read the file after it has been destroyed. The
 * fixture detaches the log file at the end, since its folder is about to disappear.
 */
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_compiler.h"
#include "support/temp_dir.h"

#include <cstdarg>
#include <cstdlib>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace {

// Points HOME at a folder of the test's own for its scope.
class ScopedHome
{
public:
    explicit ScopedHome(const std::string& home)
    {
        const char* old = std::getenv("HOME");
        // Copied at once, because setenv may invalidate the pointer that getenv returned.
        m_previous = old ? old : "";
        setenv("HOME", home.c_str(), 1);
        // This variable would win over HOME and lead the kernel out of the test's folder.
        unsetenv("XDG_DOCUMENTS_DIR");
    }
    ~ScopedHome() { setenv("HOME", m_previous.c_str(), 1); }

private:
    std::string m_previous;
};

bool IsFolder(const std::string& path)
{
    struct stat info;
    // A path that does not exist makes stat fail and counts as no folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// PushLogContext takes a va_list, which only a variadic function can build from its arguments.
void PushContext(ZP_CPU& kernel, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    kernel.PushLogContext(format, args);
    va_end(args);
}

class FoldersTest : public ::testing::Test
{
protected:
    // The kernels of these tests named a run.log in a folder that goes.
    ~FoldersTest() override { LogSetFile(nullptr); }

    // The order of these members matters: the two below read home's path while they are built.
    // Destruction runs in reverse, so HOME is put back before the folder goes.
    TempDir home;
    ScopedHome useHome{home.Path()};
    std::string userFolder = home.Path() + "/Documents/My Games/Morvain Quorlith";
};

} // namespace

TEST_F(FoldersTest, TheKernelMakesTheUserFoldersAndNamesThem)
{
    ZP_COMPILER compiler;
    ZP_CPU kernel(&compiler);
    const std::string documents = home.Path() + "/Documents";
    // The kernel joins its folder names with backslashes, while the checks on disk further down
    // use slashes for the same folders.
    const struct
    {
        const char* variable;
        std::string value;
    } expected[] = {
        {"UserDocumentsFolder", documents},
        {"MyGamesFolder", documents + "\\My Games"},
        {"UserFolder", documents + "\\My Games\\Morvain Quorlith"},
        {"DebugFolder", documents + "\\My Games\\Morvain Quorlith\\Debug"},
    };
    for (const auto& e : expected)
    {
        const char* value = kernel.GetStringVar(e.variable, nullptr);
        ASSERT_NE(value, nullptr) << e.variable;
        EXPECT_EQ(std::string(value), e.value) << e.variable;
    }
    // Indexes 2 and 3 are the UserFolder and DebugFolder rows above.
    EXPECT_EQ(std::string(kernel.GetUserFolder()), expected[2].value);
    EXPECT_EQ(std::string(kernel.GetDebugFolder()), expected[3].value);
    EXPECT_EQ(std::string(kernel.GetSaveFolder()), expected[2].value + "\\Save");
    EXPECT_TRUE(IsFolder(userFolder));
    EXPECT_TRUE(IsFolder(userFolder + "/Debug"));
    EXPECT_TRUE(IsFolder(userFolder + "/Save"));

    const std::pair<const char*, int32_t> declared[] = {
        {"bPerfExtEnable", 0}, {"BreakWorld", 0}, {"gstdProfileDeveloper", 0}, {"InitiativeDecrement", -1}};
    for (const auto& [name, value] : declared)
    {
        // Three of the expected values are 0, so the flag is what tells a declared variable from a
        // missing one.
        bool found = false;
        EXPECT_EQ(kernel.GetIntVar(name, &found), value) << name;
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(FoldersTest, XdgDocumentsFolderWinsOverHome)
{
    TempDir documents;
    // Set just while the kernel is constructed. Removing it straight after keeps it from later
    // tests and shows that the kernel goes on using the folder it chose at the start.
    setenv("XDG_DOCUMENTS_DIR", documents.Path().c_str(), 1);
    ZP_COMPILER compiler;
    ZP_CPU kernel(&compiler);
    unsetenv("XDG_DOCUMENTS_DIR");
    EXPECT_EQ(std::string(kernel.GetUserFolder()), documents.Path() + "\\My Games\\Morvain Quorlith");
    EXPECT_TRUE(IsFolder(documents.Path() + "/My Games/Morvain Quorlith/Save"));
}

TEST_F(FoldersTest, LogLinesGoThroughTheKernelIntoRunLog)
{
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        kernel.Trace("first %d", 1);
        PushContext(kernel, "%s", "file.txt");
        PushContext(kernel, "line %d", 3);
        kernel.Error("broken");
        kernel.PopLogContext();
        kernel.Warning("w");
        kernel.PopLogContext();
        // A null format writes a fixed line naming the call and does not reach the formatter.
        kernel.Trace(nullptr);
        kernel.Error(nullptr);
    }
    EXPECT_EQ(ReadWholeFile(userFolder + "/run.log"), "[  ] first 1\r\n"
                                                      "[EE] file.txt : line 3 : broken\r\n"
                                                      "[WW] file.txt : w\r\n"
                                                      "[  ] *** ZP_CPU::Trace: format == NULL\r\n"
                                                      "[EE] *** ZP_CPU::Error: format == NULL\r\n");

    // Each kernel's run starts the file afresh.
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        kernel.Trace("second run");
    }
    // The whole file is compared, so a line left over from the first kernel would fail here.
    EXPECT_EQ(ReadWholeFile(userFolder + "/run.log"), "[  ] second run\r\n");
}

TEST_F(FoldersTest, AnOverlongContextIsCutWithAWarning)
{
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        // Well over the limit: 127 of the 300 characters are kept. The warning comes when the
        // context is pushed, ahead of the traced line, and does not carry the context itself.
        std::string name(300, 'n');
        PushContext(kernel, "%s", name.c_str());
        kernel.Trace("x");
        kernel.PopLogContext();
    }
    EXPECT_EQ(ReadWholeFile(userFolder + "/run.log"),
              "[WW] Log context cut to 127 characters.\r\n[  ] " + std::string(127, 'n') + " : x\r\n");
}

TEST_F(FoldersTest, StartUpLinesNameVersionBuildAndStartTime)
{
    {
        ZP_COMPILER compiler;
        ZP_CPU kernel(&compiler);
        // A single digit shows that the minor version is padded to two, giving 1.07 and not 1.7.
        ScopedValue<int32_t> minor(g_gameMinorVersion, 7);
        SFLogVersion();
    }
    std::string log = ReadWholeFile(userFolder + "/run.log");
    // The build text, sign and time differ between builds and runs, so their form is checked and
    // not their value. regex_match has to cover the whole log, so an extra line or another order
    // fails.
    std::regex lines("\\[  \\] Game version: 1\\.07\r\n"
                     "\\[  \\] Build: [^\r\n]+\r\n"
                     "\\[  \\] Build sign: [0-9a-f]{32}\r\n"
                     "\\[  \\] Start time : \\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d\r\n");
    EXPECT_TRUE(std::regex_match(log, lines)) << log;
    EXPECT_STREQ(GetVersionText(), "1.07");
    EXPECT_NE(std::string(GetBuildText()).find(' '), std::string::npos);
}
