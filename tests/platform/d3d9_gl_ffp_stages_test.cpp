// The fixed-function pixel stages of the gl back end: single pixels drawn
// with pre-transformed vertices against Direct3D 9's stage formulas computed
// here on the CPU.
#include "d3d9_gl_ffp_fixture.h"

#include <string>

namespace {

// One texture stage as both sides of a comparison see it: GlFfpStages::Draw copies these fields
// into the device's stage states, and StageModel computes from the same values. The defaults
// describe a disabled stage, so a test names just the states it cares about.
struct StageSetup
{
    DWORD colorOp = D3DTOP_DISABLE;
    // The index is the number in the state's name, so the third argument of MULTIPLYADD and LERP
    // sits at index 0, ahead of the two ordinary ones.
    DWORD colorArg[3] = {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_CURRENT}; // ARG0, ARG1, ARG2
    DWORD alphaOp = D3DTOP_DISABLE;
    DWORD alphaArg[3] = {D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_CURRENT};
    // Either D3DTA_CURRENT or D3DTA_TEMP; the model takes anything but D3DTA_TEMP as current.
    DWORD result = D3DTA_CURRENT;
    D3DCOLOR constant = 0;
    // Zero is the marker for an unbound stage, so a texture of transparent black cannot be asked
    // for here.
    D3DCOLOR texture = 0; // 0: no texture on the stage
};

// All inputs of one drawn pixel. Position in the vector is the stage number; the device has eight
// stages in Draw, so entries beyond the eighth would reach the model but not the device.
struct PixelSetup
{
    D3DCOLOR diffuse = 0xFFFFFFFF;
    D3DCOLOR specular = 0;
    D3DCOLOR factor = 0xFFFFFFFF;
    std::vector<StageSetup> stages;
    bool specularAdd = false;
};

// Direct3D 9's stage arithmetic, one stage at a time.
struct StageModel
{
    // Held by reference, so the setup has to outlive the model. Model() keeps to this by running
    // the model before it returns.
    const PixelSetup& setup;
    FfpColor current;
    // Starts at zero, which is what a stage reads from D3DTA_TEMP when no earlier stage has
    // written it.
    FfpColor temp{0, 0, 0, 0};
    FfpColor texture{1, 1, 1, 1};
    // A member rather than a local of Run, because Arg needs it to find the constant of the stage
    // being computed.
    unsigned stage = 0;

    // Resolves one argument: the masked bits pick the source, then the modifier bits change the
    // copy. Both modifiers may be set together: alpha 0x5B replicated and complemented gives 0xA4
    // in all four channels.
    FfpColor Arg(DWORD arg) const
    {
        FfpColor v;
        switch (arg & D3DTA_SELECTMASK)
        {
        case D3DTA_DIFFUSE: v = Unpack(setup.diffuse); break;
        case D3DTA_CURRENT: v = current; break;
        case D3DTA_TEXTURE: v = texture; break;
        case D3DTA_TFACTOR: v = Unpack(setup.factor); break;
        case D3DTA_SPECULAR: v = Unpack(setup.specular); break;
        case D3DTA_TEMP: v = temp; break;
        // D3DTA_CONSTANT lands here. It is the one source that belongs to a stage and not to the
        // whole pixel.
        default: v = Unpack(setup.stages[stage].constant); break;
        }
        if (arg & D3DTA_ALPHAREPLICATE)
            v = {v[3], v[3], v[3], v[3]};
        if (arg & D3DTA_COMPLEMENT)
            for (float& c : v)
                c = 1.0f - c;
        return v;
    }

