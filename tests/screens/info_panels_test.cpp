// The info panels' line layout over a small panel (empty and missing
// lines, equal tops, the order on screen; wrapped text is measured with the
// fonts of the gl device, in the zptool tests), the placement of a panel
// at every screen edge, the sell price of any gold cost and the amounts of
// the item-received box's resource entries; the stat, effect and skill
// tooltips' texts and panels.

#include "game/screens/gmMRVBuffInfo.h"
#include "game/screens/gmMRVGetItemInterface.h"
#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVSkillInfo.h"
#include "game/screens/gmMRVStatInfo.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnitSettings.h"
#include "kernel/zp_globals.h"
#include "screens/front_end_support.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A panel at (100, 100) with three lines 30 units apart, each a frame with
// its text window; the third has a state icon.
constexpr const char* kInfoPanelLayout = R"(
window
{
	class "zpwndstd"; id 100; pos 100, 100, 300, 200; noparent; makewindow;
	window { class "zpwndstd"; id 11; pos 10, 10, 280, 20; nostdbackground;
		window { class "text"; id 21; pos 0, 0, 280, 20; nostdbackground; multiline; } }
	window { class "zpwndstd"; id 12; pos 10, 40, 280, 20; nostdbackground;
		window { class "text"; id 22; pos 0, 0, 280, 20; nostdbackground; multiline; } }
	window { class "zpwndstd"; id 13; pos 10, 70, 280, 20; nostdbackground;
		window { class "text"; id 23; pos 20, 0, 260, 20; nostdbackground; multiline; }
		window { class "zpwndstd"; id 33; pos 0, 0, 16, 16; } }
}
)";

// Each test gets the three-line panel freshly built, because LayoutInfoLines hides and moves the
// real windows, and a second run over them would start from the first run's result. Tests that lay
// out several cases therefore destroy the windows and parse the layout again before each one.
class InfoPanels : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        // The base goes first here and last in TearDown, so the panel's windows are made and
        // destroyed while the base fixture is up.
        FrontEndTest::SetUp();
        ASSERT_TRUE(gui.ParseLayoutText(kInfoPanelLayout, &windows, nullptr, nullptr, 0));
        ASSERT_GT(windows.GetCount(), 0u);
    }
    void TearDown() override
    {
        GMMRV_INTERFACE::DestroyWindows(windows);
        FrontEndTest::TearDown();
    }
    // Pairs each text with the layout's ids by its index: text 0 gets caption 11 and text window
    // 21, text 2 gets 13, 23 and the state icon 33. The layout ends there, so pass at most three
    // texts.
    std::vector<InfoLine> Lines(const std::vector<std::string>& texts)
    {
        std::vector<InfoLine> lines(texts.size());
        for (size_t i = 0; i < texts.size(); ++i)
        {
            lines[i].captionId = 11 + int32_t(i);
            lines[i].textId = 21 + int32_t(i);
            lines[i].stateId = i == 2 ? 33 : 0;
            lines[i].text = texts[i].c_str();
        }
        return lines;
    }
    // Gives the window's place on screen, not in its parent: the first line sits at 10 in the
    // panel and the panel at 100, so its top reads 110.
    RECT Rect(int32_t id)
    {
        RECT r{};
        const ZPUID window = Window(windows, id);
        gui.GetWindowRect(&window, &r);
        return r;
    }
    CDynamicArray<ZPUID> windows;
};

