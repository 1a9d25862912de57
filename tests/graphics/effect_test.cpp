// Effects on the null back end: their parse and its errors, the pass states
// set through the graphics service and restored by End, parameters reaching
// the programs' registers, hostile texts refused within bounds, and the
// effect-file material drawing a part with the sample effect.

#include "graphics/shader_test_support.h"

#include "Headers/zp_geometry_node_record.h"
#include "Headers/zp_mesh_part.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "kernel/zp_hash.h"
#include "platform/d3dx9/d3dx9_effect.h"
#include "shaders/zpx_effect.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace graphics_test;

namespace {

// Carries the outcome of one D3DXCreateEffect call. The effect stays null when creation fails;
// when it succeeds, the caller holds a reference and has to Release it or hand it on, as the
// palette test does through a cache entry.
struct EffectResult
{
    ID3DXEffect* effect = nullptr;
    std::string errors;
    HRESULT hr = D3D_OK;
};

// Compiles the text on the given device. The messages are copied into a string and their buffer is
// released here, so a caller has only the effect itself to look after.
EffectResult Create(IDirect3DDevice9* device, const std::string& text)
{
    EffectResult result;
    ID3DXBuffer* errors = nullptr;
    // The length counts the terminating zero, unlike the direct D3DXParseEffectText calls below,
    // which pass the bare text size.
    result.hr = D3DXCreateEffect(device, text.c_str(), UINT(text.size() + 1), nullptr, nullptr, 0, nullptr,
                                 &result.effect, &errors);
    if (errors)
    {
        result.errors = static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return result;
}

// The tint is pinned to register c2 so that a test can read it back from the device by number. The
// pass sets blend values that differ from those the state test puts in place beforehand, so that
// setting and restoring can both be seen.
const char kTint[] = R"(float4 vTint : TINT : register(c2);
float4x4 mWVP : WorldViewProjection;
texture tBase : TEX0;
sampler2D sBase = sampler_state { Texture = <tBase>; AddressU = Clamp; MinFilter = Point; };
float4 vs_main(float3 p : POSITION) : POSITION { return mul(float4(p, 1.0), mWVP); }
float4 ps_main() : COLOR { return vTint * tex2D(sBase, float2(0.5, 0.5)); }
technique tint
{
    pass
    {
        VertexShader = compile vs_2_0 vs_main();
        PixelShader = compile ps_2_0 ps_main();
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        CullMode = None;
    }
}
)";

// A part of four vertices and two triangles with the sample effect's layout.
class EffectPart : public ZPMeshPart
{
public:
    // Makes room for four vertices of 32 bytes and six 16-bit indices. Nothing is written into the
    // buffers, because the tests look at draw counts, states and registers and not at geometry.
    explicit EffectPart(IDirect3DDevice9* device)
    {
        device->CreateVertexBuffer(4 * 32, 0, 0, D3DPOOL_MANAGED, &vertices, nullptr);
        device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices, nullptr);
        // Position takes bytes 0 to 11, normal 12 to 23 and texture coordinate 24 to 31. The total
        // of 32 must agree with GetVertexStride and with the size of the vertex buffer above.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END(),
        };
        device->CreateVertexDeclaration(elements, &declaration);
    }
    // Drops the one reference the constructor obtained for each object. The null check covers a
    // creation that failed and left its pointer unset.
    ~EffectPart() override
    {
        for (IUnknown* o : {static_cast<IUnknown*>(vertices), static_cast<IUnknown*>(indices),
                            static_cast<IUnknown*>(declaration)})
            if (o)
                o->Release();
    }
    // The returned pointer is lent without AddRef, so it is good only while the part lives.
    IDirect3DVertexBuffer9* GetVertexBuffer(uint32_t& count) override
    {
        count = 4;
        return vertices;
    }
    IDirect3DIndexBuffer9* GetIndexBuffer(uint32_t& count) override
    {
        // This count is in triangles, not indices: the six indices in the buffer make two.
        count = 2;
        return indices;
    }
    ZPTextureSet* GetTextureSet() override { return nullptr; }
    IDirect3DVertexDeclaration9* GetVertexDeclaration() override { return declaration; }
    uint32_t GetVertexStride() override { return 32; }
    void BindExtraStreams(IDirect3DDevice9*) override {}
    // Zero bones and an empty palette mark a rigid part; SkinnedEffectPart overrides both to get
    // the skinned path.
    uint32_t GetBonesPerVertex() override { return 0; }
    uint32_t GetBonePaletteSize() override { return 0; }
    int32_t GetDefaultTechnique() override { return -1; }
    void Draw(ZPXShaderClass* material, GeometryNodeRecord* record) override { material->Render(this, record); }

    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* indices = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

