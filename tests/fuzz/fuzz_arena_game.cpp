// Reads any input as the inside of a saved game's arena block
// (GMMRVCORE::LoadArenaGame) on a core without a mission, then applies the
// statements it deferred: nothing crashes, and the deferred text is used up.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_arena_game {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 8192)
        return 0;
    MapObjectFuzzGame game;
    GMMRVCORE& core = game.core;
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = raw.substr(0, raw.find('\0'));
    ZP_PARSER parser(true);
    CoreSaves::LoadGameParserInit(parser);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("fuzz.dat"));
    core.Saves().LoadArenaGame(parser);
    parser.SetText(nullptr, 0);
    core.Saves().LoadGameFromBuffer();
    if (!core.Saves().LoadGameFromBuffer())
        std::abort();
    core.Saves().ReleaseArenaSaveUnits();
    return 0;
}

} // namespace fuzz_arena_game

ZP_FUZZ_TARGET(fuzz_arena_game)
