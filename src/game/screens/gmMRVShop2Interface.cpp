// The shop screen ("Shop2Interface").

#include "game/screens/gmMRVShop.h"

#include "base/crt_rand.h"
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVItemInfo.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "game/units/zp_screen_notices.h"
#include "graphics/zp_graphics.h"
#include "gui/zp_wndfield.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"

#include <Headers/igui.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kShopLayout = "System\\MRVShop2Interface.rs";
constexpr const char* kMerchantEquipment = "Resources\\Interface\\Icons\\Merchants\\icon_merchants_equipment.t";

// Control ids that must match the layout. Filter buttons are addressed as kShopFilterFirst + i,
// which leaves room for five, 17005 to 17009, before the gold text.
enum : int32_t
{
    kShopRoot = 17000,
    kShopClose = 17001,
    kShopTitle2 = 17002,
    kShopFilterFirst = 17005,
    kShopGold = 17010,
    kShopBuyerPicture = 17011,
    kShopBuyerName = 17012,
    kShopMerchantIcon = 17013,
    kShopTitle = 17014,
    kShopGoodsScroll = 17015,
    kShopUnitScroll = 17016,
    kShopUnitGrid = 17020,
    kShopGoodsGrid = 17021,
};

// Grid notifications of the shop's grids.
constexpr int32_t kShopCellActivated = 0;
// Asks for the item's information window; it starts no trade.
constexpr int32_t kShopCellInfo = 2;
// A picture of the other grid dropped onto a cell (5) or beside the cells (8).
constexpr int32_t kShopCellPlaced = 5;
constexpr int32_t kShopCellDropped = 8;
// LockGrids sends this and kGridAcceptInput together with opposite values.
constexpr uint32_t kGridLock = 10327;
constexpr uint32_t kGridAcceptInput = 131;
// The limit itself still counts as a real number: 9999 is limited, 10000 is shown as unlimited.
constexpr int32_t kUnlimitedAbove = 9999;
// The effect a thief caught in the act gets (shown, not for the party).
constexpr const char* kStealFailedEffect = "shop_steal_failed";
constexpr int32_t kUnlimitedCell = 1000000;
constexpr int32_t kMaxStealChance = 50;

// Title and merchant icon for one shop type. The plain title is passed to TranslateText along with
// the id.
struct ShopHeader
{
    const char* titleId;
    const char* title;
    const char* icon;
};

// Indexed by shop type minus one, so type 2 gives the alchemist. Open accepts types 1 to 7 only; a
// new type needs an entry here and a wider range there.
constexpr ShopHeader kShopHeaders[7] = {
    {"Str_HLShop", "Shop", kMerchantEquipment},
    {"Str_HLAlchemist", "Alchemist", "Resources\\Interface\\Icons\\Merchants\\icon_merchants_alchemist.t"},
    {"Str_HLEquipment", "Equipment", kMerchantEquipment},
    {"Str_HLSpells", "Spells", "Resources\\Interface\\Icons\\Merchants\\icon_merchants_spells.t"},
    {"Str_HLTrainer", "Trainer", "Resources\\Interface\\Icons\\Merchants\\icon_merchants_trainer.t"},
    {"Str_HLMercenary", "Mercenary", "Resources\\Interface\\Icons\\Merchants\\icon_merchants_mercenary.t"},
    {"Str_HLMagicItem", "Magic Items", kMerchantEquipment},
};

// The single instance that GetShopScreen hands out. It precedes its registration so that it is
// constructed first.
GMMRV_SHOP2_INTERFACE s_shop2InterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_shop2InterfaceScreenName(s_shop2InterfaceScreen, "Shop2Interface");

// Null when there is no core, so callers test the database before each lookup.
const gmMRVItemDatabase* ShopItems()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    return core ? core->GetItems() : nullptr;
}

// Lets Open write to controls that the layout may lack: an empty window id is skipped, and a null
// text becomes an empty one.
void ShopText(const ZPUID& window, const char* text)
{
    if (g_gui && !window.IsNull())
        g_gui->SetText(&window, text ? text : "");
}

