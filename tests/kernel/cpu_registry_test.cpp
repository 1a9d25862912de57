/*
 * Checks the named values that the kernel keeps in a text file in the user folder. Values go in
 * through the kernel's write calls, and the tests read them back through the kernel, through a
 * second store object or straight from the file. Several tests put something else at the store's
 * path, such as a FIFO, a directory or a file with broken lines, to see that calls fail without
 * harm to what is there. Since the tests share that path, the fixture clears it before and after
 * each one.
 */
#include "kernel/zp_registry_values.h"
#include "platform/win32/path_resolver.h"
#include "support/temp_dir.h"

#include "kernel/cpu_test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace kernel_test;

namespace {

class RegistryTest : public KernelTest
{
protected:
    RegistryTest() { unlink(StorePath().c_str()); }
    ~RegistryTest() override
    {
        // One of the two calls fails, depending on what the test left: rmdir removes a directory,
        // unlink a file or a FIFO. This runs before the destructor of KernelTest, so the kernel
        // can still be asked for its folder.
        rmdir(StorePath().c_str());
        unlink(StorePath().c_str());
    }
    std::string StorePath()
    {
        // The kernel names the file with a backslash. ResolvePath turns that into the path which
        // the POSIX calls in these tests can use.
        return ResolvePath(std::string(kernel.GetUserFolder()) + "\\" + REGISTRY_FILE_NAME);
    }
};

} // namespace

TEST_F(RegistryTest, ValuesOfEachTypeRoundTripThroughTheStore)
{
    const unsigned char blob[] = {0x00, 0x25, 0x3D, 0x0A, 0xFF};
    ASSERT_TRUE(kernel.WriteRegistryBinary("Blob", blob, sizeof blob));
    // The text holds '=', '%' and a line break, which the line format of the store uses itself.
    // "%34" has to come back as these three characters and not as an escape.
    ASSERT_TRUE(kernel.WriteRegistryString("LobbyToReturn", "lobby 12=%34\r\nnext"));
    ASSERT_TRUE(kernel.WriteRegistryDword("Count", 0xDEADBEEFu));
    ASSERT_TRUE(kernel.WriteRegistryString("Empty", ""));

    unsigned char readBlob[8] = {};
    // Names are found whatever their case. The buffer may be larger than the value, so only the
    // length of blob is compared.
    EXPECT_TRUE(kernel.ReadRegistryBinary("blob", readBlob, sizeof readBlob));
    EXPECT_EQ(std::memcmp(readBlob, blob, sizeof blob), 0);
    char text[64];
    EXPECT_TRUE(kernel.ReadRegistryString("LOBBYTORETURN", text, sizeof text));
    EXPECT_STREQ(text, "lobby 12=%34\r\nnext");
    uint32_t count = 0;
    EXPECT_TRUE(kernel.ReadRegistryDword("Count", count));
    EXPECT_EQ(count, 0xDEADBEEFu);
    // A size of 1 is enough for an empty string, as the terminator is all that is stored.
    EXPECT_TRUE(kernel.ReadRegistryString("Empty", text, 1));
    EXPECT_STREQ(text, "");

    // A new store object reads what the file holds.
    ZP_REGISTRY_VALUES again(StorePath().c_str());
    EXPECT_TRUE(again.ReadDword("count", count));
    EXPECT_EQ(count, 0xDEADBEEFu);
    std::string file = ReadWholeFile(StorePath());
    // Searching backwards from position 0 can match at the start only, so this tests for a prefix.
    // Numbers are written in decimal: 0xDEADBEEF is 3735928559.
    EXPECT_EQ(file.rfind("; Software\\Tarnwell\\Morvain Quorlith\r\n", 0), 0u) << file;
    EXPECT_NE(file.find("dword Count=3735928559\r\n"), std::string::npos) << file;
}

TEST_F(RegistryTest, WritingAgainReplacesTheValueOfThatName)
{
    ASSERT_TRUE(kernel.WriteRegistryString("Name", "first"));
    ASSERT_TRUE(kernel.WriteRegistryString("NAME", "second"));
    // Neither another case nor another type makes a second entry. The three writes leave one
    // value, a DWORD, and both strings are gone from the file.
    ASSERT_TRUE(kernel.WriteRegistryDword("name", 7));
    uint32_t value = 0;
    EXPECT_TRUE(kernel.ReadRegistryDword("Name", value));
    EXPECT_EQ(value, 7u);
    std::string file = ReadWholeFile(StorePath());
    EXPECT_EQ(file.find("first"), std::string::npos);
    EXPECT_EQ(file.find("second"), std::string::npos);
}

