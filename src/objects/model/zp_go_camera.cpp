/*
 * Lets a scene object act as the renderer's camera, and supplies a quaternion blend for rotations.
 * The constructor takes the renderer's current parameters twice, as a whole copy and as separate
 * editable values. While the object is active, Process lays the editable values over the copy and
 * sends projection, parameters and view to the renderer. While it is inactive, Process sends the
 * untouched copy and Render draws the camera model instead. The mesh reference loaded in the
 * constructor is released in the destructor.
 */
#include "objects/model/zp_go_camera.h"

#include "geometry/zp_geometry.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_angle.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_quaternion.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_rc_mesh.h"

#include <cmath>

namespace {

constexpr uint32_t kCameraKind = 25;

const char* const kCameraPages[] = {"system\\tools\\scrollcamera.rs"};

} // namespace

ZP_GO_REGISTER_TYPE(ZPGoCamera, "ZPGoCamera", kCameraKind);

void QuaternionSlerp(const Quaternion& from, const Quaternion& to, float t, Quaternion& out)
{
    float d = from.x * to.x + from.y * to.y + from.z * to.z + from.w * to.w;
    float s = 1.0f;
    // A quaternion and its negative are the same rotation, so a negative dot product is folded and
    // the weight of from negated, which takes the shorter arc. With d = -0.5 and t = 0.5, d
    // becomes 0.5, theta is 60 degrees, both weights are about 0.577 and a ends as -0.577.
    if (d < 0.0f)
    {
        d = -d;
        s = -1.0f;
    }
    if (d > 1.0f)
        d = 1.0f;
    float a = 1.0f - t;
    float b = t;
    // A wide threshold: close pairs blend linearly.
    if (1.0f - d > 0.1f)
    {
        // The dot product is below 0.9 here, so theta is above 25 degrees and the division by
        // sinTheta stays well away from zero.
        const float theta = std::acos(d);
        const float sinTheta = std::sin(theta);
        a = std::sin((1.0f - t) * theta) / sinTheta;
        b = std::sin(t * theta) / sinTheta;
    }
    a *= s;
    const Quaternion f = from;
    out.x = f.x * a + to.x * b;
    out.y = f.y * a + to.y * b;
    out.z = f.z * a + to.z * b;
    out.w = f.w * a + to.w * b;
}

ZPGoCamera::ZPGoCamera(ZP_GEOMETRY* owner) : ZPGoCameraBase(owner, "ZPGoCamera"), m_owner(owner)
{
    uid.kind = kCameraKind;
    if (m_owner)
        m_owner->LoadMeshPart("system\\resources\\camera.g", m_model, false);
    if (g_graphics)
        g_graphics->GetRenderParams(m_params);
    fov = m_params.fov;
    nearPlane = m_params.nearPlane;
    farPlane = m_params.farPlane;
    fogStart = m_params.fogStart;
    fogEnd = m_params.fogEnd;
    fogDensity = m_params.fogDensity;
    fogColour = m_params.fogColor;
    fogType = m_params.fogKind;
}

ZPGoCamera::~ZPGoCamera()
{
    if (m_owner)
        m_owner->ReleaseMeshRef(m_model);
}

ZPGoCamera* ZPGoCamera::Create(ZP_GEOMETRY* owner)
{
    return new ZPGoCamera(owner);
}

void ZPGoCamera::Process()
{
    ZP_GRAPHICS* graphics = g_graphics;
    if (!graphics)
        return;
    if (!m_active)
    {
        graphics->SetRenderParams(m_params, false);
        return;
    }
    RECT rect = {0, 0, 0, 0};
    graphics->GetScreenRect(rect);
    Matrix4 projection;
    PerspectiveFovLH(projection, fov, float(rect.right - rect.left), float(rect.bottom - rect.top), nearPlane,
                     farPlane);
    graphics->SetProjectionMatrix(projection);
    graphics->SetPerspective(fov, -1.0f);
    // Starting from the captured copy keeps the parameters that have no editable field in this
    // class.
    GLOBALSETTINGS params = m_params;
    params.fov = fov;
    params.farPlane = farPlane;
    params.nearPlane = nearPlane;
    params.fogStart = fogStart;
    params.fogEnd = fogEnd;
    params.fogDensity = fogDensity;
    params.fogColor = fogColour;
    params.fogKind = fogType;
    graphics->SetRenderParams(params, false);
    const Vector3 eye = worldMatrix.GetRow(3);
    const Vector3 target = eye + worldMatrix.GetRow(0);
    const Vector3 up = worldMatrix.GetRow(1);
    Matrix4 view;
    MatrixLookAt(view, eye, target, up);
    graphics->SetViewMatrix(view);
    graphics->SetCameraLookAt(eye, target, up);
}

void ZPGoCamera::Render()
{
    if (m_active || !m_owner || m_owner->renderingReflection)
        return;
    OrientedBox box;
    box.SetMinMax(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    const int32_t parts = m_owner->GetMeshPartCount(m_model[0]);
    if (g_graphics)
        g_graphics->SetVertexShader(nullptr);
    for (int32_t i = 0; i < parts; ++i)
    {
        // The second element of the mesh reference selects the part, so it is rewritten before
        // each resource lookup.
        m_model[1] = i;
        if (ZPMeshResource* resource = m_owner->GetMeshResource(m_model))
        {
            box.SetTransform(worldMatrix);
            resource->Render(worldMatrix, &box, -1, true, nullptr, nullptr);
        }
    }
}

void ZPGoCamera::SetPosition(const Vector3& p)
{
    ZPIGObject::SetPosition(p);
}

void ZPGoCamera::SetRotation(const Vector3& r)
{
    // The angles are wrapped before the base call runs with the unchanged position, so that call
    // already finds the new rotation in its wrapped form.
    rotation = r;
    WrapAngles2Pi(rotation);
    ZPIGObject::SetPosition(position);
}

void ZPGoCamera::AddToScene()
{
    if (m_owner)
        m_owner->AddObjectToScene(this, 1);
}

void ZPGoCamera::RemoveFromScene()
{
    if (m_owner)
        m_owner->RemoveObjectFromScene(this, 1);
}

const char* ZPGoCamera::GetEditorScrollName(int32_t index)
{
    return GoEditorScrollName(index, kCameraPages);
}
