// The skill tooltip screen ("SkillInfo").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SKILL_INFO_INTERFACE final : public GMMRV_INTERFACE
{
public:
    // Initialised after every other screen.
    int32_t GetOrder() override { return 1; }
};

GMMRV_SKILL_INFO_INTERFACE s_skillInfoScreen;
GMMRV_SCREEN_REGISTRATION s_skillInfoScreenName(s_skillInfoScreen, "SkillInfo");

} // namespace
