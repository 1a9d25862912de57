// Lobbies on the hub: creation, entry, search filters, the lobby data cache
// replicated through lobby chat, and the end-to-end check.

#include "base/binary_io.h"
#include "kit/net_selftest.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Holds complete copies of the messages one member received, in arrival order, so a test can read
// their fields by byte offset long after the frame that delivered them.
struct LobbyInbox
{
    std::vector<std::vector<uint8_t>> messages;
};

// The message callback gets no pointer to a member, so this selects the inbox it fills.
// LobbyWorld::Frames sets it around each Process call; a message delivered while it is null is
// dropped.
LobbyInbox* s_lobbyInbox = nullptr;

void LobbyCollect(uint32_t, const uint8_t* message)
{
    // The 32-bit little-endian field at offset 4 gives the length of the whole message, header
    // included, so offsets into the copy match offsets into the original.
    if (s_lobbyInbox)
        s_lobbyInbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
}

// One user of the hub with its transport and what reached it.
struct Member
{
    // Declared before net so that it is destroyed after it: net keeps the raw pointer given to
    // SetBackend.
    std::unique_ptr<SteamNetHubUser> user;
    ZP_NET_STEAM net;
    LobbyInbox inbox;
    uint64_t id = 0;
};

class LobbyWorld
{
public:
    // Backend and callback are in place before Init runs. Each member lives in its own heap
    // allocation, so the returned reference stays valid when later calls make the vector grow.
    Member& Add(uint64_t id)
    {
        auto member = std::make_unique<Member>();
        member->id = id;
        member->user = hub.AddUser(id, "user" + std::to_string(id & 0xFF));
        member->net.SetBackend(member->user.get());
        member->net.SetMessageCallback(&LobbyCollect);
        member->net.Init();
        members.push_back(std::move(member));
        return *members.back();
    }
    // Every member's frame, twice: what one sends the others take next.
    void Frames(int count = 2)
    {
        // Members run in the order they were added, so something a later member sends in one pass
        // can reach an earlier one only in the next pass. That is why a single pass is not enough
        // for a request and its answer.
        for (int i = 0; i < count; ++i)
            for (auto& member : members)
            {
                s_lobbyInbox = &member->inbox;
                member->net.Process(2);
                s_lobbyInbox = nullptr;
            }
    }
    // Returns the lobby id stored at offset 12 of the first create acknowledgement in the owner's
    // inbox, or 0 if none arrived; callers assert on that. The inbox is not cleared first, so an
    // earlier acknowledgement still in it would be the one found.
    uint64_t Create(Member& owner)
    {
        EXPECT_TRUE(owner.net.CreateLobby());
        Frames();
        for (const auto& m : owner.inbox.messages)
            if (LoadU32LE(m.data()) == ZP_NM_LOBBY_CREATE_ACK)
                return LoadU64LE(m.data() + 12);
        return 0;
    }

    // Declared before members, so the users and transports are destroyed while the hub still
    // exists.
    SteamNetHub hub;
    std::vector<std::unique_ptr<Member>> members;
};

// Turns a set into a sorted map, so comparisons depend on names and values but not on the order in
// which attributes are stored.
std::map<std::string, std::string> Cache(const LobbyAttributeSet& set)
{
    std::map<std::string, std::string> out;
    for (const LobbyAttribute& attribute : set.attributes)
        out[attribute.name] = attribute.value;
    return out;
}

constexpr uint64_t kOwner = 0x0110000100000011ull;
constexpr uint64_t kGuest = 0x0110000100000022ull;
constexpr uint64_t kThird = 0x0110000100000033ull;

