/*
 * Holds the state of a sun with its halo, flare elements and streaks, and moves it between memory
 * and scene text. Init sets the defaults, loads the textures and creates the streaks; a scene
 * block then overrides these through the same setters. While the sun runs, its place comes from a
 * fixed position or from an angle on a sky circle, and its visibility fades according to whether
 * the scene hides it from the camera. The streak buffer and the random streak values depend on the
 * count and ranges set before them, so the order of those calls matters.
 */
#include "objects/effects/zp_go_sun.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstring>
#include <strings.h>

ZP_GO_REGISTER_CLASS(ZPGoSun, "ZPGoSun");

namespace {

// The new sun belongs to the caller. Its type number is the same 15 the constructor puts into
// uid.kind.
ZPIGObject* MakeSun(ZP_GEOMETRY* owner)
{
    auto* sun = new ZPGoSun(owner);
    sun->name = "sun";
    return sun;
}

// The row of type 15 builds a sun.
const bool s_sunRow = (ZP_GEOMETRY::SetTypeConstructor(15, &MakeSun), true);

constexpr uint32_t kSunKind = 15;
constexpr float kSunFullTurn = 6.28318530718f;
// A file can ask for any number of streaks; more than this is taken as this.
constexpr int32_t kMaxSunStreaks = 1024;

// Token numbers that join the keywords to the rows of Fields(); each has to be unique within that
// table.
enum : int32_t
{
    kKeyFadeTime = 241,
    kKeyRadius = 285,
    kKeyTextureSun = 500,
    kKeyTextureFlare = 501,
    kKeyFlareElement = 502,
    kKeyGenNum = 503,
    kKeySkyCoordinates = 504,
    kKeySunPos = 505,
    kKeyTimeOfDay = 506,
    kKeyHaloAlpha = 507,
    kKeyTextureHalo = 508,
    kKeyTextureStreak = 509,
    kKeyStreakAlphaMin = 510,
    kKeyStreakAlphaMax = 511,
    kKeyStreakRotateMin = 512,
    kKeyStreakRotateMax = 513,
    kKeyStreakWMin = 514,
    kKeyStreakWMax = 515,
    kKeyStreakHMin = 516,
    kKeyStreakHMax = 517,
    kKeyStreakMinWidth = 518,
    kKeyStreakHideTime = 519,
    kKeyStreakNum = 520,
    kKeySunSize = 521,
    kKeySunSizeK = 522,
    kKeyFlareMinSize = 523,
    kKeyFlareFadeTime = 524,
    kKeyLightColor = 525,
};

const char* const kSunPages[] = {"system\\tools\\scrollsun.rs", "system\\tools\\ScrollSunFlare.rs",
                                 "system\\tools\\ScrollSunStreak.rs"};

// Scales a random number from 0 to 32767 into the range from low to high: Draw(0.8, 1.0) with
// 16384 gives about 0.9. Equal bounds give that value.
float Draw(float low, float high)
{
    return low + (high - low) * float(crt_rand()) / 32767.0f;
}

// Whether the next token is a number (with or without its sign), without
// taking it.
bool NumberFollows(ZP_PARSER& parser)
{
    const int32_t token = parser.GetToken();
    parser.UngetToken();
    return token == NUMBER || token == FLOAT_NUMBER || token == MINUS;
}

} // namespace

ZPGoSun::ZPGoSun(ZP_GEOMETRY* owner) : geometry(owner)
{
    uid.kind = kSunKind;
    plvl = 513;
    className = "ZPGoSun";
    // The result is not needed here: without graphics or geometry the sun still has its defaults
    // and can be read and written.
    Init();
}

ZPGoSun::~ZPGoSun()
{
    Release();
}