// An empty line pulls the lines below it up by the distance to the next line's top, which is 30
// here. The last line has nothing below it and frees just its own height of 20. With all three
// empty that makes 30 + 30 + 20 = 80; with the middle one empty the third line goes from 70 to 40.
TEST_F(InfoPanels, EmptyLinesHideAndPullTheLinesBelowUp)
{
    struct Case
    {
        std::vector<std::string> texts;
        int32_t change;
        std::vector<int> shown;
        // The lines' tops relative to the panel.
        std::vector<int32_t> tops;
    } cases[] = {
        {{"one", "two", "three"}, 0, {1, 1, 1}, {10, 40, 70}},
        {{"", "", ""}, -80, {0, 0, 0}, {10, 10, 10}},
        {{"one", "", "three"}, -30, {1, 0, 1}, {10, 40, 40}},
        {{"", "two", "three"}, -30, {0, 1, 1}, {10, 10, 40}},
        {{"one", "two", ""}, -20, {1, 1, 0}, {10, 40, 70}},
    };
    for (const Case& c : cases)
    {
        GMMRV_INTERFACE::DestroyWindows(windows);
        ASSERT_TRUE(gui.ParseLayoutText(kInfoPanelLayout, &windows, nullptr, nullptr, 0));
        std::vector<InfoLine> lines = Lines(c.texts);
        const std::string label = c.texts[0] + "|" + c.texts[1] + "|" + c.texts[2];
        EXPECT_EQ(LayoutInfoLines(windows, lines.data(), 3), c.change) << label;
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_TRUE(lines[i].laidOut) << label << " line " << i;
            EXPECT_EQ(Shown(windows, 11 + int32_t(i)), c.shown[i] != 0) << label << " line " << i;
            EXPECT_EQ(lines[i].out.top, c.tops[i]) << label << " line " << i;
            EXPECT_EQ(lines[i].out.left, 10) << label << " line " << i;
            // A shown line is checked on its real window, in screen coordinates (100 for the panel
            // plus the relative top). A hidden one is checked on its result, which keeps a place
            // but has no height.
            if (c.shown[i])
                EXPECT_EQ(Rect(11 + int32_t(i)).top, 100 + c.tops[i]) << label << " line " << i;
            else
                EXPECT_EQ(lines[i].out.bottom, lines[i].out.top) << label << " line " << i;
        }
    }
}

TEST_F(InfoPanels, AnEmptyListOrMissingWindowsChangeNothing)
{
    CDynamicArray<ZPUID> none;
    std::vector<InfoLine> lines = Lines({"", "", ""});
    EXPECT_EQ(LayoutInfoLines(none, lines.data(), 3), 0);
    EXPECT_FALSE(lines[0].laidOut);

    // The second line's caption is not in the layout: it is left alone and
    // the others close up as if it were not given.
    lines = Lines({"one", "", ""});
    lines[1].captionId = 99;
    lines[1].out = RECT{-7, -7, -7, -7};
    // The third line's own 20 is all that goes, although the second text is empty as well. Had
    // caption 12 been named, the two would have closed 30 + 20 = 50.
    EXPECT_EQ(LayoutInfoLines(windows, lines.data(), 3), -20);
    EXPECT_FALSE(lines[1].laidOut);
    EXPECT_EQ(lines[1].out.top, -7);
    EXPECT_TRUE(Shown(windows, 12));
    EXPECT_FALSE(Shown(windows, 13));
    EXPECT_EQ(lines[2].out.top, 70);
}

// LayoutInfoLines has to go by the windows' tops rather than by the array, and lines with equal
// tops must keep their array order: the last line is treated differently from the others, so which
// one comes last changes the result.
TEST_F(InfoPanels, TheOrderOnScreenDecidesAndEqualTopsKeepTheArrayOrder)
{
    // Given bottom line first: the empty top line still pulls the others up.
    std::vector<InfoLine> lines = Lines({"", "two", "three"});
    // Index 0 is now the bottom line and index 2 the empty top one. The results stay under the
    // array's own indices: 70 - 30 = 40 for the bottom line and 40 - 30 = 10 for the middle one.
    std::vector<InfoLine> reversed = {lines[2], lines[1], lines[0]};
    EXPECT_EQ(LayoutInfoLines(windows, reversed.data(), 3), -30);
    EXPECT_EQ(reversed[0].out.top, 40);
    EXPECT_EQ(reversed[1].out.top, 10);

    // Lines 11 (20 high) and 12 (50 high) at the same top, both empty and
    // the last ones: the line first in the array comes first, so the other
    // one is the last and takes its own height off.
    for (bool shortFirst : {true, false})
    {
        GMMRV_INTERFACE::DestroyWindows(windows);
        ASSERT_TRUE(gui.ParseLayoutText(kInfoPanelLayout, &windows, nullptr, nullptr, 0));
        const ZPUID tall = Window(windows, 12);
        gui.SetWindowPos(&tall, 110, 110, 280, 50, 1);
        std::vector<InfoLine> pair = Lines({"", ""});
        if (!shortFirst)
            std::swap(pair[0], pair[1]);
        // Between equal tops the distance is 0, so the first of the two empty lines frees nothing
        // and the whole change is the second one's height: 50 when the tall line comes second, 20
        // when the short one does.
        EXPECT_EQ(LayoutInfoLines(windows, pair.data(), 2), shortFirst ? -50 : -20) << shortFirst;
    }
}