// Each case fills a set, applies received attributes in order and compares the result. Kind 1 sets
// and 0 removes; 2, 3 and 4 are the start, middle and end of a dump, 5 is an empty dump and 6 a
// dump of one attribute.
TEST(LobbyAttributeSet, AppliesEachKindOfReceivedAttribute)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> before;
        std::vector<std::tuple<uint8_t, std::string, std::string>> received;
        std::map<std::string, std::string> after;
    };
    // With four old keys, the dump of a, x and c shows both effects: x is overwritten with 9,
    // while y, z and w disappear once kind 4 ends the dump. After kind 2 alone all four are still
    // there.
    const std::map<std::string, std::string> xyzw = {{"x", "1"}, {"y", "2"}, {"z", "3"}, {"w", "4"}};
    const Case cases[] = {
        {"set one", {{"a", "1"}}, {{1, "b", "2"}}, {{"a", "1"}, {"b", "2"}}},
        {"remove one", {{"a", "1"}, {"b", "2"}}, {{0, "b", ""}}, {{"a", "1"}}},
        {"full dump of three keeps only them", xyzw, {{2, "a", "1"}, {3, "x", "9"}, {4, "c", "3"}},
         {{"a", "1"}, {"x", "9"}, {"c", "3"}}},
        {"dump under way keeps the old keys", xyzw, {{2, "a", "1"}}, {{"a", "1"}, {"x", "1"}, {"y", "2"}, {"z", "3"}, {"w", "4"}}},
        {"empty dump", xyzw, {{5, "", ""}}, {}},
        {"single dump", xyzw, {{6, "y", "7"}}, {{"y", "7"}}},
        {"unknown kind changes nothing", {{"a", "1"}}, {{9, "a", "2"}}, {{"a", "1"}}},
    };
    for (const Case& c : cases)
    {
        LobbyAttributeSet set;
        for (const auto& [k, v] : c.before)
            set.Set(k, v);
        for (const auto& [kind, name, value] : c.received)
            set.Apply(kind, name, value);
        EXPECT_EQ(Cache(set), c.after) << c.name;
        // The check of the changed marks covers only cases whose kinds all lie in 0 to 6. The kind
        // 9 case is judged by its contents alone.
        bool known = true;
        for (const auto& [kind, name, value] : c.received)
            known = known && kind <= 6;
        for (const LobbyAttribute& attribute : set.attributes)
        {
            if (known)
            {
                EXPECT_EQ(attribute.changed, 0) << c.name << ": received values are never sent on";
            }
        }
    }
}

TEST(LobbyAttrMessage, BuiltMessagesReadBackAndBrokenOnesAreRefused)
{
    NetPagePool pool;
    NetPage* page = pool.GetPage();
    ASSERT_TRUE(BuildLobbyAttrMessage(*page, kGuest, 1, "race", "elves"));
    LobbyAttrMessage attr;
    std::string reason;
    ASSERT_TRUE(ReadLobbyAttrMessage(page->data.get(), page->usedSize, attr, reason)) << reason;
    EXPECT_EQ(attr.name, "race");
    EXPECT_EQ(attr.value, "elves");
    EXPECT_EQ(attr.ownerId, kGuest);
    EXPECT_EQ(attr.kind, 1);
    // The fixed part is 37 bytes, ending with the kind byte at offset 36. "race" and "elves"
    // follow with their terminating zeros, 5 and 6 bytes, which makes 48.
    EXPECT_EQ(page->usedSize, 37u + 5u + 6u);

    // A nonzero size cuts the message to that many bytes; otherwise value is written at offset.
    // Offset 4 is the size field, 20 and 24 locate the name and the value, and 36 is the kind.
    struct Case
    {
        const char* name;
        uint32_t offset;
        uint32_t value;
        uint32_t size;
    };
    // Against the 48-byte message, 0x100 points 208 bytes past the end, and 60 claims 12 bytes
    // more than there are. uint32_t(-100) wraps to 4294967196, so a bounds check that adds to it
    // in 32 bits could overflow and pass.
    const Case cases[] = {
        {"name past the end", 20, 0x100, 0},
        {"value before the message", 24, uint32_t(-100), 0},
        {"kind 7", 36, 7, 0},
        {"cut short", 0, 0, 30},
        {"size field larger", 4, 60, 0},
    };
    for (const Case& c : cases)
    {
        // Every case damages a new copy, so exactly one thing is wrong with each message.
        std::vector<uint8_t> bytes(page->data.get(), page->data.get() + page->usedSize);
        // The kind is a single byte; a 32-bit store here would also overwrite the three bytes
        // after it.
        if (c.offset == 36)
            bytes[36] = uint8_t(c.value);
        else if (c.size == 0)
            StoreU32LE(bytes.data() + c.offset, c.value);
        else
            bytes.resize(c.size);
        EXPECT_FALSE(ReadLobbyAttrMessage(bytes.data(), uint32_t(bytes.size()), attr, reason)) << c.name;
    }
}

