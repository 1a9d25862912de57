// The world-map HUD screen ("WorldMapInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_WORLD_MAP_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_WORLD_MAP_INTERFACE s_worldMapInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_worldMapInterfaceScreenName(s_worldMapInterfaceScreen, "WorldMapInterface");

} // namespace
