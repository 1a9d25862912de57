#pragma once
// The planner's requests of the game answered by a tool's own core
// (zptool_ai_world_game.cpp), for the runs in which the computer opponent
// plays whole world-map turns headless (ai play, net record play), and the
// strikes of their headless arena battles (ai play, net play).

#include "game/ai/gmMRVWorldPlanner.h"

class GMMRVCORE;
class GMMRV_ARENA_SCENE;
class GameDatabases;

class ToolWorldGame final : public LogicWorldGame
{
public:
    // networkGame: the run stands for a network game whatever the core's
    // own mode says.
    // databases: the tool's game data, lent to a core that has none of its
    // own while it looks up a spell.
    ToolWorldGame(GMMRVCORE& core, GameDatabases& databases, bool networkGame = false)
        : m_core(core), m_databases(databases), m_networkGame(networkGame)
    {
    }
    // The end of a side's turn only raises turnOver; the tool starts the
    // next side.
    void FinishSideTurn() override { turnOver = true; }
    void SetSceneSelection(const ZPUID& unit) override;
    bool BeginSpellCast(const char* spellName, MRVUNIT& target) override;
    bool IsWithinMapLevelLimit(const TownBuilding& building) const override;
    const gmMRVSpellDatabase* GetSpellDatabase() const override;
    void GetSpellCastRule(bool& allowed, int32_t& minTurns, int32_t& maxTurns) const override;
    bool IsActingSideHuman() const override { return false; }
    bool IsAutoPlay() const override { return true; }
    bool IsNetworkOrHotseat() const override;

    bool turnOver = false;

private:
    GMMRVCORE& m_core;
    GameDatabases& m_databases;
    bool m_networkGame;
};

// Headless, no attack animation sends its strike: gives every unit of the
// arena that began an attack or a skill and has not struck its "Strike".
void StrikeForUnanimatedUnits(GMMRV_ARENA_SCENE& arena);