TEST_F(RegistryTest, ReadsFailForMissingValuesSmallBuffersAndBadArguments)
{
    char text[8];
    uint32_t value = 0;
    EXPECT_FALSE(kernel.ReadRegistryString("Anything", text, sizeof text));
    EXPECT_FALSE(kernel.ReadRegistryDword("Anything", value));

    ASSERT_TRUE(kernel.WriteRegistryString("Seven", "1234567"));
    // Seven characters need eight bytes with the terminator, so a size of 7 fails and 8 succeeds.
    EXPECT_FALSE(kernel.ReadRegistryString("Seven", text, 7));
    EXPECT_TRUE(kernel.ReadRegistryString("Seven", text, 8));
    EXPECT_FALSE(kernel.ReadRegistryString("Other", text, sizeof text));
    // A string is not converted to a number: asking for another type fails.
    EXPECT_FALSE(kernel.ReadRegistryDword("Seven", value));

    unsigned char two[2];
    EXPECT_FALSE(kernel.ReadRegistryBinary("Seven", two, sizeof two));
    EXPECT_FALSE(kernel.WriteRegistryString(nullptr, "x"));
    EXPECT_FALSE(kernel.WriteRegistryString("x", nullptr));
    EXPECT_FALSE(kernel.WriteRegistryBinary(nullptr, two, 2));
    EXPECT_FALSE(kernel.ReadRegistryString(nullptr, text, sizeof text));

    // The DWORD operations take a null name as the unnamed value.
    EXPECT_TRUE(kernel.WriteRegistryDword(nullptr, 3));
    EXPECT_TRUE(kernel.ReadRegistryDword(nullptr, value));
    EXPECT_EQ(value, 3u);
}

// A FIFO in place of the store is refused, not waited on, and never replaced.
TEST_F(RegistryTest, AFifoInPlaceOfTheStoreIsRefusedAtOnce)
{
    ASSERT_EQ(mkfifo(StorePath().c_str(), 0644), 0);
    uint32_t count = 0;
    // Opening a FIFO for reading normally blocks until a writer appears, so a store that did not
    // check the file type would hang the test here.
    EXPECT_FALSE(kernel.ReadRegistryDword("Count", count));
    EXPECT_FALSE(kernel.WriteRegistryDword("Count", 1));
    struct stat info;
    ASSERT_EQ(lstat(StorePath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(RegistryTest, AWriteThatFailsReportsFailureAndKeepsTheStore)
{
    ZP_REGISTRY_VALUES missing("/nonexistent-folder-zp/registry.txt");
    EXPECT_FALSE(missing.WriteDword("a", 1));

    // The temporary file cannot be made: the write fails, the store stays.
    ASSERT_TRUE(kernel.WriteRegistryDword("Count", 5));
    std::string temporary = StorePath() + ".tmp";
    // A directory at the temporary path keeps the new file from being created. The old value 5
    // survives because the store itself is not touched before the temporary file exists.
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    EXPECT_FALSE(kernel.WriteRegistryDword("Count", 6));
    uint32_t count = 0;
    EXPECT_TRUE(kernel.ReadRegistryDword("Count", count));
    EXPECT_EQ(count, 5u);
    rmdir(temporary.c_str());
    // The path must be free again, or the mkdir below would fail.
    unlink(StorePath().c_str());

    // Something that is no store stands where the file belongs.
    ASSERT_EQ(mkdir(StorePath().c_str(), 0755), 0);
    EXPECT_FALSE(kernel.WriteRegistryString("LobbyToReturn", "x"));
    EXPECT_FALSE(kernel.WriteRegistryDword("Count", 1));
    char text[8];
    EXPECT_FALSE(kernel.ReadRegistryString("LobbyToReturn", text, sizeof text));
}

TEST_F(RegistryTest, BrokenLinesAreReportedAndSkipped)
{
    {
        FILE* f = fopen(StorePath().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("; header\n"
              "dword Good=12\n"
              "dword Bad=12x\n"
              "binary Odd=abc\n"
              "sz Broken=%4\n"
              "nonsense\n"
              "weird Thing=1\n"
              "sz Text=ok\n",
              f);
        // Closing writes out the buffered text, so it must happen before the first read.
        fclose(f);
    }
    uint32_t value = 0;
    EXPECT_TRUE(kernel.ReadRegistryDword("Good", value));
    EXPECT_EQ(value, 12u);
    EXPECT_FALSE(kernel.ReadRegistryDword("Bad", value));
    char text[8];
    EXPECT_TRUE(kernel.ReadRegistryString("Text", text, sizeof text));
    EXPECT_STREQ(text, "ok");
    EXPECT_TRUE(log.Contains("[WW] Registry values: broken line 3 in '"));
    EXPECT_TRUE(log.Contains("broken line 7 in '"));
    EXPECT_FALSE(log.Contains("broken line 8 "));
}
