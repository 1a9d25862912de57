// The light object: its record, its block, its fade.

#include "geometry/zp_light.h"

#include "geometry/zp_geometry.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>

ZP_GO_REGISTER_CLASS(ZPLight, "ZPLight");

namespace {

// Values separated by commas: the separators are tokens of their own.
void ReadFloats(ZP_PARSER& parser, float* out, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            parser.GetToken();
        out[i] = parser.GetFloat();
    }
}

void ReadColourValue(ZP_PARSER& parser, D3DCOLORVALUE& colour)
{
    float v[3];
    ReadFloats(parser, v, 3);
    colour.r = v[0];
    colour.g = v[1];
    colour.b = v[2];
}

Vector3 NormalisedOrZero(const Vector3& v)
{
    const float length = std::sqrt(Vec3Dot(v, v));
    return length > 0.0f ? v * (1.0f / length) : Vector3();
}

} // namespace

ZPLight::ZPLight(ZP_GEOMETRY* owner) : ZPILight(owner, "ZPLight"), m_owner(owner)
{
    uid.kind = 4;
    light.Type = D3DLIGHTTYPE(ZPLIGHT_POINT);
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Specular = {0.0f, 0.0f, 0.0f, 0.0f};
    light.Ambient = {0.1f, 0.1f, 0.1f, 0.0f};
    light.Range = 100.0f;
    light.Falloff = 1.0f;
    light.Attenuation0 = 0.0f;
    light.Attenuation1 = 0.2f;
    light.Attenuation2 = 0.0f;
    light.Theta = 10.0f;
    light.Phi = 30.0f;
    const float initial[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 100.0f};
    std::copy(initial, initial + 6, fadeFrom);
    std::copy(initial, initial + 6, fadeTo);
}

Vector3 ZPLight::GetDirection() const
{
    return NormalisedOrZero(m_hasDirection ? m_direction : worldMatrix.GetRow(2));
}

void ZPLight::SetDirectionOverride(const Vector3& direction)
{
    m_direction = direction;
    m_hasDirection = true;
    const Vector3 d = GetDirection();
    light.Direction = {d.x, d.y, d.z};
}

void ZPLight::SetPosition(const Vector3& p)
{
    position = p;
    light.Position = {p.x, p.y, p.z};
    UpdateWorldMatrix();
}

void ZPLight::SetRotation(const Vector3& r)
{
    rotation = r;
    WrapAngles2Pi(rotation);
    UpdateWorldMatrix();
    const Vector3 d = GetDirection();
    light.Direction = {d.x, d.y, d.z};
}

void ZPLight::SetMatrix(const Matrix4& m, bool absolute)
{
    ZPIGObject::SetMatrix(m, absolute);
    light.Position = {position.x, position.y, position.z};
    const Vector3 d = GetDirection();
    light.Direction = {d.x, d.y, d.z};
}

const char* ZPLight::GetEditorScrollName(int32_t index)
{
    if (index == 3)
        return "system\\tools\\scrolllight.rs";
    return ZPIGObject::GetEditorScrollName(index);
}

void ZPLight::ApplyFade()
{
    // A fade without a duration (or one whose time is up) holds its end.
    float t = fadeDuration > 0.0f ? fadeElapsed / fadeDuration : 1.0f;
    if (!(t < 1.0f))
        t = 1.0f;
    auto mix = [t](float from, float to) { return t >= 1.0f ? to : from * (1.0f - t) + to * t; };
    light.Diffuse.r = mix(fadeFrom[0], fadeTo[0]);
    light.Diffuse.g = mix(fadeFrom[1], fadeTo[1]);
    light.Diffuse.b = mix(fadeFrom[2], fadeTo[2]);
    light.Diffuse.a = 1.0f;
    light.Attenuation0 = mix(fadeFrom[4], fadeTo[4]);
    light.Range = mix(fadeFrom[5], fadeTo[5]);
}

void ZPLight::Process()
{
    if (!fading)
        return;
    fadeElapsed += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    ApplyFade();
}

void ZPLight::SetShaderParam(int32_t command, const float* values)
{
    if (command != ZPLIGHT_FADE_COMMAND || !values)
        return;
    std::copy(fadeTo, fadeTo + 6, fadeFrom);
    std::copy(values, values + 6, fadeTo);
    fadeElapsed = 0.0f;
}

void ZPLight::StartFade(const float to[6], float duration)
{
    fadeFrom[0] = light.Diffuse.r;
    fadeFrom[1] = light.Diffuse.g;
    fadeFrom[2] = light.Diffuse.b;
    fadeFrom[3] = 0.0f;
    fadeFrom[4] = light.Attenuation0;
    fadeFrom[5] = light.Range;
    std::copy(to, to + 6, fadeTo);
    fadeDuration = duration;
    fadeElapsed = 0.0f;
    fading = true;
    dwflags |= GOFLAG_NOT_SAVED;
}

