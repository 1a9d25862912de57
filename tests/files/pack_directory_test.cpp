// Packs (directory first): reading, the table of open packs, entry handles.
#include "files/pack_test_util.h"
#include "support/temp_dir.h"

#include <cstring>

namespace {

// Four entries, so valid indexes are 0 to 3. They include a nested folder, an entry without data
// and one of 70000 bytes, whose size does not fit in 16 bits.
const PackFiles kFiles = {
    {"system\\a.ini", "alpha"},
    {"system\\Sub\\b.dds", Pattern(3000, 1)},
    {"system\\empty.txt", ""},
    {"system\\c.bin", Pattern(70000, 2)},
};

std::string WriteFile(const TempDir& dir, const std::string& name, const Bytes& bytes)
{
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
}

// Opens a pack over bytes in memory; the bytes must outlive the pack.
bool OpenInMemory(ZP_PACK& pack, const Bytes& bytes, CString* reason = nullptr)
{
    // The source is passed as a raw pointer and not deleted here, whether Attach succeeds or
    // refuses.
    return pack.Attach(new PackMemorySource(bytes.data(), bytes.size()), "test.zppack", reason);
}

std::string EntryBytes(const ZP_PACK& pack, uint32_t i)
{
    // The buffer size comes from the directory, so the read must deliver exactly that many bytes;
    // for an entry without data it must return 0.
    std::string out(pack.GetEntry(i).size, '\0');
    EXPECT_EQ(pack.ReadEntry(i, 0, out.data(), static_cast<uint32_t>(out.size())), out.size());
    return out;
}

// A pack of one entry whose directory fields the caller sets by hand.
Bytes OneEntryPack(const std::string& name, uint32_t nameLength, uint32_t size, uint64_t offset, size_t dataBytes)
{
    // The layout is a 4-byte count, a 4-byte name length, the name, a 4-byte size and an 8-byte
    // offset, then the data. The buffer follows name.size(), while nameLength is written as given,
    // so the two can disagree. Data bytes keep the filler 0x5A.
    Bytes b(4 + 4 + name.size() + 12 + dataBytes, 0x5A);
    BinaryWriter w(b.data(), b.size());
    w.WriteU32(1);
    w.WriteU32(nameLength);
    w.WriteBytes(name.data(), name.size());
    w.WriteU32(size);
    w.WriteU64(offset);
    return b;
}

} // namespace

TEST(Pack, EveryEntryReadsBackAsWritten)
{
    Bytes bytes = MakeArchive(PackFormat::Directory, kFiles);
    ZP_PACK pack;
    ASSERT_TRUE(OpenInMemory(pack, bytes));
    ASSERT_EQ(pack.GetEntryCount(), kFiles.size());
    uint32_t total = 0;
    for (uint32_t i = 0; i < kFiles.size(); ++i)
    {
        EXPECT_EQ(pack.GetEntry(i).name, kFiles[i].first.c_str());
        EXPECT_EQ(EntryBytes(pack, i), kFiles[i].second) << kFiles[i].first;
        total += static_cast<uint32_t>(kFiles[i].second.size());
    }
    // The data size is the sum of the entry sizes without the directory: 5 + 3000 + 0 + 70000 =
    // 73005.
    EXPECT_EQ(pack.GetDataSize(), total);
}

TEST(Pack, LookupIgnoresCaseAndFindsTheFirstOfEqualNames)
{
    Bytes bytes = MakeArchive(PackFormat::Directory,
                              {{"system\\x.ini", "1"}, {"system\\Y.ini", "2"}, {"SYSTEM\\X.INI", "3"}});
    ZP_PACK pack;
    ASSERT_TRUE(OpenInMemory(pack, bytes));
    // Entries 0 and 2 differ only in case, so both match and the lower index wins.
    EXPECT_EQ(pack.FindEntry("System\\X.ini"), 0);
    EXPECT_EQ(pack.FindEntry("system\\y.INI"), 1);
    // Names are used as given: no separator folding.
    EXPECT_EQ(pack.FindEntry("system/x.ini"), -1);
    EXPECT_EQ(pack.FindEntry("system\\z.ini"), -1);
    EXPECT_EQ(pack.FindEntry(""), -1);
    EXPECT_EQ(pack.FindEntry(nullptr), -1);
}

