// Colour arithmetic blocks: sums, blends, products, dot products, inversion,
// alpha replacement, channel splits, scaled copies and constant colours. They
// declare no uniforms and set no constants. Add, Blend, Multiple and Dot
// write their statement in the vertex program unless one of their sources is
// computed in the pixel program.

#include "kernel/zp_log.h"
#include "shaders/zpx_blocks_common.h"
#include "shaders/zpx_shaderlinker.h"

using zpx::Append;
using zpx::Text;
using zpx::TypeName;

namespace {

// The blocks turn graph connections and parameters into HLSL text. Prepare picks the result names,
// from the block's own name or from those of its sources, and stores them in Outputs; the emit
// methods then append statements under the same names, so Prepare has to run first. Operands
// arrive as text from GetSourceVariable, and the code treats null as an input with nothing to
// read. StagedBlock and the two classes derived from it share the naming and the choice of program
// among four blocks, while the remaining blocks write pixel code alone.
const char* const kArgs[8] = {"Arg0", "Arg1", "Arg2", "Arg3", "Arg4", "Arg5", "Arg6", "Arg7"};

// A block whose single statement goes to the vertex or the pixel program by
// its own stage flag.
class StagedBlock : public ZPXSBlock
{
public:
    bool EmitVertexCode(ZPXShaderGraph& graph, char*& text, uint32_t& length) override
    {
        // The two emit methods test the same flag in opposite directions, so the statement lands
        // in exactly one program; the other call succeeds without writing.
        return PixelStage ? true : EmitStatement(graph, text, length);
    }
    bool EmitPixelCode(ZPXShaderGraph& graph, char*& text, uint32_t& length) override
    {
        return PixelStage ? EmitStatement(graph, text, length) : true;
    }

    // Prepare of the derived classes sets this. It must not change between the two emit calls, or
    // the statement would be written twice or not at all.
    bool PixelStage = false;

protected:
    // Writes the whole statement. It is not told which program it is writing to, so its text has
    // to be valid in both.
    virtual bool EmitStatement(ZPXShaderGraph& graph, char*& text, uint32_t& length) = 0;
};

// Add and Blend: two arguments and a factor.
class TwoArgumentBlock : public StagedBlock
{
public:
    TwoArgumentBlock()
    {
        Inputs.SetSize(3);
        AddInput(0, "Arg0", XS_FLOAT4);
        AddInput(1, "Arg1", XS_FLOAT4);
        AddInput(2, "Factor", XS_FLOAT);
        Outputs.SetSize(1);
        AddOutput(0, "Result", XS_FLOAT4, "vResult", false);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        // Appends the names of the blocks feeding Arg0 and Arg1 to the prefix: with sources named
        // A and B, Add gets "vAddAB".
        ResultName = zpx::SourceNames(*this, Prefix(), kArgs, 2);
        // The vertex program runs before the pixel program and cannot read its values, so one
        // pixel-stage argument is enough to move the statement.
        PixelStage = zpx::AnySourcePixelStage(*this, kArgs, 2);
        // Replaces the placeholder "vResult" from the constructor, so that the output carries the
        // name EmitStatement declares.
        Outputs[0].Variable = ResultName;
        return true;
    }

    CString ResultName;

protected:
    virtual const char* Prefix() const = 0;
};

// Multiple and Dot: up to eight arguments and a scale "x".
class ManyArgumentBlock : public StagedBlock
{
public:
    // Works out the operand count, the name and the stage together, since EmitStatement relies on
    // all three matching the same set of connections.
    bool Prepare(ZPXShaderGraph&) override
    {
        // Starting from zero keeps a repeated Prepare from adding to the earlier count.
        Count = 0;
        for (uint32_t i = 0; i < Inputs.GetCount(); ++i)
            if (Inputs[i].Source)
                ++Count;
        // The input count also serves as the number of kArgs entries to read, so a derived class
        // may have eight inputs at most, named as in kArgs.
        ResultName = zpx::SourceNames(*this, Prefix(), kArgs, Inputs.GetCount());
        PixelStage = zpx::AnySourcePixelStage(*this, kArgs, Inputs.GetCount());
        Outputs[0].Variable = ResultName;
        return true;
    }

    // Number of connected inputs, not of declared ones. EmitStatement uses it to recognise the
    // last operand; if connections changed after Prepare, the statement would be closed at the
    // wrong place.
    int32_t Count = 0;
    CString ResultName;

protected:
    virtual const char* Prefix() const = 0;
};

} // namespace