void ZPLight::RegisterKeywords(ZP_PARSER& parser)
{
    static const struct
    {
        int32_t id;
        const char* word;
        const char* tokenName;
    } keys[] = {{GOKEY_BONESUID, "bonesuid", "BONESUID"},
                {GOKEY_COORDINATES, "coords", "COORDINATES"},
                {KEY_DIFFUSE, "diffuse", "DIFFUSE"},
                {KEY_AMBIENT, "ambient", "AMBIENT"},
                {KEY_SPECULAR, "specular", "SPECULAR"},
                {KEY_TYPE, "type", "TYPE"},
                {KEY_RANGE, "range", "RANGE"},
                {KEY_FALLOFF, "falloff", "FALLOFF"},
                {KEY_ATTENUATION, "attenuation", "ATTENUATION"},
                {KEY_CONE, "cone", "CONE"},
                {GOKEY_UID, "uid", "UID"},
                {GOKEY_CHILD, "child", "CHILD"},
                {GOKEY_GOATTRIBUTE, "attr", "GOATTRIBUTE"},
                {GOKEY_DWORDFLAGS, "dwflags", "DWORDFLAGS"},
                {GOKEY_SECTOR, "sector", "SECTOR"},
                {GOKEY_PROCESS_LEVEL, "plvl", "PROCESS_LEVEL"},
                {GOKEY_BONESLINK, "boneslink", "BONESLINK"}};
    for (const auto& key : keys)
        parser.AddKeyword(key.id, key.word, key.tokenName);
}

bool ZPLight::ReadLightKey(int32_t token, ZP_PARSER& parser)
{
    switch (token)
    {
    case KEY_DIFFUSE:
        ReadColourValue(parser, light.Diffuse);
        return true;
    case KEY_AMBIENT:
        ReadColourValue(parser, light.Ambient);
        return true;
    case KEY_SPECULAR:
        ReadColourValue(parser, light.Specular);
        return true;
    case KEY_TYPE:
        light.Type = D3DLIGHTTYPE(parser.GetInt());
        return true;
    case KEY_RANGE:
        light.Range = parser.GetFloat();
        return true;
    case KEY_FALLOFF:
        light.Falloff = parser.GetFloat();
        return true;
    case KEY_ATTENUATION:
    {
        float v[3];
        ReadFloats(parser, v, 3);
        light.Attenuation0 = v[0];
        light.Attenuation1 = v[1];
        light.Attenuation2 = v[2];
        return true;
    }
    case KEY_CONE:
    {
        float v[2];
        ReadFloats(parser, v, 2);
        light.Theta = v[0];
        light.Phi = v[1];
        return true;
    }
    case GOKEY_DWORDFLAGS:
        dwflags = uint32_t(parser.GetInt());
        dwflags &= ~GOFLAG_SELECTED;
        selected = false;
        return true;
    // Read for their place in the block only: their values are skipped.
    case GOKEY_BONESUID:
    case GOKEY_SECTOR:
    case GOKEY_PROCESS_LEVEL:
        return true;
    default:
        return false;
    }
}

bool ZPLight::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                             ZPSceneReader* reader)
{
    RegisterKeywords(parser);
    ReadBlock(newUid, parser, links, reader, false, [](ZPIGObject& object, int32_t token, ZP_PARSER& p) {
        return static_cast<ZPLight&>(object).ReadLightKey(token, p);
    });
    return true;
}

bool ZPLight::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    Vector3 p, r;
    GetPosition(p);
    GetRotation(r);
    WriteLine(buffer, length, "light \"%s\" \n{", name.GetText());
    WriteLine(buffer, length, "\tuid %d %d", int32_t(uid.serial), int32_t(uid.object));
    WriteLine(buffer, length, "\tdwflags %d", int32_t(dwflags));
    WriteLine(buffer, length, "\tcoords %f,%f,%f,%f,%f,%f", double(p.x), double(p.y), double(p.z), double(r.x),
              double(r.y), double(r.z));
    WriteLine(buffer, length, "\ttype %d", int32_t(light.Type));
    const struct
    {
        const char* word;
        const D3DCOLORVALUE& c;
    } colours[] = {{"diffuse", light.Diffuse}, {"ambient", light.Ambient}, {"specular", light.Specular}};
    for (const auto& line : colours)
        WriteLine(buffer, length, "\t%s %f,%f,%f", line.word, double(line.c.r), double(line.c.g), double(line.c.b));
    WriteLine(buffer, length, "\trange %f", double(light.Range));
    WriteLine(buffer, length, "\tfalloff %f", double(light.Falloff));
    WriteLine(buffer, length, "\tattenuation %f,%f,%f", double(light.Attenuation0), double(light.Attenuation1),
              double(light.Attenuation2));
    WriteLine(buffer, length, "\tcone %f,%f", double(light.Theta), double(light.Phi));
    WriteAttributeLines(buffer, length);
    if (!bonesLink.IsEmpty())
        WriteLine(buffer, length, "\tboneslink \"%s\"", bonesLink.GetText());
    WriteChildBlocks(buffer, length, writer);
    WriteText("}\r\n", buffer, length, 0);
    WriteText("\r\n", buffer, length, 0);
    return true;
}