// Supplies the main light through g_geometry. It starts without one, and a test that sets a light
// keeps ownership of it and must clear the pointer before the light is destroyed.
class LitGeometry : public ZP_GEOMETRY
{
public:
    ZPLight* GetMainLight() override { return light; }
    ZPLight* light = nullptr;
};

// Gives each test the effect material, a part to draw and a geometry object behind the global
// g_geometry. Set-up registers the material classes before looking one up, and tear-down undoes
// the steps in reverse so that nothing outlives what it depends on.
class EffectTest : public ShaderService
{
protected:
    void SetUp() override
    {
        ShaderService::SetUp();
        graphics->RegisterXShaderClasses();
        geometry = std::make_unique<LitGeometry>();
        g_geometry = geometry.get();
        // The cast is unchecked and relies on this name being registered for a ZPXShaderEffect. A
        // failed lookup stays null through the cast and is caught by the assertion that follows.
        material = static_cast<ZPXShaderEffect*>(graphics->FindMaterialClass("xshader_dxeffect"));
        ASSERT_NE(material, nullptr);
        part = std::make_unique<EffectPart>(graphics->GetDevice());
    }
    void TearDown() override
    {
        // The part gives back its device objects before the base class tears down. The global is
        // cleared before the geometry is destroyed, so it never points at a dead object.
        part.reset();
        g_geometry = nullptr;
        geometry.reset();
        ShaderService::TearDown();
    }
    // Asks the device and not the service's cache, so the value is what really arrived there. An
    // unanswered query reads as 0.
    DWORD RenderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        graphics->GetDevice()->GetRenderState(state, &value);
        return value;
    }
    size_t Draws(GeometryNodeRecord& record) { return Draws(record, *part); }
    // Renders once with tracing switched on just around the call and returns the number of indexed
    // draws, which for these parts is one per pass. It calls the material directly and skips the
    // part's own Draw.
    size_t Draws(GeometryNodeRecord& record, ZPMeshPart& drawn)
    {
        Trace();
        material->Render(&drawn, &record);
        Controls()->SetTraceEnabled(false);
        return TraceCount("DrawIndexedPrimitive");
    }
    // Selects effect and technique through the record's string attributes, which is where the
    // material finds them. The effect name is a bare stem: "nothing" turns into
    // system\dxeffect\nothing.fx.
    static void Name(GeometryNodeRecord& record, const char* effect, const char* technique)
    {
        record.attributes.SetString("effect", effect);
        record.attributes.SetString("technique", technique);
    }

    std::unique_ptr<LitGeometry> geometry;
    ZPXShaderEffect* material = nullptr;
    std::unique_ptr<EffectPart> part;
};

} // namespace

// Each broken text must yield no effect, D3DERR_INVALIDCALL and a readable message. The last row
// passes the effect syntax and fails in the shader compiler, so it shows that those messages
// travel the same way.
TEST_F(EffectTest, SyntaxAndCompileErrorsComeBackAsText)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"technique t { pass { Frobnicate = 3; } }", "effect(1): error: unknown state 'Frobnicate'"},
        {"\n\ntechnique t { pass { ZEnable true; } }", "effect(3): error: '=' expected after 'ZEnable'"},
        {"technique t { pass { SrcBlend = Sideways; } }", "error: bad value of 'SrcBlend'"},
        {"technique t { pass { VertexShader = f(); } }", "error: expected 'compile PROFILE ENTRY()'"},
        {"technique t { pass { VertexShader = compile ps_2_0 f(); } }", "does not fit VertexShader"},
        {"technique t { pass { ZEnable = true; }", "error: unclosed technique"},
        {"sampler2D s = sampler_state { Colour = 1; };", "error: unknown sampler state 'Colour'"},
        {"float4 v : SEM", "error: ';' expected after 'v'"},
        {"#error stop here\n", "stop here"},
        {"float4 ps_x() : COLOR { return nothing; }\ntechnique t { pass { PixelShader = compile ps_2_0 ps_x(); } }",
         "'nothing' : unknown variable"},
    };
    for (const auto& c : cases)
    {
        EffectResult result = Create(graphics->GetDevice(), c.text);
        EXPECT_EQ(result.hr, D3DERR_INVALIDCALL) << c.text;
        EXPECT_EQ(result.effect, nullptr) << c.text;
        EXPECT_NE(result.errors.find(c.error), std::string::npos) << c.text << "\n" << result.errors;
    }
}

