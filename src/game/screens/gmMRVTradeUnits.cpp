// The unit trade screen ("TradeUnits").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_TRADE_UNITS_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_TRADE_UNITS_INTERFACE s_tradeUnitsScreen;
GMMRV_SCREEN_REGISTRATION s_tradeUnitsScreenName(s_tradeUnitsScreen, "TradeUnits");

} // namespace
