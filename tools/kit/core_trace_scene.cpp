// The trace's records of what the map objects, the towns, the scene, the
// units and the screens told the game: each written as the operation's name
// with its arguments as text.

#include "kit/core_trace.h"
#include "kit/core_trace_text.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_states.h"

#include <cstdio>

namespace {

// A setting's value with two decimals; none for a negative one.
std::string SettingValue(float value)
{
    // The buffer starts as an empty text, because the formatting below may be skipped and the
    // buffer is returned either way.
    char text[32] = "";
    // A negative value returns an empty text, and so does NaN, as its comparison is false. Zero
    // counts as a value and gives "0.00"; 0.456 gives "0.46".
    if (value >= 0.0f)
        std::snprintf(text, sizeof text, "%.2f", double(value));
    return text;
}

} // namespace

// --- Map objects ---

void CoreTrace::OnNetSendMapObjectParty(const MRVUNIT&, const char* placeName, int32_t reason)
{
    // The unit is left unnamed in the parameters because it isn't recorded; only the place and the
    // reason are.
    AddRecord("Net_SendMakeParty", TraceText(placeName) + " " + std::to_string(reason));
}

void CoreTrace::OnNetSendMapObjectInteract(const MRVUNIT& unit, const char* objectName)
{
    // OnNetSendPickUp shares this record name but stops after the unit, so the object's name is
    // what tells the two apart.
    AddRecord("Net_SendInteract", TraceUnit(unit) + " " + TraceText(objectName));
}

void CoreTrace::OnNetForgetMapObject(const ZPUID& object)
{
    // Only the serial part of the id is written. OnNetAddLoadedMapObject records a network id
    // instead, so the numbers of the two records can't be assumed to match.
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
    std::string list = TraceUnit(unit);
    // Items are added in array order, each with a space before it, and repeated ones are kept. An
    // empty array leaves just the unit, and the record is still made.
    for (const CString& item : items)
        list += " " + TraceText(item.GetText());
    AddRecord("ShowGetItem", list);
}

void CoreTrace::OnSceneAchievementProgress(int32_t type, int32_t count)
{
    AddRecord("AddAchievementProgress", std::to_string(type) + " " + std::to_string(count));
}

void CoreTrace::OnDungeonBattle(const MRVUNIT& unit, const MRVUNIT& guard, int32_t node, const char* arenaName,
                                const char* dungeonName)
{
    // The arena's name is in quotes and the dungeon's is not, so the closing quote marks where the
    // last argument starts.
    AddRecord("OnAttack", TraceUnit(unit) + " " + TraceUnit(guard) + " " + std::to_string(node) + " \"" +
                              TraceText(arenaName) + "\" " + TraceText(dungeonName));
}

// --- Towns ---

void CoreTrace::OnTownLandFogUpdate()
{
    AddRecord("UpdateFog", "");
}

void CoreTrace::OnSideTownCount(const char* sideName, int32_t delta)
{
    // A loss keeps its minus sign, but a gain has no plus: -1 is written "-1" and +1 is written
    // "1".
    AddRecord("SideTownCount", TraceText(sideName) + " " + std::to_string(delta));
}

void CoreTrace::OnSideBuildingCount(const char* sideName)
{
    // The notice has no count to pass on, so a fixed 1 stands in the place where OnSideTownCount
    // writes its delta.
    AddRecord("SideBuildingCount", TraceText(sideName) + " 1");
}

void CoreTrace::OnTownBuildRefresh()
{
    AddRecord("RefreshWorldMap", "");
}

void CoreTrace::OnTownAttack(const MRVUNIT& unit, const char* townName)
{
    AddRecord("AttackTown", TraceUnit(unit) + " " + TraceText(townName));
}

void CoreTrace::OnNetSendTownDestroy(const char* townName, const char* sideName)
{
    AddRecord("Net_SendTownDestroy", TraceText(townName) + " " + TraceText(sideName));
}

// --- The scene ---

void CoreTrace::OnDebugPrint(int32_t x, int32_t y, const char* text)
{
    AddRecord("DebugPrint", std::to_string(x) + " " + std::to_string(y) + " " + TraceText(text));
}

void CoreTrace::OnFrameHold(int32_t milliseconds)
{
    AddRecord("Pause", std::to_string(milliseconds));
}

