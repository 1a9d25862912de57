// The daytime lighting profiles: reading, blending and applying.
#include "game/units/gmMRVDaytimeLighting.h"

#include "game/units/gmMRVProfileReading.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_global_settings.h"
#include "graphics/zp_graphics.h"
#include "hexmap/zp_go_hexmap.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "script/zp_global_variables.h"
#include "script/zp_parser.h"
#include "Headers/zp_igobject.h"

#include <cmath>
#include <strings.h>

float DaytimeChangePeriod = 3.0f;
ZP_SETTING(DaytimeChangePeriod);

namespace {

// The order is the profile index and also the order of the day: Apply blends from the entry
// before, with night coming before morning.
constexpr const char* kDaytimeNames[4] = {"morning", "noon", "evening", "night"};
constexpr uint32_t kLightKind = 4;

struct DaytimeKeyword
{
    int32_t id;
    const char* word;
    const char* tokenName;
};

// The ids must agree with the case labels in ReadProfile, and SFDaytimeParserInit has to register
// them before a profile is read.
constexpr DaytimeKeyword kDaytimeKeywords[] = {
    {455, "glow", "POSTFX_GLOW"},
    {456, "blur_burn", "POSTFX_BLUR_BURN"},
    {457, "glow_power", "POSTFX_GLOW_POWER"},
    {458, "glow_offset", "POSTFX_GLOW_OFFSET"},
    {459, "glow_color", "POSTFX_GLOW_COLOR"},
    {466, "diffuse", "DAYTIME_DIFFUSE"},
    {467, "specular", "DAYTIME_SPECULAR"},
    {468, "ambient", "DAYTIME_AMBIENT"},
    {469, "fog_type", "DAYTIME_FOG_TYPE"},
    {470, "fog_color", "DAYTIME_FOG_COLOR"},
    {471, "fog_density", "DAYTIME_FOG_DENSITY"},
    {472, "fog_range", "DAYTIME_FOG_RANGE"},
    {473, "light_azimuth", "DAYTIME_LIGHT_AZIMUTH"},
    {474, "light_height", "DAYTIME_LIGHT_HEIGHT"},
    {475, "shadow_color", "DAYTIME_SHADOW_COLOR"},
    {476, "shadow_int", "DAYTIME_SHADOW_INT"},
    {477, "environment_map", "DAYTIME_ENVIRONMENT_MAP"},
    {478, "unit_light", "DAYTIME_UNIT_LIGHT"},
};

// Three integers, one ignored token between two of them.
void ReadTriple(ZP_PARSER& parser, int32_t out[3])
{
    // For "255, 128, 0" the commas are the ignored tokens; what they are is not checked.
    out[0] = parser.GetInt();
    parser.GetToken();
    out[1] = parser.GetInt();
    parser.GetToken();
    out[2] = parser.GetInt();
}

// Packs red highest: 255, 128, 0 gives 0xFF8000. The parts are not clamped, so each must lie in 0
// to 255 or it spills into its neighbours.
uint32_t ReadColor(ZP_PARSER& parser)
{
    int32_t c[3];
    ReadTriple(parser, c);
    return uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | uint32_t(c[2]);
}

float Mix(float a, float b, float t) { return a * (1.0f - t) + b * t; }

// The first object of that kind at or below the scene (its root when the id
// names no object); null when there is none.
ZPIGObject* FindObjectOfKind(const ZPUID& scene, uint32_t kind)
{
    if (!g_sceneGraph)
        return nullptr;
    ZPUID root = scene;
    if (root.object == 0xFFFFFFFFu)
        g_sceneGraph->GetRoot(root);
    CDynamicArray<ZPUID> objects;
    g_sceneGraph->CollectSubtree(objects, root, 0, 0, 0);
    // An id of the right kind whose object cannot be fetched is passed over and the search goes
    // on.
    for (const ZPUID& id : objects)
        if (id.kind == kind)
            if (ZPIGObject* object = ZPIGObject::FromUid(id))
                return object;
    return nullptr;
}

// Maps each byte to 0..1 with alpha fixed at 1, ignoring the top byte: 0x80 becomes about 0.502.
D3DCOLORVALUE ColorValue(uint32_t c)
{
    return D3DCOLORVALUE{float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                         1.0f};
}

} // namespace

