// Reads any input as the "logic_map" block of a saved game into the logic
// map of a 6 x 5 world map with its six race layers: nothing crashes, no
// layer changes its size, and the block written afterwards reads back into
// a fresh logic map unchanged.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "game/scene/gmMRVLogicMap.h"
#include "hexmap/zp_go_hexmap.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <string>

namespace fuzz_logic_map_block {

namespace {

void Attach(GMMRV_LOGIC_MAP& land, ZPHexmap& map)
{
    land.AttachHexmap(&map);
    for (const char* race : {"neutral", "empire", "elves", "legions", "dwarves", "undead"})
        land.GetRaceLayer(race);
    land.CreateRaceLayers();
}

void ReadBlock(GMMRV_LOGIC_MAP& land, const std::string& text)
{
    ZP_PARSER parser(true);
    parser.SetText(text.c_str(), int32_t(text.size()), CString("fuzz.sav"));
    parser.GetToken();
    land.Read(parser);
    parser.SetText(nullptr, 0);
}

} // namespace

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 8192)
        return 0;
    MapObjectFuzzGame game;
    ZPHexmap map;
    map.SetSize(6, 5);
    GMMRV_LOGIC_MAP land;
    Attach(land, map);
    ReadBlock(land, std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& layer : land.layers)
        if (layer->strength.GetCount() != 30)
            std::abort();
    std::string written;
    land.Write(written);
    GMMRV_LOGIC_MAP again;
    Attach(again, map);
    ReadBlock(again, written);
    for (size_t i = 0; i < land.layers.size(); ++i)
        for (uint32_t hex = 0; hex < 30; ++hex)
            if (land.layers[i]->strength[hex] != again.layers[i]->strength[hex])
                std::abort();
    return 0;
}

} // namespace fuzz_logic_map_block

ZP_FUZZ_TARGET(fuzz_logic_map_block)