void CoreTrace::OnNetReplaceUnitReferences(const MRVUNIT& from, const MRVUNIT& to)
{
    AddRecord("Net_ReplaceUnitReferences", TraceUnit(from) + " " + TraceUnit(to));
}

void CoreTrace::OnForgetMorphUnit(const MRVUNIT& unit)
{
    AddRecord("ForgetUnit", TraceUnit(unit));
}

void CoreTrace::OnSceneUnitOrder(const MRVUNIT& unit, bool attack)
{
    // The flag picks the record's name and isn't written as an argument. OnEffectOrderAttack and
    // OnEffectOrderAction use the same two names with more arguments, so the name alone doesn't
    // fix the layout.
    AddRecord(attack ? "OrderUnitAttack" : "OrderUnitAction", TraceUnit(unit));
}

void CoreTrace::OnQuestGameMode(int32_t mode)
{
    AddRecord("SetGameMode", std::to_string(mode));
}

void CoreTrace::OnQuestMissionVictory(bool victory)
{
    AddRecord("SetMissionVictory", TraceFlag(victory));
}

void CoreTrace::OnQuestSaveBlocked(bool blocked)
{
    AddRecord("SetSaveBlocked", TraceFlag(blocked));
}

// --- Effects ---

void CoreTrace::OnChooseResurrectHex(const MRVUNIT& unit, const char* effect)
{
    AddRecord("ChooseResurrectHex", TraceUnit(unit) + " " + TraceText(effect));
}

void CoreTrace::OnChooseTeleportHex(const MRVUNIT& unit, const char* fx, const char* skillName)
{
    AddRecord("ChooseTeleportHex", TraceUnit(unit) + " " + TraceText(fx) + " " + TraceText(skillName));
}

void CoreTrace::OnEffectOrderAction(const MRVUNIT& actor, const MRVUNIT& target, bool value1, bool value2)
{
    // The state constant sits between the two units as a number. OnEffectOrderAttack has no such
    // field and puts a hex after the target instead.
    AddRecord("OrderUnitAction", TraceUnit(actor) + " " + std::to_string(MRV_STATE_ORDERED_ACTION) + " " +
                                     TraceUnit(target) + " " + TraceFlag(value1) + " " + TraceFlag(value2));
}

void CoreTrace::OnEffectOrderAttack(const MRVUNIT& attacker, const MRVUNIT& target, int32_t hex, bool value1,
                                    bool value2)
{
    AddRecord("OrderUnitAttack", TraceUnit(attacker) + " " + TraceUnit(target) + " " + std::to_string(hex) + " " +
                                     TraceFlag(value1) + " " + TraceFlag(value2));
}

void CoreTrace::OnUnitReceivedItem(const MRVUNIT& unit, const char* item)
{
    AddRecord("ShowGetItemForUnit", TraceUnit(unit) + " " + TraceText(item));
}

// --- Attacks ---

void CoreTrace::OnUnitAttackSent(const MRVUNIT& unit, int32_t hex)
{
    // The unit is given by its network id rather than through TraceUnit. GetDraws() is read when
    // the notice runs, so moving the call past anything that changes that value changes the
    // record.
    AddRecord("Net_SendUnitAttack", std::to_string(unit.networkId) + " " + std::to_string(unit.random.GetDraws()) +
                                        " " + std::to_string(hex));
}

void CoreTrace::OnAttackHits(const MRVUNIT& attacker, bool heals, const char* reach,
                             const CDynamicArray<ZPUID>& targets)
{
    std::string names;
    // The ids are turned into text directly, so no target is dropped, unlike in OnRequestCover,
    // which skips units it can't find.
    for (const ZPUID& target : targets)
    {
        // The test looks at the text gathered so far, which keeps a comma from leading the list.
        // Targets A and B give "A, B", and an empty array leaves nothing after the colon.
        if (!names.empty())
            names += ", ";
        names += TraceText(GetUnitIdText(target).GetText());
    }
    AddRecord("AttackHits", TraceUnit(attacker) + " " + (heals ? "heals" : "attacks") + " " + TraceText(reach) + ": " +
                                names);
}