TEST(Pack, LookupAgreesWithAScanOverManyNames)
{
    PackFiles files;
    // The names repeat after 1500, so t0 to t499 occur twice. For example, t3 is entry 3 and entry
    // 1503, and the lookup must give 3. For each name the expected index therefore equals its
    // number.
    for (int i = 0; i < 2000; ++i)
        files.push_back({"resources\\textures\\t" + std::to_string(i % 1500) + ".dds", std::to_string(i)});
    Bytes bytes = MakeArchive(PackFormat::Directory, files);
    ZP_PACK pack;
    ASSERT_TRUE(OpenInMemory(pack, bytes));
    for (int i = 0; i < 1500; ++i)
        EXPECT_EQ(pack.FindEntry(("RESOURCES\\TEXTURES\\T" + std::to_string(i) + ".DDS").c_str()), i);
}

TEST(Pack, TheLastNameByteIsTheTerminatorWhateverItHolds)
{
    // The length 6 covers all of "a.txtX", and the last byte is dropped without being checked for
    // zero, which leaves five characters. The offset 0 points into the directory, but the entry
    // has no bytes, so the pack still opens.
    Bytes bytes = OneEntryPack("a.txtX", 6, 0, 0, 0);
    ZP_PACK pack;
    ASSERT_TRUE(OpenInMemory(pack, bytes));
    EXPECT_EQ(pack.GetEntry(0).name, "a.txt");
}

TEST(Pack, BadDirectoriesAreRefusedWithALogLine)
{
    const std::string name = "system\\a";
    const uint32_t length = static_cast<uint32_t>(name.size()) + 1;
    // The name has 8 characters, so length is 9 with the terminator and the data starts at 4 + 4 +
    // 9 + 12 = 29.
    const uint64_t dataAt = 4 + 4 + length + 12;
    struct Case
    {
        const char* what;
        Bytes bytes;
    };
    Bytes countTooLarge = MakeArchive(PackFormat::Directory, kFiles);
    // Offset 0 holds the entry count in this format, so this replaces the count and leaves the
    // rest intact.
    PutU32(countTooLarge, 0, 0x10000000);
    Bytes indexedVersion0 = MakeArchive(PackFormat::Indexed, kFiles);
    // In an indexed archive the first four bytes are the version. Set to 0, they look like the
    // count of an empty directory, yet more bytes follow.
    PutU32(indexedVersion0, 0, 0);
    Bytes countOneTooMany = MakeArchive(PackFormat::Directory, kFiles);
    // With a count of 5 and only four records, the reader would have to take file data for the
    // fifth record.
    PutU32(countOneTooMany, 0, static_cast<uint32_t>(kFiles.size() + 1));
    // Each case breaks one rule. The wrapping offset is 2^64 - 8; adding the size 16 gives 8 in 64
    // bits, so a plain check of the sum against the file size would pass. A name length of 19 ends
    // at byte 27 of 29 and leaves no room for size and offset. In the gap case the data starts at
    // 31 instead of 29, so two bytes belong to no entry. The NUL case gives its length 5
    // explicitly, because a plain literal would stop at the NUL.
    const Case cases[] = {
        {"shorter than the count", Bytes{1, 0}},
        {"name length 0", OneEntryPack(name + '\0', 0, 0, 0, 0)},
        {"name length past the end", OneEntryPack(name + '\0', 0xFFFFFFF0u, 0, 0, 0)},
        {"name length into the size field", OneEntryPack(name + '\0', length + 10, 0, 0, 0)},
        {"data past the end", OneEntryPack(name + '\0', length, 5, dataAt, 4)},
        {"offset past the end", OneEntryPack(name + '\0', length, 0, dataAt + 100, 4)},
        {"offset that wraps", OneEntryPack(name + '\0', length, 16, ~0ull - 7, 16)},
        {"data over the directory", OneEntryPack(name + '\0', length, 8, dataAt - 4, 8)},
        {"parent component", OneEntryPack(std::string("a\\..\\..\\b") + '\0', 10, 0, 0, 0)},
        {"absolute name", OneEntryPack(std::string("\\etc\\x") + '\0', 7, 0, 0, 0)},
        {"drive name", OneEntryPack(std::string("C:\\x") + '\0', 5, 0, 0, 0)},
        {"NUL inside the name", OneEntryPack(std::string("ab\0cd", 5) + '\0', 6, 0, 0, 0)},
        {"count too large for the file", countTooLarge},
        {"count one past the directory", countOneTooMany},
        {"four zero bytes, then other bytes", Bytes{0, 0, 0, 0, 'i', 'n', 'd', 'e', 'x'}},
        {"bytes after the last data", OneEntryPack(name + '\0', length, 2, dataAt, 4)},
        {"a gap before the data", OneEntryPack(name + '\0', length, 2, dataAt + 2, 4)},
        {"an indexed archive of version 0", indexedVersion0},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the count below exact: one refusal writes one line.
        LogCapture log;
        ZP_PACK pack;
        CString reason;
        EXPECT_FALSE(OpenInMemory(pack, c.bytes, &reason)) << c.what;
        EXPECT_FALSE(reason.IsEmpty()) << c.what;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        // Searching backwards from position 0 can only match at the start, so this checks the
        // prefix and leaves the reason after it open.
        EXPECT_EQ(log.Lines()[0].rfind("[EE] Bad pack archive : test.zppack : ", 0), 0u) << log.Lines()[0];
        // A refused pack must not keep entries it had read before the fault was found.
        EXPECT_EQ(pack.GetEntryCount(), 0u) << c.what;
    }
}

