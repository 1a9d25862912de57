#pragma once
// ZPGoCamera: a scene object standing for a camera. In the editor it shows a
// small camera model; while its active byte is set it takes over the view
// every update: projection from its own field of view and planes, its copy of
// the render parameters, and a view along its local X axis. QuaternionSlerp
// is the rotation blend of the camera tracks and the movie objects.

#include "geometry/zp_go_plain.h"
#include "graphics/zp_global_settings.h"

class ZP_GEOMETRY;
struct Quaternion;

// Blends from towards to by t. Pairs whose folded dot product is at least 0.9
// blend linearly; the result is not normalised. out may alias an input.
void QuaternionSlerp(const Quaternion& from, const Quaternion& to, float t, Quaternion& out);

class ZPGoCameraBase : public PlainSceneObject
{
public:
    using PlainSceneObject::PlainSceneObject;
};

class ZPGoCamera : public ZPGoCameraBase
{
public:
    explicit ZPGoCamera(ZP_GEOMETRY* owner);
    ~ZPGoCamera() override;

    static ZPGoCamera* Create(ZP_GEOMETRY* owner);

    void Process() override;
    void Render() override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;

    bool IsActive() const { return m_active != 0; }
    void SetActive(bool on) { m_active = on ? 1 : 0; }

    // The camera's own values, copied from the render parameters at
    // construction.
    float fov = 1.0f;
    float nearPlane = 1.0f;
    float farPlane = 1000.0f;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogDensity = 0.0f;
    int32_t fogType = 0;
    uint32_t fogColour = 0;

private:
    ZP_GEOMETRY* m_owner;
    int32_t m_model[2] = {-1, 0};
    uint8_t m_active = 0;
    GLOBALSETTINGS m_params;
};
