// "zptool core run" on the sample mission's world map: the empire leader
// walks by script, enters the chest's trigger zone once, meets the neutral
// party and attacks it; units made, shown, killed and summoned by line; bad
// names and hexes refused; and "zptool core spellcost".
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Writes the script into the caller's temp directory and runs the tool on it, so the TempDir has
// to outlive the call. The exit code is handed back unchecked, because some tests expect the run
// to fail.
ToolResult RunWorldScript(const TempDir& dir, const std::string& script)
{
    const std::string file = dir.Write("world.txt", script);
    return RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram());
}

// Takes several prefixes at once so that a test can compare how different kinds of line
// interleave. A prefix such as "unit " ends in a space so that a longer word beginning the same
// way does not match.
std::vector<std::string> LinesStarting(const ToolResult& result, const std::vector<std::string>& prefixes)
{
    return OutputLinesStartingWith(result.out, prefixes);
}

const char* const kMission = "new resources\\maps\\mission_vale.scene 0 1\n";

TEST(ZptoolCoreWorld, TheLeaderWalksEntersTheZoneOnceAndAttacksTheNeutralParty)
{
    TempDir dir;
    const ToolResult result = RunWorldScript(dir, std::string(kMission) +
                                                      "unit vale_raiders\n"
                                                      "move aldric 45\n" // into the chest's zone
                                                      "move aldric 46\n" // stays in it
                                                      // The zone's quest opened the elder's dialog:
                                                      // the player closes it.
                                                      "screen close DialogInterface\n"
                                                      "move aldric 84\n" // out, past the zone, to the raiders
                                                      "unit aldric\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // The order matters as much as the text: what a move sets off is printed before the move's own
    // result, so the trigger comes ahead of "at 45" and the attack ahead of "at 84". The step to
    // 46 adds no second EnterTrigger line.
    const std::vector<std::string> expected{
        "unit vale_raiders side neutral hex 104 hp 20 level 1 exp 0 mp 0 party vale_raider_pup",
        "core EnterTrigger vale_chest aldric",
        "move aldric at 45",
        "move aldric at 46",
        "core TryAttack aldric vale_raiders 84 0 0",
        "move aldric at 84",
        "unit aldric side empire hex 84 hp 40 level 1 exp 0 mp 12 party aldric_archer,aldric_guard",
    };
    EXPECT_EQ(LinesStarting(result, {"unit ", "move ", "core EnterTrigger", "core TryAttack"}), expected)
        << result.out;
    // Counts the posted event apart from the core call above. Each comparison adds 0 or 1, so a
    // second posting would make 2 and fail even if the EnterTrigger line stayed single.
    size_t posted = 0;
    for (const std::string& line : LinesStarting(result, {"log [  ] event ["}))
        posted += line.find("\"Enter Trigger\"( \"vale_chest\", \"aldric\"") != std::string::npos;
    EXPECT_EQ(posted, 1u) << result.out;
}

TEST(ZptoolCoreWorld, UnitsMadeKilledAndSummonedByLine)
{
    TempDir dir;
    const ToolResult result = RunWorldScript(dir, std::string(kMission) +
                                                      "create elves_melee\n"
                                                      "create elves_melee - neutral 100\n"
                                                      "create nothing_at_all\n"
                                                      "summon elves_melee neutral 64\n" // the leader's hex
                                                      "summon elves_melee neutral 103\n"
                                                      "kill vale_raider_pup\n" // the leader still lives
                                                      "unit vale_raiders\n"
                                                      "kill vale_raiders\n"
                                                      "unit vale_raiders\n"
                                                      "unit vale_raider_pup\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    // A refused summon uses up no number: hex 64 is taken, so the next summon that works gets
    // elves_melee_2, right after _1. The raiders' party still lists the pup after its own kill,
    // and both names answer "none" once the leader is dead.
    const std::vector<std::string> expected{
        "create 1 elves_melee registered 1",   // the first of a profile takes its name
        "create 1 elves_melee_1 registered 0", // the second stays unregistered; placing names it
        "create 0 - registered 0",
        "summon 0 -",
        "summon 1 elves_melee_2",
        "unit vale_raiders side neutral hex 104 hp 20 level 1 exp 0 mp 0 party vale_raider_pup",
        "unit vale_raiders none",
        "unit vale_raider_pup none",
    };
    EXPECT_EQ(LinesStarting(result, {"create ", "summon ", "unit "}), expected) << result.out;
    // Comparing with a one-element list also proves that no other line of the script makes a voice
    // play.
    EXPECT_EQ(LinesStarting(result, {"core PlayUnitVoice"}), std::vector<std::string>{"core PlayUnitVoice aldric 13 1.00"})
        << "the occupied hex is refused with the selected unit's voice";
    // The script kills the pup first, yet the leader's line comes first here: killing a member
    // whose leader lives gives no KillUnit line, and killing the leader reports the leader and
    // then its party member.
    const std::vector<std::string> kills{"core KillUnit vale_raiders -", "core KillUnit vale_raider_pup -"};
    EXPECT_EQ(LinesStarting(result, {"core KillUnit"}), kills) << result.out;
    // The leader alone is reported as removed; the pup goes with it without a line of its own.
    EXPECT_EQ(LinesStarting(result, {"core RemoveDeadUnit"}), std::vector<std::string>{"core RemoveDeadUnit vale_raiders"});
}

TEST(ZptoolCoreWorld, UnknownUnitsAndHexesOutsideTheMapAreRefused)
{
    TempDir dir;
    // An unknown name is an answer, not an error: the command prints "none" and the script goes on
    // with exit code 0, unlike the bad hexes below, which give 1.
    const ToolResult lines = RunWorldScript(dir, std::string(kMission) + "move nobody 5\nkill nobody\nunit nobody\n");
    ASSERT_EQ(lines.code, 0) << lines.err << lines.out;
    EXPECT_EQ(LinesStarting(lines, {"move ", "kill ", "unit "}),
              (std::vector<std::string>{"move nobody none", "kill nobody none", "unit nobody none"}));
    // A hex the player's fog hides (far from the empire's units and towns)
    // is no hex to click: refused, no order.
    const ToolResult fogged = RunWorldScript(dir, std::string(kMission) + "mapcontrol 1\nselect aldric\nclick 257\n");
    // A refused click is no script error either, so the exit code stays 0. The message is shown
    // before the click's own line, which still names aldric as the unit.
    ASSERT_EQ(fogged.code, 0) << fogged.err << fogged.out;
    EXPECT_EQ(LinesStarting(fogged, {"click ", "core ShowBattleMessage"}),
              (std::vector<std::string>{"core ShowBattleMessage Linotype_32_border FFFF0000 Can't move there",
                                        "click 257 unit aldric state 0"}));
    // The first three are numbers off the map, above or below it, and the last is no number at
    // all; they share one error. 280 shows that the map's highest hex lies under that.
    for (const char* bad : {"move aldric 280\n", "move aldric -1\n", "click 9999\n", "summon wolf neutral x\n"})
    {
        SCOPED_TRACE(bad);
        const ToolResult r = RunWorldScript(dir, std::string(kMission) + bad);
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.out.find("error line 2: bad hex"), std::string::npos) << r.out;
    }
}

TEST(ZptoolCoreWorld, SpellsCastOnAHexSummonAndOnAUnitTakeEffect)
{
    TempDir dir;
    // By the third cast the wolf already stands on hex 103, but a ward aimed at the hex number
    // still gives 0: it has to be aimed at the unit by name, as in the second cast. The unknown
    // spell gives 0 as well and does not stop the script.
    const ToolResult result = RunWorldScript(dir, std::string(kMission) + "cast empire spell_wolf_call 103\n"
                                                                          "cast empire spell_ward aldric\n"
                                                                          "cast empire spell_ward 103\n"
                                                                          "cast empire spell_nothing 103\n"
                                                                          "unit wolf_1\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    EXPECT_EQ(LinesStarting(result, {"cast "}), (std::vector<std::string>{"cast 1", "cast 1", "cast 0", "cast 0"}));
    // The camp by the shrine keeps an offer named after the profile: the
    // wolf called is the second of its name.
    EXPECT_EQ(LinesStarting(result, {"unit wolf_1 "}).size(), 1u) << "the wolf called stands on the map: " << result.out;
    // The space after 103 keeps a longer hex number from matching.
    EXPECT_NE(result.out.find("unit wolf_1 side empire hex 103 "), std::string::npos) << result.out;
    // One effect line for four casts: the refused ward on hex 103 must leave nothing behind.
    EXPECT_EQ(LinesStarting(result, {"core Net_SendAddEffect"}),
              std::vector<std::string>{"core Net_SendAddEffect aldric Blessing_Swiftness"});
}

TEST(ZptoolCoreWorld, SpellCostTable)
{
    // The first number picks the rule and the rest are costs, answered one line each. With 0 the
    // payment is not one flat share: 100 pays 70 and 7 pays 5, but 10 pays the full 10. With 2 the
    // costs come back unchanged.
    ToolResult r = RunZptool("core", "spellcost 0 100 10 7");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "cost 100 pays 70\ncost 10 pays 10\ncost 7 pays 5\n");
    r = RunZptool("core", "spellcost 2 100 7");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "cost 100 pays 100\ncost 7 pays 7\n");
    // A cost that is not a number and a missing cost are both refused with exit code 1.
    EXPECT_EQ(RunZptool("core", "spellcost 0 lots").code, 1);
    EXPECT_EQ(RunZptool("core", "spellcost 0").code, 1);
}

