// The skeleton blocks of a generated program: the mesh's vertex attributes,
// the transform with skinning, the three roots (position, vertex colour,
// pixel), a vertex constant, wind sway, texture-coordinate scrolling, and
// the Normal blend of two colours.

#include "graphics/zp_graphics.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "shaders/zp_xshader_manager.h"
#include "shaders/zpx_blocks_common.h"
#include "shaders/zpx_shaderlinker.h"

#include <cstdarg>
#include <cstdio>
#include <string>

using zpx::Append;
using zpx::Decl;
using zpx::Text;

namespace {

// Null while there is no graphics service, so the result has to be tested before use.
IDirect3DDevice9* Device()
{
    return g_graphics ? g_graphics->GetDevice() : nullptr;
}

// Sends one float4 register. A negative index counts as nothing to set and has to be caught before
// the cast to UINT, which would turn -1 into a huge register number. A missing device is passed
// over quietly as well, so callers need no check of their own.
void SetVertexVector(int32_t registerIndex, float x, float y, float z, float w)
{
    IDirect3DDevice9* device = Device();
    if (!device || registerIndex < 0)
        return;
    const float v[4] = {x, y, z, w};
    device->SetVertexShaderConstantF(UINT(registerIndex), v, 1);
}

// The colour expression of a source of any type, in the form the two colour
// roots write.
const char* VarOr(const char* variable)
{
    // Lets the variable of an unconnected input go through a %s format, where a null pointer would
    // be undefined behaviour.
    return variable ? variable : "";
}

} // namespace

// ---------------------------------------------------------------------------

class ZPXSBlockMesh : public ZPXSBlock
{
public:
    // Five float4 attributes sit at 0 to 4, then Uv0 to Uv7 at 5 to 12. Prepare depends on this
    // layout, both for the order of kInputs and for the offset 5. The output variables are the
    // vertex program's own input names, so the block needs no code to pass them on.
    ZPXSBlockMesh()
    {
        Outputs.SetSize(13);
        AddOutput(0, "Position", XS_FLOAT4, "vInPosition", false);
        AddOutput(1, "Normal", XS_FLOAT4, "vInNormal", false);
        AddOutput(2, "Tangent", XS_FLOAT4, "vInTangent", false);
        AddOutput(3, "Binormal", XS_FLOAT4, "vInBinormal", false);
        AddOutput(4, "Diffuse", XS_FLOAT4, "vInDiffuse", false);
        for (int32_t k = 0; k < 8; ++k)
            AddOutput(uint32_t(5 + k), Text("Uv%d", k).GetText(), XS_FLOAT2, Text("vUv%d", k).GetText(), false);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        // Starts from an empty list, so a second Prepare does not declare an attribute twice.
        VertexInputs.RemoveAll();
        static const char* const kInputs[5][2] = {{"vInPosition", "POSITION"},
                                                  {"vInNormal", "NORMAL"},
                                                  {"vInTangent", "TANGENT"},
                                                  {"vInBinormal", "BINORMAL"},
                                                  {"vInDiffuse", "COLOR0"}};
        // An attribute is declared when something is connected to it, so the program asks the
        // vertex stream for no more than the graph uses. The names must equal the variables given
        // in the constructor, because the consumers paste those.
        for (uint32_t i = 0; i < 5; ++i)
            if (Outputs[i].Connections.GetCount() > 0)
                VertexInputs.Add(Decl(kInputs[i][0], "float4", kInputs[i][1]));
        // Set k belongs to output 5 + k: Uv2 is output 7 and becomes float2 vUv2 with the semantic
        // TEXCOORD2.
        for (int32_t k = 0; k < TexCoordSets; ++k)
            if (Outputs[uint32_t(5 + k)].Connections.GetCount() > 0)
                VertexInputs.Add(Decl(Text("vUv%d", k).GetText(), "float2", Text("TEXCOORD%d", k).GetText()));
        return true;
    }

    // Upper limit on the sets Prepare looks at. It must not exceed 8, since 5 + k has to stay
    // below the thirteen outputs.
    int32_t TexCoordSets = 8;
};
ZPX_REGISTER_BLOCK(ZPXSBlockMesh, "Mesh");

