// Binary token streams (written by BinaryTokenWriter, read in binary mode)
// and raw data blocks in texts.

#include "script/parser_test_util.h"
#include "script/zp_binary_tokens.h"

#include <cstring>
#include <limits>
#include <memory>
#include <gtest/gtest.h>

namespace {
// Copies by size, not as a C string, because ids and lengths are stored as four bytes and small
// values leave zero bytes in the stream.
std::string Bytes(const BinaryTokenWriter& w)
{
    return std::string(reinterpret_cast<const char*>(w.GetData()), w.GetSize());
}

// Builds the expected bytes by shifting, lowest byte first, so the result doesn't depend on the
// host's byte order: U32(2) gives 02 00 00 00.
std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(v >> (8 * i));
    return s;
}

// One stream with a bare id, each kind of value, an empty string, raw data holding a zero byte,
// and the end mark. The read-back and the cut tests both rely on it, so a change to a record here
// also changes the ids expected there.
std::string SampleStream()
{
    BinaryTokenWriter w;
    w.WriteToken(50);
    w.WriteNumber(-7);
    w.WriteFloat(2.5f);
    w.WriteString("abc");
    w.WriteString("", 0);
    w.WriteRawData("r\0w", 3);
    w.WriteToken(BLOCK_IN);
    w.WriteEnd();
    return Bytes(w);
}

TEST(BinaryTokens, WriterLayoutIsLittleEndianRecords)
{
    BinaryTokenWriter w;
    w.WriteNumber(-2);
    w.WriteString("hi");
    w.WriteToken(BLOCK_OUT);
    w.WriteEnd();
    // A number is its id plus four two's complement bytes, so -2 is 0xFFFFFFFE. A string's stored
    // length, 2, leaves out the NUL that follows its text, and no padding comes after it. A bare
    // token is only its id, and the end mark is the id 0. The count in std::string("hi\0", 3) is
    // needed to keep the NUL.
    std::string expected = U32(NUMBER) + U32(0xFFFFFFFEu) + U32(STRING) + U32(2) + std::string("hi\0", 3) +
                           U32(BLOCK_OUT) + U32(0);
    EXPECT_EQ(Bytes(w), expected);
}

TEST(BinaryTokens, ReadBackEveryKind)
{
    std::string stream = SampleStream();
    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetText(stream.data(), int32_t(stream.size()), "s.bin");
    EXPECT_EQ(parser.GetToken(), 50);
    EXPECT_EQ(parser.GetToken(), NUMBER);
    // GetBinaryInt reads the value of the token that GetToken has just returned, unlike GetInt,
    // which takes the next token itself.
    EXPECT_EQ(parser.GetBinaryInt(), -7);
    EXPECT_EQ(parser.GetToken(), FLOAT_NUMBER);
    EXPECT_EQ(parser.GetBinaryFloat(), 2.5f);
    EXPECT_EQ(parser.GetToken(), STRING);
    EXPECT_STREQ(parser.GetTokenText(), "abc");
    EXPECT_EQ(parser.GetToken(), STRING);
    EXPECT_STREQ(parser.GetTokenText(), "");
    EXPECT_EQ(parser.GetTokenLength(), 0u);
    EXPECT_EQ(parser.GetToken(), RAWDATA);
    // Compared by length, since a C string comparison would stop at the zero byte after 'r'.
    EXPECT_EQ(std::string(parser.GetTokenText(), parser.GetTokenLength()), std::string("r\0w", 3));
    EXPECT_EQ(parser.GetToken(), BLOCK_IN);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
    // Steps back work as in text mode.
    EXPECT_TRUE(parser.UngetToken());
    // The first step takes back TOKEN_END and this one BLOCK_IN, so the next read gives BLOCK_IN
    // again.
    EXPECT_TRUE(parser.UngetToken());
    EXPECT_EQ(parser.GetToken(), BLOCK_IN);
    // The end mark is not stepped over: reading on keeps giving the end.
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
}

