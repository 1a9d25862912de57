// The unit-view orbit camera of the unit screens.

#include "game/screens/gmMRVUnitViewCamera.h"

#include "game/core/gmMRVCore.h"
#include "game/screens/gmMRVScreenSettings.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "objects/model/zp_skeleton_interface.h"
#include "scene/zp_scene.h"

#include <Headers/zp_igobject.h>

#include <algorithm>
#include <cmath>

namespace {

// Orbits a camera round a point on the displayed unit. Focus measures the object and FocusOn turns
// its size into distance limits and wanted values; Update reads the input, changes those wanted
// values and lets Apply move the current ones towards them and place the eye. Angles and distance
// thus exist twice, as a target and as a current value. Input arrives through UnitViewInput, for
// which the engine's version is given here, and Init must bind the actions before Update can react
// to them.
constexpr float kCamTwoPi = 6.283186f;
constexpr float kCamInverseTwoPi = 0.15915492f;
// The game core's unit-view rotation factor.
constexpr float kCamRotationFactor = 2.0f;
// An input value of 120 changes the wanted distance by 1.2.
constexpr float kCamWheelStep = 0.01f;
constexpr float kCamDefaultRotateScale = 0.1f;
constexpr uint32_t kCamSkeletonKind = 9;

// Input codes of the bindings: the wheel, the middle and right buttons,
// the left and right arrow keys.
constexpr int32_t kCamCodeWheel = 257;
constexpr int32_t kCamCodeMiddle = 4;
constexpr int32_t kCamCodeRight = 2;
constexpr int32_t kCamKeyLeft = 37;
constexpr int32_t kCamKeyRight = 39;

// Limits may be crossed here, which std::clamp does not allow: 1 between 6 and 4 becomes 6, then
// 4.
float CamClamp(float value, float low, float high)
{
    // The lower bound first: crossed limits end at the upper one.
    if (value < low)
        value = low;
    if (value > high)
        value = high;
    return value;
}

// Passes the camera's questions on to the engine. Where a service is absent, the answer is a
// neutral one: no action, button up, value 0, cursor at the origin.
class CamEngineInput final : public UnitViewInput
{
public:
    // A negative result marks an action that could not be bound; the two readers below take it as
    // released and zero.
    int32_t BindAction(const char* name, int32_t code) override
    {
        if (!g_input)
            return -1;
        const int32_t action = g_input->FindOrAddAction(name, nullptr, false);
        if (action >= 0)
            g_input->BindKey(action, code);
        return action;
    }
    int32_t GetActionPhase(int32_t action) override
    {
        InputActionState state;
        return action >= 0 && g_input && g_input->GetActionState(action, state) ? state.state : INPUT_STATE_UP;
    }
    int32_t GetActionValue(int32_t action) override
    {
        InputActionState state;
        return action >= 0 && g_input && g_input->GetActionState(action, state) ? state.intValue : 0;
    }
    POINT GetCursor() override
    {
        int32_t x = 0, y = 0;
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->GetCursorPos(&x, &y);
        return POINT{x, y};
    }
    void SetCursor(POINT point) override
    {
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->SetCursorPos(int32_t(point.x), int32_t(point.y));
    }
    void ShowSystemCursor(bool show) override
    {
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->ShowCursor(show);
    }
    void SetRotateCursor(const RECT& rect) override
    {
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->SetSoftwareCursor(rect, kRotateCameraCursor);
    }
    void ClearRotateCursor() override
    {
        if (ZP_GRAPHICS* graphics = CoreGraphics())
            graphics->ClearSoftwareCursor();
    }
    bool IsMouseOverScreen() override
    {
        GMMRVCORE* core = GMMRVCORE::Get();
        return core && core->IsMouseOverInterface();
    }
    bool IsWindowUnderCursor() override { return g_gui && g_gui->GetWindowUnderCursorByIndex() != 0; }
    // Zero stands for a setting that does not exist, and ReadRotateScale replaces it with the
    // default.
    float GetRotateScaleSetting() override
    {
        bool found = false;
        const float value = g_kernel ? g_kernel->GetFloatVar("fCameraRotateScale", &found) : 0.0f;
        return found ? value : 0.0f;
    }
};

} // namespace

