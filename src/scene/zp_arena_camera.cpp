/*
 * Computes the arena view per frame from a target point, two angles and a distance, and replaces
 * it for a while with staged accent shots of a hit or an object. Apply drives a frame: Update
 * handles input and places the eye, then Track follows the units and runs a current accent through
 * UpdateAccent. AccentOnHit and AccentOnObject save the player's view through BeginAccent, and
 * EndAccent puts it back, so a running accent has to end before the next begins. The steps share
 * eye, target and distance, which makes their order matter.
 */
#include "scene/zp_arena_camera.h"

#include "base/crt_rand.h"
#include "geometry/zp_geometry.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_input.h"
#include "scene/zp_camera_input.h"
#include "script/zp_global_variables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Angles are in radians: the yaw limits of 1.0471976 are 60 degrees to either side.
// ArenaCameraPitch, ArenaCameraRot and ArenaCameraDistance also serve as fallbacks when the chosen
// preset has no numbered variable.
float ArenaCameraPitch = 0.4f;
float ArenaCameraPitchMin = 0.35f;
float ArenaCameraPitchMax = 1.5f;
float ArenaCameraRot = 0.0f;
float ArenaCameraRotMin = -1.0471976f;
float ArenaCameraRotMax = 1.0471976f;
float ArenaCameraDistance = 14.0f;
float ArenaCameraDistanceMin = 0.7f;
float ArenaCameraDistanceMax = 19.0f;
float ArenaCameraRotateScaleMin = 0.01f;
float ArenaCameraRotateScaleMax = 1.0f;
float ArenaCameraSpeedMin = 1.0f;
float ArenaCameraSpeedMax = 20.0f;
// Time of steady scrolling until the speed has risen from ArenaCameraSpeedMin to
// ArenaCameraSpeedMax; zero or less gives the full speed at once.
float ArenaCameraAccelTime = 3.0f;
// Appended to the variable names by PresetValue: 2 reads ArenaCameraPitch2, ArenaCameraRot2 and
// ArenaCameraDistance2.
int32_t ArenaCameraPreset = 0;
ZP_SETTING(ArenaCameraPitch);
ZP_SETTING(ArenaCameraPitchMin);
ZP_SETTING(ArenaCameraPitchMax);
ZP_SETTING(ArenaCameraRot);
ZP_SETTING(ArenaCameraRotMin);
ZP_SETTING(ArenaCameraRotMax);
ZP_SETTING(ArenaCameraDistance);
ZP_SETTING(ArenaCameraDistanceMin);
ZP_SETTING(ArenaCameraDistanceMax);
ZP_SETTING(ArenaCameraRotateScaleMin);
ZP_SETTING(ArenaCameraRotateScaleMax);
ZP_SETTING(ArenaCameraSpeedMin);
ZP_SETTING(ArenaCameraSpeedMax);
ZP_SETTING(ArenaCameraAccelTime);
ZP_SETTING(ArenaCameraPreset);

namespace {

constexpr float kArenaPi = 3.14159265358979f;
// Width of the scrolling border in the units of GetGuiScreen: on a width of 800 the left band is 0
// to 8 and the right one 792 to 800.
constexpr int32_t kArenaEdge = 8;
// Lower limit for the wheel's zoom and for what distanceReduction may leave; the zoom keys obey
// ArenaCameraDistanceMin instead.
constexpr float kTrackedMinimum = 9.0f;

enum ArenaAction
{
    kArenaZoomOut,
    kArenaZoomIn,
    kArenaTurnLeft,
    kArenaTurnRight,
    kArenaTurnCenter,
    kArenaWheel,
    kArenaMiddleButton,
    kArenaRightButton,
    kArenaLeftButton,
    kArenaScrollLeft,
    kArenaScrollRight,
    kArenaScrollUp,
    kArenaScrollDown,
    kArenaNoBound,
    kArenaActionCount,
};

// Rows stand in ArenaAction order, because State and the wheel code index actions by the enum
// value. A new action needs its row at the matching place.
const CameraKeyBinding kArenaBindings[kArenaActionCount] = {
    {"gmMRV_CameraUp", 0x21},          {"gmMRV_CameraDn", 0x22},          {"gmMRV_CameraTurnLeft", 0x25},
    {"gmMRV_CameraTurnRight", 0x27},   {"gmMRV_CameraTurnCenter", 0x26},  {"gmMRV_CameraDistanceWheel", 257},
    {"gmMRV_MMB", 4},                  {"gmMRV_RMB", 2},                  {"gmMRV_LMB", 1},
    {"gmMRV_CameraScrollLeft", 0x41},  {"gmMRV_CameraScrollRight", 0x44}, {"gmMRV_CameraScrollUp", 0x57},
    {"gmMRV_CameraScrollDown", 0x53},  {"gmMRV_CameraNoBound", 0x24},
};

float ClampScalar(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

// Has zero slope at both ends, so a speed scaled by it fades in and out without a jerk; 0.25 gives
// 0.1875 - 0.03125 = 0.15625.
float Smooth(float a)
{
    a = ClampScalar(a, 0.0f, 1.0f);
    return 3.0f * a * a - 2.0f * a * a * a;
}

float Length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Gives exactly 1 when crt_rand returns 32767, so ranges scaled by it include their upper end.
float Random01()
{
    return float(crt_rand()) / 32767.0f;
}

// The fallback covers three cases: no kernel, an unset variable and a value that bad refuses. bad
// runs only on a variable that was found.
float FloatSetting(const char* name, float fallback, bool (*bad)(float))
{
    bool found = false;
    const float value = g_kernel ? g_kernel->GetFloatVar(name, &found) : 0.0f;
    return !found || bad(value) ? fallback : value;
}

int32_t IntSetting(const char* name, int32_t fallback, bool (*bad)(int32_t))
{
    bool found = false;
    const int32_t value = g_kernel ? g_kernel->GetIntVar(name, &found) : 0;
    return !found || bad(value) ? fallback : value;
}

// Unlike FloatSetting, this takes a found value unchecked, so a preset may lie outside the pitch,
// yaw or distance limits until a later clamp.
float PresetValue(const char* base, float fallback)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%d", base, ArenaCameraPreset);
    bool found = false;
    const float value = g_kernel ? g_kernel->GetFloatVar(name, &found) : 0.0f;
    return found ? value : fallback;
}

} // namespace