    // One channel of an operation; channel 3 is the alpha half.
    float Channel(DWORD op, const FfpColor& x0, const FfpColor& x1, const FfpColor& x2, int c) const
    {
        // The full colours come in, not just one channel, because some operations read across
        // channels: the MODULATE...ADD... family takes the alpha of argument 1, and DOTPRODUCT3
        // takes all three colour channels. Results are left unclamped; Run clamps them.
        float a0 = x0[c], a1 = x1[c], a2 = x2[c];
        switch (op)
        {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return a1 * a2;
        case D3DTOP_MODULATE2X: return 2 * a1 * a2;
        case D3DTOP_MODULATE4X: return 4 * a1 * a2;
        case D3DTOP_ADD: return a1 + a2;
        case D3DTOP_ADDSIGNED: return a1 + a2 - 0.5f;
        case D3DTOP_ADDSIGNED2X: return 2 * (a1 + a2 - 0.5f);
        case D3DTOP_SUBTRACT: return a1 - a2;
        case D3DTOP_ADDSMOOTH: return a1 + a2 - a1 * a2;
        case D3DTOP_BLENDDIFFUSEALPHA: {
            // The weight is the interpolated vertex alpha, whatever the arguments are. With 0x9A
            // it is about 0.604 for argument 1 and 0.396 for argument 2.
            float f = Unpack(setup.diffuse)[3];
            return a1 * f + a2 * (1 - f);
        }
        case D3DTOP_BLENDTEXTUREALPHA: return a1 * texture[3] + a2 * (1 - texture[3]);
        case D3DTOP_BLENDFACTORALPHA: {
            float f = Unpack(setup.factor)[3];
            return a1 * f + a2 * (1 - f);
        }
        // Argument 1 counts as already multiplied by its alpha, so only argument 2 is scaled.
        case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + a2 * (1 - texture[3]);
        case D3DTOP_BLENDCURRENTALPHA: return a1 * current[3] + a2 * (1 - current[3]);
        case D3DTOP_PREMODULATE: return a1;
        case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + x1[3] * a2;
        case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 * a2 + x1[3];
        case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return (1 - x1[3]) * a2 + a1;
        case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return (1 - a1) * a2 + x1[3];
        // The channel index plays no part, so red, green and blue get the same value. The 0.5
        // offsets turn stored colours into signed vectors and the factor 4 restores the range: (1,
        // 0.5, 0.5) with itself gives 4 * 0.25 = 1.
        case D3DTOP_DOTPRODUCT3:
            return 4 * ((x1[0] - 0.5f) * (x2[0] - 0.5f) + (x1[1] - 0.5f) * (x2[1] - 0.5f) +
                        (x1[2] - 0.5f) * (x2[2] - 0.5f));
        case D3DTOP_MULTIPLYADD: return a0 + a1 * a2;
        // Argument 0 is the share of argument 1: 0 gives argument 2 alone, 1 gives argument 1
        // alone.
        case D3DTOP_LERP: return a0 * a1 + (1 - a0) * a2;
        // An operation without a formula is recorded as a test failure, and the zero merely lets
        // the run continue.
        default: ADD_FAILURE() << "no model for operation " << op; return 0;
        }
    }

    // Tells whether an operation really depends on the texture, not just whether an argument names
    // it. SELECTARG1 and SELECTARG2 ignore the other argument, argument 0 counts only for the two
    // operations that use it, and two blends read the texture alpha without naming it. The source
    // mask keeps modifiers from hiding a texture argument.
    static bool ReadsTexture(DWORD op, const DWORD args[3])
    {
        auto texture = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
        return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM ||
               (texture(args[1]) && op != D3DTOP_SELECTARG2) || (texture(args[2]) && op != D3DTOP_SELECTARG1) ||
               (texture(args[0]) && (op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP));
    }

