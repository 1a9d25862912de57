// The save text's reader: the whole text is checked before anything is
// changed, then the mission scene is started once its name and paint sets are
// known and every statement is applied; reading a save file.
#include "game/core/saves/gmMRVCoreSaves.h"

#include "game/core/gmMRVCore.h"
#include "game/core/saves/gmMRVSaveTokens.h"
#include "game/core/profiles/gmMRVAchievements.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVSaveLimits.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "game/units/zp_screen_notices.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_time.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <set>
#include <vector>
#include <algorithm>
#include <map>
#include <utility>

int32_t NextSaveToken(ZP_PARSER& parser)
{
    int32_t token = parser.GetToken();
    while (token == LINEFEED || token == COMMA)
        token = parser.GetToken();
    return token;
}

bool ReadSaveNumber(ZP_PARSER& parser, double& out)
{
    int32_t token = NextSaveToken(parser);
    bool negative = false;
    if (token == MINUS)
    {
        negative = true;
        token = NextSaveToken(parser);
    }
    if (token != NUMBER && token != FLOAT_NUMBER)
    {
        parser.UngetToken();
        return false;
    }
    out = std::strtod(parser.GetTokenText(), nullptr);
    if (negative)
        out = -out;
    return true;
}

bool ReadSaveInt(ZP_PARSER& parser, int32_t& out)
{
    double value = 0;
    if (!ReadSaveNumber(parser, value))
        return false;
    if (value > 2147483647.0)
        value = 2147483647.0;
    if (value < -2147483648.0)
        value = -2147483648.0;
    out = int32_t(value);
    return true;
}

