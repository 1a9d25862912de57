// The before a battle screen ("StartBattleInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_START_BATTLE_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_START_BATTLE_INTERFACE s_startBattleInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_startBattleInterfaceScreenName(s_startBattleInterfaceScreen, "StartBattleInterface");

} // namespace