// ---------------------------------------------------------------------------

class ZPXSBlockTransform : public ZPXSBlock
{
public:
    // PixelNormal and PixelNormalView are meant for readers in the pixel program: Prepare replaces
    // their variables with interpolator names. The other outputs name variables of the vertex
    // program.
    ZPXSBlockTransform()
    {
        Inputs.SetSize(4);
        AddInput(0, "Position", XS_FLOAT4);
        AddInput(1, "Normal", XS_FLOAT4);
        AddInput(2, "Tangent", XS_FLOAT4);
        AddInput(3, "Binormal", XS_FLOAT4);
        Outputs.SetSize(8);
        AddOutput(0, "ScreenPosition", XS_FLOAT4, "vScreenPosition", false);
        AddOutput(1, "Position", XS_FLOAT4, "vPosition", false);
        AddOutput(2, "Normal", XS_FLOAT3, "vNormal", false);
        AddOutput(3, "Tangent", XS_FLOAT3, "vTangent", false);
        AddOutput(4, "Binormal", XS_FLOAT3, "vBinormal", false);
        AddOutput(5, "PixelNormal", XS_FLOAT3, "vPixelNormal", false);
        AddOutput(6, "PixelNormalView", XS_FLOAT3, "vPixelNormalView", false);
        AddOutput(7, "NormalView", XS_FLOAT3, "vNormalView", false);
    }

    // Chooses one of three forms and declares its matrices: a bone palette with view-projection, a
    // world matrix with view-projection, or one combined matrix. EmitVertexCode and SetConstants
    // branch on the same BoneWeights and WorldNeeded, so a change to one of the three methods has
    // to be carried into the other two.
    bool Prepare(ZPXShaderGraph& graph) override
    {
        BoneWeights = graph.Wov;
        if (!IsInputConnected("Position"))
        {
            LogError("Position not linked in Tranform slot");
            return false;
        }
        PositionVariable = GetSourceVariable("Position");
        // World-space results cost a second matrix. When just the screen position or the
        // view-space normals are read, the combined matrix is enough.
        WorldNeeded = IsOutputUsed("Position") || IsOutputUsed("Normal") || IsOutputUsed("Tangent") ||
                      IsOutputUsed("Binormal") || IsOutputUsed("PixelNormal");
        // The output shares the name of its source because EmitVertexCode overwrites that variable
        // in place. A reader of Position placed after the transform therefore gets the world
        // position.
        FindOutput("Position")->Variable = PositionVariable;
        // The order of the entries added from here on matters: SetConstants takes entry 0 for the
        // palette, the world matrix or the combined matrix, and entry 1 for view-projection when
        // there is a palette or a world matrix.
        VertexGlobals.RemoveAll();
        if (BoneWeights != 0)
        {
            // A float4x3 takes three registers under HLSL's default column packing, so a palette
            // of 20 bones takes 60.
            XSDecl palette = Decl("mWorldArrayTranspose", "float4x3");
            palette.Suffix = Text("[%d]", graph.BoneCount);
            VertexGlobals.Add(palette);
            VertexGlobals.Add(Decl("mViewProjTranspose", "float4x4"));
            // The last weight is not read from the vertex but worked out in the shader, so there
            // is one weight fewer than there are bones. BoneWeights 4 declares float3 vInW and
            // int4 vInBone, and 2 declares float1 and int2. With 1 the weight is implied and vInW
            // is left out.
            if (BoneWeights != 1)
                VertexInputs.Add(Decl("vInW", Text("float%d", BoneWeights - 1).GetText(), "BLENDWEIGHT"));
            VertexInputs.Add(Decl("vInBone", Text("int%d", BoneWeights).GetText(), "BLENDINDICES"));
        }
        else if (WorldNeeded)
        {
            VertexGlobals.Add(Decl("mWorldTranspose", "float4x4"));
            VertexGlobals.Add(Decl("mViewProjTranspose", "float4x4"));
        }
        else
            VertexGlobals.Add(Decl("mWVPTranspose", "float4x4"));
        if (IsOutputUsed("PixelNormal"))
        {
            // The interpolator is requested for Normal, not PixelNormal, so ZPXSBlockPixel copies
            // the vertex variable of Normal into it. PixelNormal itself takes the name of the
            // interpolator, which the pixel program reads. That is why EmitVertexCode writes the
            // normal even when PixelNormal alone is connected.
            NormalIndex = graph.AllocInterpolator(this, "Normal", 3);
            FindOutput("PixelNormal")->Variable = Text("vPxlUv%d", NormalIndex);
        }
        if (IsOutputUsed("PixelNormalView"))
        {
            // Same arrangement as above: the interpolator is filled from NormalView and read
            // through PixelNormalView.
            NormalViewIndex = graph.AllocInterpolator(this, "NormalView", 3);
            FindOutput("PixelNormalView")->Variable = Text("vPxlUv%d", NormalViewIndex);
        }
        // Index of the world-view matrix in VertexGlobals, stored because it varies: 1 after the
        // combined matrix, 2 after either of the two-matrix forms. -1 tells SetConstants that
        // there is none to send.
        WorldViewAt = -1;
        if (IsOutputUsed("PixelNormalView") || IsOutputUsed("NormalView"))
        {
            WorldViewAt = int32_t(VertexGlobals.GetCount());
            VertexGlobals.Add(Decl("mWorldViewTranspose", "float4x4"));
        }
        return true;
    }

