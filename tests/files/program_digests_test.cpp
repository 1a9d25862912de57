// The program file's digests and their record: the digests are those of the
// file's bytes (checked against md5sum and sha256sum), an unchanged file is
// answered from the record, every change of the file and every record that
// does not read back exactly makes them computed anew.

#include "files/zp_program_digests.h"
#include "kernel/zp_digest.h"
#include "kernel/zp_string.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

// Must stay large enough that the middle, offset 153600, lies outside the sampled head and tail;
// the first test patches there and expects the change to go unnoticed.
constexpr size_t kProgramSize = 300 * 1024;

// Repeatable pseudo-random bytes: the same seed gives the same file, other seeds give other
// contents of equal size. The state wraps at 32 bits and bits 16 to 23 become the byte; seed 1
// steps to 2745024, whose first byte is 41.
std::string ProgramBytes(unsigned seed)
{
    std::string bytes(kProgramSize, '\0');
    uint32_t state = seed;
    for (char& c : bytes)
    {
        state = state * 214013u + 2531011u;
        c = char(state >> 16);
    }
    return bytes;
}

// The first word of a coreutils digest program's output for the file.
std::string ToolDigest(const char* tool, const std::string& path)
{
    std::string out;
    EXPECT_EQ(RunCommand(std::string(tool) + " " + ShellQuote(path), &out), 0);
    // The tools print the digest, then spaces and the path, so the text before the first space is
    // the digest.
    return out.substr(0, out.find(' '));
}

// The expected values come from outside tools run on the file as it is now, so the call must come
// before any further change to the file.
void ExpectDigestsOf(const std::string& path, const ModDigests& digests)
{
    EXPECT_EQ(Md5ToText(digests.Md5()).GetText(), ToolDigest("md5sum", path));
    EXPECT_EQ(Sha256ToText(digests.Sha256()).GetText(), ToolDigest("sha256sum", path));
}

