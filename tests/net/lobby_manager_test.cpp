// The lobby manager on the hub: the identity and map checks before a join,
// creating, searching, fetching and joining, the lobby list, the kick, and
// the start-up lobby chooser with its bookmark.

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_message_frame.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "platform/steam/lobby_server.h"
#include "platform/steam/steam_net_hub.h"
#include "platform/steam/steam_net_xmpp.h"
#include "support/lobby_server_folder.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace {

// What a machine's transport delivered, each message with where it came
// from.
struct ManagerInbox
{
    // ManagerCollect asks this transport for the source of the message in hand. Add fills it in
    // before any frame runs.
    ZP_NET_STEAM* net = nullptr;
    // Runs parallel to sources: entry k of one belongs to entry k of the other, so both must be
    // filled and emptied together.
    std::vector<std::vector<uint8_t>> messages;
    std::vector<NetMessageSource> sources;
};

// The transport's callback says nothing about which machine it serves, so Frames points this at
// the machine being processed and clears it again. One inbox at a time is enough because the
// machines are stepped one after another.
ManagerInbox* s_managerInbox = nullptr;

// Copies each message whole, because Frames hands it on only after the transport's receive step
// has returned.
void ManagerCollect(uint32_t, const uint8_t* message)
{
    // Messages delivered outside Frames, for instance during Init, have no inbox and are dropped.
    if (!s_managerInbox)
        return;
    // The little-endian length at byte 4 counts the header too, so the copy runs from the first
    // byte of the message to that length.
    s_managerInbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
    s_managerInbox->sources.push_back(s_managerInbox->net->GetMessageSource());
}

// Fills all 48 digest bytes with a rising run from the seed: seed 40 gives 40 to 87, seed 41 gives
// 41 to 88. Equal seeds therefore mean equal content, and seeds one apart already differ in every
// byte.
ModDigests DigestsOf(uint8_t seed)
{
    ModDigests d;
    for (int i = 0; i < 48; ++i)
        d.bytes[i] = uint8_t(seed + i);
    return d;
}

// Builds the identity text a machine publishes and compares. Machines that should fit together use
// the same two seeds; modName adds one modification record with fixed digests, to show that the
// list of modifications does not decide the check.
std::string Identity(uint8_t mainSeed, uint8_t programSeed, const char* modName = nullptr)
{
    CDynamicArray<ModRecord> records;
    if (modName)
    {
        ModRecord& r = records.AddNew();
        r.name = modName;
        r.digests = DigestsOf(7);
    }
    return FormatIdentityText(DigestsOf(mainSeed), DigestsOf(programSeed), records).GetText();
}

// A catalogue entry whose seed stands for the map file's content: the same id with another seed is
// the same map with a different file.
LobbyMapEntry MapEntry(const char* id, uint8_t seed)
{
    LobbyMapEntry entry;
    entry.id = id;
    entry.path = std::string("resources/") + id + ".scene";
    entry.races = {1, 2, 3};
    entry.digests = DigestsOf(seed);
    return entry;
}

// One machine: its transport on the hub, its lobby manager and what the
// manager asked of the game.
struct Machine
{
    // The order of the members matters. The transport holds a bare pointer to this back end, the
    // manager one to the transport, and the chooser is built on the manager; destruction runs in
    // reverse, so each goes before what it uses.
    std::unique_ptr<SteamNetBackend> user;
    // Its address is given to the inbox and the manager, so a Machine must stay where it was
    // allocated.
    ZP_NET_STEAM net;
    ManagerInbox inbox;
    std::string identity;
    std::vector<std::string> waitBoxes;
    std::vector<int32_t> modes;
    int kicked = 0;
    // Milliseconds moved by hand, by Frames or by a test, and read by the manager through the
    // host's clockMs. No real time enters unless a test sleeps itself.
    uint32_t clock = 0;
    std::unique_ptr<LobbyManager> manager;
    std::unique_ptr<LobbyChooser> chooser;
    std::vector<std::string> boxes;
    // The messages the manager left to the game core (a join request among
    // them would make the core leave for the lobby it names).
    std::vector<uint32_t> untaken;
};

