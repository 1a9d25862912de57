/*
 * Drives a camera that orbits a ground target by pitch, yaw and distance, either from player input
 * or along a queue of timed moves. Update plays the first queued move while there is one;
 * otherwise FreeCamera reads rotation, edge, zoom and scroll input. The lasting state is target,
 * angles and distance, and the eye is derived from them with EyeOf, so it has to be recomputed
 * after a change to one of them. Proposed poses go through KeepAboveGround, which may lengthen the
 * distance to lift the eye over the terrain. Shake is added only to the view being applied, not to
 * the stored pose, so it leaves no drift.
 */
#include "scene/zp_camera_controller.h"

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

// Set by the player; kept with the user's settings because system\user.ini
// names it.
float CameraSpeedFactor = 1.0f;
ZP_SETTING(CameraSpeedFactor);

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
// Units per second by which the terrain may push the camera back in free mode; FreeCamera turns it
// into a limit for each frame.
constexpr float kDistanceRise = 5.0f;
// Radians of yaw per pixel of cursor travel: 100 pixels turn the camera by 0.5.
constexpr float kMouseRotation = 0.005f;
constexpr int32_t kEdge = 8;
constexpr float kGroundMargin = 1.1f;
constexpr double kPlanStep = 0.01;
constexpr double kSmallestPlanStep = 0.001;
// Equals 8 pi, so a frequency of 1 gives four swings a second and a frequency of 2 gives eight.
constexpr float kShakeRate = 25.132742f;
constexpr float kShadowHeight = 17.0f;

// These values index the actions array, which BindKeys fills from kBindings, so both lists must
// keep the same order and length.
enum Action
{
    kZoomOut,
    kZoomIn,
    kTurnLeft,
    kTurnRight,
    kTurnCenter,
    kWheel,
    kRightButton,
    kLeftButton,
    kMiddleButton,
    kScrollLeft,
    kScrollRight,
    kScrollUp,
    kScrollDown,
};

constexpr uint32_t kLeft = 1, kRight = 2, kForward = 4, kBackward = 8;

const CameraKeyBinding kBindings[13] = {
    {"gmMRV_CameraUp", 0x21},         {"gmMRV_CameraDn", 0x22},         {"gmMRV_CameraTurnLeft", 0x25},
    {"gmMRV_CameraTurnRight2", 0x27}, {"gmMRV_CameraTurnCenter", 0x26}, {"gmMRV_CameraDistanceWheel", 257},
    {"gmMRV_RMB2", 2},                {"gmMRV_LMB2", 1},                {"gmMRV_MMB2", 4},
    {"gmMRV_CameraScrollLeft", 0x41}, {"gmMRV_CameraScrollRight", 0x44}, {"gmMRV_CameraScrollUp", 0x57},
    {"gmMRV_CameraScrollDown", 0x53},
};

float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}

Vector3 EyeOf(const Vector3& target, const Vector3& angles, float distance)
{
    return target - CameraForward(angles) * distance;
}

} // namespace

// Turns pitch (x) and yaw (y) into a unit vector. Positive pitch looks down, and yaw 0 looks along
// +z: pitch 0 with yaw pi/2 gives (1, 0, 0). Roll is ignored.
Vector3 CameraForward(const Vector3& a)
{
    return Vector3(std::sin(a.y) * std::cos(a.x), -std::sin(a.x), std::cos(a.y) * std::cos(a.x));
}

// Replaces a shake that is still running. Each axis draws its own frequency between 1 and 2, so
// the three swings drift apart instead of moving along one line.
void CameraShake::Start(const Vector3& a, float d)
{
    amplitude = a;
    elapsed = 0.0f;
    duration = d;
    frequency[2] = 1.0f + float(crt_rand()) / 32767.0f;
    frequency[1] = 1.0f + float(crt_rand()) / 32767.0f;
    frequency[0] = 1.0f + float(crt_rand()) / 32767.0f;
}

