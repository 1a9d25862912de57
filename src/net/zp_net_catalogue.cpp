// The catalogue of the transport's and the lobby's messages.

#include "net/zp_net_catalogue.h"

#include "base/binary_io.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::vector<NetMessageEntry> MakeCatalogue()
{
    using K = NetFieldKind;
    const NetField sequence{"sequence", 8, K::U32};
    return {
        {ZP_NM_ACKNOWLEDGEMENT, "ZP_NM_ACKNOWLEDGEMENT", NM_ACKNOWLEDGEMENT_SIZE, {sequence, {"acknowledged", 12, K::U32}}},
        {ZP_NM_PEER_LOST, "ZP_NM_PEER_LOST", NM_PEER_LOST_SIZE, {{"peer", 12, K::U64}}},
        {ZP_NM_CLIENT_UPDATED, "ZP_NM_CLIENT_UPDATED", NM_CLIENT_UPDATED_SIZE, {{"user", 12, K::U64}, {"flags", 20, K::U8}}},
        {ZP_NM_LOBBY_CREATE_ACK, "ZP_NM_LOBBY_CREATE_ACK", NM_LOBBY_ACK_SIZE, {{"lobby", 12, K::U64}, {"error", 20, K::Text}}},
        {ZP_NM_LOBBY_ENTER_ACK, "ZP_NM_LOBBY_ENTER_ACK", NM_LOBBY_ACK_SIZE, {{"lobby", 12, K::U64}, {"error", 20, K::Text}}},
        {ZP_NM_LOBBY_DATA_UPDATED, "ZP_NM_LOBBY_DATA_UPDATED", NM_LOBBY_DATA_UPDATED_SIZE,
         {{"lobby", 12, K::U64}, {"success", 20, K::U8}}},
        {ZP_NM_LOBBY_MEMBER_UPDATED, "ZP_NM_LOBBY_MEMBER_UPDATED", NM_LOBBY_MEMBER_UPDATED_SIZE,
         {{"lobby", 12, K::U64}, {"member", 20, K::U64}, {"entered", 28, K::U8}}},
        {ZP_NM_LOBBY_LIST_ITEM, "ZP_NM_LOBBY_LIST_ITEM", NM_LOBBY_LIST_ITEM_SIZE,
         {{"lobby", 20, K::U64}, {"members", 28, K::I32}, {"limit", 32, K::I32}}},
        {ZP_NM_LOBBY_LIST_END, "ZP_NM_LOBBY_LIST_END", NM_LOBBY_LIST_END_SIZE, {}},
        {ZP_NM_LOBBY_CHAT_MSG, "ZP_NM_LOBBY_CHAT_MSG", NM_CHAT_MSG_MIN_SIZE,
         {{"lobby", 12, K::U64}, {"text", 28, K::Text}, {"first", 32, K::Text}, {"second", 36, K::Text},
          {"localised", 40, K::U8}}},
        {ZP_NM_LOBBY_JOIN_REQUEST, "ZP_NM_LOBBY_JOIN_REQUEST", NM_LOBBY_JOIN_REQUEST_SIZE,
         {{"friend", 20, K::U64}, {"lobby", 28, K::U64}}},
        {ZP_NM_LOBBY_ATTR, "ZP_NM_LOBBY_ATTR", NM_LOBBY_ATTR_SIZE,
         {{"lobby", 12, K::U64}, {"name", 20, K::Text}, {"value", 24, K::Text}, {"owner", 28, K::U64},
          {"kind", 36, K::U8}}},
        {ZP_NM_LOBBY_ATTR_RESEND, "ZP_NM_LOBBY_ATTR_RESEND", NET_HEADER_SIZE, {}},
    };
}

bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& out)
{
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        const uint64_t next = value * 10 + uint64_t(c - '0');
        if (next / 10 != value)
            return false;
        value = next;
    }
    if (value > limit)
        return false;
    out = value;
    return true;
}

} // namespace

const std::vector<NetMessageEntry>& NetMessageCatalogue()
{
    static const std::vector<NetMessageEntry> catalogue = MakeCatalogue();
    return catalogue;
}

const NetMessageEntry* FindNetMessage(const std::string& name)
{
    for (const NetMessageEntry& entry : NetMessageCatalogue())
        if (name == entry.name)
            return &entry;
    return nullptr;
}