// Texts that are too large or too deep must end in an error and not in unbounded work. The parser
// is called directly, which shows that the refusal comes before anything is created on a device.
TEST_F(EffectTest, HostileTextsAreRefusedWithinBounds)
{
    std::string techniques;
    for (int i = 0; i < 70; ++i)
        techniques += "technique t" + std::to_string(i) + " { pass { ZEnable = true; } }\n";
    std::string states = "technique t { pass {";
    for (int i = 0; i < 70; ++i)
        states += " ZEnable = true;";
    states += " } }";
    std::string passes = "technique t {";
    for (int i = 0; i < 20; ++i)
        passes += " pass { ZEnable = true; }";
    passes += " }";
    // In the macro row A doubles its argument and B applies A four times, giving 16 copies. Five
    // nested B calls would therefore expand to 16^5, or 1,048,576 copies, unless the expansion is
    // stopped. That row accepts any message containing "error".
    const struct
    {
        std::string text;
        const char* error;
    } cases[] = {
        {techniques, "too many techniques"},
        {states, "too many states"},
        {passes, "too many passes"},
        {std::string(200, '(') + std::string(200, ')'), "nest"},
        {"#define A(x) x x\n#define B(x) A(A(A(A(x))))\nB(B(B(B(B(1)))))", "error"},
    };
    for (const auto& c : cases)
    {
        std::string hlsl, error;
        EXPECT_FALSE(D3DXParseEffectText(c.text.c_str(), UINT(c.text.size()), "hostile.fx", &hlsl, &error))
            << c.text.substr(0, 40);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST_F(EffectTest, PassStatesGoThroughTheServiceAndEndRestoresThem)
{
    EffectResult result = Create(graphics->GetDevice(), kTint);
    ASSERT_EQ(result.hr, D3D_OK) << result.errors;
    ID3DXEffect* effect = result.effect;
    // These set known old values through the service, so that the checks after End have something
    // definite to compare with.
    graphics->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    graphics->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    EXPECT_EQ(effect->SetTechnique("missing"), D3DERR_INVALIDCALL);
    // Starts at 7 so that the 0 expected after the refused Begin must have been written by the
    // call. Begin is refused because the only attempt to choose a technique so far has failed.
    UINT passes = 7;
    EXPECT_EQ(effect->Begin(&passes, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(passes, 0u);
    ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("tint")), D3D_OK);
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    // The service's cache saw them: setting its old value again reaches the device.
    graphics->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
    EXPECT_EQ(effect->EndPass(), D3D_OK);
    EXPECT_EQ(effect->End(), D3D_OK);
    // The pass had switched blending on, so reading 0 here shows that End brought back the value
    // set before Begin.
    EXPECT_EQ(RenderState(D3DRS_ALPHABLENDENABLE), 0u);
    EXPECT_EQ(RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_ONE));
    // A second End has no open Begin to match and is refused.
    EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
    effect->Release();
}

// Follows a value from a semantic lookup through SetVector to the pixel shader register the text
// assigned to it. Begin and BeginPass have to run before the register is read.
TEST_F(EffectTest, ParametersReachTheProgramsRegistersBySemantic)
{
    EffectResult result = Create(graphics->GetDevice(), kTint);
    ASSERT_EQ(result.hr, D3D_OK) << result.errors;
    ID3DXEffect* effect = result.effect;
    // Semantics are found without regard to case; a missing one is null.
    D3DXHANDLE tint = effect->GetParameterBySemantic(nullptr, "tint");
    ASSERT_NE(tint, nullptr);
    EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "WORLDVIEWPROJECTION"),
              effect->GetParameterByName(nullptr, "mWVP"));
    EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "NOSUCH"), nullptr);
    const D3DXVECTOR4 value = {0.25f, 0.5f, 0.75f, 1.0f};
    ASSERT_EQ(effect->SetVector(tint, &value), D3D_OK);
    // The handle names a float4, so setting a texture through it is refused, and the vector stored
    // just before must survive the attempt.
    EXPECT_EQ(effect->SetTexture(tint, nullptr), D3DERR_INVALIDCALL);
    UINT passes = 0;
    ASSERT_EQ(effect->SetTechnique("tint"), D3D_OK);
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    ASSERT_EQ(effect->BeginPass(0), D3D_OK);
    float registers[4] = {};
    // Register 2 comes from register(c2) in kTint. The values are copied unchanged on the way, so
    // a bytewise comparison is enough.
    graphics->GetDevice()->GetPixelShaderConstantF(2, registers, 1);
    EXPECT_EQ(std::memcmp(registers, &value, sizeof registers), 0);
    effect->EndPass();
    effect->End();
    effect->Release();
}

