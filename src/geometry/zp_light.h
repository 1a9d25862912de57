#pragma once
// ZPLight: one light source of a scene (point, spot or directional), read
// from and written to "light" blocks, placed and turned like any scene
// object, optionally fading its colour, attenuation and range. It draws
// nothing itself: the light manager sends it to the device and the shaders
// read the main light's record.

#include "geometry/zp_go_plain.h"
#include "platform/d3d9/d3d9.h"

class ZP_GEOMETRY;

// The light's own types (the device numbers them one higher).
enum : int32_t
{
    ZPLIGHT_POINT = 0,
    ZPLIGHT_SPOT = 1,
    ZPLIGHT_DIRECTIONAL = 2,
};

// The shader-parameter command that starts a fade towards six new values.
constexpr int32_t ZPLIGHT_FADE_COMMAND = 32;

// The abstract light: a scene object whose place and turn are its own.
class ZPILight : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;
};

class ZPLight : public ZPILight
{
public:
    explicit ZPLight(ZP_GEOMETRY* owner);

    void Process() override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    // A whole matrix turns and moves the light as SetPosition and
    // SetRotation do: the record's position and direction follow it (the
    // daytime lighting places the sun this way).
    void SetMatrix(const Matrix4& m, bool absolute) override;
    float RayHitDistance(const Vector3&, const Vector3&, Vector3*) override { return -1.0f; }
    float GetBoundingRadius() override { return 0.25f; }
    float PickByRay(ZPUID&, const Vector3&, const Vector3&, Vector3*) override { return -1.0f; }
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order it writes them.
    static std::span<const GoField> Fields();
    void SetLightingMode(int32_t) override { excluded = true; }
    void UpdateLighting(int32_t) override { excluded = false; }

    using ZPIGObject::SetShaderParam;
    // Command 32 starts a fade: the current end values become the start
    // values, the six values (red, green, blue, unused, attenuation 0,
    // range) the end values, and the elapsed time starts again. Other
    // commands are ignored.
    void SetShaderParam(int32_t command, const float* values);
    // Starts a fade from the light's present values to `to` over `duration`
    // seconds, as the movie player does.
    void StartFade(const float to[6], float duration);

    // Where the light points: the normalised third row of the world matrix,
    // or the direction a tool or a view turned it to.
    Vector3 GetDirection() const;
    void SetDirectionOverride(const Vector3& direction);

    float intensity = 1.0f;
    D3DLIGHT9 light{};
    bool excluded = false;
    // Red, green, blue, (unused), attenuation 0, range; both start as the
    // light's default values so that a fade never reads unset numbers.
    float fadeFrom[6];
    float fadeTo[6];
    bool fading = false;
    // A duration of 0 (or less) holds the end values at once.
    float fadeDuration = 0.0f;
    float fadeElapsed = 0.0f;

    // Keyword ids of the light block.
    enum : int32_t
    {
        KEY_DIFFUSE = 404,
        KEY_AMBIENT = 405,
        KEY_SPECULAR = 406,
        KEY_TYPE = 322,
        KEY_RANGE = 407,
        KEY_FALLOFF = 408,
        KEY_ATTENUATION = 409,
        KEY_CONE = 410,
    };

    // One fade step: the values at elapsed time t of the light's fade.
    void ApplyFade();

private:
    ZP_GEOMETRY* m_owner;
    bool m_hasDirection = false;
    Vector3 m_direction;
};
