// The item database: the reader of item profiles, lookups, prices, proxies
// and random picks.
#include "game/units/gmMRVItemDatabase.h"

#include "base/crt_rand.h"
#include "files/zp_modifications.h"
#include "game/units/gmMRVBanner.h"
#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVProfileReading.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVUnitItem.h"
#include "game/units/gmMRVUnitSettings.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_object_registry.h"
#include "kernel/zp_resource_reader.h"
#include "script/zp_keyword_table.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// Turns item profile files into an indexed in-memory table and answers lookups, price questions
// and random picks from it. A load stores the effect and skill services first, then feeds one
// parser with file after file; the keyword rows fill an MRVITEM, and AddItem takes it over and
// enters it in the indexes. Everything else works on positions in m_items, so the id, type and
// level of a profile must be final when it is added. LinkItems is a later, separate pass that
// turns stats, skills and effects into the finished description text.
constexpr const char* kItemsFolder = "resources\\profiles\\items\\";

// What each item class is besides its name: the type text and the slot.
struct ItemType
{
    const char* typeName;
    int32_t slot;
};

// Indexed by MRV_ITEM_TYPE, so the rows must keep the order of that enum. Slot numbers do not
// follow type numbers: accessory is type 3 but slot 4, footgears is type 4 but slot 3. The last
// three classes have slot -1 because they cannot be equipped.
constexpr ItemType kTypes[MRV_ITEM_TYPE_COUNT] = {
    {"ItTypWeapon", MRV_SLOT_WEAPON},
    {"ItTypBody", MRV_SLOT_BODY},
    {"ItTypHead", MRV_SLOT_HEAD},
    {"ItTypAccessory", MRV_SLOT_ACCESSORY},
    {"ItTypFootgears", MRV_SLOT_FOOTGEARS},
    {"ItTypRing", MRV_SLOT_RING},
    {"ItTypBook", MRV_SLOT_BOOK},
    {"ItTypTalis", MRV_SLOT_TALISMAN},
    {"ItTypBanner", MRV_SLOT_BANNER},
    {"ItTypPot", -1},
    {"ItTypRune", -1},
    {"ItTypGem", -1},
};

// Plural class names the profiles also use, tried after the class names.
struct ItemClassPlural
{
    const char* name;
    int32_t type;
};

constexpr ItemClassPlural kClassPlurals[] = {
    {"runes", MRV_ITEM_RUNE},
    {"rings", MRV_ITEM_RING},
    {"gems", MRV_ITEM_GEM},
};

// Indexed by MRV_ITEM_TARGET; entry 0 is the empty text of an item without a target.
constexpr const char* kTargetNames[] = {"", "ItTarEnem", "ItTarAlly", "ItTarZone", "ItTarAll"};

// Equal length and equal letters without regard to case.
bool SameItemWord(const char* word, size_t length, const char* name)
{
    // The length is compared first, so a prefix never matches: "ring" does not pass for "rings".
    return std::strlen(name) == length && strncasecmp(word, name, length) == 0;
}

// Packs the type into the upper 32 bits and the level into the lower 32. Both go through uint32_t
// so that a negative level cannot spread its sign bits over the type. Type 2 with level 5 gives 2
// * 4294967296 + 5 = 8589934597.
int64_t TypeLevelKey(int32_t type, int32_t level) { return int64_t(uint64_t(uint32_t(type)) << 32 | uint32_t(level)); }

// value * n / 32768 of one draw of the C runtime generator.
int32_t Draw(uint32_t n) { return int32_t(int64_t(crt_rand()) * n / 32768); }

// The item statements, each of one row of the item table.
void ReadItemReplace(ZP_PARSER& parser, MRVITEM& item)
{
    CString word = parser.GetString();
    int32_t part = FindBodyPart(word.GetText());
    if (part < 0)
    {
        parser.Warning("wrong unit body part : '%s'", word.GetText());
        return;
    }
    MRVITEMREPLACEMENT entry;
    entry.body_part = part;
    // The part name is followed by one of three forms: a plain string naming the scene, the scene
    // keyword with a string, or the set keyword with a number. The number is clamped to 1..3 and
    // stored from zero, so 1 becomes 0, and 5 becomes 3 and then 2. The first two forms leave set
    // at -1, which tells readers to use the scene.
    int32_t token = parser.GetToken();
    if (token == STRING)
        entry.scene = parser.GetTokenText();
    else if (token == ITEM_TOKEN_FXSCENE)
        entry.scene = parser.GetString();
    else if (token == ITEM_TOKEN_SET)
        entry.set = std::clamp(parser.GetInt(), 1, 3) - 1;
    else
        parser.ErrorUnrecognizedToken();
    item.replacements.Add(entry);
}