// PlaceRectAt keeps the size and moves the rectangle back inside. The table fixes a margin of 2 at
// the right edge and 4 at the bottom, and none at the left and top: 200 wide at x 1200 would end
// at 1400, so it ends at 1278 and starts at 1078. At x 1080 it would end exactly on 1280, which is
// still moved. Left and top win over the other two edges, so a panel larger than the screen starts
// at 0 and runs out at the right and bottom.
TEST(InfoPanelPlacement, PanelsKeepInsideTheScreen)
{
    const RECT screen{0, 0, 1280, 1024};
    struct Case
    {
        POINT at;
        int32_t width, height;
        RECT want;
    } cases[] = {
        {{100, 100}, 200, 100, {100, 100, 300, 200}},
        {{1200, 100}, 200, 100, {1078, 100, 1278, 200}},
        {{1080, 100}, 200, 100, {1078, 100, 1278, 200}},
        {{100, 1000}, 200, 100, {100, 920, 300, 1020}},
        {{1200, 1000}, 200, 100, {1078, 920, 1278, 1020}},
        {{-50, -20}, 200, 100, {0, 0, 200, 100}},
        {{0, 0}, 200, 100, {0, 0, 200, 100}},
        {{600, 500}, 2000, 1500, {0, 0, 2000, 1500}},
    };
    for (const Case& c : cases)
    {
        // The rectangle passed in starts at (5, 5) to show that its old place does not count, just
        // its width and height.
        const RECT r = PlaceRectAt(c.at, RECT{5, 5, 5 + c.width, 5 + c.height}, screen);
        const std::string label = std::to_string(c.at.x) + "," + std::to_string(c.at.y);
        EXPECT_EQ(r.left, c.want.left) << label;
        EXPECT_EQ(r.top, c.want.top) << label;
        EXPECT_EQ(r.right, c.want.right) << label;
        EXPECT_EQ(r.bottom, c.want.bottom) << label;
    }
    // A screen that does not start at 0.
    const RECT r = PlaceRectAt(POINT{10, 10}, RECT{0, 0, 50, 50}, RECT{20, 30, 400, 300});
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 30);
}

