/*
 * Builds archives from a small folder with zptool pack and checks that list, cat and verify agree
 * with the source files, for the indexed archive and for the plain pack format. Other tests damage
 * a good archive byte by byte in memory, write it back and expect verify and list to refuse it
 * with a fitting reason. MakeFolder supplies the same four files throughout, and the entry counts,
 * sizes and index positions in the tests rest on them.
 */
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The seed shifts all bytes by seed * 7, so the first byte is 7 for seed 1 and 14 for seed 2.
// Contents served from the wrong entry would therefore differ.
std::string Binary(size_t size, unsigned seed)
{
    std::string bytes;
    for (size_t i = 0; i < size; ++i)
        bytes += static_cast<char>((i * 151 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// One file in two spellings: path is used to write it to disk, name is what the tool must print
// and accept.
struct SourceFile
{
    std::string name; // in the archive
    std::string path; // below the packed folder
    std::string bytes;
};

// A small data folder under dir/src.
std::vector<SourceFile> MakeFolder(const TempDir& dir)
{
    // Keep this order, which is sorted by name: Listing expects the tool to print it so, files[3]
    // is used below as b.dds, and the damage tests take system\a.ini for entry 0. A fifth file
    // would also change the expected "4 entries" and the position of the index.
    std::vector<SourceFile> files = {
        {"system\\a.ini", "system/a.ini", "[common]\r\nEnableExternalFS=1\r\n"},
        {"system\\empty.txt", "system/empty.txt", ""},
        {"textures\\big.dds", "textures/big.dds", Binary(200000, 1)},
        {"textures\\sub\\b.dds", "textures/sub/b.dds", Binary(777, 2)},
    };
    for (const SourceFile& f : files)
        dir.Write("src/" + f.path, f.bytes);
    return files;
}

std::string Listing(const std::vector<SourceFile>& files)
{
    std::string text;
    for (const SourceFile& f : files)
        text += f.name + "\t" + std::to_string(f.bytes.size()) + "\n";
    return text;
}

void Overwrite(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps line ends and zero bytes as given, and trunc drops the old contents, so a
    // shorter text leaves no tail of the former archive.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
} // namespace

TEST(ZpToolPack, BuildListCatAndVerifyAgreeInBothFormats)
{
    struct Case
    {
        const char* archive;
        const char* options;
        const char* kind;
    };
    // The extension chooses the format when no option is given: .zppack makes an indexed archive
    // and .zppatch a pack. --format overrides this, as the second row shows.
    const Case cases[] = {
        {"data.zppack", "", "indexed archive"},
        {"data.zppack", " --format pack", "pack"},
        {"data01.zppatch", "", "pack"},
    };
    for (const Case& c : cases)
    {
        TempDir dir;
        std::vector<SourceFile> files = MakeFolder(dir);
        const std::string archive = ShellQuote(dir.File(c.archive));
        ToolResult r = RunZptool("pack build " + archive + " " + ShellQuote(dir.File("src")) + c.options);
        ASSERT_EQ(r.code, 0) << c.archive << c.options << ": " << r.err;
        EXPECT_EQ(r.out, dir.File(c.archive) + ": 4 entries\n");

        // From here on the format is not passed; list, cat and verify have to recognise it from
        // the file.
        r = RunZptool("pack list " + archive);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, Listing(files)) << c.archive << c.options;

        for (const SourceFile& f : files)
        {
            r = RunZptool("pack cat " + archive + " " + ShellQuote(f.name));
            EXPECT_EQ(r.code, 0) << f.name << ": " << r.err;
            // Compared inside EXPECT_TRUE, so a failure prints the name and not two strings of
            // 200000 bytes.
            EXPECT_TRUE(r.out == f.bytes) << f.name << c.options;
        }
        // A name typed with '/' and in another case finds the same entry.
        r = RunZptool("pack cat " + archive + " TEXTURES/SUB/B.DDS");
        EXPECT_TRUE(r.code == 0 && r.out == files[3].bytes) << r.err;

        r = RunZptool("pack verify " + archive);
        EXPECT_EQ(r.code, 0) << r.err;
        size_t total = 0;
        for (const SourceFile& f : files)
            total += f.bytes.size();
        // The total counts file contents only, without names or index: 30 + 0 + 200000 + 777 =
        // 200807.
        EXPECT_EQ(r.out, dir.File(c.archive) + ": good " + c.kind + ", 4 entries, " + std::to_string(total) +
                             " bytes of data\n");
        EXPECT_TRUE(r.err.empty()) << r.err;
        // Only the archive was added: no temporary file is left.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path()))
            ++entries;
        // The two entries are the src folder and the archive. The count holds because each round
        // has a fresh TempDir.
        EXPECT_EQ(entries, 2u);
    }
}

TEST(ZpToolPack, PatternsFromAFileChooseTheFiles)
{
    TempDir dir;
    MakeFolder(dir);
    // The lines end in both CR LF and LF, with an empty one between, which must not choose
    // anything. "*.ini" also matches below a folder, as system\a.ini shows, while the second
    // pattern leaves out textures\big.dds.
    const std::string patterns = dir.Write("patterns.txt", "*.ini\r\n\r\ntextures\\sub\\*.dds\n");
    const std::string archive = ShellQuote(dir.File("a.zppack"));
    ToolResult r = RunZptool("pack build " + archive + " " + ShellQuote(dir.File("src")) + " --patterns " + ShellQuote(patterns));
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunZptool("pack list " + archive);
    EXPECT_EQ(r.out, "system\\a.ini\t30\ntextures\\sub\\b.dds\t777\n");
}

TEST(ZpToolPack, VerifyNamesWhatIsWrongWithADamagedArchive)
{
    TempDir dir;
    MakeFolder(dir);
    const std::string path = dir.File("a.zppack");
    ASSERT_EQ(RunZptool("pack build " + ShellQuote(path) + " " + ShellQuote(dir.File("src"))).code, 0);
    const std::string good = ReadWholeFile(path);
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    std::string indexPastEnd = good;
    // Both bytes lie in the header's index offset. Raising them moves the index far behind the end
    // of the file.
    indexPastEnd[0x18] = static_cast<char>(0xFF);
    indexPastEnd[0x1C] = 0x7F;
    std::string entryPastEnd = good;
    // The first index entry's size (the index is the last 4 x 32 bytes).
    size_t firstEntry = good.size() - 4 * 32;
    // An entry is 32 bytes long with its size at offset 8, low byte first. Setting the fourth byte
    // turns 30 into 0x7000001E, far more than the roughly 200 KB of the archive.
    entryPastEnd[firstEntry + 8 + 3] = 0x70;
    // Cutting off a single byte is enough for the first case, because the index is the last thing
    // in the file and then runs past its end.
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 1), "runs past the end of the file"},
        {"index offset", indexPastEnd, "runs past the end of the file"},
        {"entry size", entryPastEnd, "entry 0 \"system\\a.ini\""},
        {"not an archive", "just some text, nothing more", "not a pack archive"},
        {"empty file", "", "not a pack archive"},
    };
    for (const Case& c : cases)
    {
        // Each case goes to the same path, so the extension stays .zppack and only the contents
        // decide.
        Overwrite(path, c.bytes);
        for (const std::string& command : {std::string("verify"), std::string("list")})
        {
            ToolResult r = RunZptool("pack " + command + " " + ShellQuote(path));
            EXPECT_EQ(r.code, 1) << c.what;
            EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.what << ": " << r.err;
        }
    }
}