void ReadItemId(ZP_PARSER& parser, MRVITEM& item, gmMRVItemDatabase& db)
{
    item.id = parser.GetString();
    // The kernel log has no file of its own here: name the file and line.
    ScopedLogContext context("%s(%d)", parser.GetFileName().GetText(), parser.GetLineNumber());
    // The item under construction is not in the database yet, so it cannot be reported as its own
    // double. Both cases are only logged and reading goes on; for a double id, lookups by id keep
    // returning the profile that was added first.
    if (item.id.IsEmpty())
        LogError("Invalid item id found: null");
    else if (db.HasItem(item.id.GetText()))
        LogError("Double item id found: %s", item.id.GetText());
}

const MRVSKILL* ReadItemSkill(ZP_PARSER& parser, gmMRVItemDatabase& db, const char* warning)
{
    CString id = parser.GetString();
    // A missing skill database and an unknown id end the same way, with a warning and a null
    // skill. The warning text is used as a format and must hold exactly one %s for the id.
    const MRVSKILL* skill = db.GetSkills() ? db.GetSkills()->FindSkill(id.GetText()) : nullptr;
    if (!skill)
        parser.Warning(warning, id.GetText());
    return skill;
}

void ReadRequiredSkill(ZP_PARSER& parser, MRVITEM& item, gmMRVItemDatabase& db)
{
    item.require_skill = ReadItemSkill(parser, db, "unknown require skill : '%s'");
}

void ReadAddedSkill(ZP_PARSER& parser, MRVITEM& item, gmMRVItemDatabase& db)
{
    item.add_skill = ReadItemSkill(parser, db, "unknown skill : '%s'");
}

// A localised text: without the text service the id is read and dropped.
void ReadItemText(ZP_PARSER& parser, CString& field)
{
    // The id is taken from the parser in both cases; left unread, it would turn up as the next
    // statement of the profile.
    CString id = parser.GetString();
    if (HasProfileTexts())
        field = ProfileText(id.GetText());
}

void ReadItemBanner(ZP_PARSER& parser, MRVITEM& item, gmMRVItemDatabase& db)
{
    // The banner is built apart from the item and handed over only when it parsed completely. A
    // failed parse also drops a banner that an earlier statement of the same profile had set.
    auto banner = std::make_unique<BannerDesc>();
    if (ParseBannerAction(parser, *banner, ITEM_TOKEN_FIRST_BANNER, db.GetEffects()))
        item.banner = std::move(banner);
    else
    {
        parser.Warning("error parse banner profile");
        item.banner.reset();
    }
}

void ReadItemDesc(ZP_PARSER& parser, MRVITEM& item)
{
    // "desc" and "descid" share the token; the word tells them apart.
    if (strcasecmp(parser.GetTokenText(), "descid") == 0)
        ReadItemText(parser, item.desc);
    else
        item.desc = parser.GetString();
}

// An unknown class word gives type -1 without a warning; such an item has no equip slot.
int32_t ReadItemClass(ZP_PARSER& parser) { return GetItemClassId(parser.GetString()); }

void ReadItemCost(ZP_PARSER& parser, MRVITEM& item)
{
    if (parser.GetToken() == NUMBER)
    {
        // The number was only looked at to check its kind, so it is put back for GetInt to read.
        // With any other token the cost keeps its value.
        parser.UngetToken();
        item.gold_cost = parser.GetInt();
    }
}

void ReadItemTarget(ZP_PARSER& parser, MRVITEM& item)
{
    CString word = parser.GetString();
    item.target = GetItemTargetId(word.GetText());
    // Id 0 stands for an empty word as well as an unknown one, so both are warned about.
    if (!item.target)
        parser.Warning("wrong item target : '%s'", word.GetText());
}

