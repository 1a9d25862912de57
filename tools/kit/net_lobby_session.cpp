// The scripted mission lobby of zptool net session and the lobby tests.

#include "kit/net_lobby_session.h"

#include "base/binary_io.h"
#include "net/zp_net_backend.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_return.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "platform/steam/steam_net_xmpp.h"

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// The steady clock never runs backwards and ignores changes of the system time, so PumpUntil can
// measure a timeout with it. Only the difference of two readings means anything.
uint64_t SessionClockMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// What one user's transport has delivered and nobody has handled yet. SessionCollect fills it.
// Pump empties it for a user with a lobby; for a user without one the messages stay until the line
// that waits for an answer has read them.
struct SessionInbox
{
    // The transport whose messages come in, for where each came from.
    ZP_NET_STEAM* net = nullptr;
    // Two lists in step: the source at an index belongs to the message at the same index, so they
    // are filled, swapped and cleared together.
    std::vector<std::vector<uint8_t>> messages;
    std::vector<NetMessageSource> sources;

    void Clear()
    {
        messages.clear();
        sources.clear();
    }
};

// The message callback is a plain function that is not told which user it serves, so this pointer
// names the inbox to fill. It is set just around the calls that may deliver messages and is null
// otherwise; what arrives then is not kept. All users therefore have to run on one thread.
SessionInbox* s_sessionInbox = nullptr;

// The message's length is read from its own bytes 4 to 7, and that many bytes are copied, since
// the pointer is only the transport's. The source is asked for right here because GetMessageSource
// takes no message and so can only speak of the one being delivered.
void SessionCollect(uint32_t, const uint8_t* message)
{
    if (!s_sessionInbox || !message)
        return;
    s_sessionInbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
    s_sessionInbox->sources.push_back(s_sessionInbox->net ? s_sessionInbox->net->GetMessageSource()
                                                         : NetMessageSource());
}

// One simulated machine: its transport, what came in and its lobby. Members are destroyed in
// reverse order, so the lobby goes before the transport it was made with, and the transport before
// the back end it points to.
struct SessionUser
{
    std::string name;
    uint64_t id = 0;
    std::unique_ptr<SteamNetBackend> backend;
    std::unique_ptr<ZP_NET_STEAM> net;
    SessionInbox inbox;
    std::unique_ptr<MissionLobby> lobby;
    // 0 while the user is in no lobby. It is set before MakeLobby, which passes it on to the
    // mission lobby.
    uint64_t lobbyId = 0;
    // Lets "started", "back" or "failed" be printed once and not in every frame; the leave line
    // resets it, so a later game is reported again.
    bool reportedStart = false;
    // Dropped: cut off from every other user both ways and given no frames
    // (a machine whose network went away) until restored.
    bool dropped = false;
};

// Runs all users of a script in one thread. Line carries out one script line, and most lines then
// call Settle, which runs frames so that every user's transport and lobby handle what the others
// sent. Results go out through Print, while false from Line is kept for lines that could not be
// carried out.
class LobbySession final : public LobbySessionDriver
{
public:
    LobbySession(const LobbySessionOptions& options, const LobbySessionOutput& output)
        : m_options(options), m_output(output), m_digester(MapCatalogue::Digester())
    {
        // The session's maps are the entries of its catalogue (the script's
        // lines, the game's maps as read once), which every user shares:
        // their recorded digests stand for the files even where the game
        // has installed its own file digester.
        MapCatalogue::SetDigester(nullptr);
    }
    // The lobbies were given the address of m_catalogue, which is declared after m_users and so is
    // destroyed before it. They are therefore ended here, while the catalogue still stands. The
    // hub is declared before the users and outlives their back ends.
    ~LobbySession()
    {
        MapCatalogue::SetDigester(m_digester);
        for (auto& user : m_users)
        {
            user->lobby.reset();
            if (user->lobbyId)
                user->net->LeaveLobby(user->lobbyId);
        }
    }
    bool Line(const std::string& line, std::string& error) override;
    // Every user's lobby takes what the others sent.
    void Settle() override { Frames(m_options.backend == "hub" ? 8 : 30); }
    // The lobby stays the user's property, and the pointer ends with it: a leave, a kick or a new
    // entry destroys it. Null means an unknown name as well as a user in no lobby.
    MissionLobby* LobbyOf(const std::string& name) override
    {
        SessionUser* user = Find(name);
        return user ? user->lobby.get() : nullptr;
    }
    uint64_t IdOf(const std::string& name) override
    {
        SessionUser* user = Find(name);
        return user ? user->id : 0;
    }

private:
    // The first user of that name, or null. The users are held through pointers, so the result
    // stays good when more are added to the list, and no line takes a user out.
    SessionUser* Find(const std::string& name)
    {
        for (auto& user : m_users)
            if (user->name == name)
                return user.get();
        return nullptr;
    }
    // Names a user of this session, and falls back to the id as text for an id that none of them
    // has.
    std::string NameOf(uint64_t id)
    {
        for (auto& user : m_users)
            if (user->id == id)
                return user->name;
        return NetIdToText(id);
    }
    void Print(const std::string& line) { m_output(line); }
    void Frame();
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    // A frame runs before the first test and before each later one, so the condition is tested at
    // least once even with a timeout of 0, and an answer that comes with the last frame still
    // counts. False means the time ran out.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const uint64_t until = SessionClockMs() + m_options.stepTimeoutMs;
        for (;;)
        {
            Frame();
            if (done())
                return true;
            if (SessionClockMs() >= until)
                return false;
        }
    }
    void Pump(SessionUser& user);
    // The map of that id: a catalogue line's, else the game catalogue's,
    // which then joins the session's catalogue (the one every lobby reads).
    const LobbyMapEntry* FindSessionMap(const std::string& id);

