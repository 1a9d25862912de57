// The shop, the spell book with the side's spell rules, and the item and
// unit exchanges over their sample layouts on a game core with a player
// side, units, a shop and a small spell list.

#include "base/binary_io.h"
#include "base/crt_rand.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/screens/gmMRVMessageBox.h"
#include "game/screens/gmMRVShop.h"
#include "game/screens/gmMRVSpellCast.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/zp_screen_notices.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "net/zp_net_catalogue.h"
#include "screens/front_end_support.h"
#include "support/log_capture.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row of the item table. The id doubles as the item's display name, and the cost is the full
// price before any discount.
struct TradeItemSpec
{
    const char* id;
    // The item type decides the shop category. The mask tests below show type 0 giving bit 0, type
    // 9 bit 1 and type 10 bit 2.
    int32_t type;
    int32_t goldCost;
    bool story;
};

// The expected prices, masks and sort orders in the tests are worked out from these rows, so
// changing a cost or type changes results further down. The sword's 100 gives a sale price of 25,
// and the relic is the one story item.
constexpr TradeItemSpec kTradeItems[] = {
    {"sword", 0, 100, false}, {"potion", 9, 30, false}, {"elixir", 9, 50, false},
    {"rune_a", 10, 80, false}, {"gem", 11, 60, false},  {"relic", 0, 500, true},
};

// Fixture that wires its own item, unit, skill and spell databases into the core and gives the
// side "empire" two units, First and Second. The tests drive the real screens through the helpers
// and then read the side's gold, the units' inventories and the shop's stock to see what a click
// did.
class TradeScreens : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because the lines below already use the core.
        FrontEndTest::SetUp();
        core->itemDatabase = &items;
        core->unitDescDatabase = &descs;
        descs.SetServices(&items, &skills);
        for (const TradeItemSpec& spec : kTradeItems)
        {
            // The item is handed to the database and not deleted by the fixture; TearDown empties
            // the database with items.Clear().
            auto* item = new MRVITEM();
            item->id = spec.id;
            item->name = spec.id;
            item->type = spec.type;
            item->gold_cost = spec.goldCost;
            item->story = spec.story;
            items.AddItem(item);
        }
        auto* desc = new MRVUNITDESC();
        // Kept so that a test can change the description shared by the units that Make creates, as
        // the party test does with the leadership cost.
        walkerDesc = desc;
        desc->id = "walker";
        desc->name = "Walker";
        descs.AddDesc(desc);
        core->gameMode = MRV_GAME_MODE_WORLD_MAP;
        // The spell tests count from this turn: they expect a spell learnt at once to be stamped
        // with turn 3, and move on to turn 4 to get past a per-turn limit.
        core->turnNumber = 3;
        side = core->worldScene.GetOrAddPlaySide("empire");
        side->playerType = 1;
        // The current side has the same name as the side held in the side member, so the gold and
        // spells set by a test are those the screens work on.
        core->worldScene.CurrentSide = "empire";
        first = Make("First");
        second = Make("Second");
        core->worldScene.AddUnit(first->id);
        core->worldScene.AddUnit(second->id);
        // The spell book reaches its spells through this registered pointer, which TearDown sets
        // back to null before the list is cleared.
        SetSpellBookDatabase(&spells);
    }
    // Takes things down from the users to the used: screens first, then the shop and units they
    // show, then the base fixture, and last the databases that items, units and spells were drawn
    // from.
    void TearDown() override
    {
        core->CloseAllInterfaces(nullptr);
        for (GMMRV_INTERFACE* screen : {static_cast<GMMRV_INTERFACE*>(GetShopScreen()),
                                        static_cast<GMMRV_INTERFACE*>(GetSpellCastScreen()),
                                        static_cast<GMMRV_INTERFACE*>(GetTradeItemsScreen()),
                                        static_cast<GMMRV_INTERFACE*>(GetTradeUnitsScreen())})
            screen->Close();
        SetSpellBookDatabase(nullptr);
        shop.reset();
        // The scene's list is emptied before the units are deleted, so it holds no ids of units
        // that are gone.
        core->worldScene.Units.RemoveAll();
        for (const ZPUID& id : made)
            delete MRVUNIT::FromId(id);
        FrontEndTest::TearDown();
        spells.Clear();
        descs.Clear();
        items.Clear();
        skills.Clear();
    }
    MRVUNIT* Make(const char* name)
    {
        ZPUID id;
        // EXPECT is used here because an ASSERT needs a function returning void, and this one
        // returns the unit.
        EXPECT_TRUE(core->CreateUnit("walker", id, false, true, false));
        MRVUNIT* unit = MRVUNIT::FromId(id);
        unit->SetSide("empire");
        unit->name = name;
        // The unit id is changed between unregistering and registering, so the registry drops the
        // old id and learns the new one. Assigning unitId alone would leave the unit registered
        // under its former id.
        unit->UnregisterUnitId();
        unit->unitId = name;
        unit->RegisterUnitId();
        unit->hp = 10;
        // Every unit made here is noted for deletion in TearDown, including those a test makes for
        // itself.
        made.push_back(id);
        return unit;
    }
    // A shop of the goods given, the first unit its buyer, the shop open.
    GMMRV_SHOP2_INTERFACE* OpenShop(const std::vector<MRVSHOPSTOCK>& goods, int32_t type = 3)
    {
        // Assigning the new shop destroys the one from an earlier call, so a test that loops
        // starts each round with fresh stock.
        shop = std::make_unique<MRVAC_SHOP>();
        for (const MRVSHOPSTOCK& entry : goods)
            shop->stock.Add(entry);
        GMMRV_SHOP2_INTERFACE* screen = GetShopScreen();
        // Shop and buyer are set before the interface is shown, so the screen has both when it
        // opens.
        screen->SetShop(shop->GetId(), type);
        screen->SetBuyer(first);
        EXPECT_TRUE(core->ShowInterface("Shop2Interface", true));
        EXPECT_TRUE(screen->isOpen);
        return screen;
    }
    int32_t Gold() const { return side->GetResourceAmount(MRV_RESOURCE_GOLD); }
    // Gives the raw count of the first entry with this name, ignoring case. Unlimited goods
    // therefore come back as -1 or a large number, and 0 means either sold out or not stocked at
    // all.
    int32_t Stock(const char* name) const
    {
        for (const MRVSHOPSTOCK& entry : shop->stock)
            if (entry.name.EqualNoCase(name))
                return entry.count;
        return 0;
    }
    // Adds up the counts of all matching inventory entries, since an inventory holds entries with
    // a count and not single items. An entry whose id or item profile finds nothing is skipped.
    int32_t Carried(const MRVUNIT& unit, const char* name) const
    {
        int32_t count = 0;
        for (const ZPUID& entryId : unit.inventory)
            if (const MRVUNITITEM* entry = MRVUNITITEM::FromId(entryId))
                if (const MRVITEM* item = items.ItemAt(uint32_t(entry->profile)); item && item->id.EqualNoCase(name))
                    count += entry->count;
        return count;
    }
    GMMRV_MESSAGE_BOX_INTERFACE* Box() { return Screen<GMMRV_MESSAGE_BOX_INTERFACE>("MessageBoxInterface"); }
    // With no box open it returns a marker text, so a failed comparison says that the box was
    // missing.
    std::string BoxText() { return BoxOpen() ? Box()->text.GetText() : std::string("(no box)"); }
    // Presses the box button that belongs to an answer number. In the shop tests 1 confirms the
    // purchase or sale and 3 tries to steal.
    void Answer(int32_t answer) { AnswerBox(GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(answer)); }
    // A spell of the side's list: level, learning / casting / rune cost in
    // gold, the rune item's name.
    MRVSPELL& AddSpell(const char* id, int32_t level, int32_t learn, int32_t cast, int32_t rune,
                       const char* runeItem = "rune_a")
    {
        // Tests hold on to the returned reference while adding further spells, so the database
        // must not move its spells when it grows.
        MRVSPELL& spell = spells.AddSpell();
        spell.id = id;
        spell.name = id;
        spell.level = level;
        spell.rune = runeItem;
        spell.costs[MRV_SPELL_COST_LEARN][MRV_RESOURCE_GOLD] = learn;
        spell.costs[MRV_SPELL_COST_CAST][MRV_RESOURCE_GOLD] = cast;
        spell.costs[MRV_SPELL_COST_RUNE][MRV_RESOURCE_GOLD] = rune;
        // The side gets the spell as not yet learnt, in the order of the calls, which is why the
        // tests can address side->spells by the number of the AddSpell call, counted from 0.
        side->spells.Add(MRVSIDESPELL{CString(id), 0});
        return spell;
    }
    const MRVITEM* Item(const char* id) { return items.FindItem(id); }

    gmMRVSkillDatabase skills;
    // Declared after skills because it takes the address of that member; members are destroyed in
    // reverse order, so it also goes before the database it points to.
    ScopedGlobal<gmMRVSkillDatabase> useSkills{g_skillDatabase, &skills};
    gmMRVItemDatabase items;
    gmMRVUnitDescDatabase descs;
    gmMRVSpellDatabase spells;
    // Holds ids and not pointers; TearDown looks each unit up again before deleting it.
    std::vector<ZPUID> made;
    std::unique_ptr<MRVAC_SHOP> shop;
    MRV_PLAYSIDE* side = nullptr;
    MRVUNITDESC* walkerDesc = nullptr;
    MRVUNIT* first = nullptr;
    MRVUNIT* second = nullptr;
};

