#pragma once
// MRV_DAYTIME_LIGHTING: the lighting of the four times of day (the "daytime"
// blocks of the arena list "system\DEDOziziVi.ini") and the blended profile
// that is applied to the render parameters, the scene's sun light and the
// hex map's daytime variant.

#include "kernel/zp_uid.h"
#include "kernel/zp_string.h"

#include <cstdint>

class Matrix4;
class ZP_PARSER;

enum MRV_DAYTIME : int32_t
{
    MRV_DAYTIME_MORNING = 0,
    MRV_DAYTIME_NOON = 1,
    MRV_DAYTIME_EVENING = 2,
    MRV_DAYTIME_NIGHT = 3,
};

// Seconds of the blend from one time of day into the next.
extern float DaytimeChangePeriod;

uint32_t PackRGB(float r, float g, float b);

struct MRVDAYTIMEPROFILE
{
    uint8_t glowA = 0;
    uint8_t glowB = 0;
    float glowPower = 1.0f;
    float glowOffset = 1.0f;
    float blurBurn = 1.0f;
    float glowColor[3] = {1.0f, 1.0f, 1.0f};
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    uint32_t ambient = 0;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogDensity = 0.0f;
    uint32_t fogColor = 0xFFFFFFFFu;
    int32_t fogType = 0;
    uint32_t shadowColor = 0xFF000000u;
    uint32_t unitLight = PackRGB(0.8f, 0.75f, 0.4f);
    float shadowIntensity = 0.0f;
    float lightAzimuth = 180.0f;
    float lightHeight = 45.0f;
    CString name;
    CString environmentMap;
};

// The keyword of the arena list that opens a daytime block.
constexpr int32_t MRV_DAYTIME_KEYWORD = 57;

class MRV_DAYTIME_LIGHTING
{
public:
    MRV_DAYTIME_LIGHTING();

    // After the arena list's "daytime": the name, then its block.
    static void ReadDaytime(ZP_PARSER& parser, MRV_DAYTIME_LIGHTING& lighting);
    // "{" keyword lines "}"; returns the last token id.
    static int32_t ReadProfile(ZP_PARSER& parser, MRVDAYTIMEPROFILE& profile);
    // 0..3 by name (any case), 5 for an empty or unknown name.
    static int32_t GetIndex(const char* name);
    // Blends the previous time of day into d by t into profile 4 and applies
    // it to the scene (its root when the id names no object).
    void Apply(int32_t d, float t, const ZPUID& scene);

    MRVDAYTIMEPROFILE profiles[5];
};

// The keywords of a daytime block, for the arena list parser.
void SFDaytimeParserInit(ZP_PARSER& parser);
uint32_t BlendColor(uint32_t a, uint32_t b, float t);
float BlendAngle(float a, float b, float t);
// The sun's matrix: axes perpendicular to the direction of (height,
// azimuth) in degrees, the third pointing back to the origin, standing 10000
// away. The height is limited to 5..90.
void BuildLightMatrix(Matrix4& out, float height, float azimuth);
// The profile's render parameters, and its colours and direction on the
// first light below the scene.
void ApplyProfileToScene(const ZPUID& scene, const MRVDAYTIMEPROFILE& profile);