void CameraShake::Advance(float dt)
{
    if (duration == 0.0f)
        return;
    const float t = elapsed + dt;
    // Fades the swing linearly to nothing: with a duration of 2, k is 0.75 at 0.5 seconds. A step
    // past the end would make k negative, but the block below then clears the offset.
    const float k = (duration - t) / duration;
    offset = Vector3(std::sin(t * frequency[0] * kShakeRate) * amplitude.x * k,
                     std::sin(t * frequency[1] * kShakeRate) * amplitude.y * k,
                     std::sin(t * frequency[2] * kShakeRate) * amplitude.z * k);
    elapsed = t;
    if (t >= duration)
    {
        duration = 0.0f;
        elapsed = 0.0f;
        offset = Vector3();
    }
}

// Eases between the two poses along a sine: k is 0 at the start, about 0.146 at a quarter of the
// time, 0.5 halfway and 1 at the end. A duration of zero takes the early return, so the division
// below is not reached. Pitch is not blended; AppendMove gives both ends the same one.
void CameraMove::Interpolate(float t, Vector3& outTarget, Vector3& outAngles, float& outDistance) const
{
    if (t >= duration)
    {
        outTarget = endTarget;
        outAngles = endAngles;
        outDistance = endDistance;
        return;
    }
    const float k = (std::sin((2.0f * t / duration - 1.0f) * kPi / 2.0f) + 1.0f) / 2.0f;
    outTarget = startTarget + (endTarget - startTarget) * k;
    outDistance = startDistance + (endDistance - startDistance) * k;
    float w = endAngles.y - startAngles.y;
    // Takes the shorter way round. From yaw 0.1 to 6.2 the difference 6.1 becomes about -0.18. The
    // fmod comes first because the single correction below handles less than one full turn.
    if (std::fabs(w) >= kTwoPi)
        w = std::fmod(w, kTwoPi);
    if (w > kPi)
        w -= kTwoPi;
    else if (w <= -kPi)
        w += kTwoPi;
    outAngles = Vector3(endAngles.x, startAngles.y + w * k, 0.0f);
}

CameraController::CameraController()
{
    // -1 marks an action that is not bound yet; UpdateZoom tests for it before it asks for the
    // wheel.
    for (int32_t& a : actions)
        a = -1;
    distance = startDistance;
    angles = startAngles;
    target = Vector3();
    KeepAboveGround(target, angles, maxDistance, distance, nullptr);
    eye = EyeOf(target, angles, distance);
}

CameraController::~CameraController()
{
    ClearMoves();
}

void CameraController::BindKeys(int32_t /*ignored*/)
{
    BindCameraKeys(kBindings, 13, actions);
}

int32_t CameraController::State(int32_t action) const
{
    return CameraActionState(actions[action]);
}

void CameraController::ApplyLookAt(const Vector3& eyeAt, const Vector3& targetAt)
{
    SetCameraView(eyeAt, targetAt, up);
}

// Reads the camera height back from g_graphics, so the order matters: both callers apply the view
// first. The light's viewpoint is pulled back from the point against the light direction, farther
// for a higher camera.
void CameraController::UpdateShadowView(const Vector3& at)
{
    if (!g_geometry)
        return;
    const Vector3 d = ShadowLightDirection();
    Vector3 held, heldTarget, heldUp;
    if (g_graphics)
        g_graphics->GetCameraPosition(&held, &heldTarget, &heldUp);
    const Vector3 s = at - d * (held.y + kShadowHeight);
    // Share of the zoom range in use, which widens the shadow area from 20 by 20 at minDistance to
    // 60 by 60 at maxDistance. An empty range counts as 0 and avoids a division by zero.
    const float t = maxDistance > minDistance ? (distance - minDistance) / (maxDistance - minDistance) : 0.0f;
    g_geometry->SetShadowFrustumSize(20.0f + 40.0f * t, 20.0f + 40.0f * t, 10.0f + 50.0f * t);
    g_geometry->SetShadowCamera(s, at);
}

