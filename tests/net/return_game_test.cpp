// Returning to a running game: the answers of the running machines to a
// return or invite request, the main machine's choice of the side, the
// retries of the reconnect request, the confirmation of a loaded game state,
// and whole groups on the hub where a player leaves and comes back.

#include "base/binary_io.h"
#include "kit/net_lobby_session.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_return.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace return_game_test {

struct Inbox
{
    std::vector<std::vector<uint8_t>> messages;
};
Inbox* s_inbox = nullptr;
void Collect(uint32_t, const uint8_t* message)
{
    if (s_inbox)
        s_inbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
}

constexpr uint64_t kLocal = 0x0110000100000051ull;
constexpr uint64_t kBert = 0x0110000100000052ull;
constexpr uint64_t kCarl = 0x0110000100000053ull;
constexpr uint64_t kCarlBefore = 0x0110000100000054ull;
constexpr uint64_t kStranger = 0x0110000100000059ull;

// One machine on the hub owning a lobby, with a mission lobby whose side
// records a test sets up; what it sends as lobby chat comes back to it.
struct OneMachine
{
    SteamNetHub hub;
    std::unique_ptr<SteamNetHubUser> user;
    std::vector<std::unique_ptr<SteamNetHubUser>> others;
    ZP_NET_STEAM net;
    Inbox inbox;
    std::unique_ptr<MissionLobby> lobby;
    uint64_t lobbyId = 0;

    OneMachine()
    {
        user = hub.AddUser(kLocal, "anna");
        others.push_back(hub.AddUser(kCarl, "carl"));
        others.push_back(hub.AddUser(kCarlBefore, "carl"));
        others.push_back(hub.AddUser(kStranger, "erik"));
        others.push_back(hub.AddUser(kBert, "bert"));
        net.SetBackend(user.get());
        net.SetMessageCallback(&Collect);
        net.Init();
        s_inbox = &inbox;
        net.CreateLobby();
        for (int i = 0; i < 10 && !lobbyId; ++i)
        {
            net.Process(2);
            for (const auto& m : inbox.messages)
                if (LoadU32LE(m.data()) == ZP_NM_LOBBY_CREATE_ACK)
                    lobbyId = LoadU64LE(m.data() + 12);
        }
        // The others are members: what they send is taken.
        net.SetLobbyMemberLimit(lobbyId, 10);
        for (auto& other : others)
            other->JoinLobby(lobbyId);
        net.Process(2);
        inbox.messages.clear();
        lobby = std::make_unique<MissionLobby>(net, lobbyId, 0, 0, 0, nullptr);
    }
    ~OneMachine()
    {
        lobby.reset();
        s_inbox = nullptr;
    }
    // The running game of three sides: anna here (main, slot 0), bert
    // connected, carl's side empty since he left.
    void RunningGame()
    {
        LobbyGameSetup& setup = lobby->GetGameSetup();
        setup.sides.clear();
        const struct
        {
            const char* side;
            uint64_t id;
            uint8_t connected;
        } rows[] = {{"empire", kLocal, 1}, {"elves", kBert, 1}, {"undead", kCarl, 0}};
        int32_t slot = 0;
        for (const auto& row : rows)
        {
            LobbySide side;
            side.side = row.side;
            side.playerId = row.id;
            side.connected = row.connected;
            side.slot = side.priority = slot++;
            setup.sides.push_back(side);
        }
        lobby->GetRoom().started = 1;
        lobby->state = 5;
        lobby->mainId = kLocal;
    }
    // A message of that member as it arrives: in the lobby chat, or from the
    // peer.
    void Deliver(const std::vector<uint8_t>& message, uint64_t from)
    {
        const bool chat = WayOfLobbyMessage(LoadU32LE(message.data())) == LobbyMessageWay::LobbyChat;
        lobby->OnMessageFrom(message.data(), {chat ? NetSourceKind::LobbyChat : NetSourceKind::Peer, from, lobbyId});
    }
    // The messages of a type that came back since the last call.
    std::vector<std::vector<uint8_t>> Take(uint32_t type)
    {
        for (int i = 0; i < 4; ++i)
            net.Process(2);
        std::vector<std::vector<uint8_t>> taken;
        for (const auto& m : inbox.messages)
            if (LoadU32LE(m.data()) == type)
                taken.push_back(m);
        inbox.messages.clear();
        return taken;
    }
};

