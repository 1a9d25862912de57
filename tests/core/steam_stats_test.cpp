// The Steam statistics bridge over the in-process back end, and the local
// achievement store with its file.
#include "core/start_test_support.h"
#include "game/core/profiles/gmMRVSteamStats.h"
#include "platform/steam/steam_local_store.h"
#include "platform/steam/steam_test_hub.h"
#include "support/file_size_limit.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Installs a back end for the test and drops it afterwards.
template <typename Backend>
struct ScopedSteam
{
    // Borrowed pointer to the back end that SteamAPI_SetBackend now owns. It may be used while
    // this object lives; the destructor shuts the API down, so a test must not keep the pointer
    // past that scope.
    Backend* backend;
    template <typename... Args>
    explicit ScopedSteam(Args&&... args)
    {
        // The raw pointer has to be read before the move on the last line of the constructor,
        // because owned is null afterwards.
        auto owned = std::make_unique<Backend>(std::forward<Args>(args)...);
        backend = owned.get();
        SteamAPI_SetBackend(std::move(owned));
    }
    ~ScopedSteam() { SteamAPI_Shutdown(); }
};

// Builds the answer to a statistics request. The result is a parameter so that one helper makes
// both successes and failures, such as code 5 in the callbacks test.
SteamPendingCallback Received(uint64_t gameId, int32_t result)
{
    SteamPendingCallback callback;
    callback.id = k_iUserStatsReceived;
    callback.received.m_nGameID = gameId;
    callback.received.m_eResult = result;
    return callback;
}

// A bridge that has its statistics.
void Receive(SteamStats& stats, SteamTestHub& hub)
{
    // The request has to go out before its answer is queued, so Update comes first. The answer
    // carries the low 24 bits of the app id, which is what GetGameId compares with.
    stats.Update();
    hub.pending.push_back(Received(hub.appId & 0xFFFFFFu, k_EResultOK));
    SteamAPI_RunCallbacks();
    ASSERT_TRUE(stats.IsReceived());
    // Drops the recorded RequestCurrentStats, so a test's expected call list starts with its own
    // first call.
    hub.calls.clear();
}

// Binary mode keeps "\r\n" as two characters, which the exact comparisons rely on. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadStoreFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

