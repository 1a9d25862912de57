/*
 * Checks how MESSAGE reads arguments that PackMessage has stored under a signature of one letter
 * per argument. Packing reports unknown letters, unsuitable values and wrong counts as errors;
 * reading reports mismatches as warnings and hands out a default. A reader moves on only if the
 * next letter is its own, so a wrong guess costs nothing and the right reader can follow. Each
 * test keeps its pack in a local while the message reads from it, and the fixture captures the log
 * for both steps. ReadAs turns every kind of result into text for the shared tables.
 */
#include "kernel/math/zp_vector.h"
#include "kernel/zp_log.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_message.h"
#include "kernel/zp_string.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
struct Record16
{
    int32_t code, a, b, zero;
};

// Only the address matters: ReadAs recognises it and answers "target".
int g_target;

class MessageTest : public ::testing::Test
{
protected:
    LogCapture log;
};

// ReadAs prints the first id word and the slot, so this handle appears as "handle 73" in the
// expected values.
MelHandle SomeHandle()
{
    return MelHandle(MelId{{7, 8, 9}}, 3, nullptr, 0);
}

// Reads the next argument with the reader of the letter and writes the value
// as text, so one table can hold every type.
std::string ReadAs(char letter, MESSAGE& m)
{
    char text[160];
    switch (letter)
    {
    case 'b':
        return m.GetBool() ? "true" : "false";
    case 'l':
        return std::to_string(m.GetLong());
    case 'u':
        return std::to_string(m.GetUnsigned());
    case 'f':
        std::snprintf(text, sizeof(text), "%g", m.GetFloat());
        return text;
    case 'd':
        std::snprintf(text, sizeof(text), "%g", m.GetDouble());
        return text;
    case 'p':
        return m.GetPointer() == &g_target ? "target" : (m.GetPointer() ? "other" : "null");
    case 'i':
    {
        // Here and in the cases below, the output starts with a value that is not the default. A
        // reader that left it untouched on a mismatch would return that value and fail the
        // comparison.
        MelHandle h = SomeHandle();
        h.slot = 99; // must be overwritten
        m.GetHandle(h);
        return h.IsNull() ? "null handle" : "handle " + std::to_string(h.id.words[0]) + std::to_string(h.slot);
    }
    case 'n':
    {
        ZPUID id(1, 1, 1, 1);
        m.GetUid(id);
        std::snprintf(text, sizeof(text), "%x %x %x %x", id.kind, id.object, id.serial, id.slot);
        return text;
    }
    case 'v':
    {
        Vector3 v(9, 9, 9);
        m.GetVector(v);
        std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
        return text;
    }
    case 's':
    {
        const char* s = m.GetString();
        return s ? s : "(null)";
    }
    case 't':
    {
        int64_t value = 1;
        m.GetInt64(value);
        return std::to_string(value);
    }
    case 'r':
    {
        Record16 r{1, 1, 1, 1};
        m.GetRecord16(r);
        std::snprintf(text, sizeof(text), "%d %d %d %d", r.code, r.a, r.b, r.zero);
        return text;
    }
    }
    // Reached only for a letter without a case; "?" matches no entry of the tables.
    return "?";
}

// This string, kDefaults, kExpected and the arguments in PackAll run in parallel by index.
// Position 6, for example, is 'i' with default "null handle" and expected "handle 73". A new
// letter needs an entry in all four and a case in ReadAs.
const char kAllLetters[] = "blufdpinvstr";
const char* const kDefaults[] = {"false", "0",       "0",     "0",         "0", "null",
                                 "null handle", "ffffffff ffffffff ffffffff ffffffff", "0 0 0", "(null)", "0", "0 0 0 0"};
// The values expose a wrong width or sign: 4000000000 does not fit a signed 32-bit integer and
// -9000000000 needs 64 bits. The fractions are exact in binary, so %g prints them without
// rounding.
const char* const kExpected[] = {"true", "-5", "4000000000", "2.5", "-0.125", "target",
                                 "handle 73", "4c 10 20 30", "1 -2 3.5", "text", "-9000000000", "2 10 20 0"};

auto PackAll()
{
    return PackMessage(kAllLetters, true, -5, 4000000000u, 2.5f, -0.125, &g_target, SomeHandle(),
                       ZPUID(0x4C, 0x10, 0x20, 0x30), Vector3(1, -2, 3.5f), "text", int64_t(-9000000000),
                       Record16{2, 10, 20, 0});
}
} // namespace

