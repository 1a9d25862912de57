// The item tooltip screen ("ItemInfo").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_ITEM_INFO_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_ITEM_INFO_INTERFACE s_itemInfoScreen;
GMMRV_SCREEN_REGISTRATION s_itemInfoScreenName(s_itemInfoScreen, "ItemInfo");

} // namespace