// Backs the eye away along the view line until it clears the ground cell below it, raising dist as
// needed. Returns false when that would take more than limit, and dist is then set to limit. With
// adjusted given, the target slides forward by the same horizontal amount, so the eye rises
// straight up unless the bounds clamp the target. Without ground, each pose is accepted unchanged.
bool CameraController::KeepAboveGround(const Vector3& point, const Vector3& a, float limit, float& dist,
                                       Vector3* adjusted)
{
    if (!ground)
        return true;
    float margin = 0.0f;
    if (g_graphics)
    {
        GLOBALSETTINGS params;
        g_graphics->GetRenderParams(params);
        const float t = std::tan(params.fov / 2.0f);
        const float aspect = g_graphics->GetAspect();
        // Distance from the eye to a corner of the near plane, plus a tenth, so that the plane
        // does not cut into the ground. With near plane 1, a fov of 90 degrees and aspect 2 it is
        // 1.1 * sqrt(1 + 1 + 0.25) = 1.65.
        margin = kGroundMargin * params.nearPlane * std::sqrt(1.0f + t * t + (aspect != 0.0f ? (t / aspect) * (t / aspect) : 0.0f));
    }
    int32_t previous = -1;
    // Each pass moves to a new cell; a grid has finitely many.
    for (int guard = 0; guard < 100000; ++guard)
    {
        const Vector3 f = CameraForward(a);
        const Vector3 base = adjusted ? *adjusted : point;
        const Vector3 e = base - f * dist;
        const int32_t cell = ground->CellAt(e.x, e.z);
        // Off the grid there is nothing to clear, and a cell met twice in a row has already been
        // cleared by the last pass.
        if (cell == -1 || cell == previous)
            return true;
        const float h = ground->CellHeight(cell) + margin;
        // A level or upward view cannot gain height by backing away, and this test also keeps the
        // divisor below above zero.
        if (e.y >= h || f.y >= 0.0f)
            return true;
        // Missing height divided by the height gained per unit of distance: an eye 1 too low with
        // f.y = -0.5 needs 2 more.
        const float wanted = dist + (h - e.y) / (-f.y);
        const Vector3 flat(f.x, 0.0f, f.z);
        if (wanted > limit)
        {
            if (adjusted)
            {
                *adjusted = *adjusted + flat * (limit - dist);
                adjusted->x = Clamp(adjusted->x, minX, maxX);
                adjusted->z = Clamp(adjusted->z, minZ, maxZ);
            }
            dist = limit;
            return false;
        }
        if (adjusted)
        {
            *adjusted = *adjusted + flat * (wanted - dist);
            adjusted->x = Clamp(adjusted->x, minX, maxX);
            adjusted->z = Clamp(adjusted->z, minZ, maxZ);
        }
        dist = wanted;
        previous = cell;
    }
    return true;
}

// Moves the target to the wanted point if the ground there can be cleared within limit. Otherwise
// the target only slides forward by the distance gained, which lifts the eye on the spot; as
// FreeCamera renews the limit each frame, the camera climbs a steep slope gradually before it
// crosses it.
void CameraController::MoveTarget(const Vector3& wanted, float limit)
{
    Vector3 a = wanted;
    const float before = distance;
    if (KeepAboveGround(wanted, angles, limit, distance, &a))
        target = a;
    else
    {
        const Vector3 f = CameraForward(angles);
        target = target + Vector3(f.x, 0.0f, f.z) * (distance - before);
        target.x = Clamp(target.x, minX, maxX);
        target.z = Clamp(target.z, minZ, maxZ);
    }
    eye = EyeOf(target, angles, distance);
}

void CameraController::Update()
{
    const float dt = g_kernel ? g_kernel->GetTimeStep() : 0.0f;
    if (!moves.IsEmpty())
    {
        PlayMove(dt);
        // When the last move has just been dropped, control falls through to FreeCamera, so the
        // same frame already answers to input.
        if (!moves.IsEmpty())
            return;
    }
    FreeCamera(dt);
}

void CameraController::MoveTransform(const CameraMove& move, Vector3& outEye, Vector3& outTarget,
                                     Vector3& outAngles)
{
    float d = 0.0f;
    move.Interpolate(move.elapsed, outTarget, outAngles, d);
    outEye = EyeOf(outTarget, outAngles, d);
    if (!heightProfile)
        return;
    const float e = move.elapsed;
    if (riseTime > e)
        outEye.y = startHeight + (cruiseHeight - startHeight) * e / riseTime;
    else if (descentTime > move.duration - e)
        outEye.y = endHeight + (cruiseHeight - endHeight) * (move.duration - e) / descentTime;
    else if (cruiseHeight > outEye.y)
        outEye.y = cruiseHeight;
}

