// The start-battle screen ("StartBattleInterface"): the two sides before a
// battle, their parties, the fight and retreat buttons and the camera's
// approach to both leaders.

#include "game/screens/gmMRVStartBattle.h"

#include "game/core/gmMRVCore.h"
#include "game/scene/gmMRVArenaScene.h"
#include "game/scene/gmMRVTown.h"
#include "game/screens/gmMRVScreenHelpers.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "game/units/gmMRVPlaySide.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "gui/zp_wndfield.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "kernel/zp_translate.h"
#include "scene/zp_camera_controller.h"
#include "script/zp_global_variables.h"

#include <cmath>
#include <cstdio>

namespace ScreenSettings {
float StartBattleCameraHeight = 10.0f;
float StartBattleCameraTime = 0.5f;

ZP_SETTING(StartBattleCameraHeight);
ZP_SETTING(StartBattleCameraTime);
} // namespace ScreenSettings

namespace {

constexpr const char* kStartBattleLayout = "system\\MRVStartBattleInterface.rs";
constexpr const char* kCameraMoveName = "<start battle>";
constexpr int32_t kFightButton = 4000;
constexpr int32_t kRetreatButton = 4001;
constexpr int32_t kSideBase[2] = {5000, 6000};
constexpr int32_t kPauseFirst = 34264502;
constexpr int32_t kPauseLast = 34264504;
constexpr int32_t kGridEvent = 10300;
constexpr int32_t kGridDropQuery = 10336;
constexpr int32_t kDropKindDropped = 8;
constexpr int32_t kDropKindDragEnded = 14;
constexpr uint32_t kTopStateNotDone = 0x10000;
constexpr int32_t kUnlimitedMovement = 10000;
constexpr float kTwoPi = 6.28318530718f;

GMMRV_START_BATTLE_INTERFACE s_startBattleInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_startBattleInterfaceScreenName(s_startBattleInterfaceScreen, "StartBattleInterface");

void SetWindowText(const ZPUID& window, const char* text)
{
    if (!window.IsNull() && g_gui)
        g_gui->SetText(&window, text ? text : "");
}

} // namespace

using namespace ScreenSettings;

GMMRV_START_BATTLE_INTERFACE::~GMMRV_START_BATTLE_INTERFACE() = default;

float GMMRV_START_BATTLE_INTERFACE::CameraHeightFactor(float distance, float cellStep)
{
    if (cellStep <= 0.0f)
        return 1.0f;
    const float factor = ((distance - cellStep) * 0.5f) / ((cellStep + cellStep) - cellStep) + 1.0f;
    return factor < 1.0f ? 1.0f : factor;
}

float GMMRV_START_BATTLE_INTERFACE::WrapYaw(float yaw)
{
    if (yaw < 0.0f)
        return std::fmod(yaw, kTwoPi) + kTwoPi;
    if (yaw > kTwoPi)
        return std::fmod(yaw, kTwoPi);
    return yaw;
}

int32_t GMMRV_START_BATTLE_INTERFACE::MovementLeft(MRVUNIT& unit)
{
    if (unit.actionStates.GetCount() > 0 && (unit.GetStateFlags() & kTopStateNotDone) != 0)
        return kUnlimitedMovement;
    unit.UpdateStats();
    const int32_t left = unit.stats.GetMovWM() - unit.movesSpent[0];
    return left < 0 ? 0 : left;
}

void GMMRV_START_BATTLE_INTERFACE::BindWindows()
{
    fightButton = ZPUID();
    retreatButton = ZPUID();
    for (Side& side : sides)
        side = Side();
    if (!g_gui)
        return;
    for (const ZPUID& window : windows)
    {
        const int32_t id = g_gui->GetWindowId(&window);
        if (id == kFightButton)
            fightButton = window;
        else if (id == kRetreatButton)
            retreatButton = window;
        for (int32_t s = 0; s < 2; ++s)
        {
            Side& side = sides[s];
            switch (id - kSideBase[s])
            {
            case 0: side.grids.InitPartyGrid(window); break;
            case 1: side.grids.InitReserveGrid(window); break;
            case 2: side.name = window; break;
            case 3: side.portrait = window; break;
            case 4: side.level = window; break;
            case 5: side.leadership = window; break;
            case 6: side.movement = window; break;
            case 7: side.sign = window; break;
            default: break;
            }
        }
    }
    sides[0].grids.mirror = false;
    sides[1].grids.mirror = true;
}