// Entries may share bytes and lie in any order, as long as every byte after
// the directory belongs to one of them.
TEST(Pack, DataInAnyOrderThatCoversTheFileIsAccepted)
{
    const std::string name = "system\\a";
    const uint32_t length = static_cast<uint32_t>(name.size()) + 1;
    const uint32_t entryBytes = 4 + length + 12;
    // A record takes 4 + 9 + 12 = 25 bytes, so the data starts at 4 + 75 = 79 and the file is 89
    // bytes long.
    const uint64_t dataAt = 4 + 3 * uint64_t(entryBytes);
    Bytes b(dataAt + 10, 0x33);
    BinaryWriter w(b.data(), b.size());
    w.WriteU32(3);
    // The entries cover bytes 6 to 9, 0 to 6 and 2 to 4 of the data. They overlap and are out of
    // order, but together they leave none of the ten bytes unclaimed.
    const uint64_t ranges[3][2] = {{6, 4}, {0, 7}, {2, 3}}; // offset from dataAt, size
    for (const auto& r : ranges)
    {
        w.WriteU32(length);
        w.WriteBytes((name + '\0').data(), length);
        w.WriteU32(static_cast<uint32_t>(r[1]));
        w.WriteU64(dataAt + r[0]);
    }
    ZP_PACK pack;
    CString reason;
    EXPECT_TRUE(OpenInMemory(pack, b, &reason)) << reason.GetText();
    EXPECT_EQ(pack.GetEntryCount(), 3u);
}

TEST(Pack, AnEmptyDirectoryIsAValidPack)
{
    TempDir dir;
    // A count of 0 with nothing behind it is valid; the same count followed by other bytes is
    // refused in BadDirectoriesAreRefusedWithALogLine.
    std::string path = WriteFile(dir, "empty.zppack", Bytes{0, 0, 0, 0});
    PackTable table;
    int32_t id = table.OpenPack(path.c_str());
    ASSERT_EQ(id, 0);
    EXPECT_EQ(table.GetPack(id)->GetEntryCount(), 0u);
    EXPECT_EQ(table.GetPackDataSize(id), 0u);
    CDynamicArray<CString> names;
    // The array starts with two elements to show that listing an empty pack clears what was there.
    names.SetSize(2);
    table.ListPackFiles(id, names);
    EXPECT_EQ(names.GetCount(), 0u);
}

TEST(Pack, EveryTruncationIsRefused)
{
    Bytes good = MakeArchive(PackFormat::Directory, kFiles);
    ZP_PACK probe;
    // The uncut archive must open first, otherwise the refusals below could have another cause
    // than the cut.
    ASSERT_TRUE(OpenInMemory(probe, good));
    // Every cut through the directory and the first data, then a stride.
    for (size_t cut = 0; cut < good.size(); cut += cut < 512 ? 1 : 997)
    {
        ZP_PACK pack;
        EXPECT_FALSE(pack.Attach(new PackMemorySource(good.data(), cut), "cut.zppack")) << "cut at " << cut;
    }
}

// Any damage gives a refusal or a pack whose entries all lie inside the file;
// under the sanitizers this also proves that no read leaves its buffer.
TEST(Pack, DamagedDirectoriesNeverLeadOutsideTheFile)
{
    Bytes good = MakeArchive(PackFormat::Directory, {{"system\\a.ini", "alpha"}, {"system\\b", Pattern(40, 3)}});
    const unsigned char values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    int accepted = 0;
    for (size_t at = 0; at < good.size(); ++at)
        for (unsigned char v : values)
        {
            // Each round starts from the intact archive, so exactly one byte position is
            // overwritten at a time.
            Bytes bad = good;
            bad[at] = v;
            ZP_PACK pack;
            if (!OpenInMemory(pack, bad))
                continue;
            ++accepted;
            for (uint32_t i = 0; i < pack.GetEntryCount(); ++i)
            {
                const ZP_PACK_ENTRY& e = pack.GetEntry(i);
                ASSERT_LE(e.offset + e.size, bad.size());
                EXPECT_TRUE(IsSafePackName(e.name.GetText(), e.name.GetLength()));
                // Reading the entry exercises the range for real, and EntryBytes also expects the
                // full size to arrive.
                EntryBytes(pack, i);
            }
        }
    // Damage to the data itself stays readable.
    EXPECT_GT(accepted, 0);
}

