// The shop, the spell book and the exchanges through zptool: the prices on
// their own; then, over the sample mission, the weapon trader selling a
// sword and buying it back, the capital's shop, the empire learning and casting a level-1
// spell, and two leaders exchanging an item and a party member.

#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Trading is checked from what zptool prints: one test asks for single prices, and the others play
// a script over the sample mission and compare the printed lines with a list. A script first sets
// up gold, units or items, then echoes "go", and Watched drops what came before that marker. The
// lists are compared whole and in order, so a watched line that is missing, extra or out of place
// fails the test. Each run writes its own script into its own temporary directory, so the tests
// pass no state to one another here.
ToolResult RunTradeScript(const std::string& script)
{
    // A named local lasts until the return expression has been evaluated, so the directory object
    // is still alive while the tool reads the script. A temporary used only for the write would be
    // gone before the run.
    TempDir dir;
    const std::string file = dir.Write("trade.txt", script);
    return RunZptool("screens", "run " + ShellQuote(file) + " --program " + SampleProgram() + " --mission");
}

// The lines after "go" that name a box, a state, a cell, a spell or a
// learning.
std::vector<std::string> Watched(const std::string& out)
{
    // The kept lines stay in the order they were printed, which lets the tests check that a box
    // comes before the state it leads to.
    std::vector<std::string> kept;
    bool going = false;
    for (const std::string& line : OutputLines(out))
    {
        // The marker must fill the whole line and is not kept itself. Once it is seen the flag
        // stays set to the end of the output. A script that never echoes it gives an empty list.
        if (line == "go")
            going = true;
        else if (going)
            for (const char* prefix : {"box ", "state ", "cell ", "spell ", "learn ", "text "})
                if (line.compare(0, std::string(prefix).size(), prefix) == 0)
                    kept.push_back(line);
    }
    return kept;
}

TEST(ZptoolTrade, PricesOfTheShopAndTheSpellBook)
{
    // A discount lowers the buying price only down to a quarter of the cost: 80 percent off 100
    // would be 20, but the price stays at 25, which is also what selling pays. For spells, lord 0
    // pays 70 percent for kind 0, and the fraction is not cut off: 7 gives 4.9 and costs 5. Kinds
    // 1 and 2, and kind 0 for lord 1, cost the full price.
    const struct
    {
        const char* args;
        const char* line;
    } cases[] = {
        {"buy --gold-cost 100", "cost 100"},
        {"buy --gold-cost 100 --discount 25", "cost 75"},
        {"buy --gold-cost 100 --discount 80", "cost 25"},
        {"buy --gold-cost 100 --discount 100", "cost 25"},
        {"sell --gold-cost 100", "cost 25"},
        {"spell --cost 100 --lord 0 --kind 0", "cost 70"},
        {"spell --cost 15 --lord 0 --kind 1", "cost 15"},
        {"spell --cost 7 --lord 0 --kind 0", "cost 5"},
        {"spell --cost 7 --lord 0 --kind 2", "cost 7"},
        {"spell --cost 100 --lord 1 --kind 0", "cost 100"},
    };
    for (const auto& c : cases)
    {
        const ToolResult r = RunZptool("screens", std::string("price ") + c.args);
        ASSERT_EQ(r.code, 0) << c.args << r.err;
        // Comparing the whole output with a one-line list also fails when the tool prints anything
        // besides the price.
        EXPECT_EQ(OutputLines(r.out), std::vector<std::string>{c.line}) << c.args;
    }
    // Each of these must end with a non-zero code: a purchase without its cost, a discount on a
    // sale, a spell kind above the 0 to 2 used earlier, and an unknown price command.
    for (const char* bad : {"buy", "sell --discount 5", "spell --cost 5 --lord 0 --kind 3", "lend --gold-cost 1"})
        EXPECT_NE(RunZptool("screens", std::string("price ") + bad).code, 0) << bad;
}

