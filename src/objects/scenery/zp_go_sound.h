#pragma once
// ZPGoSound: a sound emitter placed in a scene. It owns one alias sound of the
// sound service (files with chances, random replays, loop) and adds where the
// sound is (a point, a box, or a track of points along which the sound slides
// toward the listener), how loud it is at the listener's distance, and how
// often its position is handed over. The geometry service updates it every
// frame from the camera; while track editing is on, the left mouse button
// adds, selects and moves track points.

#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "geometry/zp_update_standin.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_string.h"

#include <vector>

class AliasSound;
class SoundService;
class ZP_GEOMETRY;
class ZP_GRAPHICS;

// One point of a sound track and the small box the mouse picks it by.
struct SoundTrackPoint
{
    Vector3 position;
    OrientedBox box;
};

// The emitter's own operations, as the editor panels would use them.
class ZPISoundEmitter
{
public:
    virtual ~ZPISoundEmitter() = default;
    virtual void SetMinDistance(float value) = 0;
    virtual void SetMaxDistance(float value) = 0;
    virtual void SetAliasMode(int32_t mode) = 0;
    virtual void SetPeriodic(bool on) = 0;
    virtual void SetPeriodMax(float seconds) = 0;
    virtual void SetPeriodMin(float seconds) = 0;
    virtual bool IsPeriodic() = 0;
    virtual float GetPeriodMax() = 0;
    virtual float GetPeriodMin() = 0;
    virtual float GetMinDistance() = 0;
    virtual float GetMaxDistance() = 0;
    virtual int32_t GetAliasMode() = 0;
    virtual float GetDeltaPos() = 0;
    virtual void SetDeltaPos(float value) = 0;
    virtual void SetRenderDistanceMin(bool on) = 0;
    virtual bool GetRenderDistanceMin() = 0;
    virtual void SetRenderDistanceMax(bool on) = 0;
    virtual bool GetRenderDistanceMax() = 0;
    virtual void SetRenderBox(bool on) = 0;
    virtual bool GetRenderBox() = 0;
    virtual void PlaySound() = 0;
    virtual void StopSound() = 0;
    virtual void SetVolume(float value) = 0;
    virtual float GetVolume() = 0;
    virtual void Set3D(bool on) = 0;
    virtual bool Get3D() = 0;
    virtual void AddAliasFile(const char* name) = 0;
    virtual void RemoveAliasFile(int32_t index) = 0;
    virtual int32_t GetAliasFileCount() = 0;
    virtual CString GetAliasFileName(int32_t index) = 0;
    virtual int32_t GetAliasFileChance(int32_t index) = 0;
    virtual void SetChance(int32_t chance) = 0;
    virtual int32_t GetChance() = 0;
    virtual void SetLoop(bool on) = 0;
    virtual bool GetLoop() = 0;
    virtual void SetType(int32_t type) = 0;
    virtual int32_t GetType() = 0;
    virtual Vector3& GetBoxSize() = 0;
    virtual void SetBoxSize(const Vector3& halfExtents) = 0;
    virtual bool IsEditing() = 0;
    virtual void SetEditing(bool on) = 0;
    virtual int32_t GetEditMode() = 0;
    virtual void SetEditMode(int32_t mode) = 0;
    virtual Vector3& GetTrackPoint(int32_t index) = 0;
    virtual void AddTrackPoint(const Vector3& position) = 0;
    virtual int32_t GetTrackPointCount() = 0;
    virtual void DeleteSelectedTrackPoint() = 0;
    virtual void SetTrackType(int32_t type) = 0;
    virtual int32_t GetTrackType() = 0;
    virtual void SetSoundFolder(const char* path) = 0;
    virtual void ReleaseSound() = 0;
};