// Runs the first move in two phases: travel until elapsed reaches duration, then hold at the end
// pose. A negative hold waits there until AppendMove or ClampLastMove sets it to 0.
void CameraController::PlayMove(float dt)
{
    CameraMove& m = *moves[0];
    Vector3 e, t, a;
    if (m.duration > m.elapsed)
    {
        // Planned when the move starts to play, not when it is queued, because the profile fields
        // are shared by all moves and describe only the current one.
        if (m.elapsed == 0.0f)
            PlanMoveHeights(m);
        m.elapsed = std::min(m.elapsed + dt, m.duration);
        MoveTransform(m, e, t, a);
        ApplyLookAt(e + shake.offset, t + shake.offset);
        UpdateShadowView(t);
        if (host)
            host->Notify("UpdateMinimapNextFrame");
        // Raised once, on the frame that completes the travel, since later frames take the hold
        // path. A move of zero duration skips the travel phase and this event with it.
        if (m.elapsed >= m.duration && host)
            host->RaiseScriptEvent("Camera Stop", m.name.GetText());
        return;
    }
    MoveTransform(m, e, t, a);
    ApplyLookAt(e + shake.offset, t + shake.offset);
    UpdateShadowView(t);
    if (m.hold < 0.0f)
        return;
    m.hold -= dt;
    if (m.hold > 0.0f)
        return;
    // Only the last move hands its pose to the free camera; a move further up the queue is
    // followed by one whose start was fixed when it was queued.
    if (moves.GetCount() == 1)
    {
        eye = e;
        target = t;
        angles = a;
        distance = m.endDistance;
    }
    if (host)
        host->Notify("UpdateMinimapNextFrame");
    // Copied because RemoveFirstMove deletes the move that m refers to, while the event below
    // still needs its name.
    const CString name = m.name;
    RemoveFirstMove();
    heightProfile = false;
    if (moves.IsEmpty() && host)
        host->RaiseScriptEvent("Camera Unlock", name.GetText());
}

void CameraController::FreeCamera(float dt)
{
    // Caps how far terrain may push the camera back in this frame: at distance 20 and a step of
    // 0.1 seconds the limit is 20.5.
    const float limit = Clamp(distance + kDistanceRise * dt, minDistance, maxDistance);
    shake.Advance(dt);
    viewChanged = false;
    UpdateRotation(dt, limit);
    UpdateEdgeScroll();
    // Returns to the starting yaw and keeps the pitch. The check gets maxDistance instead of the
    // frame's limit, so the distance may jump at once to clear the ground.
    if (controlEnabled && State(kTurnCenter) == INPUT_STATE_PRESSED)
    {
        const Vector3 centred(angles.x, startAngles.y, 0.0f);
        float d = distance;
        if (KeepAboveGround(target, centred, maxDistance, d, nullptr))
            angles = centred;
        distance = d;
        eye = EyeOf(target, angles, distance);
        viewChanged = true;
    }
    UpdateZoom(dt, limit);
    UpdateScroll(dt, limit);
    // Needed after zoom and scroll, because UpdateZoom stores the distance asked for, not the one
    // raised by the terrain.
    KeepAboveGround(target, angles, limit, distance, nullptr);
    eye = EyeOf(target, angles, distance);
    ApplyLookAt(eye + shake.offset, target + shake.offset);
    UpdateShadowView(target);
    if (viewChanged && host)
        host->Notify("UpdateMinimap");
}