// The goods entry of that item still on offer (a count other than 0).
const MRVSHOPSTOCK* OfferOf(const MRVAC_SHOP& shop, const MRVITEM& item)
{
    // Names match without regard to case. A count of -1 passes as unlimited, while 0 means sold
    // out. The result points into the shop's stock, so callers read what they need before changing
    // that stock.
    for (const MRVSHOPSTOCK& entry : shop.stock)
        if (entry.name.EqualNoCase(item.id.GetText()) && entry.count != 0)
            return &entry;
    return nullptr;
}

} // namespace

int32_t ShopSellPrice(int32_t goldCost)
{
    return ItemSellPrice(goldCost);
}

// Uses a temporary item with nothing but its cost set, so the price comes from the same
// GetBuyPrice that BuyQuery calls.
int32_t ShopBuyPrice(int32_t goldCost, int32_t discount)
{
    MRVITEM item;
    item.gold_cost = goldCost;
    return item.GetBuyPrice(discount);
}

int32_t ShopShownCount(int32_t count)
{
    return count == -1 || count > kUnlimitedAbove ? -1 : count;
}

// Walks the stock once, remembering the last known category and whether two neighbours ever
// differed.
int32_t ShopCategoryMask(const MRVAC_SHOP& shop)
{
    const gmMRVItemDatabase* items = ShopItems();
    int32_t category = -1;
    bool mixed = false;
    for (const MRVSHOPSTOCK& entry : shop.stock)
    {
        const MRVITEM* item = items ? items->FindItem(entry.name.GetText()) : nullptr;
        if (!item)
        {
            LogWarning("shop item was not found in items database : %s\n", entry.name.GetText());
            continue;
        }
        const int32_t each = ItemFilter::GetCategory(item->type);
        // Once set, mixed stays set, so categories 2, 3, 3 still count as mixed although the last
        // two agree.
        mixed = mixed || (category >= 0 && each != category);
        category = each;
    }
    // Goods all of category 2 give 1 << 2 = 4. Mixed goods, or none that are known, give -1, which
    // has every bit set and so lets every category through.
    return category < 0 || mixed ? -1 : int32_t(1u << category);
}

int32_t ShopStealRoll(int32_t randValue)
{
    // Random values from 0 to 32767 map to 0 to 100: 16384 gives 50 and 32767 gives 100. The
    // largest product, 3309467, fits easily in 32 bits.
    return randValue * 101 / 32768;
}

// Equality counts as success. With the chance capped at 50, a roll of 50 still succeeds and 51
// fails, whatever the unit's critical chance; a chance of 0 succeeds on a roll of 0.
bool ShopStealSucceeds(int32_t critChance, int32_t roll)
{
    const int32_t chance = critChance > kMaxStealChance ? kMaxStealChance : critChance;
    return !(chance < roll);
}

GMMRV_SHOP2_INTERFACE* GetShopScreen()
{
    return &s_shop2InterfaceScreen;
}

// Keeps only the id; GetShop looks the object up again on each use. Must be called before Open,
// which reads the shop, its type and the buyer.
void GMMRV_SHOP2_INTERFACE::SetShop(const ZPUID& shopId, int32_t type)
{
    shop = shopId;
    shopType = type;
}

void GMMRV_SHOP2_INTERFACE::SetBuyer(const MRVUNIT* unit)
{
    buyer = unit ? unit->id : ZPUID();
}

// Hands over shop and leader before opening, because Open refuses to run without them.
bool OpenTownShop(GMMRVCORE& core, const MRVTOWN& town, const ZPUID& callerScreen)
{
    GMMRV_SHOP2_INTERFACE* screen = GetShopScreen();
    screen->caller = callerScreen;
    screen->SetShop(town.shop, MRV_SHOP_TOWN);
    screen->SetBuyer(town.GetLeader());
    // Success needs the screen's own flag as well as the opening call's result.
    const bool opened = core.Screens().OpenInterface("Shop2Interface", false) && screen->isOpen;
    screen->returnScreen = "TownUnitInterface";
    return opened;
}

// The cast gives null both for an id that finds no object and for an object that is not a shop, so
// one null test covers both.
MRVAC_SHOP* GMMRV_SHOP2_INTERFACE::GetShop() const
{
    return dynamic_cast<MRVAC_SHOP*>(GMMRVActionClass::FromId(shop));
}