    bool EmitVertexCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* P = PositionVariable.GetText();
        const char* N = VarOr(GetSourceVariable("Normal"));
        const char* T = VarOr(GetSourceVariable("Tangent"));
        const char* B = VarOr(GetSourceVariable("Binormal"));
        const char* normal = GetOutputVariable("Normal");
        const char* tangent = GetOutputVariable("Tangent");
        const char* binormal = GetOutputVariable("Binormal");
        const bool normalUsed = IsOutputUsed("Normal") || IsOutputUsed("PixelNormal");
        const bool viewUsed = IsOutputUsed("NormalView") || IsOutputUsed("PixelNormalView");
        if (BoneWeights == 0)
        {
            if (WorldNeeded)
            {
                // The world position replaces the source variable, and the next line projects that
                // result, so the two lines cannot change places. Vectors stand on the left of mul,
                // which makes the order world first, then view-projection.
                Append(text, length, "\t%s = mul( %s, mWorldTranspose);\n", P, P);
                Append(text, length, "\tvScreenPosition = mul(%s, mViewProjTranspose);\n", P);
            }
            else
                Append(text, length, "\tvScreenPosition = mul(%s,mWVPTranspose);\n", P);
            // The float3x3 cast keeps rotation and scale and drops the translation, which must not
            // act on a direction. Prepare has declared mWorldTranspose here, because both uses
            // that set normalUsed also set WorldNeeded.
            if (normalUsed)
                Append(text, length, "\tfloat3 %s = mul(%s,(float3x3)mWorldTranspose);\n", normal,
                       IsInputConnected("Normal") ? N : "vNormal");
            if (IsOutputUsed("Tangent"))
                Append(text, length, "\tfloat3 %s = mul(%s,(float3x3)mWorldTranspose);\n", tangent, T);
            if (IsOutputUsed("Binormal"))
                Append(text, length, "\tfloat3 %s = mul(%s,(float3x3)mWorldTranspose);\n", binormal, B);
        }
        else if (BoneWeights == 1)
        {
            // One bone carries the full weight, so its index alone is needed. Multiplying by a
            // float4x3 leaves three components, and the next line restores w as 1 so that the
            // translation in view-projection takes effect.
            Append(text, length, "\tfloat3 vPos3 = mul( %s, mWorldArrayTranspose[vInBone[0]]);\n", P);
            Append(text, length, "\t%s = float4(vPos3,1);\n", P);
            Append(text, length, "\tvScreenPosition = mul(%s, mViewProjTranspose);\n", P);
            if (normalUsed)
                Append(text, length, "\tfloat3 %s = mul(%s,(float3x3)mWorldArrayTranspose[vInBone[0]]);\n", normal, N);
            if (IsOutputUsed("Tangent"))
                Append(text, length, "\tfloat3 %s = mul(%s,(float3x3)mWorldArrayTranspose[vInBone[0]]);\n", tangent,
                       T);
            if (IsOutputUsed("Binormal"))
                Append(text, length, "\tfloat3 %s = mul(%s,mWorldArrayTranspose[vInBone[0]]);\n", binormal, B);
        }
        else
        {
            // The first n - 1 bones use stored weights and the last one takes the remainder. With
            // n 4, bone 0 comes from the opening line, bones 1 and 2 from the loop and bone 3 from
            // fLastW. With n 2 the loop does not run.
            const int32_t n = BoneWeights;
            AppendShaderText("\tfloat3 vPos3 = mul(vInPosition, mWorldArrayTranspose[vInBone[0]])* vInW[0];\n", text,
                             length);
            for (int32_t i = 1; i <= n - 2; ++i)
                Append(text, length, "\tvPos3 += mul(vInPosition, mWorldArrayTranspose[vInBone[%d]])* vInW[%d];\n", i,
                       i);
            // Built piece by piece: n 4 gives float fLastW = 1 - vInW[0] - vInW[1] - vInW[2];,
            // where the final pass of the loop picks the format ending in a semicolon. Weights of
            // 0.5, 0.25 and 0.125 leave 0.125, so the four add up to 1.
            AppendShaderText("\tfloat fLastW = 1 -", text, length);
            for (int32_t i = 0; i <= n - 2; ++i)
                Append(text, length, i < n - 2 ? " vInW[%d] -" : " vInW[%d];\n", i);
            Append(text, length, "\tvPos3 += mul(vInPosition, mWorldArrayTranspose[vInBone[%d]])* fLastW;\n", n - 1);
            Append(text, length, "\t%s = float4(vPos3,1);\n", P);
            Append(text, length, "\tvScreenPosition = mul(%s, mViewProjTranspose);\n", P);
            // The directions are blended after the position because their text reads fLastW, which
            // is declared above.
            if (normalUsed)
                SkinnedDirection(text, length, normal, N, "vInNormal", n);
            if (IsOutputUsed("Tangent"))
                SkinnedDirection(text, length, tangent, T, "vInTangent", n);
            if (IsOutputUsed("Binormal"))
                Append(text, length, "\tfloat3 %s = cross(%s,%s);\n", binormal, normal, tangent);
        }
        // Reads mWorldViewTranspose, which Prepare declares under the same condition that viewUsed
        // tests.
        if (viewUsed)
            Append(text, length, "\tfloat3 %s = mul(%s,(float3x3)mWorldViewTranspose);\n",
                   GetOutputVariable("NormalView"), N);
        return true;
    }

    // Writes to the registers held by the VertexGlobals entries, so these entries and their
    // register numbers have to be settled before the call. Without a manager or a graphics service
    // the constants are left as they were.
    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        if (!manager || !g_graphics)
            return;
        const Matrix4 world = *manager->GetWorldMatrix();
        const Matrix4 view = XShaderViewMatrix();
        const Matrix4& projection = g_graphics->GetProjectionMatrix();
        // World comes before view because the shader multiplies the vector from the left.
        if ((IsOutputUsed("PixelNormalView") || IsOutputUsed("NormalView")) && WorldViewAt >= 0)
            SetVertexMatrixTransposed(VertexGlobals[uint32_t(WorldViewAt)].Register, MatrixMultiply(world, view), 4);
        // Guards the access to entry 0 for a block whose Prepare stopped before it declared a
        // matrix.
        if (VertexGlobals.GetCount() == 0)
            return;
        const int32_t first = VertexGlobals[0].Register;
        if (BoneWeights != 0 || WorldNeeded)
        {
            const ZPXShaderParams& params = *manager->GetParams();
            const CDynamicArray<Matrix4>& bones = *manager->GetBoneMatrices();
            // Bone matrices are used when the parameters ask for skinning with at least one
            // weight. Otherwise the world matrix goes to the same entry 0.
            if (params.Skinned && params.Wov != 0)
            {
                if (params.Wov == 1 && bones.GetCount() == 1)
                    SetVertexMatrixTransposed(first, world, 4);
                else if (IDirect3DDevice9* device = Device(); device && first >= 0)
                    for (uint32_t i = 0; i < bones.GetCount(); ++i)
                        device->SetVertexShaderConstantF(UINT(first + 3 * int32_t(i)), bones[i].m, 3);
            }
            else
                SetVertexMatrixTransposed(first, world, 4);
            // Entry 1 is view-projection in this branch. In the combined form entry 1 can be the
            // world-view matrix instead, so this upload must stay inside the branch.
            if (VertexGlobals.GetCount() > 1)
                SetVertexMatrixTransposed(VertexGlobals[1].Register, MatrixMultiply(view, projection), 4);
        }
        else
            SetVertexMatrixTransposed(first, MatrixMultiply(MatrixMultiply(world, view), projection), 4);
    }

    CString PositionVariable;
    bool WorldNeeded = false;
    // 0 selects the unskinned text, 1 a single bone per vertex, and larger values a weighted blend
    // of that many bones.
    int32_t BoneWeights = 0;
    int32_t NormalIndex = -1;
    int32_t NormalViewIndex = -1;
    int32_t WorldViewAt = -1;