// An indexed archive of version 0 begins with four zero bytes: broken, it
// must not pass for an empty pack. When neither reader takes a file, both
// say why.
TEST(ZpToolPack, BrokenArchivesAreNeverCalledGood)
{
    TempDir dir;
    MakeFolder(dir);
    const std::string path = dir.File("a.zppack");
    ASSERT_EQ(RunZptool("pack", "build " + ShellQuote(path) + " " + ShellQuote(dir.File("src"))).code, 0);
    std::string version0 = ReadWholeFile(path);
    // The first byte holds the version. Nothing else is changed, which is why the same bytes must
    // still pass at the end of the test.
    version0[0] = 0;
    std::string indexPastEnd = version0;
    indexPastEnd[0x1C] = 0x7F;
    struct Case
    {
        const char* what;
        std::string bytes;
        std::vector<const char*> reasons;
    };
    // The zero bytes come from std::string(4, '\0') because a literal would end at its first zero.
    // With "index" after them the file has 9 bytes, hence "bytes 4 to 9". The last row is only a
    // marker: empty bytes tell the loop to build its input.
    const Case cases[] = {
        {"version 0, truncated", version0.substr(0, version0.size() - 7),
         {"not a pack archive", "as an indexed archive: ", "runs past the end of the file", "as a pack: ",
          "belong to no entry"}},
        {"version 0, index offset damaged", indexPastEnd,
         {"as an indexed archive: ", "as a pack: ", "belong to no entry"}},
        {"four zero bytes and text", std::string(4, '\0') + "index", {"as a pack: ", "bytes 4 to 9"}},
        {"a pack with bytes after its data", "", {}},
    };
    for (const Case& c : cases)
    {
        std::string bytes = c.bytes;
        std::vector<const char*> reasons = c.reasons;
        if (bytes.empty())
        {
            // The pack is built here and not before the table because the build writes to path,
            // which the cases overwrite in turn.
            ASSERT_EQ(RunZptool("pack", "build " + ShellQuote(path) + " " + ShellQuote(dir.File("src")) + " --format pack").code, 0);
            // The eight added bytes follow the data of the last entry, so no entry accounts for
            // them.
            bytes = ReadWholeFile(path) + "trailing";
            reasons = {"as a pack: ", "belong to no entry"};
        }
        Overwrite(path, bytes);
        for (const std::string& command : {std::string("verify"), std::string("list")})
        {
            ToolResult r = RunZptool("pack", command + " " + ShellQuote(path));
            EXPECT_EQ(r.code, 1) << c.what;
            EXPECT_TRUE(r.out.empty()) << c.what << ": " << r.out;
            for (const char* reason : reasons)
                EXPECT_NE(r.err.find(reason), std::string::npos) << c.what << ": " << reason << "\n" << r.err;
        }
    }
    // Intact, version 0 is read as an indexed archive.
    Overwrite(path, version0);
    ToolResult r = RunZptool("pack", "verify " + ShellQuote(path));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("good indexed archive, 4 entries"), std::string::npos) << r.out;
}

