// The world map's, the turns' and the mission's notices kept as records,
// their arguments written as the game wrote them: units by their unique
// names ("none" for no unit where the game wrote it so), sides by their race
// names, flags as 0 and 1.

#include "kit/core_trace.h"
#include "kit/core_trace_text.h"

#include "game/scene/gmMRVQuest.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"

#include <cstdio>
#include <string>

namespace {

// Joins the cells as decimal numbers with the separator between neighbours: cells 12 and 13 with
// "," give "12,13", one cell stands alone, and an empty list gives an empty text.
std::string Cells(const CDynamicArray<uint32_t>& cells, const char* separator)
{
    std::string text;
    // The separator goes in only once the text holds something, so none leads the first cell.
    // Every number adds at least one digit, which makes an empty text a sure sign of the first
    // round.
    for (uint32_t cell : cells)
        text += (text.empty() ? "" : separator) + std::to_string(cell);
    return text;
}

} // namespace

// The event is kept in two places: as a record of its own type in m_events and as text among the
// other records, where its name, second text and value are parted by blanks.
void CoreTrace::OnScriptEvent(const ScriptEventRecord& event)
{
    m_events.Add(event);
    AddRecord("SendScriptEvent", std::string(event.eventName.GetText()) + " " + event.second.GetText() + " " +
                                     std::to_string(event.value));
}

// --- The mission's start and end, the start modes and saved games

void CoreTrace::OnRunStartMode(const char* mode, const char* arg)
{
    // The argument is made a text first so that null and empty count alike. The blank is written
    // only before a real argument, so a mode without one leaves no trailing blank in the record.
    const std::string given = TraceText(arg);
    AddRecord("RunStartMode", TraceText(mode) + (given.empty() ? "" : " ") + given);
}

void CoreTrace::OnStartHotseat(const char* arg)
{
    AddRecord("StartHotseat", TraceText(arg));
}

// The order of the tests decides what is written. Multiplayer wins over everything and keeps the
// argument even when it is empty; then an empty argument means a search, whatever the lobby
// number. With an argument and no multiplayer, lobby 42 gives "lobby 42" and lobby 0 gives
// "bookmark"; the argument's own text is not written in those two cases.
void CoreTrace::OnLobbyChooser(bool multiplayer, const char* arg, uint64_t lobby)
{
    const std::string given = TraceText(arg);
    if (multiplayer)
        AddRecord("LobbyChooser", "lobby " + given);
    else if (given.empty())
        AddRecord("LobbyChooser", "search");
    else if (lobby != 0)
        AddRecord("LobbyChooser", "lobby " + std::to_string(lobby));
    else
        AddRecord("LobbyChooser", "bookmark");
}

// The last word tells an invitation from a restart. A null argument leaves that word with a blank
// before it, as the blank belongs to the word.
void CoreTrace::OnNetTryJoin(const char* arg, bool invite)
{
    AddRecord("Net_TryJoin", TraceText(arg) + (invite ? " invite" : " restart"));
}

void CoreTrace::OnPaintSplash()
{
    AddRecord("PaintSplash", "");
}

void CoreTrace::OnReleaseVeterans()
{
    AddRecord("ReleaseVeterans", "");
}

void CoreTrace::OnAchievementsMissionStart()
{
    AddRecord("AchievementsMissionStart", "");
}

void CoreTrace::OnStopSounds()
{
    AddRecord("StopSounds", "");
}

void CoreTrace::OnDropLoadingScreen()
{
    AddRecord("DropLoadingScreen", "");
}

void CoreTrace::OnExpectedLoadCount(int32_t expected)
{
    AddRecord("ExpectedLoadCount", std::to_string(expected));
}

// Only a victory has a word of its own; any other end is written as an empty argument.
void CoreTrace::OnEndMission(bool victory)
{
    AddRecord("EndMission", victory ? "victory" : "");
}

void CoreTrace::OnRestartMap(const char* missionFile)
{
    AddRecord("RestartMap", TraceText(missionFile));
}

void CoreTrace::OnLoadGame(const char* saveFile)
{
    AddRecord("LoadGame", TraceText(saveFile));
}