private:
    // Blends a direction with the same weights as the position, using the 3x3 part of each bone so
    // that translation drops out. The first line declares out, so one call per variable is the
    // limit, and the last line needs fLastW to be in scope.
    static void SkinnedDirection(char*& text, uint32_t& length, const char* out, const char* first,
                                 const char* input, int32_t n)
    {
        Append(text, length, "\tfloat3 %s = mul(%s,(float3x3)mWorldArrayTranspose[vInBone[0]])* vInW[0];\n", out,
               first);
        for (int32_t i = 1; i <= n - 2; ++i)
            Append(text, length, "\t%s += mul(%s, (float3x3)mWorldArrayTranspose[vInBone[%d]])* vInW[%d];\n", out,
                   input, i, i);
        Append(text, length, "\t%s += mul(%s, (float3x3)mWorldArrayTranspose[vInBone[%d]])* fLastW;\n", out, input,
               n - 1);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockTransform, "Transform");

// ---------------------------------------------------------------------------

class ZPXSBlockPosition : public ZPXSBlock
{
public:
    // The class declares the POSITION output and writes no text for it: Transform assigns
    // vScreenPosition under this fixed name, so the two spellings have to stay equal.
    ZPXSBlockPosition()
    {
        Inputs.SetSize(1);
        AddInput(0, "Position", XS_FLOAT4);
        VertexOutputs.Add(Decl("vScreenPosition", "float4", "POSITION"));
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockPosition, "Position");

// ---------------------------------------------------------------------------

class ZPXSBlockVertexColor : public ZPXSBlock
{
public:
    // Input and output are both called Color but belong to different stages. The input feeds the
    // vertex program, while the outputs name the interpolated vVertexColor and its w.
    ZPXSBlockVertexColor()
    {
        Inputs.SetSize(1);
        AddInput(0, "Color", XS_FLOAT4);
        Outputs.SetSize(2);
        AddOutput(0, "Color", XS_FLOAT4, "vVertexColor", true);
        AddOutput(1, "Alpha", XS_FLOAT, "vVertexColor.w", true);
        VertexOutputs.Add(Decl("vVertexColor", "float4", "COLOR"));
    }

