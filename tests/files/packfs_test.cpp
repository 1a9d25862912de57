// The pack file system: which file system serves a name, archive files,
// mounting, names that would lead out of the program folder, folder searches.
#include "files/packfs_test_util.h"
#include "files/zp_packfile_paths.h"
#include "files/zp_packfile_system.h"
#include "support/zptool_runner.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// A program folder "game" in a temporary folder, with loose files, archives
// and "system\packfile.ini".
class PackFsTest : public ::testing::Test
{
protected:
    // One level below the temporary folder, so a test can put files beside the program folder and
    // still have them cleaned up.
    std::string Game() const { return dir.Path() + "/game"; }
    void Loose(const std::string& relative, const std::string& content) { dir.Write("game/" + relative, content); }
    void Archive(const std::string& relative, const ArchiveFiles& files)
    {
        WriteIndexedArchive(dir, "game/" + relative, files);
    }
    // Must be called before Start, since the settings are read when the system is constructed. The
    // folder is written as "System", so lookups of "system\..." also exercise the case rule.
    void Ini(const std::string& text) { dir.Write("game/System/packfile.ini", text); }
    // Makes a new system on the current state of the disk. Destroy the files opened from it before
    // the system itself.
    std::unique_ptr<ZP_PACKFILE_SYSTEM> Start() { return std::make_unique<ZP_PACKFILE_SYSTEM>(Game().c_str()); }

    // The whole contents of a name, or "<none>".
    static std::string ReadAll(ZP_PACKFILE_SYSTEM& fs, const char* name, uint32_t flags = ZP_OPEN_READ)
    {
        ZPFile* file = fs.Open(name, flags);
        // The text lets a table expect a failed open as a plain value. An empty file gives "" and
        // so stays distinct from it.
        if (!file)
            return "<none>";
        std::string text(file->GetSize(), '\0');
        uint32_t got = 0;
        EXPECT_TRUE(file->Read(text.data(), uint32_t(text.size()), &got));
        // Cut to what was really read, so a short read shows as a difference and not as trailing
        // NULs.
        text.resize(got);
        // Open hands the file over to the caller, who must delete it.
        delete file;
        return text;
    }

    // As a fixture member it outlives the systems and files that the test bodies create in it.
    TempDir dir;
};

} // namespace

TEST_F(PackFsTest, LooseFilesAndArchivesTakeTurnsByTheOnTopRule)
{
    struct Case
    {
        const char* common;
        const char* atStart;
        const char* afterMount;
    };
    // By default loose files win, even over an archive mounted later. With ExternalFSOnTop=0 they
    // still win over the listed first.zppack, but second.zppack, mounted afterwards, goes ahead of
    // them. Without loose files the archive mounted last wins.
    const Case cases[] = {
        {"", "loose", "loose"},
        {"ExternalFSOnTop=0\n", "loose", "second"},
        {"EnableExternalFS=0\n", "first", "second"},
    };
    Loose("System/x.ini", "loose");
    Archive("Packs/first.zppack", {{"system\\x.ini", "first"}, {"system\\only.ini", "archived"}});
    Archive("Packs/second.zppack", {{"SYSTEM\\X.INI", "second"}});
    for (const Case& c : cases)
    {
        Ini(std::string("[common]\n") + c.common + "[packfiles]\npacks\\first.zppack\n");
        // A new system for each case, so the mount of second.zppack does not carry over.
        auto fs = Start();
        EXPECT_EQ(ReadAll(*fs, "system\\x.ini"), c.atStart) << c.common;
        // This name is in first.zppack alone, so it must be found under each rule, also while
        // loose files are on top.
        EXPECT_EQ(ReadAll(*fs, "System/Only.ini"), "archived") << c.common;
        ASSERT_NE(fs->Mount("Packs\\second.zppack", 0), nullptr);
        EXPECT_EQ(ReadAll(*fs, "system\\x.ini"), c.afterMount) << c.common;
    }
}

