// Extension rules of "system\packfile.ini" on the file service's opens, and
// the per-extension statistics it writes to "PerfExt.log".

#include "files/zp_io_service.h"
#include "files/zp_perf_log.h"
#include "ioservice_test_util.h"
#include "platform/win32/path_resolver.h"

namespace {

TEST_F(IoServiceTest, ExtensionRulesKeepLooseFilesOrArchivesOut)
{
    Ini("[Common]\nExternalFSOnTop=0\nByExt-NoExtFS=txt\nByExt-NoIntFS=.dat\n");
    Loose("Resources/a.txt", "loose txt");
    Loose("Resources/a.dat", "loose dat");
    Archive("Data.zppack", {{"Resources\\a.dat", "archived dat"}, {"Resources\\b.txt", "archived txt"}});
    Start();
    ASSERT_TRUE(service->MountPackFile("Data.zppack"));
    // No loose .txt, neither through the pack file system nor from the disk.
    EXPECT_EQ(ReadAll("Resources\\a.txt"), "<none>");
    EXPECT_EQ(ReadAll("Resources\\b.txt"), "archived txt");
    // No archived .dat: the loose file serves though the archive is asked first.
    EXPECT_EQ(ReadAll("Resources\\a.dat"), "loose dat");
    // Writes are not subject to the rules.
    std::string written = Game() + "/Resources/new.txt";
    HANDLE file = service->CreateFile(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    service->CloseHandle(file);
}

TEST_F(IoServiceTest, StatisticsGoToPerfExtLogAtShutdown)
{
    TestKernel k;
    Ini("");
    Loose("Resources/a.tga", "0123456789");
    Start();
    EXPECT_EQ(ReadAll("Resources\\a.tga"), "0123456789");
    const ZPExtStats* tga = service->GetExtStats().Find(".TGA");
    ASSERT_NE(tga, nullptr);
    EXPECT_EQ(tga->bytesRead, 10u);
    service.reset();
    std::string path = ResolvePath(std::string(k.kernel.GetDebugFolder()) + "\\PerfExt.log");
    std::string log = ReadWholeFile(path);
    EXPECT_NE(log.find(".tga"), std::string::npos) << path;
}

} // namespace