// A getter that meets the wrong kind returns zero, logs one warning and still uses up that token.
// The second GetFloat thus consumes the 3 and the next GetInt the MINUS, which leaves 4 for the
// last call.
TEST(BinaryTokens, GetIntAndGetFloatTakeOnlyTheirOwnKind)
{
    BinaryTokenWriter w;
    w.WriteNumber(12);
    w.WriteFloat(1.5f);
    w.WriteNumber(3);
    w.WriteToken(MINUS);
    w.WriteNumber(4);
    w.WriteEnd();
    std::string stream = Bytes(w);
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetText(stream.data(), int32_t(stream.size()), "s.bin");
    EXPECT_EQ(parser.GetInt(), 12);
    EXPECT_EQ(parser.GetFloat(), 1.5f);
    EXPECT_EQ(parser.GetFloat(), 0.0f);  // a stored NUMBER is no real
    EXPECT_EQ(parser.GetInt(), 0);       // no minus folding
    EXPECT_EQ(parser.GetInt(), 4);
    // The two counts don't overlap: "is not a number." doesn't occur within "is not a real
    // number.".
    EXPECT_EQ(log.Count("is not a real number.\r\n"), 1u);
    EXPECT_EQ(log.Count("is not a number.\r\n"), 1u);
}

TEST(BinaryTokens, RealsThatAreNotFiniteReadAsZeroWithAWarning)
{
    const float values[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 2.5f};
    BinaryTokenWriter w;
    for (float value : values)
        w.WriteFloat(value);
    w.WriteEnd();
    std::string stream = Bytes(w);
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetText(stream.data(), int32_t(stream.size()), "s.bin");
    EXPECT_EQ(parser.GetFloat(), 0.0f);
    EXPECT_EQ(parser.GetFloat(), 0.0f);
    EXPECT_EQ(parser.GetFloat(), 0.0f);
    EXPECT_EQ(parser.GetFloat(), 2.5f);
    EXPECT_EQ(log.Count("is not a finite real number\r\n"), 3u) << log.Text();
    // The quote before inf makes this match positive infinity only, as negative infinity would
    // have a minus sign after the quote.
    EXPECT_TRUE(log.Contains("token 'inf' is not a finite real number")) << log.Text();
}

TEST(BinaryTokens, LineModeSkipsCommentAndLineFeedIds)
{
    BinaryTokenWriter w;
    w.WriteToken(COMMENT);
    w.WriteToken(LINEFEED);
    w.WriteToken(LINE_CODE);
    w.WriteToken(BLOCK_IN);
    w.WriteEnd();
    std::string stream = Bytes(w);
    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetLineMode(true);
    parser.SetText(stream.data(), int32_t(stream.size()));
    EXPECT_EQ(parser.GetToken(), BLOCK_IN);
    // Skipped ids can still move the line count: it starts at 1, and the three ids before BLOCK_IN
    // raise it by one.
    EXPECT_EQ(parser.GetLineNumber(), 2);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
}

// Every cut of a stream ends in one END_OF_DATA and one warning, without
// reading past the cut (the sanitizer build checks the reads).
TEST(BinaryTokens, EveryCutEndsWithOneWarning)
{
    std::string stream = SampleStream();
    // The full size is left out, as only the whole stream has its end mark. A cut exactly between
    // two records counts as a cut too, because the end mark is then absent.
    for (size_t cut = 0; cut < stream.size(); ++cut)
    {
        // A private block of exactly the cut size (one byte for the empty cut,
        // so that the text pointer is not null).
        std::unique_ptr<char[]> block(new char[cut ? cut : 1]);
        std::memcpy(block.get(), stream.data(), cut);
        LogCapture log;
        ZP_PARSER parser(false);
        parser.SetBinaryMode(true);
        parser.SetText(block.get(), int32_t(cut), "cut.bin");
        int32_t last = -1;
        int reads = 0;
        // The limit of 20 stops a parser that never reaches TOKEN_END; the sample has just eight
        // records. After the loop, last holds the id returned right before TOKEN_END.
        for (int32_t id = parser.GetToken(); id != TOKEN_END && reads < 20; id = parser.GetToken(), ++reads)
            last = id;
        EXPECT_EQ(last, END_OF_DATA) << cut;
        EXPECT_EQ(log.Count("binary token stream cut at byte"), 1u) << cut;
        EXPECT_EQ(parser.GetToken(), TOKEN_END);
    }
}