    bool EmitVertexCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        if (!IsInputConnected("Color"))
        {
            LogError("Vertex Color Not Set");
            return false;
        }
        const char* v = GetSourceVariable("Color");
        // Narrow types are widened to a float4 with alpha 1: a scalar 0.5 becomes (0.5, 0.5, 0.5,
        // 1) and a float2 gets 0 for blue. A float4 source brings its own alpha.
        switch (GetSourceType("Color"))
        {
        case XS_FLOAT: Append(text, length, "\tvVertexColor = float4(%s,%s,%s,1);\n", v, v, v); break;
        case XS_FLOAT2: Append(text, length, "\tvVertexColor = float4(%s,0,1);\n", v); break;
        case XS_FLOAT3: Append(text, length, "\tvVertexColor = float4(%s,1);\n", v); break;
        case XS_FLOAT4: Append(text, length, "\tvVertexColor = %s;\n", v); break;
        default: break;
        }
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockVertexColor, "VertexColor");

// ---------------------------------------------------------------------------

class ZPXSBlockPixel : public ZPXSBlock
{
public:
    ZPXSBlockPixel()
    {
        Inputs.SetSize(1);
        AddInput(0, "Color", XS_FLOAT4);
    }

    // Takes the interpolator list as it stands at this moment, so it has to run after the blocks
    // that request interpolators. One added later would be sampled without being declared here.
    bool Prepare(ZPXShaderGraph& graph) override
    {
        VertexOutputs.RemoveAll();
        static const char* const kTypes[5] = {nullptr, "float1", "float2", "float3", "float4"};
        for (uint32_t i = 0; i < graph.Interpolators.GetCount(); ++i)
        {
            int32_t components = graph.Interpolators[i].Components;
            // Keeps the lookup within the table, whose entry 0 is null and whose last is 4. The
            // name and the TEXCOORD number both come from i, so a skipped record leaves a gap and
            // does not shift the ones behind it: record 2 stays vPxlUv2 in TEXCOORD2.
            if (components >= 1 && components <= 4)
                VertexOutputs.Add(Decl(Text("vPxlUv%d", int32_t(i)).GetText(), kTypes[components],
                                       Text("TEXCOORD%d", int32_t(i)).GetText()));
        }
        if (!IsInputConnected("Color"))
        {
            LogError("Final color slot not set");
            return false;
        }
        // Kept for EmitPixelCode. The source's variable must have its final name by now, so a
        // source that sets it in its own Prepare has to come first.
        FinalColor = GetSourceVariable("Color");
        return true;
    }

