#pragma once
// The item tooltip ("ItemInfo"): what an item is, what it does, what it
// needs and its price, placed near the mouse while the right button is held;
// and the item description lines it shares with the item-received box.

#include "game/core/gmMRVInterface.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <Headers/igui.h>

#include <cstdint>

struct MRVITEM;

// The description lines of an item profile, each through its text template;
// an empty text is no line.
struct ItemDescription
{
    CString type;
    CString effect;
    CString require;
    CString target;
    CString duration;
};
void BuildItemDescription(const MRVITEM& item, ItemDescription& out);

// The sell price of a gold cost: cost x SellPriceCoef / 100 in 64 bits,
// truncated; a negative result or one beyond 32 bits is 0.
int32_t ItemSellPrice(int32_t goldCost);

// Price modes of the tooltip.
enum : int32_t
{
    ITEM_PRICE_NONE = 0,
    ITEM_PRICE_BUY = 1,
    ITEM_PRICE_SELL = 2,
};

class GMMRV_ITEM_INFO_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_ITEM_INFO_INTERFACE() { windowList = &windows; }

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnMessage(MESSAGE& message) override;

    // Loads the panel's layout afresh; false when it does not load.
    bool LoadPanel();
    // Fills the panel with the item; false for a null item.
    bool Fill(const MRVITEM* item);

    // The data, in order.
    ZPUID shownItem;
    RECT screenRect{};
    CDynamicArray<ZPUID> windows;
    int32_t rightButtonAction = -1;
    int32_t priceMode = ITEM_PRICE_NONE;
    ZPUID unitId;
};

// Opens "ItemInfo" (unless the core is closing all screens) and shows the
// item of that profile id with the price mode for the unit (none for no
// unit).
void ShowItemInfo(const ZPUID& itemId, int32_t priceMode, const ZPUID& unitId);
// The same by the profile's name in the tooltip's item database.
void ShowItemInfoByName(const char* itemName, int32_t priceMode, const ZPUID& unitId);
