// "PerfExt.log": the per-extension lines, their order and the summary.
#include "files/packfs_test_util.h"
#include "files/zp_perf_log.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Overwrites the three counters of the extension's record, so a second call for the same extension
// replaces its values instead of adding to them.
void SetRecord(ZPExtStatsTable& table, const char* extension, uint64_t time, uint64_t read, uint64_t written)
{
    ZPExtStats* record = table.FindOrAdd(extension);
    record->time = time;
    record->bytesRead = read;
    record->bytesWritten = written;
}

} // namespace

TEST(PerfLog, LinesRunFromTheCostliestExtensionToTheSummary)
{
    ZPExtStatsTable table;
    SetRecord(table, ".ini", 2500, 100, 0);
    // 3145733 bytes print as 3 Mbytes and 1048575, one byte short of a Mbyte, as 0, because the
    // division drops the rest. The 2500 ticks above become 2 ms in the same way.
    SetRecord(table, ".dds", 7000000, 3 * 1048576 + 5, 1048575);
    table.FindOrAdd(".ogg");  // only named by a rule: all zeros
    table.FindOrAdd("");      // names without an extension
    table.FindOrAdd(".A");    // equal times keep the extensions' order
    // 1 MHz: 1000 ticks a millisecond.
    CString text = FormatPerfExtLog(table, 1000000);
    // Names are right-aligned in 16 columns, the width of " --- Summary ---". The zero-time
    // records were added as .ogg, empty, .A but must print as empty, .A, .ogg, which tells sorting
    // by text from insertion order.
    EXPECT_STREQ(text.GetText(),
                 "            .dds: 7000000 (7000 ms), 3145733 bytes read (3 Mbytes), 1048575 bytes written (0 Mbytes)\r\n"
                 "            .ini: 2500 (2 ms), 100 bytes read (0 Mbytes), 0 bytes written (0 Mbytes)\r\n"
                 "                : 0 (0 ms), 0 bytes read (0 Mbytes), 0 bytes written (0 Mbytes)\r\n"
                 "              .A: 0 (0 ms), 0 bytes read (0 Mbytes), 0 bytes written (0 Mbytes)\r\n"
                 "            .ogg: 0 (0 ms), 0 bytes read (0 Mbytes), 0 bytes written (0 Mbytes)\r\n"
                 " --- Summary ---: 7002500 (7002 ms), 3145833 bytes read (3 Mbytes), 1048575 bytes written (0 Mbytes)\r\n");
}

TEST(PerfLog, SummaryAloneForNoRecordsAndASlowCounterStillDivides)
{
    ZPExtStatsTable table;
    EXPECT_STREQ(FormatPerfExtLog(table, 1000).GetText(),
                 " --- Summary ---: 0 (0 ms), 0 bytes read (0 Mbytes), 0 bytes written (0 Mbytes)\r\n");
    SetRecord(table, ".x", 12, 0, 0);
    // Below 1 kHz a tick counts as a millisecond rather than dividing by zero.
    EXPECT_STREQ(FormatPerfExtLog(table, 10).GetText(),
                 "              .x: 12 (12 ms), 0 bytes read (0 Mbytes), 0 bytes written (0 Mbytes)\r\n"
                 " --- Summary ---: 12 (12 ms), 0 bytes read (0 Mbytes), 0 bytes written (0 Mbytes)\r\n");
}

TEST(PerfLog, WriteReplacesTheFileAndEmptiesTheTable)
{
    TempDir dir;
    dir.Write("Debug/PerfExt.log", "old contents that are longer than the new ones will be, surely\r\n");
    ZPExtStatsTable table;
    // Zero time keeps the expected text independent of the counter frequency, which
    // WritePerfExtLog is not given.
    SetRecord(table, ".tga", 0, 4, 0);
    // The folder is passed with a backslash and as "debug" while the disk has "Debug"; the log
    // must still land in the existing folder.
    ASSERT_TRUE(WritePerfExtLog(table, (dir.Path() + "\\debug").c_str()));
    EXPECT_EQ(table.GetCount(), 0u);
    std::string text = ReadWholeFile(dir.File("Debug/PerfExt.log"));
    EXPECT_EQ(text.substr(0, 18), "            .tga: ");
    EXPECT_NE(text.find("\r\n --- Summary ---: 0 (0 ms), 4 bytes read"), std::string::npos);
    // 12 is the length of "(0 Mbytes)\r\n". In the summary line only the written count is followed
    // by the line end, so the file must stop right there.
    EXPECT_EQ(text.size(), text.find("(0 Mbytes)\r\n", text.find("Summary")) + 12);
}

// A link planted at the log's name is replaced by the new file; what it
// pointed at keeps its contents.
TEST(PerfLog, LinkAtTheLogsNameIsReplacedNeverFollowed)
{
    TempDir dir;
    std::string kept = dir.Write("precious.txt", "precious");
    // symlink does not create folders, so this file is written first to make Debug exist.
    dir.Write("Debug/other.txt", "");
    ASSERT_EQ(symlink(kept.c_str(), dir.File("Debug/PerfExt.log").c_str()), 0);
    ZPExtStatsTable table;
    SetRecord(table, ".tga", 0, 4, 0);
    ASSERT_TRUE(WritePerfExtLog(table, (dir.Path() + "\\Debug").c_str()));
    EXPECT_EQ(ReadWholeFile(kept), "precious");
    // Checks the name itself, since reading the log would also succeed through a link.
    EXPECT_FALSE(std::filesystem::is_symlink(dir.File("Debug/PerfExt.log")));
    EXPECT_NE(ReadWholeFile(dir.File("Debug/PerfExt.log")).find("Summary"), std::string::npos);
}

TEST(PerfLog, AFolderThatCannotBeWrittenFailsQuietly)
{
    TempDir dir;
    ZPExtStatsTable table;
    table.FindOrAdd(".x");
    LogCapture log;
    EXPECT_FALSE(WritePerfExtLog(table, dir.File("missing/folder").c_str()));
    // The table is emptied even when the write fails, so its counts are not kept for a later try.
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_TRUE(log.Contains("PerfExt.log"));
}

TEST(PerfLog, ExtensionsComeFromTheLastComponent)
{
    struct Case
    {
        const char* name;
        const char* extension;
    };
    // Both kinds of slash end a component, and its last dot starts the extension even at the front
    // or the very end. Letter case is kept here; the table is what joins cases.
    const Case cases[] = {
        {"system\\a.b\\file", ""}, {"x.tar.gz", ".gz"}, {"Resources/T.DDS", ".DDS"}, {"noext", ""},
        {"dir.d/x", ""},           {".hidden", ".hidden"}, {"end.", "."},         {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ExtensionOfName(c.name).GetText(), c.extension) << c.name;
    EXPECT_STREQ(ExtensionOfName(nullptr).GetText(), "");
}

TEST(PerfLog, RecordsAreSharedWithoutRegardToCase)
{
    ZPExtStatsTable table;
    ZPExtStats* lower = table.ForName("a\\b.ogg");
    EXPECT_EQ(table.ForName("C.OGG"), lower);
    EXPECT_EQ(table.FindOrAdd(".Ogg"), lower);
    EXPECT_NE(table.ForName("noext"), lower);
    // The empty record already exists from the line above, so the order in which the two arguments
    // are evaluated does not matter.
    EXPECT_EQ(table.Find(""), table.ForName("other"));
    EXPECT_EQ(table.GetCount(), 2u);
}