TEST(BinaryTokens, StringWithoutItsNulIsACut)
{
    // The length says 2, so the NUL should be at byte 10, where 'X' stands. The string is not
    // returned at all, and the warning names byte 0, where its record starts, not the byte that
    // failed.
    std::string stream = U32(STRING) + U32(2) + "abX" + U32(0);
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetText(stream.data(), int32_t(stream.size()), "s.bin");
    EXPECT_EQ(parser.GetToken(), END_OF_DATA);
    EXPECT_EQ(log.Text(), "[WW] s.bin(1) : binary token stream cut at byte 0\r\n");
}

TEST(BinaryTokens, HugeLengthDoesNotWrapPastTheEnd)
{
    // The data starts at byte 8, and 8 + 0xFFFFFFFF wraps to 7 in 32 bits, which would seem to lie
    // inside the 16-byte stream. Unlike a raw block in a text, the data is not shortened to the
    // bytes left.
    std::string stream = U32(RAWDATA) + U32(0xFFFFFFFFu) + std::string(8, 'x');
    LogCapture log;
    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetText(stream.data(), int32_t(stream.size()));
    EXPECT_EQ(parser.GetToken(), END_OF_DATA);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
}

TEST(BinaryTokens, ConvertedTextReadsBackAsTheTextDoes)
{
    ZP_PARSER text(true);
    text.AddKeyword(50, "size", "SIZE");
    text.AddKeyword(51, "name", "NAME");
    std::string source = "size -5 0x10 - 1.5 2.25; name \"x y\" - { } // c\n- ;";
    text.SetText(source.c_str(), -1);
    BinaryTokenWriter w;
    // Conversion joins a minus to the number after it, even across a blank, as the binary getters
    // don't do so. It also writes the end mark, so no WriteEnd follows.
    ConvertTokensToBinary(text, w);
    std::string stream = Bytes(w);

    // No keywords are added here: the stream holds the ids themselves, so 50 and 51 come back
    // without their words.
    ZP_PARSER parser(false);
    parser.SetBinaryMode(true);
    parser.SetText(stream.data(), int32_t(stream.size()));
    EXPECT_EQ(parser.GetToken(), 50);
    EXPECT_EQ(parser.GetInt(), -5);
    EXPECT_EQ(parser.GetInt(), 16);
    EXPECT_EQ(parser.GetFloat(), -1.5f);
    EXPECT_EQ(parser.GetFloat(), 2.25f);
    EXPECT_EQ(parser.GetToken(), SEPARATOR);
    EXPECT_EQ(parser.GetToken(), 51);
    EXPECT_STREQ(parser.GetString(), "x y");
    // A minus before anything but a number is dropped; comments and line
    // feeds stay as bare ids.
    EXPECT_EQ(parser.GetToken(), BLOCK_IN);
    EXPECT_EQ(parser.GetToken(), BLOCK_OUT);
    EXPECT_EQ(parser.GetToken(), COMMENT);
    EXPECT_EQ(parser.GetToken(), LINEFEED);
    EXPECT_EQ(parser.GetToken(), SEPARATOR);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
}