// The cells of a "moverange N CELLS" line.
std::vector<int> RangeCells(const std::string& line)
{
    std::vector<int> cells;
    // The search starts behind the command's own space, so it finds the one between the count and
    // the list. In "moverange 3 4,5,6" that is index 11, and the cells begin at 12. A "-" there
    // means no cells and gives an empty vector.
    const size_t list = line.find(' ', std::string("moverange ").size());
    if (list == std::string::npos || line.compare(list + 1, 1, "-") == 0)
        return cells;
    // The added comma gives the last cell a terminator like the others, so the loop needs no
    // special case for the end.
    std::string rest = line.substr(list + 1) + ",";
    // std::stoi throws on an empty piece, so a gap between two commas fails the test instead of
    // passing unseen.
    for (size_t at = 0, comma; (comma = rest.find(',', at)) != std::string::npos; at = comma + 1)
        cells.push_back(std::stoi(rest.substr(at, comma - at)));
    return cells;
}

bool Has(const std::vector<int>& cells, int cell)
{
    return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

TEST(ZptoolCoreWorld, TheSelectedLeadersMoveRangeIsShownAroundItAndNotForOtherSides)
{
    TempDir dir;
    // The four moverange lines are read by position below: before anything is selected, with the
    // leader on 64, after its walk to 65, and with the raiders selected. The frames commands give
    // the world map a step in which to show the range of a new selection.
    const ToolResult result = RunWorldScript(dir, std::string(kMission) + "moverange\n"
                                                                          "select aldric\nframes 1 0.05\nmoverange\n"
                                                                          // Beside the chest's zone, whose
                                                                          // quest would open a dialog.
                                                                          "move aldric 65\nmoverange\n"
                                                                          "select vale_raiders\nframes 1 0.05\n"
                                                                          "moverange\n");
    ASSERT_EQ(result.code, 0) << result.err << result.out;
    const std::vector<std::string> lines = LinesStarting(result, {"moverange "});
    ASSERT_EQ(lines.size(), 4u) << result.out;
    EXPECT_EQ(lines[0], "moverange 0 -") << "nothing before a step of the world map";
    const std::vector<int> at64 = RangeCells(lines[1]);
    EXPECT_FALSE(at64.empty()) << lines[1];
    // 10 is the length of "moverange ", so the cut keeps the command and the count, which must
    // agree with the number of cells parsed.
    EXPECT_EQ(lines[1].substr(0, lines[1].find(' ', 10)), "moverange " + std::to_string(at64.size()));
    EXPECT_FALSE(Has(at64, 64)) << "the leader's own hex";
    EXPECT_TRUE(Has(at64, 65));
    EXPECT_FALSE(Has(at64, 104)) << "the raiders' hex is taken";
    // No frames command follows the move in the script, so the range has to be up to date once the
    // move is done.
    const std::vector<int> at65 = RangeCells(lines[2]);
    EXPECT_FALSE(Has(at65, 65)) << "redrawn around the leader where it stands";
    EXPECT_TRUE(Has(at65, 64));
    EXPECT_EQ(lines[3], "moverange 0 -") << "a neutral unit selected shows no range of the empire";
}

TEST(ZptoolCoreWorld, SampleSpellsPlayTheirEffectsShowTheirHintsAndRevealTheFog)
{
    TempDir dir;
    const std::string script = std::string(kMission) + "cast empire spell_ward aldric\n"
                                                       "cast empire spell_wolf_call 103\n";
    // One script serves both runs, so a difference between them can come from the setting alone.
    const std::string file = dir.Write("fx.txt", script);
    for (const bool shortFx : {false, true})
    {
        SCOPED_TRACE(shortFx ? "short effects" : "normal effects");
        const ToolResult result =
            RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram() +
                                  (shortFx ? " --set bSpellShortFX=1" : ""));
        ASSERT_EQ(result.code, 0) << result.err << result.out;
        // Within a cast the result line comes last. The ward plays its effect and then shows its
        // hint, while the wolf call opens the fog before both.
        const std::vector<std::string> expected{
            shortFx ? "core PlayFx Resources\\FX\\Spells\\fx_spell_ward_short.scene lighting aldric"
                    : "core PlayFx Resources\\FX\\Spells\\fx_spell_ward.scene lighting aldric",
            "core ShowBattleMessage Linotype_32_border FF4040FF Movement +2",
            "cast 1",
            // The wolves' call sees around the hex it calls them to; it
            // names no short effect, so its one effect plays.
            "core OpenFog 103 3",
            "core PlayFx Resources\\FX\\Spells\\fx_spell_wolf_call.scene lighting none",
            "core ShowBattleMessage Linotype_32_border FF4040FF The fog lifts",
            "cast 1",
        };
        EXPECT_EQ(LinesStarting(result, {"core PlayFx", "core ShowBattleMessage", "core OpenFog", "cast "}), expected)
            << result.out;
    }
}

