// The campaign selection screen ("SelectCompany").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SELECT_COMPANY_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_SELECT_COMPANY_INTERFACE s_selectCompanyScreen;
GMMRV_SCREEN_REGISTRATION s_selectCompanyScreenName(s_selectCompanyScreen, "SelectCompany");

} // namespace
