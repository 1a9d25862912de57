// Lighting and reflection blocks: the ambient colour, vertex and pixel
// lighting by the main light (and a point light in the point-light
// variants), highlights, the eye's reflection, environment cube maps and the
// water surface with its reflection texture. Their constants come from the
// geometry service's main light, the render parameters and the draw's
// parameters.

#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "graphics/zp_graphics.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_blocks_common.h"
#include "shaders/zpx_shaderlinker.h"

#include <cmath>

using zpx::Append;
using zpx::Decl;
using zpx::Text;

namespace {

// The negated, normalised direction of a light record.
Vector3 TowardsLight(const ZPLight& light)
{
    // A Direct3D light's direction points away from the light. Negated, it gives a positive dot
    // product with normals that face the light.
    const float x = -light.light.Direction.x;
    const float y = -light.light.Direction.y;
    const float z = -light.light.Direction.z;
    const float size = std::sqrt(x * x + y * y + z * z);
    // A zero direction would divide by zero; the zero vector returned instead makes dot products
    // with it vanish. Otherwise (0, -2, 0) becomes (0, 1, 0).
    if (size <= 0.0f)
        return Vector3(0.0f, 0.0f, 0.0f);
    return Vector3(x / size, y / size, z / size);
}

void RenderColor(uint32_t colour, float out[4])
{
    zpx::ColorToVector(colour, out);
}

} // namespace

// ---------------------------------------------------------------------------