// --- Shop ---

TEST(ShopPrices, BuyAndSellPricesOfAGoldCost)
{
    struct Case
    {
        int32_t goldCost, discount, buy, sell;
    };
    // The buying price does not fall below the selling price, which is a quarter rounded down: 100
    // at 80 % off would be 20 but costs 25. A half is rounded up when buying, so 3 at 50 % costs
    // 2. The rows of two thousand million would overflow 32 bits if multiplied by a percentage in
    // int32_t.
    const Case cases[] = {
        {100, 0, 100, 25},  {100, 25, 75, 25},  {100, 80, 25, 25},        {100, 95, 25, 25},
        {7, 0, 7, 1},       {3, 50, 2, 0},      {0, 0, 0, 0},             {2000000000, 0, 2000000000, 500000000},
        {2000000000, 50, 1000000000, 500000000},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ShopBuyPrice(c.goldCost, c.discount), c.buy) << c.goldCost << " at " << c.discount << " %";
        EXPECT_EQ(ShopSellPrice(c.goldCost), c.sell) << c.goldCost;
    }
}

TEST(ShopPrices, GoodsCountsAboveTheLimitOrMinusOneAreUnlimited)
{
    // 9999 is the highest count still shown as a number; 10000 and above turn into -1. Negative
    // counts other than -1 pass through unchanged, as -5 shows.
    const std::pair<int32_t, int32_t> cases[] = {{-1, -1}, {10000, -1}, {2000000000, -1}, {9999, 9999},
                                                 {1, 1},   {0, 0},      {-5, -5}};
    for (const auto& [count, shown] : cases)
        EXPECT_EQ(ShopShownCount(count), shown) << count;
}

