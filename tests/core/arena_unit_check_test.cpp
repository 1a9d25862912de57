// The arena's unit-state check and cover messages of a network battle: the
// order a received check gives the local units, the checked readers, a check
// sent and applied again (values, active unit, checksums), and the cover
// request, answer and timer.
#include "game-scene/scene_test_support.h"
#include "base/binary_io.h"
#include "game/core/gmMRVCore.h"
#include "game/core/gmMRVUnitCheck.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "net/zp_net_catalogue.h"
#include "net/zp_net_page_pool.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The order depends on the net ids alone, so the other fields keep their defaults.
UnitCheckRecord RecordOf(int32_t id)
{
    UnitCheckRecord r;
    r.netId = id;
    return r;
}

// An entry of order is the index of the local unit that goes to that place. An entry of unmatched
// is a place whose unit was not named by a record there. For local ids 1, 2, 3 and records 3, 2, 1
// the order is 2, 1, 0 with nothing unmatched.
struct OrderCase
{
    const char* name;
    std::vector<int32_t> local;
    std::vector<int32_t> records;
    std::vector<int32_t> order;
    std::vector<uint32_t> unmatched;
};

TEST(UnitCheckOrder, PutsLocalUnitsInTheSendersOrderAndNeverLeavesAPosition)
{
    // Each expected order uses every local index exactly once, whatever the records say. With
    // local 1, 2, 3 and records 2, 9, 1, place 0 takes index 1 and place 2 takes index 0. No unit
    // is called 9, so place 1 gets the leftover index 2 and is reported. Places past the last
    // record are filled and reported in the same way. A -1 record takes the next unit without an
    // id, and counts as unmatched once none is left.
    const OrderCase cases[] = {
        {"same order", {1, 2, 3}, {1, 2, 3}, {0, 1, 2}, {}},
        {"reversed", {1, 2, 3}, {3, 2, 1}, {2, 1, 0}, {}},
        {"units without id keep their relative order", {-1, 5, -1, -1}, {5, -1, -1, -1}, {1, 0, 2, 3}, {}},
        {"ids of -1 between named units", {-1, 7, -1}, {-1, -1, 7}, {0, 2, 1}, {}},
        {"an unknown id keeps the remaining units in order", {1, 2, 3}, {2, 9, 1}, {1, 2, 0}, {1}},
        {"a repeated id counts once", {1, 2, 3}, {2, 2, 3}, {1, 0, 2}, {1}},
        {"fewer records than units", {1, 2, 3}, {3}, {2, 0, 1}, {1, 2}},
        {"records beyond the local units are ignored", {4, 5}, {5, 4, 6, 7}, {1, 0}, {}},
        {"a -1 record with no unit left without id", {1, -1}, {-1, -1}, {1, 0}, {1}},
        {"no local units", {}, {1, 2}, {}, {}},
    };
    for (const OrderCase& c : cases)
    {
        std::vector<UnitCheckRecord> records;
        for (int32_t id : c.records)
            records.push_back(RecordOf(id));
        std::vector<uint32_t> unmatched;
        EXPECT_EQ(UnitCheckOrder(c.local, records, &unmatched), c.order) << c.name;
        EXPECT_EQ(unmatched, c.unmatched) << c.name;
    }
}

// The message's length stands at byte 4 of the message itself. The bytes are copied before the
// page goes back to the pool, and the caller must not touch the page afterwards.
std::vector<uint8_t> PageBytes(NetPage* page)
{
    std::vector<uint8_t> bytes(page->data.get(), page->data.get() + LoadU32LE(page->data.get() + 4));
    NetPagePool::Global().ReleasePage(page);
    return bytes;
}