// Searches this screen's own windows only. Without a gui the id comes back empty.
ZPUID GMMRV_SHOP2_INTERFACE::Control(int32_t controlId) const
{
    ZPUID out;
    if (g_gui)
        g_gui->FindById(&out, &windows, controlId);
    return out;
}

// The number given to the message boxes as their owner. OnGuiEvent compares it with the window of
// an answer to tell this shop's boxes from others.
int32_t GMMRV_SHOP2_INTERFACE::RootIndex() const
{
    return g_gui && !rootWindow.IsNull() ? g_gui->GetWindowIndex(&rootWindow) : 0;
}

// Reads the fields strictly in order, looking at each type before taking the value. Only the shop
// id is required; if no unit id follows, the buyer set earlier stays.
int32_t GMMRV_SHOP2_INTERFACE::OnMessage(MESSAGE& message)
{
    if (message.PeekType() != 'n')
        return 0;
    ZPUID shopId;
    message.GetUid(shopId);
    // A message without a type gives 0, for which Open shows an empty title and icon.
    const int32_t type = message.PeekType() == 'l' ? message.GetLong() : 0;
    SetShop(shopId, type);
    if (message.PeekType() == 'n')
    {
        ZPUID unitId;
        message.GetUid(unitId);
        SetBuyer(MRVUNIT::FromId(unitId));
    }
    return 1;
}

// Builds the screen for the shop and buyer set beforehand. Unlike a repeated request that reports
// success, opening an already open shop returns false.
bool GMMRV_SHOP2_INTERFACE::Open()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVAC_SHOP* merchant = GetShop();
    MRVUNIT* unit = MRVUNIT::FromId(buyer);
    if (isOpen || !core || !g_gui || !merchant || !unit)
        return false;
    Close();
    // Refreshes the stats first, so the flag tested next reflects the unit's present state.
    unit->UpdateStats();
    if (unit->stats.flags[MRV_FLAG_SHOPS_DISABLED])
    {
        core->Screens().ShowMessageBoxById("Msg_HLShop", "Msg_ShopsDisabled", 1, 0);
        return false;
    }
    // Saved here so that Close can put the same render parameters back.
    if (ZP_GRAPHICS* graphics = CoreGraphics())
        graphics->GetRenderParams(renderParams);
    core->SetCursor(0);
    windowList = &windows;
    // An empty layout counts as a failure too. Windows already created are destroyed here, since
    // Close does nothing until isOpen is set.
    if (!g_gui->LoadLayout(&windows, kShopLayout, commandHandler ? InventoryWindowCallback : nullptr, nullptr, 0) ||
        windows.GetCount() == 0)
    {
        DestroyWindows(windows);
        return false;
    }
    rootWindow = Control(kShopRoot);
    goldText = Control(kShopGold);
    // Needs goldText, which was looked up just before.
    RefreshGold();
    const ZPUID picture = Control(kShopBuyerPicture);
    if (!picture.IsNull() && unit->desc)
        g_gui->SendMessage(&picture, kWindowPicture, reinterpret_cast<intptr_t>(unit->desc->leader_icon.GetText()), 0);
    ShopText(Control(kShopBuyerName), unit->name.GetText());
    unitGrid.Init(Control(kShopUnitGrid));
    unitGrid.SetScrollbar(Control(kShopUnitScroll));
    goodsGrid.Init(Control(kShopGoodsGrid));
    goodsGrid.SetScrollbar(Control(kShopGoodsScroll));
    for (int32_t i = 0; i < ITEM_FILTER_BUTTONS; ++i)
        filter.SetButton(i, Control(kShopFilterFirst + i));
    // The filter starts on the merchant's own kind of goods, and this mask also narrows the unit's
    // items. It must be set before Refresh and FillGrids.
    filter.mask = ShopCategoryMask(*merchant);
    const bool known = shopType >= 1 && shopType <= 7;
    const ShopHeader* header = known ? &kShopHeaders[shopType - 1] : nullptr;
    const ZPUID icon = Control(kShopMerchantIcon);
    if (!icon.IsNull())
        g_gui->SendMessage(&icon, kWindowPicture, reinterpret_cast<intptr_t>(header ? header->icon : ""), 0);
    const char* title = header ? TranslateText(header->titleId, header->title) : "";
    ShopText(Control(kShopTitle), title);
    ShopText(Control(kShopTitle2), title);
    filter.Refresh();
    // Cleared before the grids are filled, because FillGrids takes one piece off the item of a
    // pending trade.
    pendingKind = SHOP_TRADE_NONE;
    pendingItem = ZPUID();
    FillGrids();
    isOpen = true;
    // Reached only when the screen has really opened. Close unlocks only an open screen, so the
    // lock and unlock calls stay paired.
    core->Screens().LockCameraControl();
    core->Sound().PlayGEISSound(15, 1.0f);
    return true;
}