TEST(ShopPrices, StealRollAgainstTheCappedCriticalChance)
{
    // Maps the generator's range 0 to 32767 onto 0 to 100, both ends included. The figures fit
    // value * 101 / 32768 rounded down: 324 gives 0.998 and so 0, 325 gives 1.001 and so 1.
    const std::pair<int32_t, int32_t> rolls[] = {{0, 0}, {324, 0}, {325, 1}, {16384, 50}, {32767, 100}};
    for (const auto& [value, roll] : rolls)
        EXPECT_EQ(ShopStealRoll(value), roll) << value;
    struct Case
    {
        int32_t chance, roll;
        bool stolen;
    };
    // The chance is capped at 50, so 90 behaves like 50: a roll of 50 succeeds and 51 fails. A
    // roll equal to the chance counts as success, which lets even a chance of 0 win on a roll of
    // 0.
    const Case cases[] = {{50, 50, true}, {50, 51, false}, {90, 50, true}, {90, 51, false},
                          {0, 0, true},   {0, 1, false},   {20, 19, true}, {20, 100, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ShopStealSucceeds(c.chance, c.roll), c.stolen) << c.chance << " against " << c.roll;
}

TEST_F(TradeScreens, TheCategoryMaskFollowsTheGoods)
{
    struct Case
    {
        std::vector<MRVSHOPSTOCK> goods;
        int32_t mask;
        bool warned;
    };
    // A single bit results when all goods known to the database share one category; mixed goods
    // give -1, meaning no filter. Unknown goods are logged and left out of the decision, and a
    // shop with nothing known also gets -1.
    const Case cases[] = {
        {{{"potion", 3}, {"elixir", -1}}, 1 << 1, false},
        {{{"sword", 1}}, 1 << 0, false},
        {{{"potion", 3}, {"sword", 1}}, -1, false},
        {{{"rune_a", 1}, {"nothing_like_it", 4}}, 1 << 2, true},
        {{{"nothing_like_it", 4}}, -1, true},
        {{}, -1, false},
    };
    for (const Case& c : cases)
    {
        // Each case has its own capture, so a warning logged by an earlier case cannot satisfy a
        // later one.
        LogCapture log;
        MRVAC_SHOP merchant;
        for (const MRVSHOPSTOCK& entry : c.goods)
            merchant.stock.Add(entry);
        EXPECT_EQ(ShopCategoryMask(merchant), c.mask);
        EXPECT_EQ(log.Contains("shop item was not found in items database : nothing_like_it"), c.warned);
    }
}

TEST_F(TradeScreens, TheSampleSwordIsBoughtForAHundredAndSoldBackForTwentyFive)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 100);
    GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"sword", 2}});
    // The query just opens the question and remembers the pending trade. Gold, inventory and stock
    // change when the box is answered.
    ASSERT_TRUE(screen->BuyQuery(Item("sword")));
    EXPECT_EQ(BoxText(), "Buy this item for 100 gold?");
    EXPECT_TRUE(Enabled(Box()->windows, GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(1)));
    Answer(1);
    EXPECT_EQ(Gold(), 0);
    EXPECT_EQ(Carried(*first, "sword"), 1);
    EXPECT_EQ(Stock("sword"), 1);
    ASSERT_TRUE(screen->SellQuery(Item("sword")));
    EXPECT_EQ(BoxText(), "Sell this item for 25 gold?");
    Answer(1);
    EXPECT_EQ(Gold(), 25);
    EXPECT_EQ(Carried(*first, "sword"), 0);
    // The sold sword goes back on the shelf, taking the stock from 1 to 2, and can be bought
    // again.
    EXPECT_EQ(Stock("sword"), 2);
    EXPECT_EQ(screen->pendingKind, SHOP_TRADE_NONE);
}

TEST_F(TradeScreens, TheShopObjectsUseOpensTheShopForTheUnit)
{
    shop = std::make_unique<MRVAC_SHOP>();
    shop->shopType = MRV_SHOP_ALCHEMIST;
    shop->stock.Add(MRVSHOPSTOCK{CString("potion"), -1});
    core->worldScene.MapObjects.Add(shop->GetId());
    GMMRV_SHOP2_INTERFACE* screen = GetShopScreen();
    // Clears the buyer beforehand, so finding the second unit there afterwards proves that Use set
    // it.
    screen->SetBuyer(nullptr);
    ASSERT_TRUE(shop->Use(second));
    // The list holds the id of a shop owned by the fixture, so the entry is taken out again before
    // the checks, any of which could end the test early.
    core->worldScene.MapObjects.RemoveAll();
    EXPECT_EQ(screen->shop, shop->GetId());
    EXPECT_EQ(screen->buyer, second->id);
    ASSERT_TRUE(screen->isOpen);
    EXPECT_EQ(screen->buyer, second->id);
    EXPECT_EQ(screen->shop, shop->GetId());
    EXPECT_EQ(Text(screen->windows, 17014), "Alchemist");
    EXPECT_EQ(screen->filter.mask, 1 << 1) << "potions only";
}

TEST_F(TradeScreens, GoldOfExactlyThePriceBuysAndOneLessDoesNot)
{
    struct Case
    {
        int32_t gold;
        bool bought;
    };
    // The two amounts sit on either side of the sword's price of 100. The refused case still opens
    // a box, with the confirming button disabled.
    for (const Case& c : {Case{100, true}, Case{99, false}})
    {
        side->SetResourceAmount(MRV_RESOURCE_GOLD, c.gold);
        GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"sword", 1}});
        ASSERT_TRUE(screen->BuyQuery(Item("sword")));
        EXPECT_EQ(BoxText(), c.bought ? "Buy this item for 100 gold?" : "You do not have enough gold for this item.");
        EXPECT_EQ(Enabled(Box()->windows, GMMRV_MESSAGE_BOX_INTERFACE::ButtonOf(1)), c.bought) << c.gold;
        // Even an answer the disabled button could not give buys nothing.
        screen->Answer(1);
        // The answer went straight to the screen and not through a button, so the box has to be
        // closed by hand before the next round.
        core->Screens().CloseInterface("MessageBoxInterface");
        EXPECT_EQ(Gold(), c.bought ? 0 : c.gold);
        EXPECT_EQ(Carried(*first, "sword"), c.bought ? 1 : 0);
        // Empties the inventory for the next round; in the refused round there is no sword to
        // take.
        first->RemoveItem("sword", 1);
        screen->Close();
    }
}

TEST_F(TradeScreens, UnlimitedGoodsStayOnOfferAfterASale)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 1000);
    // Both ways of writing unlimited stock are tried. 10000 is the edge: if sales were deducted
    // from it, the first would leave 9999, which is a limited count.
    for (int32_t count : {-1, 10000})
    {
        GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"potion", count}});
        for (int32_t i = 0; i < 3; ++i)
        {
            ASSERT_TRUE(screen->BuyQuery(Item("potion")));
            Answer(1);
        }
        EXPECT_EQ(Carried(*first, "potion"), 3) << count;
        EXPECT_EQ(ShopShownCount(Stock("potion")), -1) << count;
        first->RemoveItem("potion", 3);
        screen->Close();
    }
}

