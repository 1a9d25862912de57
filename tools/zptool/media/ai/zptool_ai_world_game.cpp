#include "zptool_ai_world_game.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVTown.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"

#include <algorithm>
#include <cstdio>

void ToolWorldGame::SetSceneSelection(const ZPUID& unit)
{
    m_core.SetSceneSelection(unit, true);
}

bool ToolWorldGame::BeginSpellCast(const char* spellName, MRVUNIT& target)
{
    // The core finds the spell in the game data: the tool's, when the core
    // has none of its own.
    GameDatabases* kept = m_core.databases;
    if (!kept)
        m_core.databases = &m_databases;
    const bool begun = m_core.World().BeginSpellCast(spellName, &target);
    // The core's targeting step casts on the target the cast began with, as
    // the world-map step does in the game's next frame.
    if (begun)
        m_core.World().ShowSpellTargetPrompt(m_core.chosenSpell);
    m_core.databases = kept;
    if (!begun)
        std::fprintf(stderr, "zptool: the core did not begin the cast of '%s'\n", spellName);
    m_core.mapTargetingMode = 0;
    return begun;
}

bool ToolWorldGame::IsWithinMapLevelLimit(const TownBuilding& building) const
{
    MRVBUILDINGLEVEL level;
    level.disabled = building.disabled;
    level.locked = building.locked;
    level.level = building.level;
    return m_core.IsWithinMapLevelLimit(&level);
}

const gmMRVSpellDatabase* ToolWorldGame::GetSpellDatabase() const
{
    return m_core.databases ? &m_core.databases->Spells() : &m_databases.Spells();
}

void ToolWorldGame::GetSpellCastRule(bool& allowed, int32_t& minTurns, int32_t& maxTurns) const
{
    const auto& rule = m_core.Turns().difficultyRules[std::clamp(m_core.difficulty, 0, 2)];
    allowed = rule.spellCast;
    minTurns = rule.spellCastA;
    maxTurns = rule.spellCastB;
}

bool ToolWorldGame::IsNetworkOrHotseat() const
{
    return m_networkGame || m_core.IsNetworkOrAnyHotseat();
}

// Headless, the units' models are not animated, so no attack animation
// sends its strike: a unit that has begun an attack or a skill and has
// not struck is given its "Strike" event between two frames, as the
// animation would give it.
void StrikeForUnanimatedUnits(GMMRV_ARENA_SCENE& arena)
{
    const CDynamicArray<ZPUID> units = arena.Units;
    for (const ZPUID& id : units)
    {
        MRVUNIT* unit = MRVUNIT::FromId(id);
        if (!unit || unit->actionStates.IsEmpty() || unit->struck ||
            !unit->attackAnimationStarted)
            continue;
        const uint32_t state = unit->GetState();
        if (state != MRV_STATE_ATTACK && state != MRV_STATE_SKILL_ATTACK)
            continue;
        MESSAGE strike;
        unit->OnMessage("Strike", nullptr, strike);
    }
}
