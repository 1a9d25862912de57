// The catalogue of the transport's and the lobby's messages.

#include "net/zp_net_catalogue.h"

#include "base/binary_io.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_lockstep.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_return.h"
#include "net/zp_net_settings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds the rows; a friend of the mission lobby, whose handlers the rows
// name.
class NetCatalogueRows
{
public:
    static std::vector<NetMessageEntry> Make();
};

// Fills the table row by row through small helpers that each know one header layout. A row's size
// must reach the end of its last fixed field, since ReadNetMessage compares the message with that
// size once and then loads the fields without further checks. Rows are searched from the front, so
// of two rows with the same key the first one is found.
std::vector<NetMessageEntry> NetCatalogueRows::Make()
{
    using K = NetFieldKind;
    using F = NetMessageFamily;
    using T = NetMessageTaker;
    using W = LobbyMessageWay;
    using L = MissionLobby;
    std::vector<NetMessageEntry> out;
    auto u8 = [](const char* name, uint32_t at) { return NetField{name, at, K::U8}; };
    auto u32 = [](const char* name, uint32_t at) { return NetField{name, at, K::U32}; };
    auto u64 = [](const char* name, uint32_t at) { return NetField{name, at, K::U64}; };
    // The fourth member marks the field as preset to -1, which BuildNetMessage writes before it
    // applies the caller's values.
    auto idAt = [](const char* name, uint32_t at) { return NetField{name, at, K::U32, true}; };
    // A text field takes four bytes of the fixed part, as the spacing of neighbouring text fields
    // shows; the characters themselves lie elsewhere in the message.
    auto text = [](const char* name, uint32_t at) { return NetField{name, at, K::Text}; };
    // An array field takes eight bytes: the element count, then the distance from the field itself
    // to the first element. The width is the size of one element in bytes, not of the field.
    auto array = [](const char* name, uint32_t at, uint32_t width) { return NetField{name, at, K::Array, false, width}; };
    // The transport's, the lobby's and the session's messages: the 12-byte
    // transport header, then the body.
    auto lobby = [&](uint32_t id, const char* name, uint32_t size, std::vector<NetField> fields, F family, T taker,
                     W way, uint32_t senderField = 0, LobbyMessageHandler handler = nullptr) {
        NetMessageEntry entry{id, name, size, std::move(fields)};
        entry.family = family;
        entry.taker = taker;
        entry.way = way;
        entry.senderField = senderField;
        entry.handler = handler;
        out.push_back(std::move(entry));
        // The pointer leads into the vector and holds only until the next row is pushed, which may
        // move all rows. Callers therefore set senderRule on it in the same statement.
        return &out.back();
    };
    using R = NetSenderRule;
    // Names the header's word at +8, which only the acknowledgement lists as a field. The
    // "sequence" of ZP_NM_GAME_STATE is a separate field at +20.
    const NetField sequence{"sequence", 8, K::U32};
    lobby(ZP_NM_ACKNOWLEDGEMENT, "ZP_NM_ACKNOWLEDGEMENT", NM_ACKNOWLEDGEMENT_SIZE, {sequence, u32("acknowledged", 12)},
          F::Transport, T::Transport, W::Transport);
    lobby(ZP_NM_PEER_LOST, "ZP_NM_PEER_LOST", NM_PEER_LOST_SIZE, {u64("peer", 12)}, F::Running, T::MissionLobby,
          W::Transport, 0, &L::OnPeerLost);
    lobby(ZP_NM_CLIENT_UPDATED, "ZP_NM_CLIENT_UPDATED", NM_CLIENT_UPDATED_SIZE, {u64("user", 12), u8("flags", 20)},
          F::Lobby, T::MissionLobby, W::Transport, 0, &L::OnClientUpdated);
    lobby(ZP_NM_LOBBY_CREATE_ACK, "ZP_NM_LOBBY_CREATE_ACK", NM_LOBBY_ACK_SIZE, {u64("lobby", 12), text("error", 20)},
          F::Transport, T::LobbyManager, W::Transport);
    lobby(ZP_NM_LOBBY_ENTER_ACK, "ZP_NM_LOBBY_ENTER_ACK", NM_LOBBY_ACK_SIZE, {u64("lobby", 12), text("error", 20)},
          F::Transport, T::LobbyManager, W::Transport);
    lobby(ZP_NM_LOBBY_DATA_UPDATED, "ZP_NM_LOBBY_DATA_UPDATED", NM_LOBBY_DATA_UPDATED_SIZE,
          {u64("lobby", 12), u8("success", 20)}, F::Lobby, T::MissionLobby, W::Transport, 0, &L::OnLobbyDataUpdated);
    lobby(ZP_NM_LOBBY_MEMBER_UPDATED, "ZP_NM_LOBBY_MEMBER_UPDATED", NM_LOBBY_MEMBER_UPDATED_SIZE,
          {u64("lobby", 12), u64("member", 20), u8("entered", 28), u32("change", 29)}, F::Lobby, T::MissionLobby,
          W::Transport, 0, &L::OnLobbyMemberUpdated);
    lobby(ZP_NM_LOBBY_LIST_ITEM, "ZP_NM_LOBBY_LIST_ITEM", NM_LOBBY_LIST_ITEM_SIZE,
          {u64("lobby", 20), {"members", 28, K::I32}, {"limit", 32, K::I32}}, F::Transport, T::LobbyManager,
          W::Transport);
    lobby(ZP_NM_LOBBY_LIST_END, "ZP_NM_LOBBY_LIST_END", NM_LOBBY_LIST_END_SIZE, {}, F::Transport, T::LobbyManager,
          W::Transport);
    // The 20 after the way is the sender field: the offset of sender_id in the message. Rows that
    // pass 0 name no such field; 0 cannot be a real one, as the message id lies there.
    lobby(ZP_NM_LOBBY_CHAT_MSG, "ZP_NM_LOBBY_CHAT_MSG", NM_CHAT_MSG_MIN_SIZE,
          {u64("lobby", 12), u64("sender_id", 20), text("text", 28), text("first", 32), text("second", 36),
           u8("localised", 40)},
          F::Lobby, T::LobbyRoom, W::LobbyChat, 20);
    lobby(ZP_NM_LOBBY_JOIN_REQUEST, "ZP_NM_LOBBY_JOIN_REQUEST", NM_LOBBY_JOIN_REQUEST_SIZE,
          {u64("friend", 20), u64("lobby", 28)}, F::Transport, T::LobbyManager, W::Transport);
    lobby(ZP_NM_LOBBY_ATTR, "ZP_NM_LOBBY_ATTR", NM_LOBBY_ATTR_SIZE,
          {u64("lobby", 12), text("name", 20), text("value", 24), u64("owner", 28), u8("kind", 36)}, F::Transport,
          T::Transport, W::Transport);
    lobby(ZP_NM_LOBBY_ATTR_RESEND, "ZP_NM_LOBBY_ATTR_RESEND", NET_HEADER_SIZE, {}, F::Transport, T::Transport,
          W::Transport);
    // Game messages: the game header (sender, delivery, flags), then for ids
    // from 10000 on the game sequence, preset -1.
    auto game = [&](uint32_t messageId, const char* name, uint32_t size, std::vector<NetField> body,
                    T taker = T::CoreGame) {
        // These three fields are put before every body, so the offsets in the rows below count
        // from the start of the message and not from the body.
        std::vector<NetField> fields = {u64("sender", 16), u8("delivery", 24), u8("flags", 25)};
        // The sequence shifts the body: it starts at +40 for ids from 10000 on, but at +32 for the
        // lower ids, which have none. A new row has to choose its offsets by the same limit.
        if (messageId >= 10000)
            fields.push_back(idAt("game_sequence", 32));
        fields.insert(fields.end(), body.begin(), body.end());
        NetMessageEntry entry{messageId, name, size, fields};
        // The family follows from the id alone here; rows that belong to the lobby or to the
        // running session overwrite it afterwards through the returned pointer.
        entry.family = messageId >= 10000 ? F::Game : F::Notice;
        entry.taker = taker;
        out.push_back(std::move(entry));
        return &out.back();
    };
    // The size counts the array's eight-byte field but none of its 16-byte elements: 32 + 8 = 40.
    // A message with two slots is thus longer than 40 bytes, and fixedSize is a lower limit.
    game(9988, "GMMRV_NM_ARENA_PARTY_LAYOUT", 40, {array("slots", 32, 16)}, T::CoreNotice);
    game(9989, "GMMRV_NM_CLOCK_SYNC", 36, {{"clock", 32, K::F32}}, T::CoreNotice);
    game(9990, "GMMRV_NM_ARENA_UNIT_STATE", 37, {u8("decision", 32), u32("unit", 33)}, T::CoreNotice);
    game(9991, "GMMRV_NM_MISSION_CLN_ARENA_OUT", 32, {}, T::CoreNotice);
    game(9992, "GMMRV_NM_MISSION_CLN_ARENA_STARTED", 32, {}, T::CoreNotice);
    game(9993, "GMMRV_NM_MISSION_CLN_START_BATTLE_RETREAT", 32, {}, T::CoreNotice);
    game(9994, "GMMRV_NM_MISSION_CLN_ARENA_READY", 32, {}, T::CoreNotice);
    game(9995, "GMMRV_NM_TURN_TIMER_SYNC", 48, {u64("sender_again", 32), {"timer", 40, K::F32}, u32("mode", 44)},
         T::CoreNotice);
    game(9996, "GMMRV_NM_MISSION_CLN_STARTED", 32, {}, T::CoreNotice);
    // Fields are packed without padding at the end: the last flag at +74 makes the size 75. Sizes
    // are therefore not rounded up to a multiple of four.
    game(10004, "GMMRV_NM_MISSION_START_BATTLE", 75,
         {text("arena", 40), text("neutrals_race", 44), u32("attacker", 48), u32("defender", 52), idAt("town", 56),
          idAt("map_object", 60), u32("node", 64), u32("from", 68), u8("flag1", 72), u8("flag2", 73), u8("flag3", 74)});
    game(GMMRV_NM_MISSION_ARENA_IN, "GMMRV_NM_MISSION_ARENA_IN", 86,
         {text("arena", 40), u32("attacker", 44), u32("defender", 48), idAt("town", 52), idAt("map_object", 56),
          u32("seed", 60), u32("duration", 64), array("seeds", 68, 8), u32("node", 76), u32("from", 80),
          u8("duel_a", 84), u8("duel_b", 85)});
    game(10006, "GMMRV_NM_BATTLE_END", 40, {});
    game(10010, "GMMRV_NM_ARENA_NEXT_UNIT", 56, {idAt("unit", 40), u32("change", 44), array("checks", 48, 28)});
    // The saved object travels as text, so only its four-byte field counts here: 48 + 4 = 52.
    game(10012, "GMMRV_NM_OBJECTS_SYNC", 52, {u32("kind", 40), u32("net_id", 44), text("save", 48)});
    game(10013, "GMMRV_NM_TERRAIN_SYNC", 48, {array("layers", 40, 8)});
    game(10014, "GMMRV_NM_MISSION_START_TURN", 76,
         {u32("turn", 40), u32("race", 44), u32("seed", 48), array("units", 52, 8), array("sides", 60, 12),
          array("layers", 68, 8)});
    game(10015, "GMMRV_NM_MISSION_NEXT_TURN", 56, {u32("turn", 40), u32("race", 44), u32("seed", 48), u32("daytime", 52)});
    game(10016, "GMMRV_NM_MAKE_UNIT", 72,
         {u32("unit", 40), u32("race", 44), text("profile", 48), text("save", 52), idAt("owner", 56), u32("placement", 60),
          u32("seed", 64), text("effect", 68)});
    game(10017, "GMMRV_NM_MAKE_MAPOBJECT", 76,
         {u32("hex", 40), u32("placement", 44), text("name", 48), text("class_kind", 52), idAt("class_id", 56),
          text("class_name", 60), text("description", 64), text("profile", 68), text("save", 72)});
    game(10018, "GMMRV_NM_MAP_COMPLETE", 44, {text("winner", 40)});
    game(10020, "GMMRV_NM_CLEANUP_DEAD_UNITS", 48, {array("units", 40, 4)});
    game(10021, "GMMRV_NM_LIGHT_HISTORY_AREA", 53, {u32("side", 40), u32("centre", 44), u32("radius", 48), u8("flag", 52)});
    game(10022, "GMMRV_NM_COVER_REQ", 48, {u32("unit", 40), u32("side", 44)});
    game(10023, "GMMRV_NM_DELETE_UNIT", 44, {u32("unit", 40)});
    game(10024, "GMMRV_NM_ARENA_COVER_UNIT", 44, {u32("unit", 40)});
    game(10025, "GMMRV_NM_TOWN_DESTROY", 48, {u32("town", 40), idAt("side", 44)});
    game(10026, "GMMRV_NM_ACTIVE_SIDE_NEUTRALS", 44, {u32("side", 40)});
    game(10027, "GMMRV_NM_MISSION_RETREAT_BATTLE", 40, {});
    // Unit commands: the numbered header without its presets, the
    // sub-command, the unit (-1) and the clock (-1.0), then the body.
    auto unit = [&](int32_t sub, const char* subName, uint32_t size, std::vector<NetField> body) {
        // The sub-command at +40 is left out of the fields on purpose of the key: it selects the
        // row, BuildNetMessage writes it from the row, and a caller cannot set it by name.
        std::vector<NetField> fields = {u64("sender", 16), u32("game_sequence", 32), idAt("unit", 44),
                                        {"clock", 48, K::F32, true}};
        fields.insert(fields.end(), body.begin(), body.end());
        // All unit commands share the id 11000 and differ only in sub, so they are found by the
        // pair of both. The prefix belongs to the name: a search by name needs
        // "GMMRV_NM_UNIT_CMD.MOVE", not "MOVE".
        NetMessageEntry entry{11000, std::string("GMMRV_NM_UNIT_CMD.") + subName, size, fields, sub};
        entry.family = F::UnitCommand;
        out.push_back(std::move(entry));
    };
    unit(4, "USEITEM", 73, {idAt("target", 56), idAt("user", 60), text("item", 64), u32("draws", 68), u8("flag", 72)});
    unit(5, "PROCESSATTACK", 64, {u32("target", 56), u32("draws", 60)});
    // The only array with the preset: left unset it holds -1 in both of its words, which
    // ReadNetMessage shows as "none", whereas an array set to empty shows as "0".
    unit(9, "PROCESSPATH", 64, {{"path", 56, K::Array, true, 4}});
    unit(13, "ACTION_COMPLETE", 56, {});
    unit(29, "INTERACT", 60, {u32("class_id", 56)});
    unit(30, "DEFEND", 56, {});
    unit(31, "SKILL", 72, {idAt("target", 56), u32("hex", 60), text("skill", 64), u32("draws", 68)});
    unit(32, "ADD_EFFECT", 79,
         {idAt("source", 56), idAt("source_side", 60), u32("draws", 64), text("skill", 68), text("effect", 72),
          u8("resisted", 76), u8("param1", 77), u8("param2", 78)});
    unit(33, "TELEPORT", 60, {u32("hex", 56)});
    unit(34, "RESSURECT", 68, {u32("hex", 56), idAt("other", 60), text("effect", 64)});
    unit(37, "RETREAT", 56, {});
    unit(38, "PASS", 56, {});
    unit(39, "ON_EVENT_SKILLS", 73,
         {idAt("other", 56), u32("skill_index", 60), u32("arg1", 64), u32("arg2", 68), u8("remove", 72)});
    unit(40, "SPENT_SKILL", 64, {u32("points", 56), text("skill", 60)});
    unit(41, "DELETE_ITEM", 60, {text("item", 56)});
    unit(42, "MOVE", 60, {u32("hex", 56)});
    unit(43, "SPENT_UP", 60, {u32("points", 56)});
    // The lobby room's messages: attribute requests and their answers with
    // the request GUID as two u64 halves, the kick, the start handshake's
    // checks and start (member records {u64 id, u32 priority}) and the
    // request for numbered messages to be sent again.
    lobby(ZP_NM_LOBBY_ATTR_CHNG_REQ, "ZP_NM_LOBBY_ATTR_CHNG_REQ", NM_ATTR_CHNG_REQ_SIZE,
          {u64("lobby", 12), u64("requester", 20), u64("target", 28), u64("guid_low", 36), u64("guid_high", 44),
           text("key", 52), text("value", 56)},
          F::Lobby, T::MissionLobby, W::LobbyChat, 20, &L::OnAttrChangeRequest);
    // Carries the same two GUID halves as the request, but at +20 and +28 instead of +36 and +44,
    // because the answer has no requester and target in front of them.
    lobby(ZP_NM_LOBBY_ATTR_CHNG_ACK, "ZP_NM_LOBBY_ATTR_CHNG_ACK", NM_ATTR_CHNG_ACK_SIZE,
          {u64("lobby", 12), u64("guid_low", 20), u64("guid_high", 28), u8("result", 36)}, F::Lobby, T::MissionLobby,
          W::LobbyChat, 0, &L::OnAttrChangeAck);
    lobby(ZP_NM_KICK_MEMBER, "ZP_NM_KICK_MEMBER", NM_KICK_MEMBER_SIZE, {u64("lobby", 12), u64("member", 20)}, F::Lobby,
          T::LobbyRoom, W::LobbyChat);
    // Needs its own sender offset of 12, since this message has no lobby id before the sender.
    lobby(ZP_NM_REQUEST_HISTORY, "ZP_NM_REQUEST_HISTORY", NM_REQUEST_HISTORY_SIZE,
          {u64("sender_id", 12), u32("first", 20), u32("last", 24)}, F::Lobby, T::MissionLobby, W::Peer, 12,
          &L::OnHistoryRequest)->senderRule = R::Player;
    // Turns a row made by game into a peer message of the lobby. The sender is then read at +16,
    // where the game header keeps it, and the family and taker that game chose are replaced.
    auto peer = [](NetMessageEntry* entry, T taker, LobbyMessageHandler handler = nullptr) {
        entry->family = F::Lobby;
        entry->taker = taker;
        entry->way = W::Peer;
        entry->senderField = 16;
        entry->handler = handler;
    };
    peer(game(GMMRV_NM_COMM_CHECK_REQ, "GMMRV_NM_COMM_CHECK_REQ", NM_COMM_CHECK_SIZE, {}), T::LobbyRoom);
    peer(game(GMMRV_NM_COMM_CHECK_ACK, "GMMRV_NM_COMM_CHECK_ACK", NM_COMM_CHECK_SIZE, {}), T::LobbyRoom);
    // One member record is a u64 and a u32, hence the width of 12; in BuildNetMessage that makes
    // three words per member, the id's low half first.
    peer(game(GMMRV_NM_MISSION_START, "GMMRV_NM_MISSION_START", NM_MISSION_START_SIZE,
              {array("members", 32, 12), u8("with_state", 40)}),
         T::MissionLobby, &L::OnMissionStart);
    // The running game's session protocol: ids after their senders, the
    // roll call's and the client list's member ids, the slots whose players
    // are no longer waited for.
    lobby(ZP_NM_ROLL_CALL, "ZP_NM_ROLL_CALL", NM_ROLL_CALL_SIZE,
          {u64("lobby", 12), u64("sender_id", 20), u32("number", 28), array("connections", 32, 8)}, F::Running,
          T::MissionLobby, W::LobbyChat, 20, &L::OnRollCall)->senderRule = R::Player;
    lobby(ZP_NM_CHECK_CONNECTION_REQUEST, "ZP_NM_CHECK_CONNECTION_REQUEST", NM_CHECK_REQUEST_SIZE,
          {u64("sender_id", 12)}, F::Running, T::MissionLobby, W::Peer, 12, &L::OnCheckConnectionRequest);
    lobby(ZP_NM_CHECK_CONNECTION_ACK, "ZP_NM_CHECK_CONNECTION_ACK", NM_CHECK_ACK_SIZE,
          {u64("sender_id", 12), u32("last_sequence", 20)}, F::Running, T::MissionLobby, W::Peer, 12,
          &L::OnCheckConnectionAck)->senderRule = R::Player;
    lobby(ZP_NM_CHECK_MAIN_REQUEST, "ZP_NM_CHECK_MAIN_REQUEST", NM_MAIN_REQUEST_SIZE,
          {u64("lobby", 12), u64("main", 20), u32("number", 28)}, F::Running, T::MissionLobby, W::LobbyChat, 20,
          &L::OnCheckMainRequest)->senderRule = R::Player;
    lobby(ZP_NM_CHECK_MAIN_ACK, "ZP_NM_CHECK_MAIN_ACK", NM_MAIN_ACK_SIZE, {u64("sender_id", 12)}, F::Running,
          T::MissionLobby, W::Peer, 12, &L::OnCheckMainAck)->senderRule = R::Player;
    lobby(ZP_NM_CLIENT_LIST, "ZP_NM_CLIENT_LIST", NM_CLIENT_LIST_SIZE, {u64("lobby", 12), array("clients", 20, 8)},
          F::Running, T::MissionLobby, W::LobbyChat, 0, &L::OnClientList)->senderRule = R::Player;
    lobby(ZP_NM_READY, "ZP_NM_READY", NM_READY_SIZE, {u64("sender_id", 12), u32("last_sequence", 20)}, F::Running,
          T::MissionLobby, W::Peer, 12, &L::OnReady)->senderRule = R::Player;
    // Has no fields, no handler and no sender field: the row serves to name the message and give
    // its size and way.
    lobby(ZP_NM_PING_CONNECTION, "ZP_NM_PING_CONNECTION", NM_PING_SIZE, {}, F::Running, T::SentOnly, W::Peer);
    // The pointer is kept over several statements here, which holds only because no other row is
    // added before the last of them.
    NetMessageEntry* endWait = game(GMMRV_NM_END_WAIT_PLAYERS, "GMMRV_NM_END_WAIT_PLAYERS", NM_END_WAIT_SIZE,
                                    {array("slots", 32, 4)});
    endWait->family = F::Running;
    endWait->taker = T::MissionLobby;
    endWait->way = W::Peer;
    endWait->senderField = 16;
    endWait->handler = &L::OnEndWaitPlayers;
    endWait->senderRule = R::Player;
    // A player's return into a running game: the player at +20 (and a flag
    // at +28), the player list of the main machine (49-byte records with
    // two names each) and the game state (the random stream, then the saved
    // game as bytes).
    auto back = [&](uint32_t id, const char* name, uint32_t size, std::vector<NetField> fields, W way,
                    uint32_t senderField, LobbyMessageHandler handler, T taker = T::MissionLobby) {
        return lobby(id, name, size, std::move(fields), F::Return, taker, way, senderField, handler);
    };
    back(ZP_NM_RETURN_GAME_REQUEST, "ZP_NM_RETURN_GAME_REQUEST", NM_RETURN_FLAG_SIZE,
         {u64("lobby", 12), u64("player", 20), u8("return_mode", 28)}, W::LobbyChat, 20, &L::OnReturnGameRequest);
    back(ZP_NM_RETURN_GAME_REPLY, "ZP_NM_RETURN_GAME_REPLY", NM_RETURN_FLAG_SIZE,
         {u64("lobby", 12), u64("player", 20), u8("permit", 28)}, W::LobbyChat, 0, &L::OnReturnGameReply);
    back(ZP_NM_RECONNECT_REQUEST, "ZP_NM_RECONNECT_REQUEST", NM_RETURN_FLAG_SIZE,
         {u64("lobby", 12), u64("player", 20), u8("return_mode", 28)}, W::LobbyChat, 20, &L::OnReconnectRequest);
    // The u32 at +30 and the array field at +34 follow two single bytes and are not aligned to
    // four. They have to be loaded bytewise by offset, not through a struct with natural padding.
    back(ZP_NM_PLAYERS_INFO, "ZP_NM_PLAYERS_INFO", NM_PLAYERS_INFO_SIZE,
         {u64("lobby", 12), u64("player", 20), u8("try_again", 28), u8("rejected", 29), u32("roll_call", 30),
          array("records", 34, NM_PLAYER_RECORD_SIZE)},
         W::LobbyChat, 0, &L::OnPlayersInfo)->senderRule = R::MainMachineWhenRunning;
    back(ZP_NM_GAME_STATE_REQUEST, "ZP_NM_GAME_STATE_REQUEST", NM_RETURN_PLAYER_SIZE, {u64("player", 20)}, W::Peer,
         20, &L::OnGameStateRequest);
    // The one row of this group that goes to CoreNotice and has no handler. Its draws field is
    // only 16 bits wide, unlike the u32 draws of the unit commands, and the save has elements of
    // one byte, so its count is a number of bytes.
    back(ZP_NM_GAME_STATE, "ZP_NM_GAME_STATE", NM_GAME_STATE_SIZE,
         {u32("sequence", 20), {"clock", 24, K::F32}, u32("random_x", 28), u32("random_y", 32), u32("random_z", 36),
          u32("random_c", 40), {"draws", 44, K::U16}, array("save", 48, 1)},
         W::Peer, 0, nullptr, T::CoreNotice);
    back(ZP_NM_GAME_STATE_READY, "ZP_NM_GAME_STATE_READY", NM_RETURN_PLAYER_SIZE, {u64("player", 20)}, W::Peer, 20,
         &L::OnGameStateReady);
    back(ZP_NM_RECONNECT_SUCCESS, "ZP_NM_RECONNECT_SUCCESS", NM_RETURN_PLAYER_SIZE,
         {u64("lobby", 12), u64("player", 20)}, W::LobbyChat, 0, &L::OnReconnectSuccess)
        ->senderRule = R::MainMachine;
    back(ZP_NM_GAME_STATE_HELD, "ZP_NM_GAME_STATE_HELD", NM_RETURN_PLAYER_SIZE, {u64("player", 20)}, W::Peer, 0,
         &L::OnGameStateHeld)->senderRule = R::StateSource;
    return out;
}