// Unlocks the camera, destroys the windows and restores the render parameters. Shop, type and
// buyer keep their values. It can run in the middle of Answer, when a theft fails.
void GMMRV_SHOP2_INTERFACE::Close()
{
    if (!isOpen)
        return;
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Screens().UnlockCameraControl();
    if (windows.GetCount() > 0)
    {
        DestroyWindows(windows);
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->SetRenderParams(renderParams, true);
    }
    rootWindow = ZPUID();
    goldText = ZPUID();
    isOpen = false;
}

// Shows the gold of the buyer's side, or 0 when the buyer has none.
void GMMRV_SHOP2_INTERFACE::RefreshGold()
{
    const MRVUNIT* unit = MRVUNIT::FromId(buyer);
    const MRV_PLAYSIDE* side = unit ? unit->GetPlayside() : nullptr;
    if (g_gui && !goldText.IsNull())
        g_gui->SetTextInt(&goldText, side ? side->GetResourceAmount(MRV_RESOURCE_GOLD) : 0, 10);
}

// Rebuilds both grids from the stock and the inventory, leaving out unknown items and those the
// filter rejects. It is needed after each trade and each change of the filter mask.
void GMMRV_SHOP2_INTERFACE::FillGrids()
{
    const gmMRVItemDatabase* items = ShopItems();
    goodsGrid.Clear();
    if (const MRVAC_SHOP* merchant = GetShop())
        for (const MRVSHOPSTOCK& entry : merchant->stock)
        {
            const MRVITEM* item = items ? items->FindItem(entry.name.GetText()) : nullptr;
            if (!item || !filter.Accepts(item->type))
                continue;
            int32_t shown = ShopShownCount(entry.count);
            // If the grids are refilled while the question is open, the piece being traded already
            // counts as gone: 3 shows as 2. Testing for more than 0 keeps the unlimited -1 as it
            // is.
            if (pendingKind == SHOP_TRADE_BUY && pendingItem == item->uid && shown > 0)
                --shown;
            // The grid draws a count below 1 as an empty cell: unlimited
            // goods go in with a count too large for a label.
            goodsGrid.AddItem(item, shown < 0 ? kUnlimitedCell : shown, false);
        }
    goodsGrid.UpdateScrollbar();
    unitGrid.Clear();
    if (const MRVUNIT* unit = MRVUNIT::FromId(buyer))
        for (const ZPUID& entryId : unit->inventory)
        {
            const MRVUNITITEM* entry = MRVUNITITEM::FromId(entryId);
            // An inventory entry refers to its item by position in the database, and a negative
            // position means no known item.
            const MRVITEM* item = entry && entry->profile >= 0 && items ? items->ItemAt(uint32_t(entry->profile))
                                                                       : nullptr;
            if (!item || !filter.Accepts(item->type))
                continue;
            int32_t shown = entry->count;
            // The same preview for a sale: one piece fewer while the question is open.
            if (pendingKind == SHOP_TRADE_SELL && pendingItem == item->uid)
                --shown;
            unitGrid.AddItem(item, shown, false);
        }
    unitGrid.UpdateScrollbar();
}

// Freezes both grids while a question is open, so that no second trade can replace the pending
// one. The query methods lock and Answer unlocks.
void GMMRV_SHOP2_INTERFACE::LockGrids(bool locked)
{
    if (!g_gui)
        return;
    for (const InventoryGrid* grid : {&unitGrid, &goodsGrid})
        if (!grid->grid.IsNull())
        {
            g_gui->SendMessage(&grid->grid, kGridLock, locked ? 1 : 0, 0);
            g_gui->SendMessage(&grid->grid, kGridAcceptInput, locked ? 0 : 1, 0);
        }
}

