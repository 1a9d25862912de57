#pragma once
// ZPGoShockWave: rings born one after another at the object, each a band
// between two circles whose radii, heights, turn, colour and alpha follow
// spline tracks over its life. All live rings are rebuilt every frame into
// one triangle list drawn from memory, plainly, in two blended layers, with
// the fog-of-war map, or through the difract post effect's scene copy.

#include "Headers/zp_igobject.h"
#include "geometry/zp_track_list.h"
#include "kernel/math/zp_bounds.h"
#include "objects/effects/zp_render_part.h"

#include <cstdint>
#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;

struct ShockWaveRing
{
    bool alive = false;
    Vector3 centre;
    float age = 0.0f;
    float radius0 = 1.0f, radius1 = 3.0f;
    float angle = 0.0f;
    float alpha = 1.0f;
    float tiltX = 0.0f, tiltZ = 0.0f;
    float height0 = 0.0f, height1 = 0.0f;
    float red = 1.0f, green = 1.0f, blue = 1.0f;
    float vScroll = 0.0f;
    float uTurn = 0.0f;
};

// One vertex of the ring mesh: the graphics service's declaration 8.
struct ShockWaveVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(ShockWaveVertex) == 24, "declaration 8 is 24 bytes");

class ZPGoShockWave : public ZPIGObject, public ZPRenderPart
{
public:
    explicit ZPGoShockWave(ZP_GEOMETRY* owner);
    ~ZPGoShockWave() override;

    static constexpr uint32_t kKind = 26;
    // A file may ask for any count; more than these are taken as these.
    static constexpr int32_t kMaxRings = 4096;
    static constexpr int32_t kMaxTeselation = 1024;
    // Rings past this many triangles in one frame are left out of the mesh.
    static constexpr uint32_t kMaxTriangles = 1u << 20;

    const char* GetClassName() override { return "ZPGoShockWave"; }
    void Process() override;
    OrientedBox* GetBoundingBox() override { return &box; }
    bool GetObb(OrientedBox& out) override
    {
        out = box;
        return true;
    }
    bool IsInFrustum(const Frustum& frustum) override;
    void Render() override;
    void AddToScene() override;
    void RemoveFromScene() override;
    void UpdateWorldMatrix() override;
    int32_t GetEditorScrollCount() override { return 5; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override { return techniqueName.GetText(); }
    void Play() override;
    void Pause() override { stopped = true; }
    void Stop() override { stopped = true; }
    void SetLightingMode(int32_t) override { suspended = true; }
    void UpdateLighting(int32_t) override { suspended = false; }
    void SetLocalTime(float seconds, bool recursive) override;
    float GetDuration(bool) override { return age; }

    GENERAL_TEXTURE* GetTexture() const { return texture; }
    SplineTrack* GetTrack(uint32_t index) const { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() const { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) const { return tracks.FindTrack(trackName); }

    // Copies the settings into another shock wave; false for a null one.
    bool CopySettingsTo(ZPGoShockWave* target) const;
    // The block's fields, in the order they are written.
    static std::span<const GoField> Fields();
    void SetTexture(const char* textureName);
    void SetRingCount(int32_t count);
    void SetTeselation(int32_t count);
    // The per-frame step by dt seconds: births, ring update, mesh.
    void Step(float dt);
    void RebuildMesh();
    // Resamples the tracks and recomputes the box.
    void ResampleTracks();
    uint32_t AliveCount() const;
    // Whether a draw in the current pass would put triangles on screen.
    bool WouldDraw() const;

    ZP_GEOMETRY* owner = nullptr;
    std::vector<ShockWaveVertex> vertices;
    bool ignoreLookToCameraParent = false;
    int32_t techniqueHandle = -1;
    int32_t firstLayerHandle = -1;
    int32_t secondLayerHandle = -1;
    int32_t distortionHandle = -1;
    bool stopped = false;
    bool suspended = false;
    bool localWave = false;
    bool normalAlpha = true;
    bool baseRender = true;
    bool alphaBlend = false;
    bool distortion = false;
    bool dontDie = false;
    bool lookToCamera = false;
    bool fogOfWar = false;
    SplineTrackList tracks;
    GENERAL_TEXTURE* texture = nullptr;
    CString textureName;
    CString techniqueName;
    std::vector<ShockWaveRing> rings;
    uint32_t teselation = 100;
    float textureTeselation = 4.0f;
    uint32_t primitiveCount = 0;
    float age = 2.0f;
    float birthTimer = 0.0f;
    float timeResp = 2.0f;
    float birthInterval = 0.0f;
    float timeRespRandom = 0.0f;
    float angleRandomX = 0.0f;
    float angleRandomZ = 0.0f;
    bool loop = true;
    uint32_t bornCount = 0;
    bool cylinderNormal = false;
    float verTile = 1.0f;
    bool noRotate = false;
    bool rotate90 = false;
    bool alwaysInFrustum = false;
    OrientedBox box;
    ShaderProgram* distortionVertexShader = nullptr;
    ShaderProgram* fogVertexShader = nullptr;
    ShaderProgram* distortionPixelShader = nullptr;
    ShaderProgram* fogPixelShader = nullptr;
    ShaderProgram* fogSecondPixelShader = nullptr;
    // Births since construction (tools and tests count them).
    uint32_t bornTotal = 0;

private:
    static bool ReadWaveKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void Births();
    void Placement(Matrix4& out) const;
    void DrawLayers(uint32_t pass, bool fog);
    void DrawWith(const char* technique, int32_t* handle);
};