void ReadItemEffect(ZP_PARSER& parser, MRVITEM& item, gmMRVItemDatabase& db)
{
    CString name = parser.GetString();
    // The effect manager must be set before reading, since names are resolved to pointers here and
    // not looked up again later. Without a manager every effect name counts as unknown.
    item.game_effect = db.GetEffects() ? db.GetEffects()->FindProfile(name.GetText()) : nullptr;
    if (!item.game_effect)
        parser.Warning("unknown effect : '%s'", name.GetText());
}

using ItemRows = KeywordRows<MRVITEM, gmMRVItemDatabase>;

// The keywords in the order they are registered ("descid" and "set" are read
// by no row of their own).
constexpr ItemRows::Row kItemRows[] = {
    ItemRows::Call<ReadItemId>(ITEM_TOKEN_ID, "id", "MRVITEM_ID"),
    ItemRows::Text<&MRVITEM::name>(ITEM_TOKEN_NAME, "name", "MRVITEM_NAME"),
    ItemRows::Call<ReadItemDesc>(ITEM_TOKEN_DESC, "desc", "MRVITEM_DESC"),
    ItemRows::Text<&MRVITEM::effect_desc>(ITEM_TOKEN_EFFECT, "effectdesc", "MRVITEM_EFFECT"),
    ItemRows::TextId<&MRVITEM::effect_desc, ReadItemText>(ITEM_TOKEN_EFFECTID, "effectdescid", "MRVITEM_EFFECTID"),
    ItemRows::TextId<&MRVITEM::name, ReadItemText>(ITEM_TOKEN_NAME_ID, "nameid", "MRVITEM_NAME_ID"),
    ItemRows::Word(ITEM_TOKEN_DESC_ID, "descid", "MRVITEM_DESC"),
    ItemRows::Value<&MRVITEM::type, ReadItemClass>(ITEM_TOKEN_CLASS, "class", "MRVITEM_CLASS"),
    ItemRows::Text<&MRVITEM::icon>(ITEM_TOKEN_ICON, "icon", "MRVITEM_ICON"),
    ItemRows::Call<ReadItemReplace>(ITEM_TOKEN_REPLACE, "replace", "MRVITEM_REPLACE"),
    ItemRows::Text<&MRVITEM::scene>(ITEM_TOKEN_FXSCENE, "scene", "MRVITEM_FXSCENE"),
    ItemRows::Flag<&MRVITEM::proxy>(ITEM_TOKEN_PROXY, "proxy", "MRVITEM_PROXY"),
    ItemRows::Call<ReadItemCost>(ITEM_TOKEN_COST, "gold_cost", "MRVITEM_COST"),
    ItemRows::Flag<&MRVITEM::story>(ITEM_TOKEN_STORY, "story", "MRVITEM_STORY"),
    ItemRows::Flag<&MRVITEM::unique>(ITEM_TOKEN_UNIC, "unic", "MRVITEM_UNIC"),
    ItemRows::Call<ReadItemTarget>(ITEM_TOKEN_TARGET, "target", "MRVITEM_TARGET"),
    ItemRows::Text<&MRVITEM::action_time>(ITEM_TOKEN_ACTION_TIME, "actime", "MRVITEM_ACTION_TIME"),
    ItemRows::TextId<&MRVITEM::action_time, ReadItemText>(ITEM_TOKEN_ACTION_TIMEID, "actimeid",
                                                          "MRVITEM_ACTION_TIMEID"),
    ItemRows::Int<&MRVITEM::level>(ITEM_TOKEN_LEVEL, "level", "MRVITEM_LEVEL"),
    ItemRows::Call<ReadItemEffect>(ITEM_TOKEN_GAME_EFFECT, "game_effect", "MRVITEM_GAME_EFFECT"),
    ItemRows::Word(ITEM_TOKEN_SET, "set", "MRVITEM_SET"),
    ItemRows::Skip(ITEM_TOKEN_RACE, "race", "MRVITEM_RACE"),
    ItemRows::Call<ReadRequiredSkill>(ITEM_TOKEN_REQUIRE_SKILL, "require_skill", "MRVITEM_REQUIRE_SKILL"),
    ItemRows::Call<ReadItemBanner>(ITEM_TOKEN_BANNER_PROFILE, "banner_profile", "MRVITEM_BANNER_PROFILE"),
    ItemRows::Call<ReadAddedSkill>(ITEM_TOKEN_ADD_SKILL, "add_skill", "MRVITEM_ADD_SKILL"),
    ItemRows::Int<&MRVITEM::add_skill_uses>(ITEM_TOKEN_ADD_SKILL_CHARGE, "add_skill_uses", "MRVITEM_ADD_SKILL_CHARGE"),
    ItemRows::Int<&MRVITEM::usage_cost>(ITEM_TOKEN_USAGE_COST, "usage_cost", "MRVITEM_USAGE_COST"),
};