// Builds a check for active unit 12 with change code 4 and the given number of records, whose net
// ids run from 10 upwards. The checksums differ from record to record, so a reader using a wrong
// stride is noticed.
std::vector<uint8_t> CheckMessage(uint32_t count)
{
    NetPage* page = BuildUnitDataCheckMessage(12, 4);
    // The result is a byte offset into the page, not a pointer. It is added to the page's data
    // after the allocation, and it cannot lie inside the 56 bytes of the fixed part.
    const int32_t first = AllocUnitCheckRecords(*page, count);
    EXPECT_GE(first, 56);
    for (uint32_t i = 0; i < count; ++i)
    {
        UnitCheckRecord r;
        r.netId = int32_t(i) + 10;
        r.iniPenalty = -3;
        r.arenaA = 1;
        r.spentAp = 2;
        r.arenaB = 3;
        r.spentCover = 1;
        r.checksum = 0xDEADBEEFu + i;
        WriteUnitCheckRecord(page->data.get() + first + i * kUnitCheckRecordSize, r);
    }
    return PageBytes(page);
}

TEST(UnitCheckMessages, ReadBackWhatWasBuiltAndRefuseRecordsLeavingTheMessage)
{
    const std::vector<uint8_t> good = CheckMessage(3);
    // The fixed part of 56 bytes and three records of 28 make 140 bytes. The damaged copies below
    // are measured against this size.
    ASSERT_EQ(good.size(), 56u + 3 * 28u);
    EXPECT_EQ(LoadU32LE(good.data() + 32), 0xFFFFFFFFu) << "game sequence unset until sent";
    UnitDataCheck check;
    std::string reason;
    ASSERT_TRUE(ReadUnitDataCheck(good.data(), uint32_t(good.size()), check, reason)) << reason;
    EXPECT_EQ(check.activeNetId, 12);
    EXPECT_EQ(check.changeCode, 4);
    ASSERT_EQ(check.records.size(), 3u);
    EXPECT_EQ(check.records[2].netId, 12);
    EXPECT_EQ(check.records[2].iniPenalty, -3);
    EXPECT_EQ(check.records[2].checksum, 0xDEADBEEFu + 2);

    // One 32-bit field to overwrite in a good message. The offsets are 0 for the message id, 4 for
    // the size, 48 for the record count and 52 for the place of the first record.
    struct Poke
    {
        const char* name;
        uint32_t offset;
        uint32_t value;
    };
    // Four records would need 168 bytes where 140 exist. The two values near the top of the range
    // catch sums done in 32 bits: a count of 0xFFFFFFFF times 28 wraps to -28, and offset
    // 0xFFFFFFF0 plus 84 bytes of records wraps to 68. Both results would seem to fit into the
    // message.
    const Poke pokes[] = {
        {"one record more than the bytes", 48, 4},
        {"a huge count", 48, 0xFFFFFFFFu},
        {"records pointing past the end", 52, 1000},
        {"records pointing into the header", 52, 0xFFFFFFF0u},
        {"a size beyond the bytes at hand", 4, uint32_t(good.size()) + 1},
        {"another message id", 0, 10022},
    };
    for (const Poke& p : pokes)
    {
        // A fresh copy for each case keeps the message wrong in a single field, so a refusal can
        // be put down to that field.
        std::vector<uint8_t> bad = good;
        StoreU32LE(bad.data() + p.offset, p.value);
        EXPECT_FALSE(ReadUnitDataCheck(bad.data(), uint32_t(bad.size()), check, reason)) << p.name;
        EXPECT_FALSE(reason.empty()) << p.name;
    }
    EXPECT_FALSE(ReadUnitDataCheck(good.data(), 40, check, reason)) << "cut inside the fixed part";
}

