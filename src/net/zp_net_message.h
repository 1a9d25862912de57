#pragma once
// The pieces every network message shares: the message ids of the transport
// and the lobby, the queue of whole messages, the registry of message names,
// reading a self-relative string safely, the chat text and the id helpers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Transport, lobby and lobby-session message ids.
constexpr uint32_t ZP_NM_ACKNOWLEDGEMENT = 97;
constexpr uint32_t ZP_NM_PEER_LOST = 98;
constexpr uint32_t ZP_NM_CLIENT_UPDATED = 99;
constexpr uint32_t ZP_NM_LOBBY_CREATE_ACK = 100;
constexpr uint32_t ZP_NM_LOBBY_ENTER_ACK = 101;
constexpr uint32_t ZP_NM_LOBBY_DATA_UPDATED = 102;
constexpr uint32_t ZP_NM_LOBBY_MEMBER_UPDATED = 103;
constexpr uint32_t ZP_NM_LOBBY_ATTR_CHNG_REQ = 104;
constexpr uint32_t ZP_NM_LOBBY_ATTR_CHNG_ACK = 105;
constexpr uint32_t ZP_NM_LOBBY_GAME_PREPARE_START = 106;
constexpr uint32_t ZP_NM_LOBBY_GAME_START_ABORTED = 108;
constexpr uint32_t ZP_NM_LOBBY_LIST_ITEM = 109;
constexpr uint32_t ZP_NM_LOBBY_LIST_END = 110;
constexpr uint32_t ZP_NM_ROLL_CALL = 111;
constexpr uint32_t ZP_NM_CHECK_CONNECTION_REQUEST = 112;
constexpr uint32_t ZP_NM_CHECK_CONNECTION_ACK = 113;
constexpr uint32_t ZP_NM_CHECK_MAIN_REQUEST = 114;
constexpr uint32_t ZP_NM_CHECK_MAIN_ACK = 115;
constexpr uint32_t ZP_NM_CLIENT_LIST = 116;
constexpr uint32_t ZP_NM_READY = 117;
constexpr uint32_t ZP_NM_REQUEST_HISTORY = 118;
constexpr uint32_t ZP_NM_PING_CONNECTION = 119;
constexpr uint32_t ZP_NM_LOBBY_CHAT_MSG = 120;
constexpr uint32_t ZP_NM_LOBBY_JOIN_REQUEST = 129;
constexpr uint32_t ZP_NM_LOBBY_ATTR = 133;
constexpr uint32_t ZP_NM_LOBBY_ATTR_RESEND = 134;

// Fixed sizes of the messages the transport builds.
constexpr uint32_t NM_ACKNOWLEDGEMENT_SIZE = 16;
constexpr uint32_t NM_PEER_LOST_SIZE = 20;
constexpr uint32_t NM_CLIENT_UPDATED_SIZE = 21;
constexpr uint32_t NM_LOBBY_ACK_SIZE = 24;
constexpr uint32_t NM_LOBBY_DATA_UPDATED_SIZE = 21;
constexpr uint32_t NM_LOBBY_MEMBER_UPDATED_SIZE = 33;
constexpr uint32_t NM_LOBBY_LIST_ITEM_SIZE = 36;
constexpr uint32_t NM_LOBBY_LIST_END_SIZE = 20;
constexpr uint32_t NM_LOBBY_JOIN_REQUEST_SIZE = 36;
constexpr uint32_t NM_LOBBY_ATTR_SIZE = 37;
constexpr uint32_t NM_CHAT_MSG_MIN_SIZE = 41;

// A queue of whole messages in one byte buffer: each record is a u32 state
// word (0 when stored) and the message, whose size field gives its length.
class NetMessageQueue
{
public:
    NetMessageQueue() = default;
    NetMessageQueue(const NetMessageQueue&) = delete;
    NetMessageQueue& operator=(const NetMessageQueue&) = delete;

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    uint32_t GetUsedBytes() const { return m_used; }
    bool IsEmpty() const { return m_count == 0; }
    // Offset of the record after the one at offset (records start at 0), or
    // the used byte count at the end.
    uint32_t NextRecord(uint32_t offset) const;
    // The message of the record at offset (after its state word).
    const uint8_t* MessageAt(uint32_t offset) const { return m_buffer.get() + offset + 4; }
    uint8_t* MessageAt(uint32_t offset) { return m_buffer.get() + offset + 4; }
    uint32_t StateAt(uint32_t offset) const;
    void SetStateAt(uint32_t offset, uint32_t state);
    // A copy of the message before the record at offset (the used byte count
    // appends). The buffer grows to (needed / 256 + 1) x 256 bytes when full.
    void InsertBefore(uint32_t offset, const uint8_t* message);
    void Append(const uint8_t* message) { InsertBefore(m_used, message); }
    void RemoveHead();
    // Removes the record at offset, or every record from offset on.
    void RemoveAt(uint32_t offset);
    void RemoveFrom(uint32_t offset);
    // Removes the first count records with one move.
    void RemoveFront(uint32_t count);
    // Grows the buffer once so that bytes more fit (the same 256-byte steps).
    void Reserve(uint32_t bytes);
    void Clear();

private:
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    uint32_t m_used = 0;
};

// Message names by id.
class NetMessageNames
{
public:
    NetMessageNames() = default;
    // The program's registry, filled by static registrars.
    static NetMessageNames& Global();
    // Stores the name; an id past the end first grows the table to
    // ((id + 1) rounded down to a multiple of 32) + 32 entries. Answers true.
    bool Register(uint32_t id, const char* name);
    uint32_t GetLength() const { return uint32_t(m_names.size()); }
    // Null for an id without a name.
    const char* GetName(uint32_t id) const { return id < m_names.size() ? m_names[id] : nullptr; }
    void Clear() { m_names.clear(); }

private:
    std::vector<const char*> m_names;
};

// Registers one name at static start-up.
struct NetMessageNameRegistrar
{
    NetMessageNameRegistrar(uint32_t id, const char* name) { NetMessageNames::Global().Register(id, name); }
};

// The string whose self-relative offset stands at fieldOffset of a message of
// size bytes. present is false for no string (0 or 0xFFFFFFFF); the answer is
// false when the offset points outside the message or the text has no NUL
// before the message ends.
bool ReadMessageString(const uint8_t* message, uint32_t size, uint32_t fieldOffset, std::string& out, bool& present);

// The text of a lobby chat message: as it stands, or a text id translated
// with "%1" and "%2" replaced by its two parameters. False for a message that
// is too short or whose strings leave it.
bool GetChatMessageText(const uint8_t* message, uint32_t size, std::string& out);
// "%1" and "%2" of the translated text id replaced by the parameters (null:
// absent, the marker stays).
std::string FormatTextParams(const char* textId, const char* first, const char* second);
// How chat texts are translated (null: the id itself).
void SetNetTextTranslator(const char* (*translate)(const char* id));

// The largest message of that type a peer may send, header included: 0 for
// a type that never comes from a peer (the transport's own notices). The
// transport refuses a bigger one before it copies or queues it.
uint32_t LargestPeerMessage(uint32_t type);

std::string NetIdToText(uint64_t id);
std::string UIntToText(uint32_t value);
// Decimal text; 0 when empty.
int32_t TextToInt(const char* text);
inline bool IsSameNetId(uint64_t a, uint64_t b) { return a == b; }
// A player or lobby id: high word non-zero or low word above 15.
inline bool IsValidNetId(uint64_t id) { return (id >> 32) != 0 || uint32_t(id) > 15; }