// A press starts the rotation, holding turns it and a release ends it, for mouse buttons and turn
// keys alike. The system cursor is hidden and centred meanwhile, and its old position is kept for
// EndRotation.
void CameraController::UpdateRotation(float dt, float limit)
{
    if (!controlEnabled)
        return;
    const int32_t right = State(kRightButton), middle = State(kMiddleButton);
    const int32_t left = State(kTurnLeft), turnRight = State(kTurnRight);
    auto inState = [&](int32_t s) { return right == s || middle == s || left == s || turnRight == s; };
    keyDirection = 0.0f;
    if (left == INPUT_STATE_PRESSED || left == INPUT_STATE_HELD)
        keyDirection = 1.0f;
    if (turnRight == INPUT_STATE_PRESSED || turnRight == INPUT_STATE_HELD)
        keyDirection = -1.0f;
    if (inState(INPUT_STATE_PRESSED) && !rotationBlocked && !rotating && host && !host->IsWindowUnderCursor() &&
        !host->IsMouseOverGameScreen())
    {
        rotating = true;
        host->GetCursorPos(savedCursor[0], savedCursor[1]);
        int32_t w = 0, h = 0;
        host->GetScreenSize(w, h);
        lastCursor[0] = w / 2;
        lastCursor[1] = h / 2;
        host->SetCursorPos(lastCursor[0], lastCursor[1]);
        host->ShowSystemCursor(false);
        host->ShowRotateCursor(true, savedCursor[0], savedCursor[1]);
        return;
    }
    if (inState(INPUT_STATE_HELD) && !rotationBlocked && rotating)
    {
        int32_t cursor[2] = {lastCursor[0], lastCursor[1]};
        if (host)
            host->GetCursorPos(cursor[0], cursor[1]);
        // A turn key takes precedence over the mouse and is scaled by time; mouse travel is a
        // distance already and must not be.
        const float yaw =
            angles.y + (keyDirection != 0.0f ? keyDirection * keyRotationSpeed * dt
                                             : float(cursor[0] - lastCursor[0]) * kMouseRotation);
        const Vector3 turned(angles.x, yaw, angles.z);
        float d = distance;
        if (KeepAboveGround(target, turned, limit, d, nullptr))
            angles = turned;
        distance = d;
        eye = EyeOf(target, angles, distance);
        viewChanged = true;
        if (keyDirection == 0.0f && host)
        {
            int32_t w = 0, h = 0;
            host->GetScreenSize(w, h);
            const int32_t q[2] = {w / 4, h / 4}, c[2] = {w / 2, h / 2};
            const int32_t delta[2] = {cursor[0] - lastCursor[0], cursor[1] - lastCursor[1]};
            lastCursor[0] = cursor[0];
            lastCursor[1] = cursor[1];
            bool moved = false;
            // A cursor more than a quarter of the screen from the centre is put on the opposite
            // quarter line, so a drag does not run into the screen border. At width 800, a move
            // from 590 to 610 passes 600 and lands on 200, then on 220 with the last delta added.
            // lastCursor takes the same value, so the jump is not counted as a turn.
            for (int i = 0; i < 2; ++i)
            {
                if (lastCursor[i] > c[i] + q[i])
                {
                    lastCursor[i] = c[i] - q[i];
                    moved = true;
                }
                else if (lastCursor[i] < c[i] - q[i])
                {
                    lastCursor[i] = c[i] + q[i];
                    moved = true;
                }
            }
            if (moved)
            {
                lastCursor[0] += delta[0];
                lastCursor[1] += delta[1];
                host->SetCursorPos(lastCursor[0], lastCursor[1]);
            }
        }
        return;
    }
    if (inState(INPUT_STATE_RELEASED) && !rotationBlocked && rotating)
        EndRotation();
}

// Does nothing unless a rotation is running, so an extra call does not move the cursor.
void CameraController::EndRotation()
{
    if (!rotating)
        return;
    rotating = false;
    if (host)
    {
        host->ShowRotateCursor(false, 0, 0);
        host->SetCursorPos(savedCursor[0], savedCursor[1]);
        host->ShowSystemCursor(true);
    }
    lastCursor[0] = savedCursor[0];
    lastCursor[1] = savedCursor[1];
}