namespace {

// Reads plain decimal digits only: a sign, a blank or an empty text fails. On failure out keeps
// its former value.
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& out)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Leading zeros count too, so
    // 21 characters fail whatever their value.
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        // Dividing back detects the overflow: for 18446744073709551616 the last step wraps to 0,
        // and 0 / 10 is not the 1844674407370955161 held before. The caller's limit alone would
        // miss this, as the wrapped value is small.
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
    // Built at the first call and not changed afterwards, so the row pointers that the
    // FindNetMessage functions hand out stay valid while the program runs.
    static const std::vector<NetMessageEntry> catalogue = NetCatalogueRows::Make();
    return catalogue;
}

LobbyMessageWay WayOfLobbyMessage(uint32_t type)
{
    const NetMessageEntry* entry = FindNetMessage(type);
    // An id without a row is not refused here but answered with Any; callers that need to tell
    // unknown ids apart have to use FindNetMessage. Unit commands also end here unless a plain row
    // shares their id, because the search by id skips them.
    return entry ? entry->way : LobbyMessageWay::Any;
}

uint32_t SenderFieldOfLobbyMessage(uint32_t type)
{
    const NetMessageEntry* entry = FindNetMessage(type);
    // Answers 0 both for an unknown id and for a row that names no sender field.
    return entry ? entry->senderField : 0;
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
    // Rows with a sub-command are passed over, since the id 11000 alone would fit all of them and
    // the first would be a wrong answer for the others.
    for (const NetMessageEntry& entry : NetMessageCatalogue())
        if (entry.id == id && entry.subCommand < 0)
            return &entry;
    return nullptr;
}