ArenaCamera::ArenaCamera()
{
    // -1 marks an action without a binding; the wheel code tests for it before it asks the input.
    for (int32_t& a : actions)
        a = -1;
    rangedMinDistance = FloatSetting("ArenaRangeAttackMinDistance", 3.0f, [](float v) { return v <= 0.0f || v > 20.0f; });
    rotationChoiceRatio =
        IntSetting("ArenaDramaticCameraRotationChoiseRatio", 10, [](int32_t v) { return v == 0 || v > 100; });
    sensitivity = FloatSetting("ArenaRotateSensivity", 0.1f, [](float v) { return v <= 0.0f; });
    // A percentage compared with a random draw in AccentOnHit. 0 and values above 99 become 50, so
    // 0 does not turn accents off; the arena option CameraKinemat does that.
    accentRatio = IntSetting("ArenaCameraAccentRatio", 50, [](int32_t v) { return v == 0 || v > 99; });
    moveTime = FloatSetting("ArenaAccentMoveTime", 0.5f, [](float v) { return v == 0.0f; });
    rotateTimeSetting = FloatSetting("ArenaAccentRotateTime", 2.0f, [](float v) { return v == 0.0f; });
    accentLengthBase = FloatSetting("ArenaCameraAccentD", 7.0f, [](float v) { return v == 0.0f; });
    accentHeightSetting = FloatSetting("ArenaCameraAccentH", 3.0f, [](float v) { return v == 0.0f; });
    moveScaleTime = FloatSetting("ArenaAccentMoveScaleTime", 5.0f, [](float v) { return v <= 0.0f; });
    minFov = FloatSetting("ArenaAccentMinFOV", 0.5f, [](float v) { return v <= 0.0f; });
    maxFov = FloatSetting("ArenaAccentMaxFOV", 1.5f, [](float v) { return v <= 0.0f; });
    zoomScale = 0.55f;
    heightMin = FloatSetting("ArenaCameraAccentHPMin", 0.5f, [](float v) { return v <= 0.0f; });
    heightMax = FloatSetting("ArenaCameraAccentHPMax", 3.0f, [](float v) { return v <= 0.0f; });
    angles = Vector3(PresetPitch(), PresetYaw(), 0.0f);
    distance = PresetDistance();
    // Overrides the preset pitch read two lines above, so the first view uses 0.5; ResetView is
    // where the preset pitch takes effect.
    angles.x = 0.5f;
    target = Vector3();
    eye = target - CameraForward(angles) * distance;
    ApplyLookAt(eye, target);
}

ArenaCamera::~ArenaCamera() = default;

float ArenaCamera::PresetPitch() const
{
    return PresetValue("ArenaCameraPitch", ArenaCameraPitch);
}

float ArenaCamera::PresetYaw() const
{
    return PresetValue("ArenaCameraRot", ArenaCameraRot);
}

float ArenaCamera::PresetDistance() const
{
    return PresetValue("ArenaCameraDistance", ArenaCameraDistance);
}

void ArenaCamera::BindKeys()
{
    BindCameraKeys(kArenaBindings, kArenaActionCount, actions);
}

int32_t ArenaCamera::State(int32_t action) const
{
    return CameraActionState(actions[action]);
}

void ArenaCamera::ApplyLookAt(const Vector3& eyeAt, const Vector3& targetAt)
{
    SetCameraView(eyeAt, targetAt, up);
}

// Sizes the shadow area to the zoom, so that a far view is covered and a near one stays sharp: at
// distance 19 it is 40 x 40, at 0.7 it is 25 x 25. Accent shots use a fixed 10 x 10. The shadow
// camera stands 50 units from the point, against the light's direction.
void ArenaCamera::UpdateShadowView(const Vector3& at)
{
    if (!g_geometry)
        return;
    const Vector3 d = ShadowLightDirection();
    if (accentShadow)
        g_geometry->SetShadowFrustumSize(10.0f, 10.0f, 0.0f);
    else
    {
        // Equal limits would divide by zero, so they count as the nearest zoom.
        const float lo = ArenaCameraDistanceMin, hi = ArenaCameraDistanceMax;
        const float t = hi != lo ? (distance - lo) / (hi - lo) : 0.0f;
        g_geometry->SetShadowFrustumSize(25.0f + 15.0f * t, 25.0f + 15.0f * t, 25.0f + 5.0f * t);
    }
    g_geometry->SetShadowCamera(at - d * 50.0f, at);
}

