// The battle screens' rules as tables: the start-battle camera's distance
// and yaw wrap, the movement text's value; the battle HUD's panel slots,
// slides, cross-fades, battle log, hint fade, pass key, unit highlights and
// preview zones; the floating battle texts' stagger, blank lines, screen
// margins and opacity envelope.

#include "game/core/view/gmMRVBattleBubbles.h"
#include "game/screens/gmMRVArenaHud.h"
#include "game/screens/gmMRVStartBattle.h"
#include "gui/zp_wnd.h"
#include "kernel/zp_input.h"
#include "screens/screens_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

using Hud = GMMRV_ARENA_INTERFACE;
using StartBattle = GMMRV_START_BATTLE_INTERFACE;

TEST(StartBattleRules, CameraDistanceGrowsHalfAHeightPerCellBeyondNeighbours)
{
    // The width of a hexagon with side 1.5, about 2.598. The distances below are multiples of it,
    // so the expected factors come out as round numbers.
    const float w = 1.5f * 0.8660254f * 2.0f;
    const struct
    {
        float distance;
        float factor;
    } cases[] = {
        {w, 1.0f}, {3.0f * w, 2.0f}, {2.0f * w, 1.5f}, {0.0f, 1.0f}, {0.5f * w, 1.0f}, {11.0f * w, 6.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(StartBattle::CameraHeightFactor(c.distance, w), c.factor, 1e-5f);
    }
    // A map without cell size frames the leaders at the base distance.
    EXPECT_EQ(StartBattle::CameraHeightFactor(5.0f, 0.0f), 1.0f);
}

// The wrapped range is closed at both ends: a full turn stays 2 pi instead of becoming 0, and
// minus one full turn also lands on 2 pi. Code that compares wrapped yaws must allow for the two
// names of the same direction. Larger angles lose or gain whole turns, so -2.5 pi becomes 1.5 pi.
TEST(StartBattleRules, YawIsWrappedIntoOneTurn)
{
    const float pi = 3.14159265f;
    const struct
    {
        float yaw;
        float wrapped;
    } cases[] = {
        {0.0f, 0.0f},           {1.0f, 1.0f},        {-pi / 2, 1.5f * pi}, {-2.5f * pi, 1.5f * pi},
        {2.5f * pi, 0.5f * pi}, {2.0f * pi, 2.0f * pi}, {-2.0f * pi, 2.0f * pi},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.yaw);
        EXPECT_NEAR(StartBattle::WrapYaw(c.yaw), c.wrapped, 1e-4f);
        // The tolerance above would accept a tiny negative result for yaw 0; this check does not.
        EXPECT_GE(StartBattle::WrapYaw(c.yaw), 0.0f);
    }
}

// With no living unit the count used as divisor is raised to 1, which avoids a division by zero.
// The fallen units still get slots in both lists.
TEST(ArenaPanelRules, NoLivingUnitStillDividesByOne)
{
    const ArenaPanelSlots slots = Hud::ComputeSlots(0, 2, 300, 0, 0, 300, 300);
    // Two living slots (for raised units) after a step of min(300 / 1, 64).
    ASSERT_EQ(slots.living.size(), 2u);
    // Overlap is the step over the 64 pixel panel width, so 1.0 means the panels stand side by
    // side without covering each other.
    EXPECT_EQ(slots.overlap, 1.0);
    // The first slot is the enlarged one, 76 wide, so the second begins at 0 + 76 and not at 64.
    EXPECT_EQ(slots.living[1].left, 76);
    ASSERT_EQ(slots.fallen.size(), 2u);
    // Fallen slots are laid out leftwards from the right edge: 300 - 64 = 236, then one step of 64
    // further at 172.
    EXPECT_EQ(slots.fallen[0].left, 236);
    EXPECT_EQ(slots.fallen[1].left, 172);
}