bool GMMRV_START_BATTLE_INTERFACE::Open()
{
    Close();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core)
        return false;
    // Without a GUI (a tool's headless core) the screen runs without windows.
    if (g_gui && !g_gui->LoadLayout(&windows, kStartBattleLayout, ScreenWindowCallback(*this), nullptr, 0))
    {
        DestroyWindows(windows);
        return false;
    }
    isOpen = true;
    fightChosen = false;
    cameraMoved = false;
    approachTime = FLT_MAX;
    core->SetCursor(0);
    BindWindows();
    core->Screens().LockCameraControl();
    FillFromBattle();
    const BattleInfo& battle = core->Battle().battle;
    neutralsBoxDue = false;
    if (!battle.neutralsSide.IsEmpty() && core->networkGame &&
        (!core->IsLocalUnit(battle.attacker) || !core->IsLocalUnit(battle.defender)))
        if (const MRV_PLAYSIDE* side = core->GetPlaysideByRaceName(battle.neutralsSide.GetText()))
            neutralsBoxDue = side->playerType == 1;
    return true;
}

void GMMRV_START_BATTLE_INTERFACE::FillFromBattle()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    const BattleInfo& battle = core->Battle().battle;
    sides[0].leader = battle.attacker;
    sides[1].leader = battle.defender;
    battleHex = battle.node;
    for (Side& side : sides)
    {
        const MRV_PLAYSIDE* playside =
            side.leader ? core->GetPlaysideByRaceName(side.leader->side.GetText()) : nullptr;
        side.local = playside && core->IsControlledSide(playside, false);
    }
    if (!sides[0].leader || !sides[1].leader)
    {
        RefreshSide(0);
        RefreshSide(1);
        RefreshButtons();
        return;
    }
    if (!battle.flags[BATTLE_FLAG_SCRIPTED])
        StartCameraApproach();
    RefreshSide(0);
    RefreshSide(1);
    RefreshButtons();
}

void GMMRV_START_BATTLE_INTERFACE::RefreshSide(int32_t index)
{
    if (index < 0 || index > 1 || !g_gui)
        return;
    Side& side = sides[index];
    MRVUNIT* leader = side.leader;
    if (!leader)
    {
        side.grids.Clear();
        if (!side.sign.IsNull())
            g_gui->ShowWindow(&side.sign, kHideWindow);
        if (!side.portrait.IsNull())
            g_gui->SendMessage(&side.portrait, kWindowPicture, 0, 0);
        SetWindowText(side.level, "");
        SetWindowText(side.leadership, "");
        SetWindowText(side.movement, "");
        return;
    }
    side.grids.LoadFromUnit(leader);
    side.grids.SetLocked(!side.local);
    GMMRVCORE* core = GMMRVCORE::Get();
    const bool garrison = index == 1 && core && core->Battle().battle.flags[BATTLE_FLAG_GARRISON] &&
                          core->Battle().battle.defender == leader;
    CString name = leader->name;
    if (garrison)
    {
        const GMMRVActionClass* object = core->worldScene.FindMapObjectAtHex(battleHex);
        if (object && object->GetKind() == MRV_ACTION_KIND_TOWN)
        {
            const MRVTOWN* town = static_cast<const MRVTOWN*>(object);
            name = town->name.IsEmpty() ? CString(TranslateText(town->profileName.GetText(),
                                                                town->profileName.GetText()))
                                        : town->name;
        }
    }
    if (!side.sign.IsNull())
        g_gui->ShowWindow(&side.sign, garrison ? kHideWindow : kShowWindow);
    SetWindowText(side.name, name.GetText());
    if (!side.portrait.IsNull())
        g_gui->SendMessage(&side.portrait, kWindowPicture,
                           reinterpret_cast<intptr_t>(leader->desc ? leader->desc->icon.GetText() : ""), 0);
    char text[64];
    std::snprintf(text, sizeof text, "%d", int(leader->level));
    SetWindowText(side.level, text);
    std::snprintf(text, sizeof text, "%d\\%d", int(leader->GetPartyLeadershipCost()), int(leader->GetLeadership()));
    SetWindowText(side.leadership, text);
    const int32_t left = MovementLeft(*leader);
    std::snprintf(text, sizeof text, "%d\\%d", int(left), int(leader->stats.GetMovWM()));
    SetWindowText(side.movement, text);
}