TEST(UnitCheckMessages, CoverMessagesHaveTheirSizesAndFields)
{
    // The unit state notice packs its id without alignment into bytes 33 to 36, low byte first,
    // which gives the odd size of 37. Cutting off one byte therefore cuts the id, and the reader
    // has to refuse it.
    const std::vector<uint8_t> req = PageBytes(BuildCoverReqMessage(7, 2));
    const std::vector<uint8_t> unit = PageBytes(BuildArenaCoverUnitMessage(9));
    const std::vector<uint8_t> state = PageBytes(BuildArenaUnitStateNotice(true, 0x01020304));
    ASSERT_EQ(req.size(), 48u);
    ASSERT_EQ(unit.size(), 44u);
    ASSERT_EQ(state.size(), 37u);
    int32_t id = 0;
    int32_t slot = 0;
    bool cover = false;
    std::string reason;
    ASSERT_TRUE(ReadCoverReq(req.data(), 48, id, slot, reason));
    EXPECT_EQ(id, 7);
    EXPECT_EQ(slot, 2);
    ASSERT_TRUE(ReadArenaCoverUnit(unit.data(), 44, id, reason));
    EXPECT_EQ(id, 9);
    ASSERT_TRUE(ReadArenaUnitState(state.data(), 37, cover, id, reason));
    EXPECT_TRUE(cover);
    EXPECT_EQ(id, 0x01020304) << "the unaligned id at 33";
    EXPECT_EQ(state[33], 0x04);
    EXPECT_FALSE(ReadArenaUnitState(state.data(), 36, cover, id, reason));
    // A message of another kind is refused even though it is complete in itself.
    EXPECT_FALSE(ReadCoverReq(unit.data(), 44, id, slot, reason));
}

// The core's send hook is a plain function without room for a context, so the captured messages go
// through this pointer. It points to the running test's list between SetUp and TearDown and is
// null otherwise, in which case messages are dropped.
std::vector<std::vector<uint8_t>>* s_arenaSent = nullptr;

// Copies the whole message, with its length taken from byte 4, so the tests can read it after the
// core is done with it.
void CaptureArenaMessage(GMMRVCORE&, const uint8_t* message)
{
    if (s_arenaSent)
        s_arenaSent->emplace_back(message, message + LoadU32LE(message + 4));
}

// Stands in for the lobby's slot lookup and makes this machine slot 1.
int32_t SlotOne(GMMRVCORE&)
{
    return 1;
}

// An arena of 10 by 8 hexes in a running network game, with the core's outgoing messages caught in
// a list. The turn starts as not local, the state of a machine that receives checks.
class ArenaUnitCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        map.reset(new ZPHexmap());
        map->SetSize(10, 8);
        // The scene gets its map before the grid is built on it, and the game is already in arena
        // mode by then.
        scene().hexmap = map.get();
        scene().InitPlaySides();
        world.core.gameMode = MRV_GAME_MODE_ARENA;
        scene().BuildArenaGrid();
        world.core.networkGame = 1;
        world.core.localTurn = false;
        world.core.Net().netSendGameMessage = &CaptureArenaMessage;
        s_arenaSent = &sent;
    }
    void TearDown() override
    {
        // The capture is switched off first, so nothing sent while clearing up is written to the
        // list.
        s_arenaSent = nullptr;
        world.core.Battle().ClearCoverState();
        scene().DeleteUnits();
        scene().Clear();
        // The scene belongs to the world, which is declared before the map and so destroyed after
        // it. Without this line the scene would be left holding a pointer to a deleted map.
        scene().hexmap = nullptr;
    }
    GMMRV_ARENA_SCENE& scene() { return world.core.arenaScene; }
    // Puts a unit on the field and then gives it its net id, where -1 means that it has none. The
    // first name becomes the unit id that the order checks compare.
    MRVUNIT& Place(const char* name, const char* side, int32_t hex, int32_t netId)
    {
        MRVUNIT& unit = world.Make(name, name, side, hex);
        EXPECT_TRUE(scene().AddUnit(unit.id, 1, side, hex, false));
        unit.networkId = netId;
        return unit;
    }
    // The unit ids in the scene's present order, so that a change of order reads as a list of
    // names.
    std::vector<std::string> Order()
    {
        std::vector<std::string> names;
        for (const ZPUID& id : scene().GetUnits())
            names.push_back(MRVUNIT::FromId(id)->unitId.GetText());
        return names;
    }
    // The check of the units as they stand, read back.
    UnitDataCheck SendCheck(int32_t code)
    {
        // Emptying the list first makes entry 0 the message of this very call.
        sent.clear();
        EXPECT_TRUE(world.core.Net().Net_SendUnitDataCheck(code));
        UnitDataCheck check;
        std::string reason;
        // A function that returns a value cannot use the ASSERT macros, so a missing message is
        // reported here and the guard below prevents reading an absent entry. The caller then gets
        // a default check.
        EXPECT_EQ(sent.size(), 1u);
        if (!sent.empty())
        {
            EXPECT_TRUE(ReadUnitDataCheck(sent[0].data(), uint32_t(sent[0].size()), check, reason)) << reason;
            // The message catalogue reads it as well.
            std::vector<std::string> lines;
            EXPECT_TRUE(ReadNetMessage(sent[0].data(), uint32_t(sent[0].size()), lines, reason)) << reason;
        }
        return check;
    }
    // Passes the records straight to the handler instead of going through message bytes, which
    // lets a test alter single fields of a check between sending and applying.
    void Apply(const UnitDataCheck& check)
    {
        world.core.Net().Net_OnUnitDataCheck(check.activeNetId, check.changeCode, uint32_t(check.records.size()),
                                       check.records.data());
    }

    SceneWorld world;
    std::unique_ptr<ZPHexmap> map;
    std::vector<std::vector<uint8_t>> sent;
};

