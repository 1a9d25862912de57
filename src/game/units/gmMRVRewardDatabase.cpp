// The reward database, the reward grammar and the rolls.
#include "game/units/gmMRVRewardDatabase.h"

#include "base/crt_rand.h"
#include "files/zp_modifications.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVProfileReading.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Used when Load gets a null folder.
constexpr const char* kRewardFolder = "Resources\\Profiles\\reward\\";

struct RewardKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr RewardKeyword kRewardKeywords[] = {
    {REWARD_TOKEN_ID, "id", "TOKEN_ID"},
    {REWARD_TOKEN_REWARD, "reward", "TOKEN_REWARD"},
    {REWARD_TOKEN_GOLD, "gold", "TOKEN_GOLD"},
    {REWARD_TOKEN_STONE, "stone", "TOKEN_STONE"},
    {REWARD_TOKEN_MIRA, "mira", "TOKEN_MIRA"},
    {REWARD_TOKEN_LIFE, "life_mana", "TOKEN_LIFE"},
    {REWARD_TOKEN_INFERNAL, "infernal_mana", "TOKEN_INFERNAL"},
    {REWARD_TOKEN_GROVE, "grove_mana", "TOKEN_GROVE"},
    {REWARD_TOKEN_DEATH, "death_mana", "TOKEN_DEATH"},
    {REWARD_TOKEN_RUNESTONE, "runstone_mana", "TOKEN_RUNESTONE"},
    {REWARD_TOKEN_ITEM, "item", "TOKEN_ITEM"},
    {REWARD_TOKEN_RESOURCE, "resource", "TOKEN_RESOURCE"},
    {REWARD_TOKEN_MANA, "mana", "TOKEN_MANA"},
};

// The resource of a resource keyword, -1 for any other token.
int32_t ResourceOfToken(int32_t token)
{
    // Mapped case by case, so the token values need not follow the order of the resource ids.
    switch (token)
    {
    case REWARD_TOKEN_GOLD: return MRV_RESOURCE_GOLD;
    case REWARD_TOKEN_STONE: return MRV_RESOURCE_STONE;
    case REWARD_TOKEN_MIRA: return MRV_RESOURCE_MIRA;
    case REWARD_TOKEN_LIFE: return MRV_RESOURCE_LIFE_MANA;
    case REWARD_TOKEN_INFERNAL: return MRV_RESOURCE_INFERNAL_MANA;
    case REWARD_TOKEN_GROVE: return MRV_RESOURCE_GROVE_MANA;
    case REWARD_TOKEN_DEATH: return MRV_RESOURCE_DEATH_MANA;
    case REWARD_TOKEN_RUNESTONE: return MRV_RESOURCE_RUNSTONE_MANA;
    default: return -1;
    }
}

// a, or a-b as {a, max(a, |b|)}.
MRVREWARDRANGE ReadRange(ZP_PARSER& parser)
{
    MRVREWARDRANGE range;
    // A lone number is a fixed amount: both ends are equal until a second number is found.
    range.min = range.max = parser.GetInt();
    // "100-250" may come as 100 and a negative number, or with a minus sign
    // of its own: either way the size of b counts.
    int64_t b = 0;
    int32_t token = parser.GetToken();
    if (token == MINUS)
        b = parser.GetInt();
    else if (token == NUMBER && parser.GetTokenText()[0] == '-')
    {
        // The number is put back so that GetInt reads it again, sign included. A following number
        // without a minus is not part of the range and stays for the caller.
        parser.UngetToken();
        b = parser.GetInt();
    }
    else
    {
        parser.UngetToken();
        return range;
    }
    // b is 64 bits wide so that the size of INT32_MIN, 2147483648, can be held before it is cut to
    // INT32_MAX. "100-250" gives 100 to 250, while "100-50" gives 100 to 100, so max is never
    // below min.
    b = std::llabs(b);
    range.max = b > range.min ? int32_t(b > INT32_MAX ? INT32_MAX : b) : range.min;
    return range;
}

