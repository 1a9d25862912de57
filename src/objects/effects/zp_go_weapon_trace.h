#pragma once
// ZPGoWeaponTrace: the swoosh behind a swung weapon or a moving limb. A
// child of a skeleton, it samples the world positions of the skeleton's
// bones "Trail1", "Trail2", ... while the skeleton animates, keeps the
// samples for a lifetime and rebuilds a textured ribbon over the grid of
// samples by bones every frame. The skeleton's "trail_start" and "trail_end"
// events switch it on and off; it then lets its samples age out faster and
// faster or fades the whole ribbon out.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"
#include "kernel/math/zp_vector.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <memory>
#include <vector>

class GENERAL_TEXTURE;
class ZP_GEOMETRY;

constexpr uint32_t WEAPON_TRACE_OBJECT_KIND = 43;
constexpr int32_t WEAPON_TRACE_COMMAND_START = 1501000;
constexpr int32_t WEAPON_TRACE_COMMAND_END = 1501001;
// The most samples one frame adds: a skeleton that jumps far in one frame
// leaves a straight ribbon, not an unbounded number of samples.
constexpr uint32_t WEAPON_TRACE_MAX_NEW_SAMPLES = 256;

// One sample: a world position per traced bone, and the trail's clock when
// it was made.
struct TrailSample
{
    std::vector<Vector3> points;
    float time = 0.0f;
};

// A ribbon vertex: position, A8R8G8B8 colour, texture coordinates.
struct TraceVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TraceVertex) == 24, "the position-colour-texture vertex");

class ZPGoWeaponTrace final : public ZPIGObject
{
public:
    explicit ZPGoWeaponTrace(ZP_GEOMETRY* owner);
    ~ZPGoWeaponTrace() override;

    const char* GetClassName() override { return "ZPGoWeaponTrace"; }
    void Process() override;
    bool IsInFrustum(const Frustum& frustum) override;
    int32_t ProcessCommand(int32_t command, int32_t a, int32_t b) override;
    void Render() override;
    int32_t GetEditorScrollCount() override { return 5; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override { return technique.GetText(); }

    // One frame of dt seconds (Process takes the kernel's time step).
    void Step(float dt);
    void ClearTrail() { samples.clear(); }
    void SetTexture(const char* textureName);
    // Traces the bones "Trail1", "Trail2", ... of the skeleton the id names;
    // any other id empties the bone list and keeps the skeleton.
    void BindBones(const ZPUID& skeletonId);
    void EnsureVertexBuffer();
    void BuildGeometry();
    // The alpha of every vertex of the current frame.
    uint8_t CurrentAlpha() const;

    const std::vector<TraceVertex>& GetVertices() const { return vertices; }
    uint32_t GetTriangleCount() const { return triangleCount; }

    ZP_GEOMETRY* geometry;
    std::vector<std::unique_ptr<TrailSample>> samples;
    ZPUID skeleton;
    std::vector<int32_t> bones;
    bool pickPending = false;
    float currentLifetime = 0.0f;
    float lifetime = 0.1f;
    float clock = 0.0f;
    GENERAL_TEXTURE* texture = nullptr;
    CString textureName;
    CString technique{"weapontrace"};
    uint32_t triangleCount = 0;
    bool decaying = true;
    bool wireframe = false;
    bool fading = false;
    bool fadeOnEvent = false;
    float fadeTime = 1.0f;
    float fadeElapsed = 0.0f;
    float decayRate = 0.5f;
    float lastAnimationTime = 0.0f;
    float maxDistance = 0.01f;
    uint32_t vertexCapacity = 0;

    // The block's fields, in their written order.
    static GoFieldTable Fields();

private:
    static bool ReadTraceKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    bool m_hasBuffer = false;
    std::vector<TraceVertex> vertices;
};