    FfpColor Run()
    {
        // Stage 0 has no predecessor, so D3DTA_CURRENT means the vertex colour there.
        current = Unpack(setup.diffuse);
        for (stage = 0; stage < setup.stages.size(); ++stage)
        {
            const StageSetup& s = setup.stages[stage];
            // The colour operation alone ends the chain; an alpha operation set on this stage or
            // any later one has no effect.
            if (s.colorOp == D3DTOP_DISABLE)
                break;
            texture = s.texture ? Unpack(s.texture) : FfpColor{1, 1, 1, 1};
            // Without a texture, a half that reads the texture passes the
            // stage's input on instead.
            const bool colourPasses = !s.texture && ReadsTexture(s.colorOp, s.colorArg);
            // Colour and alpha are judged apart: one half may pass its input on while the other is
            // computed normally.
            const bool alphaPasses = !s.texture && ReadsTexture(s.alphaOp, s.alphaArg);
            FfpColor out;
            // The arguments are read before anything is stored, so current and temp still hold
            // what earlier stages left, even if this stage overwrites one of them.
            FfpColor c0 = Arg(s.colorArg[0]), c1 = Arg(s.colorArg[1]), c2 = Arg(s.colorArg[2]);
            for (int c = 0; c < 3; ++c)
                out[c] = colourPasses ? current[c] : Channel(s.colorOp, c0, c1, c2, c);
            // DOTPRODUCT3 writes its scalar to alpha too and overrides the alpha operation, hence
            // the test ahead of the others. If the colour half was passed on for lack of a
            // texture, the alpha operation decides as usual.
            if (s.colorOp == D3DTOP_DOTPRODUCT3 && !colourPasses)
                out[3] = out[0];
            else if (s.alphaOp == D3DTOP_DISABLE)
                out[3] = current[3];
            else if (alphaPasses)
                out[3] = current[3];
            else
                out[3] = Channel(s.alphaOp, Arg(s.alphaArg[0]), Arg(s.alphaArg[1]), Arg(s.alphaArg[2]), 3);
            // Clamping belongs to each stage, not to the end of the chain: a SUBTRACT that goes
            // below zero hands 0 to the next stage, and an ADD above one hands on 1.
            for (float& c : out)
                c = std::clamp(c, 0.0f, 1.0f);
            (s.result == D3DTA_TEMP ? temp : current) = out;
        }
        // The specular colour comes in after the last stage and touches red, green and blue only.
        // Both terms are non-negative, so the upper limit is enough.
        if (setup.specularAdd)
        {
            FfpColor specular = Unpack(setup.specular);
            for (int c = 0; c < 3; ++c)
                current[c] = std::min(current[c] + specular[c], 1.0f);
        }
        // Only current reaches the pixel. A last stage that writes D3DTA_TEMP leaves the visible
        // colour as the stages before it made it.
        return current;
    }
};

D3DCOLOR Model(const PixelSetup& setup)
{
    // The empty braces fill current, which Run replaces with the diffuse colour before the first
    // stage.
    StageModel model{setup, {}};
    return Pack(model.Run());
}

// Names for failure messages. The table is indexed by the numeric value of the operation, from 0
// (no operation) to 26 (LERP), so its order has to follow the D3DTOP enumeration.
const char* OpName(DWORD op)
{
    static const char* kNames[] = {"?", "DISABLE", "SELECTARG1", "SELECTARG2", "MODULATE", "MODULATE2X",
                                   "MODULATE4X", "ADD", "ADDSIGNED", "ADDSIGNED2X", "SUBTRACT", "ADDSMOOTH",
                                   "BLENDDIFFUSEALPHA", "BLENDTEXTUREALPHA", "BLENDFACTORALPHA",
                                   "BLENDTEXTUREALPHAPM", "BLENDCURRENTALPHA", "PREMODULATE",
                                   "MODULATEALPHA_ADDCOLOR", "MODULATECOLOR_ADDALPHA", "MODULATEINVALPHA_ADDCOLOR",
                                   "MODULATEINVCOLOR_ADDALPHA", "BUMPENVMAP", "BUMPENVMAPLUMINANCE", "DOTPRODUCT3",
                                   "MULTIPLYADD", "LERP"};
    return op < std::size(kNames) ? kNames[op] : "?";
}

// Runs one PixelSetup through the device (Draw) and through the CPU formulas (Model) and compares
// the two pixels (Expect). Tests of fog, alpha test and program counts skip the model and call the
// fixture's DrawScreenPixel directly.
class GlFfpStages : public GlFfpDeviceTest
{
protected:
    // Sets the states of a setup, draws and gives the drawn pixel.
    uint32_t Draw(const PixelSetup& setup)
    {
        std::vector<IDirect3DTexture9*> textures;
        device->SetRenderState(D3DRS_TEXTUREFACTOR, setup.factor);
        device->SetRenderState(D3DRS_SPECULARENABLE, setup.specularAdd);
        // All eight stages are written on each call, the unused ones with the disabled defaults.
        // Otherwise stages from an earlier Draw in the same test would still take part.
        for (DWORD i = 0; i < 8; ++i)
        {
            bool used = i < setup.stages.size();
            StageSetup s = used ? setup.stages[i] : StageSetup{};
            device->SetTextureStageState(i, D3DTSS_COLOROP, s.colorOp);
            device->SetTextureStageState(i, D3DTSS_COLORARG0, s.colorArg[0]);
            device->SetTextureStageState(i, D3DTSS_COLORARG1, s.colorArg[1]);
            device->SetTextureStageState(i, D3DTSS_COLORARG2, s.colorArg[2]);
            device->SetTextureStageState(i, D3DTSS_ALPHAOP, s.alphaOp);
            device->SetTextureStageState(i, D3DTSS_ALPHAARG0, s.alphaArg[0]);
            device->SetTextureStageState(i, D3DTSS_ALPHAARG1, s.alphaArg[1]);
            device->SetTextureStageState(i, D3DTSS_ALPHAARG2, s.alphaArg[2]);
            device->SetTextureStageState(i, D3DTSS_RESULTARG, s.result);
            device->SetTextureStageState(i, D3DTSS_CONSTANT, s.constant);
            // Each texture made here is remembered with its reference and released after the draw.
            // A stage without one gets a null binding, which clears whatever was bound before.
            IDirect3DTexture9* texture = s.texture ? SolidTexture(s.texture) : nullptr;
            device->SetTexture(i, texture);
            if (texture)
                textures.push_back(texture);
        }
        uint32_t pixel = DrawScreenPixel(setup.diffuse, setup.specular);
        // Unbound before the references are given up, so no stage keeps a texture past this call.
        for (DWORD i = 0; i < 8; ++i)
            device->SetTexture(i, nullptr);
        for (IDirect3DTexture9* texture : textures)
            texture->Release();
        return pixel;
    }

