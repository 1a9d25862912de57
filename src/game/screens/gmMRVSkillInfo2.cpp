// The second skill tooltip screen ("SkillInfo2").

#include "game/screens/gmMRVSkillInfo.h"

#include "game/units/gmMRVUnit.h"
#include "kernel/zp_message.h"

namespace {

// Shows the granted skill's panel through the shared Build, at the left and top edge the message
// gives. It passes false for a further panel, so tooltips stop at two.
GMMRV_SKILL_INFO2_INTERFACE s_skillInfo2Screen;
GMMRV_SCREEN_REGISTRATION s_skillInfo2ScreenName(s_skillInfo2Screen, "SkillInfo2");

// Four 32-bit edges, 16 bytes in all, which is the size GetRecord16 reads; a different layout
// would break that.
struct EdgeRecord
{
    int32_t left, top, right, bottom;
};

} // namespace

int32_t GMMRV_SKILL_INFO2_INTERFACE::OnMessage(MESSAGE& message)
{
    const MRVSKILL* skill = nullptr;
    const MRVUNIT* unit = nullptr;
    EdgeRecord at{0, 0, 0, 0};
    if (message.PeekType() == 'p')
        skill = static_cast<const MRVSKILL*>(message.GetPointer());
    if (message.PeekType() == 'n')
    {
        ZPUID id;
        message.GetUid(id);
        unit = id.IsNull() ? nullptr : MRVUNIT::FromId(id);
    }
    if (message.PeekType() == 'r')
        message.GetRecord16(at);
    Build(skill, unit, POINT{at.left, at.top}, false);
    return 0;
}
