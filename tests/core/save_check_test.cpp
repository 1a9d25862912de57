// The save text's up-front check: a damaged text is refused before the
// loader changes anything.
#include "game/core/gmMRVCore.h"
#include "game/units/gmMRVSaveLimits.h"
#include "script/zp_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The count is passed apart from the bytes so that a case can state a wrong one: Block("ab", 3)
// claims three bytes and holds two.
std::string Block(const std::string& bytes, uint32_t count)
{
    std::string out = "@ ";
    // The count goes out low byte first whatever the host's byte order: 3 becomes 03 00 00 00, and
    // 0xFFFFFFF0 becomes F0 FF FF FF.
    for (int shift = 0; shift < 32; shift += 8)
        out += char((count >> shift) & 0xFFu);
    return out + bytes;
}

// Holds no paint sets, so that a case can put a statement between the scene name and the map and
// see it refused.
const std::string kHead = "save_info \"v, map m\";\r\nscene_name \"resources\\maps\\m.scene\";\r\n";
// The mark's ';' is part of what the check asks for, while the line end behind it may be missing.
const std::string kEnd = "save_end;\r\n";

struct SaveCheckCase
{
    const char* name;
    std::string text;
    bool ok;
    // A part of the expected message, looked up by substring and compared for refused texts alone;
    // the passing cases leave it empty.
    const char* reason;
};

} // namespace

