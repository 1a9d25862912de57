// The item tooltip and the item-received box through zptool over the sample
// mission: the sword's sell price, prices by item kind and price mode, text
// that grows its line, the placement near the cursor and at the screen's
// edge; the received box walking a queue of three, "lp" with 0 and with 1,
// resource entries, unknown and broken names; and zptool screens place.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs a script over the sample mission, which supplies the world map, items and map objects that
// the panels show. Most scripts print a marker with "echo" once the set-up is done, and LinesFrom
// then cuts away what came before it.
ToolResult RunPanelScript(const std::string& script)
{
    TempDir dir;
    const std::string file = dir.Write("panels.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

// The output from the first line that starts with the marker on, without
// script events; warnings are kept.
std::vector<std::string> LinesFrom(const std::string& out, const std::string& marker)
{
    // Stays empty when the marker never appears, so a check for an expected line then fails
    // instead of passing by accident.
    std::vector<std::string> kept;
    bool on = false;
    for (const std::string& line : OutputLines(out))
    {
        // The marker has to be the whole line, and it is kept as the first line of the result; the
        // full lists below therefore begin with "go".
        if (line == marker)
            on = true;
        // Comparing a prefix this way also works on lines shorter than the prefix: they simply
        // differ and are kept.
        if (on && line.compare(0, 7, "script ") != 0 && line.compare(0, 3, "[  ") != 0)
            kept.push_back(line);
    }
    return kept;
}

// Looks for one whole line anywhere, so it says nothing about order or about how often the line
// occurs. Tests that need either compare the full list or count.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

TEST(ZptoolInfoPanels, ItemTooltipPricesByKindAndMode)
{
    // A null price or usage is an expectation of its own: that line must be reported as hidden.
    // The sword shows the price rule: 100 gold to buy and 100 / 4 = 25 to sell. The crown has no
    // price in either mode.
    struct Case
    {
        const char* item;
        const char* mode;
        // The price text, or none (its line hidden).
        const char* price;
        // The usage cost text, or none.
        const char* usage;
    } cases[] = {
        // "u" 0 asks the buy price, any other number the sell price (a
        // quarter of the gold cost by the sample rules).
        {"sword_of_dawn", "1", "25", nullptr},
        {"sword_of_dawn", "0", "100", nullptr},
        {"potion_heal", "1", "7", "Usage cost: 1 point"},
        {"rune_regeneration", "0", "120", "Usage cost: 1 point"},
        {"crown_of_kings", "1", nullptr, nullptr},
        {"crown_of_kings", "0", nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        // Button 2 is held before the tooltip opens, because the tooltip closes by itself once
        // that button is up. The message passes the price mode first and the item's name second.
        const ToolResult r = RunPanelScript(std::string("hold 2\nopeni ItemInfo 0\necho go\nmsg ItemInfo us ") + c.mode +
                                            " " + c.item + "\nlines ItemInfo\ntext 3000011\ntext 3000013\n");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const std::vector<std::string> got = LinesFrom(r.out, "go");
        const std::string label = std::string(c.item) + " mode " + c.mode;
        EXPECT_TRUE(Has(got, "= 1")) << label << r.out;
        // Both start as not shown, so a line missing from the listing counts as hidden.
        bool priceShown = false, usageShown = false;
        for (const std::string& line : got)
        {
            if (line.compare(0, 13, "line 3000010 ") == 0)
                priceShown = line.compare(13, 7, "shown 1") == 0;
            if (line.compare(0, 13, "line 3000012 ") == 0)
                usageShown = line.compare(13, 7, "shown 1") == 0;
        }
        // Compared in both directions: a price line shown for an item without a price fails just
        // as a missing one does.
        EXPECT_EQ(priceShown, c.price != nullptr) << label << r.out;
        EXPECT_EQ(usageShown, c.usage != nullptr) << label << r.out;
        if (c.price)
        {
            EXPECT_TRUE(Has(got, std::string("text 3000011 \"") + c.price + "\"")) << label << r.out;
        }
        if (c.usage)
        {
            EXPECT_TRUE(Has(got, std::string("text 3000013 \"") + c.usage + "\"")) << label << r.out;
        }
    }
}

TEST(ZptoolInfoPanels, LinesCloseUpGrowAndThePanelFollowsTheCursor)
{
    // The banner's effect text has four lines: its line grows by three line
    // heights and pushes the price down; the empty lines between pull up.
    const ToolResult r = RunPanelScript("hold 2\nopeni ItemInfo 0\necho go\nmsg ItemInfo us 1 sword_of_dawn\n"
                                        "lines ItemInfo\npanel ItemInfo\nmsg ItemInfo us 1 banner_of_empire\n"
                                        "lines ItemInfo\npanel ItemInfo\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Visible lines stand 2 apart: one ends at 52 and the next begins at 54. A hidden line has no
    // height and adds no gap, so four of them share the position 76 and the price starts there as
    // well. For the banner, three more text lines add 42, which is 14 each: the effect line ends
    // at 116 instead of 74, the price moves from 76 to 118, and the panel's bottom from 134 to
    // 176.
    const std::vector<std::string> want = {
        "go",
        "= 1",
        "line 3000003 shown 1 rect 10 32 314 52",
        "line 3000005 shown 1 rect 10 54 314 74",
        "line 3000008 shown 0 rect 10 76 314 76",
        "line 3000009 shown 0 rect 10 76 314 76",
        "line 3000007 shown 0 rect 10 76 314 76",
        "line 3000006 shown 0 rect 10 76 314 76",
        "line 3000010 shown 1 rect 10 76 314 96",
        "line 3000012 shown 0 rect 10 98 314 98",
        // Designed 210 high: 110 of hidden lines come off. The cursor is at
        // (0, 0) in the script device: the panel sits at (32, 32).
        "panel ItemInfo rect 32 32 352 134",
        "= 1",
        "line 3000003 shown 1 rect 10 32 314 52",
        "line 3000005 shown 1 rect 10 54 314 116",
        "line 3000008 shown 0 rect 10 118 314 118",
        "line 3000009 shown 0 rect 10 118 314 118",
        "line 3000007 shown 0 rect 10 118 314 118",
        "line 3000006 shown 0 rect 10 118 314 118",
        "line 3000010 shown 1 rect 10 118 314 138",
        "line 3000012 shown 0 rect 10 140 314 140",
        "panel ItemInfo rect 32 32 352 176",
    };
    // Warnings and sounds are left out because they are not part of the layout. Everything else is
    // compared as one list, so an extra line or a changed order fails too.
    std::vector<std::string> got;
    for (const std::string& line : LinesFrom(r.out, "go"))
        if (line.compare(0, 5, "warn ") != 0 && line.compare(0, 7, "gsound ") != 0)
            got.push_back(line);
    EXPECT_EQ(got, want) << r.out;
}

TEST(ZptoolInfoPanels, TheTooltipClosesWhenTheRightButtonIsUp)
{
    // The two frames before "held" give the tooltip the chance to close too early; one frame after
    // the release must be enough to close it.
    const ToolResult r = RunPanelScript("hold 2\nopeni ItemInfo 0\nmsg ItemInfo us 1 sword_of_dawn\nframes 2\n"
                                        "echo held\nrelease 2\nframes 1\necho released\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> got = LinesFrom(r.out, "held");
    EXPECT_TRUE(Has(got, "close ItemInfo")) << r.out;
    // The check above only finds a close after "held". This longer stretch is counted to show that
    // there was exactly one. If the sound line were missing the list would be empty, and the count
    // of 0 would fail as well.
    const std::vector<std::string> before = LinesFrom(r.out, "gsound 27");
    size_t closes = 0;
    // The comparison gives 0 or 1, so the sum is the number of matching lines.
    for (const std::string& line : before)
        closes += line == "close ItemInfo";
    EXPECT_EQ(closes, 1u) << r.out;
}

TEST(ZptoolInfoPanels, TheReceivedBoxWalksAQueueOfThree)
{
    // The list stands in quotes because "@gold 250" contains a space; the commas separate the
    // entries. Each press on 65445005 moves on by one entry: from the sword to the gold, to the
    // potion, and with the third press the box closes because nothing waits any more.
    const ToolResult r = RunPanelScript(
        "openi GetItemInterface 0\necho go\n"
        "msg GetItemInterface lp 0 \"sword_of_dawn,@gold 250,potion_heal\"\n"
        "text 24434134\nquery 65445009\nquery 65445010\n"
        "press 65445005\ntext 24434134\npic 23424123\ntext 65445013\nquery 65445012\nquery 65445011\n"
        "press 65445005\ntext 24434134\nquery 65445009\nquery 65445010\n"
        "press 65445005\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // Only warnings are dropped here. The sounds stay in, since their number belongs to what is
    // checked.
    std::vector<std::string> got;
    for (const std::string& line : LinesFrom(r.out, "go"))
        if (line.compare(0, 5, "warn ") != 0)
            got.push_back(line);
    // The controls 65445009 and 65445010 are shown while entries wait behind the current one and
    // are hidden and disabled on the last. "gsound 18" comes four times: once for the message that
    // shows the first entry and once for each of the three presses. The amount of a resource
    // stands in 65445013.
    const std::vector<std::string> want = {
        "go",
        "= 0",
        "gsound 18",
        "text 24434134 \"Sword of Dawn\"",
        "query 65445009 shown 1 enabled 1",
        "query 65445010 shown 1 enabled 1",
        "gsound 18",
        "text 24434134 \"Gold\"",
        "pic 23424123 \"Resources\\Interface\\Icons\\resources\\icon_resource_gold.t\"",
        "text 65445013 \"250\"",
        "query 65445012 shown 1 enabled 1",
        "query 65445011 shown 0 enabled 1",
        "gsound 18",
        "text 24434134 \"Healing Potion\"",
        "query 65445009 shown 0 enabled 0",
        "query 65445010 shown 0 enabled 0",
        "close GetItemInterface",
        "top none",
        "gsound 18",
    };
    EXPECT_EQ(got, want) << r.out;
}

TEST(ZptoolInfoPanels, NewEntriesWaitBehindTheOneShown)
{
    // "lp" with 1 while an item is shown: only the close-all button shows.
    // "lp" with 0 drops what waits and shows the new list at once.
    const ToolResult r = RunPanelScript(
        "openi GetItemInterface 0\nmsg GetItemInterface s sword_of_dawn\necho go\nquery 65445009\n"
        "msg GetItemInterface lp 1 \"potion_heal,iron_mail\"\ntext 24434134\nquery 65445009\n"
        "msg GetItemInterface lp 0 \"@stone 7\"\ntext 24434134\nquery 65445009\npress 65445005\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::vector<std::string> got;
    for (const std::string& line : LinesFrom(r.out, "go"))
        if (line.compare(0, 5, "warn ") != 0)
            got.push_back(line);
    // The message with 1 leaves the sword's title in place and brings no "gsound 18", as nothing
    // new is shown yet. After the message with 0 a single press closes the box: had the potion and
    // the mail still been waiting, that press would have shown the potion.
    const std::vector<std::string> want = {
        "go",
        "query 65445009 shown 0 enabled 0",
        "= 0",
        "text 24434134 \"Sword of Dawn\"",
        "query 65445009 shown 1 enabled 1",
        "= 0",
        "gsound 18",
        "text 24434134 \"Stone\"",
        "query 65445009 shown 0 enabled 0",
        "close GetItemInterface",
        "top none",
        "gsound 18",
    };
    EXPECT_EQ(got, want) << r.out;
}

TEST(ZptoolInfoPanels, ClosingWithTheReturnFlagBringsTheMapBack)
{
    // The world map is closed first, so that it can only be on top at the end if closing the box
    // opened it again. The 1 after the list is the flag that asks for this.
    const ToolResult r = RunPanelScript("close WorldMapInterface\nopeni GetItemInterface 0\necho go\n"
                                        "msg GetItemInterface lpb 0 \"@gold 5\" 1\npress 65445006\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> got = LinesFrom(r.out, "go");
    EXPECT_TRUE(Has(got, "close GetItemInterface")) << r.out;
    // Without the flag the top is none after the box (the tests above).
    EXPECT_TRUE(Has(got, "top WorldMapInterface")) << r.out;
}

TEST(ZptoolInfoPanels, UnknownAndBrokenEntriesWarnAndAreSkipped)
{
    // An entry that cannot be resolved is skipped and the next one is shown; if it was the only
    // one, the box closes. A known resource with a bad amount is not skipped but shown with the
    // amount 0.
    struct Case
    {
        const char* entries;
        const char* warning;
        // The title shown after the skip, or none when the box closed.
        const char* title;
    } cases[] = {
        {"no_such_item,potion_heal", "warn \"GET_ITEM : unknown item : 'no_such_item'\"", "Healing Potion"},
        {"@silver 5,potion_heal", "warn \"GET_ITEM : unknown resource id : '@silver 5'\"", "Healing Potion"},
        {"@,potion_heal", "warn \"GET_ITEM : unknown resource id : '@'\"", "Healing Potion"},
        // Bytes of any value and printf directives are a name like any other.
        {"\xff\xfe\x7f%s%n%08x", "warn \"GET_ITEM : unknown item : '", nullptr},
        {"@gold lots", "warn \"GET_ITEM : bad resource amount : '@gold lots'\"", "Gold"},
        {"@gold 99999999999", "warn \"GET_ITEM : bad resource amount : '@gold 99999999999'\"", "Gold"},
    };
    for (const Case& c : cases)
    {
        // The texts are asked for only where the box is expected to stay open.
        const ToolResult r = RunPanelScript(std::string("openi GetItemInterface 0\necho go\n") +
                                            "msg GetItemInterface lp 0 \"" + c.entries + "\"\necho shown\n" +
                                            (c.title ? "text 24434134\ntext 65445013\n" : ""));
        ASSERT_EQ(r.code, 0) << c.entries << r.out << r.err;
        const std::vector<std::string> got = LinesFrom(r.out, "go");
        bool warned = false;
        // Compared as a prefix, because the warning expected for the raw bytes stops before the
        // name and leaves open how those bytes are printed.
        for (const std::string& line : got)
            warned = warned || line.compare(0, std::string(c.warning).size(), c.warning) == 0;
        EXPECT_TRUE(warned) << c.entries << r.out;
        if (c.title)
            EXPECT_TRUE(Has(got, std::string("text 24434134 \"") + c.title + "\"")) << c.entries << r.out;
        else
            EXPECT_TRUE(Has(got, "close GetItemInterface")) << c.entries << r.out;
        // "lots" is no number and 99999999999 does not fit into 32 bits; both must end as 0, not
        // as a partly read or wrapped amount.
        if (c.title && std::string(c.title) == "Gold")
        {
            EXPECT_TRUE(Has(got, "text 65445013 \"0\"")) << c.entries << r.out;
        }
    }
}

TEST(ZptoolInfoPanels, PlaceKeepsPanelsOnTheScreen)
{
    // The arguments are left, top, width and height. A panel that would cross the right edge ends
    // 2 short of it: 1280 - 200 - 2 = 1078. At the bottom the margin is 4: 1024 - 80 - 4 = 940.
    // Negative positions become 0, and that rule wins when the panel is larger than the screen, so
    // 900 by 700 on 800 by 600 starts at 0, 0 and runs past the far edges.
    struct Case
    {
        const char* args;
        const char* out;
    } cases[] = {
        {"100 100 200 80 --screen 1280 1024", "rect 100 100 300 180\n"},
        {"1200 100 200 80 --screen 1280 1024", "rect 1078 100 1278 180\n"},
        {"100 1000 200 80 --screen 1280 1024", "rect 100 940 300 1020\n"},
        {"-10 -10 200 80 --screen 1280 1024", "rect 0 0 200 80\n"},
        {"500 500 900 700 --screen 800 600", "rect 0 0 900 700\n"},
    };
    for (const Case& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("place ") + c.args);
        EXPECT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
    // One of the four panel numbers is left out. The tool must fail and print nothing on the
    // standard output, so no rectangle can be mistaken for a result.
    const ToolResult bad = RunZptool("screens", "place 1 2 3 --screen 4 5");
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.out, "");
}

TEST(ZptoolInfoPanels, MapObjectTooltipsOfTheSampleMission)
{
    // A null owner or state means that the text is empty and its line hidden; both are checked,
    // since an empty text on a visible line would leave a gap in the panel.
    struct Case
    {
        int32_t hex;
        const char* kind;
        const char* title;
        const char* owner;
        const char* state;
    } cases[] = {
        {113, "3", "Source of Life", "Owner: Elves", "Active"},
        {215, "13", "Magic Zone", "Owner: Dwarves", "Active"},
        {62, "4", "Highmarch", "Owner: Empire", nullptr},
        {246, "9", "Dungeon", nullptr, "Active"},
    };
    for (const Case& c : cases)
    {
        const std::string hex = std::to_string(c.hex);
        // As with the item tooltip, the button is held first so that the panel stays open while it
        // is queried.
        const ToolResult r = RunPanelScript("hold 2\nmapobject " + hex +
                                            "\necho go\ntext 90309\nlines MapObjectInfo\ntext 80310\ntext 90317\n"
                                            "panel MapObjectInfo\n");
        ASSERT_EQ(r.code, 0) << hex << r.out << r.err;
        // Searched in the whole output, because this line is printed before "go" and LinesFrom has
        // cut it away.
        EXPECT_NE(r.out.find("mapobject " + hex + " kind " + c.kind + "\n"), std::string::npos) << hex << r.out;
        const std::vector<std::string> got = LinesFrom(r.out, "go");
        EXPECT_TRUE(Has(got, std::string("text 90309 \"") + c.title + "\"")) << hex << r.out;
        EXPECT_TRUE(Has(got, std::string("text 80310 \"") + (c.owner ? c.owner : "") + "\"")) << hex << r.out;
        EXPECT_TRUE(Has(got, std::string("text 90317 \"") + (c.state ? c.state : "") + "\"")) << hex << r.out;
        bool ownerShown = false, stateShown = false, panel = false;
        for (const std::string& line : got)
        {
            // The owner's line is 90310 while its text is in 80310; the state uses 90317 for both.
            // 11 is the length of the prefix with its closing space.
            if (line.compare(0, 11, "line 90310 ") == 0)
                ownerShown = line.compare(11, 7, "shown 1") == 0;
            if (line.compare(0, 11, "line 90317 ") == 0)
                stateShown = line.compare(11, 7, "shown 1") == 0;
            int left = 0, top = 0, right = 0, bottom = 0;
            // Four conversions happen only on the panel's own line; every other line stops at the
            // fixed words and is passed over.
            if (std::sscanf(line.c_str(), "panel MapObjectInfo rect %d %d %d %d", &left, &top, &right, &bottom) == 4)
            {
                panel = true;
                EXPECT_GE(left, 0) << hex;
                EXPECT_GE(top, 0) << hex;
                EXPECT_LE(right, 1280) << hex;
                EXPECT_LE(bottom, 1024) << hex;
                // A panel whose lines had all collapsed would still lie within the screen, so a
                // least height is asked for too.
                EXPECT_GT(bottom - top, 40) << hex;
            }
        }
        EXPECT_EQ(ownerShown, c.owner != nullptr) << hex;
        EXPECT_EQ(stateShown, c.state != nullptr) << hex;
        // The bounds are checked only inside the loop; without this, an output with no panel line
        // would pass them unchecked.
        EXPECT_TRUE(panel) << hex << r.out;
    }

    // A respawn point shows nothing; an empty hex is an error of the script.
    const ToolResult respawn = RunPanelScript("hold 2\nmapobject 141\necho go\nquery 90309\n");
    // The script itself succeeds here: a respawn point is a map object, only one without a panel,
    // so its title window does not exist.
    ASSERT_EQ(respawn.code, 0) << respawn.out << respawn.err;
    EXPECT_TRUE(Has(LinesFrom(respawn.out, "go"), "query 90309 none")) << respawn.out;
    const ToolResult empty = RunPanelScript("mapobject 3\n");
    // A hex without any object ends the script with exit code 1, and the message names the hex.
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.out.find("no map object at 3"), std::string::npos) << empty.out;
}

} // namespace