TEST(BinaryTokens, TextMarkerThenStreamSwitchesModes)
{
    BinaryTokenWriter w;
    // WriteBytes adds no id or length, so the five characters stand in the stream as plain text,
    // quotes included.
    w.WriteBytes("\"BIN\"", 5);
    w.WriteToken(50);
    w.WriteNumber(9);
    w.WriteEnd();
    std::string data = Bytes(w);
    ZP_PARSER parser(false);
    parser.SetText(data.data(), int32_t(data.size()));
    ASSERT_EQ(parser.GetToken(), STRING);
    EXPECT_STREQ(parser.GetTokenText(), "BIN");
    // The switch must come right after the marker is read. Binary reading goes on at byte 5, with
    // no alignment, where id 50 is stored as 32 00 00 00; text mode would see its first byte as
    // the digit '2'.
    parser.SetBinaryMode(true);
    EXPECT_EQ(parser.GetToken(), 50);
    EXPECT_EQ(parser.GetInt(), 9);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
}

struct RawCase
{
    std::string text;
    // The ids expected before TOKEN_END, which is not listed.
    std::vector<int32_t> ids;
    std::string raw;  // the RAWDATA token's bytes
    // Part of the expected log text; null means that the log must stay empty.
    const char* warning;
};

TEST(RawData, BlocksAfterTheAtSign)
{
    // A block is '@', one blank, a four-byte length and the bytes. Length 0 still gives a RAWDATA
    // token, and text reading resumes directly behind the block. Length 100 with 3 bytes left
    // gives those 3 and a warning, whereas a missing blank or an incomplete length ends the
    // reading.
    const RawCase cases[] = {
        {"@ " + U32(3) + std::string("a\0b", 3) + " x", {RAWDATA, UNKNOWN}, std::string("a\0b", 3), nullptr},
        {"@ " + U32(0) + "x", {RAWDATA, UNKNOWN}, "", nullptr},
        {"@ " + U32(100) + "abc", {RAWDATA}, "abc", "cut to the 3 bytes left"},
        {"@x", {END_OF_DATA}, "", "without a blank"},
        {"@ " + std::string("\x05\x00", 2), {END_OF_DATA}, "", "without its length"},
        {"@ ", {END_OF_DATA}, "", "without its length"},
    };
    for (const RawCase& c : cases)
    {
        // A new capture for each case keeps earlier warnings out of the check for an empty log.
        LogCapture log;
        ZP_PARSER parser(true);
        parser.SetText(c.text.data(), int32_t(c.text.size()), "r.txt");
        std::vector<int32_t> ids;
        std::string raw;
        for (int32_t id = parser.GetToken(); id != TOKEN_END && ids.size() < 10; id = parser.GetToken())
        {
            ids.push_back(id);
            if (id == RAWDATA)
                raw.assign(parser.GetTokenText(), parser.GetTokenLength());
        }
        EXPECT_EQ(ids, c.ids) << c.text;
        EXPECT_EQ(raw, c.raw) << c.text;
        if (c.warning)
        {
            EXPECT_NE(log.Text().find(c.warning), std::string::npos) << log.Text();
        }
        else
        {
            EXPECT_EQ(log.Text(), "");
        }
    }
}

TEST(RawData, LongerThan8MiBEndsTheReading)
{
    // One byte over the limit, with all the bytes present, so the length itself is refused and not
    // a cut block.
    std::string text = "@ " + U32(PARSER_MAX_RAW_DATA + 1) + std::string(PARSER_MAX_RAW_DATA + 1, 'r');
    LogCapture log;
    ZP_PARSER parser(true);
    parser.SetText(text.data(), int32_t(text.size()));
    EXPECT_EQ(parser.GetToken(), END_OF_DATA);
    EXPECT_EQ(parser.GetToken(), TOKEN_END);
    EXPECT_NE(log.Text().find("too long"), std::string::npos);

    // A block of exactly the limit is accepted. The same parser is used again, which shows that
    // SetText starts a new reading after an ended one.
    text = "@ " + U32(PARSER_MAX_RAW_DATA) + std::string(PARSER_MAX_RAW_DATA, 'r');
    parser.SetText(text.data(), int32_t(text.size()));
    EXPECT_EQ(parser.GetToken(), RAWDATA);
    EXPECT_EQ(parser.GetTokenLength(), PARSER_MAX_RAW_DATA);
}
} // namespace