// Runs several machines in one thread, in step. The hub is declared before the machines so that it
// outlives the back ends it gave them.
class ManagerWorld
{
public:
    // A machine on the hub, or on the given back end.
    Machine& Add(uint64_t id, std::string identity, std::unique_ptr<SteamNetBackend> backend = nullptr)
    {
        // Allocated on its own, so that the pointers and captures taken below stay valid when the
        // owner pointer moves into the vector.
        auto m = std::make_unique<Machine>();
        // The hub name comes from the low byte of the id: 0x11 becomes "user17". With a back end
        // passed in, the id is not used here and the hub gains no user.
        m->user = backend ? std::move(backend) : hub.AddUser(id, "user" + std::to_string(id & 0xFF));
        // Back end and callback are set before Init, so the transport has both when it starts.
        m->net.SetBackend(m->user.get());
        m->net.SetMessageCallback(&ManagerCollect);
        m->net.Init();
        m->inbox.net = &m->net;
        m->identity = std::move(identity);
        // The callbacks capture this plain pointer and not m, which is emptied by the move at the
        // end.
        Machine* self = m.get();
        LobbyManagerHost host;
        host.waitBox = [self](const char* text) { self->waitBoxes.push_back(text ? text : ""); };
        host.setGameMode = [self](int32_t mode) { self->modes.push_back(mode); };
        host.kicked = [self] { ++self->kicked; };
        // Read through the machine on each call, so a changed identity would be seen by the next
        // check.
        host.localIdentity = [self] { return self->identity; };
        host.clockMs = [self] { return self->clock; };
        m->manager = std::make_unique<LobbyManager>(&m->net, host);
        // Two maps in a fixed order: the tests take entry 0 to get "vale". A test that needs
        // another catalogue replaces it after Add.
        m->manager->Maps() = {MapEntry("vale", 40), MapEntry("duel", 80)};
        machines.push_back(std::move(m));
        // The reference stays good when further machines are added, since the vector holds
        // pointers and only those move.
        return *machines.back();
    }
    // Every machine's frame: the transport's receive step, then the notices
    // offered to the lobby list, the chooser and the manager as the core
    // offers them.
    void Frames(int count = 4)
    {
        // Each round steps every machine once in the order they were added. A question and its
        // answer can take several rounds, which is why the tests run a handful of frames after
        // each request.
        for (int i = 0; i < count; ++i)
            for (auto& m : machines)
            {
                // Set only around the receive step, so that what arrives is filed under this
                // machine.
                s_managerInbox = &m->inbox;
                m->net.Process(2);
                s_managerInbox = nullptr;
                std::vector<std::vector<uint8_t>> messages;
                std::vector<NetMessageSource> sources;
                // Swapping empties the inbox for the next round and leaves the loop below with
                // lists that nothing else touches.
                messages.swap(m->inbox.messages);
                sources.swap(m->inbox.sources);
                for (size_t k = 0; k < messages.size(); ++k)
                {
                    const uint8_t* message = messages[k].data();
                    const uint32_t type = LoadU32LE(message);
                    // The lobby list is asked first and the manager only if the list did not take
                    // the message. What neither takes is noted as untaken, that is, left to the
                    // game core.
                    if (!OnLobbyListMessage(m->net, message, m->manager->GetLobbyList(), sources[k]) &&
                        !m->manager->OnMessage(type, message, sources[k]))
                        m->untaken.push_back(type);
                    // The chooser sees every message, also those already taken, because it follows
                    // what the manager does.
                    if (m->chooser)
                        m->chooser->OnMessage(type, message, sources[k]);
                }
                // The clock moves before Update, so the manager sees a step of frameMs in this
                // same frame.
                m->clock += frameMs;
                m->manager->Update();
                // Runs after the manager, so the chooser acts on the state reached in this frame.
                // Its time is in seconds: 100 ms is passed as 0.1.
                if (m->chooser)
                    m->chooser->Run(float(frameMs) * 0.001f);
            }
    }
    // Asks for a lobby, runs the default four frames for the answer, and returns its id, or 0 if
    // no session came of it. A failed expectation here does not end the test, so callers must
    // check what they go on to use.
    uint64_t CreateOn(Machine& owner, uint32_t kind = LOBBY_KIND_MISSION)
    {
        EXPECT_TRUE(owner.manager->CreateLobby(kind));
        Frames();
        return owner.manager->GetSession() ? owner.manager->GetSession()->GetLobbyId() : 0;
    }

    SteamNetHub hub;
    std::vector<std::unique_ptr<Machine>> machines;
    // Milliseconds of game clock per frame. At 100, ten frames are one second, however fast the
    // test really runs.
    uint32_t frameMs = 100;
};

// The ids differ only in the low byte, which also gives the hub names: user17, user34 and user51
// for the three.
constexpr uint64_t kManagerOwner = 0x0110000100000011ull;
constexpr uint64_t kManagerGuest = 0x0110000100000022ull;
constexpr uint64_t kManagerThird = 0x0110000100000033ull;

// Takes the manager's error text, or an empty string when there is none. The failed flag is
// demanded by TakeError but not looked at.
std::string ManagerError(LobbyManager& manager)
{
    std::string text;
    bool failed = true;
    return manager.TakeError(text, failed) ? text : std::string();
}

