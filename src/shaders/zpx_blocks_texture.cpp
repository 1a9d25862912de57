// Texture and projection blocks: 2D textures along a mesh coordinate set, a
// texture bound from the planar light map, cube maps, tangent-space normal
// maps and textures projected from above onto the ground plane. All of them
// sample in the pixel program; the coordinates reach it as interpolators.

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_blocks_common.h"
#include "shaders/zpx_shaderlinker.h"

#include <cstdio>
#include <string>

using zpx::Append;
using zpx::Decl;
using zpx::Text;

namespace {

// The interpolator of the coordinate an input is fed by; an unconnected
// input asks for one without a source.
int32_t CoordinateInterpolator(ZPXShaderGraph& graph, const ZPXSBlock& block, const char* input)
{
    // FindInput gives null for a name the block did not declare; the -1 returned then means that
    // no interpolator was asked for.
    const XSInput* in = block.FindInput(input);
    if (!in)
        return -1;
    // What is handed over is the feeding block and the name of its output, not an expression:
    // ZPXSBlockPixel looks the variable up when it writes the vertex program. With Mesh's Uv0
    // behind the input and index 1 returned, the vertex program gets vPxlUv1 = vUv0 and the
    // sampling code reads vPxlUv1. The 2 asks for a two-component coordinate.
    return graph.AllocInterpolator(in->Source, in->SourceOutput.GetText(), 2);
}

// Joins the pieces into one string first, so that AppendShaderText is called once per line of
// shader text. text and length are references passed straight through, so what that call does to
// them reaches the caller. The pieces are built as std::string, so a null pointer must not be
// passed as one.
void AppendPieces(char*& text, uint32_t& length, std::initializer_list<std::string> pieces)
{
    std::string line;
    for (const std::string& piece : pieces)
        line += piece;
    AppendShaderText(line.c_str(), text, length);
}

} // namespace

// ---------------------------------------------------------------------------

