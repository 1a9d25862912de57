/*
 * Checks on a real temporary folder how CreateDirectories and CreateFolderForFile build chains of
 * folders from names with either separator. Relative names land in the temporary folder because
 * WorkingFolder makes it the current one. Besides the returned value, the tests look at the disk,
 * so a claimed success without a folder, or a stray extra folder, is noticed.
 */
#include "kernel/zp_string.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Leaves no forward slash in the temporary path, so the whole absolute name depends on backslash
// handling.
std::string Backslashed(std::string path)
{
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

} // namespace

TEST(CreateDirectories, MakesEveryFolderOfRelativeAndAbsolutePaths)
{
    TempDir temp;
    WorkingFolder here(temp.Path());
    // Stops here on failure, as the relative cases would otherwise create folders wherever the
    // test was started.
    ASSERT_TRUE(here.Ok());
    struct Case
    {
        std::string path;
        std::string made; // relative to the temp folder
    };
    // Runs of mixed separators count as one and a trailing one adds nothing, so
    // "rel//four\/\five/" gives rel/four/five.
    const Case cases[] = {
        {"rel/one", "rel/one"},
        {"rel\\two\\three", "rel/two/three"},
        {"rel//four\\/\\five/", "rel/four/five"},
        {temp.Path() + "/abs/one", "abs/one"},
        {temp.Path() + "//abs\\two//", "abs/two"},
        // "\tmp\..." form: the leading separator names the root.
        {Backslashed(temp.Path()) + "\\back\\one", "back/one"},
        {"/" + temp.Path() + "/doubled/root", "doubled/root"},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(CreateDirectories(c.path.c_str())) << c.path;
        EXPECT_TRUE(fs::is_directory(temp.File(c.made))) << c.path;
        // A second call finds everything in place.
        EXPECT_TRUE(CreateDirectories(c.path.c_str())) << c.path;
    }
    EXPECT_TRUE(CreateDirectories("/"));
}

TEST(CreateDirectories, FailsWhenAFileIsInTheWay)
{
    TempDir temp;
    temp.Write("plain", "data");
    // The file blocks the path both as its last part and as a parent of further folders.
    for (const std::string& path : {temp.File("plain"), temp.File("plain/sub"), temp.File("plain/sub/deeper")})
        EXPECT_FALSE(CreateDirectories(path.c_str())) << path;
    EXPECT_TRUE(fs::is_regular_file(temp.File("plain")));
    EXPECT_FALSE(CreateDirectories(nullptr));
    EXPECT_FALSE(CreateDirectories(""));
}

TEST(CreateDirectories, FindsExistingFoldersWithoutRegardToCase)
{
    TempDir temp;
    fs::create_directory(temp.File("Data"));
    std::string path = temp.Path() + "\\DATA\\Maps";
    EXPECT_TRUE(CreateDirectories(path.c_str()));
    EXPECT_TRUE(fs::is_directory(temp.File("Data/Maps")));
    // Maps went into the existing Data, and no second folder spelled DATA was created beside it.
    EXPECT_FALSE(fs::exists(temp.File("DATA")));
}

TEST(CreateFolderForFile, MakesTheFolderPartOnly)
{
    TempDir temp;
    WorkingFolder here(temp.Path());
    ASSERT_TRUE(here.Ok());
    std::string file = temp.Path() + "/save\\slot1/game.dat";
    EXPECT_TRUE(CreateFolderForFile(file.c_str()));
    EXPECT_TRUE(fs::is_directory(temp.File("save/slot1")));
    EXPECT_FALSE(fs::exists(temp.File("save/slot1/game.dat")));
    EXPECT_TRUE(CreateFolderForFile("logs\\run.log"));
    EXPECT_TRUE(fs::is_directory(temp.File("logs")));
    // A name without a separator has no folder part, and that is answered with false, not with
    // success.
    EXPECT_FALSE(CreateFolderForFile("bare.txt"));
    EXPECT_FALSE(CreateFolderForFile(nullptr));
}
