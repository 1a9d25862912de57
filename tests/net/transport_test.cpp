// The transport's numbering, ordering, acknowledgements and resend, its
// message pages, queues, names, strings and chat texts.

#include "base/binary_io.h"
#include "net/zp_net_message.h"
#include "net/zp_net_page_pool.h"
#include "net/zp_net_steam.h"
#include "platform/steam/steam_net_hub.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Both ids have a high word that is not zero, so they pass the rule that IsValidNetId is tested
// for below. The type 9000 has no name or notice meaning in these tests, and the size table
// further down lets it carry up to 64 KiB.
constexpr uint64_t kMe = 0x0110000100000101ull;
constexpr uint64_t kPeer = 0x0110000100000202ull;
constexpr uint32_t kTestType = 9000;

// The transport takes a plain function as its callback, so the recorder finds its list through
// this pointer. Pair sets it and clears it again, which means that only one Pair may be alive at a
// time: a second one would take over the recording.
std::vector<uint32_t>* s_seen = nullptr;

void RecordSequence(uint32_t type, const uint8_t* message)
{
    // Test messages are recorded by the sequence at offset 8, and other types as 100000 plus the
    // type. Type 10012 thus shows up as 110012, which cannot be mistaken for one of the small
    // sequences used here.
    if (s_seen)
        s_seen->push_back(type == kTestType ? LoadU32LE(message + 8) : 100000 + type);
}

// Builds a zeroed message with its header in little-endian words: type at 0, size at 4, sequence
// at 8. The buffer has at least 12 bytes while these are written and is cut to the asked size
// afterwards, so Packet(1, 8) keeps type and size but loses its sequence.
std::vector<uint8_t> Packet(uint32_t sequence, uint32_t size = 16, uint32_t type = kTestType)
{
    std::vector<uint8_t> bytes(std::max<uint32_t>(size, 12), 0);
    StoreU32LE(bytes.data(), type);
    StoreU32LE(bytes.data() + 4, size);
    StoreU32LE(bytes.data() + 8, sequence);
    bytes.resize(size);
    return bytes;
}

// One transport on the hub with the peer it talks to.
struct Pair
{
    // The order of these members matters, because they are destroyed in reverse. The transport
    // holds a raw pointer to its user, so it has to go before that user, and the users go before
    // the hub that made them.
    SteamNetHub hub;
    std::unique_ptr<SteamNetHubUser> me = hub.AddUser(kMe, "me");
    std::unique_ptr<SteamNetHubUser> peer = hub.AddUser(kPeer, "peer");
    ZP_NET_STEAM net;
    std::vector<uint32_t> seen;

    Pair()
    {
        // The back end must be in place before Init: a transport initialised without one reports
        // that nobody is logged on, as the last tests show.
        net.SetBackend(me.get());
        net.Init();
        net.SetMessageCallback(&RecordSequence);
        s_seen = &seen;
    }
    ~Pair() { s_seen = nullptr; }
    // Hands the bytes straight to the transport as if they came from kPeer, without passing
    // through the hub. What the peer finds waiting on the hub is therefore only what this
    // transport sent itself.
    bool Receive(const std::vector<uint8_t>& packet)
    {
        return net.ReceivePacket(kPeer, packet.data(), uint32_t(packet.size()));
    }
    // The acknowledgements that reached the peer, as their acknowledged
    // sequences.
    std::vector<uint32_t> AcksAtPeer()
    {
        // Empties the peer's incoming packets, dropping those that are not acknowledgements, so a
        // second call sees only what was sent since. Offset 12 holds the sequence being
        // acknowledged, while offset 8 holds the acknowledgement's own number.
        std::vector<uint32_t> acks;
        uint32_t size = 0;
        while (peer->IsP2PPacketAvailable(size))
        {
            std::vector<uint8_t> bytes(size);
            uint32_t read = 0;
            uint64_t from = 0;
            peer->ReadP2PPacket(bytes.data(), size, read, from);
            if (LoadU32LE(bytes.data()) == ZP_NM_ACKNOWLEDGEMENT)
                acks.push_back(LoadU32LE(bytes.data() + 12));
        }
        return acks;
    }
    std::vector<uint32_t> Unacknowledged()
    {
        // Walks the queue by byte offset, since its records vary in length, and reads each
        // sequence from the stored message. A peer without a record gives an empty list, the same
        // as a peer with nothing outstanding.
        std::vector<uint32_t> out;
        NetPeer* record = net.FindPeerIfAny(kPeer);
        if (record)
            for (uint32_t at = 0; at < record->unacknowledged.GetUsedBytes(); at = record->unacknowledged.NextRecord(at))
                out.push_back(LoadU32LE(record->unacknowledged.MessageAt(at) + 8));
        return out;
    }
};

