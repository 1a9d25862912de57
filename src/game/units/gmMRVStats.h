#pragma once
// MRVSTATS: the stat block of units, descriptions, items, skills and effects.
// Stats, modifiers and flags have keyword names that every profile format
// shares; derived values come from a fixed table of formulas with clamps.

#include "kernel/zp_string.h"

#include <cstdint>

class ZP_PARSER;

enum MRV_STAT_ID : int32_t
{
    MRV_STAT_STR = 0,
    MRV_STAT_SPD = 1,
    MRV_STAT_DEX = 2,
    MRV_STAT_AGI = 3,
    MRV_STAT_VIT = 4,
    MRV_STAT_DEF = 5,
    MRV_STAT_RES = 6,
    MRV_STAT_HP = 7,
    MRV_STAT_DMG = 8,
    MRV_STAT_CRIT = 9,
    MRV_STAT_FLEE = 10,
    MRV_STAT_INI = 11,
    MRV_STAT_MOV = 12,
    MRV_STAT_MOVWM = 13,
    MRV_STAT_AP = 14,
    MRV_STAT_UP = 15,
    MRV_STAT_COVER = 16,
    MRV_STAT_LEADERSHIP = 17,
    MRV_STAT_VIEWRADIUS = 18,
    MRV_STAT_RESERVE = 19,
    MRV_STAT_RECOVERY = 20,
    MRV_STAT_VAMPIRE = 21,
    MRV_STAT_DISCOUNT = 22,
    MRV_STAT_BONUSEXP = 23,
    MRV_STAT_ATCK_RANGE = 24,
    MRV_STAT_ZONE_RADIUS = 25,
    MRV_STAT_RES_EARTH = 26,
    MRV_STAT_RES_AIR = 27,
    MRV_STAT_RES_WATER = 28,
    MRV_STAT_RES_FIRE = 29,
    MRV_STAT_RES_DEATH = 30,
    MRV_STAT_RES_MIND = 31,
    MRV_STAT_RES_DIVINE = 32,
    MRV_STAT_RES_SLASH = 33,
    MRV_STAT_RES_PIERCE = 34,
    MRV_STAT_RES_BLUNT = 35,
    MRV_STAT_COUNT = 36,
};

enum MRV_STAT_MOD_ID : int32_t
{
    MRV_MOD_DMG_STR = 0,
    MRV_MOD_DMG_AGI = 1,
    MRV_MOD_CRIT_DEX = 2,
    MRV_MOD_CRIT_VIT = 3,
    MRV_MOD_FLEE_AGI = 4,
    MRV_MOD_FLEE_SPD = 5,
    MRV_MOD_HP_VIT = 6,
    MRV_MOD_HP_STR = 7,
    MRV_MOD_INI_SPD = 8,
    MRV_MOD_INI_DEX = 9,
    MRV_MOD_MOV = 10,
    MRV_MOD_MOVWM = 11,
    MRV_MOD_COVER = 12,
    MRV_MOD_VIEWRADIUS = 13,
    MRV_MOD_RECOVERY = 14,
    MRV_MOD_DISCOUNT = 15,
    MRV_MOD_BONUSEXP = 16,
    // The unnamed modifier: the percentage of res and def that reaches the
    // element resistances.
    MRV_MOD_RESIST_FACTOR = 17,
    MRV_STAT_NAMED_MOD_COUNT = 17,
    MRV_STAT_MOD_COUNT = 18,
};

enum MRV_STAT_FLAG : int32_t
{
    MRV_FLAG_IMMUNE_PHYS_DAMAGE = 0,
    MRV_FLAG_IMMUNE_COVER = 1,
    MRV_FLAG_IMMUNE_PUSH = 2,
    MRV_FLAG_IMMUNE_TELEPORT = 3,
    MRV_FLAG_IMMUNE_MORPH = 4,
    MRV_FLAG_IMMUNE_DOPEL = 5,
    MRV_FLAG_SHOP_STEALING = 6,
    MRV_FLAG_SHOPS_DISABLED = 7,
    MRV_STAT_FLAG_COUNT = 8,
    // The state bytes, which have no keyword.
    MRV_FLAG_PARALIZE = 8,
    MRV_FLAG_IGNORE_DEF = 9,
    MRV_FLAG_IGNORE_RES = 10,
    MRV_FLAG_IGNORE_NDEF = 11,
    MRV_FLAG_IGNORE_NRES = 12,
};

