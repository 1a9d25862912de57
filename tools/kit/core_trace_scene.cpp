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

// A setting's value with two decimals; none for a negative one.
std::string SettingValue(float value)
{
    char text[32] = "";
    if (value >= 0.0f)
        std::snprintf(text, sizeof text, "%.2f", double(value));
    return text;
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

// --- Effects ---

void CoreTrace::OnChooseResurrectHex(const MRVUNIT& unit, const char* effect)
{
    AddRecord("ChooseResurrectHex", UnitName(unit) + " " + Text(effect));
}

void CoreTrace::OnChooseTeleportHex(const MRVUNIT& unit, const char* fx, const char* skillName)
{
    AddRecord("ChooseTeleportHex", UnitName(unit) + " " + Text(fx) + " " + Text(skillName));
}

void CoreTrace::OnEffectOrderAction(const MRVUNIT& actor, const MRVUNIT& target, bool value1, bool value2)
{
    AddRecord("OrderUnitAction", UnitName(actor) + " " + std::to_string(MRV_STATE_ORDERED_ACTION) + " " +
                                     UnitName(target) + " " + Flag(value1) + " " + Flag(value2));
}

void CoreTrace::OnEffectOrderAttack(const MRVUNIT& attacker, const MRVUNIT& target, int32_t hex, bool value1,
                                    bool value2)
{
    AddRecord("OrderUnitAttack", UnitName(attacker) + " " + UnitName(target) + " " + std::to_string(hex) + " " +
                                     Flag(value1) + " " + Flag(value2));
}

void CoreTrace::OnUnitReceivedItem(const MRVUNIT& unit, const char* item)
{
    AddRecord("ShowGetItemForUnit", UnitName(unit) + " " + Text(item));
}

// --- Attacks ---

void CoreTrace::OnUnitAttackSent(const MRVUNIT& unit, int32_t hex)
{
    AddRecord("Net_SendUnitAttack", std::to_string(unit.networkId) + " " + std::to_string(unit.random.GetDraws()) +
                                        " " + std::to_string(hex));
}

void CoreTrace::OnAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                             const CDynamicArray<ZPUID>& targets)
{
    std::string names;
    for (const ZPUID& target : targets)
    {
        if (!names.empty())
            names += ", ";
        names += Text(GetUnitIdText(target).GetText());
    }
    AddRecord("AttackHits", UnitName(attacker) + " " + (heals ? "heals" : "attacks") + " " + Text(reach) + ": " +
                                names);
}

void CoreTrace::OnUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume)
{
    AddRecord("UnitSound", UnitName(unit) + " " + Text(soundEvent) + " " + std::to_string(volume));
}

void CoreTrace::OnUnitFadeOut(const MRVUNIT& unit, float seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(seconds));
    AddRecord("FadeOut", UnitName(unit) + " " + text);
}

void CoreTrace::OnNetSendUnitPass(const MRVUNIT& unit)
{
    AddRecord("Net_SendPass", std::to_string(unit.networkId));
}

// --- Screens ---

void CoreTrace::OnNetPauseRequest(bool paused)
{
    AddRecord("Net_SetPause", Flag(paused));
}

void CoreTrace::OnBattleLeaderInfo(bool attacker)
{
    AddRecord("ShowUnitInfo", attacker ? "attacker" : "defender");
}

void CoreTrace::OnNetSendShopEffect(const MRVUNIT& unit, const char* effect)
{
    AddRecord("Net_SendAddEffect", UnitName(unit) + " " + Text(effect));
}

void CoreTrace::OnOptionsGamma(float gamma)
{
    AddRecord("SetGamma", SettingValue(gamma));
}

void CoreTrace::OnOptionsTextureReload()
{
    AddRecord("ReloadTextures", "");
}

void CoreTrace::OnOptionsDeviceReset()
{
    AddRecord("RequestReset", "");
}

void CoreTrace::OnOptionsContourAlpha(float alpha)
{
    AddRecord("SetContourAlpha", SettingValue(alpha));
}

void CoreTrace::OnOptionsRestart()
{
    AddRecord("RequestRestart", "");
}
