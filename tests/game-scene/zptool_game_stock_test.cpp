// "zptool game run" over the map objects that give, pay, sell and hire: on
// the sample mission a unit of the local side takes the pile and the heap,
// uses the spring, captures the guardian node and opens the shop, the camp
// and the upgrade point; the elves' quarry pays them gold and stone.
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs small game scripts through zptool and compares the printed answers as text. Each test
// writes its script into a TempDir of its own, RunStockScript runs it on the sample data, and
// StockLines drops the listing and log lines, so that the answers of neighbouring verbs become
// adjacent. HasSequence then looks for unbroken runs among the kept lines. Checks that need a
// dropped line, a part of a line or the absence of a text search the raw output instead.
std::vector<std::string> StockLines(const std::string& out)
{
    std::vector<std::string> lines;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The blank that ends each prefix belongs to the test: "side 1 ..." is dropped, while
    // "sideresources" would be kept.
    for (const std::string& line : OutputLines(out))
        if (line.rfind("unit ", 0) != 0 && line.rfind("side ", 0) != 0 && line.rfind("zone ", 0) != 0 &&
            line.rfind("town ", 0) != 0 && line.rfind("log ", 0) != 0 && line.rfind("object ", 0) != 0 &&
            line.rfind("scene ", 0) != 0)
            lines.push_back(line);
    return lines;
}

ToolResult RunStockScript(const TempDir& folder, const std::string& text)
{
    const std::string script = folder.Write("stock.game", text);
    return RunZptool("game", "run " + ShellQuote(script) + " --data " + SampleProgram());
}

// The lines from the first that equals from up to the next verb's answer.
bool HasSequence(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    // The sum stands on the left because the sizes are unsigned: lines.size() - wanted.size()
    // would wrap round when more lines are wanted than exist. With 2 lines and 3 wanted, 0 + 3 <=
    // 2 fails at once and the answer is false. An empty wanted list matches at i = 0.
    for (size_t i = 0; i + wanted.size() <= lines.size(); ++i)
    {
        size_t j = 0;
        while (j < wanted.size() && lines[i + j] == wanted[j])
            ++j;
        if (j == wanted.size())
            return true;
    }
    return false;
}

TEST(ZptoolGameStock, TheLocalSideTakesUsesCapturesAndOpensOnTheSampleMission)
{
    TempDir folder;
    // The number in an object's name is its hex, so scout and miner are placed right on the pile
    // and the heap, while captor stands on 171, beside node 170. The objects verb must come after
    // the capture, since its listing is what shows the new owner. turnobjects and income run twice
    // to show that the quarry pays again.
    const ToolResult result = RunStockScript(folder, R"(mission Resources/Maps/mission_vale.scene
unit scout empire_melee empire 87
stepon item_bag87 scout
unit miner empire_melee empire 90
stepon gold_heap90 miner
sideresources empire
unit drinker empire_melee empire 4
use healing_spring4 drinker
unit captor empire_melee empire 171
use guardian_node170 captor
objects
unit buyer empire_melee empire 48
use shop48 buyer
use mercenary_camp155 buyer
offers mercenary_camp155
use upgrade_altar34 buyer
turnobjects
income elves
turnobjects
income elves
)");
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    const std::vector<std::string> lines = StockLines(result.out);
    const std::string all = result.out;
    // The order inside one entry is checked, the order between entries is not, because the search
    // for each starts again at the first line. The two income lines must be adjacent, so the
    // turnobjects between them may print nothing that StockLines keeps.
    const std::vector<std::vector<std::string>> sequences = {
        // The pile's items go to the scout, and the found-items box opens
        // with them.
        {"core ShowGetItem scout potion_heal potion_heal sword_of_dawn", "core CountPickedItem empire",
         "core Net_SendInteract scout", "core ShowInterface GetItemInterface"},
        {"core AddResource empire 0 500", "core ShowStatusLine You found a heap of gold",
         "core ShowBattleMessage Linotype_32_border FF0000FF +500"},
        {"resources \"empire\" 500 0 0 0 0 0 0 0"},
        {"core ShowStatusLine The spring's water heals your wounds", "core Net_SendInteract drinker", "use 1"},
        {"core SummonFacing 0.000000", "summon \"empire_rod-1\" side \"empire\" hex 170"},
        {"core ShowInterface Shop2Interface", "use 1"},
        {"core CloseAllInterfaces"},
        {"core SendInterfaceMessage TownHireUnitInterface ubb 1 true false",
         "core ShowInterface TownHireUnitInterface", "use 1"},
        // The camp lists the vale's section only.
        {"offers \"empire_melee\" \"wolf\""},
        {"core ShowInterface UnitUpgrade", "core SendInterfaceMessage UnitUpgrade f 0.500000", "use 1"},
        // The elves' quarry pays them 10 gold and 10 stone, every turn (their
        // mana source 5 life mana).
        {"income \"elves\" 10 10 0 5 0 0 0 0", "income \"elves\" 10 10 0 5 0 0 0 0"},
    };
    for (const auto& wanted : sequences)
        EXPECT_TRUE(HasSequence(lines, wanted)) << wanted[0] << "\n" << all;
    // The position of the box's message is the start for the next search, so a "stepon 1" printed
    // before it does not count. The line breaks round the text make it match a whole line.
    const size_t box = all.find("core SendInterfaceMessage GetItemInterface lp 0 ");
    ASSERT_NE(box, std::string::npos) << all;
    EXPECT_NE(all.find("\nstepon 1\n", box), std::string::npos) << "the step onto the pile succeeds";
    EXPECT_NE(all.find("core SetInterfaceTarget Shop2Interface "), std::string::npos);
    EXPECT_NE(all.find(" 3 buyer\n"), std::string::npos) << "the weapon shop's type and the unit";
    // Object lines are dropped by StockLines, so this searches the raw text. The mission loads
    // with the node owned by the undead, which makes "empire" here the proof of the capture.
    EXPECT_NE(all.find("\"guardian_node170\" kind 10 type \"GuardianNode\" hex 170 entrance 170 owner \"empire\""),
              std::string::npos)
        << "captured (the next turn gives it the owner of its land)\n"
        << all;
}