TEST(NetReceive, OrdersOfArrivalDeliverEachMessageOnceInTurn)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> arrivals;
        std::vector<uint32_t> delivered;
        uint32_t earlyLeft;
    };
    // In the first case 5 comes before any number 1 and is dropped. After 1, 2 and 3 the second 5
    // is kept as early, and the arrival of 4 delivers 4 and then 5. In the last case 1 never
    // comes, so nothing is delivered and nothing is kept either.
    const Case cases[] = {
        {"first packet 5 is dropped, 5 before 4 waits", {5, 1, 2, 3, 5, 4}, {1, 2, 3, 4, 5}, 0},
        {"resend 1..10 after 1..7", {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
        {"reverse order after 1", {1, 4, 3, 2}, {1, 2, 3, 4}, 0},
        {"twice the same early number", {1, 3, 3, 2}, {1, 2, 3}, 0},
        {"a gap stays waiting", {1, 3, 4}, {1}, 2},
        {"nothing before number 1", {2, 3, 4}, {}, 0},
    };
    for (const Case& c : cases)
    {
        Pair pair;
        // Receive also answers true for old, repeated and dropped numbers. False is kept for
        // packets that are refused as malformed or not allowed.
        for (uint32_t sequence : c.arrivals)
            EXPECT_TRUE(pair.Receive(Packet(sequence))) << c.name;
        EXPECT_EQ(pair.seen, c.delivered) << c.name;
        NetPeer* peer = pair.net.FindPeerIfAny(kPeer);
        ASSERT_NE(peer, nullptr) << c.name;
        EXPECT_EQ(peer->early.GetCount(), c.earlyLeft) << c.name;
    }
}

TEST(NetReceive, LogsOutOfOrderAndOldMessages)
{
    LogCapture log;
    Pair pair;
    // 3 is out of order while 2 is missing, the first 2 fills the gap and releases 3, and the
    // second 2 is then old. Each log line is therefore expected exactly once.
    for (uint32_t sequence : {1u, 3u, 2u, 2u})
        pair.Receive(Packet(sequence));
    EXPECT_EQ(log.Count("out of order message"), 1u) << log.Text();
    EXPECT_EQ(log.Count("old message"), 1u) << log.Text();
}

// The callback's view of who sent each message: "sequence@sender".
const ZP_NET_STEAM* s_senderNet = nullptr;
std::vector<std::string>* s_senders = nullptr;

void RecordSender(uint32_t type, const uint8_t* message)
{
    if (s_senders && s_senderNet)
        s_senders->push_back((type == kTestType ? std::to_string(LoadU32LE(message + 8)) : "notice") + "@" +
                             std::to_string(s_senderNet->GetMessageSource().user));
}

TEST(NetReceive, TheCallbackLearnsWhichPeerEachMessageCameFrom)
{
    constexpr uint64_t kOther = 0x0110000100000303ull;
    Pair pair;
    std::vector<std::string> senders;
    s_senderNet = &pair.net;
    s_senders = &senders;
    // This replaces the recorder that Pair installed, so pair.seen stays empty in this test.
    pair.net.SetMessageCallback(&RecordSender);
    const std::string peer = std::to_string(kPeer), other = std::to_string(kOther);
    // The peer's 2 waits for its 1, which comes after the other's 1: the
    // queued message still names its own sender.
    pair.Receive(Packet(1));
    // Number 3 waits in the early queue until the packet with 2 arrives, and a packet from the
    // other peer comes in between. Numbering is kept for each peer, so the other's 1 is in turn
    // although this peer is already past it.
    pair.Receive(Packet(3));
    std::vector<uint8_t> fromOther = Packet(1);
    pair.net.ReceivePacket(kOther, fromOther.data(), uint32_t(fromOther.size()));
    pair.Receive(Packet(2));
    // A notice the transport makes itself names nobody.
    pair.net.ImitateDisconnect(kPeer, false, true);
    EXPECT_EQ(senders, (std::vector<std::string>{"1@" + peer, "1@" + other, "2@" + peer, "3@" + peer, "notice@0"}));
    // The source is set only around a delivery. Once the callbacks are done it is back to 0 and
    // names no earlier sender.
    EXPECT_EQ(pair.net.GetMessageSource().user, 0u);
    s_senders = nullptr;
    s_senderNet = nullptr;
}

TEST(NetReceive, ShortOrMisSizedPacketsAreRefusedAndTakeNoNumber)
{
    struct Case
    {
        std::vector<uint8_t> packet;
        const char* name;
    };
    std::vector<uint8_t> longer = Packet(1, 20);
    longer.resize(24); // 24 bytes read, size field 20
    // The sequence ends at byte 12, so packets of 8 or 11 bytes cannot hold a whole header. The
    // last two cases have a full header, but their size field disagrees with the bytes read, once
    // below and once above.
    const Case cases[] = {
        {Packet(1, 8), "8 bytes"},
        {Packet(1, 11), "11 bytes"},
        {std::vector<uint8_t>(), "empty"},
        {longer, "size field below the bytes read"},
        {[] { auto p = Packet(1, 16); StoreU32LE(p.data() + 4, 4000); return p; }(), "size field above the bytes read"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Pair pair;
        EXPECT_FALSE(pair.Receive(c.packet)) << c.name;
        EXPECT_TRUE(log.Contains("refused message")) << c.name;
        // The refused packet took no number: 1 is still the next one.
        EXPECT_TRUE(pair.Receive(Packet(1)));
        EXPECT_EQ(pair.seen, std::vector<uint32_t>{1}) << c.name;
    }
}

TEST(NetReceive, MessagesLargerThanTheirTypeOrOfNoPeerAreRefusedAndTakeNoNumber)
{
    struct Case
    {
        uint32_t type, size;
        bool taken;
    };
    // Most limits are tried as a pair, the largest size taken and one byte more. A limit belongs
    // to the type and not to the transport as a whole: 2 MiB passes for type 126, while type 10012
    // stops at 1 MiB.
    const Case cases[] = {
        {ZP_NM_ACKNOWLEDGEMENT, 16, true},
        {ZP_NM_ACKNOWLEDGEMENT, 17, false},
        {10015, 56, true}, // GMMRV_NM_MISSION_NEXT_TURN
        {10015, 57, false},
        {9989, 36, true}, // GMMRV_NM_CLOCK_SYNC
        {9989, 4096, false},
        {10012, 1u << 20, true}, // GMMRV_NM_OBJECTS_SYNC: one message page
        {10012, (1u << 20) + 1, false},
        {126, 2u << 20, true}, // ZP_NM_GAME_STATE: a whole saved game
        {kTestType, 64u << 10, true},
        {kTestType, (64u << 10) + 1, false},
        // The transport's own notices never come from a peer.
        {ZP_NM_PEER_LOST, 20, false},
        {ZP_NM_LOBBY_MEMBER_UPDATED, 29, false},
    };
    for (const Case& c : cases)
        for (const bool early : {false, true})
        {
            LogCapture log;
            Pair pair;
            if (early)
            {
                ASSERT_TRUE(pair.Receive(Packet(1)));
            }
            const uint32_t sequence = early ? 3 : 1;
            EXPECT_EQ(pair.Receive(Packet(sequence, c.size, c.type)), c.taken) << c.type << " " << c.size;
            EXPECT_EQ(log.Contains("refused message " + std::to_string(c.type)), !c.taken) << log.Text();
            NetPeer* peer = pair.net.FindPeerIfAny(kPeer);
            if (early)
            {
                ASSERT_NE(peer, nullptr);
                EXPECT_EQ(peer->early.GetCount(), c.taken ? 1u : 0u) << c.type << " " << c.size;
                // The checks below are for the run in turn, where the message itself was number 1.
                // In the early run number 1 has already been used up.
                continue;
            }
            // A refused one took no number: the next number 1 is delivered.
            EXPECT_EQ(peer ? peer->lastDelivered : 0u, c.taken ? 1u : 0u) << c.type << " " << c.size;
            if (!c.taken)
            {
                EXPECT_TRUE(pair.Receive(Packet(1)));
                EXPECT_EQ(pair.seen, std::vector<uint32_t>{1}) << c.type << " " << c.size;
            }
        }
}

TEST(NetReceive, TheEarlyQueueStaysWithinItsBoundsAndHonestOrderStillWorks)
{
    struct Case
    {
        const char* name;
        uint32_t first;     // the first sequence of the flood
        uint32_t count;     // messages of the flood, one sequence apart
        uint32_t size;      // bytes of each
        uint32_t type;
        uint32_t kept;      // what the early queue holds after it
    };
    constexpr uint32_t kPage = 1u << 20;
    // Number 1 is delivered first, so the highest number that may wait is 1 + NET_EARLY_MAX_AHEAD
    // and the next one is dropped. In the last case each record takes the message and 4 bytes
    // more, so the byte limit holds NET_EARLY_MAX_BYTES / (kPage + 4) whole records, rounded down.
    const Case cases[] = {
        {"too far ahead", 2 + NET_EARLY_MAX_AHEAD, 50, 16, kTestType, 0},
        {"the last number that may wait", 1 + NET_EARLY_MAX_AHEAD, 1, 16, kTestType, 1},
        {"more messages than may wait", 3, NET_EARLY_MAX_MESSAGES + 200, 16, kTestType, NET_EARLY_MAX_MESSAGES},
        {"more bytes than may wait", 3, 40, kPage, 10012, NET_EARLY_MAX_BYTES / (kPage + 4)},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Pair pair;
        ASSERT_TRUE(pair.Receive(Packet(1)));
        for (uint32_t i = 0; i < c.count; ++i)
            pair.Receive(Packet(c.first + i, c.size, c.type));
        NetPeer* peer = pair.net.FindPeerIfAny(kPeer);
        ASSERT_NE(peer, nullptr) << c.name;
        EXPECT_EQ(peer->early.GetCount(), c.kept) << c.name;
        EXPECT_LE(peer->early.GetUsedBytes(), NET_EARLY_MAX_BYTES) << c.name;
        // Said once for the peer, however many were dropped.
        EXPECT_EQ(log.Count("dropped message"), c.kept < c.count ? 1u : 0u) << c.name;
        // The late one arrives: it and the run that waited behind it are
        // delivered in order, nothing twice.
        pair.seen.clear();
        EXPECT_TRUE(pair.Receive(Packet(2)));
        std::vector<uint32_t> want = {2};
        // Only a flood that starts at 3 joins up with the late number 2. The others start far
        // ahead, so the gap remains and what they left in the queue keeps waiting.
        if (c.first == 3)
            for (uint32_t i = 0; i < c.kept; ++i)
                want.push_back(c.type == kTestType ? 3 + i : 100000 + c.type);
        EXPECT_EQ(pair.seen, want) << c.name;
        EXPECT_EQ(peer->early.GetCount(), c.first == 3 ? 0u : c.kept) << c.name;
    }
}

TEST(NetAcknowledgement, SentAfterSixteenMessagesOrMoreThan4096Bytes)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> sizes; // one message each, numbered from 1
        std::vector<uint32_t> acks;
    };
    // Sixteen messages of 16 bytes are only 256 bytes, so there the count triggers the
    // acknowledgement. By size, 2048 + 2048 is exactly 4096 and sends nothing, while one byte more
    // acknowledges 2. The 32 messages give 16 and 32, which shows that counting starts again after
    // each acknowledgement.
    const Case cases[] = {
        {"16 small messages", std::vector<uint32_t>(16, 16), {16}},
        {"15 small messages", std::vector<uint32_t>(15, 16), {}},
        {"one of 4097 bytes", {4097}, {1}},
        {"4096 bytes in all", {2048, 2048}, {}},
        {"4097 bytes in all", {2048, 2049}, {2}},
        {"32 small messages", std::vector<uint32_t>(32, 16), {16, 32}},
    };
    for (const Case& c : cases)
    {
        Pair pair;
        uint32_t sequence = 0;
        for (uint32_t size : c.sizes)
            pair.Receive(Packet(++sequence, size));
        EXPECT_EQ(pair.AcksAtPeer(), c.acks) << c.name;
    }
}