void CameraController::UpdateEdgeScroll()
{
    if (rotating || !host || !controlEnabled || !host->IsWorldMapMode())
        return;
    scrollFlags = 0;
    int32_t x = 0, y = 0, w = 0, h = 0;
    host->GetGuiCursor(x, y);
    host->GetGuiScreen(w, h);
    int32_t cursor = 0;
    if (x >= 0 && x <= w && y >= 0 && y <= h)
    {
        // A corner needs both of its edges and overrides the cursor of a single edge, while the
        // tests for cursor == 0 keep a later edge from replacing a corner. At x = 3, y = 5 the
        // left edge sets 13, the corner changes it to 14, and the top edge is skipped.
        const bool l = x <= kEdge, r = x >= w - kEdge, t = y <= kEdge, b = y >= h - kEdge;
        if (l)
            scrollFlags |= kLeft, cursor = 13;
        if (l && t)
            scrollFlags |= kLeft | kForward, cursor = 14;
        if (t && cursor == 0)
            scrollFlags |= kForward, cursor = 15;
        if (r && t)
            scrollFlags |= kRight | kForward, cursor = 16;
        if (r && cursor == 0)
            scrollFlags |= kRight, cursor = 17;
        if (r && b)
            scrollFlags |= kRight | kBackward, cursor = 18;
        if (b && cursor == 0)
            scrollFlags |= kBackward, cursor = 19;
        if (b && l)
            scrollFlags |= kLeft | kBackward, cursor = 20;
    }
    if (cursor != 0)
    {
        host->SetCursor(cursor);
        edgeCursorShown = true;
        userMoved = true;
    }
    else if (edgeCursorShown)
    {
        // Leaving the edge restarts the acceleration, so the next scroll begins at
        // scrollStartSpeed.
        scrollTime = 0.0f;
        host->SetCursor(0);
        edgeCursorShown = false;
    }
}

void CameraController::UpdateZoom(float dt, float limit)
{
    if (controlEnabled)
    {
        if (State(kZoomOut) == INPUT_STATE_PRESSED)
        {
            // A zoom key latches its direction: the zoom goes on in later frames without the key
            // until the opposite key or the wheel clears it.
            zoomOutLatch = true;
            zoomInLatch = false;
            viewChanged = true;
        }
        if (State(kZoomIn) == INPUT_STATE_PRESSED)
        {
            zoomInLatch = true;
            zoomOutLatch = false;
            viewChanged = true;
        }
    }
    float n = distance;
    // The step grows with the logarithm of the distance: at distance 1 the factor is 1, at 20 it
    // is about 4, so zooming does not crawl when far out.
    if (zoomOutLatch)
        n += (std::fabs(std::log(n)) + 1.0f) * keyZoomSpeed * dt;
    if (zoomInLatch)
        n -= (std::fabs(std::log(n)) + 1.0f) * keyZoomSpeed * dt;
    if (controlEnabled && g_input && actions[kWheel] >= 0 && !(host && host->IsWindowUnderCursor()))
    {
        const InputActionState wheel = g_input->GetState(actions[kWheel]);
        if (wheel.state == INPUT_STATE_HELD)
        {
            zoomOutLatch = zoomInLatch = false;
            n += (std::fabs(std::log(n)) + 1.0f) * wheelZoomFactor * float(wheel.intValue);
        }
    }
    if (n == distance)
        return;
    n = Clamp(n, minDistance, maxDistance);
    // The new distance is tried on a copy, the current one on the member itself, which the check
    // may raise. The zoom is refused only if the new distance cannot clear the ground and the
    // current one can. Taking the larger of limit and n lets a zoom out exceed the slow rise
    // allowed to terrain.
    float first = n;
    const bool firstOk = KeepAboveGround(target, angles, std::max(limit, n), first, nullptr);
    const bool secondOk = KeepAboveGround(target, angles, limit, distance, nullptr);
    if (firstOk || !secondOk)
    {
        distance = n;
        viewChanged = true;
    }
}