enum MRV_ELEMENT : int32_t
{
    MRV_ELEMENT_NONE = -1,
    MRV_ELEMENT_EARTH = 0,
    MRV_ELEMENT_AIR = 1,
    MRV_ELEMENT_WATER = 2,
    MRV_ELEMENT_FIRE = 3,
    MRV_ELEMENT_DEATH = 4,
    MRV_ELEMENT_MIND = 5,
    MRV_ELEMENT_DIVINE = 6,
    MRV_ELEMENT_SLASH = 7,
    MRV_ELEMENT_PIERCE = 8,
    MRV_ELEMENT_BLUNT = 9,
    MRV_ELEMENT_COUNT = 10,
};

// The word of an element id -1..9 ("none" for -1); "" for any other id.
const char* GetElementName(int32_t element);
// The id of an element word (case-insensitive; "melee" is slash); -1 for a
// null, empty or unknown text, "none" included.
int32_t GetElementId(const char* text);

struct MRVSTATNAME
{
    CString name;
    int32_t id = 0;
};

struct MRVSTATS;

struct MRVSTATFORMULA
{
    struct PAIR
    {
        int32_t stat = 0;
        int32_t mod = 0;
    };
    uint32_t count = 0;
    PAIR pairs[2];
    int32_t base = 0;
    int32_t min = INT32_MIN;
    int32_t max = INT32_MAX;

    // (base + the sum of stats[stat] x mods[mod] over the pairs) / 100,
    // truncated toward zero. The sum is kept exact (no 32-bit wrap), so
    // large stats clamp instead of turning over.
    static int64_t Eval(const MRVSTATFORMULA& formula, const MRVSTATS& stats);
};

// One formula per stat, by MRV_STAT_ID; filled at static start-up.
extern MRVSTATFORMULA StatFormulaTable[MRV_STAT_COUNT];
void ResetStatFormulas();
void InitStatFormulas();

extern MRVSTATNAME StatNameTable[MRV_STAT_COUNT];
extern MRVSTATNAME StatModNameTable[MRV_STAT_MOD_COUNT];
extern MRVSTATNAME StatFlagNameTable[MRV_STAT_FLAG_COUNT];

struct MRVSTATS
{
    int32_t stats[MRV_STAT_COUNT];
    int32_t mods[MRV_STAT_MOD_COUNT];
    uint8_t flags[MRV_STAT_FLAG_COUNT];
    uint8_t Paralize;
    uint8_t IgnoreDef;
    uint8_t IgnoreRes;
    uint8_t IgnoreNDef;
    uint8_t IgnoreNRes;
    // Upper limit of world-map movement; -1 (compared unsigned) never limits.
    int32_t MovWMLimit;

    // The defaults of a unit's block: vit 1, ap 1, viewradius 10, hp_vit_mod
    // 1, the resistance factor 100, no world-map limit.
    MRVSTATS();
    // Every field 0: the changes an effect, item or skill adds.
    static MRVSTATS Zero();