TEST(ZptoolCoreWorld, TheMapCameraBringsTheSelectedLeaderIntoViewAndFollowsItsWalk)
{
    TempDir dir;
    // Three readings: before the selection, after it with one frame for the camera to react, and
    // after the walk to 45.
    const std::string file = dir.Write("camera.txt", std::string(kMission) + "camera\nselect aldric\nframes 1 0.05\n"
                                                                               "camera\nmove aldric 45\ncamera\n");
    for (const bool track : {true, false})
    {
        SCOPED_TRACE(track ? "tracking" : "bAllowPlayerLeaderTrack off");
        const ToolResult result = RunZptool("core", "run " + ShellQuote(file) + " --program " + SampleProgram() +
                                                        (track ? "" : " --set bAllowPlayerLeaderTrack=0"));
        ASSERT_EQ(result.code, 0) << result.err << result.out;
        const std::vector<std::string> lines = LinesStarting(result, {"camera "});
        ASSERT_EQ(lines.size(), 3u) << result.out;
        EXPECT_EQ(lines[0], "camera 0.00 0.00 0.00 queued 0");
        if (track)
        {
            // Just a change is checked, not a position, so the test does not depend on how far the
            // camera travels.
            EXPECT_NE(lines[1], lines[0]) << "the selection is brought into view";
            EXPECT_NE(lines[2], lines[1]) << "the walk is followed";
        }
        else
        {
            // With tracking off neither the selection nor the walk may touch the camera, so both
            // lines must repeat the first to the letter.
            EXPECT_EQ(lines[1], lines[0]);
            EXPECT_EQ(lines[2], lines[0]);
        }
    }
}

} // namespace