void GMMRV_START_BATTLE_INTERFACE::RefreshButtons()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!core || !g_gui)
        return;
    if (!retreatButton.IsNull())
        g_gui->EnableWindow(&retreatButton, core->Battle().CanRetreatFromBattle() ? 1 : 0);
    const bool fight = core->Battle().IsLocalPlayerInBattle() && !fightChosen;
    if (!fightButton.IsNull())
    {
        g_gui->EnableWindow(&fightButton, fight ? 1 : 0);
        SetWindowText(fightButton, fight ? TranslateText("str_fight", "Fight")
                                         : TranslateText("str_wait_rival", "Waiting for the rival"));
    }
}

void GMMRV_START_BATTLE_INTERFACE::StartCameraApproach()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    ZPHexmap* map = core ? core->worldScene.GetHexmap() : nullptr;
    MRVUNIT* a = sides[0].leader;
    MRVUNIT* b = sides[1].leader;
    if (!map || !a || !b)
        return;
    const float w = map->hexSize * 0.8660254f * 2.0f;
    const uint32_t count = map->graph.grid.cellCount;
    auto cellOf = [&](const MRVUNIT& unit) {
        const uint32_t cell = map->GetCellAtPoint(Vector3(unit.position[0], unit.position[1], unit.position[2]));
        return cell < count ? cell : uint32_t(battleHex);
    };
    const uint32_t cellA = cellOf(*a);
    uint32_t cellB = cellOf(*b);
    if (core->worldScene.FindMapObjectAtHex(battleHex) && battleHex >= 0)
        cellB = uint32_t(battleHex);
    Vector3 pa;
    Vector3 pb;
    if (!map->GetCellCenter(cellA, pa) || !map->GetCellCenter(cellB, pb))
        return;
    const Vector3 target((pa.x + pb.x) * 0.5f, (pa.y + pb.y) * 0.5f, (pa.z + pb.z) * 0.5f);
    const float yaw = WrapYaw(std::atan2(-(pb.z - pa.z), pb.x - pa.x));
    const float dx = pb.x - pa.x;
    const float dy = pb.y - pa.y;
    const float dz = pb.z - pa.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float distance = CameraHeightFactor(d, w) * StartBattleCameraHeight;
    if (CameraController* camera = core->World().GetMapCamera())
        camera->QueueMoveTo(kCameraMoveName, &target, StartBattleCameraTime, kCameraMoveName, distance, yaw);
    // Each leader turns to face the other.
    a->TurnTowards(pb, 1000.0f, 1.0f);
    b->TurnTowards(pa, 1000.0f, 1.0f);
    cameraMoved = true;
    approachTime = 0.0f;
}

void GMMRV_START_BATTLE_INTERFACE::QueueCameraReturn()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    CameraController* camera = core ? core->World().GetMapCamera() : nullptr;
    if (!camera)
        return;
    const Vector3 target = camera->target;
    camera->QueueMove("", &target, StartBattleCameraTime, 0.0f, camera->distance, WrapYaw(camera->angles.y));
}

void GMMRV_START_BATTLE_INTERFACE::Close()
{
    if (!isOpen)
        return;
    isOpen = false;
    neutralsBoxDue = false;
    DestroyWindows(windows);
    for (Side& side : sides)
        side = Side();
    fightButton = ZPUID();
    retreatButton = ZPUID();
    GMMRVCORE* core = GMMRVCORE::Get();
    if (core)
        core->Screens().UnlockCameraControl();
    if (cameraMoved)
    {
        cameraMoved = false;
        QueueCameraReturn();
    }
    approachTime = FLT_MAX;
    if (core)
        core->Screens().CloseInterface("NeutralsControlInterface");
}

