// The transport's end-to-end check over the hub or the lobby server.

#include "kit/net_selftest.h"

#include "base/binary_io.h"
#include "net/zp_net_backend.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "platform/steam/steam_net_xmpp.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The type given to the peers stage's own messages, so they can be told apart from the lobby
// messages that land in the same inbox.
constexpr uint32_t kSelfTestMessage = 9000;

// Reads the steady clock, so a change of the system time can neither cut a step short nor stretch
// it.
uint64_t SelfTestClockMs()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

// What one user's transport delivered.
struct Inbox
{
    // Owned copies in order of arrival. The peers stage relies on that order, and entries stay
    // here until Take removes them.
    std::vector<std::vector<uint8_t>> messages;
};

// The message callback carries nothing that tells which user it runs for, so Pump points this at
// that user's inbox while Process runs. It is a plain global, so only one user may be pumped at a
// time, on one thread.
Inbox* s_receiving = nullptr;

// Copies the message out, taking its full length from the little-endian size at byte 4; the header
// counts towards that size. Outside a Pump there is no inbox and the message is dropped.
void Collect(uint32_t, const uint8_t* message)
{
    if (s_receiving && message)
        s_receiving->messages.emplace_back(message, message + LoadU32LE(message + 4));
}

struct User
{
    std::unique_ptr<SteamNetBackend> backend;
    // Declared after backend so that it is destroyed first: it is given a raw pointer to the
    // backend, which must outlive it.
    std::unique_ptr<ZP_NET_STEAM> net;
    Inbox inbox;
    uint64_t id = 0;

    void Pump()
    {
        s_receiving = &inbox;
        net->Process(2);
        s_receiving = nullptr;
    }
    // The first delivered message of that type for which test holds, taken
    // out of the inbox.
    bool Take(uint32_t type, const std::function<bool(const uint8_t*)>& test, std::vector<uint8_t>* out = nullptr)
    {
        // Messages that do not match keep their place, so a later step can still find an event
        // that came early. An empty test accepts the first message of the type.
        for (size_t i = 0; i < inbox.messages.size(); ++i)
        {
            const std::vector<uint8_t>& message = inbox.messages[i];
            if (LoadU32LE(message.data()) == type && (!test || test(message.data())))
            {
                // The copy has to come before the erase, because message refers to the element
                // being removed.
                if (out)
                    *out = message;
                inbox.messages.erase(inbox.messages.begin() + long(i));
                return true;
            }
        }
        return false;
    }
};

// Runs three users through one lobby's life in a single thread. Run sends requests through a
// user's transport, then PumpUntil keeps every transport going until the expected messages or
// state show up. Each stage ends in one or more Step reports.
class SelfTest
{
public:
    SelfTest(const NetSelfTestOptions& options, const NetSelfTestReport& report) : m_options(options), m_report(report)
    {
    }