TEST_F(ArenaUnitCheck, AppliedCheckRestoresOrderValuesAndActiveUnitWithoutMismatch)
{
    MRVUNIT& a = Place("knight", "empire", 11, 3);
    MRVUNIT& b = Place("archer", "empire", 12, 5);
    MRVUNIT& c = Place("wolf", "neutral", 30, -1);
    MRVUNIT& d = Place("bear", "neutral", 31, -1);
    a.iniPenalty = 4;
    a.spentAp = 1;
    b.spentCover = 1;
    c.spentAp = 2;
    ASSERT_TRUE(scene().SetActiveUnit(b.id));
    // The check is taken before the drift below, so it holds the values, order and active unit
    // that applying it has to bring back.
    const UnitDataCheck check = SendCheck(2);
    EXPECT_EQ(check.activeNetId, 5);
    EXPECT_EQ(check.changeCode, 2);
    ASSERT_EQ(check.records.size(), 4u);

    // Drift on this machine: another order, other values of the named units
    // and of those without id.
    CDynamicArray<int32_t> shuffle;
    // The order becomes bear, archer, wolf, knight. The records name 3, 5, -1, -1, so knight and
    // archer return to the first two places and bear, now ahead of wolf, takes the third.
    for (int32_t i : {3, 1, 2, 0})
        shuffle.Add(i);
    ASSERT_TRUE(scene().ReorderUnits(shuffle));
    a.iniPenalty = 0;
    a.spentAp = 0;
    b.spentCover = 0;
    c.spentAp = 7;
    // Having no active unit beforehand shows that the check sets it by net id 5, rather than
    // leaving the old one standing.
    scene().SetActiveUnit(ZPUID());

    LogCapture log;
    Apply(check);
    // The units without a net id cannot be told apart: they take the places
    // of the -1 records in their own (local) order.
    EXPECT_EQ(Order(), (std::vector<std::string>{"knight", "archer", "bear", "wolf"}));
    EXPECT_EQ(a.iniPenalty, 4);
    EXPECT_EQ(a.spentAp, 1);
    EXPECT_EQ(b.spentCover, 1);
    EXPECT_EQ(c.spentAp, 7) << "a unit without net id takes no values";
    EXPECT_EQ(scene().GetActiveUnit(), b.id);
    EXPECT_EQ(world.core.Net().unitChangeCode, 2);
    EXPECT_TRUE(log.Contains("set active unit '"));
    // The wolf still holds 7 where the sender had 2, and yet no mismatch is logged for it.
    EXPECT_EQ(log.Count("missmatch unit data"), 0u) << log.Text();
    (void)d;
}

