#include "files/zp_pack.h"
#include "support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

TEST(PackNames, OnlyNamesThatStayInsideTheirFolderAreSafe)
{
    struct Case
    {
        const char* name;
        bool safe;
    };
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
        EXPECT_EQ(source->ReadAt(7, out, 8), 3u);
        EXPECT_EQ(std::string(out, 3), "789");
        EXPECT_EQ(source->ReadAt(10, out, 1), 0u);
        EXPECT_EQ(source->ReadAt(~0ull, out, 1), 0u);
    }
}

TEST(PackSources, AFolderOrAMissingFileDoesNotOpen)
{
    TempDir dir;
    PackFileSource file;
    EXPECT_FALSE(file.Open(dir.Path().c_str()));
    EXPECT_FALSE(file.Open(dir.File("missing.zppack").c_str()));
    EXPECT_FALSE(file.Open(nullptr));
    EXPECT_FALSE(file.IsOpen());
}
