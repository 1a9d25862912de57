#pragma once
// The types of a unit's action states (the low 16 bits of a pushed value) and
// the ordered flag of the high 16 bits. The pushers and readers of each state
// are listed with MRVUNIT::PushState; states a unit does not handle itself are
// read by the game through MRVUNIT::GetState.

#include <cstdint>

enum MRV_UNIT_STATE : int32_t
{
    MRV_STATE_IDLE = 0,
    MRV_STATE_GO_TO_TARGET_UNIT = 1,
    MRV_STATE_BUILD_PATH = 2,
    MRV_STATE_ATTACK_AT_HEX = 3,
    MRV_STATE_USE_ITEM = 4,
    MRV_STATE_ATTACK = 5,
    MRV_STATE_SKILL_ATTACK = 6,
    MRV_STATE_HIT = 7,
    MRV_STATE_DYING = 8,
    MRV_STATE_WALK = 9,
    MRV_STATE_WAITING = 10,
    MRV_STATE_DEAD = 11,
    MRV_STATE_INTERACT = 12,
    MRV_STATE_FINISHED = 13,
    MRV_STATE_ARRIVED_AT_TARGET = 14,
    MRV_STATE_APPROACH_UNIT = 15,
    MRV_STATE_ARRIVED_NEXT_TO_UNIT = 16,
    MRV_STATE_GO_TO_OBJECT = 17,
    MRV_STATE_AT_OBJECT = 18,
    MRV_STATE_ENTER_TOWN = 19,
    // Paths to the move target that stop on it, 1 or 2 cells short: the
    // distance is the state's offset from MRV_STATE_PATH_TO_TARGET.
    MRV_STATE_PATH_TO_TARGET = 20,
    MRV_STATE_PATH_TO_TARGET_1 = 21,
    MRV_STATE_PATH_TO_TARGET_2 = 22,
    MRV_STATE_COVER = 23,
    MRV_STATE_ORDERED_ATTACK = 24,
    MRV_STATE_ORDERED_ACTION = 25,
    MRV_STATE_USE_ARENA_ITEM = 26,
    MRV_STATE_STEP_ASIDE = 27,
    MRV_STATE_SHIP_SWITCH = 28,
    MRV_STATE_GO_TO_TARGET_HEX = 29,
};

// The flag of a state ordered by the player or a script: no movement-point
// limit, and "Unit Stop" when it ends.
constexpr uint32_t MRV_STATE_ORDERED = 0x10000;
