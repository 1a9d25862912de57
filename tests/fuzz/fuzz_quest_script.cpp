// Runs any input as a quest's script on a small world map (a hex map of
// 8 x 8 cells, one unit, one zone, a second quest to name): nothing crashes
// or hangs, a script error ends in the error hook with its line, and a
// suspended script resumes from its rest until it ends or waits for an
// event.
#include "fuzz_map_object_game.h"
#include "fuzz_registry.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVQuest.h"
#include "hexmap/zp_go_hexmap.h"
#include "support/log_capture.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz_quest_script {

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    if (size > 4096)
        return 0;
    MapObjectFuzzGame game;
    GMMRVCORE& core = game.core;
    GMMRV_ARENA_SCENE& scene = core.worldScene;
    ZPHexmap map;
    map.SetSize(8, 8);
    scene.hexmap = &map;
    scene.InitPlaySides();
    core.gameMode = MRV_GAME_MODE_WORLD_MAP;
    MRVTRIGGERZONE zone;
    zone.name = "zone";
    zone.hexes.Add(3);
    scene.TriggerZones.Add(zone);
    SetScriptErrorHook([](const char* text) {
        // Every error names the quest and a line; the box text fits its
        // buffer.
        if (std::strncmp(text, "Error in script '", 17) != 0 && std::strstr(text, "not found") == nullptr)
            std::abort();
        if (std::strlen(text) > 511)
            std::abort();
    });
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = raw.substr(0, raw.find('\0'));
    HexmapQuest& quest = map.quests.AddNew();
    quest.name = "fuzz";
    quest.triggerEvent = "Go";
    quest.parameters[0] = "any";
    HexmapQuestLink& link = quest.links.AddNew();
    link.name = "main";
    link.script = text.c_str();
    HexmapQuest& other = map.quests.AddNew();
    other.name = "other";
    other.triggerEvent = "Never";
    ZP_ATTRIBUTES values;
    values.SetString("activator", "walker");
    scene.PostEvent("Go", "first", "second", 3, &values);
    scene.ProcessEvents();
    // Timed waits: each resume reads a shorter rest than the run before, so
    // a bounded number of frames ends every chain of waits.
    for (int frame = 0; frame < 64 && core.gameMode == MRV_GAME_MODE_WORLD_MAP; ++frame)
    {
        scene.ResumeQuestAfterDialog(1000.0f);
        scene.ProcessEvents();
    }
    if (map.quests[0].state.holdState == 1 && map.quests[0].state.holdText.GetLength() >= text.size())
        std::abort();
    SetScriptErrorHook(nullptr);
    scene.Clear();
    scene.hexmap = nullptr;
    return 0;
}

} // namespace fuzz_quest_script

ZP_FUZZ_TARGET(fuzz_quest_script)
