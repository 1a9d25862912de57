// Reads any input as a whole save text on a core without a mission: the
// up-front check decides, and a text it refuses leaves the running game's
// numbers as they were; nothing crashes.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_load_game {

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
    const bool whole = GMMRVCORE::CheckSaveText(text, size, reason);
    const bool loaded = core.LoadGame(text, size, "fuzz.dat", false);
    // Without a mission scene no map starts: no text loads here.
    if (loaded)
        std::abort();
    if (!whole && (core.turnNumber != 7 || core.difficulty != 2 || core.gameType != 1 ||
                   core.gameMode != MRV_GAME_MODE_WORLD_MAP || core.GetLoadedBattleState() != 0))
        std::abort();
    return 0;
}

} // namespace fuzz_load_game

ZP_FUZZ_TARGET(fuzz_load_game)