void CoreTrace::OnUnitActionSound(const MRVUNIT& unit, const char* soundEvent, float volume)
{
    // The volume goes through std::to_string, not the two-decimal format used for fades and
    // animation speeds, so its precision differs from theirs.
    AddRecord("UnitSound", TraceUnit(unit) + " " + TraceText(soundEvent) + " " + std::to_string(volume));
}

void CoreTrace::OnUnitFadeOut(const MRVUNIT& unit, float seconds)
{
    char text[32];
    // Two decimals are kept, so 1.5 seconds reads "1.50" and fades less than a hundredth apart can
    // look the same.
    std::snprintf(text, sizeof text, "%.2f", double(seconds));
    AddRecord("FadeOut", TraceUnit(unit) + " " + text);
}

void CoreTrace::OnNetSendUnitPass(const MRVUNIT& unit)
{
    AddRecord("Net_SendPass", std::to_string(unit.networkId));
}

// --- Map objects' uses, the units' looks and the FX ---

void CoreTrace::OnMapObjectCloseScreens()
{
    AddRecord("CloseAllInterfaces", "");
}

void CoreTrace::OnMapObjectFX(const char* fx, int32_t hex)
{
    AddRecord("PlayFX", TraceText(fx) + " " + std::to_string(hex));
}

void CoreTrace::OnMapObjectMinimapRefresh()
{
    AddRecord("RefreshMinimap", "");
}

void CoreTrace::OnNetSendPickUp(const MRVUNIT& unit)
{
    AddRecord("Net_SendInteract", TraceUnit(unit));
}

void CoreTrace::OnCountPickedItem(const char* sideName)
{
    AddRecord("CountPickedItem", TraceText(sideName));
}

void CoreTrace::OnAddChangedShop(const ZPUID& shop)
{
    AddRecord("AddChangedShop", std::to_string(shop.serial));
}

void CoreTrace::OnSummonFacing(float angle)
{
    char text[32];
    // Six decimals keep small differences in the angle visible: 1.571 and 1.572 would both read
    // "1.57" with two.
    std::snprintf(text, sizeof text, "%.6f", double(angle));
    AddRecord("SummonFacing", text);
}

void CoreTrace::OnUnitAnimation(const MRVUNIT& unit, const char* animation, bool loop, float speed)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(speed));
    // The word for the loop flag brings its own spaces. A looping animation at speed 1 ends in
    // "loop 1.00", a single one in "once 1.00".
    AddRecord("PlayAnimation", TraceUnit(unit) + " " + TraceText(animation) + (loop ? " loop " : " once ") + text);
}

void CoreTrace::OnUnitSoundEvent(const MRVUNIT& unit, const char* soundEvent)
{
    AddRecord("PlaySoundEvent", TraceUnit(unit) + " " + TraceText(soundEvent));
}

void CoreTrace::OnUnitOverrideShader(const MRVUNIT& unit, const char* shader)
{
    // A null shader is written as the word "null", which keeps it distinct from an empty name.
    AddRecord("SetOverrideShader", TraceUnit(unit) + " " + (shader ? shader : "null"));
}

void CoreTrace::OnFxPlay(const char* call, const char* sceneFile, const char* fxName, const MRVUNIT* target)
{
    const std::string scene = TraceText(sceneFile);
    const std::string name = TraceText(fxName);
    // The caller supplies the record's name through call. Empty texts become "-", so the scene,
    // the name and the target keep their places. The choice is made on the texts TraceText
    // returned, not on the pointers.
    AddRecord(call, (scene.empty() ? "-" : scene) + " " + (name.empty() ? "-" : name) + " " + TraceUnit(target));
}

// --- Screens ---

void CoreTrace::OnNetPauseRequest(bool paused)
{
    AddRecord("Net_SetPause", TraceFlag(paused));
}

void CoreTrace::OnBattleLeaderInfo(bool attacker)
{
    // The flag is written as a word, so a false value reads "defender" instead of a bare flag.
    AddRecord("ShowUnitInfo", attacker ? "attacker" : "defender");
}

void CoreTrace::OnNetSendShopEffect(const MRVUNIT& unit, const char* effect)
{
    AddRecord("Net_SendAddEffect", TraceUnit(unit) + " " + TraceText(effect));
}

void CoreTrace::OnOptionsGamma(float gamma)
{
    // A negative gamma still makes a record, with empty arguments, because SettingValue returns no
    // text for it. OnOptionsContourAlpha behaves the same way.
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
