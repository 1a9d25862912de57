// Cylindrical wrapping of texture coordinates (D3DRS_WRAPn): drawn through
// the fixed-function vertex side and through a vertex program, checked
// against the short-way-round interpolation computed on the CPU.
#include "d3d9_gl_ffp_fixture.h"


#include <cmath>
#include <string>

namespace {

constexpr UINT kTexels = 8;

// Texel (x, y) of the coordinate texture: red counts columns, green rows.
D3DCOLOR Texel(UINT x, UINT y)
{
    return 0xFF000000u | (x * 32u) << 16 | (y * 32u) << 8;
}

// The coordinate at fraction f of the way from a to b, taken the short way
// round when wrapped: the smaller end counts as one more.
float Interpolated(float a, float b, float f, bool wrapped)
{
    if (wrapped && std::fabs(a - b) > 0.5f)
        (a < b ? a : b) += 1.0f;
    return a + (b - a) * f;
}

// The texel a wrapping (repeating) point sampler reads at coordinate c.
UINT TexelOf(float c)
{
    return UINT(std::floor((c - std::floor(c)) * float(kTexels)));
}

constexpr float kFrom = 0.9f; // coordinate at the left (u) and top (v) edge
constexpr float kTo = 0.1f;   // at the right and bottom edge

} // namespace

