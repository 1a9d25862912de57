// The quest-script commands: one table row each gives the keyword, id and
// token name, whether it runs in network games and whether a quiet run
// leaves it out, its arguments, the core operation it asks for and its
// handler. The arguments are read by the row's signature, the trace line
// logged and the operation asked for once for all commands; a handler does
// what a command does beyond that: commands that act on the scene, the
// quests, the zones, the logic map or the hex map act here.

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVQuestCall.h"
#include "game/scene/gmMRVQuestRun.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <charconv>
#include <cstring>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

using A = QuestCallArg;

// ---------------------------------------------------------------------------
// The scene's operations called with a command's arguments

template <typename T>
T& SceneTarget(QuestRun& r);

// The general template has no body, so a SceneCall on an operation of another class does not link
// until a specialization like this one says where the run finds that object.
template <>
GMMRV_ARENA_SCENE& SceneTarget<GMMRV_ARENA_SCENE>(QuestRun& r)
{
    return r.scene;
}

template <>
GMMRV_LOGIC_MAP& SceneTarget<GMMRV_LOGIC_MAP>(QuestRun& r)
{
    return r.scene.LogicMap;
}

// The operation's result is not the command's concern.
template <auto Operation>
void SceneCall(QuestRun& r, QuestCallArgs& args)
{
    // The number of values used is the number of the operation's parameters; extra arguments are
    // ignored and missing ones read as empty, 0 or false. The row's signature must therefore list
    // its values in the order of the operation's parameters, since nothing here checks that their
    // kinds agree.
    CallWithQuestArgs<Operation>(SceneTarget<QuestCallTarget<Operation>>(r), args);
}

using UnlinkByName = bool (GMMRV_ARENA_SCENE::*)(const char*, const char*, int32_t, int32_t);
// The cast selects the UnlinkUnit with exactly these parameter types. RemoveUnit supplies the last
// three from its signature, as "neutral", -1 and 0; UnlinkUnit reads side and hex from the script
// and fixes just the last.
constexpr auto kUnlinkByName = static_cast<UnlinkByName>(&GMMRV_ARENA_SCENE::UnlinkUnit);

void SetCycle(GMMRV_ARENA_SCENE& scene, const char* quest, int32_t count, const char* end)
{
    // The script gives the count before the end script, the scene takes them the other way round,
    // so the row cannot name the scene's method directly.
    scene.SetQuestCycle(quest, end, count);
}

// The side is read and not used.
void ChangeZoneRace(GMMRV_ARENA_SCENE& scene, const char* race, const char*, bool add)
{
    scene.ChangeAIZoneRace(race, add);
}

// ---------------------------------------------------------------------------
// Handlers

// A unit of the scene by its unique name (parties and reserves searched or
// not); null when none.
MRVUNIT* UnitByName(GMMRV_ARENA_SCENE& scene, const char* name, bool parties)
{
    if (parties)
        return scene.FindUnitByUnicName(name);
    // This overload reports through its result whether it found a unit and puts the id in its last
    // argument, so the id is looked up only after a hit.
    ZPUID id;
    return scene.FindUnitByUnicName(name, false, id) ? MRVUNIT::FromId(id) : nullptr;
}

// A target read as a hex (the object placed on it) or a unique name.
MRVUNIT* TargetUnit(QuestRun& r, const QuestCallArg& target, bool parties)
{
    // The type is set by ReadUnitTarget: 's' for a string or a $ word, an integer for a hex. The
    // parties flag matters for names only.
    if (target.type == 's')
        return UnitByName(r.scene, target.text.GetText(), parties);
    ZPUID found;
    r.scene.GetObjectIdAtHex(target.number, found);
    return MRVUNIT::FromId(found);
}

// Stores the unread rest of the script with its delay and marks the run as ended. A handler that
// calls this must have read all it needs from the parser, since Rest() is taken at this moment.
void Suspend(QuestRun& r, float delay)
{
    r.quest.state.Suspend(r.Rest(), delay, r.scene.QuestHoldIndex);
    r.ended = true;
}

// Only the trace line.
void NoAction(QuestRun&, QuestCallArgs&)
{
}

// The operation reports false only to the log.
void CallOrLogFailure(QuestRun& r, QuestCallArgs& a)
{
    // The script goes on after a failure, as no error is thrown. The text names the core's
    // operation, not the keyword.
    if (!r.Call(a))
        LogTrace("[DBG] %s failed", r.command->operation);
}

void CaptionFirst(QuestRun& r, QuestCallArgs& a)
{
    // MessageBox("text") arrives as text, Msg_HLInfo, 1, 0 and leaves as Msg_HLInfo, text, 1, 0.
    // The signature fills in a title when the script gives none, so a[1] exists.
    std::swap(a[0], a[1]);  // the caption first
    r.Call(a);
}

void MapComplete(QuestRun& r, QuestCallArgs& a)
{
    r.scene.MapComplete(a[0].text.GetText());
    // Commands after this one belong to a finished map, so the run is marked as ended whatever the
    // scene does with the status.
    r.ended = true;
}

void QuestComplete(QuestRun&, QuestCallArgs& a)
{
    // Only the event is sent, with the script's name as its first parameter; the status and
    // finished flag of the quest are not touched here.
    GetQuestCore().SendScriptEvent(a[0].text.GetText(), "", "Quest Complete", 0);
}

// The quest waits 0 s, so its rest runs after the battle.
void StartBattle(QuestRun& r, QuestCallArgs& a)
{
    // The rest is stored before the battle is asked for, so the quest is already suspended while
    // the operation runs.
    Suspend(r, 0.0f);
    r.Call(a);
}

// Serves both ActiveStartBattle and ActiveStartBattleEx. It puts the active unit in front and goes
// on as StartBattle, whose operation both rows name: an enemy alone becomes active, enemy, "", and
// an arena file given as well takes the third place.
void ActiveStartBattle(QuestRun& r, QuestCallArgs& a)
{
    const MRVUNIT* active = MRVUNIT::FromId(GetQuestCore().GetActiveUnitId());
    // Without this stop the unit's id would be read through a null pointer.
    if (!active)
        ThrowScriptError("%s : no active unit", r.command->keyword);
    QuestCallArgs battle{A::Text(active->unitId.GetText()), a[0], a.size() > 1 ? a[1] : A::Text("")};
    StartBattle(r, battle);
}

