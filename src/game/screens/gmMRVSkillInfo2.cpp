// The second skill tooltip screen ("SkillInfo2").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SKILL_INFO2_INTERFACE final : public GMMRV_INTERFACE
{
public:
    // Initialised after every other screen.
    int32_t GetOrder() override { return 1; }
};

GMMRV_SKILL_INFO2_INTERFACE s_skillInfo2Screen;
GMMRV_SCREEN_REGISTRATION s_skillInfo2ScreenName(s_skillInfo2Screen, "SkillInfo2");

} // namespace