TEST_F(EffectTest, TheSampleEffectListsItsTechniquesAndEverySemantic)
{
    // Unlike effects made with Create, this one is not released by the test, since it was obtained
    // from the material.
    ID3DXEffect* effect = material->GetEffect("test");
    ASSERT_NE(effect, nullptr);
    D3DXEFFECT_DESC desc = {};
    ASSERT_EQ(effect->GetDesc(&desc), D3D_OK);
    ASSERT_EQ(desc.Techniques, 2u);
    D3DXTECHNIQUE_DESC technique = {};
    effect->GetTechniqueDesc(effect->GetTechnique(0), &technique);
    EXPECT_STREQ(technique.Name, "plain");
    EXPECT_EQ(technique.Passes, 1u);
    // A technique's name is accepted in place of a handle, here and in SetTechnique.
    effect->GetTechniqueDesc("twopass", &technique);
    EXPECT_EQ(technique.Passes, 2u);
    for (const char* semantic : {"TEX0", "TEX1", "TEX2", "SHADOWMAP", "SHADOWTRANSPOSE", "BONESMATRIX",
                                 "mViewProjTranspose", "WORLDVIEWPROJECTION", "VMAINLIGHTDIR", "VMAINLIGHTDIFFUSE",
                                 "VMAINLIGHTAMBIENT", "VMAINLIGHTPOS", "TIME", "VEYE", "WORLD", "WORLDVIEW",
                                 "WORLDINVERSE", "VIEW", "WORLDVIEWIT"})
        EXPECT_NE(effect->GetParameterBySemantic(nullptr, semantic), nullptr) << semantic;
}

// The technique is not part of what identifies a cached effect: two records naming "test" with
// different techniques leave one entry. An unknown technique draws nothing even though its effect
// loaded.
TEST_F(EffectTest, RecordsShareOneEffectPerNameAndDrawEachPass)
{
    GeometryNodeRecord one, two;
    Name(one, "test", "plain");
    Name(two, "test", "twopass");
    EXPECT_EQ(Draws(one), 1u);
    EXPECT_EQ(Draws(two), 2u);
    EXPECT_EQ(material->cache.GetCount(), 1u);
    GeometryNodeRecord unknown;
    Name(unknown, "test", "nosuch");
    EXPECT_EQ(Draws(unknown), 0u);
}

// A failed load leaves no cache entry, so the next draw tries the file again. Two draws therefore
// log two errors, and a file that appears later could still be picked up.
TEST_F(EffectTest, ABadEffectLogsAndDrawsNothingAndIsTriedAgain)
{
    GeometryNodeRecord record;
    Name(record, "nothing", "plain");
    LogCapture log;
    EXPECT_EQ(Draws(record), 0u);
    EXPECT_EQ(Draws(record), 0u);
    EXPECT_EQ(log.Count("[EE] error load fx file \"system\\dxeffect\\nothing.fx\""), 2u) << log.Text();
    EXPECT_EQ(material->cache.GetCount(), 0u);
}

