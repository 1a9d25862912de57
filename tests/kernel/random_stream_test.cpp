/*
 * Pins down the generator's number sequence and the bookkeeping around it: draw counts, ids,
 * names, copies and trace output. Sync derives the whole state from a seed and sets the draw count
 * to 0, so streams synced alike give the same values. Check compares the draw count with another
 * one to tell whether two streams are still in step. The id counter is shared by all streams, so
 * tests that look at ids set it first with SetLastId.
 */
#include "kernel/zp_log.h"
#include "kernel/zp_random.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string StateText(const RANDOM& stream)
{
    RANDOM_STATE state;
    stream.GetState(state);
    return RANDOM::StateToText(state).GetText();
}

} // namespace

// Expected values worked out from the generator's formulas by a separate
// script, not taken from this code.
TEST(RandomStream, SyncedValuesFollowTheKissFormulas)
{
    struct Case
    {
        uint32_t seed;
        const char* seeded;
        uint32_t values[6];
        const char* after;
    };
    // The state texts list x, y, z, c and the draw count; the last group goes from 0000 to 0006
    // over the six draws.
    const Case cases[] = {
        {0, "00003039 c6e5747a baf0b2ab 205c01ff 0000", {27237, 24446, 3367, 8311, 19185, 25323},
         "146eabdb ff726198 452a2e6d 029f2e7d 0006"},
        {1, "00013e06 dffc5126 b7f408b4 2470f971 0000", {6297, 13173, 17881, 31421, 29761, 29546},
         "93b54180 15bd6a2d 9e1d894d 0397e002 0006"},
        {12345, "32d2b2de f5a153da b6fe6930 27f677e1 0000", {1218, 23673, 3250, 4000, 2356, 16154},
         "a734ed98 19c19dac 2cadc77a 27f53265 0006"},
        {0xFFFFFFFFu, "ffff226c 6de75915 58aa0b9d 11e179ee 0000", {9369, 26781, 3373, 538, 15584, 31506},
         "95281636 a72db3a3 f0d80c66 0157a0b6 0006"},
    };
    RANDOM stream("test");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.seed);
        // Disturbs the state first, to show that Sync leaves nothing behind from earlier draws or
        // the previous seed.
        stream.Next();
        stream.Sync(c.seed);
        EXPECT_EQ(StateText(stream), c.seeded);
        for (uint32_t expected : c.values)
            EXPECT_EQ(stream.Next(), expected);
        EXPECT_EQ(StateText(stream), c.after);
    }
}

// Only the 16-bit count returns to 0. The generator state does not, and the stream simply
// continues, so equal counts can also mean a distance of 65536 draws.
TEST(RandomStream, DrawCounterWrapsAfter65536Draws)
{
    RANDOM stream;
    stream.Sync(7);
    for (int i = 0; i < 65536; ++i)
        stream.Next();
    EXPECT_EQ(stream.GetDraws(), 0);
    EXPECT_EQ(StateText(stream), "cada90d4 a3a20c0e 6e456669 16961b00 0000");
    EXPECT_EQ(stream.Next(), 31556u);
    EXPECT_EQ(stream.GetDraws(), 1);
}

TEST(RandomStream, StreamsSyncedAlikeStayAlikeAndCheckExactCounts)
{
    RANDOM a("a");
    RANDOM b("b");
    uint32_t seed = a.Init();
    a.Next();
    b.Sync(seed);
    // The extra draw has put a one step ahead; syncing again brings both streams to the same state
    // and the count back to 0.
    a.Sync(seed);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(a.Next(), b.Next());
    EXPECT_EQ(a.GetDraws(), 100);
    EXPECT_TRUE(a.Check(b.GetDraws()));
    EXPECT_TRUE(a.Check(100));
    // One draw too few fails just like one too many: the counts must be equal.
    EXPECT_FALSE(a.Check(99));
    EXPECT_FALSE(a.Check(101));
    b.Next();
    EXPECT_FALSE(a.Check(b.GetDraws()));
}

