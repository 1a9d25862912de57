// The mission lobby: numbered game messages in order, the start countdown,
// the readers of the lobby messages, and scripted lobbies on the hub (and on
// a lobby server started for the test) from creation to a started game.

#include "base/binary_io.h"
#include "kit/net_lobby_session.h"
#include "net/zp_net_lobby.h"
#include "net/zp_net_settings.h"
#include "net/zp_net_steam.h"
#include "platform/steam/lobby_server.h"
#include "platform/steam/steam_net_hub.h"
#include "support/lobby_server_folder.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Builds the smallest message these stream tests need: the type at byte 0, the message's own size
// at byte 4 and the sequence number at byte 32, all little-endian, with the other bytes zero. Byte
// 4 has to agree with the vector's length of 40.
std::vector<uint8_t> Numbered(uint32_t number)
{
    std::vector<uint8_t> message(40, 0);
    StoreU32LE(message.data(), 10014);
    StoreU32LE(message.data() + 4, 40);
    StoreU32LE(message.data() + 32, number);
    return message;
}

// Cuts a script into its lines. A newline at the very end adds no empty last line, while an empty
// line in the middle is kept, and an empty text gives an empty list.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One run of arrivals. `last` is the number already reached before the run, `events` is the
// expected sequence of callbacks joined by commas, and `processing` holds the numbers expected in
// the processing buffer afterwards, in storing order.
struct ArrivalCase
{
    uint32_t last;
    std::vector<uint32_t> arrivals;
    std::string events;
    std::vector<uint32_t> processing;
};

TEST(MissionLobbyStream, ArrivalsAreStoredStrictlyInNumberOrder)
{
    const ArrivalCase cases[] = {
        // 5, 7, 6 after 4: 5 stored, 7 waits, 6 brings 7 along.
        {4, {5, 7, 6}, "store 5,hold 7,store 6,store 7", {5, 6, 7}},
        // A duplicate of a stored number is ignored.
        {4, {5, 5}, "store 5,ignore 5", {5}},
        // A duplicate held ahead of a gap is ignored when the gap fills.
        {0, {3, 3, 2, 1}, "hold 3,hold 3,hold 2,store 1,store 2,store 3,ignore 3", {1, 2, 3}},
        // Old numbers never enter again.
        {10, {3, 10, 11}, "ignore 3,ignore 10,store 11", {11}},
        // Arrivals in reverse order.
        {0, {4, 3, 2, 1}, "hold 4,hold 3,hold 2,store 1,store 2,store 3,store 4", {1, 2, 3, 4}},
        // A gap that stays open keeps what is beyond it.
        {0, {1, 3, 4}, "store 1,hold 3,hold 4", {1}},
    };
    // Every case starts from a fresh stream, so messages held back by an earlier case cannot be
    // stored in a later one.
    for (const ArrivalCase& c : cases)
    {
        GameMessageStream stream;
        stream.lastSequence = c.last;
        std::string events;
        for (uint32_t number : c.arrivals)
        {
            // The vector dies at the end of each round, yet a held message may be stored several
            // arrivals later. The numbers read back below must therefore come from bytes the
            // stream has kept for itself.
            const std::vector<uint8_t> message = Numbered(number);
            // One arrival can raise several events: in the first case number 6 closes the gap, so
            // the callback reports "store 6" and then "store 7" within a single call. That is why
            // the text is built inside the callback and not once per arrival.
            stream.Arrive(message.data(), [&](GameMessageStream::Event event, uint32_t n) {
                if (!events.empty())
                    events += ",";
                events += event == GameMessageStream::Event::Store  ? "store "
                          : event == GameMessageStream::Event::Hold ? "hold "
                                                                     : "ignore ";
                events += std::to_string(n);
            });
        }
        EXPECT_EQ(events, c.events) << "after " << c.last;
        std::vector<uint32_t> stored;
        // The buffer is walked by byte offsets and not by index: NextRecord gives the offset of
        // the following record, and the walk ends at the number of used bytes. The sequence number
        // sits at byte 32, where Numbered() put it.
        for (uint32_t at = 0; at < stream.processing.GetUsedBytes(); at = stream.processing.NextRecord(at))
            stored.push_back(LoadU32LE(stream.processing.MessageAt(at) + 32));
        EXPECT_EQ(stored, c.processing) << c.events;
        // Held messages must not move the counter. In the last case 3 and 4 are waiting, but
        // `lastSequence` stays at 1, the last number stored; if nothing was stored it keeps its
        // starting value.
        EXPECT_EQ(stream.lastSequence, c.processing.empty() ? c.last : std::max(c.last, c.processing.back()));
    }
}

TEST(MissionLobbyStream, HistoryKeepsStoredMessagesUntilTrimmed)
{
    GameMessageStream stream;
    // The numbers start at 1 because a new stream counts from 0, so 1 is the next one due and all
    // four are stored at once, each going both to the history and to the processing buffer.
    for (uint32_t n : {1u, 2u, 3u, 4u})
    {
        const std::vector<uint8_t> message = Numbered(n);
        stream.Arrive(message.data());
    }
    uint32_t first = 0, last = 0;
    stream.HistoryRange(first, last);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(last, 4u);
    // The bound is inclusive: trimming to 2 drops messages 1 and 2 and leaves 3 as the first.
    stream.TrimHistory(2);
    stream.HistoryRange(first, last);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(last, 4u);
    // The highest possible number empties the history whatever it holds. The processing buffer is
    // separate and keeps its four messages, since trimming limits what can be sent again and not
    // what is still to be processed.
    stream.TrimHistory(0xFFFFFFFFu);
    EXPECT_TRUE(stream.history.IsEmpty());
    EXPECT_EQ(stream.processing.GetCount(), 4u);
}

