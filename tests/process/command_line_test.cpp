// The command line into start modes, extra items and the window's frame.

#include "kernel/zp_start_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the command line parser with tables of lines: SplitCommandLine cuts a line into tokens,
// ParseCommandLine turns the tokens into the fields of a StartParams, and GetStartModeName gives a
// mode code its name. Texts turns an array of CString into standard strings, so a whole token list
// compares in one EXPECT_EQ. Each parsed line gets a fresh StartParams, so no field carries over
// from the line before.
std::vector<std::string> Texts(const CDynamicArray<CString>& array)
{
    std::vector<std::string> texts;
    for (const CString& text : array)
        texts.push_back(text.GetText());
    return texts;
}

TEST(CommandLine, SplitCutsAtBlanksOutsideQuotes)
{
    struct Case
    {
        const char* line;
        std::vector<std::string> args;
    };
    // A quote switches blank-cutting off and on without ending the token, so a"b c"d stays the one
    // token "ab cd". An empty pair of quotes still yields an empty token.
    const Case cases[] = {
        {"", {}},
        {"  -s \t a\r\nb ", {"-s", "a", "b"}},
        {"-l \"My Games\\save 1.sav\" -i x", {"-l", "My Games\\save 1.sav", "-i", "x"}},
        {"a\"b c\"d", {"ab cd"}},
        {"\"\" x", {"", "x"}},
        {"\"open", {"open"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Texts(SplitCommandLine(c.line)), c.args) << c.line;
    EXPECT_EQ(SplitCommandLine(nullptr).GetCount(), 0u);
}

TEST(CommandLine, CodeTokensTakeTheNextTokenWhateverItIs)
{
    struct Case
    {
        const char* line;
        int32_t code;
        const char* argument;
        bool keepFrame;
    };
    // A later code replaces an earlier one: "-s a -h b" sets 1 with "a", then 2 with "b". In "-s
    // -h" the -h is already used up as the argument, so the mode stays 1.
    const Case cases[] = {
        {"", 0, "", false},
        {"-s", 1, "", false},
        {"-s a -h b", 2, "b", false},
        {"-s -h", 1, "-h", false},
        {"-bogus -c camp1", 4096, "camp1", false},
        {"-mc x", 32, "x", false},
        {"-mj x", 64, "x", false},
        {"+connect 1234", 128, "1234", false},
        {"+reconnect 99", 8192, "99", false},
        {"-l save", 4, "save", false},
        {"-e map.scn", 8, "map.scn", true},
        {"-em", 264, "", true},
        {"-openautomate opts", 16, "opts", false},
        {"-S x", 0, "", false},
        {"-install -s", 1, "", false},
    };
    for (const Case& c : cases)
    {
        StartParams params;
        ParseCommandLine(params, c.line);
        EXPECT_EQ(params.startMode, c.code) << c.line;
        EXPECT_STREQ(params.startArgument.GetText(), c.argument) << c.line;
        EXPECT_EQ(params.keepFrame, c.keepFrame) << c.line;
    }
}

TEST(CommandLine, ExtraItemsKeepTheirOrderAndATrailingOptionAddsNothing)
{
    StartParams params;
    ParseCommandLine(params, "-i first -s arg -i second -i");
    EXPECT_EQ(Texts(params.extraItems), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(params.startMode, 1);
    EXPECT_STREQ(params.startArgument.GetText(), "arg");

    StartParams install;
    ParseCommandLine(install, "-install -i x");
    EXPECT_TRUE(install.installRequested);
    EXPECT_EQ(Texts(install.extraItems), (std::vector<std::string>{"x"})) << "-install consumes nothing";
}

TEST(CommandLine, StartModeNamesExistOnlyForTheirCodes)
{
    const std::pair<int32_t, const char*> named[] = {
        {1, "Single"},       {2, "Hotseat"},    {4, "Loadgame"},  {32, "Multiplayer"}, {64, "Connect"},
        {128, "JoinInvite"}, {2048, "Replay"},  {4096, "Campaign"}, {8192, "JoinRestart"},
    };
    for (const auto& [code, name] : named)
        EXPECT_STREQ(GetStartModeName(code), name);
    // The lookup is by exact value, not by bit: 3 is 1 + 2, both named, yet it has no name.
    for (int32_t code : {0, 8, 16, 264, 3})
        EXPECT_EQ(GetStartModeName(code), nullptr) << code;
}

} // namespace
