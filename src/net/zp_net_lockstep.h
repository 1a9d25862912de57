#pragma once
// The numbered game messages applied in order on every machine: their ids,
// the unit command's sub-commands with their sizes, and the checked readers
// of their fields (a field, string or array that would leave the message is
// refused, never read).

#include <cstdint>
#include <string>

constexpr uint32_t GMMRV_NM_MISSION_START_BATTLE = 10004;
constexpr uint32_t GMMRV_NM_BATTLE_END = 10006;
constexpr uint32_t GMMRV_NM_CLEANUP_DEAD_UNITS = 10020;
constexpr uint32_t GMMRV_NM_LIGHT_HISTORY_AREA = 10021;
constexpr uint32_t GMMRV_NM_COVER_REQ = 10022;
constexpr uint32_t GMMRV_NM_DELETE_UNIT = 10023;
constexpr uint32_t GMMRV_NM_ARENA_COVER_UNIT = 10024;
constexpr uint32_t GMMRV_NM_TOWN_DESTROY = 10025;
constexpr uint32_t GMMRV_NM_ACTIVE_SIDE_NEUTRALS = 10026;
constexpr uint32_t GMMRV_NM_MISSION_RETREAT_BATTLE = 10027;
constexpr uint32_t GMMRV_NM_END_WAIT_PLAYERS = 9969;

// The fixed sizes of the numbered messages built here.
constexpr uint32_t NM_OBJECTS_SYNC_SIZE = 52;
constexpr uint32_t NM_MAKE_UNIT_SIZE = 72;
constexpr uint32_t NM_NEXT_TURN_SIZE = 56;
constexpr uint32_t NM_DELETE_UNIT_SIZE = 44;
constexpr uint32_t NM_CLEANUP_DEAD_UNITS_SIZE = 48;
constexpr uint32_t NM_TOWN_DESTROY_SIZE = 48;
constexpr uint32_t NM_LIGHT_HISTORY_AREA_SIZE = 53;
constexpr uint32_t NM_TERRAIN_SYNC_SIZE = 48;
constexpr uint32_t NM_MAKE_MAPOBJECT_SIZE = 76;
constexpr uint32_t NM_UNIT_CMD_HEADER_SIZE = 52;
constexpr uint32_t GMMRV_NM_UNIT_CMD_ID = 11000;

// Unit sub-commands.
enum : uint32_t
{
    UNIT_CMD_USEITEM = 4,
    UNIT_CMD_PROCESSATTACK = 5,
    UNIT_CMD_PROCESSPATH = 9,
    UNIT_CMD_ACTION_COMPLETE = 13,
    UNIT_CMD_INTERACT = 29,
    UNIT_CMD_DEFEND = 30,
    UNIT_CMD_SKILL = 31,
    UNIT_CMD_ADD_EFFECT = 32,
    UNIT_CMD_TELEPORT = 33,
    UNIT_CMD_RESSURECT = 34,
    UNIT_CMD_RETREAT = 37,
    UNIT_CMD_PASS = 38,
    UNIT_CMD_ON_EVENT_SKILLS = 39,
    UNIT_CMD_SPENT_SKILL = 40,
    UNIT_CMD_DELETE_ITEM = 41,
    UNIT_CMD_MOVE = 42,
    UNIT_CMD_SPENT_UP = 43,
};

// The name of a numbered message or of the end of waiting ("" for others).
const char* GameMessageName(uint32_t id);
// The name between the brackets of a sub-command's log line ("" for an
// unknown one) and the fixed size its body needs (0 for an unknown one).
const char* UnitCommandName(uint32_t sub);
uint32_t UnitCommandSize(uint32_t sub);

// A message's u32 at offset; false when the field leaves the message.
bool ReadMessageU32(const uint8_t* message, uint32_t size, uint32_t offset, uint32_t& out);
// An array reference {count, self-relative offset from the count field} at
// fieldOffset whose count elements of elementSize bytes lie inside the
// message; count 0 is an empty array whose offset is not followed. first is
// the offset of the first element in the message.
bool ReadMessageArray(const uint8_t* message, uint32_t size, uint32_t fieldOffset, uint32_t elementSize,
                      uint32_t& count, uint32_t& first);
// Whether a numbered message is long enough for its fixed part, and for a
// unit command for its sub-command's body; reason says why not.
bool CheckGameMessage(const uint8_t* message, uint32_t size, std::string& reason);
