#pragma once
// ZPGoPoly: one textured, coloured rectangle in the object's XZ plane whose
// size, place, colour, opacity and spin follow spline tracks over a cycle of
// fixed length. It keeps its world orientation or faces the camera, and is
// drawn from its own six vertices with one call.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"
#include "geometry/zp_track_list.h"

#include <cstdint>

class GENERAL_TEXTURE;

struct PolyVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(PolyVertex) == 24, "declaration 8 is 24 bytes");

class ZPGoPoly : public ZPIGObject
{
public:
    explicit ZPGoPoly(ZP_GEOMETRY* owner);
    ~ZPGoPoly() override;

    static constexpr uint32_t kKind = 39;

    const char* GetClassName() override { return "ZPGoPoly"; }
    void Process() override;
    bool IsInFrustum(const Frustum& frustum) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    int32_t GetEditorScrollCount() override { return 5; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override { return techniqueName.GetText(); }
    void Play() override;
    void Pause() override { paused = true; }
    void Stop() override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;
    void SetLocalTime(float seconds, bool recursive) override;
    float GetDuration(bool) override { return lifetime; }

    SplineTrack* GetTrack(uint32_t index) const { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() const { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) const { return tracks.FindTrack(trackName); }

    bool CopySettingsTo(ZPGoPoly* target) const;
    void SetTexture(const char* textureName);
    void Step(float dt);
    // The matrix the rectangle is drawn with.
    Matrix4 DrawMatrix() const;
    bool WouldDraw() const;

    ZP_GEOMETRY* owner = nullptr;
    PolyVertex vertices[6] = {};
    int32_t techniqueHandle = -1;
    int32_t clampHandle = -1;
    bool restarted = false;
    bool paused = false;
    SplineTrackList tracks;
    GENERAL_TEXTURE* texture = nullptr;
    CString textureName;
    CString techniqueName;
    bool lookAtCamera = true;
    bool loop = true;
    float lifetime = 1.0f;
    float time = 0.0f;
    float spinAngle = 0.0f;
    float pivotX = 0.0f, pivotY = 0.0f;
    // The rectangle of the last step in the object's frame, before the spin.
    float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f, y = 0.0f;
    uint32_t colour = 0;

    // The block's fields, in their written order.
    static GoFieldTable Fields();

private:
    static bool ReadPolyKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void ReadTrackLine(ZP_PARSER& parser);
};