TEST_F(ArenaUnitCheck, PokedChecksumGivesOneMismatchLineAndUnknownIdsAreLogged)
{
    Place("knight", "empire", 11, 3);
    Place("archer", "empire", 12, 5);
    UnitDataCheck check = SendCheck(1);
    ASSERT_EQ(check.records.size(), 2u);
    // One flipped bit in the archer's checksum, while the units themselves are unchanged. The
    // knight still agrees with its record, so exactly one line may appear.
    check.records[1].checksum ^= 0x10u;
    {
        // The capture lives in a block of its own, which keeps its mismatch line out of the count
        // made at the end of the test.
        LogCapture log;
        Apply(check);
        EXPECT_EQ(log.Count("missmatch unit data:\n["), 1u) << log.Text();
    }
    // A record naming no local unit: the order stays whole and the place is
    // logged; the active id matching nothing leaves no active unit.
    UnitDataCheck unknown = SendCheck(1);
    // The knight is now named by no record. It takes the place left over, which is its old one,
    // and it is not compared with the record of unit 99.
    unknown.records[0].netId = 99;
    unknown.activeNetId = 42;
    LogCapture log;
    Apply(unknown);
    EXPECT_EQ(Order(), (std::vector<std::string>{"knight", "archer"}));
    EXPECT_TRUE(scene().GetActiveUnit().IsNull());
    EXPECT_TRUE(log.Contains("names unit 99")) << log.Text();
    EXPECT_EQ(log.Count("missmatch unit data"), 0u) << "only units matched to their record are compared";
}

TEST_F(ArenaUnitCheck, CoverRequestAnsweredAtOnceWithFlag08ElseTimedOutAsDeclined)
{
    Place("knight", "empire", 11, 3);
    MRVUNIT& guard = Place("archer", "neutral", 12, 5);
    world.core.Net().netArenaLobby.localSlot = &SlotOne;
    // Both requests ask for the cover of unit 5 and differ in the slot that has to decide. Slot 1
    // is this machine.
    const std::vector<uint8_t> request = PageBytes(BuildCoverReqMessage(5, 1));
    const std::vector<uint8_t> other = PageBytes(BuildCoverReqMessage(5, 2));

    // The done field is the handler's return value: false means that the decision is still open
    // and an answer has yet to be sent.
    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* message;
        uint32_t flags;
        bool done;
        int32_t answers;
    };
    // The waiting case must stay last, because the timer check after the loop goes on from the
    // open decision it leaves behind. The value 0x86 does not contain 0x08, so the first case also
    // runs without the immediate answer.
    const Case cases[] = {
        {"another machine's slot", &other, 0x86u, true, 0},
        {"flag 0x08 answers at once", &request, 0x86u | 0x08u, true, 1},
        {"the decision waits", &request, 0x86u & ~0x08u, false, 0},
    };
    for (const Case& c : cases)
    {
        sent.clear();
        // The covering unit and the flags are set anew for each case, so no case inherits a
        // decision from the one before it.
        world.core.coverUnit = ZPUID();
        world.core.coreFlags = c.flags;
        EXPECT_EQ(world.core.Net().Net_OnCoverReq(c.message->data(), uint32_t(c.message->size())), c.done) << c.name;
        EXPECT_EQ(int32_t(sent.size()), c.answers) << c.name;
        if (c.answers)
        {
            bool cover = false;
            int32_t id = 0;
            std::string reason;
            ASSERT_TRUE(ReadArenaUnitState(sent[0].data(), uint32_t(sent[0].size()), cover, id, reason)) << reason;
            EXPECT_TRUE(cover) << c.name;
            EXPECT_EQ(id, 5) << c.name;
        }
    }
    // The decision is running: the timer counts down and declines at 0.
    EXPECT_EQ(world.core.coverUnit, guard.id);
    // At least one of the bits 0x20 and 0x200 is set while the decision waits. Both have to be
    // gone once it has been answered.
    EXPECT_NE(world.core.coreFlags & 0x220u, 0u);
    sent.clear();
    // The first step of 0.2 leaves 0.05 seconds, so nothing happens yet. The second passes zero,
    // sends the answer and returns true.
    world.core.Net().arenaActionTimer = 0.25f;
    EXPECT_FALSE(world.core.Net().Net_UpdateArenaTimer(0.2f));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(world.core.Net().Net_UpdateArenaTimer(0.2f));
    ASSERT_EQ(sent.size(), 1u);
    // Starts as true so that the false expected below must come out of the message. The id starts
    // at 0 for the same reason.
    bool cover = true;
    int32_t id = 0;
    std::string reason;
    ASSERT_TRUE(ReadArenaUnitState(sent[0].data(), uint32_t(sent[0].size()), cover, id, reason)) << reason;
    EXPECT_FALSE(cover) << "a decision whose time ran out is declined";
    std::vector<std::string> lines;
    EXPECT_TRUE(ReadNetMessage(sent[0].data(), uint32_t(sent[0].size()), lines, reason)) << reason;
    EXPECT_EQ(id, 5);
    EXPECT_EQ(world.core.coreFlags & 0x220u, 0u);
    EXPECT_TRUE(world.core.coverUnit.IsNull());
}