// A step is the width shared out among the units, at most 64. Ten living in 320 pixels get 32, and
// forty fallen in 600 get 15. In the third case the results match the template width 150, not the
// 100 available: 150 / 3 = 50 for the living and min(150 / 2, 64) = 64 for the fallen, where 100
// would have given 33 and 50.
TEST(ArenaPanelRules, SlotsFollowTheActingUnitsEnlargedPanel)
{
    const struct
    {
        int32_t living, fallen, available, templateWidth;
        // Expected distance between neighbouring panels in each row. With no fallen units
        // fallenStep is not looked at, so those cases just carry 0.
        int32_t step, fallenStep;
    } cases[] = {
        {4, 0, 800, 800, 64, 0},   {10, 0, 320, 900, 32, 0}, {3, 2, 100, 150, 50, 64},
        {12, 5, 600, 600, 50, 64}, {2, 40, 600, 600, 64, 15},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.living) + " living, " + std::to_string(c.fallen) + " fallen");
        const ArenaPanelSlots s = Hud::ComputeSlots(c.living, c.fallen, c.available, 10, 100, c.templateWidth, 1000);
        // Room is reserved for the fallen as well, but the step is computed from the living alone,
        // so the reserved slots run on at the same spacing.
        ASSERT_EQ(s.living.size(), size_t(c.living + c.fallen));
        // The first slot is 76 x 153, raised by 25; the others 64 x 128.
        EXPECT_EQ(s.living[0].left, 10);
        EXPECT_EQ(s.living[0].top, 75);
        EXPECT_EQ(s.living[0].right - s.living[0].left, 76);
        // Top 75 plus 153 is 228, the same bottom as the ordinary panels at 100 + 128, so the
        // enlarged panel grows upwards from a common base line.
        EXPECT_EQ(s.living[0].bottom - s.living[0].top, 153);
        for (size_t i = 1; i < s.living.size(); ++i)
        {
            // The subtraction is done before the cast on a size_t, which is why the loop has to
            // start at 1; slot 0 has its own checks above.
            EXPECT_EQ(s.living[i].left, 10 + 76 + int32_t(i - 1) * c.step);
            EXPECT_EQ(s.living[i].top, 100);
            EXPECT_EQ(s.living[i].right - s.living[i].left, 64);
            EXPECT_EQ(s.living[i].bottom - s.living[i].top, 128);
        }
        EXPECT_DOUBLE_EQ(s.overlap, double(c.step) / 64.0);
        ASSERT_EQ(s.fallen.size(), size_t(c.fallen));
        for (size_t i = 0; i < s.fallen.size(); ++i)
            EXPECT_EQ(s.fallen[i].left, 1000 - 64 - int32_t(i) * c.fallenStep);
    }
}

// Position is from + (to - from) * time / duration, cut to whole pixels: a quarter of the way down
// 50 is 12.5 and gives 12. Time past the end stays on the target, and a zero or negative duration
// goes straight there without dividing by it.
TEST(ArenaPanelRules, SlideMovesLinearlyAndAZeroDurationLandsAtOnce)
{
    const RECT from{0, 0, 64, 128};
    const RECT to{100, 50, 164, 178};
    const struct
    {
        float time, duration;
        int32_t left, top;
    } cases[] = {
        {0.0f, 1.0f, 0, 0},   {0.25f, 1.0f, 25, 12}, {0.5f, 0.5f, 100, 50}, {2.0f, 1.0f, 100, 50},
        {0.0f, 0.0f, 100, 50}, {0.3f, 0.0f, 100, 50}, {0.1f, -1.0f, 100, 50},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.time) + " of " + std::to_string(c.duration));
        const RECT r = Hud::SlideRect(from, to, c.time, c.duration);
        EXPECT_EQ(r.left, c.left);
        EXPECT_EQ(r.top, c.top);
        // Both rectangles are 64 x 128, so the size must survive the slide; edges rounded
        // independently of each other could make the panel flicker by a pixel.
        EXPECT_EQ(r.right - r.left, 64);
        EXPECT_EQ(r.bottom - r.top, 128);
    }
}

