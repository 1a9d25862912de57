// The campaign list.
#include "core/start_test_support.h"
#include "game/core/profiles/gmMRVCampaigns.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Makes a new parser for each call and gives it the list's keywords before it reads, so no parser
// state passes from one text to the next. The length passed does not count the terminating null.
void ReadCampaignText(CampaignList& list, const std::string& text, const char* name = "test.ini")
{
    ZP_PARSER parser(true);
    CampaignList::AddKeywords(parser);
    list.ReadText(parser, text.c_str(), int32_t(text.size()), name);
}

} // namespace

TEST(CampaignList, FieldsOfACampaign)
{
    // The two campaigns complement each other: the first sets its fields, the second leaves most
    // of them out and so shows the defaults, such as enabled being 1 when "disabled" is absent.
    CampaignList list;
    LogCapture log;
    ReadCampaignText(list, "campaign first\n{\n\tname \"str_none\"\n\tcamera cam1\n\tnot_reached_msg \"msg_x\"\n"
                           "\tnext_campaign second\n\ton_end credits\n\tdisabled\n"
                           "\tmission \"Maps/One.scene\"\n\tmission \"maps\\two.scene\"\n}\n"
                           "campaign second { on_end campaign_select }\n");
    // An ASSERT, because the lines below dereference the entries and would crash on a short list.
    ASSERT_EQ(list.GetCount(), 2u);
    const MRVCAMPAIGN& first = *list.Get(0);
    EXPECT_EQ(first.index, 0);
    EXPECT_STREQ(first.id.GetText(), "first");
    // The name "str_none" ends up as an empty string, unlike the other ids, which are kept as
    // written.
    EXPECT_STREQ(first.name.GetText(), "");
    EXPECT_STREQ(first.camera.GetText(), "cam1");
    EXPECT_STREQ(first.notReachedMessage.GetText(), "msg_x");
    EXPECT_STREQ(first.nextCampaign.GetText(), "second");
    // The on_end word is stored as a number: credits gives 2 and campaign_select gives 1.
    EXPECT_EQ(first.endAction, 2);
    EXPECT_EQ(first.enabled, 0);
    ASSERT_EQ(first.missions.GetCount(), 2u);
    // Mission paths are stored in lower case with backslashes, so "Maps/One.scene" becomes
    // "maps\one.scene".
    EXPECT_STREQ(first.missions[0].GetText(), "maps\\one.scene");
    EXPECT_EQ(list.Get(1)->endAction, 1);
    EXPECT_EQ(list.Get(1)->enabled, 1);
    EXPECT_EQ(list.Get(1)->index, 1);
    EXPECT_FALSE(log.HasErrorOrWarning()) << log.Text();
}

TEST(CampaignList, DuplicateMissionsAcrossCampaignsAndWithinOne)
{
    CampaignList list;
    LogCapture log;
    // A mission repeated inside one campaign is kept twice, while one that an earlier campaign
    // already has is dropped. "M\X.SCENE" counts as "m/x.scene", and the empty path is dropped
    // too, so b keeps only y.
    ReadCampaignText(list, "campaign a { mission \"m/x.scene\" mission \"m/x.scene\" }\n"
                           "campaign b { mission \"M\\X.SCENE\" mission \"m/y.scene\" mission \"\" }\n");
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.Get(0)->missions.GetCount(), 2u);
    ASSERT_EQ(list.Get(1)->missions.GetCount(), 1u);
    EXPECT_STREQ(list.Get(1)->missions[0].GetText(), "m\\y.scene");
    // Exactly one message: the repeat inside a is not reported, only the one in b.
    EXPECT_EQ(log.Count("duplicate mission file : 'm\\x.scene'"), 1u);
    EXPECT_EQ(log.Count("invalid mission file"), 1u);
}

// The index handed back is the mission's place inside the campaign that was found, not in the
// whole list: three.scene is the second mission of b and gives 1.
TEST(CampaignList, FindMissionInEitherSeparatorAndCase)
{
    CampaignList list;
    ReadCampaignText(list, "campaign a { mission \"m/one.scene\" }\ncampaign b { mission \"M\\Two.Scene\" "
                           "mission \"m\\three.scene\" }\n");
    const struct
    {
        const char* path;
        const char* campaign;
        int32_t index;
    } cases[] = {{"M/ONE.scene", "a", 0},    {"m\\one.scene", "a", 0}, {"m/two.scene", "b", 0},
                 {"M/Three.SCENE", "b", 1}, {"m/four.scene", nullptr, -1}, {"", nullptr, -1}};
    for (const auto& c : cases)
    {
        int32_t index = -1;
        const MRVCAMPAIGN* found = list.FindMission(c.path, index);
        if (!c.campaign)
        {
            EXPECT_EQ(found, nullptr) << c.path;
            // Without a campaign there is nothing to dereference, and the index is left unchecked.
            continue;
        }
        ASSERT_NE(found, nullptr) << c.path;
        EXPECT_STREQ(found->id.GetText(), c.campaign) << c.path;
        EXPECT_EQ(index, c.index) << c.path;
    }
}

