// The quest-script commands: their keywords, ids and token names, which of
// them run in network games and which a quiet run leaves out, and what each
// does. Commands that act on the scene, the quests, the zones, the logic
// map or the hex map act here; the others ask the game core by name.

#include "game/scene/gmMRVActionClass.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVQuestRun.h"

#include "game/units/gmMRVUnit.h"
#include "game/units/zp_unit_game.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "kernel/zp_translate.h"
#include "script/zp_parser.h"

#include <strings.h>

namespace {

using A = QuestCallArg;

struct QuestCommandInfo
{
    int32_t id;
    const char* keyword;
    const char* tokenName;
    bool net;
    bool quiet;
};

const QuestCommandInfo kQuestCommands[] = {
    {50, "MessageBox", "MRVQUEST_MESSAGEBOX", false, true},
    {52, "OpenDialog", "MRVQUEST_OPENDIALOG", true, true},
    {53, "PlayMusic", "MRVQUEST_PLAYMUSIC", false, false},
    {54, "MapComplete", "MRVQUEST_MAPCOMPLETE", true, false},
    {55, "FetchVeteran", "MRVQUEST_FETCH_VETERAN", false, false},
    {56, "QuestComplete", "MRVQUEST_QUESTCOMPLETE", false, false},
    {57, "StartBattle", "MRVQUEST_STARTBATTLE", false, false},
    {58, "JoinUnit", "MRVQUEST_JOINUNIT", false, false},
    {59, "SetQuestStatus", "MRVQUEST_SETQUESTSTATUS", false, false},
    {60, "SetScriptStatus", "MRVQUEST_SETSCRIPTSTATUS", false, false},
    {61, "MakeUnit", "MRVQUEST_MAKEUNIT", false, false},
    {62, "RemoveUnit", "MRVQUEST_REMOVEUNIT", false, false},
    {63, "DeleteUnit", "MRVQUEST_DELETEUNIT", false, false},
    {64, "UnlinkUnit", "MRVQUEST_UNLINKUNIT", false, false},
    {65, "MoveUnit", "MRVQUEST_MOVEUNIT", true, false},
    {66, "MoveUnitAt", "MRVQUEST_MOVEUNITAT", false, false},
    {67, "UnitOff", "MRVQUEST_UNITOFF", true, false},
    {68, "AddMapObject", "MRVQUEST_ADDMAPOBJECT", false, false},
    {69, "ClearNodeObject", "MRVQUEST_CLEARNODEOBJECT", false, false},
    {70, "SetUnitDialog", "MRVQUEST_SETUNITDIALOG", false, false},
    {71, "SetCamera", "MRVQUEST_SETCAMERA", true, true},
    {72, "MoveCamera", "MRVQUEST_MOVECAMERA", true, true},
    {73, "MoveCameraBack", "MRVQUEST_MOVECAMERABACK", true, true},
    {74, "Camera", "MRVQUEST_CAMERA", true, true},
    {75, "SetQuestLink", "MRVQUEST_SETQUESTLINK", false, false},
    {76, "PlayFX", "MRVQUEST_PLAYFX", true, false},
    {77, "PlayFXOnUnit", "MRVQUEST_PLAYFXONUNUT", true, false},
    {78, "GrassWave", "MRVQUEST_GRASSFX", false, false},
    {79, "DelObjective", "MRVQUEST_DELOBJECTIVE", false, false},
    {80, "AddObjectiveID", "MRVQUEST_ADDOBJECTIVEID", false, false},
    {81, "UpdateObjectiveID", "MRVQUEST_UPDATEOBJECTIVEID", false, false},
    {82, "Walk", "MRVQUEST_WALKUNIT", false, false},
    {83, "WalkAt", "MRVQUEST_WALKUNITAT", false, false},
    {84, "OpenFog", "MRVQUEST_OPENFOG", true, false},
    {85, "OpenBriefing", "MRVQUEST_OPENBRIEFING", false, false},
    {86, "Wait", "MRVQUEST_WAIT", true, true},
    {87, "WaitEvent", "MRVQUEST_WAIT_EVENT", true, true},
    {88, "SetCameraOnUnit", "MRVQUEST_SETCAMERAONUNIT", true, true},
    {89, "MoveCameraOnUnit", "MRVQUEST_MOVECAMERAONUNIT", true, true},
    {90, "UnitAttack", "MRVQUEST_UNITATTACK", false, false},
    {91, "AddItem", "MRVQUEST_ADDITEM", false, false},
    {92, "PlayAnimation", "MRVQUEST_PLAYANIMATION", false, false},
    {93, "FadeUnit", "MRVQUEST_FADEUNIT", false, false},
    {94, "RotateUnit", "MRVQUEST_ROTATEUNIT", false, false},
    {95, "AddContainer", "MRVQUEST_ADDCONTAINER", false, false},
    {96, "RemoveItem", "MRVQUEST_REMOVEITEM", false, false},
    {97, "AddObjectItem", "MRVQUEST_ADDOBJECTITEM", false, false},
    {98, "RemoveObjectItem", "MRVQUEST_REMOVEOBJECTITEM", false, false},
    {99, "MoveToObject", "MRVQUEST_MOVETOOBJECT", false, false},
    {100, "CameraShake", "MRVQUEST_CAMERASHAKE", true, true},
    {101, "StopActiveUnit", "MRVQUEST_STOPACTIVEUNIT", false, false},
    {102, "SetScriptCycled", "MRVQUEST_QUESTCYCLE", false, false},
    {103, "SetPartyHP", "MRVQUEST_SETPARTYHP", false, false},
    {104, "ReleaseCamera", "MRVQUEST_RELEASECAMERA", true, true},
    {105, "OpenTown", "MRVQUEST_OPENTOWN", false, false},
    {106, "ShopAddItem", "MRVQUEST_SHOPADDITEM", false, false},
    {107, "TownLock", "MRVQUEST_TOWNUNLOCK", false, false},
    {108, "TownUnlock", "MRVQUEST_TOWNUNLOCK", false, false},
    {109, "TownName", "MRVQUEST_TOWNNAME", false, false},
    {110, "PlayVideo", "PLAYVIDEO", false, true},
    {111, "SetUnitSide", "SetUnitSide", false, false},
    {112, "CompleteObjective", "COMPLITEOBJECTIVE", false, false},
    {113, "LockNextPlaySide", "MRVQUEST_LOCKNEXTPLAYSIDE", false, false},
    {114, "MoveToGarrison", "MRVQUEST_MOVETOHARISON", false, false},
    {115, "AddShopLevelItem", "MRVQUEST_ADD_SHOP_LEVEL_ITEM", false, false},
    {116, "AddShopItem", "\tMRVQUEST_ADD_SHOP_ITEM", false, false},
    {117, "SetTerraform", "MRVQUEST_SETTERRAFORM", false, false},
    {118, "CloseFog", "MRVQUEST_CLOSEFOG", true, false},
    {119, "AddPerk", "MRVQUEST_ADDPERK", false, false},
    {120, "SetAITargetLeader", "MRVQUEST_SET_AI_TARGET_LEADER", false, false},
    {121, "SetAITargetPlaySide", "MRVQUEST_SET_AI_TARGET_PLAYSIDE", false, false},
    {122, "SetAITargetPlayHex", "MRVQUEST_SET_AI_TARGET_HEX", false, false},
    {123, "SetAITargetPlaySideCapital", "MRVQUEST_SET_AI_TARGET_HEX", false, false},
    {124, "AddUnit", "MRVQUEST_ADD_UNIT", false, false},
    {125, "MoveToGuest", "MRVQUEST_MOVE_TO_GUEST", false, false},
    {126, "SetAIType", "MRVQUEST_SET_AI_TYPE", false, false},
    {127, "AddUnitToMercenary", "MRVQUEST_ADD_UNIT_TO_MERCENARY", false, false},
    {128, "AIZoneActive", "MRVQUEST_AIZONE_ACTIVE", false, false},
    {129, "AIZoneChangePlaySide", "MRVQUEST_AIZONE_CHARACTER_PLAYSIDE", false, false},
    {130, "AddResource", "MRVQUEST_ADD_RESOURCE", true, false},
    {131, "KillSummon", "MRVQUEST_KILLSUMMON", false, false},
    {132, "PlayHelpVideo", "MRVQUEST_PLAYHELPVIDEO", false, false},
    {133, "UnitStory", "MRVQUEST_UNIT_STORY", false, false},
    {134, "UnitImmortal", "MRVQUEST_UNIT_IMMORTAL", false, false},
    {135, "UnitDontAttakSummon", "MRVQUEST_UNIT_DONTATTAKSUMMON", false, false},
    {136, "ActiveStartBattle", "MRVQUEST_UNIT_ACTIVESTARTBATTLE", false, false},
    {137, "ActiveStartBattleEx", "MRVQUEST_UNIT_ACTIVESTARTBATTLEEX", false, false},
    {138, "IncCounter", "MRVQUEST_INCREMENT_COUNTER", false, false},
    {139, "SetUnicName", "MRVQUEST_SETUNICNAME", false, false},
    {140, "AddItemToUnitAt", "MRVQUEST_ADDITEMTOUNITAT", false, false},
    {141, "ScreenFadeOut", "MRVQUEST_SCREENFADEOUT", false, false},
    {142, "ScreenFadeIn", "MRVQUEST_SCREENFADEIN", false, false},
    {143, "LockInterface", "MRVQUEST_LOCKINTERFACE", false, false},
    {144, "UnlockInterface", "MRVQUEST_UNLOCKINTERFACE", false, false},
    {145, "AddEffect", "MRVQUEST_ADDEFFECT", true, false},
    {146, "AddEffectParty", "MRVQUEST_ADDEFFECT_PARTY", true, false},
};

const QuestCommandInfo* FindCommand(int32_t id)
{
    for (const QuestCommandInfo& c : kQuestCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The fade settings (seconds).
float FadeTime(bool out)
{
    return out ? ArenaSceneSettings::ScreenFadeOutTime : ArenaSceneSettings::ScreenFadeInTime;
}

// Commands taking only strings: read them in order and ask the core.
void StringsToCore(QuestRun& r, const char* operation, int count)
{
    QuestCallArgs args;
    r.Open();
    for (int i = 0; i < count; ++i)
    {
        if (i)
            r.Next();
        args.push_back(A::Text(r.S().GetText()));
    }
    r.Close();
    if (r.Trace())
        r.Core(operation, args);
}

// A unit of the scene by its unique name (parties and reserves searched or
// not); null when none.
MRVUNIT* UnitByName(GMMRV_ARENA_SCENE& scene, const char* name, bool parties)
{
    if (parties)
        return scene.FindUnitByUnicName(name);
    ZPUID id;
    return scene.FindUnitByUnicName(name, false, id) ? MRVUNIT::FromId(id) : nullptr;
}

// A target written as a hex (the object placed on it) or a unique name.
MRVUNIT* ReadUnitTarget(QuestRun& r, bool parties, const char* command)
{
    const int32_t id = r.Peek();
    if (id == NUMBER || id == MINUS)
    {
        ZPUID found;
        r.scene.GetObjectIdAtHex(r.I(), found);
        return MRVUNIT::FromId(found);
    }
    if (id == STRING || id == TOKEN_DOLLAR_WORD)
        return UnitByName(r.scene, r.S().GetText(), parties);
    r.parser.GetToken();
    ThrowScriptError("wrong arg for %s: '%s'", command, r.parser.GetTokenText());
}

void Suspend(QuestRun& r, float delay)
{
    r.quest.state.Suspend(r.Rest(), delay, r.scene.QuestHoldIndex);
    r.ended = true;
}

void StartBattle(QuestRun& r, const char* attacker, const char* defender, const char* arena)
{
    Suspend(r, 0.0f);
    r.Core("StartBattle", {A::Text(attacker), A::Text(defender), A::Text(arena)});
}

void WaitEvent(QuestRun& r)
{
    r.Open();
    if (r.parser.GetToken() != STRING)
        ThrowScriptError("'%s' is not STRING", r.parser.GetTokenText());
    HexmapQuestEvent awaited;
    awaited.name = r.parser.GetTokenText();
    if (r.More())
    {
        awaited.param1 = r.S();
        if (r.More())
        {
            awaited.param2 = r.S();
            if (r.More())
            {
                awaited.param3 = r.I();
                r.Close();
            }
        }
    }
    r.Trace();
    r.TakeSeparator();
    if (r.quiet)
        return;
    if (awaited.name.EqualNoCase("Kill Unit") && !r.scene.FindUnitByUnicName(awaited.param1.GetText()))
        return;
    HexmapQuestState& state = r.quest.state;
    state.holdState = 2;
    state.holdText = r.Rest();
    state.waitEvent = awaited;
    if (state.holdIndex == -1)
        state.holdIndex = r.scene.QuestHoldIndex++;
    r.ended = true;
}

void IncCounter(QuestRun& r)
{
    r.Open();
    const CString name = r.S();
    // An omitted amount counts one.
    int32_t amount = 1;
    if (r.More())
    {
        amount = r.I();
        r.Close();
    }
    r.Trace();
    if (name.IsEmpty())
        ThrowScriptError("empty counter name");
    ZPHexmap* map = r.scene.GetHexmap();
    if (!map)
        return;
    HexmapCounter* counter = nullptr;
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
    counter->value += amount;
    GetQuestCore().SendScriptEvent(counter->name.GetText(), "", "Counter", counter->value);
}

void AddEffect(QuestRun& r, bool party)
{
    r.Open();
    MRVUNIT* unit = ReadUnitTarget(r, !party, "AddEffect");
    r.Next();
    const CString effect = r.S();
    // An omitted show_fx shows nothing.
    bool showFx = false;
    if (r.More())
    {
        showFx = r.B();
        r.Close();
    }
    if (!r.Trace() || !unit)
        return;
    QuestCore& core = GetQuestCore();
    if (core.IsNetworkGame() && core.IsLocalTurn())
    {
        core.Call("Net_SendObjectsSync", {});
        core.Call("Net_SendAddEffect",
                  {A::Text(unit->unitId.GetText()), A::Text(effect.GetText()), A::Bool(showFx), A::Bool(party)});
    }
    unit->EffectAdd(effect.GetText(), showFx, party, nullptr, 0, nullptr, nullptr);
}

void Camera(QuestRun& r)
{
    r.Open();
    const CString cameraId = r.S();
    CString lockId;
    float lockTime = 0.0f;
    CString targetName;
    int32_t targetHex = -1;
    float height = -1.0f, angle = -1.0f, moveTime = 0.0f;
    if (r.More())
    {
        const int32_t id = r.Peek();
        if (id == NUMBER || id == FLOAT_NUMBER || id == MINUS)
            lockTime = r.F();
        else if (id == STRING)
            lockId = r.S();
        else
            ThrowScriptError("parse error");
        if (r.More())
        {
            const int32_t t = r.Peek();
            if (t == NUMBER || t == MINUS)
                targetHex = r.I();
            else if (t == STRING || t == TOKEN_DOLLAR_WORD)
                targetName = r.S();
            else if (t == UNKNOWN)
            {
                r.parser.GetToken();
                targetName = (std::string("\x1b") + r.parser.GetTokenText()).c_str();
            }
            else
            {
                r.parser.GetToken();
                ThrowScriptError("wrong value : '%s'", r.parser.GetTokenText());
            }
            if (r.More())
            {
                height = r.F();
                if (r.More())
                {
                    angle = r.F();
                    if (r.More())
                    {
                        moveTime = r.F();
                        r.Close();
                    }
                }
            }
        }
    }
    if (r.Trace())
        r.Core("Camera", {A::Text(cameraId.GetText()), A::Text(lockId.GetText()), A::Float(lockTime),
                          A::Text(targetName.GetText()), A::Int(targetHex), A::Float(height), A::Float(angle),
                          A::Float(moveTime)});
}

// Optional reals after the first arguments, each with its default.
void OptionalReals(QuestRun& r, float* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!r.More())
            return;
        values[i] = r.F();
    }
    r.Close();
}

// A literal time or the closing ")".
float LiteralTime(QuestRun& r, float fallback)
{
    r.Open();
    const int32_t id = r.Peek();
    float time = fallback;
    if (id == NUMBER || id == FLOAT_NUMBER)
        time = r.parser.GetFloat();
    r.Close();
    return time;
}

void SetFlag(QuestRun& r, const char* operation)
{
    r.Open();
    const CString unit = r.S();
    r.Next();
    const int32_t flag = r.I();
    r.Close();
    if (r.Trace())
        r.Core(operation, {A::Text(unit.GetText()), A::Bool(flag != 0)});
}

void HexAndString(QuestRun& r, const char* operation)
{
    r.Open();
    const int32_t hex = r.I();
    r.Next();
    const CString text = r.S();
    r.Close();
    if (r.Trace())
        r.Core(operation, {A::Int(hex), A::Text(text.GetText())});
}

void StringAndHex(QuestRun& r, const char* operation)
{
    r.Open();
    const CString text = r.S();
    r.Next();
    const int32_t hex = r.I();
    r.Close();
    if (r.Trace())
        r.Core(operation, {A::Text(text.GetText()), A::Int(hex)});
}

void HexOnly(QuestRun& r, const char* operation, QuestCallArgs extra = {})
{
    r.Open();
    const int32_t hex = r.I();
    r.Close();
    if (!r.Trace())
        return;
    QuestCallArgs args{A::Int(hex)};
    args.insert(args.end(), extra.begin(), extra.end());
    r.Core(operation, args);
}

void HexRadius(QuestRun& r, const char* operation)
{
    r.Open();
    const int32_t hex = r.I();
    r.Next();
    const int32_t radius = r.I();
    r.Close();
    if (r.Trace())
        r.Core(operation, {A::Int(hex), A::Int(radius)});
}

void SetQuestStatus(QuestRun& r)
{
    r.Open();
    const CString name = r.S();
    r.Next();
    const bool active = r.B();
    r.Close();
    if (!r.Trace())
        return;
    if (HexmapQuest* quest = r.scene.FindQuest(name.GetText()))
    {
        quest->status = active ? 1 : 0;
        quest->state.finished = !active;
    }
}

void MakeUnit(QuestRun& r)
{
    r.Open();
    const CString profile = r.S();
    r.Next();
    const CString side = r.S();
    r.Next();
    const int32_t hex = r.I();
    CString name;
    if (r.More())
    {
        name = r.S();
        r.Close();
    }
    if (!r.Trace())
        return;
    // Made without its scene, which it loads as it is placed.
    MRVUNIT* unit = r.scene.CreateUnitFromProfile(profile.GetText(), false, false, false);
    if (!unit)
        ThrowScriptError("can't make unit");
    if (!r.scene.AddUnit(unit->id, 0, side.GetText(), hex, true))
    {
        r.scene.DeleteUnit(unit, false);
        ThrowScriptError("can't make unit");
    }
    if (!name.IsEmpty())
        unit->SetUnitId(name.GetText());
    r.quest.state.Context().SetString("newunit", unit->unitId.GetText());
}

void Walk(QuestRun& r, bool fromHex)
{
    r.Open();
    CString name;
    int32_t from = -1;
    if (fromHex)
        from = r.I();
    else
        name = r.S();
    r.Next();
    const int32_t to = r.I();
    int32_t createPath = 1;
    if (r.More())
    {
        r.I();  // camera_follow: read, not used
        if (r.More())
        {
            createPath = r.I();
            r.Close();
        }
    }
    r.Trace();
    if (!fromHex)
    {
        r.scene.WalkUnit(name.GetText(), to, createPath != 0);
        return;
    }
    MRVUNIT* unit = r.scene.GetUnitAtHex(from);
    if (!unit)
        ThrowScriptError("can't find unit at hex %d", from);
    r.Core("WalkAt", {A::Text(unit->unitId.GetText()), A::Int(to), A::Bool(createPath != 0)});
}

} // namespace