    // stats[stat] plus its formula, clamped to the formula's range; 0 for a
    // stat outside the table.
    int32_t GetDerived(int32_t stat) const;
    int32_t GetHp() const { return GetDerived(MRV_STAT_HP); }
    int32_t GetDmg() const { return GetDerived(MRV_STAT_DMG); }
    int32_t GetCrit() const { return GetDerived(MRV_STAT_CRIT); }
    int32_t GetFlee() const { return GetDerived(MRV_STAT_FLEE); }
    int32_t GetIni() const { return GetDerived(MRV_STAT_INI); }
    int32_t GetMov() const { return GetDerived(MRV_STAT_MOV); }
    int32_t GetAp() const { return GetDerived(MRV_STAT_AP); }
    int32_t GetUp() const { return GetDerived(MRV_STAT_UP); }
    int32_t GetCover() const { return GetDerived(MRV_STAT_COVER); }
    int32_t GetLeadership() const { return GetDerived(MRV_STAT_LEADERSHIP); }
    int32_t GetViewRadius() const { return GetDerived(MRV_STAT_VIEWRADIUS); }
    int32_t GetReserve() const { return GetDerived(MRV_STAT_RESERVE); }
    int32_t GetRecovery() const { return GetDerived(MRV_STAT_RECOVERY); }
    int32_t GetVampire() const { return GetDerived(MRV_STAT_VAMPIRE); }
    int32_t GetDiscount() const { return GetDerived(MRV_STAT_DISCOUNT); }
    // The buyer's discount of a stat block (formula and own stat, clamped).
    static int32_t GetDiscount(const MRVSTATS& stats) { return stats.GetDerived(MRV_STAT_DISCOUNT); }
    int32_t GetBonusExp() const { return GetDerived(MRV_STAT_BONUSEXP); }
    int32_t GetAtckRange() const { return GetDerived(MRV_STAT_ATCK_RANGE); }
    int32_t GetZoneRadius() const { return GetDerived(MRV_STAT_ZONE_RADIUS); }
    // Derived movwm, limited by MovWMLimit compared unsigned.
    int32_t GetMovWM() const;
    int32_t GetFleeChance() const;
    int32_t GetCritChance() const;
    int32_t GetIniChance() const;

    // The resistance to an element 0..9 after the Ignore bytes; 0 otherwise.
    static int32_t GetResistance(int32_t element, const MRVSTATS& stats);

    // Ids by name, ignoring case; -1 when unknown. Modifiers: the 17 named.
    static int32_t FindStat(const char* name);
    static int32_t FindMod(const char* name);
    // The table entry, or a shared entry with an empty name.
    static const MRVSTATNAME& GetStatName(int32_t id);
    static const MRVSTATNAME& GetModName(int32_t id);
    static const MRVSTATNAME& GetFlagName(int32_t id);

    // Add the names as keywords from firstId on, remember firstId for the
    // readers, and return the next free id.
    static int32_t RegisterStatKeywords(ZP_PARSER& parser, int32_t firstId);
    static int32_t RegisterModKeywords(ZP_PARSER& parser, int32_t firstId);
    static int32_t RegisterFlagKeywords(ZP_PARSER& parser, int32_t firstId);
    static int32_t GetFirstStatId() { return s_firstStatId; }
    static int32_t GetFirstModId() { return s_firstModId; }
    static int32_t GetFirstFlagId() { return s_firstFlagId; }

    // For the current token: a stat or modifier keyword reads its integer, a
    // flag keyword sets its flag; false for any other token.
    bool ReadStat(ZP_PARSER& parser, int32_t token);
    bool ReadMod(ZP_PARSER& parser, int32_t token);
    bool ReadFlag(int32_t token);
    // The same for a table whose stat names start at firstStatId, with the
    // modifier and flag names right after them (skills and items register
    // the three blocks in a row at ids of their own).
    bool ReadKeyword(ZP_PARSER& parser, int32_t token, int32_t firstStatId);

    // " name value;" for each non-zero stat / named modifier, " name;" for
    // each set flag.
    static void WriteStats(CString& out, const MRVSTATS& stats);
    static void WriteMods(CString& out, const MRVSTATS& stats);
    static void WriteFlags(CString& out, const MRVSTATS& stats);
    // The one-line dump of saved games.
    static void Print(CString& out, const MRVSTATS& stats);

private:
    struct ZeroTag
    {
    };
    explicit MRVSTATS(ZeroTag);

    static int32_t s_firstStatId;
    static int32_t s_firstModId;
    static int32_t s_firstFlagId;
};
