// The resource reader: loose files by engine name, and replacing the reader.

#include "kernel/zp_resource_reader.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>

namespace {
// Copies by count instead of stopping at a terminator, so a zero byte inside the data survives the
// comparison with the expected text.
std::string AsText(const CDynamicArray<unsigned char>& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetCount());
}

TEST(ResourceReader, LooseFilesByEngineName)
{
    TempDir dir;
    // The length has to be given because the text holds a zero byte: 4 for "line", 2 for the line
    // break, 1 for the zero and 6 for "binary" make 13. Built from the literal alone, the string
    // would end after 6 bytes.
    std::string content("line\r\n\0binary", 13);
    dir.Write("System/User.ini", content);
    dir.Write("System/Empty.txt", "");
    // Differs from the written file in both separators and letter case, so on a case-sensitive
    // disk the read works only if the reader bridges both.
    std::string engineName = dir.Path() + "\\system\\user.INI";

    CDynamicArray<unsigned char> bytes;
    CString reported;
    IResourceReader* reader = GetResourceReader();
    ASSERT_EQ(reader->ReadWholeResource(engineName.c_str(), bytes, reported), ResourceReadResult::Ok);
    EXPECT_EQ(AsText(bytes), content);
    // The reported name is the spelling that was asked for, not the one on disk.
    EXPECT_EQ(reported, engineName.c_str());

    ASSERT_EQ(reader->ReadWholeResource((dir.Path() + "/system/empty.txt").c_str(), bytes, reported),
              ResourceReadResult::Ok);
    // The same array held 13 bytes after the first read. A count of 0 shows that an empty file
    // clears old content and still counts as Ok.
    EXPECT_EQ(bytes.GetCount(), 0u);
}

TEST(ResourceReader, MissingFilesAndFoldersAreNotFound)
{
    TempDir dir;
    dir.Write("folder/x.txt", "x");
    CDynamicArray<unsigned char> bytes;
    CString reported;
    IResourceReader* reader = GetResourceReader();
    EXPECT_EQ(reader->ReadWholeResource((dir.Path() + "/none.txt").c_str(), bytes, reported),
              ResourceReadResult::NotFound);
    // The folder exists, yet it gets the same answer as a name that does not.
    EXPECT_EQ(reader->ReadWholeResource((dir.Path() + "/folder").c_str(), bytes, reported),
              ResourceReadResult::NotFound);
    EXPECT_EQ(reader->ReadWholeResource("", bytes, reported), ResourceReadResult::NotFound);
    EXPECT_EQ(reader->ReadWholeResource(nullptr, bytes, reported), ResourceReadResult::NotFound);
}

// A bound refuses a larger file without filling the bytes, but the file was
// found: it is a read error under its name, not a missing file.
TEST(ResourceReader, BoundedReadsRefuseLargerFiles)
{
    TempDir dir;
    dir.Write("ten.txt", "0123456789");
    const std::string name = dir.Path() + "/ten.txt";
    struct Case
    {
        // The limit is inclusive: ten bytes pass at 10 and fail at 9. Zero is a real limit, not a
        // way to ask for none.
        uint32_t bound;
        ResourceReadResult expected;
        uint32_t count;
    } const cases[] = {
        {9, ResourceReadResult::ReadError, 0},
        {10, ResourceReadResult::Ok, 10},
        {0xFFFFFFFFu, ResourceReadResult::Ok, 10},
        {0, ResourceReadResult::ReadError, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bound);
        CDynamicArray<unsigned char> bytes;
        // Three stale elements give the refused cases something to clear; without them a count of
        // 0 would prove nothing.
        bytes.SetSize(3);
        CString reported;
        EXPECT_EQ(GetResourceReader()->ReadWholeResourceUpTo(name.c_str(), c.bound, bytes, reported), c.expected);
        EXPECT_EQ(bytes.GetCount(), c.count);
        EXPECT_EQ(reported, name.c_str());
    }
    CDynamicArray<unsigned char> bytes;
    // The preset text shows that NotFound leaves the reported name alone, while the ReadError
    // cases above set it.
    CString reported("untouched");
    EXPECT_EQ(GetResourceReader()->ReadWholeResourceUpTo((dir.Path() + "/none.txt").c_str(), 5, bytes, reported),
              ResourceReadResult::NotFound);
    EXPECT_EQ(reported, "untouched");
}

// Answers any name with the single byte 'F' and puts "fixed:" before the reported name, so a test
// can tell which reader replied. It overrides the unbounded read alone, so ReadWholeResourceUpTo
// runs the inherited code on top of it.
class FixedReader : public IResourceReader
{
public:
    ResourceReadResult ReadWholeResource(const char* name, CDynamicArray<unsigned char>& bytes,
                                         CString& reportedName) override
    {
        bytes.SetSize(1);
        bytes[0] = 'F';
        reportedName = CString("fixed:") + name;
        return ResourceReadResult::Ok;
    }
};

TEST(ResourceReader, ReplacedForAScopeAndRestoredByNull)
{
    IResourceReader* loose = GetResourceReader();
    FixedReader fixed;
    {
        // The scope works with a pointer to the reader, which is why fixed is declared outside
        // this block and outlives it.
        ScopedResourceReader scope(&fixed);
        EXPECT_EQ(GetResourceReader(), &fixed);
        CDynamicArray<unsigned char> bytes;
        CString reported;
        EXPECT_EQ(GetResourceReader()->ReadWholeResource("a", bytes, reported), ResourceReadResult::Ok);
        EXPECT_EQ(reported, "fixed:a");
    }
    EXPECT_EQ(GetResourceReader(), loose);
    // A reader that only reads whole still keeps a bound.
    CDynamicArray<unsigned char> bytes;
    CString reported;
    // The reader always produces one byte, so a bound of 0 must refuse it and empty the array,
    // while 1 fits exactly.
    EXPECT_EQ(fixed.ReadWholeResourceUpTo("a", 0, bytes, reported), ResourceReadResult::ReadError);
    EXPECT_EQ(bytes.GetCount(), 0u);
    EXPECT_EQ(fixed.ReadWholeResourceUpTo("a", 1, bytes, reported), ResourceReadResult::Ok);
    EXPECT_EQ(bytes.GetCount(), 1u);
    // Passing null afterwards brings the loose-file reader back. The last call must do so, because
    // fixed is a local and would otherwise stay installed after its lifetime.
    SetResourceReader(&fixed);
    SetResourceReader(nullptr);
    EXPECT_EQ(GetResourceReader(), loose);
}
} // namespace
