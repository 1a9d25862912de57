// The numbered game messages' ids, names and checked readers.

#include "net/zp_net_lockstep.h"

#include "base/binary_io.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"

#include <cstdio>

namespace {

struct UnitCommandRow
{
    uint32_t sub;
    const char* name;
    uint32_t size;
};

// Sizes of the unit command's messages by sub-command (header and body).
constexpr UnitCommandRow kUnitCommands[] = {
    {UNIT_CMD_USEITEM, "USEITEM", 73},
    {UNIT_CMD_PROCESSATTACK, "PROCESSATTACK", 64},
    {UNIT_CMD_PROCESSPATH, "PROCESSPATH", 64},
    {UNIT_CMD_ACTION_COMPLETE, "ACTION_COMPLETE", 56},
    {UNIT_CMD_INTERACT, "INTERACT", 60},
    {UNIT_CMD_DEFEND, "DEFEND", 56},
    {UNIT_CMD_SKILL, "SKILL", 72},
    {UNIT_CMD_ADD_EFFECT, "ADD_EFFECT", 79},
    {UNIT_CMD_TELEPORT, "TELEPORT", 60},
    {UNIT_CMD_RESSURECT, "RESSURECT", 68},
    {UNIT_CMD_RETREAT, "RETREAT", 56},
    {UNIT_CMD_PASS, "PASS", 56},
    {UNIT_CMD_ON_EVENT_SKILLS, "ON_EVENT_SKILLS", 73},
    {UNIT_CMD_SPENT_SKILL, "SPENT_SKILL", 64},
    {UNIT_CMD_DELETE_ITEM, "DELETE_ITEM", 60},
    {UNIT_CMD_MOVE, "MOVE", 60},
    {UNIT_CMD_SPENT_UP, "SPENT_UP", 60},
};

struct FixedRow
{
    uint32_t id;
    uint32_t size;
};

constexpr FixedRow kFixedSizes[] = {
    {GMMRV_NM_MISSION_START_BATTLE, 75}, {GMMRV_NM_BATTLE_END, 40},
    {GMMRV_NM_ARENA_NEXT_UNIT, 56},      {GMMRV_NM_OBJECTS_SYNC, NM_OBJECTS_SYNC_SIZE},
    {GMMRV_NM_TERRAIN_SYNC, NM_TERRAIN_SYNC_SIZE},       {GMMRV_NM_MISSION_START_TURN, 76},
    {GMMRV_NM_MISSION_NEXT_TURN, NM_NEXT_TURN_SIZE}, {GMMRV_NM_MAKE_UNIT, NM_MAKE_UNIT_SIZE},
    {GMMRV_NM_MAKE_MAPOBJECT, NM_MAKE_MAPOBJECT_SIZE},     {GMMRV_NM_MAP_COMPLETE, 44},
    {GMMRV_NM_CLEANUP_DEAD_UNITS, NM_CLEANUP_DEAD_UNITS_SIZE},
    {GMMRV_NM_LIGHT_HISTORY_AREA, NM_LIGHT_HISTORY_AREA_SIZE},
    {GMMRV_NM_COVER_REQ, 48},            {GMMRV_NM_DELETE_UNIT, NM_DELETE_UNIT_SIZE},
    {GMMRV_NM_ARENA_COVER_UNIT, 44},     {GMMRV_NM_TOWN_DESTROY, NM_TOWN_DESTROY_SIZE},
    {GMMRV_NM_ACTIVE_SIDE_NEUTRALS, 44}, {GMMRV_NM_MISSION_RETREAT_BATTLE, 40},
};

// The names of the numbered messages and of the end of waiting (the
// program's name registry holds only those of its start-up list).
struct NameRow
{
    uint32_t id;
    const char* name;
};

constexpr NameRow kGameNames[] = {
    {GMMRV_NM_MISSION_START_BATTLE, "GMMRV_NM_MISSION_START_BATTLE"},
    {GMMRV_NM_MISSION_ARENA_IN, "GMMRV_NM_MISSION_ARENA_IN"},
    {GMMRV_NM_BATTLE_END, "GMMRV_NM_BATTLE_END"},
    {GMMRV_NM_ARENA_NEXT_UNIT, "GMMRV_NM_ARENA_NEXT_UNIT"},
    {GMMRV_NM_OBJECTS_SYNC, "GMMRV_NM_OBJECTS_SYNC"},
    {GMMRV_NM_TERRAIN_SYNC, "GMMRV_NM_TERRAIN_SYNC"},
    {GMMRV_NM_MISSION_START_TURN, "GMMRV_NM_MISSION_START_TURN"},
    {GMMRV_NM_MISSION_NEXT_TURN, "GMMRV_NM_MISSION_NEXT_TURN"},
    {GMMRV_NM_MAKE_UNIT, "GMMRV_NM_MAKE_UNIT"},
    {GMMRV_NM_MAKE_MAPOBJECT, "GMMRV_NM_MAKE_MAPOBJECT"},
    {GMMRV_NM_MAP_COMPLETE, "GMMRV_NM_MAP_COMPLETE"},
    {GMMRV_NM_CLEANUP_DEAD_UNITS, "GMMRV_NM_CLEANUP_DEAD_UNITS"},
    {GMMRV_NM_LIGHT_HISTORY_AREA, "GMMRV_NM_LIGHT_HISTORY_AREA"},
    {GMMRV_NM_COVER_REQ, "GMMRV_NM_COVER_REQ"},
    {GMMRV_NM_DELETE_UNIT, "GMMRV_NM_DELETE_UNIT"},
    {GMMRV_NM_ARENA_COVER_UNIT, "GMMRV_NM_ARENA_COVER_UNIT"},
    {GMMRV_NM_TOWN_DESTROY, "GMMRV_NM_TOWN_DESTROY"},
    {GMMRV_NM_ACTIVE_SIDE_NEUTRALS, "GMMRV_NM_ACTIVE_SIDE_NEUTRALS"},
    {GMMRV_NM_MISSION_RETREAT_BATTLE, "GMMRV_NM_MISSION_RETREAT_BATTLE"},
    {GMMRV_NM_END_WAIT_PLAYERS, "GMMRV_NM_END_WAIT_PLAYERS"},
    {GMMRV_NM_UNIT_CMD_ID, "GMMRV_NM_UNIT_CMD"},
};

} // namespace