// Track has to follow Update: during an accent it overwrites the eye and target that Update has
// just placed.
void ArenaCamera::Apply(const CDynamicArray<int32_t>& units)
{
    ApplyLookAt(eye, target);
    Update();
    Track(units);
    // The shake goes into copies; added to eye and target themselves it would pile up from frame
    // to frame. The height limit applies after it, so a shake cannot push the view below
    // minEyeHeight.
    Vector3 shaken = eye + shake.offset;
    shaken.y = std::max(shaken.y, minEyeHeight);
    ApplyLookAt(shaken, target + shake.offset);
}

// Puts the system cursor back where it stood when the drag began, since the drag moves it about.
// Without a host only the flag is cleared.
void ArenaCamera::EndRotationHere()
{
    if (host)
    {
        host->ShowRotateCursor(false, 0, 0);
        host->SetCursorPos(savedCursor[0], savedCursor[1]);
        host->ShowSystemCursor(true);
    }
    rotating = false;
}

// Slows a turn that heads for a limit within zone of it; turning away keeps full speed. With hi
// 1.5, zone 0.2 and value 1.4, a positive delta gives Smooth(0.5) = 0.5. Free mode and a zone of 0
// switch the braking off.
float ArenaCamera::SoftFactor(float value, float lo, float hi, float zone, float delta) const
{
    if (zone == 0.0f || freeMode)
        return 1.0f;
    if (value > hi - zone && delta > 0.0f)
        return Smooth(std::fabs(hi - value) / zone);
    if (value < lo + zone && delta < 0.0f)
        return Smooth(std::fabs(lo - value) / zone);
    return 1.0f;
}

// Turns at a steady speed along keyDirection, then rebuilds the eye from the angles, because
// Update returns right after this call without placing it.
void ArenaCamera::KeyRotate(float dt)
{
    const float k = SoftFactor(angles.y, ArenaCameraRotMin, ArenaCameraRotMax, yawZone, keyDirection);
    angles.y += keyDirection * keyRotationSpeed * dt * k;
    if (!freeMode)
    {
        angles.y = ClampScalar(angles.y, ArenaCameraRotMin, ArenaCameraRotMax);
        angles.x = ClampScalar(angles.x, ArenaCameraPitchMin, ArenaCameraPitchMax);
    }
    eye = target - CameraForward(angles) * distance;
    ApplyLookAt(eye, target);
}

// Turns the GUI cursor's place into bits: 1 left, 2 right, 4 top, 8 bottom. They combine at
// corners, so top left is 5. Update reads the result from edgeFlags for scrolling.
void ArenaCamera::UpdateEdgeScroll()
{
    if (rotating || !host)
        return;
    int32_t x = 0, y = 0, w = 0, h = 0;
    host->GetGuiCursor(x, y);
    host->GetGuiScreen(w, h);
    uint32_t flags = 0;
    if (x >= 0 && x <= w && y >= 0 && y <= h)
    {
        if (x <= kArenaEdge)
            flags |= 1;
        if (x >= w - kArenaEdge)
            flags |= 2;
        if (y <= kArenaEdge)
            flags |= 4;
        if (y >= h - kArenaEdge)
            flags |= 8;
    }
    // Pairs of edge bits and cursor index, going round the screen from the left edge through the
    // top left corner.
    static const struct
    {
        uint32_t flags;
        int32_t cursor;
    } kCursors[] = {{1, 13}, {5, 14}, {4, 15}, {6, 16}, {2, 17}, {10, 18}, {8, 19}, {9, 20}};
    if (flags != 0)
    {
        for (const auto& c : kCursors)
            if (c.flags == flags)
            {
                // Saved only on coming in from the inner area; moving from one edge to another
                // would otherwise save an arrow cursor as the one to restore.
                if (edgeFlags == 0 && savedCursorIndex < 0)
                    savedCursorIndex = host->GetCursor();
                host->SetCursor(c.cursor);
            }
    }
    else if (edgeFlags != 0)
    {
        host->SetCursor(savedCursorIndex < 0 ? 0 : savedCursorIndex);
        savedCursorIndex = -1;
    }
    // Stored last, because the tests above need the flags of the previous call to notice entering
    // and leaving the border.
    edgeFlags = flags;
}

