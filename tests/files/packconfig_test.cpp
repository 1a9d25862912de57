// "system\packfile.ini" keys and defaults, extension rules, and the content
// cache's limits.
#include "files/packfs_test_util.h"
#include "files/zp_packfile_config.h"
#include "files/zp_perf_log.h"

#include <cstring>

TEST(PackConfig, MissingFileGivesTheDefaults)
{
    TempDir dir;
    ZPPackConfig config;
    // The flag and the list start with values other than the defaults, so the test passes only if
    // ReadPackConfig resets the whole structure and not just the keys it finds.
    config.enableExternalFS = false;
    config.packfiles.Add(CString("stale"));
    ReadPackConfig(dir.File("none.ini").c_str(), config);
    EXPECT_TRUE(config.enableExternalFS);
    EXPECT_TRUE(config.externalFSOnTop);
    EXPECT_FALSE(config.cache.enabled);
    // In the limits, -1 stands for no limit. 0 is a real limit, as the count test further down
    // shows.
    EXPECT_EQ(config.cache.maxCount, -1);
    EXPECT_EQ(config.cache.maxSize, -1);
    EXPECT_EQ(config.cache.maxFileSize, -1);
    EXPECT_EQ(config.cache.minFileSize, -1);
    EXPECT_EQ(config.packfiles.GetCount(), 0u);
    EXPECT_EQ(config.precache.GetCount(), 0u);
}

TEST(PackConfig, KeysAreReadFromTheCommonSectionInAnyCase)
{
    TempDir dir;
    // The file is created as "System/PackFile.ini" and read as "\system\packfile.ini", so the path
    // lookup must ignore case and take either separator.
    std::string ini = dir.Write("System/PackFile.ini",
                                "[COMMON]\r\nEnableExternalFS=0\r\nexternalfsontop = 0\r\nCacheEnable=1\r\n"
                                "CacheMaxCount=5\r\nCacheMaxSize=1000\r\nCacheMaxFileSize=300\r\nCacheMinFileSize=2\r\n"
                                "[packfiles]\r\nPacks\\b.zppack\r\nname=with equals.zppack\r\n/abs/c.zppack\r\n"
                                "[PreCache]\r\nPacks\\b.zppack\r\n");
    ZPPackConfig config;
    ReadPackConfig((dir.Path() + "\\system\\packfile.ini").c_str(), config);
    EXPECT_FALSE(config.enableExternalFS);
    EXPECT_FALSE(config.externalFSOnTop);
    EXPECT_TRUE(config.cache.enabled);
    EXPECT_EQ(config.cache.maxCount, 5);
    EXPECT_EQ(config.cache.maxSize, 1000);
    EXPECT_EQ(config.cache.maxFileSize, 300);
    EXPECT_EQ(config.cache.minFileSize, 2);
    // Lines of this section are whole entries and not keys: the one with "=" is not split, and an
    // absolute path and backslashes are kept as written.
    ASSERT_EQ(config.packfiles.GetCount(), 3u);
    EXPECT_STREQ(config.packfiles[0].GetText(), "Packs\\b.zppack");
    EXPECT_STREQ(config.packfiles[1].GetText(), "name=with equals.zppack");
    EXPECT_STREQ(config.packfiles[2].GetText(), "/abs/c.zppack");
    ASSERT_EQ(config.precache.GetCount(), 1u);
    EXPECT_STREQ(config.precache[0].GetText(), "Packs\\b.zppack");
}

TEST(PackConfig, CacheLimitsStayOffWhileTheCacheIs)
{
    TempDir dir;
    std::string ini = dir.Write("p.ini", "[common]\nCacheEnable=0\nCacheMaxCount=5\nCacheMinFileSize=7\n");
    ZPPackConfig config;
    ReadPackConfig(ini.c_str(), config);
    EXPECT_FALSE(config.cache.enabled);
    // The file says 5 and 7, but with CacheEnable=0 the limits are not taken over.
    EXPECT_EQ(config.cache.maxCount, -1);
    EXPECT_EQ(config.cache.minFileSize, -1);
    // A cache configured from such limits holds nothing.
    ZPFileCache cache;
    cache.Configure(config.cache);
    // A slot can be created while the cache is off; it is Reserve that refuses, with false.
    ZPCacheSlot* slot = cache.CreateSlot();
    EXPECT_FALSE(cache.Reserve(slot, 10));
    EXPECT_EQ(cache.GetCount(), 0);
}

