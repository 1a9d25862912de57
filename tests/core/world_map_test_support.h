#pragma once
// An empty 8 x 6 world map in a core with its kernel and file service: the
// empire is the human side whose turn it is, the legions and the neutrals are
// played by the computer. Units are placed by name, side and hex; the
// kernel's script variables and the core's recorded operations are at hand.

#include "core/start_test_support.h"
#include "game-scene/scene_test_support.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "support/log_capture.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class EmptyWorldMapTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(8, 6);
        map->playerSide = "empire";
        scene().hexmap = map.get();
        core().gameMode = MRV_GAME_MODE_WORLD_MAP;
        Reset();
    }
    // The empty map again: no battle pending, no units, the sides as above.
    void Reset()
    {
        core().Battle().CancelStartBattle();
        core().gameMode = MRV_GAME_MODE_WORLD_MAP;
        core().networkGame = 0;
        scene().Clear();
        scene().InitPlaySides();
        scene().FindPlaySide("empire")->playerType = 1;
        scene().FindPlaySide("legions")->playerType = 0;
        scene().CurrentSide = "empire";
        TraceOf(core()).ClearRecords();
    }
    void TearDown() override
    {
        core().Battle().CancelStartBattle();
        scene().Clear();
        scene().hexmap = nullptr;
    }
    GMMRVCORE& core() { return world.core; }
    GMMRV_ARENA_SCENE& scene() { return world.core.worldScene; }
    // A unit placed on the world map (the scene owns it).
    MRVUNIT& Place(const char* name, const char* side, int32_t hex, const char* profile = "walker")
    {
        MRVUNIT& unit = world.Make(profile, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 0, side, hex, false));
        return unit;
    }
    void SetInt(const char* name, int32_t value)
    {
        files.kernel.CreateScriptVariable(name, "int", 1, 0);
        files.kernel.SetIntVar(name, value);
    }
    // The arguments of each recorded call of the core's operation.
    std::vector<std::string> Records(const char* operation)
    {
        std::vector<std::string> found;
        for (const CoreRecord& r : TraceOf(core()).GetRecords())
            if (r.operation == operation)
                found.push_back(r.args);
        return found;
    }

    StartFiles files;
    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    LogCapture log;
};
