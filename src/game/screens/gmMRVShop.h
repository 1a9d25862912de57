#pragma once
// The trading screen between a unit and a merchant ("Shop2Interface"): the
// merchant's goods and the unit's items in two item grids, the side's gold,
// and buying, selling or stealing one item at a time after a confirmation
// box; and the two exchange screens of two neighbouring units of one side,
// for items ("TradeItems") and for party members ("TradeUnits").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVInventoryGrid.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GMMRVCORE;
class MRVAC_SHOP;
class MRVTOWN;
class MRVUNIT;
struct MRVITEM;

// The prices of an item by its gold cost: sold at SellPriceCoef percent,
// bought at BuyPriceCoef percent less the buyer's discount but never below
// the sell price (64-bit products, truncating divisions).
int32_t ShopSellPrice(int32_t goldCost);
int32_t ShopBuyPrice(int32_t goldCost, int32_t discount);
// A goods count as the shop shows it: -1 (unlimited) for -1 and for counts
// above 9999.
int32_t ShopShownCount(int32_t count);
// The category mask of a shop's goods: the one category all known goods
// share, else every category. Unknown names are logged and skipped.
int32_t ShopCategoryMask(const MRVAC_SHOP& shop);
// A steal succeeds when the chance (at most 50) is not less than the roll
// rand() x 101 / 32768 of the classic generator.
int32_t ShopStealRoll(int32_t randValue);
bool ShopStealSucceeds(int32_t critChance, int32_t roll);

enum : int32_t
{
    SHOP_TRADE_NONE = 0,
    SHOP_TRADE_BUY = 1,
    SHOP_TRADE_SELL = 2,
};

class GMMRV_SHOP2_INTERFACE final : public GMMRV_INTERFACE
{
public:
    void SetShop(const ZPUID& shop, int32_t type);
    void SetBuyer(const MRVUNIT* unit);

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    // "nl" or "nln": the shop, its type and the buyer (the shop map
    // object's use hands them over this way before the screen opens).
    int32_t OnMessage(MESSAGE& message) override;

    // The queries of one item; false when nothing is pending after them.
    bool BuyQuery(const MRVITEM* item);
    bool SellQuery(const MRVITEM* item);
    // The box's answer to the pending trade.
    void Answer(int32_t answer);
    bool Buy();
    bool Sell();
    bool Steal();
    void FillGrids();
    MRVAC_SHOP* GetShop() const;

    // The data, in order.
    CDynamicArray<ZPUID> windows;
    ZPUID rootWindow;
    ZPUID goldText;
    InventoryGrid unitGrid;
    InventoryGrid goodsGrid;
    ItemFilter filter;
    ZPUID buyer;
    ZPUID shop;
    int32_t shopType = 0;
    int32_t pendingKind = SHOP_TRADE_NONE;
    ZPUID pendingItem;
    int32_t pendingCount = 0;
    int32_t pendingPrice = 0;
    // The screen that opened this one and the screen to go back to.
    ZPUID caller;
    CString returnScreen;

private:
    void RefreshGold();
    void LockGrids(bool locked);
    void SpendStealingSkill(MRVUNIT& unit);
    ZPUID Control(int32_t id) const;
    int32_t RootIndex() const;
};

GMMRV_SHOP2_INTERFACE* GetShopScreen();

// The town's own shop opened from a town screen (the caller) in town mode
// with the town's leader as the customer, on the core's screen stack; it
// goes back to the town units screen. The callers ask the core's
// CanOpenShop first. True when the shop screen opened.
bool OpenTownShop(GMMRVCORE& core, const MRVTOWN& town, const ZPUID& callerScreen);

// The two traders' item exchange.
class GMMRV_TRADE_ITEMS_INTERFACE final : public GMMRV_INTERFACE
{
public:
    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    // "nn": build for the two units (the core's trade opening).
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;

    bool Build(const ZPUID& first, const ZPUID& second);
    void RefreshPanels();
    // One piece of the item from trader `from` to trader `to`.
    bool TransferItem(int32_t from, int32_t to, const MRVITEM* item);
    // Items by type, then by name without case; unknown profiles last.
    static void SortInventory(MRVUNIT& unit);

    // The data, in order.
    CDynamicArray<ZPUID> layoutWindows;
    ZPUID traders[2];
    InventoryGrid itemPanels[2];
    ItemFilter categoryFilter;

private:
    void FillTraderTexts(int32_t index);
    int32_t PanelOfControl(int32_t control) const;
    ZPUID Control(int32_t id) const;
};

GMMRV_TRADE_ITEMS_INTERFACE* GetTradeItemsScreen();

// The two traders' party exchange.
class GMMRV_TRADE_UNITS_INTERFACE final : public GMMRV_INTERFACE
{
public:
    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    // "l" refills both panels (a unit of a party changed its profile); "nn"
    // builds for two units.
    int32_t OnMessage(MESSAGE& message) override;
    void SwitchTo(const char* name) override;

    bool Build(const ZPUID& first, const ZPUID& second);
    void FillPanel(int32_t index);
    // A unit of panel `panel` to a slot of the same party.
    bool MoveWithinPanel(const ZPUID& unit, int32_t panel, PartySlot slot);
    // A unit of panel `from` to the party of panel `to`: to the slot given,
    // else the first free formation slot, else the first free reserve slot.
    bool MoveBetweenPanels(const ZPUID& unit, int32_t from, int32_t to, const PartySlot* slot);
    int32_t PanelOfWindow(int32_t control) const;

    // The data, in order.
    CDynamicArray<ZPUID> layoutWindows;
    ZPUID traders[2];
    PartyGrids partyPanels[2];
    ZPUID levelTexts[2];
    ZPUID leadershipTexts[2];
    ZPUID movementTexts[2];

private:
    void Refused(const CString& reason);
    void Applied(const MRVPARTYSLOTS& first, int32_t firstPanel, const MRVPARTYSLOTS* second);
    ZPUID Control(int32_t id) const;
};

GMMRV_TRADE_UNITS_INTERFACE* GetTradeUnitsScreen();

// The trade screens' way back to the world map.
void TradeBackToWorldMap();
// The movement texts of a trader: "current\maximum".
void TraderMovement(MRVUNIT& unit, int32_t& current, int32_t& maximum);