const KeywordTable<MRVITEM, gmMRVItemDatabase>& ItemKeywords()
{
    // Built on the first call and then shared by registering, reading and the keyword list, so the
    // three cannot disagree.
    static const KeywordTable<MRVITEM, gmMRVItemDatabase> table(kItemRows);
    return table;
}

} // namespace

// Profiles.

MRVITEM::MRVITEM() : stats(MRVSTATS::Zero())
{
    stats.mods[MRV_STAT_MOD_COUNT - 1] = 100;
    // The registry may be absent, in which case the profile simply has no registration. It holds
    // the address of this object, which is one reason profiles are not copyable and are kept by
    // pointer.
    if (g_objectRegistry)
        uid = g_objectRegistry->Add(this, 0);
}

MRVITEM::~MRVITEM()
{
    if (g_objectRegistry)
        g_objectRegistry->Remove(uid);
}

int32_t MRVITEM::GetEquipSlot() const { return type >= 0 && type < MRV_ITEM_TYPE_COUNT ? kTypes[type].slot : -1; }

const char* MRVITEM::GetTypeName() const
{
    // Types 0 to 10 come from the table. The gem, and also any value outside the range such as the
    // initial -1, gives "ItTypGem".
    return type >= 0 && type <= MRV_ITEM_RUNE ? kTypes[type].typeName : "ItTypGem";
}

const char* MRVITEM::GetTargetName() const
{
    return target >= 1 && target <= MRV_ITEM_TARGET_ALL ? kTargetNames[target] : "";
}

// The product is formed in 64 bits so that a large cost cannot overflow before the division, which
// drops the fraction: cost 150 at a coefficient of 25 gives 3750 / 100 = 37.
int32_t MRVITEM::GetSellPrice() const { return int32_t(int64_t(gold_cost) * UnitRules::SellPriceCoef / 100); }

int32_t MRVITEM::GetBuyPrice(int32_t discount) const
{
    int64_t e = int64_t(gold_cost) * UnitRules::BuyPriceCoef / 100;
    int64_t s = GetSellPrice();
    // The discount is a percentage of the buy price, and the result never drops below the sell
    // price, so buying and selling back cannot make a profit. With cost 200, coefficients 100 and
    // 50 and discount 60, the price would be 200 - 120 = 80, but the sell price of 100 is
    // returned.
    int64_t price = e - e * discount / 100;
    return int32_t(price > s ? price : s);
}

bool MRVITEM::CanResurrect() const
{
    return game_effect && (game_effect->resurrect != 0 || !game_effect->resurrect_mode.IsEmpty());
}

int32_t MRVITEM::GetUseSoundEvent() const
{
    return type == MRV_ITEM_POTION ? 8 : type == MRV_ITEM_GEM ? 9 : 22;
}

const char* const g_itemClassNames[MRV_ITEM_TYPE_COUNT] = {
    "weapon", "body", "head", "accessory", "footgears", "ring", "book", "talisman", "banner", "potion", "rune", "gem",
};

const char* const g_itemTargetNames[MRV_ITEM_TARGET_COUNT] = {"", "enemy", "ally", "zone", "all"};