TEST(LobbyManagerIdentity, ComparesProgramThenMainDataDigests)
{
    const std::string local = Identity(1, 2);
    struct Case
    {
        const char* name;
        std::string lobby;
        const char* error;
    };
    // The local identity has seeds 1 and 2. Identity(9, 9) differs in both and must give the
    // program's error, which fixes the order of the two comparisons. An empty text has its own
    // error, apart from the one for texts that cannot be read.
    const Case cases[] = {
        {"same digests, other modifications listed", Identity(1, 2, "a mod"), ""},
        {"main data differs", Identity(9, 2), "net_main_data_mismatch"},
        {"program differs", Identity(1, 9), "net_exe_mudule_mismatch"},
        {"both differ: the program is reported", Identity(9, 9), "net_exe_mudule_mismatch"},
        {"empty", "", "net_cant_join_lobby"},
        {"garbage", "Name=\"main\",UUID=\"nope\"", "net_unknown_data_mismatch"},
        {"cut short", Identity(1, 2).substr(0, 30), "net_unknown_data_mismatch"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckIdentity(c.lobby, local), c.error) << c.name;
}

TEST(LobbyManagerSearch, FiltersAskForKindAndUnstartedLobbies)
{
    struct Case
    {
        uint32_t type;
        std::vector<std::tuple<std::string, std::string, int>> filters;
    };
    // Kinds 1 and 4 are asked for by their own number with comparison 2; kind 0 uses the same key
    // with "0" but comparison 5. The filter on "start" is the same for all three.
    const Case cases[] = {
        {1, {{"type", "1", 2}, {"start", "0", 2}}},
        {4, {{"type", "4", 2}, {"start", "0", 2}}},
        {0, {{"type", "0", 5}, {"start", "0", 2}}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::tuple<std::string, std::string, int>> got;
        for (const LobbySearchFilter& f : LobbyListFilters(c.type))
        {
            // Checked here because the tuples compared below leave the numeric flag out.
            EXPECT_EQ(f.numeric, 1);
            got.emplace_back(f.key, f.value, f.comparison);
        }
        // Comparing whole vectors also fixes the number of filters and their order.
        EXPECT_EQ(got, c.filters) << "type " << c.type;
    }
}

TEST(LobbyManager, CreatorWritesSearchableDataAndAGuestFindsAndJoinsIt)
{
    ManagerWorld world;
    Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
    Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
    const uint64_t lobby = world.CreateOn(owner);
    ASSERT_TRUE(IsValidNetId(lobby));
    EXPECT_NE(owner.manager->GetMissionLobby(), nullptr);
    EXPECT_EQ(owner.manager->GetState(), LOBBY_MANAGER_IDLE);
    // The whole list is compared, so the game mode must have been set exactly once during the
    // creation.
    EXPECT_EQ(owner.modes, (std::vector<int32_t>{17}));
    ASSERT_FALSE(owner.waitBoxes.empty());
    EXPECT_EQ(owner.waitBoxes.front(), "net_creating_lobby");
    // What the creation must have written without further calls. The guest reads it from outside,
    // before it has joined, just as a searching machine would need it.
    const std::map<std::string, std::string> expected = {
        {"type", "1"}, {"start", "0"}, {"identity", owner.identity}, {"started", "0"}};
    for (const auto& [key, value] : expected)
    {
        std::string seen;
        guest.net.GetLobbyDataDirect(seen, lobby, key.c_str());
        EXPECT_EQ(seen, value) << key;
    }
    // The lobby's map as its session writes it.
    ASSERT_TRUE(owner.manager->GetMissionLobby()->IsOwner());
    // Done before the search, because the list entry is expected to carry the map's name.
    owner.manager->GetMissionLobby()->RequestMap(owner.manager->Maps()[0]);
    world.Frames();

    // One call covers the search and the join: no join is requested below, yet the guest must end
    // up with a session in the owner's lobby.
    ASSERT_TRUE(guest.manager->SearchLobby(1));
    world.Frames(8);
    ASSERT_EQ(guest.manager->GetLobbyList().size(), 1u);
    EXPECT_EQ(guest.manager->GetLobbyList()[0].lobbyId, lobby);
    EXPECT_EQ(guest.manager->GetLobbyList()[0].mapName, "vale");
    EXPECT_EQ(guest.manager->GetLobbyList()[0].type, 1);
    ASSERT_NE(guest.manager->GetMissionLobby(), nullptr) << ManagerError(*guest.manager);
    EXPECT_EQ(guest.manager->GetSession()->GetLobbyId(), lobby);
    // Asked on the owner's machine, so it shows that the join reached the other side and not only
    // the guest's own state.
    EXPECT_TRUE(owner.net.IsUserInLobby(lobby, kManagerGuest));
    EXPECT_EQ(ManagerError(*guest.manager), "");

    // The guest's session must go and the owner must also see him leave, which takes some frames.
    guest.manager->LeaveLobby();
    world.Frames();
    EXPECT_EQ(guest.manager->GetSession(), nullptr);
    EXPECT_FALSE(owner.net.IsUserInLobby(lobby, kManagerGuest));
}

TEST(LobbyManager, ADifferentGameDataRefusesTheJoinBeforeAskingTheServer)
{
    ManagerWorld world;
    Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
    Machine& guest = world.Add(kManagerGuest, Identity(9, 2));
    const uint64_t lobby = world.CreateOn(owner);
    ASSERT_TRUE(IsValidNetId(lobby));
    // The refusal is the return value itself, before any frame has run. The frames after it show
    // that no join turns up late.
    EXPECT_FALSE(guest.manager->FetchAndJoin(lobby, false, false));
    world.Frames();
    EXPECT_EQ(ManagerError(*guest.manager), "net_main_data_mismatch");
    EXPECT_FALSE(owner.net.IsUserInLobby(lobby, kManagerGuest));
    EXPECT_EQ(guest.manager->GetSession(), nullptr);
}

TEST(LobbyManager, AReturnChecksTheMapFileAgainstTheLobbys)
{
    struct Case
    {
        const char* name;
        LobbyMapEntry guestMap; // the guest's catalogue entry of the lobby's map
        const char* error;
    };
    // All guests pass the identity check and differ only in the catalogue. Seed 41 against the
    // owner's 40 is a changed file under the same id; "other" has the right content but an id the
    // lobby does not name.
    const Case cases[] = {
        {"same file", MapEntry("vale", 40), ""},
        {"file differs", MapEntry("vale", 41), "net_my_map_is_different"},
        {"map missing", MapEntry("other", 40), "net_have_no_map"},
    };
    for (const Case& c : cases)
    {
        ManagerWorld world;
        Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
        Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
        // Replaces both default maps, so the lobby's "vale" is found only if the case supplies it.
        guest.manager->Maps() = {c.guestMap};
        const uint64_t lobby = world.CreateOn(owner);
        // The return compares against the map stored in the lobby, so the owner has to set it and
        // the frames have to carry it out first.
        owner.manager->GetMissionLobby()->RequestMap(owner.manager->Maps()[0]);
        world.Frames();
        // The second argument makes this a return to the lobby, which is what brings in the map
        // check and the returning state.
        const bool joined = guest.manager->FetchAndJoin(lobby, true, false);
        // An empty expected text means success, so its first character being zero stands for
        // "joined".
        EXPECT_EQ(joined, c.error[0] == 0) << c.name;
        // Looked at before the next frames, while an accepted return is still waiting for its
        // answer.
        EXPECT_EQ(guest.manager->GetState(), joined ? LOBBY_MANAGER_RETURNING : LOBBY_MANAGER_IDLE) << c.name;
        world.Frames();
        EXPECT_EQ(ManagerError(*guest.manager), c.error) << c.name;
        EXPECT_EQ(owner.net.IsUserInLobby(lobby, kManagerGuest), joined) << c.name;
    }
}

TEST(LobbyManager, ASearchWithoutLobbiesLeavesItsTextAndALateCreationMakesNoSession)
{
    ManagerWorld world;
    Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
    ASSERT_TRUE(guest.manager->SearchLobby(1));
    world.Frames(6);
    EXPECT_EQ(ManagerError(*guest.manager), "net_no_lobby_found");
    EXPECT_EQ(guest.manager->GetState(), LOBBY_MANAGER_IDLE);

    // The user cancelled the creation (state back to idle) before its answer.
    ASSERT_TRUE(guest.manager->CreateLobby(1));
    // No frame runs between the request and this call, so the answer is still to come. It then
    // meets an idle manager and must not produce a session.
    guest.manager->LeaveLobby();
    world.Frames();
    EXPECT_EQ(guest.manager->GetSession(), nullptr);
}

constexpr uint64_t kManagerVisitor = 0x0110000100000044ull;

// A lobby of "vale" made by the owner, which the others enter before any
// start; nobody is ready.
uint64_t LobbyOfAll(ManagerWorld& world, Machine& owner, const std::vector<Machine*>& others)
{
    const uint64_t lobby = world.CreateOn(owner);
    owner.manager->GetMissionLobby()->RequestMap(owner.manager->Maps()[0]);
    world.Frames();
    for (Machine* other : others)
    {
        // The others join one at a time, each with frames of its own, so the order of entry is the
        // order of the vector.
        EXPECT_TRUE(other->manager->FetchAndJoin(lobby, false, false));
        world.Frames(6);
        EXPECT_NE(other->manager->GetMissionLobby(), nullptr) << ManagerError(*other->manager);
    }
    return lobby;
}

// Owner and guest brought into a started game of "vale" by their choosers;
// beforeStart runs once the lobby is there, before the guest comes.
uint64_t StartedGame(ManagerWorld& world, Machine& owner, Machine& guest,
                     const std::function<void(uint64_t lobby)>& beforeStart = nullptr)
{
    // The bookmark folder lives only as long as this function. By its end both choosers have read
    // or written what they need from it.
    TempDir dir;
    const std::string path = dir.Path() + "/steam_lobby.txt";
    owner.chooser = std::make_unique<LobbyChooser>(*owner.manager, std::string("vale"), path);
    // Gives the owner's chooser time to create the lobby. Without a session the function returns
    // 0, and no chooser is made for the guest.
    world.Frames(6);
    if (!owner.manager->GetSession())
        return 0;
    const uint64_t lobby = owner.manager->GetSession()->GetLobbyId();
    if (beforeStart)
        beforeStart(lobby);
    // The guest gets the lobby id directly, so this path does not depend on the bookmark.
    guest.chooser = std::make_unique<LobbyChooser>(*guest.manager, lobby, path);
    // At most 600 frames, which is 60 seconds of game clock at 100 ms each. Running out is not
    // reported here; the callers check that both choosers have finished.
    for (int i = 0; i < 600 && !(owner.chooser->IsFinished() && guest.chooser->IsFinished()); ++i)
        world.Frames(1);
    return lobby;
}

// The owner's kick message as raw bytes, with the member's id at byte 20, so that a test can send
// it from a machine that has no right to.
std::vector<uint8_t> KickMessage(uint64_t member)
{
    std::vector<uint8_t> kick = NewNetMessage(ZP_NM_KICK_MEMBER, NM_KICK_MEMBER_SIZE);
    StoreU64LE(kick.data() + 20, member);
    return kick;
}

TEST(LobbyManagerHostile, AJoinRequestFromAnyoneElseDuringARunningGameChangesNothing)
{
    // The transport's join request, sent in the game's lobby chat or to a
    // peer: by a visitor who left the lobby before the start (a lobby
    // server that does not check relays his chat all the same), or by a
    // player of the game.
    enum Way
    {
        kRelayedChatOfTheVisitor,
        kPeerPacketOfTheVisitor,
        kLobbyChatOfAPlayer,
    };
    for (const Way way : {kRelayedChatOfTheVisitor, kPeerPacketOfTheVisitor, kLobbyChatOfAPlayer})
    {
        LogCapture log;
        ManagerWorld world;
        Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
        Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
        Machine& visitor = world.Add(kManagerVisitor, Identity(1, 2));
        // The visitor really enters and leaves before the guest comes, so he is known to the lobby
        // and yet no member when the game starts.
        const uint64_t lobby = StartedGame(world, owner, guest, [&](uint64_t id) {
            ASSERT_TRUE(visitor.manager->FetchAndJoin(id, false, false));
            world.Frames(6);
            ASSERT_NE(visitor.manager->GetMissionLobby(), nullptr);
            visitor.manager->LeaveLobby();
            world.Frames(2);
        });
        ASSERT_TRUE(owner.chooser->IsFinished() && guest.chooser->IsFinished()) << way;
        // Kept to compare addresses later: a session that was dropped and replaced would not pass
        // as unchanged.
        const LobbyInterface* ownerSession = owner.manager->GetSession();
        const LobbyInterface* guestSession = guest.manager->GetSession();
        // Written by hand because no proper sender exists: type at 0, length at 4, a user id at 20
        // and the lobby to go to at 28. The other bytes stay zero.
        std::vector<uint8_t> request(NM_LOBBY_JOIN_REQUEST_SIZE, 0);
        StoreU32LE(request.data(), ZP_NM_LOBBY_JOIN_REQUEST);
        StoreU32LE(request.data() + 4, NM_LOBBY_JOIN_REQUEST_SIZE);
        StoreU64LE(request.data() + 20, kManagerVisitor);
        StoreU64LE(request.data() + 28, lobby + 77); // a lobby that does not exist
        // Goes through the hub directly, in the visitor's name, because he has left the lobby and
        // the case needs a server that relays his chat anyway.
        if (way == kRelayedChatOfTheVisitor)
            world.hub.RelayChat(lobby, kManagerVisitor, request);
        else if (way == kPeerPacketOfTheVisitor)
            for (uint64_t player : {kManagerOwner, kManagerGuest})
                visitor.net.SendMessage(player, request.data());
        else
            guest.net.SendLobbyChatMsg(lobby, request.data());
        world.Frames(4);
        for (Machine* m : {&owner, &guest})
        {
            // The core would act on a join request left to it, so it is not enough that the
            // manager ignores the message: it must not show up as untaken either.
            EXPECT_EQ(std::count(m->untaken.begin(), m->untaken.end(), ZP_NM_LOBBY_JOIN_REQUEST), 0) << way;
            EXPECT_EQ(m->manager->GetSession(), m == &owner ? ownerSession : guestSession) << way;
            ASSERT_NE(m->manager->GetMissionLobby(), nullptr) << way;
            EXPECT_TRUE(m->manager->GetMissionLobby()->IsStarted()) << way;
            EXPECT_EQ(m->manager->GetMissionLobby()->state, 5u) << way;
            EXPECT_TRUE(m->manager->GetMissionLobby()->IsInLobby()) << way;
            EXPECT_EQ(ManagerError(*m->manager), "") << way;
        }
        // A peer packet of that type is the transport's to refuse: no peer
        // sends one.
        EXPECT_EQ(log.Count(way == kPeerPacketOfTheVisitor ? "refused message 129" : "refused lobby message 129 from"),
                  2u)
            << way << log.Text();
        // The transport's own notice (the user asked to join a friend's
        // lobby) does not take a running game away either.
        log.Clear();
        // Handed straight to the manager with a default source, as the transport's own notice. It
        // must return true, because an untaken request would go on to the core.
        EXPECT_TRUE(owner.manager->OnMessage(ZP_NM_LOBBY_JOIN_REQUEST, request.data(), NetMessageSource()));
        EXPECT_TRUE(log.Contains("Ignore join request")) << way;
        EXPECT_EQ(owner.manager->GetSession(), ownerSession) << way;
    }
}

TEST(LobbyManagerHostile, OnlyTheOwnerKicksAndTheServerRemovesTheKickedMemberOnce)
{
    enum How
    {
        kOwnerKicks,           // the owner's kick: its message and the server
        kServerOnly,           // the server removes him; no message comes
        kAnotherSendsTheKick,  // a member sends the owner's kick message
        kAnothersRoomKicks,    // a member's room is asked to kick
    };
    struct Case
    {
        How how;
        bool kicked;
        size_t refusals; // machines that refused a kick message
    };
    // Three refusals for the sent kick: owner, guest and the sender himself, who gets his own chat
    // back. When a member's room is asked to kick, no machine logs a refusal and the guest stays.
    const Case cases[] = {
        {kOwnerKicks, true, 0},
        {kServerOnly, true, 0},
        {kAnotherSendsTheKick, false, 3},
        {kAnothersRoomKicks, false, 0},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ManagerWorld world;
        Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
        Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
        Machine& third = world.Add(kManagerThird, Identity(1, 2));
        const uint64_t lobby = LobbyOfAll(world, owner, {&guest, &third});
        ASSERT_TRUE(owner.net.IsUserInLobby(lobby, kManagerGuest));
        if (c.how == kOwnerKicks)
            owner.manager->GetMissionLobby()->KickMember(kManagerGuest);
        else if (c.how == kServerOnly)
            owner.net.KickLobbyMember(lobby, kManagerGuest);
        else if (c.how == kAnotherSendsTheKick)
            third.net.SendLobbyChatMsg(lobby, KickMessage(kManagerGuest).data());
        else
            third.manager->GetMissionLobby()->KickMember(kManagerGuest);
        world.Frames(8);
        // Exactly one call even when the owner kicks, although the guest then learns of it twice,
        // from the message and from the server's removal.
        EXPECT_EQ(guest.kicked, c.kicked ? 1 : 0) << c.how;
        EXPECT_EQ(ManagerError(*guest.manager), c.kicked ? "net_you_kicked" : "") << c.how;
        EXPECT_EQ(guest.manager->GetSession() == nullptr, c.kicked) << c.how;
        // The lobby server's member list says who is in.
        EXPECT_EQ(owner.net.IsUserInLobby(lobby, kManagerGuest), !c.kicked) << c.how;
        EXPECT_EQ(log.Count("only the owner may kick"), c.refusals) << c.how;
        // The other member must stay untouched in every case, also when he is the one who sent the
        // kick.
        EXPECT_EQ(third.kicked, 0) << c.how;
        EXPECT_TRUE(owner.net.IsUserInLobby(lobby, kManagerThird)) << c.how;
    }
}

// What a member who does not own the lobby sends to set the game up or start
// it is dropped, with a log line, by every machine it reaches; the lobby
// stays as it was.
TEST(LobbyManagerHostile, ANonOwnersStartAndSetUpMessagesAreDroppedAndLogged)
{
    struct Case
    {
        const char* what;
        // The message the third member sends and whether it goes to the
        // guest alone (peer) or into the lobby chat.
        std::function<std::vector<uint8_t>(uint64_t lobby, const NetGuid& ownersRequest)> build;
        bool peer;
        const char* logged;
        size_t machines;
    };
    // Builds an attribute message as bytes that can be sent. The first argument is 0 for an
    // attribute of the lobby itself and a member's id for one of that member.
    auto attribute = [](uint64_t owner, const char* name, const char* value) {
        NetPage& page = *NetPagePool::Global().GetPage();
        EXPECT_TRUE(BuildLobbyAttrMessage(page, owner, 1, name, value));
        // Copied out by the length at byte 4 before the page goes back to the pool, after which
        // its content may be overwritten.
        std::vector<uint8_t> message(page.data.get(), page.data.get() + LoadU32LE(page.data.get() + 4));
        NetPagePool::Global().ReleasePage(&page);
        return message;
    };
    // A message sent to the guest alone is refused once; one in the lobby chat is refused three
    // times, the sender's machine included. Each names its own log text, so a refusal for some
    // other reason does not pass.
    const Case cases[] = {
        {"the start message",
         [](uint64_t, const NetGuid&) {
             // Room for the fixed part and three records of 12 bytes, 36 in all. The message is
             // well formed, so that it can fail only on who sent it.
             std::vector<uint8_t> start = NewNetMessage(GMMRV_NM_MISSION_START, NM_MISSION_START_SIZE + 36);
             StoreU64LE(start.data() + 16, kManagerThird);
             start[24] = 1;
             StoreU32LE(start.data() + 32, 3);
             // Counted from byte 32, this distance leads to the end of the fixed part, where the
             // records start: 32 + (size - 32) = size.
             StoreU32LE(start.data() + 36, NM_MISSION_START_SIZE - 32);
             const uint64_t ids[] = {kManagerThird, kManagerGuest, kManagerOwner};
             for (uint32_t i = 0; i < 3; ++i)
             {
                 // Each record is an 8-byte id followed by a 4-byte number. The last one, i = 2,
                 // starts 24 bytes behind the fixed part and has its number at 32.
                 StoreU64LE(start.data() + NM_MISSION_START_SIZE + 12 * i, ids[i]);
                 StoreU32LE(start.data() + NM_MISSION_START_SIZE + 12 * i + 8, i);
             }
             return start;
         },
         true, "only the owner may start the game", 1},
        {"the lobby's start value",
         [&](uint64_t, const NetGuid&) { return attribute(0, "start", "1"); }, false, "not the owner's", 3},
        {"the lobby's map",
         [&](uint64_t, const NetGuid&) { return attribute(0, "map", "\"duel\""); }, false, "not the owner's", 3},
        {"another member's ready mark",
         [&](uint64_t, const NetGuid&) { return attribute(kManagerGuest, "ready", "1"); }, false,
         "not the member's own", 3},
        {"an answer to the owner's request",
         [](uint64_t, const NetGuid& guid) {
             std::vector<uint8_t> ack = NewNetMessage(ZP_NM_LOBBY_ATTR_CHNG_ACK, NM_ATTR_CHNG_ACK_SIZE);
             // Carries the id of a request the owner really made, so the answer is wrong only in
             // its sender.
             std::memcpy(ack.data() + 20, guid.data(), 16);
             return ack;
         },
         false, "only the owner or the member asked may answer", 3},
        {"the server's word that the guest was kicked",
         [](uint64_t lobby, const NetGuid&) {
             std::vector<uint8_t> notice = NewNetMessage(ZP_NM_LOBBY_MEMBER_UPDATED, NM_LOBBY_MEMBER_UPDATED_SIZE);
             StoreU64LE(notice.data() + 12, lobby);
             StoreU64LE(notice.data() + 20, kManagerGuest);
             // Byte 29 is not aligned for a 32-bit value, so the field has to be written through
             // the byte-wise helper.
             StoreU32LE(notice.data() + 29, 8);
             return notice;
         },
         false, "a notice of the transport does not come from other machines", 3},
        {"a chat line in the guest's name",
         [](uint64_t, const NetGuid&) { return BuildLobbyChatMessage(kManagerGuest, "gg", nullptr, nullptr, 0); },
         false, "as its sender", 3},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        ManagerWorld world;
        Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
        Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
        Machine& third = world.Add(kManagerThird, Identity(1, 2));
        const uint64_t lobby = LobbyOfAll(world, owner, {&guest, &third});
        // Leaves a genuine request in the lobby, whose id the forged answer needs. The other cases
        // ignore it.
        const NetGuid request = owner.manager->GetMissionLobby()->RequestTime("wturntime", 30.f);
        world.Frames(2);
        std::vector<uint8_t> message = c.build(lobby, request);
        // Joining and the request have written lines of their own; only what follows the sent
        // message may count.
        log.Clear();
        if (c.peer)
            third.net.SendMessage(kManagerGuest, message.data());
        else
            third.net.SendLobbyChatMsg(lobby, message.data());
        world.Frames(6);
        EXPECT_EQ(log.Count(c.logged), c.machines) << c.what << "\n" << log.Text();
        // Both machines with a right to object are examined. The state of the sender's own machine
        // is not checked, only its log line through the count above.
        for (Machine* m : {&owner, &guest})
        {
            MissionLobby* mission = m->manager->GetMissionLobby();
            ASSERT_NE(mission, nullptr) << c.what;
            EXPECT_FALSE(mission->IsStarted() || mission->IsStarting()) << c.what;
            EXPECT_EQ(mission->state, 0u) << c.what;
            EXPECT_EQ(mission->GetGameSetup().map.id, "vale") << c.what;
            EXPECT_FALSE(mission->IsMemberReady(kManagerGuest)) << c.what;
            std::string start;
            // "0" is the value the creation wrote, so the lobby's data must not have changed
            // either.
            m->net.GetLobbyData(start, lobby, "start");
            EXPECT_EQ(start, "0") << c.what;
            const NetMessageQueue& chat = mission->GetChatHistory();
            // Positions are byte offsets and records differ in length, so NextRecord has to give
            // the next one. A record as long as the sent message would mean that it got into the
            // history.
            for (uint32_t at = 0; at < chat.GetUsedBytes(); at = chat.NextRecord(at))
                EXPECT_NE(LoadU32LE(chat.MessageAt(at) + 4), message.size()) << c.what;
        }
        EXPECT_EQ(guest.kicked, 0) << c.what;
        EXPECT_TRUE(owner.net.IsUserInLobby(lobby, kManagerGuest)) << c.what;
    }
}

TEST(LobbyManagerHostile, AMemberWhoNeverAnswersIsKickedAndDoesNotHoldTheStart)
{
    // A member that entered and then went silent: no map of its own, so an
    // outsider, and whatever the handshake asks of it goes unanswered. The
    // lobby server removes it at the start, or (a server that refuses) it
    // stays and is left out.
    constexpr uint64_t kSilent = 0x0110000100000055ull;
    for (const bool kicksRefused : {false, true})
    {
        LogCapture log;
        ManagerWorld world;
        world.hub.SetKicksRefused(kicksRefused);
        Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
        Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
        // A bare hub user without transport or manager, so nothing on his side can reply. He is
        // declared after the world and therefore goes before the hub.
        std::unique_ptr<SteamNetHubUser> silent = world.hub.AddUser(kSilent, "silent");
        const uint64_t lobby = StartedGame(world, owner, guest, [&](uint64_t id) {
            // Enters before the guest, so he is already in the lobby when the start is prepared.
            ASSERT_TRUE(silent->JoinLobby(id));
            world.Frames(4);
        });
        ASSERT_TRUE(owner.chooser->IsFinished() && guest.chooser->IsFinished()) << kicksRefused;
        EXPECT_TRUE(owner.manager->GetMissionLobby()->IsStarted());
        EXPECT_TRUE(guest.manager->GetMissionLobby()->IsStarted());
        // Where the server refuses the kick he remains in the lobby, yet the start above must have
        // happened just the same.
        EXPECT_EQ(owner.net.IsUserInLobby(lobby, kSilent), kicksRefused);
        // The start was set once and never taken back (the creator's "0" is
        // the only other value written).
        EXPECT_EQ(log.Count("set lobby attr ID=start VALUE=1"), 1u) << kicksRefused;
        EXPECT_EQ(log.Count("set lobby attr ID=start VALUE=0"), 1u) << kicksRefused;
        // The game is the two players'.
        for (Machine* m : {&owner, &guest})
        {
            std::vector<uint64_t> players;
            // Sides without a player hold no valid id and are skipped; those with a player must
            // also have been given a slot.
            for (const LobbySide& side : m->manager->GetMissionLobby()->GetGameSetup().sides)
                if (IsValidNetId(side.playerId))
                {
                    players.push_back(side.playerId);
                    EXPECT_GE(side.slot, 0) << kicksRefused;
                }
            // The order of the sides does not matter here. The expected list is in ascending
            // order, 0x11 before 0x22.
            std::sort(players.begin(), players.end());
            EXPECT_EQ(players, (std::vector<uint64_t>{kManagerOwner, kManagerGuest})) << kicksRefused;
        }
        // A silent member who was never removed is still in the lobby, so a second entry would
        // prove nothing.
        if (kicksRefused)
            continue;
        // From the start on the lobby admits its members only.
        ASSERT_TRUE(silent->JoinLobby(lobby));
        silent->RunCallbacks();
        SteamNetEvent event;
        int32_t entry = 0;
        // His events were never fetched before, so the answer to his first entry can still be in
        // the queue. Going through to the end keeps the last answer, which belongs to the second
        // attempt.
        while (silent->NextEvent(event))
            if (event.id == k_iLobbyEnter)
                entry = event.result;
        EXPECT_EQ(entry, k_EChatRoomEnterResponseNotAllowed);
    }
}

TEST(LobbyManager, UpdateStepsTheSessionByTheClockHeldAtHalfASecond)
{
    ManagerWorld world;
    Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
    world.CreateOn(owner);
    MissionLobby* session = owner.manager->GetMissionLobby();
    ASSERT_NE(session, nullptr);
    struct Step
    {
        uint32_t ms;
        double seconds;
    };
    // 3000 ms is cut to 0.5 s, while 499 ms, just under the limit, passes whole. A clock that
    // stands still adds nothing.
    const Step steps[] = {{20, 0.02}, {3000, 0.5}, {499, 0.499}, {0, 0.0}};
    for (const Step& s : steps)
    {
        // Measured afresh for each step, so that the steps do not add up.
        const double before = session->GetRoom().runningTime;
        owner.clock += s.ms;
        // Called directly instead of through Frames, which would add its own 100 ms to the clock.
        owner.manager->Update();
        EXPECT_NEAR(session->GetRoom().runningTime - before, s.seconds, 1e-6) << s.ms;
    }
}

TEST(LobbyBookmark, TextsReadAsDecimalUpToTheFirstNonDigit)
{
    struct Case
    {
        std::string bytes;
        uint64_t lobby;
    };
    // The largest 64-bit number is still read, and one more overflows to 0. A long run of leading
    // zeros gives 0 too, although its value would fit. The last text needs its length of 5 given,
    // as a plain literal would end at the zero byte.
    const Case cases[] = {
        {"90199999999999999", 90199999999999999ull},
        {"90199999999999999\r\n", 90199999999999999ull},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 0},
        {"0000000000000000000000123", 0},
        {"12 34", 12},
        {"", 0},
        {"lobby", 0},
        {std::string("77\0" "88", 5), 77},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLobbyBookmark(c.bytes), c.lobby) << c.bytes;
}

TEST(LobbyChooser, StartsByArgumentOrBookmark)
{
    TempDir dir;
    const std::string path = dir.Path() + "/steam_lobby.txt";
    ManagerWorld world;
    Machine& m = world.Add(kManagerGuest, Identity(1, 2));
    // The arguments alone decide the first state, with no frame run: 1 for a map to create, 3 for
    // a search, 2 for a lobby to join.
    EXPECT_EQ(LobbyChooser(*m.manager, std::string("vale"), path).GetState(), 1);
    EXPECT_EQ(LobbyChooser(*m.manager, path).GetState(), 3);
    EXPECT_EQ(LobbyChooser(*m.manager, kManagerOwner, path).GetState(), 2);
    // No bookmark: stopped.
    EXPECT_EQ(LobbyChooser(*m.manager, uint64_t(0), path).GetState(), 0);
    ASSERT_TRUE(WriteLobbyBookmark(path, kManagerOwner));
    LobbyChooser bookmarked(*m.manager, uint64_t(0), path);
    EXPECT_EQ(bookmarked.GetState(), 2);
    EXPECT_EQ(bookmarked.GetLobby(), kManagerOwner);
    // Read after the chooser was built, so it shows both the format, plain decimal digits without
    // a line end, and that reading the bookmark leaves it as it was.
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::to_string(kManagerOwner));
}