class GlFfpWrap : public GlFfpDeviceTest
{
protected:
    void SetUp() override
    {
        GlFfpDeviceTest::SetUp();
        ASSERT_EQ(device->CreateTexture(kTexels, kTexels, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture, nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(m_texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < kTexels; ++y)
            for (UINT x = 0; x < kTexels; ++x)
            {
                D3DCOLOR texel = Texel(x, y);
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
            }
        m_texture->UnlockRect(0);
        device->SetTexture(0, m_texture);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetFVF(kFfpScreenFvf);
    }

    void TearDown() override
    {
        device->SetTexture(0, nullptr);
        device->SetVertexShader(nullptr);
        for (unsigned set = 0; set < 8; ++set)
            device->SetRenderState(D3DRENDERSTATETYPE(D3DRS_WRAP0 + set), 0);
        if (m_texture)
            m_texture->Release();
    }

    // The whole target, u from kFrom to kTo left to right, v top to bottom.
    std::vector<uint32_t> DrawSeamQuad()
    {
        auto quad = ScreenQuad(0, 0, float(kSide), float(kSide), 0xFFFFFFFF, 0);
        for (FfpScreenVertex& v : quad)
        {
            v.u = v.u == 0.0f ? kFrom : kTo;
            v.v = v.v == 0.0f ? kFrom : kTo;
        }
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(DrawStrip(quad.data(), 4, sizeof(FfpScreenVertex)), D3D_OK);
        device->EndScene();
        return ReadBack();
    }

    // The texel the seam quad shows at pixel (x, y) with u and v wrapped or not.
    static D3DCOLOR Expected(UINT x, UINT y, bool wrapU, bool wrapV)
    {
        float fx = (float(x) + 0.5f) / float(kSide);
        float fy = (float(y) + 0.5f) / float(kSide);
        return Texel(TexelOf(Interpolated(kFrom, kTo, fx, wrapU)), TexelOf(Interpolated(kFrom, kTo, fy, wrapV)));
    }

    void ExpectSeamQuad(const std::vector<uint32_t>& pixels, bool wrapU, bool wrapV, const std::string& what)
    {
        for (UINT y : {3u, 12u})
            for (UINT x : {3u, 12u})
                EXPECT_EQ(pixels[size_t(y) * kSide + x], Expected(x, y, wrapU, wrapV))
                    << what << " at (" << x << ", " << y << ")";
    }

    IDirect3DTexture9* m_texture = nullptr;
};

TEST_F(GlFfpWrap, ExpectedTexelsDifferWithAndWithoutWrapping)
{
    // The sample points must tell the two interpolations apart, or the draws
    // below would prove nothing.
    for (UINT at : {3u, 12u})
        EXPECT_NE(Expected(at, at, true, true), Expected(at, at, false, false));
}

TEST_F(GlFfpWrap, EnabledComponentsOfTheirOwnSetTakeTheShortWayRound)
{
    struct Case
    {
        D3DRENDERSTATETYPE state;
        DWORD flags;
        bool wrapU;
        bool wrapV;
    };
    const Case cases[] = {
        {D3DRS_WRAP0, 0, false, false},
        {D3DRS_WRAP0, D3DWRAPCOORD_0, true, false},
        {D3DRS_WRAP0, D3DWRAPCOORD_1, false, true},
        {D3DRS_WRAP0, D3DWRAPCOORD_0 | D3DWRAPCOORD_1, true, true},
        {D3DRS_WRAP0, D3DWRAPCOORD_2 | D3DWRAPCOORD_3, false, false},
        {D3DRS_WRAP1, D3DWRAPCOORD_0 | D3DWRAPCOORD_1, false, false}, // another set's flags
    };
    for (const Case& c : cases)
    {
        device->SetRenderState(D3DRS_WRAP0, 0);
        device->SetRenderState(D3DRS_WRAP1, 0);
        device->SetRenderState(c.state, c.flags);
        ExpectSeamQuad(DrawSeamQuad(), c.wrapU, c.wrapV,
                       "WRAP" + std::to_string(c.state - D3DRS_WRAP0) + "=" + std::to_string(c.flags));
    }
}

TEST_F(GlFfpWrap, FlatShadedTrianglesWrapToo)
{
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_WRAP0, D3DWRAPCOORD_0);
    ExpectSeamQuad(DrawSeamQuad(), true, false, "flat");
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
}

TEST_F(GlFfpWrap, LinesWrapPerPairAndPointsAreLeftAlone)
{
    device->SetRenderState(D3DRS_WRAP0, D3DWRAPCOORD_0 | D3DWRAPCOORD_1);
    const float row = 8.0f;
    FfpScreenVertex line[2] = {{-0.5f, row, 0.5f, 1.0f, 0xFFFFFFFF, 0, kFrom, 0.5f},
                               {float(kSide) - 0.5f, row, 0.5f, 1.0f, 0xFFFFFFFF, 0, kTo, 0.5f}};
    FfpScreenVertex point = {4.0f, 2.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0.95f, 0.2f};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(FfpScreenVertex)), D3D_OK);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(FfpScreenVertex)), D3D_OK);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadBack();
    for (UINT x : {3u, 12u})
    {
        float f = (float(x) + 0.5f) / float(kSide);
        EXPECT_EQ(pixels[size_t(row) * kSide + x], Texel(TexelOf(Interpolated(kFrom, kTo, f, true)), TexelOf(0.5f)))
            << "line at " << x;
    }
    EXPECT_EQ(pixels[2 * kSide + 4], Texel(TexelOf(0.95f), TexelOf(0.2f)));
}

