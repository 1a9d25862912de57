// The message table: one row per message id (and unit sub-command), each
// taken by somebody, its fixed size the end of its record, and every message
// of it built from sample values read back to the same fields and rebuilt
// from what was read to the same bytes.

#include "base/binary_io.h"
#include "game/core/net/gmMRVCoreNet.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_return.h"
#include "net/zp_net_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string RowName(const NetMessageEntry& entry)
{
    return entry.name + " (" + std::to_string(entry.id) + ")";
}

uint32_t FieldWidth(const NetField& field)
{
    switch (field.kind)
    {
    case NetFieldKind::U8: return 1;
    case NetFieldKind::U16: return 2;
    case NetFieldKind::U64:
    case NetFieldKind::Array: return 8;
    default: return 4;
    }
}

TEST(NetMessageTable, NoIdOrNameTwice)
{
    std::set<std::pair<uint32_t, int32_t>> ids;
    std::set<std::string> names;
    for (const NetMessageEntry& entry : NetMessageCatalogue())
    {
        EXPECT_TRUE(ids.insert({entry.id, entry.subCommand}).second) << RowName(entry);
        EXPECT_TRUE(names.insert(entry.name).second) << RowName(entry);
        EXPECT_EQ(entry.subCommand >= 0, entry.id == GMMRV_NM_UNIT_CMD_ID) << RowName(entry);
    }
}

// The ids of the transport's notices the lobby takes, the lobby's and the
// session's messages, the return of a player, the game's notices and its
// numbered messages.
TEST(NetMessageTable, EveryMessageIdHasARowAndSomebodyWhoTakesIt)
{
    std::vector<uint32_t> ids = {ZP_NM_PEER_LOST,          ZP_NM_CLIENT_UPDATED,       ZP_NM_LOBBY_DATA_UPDATED,
                                 ZP_NM_LOBBY_MEMBER_UPDATED, ZP_NM_LOBBY_ATTR_CHNG_REQ, ZP_NM_LOBBY_ATTR_CHNG_ACK,
                                 ZP_NM_REQUEST_HISTORY,    ZP_NM_LOBBY_CHAT_MSG,       ZP_NM_KICK_MEMBER,
                                 GMMRV_NM_END_WAIT_PLAYERS, ZP_NM_GAME_STATE_HELD};
    for (uint32_t id = ZP_NM_ROLL_CALL; id <= ZP_NM_READY; ++id)
        ids.push_back(id);
    ids.push_back(ZP_NM_PING_CONNECTION);
    for (uint32_t id = ZP_NM_RETURN_GAME_REQUEST; id <= ZP_NM_RECONNECT_SUCCESS; ++id)
        ids.push_back(id);
    for (uint32_t id = 9988; id <= 9999; ++id)
        ids.push_back(id);
    for (uint32_t id : {10004u, 10005u, 10006u, 10010u, 10012u, 10013u, 10014u, 10015u, 10016u, 10017u, 10018u})
        ids.push_back(id);
    for (uint32_t id = 10020; id <= 10027; ++id)
        ids.push_back(id);
    for (uint32_t id : ids)
    {
        const NetMessageEntry* entry = FindNetMessage(id);
        ASSERT_NE(entry, nullptr) << id;
        switch (entry->taker)
        {
        case NetMessageTaker::MissionLobby: EXPECT_NE(entry->handler, nullptr) << RowName(*entry); break;
        case NetMessageTaker::CoreGame:
            EXPECT_TRUE(CoreNetGame::Net_AppliesGameMessage(id)) << RowName(*entry);
            break;
        default: EXPECT_EQ(entry->handler, nullptr) << RowName(*entry); break;
        }
    }
    for (uint32_t sub : {4u, 5u, 9u, 13u, 29u, 30u, 31u, 32u, 33u, 34u, 37u, 38u, 39u, 40u, 41u, 42u, 43u})
    {
        const NetMessageEntry* entry = FindNetMessage(GMMRV_NM_UNIT_CMD_ID, sub);
        ASSERT_NE(entry, nullptr) << sub;
        EXPECT_EQ(entry->subCommand, int32_t(sub));
        EXPECT_TRUE(CoreNetGame::Net_AppliesGameMessage(GMMRV_NM_UNIT_CMD_ID, int32_t(sub))) << RowName(*entry);
    }
    // The sub-commands without a meaning are applied by nobody.
    for (uint32_t sub : {6u, 7u, 8u, 10u, 28u, 35u, 36u})
        EXPECT_FALSE(CoreNetGame::Net_AppliesGameMessage(GMMRV_NM_UNIT_CMD_ID, int32_t(sub))) << sub;
}