// Sets values and texture names without loading anything. Angles are in radians, so 1.4 is about
// 80 degrees, and dayLength is the time of one full turn.
void ZPGoSun::SetDefaults()
{
    visibility = 1.0f;
    haloAlpha = 0.25f;
    sunSize = 1.0f;
    sizeFalloff = 0.5f;
    flareMinSize = 0.2f;
    flareFadeTime = 1.0f;
    sunTextureName = "resources\\olds\\red_sun.t";
    flareTextureName = "resources\\olds\\flares.t";
    streakTextureName = "resources\\olds\\streak.t";
    haloTextureName = "resources\\olds\\halo.t";
    streakAlphaMin = 0.0f;
    streakAlphaMax = 1.0f;
    streakRotateMin = 0.0f;
    streakRotateMax = 1.0f;
    streakWidthMin = 0.8f;
    streakWidthMax = 1.0f;
    streakHeightMin = 0.001f;
    streakHeightMax = 0.03f;
    streakMinWidth = 0.18f;
    streakHideTime = 1.0f;
    fadeTime = 1.0f;
    generationCount = 10;
    skyCoordinates = false;
    radius = 10.0f;
    startAngle = 1.4f;
    sunAngle = 1.4f;
    dayLength = 60.0f;
    streakVisibility = 0.0f;
    for (SunLightColour& entry : lightColours)
    {
        // Three colours of four components. Scene text carries three of the four, so the last one
        // set here stays.
        const float defaults[3][4] = {{0.4f, 0.4f, 0.4f, 1.0f}, {0.1f, 0.1f, 0.1f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
        std::memcpy(entry.c, defaults, sizeof defaults);
    }
}

bool ZPGoSun::Init()
{
    SetDefaults();
    graphics = g_graphics;
    // A sun made without an owner joins the global geometry.
    if (!geometry)
        geometry = g_geometry;
    SetSceneList(geometry, 1);
    if (!graphics || !geometry)
        return false;
    // SetTexture assigns the stored name from the pointer it receives. Copies are passed so that
    // no member is assigned from its own text.
    const CString sunName = sunTextureName, flareName = flareTextureName, streakName = streakTextureName,
                  haloName = haloTextureName;
    SetSunTexture(sunName.GetText());
    SetFlareTexture(flareName.GetText());
    SetStreakTexture(streakName.GetText());
    SetHaloTexture(haloName.GetText());
    SetStreakCount(kDefaultStreaks);
    // Must follow SetStreakCount, which resizes the array but chooses no values.
    RandomiseStreaks();
    return true;
}

// Each pointer is nulled once given back, so a second call finds nothing left to release.
void ZPGoSun::Release()
{
    flares.SetSize(0);
    for (GENERAL_TEXTURE** texture : {&sunTexture, &flareTexture, &streakTexture, &haloTexture})
        if (*texture)
        {
            (*texture)->Release();
            *texture = nullptr;
        }
    if (streakBuffer && graphics)
        graphics->ReleaseVertexBuffer(streakBuffer);
    streakBuffer = nullptr;
}

void ZPGoSun::SetTexture(GENERAL_TEXTURE*& texture, CString& storedName, const char* textureName)
{
    if (texture)
    {
        texture->Release();
        texture = nullptr;
    }
    // Stored before the checks, so the name survives for saving even when no texture can be
    // loaded.
    storedName = textureName ? textureName : "";
    // "(null)" is the word GetTextureName writes for a sun without that texture, so it must load
    // nothing when it is read back.
    if (!graphics || !textureName || !*textureName || std::strcmp(textureName, "(null)") == 0)
        return;
    texture = graphics->LoadTexture(textureName, nullptr, false, false);
}

void ZPGoSun::SetSunTexture(const char* textureName)
{
    SetTexture(sunTexture, sunTextureName, textureName);
}

void ZPGoSun::SetFlareTexture(const char* textureName)
{
    SetTexture(flareTexture, flareTextureName, textureName);
}

void ZPGoSun::SetStreakTexture(const char* textureName)
{
    SetTexture(streakTexture, streakTextureName, textureName);
}

void ZPGoSun::SetHaloTexture(const char* textureName)
{
    SetTexture(haloTexture, haloTextureName, textureName);
}

// Appends an element that covers the whole texture, from (0, 0) to (1, 1). The reference points
// into the array, so use it before adding another element, which may move the storage.
SunFlareElement& ZPGoSun::AddFlareElement()
{
    SunFlareElement element;
    element.size = 1.0f;
    element.position = 0.0f;
    element.brightness = 1.0f;
    element.uv[0] = element.uv[1] = 0.0f;
    element.uv[2] = element.uv[3] = 1.0f;
    element.fade = 1.0f;
    flares.Add(element);
    return flares[flares.GetCount() - 1];
}

// Limits the count to 0 to 1024 and replaces the buffer, since its size depends on the count. A
// count of 0 leaves no buffer. Callers follow this with RandomiseStreaks to give the streaks their
// values.
void ZPGoSun::SetStreakCount(int32_t count)
{
    if (count < 0)
        count = 0;
    if (count > kMaxSunStreaks)
        count = kMaxSunStreaks;
    if (streakBuffer && graphics)
        graphics->ReleaseVertexBuffer(streakBuffer);
    streakBuffer = nullptr;
    streaks.SetSize(uint32_t(count));
    if (graphics && count > 0)
        graphics->CreateVertexBuffer(uint32_t(count) * kStreakBytes, 0, 0, D3DPOOL_MANAGED, streakBuffer,
                                     "zp_go_sun", __LINE__);
}

// Uses the ranges as they are now; changing a range later does not touch streaks already drawn.
// Each streak takes four random numbers in this order, so reordering the lines changes the result
// for a given random sequence.
void ZPGoSun::RandomiseStreaks()
{
    for (uint32_t i = 0; i < streaks.GetCount(); ++i)
    {
        SunStreak& streak = streaks[i];
        streak.alpha = Draw(streakAlphaMin, streakAlphaMax);
        streak.widthFactor = Draw(streakWidthMin, streakWidthMax);
        streak.heightFactor = Draw(streakHeightMin, streakHeightMax);
        streak.rotation = Draw(streakRotateMin, streakRotateMax);
    }
}

void* ZPGoSun::GetInterface(const char* interfaceName)
{
    // The name is compared without regard to case. The pointer comes back as void* made from a
    // ZPGoSun*, so it must be cast back to exactly that type.
    return interfaceName && strcasecmp(interfaceName, "SUN") == 0 ? this : nullptr;
}

const char* ZPGoSun::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kSunPages);
}