TEST_F(GlFfpWrap, VertexProgramOutputsWrapAsTheFixedSidesDo)
{
    IDirect3DVertexShader9* program = BindScreenProgram();
    ASSERT_NE(program, nullptr);
    device->SetRenderState(D3DRS_WRAP0, D3DWRAPCOORD_0);
    ExpectSeamQuad(DrawSeamQuad(), true, false, "program, WRAP0=u");
    device->SetRenderState(D3DRS_WRAP0, D3DWRAPCOORD_1);
    ExpectSeamQuad(DrawSeamQuad(), false, true, "program, WRAP0=v");
    device->SetRenderState(D3DRS_WRAP0, 0);
    ExpectSeamQuad(DrawSeamQuad(), false, false, "program, no wrap");
    // Clip distances pass the geometry stage: x <= 0 in output space keeps
    // the left half.
    const float plane[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
    device->SetClipPlane(0, plane);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    device->SetRenderState(D3DRS_WRAP0, D3DWRAPCOORD_0);
    std::vector<uint32_t> pixels = DrawSeamQuad();
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    for (UINT y : {3u, 12u})
    {
        EXPECT_EQ(pixels[size_t(y) * kSide + 3], Expected(3, y, true, false)) << "kept, row " << y;
        EXPECT_EQ(pixels[size_t(y) * kSide + 12], 0x00000000u) << "clipped, row " << y;
    }
    device->SetVertexShader(nullptr);
    program->Release();
}

TEST_F(GlFfpWrap, EachWrapKeyLinksOnceAndDrawsWithoutWrapKeepTheirProgram)
{
    // Set 5 is wrapped by no other test: its keys are new here.
    DrawSeamQuad();
    const size_t linked = Counts().linkedPrograms;
    const size_t geometry = Counts().generatedGeometry;
    device->SetRenderState(D3DRS_WRAP5, D3DWRAPCOORD_0);
    DrawSeamQuad();
    EXPECT_EQ(Counts().generatedGeometry, geometry + 1);
    EXPECT_EQ(Counts().linkedPrograms, linked + 1);
    // The same key again: nothing new.
    DrawSeamQuad();
    EXPECT_EQ(Counts().generatedGeometry, geometry + 1);
    EXPECT_EQ(Counts().linkedPrograms, linked + 1);
    // Back to no wrapping: the program linked before, and no geometry stage.
    device->SetRenderState(D3DRS_WRAP5, 0);
    ExpectSeamQuad(DrawSeamQuad(), false, false, "after wrapping");
    EXPECT_EQ(Counts().generatedGeometry, geometry + 1);
    EXPECT_EQ(Counts().linkedPrograms, linked + 1);
    // Other flags for the set are another key.
    device->SetRenderState(D3DRS_WRAP5, D3DWRAPCOORD_0 | D3DWRAPCOORD_1);
    DrawSeamQuad();
    EXPECT_EQ(Counts().generatedGeometry, geometry + 2);
    EXPECT_EQ(Counts().linkedPrograms, linked + 2);
}

TEST(GlWrapGeometry, RenamesEveryVaryingAndWrapsOnlyEnabledComponentsOfItsSet)
{
    const std::string vertex = "ZP_SHADE out vec4 v_COLOR0;\nout vec4 v_TEXCOORD0;\nout vec4 v_TEXCOORD3;\n"
                               "out vec4 v_FOG0;\nout float gl_ClipDistance[6];\nvoid main() { vec4 v_x; }\n";
    const std::string renames = GeometryInputRenames(vertex);
    EXPECT_EQ(renames, "#define v_COLOR0 zp_gs_COLOR0\n#define v_TEXCOORD0 zp_gs_TEXCOORD0\n"
                       "#define v_TEXCOORD3 zp_gs_TEXCOORD3\n#define v_FOG0 zp_gs_FOG0\n");
    // WRAP3 = v and q; set 0 untouched.
    const std::string geometry = GenerateWrapGeometryGlsl(vertex, 0xAu << 12, WrapPrimitive::Lines);
    EXPECT_NE(geometry.find("layout(lines) in;"), std::string::npos);
    EXPECT_NE(geometry.find("ZP_SHADE in vec4 zp_gs_COLOR0[];"), std::string::npos);
    EXPECT_NE(geometry.find("ZP_SHADE out vec4 v_COLOR0;"), std::string::npos);
    EXPECT_NE(geometry.find("zp_wrap(zp_t3, vec4(0.0, 1.0, 0.0, 1.0));"), std::string::npos);
    EXPECT_EQ(geometry.find("zp_t0"), std::string::npos);
    EXPECT_NE(geometry.find("v_TEXCOORD0 = zp_gs_TEXCOORD0[i];"), std::string::npos);
}
