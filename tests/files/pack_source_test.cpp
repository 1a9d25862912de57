/*
 * Checks the reading side of packs: which entry names are accepted, how byte sources answer at and
 * past their end, and how much a range reader takes from a source. File and memory sources are
 * driven through the shared PackSource interface, so both must give the same short counts. The
 * last test wraps a memory source in a counter and hands it to ReadDataRangesOnce, which makes the
 * number of bytes read part of the result.
 */
#include "files/pack_test_util.h"
#include "files/zp_pack.h"
#include "files/zp_pack_verify.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(PackNames, OnlyNamesThatStayInsideTheirFolderAreSafe)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
    // Whole parts between separators decide, not substrings: "a..b" and "..a" pass, while a ".."
    // part fails even in "a/../b", which would end up inside the folder.
    const Case cases[] = {
        {"system\\a.ini", true},
        {"a.dds", true},
        {"resources/sub/b.dds", true},
        {".\\a", true},
        {"a..b\\c", true},
        {"..a", true},
        {"", false},
        {"..", false},
        {"...", false},
        {"a\\..\\..\\b", false},
        {"a/../b", false},
        {"a\\..", false},
        {"\\system\\a.ini", false},
        {"/etc/passwd", false},
        {"C:\\Windows\\a", false},
        {"c:a", false},
        {"a\tb", false},
        {"a\nb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafePackName(c.name, static_cast<uint32_t>(std::strlen(c.name))), c.safe) << c.name;
}

TEST(PackSources, ReadsAreCutAtTheEndOfTheSource)
{
    // The array holds 11 bytes with its terminating NUL; both sources are told 10, so the NUL must
    // not be readable.
    const char bytes[] = "0123456789";
    TempDir dir;
    std::string path = dir.Write("a.bin", std::string(bytes, 10));
    PackFileSource file;
    ASSERT_TRUE(file.Open(path.c_str()));
    PackMemorySource memory(bytes, 10);
    for (PackSource* source : {static_cast<PackSource*>(&file), static_cast<PackSource*>(&memory)})
    {
        EXPECT_EQ(source->GetSize(), 10u);
        char out[16] = {};
        // Offset 7 plus 8 would end at 15; the source ends at 10, so 3 bytes come.
        EXPECT_EQ(source->ReadAt(7, out, 8), 3u);
        EXPECT_EQ(std::string(out, 3), "789");
        EXPECT_EQ(source->ReadAt(10, out, 1), 0u);
        // Here offset plus count wraps to 0, so a bounds check that adds the two would let the
        // read through.
        EXPECT_EQ(source->ReadAt(~0ull, out, 1), 0u);
    }
}

TEST(PackSources, AFolderOrAMissingFileDoesNotOpen)
{
    TempDir dir;
    PackFileSource file;
    // POSIX lets a folder be opened for reading, so a successful open call alone does not prove
    // that the path is a file.
    EXPECT_FALSE(file.Open(dir.Path().c_str()));
    EXPECT_FALSE(file.Open(dir.File("missing.zppack").c_str()));
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.IsOpen());
}

namespace {

// Counts every byte a reader takes from it.
class CountingSource final : public PackSource
{
public:
    CountingSource(const std::string& bytes, uint64_t readableUpTo)
        : m_memory(bytes.data(), bytes.size()), m_readable(readableUpTo)
    {
    }
    // Reports the full size even where reads stop earlier, so the failure shows up in a read and
    // not in a size check.
    uint64_t GetSize() const override { return m_memory.GetSize(); }
    uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override
    {
        if (offset >= m_readable)
            return 0;
        // Subtracting cannot wrap, because offset is known to be below m_readable here.
        if (count > m_readable - offset)
            count = static_cast<uint32_t>(m_readable - offset);
        uint32_t got = m_memory.ReadAt(offset, buffer, count);
        bytesRead += got;
        return got;
    }
    uint64_t bytesRead = 0;

private:
    PackMemorySource m_memory;
    uint64_t m_readable;
};

} // namespace

// Overlapping entries, as a hostile archive may hold thousands of, cost one
// read of the bytes they share.
TEST(PackVerify, EachStoredByteIsReadOnce)
{
    const std::string bytes = Pattern(300000, 4);
    struct Case
    {
        const char* what;
        std::vector<PackDataRange> ranges;
        uint64_t readableUpTo;
        bool good;
        uint64_t read;
        uint64_t failedAt;
    };
    // Read one by one, these would cost 5000 * 200000 bytes, a thousand million.
    std::vector<PackDataRange> same(5000, PackDataRange{1000, 200000});
    std::vector<PackDataRange> nested;
    // Range i runs from 100 + i to 250100 - i, so it lies inside the one before and the first
    // alone covers the 250000 bytes.
    for (uint64_t i = 0; i < 1000; ++i)
        nested.push_back({100 + i, 250000 - 2 * i});
    // In the third case {0, 10} and {10, 5} give 15 bytes and {100, 50} swallows {120, 10}, 65 in
    // total. In the last the union is 0 to 1500, but reads stop at 1200, which is both the count
    // and the failing offset.
    const Case cases[] = {
        {"one range many times", same, bytes.size(), true, 200000, 0},
        {"nested ranges", nested, bytes.size(), true, 250000, 0},
        {"apart and touching", {{0, 10}, {10, 5}, {100, 50}, {120, 10}}, bytes.size(), true, 65, 0},
        {"none", {}, bytes.size(), true, 0, 0},
        {"unreadable tail", {{500, 1000}, {0, 600}}, 1200, false, 1200, 1200},
    };
    for (const Case& c : cases)
    {
        CountingSource source(bytes, c.readableUpTo);
        std::vector<PackDataRange> ranges = c.ranges;
        uint64_t failedAt = 0;
        EXPECT_EQ(ReadDataRangesOnce(source, ranges, failedAt), c.good) << c.what;
        EXPECT_EQ(source.bytesRead, c.read) << c.what;
        EXPECT_EQ(failedAt, c.failedAt) << c.what;
    }
}