TEST_F(TradeScreens, AnItemGoneBeforeTheSaleIsNotPaidFor)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 10);
    ASSERT_TRUE(first->AddItem("sword", 1, nullptr));
    // The shop stocks no swords, so a sword count above 0 afterwards would mean the vanished item
    // had still been taken in.
    GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"potion", 1}});
    ASSERT_TRUE(screen->SellQuery(Item("sword")));
    // The sword leaves the unit while the question waits.
    ASSERT_TRUE(first->RemoveItem("sword", 1));
    Answer(1);
    EXPECT_EQ(Gold(), 10);
    EXPECT_EQ(Stock("sword"), 0);
    EXPECT_EQ(screen->pendingKind, SHOP_TRADE_NONE);
}

TEST_F(TradeScreens, AStoryItemIsNotForSale)
{
    ASSERT_TRUE(first->AddItem("relic", 1, nullptr));
    GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"potion", 1}});
    // The refusal returns false but still shows a message, and no trade is left pending that a
    // later answer could carry out.
    EXPECT_FALSE(screen->SellQuery(Item("relic")));
    EXPECT_EQ(BoxText(), "This item cannot be sold.");
    EXPECT_EQ(screen->pendingKind, SHOP_TRADE_NONE);
}

TEST_F(TradeScreens, StealingTakesNoGoldAndAFailureClosesTheShop)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 40);
    // The critical chance is read from computed stats, so they are brought up to date first.
    first->UpdateStats();
    // Applies the same cap of 50 as the steal rule, so the seeds found below are judged by the
    // chance the shop will use.
    const int32_t chance = first->stats.GetCritChance() > 50 ? 50 : first->stats.GetCritChance();
    // Seeds whose first roll lands on either side of the thief's chance.
    uint32_t winning = 0, losing = 0;
    // A seed fixes the generator's first value, so the outcome can be worked out in advance. The
    // search starts at 1 because 0 stands for not found yet. This relies on the shop using the
    // first number drawn after seeding for its steal roll.
    for (uint32_t seed = 1; seed < 100000 && (winning == 0 || losing == 0); ++seed)
    {
        crt_srand(seed);
        const int32_t roll = ShopStealRoll(crt_rand());
        if (roll <= chance && winning == 0)
            winning = seed;
        else if (roll > chance && losing == 0)
            losing = seed;
    }
    ASSERT_NE(winning, 0u);
    ASSERT_NE(losing, 0u);
    // A stealing skill with two uses; each attempt spends one.
    MRVSKILL thieving;
    thieving.id = "shop_stealing";
    thieving.stats.flags[MRV_FLAG_SHOP_STEALING] = 1;
    MRVUNITSKILL entry;
    // The entry points to the local skill, so the unit's list must be emptied before this function
    // returns.
    entry.skill = &thieving;
    entry.usesLeft = entry.uses = 2;
    for (const bool success : {true, false})
    {
        GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"elixir", 2}});
        // Putting the entry in anew restores both uses, so each round expects to end with 1 left,
        // whether the theft worked or not.
        first->skills.entries.RemoveAll();
        first->skills.entries.Add(entry);
        ASSERT_TRUE(screen->BuyQuery(Item("elixir")));
        // Seeded directly before the answer, after the shop and the question are open, so no
        // earlier draw can use up the chosen roll.
        crt_srand(success ? winning : losing);
        Answer(3);
        EXPECT_EQ(Gold(), 40);
        EXPECT_EQ(Carried(*first, "elixir"), success ? 1 : 0);
        EXPECT_EQ(Stock("elixir"), success ? 1 : 2);
        // A successful thief may go on trading; being caught closes the shop and leaves the stock
        // at 2.
        EXPECT_EQ(screen->isOpen, success);
        ASSERT_EQ(first->skills.entries.GetCount(), 1u);
        EXPECT_EQ(first->skills.entries[0].usesLeft, 1) << (success ? "stolen" : "caught");
        if (!success)
        {
            EXPECT_EQ(BoxText(), "The merchant caught the thief!");
        }
        core->Screens().CloseInterface("MessageBoxInterface");
        first->RemoveItem("elixir", 1);
        screen->Close();
    }
    first->skills.entries.RemoveAll();
}

// The network hook is a plain function pointer and cannot carry data of its own, so the list it
// fills is reached through this pointer. While it is null, messages are dropped.
std::vector<std::vector<uint8_t>>* s_sentMessages = nullptr;

// Copies the whole message, as the buffer belongs to the caller. The length is read as a 32-bit
// little-endian number at byte 4 and counts from the start of the message, header included.
void KeepSentMessage(GMMRVCORE&, const uint8_t* message)
{
    if (s_sentMessages)
        s_sentMessages->emplace_back(message, message + LoadU32LE(message + 4));
}