// The expected values are the time left divided by the period, rounded up: 0.1 of 10 with period 2
// leaves 9.9, that is 4.95 periods, shown as 5, and 8.5 leaves 0.75, shown as 1. A timer past the
// delay gives 0, a negative timer counts as more time left (11 / 2 = 5.5, so 6), and a period of 0
// gives 0 instead of a division.
TEST(MissionLobbyCountdown, CountsDownFromTheStartDelayAndNeverBelowZero)
{
    struct Case
    {
        float timer, delay, period;
        int32_t seconds;
    };
    const Case cases[] = {
        {0.f, 10.f, 2.f, 5},  {0.1f, 10.f, 2.f, 5}, {2.f, 10.f, 2.f, 4},  {3.9f, 10.f, 2.f, 4},
        {4.f, 10.f, 2.f, 3},  {6.5f, 10.f, 2.f, 2}, {8.5f, 10.f, 2.f, 1}, {10.f, 10.f, 2.f, 0},
        {14.f, 10.f, 2.f, 0}, {-1.f, 10.f, 2.f, 6}, {0.f, 3.f, 1.f, 3},   {0.f, 10.f, 0.f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountdownSeconds(c.timer, c.delay, c.period), c.seconds)
            << c.timer << " of " << c.delay << " / " << c.period;
}

TEST(MissionLobbyMessages, RequestsReadBackAndBrokenOnesAreRefused)
{
    // A request is built, read back field by field, and then serves as the sound original from
    // which each damaged message below is copied.
    AttrRequest request;
    request.requester = 0x0110000100000005ull;
    request.target = 3;
    request.guid = MakeNetGuid();
    request.key = "playside";
    request.value = "elves";
    std::vector<uint8_t> message;
    BuildAttrRequest(message, request);
    AttrRequest read;
    std::string reason;
    ASSERT_TRUE(ReadAttrRequest(message.data(), uint32_t(message.size()), read, reason)) << reason;
    EXPECT_EQ(read.key, "playside");
    EXPECT_EQ(read.value, "elves");
    EXPECT_EQ(read.requester, request.requester);
    EXPECT_EQ(read.target, 3u);
    EXPECT_EQ(read.guid, request.guid);

    struct Broken
    {
        const char* what;
        uint32_t field;
        uint32_t value;
    };
    // `field` is the byte position of the word to overwrite: the key's offset is at 52 and the
    // value's at 56. uint32_t(-60) is 4294967236, so an offset added in 32 bits without a range
    // check could wrap round to a place ahead of the message. An offset of 0 means that there is
    // no key.
    const Broken broken[] = {
        {"key past the end", 52, 4000},
        {"key before the message", 52, uint32_t(-60)},
        {"value past the end", 56, 4000},
        {"no key", 52, 0},
    };
    for (const Broken& b : broken)
    {
        // Each case damages its own copy, so exactly one field is wrong at a time and `message`
        // stays intact for the checks after the loop.
        std::vector<uint8_t> bad = message;
        StoreU32LE(bad.data() + b.field, b.value);
        EXPECT_FALSE(ReadAttrRequest(bad.data(), uint32_t(bad.size()), read, reason)) << b.what;
    }
    // The value's NUL cut off.
    std::vector<uint8_t> cut(message.begin(), message.end() - 1);
    // The size field is brought in line with the shortened bytes. Without this the message would
    // be refused for its size, and the missing terminator would go untested.
    StoreU32LE(cut.data() + 4, uint32_t(cut.size()));
    EXPECT_FALSE(ReadAttrRequest(cut.data(), uint32_t(cut.size()), read, reason));
    // A size field that differs from the bytes.
    EXPECT_FALSE(ReadAttrRequest(message.data(), uint32_t(message.size() - 1), read, reason));

    // The acknowledgement is written by hand, with the result byte at 36. The second read passes
    // one byte fewer than the size field states, which has to be refused even though the contents
    // are unchanged.
    std::vector<uint8_t> ack(NM_ATTR_CHNG_ACK_SIZE, 0);
    StoreU32LE(ack.data(), ZP_NM_LOBBY_ATTR_CHNG_ACK);
    StoreU32LE(ack.data() + 4, NM_ATTR_CHNG_ACK_SIZE);
    ack[36] = 1;
    AttrAck readAck;
    EXPECT_TRUE(ReadAttrAck(ack.data(), uint32_t(ack.size()), readAck, reason));
    EXPECT_EQ(readAck.result, 1);
    EXPECT_FALSE(ReadAttrAck(ack.data(), NM_ATTR_CHNG_ACK_SIZE - 1, readAck, reason));
}

// Builds a start message: a fixed part of NM_MISSION_START_SIZE bytes, then one 12-byte record per
// player with an 8-byte id and a 4-byte priority. Three priorities thus add 36 bytes. The ids
// count up from a fixed base, and `offsetShift` moves the stated start of the records without
// moving the records themselves.
std::vector<uint8_t> StartMessage(const std::vector<uint32_t>& priorities, int32_t offsetShift = 0)
{
    const uint32_t count = uint32_t(priorities.size());
    std::vector<uint8_t> message(NM_MISSION_START_SIZE + 12 * count, 0);
    StoreU32LE(message.data(), GMMRV_NM_MISSION_START);
    StoreU32LE(message.data() + 4, uint32_t(message.size()));
    StoreU32LE(message.data() + 32, count);
    // The offset of the records is counted from byte 32 and not from the start of the message,
    // hence the subtraction. With a shift of 0 it points just behind the fixed part, where the
    // loop below writes the first record.
    StoreU32LE(message.data() + 36, uint32_t(int32_t(NM_MISSION_START_SIZE - 32) + offsetShift));
    for (uint32_t i = 0; i < count; ++i)
    {
        StoreU64LE(message.data() + NM_MISSION_START_SIZE + 12 * i, 0x0110000100000100ull + i);
        StoreU32LE(message.data() + NM_MISSION_START_SIZE + 12 * i + 8, priorities[i]);
    }
    return message;
}

TEST(MissionLobbyMessages, StartPrioritiesMustBeAPermutation)
{
    struct Case
    {
        std::vector<uint32_t> priorities;
        int32_t shift;
        bool ok;
    };
    // The priorities of n players must be 0 to n-1, each once and in any order: {0, 0, 1} repeats
    // one and {1, 2, 3} lacks 0. The two shifted cases carry good priorities, so they test the
    // offset alone: +4 makes the last record end 4 bytes behind the message, and -20 makes the
    // first one begin inside the fixed part.
    const Case cases[] = {
        {{0, 1, 2}, 0, true}, {{2, 0, 1}, 0, true}, {{0}, 0, true},  {{0, 0, 1}, 0, false},
        {{1, 2, 3}, 0, false}, {{0, 1, 2}, 4, false}, {{0, 1}, -20, false},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> message = StartMessage(c.priorities, c.shift);
        std::vector<StartRecord> records;
        uint8_t withState = 0;
        std::string reason;
        EXPECT_EQ(ReadMissionStart(message.data(), uint32_t(message.size()), records, withState, reason), c.ok)
            << ::testing::PrintToString(c.priorities) << " shift " << c.shift << " " << reason;
    }
    // A count far beyond the bytes.
    std::vector<uint8_t> message = StartMessage({0, 1});
    // 0x40000000 records of 12 bytes are 0x300000000 bytes, whose low 32 bits are all zero. A
    // length check multiplied in 32 bits would see an empty list and let the count through, so the
    // size has to be compared without overflow.
    StoreU32LE(message.data() + 32, 0x40000000u);
    std::vector<StartRecord> records;
    uint8_t withState = 0;
    std::string reason;
    EXPECT_FALSE(ReadMissionStart(message.data(), uint32_t(message.size()), records, withState, reason));
}

TEST(MissionLobbyMessages, HistoryRequestWithFirstAboveLastIsRefused)
{
    struct Case
    {
        uint32_t first, last;
        bool ok;
    };
    // Both ends belong to the range, so 5 to 5 asks for one message and is fine. The last case
    // needs an unsigned comparison: read as signed, 0xFFFFFFFF would be -1 and would pass as lying
    // below 0.
    for (const Case& c : {Case{1, 5, true}, Case{5, 5, true}, Case{6, 5, false}, Case{0xFFFFFFFFu, 0, false}})
    {
        std::vector<uint8_t> message(NM_REQUEST_HISTORY_SIZE, 0);
        StoreU32LE(message.data(), ZP_NM_REQUEST_HISTORY);
        StoreU32LE(message.data() + 4, NM_REQUEST_HISTORY_SIZE);
        StoreU32LE(message.data() + 20, c.first);
        StoreU32LE(message.data() + 24, c.last);
        uint64_t sender = 0;
        uint32_t first = 0, last = 0;
        std::string reason;
        EXPECT_EQ(ReadHistoryRequest(message.data(), uint32_t(message.size()), sender, first, last, reason), c.ok)
            << c.first << "-" << c.last;
    }
}

// Ids are compared without regard to letter case, and the entry added first wins. The second one
// is turned down with a return of false and a log line that names the refused path first, then the
// kept path, then the refused id as it was spelled.
TEST(MissionLobbyCatalogue, FindMapIgnoresCaseAndTheSameIdIsKeptOnce)
{
    LogCapture log;
    MapCatalogueList catalogue;
    LobbyMapEntry duel;
    duel.id = "duel";
    duel.path = "resources/a/duel.scene";
    duel.races = {1, 2};
    LobbyMapEntry upper = duel;
    upper.id = "DUEL";
    upper.path = "resources/b/DUEL.scene";
    EXPECT_TRUE(MapCatalogue::AddEntry(catalogue, duel));
    EXPECT_FALSE(MapCatalogue::AddEntry(catalogue, upper));
    ASSERT_EQ(catalogue.size(), 1u);
    EXPECT_EQ(catalogue[0].path, "resources/a/duel.scene");
    EXPECT_TRUE(log.Contains("Multiplayer maps 'resources/b/DUEL.scene' and 'resources/a/duel.scene' has same ID 'DUEL'"));
    // The answer points into the list itself and is no copy, so it is tied to that list; an
    // unknown id gives null.
    EXPECT_EQ(MapCatalogue::FindMap(catalogue, "Duel"), &catalogue[0]);
    EXPECT_EQ(MapCatalogue::FindMap(catalogue, "vale"), nullptr);
    EXPECT_TRUE(MapCatalogue::EmptyEntry().id.empty());
    // The lobby's map value reads back to the name.
    std::string name;
    ModDigests digests;
    // The value holds the name together with the file digests. A bare "duel" without digests is
    // therefore not a valid map value and is refused.
    EXPECT_TRUE(MapCatalogue::ParseMapValue(MapCatalogue::FormatMapValue(duel), name, digests));
    EXPECT_EQ(name, "duel");
    EXPECT_FALSE(MapCatalogue::ParseMapValue("duel", name, digests));
}

// A map enters the list if its file can be read, it is marked as a hot-seat map and at least one
// of its play sides is a known race other than neutral. The attributes may come in any order, and
// their names and values match in any letter case.
TEST(MissionLobbyCatalogue, LoadTakesHotSeatMapsWithRacesOncePerId)
{
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    struct File
    {
        std::string path;
        Attributes attributes;
        bool readable;
    };
    // The marks differ on purpose: "1" and an empty `hotseatmap` count as set, while "0" or no
    // such attribute does not. The duel file names empire twice in different case, which must give
    // one race. The neutral map has only neutral and an unknown side, so no race is left and it is
    // dropped.
    const std::vector<File> files = {
        {"resources/a/duel.scene", {{"hotseatmap", "1"}, {"network_playside", "empire"},
                                    {"network_playside", "Empire"}, {"Network_Playside", "elves"},
                                    {"mission_name", "duel_title"}, {"Minimap", "duel_map"}}, true},
        {"resources/b/DUEL.scene", {{"hotseatmap", "1"}, {"network_playside", "undead"}}, true},
        {"resources/plain.scene", {{"hotseatmap", "0"}}, true},
        {"resources/neutral.scene", {{"hotseatmap", "1"}, {"network_playside", "neutral"},
                                     {"network_playside", "orcs"}}, true},
        {"resources/solo.scene", {{"network_playside", "elves"}}, true},
        {"resources/broken.scene", {{"hotseatmap", "1"}, {"network_playside", "elves"}}, false},
        {"resources/trio.scene", {{"network_playside", "undead"}, {"hotseatmap", ""},
                                  {"network_playside", "legions"}}, true},
    };
    // Stands in for the folder listing and names all files, the unreadable one included, so that
    // Load has to cope with a reader that fails on a listed path. The order given here decides
    // which of the two duel files is kept.
    auto lister = [&](const char* folder) {
        EXPECT_STREQ(folder, "resources/");
        std::vector<std::string> paths;
        for (const File& file : files)
            paths.push_back(file.path);
        return paths;
    };
    auto reader = [&](const std::string& path, Attributes& out) {
        for (const File& file : files)
            if (file.path == path && file.readable)
            {
                out = file.attributes;
                return true;
            }
        return false;
    };
    LogCapture log;
    MapCatalogueList catalogue;
    ASSERT_TRUE(MapCatalogue::Load(catalogue, reader, lister));
    ASSERT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(catalogue[0].id, "duel");
    EXPECT_EQ(catalogue[0].path, "resources/a/duel.scene");
    // Races are numbers in the order in which the file names them: empire is 1 and elves 2 here,
    // and trio gives {5, 3} for undead before legions, so the list is not sorted.
    EXPECT_EQ(catalogue[0].races, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(catalogue[0].title, "duel_title");
    EXPECT_EQ(catalogue[0].minimap, "duel_map");
    EXPECT_EQ(catalogue[1].id, "trio");
    EXPECT_EQ(catalogue[1].races, (std::vector<int32_t>{5, 3}));
    // The trio file has no `mission_name`, so its id takes the place of the title.
    EXPECT_EQ(catalogue[1].title, "trio");
    EXPECT_EQ(log.Count("has same ID"), 1u);
    MapCatalogueList none;
    // With no reader there is nothing to load from: the call reports failure and leaves the list
    // empty.
    EXPECT_FALSE(MapCatalogue::Load(none, nullptr, lister));
    EXPECT_TRUE(none.empty());
}

// A map is taken if its `singlemap` is set, or if it has that attribute and its name is among the
// admitted ones, and if its `playerside` is known. A set `hotseatmap` shuts it out, as "hot"
// shows, and a `hotseatmap` of "0" does not. Unlike in the hot-seat list, neutral counts as a
// known side.
TEST(MissionLobbyCatalogue, TheSinglePlayerListTakesSingleOrAdmittedMapsWithAKnownSide)
{
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    // `readable` decides whether the reader succeeds for this file, and `taken` says whether the
    // list must contain it. The expected list is built from these flags, so a new row needs no
    // change to the path comparison, though the counts and indexes further down do depend on the
    // rows.
    struct File
    {
        const char* path;
        Attributes attributes;
        bool readable;
        bool taken;
    };
    const std::vector<File> files = {
        {"resources\\vale.scene", {{"singlemap", "1"}, {"playerside", "Empire"}, {"mission_name", "vale_title"},
                                  {"Minimap", "vale_map"}}, true, true},
        // Not single, but admitted by name in another letter case.
        {"resources\\Story.scene", {{"singlemap", "0"}, {"playerside", "undead"}}, true, true},
        {"resources\\other.scene", {{"singlemap", "0"}, {"playerside", "undead"}}, true, false},
        {"resources\\nosingle.scene", {{"playerside", "elves"}}, true, false},
        {"resources\\hot.scene", {{"hotseatmap", "1"}, {"singlemap", "1"}, {"playerside", "elves"}}, true, false},
        {"resources\\cold.scene", {{"hotseatmap", "0"}, {"singlemap", "2"}, {"playerside", "neutral"},
                                  {"Minimap", "(null)"}}, true, true},
        {"resources\\orcs.scene", {{"singlemap", "1"}, {"playerside", "orcs"}}, true, false},
        {"resources\\noside.scene", {{"singlemap", "1"}}, true, false},
        {"resources\\broken.scene", {{"singlemap", "1"}, {"playerside", "elves"}}, false, false},
    };
    std::string folderAsked;
    auto lister = [&](const char* folder) {
        folderAsked = folder;
        std::vector<std::string> paths;
        for (const File& file : files)
            paths.push_back(file.path);
        return paths;
    };
    auto reader = [&](const std::string& path, Attributes& out) {
        for (const File& file : files)
            if (path == file.path && file.readable)
            {
                out = file.attributes;
                return true;
            }
        return false;
    };
    MapCatalogueList list;
    // "STORY" admits Story.scene in spite of the other letter case. "missing" matches no file, and
    // that is no error.
    ASSERT_TRUE(MapCatalogue::LoadMapInfo(list, {"STORY", "missing"}, reader, lister));
    EXPECT_EQ(folderAsked, "resources\\");
    std::vector<std::string> taken;
    for (const File& file : files)
        if (file.taken)
            taken.push_back(file.path);
    std::vector<std::string> got;
    for (const LobbyMapEntry& entry : list)
        got.push_back(entry.path);
    // Comparing the whole lists checks the order as well as the choice: the entries must follow
    // the order of the listing.
    EXPECT_EQ(got, taken);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, "vale");
    EXPECT_EQ(list[0].races, std::vector<int32_t>{1});
    EXPECT_EQ(list[0].title, "vale_title");
    EXPECT_EQ(list[0].minimap, "vale_map");
    // The id keeps the letter case of the file name, not that of the admitted name, and it serves
    // as the title when `mission_name` is absent.
    EXPECT_EQ(list[1].id, "Story");
    EXPECT_EQ(list[1].races, std::vector<int32_t>{5});
    EXPECT_EQ(list[1].title, "Story");
    // The neutral side is a known one; a "(null)" minimap gives way to the
    // side's emblem (none in a process without the resource strings).
    EXPECT_EQ(list[2].races, std::vector<int32_t>{0});
    EXPECT_EQ(list[2].minimap, "");
    EXPECT_TRUE(list[2].mod.name.IsEmpty());
    // Appended, not replaced; nothing without sources.
    EXPECT_TRUE(MapCatalogue::LoadMapInfo(list, {}, reader, lister));
    // The second call admits no names, so Story stays out and just vale and cold are added: 3 + 2
    // = 5. Both are in the list already, so this loader does not drop repeated ids as Load does,
    // and a caller wanting a fresh list has to clear it first.
    EXPECT_EQ(list.size(), 5u);
    EXPECT_FALSE(MapCatalogue::LoadMapInfo(list, {}, reader, nullptr));
}

// Runs a session script on the hub and answers its lines.
std::vector<std::string> Session(const std::string& script, const LobbySessionOptions& options = {})
{
    // Silences the log for the whole run. A test that has to look at log lines calls
    // RunLobbySession itself with a LogCapture in place.
    QuietLog quiet;
    std::vector<std::string> out;
    std::string error;
    // The result is checked with EXPECT because the fatal ASSERT macros of GoogleTest need a
    // function returning void. After a failed run the caller still gets the lines written so far.
    const bool ok = RunLobbySession(Split(script), options, [&](const std::string& line) { out.push_back(line); },
                                    error);
    EXPECT_TRUE(ok) << error;
    return out;
}

// Looks for the line as a whole, so every word of a "side" or "status" line has to match and not
// just its beginning.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The common opening of several scripts: two maps, three users, and a lobby that anna creates and
// therefore owns, joined by bert and then carl. The order of joining matters when a map has too
// few sides. It ends with a newline, so further commands can be appended directly.
const char* const kThreeUsers = "catalogue mp_sample empire,elves,undead\n"
                                "catalogue duel empire,elves\n"
                                "user anna\nuser bert\nuser carl\n"
                                "create anna mp_sample\njoin bert\njoin carl\n";

TEST(MissionLobbySession, ThreeUsersReachAStartedGameOnTheHub)
{
    // Only bert and carl send "ready"; the owner counts as ready without it, as her side line
    // shows. The wait has to outlast the start delay and the handshake, since the "started" lines
    // and a countdown of 0 depend on both being over. The set-up is asked of carl, so it shows
    // what a guest's machine knows.
    const std::vector<std::string> lines = Session(std::string(kThreeUsers) +
                                                   "request bert playside elves\n"
                                                   "request carl playside undead\n"
                                                   "request anna playside empire\n"
                                                   "ready bert\nready carl\n"
                                                   "start anna\n"
                                                   "wait 12\n"
                                                   "setup carl\n"
                                                   "countdown anna\n");
    EXPECT_TRUE(Has(lines, "side empire human anna ready 1 outsider 0"));
    EXPECT_TRUE(Has(lines, "side elves human bert ready 1 outsider 0"));
    EXPECT_TRUE(Has(lines, "side undead human carl ready 1 outsider 0"));
    std::vector<std::string> slots;
    std::string main;
    for (const std::string& line : lines)
        if (line.rfind("started ", 0) == 0)
        {
            // The line is taken apart by position: the sixth word is the slot and the eighth the
            // main machine. `word` is overwritten on the way because its contents are not needed.
            std::istringstream in(line);
            std::string word, name, side, slotWord, slot, mainWord, who;
            in >> word >> name >> word >> side >> slotWord >> slot >> mainWord >> who;
            slots.push_back(slot);
            // The first machine's answer becomes the reference for the others. Were there no
            // "started" line at all, the loop would check nothing, but the comparison of the slots
            // below would then fail.
            if (main.empty())
                main = who;
            EXPECT_EQ(who, main) << "every machine elects the same main machine";
        }
    // Which player gets which slot is not fixed, so the slots are sorted and only the set is
    // compared: 0, 1 and 2, each handed out once.
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(slots, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(Has(lines, "countdown anna 0"));
}

TEST(MissionLobbySession, PlaysideRequestsFollowTheAvailabilityRules)
{
    // Anna first gives elves to computer side 1, then bert asks for elves and gets them, because a
    // computer side yields to a human. After that, anna's wish for elves fails against bert, and
    // bert's wishes for neutral and legions fail on the map's rules. Anna's change to undead
    // succeeds, and the computer side keeps empire.
    const std::vector<std::string> lines = Session("catalogue mp_sample empire,elves,undead\n"
                                                   "user anna\nuser bert\n"
                                                   "create anna mp_sample\njoin bert\n"
                                                   "request anna playside elves target 1\n"
                                                   "request bert playside elves\n"
                                                   "setup anna\n"
                                                   "request anna playside elves\n"
                                                   "request bert playside neutral\n"
                                                   "request bert playside legions\n"
                                                   "request anna playside undead\n"
                                                   "setup bert\n");
    // The computer side holding elves is displaced to the first free race.
    const std::vector<std::string> first = {"side - human anna ready 1 outsider 0",
                                            "side elves human bert ready 0 outsider 0",
                                            "side empire computer - ready 1 outsider 0"};
    // The three lines must stand next to each other and in this order, humans before the computer
    // side, so a search for the whole block is used and not three single lookups.
    auto at = std::search(lines.begin(), lines.end(), first.begin(), first.end());
    EXPECT_NE(at, lines.end()) << ::testing::PrintToString(lines);
    // Another human's race, neutral and a race the map lacks are refused.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "anna: net_race_not_available"), 1);
    // One refusal for neutral and one for legions, a race this map does not offer.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "bert: net_race_not_available"), 2);
    const std::vector<std::string> last = {"side undead human anna ready 1 outsider 0",
                                           "side elves human bert ready 0 outsider 0",
                                           "side empire computer - ready 1 outsider 0"};
    // "setup bert" is the last command, so its three side lines are the last lines of the output.
    // Asked on bert's machine, they also show that anna's change has reached the guest.
    EXPECT_TRUE(std::equal(last.begin(), last.end(), lines.end() - 3)) << ::testing::PrintToString(lines);
}

TEST(MissionLobbySession, PermissionsAndValueRules)
{
    // The requests probe three borders: a value out of range (cash 6, lord 3), a target or setting
    // that belongs to the owner, and a member's own values once he is ready. Bert's last two
    // requests concern himself and are still refused, since "ready bert" has locked his choices.
    // Anna's lord 2 and the "ready" itself are granted and leave no line.
    const std::vector<std::string> lines = Session("catalogue mp_sample empire,elves,undead\n"
                                                   "catalogue duel empire,elves\n"
                                                   "user anna\nuser bert\n"
                                                   "create anna mp_sample\njoin bert\n"
                                                   "request anna cash 6 target 1\n"
                                                   "request bert lord 3\n"
                                                   "request bert lord 1 target 1\n"
                                                   "request bert map duel\n"
                                                   "request bert wturntime 30\n"
                                                   "request bert start 1\n"
                                                   "request bert access 1\n"
                                                   "request anna lord 2\n"
                                                   "request anna map nowhere\n"
                                                   "ready bert\n"
                                                   "request bert cash 3\n"
                                                   "request bert playside empire\n");
    const std::vector<std::string> expected = {
        "anna: net_bad_attr_value",   "bert: net_bad_attr_value",  "bert: net_no_permissions",
        "bert: net_no_permissions",   "bert: net_no_permissions",  "bert: no permissions",
        "bert: no start permissions", "anna: net_unknown_map",     "bert: net_no_permissions",
        "bert: net_no_permissions",
    };
    // Refusals are recognised by the ": " between name and reason, which the other lines of this
    // script do not contain. The full list is compared, so an additional refusal fails the test as
    // much as a missing one.
    std::vector<std::string> refusals;
    for (const std::string& line : lines)
        if (line.find(": ") != std::string::npos)
            refusals.push_back(line);
    EXPECT_EQ(refusals, expected);
}

TEST(MissionLobbySession, OutsidersAreCountedFromTheLastJoinedAndKickedAtTheStart)
{
    LobbySessionOptions options;
    // The delay is a global that all tests in the process share. It is shortened to 1 so that
    // "wait 2" covers the start, and put back as soon as the session has returned.
    const float delay = NetworkStartDelay;
    NetworkStartDelay = 1.f;
    const std::vector<std::string> lines = Session(std::string(kThreeUsers) +
                                                   "request anna map duel\n"
                                                   "setup anna\n"
                                                   "ready bert\n"
                                                   "start anna\n"
                                                   "wait 2\n"
                                                   "setup anna\n"
                                                   "history anna\n",
                                                   options);
    NetworkStartDelay = delay;
    // The duel map has two sides for three members, so the one who joined last, carl, becomes the
    // outsider. A "-" stands for a race not chosen yet.
    const std::vector<std::string> before = {"side - human anna ready 1 outsider 0",
                                             "side - human bert ready 0 outsider 0",
                                             "side - human carl ready 0 outsider 1"};
    EXPECT_NE(std::search(lines.begin(), lines.end(), before.begin(), before.end()), lines.end())
        << ::testing::PrintToString(lines);
    EXPECT_TRUE(Has(lines, "carl kicked"));
    int started = 0;
    for (const std::string& line : lines)
        started += line.rfind("started ", 0) == 0 ? 1 : 0;
    // Anna and bert start; carl, who was kicked, must not. His leaving changes the lobby while the
    // start is running, and the check below makes sure that this change does not abort the start.
    EXPECT_EQ(started, 2) << ::testing::PrintToString(lines);
    EXPECT_FALSE(Has(lines, "chat anna net_start_aborted_change_lobby"));
}

TEST(MissionLobbySession, NumberedMessagesWaitForNormalModeAndAreNumberedOnce)
{
    const float delay = NetworkStartDelay;
    NetworkStartDelay = 1.f;
    // Anna sends two messages before the start and bert sends three afterwards. The numbers are
    // handed out for the lobby as a whole and not per sender, so bert's messages continue with 3,
    // 4 and 5.
    const std::vector<std::string> lines = Session("catalogue duel empire,elves\n"
                                                   "user anna\nuser bert\n"
                                                   "create anna duel\njoin bert\n"
                                                   "game anna 2\n"
                                                   "seq anna\n"
                                                   "ready bert\nstart anna\nwait 2\n"
                                                   "seq anna\nseq bert\n"
                                                   "game bert 3\n"
                                                   "seq anna\nseq bert\n");
    NetworkStartDelay = delay;
    const std::vector<std::string> expected = {
        "seq anna last 0 stored none pending 2",
        // Held back before the start, sent in order once the game runs; the
        // sender's loop-back copies are not stored again.
        "seq anna last 2 stored none pending 0",
        "seq bert last 2 stored 1,2 pending 0",
        "seq anna last 5 stored 3,4,5 pending 0",
        "seq bert last 5 stored 1,2 pending 0",
    };
    // Only the "seq" lines are compared, in the order of the commands: one before the start, then
    // a pair after it and a pair after bert's messages. A sender's `last` moves on with its own
    // messages although its stored list does not.
    std::vector<std::string> seqs;
    for (const std::string& line : lines)
        if (line.rfind("seq ", 0) == 0)
            seqs.push_back(line);
    EXPECT_EQ(seqs, expected);
}

TEST(MissionLobbySession, ChatHistoryIsCappedAndGarbageIsRefused)
{
    const int32_t size = NetworkChatHistorySize;
    NetworkChatHistorySize = 3;
    // Four messages against a cap of 3: the oldest, "one", has to go, and the rest keep their
    // order.
    const std::vector<std::string> lines = Session("catalogue duel empire,elves\n"
                                                   "user anna\nuser bert\n"
                                                   "create anna duel\njoin bert\n"
                                                   "chat bert one\nchat anna two\nchat bert three\nchat bert four\n"
                                                   "history anna\n");
    NetworkChatHistorySize = size;
    const std::vector<std::string> expected = {"chat anna two", "chat bert three", "chat bert four"};
    std::vector<std::string> chat;
    for (const std::string& line : lines)
        if (line.rfind("chat ", 0) == 0)
            chat.push_back(line);
    EXPECT_EQ(chat, expected);
}

TEST(MissionLobbySession, HandshakeTimeoutsAbortTheStart)
{
    // One set of limits: `commCheckTimeout` is how long a machine waits for the others' checks,
    // `startTimeout` how long the owner waits for the start to complete, and `wait` how long the
    // script runs on after the start.
    struct Case
    {
        float commCheckTimeout;
        float startTimeout;
        const char* wait;
        // The notices in the owner's chat after the start's own.
        std::vector<std::string> notices;
    };
    // The waiting times separate the two ways to fail. In the first case the script ends at 23,
    // before the start timeout of 25, so the abort can only come from the check that ran out at
    // 21. In the other two the check limit of 100 is never reached, and 30 and 9 lie beyond the
    // start timeouts of 25 and 5.
    const Case cases[] = {
        // carl's checks never arrive: the others give up first and abort.
        {21.f, 25.f, "23", {"chat anna net_comm_check_failed", "chat bert net_comm_check_failed",
                            "chat anna net_start_aborted_no_connection_by"}},
        // The others wait longer than the owner: the owner's start timeout
        // aborts, and says so once.
        {100.f, 25.f, "30", {"chat anna net_comm_check_ack_failed", "chat anna net_start_aborted_no_connection_by"}},
        {100.f, 5.f, "9", {"chat anna net_comm_check_ack_failed", "chat anna net_start_aborted_no_connection_by"}},
    };
    // Both limits are shared globals, saved once before the loop and restored after it, since
    // every case overwrites them.
    const float comm = NetworkCommCheckTimeout;
    const float timeout = NetworkStartTimeout;
    for (const Case& c : cases)
    {
        NetworkCommCheckTimeout = c.commCheckTimeout;
        NetworkStartTimeout = c.startTimeout;
        const std::vector<std::string> lines = Session(std::string(kThreeUsers) + "ready bert\nready carl\ncut carl\n" +
                                                       "start anna\nwait " + c.wait + "\nhistory anna\n");
        std::vector<std::string> notices;
        bool after = false;
        for (const std::string& line : lines)
        {
            if (after && line.rfind("chat ", 0) == 0)
                notices.push_back(line);
            // The flag is set after the line has been looked at, so the start's own notice is not
            // collected and just the chat lines behind it are.
            after = after || line == "chat anna net_game_started_by";
            // The handshake never completes without carl, so no machine may report a started game
            // in any of the cases.
            EXPECT_NE(line.rfind("started ", 0), 0u) << line;
        }
        EXPECT_EQ(notices, c.notices) << c.commCheckTimeout << " / " << c.startTimeout;
    }
    NetworkCommCheckTimeout = comm;
    NetworkStartTimeout = timeout;
}

TEST(MissionLobbySession, GarbageRequestIsRefusedWithALogLineAndChangesNothing)
{
    // The session is run directly and not through Session(), which puts a QuietLog of its own in
    // place, because the refusal has to be counted in the log.
    LogCapture log;
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(RunLobbySession(Split("catalogue mp_sample empire,elves,undead\n"
                                      "user anna\nuser bert\ncreate anna mp_sample\njoin bert\n"
                                      "request bert playside undead\n"
                                      "setup anna\nsetup bert\n"
                                      "garbage bert\n"
                                      "setup anna\nsetup bert\n"),
                                {}, [&](const std::string& line) { lines.push_back(line); }, error))
        << error;
    // Two lines come before the first set-up, and each pair of set-ups gives 2 x 3 side lines: 2 +
    // 6 + 6 = 14. This has to be an ASSERT because the ranges below index into exactly that
    // layout.
    ASSERT_EQ(lines.size(), 14u) << ::testing::PrintToString(lines);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 8),
              std::vector<std::string>(lines.begin() + 8, lines.end()));
    EXPECT_EQ(lines[3], "side undead human bert ready 0 outsider 0");
    // Both machines refuse it.
    EXPECT_EQ(log.Count("refused attribute request: the value leaves the message"), 2u);
}