const NetMessageEntry* FindNetMessage(uint32_t id, uint32_t subCommand)
{
    // A row with a negative subCommand matches on its id alone, whatever sub-command is asked for;
    // the others need both. The pair 11000 and 31 gives SKILL, 11000 and 6 gives null.
    for (const NetMessageEntry& entry : NetMessageCatalogue())
        if (entry.id == id && (entry.subCommand < 0 || uint32_t(entry.subCommand) == subCommand))
            return &entry;
    return nullptr;
}

// Builds a message in a scratch page from pairs of field name and value text. Presets come first
// and the given values after them, so a value replaces its preset, and a name given twice keeps
// the later number. On failure reason is set and out is left as it was.
bool BuildNetMessage(const NetMessageEntry& entry, const std::vector<std::pair<std::string, std::string>>& values,
                     std::vector<uint8_t>& out, std::string& reason)
{
    NetPage page;
    // make_unique clears the whole page, so a field with neither preset nor value reads as zero.
    page.data = std::make_unique<uint8_t[]>(NET_PAGE_SIZE);
    NetPagePool::Begin(page, entry.id, entry.fixedSize);
    // The same offset at which ReadNetMessage looks for the sub-command; the two have to change
    // together.
    if (entry.subCommand >= 0)
        StoreU32LE(page.data.get() + 40, uint32_t(entry.subCommand));
    for (const NetField& field : entry.fields)
    {
        if (!field.presetMinusOne)
            continue;
        uint8_t* at = page.data.get() + field.offset;
        if (field.kind == NetFieldKind::F32)
        {
            const float minusOne = -1.0f;
            uint32_t bits = 0;
            // Copies the bit pattern, 0xBF800000 for -1.0, so that it can be stored in the
            // message's byte order.
            std::memcpy(&bits, &minusOne, sizeof bits);
            StoreU32LE(at, bits);
        }
        else
        {
            // Writes four bytes whatever the kind, so the preset suits four-byte fields and arrays
            // only; on a u8 it would run over the next three bytes.
            StoreU32LE(at, 0xFFFFFFFFu);
            if (field.kind == NetFieldKind::Array)
                StoreU32LE(at + 4, 0xFFFFFFFFu);
        }
    }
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
        uint64_t number = 0;
        // Within this switch, continue means that the value is stored, and break means that it
        // could not be read: break leads to the shared "bad number" failure below the switch.
        switch (field->kind)
        {
        case NetFieldKind::Text:
            if (!NetPagePool::AddStringRef(page, field->offset, value.c_str()))
            {
                reason = "text too long";
                return false;
            }
            continue;
        case NetFieldKind::Array:
        {
            std::vector<uint32_t> words;
            size_t start = 0;
            // Splits at commas, with one decimal word per piece. For "1,2" start goes 0, 2, 4 and
            // the loop ends at 4 > 3. For "1," start stops at 2, equal to the size, so the empty
            // last piece is still parsed and refused.
            while (!value.empty() && start <= value.size())
            {
                size_t comma = value.find(',', start);
                if (comma == std::string::npos)
                    comma = value.size();
                if (!ParseUnsigned(value.substr(start, comma - start), 0xFFFFFFFFu, number))
                {
                    reason = "bad number in " + value;
                    return false;
                }
                words.push_back(uint32_t(number));
                start = comma + 1;
            }
            const uint32_t perElement = field->elementSize / 4;
            // Values are given as 32-bit words, so an array with elements of one byte, such as the
            // save of ZP_NM_GAME_STATE, can only be given as empty.
            if (!words.empty() && field->elementSize % 4 != 0)
            {
                reason = "an element of " + name + " is no whole number of words";
                return false;
            }
            // An empty value is a valid empty array. Both words are written because a preset may
            // have left -1 in them.
            if (words.empty())
            {
                StoreU32LE(page.data.get() + field->offset, 0);
                StoreU32LE(page.data.get() + field->offset + 4, 0);
                continue;
            }
            // The test for zero comes first because the remainder by zero would be undefined; a
            // width of 0 passes the check above.
            if (perElement == 0 || words.size() % perElement != 0)
            {
                reason = "an element of " + name + " takes " + std::to_string(perElement) + " words";
                return false;
            }
            uint8_t* countField = page.data.get() + field->offset;
            const int32_t at = NetPagePool::AddZeroWords(page, uint32_t(words.size()));
            if (at < 0)
            {
                reason = "array too long";
                return false;
            }
            for (size_t i = 0; i < words.size(); ++i)
                StoreU32LE(page.data.get() + at + 4 * i, words[i]);
            // The count is in elements, not words, and the distance starts at the field itself.
            // Six words for the 12-byte members of GMMRV_NM_MISSION_START at +32 give the count 2;
            // if the words lie at +44, the distance is 12.
            StoreU32LE(countField, uint32_t(words.size() / perElement));
            StoreU32LE(countField + 4, uint32_t(at - int32_t(field->offset)));
            continue;
        }
        case NetFieldKind::F32:
        {
            char* end = nullptr;
            const float number32 = std::strtof(value.c_str(), &end);
            // The end pointer must stand at the terminator, so "1.5x" is refused although its
            // start is a number.
            if (value.empty() || *end)
                break;
            uint32_t bits = 0;
            std::memcpy(&bits, &number32, sizeof bits);
            StoreU32LE(page.data.get() + field->offset, bits);
            continue;
        }
        case NetFieldKind::I32:
        {
            char* end = nullptr;
            const long long signedValue = std::strtoll(value.c_str(), &end, 10);
            // The value is read in 64 bits so that one outside the 32-bit range can be noticed
            // before it is cut down. strtoll stops at its own limits for longer numbers, and those
            // fail here as well.
            if (value.empty() || *end || signedValue < INT32_MIN || signedValue > INT32_MAX)
                break;
            StoreU32LE(page.data.get() + field->offset, uint32_t(int32_t(signedValue)));
            continue;
        }
        case NetFieldKind::U8:
            if (!ParseUnsigned(value, 0xFF, number))
                break;
            page.data[field->offset] = uint8_t(number);
            continue;
        case NetFieldKind::U16:
            if (!ParseUnsigned(value, 0xFFFF, number))
                break;
            // Low byte first, as in the wider fields: 513 is stored as 1, 2.
            page.data[field->offset] = uint8_t(number & 0xFF);
            page.data[field->offset + 1] = uint8_t(number >> 8);
            continue;
        case NetFieldKind::U32:
            // ParseUnsigned takes no sign, so the usual mark for "no such id" is let through by
            // hand. "4294967295" gives the same bytes.
            if (value == "-1")
                number = 0xFFFFFFFFu;
            else if (!ParseUnsigned(value, 0xFFFFFFFFu, number))
                break;
            StoreU32LE(page.data.get() + field->offset, uint32_t(number));
            continue;
        case NetFieldKind::U64:
            if (!ParseUnsigned(value, UINT64_MAX, number))
                break;
            StoreU64LE(page.data.get() + field->offset, number);
            continue;
        }
        reason = "bad number " + value;
        return false;
    }
    // Reached only when every value was stored; copies the used part of the page and not its full
    // size.
    out.assign(page.data.get(), page.data.get() + page.usedSize);
    return true;
}