TEST(PackTable, OpeningAPackTwiceInAnotherCaseSharesIt)
{
    TempDir dir;
    std::string path = WriteFile(dir, "Base.zppack", MakeArchive(PackFormat::Directory, kFiles));
    // Only the case of the file name differs from the path that was written.
    std::string upper = dir.Path() + "/BASE.ZPPACK";
    PackTable table;
    int32_t first = table.OpenPack(path.c_str());
    ASSERT_GE(first, 0);
    EXPECT_EQ(table.OpenPack(upper.c_str()), first);
    // The shared pack keeps the name it was first opened with.
    EXPECT_EQ(table.GetPackName(first), path.c_str());
    // Two opens need two closes: the first leaves the pack in place, and only the second frees it
    // and its slot.
    table.ClosePack(first);
    ASSERT_NE(table.GetPack(first), nullptr);
    table.ClosePack(first);
    EXPECT_EQ(table.GetPack(first), nullptr);
    EXPECT_EQ(table.GetSlotCount(), 0u);
}

TEST(PackTable, AFreedSlotIsReusedAndTrailingEmptySlotsGo)
{
    TempDir dir;
    Bytes bytes = MakeArchive(PackFormat::Directory, kFiles);
    std::string names[4];
    for (int i = 0; i < 4; ++i)
        names[i] = WriteFile(dir, "p" + std::to_string(i) + ".zppack", bytes);
    PackTable table;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(table.OpenPack(names[i].c_str()), i);
    table.ClosePack(1);
    // Slot 1 is empty now, but slot 2 behind it is in use, so the table cannot shrink and ids stay
    // as they are.
    EXPECT_EQ(table.GetSlotCount(), 3u);
    EXPECT_EQ(table.OpenPack(names[3].c_str()), 1);
    // Closing slot 1 first leaves an empty slot in the middle; closing slot 2 then has to remove
    // both, not just the last one.
    table.ClosePack(1);
    table.ClosePack(2);
    // Slots 1 and 2 were both empty at the end.
    EXPECT_EQ(table.GetSlotCount(), 1u);
    EXPECT_EQ(table.GetPackName(0), names[0].c_str());
}

TEST(PackTable, FailedOpensAndInvalidIdsLeaveNoTrace)
{
    TempDir dir;
    // The count says 5 entries, but only one more byte follows.
    std::string bad = WriteFile(dir, "bad.zppack", Bytes{5, 0, 0, 0, 1});
    PackTable table;
    EXPECT_EQ(table.OpenPack(nullptr), -1);
    EXPECT_EQ(table.OpenPack(dir.File("missing.zppack").c_str()), -1);
    EXPECT_EQ(table.OpenPack(bad.c_str()), -1);
    EXPECT_EQ(table.GetSlotCount(), 0u);
    // The table is empty, so all three ids are invalid: one negative, the first unused one and one
    // far beyond.
    for (int32_t id : {-1, 0, 7})
    {
        EXPECT_TRUE(table.GetPackName(id).IsEmpty());
        EXPECT_EQ(table.GetPackDataSize(id), 0u);
        table.ClosePack(id);
        EXPECT_EQ(table.OpenEntryHandle(id, 0), -1);
    }
}

TEST(PackTable, ListingGivesEveryNameInDirectoryOrder)
{
    TempDir dir;
    std::string path = WriteFile(dir, "a.zppack", MakeArchive(PackFormat::Directory, kFiles));
    PackTable table;
    int32_t id = table.OpenPack(path.c_str());
    CDynamicArray<CString> names;
    names.SetSize(1);
    // The old element must be replaced, not kept in front of the names.
    names[0] = "stale";
    table.ListPackFiles(id, names);
    ASSERT_EQ(names.GetCount(), kFiles.size());
    for (uint32_t i = 0; i < kFiles.size(); ++i)
        EXPECT_EQ(names[i], kFiles[i].first.c_str());
}

