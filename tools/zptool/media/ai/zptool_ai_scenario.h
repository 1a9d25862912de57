#pragma once
// The computer opponent's scenarios: small world maps written as lines of
// text (zptool_ai_scenario_text.h), built through the game scene's
// operations as the game scripts build theirs.
#include "zptool.h"
#include "game/zptool_game_world.h"

#include <map>
#include <string>

class AiScenario
{
public:
    // Reads and builds the scenario from the program folder's game data
    // ("data" when empty); false with a "file:line: why" message on stderr
    // for a line it refuses.
    bool Load(const std::string& path, const std::string& program = "");

    // A mission scene of the game data instead of a scenario (the scene
    // file's path in the game's file system).
    bool LoadMission(const std::string& file, const std::string& program = "");

    GMMRV_ARENA_SCENE& Scene() { return m_world.World(); }
    GMMRVCORE& Core() { return m_world.Core(); }
    gmMRVSpellDatabase& Spells() { return m_world.Spells(); }
    GameDatabases& Databases() { return m_world.Databases(); }
    // The unit of that scenario name, or null.
    MRVUNIT* FindUnit(const std::string& name) const;
    // The town or map object of that scenario name, or null.
    GMMRVActionClass* FindObject(const std::string& name) const;
    // The scenario name of a unit, town or map object; "none" for the null
    // id, a unit's unit id for a unit made later, "?" for anything else.
    std::string NameOf(const ZPUID& id) const;

private:
    GameToolWorld m_world;
    std::map<std::string, ZPUID> m_units;
    std::map<std::string, ZPUID> m_objects;
};

// zptool ai play: sides of a scenario or mission played whole turns by their
// trees (zptool_ai_play.cpp).
int RunAiPlay(const ZpToolArgs& args);
