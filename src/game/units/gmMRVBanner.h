#pragma once
// BannerDesc: the banner definition of a banner item, read from the block
// after "banner_profile" in its item profile.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class ZP_PARSER;
class gmMRVEffectManager;

// Action targets; any other word is BANNER_TARGET_UNKNOWN.
enum BANNER_TARGET : int32_t
{
    BANNER_TARGET_NONE = 0,
    BANNER_TARGET_OWNER = 1,
    BANNER_TARGET_ENEMY = 2,
    BANNER_TARGET_ALL = 3,
    BANNER_TARGET_FIELD_CENTER = 4,
    BANNER_TARGET_FIELD_RANDOM = 5,
    BANNER_TARGET_SUMMON_WALL = 6,
    BANNER_TARGET_TELEPORT = 7,
    BANNER_TARGET_UNKNOWN = 8,
};

struct BannerAction
{
    uint8_t start = 0;
    int32_t target = BANNER_TARGET_NONE;
    // An effect profile, or for summon_wall a unit profile.
    CString effect;
    // The FX scene of field_center, field_random, summon_wall and teleport.
    CString parameter;
};

struct BannerDesc
{
    CString banner_scene;
    CString fxcast;
    CDynamicArray<BannerAction> actions;
    bool block_enemy_banner = false;
    bool block_inventory = false;
    bool block_active_skills = false;
    bool block_units_voices = false;

    ~BannerDesc();
    void Clear();
};

enum BANNER_TOKEN : int32_t
{
    MRVBANNER_SCENE = 0,
    MRVBANNER_FXCAST,
    MRVBANNER_START_ACTION,
    MRVBANNER_TURN_ACTION,
    MRVBANNER_BLOCK_ENEMY_BANNER,
    MRVBANNER_BLOCK_INVENTORY,
    MRVBANNER_BLOCK_ACTIVE_SKILLS,
    MRVBANNER_BLOCK_UNITS_VOICES,
    MRVBANNER_KEYWORD_COUNT,
};

// Registers the eight keywords from firstId on; the next free id.
int32_t RegisterBannerKeywords(ZP_PARSER& parser, int32_t firstId);
// Reads the block after "banner_profile" (keywords registered from firstId;
// effect names checked through effects when given). False when "{" is
// missing or the text ends before "}".
bool ParseBannerAction(ZP_PARSER& parser, BannerDesc& banner, int32_t firstId, gmMRVEffectManager* effects);
int32_t GetBannerTargetId(const char* word);
const char* GetBannerTargetName(int32_t target);