// The price is cost x coefficient / 100 with the fraction dropped: 150 at 25 gives 37.5, so 37.
// The largest cost at 25 has a product far beyond 32 bits, yet the result 536870911 fits and must
// come out exactly. At 1000 the result itself no longer fits, and the answer is 0, as it is for a
// negative cost or coefficient.
TEST(ItemPrices, SellPriceIsTakenInSixtyFourBitsAndNeverWraps)
{
    // The coefficient is a global setting, so it is put back at the end for the tests that follow.
    // The checks in the loop do not abort the test, which keeps the restoring line reachable.
    const int32_t saved = UnitRules::SellPriceCoef;
    struct Case
    {
        int32_t coef, cost, want;
    } cases[] = {
        {25, 100, 25}, {25, 150, 37}, {25, 3, 0},         {25, -40, 0},
        {25, INT32_MAX, 536870911},  {1000, INT32_MAX, 0}, {-25, 100, 0}, {100, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases)
    {
        UnitRules::SellPriceCoef = c.coef;
        EXPECT_EQ(ItemSellPrice(c.cost), c.want) << c.coef << " " << c.cost;
    }
    UnitRules::SellPriceCoef = saved;
}

// Blanks around the number are allowed, and blank text counts as a valid 0. Other characters, or a
// value that does not fit in 32 bits, refuse the whole text: 4294967296 is 2 to the 32nd and would
// wrap to 0, so the returned flag is what tells it from a real zero.
TEST(GetItemAmounts, ResourceAmountsAreDecimalOrZero)
{
    struct Case
    {
        const char* text;
        bool ok;
        int32_t want;
    } cases[] = {
        {" 250", true, 250},       {"", true, 0},         {"   ", true, 0},   {" -3", true, -3},
        {" 12abc", false, 0},      {" abc", false, 0},    {" 4294967296", false, 0},
        {" 2147483647", true, INT32_MAX}, {" 99999999999999999999999", false, 0}, {" 7 ", true, 7},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, because a refused text must set the amount to 0 and
        // not leave it as it was.
        int32_t amount = -99;
        EXPECT_EQ(GMMRV_GET_ITEM_INTERFACE::ParseAmount(c.text, amount), c.ok) << c.text;
        EXPECT_EQ(amount, c.want) << c.text;
    }
}

// Modifiers are hundredths per point: 1000 makes 10 hit points per point of vitality and 50 makes
// 0.5 recovery. Hit points are then 10 x 10 + 5 = 105. The details list what one point of the stat
// gives, so vitality reads +10 there, while the composition of the hit points lists the full +100.
TEST_F(InfoPanels, StatTextsTellWhatAStatIsMadeOfOrFeeds)
{
    MRVSTATS stats = MRVSTATS::Zero();
    stats.stats[MRV_STAT_VIT] = 10;
    stats.stats[MRV_STAT_STR] = 4;
    stats.stats[MRV_STAT_HP] = 5;
    stats.mods[MRV_MOD_HP_VIT] = 1000;
    stats.mods[MRV_MOD_RECOVERY] = 50;
    struct Case
    {
        int32_t stat;
        // Picks the half of the text: true fills details with what the stat feeds, false fills
        // composition with what it is made of. The other one stays empty.
        bool details;
        const char* title;
        const char* count;
        const char* details_;
        // The bytes 6 and 5 bracket each explaining part. In the first expected text the literal
        // is split before the digits 10, because a hexadecimal escape takes in the hexadecimal
        // digits that follow it and would swallow them.
        const char* composition;
    } cases[] = {
        // Made of: vitality x 10 (strength's modifier is 0), and 5 of its own.
        {MRV_STAT_HP, false, "Hit points", "Hit points: 105 points", "",
         "Vitality: +100\n  \x06" "10 per point of Vitality (10 points)\x05\n"
         "+5 from items, skills and effects\n  \x06gained outside the formula\x05"},
        // Feeds: hit points through hp_vit_mod and recovery through its
        // modifier; critical hits and cover have modifiers of 0.
        {MRV_STAT_VIT, true, "Vitality", "Vitality: 10 points", "Hit points: +10\nRecovery: +0.5", ""},
        // Its own 10 are its whole value: made of nothing but itself.
        {MRV_STAT_VIT, false, "Vitality", "Vitality: 10 points", "",
         "+10 from items, skills and effects\n  \x06gained outside the formula\x05"},
        // No formula terms and no own value: only the count line.
        {MRV_STAT_AP, false, "Action points", "Action points: 0 points", "", ""},
        {MRV_STAT_AP, true, "Action points", "Action points: 0 points", "", ""},
        {MRV_STAT_COUNT, false, "", "", "", ""},
        {-1, true, "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        // A number that names no stat, here -1 and MRV_STAT_COUNT, must give four empty texts.
        const StatInfoTexts texts = BuildStatInfoTexts(stats, c.stat, c.details);
        EXPECT_EQ(std::string(texts.title.GetText()), c.title) << c.stat << " " << c.details;
        EXPECT_EQ(std::string(texts.count.GetText()), c.count) << c.stat << " " << c.details;
        EXPECT_EQ(std::string(texts.details.GetText()), c.details_) << c.stat << " " << c.details;
        EXPECT_EQ(std::string(texts.composition.GetText()), c.composition) << c.stat << " " << c.details;
    }
}

TEST_F(InfoPanels, TheStatPanelShowsOnlyTheLinesItHas)
{
    auto* screen = Screen<GMMRV_STAT_INFO_INTERFACE>("StatInfo");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->Open());
    MRVSTATS stats = MRVSTATS::Zero();
    GMMRV_STAT_INFO_INTERFACE::ShowStat(screen, stats, MRV_STAT_AP, false);
    EXPECT_EQ(Text(screen->windows, 34234235), "Action points");
    EXPECT_TRUE(Shown(screen->windows, 34234237));
    EXPECT_FALSE(Shown(screen->windows, 34234239));
    EXPECT_FALSE(Shown(screen->windows, 34234241));
    // The record of the laid-out lines is found by the screen's name and goes with the open
    // screen: after Close the same lookup gives null.
    const InfoPanelRecord* record = FindInfoLines("StatInfo");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->lines.size(), 3u);
    EXPECT_TRUE(record->lines[0].shown);
    screen->Close();
    EXPECT_EQ(FindInfoLines("StatInfo"), nullptr);
}

