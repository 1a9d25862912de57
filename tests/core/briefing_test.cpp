// Briefing texts of missions.
#include "core/start_test_support.h"
#include "game/core/gmMRVBriefing.h"

#include <gtest/gtest.h>

// The result tells whether a scrolltext or textid key was met, not whether it had a value: a bare
// "scrolltext" still gives true, with an empty text. Keys are taken in file order, so a textid
// that stands first wins over a later scrolltext. Each case overwrites the same Test.ini.
TEST(Briefing, FirstScrollTextOrTextIdDecides)
{
    StartFiles files;
    const struct
    {
        const char* file;
        bool found;
        const char* text;
    } cases[] = {
        {"title \"skipped\"\nscrolltext \"Hold the ford.\"\ntextid \"str_other\"\n", true, "Hold the ford."},
        // Without a translation the id stands for its text.
        {"textid \"str_briefing_vale\"\nscrolltext \"Hold the ford.\"\n", true, "str_briefing_vale"},
        {"title \"no text here\"\n", false, "unchanged"},
        {"scrolltext", true, ""},
    };
    for (const auto& c : cases)
    {
        files.Write("resources/briefing/Test.ini", c.file);
        CString text("unchanged");
        EXPECT_EQ(ReadBriefingScrollText("Test", text), c.found) << c.file;
        EXPECT_STREQ(text.GetText(), c.text) << c.file;
    }
    // One string passes through both failing calls and is compared once after them, so neither may
    // write to it.
    CString text("unchanged");
    EXPECT_FALSE(ReadBriefingScrollText("Missing", text));
    EXPECT_FALSE(ReadBriefingScrollText(nullptr, text));
    EXPECT_STREQ(text.GetText(), "unchanged");
}

// A scene names its briefing in an attr of globalsettings, a save in a plain briefing line; both
// names lead to the same ini under resources/briefing.
TEST(Briefing, MissionBriefingByItsHeader)
{
    StartFiles files;
    files.Write("resources/briefing/Briefing_Keep.ini", "scrolltext \"Take the keep.\"\n");
    files.Write("maps/keep.scene", "globalsettings \n{\n\tattr \"briefing\" \"Briefing_Keep\"\n}\n");
    files.Write("saves/keep.dat", "briefing \"Briefing_Keep\";\nturn 3;\n");
    CString text;
    EXPECT_TRUE(ReadMissionBriefingText("maps\\keep.scene", nullptr, text));
    EXPECT_STREQ(text.GetText(), "Take the keep.");
    // Emptied so that the second check cannot pass on the text left by the scene.
    text = "";
    EXPECT_TRUE(ReadMissionBriefingText("saves\\keep.dat", nullptr, text));
    EXPECT_STREQ(text.GetText(), "Take the keep.");
    // The test writes neither of these two files, so both reads must fail.
    EXPECT_FALSE(ReadMissionBriefingText("saves\\keep.sav", nullptr, text));
    EXPECT_FALSE(ReadMissionBriefingText("maps\\absent.scene", nullptr, text));
}
