// The numbered game messages' ids, names and checked readers.

#include "net/zp_net_lockstep.h"

#include "base/binary_io.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_message.h"
#include "net/zp_net_settings.h"

#include <cstdio>

namespace {

constexpr char kUnitCommandPrefix[] = "GMMRV_NM_UNIT_CMD.";

// The unit command's row of that sub-command in the message table.
const NetMessageEntry* UnitCommandRow(uint32_t sub)
{
    const NetMessageEntry* entry = FindNetMessage(GMMRV_NM_UNIT_CMD_ID, sub);
    return entry && entry->subCommand >= 0 ? entry : nullptr;
}

} // namespace

const char* GameMessageName(uint32_t id)
{
    // The numbered messages and the end of waiting.
    if (id == GMMRV_NM_UNIT_CMD_ID)
        return "GMMRV_NM_UNIT_CMD";
    const NetMessageEntry* entry = FindNetMessage(id);
    if (!entry || (entry->family != NetMessageFamily::Game && id != GMMRV_NM_END_WAIT_PLAYERS))
        return "";
    return entry->name.c_str();
}

const char* UnitCommandName(uint32_t sub)
{
    const NetMessageEntry* entry = UnitCommandRow(sub);
    return entry ? entry->name.c_str() + sizeof kUnitCommandPrefix - 1 : "";
}

uint32_t UnitCommandSize(uint32_t sub)
{
    const NetMessageEntry* entry = UnitCommandRow(sub);
    return entry ? entry->fixedSize : 0;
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
    // The arena entry's applier refuses a short one itself, with its own line.
    const NetMessageEntry* entry = FindNetMessage(id);
    if (entry && entry->family == NetMessageFamily::Game && id != GMMRV_NM_MISSION_ARENA_IN &&
        size < entry->fixedSize)
    {
        std::snprintf(text, sizeof text, "message %u of %u bytes, needs %u", id, size, entry->fixedSize);
        reason = text;
        return false;
    }
    return true;
}
