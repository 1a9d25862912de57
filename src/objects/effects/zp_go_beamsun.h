#pragma once
// ZPGoBeamSun: a bundle of light rays. An emitter keeps up to BEAMNUM beams
// alive, each a strip from an inner to an outer distance along a direction
// drawn at birth and scaled by two spread angles that change over the system
// period; distances, colour, opacity and width follow tracks over each
// beam's life. All beams go into one dynamic buffer drawn with one call
// through a vertex shader that turns each beam into a camera-facing quad.

#include "Headers/zp_igobject.h"
#include "geometry/zp_track_list.h"
#include "graphics/zp_vertex_decls.h"

#include <cstdint>
#include <vector>

class GENERAL_TEXTURE;
class ShaderProgram;

struct SunBeam
{
    bool alive = false;
    float age = 0.0f;
    float directionX = 0.0f, directionY = 0.0f;
    float radius0 = 0.0f, radius1 = 0.0f;
    float alpha = 1.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
    float width = 0.05f;
    float radiusFactor0 = 1.0f, radiusFactor1 = 1.0f;
};

class ZPGoBeamSun : public ZPIGObject
{
public:
    explicit ZPGoBeamSun(ZP_GEOMETRY* owner);
    ~ZPGoBeamSun() override;

    static constexpr uint32_t kKind = 27;
    static constexpr uint32_t kVertexBytes = 36;
    static constexpr uint32_t kBeamBytes = 6 * kVertexBytes;
    // A file can ask for any number of beams; more than this is taken as this.
    static constexpr int32_t kMaxBeams = 1024;

    const char* GetClassName() override { return "ZPGoBeamSun"; }
    void Process() override;
    bool IsInFrustum(const Frustum& frustum) override;
    void Process_DeviceLost() override { ReleaseResources(); }
    void Process_DeviceRestored() override { CreateResources(); }
    void Render() override;
    int32_t GetEditorScrollCount() override { return 5; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void SetTechnique(const char* techniqueName, bool recursive) override;
    const char* GetTechnique() override { return techniqueName.GetText(); }
    void Play() override;
    void Pause() override;
    void Stop() override;
    void SetLightingMode(int32_t) override { ReleaseResources(); }
    void UpdateLighting(int32_t) override { CreateResources(); }

    SplineTrack* GetTrack(uint32_t index) const { return tracks.GetTrack(index); }
    uint32_t GetTrackCount() const { return tracks.GetTrackCount(); }
    int32_t FindTrack(const char* trackName) const { return tracks.FindTrack(trackName); }

    void SetTexture(const char* textureName);
    void SetBeamCount(int32_t count);
    // The per-frame step by dt seconds: system time, emission, ageing; the
    // vertex buffer is filled afterwards by Process.
    void Step(float dt);
    void FillVertexBuffer();
    uint32_t AliveCount() const;
    // The texture name as a block saves it: from its first "resources" on.
    static const char* SavedTexturePath(const char* path);
    // The block's fields, in the order they are written.
    static std::span<const GoField> Fields();

    ZP_GEOMETRY* owner = nullptr;
    int32_t techniqueHandle = -1;
    bool paused = false;
    CString textureName;
    CString techniqueName;
    GENERAL_TEXTURE* texture = nullptr;
    SplineTrackList tracks;
    float beamLife = 1.0f;
    float systemTime = 0.0f;
    float emissionTimer = 0.0f;
    float emissionBase = 1.0f;
    float emissionInterval = 0.0f;
    float emissionSpread = 0.1f;
    float spreadAngleX = 0.0f;
    float spreadAngleY = 0.0f;
    float systemPeriod = 3.0f;
    float radiusRandomness0 = 0.0f;
    float radiusRandomness1 = 0.0f;
    bool loop = true;
    uint32_t usedCount = 0;
    // Beams born since construction (tools and tests count them).
    uint32_t emittedTotal = 0;
    bool resourcesCreated = false;
    ZPVertexDecl declaration;
    ShaderProgram* vertexShader = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    uint32_t bufferCapacity = 0;
    uint32_t primitiveCount = 0;
    int32_t cornerRegister = -1;
    std::vector<SunBeam> beams;

private:
    static bool ReadBeamKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
    void CreateResources();
    void ReleaseResources();
    void CreateBuffer();
    void DrawInterval();
    // Births while the emission timer has crossed the interval.
    void Emit();
};