    // Compares the drawn pixel with the model's, allowing a difference of 1 because the device and
    // the CPU round to 8 bits separately.
    void Expect(const PixelSetup& setup, const std::string& what)
    {
        uint32_t drawn = Draw(setup);
        D3DCOLOR wanted = Model(setup);
        EXPECT_LE(ArgbDifference(drawn, wanted), 1)
            << what << ": drawn " << std::hex << drawn << ", Direct3D's formula " << wanted;
    }
};

// Inputs chosen so that every operation gives a colour no other one gives.
constexpr D3DCOLOR kDiffuse = 0x9A3C6E8C;
// The alpha bytes differ between texture (0x5B), factor (0xC8) and diffuse (0x9A), so a blend that
// takes its weight from the wrong one of these gives another colour.
constexpr D3DCOLOR kTexture = 0x5BC0307A;
constexpr D3DCOLOR kFactor = 0xC8A05A24;
constexpr D3DCOLOR kSpecular = 0x30204868;

} // namespace

// One stage per operation: argument 0 is the factor, 1 the texture, 2 the diffuse colour.
// MODULATE, for example, should give a red of 0xC0 * 0x3C / 0xFF, about 45.
TEST_F(GlFfpStages, EveryColourOperationFollowsItsFormula)
{
    for (DWORD op = D3DTOP_SELECTARG1; op <= D3DTOP_LERP; ++op)
    {
        // The two bump operations have no case in StageModel::Channel, so letting them through
        // would record a failure there.
        if (op == D3DTOP_BUMPENVMAP || op == D3DTOP_BUMPENVMAPLUMINANCE || op == D3DTOP_PREMODULATE)
            continue;
        PixelSetup setup;
        setup.diffuse = kDiffuse;
        setup.factor = kFactor;
        StageSetup stage;
        stage.colorOp = op;
        stage.colorArg[0] = D3DTA_TFACTOR;
        stage.colorArg[1] = D3DTA_TEXTURE;
        stage.colorArg[2] = D3DTA_DIFFUSE;
        // Alpha stays at the vertex's 0x9A while the colour operations vary, except under
        // DOTPRODUCT3, which replaces it.
        stage.alphaOp = D3DTOP_SELECTARG2;
        stage.alphaArg[2] = D3DTA_DIFFUSE;
        stage.texture = kTexture;
        setup.stages = {stage};
        Expect(setup, std::string("colour ") + OpName(op));
    }
}

