// Shops: stock, description, use and the save block.

#include "game/scene/gmMRVAcShop.h"

#include "game/scene/gmMRVAcCore.h"
#include "game/scene/zp_scene_game.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// Keeps a shop's stock, reads it from a description or a saved game, and opens the shop screen for
// a unit. LoadDesc fills the stock and marks it fresh; the first AddItems after that throws the
// described stock away and starts anew. Changes go through AddStock and TakeStock, which keep a
// count of -1 as unlimited, while WriteData and SaveIn carry the type and records through a save.
// Item names from descriptions and from AddStock pass through the item database, which may replace
// them with another item.
GMMRVActionClass* CreateShop() { return new MRVAC_SHOP(); }
const char* ShopTypeName() { return "shop"; }
const ActionClassRegistrar::Functions s_shopFunctions = {&CreateShop, &ShopTypeName};
const ActionClassRegistrar s_shopKind(s_shopFunctions);

struct ShopTypeWord
{
    const char* name;
    MRV_SHOP_TYPE type;
};

// The first name of each type is the one written.
const ShopTypeWord kShopTypeWords[] = {
    {"shop_town", MRV_SHOP_TOWN},           {"town_shop", MRV_SHOP_TOWN},     {"capital_shop", MRV_SHOP_TOWN},
    {"shop_demons", MRV_SHOP_TOWN},         {"shop_elves", MRV_SHOP_TOWN},    {"shop_empire", MRV_SHOP_TOWN},
    {"shop_alchemist", MRV_SHOP_ALCHEMIST}, {"shop_weapon", MRV_SHOP_WEAPON}, {"shop_spell", MRV_SHOP_SPELL},
    {"shop_traning", MRV_SHOP_TRANING},     {"shop_mercenary", MRV_SHOP_MERCENARY},
    {"shop_item", MRV_SHOP_ITEM},
};

// Adding matches names in any case, whereas TakeStock wants the exact spelling.
bool SameStockName(const CString& a, const char* b)
{
    return TextEqualNoCase(a.GetText(), b);
}

// The file name without folder and extension.
CString ShopFileBareName(const char* path)
{
    std::string name = path ? path : "";
    // The folder goes first, so that a dot in a folder name is not taken for the extension:
    // "shops.old\shop_weapon.txt" becomes "shop_weapon".
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return CString(name.c_str());
}

bool IsShopTextEnd(int32_t token) { return token == TOKEN_END || token == END_OF_DATA; }

// The integer that follows, when the next token starts one; otherwise the
// token is left for the reader and false.
bool ReadShopCount(ZP_PARSER& parser, int32_t& out)
{
    const int32_t token = parser.GetToken();
    parser.UngetToken();
    // A minus sign also starts a number, since the unlimited mark is written as -1.
    if (token != NUMBER && token != MINUS)
        return false;
    out = parser.GetInt();
    return true;
}

} // namespace

MRV_SHOP_TYPE GetShopType(const char* name)
{
    if (!name)
        return MRV_SHOP_NONE;
    for (const ShopTypeWord& word : kShopTypeWords)
        if (CString(word.name).EqualNoCase(name))
            return word.type;
    return MRV_SHOP_NONE;
}

const char* GetShopTypeName(MRV_SHOP_TYPE type)
{
    // Several names share MRV_SHOP_TOWN, so a shop loaded as "capital_shop" is written as
    // "shop_town" and still reads back as the same type.
    for (const ShopTypeWord& word : kShopTypeWords)
        if (word.type == type)
            return word.name;
    return "";
}

MRVAC_SHOP::MRVAC_SHOP() : GMMRVActionClass(MRV_ACTION_KIND_SHOP) {}

CString MRVAC_SHOP::ResolveName(const char* itemName)
{
    const SceneGame* game = GetSceneGame();
    const gmMRVItemDatabase* database = game ? game->GetItems() : nullptr;
    if (!database)
        return CString(itemName ? itemName : "");
    bool replaced = false;
    const CString real = database->ResolveProxy(itemName ? itemName : "", replaced);
    // The id has to lead back to this very object; a shop the registry does not hold under that id
    // is not put on the changed list.
    if (replaced && FromId(ownId) == this)
        MapObjectCore::AddChangedShop(ownId);
    return real;
}

void MRVAC_SHOP::AddStock(const char* itemName, int32_t count)
{
    // Counts come from saves and scripts: a negative one other than the
    // unlimited mark changes nothing.
    if (count < -1)
    {
        LogWarning("shop %s : stock count %d of '%s' ignored", uniqueName.GetText(), count, itemName ? itemName : "");
        return;
    }
    // Resolved before the search, so a replaced name adds to the record of the real item instead
    // of starting a second one.
    const CString name = ResolveName(itemName);
    for (MRVSHOPSTOCK& record : stock)
    {
        if (!SameStockName(record.name, name.GetText()))
            continue;
        // Unlimited wins from either side: adding 5 to an unlimited record, or -1 to a record of
        // 5, leaves -1.
        if (record.count == -1 || count == -1)
            record.count = -1;
        else
            record.count = count > INT32_MAX - record.count ? INT32_MAX : record.count + count;
        return;
    }
    MRVSHOPSTOCK record;
    record.name = name;
    record.count = count;
    stock.Add(record);
}