int32_t GetItemClassId(const char* word)
{
    // Null is treated as an empty word, and both are turned away before any comparison.
    const size_t length = word ? std::strlen(word) : 0;
    if (length == 0)
        return -1;
    for (int32_t i = 0; i < MRV_ITEM_TYPE_COUNT; ++i)
        if (SameItemWord(word, length, g_itemClassNames[i]))
            return i;
    // Reached only when no class name fits: "Runes" fails against "rune" by its length and is then
    // found here as type 10.
    for (const ItemClassPlural& plural : kClassPlurals)
        if (SameItemWord(word, length, plural.name))
            return plural.type;
    return -1;
}

const char* GetItemClassWord(int32_t type)
{
    return type >= 0 && type < MRV_ITEM_TYPE_COUNT ? g_itemClassNames[type] : "";
}

int32_t GetItemTargetId(const char* word)
{
    const size_t length = word ? std::strlen(word) : 0;
    // An empty word matches the empty name at index 0, so it gives the same 0 as a word that
    // matches nothing. Null is replaced by "" because the comparison needs a real pointer.
    for (int32_t i = 0; i < MRV_ITEM_TARGET_COUNT; ++i)
        if (SameItemWord(word ? word : "", length, g_itemTargetNames[i]))
            return i;
    return 0;
}

// Reading.

std::vector<KeywordWord> GetItemKeywords() { return ItemKeywords().GetWords(); }

void RegisterItemKeywords(ZP_PARSER& parser)
{
    // Each group of keywords starts at the id where the one before it ended, so the order of these
    // calls fixes the ids. The banner group starts at 77 and must end so that the stats start at
    // ITEM_TOKEN_FIRST_STAT, 85, because ReadItemStatements passes that constant to the stat
    // reader. A new item or banner keyword means moving these constants too.
    ItemKeywords().Register(parser);
    int32_t next = RegisterBannerKeywords(parser, ITEM_TOKEN_FIRST_BANNER);
    next = MRVSTATS::RegisterStatKeywords(parser, next);
    next = MRVSTATS::RegisterModKeywords(parser, next);
    MRVSTATS::RegisterFlagKeywords(parser, next);
}

void ReadItemStatements(gmMRVItemDatabase& database, ZP_PARSER& parser)
{
    // The whole text makes one profile. The item is owned here until AddItem passes it to the
    // database at the end.
    auto* item = new MRVITEM;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        // File markers are handled first, then the item rows, then the stat, modifier and flag
        // names. A token is reported only when all of them decline it.
        if (token == SRC_FILE_NAME)
            SkipProfileFileMarker(parser);
        else if (!ItemKeywords().Read(parser, *item, token, database) &&
                 !item->stats.ReadKeyword(parser, token, ITEM_TOKEN_FIRST_STAT))
            parser.ErrorUnrecognizedToken();
    }
    // Checked after the loop because the class and the effect may come in either order. It is only
    // a warning; the potion is still added.
    if (item->game_effect && item->type == MRV_ITEM_POTION && item->game_effect->durationUnit == MRV_DURATION_TURNS &&
        item->game_effect->durationValue > 0)
        parser.Warning("effect '%s' can't use in item, duration is wrong", item->game_effect->name.GetText());
    // Added last, since AddItem files the item under the id, type and level it has at that moment.
    database.AddItem(item);
}

bool ReadItemProfile(const char* fileName, gmMRVItemDatabase& database, ZP_PARSER& parser)
{
    if (!fileName)
    {
        LogError("invalid item file name: null");
        return false;
    }
    CDynamicArray<unsigned char> bytes;
    CString reported;
    ResourceReadResult result = GetResourceReader()->ReadWholeResource(fileName, bytes, reported);
    if (result == ResourceReadResult::NotFound)
    {
        LogError("item profile not found: %s", fileName);
        return false;
    }
    if (result != ResourceReadResult::Ok)
    {
        LogError("ERROR: %s, %d", "gmMRVItemDatabase", __LINE__);
        return false;
    }
    // The extra zero ends the text for the parser and is left out of the length passed on: a file
    // of 3 bytes gives 4 bytes and length 3. It also makes bytes[0] valid for an empty file.
    bytes.Add(0);
    parser.SetText(reinterpret_cast<const char*>(&bytes[0]), int32_t(bytes.GetCount() - 1), CString(fileName));
    parser.SetLineMode(true);
    ReadItemStatements(database, parser);
    // The buffer is local while the parser goes on to the next file, so the text is taken away
    // from it before the buffer is freed.
    parser.SetText(nullptr, 0);
    return true;
}