TEST_F(ArenaUnitCheck, TheEndOfAUnitsTurnSendsTheCheckWithItsChangeCode)
{
    MRVUNIT& a = Place("knight", "empire", 11, 3);
    Place("archer", "neutral", 12, 5);
    ASSERT_TRUE(scene().SetActiveUnit(a.id));
    // The fixture starts as the waiting machine. Here the turn is made local before the unit's
    // turn is ended.
    world.core.localTurn = true;
    sent.clear();
    // The returned change code is the one the message must carry, so both are compared without
    // fixing which code it is.
    const int32_t code = world.core.Battle().EndUnitTurn();
    ASSERT_EQ(sent.size(), 1u);
    UnitDataCheck check;
    std::string reason;
    ASSERT_TRUE(ReadUnitDataCheck(sent[0].data(), uint32_t(sent[0].size()), check, reason)) << reason;
    EXPECT_EQ(check.changeCode, code);
    EXPECT_EQ(check.records.size(), 2u);
    // The message is compared with the unit active after the call. It must therefore be built once
    // the next unit has been chosen, not while the old one is still active. Without an active unit
    // it carries -1.
    const MRVUNIT* active = MRVUNIT::FromId(scene().GetActiveUnit());
    EXPECT_EQ(check.activeNetId, active ? active->networkId : -1);

    // Outside a network game nothing is sent.
    world.core.networkGame = 0;
    sent.clear();
    world.core.Battle().EndUnitTurn();
    EXPECT_TRUE(sent.empty());
}

TEST_F(ArenaUnitCheck, CoverRequestForAMissingUnitEndsTheNetworkGame)
{
    Place("knight", "empire", 11, 3);
    // The field holds net id 3 alone, so 77 finds no unit. The handler then reports the request as
    // done, since no decision can be waited for.
    const std::vector<uint8_t> request = PageBytes(BuildCoverReqMessage(77, 1));
    LogCapture log;
    EXPECT_TRUE(world.core.Net().Net_OnCoverReq(request.data(), uint32_t(request.size())));
    EXPECT_TRUE(log.Contains("Fatal for net game"));
    EXPECT_EQ(world.core.networkGame, 0) << "the network game has ended";
}

} // namespace