// Records a purchase of one piece and asks the player. Nothing is paid or moved here; that waits
// for Answer.
bool GMMRV_SHOP2_INTERFACE::BuyQuery(const MRVITEM* item)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(buyer);
    MRV_PLAYSIDE* side = core ? core->GetPlayerPlayside() : nullptr;
    if (!unit || !item || !side)
        return false;
    const int32_t count = 1;
    // The product is formed in 64 bits and then capped at INT32_MAX, so a larger count could not
    // overflow the pending price.
    const int64_t price = int64_t(item->GetBuyPrice(unit->stats.GetDiscount())) * count;
    pendingKind = SHOP_TRADE_BUY;
    pendingItem = item->uid;
    pendingCount = count;
    pendingPrice = price > INT32_MAX ? INT32_MAX : int32_t(price);
    // Too little gold does not end the query. The trade stays pending with the buy button off,
    // because the unit may still be able to steal the item.
    const bool affordable = pendingPrice <= side->GetResourceAmount(MRV_RESOURCE_GOLD);
    char text[512];
    if (affordable)
        std::snprintf(text, sizeof text, TranslateText("str_query_buy", "str_query_buy"), pendingPrice);
    else
        std::snprintf(text, sizeof text, "%s", TranslateText("Msg_ShopNoGold", "Msg_ShopNoGold"));
    // The root window's index makes the answer come back to this screen.
    core->Screens().ShowMessageBoxText(TranslateText("Msg_HLTrade", "Msg_HLTrade"), text, 6, RootIndex(),
                                       item->icon.GetText(), TranslateText(item->name.GetText(), item->name.GetText()));
    // Button numbers match the answers that Answer tests: 1 buys and 3 steals. The second is
    // enabled only for a unit with the stealing flag.
    core->Tell(MessageBoxEnableButton{affordable, 1u});
    core->Tell(MessageBoxEnableButton{unit->stats.flags[MRV_FLAG_SHOP_STEALING] != 0, 3u});
    LockGrids(true);
    return true;
}

// Counterpart of BuyQuery for one piece from the unit, at the sell price and without a theft
// button.
bool GMMRV_SHOP2_INTERFACE::SellQuery(const MRVITEM* item)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !MRVUNIT::FromId(buyer) || !item)
        return false;
    // Story items stay with the unit that carries them.
    if (item->story)
    {
        // No trade is recorded and the grids stay unlocked, so Answer finds nothing pending and
        // returns at once when this box is closed.
        core->Screens().ShowMessageBoxTextById("Msg_HLTrade", "sid_cantsell", 1, RootIndex(), nullptr, nullptr);
        core->Sound().PlayGEISSound(24, 1.0f);
        return false;
    }
    const int32_t count = 1;
    const int64_t price = int64_t(ShopSellPrice(item->gold_cost)) * count;
    pendingKind = SHOP_TRADE_SELL;
    pendingItem = item->uid;
    pendingCount = count;
    pendingPrice = price > INT32_MAX ? INT32_MAX : int32_t(price);
    char text[512];
    std::snprintf(text, sizeof text, TranslateText("str_query_sell", "str_query_sell"), pendingPrice);
    core->Screens().ShowMessageBoxText(TranslateText("Msg_HLTrade", "Msg_HLTrade"), text, 2, RootIndex(),
                                       item->icon.GetText(), TranslateText(item->name.GetText(), item->name.GetText()));
    LockGrids(true);
    return true;
}

// Carries out the pending trade if the answer asks for it. Any other answer cancels, and in both
// cases the pending trade is cleared.
void GMMRV_SHOP2_INTERFACE::Answer(int32_t answer)
{
    if (pendingKind == SHOP_TRADE_NONE)
        return;
    if (pendingKind == SHOP_TRADE_BUY && answer == 1)
        Buy();
    else if (pendingKind == SHOP_TRADE_BUY && answer == 3)
        Steal();
    else if (pendingKind == SHOP_TRADE_SELL && answer == 1)
        Sell();
    // Cleared only after the trade, since Buy, Sell and Steal read the pending item, count and
    // price. It must come before FillGrids, or the grid would show one piece too few.
    pendingKind = SHOP_TRADE_NONE;
    pendingItem = ZPUID();
    LockGrids(false);
    // A failed theft has closed the screen by now.
    if (isOpen)
        FillGrids();
}

