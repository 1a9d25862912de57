/*
 * Tops a unit up to three healing and three revival potions. Pay works out both counts, keeps them
 * in healPotions and revivePotions and reserves the total; TakeEffect later hands over those
 * stored counts without counting again.
 */
#include "game/ai/gmMRVLogicClasses.h"
#include "game/ai/gmMRVPurchaseTasks.h"

#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/zp_unit_game.h"

namespace {
const LogicNodeClassRecordOf<MRVLOGICNODE_RESUPLY> s_resuplyRegistrar("MRVLOGICNODE_RESUPLY", LOGIC_RANK_RESUPLY);

// How many of the item the unit carries, over all its stacks.
int32_t CountCarried(const MRVUNIT& unit, const char* itemName)
{
    int32_t carried = 0;
    for (const ZPUID& entry : unit.inventory)
        if (const MRVUNITITEM* item = MRVUNITITEM::FromId(entry))
            if (item->name.EqualNoCase(itemName))
                carried += item->count;
    return carried;
}

// Three of a potion less those carried, with their price; 0 for a potion
// the game does not know.
int32_t PotionsToBuy(MRVUNIT& unit, const char* potion, int64_t& price)
{
    UnitGame* game = GetUnitGame();
    // The game's item database comes first; the unit's own is the fallback.
    const gmMRVItemDatabase* items = game && game->GetItems() ? game->GetItems() : unit.items;
    const MRVITEM* item = items ? items->FindItem(potion) : nullptr;
    if (!item)
        return 0;
    // A unit carrying 1 gets 2 more; one carrying 5 would give -2, which is raised to 0 so it
    // never lowers the price.
    int32_t count = 3 - CountCarried(unit, potion);
    if (count < 0)
        count = 0;
    // Refreshes the stats first, as the discount on the next line is read from them.
    unit.UpdateStats();
    // Adds to the caller's sum, so both potion kinds end up in one total.
    price += int64_t(item->GetBuyPrice(MRVSTATS::GetDiscount(unit.stats))) * count;
    return count;
}
} // namespace

bool MRVLOGICNODE_RESUPLY::Pay(MRVUNIT& unit)
{
    int64_t total = 0;
    healPotions = PotionsToBuy(unit, healPotionName.GetText(), total);
    revivePotions = PotionsToBuy(unit, revivePotionName.GetText(), total);
    const MRV_PLAYSIDE* side = GetLogicActingSide();
    const int32_t gold = side ? side->GetResource("gold") : 0;
    // All or nothing: a total of 250 against 200 gold buys no potions at all. Passing this test
    // also means the total fits the 32-bit price below.
    if ((healPotions == 0 && revivePotions == 0) || total > gold)
        return false;
    price = int32_t(total);
    return price <= 0 || ReserveGold(price);
}

void MRVLOGICNODE_RESUPLY::TakeEffect(MRVUNIT& unit)
{
    if (healPotions > 0 && unit.AddItem(healPotionName.GetText(), healPotions, nullptr))
        MarkLogicObjectChanged(unit.id);
    if (revivePotions > 0 && unit.AddItem(revivePotionName.GetText(), revivePotions, nullptr))
        MarkLogicObjectChanged(unit.id);
}
