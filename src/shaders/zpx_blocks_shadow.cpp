// Shadow and transparency blocks: the shadow map with the cloud shadow and
// its smoothed depth comparison, the shadow colour of transparent receivers,
// the scene's shadow colour as a pixel constant and a per-draw transparency.
// Their constants come from the geometry service's shadow-map state, the
// render parameters and the draw's parameters.

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_blocks_common.h"
#include "shaders/zpx_shaderlinker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using zpx::Append;
using zpx::Decl;
using zpx::Text;

namespace {

IDirect3DDevice9* BlockDevice()
{
    return g_graphics ? g_graphics->GetDevice() : nullptr;
}

// The two functions the shadow-map lookup uses in the pixel program.
constexpr const char* kShadowFunctions =
    "\n"
    "float4 ShadowDepth(float4 in_texel_b, float4 in_texel_g)\n"
    "{\n"
    "\tfloat4 d = in_texel_b * 128;\n"
    "\treturn ((d - frac(d)) + in_texel_g * (255.99 / 256)) * (1.0 / 128.0);\n"
    "}\n"
    "\n"
    "float SmoothShadowValue(float4 in_shadow_data, float4 in_shadow_mapping, float4 in_shadow_mapping_add1, "
    "float4 in_shadow_mapping_add2, float in_shadow_value)\n"
    "{\n"
    "\tfloat2 cxy = in_shadow_data.xy * in_shadow_mapping.xy - float2(0.5, 0.5);\n"
    "\tfloat2 fxy = frac(cxy);\n"
    "\tcxy = (cxy - fxy) * in_shadow_mapping.wz;\n"
    "\tfloat4 s0 = tex2D(smpShadowMap, cxy + in_shadow_mapping_add1.xy);\n"
    "\tfloat4 s1 = tex2D(smpShadowMap, cxy + in_shadow_mapping_add1.wz);\n"
    "\tfloat4 s2 = tex2D(smpShadowMap, cxy + in_shadow_mapping_add2.xy);\n"
    "\tfloat4 s3 = tex2D(smpShadowMap, cxy + in_shadow_mapping_add2.wz);\n"
    "\tfloat4 depths = float4(ShadowDepth(s0.b, s0.g).x, ShadowDepth(s1.b, s1.g).x, ShadowDepth(s2.b, s2.g).x, "
    "ShadowDepth(s3.b, s3.g).x);\n"
    "\tfloat4 taps = (depths < in_shadow_data.wwww) ? in_shadow_value : 0;\n"
    "\tfloat2 lerpx = taps.xz * (1 - fxy.x) + taps.yw * fxy.x;\n"
    "\treturn lerpx.x * (1 - fxy.y) + lerpx.y * fxy.y;\n"
    "}\n";

// Two steps of the depth the shadow map keeps (128 whole steps of 256
// fractions each): what packing and reading it back may lose.
constexpr float kShadowConstantBias = 2.0f / (128.0f * 256.0f);

// The depth, in the map's units, by which a face rises towards the light per
// unit of the tangent of its angle to the light over a texel and a half of
// the map (the farthest the lookup's four texels lie from the receiver).
// shadow is the transposed view-projection of the map: its rows give clip x,
// clip y and depth per world unit; offsets[0] and [1] the map's size.
float ShadowSlopeBias(const Matrix4& shadow, const float offsets[12])
{
    auto rowLength = [&](int row) {
        return std::sqrt(shadow(row, 0) * shadow(row, 0) + shadow(row, 1) * shadow(row, 1) +
                         shadow(row, 2) * shadow(row, 2));
    };
    const float perX = rowLength(0) * offsets[0] * 0.5f, perY = rowLength(1) * offsets[1] * 0.5f;
    // No map, or a projection that does not spread the world over it.
    if (!(perX > 0.0f) || !(perY > 0.0f))
        return 0.0f;
    const float texel = std::max(1.0f / perX, 1.0f / perY);
    const float bias = 1.5f * texel * rowLength(2);
    return std::isfinite(bias) ? bias : 0.0f;
}

} // namespace