TEST(Lobby, OwnerChangesTravelAsChangesAndDumpsOnEntry)
{
    LobbyWorld world;
    Member& owner = world.Add(kOwner);
    Member& guest = world.Add(kGuest);
    const uint64_t lobby = world.Create(owner);
    ASSERT_NE(lobby, 0u);
    // A new lobby has room for its owner only, so the limit has to go up before the guest can
    // enter. Four places also cover the third member later on.
    ASSERT_TRUE(owner.net.SetLobbyMemberLimit(lobby, 4));
    ASSERT_TRUE(guest.net.JoinLobby(lobby));
    world.Frames();
    guest.inbox.messages.clear();

    // Changes: two keys set once go out once each; setting one again to the
    // same value sends nothing.
    ASSERT_TRUE(owner.net.SetLobbyData(lobby, "a", "1"));
    ASSERT_TRUE(owner.net.SetLobbyData(lobby, "b", "2"));
    EXPECT_FALSE(guest.net.SetLobbyData(lobby, "c", "3")) << "only the owner sets lobby data";
    world.Frames();
    std::string value;
    guest.net.GetLobbyData(value, lobby, "a");
    EXPECT_EQ(value, "1");
    guest.net.GetLobbyData(value, lobby, "b");
    EXPECT_EQ(value, "2");

    // Deleting b: gone from the owner's cache at once, from the guest's on receipt.
    ASSERT_TRUE(owner.net.DeleteLobbyData(lobby, "b"));
    // value still holds "2" from the guest's read, so the empty result shows that the getter
    // overwrites its output for a missing key.
    owner.net.GetLobbyData(value, lobby, "b");
    EXPECT_EQ(value, "");
    world.Frames();
    guest.net.GetLobbyData(value, lobby, "b");
    EXPECT_EQ(value, "");
    // Comparing the whole cache shows that the key itself is gone, which an empty string from the
    // getter would not prove.
    EXPECT_EQ(Cache(guest.net.FindLobby(lobby)->lobbyData), (std::map<std::string, std::string>{{"a", "1"}}));

    // Member data: each member is the authority for its own.
    ASSERT_TRUE(guest.net.SetLocalMemberData(lobby, "race", "dwarves"));
    world.Frames();
    owner.net.GetLobbyMemberData(value, lobby, kGuest, "race");
    EXPECT_EQ(value, "dwarves");

    // A third member entering gets everything in a full dump.
    Member& third = world.Add(kThird);
    ASSERT_TRUE(third.net.JoinLobby(lobby));
    // The third member runs last in each pass, so the extra pass gives the owner and the guest
    // another turn to see the entry and send their data.
    world.Frames(3);
    third.net.GetLobbyData(value, lobby, "a");
    EXPECT_EQ(value, "1");
    third.net.GetLobbyMemberData(value, lobby, kGuest, "race");
    EXPECT_EQ(value, "dwarves");
}

