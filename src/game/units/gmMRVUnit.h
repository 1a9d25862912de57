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

    ZPUID id;
    CString name;
    CString race;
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
