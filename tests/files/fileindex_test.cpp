/*
 * Checks the index that maps folder paths and file names to where a file really lies, on disk or
 * in a pack. Folder paths are normalised first, and the id that comes back is the key under which
 * entries are added and found, with a flag that tells files (0) from folders (1). The tests build
 * small indexes by hand, merge and compare them, and then fill others from a pack and from a disk
 * folder. Ids are looked up in the index they are used with, so after a merge a folder is found
 * again by path before its entries are.
 */
#include "files/zp_file_index.h"
#include "files/zp_pack.h"
#include "mods_test_util.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// A refusal gets a text of its own, because the empty string is a valid result: it is what "" and
// a lone separator give.
std::string Normal(const char* path)
{
    CString out;
    if (!NormaliseFolderPath(path, out))
        return "<refused>";
    return out.GetText();
}

std::vector<std::string> Names(const CDynamicArray<CString>& list)
{
    std::vector<std::string> out;
    for (const CString& s : list)
        out.emplace_back(s.GetText());
    return out;
}

}  // namespace

TEST(FileIndex, NormalisesFolderPaths)
{
    // A ".." takes back the folder before it and stays when there is none: in "a\..\..\b" the
    // first removes a and the second is kept, giving "..\b\".
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"System/Sub/../", "system\\"},
        {"system\\", "system\\"},
        {"\\\\A\\\\b//c", "a\\b\\c\\"},
        {"./a/./b/", "a\\b\\"},
        {"..\\a", "..\\a\\"},
        {"../../a/..", "..\\..\\"},
        {"a\\..\\..\\b", "..\\b\\"},
        {"", ""},
        {"\\", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Normal(c.in), c.out) << c.in;
    // A path this long is refused as a whole rather than cut short.
    EXPECT_EQ(Normal(std::string(1200, 'a').c_str()), "<refused>");
}

TEST(FileIndex, FirstEntryOfANameStays)
{
    ZP_FILE_INDEX index;
    int32_t a = index.AddFolder("System/Sub/../");
    EXPECT_EQ(index.AddFolder("system\\"), a);
    EXPECT_TRUE(index.AddEntry("Readme.TXT", a, 3, 7, 0, 1, "first:Readme.TXT", nullptr));
    // The later entry is turned away and changes nothing: the checks below still find pack 3,
    // entry 7 and the first path.
    EXPECT_FALSE(index.AddEntry("README.txt", a, 4, 9, 0, 1, "second", nullptr));
    // A folder of that name is another key.
    EXPECT_TRUE(index.AddEntry("readme.txt", a, -1, -1, 1, 1, "folder", nullptr));
    const ZP_FILE_INDEX_ENTRY* e = index.FindEntry(a, "readme.txt", 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->packId, 3);
    EXPECT_EQ(e->entryIndex, 7);
    EXPECT_STREQ(e->realPath.GetText(), "first:Readme.TXT");
    EXPECT_EQ(index.GetEntryCount(), 2u);
}

