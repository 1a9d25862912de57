// zptool replay: a replay file made for the sample network map, its records
// listed, the loader's edge cases as "replay check" reports them, and a short
// hand-made game played back headless by the game core.

#include "base/binary_io.h"
#include "net/zp_net_replay.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace replay_tool_test {

using Bytes = std::vector<uint8_t>;

// Binary mode keeps every byte as it is on disk, so the string's size is the file's size and
// offsets into it are file offsets. A file that can't be opened gives an empty string, not an
// error.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the path held before. The stream closes on return, so the bytes are written
// out before a tool run that follows opens the file.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Builds a zero-filled message with the type at byte 0, its size at byte 4 and the number at byte
// 32, all little-endian. The size must be at least 8, because type and size are stored
// unconditionally.
std::string Numbered(uint32_t number, uint32_t type = 10014, uint32_t size = 40)
{
    std::string message(size, '\0');
    auto* p = reinterpret_cast<uint8_t*>(message.data());
    StoreU32LE(p, type);
    StoreU32LE(p + 4, size);
    // The number takes bytes 32 to 35, so 36 is the smallest size that can hold it; a shorter
    // message goes without one.
    if (size >= 36)
        StoreU32LE(p + 32, number);
    return message;
}

// A fresh replay of the sample network map from zptool replay new.
std::string NewReplay(const TempDir& dir, const char* name)
{
    const std::string path = dir.Path() + "/" + name;
    ToolResult made = RunZptool("replay new", ShellQuote(path) + " --map mp_sample --difficulty 2 --program " +
                                                  SampleProgram());
    // EXPECT is used because ASSERT can't return from a function with a result. After a failed run
    // the test goes on with whatever the file holds.
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out.rfind("wrote ", 0), 0u) << made.out;
    return ReadAll(path);
}

TEST(ZptoolReplay, NewFileListsItsRecordsAndLoadsEmpty)
{
    TempDir dir;
    const std::string file = NewReplay(dir, "new.mpl");
    // Also guards the next line, which reads the size field at byte 4.
    ASSERT_GT(file.size(), NM_REPLAY_HEADER_SIZE + NM_PLAYERS_INFO_SIZE);
    const uint32_t headerSize = LoadU32LE(reinterpret_cast<const uint8_t*>(file.data()) + 4);
    ToolResult dump = RunZptool("replay dump", ShellQuote(dir.Path() + "/new.mpl"));
    ASSERT_EQ(dump.code, 0) << dump.err;
    // Records lie back to back, so the header's size is also the offset of the second record,
    // which runs to the end of the file. With a header of 200 bytes in a file of 500, the lines
    // would give record 0 size 200, record 200 size 300 and end 500.
    EXPECT_EQ(dump.out, "record 0 type 132 size " + std::to_string(headerSize) + "\n" + "record " +
                            std::to_string(headerSize) + " type 124 size " +
                            std::to_string(file.size() - headerSize) + " players 3\n" + "end " +
                            std::to_string(file.size()) + " truncated 0\n");
    // The header holds the map's whole identity text.
    EXPECT_NE(file.find("\"mp_sample\",\""), std::string::npos);
    ToolResult check = RunZptool("replay check", ShellQuote(dir.Path() + "/new.mpl") + " --program " +
                                                     SampleProgram());
    EXPECT_EQ(check.code, 0) << check.err;
    EXPECT_EQ(check.out, "ok queue 0 first 0 last 0 state 0\n");
}

