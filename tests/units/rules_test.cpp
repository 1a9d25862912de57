// The unit and battle rule settings, the crit and evasion roll, the unit
// command messages and the small helpers beside them.
#include "game/units/gmMRVStats.h"
#include "game/units/gmMRVUnitSettings.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_random.h"
#include "kernel/zp_settings_store.h"
#include "net/zp_net_page_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads each setting by its name through the store, so a misspelt registration fails just as a
// wrong default does.
TEST(UnitRuleSettings, RegisteredWithTheirDefaults)
{
    // Stops the test here if there is no store, since the lines below use the pointer.
    ASSERT_NE(g_settingsStore, nullptr);
    struct IntCase
    {
        const char* name;
        int32_t value;
    };
    const IntCase ints[] = {{"LeaderStartSkillGridPoints", 2}, {"LeaderLevelupSkillGridPoints", 2},
                            {"LevelupSkillGridPoints", 1},     {"DefenceStanceFactor", 50},
                            {"CritDefenceDec", 50},            {"BonusNodeMult", 200},
                            {"LowHealthLimit", 30},            {"BattleExpDiv", 600},
                            {"CritMin", 100},                  {"CritMax", 400},
                            {"CritProbMin", 5},                {"CritProbMax", 75},
                            {"FleeMin", 100},                  {"FleeMax", 300},
                            {"FleeProbMin", 5},                {"FleeProbMax", 50},
                            {"BaseRecovery", 5},               {"WarriorRecovery", 15},
                            {"TownRecovery", 10}};
    for (const IntCase& c : ints)
    {
        // No default in the list is -1, so a read that leaves the value untouched cannot pass.
        int32_t value = -1;
        EXPECT_TRUE(g_settingsStore->ReadInt(c.name, value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    struct FloatCase
    {
        const char* name;
        float value;
    };
    const FloatCase floats[] = {{"UnitToShipMorphTime", 1.0f},          {"GrassAttackTrailTime", 0.25f},
                                {"GrassAttackTrailWidth", 0.75f},       {"GrassAttackTrailAmplitude", 1.0f},
                                {"GrassUnitMoveAmplitude", 0.3f},       {"DeadUnitTransparency", 0.2f},
                                {"fPersonActionSoundVolume", 0.876033f}, {"fPersonFXMagicSoundVolume", 0.88843f},
                                {"fPersonFXSoundVolume", 0.847107f},    {"fPersonFXCreatureSoundVolume", 0.933885f}};
    for (const FloatCase& c : floats)
    {
        float value = -1.0f;
        EXPECT_TRUE(g_settingsStore->ReadFloat(c.name, value)) << c.name;
        EXPECT_FLOAT_EQ(value, c.value) << c.name;
    }
    // A settings file writes through to the rules.
    ASSERT_TRUE(g_settingsStore->WriteInt("CritMax", 350));
    // Looks at the variable itself, not the store, to show that a write reaches the place the
    // rules read from.
    EXPECT_EQ(UnitRules::CritMax, 350);
    // Puts the default back, because the chance tests below count on 400. The check above is an
    // EXPECT, so this still runs when it fails.
    ASSERT_TRUE(g_settingsStore->WriteInt("CritMax", 400));
}

// One row of input stats and the percentages expected for them; what names the row in a failure.
struct ChanceCase
{
    const char* what;
    int32_t crit;
    int32_t flee;
    int32_t critChance;
    int32_t fleeChance;
};

// Passes no random stream, so the chances are worked out but nothing is rolled. Both results start
// as true and both chances as -1, which shows that the call writes all four.
void CheckChances(const std::vector<ChanceCase>& cases)
{
    for (const ChanceCase& c : cases)
    {
        MRVSTATS attacker;
        MRVSTATS target;
        attacker.stats[MRV_STAT_CRIT] = c.crit;
        target.stats[MRV_STAT_FLEE] = c.flee;
        bool crit = true;
        bool flee = true;
        int32_t critChance = -1;
        int32_t fleeChance = -1;
        CalcCritAndFlee(attacker, target, nullptr, crit, flee, critChance, fleeChance);
        EXPECT_EQ(critChance, c.critChance) << c.what;
        EXPECT_EQ(fleeChance, c.fleeChance) << c.what;
        EXPECT_FALSE(crit || flee) << c.what;
    }
}

// The ratio is (crit + 1) x 100 / (flee + 1), and the other way round for evasion. Crit 24 against
// flee 9 gives 250, half way from 100 to 400, so the chance is 5 + 150 x 70 / 300 = 40. Flee 19
// against crit 9 gives 200, and 5 + 100 x 45 / 200 = 27.5 is cut to 27.
TEST(CritAndFlee, ChancesWithTheDefaults)
{
    CheckChances({
        {"equal crit and flee of 10", 9, 9, 5, 5},
        {"ratio 400 gives the highest crit chance", 39, 9, 75, 5},
        {"ratio 250 is half way", 24, 9, 40, 5},
        {"flee ratio 200 is half way", 9, 19, 5, 27},
        {"flee ratio 300 and above", 9, 99, 5, 50},
        {"negative stats clamp to 0", -50, -50, 5, 5},
        // c + 1 and c x 100 leave 32 bits here.
        {"largest crit against no flee", 2147483647, 0, 75, 5},
        {"largest flee against no crit", 0, 2147483647, 5, 50},
    });
}

// With the ends swapped the chance falls as the ratio grows: 250 gives 5 + (-150) x 70 / (-300) =
// 40, the same middle as before. A ratio of 1000 is held at 400 and gives 5.
TEST(CritAndFlee, SwappedTunablesRunTheLineTheOtherWay)
{
    ScopedValue<int32_t> min(UnitRules::CritMin, 400);
    ScopedValue<int32_t> max(UnitRules::CritMax, 100);
    CheckChances({
        {"ratio 400 gives CritProbMin", 39, 9, 5, 5},
        {"ratio above 400 gives CritProbMin", 99, 9, 5, 5},
        {"ratio 100 gives CritProbMax", 9, 9, 75, 5},
        {"ratio 250 is half way", 24, 9, 40, 5},
    });
    // Both ends are now 400, so the line has no width to divide by. A ratio of 100 lies below it
    // and gives 75, while 400 itself gives 5.
    ScopedValue<int32_t> equalMax(UnitRules::CritMax, 400);
    CheckChances({{"equal ends never divide", 9, 9, 75, 5}, {"at the end", 39, 9, 5, 5}});
}

// Equal stats give the lowest chance, raised here to 100 for both. A roll is at most 99, so both
// succeed, and the two then cancel each other out.
TEST(CritAndFlee, RollsTwoDrawsAndNeverGivesBoth)
{
    ScopedValue<int32_t> critLow(UnitRules::CritProbMin, 100);
    ScopedValue<int32_t> fleeLow(UnitRules::FleeProbMin, 100);
    RANDOM stream("test");
    stream.Sync(1234);
    bool crit = true;
    bool flee = true;
    int32_t critChance = 0;
    int32_t fleeChance = 0;
    CalcCritAndFlee(MRVSTATS(), MRVSTATS(), &stream, crit, flee, critChance, fleeChance);
    EXPECT_EQ(critChance, 100);
    EXPECT_FALSE(crit);
    EXPECT_FALSE(flee);
    // Both draws are taken even though neither result stands. Skipping one would shift all later
    // numbers of the stream.
    EXPECT_EQ(stream.GetDraws(), 2);
}

// Two streams with the same seed give the same numbers, so one predicts the rolls the other will
// feed to the call. The crit roll must be drawn first.
TEST(CritAndFlee, RollsCompareAgainstTheDraws)
{
    RANDOM draws("draws");
    RANDOM stream("stream");
    for (uint32_t seed = 1; seed < 40; ++seed)
    {
        draws.Sync(seed);
        stream.Sync(seed);
        // Scales a draw below 32768 to 0 to 99: 16384 gives 50 and 32767 gives 99.
        int32_t roll1 = int32_t(draws.Next() * 100 / 32768);
        int32_t roll2 = int32_t(draws.Next() * 100 / 32768);
        MRVSTATS attacker;
        MRVSTATS target;
        attacker.stats[MRV_STAT_CRIT] = 24;  // crit chance 40
        target.stats[MRV_STAT_FLEE] = 19;    // evasion chance 5
        bool crit = false;
        bool flee = false;
        int32_t critChance = 0;
        int32_t fleeChance = 0;
        CalcCritAndFlee(attacker, target, &stream, crit, flee, critChance, fleeChance);
        // The comparison includes equality, so a chance of 5 succeeds for the six rolls 0 to 5.
        bool wantCrit = roll1 <= critChance;
        bool wantFlee = roll2 <= fleeChance;
        if (wantCrit && wantFlee)
            wantCrit = wantFlee = false;
        EXPECT_EQ(crit, wantCrit) << seed;
        EXPECT_EQ(flee, wantFlee) << seed;
    }
}

// Copies the start of the page into a vector so that a mismatch prints the bytes. The page must
// hold at least size bytes.
std::vector<uint8_t> Bytes(const NetPage& page, uint32_t size)
{
    return std::vector<uint8_t>(page.data.get(), page.data.get() + size);
}

// Builds the expected message byte by byte, so a changed field offset or size fails even if the
// code that writes it still compiles.
TEST(UnitCmdMessage, CommonPartOfTheFourSubCommands)
{
    struct Case
    {
        uint32_t subCommand;
        uint32_t size;
    };
    const Case cases[] = {{UNIT_CMD_PROCESSPATH, 64},
                          {UNIT_CMD_ACTION_COMPLETE, 56},
                          {UNIT_CMD_PROCESSATTACK, 64},
                          {UNIT_CMD_RETREAT, 56}};
    for (const Case& c : cases)
    {
        // A new pool for each case means no bytes of the previous message can be left in the page.
        NetPagePool pool;
        NetPage* page = CreateUnitCmdMessage(pool, c.subCommand);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->usedSize, c.size);
        std::vector<uint8_t> want(c.size, 0);
        const uint8_t head[] = {0xf8, 0x2a, 0, 0, uint8_t(c.size), 0, 0, 0};
        std::memcpy(want.data(), head, sizeof head);
        // Bytes 41 to 43 stay zero, so the sub command is expected to fit in one byte.
        want[40] = uint8_t(c.subCommand);
        for (int i = 44; i < 48; ++i)
            want[i] = 0xff;
        want[50] = 0x80;
        want[51] = 0xbf;
        // The attack message is also 64 bytes long, but its last eight bytes stay zero; the path
        // message alone has them set.
        if (c.subCommand == UNIT_CMD_PROCESSPATH)
            for (int i = 56; i < 64; ++i)
                want[i] = 0xff;
        EXPECT_EQ(Bytes(*page, c.size), want) << c.subCommand;
    }
    NetPagePool pool;
    // An unknown sub command is refused without leaving a page behind in the pool.
    EXPECT_EQ(CreateUnitCmdMessage(pool, 7), nullptr);
    EXPECT_EQ(pool.GetPageCount(), 0u);
}

TEST(UnitCmdMessage, ReusedPageStartsAfresh)
{
    NetPagePool pool;
    NetPage* first = CreateUnitCmdMessage(pool, UNIT_CMD_PROCESSPATH);
    // Dirties bytes that a new message has as zero, so the check on byte 52 below can tell whether
    // the page was cleared on reuse.
    std::memset(first->data.get() + 52, 0x5a, 4);
    NetPage* busy = CreateUnitCmdMessage(pool, UNIT_CMD_RETREAT);
    // The first page is still in use, so the pool has to hand out another one.
    EXPECT_NE(busy, first);
    pool.ReleasePage(first);
    NetPage* again = CreateUnitCmdMessage(pool, UNIT_CMD_ACTION_COMPLETE);
    EXPECT_EQ(again, first);
    // The page last held a 64 byte message, so both the used size and the size inside the message
    // must be written anew.
    EXPECT_EQ(again->usedSize, 56u);
    EXPECT_EQ(again->data[4], 56);
    EXPECT_EQ(again->data[52], 0);
    EXPECT_EQ(pool.GetPageCount(), 2u);
}

// Callback for JoinTexts: user carries the list of names and the id's slot is the index into it.
// The index is not checked, so each slot must lie within the list.
CString NameOf(const ZPUID& id, void* user)
{
    const auto* names = static_cast<const std::vector<std::string>*>(user);
    return CString((*names)[id.slot].c_str());
}

// The slots are added as 1, 0, 2 so that list order differs from slot order. The same out string
// is used three times without clearing, which shows that each call replaces the old text, and an
// empty list leaves it empty.
TEST(UnitHelpers, JoinTextsInListOrder)
{
    std::vector<std::string> names = {"Archer", "Knight", "Mage"};
    CDynamicArray<ZPUID> ids;
    for (uint32_t slot : {1u, 0u, 2u})
        ids.Add(ZPUID(77, slot, slot + 1, slot));
    CString out;
    JoinTexts(ids, NameOf, &names, ", ", out);
    EXPECT_STREQ(out.GetText(), "Knight, Archer, Mage");
    ids.RemoveAt(2);
    JoinTexts(ids, NameOf, &names, ", ", out);
    EXPECT_STREQ(out.GetText(), "Knight, Archer");
    ids.RemoveAll();
    JoinTexts(ids, NameOf, &names, ", ", out);
    EXPECT_STREQ(out.GetText(), "");
}

// Checks the first value past each end, 4 and -1, so an index outside the names gives the fallback
// text.
TEST(UnitHelpers, UnitClassNames)
{
    EXPECT_STREQ(GetUnitClassString(0), "MELEE");
    EXPECT_STREQ(GetUnitClassString(1), "CASTER");
    EXPECT_STREQ(GetUnitClassString(2), "RANGE");
    EXPECT_STREQ(GetUnitClassString(3), "ROGUE");
    EXPECT_STREQ(GetUnitClassString(4), "UNKNOWN UNITCLASS");
    EXPECT_STREQ(GetUnitClassString(-1), "UNKNOWN UNITCLASS");
}

} // namespace