TEST(MissionLobbySession, ReadinessIgnoresOutsidersButTheStartCountsThem)
{
    struct Case
    {
        int32_t minPlayers;
        const char* status;
        const char* start;
    };
    // Anna and bert have a place, carl does not. "allready" looks at the two with a place and
    // compares them with the minimum, while the start compares all three members. A minimum of 3
    // therefore gives "allready 0" and yet a start, and 4 is too many for both, so the last case
    // expects a refusal in place of a second status line.
    const Case cases[] = {
        // carl has no place on the two-side map: an outsider, not ready.
        {2, "status anna owner 1 allready 1 starting 0 started 0 private 0 hold 1",
         "status anna owner 1 allready 1 starting 1 started 0 private 0 hold 1"},
        // Three members count for the start, the outsider included; once the
        // start kicked carl, two players are not enough to be all ready.
        {3, "status anna owner 1 allready 0 starting 0 started 0 private 0 hold 1",
         "status anna owner 1 allready 0 starting 1 started 0 private 0 hold 1"},
        {4, "status anna owner 1 allready 0 starting 0 started 0 private 0 hold 1", "anna: net_too_few_players"},
    };
    const int32_t min = MinNumberPlayers;
    for (const Case& c : cases)
    {
        MinNumberPlayers = c.minPlayers;
        const std::vector<std::string> lines =
            Session(std::string(kThreeUsers) + "request anna map duel\nready bert\nstatus anna\nstart anna\nstatus anna\n");
        ASSERT_GE(lines.size(), 2u);
        EXPECT_TRUE(Has(lines, c.status)) << c.minPlayers << ::testing::PrintToString(lines);
        EXPECT_TRUE(Has(lines, c.start)) << c.minPlayers << ::testing::PrintToString(lines);
    }
    MinNumberPlayers = min;
}