// Order of a frame: timers, turning by key or drag, zoom, edge and key scrolling, then the eye is
// placed from the resulting distance. Turning sets eye from the angles, while the later steps keep
// only the direction from target to eye.
void ArenaCamera::Update()
{
    const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    if (accentTimer)
        accentTime += dt;
    shake.Advance(dt);
    if (State(kArenaNoBound) == INPUT_STATE_PRESSED)
        freeMode = !freeMode;
    // A cursor outside the screen ends the drag, which gives the player the system cursor back.
    if (rotating && host)
    {
        int32_t cx = 0, cy = 0, w = 0, h = 0;
        host->GetCursorPos(cx, cy);
        host->GetScreenSize(w, h);
        if (cx < 0 || cy < 0 || cx > w || cy > h)
            EndRotationHere();
    }
    // Resets the yaw alone; pitch and distance stay as the player left them.
    if (State(kArenaTurnCenter) == INPUT_STATE_PRESSED)
    {
        angles.y = PresetYaw();
        eye = target - CameraForward(angles) * distance;
        ApplyLookAt(eye, target);
    }
    if (host && host->IsWindowUnderCursor())
    {
        if (rotating)
            EndRotationHere();
    }
    else
    {
        const int32_t mouse[2] = {State(kArenaMiddleButton), State(kArenaRightButton)};
        const int32_t left = State(kArenaTurnLeft), right = State(kArenaTurnRight);
        // Left counts as +1 and right as -1. Right is tested second, so it wins when both are
        // down.
        keyDirection = 0.0f;
        if (left == INPUT_STATE_PRESSED || left == INPUT_STATE_HELD)
            keyDirection = 1.0f;
        if (right == INPUT_STATE_PRESSED || right == INPUT_STATE_HELD)
            keyDirection = -1.0f;
        auto inState = [&](int32_t s) { return mouse[0] == s || mouse[1] == s || left == s || right == s; };
        // A drag cannot start during an accent, which owns the angles and the eye until EndAccent
        // restores them.
        if (inState(INPUT_STATE_PRESSED) && !rotating && !accentActive)
        {
            rotating = true;
            startAngles = angles;
            if (host)
            {
                host->GetCursorPos(savedCursor[0], savedCursor[1]);
                int32_t w = 0, h = 0;
                host->GetScreenSize(w, h);
                // The drag starts at the screen centre, which gives the hand equal room both ways;
                // the first movement is measured from there.
                lastCursor[0] = w / 2;
                lastCursor[1] = h / 2;
                host->SetCursorPos(lastCursor[0], lastCursor[1]);
                host->ShowSystemCursor(false);
                host->ShowRotateCursor(true, savedCursor[0], savedCursor[1]);
            }
        }
        else if (inState(INPUT_STATE_HELD) && rotating)
        {
            // A turn key takes precedence over the mouse. The return also skips zoom, scrolling
            // and the shadow update for this frame.
            if (keyDirection != 0.0f)
            {
                KeyRotate(dt);
                return;
            }
            int32_t cursor[2] = {lastCursor[0], lastCursor[1]};
            if (host)
                host->GetCursorPos(cursor[0], cursor[1]);
            float dx = float(cursor[0] - lastCursor[0]), dy = float(cursor[1] - lastCursor[1]);
            // Turn per pixel of movement: a sensitivity of 0.1 and a time step of 0.02 give 0.002,
            // so 10 pixels turn by 0.02 radians.
            const float s = sensitivity * dt;
            const float kp = SoftFactor(angles.x, ArenaCameraPitchMin, ArenaCameraPitchMax, pitchZone, dy);
            // A fast flick could cross the whole braking zone in one frame and hit the limit hard.
            // A movement that would end inside the zone is therefore cut to 10 pixels.
            if (!freeMode && pitchZone != 0.0f)
            {
                if (dy > 10.0f && startAngles.x + s * kp * dy > ArenaCameraPitchMax - pitchZone)
                    dy = 10.0f;
                if (dy < -10.0f && startAngles.x + s * kp * dy < ArenaCameraPitchMin + pitchZone)
                    dy = -10.0f;
            }
            float pitch = startAngles.x + dy * s * kp;
            const float ky = SoftFactor(angles.y, ArenaCameraRotMin, ArenaCameraRotMax, yawZone, dx);
            if (!freeMode && yawZone != 0.0f)
            {
                if (dx > 10.0f && startAngles.y + s * dx > ArenaCameraRotMax - yawZone)
                    dx = 10.0f;
                if (dx < -10.0f && startAngles.y + s * dx < ArenaCameraRotMin + yawZone)
                    dx = -10.0f;
            }
            float yaw = startAngles.y + dx * s * ky;
            if (!freeMode)
            {
                pitch = ClampScalar(pitch, ArenaCameraPitchMin, ArenaCameraPitchMax);
                yaw = ClampScalar(yaw, ArenaCameraRotMin, ArenaCameraRotMax);
            }
            angles.x = pitch;
            angles.y = yaw;
            // Moves the base up to the new angles, so the next frame adds just its own movement.
            startAngles = angles;
            if (host)
            {
                int32_t w = 0, h = 0;
                host->GetScreenSize(w, h);
                // Lets a drag go on without end by wrapping the cursor between the outer bands. At
                // width 1200 the centre is 600 and the reach 400, so passing 1000 jumps to 200 and
                // passing below 200 jumps to 1000.
                const int32_t q[2] = {w / 3, h / 3}, c[2] = {w / 2, h / 2};
                const int32_t delta[2] = {cursor[0] - lastCursor[0], cursor[1] - lastCursor[1]};
                lastCursor[0] = cursor[0];
                lastCursor[1] = cursor[1];
                bool moved = false;
                for (int i = 0; i < 2; ++i)
                    if (lastCursor[i] > c[i] + q[i])
                        lastCursor[i] = c[i] - q[i], moved = true;
                    else if (lastCursor[i] < c[i] - q[i])
                        lastCursor[i] = c[i] + q[i], moved = true;
                if (moved)
                {
                    // lastCursor takes the same position as the moved cursor; otherwise the jump
                    // would count as a huge movement in the next frame. The last step is added so
                    // that the motion keeps its pace.
                    lastCursor[0] += delta[0];
                    lastCursor[1] += delta[1];
                    host->SetCursorPos(lastCursor[0], lastCursor[1]);
                }
            }
            eye = target - CameraForward(angles) * distance;
            ApplyLookAt(eye, target);
        }
        else if (rotating && (inState(INPUT_STATE_RELEASED) || !inState(INPUT_STATE_HELD)))
            EndRotationHere();
    }
    // Zoom.
    if (State(kArenaZoomOut) == INPUT_STATE_PRESSED)
        zoomOutLatch = true, zoomInLatch = false;
    // A latch outlives its key press: the zoom goes on until the other zoom key replaces it or the
    // wheel is used.
    if (State(kArenaZoomIn) == INPUT_STATE_PRESSED)
        zoomInLatch = true, zoomOutLatch = false;
    const float length = Length(eye - target);
    // Zooms faster the farther the eye is: length 14 gives ln 14 + 1, about 3.64, and length 1
    // gives 1. The floor of 1e-6 keeps the logarithm finite when eye and target coincide.
    const float rate = std::fabs(std::log(std::max(length, 1e-6f))) + 1.0f;
    if (zoomOutLatch)
        distance = ClampScalar(distance + rate * dt * keyZoomSpeed, ArenaCameraDistanceMin, ArenaCameraDistanceMax);
    if (zoomInLatch)
        distance = ClampScalar(distance - rate * dt * keyZoomSpeed, ArenaCameraDistanceMin, ArenaCameraDistanceMax);
    distance = ClampScalar(distance, ArenaCameraDistanceMin, ArenaCameraDistanceMax);
    if (g_input && actions[kArenaWheel] >= 0 && !(host && host->IsWindowUnderCursor()))
    {
        const InputActionState wheel = g_input->GetState(actions[kArenaWheel]);
        if (wheel.state == INPUT_STATE_HELD)
        {
            zoomOutLatch = zoomInLatch = false;
            distance += rate * wheelFactor * float(wheel.intValue);
            distance = std::min(distance, ArenaCameraDistanceMax);
            // Applied after the upper limit, so the minimum wins should the two conflict. Track
            // sets minEyeDistance to 9 per frame, hence the wheel stops there while the keys can
            // go nearer.
            distance = std::max(distance, minEyeDistance);
        }
    }
    UpdateEdgeScroll();
    // Scroll.
    const bool keysAllowed = !(host && host->FocusClaimsKeyboard());
    // Focus on a keyboard control silences the scroll keys but leaves the screen edges working.
    if (keysAllowed || edgeFlags != 0)
    {
        auto held = [&](int32_t a) {
            return keysAllowed && (State(a) == INPUT_STATE_HELD || State(a) == INPUT_STATE_PRESSED);
        };
        const Vector3 f = CameraForward(angles);
        // Height is dropped before normalising, so the scroll speed over the ground does not
        // depend on the pitch.
        const Vector3 flat = Vec3Normalized(Vector3(f.x, 0.0f, f.z));
        const Vector3 rightAxis = Vec3Normalized(Vector3(std::cos(angles.y), 0.0f, -std::sin(angles.y)));
        Vector3 sideDir, depthDir;
        bool any = false;
        // These directions are subtracted from the target below, hence the unexpected signs. Of
        // two opposite inputs the later test wins: right over left, down over up.
        if (held(kArenaScrollLeft) || (edgeFlags & 1))
            sideDir = rightAxis, any = true;
        if (held(kArenaScrollRight) || (edgeFlags & 2))
            sideDir = rightAxis * -1.0f, any = true;
        if (held(kArenaScrollUp) || (edgeFlags & 4))
            depthDir = flat * -1.0f, any = true;
        if (held(kArenaScrollDown) || (edgeFlags & 8))
            depthDir = flat, any = true;
        if (any)
        {
            // Scrolling gains speed along the Smooth curve: with the defaults, 1.5 of 3 gives 1 +
            // 19 * 0.5 = 10.5. Without input scrollTime drains twice as fast as it grew, so a
            // brief pause keeps part of the speed.
            scrollTime = ClampScalar(scrollTime + dt, 0.0f, ArenaCameraAccelTime);
            const float a = ArenaCameraAccelTime > 0.0f ? scrollTime / ArenaCameraAccelTime : 1.0f;
            const float speed =
                ArenaCameraSpeedMin + (ArenaCameraSpeedMax - ArenaCameraSpeedMin) * (3.0f * a * a - 2.0f * a * a * a);
            Vector3 p = target - sideDir * (speed * dt) - depthDir * (speed * dt);
            if (!freeMode)
            {
                p.x = ClampScalar(p.x, minX, maxX);
                p.z = ClampScalar(p.z, minZ, maxZ);
            }
            // The eye moves by what is left of the step after the clamp; using the full step would
            // tilt the view at the arena's border.
            eye = eye + (p - target);
            target = p;
            ApplyLookAt(eye, target);
        }
        else
            scrollTime = std::max(scrollTime - 2.0f * dt, 0.0f);
    }
    // Eye placement.
    Vector3 d = eye - target;
    // Keeps the player's eye from sinking below the target; accent shots may look up.
    if (d.y < 0.0f && !accentActive)
        d.y = 0.0f;
    d = Vec3Normalized(d);
    // distanceReduction pulls the eye in without touching the zoom the player chose, so the old
    // distance returns as it fades.
    eye = target + d * (distance - distanceReduction);
    ApplyLookAt(eye + shake.offset, target + shake.offset);
    UpdateShadowView(target);
}