// Ids match without regard to case, so a stands at places 0 and 2 and b at 1. The result is the
// first id's last place minus the second's: b against a gives 1 - 2 = -1, and a against an unknown
// id gives 2 - (-1) = 3.
TEST(CampaignList, CompareOrderUsesLastPlaceAndMinusOneForUnknown)
{
    CampaignList list;
    ReadCampaignText(list, "campaign a {} campaign b {} campaign A {}");
    EXPECT_EQ(list.CompareOrder("b", "a"), 1 - 2);
    EXPECT_EQ(list.CompareOrder("a", "nothere"), 2 + 1);
    EXPECT_EQ(list.CompareOrder("nothere", "b"), -1 - 1);
    // Find goes by the first match instead, so "A" yields the entry at place 0 and not the one at
    // 2.
    EXPECT_EQ(list.Find("A"), list.Get(0));
    EXPECT_EQ(list.Find(""), nullptr);
}

// A text that breaks off still leaves its campaign in the list, even when only the keyword is
// there, and an on_end without a known word leaves the end action at 0. A null warning means the
// log is not checked, not that it must be silent.
TEST(CampaignList, BrokenTextsListWhatTheyCan)
{
    struct Case
    {
        const char* text;
        uint32_t campaigns;
        int32_t endAction;
        const char* warning;
    };
    const Case cases[] = {
        {"campaign last { mission \"m/a.scene\"", 1, 0, nullptr},
        {"campaign c { on_end somewhere }", 1, 0, "unrecognized token 'somewhere'"},
        {"campaign c { on_end 5 }", 1, 0, nullptr},
        {"stray campaign c { }", 1, 0, "unrecognized token 'stray'"},
        {"campaign c { bogus 1 }", 1, 0, "unrecognized token 'bogus'"},
        {"campaign", 1, 0, nullptr},
        {"campaign c { on_end", 1, 0, nullptr},
        {"", 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        CampaignList list;
        LogCapture log;
        ReadCampaignText(list, c.text);
        ASSERT_EQ(list.GetCount(), c.campaigns) << c.text;
        // The empty text lists no campaign, so there is no first entry to look at.
        if (c.campaigns)
        {
            EXPECT_EQ(list.Get(0)->endAction, c.endAction) << c.text;
        }
        if (c.warning)
        {
            EXPECT_TRUE(log.Contains(c.warning)) << c.text << "\n" << log.Text();
        }
    }
}

// Campaign one in a.ini points to two in b.ini and draws no warning, so next campaigns are checked
// against the full list and not file by file. The txt file is passed over, which keeps "hidden"
// out of the count.
TEST(CampaignList, LoadReadsEveryFileAndWarnsOfUnknownNextCampaigns)
{
    StartFiles files;
    files.Write("resources/campaigns/a.ini", "campaign one { next_campaign two mission \"x.scene\" }\n");
    files.Write("resources/campaigns/b.ini", "campaign two { next_campaign three }\n");
    files.Write("resources/campaigns/notes.txt", "campaign hidden {}\n");
    CampaignList list;
    LogCapture log;
    list.Load();
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_STREQ(list.Get(0)->id.GetText(), "one");
    EXPECT_STREQ(list.Get(1)->id.GetText(), "two");
    EXPECT_EQ(log.Count("unknown next campaign"), 1u);
    EXPECT_TRUE(log.Contains("campaign 'two' : unknown next campaign 'three'"));

    ZP_PARSER parser(true);
    CampaignList::AddKeywords(parser);
    // A file that is not there is reported in the log under the path that was asked for.
    list.ReadFile(parser, "resources/campaigns/none.ini");
    EXPECT_TRUE(log.Contains("can't read campaigns info from 'resources/campaigns/none.ini'"));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0u);
}

// A drive gets a colon but no separator. A backslash is put between folder and name only if the
// folder does not end in a separator already, and a dot goes before the extension only if it has
// none. A null part counts as empty, and without a name the folder takes the extension directly:
// "saves" and "dat" give "saves.dat".
TEST(CampaignList, MakePathJoinsItsParts)
{
    const struct
    {
        char drive;
        const char* folder;
        const char* name;
        const char* extension;
        const char* path;
    } cases[] = {
        {'C', "saves", "one", "dat", "C:saves\\one.dat"}, {0, "saves\\", "one", ".dat", "saves\\one.dat"},
        {0, "saves/", "one", nullptr, "saves/one"},       {0, nullptr, "one", "dat", "one.dat"},
        {0, "", "one", "", "one"},                        {0, "saves", nullptr, "dat", "saves.dat"},
        {'D', nullptr, nullptr, nullptr, "D:"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MakePath(c.drive, c.folder, c.name, c.extension).GetText(), c.path) << c.path;
}
