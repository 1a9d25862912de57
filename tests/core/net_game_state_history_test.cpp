// The game state a running network game serves to a returning player keeps
// every side's explored ground as it was written: applying it explores
// nothing, whichever side (or none) plays on the applying machine, and a
// side's ground is replaced whole, also when it was empty; the local side's
// ground is shown from it.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "game-scene/scene_test_support.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace net_game_state_history_test {

struct StateWorld : SceneWorld
{
    StateWorld()
    {
        map.SetSize(12, 10);
        core.worldScene.hexmap = &map;
        core.worldScene.InitPlaySides();
        core.missionFile = "resources\\maps\\state.scene";
        core.gameMode = MRV_GAME_MODE_WORLD_MAP;
        core.turnNumber = 2;
        core.worldScene.CurrentSide = "empire";
        for (const char* name : {"empire", "legions"})
            core.worldScene.FindPlaySide(name)->playerType = 0;
    }
    ~StateWorld()
    {
        core.worldScene.Clear();
        core.worldScene.hexmap = nullptr;
    }
    MRVUNIT& Place(const char* name, const char* side, int32_t hex)
    {
        MRVUNIT& unit = Make("walker", name, side, hex);
        EXPECT_TRUE(core.worldScene.AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    MRV_PLAYSIDE& Side(const char* name) { return *core.worldScene.FindPlaySide(name); }
    // Every side's explored ground: each entry with its stamp and flags,
    // then the side's stamp.
    std::string Histories()
    {
        std::string text;
        for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
            if (const MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i))
            {
                text += std::string(side->raceName.GetText()) + ":";
                for (const auto& [hex, area] : side->revealedAreas)
                    text += " " + std::to_string(hex) + "/" + std::to_string(area.radius) + "/" +
                            std::to_string(area.stamp) + (area.replacing ? "r" : "") + (area.superseded ? "s" : "");
                text += " stamp " + std::to_string(side->revealStamp) + "\n";
            }
        return text;
    }
    ZPHexmap map;
};

TEST(NetGameState, AnAppliedStateKeepsEverySidesExploredGroundWhateverSideIsLocal)
{
    QuietLog quiet;
    StateWorld world;
    world.Place("scout", "empire", 20);
    world.Place("brute", "legions", 70);
    world.Place("rider", "empire", 90);
    world.core.World().UpdateSideVisibility("empire", true);
    // The scout walked on without the view following yet, a closed area
    // superseded the rider's ground, and the legions' ground is empty: none
    // of it may be explored again when the state is applied.
    ASSERT_TRUE(world.core.worldScene.MoveUnitToPoint("scout", 33));
    ASSERT_TRUE(world.core.World().RevealForSide(world.Side("empire"), 92, 1, true));
    world.Side("legions").revealedAreas.clear();
    world.Side("legions").revealStamp = 0;
    const std::string written = world.Histories();
    ASSERT_NE(written.find(" 20/"), std::string::npos) << written;
    ASSERT_NE(written.find(" 90/10/0s"), std::string::npos) << written;
    ASSERT_EQ(written.find(" 33/"), std::string::npos) << written;
    std::vector<uint8_t> state;
    ASSERT_TRUE(world.core.Net().Net_CaptureGameState(state, 7));

    for (const char* local : {"empire", "legions", ""})
    {
        SCOPED_TRACE(std::string("local side '") + local + "'");
        for (const char* name : {"empire", "legions"})
            world.Side(name).playerType = std::string(name) == local ? 1 : 0;
        // What the applying machine had explored itself is replaced.
        world.Side("legions").revealedAreas.clear();
        ASSERT_TRUE(world.core.World().RevealForSide(world.Side("legions"), 5, 2, false));
        for (uint32_t cell = 0; cell < world.map.GetCellCount(); ++cell)
            world.map.cells[cell].minimapHidden = 0;
        ASSERT_TRUE(world.core.Net().Net_ApplyGameState(state.data(), uint32_t(state.size())));
        EXPECT_EQ(world.Histories(), written);
        // The local side's ground is shown from its history in its order:
        // the area closed last stays closed.
        EXPECT_EQ(world.core.World().IsHexMinimapHidden(92), std::string(local) == "empire");
        // The next frames' view sees the loaded units where they stand, not
        // as units that moved.
        world.core.World().UpdateSideVisibility("empire", false);
        world.core.World().UpdateSideVisibility("legions", false);
        EXPECT_EQ(world.Histories(), written);
    }
}

} // namespace net_game_state_history_test
