// The network settings and the game message names, in their start-up order.

#include "net/zp_net_settings.h"

#include "net/zp_net_message.h"
#include "script/zp_global_variables.h"

int32_t InvisibleReplayBattles = 0;
float NetworkTimerWarnBgn = 15.0f;
float NetworkTimerWarnEnd = 10.0f;
float NetworkStartDelay = 10.0f;
float NetworkCountdownPeriod = 2.0f;
float NetworkCommCheckTimeout = 21.0f;
float NetworkStartTimeout = 25.0f;
int32_t NetworkChatHistorySize = 256;
int32_t WaitPlayersTime = 60;
int32_t MinNumberPlayers = 2;

namespace {

ZP_SETTING(InvisibleReplayBattles);
ZP_SETTING(NetworkTimerWarnBgn);
ZP_SETTING(NetworkTimerWarnEnd);
ZP_SETTING(NetworkStartDelay);
ZP_SETTING(NetworkCountdownPeriod);
ZP_SETTING(NetworkCommCheckTimeout);
ZP_SETTING(NetworkStartTimeout);
ZP_SETTING(NetworkChatHistorySize);

const NetMessageNameRegistrar s_gameNames[] = {
    {GMMRV_NM_COMM_CHECK_REQ, "GMMRV_NM_COMM_CHECK_REQ"},
    {GMMRV_NM_COMM_CHECK_ACK, "GMMRV_NM_COMM_CHECK_ACK"},
    {GMMRV_NM_MISSION_START, "GMMRV_NM_MISSION_START"},
    {GMMRV_NM_MISSION_CLN_STARTED, "GMMRV_NM_MISSION_CLN_STARTED"},
    {GMMRV_NM_TURN_TIMER_SYNC, "GMMRV_NM_TURN_TIMER_SYNC"},
    {GMMRV_NM_OBJECTS_SYNC, "GMMRV_NM_OBJECTS_SYNC"},
    {GMMRV_NM_TERRAIN_SYNC, "GMMRV_NM_TERRAIN_SYNC"},
    {GMMRV_NM_MAKE_UNIT, "GMMRV_NM_MAKE_UNIT"},
    {GMMRV_NM_ARENA_NEXT_UNIT, "GMMRV_NM_ARENA_NEXT_UNIT"},
    {GMMRV_NM_MISSION_START_TURN, "GMMRV_NM_MISSION_START_TURN"},
    {GMMRV_NM_MISSION_NEXT_TURN, "GMMRV_NM_MISSION_NEXT_TURN"},
    {GMMRV_NM_MISSION_ARENA_IN, "GMMRV_NM_MISSION_ARENA_IN"},
    {GMMRV_NM_MISSION_CLN_ARENA_STARTED, "GMMRV_NM_MISSION_CLN_ARENA_STARTED"},
    {GMMRV_NM_MISSION_CLN_ARENA_OUT, "GMMRV_NM_MISSION_CLN_ARENA_OUT"},
    {GMMRV_NM_MAKE_MAPOBJECT, "GMMRV_NM_MAKE_MAPOBJECT"},
    {GMMRV_NM_MAP_COMPLETE, "GMMRV_NM_MAP_COMPLETE"},
};

ZP_SETTING(WaitPlayersTime);
ZP_SETTING(MinNumberPlayers);

const NetMessageNameRegistrar s_unitCommandName(11000, "GMMRV_NM_UNIT_CMD");

const NetSettingView s_views[] = {
    {"InvisibleReplayBattles", &InvisibleReplayBattles, nullptr},
    {"NetworkTimerWarnBgn", nullptr, &NetworkTimerWarnBgn},
    {"NetworkTimerWarnEnd", nullptr, &NetworkTimerWarnEnd},
    {"NetworkStartDelay", nullptr, &NetworkStartDelay},
    {"NetworkCountdownPeriod", nullptr, &NetworkCountdownPeriod},
    {"NetworkCommCheckTimeout", nullptr, &NetworkCommCheckTimeout},
    {"NetworkStartTimeout", nullptr, &NetworkStartTimeout},
    {"NetworkChatHistorySize", &NetworkChatHistorySize, nullptr},
    {"WaitPlayersTime", &WaitPlayersTime, nullptr},
    {"MinNumberPlayers", &MinNumberPlayers, nullptr},
};

} // namespace

const NetSettingView* GetNetSettings(uint32_t& count)
{
    count = uint32_t(sizeof s_views / sizeof s_views[0]);
    return s_views;
}
