#pragma once
// ZPGoSun: the scene's sun. A camera-facing disc at the object's position, or
// running round a circle about it as the day goes by, with lens flares strung
// through the screen centre, a halo and a fan of streaks around its screen
// point. It fades out while something stands between the camera and it.

#include "Headers/zp_igobject.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

class GENERAL_TEXTURE;
class ZP_GRAPHICS;
class IDirect3DVertexBuffer9;

struct SunFlareElement
{
    float size = 0.0f;      // share of 512 pixels at full size
    float position = 0.0f;  // 0 at the sun's screen point, 1 at its mirror point
    float brightness = 0.0f;
    float uv[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float fade = 0.0f;
};

struct SunStreak
{
    float widthFactor = 0.0f;
    float heightFactor = 0.0f;
    float alpha = 0.0f;
    float rotation = 0.0f;
    float directionCos = 0.0f;
    float directionSin = 0.0f;
    float baseAngle = 0.0f;
};

// One colour of the light colour table (r, g, b, a).
struct SunLightColour
{
    float c[3][4];
};

// The flare rectangle and colour one element gets this frame (kept for tools
// and tests: what the last Render drew, or would have drawn).
struct SunFlareDraw
{
    float x = 0.0f, y = 0.0f;
    float size = 0.0f;
    float alpha = 0.0f;
};

class ZPGoSun : public ZPIGObject
{
public:
    explicit ZPGoSun(ZP_GEOMETRY* owner);
    ~ZPGoSun() override;

    static constexpr uint32_t kStreakBytes = 168;
    static constexpr int32_t kDefaultStreaks = 32;

    const char* GetClassName() override { return "ZPGoSun"; }
    void* GetInterface(const char* interfaceName) override;
    void Render() override;
    float GetBoundingRadius() override { return radius; }
    bool IsInFrustum(const Frustum&) override { return true; }
    int32_t GetEditorScrollCount() override { return 6; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    // The block's fields, in the order they are written.
    static std::span<const GoField> Fields();

    bool Init();
    void Release();
    void SetSunTexture(const char* textureName);
    void SetFlareTexture(const char* textureName);
    void SetStreakTexture(const char* textureName);
    void SetHaloTexture(const char* textureName);
    const char* GetSunTextureName() const { return NameOrNull(sunTextureName); }
    const char* GetFlareTextureName() const { return NameOrNull(flareTextureName); }
    const char* GetStreakTextureName() const { return NameOrNull(streakTextureName); }
    const char* GetHaloTextureName() const { return NameOrNull(haloTextureName); }
    SunFlareElement& AddFlareElement();
    void SetStreakCount(int32_t count);
    void RandomiseStreaks();

    // Where the sun stands this frame.
    Vector3 SunPosition() const;
    // The position and visibility step of one frame by dt seconds; hidden:
    // whether something stands between the camera and the sun.
    void StepVisibility(float dt, bool hidden);
    void StepSunAngle(float dt);

    // Drawing pieces.
    void BuildSunQuad(const Vector3& sun);
    bool DrawSunQuad(const float uv[4], float alphaValue);
    float ScreenAngle(const Vector3& sun, float* distance = nullptr);
    void BuildStreakQuad(uint8_t*& write, float px, float py, float thickness, float alphaValue, float angle,
                         float lengthPixels);
    // The flares of one frame: fades stepped by dt, their rectangles placed.
    // Returns false when the sun is behind the camera.
    bool PlaceFlares(float dt);

    GENERAL_TEXTURE* sunTexture = nullptr;
    GENERAL_TEXTURE* flareTexture = nullptr;
    GENERAL_TEXTURE* streakTexture = nullptr;
    GENERAL_TEXTURE* haloTexture = nullptr;
    CDynamicArray<SunFlareElement> flares;
    CDynamicArray<SunStreak> streaks;
    ZP_GRAPHICS* graphics = nullptr;
    ZP_GEOMETRY* geometry = nullptr;
    float visibility = 1.0f;
    float haloAlpha = 0.25f;
    float sunSize = 1.0f;
    float sizeFalloff = 0.5f;
    float flareMinSize = 0.2f;
    float flareFadeTime = 1.0f;
    CString sunTextureName;
    CString flareTextureName;
    CString streakTextureName;
    CString haloTextureName;
    float streakAlphaMin = 0.0f, streakAlphaMax = 1.0f;
    float streakRotateMin = 0.0f, streakRotateMax = 1.0f;
    float streakWidthMin = 0.8f, streakWidthMax = 1.0f;
    float streakHeightMin = 0.001f, streakHeightMax = 0.03f;
    float streakMinWidth = 0.18f;
    float streakHideTime = 1.0f;
    float fadeTime = 1.0f;
    int32_t generationCount = 10;
    bool skyCoordinates = false;
    float radius = 10.0f;
    float startAngle = 1.4f;
    float sunAngle = 1.4f;
    float dayLength = 60.0f;
    float streakVisibility = 0.0f;
    Vector3 quad[4];
    IDirect3DVertexBuffer9* streakBuffer = nullptr;
    SunLightColour lightColours[8];
    // What the last frame placed (one per flare element) and where the sun's
    // screen point was.
    CDynamicArray<SunFlareDraw> flareDraws;
    float screenX = 0.0f, screenY = 0.0f;

private:
    static const char* NameOrNull(const CString& text) { return text.IsEmpty() ? nullptr : text.GetText(); }
    static bool ReadSunKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void SetTexture(GENERAL_TEXTURE*& texture, CString& storedName, const char* textureName);
    void SetDefaults();
    bool IsHidden(const Vector3& camera, const Vector3& sun);
    void DrawStreaks(float dt, float px, float py, float cx, float cy, bool inside);
};