// One shared instance, built at the first call.
UnitViewInput& EngineUnitViewInput()
{
    static CamEngineInput input;
    return input;
}

float UnitViewCamera::ReadRotateScale()
{
    const float scale = Input().GetRotateScaleSetting();
    // Zero, negative, infinite and NaN settings all fall back to the default, so a bad value
    // cannot freeze or break the turning.
    return scale > 0.0f && std::isfinite(scale) ? scale : kCamDefaultRotateScale;
}

void UnitViewCamera::Reset()
{
    minDistance = ScreenSettings::UnitViewDistanceMin;
    maxDistance = ScreenSettings::UnitViewDistanceMax;
    pitch = targetPitch = 0.0f;
    minPitch = 0.0f;
    // Radians: the camera can rise from level to 30 degrees and never goes below level.
    maxPitch = 0.5235988f;
    yaw = targetYaw = 0.0f;
    distance = targetDistance = 4.0f;
    // Holds until the first Apply, which works the eye out from the angles and the distance.
    eye = Vector3(0.0f, 1.0f, -3.0f);
    lookAt = Vector3(0.0f, 1.0f, 0.0f);
    lastCursor = dragStart = POINT{0, 0};
    turnDirection = 0.0f;
    rotating = false;
    rotateScale = ReadRotateScale();
}

void UnitViewCamera::Init(int32_t)
{
    UnitViewInput& in = Input();
    wheelAction = in.BindAction("dwMouseScroll", kCamCodeWheel);
    middleAction = in.BindAction("gmMRV_MMB", kCamCodeMiddle);
    rightAction = in.BindAction("gmMRV_MRB", kCamCodeRight);
    turnLeftAction = in.BindAction("gmMRV_CameraTurnLeft", kCamKeyLeft);
    turnRightAction = in.BindAction("gmMRV_CameraTurnRight", kCamKeyRight);
    // Starts from where the cursor is, so that the first drag does not see a jump from the origin.
    lastCursor = in.GetCursor();
    rotating = false;
}

// Also sets turnDirection for the state asked about, overwriting the previous answer. Update must
// therefore use the direction before it asks about the next state. With both arrow keys in that
// state, the right one wins.
bool UnitViewCamera::TestInput(int32_t state)
{
    UnitViewInput& in = Input();
    const bool left = in.GetActionPhase(turnLeftAction) == state;
    const bool right = in.GetActionPhase(turnRightAction) == state;
    turnDirection = 0.0f;
    if (left)
        turnDirection = 1.0f;
    if (right)
        turnDirection = -1.0f;
    return in.GetActionPhase(middleAction) == state || in.GetActionPhase(rightAction) == state || left || right;
}

void UnitViewCamera::WrapYaw()
{
    if (!(targetYaw > kCamTwoPi || targetYaw < -kCamTwoPi))
        return;
    // Both yaws are shifted by the same whole turns, so their difference, and with it the turn in
    // progress, is kept. A target of 7.0 with a yaw of 6.5 becomes about 0.717 and 0.217.
    const float wrap = std::floor(targetYaw * kCamInverseTwoPi) * kCamTwoPi;
    targetYaw -= wrap;
    yaw -= wrap;
}

