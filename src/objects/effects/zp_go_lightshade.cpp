/*
 * Turns elapsed time into two light intensities and applies them on every step. Process maps the
 * running time to a position between 0 and 1 in the lifetime, evaluates both tracks there, hands
 * "Shade" to the geometry service and writes "GroupShade" into the child lights. The playback
 * calls mostly just set the stopped flag and the time, which the next Process picks up. One field
 * table serves the script keywords, the reader, the writer and the editor controls, so a row added
 * there reaches all four.
 */
#include "objects/effects/zp_go_lightshade.h"
#include "objects/effects/zp_effect_reading.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_light.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"


ZP_GO_REGISTER_CLASS(ZPGoLightShade, "ZPGoLightShade");

namespace {

constexpr uint32_t kShadeLightKind = 4;
constexpr int32_t kShadeSamples = 20;

enum : int32_t
{
    kShadeKeyLifetime = 198,
    kShadeKeyLoop = 110,
};

// The page's click message.
constexpr int32_t kShadeClicked = 2;

const char* const kShadePages[] = {"system\\tools\\scrolllightshade.rs"};

} // namespace

ZPGoLightShade::ZPGoLightShade(ZP_GEOMETRY* geometryOwner) : owner(geometryOwner)
{
    uid.kind = kKind;
    SetSceneList(geometryOwner, 1);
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
        // The overshoot is dropped on a restart: with a lifetime of 3, a time of 3.02 goes back to
        // 0, not 0.02. Without the loop the method leaves here, and the lights keep the values of
        // the last step inside the lifetime.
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
        // The cast gives null for no object or one of another type, and such a child is passed
        // over.
        if (auto* light = dynamic_cast<ZPLight*>(ZPIGObject::FromUid(child)))
            light->intensity = group;
    }
    if (lifetime > 0.0f)
        time += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
}

const char* ZPGoLightShade::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kShadePages);
}

void ZPGoLightShade::Play()
{
    // Resuming rewinds too, so Pause followed by Play starts from 0. On an object that is already
    // running the call changes nothing.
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
    // Only the time is reset; an object that was running goes on from 0 at its next step.
    time = 0.0f;
}

void ZPGoLightShade::HidePlayback()
{
    stopped = true;
    if (owner)
        owner->SetLightsIntensity(1.0f);
}

GoFieldTable ZPGoLightShade::Fields()
{
    using L = ZPGoLightShade;
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&L::loop>(kShadeKeyLoop, "loop").Check(1002),
        GoMemberField<&L::lifetime>(kShadeKeyLifetime, "lifetime").Edit(1001, "%.2f"),
        GoTrackListField<&L::tracks>(PS_SPLINE_TRACK),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoLightShade::ReadShadeKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

void ZPGoLightShade::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoLightShade::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                    ZPSceneReader* reader)
{
    if (!EffectHasGeometryToRead(owner, "zp_go_lightshade", 204))
        return false;
    ReadBlock(newUid, parser, links, reader, false, &ZPGoLightShade::ReadShadeKey);
    // Must follow ReadBlock, since it works on the keys that the block brought in.
    tracks.Resample(kShadeSamples);
    return true;
}

bool ZPGoLightShade::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoLightShade\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoLightShade::FillEditorPanel(int32_t panel)
{
    FillGoFieldControls(Fields(), *this, panel);
}

bool ZPGoLightShade::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (OnGoFieldEvent(Fields(), *this, message, window, control, value))
    {
        // Control 1002 is the loop box of the field table.
        if (control == 1002 && g_sceneGraph)
            g_sceneGraph->RefreshEditor();
    }
    else if (message == kShadeClicked && control == 1003)
        time = 0.0f;
    return true;
}