TEST(LobbyChooser, AGarbageBookmarkJoinsNothingAndLeavesATextId)
{
    TempDir dir;
    const std::string path = dir.Path() + "/steam_lobby.txt";
    {
        // The inner block closes the file, so its text is on disk before the chooser reads it.
        std::ofstream out(path, std::ios::binary);
        out << "not a lobby id at all";
    }
    ManagerWorld world;
    Machine& m = world.Add(kManagerGuest, Identity(1, 2));
    m.chooser = std::make_unique<LobbyChooser>(*m.manager, uint64_t(0), path);
    // A bookmark that exists leads to the joining state even if no id can be read from it, unlike
    // a missing one, which stops the chooser at once. The join then fails in the frames below.
    ASSERT_EQ(m.chooser->GetState(), 2);
    world.Frames(2);
    EXPECT_EQ(m.chooser->GetState(), 0);
    EXPECT_EQ(ManagerError(*m.manager), "net_cant_join_lobby");
}

TEST(LobbyChooser, CreatorAndJoinerReachTheStartOfTheGame)
{
    TempDir dir;
    const std::string path = dir.Path() + "/steam_lobby.txt";
    ManagerWorld world;
    Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
    Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
    owner.chooser = std::make_unique<LobbyChooser>(*owner.manager, std::string("vale"), path);
    // Time for the creation and for the bookmark to be written; the guest's chooser reads it when
    // it is constructed.
    world.Frames(6);
    ASSERT_NE(owner.manager->GetMissionLobby(), nullptr);
    // State 11 is where both choosers wait in the lobby, as the guest's check below expects as
    // well.
    EXPECT_EQ(owner.chooser->GetState(), 11);
    const uint64_t lobby = owner.manager->GetSession()->GetLobbyId();
    // The bookmark names the created lobby; the joiner started without an
    // argument finds it there.
    guest.chooser = std::make_unique<LobbyChooser>(*guest.manager, uint64_t(0), path);
    EXPECT_EQ(guest.chooser->GetLobby(), lobby);
    world.Frames(10);
    ASSERT_NE(guest.manager->GetMissionLobby(), nullptr) << ManagerError(*guest.manager);
    EXPECT_EQ(guest.chooser->GetState(), 11);
    EXPECT_EQ(guest.manager->GetMissionLobby()->GetGameSetup().map.id, "vale");
    // The owner asks to start once all are ready; the start message ends the
    // task on every machine.
    bool finished = false;
    // Bounded at 60 seconds of game clock, so a start that never comes ends as a failure with both
    // states printed and not as a hang.
    for (int i = 0; i < 600 && !finished; ++i)
    {
        world.Frames(1);
        finished = owner.chooser->IsFinished() && guest.chooser->IsFinished();
    }
    EXPECT_TRUE(finished) << "owner " << owner.chooser->GetState() << " guest " << guest.chooser->GetState();
    EXPECT_TRUE(owner.manager->GetMissionLobby()->IsStarted());
    EXPECT_TRUE(guest.manager->GetMissionLobby()->IsStarted());
}

