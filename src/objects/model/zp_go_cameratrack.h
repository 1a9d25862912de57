#pragma once
// ZPCameraTrack: flies the scene camera along recorded keys (rotation,
// position, field of view) at a fixed number of keys per second, forwards or
// backwards, once or in a loop, optionally with a fog of its own. Keys come
// from a camera-track record of a mesh file, from AddKey or from SetKey.

#include "geometry/zp_camera_track_base.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_go_plain.h"
#include "Headers/zp_model_source.h"
#include "graphics/zp_global_settings.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/math/zp_quaternion.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

class ZP_GEOMETRY;
class ZP_GRAPHICS;

struct CameraTrackPose
{
    Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3 position;
    float fov = 0.0f;
};

class ZPCameraTrack : public PlainSceneObject, public ZPCameraTrackBase, public ModelLoadTarget
{
public:
    explicit ZPCameraTrack(ZP_GEOMETRY* owner);
    ~ZPCameraTrack() override;

    static ZPCameraTrack* Create(ZP_GEOMETRY* owner);

    // The camera-track interface (the object's own Play and Resume stay
    // callable beside it).
    using ZPIGObject::Play;
    using ZPIGObject::Resume;
    uint32_t GetKeyCount() override { return m_keys.GetCount(); }
    void AddKey(const Quaternion& rotation, const Vector3& position, float fov) override;
    bool GetKey(uint32_t index, Quaternion& rotation, Vector3& position, float& fov) override;
    bool IsPlaying() override { return m_playing != 0; }
    void Play(bool on, bool loop) override;
    void PlayReverse(bool on, bool loop, int32_t ignored) override;
    void Resume(bool loop) override;
    void Rewind() override;
    bool LoadTrack(const char* fileName, int32_t recordIndex) override;
    const char* GetTrackFile(int32_t& recordIndex) override;
    void UpdateFps() override;
    bool IsLooping() override { return m_looping != 0; }
    void ApplyToView(float timeStep) override;
    virtual void Unload();

    // Overwrites key index when it exists.
    void SetKey(uint32_t index, const Quaternion& rotation, const Vector3& position, float fov);
    void SetKeyCount(uint32_t count) { m_keys.SetSize(count); }

    // Scene-object operations.
    void Process() override;
    void* GetInterface(const char* interfaceName) override;
    ZPCameraTrackBase* GetCameraTrack() override { return this; }
    OrientedBox* GetBoundingBox() override { return &m_box; }
    float GetBoundingRadius() override { return m_radius; }
    bool GetObb(OrientedBox& out) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t control, int32_t id, int32_t last) override;
    // The block's lines, in the order they are written.
    static GoFieldTable Fields();

    // Model loading: the record's keys.
    void TakeModelNode(const ModelRecord& /*model*/, int32_t /*nodeIndex*/) override {}
    bool ReadModelData(const char* fileName, int32_t index) override { return LoadTrack(fileName, index); }

    // The playback state, for tools and tests.
    int32_t GetPreviousKey() const { return m_previousKey; }
    int32_t GetCurrentKey() const { return m_currentKey; }
    float GetKeyInterval() const { return m_keyInterval; }
    bool IsReverse() const { return m_reverse != 0; }
    void SetLooping(bool on) { m_looping = on ? 1 : 0; }
    // The pose between the previous and the current key at fraction f.
    CameraTrackPose PoseAt(float f) const;

    bool trackFog = false;
    float fogStart = 0.0f;
    float fogEnd = 0.0f;
    float fogDensity = 0.0f;
    int32_t fogType = 0;
    uint32_t fogColour = 0;

private:
    // Starting keeps the render parameters when fog follows the track;
    // stopping puts them back.
    void SetPlaying(bool on, bool loop);
    static bool ReadTrackKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    CameraTrackPose KeyAt(int32_t index) const;
    void Advance(float f, float rate);

    OrientedBox m_box;
    ZP_GEOMETRY* m_owner;
    ZP_GRAPHICS* m_graphics;
    CDynamicArray<CameraTrackPose> m_keys;
    float m_radius = 1.0f;
    CString m_trackFile;
    int32_t m_recordIndex = -1;
    int32_t m_meshId = -1;
    uint8_t m_playing = 0;
    uint8_t m_looping = 1;
    float m_keysPerSecond = 0.0f;
    float m_clock = 0.0f;
    float m_phase = 0.0f;
    // 0 until a positive "fps" is applied: such a track holds its pose.
    float m_keyInterval = 0.0f;
    int32_t m_previousKey = 0;
    int32_t m_currentKey = 0;
    GLOBALSETTINGS m_params;
    uint8_t m_reverse = 0;
    // Set while a block is read: the track enters the scene only through a
    // "file" or "plvl" line.
    bool m_holdOutOfScene = false;
};
