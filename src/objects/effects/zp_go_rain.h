#pragma once
// ZPGoRain: a fixed set of random line streaks in a 40 x 40 column around
// the camera, drawn as a line list by the rain vertex shader, which moves
// them down with time.

#include "Headers/zp_igobject.h"
#include "geometry/zp_go_fields.h"
#include "graphics/zp_vertex_decls.h"

#include <cstdint>

class ShaderProgram;

class ZPGoRain : public ZPIGObject
{
public:
    explicit ZPGoRain(ZP_GEOMETRY* owner);
    ~ZPGoRain() override;

    static constexpr uint32_t kKind = 40;
    static constexpr uint32_t kVertexBytes = 40;
    // A file can ask for any number of lines; more than this is taken as this.
    static constexpr uint32_t kMaxLines = 65536;

    const char* GetClassName() override { return "ZPGoRain"; }
    void Process() override;
    bool IsInFrustum(const Frustum&) override { return true; }
    void Render() override;
    int32_t GetEditorScrollCount() override { return 4; }
    const char* GetEditorScrollName(int32_t index) override;
    bool ReadFromScript(const ZPUID& newUid, ZP_PARSER& parser, CDynamicArray<GoLinkRecord>& links,
                        ZPSceneReader* reader) override;
    bool WriteToScript(char*& buffer, uint32_t& length, ZPSceneReader* writer) override;
    void RegisterKeywords(ZP_PARSER& parser) override;
    void FillEditorPanel(int32_t panel) override;
    bool OnEditorEvent(int32_t message, int32_t window, int32_t control, int32_t value) override;

    // New random lines into a new buffer; false without a buffer.
    bool Rebuild();
    // The two vertices of every line as the rebuild draws them, into out
    // (10 floats each: position, colour bits, texture coordinates 0 and 1).
    static void BuildLines(uint32_t count, float speedMin, float speedMax, float lengthMin, float lengthMax,
                           float lineAlpha, uint8_t* out);

    // The block's fields, in their written order.
    static GoFieldTable Fields();

    ZP_GEOMETRY* owner = nullptr;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    ZPVertexDecl declaration;
    ShaderProgram* vertexShader = nullptr;
    float time = 0.0f;
    int32_t techniquePass = -1;
    uint32_t lineCount = 2000;
    float speedMin = 0.3f;
    float speedMax = 1.0f;
    float lengthMin = 0.3f;
    float lengthMax = 1.0f;
    uint32_t lineColour = 0xFFFFFFFFu;
    float lineAlpha = 0.5f;
    // Lines drawn by the last Render (tools and tests read it).
    uint32_t linesDrawn = 0;

private:
    static bool ReadRainKey(ZPIGObject& object, int32_t token, ZP_PARSER& parser);
};