void SetQuestStatus(QuestRun& r, QuestCallArgs& a)
{
    // Used by SetQuestStatus and SetScriptStatus alike. An unknown name is passed over without an
    // error.
    if (HexmapQuest* quest = r.scene.FindQuest(a[0].text.GetText()))
    {
        const bool active = a[1].number != 0;
        quest->status = active ? 1 : 0;
        // The two fields are kept opposite: a quest switched on is no longer finished, and one
        // switched off counts as finished.
        quest->state.finished = !active;
    }
}

void MakeUnit(QuestRun& r, QuestCallArgs& a)
{
    // Made without its scene, which it loads as it is placed.
    MRVUNIT* unit = r.scene.CreateUnitFromProfile(a[0].text.GetText(), false, false, false);
    if (!unit)
        ThrowScriptError("can't make unit");
    // The unit exists before it has a place, so a failed placement must delete it again before the
    // error leaves the function; otherwise a unit that stands nowhere would remain.
    if (!r.scene.AddUnit(unit->id, 0, a[1].text.GetText(), a[2].number, true))
    {
        r.scene.DeleteUnit(unit, false);
        ThrowScriptError("can't make unit");
    }
    // The unique name is optional; the signature fills in an empty text, and the unit then keeps
    // the id it was made with.
    if (!a[3].text.IsEmpty())
        unit->SetUnitId(a[3].text.GetText());
    // Stored after the renaming, so that later commands of the quest find the unit under its final
    // id in "newunit".
    r.quest.state.Context().SetString("newunit", unit->unitId.GetText());
}

void DeleteUnit(QuestRun& r, QuestCallArgs& a)
{
    // The operation takes a name, so a hex is first turned into the id of the unit on it. When no
    // unit is found the name sent is empty. The fixed values 0 and 1 of the signature stay behind
    // it.
    const MRVUNIT* unit = TargetUnit(r, a[0], true);
    a[0] = A::Text(unit ? unit->unitId.GetText() : "");
    r.Call(a);
}

// The script gives the angle before the height.
void SetCameraOnUnit(QuestRun& r, QuestCallArgs& a)
{
    // Indexes 2 and 3 are the second and third number after the unit. Both have the default -1, so
    // swapping does no harm when the script leaves them out.
    std::swap(a[2], a[3]);
    r.Call(a);
}

void GrassWave(QuestRun& r, QuestCallArgs& a)
{
    const int32_t hex = a[0].number;
    const int32_t radius = a[1].number;
    const float time = a[2].real;
    ZPHexmap* map = r.scene.GetHexmap();
    Vector3 centre;
    // The time is a divisor, so values up to 0.001 make no wave. The hex is tested for a negative
    // value before the cast, which would turn -1 into a huge index. With radius 3 and time 1.5 the
    // call gets 3 / 1.5 = 2 and a width of 2 * 3 + 1 = 7 hex sizes.
    if (time > 0.001f && map && hex >= 0 && map->GetCellCenter(uint32_t(hex), centre))
        map->AddGrassWave(centre, float(radius) / time, float(2 * radius + 1) * map->hexSize, a[3].real);
}

// camera_follow (the third argument) is read and not used.
void Walk(QuestRun& r, QuestCallArgs& a)
{
    // The signature gives the fourth argument the default 1, so a path is created unless the
    // script writes 0.
    r.scene.WalkUnit(a[0].text.GetText(), a[1].number, a[3].number != 0);
}

void WalkAt(QuestRun& r, QuestCallArgs& a)
{
    const int32_t from = a[0].number;
    MRVUNIT* unit = r.scene.GetUnitAtHex(from);
    if (!unit)
        ThrowScriptError("can't find unit at hex %d", from);
    // The operation knows units by name, so the start hex is replaced by the id of the unit on it.
    // The third argument is dropped here and the fourth moves up to its place.
    r.Call({A::Text(unit->unitId.GetText()), a[1], A::Bool(a[3].number != 0)});
}

void Wait(QuestRun& r, QuestCallArgs& a)
{
    // The separator is taken before Suspend stores the rest, so the order of these two lines
    // decides where the stored text begins.
    r.TakeSeparator();
    // The script gives milliseconds, Suspend takes seconds: Wait(1500) holds the quest for 1.5 s.
    Suspend(r, float(a[0].number) / 1000.0f);
}

// Holds the rest of the quest until an event instead of for a time. The event's name must be a
// quoted string; parameters left out are stored as "", "" and 0.
void WaitEvent(QuestRun& r, QuestCallArgs& a)
{
    r.TakeSeparator();
    HexmapQuestEvent awaited;
    awaited.name = a[0].text;
    awaited.param1 = a[1].text;
    awaited.param2 = a[2].text;
    awaited.param3 = a[3].number;
    // The unit awaited to die is already gone.
    if (awaited.name.EqualNoCase("Kill Unit") && !r.scene.FindUnitByUnicName(awaited.param1.GetText()))
        return;
    // From here the quest is held. The return above leaves ended unset, so in that case the script
    // simply goes on with its next command.
    HexmapQuestState& state = r.quest.state;
    state.holdState = 2;
    state.holdText = r.Rest();
    state.waitEvent = awaited;
    // -1 means that the quest has no hold index yet. Only then is a new one drawn from the scene's
    // counter; a quest held before keeps the one it has.
    if (state.holdIndex == -1)
        state.holdIndex = r.scene.QuestHoldIndex++;
    r.ended = true;
}

// The target is a hex, or a placed unit whose hex is used (-1 for none).
void RotateUnit(QuestRun& r, QuestCallArgs& a)
{
    // The signature accepts a name or a hex, but the operation gets a hex in either case. Names
    // are searched without parties and reserves, whose units are not the placed ones wanted here.
    if (a[1].type == 's')
    {
        const MRVUNIT* target = UnitByName(r.scene, a[1].text.GetText(), false);
        a[1] = A::Int(target ? target->hex : -1);
    }
    r.Call(a);
}