    // Fills the interpolators from the outputs they were requested for. The text must follow that
    // of the blocks whose variables it copies, such as the vNormal that Transform declares. For
    // planar blocks the copied variable is a whole expression, so the projection is worked out in
    // this assignment.
    bool EmitVertexCode(ZPXShaderGraph& graph, char*& text, uint32_t& length) override
    {
        for (uint32_t i = 0; i < graph.Interpolators.GetCount(); ++i)
        {
            const XSInterpolator& record = graph.Interpolators[i];
            // A record without a key was requested for an input with no source, so there is no
            // variable to copy.
            if (!record.Key)
                continue;
            Append(text, length, "\t%s = %s;\n", Text("vPxlUv%d", int32_t(i)).GetText(),
                   VarOr(record.Key->GetOutputVariable(record.OutputName.GetText())));
        }
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        if (!IsInputConnected("Color"))
        {
            LogError("Final Color not set");
            return true;
        }
        const char* v = FinalColor.GetText();
        // Widens the colour by the same rules as ZPXSBlockVertexColor. vFinalColor is assigned
        // here but not declared, so the surrounding program text has to provide it.
        switch (GetSourceType("Color"))
        {
        case XS_FLOAT:
            Append(text, length, "%s%s%s%s%s%s%s", "\tvFinalColor = float4(", v, ", ", v, ", ", v, ", 1.0f);\n");
            break;
        case XS_FLOAT2: Append(text, length, "\tvFinalColor = float4(%s,0,1);\n", v); break;
        case XS_FLOAT3: Append(text, length, "\tvFinalColor = float4(%s,1);\n", v); break;
        case XS_FLOAT4: Append(text, length, "\tvFinalColor = %s;\n", v); break;
        default: break;
        }
        return true;
    }