public:
    // Does nothing when the script made no user or the first one is in no lobby at the end.
    void InspectFirst(const std::function<void(MissionLobby&)>& inspect)
    {
        if (!m_users.empty() && m_users[0]->lobby)
            inspect(*m_users[0]->lobby);
    }

private:
    bool MakeUser(const std::string& name, std::string& error);
    void MakeLobby(SessionUser& user, uint32_t joinMode = 0);
    // The user enters the session's lobby and makes its mission lobby with
    // the join mode (0 a new player, 1 returning, 2 invited into the game).
    bool Enter(SessionUser& user, uint32_t joinMode, std::string& error);
    // What the game core does for a lobby that brings a player back: the
    // reconnect once the return is permitted, the game state served to a
    // player who asks for it and loaded when it arrives.
    void PlayCore(SessionUser& user, const std::vector<uint8_t>& message);
    void StepReturn(SessionUser& user);

    LobbySessionOptions m_options;
    LobbySessionOutput m_output;
    SteamNetHub m_hub;
    std::vector<std::unique_ptr<SessionUser>> m_users;
    MapCatalogueList m_catalogue;
    MapCatalogueList m_gameMaps;
    // Set by the first search of the game's maps, so they are read at most once in a session and
    // only if a map is missing from the script's own lines.
    bool m_gameMapsRead = false;
    // The lobby of the latest create line, which join and return lines enter; 0 before there is
    // one.
    uint64_t m_lobbyId = 0;
    MapFileDigester m_digester;
};

// One user's part of a frame: the transport delivers into the inbox, the lobby takes each message
// in order of arrival, then the lobby's clock moves on. Without a lobby the messages are left in
// the inbox, because create and Enter look there for the transport's answer.
void LobbySession::Pump(SessionUser& user)
{
    if (user.dropped)
        return;
    s_sessionInbox = &user.inbox;
    user.inbox.net = user.net.get();
    user.net->Process(2);
    s_sessionInbox = nullptr;
    if (!user.lobby)
        return;
    std::vector<std::vector<uint8_t>> messages;
    std::vector<NetMessageSource> sources;
    // The swap empties the inbox and gives the loop lists of its own, so the reference to a
    // message holds even if handling it changes the inbox.
    messages.swap(user.inbox.messages);
    sources.swap(user.inbox.sources);
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const std::vector<uint8_t>& message = messages[i];
        const NetMessageSource source = i < sources.size() ? sources[i] : NetMessageSource();
        if (!user.lobby)
            break;
        // The lobby manager's part: a kicked member leaves, once.
        if (IsKickOfLocalUser(*user.net, user.lobbyId, message.data(), source))
        {
            Print(user.name + " kicked");
            // The lobby object is ended first, as it works on the transport's lobby. The rest of
            // this frame's messages is given up with the break, since no lobby is left to take
            // them.
            user.lobby.reset();
            user.net->LeaveLobby(user.lobbyId);
            user.lobbyId = 0;
            break;
        }
        // The lobby takes the message before PlayCore does, so PlayCore judges by the state the
        // message has led to. The session's observer sees it last, after both.
        user.lobby->OnMessageFrom(message.data(), source);
        PlayCore(user, message);
        if (m_options.onMessage)
            m_options.onMessage(user.name, message.data());
    }
    if (user.lobby)
    {
        // Each frame counts as a tenth of a second for the lobby, however long it really took. Ten
        // frames are thus one second of lobby time, which the hub back end runs through without
        // waiting.
        user.lobby->Update(0.1f);
        StepReturn(user);
        // Returning machines are left out here, since StepReturn reports them as "back" or
        // "failed". A player without a side of their own is printed with side "-" and slot -1.
        if (!user.reportedStart && !user.lobby->IsReturningMachine() && user.lobby->IsStarted() && user.lobby->state == 5)
        {
            user.reportedStart = true;
            const LobbySide* local = user.lobby->GetLocalPlayer();
            Print("started " + user.name + " side " + (local ? local->side : std::string("-")) + " slot " +
                  std::to_string(local ? local->slot : -1) + " main " + NameOf(user.lobby->mainId));
        }
    }
}