TEST(ZptoolTrade, TheSampleShopSellsASwordForAHundredAndBuysItBackForTwentyFive)
{
    // The purse holds exactly the price, so the first state must show 0 gold and the second the 25
    // from the sale. Each drop only raises the question; the answer has to follow before the state
    // is read.
    const ToolResult r = RunTradeScript("gold 100\n"
                                        "unit trader empire_melee\n"
                                        "shop shop48 trader\n"
                                        "open Shop2Interface\n"
                                        "echo go\n"
                                        "cells 17021\n"
                                        "drop 17021:0 17020\n"
                                        "answer 1\n"
                                        "state\n"
                                        "cells 17020\n"
                                        "drop 17020:0 17021\n"
                                        "answer 1\n"
                                        "state\n"
                                        "cells 17021\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The shop's list is the same at both ends: the sword that was bought goes back onto its
    // stack, which shows 2 again, and not into a new cell.
    EXPECT_EQ(Watched(r.out), (std::vector<std::string>{
                                  "cell 17021 0 0 \"sword_of_dawn\" 2",
                                  "cell 17021 0 1 \"elven_bow\" 1",
                                  "cell 17021 0 2 \"iron_mail\"",
                                  "box 6 \"Trade\" \"Buy this item for 100 gold?\"",
                                  "state mode 2 turn 1 side empire gold 0",
                                  "cell 17020 0 0 \"sword_of_dawn\" 1",
                                  "box 2 \"Trade\" \"Sell this item for 25 gold?\"",
                                  "state mode 2 turn 1 side empire gold 25",
                                  "cell 17021 0 0 \"sword_of_dawn\" 2",
                                  "cell 17021 0 1 \"elven_bow\" 1",
                                  "cell 17021 0 2 \"iron_mail\"",
                              }));
}

TEST(ZptoolTrade, TheCapitalsShopIsASecondKindOfMerchant)
{
    // The same trader visits both shops in one run, so the captions can be compared. The first
    // screen is closed before the other shop is set and opened.
    const ToolResult r = RunTradeScript("unit trader empire_melee\n"
                                        "shop townshop62 trader\n"
                                        "open Shop2Interface\n"
                                        "echo go\n"
                                        "text 17014\n"
                                        "cells 17021\n"
                                        "close Shop2Interface\n"
                                        "shop shop48 trader\n"
                                        "open Shop2Interface\n"
                                        "text 17014\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(Watched(r.out), (std::vector<std::string>{
                                  "text 17014 \"Shop\"",
                                  "cell 17021 0 0 \"potion_heal\"",
                                  "cell 17021 0 1 \"potion_great_heal\" 5",
                                  "cell 17021 0 2 \"helm_of_valor\" 1",
                                  "text 17014 \"Equipment\"",
                              }));
}

TEST(ZptoolTrade, TheEmpireLearnsALevelOneSpellOnceATurn)
{
    // The second spell is tried twice, before and after the turn changes, so the same request is
    // seen both refused and granted. The spell screen is closed before the turn is advanced.
    const ToolResult r = RunTradeScript("gold 500\n"
                                        "resource infernal_mana 50\n"
                                        "echo go\n"
                                        "learn spell_healing\n"
                                        "learn spell_fireball\n"
                                        "spells\n"
                                        "close SpellCastInterface\n"
                                        "turn 2\n"
                                        "learn spell_fireball\n"
                                        "spells\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The refused attempt prints its 0 before the warning box. The list after it still shows
    // fireball as not learnt, and healing stays learnt into the next turn.
    EXPECT_EQ(Watched(r.out), (std::vector<std::string>{
                                  "learn spell_healing 1",
                                  "learn spell_fireball 0",
                                  "box 1 \"Warning\" \"Only one spell can be learnt each turn.\"",
                                  "spell spell_healing learnt 1",
                                  "spell spell_fireball learnt 0",
                                  "spell spell_ward learnt 0",
                                  "spell spell_blessing learnt 0",
                                  "spell spell_storm learnt 0",
                                  "learn spell_fireball 1",
                                  "spell spell_healing learnt 1",
                                  "spell spell_fireball learnt 1",
                                  "spell spell_ward learnt 0",
                                  "spell spell_blessing learnt 0",
                                  "spell spell_storm learnt 0",
                              }));
}

TEST(ZptoolTrade, TwoLeadersExchangeAnItemAndAPartyMember)
{
    // Both drops start from 5000:0, but the click on 4451 between them switches from items to
    // units: the first moves a crown, the second the archer. Moving that click would change what
    // the drops pick up.
    const ToolResult r = RunTradeScript("unit second empire_leader\n"
                                        "item aldric potion_heal 2\n"
                                        "msg TradeItems nn aldric second\n"
                                        "echo go\n"
                                        "cells 5006\n"
                                        "drop 5000:0 5006\n"
                                        "cells 5006\n"
                                        "click 4451\n"
                                        "cells 5003\n"
                                        "drop 5000:0 5003\n"
                                        "cells 5003\n");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // One drop moves a single piece, not the stack: the crowns go from 1 to 2 while the potions
    // stay at 2. The archer is listed ahead of the second leader, who keeps his cell 0 1.
    EXPECT_EQ(Watched(r.out), (std::vector<std::string>{
                                  // The second leader's items, then one crown more from Aldric.
                                  "cell 5006 0 0 \"crown_of_kings\" 1",
                                  "cell 5006 0 1 \"potion_heal\" 2",
                                  "cell 5006 0 0 \"crown_of_kings\" 2",
                                  "cell 5006 0 1 \"potion_heal\" 2",
                                  // The unit exchange of the same two: Aldric's archer joins.
                                  "cell 5003 0 1 \"second\"",
                                  "cell 5003 1 2 \"aldric_archer\"",
                                  "cell 5003 0 1 \"second\"",
                              }));
}

} // namespace