// What track editing asks of the editor around it: the click, the cursor,
// the pick under the cursor and the locator object. The default answers
// through the running input, GUI, graphics, geometry and scene services; a
// tool or test sets its own.
class SoundTrackEditHost
{
public:
    virtual ~SoundTrackEditHost() = default;
    // Whether the input action was pressed just now.
    virtual bool ClickPressed(int32_t action);
    // Whether a GUI window is under the cursor.
    virtual bool WindowUnderCursor();
    // The scene point under the cursor; false when nothing is hit.
    virtual bool PickUnderCursor(Vector3& out);
    // The segment from the camera to the world point under the cursor.
    virtual bool CursorSegment(Vector3& start, Vector3& end);
    virtual bool CreateLocator(ZPUID& out, const char* name);
    virtual void DeleteObject(const ZPUID& id);
    virtual void SetSelectionEnabled(bool on);
    virtual void NotifyObjectChanged(const ZPUID& id);
};

// Emitter types and track rules.
constexpr int32_t SOUND_EMITTER_POINT = 0;
constexpr int32_t SOUND_EMITTER_BOX = 1;
constexpr int32_t SOUND_EMITTER_TRACK = 2;
constexpr int32_t SOUND_TRACK_NEAREST = 0;
constexpr int32_t SOUND_TRACK_WEIGHTED = 1;
// Track editing modes.
constexpr int32_t SOUND_EDIT_ADD = 0;
constexpr int32_t SOUND_EDIT_CLICK = 1;
constexpr int32_t SOUND_EDIT_LOCATOR = 2;

// The projection of point on the line through a and b; true when it lies in
// the axis-aligned box spanned by a and b (inclusive).
bool ProjectPointOnSegment(const Vector3& point, const Vector3& a, const Vector3& b, Vector3& out);

class ZPGoSound : public PlainSceneObject, public ZPISoundEmitter, public ZPSoundEmitter
{
public:
    explicit ZPGoSound(ZP_GEOMETRY* owner);
    ~ZPGoSound() override;

    // The editor the track editing of every emitter asks; null restores the
    // default.
    static void SetEditHost(SoundTrackEditHost* host);
    static SoundTrackEditHost& EditHost();

    // The per-frame step: the track editing step, the volume by the
    // listener's distance, the position hand-over.
    static void UpdateFromListener(ZPGoSound* emitter, Vector3 listenerPosition);
    void UpdateFromListener(const Vector3& listenerPosition) override { UpdateFromListener(this, listenerPosition); }
    void RefreshSoundPosition();
    Vector3 NearestPointOnTrack(const Vector3& listener) const;
    Vector3 WeightedTrackPoint(const Vector3& listener) const;
    void EditTrackStep();
    // The smallest distance from point to a track point and its index; 1e6
    // and -1 for an emitter that is not a track or has no points.
    float FindNearestTrackPoint(const Vector3& point, int32_t& index) const;