    CString FinalColor;
};
ZPX_REGISTER_BLOCK(ZPXSBlockPixel, "Pixel");

// ---------------------------------------------------------------------------

class ZPXSBlockConst : public ZPXSBlock
{
public:
    ZPXSBlockConst()
    {
        Outputs.SetSize(1);
        AddOutput(0, "Value", XS_FLOAT4, "vConstValue", false);
        SetParam("value", XS_FLOAT4, 0.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        // The variable takes the block's name, so a block named Wind offers vWind. Constants in
        // the same program need different names to stay apart.
        CString variable("v");
        variable += Name;
        Outputs[0].Variable = variable;
        VertexGlobals.Add(Decl(variable.GetText(), "float4"));
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        if (!manager || VertexGlobals.GetCount() == 0)
            return;
        // The parameter is looked up on each call, so a changed value takes effect without
        // building the program again. If it is absent, the register keeps its previous content.
        int32_t at = FindParam("value");
        if (at < 0)
            return;
        const XSParam& value = Params[uint32_t(at)];
        SetVertexVector(VertexGlobals[0].Register, value.X, value.Y, value.Z, value.W);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockConst, "ConstValue");

// ---------------------------------------------------------------------------

class ZPXSBlockTreeAnim : public ZPXSBlock
{
public:
    // vTime is declared in the constructor, so entry 0 exists from the start and SetConstants can
    // use it without checking the count.
    ZPXSBlockTreeAnim()
    {
        Inputs.SetSize(2);
        AddInput(0, "AnimParam", XS_FLOAT4);
        AddInput(1, "Position", XS_FLOAT4);
        Outputs.SetSize(1);
        AddOutput(0, "Position", XS_FLOAT4, "vAnimPos", true);
        VertexGlobals.Add(Decl("vTime", "float4"));
    }

    bool EmitVertexCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        if (!IsInputConnected("AnimParam") || !IsInputConnected("Position"))
            return false;
        const char* P = GetSourceVariable("Position");
        // Sways x by up to 0.2 and z by up to 0.1, leaving y and w alone. The vertex's own x and z
        // shift the phase, so neighbouring vertices do not move in step. At time 0 a vertex at the
        // origin is moved by sin(0) * 0.2 = 0 in x and cos(0) * 0.1 = 0.1 in z.
        Append(text, length,
               "\tfloat4 vAnimPos = %s + float4(sin(vTime.x+%s.x)*0.2f,0,cos(vTime.x+%s.z)*0.1f,0);\n", P, P, P);
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        // The time goes into x, the one component the sway expression reads.
        if (manager)
            SetVertexVector(VertexGlobals[0].Register, manager->BlockTime, 0.0f, 0.0f, 0.0f);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockTreeAnim, "TreeAnim");

// ---------------------------------------------------------------------------

class ZPXSBlockUvScroll : public ZPXSBlock
{
public:
    ZPXSBlockUvScroll()
    {
        // InUv and OutUv of the same number share index k, and the other methods use that one
        // index for both.
        Inputs.SetSize(4);
        Outputs.SetSize(4);
        for (int32_t k = 0; k < 4; ++k)
        {
            AddInput(uint32_t(k), Text("InUv%d", k).GetText(), XS_FLOAT2);
            AddOutput(uint32_t(k), Text("OutUv%d", k).GetText(), XS_FLOAT2, Text("vOutUv%d", k).GetText(), false);
        }
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        static const char* const kNames[2] = {"vUvScrollParamUv0Uv1", "vUvScrollParamUv2Uv3"};
        // Two coordinates share one float4, so there are two entries. An unused entry is still
        // added, without a name, to hold its place: if OutUv2 alone is in use, entry 0 is nameless
        // and vUvScrollParamUv2Uv3 stays at index 1, where SetConstants looks for it.
        for (int32_t entry = 0; entry < 2; ++entry)
        {
            bool used = false;
            // Entry 0 covers sets 0 and 1, entry 1 covers sets 2 and 3. A set counts when its
            // output is connected and its input has a source.
            for (int32_t k = 2 * entry; k < 2 * entry + 2; ++k)
                used = used || (Outputs[uint32_t(k)].Connections.GetCount() > 0 && Inputs[uint32_t(k)].Source);
            VertexGlobals.Add(used ? Decl(kNames[entry], "float4") : XSDecl());
        }
        return true;
    }

    bool EmitVertexCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        // Even sets take xy and odd sets zw, matching the packing in SetConstants. A coordinate of
        // (0.5, 0.5) with a scroll of (0.1, 0) becomes (0.6, 0.5).
        static const char* const kLines[4] = {"\tfloat2 vOutUv0 = %s + vUvScrollParamUv0Uv1.xy;\n",
                                              "\tfloat2 vOutUv1 = %s + vUvScrollParamUv0Uv1.zw;\n",
                                              "\tfloat2 vOutUv2 = %s + vUvScrollParamUv2Uv3.xy;\n",
                                              "\tfloat2 vOutUv3 = %s + vUvScrollParamUv2Uv3.zw;\n"};
        for (int32_t k = 0; k < 4; ++k)
        {
            if (Outputs[uint32_t(k)].Connections.GetCount() == 0)
                continue;
            const char* source = GetSourceVariable(Inputs[uint32_t(k)].Name.GetText());
            // A missing source is logged and costs that one line; the remaining sets are still
            // written.
            if (!source)
            {
                LogError("not set in scroll uv%d", k);
                continue;
            }
            Append(text, length, kLines[k], source);
        }
        return true;
    }

    void SetConstants(ZP_XSHADER_MANAGER* manager) override
    {
        if (!manager)
            return;
        const ZPXShaderParams& p = *manager->GetParams();
        // Only the entries Prepare declared: a block never prepared has none.
        if (VertexGlobals.GetCount() > 0 && !VertexGlobals[0].Name.IsEmpty())
            SetVertexVector(VertexGlobals[0].Register, p.ScrollU[0], p.ScrollV[0], p.ScrollU[1], p.ScrollV[1]);
        // Offsets are packed as U and V pairs: set 2 goes to x and y, set 3 to z and w.
        if (VertexGlobals.GetCount() > 1 && !VertexGlobals[1].Name.IsEmpty())
            SetVertexVector(VertexGlobals[1].Register, p.ScrollU[2], p.ScrollV[2], p.ScrollU[3], p.ScrollV[3]);
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockUvScroll, "UvScroll");

// ---------------------------------------------------------------------------

class ZPXSBlockNormal : public ZPXSBlock
{
public:
    ZPXSBlockNormal()
    {
        Inputs.SetSize(3);
        AddInput(0, "LowLayer", XS_FLOAT4);
        AddInput(1, "UpLayer", XS_FLOAT4);
        AddInput(2, "Opacity", XS_FLOAT4);
        Outputs.SetSize(1);
        AddOutput(0, "Result", XS_FLOAT4, "vColor", true);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        // The name grows from the sources and the inputs they feed, so blends of different sources
        // get different variables. Sources named Base, Snow and Mask give
        // vNormalBaseLowLayerSnowUpLayerMaskOpacity; an unconnected input adds nothing.
        ResultName = "vNormal";
        for (const XSInput& input : Inputs)
            if (input.Source)
            {
                ResultName += input.Source->Name;
                ResultName += input.Name;
            }
        Outputs[0].Variable = ResultName;
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* L = GetSourceVariable("LowLayer");
        const char* U = GetSourceVariable("UpLayer");
        const char* O = GetSourceVariable("Opacity");
        // The blend needs its three operands, so it gives up before writing text if one has no
        // variable.
        if (!L || !U || !O)
            return false;
        // A linear blend per component: opacity 0 gives the low layer and 1 the up layer. With
        // opacity 0.25, low 0.2 and up 1.0 the result is 0.75 * 0.2 + 0.25 * 1.0 = 0.4.
        std::string line = std::string("\tfloat4 ") + ResultName.GetText() + " = (1.0f - " + O + ") * " + L + " + " +
                           O + " * " + U + ";\n";
        AppendShaderText(line.c_str(), text, length);
        return true;
    }

    CString ResultName;
};
ZPX_REGISTER_BLOCK(ZPXSBlockNormal, "Normal");
