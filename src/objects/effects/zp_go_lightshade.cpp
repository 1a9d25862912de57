#include "objects/effects/zp_go_lightshade.h"
#include "objects/effects/zp_effect_reading.h"

#include "Headers/igui.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cstdio>
#include <cstdlib>

ZP_GO_REGISTER_CLASS(ZPGoLightShade, "ZPGoLightShade");

namespace {

constexpr uint32_t kShadeLightKind = 4;
constexpr int32_t kShadeSamples = 20;

enum : int32_t
{
    kShadeKeyLifetime = 198,
    kShadeKeyLoop = 110,
};

// Panel messages: find a control by id, set a check box, a click, an edit.
constexpr uint32_t kShadeFindControl = 9402;
constexpr uint32_t kShadeSetCheck = 4002;
constexpr int32_t kShadeClicked = 2;
constexpr int32_t kShadeTextEdited = 15;

const char* const kShadeScrollNames[4] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                                          "system\\tools\\scrolllink.rs", "system\\tools\\scrolllightshade.rs"};

} // namespace

ZPGoLightShade::ZPGoLightShade(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    uid.kind = kKind;
    className = "ZPGoLightShade";
    // The tracks keep their one-sample tables until a block is read.
    tracks.Add("Shade", 1.0f);
    tracks.Add("GroupShade", 1.0f);
}

void ZPGoLightShade::Process()
{
    if (stopped)
        return;
    float t = 1.0f;
    if (lifetime > 0.0f)
    {
        if (time >= lifetime)
        {
            if (!loop)
                return;
            time = 0.0f;
        }
        t = time / lifetime;
    }
    // A lifetime of 0 or below has no run to go through: every step gives the
    // tracks' end values.
    const float group = tracks.Evaluate("GroupShade", t);
    const float shade = tracks.Evaluate("Shade", t);
    if (owner)
        owner->SetLightsIntensity(shade);
    for (uint32_t i = 0; i < children.GetCount(); ++i)
    {
        const ZPUID& child = children[i];
        if (child.kind != kShadeLightKind)
            continue;
        if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(child)))
            light->intensity = group;
    }
    if (lifetime > 0.0f)
        time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
}

void ZPGoLightShade::AddToScene()
{
    if (owner)
        owner->AddObjectToScene(this, 1);
}

void ZPGoLightShade::RemoveFromScene()
{
    if (owner)
        owner->RemoveObjectFromScene(this, 1);
}

const char* ZPGoLightShade::GetEditorScrollName(int32_t index)
{
    return index >= 0 && index < 4 ? kShadeScrollNames[index] : nullptr;
}

void ZPGoLightShade::Play()
{
    if (stopped)
    {
        stopped = false;
        time = 0.0f;
    }
}

void ZPGoLightShade::Pause()
{
    stopped = true;
}

void ZPGoLightShade::Stop()
{
    time = 0.0f;
}

void ZPGoLightShade::HidePlayback()
{
    stopped = true;
    if (owner)
        owner->SetLightsIntensity(1.0f);
}

bool ZPGoLightShade::ReadShadeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPGoLightShade&>(object);
    switch (token)
    {
    case PS_SPLINE_TRACK: self.tracks.ReadLine(parser); return true;
    case kShadeKeyLifetime: self.lifetime = parser.GetFloat(); return true;
    case kShadeKeyLoop: self.loop = parser.GetInt() != 0; return true;
    default: return false;
    }
}

void ZPGoLightShade::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    parser.AddKeyword(PS_SPLINE_TRACK, "ps_spline_track", "PS_SPLINE_TRACK");
    parser.AddKeyword(kShadeKeyLifetime, "lifetime", "LIFETIME");
    parser.AddKeyword(kShadeKeyLoop, "loop", "LOOP");
}

bool ZPGoLightShade::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                    ZPSceneReader* reader)
{
    if (!EffectHasGeometryToRead(owner, "zp_go_lightshade", 204))
        return false;
    ReadBlock(newUid, parser, links, reader, false, &ZPGoLightShade::ReadShadeKey);
    tracks.Resample(kShadeSamples);
    return true;
}

bool ZPGoLightShade::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "\tgoclass \"ZPGoLightShade\" \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteLine(buffer, length, "\tloop %d", loop ? 1 : 0);
    WriteLine(buffer, length, "\tlifetime %f", double(lifetime));
    tracks.Write(*this, buffer, length);
    WriteAttributeLines(buffer, length);
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

void ZPGoLightShade::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    auto control = [&](int32_t id) { return int32_t(g_gui->SendMessageByIndex(panel, kShadeFindControl, id, 0)); };
    char line[64];
    std::snprintf(line, sizeof line, "%.2f", double(lifetime));
    g_gui->SetTextByIndex(control(1001), line);
    g_gui->SendMessageByIndex(control(1002), kShadeSetCheck, loop ? 1 : 0, 0);
}

bool ZPGoLightShade::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == kShadeTextEdited && control == 1001 && g_gui)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        lifetime = float(std::atof(text));
    }
    else if (message == kShadeClicked && control == 1002)
    {
        loop = value != 0;
        if (g_sceneGraph)
            g_sceneGraph->RefreshEditor();
    }
    else if (message == kShadeClicked && control == 1003)
        time = 0.0f;
    return true;
}