void GMMRV_START_BATTLE_INTERFACE::Update()
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core)
        return;
    if (neutralsBoxDue)
    {
        neutralsBoxDue = false;
        core->ShowInterface("NeutralsControlInterface", false);
    }
    if (approachTime <= StartBattleCameraTime)
    {
        approachTime += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
        if (approachTime > StartBattleCameraTime)
        {
            MRVUNIT* a = sides[0].leader;
            MRVUNIT* b = sides[1].leader;
            if (a && b && !a->hidden && !b->hidden)
            {
                a->PlayAnimation("Attack", 1, 1.0f);
                b->PlayAnimation("Attack", 1, 1.0f);
            }
        }
    }
}

void GMMRV_START_BATTLE_INTERFACE::DropUnit(int32_t index, const ZPUID& unitId, const PartySlot& slot)
{
    Side& side = sides[index];
    MRVUNIT* leader = side.leader;
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!leader || !core)
        return;
    MRVPARTYSLOTS copy = side.grids.party;
    int32_t target = PartyGrids::IsSlotAvailable(slot.column, slot.row, copy) ? slot.column + 2 * slot.row : -1;
    if (slot.row > 3 && target == -1)
        target = copy.FindFreeReserveSlot();
    if (!MRVUNIT::FromId(unitId) || !copy.MoveToSlot(target, unitId))
        return;
    CString reason;
    if (MRVPARTYSLOTS::ValidateUnitParty(copy, leader, reason))
    {
        MRVPARTYSLOTS::ApplyToUnit(copy, leader, nullptr);
        core->Net_MarkObjectChanged(leader->id);
        for (const ZPUID& member : copy.slots)
            if (!member.IsNull())
                core->Net_MarkObjectChanged(member);
        core->Sound().PlayGEISSound(13, 1.0f);
    }
    else
        core->Screens().ShowMessageBoxById("Msg_HLWarning", reason.GetText(), 1, 0);
    RefreshSide(index);
}

int32_t GMMRV_START_BATTLE_INTERFACE::OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value)
{
    GMMRVCORE* core = GMMRVCORE::Get();
    if (!isOpen || !core || !g_gui)
        return 0;
    if (code == kWindowClicked && control >= kPauseFirst && control <= kPauseLast)
        core->Net_RequestPause();
    if (code == kWindowClicked && control == kFightButton)
    {
        core->Battle().WriteBattleSave();
        fightChosen = true;
        RefreshButtons();
        // Alone, the battle has started (the arena and its screen are up).
        if (!core->networkGame)
            core->Screens().CloseInterface("StartBattleInterface");
        return 0;
    }
    if (code == kWindowClicked && control == kRetreatButton)
    {
        core->Battle().RetreatFromBattle();
        core->Screens().CloseInterface("StartBattleInterface");
        return 0;
    }
    if (code == kGridEvent && value)
    {
        const auto& event = *reinterpret_cast<const WindowsFieldEvent*>(value);
        if (event.kind != kDropKindDropped && event.kind != kDropKindDragEnded)
            return 0;
        int32_t index = -1;
        if (sides[0].grids.FindGridOfWindow(window) != 0 || sides[0].grids.FindGridOfWindow(event.window) != 0)
            index = 0;
        else if (sides[1].grids.FindGridOfWindow(window) != 0 || sides[1].grids.FindGridOfWindow(event.window) != 0)
            index = 1;
        if (index < 0 || !sides[index].local)
            return 0;
        POINT cursor{0, 0};
        g_gui->GetCursorPos(&cursor);
        PartySlot slot;
        if (sides[index].grids.SlotUnderPoint(cursor, slot))
            DropUnit(index, event.uid, slot);
        return 0;
    }
    if (code == kGridDropQuery)
    {
        sides[0].grids.OnNotify(window, code, control, value);
        sides[1].grids.OnNotify(window, code, control, value);
    }
    return 0;
}

int32_t GMMRV_START_BATTLE_INTERFACE::OnMessage(MESSAGE& message)
{
    if (!isOpen)
        return 0;
    if (message.PeekType() == 'l')
    {
        message.GetLong();
        RefreshButtons();
        if (message.PeekType() == 'b')
        {
            message.GetBool();
            RefreshSide(0);
            RefreshSide(1);
        }
    }
    return 0;
}