struct SoloInbox
{
    std::vector<std::vector<uint8_t>> messages;
};
// The message callback is a plain function without a context argument, so the inbox to fill has to
// be reached through a global. It is null when no test is collecting, and messages are then
// dropped.
SoloInbox* s_soloInbox = nullptr;
void SoloCollect(uint32_t, const uint8_t* message)
{
    // The length comes from the message's own size field at byte 4. The bytes are copied, so a
    // test can deal with them after Process has returned.
    if (s_soloInbox)
        s_soloInbox->messages.emplace_back(message, message + LoadU32LE(message + 4));
}

TEST(MissionLobbyInterface, QueriesAnswerForComputerSidesAndUnknownPlayers)
{
    QuietLog quiet;
    SteamNetHub hub;
    const uint64_t id = 0x0110000100000042ull;
    auto user = hub.AddUser(id, "solo");
    ZP_NET_STEAM net;
    net.SetBackend(user.get());
    net.SetMessageCallback(&SoloCollect);
    net.Init();
    SoloInbox inbox;
    s_soloInbox = &inbox;
    ASSERT_TRUE(net.CreateLobby());
    uint64_t lobbyId = 0;
    // Creating a lobby is answered later by a message, so the hub is driven until the
    // acknowledgement brings the id, which it holds at byte 12. Ten rounds are the limit, so a
    // missing answer ends in the failed assertion below and not in an endless loop.
    for (int i = 0; i < 10 && !lobbyId; ++i)
    {
        net.Process(2);
        for (const auto& m : inbox.messages)
            if (LoadU32LE(m.data()) == ZP_NM_LOBBY_CREATE_ACK)
                lobbyId = LoadU64LE(m.data() + 12);
    }
    ASSERT_NE(lobbyId, 0u);
    // What arrived before the lobby object existed is thrown away, so that OnMessage starts with
    // messages from its own lifetime.
    inbox.messages.clear();
    MapCatalogueList catalogue;
    LobbyMapEntry map;
    map.id = "mp_sample";
    map.races = {1, 2, 5};
    catalogue.push_back(map);
    MissionLobby lobby(net, lobbyId, 0, 0, 0, &catalogue);
    for (int i = 0; i < 6; ++i)
    {
        net.Process(2);
        std::vector<std::vector<uint8_t>> messages;
        // The inbox is emptied by a swap before its messages are handled. Anything collected while
        // OnMessage runs then lands in the fresh vector and does not grow the one being walked; it
        // is dealt with in the next round.
        messages.swap(inbox.messages);
        for (const auto& m : messages)
            lobby.OnMessage(m.data());
        lobby.Update(0.1f);
    }
    // The inbox is a local of this test, so the global is cleared before it can outlive it. Later
    // calls, such as LeaveLobby, may still produce messages, which SoloCollect then ignores.
    s_soloInbox = nullptr;
    EXPECT_EQ(lobby.GetType(), 1);
    EXPECT_EQ(lobby.GetLobbyId(), lobbyId);
    EXPECT_TRUE(lobby.IsOwner());
    EXPECT_TRUE(lobby.IsOwnerId(id));
    EXPECT_FALSE(lobby.IsOwnerId(3));
    EXPECT_TRUE(lobby.IsInLobby());
    EXPECT_EQ(lobby.GetGameSetup().map.id, "mp_sample");
    ASSERT_EQ(lobby.GetGameSetup().sides.size(), 3u);
    // Small ids stand for computer sides, which are ready and never outsiders. This goes by the id
    // alone: 15 is answered in the same way although the map has just two computer sides.
    for (uint64_t ai : {1ull, 2ull, 15ull})
    {
        EXPECT_TRUE(lobby.IsMemberReady(ai)) << ai;
        EXPECT_FALSE(lobby.IsOutsider(ai)) << ai;
    }
    // An id that is not a member and a slot that nobody holds get neutral answers: not ready, -1,
    // 0, an empty name and false. Callers can thus ask without checking for membership first.
    EXPECT_FALSE(lobby.IsMemberReady(0x0110000100000099ull));
    EXPECT_EQ(lobby.GetSlotByPlayerId(0x0110000100000099ull), -1);
    EXPECT_EQ(lobby.GetPlayerIdBySlot(7), 0u);
    EXPECT_EQ(lobby.GetPlayerNameBySlot(7), "");
    EXPECT_FALSE(lobby.IsSlotConnected(7));
    EXPECT_FALSE(lobby.TakeSlotLeftFlag(7));
    ASSERT_NE(lobby.GetLocalPlayer(), nullptr);
    EXPECT_EQ(lobby.GetLocalPlayer()->kind, 1);
    // Computer sides are numbered in order and read their values by number.
    lobby.GetRoom().SetAiAttribute(2, "cash", "4");
    lobby.GetRoom().SetAiAttribute(1, "cash", "1");
    lobby.SyncFromLobby();
    EXPECT_EQ(lobby.GetGameSetup().sides[1].playerId, 1u);
    EXPECT_EQ(lobby.GetGameSetup().sides[1].cash, 1);
    EXPECT_EQ(lobby.GetGameSetup().sides[2].playerId, 2u);
    EXPECT_EQ(lobby.GetGameSetup().sides[2].cash, 4);
    // The free races in the map's order; neutral is never available.
    EXPECT_EQ(lobby.GetFreeRaces(), (std::vector<std::string>{"empire", "elves", "undead"}));
    EXPECT_FALSE(lobby.IsRaceAvailable(id, "neutral"));
    EXPECT_FALSE(lobby.IsRaceAvailable(id, "legions"));
    EXPECT_TRUE(lobby.IsRaceAvailable(id, "undead"));
    EXPECT_TRUE(lobby.IsRaceAvailable(id, ""));
    // Permissions: the owner may change a computer side's values, nobody
    // else's; a member may set its own ready flag only.
    EXPECT_TRUE(lobby.MayChangeAttribute(id, "lord", 1, false));
    EXPECT_FALSE(lobby.MayChangeAttribute(id, "lord", 0x0110000100000099ull, false));
    EXPECT_FALSE(lobby.MayChangeAttribute(0x0110000100000099ull, "map", 0, false));
    EXPECT_TRUE(lobby.MayChangeAttribute(0x0110000100000099ull, "ready", 0x0110000100000099ull, false));
    EXPECT_FALSE(lobby.MayChangeAttribute(id, "ready", 0x0110000100000099ull, false));
    EXPECT_FALSE(lobby.MayChangeAttribute(id, "colour", id, false));
    // Countdown before a start: the whole delay.
    EXPECT_EQ(lobby.GetCountdownSeconds(), CountdownSeconds(-1.f, NetworkStartDelay, NetworkCountdownPeriod));
    std::string error;
    bool failed = true;
    EXPECT_FALSE(lobby.TakeError(error, failed));
    MinNumberPlayers = 2;
    // A refused start is shown by the nil id, and the reason is fetched separately with TakeError.
    // One member against a minimum of 2 gives the refusal here.
    EXPECT_TRUE(IsNilGuid(lobby.CanStart()));
    ASSERT_TRUE(lobby.TakeError(error, failed));
    EXPECT_EQ(error, "net_too_few_players");
    // The flag was set to true beforehand, so this proves that TakeError wrote it: a refused start
    // is an error to show but does not count as a failed lobby. The next call finds nothing,
    // because taking the error also removes it.
    EXPECT_FALSE(failed);
    EXPECT_FALSE(lobby.TakeError(error, failed));
    net.LeaveLobby(lobbyId);
}

