// The town screens through zptool: the prices of healing, raising and
// hiring; then, over the sample mission, the capital opened in its town
// view from the world map, the scene cache, the tree tabs, buildings built
// (once per side and turn, with their fades) and refused with their joined
// texts, a unit hired into the leader's party, a leader hired and named.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

ToolResult RunTownScript(const std::string& script)
{
    TempDir dir;
    const std::string file = dir.Write("town.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

// The lines of interest: none of the script events, sounds or warnings
// unless asked for.
std::vector<std::string> Kept(const std::string& out, const std::vector<std::string>& prefixes)
{
    std::vector<std::string> kept;
    for (const std::string& line : OutputLines(out))
        for (const std::string& prefix : prefixes)
            if (line.compare(0, prefix.size(), prefix) == 0)
            {
                kept.push_back(line);
                break;
            }
    return kept;
}

// The world map opens first, as when a game starts; then the capital.
const char* const kOpenCapital = "frames 30\ngold 3000\nresource stone 300\ntown map_empire_capital62\nframes 3\n";

TEST(ZptoolTownScreens, PricesOfHealingRaisingAndHiring)
{
    const struct
    {
        const char* args;
        const char* line;
    } cases[] = {
        // Healing: one gold a point; a poor side heals what it can pay.
        {"heal --missing 600 --gold 450", "heal 450 cost 450"},
        {"heal --missing 600 --gold 5000", "heal 600 cost 600"},
        {"heal --missing 600 --gold 450 --heal-cost 3", "heal 150 cost 450"},
        {"heal --missing 100 --gold 1000 --discount 50", "heal 100 cost 50"},
        {"heal --missing 600 --gold 0", "heal 0 cost 0"},
        // A discount of 100 or more leaves no price: a full heal for nothing
        // (the price per thousand points would divide by zero).
        {"heal --missing 600 --gold 0 --discount 100", "heal 600 cost 0"},
        {"heal --missing 37 --gold 0 --discount 150", "heal 37 cost 0"},
        // Raising: one base cost per started six levels, half of it again
        // per leadership point above one.
        {"resurrect --level 13 --leadership-cost 2", "cost 900"},
        {"resurrect --level 1 --leadership-cost 1", "cost 200"},
        {"resurrect --level 6 --leadership-cost 1", "cost 200"},
        {"resurrect --level 7 --leadership-cost 1", "cost 400"},
        {"resurrect --level 13 --leadership-cost 2 --discount 10", "cost 810"},
        {"resurrect --level 13 --leadership-cost 2 --discount 100", "cost 0"},
        {"resurrect --level 13 --leadership-cost 2 --discount 250", "cost 0"},
        // Hiring: a veteran above level 1 at level x 450.
        {"hire --cost 100", "cost 100"},
        {"hire --cost 100 --discount 10", "cost 90"},
        {"hire --cost 100 --discount 100", "cost 0"},
        {"hire --cost 100 --discount 120", "cost 0"},
        {"hire --cost 75 --level 1 --veteran", "cost 75"},
        {"hire --cost 75 --level 4 --veteran", "cost 1800"},
        {"hire --cost 75 --level 4 --veteran --discount 10", "cost 1620"},
        {"hire --cost 75 --level 4", "cost 75"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("price ") + c.args);
        ASSERT_EQ(r.code, 0) << c.args << "\n" << r.err;
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{c.line}) << c.args;
    }
    for (const char* bad : {"heal --gold 4", "resurrect --level 0 --leadership-cost 1", "hire --veteran --cost 5",
                            "heal --missing 1 --gold 1 --missing 2", "fly --cost 1"})
        EXPECT_NE(RunZptool("screens", std::string("price ") + bad).code, 0) << bad;
}

TEST(ZptoolTownScreens, TheCapitalOpensInItsTownViewAndItsSceneIsKeptPerOwner)
{
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "text 4333\ntext 4374\ntext 4375\ntownview\nclick 4305\nframes 30\n"
                                       "town map_empire_capital62\nframes 3\ntownview\nclick 4305\nframes 30\n"
                                       "town map_legions_capital202\nframes 3\ntownview\nclick 4305\nframes 30\n"
                                       "town map_empire_capital62\nframes 3\ntownview\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "open TownViewInterface",
        "mode 6",
        "text 4333 \"Highmarch\"",
        "text 4374 \"3000\"",
        "text 4375 \"300\"",
        "townview tree -1 scene \"empire\" loads 1 signs 0/0 unhiding 0 hiding 0",
        "close TownViewInterface",
        "open WorldMapInterface",
        "mode 2",
        "close WorldMapInterface",
        "open TownViewInterface",
        "mode 6",
        // The same owner: the kept group, no scene read again.
        "townview tree -1 scene \"empire\" loads 1 signs 0/0 unhiding 0 hiding 0",
        "close TownViewInterface",
        "open WorldMapInterface",
        "mode 2",
        "close WorldMapInterface",
        "open TownViewInterface",
        "mode 6",
        "townview tree -1 scene \"legions\" loads 2 signs 0/0 unhiding 0 hiding 0",
        "close TownViewInterface",
        "open WorldMapInterface",
        "mode 2",
        "close WorldMapInterface",
        "open TownViewInterface",
        "mode 6",
        "townview tree -1 scene \"empire\" loads 3 signs 0/0 unhiding 0 hiding 0",
    };
    const std::vector<std::string> got =
        Kept(r.out, {"open Town", "close Town", "open World", "close World", "mode ", "text ", "townview"});
    const auto from = std::find(got.begin(), got.end(), "open TownViewInterface");
    EXPECT_EQ(std::vector<std::string>(from, got.end()), want);
}