TEST(NetAcknowledgement, RemovesAcknowledgedMessagesFromTheHeadOnly)
{
    struct Case
    {
        const char* name;
        uint32_t sent;
        std::vector<uint32_t> acks;
        std::vector<uint32_t> left;
    };
    // An acknowledgement covers every number up to its own, so 12 of 15 leaves 13, 14 and 15. A
    // later acknowledgement of 3 lies below the head, now 13, and removes nothing more.
    const Case cases[] = {
        {"ack 12 of 15", 15, {12}, {13, 14, 15}},
        {"ack of everything", 5, {5}, {}},
        {"older ack after a newer one", 15, {12, 3}, {13, 14, 15}},
        {"ack 0 removes nothing", 3, {0}, {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        Pair pair;
        for (uint32_t i = 0; i < c.sent; ++i)
        {
            // The zero is only a placeholder: SendMessage writes the next sequence for this peer
            // into the message, so these go out as 1, 2, 3 and so on.
            std::vector<uint8_t> message = Packet(0);
            ASSERT_TRUE(pair.net.SendMessage(kPeer, message.data()));
        }
        uint32_t sequence = 0;
        for (uint32_t acknowledged : c.acks)
        {
            // Acknowledgements take numbers in the peer's own sequence like other messages, so
            // they count up from 1 here. With a fixed number the second one would be discarded as
            // old before its content was used.
            std::vector<uint8_t> ack = Packet(++sequence, NM_ACKNOWLEDGEMENT_SIZE, ZP_NM_ACKNOWLEDGEMENT);
            StoreU32LE(ack.data() + 12, acknowledged);
            pair.Receive(ack);
        }
        EXPECT_EQ(pair.Unacknowledged(), c.left) << c.name;
        // Acknowledgements never reach the game.
        EXPECT_TRUE(pair.seen.empty()) << c.name;
    }
}

TEST(NetSend, ImitatedDisconnectNumbersAndKeepsWhatItRefuses)
{
    LogCapture log;
    Pair pair;
    std::vector<uint8_t> message = Packet(0);
    EXPECT_TRUE(pair.net.SendMessage(kPeer, message.data()));
    pair.net.ImitateDisconnect(kPeer, true, false);
    // The send fails, yet the message still gets number 2 and is stored for a resend. Without that
    // the receiver would be left with a gap it could never fill.
    EXPECT_FALSE(pair.net.SendMessage(kPeer, message.data()));
    EXPECT_EQ(LoadU32LE(message.data() + 8), 2u);
    EXPECT_TRUE(log.Contains("error send imitation"));
    pair.net.ResendPending(kPeer); // suppressed while the flag is set
    std::vector<uint32_t> arrived;
    uint32_t size = 0;
    auto drain = [&] {
        arrived.clear();
        while (pair.peer->IsP2PPacketAvailable(size))
        {
            std::vector<uint8_t> bytes(size);
            uint32_t read = 0;
            uint64_t from = 0;
            pair.peer->ReadP2PPacket(bytes.data(), size, read, from);
            arrived.push_back(LoadU32LE(bytes.data() + 8));
        }
    };
    drain();
    // Only the first message reached the hub, which proves that neither the refused send nor the
    // suppressed resend put anything on the link.
    EXPECT_EQ(arrived, std::vector<uint32_t>{1});
    pair.net.ImitateDisconnect(kPeer, false, false);
    pair.net.ResendPending(kPeer);
    drain();
    // Nothing was acknowledged in the meantime, so the resend repeats 1 along with the refused 2.
    // It is the receiver that discards such repeats.
    EXPECT_EQ(arrived, (std::vector<uint32_t>{1, 2}));
}

TEST(NetSend, ImitatedDisconnectWithReportRaisesPeerLost)
{
    Pair pair;
    // The notice reaches the callback inside this call, with no processing step in between and no
    // earlier traffic with the peer.
    pair.net.ImitateDisconnect(kPeer, false, true);
    EXPECT_EQ(pair.seen, std::vector<uint32_t>{100000 + ZP_NM_PEER_LOST});
}

TEST(NetMessageQueue, GrowsInSteps256BytesAboveWhatIsNeeded)
{
    struct Case
    {
        std::vector<uint32_t> sizes;
        uint32_t capacity;
    };
    // Each record costs the message size plus 4, and the capacity is the next multiple of 256
    // strictly above the total. A message of 252 needs exactly 256 and so gets 512; 16 and 300
    // need 20 + 304 = 324 and get 512 too.
    const Case cases[] = {
        {{16}, 256},        // 20 needed
        {{252}, 512},       // 256 needed: always more than needed
        {{100, 100}, 256},  // 208 needed
        {{16, 300}, 512},   // 20, then 324
        {{1000}, 1024},     // 1004 needed
    };
    for (const Case& c : cases)
    {
        NetMessageQueue queue;
        uint32_t sequence = 0;
        for (uint32_t size : c.sizes)
            queue.Append(Packet(++sequence, size).data());
        EXPECT_EQ(queue.GetCapacity(), c.capacity) << c.sizes.size();
        EXPECT_EQ(queue.GetCount(), c.sizes.size());
        queue.RemoveHead();
        if (c.sizes.size() > 1)
        {
            // After the head is removed the second message is found at offset 0, so offsets taken
            // before RemoveHead no longer point at the same records.
            EXPECT_EQ(LoadU32LE(queue.MessageAt(0) + 8), 2u);
        }
    }
}

TEST(NetMessageNames, GrowsToTheNextMultipleOf32AboveTheId)
{
    struct Case
    {
        uint32_t id;
        uint32_t length;
    };
    // The table needs id + 1 entries and grows to the multiple of 32 strictly above that. Id 30
    // needs 31 and gets 32, but id 31 needs 32 and already gets 64; 200 needs 201 and gets 224.
    const Case cases[] = {{200, 224}, {30, 32}, {31, 64}, {0, 32}, {63, 96}, {64, 96}};
    for (const Case& c : cases)
    {
        NetMessageNames names;
        EXPECT_TRUE(names.Register(c.id, "X"));
        EXPECT_EQ(names.GetLength(), c.length) << c.id;
        EXPECT_STREQ(names.GetName(c.id), "X");
        // The length itself is the first id outside the table, and asking for it gives null just
        // like an id without a name.
        EXPECT_EQ(names.GetName(c.length), nullptr);
    }
}

TEST(NetMessageNames, TheProgramRegistersTheTransportAndGameNames)
{
    // Nothing is registered in this test; it reads the table that the whole program shares. The
    // ids expected to be null are gaps between registered ones.
    const NetMessageNames& names = NetMessageNames::Global();
    EXPECT_STREQ(names.GetName(97), "ZP_NM_ACKNOWLEDGEMENT");
    EXPECT_STREQ(names.GetName(120), "ZP_NM_LOBBY_CHAT_MSG");
    EXPECT_EQ(names.GetName(98), nullptr);
    EXPECT_EQ(names.GetName(107), nullptr);
    EXPECT_EQ(names.GetName(133), nullptr);
    EXPECT_STREQ(names.GetName(9999), "GMMRV_NM_COMM_CHECK_REQ");
    EXPECT_STREQ(names.GetName(11000), "GMMRV_NM_UNIT_CMD");
    EXPECT_EQ(names.GetName(10004), nullptr);
}

TEST(NetPage, TextsAndWordsThatWouldPassThePageEndAreRefused)
{
    LogCapture log;
    NetPagePool pool;
    NetPage* page = pool.GetPage();
    ASSERT_TRUE(NetPagePool::Begin(*page, 500, 16));
    // Leaves exactly four bytes free, so "abc" with its NUL fits and "abcd" does not. The length
    // starts at 7 to make it visible that a failed call resets it to 0.
    page->usedSize = NET_PAGE_SIZE - 4;
    uint32_t length = 7;
    EXPECT_EQ(NetPagePool::AddString(*page, "abcd", length), -1); // 5 bytes with the NUL
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(NetPagePool::AddZeroWords(*page, 2), -1);
    EXPECT_EQ(page->usedSize, NET_PAGE_SIZE - 4);
    EXPECT_EQ(log.Count("network message too long"), 2u);
    // A text that ends exactly at the page end is accepted, and the result is the offset where it
    // starts. The size field in the message header follows the used size, as checked below.
    EXPECT_EQ(NetPagePool::AddString(*page, "abc", length), int32_t(NET_PAGE_SIZE - 4));
    EXPECT_EQ(page->usedSize, NET_PAGE_SIZE);
    EXPECT_EQ(LoadU32LE(page->data.get() + 4), NET_PAGE_SIZE);
    EXPECT_EQ(NetPagePool::AddZeroWords(*page, 0x40000001u), -1); // count x 4 overflows 32 bits
}

TEST(NetPage, StringsAreSelfRelativeAndReadBack)
{
    NetPagePool pool;
    NetPage* page = pool.GetPage();
    ASSERT_TRUE(NetPagePool::Begin(*page, 500, 24));
    ASSERT_TRUE(NetPagePool::AddStringRef(*page, 12, "first"));
    ASSERT_TRUE(NetPagePool::AddStringRef(*page, 16, ""));
    ASSERT_TRUE(NetPagePool::AddStringRef(*page, 20, "second"));
    // Offsets count from the field that holds them. "first" starts at 24 and takes 6 bytes with
    // its NUL, so "second" starts at 30 and its field at 20 stores 10. The empty text adds no
    // bytes and stores 0, which reads back as successful but not present.
    EXPECT_EQ(LoadU32LE(page->data.get() + 12), 24u - 12u);
    EXPECT_EQ(LoadU32LE(page->data.get() + 16), 0u);
    EXPECT_EQ(LoadU32LE(page->data.get() + 20), 30u - 20u);
    std::string text;
    bool present = false;
    EXPECT_TRUE(ReadMessageString(page->data.get(), page->usedSize, 20, text, present));
    EXPECT_TRUE(present);
    EXPECT_EQ(text, "second");
    EXPECT_TRUE(ReadMessageString(page->data.get(), page->usedSize, 16, text, present));
    EXPECT_FALSE(present);
}

TEST(NetMessageString, OffsetsOutsideTheMessageOrWithoutNulAreRefused)
{
    struct Case
    {
        const char* name;
        int32_t offset;
        bool ok;
    };
    // A 24-byte message: the field at 12, "abc\0" at 16, then "xyzw" without NUL.
    const Case cases[] = {
        {"to the text", 4, true},        {"none", 0, true},          {"before the message", -13, false},
        {"past the end", 12, false},     {"far past", 0x7FFFFFF0, false}, {"to the unterminated tail", 8, false},
        {"into the header", -12, true},
    };
    for (const Case& c : cases)
    {
        uint8_t message[24] = {};
        StoreU32LE(message + 4, 24);
        std::memcpy(message + 16, "abc", 4);
        std::memcpy(message + 20, "xyzw", 4);
        StoreU32LE(message + 12, uint32_t(c.offset));
        std::string text;
        bool present = false;
        EXPECT_EQ(ReadMessageString(message, sizeof message, 12, text, present), c.ok) << c.name;
    }
    // The field is four bytes long and would end at byte 16, so a message of 14 bytes is refused
    // before any offset is read.
    uint8_t tiny[14] = {};
    std::string text;
    bool present = false;
    EXPECT_FALSE(ReadMessageString(tiny, sizeof tiny, 12, text, present)) << "field past the end";
}

const char* TestTranslate(const char* id)
{
    if (std::strcmp(id, "net_joined") == 0)
        return "%1 joined %2";
    if (std::strcmp(id, "net_percent") == 0)
        return "100% sure, %3 and %%1";
    // Null stands for an unknown id. The chat text then falls back to the id itself, as the
    // net_unknown_id case expects.
    return nullptr;
}

std::vector<uint8_t> ChatMessage(const char* text, const char* first, const char* second, uint8_t localised)
{
    NetPagePool pool;
    NetPage* page = pool.GetPage();
    // The fixed part comes first, with the string fields at 28, 32 and 36 and the translation flag
    // at byte 40; the texts are appended behind it. The result is copied out because the page
    // belongs to the local pool.
    NetPagePool::Begin(*page, ZP_NM_LOBBY_CHAT_MSG, NM_CHAT_MSG_MIN_SIZE);
    NetPagePool::AddStringRef(*page, 28, text);
    NetPagePool::AddStringRef(*page, 32, first);
    NetPagePool::AddStringRef(*page, 36, second);
    page->data[40] = localised;
    return std::vector<uint8_t>(page->data.get(), page->data.get() + page->usedSize);
}

TEST(NetChatText, PlainOrTranslatedWithItsTwoParameters)
{
    SetNetTextTranslator(&TestTranslate);
    struct Case
    {
        const char* text;
        const char* first;
        const char* second;
        uint8_t localised;
        const char* want;
    };
    // Without the flag the text is left alone, %1 included. With it only %1 and %2 are replaced,
    // and a missing parameter leaves its mark standing. A doubled percent sign is no escape: in
    // "%%1" the first sign stays and "%1" becomes A.
    const Case cases[] = {
        {"hello %1", "x", "y", 0, "hello %1"},
        {"net_joined", "Ann", "the lobby", 1, "Ann joined the lobby"},
        {"net_joined", "Ann", nullptr, 1, "Ann joined %2"},
        {"net_percent", "A", "B", 1, "100% sure, %3 and %A"},
        {"net_unknown_id", "A", "B", 1, "net_unknown_id"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> message = ChatMessage(c.text, c.first, c.second, c.localised);
        std::string out;
        EXPECT_TRUE(GetChatMessageText(message.data(), uint32_t(message.size()), out)) << c.text;
        EXPECT_EQ(out, c.want) << c.text;
    }
    EXPECT_EQ(FormatTextParams("net_joined", "B", "C"), "B joined C");
    std::vector<uint8_t> broken = ChatMessage("net_joined", "Ann", "x", 1);
    StoreU32LE(broken.data() + 32, 0x1000); // the first parameter points past the end
    std::string out;
    EXPECT_FALSE(GetChatMessageText(broken.data(), uint32_t(broken.size()), out));
    // The translator is shared by the whole program, so it is taken out again to keep later tests
    // from seeing these texts.
    SetNetTextTranslator(nullptr);
}

TEST(NetIds, ValidWhenTheHighWordIsSetOrTheLowWordIsAbove15)
{
    struct Case
    {
        uint64_t id;
        bool valid;
    };
    const Case cases[] = {{0, false}, {1, false}, {15, false}, {16, true}, {0x100000000ull, true}, {0x0110000100000000ull, true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsValidNetId(c.id), c.valid) << c.id;
    EXPECT_EQ(NetIdToText(0x0110000100000001ull), "76561197960265729");
    EXPECT_EQ(TextToInt(""), 0);
    EXPECT_EQ(TextToInt("42"), 42);
}

TEST(NetTransport, SessionStateOfTheLocalUserNeedsNoBackEnd)
{
    Pair pair;
    uint64_t local = 0;
    pair.net.GetLocalId(local);
    EXPECT_EQ(local, kMe);
    pair.net.SetBackend(nullptr);
    // The question about the local id is answered without a back end, while for any other id the
    // answer then is false.
    EXPECT_TRUE(pair.net.GetP2PSessionState(kMe));
    EXPECT_FALSE(pair.net.GetP2PSessionState(kPeer));
}

TEST(NetTransport, WithoutABackEndNobodyIsLoggedOn)
{
    LogCapture log;
    ZP_NET_STEAM net;
    net.Init();
    EXPECT_TRUE(log.Contains("Steam : no logged"));
    EXPECT_FALSE(net.IsLoggedOn());
    EXPECT_STREQ(net.GetUnavailableReason(), "net_no_steam_running");
    EXPECT_FALSE(net.CreateLobby());
    EXPECT_FALSE(net.JoinLobby(0x0186000000000001ull));
    std::vector<uint8_t> pixels;
    EXPECT_FALSE(net.GetAvatarPixels(7, pixels));
}
}

namespace {

std::vector<uint32_t>* s_bodySeen = nullptr;

void RecordBody(uint32_t type, const uint8_t* message)
{
    // SendMessage overwrites the sequence at offset 8, so this test marks its messages at offset
    // 12. That checks the content that was delivered and not just the numbering.
    if (s_bodySeen && type == kTestType)
        s_bodySeen->push_back(LoadU32LE(message + 12));
}

// Two transports on a hub that loses or swaps packets: the receiver still
// gets every message once, in the order sent, once the sender resends.
TEST(NetTransport, LostAndSwappedPacketsStillArriveOnceInOrder)
{
    struct Case
    {
        const char* name;
        uint32_t lossEvery;
        bool swap;
    };
    // A loss value of 0 means that nothing is lost. Swapping alone can also need a resend: if 2
    // arrives before 1 at a receiver that has seen nothing yet, it is dropped and not queued.
    const Case cases[] = {{"swapped pairs", 0, true}, {"every third lost", 3, false}, {"every fifth lost, swapped", 5, true}};
    for (const Case& c : cases)
    {
        SteamNetHub hub;
        auto senderUser = hub.AddUser(kMe, "sender");
        auto receiverUser = hub.AddUser(kPeer, "receiver");
        ZP_NET_STEAM sender;
        ZP_NET_STEAM receiver;
        sender.SetBackend(senderUser.get());
        receiver.SetBackend(receiverUser.get());
        sender.Init();
        receiver.Init();
        std::vector<uint32_t> seen;
        s_bodySeen = &seen;
        receiver.SetMessageCallback(&RecordBody);
        hub.SetLossEvery(c.lossEvery);
        hub.SetSwapPairs(c.swap);
        for (uint32_t i = 0; i < 40; ++i)
        {
            std::vector<uint8_t> message = Packet(0, 16);
            StoreU32LE(message.data() + 12, i);
            sender.SendMessage(kPeer, message.data());
        }
        // The link heals; the sender resends what was not acknowledged.
        hub.SetLossEvery(0);
        hub.SetSwapPairs(false);
        // Each round lets the receiver read and acknowledge, then the sender take in the
        // acknowledgements, then resend the rest. Messages that arrived but are not yet
        // acknowledged are sent again, and the receiver has to drop them as old.
        for (int round = 0; round < 4; ++round)
        {
            receiver.Process(2);
            sender.Process(2);
            sender.ResendPending(kPeer);
        }
        // The loop ends with a resend, so the receiver needs one more turn to read those packets.
        receiver.Process(2);
        std::vector<uint32_t> want(40);
        for (uint32_t i = 0; i < 40; ++i)
            want[i] = i;
        EXPECT_EQ(seen, want) << c.name;
        s_bodySeen = nullptr;
    }
}
}