// One user on the hub owning a fresh lobby of a three-side map.
struct SoloLobby
{
    // The order of these members matters. They are destroyed from the last to the first, so
    // `lobby` goes before the `catalogue` and `net` it was given, and `net` goes before the user
    // and the hub behind it.
    SteamNetHub hub;
    std::unique_ptr<SteamNetHubUser> user;
    ZP_NET_STEAM net;
    SoloInbox inbox;
    MapCatalogueList catalogue;
    std::unique_ptr<MissionLobby> lobby;
    uint64_t id = 0x0110000100000043ull;
    uint64_t lobbyId = 0;

    // Creates the lobby, waits for its id and runs a few frames so that the set-up is filled when
    // the test begins. ASSERT macros cannot be used in a constructor, so a lobby that was not
    // created shows as a `lobbyId` of 0, which a test can check itself.
    explicit SoloLobby(uint8_t loadedGame)
    {
        user = hub.AddUser(id, "solo");
        net.SetBackend(user.get());
        net.SetMessageCallback(&SoloCollect);
        net.Init();
        s_soloInbox = &inbox;
        net.CreateLobby();
        for (int i = 0; i < 10 && !lobbyId; ++i)
        {
            net.Process(2);
            for (const auto& m : inbox.messages)
                if (LoadU32LE(m.data()) == ZP_NM_LOBBY_CREATE_ACK)
                    lobbyId = LoadU64LE(m.data() + 12);
        }
        inbox.messages.clear();
        LobbyMapEntry map;
        map.id = "mp_sample";
        map.races = {1, 2, 5};
        catalogue.push_back(map);
        lobby = std::make_unique<MissionLobby>(net, lobbyId, 0, 0, loadedGame, &catalogue);
        Frames(6);
    }
    // The global points at a member of this object and must not outlive it.
    ~SoloLobby() { s_soloInbox = nullptr; }
    // One frame drives the network, hands the collected messages to the lobby and then lets 0.1
    // pass in it. A request needs several frames, because it has to travel to the room and back
    // before its effect can be read.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            net.Process(2);
            std::vector<std::vector<uint8_t>> messages;
            messages.swap(inbox.messages);
            for (const auto& m : messages)
                lobby->OnMessage(m.data());
            lobby->Update(0.1f);
        }
    }
};