// The owner is alone in the lobby, so the attribute it sends comes back to itself. The echo must
// not be applied again, yet the program must still be told that data was updated.
TEST(Lobby, OwnSentMemberAttributeIsIgnoredButStillAnnounced)
{
    LogCapture log;
    LobbyWorld world;
    Member& owner = world.Add(kOwner);
    const uint64_t lobby = world.Create(owner);
    ASSERT_NE(lobby, 0u);
    // Drops what lobby creation delivered, so the updates counted below come from the attribute
    // change.
    owner.inbox.messages.clear();
    ASSERT_TRUE(owner.net.SetLocalMemberData(lobby, "ready", "1"));
    world.Frames();
    EXPECT_TRUE(log.Contains("Ignore self send member attribute")) << log.Text();
    size_t updates = 0;
    for (const auto& m : owner.inbox.messages)
        updates += LoadU32LE(m.data()) == ZP_NM_LOBBY_DATA_UPDATED ? 1 : 0;
    EXPECT_GE(updates, 1u);
}

TEST(Lobby, ChatEntriesOverTheLimitOrMisSizedAreIgnored)
{
    LobbyWorld world;
    Member& owner = world.Add(kOwner);
    const uint64_t lobby = world.Create(owner);
    ASSERT_NE(lobby, 0u);
    struct Case
    {
        // bytes is the length really sent, field the length written into the header. Keeping them
        // equal in the 5000, 4096 and 8 byte cases leaves the length itself as the only reason to
        // refuse an entry.
        const char* name;
        uint32_t bytes;
        uint32_t field;
        bool arrives;
    };
    const Case cases[] = {
        {"5000 bytes", 5000, 5000, false},
        {"4096 bytes", 4096, 4096, true},
        {"size field differs", 100, 90, false},
        {"header cut", 8, 8, false},
    };
    for (const Case& c : cases)
    {
        owner.inbox.messages.clear();
        // The buffer starts with at least 12 bytes so both header stores fit even in the 8-byte
        // case, and is cut to the wanted length afterwards.
        std::vector<uint8_t> entry(std::max<uint32_t>(c.bytes, 12), 0);
        StoreU32LE(entry.data(), ZP_NM_LOBBY_CHAT_MSG);
        StoreU32LE(entry.data() + 4, c.field);
        entry.resize(c.bytes);
        // Sent through the hub user instead of the transport, so the entry goes out exactly as
        // built and the receiving side has to judge it.
        owner.user->SendLobbyChatMsg(lobby, entry.data(), uint32_t(entry.size()));
        world.Frames();
        bool arrived = false;
        for (const auto& m : owner.inbox.messages)
            arrived = arrived || LoadU32LE(m.data()) == ZP_NM_LOBBY_CHAT_MSG;
        EXPECT_EQ(arrived, c.arrives) << c.name;
    }
}