// Each refused text should fail for its own cause, so the cases keep the rest of the text in order
// where they can. The block with count 3 and two bytes ends the text, because a following
// statement would lend it the missing byte. The count 4294967280 lies so near the top of uint32_t
// that a 32-bit sum of offset and count would wrap round to a small number.
TEST(SaveCheck, DamagedTextsAreRefusedWithTheirReason)
{
    // The length 3 is given because the second byte is zero: built from the bare literal, the
    // string would stop after one byte and the block would be short of its count.
    const std::string paint = "hexmappaintset 3 " + Block(std::string("\x01\x00\x02", 3), 3);
    // A complete start, scene name and paint sets, for the cases whose fault comes later in the
    // text.
    const std::string head = kHead + paint + "\r\n";
    const std::vector<SaveCheckCase> cases{
        {"whole", head + "turn 2;\r\n" + kEnd, true, ""},
        {"block shorter than the cell count", kHead + "hexmappaintset 100 " + Block("abcd", 4) + "turn 1;" + kEnd,
         true, ""},
        {"count beyond the end", kHead + "hexmappaintset 3 " + Block("ab", 3) + "", false, "block count 3 beyond"},
        {"huge count", kHead + "hexmappaintset 3 " + Block("abc", 0xFFFFFFF0u) + "turn 1;", false,
         "block count 4294967280 beyond"},
        {"count cut off", kHead + "hexmappaintset 3 @ \x03", false, "block without its count"},
        {"no scene", "hexmappaintset 1 " + Block("a", 1) + "turn 1;" + kEnd, false, "no scene_name"},
        {"empty scene name", "scene_name \"\";hexmappaintset 1 " + Block("a", 1) + "turn 1;" + kEnd, false,
         "no scene_name"},
        {"no paint sets", kHead + "turn 1;" + kEnd, false, "no hexmappaintset"},
        {"no paint set cells", kHead + "hexmappaintset 0 " + Block("a", 1) + "turn 1;" + kEnd, false,
         "no hexmappaintset"},
        {"open brace", head + "action_class_data 0 5 \"x\"{ ac_loot; ", false, "unbalanced braces at the end"},
        {"stray brace", head + "} turn 1;" + kEnd, false, "unbalanced braces at byte"},
        {"brace before the map", kHead + "logic_map { }" + paint + kEnd, false, "'logic_map' before the map"},
        {"cut statement", head + "turn 1;\r\ndlevel", false, "no end mark"},
        {"cut after a whole statement", head + "turn 1;\r\ndaytime 2;\r\n", false,
         "no end mark: the save is cut short"},
        {"cut inside the end mark", head + "turn 1;\r\nsave_e", false, "no end mark"},
        {"end mark without its separator", head + "turn 1;\r\nsave_end", false, "the end mark without its ';'"},
        {"text after the end mark", head + kEnd + "turn 1;", false, "text after the end mark"},
        {"end mark in a block", head + "logic_map { save_end; }" + kEnd, false, "the end mark inside"},
        {"cut string", head + "briefing \"Brief", false, "unterminated string"},
        {"quest before the map", kHead + "quest_data \"q\",1,1,0;" + paint + kEnd, false,
         "'quest_data' before the map"},
        {"unit before the map", "unit_data { }" + kHead + paint + kEnd, false, "'unit_data' before the map"},
        // Read as a value of the statement before it, the name would never
        // reach the loader as the scene's.
        {"scene name inside a statement", "activeplayside scene_name \"m\";" + paint + kEnd, false,
         "'scene_name' inside another statement"},
        {"paint sets before the scene name", paint + "scene_name \"m\";turn 1;" + kEnd, true, ""},
        {"braces in strings count not", head + "briefing \"{ }}\";" + kEnd, true, ""},
        {"empty", "", false, "empty"},
        // A held script's text may hold quotes and braces: its block is
        // skipped by its count.
        {"quest hold block", head + "quest_data \"q\",0,1,0;\r\nquest_hold_data 0 1.000000 0.000000 " +
                                 Block("Say(\"{\");", 9) + "\r\nturn 1;" + kEnd,
         true, ""},
        {"quest hold block cut short", head + "quest_hold_event_data 0 \"E\" \"\" \"\" 0 " + Block("Say(", 10),
         false, "block count 10 beyond"},
        {"arena block of known units", head + "unit_id \"a\";arena_battle { leader_unit \"a\"; }" + kEnd, true, ""},
        {"arena block of an unknown unit", head + "unit_id \"a\";arena_battle { leader_unit \"b\"; }" + kEnd, false,
         "arena block names unknown unit 'b'"},
        {"arena keyword without its block", head + "arena_battle ;" + kEnd, false, "'arena_battle' without its block"},
    };
    for (const SaveCheckCase& c : cases)
    {
        // Made anew for each case, so a message left by an earlier text cannot satisfy the search
        // below.
        std::string reason;
        // The size goes along with the data because the counts and paint sets hold zero bytes,
        // which would end a C string early.
        EXPECT_EQ(CoreSaves::CheckSaveText(c.text.data(), c.text.size(), reason), c.ok) << c.name << ": " << reason;
        if (!c.ok)
        {
            EXPECT_NE(reason.find(c.reason), std::string::npos) << c.name << ": " << reason;
        }
    }
}

