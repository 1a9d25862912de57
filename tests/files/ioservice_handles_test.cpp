// Handle kinds of the file service: reads at and past the end, seeking, the
// operations on invalid handles, packs by id, copies and whole-file
// replacement.

#include "files/zp_io_service.h"
#include "files/zp_perf_log.h"
#include "ioservice_test_util.h"

namespace {

// The tests drive one running service over a small game folder that SetUp builds afresh: a loose
// ten-byte file and an indexed pack with a ten-byte and an empty entry. They reach the same
// content two ways, through Win32-style handles and through resource handles, where a value is
// only meaningful together with its kind. The last tests cover copying, whole-file replacement,
// searching and the load counter. Since the loose file and the pack entry hold the same bytes, one
// expected result mostly serves for both, and the few differences are spelled out.
class IoHandleTest : public IoServiceTest
{
protected:
    void SetUp() override
    {
        Ini("");
        Loose("Resources/ten.bin", "0123456789");
        Start();
        pack = IndexPack("Base.zppack", {{"Resources\\entry.bin", "0123456789"}, {"Resources\\empty.bin", ""}});
    }
    // Starts at -1, the id that PacksById shows to belong to no pack.
    int32_t pack = -1;
};

// A loose file and a pack entry with the same ten bytes behave alike.
TEST_F(IoHandleTest, LooseFilesAndPackEntriesReadAndSeekAlike)
{
    struct Source
    {
        const char* name;
        bool entry;
    };
    // Every step runs for both sources; s.entry decides only the expected source word and the
    // result of the short read.
    for (Source s : {Source{"Resources\\ten.bin", false}, Source{"Resources\\entry.bin", true}})
    {
        SCOPED_TRACE(s.name);
        HANDLE file = service->CreateFile(s.name, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CString path;
        EXPECT_STREQ(service->DescribeSource(file, path), s.entry ? "pack" : "loose");
        // Starts as 7 so that the zero below can only come from the call.
        DWORD high = 7;
        EXPECT_EQ(service->GetFileSize(file, &high), 10u);
        EXPECT_EQ(high, 0u);
        // The position goes to 7, then back two to 5, then to one before the end of ten bytes, 9.
        // That leaves exactly one byte for the four-byte read that follows.
        EXPECT_EQ(service->SetFilePointer(file, 7, nullptr, FILE_BEGIN), 7u);
        EXPECT_EQ(service->SetFilePointer(file, -2, nullptr, FILE_CURRENT), 5u);
        EXPECT_EQ(service->SetFilePointer(file, -1, nullptr, FILE_END), 9u);
        char buffer[8] = {};
        DWORD got = 99;
        // One byte remains: it is delivered and counted.
        bool ok = service->ReadFile(file, buffer, 4, &got, nullptr);
        EXPECT_EQ(got, 1u);
        EXPECT_EQ(buffer[0], '9');
        // A loose file reads short as the operating system does; an entry
        // reports the short read as failure.
        EXPECT_EQ(ok, !s.entry);
        // Past the end nothing is delivered.
        EXPECT_EQ(service->SetFilePointer(file, 20, nullptr, FILE_BEGIN), 20u);
        // Reset because the count from the earlier read would otherwise still be there. Only the
        // count is checked here, not the return value.
        got = 99;
        service->ReadFile(file, buffer, 1, &got, nullptr);
        EXPECT_EQ(got, 0u);
        EXPECT_TRUE(service->CloseHandle(file));
    }
}

TEST_F(IoHandleTest, PackEntriesCannotBeWritten)
{
    HANDLE file = service->CreateFile("Resources\\entry.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD put = 5;
    // Clears the error so that the code checked below was set by this write.
    SetLastError(0);
    EXPECT_FALSE(service->WriteFile(file, "x", 1, &put, nullptr));
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(GetLastError(), NERR_UseNotFound);
    service->CloseHandle(file);
}

TEST_F(IoHandleTest, InvalidRecordsFailWithTheirErrors)
{
    for (HANDLE bad : {INVALID_HANDLE_VALUE, HANDLE(nullptr)})
    {
        char buffer[1];
        // A count that is not zero beforehand shows that a failing read still writes it, so a
        // caller who ignores the result sees no bytes.
        DWORD count = 3;
        EXPECT_FALSE(service->ReadFile(bad, buffer, 1, &count, nullptr));
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(service->WriteFile(bad, buffer, 1, &count, nullptr));
        SetLastError(0);
        // On Win32 this return value can also be a valid low half of a position, so the last error
        // is what marks the failure.
        EXPECT_EQ(service->SetFilePointer(bad, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(service->GetFileSize(bad, nullptr), INVALID_FILE_SIZE);
        EXPECT_FALSE(service->CloseHandle(bad));
        EXPECT_TRUE(service->GetFileName(bad).IsEmpty());
        EXPECT_FALSE(service->FindClose(bad));
        EXPECT_FALSE(service->FindNextFile(bad, nullptr));
    }
}

TEST_F(IoHandleTest, ResourceHandlesOfEachKind)
{
    ZP_IO_HANDLE loose = service->OpenResource("Resources\\ten.bin");
    EXPECT_EQ(loose.kind, ZP_IO_KIND_FILE);
    // The entry is stored as Resources\entry.bin, so this open also shows that letter case is
    // ignored. The name reported below is the pack path, a colon and the spelling asked for, not
    // the stored one.
    ZP_IO_HANDLE entry = service->OpenPackFile(pack, "RESOURCES\\ENTRY.BIN", nullptr);
    EXPECT_EQ(entry.kind, ZP_IO_KIND_PACK_ENTRY);
    EXPECT_EQ(service->GetResourceName(entry.value, entry.kind),
              CString((Game() + "/Base.zppack:RESOURCES\\ENTRY.BIN").c_str()));
    for (ZP_IO_HANDLE h : {loose, entry})
    {
        ASSERT_NE(h.value, -1);
        EXPECT_EQ(service->GetResourceSize(h.value, h.kind), 10);
        char buffer[4];
        // A null buffer moves the position without delivering anything: after skipping 3 of
        // 0123456789 the next four bytes are 3456.
        EXPECT_TRUE(service->ReadResource(h.value, h.kind, 3, nullptr)) << "skips";
        EXPECT_TRUE(service->ReadResource(h.value, h.kind, 4, buffer));
        EXPECT_EQ(std::string(buffer, 4), "3456");
        // Origin 2 counts from the end, as FILE_END does: 10 - 2 = 8. Two bytes remain, so the
        // four-byte read after it fails for the loose file as well, unlike ReadFile, which reports
        // a short loose read as success.
        EXPECT_EQ(service->SeekResource(h.value, h.kind, -2, 2, nullptr), 8u);
        EXPECT_FALSE(service->ReadResource(h.value, h.kind, 4, buffer)) << "only two remain";
        // A value given with the other family's kind finds nothing.
        EXPECT_EQ(service->GetResourceSize(h.value, ZP_IO_KIND_MEMORY), -1);
        service->CloseResource(h.value, h.kind);
        // A closed value has to find nothing, even with its right kind.
        EXPECT_EQ(service->GetResourceSize(h.value, h.kind), -1);
    }
    EXPECT_EQ(service->OpenPackFile(pack, "missing", nullptr).value, -1);
    EXPECT_EQ(service->OpenPackFile(-1, "Resources\\entry.bin", nullptr).value, -1);
    // Only one pack is indexed here, so this id lies past it; like -1 it gives an empty handle.
    EXPECT_EQ(service->OpenPackFile(pack + 5, "Resources\\entry.bin", nullptr).value, -1);
    EXPECT_EQ(service->OpenResource(nullptr).value, -1);
    EXPECT_EQ(service->OpenResource("Resources\\missing.bin").value, -1);
}

TEST_F(IoHandleTest, PacksById)
{
    EXPECT_EQ(service->GetPackDataSize(pack), 10u);
    CDynamicArray<CString> names;
    // The leftover name shows that listing replaces the array's contents instead of appending;
    // with an unknown pack it still empties the array.
    names.Add("stale");
    service->ListPackFiles(pack, names);
    ASSERT_EQ(names.GetCount(), 2u);
    EXPECT_EQ(names[0], "Resources\\entry.bin");
    EXPECT_EQ(names[1], "Resources\\empty.bin");
    service->ListPackFiles(-1, names);
    EXPECT_EQ(names.GetCount(), 0u);
    EXPECT_TRUE(service->GetPackName(-1).IsEmpty());
    EXPECT_EQ(service->GetPackDataSize(-1), 0u);
}

TEST_F(IoHandleTest, CopiesThroughTheService)
{
    // From a pack entry to the disk; an empty source gives an empty target.
    std::string target = Game() + "/copy.bin";
    service->CopyFile("Resources\\entry.bin", target.c_str(), false);
    EXPECT_EQ(ReadWholeFile(target), "0123456789");
    std::string empty = Game() + "/empty.bin";
    service->CopyFile("Resources\\empty.bin", empty.c_str(), false);
    EXPECT_EQ(ReadAll(empty.c_str()), "");
    // Fail-if-exists keeps the target.
    service->CopyFile("Resources\\ten.bin", empty.c_str(), true);
    EXPECT_EQ(ReadWholeFile(empty), "");
}

// A relative name lands in the program folder, as a CreateFile for writing
// would put it; the old contents go whole and the write is counted.
TEST_F(IoHandleTest, ReplaceFileWritesWhereCreateFileWould)
{
    // The old text is longer than the new one, so a write over the old bytes without cutting the
    // file would leave a visible tail.
    Loose("Resources/list.alias", "the old list");
    std::string reason;
    ASSERT_TRUE(service->ReplaceFile("Resources\\list.alias", "new", 3, &reason)) << reason;
    EXPECT_EQ(ReadWholeFile(Game() + "/Resources/list.alias"), "new");
    EXPECT_EQ(ReadAll("Resources\\list.alias"), "new");
    ASSERT_TRUE(service->ReplaceFile("Resources\\fresh.alias", "fresh", 5));
    EXPECT_TRUE(service->FileExists("Resources\\fresh.alias"));
    const ZPExtStats* stats = service->GetExtStats().Find(".alias");
    ASSERT_NE(stats, nullptr);
    // Both replacements count under their extension: 3 bytes for new and 5 for fresh.
    EXPECT_EQ(stats->bytesWritten, 8u);
    for (const char* name : {"", " "})
    {
        // Emptied each round so that the text checked below comes from this call.
        reason.clear();
        EXPECT_FALSE(service->ReplaceFile(name, "x", 1, &reason)) << '"' << name << '"';
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_FALSE(service->ReplaceFile(nullptr, "x", 1));
}

TEST_F(IoHandleTest, FindsAndExistence)
{
    Loose("Resources/b.txt", "b");
    WIN32_FIND_DATAA data;
    HANDLE search = service->FindFirstFile("Resources\\*.bin", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{data.cFileName};
    while (service->FindNextFile(search, &data))
        names.push_back(data.cFileName);
    // Read before FindClose, which may change the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(service->FindClose(search));
    // The pack's entry.bin and empty.bin match the pattern in the same folder, yet the search does
    // not list indexed entries; b.txt is left out by the pattern.
    EXPECT_EQ(names, std::vector<std::string>{"ten.bin"});
    EXPECT_EQ(service->FindFirstFile("Resources\\*.none", &data), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(service->FileExists("Resources\\b.txt"));
    EXPECT_TRUE(service->FileExists("Resources"));
    EXPECT_FALSE(service->FileExists("Resources\\c.txt"));
}

TEST_F(IoHandleTest, LoadCounter)
{
    // Adding works whether or not counting is enabled, while setting is ignored when disabled. So
    // 2 survives the first set, the second set brings it to 0, and the final add gives 1.
    service->AddLoadCounter(2);
    service->SetLoadCounter(0);
    EXPECT_EQ(service->GetLoadCounter(), 2u) << "counting is disabled";
    service->EnableLoadCounter(true);
    service->SetLoadCounter(0);
    service->EnableLoadCounter(false);
    service->AddLoadCounter(1);
    EXPECT_EQ(service->GetLoadCounter(), 1u);
}

} // namespace