// A permanent effect shows no duration, even with time left. Otherwise the time left, when given,
// replaces the effect's own duration. A time left of 0 means the last turn, a count of 1 takes the
// singular, a duration of -1 is endless and a duration of 0 leaves the text empty.
TEST_F(InfoPanels, EffectTextsByDurationTimeLeftAndElement)
{
    struct Case
    {
        const char* label;
        int32_t unit, value;
        bool permanent;
        int32_t element;
        // Needed beside timeLeft because 0 is a real value there (the last turn) and cannot double
        // as "none".
        bool hasTimeLeft;
        int32_t timeLeft;
        const char* duration;
        const char* element_;
    } cases[] = {
        {"turns", MRV_DURATION_TURNS, 3, false, -1, false, 0, "Lasts 3 turns", ""},
        {"days", MRV_DURATION_DAYS, 2, false, -1, false, 0, "Lasts 2 days", ""},
        {"endless", MRV_DURATION_TURNS, -1, false, -1, false, 0, "Lasts ever", ""},
        {"no duration", MRV_DURATION_TURNS, 0, false, -1, false, 0, "", ""},
        {"time left", MRV_DURATION_TURNS, 3, false, -1, true, 2, "Lasts 2 turns", ""},
        {"last turn", MRV_DURATION_TURNS, 3, false, -1, true, 0, "Lasts the last turn", ""},
        {"days left", MRV_DURATION_DAYS, 3, false, -1, true, 1, "Lasts 1 day", ""},
        {"left without a duration", MRV_DURATION_DAYS, 0, false, -1, true, 3, "Lasts 3 days", ""},
        {"permanent", MRV_DURATION_TURNS, 3, true, -1, true, 2, "", ""},
        {"fire", MRV_DURATION_TURNS, 0, false, MRV_ELEMENT_FIRE, false, 0, "", "Element: fire"},
        {"earth, permanent", MRV_DURATION_TURNS, 2, true, MRV_ELEMENT_EARTH, false, 0, "", "Element: earth"},
    };
    for (const Case& c : cases)
    {
        MRVEFFECT effect;
        effect.name = "Scorch";
        effect.descText = "Burns with $(element)";
        effect.durationUnit = c.unit;
        effect.durationValue = c.value;
        effect.racebonus = c.permanent;
        effect.element = c.element;
        const EffectInfoTexts texts = BuildEffectInfoTexts(effect, nullptr, c.timeLeft, c.hasTimeLeft);
        EXPECT_EQ(std::string(texts.name.GetText()), "Scorch") << c.label;
        EXPECT_EQ(std::string(texts.duration.GetText()), c.duration) << c.label;
        EXPECT_EQ(std::string(texts.element.GetText()), c.element_) << c.label;
        // The placeholder in the description becomes the bare element name, so the expectation
        // skips the prefix of the element text: "Element: fire" moved on by the length of
        // "Element: " leaves "fire".
        EXPECT_EQ(std::string(texts.description.GetText()),
                  std::string("Burns with ") + (c.element < 0 ? "no element" : c.element_ + std::strlen("Element: ")))
            << c.label;
    }
}

TEST_F(InfoPanels, TheEffectPanelHidesTheBlocksItHasNot)
{
    auto* screen = Screen<GMMRV_BUFF_INFO_INTERFACE>("BuffInfo");
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->Open());
    MRVEFFECT effect;
    effect.name = "Scorch";
    effect.descText = "Burns";
    effect.durationUnit = MRV_DURATION_TURNS;
    // A duration of 0 gives an empty duration text, so its row must be hidden while the
    // description stays.
    effect.durationValue = 0;
    ASSERT_TRUE(screen->ShowEffect(&effect, nullptr, 0, false));
    EXPECT_EQ(Text(screen->windows, 34234235), "Scorch");
    EXPECT_TRUE(Shown(screen->windows, 34234239));
    EXPECT_FALSE(Shown(screen->windows, 34234237));
    EXPECT_FALSE(Shown(screen->windows, 34234241));
    // Without an effect the tooltip closes.
    EXPECT_FALSE(screen->ShowEffect(nullptr, nullptr, 0, false));
    EXPECT_FALSE(screen->isOpen);
    EXPECT_EQ(screen->windows.GetCount(), 0u);
}