// With sky coordinates the sun lies on a circle in the XY plane, which is then turned by rotation
// and moved by position. Radius 10 and angle 1.4 give about (1.70, 9.85, 0) before the turn.
Vector3 ZPGoSun::SunPosition() const
{
    if (!skyCoordinates)
        return position;
    Matrix4 turn;
    MatrixFromEuler(turn, rotation.x, rotation.y, rotation.z, 0.0f, 0.0f, 0.0f);
    const Vector3 onCircle(radius * std::cos(sunAngle), radius * std::sin(sunAngle), 0.0f);
    return Vec3TransformDirection(onCircle, turn) + position;
}

void ZPGoSun::StepVisibility(float dt, bool hidden)
{
    // A fade time of 0 or below fades at once.
    const float step = fadeTime > 0.0f ? dt / fadeTime : (hidden ? -1.0f : 1.0f);
    // The sign comes from hidden alone. With a fadeTime of 2, a dt of 0.5 moves visibility by
    // 0.25; the limits below keep it from 0 to 1.
    visibility += hidden ? -std::fabs(step) : std::fabs(step);
    if (visibility < 0.0f)
        visibility = 0.0f;
    if (visibility > 1.0f)
        visibility = 1.0f;
}

// With dayLength 60, a dt of 0.5 adds about 0.052 radians, or 3 degrees. A dayLength of 0 holds
// the sun at startAngle and avoids the division.
void ZPGoSun::StepSunAngle(float dt)
{
    if (!skyCoordinates)
        return;
    if (dayLength == 0.0f)
        sunAngle = startAngle;
    else
        sunAngle += kSunFullTurn * dt / dayLength;
    // One subtraction is enough as long as a step adds less than a full turn.
    if (sunAngle > kSunFullTurn)
        sunAngle -= kSunFullTurn;
}

// The one place the sun asks the scene whether something hides it: the
// nearest hit of the scene's root along the segment from the camera.
bool ZPGoSun::IsHidden(const Vector3& camera, const Vector3& sun)
{
    // Without a scene or a root there is nothing to hide the sun, so it counts as visible.
    if (!g_sceneGraph)
        return false;
    ZPUID rootId;
    g_sceneGraph->GetRoot(rootId);
    ZPIGObject* root = ZPIGObject::FromUid(rootId);
    if (!root)
        return false;
    ZPUID hitId;
    Vector3 hit;
    // A negative result means no hit. The hit point is required by the call but not used.
    return root->PickByRay(hitId, camera, sun, &hit) >= 0.0f;
}

// ---------------------------------------------------------------------------
// The scene block