void ReadStatement(ZP_PARSER& parser, MRVREWARDENTRY& entry, int32_t token)
{
    int32_t resource = ResourceOfToken(token);
    if (resource >= 0)
    {
        entry.resources[resource] = ReadRange(parser);
        return;
    }
    switch (token)
    {
    case REWARD_TOKEN_RESOURCE: entry.any_resource = ReadRange(parser); return;
    case REWARD_TOKEN_MANA: entry.any_mana = ReadRange(parser); return;
    case STRING:
    {
        CString id = parser.GetTokenText();
        // An id is kept only if the item database already exists and knows it, so that database
        // must be filled before rewards are read.
        if (g_itemDatabase && g_itemDatabase->HasItem(id.GetText()))
        {
            MRVREWARDITEM item;
            item.item_id = id;
            entry.items.Add(item);
        }
        else
            parser.Warning("unknown item : '%s'", id.GetText());
        return;
    }
    case REWARD_TOKEN_ITEM:
    {
        CString word = parser.GetString();
        int32_t itemClass = GetItemClassId(word.GetText());
        if (itemClass < 0)
        {
            parser.Warning("invalid item class : '%s'", word.GetText());
            return;
        }
        MRVREWARDITEM item;
        // A class of 0 or more is what makes Roll pick a random item instead of using item_id.
        item.itemClass = itemClass;
        item.level = parser.GetInt();
        entry.items.Add(item);
        return;
    }
    default: parser.ErrorUnrecognizedToken(); return;
    }
}

int32_t DrawRange(const MRVREWARDRANGE& range)
{
    // Both ends are included. For 100 to 250 the span is 151: a draw of 0 gives 100 and the
    // highest draw, 32767, adds 150 and gives 250. The 64-bit product keeps wide ranges from
    // overflowing.
    int64_t span = int64_t(range.max) - range.min + 1;
    return int32_t(range.min + int64_t(crt_rand()) * span / 32768);
}

// A sum that stays inside the 32-bit range however large the file's numbers.
int32_t AddAmount(int32_t a, int32_t b)
{
    int64_t sum = int64_t(a) + b;
    return int32_t(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
}

} // namespace

