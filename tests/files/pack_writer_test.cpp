// Building archives from folders: patterns, order, both formats, failures.
#include "files/pack_test_util.h"
#include "support/temp_dir.h"
#include "support/log_capture.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// One form for the entries of both formats, so the tests can compare them with the same code.
struct Entry
{
    std::string name;
    std::string bytes;
    uint32_t attributes;
};

// Every entry of an archive file, read back through the readers.
std::vector<Entry> ReadArchive(const std::string& path, PackFormat format)
{
    std::vector<Entry> out;
    // The directory format is read through ZP_PACK; the indexed one needs a source, an index read
    // from it and a stream for each entry.
    if (format == PackFormat::Directory)
    {
        ZP_PACK pack;
        EXPECT_TRUE(pack.Open(path.c_str()));
        for (uint32_t i = 0; i < pack.GetEntryCount(); ++i)
        {
            const ZP_PACK_ENTRY& e = pack.GetEntry(i);
            std::string bytes(e.size, '\0');
            EXPECT_EQ(pack.ReadEntry(i, 0, bytes.data(), e.size), e.size);
            // No attributes are taken in this format. The 0 is a filler, so a test must not
            // compare it.
            out.push_back({e.name.GetText(), bytes, 0});
        }
        return out;
    }
    PackFileSource source;
    PackFileIndex index;
    EXPECT_TRUE(source.Open(path.c_str()));
    EXPECT_TRUE(index.Read(source, path.c_str()));
    for (uint32_t i = 0; i < index.GetCount(); ++i)
    {
        const PackFileEntry& e = index.GetEntry(i);
        std::string bytes(e.dataSize, '\0');
        // The stream is given the entry's offset and size, so positions in it count from the start
        // of the entry and not of the archive.
        PackEntryStream stream(&source, e.dataOffset, e.dataSize);
        uint32_t got = 0;
        EXPECT_TRUE(stream.Read(bytes.data(), e.dataSize, &got));
        out.push_back({index.GetName(i), bytes, e.attributes});
    }
    return out;
}

// Keeps the archive's order, which the walk test depends on.
std::vector<std::string> Names(const std::vector<Entry>& entries)
{
    std::vector<std::string> names;
    for (const Entry& e : entries)
        names.push_back(e.name);
    return names;
}

// Used to show that a build leaves no temporary file behind. The iteration order of a folder is
// unspecified, so the names are sorted before they are compared.
std::vector<std::string> FolderListing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(PackPatterns, FollowTheBuildersMatchingRules)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool match;
    };
    // Case is ignored, "/" and "\" are equal, and '*' runs across folders, so "*.dds" takes
    // "sub\b.dds". In "a.c.dds" against "a?.dds" the '?' takes the first '.', and then the
    // pattern's '.' meets 'c' and fails.
    const Case cases[] = {
        {"a.dds", "*.dds", true},
        {"A.DDS", "*.dds", true},
        {"sub\\b.dds", "*.dds", true},
        {"a.ini", "*.dds", false},
        {"a.ddsx", "*.dds", false},
        {"a.b", "*.*", true},
        // '*' stops at the name's next '.', so neither of these is taken.
        {"readme", "*.*", false},
        {"a.b.c", "*.*", false},
        // The pattern goes on at its own next '.', past what follows '*'.
        {"a.dds", "*x.dds", true},
        {"abc.dds", "a?c.dds", true},
        {"a.c.dds", "a?.dds", false},
        {"ab.dds", "a?c.dds", false},
        {"sub/b.dds", "sub\\*.dds", true},
        {"sub\\b.dds", "sub/*.dds", true},
        {"subxb.dds", "sub\\*.dds", false},
        {"a", "*", true},
        {"a.dds", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPackPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(PackPatterns, AListMatchesWhenAnyNonEmptyPatternDoes)
{
    struct Case
    {
        const char* list;
        bool match;
    };
    // The name tested is "x\a.dds". Empty patterns between semicolons are passed over, so
    // ";;*.dds" still matches, while a list with nothing else in it matches nothing.
    const Case cases[] = {
        {"*.dds;*.ini", true}, {"*.ini;*.dds", true}, {"*.ini", false},
        {";;*.dds", true},     {"", false},           {";", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPackPatternList("x\\a.dds", c.list), c.match) << c.list;
}

TEST(PackBuild, TakesMatchingFilesButNoHiddenOnes)
{
    TempDir src;
    src.Write("a.dds", "AAAA");
    src.Write("sub/b.dds", "BB");
    src.Write(".c.dds", "hidden");
    src.Write(".git/d.dds", "hidden folder");
    src.Write("notes.txt", "not taken");
    TempDir out;
    std::string archive = out.File("out.zppack");
    CString reason;
    ASSERT_TRUE(BuildPackFile(archive.c_str(), src.Path().c_str(), "*.dds;*.ini", PackFormat::Indexed, &reason))
        << reason.GetText();
    std::vector<Entry> entries = ReadArchive(archive, PackFormat::Indexed);
    // The folder separator "/" on disk becomes "\" in the stored name.
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"a.dds", "sub\\b.dds"}));
    PackFileSource source;
    ASSERT_TRUE(source.Open(archive.c_str()));
    PackFileIndex index;
    ASSERT_TRUE(index.Read(source, "out.zppack"));
    EXPECT_EQ(index.GetHeader().version, 1u);
    EXPECT_EQ(index.GetHeader().entrySize, 32u);
    // The names start after the 48-byte header and the file data, here 4 bytes of "AAAA" and 2 of
    // "BB".
    EXPECT_EQ(index.GetHeader().nameBlockOffset, 48u + 6u);
}