TEST_F(EffectTest, WithoutAMainLightTheLightAndTimeKeepTheirValues)
{
    ID3DXEffect* effect = material->GetEffect("test");
    ASSERT_NE(effect, nullptr);
    // The 7s are markers that neither the material's time of 3 nor the light's direction could
    // produce, so finding them afterwards means the draw left the parameters alone.
    const D3DXVECTOR4 kept = {7.0f, 7.0f, 7.0f, 7.0f};
    effect->SetVector(effect->GetParameterBySemantic(nullptr, "TIME"), &kept);
    effect->SetVector(effect->GetParameterBySemantic(nullptr, "VMAINLIGHTDIR"), &kept);
    material->time = 3.0f;
    GeometryNodeRecord record;
    Name(record, "test", "plain");
    Draws(record);
    D3DXVECTOR4 time = {}, direction = {};
    effect->GetVector(effect->GetParameterBySemantic(nullptr, "TIME"), &time);
    effect->GetVector(effect->GetParameterBySemantic(nullptr, "VMAINLIGHTDIR"), &direction);
    EXPECT_EQ(time.x, 7.0f);
    EXPECT_EQ(direction.y, 7.0f);
    ZPLight sun(nullptr);
    sun.SetDirectionOverride(Vector3(0.0f, -1.0f, 0.0f));
    geometry->light = &sun;
    // With a light present the same record now updates both parameters: TIME goes from 7 to 3 and
    // the direction's y from 7 to -1.
    Draws(record);
    effect->GetVector(effect->GetParameterBySemantic(nullptr, "TIME"), &time);
    effect->GetVector(effect->GetParameterBySemantic(nullptr, "VMAINLIGHTDIR"), &direction);
    EXPECT_EQ(time.x, 3.0f);
    EXPECT_NEAR(direction.y, -1.0f, 1e-6f);
    // The light is a local of this test while the geometry lives until TearDown, so the pointer
    // has to be cleared here.
    geometry->light = nullptr;
}

// The parser needs no device, so this is a plain test without the fixture. It does not say which
// seeds parse; it requires that success and an empty error go together.
TEST(EffectSeeds, TheFuzzSeedsParseOrGiveAnError)
{
    const std::string folder = SourceDir() + "/tests/fuzz/seeds/fuzz_d3dx_effect/";
    for (const char* name : {"test.fx", "states.fx", "sampler.fx", "unclosed.fx", "globals.fx"})
    {
        const std::string text = ReadWholeFile(folder + name);
        ASSERT_FALSE(text.empty()) << name;
        std::string hlsl, error;
        const bool ok = D3DXParseEffectText(text.c_str(), UINT(text.size()), name, &hlsl, &error);
        EXPECT_EQ(ok, error.empty()) << name << " " << error;
        if (ok)
        {
            // The HLSL handed back is meant for the shader compiler, so no technique block may be
            // left in it.
            EXPECT_EQ(hlsl.find("technique"), std::string::npos) << name;
        }
    }
}

namespace {

// A skinned palette reaches the effect as its BONESMATRIX array.
const char kBones[] = R"(float4x4 mBones[2] : BONESMATRIX : register(c20);
float4 vs_main(float3 p : POSITION) : POSITION
{
    return mul(float4(p, 1.0), mBones[0]) + mul(float4(p, 1.0), mBones[1]);
}
float4 ps_main() : COLOR { return float4(1.0, 1.0, 1.0, 1.0); }
technique skin { pass { VertexShader = compile vs_2_0 vs_main(); PixelShader = compile ps_2_0 ps_main(); } }
)";