void SFRewardParserInit(ZP_PARSER& parser)
{
    // Must run once on a parser before ReadRewardProfile uses it, as that function tells
    // statements apart by these token ids.
    for (const RewardKeyword& k : kRewardKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

bool ReadRewardProfile(ZP_PARSER& parser, MRVREWARD& reward)
{
    reward.id = CString();
    reward.entries.RemoveAll();
    // Index of the entry that statements now go into, -1 when none is open. An index stays valid
    // when the array grows, which a reference might not.
    int32_t current = -1;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        switch (token)
        {
        // A separator closes the entry, so statements after it need a new "reward" keyword; a
        // comma keeps the entry open.
        case SEPARATOR: current = -1; continue;
        case COMMA: continue;
        case SRC_FILE_NAME: SkipProfileFileMarker(parser); continue;
        case REWARD_TOKEN_ID: reward.id = parser.GetString(); continue;
        case REWARD_TOKEN_REWARD:
            reward.entries.SetSize(reward.entries.GetCount() + 1);
            current = int32_t(reward.entries.GetCount() - 1);
            continue;
        default: break;
        }
        // ":" is not a token of its own: a lone colon is a label with no text.
        if (token == LABEL || (token == UNKNOWN && std::strcmp(parser.GetTokenText(), ":") == 0))
            continue;
        if (current < 0)
            parser.Warning("syntax error");
        else
            ReadStatement(parser, reward.entries[uint32_t(current)], token);
    }
    return true;
}

void ParseInlineReward(const char* text, MRVREWARD& reward)
{
    // One parser for the whole run; the keywords come with its first use.
    static std::unique_ptr<ZP_PARSER> parser;
    // The parser is shared by all calls, so calls must not overlap.
    if (!parser)
    {
        parser = std::make_unique<ZP_PARSER>();
        SFRewardParserInit(*parser);
    }
    std::string copy = text ? text : "";
    parser->SetText(copy.c_str(), int32_t(copy.size()), CString("inline reward"));
    parser->SetLineMode(true);
    ReadRewardProfile(*parser, reward);
    // The parser outlives this call but the local copy does not, so the text is taken away before
    // returning.
    parser->SetText(nullptr, 0);
}

// Picks one entry, with equal chances, and rolls only that one. Resource amounts in the result are
// overwritten, while item ids are added to those already there. With no entries the result is left
// as it was.
bool MRVREWARD::Roll(MRVREWARDRESULT& result) const
{
    if (entries.IsEmpty())
        return false;
    // The draw is scaled to an index below the count: with 3 entries, draws 0 to 10922 give entry
    // 0 and 10923 gives entry 1.
    const MRVREWARDENTRY& entry = entries[uint32_t(int64_t(crt_rand()) * entries.GetCount() / 32768)];
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        result.resources[r] = DrawRange(entry.resources[r]);
    if (entry.any_resource.min || entry.any_resource.max)
    {
        // r is 0 or 1, so the bonus goes to gold or stone and never to mira. It is added to the
        // amount already rolled for that resource.
        int32_t r = int32_t(int64_t(crt_rand()) * 2 / 32768);
        result.resources[r] = AddAmount(result.resources[r], DrawRange(entry.any_resource));
    }
    if (entry.any_mana.min || entry.any_mana.max)
    {
        // j runs from 0 to 4 and counts on from life mana, so the five manas must stay together at
        // the end of MRV_RESOURCE_ID.
        int32_t j = int32_t(int64_t(crt_rand()) * 5 / 32768);
        int32_t& amount = result.resources[MRV_RESOURCE_LIFE_MANA + j];
        amount = AddAmount(amount, DrawRange(entry.any_mana));
    }
    // Ids picked so far in this roll, handed to each later random pick so that it can leave them
    // out. Items named by id are not entered.
    CDynamicArray<CString> excluded;
    for (const MRVREWARDITEM& item : entry.items)
    {
        bool replaced = false;
        if (item.itemClass < 0)
        {
            result.item_ids.Add(g_itemDatabase ? g_itemDatabase->ResolveProxy(item.item_id.GetText(), replaced)
                                               : item.item_id);
            continue;
        }
        CDynamicArray<int32_t> types;
        types.Add(item.itemClass);
        const MRVITEM* picked = g_itemDatabase ? g_itemDatabase->PickRandomItems(types, item.level, &excluded) : nullptr;
        // A failed pick loses only this item; the rest of the entry is still rolled and Roll
        // returns true.
        if (!picked)
        {
            LogWarning("can't generate item with class '%s' and level %d", GetItemClassWord(item.itemClass), item.level);
            continue;
        }
        // The picked id itself is excluded, not the one ResolveProxy turns it into.
        excluded.Add(picked->id);
        result.item_ids.Add(g_itemDatabase->ResolveProxy(picked->id.GetText(), replaced));
    }
    return true;
}

gmMRVRewardDatabase::~gmMRVRewardDatabase() { Clear(); }

void gmMRVRewardDatabase::Load(const char* folder)
{
    CDynamicArray<CString> files;
    GetModifications().FindFiles(folder ? folder : kRewardFolder, "reward", files, false);
    if (files.IsEmpty())
        return;
    ZP_PARSER parser(true);
    SFRewardParserInit(parser);
    parser.SetLineMode(true);
    for (const CString& file : files)
    {
        // LoadFile hands the text buffer back through this pointer. It is freed only after the
        // profile is read, and also when loading failed but left a buffer.
        char* text = nullptr;
        if (parser.LoadFile(file.GetText(), &text, true))
        {
            // The database owns each reward until Clear deletes it. Load adds to what is there, so
            // a second call keeps the earlier rewards.
            auto* reward = new MRVREWARD;
            ReadRewardProfile(parser, *reward);
            m_rewards.Add(reward);
        }
        if (text)
            MemFree(text);
    }
}

const MRVREWARD* gmMRVRewardDatabase::Find(const char* id) const
{
    // The first match in load order wins when ids repeat. The returned pointer is good only until
    // Clear or the destructor runs.
    for (const MRVREWARD* reward : m_rewards)
        if (SameProfileId(reward->id.GetText(), id))
            return reward;
    return nullptr;
}

void gmMRVRewardDatabase::Clear()
{
    // The array holds bare pointers, so the rewards are deleted before it is emptied.
    for (MRVREWARD* reward : m_rewards)
        delete reward;
    m_rewards.RemoveAll();
}
