// The found-item box screen ("GetItemInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_GET_ITEM_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_GET_ITEM_INTERFACE s_getItemInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_getItemInterfaceScreenName(s_getItemInterfaceScreen, "GetItemInterface");

} // namespace