TEST(ZptoolTownScreens, TabsOpenAndCloseTheirTreesButTheLastTwoTakeNoClick)
{
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "click 4347\ntownview\nclick 4348\ntownview\nclick 4342\ntownview\n"
                                       "text 90308\nquery 90309\nclick 4343\ntownview\ntext 5000\nframes 30\nclick 4343\n"
                                       "townview\nquery 90309\nclick 4346\ntownview\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "townview tree -1 scene \"empire\" loads 1 signs 0/0 unhiding 0 hiding 0",
        "townview tree -1 scene \"empire\" loads 1 signs 0/0 unhiding 0 hiding 0",
        "townview tree 0 scene \"empire\" loads 1 signs 3/3 unhiding 0 hiding 0",
        "text 90308 \"Barracks\"",
        "query 90309 shown 0 enabled 1",
        "townview tree 1 scene \"empire\" loads 1 signs 2/2 unhiding 0 hiding 0",
        // The page's default selection: the building of window 510001.
        "text 5000 \"Chapel\"",
        "townview tree -1 scene \"empire\" loads 1 signs 0/0 unhiding 0 hiding 0",
        "query 90309 shown 1 enabled 1",
        // A tree the town does not have: its page does not load and stays
        // empty.
        "townview tree 4 scene \"empire\" loads 1 signs 0/0 unhiding 0 hiding 0",
    };
    EXPECT_EQ(Kept(r.out, {"townview", "text ", "query "}), want);
}

TEST(ZptoolTownScreens, OneBuildingPerSideAndTurnWithItsFades)
{
    // Each script line runs one frame of 20 ms: the old stage fades out in
    // half a second, the new one in over two.
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "build knights_hall\ntext 4374\ntext 4375\ntownview\nframes 15\ntownview\n"
                                       "frames 15\ntownview\nframes 60\ntownview\nframes 20\ntownview\n"
                                       "build temple\nanswer 1\nturn 2\nbuild temple\ntext 4374\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "build knights_hall done",
        "text 4374 \"2700\"",
        "text 4375 \"260\"",
        "townview tree 0 scene \"empire\" loads 1 signs 3/3 unhiding 1 hiding 1",
        "townview tree 0 scene \"empire\" loads 1 signs 3/3 unhiding 1 hiding 1",
        "townview tree 0 scene \"empire\" loads 1 signs 3/3 unhiding 1 hiding 0",
        "townview tree 0 scene \"empire\" loads 1 signs 3/3 unhiding 1 hiding 0",
        "townview tree 0 scene \"empire\" loads 1 signs 3/3 unhiding 0 hiding 0",
        "build temple refused",
        "box 1 \"Warning\" \"Only one building can be built each turn.\"",
        "build temple done",
        "text 4374 \"2600\"",
    };
    EXPECT_EQ(Kept(r.out, {"build ", "text ", "townview", "box "}), want);
    EXPECT_EQ(Kept(r.out, {"script \"GetBuilding\""}),
              (std::vector<std::string>{"script \"GetBuilding\" \"empire\" \"knights_hall\" 0",
                                        "script \"GetBuilding\" \"empire\" \"temple\" 0"}));
}