// The hex is read and not used.
void OpenTown(QuestRun&, QuestCallArgs&)
{
    GetQuestCore().SetGameMode(MRV_GAME_MODE_TOWN_UNITS);
}

void PlayVideo(QuestRun& r, QuestCallArgs& a)
{
    // The script gives a bare file name: "intro" becomes "$(Video)\intro". The operation takes the
    // game mode first, so the arguments are built anew.
    r.Call({A::Int(MRV_GAME_MODE_VIDEO), A::Text((std::string("$(Video)\\") + a[0].text.GetText()).c_str()), A::Int(0),
            A::Int(0)});
}

// Adds to a counter of the map, creating it at first use, and announces the new value. The step is
// 1 when the script gives none, and a negative step counts down.
void IncCounter(QuestRun& r, QuestCallArgs& a)
{
    const CString& name = a[0].text;
    if (name.IsEmpty())
        ThrowScriptError("empty counter name");
    ZPHexmap* map = r.scene.GetHexmap();
    if (!map)
        return;
    HexmapCounter* counter = nullptr;
    // Searches from the end. The test comes before the decrement takes effect, so the unsigned
    // index stops at 0 and an empty list is never indexed. Case is ignored.
    for (uint32_t i = map->counters.GetCount(); i-- > 0;)
        if (map->counters[i].name.EqualNoCase(name.GetText()))
        {
            counter = &map->counters[i];
            break;
        }
    if (!counter)
    {
        counter = &map->counters.AddNew();
        counter->name = name;
    }
    counter->value += a[1].number;
    // Sent after the addition, so a quest waiting on "Counter" sees the new value. The name is the
    // one stored at creation, whose letter case may differ from the script's.
    GetQuestCore().SendScriptEvent(counter->name.GetText(), "", "Counter", counter->value);
}

// The fade and then a wait of the same time; without a time the settings'.
void ScreenFade(QuestRun& r, QuestCallArgs& a, bool out)
{
    const float fallback = out ? ArenaSceneSettings::ScreenFadeOutTime : ArenaSceneSettings::ScreenFadeInTime;
    // argsGiven tells a missing time from a written 0. The signature fills a missing one with 0.0,
    // so testing the value alone would make an explicit 0 use the settings' time.
    const float time = r.argsGiven ? a[0].real : fallback;
    // The resolved time goes both to the fade and to the wait, so the following commands start
    // when the fade's time is over.
    r.Call({A::Bool(out), A::Float(time)});
    Suspend(r, time);
}

void ScreenFadeOut(QuestRun& r, QuestCallArgs& a)
{
    ScreenFade(r, a, true);
}

void ScreenFadeIn(QuestRun& r, QuestCallArgs& a)
{
    ScreenFade(r, a, false);
}

void LockInterface(QuestRun&, QuestCallArgs&)
{
    // The row's signature is "-", so this command and UnlockInterface are written without brackets
    // and receive no arguments.
    GetQuestCore().SetSaveBlocked(true);
}

void UnlockInterface(QuestRun&, QuestCallArgs&)
{
    GetQuestCore().SetSaveBlocked(false);
}

// Shared by AddEffect and AddEffectParty. For a single unit the name is searched in parties and
// reserves too; for a party it is not, and the flag is handed on to EffectAdd.
void AddEffect(QuestRun& r, QuestCallArgs& a, bool party)
{
    MRVUNIT* unit = TargetUnit(r, a[0], !party);
    // A missing target is no error here, unlike in WalkAt; the script goes on.
    if (!unit)
        return;
    const char* effect = a[1].text.GetText();
    const bool showFx = a[2].number != 0;
    QuestCore& core = GetQuestCore();
    // In a network game only the side whose turn it is sends the effect, so that peers running the
    // same quest do not each send it. The objects are synchronized first, because the message
    // names the unit by its id.
    if (core.IsNetworkGame() && core.IsLocalTurn())
    {
        core.Call("Net_SendObjectsSync", {});
        core.Call("Net_SendAddEffect",
                  {A::Text(unit->unitId.GetText()), A::Text(effect), A::Bool(showFx), A::Bool(party)});
    }
    // Applied locally in each case, whether a message was sent or not.
    unit->EffectAdd(effect, showFx, party, nullptr, 0, nullptr, nullptr);
}

void AddEffectUnit(QuestRun& r, QuestCallArgs& a)
{
    AddEffect(r, a, false);
}

void AddEffectParty(QuestRun& r, QuestCallArgs& a)
{
    AddEffect(r, a, true);
}

// ---------------------------------------------------------------------------
// The table

constexpr bool kNet = true;    // runs in network games
// Both flag columns take plain bools, so the position in the row decides the meaning; kNo serves
// for either column.
constexpr bool kQuiet = true;  // left out by a quiet run
constexpr bool kNo = false;