    // ZPIGObject
    const char* GetClassName() override { return "ZPGoSound"; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    void* GetInterface(const char* interfaceName) override;
    void SetPosition(const Vector3& p) override;
    void SetRotation(const Vector3& r) override;
    void AddToScene() override;
    void RemoveFromScene() override;
    float RayHitDistance(const Vector3& start, const Vector3& end, Vector3* hit) override;
    bool IntersectsObb(const OrientedBox& box) override;
    bool GetObb(OrientedBox& out) override;
    float GetBoundingRadius() override { return m_maxDistance; }
    int32_t GetEditorScrollCount() override { return 6; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();
    void Play() override;
    void Pause() override;
    void Stop() override;
    void HidePlayback() override;

    // ZPISoundEmitter
    void SetMinDistance(float value) override;
    void SetMaxDistance(float value) override;
    void SetAliasMode(int32_t mode) override;
    void SetPeriodic(bool on) override;
    void SetPeriodMax(float seconds) override;
    void SetPeriodMin(float seconds) override;
    bool IsPeriodic() override;
    float GetPeriodMax() override;
    float GetPeriodMin() override;
    float GetMinDistance() override { return m_minDistance; }
    float GetMaxDistance() override { return m_maxDistance; }
    int32_t GetAliasMode() override;
    float GetDeltaPos() override;
    void SetDeltaPos(float value) override;
    void SetRenderDistanceMin(bool on) override { m_renderDistanceMin = on; }
    bool GetRenderDistanceMin() override { return m_renderDistanceMin; }
    void SetRenderDistanceMax(bool on) override { m_renderDistanceMax = on; }
    bool GetRenderDistanceMax() override { return m_renderDistanceMax; }
    void SetRenderBox(bool on) override { m_renderBox = on; }
    bool GetRenderBox() override { return m_renderBox; }
    void PlaySound() override;
    void StopSound() override;
    void SetVolume(float value) override { m_volume = value; }
    float GetVolume() override { return m_volume; }
    void Set3D(bool on) override;
    bool Get3D() override { return m_is3D; }
    void AddAliasFile(const char* name) override;
    void RemoveAliasFile(int32_t index) override;
    int32_t GetAliasFileCount() override;
    CString GetAliasFileName(int32_t index) override;
    int32_t GetAliasFileChance(int32_t index) override;
    void SetChance(int32_t chance) override;
    int32_t GetChance() override;
    void SetLoop(bool on) override;
    bool GetLoop() override;
    void SetType(int32_t type) override { m_emitterType = type; }
    int32_t GetType() override { return m_emitterType; }
    Vector3& GetBoxSize() override { return m_boxSize; }
    void SetBoxSize(const Vector3& halfExtents) override;
    bool IsEditing() override { return m_editing; }
    void SetEditing(bool on) override;
    int32_t GetEditMode() override { return m_editMode; }
    void SetEditMode(int32_t mode) override;
    Vector3& GetTrackPoint(int32_t index) override;
    void AddTrackPoint(const Vector3& position) override;
    int32_t GetTrackPointCount() override { return int32_t(m_trackPoints.size()); }
    void DeleteSelectedTrackPoint() override;
    void SetTrackType(int32_t type) override { m_trackType = type; }
    int32_t GetTrackType() override { return m_trackType; }
    void SetSoundFolder(const char* path) override;
    void ReleaseSound() override;
    void SetTrackPoint(int32_t index, const Vector3& position);

    // What the update and the tools read.
    AliasSound* GetAlias() const { return m_alias; }
    const Vector3& GetSoundPosition() const { return m_soundPosition; }
    const Vector3& GetListenerPosition() const { return m_listenerPosition; }
    int32_t GetSelectedPoint() const { return m_selectedPoint; }
    const ZPUID& GetLocator() const { return m_locator; }
    bool HasLocator() const { return !m_locator.IsNull(); }
    // The volume the last listener update handed to the alias.
    float GetHeardVolume() const { return m_heardVolume; }

private:
    static bool ReadSoundKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void PlaceBox();
    void DeleteLocator();

    bool m_pausePending = false;
    SoundService* m_soundService = nullptr;
    ZP_GRAPHICS* m_graphics = nullptr;
    AliasSound* m_alias = nullptr;
    bool m_renderDistanceMin = true;
    bool m_renderDistanceMax = true;
    bool m_renderBox = true;
    float m_minDistance = 0.0f;
    float m_maxDistance = 2.0f;
    float m_volume = 1.0f;
    bool m_is3D = true;
    int32_t m_emitterType = SOUND_EMITTER_POINT;
    Vector3 m_boxSize{0.3f, 0.3f, 0.3f};
    int32_t m_clickAction = -1;
    bool m_editing = false;
    int32_t m_editMode = SOUND_EDIT_ADD;
    int32_t m_selectedPoint = -1;
    std::vector<SoundTrackPoint> m_trackPoints;
    Vector3 m_listenerPosition;
    ZPUID m_locator;
    Vector3 m_soundPosition;
    Vector3 m_lastKey;
    float m_deltaPos = 0.0f;
    int32_t m_trackType = SOUND_TRACK_NEAREST;
    OrientedBox m_box;
    ZP_GEOMETRY* m_owner;
    float m_heardVolume = 0.0f;
};
