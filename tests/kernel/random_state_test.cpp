/*
 * Checks the text form in which a generator's state is saved: four 32-bit words and a 16-bit draw
 * count, written as hexadecimal fields. Reading tolerates extra blanks and upper case but insists
 * on the exact number of digits and fields. A refused text must leave the caller's state as it
 * was.
 */
#include "kernel/zp_random.h"

#include <gtest/gtest.h>
#include <string>

namespace {
bool SameState(const RANDOM_STATE& a, const RANDOM_STATE& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.c == b.c && a.draws == b.draws;
}
} // namespace

TEST(RandomState, TextRoundTripRestoresTheStream)
{
    RANDOM stream("save");
    stream.Sync(424242);
    for (int i = 0; i < 37; ++i)
        stream.Next();
    // Saved in mid-stream after 37 draws, so the draw count has to survive the round trip along
    // with the generator words.
    RANDOM_STATE saved;
    stream.GetState(saved);
    CString text = RANDOM::StateToText(saved);
    EXPECT_EQ(text.GetLength(), RANDOM_STATE_TEXT_LENGTH);

    // Drawn after saving, so this is the 38th value, the one the restored stream must produce
    // first without any Sync.
    uint32_t expectedNext = stream.Next();
    RANDOM_STATE read;
    ASSERT_TRUE(RANDOM::StateFromText(text.GetText(), read));
    EXPECT_TRUE(SameState(read, saved));
    RANDOM restored;
    restored.SetState(read);
    EXPECT_EQ(restored.GetDraws(), 37);
    EXPECT_EQ(restored.Next(), expectedNext);
}

TEST(RandomState, TextFormIsFixedWidthLowerCaseHex)
{
    // Leading zeros are kept, so the text is always 40 characters long: 32 digits for the words, 4
    // for the count and 4 blanks.
    RANDOM_STATE state{0x0123ABCDu, 0xFFFFFFFFu, 0, 0x80000001u, 0xBEEF};
    EXPECT_EQ(RANDOM::StateToText(state), "0123abcd ffffffff 00000000 80000001 beef");
}

TEST(RandomState, TextsAreReadWithBlanksAndEitherCase)
{
    RANDOM_STATE read;
    ASSERT_TRUE(RANDOM::StateFromText("  0123ABCD   ffffffff 00000000 80000001 BeEf  ", read));
    EXPECT_TRUE(SameState(read, RANDOM_STATE{0x0123ABCDu, 0xFFFFFFFFu, 0, 0x80000001u, 0xBEEF}));
}

TEST(RandomState, BrokenTextsAreRefusedAndChangeNothing)
{
    const char* broken[] = {
        "",
        "   ",
        "00000001 00000002 00000003 00000004",            // four fields
        "00000001 00000002 00000003 00000004 0005 0006",  // six fields
        "0000001 00000002 00000003 00000004 0005",        // 7 digits
        "000000001 00000002 00000003 00000004 0005",      // 9 digits
        "00000001 00000002 00000003 00000004 005",        // short word
        "00000001 00000002 00000003 00000004 00005",      // long word
        "00000001 0000000g 00000003 00000004 0005",       // not hex
        "00000001 00000002 00000003 00000004 000x",       // not hex in the word
        "00000001\t00000002 00000003 00000004 0005",      // tab is no separator
        "-0000001 00000002 00000003 00000004 0005",       // sign
        "0x000001 00000002 00000003 00000004 0005",       // prefix
    };
    // Five distinct nonzero values, so that a write to any single field shows up. A text that
    // fails in its last field has four good ones before it, and these must not be stored either.
    const RANDOM_STATE before{11, 22, 33, 44, 55};
    for (const char* text : broken)
    {
        SCOPED_TRACE(text);
        RANDOM_STATE state = before;
        EXPECT_FALSE(RANDOM::StateFromText(text, state));
        EXPECT_TRUE(SameState(state, before));
    }
    RANDOM_STATE state = before;
    EXPECT_FALSE(RANDOM::StateFromText(nullptr, state));
    EXPECT_TRUE(SameState(state, before));
}
