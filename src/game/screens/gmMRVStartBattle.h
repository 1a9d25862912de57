#pragma once
// The start-battle screen ("StartBattleInterface"): the two leaders face to
// face with their parties before a battle, the fight and retreat buttons,
// the camera's approach to both leaders and its return; and the small box
// that hands the neutral side to a player of a network game
// ("NeutralsControlInterface").

#include "game/core/gmMRVInterface.h"
#include "game/screens/gmMRVPartyGrids.h"
#include "kernel/zp_array.h"
#include "kernel/zp_uid.h"

#include <cfloat>
#include <cstdint>

class MRVUNIT;

namespace ScreenSettings {
extern float StartBattleCameraHeight;
extern float StartBattleCameraTime;
} // namespace ScreenSettings

class GMMRV_START_BATTLE_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_START_BATTLE_INTERFACE() { windowList = &windows; }
    ~GMMRV_START_BATTLE_INTERFACE() override;

    bool Open() override;
    void Close() override;
    void Update() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;
    int32_t OnMessage(MESSAGE& message) override;

    void RefreshSide(int32_t side);
    void RefreshButtons();
    void StartCameraApproach();
    void QueueCameraReturn();
    // A unit dragged onto a slot of a side's grids (its party rules apply).
    void DropUnit(int32_t side, const ZPUID& unit, const PartySlot& slot);

    // --- The rules, free of windows ---
    // The camera distance factor for two leaders d apart on cells w apart.
    static float CameraHeightFactor(float distance, float cellStep);
    // An angle wrapped into 0..2 pi.
    static float WrapYaw(float yaw);
    // The "%d\%d" movement text's first value: the movement left, or 10000
    // for a unit whose top action state carries flag bit 16.
    static int32_t MovementLeft(MRVUNIT& unit);

    struct Side
    {
        MRVUNIT* leader = nullptr;
        bool local = false;
        PartyGrids grids;
        ZPUID portrait;
        ZPUID name;
        ZPUID level;
        ZPUID leadership;
        ZPUID movement;
        ZPUID sign;
    };
    Side sides[2];
    ZPUID fightButton;
    ZPUID retreatButton;
    int32_t battleHex = -1;
    bool fightChosen = false;
    bool neutralsBoxDue = false;
    bool cameraMoved = false;
    float approachTime = FLT_MAX;

private:
    void BindWindows();
    void FillFromBattle();

    CDynamicArray<ZPUID> windows;
};

class GMMRV_NEUTRALS_CONTROL_INTERFACE final : public GMMRV_INTERFACE
{
public:
    GMMRV_NEUTRALS_CONTROL_INTERFACE() { windowList = &windows; }
    ~GMMRV_NEUTRALS_CONTROL_INTERFACE() override;

    bool Open() override;
    void Close() override;
    int32_t OnGuiEvent(int32_t window, int32_t code, int32_t control, intptr_t value) override;

private:
    CDynamicArray<ZPUID> windows;
};