// ---------------------------------------------------------------------------

class ZPXSBlockAdd : public TwoArgumentBlock
{
protected:
    const char* Prefix() const override { return "vAdd"; }
    bool EmitStatement(ZPXShaderGraph& graph, char*& text, uint32_t& length) override
    {
        // Both operands are checked before anything is appended, so a failed block leaves no
        // half-written statement in the program.
        const char* a0 = GetSourceVariable("Arg0");
        const char* a1 = GetSourceVariable("Arg1");
        if (!a0)
        {
            LogError("%s : missed Arg0 in Add", graph.FileName.GetText());
            return false;
        }
        if (!a1)
        {
            LogError("%s : missed Arg1 in Add", graph.FileName.GetText());
            return false;
        }
        const char* type = TypeName(Outputs[0].Type);
        // The factor scales Arg1 alone. With Arg0 = 0.2, Arg1 = 0.6 and a factor of 0.5 the shader
        // computes 0.5; without a factor it computes the plain sum 0.8.
        if (const char* factor = GetSourceVariable("Factor"))
            Append(text, length, "\t%s %s = %s + %s*%s;", type, ResultName.GetText(), a0, a1, factor);
        else
            Append(text, length, "\t%s %s = %s + %s;", type, ResultName.GetText(), a0, a1);
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockAdd, "Add");

// ---------------------------------------------------------------------------

// Both programs get the same weighted sum, closed by a line end.
class ZPXSBlockBlend : public TwoArgumentBlock
{
protected:
    const char* Prefix() const override { return "vBlend"; }
    bool EmitStatement(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* a0 = GetSourceVariable("Arg0");
        const char* a1 = GetSourceVariable("Arg1");
        const char* factor = GetSourceVariable("Factor");
        // Unlike in Add, the factor is required here, because it appears in both weights. A
        // missing input is not logged.
        if (!a0 || !a1 || !factor)
            return false;
        // The weights add up to one: a factor of 0 gives Arg0, 1 gives Arg1, and 0.25 takes three
        // quarters of Arg0 and one quarter of Arg1. The factor is not clamped, so values outside 0
        // to 1 extrapolate.
        Append(text, length, "\t%s %s = %s*(1-%s) + %s*%s;\n", TypeName(Outputs[0].Type), ResultName.GetText(), a0,
               factor, a1, factor);
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockBlend, "Blend");

// ---------------------------------------------------------------------------

class ZPXSBlockMultiple : public ManyArgumentBlock
{
public:
    ZPXSBlockMultiple()
    {
        Inputs.SetSize(8);
        for (uint32_t i = 0; i < 8; ++i)
            AddInput(i, kArgs[i], XS_FLOAT4);
        Outputs.SetSize(1);
        AddOutput(0, "Result", XS_FLOAT4, "vResult", false);
        // The scale defaults to 1, a value for which EmitStatement leaves the factor out of the
        // text.
        SetParam("x", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
    }

protected:
    const char* Prefix() const override { return "vMul"; }
    bool EmitStatement(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        // Arg0 supplies the type of the declared variable, so the product is not written without
        // it, even if other arguments are connected.
        if (!IsInputConnected("Arg0"))
            return false;
        // Opens the statement; the loop below adds the operands and the closing semicolon.
        Append(text, length, "\t%s %s = ", TypeName(GetSourceType("Arg0")), ResultName.GetText());
        const float x = zpx::ParamValue(*this, "x", 1.0f);
        int32_t position = 0;
        for (const XSInput& input : Inputs)
        {
            // Gaps between connected inputs are allowed. With Arg0 and Arg3 connected, Count is 2
            // and position reaches 2 at Arg3, which then closes the statement.
            if (!input.Source)
                continue;
            const char* v = GetSourceVariable(input.Name.GetText());
            // The last connected operand takes the scale and the semicolon, the earlier ones a
            // multiplication sign. Operands a, b, c with x = 2 give "a * b * c*2.000000;".
            if (++position == Count)
            {
                if (x == 1.0f)
                    Append(text, length, "%s;\n", v);
                else
                    Append(text, length, "%s*%f;\n", v, double(x));
            }
            else
                Append(text, length, "%s * ", v);
        }
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockMultiple, "Multiple");

// ---------------------------------------------------------------------------

// A dot product of its two arguments; with fewer than two connected it
// writes nothing, the statement would not compile.
class ZPXSBlockDot : public ManyArgumentBlock
{
public:
    ZPXSBlockDot()
    {
        Inputs.SetSize(2);
        AddInput(0, "Arg0", XS_FLOAT4);
        AddInput(1, "Arg1", XS_FLOAT4);
        Outputs.SetSize(1);
        AddOutput(0, "Result", XS_FLOAT, "fResult", false);
        SetParam("x", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
    }

protected:
    const char* Prefix() const override { return "fDot"; }
    bool EmitStatement(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        // Both operands are needed for a complete call: the first connected input opens "dot(" and
        // the second closes it.
        if (!IsInputConnected("Arg0") || Count < 2)
            return false;
        Append(text, length, "\t%s %s = ", TypeName(GetSourceType("Arg0")), ResultName.GetText());
        const float x = zpx::ParamValue(*this, "x", 1.0f);
        int32_t position = 0;
        for (const XSInput& input : Inputs)
        {
            if (!input.Source)
                continue;
            const char* v = GetSourceVariable(input.Name.GetText());
            // With operands a and b and x = 0.5 the first pass writes "dot(a," and the second
            // "b)*0.500000;". The scale stands outside the call, so it multiplies the finished
            // product.
            if (++position < Count)
                Append(text, length, "dot(%s,", v);
            else if (x == 1.0f)
                Append(text, length, "%s);\n", v);
            else
                Append(text, length, "%s)*%f;\n", v, double(x));
        }
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockDot, "Dot");

// ---------------------------------------------------------------------------

class ZPXSBlockMultipleMask : public ZPXSBlock
{
public:
    ZPXSBlockMultipleMask()
    {
        Inputs.SetSize(3);
        AddInput(0, "Arg0", XS_FLOAT4);
        AddInput(1, "Arg1", XS_FLOAT4);
        AddInput(2, "Mask", XS_FLOAT);
        Outputs.SetSize(1);
        AddOutput(0, "Result", XS_FLOAT4, "vResult", false);
        SetParam("x", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        // The count of 2 limits the name to the sources of Arg0 and Arg1; the mask's source does
        // not appear in it.
        ResultName = zpx::SourceNames(*this, "vMul", kArgs, 2);
        Outputs[0].Variable = ResultName;
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* a0 = GetSourceVariable("Arg0");
        const char* a1 = GetSourceVariable("Arg1");
        const char* mask = GetSourceVariable("Mask");
        if (!a0 || !a1 || !mask)
            return false;
        Append(text, length, "\t%s %s = ", TypeName(GetSourceType("Arg0")), ResultName.GetText());
        // The mask is added to Arg1 before the clamp, so it raises the weight of Arg0 rather than
        // multiplying it. Arg0 = 0.8, Arg1 = 0.3 and a mask of 0.5 give 0.64 at x = 1. The scale
        // follows the clamp, so x above 1 can lift the result past Arg0.
        Append(text, length, "%s * saturate(%s + %s)*%f;\n", a0, a1, mask,
               double(zpx::ParamValue(*this, "x", 1.0f)));
        return true;
    }

    CString ResultName;
};
ZPX_REGISTER_BLOCK(ZPXSBlockMultipleMask, "MultipleMask");

// ---------------------------------------------------------------------------

class ZPXSBlockInvert : public ZPXSBlock
{
public:
    ZPXSBlockInvert()
    {
        Inputs.SetSize(1);
        AddInput(0, "Arg0", XS_FLOAT4);
        Outputs.SetSize(1);
        AddOutput(0, "Invert", XS_FLOAT4, "vInvert", false);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        if (!IsInputConnected("Arg0"))
            return false;
        // Takes the block's own name, not its source's, so two inversions of one source stay apart
        // as long as their block names differ.
        Outputs[0].Variable = Text("vInvert%s", Name.GetText());
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* a0 = GetSourceVariable("Arg0");
        if (!a0)
            return false;
        // The output type is settled during emission, not in Prepare. In a chain of inversions the
        // upstream block therefore has to emit first, or this one would read the type its
        // constructor set.
        Outputs[0].Type = GetSourceType("Arg0");
        // The scalar 1 spreads over the components, so alpha is inverted too: (0.2, 0.5, 1, 1)
        // becomes (0.8, 0.5, 0, 0).
        Append(text, length, "\t%s %s = (1-%s);\n", TypeName(Outputs[0].Type), Outputs[0].Variable.GetText(), a0);
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockInvert, "Invert");

// ---------------------------------------------------------------------------

// A colour with its alpha replaced; written inline where it has one reader.
class ZPXSBlockSetAlpha : public ZPXSBlock
{
public:
    ZPXSBlockSetAlpha()
    {
        Inputs.SetSize(2);
        AddInput(0, "Color", XS_FLOAT4);
        AddInput(1, "Alpha", XS_FLOAT);
        Outputs.SetSize(1);
        AddOutput(0, "Color", XS_FLOAT4, "vColor", true);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        // The source's variable name is already read here, so the source block must have been
        // prepared before this one.
        const char* color = GetSourceVariable("Color");
        if (!color)
        {
            LogError("color not set to \"SetAlpha\"");
            return false;
        }
        const char* alpha = GetSourceVariable("Alpha");
        // An unconnected alpha makes the colour opaque.
        AlphaText = alpha ? alpha : "1.0f";
        // With one reader the output's "variable" is the whole expression, which the reader pastes
        // into its own statement. With several readers, or none, a real variable is named, so the
        // expression is written once.
        if (Outputs[0].Connections.GetCount() == 1)
        {
            // A colour "vCIa" without alpha yields "float4(vCIa.xyz,(float)1.0f)". The cast
            // reduces a vector alpha to its first component.
            Outputs[0].Variable = CString("float4(") + color + ".xyz,(float)" + AlphaText + ")";
            return true;
        }
        // The name joins this block's name with those of its colour source and, if connected, its
        // alpha source.
        CString variable("v");
        variable += Name;
        variable += FindInput("Color")->Source->Name;
        if (const XSInput* input = FindInput("Alpha"); input->Source)
            variable += input->Source->Name;
        Outputs[0].Variable = variable;
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* color = GetSourceVariable("Color");
        // This must test the same condition as Prepare: with one connection Variable holds an
        // expression, and declaring it as a name would not compile.
        if (Outputs[0].Connections.GetCount() == 1 || !color)
            return true;
        Append(text, length, "\tfloat4 %s = float4(%s.xyz, (float)%s);\n", Outputs[0].Variable.GetText(), color,
               AlphaText.GetText());
        return true;
    }

    // The alpha expression chosen in Prepare, kept so that the declaration uses the same default.
    CString AlphaText;
};
ZPX_REGISTER_BLOCK(ZPXSBlockSetAlpha, "SetAlpha");

// ---------------------------------------------------------------------------

class ZPXSBlockColor : public ZPXSBlock
{
public:
    ZPXSBlockColor()
    {
        Inputs.SetSize(1);
        AddInput(0, "Color", XS_FLOAT4);
        Outputs.SetSize(6);
        AddOutput(0, "Color", XS_FLOAT4, "vColorInv", false);
        AddOutput(1, "r", XS_FLOAT, "vColorInv.x", false);
        AddOutput(2, "g", XS_FLOAT, "vColorInv.y", false);
        AddOutput(3, "b", XS_FLOAT, "vColorInv.z", false);
        AddOutput(4, "a", XS_FLOAT, "vColorInv.w", false);
        AddOutput(5, "b_plus_one", XS_FLOAT, "vColorInv.z", false);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        if (!IsInputConnected("Color"))
            return false;
        // The copy keeps the width of its source, while the channel outputs stay single floats.
        Outputs[0].Type = GetSourceType("Color");
        // Entry i belongs to output i, so this order must follow the constructor. The last entry
        // is an expression, not a swizzle; its parentheses keep a reader's multiplication applied
        // to the whole sum.
        static const char* const kFormats[6] = {"vCI%s", "vCI%s.x", "vCI%s.y", "vCI%s.z", "vCI%s.w", "(1+vCI%s.z)"};
        for (uint32_t i = 0; i < 6; ++i)
            Outputs[i].Variable = Text(kFormats[i], Name.GetText());
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* source = GetSourceVariable("Color");
        if (!source)
            return false;
        const int32_t type = Outputs[0].Type;
        // A type code outside this range declares nothing, yet the block still reports success.
        if (type >= XS_FLOAT && type <= XS_FLOAT4)
            Append(text, length, "\t%s %s = %s;\n", TypeName(type), Outputs[0].Variable.GetText(), source);
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockColor, "Color");

// ---------------------------------------------------------------------------

class ZPXSBlockColorInt : public ZPXSBlock
{
public:
    ZPXSBlockColorInt()
    {
        Inputs.SetSize(1);
        AddInput(0, "Color", XS_FLOAT4);
        Outputs.SetSize(5);
        AddOutput(0, "Color", XS_FLOAT4, "vColorInv", false);
        AddOutput(1, "r", XS_FLOAT4, "vColorInv.x", false);
        AddOutput(2, "g", XS_FLOAT4, "vColorInv.y", false);
        AddOutput(3, "b", XS_FLOAT4, "vColorInv.z", false);
        AddOutput(4, "a", XS_FLOAT4, "vColorInv.w", false);
        // EmitPixelCode reads these four by position, so they must stay in red, green, blue, alpha
        // order.
        SetParam("red_int", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
        SetParam("green_int", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
        SetParam("blue_int", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
        SetParam("alpha_int", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        if (!IsInputConnected("Color"))
            return false;
        const CString color = Text("vCI%s", Name.GetText());
        static const char* const kSwizzles[4] = {".x", ".y", ".z", ".w"};
        Outputs[0].Variable = color;
        for (uint32_t i = 0; i < 4; ++i)
            Outputs[i + 1].Variable = color + kSwizzles[i];
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        const char* source = GetSourceVariable("Color");
        if (!source)
            return false;
        const char* c = Outputs[0].Variable.GetText();
        // Declares a full float4 copy first, because the lines below assign to its channels and
        // must leave the source variable unchanged for other readers.
        Append(text, length, "\tfloat4 %s = %s;\n", c, source);
        static const char* const kLines[4] = {"\t%s.x = %s.x*%f;\n", "\t%s.y = %s.y*%f;\n", "\t%s.z = %s.z*%f;\n",
                                              "\t%s.w = %s.w*%f;\n"};
        // Scales one channel in place per line: red 0.8 with red_int 0.5 becomes 0.4. Should there
        // be fewer than four parameters, the remaining channels keep their copied values.
        for (uint32_t i = 0; i < 4 && i < Params.GetCount(); ++i)
            Append(text, length, kLines[i], c, c, double(Params[i].X));
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockColorInt, "ColorInt");

// ---------------------------------------------------------------------------

class ZPXSBlockPixelConst : public ZPXSBlock
{
public:
    ZPXSBlockPixelConst()
    {
        Outputs.SetSize(5);
        AddOutput(0, "Color", XS_FLOAT4, "vColorInv", false);
        AddOutput(1, "r", XS_FLOAT, "vColorInv.x", false);
        AddOutput(2, "g", XS_FLOAT, "vColorInv.y", false);
        AddOutput(3, "b", XS_FLOAT, "vColorInv.z", false);
        AddOutput(4, "a", XS_FLOAT, "vColorInv.w", false);
        SetParam("r", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
        SetParam("g", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
        SetParam("b", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
        SetParam("a", XS_FLOAT, 1.0f, 0.0f, 0.0f, 0.0f);
    }

    bool Prepare(ZPXShaderGraph&) override
    {
        // The channel outputs are swizzles of the one variable EmitPixelCode declares, so they
        // need no statements of their own.
        static const char* const kFormats[5] = {"vC%s", "vC%s.x", "vC%s.y", "vC%s.z", "vC%s.w"};
        for (uint32_t i = 0; i < 5; ++i)
            Outputs[i].Variable = Text(kFormats[i], Name.GetText());
        return true;
    }

    bool EmitPixelCode(ZPXShaderGraph&, char*& text, uint32_t& length) override
    {
        // A missing parameter leaves its channel at 1, which makes opaque white the default.
        float v[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (uint32_t i = 0; i < 4 && i < Params.GetCount(); ++i)
            v[i] = Params[i].X;
        // The values become literals in the shader source, printed with six decimals; a changed
        // parameter takes effect only when the text is generated again.
        Append(text, length, "\tfloat4 %s = float4(%f,%f,%f,%f);\n", Outputs[0].Variable.GetText(), double(v[0]),
               double(v[1]), double(v[2]), double(v[3]));
        return true;
    }
};
ZPX_REGISTER_BLOCK(ZPXSBlockPixelConst, "PixelConst");