TEST(MissionLobbyInterface, TheMapValueCarriesTheFileDigestsHashedWhenItIsRead)
{
    QuietLog quiet;
    SoloLobby solo(0);
    LobbyMapEntry duel;
    duel.id = "duel";
    duel.path = "resources/duel.scene";
    duel.races = {1, 2};
    // What the catalogue recorded when it was read: not what is hashed now.
    duel.digests.bytes[0] = 0x77;
    solo.catalogue.push_back(duel);
    ModDigests onDisk;
    for (size_t i = 0; i < sizeof onDisk.bytes; ++i)
        onDisk.bytes[i] = uint8_t(i * 7 + 1);
    bool readable = true;
    std::vector<std::string> hashed;
    // The digester is set for the whole process and refers to locals of this test, so it has to be
    // removed before the test returns. It records each path asked for, which later proves that the
    // file really was hashed, and it can be made to fail through `readable`.
    MapCatalogue::SetDigester([&](const std::string& path, ModDigests& out) {
        hashed.push_back(path);
        if (!readable || path != "resources/duel.scene")
            return false;
        out = onDisk;
        return true;
    });
    LobbyRoom& room = solo.lobby->GetRoom();
    // A request that was sent returns an id; a nil one means that nothing was sent.
    ASSERT_FALSE(IsNilGuid(solo.lobby->RequestMap(duel)));
    solo.Frames(6);
    std::string name;
    ModDigests inLobby;
    ASSERT_TRUE(MapCatalogue::ParseMapValue(room.LobbyData("map"), name, inLobby));
    EXPECT_EQ(name, "duel");
    // The lobby's value must carry the bytes the digester gave and not the 0x77 stored in the
    // entry, so a digest remembered from loading the catalogue is not good enough.
    EXPECT_TRUE(inLobby == onDisk);
    EXPECT_FALSE(hashed.empty());
    EXPECT_EQ(room.MemberData(solo.id, "hasmap"), "duel");
    EXPECT_TRUE(solo.lobby->GetGameSetup().map.digests == onDisk);
    // The file changed since the lobby's value was written: this machine no
    // longer has that map.
    onDisk.bytes[5] ^= 0xFF;
    // Syncing hashes the local file again and compares it with the lobby's value. The two frames
    // after it carry the new `hasmap` to the room, where an empty value says that this member
    // lacks the map.
    EXPECT_TRUE(solo.lobby->SyncFromLobby());
    solo.Frames(2);
    EXPECT_EQ(room.MemberData(solo.id, "hasmap"), "");
    // A file that cannot be hashed is not offered, and is not had.
    readable = false;
    EXPECT_TRUE(IsNilGuid(solo.lobby->RequestMap(duel)));
    EXPECT_TRUE(IsNilGuid(solo.lobby->RequestMap(LobbyMapEntry())));
    // A second XOR with 0xFF brings the old byte back, so the digests would match again. The file
    // still cannot be read, which shows that `hasmap` stays empty because of the failed hash and
    // not because of a difference; once it is readable, the map is back.
    onDisk.bytes[5] ^= 0xFF;
    EXPECT_TRUE(solo.lobby->SyncFromLobby());
    solo.Frames(2);
    EXPECT_EQ(room.MemberData(solo.id, "hasmap"), "");
    readable = true;
    EXPECT_TRUE(solo.lobby->SyncFromLobby());
    solo.Frames(2);
    EXPECT_EQ(room.MemberData(solo.id, "hasmap"), "duel");
    MapCatalogue::SetDigester(nullptr);
}