namespace {

// The save text's keyword table: word, id and token name. The units' and
// map objects' readers register their share first with their own ids (a word
// is registered once, the first registration wins), so every reader finds
// its words; the core's dispatch goes by word.
struct LoadGameKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

constexpr LoadGameKeyword kLoadGameKeywords[] = {
    {50, "unit_data", "LOADGAME_UNITDATA"},
    {51, "scene_name", "LOADGAME_SCENE"},
    {53, "profile", "LOADGAME_UNITPROFILE"},
    {54, "net_profile", "LOADGAME_UNITNETPROFILE"},
    {55, "unit_id", "LOADGAME_UNITID"},
    {56, "unit_network_id", "LOADGAME_UNIT_NETWORK_ID"},
    {57, "unit_rand_state", "LOADGAME_UNIT_RAND_STATE"},
    {58, "name", "LOADGAME_NAME"},
    {59, "hp", "LOADGAME_UNITSTATE2_HP"},
    {60, "level", "LOADGAME_UNITSTATE2_LEVEL"},
    {61, "exp", "LOADGAME_UNITSTATE2_LEXP"},
    {62, "aggro_radius", "LOADGAME_AGGRO_RADIUS"},
    {63, "movwm_limit", "LOADGAME_MOV_WM_LIMIT"},
    {66, "hexmappaintset", "LOADGAME_HEXMAPPAINTSET"},
    {67, "lighthistory", "LOADGAME_LIGHTHISTORY"},
    {68, "unit_dialog", "LOADGAME_UNITDIALOG"},
    {69, "turn_times", "LOADGAME_TURN_TIMES"},
    {70, "quest_data", "LOADGAME_QUESTDATA"},
    {71, "quest_context_value", "LOADGAME_QUEST_CONTEXT_VALUE"},
    {72, "quest_hold_index", "LOADGAME_QUEST_HOLD_INDEX"},
    {73, "quest_hold_data", "LOADGAME_QUEST_HOLD_DATA"},
    {74, "quest_hold_event_data", "LOADGAME_QUEST_HOLD_EVENT_DATA"},
    {75, "briefing", "LOADGAME_BRIEFING"},
    {76, "playside", "LOADGAME_PLAYSIDE"},
    {77, "save_icon", "LOADGAME_SAVEICON"},
    {78, "network_next_id", "LOADGAME_NETWORK_NEXT_ID"},
    {79, "unit_net_subunits", "LOADGAME_UNIT_NET_SUBUNITS"},
    {80, "unit_state_info", "LOADGAME_UNIT_STATE_INFO"},
    {81, "turn", "LOADGAME_TURN"},
    {82, "immortal", "LOADGAME_UNITFLAG_IMMORTAL"},
    {83, "story", "LOADGAME_UNITFLAG_STORY"},
    {84, "leader", "LOADGAME_UNITFLAG_LEADER"},
    {85, "noloot", "LOADGAME_UNITFLAG_NOLOOT"},
    {86, "summon", "LOADGAME_UNITFLAG_SUMMON"},
    {87, "wmsummon", "LOADGAME_UNITFLAG_WMSUMMON"},
    {88, "locked_profile", "LOADGAME_UNITFLAG_LOCKED_PROFILE"},
    {89, "landguardian_data", "LOADGAME_LANDGUARDIAN_DATA"},
    {90, "daytime", "LOADGAME_DAYTIME"},
    {91, "town_leader", "LOADGAME_TOWN_LEADER"},
    {92, "building_data", "LOADGAME_BUILDING_DATA"},
    {93, "quest_cycle", "LOADGAME_QUESTCYCLEDATA"},
    {94, "item", "LOADGAME_UNIT_ITEM"},
    {95, "hexmap_objects", "LOADGAME_HEXMAPOBJECTS"},
    {96, "hexmap_angles", "LOADGAME_HEXMAPANGLES"},
    {97, "stackpos", "LOADGAME_UNIT_STACKPOS"},
    {98, "was_battle_with", "LOADGAME_UNIT_WAS_BATTLE_WITH"},
    {99, "openvideo", "LOADGAME_OPENVIDEO"},
    {100, "playsideinmission", "LOADGAME_PLAYSIDE_IN_MISSION"},
    {102, "skillgrid2", "LOADGAME_UNIT_SKILLGRID2"},
    {103, "skills_uses", "LOADGAME_UNIT_SKILLS_USES"},
    {104, "skillgrid_freepoint", "LOADGAME_UNIT_SKILLGRID_FREEPOINT"},
    {105, "veteran_units", "LOADGAME_VETERAN_UNITS"},
    {106, "hotseatmode", "LOADGAME_HOTSEATMODE"},
    {107, "single_hotseat", "LOADGAME_SINGLE_HOTSEAT"},
    {108, "activeplayside", "LOADGAME_ACTIVE_PLAYSIDE"},
    {109, "active_unit", "LOADGAME_ACTIVE_UNIT"},
    {110, "playside_res_num", "PLAYSIDE_RES_NUM"},
    {111, "light_map_history", "PLAYSIDE_LIGHT_MAP_HISTORY"},
    {112, "playside_spell_student", "PLAYSIDE_SPELL_STUDENT"},
    {113, "action_classes_num", "LOADGAME_ACTION_CLASSES_NUM"},
    {114, "action_class", "LOADGAME_ACTION_CLASS"},
    {115, "dialogs", "LOADGAME_JOURNAL"},
    {116, "actionpoints", "LOADGAME_UNITAP"},
    {117, "effect", "LOADGAME_UNITEFFECT"},
    {119, "unit_hexmap_flag", "LOADGAME_UNITHEXMAPFLAG"},
    {120, "unit_battle_parameters", "LOADGAME_UNIT_BATTLE_PARAMETERS"},
    {121, "off_on_arena_out", "LOADGAME_UNIT_OFF_ON_ARENA_OUT"},
    {122, "prev_hex", "LOADGAME_UNIT_PREV_HEX"},
    {123, "playside_lord", "PLAYSIDE_LORD"},
    {124, "playside_data_end", "PLAYSIDE_DATA_END"},
    {125, "playside_player_type", "PLAYSIDE_PLAYER_TYPE"},
    {126, "build_turn", "LOADGAME_BUILDTHISTURN"},
    {127, "next_team_turn", "LOADGAME_TEAMBUILDTURN"},
    {128, "next_spell_turn", "LOADGAME_NEXTSPELLTURN"},
    {129, "action_class_data", "LOADGAME_ACTIONCLASS"},
    {130, "town_level", "LOADGAME_TOWN_LEVEL"},
    {131, "town_loot", "LOADGAME_TOWN_LOOT"},
    {132, "ac_entre_turn", "LOADGAME_AC_ENTRE_TURN"},
    {133, "ac_resp_param", "LOADGAME_AC_RESP_PARAM"},
    {134, "ac_items", "LOADGAME_AC_ITEMS"},
    {135, "ac_loot", "LOADGAME_AC_LOOT"},
    {136, "ac_network_id", "LOADGAME_AC_NETWORK_ID"},
    {137, "ac_playside_map", "LOADGAME_AC_PLAYSIDE_MAP"},
    {138, "objective", "LOADGAME_OBJECTIVE"},
    {139, "camera_target", "LOADGAME_CAMERATARGET"},
    {140, "town_lock", "LOADGAME_TOWNLOCK"},
    {141, "spells_state", "LOADGAME_SPELLS_STATE"},
    {142, "town_upgrade_counter", "LOADGAME_TOWN_UPGRADE_COUNTER"},
    {143, "dlevel", "LOADGAME_DLEVEL"},
    {144, "ai_neutrals_control", "LOADGAME_AI_NEUTRALS_CONTROL"},
    {145, "ai_neutrals_control_side", "LOADGAME_ARENA_AI_NEUTRALS_CONTROL_SIDE"},
    {146, "arena_turn_time_left", "LOADGAME_ARENA_TURN_TIME_LEFT"},
    {147, "world_turn_time_left", "LOADGAME_WORLD_TURN_TIME_LEFT"},
    {148, "spell_research_turn", "LOADGAME_SPELL_RESEARCH_TURN"},
    {149, "mission_maximums", "LOADGAME_MISSION_MAXIMUMS"},
    {150, "mission_progress", "LOADGAME_MISSION_PROGRESS"},
    {151, "shop_type", "LOADGAME_SHOP_TYPE"},
    {152, "shop_items_num", "LOADGAME_SHOP_ITEMS_NUM"},
    {153, "shop_item", "LOADGAME_SHOP_ITEM"},
    {154, "singlemap", "LOADGAME_SINGLEMAP"},
    {155, "quest_counters", "LOADGAME_MISSION_QUEST_COUNTERS"},
    {156, "quest_counter", "LOADGAME_MISSION_QUEST_COUNTER"},
    {157, "expincomecoef", "LOADGAME_EXPINCOMECOEF"},
    {158, "resincomecoef", "LOADGAME_RESINCOMECOEF"},
    {159, "pause_time_left", "LOADGAME_PAUSE_TIME_LEFT"},
    {160, "last_played_turn", "LOADGAME_LAST_PLAYED_TURN"},
    {161, "logic_map", "LOADGAME_MISSION_LOGIC_MAP"},
    {162, "layer", "LOADGAME_MISSION_LAYER"},
    {163, "start_battle", "LOADGAME_START_BATTLE"},
    {164, "unicname", "LOADGAME_UNICNAME"},
    {165, "object_decode_table", "LOADGAME_DECODE_TABLE"},
    {166, "unit_reserve", "LOADGAME_RESERVEUNIT"},
    {167, "veteran_on_start", "LOADGAME_VETERAN_ON_START"},
    {178, "arena_battle", "LOADGAME_ARENA_BATTLE"},
    {179, "arena_name", "LOADGAME_ARENA_NAME"},
    {180, "leader_unit", "LOADGAME_ARENA_LEADER_UNIT"},
    {181, "enemy_leader_unit", "LOADGAME_ARENA_ENEMY_UNIT"},
    {182, "leader_garrison", "LOADGAME_ARENA_LEADER_GARRISON"},
    {183, "arena_map_node", "LOADGAME_ARENA_MAP_NODE"},
    {184, "arena_time_scale", "LOADGAME_ARENA_TIME_SCALE"},
    {185, "arena_story_battle", "LOADGAME_ARENA_STORY_BATTLE"},
    {186, "arena_duel_battle", "LOADGAME_ARENA_DUEL_BATTLE"},
    {187, "arena_battle_exp", "LOADGAME_ARENA_BATTLE_EXP"},
    {188, "arena_strategy_target", "LOADGAME_ARENA_STRATEGY_TARGET"},
    {189, "arena_object", "LOADGAME_ARENA_OBJECT"},
    {190, "arena_unit", "LOADGAME_ARENA_UNIT"},
    {191, "arena_unit_effect", "LOADGAME_ARENA_UNIT_EFFECT"},
    {192, "arena_unit_skills", "LOADGAME_ARENA_UNIT_SKILLS"},
    {193, "arena_battle_mode", "LOADGAME_ARENA_BATTLE_MODE"},
    {194, "arena_action_class", "LOADGAME_ARENA_ACTION_CLASS"},
    {195, "arena_town", "LOADGAME_ARENA_TOWN"},
    {196, "arena_retreat", "LOADGAME_ARENA_RETREAT"},
    {197, "arena_banners_turn", "LOADGAME_ARENA_BANNERS_TURN"},
    {198, "arena_banner_player_side", "LOADGAME_ARENA_BANNER_PLAYER_SIDE"},
    {199, "arena_banner_enemy_side", "LOADGAME_ARENA_BANNER_ENEMY_SIDE"},
    {200, "arena_banner", "LOADGAME_ARENA_BANNER"},
    {201, "field_hexes", "MRVBANNER_LOAD_GAME_FIELD_HEXES"},
    {202, "net_id_counter", "LOADGAME_NET_ID_COUNTER"},
    {203, "save_end", "LOADGAME_SAVE_END"},
};

void RegisterLoadGameKeywords(ZP_PARSER& parser)
{
    SFLoadGameParserInit(parser);
    RegisterActionClassSaveKeywords(parser);
    CoreSaves::LoadGameParserInit(parser);
}


bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}



