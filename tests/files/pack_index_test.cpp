// Indexed archives: the header and index reader, and reads within an entry.
#include "files/pack_test_util.h"
#include "support/temp_dir.h"

#include <cstring>

namespace {

// The data sizes are 10, 5000, 0 and 1234, together 6244 bytes. The names with their terminators
// take 20 + 16 + 20 + 20 = 76 bytes. The numbers in the comments below build on these sums.
const PackFiles kIndexFiles = {
    {"system\\packfile.ini", "[common]\r\n"},
    {"resources\\a.dds", Pattern(5000, 4)},
    {"resources\\sub\\empty", ""},
    {"resources\\sub\\b.dds", Pattern(1234, 5)},
};

// Header fields by offset.
constexpr size_t kVersion = 0x00;
// This field is two bytes wide; WithEntrySize writes both of them.
constexpr size_t kEntrySize = 0x10;
constexpr size_t kIndexSize = 0x14;
constexpr size_t kIndexOffset = 0x18;
constexpr size_t kNameSize = 0x24;
constexpr size_t kNameOffset = 0x28;

// Where the index and the name block lie. The values are taken straight from the header bytes, so
// tests can aim their damage without relying on the reader they check.
struct Layout
{
    uint64_t indexOffset;
    uint32_t indexSize;
    uint64_t namesOffset;
    uint32_t namesSize;
};

Layout LayoutOf(const Bytes& b)
{
    return {LoadU64LE(b.data() + kIndexOffset), LoadU32LE(b.data() + kIndexSize), LoadU64LE(b.data() + kNameOffset),
            LoadU32LE(b.data() + kNameSize)};
}

bool ReadIndex(PackFileIndex& index, const Bytes& bytes, CString* reason = nullptr)
{
    // The source ends with this call, while callers go on using names and entries, so the index
    // must not need the source after Read.
    PackMemorySource source(bytes.data(), bytes.size());
    return index.Read(source, "test.zppack", reason);
}

// The same archive with index entries of entrySize bytes (the tail filled
// with a marker the reader must ignore).
Bytes WithEntrySize(const Bytes& good, uint16_t entrySize)
{
    Layout l = LayoutOf(good);
    uint32_t count = l.indexSize / PACKFILE_ENTRY_SIZE;
    // Everything before the index is copied unchanged. This works because the index is the last
    // part of the archive, so no other offset moves when its size changes.
    Bytes out(good.begin(), good.begin() + static_cast<long>(l.indexOffset));
    for (uint32_t i = 0; i < count; ++i)
    {
        const unsigned char* entry = good.data() + l.indexOffset + size_t(i) * PACKFILE_ENTRY_SIZE;
        // Larger entries keep all 32 bytes and get a tail; smaller ones are cut off. With 40
        // bytes, four entries of 32 + 8 make an index of 160 bytes.
        size_t keep = entrySize < PACKFILE_ENTRY_SIZE ? entrySize : PACKFILE_ENTRY_SIZE;
        out.insert(out.end(), entry, entry + keep);
        out.resize(out.size() + (entrySize - keep), 0xEE);
    }
    // The entry size is stored low byte first. It must change together with the index size below,
    // or the index would no longer hold the same number of entries.
    out[kEntrySize] = static_cast<unsigned char>(entrySize);
    out[kEntrySize + 1] = static_cast<unsigned char>(entrySize >> 8);
    StoreU32LE(out.data() + kIndexSize, count * entrySize);
    return out;
}

std::string ReadAll(PackSource& source, const PackFileEntry& e)
{
    // The stream is limited to the range of this entry, so the read must deliver all of it; an
    // entry without data succeeds with 0 bytes.
    PackEntryStream stream(&source, e.dataOffset, e.dataSize);
    std::string out(e.dataSize, '\0');
    uint32_t got = 0;
    EXPECT_TRUE(stream.Read(out.data(), e.dataSize, &got));
    EXPECT_EQ(got, e.dataSize);
    return out;
}

} // namespace