TEST(MissionLobbyInterface, LoadedGameLobbyKeepsMapChangesAndTakesTheSavedSettings)
{
    QuietLog quiet;
    SoloLobby solo(1);
    ASSERT_NE(solo.lobbyId, 0u);
    MissionLobby& lobby = *solo.lobby;
    struct Case
    {
        const char* key;
        uint64_t target;
        bool granting;
        bool allowed;
    };
    // With a loaded game the owner may still change the map, but the turn time, the difficulty and
    // the access are fixed. "lord" on a computer side depends on the last argument: it may be
    // granted but not asked for.
    const Case cases[] = {
        {"map", 0, true, true},           {"wturntime", 0, true, false},   {"difficultylevel", 0, true, false},
        {"access", 0, true, false},       {"playside", 1, false, true},    {"lord", 1, false, false},
        {"lord", 1, true, true},          {"start", 0, true, true},        {"ready", 0x0110000100000043ull, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lobby.MayChangeAttribute(solo.id, c.key, c.target, c.granting), c.allowed)
            << c.key << " granting " << c.granting;
    EXPECT_TRUE(lobby.IsPrivate());

    LobbySavedGame saved;
    // Three kinds of setting: one in mixed case, which must reach the lobby under its lower-case
    // key, one plain, and one unknown to the lobby, which must not be written at all.
    saved.settings = {{"WTurnTime", "45.00000"}, {"battleduration", "7"}, {"colour", "red"}};
    saved.bytes = {1, 2, 3};
    lobby.SetLoadedGame(&saved);
    solo.Frames(4);
    std::string value;
    solo.net.GetLobbyData(value, solo.lobbyId, "wturntime");
    EXPECT_EQ(value, "45.00000");
    solo.net.GetLobbyData(value, solo.lobbyId, "battleduration");
    EXPECT_EQ(value, "7");
    solo.net.GetLobbyData(value, solo.lobbyId, "colour");
    EXPECT_EQ(value, "");
    EXPECT_FLOAT_EQ(lobby.GetGameSetup().wturntime, 45.f);
    EXPECT_EQ(lobby.GetGameSetup().battleduration, 7u);
    EXPECT_EQ(lobby.GetRoom().gameStateBytes, (std::vector<uint8_t>{1, 2, 3}));
    // Taking the saved game away also drops the state bytes the room held for sending.
    lobby.SetLoadedGame(nullptr);
    EXPECT_TRUE(lobby.GetRoom().gameStateBytes.empty());
    solo.net.LeaveLobby(solo.lobbyId);
}

TEST(MissionLobbySession, HistoryRequestsAreServedFromWhatIsLeft)
{
    struct Case
    {
        const char* ask;
        size_t warnings;
        size_t refused;
    };
    // Numbers 1 to 3 are anna's and 4 is bert's. A range that begins with dropped messages draws
    // one warning even if its end is still there, as 2 to 4 shows. A reversed range is refused on
    // reading and so never reaches the point of that warning.
    const Case cases[] = {
        // anna dropped 1-3 once bert was known to have them, kept 4.
        {"askhistory bert anna 1 3\n", 1, 0},
        {"askhistory bert anna 2 4\n", 1, 0},
        {"askhistory bert anna 4 4\n", 0, 0},
        {"askhistory bert anna 5 4\n", 0, 1},
    };
    const float delay = NetworkStartDelay;
    NetworkStartDelay = 1.f;
    for (const Case& c : cases)
    {
        LogCapture log;
        std::vector<std::string> lines;
        std::string error;
        ASSERT_TRUE(RunLobbySession(Split(std::string("catalogue duel empire,elves\nuser anna\nuser bert\n"
                                                      "create anna duel\njoin bert\nready bert\nstart anna\n"
                                                      "wait 2\ngame anna 3\ngame bert 1\n") +
                                          c.ask + "seq anna\nseq bert\n"),
                                    {}, [&](const std::string& line) { lines.push_back(line); }, error))
            << error;
        EXPECT_EQ(log.Count("Can't send history to"), c.warnings) << c.ask;
        EXPECT_EQ(log.Count("refused history request: first above last"), c.refused) << c.ask;
        // What comes again is not stored again.
        ASSERT_GE(lines.size(), 2u);
        // The last two lines come from the two "seq" commands. Neither list changes with the
        // request: bert receives his own message 4 again in the third case, but his counter
        // already stands at 4.
        EXPECT_EQ(lines[lines.size() - 2], "seq anna last 4 stored 4 pending 0") << c.ask;
        EXPECT_EQ(lines.back(), "seq bert last 4 stored 1,2,3 pending 0") << c.ask;
    }
    NetworkStartDelay = delay;
}

TEST(MissionLobbySession, ThreeUsersReachAStartedGameOnALobbyServer)
{
    // This test needs a server program on the machine, so it is skipped and not failed where there
    // is none.
    if (!LobbyServerAvailable())
        GTEST_SKIP() << "prosody is not installed (scripts/packages.txt lists it)";
    LobbyServerFolder folder("zp-lobby-session");
    ASSERT_FALSE(folder.Path().empty());
    LobbyServerInfo info;
    std::string error;
    // The server reports the port it listens on through `info`, and the sessions are pointed at it
    // below. It has to be stopped at the end while the folder still exists, since the folder's
    // path is what identifies it.
    ASSERT_TRUE(StartLobbyServer(folder.Path(), 120, 20000, info, error)) << error;
    LobbySessionOptions options;
    options.backend = "xmpp";
    options.server = "127.0.0.1:" + std::to_string(info.port);
    // The same course as on the hub, with one addition: carl first asks for elves, which bert
    // holds by then, and is refused before he settles for undead. This shows that the owner's
    // decision travels back to the asker over a real connection.
    const std::vector<std::string> lines = Session(std::string(kThreeUsers) +
                                                   "request bert playside elves\n"
                                                   "request carl playside elves\n"
                                                   "request carl playside undead\n"
                                                   "request anna playside empire\n"
                                                   "ready bert\nready carl\n"
                                                   "start anna\n"
                                                   "wait 14\n"
                                                   "setup bert\n",
                                                   options);
    EXPECT_TRUE(Has(lines, "carl: net_race_not_available"));
    EXPECT_TRUE(Has(lines, "side empire human anna ready 1 outsider 0"));
    EXPECT_TRUE(Has(lines, "side elves human bert ready 1 outsider 0"));
    EXPECT_TRUE(Has(lines, "side undead human carl ready 1 outsider 0"));
    int started = 0;
    for (const std::string& line : lines)
        started += line.rfind("started ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(started, 3) << ::testing::PrintToString(lines);
    EXPECT_TRUE(StopLobbyServer(folder.Path(), error)) << error;
}

} // namespace

// The world map knows its sides by name only; their players and network
// slots (a random order of the players, not the sides' order) come from the
// set-up record of that name.
TEST(LobbyGameSetupSides, ASideRecordIsFoundByItsNameInAnyCase)
{
    LobbyGameSetup setup;
    setup.sides.resize(3);
    setup.sides[0].side = "empire";
    setup.sides[0].slot = 2;
    setup.sides[1].side = "Elves";
    setup.sides[1].slot = 0;
    setup.sides[2].side = "undead";
    // -2 is used for "no record" because -1 is already taken: it is the slot of a record that has
    // not been given one, as undead shows here. An empty or null name finds nothing and does no
    // harm.
    const struct
    {
        const char* name;
        int32_t slot; // -2: no record
    } cases[] = {{"empire", 2}, {"EMPIRE", 2}, {"elves", 0}, {"undead", -1}, {"legions", -2}, {"", -2}, {nullptr, -2}};
    for (const auto& c : cases)
    {
        // The null name needs a text of its own here, since it cannot be turned into a string for
        // the trace.
        SCOPED_TRACE(c.name ? c.name : "(null)");
        const LobbySide* side = FindSideByName(setup, c.name);
        EXPECT_EQ(side ? side->slot : -2, c.slot);
    }
}