void SFItemParserInit(const char* folder, gmMRVItemDatabase& database)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder, "item", files, false);
    if (files.IsEmpty())
        return;
    ZP_PARSER parser;
    RegisterItemKeywords(parser);
    // The result is ignored on purpose of the loop: an unreadable file is logged and the rest are
    // still read. The order of the files decides the profile indexes and which of two equal ids is
    // found.
    for (const CString& file : files)
        ReadItemProfile(file.GetText(), database, parser);
}

// The database.

gmMRVItemDatabase::~gmMRVItemDatabase()
{
    Clear();
    // The published pointer is cleared only if it names this instance; another database published
    // meanwhile stays in place.
    if (g_itemDatabase == this)
        g_itemDatabase = nullptr;
}

void gmMRVItemDatabase::Load(gmMRVEffectManager* effects, gmMRVSkillDatabase* skills, const char* folder)
{
    // The services must be in place before the files are read, because the statements resolve
    // effect and skill names at once. Nothing is cleared here, so a second load appends to the
    // profiles already held.
    m_effects = effects;
    m_skills = skills;
    SFItemParserInit(folder ? folder : kItemsFolder, *this);
    m_loaded = true;
}

void gmMRVItemDatabase::AddItem(MRVITEM* item)
{
    // GetCount is the index the item is about to get, so all index entries are made before the
    // item is added to the list. emplace does not overwrite: with a double id the first profile
    // stays the one found by id, and the later one can be reached only by index or through picks.
    m_index.emplace(ProfileKey(item->id.GetText()), m_items.GetCount());
    m_levels.insert(item->level);
    // Story items can be found by id and their level is recorded, but they are in no candidate
    // list, so neither a pick nor a proxy can yield one.
    if (!item->story)
    {
        m_byType[item->type].push_back(m_items.GetCount());
        m_byTypeLevel[TypeLevelKey(item->type, item->level)].push_back(m_items.GetCount());
    }
    m_items.Add(item);
}

const MRVITEM* gmMRVItemDatabase::FindItem(const char* id) const
{
    int32_t index = IndexOf(id);
    return index < 0 ? nullptr : m_items[uint32_t(index)];
}

std::unique_ptr<MRVUNITITEM> gmMRVItemDatabase::CreateUnitItem(const char* id, int32_t count, bool wear) const
{
    const int32_t index = IndexOf(id);
    if (index < 0)
        return nullptr;
    auto item = std::make_unique<MRVUNITITEM>();
    // The name is taken from the profile and not from the argument, because the lookup ignores
    // case and the caller's spelling may differ.
    item->name = m_items[uint32_t(index)]->id;
    item->profile = index;
    item->count = count;
    item->wear = wear;
    return item;
}

int32_t gmMRVItemDatabase::IndexOf(const char* id) const
{
    auto found = m_index.find(ProfileKey(id));
    return found == m_index.end() ? -1 : int32_t(found->second);
}

const MRVITEM* gmMRVItemDatabase::ItemAt(uint32_t index) const
{
    // The index is unsigned, so a -1 from IndexOf arrives as 4294967295 and gives null like any
    // other index past the end.
    return index < m_items.GetCount() ? m_items[index] : nullptr;
}

const MRVITEM* gmMRVItemDatabase::ItemAtMarkCreated(uint32_t index)
{
    if (index >= m_items.GetCount())
        return nullptr;
    m_items[index]->created = true;
    return m_items[index];
}

void gmMRVItemDatabase::GetItemsOfLevel(int32_t level, CDynamicArray<const MRVITEM*>& out) const
{
    out.RemoveAll();
    // Walks the full list, so story items and proxies are included, unlike in the candidate lists.
    for (const MRVITEM* item : m_items)
        if (item->level == level)
            out.Add(item);
}

