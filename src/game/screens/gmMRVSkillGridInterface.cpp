// The leader skill grid screen ("SkillGridInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SKILL_GRID_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_SKILL_GRID_INTERFACE s_skillGridInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_skillGridInterfaceScreenName(s_skillGridInterfaceScreen, "SkillGridInterface");

} // namespace
