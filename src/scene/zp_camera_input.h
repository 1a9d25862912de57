#pragma once
// What the arena camera and the world-map camera do alike: bind their keys,
// read an action's state, place the view and find the main light's direction.

#include "kernel/math/zp_vector.h"

#include <cstdint>

struct CameraKeyBinding
{
    const char* name;
    int32_t key;
};

// Finds or adds each named action, binds its key and keeps its id in actions.
void BindCameraKeys(const CameraKeyBinding* bindings, int32_t count, int32_t* actions);
// The state of a bound action; up without input or binding.
int32_t CameraActionState(int32_t actionId);
void SetCameraView(const Vector3& eye, const Vector3& target, const Vector3& up);
// The main light's direction, or a steep default without one.
Vector3 ShadowLightDirection();