TEST(PackBuild, WalksDepthFirstInListingOrder)
{
    TempDir src;
    // The files are created in an order other than the expected one, so the result cannot come
    // from creation order.
    src.Write("c.txt", "c");
    src.Write("a.txt", "a");
    src.Write("b/z.txt", "z");
    src.Write("b/a/q.txt", "q");
    src.Write("README", "r");
    TempDir out;
    std::string archive = out.File("out.zppack");
    // A null pattern takes every file, also "README", which "*.*" would miss for want of a '.'.
    ASSERT_TRUE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr));
    // Upper case sorts before lower case, so "README" leads. Folder b is walked at its own place
    // in the listing, between a.txt and c.txt, and its subfolder a comes before z.txt.
    EXPECT_EQ(Names(ReadArchive(archive, PackFormat::Indexed)),
              (std::vector<std::string>{"README", "a.txt", "b\\a\\q.txt", "b\\z.txt", "c.txt"}));
    // An empty pattern is not the same as a null one: it matches nothing, yet the build succeeds
    // and replaces the earlier archive with an empty one.
    ASSERT_TRUE(BuildPackFile(archive.c_str(), src.Path().c_str(), ""));
    EXPECT_TRUE(ReadArchive(archive, PackFormat::Indexed).empty());
}

TEST(PackBuild, FolderToArchiveAndBackIsByteForByte)
{
    const PackFiles files = {
        {"system/packfile.ini", "[packfiles]\r\n"},
        {"system/empty.txt", ""},
        {"resources/big.bin", Pattern(300000, 7)},
        {"resources/deep/er/x.dds", Pattern(65536, 8)},
        {"resources/readonly.dat", Pattern(10, 9)},
    };
    TempDir src;
    for (const auto& [name, bytes] : files)
        src.Write(name, bytes);
    // Without write permission the file must be stored with another attribute value than the rest,
    // which is checked below. This has to come after the content is written.
    chmod(src.File("resources/readonly.dat").c_str(), 0444);
    for (PackFormat format : {PackFormat::Indexed, PackFormat::Directory})
    {
        TempDir out;
        std::string archive = out.File("data.zppack");
        CString reason;
        ASSERT_TRUE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr, format, &reason)) << reason.GetText();
        std::vector<Entry> entries = ReadArchive(archive, format);
        // The empty file counts too: it must be stored as an entry of size 0 and not be left out.
        ASSERT_EQ(entries.size(), files.size());
        for (const Entry& e : entries)
        {
            std::string path = e.name;
            // Stored names use "\", which is an ordinary character in a POSIX file name, so they
            // are turned back before the source file is looked up.
            std::replace(path.begin(), path.end(), '\\', '/');
            EXPECT_EQ(e.bytes, ReadWholeFile(src.File(path))) << e.name;
            // ReadArchive fills in attributes from this format alone. The read-only file has 0x01,
            // the writable ones 0x80.
            if (format == PackFormat::Indexed)
            {
                EXPECT_EQ(e.attributes, path == "resources/readonly.dat" ? 0x01u : 0x80u) << e.name;
            }
        }
        // The build goes through a temporary file beside the target, and that must be gone after a
        // success.
        EXPECT_EQ(FolderListing(out.Path()), std::vector<std::string>{"data.zppack"});
    }
}

TEST(PackBuild, AFailedBuildKeepsTheEarlierArchive)
{
    TempDir src;
    src.Write("good.txt", "g");
    TempDir out;
    std::string archive = out.File("out.zppack");
    ASSERT_TRUE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr));
    // The later comparison is on the bytes, so an archive rewritten with the same entries in
    // another form would be noticed as well.
    std::string before = ReadWholeFile(archive);
    // A backslash inside a name here would read as a folder in the archive.
    src.Write("bad\\..\\name", "b");
    // Starts after the good build, so the count of one line below covers the failing build alone.
    LogCapture log;
    CString reason;
    EXPECT_FALSE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr, PackFormat::Indexed, &reason));
    EXPECT_NE(std::strstr(reason.GetText(), "backslash"), nullptr) << reason.GetText();
    EXPECT_EQ(ReadWholeFile(archive), before);
    // The failure must also clean up its temporary file.
    EXPECT_EQ(FolderListing(out.Path()), std::vector<std::string>{"out.zppack"});
    ASSERT_EQ(log.Lines().size(), 1u);
    // With position 0, rfind can match just at the start of the line, so a result of 0 means that
    // the line begins with this text and the rest is free.
    EXPECT_EQ(log.Lines()[0].rfind("[EE] Pack build failed : " + archive + " : ", 0), 0u) << log.Lines()[0];
}

