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
    F32,
    Text,  // an i32 self-relative string offset
    Array, // u32 count, then a u32 offset from the count field to the elements
};

struct NetField
{
    const char* name;
    uint32_t offset;
    NetFieldKind kind;
    // The builder's value for a field that is not given (-1 for ids).
    bool presetMinusOne = false;
    uint32_t elementSize = 0; // arrays: bytes per element, a multiple of 4
};

struct NetMessageEntry
{
    uint32_t id;
    std::string name;
    uint32_t fixedSize;
    std::vector<NetField> fields;
    // Unit commands: the sub-command at offset 40 (-1 for other messages).
    int32_t subCommand = -1;
};

const std::vector<NetMessageEntry>& NetMessageCatalogue();
const NetMessageEntry* FindNetMessage(const std::string& name);
const NetMessageEntry* FindNetMessage(uint32_t id);
// A unit command by its sub-command, any other message by its id alone.
const NetMessageEntry* FindNetMessage(uint32_t id, uint32_t subCommand);

// Builds the message with the given "field=value" pairs (unnamed fields 0 or
// their preset, texts none; an array is a comma list of u32 words, each
// element taking elementSize / 4 of them); false with the reason for an
// unknown field or a bad number.
bool BuildNetMessage(const NetMessageEntry& entry, const std::vector<std::pair<std::string, std::string>>& values,
                     std::vector<uint8_t>& out, std::string& reason);
// Reads a message of the catalogue: its fields as "name value" lines (a text
// as name "text" or name none, an array as name count then its words); false
// with the reason for an unknown id, a size below the fixed part, a size
// field that differs from the bytes, a text outside the message or without
// its NUL, or an array whose count x width leaves the message.
bool ReadNetMessage(const uint8_t* bytes, uint32_t size, std::vector<std::string>& lines, std::string& reason);