TEST(LobbyChooser, ASearchWithoutResultWaitsFiveSecondsAndSearchesAgain)
{
    ManagerWorld world;
    Machine& m = world.Add(kManagerGuest, Identity(1, 2));
    m.chooser = std::make_unique<LobbyChooser>(*m.manager, std::string());
    // Four frames are enough for the first search to come back with nothing, which puts the
    // chooser into its wait, state 4.
    world.Frames(4);
    EXPECT_EQ(m.chooser->GetState(), 4);
    int searches = 0;
    int previous = m.chooser->GetState();
    for (int i = 0; i < 60; ++i)
    {
        world.Frames(1);
        // Counts entries into state 7, not the frames spent there, so a search that lasts several
        // frames is still one.
        if (previous != 7 && m.chooser->GetState() == 7)
            ++searches;
        previous = m.chooser->GetState();
    }
    // 6 s of frames: one more search after the 5 s wait, not one per frame.
    EXPECT_EQ(searches, 1);
}

TEST(LobbyChooser, WithoutANetworkServiceItShowsOneBoxAndStops)
{
    // A null transport stands for the missing service, and none of the host's callbacks is set.
    LobbyManager manager(nullptr, LobbyManagerHost{});
    LobbyChooser chooser(manager, std::string("vale"), "unused");
    std::vector<std::string> boxes;
    chooser.showBox = [&](const char* caption, const char* text) {
        boxes.push_back(std::string(caption) + " " + text);
    };
    chooser.Run(0.1f);
    // The second run must add no box: the first has already stopped the chooser.
    chooser.Run(0.1f);
    EXPECT_EQ(chooser.GetState(), 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Msg_HLError net_multiplayer_unavailable"}));
}

// Three machines on a lobby server on 127.0.0.1: the first creates the lobby
// on a map, the two others join the bookmarked lobby; all mark themselves
// ready and the owner's start reaches every machine.
TEST(LobbyChooser, ThreeMachinesOnALobbyServerReachTheStart)
{
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    LobbyServerFolder folder("zp-lobby-chooser");
    ASSERT_FALSE(folder.Path().empty());
    LobbyServerInfo info;
    std::string error;
    ASSERT_TRUE(StartLobbyServer(folder.Path(), 120, 20000, info, error)) << error;
    TempDir dir;
    const std::string bookmark = dir.Path() + "/steam_lobby.txt";
    // The owner waits for all three: with two present it could start, and the
    // third would come too late and be turned away as an outsider.
    struct ThreePlayers
    {
        // The limit is a global shared with other tests. The destructor puts it back also when a
        // failed ASSERT leaves the test early.
        int32_t before = MinNumberPlayers;
        ThreePlayers() { MinNumberPlayers = 3; }
        ~ThreePlayers() { MinNumberPlayers = before; }
    } threePlayers;
    ManagerWorld world;
    // Pump sleeps just as long after each frame, so the game clock keeps roughly to real time,
    // which the exchange with a real server needs.
    world.frameMs = 20;
    const uint64_t ids[] = {kManagerOwner, kManagerGuest, kManagerThird};
    for (uint64_t id : ids)
    {
        XmppNetConfig config;
        config.port = info.port;
        config.id = id;
        config.password = "pw" + std::to_string(id & 0xFF);
        config.persona = "player" + std::to_string(id & 0xFF);
        auto backend = CreateXmppNetBackend(config, error);
        ASSERT_NE(backend, nullptr) << error;
        // With its own back end each machine talks to the lobby server; the world's hub takes no
        // part in this test.
        world.Add(id, Identity(1, 2), std::move(backend));
    }
    // Runs frames until the condition holds or the real time is used up. The condition is asked
    // once more at the end, so one met by the very last frame still counts.
    auto pump = [&](int seconds, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            world.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(world.frameMs));
        }
        return done();
    };
    Machine& owner = *world.machines[0];
    owner.chooser = std::make_unique<LobbyChooser>(*owner.manager, std::string("vale"), bookmark);
    // The two others read the bookmark when their choosers are constructed, so the owner's lobby
    // has to be up before they are made.
    ASSERT_TRUE(pump(20, [&] { return owner.chooser->GetState() == 11; })) << owner.chooser->GetState();
    for (size_t i = 1; i < 3; ++i)
        world.machines[i]->chooser = std::make_unique<LobbyChooser>(*world.machines[i]->manager, uint64_t(0), bookmark);
    const bool started = pump(120, [&] {
        // The start counts only when the last of the three choosers has finished.
        for (auto& m : world.machines)
            if (!m->chooser->IsFinished())
                return false;
        return true;
    });
    // Collected for a failure message: for each machine the chooser's state, the manager's state,
    // its error text and whether it has a session.
    std::string states;
    for (auto& m : world.machines)
        states += " " + std::to_string(m->chooser->GetState()) + "/" + std::to_string(m->manager->GetState()) + "/" +
                  ManagerError(*m->manager) + "/" + std::to_string(m->manager->GetSession() != nullptr);
    EXPECT_TRUE(started) << states;
    for (auto& m : world.machines)
    {
        MissionLobby* session = m->manager->GetMissionLobby();
        ASSERT_NE(session, nullptr);
        EXPECT_TRUE(session->IsStarted());
        // All three must be in the same lobby: each machine having started some game would not be
        // enough.
        EXPECT_EQ(session->GetLobbyId(), owner.manager->GetSession()->GetLobbyId());
        EXPECT_EQ(session->GetGameSetup().map.id, "vale");
    }
    // Everyone leaves while the server is still up, and the two frames give the transports a
    // chance to send that before it is stopped.
    for (auto& m : world.machines)
        m->manager->LeaveLobby();
    world.Frames(2);
    EXPECT_TRUE(StopLobbyServer(folder.Path(), error)) << error;
}

} // namespace