std::vector<uint8_t> FlagMessage(uint32_t type, uint64_t player, uint8_t flag)
{
    std::vector<uint8_t> message;
    BuildReturnFlagMessage(message, type, player, flag);
    return message;
}

// A numbered game message (type 10014, 40 bytes) with its number and its
// sender (0: none written).
std::vector<uint8_t> Numbered(uint32_t number, uint64_t sender = 0)
{
    std::vector<uint8_t> message(40, 0);
    StoreU32LE(message.data(), 10014);
    StoreU32LE(message.data() + 4, 40);
    StoreU64LE(message.data() + 16, sender);
    StoreU32LE(message.data() + 32, number);
    return message;
}

// The game state a machine serves now: the last message it applied.
std::vector<uint8_t> ServedState(MissionLobby& lobby)
{
    NetGameState state;
    state.sequence = lobby.GetLastAppliedSequence();
    state.bytes = {'s', 'a', 'v', 'e', 'd'};
    std::vector<uint8_t> message;
    EXPECT_TRUE(BuildGameStateMessage(message, state));
    return message;
}

TEST(ReturnGame, RunningMachinesPermitFormerPlayersAndInvitesWhileASideIsFree)
{
    struct Case
    {
        const char* what;
        uint64_t requester;
        uint8_t mode;
        bool carlConnected;
        uint8_t permit;
    };
    const Case cases[] = {
        {"the side's own player", kCarl, 1, false, 1},
        {"a player of a side, connected again", kCarl, 1, true, 1},
        {"an id the side had before", kCarlBefore, 1, false, 1},
        {"a stranger returning", kStranger, 1, false, 0},
        {"an invited stranger, a side free", kStranger, 0, false, 1},
        {"an invited stranger, no side free", kStranger, 0, true, 0},
    };
    for (const Case& c : cases)
    {
        QuietLog quiet;
        OneMachine machine;
        machine.RunningGame();
        LobbySide& carl = machine.lobby->GetGameSetup().sides[2];
        carl.formerIds = {kCarlBefore};
        carl.connected = c.carlConnected ? 1 : 0;
        machine.Deliver(FlagMessage(ZP_NM_RETURN_GAME_REQUEST, c.requester, c.mode), c.requester);
        const auto replies = machine.Take(ZP_NM_RETURN_GAME_REPLY);
        ASSERT_EQ(replies.size(), 1u) << c.what;
        uint64_t player = 0;
        uint8_t permit = 9;
        std::string reason;
        ASSERT_TRUE(ReadReturnFlagMessage(replies[0].data(), uint32_t(replies[0].size()), player, permit, reason));
        EXPECT_EQ(player, c.requester) << c.what;
        EXPECT_EQ(permit, c.permit) << c.what;
    }
    // A machine whose game has not started stays silent.
    QuietLog quiet;
    OneMachine machine;
    machine.RunningGame();
    machine.lobby->GetRoom().started = 0;
    machine.Deliver(FlagMessage(ZP_NM_RETURN_GAME_REQUEST, kCarl, 1), kCarl);
    EXPECT_TRUE(machine.Take(ZP_NM_RETURN_GAME_REPLY).empty());
}