const LobbyMapEntry* LobbySession::FindSessionMap(const std::string& id)
{
    if (const LobbyMapEntry* entry = MapCatalogue::FindMap(m_catalogue, id))
        return entry;
    if (!m_gameMapsRead)
    {
        // Set before the maps are read, so a read that yields nothing is not tried again for the
        // next unknown id.
        m_gameMapsRead = true;
        if (m_options.gameMaps)
            m_options.gameMaps(m_gameMaps);
        else
            MapCatalogue::Load(m_gameMaps);
    }
    const LobbyMapEntry* entry = MapCatalogue::FindMap(m_gameMaps, id);
    if (!entry)
        return nullptr;
    // The entry is copied into the shared catalogue, so the next search finds it at once and the
    // lobbies, which were given that catalogue, can look it up too. Null, when neither list has
    // the id, leaves the catalogue unchanged.
    m_catalogue.push_back(*entry);
    return &m_catalogue.back();
}

// Handles just one case: a game state message for a lobby that wants one. Everything else returns
// at once. A state that cannot be read is reported with its reason and not passed to the lobby,
// which goes on as if it had not come.
void LobbySession::PlayCore(SessionUser& user, const std::vector<uint8_t>& message)
{
    if (!user.lobby || LoadU32LE(message.data()) != ZP_NM_GAME_STATE || !user.lobby->WantsGameState())
        return;
    NetGameState state;
    std::string reason;
    if (!ReadGameStateMessage(message.data(), uint32_t(message.size()), state, reason))
    {
        Print(user.name + " refused state: " + reason);
        return;
    }
    // Read before OnGameStateLoaded, so the report goes by what the lobby wanted when the state
    // arrived and not by what the call leaves behind.
    const bool wanted = user.lobby->stateWanted != 0;
    user.lobby->OnGameStateLoaded(state.sequence);
    if (wanted)
        Print("loaded " + user.name + " seq " + std::to_string(state.sequence) + " " +
              std::string(state.bytes.begin(), state.bytes.end()));
}

// Needs a lobby, which Pump has checked. A returning machine is taken through by its state: 2
// starts the reconnect, 4 with an error to take is a failure, 5 in a started game means it is
// back. The state is read anew at each test, so a change made by StartReconnect counts in the same
// frame.
void LobbySession::StepReturn(SessionUser& user)
{
    MissionLobby& lobby = *user.lobby;
    if (lobby.IsReturningMachine())
    {
        if (lobby.state == 2)
        {
            Print("permitted " + user.name);
            lobby.StartReconnect();
        }
        std::string text;
        bool failed = false;
        // TakeError is called last in the test, so an error is not taken from the lobby in any
        // other state or after the end was already reported.
        if (lobby.state == 4 && !user.reportedStart && lobby.TakeError(text, failed))
        {
            user.reportedStart = true;
            Print("failed " + user.name + " " + text);
        }
        if (!user.reportedStart && lobby.IsStarted() && lobby.state == 5)
        {
            user.reportedStart = true;
            const LobbySide* local = lobby.GetLocalPlayer();
            Print("back " + user.name + " side " + (local ? local->side : std::string("-")) + " slot " +
                  std::to_string(local ? local->slot : -1) + " main " + NameOf(lobby.mainId));
        }
    }
    // The game state as a running game serves it: the last sequence and a
    // text that names the server.
    if (lobby.IsStarted() && lobby.IsAnyPlayerRequestingState())
    {
        NetGameState state;
        state.sequence = lobby.GetLastSequence();
        const std::string text = "state of " + user.name;
        state.bytes.assign(text.begin(), text.end());
        std::vector<uint8_t> message;
        BuildGameStateMessage(message, state);
        lobby.SendGameStateToRequesters(message.data());
    }
}