    bool Run();

private:
    // Returns ok, so a failing stage can report and leave Run in one statement. A success is
    // reported with an empty reason.
    bool Step(const std::string& name, bool ok, const std::string& reason)
    {
        m_report(name, ok, ok ? std::string() : reason);
        return ok;
    }
    // Pumps every user until done answers true or the step's time is up.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const uint64_t until = SelfTestClockMs() + m_options.stepTimeoutMs;
        for (;;)
        {
            // All users are pumped, not just the one waited for, since an answer often depends on
            // another user's transport doing its part.
            for (auto& user : m_users)
                if (user->net)
                    user->Pump();
            // Asked before the clock is checked, so even a timeout of 0 gets one full pass. It is
            // called once per pass and may take messages, so a condition made of several events
            // has to remember them in captured variables.
            if (done())
                return true;
            if (SelfTestClockMs() >= until)
                return false;
            // The hub is driven as fast as possible; any other backend gets a short pause so the
            // wait does not spin while the server answers.
            if (m_options.backend != "hub")
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    bool MakeUser(uint64_t id, const char* persona, std::string& reason);

    NetSelfTestOptions m_options;
    NetSelfTestReport m_report;
    // Declared before m_users, so the users and their hub backends are destroyed while the hub
    // still exists.
    SteamNetHub m_hub;
    std::vector<std::unique_ptr<User>> m_users;
};

// Builds one user and adds it to m_users only once it is fully set up; on failure the partly built
// user is freed and reason says why.
bool SelfTest::MakeUser(uint64_t id, const char* persona, std::string& reason)
{
    auto user = std::make_unique<User>();
    if (m_options.backend == "hub")
        user->backend = m_hub.AddUser(id, persona);
    else
    {
        XmppNetConfig config;
        if (!ParseLobbyServer(m_options.server, config))
        {
            reason = "no lobby server given";
            return false;
        }
        // The identity is filled in after the server string has been parsed into the same config,
        // with a new password for each user.
        config.id = id;
        config.password = MakeNetAccountPassword();
        config.persona = persona;
        user->backend = CreateXmppNetBackend(config, reason);
        if (!user->backend)
            return false;
    }
    user->id = id;
    user->net = std::make_unique<ZP_NET_STEAM>();
    // The backend and the callback are in place before Init, and User keeps ownership of the
    // backend.
    user->net->SetBackend(user->backend.get());
    user->net->SetMessageCallback(&Collect);
    user->net->Init();
    m_users.push_back(std::move(user));
    return true;
}

// The stages build on each other: the lobby made in the create stage and the members who joined
// are used to the end. The first failure therefore ends the run.
bool SelfTest::Run()
{
    std::string reason;
    const char* personas[] = {"first", "second", "third"};
    for (int i = 0; i < 3; ++i)
        if (!MakeUser(MakeNetAccountId(), personas[i], reason))
            return Step("login", false, reason);
    // Checked with no pumping in between, so logging on has to be complete by the time MakeUser
    // returns.
    for (auto& user : m_users)
        if (!user->net->IsLoggedOn())
            return Step("login", false, "a user is not logged on");
    Step("login", true, "");
    // These references stay valid because m_users holds pointers and no user is added later.
    User& a = *m_users[0];
    User& b = *m_users[1];
    User& c = *m_users[2];

    // create
    uint64_t lobby = 0;
    if (!a.net->CreateLobby())
        return Step("create", false, "the request was refused");
    std::vector<uint8_t> ack;
    if (!PumpUntil([&] { return a.Take(ZP_NM_LOBBY_CREATE_ACK, nullptr, &ack); }))
        return Step("create", false, "no answer");
    // The new lobby's id is at byte 12 of the answer, and 0 there means refusal.
    lobby = LoadU64LE(ack.data() + 12);
    if (lobby == 0)
        return Step("create", false, "the lobby server refused the lobby");
    // Later stages read these values back: the search filters on "type", and the join stage waits
    // for "vale" and "elves".
    const bool set = a.net->SetLobbyMemberLimit(lobby, 4) && a.net->SetLobbyType(lobby, 0) &&
                     a.net->SetSearchLobbyData(lobby, "type", "1") && a.net->SetLobbyData(lobby, "map", "vale") &&
                     a.net->SetLocalMemberData(lobby, "race", "elves");
    if (!Step("create", set, "the owner could not set the lobby up"))
        return false;

    // search
    bool found = false;
    bool ended = false;
    std::vector<LobbySearchFilter> filters(1);
    filters[0].key = "type";
    filters[0].value = "1";
    // The owner's changes reach the server on their own connection: a search
    // that comes first finds nothing yet and is asked again, as a player would.
    b.net->RequestLobbyList(filters, 50);
    // Each end message closes one answer, and only then is the list asked for again, so requests
    // do not pile up. ended stays true after the first answer, which lets the failure tell a
    // missing lobby from a silent server.
    if (!PumpUntil([&] {
            std::vector<uint8_t> item;
            while (b.Take(ZP_NM_LOBBY_LIST_ITEM, nullptr, &item))
                found = found || LoadU64LE(item.data() + 20) == lobby;
            if (b.Take(ZP_NM_LOBBY_LIST_END, nullptr))
            {
                ended = true;
                if (!found)
                    b.net->RequestLobbyList(filters, 50);
            }
            return found && ended;
        }))
        return Step("search", false, ended ? "the lobby was not found" : "no answer");
    Step("search", true, "");

    // join
    if (!b.net->JoinLobby(lobby))
        return Step("join", false, "the request was refused");
    std::vector<uint8_t> entered;
    bool seen = false;
    // The two events reach different users, perhaps in different passes, so entered and seen hold
    // on to whichever comes first.
    if (!PumpUntil([&] {
            if (entered.empty())
                b.Take(ZP_NM_LOBBY_ENTER_ACK, nullptr, &entered);
            // Byte 20 holds the member's id; byte 28 is 1 for entering and 0 for leaving, as the
            // leave stage expects.
            seen = seen || a.Take(ZP_NM_LOBBY_MEMBER_UPDATED, [&](const uint8_t* m) {
                       return LoadU64LE(m + 20) == b.id && m[28] == 1;
                   });
            return !entered.empty() && seen;
        }))
        return Step("join", false, entered.empty() ? "no entry answer" : "the owner did not see the member enter");
    if (LoadU64LE(entered.data() + 12) != lobby)
        return Step("join", false, "the lobby refused the entry");
    // The owner's full resend brings the lobby's data, the member's its own.
    std::string map;
    std::string race;
    if (!PumpUntil([&] {
            b.net->GetLobbyData(map, lobby, "map");
            b.net->GetLobbyMemberData(race, lobby, a.id, "race");
            return map == "vale" && race == "elves";
        }))
        return Step("join", false, "the lobby data did not reach the member");
    Step("join", true, "");

    // chat
    {
        NetPage* page = NetPagePool::Global().GetPage();
        NetPagePool::Begin(*page, ZP_NM_LOBBY_CHAT_MSG, NM_CHAT_MSG_MIN_SIZE);
        NetPagePool::AddStringRef(*page, 28, "hello from the owner");
        const bool sent = a.net->SendLobbyChatMsg(lobby, page->data.get());
        // Given back before the result is looked at, so a refused send returns the page too.
        NetPagePool::Global().ReleasePage(page);
        if (!sent)
            return Step("chat", false, "the chat entry was refused");
        std::vector<uint8_t> chat;
        if (!PumpUntil([&] { return b.Take(ZP_NM_LOBBY_CHAT_MSG, nullptr, &chat); }))
            return Step("chat", false, "the chat entry did not arrive");
        std::string text;
        if (!GetChatMessageText(chat.data(), uint32_t(chat.size()), text) || text != "hello from the owner" ||
            LoadU64LE(chat.data() + 12) != lobby)
            return Step("chat", false, "the chat entry arrived changed");
        Step("chat", true, "");
    }

    // peers: both ways, numbered, in order, acknowledged
    {
        const uint32_t count = m_options.peerMessages;
        // Everything is queued before the next pump, with both directions interleaved. Each
        // 20-byte message has its type at 0, its size at 4, its number at 12 and the low half of
        // the sender's id at 16.
        for (uint32_t i = 0; i < count; ++i)
            for (User* from : {&a, &b})
            {
                uint8_t message[20] = {};
                StoreU32LE(message, kSelfTestMessage);
                StoreU32LE(message + 4, sizeof message);
                StoreU32LE(message + 12, i);
                StoreU32LE(message + 16, uint32_t(from->id));
                const uint64_t to = from == &a ? b.id : a.id;
                if (!from->net->SendMessage(to, message))
                    return Step("peers", false, "a send was refused");
            }
        // Counts without taking, so the messages are still there for the order check.
        auto countOf = [&](User& user) {
            uint32_t n = 0;
            for (const auto& m : user.inbox.messages)
                n += LoadU32LE(m.data()) == kSelfTestMessage ? 1 : 0;
            return n;
        };
        if (!PumpUntil([&] { return countOf(a) >= count && countOf(b) >= count; }))
            return Step("peers", false, "messages were lost");
        for (User* user : {&a, &b})
        {
            uint32_t next = 0;
            // next advances only on the test's own messages, because && skips the rest. Numbers 0,
            // 1, 2 pass; with 0, 1, 1 the third is compared with 2 and fails, so a repeat is
            // caught here as well.
            for (const auto& m : user->inbox.messages)
                if (LoadU32LE(m.data()) == kSelfTestMessage && LoadU32LE(m.data() + 12) != next++)
                    return Step("peers", false, "messages arrived out of order");
            if (countOf(*user) != count)
                return Step("peers", false, "messages arrived twice");
        }
        // Acknowledgements trail the data: the last ones come with the next
        // frames.
        if (!PumpUntil([&] {
                // Fewer than count left waiting means at least one was acknowledged. This needs
                // peerMessages to be 1 or more, as nothing is below 0.
                NetPeer* peer = a.net->FindPeerIfAny(b.id);
                return peer && peer->unacknowledged.GetCount() < count;
            }))
            return Step("peers", false, "no acknowledgement came back");
        Step("peers", true, "");
    }

    // owner: a third member enters, the owner leaves, the longest-present
    // member takes over on every machine
    {
        if (!c.net->JoinLobby(lobby))
            return Step("owner", false, "the third user could not ask to join");
        if (!PumpUntil([&] { return c.Take(ZP_NM_LOBBY_ENTER_ACK, [&](const uint8_t* m) {
                return LoadU64LE(m + 12) == lobby;
            }); }))
            return Step("owner", false, "the third user did not enter");
        a.net->LeaveLobby(lobby);
        uint64_t ownerB = 0;
        uint64_t ownerC = 0;
        // Both remaining members are asked, since each keeps its own view of the lobby. The second
        // user entered before the third and so must be the owner.
        if (!PumpUntil([&] {
                b.net->GetLobbyOwner(ownerB, lobby);
                c.net->GetLobbyOwner(ownerC, lobby);
                return ownerB == b.id && ownerC == b.id && b.net->GetNumLobbyMembers(lobby) == 2;
            }))
            return Step("owner", false, "the lobby was not handed to the longest-present member");
        // The new owner may change the lobby's data.
        if (!b.net->SetLobbyData(lobby, "map", "marsh"))
            return Step("owner", false, "the new owner cannot set lobby data");
        std::string changed;
        // "marsh" differs from the earlier "vale", so a stale copy cannot pass for the new owner's
        // change.
        if (!PumpUntil([&] {
                c.net->GetLobbyData(changed, lobby, "map");
                return changed == "marsh";
            }))
            return Step("owner", false, "the new owner's data did not reach the member");
        Step("owner", true, "");
    }

    // leave
    {
        c.net->LeaveLobby(lobby);
        bool left = false;
        if (!PumpUntil([&] {
                // The inbox may still hold updates about other members or this one's entry, so
                // both the id and the 0 at byte 28 must match.
                left = left || b.Take(ZP_NM_LOBBY_MEMBER_UPDATED, [&](const uint8_t* m) {
                           return LoadU64LE(m + 20) == c.id && m[28] == 0;
                       });
                return left && b.net->GetNumLobbyMembers(lobby) == 1;
            }))
            return Step("leave", false, "the owner did not see the member leave");
        b.net->LeaveLobby(lobby);
        // No pump follows the last LeaveLobby, so the call itself has to drop the local record.
        if (!b.net->GetLobbies().empty() || !c.net->GetLobbies().empty())
            return Step("leave", false, "a lobby record stayed");
        Step("leave", true, "");
    }
    return true;
}

} // namespace

// The hub and the users live only for this call and are torn down on return, after a failure too.
bool RunNetSelfTest(const NetSelfTestOptions& options, const NetSelfTestReport& report)
{
    SelfTest test(options, report);
    return test.Run();
}
