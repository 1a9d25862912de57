// The lobby manager on the hub: the identity and map checks before a join,
// creating, searching, fetching and joining, the lobby list, the kick, and
// the start-up lobby chooser with its bookmark.

#include "base/binary_io.h"
#include "files/zp_modifications.h"
#include "net/zp_net_lobby_manager.h"
#include "net/zp_net_steam.h"
#include "platform/steam/lobby_server.h"
#include "platform/steam/steam_net_hub.h"
#include "platform/steam/steam_net_xmpp.h"
#include "support/lobby_server_folder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <map>
#include <string>
#include <vector>

namespace {

struct ManagerInbox
{
    std::vector<std::vector<uint8_t>> messages;
};

ManagerInbox* s_managerInbox = nullptr;

void ManagerCollect(uint32_t, const uint8_t* message)
{
    if (s_managerInbox)
        s_managerInbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
}

ModDigests DigestsOf(uint8_t seed)
{
    ModDigests d;
    for (int i = 0; i < 48; ++i)
        d.bytes[i] = uint8_t(seed + i);
    return d;
}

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
    std::unique_ptr<SteamNetBackend> user;
    ZP_NET_STEAM net;
    ManagerInbox inbox;
    std::string identity;
    std::vector<std::string> waitBoxes;
    std::vector<int32_t> modes;
    int kicked = 0;
    uint32_t clock = 0;
    std::unique_ptr<LobbyManager> manager;
    std::unique_ptr<LobbyChooser> chooser;
    std::vector<std::string> boxes;
};

class ManagerWorld
{
public:
    // A machine on the hub, or on the given back end.
    Machine& Add(uint64_t id, std::string identity, std::unique_ptr<SteamNetBackend> backend = nullptr)
    {
        auto m = std::make_unique<Machine>();
        m->user = backend ? std::move(backend) : hub.AddUser(id, "user" + std::to_string(id & 0xFF));
        m->net.SetBackend(m->user.get());
        m->net.SetMessageCallback(&ManagerCollect);
        m->net.Init();
        m->identity = std::move(identity);
        Machine* self = m.get();
        LobbyManagerHost host;
        host.waitBox = [self](const char* text) { self->waitBoxes.push_back(text ? text : ""); };
        host.setGameMode = [self](int32_t mode) { self->modes.push_back(mode); };
        host.kicked = [self] { ++self->kicked; };
        host.localIdentity = [self] { return self->identity; };
        host.clockMs = [self] { return self->clock; };
        m->manager = std::make_unique<LobbyManager>(&m->net, host);
        m->manager->Maps() = {MapEntry("vale", 40), MapEntry("duel", 80)};
        machines.push_back(std::move(m));
        return *machines.back();
    }
    // Every machine's frame: the transport's receive step, then the notices
    // offered to the lobby list, the chooser and the manager as the core
    // offers them.
    void Frames(int count = 4)
    {
        for (int i = 0; i < count; ++i)
            for (auto& m : machines)
            {
                s_managerInbox = &m->inbox;
                m->net.Process(2);
                s_managerInbox = nullptr;
                std::vector<std::vector<uint8_t>> messages;
                messages.swap(m->inbox.messages);
                for (const auto& message : messages)
                {
                    const uint32_t type = LoadU32LE(message.data());
                    if (!OnLobbyListMessage(m->net, message.data(), m->manager->GetLobbyList()))
                        m->manager->OnMessage(type, message.data());
                    if (m->chooser)
                        m->chooser->OnMessage(type, message.data());
                }
                m->clock += frameMs;
                m->manager->Update();
                if (m->chooser)
                    m->chooser->Run(float(frameMs) * 0.001f);
            }
    }
    uint64_t CreateOn(Machine& owner, uint32_t kind = LOBBY_KIND_MISSION)
    {
        EXPECT_TRUE(owner.manager->CreateLobby(kind));
        Frames();
        return owner.manager->GetSession() ? owner.manager->GetSession()->GetLobbyId() : 0;
    }

    SteamNetHub hub;
    std::vector<std::unique_ptr<Machine>> machines;
    uint32_t frameMs = 100;
};

constexpr uint64_t kManagerOwner = 0x0110000100000011ull;
constexpr uint64_t kManagerGuest = 0x0110000100000022ull;
constexpr uint64_t kManagerThird = 0x0110000100000033ull;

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
            EXPECT_EQ(f.numeric, 1);
            got.emplace_back(f.key, f.value, f.comparison);
        }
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
    EXPECT_EQ(owner.modes, (std::vector<int32_t>{17}));
    ASSERT_FALSE(owner.waitBoxes.empty());
    EXPECT_EQ(owner.waitBoxes.front(), "net_creating_lobby");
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
    owner.manager->GetMissionLobby()->RequestMap(owner.manager->Maps()[0]);
    world.Frames();

    ASSERT_TRUE(guest.manager->SearchLobby(1));
    world.Frames(8);
    ASSERT_EQ(guest.manager->GetLobbyList().size(), 1u);
    EXPECT_EQ(guest.manager->GetLobbyList()[0].lobbyId, lobby);
    EXPECT_EQ(guest.manager->GetLobbyList()[0].mapName, "vale");
    EXPECT_EQ(guest.manager->GetLobbyList()[0].type, 1);
    ASSERT_NE(guest.manager->GetMissionLobby(), nullptr) << ManagerError(*guest.manager);
    EXPECT_EQ(guest.manager->GetSession()->GetLobbyId(), lobby);
    EXPECT_TRUE(owner.net.IsUserInLobby(lobby, kManagerGuest));
    EXPECT_EQ(ManagerError(*guest.manager), "");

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
        guest.manager->Maps() = {c.guestMap};
        const uint64_t lobby = world.CreateOn(owner);
        owner.manager->GetMissionLobby()->RequestMap(owner.manager->Maps()[0]);
        world.Frames();
        const bool joined = guest.manager->FetchAndJoin(lobby, true, false);
        EXPECT_EQ(joined, c.error[0] == 0) << c.name;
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
    guest.manager->LeaveLobby();
    world.Frames();
    EXPECT_EQ(guest.manager->GetSession(), nullptr);
}