TEST_F(TradeScreens, InANetworkGameTheCaughtThiefsEffectGoesToTheOtherMachines)
{
    first->UpdateStats();
    const int32_t chance = first->stats.GetCritChance() > 50 ? 50 : first->stats.GetCritChance();
    uint32_t losing = 0;
    for (uint32_t seed = 1; seed < 100000 && losing == 0; ++seed)
    {
        crt_srand(seed);
        if (ShopStealRoll(crt_rand()) > chance)
            losing = seed;
    }
    ASSERT_NE(losing, 0u);
    MRVSKILL thieving;
    thieving.id = "shop_stealing";
    thieving.stats.flags[MRV_FLAG_SHOP_STEALING] = 1;
    MRVUNITSKILL entry;
    entry.skill = &thieving;
    entry.usesLeft = entry.uses = 1;
    first->skills.entries.Add(entry);
    // Gives the unit a number to be known by on the network; it turns up again as "unit 5" in the
    // decoded message.
    first->networkId = 5;
    GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"elixir", 2}});
    ASSERT_TRUE(screen->BuyQuery(Item("elixir")));
    std::vector<std::vector<uint8_t>> sent;
    s_sentMessages = &sent;
    // The hook and the network flags are set after the shop and the question are open, so what
    // gets recorded comes from the theft itself.
    core->Net().netSendGameMessage = &KeepSentMessage;
    core->networkGame = 1;
    core->localTurn = true;
    crt_srand(losing);
    Answer(3);
    // Everything is switched back before the first assertion on the messages, since a failing
    // ASSERT leaves the function at once and would otherwise leave the hook pointing at a
    // destroyed list.
    core->networkGame = 0;
    core->Net().netSendGameMessage = nullptr;
    s_sentMessages = nullptr;
    std::vector<std::vector<std::string>> effects;
    for (const std::vector<uint8_t>& message : sent)
    {
        std::vector<std::string> lines;
        std::string reason;
        ASSERT_TRUE(ReadNetMessage(message.data(), uint32_t(message.size()), lines, reason)) << reason;
        // The first decoded line names the message type. Other messages may be sent along with the
        // effect, so just this type is kept and counted.
        if (!lines.empty() && lines[0] == "type GMMRV_NM_UNIT_CMD.ADD_EFFECT")
            effects.push_back(lines);
    }
    ASSERT_EQ(effects.size(), 1u);
    const std::vector<std::string>& lines = effects[0];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "unit 5"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "effect \"shop_steal_failed\""), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "param1 1"), lines.end()) << "shown, as here";
    core->Screens().CloseInterface("MessageBoxInterface");
    first->skills.entries.RemoveAll();
}

TEST_F(TradeScreens, BadGoodsGiveTheWarningAndNoCrash)
{
    LogCapture log;
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 100);
    // Three kinds of bad entry: a name missing from the database, a negative count that is not -1,
    // and a count far above 9999. The first is logged and dropped, which leaves two goods in the
    // grid; the last counts as unlimited.
    GMMRV_SHOP2_INTERFACE* screen = OpenShop({{"unknown_thing", 3}, {"potion", -7}, {"elixir", 123456}});
    EXPECT_TRUE(log.Contains("shop item was not found in items database : unknown_thing"));
    EXPECT_EQ(screen->goodsGrid.count, 2u);
    EXPECT_FALSE(screen->BuyQuery(nullptr));
    ASSERT_TRUE(screen->BuyQuery(Item("elixir")));
    Answer(1);
    EXPECT_EQ(Carried(*first, "elixir"), 1);
    EXPECT_EQ(ShopShownCount(Stock("elixir")), -1);
}

// --- Spell rules ---

TEST(SpellPrices, TheMageLordPaysLessForLearningAndCastingNeverForRunes)
{
    struct Case
    {
        int32_t cost, kind, lord, price;
    };
    // Lord 0 pays 70 % for learning and casting, rounded up to the next multiple of 5: 15 gives
    // 10.5 and costs 15, 7 gives 4.9 and costs 5, 1 still costs 5. Zero stays zero. Runes, and the
    // other lords, are charged the full cost without rounding.
    const Case cases[] = {
        {100, MRV_SPELL_COST_LEARN, 0, 70}, {15, MRV_SPELL_COST_LEARN, 0, 15}, {7, MRV_SPELL_COST_LEARN, 0, 5},
        {100, MRV_SPELL_COST_CAST, 0, 70},  {100, MRV_SPELL_COST_RUNE, 0, 100}, {7, MRV_SPELL_COST_RUNE, 0, 7},
        {100, MRV_SPELL_COST_LEARN, 1, 100}, {7, MRV_SPELL_COST_CAST, 2, 7},    {0, MRV_SPELL_COST_LEARN, 0, 0},
        {1, MRV_SPELL_COST_LEARN, 0, 5},
    };
    for (const Case& c : cases)
    {
        MRVSPELL spell;
        spell.costs[c.kind][MRV_RESOURCE_STONE] = c.cost;
        EXPECT_EQ(GetSpellPrice(spell, MRV_RESOURCE_STONE, c.kind, c.lord), c.price)
            << c.cost << " kind " << c.kind << " lord " << c.lord;
        // One past the last resource is out of range and must give a price of 0.
        EXPECT_EQ(GetSpellPrice(spell, MRV_RESOURCE_COUNT, c.kind, c.lord), 0);
    }
}

TEST_F(TradeScreens, OneSpellIsLearntATurn)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 1000);
    const MRVSPELL& a = AddSpell("spell_a", 1, 100, 10, 10);
    const MRVSPELL& b = AddSpell("spell_b", 1, 100, 10, 10);
    const char* text = "";
    EXPECT_TRUE(GMMRV_SPELL_CAST_INTERFACE::CanLearnSpell(&a, text));
    // Learning marks the spell and uses up the turn: the same spell is now refused as known, and
    // the other because one was already learnt this turn.
    SFSpellStudent(&a, side);
    EXPECT_TRUE(IsSpellLearnt(&a));
    EXPECT_FALSE(GMMRV_SPELL_CAST_INTERFACE::CanLearnSpell(&a, text));
    EXPECT_STREQ(text, "Msg_SpellAlreadyLearnt");
    EXPECT_FALSE(GMMRV_SPELL_CAST_INTERFACE::CanLearnSpell(&b, text));
    EXPECT_STREQ(text, "Msg_SpellTooMuch");
    core->turnNumber = 4;
    EXPECT_TRUE(GMMRV_SPELL_CAST_INTERFACE::CanLearnSpell(&b, text));
    // The learning cost of 100 comes to 70 for this side, so 69 is one short.
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 69);
    EXPECT_FALSE(GMMRV_SPELL_CAST_INTERFACE::CanLearnSpell(&b, text));
    EXPECT_STREQ(text, "Msg_NoRes");
    // A null spell is refused with an empty text, so the message of the previous call does not
    // linger.
    EXPECT_FALSE(GMMRV_SPELL_CAST_INTERFACE::CanLearnSpell(nullptr, text));
    EXPECT_STREQ(text, "");
}

