#pragma once
// A small network battle for the fuzz targets of the arena messages: a core
// in a network game with four arena units (network ids 1 and 2, two without
// one), and the input taken as a message of the given id (its first word set
// to the id, so that the input reaches the body).
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "hexmap/zp_go_hexmap.h"
#include "support/log_capture.h"
#include "units/unit_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fuzz_arena_net {

inline void SendNowhere(GMMRVCORE&, const uint8_t*) {}

inline int32_t LocalSlotOne(GMMRVCORE&)
{
    return 1;
}

template <class Apply>
int RunArenaMessage(const uint8_t* data, size_t size, uint32_t type, Apply apply)
{
    static QuietLog quiet;
    if (size > 4096)
        return 0;
    UnitWorld world;
    ZPHexmap map;
    map.SetSize(10, 8);
    GMMRV_ARENA_SCENE& arena = world.core.arenaScene;
    arena.hexmap = &map;
    arena.InitPlaySides();
    arena.BuildArenaGrid();
    world.core.gameMode = MRV_GAME_MODE_ARENA;
    world.core.networkGame = 1;
    world.core.Net().netSendGameMessage = &SendNowhere;
    world.core.Net().netArenaLobby.localSlot = &LocalSlotOne;
    const char* names[4] = {"fz_a", "fz_b", "fz_c", "fz_d"};
    const int32_t netIds[4] = {1, 2, -1, -1};
    std::vector<ZPUID> before;
    for (int i = 0; i < 4; ++i)
    {
        world.AddDesc(names[i]);
        ZPUID made;
        world.core.CreateUnit(names[i], made, false, true, false);
        MRVUNIT* unit = MRVUNIT::FromId(made);
        if (!unit)
            std::abort();
        unit->SetUnitId(names[i]);
        unit->SetSide(i < 2 ? "empire" : "neutral");
        unit->networkId = netIds[i];
        unit->hp = 10;
        arena.AddUnit(unit->id, 1, i < 2 ? "empire" : "neutral", 11 + i * 10, false);
        before.push_back(unit->id);
    }
    std::vector<uint8_t> message(data, data + size);
    if (message.size() >= 4)
        for (int i = 0; i < 4; ++i)
            message[size_t(i)] = uint8_t(type >> (8 * i));
    apply(world.core, message.empty() ? nullptr : message.data(), uint32_t(message.size()));
    // Whatever the message, the arena keeps exactly its units.
    std::vector<ZPUID> after(arena.GetUnits().begin(), arena.GetUnits().end());
    auto less = [](const ZPUID& a, const ZPUID& b) { return a.serial < b.serial; };
    std::sort(before.begin(), before.end(), less);
    std::sort(after.begin(), after.end(), less);
    if (before != after)
        std::abort();
    world.core.Battle().ClearCoverState();
    arena.DeleteUnits();
    arena.Clear();
    arena.hexmap = nullptr;
    return 0;
}

} // namespace fuzz_arena_net