void CoreTrace::OnSaveGame(const char* saveFile)
{
    AddRecord("SaveGame", TraceText(saveFile));
}

void CoreTrace::OnQuickSave()
{
    AddRecord("QuickSave", "");
}

void CoreTrace::OnAskQuickLoad()
{
    AddRecord("AskQuickLoad", "");
}

void CoreTrace::OnLoadArena(const char* arenaFile)
{
    AddRecord("LoadArena", TraceText(arenaFile));
}

void CoreTrace::OnNetCloseScreens()
{
    AddRecord("Net_CloseScreens", "");
}

// --- Turns

void CoreTrace::OnLogicMapUpdateTurn(int32_t turn)
{
    AddRecord("LogicMapUpdateTurn", std::to_string(turn));
}

void CoreTrace::OnNetSendTerrainSync()
{
    AddRecord("Net_SendTerrainSync", "");
}

void CoreTrace::OnNetSendNextTurn(const char* side)
{
    AddRecord("Net_SendNextTurn", TraceText(side));
}

void CoreTrace::OnNetSendActiveSideNeutrals()
{
    AddRecord("Net_SendActiveSideNeutrals", "");
}

void CoreTrace::OnGiveTurnExperience()
{
    AddRecord("GiveTurnExperience", "");
}

void CoreTrace::OnUpgradeNeutralTowns()
{
    AddRecord("UpgradeNeutralTowns", "");
}

// The unit is written by the hex it stands on and not by its name: a unit on hex 310 gives "unit
// 310". No unit is written as "town".
void CoreTrace::OnCameraMoveTo(const MRVUNIT* unit)
{
    AddRecord("CameraMoveTo", unit ? "unit " + std::to_string(unit->hex) : std::string("town"));
}

void CoreTrace::OnNetSetPause(bool paused)
{
    AddRecord("Net_SetPause", TraceFlag(paused));
}

// --- Units on the world map and in battle

void CoreTrace::OnSelectUnit(const MRVUNIT* unit, bool flag)
{
    AddRecord("SelectUnit", TraceUnit(unit) + " " + TraceFlag(flag));
}

// The path's cells are joined by commas so that the whole path stays one word between the unit and
// the points. An empty path leaves two blanks in a row there.
void CoreTrace::OnShowPathArrows(const MRVUNIT& unit, const CDynamicArray<uint32_t>& path, int32_t points)
{
    // Passing the unit's address picks the pointer form of TraceUnit. Its word for no unit cannot
    // come up here, since a reference always names a unit.
    AddRecord("ShowPathArrows", TraceUnit(&unit) + " " + Cells(path, ",") + " " + std::to_string(points));
}

void CoreTrace::OnClearPathArrows()
{
    AddRecord("ClearPathArrows", "");
}

// The change is signed, so a lowered initiative keeps its minus: a change of -2 is written "-2".
void CoreTrace::OnUpdateTurnQueueForUnit(const MRVUNIT* unit, int32_t initiativeChange)
{
    AddRecord("UpdateTurnQueueForUnit", TraceUnit(unit) + " " + std::to_string(initiativeChange));
}

void CoreTrace::OnRevertMorph(const MRVUNIT* original)
{
    AddRecord("RevertMorph", TraceUnit(original));
}

// The replaced unit comes first, then the profile, then the new unit. A null morph is written
// "none", so the last word is there even when no unit came of it.
void CoreTrace::OnReplaceByMorph(const MRVUNIT& replaced, const char* profile, const MRVUNIT* morph)
{
    AddRecord("ReplaceByMorph", TraceUnit(&replaced) + " " + TraceText(profile) + " " + TraceUnit(morph));
}

void CoreTrace::OnKillSummonedUnits(const MRVUNIT* summoner)
{
    AddRecord("KillSummonedUnits", TraceUnit(summoner));
}

// A missing side name, null or empty, becomes "-", which keeps the victim the second word of the
// record.
void CoreTrace::OnCountKillStatistics(const char* sideName, const MRVUNIT* victim)
{
    AddRecord("CountKillStatistics", (sideName && *sideName ? std::string(sideName) : "-") + " " + TraceUnit(victim));
}

