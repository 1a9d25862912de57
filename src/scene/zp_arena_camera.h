#pragma once
// ArenaCamera: the orbit camera of a battle. Preset angles and distance,
// limits with soft slow-down zones, keys, wheel, edges and dragging, a free
// mode without limits, tracking of the fighting units, shake, and short
// cinematic accents around an attacker or a banner. The units and the arena
// are reached through a narrow interface so that the scene library does not
// depend on the game code.

#include "scene/zp_camera_controller.h"

#include <cstdint>

// What the camera needs of one arena unit.
struct ArenaCameraUnit
{
    Vector3 position;
    float hitPoints = 0.0f;
    float yaw = 0.0f;
    // 1 and 2 shoot.
    int32_t attackKind = 0;
    // Length of the model box's half-extent vector, and the y of its upper
    // corner.
    float boxExtent = 0.0f;
    float boxTop = 0.0f;
};

// The number n of the preset variables "ArenaCameraPitch%d",
// "ArenaCameraRot%d" and "ArenaCameraDistance%d"; the base pitch.
extern int32_t ArenaCameraPreset;
extern float ArenaCameraPitch;

class ArenaCameraWorld
{
public:
    virtual ~ArenaCameraWorld() = default;
    // False for an id that names no unit.
    virtual bool GetUnit(int32_t id, ArenaCameraUnit& out) = 0;
    // Every arena unit, living or not.
    virtual void GetUnitIds(CDynamicArray<int32_t>& out) = 0;
    // The unit's scene object and children shown or hidden, and the
    // reflection-pass flag of its meshes given back or taken.
    virtual void SetUnitVisible(int32_t id, bool on) = 0;
    // The arena options "CameraKinemat" and "CameraAutoTrack".
    virtual bool GetArenaOption(const char* name) = 0;
    virtual bool IsBattleShown() = 0;
    // The battleground hex map sees the segment as clear.
    virtual bool IsSegmentClear(const Vector3& /*from*/, const Vector3& /*to*/) { return true; }
    // Behind the camera or outside the viewport.
    virtual bool IsOffScreen(const Vector3& /*point*/) { return false; }
};

class ArenaCamera
{
public:
    ArenaCamera();
    ~ArenaCamera();
    ArenaCamera(const ArenaCamera&) = delete;
    ArenaCamera& operator=(const ArenaCamera&) = delete;

    void BindKeys();
    void Apply(const CDynamicArray<int32_t>& units);
    void Update();
    void Track(const CDynamicArray<int32_t>& units);
    void SetTarget(const Vector3& point);
    void ResetView(bool mirrored);
    void StartShake(const Vector3& amplitude, float duration) { shake.Start(amplitude, duration); }
    void AccentOnHit(int32_t attacker, int32_t target);
    void AccentOnObject(const Vector3& position);
    void StopAccent();
    void SetPendingFlag(bool value);
    void SaveSettings();
    bool CheckAccentView(const Vector3& eyeAt, const Vector3& lookAt, bool unitDistances);

    // Preset values from "ArenaCameraPreset".
    float PresetPitch() const;
    float PresetYaw() const;
    float PresetDistance() const;

    CameraHost* host = nullptr;
    ArenaCameraWorld* world = nullptr;

    bool accentRequested = false;
    Vector3 trackedCentre;
    float minEyeDistance = 0.0f;
    CameraShake shake;
    Vector3 eye, angles, target, up{0.0f, 1.0f, 0.0f};
    Vector3 startAngles;
    float yawZone = 0.3f, pitchZone = 0.15f;
    float sensitivity = 0.1f;
    int32_t lastCursor[2] = {0, 0};
    float keyZoomSpeed = 10.0f, distance = 0.0f, wheelFactor = 0.001f, scrollTime = 0.0f, keyRotationSpeed = 2.0f;
    int32_t actions[15];
    uint32_t edgeFlags = 0;
    float minX = -10.0f, minZ = -10.0f, maxX = 10.0f, maxZ = 10.0f;
    int32_t savedCursor[2] = {0, 0};
    bool hitLanded = false, zoomOutLatch = false, zoomInLatch = false, accentTimer = false;
    int32_t attacker = -1, targetUnit = -1;
    float distanceReduction = 0.0f;
    bool rotating = false;
    Vector3 objectPosition;
    int32_t accentKind = 0;
    bool accentActive = false;
    float sizeClass = 1.0f, accentTime = 0.0f, eyeHeightOffset = 0.0f, side = 1.0f;
    bool freeMode = false;
    float moveTime = 0.5f, moveScaleTime = 5.0f, rotationTime = 10.0f, rotationScale = 0.0f;
    float accentLengthBase = 7.0f, rangedMinDistance = 3.0f, minFov = 0.5f, maxFov = 1.5f, savedFov = 1.0f;
    float lookHeight = 0.5f, yawFactor = 0.0f;
    Vector3 restoreEye, restoreTarget, restoreAngles;
    Vector3 goodEye, goodLook;
    float accentLength = 0.0f, minEyeHeight = 0.2f, heightMin = 0.5f, heightMax = 3.0f, zoomScale = 0.55f;
    float keyDirection = 0.0f;
    int32_t hideCounter = 0;
    bool ranged = false, placed = false, accentShadow = false;
    float attackerSize = 0.0f, targetSize = 0.0f;
    int32_t savedCursorIndex = -1;
    int32_t lastHitAttacker = -1;
    // Settings read at construction.
    int32_t rotationChoiceRatio = 10, accentRatio = 50, checkObb = 0;
    float rotateTimeSetting = 2.0f, accentHeightSetting = 3.0f;

private:
    void ApplyLookAt(const Vector3& eyeAt, const Vector3& targetAt);
    void UpdateShadowView(const Vector3& at);
    void EndRotationHere();
    void KeyRotate(float dt);
    void UpdateEdgeScroll();
    float SoftFactor(float value, float lo, float hi, float zone, float delta) const;
    void BeginAccent(const ArenaCameraUnit* box);
    void UpdateAccent(float dt);
    void HideBlockingUnits();
    void EndAccent();
    int32_t State(int32_t action) const;
};