TEST(PackFileIndex, WrittenArchivesReadBackEntryForEntry)
{
    Bytes bytes = MakeArchive(PackFormat::Indexed, kIndexFiles);
    PackMemorySource source(bytes.data(), bytes.size());
    PackFileIndex index;
    ASSERT_TRUE(index.Read(source, "test.zppack"));
    const PackFileHeader& h = index.GetHeader();
    EXPECT_EQ(h.version, 1u);
    EXPECT_EQ(h.entrySize, 32u);
    ASSERT_EQ(index.GetCount(), kIndexFiles.size());
    // The two sums follow the expected layout: data directly after the 48-byte header, then the
    // names. For entry 1 this gives data offset 48 + 10 = 58 and name offset 20.
    uint64_t data = 0;
    uint32_t names = 0;
    for (uint32_t i = 0; i < kIndexFiles.size(); ++i)
    {
        const PackFileEntry& e = index.GetEntry(i);
        EXPECT_STREQ(index.GetName(i), kIndexFiles[i].first.c_str());
        EXPECT_EQ(e.dataOffset, 48 + data);
        EXPECT_EQ(e.nameOffset, names);
        // The stored length leaves out the terminator, but the name offsets count it, hence the +
        // 1 below.
        EXPECT_EQ(e.nameLength, kIndexFiles[i].first.size());
        EXPECT_EQ(e.attributes, 0x80u);
        EXPECT_EQ(ReadAll(source, e), kIndexFiles[i].second) << kIndexFiles[i].first;
        data += kIndexFiles[i].second.size();
        names += static_cast<uint32_t>(kIndexFiles[i].first.size()) + 1;
    }
    EXPECT_EQ(h.nameBlockOffset, 48 + data);
    EXPECT_EQ(h.nameBlockSize, names);
    // With the sizes of kIndexFiles, the name block starts at 48 + 6244 = 6292 and the index at
    // 6368. Its 128 bytes end the file at 6496.
    EXPECT_EQ(h.indexOffset, 48 + data + names);
    EXPECT_EQ(h.indexSize, 32u * kIndexFiles.size());
    EXPECT_EQ(h.indexOffset + h.indexSize, bytes.size());
}