TEST(PackEntryHandles, AReadOverTheEndDeliversTheRestThenNothing)
{
    TempDir dir;
    const std::string content = "0123456789ABCDEF";
    std::string path = WriteFile(dir, "a.zppack", MakeArchive(PackFormat::Directory, {{"system\\a", content}}));
    PackTable table;
    int32_t handle = table.OpenEntryHandle(table.OpenPack(path.c_str()), 0);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(table.GetEntrySize(handle), 16u);
    // Mode 2 counts from the end: 16 - 4 = 12.
    EXPECT_EQ(table.SeekEntry(handle, -4, 2), 12u);
    char out[10] = {};
    uint32_t got = 99;
    // A short read returns false although it delivers four bytes, so callers must look at got as
    // well. PackEntryStream::Read differs: it reports success for a short read.
    EXPECT_FALSE(table.ReadEntry(handle, out, 10, &got));
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(std::string(out, 4), "CDEF");
    EXPECT_FALSE(table.ReadEntry(handle, out, 10, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(table.ReadEntry(handle, out, 1, &got));
    EXPECT_EQ(got, 0u);
}

TEST(PackEntryHandles, ReadsSkipsAndSeeksFollowTheHandleRules)
{
    TempDir dir;
    const std::string content = "0123456789";
    std::string path = WriteFile(dir, "a.zppack", MakeArchive(PackFormat::Directory, {{"system\\a", content}}));
    PackTable table;
    int32_t handle = table.OpenEntryHandle(table.OpenPack(path.c_str()), 0);
    char out[8] = {};
    uint32_t got = 0;
    EXPECT_TRUE(table.ReadEntry(handle, out, 3, &got));
    EXPECT_EQ(std::string(out, got), "012");
    // Skipping without a buffer moves the position.
    EXPECT_TRUE(table.ReadEntry(handle, nullptr, 2, &got));
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(table.GetEntryPosition(handle), 5u);
    // Only five bytes remain after position 5, so a skip of nine returns false but still moves to
    // the end.
    EXPECT_FALSE(table.ReadEntry(handle, nullptr, 9, &got));
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(table.GetEntryPosition(handle), 10u);
    // Seeks are not clamped; reads past the end fail.
    EXPECT_EQ(table.SeekEntry(handle, 100, 0), 100u);
    // The failed read leaves the position at 100, which is why the relative seek below arrives at
    // 100 - 98 = 2.
    EXPECT_FALSE(table.ReadEntry(handle, out, 1, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(table.SeekEntry(handle, -98, 1), 2u);
    EXPECT_TRUE(table.ReadEntry(handle, out, 2, &got));
    EXPECT_EQ(std::string(out, got), "23");
    // Modes 0, 1 and 2 are start, current position and end. Any other mode such as 3 gives
    // 0xFFFFFFFF instead of a position.
    EXPECT_EQ(table.SeekEntry(handle, 0, 3), 0xFFFFFFFFu);
}

TEST(PackEntryHandles, ReleasedHandlesAreReusedLastFirstAndStopWorking)
{
    TempDir dir;
    std::string path = WriteFile(dir, "a.zppack", MakeArchive(PackFormat::Directory, kFiles));
    PackTable table;
    int32_t id = table.OpenPack(path.c_str());
    int32_t h[3];
    for (int i = 0; i < 3; ++i)
        h[i] = table.OpenEntryHandle(id, i);
    EXPECT_EQ(h[0], 0);
    EXPECT_EQ(h[2], 2);
    // kFiles has entries 0 to 3, so 4 is the first index that must fail. Neither failed open uses
    // up a handle, as the later numbers show.
    EXPECT_EQ(table.OpenEntryHandle(id, 4), -1);
    EXPECT_EQ(table.OpenEntryHandle(id, -1), -1);
    // Handle 0 is released before handle 2, so 2 is handed out again first, then 0. Handle 1 is
    // still open, so the next one is the new number 3.
    table.ReleaseEntryHandle(h[0]);
    table.ReleaseEntryHandle(h[2]);
    uint32_t got = 7;
    char out[4];
    EXPECT_FALSE(table.ReadEntry(h[0], out, 1, &got));
    // A read through a released handle must also reset the byte count, here from 7 to 0.
    EXPECT_EQ(got, 0u);
    // The error value is 0xFFFFFFFF because 0 is a valid size for an entry without data.
    EXPECT_EQ(table.GetEntrySize(h[2]), 0xFFFFFFFFu);
    EXPECT_EQ(table.OpenEntryHandle(id, 1), h[2]);
    EXPECT_EQ(table.OpenEntryHandle(id, 1), h[0]);
    EXPECT_EQ(table.OpenEntryHandle(id, 1), 3);
}
