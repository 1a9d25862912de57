// The unit's id, skill list and grid positions.

#include "game/units/gmMRVUnit.h"

#include "game/units/gmMRVEffect.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"

MRVUNIT::MRVUNIT()
{
    if (g_objectRegistry)
        id = g_objectRegistry->Add(this, 0);
}

MRVUNIT::~MRVUNIT()
{
    Unregister();
    if (iconTexture)
        iconTexture->Release();
}

void MRVUNIT::LoadIcon()
{
    if (iconTexture)
        iconTexture->Release();
    iconTexture = g_graphics ? g_graphics->LoadTexture(iconName.GetText(), nullptr, false, false) : nullptr;
}

void MRVUNIT::Unregister()
{
    if (g_objectRegistry && !id.IsNull())
        g_objectRegistry->Remove(id);
}

void MRVUNIT::SetSkillGrid(const MRVSKILLGRID* grid)
{
    skillGrid = grid;
    skills.RemoveAll();
    if (!grid)
        return;
    skills.SetSize(grid->cells.GetCount());
    for (uint32_t i = 0; i < grid->cells.GetCount(); ++i)
    {
        skills[i].skill = grid->cells[i].skill;
        skills[i].cost = grid->cells[i].cost;
    }
}

void MRVUNIT::UpdateStats(MRVUNIT* unit)
{
    if (!unit || !unit->statsDirty)
        return;
    unit->statsDirty = 0;
    ++unit->statsUpdates;
}

uint32_t MRVUNIT::GetGridSkillCount() const
{
    return skillGrid ? skillGrid->cells.GetCount() : 0;
}

int32_t MRVUNIT::GetGridColumn(uint32_t i) const
{
    return skillGrid && i < skillGrid->cells.GetCount() ? skillGrid->cells[i].x : -1;
}

int32_t MRVUNIT::GetGridRow(uint32_t i) const
{
    return skillGrid && i < skillGrid->cells.GetCount() ? skillGrid->cells[i].y : -1;
}

int32_t MRVUNIT::GetGridStartColumn() const
{
    return skillGrid ? skillGrid->start_x : 0;
}

int32_t MRVUNIT::GetGridStartRow() const
{
    return skillGrid ? skillGrid->start_y : 0;
}

int32_t MRVUNIT::GetInitiative(const MRVUNIT* unit, int32_t)
{
    const int32_t value = unit ? unit->initiative : 10;
    return value < 10 ? 10 : value > 100 ? 100 : value;
}

bool MRVUNIT::HasBuff(const MRVUNIT* unit)
{
    if (unit)
        for (uint32_t i = 0; i < unit->effects.GetCount(); ++i)
            if (unit->effects[i] && !unit->effects[i]->icon.IsEmpty() && unit->effects[i]->buff)
                return true;
    return false;
}

bool MRVUNIT::HasDebuff(const MRVUNIT* unit)
{
    if (unit)
        for (uint32_t i = 0; i < unit->effects.GetCount(); ++i)
            if (unit->effects[i] && !unit->effects[i]->icon.IsEmpty() && unit->effects[i]->debuff)
                return true;
    return false;
}

uint32_t MRVUNIT::TopActionFlags() const
{
    return actionStates.GetCount() ? actionStates[actionStates.GetCount() - 1] : 0;
}