TEST(PackFileIndex, EntrySizeAndVersionDecideWhatIsRead)
{
    Bytes good = MakeArchive(PackFormat::Indexed, kIndexFiles);
    Bytes version0 = good;
    PutU32(version0, kVersion, 0);
    Bytes version2 = good;
    PutU32(version2, kVersion, 2);
    struct Case
    {
        const char* what;
        Bytes bytes;
        bool read;
    };
    // Entries may be larger than 32 bytes but not smaller, and 33 shows that the size need not be
    // a multiple of anything. Version 0 is accepted by this reader, although ZP_PACK refuses such
    // an archive in BadDirectoriesAreRefusedWithALogLine.
    const Case cases[] = {
        {"version 1, 32-byte entries", good, true},
        {"version 0", version0, true},
        {"40-byte entries", WithEntrySize(good, 40), true},
        {"33-byte entries", WithEntrySize(good, 33), true},
        {"16-byte entries", WithEntrySize(good, 16), false},
        {"version 2", version2, false},
    };
    for (const Case& c : cases)
    {
        PackFileIndex index;
        ASSERT_EQ(ReadIndex(index, c.bytes), c.read) << c.what;
        if (!c.read)
            continue;
        PackMemorySource source(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(index.GetCount(), kIndexFiles.size()) << c.what;
        for (uint32_t i = 0; i < kIndexFiles.size(); ++i)
        {
            EXPECT_STREQ(index.GetName(i), kIndexFiles[i].first.c_str()) << c.what;
            // A reader that stepped by 32 bytes through larger entries would take 0xEE filler for
            // fields.
            EXPECT_EQ(index.GetEntry(i).reserved, 0u) << c.what;
            EXPECT_EQ(ReadAll(source, index.GetEntry(i)), kIndexFiles[i].second) << c.what;
        }
    }
}

TEST(PackFileIndex, BadLayoutsAreRefusedWithALogLine)
{
    const Bytes good = MakeArchive(PackFormat::Indexed, kIndexFiles);
    const Layout l = LayoutOf(good);
    // Within an entry, the 8-byte data offset is at 0, the 4-byte data size at 8 and the 4-byte
    // name offset at 12.
    const size_t entry0 = l.indexOffset;                       // 10 bytes
    const size_t entry1 = l.indexOffset + PACKFILE_ENTRY_SIZE; // 5000 bytes
    struct Case
    {
        const char* what;
        size_t at;
        uint64_t value;
        // True replaces eight bytes, false four. The width must match the field, or the
        // neighbouring field would be damaged too.
        bool wide;
    };
    // Some values are chosen to pass a simpler check. The wrapping data offset is 2^64 - 3; adding
    // 5000 gives 4997, which lies inside the file. The wrapping index offset 2^64 - 17 plus 128
    // gives 111. The size 0xFFFFFFE0 is a whole number of 32-byte entries, so only its extent is
    // wrong. The name offset l.namesSize - 1 points at the last terminator and so yields an empty
    // name.
    const Case cases[] = {
        {"index past the end", kIndexOffset, l.indexOffset + 1, true},
        {"index offset that wraps", kIndexOffset, ~0ull - 16, true},
        {"index size past the end", kIndexSize, l.indexSize + 32, false},
        {"index size not whole entries", kIndexSize, l.indexSize - 1, false},
        {"index over the header", kIndexOffset, 16, true},
        {"name block past the end", kNameSize, l.namesSize + l.indexSize + 1, false},
        {"name block over the index", kNameSize, l.namesSize + 1, false},
        {"name block over the header", kNameOffset, 40, true},
        {"index over the name block", kIndexOffset, l.namesOffset + 4, true},
        {"data past the end", entry1 + 8, good.size(), false},
        {"data offset past the end", entry1, good.size() + 1, true},
        {"data offset that wraps", entry1, ~0ull - 2, true},
        {"data over the header", entry1, 40, true},
        {"data over the name block", entry0, l.namesOffset - 5, true},
        {"data over the index", entry1 + 8, uint32_t(l.indexOffset - 48 + 1), false},
        {"name offset outside the block", entry1 + 12, l.namesSize, false},
        {"name offset far outside", entry1 + 12, 0xFFFFFFFFu, false},
        {"empty name (last NUL)", entry1 + 12, l.namesSize - 1, false},
        {"many entries", kIndexSize, 0xFFFFFFE0u, false},
    };
    for (const Case& c : cases)
    {
        Bytes bad = good;
        if (c.wide)
            PutU64(bad, c.at, c.value);
        else
            PutU32(bad, c.at, static_cast<uint32_t>(c.value));
        LogCapture log;
        PackFileIndex index;
        CString reason;
        EXPECT_FALSE(ReadIndex(index, bad, &reason)) << c.what;
        EXPECT_FALSE(reason.IsEmpty()) << c.what;
        // A refusal must leave the index empty, even when the fault is in a later entry.
        EXPECT_EQ(index.GetCount(), 0u) << c.what;
        ASSERT_EQ(log.Lines().size(), 1u) << c.what;
        EXPECT_EQ(log.Lines()[0].rfind("[EE] Bad pack archive : test.zppack : ", 0), 0u) << log.Lines()[0];
    }
}

TEST(PackFileIndex, UnsafeOrUnterminatedNamesAreRefused)
{
    // The single name takes five bytes, four characters and the terminator, and is the whole name
    // block.
    const Bytes good = MakeArchive(PackFormat::Indexed, {{"a\\bb", "x"}});
    const Layout l = LayoutOf(good);
    struct Case
    {
        const char* what;
        const char* name; // four bytes over "a\bb"
    };
    const Case cases[] = {
        {"parent", "..\\b"},
        {"absolute", "\\abc"},
        {"drive", "c:\\b"},
        {"control character", "a\tbb"},
        {"only dots", "a\\.."},
    };
    for (const Case& c : cases)
    {
        Bytes bad = good;
        // Exactly four bytes are replaced, so the terminator stays and the refusal is due to the
        // name itself.
        std::memcpy(bad.data() + l.namesOffset, c.name, 4);
        PackFileIndex index;
        EXPECT_FALSE(ReadIndex(index, bad)) << c.what;
    }
    Bytes unterminated = good;
    // Byte 4 is the terminator and also the last byte of the block, so the name now has no end
    // inside it.
    unterminated[l.namesOffset + 4] = 'x';
    PackFileIndex index;
    CString reason;
    EXPECT_FALSE(ReadIndex(index, unterminated, &reason));
    // The reason must mention the name block, which shows that the missing terminator was the
    // cause.
    EXPECT_NE(std::strstr(reason.GetText(), "name block"), nullptr) << reason.GetText();
}

TEST(PackFileIndex, EveryTruncationIsRefused)
{
    Bytes good = MakeArchive(PackFormat::Indexed, kIndexFiles);
    // The index ends the file, so even a cut of one byte at the end removes part of it.
    for (size_t cut = 0; cut < good.size(); ++cut)
    {
        PackMemorySource source(good.data(), cut);
        PackFileIndex index;
        EXPECT_FALSE(index.Read(source, "cut.zppack")) << "cut at " << cut;
    }
}

// Any damage gives a refusal or an index whose every entry and name lies
// inside the archive; under the sanitizers no read leaves its buffer.
TEST(PackFileIndex, DamagedArchivesNeverLeadOutsideTheFile)
{
    Bytes good = MakeArchive(PackFormat::Indexed, {{"a\\b.ini", "alpha"}, {"c", Pattern(20, 6)}});
    const unsigned char values[] = {0x00, 0x01, 0x20, 0x7F, 0x80, 0xFF};
    int accepted = 0;
    for (size_t at = 0; at < good.size(); ++at)
        for (unsigned char v : values)
        {
            Bytes bad = good;
            bad[at] = v;
            PackMemorySource source(bad.data(), bad.size());
            PackFileIndex index;
            if (!index.Read(source, "bad.zppack"))
                continue;
            ++accepted;
            for (uint32_t i = 0; i < index.GetCount(); ++i)
            {
                const PackFileEntry& e = index.GetEntry(i);
                // An accepted index must have valid ranges for every entry, including those the
                // damaged byte did not touch.
                ASSERT_LE(e.dataOffset + e.dataSize, bad.size());
                const char* name = index.GetName(i);
                EXPECT_TRUE(IsSafePackName(name, static_cast<uint32_t>(std::strlen(name))));
                ReadAll(source, e);
            }
        }
    // At least one damaged archive must be accepted, or the checks in the loop would never have
    // run.
    EXPECT_GT(accepted, 0);
}

TEST(PackFileIndex, LookupIgnoresCaseUntilTheNamesAreReleased)
{
    Bytes bytes = MakeArchive(PackFormat::Indexed, {{"a\\x", "1"}, {"a\\y", "2"}, {"A\\X", "3"}});
    PackFileIndex index;
    ASSERT_TRUE(ReadIndex(index, bytes));
    // Entries 0 and 2 have the same name apart from case; the first one is found.
    EXPECT_EQ(index.Find("A\\x"), 0);
    EXPECT_EQ(index.Find("a\\Y"), 1);
    EXPECT_EQ(index.Find("a\\z"), -1);
    // After this, lookups fail and names read as empty strings, not null, but the entries and
    // their count stay usable.
    index.ReleaseNames();
    EXPECT_EQ(index.Find("a\\x"), -1);
    EXPECT_STREQ(index.GetName(0), "");
    EXPECT_EQ(index.GetCount(), 3u);
    EXPECT_EQ(index.GetEntry(2).dataSize, 1u);
}

TEST(PackEntryStream, ReadingToTheEndLeavesThePositionAtTheEnd)
{
    const std::string content = "0123456789";
    PackMemorySource source(content.data(), content.size());
    PackEntryStream stream(&source, 0, 10);
    char out[16] = {};
    uint32_t got = 0;
    ASSERT_TRUE(stream.Read(out, 10, &got));
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(stream.Tell(), 10u);
    // The end is a position of its own: the last byte is not delivered again.
    EXPECT_TRUE(stream.Read(out, 10, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(stream.Tell(), 10u);
}

TEST(PackEntryStream, SeeksStopAtTheEndAndNeverBeforeTheBeginning)
{
    const std::string archive = "HEADER0123456789TAIL";
    PackMemorySource source(archive.data(), archive.size());
    struct Case
    {
        uint32_t from;
        int64_t distance;
        // Streams number their seek modes differently from the entry handles: 0 is refused here
        // but means the start for a handle.
        int mode;
        bool ok;
        uint32_t position;
    };
    // A target past the end stops at 10 and succeeds; a target before 0 fails and keeps the
    // position. From 4, a distance of -4 gives 0, while -5 would give -1 and leaves 4. With
    // INT64_MAX from the end, plain signed addition of 10 would overflow, so the limit has to be
    // tested without it.
    const Case cases[] = {
        {0, 100, PACK_SEEK_BEGIN, true, 10},
        {0, 10, PACK_SEEK_BEGIN, true, 10},
        {0, 9, PACK_SEEK_BEGIN, true, 9},
        {4, 3, PACK_SEEK_CURRENT, true, 7},
        {4, -4, PACK_SEEK_CURRENT, true, 0},
        {4, -5, PACK_SEEK_CURRENT, false, 4},
        {4, 0, PACK_SEEK_END, true, 10},
        {4, -3, PACK_SEEK_END, true, 7},
        {4, -11, PACK_SEEK_END, false, 4},
        {4, 1, 0, false, 4},
        {4, 1, 4, false, 4},
        {4, INT64_MIN, PACK_SEEK_CURRENT, false, 4},
        {4, INT64_MAX, PACK_SEEK_END, true, 10},
    };
    for (const Case& c : cases)
    {
        // The entry is the ten digits after the six bytes of "HEADER".
        PackEntryStream stream(&source, 6, 10);
        ASSERT_TRUE(stream.Seek(c.from, PACK_SEEK_BEGIN));
        EXPECT_EQ(stream.Seek(c.distance, c.mode), c.ok) << c.from << " " << c.distance << " " << c.mode;
        EXPECT_EQ(stream.Tell(), c.position) << c.from << " " << c.distance << " " << c.mode;
        char out[16] = {};
        uint32_t got = 0;
        // Sixteen bytes are asked for but at most ten exist. Getting just the rest shows that
        // neither the header nor the tail can be reached.
        EXPECT_TRUE(stream.Read(out, 16, &got));
        EXPECT_EQ(std::string(out, got), std::string("0123456789").substr(c.position));
    }
    // With size 0 the start is also the end, so a seek forward stops at 0.
    PackEntryStream empty(&source, 20, 0);
    EXPECT_TRUE(empty.Seek(5, PACK_SEEK_BEGIN));
    EXPECT_EQ(empty.Tell(), 0u);
}

TEST(PackEntryStream, WritesStayInsideTheEntry)
{
    TempDir dir;
    std::string path = dir.Write("a.zppack", "HEAD0123TAIL");
    PackFileSource source;
    ASSERT_TRUE(source.Open(path.c_str(), true));
    PackEntryStream stream(&source, 4, 4);
    // Two of the four entry bytes are left from here, so a write of six stores only "ab" and still
    // succeeds.
    ASSERT_TRUE(stream.Seek(2, PACK_SEEK_BEGIN));
    uint32_t put = 0;
    EXPECT_TRUE(stream.Write("abcdef", 6, &put));
    EXPECT_EQ(put, 2u);
    EXPECT_EQ(stream.Tell(), 4u);
    EXPECT_TRUE(stream.Write("x", 1, &put));
    EXPECT_EQ(put, 0u);
    // The file is read back by its path after the source is closed, so the check sees what reached
    // the disk.
    source.Close();
    EXPECT_EQ(ReadWholeFile(path), "HEAD01abTAIL");
}

// Reads and writes alike: no source or no buffer fails with nothing done and
// the position kept, unless nothing is left to move (a success).
TEST(PackEntryStream, TransfersWithoutSourceOrBufferMoveNothing)
{
    TempDir dir;
    std::string path = dir.Write("a.zppack", "HEAD0123TAIL");
    PackFileSource source;
    ASSERT_TRUE(source.Open(path.c_str(), true));
    struct Case
    {
        bool withSource;
        uint32_t from;
        bool withBuffer;
        bool ok;
    };
    // Without a buffer the result depends on the position: at 1 three bytes are left and the call
    // fails, at 4 nothing is left and it succeeds.
    const Case cases[] = {
        {false, 0, true, false},
        {true, 1, false, false},
        {true, 4, false, true},
        {true, 1, true, true},
    };
    for (bool writing : {false, true})
        for (const Case& c : cases)
        {
            PackEntryStream stream = c.withSource ? PackEntryStream(&source, 4, 4) : PackEntryStream();
            stream.Seek(c.from, PACK_SEEK_BEGIN);
            // A new buffer for each case, because a read overwrites it and the writes must start
            // from these letters.
            char buffer[4] = {'w', 'x', 'y', 'z'};
            // The start value 99 shows that the count is set to 0 even when the call fails.
            uint32_t done = 99;
            bool ok = writing ? stream.Write(c.withBuffer ? buffer : nullptr, 4, &done)
                              : stream.Read(c.withBuffer ? buffer : nullptr, 4, &done);
            std::string label = std::string(writing ? "write" : "read") + " from " + std::to_string(c.from);
            EXPECT_EQ(ok, c.ok) << label;
            // Only the last case moves anything: 4 - 1 = 3 bytes.
            uint32_t moved = c.withSource && c.withBuffer ? 4 - c.from : 0;
            EXPECT_EQ(done, moved) << label;
            EXPECT_EQ(stream.Tell(), c.withSource ? c.from + moved : 0) << label;
        }
    source.Close();
    // Only one write reached the file: three letters at offset 4 + 1 = 5, with the fourth cut off
    // at the end of the entry.
    EXPECT_EQ(ReadWholeFile(path), "HEAD0wxyTAIL");
}
