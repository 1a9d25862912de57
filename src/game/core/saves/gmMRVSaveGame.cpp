// The save text's writer and the save file: the core's statements in their
// fixed order, with the units', map objects' and sides' blocks, written to a
// temporary file that replaces the old save only when complete.
#include "game/core/saves/gmMRVCoreSaves.h"

#include "game/core/gmMRVCore.h"
#include "game/core/profiles/gmMRVAchievements.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/zp_screen_notices.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "platform/win32/path_resolver.h"
#include "scene/zp_camera_controller.h"
#include "platform/win32/win_file.h"

#include <cstdio>
#include <string>

namespace {

// A quoted text; a double quote inside would end it early and is written as
// an apostrophe.
void SaveQuoted(std::string& out, const char* text)
{
    out += '"';
    // Null gives an empty pair of quotes, so the statement keeps its argument. The text a"b
    // becomes a'b, and the double quote cannot be recovered from the save.
    for (const char* p = text ? text : ""; *p; ++p)
        out += *p == '"' ? '\'' : *p;
    out += '"';
}

// One call holds at most 1023 characters: vsnprintf cuts the rest, and the line end is still added
// after the cut. Free text of unknown length therefore goes through SaveQuoted or SaveBlock, which
// have no such limit.
void SaveLine(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SaveLine(std::string& out, const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
    out += "\r\n";
}

// "@", one blank, the 32-bit little-endian count, the bytes.
void SaveBlock(std::string& out, const void* bytes, uint32_t count)
{
    // The count lets a reader find the end without looking at the bytes, so they may hold quotes,
    // line breaks and zeros. A count of 300 (0x12C) is written as the bytes 2C 01 00 00. No line
    // end is added here; callers that want one append it.
    out += "@ ";
    for (int shift = 0; shift < 32; shift += 8)
        out += char((count >> shift) & 0xFFu);
    out.append(static_cast<const char*>(bytes), count);
}

// Shifting out the lowest byte first fixes the order whatever the machine's own byte order is.
// Negative numbers arrive converted to unsigned, so -1 becomes four FF bytes.
void PutInt32(std::string& out, uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out += char((value >> shift) & 0xFFu);
}

std::string ThumbnailPathOf(const char* path)
{
    std::string text = path ? path : "";
    const size_t slash = text.find_last_of("\\/");
    const size_t dot = text.rfind('.');
    // A dot counts as the start of an extension only after the last slash. So saves\quick.sav
    // gives saves\quick.t, while old.saves\quick keeps its folder name and gives
    // old.saves\quick.t.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        text.erase(dot);
    return text + ".t";
}

// Built on ThumbnailPathOf so that the save_icon name in the text matches the thumbnail file that
// SaveGameToFile writes beside the save.
std::string IconNameOf(const char* path)
{
    std::string text = ThumbnailPathOf(path);
    const size_t slash = text.find_last_of("\\/");
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

void WriteSideStatements(std::string& out, const MRV_PLAYSIDE& side, bool network)
{
    // This statement names the side; the lines after it carry no side name and belong to it only
    // by their position, so nothing of another side may come between them.
    out += "playsideinmission ";
    out += side.raceName.GetText();
    out += "\r\n";
    uint32_t count = 0;
    const MRVSIDESTATNAME* names = GetSideStatisticNames(count);
    for (uint32_t i = 0; i < count; ++i)
        SaveLine(out, "%s %d", names[i].name, side.GetStatistic(names[i].slot));
    SaveLine(out, " build_turn %d; ", side.buildTurn);
    SaveLine(out, " spells_state %d %d %d; ", side.lastSpellCastTurn, side.castsInTurn, side.lastSpellLearnTurn);
    for (int32_t r = 0; r < MRV_RESOURCE_COUNT; ++r)
        SaveLine(out, " playside_res_num %d %d; ", r, side.resources[r].amount);
    SaveLine(out, " playside_lord %d; ", side.lordType);
    SaveLine(out, " playside_player_type %d; ", side.playerType);
    SaveLine(out, "expincomecoef %d;", side.experiencePercent);
    SaveLine(out, "resincomecoef %d;", side.incomePercent);
    SaveLine(out, "pause_time_left %f;", double(side.pauseTime));
    SaveLine(out, "last_played_turn %d;", side.lastPlayedTurn);
    SaveLine(out, " next_team_turn %d; ", side.nextTeamTurn);
    SaveLine(out, " next_spell_turn %d; ", side.nextSpellTurn);
    // Only learned spells get a statement; a spell that is not learned shows by its absence.
    for (const MRVSIDESPELL& spell : side.spells)
        if (spell.learned)
            SaveLine(out, " playside_spell_student %s; ", spell.id.GetText());
    if (!side.revealedAreas.empty())
    {
        std::string block;
        // Each area takes 16 bytes: three 32-bit numbers, two flag bytes and two zero bytes that
        // fill up the last four. The block's count is in bytes, so three areas give 48. Changing a
        // field here changes the record size for whatever reads it.
        for (const auto& [hex, area] : side.revealedAreas)
        {
            PutInt32(block, hex);
            PutInt32(block, uint32_t(area.radius));
            PutInt32(block, area.stamp);
            block += char(area.replacing);
            block += char(area.superseded);
            block += '\0';
            block += '\0';
        }
        out += "light_map_history ";
        SaveBlock(out, block.data(), uint32_t(block.size()));
        out += "\r\n";
    }
    (void)network;
}

} // namespace

CoreSaves::CoreSaves(GMMRVCORE& owner) : core(owner) {}

void CoreSaves::WriteQuestStatements(std::string& out, ZPHexmap& map)
{
    // As with the sides, only quest_data names the quest. The cycle, context and hold statements
    // that follow belong to the last quest named, so they must stay inside this loop pass.
    for (HexmapQuest& quest : map.quests)
    {
        HexmapQuestState& state = quest.state;
        out += "quest_data ";
        SaveQuoted(out, quest.name.GetText());
        SaveLine(out, ",%d,%d,%d;", quest.activeLink, int32_t(quest.status), state.finished ? 1 : 0);
        // A quest without cycles writes no statement, so a missing quest_cycle stands for a count
        // that is not above zero.
        if (quest.cycleCount > 0)
        {
            out += "quest_cycle " + std::to_string(quest.cycleCount) + ",";
            SaveQuoted(out, quest.cycleText.GetText());
            out += ";\r\n";
        }
        ZP_ATTRIBUTES& context = state.Context();
        for (int32_t k = 0; k < context.GetCount(); ++k)
        {
            const ZP_ATTRIBUTE* item = context.GetAt(k);
            if (!item || item->type == ATTRIBUTE_NONE)
                continue;
            const CString itemName = item->name;
            const char* value = context.GetStringAt(k, itemName.GetText());
            out += "quest_context_value ";
            SaveQuoted(out, itemName.GetText());
            out += " ";
            SaveQuoted(out, value ? value : "");
            out += ";\r\n";
        }
        // What the hold statements cannot say: the quest's hold index, the
        // serial its held run logs with, and the exact delay and timer (six
        // decimals do not give a float back). A name with a blank, so that
        // no script can read it as a value.
        if (state.holdIndex != -1 || state.holdState != 0)
        {
            char line[160];
            // Nine significant digits are enough to restore any float exactly: 0.1f is written as
            // 0.100000001, where %f would give 0.100000. The order is index, serial, delay, timer.
            std::snprintf(line, sizeof line, "%d %d %.9g %.9g", state.holdIndex, state.runSerial,
                          double(state.holdDelay), double(state.holdTimer));
            out += "quest_context_value ";
            SaveQuoted(out, kQuestHoldValueName);
            out += " ";
            SaveQuoted(out, line);
            out += ";\r\n";
        }
        // The held script is written whole from its resume point: its
        // position in the block is 0.
        if (state.holdState == 1)
        {
            char line[160];
            std::snprintf(line, sizeof line, "quest_hold_data %d %f %f ", 0, double(state.holdDelay),
                          double(state.holdTimer));
            out += line;
            // The script goes out as a counted block, since SaveQuoted would turn its double
            // quotes into apostrophes and change the script. Hold states other than 1 and 2 write
            // no script at all.
            SaveBlock(out, state.holdText.GetText(), uint32_t(state.holdText.GetLength()));
            out += "\r\n";
        }
        else if (state.holdState == 2)
        {
            out += "quest_hold_event_data 0 ";
            SaveQuoted(out, state.waitEvent.name.GetText());
            out += " ";
            SaveQuoted(out, state.waitEvent.param1.GetText());
            out += " ";
            SaveQuoted(out, state.waitEvent.param2.GetText());
            out += " " + std::to_string(state.waitEvent.param3) + " ";
            SaveBlock(out, state.holdText.GetText(), uint32_t(state.holdText.GetLength()));
            out += "\r\n";
        }
    }
}

// Cells store their object type as an index into the type list, so the names are written in list
// order first: a cell value of 2 means the third name. This lets the numbers be matched by name if
// the list is ordered differently later.
void CoreSaves::WriteMapObjectTables(std::string& out, const ZPHexmap& map) const
{
    const uint32_t types = map.config.objectTypes.GetCount();
    out += "object_decode_table " + std::to_string(types) + " \r\n";
    for (uint32_t t = 0; t < types; ++t)
        SaveQuoted(out, map.config.objectTypes[t].name.GetText()), out += " ";
    out += "\r\n";
    std::string angles, objects;
    // Both blocks follow cell order with four bytes per cell, so 100 cells give 400 bytes in each.
    // No cell number is stored; a value's place in the block is the only link to its cell.
    for (uint32_t i = 0; i < map.GetCellCount(); ++i)
    {
        PutInt32(angles, uint32_t(map.cells[i].objectAngle));
        PutInt32(objects, uint32_t(map.cells[i].objectType));
    }
    out += "hexmap_angles ";
    SaveBlock(out, angles.data(), uint32_t(angles.size()));
    out += "hexmap_objects ";
    SaveBlock(out, objects.data(), uint32_t(objects.size()));
}

void CoreSaves::WriteCameraAndMissionState(std::string& out, const ZPHexmap& map) const
{
    const CameraController* camera = core.World().GetMapCamera();
    // Without a map camera a default vector is written, so the statement is present in every save.
    const Vector3 target = camera ? camera->target : Vector3();
    SaveLine(out, " camera_target %f %f %f; ", double(target.x), double(target.y), double(target.z));
    for (const HexmapCounter& counter : map.counters)
    {
        out += "quest_counter ";
        SaveQuoted(out, counter.name.GetText());
        SaveLine(out, " %d;", counter.value);
    }
    // The achievements' maxima and mission flags.
    core.Kept().Achievements().WriteSaveLines(out);
}

// Appends the whole save to out in a fixed order. The only failure is a missing hexmap, found
// before anything is appended, so out is then unchanged. Of iconPath only the bare file name is
// used, for save_icon.
bool CoreSaves::SaveGameToBuffer(std::string& out, const char* iconPath, bool network)
{
    ZPHexmap* map = core.worldScene.GetHexmap();
    if (!map)
    {
        LogError("GMMRVCORE::SaveGameToBuffer : can't find hexmap");
        return false;
    }
    // 1-3: the version mark, the scene and its paint sets.
    SaveLine(out, "save_info \"%s, map %s\";", GetVersionText(), FileBareName(core.worldScene.SceneName.GetText()).c_str());
    out += "scene_name ";
    SaveQuoted(out, core.missionFile.GetText());
    out += ";\r\n";
    std::string paint;
    // One byte per cell, so a paint set number must lie within 0 to 255; 256 would be written as
    // 0. The cell count goes out as text too, ahead of the block with its own byte count.
    for (uint32_t i = 0; i < map->GetCellCount(); ++i)
        paint += char(uint8_t(map->cells[i].paintSet));
    out += "hexmappaintset " + std::to_string(map->GetCellCount()) + " ";
    SaveBlock(out, paint.data(), uint32_t(paint.size()));
    const std::string& veteranText = core.Kept().GetVeteranText();
    if (!veteranText.empty())
    {
        out += "veteran_on_start ";
        SaveBlock(out, veteranText.data(), uint32_t(veteranText.size()));
    }
    // 5: the mission's opening video (read back only by the save lists).
    if (!map->openVideo.IsEmpty())
        out += "openvideo ", SaveQuoted(out, map->openVideo.GetText()), out += ";\r\n";
    // 6: the kind line (empty for a campaign mission).
    if (core.gameType == 2)
        out += "hotseatmode 1;";
    else if (core.gameType == 1)
        out += "singlemap 1;";
    else if (core.gameType == 3)
        out += "single_hotseat;";
    out += "\r\n";
    out += "briefing ", SaveQuoted(out, core.worldScene.Briefing.GetText()), out += ";\r\n";
    // With no player side the statement is still written, with an empty name.
    const MRV_PLAYSIDE* player = core.GetPlayerPlayside();
    out += "playerside ", SaveQuoted(out, player ? player->raceName.GetText() : ""), out += ";\r\n";
    if (!core.worldScene.CurrentSide.IsEmpty())
        out += "activeplayside ", SaveQuoted(out, core.worldScene.CurrentSide.GetText()), out += ";\r\n";
    out += "save_icon ", SaveQuoted(out, IconNameOf(iconPath).c_str()), out += ";\r\n";
    SaveLine(out, "turn %d;", core.turnNumber);
    SaveLine(out, "dlevel %d;", core.difficulty);
    SaveLine(out, "ai_neutrals_control %d;", core.aiNeutralsControl ? 1 : 0);
    SaveLine(out, "world_turn_time_left %f;", double(core.Turns().turnTimeLeft));
    SaveLine(out, "arena_turn_time_left %f;", 0.0);
    if (network)
    {
        SaveLine(out, "multiplayer_game;");
        SaveLine(out, "net_id_counter %u;", core.Net().netIdCounter);
    }
    SaveLine(out, "quest_hold_index %d;", core.worldScene.QuestHoldIndex);
    // 18: every quest's running state.
    WriteQuestStatements(out, *map);
    // 19-21: the map's object type table, then every cell's object rotation
    // and object type.
    WriteMapObjectTables(out, *map);
    // 22: the world map's units, the selected one.
    for (const ZPUID& id : core.worldScene.Units)
        if (MRVUNIT* unit = MRVUNIT::FromId(id))
            unit->WriteUnit(out, false, network, false);
    // Named after the unit blocks, so a reader going from top to bottom has already met the unit.
    // An id that finds no unit writes nothing.
    if (const MRVUNIT* active = MRVUNIT::FromId(core.worldScene.ActiveUnitId))
        out += "active_unit ", SaveQuoted(out, active->unitId.GetText()), out += ";\r\n";
    // The units below are written by the same call as the map's units, so only this keyword tells
    // the two lists apart. It is written even when the list is empty and must stay between them.
    out += "veteran_units ";
    for (const ZPUID& veteran : core.Kept().GetVeteranList())
        if (MRVUNIT* unit = MRVUNIT::FromId(veteran))
            unit->WriteUnit(out, false, network, false);
    SaveLine(out, "daytime %d;", core.timeOfDay);
    for (uint32_t i = 0; i < core.worldScene.Sides.GetCount(); ++i)
        if (const MRV_PLAYSIDE* side = core.worldScene.Sides.Get(i))
            WriteSideStatements(out, *side, network);
    // The index passed on is the position in MapObjects, not a count of the objects written. If
    // the second of three objects is gone, the others still go out as 0 and 2.
    for (uint32_t i = 0; i < core.worldScene.MapObjects.GetCount(); ++i)
        if (GMMRVActionClass* object = GMMRVActionClass::FromId(core.worldScene.MapObjects[i]))
            WriteActionClassData(out, *object, i, network);
    // 27-29: the world-map camera, the quest counters, the mission lists.
    WriteCameraAndMissionState(out, *map);
    // 30-31: the journal's dialog history, the objectives.
    CString journal;
    // The listener fills the string through the pointer in the message, so it must answer before
    // Tell returns. An unanswered message leaves the journal empty and nothing is written.
    core.Tell(JournalSave{&journal});
    if (!journal.IsEmpty())
    {
        out += journal.GetText();
        out += "\r\n";
    }
    for (const std::unique_ptr<Objective>& objective : core.View().Objectives().GetObjectives())
    {
        out += " objective ";
        SaveQuoted(out, objective->id.GetText());
        out += ' ';
        SaveQuoted(out, objective->textId.GetText());
        SaveLine(out, " %d %d; ", int(objective->state), objective->main ? 1 : 0);
    }
    core.worldScene.LogicMap.Write(out);
    // 33: the pending battle of the start-battle screen, or the running one.
    if (core.gameMode == MRV_GAME_MODE_START_BATTLE && core.Battle().battle.attacker && core.Battle().battle.defender)
    {
        // The pending battle is written only when both the attacker and the defender are set; with
        // either missing the save holds no battle.
        out += core.Battle().battle.FormatStartBattle(&core.worldScene);
        out += "\r\n";
    }
    else if (core.gameMode == MRV_GAME_MODE_ARENA)
        WriteArenaBattle(out, network);
    // The end mark, last: a text without it was cut short.
    SaveLine(out, "save_end;");
    return true;
}

// The full text is built in memory before the file is touched, so a save that fails while being
// built leaves the old file as it was. An empty or null path fails at once.
bool CoreSaves::SaveGameToFile(const char* path)
{
    if (!path || !*path)
        return false;
    std::string text;
    if (!SaveGameToBuffer(text, path, core.networkGame != 0))
        return false;
    const std::string real = ResolvePath(path);
    std::string reason;
    // The size is passed along because the blocks may contain zero bytes, which would end a plain
    // C string early.
    if (!ReplaceFileContents(real.c_str(), text.data(), text.size(), &reason))
    {
        LogError("GMMRVCORE::SaveGameToFile : '%s' : %s", path, reason.c_str());
        return false;
    }
    // The thumbnail comes only after the save file is in place, so a failed save does not replace
    // the old picture. Its outcome is not checked: the save counts as done either way.
    core.View().SaveScreenThumbnail(ThumbnailPathOf(path).c_str());
    return true;
}