// The mirror of the colour test: colour is pinned to the vertex colour and only alpha is computed.
// ADD should give 0x5B + 0x9A = 0xF5; SUBTRACT goes below zero and clamps to 0.
TEST_F(GlFfpStages, EveryAlphaOperationFollowsItsFormula)
{
    for (DWORD op = D3DTOP_SELECTARG1; op <= D3DTOP_LERP; ++op)
    {
        // Operations that mix colour and alpha halves exist for the colour only.
        if ((op >= D3DTOP_PREMODULATE && op <= D3DTOP_DOTPRODUCT3))
            continue;
        PixelSetup setup;
        setup.diffuse = kDiffuse;
        setup.factor = kFactor;
        StageSetup stage;
        stage.colorOp = D3DTOP_SELECTARG2;
        stage.colorArg[2] = D3DTA_DIFFUSE;
        stage.alphaOp = op;
        stage.alphaArg[0] = D3DTA_TFACTOR;
        stage.alphaArg[1] = D3DTA_TEXTURE;
        stage.alphaArg[2] = D3DTA_DIFFUSE;
        stage.texture = kTexture;
        setup.stages = {stage};
        Expect(setup, std::string("alpha ") + OpName(op));
    }
}

// Seven sources by four modifiers, 28 setups. The same argument is used in both halves, so the
// alpha channel of each source is checked along with its colour.
TEST_F(GlFfpStages, EveryArgumentSourceWithEveryModifier)
{
    const DWORD sources[] = {D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTA_TFACTOR,
                             D3DTA_SPECULAR, D3DTA_TEMP, D3DTA_CONSTANT};
    const DWORD modifiers[] = {0, D3DTA_COMPLEMENT, D3DTA_ALPHAREPLICATE, D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE};
    for (DWORD source : sources)
        for (DWORD modifier : modifiers)
        {
            PixelSetup setup;
            setup.diffuse = kDiffuse;
            setup.specular = kSpecular;
            setup.factor = kFactor;
            // Stage 0 leaves a temporary, stage 1 reads the argument.
            StageSetup first;
            first.colorOp = D3DTOP_SELECTARG1;
            first.colorArg[1] = D3DTA_TFACTOR | D3DTA_COMPLEMENT;
            first.alphaOp = D3DTOP_SELECTARG1;
            first.alphaArg[1] = D3DTA_TEXTURE;
            // Unlike the texture of the second stage, so reading the wrong stage's texture would
            // show.
            first.texture = 0x7F11EE22;
            // The temporary becomes 0x7F5FA5DB: the complement of the factor's colour with the
            // alpha of this stage's texture. Current is not written, so D3DTA_CURRENT in the
            // second stage still equals the diffuse colour.
            first.result = D3DTA_TEMP;
            StageSetup second;
            second.colorOp = D3DTOP_SELECTARG1;
            second.colorArg[1] = source | modifier;
            second.alphaOp = D3DTOP_SELECTARG1;
            second.alphaArg[1] = source | modifier;
            second.constant = 0x6619D2A5;
            second.texture = kTexture;
            setup.stages = {first, second};
            Expect(setup, "source " + std::to_string(source) + " modifier " + std::to_string(modifier));
        }
}

