#pragma once
// The registered node classes and their places in the registration order.
// Each class's own file registers it; the place keeps the registry's order
// fixed whatever order the static initialisers run in.

#include "game/ai/gmMRVLogicNode.h"

enum LOGIC_CLASS_RANK : int32_t
{
    LOGIC_RANK_ALLOCRESOURCE,
    LOGIC_RANK_ATTACK,
    LOGIC_RANK_ATTACKTOWN,
    LOGIC_RANK_BUILD_TEAM,
    LOGIC_RANK_CAPTUREGUARDNODE,
    LOGIC_RANK_CAST_SIDE_SPELL,
    LOGIC_RANK_CREATE_CAPITAL_BUILDING,
    LOGIC_RANK_GOTO,
    LOGIC_RANK_GOTOUNIT,
    LOGIC_RANK_HEAL,
    LOGIC_RANK_PROCESS_UNITS,
    LOGIC_RANK_RECRUIT,
    LOGIC_RANK_RESEARCH_SPELL,
    LOGIC_RANK_RESUPLY,
    LOGIC_RANK_REVIVE,
    LOGIC_RANK_TAKE,
    LOGIC_RANK_UPGRADECAPITAL,
    LOGIC_RANK_GOTONODE,
    LOGIC_RANK_PROCESS_ARENA_MELEE_UNIT,
    LOGIC_RANK_PROCESS_ARENA_RANGE_UNIT,
    LOGIC_RANK_PROCESS_UNITS_ARENA,
    LOGIC_RANK_WAIT_FOR_AP_CHANGE,
};

// A task class whose own steps are not built yet: it registers its name and
// steps its children like the base node.
#define MRV_PLAIN_LOGIC_NODE_CLASS(ClassName, Rank)                                                                \
    class ClassName final : public MRVLOGICNODE                                                                    \
    {                                                                                                              \
    };                                                                                                             \
    namespace {                                                                                                    \
    const LogicNodeClassRecordOf<ClassName> s_record_##ClassName(#ClassName, Rank);                               \
    }