TEST_F(PackFsTest, OpenFlagsSkipLooseFilesOrArchives)
{
    Loose("System/x.ini", "loose");
    Loose("System/loose.ini", "l");
    Archive("a.zppack", {{"system\\x.ini", "packed"}});
    Ini("[packfiles]\na.zppack\n");
    auto fs = Start();
    struct Case
    {
        const char* name;
        uint32_t flags;
        const char* expected;
    };
    // The flags limit where a name is looked up, and with both set nothing is left to serve it.
    // "System//./X.INI" finds the file because empty and "." parts are dropped and case is
    // ignored.
    const Case cases[] = {
        {"system\\x.ini", ZP_OPEN_READ, "loose"},
        {"system\\x.ini", ZP_OPEN_READ | ZP_OPEN_NO_LOOSE_FILES, "packed"},
        {"system\\x.ini", ZP_OPEN_READ | ZP_OPEN_NO_ARCHIVES, "loose"},
        {"system\\loose.ini", ZP_OPEN_READ | ZP_OPEN_NO_LOOSE_FILES, "<none>"},
        {"system\\x.ini", ZP_OPEN_READ | ZP_OPEN_NO_LOOSE_FILES | ZP_OPEN_NO_ARCHIVES, "<none>"},
        {"system\\missing.ini", ZP_OPEN_READ, "<none>"},
        {"System//./X.INI", ZP_OPEN_READ, "loose"},
        {"", ZP_OPEN_READ, "<none>"},
        {"system", ZP_OPEN_READ, "<none>"}, // a folder is no file
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(*fs, c.name, c.flags), c.expected) << c.name << " " << c.flags;
}

TEST_F(PackFsTest, ArchiveFilesStopAtTheirEnd)
{
    // The second entry is there to be damaged if a read or a write runs past the end of the first.
    Archive("a.zppack", {{"ten.bin", "0123456789"}, {"next.bin", "NEXT"}});
    Ini("[packfiles]\na.zppack\n");
    auto fs = Start();
    std::unique_ptr<ZPFile> file(fs->Open("ten.bin", ZP_OPEN_READ));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 10u);
    char buffer[16] = {};
    uint32_t got = 0;
    // Asking for 16 bytes of 10 is a success with a short count, so callers must look at got and
    // not just at the result.
    ASSERT_TRUE(file->Read(buffer, 16, &got));
    EXPECT_EQ(std::string(buffer, got), "0123456789");
    EXPECT_EQ(file->Tell(), 10u);
    // At the end nothing more comes, not the last byte again.
    ASSERT_TRUE(file->Read(buffer, 10, &got));
    EXPECT_EQ(got, 0u);

    struct Case
    {
        int32_t distance;
        int mode;
        bool ok;
        uint32_t position;
    };
    // The steps depend on each other: 100 is cut to the end at 10, then 3, then 3 + 2 = 5, then 10
    // - 3 = 7. A position before the start and the unknown mode 7 fail and leave the 7 alone.
    const Case seeks[] = {
        {100, ZP_SEEK_BEGIN, true, 10}, {3, ZP_SEEK_BEGIN, true, 3},  {2, ZP_SEEK_CURRENT, true, 5},
        {-3, ZP_SEEK_END, true, 7},     {-1, ZP_SEEK_BEGIN, false, 7}, {0, 7, false, 7},
    };
    for (const Case& c : seeks)
    {
        EXPECT_EQ(file->Seek(c.distance, c.mode), c.ok) << c.distance << " " << c.mode;
        EXPECT_EQ(file->Tell(), c.position) << c.distance << " " << c.mode;
    }
    ASSERT_TRUE(file->Read(buffer, 16, &got));
    EXPECT_EQ(std::string(buffer, got), "789");

    // Writes stay inside the entry: the neighbour is untouched.
    ASSERT_TRUE(file->Seek(8, ZP_SEEK_BEGIN));
    // From position 8 just 2 of the 6 bytes fit, since an archive entry cannot grow. The write
    // succeeds with the smaller count.
    ASSERT_TRUE(file->Write("abcdef", 6, &got));
    EXPECT_EQ(got, 2u);
    // Closed first, so the check reads the entry through a new open and not through this file's
    // own state.
    file.reset();
    EXPECT_EQ(ReadAll(*fs, "ten.bin"), "01234567ab");
    EXPECT_EQ(ReadAll(*fs, "next.bin"), "NEXT");
}