// The shown state of the skill tooltip's eight rows (kind, description,
// effect, duration, time of day, element, target, range) as 0/1 digits.
std::string ShownRows(const char* screen)
{
    const InfoPanelRecord* record = FindInfoLines(screen);
    // A screen without a record gives a word that matches no row pattern, so the comparison fails
    // with a readable message instead of a null access.
    if (!record)
        return "none";
    std::string rows;
    for (const InfoLine& line : record->lines)
        rows += line.shown ? '1' : '0';
    return rows;
}

// The battle flag makes a skill active, the world-map flag makes it a world-map skill, and neither
// makes it passive. The passive skill with a range of 3 shows no target or range row, and a cast
// around the caster shows the target (seventh digit) but no range (eighth). An element shared by
// skill and effect is named once; different ones are both named.
TEST_F(InfoPanels, SkillRowsByKindElementAndRange)
{
    gmMRVSkillDatabase skills;
    MRVEFFECT fireEffect;
    fireEffect.name = "Burn";
    fireEffect.durationUnit = MRV_DURATION_TURNS;
    fireEffect.durationValue = 2;
    fireEffect.element = MRV_ELEMENT_FIRE;
    MRVEFFECT earthEffect;
    earthEffect.name = "Quake";
    earthEffect.element = MRV_ELEMENT_EARTH;
    struct Case
    {
        const char* label;
        bool battle, worldMap;
        int32_t activity, element, range, castType, castTarget;
        const MRVEFFECT* effect;
        const char* kind;
        const char* element_;
        const char* rows;
    } cases[] = {
        {"passive", false, false, -1, -1, -1, 0, 0, nullptr, "Passive skill", "", "11000000"},
        {"world map", false, true, -1, -1, -1, 0, 0, nullptr, "World-map skill", "", "11000000"},
        {"active with range", true, false, -1, -1, 3, MRV_SKILL_CAST_SINGLE, 1, nullptr, "Active skill", "",
         "11000011"},
        {"range around the caster", true, false, -1, -1, 3, MRV_SKILL_CAST_AROUND, 1, nullptr, "Active skill", "",
         "11000010"},
        {"passive range", false, false, -1, -1, 3, 0, 0, nullptr, "Passive skill", "", "11000000"},
        {"at night", false, false, 3, -1, -1, 0, 0, nullptr, "Passive skill", "", "11001000"},
        {"same element", true, false, -1, MRV_ELEMENT_FIRE, -1, 0, 0, &fireEffect, "Active skill", "Element: fire",
         "11010100"},
        // An effect without a duration has no duration row.
        {"other element", true, false, -1, MRV_ELEMENT_FIRE, -1, 0, 0, &earthEffect, "Active skill",
         "Element: fire, effect element: earth", "11000100"},
        {"effect element only", true, false, -1, -1, -1, 0, 0, &fireEffect, "Active skill", "Element: fire",
         "11010100"},
    };
    auto* screen = Screen<GMMRV_SKILL_INFO_INTERFACE>("SkillInfo");
    ASSERT_NE(screen, nullptr);
    for (const Case& c : cases)
    {
        MRVSKILL* skill = skills.AddSkill(c.label);
        skill->name = c.label;
        skill->desc = "Does things";
        skill->battle = c.battle;
        skill->globalskill = c.worldMap;
        skill->activity_cycle = c.activity;
        skill->element = c.element;
        skill->skill_range = c.range;
        skill->cast_type = c.castType;
        skill->cast_target = c.castTarget;
        skill->game_effect = c.effect;
        const SkillInfoTexts texts = BuildSkillInfoTexts(*skill, nullptr);
        EXPECT_EQ(std::string(texts.kind.GetText()), c.kind) << c.label;
        EXPECT_EQ(std::string(texts.element.GetText()), c.element_) << c.label;
        ASSERT_TRUE(screen->Open()) << c.label;
        screen->Build(skill, nullptr, POINT{100, 100}, true);
        EXPECT_EQ(Text(screen->windows, 345345345), c.label);
        EXPECT_EQ(ShownRows("SkillInfo"), c.rows) << c.label;
        screen->Close();
    }
    // Neither effect in the table has a skill set, so nothing may have opened the second panel.
    EXPECT_FALSE(core->Screens().IsInterfaceOpen("SkillInfo2"));
}