TEST(RandomStream, NamesIdsAndCopies)
{
    RANDOM::SetLastId(11);
    RANDOM source("Battle");
    EXPECT_EQ(source.GetId(), 12);
    RANDOM unnamed;
    EXPECT_EQ(unnamed.GetId(), 13);
    // A stream without a name goes by its id in decimal, and SetID(nullptr) returns to that.
    // Renaming leaves the id unchanged.
    EXPECT_EQ(unnamed.GetName(), "13");

    unnamed.SetID("Map");
    EXPECT_EQ(unnamed.GetName(), "Map");
    EXPECT_EQ(unnamed.GetId(), 13);
    unnamed.SetID(nullptr);
    EXPECT_EQ(unnamed.GetName(), "13");

    source.Sync(99);
    source.Next();
    source.SetTrace(true);
    // Gives the copy the same id, 12, as the source. The trace test below, with ids 5 and 6, shows
    // that the number appended to the name is the target's.
    RANDOM::SetLastId(11);
    RANDOM copy("x");
    EXPECT_EQ(copy.GetId(), 12);
    // Copy takes over the generator words and the trace setting but starts the draw count at 0, so
    // both streams give the same next value while their counts differ.
    RANDOM::Copy(source, copy);
    EXPECT_EQ(copy.GetName(), "Battle 12");
    EXPECT_EQ(copy.GetDraws(), 0);
    EXPECT_TRUE(copy.IsTracing());
    RANDOM_STATE a;
    RANDOM_STATE b;
    source.GetState(a);
    copy.GetState(b);
    EXPECT_EQ(a.draws, 1);
    EXPECT_EQ(b.draws, 0);
    EXPECT_EQ(b.x, a.x);
    EXPECT_EQ(b.y, a.y);
    EXPECT_EQ(b.z, a.z);
    EXPECT_EQ(b.c, a.c);
    source.SetTrace(false);
    copy.SetTrace(false);
    EXPECT_EQ(copy.Next(), source.Next());
}

TEST(RandomStream, IdCounterWraps)
{
    // The next id after 0xFFFF is 0, and counting goes on from there, so an id can come up again.
    RANDOM::SetLastId(0xFFFF);
    RANDOM last;
    EXPECT_EQ(last.GetId(), 0);
    RANDOM next;
    EXPECT_EQ(next.GetId(), 1);
}

TEST(RandomStream, TraceLinesNameTheStream)
{
    RANDOM::SetLastId(4);
    // Starts before the first stream is made, because the constructor already writes a trace
    // message.
    LogCapture log;
    RANDOM a("Dice", true);
    a.Sync(0);
    a.Next();
    a.Check(3);
    a.SetID("Die");
    // Built without tracing, so there is no "New" message for this stream; turning tracing on
    // later writes nothing either.
    RANDOM b(nullptr, false);
    b.SetTrace(true);
    RANDOM::Copy(a, b);
    EXPECT_EQ(log.Text(), "[  ] RANDOM::New [Dice]\r\n"
                        "[  ] RANDOM::Sync [Dice] by 0\r\n"
                        "[  ] RANDOM::Next [Dice] #1 = 27237\r\n"
                        "[  ] RANDOM::Check [Dice] 1 vs 3\r\n"
                        "[  ] RANDOM::SetID 'Dice' -> 'Die'\r\n"
                        "[  ] RANDOM::Copy from [Die] to [Die 6]\r\n");
    log.Clear();
    RANDOM quiet("Quiet");
    quiet.Sync(1);
    quiet.Next();
    EXPECT_EQ(log.Text(), "");
}

// Init returns the seed it used, which is enough to replay the stream elsewhere through Sync. It
// also starts the count at 0, as the final count of 5 shows.
TEST(RandomStream, InitSeedReproducesTheStream)
{
    RANDOM a;
    uint32_t seed = a.Init();
    std::vector<uint32_t> first;
    for (int i = 0; i < 5; ++i)
        first.push_back(a.Next());
    RANDOM b;
    b.Sync(seed);
    for (uint32_t value : first)
        EXPECT_EQ(b.Next(), value);
    EXPECT_EQ(a.GetDraws(), 5);
}