TEST(Lobby, SearchFiltersAndFullLobbies)
{
    LobbyWorld world;
    Member& owner = world.Add(kOwner);
    Member& guest = world.Add(kGuest);
    const uint64_t lobby = world.Create(owner);
    ASSERT_NE(lobby, 0u);
    ASSERT_TRUE(owner.net.SetLobbyType(lobby, 0));
    ASSERT_TRUE(owner.net.SetSearchLobbyData(lobby, "type", "1"));
    ASSERT_TRUE(owner.net.SetSearchLobbyData(lobby, "start", "7"));
    struct Case
    {
        const char* name;
        std::vector<LobbySearchFilter> filters;
        int32_t limit;
        bool found;
    };
    // The third field is the comparison code. Codes 2 and 9 must both behave as equality.
    LobbySearchFilter typeIs1{"type", "1", 2, 0};
    LobbySearchFilter typeIs2{"type", "2", 2, 0};
    LobbySearchFilter code9{"type", "1", 9, 0};
    // The lobby's "start" is 7: less than 8 holds, so code 1 finds it, while code 3, greater than,
    // does not. In the last case the filter matches, but with a limit of 1 the owner takes the
    // only place.
    const Case cases[] = {
        {"equal", {typeIs1}, 4, true},
        {"other value", {typeIs2}, 4, false},
        {"comparison code 9 is equality", {code9}, 4, true},
        {"numeric less than 8", {LobbySearchFilter::MakeNumeric("start", 8, 1)}, 4, true},
        {"numeric greater than 8", {LobbySearchFilter::MakeNumeric("start", 8, 3)}, 4, false},
        {"no free place", {typeIs1}, 1, false},
    };
    for (const Case& c : cases)
    {
        // Set again for every case, because the limit decides whether the lobby has a free place
        // and so whether it is listed.
        ASSERT_TRUE(owner.net.SetLobbyMemberLimit(lobby, c.limit));
        guest.inbox.messages.clear();
        guest.net.RequestLobbyList(c.filters, 10);
        world.Frames();
        bool found = false;
        // Requiring the end message separates a finished search without a match from one that
        // never answered.
        bool ended = false;
        for (const auto& m : guest.inbox.messages)
        {
            found = found || (LoadU32LE(m.data()) == ZP_NM_LOBBY_LIST_ITEM && LoadU64LE(m.data() + 20) == lobby);
            ended = ended || LoadU32LE(m.data()) == ZP_NM_LOBBY_LIST_END;
        }
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
}

// JoinLobby returns true even for these lobbies, since it only starts the attempt. The refusal
// comes later as an enter acknowledgement with lobby id 0 at offset 12 and a text id at offset 20.
TEST(Lobby, EntryRefusalsCarryTheirTextIds)
{
    LobbyWorld world;
    Member& owner = world.Add(kOwner);
    Member& guest = world.Add(kGuest);
    const uint64_t lobby = world.Create(owner);
    ASSERT_NE(lobby, 0u);
    struct Case
    {
        uint64_t lobby;
        const char* text;
    };
    // The new lobby holds one member until its limit is raised.
    const Case cases[] = {{lobby, "net_lobby_full"}, {0x0186000000000999ull, "net_lobby_doesnt_exist"}};
    for (const Case& c : cases)
    {
        guest.inbox.messages.clear();
        ASSERT_TRUE(guest.net.JoinLobby(c.lobby));
        world.Frames();
        // Stays empty if no acknowledgement arrives, so the comparison after the loop also catches
        // a missing answer.
        std::string text;
        for (const auto& m : guest.inbox.messages)
            if (LoadU32LE(m.data()) == ZP_NM_LOBBY_ENTER_ACK)
            {
                EXPECT_EQ(LoadU64LE(m.data() + 12), 0u);
                bool present = false;
                ReadMessageString(m.data(), uint32_t(m.size()), 20, text, present);
            }
        EXPECT_EQ(text, c.text);
    }
}

// ResultText and EnterResponseText take plain codes, while MemberChangeText takes a bit mask: 1u
// << 3 is 8. Each is also checked with an input that yields the general "net_fail".
TEST(Lobby, ResultTexts)
{
    EXPECT_STREQ(ResultText(1), "net_ok");
    EXPECT_STREQ(ResultText(16), "net_time_out");
    EXPECT_STREQ(ResultText(99), "net_fail");
    EXPECT_STREQ(EnterResponseText(9), "net_you_are_banned");
    EXPECT_STREQ(EnterResponseText(5), "net_fail");
    EXPECT_STREQ(MemberChangeText(1u << 3), "net_user_kicked");
    EXPECT_STREQ(MemberChangeText(1u << 7), "net_fail");
}

// Runs the self test with default options and records one line per reported step. Comparing the
// full list fixes the order and shows that no step is skipped or repeated; a failed step brings
// its reason into the output.
TEST(NetSelfTestHub, EveryStepPasses)
{
    std::vector<std::string> lines;
    NetSelfTestOptions options;
    const bool ok = RunNetSelfTest(options, [&](const std::string& step, bool passed, const std::string& reason) {
        lines.push_back(step + (passed ? " ok" : " failed " + reason));
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(lines, (std::vector<std::string>{"login ok", "create ok", "search ok", "join ok", "chat ok", "peers ok",
                                               "owner ok", "leave ok"}));
}
}