void UnitViewCamera::Update(float dt)
{
    UnitViewInput& in = Input();
    const POINT cursor = in.GetCursor();
    const bool overScreen = in.IsMouseOverScreen();
    const bool overWindow = in.IsWindowUnderCursor();
    float yawDelta = 0.0f, pitchDelta = 0.0f;

    // A turn can begin only with the cursor off the interface; once begun, it goes on wherever the
    // cursor is.
    if (TestInput(INPUT_STATE_PRESSED) && !rotating && !overWindow && !overScreen)
    {
        dragStart = cursor;
        in.ShowSystemCursor(false);
        in.SetRotateCursor(RECT{dragStart.x, dragStart.y, 0, 0});
        in.SetCursor(dragStart);
        rotating = true;
    }
    if (TestInput(INPUT_STATE_HELD) && rotating)
    {
        // Read again while turning, so a changed setting acts at once.
        rotateScale = ReadRotateScale();
        float rawYaw = 0.0f, rawPitch = 0.0f;
        if (turnDirection != 0.0f)
            rawYaw = turnDirection * dt * rotateScale * 1000.0f;
        else
        {
            rawYaw = float(cursor.x - lastCursor.x);
            rawPitch = float(cursor.y - lastCursor.y);
        }
        // With a step of 0.02 and a scale of 0.1 this is 0.004: 50 pixels turn by 0.2 radians. A
        // key gives a raw value of 2 and so 0.008, as the step and the scale enter it twice.
        const float k = kCamRotationFactor * dt * rotateScale;
        yawDelta = rawYaw * k;
        pitchDelta = rawPitch * k;
        // Keeps the hidden cursor in place, so a long drag does not run into the edge of the
        // screen.
        in.SetCursor(lastCursor);
    }
    if (TestInput(INPUT_STATE_RELEASED) && rotating)
    {
        in.ShowSystemCursor(true);
        rotating = false;
        in.ClearRotateCursor();
        // The cursor reappears where the drag began.
        in.SetCursor(dragStart);
    }
    targetDistance += float(in.GetActionValue(wheelAction)) * kCamWheelStep;
    targetDistance = CamClamp(targetDistance, minDistance, maxDistance);
    // Where the cursor stands now: put back while turning, so that the next
    // frame measures the movement from there.
    lastCursor = in.GetCursor();
    targetYaw += yawDelta;
    WrapYaw();
    targetPitch = CamClamp(targetPitch + pitchDelta, minPitch, maxPitch);
    Apply(dt);
}

// t is the share of the remaining way covered: from 4 towards 6 with 0.1 gives 4.2. Zero moves
// nothing and just places the eye again.
void UnitViewCamera::Apply(float t)
{
    pitch += (targetPitch - pitch) * t;
    yaw += (targetYaw - yaw) * t;
    targetDistance = CamClamp(targetDistance, minDistance, maxDistance);
    distance += (targetDistance - distance) * t;
    // Points from the eye to the target, hence the subtraction below. At zero angles and distance
    // 4 the eye is 4 behind on z; a pitch of 30 degrees raises it by 2.
    const Vector3 offset(distance * std::cos(pitch) * std::sin(yaw), -distance * std::sin(pitch),
                         distance * std::cos(pitch) * std::cos(yaw));
    eye = lookAt - offset;
}

void UnitViewCamera::SetAngles(float newPitch, float newYaw, bool snap)
{
    targetPitch = CamClamp(newPitch, minPitch, maxPitch);
    targetYaw = newYaw;
    // Wrapping shifts the current yaw as well, so it comes before the snap copies the target.
    WrapYaw();
    if (snap)
    {
        pitch = targetPitch;
        yaw = targetYaw;
    }
}