TEST_F(MessageTest, EveryLetterReadsBackAndEveryOtherReaderGivesItsDefault)
{
    auto pack = PackAll();
    MESSAGE m(pack.Args());
    // For each argument the eleven wrong readers go first and must leave the position alone; only
    // then does the right one consume it. That is why a single message serves the whole table.
    for (int k = 0; kAllLetters[k]; ++k)
    {
        char letter = kAllLetters[k];
        for (int other = 0; kAllLetters[other]; ++other)
        {
            if (other == k)
                continue;
            SCOPED_TRACE(std::string("argument ") + letter + " read as " + kAllLetters[other]);
            EXPECT_EQ(ReadAs(kAllLetters[other], m), kDefaults[other]);
            EXPECT_EQ(m.PeekType(), letter) << "a mismatching reader must not move on";
        }
        EXPECT_EQ(ReadAs(letter, m), kExpected[k]) << "letter " << letter;
    }
    EXPECT_EQ(m.PeekType(), 0);
    EXPECT_NE(log.Text().find("[WW] MESSAGE::GetLong: next argument is 'b', not 'l', in \"blufdpinvstr\"\r\n"),
              std::string::npos)
        << log.Text();
}

// Reading too far is harmless and can be repeated: the position stays on the terminator, every
// default comes back, and the log gets warnings but no errors.
TEST_F(MessageTest, PastTheEndEveryReaderGivesItsDefault)
{
    auto pack = PackMessage("l", 3);
    MESSAGE m(pack.Args());
    EXPECT_EQ(m.GetLong(), 3);
    EXPECT_EQ(m.PeekType(), 0);
    EXPECT_FALSE(m.CheckType('\0')) << "the terminator is never consumed";
    for (int k = 0; kAllLetters[k]; ++k)
        EXPECT_EQ(ReadAs(kAllLetters[k], m), kDefaults[k]) << kAllLetters[k];
    EXPECT_NE(log.Text().find("[WW] MESSAGE::GetLong: no argument left in \"l\"\r\n"), std::string::npos) << log.Text();
    EXPECT_EQ(log.Text().find("[EE]"), std::string::npos) << log.Text();
}

TEST_F(MessageTest, LongThenFloatAndTheWrongOrder)
{
    auto pack = PackMessage("lf", 5, 2.5f);
    MESSAGE m(pack.Args());
    // The float reader comes too early and gets 0 without moving, so the correct order still works
    // afterwards.
    EXPECT_EQ(m.GetFloat(), 0.0);
    EXPECT_EQ(m.GetLong(), 5);
    EXPECT_EQ(m.GetFloat(), 2.5);
    m.Rewind();
    EXPECT_EQ(m.PeekType(), 'l');
    EXPECT_EQ(m.GetLong(), 5);
    EXPECT_EQ(m.GetFloat(), 2.5);
}

// Reset puts a new signature over the arguments not yet read and makes the current position the
// new start. Rewind therefore returns to the 7, not to "head".
TEST_F(MessageTest, RewindAfterResetReturnsToTheNewStart)
{
    auto pack = PackMessage("slu", "head", 7, 8u);
    MESSAGE m(pack.Args());
    EXPECT_STREQ(m.GetString(), "head");
    // The rest is reread under a signature of the receiver's own; a 32-bit
    // value may be taken as signed or unsigned, as it travelled.
    m.Reset("ul");
    EXPECT_EQ(m.GetUnsigned(), 7u);
    EXPECT_EQ(m.GetLong(), 8);
    EXPECT_EQ(m.PeekType(), 0);
    m.Rewind();
    EXPECT_EQ(m.GetUnsigned(), 7u);
    // A null signature leaves nothing to read, even though arguments remain.
    m.Reset(nullptr);
    EXPECT_EQ(m.PeekType(), 0);
    EXPECT_FALSE(m.CheckType('l'));
    EXPECT_EQ(m.GetLong(), 0);
}

// 256 is 0x100, whose low byte is 0, so it reads as false. 0x101 and 2 have a nonzero low byte and
// read as true.
TEST_F(MessageTest, BooleanReadsOnlyTheLowByte)
{
    auto pack = PackMessage("bbbb", 256, 0x101, false, 2);
    MESSAGE m(pack.Args());
    EXPECT_FALSE(m.GetBool());
    EXPECT_TRUE(m.GetBool());
    EXPECT_FALSE(m.GetBool());
    EXPECT_TRUE(m.GetBool());
}