// ---------------------------------------------------------------------------
// The shadow map with the cloud shadow: a smoothed comparison of the depth in
// the shadow map with the receiver's depth from the shadow camera, the
// darker of it and the cloud shadow, faded out on faces turned from the light.
class ZPXSBlockShadowMap : public ZPXSBlock
{
public:
    ZPXSBlockShadowMap()
    {
        Inputs.SetSize(4);
        AddInput(0, "Position", XS_FLOAT4);
        AddInput(1, "LightMap", XS_FLOAT4);
        AddInput(2, "Alpha", XS_FLOAT4);
        AddInput(3, "Normal", XS_FLOAT4);
        Outputs.SetSize(5);
        AddOutput(0, "Color", XS_FLOAT4, "vShadowColor", true);
        AddOutput(1, "outShadow", XS_FLOAT4, "outShadow", true);
        AddOutput(2, "ShadowTexC", XS_FLOAT4, "ShadowTexC", true);
        AddOutput(3, "ShadowAlpha", XS_FLOAT, "fShadowAlpha", true);
        AddOutput(4, "CloudsShadowTexC", XS_FLOAT2, "CloudsShadowTexC", true);
        VertexGlobals.Add(Decl("mShadowTranspose", "float4x4"));
        VertexGlobals.Add(Decl("vShadowDirection", "float4"));
        VertexGlobals.Add(Decl("vCloudsMapU", "float4"));
        VertexGlobals.Add(Decl("vCloudsMapV", "float4"));
        SetParam("register", XS_FLOAT, 4.0f, 0.0f, 0.0f, 0.0f);
        char name[32];
        for (int32_t stage = 0; stage < 8; ++stage)
        {
            std::snprintf(name, sizeof name, "xshader_t%dclamp", stage);
            ClampTechniques[stage] = g_graphics ? g_graphics->FindTechnique(name) : -1;
            std::snprintf(name, sizeof name, "xshader_t%dpoint", stage);
            PointTechniques[stage] = g_graphics ? g_graphics->FindTechnique(name) : -1;
        }
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        ShadowIndex = graph.AllocInterpolator(this, "ShadowTexC", 4);
        CloudIndex = graph.AllocInterpolator(this, "CloudsShadowTexC", 2);
        Register = zpx::SamplerRegister(*this);
        PixelGlobals.RemoveAll();
        PixelGlobals.Add(Decl("smpShadowMap", "sampler2D", Text("register(s%d)", Register).GetText()));
        PixelGlobals.Add(Decl("smpCloudsShadowMap", "sampler2D", Text("register(s%d)", Register + 1).GetText()));
        PixelGlobals.Add(Decl("vShadowIntensity", "float4"));
        PixelGlobals.Add(Decl("vShadowMapping", "float4"));
        PixelGlobals.Add(Decl("vShadowMappingAdd1", "float4"));
        PixelGlobals.Add(Decl("vShadowMappingAdd2", "float4"));
        return true;
    }