// Carries the eye along in its present direction, so the view slides without turning.
void ArenaCamera::SetTarget(const Vector3& point)
{
    const Vector3 d = Vec3Normalized(eye - target);
    target = point;
    eye = target + d * (distance - distanceReduction);
    ApplyLookAt(eye, target);
}

// Goes back to the preset around the origin, with the yaw negated for the mirrored side. A drag is
// ended first, or its cursor would stay hidden. Accent state is left alone; StopAccent clears
// that.
void ArenaCamera::ResetView(bool mirrored)
{
    shake = CameraShake();
    if (rotating)
        EndRotationHere();
    angles = Vector3(PresetPitch(), mirrored ? -PresetYaw() : PresetYaw(), 0.0f);
    distance = PresetDistance();
    target = Vector3();
    eye = target - CameraForward(angles) * distance;
    ApplyLookAt(eye, target);
}

// Finds the centre of the box around the units with hit points left, then either advances the
// accent or, with the option CameraAutoTrack, drifts the target towards the action.
void ArenaCamera::Track(const CDynamicArray<int32_t>& units)
{
    const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    bool anyUnit = false;
    Vector3 lo, hi;
    ArenaCameraUnit unit;
    for (int32_t id : units)
        if (world && world->GetUnit(id, unit) && unit.hitPoints != 0.0f)
        {
            if (!anyUnit)
                lo = hi = unit.position;
            lo = Vector3(std::min(lo.x, unit.position.x), std::min(lo.y, unit.position.y), std::min(lo.z, unit.position.z));
            hi = Vector3(std::max(hi.x, unit.position.x), std::max(hi.y, unit.position.y), std::max(hi.z, unit.position.z));
            anyUnit = true;
        }
    // With no living unit the previous centre stays, so the view does not jump to the origin.
    if (anyUnit)
        trackedCentre = (lo + hi) * 0.5f;
    minEyeDistance = kTrackedMinimum;
    if (accentTimer && world && world->GetArenaOption("CameraKinemat") && world->IsBattleShown())
        UpdateAccent(dt);
    else
        distanceReduction = std::max(distanceReduction - 2.5f * dt, 0.0f);
    // Leaves the eye at least 9 away where the zoom allows it: distance 14 permits a reduction of
    // 5, distance 8 none.
    distanceReduction = std::min(distanceReduction, std::max(distance - kTrackedMinimum, 0.0f));
    if (world && world->GetArenaOption("CameraAutoTrack") && !accentTimer)
    {
        Vector3 look = trackedCentre;
        bool offScreen = false;
        ArenaCameraUnit a, b;
        if (accentKind == 1 && world->GetUnit(attacker, a) && world->GetUnit(targetUnit, b))
        {
            look = (a.position + b.position) * 0.5f;
            offScreen = world->IsOffScreen(a.position) || world->IsOffScreen(b.position);
        }
        else if (accentKind == 2)
        {
            look = objectPosition;
            offScreen = world->IsOffScreen(objectPosition);
        }
        // Backs away while the subject is out of view; the clamp in the next Update holds this to
        // ArenaCameraDistanceMax.
        if (offScreen && accentRequested)
            distance += 2.5f * dt;
        // Covers a share of the remaining way, so the motion slows as it nears: with a step of
        // 0.02 and 10 units to go it moves 0.3. Below the threshold it rests, which avoids endless
        // tiny shifts.
        if (Length(target - look) > 1.5f * dt)
            SetTarget(target + (look - target) * (1.5f * dt));
    }
}