// Here a missing side name is written as nothing, so two blanks stand between profile and hex;
// OnCountKillStatistics writes "-" for the same case.
void CoreTrace::OnSummonUnit(const char* profile, const char* sideName, int32_t hex)
{
    AddRecord("SummonUnit", TraceText(profile) + " " + TraceText(sideName) + " " + std::to_string(hex));
}

// The resource is written by its number, and no side as "-". The amount is signed, so a negative
// one shows its minus.
void CoreTrace::OnAddResource(const MRV_PLAYSIDE* side, int32_t resource, int32_t amount)
{
    AddRecord("AddResource", std::string(side ? side->raceName.GetText() : "-") + " " + std::to_string(resource) +
                                 " " + std::to_string(amount));
}

void CoreTrace::OnSetUsedItem(const MRVITEM* item)
{
    AddRecord("SetUsedItem", item ? item->name.GetText() : "none");
}

void CoreTrace::OnUnitEvent(const MRVUNIT& unit, const char* eventName)
{
    AddRecord("UnitEvent", TraceUnit(&unit) + " " + TraceText(eventName));
}

// The trail's end is written before its start, in the order of the parameters, then half width,
// strength and speed. The references to arrays of three let the compiler refuse any other length.
void CoreTrace::OnGrassTrail(const float (&end)[3], const float (&start)[3], float halfWidth, float strength,
                             float speed)
{
    char text[256];
    // Three decimals give each value a fixed form: an end of 1, 2 and 0.5 is written
    // "1.000,2.000,0.500". Should huge values need more room than the buffer has, snprintf cuts
    // the text at 255 characters and still ends it with a zero.
    std::snprintf(text, sizeof text, "%.3f,%.3f,%.3f %.3f,%.3f,%.3f %.3f %.3f %.3f", double(end[0]), double(end[1]),
                  double(end[2]), double(start[0]), double(start[1]), double(start[2]), double(halfWidth),
                  double(strength), double(speed));
    AddRecord("GrassTrail", text);
}

// The object is written by its serial number alone, so records compare by that number and not by
// any name the object has.
void CoreTrace::OnSetInterfaceTarget(const char* screen, const ZPUID& object)
{
    AddRecord("SetInterfaceTarget", TraceText(screen) + " " + std::to_string(object.serial));
}

// Shares its record name with OnSetInterfaceTarget; the fixed first word and the two extra words
// tell them apart. Shop serial 15 of type 2 with no buyer gives "Shop2Interface 15 2 -".
void CoreTrace::OnSetShopTarget(const ZPUID& shop, int32_t shopType, const MRVUNIT* buyer)
{
    AddRecord("SetInterfaceTarget", "Shop2Interface " + std::to_string(shop.serial) + " " +
                                        std::to_string(shopType) + " " + TraceUnit(buyer, "-"));
}

// --- Unit life on the world map

void CoreTrace::OnCheckTriggers(const MRVUNIT& unit)
{
    AddRecord("CheckTriggers", TraceUnit(&unit));
}

void CoreTrace::OnEnterTrigger(const char* zone, const MRVUNIT& unit)
{
    AddRecord("EnterTrigger", TraceText(zone) + " " + TraceUnit(&unit));
}

void CoreTrace::OnEnterTriggerSide(const char* zone, const char* side)
{
    AddRecord("EnterTriggerSide", TraceText(zone) + " " + TraceText(side));
}

void CoreTrace::OnDropLoot(const MRVUNIT& unit, bool randomLoot)
{
    AddRecord("DropLoot", TraceUnit(&unit) + " " + TraceFlag(randomLoot));
}

void CoreTrace::OnAddLootContainer(const char* model, int32_t hex)
{
    AddRecord("AddLootContainer", TraceText(model) + " " + std::to_string(hex));
}

// No killer is written as "-" and not as the usual "none", so a comparison of records must expect
// that sign here.
void CoreTrace::OnKillUnit(const MRVUNIT& unit, const MRVUNIT* killer)
{
    AddRecord("KillUnit", TraceUnit(&unit) + " " + TraceUnit(killer, "-"));
}

void CoreTrace::OnRemoveDeadUnit(const MRVUNIT& unit)
{
    AddRecord("RemoveDeadUnit", TraceUnit(&unit));
}