void CameraController::UpdateScroll(float dt, float limit)
{
    uint32_t flags = scrollFlags;
    if (!(host && host->FocusClaimsKeyboard()) && controlEnabled)
    {
        if (State(kScrollLeft) == INPUT_STATE_HELD || State(kScrollLeft) == INPUT_STATE_PRESSED)
            flags |= kLeft;
        if (State(kScrollRight) == INPUT_STATE_HELD || State(kScrollRight) == INPUT_STATE_PRESSED)
            flags |= kRight;
        if (State(kScrollUp) == INPUT_STATE_HELD || State(kScrollUp) == INPUT_STATE_PRESSED)
            flags |= kForward;
        if (State(kScrollDown) == INPUT_STATE_HELD || State(kScrollDown) == INPUT_STATE_PRESSED)
            flags |= kBackward;
    }
    if (!flags)
    {
        // Without input the built-up time runs down twice as fast as it grew, so a short pause
        // keeps part of the speed.
        if (scrollTime > 0.0f)
            scrollTime = Clamp(scrollTime - 2.0f * dt, 0.0f, scrollAccelTime);
        return;
    }
    const Vector3 rightAxis(std::cos(angles.y), 0.0f, -std::sin(angles.y));
    const Vector3 f = CameraForward(angles);
    // Flattened and normalised so that the pitch does not change the scroll speed.
    const Vector3 forwardAxis = Vec3Normalized(Vector3(f.x, 0.0f, f.z));
    Vector3 v;
    if (flags & kLeft)
        v = v - rightAxis;
    if (flags & kRight)
        v = v + rightAxis;
    if (flags & kForward)
        v = v + forwardAxis;
    if (flags & kBackward)
        v = v - forwardAxis;
    const float a = Clamp(scrollTime / scrollAccelTime, 0.0f, 1.0f);
    // Smooth blend from start to top speed: a quarter of scrollAccelTime gives 0.156, half gives
    // 0.5. scrollTime grows only after the move, so the first frame uses the plain start speed.
    const float s = 3.0f * a * a - 2.0f * a * a * a;
    const float speed = ((1.0f - s) * scrollStartSpeed + s * scrollTopSpeed) * CameraSpeedFactor * dt;
    Vector3 p = target + v * speed;
    p.x = Clamp(p.x, minX, maxX);
    p.z = Clamp(p.z, minZ, maxZ);
    MoveTarget(p, limit);
    scrollTime = Clamp(scrollTime + dt, 0.0f, scrollAccelTime);
    userMoved = true;
    viewChanged = true;
}

// Jumps to the point at once: the ground check may use the whole range up to maxDistance, not the
// frame's limit.
void CameraController::ApplyTransform(const Vector3& point)
{
    KeepAboveGround(point, angles, maxDistance, distance, nullptr);
    target = point;
    eye = EyeOf(target, angles, distance);
    ApplyLookAt(eye, target);
}

// Queued moves are left in place and would go on playing at the next Update; ResetMoves drops
// them.
void CameraController::Reset()
{
    distance = startDistance;
    angles = startAngles;
    target = Vector3();
    KeepAboveGround(target, angles, maxDistance, distance, nullptr);
    eye = EyeOf(target, angles, distance);
    ApplyLookAt(eye, target);
}

// Adds a move that starts where the queue ends, or at the current pose if it is empty. A null
// point and a negative distance or yaw mean no change; a yaw of 7 is reduced to about 0.717. The
// queue owns the move, which RemoveFirstMove or ClearMoves deletes.
void CameraController::AppendMove(const char* name, const Vector3* to, float duration, float hold,
                                  const char* cameraId, float dist, float yaw)
{
    auto* m = new CameraMove;
    if (!moves.IsEmpty())
    {
        CameraMove& last = *moves[moves.GetCount() - 1];
        m->startTarget = last.endTarget;
        m->startAngles = last.endAngles;
        m->startDistance = last.endDistance;
        // A move that would wait without end must be released, or the new one behind it would
        // never play.
        if (last.hold < 0.0f)
            last.hold = 0.0f;
    }
    else
    {
        m->startTarget = target;
        m->startAngles = angles;
        m->startDistance = distance;
    }
    m->name = name ? name : "";
    m->endTarget = to ? *to : m->startTarget;
    float endYaw = m->startAngles.y;
    if (yaw >= 0.0f)
        endYaw = yaw > kTwoPi ? std::fmod(yaw, kTwoPi) : yaw;
    m->endAngles = Vector3(m->startAngles.x, endYaw, 0.0f);
    m->endDistance = dist >= 0.0f ? dist : m->startDistance;
    m->duration = duration;
    m->elapsed = 0.0f;
    m->hold = hold;
    m->cameraId = cameraId ? cameraId : "";
    moves.Add(m);
}

void CameraController::QueueMove(const char* name, const Vector3* to, float duration, float hold, float dist,
                                 float yaw)
{
    AppendMove(name, to, duration, hold, nullptr, dist, yaw);
}

// The hold of -1 keeps the camera at the end pose until another move is queued or ClampLastMove is
// called.
void CameraController::QueueMoveTo(const char* name, const Vector3* to, float duration, const char* cameraId,
                                   float dist, float yaw)
{
    AppendMove(name, to, duration, -1.0f, cameraId, dist, yaw);
}

