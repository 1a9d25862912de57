#pragma once
// Shops: a map object, or the shop a town makes for itself, that holds a
// stock of items with counts; a unit that uses it opens the shop screen,
// which buys from and sells to it through the stock operations.

#include "game/scene/gmMRVActionClass.h"

enum MRV_SHOP_TYPE : int32_t
{
    MRV_SHOP_NONE = 0,
    MRV_SHOP_TOWN = 1,
    MRV_SHOP_ALCHEMIST = 2,
    MRV_SHOP_WEAPON = 3,
    MRV_SHOP_SPELL = 4,
    MRV_SHOP_TRANING = 5,
    MRV_SHOP_MERCENARY = 6,
    MRV_SHOP_ITEM = 7,
};

// The shop description's keyword.
constexpr int32_t MRVSHOP_ITEM = 50;

// A name to its shop type (any case; unknown names are 0) and back.
MRV_SHOP_TYPE GetShopType(const char* name);
const char* GetShopTypeName(MRV_SHOP_TYPE type);

// One item on sale; a count of -1 is unlimited.
struct MRVSHOPSTOCK
{
    CString name;
    int32_t count = 0;
};

// A shop (kind 6, "shop").
class MRVAC_SHOP : public GMMRVActionClass
{
public:
    MRVAC_SHOP();

    // Opens "Shop2Interface" with the shop's id, type and the unit.
    bool Use(MRVUNIT* unit) override;
    // The first call after the description replaces its stock.
    bool AddItems(const char* itemName, int32_t count) override;
    bool RemoveItem(const char* itemName) override;
    void AddStock(const char* itemName, int32_t count) override;
    bool LoadDesc(ZP_PARSER& parser) override;
    bool WriteData(std::string& out, bool withoutUnits, bool network) override;
    bool SaveIn(ZP_PARSER& parser) override;
    bool RegisterDescKeywords(ZP_PARSER& parser) override;
    // Takes the count off the first record of that exact name (at most down
    // to 0; an unlimited record stays); an emptied record goes.
    virtual void TakeStock(const char* itemName, int32_t count);

    CDynamicArray<MRVSHOPSTOCK> stock;
    bool fresh = true;
    MRV_SHOP_TYPE shopType = MRV_SHOP_NONE;

private:
    // The item database's name for the item; a changed name puts the shop
    // on the core's list of changed shops.
    CString ResolveName(const char* itemName);
};