void CoreTrace::OnCheckSideDestroyed()
{
    AddRecord("CheckSideDestroyed", "");
}

void CoreTrace::OnAddLandGuardian(const MRVUNIT& unit)
{
    AddRecord("AddLandGuardian", TraceUnit(&unit));
}

void CoreTrace::OnJoinUnit(const MRVUNIT& leader, const MRVUNIT& unit)
{
    AddRecord("JoinUnit", TraceUnit(&leader) + " " + TraceUnit(&unit));
}

// The hex is the attacker's, not the defender's. The arena file stands in quotes, so a missing one
// still shows as a pair of quotes at the end of the record.
void CoreTrace::OnStartBattle(const MRVUNIT& attacker, const MRVUNIT& defender, const char* arenaFile)
{
    AddRecord("StartBattle", TraceUnit(&attacker) + " " + TraceUnit(&defender) + " " + std::to_string(attacker.hex) + " \"" +
                                 TraceText(arenaFile) + "\"");
}

void CoreTrace::OnUnitArrived(const MRVUNIT& unit)
{
    AddRecord("UnitArrived", TraceUnit(&unit) + " " + std::to_string(unit.hex));
}

// The record is named OpenDialog, unlike the method, so a search for the method's name will not
// find it. The dialog's name comes from the unit itself.
void CoreTrace::OnUnitDialog(const MRVUNIT& unit)
{
    AddRecord("OpenDialog", TraceUnit(&unit) + " " + unit.dialog.GetText());
}

void CoreTrace::OnShowGetItemForUnit(const MRVUNIT& unit, const char* item)
{
    AddRecord("ShowGetItemForUnit", TraceUnit(&unit) + " " + TraceText(item));
}

void CoreTrace::OnOpenFog(int32_t hex, int32_t radius)
{
    AddRecord("OpenFog", std::to_string(hex) + " " + std::to_string(radius));
}

// --- What the world map tells the other machines

void CoreTrace::OnNetSendSpentSkill(const MRVUNIT* unit, int32_t skill, int32_t flag)
{
    AddRecord("Net_SendSpentSkill", TraceUnit(unit) + " " + std::to_string(skill) + " " + std::to_string(flag));
}

// The unit goes by its network id, with -1 in its place when there is no unit, so the cells start
// at the second word. Unit 7 with cells 10 and 11 gives "7 10 11", and an empty list just "7".
void CoreTrace::OnNetSendUnitPath(const MRVUNIT* unit, const CDynamicArray<uint32_t>& cells)
{
    std::string text = std::to_string(unit ? unit->networkId : -1);
    for (uint32_t cell : cells)
        text += " " + std::to_string(cell);
    AddRecord("Net_SendUnitPath", text);
}

// The order is user, payer, item, target, flag. Each of the three units may be missing and then
// reads "none", so only an empty item name can leave a gap between the blanks.
void CoreTrace::OnNetSendUseItem(const MRVUNIT* user, const MRVUNIT* payer, const char* item, const MRVUNIT* target,
                                 bool flag)
{
    AddRecord("Net_SendUseItem",
              TraceUnit(user) + " " + TraceUnit(payer) + " " + TraceText(item) + " " + TraceUnit(target) + " " + TraceFlag(flag));
}

// The unit the skills belong to in the call stands second and the other unit last, after both
// hexes and the flag; either may read "none".
void CoreTrace::OnNetSendOnEventSkills(uint32_t index, const MRVUNIT* unit, int32_t ownHex, int32_t otherHex,
                                       bool removeMode, const MRVUNIT* other)
{
    AddRecord("Net_SendOnEventSkills", std::to_string(index) + " " + TraceUnit(unit) + " " + std::to_string(ownHex) + " " +
                                           std::to_string(otherHex) + " " + TraceFlag(removeMode) + " " + TraceUnit(other));
}

// The flags are written as one decimal number, so bits 0x11 read "17".
void CoreTrace::OnNetSendMakeUnit(const MRVUNIT& unit, uint32_t flags)
{
    AddRecord("Net_SendMakeUnit", TraceUnit(&unit) + " " + std::to_string(flags));
}