// Starts an accent when both units exist, the attacker differs from that of the last accent, the
// option is on, the battle is shown and the draw succeeds. The pair is recorded in either case.
void ArenaCamera::AccentOnHit(int32_t attackerId, int32_t targetId)
{
    accentRequested = true;
    ArenaCameraUnit a, b;
    const bool both = world && world->GetUnit(attackerId, a) && world->GetUnit(targetId, b);
    if (both && attackerId != lastHitAttacker && world->GetArenaOption("CameraKinemat") && world->IsBattleShown())
    {
        // Scales the draw to 0 to 99: a crt_rand of 16384 gives 50, which passes at the default
        // ratio of 50.
        const int32_t r = crt_rand() * 100 / 32768;
        if (r <= accentRatio)
        {
            // Restores the player's view first; otherwise BeginAccent would save the running shot
            // as the view to return to.
            if (accentActive)
                EndAccent();
            attacker = attackerId;
            targetUnit = targetId;
            lastHitAttacker = attackerId;
            BeginAccent(&a);
            // Distances the eye must keep from either unit in CheckAccentView, at the scale that
            // sizeClass also uses.
            attackerSize = a.boxExtent * 5000.0f;
            targetSize = b.boxExtent * 5000.0f;
            const Vector3 between = b.position - a.position;
            ranged = (a.attackKind == 1 || a.attackKind == 2) && Length(between) > rangedMinDistance;
            side = Vec3Normalized(between).x == 0.0f ? -1.0f : 1.0f;
        }
    }
    // Runs even when no accent began, so that auto tracking can follow the pair. -1 stands for a
    // unit that is not found.
    attacker = world && world->GetUnit(attackerId, a) ? attackerId : -1;
    targetUnit = world && world->GetUnit(targetId, b) ? targetId : -1;
    accentKind = 1;
}

// No draw and no repeat check here. BeginAccent gets no unit, so the size and look height fall to
// their lower limits, 0.9 and 0.5.
void ArenaCamera::AccentOnObject(const Vector3& position)
{
    accentRequested = true;
    if (world && world->GetArenaOption("CameraKinemat") && world->IsBattleShown())
    {
        if (accentActive)
            EndAccent();
        BeginAccent(nullptr);
        ranged = true;
        side = 1.0f;
    }
    attacker = targetUnit = -1;
    objectPosition = position;
    accentKind = 2;
}

// Clears the timer as well, which EndAccent leaves set, so Track returns to auto tracking and the
// distance reduction fades.
void ArenaCamera::StopAccent()
{
    accentRequested = false;
    accentTimer = false;
    accentTime = 0.0f;
    accentKind = 0;
    if (accentActive)
        EndAccent();
    attacker = targetUnit = -1;
}