void RegisterQuestCommands(ZP_PARSER& parser)
{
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
    return c && c->net;
}

void ExecuteQuestCommand(QuestRun& r, int32_t id)
{
    const QuestCommandInfo* info = FindCommand(id);
    if (!info)
        return;
    r.commandQuiet = info->quiet;
    GMMRV_ARENA_SCENE& scene = r.scene;
    switch (id)
    {
    case 50:
    {
        r.Open();
        const CString text = r.S();
        CString title("Msg_HLInfo");
        if (r.More())
        {
            title = r.S();
            r.Close();
        }
        if (r.Trace())
            r.Core("ShowMessageBoxById", {A::Text(title.GetText()), A::Text(text.GetText()), A::Int(1), A::Int(0)});
        return;
    }
    case 52: return StringsToCore(r, "OpenDialog", 1);
    case 53:
    {
        r.Open();
        const CString file = r.S();
        r.Close();
        if (r.Trace())
            r.Core("PlayMusic", {A::Text(file.GetText()), A::Int(0), A::Int(0)});
        return;
    }
    case 54:
    {
        r.Open();
        const CString status = r.S();
        r.Close();
        r.Trace();
        scene.MapComplete(status.GetText());
        r.ended = true;
        return;
    }
    case 55: return HexOnly(r, "FetchVeteran");
    case 56:
    {
        r.Open();
        const CString name = r.S();
        r.Close();
        if (r.Trace())
            GetQuestCore().SendScriptEvent(name.GetText(), "", "Quest Complete", 0);
        return;
    }
    case 57:
    {
        r.Open();
        const CString attacker = r.S();
        r.Next();
        const CString defender = r.S();
        CString arena;
        if (r.More())
        {
            arena = r.S();
            r.Close();
        }
        r.Trace();
        StartBattle(r, attacker.GetText(), defender.GetText(), arena.GetText());
        return;
    }
    case 58: return StringsToCore(r, "JoinUnit", 2);
    case 59:
    case 60: return SetQuestStatus(r);
    case 61: return MakeUnit(r);
    case 62:
    {
        r.Open();
        const CString name = r.S();
        r.Close();
        if (r.Trace())
            scene.UnlinkUnit(name.GetText(), "neutral", -1, 0);
        return;
    }
    case 63:
    {
        r.Open();
        MRVUNIT* unit = ReadUnitTarget(r, true, "DeleteUnit");
        r.Close();
        if (r.Trace())
            r.Core("DeleteUnit", {A::Text(unit ? unit->unitId.GetText() : ""), A::Int(0), A::Int(1)});
        return;
    }
    case 64:
    {
        r.Open();
        const CString name = r.S();
        r.Next();
        const CString side = r.S();
        r.Next();
        const int32_t hex = r.I();
        r.Close();
        if (r.Trace())
            scene.UnlinkUnit(name.GetText(), side.GetText(), hex, 0);
        return;
    }
    case 65: return StringAndHex(r, "MoveUnit");
    case 66:
    {
        r.Open();
        const int32_t from = r.I();
        r.Next();
        const int32_t to = r.I();
        r.Close();
        if (r.Trace() && !r.Core("MoveUnitAt", {A::Int(from), A::Int(to)}))
            LogTrace("[DBG] MoveUnitAt failed");
        return;
    }
    case 67:
    {
        r.Open();
        const CString name = r.S();
        r.Next();
        const bool off = r.B();
        r.Close();
        if (r.Trace())
            scene.SetUnitOnOff(name.GetText(), off);
        return;
    }
    case 68:
    {
        r.Open();
        const CString profile = r.S();
        r.Next();
        const int32_t hex = r.I();
        int32_t angle = -1;
        if (r.More())
        {
            angle = r.I();
            r.Close();
        }
        if (r.Trace())
            r.Core("AddMapObject", {A::Text(profile.GetText()), A::Int(hex), A::Int(angle)});
        return;
    }
    case 69: return HexOnly(r, "ClearNodeObject");
    case 70:
    {
        r.Open();
        const CString name = r.S();
        r.Next();
        const CString dialog = r.S();
        r.Close();
        if (r.Trace())
            scene.SetUnitDialog(name.GetText(), dialog.GetText());
        return;
    }
    case 71:
    {
        r.Open();
        const int32_t hex = r.I();
        float v[3] = {-1.0f, -1.0f, -1.0f};  // lock time, height, angle
        OptionalReals(r, v, 3);
        if (r.Trace())
            r.Core("SetCamera", {A::Int(hex), A::Float(v[0]), A::Float(v[1]), A::Float(v[2])});
        return;
    }
    case 72:
    {
        r.Open();
        const int32_t hex = r.I();
        float v[4] = {0.0f, -1.0f, -1.0f, -1.0f};  // move time, lock time, height, angle
        OptionalReals(r, v, 4);
        if (r.Trace())
            r.Core("MoveCamera", {A::Int(hex), A::Float(v[0]), A::Float(v[1]), A::Float(v[2]), A::Float(v[3])});
        return;
    }
    case 73:
    {
        const float time = LiteralTime(r, 0.0f);
        if (r.Trace())
            r.Core("MoveCameraBack", {A::Float(time)});
        return;
    }
    case 74: return Camera(r);
    case 75:
    {
        r.Open();
        const CString quest = r.S();
        r.Next();
        const CString link = r.S();
        r.Close();
        if (r.Trace())
            scene.SetQuestActiveLink(quest.GetText(), link.GetText());
        return;
    }
    case 76:
    {
        r.Open();
        const CString fx = r.S();
        r.Next();
        const int32_t hex = r.I();
        r.Close();
        if (r.Trace())
            r.Core("PlayFX", {A::Text(fx.GetText()), A::Int(hex)});
        return;
    }
    case 77: return StringsToCore(r, "PlayFXOnUnit", 2);
    case 78:
    {
        r.Open();
        const int32_t hex = r.I();
        r.Next();
        const int32_t radius = r.I();
        r.Next();
        const float time = r.F();
        r.Next();
        const float amplitude = r.F();
        r.Close();
        if (!r.Trace())
            return;
        ZPHexmap* map = scene.GetHexmap();
        Vector3 centre;
        if (time > 0.001f && map && hex >= 0 && map->GetCellCenter(uint32_t(hex), centre))
            map->AddGrassWave(centre, float(radius) / time, float(2 * radius + 1) * map->hexSize, amplitude);
        return;
    }
    case 79: return StringsToCore(r, "DelObjective", 1);
    case 80:
    {
        r.Open();
        const CString objective = r.S();
        r.Next();
        const CString text = r.S();
        r.Next();
        const int32_t secondary = r.I();
        r.Close();
        if (r.Trace())
            r.Core("AddObjectiveID",
                   {A::Text(objective.GetText()), A::Text(text.GetText()), A::Int(secondary), A::Int(0)});
        return;
    }
    case 81: return StringsToCore(r, "UpdateObjectiveID", 2);
    case 82: return Walk(r, false);
    case 83: return Walk(r, true);
    case 84: return HexRadius(r, "OpenFog");
    case 85:
    {
        r.Open();
        r.S();
        r.Close();
        r.Trace();
        return;
    }
    case 86:
    {
        r.Open();
        const int32_t ms = r.I();
        r.Close();
        r.Trace();
        r.TakeSeparator();
        if (!r.quiet)
            Suspend(r, float(ms) / 1000.0f);
        return;
    }
    case 87: return WaitEvent(r);
    case 88:
    {
        r.Open();
        const CString unit = r.S();
        float v[3] = {0.0f, -1.0f, -1.0f};  // lock time, angle, height
        OptionalReals(r, v, 3);
        if (r.Trace())
            r.Core("SetCameraOnUnit", {A::Text(unit.GetText()), A::Float(v[0]), A::Float(v[2]), A::Float(v[1])});
        return;
    }
    case 89:
    {
        r.Open();
        const CString unit = r.S();
        float v[4] = {0.0f, -1.0f, -1.0f, -1.0f};
        OptionalReals(r, v, 4);
        if (r.Trace())
            r.Core("MoveCameraOnUnit",
                   {A::Text(unit.GetText()), A::Float(v[0]), A::Float(v[1]), A::Float(v[2]), A::Float(v[3])});
        return;
    }
    case 90:
    {
        r.Open();
        const CString attacker = r.S();
        r.Next();
        const CString target = r.S();
        int32_t hex = -1;
        if (r.More())
        {
            hex = r.I();
            r.Close();
        }
        if (r.Trace())
            r.Core("UnitAttack", {A::Text(attacker.GetText()), A::Text(target.GetText()), A::Int(hex),
                                  A::Bool(false), A::Bool(false)});
        return;
    }
    case 91: return StringsToCore(r, "AddItem", 2);
    case 92: return StringsToCore(r, "PlayAnimation", 2);
    case 93:
    {
        r.Open();
        const CString unit = r.S();
        r.Next();
        const int32_t time = r.I();
        r.Next();
        const int32_t flag = r.I();
        r.Close();
        if (r.Trace())
            r.Core("FadeUnit", {A::Text(unit.GetText()), A::Int(time), A::Bool(flag != 0), A::Bool(true)});
        return;
    }
    case 94:
    {
        r.Open();
        const CString unit = r.S();
        r.Next();
        int32_t hex = -1;
        const int32_t t = r.Peek();
        if (t == NUMBER || t == MINUS)
            hex = r.I();
        else if (t == STRING || t == TOKEN_DOLLAR_WORD)
        {
            const MRVUNIT* target = UnitByName(scene, r.S().GetText(), false);
            hex = target ? target->hex : -1;
        }
        else
        {
            r.parser.GetToken();
            ThrowScriptError("wrong arg for RoatateUnit: '%s'", r.parser.GetTokenText());
        }
        r.Close();
        if (r.Trace())
            r.Core("RotateUnit", {A::Text(unit.GetText()), A::Int(hex)});
        return;
    }
    case 95:
    {
        r.Open();
        const CString profile = r.S();
        r.Next();
        const int32_t hex = r.I();
        r.Next();
        const CString item = r.S();
        r.Close();
        if (r.Trace())
            scene.AddContainer(profile.GetText(), hex, item.GetText());
        return;
    }
    case 96: return StringsToCore(r, "RemoveItem", 2);
    case 97: return HexAndString(r, "AddObjectItem");
    case 98: return HexAndString(r, "RemoveObjectItem");
    case 99:
    {
        r.Open();
        const CString name = r.S();
        r.Next();
        const int32_t hex = r.I();
        r.Close();
        if (r.Trace())
            scene.MoveUnitIntoObject(name.GetText(), hex);
        return;
    }
    case 100:
        r.Open();
        r.Close();
        if (r.Trace())
            r.Core("CameraShake", {A::Float(0.125f), A::Float(0.25f), A::Float(0.125f), A::Float(1.0f)});
        return;
    case 101:
        r.Open();
        r.Close();
        if (r.Trace())
            r.Core("StopActiveUnit");
        return;
    case 102:
    {
        r.Open();
        const CString quest = r.S();
        r.Next();
        const int32_t count = r.I();
        CString end;
        if (r.More())
        {
            end = r.S();
            r.Close();
        }
        if (r.Trace())
            scene.SetQuestCycle(quest.GetText(), end.GetText(), count);
        return;
    }
    case 103:
    {
        r.Open();
        const CString unit = r.S();
        r.Next();
        const int32_t hp = r.I();
        r.Close();
        if (r.Trace())
            r.Core("SetPartyHP", {A::Text(unit.GetText()), A::Int(hp)});
        return;
    }
    case 104:
        r.Open();
        r.Close();
        if (r.Trace())
            r.Core("ReleaseCamera");
        return;
    case 105:
        r.Open();
        r.I();
        r.Close();
        if (r.Trace())
            GetQuestCore().SetGameMode(MRV_GAME_MODE_TOWN_UNITS);
        return;
    case 106: return HexAndString(r, "ShopAddItem");
    case 107: return HexOnly(r, "TownLock", {A::Bool(true)});
    case 108: return HexOnly(r, "TownLock", {A::Bool(false)});
    case 109: return HexAndString(r, "TownName");
    case 110:
    {
        r.Open();
        const CString file = r.S();
        r.Close();
        if (r.Trace())
            r.Core("PlayVideo", {A::Int(MRV_GAME_MODE_VIDEO), A::Text((std::string("$(Video)\\") + file.GetText()).c_str()),
                                 A::Int(0), A::Int(0)});
        return;
    }
    case 111: return StringsToCore(r, "SetUnitSide", 2);
    case 112:
    {
        r.Open();
        const CString objective = r.S();
        r.Next();
        const int32_t flag = r.I();
        r.Close();
        if (r.Trace())
            r.Core("CompleteObjective", {A::Text(objective.GetText()), A::Int(flag), A::Bool(false)});
        return;
    }
    case 113:
    {
        r.Open();
        const int32_t flag = r.I();
        r.Close();
        if (r.Trace())
            r.Core("LockNextPlaySide", {A::Bool(flag != 0)});
        return;
    }
    case 114: return StringAndHex(r, "MoveToGarrison");
    case 115:
    {
        r.Open();
        const int32_t hex = r.I();
        r.Next();
        const int32_t level = r.I();
        r.Next();
        const CString type = r.S();
        r.Close();
        if (r.Trace())
            r.Core("ShopAddLevelItem", {A::Int(hex), A::Int(level), A::Text(type.GetText())});
        return;
    }
    case 116: return HexAndString(r, "AddShopItem");
    case 117:
    {
        r.Open();
        const CString side = r.S();
        r.Next();
        const int32_t hex = r.I();
        r.Next();
        const int32_t radius = r.I();
        r.Close();
        if (r.Trace())
            scene.LogicMap.SetTerraform(side.GetText(), hex, radius);
        return;
    }
    case 118: return HexRadius(r, "CloseFog");
    case 119:
        r.Open();
        r.S();
        r.Next();
        r.S();
        r.Next();
        r.I();
        r.Close();
        r.Trace();
        return;
    case 120:
    case 121:
    case 123:
    case 126:
        r.Open();
        r.S();
        r.Next();
        r.S();
        r.Close();
        r.Trace();
        return;
    case 122:
        r.Open();
        r.S();
        r.Next();
        r.I();
        r.Close();
        r.Trace();
        return;
    case 124:
    {
        r.Open();
        const CString leader = r.S();
        r.Next();
        const CString profile = r.S();
        r.Next();
        const int32_t level = r.I();
        r.Close();
        if (r.Trace())
            r.Core("AddUnit", {A::Text(leader.GetText()), A::Text(profile.GetText()), A::Int(level)});
        return;
    }
    case 125: return StringAndHex(r, "MoveToGuest");
    case 127:
    {
        r.Open();
        const CString profile = r.S();
        r.Next();
        const int32_t hex = r.I();
        r.Next();
        const int32_t price = r.I();
        r.Next();
        const int32_t level = r.I();
        r.Close();
        if (r.Trace())
            r.Core("AddUnitToMercenary", {A::Text(profile.GetText()), A::Int(hex), A::Int(price), A::Int(level)});
        return;
    }
    case 128:
    {
        r.Open();
        const CString zone = r.S();
        r.Next();
        const int32_t active = r.I();
        r.Close();
        if (r.Trace())
            scene.SetAIZoneActive(zone.GetText(), active != 0);
        return;
    }
    case 129:
    {
        r.Open();
        const CString race = r.S();
        r.Next();
        r.S();  // the side: read, not used
        r.Next();
        const int32_t add = r.I();
        r.Close();
        if (r.Trace())
            scene.ChangeAIZoneRace(race.GetText(), add != 0);
        return;
    }
    case 130:
    {
        r.Open();
        const CString side = r.S();
        r.Next();
        const CString resource = r.S();
        r.Next();
        const int32_t amount = r.I();
        r.Close();
        if (r.Trace())
            r.Core("AddResource", {A::Text(side.GetText()), A::Text(resource.GetText()), A::Int(amount)});
        return;
    }
    case 131:
        r.Open();
        r.Close();
        if (r.Trace())
            r.Core("KillSummon");
        return;
    case 132: return StringsToCore(r, "PlayHelpVideo", 1);
    case 133: return SetFlag(r, "UnitStory");
    case 134: return SetFlag(r, "UnitImmortal");
    case 135: return SetFlag(r, "UnitDontAttakSummon");
    case 136:
    case 137:
    {
        r.Open();
        const CString defender = r.S();
        CString arena;
        if (id == 137)
        {
            r.Next();
            arena = r.S();
        }
        r.Close();
        r.Trace();
        const MRVUNIT* active = MRVUNIT::FromId(GetQuestCore().GetActiveUnitId());
        if (!active)
            ThrowScriptError("%s : no active unit", id == 136 ? "ActiveStartBattle" : "ActiveStartBattleEx");
        StartBattle(r, active->unitId.GetText(), defender.GetText(), arena.GetText());
        return;
    }
    case 138: return IncCounter(r);
    case 139:
    {
        r.Open();
        const int32_t hex = r.I();
        r.Next();
        const CString nameId = r.S();
        r.Close();
        if (r.Trace())
            scene.SetUnicName(hex, nameId.GetText());
        return;
    }
    case 140:
    {
        r.Open();
        const int32_t hex = r.I();
        r.Next();
        const CString item = r.S();
        r.Close();
        if (r.Trace() && !r.Core("AddItemToUnitAt", {A::Int(hex), A::Text(item.GetText())}))
            LogTrace("[DBG] AddItemToUnitAt failed");
        return;
    }
    case 141:
    case 142:
    {
        const float time = LiteralTime(r, FadeTime(id == 141));
        r.Trace();
        r.Core("ScreenFade", {A::Bool(id == 141), A::Float(time)});
        Suspend(r, time);
        return;
    }
    case 143:
    case 144:
        r.Trace();
        GetQuestCore().SetSaveBlocked(id == 143);
        return;
    case 145:
    case 146: return AddEffect(r, id == 146);
    default: return;
    }
}

// ---------------------------------------------------------------------------
// Scene operations of the commands

void GMMRV_ARENA_SCENE::MapComplete(const char* status)
{
    QuestCore& core = GetQuestCore();
    const bool victory = status && strcasecmp(status, "victory") == 0;
    if (core.IsNetworkGame())
    {
        if (!core.IsLocalTurn())
            return;
        core.Call("Net_SendMapComplete", {A::Text(victory ? CurrentSide.GetText() : (status ? status : ""))});
    }
    core.SetMissionVictory(victory);
    core.SetGameMode(MRV_GAME_MODE_MAP_COMPLETE);
}

bool GMMRV_ARENA_SCENE::SetUnicName(int32_t hex, const char* nameId)
{
    ZPHexmap* map = GetHexmap();
    if (!map || hex < 0 || uint32_t(hex) >= map->GetCellCount())
        return false;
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
    object->caption = g_translate ? TranslateText(nameId, "<unicname_id not found>") : (nameId ? nameId : "");
    return true;
}