bool UnitViewCamera::MeasureObject(const ZPUID& object, const char* boneName, UnitViewTarget& out)
{
    if (object.IsNull() || !g_kernel || !g_kernel->IsObjectValid(object))
        return false;
    ZPIGObject* model = ZPIGObject::FromUid(object);
    if (!model)
        return false;
    // Remains the origin if no skeleton is found. Otherwise the named bone is preferred, and the
    // skeleton object's own position is used when the bone or its matrix is not available.
    Vector3 point(0.0f, 0.0f, 0.0f);
    ZPUID skeletonId;
    if (g_scene && g_scene->FindObjectByType(skeletonId, kCamSkeletonKind, &object, nullptr))
    {
        SkeletonInterface* skeleton = FindSkeleton(skeletonId);
        const int32_t bone = skeleton && boneName ? skeleton->FindBone(boneName) : -1;
        Matrix4 matrix;
        if (skeleton && bone >= 0 && skeleton->GetBoneMatrix(bone, matrix, false))
            point = matrix.GetRow(3);
        else if (ZPIGObject* skeletonObject = ZPIGObject::FromUid(skeletonId))
            skeletonObject->GetPosition(point);
    }
    point.y += ScreenSettings::UnitViewCameraUp;
    out.point = point;
    // The bounds are refreshed before the box is read. Without a box, the sizes are zero and the
    // measurement still counts as successful.
    model->UpdateBounds();
    OrientedBox box;
    if (model->GetObb(box))
    {
        out.boxCentre = box.worldCentre;
        out.boxHalf = box.worldExtents;
    }
    else
        out.boxCentre = out.boxHalf = Vector3(0.0f, 0.0f, 0.0f);
    return true;
}

void UnitViewCamera::Focus(const ZPUID& object, const char* boneName, bool snap)
{
    UnitViewTarget target;
    // An object that cannot be measured is passed on as null, which FocusOn takes as having no
    // target.
    FocusOn(MeasureObject(object, boneName, target) ? &target : nullptr, snap);
}

void UnitViewCamera::FocusOn(const UnitViewTarget* target, bool snap)
{
    const float settingMin = ScreenSettings::UnitViewDistanceMin;
    const float settingMax = ScreenSettings::UnitViewDistanceMax;
    if (!target)
    {
        lookAt = Vector3(0.0f, 0.0f, 0.0f);
        // Crossed or negative settings are ignored and the earlier limits stay.
        if (settingMin <= settingMax && settingMax >= 0.0f)
        {
            minDistance = settingMin;
            maxDistance = settingMax;
        }
        // A zero step places the eye for the new target without easing or turning.
        Update(0.0f);
        return;
    }
    const Vector3& p = target->point;
    const Vector3 low = target->boxCentre - target->boxHalf - p;
    const Vector3 high = target->boxCentre + target->boxHalf - p;
    // The farthest side of the box from the point. With the point at the centre and half sizes
    // 0.5, 1 and 0.8, the reach is 0.8 and the height 1.
    const float reach = std::max({std::fabs(low.x), std::fabs(high.x), std::fabs(low.z), std::fabs(high.z)});
    const float height = std::max(std::fabs(low.y), std::fabs(high.y));
    // Ties the nearest distance to the reach, so that zooming in stops outside a wide unit where
    // the settings allow it.
    const float newMin = CamClamp(reach, settingMin, settingMax);
    const float wanted = height * ScreenSettings::UnitViewHeightFactor + reach;
    // The configured distance is a lower bound: a small unit is seen from there, a large one from
    // farther away.
    const float want = ScreenSettings::UnitViewDistance > wanted ? ScreenSettings::UnitViewDistance
                                                                 : std::min(wanted, settingMax);
    if (newMin <= settingMax && settingMax >= 0.0f)
    {
        minDistance = newMin;
        maxDistance = settingMax;
    }
    lookAt = p;
    if (snap)
    {
        SetAngles(0.0f, 0.0f, true);
        // Current and wanted distance are set together, so there is no visible glide.
        distance = targetDistance = CamClamp(want, minDistance, maxDistance);
        Update(0.0f);
    }
    else
    {
        // Sets the wanted values alone; later updates ease towards them, though the point looked
        // at has already changed.
        targetPitch = CamClamp(0.0f, minPitch, maxPitch);
        targetYaw = 0.0f;
        targetDistance = CamClamp(want, minDistance, maxDistance);
    }
}