TEST_F(TradeScreens, CastLimitsPerTurnByLord)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 1000);
    const MRVSPELL& spell = AddSpell("spell_a", 1, 10, 10, 10);
    side->spells[0].learned = 1;
    struct Case
    {
        int32_t lord, allowed;
        const char* refusal;
    };
    // Lord 0 may cast twice a turn and the others once, and each limit has its own message.
    for (const Case& c : {Case{0, 2, "Msg_CastTooMuch2"}, Case{1, 1, "Msg_CastTooMuch"}, Case{2, 1, "Msg_CastTooMuch"}})
    {
        side->lordType = c.lord;
        side->lastSpellCastTurn = -1;
        side->castsInTurn = 0;
        // The second turn shows that the limit belongs to the turn: the count left over from turn
        // 3 does not block turn 4, because the last cast turn no longer matches.
        for (int32_t turn : {3, 4})
        {
            core->turnNumber = turn;
            const char* text = "";
            for (int32_t cast = 0; cast < c.allowed; ++cast)
            {
                ASSERT_TRUE(GMMRV_SPELL_CAST_INTERFACE::CanCastSpell(&spell, text)) << c.lord << " cast " << cast;
                // What the world map's cast records.
                side->castsInTurn = side->lastSpellCastTurn == turn ? side->castsInTurn + 1 : 1;
                side->lastSpellCastTurn = turn;
            }
            EXPECT_FALSE(GMMRV_SPELL_CAST_INTERFACE::CanCastSpell(&spell, text));
            EXPECT_STREQ(text, c.refusal) << "lord " << c.lord;
        }
    }
    // The turn's casts are used up at this point as well, so the text also shows that the learnt
    // check comes before the limit.
    side->spells[0].learned = 0;
    const char* text = "";
    EXPECT_FALSE(GMMRV_SPELL_CAST_INTERFACE::CanCastSpell(&spell, text));
    EXPECT_STREQ(text, "Msg_SpellNotLearnt");
}

TEST_F(TradeScreens, RuneRefusalsComeInTheirOrder)
{
    const MRVSPELL& norune = AddSpell("spell_norune", 1, 10, 10, 10, "no_such_rune");
    const MRVSPELL& spell = AddSpell("spell_a", 1, 10, 10, 50);
    struct Step
    {
        const MRVSPELL* spell;
        bool selected;
        bool learnt;
        int32_t gold;
        const char* text;
    };
    // Each refusal is tested while later ones would apply too, which fixes the order: no rune, no
    // unit selected, not learnt, not enough resources. The second row fails on all four and still
    // reports the rune. Runes have no discount, so 49 is one short of 50.
    const Step steps[] = {
        {&norune, true, true, 1000, "Msg_SpellNoRune"},
        {&norune, false, false, 0, "Msg_SpellNoRune"},
        {&spell, false, false, 0, "Msg_RuneCantBuy"},
        {&spell, true, false, 0, "Msg_SpellNotLearnt"},
        {&spell, true, true, 49, "Msg_NoRes"},
        {&spell, true, true, 50, ""},
    };
    for (const Step& step : steps)
    {
        core->activeUnit = step.selected ? first->id : ZPUID();
        core->worldScene.SetActiveUnit(core->activeUnit);
        side->spells[0].learned = side->spells[1].learned = step.learnt ? 1 : 0;
        side->SetResourceAmount(MRV_RESOURCE_GOLD, step.gold);
        // Starts with a text that is none of the expected ones, so the accepted last step proves
        // that the text is cleared.
        const char* text = "x";
        EXPECT_EQ(GMMRV_SPELL_CAST_INTERFACE::CanBuyRune(step.spell, text), *step.text == 0) << step.text;
        EXPECT_STREQ(text, step.text);
    }
}

TEST_F(TradeScreens, AZeroPriceIsNeverMissing)
{
    MRVSPELL& spell = AddSpell("spell_a", 1, 0, 0, 0);
    // Learning costs 5 death mana and nothing else. The discounted 3.5 is rounded up to 5 again,
    // so exactly 5 is enough below.
    spell.costs[MRV_SPELL_COST_LEARN][MRV_RESOURCE_DEATH_MANA] = 5;
    for (int32_t k = 0; k < MRV_RESOURCE_COUNT; ++k)
        side->SetResourceAmount(k, 0);
    // The result has one bit per resource that falls short. The side owns nothing, yet the
    // resources priced at 0 set no bit.
    EXPECT_EQ(GetMissingSpellResources(MRV_SPELL_COST_LEARN, &spell), 1u << MRV_RESOURCE_DEATH_MANA);
    EXPECT_EQ(GetMissingSpellResources(MRV_SPELL_COST_CAST, &spell), 0u);
    side->SetResourceAmount(MRV_RESOURCE_DEATH_MANA, 5);
    EXPECT_EQ(GetMissingSpellResources(MRV_SPELL_COST_LEARN, &spell), 0u);
}

// --- Spell book ---

TEST_F(TradeScreens, TheBookLearnsAndCastsALevelOneSpellOnceATurn)
{
    // Lord 1 pays full price and may cast once a turn, so learning takes 60 of the 100 gold and
    // leaves 40.
    side->lordType = 1;
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 100);
    AddSpell("spell_a", 1, 60, 20, 10);
    ASSERT_TRUE(core->ShowInterface("SpellCastInterface", true));
    GMMRV_SPELL_CAST_INTERFACE* book = GetSpellCastScreen();
    ASSERT_TRUE(book->isOpen);
    EXPECT_EQ(book->level, 1);
    EXPECT_TRUE(Shown(book->bookWindows, 1016)) << "learn";
    EXPECT_FALSE(Shown(book->bookWindows, 1006)) << "cast";
    Click(book->bookWindows, 1016);
    EXPECT_EQ(side->spells[0].learned, 1);
    EXPECT_EQ(side->lastSpellLearnTurn, 3);
    EXPECT_EQ(Gold(), 40);
    EXPECT_EQ(Text(book->resourceWindows, 1100), "40");
    EXPECT_TRUE(Shown(book->bookWindows, 1006)) << "cast after learning";
    Click(book->bookWindows, 1006);
    EXPECT_FALSE(book->isOpen) << "the book closes for the targeting";
    // The world map's cast settles the turn's count.
    side->lastSpellCastTurn = 3;
    side->castsInTurn = 1;
    ASSERT_TRUE(core->ShowInterface("SpellCastInterface", true));
    Click(book->bookWindows, 1006);
    EXPECT_TRUE(book->isOpen);
    EXPECT_EQ(BoxText(), "Only one spell can be cast each turn.");
}