// Ends an open hold without removing the move, so PlayMove still hands over the pose and raises
// "Camera Unlock".
void CameraController::ClampLastMove()
{
    if (!moves.IsEmpty() && moves[moves.GetCount() - 1]->hold < 0.0f)
        moves[moves.GetCount() - 1]->hold = 0.0f;
}

// The queue must not be empty.
void CameraController::RemoveFirstMove()
{
    delete moves[0];
    moves.RemoveAt(0);
}

void CameraController::ClearMoves()
{
    for (CameraMove* m : moves)
        delete m;
    moves.SetSize(0);
}

// Raises no event and does not take over the pose of the interrupted move; the free camera goes on
// from the stored target, angles and distance.
void CameraController::ResetMoves()
{
    ClearMoves();
    heightProfile = false;
}

const char* CameraController::GetLastCameraId() const
{
    return moves.IsEmpty() ? "" : moves[moves.GetCount() - 1]->cameraId.GetText();
}

// Walks the whole move in advance, recording ground and eye height, and derives the cruise height
// and ramp times for MoveTransform. The cruise height is the highest ground sampled, and at least
// 0.
void CameraController::PlanMoveHeights(const CameraMove& move)
{
    heightProfile = false;
    cruiseHeight = 0.0f;
    if (move.duration <= 0.0f || !ground)
        return;
    struct Sample
    {
        double t;
        float h;
        float eyeY;
    };
    CDynamicArray<Sample> samples;
    CameraMove probe = move;
    auto eyeAt = [&](double t, int32_t& cell, float& h) {
        probe.elapsed = float(t);
        float d = 0.0f;
        Vector3 tg, an;
        probe.Interpolate(probe.elapsed, tg, an, d);
        const Vector3 e = EyeOf(tg, an, d);
        cell = ground->CellAt(e.x, e.z);
        h = cell >= 0 ? ground->CellHeight(cell) : 0.0f;
        return e;
    };
    double t = 0.0, step = kPlanStep;
    int32_t previousCell = -1;
    bool first = true;
    while (first || t < double(move.duration))
    {
        const double at = first ? 0.0 : std::min(t + step, double(move.duration));
        int32_t cell = -1;
        float h = 0.0f;
        const Vector3 e = eyeAt(at, cell, h);
        // A step that skips over a cell is halved and tried again so that no high cell is missed.
        // From 0.01 it can shrink to 0.000625, the first value not above the smallest step, and is
        // then accepted.
        if (!first && cell >= 0 && previousCell >= 0 && cell != previousCell &&
            !ground->AreNeighbours(cell, previousCell) && step > kSmallestPlanStep)
        {
            step /= 2.0;
            continue;
        }
        if (e.y > h)
            heightProfile = true;
        cruiseHeight = std::max(cruiseHeight, h);
        samples.Add(Sample{at, h, e.y});
        previousCell = cell;
        if (!first)
            t += step;
        first = false;
        step = kPlanStep;
    }
    if (!heightProfile)
        return;
    const float duration = move.duration;
    // Each ramp lasts one second, or half of a move shorter than two seconds, so the two cannot
    // overlap: 1.2 seconds gives 0.6 each.
    riseTime = descentTime = duration < 2.0f ? duration / 2.0f : 1.0f;
    startHeight = samples[0].eyeY;
    endHeight = samples[samples.GetCount() - 1].eyeY;
    if (startHeight > cruiseHeight)
        riseTime = 0.0f;
    if (endHeight > cruiseHeight)
        descentTime = 0.0f;
    // Steepens a ramp until its straight line clears each sample beneath it. Starting at 10 with a
    // cruise height of 30, ground of 20 at 0.25 seconds needs a riseTime of 20 * 0.25 / 10 = 0.5,
    // which puts the eye at exactly 20 there. The descent does the same with the time left.
    for (const Sample& s : samples)
    {
        const float st = float(s.t);
        if (st > 0.0f && riseTime > st && s.h > startHeight)
            riseTime = std::min(riseTime, (cruiseHeight - startHeight) * st / (s.h - startHeight));
        const float r = duration - st;
        if (r > 0.0f && descentTime > r && s.h > endHeight)
            descentTime = std::min(descentTime, (cruiseHeight - endHeight) * r / (s.h - endHeight));
    }
}