TEST(ReturnGame, TheMainMachineGivesTheSideOfTheFormerIdOrInTheInviteModeTheFirstFreeOne)
{
    struct Case
    {
        const char* what;
        uint64_t requester;
        uint8_t mode;
        uint32_t state;
        const char* expect; // side taken, "rejected" or "try again"
        uint8_t held = 0;   // a battle is under way
    };
    const Case cases[] = {
        {"his own side", kCarl, 1, 5, "undead"},
        {"the side of a former id", kCarlBefore, 1, 5, "undead"},
        {"a stranger returning", kStranger, 1, 5, "rejected"},
        {"an invited stranger", kStranger, 0, 5, "elves"},
        {"during a roll call", kCarl, 1, 6, "try again"},
        {"while a battle is under way", kCarl, 1, 5, "try again", 1},
        {"an invite while a battle is under way", kStranger, 0, 5, "try again", 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        OneMachine machine;
        machine.RunningGame();
        machine.lobby->state = c.state;
        machine.lobby->returnsHeld = c.held;
        machine.lobby->rollCallNumber = 12;
        // bert left too: the invite takes the first free side in order.
        std::vector<LobbySide>& sides = machine.lobby->GetGameSetup().sides;
        sides[1].connected = 0;
        sides[2].playerId = kCarlBefore == c.requester ? 0x0110000100000060ull : kCarl;
        sides[2].formerIds = {kCarlBefore};
        machine.Deliver(FlagMessage(ZP_NM_RECONNECT_REQUEST, c.requester, c.mode), c.requester);
        const auto replies = machine.Take(ZP_NM_PLAYERS_INFO);
        ASSERT_EQ(replies.size(), 1u) << c.what;
        NetPlayersInfo info;
        std::string reason;
        ASSERT_TRUE(ReadPlayersInfo(replies[0].data(), uint32_t(replies[0].size()), info, reason)) << reason;
        EXPECT_EQ(info.player, c.requester) << c.what;
        EXPECT_EQ(info.rollCall, 12u) << c.what;
        const std::string expect = c.expect;
        if (expect == "rejected" || expect == "try again")
        {
            EXPECT_EQ(info.rejected, expect == "rejected" ? 1 : 0) << c.what;
            EXPECT_EQ(info.tryAgain, expect == "try again" ? 1 : 0) << c.what;
            EXPECT_TRUE(info.records.empty()) << c.what;
            EXPECT_TRUE(log.Contains(expect == "rejected" ? "Reject reconnect" : "Try again later")) << c.what;
            // Nobody was taken back: the others go on without a returning
            // player.
            EXPECT_EQ(machine.lobby->GetReturningPlayerNames(), "") << c.what;
            continue;
        }
        ASSERT_EQ(info.records.size(), 3u) << c.what;
        EXPECT_TRUE(log.Contains("Send list")) << c.what;
        for (const NetPlayerRecord& record : info.records)
        {
            if (record.side == expect)
            {
                EXPECT_EQ(record.playerId, c.requester) << c.what;
                EXPECT_EQ(record.kind, 2u) << c.what;
            }
            else
                EXPECT_NE(record.playerId, c.requester) << c.what;
        }
        const LobbySide& taken = expect == "elves" ? sides[1] : sides[2];
        EXPECT_EQ(taken.playerId, c.requester) << c.what;
        EXPECT_EQ(taken.returning, 1) << c.what;
        EXPECT_EQ(taken.connected, 1) << c.what;
        // The id the side had joins its former ids.
        if (c.requester == kCarlBefore)
        {
            EXPECT_NE(std::find(taken.formerIds.begin(), taken.formerIds.end(), 0x0110000100000060ull),
                      taken.formerIds.end());
        }
        // While he is brought back the others see him by name.
        EXPECT_EQ(machine.lobby->GetReturningPlayerNames(), c.requester == kStranger ? "erik" : "carl") << c.what;
    }
}

TEST(ReturnGame, ReconnectRequestsAreRetriedFiveTimesAndATryAgainGivesOneMore)
{
    for (bool tryAgain : {false, true})
    {
        QuietLog quiet;
        OneMachine machine;
        machine.RunningGame();
        machine.lobby->state = 2;
        machine.lobby->joinMode = 1;
        machine.lobby->returnMode = 1;
        machine.lobby->mainId = 0;
        machine.lobby->StartReconnect();
        size_t requests = machine.Take(ZP_NM_RECONNECT_REQUEST).size();
        if (tryAgain)
        {
            NetPlayersInfo info;
            info.player = kLocal;
            info.tryAgain = 1;
            std::vector<uint8_t> reply;
            BuildPlayersInfo(reply, info);
            machine.Deliver(reply, kBert);
        }
        for (int second = 0; second < 60 && machine.lobby->state == 3; ++second)
        {
            for (int i = 0; i < 10; ++i)
                machine.lobby->Update(0.1f);
            requests += machine.Take(ZP_NM_RECONNECT_REQUEST).size();
        }
        EXPECT_EQ(requests, tryAgain ? 6u : 5u);
        EXPECT_EQ(machine.lobby->state, 4u);
        std::string text;
        bool failed = false;
        ASSERT_TRUE(machine.lobby->TakeError(text, failed));
        EXPECT_EQ(text, "net_cant_return_to_game");
    }
}

TEST(ReturnGame, TheReplyFillsTheSidesOrFailsWhenItDoesNotFit)
{
    struct Case
    {
        const char* what;
        int change; // 0 none, 1 a record less, 2 an unknown side, 3 no main, 4 rejected
        uint32_t state;
        const char* error;
    };
    const Case cases[] = {
        {"a full list", 0, 6, ""},
        {"a record less", 1, 4, "net_cant_return_to_game"},
        {"a side this machine does not have", 2, 4, "net_cant_return_to_game"},
        {"nobody to be main", 3, 4, "net_cant_return_to_game"},
        {"rejected", 4, 4, "net_cant_return_to_game"},
    };
    for (const Case& c : cases)
    {
        QuietLog quiet;
        OneMachine machine;
        machine.RunningGame();
        machine.lobby->state = 3;
        machine.lobby->joinMode = 1;
        machine.lobby->mainId = 0;
        NetPlayersInfo info;
        info.player = kLocal;
        info.rollCall = 33;
        const struct
        {
            const char* side;
            uint64_t id;
            uint32_t kind;
            int32_t priority;
        } rows[] = {{"empire", kBert, 0, 1}, {"elves", kCarl, 0, 0}, {"undead", kLocal, 2, 2}};
        for (const auto& row : rows)
        {
            NetPlayerRecord record;
            record.side = row.side;
            record.playerId = row.id;
            record.kind = c.change == 3 && row.kind == 0 ? 1u : row.kind;
            record.priority = row.priority;
            record.slot = row.priority;
            info.records.push_back(record);
        }
        if (c.change == 1)
            info.records.pop_back();
        if (c.change == 2)
            info.records[0].side = "legions";
        if (c.change == 4)
        {
            info.records.clear();
            info.rejected = 1;
        }
        std::vector<uint8_t> reply;
        BuildPlayersInfo(reply, info);
        machine.Deliver(reply, kBert);
        EXPECT_EQ(machine.lobby->state, c.state) << c.what;
        std::string text;
        bool failed = false;
        machine.lobby->TakeError(text, failed);
        EXPECT_EQ(text, c.error) << c.what;
        if (c.change != 0)
            continue;
        // The roll call goes on with the main machine's number; it elects
        // the main machine again.
        EXPECT_EQ(machine.lobby->rollCallNumber, 33u);
        EXPECT_EQ(machine.lobby->stateWanted, 1);
        const LobbySide* own = machine.lobby->GetLocalPlayer();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->side, "undead");
        EXPECT_EQ(own->returning, 1);
    }
}