// Looks everything up again by id, because the question was open in the meantime and the unit, the
// shop or the offer may have changed.
bool GMMRV_SHOP2_INTERFACE::Buy()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(buyer);
    const MRVITEM* item = ItemProfileFromId(pendingItem);
    MRVAC_SHOP* merchant = GetShop();
    if (!core || !unit || !item || !merchant || !OfferOf(*merchant, *item))
        return false;
    MRV_PLAYSIDE* side = unit->GetPlayside();
    // Gold never goes below zero: the price is checked again at the sale.
    if (!side || side->GetResourceAmount(MRV_RESOURCE_GOLD) < pendingPrice)
        return false;
    // Read before TakeStock changes the entry.
    const bool unlimited = ShopShownCount(OfferOf(*merchant, *item)->count) == -1;
    // The item is handed over first, so if the unit cannot take it, neither gold nor stock has
    // been touched.
    if (!unit->AddItem(item->id.GetText(), pendingCount, nullptr))
        return false;
    side->AddResource(GetResourceName(MRV_RESOURCE_GOLD), -pendingPrice);
    RefreshGold();
    core->Net_MarkObjectChanged(side->id);
    // Goods shown as unlimited stay unlimited.
    if (!unlimited)
        merchant->TakeStock(item->id.GetText(), pendingCount);
    core->Net_MarkObjectChanged(unit->id);
    core->Net_MarkObjectChanged(merchant->GetId());
    core->Sound().PlayGEISSound(14, 1.0f);
    return true;
}

// Removes the item, pays the price fixed by SellQuery and puts the piece into the merchant's
// stock, where it can be bought back.
bool GMMRV_SHOP2_INTERFACE::Sell()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(buyer);
    const MRVITEM* item = ItemProfileFromId(pendingItem);
    MRVAC_SHOP* merchant = GetShop();
    if (!core || !unit || !item || !merchant)
        return false;
    // Paid only for an item that really left the unit.
    if (!unit->RemoveItem(item->id.GetText(), pendingCount))
        return false;
    if (MRV_PLAYSIDE* side = unit->GetPlayside())
    {
        side->AddResource(GetResourceName(MRV_RESOURCE_GOLD), pendingPrice);
        core->Net_MarkObjectChanged(side->id);
    }
    RefreshGold();
    merchant->AddStock(item->id.GetText(), pendingCount);
    core->Net_MarkObjectChanged(unit->id);
    core->Net_MarkObjectChanged(merchant->GetId());
    core->Sound().PlayGEISSound(14, 1.0f);
    return true;
}

// Spends one skill only: the first that is ready and grants stealing. The unit is marked as
// changed even if none is found.
void GMMRV_SHOP2_INTERFACE::SpendStealingSkill(MRVUNIT& unit)
{
    for (uint32_t i = 0; i < unit.skills.entries.GetCount(); ++i)
    {
        const MRVUNITSKILL& entry = unit.skills.entries[i];
        if (MRVUNITSKILLS::IsReady(entry) && entry.skill->stats.flags[MRV_FLAG_SHOP_STEALING])
        {
            unit.SpentBattleSkill(i);
            break;
        }
    }
    if (GMMRVCORE* core = GMMRVCORE::Get())
        core->Net_MarkObjectChanged(unit.id);
}