void CoreTrace::OnNetSendAddEffect(const MRVUNIT& unit, const char* effect)
{
    AddRecord("Net_SendAddEffect", TraceUnit(&unit) + " " + TraceText(effect));
}

void CoreTrace::OnNetSendDeleteUnit(const MRVUNIT& unit)
{
    AddRecord("Net_SendDeleteUnit", TraceUnit(&unit));
}

// Written by network id, where OnNetSendDeleteUnit writes the unit's name; the two records of one
// unit do not share a word to match them by.
void CoreTrace::OnNetRmNetUnit(const MRVUNIT& unit)
{
    AddRecord("Net_RmNetUnit", std::to_string(unit.networkId));
}

void CoreTrace::OnNetSendLightHistoryArea(const MRV_PLAYSIDE& side, int32_t hex, int32_t radius, bool hidden)
{
    AddRecord("Net_SendLightHistoryArea", std::string(side.raceName.GetText()) + " " + std::to_string(hex) + " " +
                                              std::to_string(radius) + " " + TraceFlag(hidden));
}

// --- The player's view

void CoreTrace::OnSetCursor(int32_t cursor)
{
    AddRecord("SetCursor", std::to_string(cursor));
}

void CoreTrace::OnSetCameraControl(bool enabled)
{
    AddRecord("SetCameraControl", TraceFlag(enabled));
}

void CoreTrace::OnRestoreSavedView()
{
    AddRecord("RestoreSavedView", "");
}

void CoreTrace::OnResetTargeting()
{
    AddRecord("ResetTargeting", "");
}

void CoreTrace::OnClearTargeting()
{
    AddRecord("ClearTargeting", "");
}

void CoreTrace::OnCameraShake(bool arena)
{
    AddRecord("CameraShake", arena ? "arena" : "worldmap");
}

void CoreTrace::OnShowStatusLine(const char* text)
{
    AddRecord("ShowStatusLine", TraceText(text));
}

// Caption and text may hold blanks themselves, so the record cannot be split back into its parts
// word by word; only the type is sure to be what follows the last blank.
void CoreTrace::OnShowMessageBox(const char* caption, const char* text, int32_t type)
{
    AddRecord("ShowMessageBox", TraceText(caption) + " " + TraceText(text) + " " + std::to_string(type));
}

void CoreTrace::OnPlayModeMusic()
{
    AddRecord("PlayModeMusic", "");
}

void CoreTrace::OnPlayVideo(const char* file)
{
    AddRecord("PlayVideo", TraceText(file));
}

// The blank that parts the unit from the numbers is inside the format. Event 3 at volume 0.5 adds
// " 3 0.50" to the name, and a text too long for the buffer is cut, not overrun.
void CoreTrace::OnPlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume)
{
    char asked[48];
    std::snprintf(asked, sizeof asked, " %d %.2f", voiceEvent, double(volume));
    AddRecord("PlayUnitVoice", TraceUnit(unit) + asked);
}

void CoreTrace::OnUnitVoice(const MRVUNIT& unit, const char* file)
{
    AddRecord("UnitVoice", TraceUnit(&unit) + " " + TraceText(file));
}

// The record's name is OnNotify, not the method's own.
void CoreTrace::OnNotification(const char* name)
{
    AddRecord("OnNotify", TraceText(name));
}

void CoreTrace::OnAutoPlayFight(const MRVUNIT& attacker, const MRVUNIT& defender)
{
    AddRecord("AutoPlayFight", TraceUnit(&attacker) + " " + TraceUnit(&defender));
}

// The record takes the operation as its name, so the arguments must be written without it.
void CoreTrace::OnScriptOperation(const char* operation, const std::vector<QuestCallArg>& args)
{
    // The command's arguments as the script call's text writes them.
    const std::string text = QuestCallText(operation, args);
    // The text is cut after its first blank: "Op 5 x" leaves "5 x". This needs an operation name
    // without blanks. A text with no blank has no arguments and gives an empty text.
    const size_t blank = text.find(' ');
    AddRecord(operation, blank == std::string::npos ? std::string() : text.substr(blank + 1));
}