// Stage a fills the temporary, b works on the untouched vertex colour, and c mixes the two. In
// bytes, red is about 45 in temp and 92.5 in current, and current's alpha is 200 - 154 = 46; c
// then weighs temp by 46 / 255 against texture red 128, about 113.
TEST_F(GlFfpStages, StagesChainThroughCurrentAndTemporaryUntilTheFirstDisabledOne)
{
    PixelSetup setup;
    setup.diffuse = kDiffuse;
    setup.specular = kSpecular;
    setup.factor = kFactor;
    StageSetup a;
    a.colorOp = D3DTOP_MODULATE;
    a.colorArg[1] = D3DTA_TEXTURE;
    a.colorArg[2] = D3DTA_DIFFUSE;
    a.alphaOp = D3DTOP_ADD;
    a.alphaArg[1] = D3DTA_TEXTURE;
    a.alphaArg[2] = D3DTA_DIFFUSE;
    a.texture = kTexture;
    a.result = D3DTA_TEMP;
    StageSetup b;
    b.colorOp = D3DTOP_ADDSIGNED;
    b.colorArg[1] = D3DTA_TFACTOR;
    b.colorArg[2] = D3DTA_CURRENT;
    b.alphaOp = D3DTOP_SUBTRACT;
    b.alphaArg[1] = D3DTA_TFACTOR;
    b.alphaArg[2] = D3DTA_CURRENT;
    StageSetup c;
    c.colorOp = D3DTOP_LERP;
    c.colorArg[0] = D3DTA_CURRENT | D3DTA_ALPHAREPLICATE;
    c.colorArg[1] = D3DTA_TEMP;
    c.colorArg[2] = D3DTA_TEXTURE;
    c.alphaOp = D3DTOP_MODULATE;
    c.alphaArg[1] = D3DTA_TEMP;
    c.alphaArg[2] = D3DTA_CURRENT;
    c.texture = 0xFF8040C0;
    StageSetup off; // ends the chain: the stage after it is never run
    // Running it would replace the whole result with the factor colour, so a chain that does not
    // stop is easy to see.
    StageSetup never;
    never.colorOp = D3DTOP_SELECTARG1;
    never.colorArg[1] = D3DTA_TFACTOR;
    setup.stages = {a, b, c, off, never};
    Expect(setup, "three stages");
    // Same stages, now with the sum at the end. Blue rises from about 169 by 0x68 past 255, so the
    // upper clamp is exercised as well.
    setup.specularAdd = true;
    Expect(setup, "three stages and the specular colour");
}

// No stage state is set, so Direct3D's defaults apply: stage 0 multiplies texture by current and
// selects the texture's alpha. Both halves read the absent texture. The comparison is exact
// because the value is only passed through.
TEST_F(GlFfpStages, WithoutTextureTheDefaultStagesGiveTheVertexColourAndAlpha)
{
    // A stage without texture whose operation reads the texture passes its
    // input on: the vertex colour and the vertex alpha on stage 0.
    EXPECT_EQ(DrawScreenPixel(kDiffuse, 0), kDiffuse);
}

TEST_F(GlFfpStages, AlphaTestOfAnUntexturedQuadComparesTheVertexAlpha)
{
    // Default stage states, no texture: the alpha test sees the vertex alpha.
    constexpr D3DCOLOR kClear = 0x00123456;
    // Alpha 0x80 is the value each case compares with its reference. Colour and alpha both differ
    // from the clear colour, so a discarded pixel cannot be mistaken for a drawn one.
    constexpr D3DCOLOR kColour = 0x8000FF00;
    struct Case
    {
        DWORD func;
        DWORD ref;
        bool drawn;
    };
    // References lie at, just beside and well away from 0x80, so a strict comparison swapped for
    // its inclusive form, or operands in the wrong order, changes some outcome.
    const Case cases[] = {
        {D3DCMP_LESS, 0x90, true},          {D3DCMP_LESS, 0x80, false},        {D3DCMP_LESS, 0x70, false},
        {D3DCMP_LESSEQUAL, 0x80, true},     {D3DCMP_LESSEQUAL, 0x7F, false},   {D3DCMP_EQUAL, 0x80, true},
        {D3DCMP_EQUAL, 0xFF, false},        {D3DCMP_NOTEQUAL, 0xFF, true},     {D3DCMP_NOTEQUAL, 0x80, false},
        {D3DCMP_GREATER, 0x7F, true},       {D3DCMP_GREATER, 0x80, false},     {D3DCMP_GREATER, 0x90, false},
        {D3DCMP_GREATEREQUAL, 0x80, true},  {D3DCMP_GREATEREQUAL, 0x81, false}, {D3DCMP_NEVER, 0x00, false},
        {D3DCMP_ALWAYS, 0xFF, true},
    };
    for (const Case& c : cases)
    {
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRS_ALPHAREF, c.ref);
        EXPECT_EQ(DrawScreenPixel(kColour, 0, kClear), c.drawn ? kColour : kClear)
            << "func " << c.func << " ref " << std::hex << c.ref;
    }
}