// Turns a received message into text, first its type and then one line per field in the row's
// order. The checks go from the header to the fixed part to each text and array, and each one
// makes the loads after it possible. On failure lines is empty and reason tells why.
bool ReadNetMessage(const uint8_t* bytes, uint32_t size, std::vector<std::string>& lines, std::string& reason)
{
    lines.clear();
    if (!bytes || size < NET_HEADER_SIZE)
    {
        reason = "shorter than its header";
        return false;
    }
    const uint32_t id = LoadU32LE(bytes);
    // The size has to match exactly: a message that was cut short is refused, and so is one with
    // bytes left over.
    if (LoadU32LE(bytes + 4) != size)
    {
        reason = "size field " + std::to_string(LoadU32LE(bytes + 4)) + " of " + std::to_string(size) + " bytes";
        return false;
    }
    const NetMessageEntry* entry = nullptr;
    if (id == 11000)
    {
        // The sub-command fills bytes 40 to 43 and is needed to find the row, so this length has
        // to be checked before the row's own size is known.
        if (size < 44)
        {
            reason = "shorter than a unit command's header";
            return false;
        }
        entry = FindNetMessage(id, LoadU32LE(bytes + 40));
        if (!entry)
        {
            reason = "unknown unit command " + std::to_string(LoadU32LE(bytes + 40));
            return false;
        }
    }
    else
        entry = FindNetMessage(id);
    if (!entry)
    {
        reason = "unknown id " + std::to_string(id);
        return false;
    }
    // From here on every fixed field can be loaded by its offset, provided that the row's size
    // covers it. What texts and arrays refer to may lie beyond the fixed part and is checked
    // separately.
    if (size < entry->fixedSize)
    {
        reason = "shorter than its fixed part of " + std::to_string(entry->fixedSize) + " bytes";
        return false;
    }
    lines.push_back("type " + entry->name);
    char text[64];
    for (const NetField& field : entry->fields)
    {
        const uint8_t* at = bytes + field.offset;
        // Numbers are printed into text and share the line added after the switch; texts and
        // arrays add their own line and continue past it.
        switch (field.kind)
        {
        case NetFieldKind::U8: std::snprintf(text, sizeof text, "%u", unsigned(*at)); break;
        case NetFieldKind::U16: std::snprintf(text, sizeof text, "%u", unsigned(at[0] | (at[1] << 8))); break;
        // A preset of -1 shows here as 4294967295, which BuildNetMessage accepts again.
        case NetFieldKind::U32: std::snprintf(text, sizeof text, "%u", LoadU32LE(at)); break;
        case NetFieldKind::I32: std::snprintf(text, sizeof text, "%d", int32_t(LoadU32LE(at))); break;
        case NetFieldKind::U64: std::snprintf(text, sizeof text, "%" PRIu64, LoadU64LE(at)); break;
        case NetFieldKind::F32:
        {
            float value = 0;
            const uint32_t bits = LoadU32LE(at);
            std::memcpy(&value, &bits, sizeof value);
            // %g gives six significant digits, so the printed value may differ slightly from the
            // stored one.
            std::snprintf(text, sizeof text, "%g", double(value));
            break;
        }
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
            // The quotes keep an empty text, shown as "", apart from an absent one, shown as none.
            lines.push_back(std::string(field.name) + " " + (present ? "\"" + value + "\"" : std::string("none")));
            continue;
        }
        case NetFieldKind::Array:
        {
            const uint32_t count = LoadU32LE(at);
            const uint32_t offset = LoadU32LE(at + 4);
            // Both cases end before the distance is used: a count of 0 makes it meaningless, and
            // -1 in both words is the mark for an array that is not there. A count of -1 with
            // another distance goes on to the range check.
            if (count == 0 || (count == 0xFFFFFFFFu && offset == 0xFFFFFFFFu))
            {
                lines.push_back(std::string(field.name) + (count == 0 ? " 0" : " none"));
                continue;
            }
            // The distance is signed, so elements may lie before their field as long as they stay
            // in the message. The sums use 64 bits: 1073741824 elements of four bytes would come
            // to 0 in 32 bits and pass the check.
            const int64_t start = int64_t(field.offset) + int64_t(int32_t(offset));
            const uint64_t bytesNeeded = uint64_t(count) * field.elementSize;
            if (start < 0 || uint64_t(start) + bytesNeeded > size)
            {
                lines.clear();
                reason = std::string("array ") + field.name + " of " + std::to_string(count) + " x " +
                         std::to_string(field.elementSize) + " bytes leaves the message";
                return false;
            }
            std::string line = std::string(field.name) + " " + std::to_string(count);
            // Elements are shown as raw words, not split by element, and at most 32 of them. A
            // rest of fewer than four bytes is not shown: 10 elements of one byte give the count
            // 10 and two words.
            const uint64_t words = bytesNeeded / 4;
            for (uint64_t i = 0; i < words && i < 32; ++i)
                line += " " + std::to_string(LoadU32LE(bytes + start + 4 * i));
            if (words > 32)
                line += " ...";
            lines.push_back(line);
            continue;
        }
        }
        lines.push_back(std::string(field.name) + " " + text);
    }
    return true;
}
