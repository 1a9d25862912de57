/*
 * Drives zptool's hash, scramble and descramble commands through RunZptool and judges them by exit
 * code, stdout, stderr and the files they leave. Digests are compared with fixed values for short
 * texts and with the system's md5sum and sha256sum for files. A scrambled block must carry an
 * 8-byte header and turn back into its input. Each test works in its own TempDir or in none, so no
 * state passes between tests.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// Gives the same bytes on each run, so a failure can be repeated. The i >> 8 term shifts the
// pattern by one for each block of 256: byte 0 is 0 and byte 256 is 1. Without it the data would
// repeat every 256 bytes, and a mix-up of blocks could go unseen.
std::string Binary(size_t size)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 151 + (i >> 8)) & 0xFF);
    return bytes;
}
} // namespace

TEST(ZpToolHash, PrintsEachHashOfATextInLowerCaseHex)
{
    struct Case
    {
        const char* args;
        const char* out;
    };
    // The arguments go through shell quoting: '' has to arrive as an empty word and 'two words' as
    // a single one. The elf and elfnocase rows hash the same upper-case word and expect different
    // values, so the two kinds cannot be swapped unnoticed.
    const Case cases[] = {
        {"elf TRANSLATE", "06385fe5\n"},
        {"elfnocase TRANSLATE", "085a5325\n"},
        {"elf ''", "00000000\n"},
        {"crc32 abc", "faaf9f66\n"},
        {"crc32 ''", "00000000\n"},
        {"md5 abc", "900150983cd24fb0d6963f7d28e17f72\n"},
        {"md5 ''", "d41d8cd98f00b204e9800998ecf8427e\n"},
        {"sha256 abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"},
        {"sha256 'two words'", "a03f1d611645eb53ad16c1af546ca0792dc884505bab57ede80f4dad6b911d3a\n"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool(std::string("hash ") + c.args);
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(ZpToolHash, FileDigestsMatchMd5sumAndSha256sum)
{
    TempDir dir;
    // MD5 and SHA-256 both work on 64-byte blocks, so 63, 64 and 65 lie on either side of a block
    // end. With 63 bytes the padding no longer fits into the first block; 0 is padding alone.
    for (size_t size : {0u, 63u, 64u, 65u, 70000u})
    {
        std::string path = dir.Write("data" + std::to_string(size) + ".bin", Binary(size));
        for (const char* kind : {"md5", "sha256"})
        {
            std::string expected;
            // Reading from stdin makes the sum tools print "-" for the file name. cut keeps the
            // digest and the newline, which is just what zptool prints, so the two outputs compare
            // whole.
            ASSERT_EQ(RunCommand(std::string(kind) + "sum < " + ShellQuote(path) + " | cut -d' ' -f1", &expected), 0);
            ToolResult r = RunZptool(std::string("hash ") + kind + " --file " + ShellQuote(path));
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out, expected) << kind << " " << size;
        }
    }
}

TEST(ZpToolHash, BadArgumentsAndUnreadableFilesFail)
{
    TempDir dir;
    const std::string missing = ShellQuote(dir.File("missing.bin"));
    // Covers missing and surplus words, an unknown kind, --file without a path, a file that does
    // not exist and, last, a folder given as the file.
    const std::string cases[] = {
        "hash",
        "hash elf",
        "hash elf a b",
        "hash adler32 abc",
        "hash crc32 --file " + missing,
        "hash md5 --file",
        "hash md5 --file " + missing,
        "hash sha256 --file " + ShellQuote(dir.Path()),
    };
    for (const std::string& args : cases)
    {
        ToolResult r = RunZptool(args);
        EXPECT_EQ(r.code, 1) << args;
        EXPECT_TRUE(r.out.empty()) << args << ": " << r.out;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}

TEST(ZpToolScramble, RoundTripThroughFiles)
{
    TempDir dir;
    // The three file names stay the same for each size, so from the second round on both commands
    // have to replace existing files, also longer ones by shorter ones if the sizes are reordered.
    for (size_t size : {0u, 1u, 7u, 8u, 1000u})
    {
        const std::string plain = Binary(size);
        const std::string in = dir.Write("plain.bin", plain);
        const std::string block = dir.File("block.bin");
        const std::string back = dir.File("back.bin");

        ToolResult r = RunZptool("scramble " + ShellQuote(in) + " " + ShellQuote(block));
        ASSERT_EQ(r.code, 0) << r.err;
        // rfind with position 0 tests for a prefix. The seed that follows depends on the input and
        // is not predicted here.
        EXPECT_EQ(r.out.rfind("scrambled " + std::to_string(size) + " bytes with seed ", 0), 0u) << r.out;
        const std::string scrambled = ReadWholeFile(block);
        // A block is the four letters ZPSB, four bytes of seed, then as many bytes as the input
        // had: 1000 bytes become 1008.
        ASSERT_EQ(scrambled.size(), size + 8);
        EXPECT_EQ(scrambled.substr(0, 4), "ZPSB");
        // An empty payload equals its plain text, and one of a few bytes might do so by chance, so
        // a difference is asked for only from 8 bytes up.
        if (size >= 8)
        {
            EXPECT_NE(scrambled.substr(8), plain);
        }

        r = RunZptool("descramble " + ShellQuote(block) + " " + ShellQuote(back));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "descrambled " + std::to_string(size) + " bytes\n");
        EXPECT_EQ(ReadWholeFile(back), plain) << size;
    }
    // Only the three files: the temporary names are gone.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 3u);
}

TEST(ZpToolScramble, SeedIsDerivedFromTheInputOrGiven)
{
    TempDir dir;
    const std::string in = ShellQuote(dir.Write("plain.txt", "some plain text"));
    const std::string other = ShellQuote(dir.Write("other.txt", "other plain text"));
    ASSERT_EQ(RunZptool("scramble " + in + " " + ShellQuote(dir.File("a"))).code, 0);
    ASSERT_EQ(RunZptool("scramble " + in + " " + ShellQuote(dir.File("b"))).code, 0);
    ASSERT_EQ(RunZptool("scramble " + other + " " + ShellQuote(dir.File("c"))).code, 0);
    // Equal whole files show that without --seed the seed depends on neither the time nor the
    // output name.
    EXPECT_EQ(ReadWholeFile(dir.File("a")), ReadWholeFile(dir.File("b")));
    EXPECT_NE(ReadWholeFile(dir.File("a")).substr(4, 4), ReadWholeFile(dir.File("c")).substr(4, 4));

    // Both spellings are the same number, 0x12345678, so decimal and 0x input must give one
    // result.
    for (const char* seed : {"305419896", "0x12345678"})
    {
        ToolResult r = RunZptool("scramble --seed " + std::string(seed) + " " + in + " " + ShellQuote(dir.File("d")));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "scrambled 15 bytes with seed 12345678\n");
        // The seed is stored low byte first, hence 78 56 34 12 after the marker.
        EXPECT_EQ(ReadWholeFile(dir.File("d")).substr(0, 8), "ZPSB\x78\x56\x34\x12");
    }
}

TEST(ZpToolScramble, FailuresWriteNoOutput)
{
    TempDir dir;
    // Nine bytes are enough for a header, and the first three match the marker. Only the fourth
    // byte, a space in place of B, tells that this is no block.
    const std::string plain = ShellQuote(dir.Write("plain.txt", "ZPS plain"));
    const std::string out = dir.File("out.bin");
    struct Case
    {
        std::string args;
        const char* message;
    };
    // 4294967296 is 2^32, one more than a 32-bit seed can hold. The --seed at the end of a line
    // has no value after it and counts as a usage error, not as a bad seed.
    const Case cases[] = {
        {"descramble " + plain + " " + ShellQuote(out), "not a scrambled block"},
        {"descramble " + ShellQuote(dir.File("missing")) + " " + ShellQuote(out), "cannot open"},
        {"scramble " + ShellQuote(dir.File("missing")) + " " + ShellQuote(out), "cannot open"},
        {"scramble " + ShellQuote(dir.Path()) + " " + ShellQuote(out), "cannot read"},
        {"descramble " + ShellQuote(dir.Path()) + " " + ShellQuote(out), "cannot read"},
        {"scramble --seed 4294967296 " + plain + " " + ShellQuote(out), "bad seed"},
        {"scramble --seed -1 " + plain + " " + ShellQuote(out), "bad seed"},
        {"scramble --seed 0xZZ " + plain + " " + ShellQuote(out), "bad seed"},
        {"scramble " + plain + " " + ShellQuote(out) + " --seed", "usage"},
        {"scramble " + plain, "usage"},
        {"scramble " + plain + " " + ShellQuote(out) + " extra", "usage"},
        {"descramble " + plain, "usage"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // All cases name the same output, so a file left by one of them would show up here at
        // once.
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}
