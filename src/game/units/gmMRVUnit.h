#pragma once
// MRVUNIT: the unit as the interface reads it until the game's own unit
// lands. It keeps the fields the skill grid and the unit widgets read and
// registers itself with the kernel's id table under its own id.

#include "game/units/gmMRVSkillDatabase.h"
#include "game/units/gmMRVStats.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

class GENERAL_TEXTURE;

// Entry i of a unit's skill list: the profile of the grid's skill i (may be
// null) and the cost still to pay for it, 0 once it is learned.
struct MRVUNITSKILL
{
    const MRVSKILL* skill = nullptr;
    int32_t cost = 0;
};

// The description's portrait files (normal, small, node) and its two size
// values (1 to 3).
struct MRVUNITDESCPORTRAITS
{
    CString portrait;
    CString portraitSmall;
    CString portraitNode;
    int32_t size[2] = {1, 1};
};

// An entry of the level-up list; the portrait tests the first two values.
struct MRVLEVELUP
{
    int32_t values[8] = {};
};

struct MRVEFFECT;

class MRVUNIT
{
public:
    MRVUNIT();
    ~MRVUNIT();
    MRVUNIT(const MRVUNIT&) = delete;
    MRVUNIT& operator=(const MRVUNIT&) = delete;

    // Takes the grid's skills with their costs; entries stay parallel to the
    // grid's cells.
    void SetSkillGrid(const MRVSKILLGRID* grid);
    // Recomputes the effective stats when they are marked dirty.
    static void UpdateStats(MRVUNIT* unit);
    // Revokes the id (the unit is gone for everyone who holds it).
    void Unregister();

    // The grid's skill count, column and row of skill i, start cell.
    uint32_t GetGridSkillCount() const;
    int32_t GetGridColumn(uint32_t i) const;
    int32_t GetGridRow(uint32_t i) const;
    int32_t GetGridStartColumn() const;
    int32_t GetGridStartRow() const;

    static int32_t GetMaxHp(const MRVUNIT* unit) { return unit ? unit->maxHp : 0; }
    // Between 10 and 100.
    static int32_t GetInitiative(const MRVUNIT* unit, int32_t);
    static uint32_t GetCoverPoints(const MRVUNIT* unit) { return unit ? unit->coverPoints : 0; }
    // One of the live effects has an icon and is a buff (a debuff).
    static bool HasBuff(const MRVUNIT* unit);
    static bool HasDebuff(const MRVUNIT* unit);
    // The flag word of the top action state (0 without one).
    uint32_t TopActionFlags() const;

    ZPUID id;
    CString name;
    CString race;
    MRVUNITDESCPORTRAITS description;
    int32_t hp = 0;
    int32_t maxHp = 0;
    int32_t level = 1;
    int32_t mode = 0; // 0 world map, 1 arena
    int32_t movesSpent[2] = {};
    CDynamicArray<uint32_t> actionStates;
    uint8_t imageRefresh = 0;
    uint8_t stateFlag = 0;
    uint8_t moveEnded = 0;
    int32_t levelUps = 0;
    CDynamicArray<MRVLEVELUP> levelUpList;
    MRVSTATS stats = MRVSTATS::Zero();
    int32_t initiative = 10;
    uint32_t coverPoints = 0;
    CDynamicArray<const MRVEFFECT*> effects;
    const MRVSKILLGRID* skillGrid = nullptr;
    CDynamicArray<MRVUNITSKILL> skills;
    int32_t skillPoints = 0;
    int32_t skillChanges = 0;
    uint8_t statsDirty = 0;
    int32_t statsUpdates = 0;
    // The icon texture from the profile's file name (loaded by LoadIcon,
    // released with the unit).
    CString iconName = "resources\\character_default_icon.t";
    GENERAL_TEXTURE* iconTexture = nullptr;
    void LoadIcon();
    CDynamicArray<ZPUID> partyMembers;
};