bool ReadString(ZP_PARSER& parser, CString& out)
{
    const int32_t token = NextSaveToken(parser);
    if (token != STRING && token != UNKNOWN && token < 50)
    {
        parser.UngetToken();
        return false;
    }
    out = parser.GetTokenText();
    return true;
}

// The journal's dialog history: the count, then per dialog its name and
// line count and per line the speaker and the text, replayed into the
// journal. A statement cut short is logged; what was read stays.
void ReadJournal(ZP_PARSER& parser, GMMRVCORE& core)
{
    int32_t dialogs = 0;
    if (!ReadSaveInt(parser, dialogs) || dialogs < 0)
    {
        parser.Error("dialogs: a count expected");
        return;
    }
    for (int32_t d = 0; d < dialogs; ++d)
    {
        CString name;
        int32_t lines = 0;
        if (!ReadString(parser, name) || !ReadSaveInt(parser, lines) || lines < 0)
        {
            parser.Error("dialogs: dialog %d of %d is cut short", d + 1, dialogs);
            return;
        }
        core.Tell(JournalStartDialog{name.GetText()});
        for (int32_t l = 0; l < lines; ++l)
        {
            CString speaker, text;
            if (!ReadString(parser, speaker) || !ReadString(parser, text))
            {
                parser.Error("dialogs: line %d of dialog \"%s\" is cut short", l + 1, name.GetText());
                return;
            }
            core.Tell(JournalAddDialogLine{speaker.GetText(), text.GetText()});
        }
    }
}

bool ReadBlock(ZP_PARSER& parser, std::string& out)
{
    if (NextSaveToken(parser) != RAWDATA)
    {
        parser.UngetToken();
        LogError("ERROR: %s, %d", "gmMRVLoadGame", __LINE__);
        return false;
    }
    out.assign(parser.GetTokenText(), parser.GetTokenLength());
    return true;
}

// The quest a saved name stands for. The writer puts an apostrophe for each
// double quote of a name, so a name holding one is matched that way too.
HexmapQuest* FindSavedQuest(GMMRV_ARENA_SCENE& scene, const char* saved)
{
    if (HexmapQuest* quest = scene.FindQuest(saved))
        return quest;
    ZPHexmap* map = scene.GetHexmap();
    if (!map)
        return nullptr;
    for (HexmapQuest& quest : map->quests)
    {
        std::string written = quest.name.GetText();
        for (char& c : written)
            if (c == '"')
                c = '\'';
        if (strcasecmp(written.c_str(), saved) == 0)
            return &quest;
    }
    return nullptr;
}

uint32_t Le32(const std::string& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

void SetLoadingVariable(int32_t value)
{
    if (!g_kernel)
        return;
    bool found = false;
    g_kernel->GetIntVar("MRVGameLoading", &found);
    if (!found)
        g_kernel->CreateScriptVariable("MRVGameLoading", "int", 1, 0);
    g_kernel->SetIntVar("MRVGameLoading", value);
}

MRVUNIT* NewSavedUnit()
{
    auto* unit = new MRVUNIT();
    if (UnitGame* game = GetUnitGame())
    {
        unit->unitDescs = game->GetOwnUnitDescDatabase();
        unit->items = game->GetOwnItemDatabase();
    }
    return unit;
}

// The units an arena block names must be among the save's units: a battle
// that cannot be restored is refused before the load changes anything.
bool CheckArenaReferences(const std::string& text, std::string& reason)
{
    const size_t arena = text.find("arena_battle");
    if (arena == std::string::npos)
        return true;
    std::set<std::string> known;
    const auto quotedAfter = [&text](size_t at) {
        const size_t end = text.find('"', at);
        return end == std::string::npos ? std::string() : text.substr(at, end - at);
    };
    for (size_t at = text.find("unit_id \""); at != std::string::npos; at = text.find("unit_id \"", at + 1))
        known.insert(quotedAfter(at + 9));
    for (const char* key : {"arena_unit \"", "leader_unit \"", "active_unit \"", "leader_garrison \""})
    {
        const size_t keyLength = std::strlen(key);
        for (size_t at = text.find(key, arena); at != std::string::npos; at = text.find(key, at + 1))
        {
            const std::string name = quotedAfter(at + keyLength);
            if (!name.empty() && known.count(name) == 0)
                return reason = "arena block names unknown unit '" + name + "'", false;
        }
    }
    return true;
}

} // namespace