TEST(ZptoolTownScreens, RefusedBuildsJoinTheirReasons)
{
    const struct
    {
        const char* setup;
        const char* building;
        const char* box;
    } cases[] = {
        // Built already: the town's can-build test fails as well.
        {"", "barracks",
         "box 1 \"Warning\" \"The buildings this one needs are not built yet.\\nThis building has been built "
         "already.\""},
        {"gold 10\n", "knights_hall", "box 1 \"Warning\" \"There are not enough resources for this building.\""},
        {"levelcap 1\n", "knights_hall", "box 1 \"Warning\" \"This building cannot be built in this mission.\""},
        // The other branch is locked once one is built; and the turn is used.
        {"build guard_house\n", "knights_hall",
         "box 1 \"Warning\" \"This building cannot be built in this mission.\\nOnly one building can be built each "
         "turn.\""},
        {"gold 0\nresource stone 0\n", "cathedral",
         "box 1 \"Warning\" \"The buildings this one needs are not built yet.\\nThere are not enough resources for "
         "this building.\""},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunTownScript(std::string(kOpenCapital) + c.setup + "echo go\nbuild " + c.building + "\n");
        ASSERT_EQ(r.code, 0) << c.building << "\n" << r.out << r.err;
        // The box prints its text as it stands, line feeds and all.
        const size_t go = r.out.find("\ngo\n");
        ASSERT_NE(go, std::string::npos);
        const std::string after = r.out.substr(go);
        std::string box = c.box;
        for (size_t at = box.find("\\n"); at != std::string::npos; at = box.find("\\n"))
            box.replace(at, 2, "\n");
        EXPECT_NE(after.find("\n" + box + "\n"), std::string::npos) << c.setup << c.building << "\n" << after;
        EXPECT_EQ(after.find("box ", after.find("box ") + 1), std::string::npos) << "one box only";
        std::string verdict;
        for (const std::string& line : OutputLines(after))
            if (line.compare(0, 6, "build ") == 0)
                verdict = line;
        EXPECT_EQ(verdict, std::string("build ") + c.building + " refused");
    }
}

TEST(ZptoolTownScreens, AUnitIsHiredIntoTheLeadersPartyForItsPrice)
{
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "click 4305\nframes 30\ntown map_empire_capital62 aldric\nframes 3\n"
                                       "click 4301\nframes 20\necho go\ntext 4359\nclick 4326\nframes 3\n"
                                       "text 2300\ntext 2200\nclick 1001\nframes 3\ncells 19003\ntext 4374\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> want = {
        "text 4359 \"Lord Aldric\"",
        "open TownHireUnitInterface",
        "text 2300 \"Empire Warrior\"",
        // Aldric's discount takes its part of the warrior's cost.
        "text 2200 \"57\"",
        "close TownHireUnitInterface",
        "cell 19003 0 0 \"empire_melee\"",
        "cell 19003 0 2 \"aldric_archer\"",
        "cell 19003 1 1 \"aldric\"",
        "cell 19003 1 2 \"aldric_guard\"",
        "text 4374 \"2943\"",
    };
    const std::vector<std::string> lines = OutputLines(r.out);
    const auto go = std::find(lines.begin(), lines.end(), "go");
    ASSERT_NE(go, lines.end());
    std::vector<std::string> got;
    for (auto it = go + 1; it != lines.end(); ++it)
        if (it->compare(0, 5, "text ") == 0 || it->compare(0, 5, "cell ") == 0 || *it == "open TownHireUnitInterface" ||
            *it == "close TownHireUnitInterface")
            got.push_back(*it);
    EXPECT_EQ(got, want);
}