// Matters for ranged accents alone: true makes UpdateAccent leave its turning stage, and the
// counter allows one more pass of hiding units.
void ArenaCamera::SetPendingFlag(bool value)
{
    if (!ranged)
        return;
    hitLanded = value;
    hideCounter = 1;
}

// Saves the view and field of view for EndAccent and draws the shot's random shape. The current
// view also becomes the first good one, so a refused first frame has something to fall back on.
void ArenaCamera::BeginAccent(const ArenaCameraUnit* box)
{
    if (ranged)
    {
        hitLanded = false;
        hideCounter = 1;
    }
    accentShadow = false;
    restoreEye = goodEye = eye;
    restoreTarget = goodLook = target;
    restoreAngles = angles;
    accentTimer = true;
    accentTime = 0.0f;
    accentActive = true;
    heightMin = FloatSetting("ArenaCameraAccentHPMin", 0.5f, [](float v) { return v <= 0.0f; });
    heightMax = FloatSetting("ArenaCameraAccentHPMax", 3.0f, [](float v) { return v <= 0.0f; });
    // Four draws vary the shot: eye distance (7 to 10 by default), turn speed, starting angle and
    // eye height.
    const float r1 = Random01(), r2 = Random01(), r3 = Random01(), r4 = Random01();
    accentLength = accentLengthBase + 3.0f * r1;
    savedFov = g_graphics ? g_graphics->GetFieldOfView() : 1.0f;
    rotationTime = 10.0f;
    rotationScale = ArenaCameraRotateScaleMin + (ArenaCameraRotateScaleMax - ArenaCameraRotateScaleMin) * r2;
    yawFactor = 2.0f * r3 - 1.0f;
    const float size = box ? box->boxExtent : 0.0f;
    const float top = box ? box->boxTop : 0.0f;
    // Scales the eye distance to the unit. An extent of 0.0004 gives 2; the added 0.1 keeps
    // rounding from dropping such a value to 1 before the floor.
    sizeClass = ClampScalar(std::floor(size * 5000.0f + 0.1f), 0.9f, 2.8f);
    lookHeight = ClampScalar(top / 2.0f, 0.5f, 5.0f);
    eyeHeightOffset = heightMin + (heightMax - heightMin) * r4;
    hideCounter = 1;
}

// Accepts a shot only with a clear line of sight, the eye inside the arena's margins and, if
// unitDistances is set, enough room to both units.
bool ArenaCamera::CheckAccentView(const Vector3& e, const Vector3& p, bool unitDistances)
{
    if (world && !world->IsSegmentClear(e, p))
        return false;
    // Refuses views towards negative z, so the shot stays on one side of the scene.
    if (p.z - e.z < 0.0f)
        return false;
    // The eye may stand up to 10 units outside the scroll limits, except on the maxZ side, where
    // there is no margin.
    if (e.x < minX - 10.0f || e.x > maxX + 10.0f || e.z < minZ - 10.0f || e.z > maxZ)
        return false;
    if (e.y < 0.2f || e.y > 100.0f)
        return false;
    ArenaCameraUnit a, b;
    if (unitDistances && accentKind == 1 && world && world->GetUnit(attacker, a) && world->GetUnit(targetUnit, b))
        if (Length(e - a.position) < attackerSize || Length(e - b.position) < targetSize)
            return false;
    return true;
}

// Hides living bystanders nearer to the eye than the farther of the two fighters. hideCounter
// makes this a single pass per request; EndAccent shows the units again.
void ArenaCamera::HideBlockingUnits()
{
    if (hideCounter <= 0 || !world)
        return;
    --hideCounter;
    ArenaCameraUnit a, b, u;
    const bool haveA = world->GetUnit(attacker, a), haveB = world->GetUnit(targetUnit, b);
    // A missing fighter counts as 0, so with both missing nobody is nearer and nobody is hidden.
    const float farther = std::max(haveA ? Length(eye - a.position) : 0.0f, haveB ? Length(eye - b.position) : 0.0f);
    CDynamicArray<int32_t> ids;
    world->GetUnitIds(ids);
    for (int32_t id : ids)
        if (id != attacker && id != targetUnit && world->GetUnit(id, u) && u.hitPoints != 0.0f &&
            Length(eye - u.position) < farther)
            world->SetUnitVisible(id, false);
}