void CoreSaves::LoadGameParserInit(ZP_PARSER& parser)
{
    for (const LoadGameKeyword& k : kLoadGameKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

uint32_t CoreSaves::LoadGameKeywordCount()
{
    return uint32_t(sizeof kLoadGameKeywords / sizeof kLoadGameKeywords[0]);
}

namespace {

// The save text's end mark: the writer's last statement. A text without it
// was cut short, whatever its last statement.
constexpr const char kSaveEndWord[] = "save_end";

// Blocks (braces and unit blocks) inside blocks: the game writes at most
// three (a town's garrison unit with its party, inside the town's map-object
// block); the check refuses a text far beyond that.
constexpr uint32_t kSaveBlockDepthLimit = 64;

std::string AtByte(const ZP_PARSER& parser)
{
    return " at byte " + std::to_string(parser.GetPosition() - parser.GetTextStart());
}

// The statements that need the started map: the loader fails at each that
// comes before it (a battle cannot name units the map has not got yet).
bool NeedsStartedMap(const std::string& word)
{
    return word.rfind("quest_", 0) == 0 || word == "object_decode_table" || word == "hexmap_angles" ||
           word == "hexmap_objects" || word == "unit_data" || word == "unit_reserve" || word == "logic_map" ||
           word == "action_class_data" || word == "start_battle" || word == "arena_battle";
}

// Strings closed and every binary block's count within the bytes left.
bool CheckSaveLexis(const char* text, size_t length, std::string& reason)
{
    size_t i = 0;
    while (i < length)
    {
        const char c = text[i];
        if (c == '"')
        {
            const void* close = std::memchr(text + i + 1, '"', length - i - 1);
            if (!close)
                return reason = "unterminated string at byte " + std::to_string(i), false;
            i = size_t(static_cast<const char*>(close) - text) + 1;
            continue;
        }
        if (c == '@')
        {
            if (length - i < 6 || text[i + 1] != ' ')
                return reason = "block without its count at byte " + std::to_string(i), false;
            const uint32_t count = uint32_t(uint8_t(text[i + 2])) | uint32_t(uint8_t(text[i + 3])) << 8 |
                                   uint32_t(uint8_t(text[i + 4])) << 16 | uint32_t(uint8_t(text[i + 5])) << 24;
            if (count > length - i - 6)
                return reason = "block count " + std::to_string(count) + " beyond the end at byte " + std::to_string(i),
                       false;
            i += 6 + count;
            continue;
        }
        ++i;
    }
    return true;
}

// The statements as the loader reads them: the same parser, keyword table
// and value readers. Before the map starts only plain statements may come,
// so the loader reads each token after a ";" as a statement, as the check
// does: "scene_name" and "hexmappaintset" are read there with the loader's
// own readers, and the map starts where the loader starts it. After it,
// braces and unit blocks must close, unit blocks nest no deeper than the
// loader reads them, and the text ends with the end mark.
bool CheckSaveStatements(const char* text, size_t length, std::string& reason)
{
    ZP_PARSER parser(true);
    RegisterLoadGameKeywords(parser);
    const std::string copy(text, length);
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString("save"));
    const auto refuse = [&](const std::string& why) {
        reason = why;
        parser.SetText(nullptr, 0);
        return false;
    };
    // The open blocks, true for a unit block.
    std::vector<bool> open;
    uint32_t unitDepth = 0;
    bool scene = false, paint = false, mapStarted = false, atStatement = true, ended = false;
    const uint32_t faults = parser.GetReadFaults();
    while (!ended)
    {
        mapStarted = mapStarted || (scene && paint);
        const int32_t token = NextSaveToken(parser);
        if (parser.GetReadFaults() != faults)
            return refuse("a token cut off or a NUL byte" + AtByte(parser));
        if (IsEnd(token))
            break;
        const bool statement = atStatement;
        atStatement = false;
        if (token == SEPARATOR || token == BLOCK_OUT)
        {
            if (token == BLOCK_OUT)
            {
                if (open.empty())
                    return refuse("unbalanced braces" + AtByte(parser));
                unitDepth -= open.back() ? 1 : 0;
                open.pop_back();
            }
            atStatement = open.empty();
            continue;
        }
        if (token == BLOCK_IN)
        {
            if (!mapStarted)
                return refuse("a block before the map starts" + AtByte(parser));
            open.push_back(false);
            if (open.size() > kSaveBlockDepthLimit)
                return refuse("blocks nested deeper than " + std::to_string(kSaveBlockDepthLimit) + AtByte(parser));
            continue;
        }
        if (token < 50)
            continue;
        std::string word = parser.GetTokenText();
        for (char& c : word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!mapStarted && NeedsStartedMap(word))
            return refuse("'" + word + "' before the map starts");
        if (word == "unit_data" || word == "unit_reserve")
        {
            // The unit reader takes the brace after the keyword as its own.
            if (NextSaveToken(parser) != BLOCK_IN)
                parser.UngetToken();
            open.push_back(true);
            if (++unitDepth > kUnitBlockDepthLimit)
                return refuse("unit blocks nested deeper than " + std::to_string(kUnitBlockDepthLimit) +
                              AtByte(parser));
            if (open.size() > kSaveBlockDepthLimit)
                return refuse("blocks nested deeper than " + std::to_string(kSaveBlockDepthLimit) + AtByte(parser));
        }
        else if (word == "arena_battle")
        {
            if (NextSaveToken(parser) != BLOCK_IN)
                return refuse("'arena_battle' without its block" + AtByte(parser));
            open.push_back(false);
        }
        else if (word == kSaveEndWord)
        {
            if (!statement || !open.empty())
                return refuse("the end mark inside a statement or a block" + AtByte(parser));
            if (NextSaveToken(parser) != SEPARATOR)
                return refuse("the end mark without its ';'" + AtByte(parser));
            if (!IsEnd(NextSaveToken(parser)))
                return refuse("text after the end mark" + AtByte(parser));
            ended = true;
        }
        else if (!mapStarted && (word == "scene_name" || word == "hexmappaintset"))
        {
            if (!statement)
                return refuse("'" + word + "' inside another statement" + AtByte(parser));
            if (word == "scene_name")
            {
                CString name;
                if (ReadString(parser, name))
                    scene = !name.IsEmpty();
            }
            else
            {
                int32_t cells = 0;
                std::string bytes;
                paint = (ReadSaveInt(parser, cells) && ReadBlock(parser, bytes) && cells > 0) || paint;
            }
            // The loader reads the next token as a statement too.
            atStatement = true;
        }
    }
    parser.SetText(nullptr, 0);
    if (!open.empty())
        return reason = "unbalanced braces at the end", false;
    if (!scene)
        return reason = "no scene_name", false;
    if (!paint)
        return reason = "no hexmappaintset", false;
    if (!ended)
        return reason = "no end mark: the save is cut short", false;
    return true;
}

} // namespace

bool CoreSaves::CheckSaveText(const char* text, size_t length, std::string& reason)
{
    if (!text || length == 0)
        return reason = "empty", false;
    if (length > size_t(INT32_MAX) - 1)
        return reason = "too long", false;
    return CheckSaveLexis(text, length, reason) && CheckSaveStatements(text, length, reason) &&
           CheckArenaReferences(std::string(text, length), reason);
}

bool CoreSaves::GetSavedPaintSets(CDynamicArray<uint8_t>& out) const
{
    if (savedPaintSets.GetCount() == 0)
        return false;
    out.RemoveAll();
    for (const uint8_t value : savedPaintSets)
        out.Add(value);
    return true;
}

void CoreSaves::ApplySideVision(MRV_PLAYSIDE* side)
{
    if (!side)
        return;
    core.World().UpdateSideVisibility(side->raceName.GetText(), true);
    core.View().RequestMinimapRedraw();
    core.OnNotify("UpdateMinimap");
}

void CoreSaves::KeepSavedGuard(MRVUNIT& unit)
{
    // A neutral unit on a map object's hex (a town's units come in the
    // town's block) is the object's guard again, inside it as the object
    // left it: a dungeon's guard always, another object's unless it is a
    // land guardian. Without it the object would make a second guard.
    if (!unit.side.EqualNoCase("neutral") || unit.hex < 0)
        return;
    GMMRVActionClass* object = core.worldScene.FindMapObjectAtHex(unit.hex);
    if (!object || object->GetKind() == MRV_ACTION_KIND_TOWN || MRVUNIT::FromId(object->guard))
        return;
    object->guard = unit.id;
    const bool landGuardian = unit.desc && unit.desc->landguardian;
    unit.insideFlag = object->GetKind() == MRV_ACTION_KIND_DUNGEON || !landGuardian;
    unit.statsDirty = true;
}

bool CoreSaves::LoadGame(const char* text, size_t length, const char* name, bool networkState)
{
    std::string reason;
    if (!CheckSaveText(text, length, reason))
    {
        LogError("'%s' : damaged save", name ? name : "");
        LogError("'%s' : %s", name ? name : "", reason.c_str());
        return false;
    }
    // 1: preparation.
    core.Kept().ClearVeteranUnits();
    if (MRV_PLAYSIDE* before = core.GetActivePlayside())
        before->statistics[8] += 1;
    core.pendingLoad = 0;
    deferredArenaStatements = "";
    SetLoadingVariable(1);
    core.gameMode = MRV_GAME_MODE_NONE;
    core.gameType = 0;
    core.gameKind = 0;
    savedPaintSets.RemoveAll();
    core.aiNeutralsControl = true;
    core.neutralsController = nullptr;

    ZP_PARSER parser(true);
    RegisterLoadGameKeywords(parser);
    const std::string copy(text, length);
    parser.SetText(copy.c_str(), int32_t(copy.size()), CString(name ? name : "save"));
    const auto fail = [&](const char* why) {
        if (why)
            LogError("'%s' : loading failed", why);
        SetLoadingVariable(0);
        parser.SetText(nullptr, 0);
        return false;
    };

    CString sceneName, activeSide, activeUnit;
    bool mapStarted = false, veterans = false;
    // The saved object type table (empty: the numbers stand as they are),
    // and the world-map camera's saved target.
    CDynamicArray<int32_t> decodeTable;
    bool cameraSaved = false;
    Vector3 cameraTarget;
    int32_t turn = 0, daytime = 1;
    MRV_PLAYSIDE* side = nullptr;
    // The statistics as saved: towns the saved blocks give back to their
    // owners count for the sides while they are read, and the save already
    // holds those counts.
    struct SavedStatistic
    {
        CString sideName;
        int32_t slot;
        int32_t value;
    };
    std::vector<SavedStatistic> savedStatistics;
    // The quest the quest statements apply to, and what its carried hold
    // value said of its exact delay and timer.
    HexmapQuest* quest = nullptr;
    bool exactHold = false;
    float exactDelay = 0.0f, exactTimer = 0.0f;
    for (;;)
    {
        if (!mapStarted && !sceneName.IsEmpty() && savedPaintSets.GetCount() > 0)
        {
            if (!networkState && !core.Missions().StartMap(sceneName.GetText(), 0, core.gameType, true))
                return fail(sceneName.GetText());
            core.worldScene.DeleteUnits();
            // The saved units bring their unique items back.
            if (core.itemDatabase)
                core.itemDatabase->ResetCreated();
            ZPHexmap* map = core.worldScene.GetHexmap();
            if (!map)
                return fail(sceneName.GetText());
            if (networkState)
                map->SetPaintSets(savedPaintSets);
            mapStarted = true;
        }
        const int32_t token = NextSaveToken(parser);
        if (IsEnd(token))
            break;
        if (token == UNKNOWN && side)
        {
            const int32_t slot = FindSideStatistic(parser.GetTokenText());
            int32_t value = 0;
            if (slot >= 0 && ReadSaveInt(parser, value) && uint32_t(slot) < MRV_PLAYSIDE_STAT_COUNT)
            {
                side->statistics[slot] = value;
                savedStatistics.push_back(SavedStatistic{side->raceName, slot, value});
            }
            continue;
        }
        if (token < 50)
            continue;
        std::string word = parser.GetTokenText();
        for (char& c : word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        int32_t a = 0, b = 0;
        double f = 0;
        CString s;
        std::string bytes;
        // Statements that need the started map's hex map.
        if (!mapStarted && (word.rfind("quest_", 0) == 0 || word == "object_decode_table" ||
                            word == "hexmap_angles" || word == "hexmap_objects"))
        {
            LogError("'%s' : '%s' before the map has started", name ? name : "", word.c_str());
            return fail(nullptr);
        }
        if (word == kSaveEndWord)
            break;
        if (word == "scene_name")
            ReadString(parser, sceneName);
        else if (word == "hexmappaintset")
        {
            if (ReadSaveInt(parser, a) && ReadBlock(parser, bytes) && a > 0)
            {
                savedPaintSets.RemoveAll();
                // The count is only a promise: never beyond the map's cells.
                const uint32_t cells = std::min<uint32_t>(uint32_t(a), 1u << 22);
                for (uint32_t i = 0; i < cells; ++i)
                    savedPaintSets.Add(i < bytes.size() ? uint8_t(bytes[i]) : 0);
            }
        }
        else if (word == "hotseatmode" || word == "singlemap")
        {
            if (ReadSaveInt(parser, a) && a != 0)
                core.gameType = core.gameKind = word == "hotseatmode" ? 2 : 1;
        }
        else if (word == "single_hotseat")
            core.gameType = core.gameKind = 3;
        else if (word == "activeplayside")
            ReadString(parser, activeSide);
        else if (word == "turn")
            ReadSaveInt(parser, turn);
        else if (word == "net_id_counter")
        {
            // A network game's next network id follows the last one handed
            // out, also when that object is gone.
            if (ReadSaveInt(parser, a) && a >= 0 && networkState)
                core.Net().netIdCounter = uint32_t(a);
        }
        else if (word == "dlevel")
        {
            if (ReadSaveInt(parser, a))
                core.difficulty = a > 3 || a < 0 ? 3 : a;
        }
        else if (word == "ai_neutrals_control")
        {
            if (ReadSaveInt(parser, a))
                core.aiNeutralsControl = a != 0;
        }
        else if (word == "world_turn_time_left")
        {
            if (ReadSaveNumber(parser, f))
                core.Turns().turnTimeLeft = float(f), core.Turns().turnTimeElapsed = 0.0f;
            core.Turns().turnStartTime = GetTickCount();
        }
        else if (word == "quest_hold_index")
        {
            if (ReadSaveInt(parser, a))
                core.worldScene.QuestHoldIndex = a;
        }
        else if (word == "quest_data")
        {
            int32_t values[3] = {};
            ReadString(parser, s);
            for (int32_t& value : values)
                ReadSaveInt(parser, value);
            quest = FindSavedQuest(core.worldScene, s.GetText());
            exactHold = false;
            if (quest)
            {
                // The saved state is the whole of it: what the mission's
                // start gave the quest does not stay (a cycle that had run
                // out is not written and must not come back).
                HexmapQuestState& state = quest->state;
                state.holdState = 0;
                state.holdText = CString();
                state.holdDelay = state.holdTimer = 0.0f;
                state.waitEvent = HexmapQuestEvent();
                state.holdIndex = -1;
                state.runSerial = 0;
                state.Context().Clear();
                quest->cycleCount = 0;
                quest->cycleText = CString();
                quest->activeLink = values[0];
                quest->status = values[1] != 0 ? 1 : 0;
                state.finished = values[2] != 0;
            }
        }
        else if (word == "quest_cycle")
        {
            if (ReadSaveInt(parser, a) && ReadString(parser, s) && quest)
            {
                quest->cycleCount = a;
                quest->cycleText = s;
            }
        }
        else if (word == "quest_context_value")
        {
            CString value;
            if (ReadString(parser, s) && ReadString(parser, value) && quest)
            {
                if (s.EqualNoCase(kQuestHoldValueName))
                {
                    int32_t index = -1, serial = 0;
                    float delay = 0.0f, timer = 0.0f;
                    if (std::sscanf(value.GetText(), "%d %d %f %f", &index, &serial, &delay, &timer) == 4)
                    {
                        quest->state.holdIndex = index < -1 ? -1 : index;
                        quest->state.runSerial = serial;
                        // Kept as they were also when the quest is not on
                        // a timer now.
                        quest->state.holdDelay = delay > 0.0f ? delay : 0.0f;
                        quest->state.holdTimer = timer;
                        exactHold = true;
                        exactDelay = delay;
                        exactTimer = timer;
                    }
                }
                else
                    quest->state.Context().SetString(s.GetText(), value.GetText());
            }
        }
        else if (word == "quest_hold_data" || word == "quest_hold_event_data")
        {
            const bool timed = word == "quest_hold_data";
            int32_t position = 0;
            double delay = 0, timer = 0;
            HexmapQuestEvent awaited;
            bool whole = ReadSaveInt(parser, position);
            if (timed)
                whole = whole && ReadSaveNumber(parser, delay) && ReadSaveNumber(parser, timer);
            else
                whole = whole && ReadString(parser, awaited.name) && ReadString(parser, awaited.param1) &&
                        ReadString(parser, awaited.param2) && ReadSaveInt(parser, awaited.param3);
            const bool block = whole && ReadBlock(parser, bytes);
            if (whole && quest)
            {
                HexmapQuestState& state = quest->state;
                state.holdState = timed ? 1 : 2;
                if (timed)
                {
                    state.holdDelay = delay > 0 ? float(delay) : 0.0f;
                    state.holdTimer = float(timer);
                    // The carried exact values stand when they are these.
                    if (exactHold && std::fabs(double(exactDelay) - delay) < 1e-5 &&
                        std::fabs(double(exactTimer) - timer) < 1e-5)
                    {
                        state.holdDelay = exactDelay > 0.0f ? exactDelay : 0.0f;
                        state.holdTimer = exactTimer;
                    }
                }
                else
                    state.waitEvent = awaited;
                if (block)
                {
                    // The script resumes at the position in the block; one
                    // outside it leaves nothing to run.
                    if (position >= 0 && size_t(position) <= bytes.size())
                        state.holdText = CString(bytes.substr(size_t(position)).c_str());
                    else
                    {
                        LogError("'%s' : quest '%s' resumes outside its script", name ? name : "",
                                 quest->name.GetText());
                        state.holdText = CString();
                    }
                }
            }
        }
        else if (word == "unit_data" || word == "unit_reserve")
        {
            if (!mapStarted)
                return fail(nullptr);
            MRVUNIT* unit = NewSavedUnit();
            const bool whole = unit->LoadUnit(parser);
            if (veterans)
                core.Kept().AddVeteranUnit(unit->id);
            else
            {
                core.worldScene.AddUnit(unit->id, 0, unit->side.GetText(), unit->hex, false);
                KeepSavedGuard(*unit);
            }
            if (!whole)
                return fail(sceneName.GetText());
        }
        else if (word == "active_unit")
            ReadString(parser, activeUnit);
        else if (word == "veteran_units")
            veterans = true;
        else if (word == "daytime")
            ReadSaveInt(parser, daytime);
        else if (word == "playsideinmission")
        {
            NextSaveToken(parser);
            side = core.FindPlaysideByName(parser.GetTokenText());
            // The side's explored ground is the saved one as a whole: a side
            // saved without any has none.
            if (side)
            {
                side->revealedAreas.clear();
                side->revealStamp = 0;
            }
        }
        else if (side && word == "build_turn")
            ReadSaveInt(parser, side->buildTurn);
        else if (side && word == "spells_state")
            ReadSaveInt(parser, side->lastSpellCastTurn), ReadSaveInt(parser, side->castsInTurn),
                ReadSaveInt(parser, side->lastSpellLearnTurn);
        else if (side && word == "playside_res_num")
        {
            if (ReadSaveInt(parser, a) && ReadSaveInt(parser, b) && a >= 0 && a < MRV_RESOURCE_COUNT)
                side->resources[a].amount = b;
        }
        else if (side && word == "playside_lord")
            ReadSaveInt(parser, side->lordType);
        else if (side && word == "playside_player_type")
        {
            if (ReadSaveInt(parser, a) && !networkState)
                side->playerType = a;
        }
        else if (side && word == "expincomecoef")
            ReadSaveInt(parser, side->experiencePercent);
        else if (side && word == "resincomecoef")
            ReadSaveInt(parser, side->incomePercent);
        else if (side && word == "pause_time_left")
        {
            if (ReadSaveNumber(parser, f))
                side->pauseTime = float(f);
        }
        else if (side && word == "last_played_turn")
            ReadSaveInt(parser, side->lastPlayedTurn);
        else if (side && word == "next_team_turn")
            ReadSaveInt(parser, side->nextTeamTurn);
        else if (side && word == "next_spell_turn")
            ReadSaveInt(parser, side->nextSpellTurn);
        else if (side && word == "playside_spell_student")
        {
            NextSaveToken(parser);
            const CString id(parser.GetTokenText());
            for (MRVSIDESPELL& spell : side->spells)
                if (spell.id.EqualNoCase(id.GetText()))
                    spell.learned = true;
        }
        else if (side && word == "light_map_history")
        {
            if (ReadBlock(parser, bytes))
            {
                side->revealedAreas.clear();
                side->revealStamp = 0;
                for (size_t at = 0; at + 16 <= bytes.size(); at += 16)
                {
                    MRVREVEALEDAREA area;
                    area.radius = int32_t(Le32(bytes, at + 4));
                    area.stamp = Le32(bytes, at + 8);
                    area.replacing = uint8_t(bytes[at + 12]);
                    area.superseded = uint8_t(bytes[at + 13]);
                    side->revealStamp = std::max(side->revealStamp, area.stamp);
                    side->revealedAreas.emplace(Le32(bytes, at), area);
                }
            }
        }
        else if (word == "veteran_on_start")
        {
            if (ReadBlock(parser, bytes))
                core.Kept().SetVeteranText(bytes);
        }
        else if (word == "mission_maximums" || word == "mission_progress")
        {
            // A count, then that many values; a count of 0 empties the list.
            int32_t count = 0;
            std::vector<int32_t> values;
            if (ReadSaveInt(parser, count))
                for (int32_t i = 0; i < count && ReadSaveInt(parser, a); ++i)
                    values.push_back(a);
            if (word == "mission_progress")
            {
                std::fill(std::begin(core.Kept().Achievements().missionFlags), std::end(core.Kept().Achievements().missionFlags), 0);
                core.Kept().Achievements().ReadMissionFlags(values);
            }
            else
            {
                std::vector<uint32_t> maxima(size_t(ACHIEVEMENT_TYPE_COUNT), 0u);
                for (size_t i = 0; i < values.size() && i < maxima.size(); ++i)
                    maxima[i] = uint32_t(values[i]);
                core.Kept().Achievements().ReadMaximums(maxima);
            }
        }
        else if (word == "logic_map")
        {
            if (!mapStarted)
                return fail(nullptr);
            // A layer that does not fit the map is refused with its log line
            // and keeps the land the mission start gave it.
            core.worldScene.LogicMap.Read(parser);
        }
        else if (word == "action_class_data")
        {
            if (!mapStarted)
                return fail(nullptr);
            ReadActionClassData(parser, core.worldScene);
        }
        else if (word == "object_decode_table")
        {
            // Each saved type name becomes the map's type number of that
            // name, or -1; a count beyond the names stops at the first
            // missing one.
            decodeTable.RemoveAll();
            const ZPHexmapConfig& config = core.worldScene.GetHexmap()->config;
            if (ReadSaveInt(parser, a))
                for (int32_t i = 0; i < a && ReadString(parser, s); ++i)
                {
                    int32_t found = -1;
                    for (uint32_t t = 0; t < config.objectTypes.GetCount() && found < 0; ++t)
                        if (config.objectTypes[t].name.EqualNoCase(s.GetText()))
                            found = int32_t(t);
                    decodeTable.Add(found);
                }
        }
        else if (word == "hexmap_angles" || word == "hexmap_objects")
        {
            if (ReadBlock(parser, bytes))
                ApplySavedCellBlock(word == "hexmap_objects", bytes, decodeTable);
        }
        else if (word == "camera_target")
        {
            double xyz[3] = {};
            if (ReadSaveNumber(parser, xyz[0]) && ReadSaveNumber(parser, xyz[1]) && ReadSaveNumber(parser, xyz[2]))
            {
                cameraTarget = Vector3(float(xyz[0]), float(xyz[1]), float(xyz[2]));
                cameraSaved = true;
            }
        }
        else if (word == "dialogs")
            ReadJournal(parser, core);
        else if (word == "objective")
        {
            CString textId;
            int32_t state = 0, main = 0;
            if (ReadString(parser, s) && ReadString(parser, textId) && ReadSaveInt(parser, state) &&
                ReadSaveInt(parser, main))
            {
                core.View().Objectives().AddObjective(s.GetText(), textId.GetText(), main != 0, 0xffdddddd, "Bookman_22", true);
                if (state == 1 || state == 2)
                    core.View().Objectives().SetObjectiveResult(s.GetText(), state == 1, true);
            }
        }
        else if (word == "quest_counter" || word == "quest_counters")
        {
            ZPHexmap& map = *core.worldScene.GetHexmap();
            if (word == "quest_counter")
            {
                if (ReadString(parser, s) && ReadSaveInt(parser, a))
                    map.counters.Add(HexmapCounter{s, a});
            }
            // The older form: a count, then that many values, named by
            // their place.
            else if (ReadSaveInt(parser, a))
                for (int32_t i = 0; i < a && ReadSaveInt(parser, b); ++i)
                    map.counters.Add(HexmapCounter{CString(std::to_string(i).c_str()), b});
        }
        else if (word == "start_battle")
        {
            CString attacker, defender, arena, neutrals;
            int32_t node = -1, flags[4] = {}, town = -1, target = -1, approach = -1;
            if (!ReadString(parser, attacker) || !ReadString(parser, defender) || !ReadSaveInt(parser, node) ||
                !ReadString(parser, arena) || !ReadSaveInt(parser, flags[0]) || !ReadSaveInt(parser, flags[1]) ||
                !ReadSaveInt(parser, flags[2]) || !ReadSaveInt(parser, flags[3]) || !ReadSaveInt(parser, town) ||
                !ReadSaveInt(parser, target) || !ReadSaveInt(parser, approach))
                return fail(sceneName.GetText());
            ReadString(parser, neutrals);
            core.Battle().battle.Reset();
            core.Battle().battle.attacker = core.worldScene.FindUnitByUnicName(attacker.GetText());
            core.Battle().battle.defender = core.worldScene.FindUnitByUnicName(defender.GetText());
            if (!core.Battle().battle.attacker || !core.Battle().battle.defender)
                return fail(sceneName.GetText());
            core.Battle().battle.node = node;
            core.Battle().battle.arenaName = arena;
            for (int i = 0; i < 4; ++i)
                core.Battle().battle.flags[i] = flags[i] != 0;
            if (town >= 0 && uint32_t(town) < core.worldScene.MapObjects.GetCount())
                core.Battle().battle.town =
                    dynamic_cast<MRVTOWN*>(GMMRVActionClass::FromId(core.worldScene.MapObjects[uint32_t(town)]));
            if (target >= 0 && uint32_t(target) < core.worldScene.MapObjects.GetCount())
                core.Battle().battle.target = GMMRVActionClass::FromId(core.worldScene.MapObjects[uint32_t(target)]);
            core.Battle().battle.attackerHex = approach;
            core.Battle().battle.neutralsSide = neutrals;
            core.pendingLoad = 2;
        }
        else if (word == "arena_battle")
        {
            if (NextSaveToken(parser) != BLOCK_IN || !LoadArenaGame(parser))
            {
                LogError("'%s' : the arena battle cannot be restored", name ? name : "");
                return fail(sceneName.GetText());
            }
            core.Battle().arenaFile = arenaSave.arenaFile;
            core.pendingLoad = 1;
        }
    }
    if (!mapStarted)
        return fail(nullptr);

    // 3: after the last statement. The land is the saved one, whatever the
    // mission's start painted from its sources.
    if (ZPHexmap* map = core.worldScene.GetHexmap(); map && savedPaintSets.GetCount() == map->GetCellCount())
        map->SetPaintSets(savedPaintSets);
    // Turns in their range, so that no end of turn runs past it.
    core.turnNumber = ClampTurnNumber(turn);
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        core.worldScene.Sides.Get(i)->ClampTurnFields();
    core.timeOfDay = daytime < 0 || daytime > 3 ? 1 : daytime;
    // The saved revealed areas are the sides' whole history: placing the
    // units again must not add to it.
    std::vector<std::pair<std::multimap<uint32_t, MRVREVEALEDAREA>, uint32_t>> histories;
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        histories.emplace_back(core.worldScene.Sides.Get(i)->revealedAreas, core.worldScene.Sides.Get(i)->revealStamp);
    core.worldScene.LinkUnitsToHexmap();
    core.worldScene.PlaceUnitsOnHexes(true);
    ApplySideVision(core.GetPlayerPlayside());
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount() && i < histories.size(); ++i)
    {
        core.worldScene.Sides.Get(i)->revealedAreas = histories[i].first;
        core.worldScene.Sides.Get(i)->revealStamp = histories[i].second;
    }
    for (const SavedStatistic& saved : savedStatistics)
        if (MRV_PLAYSIDE* counted = core.GetPlaysideByRaceName(saved.sideName.GetText()))
            counted->statistics[saved.slot] = saved.value;
    SetLoadingVariable(0);
    if (!activeSide.IsEmpty())
    {
        core.playerRaceName = activeSide;
        // The saved units already had this turn's start (recovery, effect
        // turns, skill uses): the side is made current without running it
        // again, or every load would heal the side and shorten its effects.
        core.worldScene.BeginSideTurn(activeSide.GetText(), core.turnNumber, true);
        core.sideHuman = core.IsCurrentPlaySideHuman();
    }
    if (MRVUNIT* unit = core.worldScene.FindUnitByUnicName(activeUnit.GetText()))
        core.worldScene.SetActiveUnit(unit->id);
    if (CameraController* camera = core.World().GetMapCamera(); camera && cameraSaved)
    {
        camera->ApplyTransform(cameraTarget);
        // The selection is in view as it was saved: the camera is not
        // brought to it again.
        core.World().mapCameraFocusUnit = core.worldScene.ActiveUnitId;
        core.World().mapCameraPendingFocus = false;
    }
    parser.SetText(nullptr, 0);
    return true;
}

void CoreSaves::ApplySavedCellBlock(bool objects, const std::string& bytes, const CDynamicArray<int32_t>& decodeTable)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
        return;
    // One 32-bit value per cell; a shorter block leaves the cells after it
    // as they are, a longer one is cut at the map's end.
    const uint32_t count = std::min<uint32_t>(map->GetCellCount(), uint32_t(bytes.size() / 4));
    if (!objects)
    {
        for (uint32_t i = 0; i < count; ++i)
            map->cells[i].objectAngle = int32_t(Le32(bytes, i * 4));
        return;
    }
    // The cells whose object is not the saved one: the mission's object goes,
    // the saved one (with its map object) comes; the objects' data follows
    // in their own statements.
    for (uint32_t i = 0; i < count; ++i)
    {
        int32_t type = ZPHexmap::DecodeObjectIndex(int32_t(Le32(bytes, i * 4)), decodeTable);
        if (type >= int32_t(map->config.objectTypes.GetCount()))
            type = -1;
        if (type == map->cells[i].objectType)
            continue;
        if (type < 0)
            core.worldScene.ClearNodeObject(int32_t(i));
        else
            core.worldScene.AddMapObjectAt(int32_t(i), map->config.objectTypes[uint32_t(type)].name.GetText(),
                                      map->cells[i].objectAngle);
    }
}

bool CoreSaves::StartLoadGame(const char* saveFile)
{
    core.Listener().OnLoadGame(saveFile);
    LogTrace("Loading savegame: '%s'", saveFile ? saveFile : "");
    if (!saveFile)
        return false;
    std::string text;
    std::string why;
    if (!ReadWholeFile(ResolvePath(saveFile).c_str(), text, 64u << 20, &why))
    {
        LogError("'%s' : %s", saveFile, why.c_str());
        return false;
    }
    if (!LoadGame(text.c_str(), text.size(), saveFile, false))
        return false;
    core.Tell(LoadingClose{});
    core.lastFrameTime = GetTickCount();
    return true;
}
