// Message queues, message names, message strings and chat texts.

#include "net/zp_net_message.h"

#include "base/binary_io.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* (*s_translate)(const char* id) = nullptr;

// The message names of the transport and the lobby, in id order.
const NetMessageNameRegistrar s_names[] = {
    {ZP_NM_ACKNOWLEDGEMENT, "ZP_NM_ACKNOWLEDGEMENT"},
    {ZP_NM_CLIENT_UPDATED, "ZP_NM_CLIENT_UPDATED"},
    {ZP_NM_LOBBY_CREATE_ACK, "ZP_NM_LOBBY_CREATE_ACK"},
    {ZP_NM_LOBBY_ENTER_ACK, "ZP_NM_LOBBY_ENTER_ACK"},
    {ZP_NM_LOBBY_DATA_UPDATED, "ZP_NM_LOBBY_DATA_UPDATED"},
    {ZP_NM_LOBBY_MEMBER_UPDATED, "ZP_NM_LOBBY_MEMBER_UPDATED"},
    {ZP_NM_LOBBY_ATTR_CHNG_REQ, "ZP_NM_LOBBY_ATTR_CHNG_REQ"},
    {ZP_NM_LOBBY_ATTR_CHNG_ACK, "ZP_NM_LOBBY_ATTR_CHNG_ACK"},
    {ZP_NM_LOBBY_GAME_PREPARE_START, "ZP_NM_LOBBY_GAME_PREPARE_START"},
    {ZP_NM_LOBBY_GAME_START_ABORTED, "ZP_NM_LOBBY_GAME_START_ABORTED"},
    {ZP_NM_LOBBY_LIST_ITEM, "ZP_NM_LOBBY_LIST_ITEM"},
    {ZP_NM_LOBBY_LIST_END, "ZP_NM_LOBBY_LIST_END"},
    {ZP_NM_ROLL_CALL, "ZP_NM_ROLL_CALL"},
    {ZP_NM_CHECK_CONNECTION_REQUEST, "ZP_NM_CHECK_CONNECTION_REQUEST"},
    {ZP_NM_CHECK_CONNECTION_ACK, "ZP_NM_CHECK_CONNECTION_ACK"},
    {ZP_NM_CHECK_MAIN_REQUEST, "ZP_NM_CHECK_MAIN_REQUEST"},
    {ZP_NM_CHECK_MAIN_ACK, "ZP_NM_CHECK_MAIN_ACK"},
    {ZP_NM_CLIENT_LIST, "ZP_NM_CLIENT_LIST"},
    {ZP_NM_READY, "ZP_NM_READY"},
    {ZP_NM_REQUEST_HISTORY, "ZP_NM_REQUEST_HISTORY"},
    {ZP_NM_PING_CONNECTION, "ZP_NM_PING_CONNECTION"},
    {ZP_NM_LOBBY_CHAT_MSG, "ZP_NM_LOBBY_CHAT_MSG"},
};

// The largest message each type may have when it comes from a peer. Fixed
// messages are as long as their builders make them; those that carry texts
// or lists have room for them; a numbered message or a mod message fills at
// most one message page; only a game state (a whole saved game) is larger.
struct PeerMessageLimit
{
    uint32_t type;
    uint32_t largest;
};

constexpr uint32_t kLobbyMessage = 64u << 10;
constexpr uint32_t kGameStateLargest = 32u << 20;

