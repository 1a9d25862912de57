#include "objects/effects/zp_go_event.h"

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

const char* const kEventScrollNames[3] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                                          "system\\tools\\scrollevent.rs"};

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
    return index >= 0 && index < 3 ? kEventScrollNames[index] : nullptr;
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

bool ZPGoEvent::ReadEventKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPGoEvent&>(object);
    switch (token)
    {
    case kKeyEventName: self.eventName = parser.GetString(); return true;
    case kKeyEventParam0: self.firstParameter = parser.GetString(); return true;
    case kKeyEventParam1: self.secondParameter = parser.GetString(); return true;
    default: return false;
    }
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
    WriteLine(buffer, length, "\tgoclass \"ZPGoEvent\" \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    Vector3 p, r;
    GetPosition(p);
    GetRotation(r);
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(p.x), double(p.y), double(p.z), double(r.x),
              double(r.y), double(r.z));
    WriteLine(buffer, length, "\teventname \"%s\"", eventName.GetText());
    WriteLine(buffer, length, "\tparam0 \"%s\"", firstParameter.GetText());
    WriteLine(buffer, length, "\tparam1 \"%s\"", secondParameter.GetText());
    WriteAttributeLines(buffer, length);
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