TEST_F(MessageTest, CopyStringNeedsRoomForTheTerminatorAndMore)
{
    const char* nine = "123456789";
    struct Case
    {
        uint32_t size;
        bool copied;
    };
    // Nine characters and the terminator take 10 bytes, yet a size of 10 is refused. The size has
    // to be at least the length plus 2, here 11.
    const Case cases[] = {{0, false}, {9, false}, {10, false}, {11, true}, {64, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        auto pack = PackMessage("sl", nine, 4);
        MESSAGE m(pack.Args());
        char buffer[64];
        // The fill makes any write by a refused copy visible.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(m.CopyString(c.size, buffer), c.copied);
        if (c.copied)
        {
            EXPECT_STREQ(buffer, nine);
            EXPECT_NE(static_cast<const void*>(buffer), static_cast<const void*>(nine));
        }
        else
            EXPECT_EQ(buffer[0], 'x') << "a refused copy writes nothing";
        // Copied or not, the text argument is used up.
        EXPECT_EQ(m.GetLong(), 4);
    }
}

// The refusals differ in what they do to the position. A wrong letter or a null buffer leaves the
// argument for another try, while a null text is used up, which is why the last call reaches "ok".
TEST_F(MessageTest, CopyStringRefusesNullBufferNullTextAndOtherLetters)
{
    char buffer[16];
    auto pack = PackMessage("lss", 1, static_cast<const char*>(nullptr), "ok");
    MESSAGE m(pack.Args());
    EXPECT_FALSE(m.CopyString(sizeof(buffer), buffer));
    EXPECT_EQ(m.GetLong(), 1);
    EXPECT_FALSE(m.CopyString(sizeof(buffer), nullptr));
    EXPECT_EQ(m.PeekType(), 's') << "a null buffer leaves the argument";
    EXPECT_FALSE(m.CopyString(sizeof(buffer), buffer));
    EXPECT_EQ(m.PeekType(), 's') << "a null text is consumed";
    EXPECT_TRUE(m.CopyString(sizeof(buffer), buffer));
    EXPECT_STREQ(buffer, "ok");
}

// Addresses are compared, not characters: the message holds no copy, so the source strings must
// live until they are read. An empty CString arrives as null.
TEST_F(MessageTest, StringsArePassedAsPointersAndCStringsAsTheirText)
{
    CString owned("shared");
    char local[] = "local";
    auto pack = PackMessage("sss", owned, local, CString());
    MESSAGE m(pack.Args());
    EXPECT_EQ(m.GetString(), owned.GetPointer());
    EXPECT_EQ(m.GetString(), local);
    EXPECT_EQ(m.GetString(), nullptr);
}

// The unknown letter still takes up one argument slot, so the 3 stays in line with the last 'l'.
// The 2 passed for 'x' is dropped.
TEST_F(MessageTest, UnknownLetterIsLoggedAndBlocksTheReadersThere)
{
    auto pack = PackMessage("lxl", 1, 2, 3);
    EXPECT_NE(log.Text().find("[EE] MESSAGE: unknown type letter 'x' in \"lxl\"\r\n"), std::string::npos) << log.Text();
    MESSAGE m(pack.Args());
    EXPECT_EQ(m.GetLong(), 1);
    EXPECT_EQ(m.PeekType(), 'x');
    for (int k = 0; kAllLetters[k]; ++k)
        EXPECT_EQ(ReadAs(kAllLetters[k], m), kDefaults[k]) << kAllLetters[k];
    EXPECT_EQ(m.PeekType(), 'x');
    // A receiver that knows better can step over it with a new signature.
    m.Reset("ul");
    EXPECT_EQ(m.GetUnsigned(), 0u) << "the unknown letter's slot has no value";
    EXPECT_EQ(m.GetLong(), 3);
}

TEST_F(MessageTest, UnprintableLetterIsLoggedByItsCode)
{
    // The array is terminated by hand because it is built from single characters.
    const char signature[] = {'l', '\x01', 0};
    auto pack = PackMessage(signature, 1, 2);
    EXPECT_EQ(MESSAGE(pack.Args()).GetLong(), 1);
    EXPECT_NE(log.Text().find("unknown type letter 0x01"), std::string::npos) << log.Text();
}

TEST_F(MessageTest, ArgumentThatDoesNotFitItsLetterReadsAsDefaultAndKeepsTheRestInStep)
{
    // The first four arguments do not fit their letters: text for 'l', a number for 's', a record
    // for 'n' and a double for 'p'. Each still fills its slot, so the 9 reaches the fifth letter.
    auto pack = PackMessage("lsnpl", "text", 5, Record16{1, 2, 3, 4}, 2.0, 9);
    MESSAGE m(pack.Args());
    EXPECT_EQ(m.GetLong(), 0);
    EXPECT_EQ(m.GetString(), nullptr);
    // Preset to a non-null id, so the check proves that the reader overwrote it.
    ZPUID id(1, 2, 3, 4);
    m.GetUid(id);
    EXPECT_TRUE(id.IsNull()) << "a record is not an id";
    EXPECT_EQ(m.GetPointer(), nullptr);
    EXPECT_EQ(m.GetLong(), 9);
    // The log counts arguments from 1; the fifth one fits.
    for (int argument = 1; argument <= 4; ++argument)
    {
        char line[96];
        std::snprintf(line, sizeof(line), "[EE] MESSAGE: argument %d does not fit type letter", argument);
        EXPECT_NE(log.Text().find(line), std::string::npos) << log.Text();
    }
}

TEST_F(MessageTest, SignatureAndArgumentCountsMustAgree)
{
    // With too few arguments, the letter without one reads as the default. With too many, the
    // surplus cannot be reached, because the signature sets where reading ends.
    auto fewer = PackMessage("ll", 1);
    EXPECT_NE(log.Text().find("[EE] MESSAGE: \"ll\" given 1 arguments\r\n"), std::string::npos) << log.Text();
    MESSAGE a(fewer.Args());
    EXPECT_EQ(a.GetLong(), 1);
    EXPECT_EQ(a.GetLong(), 0);
    EXPECT_EQ(a.PeekType(), 0);

    // Cleared before each further pack, so that an earlier message cannot satisfy the next search.
    log.Clear();
    auto more = PackMessage("l", 1, 2);
    EXPECT_NE(log.Text().find("given 2 arguments"), std::string::npos) << log.Text();
    MESSAGE b(more.Args());
    EXPECT_EQ(b.GetLong(), 1);
    EXPECT_EQ(b.GetLong(), 0);

    log.Clear();
    auto none = PackMessage(nullptr, 1);
    EXPECT_NE(log.Text().find("\"(null)\" given 1 arguments"), std::string::npos) << log.Text();
    MESSAGE c(none.Args());
    EXPECT_EQ(c.PeekType(), 0);
    EXPECT_EQ(c.GetLong(), 0);
}

TEST_F(MessageTest, EmptyMessageAndSender)
{
    MESSAGE empty;
    EXPECT_EQ(empty.PeekType(), 0);
    EXPECT_FALSE(empty.CheckType('l'));
    EXPECT_EQ(empty.GetLong(), 0);
    EXPECT_EQ(empty.GetSender(), nullptr);
    // Having no signature at all gets its own warning, different from running out of arguments.
    EXPECT_NE(log.Text().find("[WW] MESSAGE::GetLong: the message has no signature\r\n"), std::string::npos) << log.Text();

    MelHandle sender = SomeHandle();
    auto pack = PackMessage("");
    MESSAGE m(pack.Args(), &sender);
    // The sender is compared by address: the message returns the very pointer it was given.
    EXPECT_EQ(m.GetSender(), &sender);
    EXPECT_EQ(m.PeekType(), 0);
}

TEST_F(MessageTest, PointersOfAnyKindTravelAsP)
{
    // A pointer to const, a bare nullptr and a function pointer are all accepted for 'p'; the
    // absence of errors shows that none of them counted as a misfit.
    auto pack = PackMessage("ppp", static_cast<const int*>(&g_target), nullptr, &ReadAs);
    MESSAGE m(pack.Args());
    EXPECT_EQ(m.GetPointer(), &g_target);
    EXPECT_EQ(m.GetPointer(), nullptr);
    EXPECT_EQ(m.GetPointer(), reinterpret_cast<void*>(&ReadAs));
    EXPECT_EQ(log.Text().find("[EE]"), std::string::npos) << log.Text();
}
