#pragma once
// The frame every lobby-chat message of this folder starts with (u32 type,
// u32 size of the whole message): a fresh zeroed message of a fixed size,
// and the first check of every reader. For the message builders and readers
// of src/net only.

#include "base/binary_io.h"

#include <cstdint>
#include <string>
#include <vector>

// A zeroed message of size bytes with its type and size fields set.
inline std::vector<uint8_t> NewNetMessage(uint32_t type, uint32_t size)
{
    std::vector<uint8_t> message(size, 0);
    StoreU32LE(message.data(), type);
    StoreU32LE(message.data() + 4, size);
    return message;
}

// Whether a message of size bytes holds its fixed part and says its own
// size; reason says why not.
inline bool CheckNetMessageSize(const uint8_t* message, uint32_t size, uint32_t fixed, std::string& reason)
{
    if (!message || size < fixed)
    {
        reason = "message too short";
        return false;
    }
    if (LoadU32LE(message + 4) != size)
    {
        reason = "size field differs from the bytes";
        return false;
    }
    return true;
}