// Clamps each channel and rounds to the nearest step: 0.5 becomes 127.5 and then 128, where
// BlendColor would truncate.
uint32_t PackRGB(float r, float g, float b)
{
    auto channel = [](float v) -> uint32_t {
        if (v < 0.0f)
            return 0;
        if (v > 1.0f)
            return 255;
        return uint32_t(std::lround(v * 255.0f));
    };
    return channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Blends each byte on its own, since mixing the packed numbers would carry between channels. From
// 0x00 to 0xFF at t = 0.5 gives 127. The top byte of the result is 0.
uint32_t BlendColor(uint32_t a, uint32_t b, float t)
{
    uint32_t out = 0;
    for (int32_t shift : {16, 8, 0})
    {
        float v = float((a >> shift) & 0xFF) * (1.0f - t) + float((b >> shift) & 0xFF) * t;
        // Truncated toward zero; the channel keeps to its byte.
        int32_t c = int32_t(v);
        c = c < 0 ? 0 : c > 255 ? 255 : c;
        out |= uint32_t(c) << shift;
    }
    return out;
}

// Turns the shorter way round: from 350 to 10 the difference -340 becomes 20, so t = 0.5 gives
// 360, not 180. The result is not wrapped back below 360.
float BlendAngle(float a, float b, float t)
{
    float diff = b - a;
    // Leaves the difference within one turn either way, so a single correction of 360 below is
    // enough.
    if (std::fabs(diff) >= 360.0f)
        diff = std::fmod(diff, 360.0f);
    // Exactly -180 becomes +180, so opposite angles always turn in the increasing direction.
    if (diff <= -180.0f)
        diff += 360.0f;
    else if (diff > 180.0f)
        diff -= 360.0f;
    return a + diff * t;
}

// Builds the light's frame from two angles in degrees. The vector v points from the origin towards
// the light; row 2 is its opposite, and row 3 puts the light 10000 units out along v.
void BuildLightMatrix(Matrix4& out, float height, float azimuth)
{
    // Height is kept to 5..90 degrees, so the light never reaches the horizon or goes below it.
    float h = height < 5.0f ? 5.0f : height > 90.0f ? 90.0f : height;
    const float toRadians = 0.017453292f;
    float hr = h * toRadians;
    float ar = azimuth * toRadians;
    Vector3 v{std::sin(ar) * std::cos(hr), std::sin(hr), std::cos(hr) * std::cos(ar)};
    // The axis of v's smallest component.
    float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
    // The axis least aligned with v keeps the cross product away from zero. With the light
    // overhead v is nearly (0, 1, 0), and crossing it with the y axis would leave almost nothing
    // to normalise.
    Vector3 axis = ax <= ay && ax <= az ? Vector3{1.0f, 0.0f, 0.0f}
                   : ay <= az          ? Vector3{0.0f, 1.0f, 0.0f}
                                       : Vector3{0.0f, 0.0f, 1.0f};
    Vector3 first = Vec3Normalized(Vec3Cross(v, axis));
    // Needs no normalising, being the cross product of two perpendicular unit vectors.
    Vector3 second = Vec3Cross(first, v);
    out.SetIdentity();
    out.SetRow(0, first);
    out.SetRow(1, second);
    out.SetRow(2, Vector3{-v.x, -v.y, -v.z});
    out.SetRow(3, Vector3{v.x * 10000.0f, v.y * 10000.0f, v.z * 10000.0f});
}

void SFDaytimeParserInit(ZP_PARSER& parser)
{
    for (const DaytimeKeyword& k : kDaytimeKeywords)
        parser.AddKeyword(k.id, k.word, k.tokenName);
}

// Only the four times of day get a name; profiles[4] is where Apply writes its blend.
MRV_DAYTIME_LIGHTING::MRV_DAYTIME_LIGHTING()
{
    for (int32_t i = 0; i < 4; ++i)
        profiles[i].name = kDaytimeNames[i];
}

// 5 means not found. 4 would not do, as it is the index of the blended profile.
int32_t MRV_DAYTIME_LIGHTING::GetIndex(const char* name)
{
    if (!name || !*name)
        return 5;
    for (int32_t i = 0; i < 4; ++i)
        if (strcasecmp(name, kDaytimeNames[i]) == 0)
            return i;
    return 5;
}

void MRV_DAYTIME_LIGHTING::ReadDaytime(ZP_PARSER& parser, MRV_DAYTIME_LIGHTING& lighting)
{
    // If the text ends here the name stays empty, which GetIndex rejects, so the error below
    // covers that case too.
    CString name = IsProfileEnd(parser.GetToken()) ? CString() : CString(parser.GetTokenText());
    int32_t d = GetIndex(name.GetText());
    if (d == 5)
    {
        LogError("%s(%d) : wrong daytime name '%s'", parser.GetFileName().GetText(), parser.GetLineNumber(),
                 name.GetText());
        // The block after the wrong name is left unread, so the caller's next token is whatever
        // follows the name.
        return;
    }
    ReadProfile(parser, lighting.profiles[d]);
}

// Returns the token it stopped on: BLOCK_OUT for a whole block, an end token when the text ran
// out, or the token found in place of "{". Fields the block does not name keep their values.
int32_t MRV_DAYTIME_LIGHTING::ReadProfile(ZP_PARSER& parser, MRVDAYTIMEPROFILE& profile)
{
    int32_t token = parser.GetToken();
    if (token != BLOCK_IN)
    {
        LogError("%s(%d) : wrong daytime format", parser.GetFileName().GetText(), parser.GetLineNumber());
        return token;
    }
    for (token = parser.GetToken(); !IsProfileEnd(token) && token != BLOCK_OUT; token = parser.GetToken())
    {
        switch (token)
        {
        // One word sets both switches, which ApplyProfileToScene passes on as separate render
        // settings.
        case 455: profile.glowA = profile.glowB = parser.GetInt() != 0; break;
        case 456: profile.blurBurn = parser.GetFloat(); break;
        case 457: profile.glowPower = parser.GetFloat(); break;
        case 458: profile.glowOffset = parser.GetFloat(); break;
        case 459:
        {
            int32_t c[3];
            ReadTriple(parser, c);
            // The glow colour is stored as floats from 0 to 1, unlike the other colours, which are
            // packed.
            for (int32_t i = 0; i < 3; ++i)
                profile.glowColor[i] = float(c[i]) / 255.0f;
            break;
        }
        case 466: profile.diffuse = ReadColor(parser); break;
        case 467: profile.specular = ReadColor(parser); break;
        case 468: profile.ambient = ReadColor(parser); break;
        case 469: profile.fogType = parser.GetInt(); break;
        case 470: profile.fogColor = ReadColor(parser); break;
        case 471: profile.fogDensity = parser.GetFloat(); break;
        case 472:
            profile.fogStart = parser.GetFloat();
            // Drops the separator between the two distances, as ReadTriple does.
            parser.GetToken();
            profile.fogEnd = parser.GetFloat();
            break;
        case 473: profile.lightAzimuth = parser.GetFloat(); break;
        case 474: profile.lightHeight = parser.GetFloat(); break;
        case 475: profile.shadowColor = ReadColor(parser); break;
        case 476: profile.shadowIntensity = parser.GetFloat(); break;
        case 477: profile.environmentMap = IsProfileEnd(parser.GetToken()) ? CString() : CString(parser.GetTokenText()); break;
        case 478: profile.unitLight = ReadColor(parser); break;
        // Unknown tokens are dropped one at a time, so the values after an unknown word are passed
        // over as well.
        default: break;
        }
    }
    return token;
}

void ApplyProfileToScene(const ZPUID& scene, const MRVDAYTIMEPROFILE& profile)
{
    if (g_graphics)
    {
        GLOBALSETTINGS params;
        // Reads the current settings before changing them, so those not assigned below survive the
        // write.
        g_graphics->GetRenderParams(params);
        params.postProcess = profile.glowA;
        params.postProcessGlow = profile.glowB;
        params.glowPower = profile.glowPower;
        params.glowOffset = profile.glowOffset;
        params.blurBurn = profile.blurBurn;
        params.fogStart = profile.fogStart;
        params.fogEnd = profile.fogEnd;
        params.fogDensity = profile.fogDensity;
        params.fogColor = profile.fogColor;
        params.fogKind = profile.fogType;
        params.ambientColor = profile.ambient;
        params.shadowColor = profile.shadowColor;
        params.shadowIntensity = profile.shadowIntensity;
        g_graphics->SetRenderParams(params, false);
    }
    // A scene without a light keeps its lighting.
    if (auto* light = dynamic_cast<ZPLight*>(FindObjectOfKind(scene, kLightKind)))
    {
        light->light.Diffuse = ColorValue(profile.diffuse);
        light->light.Specular = ColorValue(profile.specular);
        Matrix4 matrix;
        // The height comes first and the azimuth second; both are floats, so swapping them would
        // compile.
        BuildLightMatrix(matrix, profile.lightHeight, profile.lightAzimuth);
        light->SetMatrix(matrix, true);
    }
}

// Blends from the time of day before d, at t = 0, to d itself, at t = 1, and applies the result to
// the scene.
void MRV_DAYTIME_LIGHTING::Apply(int32_t d, float t, const ZPUID& scene)
{
    const int32_t cur = d & 3;
    // The mask wraps round the day: for d = 0, -1 & 3 is 3, so morning blends from night.
    const int32_t prev = (d - 1) & 3;
    const MRVDAYTIMEPROFILE& P = profiles[prev];
    const MRVDAYTIMEPROFILE& C = profiles[cur];
    // A reference into the profile array, so the blend remains readable in profiles[4] after the
    // call.
    MRVDAYTIMEPROFILE& B = profiles[4];
    B.diffuse = BlendColor(P.diffuse, C.diffuse, t);
    B.specular = BlendColor(P.specular, C.specular, t);
    B.ambient = BlendColor(P.ambient, C.ambient, t);
    B.fogColor = BlendColor(P.fogColor, C.fogColor, t);
    B.shadowColor = BlendColor(P.shadowColor, C.shadowColor, t);
    B.unitLight = BlendColor(P.unitLight, C.unitLight, t);
    B.fogStart = Mix(P.fogStart, C.fogStart, t);
    B.fogEnd = Mix(P.fogEnd, C.fogEnd, t);
    B.fogDensity = Mix(P.fogDensity, C.fogDensity, t);
    B.shadowIntensity = Mix(P.shadowIntensity, C.shadowIntensity, t);
    B.lightHeight = Mix(P.lightHeight, C.lightHeight, t);
    // Azimuth is circular, so a plain Mix from 350 to 10 would swing the light through 180.
    B.lightAzimuth = BlendAngle(P.lightAzimuth, C.lightAzimuth, t);
    // The glow switches cannot be mixed, so they come from the earlier profile, and are off when
    // bPostProcess is 0 or there is no kernel.
    bool postProcess = g_kernel && g_kernel->GetIntVar("bPostProcess", nullptr) != 0;
    B.glowA = postProcess ? P.glowA : 0;
    B.glowB = postProcess ? P.glowB : 0;
    B.blurBurn = Mix(P.blurBurn, C.blurBurn, t);
    B.glowPower = Mix(P.glowPower, C.glowPower, t);
    B.glowOffset = Mix(P.glowOffset, C.glowOffset, t);
    ApplyProfileToScene(scene, B);
    // The scene's hex map shows its variant for the time of day.
    if (auto* map = dynamic_cast<ZPHexmap*>(FindObjectOfKind(scene, kHexmapObjectKind)))
        map->SelectVariantObject(d);
    if (!g_graphics)
        return;
    // Fetched afresh because ApplyProfileToScene has just written its own changes; an older copy
    // would undo them.
    GLOBALSETTINGS params;
    g_graphics->GetRenderParams(params);
    params.timeOfDay = d;
    params.timeOfDayBlend = t;
    for (int32_t slot : {prev, cur})
        if (params.timeOfDayMaps[slot].IsEmpty() && !profiles[slot].environmentMap.IsEmpty())
            params.timeOfDayMaps[slot] = profiles[slot].environmentMap;
    g_graphics->SetRenderParams(params, false);
}