constexpr PeerMessageLimit kPeerLimits[] = {
    {ZP_NM_ACKNOWLEDGEMENT, NM_ACKNOWLEDGEMENT_SIZE},
    // The transport's own notices reach only this machine's callback.
    {ZP_NM_PEER_LOST, 0},
    {ZP_NM_CLIENT_UPDATED, 0},
    {ZP_NM_LOBBY_CREATE_ACK, 0},
    {ZP_NM_LOBBY_ENTER_ACK, 0},
    {ZP_NM_LOBBY_DATA_UPDATED, 0},
    {ZP_NM_LOBBY_MEMBER_UPDATED, 0},
    {ZP_NM_LOBBY_LIST_ITEM, 0},
    {ZP_NM_LOBBY_LIST_END, 0},
    {ZP_NM_LOBBY_JOIN_REQUEST, 0},
    // Names without messages.
    {ZP_NM_LOBBY_GAME_PREPARE_START, 0},
    {ZP_NM_LOBBY_GAME_START_ABORTED, 0},
    {126, kGameStateLargest}, // ZP_NM_GAME_STATE
    // The mod exchange: data parts, answers and requests.
    {9970, NET_PAGE_SIZE},
    {9971, NET_PAGE_SIZE},
    {9972, NET_PAGE_SIZE},
    {9989, 36}, // GMMRV_NM_CLOCK_SYNC
    {9990, 37}, // GMMRV_NM_ARENA_UNIT_STATE
    {GMMRV_NM_MISSION_CLN_ARENA_OUT, 32},
    {GMMRV_NM_MISSION_CLN_ARENA_STARTED, 32},
    {9993, 32}, // GMMRV_NM_MISSION_CLN_START_BATTLE_RETREAT
    {9994, 32}, // GMMRV_NM_MISSION_CLN_ARENA_READY
    {GMMRV_NM_TURN_TIMER_SYNC, 48},
    {GMMRV_NM_MISSION_CLN_STARTED, 32},
    // Numbered game messages.
    {GMMRV_NM_MISSION_START_BATTLE, NET_PAGE_SIZE},
    {GMMRV_NM_MISSION_ARENA_IN, NET_PAGE_SIZE},
    {GMMRV_NM_BATTLE_END, 40},
    {GMMRV_NM_ARENA_NEXT_UNIT, NET_PAGE_SIZE},
    {GMMRV_NM_OBJECTS_SYNC, NET_PAGE_SIZE},
    {GMMRV_NM_TERRAIN_SYNC, NET_PAGE_SIZE},
    {GMMRV_NM_MISSION_START_TURN, NET_PAGE_SIZE},
    {GMMRV_NM_MISSION_NEXT_TURN, NM_NEXT_TURN_SIZE},
    {GMMRV_NM_MAKE_UNIT, NET_PAGE_SIZE},
    {GMMRV_NM_MAKE_MAPOBJECT, NET_PAGE_SIZE},
    {GMMRV_NM_MAP_COMPLETE, kLobbyMessage},
    {GMMRV_NM_CLEANUP_DEAD_UNITS, NET_PAGE_SIZE},
    {GMMRV_NM_LIGHT_HISTORY_AREA, NM_LIGHT_HISTORY_AREA_SIZE},
    {GMMRV_NM_COVER_REQ, 48},
    {GMMRV_NM_DELETE_UNIT, NM_DELETE_UNIT_SIZE},
    {GMMRV_NM_ARENA_COVER_UNIT, 44},
    {GMMRV_NM_TOWN_DESTROY, NM_TOWN_DESTROY_SIZE},
    {GMMRV_NM_ACTIVE_SIDE_NEUTRALS, 44},
    {GMMRV_NM_MISSION_RETREAT_BATTLE, 40},
    {GMMRV_NM_UNIT_CMD_ID, NET_PAGE_SIZE},
};

const char* Translate(const char* id)
{
    const char* text = s_translate ? s_translate(id) : nullptr;
    return text ? text : id;
}

} // namespace

uint32_t NetMessageQueue::NextRecord(uint32_t offset) const
{
    if (offset + 4 + 8 > m_used)
        return m_used;
    return offset + 4 + LoadU32LE(m_buffer.get() + offset + 8);
}

uint32_t NetMessageQueue::StateAt(uint32_t offset) const
{
    return LoadU32LE(m_buffer.get() + offset);
}

void NetMessageQueue::SetStateAt(uint32_t offset, uint32_t state)
{
    StoreU32LE(m_buffer.get() + offset, state);
}

void NetMessageQueue::InsertBefore(uint32_t offset, const uint8_t* message)
{
    const uint32_t size = LoadU32LE(message + 4);
    Reserve(4 + size);
    if (offset > m_used)
        offset = m_used;
    std::memmove(m_buffer.get() + offset + 4 + size, m_buffer.get() + offset, m_used - offset);
    StoreU32LE(m_buffer.get() + offset, 0);
    std::memcpy(m_buffer.get() + offset + 4, message, size);
    m_used += 4 + size;
    ++m_count;
}

void NetMessageQueue::Reserve(uint32_t bytes)
{
    const uint32_t needed = m_used + bytes;
    if (needed <= m_capacity)
        return;
    const uint32_t capacity = (needed / 256 + 1) * 256;
    auto grown = std::make_unique<uint8_t[]>(capacity);
    if (m_used)
        std::memcpy(grown.get(), m_buffer.get(), m_used);
    m_buffer = std::move(grown);
    m_capacity = capacity;
}