TEST(PackConfig, LongSectionIsCutAtAWholeLineWithAWarning)
{
    TempDir dir;
    std::string text = "[packfiles]\n";
    for (int i = 0; i < 400; ++i)
        text += "packs\\archive" + std::to_string(1000 + i) + ".zppack\n"; // 24 characters + NUL each
    std::string ini = dir.Write("p.ini", text);
    LogCapture log;
    ZPPackConfig config;
    ReadPackConfig(ini.c_str(), config);
    // A line takes 25 characters with its NUL, and 4094 of them are usable. 163 lines need 4075,
    // and a 164th would end at 4100, so it is dropped whole.
    EXPECT_EQ(config.packfiles.GetCount(), 4094u / 25);
    // The first name is number 1000, so the last of 163 is "archive1162" and it must be complete.
    EXPECT_STREQ(config.packfiles[config.packfiles.GetCount() - 1].GetText(),
                 ("packs\\archive" + std::to_string(1000 + 4094 / 25 - 1) + ".zppack").c_str());
    EXPECT_TRUE(log.Contains("[packfiles]"));
}

TEST(PackConfig, ExtensionRulesMarkTheirRecords)
{
    TempDir dir;
    // Spaces and tabs separate the extensions, and neither the keys nor the extensions depend on
    // case.
    std::string ini = dir.Write("p.ini", "[Common]\nByExt-NoExtFS= .ogg\t.WAV \nbyext-nointfs=ini .Ogg\n");
    ZPExtStatsTable table;
    // This record exists before the rules are read. Its pointer and its byte count must survive,
    // so the rules have to mark a record that is already there and not replace it.
    ZPExtStats* kept = table.FindOrAdd(".wav");
    kept->bytesRead = 77;
    ReadExtensionRules(ini.c_str(), table);
    struct Case
    {
        const char* extension;
        uint32_t flags;
    };
    // ".ogg" stands in both lists, so the second rule must be added to the first and not overwrite
    // it.
    const Case cases[] = {
        {".OGG", ZP_EXT_RULE_NO_LOOSE_FILES | ZP_EXT_RULE_NO_ARCHIVES},
        {".wav", ZP_EXT_RULE_NO_LOOSE_FILES},
        {".ini", ZP_EXT_RULE_NO_ARCHIVES}, // the missing "." is supplied
    };
    for (const Case& c : cases)
    {
        ZPExtStats* record = table.Find(c.extension);
        ASSERT_NE(record, nullptr) << c.extension;
        EXPECT_EQ(record->ruleFlags, c.flags) << c.extension;
    }
    // The three are .wav, .ogg and .ini. Spellings that differ just in case share a record.
    EXPECT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(table.Find(".wav"), kept);
    EXPECT_EQ(kept->bytesRead, 77u);
}

// ---- the content cache ----

namespace {

// The time the cache sees, moved by hand so that read frequencies come out exact. It keeps its
// value between tests, so a test that depends on it must set it first.
uint64_t g_now = 0;
uint64_t TestClock()
{
    return g_now;
}

// A configured cache with its slots already created. Tests pick slots by index, so the results
// read as a pattern of positions.
struct CacheFixture
{
    explicit CacheFixture(ZPCacheLimits limits, int slots = 4)
    {
        // Limits() does not switch the cache on, and while it is off Reserve fails.
        limits.enabled = true;
        cache.Configure(limits);
        // 1000 is the clock's rate: a frequency is the counted reads times 1000, divided by the
        // ticks that passed.
        cache.SetClock(TestClock, 1000);
        for (int i = 0; i < slots; ++i)
            slot.push_back(cache.CreateSlot());
    }
    // Which slots hold data, as "0110".
    std::string Held() const
    {
        std::string out;
        // Data is what tells whether a slot is held. An evicted slot stays in the list with a null
        // pointer.
        for (const ZPCacheSlot* s : slot)
            out += s->data ? '1' : '0';
        return out;
    }
    ZPFileCache cache;
    std::vector<ZPCacheSlot*> slot;
};

// Pass -1 for a limit that is not under test.
ZPCacheLimits Limits(int32_t maxCount, int32_t maxSize, int32_t maxFile, int32_t minFile)
{
    ZPCacheLimits limits;
    limits.maxCount = maxCount;
    limits.maxSize = maxSize;
    limits.maxFileSize = maxFile;
    limits.minFileSize = minFile;
    return limits;
}

} // namespace