// id, keyword, token name, network games, quiet runs, signature, core
// operation, handler (and the name target errors give, when not the
// keyword). A command that only traces today is given its work by naming
// the core's operation in its row (and binding it in the core's table).
const QuestCommandInfo kQuestCommands[] = {
    {50, "MessageBox", "MRVQUEST_MESSAGEBOX", kNo, kQuiet, "S [S=Msg_HLInfo] : I=1 I=0",
     "ShowMessageBoxById", CaptionFirst},
    {52, "OpenDialog", "MRVQUEST_OPENDIALOG", kNet, kQuiet, "S", "OpenDialog", nullptr},
    {53, "PlayMusic", "MRVQUEST_PLAYMUSIC", kNo, kNo, "S : I=0 I=0", "PlayMusic", nullptr},
    {54, "MapComplete", "MRVQUEST_MAPCOMPLETE", kNet, kNo, "S", nullptr, MapComplete},
    {55, "FetchVeteran", "MRVQUEST_FETCH_VETERAN", kNo, kNo, "I", "FetchVeteran", nullptr},
    {56, "QuestComplete", "MRVQUEST_QUESTCOMPLETE", kNo, kNo, "S", nullptr, QuestComplete},
    {57, "StartBattle", "MRVQUEST_STARTBATTLE", kNo, kNo, "S S [S]", "StartBattle", StartBattle},
    {58, "JoinUnit", "MRVQUEST_JOINUNIT", kNo, kNo, "S S", "JoinUnit", nullptr},
    {59, "SetQuestStatus", "MRVQUEST_SETQUESTSTATUS", kNo, kNo, "S B", nullptr, SetQuestStatus},
    {60, "SetScriptStatus", "MRVQUEST_SETSCRIPTSTATUS", kNo, kNo, "S B", nullptr, SetQuestStatus},
    {61, "MakeUnit", "MRVQUEST_MAKEUNIT", kNo, kNo, "S S I [S]", nullptr, MakeUnit},
    {62, "RemoveUnit", "MRVQUEST_REMOVEUNIT", kNo, kNo, "S : S=neutral I=-1 I=0", nullptr, SceneCall<kUnlinkByName>},
    {63, "DeleteUnit", "MRVQUEST_DELETEUNIT", kNo, kNo, "U : I=0 I=1", "DeleteUnit", DeleteUnit},
    {64, "UnlinkUnit", "MRVQUEST_UNLINKUNIT", kNo, kNo, "S S I : I=0", nullptr, SceneCall<kUnlinkByName>},
    {65, "MoveUnit", "MRVQUEST_MOVEUNIT", kNet, kNo, "S I", "MoveUnit", nullptr},
    {66, "MoveUnitAt", "MRVQUEST_MOVEUNITAT", kNo, kNo, "I I", "MoveUnitAt", CallOrLogFailure},
    {67, "UnitOff", "MRVQUEST_UNITOFF", kNet, kNo, "S B", nullptr, SceneCall<&GMMRV_ARENA_SCENE::SetUnitOnOff>},
    {68, "AddMapObject", "MRVQUEST_ADDMAPOBJECT", kNo, kNo, "S I [I=-1]", "AddMapObject", nullptr},
    {69, "ClearNodeObject", "MRVQUEST_CLEARNODEOBJECT", kNo, kNo, "I", "ClearNodeObject", nullptr},
    {70, "SetUnitDialog", "MRVQUEST_SETUNITDIALOG", kNo, kNo, "S S",
     nullptr, SceneCall<&GMMRV_ARENA_SCENE::SetUnitDialog>},
    {71, "SetCamera", "MRVQUEST_SETCAMERA", kNet, kQuiet, "I [F=-1 F=-1 F=-1]", "SetCamera", nullptr},
    {72, "MoveCamera", "MRVQUEST_MOVECAMERA", kNet, kQuiet, "I [F=0 F=-1 F=-1 F=-1]", "MoveCamera", nullptr},
    {73, "MoveCameraBack", "MRVQUEST_MOVECAMERABACK", kNet, kQuiet, "[N=0]", "MoveCameraBack", nullptr},
    {74, "Camera", "MRVQUEST_CAMERA", kNet, kQuiet, "S [L T F=-1 F=-1 F=0]", "Camera", nullptr},
    {75, "SetQuestLink", "MRVQUEST_SETQUESTLINK", kNo, kNo, "S S",
     nullptr, SceneCall<&GMMRV_ARENA_SCENE::SetQuestActiveLink>},
    {76, "PlayFX", "MRVQUEST_PLAYFX", kNet, kNo, "S I", "PlayFX", nullptr},
    {77, "PlayFXOnUnit", "MRVQUEST_PLAYFXONUNUT", kNet, kNo, "S S", "PlayFXOnUnit", nullptr},
    {78, "GrassWave", "MRVQUEST_GRASSFX", kNo, kNo, "I I F F", nullptr, GrassWave},
    {79, "DelObjective", "MRVQUEST_DELOBJECTIVE", kNo, kNo, "S", "DelObjective", nullptr},
    {80, "AddObjectiveID", "MRVQUEST_ADDOBJECTIVEID", kNo, kNo, "S S I : I=0", "AddObjectiveID", nullptr},
    {81, "UpdateObjectiveID", "MRVQUEST_UPDATEOBJECTIVEID", kNo, kNo, "S S", "UpdateObjectiveID", nullptr},
    {82, "Walk", "MRVQUEST_WALKUNIT", kNo, kNo, "S I [I I=1]", nullptr, Walk},
    {83, "WalkAt", "MRVQUEST_WALKUNITAT", kNo, kNo, "I I [I I=1]", "WalkAt", WalkAt},
    {84, "OpenFog", "MRVQUEST_OPENFOG", kNet, kNo, "I I", "OpenFog", nullptr},
    {85, "OpenBriefing", "MRVQUEST_OPENBRIEFING", kNo, kNo, "S", nullptr, NoAction},
    {86, "Wait", "MRVQUEST_WAIT", kNet, kQuiet, "I", nullptr, Wait},
    {87, "WaitEvent", "MRVQUEST_WAIT_EVENT", kNet, kQuiet, "E [S S I]", nullptr, WaitEvent},
    {88, "SetCameraOnUnit", "MRVQUEST_SETCAMERAONUNIT", kNet, kQuiet, "S [F=0 F=-1 F=-1]",
     "SetCameraOnUnit", SetCameraOnUnit},
    {89, "MoveCameraOnUnit", "MRVQUEST_MOVECAMERAONUNIT", kNet, kQuiet, "S [F=0 F=-1 F=-1 F=-1]",
     "MoveCameraOnUnit", nullptr},
    {90, "UnitAttack", "MRVQUEST_UNITATTACK", kNo, kNo, "S S [I=-1] : B=0 B=0", "UnitAttack", nullptr},
    {91, "AddItem", "MRVQUEST_ADDITEM", kNo, kNo, "S S", "AddItem", nullptr},
    {92, "PlayAnimation", "MRVQUEST_PLAYANIMATION", kNo, kNo, "S S", "PlayAnimation", nullptr},
    {93, "FadeUnit", "MRVQUEST_FADEUNIT", kNo, kNo, "S I Y : B=1", "FadeUnit", nullptr},
    {94, "RotateUnit", "MRVQUEST_ROTATEUNIT", kNo, kNo, "S U", "RotateUnit", RotateUnit, "RoatateUnit"},
    {95, "AddContainer", "MRVQUEST_ADDCONTAINER", kNo, kNo, "S I S",
     nullptr, SceneCall<&GMMRV_ARENA_SCENE::AddContainer>},
    {96, "RemoveItem", "MRVQUEST_REMOVEITEM", kNo, kNo, "S S", "RemoveItem", nullptr},
    {97, "AddObjectItem", "MRVQUEST_ADDOBJECTITEM", kNo, kNo, "I S", "AddObjectItem", nullptr},
    {98, "RemoveObjectItem", "MRVQUEST_REMOVEOBJECTITEM", kNo, kNo, "I S", "RemoveObjectItem", nullptr},
    {99, "MoveToObject", "MRVQUEST_MOVETOOBJECT", kNo, kNo, "S I",
     nullptr, SceneCall<&GMMRV_ARENA_SCENE::MoveUnitIntoObject>},
    {100, "CameraShake", "MRVQUEST_CAMERASHAKE", kNet, kQuiet, ": F=0.125 F=0.25 F=0.125 F=1", "CameraShake", nullptr},
    {101, "StopActiveUnit", "MRVQUEST_STOPACTIVEUNIT", kNo, kNo, "", "StopActiveUnit", nullptr},
    {102, "SetScriptCycled", "MRVQUEST_QUESTCYCLE", kNo, kNo, "S I [S]", nullptr, SceneCall<&SetCycle>},
    {103, "SetPartyHP", "MRVQUEST_SETPARTYHP", kNo, kNo, "S I", "SetPartyHP", nullptr},
    {104, "ReleaseCamera", "MRVQUEST_RELEASECAMERA", kNet, kQuiet, "", "ReleaseCamera", nullptr},
    {105, "OpenTown", "MRVQUEST_OPENTOWN", kNo, kNo, "I", nullptr, OpenTown},
    {106, "ShopAddItem", "MRVQUEST_SHOPADDITEM", kNo, kNo, "I S", "ShopAddItem", nullptr},
    {107, "TownLock", "MRVQUEST_TOWNUNLOCK", kNo, kNo, "I : B=1", "TownLock", nullptr},
    {108, "TownUnlock", "MRVQUEST_TOWNUNLOCK", kNo, kNo, "I : B=0", "TownLock", nullptr},
    {109, "TownName", "MRVQUEST_TOWNNAME", kNo, kNo, "I S", "TownName", nullptr},
    {110, "PlayVideo", "PLAYVIDEO", kNo, kQuiet, "S", "PlayVideo", PlayVideo},
    {111, "SetUnitSide", "SetUnitSide", kNo, kNo, "S S", "SetUnitSide", nullptr},
    {112, "CompleteObjective", "COMPLITEOBJECTIVE", kNo, kNo, "S I : B=0", "CompleteObjective", nullptr},
    {113, "LockNextPlaySide", "MRVQUEST_LOCKNEXTPLAYSIDE", kNo, kNo, "Y", "LockNextPlaySide", nullptr},
    {114, "MoveToGarrison", "MRVQUEST_MOVETOHARISON", kNo, kNo, "S I", "MoveToGarrison", nullptr},
    {115, "AddShopLevelItem", "MRVQUEST_ADD_SHOP_LEVEL_ITEM", kNo, kNo, "I I S", "ShopAddLevelItem", nullptr},
    {116, "AddShopItem", "\tMRVQUEST_ADD_SHOP_ITEM", kNo, kNo, "I S", "AddShopItem", nullptr},
    {117, "SetTerraform", "MRVQUEST_SETTERRAFORM", kNo, kNo, "S I I",
     nullptr, SceneCall<&GMMRV_LOGIC_MAP::SetTerraform>},
    {118, "CloseFog", "MRVQUEST_CLOSEFOG", kNet, kNo, "I I", "CloseFog", nullptr},
    {119, "AddPerk", "MRVQUEST_ADDPERK", kNo, kNo, "S S I", nullptr, NoAction},
    {120, "SetAITargetLeader", "MRVQUEST_SET_AI_TARGET_LEADER", kNo, kNo, "S S", nullptr, NoAction},
    {121, "SetAITargetPlaySide", "MRVQUEST_SET_AI_TARGET_PLAYSIDE", kNo, kNo, "S S", nullptr, NoAction},
    {122, "SetAITargetPlayHex", "MRVQUEST_SET_AI_TARGET_HEX", kNo, kNo, "S I", nullptr, NoAction},
    {123, "SetAITargetPlaySideCapital", "MRVQUEST_SET_AI_TARGET_HEX", kNo, kNo, "S S", nullptr, NoAction},
    {124, "AddUnit", "MRVQUEST_ADD_UNIT", kNo, kNo, "S S I", "AddUnit", nullptr},
    {125, "MoveToGuest", "MRVQUEST_MOVE_TO_GUEST", kNo, kNo, "S I", "MoveToGuest", nullptr},
    {126, "SetAIType", "MRVQUEST_SET_AI_TYPE", kNo, kNo, "S S", nullptr, NoAction},
    {127, "AddUnitToMercenary", "MRVQUEST_ADD_UNIT_TO_MERCENARY", kNo, kNo, "S I I I", "AddUnitToMercenary", nullptr},
    {128, "AIZoneActive", "MRVQUEST_AIZONE_ACTIVE", kNo, kNo, "S I",
     nullptr, SceneCall<&GMMRV_ARENA_SCENE::SetAIZoneActive>},
    {129, "AIZoneChangePlaySide", "MRVQUEST_AIZONE_CHARACTER_PLAYSIDE", kNo, kNo, "S S I",
     nullptr, SceneCall<&ChangeZoneRace>},
    {130, "AddResource", "MRVQUEST_ADD_RESOURCE", kNet, kNo, "S S I", "AddResource", nullptr},
    {131, "KillSummon", "MRVQUEST_KILLSUMMON", kNo, kNo, "", "KillSummon", nullptr},
    {132, "PlayHelpVideo", "MRVQUEST_PLAYHELPVIDEO", kNo, kNo, "S", "PlayHelpVideo", nullptr},
    {133, "UnitStory", "MRVQUEST_UNIT_STORY", kNo, kNo, "S Y", "UnitStory", nullptr},
    {134, "UnitImmortal", "MRVQUEST_UNIT_IMMORTAL", kNo, kNo, "S Y", "UnitImmortal", nullptr},
    {135, "UnitDontAttakSummon", "MRVQUEST_UNIT_DONTATTAKSUMMON", kNo, kNo, "S Y", "UnitDontAttakSummon", nullptr},
    {136, "ActiveStartBattle", "MRVQUEST_UNIT_ACTIVESTARTBATTLE", kNo, kNo, "S", "StartBattle", ActiveStartBattle},
    {137, "ActiveStartBattleEx", "MRVQUEST_UNIT_ACTIVESTARTBATTLEEX", kNo, kNo, "S S",
     "StartBattle", ActiveStartBattle},
    {138, "IncCounter", "MRVQUEST_INCREMENT_COUNTER", kNo, kNo, "S [I=1]", nullptr, IncCounter},
    {139, "SetUnicName", "MRVQUEST_SETUNICNAME", kNo, kNo, "I S", nullptr, SceneCall<&GMMRV_ARENA_SCENE::SetUnicName>},
    {140, "AddItemToUnitAt", "MRVQUEST_ADDITEMTOUNITAT", kNo, kNo, "I S", "AddItemToUnitAt", CallOrLogFailure},
    {141, "ScreenFadeOut", "MRVQUEST_SCREENFADEOUT", kNo, kNo, "[N]", "ScreenFade", ScreenFadeOut},
    {142, "ScreenFadeIn", "MRVQUEST_SCREENFADEIN", kNo, kNo, "[N]", "ScreenFade", ScreenFadeIn},
    {143, "LockInterface", "MRVQUEST_LOCKINTERFACE", kNo, kNo, "-", nullptr, LockInterface},
    {144, "UnlockInterface", "MRVQUEST_UNLOCKINTERFACE", kNo, kNo, "-", nullptr, UnlockInterface},
    {145, "AddEffect", "MRVQUEST_ADDEFFECT", kNet, kNo, "U S [B]", nullptr, AddEffectUnit},
    {146, "AddEffectParty", "MRVQUEST_ADDEFFECT_PARTY", kNet, kNo, "U S [B]", nullptr, AddEffectParty, "AddEffect"},
};