TEST(ZptoolTownScreens, AHiredLeaderIsNamedOrKeepsHisName)
{
    // The capital without a leader: the hire button hires a leader.
    const std::string prefix = std::string(kOpenCapital) +
                               "click 4334\nframes 30\ntown map_empire_capital62\nframes 3\nclick 4301\nframes 20\n"
                               "click 4326\nframes 3\ntext 2300\necho go\nclick 1001\nframes 3\n";
    std::vector<std::string> names;
    {
        std::ifstream list(SourceDir() + "/data/Resources/Profiles/names/empire_leader.txt");
        std::string line;
        while (std::getline(list, line))
        {
            if (line.compare(0, 2, "//") == 0)
                continue;
            for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open))
            {
                const size_t close = line.find('"', open + 1);
                if (close == std::string::npos)
                    break;
                names.push_back(line.substr(open + 1, close - open - 1));
                open = close + 1;
            }
        }
    }
    ASSERT_FALSE(names.empty());

    const ToolResult ok = RunTownScript(prefix + "text 1092\nclick 1090\nframes 3\ntext 4359\n");
    ASSERT_EQ(ok.code, 0) << ok.out << ok.err;
    const std::vector<std::string> okLines =
        Kept(ok.out.substr(ok.out.find("\ngo\n")), {"text 1092", "text 4359", "open Leader", "close"});
    ASSERT_GE(okLines.size(), 5u) << ok.out;
    EXPECT_EQ(okLines[0], "open LeaderNameInterface");
    const std::string proposed = okLines[1].substr(std::string("text 1092 \"").size());
    EXPECT_NE(std::find(names.begin(), names.end(), proposed.substr(0, proposed.size() - 1)), names.end())
        << "the proposed name comes from the leader's name list: " << proposed;
    EXPECT_EQ(okLines[2], "close LeaderNameInterface");
    EXPECT_EQ(okLines[3], "close TownHireUnitInterface") << "the hire screen closes after the name";
    EXPECT_EQ(okLines.back(), "text 4359 \"" + proposed.substr(0, proposed.size() - 1) + "\"");

    // Cancel keeps the name the leader was made with (none for this kind),
    // not the proposal; OK with an emptied box as well.
    std::string emptied = "drag 1092 1092\nkey 36\n";
    for (int i = 0; i < 16; ++i)
        emptied += "key 46\n";
    emptied += "click 1090\n";
    for (const std::string& answer : {std::string("click 1091\n"), emptied})
    {
        const ToolResult r = RunTownScript(prefix + answer + "frames 3\ntext 4359\n");
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        EXPECT_EQ(Kept(r.out, {"text 4359"}).back(), "text 4359 \"\"") << answer;
    }
}

} // namespace

namespace {

TEST(ZptoolTownScreens, HealingNeedsATempleInTheCapitalExceptInANeutralTown)
{
    const std::string enter = std::string(kOpenCapital) + "click 4305\nframes 30\nhp aldric 10\n";
    const struct
    {
        const char* script;
        std::vector<std::string> want;
    } cases[] = {
        // No temple yet: refused, naming the building the capital lacks.
        {"town map_empire_capital62 aldric\nframes 3\nclick 4301\nframes 20\necho go\nclick 4337\n",
         {"box 1 \"Warning\" \"Wounded units can be healed only once this building stands in the capital: Chapel\""}},
        // With the temple: its name is the caption; Aldric's discount of 5
        // makes 30 points cost 28 gold, paid on yes.
        {"town map_empire_capital62 aldric\nframes 3\nbuild temple\nclick 4301\nframes 30\necho go\nclick 4337\n"
         "answer 1\nframes 3\ntext 4374\nhp aldric 0\nclick 4337\nanswer 1\nframes 3\ntext 4374\n",
         {"box 2 \"Chapel\" \"Heal 30 hit points for 28 gold?\"", "text 4374 \"2872\"",
          "box 2 \"Chapel\" \"Raise this unit for 95 gold?\"", "text 4374 \"2777\""}},
        // A neutral town needs no temple anywhere.
        {"town map_neutrals_town1147 aldric\nframes 3\nclick 4301\nframes 20\necho go\nclick 4337\n",
         {"box 2 \"Information\" \"Heal 30 hit points for 28 gold?\""}},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunTownScript(enter + c.script);
        ASSERT_EQ(r.code, 0) << c.script << "\n" << r.out << r.err;
        const size_t go = r.out.find("\ngo\n");
        ASSERT_NE(go, std::string::npos) << r.out;
        EXPECT_EQ(Kept(r.out.substr(go), {"box ", "text 4374"}), c.want) << c.script;
    }
}

} // namespace

namespace {

TEST(ZptoolTownScreens, UnitsMoveBetweenThePartyAndTheGarrisonByThePartyRules)
{
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "click 4305\nframes 30\ntown map_empire_capital62 aldric\nframes 3\n"
                                       "click 4301\nframes 30\necho go\ndrop 19003:0 19005\nframes 3\ncells 19003\n"
                                       "cells 19005\ndrop 19005:1 19003\nframes 3\nanswer 1\nframes 3\n"
                                       "drop 19003:0 19005\nframes 3\ncells 19003\ncells 19005\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const size_t go = r.out.find("\ngo\n");
    ASSERT_NE(go, std::string::npos) << r.out;
    const std::vector<std::string> want = {
        // The archer joins the garrison (shown mirrored: its column swaps).
        "gsound 13",
        "cell 19003 1 1 \"aldric\"",
        "cell 19003 1 2 \"aldric_guard\"",
        "cell 19005 1 2 \"aldric_archer\"",
        "cell 19005 0 1 \"empire_garrison\"",
        // The garrison's own leader cannot join a led party.
        "box 1 \"Warning\" \"A party cannot have two leaders.\"",
        // The leader himself stays with his party.
        "box 1 \"Warning\" \"The leader cannot leave his own party.\"",
        "cell 19003 1 1 \"aldric\"",
        "cell 19003 1 2 \"aldric_guard\"",
        "cell 19005 1 2 \"aldric_archer\"",
        "cell 19005 0 1 \"empire_garrison\"",
    };
    EXPECT_EQ(Kept(r.out.substr(go), {"gsound 13", "cell ", "box "}), want);
}

} // namespace