TEST_F(TradeScreens, BookPagesOfFiveAndSixSpells)
{
    // A page has five rows, so five spells fill it without a next-page button and the sixth brings
    // up a second page.
    for (int32_t count : {5, 6})
    {
        // The database and the side's list are cleared together, because AddSpell appends to both.
        spells.Clear();
        side->spells.RemoveAll();
        for (int32_t i = 0; i < count; ++i)
            AddSpell(("spell_" + std::to_string(i)).c_str(), 2, 10, 10, 10);
        // Knowing one level 2 spell makes the book open at level 2, where all the spells of this
        // test are.
        side->spells[0].learned = 1;
        ASSERT_TRUE(core->ShowInterface("SpellCastInterface", true));
        GMMRV_SPELL_CAST_INTERFACE* book = GetSpellCastScreen();
        EXPECT_EQ(book->level, 2) << "the highest level the side knows";
        EXPECT_EQ(Shown(book->bookWindows, 1014), count > 5) << count;
        EXPECT_FALSE(Shown(book->bookWindows, 1013));
        // Row controls are numbered in steps of 10000, so 100016 belongs to row 0 and 110016 to
        // row 1.
        for (int32_t r = 0; r < 5; ++r)
            EXPECT_TRUE(Shown(book->rowWindows, 100016 + 10000 * r)) << count << " row " << r;
        if (count == 6)
        {
            Click(book->bookWindows, 1014);
            // The offset counts spells and not pages: the second page starts at index 5 and shows
            // the sixth spell in its first row.
            EXPECT_EQ(book->pageOffset, 5);
            EXPECT_TRUE(Shown(book->rowWindows, 100016));
            EXPECT_EQ(Text(book->rowWindows, 100001), "spell_5");
            for (int32_t r = 1; r < 5; ++r)
                EXPECT_FALSE(Shown(book->rowWindows, 100016 + 10000 * r)) << "row " << r;
            EXPECT_TRUE(Shown(book->bookWindows, 1013));
            EXPECT_FALSE(Shown(book->bookWindows, 1014));
        }
        book->Close();
    }
}

TEST_F(TradeScreens, LearningOnPageTwoKeepsThePageAndTheSpell)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 100);
    for (int32_t i = 0; i < 7; ++i)
        AddSpell(("spell_" + std::to_string(i)).c_str(), 1, 10, 10, 10);
    ASSERT_TRUE(core->ShowInterface("SpellCastInterface", true));
    GMMRV_SPELL_CAST_INTERFACE* book = GetSpellCastScreen();
    Click(book->bookWindows, 1014);
    Click(book->rowWindows, 100016 + 10000);
    // The selection is an index into the whole list: offset 5 plus row 1 gives 6. It still fits
    // after learning, when the book refreshes.
    ASSERT_EQ(book->selected, 6);
    Click(book->bookWindows, 1016);
    EXPECT_EQ(side->spells[6].learned, 1);
    EXPECT_EQ(book->pageOffset, 5);
    EXPECT_EQ(book->selected, 6);
    EXPECT_TRUE(Shown(book->bookWindows, 1006));
    EXPECT_FALSE(Shown(book->bookWindows, 1016));
}

TEST_F(TradeScreens, RunesModeShowsAMissingRuneAndBuysALearntOne)
{
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 100);
    AddSpell("spell_norune", 1, 10, 10, 30, "no_such_rune");
    AddSpell("spell_a", 1, 10, 10, 30);
    side->spells[1].learned = 1;
    // The second unit is selected because a bought rune goes to the selected unit; the shop
    // helpers use the first one.
    core->activeUnit = second->id;
    core->worldScene.SetActiveUnit(second->id);
    ASSERT_TRUE(core->ShowInterface("SpellCastInterface", true));
    GMMRV_SPELL_CAST_INTERFACE* book = GetSpellCastScreen();
    core->Tell(SpellCastSetMode{1});
    EXPECT_EQ(book->mode, 1);
    // A spell whose rune item is not in the database keeps its row but shows no price, so the next
    // spell stays in row 1.
    EXPECT_EQ(Text(book->rowWindows, 100001), "No rune");
    EXPECT_FALSE(Shown(book->rowWindows, 100003)) << "no price";
    EXPECT_EQ(Text(book->rowWindows, 110001), "rune_a");
    EXPECT_EQ(Text(book->rowWindows, 110003), "30");
    Click(book->rowWindows, 110016);
    Click(book->bookWindows, 1020);
    EXPECT_EQ(Carried(*second, "rune_a"), 1);
    EXPECT_EQ(Gold(), 70);
    EXPECT_EQ(BoxText(), "The rune has been given to the selected unit.");
    core->Screens().CloseInterface("MessageBoxInterface");
    // One below the rune's price of 30. The price is checked before anything is handed over, so
    // neither the inventory nor the gold changes.
    side->SetResourceAmount(MRV_RESOURCE_GOLD, 29);
    Click(book->bookWindows, 1020);
    EXPECT_EQ(Carried(*second, "rune_a"), 1) << "refused before the rune is given";
    EXPECT_EQ(Gold(), 29);
}

// --- Trades ---