TEST_F(GlFfpStages, AlphaBlendingOfAnUntexturedQuadTakesTheVertexAlpha)
{
    // Half of 0xFF000000 (source, alpha 0x80) over opaque white.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    const uint32_t pixel = DrawScreenPixel(0x80000000, 0, 0xFFFFFFFF);
    // Black at weight 128 / 255 over white leaves 255 * 127 / 255 = 127, or 0x7F. The destination
    // alpha is masked off because only the blended colour matters here.
    EXPECT_LE(ArgbDifference(pixel & 0x00FFFFFFu, 0x007F7F7Fu), 1) << std::hex << pixel;
}

TEST_F(GlFfpStages, AlphaTestKeepsOrDiscardsByEachFunction)
{
    constexpr D3DCOLOR kClear = 0x00123456;
    constexpr DWORD kAlpha = 0x80;
    for (DWORD func = D3DCMP_NEVER; func <= D3DCMP_ALWAYS; ++func)
        for (DWORD ref : {DWORD(0x7F), kAlpha, DWORD(0x81)})
        {
            // Here alpha is taken from the vertex by name, instead of through the pass-on of a
            // stage that lacks its texture.
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
            device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
            device->SetRenderState(D3DRS_ALPHAFUNC, func);
            device->SetRenderState(D3DRS_ALPHAREF, ref);
            // The expected outcome is worked out in the same terms as the state: pixel alpha on
            // the left, reference on the right. D3DCMP_NEVER matches no term and so gives false.
            bool pass = func == D3DCMP_ALWAYS || (func == D3DCMP_LESS && kAlpha < ref) ||
                        (func == D3DCMP_EQUAL && kAlpha == ref) || (func == D3DCMP_LESSEQUAL && kAlpha <= ref) ||
                        (func == D3DCMP_GREATER && kAlpha > ref) || (func == D3DCMP_NOTEQUAL && kAlpha != ref) ||
                        (func == D3DCMP_GREATEREQUAL && kAlpha >= ref);
            D3DCOLOR colour = (kAlpha << 24) | 0x00A0B0C0;
            EXPECT_EQ(DrawScreenPixel(colour, 0, kClear), pass ? colour : kClear) << "func " << func << " ref " << ref;
        }
}

TEST_F(GlFfpStages, TableFogOfEachModeBlendsTowardsTheFogColour)
{
    constexpr D3DCOLOR kColour = 0xFF2080E0;
    constexpr D3DCOLOR kFog = 0xFF40C020;
    // These limits cover both sides of the linear clamp's upper end: z = 0.1 gives 0.8 / 0.7,
    // clamped to 1 and free of fog, while 0.5 gives about 0.571 and 0.75 about 0.214.
    const float start = 0.2f, end = 0.9f, density = 1.7f;
    for (DWORD mode : {DWORD(D3DFOG_LINEAR), DWORD(D3DFOG_EXP), DWORD(D3DFOG_EXP2)})
        for (float z : {0.1f, 0.5f, 0.75f})
        {
            device->SetRenderState(D3DRS_FOGENABLE, TRUE);
            device->SetRenderState(D3DRS_FOGTABLEMODE, mode);
            device->SetRenderState(D3DRS_FOGCOLOR, kFog);
            // Float-valued render states travel as the bit pattern of the float in a DWORD; a
            // plain conversion to integer would turn 0.2 into 0.
            device->SetRenderState(D3DRS_FOGSTART, GlKit::FloatBits(start));
            device->SetRenderState(D3DRS_FOGEND, GlKit::FloatBits(end));
            device->SetRenderState(D3DRS_FOGDENSITY, GlKit::FloatBits(density));
            // f is the share of the pixel's own colour, not of the fog. At z = 0.5 the exponential
            // mode gives exp(-0.85), about 0.427, and the squared one exp(-0.7225), about 0.486.
            float f = mode == D3DFOG_LINEAR ? (end - z) / (end - start)
                      : mode == D3DFOG_EXP  ? std::exp(-density * z)
                                            : std::exp(-(density * z) * (density * z));
            f = std::clamp(f, 0.0f, 1.0f);
            FfpColor colour = Unpack(kColour), fog = Unpack(kFog), wanted;
            for (int c = 0; c < 3; ++c)
                wanted[c] = f * colour[c] + (1 - f) * fog[c];
            // Fog changes the colour only; the alpha of the vertex comes through.
            wanted[3] = colour[3];
            uint32_t drawn = DrawScreenPixel(kColour, 0, 0, z);
            EXPECT_LE(ArgbDifference(drawn, Pack(wanted)), 1)
                << "mode " << mode << " z " << z << std::hex << ": " << drawn << " against " << Pack(wanted);
        }
}

