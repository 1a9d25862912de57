// The save text's reader: the whole text is checked before anything is
// changed, then the mission scene is started once its name and paint sets are
// known and every statement is applied; reading a save file.
#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "platform/win32/win_file.h"
#include "platform/win32/win_time.h"
#include "script/zp_parser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>
#include <algorithm>
#include <map>
#include <utility>

namespace {

// The save text's own words (the units' and map objects' share is
// registered by their readers' tables first; a word is registered once).
struct LoadGameKeyword
{
    int32_t id;
    const char* word;
};

constexpr LoadGameKeyword kLoadGameKeywords[] = {
    {51, "scene_name"},     {66, "hexmappaintset"},      {67, "lighthistory"},       {69, "turn_times"},
    {72, "quest_hold_index"}, {75, "briefing"},          {77, "save_icon"},          {78, "network_next_id"},
    {81, "turn"},           {90, "daytime"},             {99, "openvideo"},          {100, "playsideinmission"},
    {105, "veteran_units"}, {106, "hotseatmode"},        {107, "single_hotseat"},    {108, "activeplayside"},
    {109, "active_unit"},   {110, "playside_res_num"},   {111, "light_map_history"}, {112, "playside_spell_student"},
    {116, "actionpoints"},  {123, "playside_lord"},      {125, "playside_player_type"}, {126, "build_turn"},
    {127, "next_team_turn"}, {128, "next_spell_turn"},   {139, "camera_target"},     {141, "spells_state"},
    {143, "dlevel"},        {144, "ai_neutrals_control"}, {146, "arena_turn_time_left"},
    {147, "world_turn_time_left"}, {154, "singlemap"},   {157, "expincomecoef"},     {158, "resincomecoef"},
    {159, "pause_time_left"}, {160, "last_played_turn"}, {161, "logic_map"},         {163, "start_battle"},
    {167, "veteran_on_start"}, {178, "arena_battle"},  {70, "quest_data"},         {71, "quest_context_value"},
    {73, "quest_hold_data"}, {74, "quest_hold_event_data"}, {93, "quest_cycle"},   {95, "hexmap_objects"},
    {96, "hexmap_angles"},  {155, "quest_counters"},     {156, "quest_counter"},     {165, "object_decode_table"},
};

void RegisterLoadGameKeywords(ZP_PARSER& parser)
{
    SFLoadGameParserInit(parser);
    RegisterActionClassSaveKeywords(parser);
    for (const LoadGameKeyword& k : kLoadGameKeywords)
    {
        std::string name = std::string("LOADGAME_") + k.word;
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        // The parser keeps the pointer: the names live as long as the program.
        static std::vector<std::unique_ptr<std::string>> names;
        names.push_back(std::make_unique<std::string>(name));
        parser.AddKeyword(k.id, k.word, names.back()->c_str());
    }
}

int32_t NextToken(ZP_PARSER& parser)
{
    int32_t token = parser.GetToken();
    while (token == LINEFEED || token == COMMA)
        token = parser.GetToken();
    return token;
}

bool IsEnd(int32_t token)
{
    return token == TOKEN_END || token == END_OF_DATA;
}

bool ReadNumber(ZP_PARSER& parser, double& out)
{
    int32_t token = NextToken(parser);
    bool negative = false;
    if (token == MINUS)
    {
        negative = true;
        token = NextToken(parser);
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

bool ReadInt(ZP_PARSER& parser, int32_t& out)
{
    double value = 0;
    if (!ReadNumber(parser, value))
        return false;
    if (value > 2147483647.0)
        value = 2147483647.0;
    if (value < -2147483648.0)
        value = -2147483648.0;
    out = int32_t(value);
    return true;
}

bool ReadString(ZP_PARSER& parser, CString& out)
{
    const int32_t token = NextToken(parser);
    if (token != STRING && token != UNKNOWN && token < 50)
    {
        parser.UngetToken();
        return false;
    }
    out = parser.GetTokenText();
    return true;
}

bool ReadBlock(ZP_PARSER& parser, std::string& out)
{
    if (NextToken(parser) != RAWDATA)
    {
        parser.UngetToken();
        LogError("ERROR: %s, %d", "gmMRVLoadGame", __LINE__);
        return false;
    }
    out.assign(parser.GetTokenText(), parser.GetTokenLength());
    return true;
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
        unit->unitDescs = game->unitDescDatabase;
        unit->items = game->itemDatabase;
    }
    return unit;
}

} // namespace

bool GMMRVCORE::CheckSaveText(const char* text, size_t length, std::string& reason)
{
    if (!text || length == 0)
        return reason = "empty", false;
    bool scene = false, paint = false;
    int64_t depth = 0;
    char last = 0;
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
            last = '"';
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
            last = ';';
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_')
        {
            size_t end = i;
            while (end < length && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
                ++end;
            const std::string word(text + i, end - i);
            scene = scene || strcasecmp(word.c_str(), "scene_name") == 0;
            paint = paint || strcasecmp(word.c_str(), "hexmappaintset") == 0;
            // The map starts once both are known; these need it.
            if ((!scene || !paint) && (strncasecmp(word.c_str(), "quest_", 6) == 0 ||
                                       strcasecmp(word.c_str(), "object_decode_table") == 0 ||
                                       strcasecmp(word.c_str(), "hexmap_angles") == 0 ||
                                       strcasecmp(word.c_str(), "hexmap_objects") == 0 ||
                                       strcasecmp(word.c_str(), "unit_data") == 0 ||
                                       strcasecmp(word.c_str(), "action_class_data") == 0))
                return reason = "'" + word + "' before the map starts", false;
            i = end;
            last = 'a';
            continue;
        }
        if (c == '{')
            ++depth;
        else if (c == '}' && --depth < 0)
            return reason = "unbalanced braces at byte " + std::to_string(i), false;
        if (!std::isspace(static_cast<unsigned char>(c)))
            last = c;
        ++i;
    }
    if (depth != 0)
        return reason = "unbalanced braces at the end", false;
    if (!scene)
        return reason = "no scene_name", false;
    if (!paint)
        return reason = "no hexmappaintset", false;
    if (last != ';' && last != '}')
        return reason = "truncated statement at the end", false;
    return true;
}

bool GMMRVCORE::GetSavedPaintSets(CDynamicArray<uint8_t>& out) const
{
    if (savedPaintSets.GetCount() == 0)
        return false;
    out.RemoveAll();
    for (const uint8_t value : savedPaintSets)
        out.Add(value);
    return true;
}

void GMMRVCORE::ApplySideVision(MRV_PLAYSIDE* side)
{
    if (!side)
        return;
    UpdateSideVisibility(side->raceName.GetText(), true);
    minimapRedraw = true;
    OnNotify("UpdateMinimap");
}

bool GMMRVCORE::LoadGame(const char* text, size_t length, const char* name, bool networkState)
{
    std::string reason;
    if (!CheckSaveText(text, length, reason))
    {
        LogError("'%s' : damaged save", name ? name : "");
        LogError("'%s' : %s", name ? name : "", reason.c_str());
        return false;
    }
    // 1: preparation.
    for (const auto& veteran : m_veterans)
        if (MRVUNIT* unit = MRVUNIT::FromId(veteran.first))
            delete unit;
    m_veterans.clear();
    if (MRV_PLAYSIDE* before = GetActivePlayside())
        before->statistics[8] += 1;
    pendingLoad = 0;
    deferredArenaStatements = "";
    SetLoadingVariable(1);
    gameMode = 0;
    gameType = 0;
    gameKind = 0;
    savedPaintSets.RemoveAll();
    aiNeutralsControl = true;
    neutralsController = nullptr;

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
    int32_t turn = 0, daytime = 1;
    MRV_PLAYSIDE* side = nullptr;
    for (;;)
    {
        if (!mapStarted && !sceneName.IsEmpty() && savedPaintSets.GetCount() > 0)
        {
            if (!networkState && !StartMap(sceneName.GetText(), 0, gameType, true))
                return fail(sceneName.GetText());
            worldScene.DeleteUnits();
            // The saved units bring their unique items back.
            if (itemDatabase)
                itemDatabase->ResetCreated();
            ZPHexmap* map = worldScene.GetHexmap();
            if (!map)
                return fail(sceneName.GetText());
            if (networkState)
                map->SetPaintSets(savedPaintSets);
            mapStarted = true;
        }
        const int32_t token = NextToken(parser);
        if (IsEnd(token))
            break;
        if (token == UNKNOWN && side)
        {
            const int32_t slot = FindSideStatistic(parser.GetTokenText());
            int32_t value = 0;
            if (slot >= 0 && ReadInt(parser, value) && uint32_t(slot) < MRV_PLAYSIDE_STAT_COUNT)
                side->statistics[slot] = value;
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
        if (word == "scene_name")
            ReadString(parser, sceneName);
        else if (word == "hexmappaintset")
        {
            if (ReadInt(parser, a) && ReadBlock(parser, bytes) && a > 0)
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
            if (ReadInt(parser, a) && a != 0)
                gameType = gameKind = word == "hotseatmode" ? 2 : 1;
        }
        else if (word == "single_hotseat")
            gameType = gameKind = 3;
        else if (word == "activeplayside")
            ReadString(parser, activeSide);
        else if (word == "turn")
            ReadInt(parser, turn);
        else if (word == "dlevel")
        {
            if (ReadInt(parser, a))
                difficulty = a > 3 || a < 0 ? 3 : a;
        }
        else if (word == "ai_neutrals_control")
        {
            if (ReadInt(parser, a))
                aiNeutralsControl = a != 0;
        }
        else if (word == "world_turn_time_left")
        {
            if (ReadNumber(parser, f))
                turnTimeLeft = float(f), turnTimeElapsed = 0.0f;
            turnStartTime = GetTickCount();
        }
        else if (word == "quest_hold_index")
        {
            if (ReadInt(parser, a))
                worldScene.QuestHoldIndex = a;
        }
        else if (word == "unit_data" || word == "unit_reserve")
        {
            if (!mapStarted)
                return fail(nullptr);
            MRVUNIT* unit = NewSavedUnit();
            const bool whole = unit->LoadUnit(parser);
            if (veterans)
                AddVeteranUnit(unit->id, unit->desc ? unit->desc->id.GetText() : "");
            else
                worldScene.AddUnit(unit->id, 0, unit->side.GetText(), unit->hex, false);
            if (!whole)
                return fail(sceneName.GetText());
        }
        else if (word == "active_unit")
            ReadString(parser, activeUnit);
        else if (word == "veteran_units")
            veterans = true;
        else if (word == "daytime")
            ReadInt(parser, daytime);
        else if (word == "playsideinmission")
        {
            NextToken(parser);
            side = FindPlaysideByName(parser.GetTokenText());
        }
        else if (side && word == "build_turn")
            ReadInt(parser, side->buildTurn);
        else if (side && word == "spells_state")
            ReadInt(parser, side->lastSpellCastTurn), ReadInt(parser, side->castsInTurn),
                ReadInt(parser, side->lastSpellLearnTurn);
        else if (side && word == "playside_res_num")
        {
            if (ReadInt(parser, a) && ReadInt(parser, b) && a >= 0 && a < MRV_RESOURCE_COUNT)
                side->resources[a].amount = b;
        }
        else if (side && word == "playside_lord")
            ReadInt(parser, side->lordType);
        else if (side && word == "playside_player_type")
        {
            if (ReadInt(parser, a) && !networkState)
                side->playerType = a;
        }
        else if (side && word == "expincomecoef")
            ReadInt(parser, side->experiencePercent);
        else if (side && word == "resincomecoef")
            ReadInt(parser, side->incomePercent);
        else if (side && word == "pause_time_left")
        {
            if (ReadNumber(parser, f))
                side->pauseTime = float(f);
        }
        else if (side && word == "last_played_turn")
            ReadInt(parser, side->lastPlayedTurn);
        else if (side && word == "next_team_turn")
            ReadInt(parser, side->nextTeamTurn);
        else if (side && word == "next_spell_turn")
            ReadInt(parser, side->nextSpellTurn);
        else if (side && word == "playside_spell_student")
        {
            NextToken(parser);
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
        else if (word == "action_class_data")
        {
            if (!mapStarted)
                return fail(nullptr);
            ReadActionClassData(parser, worldScene);
        }
        else if (word == "start_battle")
        {
            CString attacker, defender, arena, neutrals;
            int32_t node = -1, flags[4] = {}, town = -1, target = -1, approach = -1;
            if (!ReadString(parser, attacker) || !ReadString(parser, defender) || !ReadInt(parser, node) ||
                !ReadString(parser, arena) || !ReadInt(parser, flags[0]) || !ReadInt(parser, flags[1]) ||
                !ReadInt(parser, flags[2]) || !ReadInt(parser, flags[3]) || !ReadInt(parser, town) ||
                !ReadInt(parser, target) || !ReadInt(parser, approach))
                return fail(sceneName.GetText());
            ReadString(parser, neutrals);
            battle.Reset();
            battle.attacker = worldScene.FindUnitByUnicName(attacker.GetText());
            battle.defender = worldScene.FindUnitByUnicName(defender.GetText());
            if (!battle.attacker || !battle.defender)
                return fail(sceneName.GetText());
            battle.node = node;
            battle.arenaName = arena;
            for (int i = 0; i < 4; ++i)
                battle.flags[i] = flags[i] != 0;
            if (town >= 0 && uint32_t(town) < worldScene.MapObjects.GetCount())
                battle.town = dynamic_cast<MRVTOWN*>(GMMRVActionClass::FromId(worldScene.MapObjects[uint32_t(town)]));
            if (target >= 0 && uint32_t(target) < worldScene.MapObjects.GetCount())
                battle.target = GMMRVActionClass::FromId(worldScene.MapObjects[uint32_t(target)]);
            battle.attackerHex = approach;
            battle.neutralsSide = neutrals;
            pendingLoad = 2;
        }
        else if (word == "arena_battle")
        {
            // The running battle cannot be restored here yet: refused whole.
            LogError("'%s' : the arena battle cannot be restored", name ? name : "");
            return fail(sceneName.GetText());
        }
    }
    if (!mapStarted)
        return fail(nullptr);

    // 3: after the last statement.
    turnNumber = turn;
    timeOfDay = daytime < 0 || daytime > 3 ? 1 : daytime;
    // The saved revealed areas are the sides' whole history: placing the
    // units again must not add to it.
    std::vector<std::pair<std::multimap<uint32_t, MRVREVEALEDAREA>, uint32_t>> histories;
    for (uint32_t i = 0; i < worldScene.Sides.GetCount(); ++i)
        histories.emplace_back(worldScene.Sides.Get(i)->revealedAreas, worldScene.Sides.Get(i)->revealStamp);
    worldScene.LinkUnitsToHexmap();
    worldScene.PlaceUnitsOnHexes(true);
    ApplySideVision(GetPlayerPlayside());
    for (uint32_t i = 0; i < worldScene.Sides.GetCount() && i < histories.size(); ++i)
    {
        worldScene.Sides.Get(i)->revealedAreas = histories[i].first;
        worldScene.Sides.Get(i)->revealStamp = histories[i].second;
    }
    SetLoadingVariable(0);
    if (!activeSide.IsEmpty())
    {
        playerRaceName = activeSide;
        worldScene.BeginSideTurn(activeSide.GetText(), turnNumber, false);
        sideHuman = IsCurrentPlaySideHuman();
    }
    if (MRVUNIT* unit = worldScene.FindUnitByUnicName(activeUnit.GetText()))
        worldScene.SetActiveUnit(unit->id);
    parser.SetText(nullptr, 0);
    return true;
}

bool GMMRVCORE::StartLoadGame(const char* saveFile)
{
    Record("LoadGame", saveFile ? saveFile : "");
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
    SendInterfaceMessage("MRVProgressLoading", "s", "Close");
    lastFrameTime = GetTickCount();
    return true;
}