TEST(PackBuild, LinkedFoldersAreNotFollowed)
{
    TempDir src;
    src.Write("a/x.txt", "x");
    // The link leads back to the top folder, so a walk that followed it would go round through
    // a/loop/a/loop without an end.
    ASSERT_EQ(symlink(src.Path().c_str(), src.File("a/loop").c_str()), 0);
    TempDir out;
    std::string archive = out.File("out.zppack");
    ASSERT_TRUE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr));
    EXPECT_EQ(Names(ReadArchive(archive, PackFormat::Indexed)), std::vector<std::string>{"a\\x.txt"});
}

// A FIFO or device among the files to pack would block the build for ever
// if it were opened the ordinary way.
TEST(PackBuild, WhatIsNoFileFailsTheBuildAtOnce)
{
    TempDir src;
    src.Write("a.txt", "a");
    ASSERT_EQ(mkfifo(src.File("pipe.txt").c_str(), 0644), 0);
    TempDir out;
    std::string archive = out.File("out.zppack");
    LogCapture log;
    CString reason;
    EXPECT_FALSE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr, PackFormat::Indexed, &reason));
    // The message gives the name relative to the packed folder.
    EXPECT_NE(std::strstr(reason.GetText(), "cannot read \"pipe.txt\""), nullptr) << reason.GetText();
    // The target did not exist before, so after the failure there may be neither an archive nor a
    // temporary file.
    EXPECT_TRUE(FolderListing(out.Path()).empty());
}

TEST(PackBuild, ALinkAtTheTemporaryNameIsNotFollowed)
{
    TempDir src;
    src.Write("a.txt", "a");
    TempDir out;
    std::string victim = out.Write("victim.bin", "victim");
    std::string archive = out.File("out.zppack");
    ASSERT_TRUE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr));
    std::string before = ReadWholeFile(archive);
    // The build writes to the archive's name plus ".tmp" first. A link waiting there would send
    // those bytes into victim.bin if it were followed.
    ASSERT_EQ(symlink(victim.c_str(), (archive + ".tmp").c_str()), 0);
    // With b.txt added, a build that went through would change the archive, so equal bytes at the
    // end show that the old one was kept.
    src.Write("b.txt", "b");
    LogCapture log;
    EXPECT_FALSE(BuildPackFile(archive.c_str(), src.Path().c_str(), nullptr));
    EXPECT_EQ(ReadWholeFile(victim), "victim");
    EXPECT_EQ(ReadWholeFile(archive), before);
}

TEST(PackBuild, MissingFoldersAndUnwritableTargetsFail)
{
    TempDir src;
    src.Write("a.txt", "a");
    TempDir out;
    CString reason;
    // Four ways to fail: a missing source folder, a file given as the source folder, a target in a
    // folder that does not exist, and a null target.
    EXPECT_FALSE(BuildPackFile(out.File("a.zppack").c_str(), src.File("missing").c_str(), nullptr,
                               PackFormat::Indexed, &reason));
    EXPECT_FALSE(BuildPackFile(out.File("a.zppack").c_str(), src.File("a.txt").c_str(), nullptr));
    EXPECT_FALSE(BuildPackFile(out.File("no/such/folder/a.zppack").c_str(), src.Path().c_str(), nullptr));
    EXPECT_FALSE(BuildPackFile(nullptr, src.Path().c_str(), nullptr));
    // This also shows that the missing target folders "no/such/folder" were not created.
    EXPECT_TRUE(FolderListing(out.Path()).empty());
}

TEST(PackWriter, RefusesNamesThatWouldLeaveTheFolder)
{
    for (const char* name : {"..\\x", "a\\..\\..\\x", "\\x", "/x", "c:\\x", ""})
    {
        CDynamicArray<PackInput> inputs;
        PackInput& input = inputs.AddNew();
        input.name = name;
        input.bytes = "x";
        input.size = 1;
        for (PackFormat format : {PackFormat::Indexed, PackFormat::Directory})
        {
            PackMemoryOutput out;
            EXPECT_FALSE(WritePackArchive(format, inputs, out)) << name;
            // Not one byte may reach the output, so a name has to be refused before the header or
            // any data is written.
            EXPECT_EQ(out.bytes.GetCount(), 0u) << name;
        }
    }
}

TEST(PackWriter, AnEmptyArchiveIsValidInBothFormats)
{
    Bytes indexed = MakeArchive(PackFormat::Indexed, {});
    // With no entries, data or names, the archive is just its 48-byte header.
    EXPECT_EQ(indexed.size(), 48u);
    PackMemorySource source(indexed.data(), indexed.size());
    PackFileIndex index;
    EXPECT_TRUE(index.Read(source, "empty.zppack"));
    EXPECT_EQ(index.GetCount(), 0u);
    // The directory format has no such header: an empty archive is four zero bytes.
    EXPECT_EQ(MakeArchive(PackFormat::Directory, {}), (Bytes{0, 0, 0, 0}));
}