// Unit blocks nest as parties do; the check refuses exactly the nesting the
// unit reader refuses, with braces or without them.
TEST(SaveCheck, UnitBlocksNestNoDeeperThanTheLoaderReadsThem)
{
    // The paint sets must stand before the unit blocks, or the texts would be refused for a unit
    // before the map and not for their depth.
    const std::string head = kHead + "hexmappaintset 1 " + Block("a", 1) + "\r\n";
    // Depth 2 with braces gives two "unit_data {" lines and then "}}". Without braces the same two
    // closers follow two bare "unit_reserve" words, so the text balances only if the word itself
    // counts as opening a block.
    const auto nested = [](uint32_t depth, bool braces) {
        std::string text;
        for (uint32_t i = 0; i < depth; ++i)
            text += braces ? "unit_data {\n" : "unit_reserve\n";
        return text + std::string(depth, '}') + "\n";
    };
    struct Case
    {
        uint32_t depth;
        bool braces;
        bool ok;
    };
    // Both spellings are tried on either side of the limit: the limit itself passes and one more
    // is refused. The depth of 50000 shows that a text far past the limit is turned down with the
    // same message.
    for (const Case& c : std::vector<Case>{{2, true, true},
                                           {kUnitBlockDepthLimit, true, true},
                                           {kUnitBlockDepthLimit, false, true},
                                           {kUnitBlockDepthLimit + 1, true, false},
                                           {kUnitBlockDepthLimit + 1, false, false},
                                           {50000, true, false}})
    {
        const std::string text = head + nested(c.depth, c.braces) + kEnd;
        std::string reason;
        EXPECT_EQ(CoreSaves::CheckSaveText(text.data(), text.size(), reason), c.ok) << c.depth << ": " << reason;
        if (!c.ok)
        {
            // The number in the message comes from the same constant as the depths, so a changed
            // limit needs no change here.
            EXPECT_NE(reason.find("unit blocks nested deeper than " + std::to_string(kUnitBlockDepthLimit)),
                      std::string::npos)
                << reason;
        }
    }
    // A block one level too deep also when it sits in a map object's block.
    const std::string town = head + "action_class_data 0 5 \"t\"{ " + nested(kUnitBlockDepthLimit + 1, true) + "}" + kEnd;
    std::string reason;
    // The braces of the object's block are balanced, which leaves the depth as the cause of the
    // refusal.
    EXPECT_FALSE(CoreSaves::CheckSaveText(town.data(), town.size(), reason));
}

TEST(SaveCheck, EveryCutOfAWholeTextBeforeItsEndIsRefused)
{
    // The part that gets cut holds a plain statement, one with a quoted name and a braced block,
    // and the end mark, so the cuts fall inside words, strings and blocks as well as between
    // statements.
    const std::string text = kHead + "hexmappaintset 4 " + Block("\x01\x02\x03\x04", 4) +
                             "\r\nturn 3;\r\naction_class_data 0 7 \"obj\"{ ac_entre_turn 1 2; }\n" + kEnd;
    std::string reason;
    // The whole text has to pass first, since otherwise the refusals below would prove nothing
    // about the cuts.
    ASSERT_TRUE(CoreSaves::CheckSaveText(text.data(), text.size(), reason)) << reason;
    // Every cut after the map's statements, whole statements or not; only
    // the line end after the end mark may go.
    const size_t mapStart = text.find("turn 3;");
    // The cut is the number of bytes kept. The last one tried is size - 3, which drops ";\r\n" and
    // leaves "save_end" without its separator; size - 2 keeps the ';' and is the text accepted
    // below.
    for (size_t cut = mapStart; cut + 2 < text.size(); ++cut)
        EXPECT_FALSE(CoreSaves::CheckSaveText(text.data(), cut, reason)) << "cut at " << cut;
    EXPECT_TRUE(CoreSaves::CheckSaveText(text.data(), text.size() - 2, reason)) << reason;
}

TEST(SaveCheck, TheKeywordTableHoldsEveryWordWithItsId)
{
    // 137 words, the network-id counter of network saves and the end mark.
    EXPECT_EQ(CoreSaves::LoadGameKeywordCount(), 139u);
    // The words are registered before the text is read, and the first of them is in capitals to
    // show that the lookup ignores case: UNIT_DATA must give 50.
    ZP_PARSER parser;
    CoreSaves::LoadGameParserInit(parser);
    const std::string text = "UNIT_DATA scene_name unit_reserve lighthistory quest_counters arena_battle "
                             "arena_banner field_hexes save_end save_info game_turns";
    parser.SetText(text.c_str(), int32_t(text.size()), CString("table"));
    std::vector<int32_t> ids;
    // Either of the two end tokens stops the loop, so neither gets into the list of ids.
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        ids.push_back(token);
    // The text is declared after the parser and so is destroyed before it; the parser is taken off
    // the text first.
    parser.SetText(nullptr, 0);
    // The words the header reader alone knows stay unregistered.
    EXPECT_EQ(ids, (std::vector<int32_t>{50, 51, 166, 67, 155, 178, 200, 201, 203, UNKNOWN, UNKNOWN}));
}
