#pragma once
// The orbit camera of the screens that show one unit as a 3-D model (party
// inventory, stat inventory, town units, unit upgrade). The player turns it
// with the middle or right mouse button held (the cursor hidden and replaced
// by the rotate cursor) or with the two turn keys, and zooms with the wheel.
// Pitch, yaw and distance each glide from their current value towards a
// target every frame. The camera only computes an eye and a look-at point;
// the owning screen hands them to the graphics service.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_uid.h"

#include <Headers/igui.h>

#include <cstdint>

constexpr const char* kRotateCameraCursor = "Resources\\Interface\\cursors\\cursor_rotate_camera.t";

// What the camera reads of the input and the cursor: the engine's (input
// map, graphics cursor, GUI and core) unless a tool or test sets its own.
class UnitViewInput
{
public:
    virtual ~UnitViewInput() = default;
    // The action of that name, created when missing, bound to the code.
    virtual int32_t BindAction(const char* name, int32_t code) = 0;
    // 0 up, 1 held, 2 pressed this frame, 3 released this frame.
    virtual int32_t GetActionPhase(int32_t action) = 0;
    virtual int32_t GetActionValue(int32_t action) = 0;
    virtual POINT GetCursor() = 0;
    virtual void SetCursor(POINT point) = 0;
    virtual void ShowSystemCursor(bool show) = 0;
    virtual void SetRotateCursor(const RECT& rect) = 0;
    virtual void ClearRotateCursor() = 0;
    // A game screen claims the mouse, or a GUI window lies under it.
    virtual bool IsMouseOverScreen() = 0;
    virtual bool IsWindowUnderCursor() = 0;
    // The setting fCameraRotateScale (0 when missing).
    virtual float GetRotateScaleSetting() = 0;
};

UnitViewInput& EngineUnitViewInput();

// The look-at point and the model's box that Focus aims at: the point on
// the model (a bone, the skeleton or the origin, raised by
// UnitViewCameraUp) and the box's centre and half extents.
struct UnitViewTarget
{
    Vector3 point;
    Vector3 boxCentre;
    Vector3 boxHalf;
};

class UnitViewCamera
{
public:
    UnitViewCamera() { Reset(); }

    void Reset();
    void Init(int32_t window);
    void Update(float dt);
    void Apply(float t);
    void SetAngles(float pitch, float yaw, bool snap);
    // Aims at the scene object's bone (its skeleton, or the origin without
    // one); an id that names no object aims at the world's origin.
    void Focus(const ZPUID& object, const char* boneName, bool snap);
    // The same for a model already measured; null for no object.
    void FocusOn(const UnitViewTarget* target, bool snap);
    bool TestInput(int32_t state);
    // The model's look-at point and box, false when the id names no object.
    static bool MeasureObject(const ZPUID& object, const char* boneName, UnitViewTarget& out);

    UnitViewInput& Input() { return input ? *input : EngineUnitViewInput(); }

    // The data, in order.
    float minDistance = 1.0f;
    float maxDistance = 5.9f;
    float pitch = 0.0f;
    float targetPitch = 0.0f;
    float minPitch = 0.0f;
    float maxPitch = 0.5235988f;
    float yaw = 0.0f;
    float targetYaw = 0.0f;
    float distance = 4.0f;
    float targetDistance = 4.0f;
    Vector3 eye{0.0f, 1.0f, -3.0f};
    Vector3 lookAt{0.0f, 1.0f, 0.0f};
    int32_t wheelAction = -1;
    int32_t middleAction = -1;
    int32_t rightAction = -1;
    int32_t turnLeftAction = -1;
    int32_t turnRightAction = -1;
    POINT lastCursor{0, 0};
    float turnDirection = 0.0f;
    POINT dragStart{0, 0};
    bool rotating = false;
    float rotateScale = 0.1f;
    UnitViewInput* input = nullptr;

private:
    float ReadRotateScale();
    void WrapYaw();
};
