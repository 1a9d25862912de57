#include "scene/zp_camera_input.h"

#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"

void BindCameraKeys(const CameraKeyBinding* bindings, int32_t count, int32_t* actions)
{
    if (!g_input)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        actions[i] = g_input->FindOrAddAction(bindings[i].name, nullptr, false);
        g_input->BindKey(actions[i], bindings[i].key);
    }
}

int32_t CameraActionState(int32_t actionId)
{
    if (!g_input || actionId < 0)
        return INPUT_STATE_UP;
    return g_input->GetState(actionId).state;
}

void SetCameraView(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    if (g_graphics)
        g_graphics->SetCameraLookAt(eye, target, up);
}

Vector3 ShadowLightDirection()
{
    Vector3 d(0.0f, -0.99f, -0.01f);
    if (g_geometry)
        if (ZPLight* light = g_geometry->GetMainLight())
            d = light->GetDirection();
    return d;
}
