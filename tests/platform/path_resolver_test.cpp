#include "platform/win32/path_resolver.h"

#include "support/temp_dir.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Makes a folder look unchanged for an hour, so its listing is kept in the
// cache until the folder changes again.
void AgeFolder(const std::string& folder)
{
    timespec old[2];
    clock_gettime(CLOCK_REALTIME, &old[0]);
    old[0].tv_sec -= 3600;
    old[1] = old[0];
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), old, 0), 0);
}

timespec ModifiedTime(const std::string& path)
{
    struct stat st{};
    stat(path.c_str(), &st);
    return st.st_mtim;
}

class PathResolver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ForgetResolvedPaths();
        tmp.Write("Data/System/User.ini", "u");
        tmp.Write("Data/Textures/Stone.DDS", "t");
        tmp.Write("twins/readme.txt", "lower");
        tmp.Write("twins/README.TXT", "upper");
    }
    TempDir tmp;
};

} // namespace

TEST_F(PathResolver, EngineNamesFindTheRealEntries)
{
    const std::string t = tmp.Path();
    struct Case
    {
        std::string name;
        std::string real;
    } cases[] = {
        {t + "/data/system/user.ini", t + "/Data/System/User.ini"},
        {t + "\\DATA\\system\\USER.INI", t + "/Data/System/User.ini"},
        {t + "//data\\\\system/\\/user.ini", t + "/Data/System/User.ini"},
        {t + "/data/textures/stone.dds", t + "/Data/Textures/Stone.DDS"},
        // Missing components are kept as written, below an existing part too.
        {t + "/data/System/new/File.txt", t + "/Data/System/new/File.txt"},
        {t + "/data/NoSuch/system/user.ini", t + "/Data/NoSuch/system/user.ini"},
        {t + "/DATA/system/user.ini/below", t + "/Data/System/User.ini/below"},
        {t + "/data/./system/../SYSTEM/user.ini", t + "/Data/./System/../System/User.ini"},
        {t + "/data\\system\\", t + "/Data/System/"},
        // Only the end written wrong, or a name below a file.
        {t + "/Data/System/user.INI", t + "/Data/System/User.ini"},
        {t + "/Data/System/User.ini/../user.ini", t + "/Data/System/User.ini/../user.ini"},
        {t + "/Data/system/User.ini/", t + "/Data/System/User.ini/"},
        // Two entries differing only in case: the exact one, else the first in byte order.
        {t + "/twins/readme.txt", t + "/twins/readme.txt"},
        {t + "/twins/README.TXT", t + "/twins/README.TXT"},
        {t + "/twins/Readme.Txt", t + "/twins/README.TXT"},
        // A leading backslash makes a name absolute.
        {"\\" + t.substr(1) + "\\data", t + "/Data"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResolvePath(c.name), c.real) << c.name;
    EXPECT_EQ(ResolvePath(static_cast<const char*>(nullptr)), "");
}

TEST_F(PathResolver, RelativeNamesStayRelativeToTheWorkingFolder)
{
    WorkingFolder here(tmp.Path());
    ASSERT_TRUE(here.Ok());
    EXPECT_EQ(ResolvePath("data\\system\\user.ini"), "Data/System/User.ini");
    EXPECT_EQ(ResolvePath(".\\DATA\\textures"), "./Data/Textures");
    EXPECT_EQ(ResolvePath("data\\..\\TWINS\\Readme.txt"), "Data/../twins/README.TXT");
    EXPECT_EQ(ResolvePath("Missing\\File.txt"), "Missing/File.txt");
}

TEST_F(PathResolver, RelativeListingsFollowAChangeOfWorkingFolder)
{
    TempDir other;
    other.Write("Data/Other.txt", "o");
    {
        WorkingFolder here(tmp.Path());
        ASSERT_TRUE(here.Ok());
        EXPECT_EQ(ResolvePath("DATA\\SYSTEM"), "Data/System");
    }
    WorkingFolder there(other.Path());
    ASSERT_TRUE(there.Ok());
    EXPECT_EQ(ResolvePath("data\\other.TXT"), "Data/Other.txt");
}

TEST_F(PathResolver, FindsAFileMadeByAnotherProcessAfterTheListingWasCached)
{
    const std::string folder = tmp.File("Data/System");
    AgeFolder(folder);
    EXPECT_EQ(ResolvePath(tmp.Path() + "/data/system/late.ini"), folder + "/late.ini");

    std::string out;
    ASSERT_EQ(RunCommand("touch '" + folder + "/Late.INI'", &out), 0);
    EXPECT_EQ(ResolvePath(tmp.Path() + "/data/system/late.ini"), folder + "/Late.INI");
}

TEST_F(PathResolver, KeepsAListingUntilTheFolderChangesOrIsForgotten)
{
    const std::string folder = tmp.File("Data/System");
    AgeFolder(folder);
    const std::string name = tmp.Path() + "/data/system/kept.ini";
    EXPECT_EQ(ResolvePath(name), folder + "/kept.ini");

    // A new entry whose folder time is put back is invisible to the cached listing...
    timespec aged = ModifiedTime(folder);
    tmp.Write("Data/System/KEPT.ini", "k");
    timespec times[2] = {aged, aged};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    EXPECT_EQ(ResolvePath(name), folder + "/kept.ini");

    // ...until the listings at and below a folder are forgotten.
    ForgetResolvedPaths(tmp.File("Data/Textures"));
    EXPECT_EQ(ResolvePath(name), folder + "/kept.ini");
    ForgetResolvedPaths(tmp.File("Data") + "/");
    EXPECT_EQ(ResolvePath(name), folder + "/KEPT.ini");
}

TEST_F(PathResolver, ListingOfAJustChangedFolderIsNotTrusted)
{
    // A folder changed within the same timestamp tick as its listing was read
    // keeps its time when an entry is added; put the time back to show that.
    const std::string folder = tmp.File("Data/System");
    timespec listed = ModifiedTime(folder);
    timespec times[2] = {listed, listed};
    const std::string name = tmp.Path() + "/data/system/fresh.ini";
    EXPECT_EQ(ResolvePath(name), folder + "/fresh.ini");
    tmp.Write("Data/System/Fresh.INI", "f");
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    EXPECT_EQ(ResolvePath(name), folder + "/Fresh.INI");

    // A folded match gives way to an exact entry made since.
    const std::string below = tmp.Path() + "/Data/system/sub/x.ini";
    EXPECT_EQ(ResolvePath(below), folder + "/sub/x.ini");
    listed = ModifiedTime(tmp.File("Data"));
    ASSERT_EQ(mkdir(tmp.File("Data/system").c_str(), 0755), 0);
    times[0] = times[1] = listed;
    ASSERT_EQ(utimensat(AT_FDCWD, tmp.File("Data").c_str(), times, 0), 0);
    EXPECT_EQ(ResolvePath(below), tmp.Path() + "/Data/system/sub/x.ini");
}

TEST_F(PathResolver, AListingClockBeforeEveryChangeTrustsNoListing)
{
    // As in KeepsAListingUntilTheFolderChangesOrIsForgotten, but with a clock
    // that stays before the folder's time the hidden entry is found at once.
    const std::string folder = tmp.File("Data/System");
    AgeFolder(folder);
    const std::string name = tmp.Path() + "/data/system/kept.ini";
    SetPathListingClock([]() -> time_t { return 0; });
    EXPECT_EQ(ResolvePath(name), folder + "/kept.ini");
    timespec aged = ModifiedTime(folder);
    tmp.Write("Data/System/KEPT.ini", "k");
    timespec times[2] = {aged, aged};
    ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    std::string found = ResolvePath(name);
    SetPathListingClock(nullptr);
    EXPECT_EQ(found, folder + "/KEPT.ini");
}

TEST_F(PathResolver, ConcurrentCallersAgree)
{
    const std::string t = tmp.Path();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
    {
        threads.emplace_back([&, i] {
            for (int n = 0; n < 200; ++n)
            {
                if (n % 50 == i)
                    ForgetResolvedPaths();
                if (ResolvePath(t + "\\DATA\\system\\user.INI") != t + "/Data/System/User.ini" ||
                    ResolvePath(t + "\\twins\\readme.TXT") != t + "/twins/README.TXT")
                    ++wrong;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}
