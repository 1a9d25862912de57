// The light object: its record, its block, its fade.

#include "geometry/zp_light.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "kernel/math/zp_angle.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <algorithm>
#include <cmath>

// Keeps a light's D3DLIGHT9 record in step with its scene placement, moves some of its values
// through timed fades, and reads or writes it as a script block. The placement setters update the
// scene object first, then copy position and direction into the record. StartFade captures the
// present values, and Process advances the clock and lets ApplyFade write the blend back to the
// record. Fields is the one table behind keyword registration, reading and writing, so a row added
// there reaches all three.
ZP_GO_REGISTER_CLASS(ZPLight, "ZPLight");

namespace {

// A vector of length zero comes back as zero, since dividing by its length would fill the result
// with infinities or NaNs.
Vector3 NormalisedOrZero(const Vector3& v)
{
    const float length = std::sqrt(Vec3Dot(v, v));
    return length > 0.0f ? v * (1.0f / length) : Vector3();
}

} // namespace

ZPLight::ZPLight(ZP_GEOMETRY* owner) : ZPILight(owner, "ZPLight"), m_owner(owner)
{
    // Kind 4 is the same number under which the light manager registers its constructor for
    // lights.
    uid.kind = 4;
    // The type is held in the light's own numbering, where a point light is 0; SelectLights adds
    // one when it builds the device record.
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
    // Slots 0 to 2, 4 and 5 repeat the record's defaults above (white, attenuation 0 of 0, range
    // 100), so a fade applied before new targets are given changes none of these values.
    const float initial[6] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 100.0f};
    std::copy(initial, initial + 6, fadeFrom);
    std::copy(initial, initial + 6, fadeTo);
}

// An override wins over the world matrix for as long as m_hasDirection is set, and nothing in this
// class clears it again. The override is stored as given and normalised on each call, so a zero
// override yields a zero direction.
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
    // The matrix must be rebuilt before GetDirection, which reads its third row; otherwise the
    // record would get the direction of the previous rotation. With an override set, turning the
    // light leaves its direction unchanged.
    UpdateWorldMatrix();
    const Vector3 d = GetDirection();
    light.Direction = {d.x, d.y, d.z};
}

void ZPLight::SetMatrix(const Matrix4& m, bool absolute)
{
    // The base call comes first because the position and world matrix read below are the ones it
    // leaves behind.
    ZPIGObject::SetMatrix(m, absolute);
    light.Position = {position.x, position.y, position.z};
    const Vector3 d = GetDirection();
    light.Direction = {d.x, d.y, d.z};
}

const char* ZPLight::GetEditorScrollName(int32_t index)
{
    static const char* const kPages[] = {"system\\tools\\scrolllight.rs"};
    return GoEditorScrollName(index, kPages);
}

void ZPLight::ApplyFade()
{
    // A fade without a duration (or one whose time is up) holds its end.
    float t = fadeDuration > 0.0f ? fadeElapsed / fadeDuration : 1.0f;
    // Written as a negated test so that a NaN also ends up at 1. With a duration of 2 and 0.5
    // elapsed, t is 0.25, and a range fading from 100 to 20 becomes 100 * 0.75 + 20 * 0.25 = 80.
    if (!(t < 1.0f))
        t = 1.0f;
    // At the end the target is returned as it is, free of rounding from the blend.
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
    // The flag stays set after the fade has run out, so the end values are written again on each
    // call and override direct changes to the faded members.
    if (!fading)
        return;
    fadeElapsed += g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    ApplyFade();
}

void ZPLight::SetShaderParam(int32_t command, const float* values)
{
    if (command != ZPLIGHT_FADE_COMMAND || !values)
        return;
    // The old targets become the new start, even if the fade had not reached them yet. The caller
    // must supply at least six floats. The fading flag and the duration stay as they were, so
    // Process applies the new values only if fading is already set.
    std::copy(fadeTo, fadeTo + 6, fadeFrom);
    std::copy(values, values + 6, fadeTo);
    fadeElapsed = 0.0f;
}

void ZPLight::StartFade(const float to[6], float duration)
{
    // Starting from the record's present values lets a new fade take over in the middle of a
    // running one without a jump.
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
    // WriteToScript skips lights with this flag, so values caught halfway through a fade do not
    // end up in a saved scene.
    dwflags |= GOFLAG_NOT_SAVED;
}

void ZPLight::RegisterKeywords(ZP_PARSER& parser)
{
    // The shared words the base's reader takes.
    static const struct
    {
        int32_t id;
        const char* word;
        const char* tokenName;
    } keys[] = {{GOKEY_COORDINATES, "coords", "COORDINATES"}, {GOKEY_UID, "uid", "UID"},
                {GOKEY_CHILD, "child", "CHILD"},              {GOKEY_GOATTRIBUTE, "attr", "GOATTRIBUTE"},
                {GOKEY_DWORDFLAGS, "dwflags", "DWORDFLAGS"},  {GOKEY_BONESLINK, "boneslink", "BONESLINK"}};
    for (const auto& key : keys)
        parser.AddKeyword(key.id, key.word, key.tokenName);
    RegisterGoFields(Fields(), parser);
}