// Users take their turns in the order they were made, so a run over the hub has a fixed order.
// Other back ends need real time for messages to travel, hence the 5 ms: Settle's 30 frames give
// them at least 150 ms.
void LobbySession::Frame()
{
    for (size_t i = 0; i < m_users.size(); ++i)
        Pump(*m_users[i]);
    if (m_options.backend != "hub")
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Builds the user fully before adding it to the list, so a failure leaves no half-made user behind
// for later lines to find. On failure error holds the reason; for the XMPP back end it is filled
// by CreateXmppNetBackend.
bool LobbySession::MakeUser(const std::string& name, std::string& error)
{
    auto user = std::make_unique<SessionUser>();
    user->name = name;
    user->id = MakeNetAccountId();
    if (m_options.backend == "hub")
        user->backend = m_hub.AddUser(user->id, name);
    else
    {
        XmppNetConfig config;
        if (!ParseLobbyServer(m_options.server, config))
        {
            error = "no lobby server given";
            return false;
        }
        config.id = user->id;
        config.password = MakeNetAccountPassword();
        config.persona = name;
        user->backend = CreateXmppNetBackend(config, error);
        if (!user->backend)
            return false;
    }
    user->net = std::make_unique<ZP_NET_STEAM>();
    // Back end and callback are set before Init, so the transport has both from its first step. It
    // gets a plain pointer; the user keeps the back end.
    user->net->SetBackend(user->backend.get());
    user->net->SetMessageCallback(&SessionCollect);
    user->net->Init();
    user->inbox.net = user->net.get();
    if (!user->net->IsLoggedOn())
    {
        error = name + " is not logged on";
        return false;
    }
    m_users.push_back(std::move(user));
    return true;
}

// Needs user.lobbyId to be set and replaces any lobby the user had. The callback keeps the
// session's address, which is good because the session ends the lobbies in its own destructor.
void LobbySession::MakeLobby(SessionUser& user, uint32_t joinMode)
{
    user.lobby = std::make_unique<MissionLobby>(*user.net, user.lobbyId, joinMode, 0, 0, &m_catalogue);
    SessionUser* self = &user;
    user.lobby->onRefused = [this, self](uint64_t requester, const std::string& reason) {
        (void)self;
        Print(NameOf(requester) + ": " + reason);
    };
    // Comes after onRefused is set, so that a refusal during this first sync is printed as well.
    user.lobby->SyncFromLobby();
}

// False has two meanings, told apart by error. With a text the step failed and the script stops;
// with an empty one the lobby turned the user away, which is printed as a result, and the script
// goes on. That is why error is cleared first.
bool LobbySession::Enter(SessionUser& user, uint32_t joinMode, std::string& error)
{
    error.clear();
    if (!user.net->JoinLobby(m_lobbyId))
    {
        error = "the entry was refused";
        return false;
    }
    uint64_t entered = 0;
    bool answered = false;
    // JoinLobby only asks; the answer comes as a message. The user must have no lobby yet, or Pump
    // would take the messages out of the inbox before this search sees them. The answer names the
    // lobby entered at byte 12.
    if (!PumpUntil([&] {
            for (const auto& message : user.inbox.messages)
                if (LoadU32LE(message.data()) == ZP_NM_LOBBY_ENTER_ACK)
                {
                    answered = true;
                    entered = LoadU64LE(message.data() + 12);
                }
            return answered;
        }))
    {
        error = "no entry answer";
        return false;
    }
    // Takes the answer away, so a later entry by the same user cannot mistake it for its own and
    // the new lobby does not receive it.
    user.inbox.Clear();
    if (entered != m_lobbyId)
    {
        Print(user.name + ": net_cant_join_lobby");
        return false;
    }
    user.lobbyId = entered;
    // The lobby's data arrives with the owner's full resend.
    PumpUntil([&] {
        std::string map;
        user.net->GetLobbyData(map, entered, "map");
        return !map.empty();
    });
    MakeLobby(user, joinMode);
    return true;
}

// Splits the line at blanks into a verb and its words, then runs the one block for that verb.
// False always stops the script, so a refusal that a test wants to see is printed and answered
// with true.
bool LobbySession::Line(const std::string& line, std::string& error)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    // The three helpers write the error themselves, so a block only has to return false when one
    // of them fails. Words beyond the needed count are ignored.
    auto need = [&](size_t count) {
        if (words.size() < count)
        {
            error = "too few words: " + line;
            return false;
        }
        return true;
    };
    auto userOf = [&](const std::string& name) -> SessionUser* {
        SessionUser* user = Find(name);
        if (!user)
            error = "unknown user " + name;
        return user;
    };
    // Stricter than userOf: the user must also be in a lobby. Lines that use only the transport,
    // such as forge, drop and cut, ask userOf instead.
    auto lobbyOf = [&](const std::string& name) -> SessionUser* {
        SessionUser* user = userOf(name);
        if (user && !user->lobby)
        {
            error = name + " is in no lobby";
            return nullptr;
        }
        return user;
    };
    if (verb.empty() || verb[0] == '#')
        return true;
    if (verb == "user")
        return need(1) && MakeUser(words[0], error);
    if (verb == "catalogue")
    {
        // catalogue ID RACE,RACE...: a map every machine has.
        if (!need(2))
            return false;
        LobbyMapEntry entry;
        entry.id = words[0];
        entry.path = "resources/" + words[0] + ".scene";
        std::stringstream races(words[1]);
        for (std::string race; std::getline(races, race, ',');)
        {
            // Race numbers from 1 upwards are accepted; 0 and below count as unknown. The entry is
            // added only after the whole list is read, so one wrong race keeps the map out of the
            // catalogue.
            const int32_t index = RaceIndexOfKey(race);
            if (index <= 0)
            {
                error = "unknown race " + race;
                return false;
            }
            entry.races.push_back(index);
        }
        // An id listed twice is printed and does not stop the script.
        if (!MapCatalogue::AddEntry(m_catalogue, entry))
            Print("catalogue " + entry.id + " twice");
        return true;
    }
    if (verb == "create")
    {
        if (!need(2))
            return false;
        SessionUser* user = userOf(words[0]);
        if (!user)
            return false;
        if (!user->net->CreateLobby())
        {
            error = "the lobby was refused";
            return false;
        }
        // The lobby's id is read from byte 12 of the answer, and 0 stands for no answer yet. The
        // user has no lobby at this point, so the message is still in the inbox when the test
        // looks.
        uint64_t lobby = 0;
        if (!PumpUntil([&] {
                for (const auto& message : user->inbox.messages)
                    if (LoadU32LE(message.data()) == ZP_NM_LOBBY_CREATE_ACK)
                        lobby = LoadU64LE(message.data() + 12);
                return lobby != 0;
            }))
        {
            error = "no lobby was created";
            return false;
        }
        user->inbox.Clear();
        // Both are set before MakeLobby: the user's own id, which the mission lobby is made with,
        // and the session's, which later join lines enter.
        user->lobbyId = m_lobbyId = lobby;
        MakeLobby(*user);
        Settle();
        const LobbyMapEntry* entry = FindSessionMap(words[1]);
        // An unknown map is a printed result and not an error. The lobby has been made by then and
        // stays, with no map asked for.
        if (!entry)
        {
            Print(user->name + ": net_unknown_map");
            return true;
        }
        user->lobby->RequestMap(*entry);
        Settle();
        Print("created " + user->name + " " + entry->id);
        return true;
    }
    if (verb == "join" || verb == "return")
    {
        // return N [invite]: N comes back into the running game (invited:
        // takes a side nobody holds).
        if (!need(1))
            return false;
        SessionUser* user = userOf(words[0]);
        if (!user)
            return false;
        // A join is always mode 0. "return bob" gives 1 and "return bob invite" gives 2; any other
        // second word counts as a plain return.
        const uint32_t joinMode = verb == "join" ? 0 : (words.size() > 1 && words[1] == "invite" ? 2 : 1);
        // Turns Enter's two kinds of false into the script's answer: true when the user was only
        // turned away, false when error holds a text.
        if (!Enter(*user, joinMode, error))
            return error.empty();
        Settle();
        Print((joinMode ? "returning " : "joined ") + user->name);
        return true;
    }
    if (verb == "leave")
    {
        // leave N: N's program ends; the lobby sees the member leave.
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        // The lobby object ends before the transport leaves. Clearing the rest puts the user back
        // to where it was before it entered, so a later join or return finds no old messages and
        // its start is reported anew.
        user->lobby.reset();
        user->net->LeaveLobby(user->lobbyId);
        user->lobbyId = 0;
        user->reportedStart = false;
        user->inbox.Clear();
        Settle();
        return true;
    }
    if (verb == "ready")
    {
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        user->lobby->SetReady(true);
        Settle();
        return true;
    }
    if (verb == "request")
    {
        SessionUser* user = need(3) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        const std::string& key = words[1];
        const std::string& value = words[2];
        // The request is about the user itself unless "target" and a name follow. A word that is
        // no user's name is read as a decimal id, so a script can aim at somebody outside the
        // session; text without digits gives 0.
        uint64_t target = user->id;
        if (words.size() >= 5 && words[3] == "target")
        {
            if (SessionUser* other = Find(words[4]))
                target = other->id;
            else
                target = std::strtoull(words[4].c_str(), nullptr, 10);
        }
        // Requests go out by different ways: map, for a known map, and playside through the
        // lobby's own methods, the rest through its room. Only playside, lord, cash, res and exp
        // heed the target; access always concerns the user itself, and the remaining keys concern
        // the whole lobby.
        LobbyRoom& room = user->lobby->GetRoom();
        NetGuid guid{};
        if (key == "map")
        {
            const LobbyMapEntry* entry = FindSessionMap(value);
            // A map this machine does not list goes out all the same, for the
            // owner to refuse.
            LobbyMapEntry unknown;
            unknown.id = value;
            guid = entry ? user->lobby->RequestMap(*entry)
                         : room.RequestLobbyAttribute("map", MapCatalogue::FormatMapValue(unknown));
        }
        else if (key == "playside")
            guid = user->lobby->RequestPlayside(target, value);
        else if (key == "lord" || key == "cash" || key == "res" || key == "exp")
            guid = room.RequestMemberAttribute(target, key, value);
        else if (key == "access")
            guid = room.RequestMemberAttribute(user->id, key, value);
        else if (key == "start")
            guid = room.RequestLobbyAttribute(key, value);
        else if (key == "wturntime" || key == "aturntime" || key == "pausetime" || key == "battleduration" ||
                 key == "allowbeholders" || key == "neutralscontrol" || key == "difficultylevel")
            guid = room.RequestLobbyAttribute(key, value);
        else
        {
            error = "unknown request key " + key;
            return false;
        }
        // A nil guid means that no request went out. This is printed, and the line still counts as
        // done.
        if (IsNilGuid(guid))
            Print(user->name + ": not sent");
        Settle();
        return true;
    }
    if (verb == "chat")
    {
        SessionUser* user = need(2) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        // The text is cut from the raw line, since the split words would lose double blanks. The
        // search for the name starts behind the verb, so a user "a" is not found inside "chat": in
        // "chat a hi  there" the cut falls at 6 and leaves "hi  there" once the leading blank is
        // gone.
        const size_t at = line.find(words[0], line.find("chat") + 4) + words[0].size();
        std::string text = line.substr(at);
        while (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
        user->lobby->SendChat(text);
        Settle();
        return true;
    }
    if (verb == "kick")
    {
        SessionUser* user = need(2) ? lobbyOf(words[0]) : nullptr;
        // The second name is looked up only if the first was good, so error keeps the first
        // failure. The kicked user needs no lobby for the request to be sent; what follows from it
        // is seen in that user's Pump.
        SessionUser* other = user ? userOf(words[1]) : nullptr;
        if (!other)
            return false;
        user->lobby->KickMember(other->id);
        Settle();
        return true;
    }
    if (verb == "wait")
    {
        if (!need(1))
            return false;
        // Seconds become frames at ten to the second, the step that Update is given. The added 0.5
        // rounds to the nearest: 0.25 gives 2.5 + 0.5 = 3 frames. A word that is no number gives
        // none.
        const int frames = int(std::atof(words[0].c_str()) * 10.0 + 0.5);
        Frames(frames);
        return true;
    }
    if (verb == "setup")
    {
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        // A side with kind 0 is played by no person: it is printed as "computer", or "free" if it
        // has no race, with "-" for the player and always ready. A human side names its player and
        // asks the lobby whether that one is ready.
        for (const LobbySide& side : user->lobby->GetGameSetup().sides)
        {
            const char* kind = side.kind == 0 ? "computer" : "human";
            std::string who = side.kind == 0 ? "-" : NameOf(side.playerId);
            if (side.side.empty())
                kind = side.kind == 0 ? "free" : "human";
            Print("side " + (side.side.empty() ? std::string("-") : side.side) + " " + kind + " " + who + " ready " +
                  std::to_string(side.kind == 0 ? 1 : user->lobby->IsMemberReady(side.playerId) ? 1 : 0) +
                  " outsider " + std::to_string(user->lobby->IsOutsider(side.playerId) ? 1 : 0));
        }
        // Outsiders who hold one of the sides were already marked in the lines above, so only
        // those found at no side get a line here. Before any sides are set up nothing is printed.
        for (uint64_t id : user->lobby->GetOutsiders())
            if (!user->lobby->GetGameSetup().sides.empty())
            {
                bool listed = false;
                for (const LobbySide& side : user->lobby->GetGameSetup().sides)
                    listed = listed || side.playerId == id;
                if (!listed)
                    Print("outsider " + NameOf(id));
            }
        return true;
    }
    if (verb == "history")
    {
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        const NetMessageQueue& chat = user->lobby->GetChatHistory();
        // The queue is walked by byte offsets, each record giving the place of the next, until the
        // used bytes end. Records that hold no readable chat text are passed over; the sender's id
        // is at byte 20.
        for (uint32_t at = 0; at < chat.GetUsedBytes(); at = chat.NextRecord(at))
        {
            const uint8_t* message = chat.MessageAt(at);
            std::string text;
            if (GetChatMessageText(message, LoadU32LE(message + 4), text))
                Print("chat " + NameOf(LoadU64LE(message + 20)) + " " + text);
        }
        return true;
    }
    if (verb == "start")
    {
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        // The guid CanStart returns is the answer: nil means the game cannot be started, and
        // TakeError then gives the reason. "not sent" stands in when there is none. Either way the
        // line counts as done.
        const NetGuid guid = user->lobby->CanStart();
        if (IsNilGuid(guid))
        {
            std::string text;
            bool failed = false;
            user->lobby->TakeError(text, failed);
            Print(user->name + ": " + (text.empty() ? std::string("not sent") : text));
        }
        Settle();
        return true;
    }
    if (verb == "game")
    {
        // game N COUNT: numbered game messages to everyone, the sender too.
        SessionUser* user = need(2) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        const int count = std::atoi(words[1].c_str());
        for (int i = 0; i < count; ++i)
        {
            // The size at byte 4 must be the true one, as receivers copy that many bytes. The
            // running number at byte 36 sets the messages of one line apart, so their order can be
            // followed on the other machines. The sequence at byte 32 is left at 0 here.
            uint8_t message[40] = {};
            StoreU32LE(message, 10014);
            StoreU32LE(message + 4, sizeof message);
            message[24] = 1;
            StoreU32LE(message + 36, uint32_t(i));
            user->lobby->SendGameMessage(message);
        }
        Settle();
        return true;
    }
    if (verb == "seq")
    {
        // seq N: the last sequence, the stored messages in order and the
        // messages still held back.
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        // Stored messages are those in the processing queue, listed by the sequence at byte 32 in
        // the order they lie there. After messages 1 and 2 with one more held back, the line ends
        // "last 2 stored 1,2 pending 1".
        const GameMessageStream& stream = user->lobby->GetRoom().stream;
        std::string stored;
        for (uint32_t at = 0; at < stream.processing.GetUsedBytes(); at = stream.processing.NextRecord(at))
            stored += (stored.empty() ? "" : ",") + std::to_string(LoadU32LE(stream.processing.MessageAt(at) + 32));
        Print("seq " + user->name + " last " + std::to_string(stream.lastSequence) + " stored " +
              (stored.empty() ? std::string("none") : stored) + " pending " +
              std::to_string(stream.pending.GetCount()));
        return true;
    }
    if (verb == "askhistory")
    {
        // askhistory N FROM FIRST LAST: N asks FROM for those game messages.
        SessionUser* user = need(4) ? lobbyOf(words[0]) : nullptr;
        SessionUser* from = user ? userOf(words[1]) : nullptr;
        if (!from)
            return false;
        // The request carries the asker's id at byte 12 so that the answer can find its way back,
        // then the first and last number wanted at 20 and 24. It goes to one user directly and not
        // through the lobby.
        std::vector<uint8_t> message(NM_REQUEST_HISTORY_SIZE, 0);
        StoreU32LE(message.data(), ZP_NM_REQUEST_HISTORY);
        StoreU32LE(message.data() + 4, NM_REQUEST_HISTORY_SIZE);
        StoreU64LE(message.data() + 12, user->id);
        StoreU32LE(message.data() + 20, uint32_t(std::strtoul(words[2].c_str(), nullptr, 10)));
        StoreU32LE(message.data() + 24, uint32_t(std::strtoul(words[3].c_str(), nullptr, 10)));
        user->net->SendMessage(from->id, message.data());
        Settle();
        return true;
    }
    if (verb == "forge")
    {
        // forge N TO SEQ [SENDER [ID]]: N sends TO a numbered game message
        // (a unit made, unless ID says another) of that number straight over
        // the transport, naming SENDER (N unless given) as its sender.
        SessionUser* user = need(3) ? userOf(words[0]) : nullptr;
        SessionUser* to = user ? userOf(words[1]) : nullptr;
        // The named sender has to be a user of the session too; by default it is N itself. Each
        // lookup runs only if the one before it succeeded.
        SessionUser* named = to ? userOf(words.size() > 3 ? words[3] : words[0]) : nullptr;
        if (!named)
            return false;
        const uint32_t id = words.size() > 4 ? uint32_t(std::strtoul(words[4].c_str(), nullptr, 10)) : 10016u;
        // Sent without SendGameMessage, so the number at byte 32 is the script's and not one the
        // lobby assigned. That lets a script repeat a number or leave a gap and watch with seq
        // what the receiver does. Bytes that are not set stay 0.
        std::vector<uint8_t> message(72, 0);
        StoreU32LE(message.data(), id);
        StoreU32LE(message.data() + 4, uint32_t(message.size()));
        StoreU64LE(message.data() + 16, named->id);
        StoreU32LE(message.data() + 32, uint32_t(std::strtoul(words[2].c_str(), nullptr, 10)));
        user->net->SendMessage(to->id, message.data());
        Settle();
        return true;
    }
    if (verb == "drop" || verb == "restore")
    {
        // drop N / restore N: an imitated disconnect with report between N
        // and every other user, both ways; a dropped user gets no frames.
        SessionUser* user = need(1) ? userOf(words[0]) : nullptr;
        if (!user)
            return false;
        const bool drop = verb == "drop";
        user->dropped = drop;
        for (auto& other : m_users)
            if (other.get() != user)
            {
                // The imitated disconnect may report through the message callback at once, so the
                // inbox pointer is set to the side whose transport is being called, first the
                // user, then the other.
                s_sessionInbox = &user->inbox;
                user->net->ImitateDisconnect(other->id, drop, true);
                s_sessionInbox = &other->inbox;
                other->net->ImitateDisconnect(user->id, drop, true);
                s_sessionInbox = nullptr;
            }
        // A dropped user keeps nothing that was waiting, its own reports of the cut included, so
        // it does not handle old messages when restored. On restore the new reports stay for its
        // next frame.
        if (drop)
            user->inbox.Clear();
        return true;
    }
    if (verb == "status")
    {
        // status N: what N's lobby answers about itself and its players; in
        // a started game its state, main machine, priority and roll call.
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        MissionLobby& lobby = *user->lobby;
        // A started game has a report of its own, ending at this return; the lobby's answers below
        // are for the time before the start. A player without a side has priority -1, and an unset
        // main machine reads "none".
        if (lobby.IsStarted())
        {
            const LobbySide* own = lobby.GetLocalPlayer();
            Print("status " + user->name + " state " + std::to_string(lobby.state) + " main " +
                  (lobby.mainId ? NameOf(lobby.mainId) : std::string("none")) + " priority " +
                  std::to_string(own ? own->priority : -1) + " roll " + std::to_string(lobby.rollCallNumber));
            return true;
        }
        std::string line = "status " + user->name + " owner " + std::to_string(lobby.IsOwner() ? 1 : 0) +
                           " allready " + std::to_string(lobby.AreAllPlayersReady() ? 1 : 0) + " starting " +
                           std::to_string(lobby.IsStarting() ? 1 : 0) + " started " +
                           std::to_string(lobby.IsStarted() ? 1 : 0) + " private " +
                           std::to_string(lobby.IsPrivate() ? 1 : 0) + " hold " +
                           std::to_string(lobby.IsGameOnHold() ? 1 : 0);
        Print(line);
        return true;
    }
    if (verb == "garbage")
    {
        // garbage N: N sends an attribute request whose value lies outside it.
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        AttrRequest request;
        request.requester = user->id;
        request.target = user->id;
        request.guid = MakeNetGuid();
        request.key = "playside";
        request.value = "elves";
        std::vector<uint8_t> message;
        BuildAttrRequest(message, request);
        // The request is built whole and correct first, and then this one field is overwritten, so
        // whatever the receivers make of the message is due to that field alone.
        StoreU32LE(message.data() + 56, 0x7FFF0000u);
        user->net->SendLobbyChatMsg(user->lobbyId, message.data());
        Settle();
        return true;
    }
    if (verb == "cut")
    {
        // cut N: N's peer messages stop reaching anyone (lobby chat goes on).
        SessionUser* user = need(1) ? userOf(words[0]) : nullptr;
        if (!user)
            return false;
        // Differs from drop in three ways: only this user's transport is told, no report is asked
        // for, and the user keeps getting frames. Its own lobby therefore runs on.
        for (auto& other : m_users)
            if (other.get() != user)
                user->net->ImitateDisconnect(other->id, true, false);
        return true;
    }
    if (verb == "countdown")
    {
        SessionUser* user = need(1) ? lobbyOf(words[0]) : nullptr;
        if (!user)
            return false;
        Print("countdown " + user->name + " " + std::to_string(user->lobby->GetCountdownSeconds()));
        return true;
    }
    error = "unknown line: " + line;
    return false;
}

} // namespace

// The caller owns the driver, and the map digester that was set before comes back only when the
// driver is destroyed. If two are alive together, the later one must end first, or the null it
// found would be what is put back last.
std::unique_ptr<LobbySessionDriver> MakeLobbySession(const LobbySessionOptions& options,
                                                     const LobbySessionOutput& output)
{
    return std::make_unique<LobbySession>(options, output);
}

// Stops at the first line that returns false and puts its number before the error. Every entry of
// the script counts, empty ones and comments too, starting at 1.
bool RunLobbySession(const std::vector<std::string>& script, const LobbySessionOptions& options,
                     const LobbySessionOutput& output, std::string& error)
{
    LobbySession session(options, output);
    int number = 0;
    for (const std::string& line : script)
    {
        ++number;
        if (!session.Line(line, error))
        {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    // Runs only after the whole script has succeeded and while the session still lives, as the
    // lobby handed over ends with it.
    if (options.inspectFirst)
        session.InspectFirst(options.inspectFirst);
    return true;
}
