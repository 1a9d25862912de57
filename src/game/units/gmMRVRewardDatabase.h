#pragma once
// gmMRVRewardDatabase: the rewards of the "reward" files of
// "Resources\Profiles\reward\" (alternative payouts of resources and items)
// and the reader of rewards written inline in map-object descriptions.

#include "game/units/gmMRVResources.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_PARSER;

// Keyword ids of the reward grammar.
enum REWARD_TOKEN : int32_t
{
    REWARD_TOKEN_ID = 200150,
    REWARD_TOKEN_REWARD = 200151,
    REWARD_TOKEN_GOLD = 200152,
    REWARD_TOKEN_STONE = 200153,
    REWARD_TOKEN_MIRA = 200154,
    REWARD_TOKEN_LIFE = 200155,
    REWARD_TOKEN_INFERNAL = 200156,
    REWARD_TOKEN_GROVE = 200157,
    REWARD_TOKEN_DEATH = 200158,
    REWARD_TOKEN_RUNESTONE = 200159,
    REWARD_TOKEN_ITEM = 200160,
    REWARD_TOKEN_RESOURCE = 200161,
    REWARD_TOKEN_MANA = 200162,
};

struct MRVREWARDRANGE
{
    int32_t min = 0;
    int32_t max = 0;
};

struct MRVREWARDITEM
{
    // MRV_ITEM_TYPE and level of a generated item; -1 for a named one.
    int32_t itemClass = -1;
    int32_t level = -1;
    CString item_id;
};

struct MRVREWARDENTRY
{
    // One range per resource in MRV_RESOURCE_ID order.
    MRVREWARDRANGE resources[MRV_RESOURCE_COUNT];
    MRVREWARDRANGE any_resource;
    MRVREWARDRANGE any_mana;
    CDynamicArray<MRVREWARDITEM> items;
};

struct MRVREWARDRESULT
{
    int32_t resources[MRV_RESOURCE_COUNT] = {};
    CDynamicArray<CString> item_ids;
};

struct MRVREWARD
{
    CString id;
    CDynamicArray<MRVREWARDENTRY> entries;

    // One entry rolled with the C runtime generator; false without entries.
    bool Roll(MRVREWARDRESULT& result) const;
};

class gmMRVRewardDatabase
{
public:
    gmMRVRewardDatabase() = default;
    ~gmMRVRewardDatabase();
    gmMRVRewardDatabase(const gmMRVRewardDatabase&) = delete;
    gmMRVRewardDatabase& operator=(const gmMRVRewardDatabase&) = delete;

    // Reads "Resources\Profiles\reward\" (or the folder given).
    void Load(const char* folder = nullptr);
    const MRVREWARD* Find(const char* id) const;
    void Clear();

    uint32_t GetCount() const { return m_rewards.GetCount(); }
    const MRVREWARD* GetReward(uint32_t i) const { return i < m_rewards.GetCount() ? m_rewards[i] : nullptr; }

private:
    CDynamicArray<MRVREWARD*> m_rewards;
};

void SFRewardParserInit(ZP_PARSER& parser);
// Reads one reward from the parser's input (id and entries cleared first).
bool ReadRewardProfile(ZP_PARSER& parser, MRVREWARD& reward);
// A reward written inside another description.
void ParseInlineReward(const char* text, MRVREWARD& reward);
