#pragma once
// ZPGoSphere: spell spheres born one after another at the object; each grows,
// fades, turns, changes colour and drifts from its birth point by spline
// tracks over its life. All share one unit-sphere mesh in a managed vertex
// buffer, drawn once per sphere with its own constants, plainly or through
// the difract post effect's scene copy.

#include "Headers/zp_igobject.h"
#include "geometry/zp_track_list.h"
#include "objects/effects/zp_render_part.h"

#include <cstdint>
#include <vector>

class ShaderProgram;

struct SphereInstance
{
    bool alive = false;
    float age = 0.0f;
    float alpha = 1.0f;
    float radius = 1.0f;
    float alphaRadius = 0.0f;
    float red = 255.0f, green = 255.0f, blue = 255.0f;
    Vector3 spawn;
    float angle = 0.0f;
    Vector3 offset;
};

class ZPGoSphere : public ZPIGObject, public ZPRenderPart
{
public:
    explicit ZPGoSphere(ZP_GEOMETRY* owner);
    ~ZPGoSphere() override;

    static constexpr uint32_t kKind = 29;
    // The buffer grows with the square of the tessellation; a file may ask
    // for more than these, which are taken as these.
    static constexpr int32_t kMaxTeselation = 256;
    static constexpr int32_t kMaxSpheres = 4096;
    static constexpr uint32_t kVertexBytes = 20;

    const char* GetClassName() override { return "ZPGoSphere"; }
    void Process() override;
    void Render() override;
    // Whether a sphere round the object as large as the tracks can make a
    // sphere and its drift is not wholly outside the frustum.
    bool IsInFrustum(const Frustum& frustum) override;
    int32_t GetEditorScrollCount() override { return 5; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    // The block's fields, in the order they are written.
    static std::span<const GoField> Fields();
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override { return techniqueName.GetText(); }
    // False, changing nothing, while the spheres run.
    bool PlayRunning();
    void Play() override { PlayRunning(); }
    void Pause() override { stopped = true; }
    void Stop() override {}

    SplineTrack* GetTrack(uint32_t index) const { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() const { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) const { return tracks.FindTrack(trackName); }

    void SetTexture(const char* textureName);
    void SetSphereCount(int32_t count);
    // The unit-sphere mesh of b segments each way; b = 0 leaves it empty.
    void BuildMesh(uint32_t b);
    void Step(float dt);
    uint32_t AliveCount() const;
    // Whether the current pass draws the spheres, and whether through the
    // refraction shaders.
    bool DrawsInPass() const;
    bool Refracts() const;
    bool PostProcessOn() const;

    ZP_GEOMETRY* owner = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    uint32_t primitiveCount = 0;
    CString techniqueName;
    bool stopped = false;
    bool dontDie = true;
    bool polusAlphaNull = false;
    float age = 1.0f;
    float birthTimer = 0.0f;
    float timeResp = 1.0f;
    float birthInterval = 0.0f;
    float timeRespRandom = 0.0f;
    uint32_t bornCount = 0;
    bool loop = true;
    uint32_t teselation = 32;
    bool alphaToCamera = false;
    bool lookToCamera = false;
    bool refraction = false;
    bool localMode = false;
    void* textureSet = nullptr;
    CString textureName;
    ShaderProgram* sphereVertexShader = nullptr;
    ShaderProgram* refractionVertexShader = nullptr;
    ShaderProgram* refractionPixelShader = nullptr;
    SplineTrackList tracks;
    std::vector<SphereInstance> spheres;
    // Births since construction (tools and tests count them).
    uint32_t bornTotal = 0;
    // Spheres drawn by the last Render.
    uint32_t drawnCount = 0;

private:
    static bool ReadSphereKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void DrawSphere(const SphereInstance& sphere, bool refract);
};