void MRVAC_SHOP::TakeStock(const char* itemName, int32_t count)
{
    if (count < -1)
        return;
    for (uint32_t i = 0; i < stock.GetCount(); ++i)
    {
        MRVSHOPSTOCK& record = stock[i];
        if (std::strcmp(record.name.GetText(), itemName ? itemName : "") != 0)
            continue;
        if (record.count == -1)
            return;
        // Taking the unlimited mark takes everything there is.
        record.count = count == -1 || count >= record.count ? 0 : record.count - count;
        if (record.count == 0)
            stock.RemoveAt(i);
        return;
    }
}

bool MRVAC_SHOP::AddItems(const char* itemName, int32_t count)
{
    // Only this path looks at the flag: AddStock called directly adds to the described stock, and
    // RemoveItem leaves the flag set.
    if (fresh)
    {
        stock.RemoveAll();
        fresh = false;
    }
    AddStock(itemName, count);
    return true;
}

bool MRVAC_SHOP::RemoveItem(const char* itemName)
{
    // The result is true even when the item was not in stock.
    TakeStock(itemName, 1);
    return true;
}

bool MRVAC_SHOP::Use(MRVUNIT* unit)
{
    // The target is set before the screen is shown. The common Use is not called, so a visit
    // leaves no turn stamp and runs no respawn check.
    MapObjectCore::SetShopTarget(ownId, int32_t(shopType), unit);
    MapObjectCore::ShowInterface("Shop2Interface");
    return true;
}

bool MRVAC_SHOP::RegisterDescKeywords(ZP_PARSER& parser)
{
    // The common description keywords are not registered, because LoadDesc looks for item lines
    // alone.
    parser.AddKeyword(MRVSHOP_ITEM, "item", "MRVSHOP_ITEM");
    return true;
}

bool MRVAC_SHOP::LoadDesc(ZP_PARSER& parser)
{
    stock.RemoveAll();
    for (int32_t token = parser.GetToken(); !IsShopTextEnd(token); token = parser.GetToken())
    {
        // Separators and unknown words are passed over until the next item keyword.
        if (token != MRVSHOP_ITEM)
            continue;
        MRVSHOPSTOCK record;
        const CString named = parser.GetString();
        record.name = ResolveName(named.GetText());
        // A name the item database does not know is never offered.
        const SceneGame* game = GetSceneGame();
        const gmMRVItemDatabase* items = game ? game->GetItems() : nullptr;
        // Without an item database each name is accepted.
        const bool known = !items || items->HasItem(record.name.GetText());
        if (!known)
            parser.Warning("unknown item : '%s'", named.GetText());
        // Steps over the token between name and count. The count is read even for an unknown item,
        // so that the parser stands at the right place for the next line.
        parser.GetToken();
        record.count = parser.GetInt();
        if (known)
            stock.Add(record);
    }
    fresh = true;
    // The type comes from the name of the description file, not from its text, so renaming the
    // file can change the kind of shop.
    shopType = GetShopType(ShopFileBareName(parser.GetFileName().GetText()).GetText());
    return true;
}

bool MRVAC_SHOP::WriteData(std::string& out, bool, bool network)
{
    // Replaces the common block and writes its own braces; the use turns, owner and caption are
    // not part of it.
    out += " { shop_type \"";
    out += GetShopTypeName(shopType);
    // Must come before the shop_item records: on reading, this word empties the stock, and records
    // ahead of it would be lost.
    out += "\"; shop_items_num " + std::to_string(stock.GetCount()) + ";";
    if (network && networkId != -1)
        out += "ac_network_id " + std::to_string(networkId) + ";";
    for (const MRVSHOPSTOCK& record : stock)
    {
        out += "shop_item \"";
        out += record.name.GetText();
        out += "\" " + std::to_string(record.count) + " ;";
    }
    out += " };\n";
    return true;
}

bool MRVAC_SHOP::SaveIn(ZP_PARSER& parser)
{
    if (parser.GetToken() != BLOCK_IN)
        return true;
    for (int32_t token = parser.GetToken(); token != BLOCK_OUT && !IsShopTextEnd(token); token = parser.GetToken())
    {
        switch (token)
        {
        case MRVSAVE_AC_NETWORK_ID: ReadShopCount(parser, networkId); break;
        case MRVSAVE_SHOP_TYPE: shopType = GetShopType(parser.GetString()); break;
        // Clears the described stock so that the saved one replaces it. The number after the word
        // is not used and falls through to the default case.
        case MRVSAVE_SHOP_ITEMS_NUM: stock.RemoveAll(); break;
        case MRVSAVE_SHOP_ITEM:
        {
            // A record the text does not hold whole ends the list.
            if (parser.GetToken() != STRING)
            {
                // Put back so that a closing brace right after the word still ends the loop.
                parser.UngetToken();
                LogWarning("shop %s : shop_item without its name", uniqueName.GetText());
                break;
            }
            MRVSHOPSTOCK record;
            record.name = parser.GetTokenText();
            // Accepts -1 and above. A failed record is dropped, but the break leaves only the
            // switch, so the loop goes on with the next token.
            if (!ReadShopCount(parser, record.count) || record.count < -1)
            {
                LogWarning("shop %s : shop_item '%s' without a count", uniqueName.GetText(), record.name.GetText());
                break;
            }
            // Added directly, without AddStock: the saved name is not resolved again and equal
            // names are not merged.
            stock.Add(record);
            break;
        }
        default: break;
        }
    }
    return true;
}