TEST(FileIndex, ListsNewestFirstAndMatchesExtensionsWithoutCase)
{
    ZP_FILE_INDEX index;
    int32_t f = index.AddFolder("res\\");
    for (const char* n : {"a.txt", "b.TXT", "c.txt", "d.ini"})
        index.AddEntry(n, f, -1, -1, 0, 0, n, nullptr);
    CDynamicArray<CString> list;
    index.ListFolderFiles("RES", "Txt", list);
    // The names come back in lower case whatever case they were added in, so "b.TXT" is listed as
    // "b.txt".
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c.txt", "b.txt", "a.txt"}));
    CDynamicArray<CString> none;
    index.ListFolderFiles("other\\", "txt", none);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(FileIndex, MergeOfMarkedOnlyCarriesFoldersAndMarkedFiles)
{
    ZP_FILE_INDEX source;
    int32_t root = source.AddFolder("r\\");
    int32_t sub = source.AddFolder("r\\sub\\");
    source.AddEntry("sub", root, -1, -1, 1, 1, "r\\sub", nullptr);
    source.AddEntry("x.scene", root, -1, -1, 0, 1, "r\\x.scene", nullptr);
    source.AddEntry("y.g", sub, -1, -1, 0, 1, "r\\sub\\y.g", nullptr);
    source.AddEntry("z.txt", sub, -1, -1, 0, 1, "r\\sub\\z.txt", nullptr);

    // With nothing marked, the merge still brings the folders over but no entries, not even the
    // folder entry for "sub".
    ZP_FILE_INDEX nothing;
    nothing.Merge(source, true);
    EXPECT_EQ(nothing.GetEntryCount(), 0u);
    EXPECT_NE(nothing.Find("r\\sub\\"), nullptr);

    const char* const g[] = {"g", nullptr};
    source.MarkFolder("r\\", g, true);
    source.MarkFile("R\\", "X.Scene");
    ZP_FILE_INDEX marked;
    marked.Merge(source, true);
    EXPECT_EQ(marked.GetEntryCount(), 2u);
    const ZP_FILE_INDEX_FOLDER* s = marked.Find("r\\sub\\");
    ASSERT_NE(s, nullptr);
    EXPECT_NE(marked.FindEntry(s->id, "y.g", 0), nullptr);
    EXPECT_EQ(marked.FindEntry(s->id, "z.txt", 0), nullptr);
    // The copy arrives unmarked, so a further marked-only merge out of this index would need marks
    // of its own.
    EXPECT_EQ(marked.FindEntry(s->id, "y.g", 0)->marked, 0);
}

TEST(FileIndex, IntersectsOnlyOnFiles)
{
    ZP_FILE_INDEX mine, folders, files;
    int32_t a = mine.AddFolder("r\\");
    mine.AddEntry("sub", a, -1, -1, 1, 1, "", nullptr);
    mine.AddEntry("x.txt", a, -1, -1, 0, 1, "", nullptr);
    // Both indexes hold a folder entry "sub" in r\, and that alone must not count as an overlap.
    folders.AddEntry("sub", folders.AddFolder("r\\"), -1, -1, 1, 0, "", nullptr);
    EXPECT_FALSE(mine.Intersects(folders));
    // The same file in the same folder does count, although the case, the slash and the pack id
    // differ.
    files.AddEntry("X.TXT", files.AddFolder("R/"), 2, 0, 0, 0, "", nullptr);
    EXPECT_TRUE(mine.Intersects(files));
}

TEST(FileIndex, IndexesPackEntriesUnderAPrefix)
{
    TempDir dir;
    std::string path = dir.Write("p.zppack", PackBytes({{"Resources\\Models\\A.g", "1"},
                                                        {"resources\\b.txt", "22"},
                                                        {"system\\c.ini", "333"},
                                                        {"index", "x"}}));
    PackTable packs;
    int32_t id = packs.OpenPack(path.c_str());
    ASSERT_GE(id, 0);
    ZP_FILE_INDEX index;
    // The prefix is matched without case and replaced: Resources\Models\A.g lands in data\models\,
    // while system\c.ini and index lie outside the prefix and are left out.
    index.IndexPack(packs, id, "resources\\", "Data\\", 0);
    const ZP_FILE_INDEX_FOLDER* models = index.Find("data\\models\\");
    ASSERT_NE(models, nullptr);
    const ZP_FILE_INDEX_ENTRY* a = index.FindEntry(models->id, "a.g", 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->packId, id);
    EXPECT_EQ(a->entryIndex, 0);
    // The real path keeps the pack's own spelling behind the pack file's path and a colon, though
    // lookups use lower case.
    EXPECT_EQ(std::string(a->realPath.GetText()), path + ":Resources\\Models\\A.g");
    const ZP_FILE_INDEX_FOLDER* data = index.Find("data\\");
    ASSERT_NE(data, nullptr);
    // The pack was given no entry for the folder itself; indexing made this one from the path of
    // the file in it.
    EXPECT_NE(index.FindEntry(data->id, "models", 1), nullptr);
    EXPECT_NE(index.FindEntry(data->id, "b.txt", 0), nullptr);
    EXPECT_EQ(index.FindEntry(data->id, "index", 0), nullptr);
    EXPECT_EQ(index.Find("data\\system\\"), nullptr);
}

TEST(FileIndex, IndexesDiskFoldersSkippingHiddenOnes)
{
    ProgramFolder program;
    program.Write("Res/A.txt", "a");
    program.Write("Res/Sub/B.ini", "b");
    program.Write("Res/.hidden", "h");
    ZP_FILE_INDEX index;
    index.IndexFolder("res\\", "Res\\", 1, nullptr, true);
    const ZP_FILE_INDEX_FOLDER* res = index.Find("res\\");
    const ZP_FILE_INDEX_FOLDER* sub = index.Find("res\\sub\\");
    ASSERT_NE(res, nullptr);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(index.FindEntry(res->id, "a.txt", 0), nullptr);
    EXPECT_STREQ(index.FindEntry(res->id, "a.txt", 0)->realPath.GetText(), "res\\A.txt");
    EXPECT_NE(index.FindEntry(sub->id, "b.ini", 0), nullptr);
    EXPECT_EQ(index.FindEntry(res->id, ".hidden", 0), nullptr);

    ZP_FILE_INDEX flat;
    const char* const txt[] = {"TXT", nullptr};
    flat.IndexFolder("res\\", "res\\", 1, txt, false);
    // The one entry is A.txt: without the descent B.ini is not reached, and Sub gets no folder
    // entry either.
    EXPECT_EQ(flat.GetEntryCount(), 1u);
}
