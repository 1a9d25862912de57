#include "objects/effects/zp_go_projector.h"

#include "Headers/igui.h"
#include "geometry/zp_geometry.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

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

constexpr uint32_t kProjectorFindControl = 9402;
constexpr uint32_t kProjectorSwatchColour = 4;
constexpr int32_t kProjectorClicked = 2;
constexpr int32_t kProjectorTextEdited = 15;
constexpr int32_t kProjectorColourChosen = 9200;

const char* const kProjectorScrollNames[4] = {"system\\tools\\scrollcommon.rs", "system\\tools\\scrollattr.rs",
                                              "system\\tools\\scrolllink.rs", "system\\tools\\scrollprojector.rs"};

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
    return index >= 0 && index < 4 ? kProjectorScrollNames[index] : nullptr;
}

void ZPGoProjector::SetDiffuse(uint32_t colour)
{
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
    if (v < intensityMin)
        v = intensityMin;
    if (v > intensityMax)
        v = intensityMax;
    const float span = intensityMax - intensityMin;
    const float share = span != 0.0f ? (v - intensityMin) / span * 255.0f : 0.0f;
    level = std::isfinite(share) && share > 0.0f ? uint8_t(share >= 255.0f ? 255 : int32_t(share)) : 0;
    appliedColour = (diffuse & 0x00FFFFFFu) | (uint32_t(level) << 24);
    // The geometry service has no projected-light manager: nothing is handed
    // on.
    return level;
}

bool ZPGoProjector::ReadProjectorKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    auto& self = static_cast<ZPGoProjector&>(object);
    switch (token)
    {
    case kProjectorKeyDiffuse: self.diffuse = uint32_t(parser.GetInt()); return true;
    case kProjectorKeyRadius: self.radius = parser.GetFloat(); return true;
    case kProjectorKeyIntensity: self.intensity = parser.GetFloat(); return true;
    case kProjectorKeyIntensityMin: self.intensityMin = parser.GetFloat(); return true;
    case kProjectorKeyIntensityMax: self.intensityMax = parser.GetFloat(); return true;
    default: return false;
    }
}

void ZPGoProjector::RegisterKeywords(ZP_PARSER& parser)
{
    AddGoKeywords(parser, {GOKEY_DWORDFLAGS, GOKEY_COORDINATES, GOKEY_UID, GOKEY_GOATTRIBUTE, GOKEY_BONESLINK,
                           GOKEY_CHILD});
    parser.AddKeyword(kProjectorKeyDiffuse, "diffuse", "DIFFUSE");
    parser.AddKeyword(kProjectorKeyRadius, "radius", "RADIUS");
    parser.AddKeyword(kProjectorKeyIntensity, "intensity", "INTENSITY");
    parser.AddKeyword(kProjectorKeyIntensityMin, "intensitymin", "INTENSITYMIN");
    parser.AddKeyword(kProjectorKeyIntensityMax, "intensitymax", "INTENSITYMAX");
}

bool ZPGoProjector::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                                   ZPSceneReader* reader)
{
    ReadBlock(newUid, parser, links, reader, false, &ZPGoProjector::ReadProjectorKey);
    dirty = true;
    return true;
}

bool ZPGoProjector::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteLine(buffer, length, "\tgoclass \"ZPGoProjector\" \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    WriteLine(buffer, length, "\tdiffuse %d", int32_t(diffuse));
    WriteLine(buffer, length, "\tradius %f", double(radius));
    WriteLine(buffer, length, "\tintensity %f", double(intensity));
    WriteLine(buffer, length, "\tintensitymin %f", double(intensityMin));
    WriteLine(buffer, length, "\tintensitymax %f", double(intensityMax));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(position.x), double(position.y),
              double(position.z), double(rotation.x), double(rotation.y), double(rotation.z));
    WriteAttributeLines(buffer, length);
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}

void ZPGoProjector::FillEditorPanel(int32_t panel)
{
    if (!g_gui)
        return;
    auto control = [&](int32_t id) {
        return int32_t(g_gui->SendMessageByIndex(panel, kProjectorFindControl, id, 0));
    };
    g_gui->SendMessageByIndex(control(1000), kProjectorSwatchColour, intptr_t(diffuse), 0);
    const float values[4] = {radius, intensity, intensityMin, intensityMax};
    for (int32_t i = 0; i < 4; ++i)
    {
        char line[64];
        std::snprintf(line, sizeof line, "%0.3f", double(values[i]));
        g_gui->SetTextByIndex(control(1001 + i), line);
    }
}

bool ZPGoProjector::OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value)
{
    if (message == kProjectorClicked && control == 1000 && g_gui)
        g_gui->ShowColorSelector(window, 1000, diffuse, nullptr, nullptr);
    else if (message == kProjectorColourChosen && control == 1000)
        SetDiffuse(uint32_t(value));
    else if (message == kProjectorTextEdited && control >= 1001 && control <= 1004 && g_gui)
    {
        char text[513] = {};
        g_gui->GetTextBufferByIndex(window, text, 512);
        const float number = float(std::atof(text));
        switch (control)
        {
        case 1001: SetRadius(number); break;
        case 1002: SetIntensity(number); break;
        case 1003: intensityMin = number; break;
        default: intensityMax = number; break;
        }
    }
    return false;
}
