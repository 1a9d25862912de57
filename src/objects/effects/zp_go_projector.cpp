/*
 * Holds a projector's colour, radius and intensity range and turns the intensity into an alpha
 * level packed above the colour. Moves, changed values set through the setters and script reading
 * raise the dirty flag; Apply clears it and derives level and appliedColour, leaving the settings
 * as they are. One field table serves script reading, writing and the panel's number controls,
 * while the colour swatch is handled beside it.
 */
#include "objects/effects/zp_go_projector.h"

#include "Headers/igui.h"
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>

ZP_GO_REGISTER_CLASS(ZPGoProjector, "ZPGoProjector");

namespace {

enum : int32_t
{
    kProjectorKeyDiffuse = 404,
    kProjectorKeyRadius = 285,
    kProjectorKeyIntensity = 286,
    kProjectorKeyIntensityMin = 287,
    kProjectorKeyIntensityMax = 288,
};

constexpr uint32_t kProjectorSwatchColour = 4;
constexpr int32_t kProjectorClicked = 2;
constexpr int32_t kProjectorColourChosen = 9200;

const char* const kProjectorPages[] = {"system\\tools\\scrollprojector.rs"};

} // namespace

ZPGoProjector::ZPGoProjector(ZP_GEOMETRY* owner) : m_owner(owner)
{
    uid.kind = kKind;
    name = "Projector";
    className = "ZPGoProjector";
}

void ZPGoProjector::SetPosition(const Vector3& p)
{
    dirty = true;
    ZPIGObject::SetPosition(p);
}

void ZPGoProjector::SetRotation(const Vector3& r)
{
    dirty = true;
    // Wrapping works in place and r is const, so a copy is wrapped and stored.
    Vector3 wrapped = r;
    WrapAngles2Pi(wrapped);
    ZPIGObject::SetRotation(wrapped);
}

void ZPGoProjector::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, -1);
}

void ZPGoProjector::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, -1);
}

const char* ZPGoProjector::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kProjectorPages);
}

void ZPGoProjector::SetDiffuse(uint32_t colour)
{
    // Setting the present value again leaves dirty untouched; SetRadius and SetIntensity keep the
    // same rule.
    if (colour == diffuse)
        return;
    diffuse = colour;
    dirty = true;
}

void ZPGoProjector::SetRadius(float value)
{
    if (value == radius)
        return;
    radius = value;
    dirty = true;
}

void ZPGoProjector::SetIntensity(float value)
{
    if (value == intensity)
        return;
    intensity = value;
    dirty = true;
}

uint8_t ZPGoProjector::Apply()
{
    dirty = false;
    float v = intensity;
    // The clamp works on a copy, so intensity keeps the value it was given. The upper test comes
    // last: with intensityMin above intensityMax, v ends at intensityMax and the level is 255.
    if (v < intensityMin)
        v = intensityMin;
    if (v > intensityMax)
        v = intensityMax;
    const float span = intensityMax - intensityMin;
    // In a range of 1 to 2, intensity 1.5 gives 127.5 and level 127, so diffuse 0x00FF8040 becomes
    // 0x7FFF8040. An empty range gives 0 instead of dividing by zero.
    const float share = span != 0.0f ? (v - intensityMin) / span * 255.0f : 0.0f;
    // Non-finite shares are sorted out before the cast, as converting them to an integer is
    // undefined behaviour.
    level = std::isfinite(share) && share > 0.0f ? uint8_t(share >= 255.0f ? 255 : int32_t(share)) : 0;
    appliedColour = (diffuse & 0x00FFFFFFu) | (uint32_t(level) << 24);
    // The geometry service has no projected-light manager: nothing is handed
    // on.
    return level;
}

GoFieldTable ZPGoProjector::Fields()
{
    using P = ZPGoProjector;
    // Radius and intensity go through their setters, so a changed value also raises dirty; the
    // other rows name no setter.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoMemberField<&P::diffuse>(kProjectorKeyDiffuse, "diffuse", GoFieldKind::Int),
        GoSetterField<&P::radius, &P::SetRadius>(kProjectorKeyRadius, "radius").Edit(1001, "%0.3f"),
        GoSetterField<&P::intensity, &P::SetIntensity>(kProjectorKeyIntensity, "intensity").Edit(1002, "%0.3f"),
        GoMemberField<&P::intensityMin>(kProjectorKeyIntensityMin, "intensitymin").Edit(1003, "%0.3f"),
        GoMemberField<&P::intensityMax>(kProjectorKeyIntensityMax, "intensitymax").Edit(1004, "%0.3f"),
        GoSharedCoords(),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoProjector::ReadProjectorKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

void ZPGoProjector::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    RegisterGoFields(Fields(), parser);
}

bool ZPGoProjector::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoProjector::ReadProjectorKey);
    // Set once for the whole block, since a setter given an unchanged value does not raise it.
    dirty = true;
    return true;
}

bool ZPGoProjector::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "\tgoclass \"ZPGoProjector\"", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}

void ZPGoProjector::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    g_gui->SendMessageByIndex(int32_t(g_gui->SendMessageByIndex(panel, kGoPanelFindControl, 1000, 0)),
                              kProjectorSwatchColour, intptr_t(diffuse), 0);
    FillGoFieldControls(Fields(), *this, panel);
}

bool ZPGoProjector::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    // A click opens the colour selector under id 1000, and the chosen colour comes back in value
    // with that same id as control. Other events go to the field table.
    if (message == kProjectorClicked && control == 1000 && g_gui)
        g_gui->ShowColorSelector(window, 1000, diffuse, nullptr, nullptr);
    else if (message == kProjectorColourChosen && control == 1000)
        SetDiffuse(uint32_t(value));
    else
        OnGoFieldEvent(Fields(), *this, message, window, control, value);
    return false;
}
