// "zptool screens price": the shop's and the spell book's prices on their
// own; and the verbs of "screens run" for the shop and the spell book:
// shop OBJECT UNIT, shopview, learn SPELL, spells.
#include "zptool.h"
#include "zptool_screens_trade.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVShop.h"
#include "game/screens/gmMRVSpellCast.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSpellDatabase.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <strings.h>

namespace {

// "--name N" pairs after the first word; false for anything else.
bool ReadPriceOptions(const ZpToolArgs& args, size_t from, std::vector<std::pair<std::string, int32_t*>> options)
{
    // Words are taken in pairs, so a name with no value after it matches nothing and the whole
    // command is refused. With no words left the loop does not run, the result is true and the
    // caller's defaults stand.
    for (size_t i = from; i < args.size(); i += 2)
    {
        bool known = false;
        for (auto& [name, value] : options)
            if (args[i] == name && i + 1 < args.size())
            {
                // The lower bound leaves out INT32_MIN, whose negation does not fit in an int32_t.
                if (!ToolParseInt(args[i + 1], INT32_MIN + 1, INT32_MAX, *value))
                    return false;
                known = true;
            }
        if (!known)
            return false;
    }
    return true;
}

// The unit id is tried first, so it wins when a name would fit both lookups.
MRVUNIT* TradeUnitNamed(GMMRVCORE& core, const std::string& name)
{
    if (MRVUNIT* unit = MRVUNIT::FindByUnitId(name.c_str()))
        return unit;
    return core.worldScene.FindUnitByUnicName(name.c_str());
}

// Learning goes through the spell book screen: open it, fill the spell's level, turn to its page,
// select its row, learn. The returned text is an error. A spell that LearnSelected turns down is
// no error and prints 0.
std::string LearnVerb(GMMRVCORE& core, const std::string& name)
{
    const gmMRVSpellDatabase* spells = SpellBookDatabase();
    const MRVSPELL* spell = spells ? spells->FindSpell(name.c_str()) : nullptr;
    if (!spell)
        return "no spell " + name;
    GMMRV_SPELL_CAST_INTERFACE* book = GetSpellCastScreen();
    if (!book->isOpen)
        core.ShowInterface("SpellCastInterface", true);
    // isOpen is read again because asking for the screen does not prove that it opened.
    if (!book->isOpen)
        return "the spell book does not open";
    book->FillLevel(spell->level);
    for (uint32_t i = 0; i < book->list.GetCount(); ++i)
        if (book->list[i] == spell)
        {
            // FillPage takes the index of a page's first entry, with five entries to a page: entry
            // 7 gives 7 / 5 * 5 = 5. The row is relative to pageOffset, so it is worked out after
            // the page is filled.
            book->FillPage(int32_t(i) / 5 * 5);
            book->SelectRow(int32_t(i) - book->pageOffset);
            std::printf("learn %s %d\n", name.c_str(), book->LearnSelected() ? 1 : 0);
            return "";
        }
    return "the side's list has no " + name;
}

// A screen's name by its id, "-" for none.
const char* ScreenNameOf(const ZPUID& id)
{
    // The null test in the loop condition ends the walk at once for a null id, so a screen whose
    // own id is null cannot match it.
    for (const GMMRV_INTERFACE* screen = GMMRV_INTERFACE::GetFirst(); screen && !id.IsNull(); screen = screen->GetNext())
        if (screen->id == id)
            return screen->GetName().GetText();
    return "-";
}

void PrintShopView(GMMRVCORE& core)
{
    const GMMRV_SHOP2_INTERFACE* shop = GetShopScreen();
    ZPUID townId;
    const MRVTOWN* town = core.GetOpenTownId(townId) ? MRVTOWN::FromId(townId) : nullptr;
    const MRVUNIT* buyer = MRVUNIT::FromId(shop->buyer);
    const char* returnScreen = shop->returnScreen.GetText();
    // Without the null test on the screen's shop, a town with no shop would equal a screen with no
    // shop, and town would print 1.
    std::printf("shopview open %d type %d town %d buyer %s caller %s return %s\n", int(shop->isOpen),
                int(shop->shopType), int(town && !shop->shop.IsNull() && town->shop == shop->shop),
                buyer ? buyer->unitId.GetText() : "-", ScreenNameOf(shop->caller),
                returnScreen && *returnScreen ? returnScreen : "-");
}

} // namespace

int ScreensTradePriceCommand(const ZpToolArgs& args)
{
    if (args.size() < 2)
        return ToolUsage("screens");
    const std::string& kind = args[1];
    // The -1 defaults mark options that must be given; the tests for >= 0 below refuse a missing
    // value and a negative one alike. The discount may be left out and then counts as 0.
    int32_t goldCost = -1, discount = 0, cost = -1, lord = -1, costKind = -1;
    int32_t price = 0;
    if (kind == "buy" && ReadPriceOptions(args, 2, {{"--gold-cost", &goldCost}, {"--discount", &discount}}) &&
        goldCost >= 0)
        price = ShopBuyPrice(goldCost, discount);
    else if (kind == "sell" && ReadPriceOptions(args, 2, {{"--gold-cost", &goldCost}}) && goldCost >= 0)
        price = ShopSellPrice(goldCost);
    else if (kind == "spell" &&
             ReadPriceOptions(args, 2, {{"--cost", &cost}, {"--lord", &lord}, {"--kind", &costKind}}) && cost >= 0 &&
             lord >= 0 && costKind >= 0 && costKind <= 2)
    {
        // Only the gold cost of the chosen kind is filled in. The range test on costKind has to
        // come first, since it indexes costs here.
        MRVSPELL spell;
        spell.costs[costKind][MRV_RESOURCE_GOLD] = cost;
        price = GetSpellPrice(spell, MRV_RESOURCE_GOLD, costKind, lord);
    }
    else
        return ToolUsage("screens");
    std::printf("cost %d\n", int(price));
    return 0;
}

bool ScreensTradeVerb(GMMRVCORE& core, const std::vector<std::string>& w, std::string& error)
{
    const std::string& verb = w[0];
    const size_t n = w.size() - 1;
    error.clear();
    if (verb == "shop" && n == 2)
    {
        // The cast gives null for an unknown name and for an object that is not a shop, so both
        // are reported as "no shop".
        auto* shop = dynamic_cast<MRVAC_SHOP*>(core.worldScene.FindMapObjectByName(w[1].c_str()));
        MRVUNIT* unit = TradeUnitNamed(core, w[2]);
        if (!shop)
            error = "no shop " + w[1];
        else if (!unit)
            error = "no unit " + w[2];
        else
        {
            GetShopScreen()->SetShop(shop->GetId(), shop->shopType);
            GetShopScreen()->SetBuyer(unit);
        }
        return true;
    }
    if (verb == "shopview" && n == 0)
    {
        PrintShopView(core);
        return true;
    }
    if (verb == "learn" && n == 1)
    {
        error = LearnVerb(core, w[1]);
        return true;
    }
    if (verb == "spells" && n == 0)
    {
        MRV_PLAYSIDE* side = core.GetPlayerPlayside();
        if (!side)
            error = "no player side";
        else
            for (const MRVSIDESPELL& entry : side->spells)
                std::printf("spell %s learnt %d\n", entry.id.GetText(), int(entry.learned != 0));
        return true;
    }
    // A known verb with the wrong number of words also ends here and counts as not taken.
    return false;
}