TEST(PackCache, LimitsHoldTheCountBytesAndFileSizes)
{
    struct Step
    {
        int slot;
        uint32_t size;
    };
    struct Case
    {
        const char* what;
        ZPCacheLimits limits;
        std::vector<Step> steps;
        std::string held;
        int32_t count;
        int64_t total;
    };
    // No slot is read here, and in the first two cases slot 0 is the one that gives way. In the
    // last, slot 1 grows from 10 to 25 beside 10 bytes in slot 0; 35 is above 30, so slot 0 must
    // go and 25 remain.
    const Case cases[] = {
        {"count 2 keeps two slots", Limits(2, -1, -1, -1), {{0, 10}, {1, 10}, {2, 10}}, "0110", 2, 20},
        {"size 25 makes room", Limits(-1, 25, -1, -1), {{0, 10}, {1, 10}, {2, 10}}, "0110", 2, 20},
        {"size limit is inclusive", Limits(-1, 30, -1, -1), {{0, 10}, {1, 10}, {2, 10}}, "1110", 3, 30},
        {"too big a file stays out", Limits(-1, -1, 100, -1), {{0, 101}, {1, 100}}, "0100", 1, 100},
        {"too small a file stays out", Limits(-1, -1, -1, 10), {{0, 9}, {1, 10}}, "0100", 1, 10},
        {"a file above the size limit evicts nothing", Limits(-1, 25, -1, -1), {{0, 10}, {1, 26}}, "1000", 1, 10},
        {"a growing slot is counted once", Limits(2, -1, -1, -1), {{0, 10}, {0, 20}, {1, 5}}, "1100", 2, 25},
        {"a growing slot is not its own victim", Limits(-1, 30, -1, -1), {{0, 10}, {1, 10}, {1, 25}}, "0100", 1, 25},
    };
    for (const Case& c : cases)
    {
        CacheFixture f(c.limits);
        // Reserve also returns true for a file that the size limits keep out, so true does not
        // mean that the slot has data. Callers must look at slot->data.
        for (const Step& step : c.steps)
            EXPECT_TRUE(f.cache.Reserve(f.slot[step.slot], step.size)) << c.what;
        EXPECT_EQ(f.Held(), c.held) << c.what;
        EXPECT_EQ(f.cache.GetCount(), c.count) << c.what;
        EXPECT_EQ(f.cache.GetTotal(), c.total) << c.what;
    }
}

TEST(PackCache, NoRoomAtAllFailsWithoutChangingTheSlot)
{
    // With a count limit of 0 no eviction can make room, so Reserve returns false, unlike for a
    // file kept out by its size.
    CacheFixture f(Limits(0, -1, -1, -1));
    EXPECT_FALSE(f.cache.Reserve(f.slot[0], 10));
    EXPECT_EQ(f.Held(), "0000");
    EXPECT_EQ(f.cache.GetCount(), 0);
}

