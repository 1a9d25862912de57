// The item trade screen ("TradeItems").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_TRADE_ITEMS_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_TRADE_ITEMS_INTERFACE s_tradeItemsScreen;
GMMRV_SCREEN_REGISTRATION s_tradeItemsScreenName(s_tradeItemsScreen, "TradeItems");

} // namespace