// The fade takes half a second out and half a second in, with opacity 255 * (1 - 2t) and then 255
// * (2t - 1), cut to whole numbers: 127.5 gives 127. The jump is reported on the frame whose step
// reaches the middle, as 0.45 + 0.1 and 0.1 + 0.4 do. That frame is already fully transparent, so
// the panel can be moved unseen. A frame starting at 0.5 reports no second jump.
TEST(ArenaPanelRules, CrossFadeOutJumpsAndFadesIn)
{
    const struct
    {
        float time, dt;
        int32_t opacity;
        bool jump, done;
    } cases[] = {
        {0.0f, 0.1f, 255, false, false}, {0.25f, 0.1f, 127, false, false}, {0.45f, 0.1f, 0, true, false},
        {0.5f, 0.1f, 0, false, false},   {0.75f, 0.1f, 127, false, false},  {1.0f, 0.1f, 255, false, true},
        {0.1f, 0.4f, 0, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        const ArenaCrossFadeStep step = Hud::CrossFade(c.time, c.dt);
        EXPECT_EQ(step.opacity, c.opacity);
        EXPECT_EQ(step.jump, c.jump);
        EXPECT_EQ(step.done, c.done);
    }
}

// PushLog drops the oldest line once there are six, and ComposeLog then joins as many of the
// newest lines as the given height allows, measuring text through the callback.
TEST(ArenaHudRules, TheLogKeepsTheLastSixLines)
{
    CDynamicArray<CString> lines;
    for (int i = 1; i <= 7; ++i)
        Hud::PushLog(lines, ("line " + std::to_string(i)).c_str());
    ASSERT_EQ(lines.GetCount(), 6u);
    EXPECT_STREQ(lines[0].GetText(), "line 2");
    EXPECT_STREQ(lines[5].GetText(), "line 7");
    // Everything fits: oldest first, newest last.
    auto rows = [](const char* text) {
        // Text without a line break still fills one row, so the count starts at 1 and each break
        // adds another.
        int32_t n = 1;
        for (const char* p = text; *p; ++p)
            n += *p == '\n';
        return n * 10;
    };
    EXPECT_STREQ(Hud::ComposeLog(lines, 1000, rows).GetText(), "line 2\nline 3\nline 4\nline 5\nline 6\nline 7");
    // Three lines of height 10 fit under 35: only the newest three show.
    EXPECT_STREQ(Hud::ComposeLog(lines, 35, rows).GetText(), "line 5\nline 6\nline 7");
    // Even the newest line alone is 10 high and does not fit under 5, so the result is an empty
    // string and not a clipped line.
    EXPECT_STREQ(Hud::ComposeLog(lines, 5, rows).GetText(), "");
}

// Each call takes 0.3 * dt off the value and stops at 0, so 0.2 after a whole second is 0 and not
// -0.1.
TEST(ArenaHudRules, HintFadesAtThreeTenthsPerSecond)
{
    EXPECT_FLOAT_EQ(Hud::FadeHint(1.0f, 1.0f), 0.7f);
    EXPECT_FLOAT_EQ(Hud::FadeHint(1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Hud::FadeHint(0.2f, 1.0f), 0.0f);
    float fade = 1.0f;
    int frames = 0;
    // The frame limit ends the loop if the fade ever stops reaching zero, turning a hang into a
    // failed count.
    while (fade > 0.0f && frames < 1000)
    {
        fade = Hud::FadeHint(fade, 0.1f);
        ++frames;
    }
    // Each frame removes 0.03; 33 frames leave about 0.01, and the 34th is clamped to zero.
    EXPECT_EQ(frames, 34);
}

// Only the pressed state counts, not held or released, so one keystroke gives one pass. An open
// chat or an edit field that has the keyboard keeps the key for typing.
TEST(ArenaHudRules, PassKeyPassesOnlyOnThisMachinesTurnWithTheKeyFree)
{
    const struct
    {
        bool localTurn;
        int32_t key;
        bool chat, edit, passes;
    } cases[] = {
        {true, INPUT_STATE_PRESSED, false, false, true},  {false, INPUT_STATE_PRESSED, false, false, false},
        {true, INPUT_STATE_HELD, false, false, false},    {true, INPUT_STATE_RELEASED, false, false, false},
        {true, INPUT_STATE_PRESSED, true, false, false},  {true, INPUT_STATE_PRESSED, false, true, false},
        {true, INPUT_STATE_UP, false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hud::PassKeyPasses(c.localTurn, c.key, c.chat, c.edit), c.passes)
            << c.localTurn << " " << c.key << " " << c.chat << " " << c.edit;
}

// Which unit glows in which colour: A the active unit, H the unit under the
// cursor, C the cover unit; c, a, e the current, ally and enemy colours.
TEST(ArenaHudRules, HighlightsFollowTheSideThatPlaysEachUnit)
{
    // The three ids must differ, because the results are turned back into letters by comparing
    // ids.
    const ZPUID active(77, 1, 1, 1), hovered(77, 2, 2, 2), cover(77, 3, 3, 3);
    const ArenaHighlightColours colours{0xFF00FF80u, 0xFF0080FFu, 0xFFFF4000u};
    const auto unit = [](const ZPUID& id, bool local, bool removed = false, bool alive = true) {
        ArenaHighlightUnit u;
        u.id = id;
        u.local = local;
        u.removed = removed;
        u.alive = alive;
        return u;
    };
    // A default unit stands for "nobody here"; it must yield no highlight in any of the three
    // roles.
    const ArenaHighlightUnit none;
    const struct
    {
        const char* name;
        bool hidden, overGui, viewerHuman;
        ArenaHighlightUnit active, hovered, cover;
        // Cover option bits: 0x20 is cover held, 0x100 is cover offered, and held wins when both
        // are set. 0x08 is an unrelated bit that must not trigger cover.
        uint32_t bits;
        // The expected list in order, since a unit may appear twice. In "Ac Cc Ae" the active unit
        // is first given the current colour and later the enemy colour, so whoever applies the
        // list in order ends on the last entry. The hovered unit comes before the active one, and
        // the cover entries come last. A cursor over the GUI drops the first two but leaves the
        // cover entries.
        const char* want;
    } cases[] = {
        {"own active unit", false, false, true, unit(active, true), none, none, 0, "Ac"},
        {"another machine's active unit", false, false, true, unit(active, false), none, none, 0, "Ae"},
        {"hovered ally", false, false, true, unit(active, true), unit(hovered, true), none, 0, "Ha Ac"},
        {"hovered enemy", false, false, true, unit(active, true), unit(hovered, false), none, 0, "He Ac"},
        {"the computer's turn: no hover", false, false, false, unit(active, false), unit(hovered, true), none, 0,
         "Ae"},
        {"hovering the active unit", false, false, true, unit(active, true), unit(active, true), none, 0, "Ac"},
        {"hovered unit removed", false, false, true, unit(active, true), unit(hovered, false, true), none, 0,
         "Ac"},
        {"hovered unit without hit points", false, false, true, unit(active, true),
         unit(hovered, false, false, false), none, 0, "Ac"},
        {"active unit removed", false, false, true, unit(active, true, true), unit(hovered, true), none, 0, "Ha"},
        {"cursor over the GUI", false, true, true, unit(active, true), unit(hovered, false), none, 0, ""},
        {"no active unit", false, false, true, none, none, none, 0, ""},
        {"cover held", false, false, true, unit(active, true), none, unit(cover, true), 0x20, "Ac Cc Ae"},
        {"cover offered", false, false, true, unit(active, true), none, unit(cover, true), 0x100, "Ac Ce Ac"},
        {"held and offered: held", false, false, true, unit(active, true), none, unit(cover, true), 0x120,
         "Ac Cc Ae"},
        {"cover held over the GUI", false, true, true, unit(active, true), none, unit(cover, true), 0x20, "Cc Ae"},
        {"another machine's cover unit", false, false, true, unit(active, true), none, unit(cover, false), 0x20,
         "Ac"},
        {"cover unit removed", false, false, true, unit(active, true), none, unit(cover, true, true), 0x20,
         "Ac Ae"},
        {"a cover unit, no cover asked", false, false, true, unit(active, true), none, unit(cover, true), 0x08,
         "Ac"},
        {"cover bits without a cover unit", false, false, true, unit(active, true), none, none, 0x120, "Ac"},
        {"hidden battle", true, false, true, unit(active, true), unit(hovered, false), unit(cover, true), 0x20, ""},
    };
    for (const auto& c : cases)
    {
        ArenaHighlightQuery query;
        query.hidden = c.hidden;
        query.overGui = c.overGui;
        query.viewerHuman = c.viewerHuman;
        query.active = c.active;
        query.hovered = c.hovered;
        query.cover = c.cover;
        query.optionBits = c.bits;
        std::string got;
        for (const ArenaHighlight& h : Hud::ChooseHighlights(query, colours))
        {
            if (!got.empty())
                got += ' ';
            // The active id is compared first, so hovering the active unit reads as A. A question
            // mark exposes a unit or colour outside the expected ones.
            got += h.unit == active ? 'A' : h.unit == hovered ? 'H' : h.unit == cover ? 'C' : '?';
            got += h.colour == colours.current ? 'c' : h.colour == colours.ally ? 'a' : h.colour == colours.enemy ? 'e' : '?';
        }
        EXPECT_EQ(got, c.want) << c.name;
    }
}

// The line is chosen by priority: range goes before melee, and melee before magic; no zone gives a
// null line. Attack kinds are judged independently of that: kind 0 needs the melee zone, 1 magic,
// 2 range, and 3 accepts either melee or range.
TEST(ArenaPreviewRules, PowerNodeLineAndAttackKindZones)
{
    const struct
    {
        std::set<std::string> zones;
        const char* line;
        bool kinds[4];
    } cases[] = {
        {{}, nullptr, {false, false, false, false}},
        {{"sn_range", "sn_melee"}, "str_AI_powernode_range_attack", {true, false, true, true}},
        {{"sn_melee"}, "str_AI_powernode_melee_attack", {true, false, false, true}},
        {{"sn_magic", "sn_melee"}, "str_AI_powernode_melee_attack", {true, true, false, true}},
        {{"sn_magic"}, "str_AI_powernode_magic_attack", {false, true, false, false}},
        {{"sn_range"}, "str_AI_powernode_range_attack", {false, false, true, true}},
    };
    for (const auto& c : cases)
    {
        auto inZone = [&c](const char* zone) { return c.zones.count(zone) != 0; };
        const char* line = Hud::PowerNodeLine(inZone);
        EXPECT_STREQ(line ? line : "(none)", c.line ? c.line : "(none)");
        for (int kind = 0; kind < 4; ++kind)
            EXPECT_EQ(Hud::AttackKindInZone(kind, inZone), c.kinds[kind]) << "kind " << kind;
        // Kinds end at 3, so 4 must be refused whatever zones are present.
        EXPECT_FALSE(Hud::AttackKindInZone(4, inZone));
    }
}

// The text rises 200 pixels over its duration, and a gap is 0.6 of a line height, so the delay is
// that share of the duration: 24 * 0.6 / 200 = 0.072 for a duration of 1.
TEST(BattleBubbleRules, StaggerIsALineGapOfTheRise)
{
    EXPECT_NEAR(BattleBubbles::StaggerOf(32.0f, 2.7f), 32.0f * 0.6f / 200.0f * 2.7f, 1e-6f);
    EXPECT_NEAR(BattleBubbles::StaggerOf(24.0f, 1.0f), 0.072f, 1e-6f);
}

// Opacity climbs to 0.9 by 0.3, holds until 1.0 and falls linearly to zero at 2.7. Halfway through
// the fall, (2.7 - 1.85) / 1.7 = 0.5, which gives 0.45. Values outside the span are 0, which hides
// bubbles still waiting with a negative age.
TEST(BattleBubbleRules, OpacityRampsInHoldsAndFadesOut)
{
    const struct
    {
        float s, alpha;
    } cases[] = {
        {-0.1f, 0.0f}, {0.0f, 0.0f}, {0.15f, 0.45f}, {0.3f, 0.9f}, {0.65f, 0.9f},
        {1.0f, 0.9f},  {1.85f, 0.45f}, {2.7f, 0.0f}, {3.0f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(BattleBubbles::OpacityAt(c.s), c.alpha, 1e-5f) << c.s;
}

TEST(BattleBubbleRules, PlacementRisesByTheRootOfTimeAndKeepsTheMargins)
{
    BattleBubble bubble;
    bubble.duration = 2.7f;
    // Half of a 100 pixel text: it is subtracted from the anchor to centre the text (640 - 50 =
    // 590) and fixes the right limit at 1280 - 20 - 100 = 1160.
    bubble.halfWidth = 50;
    bubble.offsetY = -16;
    const struct
    {
        float elapsed, anchorX;
        int32_t width;
        int32_t x, y;
        float alpha;
    } cases[] = {
        // At the start: centred over the anchor, half a line up.
        {0.0f, 640.0f, 1280, 590, 496, 0.0f},
        // A quarter of the way: risen by sqrt(0.25) x 200, shaken a pixel.
        {0.675f, 640.0f, 1280, 589, 396, 0.9f},
        // Near the right edge: its right edge keeps 20 pixels.
        {0.0f, 1270.0f, 1280, 1160, 496, 0.0f},
        // Near the left edge: 20 pixels from it.
        {0.0f, 5.0f, 1280, 20, 496, 0.0f},
        // Waiting for its turn: invisible, not yet risen.
        {-0.3f, 640.0f, 1280, 590, 496, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.elapsed) + " at " + std::to_string(c.anchorX));
        bubble.elapsed = c.elapsed;
        // The anchor height 512 plus the offset -16 gives the starting y of 496; the rise is then
        // subtracted from it, so 100 pixels lead to 396.
        const BubblePlacement p = BattleBubbles::Place(bubble, c.anchorX, 512.0f, c.width, 1024);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_NEAR(p.alpha, c.alpha, 1e-5f);
    }
    // On a half-size screen the offsets scale too.
    bubble.elapsed = 0.675f;
    // Against the 1280 x 1024 used above, half width, offset and rise are all halved: x is 320 -
    // 25 = 295 and y is 256 - 8 - 50 = 198. The shake shrinks too, so it no longer moves x by a
    // whole pixel.
    const BubblePlacement half = BattleBubbles::Place(bubble, 320.0f, 256.0f, 640, 512);
    EXPECT_EQ(half.x, 295);
    EXPECT_EQ(half.y, 198);
}

TEST(BattleBubbleRules, ALineWithoutAWindowLeavesNoRecord)
{
    // No GUI: no window can be made, and no record stays behind to age.
    BattleBubbles bubbles;
    EXPECT_FALSE(bubbles.ShowText("12\nmiss", "", 64, 64, Vector3(), true, 0xFFFFFFFFu, 1.0f));
    EXPECT_EQ(bubbles.GetCount(), 0u);
    // An index past the end is allowed and answers with a bubble whose window is -1, so callers
    // can ask without checking the count first.
    EXPECT_EQ(bubbles.GetBubble(5).window, -1);
}

// Supplies the GUI that ShowText needs to make windows. It has a suite name of its own because
// GoogleTest does not allow TEST and TEST_F to share one.
class BattleBubblesOnGui : public screens_test::ScreensTest
{
};

// A line counts as blank when it holds nothing above character 32, so spaces, tabs and control
// characters make neither a window nor a record. In mixed text the blank lines are skipped and the
// others still shown.
TEST_F(BattleBubblesOnGui, BlankLinesAndASetTurnedOffShowNothing)
{
    BattleBubbles bubbles;
    for (const char* text : {"", " ", "\n\n", " \t \n  \n", "\x01\x02"})
    {
        EXPECT_FALSE(bubbles.ShowText(text, "", 0, 0, Vector3(), true, 0xFFFFFFFFu, -1.0f)) << text;
        EXPECT_EQ(bubbles.GetCount(), 0u);
    }
    EXPECT_TRUE(bubbles.ShowText(" \n12\n \n", "", 0, 0, Vector3(), true, 0xFFFFFFFFu, -1.0f));
    EXPECT_EQ(bubbles.GetCount(), 1u);
    bubbles.Clear();
    // Clearing turns the set off until its owner turns it on again.
    EXPECT_FALSE(bubbles.ShowText("12", "", 0, 0, Vector3(), true, 0xFFFFFFFFu, -1.0f));
    EXPECT_EQ(bubbles.GetCount(), 0u);
}

// Lines sharing an anchor queue up through negative starting ages. With a gap of 32 * 0.6 / 200 *
// 2 = 0.192, the three lines start at 0, -0.192 and -0.384, so each becomes visible one gap after
// the line before it.
TEST_F(BattleBubblesOnGui, LinesAtOnePlaceStartOneGapApart)
{
    BattleBubbles bubbles;
    const Vector3 at(1.0f, 2.0f, 3.0f);
    ASSERT_TRUE(bubbles.ShowText("12\nmiss\ncrit", "", 0, 0, at, false, 0xFFEFEFE0u, 2.0f));
    ASSERT_EQ(bubbles.GetCount(), 3u);
    const float gap = 32.0f * 0.6f / 200.0f * 2.0f;
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(bubbles.GetBubble(i).elapsed, -gap * float(i), 1e-5f) << i;
        EXPECT_NEAR(bubbles.GetBubble(i).stagger, gap, 1e-6f);
        EXPECT_GT(bubbles.GetBubble(i).window, 0);
    }
    // Another place starts at once; the same place one more gap later.
    ASSERT_TRUE(bubbles.ShowText("5", "", 0, 0, Vector3(9.0f, 2.0f, 3.0f), false, 0xFFEFEFE0u, 2.0f));
    EXPECT_EQ(bubbles.GetBubble(3).elapsed, 0.0f);
    ASSERT_TRUE(bubbles.ShowText("7", "", 0, 0, at, false, 0xFFEFEFE0u, 2.0f));
    // The queue spans separate calls: three earlier lines stand at this place, so the new one
    // waits three gaps, 0.576. The bubble at the other place is not counted.
    EXPECT_NEAR(bubbles.GetBubble(4).elapsed, -3.0f * gap, 1e-5f);
    // Screen anchors compare on the 32-pixel grid.
    ASSERT_TRUE(bubbles.ShowText("a", "", 70, 70, Vector3(), true, 0xFFEFEFE0u, 2.0f));
    // 95 and 70 both round down to 64 on the grid, as do the heights 64 and 70, so this text
    // shares the previous one's place and waits a gap.
    ASSERT_TRUE(bubbles.ShowText("b", "", 95, 64, Vector3(), true, 0xFFEFEFE0u, 2.0f));
    EXPECT_EQ(bubbles.GetBubble(5).screenX, 64);
    EXPECT_NEAR(bubbles.GetBubble(6).elapsed, -gap, 1e-5f);
}

TEST_F(BattleBubblesOnGui, EveryBubbleHasAWindowOfSomeSizeAndExpires)
{
    BattleBubbles bubbles;
    // A character above 32 that draws nothing still gets a window.
    ASSERT_TRUE(bubbles.ShowText("\x7F", "", 0, 0, Vector3(), true, 0xFFEFEFE0u, 1.0f));
    ASSERT_EQ(bubbles.GetCount(), 1u);
    RECT rect{};
    ASSERT_TRUE(gui.GetWindowRectByIndex(bubbles.GetBubble(0).window, &rect));
    EXPECT_GE(rect.right - rect.left, 1);
    EXPECT_GE(rect.bottom - rect.top, 1);
    // Remembered now, because the record that holds the index is gone by the time the window is
    // checked.
    const int32_t window = bubbles.GetBubble(0).window;
    bubbles.Step(0.6f);
    EXPECT_EQ(bubbles.GetCount(), 1u);
    // The age is now 1.2, beyond the duration of 1. The count is not checked here, since removal
    // is only expected by the following step.
    bubbles.Step(0.6f);
    // Past its duration: gone with its window at the next step.
    bubbles.Step(0.0f);
    EXPECT_EQ(bubbles.GetCount(), 0u);
    const ZPWND* gone = gui.GetWindowPtrByIndex(window);
    // Destroying a window may be deferred, so an entry that still exists but is marked for
    // destruction is accepted as well.
    EXPECT_TRUE(!gone || gone->destroyMarked);
}

} // namespace