// The other way round: whatever the core applies or the lobby hands to a
// handler is a row of the table, marked as theirs.
TEST(NetMessageTable, EveryHandlerHasItsRow)
{
    for (uint32_t id = NM_NUMBERED_FIRST; id < GMMRV_NM_UNIT_CMD_ID; ++id)
    {
        if (!CoreNetGame::Net_AppliesGameMessage(id))
            continue;
        const NetMessageEntry* entry = FindNetMessage(id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->taker, NetMessageTaker::CoreGame) << RowName(*entry);
    }
    for (int32_t sub = 0; sub < 64; ++sub)
    {
        if (CoreNetGame::Net_AppliesGameMessage(GMMRV_NM_UNIT_CMD_ID, sub))
        {
            EXPECT_NE(FindNetMessage(GMMRV_NM_UNIT_CMD_ID, uint32_t(sub)), nullptr) << sub;
        }
    }
    for (const NetMessageEntry& entry : NetMessageCatalogue())
    {
        if (entry.handler)
        {
            EXPECT_EQ(entry.taker, NetMessageTaker::MissionLobby) << RowName(entry);
        }
        if (entry.family == NetMessageFamily::Running || entry.family == NetMessageFamily::Return)
        {
            EXPECT_NE(entry.way, LobbyMessageWay::Any) << RowName(entry);
        }
    }
}

// The fixed size is where the record ends: its header, or its last field.
TEST(NetMessageTable, FixedSizeIsTheEndOfTheRecord)
{
    for (const NetMessageEntry& entry : NetMessageCatalogue())
    {
        uint32_t end = entry.id >= NM_NUMBERED_FIRST ? NM_GAME_HEADER_SIZE + 8
                       : entry.id >= 9900            ? NM_GAME_HEADER_SIZE
                                                     : NET_HEADER_SIZE;
        if (entry.subCommand >= 0)
            end = NM_UNIT_CMD_HEADER_SIZE + 4;
        // Sizes the protocol fixes beyond their last field: a list end has
        // the head of a list item, an acknowledgement a padding word.
        if (entry.id == ZP_NM_LOBBY_LIST_END || entry.id == ZP_NM_LOBBY_ATTR_CHNG_ACK)
            end = entry.fixedSize;
        for (const NetField& field : entry.fields)
        {
            EXPECT_LE(field.offset + FieldWidth(field), entry.fixedSize) << RowName(entry) << " " << field.name;
            end = std::max(end, field.offset + FieldWidth(field));
        }
        EXPECT_EQ(entry.fixedSize, end) << RowName(entry);
        // A message that names its sender does so in a u64 field of its own.
        if (entry.senderField)
        {
            bool found = false;
            for (const NetField& field : entry.fields)
                found = found || (field.offset == entry.senderField && field.kind == NetFieldKind::U64);
            EXPECT_TRUE(found) << RowName(entry);
        }
    }
}

// The readers of the return messages refuse one byte less than the row's
// size and take the row's size.
TEST(NetMessageTable, ReturnReadersTakeTheRowSize)
{
    for (uint32_t id : {ZP_NM_RETURN_GAME_REQUEST, ZP_NM_RETURN_GAME_REPLY, ZP_NM_RECONNECT_REQUEST,
                        ZP_NM_GAME_STATE_REQUEST, ZP_NM_GAME_STATE_READY, ZP_NM_RECONNECT_SUCCESS,
                        ZP_NM_GAME_STATE_HELD, ZP_NM_PLAYERS_INFO, ZP_NM_GAME_STATE})
    {
        const NetMessageEntry* entry = FindNetMessage(id);
        ASSERT_NE(entry, nullptr) << id;
        EXPECT_EQ(entry->family, NetMessageFamily::Return) << RowName(*entry);
        for (uint32_t size : {entry->fixedSize - 1, entry->fixedSize})
        {
            std::vector<uint8_t> bytes(size, 0);
            StoreU32LE(bytes.data(), id);
            StoreU32LE(bytes.data() + 4, size);
            std::string reason;
            uint64_t player = 0;
            uint8_t flag = 0;
            NetPlayersInfo info;
            NetGameState state;
            bool read = false;
            if (entry->fixedSize == NM_RETURN_FLAG_SIZE)
                read = ReadReturnFlagMessage(bytes.data(), size, player, flag, reason);
            else if (entry->fixedSize == NM_RETURN_PLAYER_SIZE)
                read = ReadReturnPlayerMessage(bytes.data(), size, player, reason);
            else if (id == ZP_NM_PLAYERS_INFO)
                read = ReadPlayersInfo(bytes.data(), size, info, reason);
            else
                read = ReadGameStateMessage(bytes.data(), size, state, reason);
            EXPECT_EQ(read, size == entry->fixedSize) << RowName(*entry) << " of " << size << ": " << reason;
        }
    }
}

