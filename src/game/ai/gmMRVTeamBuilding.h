#pragma once
// Team building: the computer side hires a leader at one of its leaderless
// towns with a small party, all paid at once, one team per step for as long
// as one can be formed (settings AIBuildTeamSizeMin 2, AIBuildTeamSizeMax 4:
// the party units hired with a leader).

#include "game/ai/gmMRVLogicNode.h"

#include <cstdint>

class MRVLOGICNODE_BUILD_TEAM final : public MRVLOGICNODE
{
public:
    int32_t Process() override;
    void DebugRender(LogicDebugPos& pos) override;
    // Forms one team; false when none can be formed (nothing is paid).
    bool BuildTeam();

    // The aiRole every leader it hires receives (0 or 1).
    int32_t role = 0;
};
