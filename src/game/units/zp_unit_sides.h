#pragma once
// The sides of the game and the units the game keeps, as the units see them:
// side records by race name, who plays a unit, units made from profiles, the
// veterans kept from earlier missions and the upgrade table.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

struct MRVUNITDESC;

// A place a side sees from: its hex and the radius in hexes.
struct MRVVIEWSOURCE
{
    int32_t hex = -1;
    int32_t radius = 0;
};

// A side of the game: its race name (lower case), who plays it (0 computer,
// 1 local, 2 remote), its lord type (0 mage, 1 warrior, 2 guard) and the
// statistics units count into it.
struct MRV_PLAYSIDE
{
    CString raceName;
    int32_t playerType = 0;
    int32_t lordType = 0;
    int32_t potionsUsed = 0;
    int32_t leaderExp = 0;
    int32_t storyLeaderExp = 0;
    // Battle statistics and the two resources.
    uint32_t damageDealt = 0;
    int32_t healing = 0;
    uint32_t resurrections = 0;
    uint32_t kills = 0;
    int32_t gold = 0;
    int32_t stone = 0;
    // Whether the side's units may retreat from a battle.
    bool allowRetreat = true;
    // What the scene sets up per mission and per turn: the team, whether
    // its player is connected, the first-turn income, income and
    // experience percentages, the start bonus, the pause time left, the
    // unit it last selected, the spells cast this turn, the last turn it
    // played and how many it played, its icon, its per-turn counters and
    // the base income of each resource.
    uint32_t team = 0;
    bool connected = false;
    int32_t firstTurnIncomePercent = 100;
    int32_t incomePercent = 100;
    int32_t experiencePercent = 100;
    int32_t startBonus = 0;
    float pauseTime = 0.0f;
    ZPUID rememberedUnit;
    int32_t spellCounter = 0;
    int32_t lastPlayedTurn = 0;
    int32_t playedTurns = 0;
    CString iconName = "checker";
    int32_t turnCounters[8] = {};
    int32_t baseIncome[8] = {};
    // What the side sees now.
    CDynamicArray<MRVVIEWSOURCE> viewSources;
};

class UnitSides
{
public:
    virtual ~UnitSides() = default;

    // The side of that race name (any case), else null.
    virtual MRV_PLAYSIDE* GetPlaysideByRaceName(const char* name) const = 0;
    // 0 for "neutral", 1 + the side's index for a side, -1 for anything else.
    virtual int32_t GetRaceIdByName(const char* name) const = 0;
    // Whether the unit's side is played on this machine, or by the computer.
    virtual bool IsLocalUnit(const ZPUID& unit) const = 0;
    virtual bool IsComputerUnit(const ZPUID& unit) const = 0;
    // The description a unit of the side upgrades to; empty when none.
    virtual CString GetUnitUpgradeName(const char* sideName, const MRVUNITDESC* desc) const = 0;

    // Makes a unit of the profile (a kept veteran unless noVeteran; only a
    // story one with storyVeteransOnly); false for an unknown profile. The
    // caller owns the unit made.
    virtual bool CreateUnit(const char* profile, ZPUID& out, bool loadScene = false, bool noVeteran = false,
                            bool storyVeteransOnly = false) = 0;
    // The unit registered under that text id (any case); null id when none.
    virtual ZPUID FindUnitByName(const char* textId) const = 0;
    virtual bool FindVeteranUnit(ZPUID& out, const char* name, const char* descriptionId) const = 0;
    // Takes a found veteran back into play.
    virtual void TakeVeteranUnit(const ZPUID& unit) = 0;
    // The icon the game's arena list gives the side (the last entry naming
    // it, any case); false, and the icon unchanged, when none does.
    virtual bool GetPlaySideIcon(const char* sideName, CString& icon) const
    {
        (void)sideName;
        (void)icon;
        return false;
    }
};