// Rolls once against the unit's critical chance. No gold moves in either case.
bool GMMRV_SHOP2_INTERFACE::Steal()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    MRVUNIT* unit = MRVUNIT::FromId(buyer);
    const MRVITEM* item = ItemProfileFromId(pendingItem);
    MRVAC_SHOP* merchant = GetShop();
    if (!core || !unit || !item || !merchant || !OfferOf(*merchant, *item))
        return false;
    // Drawn after the checks, so a theft that cannot take place uses up no random number.
    const int32_t roll = ShopStealRoll(crt_rand());
    bool stolen = false;
    if (!ShopStealSucceeds(unit->stats.GetCritChance(), roll))
    {
        unit->EffectAdd(kStealFailedEffect, true, false, nullptr, 0, nullptr, nullptr);
        // In a network game the effect is also sent out, as adding it above touches the local
        // unit.
        if (core->networkGame != 0)
        {
            core->Listener().OnNetSendShopEffect(*unit, kStealFailedEffect);
            core->Net().Net_SendAddEffect(unit, nullptr, -1, nullptr, kStealFailedEffect, false, 1, 0);
        }
        // Being caught ends the visit: the screen closes first, and the message box gets owner 0
        // because the shop's root window is gone.
        Close();
        core->Screens().ShowMessageBoxById("Msg_HLShop", "Msg_ShopStealFailed", 1, 0);
    }
    else if (const bool unlimited = ShopShownCount(OfferOf(*merchant, *item)->count) == -1;
             unit->AddItem(item->id.GetText(), pendingCount, nullptr))
    {
        // Limited goods lose the stolen piece as in a sale. Whether they are unlimited was read
        // before the item was added.
        if (!unlimited)
            merchant->TakeStock(item->id.GetText(), pendingCount);
        core->Net_MarkObjectChanged(merchant->GetId());
        core->Sound().PlayGEISSound(14, 1.0f);
        stolen = true;
    }
    // The skill is spent on success and failure alike, even when the unit could not take the item.
    // This call also marks the unit as changed, so the branch above marks only the merchant.
    SpendStealingSkill(*unit);
    return stolen;
}

// Passes events on in order: the close button, box answers, grid events, then the filter and the
// grids' own handling.
int32_t GMMRV_SHOP2_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    if (!isOpen)
        return 0;
    if (code == kWindowClicked && control == kShopClose)
    {
        Close();
        return 0;
    }
    // Only answers to boxes owned by this screen's root window count.
    if (code == int32_t(GMMRV_MSGBOX_ANSWER) && window == RootIndex())
        Answer(control);
    // Here value holds the address of the event data, so it is tested for 0 before it is read.
    if (code == int32_t(FIELDMSG_EVENT) && value != 0 && (control == kShopUnitGrid || control == kShopGoodsGrid))
    {
        const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(value);
        const bool onUnit = control == kShopUnitGrid;
        // A drop is reported by the grid that receives it, while the item still sits in the grid
        // it came from. That is why drops are looked up in other and the remaining events in own.
        const ZPUID& own = onUnit ? unitGrid.grid : goodsGrid.grid;
        const ZPUID& other = onUnit ? goodsGrid.grid : unitGrid.grid;
        if (event.kind == kShopCellActivated)
        {
            const MRVITEM* item = InventoryGrid::FindItemByCell(own, event.window);
            // Activating one of the unit's items offers to sell it; activating goods offers to buy
            // them. An empty cell may give a null item, which both queries refuse.
            onUnit ? SellQuery(item) : BuyQuery(item);
        }
        else if (event.kind == kShopCellDropped || event.kind == kShopCellPlaced)
        {
            const MRVITEM* item = InventoryGrid::FindItemByCell(other, event.window);
            // The reverse of activation: goods dropped on the unit's grid are bought, and the
            // unit's items dropped on the goods are sold.
            onUnit ? BuyQuery(item) : SellQuery(item);
        }
        else if (event.kind == kShopCellInfo)
            if (const MRVITEM* item = InventoryGrid::FindItemByCell(own, event.window))
                ShowItemInfo(item->uid, onUnit ? 2 : 1, ZPUID());
    }
    // Tested again because an answer handled above may have closed the screen through a failed
    // theft.
    if (!isOpen)
        return 0;
    // Kept so that a click which leaves the mask unchanged does not rebuild the grids.
    const int32_t maskBefore = filter.mask;
    if (filter.OnClick(code, control) && filter.mask != maskBefore)
        FillGrids();
    // Both grids receive the notification, whichever control it came from.
    unitGrid.OnNotify(window, code, control, value);
    goodsGrid.OnNotify(window, code, control, value);
    return 0;
}