namespace {

ZPLight& AsLight(ZPIGObject& object)
{
    return static_cast<ZPLight&>(object);
}

const ZPLight& AsLight(const ZPIGObject& object)
{
    return static_cast<const ZPLight&>(object);
}

// A colour of the light record as a "%f,%f,%f" line.
template <D3DCOLORVALUE D3DLIGHT9::*Colour>
GoField ColourField(int32_t token, const char* word)
{
    // Only red, green and blue pass through the block; reading leaves the alpha already in the
    // record untouched.
    return GoValueField(token, word, GoFieldKind::Vec3)
        .Gets([](const ZPIGObject& o, GoValue& v) {
            const D3DCOLORVALUE& c = AsLight(o).light.*Colour;
            v.f[0] = c.r;
            v.f[1] = c.g;
            v.f[2] = c.b;
        })
        .Reads([](ZPIGObject& o, const GoValue& v) {
            D3DCOLORVALUE& c = AsLight(o).light.*Colour;
            c.r = v.f[0];
            c.g = v.f[1];
            c.b = v.f[2];
        });
}

// A keyword read for its place in the block only: its values are skipped.
GoField SkippedField(int32_t token, const char* word)
{
    return GoCustomField(token, word, nullptr, [](ZPIGObject&, ZP_PARSER&) { return true; });
}

} // namespace

GoFieldTable ZPLight::Fields()
{
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags().Reads([](ZPIGObject& o, const GoValue& v) {
            o.dwflags = uint32_t(v.i[0]);
            // The selection bit is dropped from the flags just read, so a light saved while
            // selected does not load as selected.
            o.dwflags &= ~GOFLAG_SELECTED;
            o.selected = false;
        }),
        GoSharedCoords(),
        GoValueField(KEY_TYPE, "type", GoFieldKind::Int)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.i[0] = int32_t(AsLight(o).light.Type); })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsLight(o).light.Type = D3DLIGHTTYPE(v.i[0]); }),
        ColourField<&D3DLIGHT9::Diffuse>(KEY_DIFFUSE, "diffuse"),
        ColourField<&D3DLIGHT9::Ambient>(KEY_AMBIENT, "ambient"),
        ColourField<&D3DLIGHT9::Specular>(KEY_SPECULAR, "specular"),
        GoValueField(KEY_RANGE, "range", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = AsLight(o).light.Range; })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsLight(o).light.Range = v.f[0]; }),
        GoValueField(KEY_FALLOFF, "falloff", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = AsLight(o).light.Falloff; })
            .Reads([](ZPIGObject& o, const GoValue& v) { AsLight(o).light.Falloff = v.f[0]; }),
        GoValueField(KEY_ATTENUATION, "attenuation", GoFieldKind::Vec3)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                const D3DLIGHT9& l = AsLight(o).light;
                v.f[0] = l.Attenuation0;
                v.f[1] = l.Attenuation1;
                v.f[2] = l.Attenuation2;
            })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                D3DLIGHT9& l = AsLight(o).light;
                l.Attenuation0 = v.f[0];
                l.Attenuation1 = v.f[1];
                l.Attenuation2 = v.f[2];
            }),
        GoValueField(KEY_CONE, "cone", GoFieldKind::Vec2)
            .Gets([](const ZPIGObject& o, GoValue& v) {
                v.f[0] = AsLight(o).light.Theta;
                v.f[1] = AsLight(o).light.Phi;
            })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                AsLight(o).light.Theta = v.f[0];
                AsLight(o).light.Phi = v.f[1];
            }),
        GoSharedAttributes(),
        GoSharedBonesLink(),
        SkippedField(GOKEY_BONESUID, "bonesuid").Named("BONESUID"),
        SkippedField(GOKEY_SECTOR, "sector"),
        SkippedField(GOKEY_PROCESS_LEVEL, "plvl").Named("PROCESS_LEVEL"),
    };
    return rows;
}

bool ZPLight::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                             ZPSceneReader* reader)
{
    // The keywords have to be known to the parser before ReadBlock starts handing their tokens to
    // the field table.
    RegisterKeywords(parser);
    ReadBlock(newUid, parser, links, reader, false, [](ZPIGObject& object, int32_t token, ZP_PARSER& p) {
        return ReadGoField(Fields(), object, token, p);
    });
    return true;
}

bool ZPLight::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Leaving the light out counts as success, so the caller does not take it for a failed write.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "light", buffer, length);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