TEST_F(GlFfpStages, VertexFogOfPretransformedVerticesIsTheSpecularAlpha)
{
    constexpr D3DCOLOR kColour = 0xFFE0E0E0;
    constexpr D3DCOLOR kFog = 0xFF000000;
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, kFog);
    // No table mode is set, so the factor comes from the vertex: specular alpha 0x40 keeps about a
    // quarter of the colour. With black fog nothing is added, and 0xE0 falls to about 56.
    uint32_t drawn = DrawScreenPixel(kColour, 0x40000000, 0);
    float f = float(0x40) / 255.0f;
    FfpColor wanted = Unpack(kColour);
    for (int c = 0; c < 3; ++c)
        wanted[c] *= f;
    EXPECT_LE(ArgbDifference(drawn, Pack(wanted)), 1) << std::hex << drawn;
}

TEST_F(GlFfpStages, TheSameStatesNeverGenerateTwice)
{
    device->SetFVF(kFfpScreenFvf);
    DrawScreenPixel(kDiffuse, 0);
    // Taken after a first draw, so the programs these states need already exist and any later rise
    // comes from a state change.
    size_t generated = Counts().generatedPrograms;
    size_t linked = Counts().linkedPrograms;
    DrawScreenPixel(kDiffuse, 0);
    EXPECT_EQ(Counts().generatedPrograms, generated);
    // Without a texture, an operation that reads it runs as the same pass-on
    // stage as the default one: nothing new to generate.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_ADD);
    DrawScreenPixel(kDiffuse, 0);
    EXPECT_EQ(Counts().generatedPrograms, generated);
    // ADD no longer reads the texture once argument 1 is the factor, so the stage stops passing
    // its input on and needs real arithmetic. The count rises by one only: the vertex side is
    // reused and a single new pair is linked.
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    DrawScreenPixel(kDiffuse, 0);
    EXPECT_EQ(Counts().generatedPrograms, generated + 1) << "a new pixel side for the new operation";
    EXPECT_EQ(Counts().linkedPrograms, linked + 1);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678); // held in a uniform block, not in the text
    DrawScreenPixel(kDiffuse, 0);
    EXPECT_EQ(Counts().generatedPrograms, generated + 1);
    EXPECT_EQ(Counts().linkedPrograms, linked + 1);
}

TEST_F(GlFfpStages, TessellationStatesAreKeptWithoutEffect)
{
    const DWORD before = DrawScreenPixel(kDiffuse, kSpecular);
    // The values differ from Direct3D's defaults, so reading one back proves that the call stored
    // it.
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_PATCHEDGESTYLE, 1},           {D3DRS_DEBUGMONITORTOKEN, 1},
        {D3DRS_POSITIONDEGREE, 1},           {D3DRS_NORMALDEGREE, 3},
        {D3DRS_MINTESSELLATIONLEVEL, GlKit::FloatBits(4.0f)}, {D3DRS_MAXTESSELLATIONLEVEL, GlKit::FloatBits(9.0f)},
        {D3DRS_ADAPTIVETESS_X, GlKit::FloatBits(0.5f)}, {D3DRS_ADAPTIVETESS_Y, GlKit::FloatBits(0.25f)},
        {D3DRS_ADAPTIVETESS_Z, GlKit::FloatBits(2.0f)}, {D3DRS_ADAPTIVETESS_W, GlKit::FloatBits(3.0f)},
        {D3DRS_ENABLEADAPTIVETESSELLATION, TRUE}};
    for (const auto& [state, value] : states)
    {
        ASSERT_EQ(device->SetRenderState(state, value), D3D_OK) << state;
        DWORD kept = 0;
        ASSERT_EQ(device->GetRenderState(state, &kept), D3D_OK);
        EXPECT_EQ(kept, value) << state;
    }
    // Exact equality is right here: the same vertex is drawn twice and only the tessellation
    // states changed in between.
    EXPECT_EQ(DrawScreenPixel(kDiffuse, kSpecular), before);
}