namespace {

// The cast is unchecked, so the functions of the table may be given nothing but a ZPGoSun.
ZPGoSun& SunOf(ZPIGObject& object)
{
    return static_cast<ZPGoSun&>(object);
}

const ZPGoSun& SunOf(const ZPIGObject& object)
{
    return static_cast<const ZPGoSun&>(object);
}

// A texture's name as written: "(null)" for none.
template <CString ZPGoSun::*Name>
void GetTextureName(const ZPIGObject& object, GoValue& value)
{
    const CString& text = SunOf(object).*Name;
    // An empty name would leave the keyword without a value, so a word is written that SetTexture
    // understands as no texture.
    value.text = text.IsEmpty() ? "(null)" : text.GetText();
}

// A record's numbers after a line's tab, as one value.
void WriteNumbers(ZPIGObject& object, const char* word, const CString& numbers, char*& buffer, uint32_t& length)
{
    GoValue value;
    value.text = numbers;
    WriteGoLine(object, word, GoFieldKind::Word, value, buffer, length);
}

// Writes the keyword on a line of its own, then one line of nine numbers per entry: three colours
// of three components, in the order ReadLightColours takes them.
void WriteLightColours(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    WriteGoLine(object, "lightcolor", GoFieldKind::Flag, GoValue(), buffer, length);
    for (const SunLightColour& e : SunOf(object).lightColours)
        WriteNumbers(object, "",
                     FormatCString("%f %f %f %f %f %f %f %f %f", double(e.c[0][0]), double(e.c[0][1]),
                                   double(e.c[0][2]), double(e.c[1][0]), double(e.c[1][1]), double(e.c[1][2]),
                                   double(e.c[2][0]), double(e.c[2][1]), double(e.c[2][2])),
                     buffer, length);
}

bool ReadLightColours(ZPIGObject& object, ZP_PARSER& parser)
{
    // Up to 72 numbers; a short line reads what is there.
    for (SunLightColour& entry : SunOf(object).lightColours)
        for (auto& colour : entry.c)
            for (int k = 0; k < 3; ++k)
            {
                // The end of the numbers is not an error. After four numbers, the first colour and
                // the first component of the second are replaced, and the rest keep their former
                // values.
                if (!NumberFollows(parser))
                    return true;
                colour[k] = parser.GetFloat();
            }
    return true;
}

void WriteFlareElements(ZPIGObject& object, char*& buffer, uint32_t& length, ZPSceneReader*)
{
    const ZPGoSun& sun = SunOf(object);
    for (uint32_t i = 0; i < sun.flares.GetCount(); ++i)
    {
        const SunFlareElement& f = sun.flares[i];
        WriteNumbers(object, "flareelement",
                     FormatCString("%f %f %f %f %f %f %f", double(f.brightness), double(f.position), double(f.size),
                                   double(f.uv[0]), double(f.uv[1]), double(f.uv[2]), double(f.uv[3])),
                     buffer, length);
    }
}

// Each line adds one element to those already there. The seven numbers come in the order
// WriteFlareElements uses: brightness, position, size, then the four texture coordinates.
bool ReadFlareElement(ZPIGObject& object, ZP_PARSER& parser)
{
    SunFlareElement& element = SunOf(object).AddFlareElement();
    element.brightness = parser.GetFloat();
    element.position = parser.GetFloat();
    element.size = parser.GetFloat();
    for (float& value : element.uv)
        value = parser.GetFloat();
    return true;
}

} // namespace

