// The map-object tooltip screen ("MapObjectInfo").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_MAP_OBJECT_INFO_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_MAP_OBJECT_INFO_INTERFACE s_mapObjectInfoScreen;
GMMRV_SCREEN_REGISTRATION s_mapObjectInfoScreenName(s_mapObjectInfoScreen, "MapObjectInfo");

} // namespace