// A two-bone part whose palette the one skeleton it knows poses: entry i is
// the transposed translation by i + 1 along x, as a part hands it out.
class SkinnedEffectPart : public EffectPart
{
public:
    using EffectPart::EffectPart;
    uint32_t GetBonesPerVertex() override { return bonesPerVertex; }
    uint32_t GetBonePaletteSize() override { return paletteSize; }
    // Fills at most capacity entries and returns how many it wrote, or 0 for a skeleton it does
    // not know.
    uint32_t PoseBonePalette(const ZPUID& id, Matrix4* out, uint32_t capacity) override
    {
        // Counted before the id is checked, so a count of 0 means that the material never asked at
        // all.
        ++poses;
        if (!(id == skeleton))
            return 0;
        const uint32_t count = std::min(capacity, paletteSize);
        for (uint32_t i = 0; i < count; ++i)
        {
            Matrix4 m;
            // Row 3 holds the translation, and the transpose moves it into the last column. Entry
            // 1 thus has the first row 1, 0, 0, 2.
            m.SetRow(3, Vector3(float(i + 1), 0.0f, 0.0f));
            MatrixTranspose(m);
            out[i] = m;
        }
        return count;
    }

    ZPUID skeleton;
    uint32_t bonesPerVertex = 2;
    uint32_t paletteSize = 2;
    int poses = 0;
};

} // namespace

TEST_F(EffectTest, ASkinnedPartWithAValidSkeletonGetsItsPaletteAsBonesMatrix)
{
    EffectResult result = Create(graphics->GetDevice(), kBones);
    ASSERT_EQ(result.hr, D3D_OK) << result.errors;
    // Plants a ready entry in the cache so that the material finds "bones" without reading a file.
    // The hash is taken from the same text as the name, so the two must be changed together.
    auto* entry = new ZPXShaderEffect::Entry;
    entry->effect = result.effect;
    entry->name = "bones";
    entry->hash = ElfHashNoCase("bones");
    material->cache.Add(entry);

    SkinnedEffectPart skinned(graphics->GetDevice());
    int owner = 0;
    // The kernel only needs an address to register, and the local integer serves as one. It is
    // unregistered at the end of the test, before the integer goes out of scope.
    skinned.skeleton = kernel.RegisterObject(&owner, 9);
    const auto registers = [&](uint32_t at) {
        std::vector<float> values(4);
        graphics->GetDevice()->GetVertexShaderConstantF(at, values.data(), 1);
        return values;
    };
    // Column-major registers: the first of each bone holds its first column,
    // whose w is the translation along x, so that mul(p, mBones[i]) moves p
    // by i + 1. The effect keeps a parameter's value until it is set: draws
    // that set no palette leave the effect's (zero, then the last one).
    const std::vector<float> zero(4, 0.0f), first{1.0f, 0.0f, 0.0f, 1.0f}, second{1.0f, 0.0f, 0.0f, 2.0f};
    // The order of the rows matters, because the effect carries its palette from one draw to the
    // next. The first two rows expect zeros since nothing has been set yet; the last expects what
    // the third left behind.
    const struct
    {
        const char* what;
        bool validSkeleton;
        uint32_t palette;
        bool posed;
        const std::vector<float>* bone0;
        const std::vector<float>* bone1;
    } cases[] = {
        {"no skeleton object", false, 2, false, &zero, &zero},
        {"rigid part", true, 0, false, &zero, &zero},
        {"valid skeleton", true, 2, true, &first, &second},
        {"no skeleton afterwards", false, 2, false, &first, &second},
    };
    for (const auto& c : cases)
    {
        skinned.paletteSize = c.palette;
        skinned.poses = 0;
        GeometryNodeRecord record;
        Name(record, "bones", "skin");
        // A default ZPUID stands for a record without a skeleton.
        record.bones = c.validSkeleton ? skinned.skeleton : ZPUID();
        // The part is drawn in every row; a missing palette skips the posing but not the draw.
        EXPECT_EQ(Draws(record, skinned), 1u) << c.what;
        EXPECT_EQ(skinned.poses, c.posed ? 1 : 0) << c.what;
        EXPECT_EQ(registers(20), *c.bone0) << c.what;
        // A float4x4 fills four registers, so with the array starting at c20 the second bone
        // begins at c24.
        EXPECT_EQ(registers(24), *c.bone1) << c.what;
    }
    kernel.UnregisterObject(skinned.skeleton);
}
