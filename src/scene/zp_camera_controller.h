#pragma once
// CameraController: the orbit camera of the world map. Player input (keys,
// wheel, screen edges, dragging with the right or middle button) and queued
// scripted moves become a target, angles and a distance; the eye is kept above
// the hex ground, and each frame the look-at goes to the graphics service and
// a matching shadow view to the geometry service. The ground and the game
// are reached through two narrow interfaces so that the scene library does
// not depend on the map or the game code.

#include "kernel/math/zp_vector.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

// The hex ground under the camera: cell heights by position.
class CameraGround
{
public:
    virtual ~CameraGround() = default;
    // The cell under (x, z), -1 off the grid.
    virtual int32_t CellAt(float x, float z) const = 0;
    virtual float CellHeight(int32_t cell) const = 0;
    virtual bool AreNeighbours(int32_t a, int32_t b) const = 0;
};

// What the controller asks of the game, the GUI and the cursor. The defaults
// answer as a game without windows: world-map mode, nothing under the cursor.
class CameraHost
{
public:
    virtual ~CameraHost() = default;
    virtual void Notify(const char* /*name*/) {}
    virtual void RaiseScriptEvent(const char* /*name*/, const char* /*argument*/) {}
    virtual void SetCursor(int32_t /*number*/) {}
    // The cursor number shown now.
    virtual int32_t GetCursor() { return 0; }
    virtual bool IsWorldMapMode() { return true; }
    virtual bool IsMouseOverGameScreen() { return false; }
    virtual bool IsWindowUnderCursor() { return false; }
    virtual bool FocusClaimsKeyboard() { return false; }
    // The cursor in GUI units and the GUI screen (1024 units high); a cursor
    // that is not over the window lies outside the screen.
    virtual void GetGuiCursor(int32_t& x, int32_t& y) = 0;
    virtual void GetGuiScreen(int32_t& width, int32_t& height) = 0;
    // The cursor in client pixels, moved and shown or hidden.
    virtual void GetCursorPos(int32_t& x, int32_t& y) = 0;
    virtual void SetCursorPos(int32_t x, int32_t y) = 0;
    virtual void ShowSystemCursor(bool /*on*/) {}
    // The software cursor of a rotation, at a position, or removed.
    virtual void ShowRotateCursor(bool /*on*/, int32_t /*x*/, int32_t /*y*/) {}
    virtual void GetScreenSize(int32_t& width, int32_t& height) = 0;
};

struct CameraMove
{
    CString name;
    Vector3 startTarget;
    Vector3 startAngles;
    float startDistance = 0.0f;
    Vector3 endTarget;
    Vector3 endAngles;
    float endDistance = 0.0f;
    float duration = 0.0f;
    CString cameraId;
    float hold = 0.0f;
    float elapsed = 0.0f;

    // Target, angles and distance at t along the eased path.
    void Interpolate(float t, Vector3& target, Vector3& angles, float& distance) const;
};

struct CameraShake
{
    Vector3 amplitude;
    float frequency[3] = {0.0f, 0.0f, 0.0f};
    float elapsed = 0.0f;
    float duration = 0.0f;
    Vector3 offset;

    void Start(const Vector3& a, float d);
    void Advance(float dt);
};

// forward(angles) = (sin yaw cos pitch, -sin pitch, cos yaw cos pitch).
Vector3 CameraForward(const Vector3& angles);

extern float CameraSpeedFactor;

class CameraController
{
public:
    CameraController();
    ~CameraController();
    CameraController(const CameraController&) = delete;
    CameraController& operator=(const CameraController&) = delete;

    void BindKeys(int32_t ignored);
    void Update();
    void ApplyTransform(const Vector3& target);
    void Reset();
    void StartShake(const Vector3& amplitude, float duration) { shake.Start(amplitude, duration); }
    void QueueMove(const char* name, const Vector3* target, float duration, float hold, float distance, float yaw);
    void QueueMoveTo(const char* name, const Vector3* target, float duration, const char* cameraId, float distance,
                     float yaw);
    void ClampLastMove();
    void ResetMoves();
    void ClearMoves();
    void EndRotation();
    const char* GetLastCameraId() const;

    // The eye for a point, angles and distance; true when the eye is above
    // the ground, with the distance (and the adjusted point, when given)
    // pushed out up to limit otherwise.
    bool KeepAboveGround(const Vector3& point, const Vector3& angles, float limit, float& distance,
                         Vector3* adjusted);
    void MoveTarget(const Vector3& wanted, float limit);
    void PlanMoveHeights(const CameraMove& move);
    // The move's eye, target and angles at its elapsed time.
    void MoveTransform(const CameraMove& move, Vector3& eye, Vector3& target, Vector3& angles);

    // Owners.
    CameraGround* ground = nullptr;
    CameraHost* host = nullptr;

    CameraShake shake;
    Vector3 eye;
    Vector3 target;
    Vector3 angles;
    float distance = 0.0f;
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f;
    int32_t actions[13];
    uint32_t scrollFlags = 0;
    float keyRotationSpeed = 2.0f;
    float scrollTime = 0.0f;
    bool zoomOutLatch = false;
    bool zoomInLatch = false;
    bool edgeCursorShown = false;
    bool rotating = false;
    bool userMoved = false;
    bool controlEnabled = true;
    bool rotationBlocked = false;
    bool viewChanged = false;
    int32_t savedCursor[2] = {0, 0};
    int32_t lastCursor[2] = {0, 0};
    float keyDirection = 0.0f;
    CDynamicArray<CameraMove*> moves;
    bool heightProfile = false;
    float cruiseHeight = 0.0f, startHeight = 0.0f, endHeight = 0.0f, riseTime = 0.0f, descentTime = 0.0f;
    Vector3 up{0.0f, 1.0f, 0.0f};
    Vector3 startAngles{1.0f, -0.1f, 0.0f};
    float startDistance = 18.0f;
    float minDistance = 7.0f;
    float maxDistance = 22.0f;
    float keyZoomSpeed = 10.0f;
    float wheelZoomFactor = 0.001f;
    float scrollStartSpeed = 1.0f;
    float scrollTopSpeed = 20.0f;
    float scrollAccelTime = 3.0f;

private:
    void PlayMove(float dt);
    void FreeCamera(float dt);
    void UpdateRotation(float dt, float limit);
    void UpdateEdgeScroll();
    void UpdateZoom(float dt, float limit);
    void UpdateScroll(float dt, float limit);
    void ApplyLookAt(const Vector3& eyeAt, const Vector3& targetAt);
    void UpdateShadowView(const Vector3& at);
    void RemoveFirstMove();
    void AppendMove(const char* name, const Vector3* target, float duration, float hold, const char* cameraId,
                    float distance, float yaw);
    int32_t State(int32_t action) const;
};
