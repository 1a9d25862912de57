// The shop screen ("Shop2Interface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SHOP2_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_SHOP2_INTERFACE s_shop2InterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_shop2InterfaceScreenName(s_shop2InterfaceScreen, "Shop2Interface");

} // namespace
