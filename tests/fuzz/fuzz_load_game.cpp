// Reads any input as a whole save text on a core without a mission: the
// up-front check decides, and a text it refuses leaves the running game's
// numbers as they were; nothing crashes. A text the check lets through is
// read once more as a network state onto a small map with quests, so that
// the statements that need a started map (the quests' among them) are read.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "support/log_capture.h"

#include "hexmap/zp_go_hexmap.h"

#include <cstdlib>
#include <string>

namespace fuzz_load_game {

void LoadOntoQuestMap(const char* text, size_t size)
{
    MapObjectFuzzGame game;
    ZPHexmap map;
    map.SetSize(4, 3);
    for (const char* name : {"Held", "Other \"q\""})
    {
        HexmapQuest quest;
        quest.name = name;
        HexmapQuestLink link;
        link.script = "Wait(10);";
        quest.links.Add(link);
        map.quests.Add(quest);
    }
    game.core.worldScene.hexmap = &map;
    game.core.worldScene.InitPlaySides();
    game.core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    game.core.Saves().LoadGame(text, size, "fuzz.dat", true);
    // What was read must be whole enough to be written again.
    std::string again;
    game.core.Saves().SaveGameToBuffer(again, "fuzz.dat", false);
    game.core.worldScene.Clear();
    game.core.worldScene.hexmap = nullptr;
}

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 16384)
        return 0;
    MapObjectFuzzGame game;
    GMMRVCORE& core = game.core;
    core.turnNumber = 7;
    core.difficulty = 2;
    core.gameType = 1;
    core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    const char* text = reinterpret_cast<const char*>(data);
    std::string reason;
    const bool whole = CoreSaves::CheckSaveText(text, size, reason);
    const bool loaded = core.Saves().LoadGame(text, size, "fuzz.dat", false);
    // Without a mission scene no map starts: no text loads here.
    if (loaded)
        std::abort();
    if (!whole && (core.turnNumber != 7 || core.difficulty != 2 || core.gameType != 1 ||
                   core.gameMode != MRV_GAME_MODE_WORLD_MAP || core.GetLoadedBattleState() != 0))
        std::abort();
    if (whole)
        LoadOntoQuestMap(text, size);
    return 0;
}

} // namespace fuzz_load_game

ZP_FUZZ_TARGET(fuzz_load_game)