// The shadow colour while a main light exists; black without one.
class ZPXSBlockAmbientColor : public ZPXSBlock
{
public:
    ZPXSBlockAmbientColor()
    {
        Outputs.SetSize(1);
        AddOutput(0, "PSColor", XS_FLOAT4, "gvAmbientColor", true);
        // Declared once in the constructor, as it depends on nothing in the graph; SetConstants
        // addresses it as entry 0.
        PixelGlobals.Add(Decl("gvAmbientColor", "float4"));
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        // Opaque black stays in place when either the main light or the graphics service is
        // missing, and it is still uploaded, so no earlier value remains in the register.
        float v[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        if (zpx::MainLight() && g_graphics)
            RenderColor(g_graphics->GetRenderParamsRef().shadowColor, v);
        zpx::SetPixelEntry(*this, 0, v[0], v[1], v[2], v[3]);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockAmbientColor, "AmbientColor");

// ---------------------------------------------------------------------------

class ZPXSBlockVertexLighting : public ZPXSBlock
{
public:
    ZPXSBlockVertexLighting()
    {
        Inputs.SetSize(2);
        AddInput(0, "Normal", XS_FLOAT4);
        AddInput(1, "Position", XS_FLOAT4);
        Outputs.SetSize(1);
        AddOutput(0, "Color", XS_FLOAT4, "vLightingColor", false);
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        // Clearing first keeps a repeated Prepare from appending duplicates. SetConstants uploads
        // by position: 0 direction, 1 colour, 2 ambient, then 3 and 4 for the point light, so this
        // order must be kept.
        VertexGlobals.RemoveAll();
        VertexGlobals.Add(Decl("vMainLightDir", "float4"));
        VertexGlobals.Add(Decl("vMainLightColor", "float4"));
        VertexGlobals.Add(Decl("vMainLightAmbient", "float4"));
        // The same test guards the extra statements in EmitVertexCode, which would otherwise name
        // undeclared globals.
        if (graph.Lp == 1)
        {
            VertexGlobals.Add(Decl("vPointLightPos", "float4"));
            VertexGlobals.Add(Decl("vPointLightColor", "float4"));
        }
        Outputs[0].Variable = CString("v") + Name;
        return true;
    }

    bool EmitVertexCode(ZPXShaderGraph& graph, char*& text, uint32_t& length) override
    {
        const char* normal = GetSourceVariable("Normal");
        if (!normal)
        {
            LogError("Normal for vertex lighting not set");
            return false;
        }
        const char* color = Outputs[0].Variable.GetText();
        // The clamp at 0 leaves surfaces facing away with the ambient part alone. With a dot
        // product of 0.5, a light of 0.8 and an ambient of 0.2 the result is 0.6.
        Append(text, length,
               "\tfloat4 %s = vMainLightAmbient + vMainLightColor*max(dot(%s.xyz,vMainLightDir.xyz),0);\n", color,
               normal);
        if (graph.Lp != 1)
            return true;
        if (const char* position = GetSourceVariable("Position"))
        {
            // The distance is scaled by 0.2 and squared in the divisor: at distance 5 the light is
            // halved, at 10 it is down to a fifth. The added 1 keeps the divisor from reaching
            // zero at the light itself.
            Append(text, length, "\tfloat fDistToPointLight = distance(vPointLightPos,%s)*0.2f;\n", position);
            Append(text, length, "\t%s += vPointLightColor/(fDistToPointLight *fDistToPointLight  + 1.0f);\n", color);
        }
        else
            LogError("VertexLighting:: Position dont set");
        // A missing position is logged but does not fail the block; the main light's result is
        // already written and remains complete.
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        ZPLight* light = zpx::MainLight();
        if (!light || !g_graphics)
            return;
        const Vector3 axis = light->GetDirection();
        // Takes the direction from GetDirection instead of the light record and negates it without
        // normalising, unlike TowardsLight.
        zpx::SetVertexEntry(*this, 0, -axis.x, -axis.y, -axis.z, 1.0f);
        const D3DCOLORVALUE& diffuse = light->light.Diffuse;
        zpx::SetVertexEntry(*this, 1, diffuse.r, diffuse.g, diffuse.b, diffuse.a);
        float ambient[4];
        RenderColor(g_graphics->GetRenderParamsRef().ambientColor, ambient);
        // The render parameters supply the ambient colour here, not the light's own Ambient value.
        zpx::SetVertexEntry(*this, 2, ambient[0], ambient[1], ambient[2], 1.0f);
        // The two entries below are declared only in the variant prepared with Lp equal to 1, so
        // other draws stop here.
        if (!manager || manager->GetParams()->Lp != 1 || !g_geometry)
            return;
        Vector3 offset;
        Vector3 scale;
        g_geometry->GetSceneColorOffset(offset);
        g_geometry->GetSceneColorScale(scale);
        // Entry 3, which the vertex code reads as a position, is filled from GetSceneColorOffset,
        // and entry 4, which it adds as a colour, from GetSceneColorScale.
        zpx::SetVertexEntry(*this, 3, offset.x, offset.y, offset.z, 1.0f);
        zpx::SetVertexEntry(*this, 4, scale.x, scale.y, scale.z, 1.0f);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockVertexLighting, "VertexLighting");

// ---------------------------------------------------------------------------

// Per-pixel lighting: diffuse and ambient of one directional light, with a
// specular highlight in the point-light variants. Inputs the variant does not
// read are cut before the walks.
class ZPXSBlockPixelLighting : public ZPXSBlock
{
public:
    ZPXSBlockPixelLighting()
    {
        Inputs.SetSize(3);
        AddInput(0, "Normal", XS_FLOAT4);
        AddInput(1, "SpecularAlpha", XS_FLOAT);
        AddInput(2, "DiffuseColor", XS_FLOAT4);
        Outputs.SetSize(5);
        AddOutput(0, "Color", XS_FLOAT4, "vLightColor", true);
        AddOutput(1, "vEyeDir", XS_FLOAT4, "vEyeDir", false);
        AddOutput(2, "vSpecularColor", XS_FLOAT4, "vSpecularColor", false);
        AddOutput(3, "ReflectionDir", XS_FLOAT4, "ReflectionDir", false);
        AddOutput(4, "DiffuseColor", XS_FLOAT4, "vDiffuseColor", false);
        SetParam("Specular", XS_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f);
        SetParam("SpecularPower", XS_FLOAT, 16.0f, 0.0f, 0.0f, 0.0f);
        SetParam("diffuseX", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
        SetParam("GlobalAmbient", XS_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f);
        SetBoolParam("CharacterLight", false);
        // Remembers the position so that SetConstants need not search by name; it holds as long as
        // the parameters keep their order.
        GlobalAmbientAt = FindParam("GlobalAmbient");
    }

    void ResolveStage(ZPXShaderGraph& graph) override
    {
        // Prepare refuses the same case, so the flags left at their initial values here are not
        // used for code.
        if (!IsInputConnected("Normal"))
            return;
        // Prepare, EmitPixelCode and SetConstants all read the two flags set here, so this method
        // has to run before them.
        Specular = zpx::ParamValue(*this, "Specular", 0.0f) != 0.0f && graph.Lp != 0;
        // The eye vector is needed for two reasons: the ReflectionDir output has a target that is
        // not a boundary, or the highlight requires the reflected direction.
        EyeNeeded = !AreOutputTargetsBoundary(Outputs[3]) || Specular;
        // The normal enters the reflection and the diffuse term. When neither is written, the
        // input becomes a boundary.
        FindInput("Normal")->Boundary = !(EyeNeeded || graph.Lp != 0);
        FindInput("SpecularAlpha")->Boundary = !Specular;
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        if (!IsInputConnected("Normal"))
        {
            LogError("Normal to per pixel liting not set");
            return false;
        }
        Power = zpx::ParamValue(*this, "SpecularPower", 16.0f);
        PixelGlobals.RemoveAll();
        // An empty declaration holds the place of an entry the variant lacks, so the ambient
        // colour stays at position 2, where SetConstants expects it.
        PixelGlobals.Add(graph.Lp != 0 ? Decl("vMainLightDir", "float3") : XSDecl());
        PixelGlobals.Add(graph.Lp != 0 ? Decl("vMainLightColor", "float4") : XSDecl());
        PixelGlobals.Add(Decl("vMainLightAmbient", "float4"));
        Outputs[0].Variable = Text("v%sColor", Name.GetText());
        Outputs[3].Variable = Text("vReflect%s", Name.GetText());
        Outputs[4].Variable = Text("v%sDiffuse", Name.GetText());
        // Specular implies EyeNeeded, so the camera lands at position 3 whenever the specular
        // colour is added after it at position 4.
        if (EyeNeeded)
        {
            PixelGlobals.Add(Decl("vCameraPos", "float3"));
            Eye = graph.AllocInterpolator(this, "vEyeDir", 3);
            // This is the expression for the interpolated vector: the plain position, from which
            // the pixel code subtracts the camera.
            Outputs[1].Variable = "vInPosition.xyz";
        }
        if (Specular)
            PixelGlobals.Add(graph.Lp != 0 ? Decl("vMainLightSpecular", "float4") : XSDecl());
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph& graph, char*& text, uint32_t& length) override
    {
        const char* n = GetSourceVariable("Normal");
        if (!n)
            return false;
        const char* c = Outputs[0].Variable.GetText();
        const char* d = Outputs[4].Variable.GetText();
        // Brings the normal to unit length, which both the dot product and reflect rely on. The
        // result is assigned back to the source's variable, so that source must provide an
        // assignable name, not an expression.
        if (graph.Lp != 0 || EyeNeeded)
            Append(text, length, "\n\t%s = normalize(%s);\n", n, n);
        if (graph.Lp != 0)
        {
            Append(text, length, "\nfloat fDiffuseIntensity = saturate(dot(vMainLightDir,%s));\n", n);
            if (FindParam("diffuseX") >= 0)
                Append(text, length, "\tfloat4 %s = fDiffuseIntensity*vMainLightColor*%f + vMainLightAmbient;\n", d,
                       double(zpx::ParamValue(*this, "diffuseX", 1.0f)));
            else
                Append(text, length, "\tfloat4 %s = fDiffuseIntensity*vMainLightColor + vMainLightAmbient;\n", d);
        }
        else
            Append(text, length, "\tfloat4 %s = vMainLightAmbient;\n", d);
        // The light alone stays in its own variable for the DiffuseColor output; the input of that
        // name multiplies only the Color result.
        if (const char* diffuse = GetSourceVariable("DiffuseColor"))
            Append(text, length, "\tfloat4 %s = %s * %s;\n", c, d, diffuse);
        else
            Append(text, length, "\tfloat4 %s = %s;\n", c, d);
        if (EyeNeeded)
        {
            // Runs from the camera to the surface, the incoming direction reflect expects, so the
            // reflected vector leaves the surface.
            Append(text, length, "\tfloat3 vCameraDir = normalize(vPxlUv%d-vCameraPos);\n", Eye);
            // This name must match the one Prepare gave to output 3, since readers of
            // ReflectionDir use it.
            Append(text, length, "\tfloat3 vReflect%s = reflect(vCameraDir,%s);\n", Name.GetText(), n);
        }
        if (Specular && graph.Lp != 0)
        {
            // The exponent narrows the highlight: a dot product of 0.9 raised to the default power
            // of 16 leaves about 0.19. A connected SpecularAlpha scales the highlight per pixel.
            if (const char* alpha = GetSourceVariable("SpecularAlpha"))
                Append(text, length,
                       "float4 vSpecularColor = pow(saturate(dot(vReflect%s,vMainLightDir)),%f)*vMainLightSpecular*%s;",
                       Name.GetText(), double(Power), alpha);
            else
                Append(text, length,
                       "float4 vSpecularColor = pow(saturate(dot(vReflect%s,vMainLightDir)),%f)*vMainLightSpecular;",
                       Name.GetText(), double(Power));
            // Added after the multiplication by the DiffuseColor input, so the surface colour does
            // not tint the highlight.
            Append(text, length, "\t%s += vSpecularColor;\n", c);
        }
        else if (Outputs[2].Connections.GetCount() > 0)
            Append(text, length, "\tfloat4 vSpecularColor = float4(0,0,0,0);\n");
        // The sum of light, ambient and highlight can exceed 1; the clamp brings it back to the
        // range 0 to 1.
        Append(text, length, "\t%s = saturate(%s);\n", c, c);
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        if (!manager || !g_graphics)
            return;
        const ZPXShaderParams& params = *manager->GetParams();
        ZPLight* light = nullptr;
        // With the switch on, a draw may name its own light. A stale id, or an object that is not
        // a light, leaves the pointer null, and the main light takes over.
        if (ObjectLightSwitch && g_kernel && g_kernel->IsObjectValid(params.LightId))
            if (ZPIGObject* object = ZPIGObject::FromUid(params.LightId))
                light = dynamic_cast<ZPLight*>(object);
        if (!light)
            light = zpx::MainLight();
        // Without Lp, entries 0 and 1 are the empty placeholders from Prepare, so there is nothing
        // to upload.
        if (light && params.Lp != 0)
        {
            const Vector3 towards = TowardsLight(*light);
            zpx::SetPixelEntry(*this, 0, towards.x, towards.y, towards.z, 0.0f);
            zpx::SetPixelEntry(*this, 1, light->light.Diffuse);
        }
        const float globalAmbient = GlobalAmbientAt >= 0 ? Params[uint32_t(GlobalAmbientAt)].X : 0.0f;
        // The light's own ambient is used only while GlobalAmbient is 0. A nonzero value, or the
        // absence of a light, selects the ambient colour of the render parameters.
        if (light && globalAmbient == 0.0f)
        {
            const D3DCOLORVALUE& a = light->light.Ambient;
            zpx::SetPixelEntry(*this, 2, a.r, a.g, a.b, 1.0f);
        }
        else
        {
            float ambient[4];
            RenderColor(g_graphics->GetRenderParamsRef().ambientColor, ambient);
            zpx::SetPixelEntry(*this, 2, ambient[0], ambient[1], ambient[2], ambient[3]);
        }
        // The entry exists only if Prepare added it, which it decided by the same flag.
        if (EyeNeeded)
        {
            const Vector3 eye = zpx::CameraPosition();
            zpx::SetPixelEntry(*this, 3, eye.x, eye.y, eye.z, 0.0f);
        }
        // The flag describes the prepared variant, while the light and Lp belong to the current
        // draw; all three must agree before entry 4 is written.
        if (Specular && light && params.Lp != 0)
            zpx::SetPixelEntry(*this, 4, light->light.Specular);
    }

    // Index of the interpolator from Prepare; it completes the name vPxlUv in the pixel code, so
    // -1 must be replaced before emission.
    int32_t Eye = -1;
    float Power = 16.0f;
    int32_t GlobalAmbientAt = -1;
    bool Specular = true;
    bool EyeNeeded = true;
};
ZPX_REGISTER_BLOCK(ZPXSBlockPixelLighting, "PixelLiting");

// ---------------------------------------------------------------------------

class ZPXSBlockHighLight : public ZPXSBlock
{
public:
    ZPXSBlockHighLight()
    {
        Inputs.SetSize(2);
        AddInput(0, "PixelNormal", XS_FLOAT4);
        AddInput(1, "AddColor", XS_FLOAT4);
        Outputs.SetSize(2);
        AddOutput(0, "Color", XS_FLOAT4, "vHighLightColor", true);
        AddOutput(1, "vEyeDir", XS_FLOAT4, "vEyeDir", false);
        SetParam("SpecularPower", XS_FLOAT, 16.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        PixelGlobals.RemoveAll();
        // SetConstants relies on this order: the light direction is entry 0, the camera entry 1.
        PixelGlobals.Add(Decl("vMainLightDir", "float3"));
        PixelGlobals.Add(Decl("vCameraPos", "float3"));
        Eye = graph.AllocInterpolator(this, "vEyeDir", 3);
        Outputs[1].Variable = "normalize(vInPosition).xyz";
        Outputs[0].Variable = CString("v") + Name + "HLColor";
        Power = zpx::ParamValue(*this, "SpecularPower", 16.0f);
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* normal = GetSourceVariable("PixelNormal");
        if (!normal)
            return false;
        const char* color = Outputs[0].Variable.GetText();
        Append(text, length, "\tfloat3 vCameraDir = normalize(vCameraPos - vPxlUv%d);\n", Eye);
        Append(text, length, "\tfloat3 vReflect%s = reflect(vCameraDir,%s);\n", Name.GetText(), normal);
        if (const char* add = GetSourceVariable("AddColor"))
        {
            Append(text, length, "\tfloat4 %s = saturate(pow(dot(vReflect%s,vMainLightDir),%f));\n", color,
                   Name.GetText(), double(Power));
            // The added colour is clamped together with the highlight: 0.7 plus 0.5 ends at 1.
            Append(text, length, "\t%s = saturate(%s + %s);\n", color, color, add);
        }
        else
            Append(text, length, "float4 %s = saturate(pow(dot(vReflect%s,vMainLightDir),%f));\n", color,
                   Name.GetText(), double(Power));
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        ZPLight* light = zpx::MainLight();
        // Without a main light neither entry is uploaded, not even the camera, and the registers
        // keep their earlier contents.
        if (!light)
            return;
        const Vector3 towards = TowardsLight(*light);
        zpx::SetPixelEntry(*this, 0, towards.x, towards.y, towards.z, 0.0f);
        const Vector3 eye = zpx::CameraPosition();
        zpx::SetPixelEntry(*this, 1, eye.x, eye.y, eye.z, 0.0f);
    }

    int32_t Eye = -1;
    float Power = 16.0f;
};
ZPX_REGISTER_BLOCK(ZPXSBlockHighLight, "HighLight");

// ---------------------------------------------------------------------------

class ZPXSBlockReflectEye : public ZPXSBlock
{
public:
    ZPXSBlockReflectEye()
    {
        Inputs.SetSize(1);
        AddInput(0, "Normal", XS_FLOAT4);
        Outputs.SetSize(2);
        AddOutput(0, "ReflectEye", XS_FLOAT4, "vReflectEye", true);
        AddOutput(1, "vEyeDir", XS_FLOAT4, "vEyeDir", true);
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        // EmitPixelCode declares the reflected vector under this name.
        Outputs[0].Variable = CString("vReflectEye") + Name;
        PixelGlobals.Add(Decl("vCameraPos", "float3"));
        Eye = graph.AllocInterpolator(this, "vEyeDir", 3);
        Outputs[1].Variable = "normalize(vInPosition).xyz";
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* normal = GetSourceVariable("Normal");
        // An unconnected normal is accepted here: the block writes nothing and still succeeds,
        // whereas HighLight fails in that case.
        if (!normal)
            return true;
        Append(text, length, "\tfloat3 vCameraDir = normalize(vCameraPos - vPxlUv%d);\n", Eye);
        Append(text, length, "\tfloat3 %s = reflect(vCameraDir,%s);\n", Outputs[0].Variable.GetText(), normal);
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        const Vector3 eye = zpx::CameraPosition();
        zpx::SetPixelEntry(*this, 0, eye.x, eye.y, eye.z, 0.0f);
    }

    int32_t Eye = -1;
};
ZPX_REGISTER_BLOCK(ZPXSBlockReflectEye, "ReflectEye");

// ---------------------------------------------------------------------------

// The current environment cube map along a reflection direction.
class ZPXSBlockEnvironmentReflection : public ZPXSBlock
{
public:
    ZPXSBlockEnvironmentReflection()
    {
        Inputs.SetSize(3);
        AddInput(0, "ReflectionDir", XS_FLOAT4);
        AddInput(1, "Mask", XS_FLOAT);
        AddInput(2, "DiffuseFactor", XS_FLOAT4);
        Outputs.SetSize(2);
        AddOutput(0, "Color", XS_FLOAT4, "vEnvColor", true);
        AddOutput(1, "Alpha", XS_FLOAT, "vEnvAlpha", true);
        SetParam("Register", XS_FLOAT, 9.0f, 0.0f, 0.0f, 0.0f);
        SetParam("Factor", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        if (!IsInputConnected("ReflectionDir"))
        {
            LogError("Reflection direction for environment reflection not set");
            return false;
        }
        // The parameter is spelled with a capital here, unlike the helper's default, so the name
        // has to be passed.
        Register = zpx::SamplerRegister(*this, "Register");
        Factor = zpx::ParamValue(*this, "Factor", 1.0f);
        PixelGlobals.RemoveAll();
        PixelGlobals.Add(Decl("smpEnvironment", "samplerCUBE", Text("register(s%d)", Register).GetText()));
        Outputs[0].Variable = Text("v%s", Name.GetText());
        // Alpha is the fourth component of the same variable, so it includes the mask and factors
        // applied to the colour.
        Outputs[1].Variable = Text("v%s.w", Name.GetText());
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* direction = GetSourceVariable("ReflectionDir");
        if (!direction)
            return false;
        const char* name = Name.GetText();
        Append(text, length, "\tfloat4 v%s = texCUBE(smpEnvironment, %s.xyz);\n", name, direction);
        // Staying empty marks a missing DiffuseFactor for the tests below.
        CString factorName;
        if (const char* diffuse = GetSourceVariable("DiffuseFactor"))
        {
            factorName = Text("f%sFactor", name);
            // Reduces the colour to its brightness. The weights add up to 1, so white gives 1 and
            // a grey of 0.5 stays 0.5.
            Append(text, length, "\tfloat %s = saturate(dot(%s.xyz, float3(0.3, 0.59, 0.11)));\n",
                   factorName.GetText(), diffuse);
        }
        const char* mask = GetSourceVariable("Mask");
        // With nothing to multiply by, the sampled colour is already final and the second
        // statement is left out.
        if (!mask && factorName.IsEmpty() && Factor == 1.0f)
            return true;
        // Begins one statement that the following steps extend. For a block E with mask m and a
        // Factor of 0.5 it reads "vE = vE * m * 0.500000;"; the semicolon has to come last, after
        // the optional parts.
        Append(text, length, "\tv%s = v%s", name, name);
        if (mask)
            Append(text, length, " * %s", mask);
        if (!factorName.IsEmpty())
            Append(text, length, " * %s", factorName.GetText());
        if (Factor != 1.0f)
            Append(text, length, " * %f", double(Factor));
        AppendShaderText(";\n", text, length);
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        if (!g_graphics)
            return;
        GENERAL_TEXTURE* first = nullptr;
        GENERAL_TEXTURE* second = nullptr;
        // Two maps are requested, but the shader declares a single sampler, so only the first is
        // bound. If it is null, the stage is left as it was.
        g_graphics->GetEnvironmentBlend(&first, &second);
        if (first)
            zpx::BindTexture(first, uint32_t(Register));
    }

    int32_t Register = 9;
    float Factor = 1.0f;
};
ZPX_REGISTER_BLOCK(ZPXSBlockEnvironmentReflection, "Environment");

// ---------------------------------------------------------------------------

// A water surface: the reflection texture along the screen position,
// mirrored back into the texture and rippled by a bump texture.
class ZPXSBlockWater : public ZPXSBlock
{
public:
    ZPXSBlockWater()
    {
        Inputs.SetSize(2);
        AddInput(0, "ScreenPos", XS_FLOAT4);
        AddInput(1, "BumpTexture", XS_FLOAT4);
        Outputs.SetSize(2);
        AddOutput(0, "WaterColor", XS_FLOAT4, "vWaterColor", true);
        AddOutput(1, "vReflectUv", XS_FLOAT3, "vReflectUv", false);
        SetParam("register", XS_FLOAT, 3.0f, 0.0f, 0.0f, 0.0f);
        SetParam("bumppower", XS_FLOAT, 0.1f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        // Three components are needed: x and y carry the texture position, z the strength of the
        // ripple.
        Reflection = graph.AllocInterpolator(this, "vReflectUv", 3);
        Register = zpx::SamplerRegister(*this);
        PixelGlobals.Add(zpx::SamplerDecl(Register, "sampler2D"));
        return true;
    }

    bool EmitVertexCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* s = GetSourceVariable("ScreenPos");
        if (!s)
            return false;
        AppendShaderText("\tfloat3 vReflectUv;\n", text, length);
        // Maps the range -1 to 1 onto 0 to 1: a ratio of 0.5 becomes 0.75.
        Append(text, length, "\tvReflectUv.x = ((%s.x/%s.z) + 1)/2;\n", s, s);
        // Flipped because texture rows run downwards while screen height runs upwards: a ratio of
        // 1 becomes 0.
        Append(text, length, "\tvReflectUv.y = 1-((%s.y/%s.z) + 1)/2;\n", s, s);
        // Positions past the edge fold back: 1.2 becomes 0.8, and in the lines below -0.3 becomes
        // 0.3.
        AppendShaderText("\tif(vReflectUv.x>1) vReflectUv.x = 1 - frac(vReflectUv.x);\n", text, length);
        AppendShaderText("\tif(vReflectUv.y>1) vReflectUv.y = 1 - frac(vReflectUv.y);\n", text, length);
        AppendShaderText("\tif(vReflectUv.x<0) vReflectUv.x = - vReflectUv.x;\n", text, length);
        AppendShaderText("\tif(vReflectUv.y<0) vReflectUv.y = - vReflectUv.y;\n", text, length);
        // Uses the folded position, so it has to follow the four corrections. The distance from
        // the centre is doubled and clamped; the next line turns it into a weight of 1 at the
        // centre and 0 at the edge. At (0.75, 0.5) the distance is 0.5 and the weight 0.75.
        AppendShaderText("\tvReflectUv.z = saturate(length(vReflectUv.xy-float2(0.5,0.5))*2);\n", text, length);
        AppendShaderText("\tvReflectUv.z = 1 - vReflectUv.z * vReflectUv.z;\n", text, length);
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* bump = GetSourceVariable("BumpTexture");
        if (!bump)
            return false;
        const int32_t u = Reflection;
        // Expands the bump value from 0..1 to -1..1 and shifts the position by its x and z
        // channels. A channel of 0.75, a bumppower of 0.1 and a weight of 0.5 move it by 0.025.
        // The weight lets the ripple fade towards the texture's edge.
        Append(text, length, "\tvPxlUv%d.xy = vPxlUv%d.xy + ((%s*2-1).xz*%f)*vPxlUv%d.z;\n", u, u, bump,
               double(zpx::ParamValue(*this, "bumppower", 0.1f)), u);
        // Samples after the shift, since the statement above changes the interpolated position in
        // place.
        Append(text, length, "\tfloat4 vWaterColor = tex2D(smpTex%d,vPxlUv%d.xy);\n", Register, u);
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        // During the reflection pass that texture is being drawn into, and Direct3D 9 does not
        // support sampling a texture while it is the render target.
        if (!g_geometry || g_geometry->IsRenderingReflection())
            return;
        // Set directly on the device, not through BindTexture; the stage must equal the register
        // Prepare wrote into the sampler declaration.
        if (IDirect3DDevice9* device = g_graphics ? g_graphics->GetDevice() : nullptr)
            device->SetTexture(DWORD(Register), g_geometry->GetReflectionTexture());
    }

    int32_t Register = 3;
    int32_t Reflection = -1;
};
ZPX_REGISTER_BLOCK(ZPXSBlockWater, "Water");
