#include "objects/effects/zp_go_event.h"

#include "geometry/zp_go_fields.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_message.h"
#include "objects/effects/zp_effect_game.h"
#include "script/zp_parser.h"

#include <cstring>

ZP_GO_REGISTER_CLASS(ZPGoEvent, "ZPGoEvent");

namespace {

constexpr uint32_t kEventHidden = 1u << 24;

enum : int32_t
{
    kKeyEventName = 125,
    kKeyEventParam0 = 126,
    kKeyEventParam1 = 127,
};

bool TargetIsLive(const ZPUID& target)
{
    return !target.IsNull() && g_kernel && g_kernel->IsObjectValid(target);
}

// Sends the packed message to the target when it is a live receiver, else
// to the game core.
template <class... A>
void Deliver(EffectGame& game, const ZPUID& target, const char* eventName, const ZPUID& sender,
             const char* signature, const A&... args)
{
    auto pack = PackMessage(signature, args...);
    if (TargetIsLive(target) && game.SendToTarget(target, eventName, &sender, pack.Args()))
        return;
    game.SendToCore(eventName, pack.Args());
}

} // namespace

ZPGoEvent::ZPGoEvent(ZP_GEOMETRY* /*owner*/)
{
    uid.kind = EVENT_OBJECT_KIND;
}

const char* ZPGoEvent::GetEditorScrollName(int32_t index)
{
    // The common and attribute pages and the event's own, in place of the link page.
    return index == 2 ? "system\\tools\\scrollevent.rs" : GoEditorScrollName(index, {});
}

bool ZPGoEvent::Fire()
{
    if (!armed || (dwflags & kEventHidden))
        return false;
    armed = false;
    EffectGame* game = GetEffectGame();
    if (!game)
        return false;
    const char* name = eventName.GetText();
    if (std::strcmp(name, "cam_shake") == 0)
        Deliver(*game, target, name, uid, "ss", firstParameter.GetText(), secondParameter.GetText());
    else if (std::strcmp(name, "grasswave") == 0)
    {
        const Vector3 at = worldMatrix.GetRow(3);
        Deliver(*game, target, name, uid, "vs", at, firstParameter.GetText());
    }
    else
        Deliver(*game, target, name, uid, "n", uid);
    return true;
}

bool ZPGoEvent::SetEditorText(int32_t control, const char* text)
{
    const char* value = text ? text : "";
    switch (control)
    {
    case 1000: eventName = value; return true;
    case 1001: firstParameter = value; return true;
    case 1002: secondParameter = value; return true;
    default: return false;
    }
}

bool ZPGoEvent::OnEditorEvent(int32_t /*message*/, int32_t /*control*/, int32_t /*a*/, int32_t /*b*/)
{
    // Text changes carry their text through the panel, which this program
    // does not have yet; SetEditorText takes them.
    return false;
}

GoFieldTable ZPGoEvent::Fields()
{
    using E = ZPGoEvent;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&E::eventName>(kKeyEventName, "eventname").Unregistered(),
        GoMemberField<&E::firstParameter>(kKeyEventParam0, "param0").Unregistered(),
        GoMemberField<&E::secondParameter>(kKeyEventParam1, "param1").Unregistered(),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoEvent::ReadEventKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoEvent::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                               ZPSceneReader* reader)
{
    return ReadBlock(newUid, parser, links, reader, false, &ZPGoEvent::ReadEventKey);
}

bool ZPGoEvent::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoEvent\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