void NetMessageQueue::RemoveFront(uint32_t count)
{
    uint32_t end = 0;
    uint32_t removed = 0;
    while (removed < count && removed < m_count)
    {
        end = NextRecord(end);
        ++removed;
    }
    if (removed == 0)
        return;
    std::memmove(m_buffer.get(), m_buffer.get() + end, m_used - end);
    m_used -= end;
    m_count -= removed;
}

void NetMessageQueue::RemoveHead()
{
    if (m_count == 0)
        return;
    const uint32_t next = NextRecord(0);
    std::memmove(m_buffer.get(), m_buffer.get() + next, m_used - next);
    m_used -= next;
    --m_count;
}

void NetMessageQueue::RemoveAt(uint32_t offset)
{
    if (offset >= m_used)
        return;
    const uint32_t next = NextRecord(offset);
    std::memmove(m_buffer.get() + offset, m_buffer.get() + next, m_used - next);
    m_used -= next - offset;
    --m_count;
}

void NetMessageQueue::RemoveFrom(uint32_t offset)
{
    uint32_t count = 0;
    for (uint32_t at = 0; at < offset && at < m_used; at = NextRecord(at))
        ++count;
    if (offset >= m_used)
        return;
    m_used = offset;
    m_count = count;
}

void NetMessageQueue::Clear()
{
    m_used = 0;
    m_count = 0;
}

NetMessageNames& NetMessageNames::Global()
{
    static NetMessageNames names;
    return names;
}

bool NetMessageNames::Register(uint32_t id, const char* name)
{
    if (id >= m_names.size())
        m_names.resize(size_t(((id + 1) & ~31u) + 32), nullptr);
    m_names[id] = name;
    return true;
}

bool ReadMessageString(const uint8_t* message, uint32_t size, uint32_t fieldOffset, std::string& out, bool& present)
{
    out.clear();
    present = false;
    if (!message || uint64_t(fieldOffset) + 4 > size)
        return false;
    const uint32_t raw = LoadU32LE(message + fieldOffset);
    if (raw == 0 || raw == 0xFFFFFFFFu)
        return true;
    const int64_t start = int64_t(fieldOffset) + int64_t(int32_t(raw));
    if (start < 0 || start >= int64_t(size))
        return false;
    const void* end = std::memchr(message + start, 0, size_t(size - uint32_t(start)));
    if (!end)
        return false;
    out.assign(reinterpret_cast<const char*>(message + start), static_cast<const uint8_t*>(end) - (message + start));
    present = true;
    return true;
}

std::string FormatTextParams(const char* textId, const char* first, const char* second)
{
    const char* text = Translate(textId ? textId : "");
    std::string out;
    for (const char* p = text; *p; ++p)
    {
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2'))
        {
            const char* param = p[1] == '1' ? first : second;
            if (param)
            {
                out += param;
                ++p;
                continue;
            }
        }
        out += *p;
    }
    return out;
}

bool GetChatMessageText(const uint8_t* message, uint32_t size, std::string& out)
{
    out.clear();
    if (!message || size < NM_CHAT_MSG_MIN_SIZE || LoadU32LE(message + 4) != size)
        return false;
    std::string text;
    std::string first;
    std::string second;
    bool hasText = false;
    bool hasFirst = false;
    bool hasSecond = false;
    if (!ReadMessageString(message, size, 28, text, hasText) || !ReadMessageString(message, size, 32, first, hasFirst) ||
        !ReadMessageString(message, size, 36, second, hasSecond))
        return false;
    if (message[40] == 0)
    {
        out = text;
        return true;
    }
    out = FormatTextParams(text.c_str(), hasFirst ? first.c_str() : nullptr, hasSecond ? second.c_str() : nullptr);
    return true;
}

void SetNetTextTranslator(const char* (*translate)(const char* id))
{
    s_translate = translate;
}

uint32_t LargestPeerMessage(uint32_t type)
{
    for (const PeerMessageLimit& limit : kPeerLimits)
        if (limit.type == type)
            return limit.largest;
    // The lobby's messages, the game's other notices and numbered ids
    // without a meaning carry a few texts or a short list at most.
    return kLobbyMessage;
}

std::string NetIdToText(uint64_t id)
{
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64, id);
    return text;
}

std::string UIntToText(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

int32_t TextToInt(const char* text)
{
    if (!text || !*text)
        return 0;
    return int32_t(std::strtol(text, nullptr, 10));
}