TEST_F(PackFsTest, OnlyGoodIndexedArchivesAreMounted)
{
    Archive("good.zppack", {{"a.txt", "A"}});
    // A valid archive under another extension, so its refusal comes from the name and not from its
    // content.
    Archive("good.zip", {{"b.txt", "B"}});
    std::string bytes = ReadWholeFile(dir.File("game/good.zppack"));
    // Five bytes are missing at the end, so the contents no longer agree with what the header
    // says.
    dir.Write("game/cut.zppack", bytes.substr(0, bytes.size() - 5));
    Ini("");
    auto fs = Start();
    LogCapture log;
    EXPECT_EQ(fs->Mount("good.zip", 0), nullptr);
    EXPECT_EQ(fs->Mount("missing.zppack", 0), nullptr);
    EXPECT_EQ(fs->Mount("cut.zppack", 0), nullptr);
    EXPECT_TRUE(log.Contains("Bad pack archive"));
    EXPECT_EQ(ReadAll(*fs, "b.txt"), "<none>");
    // Only the loose files are mounted.
    ASSERT_NE(fs->GetFirstFileSystem(), nullptr);
    EXPECT_EQ(fs->GetFirstFileSystem()->GetNext(), nullptr);

    // An absolute path inside the program folder is accepted, and the file name is matched without
    // regard to case.
    ZPPackFS* good = fs->Mount((Game() + "/GOOD.zppack").c_str(), 0);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->GetEntryCount(), 1u);
    EXPECT_EQ(ReadAll(*fs, "a.txt"), "A");
}