GoFieldTable ZPGoSun::Fields()
{
    using S = ZPGoSun;
    // Rows are written in this order, and it matters for the streaks: their ranges stand before
    // streaknum, whose reading draws the random values from them. The word timeofday fills
    // dayLength.
    static const GoField rows[] = {
        GoSharedUid(),
        GoSharedDwFlags(),
        GoSharedCoords(),
        GoMemberField<&S::sunTextureName>(kKeyTextureSun, "texturesun")
            .Gets(&GetTextureName<&S::sunTextureName>)
            .Reads([](ZPIGObject& o, const GoValue& v) { SunOf(o).SetSunTexture(v.text.GetText()); }),
        GoMemberField<&S::flareTextureName>(kKeyTextureFlare, "textureflare")
            .Gets(&GetTextureName<&S::flareTextureName>)
            .Reads([](ZPIGObject& o, const GoValue& v) { SunOf(o).SetFlareTexture(v.text.GetText()); }),
        GoMemberField<&S::fadeTime>(kKeyFadeTime, "fadetime"),
        GoMemberField<&S::generationCount>(kKeyGenNum, "gennum"),
        GoMemberField<&S::skyCoordinates>(kKeySkyCoordinates, "usingskycoordinat"),
        GoMemberField<&S::radius>(kKeyRadius, "radius").Gets([](const ZPIGObject& o, GoValue& v) {
            // The cast is needed because GetBoundingRadius is not const, while the table hands
            // over a const object.
            v.f[0] = const_cast<ZPIGObject&>(o).GetBoundingRadius();
        }),
        GoMemberField<&S::dayLength>(kKeyTimeOfDay, "timeofday"),
        GoMemberField<&S::haloAlpha>(kKeyHaloAlpha, "haloalpha"),
        GoMemberField<&S::haloTextureName>(kKeyTextureHalo, "texturehalo")
            .Gets(&GetTextureName<&S::haloTextureName>)
            .Reads([](ZPIGObject& o, const GoValue& v) { SunOf(o).SetHaloTexture(v.text.GetText()); }),
        GoMemberField<&S::streakTextureName>(kKeyTextureStreak, "texturestreak")
            .Gets(&GetTextureName<&S::streakTextureName>)
            .Reads([](ZPIGObject& o, const GoValue& v) { SunOf(o).SetStreakTexture(v.text.GetText()); }),
        GoMemberField<&S::streakAlphaMin>(kKeyStreakAlphaMin, "streakalphamin"),
        GoMemberField<&S::streakAlphaMax>(kKeyStreakAlphaMax, "streakalphamax"),
        GoMemberField<&S::streakRotateMin>(kKeyStreakRotateMin, "streakrotatemin"),
        GoMemberField<&S::streakRotateMax>(kKeyStreakRotateMax, "streakrotatemax"),
        GoMemberField<&S::streakWidthMin>(kKeyStreakWMin, "streakwmin"),
        GoMemberField<&S::streakWidthMax>(kKeyStreakWMax, "streakwmax"),
        GoMemberField<&S::streakHeightMin>(kKeyStreakHMin, "streakhmin"),
        GoMemberField<&S::streakHeightMax>(kKeyStreakHMax, "streakhmax"),
        GoMemberField<&S::streakMinWidth>(kKeyStreakMinWidth, "streakminwidth"),
        GoMemberField<&S::streakHideTime>(kKeyStreakHideTime, "streakhidetime"),
        // The count of the streaks, written as a real; the flare elements
        // stay as they are.
        GoValueField(kKeyStreakNum, "streaknum", GoFieldKind::Float)
            .Gets([](const ZPIGObject& o, GoValue& v) { v.f[0] = float(SunOf(o).streaks.GetCount()); })
            .Reads([](ZPIGObject& o, const GoValue& v) {
                const float value = v.f[0];
                // The range is checked before the conversion, because casting a float too large
                // for an int is undefined. 12.7 gives 12 and 5000 gives 1024, while negative,
                // infinite and NaN values give 0.
                const int32_t count = std::isfinite(value) && value > 0.0f
                                          ? (value >= float(kMaxSunStreaks) ? kMaxSunStreaks : int32_t(value))
                                          : 0;
                SunOf(o).SetStreakCount(count);
                SunOf(o).RandomiseStreaks();
            }),
        GoMemberField<&S::sunSize>(kKeySunSize, "sunsize"),
        GoMemberField<&S::sizeFalloff>(kKeySunSizeK, "sunsizek"),
        GoMemberField<&S::flareMinSize>(kKeyFlareMinSize, "flareminsize"),
        GoMemberField<&S::flareFadeTime>(kKeyFlareFadeTime, "flarefadetime"),
        GoCustomField(kKeyLightColor, "lightcolor", &WriteLightColours, &ReadLightColours),
        GoMemberField<&S::startAngle>(kKeySunPos, "sunpos").Reads([](ZPIGObject& o, const GoValue& v) {
            // Both are set, so the sun moves to the new angle at once and also returns to it when
            // dayLength is 0.
            SunOf(o).startAngle = SunOf(o).sunAngle = v.f[0];
        }),
        GoCustomField(kKeyFlareElement, "flareelement", &WriteFlareElements, &ReadFlareElement),
        GoSharedAttributes(),
    };
    return rows;
}

bool ZPGoSun::ReadSunKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser)
{
    return ReadGoField(Fields(), object, token, parser);
}

bool ZPGoSun::ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                             ZPSceneReader* reader)
{
    const bool read = ReadBlock(newUid, parser, links, reader, true, &ZPGoSun::ReadSunKey);
    // Comes after the block so that nothing read from it can override this call.
    SetSelectedFlag(false, false);
    return read;
}

bool ZPGoSun::WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer)
{
    // Skipping an object marked as not to be saved counts as success, and the buffer stays
    // untouched.
    if (dwflags & GOFLAG_NOT_SAVED)
        return true;
    WriteGoBlockHeader(*this, "SUN", buffer, length);
    ZPIGObject::WriteToScript(buffer, length, writer);
    WriteGoFields(Fields(), *this, buffer, length, writer);
    WriteBlockEnd(buffer, length, writer);
    return true;
}
