// The taking a veteran unit back screen ("FetchVeteranInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_FETCH_VETERAN_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_FETCH_VETERAN_INTERFACE s_fetchVeteranInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_fetchVeteranInterfaceScreenName(s_fetchVeteranInterfaceScreen, "FetchVeteranInterface");

} // namespace
