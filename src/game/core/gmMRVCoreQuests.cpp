// What the world map's quests ask of the core: the game's state (local
// turn, mode, network and hot-seat games, the dialog screen, the active
// unit), their events, the mission end and the save lock. Each operation a
// script command names is told to the game's listener as asked and carried
// out by the core operation of that name; the few the core does not carry
// out are only told.

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"

#include "game/units/gmMRVUnit.h"

#include <cstring>
#include <string>

namespace {

// The arguments as the command table passed them; a missing one reads as
// empty, 0 or false.
const char* ArgText(const QuestCallArgs& args, size_t i)
{
    return i < args.size() ? args[i].text.GetText() : "";
}

int32_t ArgInt(const QuestCallArgs& args, size_t i)
{
    if (i >= args.size())
        return 0;
    return args[i].type == 'f' ? int32_t(args[i].real) : args[i].number;
}

float ArgReal(const QuestCallArgs& args, size_t i)
{
    if (i >= args.size())
        return 0.0f;
    return args[i].type == 'f' ? args[i].real : float(args[i].number);
}

bool ArgFlag(const QuestCallArgs& args, size_t i)
{
    return ArgInt(args, i) != 0;
}

using ScriptOperation = bool (*)(GMMRVCORE& core, const QuestCallArgs& args);

struct ScriptOperationEntry
{
    const char* name;
    ScriptOperation run;
    // The operation tells the listener itself, as the request would.
    bool recordsItself = false;
};

// The core's operation of each name the command table asks for.
const ScriptOperationEntry kScriptOperations[] = {
    {"MoveUnit", [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().MoveUnit(ArgText(a, 0), ArgInt(a, 1)); }},
    {"MoveUnitAt",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().MoveUnitAt(ArgInt(a, 0), ArgInt(a, 1)); }},
    {"WalkAt",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         MRVUNIT* unit = c.worldScene.FindUnitByUnicName(ArgText(a, 0));
         return unit && c.worldScene.MoveUnitToHex(ArgFlag(a, 2), unit->id, ArgInt(a, 1));
     }},
    {"AddMapObject",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.Script().AddMapObject(ArgText(a, 0), ArgInt(a, 1), ArgInt(a, 2));
     }},
    {"ClearNodeObject",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().ClearNodeObject(ArgInt(a, 0)), true; }},
    {"StopActiveUnit", [](GMMRVCORE& c, const QuestCallArgs&) { return c.Script().StopActiveUnit(), true; }},
    {"SetCamera",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         c.Script().SetCamera(ArgInt(a, 0), ArgReal(a, 1), ArgReal(a, 2), ArgReal(a, 3));
         return true;
     }},
    {"MoveCamera",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         c.Script().MoveCamera(ArgInt(a, 0), ArgReal(a, 1), ArgReal(a, 2), ArgReal(a, 3), ArgReal(a, 4));
         return true;
     }},
    {"MoveCameraBack",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().MoveCameraBack(ArgReal(a, 0)), true; }},
    {"Camera",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         c.Script().Camera(ArgText(a, 0), ArgText(a, 1), ArgReal(a, 2), ArgText(a, 3), ArgInt(a, 4), ArgReal(a, 5),
                           ArgReal(a, 6), ArgReal(a, 7));
         return true;
     }},
    {"SetCameraOnUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         c.Script().SetCameraOnUnit(ArgText(a, 0), ArgReal(a, 1), ArgReal(a, 2), ArgReal(a, 3));
         return true;
     }},
    {"MoveCameraOnUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         c.Script().MoveCameraOnUnit(ArgText(a, 0), ArgReal(a, 1), ArgReal(a, 2), ArgReal(a, 3), ArgReal(a, 4));
         return true;
     }},
    {"ReleaseCamera", [](GMMRVCORE& c, const QuestCallArgs&) { return c.Script().ReleaseCamera(), true; }},
    {"PlayFX", [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().PlayFX(ArgText(a, 0), ArgInt(a, 1)); }},
    {"PlayFXOnUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().PlayFXOnUnit(ArgText(a, 0), ArgText(a, 1)); }},
    {"AddObjectiveID",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.Script().AddObjectiveID(ArgText(a, 0), ArgText(a, 1), ArgInt(a, 2), ArgInt(a, 3));
     }},
    {"CompleteObjective",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.Script().CompleteObjective(ArgText(a, 0), ArgFlag(a, 1), ArgFlag(a, 2));
     }},
    {"UpdateObjectiveID",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.View().Objectives().UpdateObjectiveID(ArgText(a, 0), ArgText(a, 1));
     }},
    {"DelObjective", [](GMMRVCORE& c, const QuestCallArgs& a) { return c.View().Objectives().DelObjective(ArgText(a, 0)); }},
    {"UnitAttack",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.worldScene.UnitAttackByName(ArgText(a, 1), ArgText(a, 0), ArgInt(a, 2), ArgFlag(a, 3),
                                              ArgFlag(a, 4));
     }},
    {"AddItem", [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().AddItem(ArgText(a, 0), ArgText(a, 1)); }},
    {"AddItemToUnitAt",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().AddItemToUnitAt(ArgInt(a, 0), ArgText(a, 1)); }},
    {"RemoveItem",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().RemoveItem(ArgText(a, 0), ArgText(a, 1)); }},
    {"PlayAnimation",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().PlayAnimation(ArgText(a, 0), ArgText(a, 1)); }},
    {"SetPartyHP",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().SetPartyHP(ArgText(a, 0), ArgInt(a, 1)); }},
    {"FadeUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.Script().FadeUnit(ArgText(a, 0), ArgInt(a, 1), ArgFlag(a, 2), ArgFlag(a, 3));
     }},
    {"RotateUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().RotateUnit(ArgText(a, 0), ArgInt(a, 1)); }},
    {"AddObjectItem",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().AddObjectItem(ArgInt(a, 0), ArgText(a, 1)); }},
    {"RemoveObjectItem",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().RemoveObjectItem(ArgInt(a, 0), ArgText(a, 1)); }},
    {"DeleteUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         c.Script().DeleteUnit(c.worldScene.FindUnitByUnicName(ArgText(a, 0)), nullptr, true);
         return true;
     }},
    {"SetUnitSide",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().SetUnitSide(ArgText(a, 0), ArgText(a, 1)), true; }},
    {"KillSummon", [](GMMRVCORE& c, const QuestCallArgs&) { return c.Script().KillSummon(), true; }},
    {"OpenDialog", [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().OpenDialog(ArgText(a, 0)); }},
    {"JoinUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().JoinUnit(ArgText(a, 0), ArgText(a, 1)), true; }},
    {"StartBattle",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         const char* arena = ArgText(a, 2);
         return c.Script().StartBattle(ArgText(a, 0), ArgText(a, 1), *arena ? arena : nullptr), true;
     }},
    {"OpenFog", [](GMMRVCORE& c, const QuestCallArgs& a) { return c.OpenFog(ArgInt(a, 0), ArgInt(a, 1)), true; },
     true},
    {"CloseFog",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.World().CloseFog(ArgInt(a, 0), ArgInt(a, 1)), true; }},
    {"TownLock",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().TownLock(ArgInt(a, 0), ArgFlag(a, 1)), true; }},
    {"TownName",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().TownName(ArgInt(a, 0), ArgText(a, 1)), true; }},
    {"ShopAddItem",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().ShopAddItem(ArgInt(a, 0), ArgText(a, 1)), true; }},
    {"AddShopItem",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().AddShopItem(ArgInt(a, 0), ArgText(a, 1)), true; }},
    {"ShopAddLevelItem",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.Script().ShopAddLevelItem(ArgInt(a, 0), ArgInt(a, 1), ArgText(a, 2)), true;
     }},
    {"MoveToGarrison",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().MoveToGarrison(ArgText(a, 0), ArgInt(a, 1)), true; }},
    {"MoveToGuest",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().MoveToGuest(ArgInt(a, 1), ArgText(a, 0)), true; }},
    {"AddUnit",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.Script().AddUnit(ArgText(a, 0), ArgText(a, 1), ArgInt(a, 2)), true;
     }},
    {"AddUnitToMercenary",
     [](GMMRVCORE& c, const QuestCallArgs& a) {
         return c.Script().AddUnitToMercenary(ArgInt(a, 1), ArgText(a, 0), ArgInt(a, 2), ArgInt(a, 3)), true;
     }},
    {"LockNextPlaySide",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Turns().LockNextPlaySide(ArgFlag(a, 0)), true; }},
    {"PlayHelpVideo",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().PlayHelpVideo(ArgText(a, 0)), true; }},
    {"ScreenFade",
     [](GMMRVCORE& c, const QuestCallArgs& a) { return c.Script().ScreenFade(ArgFlag(a, 0), ArgReal(a, 1)), true; }},
};