// The id is the parser's keyword id, and null means that it belongs to no command. The callers
// below test for it.
const QuestCommandInfo* FindCommand(int32_t id)
{
    for (const QuestCommandInfo& c : kQuestCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The signatures as read once, in table order.
const QuestSignature& SignatureOf(const QuestCommandInfo& command)
{
    // Read at the first use and kept for the whole run. The items' values are views into the
    // signature literals, which live as long as the program.
    static const std::vector<QuestSignature> parsed = [] {
        std::vector<QuestSignature> out(std::size(kQuestCommands));
        for (size_t i = 0; i < out.size(); ++i)
            ParseQuestSignature(kQuestCommands[i].signature, out[i]);
        return out;
    }();
    // The index comes from the distance to the start of the table, so the argument must be a row
    // of kQuestCommands itself, not a copy of one.
    return parsed[size_t(&command - kQuestCommands)];
}

// ---------------------------------------------------------------------------
// Reading the arguments by the signature

bool IsNumberToken(int32_t id)
{
    return id == NUMBER || id == FLOAT_NUMBER;
}

// A number written in a signature (checked when it was parsed); 0 for none.
template <typename T>
T SignatureNumber(std::string_view value)
{
    T number = 0;
    // An empty text leaves the number at its starting 0, which gives optional items without a
    // written default their value.
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

// The value of a default or fixed item; the kind's own default without one.
void AddValue(const QuestSignatureItem& item, QuestCallArgs& args)
{
    // Must add as many values, of the same types, as ReadArg does for the same kind; otherwise
    // later arguments would shift. L and T stand for two values each.
    switch (item.kind)
    {
    case 'S':
    case 'E': args.push_back(A::Text(std::string(item.value).c_str())); return;
    case 'I': args.push_back(A::Int(SignatureNumber<int32_t>(item.value))); return;
    case 'F':
    case 'N': args.push_back(A::Float(SignatureNumber<float>(item.value))); return;
    case 'B':
    case 'Y': args.push_back(A::Bool(SignatureNumber<int32_t>(item.value) != 0)); return;
    case 'U': args.push_back(A::Text("")); return;
    case 'L': args.insert(args.end(), {A::Text(""), A::Float(0.0f)}); return;
    case 'T': args.insert(args.end(), {A::Text(""), A::Int(-1)}); return;
    default: return;
    }
}

void ReadUnitTarget(QuestRun& r, QuestCallArgs& args)
{
    // The token is only looked at, so that I() or S() can still read it. A minus is accepted as
    // well because a negative number begins with a token of its own.
    const int32_t id = r.Peek();
    if (id == NUMBER || id == MINUS)
        return args.push_back(A::Int(r.I()));
    if (id == STRING || id == TOKEN_DOLLAR_WORD)
        return args.push_back(A::Text(r.S().GetText()));
    // The wrong token is taken so that the message can show its text. The name in the message is
    // the row's own error name if it has one, so AddEffectParty reports itself as AddEffect.
    r.parser.GetToken();
    const QuestCommandInfo& c = *r.command;
    ThrowScriptError("wrong arg for %s: '%s'", c.targetErrorName ? c.targetErrorName : c.keyword,
                     r.parser.GetTokenText());
}

// A number is the lock time, a quoted string the camera id to lock to.
void ReadCameraLock(QuestRun& r, QuestCallArgs& args)
{
    // Adds a camera id and a time in either case, with the one not given left neutral: 5 gives "",
    // 5.0 and "cam" gives "cam", 0.0. The operation can thus tell them apart by the empty text.
    const int32_t id = r.Peek();
    if (IsNumberToken(id) || id == MINUS)
        args.insert(args.end(), {A::Text(""), A::Float(r.F())});
    else if (id == STRING)
        args.insert(args.end(), {A::Text(r.S().GetText()), A::Float(0.0f)});
    else
        ThrowScriptError("parse error");
}

// A hex, a unit's name, or a plain word (a name marked by the escape code).
void ReadCameraTarget(QuestRun& r, QuestCallArgs& args)
{
    const int32_t id = r.Peek();
    if (id == NUMBER || id == MINUS)
    {
        args.insert(args.end(), {A::Text(""), A::Int(r.I())});
        return;
    }
    if (id == STRING || id == TOKEN_DOLLAR_WORD)
    {
        args.insert(args.end(), {A::Text(r.S().GetText()), A::Int(-1)});
        return;
    }
    // What remains must be a plain word, which the parser reports as UNKNOWN. The token is taken
    // before the test so that its text is there for the message as well as for the value.
    r.parser.GetToken();
    if (id != UNKNOWN)
        ThrowScriptError("wrong value : '%s'", r.parser.GetTokenText());
    // The escape character in front keeps a plain word apart from a quoted name, since both are
    // passed as text with the hex -1.
    args.insert(args.end(), {A::Text((std::string("\x1b") + r.parser.GetTokenText()).c_str()), A::Int(-1)});
}

// Reads one item of the signature. B and Y both give a flag, but B goes through the run's B()
// while Y reads an integer and tests it against 0. L and T add two values, the other kinds one.
void ReadArg(QuestRun& r, char kind, QuestCallArgs& args)
{
    switch (kind)
    {
    case 'S': return args.push_back(A::Text(r.S().GetText()));
    case 'I': return args.push_back(A::Int(r.I()));
    case 'F': return args.push_back(A::Float(r.F()));
    case 'B': return args.push_back(A::Bool(r.B()));
    case 'Y': return args.push_back(A::Bool(r.I() != 0));
    case 'N': return args.push_back(A::Float(r.parser.GetFloat()));
    case 'E':
        // E takes the token straight from the parser and accepts nothing but a quoted string,
        // whereas S goes through the run's own reading.
        if (r.parser.GetToken() != STRING)
            ThrowScriptError("'%s' is not STRING", r.parser.GetTokenText());
        return args.push_back(A::Text(r.parser.GetTokenText()));
    case 'U': return ReadUnitTarget(r, args);
    case 'L': return ReadCameraLock(r, args);
    case 'T': return ReadCameraTarget(r, args);
    default: return;
    }
}

// An optional first argument is there when the next token can start it.
bool FirstOptionalFollows(QuestRun& r, char kind)
{
    const int32_t id = r.Peek();
    // N must start with a number token, so a minus does not count as its start. For the other
    // kinds anything but the closing bracket does, and a wrong token is then reported by the
    // reading itself.
    return kind == 'N' ? IsNumberToken(id) : id != CLOSE_BRACKET;
}

// Fills args with what the script wrote, then with defaults and fixed values, so that handlers
// find each value of their row at its index. Camera has 6 items but 8 values, since its L and T
// give two each.
void ReadCommandArgs(QuestRun& r, const QuestSignature& signature, QuestCallArgs& args)
{
    r.argsGiven = 0;
    if (!signature.bare)
    {
        r.Open();
        bool closed = false;
        for (uint32_t i = 0; i < signature.count; ++i)
        {
            const char kind = signature.items[i].kind;
            const bool optional = i >= signature.required;
            // Leaves the loop with closed still false, so the Close below reads the bracket of an
            // empty argument list.
            if (i == 0 && optional && !FirstOptionalFollows(r, kind))
                break;
            // A required argument must follow, and Next() demands it; before an optional one
            // More() asks whether the list goes on. When it says no, the list counts as closed and
            // Close must not be called again.
            if (i > 0 && !optional)
                r.Next();
            else if (i > 0 && !r.More())
            {
                closed = true;
                break;
            }
            ReadArg(r, kind, args);
            ++r.argsGiven;
        }
        if (!closed)
            r.Close();
    }
    // argsGiven counts items, not values, and so is the index of the first item not written.
    // MessageBox with one text has argsGiven 1 and total 4, so items 1 to 3 add the title, 1 and
    // 0. Fixed items lie beyond count and are added each time.
    for (uint32_t i = r.argsGiven; i < signature.total; ++i)
        AddValue(signature.items[i], args);
}

template <typename T>
bool ReadsAs(std::string_view value)
{
    T number = 0;
    const char* end = value.data() + value.size();
    const auto result = std::from_chars(value.data(), end, number);
    // The whole text must be used up, so "0.25" does not pass as an integer although its leading 0
    // would be read.
    return result.ec == std::errc() && result.ptr == end;
}

bool ValueReads(char kind, std::string_view value)
{
    if (value.empty())
        return true;
    if (kind == 'I' || kind == 'B' || kind == 'Y')
        return ReadsAs<int32_t>(value);
    if (kind == 'F' || kind == 'N')
        return ReadsAs<float>(value);
    // Any text will do for S and E. The remaining kinds, U, L and T, cannot have a written value.
    return kind == 'S' || kind == 'E';
}

} // namespace

// Reads a row's signature in up to three parts: required items, optional ones after "[", fixed
// ones after ":". "S [S=Msg_HLInfo] : I=1 I=0" gives required 1, count 2 and total 4. An empty
// text is valid and means empty brackets, while "-" means no brackets at all. The items keep views
// into the text, which must outlive them.
bool ParseQuestSignature(const char* text, QuestSignature& out)
{
    // Starts from an empty signature. After a false result it may hold the items read up to the
    // mistake, so the caller must go by the result.
    out = QuestSignature();
    if (!text)
        return false;
    const std::string_view s(text);
    if (s == "-")
    {
        out.bare = true;
        return true;
    }
    enum
    {
        kRead,
        kOptional,
        kFixed
    } part = kRead;
    size_t i = 0;
    while (i < s.size())
    {
        const char c = s[i];
        // The closing bracket is passed over like a blank and does not end the optional part; only
        // ":" does.
        if (c == ' ' || (c == ']' && part == kOptional))
        {
            ++i;
            continue;
        }
        if (c == '[' && part == kRead)
        {
            part = kOptional;
            ++i;
            continue;
        }
        // A second ":" is not taken here and fails as an unknown kind below.
        if (c == ':' && part != kFixed)
        {
            part = kFixed;
            ++i;
            continue;
        }
        // strchr also finds the terminating zero of its list, hence the separate test for it. The
        // limit is checked before the item is stored, so the write into items stays within the
        // array.
        if (!std::strchr("SIFBYNEULT", c) || c == '\0' || out.total == QuestSignature::kMaxItems)
            return false;
        QuestSignatureItem item;
        item.kind = c;
        if (++i < s.size() && s[i] == '=')
        {
            const size_t start = ++i;
            // A value ends at a blank or "]", so a default text cannot contain either.
            while (i < s.size() && s[i] != ' ' && s[i] != ']')
                ++i;
            item.value = s.substr(start, i - start);
            if (item.value.empty())
                return false;
        }
        // Items must be separated: "SI" is refused, while "I]" passes.
        if (i < s.size() && s[i] != ' ' && s[i] != ']')
            return false;
        if (!ValueReads(c, item.value))
            return false;
        // A required argument is always written by the script, so a default for it would be a
        // mistake in the row.
        if (part == kRead && !item.value.empty())
            return false;
        // A fixed item is never read from the script and so must carry its value, and just the
        // four plain kinds are allowed.
        if (part == kFixed && (item.value.empty() || !std::strchr("SIFB", c)))
            return false;
        if (!item.value.empty() && (c == 'L' || c == 'T' || c == 'U'))
            return false;
        out.items[out.total++] = item;
        // count covers what a script may write, total what the command receives; the difference is
        // the number of fixed items.
        if (part != kFixed)
            ++out.count;
        if (part == kRead)
            ++out.required;
    }
    return true;
}

std::span<const QuestCommandInfo> GetQuestCommands()
{
    return kQuestCommands;
}

void RegisterQuestCommands(ZP_PARSER& parser)
{
    // The id registered here is the one ExecuteQuestCommand later looks up, so each id must occur
    // once in the table; FindCommand would return the first of two.
    for (const QuestCommandInfo& c : kQuestCommands)
        parser.AddKeyword(c.id, c.keyword, c.tokenName);
}

const char* QuestCommandKeyword(int32_t id)
{
    const QuestCommandInfo* c = FindCommand(id);
    return c ? c->keyword : nullptr;
}

bool IsQuestCommandNetworkAllowed(int32_t id)
{
    const QuestCommandInfo* c = FindCommand(id);
    // An unknown id counts as not allowed.
    return c && c->net;
}

// Runs one command whose keyword has already been read: find the row, read the arguments, write
// the trace, act. An unknown id does nothing and leaves the parser where it is.
void ExecuteQuestCommand(QuestRun& r, int32_t id)
{
    const QuestCommandInfo* command = FindCommand(id);
    if (!command)
        return;
    // Set before the arguments are read, because the errors raised while reading name the command,
    // and before Trace(), which takes only the run.
    r.command = command;
    r.commandQuiet = command->quiet;
    QuestCallArgs args;
    ReadCommandArgs(r, SignatureOf(*command), args);
    // The arguments have been read by now, so when Trace() says no the parser already stands
    // behind the command and the script can go on.
    if (!r.Trace())
        return;
    // A handler replaces the plain call and must ask for the operation itself if it wants it.
    // Without a handler the values go to the operation just as they were read.
    if (command->handler)
        command->handler(r, args);
    else
        r.Call(args);
}
// ---------------------------------------------------------------------------
// Scene operations of the commands

void GMMRV_ARENA_SCENE::MapComplete(const char* status)
{
    QuestCore& core = GetQuestCore();
    // Case does not matter, and a null status counts as no victory.
    const bool victory = status && strcasecmp(status, "victory") == 0;
    // In a network game nothing is set here directly. Only the side whose turn it is sends the
    // message, with the winning side's name for a victory and the status text as given otherwise.
    if (core.IsNetworkGame())
    {
        // Sent to the peers and applied here as they apply it.
        if (core.IsLocalTurn())
            core.Call("Net_SendMapComplete", {A::Text(victory ? CurrentSide.GetText() : (status ? status : ""))});
        return;
    }
    // The result is set before the mode changes, so that it is in place when the map-complete mode
    // begins.
    core.SetMissionVictory(victory);
    core.SetGameMode(MRV_GAME_MODE_MAP_COMPLETE);
}

bool GMMRV_ARENA_SCENE::SetUnicName(int32_t hex, const char* nameId)
{
    ZPHexmap* map = GetHexmap();
    // The negative test must come first, since the cast would turn -1 into a large number.
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return false;
    // The hex map's own object is preferred. The scene's list is searched only when there is none,
    // and the first object with this hex is taken; ids that lead to no object are passed over.
    GMMRVActionClass* object = GetMapObjectAtHex(hex);
    if (!object)
        for (const ZPUID& id : MapObjects)
            if (GMMRVActionClass* candidate = GMMRVActionClass::FromId(id); candidate && candidate->hex == hex)
            {
                object = candidate;
                break;
            }
    if (!object)
        return false;
    // With translation off the id itself becomes the caption, and a null id an empty one. With it
    // on, an id without a text shows the fallback.
    object->caption = g_translate ? TranslateText(nameId, "<unicname_id not found>") : (nameId ? nameId : "");
    return true;
}
