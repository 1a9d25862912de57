// The trace's records of what the map objects, the towns, the scene, the
// units and the screens told the game: each written as the operation's name
// with its arguments as text.

#include "kit/core_trace.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"

#include <cstdio>

namespace {

std::string Text(const char* text)
{
    return text ? text : "";
}

std::string UnitName(const MRVUNIT& unit)
{
    return Text(unit.unitId.GetText());
}

const char* Flag(bool value)
{
    return value ? "1" : "0";
}

} // namespace

// --- Map objects ---

void CoreTrace::OnNetSendMapObjectParty(const MRVUNIT&, const char* placeName, int32_t reason)
{
    AddRecord("Net_SendMakeParty", Text(placeName) + " " + std::to_string(reason));
}

void CoreTrace::OnNetSendMapObjectInteract(const MRVUNIT& unit, const char* objectName)
{
    AddRecord("Net_SendInteract", UnitName(unit) + " " + Text(objectName));
}

void CoreTrace::OnNetForgetMapObject(const ZPUID& object)
{
    AddRecord("Net_RmNetActionClass", std::to_string(object.serial));
}

void CoreTrace::OnNetAddLoadedMapObject(int32_t networkId)
{
    AddRecord("Net_AddNetActionClass", std::to_string(networkId));
}

void CoreTrace::OnZoneCleanupDeadUnits()
{
    AddRecord("CleanupDeadUnits", "");
}

void CoreTrace::OnMapObjectItemsFound(const MRVUNIT& unit, const CDynamicArray<CString>& items)
{
    std::string list = UnitName(unit);
    for (const CString& item : items)
        list += " " + Text(item.GetText());
    AddRecord("ShowGetItem", list);
}

void CoreTrace::OnSceneAchievementProgress(int32_t type, int32_t count)
{
    AddRecord("AddAchievementProgress", std::to_string(type) + " " + std::to_string(count));
}

void CoreTrace::OnDungeonBattle(const MRVUNIT& unit, const MRVUNIT& guard, int32_t node, const char* arenaName,
                                const char* dungeonName)
{
    AddRecord("OnAttack", UnitName(unit) + " " + UnitName(guard) + " " + std::to_string(node) + " \"" +
                              Text(arenaName) + "\" " + Text(dungeonName));
}

// --- Towns ---

void CoreTrace::OnTownLandFogUpdate()
{
    AddRecord("UpdateFog", "");
}

void CoreTrace::OnSideTownCount(const char* sideName, int32_t delta)
{
    AddRecord("SideTownCount", Text(sideName) + " " + std::to_string(delta));
}

void CoreTrace::OnSideBuildingCount(const char* sideName)
{
    AddRecord("SideBuildingCount", Text(sideName) + " 1");
}

void CoreTrace::OnTownBuildRefresh()
{
    AddRecord("RefreshWorldMap", "");
}

void CoreTrace::OnTownAttack(const MRVUNIT& unit, const char* townName)
{
    AddRecord("AttackTown", UnitName(unit) + " " + Text(townName));
}

void CoreTrace::OnNetSendTownDestroy(const char* townName, const char* sideName)
{
    AddRecord("Net_SendTownDestroy", Text(townName) + " " + Text(sideName));
}

// --- The scene ---

void CoreTrace::OnDebugPrint(int32_t x, int32_t y, const char* text)
{
    AddRecord("DebugPrint", std::to_string(x) + " " + std::to_string(y) + " " + Text(text));
}

void CoreTrace::OnFrameHold(int32_t milliseconds)
{
    AddRecord("Pause", std::to_string(milliseconds));
}

void CoreTrace::OnNetReplaceUnitReferences(const MRVUNIT& from, const MRVUNIT& to)
{
    AddRecord("Net_ReplaceUnitReferences", UnitName(from) + " " + UnitName(to));
}

void CoreTrace::OnForgetMorphUnit(const MRVUNIT& unit)
{
    AddRecord("ForgetUnit", UnitName(unit));
}

void CoreTrace::OnSceneUnitOrder(const MRVUNIT& unit, bool attack)
{
    AddRecord(attack ? "OrderUnitAttack" : "OrderUnitAction", UnitName(unit));
}

void CoreTrace::OnQuestGameMode(int32_t mode)
{
    AddRecord("SetGameMode", std::to_string(mode));
}

void CoreTrace::OnQuestMissionVictory(bool victory)
{
    AddRecord("SetMissionVictory", Flag(victory));
}

void CoreTrace::OnQuestSaveBlocked(bool blocked)
{
    AddRecord("SetSaveBlocked", Flag(blocked));
}
