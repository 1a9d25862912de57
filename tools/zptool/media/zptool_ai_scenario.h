#pragma once
// The computer opponent's scenarios: small world maps written as lines of
// text (grid, block, side, unit), built through the game scene's operations
// as the game scripts build theirs.
#include "zptool_game_world.h"

#include <map>
#include <string>

class AiScenario
{
public:
    // Reads and builds the scenario; false with a "file:line: why" message
    // on stderr for a line it refuses.
    // program: the program folder with the game data ("data" when empty).
    bool Load(const std::string& path, const std::string& program = "");

    GameToolWorld& World() { return m_world; }
    GMMRV_ARENA_SCENE& Scene() { return m_world.World(); }
    // The unit of that scenario name, or null.
    MRVUNIT* FindUnit(const std::string& name) const;
    const std::map<std::string, ZPUID>& Units() const { return m_units; }

    // The scenario text's lines, exposed for the reader's fuzz target: false
    // and why for the first line refused.
    bool Build(const std::string& text, std::string& error, const std::string& program = "");

private:
    std::string RunLine(const std::vector<std::string>& w);

    GameToolWorld m_world;
    bool m_opened = false;
    bool m_hasGrid = false;
    std::map<std::string, ZPUID> m_units;
};