const char* GameMessageName(uint32_t id)
{
    for (const NameRow& row : kGameNames)
        if (row.id == id)
            return row.name;
    return "";
}

const char* UnitCommandName(uint32_t sub)
{
    for (const UnitCommandRow& row : kUnitCommands)
        if (row.sub == sub)
            return row.name;
    return "";
}

uint32_t UnitCommandSize(uint32_t sub)
{
    for (const UnitCommandRow& row : kUnitCommands)
        if (row.sub == sub)
            return row.size;
    return 0;
}

bool ReadMessageU32(const uint8_t* message, uint32_t size, uint32_t offset, uint32_t& out)
{
    out = 0;
    if (!message || uint64_t(offset) + 4 > size)
        return false;
    out = LoadU32LE(message + offset);
    return true;
}

bool ReadMessageArray(const uint8_t* message, uint32_t size, uint32_t fieldOffset, uint32_t elementSize,
                      uint32_t& count, uint32_t& first)
{
    count = 0;
    first = 0;
    uint32_t n = 0, relative = 0;
    if (!ReadMessageU32(message, size, fieldOffset, n) || !ReadMessageU32(message, size, fieldOffset + 4, relative))
        return false;
    if (n == 0)
        return true;
    const int64_t start = int64_t(fieldOffset) + int64_t(int32_t(relative));
    if (start < 0 || start > int64_t(size) || uint64_t(n) * elementSize > uint64_t(size) - uint64_t(start))
        return false;
    count = n;
    first = uint32_t(start);
    return true;
}

bool CheckGameMessage(const uint8_t* message, uint32_t size, std::string& reason)
{
    char text[96];
    if (!message || size < 40)
    {
        reason = "shorter than the numbered header";
        return false;
    }
    const uint32_t id = LoadU32LE(message);
    if (LoadU32LE(message + 4) != size)
    {
        reason = "size field differs from the message";
        return false;
    }
    if (id == GMMRV_NM_UNIT_CMD_ID)
    {
        if (size < NM_UNIT_CMD_HEADER_SIZE)
        {
            reason = "unit command shorter than its header";
            return false;
        }
        const uint32_t sub = LoadU32LE(message + 40);
        const uint32_t need = UnitCommandSize(sub);
        if (need != 0 && size < need)
        {
            std::snprintf(text, sizeof text, "unit command %u of %u bytes, its body needs %u", sub, size, need);
            reason = text;
            return false;
        }
        return true;
    }
    for (const FixedRow& row : kFixedSizes)
        if (row.id == id && size < row.size)
        {
            std::snprintf(text, sizeof text, "message %u of %u bytes, needs %u", id, size, row.size);
            reason = text;
            return false;
        }
    return true;
}
