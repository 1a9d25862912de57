#pragma once
// The model uber-shaders: ZPXModelShader compiles XModelVS.fx and
// XModelPS.fx into every variant its flag mask selects (16 pixel, one
// alpha-only pixel and 20 vertex programs) and binds the one a draw needs;
// ZPShadowContourShader draws hex-map objects into the shadow map or the
// contour mask. Both are registered by name as model shaders.

#include "kernel/zp_string.h"
#include "shaders/zp_xshader_manager.h"

#include <cstdint>

class ShaderProgram;
struct GeometryNodeRecord;

// Flag mask bits of ZPXModelShader (the low byte is a mode).
constexpr uint32_t XMODEL_MUL2X = 0x100;
constexpr uint32_t XMODEL_DOUBLE_LIGHT = 0x200;
constexpr uint32_t XMODEL_TEXTURE_ALPHA = 0x400;
constexpr uint32_t XMODEL_SPECULAR = 0x800;
constexpr uint32_t XMODEL_REFLECTION = 0x1000;
constexpr uint32_t XMODEL_LIGHTMAP = 0x2000;
constexpr uint32_t XMODEL_ADD_LIGHTMAP = 0x4000;
constexpr uint32_t XMODEL_NO_LIGHT = 0x8000;
constexpr uint32_t XMODEL_MUL3X = 0x10000;
constexpr uint32_t XMODEL_SCROLL_UV = 0x20000;
constexpr uint32_t XMODEL_SCROLL_LM = 0x40000;
constexpr uint32_t XMODEL_BLEND_LIGHTMAP = 0x80000;
constexpr uint32_t XMODEL_ADDMASK_LIGHTMAP = 0x100000;
constexpr uint32_t XMODEL_OPAQUE = 0x200000;

// The pixel define list of a mask, and the defines of each variant.
CString XModelPixelDefines(uint32_t mask);
CString XModelPixelVariantDefines(uint32_t mask, int32_t variant);
CString XModelAlphaDefines(uint32_t mask);
CString XModelVertexDefines(uint32_t mask, int32_t ghost, int32_t lp, int32_t wov);
CString ShadowContourPixelDefines(uint8_t mask);
CString ShadowContourVertexDefines(int32_t lp, int32_t wov);

// The bone weights of the vertex variant a draw uses: the params' wov when
// skinning is allowed, unless it is one weight over a one-matrix palette.
int32_t ChooseVertexWeights(const ZP_XSHADER_MANAGER* manager, const ZPXShaderParams& params);

class ZPXModelShader : public ZPModelShader
{
public:
    static constexpr uint8_t STATE_TRANSPARENT = 0x01;
    static constexpr uint8_t STATE_LIT = 0x02;
    static constexpr uint8_t STATE_DOUBLE_LIGHT = 0x04;
    static constexpr uint8_t STATE_SHINY = 0x08;
    static constexpr uint8_t STATE_SPECULAR = 0x10;
    static constexpr uint8_t STATE_REFLECTION = 0x20;
    static constexpr uint8_t STATE_UV_SCROLL = 0x40;
    static constexpr uint8_t STATE_NODRAW = 0x80;

    explicit ZPXModelShader(uint32_t mask);
    ~ZPXModelShader() override;

    bool Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* object) override;
    void End() override;
    bool UsesExtension() override { return false; }
    bool IsShiny() override { return (m_state & STATE_SHINY) != 0; }

    uint32_t GetMask() const { return m_mask; }
    uint8_t GetState() const { return m_state; }
    bool GhostTechniqueBegun() const { return (m_drawBits & 1) != 0; }
    ShaderProgram* GetVertexProgram(int32_t index) const { return index >= 0 && index < 20 ? m_vertex[index] : nullptr; }
    ShaderProgram* GetPixelProgram(int32_t index) const { return index >= 0 && index < 16 ? m_pixel[index] : nullptr; }
    ShaderProgram* GetAlphaProgram() const { return m_alpha; }

private:
    void SetLightConstants(const ZPXShaderParams& params, const GeometryNodeRecord* record, bool& haveLight);
    void Bind(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams& params, int32_t vertexIndex, ShaderProgram* pixel);

    ShaderProgram* m_vertex[20] = {};
    ShaderProgram* m_pixel[16] = {};
    ShaderProgram* m_alpha = nullptr;
    int32_t m_nodrawTechnique = -1;
    int32_t m_ghostTechnique = -1;
    uint32_t m_mask = 0;
    uint8_t m_state = 0;
    uint8_t m_drawBits = 0;
};

class ZPShadowContourShader : public ZPModelShader
{
public:
    explicit ZPShadowContourShader(uint8_t mask);
    ~ZPShadowContourShader() override;

    bool Begin(ZP_XSHADER_MANAGER* manager, const ZPXShaderParams* params, void* object) override;
    void End() override {}
    bool UsesExtension() override { return false; }

    uint8_t GetMask() const { return m_mask; }
    ShaderProgram* GetVertexProgram(int32_t index) const { return index >= 0 && index < 10 ? m_vertex[index] : nullptr; }
    ShaderProgram* GetPixelProgram() const { return m_pixel; }

private:
    ShaderProgram* m_vertex[10] = {};
    ShaderProgram* m_pixel = nullptr;
    uint8_t m_mask = 0;
};

// The registered model shaders: name and mask, in registration order.
struct ModelShaderRegistration
{
    const char* name;
    bool contour; // ZPShadowContourShader, else ZPXModelShader
    uint32_t mask;
};
const ModelShaderRegistration* ModelShaderRegistrations(int32_t& count);
