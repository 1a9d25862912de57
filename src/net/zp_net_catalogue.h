#pragma once
// The table of the network messages: each id with its name, fixed size and
// fields, the way it travels, the field that names its sender and who takes
// it on the receiving machine (for the mission lobby's own messages the
// handler it is dispatched to). Any message of it can be built from field
// values and read back field by field with every bound checked (the tool's
// "net msg" and the fuzz target use it).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MissionLobby;

enum class NetFieldKind
{
    U8,
    U16,
    U32,
    I32,
    U64,
    F32,
    Text,  // an i32 self-relative string offset
    Array, // u32 count, then a u32 offset from the count field to the elements
};

// How a lobby or session message travels between the machines.
enum class LobbyMessageWay
{
    // Not one of the lobby's own (game and mod messages).
    Any,
    // A notice the transport makes itself: nobody sends it.
    Transport,
    LobbyChat,
    Peer,
};

// Who takes a message on the receiving machine.
enum class NetMessageTaker
{
    // Nobody: a message that only keeps a session open or whose sender
    // alone acts on it.
    SentOnly,
    Transport,
    LobbyManager,
    LobbyRoom,
    // The handler of its row, called by the mission lobby.
    MissionLobby,
    // The game core's notice handler.
    CoreNotice,
    // The game core's table of numbered game messages (by id, or by
    // sub-command for the unit commands).
    CoreGame,
};

// The mission lobby's messages fall in three groups: the lobby's own, the
// running game's session protocol (a message shorter than its fixed size
// is refused with a warning before its handler sees it) and the return of
// a player into a running game (each reader says why it refuses one).
enum class NetMessageFamily
{
    Transport,
    Lobby,
    Running,
    Return,
    Notice,
    Game,
    UnitCommand,
};

// Who of the lobby's members may send a message of the running game.
enum class NetSenderRule
{
    Anyone,
    // A player of the game: nobody else takes part in its roll calls and
    // elections.
    Player,
    // The main machine, once the game runs here (a machine coming back does
    // not know it yet).
    MainMachineWhenRunning,
    MainMachine,
    // The machine this one asked for the game state.
    StateSource,
};

using LobbyMessageHandler = bool (MissionLobby::*)(const uint8_t* message, uint32_t size);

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
    NetMessageFamily family = NetMessageFamily::Game;
    NetMessageTaker taker = NetMessageTaker::CoreGame;
    LobbyMessageWay way = LobbyMessageWay::Any;
    // The offset of the field in which the message names its own sender
    // (0: none).
    uint32_t senderField = 0;
    NetSenderRule senderRule = NetSenderRule::Anyone;
    LobbyMessageHandler handler = nullptr;
};

const std::vector<NetMessageEntry>& NetMessageCatalogue();
const NetMessageEntry* FindNetMessage(const std::string& name);
const NetMessageEntry* FindNetMessage(uint32_t id);
// A unit command by its sub-command, any other message by its id alone.
const NetMessageEntry* FindNetMessage(uint32_t id, uint32_t subCommand);

// The way a message of that id travels (Any for an id of no row).
LobbyMessageWay WayOfLobbyMessage(uint32_t type);
// The offset of the field in which a message names its own sender (0: none).
uint32_t SenderFieldOfLobbyMessage(uint32_t type);

// Builds the message with the given "field=value" pairs (unnamed fields 0 or
// their preset, texts none; an array is a comma list of u32 words, each
// element taking elementSize / 4 of them; an array of elements that are no
// whole words is built empty only); false with the reason for an unknown
// field or a bad number.
bool BuildNetMessage(const NetMessageEntry& entry, const std::vector<std::pair<std::string, std::string>>& values,
                     std::vector<uint8_t>& out, std::string& reason);
// Reads a message of the catalogue: its fields as "name value" lines (a text
// as name "text" or name none, an array as name count then its words); false
// with the reason for an unknown id, a size below the fixed part, a size
// field that differs from the bytes, a text outside the message or without
// its NUL, or an array whose count x width leaves the message.
bool ReadNetMessage(const uint8_t* bytes, uint32_t size, std::vector<std::string>& lines, std::string& reason);