// Runs one bridge per level and reads the hub's call list. A level also sets the levels below it,
// highest first: 2 gives chest_Silver, then chest_Bronze. Level 0 sets the bare name, while 4 and
// -1 are refused without a call.
TEST(SteamStatsBridge, AchievementNamesPerLevelAndOneStore)
{
    struct Case
    {
        int32_t level;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases{
        {3, {"SetAchievement chest_Gold", "SetAchievement chest_Silver", "SetAchievement chest_Bronze"}},
        {2, {"SetAchievement chest_Silver", "SetAchievement chest_Bronze"}},
        {1, {"SetAchievement chest_Bronze"}},
        {0, {"SetAchievement chest"}},
        {4, {}},
        {-1, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.level);
        LogCapture log;
        ScopedSteam<SteamTestHub> steam;
        SteamStats stats;
        Receive(stats, *steam.backend);
        // An empty call list doubles as the expected refusal, so the table needs no separate
        // result column.
        EXPECT_EQ(stats.SetAchievement("chest", c.level), !c.calls.empty());
        EXPECT_EQ(steam.backend->calls, c.calls);
        steam.backend->calls.clear();
        // The first Update sends the store and the second must not repeat it. For the refused
        // levels neither sends one.
        stats.Update();
        stats.Update();
        // One store for the whole batch, none without a set achievement.
        EXPECT_EQ(steam.backend->calls,
                  c.calls.empty() ? std::vector<std::string>{} : std::vector<std::string>{"StoreStats"});
    }
}

TEST(SteamStatsBridge, RequestsOnceWhenLoggedOnAndRetriesRefusals)
{
    LogCapture log;
    ScopedSteam<SteamTestHub> steam;
    SteamTestHub& hub = *steam.backend;
    // Logged off before the bridge is built, because its constructor already writes the login
    // state to the log.
    hub.loggedOn = false;
    SteamStats stats;
    EXPECT_NE(log.Text().find("Steam: user logged 0 user id "), std::string::npos) << log.Text();
    stats.Update();
    stats.Update();
    EXPECT_TRUE(hub.calls.empty());
    // Not received yet: nothing can be set.
    EXPECT_FALSE(stats.SetAchievement("hero", 3));
    hub.loggedOn = true;
    // The first of the three updates below is refused, the second is accepted and the third has
    // nothing left to ask. That makes two RequestCurrentStats in the list.
    hub.requestAnswer = false;
    stats.Update();
    hub.requestAnswer = true;
    stats.Update();
    stats.Update();
    EXPECT_EQ(hub.calls, (std::vector<std::string>{"RequestCurrentStats", "RequestCurrentStats"}));
    EXPECT_TRUE(stats.IsRequested());
    // A refused store is tried again next frame.
    hub.pending.push_back(Received(hub.appId & 0xFFFFFFu, k_EResultOK));
    SteamAPI_RunCallbacks();
    hub.calls.clear();
    ASSERT_TRUE(stats.SetAchievement("hero", 1));
    // The same pattern for storing: a refused store stays pending, the next update repeats it and
    // the third is silent, which gives two StoreStats after the one SetAchievement.
    hub.storeAnswer = false;
    stats.Update();
    hub.storeAnswer = true;
    stats.Update();
    stats.Update();
    EXPECT_EQ(hub.calls, (std::vector<std::string>{"SetAchievement hero_Bronze", "StoreStats", "StoreStats"}));
}

// Sends callbacks with foreign ids first and expects neither a state change nor a log line, then
// sends the same kinds with the right id and checks the line each one writes.
TEST(SteamStatsBridge, CallbacksOfAnotherGameAreIgnored)
{
    ScopedSteam<SteamTestHub> steam;
    SteamTestHub& hub = *steam.backend;
    SteamStats stats;
    const uint64_t ours = hub.appId & 0xFFFFFFu;
    EXPECT_EQ(stats.GetGameId(), ours);
    stats.Update();
    // The capture begins after the bridge is built, so the constructor's login line cannot spoil
    // the empty-log check below.
    LogCapture log;
    SteamPendingCallback stored;
    stored.id = k_iUserStatsStored;
    stored.stored.m_nGameID = ours + 1;
    stored.stored.m_eResult = k_EResultFail;
    SteamPendingCallback unlocked;
    unlocked.id = k_iUserAchievementStored;
    unlocked.achievement.m_nGameID = hub.appId; // the full id is not the game id
    hub.pending = {Received(ours + 1, k_EResultOK), stored, unlocked};
    SteamAPI_RunCallbacks();
    EXPECT_FALSE(stats.IsReceived());
    EXPECT_TRUE(log.Text().empty()) << log.Text();

    struct Case
    {
        SteamPendingCallback callback;
        const char* logged;
    };
    // These are copies of the foreign callbacks, and the next lines change just what differs.
    // failed keeps k_EResultFail from stored, which is the "code 2" in its expected line.
    SteamPendingCallback okStored = stored, invalid = stored, failed = stored, progress = unlocked;
    okStored.stored.m_nGameID = invalid.stored.m_nGameID = failed.stored.m_nGameID = ours;
    okStored.stored.m_eResult = k_EResultOK;
    invalid.stored.m_eResult = k_EResultInvalidParam;
    progress.achievement.m_nGameID = ours;
    std::snprintf(progress.achievement.m_rgchAchievementName, 128, "%s", "heal");
    progress.achievement.m_nCurProgress = 3;
    progress.achievement.m_nMaxProgress = 10;
    SteamPendingCallback done = progress;
    // A maximum of 0 marks a finished achievement: the same callback that reads "progress 3/10" is
    // then logged as unlocked, although its current progress is still 3.
    done.achievement.m_nMaxProgress = 0;
    const Case cases[] = {
        {Received(ours, 5), "[EE] Steam : achievements receiving failed : code 5"},
        {okStored, "[  ] Steam : stats stored"},
        {invalid, "[EE] Steam : some stats failed to validate"},
        {failed, "[EE] Steam : stats storing failed : code 2"},
        {progress, "[  ] Steam : achievement 'heal' progress 3/10"},
        {done, "[  ] Steam : achievement 'heal' unlocked"},
        {Received(ours, k_EResultOK), "[  ] Steam : achievements received from Steam"},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        hub.pending.push_back(c.callback);
        SteamAPI_RunCallbacks();
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged << "\n" << log.Text();
    }
    EXPECT_TRUE(stats.IsReceived());
}

// Without the interface one Update marks the request as done, so it is not tried again. Even a
// matching success callback then leaves the bridge without statistics, and setting an achievement
// is refused.
TEST(SteamStatsBridge, NoStatisticsInterfaceGivesUp)
{
    ScopedSteam<SteamTestHub> steam;
    steam.backend->hasStats = false;
    SteamStats stats;
    stats.Update();
    EXPECT_TRUE(stats.IsRequested());
    steam.backend->pending.push_back(Received(steam.backend->appId & 0xFFFFFFu, k_EResultOK));
    SteamAPI_RunCallbacks();
    EXPECT_FALSE(stats.IsReceived());
    EXPECT_FALSE(stats.SetAchievement("hero", 3));
    EXPECT_TRUE(steam.backend->calls.empty());
}

TEST(SteamLocalStore, FileTextsReadOrRefused)
{
    struct Case
    {
        const char* text;
        bool good;
        std::vector<std::string> names;
    };
    // Valid text is empty or starts with the section line, followed by name=1 lines with either
    // line ending. A value of 2, an empty name, a line without "=", another section and a repeated
    // section line are refused.
    const std::vector<Case> cases{
        {"", true, {}},
        {"[achievements]\r\n", true, {}},
        {"[achievements]\r\nchest_Gold=1\r\nhero=1\r\n\r\n", true, {"chest_Gold", "hero"}},
        {"[achievements]\nhero=1\n", true, {"hero"}},
        {"hero=1\r\n", false, {}},
        {"[achievements]\r\nhero=2\r\n", false, {}},
        {"[achievements]\r\n=1\r\n", false, {}},
        {"[achievements]\r\nhero\r\n", false, {}},
        {"[other]\r\nhero=1\r\n", false, {}},
        {"[achievements]\r\nchest=1\r\n[achievements]\r\n", false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::set<std::string> names;
        std::string why;
        EXPECT_EQ(SteamLocalStore::Parse(c.text, names, why), c.good);
        // A refused text must leave no names behind. The last row shows it: chest=1 is read before
        // the second section line spoils the file, yet the set ends empty.
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.names);
        if (c.good)
        {
            // Format builds its text before Parse writes into names, so the same set can be source
            // and result. Acceptance alone is checked here.
            EXPECT_TRUE(SteamLocalStore::Parse(SteamLocalStore::Format(names), names, why));
        }
    }
}

TEST(SteamLocalStore, KeepsTheReachedAchievementsAcrossRuns)
{
    StartFiles files;
    LogCapture log;
    const std::string path = files.dir.File("achievements.ini");
    {
        // The inner scope is the first run. The bridge is declared after the back end, so it is
        // destroyed first and the API shuts down last, before the file is read.
        ScopedSteam<SteamLocalStore> steam(path);
        SteamStats stats;
        stats.Update();
        SteamAPI_RunCallbacks();
        ASSERT_TRUE(stats.IsReceived());
        EXPECT_TRUE(stats.SetAchievement("unit_kill", 2));
        EXPECT_TRUE(stats.SetAchievement("defeats", 3));
        stats.Update();
        stats.Update();
        SteamAPI_RunCallbacks();
        EXPECT_EQ(steam.backend->GetStoreCount(), 1u);
    }
    // Level 2 of unit_kill and level 3 of defeats make 2 + 3 = 5 names. The file lists them in
    // name order, not in the order they were set.
    EXPECT_EQ(ReadStoreFile(path), "[achievements]\r\ndefeats_Bronze=1\r\ndefeats_Gold=1\r\ndefeats_Silver=1\r\n"
                               "unit_kill_Bronze=1\r\nunit_kill_Silver=1\r\n");
    EXPECT_EQ(log.Count("Steam : achievement '"), 5u) << log.Text();
    EXPECT_TRUE(log.Contains("Steam : achievement 'unit_kill_Silver' unlocked"));
    // The next run finds them; an achievement set again is no new unlock.
    log.Clear();
    ScopedSteam<SteamLocalStore> steam(path);
    ASSERT_TRUE(steam.backend->RequestCurrentStats());
    EXPECT_EQ(steam.backend->GetAchievements().size(), 5u);
    // Setting a known achievement still succeeds, and so does the store after it. The difference
    // shows in the log, where no new unlock appears.
    EXPECT_TRUE(steam.backend->SetAchievement("defeats_Gold"));
    EXPECT_TRUE(steam.backend->StoreStats());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(log.Count("unlocked"), 0u) << log.Text();
}

TEST(SteamLocalStore, ADamagedFileGivesAnEmptyStoreAndAFailedWriteKeepsIt)
{
    StartFiles files;
    LogCapture log;
    // Sends Steam warnings into the captured log. The text goes through "%s" so that a percent
    // sign in it is not read as a format. The hook is global, hence the reset at the end of the
    // test.
    SteamAPI_SetWarningHook([](const char* text) { LogWarning("%s", text); });
    const std::string path = files.Write("achievements.ini", "[achievements]\r\nhero=1\r\n\x01\x02garbage\r\n");
    ScopedSteam<SteamLocalStore> steam(path);
    SteamLocalStore& store = *steam.backend;
    EXPECT_FALSE(store.SetAchievement("hero")); // nothing before the request
    ASSERT_TRUE(store.RequestCurrentStats());
    EXPECT_TRUE(store.GetAchievements().empty());
    EXPECT_TRUE(log.Contains("is damaged (line 3 is not an achievement): it starts empty")) << log.Text();
    const std::string tooLong(128, 'x');
    // An equals sign or a line break would corrupt the name=1 line format, and an empty name could
    // not be read back. A name of 128 characters is refused as too long.
    for (const char* bad : {"", "a=b", "line\nend", tooLong.c_str()})
        EXPECT_FALSE(store.SetAchievement(bad)) << bad;
    ASSERT_TRUE(store.SetAchievement("hero_Gold"));
    std::string before = ReadStoreFile(path);
    {
        // Eight bytes do not even hold the section line, so the write has to fail. StoreStats
        // still returns true; the failure shows as a warning, and the file keeps the text it had.
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_TRUE(store.StoreStats());
    }
    EXPECT_EQ(ReadStoreFile(path), before);
    EXPECT_TRUE(log.Contains("cannot be written")) << log.Text();
    SteamAPI_SetWarningHook(nullptr);
}