CString gmMRVItemDatabase::ResolveProxy(const char* id, bool& replaced) const
{
    replaced = false;
    const MRVITEM* proxy = FindItem(id);
    // An unknown id or an ordinary item comes back unchanged with replaced false. A proxy without
    // candidates gives an empty string, also with replaced false, so callers have to look at the
    // text as well as the flag.
    if (!proxy || !proxy->proxy)
        return CString(id ? id : "");
    CDynamicArray<const MRVITEM*> candidates;
    // A proxy of level 0 stands for any level, which Candidates expects as -1. Other proxies are
    // skipped, so the result never needs resolving again.
    if (const std::vector<uint32_t>* list = Candidates(proxy->type, proxy->level ? proxy->level : -1))
        for (uint32_t index : *list)
            if (!m_items[index]->proxy)
                candidates.Add(m_items[index]);
    if (candidates.IsEmpty())
        return CString("");
    replaced = true;
    return candidates[uint32_t(Draw(candidates.GetCount()))]->id;
}

const MRVITEM* gmMRVItemDatabase::PickRandomItems(const CDynamicArray<int32_t>& types, int32_t level,
                                                  const CDynamicArray<CString>* excluded) const
{
    CDynamicArray<const MRVITEM*> candidates;
    std::vector<uint32_t> indexes;
    // Each round gathers the candidates of one level. An empty round first drops the exclusion
    // list and repeats the same level, then goes down level by level with the exclusions still
    // dropped. The result can therefore be an excluded item, and it can also be a proxy, which is
    // not filtered here.
    for (;;)
    {
        candidates.RemoveAll();
        indexes.clear();
        uint32_t lists = 0;
        for (uint32_t t = 0; t < types.GetCount(); ++t)
        {
            // A type listed twice is used once; otherwise its items would enter the draw twice and
            // be picked twice as often.
            bool repeated = false;
            for (uint32_t u = 0; u < t; ++u)
                repeated |= types[u] == types[t];
            const std::vector<uint32_t>* list = repeated ? nullptr : Candidates(types[t], level);
            if (!list)
                continue;
            indexes.insert(indexes.end(), list->begin(), list->end());
            // A single list is already in load order, since AddItem appends rising indexes;
            // sorting is needed only after joining two or more. The order of the types then has no
            // influence on which item a given draw picks.
            ++lists;
        }
        // Load order across the types.
        if (lists > 1)
            std::sort(indexes.begin(), indexes.end());
        for (uint32_t index : indexes)
        {
            const MRVITEM* item = m_items[index];
            bool isExcluded = false;
            if (excluded)
                for (const CString& id : *excluded)
                    isExcluded |= item->id == id;
            if (!isExcluded)
                candidates.Add(item);
        }
        // The generator is drawn from only when there is something to choose, so empty rounds do
        // not use up random numbers.
        if (!candidates.IsEmpty())
            return candidates[uint32_t(Draw(candidates.GetCount()))];
        if (excluded)
            excluded = nullptr;
        else if (level > 1)
        {
            // Stepping down one level at a time finds nothing on levels that
            // no profile has: go straight to the next level some profile has,
            // which gives the same pick in bounded time.
            auto below = m_levels.lower_bound(level);
            // lower_bound finds the first known level not below the current one, and the entry
            // before it is the next lower level. With levels 1, 3 and 7, a search from 5 lands on
            // 7 and steps back to 3, then to 1, then ends with null. Levels under 1 are not
            // entered, and as the level falls every time, the loop ends.
            if (below == m_levels.begin() || *std::prev(below) < 1)
                return nullptr;
            level = *std::prev(below);
        }
        else
            return nullptr;
    }
}

const std::vector<uint32_t>* gmMRVItemDatabase::Candidates(int32_t type, int32_t level) const
{
    // Level -1 selects the list of the type over all levels. The pointer returned leads into the
    // map and is dead after Clear; null means there is no such list.
    if (level == -1)
    {
        auto found = m_byType.find(type);
        return found == m_byType.end() ? nullptr : &found->second;
    }
    auto found = m_byTypeLevel.find(TypeLevelKey(type, level));
    return found == m_byTypeLevel.end() ? nullptr : &found->second;
}

void gmMRVItemDatabase::ClearCreated(uint32_t index)
{
    if (index < m_items.GetCount() && m_items[index])
        m_items[index]->created = false;
}

