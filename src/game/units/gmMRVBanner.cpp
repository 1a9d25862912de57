// The banner definition reader.
#include "game/units/gmMRVBanner.h"

#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVProfileReading.h"
#include "script/zp_parser.h"

#include <strings.h>

namespace {

// Row i is registered as firstId + i, and ParseBannerAction takes token - firstId as a
// BANNER_TOKEN, so the rows must keep that enum's order.
constexpr const char* kKeywords[MRVBANNER_KEYWORD_COUNT][2] = {
    {"banner_scene", "MRVBANNER_SCENE"},
    {"fxcast", "MRVBANNER_FXCAST"},
    {"start_action", "MRVBANNER_START_ACTION"},
    {"turn_action", "MRVBANNER_TURN_ACTION"},
    {"block_enemy_banner", "MRVBANNER_BLOCK_ENEMY_BANNER"},
    {"block_inventory", "MRVBANNER_BLOCK_INVENTORY"},
    {"block_active_skills", "MRVBANNER_BLOCK_ACTIVE_SKILLS"},
    {"block_units_voices", "MRVBANNER_BLOCK_UNITS_VOICES"},
};

// The index is the BANNER_TARGET value, so the order must match that enum.
constexpr const char* kTargets[] = {"none", "owner", "enemy", "all", "field_center", "field_random", "summon_wall",
                                    "teleport"};

// The next token when it is a quoted string.
bool ReadQuoted(ZP_PARSER& parser, CString& out)
{
    // A token of another kind is already consumed at this point and is not put back.
    if (parser.GetToken() != STRING)
        return false;
    out = parser.GetTokenText();
    return true;
}

// Reads the target, then the effect and parameter that target calls for. The action is added only
// at the end, so an incomplete one is dropped with a warning and the block goes on being read.
void ReadAction(ZP_PARSER& parser, BannerDesc& banner, bool start, gmMRVEffectManager* effects)
{
    BannerAction action;
    action.start = start ? 1 : 0;
    CString target;
    if (!ReadQuoted(parser, target))
    {
        parser.Warning("Error parse action");
        return;
    }
    action.target = GetBannerTargetId(target.GetText());
    // An unknown target is only warned about: the action is kept with target 8 and must still name
    // an effect.
    if (action.target == BANNER_TARGET_UNKNOWN)
        parser.Warning("Unknown target %s", target.GetText());
    // Teleport has no effect, so its second string is already the parameter.
    if (action.target != BANNER_TARGET_TELEPORT && !ReadQuoted(parser, action.effect))
    {
        parser.Warning("Error parse action");
        return;
    }
    bool hasParameter = action.target == BANNER_TARGET_FIELD_CENTER || action.target == BANNER_TARGET_FIELD_RANDOM ||
                        action.target == BANNER_TARGET_SUMMON_WALL || action.target == BANNER_TARGET_TELEPORT;
    if (hasParameter && !ReadQuoted(parser, action.parameter))
    {
        parser.Warning("Error parse action");
        return;
    }
    // A missing effect only warns. Summon_wall is left out because its name is a unit profile, not
    // an effect.
    if (effects && !action.effect.IsEmpty() && action.target != BANNER_TARGET_SUMMON_WALL &&
        !effects->FindProfile(action.effect.GetText()))
        parser.Warning("unknown effect : '%s'", action.effect.GetText());
    banner.actions.Add(action);
}

} // namespace

BannerDesc::~BannerDesc() { Clear(); }

// ParseBannerAction does not clear first and its actions append, so call this before reading into
// a used descriptor.
void BannerDesc::Clear()
{
    banner_scene = CString();
    fxcast = CString();
    actions.RemoveAll();
    block_enemy_banner = block_inventory = block_active_skills = block_units_voices = false;
}

int32_t GetBannerTargetId(const char* word)
{
    // A null word is compared as "", which matches no entry and gives BANNER_TARGET_UNKNOWN.
    for (int32_t i = 0; i < int32_t(sizeof kTargets / sizeof kTargets[0]); ++i)
        if (strcasecmp(word ? word : "", kTargets[i]) == 0)
            return i;
    return BANNER_TARGET_UNKNOWN;
}

const char* GetBannerTargetName(int32_t target)
{
    return target >= 0 && target < BANNER_TARGET_UNKNOWN ? kTargets[target] : "";
}

int32_t RegisterBannerKeywords(ZP_PARSER& parser, int32_t firstId)
{
    for (int32_t i = 0; i < MRVBANNER_KEYWORD_COUNT; ++i)
        parser.AddKeyword(firstId + i, kKeywords[i][0], kKeywords[i][1]);
    return firstId + MRVBANNER_KEYWORD_COUNT;
}

// What was read before a failure stays in the banner.
bool ParseBannerAction(ZP_PARSER& parser, BannerDesc& banner, int32_t firstId, gmMRVEffectManager* effects)
{
    if (parser.GetToken() != BLOCK_IN)
        return false;
    for (int32_t token = parser.GetToken(); !IsProfileEnd(token); token = parser.GetToken())
    {
        // With firstId 500, "turn_action" arrives as 503 and selects case 3. The block flags take
        // no value; the word alone sets them.
        switch (token - firstId)
        {
        case MRVBANNER_SCENE: banner.banner_scene = parser.GetString(); continue;
        case MRVBANNER_FXCAST: banner.fxcast = parser.GetString(); continue;
        case MRVBANNER_START_ACTION: ReadAction(parser, banner, true, effects); continue;
        case MRVBANNER_TURN_ACTION: ReadAction(parser, banner, false, effects); continue;
        case MRVBANNER_BLOCK_ENEMY_BANNER: banner.block_enemy_banner = true; continue;
        case MRVBANNER_BLOCK_INVENTORY: banner.block_inventory = true; continue;
        case MRVBANNER_BLOCK_ACTIVE_SKILLS: banner.block_active_skills = true; continue;
        case MRVBANNER_BLOCK_UNITS_VOICES: banner.block_units_voices = true; continue;
        default: break;
        }
        // Tokens that are neither a keyword nor "}" are skipped. The first "}" ends the block.
        if (token == BLOCK_OUT)
            return true;
    }
    return false;
}