    bool EmitVertexCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* p = GetSourceVariable("Position");
        if (!p)
        {
            LogError("Shadow map position not connected");
            return false;
        }
        const char* nn = GetSourceVariable("Normal");
        if (!nn)
        {
            LogError("Shadow map normal not connected");
            return false;
        }
        Append(text, length, "\tfloat4 outShadow = mul(%s, mShadowTranspose);\n", p);
        AppendShaderText("\tfloat4 ShadowTexC;\n", text, length);
        AppendShaderText("\tShadowTexC.xy = 0.5 * outShadow.xy + float2( 0.5, 0.5 );\n", text, length);
        AppendShaderText("\tShadowTexC.y = 1.0f - ShadowTexC.y;\n", text, length);
        Append(text, length, "\tShadowTexC.z = dot(%s.xyz, vShadowDirection.xyz);\n", nn);
        AppendShaderText("\tShadowTexC.w = outShadow.z;\n", text, length);
        AppendShaderText("\tfloat2 CloudsShadowTexC;\n", text, length);
        Append(text, length, "\tCloudsShadowTexC.x = dot(%s, vCloudsMapU);\n", p);
        Append(text, length, "\tCloudsShadowTexC.y = dot(%s, vCloudsMapV);\n", p);
        return true;
    }

    bool EmitPixelDeclarations(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        AppendShaderText(kShadowFunctions, text, length);
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        // The receiver's depth is moved towards the light before the compare:
        // by a constant (vShadowIntensity.z) and by the tangent of its face's
        // angle to the light times vShadowIntensity.y. A face that casts into
        // the map would otherwise shadow itself in stripes wherever the texels
        // the lookup blends, up to a texel and a half away, lie nearer the
        // light on its slope.
        Append(text, length, "\tfloat4 vShadowReceiver = vPxlUv%d;\n", ShadowIndex);
        AppendShaderText("\tfloat fShadowCos = clamp(vShadowReceiver.z, 0.1, 1.0);\n"
                         "\tvShadowReceiver.w -= vShadowIntensity.z + "
                         "vShadowIntensity.y * sqrt(1.0 / (fShadowCos * fShadowCos) - 1.0);\n"
                         "\tfloat fShadowValue = SmoothShadowValue(vShadowReceiver, vShadowMapping, "
                         "vShadowMappingAdd1, vShadowMappingAdd2, vShadowIntensity.x);\n",
                         text, length);
        Append(text, length, "\tfShadowValue = max(fShadowValue, tex2D(smpCloudsShadowMap, vPxlUv%d).a);\n",
               CloudIndex);
        Append(text, length, "\tfloat shadow_factor = saturate(vPxlUv%d.z * 5);\n", ShadowIndex);
        AppendShaderText("\tfShadowValue = 1 - fShadowValue * shadow_factor;\n", text, length);
        if (const char* alpha = GetSourceVariable("Alpha"))
            Append(text, length, "\tfloat fShadowAlpha = saturate(fShadowValue + %s);\n", alpha);
        else if (const char* lightMap = GetSourceVariable("LightMap"))
            Append(text, length, "\tfloat fShadowAlpha = min(%s.x, fShadowValue);\n", lightMap);
        else
            AppendShaderText("\tfloat fShadowAlpha = fShadowValue;\n", text, length);
        AppendShaderText("\tfloat4 vShadowColor = fShadowAlpha;\n", text, length);
        return true;
    }

    // True when the sampler register names a stage with its own techniques;
    // any other register begins and ends none.
    bool HasStageTechniques() const { return Register >= 0 && Register <= 7; }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        IDirect3DDevice9* device = BlockDevice();
        if (!g_geometry || !g_graphics)
            return;
        const int32_t matrixRegister = VertexGlobals.GetCount() > 0 ? VertexGlobals[0].Register : -1;
        if (device && matrixRegister >= 0)
        {
            const Matrix4 shadow = g_geometry->GetShadowViewProjection();
            device->SetVertexShaderConstantF(UINT(matrixRegister), shadow.m, 4);
        }
        Vector3 direction(0.0f, 1.0f, 0.0f);
        if (ZPLight* light = zpx::MainLight())
        {
            const Vector3 axis = light->GetDirection();
            direction = Vector3(-axis.x, -axis.y, -axis.z);
        }
        Vec3Normalize(direction);
        zpx::SetVertexEntry(*this, 1, direction.x, direction.y, direction.z, 0.0f);
        float u[4], v[4];
        g_geometry->GetCloudShadowPlanes(u, v);
        zpx::SetVertexEntry(*this, 2, u[0], u[1], u[2], -u[3]);
        zpx::SetVertexEntry(*this, 3, v[0], v[1], v[2], -v[3]);
        float offsets[12];
        g_geometry->GetShadowMapTexelOffsets(offsets);
        const float intensity = g_graphics->GetRenderParamsRef().shadowIntensity;
        zpx::SetPixelEntry(*this, 2, intensity, ShadowSlopeBias(g_geometry->GetShadowViewProjection(), offsets),
                           kShadowConstantBias, intensity);
        for (uint32_t i = 0; i < 3; ++i)
            zpx::SetPixelEntry(*this, 3 + i, offsets[4 * i], offsets[4 * i + 1], offsets[4 * i + 2],
                               offsets[4 * i + 3]);
        if (device)
        {
            if (!g_geometry->IsRenderingShadowMap())
                device->SetTexture(DWORD(Register), g_geometry->GetShadowMapTexture());
            device->SetTexture(DWORD(Register + 1), g_geometry->GetCloudShadowTexture());
        }
        if (HasStageTechniques())
        {
            g_graphics->BeginTechnique(nullptr, ClampTechniques[Register]);
            g_graphics->BeginTechnique(nullptr, PointTechniques[Register]);
        }
    }

    void ResetConstants(ZP_XSHADER_MANAGER*) override
    {
        if (!g_graphics || !HasStageTechniques())
            return;
        g_graphics->EndTechnique(nullptr, PointTechniques[Register]);
        g_graphics->EndTechnique(nullptr, ClampTechniques[Register]);
    }

    int32_t ShadowIndex = -1;
    int32_t CloudIndex = -1;
    int32_t Register = 4;
    int32_t ClampTechniques[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t PointTechniques[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
ZPX_REGISTER_BLOCK(ZPXSBlockShadowMap, "ShadowMap");

// ---------------------------------------------------------------------------
// The shadow colour of a transparent receiver: lighter as it is more
// transparent.
class ZPXSBlockShadowColor : public ZPXSBlock
{
public:
    ZPXSBlockShadowColor()
    {
        Inputs.SetSize(1);
        AddInput(0, "Alpha", XS_FLOAT4);
        Outputs.SetSize(1);
        AddOutput(0, "Color", XS_FLOAT4, "vShadowColor", true);
        PixelGlobals.Add(Decl("vTransparentShadow", "float4"));
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        if (Outputs[0].Connections.IsEmpty())
            return true;
        const char* alpha = GetSourceVariable("Alpha");
        if (!alpha)
            return true;
        Append(text, length, "\tfloat fInvShadowAlpha = 1 - vTransparentShadow*%s;\n", alpha);
        AppendShaderText(
            "\tfloat4 vShadowColor =  float4(fInvShadowAlpha,fInvShadowAlpha,fInvShadowAlpha,fInvShadowAlpha);\n",
            text, length);
        Outputs[0].Variable = "vShadowColor";
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        if (!g_graphics)
            return;
        GLOBALSETTINGS params;
        g_graphics->GetRenderParams(params);
        const float transparency = manager ? manager->GetParams()->Transparency : 1.0f;
        const float x = transparency * params.shadowIntensity;
        zpx::SetPixelEntry(*this, 0, x, x, x, x);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockShadowColor, "ShadowColor2");

// ---------------------------------------------------------------------------
// The scene's shadow colour as a pixel constant.
class ZPXSBlockShadowColor2 : public ZPXSBlock
{
public:
    ZPXSBlockShadowColor2()
    {
        Outputs.SetSize(1);
        AddOutput(0, "PSColor", XS_FLOAT4, "gvShadowColor", true);
        PixelGlobals.Add(Decl("gvShadowColor", "float4"));
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        if (!g_graphics)
            return;
        float v[4];
        zpx::ColorToVector(g_graphics->GetRenderParamsRef().shadowColor, v);
        zpx::SetPixelEntry(*this, 0, v[0], v[1], v[2], 1.0f);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockShadowColor2, "ShadowColor");

// ---------------------------------------------------------------------------
// A per-draw transparency value (the draw's first parameter).
class ZPXSBlockTransparent : public ZPXSBlock
{
public:
    ZPXSBlockTransparent()
    {
        Outputs.SetSize(1);
        AddOutput(0, "Alpha", XS_FLOAT, "vTransparentParam.x", false);
        PixelGlobals.Add(Decl("vTransparentParam", "float4"));
    }

    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        const float f = manager ? manager->GetParams()->Param0 : 0.0f;
        zpx::SetPixelEntry(*this, 0, f, f, f, f);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockTransparent, "Transparent");