void gmMRVItemDatabase::ResetCreated()
{
    for (MRVITEM* item : m_items)
        item->created = false;
}

void gmMRVItemDatabase::Clear()
{
    // Deleting the profiles also takes them out of the object registry. Pointers and indexes held
    // elsewhere, such as the profile index of a carried item, no longer fit afterwards. The
    // services and the loaded flag are left as they are.
    for (MRVITEM* item : m_items)
        delete item;
    m_items.RemoveAll();
    m_index.clear();
    m_levels.clear();
    m_byType.clear();
    m_byTypeLevel.clear();
}

// Descriptions.

void gmMRVItemDatabase::LinkItems()
{
    for (MRVITEM* item : m_items)
    {
        // Remembered before the text is filled in, because the effects below are treated
        // differently for a written description and a generated one.
        bool wasEmpty = item->effect_desc.IsEmpty();
        if (wasEmpty)
        {
            CString lines("");
            AppendBonusDescription(lines, item->stats, "item_");
            // The line break goes in front of a text, and only when something precedes it, so a
            // missing text leaves no blank line.
            auto add = [&lines](const char* id) {
                CString text = ProfileText(id);
                if (text.IsEmpty())
                    return;
                if (!lines.IsEmpty())
                    lines += "\n";
                lines += text;
            };
            if (item->add_skill)
                add("item_add_skill");
            if (item->type == MRV_ITEM_GEM)
                add("item_gem");
            item->effect_desc = lines;
        }
        MRV_ITEM_DESC_RESOLVER values(item);
        CString text;
        ExpandTextTemplate(text, item->effect_desc, &values);
        item->effect_desc = text;
        // A generated description gets the effect's own lines appended; a written one only has its
        // placeholders filled. Expanding right after each effect gives its lines their own values
        // before the lines of the next effect are added.
        auto addEffect = [item, wasEmpty](const MRVEFFECT& effect) {
            if (wasEmpty)
                AppendEffectDescription(item->effect_desc, effect);
            MRVEFFECT_DESC_PARAM effectValues(&effect, nullptr);
            CString expanded;
            ExpandTextTemplate(expanded, item->effect_desc, &effectValues);
            item->effect_desc = expanded;
        };
        if (item->game_effect)
            addEffect(*item->game_effect);
        if (item->banner && m_effects)
            for (const BannerAction& action : item->banner->actions)
                // A teleport names no effect; a wall names a unit profile.
                if (action.target != BANNER_TARGET_SUMMON_WALL && !action.effect.IsEmpty())
                    if (const MRVEFFECT* effect = m_effects->FindProfile(action.effect.GetText()))
                        addEffect(*effect);
    }
}

void MRV_ITEM_DESC_RESOLVER::GetValue(CString& out, TextSlice name, int32_t flags)
{
    // Without an item the output string is left untouched.
    if (!m_item)
        return;
    const MRVITEM& item = *m_item;
    // Stats are tried first, then the named modifiers, then the item's own fields, and the first
    // match wins. Stats are written as whole numbers, modifiers as fractions.
    for (int32_t i = 0; i < MRV_STAT_COUNT; ++i)
        if (name.EqualNoCase(StatNameTable[i].name.GetText()))
        {
            out = IntToText(item.stats.stats[i], flags);
            return;
        }
    for (int32_t i = 0; i < MRV_STAT_NAMED_MOD_COUNT; ++i)
        if (name.EqualNoCase(StatModNameTable[i].name.GetText()))
        {
            out = FractionToText(item.stats.mods[i], flags);
            return;
        }
    // The add_skill value is the id of the skill, not a display name. A name that matches nothing
    // gives an empty text.
    if (name.EqualNoCase("add_skill_uses"))
        out = IntToText(item.add_skill_uses, flags);
    else if (name.EqualNoCase("cost"))
        out = IntToText(item.gold_cost, flags);
    else if (name.EqualNoCase("usage_cost"))
        out = IntToText(item.usage_cost, flags);
    else if (name.EqualNoCase("add_skill"))
        out = item.add_skill ? item.add_skill->id : CString("(unknown)");
    else
        out = CString("");
}

