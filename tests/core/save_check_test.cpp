// The save text's up-front check: a damaged text is refused before the
// loader changes anything.
#include "game/core/gmMRVCore.h"
#include "script/zp_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Block(const std::string& bytes, uint32_t count)
{
    std::string out = "@ ";
    for (int shift = 0; shift < 32; shift += 8)
        out += char((count >> shift) & 0xFFu);
    return out + bytes;
}

const std::string kHead = "save_info \"v, map m\";\r\nscene_name \"resources\\maps\\m.scene\";\r\n";

struct SaveCheckCase
{
    const char* name;
    std::string text;
    bool ok;
    const char* reason;
};

} // namespace

TEST(SaveCheck, DamagedTextsAreRefusedWithTheirReason)
{
    const std::string paint = "hexmappaintset 3 " + Block(std::string("\x01\x00\x02", 3), 3);
    const std::vector<SaveCheckCase> cases{
        {"whole", kHead + paint + "\r\nturn 2;\r\n", true, ""},
        {"block shorter than the cell count", kHead + "hexmappaintset 100 " + Block("abcd", 4) + "turn 1;", true, ""},
        {"count beyond the end", kHead + "hexmappaintset 3 " + Block("ab", 3) + "", false, "block count 3 beyond"},
        {"huge count", kHead + "hexmappaintset 3 " + Block("abc", 0xFFFFFFF0u) + "turn 1;", false,
         "block count 4294967280 beyond"},
        {"count cut off", kHead + "hexmappaintset 3 @ \x03", false, "block without its count"},
        {"no scene", "hexmappaintset 1 " + Block("a", 1) + "turn 1;", false, "no scene_name"},
        {"no paint sets", kHead + "turn 1;", false, "no hexmappaintset"},
        {"open brace", kHead + paint + "action_class_data 0 5 \"x\"{ ac_loot; ", false, "unbalanced braces at the end"},
        {"stray brace", kHead + paint + "} turn 1;", false, "unbalanced braces at byte"},
        {"cut statement", kHead + paint + "turn 1;\r\ndlevel", false, "truncated statement"},
        {"cut string", kHead + paint + "briefing \"Brief", false, "unterminated string"},
        {"quest before the map", kHead + "quest_data \"q\",1,1,0;" + paint, false, "'quest_data' before the map"},
        {"unit before the map", "unit_data { }" + kHead + paint, false, "'unit_data' before the map"},
        {"braces in strings count not", kHead + paint + "briefing \"{ }}\";", true, ""},
        {"empty", "", false, "empty"},
        // A held script's text may hold quotes and braces: its block is
        // skipped by its count.
        {"quest hold block", kHead + paint + "quest_data \"q\",0,1,0;\r\nquest_hold_data 0 1.000000 0.000000 " +
                                 Block("Say(\"{\");", 9) + "\r\nturn 1;", true, ""},
        {"quest hold block cut short", kHead + paint + "quest_hold_event_data 0 \"E\" \"\" \"\" 0 " +
                                           Block("Say(", 10), false, "block count 10 beyond"},
        {"arena block of known units", kHead + paint + "unit_id \"a\";arena_battle { leader_unit \"a\"; }", true, ""},
        {"arena block of an unknown unit", kHead + paint + "unit_id \"a\";arena_battle { leader_unit \"b\"; }", false,
         "arena block names unknown unit 'b'"},
    };
    for (const SaveCheckCase& c : cases)
    {
        std::string reason;
        EXPECT_EQ(GMMRVCORE::CheckSaveText(c.text.data(), c.text.size(), reason), c.ok) << c.name << ": " << reason;
        if (!c.ok)
        {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        }
    }
}

TEST(SaveCheck, EveryCutOfAWholeTextBeforeItsEndIsRefused)
{
    const std::string text = kHead + "hexmappaintset 4 " + Block("\x01\x02\x03\x04", 4) +
                             "\r\nturn 3;\r\naction_class_data 0 7 \"obj\"{ ac_entre_turn 1 2; }\n";
    std::string reason;
    ASSERT_TRUE(GMMRVCORE::CheckSaveText(text.data(), text.size(), reason)) << reason;
    // Cuts inside the last statement (after the map's statements are whole).
    const size_t lastStart = text.find("action_class_data");
    for (size_t cut = lastStart + 1; cut + 2 < text.size(); ++cut)
        EXPECT_FALSE(GMMRVCORE::CheckSaveText(text.data(), cut, reason)) << "cut at " << cut;
}

TEST(SaveCheck, TheKeywordTableHoldsEveryWordWithItsId)
{
    // 137 words and the network-id counter of network saves.
    EXPECT_EQ(GMMRVCORE::LoadGameKeywordCount(), 138u);
    ZP_PARSER parser;
    GMMRVCORE::LoadGameParserInit(parser);
    const std::string text = "UNIT_DATA scene_name unit_reserve lighthistory quest_counters arena_battle "
                             "arena_banner field_hexes save_info game_turns";
    parser.SetText(text.c_str(), int32_t(text.size()), CString("table"));
    std::vector<int32_t> ids;
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        ids.push_back(token);
    parser.SetText(nullptr, 0);
    // The words the header reader alone knows stay unregistered.
    EXPECT_EQ(ids, (std::vector<int32_t>{50, 51, 166, 67, 155, 178, 200, 201, UNKNOWN, UNKNOWN}));
}