TEST_F(PackFsTest, UnmountTakesTheNamesAndLeavesOpenFilesFailing)
{
    Archive("a.zppack", {{"dir\\a.txt", "archived"}});
    // Without loose files the archive is the one provider of its names, so the counts below are
    // exactly 1 and 0.
    Ini("[common]\nEnableExternalFS=0\n");
    auto fs = Start();
    ASSERT_NE(fs->Mount("a.zppack", 0), nullptr);
    // Declared after fs, so it is destroyed first.
    std::unique_ptr<ZPFile> open(fs->Open("dir\\a.txt", ZP_OPEN_READ));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(fs->FindNode("dir\\a.txt")->providers.GetCount(), 1u);

    EXPECT_FALSE(fs->Unmount("b.zppack"));
    // The name is compared without case. A second unmount finds nothing and returns false.
    EXPECT_TRUE(fs->Unmount("A.ZPPACK"));
    EXPECT_FALSE(fs->Unmount("a.zppack"));
    // The node stays in the tree after the unmount with an empty provider list, so finding a node
    // does not mean that the name can be opened.
    EXPECT_EQ(fs->FindNode("dir\\a.txt")->providers.GetCount(), 0u);
    EXPECT_EQ(ReadAll(*fs, "dir\\a.txt"), "<none>");
    // The archive is gone; its open file fails instead of reading freed memory.
    char buffer[8];
    // Starts at 5, so the 0 below proves that a failing Read sets the count.
    uint32_t got = 5;
    EXPECT_FALSE(open->Read(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(open->Seek(0, ZP_SEEK_BEGIN));
    // Once its archive is gone, an open file reports this value for its size, so a caller must not
    // allocate by it unchecked.
    EXPECT_EQ(open->GetSize(), 0xFFFFFFFFu);
}

TEST_F(PackFsTest, PrecachedArchivesAreReadFromMemory)
{
    Archive("Packs/a.zppack", {{"a.txt", "original"}});
    // The two sections name one archive in different case and with different separators, and must
    // still be recognised as the same.
    Ini("[packfiles]\npacks\\a.zppack\n[precache]\nPacks/A.zppack\n");
    auto fs = Start();
    ASSERT_EQ(fs->GetPrecacheList().GetCount(), 1u);
    int mounted = 0;
    for (ZPFileSystem* f = fs->GetFirstFileSystem(); f; f = f->GetNext())
    {
        // The chain holds the loose files as well; the cast picks out the archives.
        if (auto* archive = dynamic_cast<ZPPackFS*>(f))
        {
            // Both mounts must be in memory, also the one that comes from [packfiles].
            EXPECT_TRUE(archive->IsInMemory());
            ++mounted;
        }
    }
    EXPECT_EQ(mounted, 2); // listed in both sections: mounted twice
    // The disk changes; the memory copy does not.
    std::string bytes = ReadWholeFile(dir.File("game/Packs/a.zppack"));
    size_t at = bytes.find("original");
    ASSERT_NE(at, std::string::npos);
    // The new text has the same 8 bytes, so offsets and sizes in the archive stay valid. A read
    // from disk would succeed and return "changed!".
    bytes.replace(at, 8, "changed!");
    dir.Write("game/Packs/a.zppack", bytes);
    EXPECT_EQ(ReadAll(*fs, "a.txt"), "original");
}

TEST_F(PackFsTest, NamesNeverLeadOutOfTheProgramFolder)
{
    // Lies beside the game folder, one ".." away from it.
    dir.Write("outside.txt", "secret");
    Loose("System/x.ini", "inside");
    Ini("");
    auto fs = Start();
    LogCapture log;
    struct Case
    {
        std::string name;
        const char* expected;
    };
    // The fifth name begins with the program folder and still leaves it, so comparing the start of
    // a path is not enough; ".." has to be resolved first. The last two contain ".." or an
    // absolute path but end up inside, and so they open.
    const Case cases[] = {
        {"..\\outside.txt", "<none>"},
        {"system\\..\\..\\outside.txt", "<none>"},
        {"system/../../outside.txt", "<none>"},
        {dir.File("outside.txt"), "<none>"},
        {dir.Path() + "\\game\\..\\outside.txt", "<none>"},
        {"system\\..\\system\\x.ini", "inside"},
        {Game() + "\\System\\x.ini", "inside"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(*fs, c.name.c_str()), c.expected) << c.name;
    EXPECT_TRUE(log.Contains("leads outside the program folder"));
    // Neither does the tree learn such names.
    EXPECT_EQ(fs->AddPath("..\\x", 0), nullptr);
    // The tree refuses a "." part as well, though opening such a name works.
    EXPECT_EQ(fs->AddPath("a\\.\\b", 0), nullptr);
    EXPECT_EQ(fs->FindFolder("..\\*"), nullptr);
    EXPECT_EQ(fs->FindFolder((dir.Path() + "\\*").c_str()), nullptr);
}

TEST_F(PackFsTest, WritesCreateLooseFilesThatTheTreeThenKnows)
{
    Ini("");
    // Puts the Save folder on the disk before the file is created in it.
    dir.Write("game/Save/.keep", "");
    auto fs = Start();
    {
        std::unique_ptr<ZPFile> file(fs->Open("save\\new.sav", ZP_OPEN_WRITE));
        ASSERT_NE(file, nullptr);
        uint32_t put = 0;
        ASSERT_TRUE(file->Write("hello", 5, &put));
        EXPECT_EQ(put, 5u);
    }
    ASSERT_NE(fs->FindNode("SAVE\\NEW.SAV"), nullptr);
    // The name was given as "save\new.sav", yet the file lands in the existing "Save" folder and
    // no second folder in other case is made.
    EXPECT_EQ(ReadWholeFile(dir.File("game/Save/new.sav")), "hello");
    EXPECT_EQ(ReadAll(*fs, "save\\new.sav"), "hello");
}

TEST_F(PackFsTest, FolderSearchesSeeArchivesAndDiskOncePerFolder)
{
    Archive("a.zppack", {{"system\\c.ini", "c"}, {"system\\sub\\d.ini", "d"}});
    Loose("System/a.ini", "a");
    Loose("System/b.txt", "b");
    Ini("[packfiles]\na.zppack\n");
    auto fs = Start();
    // Starts a search whose state is kept with the folder node, so NextMatch needs nothing but
    // that node.
    ZPFileNode* folder = fs->FindFolder("system\\*.ini");
    ASSERT_NE(folder, nullptr);
    std::vector<std::string> names;
    for (ZPFileNode* node = fs->NextMatch(folder); node; node = fs->NextMatch(folder))
        names.push_back(node->name.GetText());
    // The archive's names came first, then what the disk added.
    EXPECT_EQ(names, (std::vector<std::string>{"c.ini", "a.ini", "packfile.ini"}));
    // One search per folder at a time.
    EXPECT_EQ(fs->FindFolder("System\\*"), nullptr);
    fs->EndSearch(folder);
    // The full path with other separators must lead to the same node as the relative name.
    ZPFileNode* again = fs->FindFolder((Game() + "/system/*").c_str());
    EXPECT_EQ(again, folder);
    EXPECT_EQ(fs->NextMatch(again)->name, "c.ini");
    // Subfolders are matches too. The search for "*.ini" passed over this one because of its name.
    EXPECT_EQ(fs->NextMatch(again)->name, "sub");
    fs->EndSearch(again);
    EXPECT_EQ(fs->FindFolder("nothere\\*"), nullptr);
    EXPECT_EQ(fs->FindNode("nothere"), nullptr); // a folder the disk lacks stays out
}

TEST_F(PackFsTest, ManyNamesInOneFolderAreAllFound)
{
    ArchiveFiles files;
    for (int i = 0; i < 300; ++i)
        files.push_back({"many\\File" + std::to_string(i) + ".dat", std::to_string(i)});
    Archive("a.zppack", files);
    // The sections stand in another order than in the other tests; [common] must be honoured
    // although it comes last.
    Ini("[packfiles]\na.zppack\n[common]\nEnableExternalFS=0\n");
    auto fs = Start();
    // Every seventh name, 43 of them, asked for in other case than stored. The content is the
    // number itself, so a wrong node shows as a wrong number.
    for (int i = 0; i < 300; i += 7)
        EXPECT_EQ(ReadAll(*fs, ("MANY\\file" + std::to_string(i) + ".DAT").c_str()), std::to_string(i)) << i;
    EXPECT_EQ(fs->FindNode("many")->GetChildCount(), 300u);
    // Children keep their order.
    EXPECT_EQ(fs->FindNode("many")->lastChild->name, "File299.dat");
}

TEST_F(PackFsTest, CachedLooseFileServesItsBytesAndFollowsWrites)
{
    Loose("data.bin", "abcdefgh");
    // Just the switch is set, so the cache runs without limits and the 8 bytes are sure to be
    // held.
    Ini("[common]\nCacheEnable=1\n");
    auto fs = Start();
    std::unique_ptr<ZPFile> file(fs->Open("data.bin", ZP_OPEN_READ | ZP_OPEN_WRITE));
    ASSERT_NE(file, nullptr);
    ZPCacheSlot* slot = fs->AttachCacheSlot(file->GetNode());
    char buffer[8];
    uint32_t got = 0;
    // A partial read fills the slot with the whole file; the position stays.
    ASSERT_TRUE(file->Read(buffer, 3, &got));
    EXPECT_EQ(std::string(buffer, got), "abc");
    ASSERT_NE(slot->data, nullptr);
    EXPECT_EQ(slot->size, 8u);
    EXPECT_EQ(file->Tell(), 3u);
    // From now on the slot serves reads, moving the position as a read would.
    dir.Write("game/data.bin", "ABCDEFGH");
    ASSERT_TRUE(file->Read(buffer, 3, &got));
    EXPECT_EQ(std::string(buffer, got), "def");
    EXPECT_EQ(file->Tell(), 6u);
    // A write reaches both.
    ASSERT_TRUE(file->Seek(0, ZP_SEEK_BEGIN));
    ASSERT_TRUE(file->Write("xy", 2, &got));
    // The write moved the position to 2, so 6 bytes are left of the 8 asked for. They are still in
    // lower case, so the slot was kept and not refilled from disk.
    ASSERT_TRUE(file->Read(buffer, 8, &got));
    EXPECT_EQ(std::string(buffer, got), "cdefgh");
    ASSERT_TRUE(file->Seek(0, ZP_SEEK_BEGIN));
    ASSERT_TRUE(file->Read(buffer, 2, &got));
    EXPECT_EQ(std::string(buffer, got), "xy");
}

TEST(PackFsSampleData, LooseFilesAreServedAndNothingIsMounted)
{
    // Runs on the data folder in the source tree and not on a temporary one, so listing an archive
    // that mounts or turning the cache on in its packfile.ini would fail this test.
    ZP_PACKFILE_SYSTEM fs((SourceDir() + "/data").c_str());
    ZPFileSystem* first = fs.GetFirstFileSystem();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetNext(), nullptr);
    EXPECT_NE(dynamic_cast<ZPExternalFS*>(first), nullptr);
    // Compared as a whole: ZP_FS_ON_TOP must be set and no other flag with it.
    EXPECT_EQ(first->GetFlags(), ZP_FS_ON_TOP);
    EXPECT_FALSE(fs.GetCache().GetLimits().enabled);
    std::unique_ptr<ZPFile> file(fs.Open("system\\packfile.ini", ZP_OPEN_READ));
    ASSERT_NE(file, nullptr);
    EXPECT_GT(file->GetSize(), 0u);
}

// Either separator splits a name; empty and "." parts drop; ".." takes back
// the part before it, and with none before stays at the top (absolute names)
// or refuses the name. The tree learns plain names only, where a name lands
// is where it is found.
TEST_F(PackFsTest, NamesSplitIntoTheirComponents)
{
    struct Case
    {
        const char* name;
        bool clampAtTop;
        bool ok;
        const char* canonical;
        bool plain; // AddPath takes it
    };
    // "a/../../b" goes down to a, back up, and then once more above the top; with clamping that
    // last step is ignored and "b" remains. An empty name splits without an error into no parts,
    // but AddPath refuses it, having nothing to add.
    const Case cases[] = {
        {"a\\b/c.txt", false, true, "a\\b\\c.txt", true},
        {"\\\\a//b\\", false, true, "a\\b", true},
        {"a\\.\\b", false, true, "a\\b", false},
        {"a\\x\\..\\b", false, true, "a\\b", false},
        {"a\\b\\..", false, true, "a", false},
        {"..\\a", false, false, "", false},
        {"..\\a", true, true, "a", false},
        {"a/../../b", true, true, "b", false},
        {"", false, true, "", false},
        {"\\/", false, true, "", false},
    };
    Ini("");
    auto fs = Start();
    for (const Case& c : cases)
    {
        // Starts with a leftover part, so the function must clear the list; otherwise "stale"
        // would appear in the joined name.
        std::vector<std::string_view> parts{"stale"};
        EXPECT_EQ(packfs::CanonicalComponents(c.name, c.clampAtTop, parts), c.ok) << c.name;
        if (c.ok)
        {
            EXPECT_EQ(packfs::JoinComponents(parts), c.canonical) << c.name;
        }
        ZPFileNode* node = fs->AddPath(c.name, 0);
        EXPECT_EQ(node != nullptr, c.plain) << c.name;
        if (node)
        {
            // Nodes are stored by their canonical name, so "\\a//b\" as it was added and "a\b"
            // must lead to the same node.
            EXPECT_EQ(fs->FindNode(c.canonical), node) << c.name;
        }
    }
}