TEST(ZpToolPack, BadRequestsFailWithAReason)
{
    TempDir dir;
    MakeFolder(dir);
    const std::string archive = ShellQuote(dir.File("a.zppack"));
    ASSERT_EQ(RunZptool("pack build " + archive + " " + ShellQuote(dir.File("src"))).code, 0);
    // Only the build cases name this file. It does not exist at the start and must not exist after
    // any case.
    const std::string out = dir.File("new.zppack");
    struct Case
    {
        std::string args;
        const char* message;
    };
    // The last row reads a good indexed archive with the pack reader: --format switches off the
    // recognition, and the reader must stop at a name length of 0 instead of listing nonsense.
    const Case cases[] = {
        {"pack", "usage"},
        {"pack frob " + archive, "usage"},
        {"pack list", "usage"},
        {"pack list " + archive + " extra", "usage"},
        {"pack cat " + archive, "usage"},
        {"pack build " + ShellQuote(out), "usage"},
        {"pack build " + ShellQuote(out) + " " + ShellQuote(dir.File("src")) + " --format zip", "usage"},
        {"pack build " + ShellQuote(out) + " " + ShellQuote(dir.File("src")) + " --patterns", "usage"},
        {"pack build " + ShellQuote(out) + " " + ShellQuote(dir.File("missing")), "is not a folder"},
        {"pack build " + ShellQuote(out) + " " + ShellQuote(dir.File("src")) + " --patterns " + ShellQuote(dir.File("none")),
         "cannot open"},
        {"pack cat " + archive + " system\\missing.ini", "no entry"},
        {"pack list " + ShellQuote(dir.File("missing.zppack")), "cannot open"},
        {"pack list " + archive + " --format pack", "name length 0"},
    };
    for (const Case& c : cases)
    {
        ToolResult r = RunZptool(c.args);
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_TRUE(r.out.empty()) << c.args << ": " << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.args;
    }
}