// Writes bytes over the file at offset in place (same inode), leaving its
// modification time as it was.
void PatchKeepingTime(const std::string& path, size_t offset, const std::string& bytes)
{
    auto time = std::filesystem::last_write_time(path);
    {
        // Opening for both reading and writing keeps the existing contents, where output alone
        // would truncate them. The inner scope closes the stream before the time is restored; a
        // later flush would set a new modification time.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(offset));
        file.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::filesystem::last_write_time(path, time);
}

class ProgramDigests : public ::testing::Test
{
protected:
    ProgramDigests() : program(folder.Write("MorvainOreth", ProgramBytes(1))), record(folder.File("digests.txt")) {}

    ModDigests Get(const std::string& path)
    {
        ModDigests digests;
        EXPECT_TRUE(GetProgramFileDigests(path.c_str(), record.c_str(), digests));
        return digests;
    }

    // The folder must stay declared before the two paths, because members are initialised in
    // declaration order and both paths are made from it.
    TempDir folder;
    std::string program;
    std::string record;
};

TEST_F(ProgramDigests, AreTheFilesMd5AndSha256AndComeFromTheRecordWhileTheFileIsUnchanged)
{
    LogCapture log;
    ModDigests first = Get(program);
    ExpectDigestsOf(program, first);
    ASSERT_TRUE(std::filesystem::is_regular_file(record));
    // A record that does not exist yet is a normal first start and logs nothing.
    EXPECT_EQ(log.Text(), "");

    // Bytes between the sampled head and tail, changed in place with the old
    // time: only the record can still give the old digests.
    PatchKeepingTime(program, kProgramSize / 2, "changed in the middle");
    ModDigests second = Get(program);
    EXPECT_TRUE(second == first);
    EXPECT_EQ(log.Text(), "");

    // Without a record the same call reads the file.
    ModDigests fresh;
    ASSERT_TRUE(GetProgramFileDigests(program.c_str(), nullptr, fresh));
    ExpectDigestsOf(program, fresh);
    // Proves that the patch really altered the digests, so the equality above can only have come
    // from the record.
    EXPECT_FALSE(fresh == first);
}

TEST_F(ProgramDigests, AnyChangeOfTheFileComputesThemAnew)
{
    struct Case
    {
        const char* what;
        std::function<void(const std::string&)> change;
    };
    // The changes pile up on one file in this order. The tail patch needs the original length:
    // four bytes at kProgramSize - 4 end exactly at the end, while after the append they would
    // not.
    const Case cases[] = {
        {"first bytes, same size and time", [](const std::string& p) { PatchKeepingTime(p, 0, "head"); }},
        {"last bytes, same size and time", [](const std::string& p) { PatchKeepingTime(p, kProgramSize - 4, "tail"); }},
        {"one byte more",
         [](const std::string& p) { std::ofstream(p, std::ios::app | std::ios::binary) << 'x'; }},
        {"modification time only",
         [](const std::string& p) {
             std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(1));
         }},
        {"another file put in its place",
         [](const std::string& p) {
             std::string bytes = ProgramBytes(2);
             // The temporary stream is closed at the end of this statement, so all bytes are
             // written before the rename.
             std::ofstream(p + ".new", std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
             std::filesystem::rename(p + ".new", p);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Brings the record up to date with what the previous case left, so that only this case's
        // change can make it stale.
        Get(program);
        c.change(program);
        LogCapture log;
        ExpectDigestsOf(program, Get(program));
        EXPECT_TRUE(log.Contains("Program digests: the record \"" + record + "\" is of another program file; computed anew"))
            << log.Text();
        log.Clear();
        ExpectDigestsOf(program, Get(program));
        EXPECT_EQ(log.Text(), "") << "the new record serves the next start";
    }
}

TEST_F(ProgramDigests, ADamagedRecordIsIgnoredWithALineAndReplaced)
{
    Get(program);
    const std::string good = ReadWholeFile(record);
    ASSERT_EQ(good.rfind("program digests 1\nfile ", 0), 0u) << good;
    std::string digitChanged = good;
    size_t md5 = digitChanged.find("\nmd5 ") + 5;
    // The replacement is still a valid hex digit, so the line keeps its form and the record has to
    // be rejected for its content.
    digitChanged[md5] = digitChanged[md5] == '0' ? '1' : '0';
    std::string upper = good;
    // Upper case spells the same digest value, yet the record must match its written form exactly.
    // The 8 skips "\nsha256 " to reach the first digit.
    for (size_t at = upper.find("\nsha256 ") + 8; upper[at] != '\n'; ++at)
        upper[at] = char(std::toupper(static_cast<unsigned char>(upper[at])));
    // An empty record counts as damaged, unlike a missing one, which is silent. The binary case
    // passes its length, 21, because the text starts with a zero byte that would otherwise end it
    // at once.
    const struct
    {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"without its last line end", good.substr(0, good.size() - 1)},
        {"a digest digit changed", digitChanged},
        {"a line more", good + "extra 1\n"},
        {"another format version", "program digests 2" + good.substr(good.find('\n'))},
        {"CR LF line ends", [&] {
             std::string t;
             for (char c : good)
                 t += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return t;
         }()},
        {"binary bytes", std::string("\0\xff\x01program digests 1\n", 21)},
        {"larger than a record can be", good + std::string(PROGRAM_DIGEST_RECORD_MAX_SIZE, 'x')},
        {"digests in another case", upper},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.Write("digests.txt", c.text);
        LogCapture log;
        ExpectDigestsOf(program, Get(program));
        EXPECT_TRUE(log.Contains("[WW] Program digests: the record \"" + record + "\" is damaged; computed anew"))
            << log.Text();
        // The program file has not changed, so the rewritten record must equal the first one byte
        // for byte.
        EXPECT_EQ(ReadWholeFile(record), good);
    }
}

TEST_F(ProgramDigests, ARecordOfAnotherProgramIsIgnoredWithALine)
{
    std::string other = folder.Write("OtherProgram", ProgramBytes(3));
    // Leaves a well-formed record of a file of the same size at the shared path, so the expected
    // line speaks of another program and not of damage.
    Get(other);
    LogCapture log;
    ExpectDigestsOf(program, Get(program));
    EXPECT_TRUE(log.Contains("Program digests: the record \"" + record + "\" is of another program file; computed anew"))
        << log.Text();
}

TEST_F(ProgramDigests, ARecordThatCannotBeWrittenLeavesTheDigestsRight)
{
    // A folder at the record's path makes writing fail. Get still expects success, so a failed
    // record may cost only a log line.
    std::filesystem::create_directory(record);
    LogCapture log;
    ExpectDigestsOf(program, Get(program));
    EXPECT_TRUE(log.Contains("Program digests: the record \"" + record + "\" cannot be written: ")) << log.Text();
}

TEST_F(ProgramDigests, AMissingProgramFileGivesNoDigests)
{
    ModDigests digests;
    EXPECT_FALSE(GetProgramFileDigests(folder.File("missing").c_str(), record.c_str(), digests));
    // A failed call must not leave a record behind for a later start to read.
    EXPECT_FALSE(std::filesystem::exists(record));
}

} // namespace