// Builds a candidate eye e and look point p from the accent's age: first a move in, then a slow
// turn, and the landing view once hitLanded is set. A candidate reaches eye and target only if it
// is accepted.
void ArenaCamera::UpdateAccent(float /*dt*/)
{
    if (!accentActive)
        return;
    ArenaCameraUnit a, b;
    Vector3 from, direction(1.0f, 0.0f, 0.0f);
    if (accentKind == 1)
    {
        if (!world || !world->GetUnit(attacker, a) || !world->GetUnit(targetUnit, b))
            return;
        from = a.position;
        direction = b.position - a.position;
        // Units at the same spot give no direction, so the attacker's facing is used.
        if (Length(direction) == 0.0f)
            direction = Vector3(std::sin(a.yaw), 0.0f, std::cos(a.yaw));
    }
    else
        from = objectPosition;
    minEyeDistance = kTrackedMinimum;
    // Read anew per call, so a change takes effect during a shot. At 0 the view checks are skipped
    // and candidates are accepted as they are.
    checkObb = IntSetting("ArenaCheckObbWithDamageEffect", 0, [](int32_t) { return false; });
    const float t = accentTime;
    const float y = yawFactor;
    // yawFactor from -1 to 1 swings the eye up to 45 degrees either way from the negative z side.
    // Length 8.5 and size class 2 place it 8.5 * 2 * 0.3 = 5.1 away.
    Vector3 e = from + Vector3(-std::sin(y * kArenaPi / 4.0f), 0.0f, -std::cos(y * kArenaPi / 4.0f)) *
                           (accentLength * sizeClass * 0.3f);
    e.y += eyeHeightOffset;
    Vector3 p = from;
    p.y += lookHeight;
    // Close fighters are framed from their midpoint; farther apart, the attacker alone is in the
    // centre.
    if (Length(direction) < 5.0f)
    {
        e = e + direction * 0.5f;
        p = p + direction * 0.5f;
    }
    placed = false;
    if (t < moveTime)
    {
        const Vector3 n = Vec3Normalized(p - e);
        // Starts the eye farther back and lets it close in while the field of view widens. With
        // the defaults, t = 0.25 puts it up to 0.25 * 5 = 1.25 back at a field of view of 1.0.
        e.x -= n.x * (moveTime - t) * moveScaleTime;
        e.z -= n.z * (moveTime - t) * moveScaleTime;
        if (moveTime > 0.0f && g_graphics)
            g_graphics->SetPerspective(minFov + (maxFov - minFov) * (t / moveTime), -1.0f);
        placed = true;
    }
    else if (t < moveTime + rotationTime && !hitLanded)
    {
        // The angle grows with t * u, so the turn speeds up. At t = 5.5 with moveTime 0.5, u is
        // 0.5; a scale of 0.5 then gives 1.375 radians of yaw and half that of pitch.
        const float u = std::min((t - moveTime) / rotationTime, 1.0f);
        const Vector3 turn(rotationScale * t * u * 0.5f, side * rotationScale * t * u, 0.0f);
        // Rotate E - P by the turn in the forward vector's Euler convention.
        const Vector3 rel = e - p;
        const float cp = std::cos(turn.x), sp = std::sin(turn.x), cy = std::cos(turn.y), sy = std::sin(turn.y);
        const Vector3 pitched(rel.x, rel.y * cp - rel.z * sp, rel.y * sp + rel.z * cp);
        const Vector3 turned(pitched.x * cy + pitched.z * sy, pitched.y, -pitched.x * sy + pitched.z * cy);
        e = p + turned;
        if (g_graphics)
            g_graphics->SetPerspective(maxFov, -1.0f);
        placed = true;
    }
    if (hitLanded && accentKind == 1)
    {
        // Looks at the struck unit along z at its own level, from 10 units away with the default
        // length.
        const Vector3 landedEye(b.position.x, lookHeight, b.position.z - (accentLengthBase + 3.0f));
        const Vector3 landedLook(b.position.x, lookHeight, b.position.z);
        if (!checkObb || CheckAccentView(landedEye, landedLook, false))
        {
            e = landedEye;
            p = landedLook;
            HideBlockingUnits();
            placed = true;
        }
    }
    // Reached when the turn has run out or no stage applied; the last good view is then held.
    if (!placed)
    {
        e = goodEye;
        p = goodLook;
    }
    if (!checkObb || CheckAccentView(e, p, true))
    {
        eye = e;
        target = p;
        // Set before UpdateShadowView below, which picks the small shadow area by this flag.
        accentShadow = true;
        HideBlockingUnits();
        goodEye = e;
        goodLook = p;
    }
    else
    {
        // A refused view keeps the last good one; the frame goes on.
        eye = goodEye;
        target = goodLook;
    }
    UpdateShadowView(goodLook);
}

// Gives back the saved view, angles and field of view. It does not clear accentTimer: BeginAccent
// restarts it and StopAccent clears it.
void ArenaCamera::EndAccent()
{
    eye = restoreEye;
    target = restoreTarget;
    angles = restoreAngles;
    accentActive = false;
    // Cleared before UpdateShadowView, so the shadow area follows the zoom again.
    accentShadow = false;
    UpdateShadowView(target);
    ApplyLookAt(eye, target);
    if (g_graphics)
        g_graphics->SetPerspective(savedFov, -1.0f);
    if (world)
    {
        CDynamicArray<int32_t> ids;
        world->GetUnitIds(ids);
        // Which units were hidden is not recorded, so the whole list is made visible.
        for (int32_t id : ids)
            world->SetUnitVisible(id, true);
    }
    hitLanded = false;
    hideCounter = 0;
}

// Writes tuning values back under the names the constructor reads them from. BeginAccent reads the
// two height limits anew, so it picks up what is stored here.
void ArenaCamera::SaveSettings()
{
    if (!g_kernel)
        return;
    g_kernel->SetFloatVar("ArenaCameraAccentHPMin", heightMin);
    g_kernel->SetFloatVar("ArenaCameraAccentHPMax", heightMax);
    g_kernel->SetFloatVar("ArenaCameraAccentD", accentLengthBase);
    g_kernel->SetFloatVar("ArenaCameraAccentH", accentHeightSetting);
    g_kernel->SetFloatVar("ArenaCameraDefaultZoomScale", zoomScale);
    g_kernel->SetFloatVar("ArenaRangeAttackMinDistance", rangedMinDistance);
    g_kernel->SetIntVar("ArenaDramaticCameraRotationChoiseRatio", rotationChoiceRatio);
}
