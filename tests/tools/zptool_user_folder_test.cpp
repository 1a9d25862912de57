// zptool keeps out of the player's user folder: every run uses a documents
// folder of the tool's own, the one ZPTOOL_DOCUMENTS names or else one under
// the temporary folder.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

// Sets (or, with null, removes) an environment variable for its scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old)
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// A command that makes a kernel outside any session: the kernel makes the
// user folder with its Save and Debug folders.
std::string KernelCommandArgs(const TempDir& dir)
{
    ToolResult tone = RunZptool("sound", "tone " + ShellQuote(dir.File("tone.wav")) + " --seconds 0.01");
    EXPECT_EQ(tone.code, 0) << tone.err;
    return "info " + ShellQuote(dir.File("tone.wav"));
}

TEST(ZpToolUserFolder, ARunLeavesThePlayersFolderAlone)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    TempDir dir;
    const std::string args = KernelCommandArgs(dir);
    const std::string players = std::string(home) + "/Documents";
    // The default folder, then one the environment names.
    ScopedEnvironment noNamed("ZPTOOL_DOCUMENTS", nullptr);
    ToolResult plain = RunZptool("texture", args);
    EXPECT_EQ(plain.code, 0) << plain.err;
    EXPECT_FALSE(std::filesystem::exists(players)) << "the player's documents folder was made";
    const char* temporary = std::getenv("TMPDIR");
    const std::string own = std::string(temporary && *temporary ? temporary : "/tmp") + "/zptool-" +
                            std::to_string(unsigned(getuid())) + "/My Games/Morvain Quorlith";
    EXPECT_TRUE(std::filesystem::is_directory(own + "/Save")) << own;

    const std::string named = dir.File("named documents");
    ScopedEnvironment useNamed("ZPTOOL_DOCUMENTS", named.c_str());
    ToolResult inNamed = RunZptool("texture", args);
    EXPECT_EQ(inNamed.code, 0) << inNamed.err;
    EXPECT_TRUE(std::filesystem::is_directory(named + "/My Games/Morvain Quorlith/Save"));
    EXPECT_FALSE(std::filesystem::exists(players));
    ToolResult expanded = RunZptool("expand", "'$(UserFolder)\\user.ini'");
    EXPECT_EQ(expanded.code, 0) << expanded.err;
    EXPECT_EQ(expanded.out, named + "\\My Games\\Morvain Quorlith\\user.ini\n");
}

} // namespace
