// The voice-over and interface sound tables.
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two tables number their events separately and signal an unknown name differently: 0 for
// voice-overs and -1 for interface events. Names match without regard to case. So "Hire" is event
// 1 in the first table, while "click" is event 1 in the second.
TEST(UnitEventSounds, Names)
{
    struct Case
    {
        const char* name;
        int32_t voiceOver;
        int32_t geis;
    };
    const Case cases[] = {
        {"Hire", 1, -1},      {"curse", 12, -1},   {"CRIT", 16, -1},      {"Killing_blow", 15, -1},
        {"click", 0, 1},      {"tUrNeNd", 0, 36},  {"TimerTick", 0, 34},  {"", 0, -1},
        {"Select", 0, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(VoiceOverEventId(c.name), c.voiceOver) << c.name;
        EXPECT_EQ(GeisEventId(c.name), c.geis) << c.name;
    }
    EXPECT_EQ(VoiceOverEventId(nullptr), 0);
    EXPECT_EQ(GeisEventId(nullptr), -1);
    EXPECT_STREQ(GeisEventName(36), "TurnEnd");
    // An id past the last name yields an empty string and not null.
    EXPECT_STREQ(GeisEventName(37), "");
}

TEST(UnitEventSounds, VoiceOver)
{
    TempDir folder;
    std::string file = folder.Write("vo.ini", "Curse = 5\nHire = 1\nBogus = 3\nhire, 2\n");
    CDynamicArray<MRVVOICEOVERRECORD> table;
    LogCapture log;
    ASSERT_TRUE(gmMRVGameEventUnitSoundDatabase::LoadVoiceOver(file.c_str(), table));
    // The unknown "Bogus" is skipped without a message, while the repeated hire is kept as a
    // record of its own. A comma separates name and value as well as "=" does. Records keep the
    // file's order.
    ASSERT_EQ(table.GetCount(), 3u);
    EXPECT_EQ(table[0].event, 12);
    EXPECT_EQ(table[0].value, 5);
    EXPECT_EQ(table[2].event, 1);
    EXPECT_EQ(table[2].value, 2);
    EXPECT_FALSE(log.HasErrorOrWarning());
}

TEST(UnitEventSounds, InterfaceSounds)
{
    TempDir folder;
    std::string file = folder.Write("info.ini", "Click = \"click.alias\"\n"
                                                "turnend = turn_end.alias\n"
                                                "Nonsense = x.alias\n"
                                                "CLICK = second.alias\n");
    CDynamicArray<MRVGEISRECORD> table;
    LogCapture log;
    ASSERT_TRUE(gmMRVGameEventUnitSoundDatabase::LoadGeisInfo(file.c_str(), table));
    // Four lines give three records: the unknown name is dropped with an error, and the second
    // click is appended like any other.
    ASSERT_EQ(table.GetCount(), 3u);
    // Find returns the first match, so the later "second.alias" never replaces the earlier entry
    // in a lookup.
    const CString* click = gmMRVGameEventUnitSoundDatabase::Find(1, table);
    ASSERT_TRUE(click);
    EXPECT_STREQ(click->GetText(), "click.alias");
    ASSERT_TRUE(gmMRVGameEventUnitSoundDatabase::Find(36, table));
    EXPECT_STREQ(gmMRVGameEventUnitSoundDatabase::Find(36, table)->GetText(), "turn_end.alias");
    EXPECT_EQ(gmMRVGameEventUnitSoundDatabase::Find(2, table), nullptr);
    // The parsing error names the file and the entry's line.
    EXPECT_TRUE(log.Contains(file + "(3) : GEUS: parsing error for Nonsense")) << log.Text();
}

TEST(UnitEventSounds, MissingAndEmptyProfiles)
{
    TempDir folder;
    CDynamicArray<MRVGEISRECORD> table;
    CDynamicArray<MRVVOICEOVERRECORD> voice;
    LogCapture log;
    std::string missing = folder.File("none.ini");
    EXPECT_FALSE(gmMRVGameEventUnitSoundDatabase::LoadGeisInfo(missing.c_str(), table));
    EXPECT_FALSE(gmMRVGameEventUnitSoundDatabase::LoadVoiceOver(missing.c_str(), voice));
    // Both loaders report a missing file with the same message, hence the count of two.
    EXPECT_EQ(log.Count("GEUS: profile not found: " + missing), 2u);
    std::string empty = folder.Write("empty.ini", "");
    // An empty file is not a failure: the load succeeds and leaves an empty table, in which Find
    // gives null.
    EXPECT_TRUE(gmMRVGameEventUnitSoundDatabase::LoadGeisInfo(empty.c_str(), table));
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_EQ(gmMRVGameEventUnitSoundDatabase::Find(1, table), nullptr);
}

} // namespace