class ZPXSBlockTexture : public ZPXSBlock
{
public:
    // The five outputs start with a placeholder variable. Prepare replaces it with names built
    // from the block's own name, which keeps textures with different names apart in one pixel
    // program.
    ZPXSBlockTexture()
    {
        Inputs.SetSize(1);
        AddInput(0, "Uv", XS_FLOAT2);
        Outputs.SetSize(5);
        AddOutput(0, "Color", XS_FLOAT4, "vTexColor", true);
        AddOutput(1, "Alpha", XS_FLOAT, "vTexColor", true);
        AddOutput(2, "r", XS_FLOAT, "vTexColor", true);
        AddOutput(3, "g", XS_FLOAT, "vTexColor", true);
        AddOutput(4, "b", XS_FLOAT, "vTexColor", true);
        SetParam("register", XS_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // Fixes the register, the coordinate index, the sampler declaration and the output names that
    // EmitPixelCode relies on, so it has to run first. Without a source for Uv it fails before an
    // interpolator is requested, and the rejected block leaves no record in the graph.
    bool Prepare(ZPXShaderGraph& graph) override
    {
        Register = zpx::SamplerRegister(*this);
        if (!IsInputConnected("Uv"))
        {
            LogError("uv in texture \"%s\" not set", Name.GetText());
            return false;
        }
        Coordinate = CoordinateInterpolator(graph, *this, "Uv");
        // Cleared before adding, so preparing the same block again leaves one sampler declaration,
        // not two.
        PixelGlobals.RemoveAll();
        PixelGlobals.Add(zpx::SamplerDecl(Register, "sampler2D"));
        // Color is the whole sample and the other four are swizzles of it: a block named Base
        // offers vBase, vBase.w, vBase.x, vBase.y and vBase.z. The order must match the
        // constructor, where Alpha comes second.
        static const char* const kFormats[5] = {"v%s", "v%s.w", "v%s.x", "v%s.y", "v%s.z"};
        for (uint32_t i = 0; i < 5; ++i)
            Outputs[i].Variable = Text(kFormats[i], Name.GetText());
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        if (!IsInputConnected("Uv"))
            return false;
        // Declares the one variable that the five outputs refer to, so it must stand ahead of the
        // lines that read them. The name Base, register 0 and coordinate 1 give float4 vBase =
        // tex2D(smpTex0,vPxlUv1);.
        Append(text, length, "\tfloat4 v%s = tex2D(smpTex%d,vPxlUv%d);\n", Name.GetText(), Register, Coordinate);
        return true;
    }

    // Index of the vPxlUv interpolator to sample along, -1 until Prepare stores one.
    int32_t Coordinate = -1;
    int32_t Register = 0;
};
ZPX_REGISTER_BLOCK(ZPXSBlockTexture, "Texture");

// ---------------------------------------------------------------------------

// A Texture whose texture is the planar light map, bound at draw time.
class ZPXSBlockTexProjector : public ZPXSBlockTexture
{
public:
    // Preparation and pixel text are inherited; the texture is looked up afresh on each call.
    // Without a graphics service or a reported map the pointer stays null, and that null is still
    // passed on for the register. map is read only after the lookup has succeeded.
    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        ZPUID map;
        float extent[4] = {};
        GENERAL_TEXTURE* texture = nullptr;
        if (g_graphics && g_graphics->GetTerrainDataTexture(map, extent))
            texture = zpx::TextureOf(map);
        zpx::BindTexture(texture, uint32_t(Register));
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockTexProjector, "TexProjector");

// ---------------------------------------------------------------------------

class ZPXSBlockTextureExtension : public ZPXSBlock
{
public:
    ZPXSBlockTextureExtension()
    {
        Inputs.SetSize(2);
        AddInput(0, "UvColor", XS_FLOAT2);
        AddInput(1, "UvAlpha", XS_FLOAT2);
        Outputs.SetSize(2);
        AddOutput(0, "Color", XS_FLOAT4, "vTexColor", true);
        AddOutput(1, "Alpha", XS_FLOAT, "vTexColor", true);
        SetParam("register", XS_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // Only UvColor is mandatory here. One sampler declaration serves both reads, since colour and
    // alpha come from the same texture at two coordinates.
    bool Prepare(ZPXShaderGraph& graph) override
    {
        Register = zpx::SamplerRegister(*this);
        if (!IsInputConnected("UvColor"))
        {
            LogError("uv in texture \"%s\" not set", Name.GetText());
            return false;
        }
        ColorCoordinate = CoordinateInterpolator(graph, *this, "UvColor");
        AlphaCoordinate = CoordinateInterpolator(graph, *this, "UvAlpha");
        PixelGlobals.RemoveAll();
        PixelGlobals.Add(zpx::SamplerDecl(Register, "sampler2D"));
        // A block named Leaf gets vLeaf for Color and alpha_Leaf for Alpha; EmitPixelCode has to
        // declare both under exactly these names.
        Outputs[0].Variable = CString("v") + Name;
        Outputs[1].Variable = CString("alpha_") + Name;
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        if (!IsInputConnected("UvColor"))
            return false;
        const std::string reg = std::to_string(Register);
        // Alpha is a second sample along its own coordinate, not the w of the first. Register 2
        // with coordinates 0 and 1 gives float4 vLeaf = tex2D(smpTex2, vPxlUv0); and float
        // alpha_Leaf = tex2D(smpTex2, vPxlUv1).a;.
        AppendPieces(text, length,
                     {"\tfloat4 v", Name.GetText(), " = tex2D(smpTex", reg, ", vPxlUv",
                      std::to_string(ColorCoordinate), ");\n"});
        AppendPieces(text, length,
                     {"\tfloat ", Outputs[1].Variable.GetText(), " = tex2D(smpTex", reg, ", vPxlUv",
                      std::to_string(AlphaCoordinate), ").a;\n"});
        return true;
    }

    int32_t Register = 0;
    int32_t ColorCoordinate = -1;
    int32_t AlphaCoordinate = -1;
};
ZPX_REGISTER_BLOCK(ZPXSBlockTextureExtension, "TextureExtension");

// ---------------------------------------------------------------------------

namespace {

// The three channel-splitting texture classes: one channel of the texture per
// output, each along its own coordinate.
class TextureRGBABlock : public ZPXSBlock
{
public:
    // The index is a contract: i stands for the same channel in Inputs, Outputs, Coordinates and
    // the prefixes in Prepare, and the emitters address them by number. R, G and B are float4
    // because the derived classes pad the channel to a full colour, while Alpha stays a scalar.
    TextureRGBABlock()
    {
        Inputs.SetSize(4);
        AddInput(0, "UvR", XS_FLOAT2);
        AddInput(1, "UvG", XS_FLOAT2);
        AddInput(2, "UvB", XS_FLOAT2);
        AddInput(3, "UvAlpha", XS_FLOAT2);
        Outputs.SetSize(4);
        AddOutput(0, "R", XS_FLOAT4, "vTexColor", true);
        AddOutput(1, "G", XS_FLOAT4, "vTexColor", true);
        AddOutput(2, "B", XS_FLOAT4, "vTexColor", true);
        AddOutput(3, "Alpha", XS_FLOAT, "vTexColor", true);
        SetParam("register", XS_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        Register = zpx::SamplerRegister(*this);
        // One coordinate with a source is enough for the block to be accepted; the error is raised
        // when all four lack one.
        bool any = false;
        for (const XSInput& input : Inputs)
            any = any || input.Source;
        if (!any)
        {
            LogError("uv in texture \"%s\" not set", Name.GetText());
            return false;
        }
        // Asks for the four coordinates whichever outputs are in use, so that Coordinates[i] lines
        // up with channel i.
        for (uint32_t i = 0; i < 4; ++i)
            Coordinates[i] = CoordinateInterpolator(graph, *this, Inputs[i].Name.GetText());
        PixelGlobals.RemoveAll();
        PixelGlobals.Add(zpx::SamplerDecl(Register, "sampler2D"));
        static const char* const kPrefixes[4] = {"r_", "g_", "b_", "alpha_"};
        // The prefix keeps the variables of one block apart: Leaf yields r_Leaf, g_Leaf, b_Leaf
        // and alpha_Leaf.
        for (uint32_t i = 0; i < 4; ++i)
            Outputs[i].Variable = CString(kPrefixes[i]) + Name;
        return true;
    }

    int32_t Register = 0;
    int32_t Coordinates[4] = {-1, -1, -1, -1};

protected:
    std::string Sample(uint32_t channel) const
    {
        return " tex2D(smpTex" + std::to_string(Register) + ", vPxlUv" + std::to_string(Coordinates[channel]) + ")";
    }
    // An output counts as used once a connection leaves it. The emitters skip the others, which
    // saves a texture read per unused channel.
    bool Used(uint32_t output) const { return Outputs[output].Connections.GetCount() > 0; }
    void EmitAlpha(char*& text, uint32_t& length) const
    {
        if (Used(3))
            AppendPieces(text, length,
                         {"\tfloat ", Outputs[3].Variable.GetText(), " =  tex2D(smpTex", std::to_string(Register),
                          ", vPxlUv", std::to_string(Coordinates[3]), ").a;\n"});
    }
    // Cx0x0x1 and Cx1x1x1: the channel in its place, the filler in the
    // other two.
    void EmitFilled(char*& text, uint32_t& length, const char* f) const
    {
        // f is pasted in as shader text, so it must be a valid HLSL expression. For a sample whose
        // red is 0.7, output R becomes (0.7, 0, 0, 1) with 0.0f and (0.7, 1, 1, 1) with 1.0f. Each
        // used channel costs its own sample because each has its own coordinate.
        const std::string reg = std::to_string(Register);
        if (Used(0))
            AppendPieces(text, length,
                         {"\tfloat4 ", Outputs[0].Variable.GetText(), " = float4(tex2D(smpTex", reg, ", vPxlUv",
                          std::to_string(Coordinates[0]), ").r, ", f, ", ", f, ", 1.0f);\n"});
        if (Used(1))
            AppendPieces(text, length,
                         {"\tfloat4 ", Outputs[1].Variable.GetText(), " = float4(", f, ", tex2D(smpTex", reg,
                          ", vPxlUv", std::to_string(Coordinates[1]), ").g, ", f, ", 1.0f);\n"});
        if (Used(2))
            AppendPieces(text, length,
                         {"\tfloat4 ", Outputs[2].Variable.GetText(), " = float4(", f, ", ", f, ", tex2D(smpTex", reg,
                          ", vPxlUv", std::to_string(Coordinates[2]), ").b, 1.0f);\n"});
        EmitAlpha(text, length);
    }
};

} // namespace

// With zero as filler the colour outputs can be added back together: (0.7, 0, 0) + (0, 0.2, 0) +
// (0, 0, 0.4) gives (0.7, 0.2, 0.4).
class ZPXSBlockTextureRGBA_Cx0x0x1 : public TextureRGBABlock
{
public:
    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        EmitFilled(text, length, "0.0f");
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockTextureRGBA_Cx0x0x1, "TextureRGBA_Cx0x0x1");

// With one as filler the colour outputs can be multiplied together, since a factor of one leaves
// the other channels alone: (0.7, 1, 1) * (1, 0.2, 1) * (1, 1, 0.4) gives (0.7, 0.2, 0.4).
class ZPXSBlockTextureRGBA_Cx1x1x1 : public TextureRGBABlock
{
public:
    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        EmitFilled(text, length, "1.0f");
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockTextureRGBA_Cx1x1x1, "TextureRGBA_Cx1x1x1");

// Each channel spread over red, green and blue.
class ZPXSBlockTextureRGBA_CxCxCx1 : public TextureRGBABlock
{
public:
    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        static const char* const kSuffixes[3] = {"_r", "_g", "_b"};
        static const char* const kReads[3] = {").r;\n", ").g;\n", ").b;\n"};
        const std::string reg = std::to_string(Register);
        for (uint32_t i = 0; i < 3; ++i)
        {
            if (!Used(i))
                continue;
            // The channel goes into a scalar first, r_Leaf_r for output R of Leaf, and the scalar
            // is then repeated, so the texture is sampled once per output instead of three times.
            // A green of 0.2 gives (0.2, 0.2, 0.2, 1).
            const std::string t = std::string(Outputs[i].Variable.GetText()) + kSuffixes[i];
            AppendPieces(text, length,
                         {"\tfloat ", t, " = tex2D(smpTex", reg, ", vPxlUv", std::to_string(Coordinates[i]),
                          kReads[i]});
            AppendPieces(text, length,
                         {"\tfloat4 ", Outputs[i].Variable.GetText(), " = float4(", t, ", ", t, ", ", t, ", 1.0f);\n"});
        }
        EmitAlpha(text, length);
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockTextureRGBA_CxCxCx1, "TextureRGBA_CxCxCx1");

// ---------------------------------------------------------------------------

class ZPXSBlockCubemap : public ZPXSBlock
{
public:
    ZPXSBlockCubemap()
    {
        Inputs.SetSize(1);
        AddInput(0, "Uv3", XS_FLOAT3);
        Outputs.SetSize(2);
        AddOutput(0, "Color", XS_FLOAT4, "vTexColor", true);
        AddOutput(1, "Alpha", XS_FLOAT, "vTexColor", true);
        SetParam("register", XS_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    // No interpolator is requested here. The direction is read from the source's variable inside
    // the pixel program, so the source has to offer a name that is valid there, such as the vPxlUv
    // name Transform gives to PixelNormal.
    bool Prepare(ZPXShaderGraph&) override
    {
        Register = zpx::SamplerRegister(*this);
        if (!IsInputConnected("Uv3"))
        {
            LogError("uv3 to cubemap \"%s\" not set", Name.GetText());
            return false;
        }
        PixelGlobals.RemoveAll();
        PixelGlobals.Add(zpx::SamplerDecl(Register, "samplerCUBE"));
        Outputs[0].Variable = Text("v%s", Name.GetText());
        Outputs[1].Variable = Text("v%s.w", Name.GetText());
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        // The source's variable is looked up at this point, not in Prepare, so a name the source
        // sets in its own Prepare is picked up. If there is none, no line is written.
        if (const char* uv = GetSourceVariable("Uv3"))
            Append(text, length, "\tfloat4 v%s = texCUBE(smpTex%d,%s);\n", Name.GetText(), Register, uv);
        return true;
    }

    int32_t Register = 0;
};
ZPX_REGISTER_BLOCK(ZPXSBlockCubemap, "Cubemap");

// ---------------------------------------------------------------------------

// A tangent-space normal map turned into object space by the rows of the
// tangent frame, handed over as three interpolators.
class ZPXSBlockNormalMap : public ZPXSBlock
{
public:
    // The three vTanWTM outputs give the interpolators something to refer to: Prepare turns their
    // variables into vertex expressions, which ZPXSBlockPixel copies across. Alpha has a fixed
    // variable, the w of the raw sample that EmitPixelCode declares.
    ZPXSBlockNormalMap()
    {
        Inputs.SetSize(4);
        AddInput(0, "Normal", XS_FLOAT4);
        AddInput(1, "Tangent", XS_FLOAT4);
        AddInput(2, "Binormal", XS_FLOAT4);
        AddInput(3, "Uv", XS_FLOAT2);
        Outputs.SetSize(6);
        AddOutput(0, "Normal", XS_FLOAT3, "vNormal", true);
        AddOutput(1, "MapNormal", XS_FLOAT4, "vMapNormal", true);
        AddOutput(2, "vTanWTMX", XS_FLOAT4, "vTanWTMX", false);
        AddOutput(3, "vTanWTMY", XS_FLOAT4, "vTanWTMY", false);
        AddOutput(4, "vTanWTMZ", XS_FLOAT4, "vTanWTMZ", false);
        AddOutput(5, "Alpha", XS_FLOAT, "vTexNormal.w", true);
        SetParam("register", XS_FLOAT, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        Register = zpx::SamplerRegister(*this);
        // The four inputs are checked before an interpolator is requested and before the source
        // variables are pasted into the rows below.
        if (!CheckInputs(4))
            return false;
        PixelGlobals.Add(zpx::SamplerDecl(Register, "sampler2D"));
        Coordinate = CoordinateInterpolator(graph, *this, "Uv");
        // The rows are outputs of this block, so it passes itself as the source, with three
        // components each.
        Frame[0] = graph.AllocInterpolator(this, "vTanWTMX", 3);
        Frame[1] = graph.AllocInterpolator(this, "vTanWTMY", 3);
        Frame[2] = graph.AllocInterpolator(this, "vTanWTMZ", 3);
        // The names are read now, so a source that sets its variable in its own Prepare has to be
        // prepared before this block.
        const char* N = GetSourceVariable("Normal");
        const char* T = GetSourceVariable("Tangent");
        const char* B = GetSourceVariable("Binormal");
        static const char* const kRows[3] = {"float3(%s.x,%s.x,%s.x)", "float3(%s.y,%s.y,%s.y)",
                                             "float3(%s.z,%s.z,%s.z)"};
        // Row i gathers component i of tangent, binormal and normal, in that order, because the
        // map's x runs along the tangent, y along the binormal and z along the normal. Row 0 is
        // float3(T.x,B.x,N.x); another order would swap the axes. snprintf cuts a row off after
        // 511 characters.
        for (uint32_t i = 0; i < 3; ++i)
        {
            char row[512];
            std::snprintf(row, sizeof row, kRows[i], T, B, N);
            Outputs[2 + i].Variable = row;
        }
        Outputs[0].Variable = Text("vN%s", Name.GetText());
        Outputs[1].Variable = Text("vNMap%s", Name.GetText());
        return true;
    }

    // Writes no text, since the rows reach the vertex program through ZPXSBlockPixel. Just the
    // three frame inputs are checked again.
    bool EmitVertexCode(ZPXShaderGraph&, char*&, uint32_t&) override { return CheckInputs(3); }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* m = Outputs[1].Variable.GetText();
        const char* n = Outputs[0].Variable.GetText();
        Append(text, length, "\tfloat4 vTexNormal = tex2D(smpTex%d,vPxlUv%d);\n", Register, Coordinate);
        // Spreads the stored range 0 to 1 over -1 to 1: the flat texel (0.5, 0.5, 1) becomes (0,
        // 0, 1).
        Append(text, length, "\tfloat4 %s = vTexNormal*2-1;\n", m);
        // w is overwritten with 1, so MapNormal carries no alpha. The stored alpha stays in
        // vTexNormal.w, which the Alpha output names.
        Append(text, length, "\t%s = float4(%s.x,%s.y,%s.z,1);\n", m, m, m, m);
        Append(text, length, "\tfloat3 %s;\n", n);
        // mul of two float3 values is a dot product, so each of these lines yields one component.
        // The flat map normal (0, 0, 1) picks the last entry of each row and returns the incoming
        // normal unchanged.
        Append(text, length, "\t%s.x = mul(%s.xyz,vPxlUv%d);\n", n, m, Frame[0]);
        Append(text, length, "\t%s.y = mul(%s.xyz,vPxlUv%d);\n", n, m, Frame[1]);
        Append(text, length, "\t%s.z = mul(%s.xyz,vPxlUv%d);\n", n, m, Frame[2]);
        return true;
    }

    int32_t Frame[3] = {-1, -1, -1};
    int32_t Coordinate = -1;
    int32_t Register = 0;

private:
    // The first of the first count inputs that is unconnected is reported.
    bool CheckInputs(uint32_t count) const
    {
        // The messages follow the order of the inputs, so count must not exceed four.
        static const char* const kMessages[4] = {"Normal to normal map not set", "tangent to normal map not set",
                                                 "binormal to normal map not set", "uv to normal map not set"};
        for (uint32_t i = 0; i < count; ++i)
            if (!Inputs[i].Source)
            {
                LogError("%s", kMessages[i]);
                return false;
            }
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockNormalMap, "NormalMap");

// ---------------------------------------------------------------------------

namespace {

// Planar2, PlanarUv and NeoPlanar: a texture projected from above, its
// coordinate computed in the vertex program from a world position.
class PlanarBlock : public ZPXSBlock
{
public:
    // colorVariable is used as it stands, not combined with the block's name. A derived class must
    // declare exactly this variable in EmitPixelCode, because Color and Alpha refer to it. The
    // global becomes vertex entry 0, the one SetConstants fills in PlanarUv and NeoPlanar.
    PlanarBlock(const char* uvName, const char* colorVariable, const char* global)
    {
        Inputs.SetSize(1);
        AddInput(0, "Position", XS_FLOAT4);
        Outputs.SetSize(3);
        AddOutput(0, uvName, XS_FLOAT2, uvName, false);
        AddOutput(1, "Color", XS_FLOAT4, colorVariable, true);
        AddOutput(2, "Alpha", XS_FLOAT, (std::string(colorVariable) + ".w").c_str(), true);
        SetParam("register", XS_FLOAT, 3.0f, 0.0f, 0.0f, 0.0f);
        VertexGlobals.Add(Decl(global, "float4"));
    }

    // uvFormat must hold exactly one %s, for the position variable. The finished expression
    // becomes the variable of output 0, and ZPXSBlockPixel assigns it to the interpolator in the
    // vertex program, so the projection needs no vertex code here.
    bool PreparePlanar(ZPXShaderGraph& graph, const char* uvFormat, const char* message)
    {
        Register = zpx::SamplerRegister(*this);
        PixelGlobals.RemoveAll();
        PixelGlobals.Add(zpx::SamplerDecl(Register, "sampler2D"));
        Coordinate = graph.AllocInterpolator(this, Outputs[0].Name.GetText(), 2);
        const char* position = GetSourceVariable("Position");
        if (!position)
        {
            LogError("%s", message);
            return false;
        }
        char uv[512];
        std::snprintf(uv, sizeof uv, uvFormat, position);
        Outputs[0].Variable = uv;
        return true;
    }

    // Starts at 3 to match the default the constructor gives the register parameter.
    int32_t Register = 3;
    int32_t Coordinate = -1;
};

} // namespace

class ZPXSBlockPlanar2 : public PlanarBlock
{
public:
    ZPXSBlockPlanar2() : PlanarBlock("Planar2Uv", "vPlanar2Color", "vLightMapPlanar") {}

    bool Prepare(ZPXShaderGraph& graph) override
    {
        // One texture width spans ten units: x 25 and z 5 give (2.5, 0.5). The height y plays no
        // part.
        return PreparePlanar(graph, "(%s.xz*0.1f)", "planar position not connected");
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        Append(text, length, "\tfloat4 vPlanar2Color = tex2D(smpTex%d,vPxlUv%d);\n", Register, Coordinate);
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockPlanar2, "Planar2Uv");

// The planar light map over the world extent it covers.
class ZPXSBlockPlanarUv : public PlanarBlock
{
public:
    ZPXSBlockPlanarUv() : PlanarBlock("PlanarUv", "vPlanarColor", "vLightMapPlanar")
    {
        // Relies on SetSize keeping the three outputs that the base constructor has filled.
        Outputs.SetSize(4);
        AddOutput(3, "r", XS_FLOAT, "vPlanarColor.r", true);
    }

    bool Prepare(ZPXShaderGraph& graph) override
    {
        // The divisor is the pair SetConstants uploads from extent[2] and extent[3]. With 200 and
        // 100, x 50 and z 25 give (0.25, 0.25), while x 300 is held at 1. The clamp acts per
        // vertex, before interpolation.
        return PreparePlanar(graph, "saturate(%s.xz/vLightMapPlanar.xy)", "planar position not connected");
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        // The single red value is spread over the four components, so Color, Alpha and r carry the
        // same number.
        Append(text, length, "\tfloat4 vPlanarColor = tex2D(smpTex%d,vPxlUv%d).x;\n", Register, Coordinate);
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        ZPUID map;
        float extent[4] = {};
        const bool valid = g_graphics && g_graphics->GetTerrainDataTexture(map, extent);
        zpx::SetVertexEntry(*this, 0, extent[2], extent[3], 0.0f, 0.0f);
        if (!g_graphics)
            return;
        // The light map when it is valid, else the service's default (white).
        if (GENERAL_TEXTURE* texture = valid ? zpx::TextureOf(map) : nullptr)
            zpx::BindTexture(texture, uint32_t(Register));
        else
            g_graphics->ApplyTerrainDataTexture(uint32_t(Register));
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockPlanarUv, "PlanarUv");

// A planar projection whose source nothing provides: no texture and a unit
// square at the origin, so the coordinate stays finite.
class ZPXSBlockNeoPlanar : public PlanarBlock
{
public:
    ZPXSBlockNeoPlanar() : PlanarBlock("NeoPlanarUv", "vNeoPlanarColor", "vNeoPlanarParam") {}

    bool Prepare(ZPXShaderGraph& graph) override
    {
        // xy is the origin and zw the size of the projected area. With the constants set below, x
        // 3 and z 4 give (3, 4).
        return PreparePlanar(graph, "(%s.xz - vNeoPlanarParam.xy)/vNeoPlanarParam.zw",
                             "Neoplanar position not connected");
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        Append(text, length, "\tfloat4 vNeoPlanarColor = tex2D(smpTex%d,vPxlUv%d);\n", Register, Coordinate);
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER*) override
    {
        zpx::BindTexture(nullptr, uint32_t(Register));
        // The last two values are divisors in the coordinate expression and must not be zero.
        zpx::SetVertexEntry(*this, 0, 0.0f, 0.0f, 1.0f, 1.0f);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockNeoPlanar, "NeoPlanar");
