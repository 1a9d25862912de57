// The quest journal screen ("Journal").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_JOURNAL_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_JOURNAL_INTERFACE s_journalScreen;
GMMRV_SCREEN_REGISTRATION s_journalScreenName(s_journalScreen, "Journal");

} // namespace
