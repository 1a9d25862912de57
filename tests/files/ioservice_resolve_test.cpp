// Name resolution of the file service: which source serves a name, names it
// refuses, localised fallbacks and the resource reader.

#include "files/pack_test_util.h"
#include "files/zp_file_names.h"
#include "files/zp_io_service.h"
#include "ioservice_test_util.h"
#include "kernel/zp_resource_reader.h"
#include "support/log_capture.h"

#include <cstring>

namespace {

// These tests fix which source answers a name and which names get no answer. Most are tables whose
// rows build a game folder, start the service, add archives or index entries and compare what a
// read delivers. The contents are chosen to tell the sources apart. The test index, the lookup
// function and the error sink are shared beyond a single service, so what a row or test puts there
// has to be taken out again before it can affect the next.
struct PriorityCase
{
    const char* label;
    bool indexed; // an entry of a pack listed in the game-data index
    bool archived; // an entry of an indexed archive of the pack file system
    bool loose;
    // The content tells an indexed entry from an archived one, which the source word cannot, as
    // both are described as pack.
    const char* expected;
    const char* source;
};

TEST_F(IoServiceTest, ResolutionPriorityIndexThenArchiveOrLooseThenNothing)
{
    // The archive is mounted after the loose files and they are not kept on
    // top, so the archive is asked first: the pack file system's own order.
    const PriorityCase cases[] = {
        {"all three", true, true, true, "indexed", "pack"},
        {"index and loose", true, false, true, "indexed", "pack"},
        {"archive and loose", false, true, true, "archived", "pack"},
        {"loose only", false, false, true, "loose", "loose"},
        {"archive only", false, true, false, "archived", "pack"},
        {"nowhere", false, false, false, "<none>", "none"},
    };
    for (const PriorityCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each row gets its own program folder, numbered by its place in the table (the third row
        // uses game-2), so files of earlier rows cannot answer for it.
        game = std::string("game-") + std::to_string(&c - cases);
        Ini("[common]\nExternalFSOnTop=0\n");
        IoFiles archived;
        if (c.archived)
            archived.push_back({"Resources\\a.txt", "archived"});
        // Put in for every row so that the archive is never empty and the mount below is the same
        // step in each.
        archived.push_back({"Resources\\other.txt", "x"});
        Archive("Data.zppack", archived);
        if (c.loose)
            Loose("Resources/a.txt", "loose");
        Start();
        ASSERT_TRUE(service->MountPackFile("Data.zppack"));
        if (c.indexed)
            IndexPack("Base.zppack", {{"resources\\A.TXT", "indexed"}});
        EXPECT_EQ(ReadAll("Resources\\a.txt"), c.expected);
        // A second open, because ReadAll gives back only the content here. In the last row the
        // handle is invalid, and its source has to be described as none.
        HANDLE file = service->CreateFile("Resources\\a.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        CString path;
        EXPECT_STREQ(service->DescribeSource(file, path), c.source);
        service->CloseHandle(file);
        service.reset();
        // The index outlives the service; an entry left from the second row would otherwise serve
        // the rows that expect the archive or the loose file.
        TestIndex::Entries().clear();
    }
}

TEST_F(IoServiceTest, RefusedNamesFailWithoutTouchingTheDisk)
{
    Ini("");
    // With this file on disk, the failure for a blank name shows a refusal and not just a missing
    // file.
    Loose(" ", "a file named blank");
    Start();
    const char* names[] = {nullptr, "", " "};
    for (const char* name : names)
        EXPECT_EQ(service->CreateFile(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
}

// Game-data names are read only inside the program folder (and absolute
// names inside the program or the user folder); the disk is never asked for
// one that climbs out, and each refusal leaves one log line.
TEST_F(IoServiceTest, NamesThatClimbOutAreRefused)
{
    Ini("");
    Loose("Resources/a.txt", "inside");
    // This lies one level above the program folder, so names that climb out by one step would find
    // a real file if the disk were asked.
    dir.Write("secret.txt", "outside");
    Start();
    struct Case
    {
        std::string name;
        bool served;
    };
    // The folder followed by -other begins with the program folder's own text, so comparing
    // prefixes without a separator would let it pass. Three dots count as climbing too, and the
    // last name carries a line break into the log message.
    const Case cases[] = {
        {"Resources\\a.txt", true},
        {"resources/A.TXT", true},
        {".\\Resources\\a.txt", true},
        {Game() + "/Resources/a.txt", true},
        {Game() + "\\Resources\\a.txt", true},
        {"..\\secret.txt", false},
        {"Resources\\..\\..\\secret.txt", false},
        {"..\\..\\..\\..\\..\\..\\..\\..\\etc\\passwd", false},
        {"Resources\\...\\secret.txt", false},
        {"/etc/passwd", false},
        {"\\etc\\passwd", false},
        {"/proc/self/environ", false},
        {"C:\\Windows\\win.ini", false},
        {Game() + "/../secret.txt", false},
        {Game() + "-other/secret.txt", false},
        {dir.Path() + "/secret.txt", false},
        {"Resources\\a.txt\n[EE] forged", false},
    };
    for (const Case& c : cases)
    {
        // A new capture for each name, so the line count below belongs to this open alone.
        LogCapture log;
        std::string got = ReadAll(c.name.c_str());
        if (c.served)
        {
            EXPECT_EQ(got, "inside") << c.name;
            EXPECT_TRUE(log.Lines().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(got, "<none>") << c.name;
        ASSERT_EQ(log.Lines().size(), 1u) << c.name;
        EXPECT_NE(log.Lines()[0].find("leads outside the game's folders; refused"), std::string::npos)
            << log.Lines()[0];
        // The line break in the last name must not reach the log, or the rest of the name would
        // look like an entry of its own.
        EXPECT_EQ(log.Lines()[0].find('\n'), std::string::npos) << log.Lines()[0];
        WIN32_FIND_DATAA data;
        // Searched only after the log checks, so that anything the search logs cannot upset the
        // count.
        EXPECT_EQ(service->FindFirstFile(c.name.c_str(), &data), INVALID_HANDLE_VALUE) << c.name;
    }
}

// The search record holds MAX_PATH - 1 characters of a name: a longer
// archived name is cut there, and the log says so.
TEST_F(IoServiceTest, AnArchivedNameTooLongForASearchRecordIsCutWithALogLine)
{
    Ini("");
    // 304 characters in all. With MAX_PATH at 260 the record gets the first 259, which are all the
    // letter l; the extension is lost, yet the pattern still matched, so it is compared with the
    // full name.
    const std::string longName = std::string(300, 'l') + ".txt";
    Archive("Data.zppack", {{"Resources\\" + longName, "x"}});
    Start();
    ASSERT_TRUE(service->MountPackFile("Data.zppack"));
    // Capturing begins after the mount, so the single line expected below comes from the search.
    LogCapture log;
    WIN32_FIND_DATAA data;
    HANDLE search = service->FindFirstFile("Resources\\*.txt", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::string(data.cFileName), longName.substr(0, MAX_PATH - 1));
    service->FindClose(search);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("is longer than 259 characters; the search gives it cut"), std::string::npos)
        << log.Lines()[0];
}

TEST(FileNames, OnlyNamesThatStayInsideTheirFolderPass)
{
    struct Case
    {
        const char* name;
        bool inside;
    };
    // A part made only of two or more dots is refused wherever it stands, even in a\..\b, which
    // would end up inside again. Dots that belong to a longer part, as in ..a, and a single dot
    // pass. Empty names, rooted names, drive letters and control characters fail.
    const Case cases[] = {
        {"a.txt", true},           {"Resources\\Maps\\m.scene", true}, {"a/./b", true},
        {"..a", true},             {"a..", true},                      {"", false},
        {"..", false},             {"a\\..\\b", false},                {"...\\b", false},
        {"a/../../b", false},      {"\\etc\\passwd", false},           {"/proc/self/environ", false},
        {"C:\\x", false},          {"a\tb", false},                    {"a\x7f", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsNameInsideFolder(c.name), c.inside) << c.name;
    // Letter case, doubled separators and a trailing separator on the folder make no difference,
    // and the rest comes back without a leading separator. The nulls below show that the match
    // must end at a separator, that a folder is not below itself, and that a relative name does
    // not match an absolute folder.
    EXPECT_STREQ(NameBelowFolder("/a/Game//Resources\\x", "/a/game/"), "Resources\\x");
    EXPECT_EQ(NameBelowFolder("/a/gamex/y", "/a/game"), nullptr);
    EXPECT_EQ(NameBelowFolder("/a/game", "/a/game"), nullptr);
    EXPECT_EQ(NameBelowFolder("a/game/y", "/a/game"), nullptr);
}

TEST_F(IoServiceTest, BackslashRunsCollapse)
{
    Ini("");
    Loose("Resources/Maps/m.txt", "map");
    Start();
    EXPECT_EQ(ReadAll("Resources\\\\Maps\\\\\\m.txt"), "map");
}

TEST_F(IoServiceTest, WriteOpenUsesTheNameAsGiven)
{
    TestKernel k;
    // Gives $(sOut) a value, so an expansion during the write would produce expanded.txt instead.
    k.SetString("sOut", "expanded");
    Ini("");
    Start();
    std::string target = Game() + "/$(sOut).txt";
    HANDLE file = service->CreateFile(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    EXPECT_TRUE(service->WriteFile(file, "abc", 3, &put, nullptr));
    EXPECT_EQ(put, 3u);
    service->CloseHandle(file);
    EXPECT_EQ(ReadWholeFile(Game() + "/$(sOut).txt"), "abc");
    // ReadWholeFile gives an empty string for a missing file, so this says that no expanded name
    // was written.
    EXPECT_EQ(ReadWholeFile(Game() + "/expanded.txt"), "");
    // A read open expands the same text.
    Loose("expanded.txt", "read");
    // The file with the literal name holds abc by now, so getting read proves that the name was
    // expanded.
    EXPECT_EQ(ReadAll("$(sOut).txt"), "read");
}

struct FallbackCase
{
    const char* defaultLanguage;
    // Each file is written with its own path as content, so what is read names the file that
    // served it.
    std::vector<const char*> present;
    const char* name;
    const char* expected; // content, the present file's own name
};

TEST_F(IoServiceTest, LanguageFallbacks)
{
    const FallbackCase cases[] = {
        // Both fallbacks need a default language.
        {"", {"Languages/English/menu.txt"}, "Resources\\Languages\\X\\Texts\\menu.txt", "<none>"},
        {"Y", {"Resources/Languages/Y/Texts/menu.txt", "Languages/English/menu.txt"},
         "Resources\\Languages\\X\\Texts\\menu.txt", "Resources/Languages/Y/Texts/menu.txt"},
        {"Y", {"Languages/English/menu.txt"}, "Resources\\Languages\\X\\Texts\\menu.txt",
         "Languages/English/menu.txt"},
        {"Y", {"Resources/Languages/Y/Sounds/a.wav", "Resources/Sounds/a.wav"}, "resources/languages/X/sounds/a.wav",
         "Resources/Languages/Y/Sounds/a.wav"},
        {"Y", {"Resources/Sounds/a.wav"}, "Resources\\Languages\\X\\Sounds\\a.wav", "Resources/Sounds/a.wav"},
        {"Y", {"Resources/Video/v.bik"}, "Resources\\Languages\\X\\Video\\v.bik", "Resources/Video/v.bik"},
        // Only names below the languages folder fall back.
        {"Y", {"Languages/English/menu.txt"}, "Resources\\Texts\\menu.txt", "<none>"},
        // The language is swapped even without a separator after it.
        {"Y", {"Resources/Languages/Y"}, "Resources\\Languages\\X", "Resources/Languages/Y"},
        {"Y", {"Resources/Z"}, "Resources\\Languages\\X\\Z", "Resources/Z"},
    };
    for (const FallbackCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestKernel k;
        k.SetString("sDefaultLanguage", c.defaultLanguage);
        game = std::string("game-") + std::to_string(&c - cases);
        Ini("");
        for (const char* file : c.present)
            Loose(file, file);
        Start();
        EXPECT_EQ(ReadAll(c.name), c.expected);
        // Ends the service while this row's kernel still exists, as k is destroyed at the end of
        // the loop body.
        service.reset();
    }
}

TEST_F(IoServiceTest, ResourceReaderReadsThroughTheServiceWhileItLives)
{
    Ini("");
    Start();
    IndexPack("Base.zppack", {{"System\\packed.txt", "from the pack"}});
    CDynamicArray<unsigned char> bytes;
    CString reported;
    ASSERT_EQ(GetResourceReader()->ReadWholeResource("system\\PACKED.txt", bytes, reported), ResourceReadResult::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount()), "from the pack");
    EXPECT_EQ(GetResourceReader()->ReadWholeResource("System\\missing.txt", bytes, reported),
              ResourceReadResult::NotFound);
    // The reader itself stays available after the service is gone and must answer NotFound for a
    // name it could read a moment before.
    service.reset();
    EXPECT_EQ(GetResourceReader()->ReadWholeResource("system\\packed.txt", bytes, reported),
              ResourceReadResult::NotFound);
}

// The game-data index of this test serves "alias.txt" from another file.
void LookupWithAlias(const char* name, ZPLookupResult& out)
{
    // The ordinary lookup fills the whole result first; only the reported name is replaced after
    // it, and the comparison uses the index's key form of the name.
    TestIndex::Lookup(name, out);
    if (TestIndex::Key(name) == "alias.txt")
        out.name = "System\\real.txt";
}

// The reader names a resource as the service found it, also when a bound
// refuses it, so callers' messages name the file that was really there.
TEST_F(IoServiceTest, ResourceReaderReportsTheNameTheServiceFoundAndKeepsABound)
{
    Ini("");
    Loose("System/real.txt", "0123456789");
    SetFileLookup(&LookupWithAlias);
    Start();
    struct Case
    {
        const char* name;
        // The largest size accepted, inclusive: the ten-byte file passes with 10 and is refused
        // with 9. A refused read delivers no bytes at all, not the first part.
        uint32_t bound;
        ResourceReadResult expected;
        const char* bytes;
        const char* reported;
    } const cases[] = {
        {"alias.txt", 0xFFFFFFFFu, ResourceReadResult::Ok, "0123456789", "System\\real.txt"},
        {"alias.txt", 10, ResourceReadResult::Ok, "0123456789", "System\\real.txt"},
        {"alias.txt", 9, ResourceReadResult::ReadError, "", "System\\real.txt"},
        {"System\\real.txt", 4, ResourceReadResult::ReadError, "", "System\\real.txt"},
        {"System\\none.txt", 4, ResourceReadResult::NotFound, "", "before"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.bound));
        CDynamicArray<unsigned char> bytes;
        // Preset so that the last row can show that a name not found leaves the caller's string
        // untouched.
        CString reported("before");
        EXPECT_EQ(GetResourceReader()->ReadWholeResourceUpTo(c.name, c.bound, bytes, reported), c.expected);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount()), c.bytes);
        EXPECT_STREQ(reported.GetText(), c.reported);
    }
}

TEST_F(IoServiceTest, DigestMismatchIsReportedAndTheOpenSucceeds)
{
    // The sink is a lambda without captures, so it can only reach storage that is static. That
    // storage survives a repeated run of the test, hence the clear.
    static std::vector<std::string> s_errors;
    s_errors.clear();
    SetFileErrorSink([](const char* id, const char* file) { s_errors.push_back(std::string(id) + " " + file); });
    Ini("");
    Start();
    int32_t pack = IndexPack("Base.zppack", {{"a.txt", "abc"}});
    unsigned char wrong[ZP_DIGESTS_SIZE] = {};
    ZP_IO_HANDLE h = service->OpenPackFile(pack, "A.TXT", wrong);
    ASSERT_EQ(h.kind, ZP_IO_KIND_PACK_ENTRY);
    char buffer[3];
    EXPECT_TRUE(service->ReadResource(h.value, h.kind, 3, buffer)) << "the check rewinds the file";
    EXPECT_EQ(std::string(buffer, 3), "abc");
    service->CloseResource(h.value, h.kind);
    ASSERT_EQ(s_errors.size(), 1u);
    // The report joins the message id, the pack path and the name as it was asked for, A.TXT, not
    // the stored a.txt.
    EXPECT_EQ(s_errors[0], "str_not_valid_hash_for_file " + (Game() + "/Base.zppack") + ":A.TXT");
    // Takes the sink out again so that later tests do not report into this list.
    SetFileErrorSink(nullptr);
}

TEST_F(IoServiceTest, CopyModeCopiesResourcesIntoTheCopyFolderOnly)
{
    TestKernel k;
    k.kernel.CreateScriptVariable("gFilesCopyMode", "int", 1, 0);
    EXPECT_TRUE(k.kernel.SetIntVar("gFilesCopyMode", 1));
    std::string copies = dir.Path() + "/copies";
    k.SetString("sFilesCopyDir", copies.c_str());
    Ini("");
    Loose("Resources/Maps/m.txt", "map");
    Loose("secret.txt", "secret");
    Start();
    // Called after both script variables are set and the service has started, and before the first
    // open that is expected to be copied.
    service->InitFilesCopy();
    ZP_IO_HANDLE h = service->OpenResource("Resources\\Maps\\m.txt");
    service->CloseResource(h.value, h.kind);
    // The copy keeps the resource's path below the copy folder.
    EXPECT_EQ(ReadWholeFile(copies + "/Resources/Maps/m.txt"), "map");
    // A name that climbs out of the copy folder is opened but not copied.
    h = service->OpenResource("Resources\\..\\..\\secret.txt");
    service->CloseResource(h.value, h.kind);
    // Joined to the copy folder, Resources\..\..\secret.txt would land beside that folder,
    // directly in the test directory. An empty result means that no such file was written there.
    EXPECT_EQ(ReadWholeFile(dir.Path() + "/secret.txt"), "");
}

} // namespace
