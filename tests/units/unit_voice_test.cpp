// Leader name lists and unit voice profiles: reading, lookups and the
// weighted picks.
#include "base/crt_rand.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A CString without text gives an empty string here, since building a std::string from a null
// pointer is undefined behaviour.
std::string Text(const CString& s) { return s.GetText() ? s.GetText() : ""; }

// The reader swaps the extension it is given for .txt, or adds .txt where there is none. A dot in
// a folder name does not count, so "names.d/leader" keeps its folder, and "a.b.c" loses just its
// last part.
TEST(UnitNameLists, FileNamesAndReading)
{
    EXPECT_EQ(Text(NameListFile("names/leader")), "names/leader.txt");
    EXPECT_EQ(Text(NameListFile("names/leader.lst")), "names/leader.txt");
    EXPECT_EQ(Text(NameListFile("names.d/leader")), "names.d/leader.txt");
    EXPECT_EQ(Text(NameListFile("a.b.c")), "a.b.txt");

    TempDir folder;
    // The quoted strings are the names, across separators and lines. The bare word and the number
    // add nothing, and the word is logged with its file and line.
    folder.Write("names/a.txt", "\"Ann\" \"Bob\"; word \"Cid\"\n42 \"Dee\"");
    LogCapture log;
    CDynamicArray<CString> names;
    ReadNameList(folder.File("names/a.lst").c_str(), names);
    ASSERT_EQ(names.GetCount(), 4u);
    EXPECT_EQ(Text(names[0]), "Ann");
    EXPECT_EQ(Text(names[3]), "Dee");
    EXPECT_TRUE(log.Contains("a.txt(1) : unrecognized token 'word'"));
    CDynamicArray<CString> none;
    // A list that can't be found leaves the array empty and its name out of the log.
    ReadNameList(folder.File("names/missing").c_str(), none);
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_FALSE(log.Contains("missing"));
}

TEST(UnitNameLists, RandomNamesTakeTheFirstListWithNames)
{
    TempDir folder;
    folder.Write("empty.txt", "");
    folder.Write("four.txt", "\"A\" \"B\" \"C\" \"D\"");
    // Both "lord" units name a list, the first an empty one. The ids differ in case, yet the
    // lookup for "Lord" must pass over the first entry and pick from the second.
    folder.Write("a.char", "id lord names \"" + folder.File("empty") + "\"");
    folder.Write("b.char", "id LORD names \"" + folder.File("four.x") + "\"");
    folder.Write("c.char", "id other");
    gmMRVUnitDescDatabase db;
    db.Load(nullptr, nullptr, folder.Path().c_str(), folder.Path().c_str());
    UnitNameLists lists;
    gmMRVUnitDescDatabase::LoadNames(lists, db);
    // Each description with a names line gets its own entry, even when the ids match; "other" has
    // no such line and gets none.
    ASSERT_EQ(lists.entries.GetCount(), 2u);
    EXPECT_EQ(lists.entries[0]->names.GetCount(), 0u);
    EXPECT_EQ(Text(gmMRVUnitDescDatabase::GetRandomName(lists, "other")), "");
    EXPECT_EQ(Text(gmMRVUnitDescDatabase::GetRandomName(lists, nullptr)), "");
    // index = rand() * count / 32768, with the C library's generator.
    crt_srand(7);
    int32_t r = crt_rand();
    crt_srand(7);
    const char* expected[] = {"A", "B", "C", "D"};
    // A draw of 20000 gives 80000 / 32768 = 2, so "C"; the largest, 32767, gives 3, so the index
    // stays inside the list.
    EXPECT_EQ(Text(gmMRVUnitDescDatabase::GetRandomName(lists, "Lord")), expected[r * 4 / 32768]);
}

TEST(UnitVoices, ReadingFindAndPlay)
{
    TempDir folder;
    // One file makes one profile. The later profile_id replaces the earlier, and the sound_file
    // ahead of the first event does not count towards Hire.
    folder.Write("a.ini", "sound_file early, 50\n"
                          "profile_id first profile_id Elves\n"
                          "sound_event Hire sound_file \"h1.ogg\", 30 sound_file h2.ogg, 70\n"
                          "sound_event Bogus sound_file b.ogg, 100\n"
                          "sound_event Cant\n"
                          "sound_event hire sound_file later.ogg, 100\n");
    folder.Write("b.ini", "profile_id elves sound_event Strike sound_file s.ogg, 100");
    gmMRVUnitVoiceDatabase db;
    db.Load(folder.Path().c_str());
    ASSERT_EQ(db.GetCount(), 2u);
    // Both files name this profile, in different case; the lower index wins.
    EXPECT_EQ(db.FindProfile("ELVES"), 0);
    EXPECT_EQ(db.FindProfile(nullptr), -1);
    EXPECT_EQ(db.FindProfile("nobody"), -1);
    const MRVVOICEPROFILE* p = db.GetProfile(0);
    ASSERT_EQ(p->events.GetCount(), 4u);
    EXPECT_EQ(p->events[0]->id, 1);
    // Weights are percentages in the file and fractions in memory: 30 and 70 become 0.3 and 0.7,
    // which add up to 1.
    EXPECT_FLOAT_EQ(p->events[0]->totalWeight, 1.0f);
    EXPECT_EQ(p->events[1]->id, -1);
    // The file has Hire twice and both are kept, but a lookup answers with the first.
    EXPECT_EQ(p->FindEvent(1), p->events[0]);
    EXPECT_EQ(Text(p->path), folder.Path() + "\\a.ini");

    struct Case
    {
        int32_t profile;
        int32_t event;
        bool plays;
    };
    // Event 8 is Strike, which just the second profile has. Profile indices on either side of the
    // list must fail without a read.
    const Case cases[] = {{0, 1, true}, {0, 13, false}, {0, 8, false}, {1, 8, true}, {2, 1, false}, {-1, 1, false},
                          {0, -1, true}};
    for (const Case& c : cases)
    {
        CString file;
        // Event -1 finds the unknown "Bogus" event; it is kept but named by no id.
        EXPECT_EQ(db.Play(c.profile, c.event, file), c.plays) << c.profile << " " << c.event;
    }
    db.Clear();
    EXPECT_EQ(db.GetCount(), 0u);
}

TEST(UnitVoices, WeightedPick)
{
    MRVVOICEEVENT event;
    event.sounds.Add(MRVVOICESOUND{CString("first"), 0.3f});
    event.sounds.Add(MRVVOICESOUND{CString("second"), 0.7f});
    event.totalWeight = 1.0f;
    // Each seed's first draw decides: below 0.3 of the total picks the first.
    int32_t firsts = 0;
    for (uint32_t seed : {1u, 777u, 2024u, 5555u, 12345u, 31337u, 99999u, 424242u})
    {
        crt_srand(seed);
        int32_t r = crt_rand();
        crt_srand(seed);
        CString file;
        ASSERT_TRUE(event.PickSound(file));
        // The factor is 1 / 32767, so a draw of 6000 gives about 0.18 and picks the first sound,
        // while 16384 gives about 0.5 and picks the second.
        float target = float(r) * 1.0f * 3.0518509e-05f;
        EXPECT_EQ(Text(file), target < 0.3f ? "first" : "second") << seed;
        firsts += target < 0.3f;
    }
    // The seeds reach both sounds.
    EXPECT_GT(firsts, 0);
    EXPECT_LT(firsts, 8);
    // An event without sounds has nothing to pick and reports failure.
    MRVVOICEEVENT empty;
    CString file;
    EXPECT_FALSE(empty.PickSound(file));
}

} // namespace