// A count of -1 stays as it is when items are added or taken: potion_heal keeps -1 after 3 more,
// elixir after 4 are taken. Other counts move: potion_great_heal goes from 5 to 3, and
// helm_of_valor leaves the list at 0. For bomb the -9 leaves no trace, and adding 1 to 2147483647
// stays at that largest int instead of overflowing.
TEST(ZptoolGameStock, ShopStockTypesAndDescriptions)
{
    TempDir folder;
    const ToolResult result =
        RunStockScript(folder, "mission Resources/Maps/mission_vale.scene\n"
                              "stockline shop48\nshoptype shop48\nshoptype townshop62\n"
                              "object s shop shop -1\nshoptype s\n"
                              "shopdesc s Resources/Profiles/mapobjects/capital_shop.shop\nshoptype s\nstockline s\n"
                              "stock s potion_heal 3\ntake s potion_great_heal 2\ntake s helm_of_valor 1\n"
                              "stock s bomb -9\nstock s bomb 2147483647\nstock s bomb 1\nstock s elixir -1\n"
                              "take s elixir 4\nstockline s\nshopdesc s no_such_file.shop\n");
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    const std::vector<std::string> expected = {
        "stock \"sword_of_dawn\" 2 \"elven_bow\" 1 \"iron_mail\" -1",
        "shoptype 3 \"shop_weapon\"",
        "shoptype 1 \"shop_town\"",
        "shoptype 0 \"\"",
        "shopdesc 1",
        "stock \"potion_heal\" -1 \"potion_great_heal\" 5 \"helm_of_valor\" 1",
        "stock \"potion_heal\" -1 \"potion_great_heal\" 3 \"bomb\" 2147483647 \"elixir\" -1",
        "shopdesc 0",
    };
    const std::vector<std::string> lines = StockLines(result.out);
    for (const std::string& line : expected)
        EXPECT_TRUE(HasSequence(lines, {line})) << line << "\n" << result.out;
}

TEST(ZptoolGameStock, CampsPilesAndSources)
{
    TempDir folder;
    // The mission file's name selects the camp's section without regard to folder or case:
    // Maps\World_Small.scene gives the imp of "world_small". A name with no section of its own,
    // other.scene, gives the units of both. The side name is matched without case too, so ELVES
    // may use the elves' quarry.
    const ToolResult result = RunStockScript(folder, R"(mission Resources/Maps/mission_vale.scene
missionfile Maps\World_Small.scene
object camp mercenary mercenary_camp -1
desc camp "map \"mission_vale\"\nunit wolf;\nmap \"world_small\"\nunit imp;\n"
offers camp
missionfile other.scene
object camp2 mercenary mercenary_camp -1
desc camp2 "map \"mission_vale\"\nunit wolf;\nmap \"world_small\"\nunit imp;\n"
offers camp2
factor upgrade_altar34
object altar unitupgrade upgrade_altar -1
factor altar
use altar -
unit raider demons_melee legions 87
stepon item_bag87 raider
loot item_bag87
stepon item_bag87 raider
canuse healing_spring4 raider
canuse healing_spring4 -
usestate mana_source113 elves
usestate mana_source113 empire
usestate quarry12 ELVES
sideresources legions
)");
    ASSERT_EQ(result.code, 0) << result.out << result.err;
    const std::vector<std::string> lines = StockLines(result.out);
    const std::vector<std::vector<std::string>> sequences = {
        {"offers \"imp\""},
        {"offers \"wolf\" \"imp\""},
        {"factor 0.500000"},
        {"factor 1.000000", "use 0"},
        // A computer unit leaves the bag until it is loot; then it acts
        // without taking the items.
        {"stepon 0", "core CountPickedItem legions", "core Net_SendInteract raider", "stepon 1"},
        {"canuse 1", "canuse 0"},
        {"usestate 1", "usestate 0", "usestate 1"},
        {"resources \"legions\" 0 0 0 0 0 0 0 0"},
    };
    for (const auto& wanted : sequences)
        EXPECT_TRUE(HasSequence(lines, wanted)) << wanted[0] << "\n" << result.out;
    // The sequence above shows only what must be printed. This search of the whole output covers
    // both of the raider's steps, before and after the bag becomes loot.
    EXPECT_EQ(result.out.find("ShowGetItem raider"), std::string::npos) << "a computer unit gets no items";
}

} // namespace