TEST(LobbyManager, TheKickOfTheLocalUserEndsTheSessionWithItsText)
{
    ManagerWorld world;
    Machine& owner = world.Add(kManagerOwner, Identity(1, 2));
    Machine& guest = world.Add(kManagerGuest, Identity(1, 2));
    world.Add(kManagerThird, Identity(1, 2));
    const uint64_t lobby = world.CreateOn(owner);
    ASSERT_TRUE(guest.manager->FetchAndJoin(lobby, false, false));
    world.Frames(6);
    ASSERT_NE(guest.manager->GetSession(), nullptr);
    // A kick of someone else, then of a user of another lobby: nothing.
    uint8_t kick[NM_KICK_MEMBER_SIZE] = {};
    StoreU32LE(kick, ZP_NM_KICK_MEMBER);
    StoreU32LE(kick + 4, NM_KICK_MEMBER_SIZE);
    StoreU64LE(kick + 12, lobby);
    StoreU64LE(kick + 20, kManagerThird);
    guest.manager->OnMessage(ZP_NM_KICK_MEMBER, kick);
    StoreU64LE(kick + 12, lobby + 1);
    StoreU64LE(kick + 20, kManagerGuest);
    guest.manager->OnMessage(ZP_NM_KICK_MEMBER, kick);
    EXPECT_EQ(guest.kicked, 0);
    EXPECT_EQ(ManagerError(*guest.manager), "");
    StoreU64LE(kick + 12, lobby);
    EXPECT_TRUE(guest.manager->OnMessage(ZP_NM_KICK_MEMBER, kick));
    EXPECT_EQ(guest.kicked, 1);
    EXPECT_EQ(ManagerError(*guest.manager), "net_you_kicked");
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
    const Step steps[] = {{20, 0.02}, {3000, 0.5}, {499, 0.499}, {0, 0.0}};
    for (const Step& s : steps)
    {
        const double before = session->GetRoom().runningTime;
        owner.clock += s.ms;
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
    EXPECT_EQ(LobbyChooser(*m.manager, std::string("vale"), path).GetState(), 1);
    EXPECT_EQ(LobbyChooser(*m.manager, path).GetState(), 3);
    EXPECT_EQ(LobbyChooser(*m.manager, kManagerOwner, path).GetState(), 2);
    // No bookmark: stopped.
    EXPECT_EQ(LobbyChooser(*m.manager, uint64_t(0), path).GetState(), 0);
    ASSERT_TRUE(WriteLobbyBookmark(path, kManagerOwner));
    LobbyChooser bookmarked(*m.manager, uint64_t(0), path);
    EXPECT_EQ(bookmarked.GetState(), 2);
    EXPECT_EQ(bookmarked.GetLobby(), kManagerOwner);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::to_string(kManagerOwner));
}

TEST(LobbyChooser, AGarbageBookmarkJoinsNothingAndLeavesATextId)
{
    TempDir dir;
    const std::string path = dir.Path() + "/steam_lobby.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "not a lobby id at all";
    }
    ManagerWorld world;
    Machine& m = world.Add(kManagerGuest, Identity(1, 2));
    m.chooser = std::make_unique<LobbyChooser>(*m.manager, uint64_t(0), path);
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
    world.Frames(6);
    ASSERT_NE(owner.manager->GetMissionLobby(), nullptr);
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
    world.Frames(4);
    EXPECT_EQ(m.chooser->GetState(), 4);
    int searches = 0;
    int previous = m.chooser->GetState();
    for (int i = 0; i < 60; ++i)
    {
        world.Frames(1);
        if (previous != 7 && m.chooser->GetState() == 7)
            ++searches;
        previous = m.chooser->GetState();
    }
    // 6 s of frames: one more search after the 5 s wait, not one per frame.
    EXPECT_EQ(searches, 1);
}

TEST(LobbyChooser, WithoutANetworkServiceItShowsOneBoxAndStops)
{
    LobbyManager manager(nullptr, LobbyManagerHost{});
    LobbyChooser chooser(manager, std::string("vale"), "unused");
    std::vector<std::string> boxes;
    chooser.showBox = [&](const char* caption, const char* text) {
        boxes.push_back(std::string(caption) + " " + text);
    };
    chooser.Run(0.1f);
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
    ManagerWorld world;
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
        world.Add(id, Identity(1, 2), std::move(backend));
    }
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
    ASSERT_TRUE(pump(20, [&] { return owner.chooser->GetState() == 11; })) << owner.chooser->GetState();
    for (size_t i = 1; i < 3; ++i)
        world.machines[i]->chooser = std::make_unique<LobbyChooser>(*world.machines[i]->manager, uint64_t(0), bookmark);
    const bool started = pump(120, [&] {
        for (auto& m : world.machines)
            if (!m->chooser->IsFinished())
                return false;
        return true;
    });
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
        EXPECT_EQ(session->GetLobbyId(), owner.manager->GetSession()->GetLobbyId());
        EXPECT_EQ(session->GetGameSetup().map.id, "vale");
    }
    for (auto& m : world.machines)
        m->manager->LeaveLobby();
    world.Frames(2);
    EXPECT_TRUE(StopLobbyServer(folder.Path(), error)) << error;
}

} // namespace
