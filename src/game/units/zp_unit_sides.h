#pragma once
// The sides of the game and the units the game keeps, as the units see them:
// side records by race name, who plays a unit, units made from profiles, the
// veterans kept from earlier missions and the upgrade table.

#include "game/units/gmMRVPlaySide.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

struct MRVUNITDESC;
struct MRV_PLAYSIDE;

class UnitSides
{
public:
    virtual ~UnitSides() = default;

    // The side of that race name (any case), else null.
    virtual MRV_PLAYSIDE* GetPlaysideByRaceName(const char* name) const = 0;
    // The race of a race name (MRV_RACE_ID; -1 for no race).
    virtual int32_t GetRaceIdByName(const char* name) const { return ::GetRaceIdByName(name); }
    // Whether the unit's side is played on this machine, or by the computer
    // (in battles the neutrals' controller answers for the neutral side).
    virtual bool IsLocalUnit(const ZPUID& unit) const = 0;
    virtual bool IsComputerUnit(const ZPUID& unit) const = 0;
    // The computer sides' income percentage of the current difficulty.
    virtual int32_t GetComputerIncomePercent() const = 0;
    // The respawn points' chance (percent) of the current difficulty.
    virtual int32_t GetRespawnPercent() const { return 100; }
    // The description a unit of the side upgrades to; empty when none.
    virtual CString GetUnitUpgradeName(const char* sideName, const MRVUNITDESC* desc) const = 0;
    // Whether the side's capital has a building that provides the profile
    // and that building is not built (no such building: false).
    virtual bool IsUnitBuildingMissing(const char* sideName, const char* profile) const
    {
        (void)sideName;
        (void)profile;
        return false;
    }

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
    // Gives a side that is being set up its logic owner and tree (the
    // computer opponent's, above the units); nothing by default.
    virtual void InitSideLogic(MRV_PLAYSIDE& side) const { (void)side; }
};