// The chain is Teacher, Firebolt, Inferno, each linked to the next by the skill in its game
// effect. Building the first panel opens the second for Firebolt, and there it must stop, though
// Firebolt grants a skill too.
TEST_F(InfoPanels, AGrantedSkillOpensTheSecondPanelButNeverAThird)
{
    gmMRVSkillDatabase skills;
    MRVSKILL* first = skills.AddSkill("Teacher");
    MRVSKILL* granted = skills.AddSkill("Firebolt");
    MRVSKILL* third = skills.AddSkill("Inferno");
    first->name = "Teacher";
    granted->name = "Firebolt";
    third->name = "Inferno";
    MRVEFFECT grants, grantsAgain;
    grants.skill = granted;
    grantsAgain.skill = third;
    first->game_effect = &grants;
    granted->game_effect = &grantsAgain;
    auto* screen = Screen<GMMRV_SKILL_INFO_INTERFACE>("SkillInfo");
    auto* second = Screen<GMMRV_SKILL_INFO2_INTERFACE>("SkillInfo2");
    ASSERT_TRUE(screen && second);
    ASSERT_TRUE(screen->Open());
    // Build returns the panel's rectangle on screen, which the second panel's place is measured
    // against.
    const RECT panel = screen->Build(first, nullptr, POINT{100, 100}, true);
    ASSERT_TRUE(second->isOpen);
    EXPECT_EQ(Text(second->windows, 345345345), "Firebolt");
    RECT r{};
    gui.GetWindowRect(&second->windows[0], &r);
    // Beside the first panel, at the height of its description row.
    EXPECT_EQ(r.left, panel.right);
    EXPECT_GT(r.top, panel.top);
    // Shows that there was something to follow: the granted skill does have a skill of its own, so
    // the unchanged title below is a real stop and not the end of the chain.
    EXPECT_EQ(GetGrantedSkill(*granted), third);
    // The second panel shows the granted skill, not the one it grants.
    EXPECT_EQ(Text(second->windows, 345345345), "Firebolt");
    second->Close();
    screen->Close();
    // Without a skill the tooltip closes.
    ASSERT_TRUE(screen->Open());
    screen->Build(nullptr, nullptr, POINT{0, 0}, true);
    EXPECT_FALSE(screen->isOpen);
}

// The skill in the item's game effect comes first, and the item's added skill is used when that
// effect is null or has no skill. An item with neither still fills its tooltip but opens no second
// panel.
TEST_F(InfoPanels, AnItemsTooltipOpensTheTooltipOfTheSkillItGives)
{
    gmMRVSkillDatabase skills;
    MRVSKILL* fromEffect = skills.AddSkill("Firebolt");
    MRVSKILL* added = skills.AddSkill("Stoneskin");
    fromEffect->name = "Firebolt";
    added->name = "Stoneskin";
    MRVEFFECT grants;
    grants.skill = fromEffect;
    MRVEFFECT plain;
    struct Case
    {
        const char* what;
        const MRVEFFECT* effect;
        const MRVSKILL* addSkill;
        const char* shown;
    } cases[] = {
        {"the game effect's skill wins", &grants, added, "Firebolt"},
        {"else the added skill", &plain, added, "Stoneskin"},
        {"an added skill without an effect", nullptr, added, "Stoneskin"},
        {"no skill, no second panel", &plain, nullptr, nullptr},
    };
    auto* screen = Screen<GMMRV_ITEM_INFO_INTERFACE>("ItemInfo");
    auto* second = Screen<GMMRV_SKILL_INFO2_INTERFACE>("SkillInfo2");
    ASSERT_TRUE(screen && second);
    for (const Case& c : cases)
    {
        MRVITEM item;
        item.id = "charm";
        item.name = "Charm";
        item.game_effect = c.effect;
        item.add_skill = c.addSkill;
        // The tooltip keeps its own open flag (its Open answers false).
        screen->Open();
        ASSERT_TRUE(screen->isOpen) << c.what;
        EXPECT_TRUE(screen->Fill(&item)) << c.what;
        EXPECT_EQ(second->isOpen, c.shown != nullptr) << c.what;
        if (c.shown)
        {
            EXPECT_EQ(Text(second->windows, 345345345), c.shown) << c.what;
            RECT panel{}, r{};
            gui.GetWindowRect(&screen->windows[0], &panel);
            gui.GetWindowRect(&second->windows[0], &r);
            EXPECT_GE(r.top, panel.top) << c.what << ": at the effect line's height";
        }
        // Closed by hand so that the last case, which expects no second panel, is not judged on
        // one left open by the case before.
        second->Close();
        screen->Close();
    }
}

} // namespace