TEST(ZptoolReplay, CheckReportsTheLoadersEdgeCases)
{
    TempDir dir;
    const std::string base = NewReplay(dir, "base.mpl");
    // The state carries sequence 4, so message 5 is the one that follows it in the game state case
    // below.
    NetGameState state;
    state.sequence = 4;
    state.bytes = {'x'};
    Bytes stateBytes;
    ASSERT_TRUE(BuildGameStateMessage(stateBytes, state));
    const std::string stateRecord(stateBytes.begin(), stateBytes.end());
    // A record with just a type and a size: its length is consistent, but there is no room for a
    // map name.
    std::string twelve(12, '\0');
    StoreU32LE(reinterpret_cast<uint8_t*>(twelve.data()), ZP_NM_REPLAY_HEADER);
    StoreU32LE(reinterpret_cast<uint8_t*>(twelve.data()) + 4, 12);
    // Everything after the header record, found through the header's own size field. It serves
    // both as a file without a header and as the tail to cut off.
    const std::string players = base.substr(LoadU32LE(reinterpret_cast<const uint8_t*>(base.data()) + 4));
    std::string differentMap = base;
    // One hex digit of the recorded digests changed.
    const size_t digits = differentMap.find("\",\"") + 3;
    // Swapping to 0, or to 1 if the digit is 0 already, always changes it and leaves all sizes and
    // offsets intact.
    differentMap[digits] = differentMap[digits] == '0' ? '1' : '0';
    struct Case
    {
        const char* what;
        std::string file;
        const char* out;
    };
    // Most cases append to the valid base file, so only the appended part can cause the result. In
    // the first, message 7 has 30 of its 40 bytes and is dropped, while 5 and 6 still load. A zero
    // size ends the reading without an error, so message 2 behind it isn't counted.
    const Case cases[] = {
        {"ends in the middle of a message",
         base + Numbered(5) + Numbered(6) + Numbered(7).substr(0, 30), "ok queue 2 first 5 last 6 state 0\n"},
        {"any first number", base + Numbered(1000) + Numbered(1001), "ok queue 2 first 1000 last 1001 state 0\n"},
        {"header and players only", base, "ok queue 0 first 0 last 0 state 0\n"},
        {"a game state", base + stateRecord + Numbered(5), "ok queue 1 first 5 last 5 state 1\n"},
        {"a type below 10000", base + Numbered(1, 9999), "error Error in q-messages in replay\n"},
        {"a 12-byte header", twelve + players, "error Error map name in replay\n"},
        {"a gap", base + Numbered(1) + Numbered(3), "error Error in q-messages numbers in replay\n"},
        {"a repeat", base + Numbered(1) + Numbered(1), "error Error in q-messages numbers in replay\n"},
        {"a record of size 0", base + Numbered(1) + std::string(16, '\0') + Numbered(2),
         "ok queue 1 first 1 last 1 state 0\n"},
        {"different map digests", differentMap, "error Map in replay is different\n"},
        {"no players info", base.substr(0, base.size() - players.size()), "error No players info in replay\n"},
        {"no header", players, "error No header in replay\n"},
        {"empty", "", "error Empty replay file\n"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string path = dir.Path() + "/case" + std::to_string(index++) + ".mpl";
        WriteAll(path, c.file);
        ToolResult check = RunZptool("replay check", ShellQuote(path) + " --program " + SampleProgram());
        EXPECT_EQ(check.out, c.out) << c.what << "\n" << check.err;
        // The expected exit code follows from the expected text: 0 if it starts with "ok",
        // otherwise 1.
        EXPECT_EQ(check.code, std::string(c.out).rfind("ok", 0) == 0 ? 0 : 1) << c.what;
    }
    ToolResult missing = RunZptool("replay check", ShellQuote(dir.Path() + "/none.mpl") + " --program " +
                                                       SampleProgram());
    EXPECT_EQ(missing.out, "error Can't open replay file\n");
    EXPECT_EQ(missing.code, 1);
}

// The turn, race and seed go at bytes 40, 44 and 48, behind the 40 bytes that Numbered fills by
// default; the rest of the 76 stays zero.
std::string StartTurn(uint32_t number, uint32_t turn, uint32_t race, uint32_t seed)
{
    std::string message = Numbered(number, 10014, 76);
    auto* p = reinterpret_cast<uint8_t*>(message.data());
    StoreU32LE(p + 40, turn);
    StoreU32LE(p + 44, race);
    StoreU32LE(p + 48, seed);
    return message;
}

std::string NextTurn(uint32_t number, uint32_t turn, uint32_t race, uint32_t seed)
{
    // The same three fields as in StartTurn, under type 10015 and with one more word at byte 52,
    // which ends the message at 56.
    std::string message = Numbered(number, 10015, 56);
    auto* p = reinterpret_cast<uint8_t*>(message.data());
    StoreU32LE(p + 40, turn);
    StoreU32LE(p + 44, race);
    StoreU32LE(p + 48, seed);
    StoreU32LE(p + 52, 1);
    return message;
}

TEST(ZptoolReplay, PlayAppliesTheMessagesToTheRoundOrTheEnd)
{
    TempDir dir;
    const std::string path = dir.Path() + "/game.mpl";
    // NewReplay creates this same file and returns its bytes before WriteAll truncates it. The
    // messages are numbered 1 to 3 without a gap, as the loader demands.
    WriteAll(path, NewReplay(dir, "game.mpl") + StartTurn(1, 1, 1, 1234) + NextTurn(2, 2, 2, 99) +
                       NextTurn(3, 2, 5, 7));
    const std::string play = ShellQuote(path) + " --program " + SampleProgram() + " --timeout 120";
    ToolResult round = RunZptool("replay play", play + " --turns 1");
    ASSERT_EQ(round.code, 0) << round.out << round.err;
    // One turn stops the playback after message 2, before message 3 is applied. Only the digest's
    // form is checked here; its value is compared between two runs below.
    EXPECT_TRUE(std::regex_match(round.out, std::regex("state turn 2 last 2 digest [0-9a-f]{16}\n"))) << round.out;
    // The same file plays back to the same state.
    ToolResult again = RunZptool("replay play", play + " --turns 1");
    EXPECT_EQ(again.out, round.out);
    // Five turns are more than the file holds, so playback runs out of messages after number 3 and
    // reports the end instead of a turn.
    ToolResult end = RunZptool("replay play", play + " --turns 5");
    ASSERT_EQ(end.code, 0) << end.out << end.err;
    EXPECT_TRUE(std::regex_match(end.out, std::regex("end 3 digest [0-9a-f]{16}\n"))) << end.out;
    // A file that does not load starts nothing.
    WriteAll(path, NewReplay(dir, "game.mpl") + Numbered(1) + Numbered(3));
    // The play arguments still name the same path, so this run reads the rewritten file. It fails
    // with the same text that "replay check" gives for a gap.
    ToolResult broken = RunZptool("replay play", play + " --turns 1");
    EXPECT_EQ(broken.code, 1);
    EXPECT_EQ(broken.out, "error Error in q-messages numbers in replay\n");
}

} // namespace replay_tool_test
