#pragma once
// The catalogue of the messages the transport and the lobby build: each id
// with its name, fixed size and fields, so that any of them can be built
// from field values and read back field by field with every bound checked
// (the tool's "net msg" and the fuzz target use it).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class NetFieldKind
{
    U8,
    U32,
    I32,
    U64,
    Text, // an i32 self-relative string offset
};

struct NetField
{
    const char* name;
    uint32_t offset;
    NetFieldKind kind;
};

struct NetMessageEntry
{
    uint32_t id;
    const char* name;
    uint32_t fixedSize;
    std::vector<NetField> fields;
};

const std::vector<NetMessageEntry>& NetMessageCatalogue();
const NetMessageEntry* FindNetMessage(const std::string& name);
const NetMessageEntry* FindNetMessage(uint32_t id);

// Builds the message with the given "field=value" pairs (unnamed fields 0,
// texts none); false with the reason for an unknown field or a bad number.
bool BuildNetMessage(const NetMessageEntry& entry, const std::vector<std::pair<std::string, std::string>>& values,
                     std::vector<uint8_t>& out, std::string& reason);
// Reads a message of the catalogue: its fields as "name value" lines (a text
// as name "text" or name none); false with the reason for an unknown id, a
// size below the fixed part, a size field that differs from the bytes, or a
// text outside the message or without its NUL.
bool ReadNetMessage(const uint8_t* bytes, uint32_t size, std::vector<std::string>& lines, std::string& reason);