const NetMessageEntry* FindNetMessage(uint32_t id)
{
    for (const NetMessageEntry& entry : NetMessageCatalogue())
        if (entry.id == id)
            return &entry;
    return nullptr;
}

bool BuildNetMessage(const NetMessageEntry& entry, const std::vector<std::pair<std::string, std::string>>& values,
                     std::vector<uint8_t>& out, std::string& reason)
{
    NetPage page;
    page.data = std::make_unique<uint8_t[]>(NET_PAGE_SIZE);
    NetPagePool::Begin(page, entry.id, entry.fixedSize);
    for (const auto& [name, value] : values)
    {
        const NetField* field = nullptr;
        for (const NetField& one : entry.fields)
            if (name == one.name)
                field = &one;
        if (!field)
        {
            reason = "no field " + name;
            return false;
        }
        uint8_t* at = page.data.get() + field->offset;
        uint64_t number = 0;
        switch (field->kind)
        {
        case NetFieldKind::Text:
            if (!NetPagePool::AddStringRef(page, field->offset, value.c_str()))
            {
                reason = "text too long";
                return false;
            }
            continue;
        case NetFieldKind::I32:
        {
            char* end = nullptr;
            const long long signedValue = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end || signedValue < INT32_MIN || signedValue > INT32_MAX)
            {
                reason = "bad number " + value;
                return false;
            }
            StoreU32LE(at, uint32_t(int32_t(signedValue)));
            continue;
        }
        case NetFieldKind::U8:
            if (!ParseUnsigned(value, 0xFF, number))
                break;
            *at = uint8_t(number);
            continue;
        case NetFieldKind::U32:
            if (!ParseUnsigned(value, 0xFFFFFFFFu, number))
                break;
            StoreU32LE(at, uint32_t(number));
            continue;
        case NetFieldKind::U64:
            if (!ParseUnsigned(value, UINT64_MAX, number))
                break;
            StoreU64LE(at, number);
            continue;
        }
        reason = "bad number " + value;
        return false;
    }
    out.assign(page.data.get(), page.data.get() + page.usedSize);
    return true;
}

bool ReadNetMessage(const uint8_t* bytes, uint32_t size, std::vector<std::string>& lines, std::string& reason)
{
    lines.clear();
    if (!bytes || size < NET_HEADER_SIZE)
    {
        reason = "shorter than its header";
        return false;
    }
    const NetMessageEntry* entry = FindNetMessage(LoadU32LE(bytes));
    if (!entry)
    {
        reason = "unknown id " + std::to_string(LoadU32LE(bytes));
        return false;
    }
    if (LoadU32LE(bytes + 4) != size)
    {
        reason = "size field " + std::to_string(LoadU32LE(bytes + 4)) + " of " + std::to_string(size) + " bytes";
        return false;
    }
    if (size < entry->fixedSize)
    {
        reason = "shorter than its fixed part of " + std::to_string(entry->fixedSize) + " bytes";
        return false;
    }
    lines.push_back(std::string("type ") + entry->name);
    char text[64];
    for (const NetField& field : entry->fields)
    {
        const uint8_t* at = bytes + field.offset;
        switch (field.kind)
        {
        case NetFieldKind::U8: std::snprintf(text, sizeof text, "%u", unsigned(*at)); break;
        case NetFieldKind::U32: std::snprintf(text, sizeof text, "%u", LoadU32LE(at)); break;
        case NetFieldKind::I32: std::snprintf(text, sizeof text, "%d", int32_t(LoadU32LE(at))); break;
        case NetFieldKind::U64: std::snprintf(text, sizeof text, "%" PRIu64, LoadU64LE(at)); break;
        case NetFieldKind::Text:
        {
            std::string value;
            bool present = false;
            if (!ReadMessageString(bytes, size, field.offset, value, present))
            {
                lines.clear();
                reason = std::string("text ") + field.name + " outside the message or without its end";
                return false;
            }
            lines.push_back(std::string(field.name) + " " + (present ? "\"" + value + "\"" : std::string("none")));
            continue;
        }
        }
        lines.push_back(std::string(field.name) + " " + text);
    }
    return true;
}