TEST(ReturnGame, AStateServedWithTheStartIsNotConfirmed)
{
    struct Case
    {
        const char* what;
        uint8_t withStart, wanted;
        bool ready;
    };
    const Case cases[] = {
        {"served with the start", 1, 0, false},
        {"asked for by a returning machine", 0, 1, true},
        {"nobody asked", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        OneMachine machine;
        machine.RunningGame();
        // The main machine is this one: its ready message comes back to it.
        machine.lobby->stateComesWithStart = c.withStart;
        machine.lobby->stateWanted = c.wanted;
        machine.lobby->stateSourceId = kBert;
        machine.lobby->OnGameStateLoaded(17);
        EXPECT_EQ(log.Contains("Send game state ready to"), c.ready) << c.what;
        EXPECT_EQ(log.Contains("Receive game state ready from"), c.ready) << c.what;
        EXPECT_EQ(machine.lobby->returnTimer, c.ready ? 10.f : -1.f) << c.what;
        EXPECT_EQ(machine.lobby->stateComesWithStart, 0) << c.what;
        EXPECT_EQ(machine.lobby->stateWanted, 0) << c.what;
        EXPECT_EQ(machine.lobby->returned, c.wanted) << c.what;
        EXPECT_EQ(machine.lobby->GetLastSequence(), c.wanted ? 17u : 0u) << c.what;
    }
}

// A source that holds the asked-for state (a battle is under way) says so
// to the asking machine, whose wait then starts again; the notice counts
// only while that machine waits for its state, and a silent source is given
// up after the wait.
TEST(ReturnGame, AHeldStateStartsTheWaitAgainAndASilentSourceIsGivenUp)
{
    // The source's side: only the players asking are told.
    {
        OneMachine machine;
        machine.RunningGame();
        LobbySide& carl = machine.lobby->GetGameSetup().sides[2];
        carl.connected = carl.returning = 1;
        LogCapture log;
        machine.lobby->SendGameStateHeldToRequesters();
        EXPECT_FALSE(log.Contains("Send game state held to"));
        carl.stateRequested = 1;
        machine.lobby->SendGameStateHeldToRequesters();
        EXPECT_TRUE(log.Contains("Send game state held to [" + std::to_string(kCarl) + "]"));
        // The request stays: the state goes once it can be written.
        EXPECT_EQ(carl.stateRequested, 1);
    }
    // The asking machine's side.
    struct Case
    {
        const char* what;
        uint64_t player;
        uint8_t wanted;
        int state;
        bool rearmed;
    };
    const Case cases[] = {
        {"waiting for its state", kLocal, 1, 5, true},
        {"another machine's notice", kBert, 1, 5, false},
        {"no state wanted", kLocal, 0, 5, false},
        {"still in the roll call", kLocal, 1, 7, false},
    };
    for (const Case& c : cases)
    {
        OneMachine machine;
        machine.RunningGame();
        machine.lobby->mainId = kBert;
        machine.lobby->stateWanted = c.wanted;
        machine.lobby->stateSourceId = kBert;
        machine.lobby->returnTimer = 2.f;
        machine.lobby->state = c.state;
        std::vector<uint8_t> held;
        BuildReturnPlayerMessage(held, ZP_NM_GAME_STATE_HELD, c.player);
        machine.Deliver(held, kBert);
        EXPECT_EQ(machine.lobby->returnTimer, c.rearmed ? 30.f : 2.f) << c.what;
    }
    // Held twice over a long battle, then silent: the wait runs out.
    OneMachine machine;
    machine.RunningGame();
    machine.lobby->mainId = kBert;
    machine.lobby->stateWanted = 1;
    machine.lobby->stateSourceId = kBert;
    machine.lobby->returnTimer = 30.f;
    std::vector<uint8_t> held;
    BuildReturnPlayerMessage(held, ZP_NM_GAME_STATE_HELD, kLocal);
    for (int i = 0; i < 2; ++i)
    {
        machine.lobby->UpdateReturn(25.f);
        machine.Deliver(held, kBert);
    }
    machine.lobby->UpdateReturn(25.f);
    EXPECT_EQ(machine.lobby->state, 5);
    LogCapture log;
    machine.lobby->UpdateReturn(6.f);
    EXPECT_TRUE(log.Contains("Game state not confirmed in time"));
    EXPECT_EQ(machine.lobby->state, 4);
    EXPECT_EQ(machine.lobby->GetRoom().errorText, "net_cant_return_to_game");
}

// A state taken while this machine's own messages still wait for their
// numbers would hold them, and the returning machine would apply them again
// when they come numbered after the state: it is served once they went out.
// Stored messages not applied yet follow the state.
TEST(ReturnGame, TheStateWaitsForOwnMessagesAndStoredOnesFollowIt)
{
    OneMachine machine;
    machine.RunningGame();
    LobbySide& carl = machine.lobby->GetGameSetup().sides[2];
    carl.connected = carl.returning = carl.stateRequested = 1;
    EXPECT_TRUE(machine.lobby->CanServeGameState());
    // A connection check runs: a message of this machine waits unnumbered.
    machine.lobby->checkTimer = 2.f;
    std::vector<uint8_t> message = Numbered(0);
    machine.lobby->SendGameMessage(message.data());
    EXPECT_EQ(machine.lobby->GetLastSequence(), 0u);
    EXPECT_TRUE(machine.lobby->IsAnyPlayerRequestingState());
    EXPECT_FALSE(machine.lobby->CanServeGameState());
    // The check is over: the message gets its number, the state may go.
    machine.lobby->checkTimer = -1.f;
    machine.lobby->FlushPending();
    EXPECT_EQ(machine.lobby->GetLastSequence(), 1u);
    EXPECT_TRUE(machine.lobby->CanServeGameState());
    EXPECT_EQ(machine.lobby->GetLastAppliedSequence(), 1u);
    // Stored messages not applied yet are not in the game: the state
    // carries the last applied number and they follow it from the history.
    for (uint32_t n : {2u, 3u})
        machine.lobby->GetRoom().stream.Arrive(Numbered(n).data());
    EXPECT_EQ(machine.lobby->GetLastSequence(), 3u);
    EXPECT_EQ(machine.lobby->GetLastAppliedSequence(), 1u);
    EXPECT_TRUE(machine.lobby->CanServeGameState());
    const std::vector<uint8_t> stateMessage = ServedState(*machine.lobby);
    {
        LogCapture log;
        machine.lobby->SendGameStateToRequesters(stateMessage.data());
        EXPECT_TRUE(log.Contains("Send game state to ["));
        EXPECT_TRUE(log.Contains("Send history to [" + std::to_string(kCarl) + "] (2 - 3)"));
        EXPECT_FALSE(log.Contains("Can't send history"));
    }
    EXPECT_EQ(carl.stateRequested, 0);
    machine.lobby->GetRoom().stream.processing.RemoveHead();
    EXPECT_EQ(machine.lobby->GetLastAppliedSequence(), 2u);
    carl.stateRequested = 1;
    // Nobody asks: nothing to serve.
    carl.stateRequested = 0;
    EXPECT_FALSE(machine.lobby->CanServeGameState());
}

// The history is cut at what every connected player has; a returning player
// is not connected yet, and the messages stored here but not applied are in
// no state this machine serves: they stay until they are applied.
TEST(ReturnGame, StoredMessagesNotAppliedYetStayInTheHistoryForAReturningPlayer)
{
    OneMachine machine;
    machine.RunningGame();
    LobbySide& carl = machine.lobby->GetGameSetup().sides[2];
    for (uint32_t n : {1u, 2u, 3u})
        machine.lobby->OnNumberedMessage(Numbered(n, kBert).data(), kBert);
    // The first is applied; bert has all three.
    machine.lobby->GetRoom().stream.processing.RemoveHead();
    machine.lobby->OnNumberedMessage(Numbered(4, kBert).data(), kBert);
    ASSERT_EQ(machine.lobby->GetLastSequence(), 4u);
    ASSERT_EQ(machine.lobby->GetLastAppliedSequence(), 1u);
    uint32_t first = 0, last = 0;
    machine.lobby->GetRoom().stream.HistoryRange(first, last);
    EXPECT_EQ(first, 2u) << "only what was applied is cut";
    EXPECT_EQ(last, 4u);

    carl.connected = carl.returning = carl.stateRequested = 1;
    LogCapture log;
    machine.lobby->SendGameStateToRequesters(ServedState(*machine.lobby).data());
    EXPECT_TRUE(log.Contains("Send history to [" + std::to_string(kCarl) + "] (2 - 4)"));
    EXPECT_FALSE(log.Contains("Can't send history"));
}

TEST(ReturnGame, ArrivalsHeldBeforeTheStateAreDroppedOrStoredAfterIt)
{
    GameMessageStream stream;
    for (uint32_t n : {3u, 5u, 6u, 8u})
        stream.Arrive(Numbered(n).data());
    EXPECT_EQ(stream.lastSequence, 0u);
    // The state holds everything up to 4: 3 goes, 5 and 6 follow it, 8
    // waits for 7.
    stream.ContinueAfter(4);
    std::vector<uint32_t> stored;
    for (uint32_t at = 0; at < stream.processing.GetUsedBytes(); at = stream.processing.NextRecord(at))
        stored.push_back(LoadU32LE(stream.processing.MessageAt(at) + 32));
    EXPECT_EQ(stored, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(stream.lastSequence, 6u);
    EXPECT_EQ(stream.outOfOrder.size(), 1u);
}

// ---------------------------------------------------------------- groups on the hub

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> Session(const std::string& script)
{
    std::vector<std::string> out;
    std::string error;
    const bool ok = RunLobbySession(Split(script), {}, [&](const std::string& line) { out.push_back(line); }, error);
    EXPECT_TRUE(ok) << error;
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& prefix)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

const char* const kStartedGame = "catalogue mp_sample empire,elves,undead\n"
                                 "user anna\nuser bert\nuser carl\n"
                                 "create anna mp_sample\njoin bert\njoin carl\n"
                                 "request bert playside elves\n"
                                 "request carl playside undead\n"
                                 "request anna playside empire\n"
                                 "ready bert\nready carl\n"
                                 "start anna\n"
                                 "wait 12\n";

TEST(ReturnGameSession, APlayerWhoLeftComesBackToHisSideAndEveryoneAgrees)
{
    LogCapture log;
    const std::vector<std::string> lines = Session(std::string(kStartedGame) +
                                                   "game anna 3\n"
                                                   "leave carl\n"
                                                   "wait 30\n"
                                                   "game bert 2\n"
                                                   "return carl\n"
                                                   "wait 40\n"
                                                   "game anna 1\n"
                                                   "status anna\nstatus bert\nstatus carl\n"
                                                   "seq anna\nseq carl\n");
    const std::string all = Joined(lines);
    // His slot from the start; the main machine elected while he was away.
    std::string slot, main;
    for (const std::string& line : lines)
    {
        std::istringstream in(line);
        std::string word, name, side, slotWord, slotValue, mainWord, who;
        in >> word >> name >> side >> side >> slotWord >> slotValue >> mainWord >> who;
        if (word == "started" && name == "carl")
            slot = slotValue;
        if (word == "back" && name == "carl")
            main = who;
    }
    EXPECT_TRUE(Has(lines, "permitted carl")) << all;
    EXPECT_TRUE(Has(lines, "loaded carl seq 5 state of ")) << all;
    EXPECT_TRUE(Has(lines, "back carl side undead slot " + slot + " main ")) << all;
    EXPECT_TRUE(main == "anna" || main == "bert") << all;
    for (const char* name : {"anna", "bert", "carl"})
        EXPECT_TRUE(Has(lines, std::string("status ") + name + " state 5 main " + main)) << all;
    // The message sent after the return reaches him in its place.
    EXPECT_TRUE(Has(lines, "seq anna last 6")) << all;
    EXPECT_TRUE(Has(lines, "seq carl last 6 stored 6 ")) << all;
    // Both running machines answer; the first answer counts.
    EXPECT_EQ(log.Count("Reply return game permit"), 2u) << all;
    EXPECT_EQ(log.Count("Receive return game reply for"), 1u);
    EXPECT_EQ(log.Count("Send reconnect success"), 1u);
}

// From the start on the lobby admits its members of that time only: a
// stranger is turned away by the lobby server, whether he comes back or is
// invited; a player who left comes back invited to the side nobody holds.
TEST(ReturnGameSession, StrangersAreTurnedAwayAtTheServerAndAnInvitedPlayerTakesAFreeSide)
{
    QuietLog quiet;
    const std::vector<std::string> lines = Session(std::string(kStartedGame) +
                                                   "user dave\nuser erik\n"
                                                   "leave carl\n"
                                                   "wait 30\n"
                                                   "return dave\n"
                                                   "return erik invite\n"
                                                   "return carl invite\n"
                                                   "wait 40\n"
                                                   "status carl\n");
    const std::string all = Joined(lines);
    EXPECT_TRUE(Has(lines, "dave: net_cant_join_lobby")) << all;
    EXPECT_TRUE(Has(lines, "erik: net_cant_join_lobby")) << all;
    EXPECT_TRUE(Has(lines, "back carl side undead slot ")) << all;
    EXPECT_TRUE(Has(lines, "status carl state 5 main ")) << all;
    EXPECT_FALSE(Has(lines, "status carl state 5 main carl")) << all;
}

// A session or return message one byte shorter than its row's fixed size is
// refused with its warning before anything changes: the session messages
// with their id and size, the return messages with their reader's reason.
TEST(ReturnGame, MessagesShorterThanTheirRowAreRefusedWithTheirWarning)
{
    OneMachine m;
    m.RunningGame();
    m.lobby->stateSourceId = kBert;
    size_t checked = 0;
    for (const NetMessageEntry& entry : NetMessageCatalogue())
    {
        if (!entry.handler ||
            (entry.family != NetMessageFamily::Running && entry.family != NetMessageFamily::Return))
            continue;
        // The main machine alone answers a reconnect and confirms a return.
        const uint64_t from =
            entry.id == ZP_NM_PLAYERS_INFO || entry.id == ZP_NM_RECONNECT_SUCCESS ? kLocal : kBert;
        const uint32_t size = entry.fixedSize - 1;
        std::vector<uint8_t> message(size, 0);
        StoreU32LE(message.data(), entry.id);
        StoreU32LE(message.data() + 4, size);
        if (entry.senderField && entry.senderField + 8 <= size)
            StoreU64LE(message.data() + entry.senderField, from);
        LogCapture log;
        if (entry.way == LobbyMessageWay::Transport)
            m.lobby->OnMessageFrom(message.data(), {NetSourceKind::Local, 0, 0});
        else
            m.Deliver(message, from);
        const std::string expected = entry.family == NetMessageFamily::Running
                                         ? "refused session message " + std::to_string(entry.id) + " of " +
                                               std::to_string(size) + " bytes"
                                         : std::string("refused ");
        EXPECT_TRUE(log.Contains(expected)) << entry.name << ": " << log.Text();
        EXPECT_FALSE(log.Contains("refused lobby message")) << entry.name << ": " << log.Text();
        EXPECT_EQ(m.lobby->state, 5u) << entry.name;
        EXPECT_EQ(m.lobby->mainId, kLocal) << entry.name;
        EXPECT_TRUE(m.Take(ZP_NM_CHECK_CONNECTION_ACK).empty()) << entry.name;
        ++checked;
    }
    EXPECT_EQ(checked, 17u);
}

// Who may send a message of the running game: a player of the game, the
// main machine or the machine asked for the state, as its row says; anybody
// else is refused with the rule's reason and nothing changes.
TEST(ReturnGame, SessionMessagesComeOnlyFromWhomTheirRowAllows)
{
    struct Case
    {
        uint32_t id;
        uint32_t size;
        uint64_t from;
        const char* reason; // null: taken
    };
    const char* noSide = "the sender plays no side of the game";
    const Case cases[] = {
        {ZP_NM_ROLL_CALL, NM_ROLL_CALL_SIZE, kStranger, noSide},
        {ZP_NM_CHECK_CONNECTION_ACK, NM_CHECK_ACK_SIZE, kStranger, noSide},
        {ZP_NM_CHECK_MAIN_REQUEST, NM_MAIN_REQUEST_SIZE, kStranger, noSide},
        {ZP_NM_CHECK_MAIN_ACK, NM_MAIN_ACK_SIZE, kStranger, noSide},
        {ZP_NM_READY, NM_READY_SIZE, kStranger, noSide},
        {ZP_NM_REQUEST_HISTORY, NM_REQUEST_HISTORY_SIZE, kStranger, noSide},
        {ZP_NM_CLIENT_LIST, NM_CLIENT_LIST_SIZE + 8, kBert, "a client list comes from the main machine it names first"},
        {ZP_NM_PLAYERS_INFO, NM_PLAYERS_INFO_SIZE, kBert, "only the main machine answers a reconnect request"},
        {ZP_NM_RECONNECT_SUCCESS, NM_RETURN_PLAYER_SIZE, kBert, "only the main machine confirms a returned player"},
        {ZP_NM_GAME_STATE_HELD, NM_RETURN_PLAYER_SIZE, kCarl, "only the machine asked for the game state holds it"},
        {ZP_NM_CHECK_CONNECTION_REQUEST, NM_CHECK_REQUEST_SIZE, kStranger, nullptr},
        {ZP_NM_GAME_STATE_HELD, NM_RETURN_PLAYER_SIZE, kBert, nullptr},
    };
    for (const Case& c : cases)
    {
        OneMachine m;
        m.RunningGame();
        m.lobby->stateSourceId = kBert;
        const NetMessageEntry* entry = FindNetMessage(c.id);
        ASSERT_NE(entry, nullptr) << c.id;
        std::vector<uint8_t> message(c.size, 0);
        StoreU32LE(message.data(), c.id);
        StoreU32LE(message.data() + 4, c.size);
        if (entry->senderField)
            StoreU64LE(message.data() + entry->senderField, c.from);
        if (c.id == ZP_NM_CLIENT_LIST)
        {
            // One id, the local machine's, where the list names its main.
            StoreU32LE(message.data() + 20, 1);
            StoreU32LE(message.data() + 24, 8);
            StoreU64LE(message.data() + 28, kLocal);
        }
        LogCapture log;
        m.Deliver(message, c.from);
        if (c.reason)
        {
            EXPECT_TRUE(log.Contains(std::string("refused lobby message ") + std::to_string(c.id))) << entry->name;
            EXPECT_TRUE(log.Contains(c.reason)) << entry->name << ": " << log.Text();
        }
        else
            EXPECT_FALSE(log.Contains("refused lobby message")) << entry->name << ": " << log.Text();
        EXPECT_EQ(m.lobby->state, 5u) << entry->name;
        EXPECT_EQ(m.lobby->mainId, kLocal) << entry->name;
        EXPECT_EQ(m.lobby->checkTimer, -1.f) << entry->name;
    }
}

} // namespace return_game_test
