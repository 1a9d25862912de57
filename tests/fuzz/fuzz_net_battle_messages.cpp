// Reads any input as a message of a network battle or mission taken by a
// game core that knows the fighters: the first byte picks the message (the
// battle start, the arena start, the retreat, the map's end, the neutrals'
// turn through the ordered queue; a party layout, a confirmation or a
// retreat notice through the notice handler), the rest is the message with
// its size field set to its length. Nothing is read past its end, and
// however the layouts arrange the parties, every unit stays in at most one
// party or reserve.
#include "fuzz_registry.h"
#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVPlaySide.h"
#include "hexmap/zp_go_hexmap.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "support/log_capture.h"
#include "units/unit_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace fuzz_net_battle_messages {

void SendNowhere(GMMRVCORE&, const uint8_t*) {}

int TestOneInput(const uint8_t* data, size_t size)
{
    static QuietLog quiet;
    static const uint32_t kIds[] = {10004, 10005, 10027, 10018, 10026, 9988, 9994, 9993};
    if (size < 2 || size > 8192)
        return 0;
    const uint8_t mode = data[0];
    std::vector<uint8_t> message(data + 1, data + size);
    if (message.size() < 40)
        return 0;
    const uint32_t type = kIds[mode % (sizeof kIds / sizeof kIds[0])];
    StoreU32LE(message.data(), type);
    StoreU32LE(message.data() + 4, uint32_t(message.size()));

    UnitWorld world;
    GMMRVCORE& core = world.core;
    ZPHexmap map;
    map.SetSize(6, 5);
    core.worldScene.hexmap = &map;
    core.gameMode = (mode & 0x80) ? MRV_GAME_MODE_START_BATTLE : MRV_GAME_MODE_WORLD_MAP;
    core.networkGame = 1;
    core.localTurn = (mode & 0x40) != 0;
    core.Net().netFatalBoxOpen = true;
    core.Net().netSendGameMessage = &SendNowhere;
    const char* sides[3] = {"empire", "elves", "legions"};
    const int32_t types[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i)
        if (MRV_PLAYSIDE* side = core.worldScene.GetOrAddPlaySide(sides[i]))
            side->playerType = types[i];
    const char* names[5] = {"fz_knight", "fz_squire", "fz_archer", "fz_elf", "fz_demon"};
    const char* unitSides[5] = {"empire", "empire", "empire", "elves", "legions"};
    std::vector<MRVUNIT*> units;
    for (int i = 0; i < 5; ++i)
    {
        world.AddDesc(names[i]);
        ZPUID made;
        core.CreateUnit(names[i], made, false, true, false);
        MRVUNIT* unit = MRVUNIT::FromId(made);
        if (!unit)
            std::abort();
        unit->SetUnitId(names[i]);
        unit->SetSide(unitSides[i]);
        unit->hex = 7 + i;
        core.Net().Net_AddNetUnit(unit->id, false, false);
        units.push_back(unit);
    }
    units[0]->AddPartyMember(units[1]);
    units[0]->AddToReserve(units[2]);
    if (mode & 0x20)
    {
        core.Battle().battle.attacker = units[0];
        core.Battle().battle.defender = units[3];
        core.Net().Net_OpenStartBattle();
    }

    NetMessageQueue queue;
    if (type >= 10000)
    {
        StoreU32LE(message.data() + 32, 1);
        queue.Append(message.data());
        core.Net().netQueue = &queue;
        core.Net().Net_ProcessGameMessages();
        core.Net().netQueue = nullptr;
    }
    else
    {
        core.Net().Net_HandleMessage(type, message.data());
        core.Net().Net_ApplyPartyLayout(core.Net().netAttackerLayout);
        core.Net().Net_ApplyPartyLayout(core.Net().netDefenderLayout);
    }

    // Every unit in at most one party or reserve, never its own.
    std::vector<ZPUID> placed;
    for (MRVUNIT* leader : units)
        for (const CDynamicArray<ZPUID>* list : {&leader->partyMembers, &leader->reserve})
            for (const ZPUID& id : *list)
            {
                if (id == leader->id || std::find(placed.begin(), placed.end(), id) != placed.end())
                    std::abort();
                placed.push_back(id);
            }

    core.Battle().battle.Reset();
    for (MRVUNIT* unit : units)
        unit->DisbandParty(false);
    const std::vector<ZPUID> made = [&] {
        std::vector<ZPUID> ids;
        for (MRVUNIT* unit : units)
            ids.push_back(unit->id);
        return ids;
    }();
    core.arenaScene.Clear();
    core.worldScene.Clear();
    core.worldScene.hexmap = nullptr;
    for (const ZPUID& id : made)
        delete MRVUNIT::FromId(id);
    return 0;
}

} // namespace fuzz_net_battle_messages

ZP_FUZZ_TARGET(fuzz_net_battle_messages)
