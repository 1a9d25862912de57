#pragma once
// The network game's settings, registered by name at start-up and then
// overridden by the settings files.

#include <cstdint>

extern int32_t InvisibleReplayBattles;
extern float NetworkTimerWarnBgn;
extern float NetworkTimerWarnEnd;
extern float NetworkStartDelay;
extern float NetworkCountdownPeriod;
extern float NetworkCommCheckTimeout;
extern float NetworkStartTimeout;
extern int32_t NetworkChatHistorySize;
extern int32_t WaitPlayersTime;
extern int32_t MinNumberPlayers;

// Game message ids whose names the registry holds.
constexpr uint32_t GMMRV_NM_MISSION_CLN_ARENA_OUT = 9991;
constexpr uint32_t GMMRV_NM_MISSION_CLN_ARENA_STARTED = 9992;
constexpr uint32_t GMMRV_NM_TURN_TIMER_SYNC = 9995;
constexpr uint32_t GMMRV_NM_MISSION_CLN_STARTED = 9996;
constexpr uint32_t GMMRV_NM_MISSION_START = 9997;
constexpr uint32_t GMMRV_NM_COMM_CHECK_ACK = 9998;
constexpr uint32_t GMMRV_NM_COMM_CHECK_REQ = 9999;
constexpr uint32_t GMMRV_NM_MISSION_ARENA_IN = 10005;
constexpr uint32_t GMMRV_NM_ARENA_NEXT_UNIT = 10010;
constexpr uint32_t GMMRV_NM_OBJECTS_SYNC = 10012;
constexpr uint32_t GMMRV_NM_TERRAIN_SYNC = 10013;
constexpr uint32_t GMMRV_NM_MISSION_START_TURN = 10014;
constexpr uint32_t GMMRV_NM_MISSION_NEXT_TURN = 10015;
constexpr uint32_t GMMRV_NM_MAKE_UNIT = 10016;
constexpr uint32_t GMMRV_NM_MAKE_MAPOBJECT = 10017;
constexpr uint32_t GMMRV_NM_MAP_COMPLETE = 10018;

// Name and printed value of each network setting, in registration order.
struct NetSettingView
{
    const char* name;
    int32_t* integer;
    float* number;
};
const NetSettingView* GetNetSettings(uint32_t& count);