// A sample value for each field, different from its neighbours' and from
// the builder's presets.
std::string SampleValue(const NetField& field)
{
    char text[64];
    switch (field.kind)
    {
    case NetFieldKind::U8: std::snprintf(text, sizeof text, "%u", field.offset % 200 + 1); break;
    case NetFieldKind::U16: std::snprintf(text, sizeof text, "%u", field.offset * 100 + 7); break;
    case NetFieldKind::U32: std::snprintf(text, sizeof text, "%u", field.offset * 1000 + 3); break;
    case NetFieldKind::I32: std::snprintf(text, sizeof text, "-%u", field.offset + 1); break;
    case NetFieldKind::U64: std::snprintf(text, sizeof text, "%llu", (1ull << 40) + field.offset); break;
    case NetFieldKind::F32: std::snprintf(text, sizeof text, "%u.5", field.offset); break;
    case NetFieldKind::Text: return std::string("t_") + field.name;
    case NetFieldKind::Array:
    {
        // Two elements, or none for elements that are no whole words.
        std::string words;
        const uint32_t count = field.elementSize % 4 == 0 ? 2 * field.elementSize / 4 : 0;
        for (uint32_t i = 0; i < count; ++i)
            words += (i ? "," : "") + std::to_string(field.offset + i);
        return words;
    }
    }
    return text;
}

// What the reader writes for that sample value.
std::string ExpectedLine(const NetField& field, const std::string& value)
{
    const std::string name = field.name;
    if (field.kind == NetFieldKind::Text)
        return name + " \"" + value + "\"";
    if (field.kind != NetFieldKind::Array)
        return name + " " + value;
    if (value.empty())
        return name + " 0";
    std::string line = name + " 2";
    size_t start = 0;
    while (start <= value.size())
    {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        line += " " + value.substr(start, comma - start);
        start = comma + 1;
    }
    return line;
}

// A line read back as the value the builder takes.
std::string ValueOfLine(const NetField& field, const std::string& line)
{
    std::string rest = line.substr(std::string(field.name).size() + 1);
    if (field.kind == NetFieldKind::Text)
        return rest == "none" ? std::string() : rest.substr(1, rest.size() - 2);
    if (field.kind != NetFieldKind::Array)
        return rest;
    // "count w1 w2 ...": the words joined by commas.
    const size_t space = rest.find(' ');
    if (space == std::string::npos)
        return std::string();
    std::string words = rest.substr(space + 1);
    for (char& c : words)
        if (c == ' ')
            c = ',';
    return words;
}

TEST(NetMessageTable, EveryMessageRoundTripsThroughItsFields)
{
    for (const NetMessageEntry& entry : NetMessageCatalogue())
    {
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> expected = {"type " + entry.name};
        for (const NetField& field : entry.fields)
        {
            values.emplace_back(field.name, SampleValue(field));
            expected.push_back(ExpectedLine(field, values.back().second));
        }
        std::vector<uint8_t> bytes;
        std::string reason;
        ASSERT_TRUE(BuildNetMessage(entry, values, bytes, reason)) << RowName(entry) << ": " << reason;
        EXPECT_EQ(LoadU32LE(bytes.data()), entry.id) << RowName(entry);
        EXPECT_GE(bytes.size(), entry.fixedSize) << RowName(entry);
        std::vector<std::string> lines;
        ASSERT_TRUE(ReadNetMessage(bytes.data(), uint32_t(bytes.size()), lines, reason)) << RowName(entry) << ": "
                                                                                         << reason;
        // Fields that overlapped or sat elsewhere than read would differ here.
        EXPECT_EQ(lines, expected) << RowName(entry);
        ASSERT_EQ(lines.size(), entry.fields.size() + 1) << RowName(entry);
        std::vector<std::pair<std::string, std::string>> readBack;
        for (size_t i = 0; i < entry.fields.size(); ++i)
            readBack.emplace_back(entry.fields[i].name, ValueOfLine(entry.fields[i], lines[i + 1]));
        std::vector<uint8_t> again;
        ASSERT_TRUE(BuildNetMessage(entry, readBack, again, reason)) << RowName(entry) << ": " << reason;
        EXPECT_EQ(again, bytes) << RowName(entry);
    }
}

} // namespace
