// The skill bar screen ("SkillInterface").

#include "game/core/gmMRVInterface.h"

namespace {

class GMMRV_SKILL_INTERFACE final : public GMMRV_INTERFACE
{
};

GMMRV_SKILL_INTERFACE s_skillInterfaceScreen;
GMMRV_SCREEN_REGISTRATION s_skillInterfaceScreenName(s_skillInterfaceScreen, "SkillInterface");

} // namespace