TEST_F(TradeScreens, FivePotionsGoOneADrop)
{
    ASSERT_TRUE(first->AddItem("potion", 5, nullptr));
    ASSERT_TRUE(core->World().OpenTradeItems(first->id, second->id));
    GMMRV_TRADE_ITEMS_INTERFACE* trade = GetTradeItemsScreen();
    ASSERT_TRUE(trade->isOpen);
    for (int32_t drop = 1; drop <= 5; ++drop)
    {
        // The arguments are the giving panel, the receiving panel and the item. Each drop moves
        // one piece out of the stack of five.
        EXPECT_TRUE(trade->TransferItem(0, 1, Item("potion")));
        EXPECT_EQ(Carried(*first, "potion"), 5 - drop);
        EXPECT_EQ(Carried(*second, "potion"), drop);
    }
    // The entry is removed with its last piece and does not stay behind with a count of 0, so a
    // sixth transfer finds nothing to move.
    EXPECT_EQ(first->inventory.GetCount(), 0u) << "the giver's entry is gone";
    EXPECT_FALSE(trade->TransferItem(0, 1, Item("potion")));
    EXPECT_EQ(Carried(*second, "potion"), 5);
}

TEST_F(TradeScreens, TheFilterShowsOneCategoryInBothPanelsAndAllAgain)
{
    for (const char* id : {"sword", "potion", "gem"})
        ASSERT_TRUE(first->AddItem(id, 1, nullptr));
    for (const char* id : {"elixir", "rune_a"})
        ASSERT_TRUE(second->AddItem(id, 1, nullptr));
    ASSERT_TRUE(core->World().OpenTradeItems(first->id, second->id));
    GMMRV_TRADE_ITEMS_INTERFACE* trade = GetTradeItemsScreen();
    EXPECT_EQ(trade->itemPanels[0].count, 3u);
    EXPECT_EQ(trade->itemPanels[1].count, 2u);
    Click(trade->layoutWindows, 5009);
    // One mask filters both panels: the potion remains on the left side's panel 0 and the elixir
    // on panel 1.
    EXPECT_EQ(trade->categoryFilter.mask, 1 << 1);
    EXPECT_EQ(trade->itemPanels[0].count, 1u);
    EXPECT_EQ(trade->itemPanels[1].count, 1u);
    // The button flips back up under the second click.
    const ZPUID potions = Window(trade->layoutWindows, 5009);
    gui.SendMessage(&potions, 4002, 0, 0);
    Click(trade->layoutWindows, 5009);
    // Clicking the active category again clears the filter; -1 lets every category through.
    EXPECT_EQ(trade->categoryFilter.mask, -1);
    EXPECT_EQ(trade->itemPanels[0].count, 3u);
}

TEST_F(TradeScreens, InventoriesAreSortedByTypeThenName)
{
    for (const char* id : {"gem", "potion", "sword", "elixir", "rune_a"})
        ASSERT_TRUE(first->AddItem(id, 1, nullptr));
    ASSERT_TRUE(core->World().OpenTradeItems(first->id, second->id));
    std::vector<std::string> order;
    for (const ZPUID& entryId : first->inventory)
        order.push_back(items.ItemAt(uint32_t(MRVUNITITEM::FromId(entryId)->profile))->id.GetText());
    // Opening the exchange reorders the unit's own inventory and not just the view. Types run 0,
    // 9, 9, 10, 11, and the two items of type 9 are put in order by name, elixir before potion.
    EXPECT_EQ(order, (std::vector<std::string>{"sword", "elixir", "potion", "rune_a", "gem"}));
}

TEST_F(TradeScreens, APartyMemberChangesLeaderAndBack)
{
    MRVUNIT* member = Make("Member");
    ASSERT_TRUE(first->AddPartyMember(member));
    ASSERT_TRUE(core->World().OpenTradeItems(first->id, second->id));
    Click(GetTradeItemsScreen()->layoutWindows, 4451);
    GMMRV_TRADE_UNITS_INTERFACE* trade = GetTradeUnitsScreen();
    ASSERT_TRUE(trade->isOpen);
    EXPECT_FALSE(GetTradeItemsScreen()->isOpen);
    EXPECT_FALSE(trade->partyPanels[0].mirror);
    EXPECT_TRUE(trade->partyPanels[1].mirror);
    ASSERT_EQ(trade->traders[0], first->id);
    // The second leader cannot lead the member: both parties stay.
    EXPECT_FALSE(trade->MoveBetweenPanels(member->id, 0, 1, nullptr));
    EXPECT_EQ(BoxText(), "The leader's leadership is too low for this party.");
    core->Screens().CloseInterface("MessageBoxInterface");
    EXPECT_TRUE(first->IsInParty(member->id));
    EXPECT_FALSE(second->IsInParty(member->id));
    // All units here share this description, so the member now costs no leadership and fits into
    // either party.
    walkerDesc->leadership_cost = 0;
    ASSERT_TRUE(trade->MoveBetweenPanels(member->id, 0, 1, nullptr)) << BoxText();
    EXPECT_TRUE(second->IsInParty(member->id));
    EXPECT_FALSE(first->IsInParty(member->id));
    ASSERT_TRUE(trade->MoveBetweenPanels(member->id, 1, 0, nullptr));
    EXPECT_TRUE(first->IsInParty(member->id));
    // Panel 1 is mirrored: a drop on its visually left column lands in the
    // party's column 1.
    PartyGridPos cell;
    cell.grid = trade->partyPanels[1].partyGrid;
    cell.column = 0;
    cell.row = 2;
    const PartySlot slot = trade->partyPanels[1].CellToSlot(cell);
    EXPECT_EQ(slot.column, 1);
    EXPECT_EQ(slot.row, 2);
    // Passing a slot asks for that exact place, where the earlier calls passed null and left the
    // choice to the panel.
    ASSERT_TRUE(trade->MoveBetweenPanels(member->id, 0, 1, &slot));
    // Slots are numbered row by row with two columns each: column 1 in row 2 is 1 + 2 * 2 = 5.
    EXPECT_EQ(trade->partyPanels[1].party.FindSlotOf(member->id), 1 + 2 * 2);
    Click(trade->layoutWindows, 4340);
    EXPECT_TRUE(GetTradeItemsScreen()->isOpen);
    // Going back to the item exchange keeps the same two traders.
    EXPECT_EQ(GetTradeItemsScreen()->traders[1], second->id);
}

} // namespace
