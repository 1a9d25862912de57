// What the world map's quests ask of the core: the game's state (local
// turn, mode, network and hot-seat games, the dialog screen, the active
// unit), their events, the mission end and the save lock. Each operation a
// script command names is told to the game's listener as asked and carried
// out by the core operation of that name, a method whose parameters are
// read from the command's arguments.

#include "game/core/gmMRVCoreQuests.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVQuest.h"
#include "game/scene/gmMRVQuestCall.h"

#include "game/units/gmMRVUnit.h"

#include <cstring>
#include <type_traits>

namespace {

// The part of the core an operation's method belongs to.
template <typename T>
T& CorePart(GMMRVCORE& core);

template <>
GMMRVCORE& CorePart<GMMRVCORE>(GMMRVCORE& core)
{
    return core;
}

template <>
CoreScript& CorePart<CoreScript>(GMMRVCORE& core)
{
    return core.Script();
}

template <>
CoreWorldMap& CorePart<CoreWorldMap>(GMMRVCORE& core)
{
    return core.World();
}

template <>
CoreTurns& CorePart<CoreTurns>(GMMRVCORE& core)
{
    return core.Turns();
}

template <>
ObjectivesPanel& CorePart<ObjectivesPanel>(GMMRVCORE& core)
{
    return core.View().Objectives();
}

template <>
CoreScreens& CorePart<CoreScreens>(GMMRVCORE& core)
{
    return core.Screens();
}

template <>
CoreSound& CorePart<CoreSound>(GMMRVCORE& core)
{
    return core.Sound();
}

// The method (or function of the core) carried out with the command's
// arguments as its parameters; its answer is the call's.
template <auto Method>
bool Answer(GMMRVCORE& core, const QuestCallArgs& args)
{
    static_assert(std::is_same_v<typename QuestFunctionTraits<decltype(Method)>::Result, bool>);
    return CallWithQuestArgs<Method>(CorePart<QuestCallTarget<Method>>(core), args);
}

// Carried out; the call answers true whatever the method returns.
template <auto Method>
bool Act(GMMRVCORE& core, const QuestCallArgs& args)
{
    CallWithQuestArgs<Method>(CorePart<QuestCallTarget<Method>>(core), args);
    return true;
}

// The operations whose arguments the methods take in another order or form.
bool WalkAt(GMMRVCORE& c, const char* name, int32_t hex, bool createPath)
{
    MRVUNIT* unit = c.worldScene.FindUnitByUnicName(name);
    return unit && c.worldScene.MoveUnitToHex(createPath, unit->id, hex);
}

bool UnitAttack(GMMRVCORE& c, const char* attacker, const char* target, int32_t hex, bool value1, bool value2)
{
    return c.worldScene.UnitAttackByName(target, attacker, hex, value1, value2);
}

void DeleteUnit(GMMRVCORE& c, const char* name)
{
    c.Script().DeleteUnit(c.worldScene.FindUnitByUnicName(name), nullptr, true);
}

// An empty arena is none.
void StartBattle(GMMRVCORE& c, const char* attacker, const char* defender, const char* arena)
{
    c.Script().StartBattle(attacker, defender, *arena ? arena : nullptr);
}

void MoveToGuest(GMMRVCORE& c, const char* name, int32_t hex)
{
    c.Script().MoveToGuest(hex, name);
}

void AddUnitToMercenary(GMMRVCORE& c, const char* profile, int32_t hex, int32_t price, int32_t level)
{
    c.Script().AddUnitToMercenary(hex, profile, price, level);
}

void ShakeScriptCamera(GMMRVCORE& c, float x, float y, float z, float seconds)
{
    c.CameraShake(Vector3(x, y, z), seconds);
}

// A script's video has no end callback.
bool PlayVideo(GMMRVCORE& c, int32_t mode, const char* name, int32_t, int32_t)
{
    return c.PlayVideo(mode, name, nullptr, nullptr);
}

// The world map's unit of that unique name, party members and reserves
// searched.
MRVUNIT* MapUnit(GMMRVCORE& c, const char* name)
{
    return c.worldScene.FindUnitByUnicName(name);
}

// The add-effect command a script gives to a unit: no source, side or skill,
// the show-effect and party flags as the effect's two values.
void SendAddEffect(GMMRVCORE& c, const char* unitName, const char* effect, bool showFx, bool party)
{
    if (const MRVUNIT* unit = MapUnit(c, unitName))
        c.Net().Net_SendAddEffect(unit, nullptr, -1, nullptr, effect, false, showFx ? 1 : 0, party ? 1 : 0);
}

// Sent to the peers and applied here as they apply it.
void SendMapComplete(GMMRVCORE& c, const char* winner)
{
    c.Net().Net_SendMapComplete(winner);
    c.Net().Net_ApplyMapCompleteWinner(winner);
}

using AddNamedResource = bool (GMMRVCORE::*)(const char*, const char*, int32_t);
constexpr auto kAddNamedResource = static_cast<AddNamedResource>(&GMMRVCORE::AddResource);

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
    {"MoveUnit", Answer<&CoreScript::MoveUnit>},
    {"MoveUnitAt", Answer<&CoreScript::MoveUnitAt>},
    {"WalkAt", Answer<&WalkAt>},
    {"AddMapObject", Answer<&CoreScript::AddMapObject>},
    {"ClearNodeObject", Act<&CoreScript::ClearNodeObject>},
    {"StopActiveUnit", Act<&CoreScript::StopActiveUnit>},
    {"SetCamera", Act<&CoreScript::SetCamera>},
    {"MoveCamera", Act<&CoreScript::MoveCamera>},
    {"MoveCameraBack", Act<&CoreScript::MoveCameraBack>},
    {"Camera", Act<&CoreScript::Camera>},
    {"SetCameraOnUnit", Act<&CoreScript::SetCameraOnUnit>},
    {"MoveCameraOnUnit", Act<&CoreScript::MoveCameraOnUnit>},
    {"ReleaseCamera", Act<&CoreScript::ReleaseCamera>},
    {"PlayFX", Answer<&CoreScript::PlayFX>},
    {"PlayFXOnUnit", Answer<&CoreScript::PlayFXOnUnit>},
    {"AddObjectiveID", Answer<&CoreScript::AddObjectiveID>},
    {"CompleteObjective", Answer<&CoreScript::CompleteObjective>},
    {"UpdateObjectiveID", Answer<&ObjectivesPanel::UpdateObjectiveID>},
    {"DelObjective", Answer<&ObjectivesPanel::DelObjective>},
    {"UnitAttack", Answer<&UnitAttack>},
    {"AddItem", Answer<&CoreScript::AddItem>},
    {"AddItemToUnitAt", Answer<&CoreScript::AddItemToUnitAt>},
    {"RemoveItem", Answer<&CoreScript::RemoveItem>},
    {"PlayAnimation", Answer<&CoreScript::PlayAnimation>},
    {"SetPartyHP", Answer<&CoreScript::SetPartyHP>},
    {"FadeUnit", Answer<&CoreScript::FadeUnit>},
    {"RotateUnit", Answer<&CoreScript::RotateUnit>},
    {"AddObjectItem", Answer<&CoreScript::AddObjectItem>},
    {"RemoveObjectItem", Answer<&CoreScript::RemoveObjectItem>},
    {"DeleteUnit", Act<&DeleteUnit>},
    {"SetUnitSide", Act<&CoreScript::SetUnitSide>},
    {"KillSummon", Act<&CoreScript::KillSummon>},
    {"OpenDialog", Answer<&CoreScript::OpenDialog>},
    {"JoinUnit", Act<&CoreScript::JoinUnit>},
    {"StartBattle", Act<&StartBattle>},
    {"OpenFog", Act<&GMMRVCORE::OpenFog>, true},
    {"CloseFog", Act<&CoreWorldMap::CloseFog>},
    {"TownLock", Act<&CoreScript::TownLock>},
    {"TownName", Act<&CoreScript::TownName>},
    {"ShopAddItem", Act<&CoreScript::ShopAddItem>},
    {"AddShopItem", Act<&CoreScript::AddShopItem>},
    {"ShopAddLevelItem", Act<&CoreScript::ShopAddLevelItem>},
    {"MoveToGarrison", Act<&CoreScript::MoveToGarrison>},
    {"MoveToGuest", Act<&MoveToGuest>},
    {"AddUnit", Act<&CoreScript::AddUnit>},
    {"AddUnitToMercenary", Act<&AddUnitToMercenary>},
    {"LockNextPlaySide", Act<&CoreTurns::LockNextPlaySide>},
    {"PlayHelpVideo", Act<&CoreScript::PlayHelpVideo>},
    {"ScreenFade", Act<&CoreScript::ScreenFade>},
    {"ShowMessageBoxById", Act<&CoreScreens::ShowMessageBoxById>},
    {"PlayMusic", Answer<&CoreSound::PlayMusic>},
    {"FetchVeteran", Act<&CoreScript::FetchVeteran>},
    {"CameraShake", Act<&ShakeScriptCamera>},
    {"PlayVideo", Answer<&PlayVideo>},
    {"AddResource", Answer<kAddNamedResource>},
    {"UnitStory", Act<&CoreScript::UnitStory>},
    {"UnitImmortal", Act<&CoreScript::UnitImmortal>},
    {"UnitDontAttakSummon", Act<&CoreScript::UnitDontAttakSummon>},
    {"Net_SendObjectsSync", Act<&GMMRVCORE::Net_SendObjectsSync>, true},
    {"Net_SendAddEffect", Act<&SendAddEffect>},
    {"Net_SendMapComplete", Act<&SendMapComplete>},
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

bool IsCoreScriptOperation(const char* name)
{
    const ScriptOperationEntry* entry = FindScriptOperation(name);
    return entry && entry->run;
}