namespace {

TEST(ZptoolTownScreens, EscapeLeavesTheLeaderInTheTownAndTheReleaseButtonTakesHimOut)
{
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "click 4305\nframes 30\ntown map_empire_capital62 aldric\nframes 3\necho go\n"
                                       "escape\nframes 30\ntown map_empire_capital62\nframes 3\nclick 4301\n"
                                       "frames 30\ntext 4359\nclick 4300\nframes 30\nclick 4334\nframes 30\n"
                                       "town map_empire_capital62\nframes 3\nclick 4301\nframes 30\ntext 4359\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const size_t go = r.out.find("\ngo\n");
    ASSERT_NE(go, std::string::npos) << r.out;
    // Escape goes back to the map and the leader stays; the release button
    // takes him out of the town.
    const std::vector<std::string> want = {
        "open WorldMapInterface", "mode 2", "open TownViewInterface", "open TownUnitInterface",
        "text 4359 \"Lord Aldric\"", "open TownViewInterface", "open WorldMapInterface", "mode 2",
        "open TownViewInterface", "open TownUnitInterface", "text 4359 \"\"",
    };
    EXPECT_EQ(Kept(r.out.substr(go), {"text 4359", "open ", "mode 2"}), want);
    EXPECT_NE(r.out.find("go\nclose TownViewInterface\nopen WorldMapInterface"), std::string::npos);
}

} // namespace

namespace {

TEST(ZptoolTownScreens, DismissingTheLeaderAsksForHisWholePartyAndTakesItOutOfPlay)
{
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "click 4305\nframes 30\ntown map_empire_capital62 aldric\nframes 3\n"
                                       "click 4301\nframes 30\necho go\nclick 19000\nanswer 1\nframes 5\n"
                                       "cells 19003\ntext 4359\nclick 4305\nframes 30\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const size_t go = r.out.find("\ngo\n");
    ASSERT_NE(go, std::string::npos) << r.out;
    const std::vector<std::string> want = {
        "box 2 \"Warning\" \"Dismiss the leader and the whole party?\"",
        // The core takes the leader out of play with his party: the quests
        // hear of the leader.
        "script \"Kill Unit\" \"aldric\" \"\" 0",
        "text 4359 \"\"",
        "open WorldMapInterface",
    };
    const std::string after = r.out.substr(go);
    EXPECT_EQ(Kept(after, {"box ", "script \"Kill", "cell ", "text 4359", "open World"}), want);
    EXPECT_EQ(after.find("warn "), std::string::npos) << "the world map holds no unit that is gone\n" << after;
}

} // namespace

// Both shop buttons open the town's own shop in town mode for its leader,
// on top of the screen that asked; a town without a leader refuses with a
// box and opens nothing.
TEST(ZptoolTownScreens, TheShopButtonsOpenTheTownsShopForItsLeader)
{
    const ToolResult r = RunTownScript(std::string(kOpenCapital) +
                                       "click 4383\nframes 3\nshopview\nescape\nframes 3\n"
                                       "click 4301\nframes 40\nclick 3334\nframes 3\nshopview\nescape\nframes 3\n"
                                       "click 4305\nframes 40\ntown map_empire_capital62\nframes 3\n"
                                       "click 4334\nframes 40\ntown map_empire_capital62\nframes 3\n"
                                       "click 4383\nframes 3\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    const std::vector<std::string> got =
        Kept(r.out, {"open Shop2", "close Shop2", "shopview", "box ", "open TownUnit"});
    const std::vector<std::string> want = {
        "open Shop2Interface",
        "shopview open 1 type 1 town 1 buyer empire_steward caller TownViewInterface return TownUnitInterface",
        "close Shop2Interface",
        "open TownUnitInterface",
        "open Shop2Interface",
        "shopview open 1 type 1 town 1 buyer empire_steward caller TownUnitInterface return TownUnitInterface",
        "close Shop2Interface",
        "box 1 \"Shop\" \"Msg_ShopNoLeader\"",
    };
    EXPECT_EQ(got, want);
}