TEST(PackCache, TheLeastOftenReadSlotMakesRoom)
{
    CacheFixture f(Limits(2, -1, -1, -1));
    char byte;
    ASSERT_TRUE(f.cache.Reserve(f.slot[0], 4));
    ASSERT_TRUE(f.cache.Reserve(f.slot[1], 4));
    // Slot 0 is read four times in 3 ticks, slot 1 twice in 1000.
    g_now = 1000;
    // The first read starts the measurement and is not counted, so both slots begin at tick 1000.
    f.cache.Read(f.slot[0], 0, &byte, 1);
    f.cache.Read(f.slot[1], 0, &byte, 1);
    for (g_now = 1001; g_now <= 1003; ++g_now)
        f.cache.Read(f.slot[0], 0, &byte, 1);
    g_now = 2000;
    f.cache.Read(f.slot[1], 0, &byte, 1);
    // Four reads less the first are 3, made in 3 ticks: 3 * 1000 / 3 is 1000. Slot 1 has one
    // counted read in 1000 ticks, which gives 1.
    EXPECT_EQ(f.slot[0]->accessCount, 3u);
    EXPECT_EQ(f.slot[0]->frequency, 3u * 1000 / 3);
    EXPECT_EQ(f.slot[1]->frequency, 1u * 1000 / 1000);
    // Two slots is the limit, so one must go. Slot 1 was read last, at tick 2000, but it has the
    // lower frequency; age alone does not decide.
    ASSERT_TRUE(f.cache.Reserve(f.slot[2], 4));
    EXPECT_EQ(f.Held(), "1010");
}

TEST(PackCache, ReadsAreCutAndWritesNeverServeStaleBytes)
{
    CacheFixture f(Limits(-1, -1, -1, -1));
    ZPCacheSlot* s = f.slot[0];
    // Reserve makes the room and Store fills it, so the order matters.
    ASSERT_TRUE(f.cache.Reserve(s, 6));
    f.cache.Store(s, "abcdef", 6);
    char out[8] = {};
    // From offset 4 of 6 bytes, a request for 8 gives the last 2.
    EXPECT_EQ(f.cache.Read(s, 4, out, 8), 2u);
    EXPECT_EQ(std::string(out, 2), "ef");
    EXPECT_EQ(f.cache.Read(s, 6, out, 1), 0u);
    EXPECT_EQ(f.cache.Read(s, 100, out, 1), 0u);

    // Bytes 1 to 2 lie inside the held 6, so they are changed in place and the slot stays filled.
    f.cache.Write(s, 1, "XY", 2);
    EXPECT_EQ(f.cache.Read(s, 0, out, 6), 6u);
    EXPECT_EQ(std::string(out, 6), "aXYdef");

    // A write past the held bytes (the file grew) drops them.
    f.cache.Write(s, 5, "12", 2);
    EXPECT_EQ(s->data, nullptr);
    // Dropping must also give back the slot's share of the count and the total, or the limits
    // would shrink for good.
    EXPECT_EQ(f.cache.GetCount(), 0);
    EXPECT_EQ(f.cache.GetTotal(), 0);

    // An empty slot is not filled by a write: it would hold bytes the file
    // never had before the offset.
    f.cache.Write(f.slot[1], 3, "zz", 2);
    EXPECT_EQ(f.slot[1]->data, nullptr);
}

TEST(PackCache, PeaksRememberTheHighestValues)
{
    CacheFixture f(Limits(-1, -1, -1, -1));
    ASSERT_TRUE(f.cache.Reserve(f.slot[0], 100));
    ASSERT_TRUE(f.cache.Reserve(f.slot[1], 50));
    // The peak of 150 was reached before this. Afterwards 50 and then 60 bytes are held, and never
    // more than two slots at once, so the peaks stay at 2 and 150.
    f.cache.Drop(f.slot[0]);
    ASSERT_TRUE(f.cache.Reserve(f.slot[2], 10));
    EXPECT_EQ(f.cache.GetCount(), 2);
    EXPECT_EQ(f.cache.GetTotal(), 60);
    EXPECT_EQ(f.cache.GetPeakCount(), 2);
    EXPECT_EQ(f.cache.GetPeakTotal(), 150);
    // Destroying a slot that still holds data takes its 50 bytes off the total, leaving 10.
    f.cache.DestroySlot(f.slot[1]);
    EXPECT_EQ(f.cache.GetTotal(), 10);
}