const ScriptOperationEntry* FindScriptOperation(const char* name)
{
    for (const ScriptOperationEntry& entry : kScriptOperations)
        if (name && std::strcmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

class CoreQuestRequests final : public QuestCore
{
public:
    bool IsLocalTurn() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->Net_IsLocalTurnOrOffline() : QuestCore::IsLocalTurn();
    }
    int32_t GetGameMode() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core ? core->gameMode : QuestCore::GetGameMode();
    }
    void SetGameMode(int32_t mode) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->SetGameMode(mode);
    }
    bool IsNetworkGame() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->networkGame != 0;
    }
    bool IsNetworkOrHotSeat() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->IsNetworkOrHotseat();
    }
    bool IsQuietTurn() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->IsCurrentSideComputer() && core->IsNetworkOrAnyHotseat();
    }
    bool IsDialogOpen() const override
    {
        const GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->Screens().IsInterfaceOpen("DialogInterface");
    }
    ZPUID GetActiveUnitId() const override
    {
        ZPUID id;
        if (const GMMRVCORE* core = GMMRVCORE::Get())
            core->GetActiveUnitId(id);
        return id;
    }
    void SendScriptEvent(const char* param1, const char* param2, const char* eventName, int32_t value) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->SendScriptEvent(param1, param2, eventName, value);
    }
    bool Call(const char* operation, const QuestCallArgs& args) override
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        if (!core)
            return true;
        const ScriptOperationEntry* entry = FindScriptOperation(operation);
        if (!entry || !entry->recordsItself)
            core->Listener().OnScriptOperation(operation, args);
        return entry ? entry->run(*core, args) : true;
    }
    void SetMissionVictory(bool victory) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->missionVictory = victory;
    }
    void SetSaveBlocked(bool blocked) override
    {
        if (GMMRVCORE* core = GMMRVCORE::Get())
            core->saveBlocked = blocked;
    }
};

CoreQuestRequests s_coreQuests;
const bool s_coreQuestsSet = (SetQuestCore(&s_coreQuests), true);

} // namespace
