#pragma once
// MRVAC_MAGICZONE: the hexes around a map object where a rule effect falls
// on the units of chosen races, every turn, when a side begins or ends its
// turn, or when a unit steps in. It cannot be visited or used, and shows a
// visual effect on each of its hexes.

#include "game/scene/gmMRVActionClass.h"

enum MRVAC_MAGICZONE_TOKEN : int32_t
{
    TMZ_RADIUS = 57,
    TMZ_EFFECT = 58,
    TMZ_FX = 59,
    TMZ_RACE = 60,
    TMZ_EVENT = 61,
};

// When a zone acts.
enum MRVAC_MAGICZONE_EVENT : int32_t
{
    MAGICZONE_ON_TURN = 0,
    MAGICZONE_ON_SIDE_BEGIN = 1,
    MAGICZONE_ON_SIDE_END = 2,
    MAGICZONE_ON_UNIT_STEP = 3,
};

// A race spec: the low byte a race index 0..5 or one of these, 0x100 a
// negated entry.
enum : int32_t
{
    MAGICZONE_RACE_ALL = 6,
    MAGICZONE_RACE_PLAYER = 7,
    MAGICZONE_RACE_AI = 8,
    MAGICZONE_RACE_OWNER = 9,
    MAGICZONE_RACE_NEGATED = 0x100,
};

class MRVAC_MAGICZONE : public GMMRVActionClass
{
public:
    MRVAC_MAGICZONE();
    ~MRVAC_MAGICZONE() override;

    bool Init(const char* profileName, const Vector3& where) override;
    bool Use(MRVUNIT* unit) override;
    // Once per game turn for a zone acting on "turn".
    void TurnUpdate() override;
    void OnSideChange(const char* endingSide, const char* beginningSide) override;
    bool OnUnitStep(MRVUNIT* unit) override;
    bool IsVisitable() override;
    bool ActsOnStep() override;
    void ApplyToUnit(MRVUNIT* unit) override;
    bool IsUsable(const char* sideName) override;
    int32_t GetUseState(const char* sideName) override;
    bool RegisterDescKeywords(ZP_PARSER& parser) override;
    bool ParseDescToken(ZP_PARSER& parser, int32_t token) override;

    // The affected races from the race specs.
    void ComputeRaceMask();
    // Puts the effect on the units on the zone's hexes whose race the set
    // affects; true when some effect was added. Only on the local turn of a
    // network game, which sends each unit's interaction, unless every
    // machine puts the effect on by itself.
    bool ApplyToRaces(const bool (&races)[6], bool onEveryMachine = false);
    bool IsHexInZone(int32_t where) const;

    int32_t event = MAGICZONE_ON_SIDE_BEGIN;
    int32_t radius = 0;
    CString effectName;
    CString fxName;
    CDynamicArray<int32_t> raceSpecs;
    bool affected[6] = {};
    ZPUID fxGroup;
    ZPUID fxSource;
    ZPUID fxProxy;
    CDynamicArray<int32_t> zoneHexes;

private:
    void CreateFx();
    bool AddEffect(MRVUNIT& unit, bool byName);
    // The effect profile put on the unit at this machine alone.
    bool AddEffectHere(MRVUNIT& unit);
};
