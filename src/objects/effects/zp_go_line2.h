#pragma once
// ZPGoLine2: the spell line. Its line base gives the paths; each path becomes
// a ribbon of quads built once per rebuild, and the vertex shader shows the
// stretch of each ribbon that the play time has reached. Width and colour
// along a ribbon come from its tracks. The lightning bolt and the wing ribbon
// derive from it.

#include "geometry/zp_track_list.h"
#include "graphics/zp_vertex_decls.h"
#include "kernel/math/zp_matrix.h"
#include "objects/effects/zp_line_effect.h"

#include <cstdint>

class GENERAL_TEXTURE;
class IDirect3DVertexBuffer9;
class ShaderProgram;
class ZP_GEOMETRY;

// One vertex of a ribbon, 56 bytes.
struct LineVertex
{
    float position[3];
    float weight;
    uint8_t indices[4];
    uint32_t colour;
    // progress, side, time, trajectory index
    float uv0[4];
    // r1, 0, r2, 1: random per trajectory
    float uv1[4];
};
static_assert(sizeof(LineVertex) == 56, "a ribbon vertex is 56 bytes");

// Commands the FX manager sends to line effects.
constexpr int32_t LINE_COMMAND_FROM = 1500000;
constexpr int32_t LINE_COMMAND_TO = 1500001;
constexpr int32_t LINE_COMMAND_REBUILD = 1500002;

// Type ids of the line classes' object ids.
constexpr uint32_t LINE2_OBJECT_KIND = 31;
constexpr uint32_t WING_OBJECT_KIND = 36;
constexpr uint32_t LIGHTING_OBJECT_KIND = 37;

class ZPGoLine2 : public ZPLineEffectInterface, public ZPLineBase
{
public:
    explicit ZPGoLine2(ZP_GEOMETRY* owner);
    ~ZPGoLine2() override;

    const char* GetClassName() override { return "ZPGoLine2"; }
    void Process() override;
    bool IsInFrustum(const Frustum& /*frustum*/) override { return true; }
    int32_t ProcessCommand(int32_t command, int32_t value, int32_t extra) override;
    // The same with the value as a pointer, as the FX manager passes it.
    int32_t ProcessCommandValue(int32_t command, const void* value) override;
    void* GetInterface(const char* interfaceName) override;
    void Render() override;
    int32_t GetEditorScrollCount() override { return 8; }
    const char* GetEditorScrollName(int32_t index) override;
    void ResolveLinks(const CDynamicArray<GoLinkRecord>& links) override { ZPLineBase::ResolveLinks(links); }
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override { return techniqueName.GetText(); }
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() override { return !paused; }

    SplineTrack* GetTrack(uint32_t index) override { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() override { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* name) override { return tracks.FindTrack(name); }

    void SetTrajectoryType(int32_t kind) override;
    void OnParamsChanged() override { Rebuild(true); }

    virtual void CreateShaders();
    // The ribbons of every trajectory into a new vertex buffer.
    void Rebuild(bool rerollRadius);
    void SetTexture(const char* textureName);
    void SetDistortionTexture(const char* textureName);
    void ResampleTracks() { tracks.Resample(50); }
    // One key of the spell line's block (the line base's included); false for
    // a token that is none.
    bool ReadKeyword(int32_t token, ZP_PARSER& parser);
    // The body of the block: from the uid line to the track lines.
    void WriteBody(char*& buffer, uint32_t& length);
    // The block's fields, in the order they are written.
    static std::span<const GoField> Fields();

    // Triangles written by the last rebuild and triangles drawn.
    uint32_t GetWrittenTriangles() const { return writtenTriangles; }
    uint32_t GetTriangleCount() const { return triangleCount; }
    // The vertices of the last rebuild as written (tests and tools).
    const std::vector<LineVertex>& GetVertices() const { return vertices; }

    int32_t techniqueIds[3] = {-1, -1, -1};
    ZP_GEOMETRY* geometry;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    uint32_t triangleCount = 0;
    ShaderProgram* normalVertexShader = nullptr;
    ShaderProgram* distortVertexShader = nullptr;
    ShaderProgram* distortPixelShader = nullptr;
    CString techniqueName = "spel_line";
    GENERAL_TEXTURE* texture = nullptr;
    CString textureName;
    GENERAL_TEXTURE* distortionTexture = nullptr;
    CString distortionTextureName;
    SplineTrackList tracks;
    bool paused = false;
    bool dirty = true;
    bool spiralPass = false;
    bool rebuildEveryFrame = false;
    float rotatePerSecond = 6.2831853f;
    float tilesPerLength = 1.0f;
    float segmentsPerSecond = 100.0f;
    float lengthInSeconds = 1.5f;
    uint32_t segmentsPerTrajectory = 0;
    bool distortMe = true;
    bool baseRender = true;
    bool distort = false;
    bool blendRender = false;
    bool autoDirection = true;
    bool rotateDirection = false;
    bool loop = true;
    float playTime = 0.0f;
    float age = 0.0f;
    Matrix4 lastWorldMatrix;
    int32_t matrixCount = 10;
    ZPVertexDecl declaration;

protected:
    // Steps 2 to 6 of the update: age, pause, pick, play time, rebuild.
    void Advance();
    // The shaders linked from these fragments.
    void LinkShaders(const char* const* normalFragments, const char* const* distortFragments);
    void ReleaseShaders();
    // Reads the block; the class's own keys go to hook first.
    bool LoadBlock(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                   ZPSceneReader* reader, const char* sourceFile, KeyHook hook);
    void DrawLine();
    // Called after each bind of the normal vertex shader, for constants that
    // go straight to its registers.
    virtual void OnNormalShaderBound() {}
    void BindNormalShader();
    // The shader constants every pass needs.
    void SetDrawConstants();
    void DrawWithTechnique(const char* name, int32_t* cachedId);

private:
    static bool ReadLine2Key(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void DrawBase();

    uint32_t writtenTriangles = 0;
    std::vector<LineVertex> vertices;
};
