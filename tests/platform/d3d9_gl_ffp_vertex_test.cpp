// The fixed-function vertex side of the gl back end (placement of
// pre-transformed and transformed vertices, coordinate sets) and its mixing
// with compiled programs of the other stage.
#include "d3d9_gl_ffp_fixture.h"

#include <string>

namespace {

// Must match D3DFVF_XYZ | D3DFVF_DIFFUSE member for member, because its size is passed as the
// stride: 12 bytes of position and 4 of colour.
struct ColorVertex
{
    float x, y, z;
    D3DCOLOR diffuse;
};

// Laid out for D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2. Both coordinate pairs travel in every
// vertex, so the choice of set rests with the stage state alone.
struct TwoSetVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    float u0, v0, u1, v1;
};

// The row vector (x, y, z, 1) times a matrix.
std::array<float, 4> Transform(const std::array<float, 3>& p, const D3DMATRIX& m)
{
    // The fourth component of the point is taken as 1, so the last matrix row is added unscaled.
    // The result is not yet divided by w.
    std::array<float, 4> out;
    for (int c = 0; c < 4; ++c)
        out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
    return out;
}

// The varyings carry the names the vertex side must write, since the two stages meet by name when
// the program is linked.
constexpr char kTextureTimesColourProgram[] = R"(
ZP_SHADE in vec4 v_COLOR0;
in vec4 v_TEXCOORD0;
uniform sampler2D ps_s0;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = texture(ps_s0, v_TEXCOORD0.xy) * v_COLOR0; }
)";

// A glyph of 4 x 4 texels: white, opaque where the bit is set.
constexpr uint16_t kGlyph = 0b0110'1001'1111'1001;

bool GlyphBit(UINT x, UINT y)
{
    // Bits run row by row from the highest one: (0, 0) is bit 15 and (3, 3) is bit 0. The top row
    // 0110 therefore sets columns 1 and 2. Both coordinates must be below 4.
    return (kGlyph >> (15 - (y * 4 + x))) & 1;
}

} // namespace

class GlFfpVertex : public GlFfpDeviceTest
{
protected:
    // The caller owns the returned reference and has to release it after unbinding the texture.
    IDirect3DTexture9* GlyphTexture()
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x)
            {
                // Clear texels are white too, with alpha 0, so a draw that ignores alpha shows a
                // full square instead of the glyph.
                D3DCOLOR texel = GlyphBit(x, y) ? 0xFFFFFFFF : 0x00FFFFFF;
                // Rows are stepped by the pitch, which may be larger than the 16 bytes of four
                // texels.
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, &texel, 4);
            }
        texture->UnlockRect(0);
        return texture;
    }

    // Checks a glyph drawn 1:1 at (left, top) in colour over black.
    void ExpectGlyph(const std::vector<uint32_t>& pixels, UINT left, UINT top, D3DCOLOR colour)
    {
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
            {
                bool inside = x >= left && x < left + 4 && y >= top && y < top + 4;
                // The test of inside comes first, so GlyphBit only sees offsets from 0 to 3;
                // outside the glyph the unsigned subtractions could wrap. Alpha is masked off on
                // both sides, which leaves only the blended colour to compare.
                uint32_t wanted = inside && GlyphBit(x - left, y - top) ? (colour & 0x00FFFFFF) : 0;
                EXPECT_EQ(pixels[y * kSide + x] & 0x00FFFFFF, wanted) << x << "," << y;
            }
    }

    // With source alpha 1 the drawn colour replaces the target, and with 0 the target stays, so an
    // opaque diffuse colour leaves the glyph's own alpha to decide each pixel.
    void UseAlphaBlending()
    {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
};

TEST_F(GlFfpVertex, PretransformedQuadCoversExactlyItsPixelsWhereverTheViewportIs)
{
    // Pre-transformed positions are target coordinates and not relative to the viewport, so moving
    // its origin to (3, 3) must leave the quad on the same pixels.
    for (DWORD offset : {DWORD(0), DWORD(3)})
    {
        D3DVIEWPORT9 viewport{offset, offset, kSide - offset, kSide - offset, 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
        // A clear without rectangles is limited to the viewport. In the second pass the
        // three-pixel border outside it still holds the zeros of the first pass.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->SetFVF(kFfpScreenFvf);
        device->BeginScene();
        auto quad = ScreenQuad(5, 4, 11, 13, 0xFF30C090, 0);
        ASSERT_EQ(DrawStrip(quad.data(), 4, sizeof(FfpScreenVertex)), D3D_OK);
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBack();
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
            {
                // The right and bottom bounds are exclusive, so exactly 6 x 9 pixels are filled. A
                // placement off by one pixel in either direction fails here.
                bool inside = x >= 5 && x < 11 && y >= 4 && y < 13;
                EXPECT_EQ(pixels[y * kSide + x], inside ? 0xFF30C090u : 0u) << x << "," << y << " offset " << offset;
            }
    }
}

TEST_F(GlFfpVertex, WorldViewAndProjectionPlaceVerticesAsTheRowVectorProduct)
{
    D3DMATRIX world = Identity();
    world._11 = 2.0f;
    world._22 = 1.5f;
    // Direct3D multiplies row vectors, so the translation sits in the fourth row.
    world._41 = 0.5f;
    world._42 = -0.25f;
    D3DMATRIX view = Identity();
    // Moves the quad in front of the eye: the top corners with z = 0 end up at depth 4 and the
    // bottom ones with z = 1 at depth 5.
    view._43 = 4.0f;
    // A perspective projection: w is the eye depth.
    D3DMATRIX projection = Identity();
    projection._11 = 1.6f;
    projection._22 = 1.2f;
    projection._33 = 1.0f;
    // Copies eye z into w. Together with _43 the depths become 3.5 / 4 and 4.5 / 5, both inside
    // the 0 to 1 range, so nothing is clipped by depth.
    projection._34 = 1.0f;
    projection._43 = -0.5f;
    projection._44 = 0.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    // Lighting is on by default and would replace the vertex colour with a lit one; these vertices
    // carry no normals.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const std::array<float, 3> corners[4] = {{-1.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {-1.0f, -1.0f, 1.0f},
                                             {1.0f, -1.0f, 1.0f}};
    std::vector<ColorVertex> vertices;
    float screen[4][2];
    // World comes first because the vector stands on the left of the product.
    D3DMATRIX all = GlKit::Multiply(GlKit::Multiply(world, view), projection);
    for (int i = 0; i < 4; ++i)
    {
        vertices.push_back({corners[i][0], corners[i][1], corners[i][2], 0xFFFF8000});
        // For the first corner (-1, 1, 0) this gives x = -2.4, y = 1.5 and w = 4, so -0.6 and
        // 0.375 after the division. On screen that is 0.2 of kSide across and 0.3125 of it down.
        std::array<float, 4> clip = Transform(corners[i], all);
        screen[i][0] = (clip[0] / clip[3] + 1.0f) * 0.5f * kSide;
        // Clip space has y pointing up and the target has it pointing down, hence the flipped
        // sign.
        screen[i][1] = (1.0f - clip[1] / clip[3]) * 0.5f * kSide;
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->BeginScene();
    ASSERT_EQ(DrawStrip(vertices.data(), 4, sizeof(ColorVertex)), D3D_OK);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadBack();
    // The projected quad is a trapezoid; a pixel centre (x, y) in Direct3D's
    // integer centres is inside when it lies between the edges.
    auto side = [&](int a, int b, float x, float y) {
        // A cross product, positive when the point lies to the inner side of the edge from a to b.
        // That sign holds only for corners walked clockwise on the screen, which for strip order
        // is 0, 1, 3, 2.
        return (screen[b][0] - screen[a][0]) * (y - screen[a][1]) - (screen[b][1] - screen[a][1]) * (x - screen[a][0]);
    };
    int checked = 0;
    for (UINT y = 0; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
        {
            float edges[4] = {side(0, 1, float(x), float(y)), side(1, 3, float(x), float(y)),
                              side(3, 2, float(x), float(y)), side(2, 0, float(x), float(y))};
            bool in = true, out = false, near = false;
            for (float e : edges)
            {
                in = in && e > 0.0f;
                out = out || e < 0.0f;
                // The value is the distance to the edge times the edge's length, so 0.5 skips only
                // a thin band along long edges.
                near = near || std::abs(e) < 0.5f;
            }
            if (near)
                continue; // a centre on an edge is left to the rasteriser's rules
            ++checked;
            EXPECT_EQ(pixels[y * kSide + x], in ? 0xFFFF8000u : 0u) << x << "," << y;
        }
    // Guards the skipping above: if too many centres counted as near an edge, the comparisons
    // would prove little.
    EXPECT_GT(checked, int(kSide * kSide) / 2);
}

TEST_F(GlFfpVertex, EachStageReadsTheCoordinateSetItsIndexNames)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    texture->LockRect(0, &locked, nullptr, 0);
    const D3DCOLOR texels[2] = {0xFF102030, 0xFFA0B0C0};
    // The texture has a single row, so one copy is enough and the pitch does not matter.
    std::memcpy(locked.pBits, texels, sizeof texels);
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    // The first colour argument is the texture by default, so the texel reaches the target
    // unchanged by the diffuse colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    for (DWORD index : {DWORD(0), DWORD(1)})
    {
        device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, index);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
        device->BeginScene();
        // Set 0 points at texel 0, set 1 at texel 1.
        TwoSetVertex quad[4] = {{-0.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f},
                                {15.5f, -0.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f},
                                {-0.5f, 15.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f},
                                {15.5f, 15.5f, 0.5f, 1.0f, 0xFFFFFFFF, 0.25f, 0.5f, 0.75f, 0.5f}};
        // Pixel centres lie on whole numbers, so the edges at -0.5 and 15.5 take in pixels 0 to
        // 15. The coordinates are the same at all four corners, 0.25 and 0.75 being the centres of
        // the two texels.
        ASSERT_EQ(DrawStrip(quad, 4, sizeof(TwoSetVertex)), D3D_OK);
        device->EndScene();
        EXPECT_EQ(ReadBack()[8 * kSide + 8], texels[index]) << "index " << index;
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlFfpVertex, VertexProgramWithFixedPixelStagesDrawsATextLikeQuad)
{
    IDirect3DVertexShader9* program = BindScreenProgram();
    ASSERT_NE(program, nullptr);
    IDirect3DTexture9* glyph = GlyphTexture();
    device->SetTexture(0, glyph);
    // White texels times the diffuse colour give that colour, and the glyph's alpha times 0xFF
    // stays 0 or 1 for the blending.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    UseAlphaBlending();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    // The vertex program is still fed through this format, which has to describe FfpScreenVertex.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
    device->BeginScene();
    // Four pixels by four, one for each texel, as ExpectGlyph requires.
    auto quad = ScreenQuad(6, 3, 10, 7, 0xFFE0A040, 0);
    ASSERT_EQ(DrawStrip(quad.data(), 4, sizeof(FfpScreenVertex)), D3D_OK);
    device->EndScene();
    ExpectGlyph(ReadBack(), 6, 3, 0xFFE0A040);
    // The program and texture are unbound before the test drops its own references.
    device->SetVertexShader(nullptr);
    device->SetTexture(0, nullptr);
    glyph->Release();
    program->Release();
}

TEST_F(GlFfpVertex, FixedVertexSideFeedsAPixelProgram)
{
    std::vector<uint8_t> bytes =
        GlKit::ProgramBytes(ProgramStage::Pixel, kTextureTimesColourProgram, false, {}, true);
    IDirect3DPixelShader9* program = nullptr;
    ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(bytes.data()), &program), D3D_OK);
    IDirect3DTexture9* glyph = GlyphTexture();
    // From here the program does the work of the texture stages, so no stage state is set in this
    // test.
    device->SetPixelShader(program);
    device->SetTexture(0, glyph);
    UseAlphaBlending();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device->SetFVF(kFfpScreenFvf);
    device->BeginScene();
    auto quad = ScreenQuad(2, 9, 6, 13, 0xFF40A0E0, 0);
    ASSERT_EQ(DrawStrip(quad.data(), 4, sizeof(FfpScreenVertex)), D3D_OK);
    device->EndScene();
    ExpectGlyph(ReadBack(), 2, 9, 0xFF40A0E0);
    device->SetPixelShader(nullptr);
    device->SetTexture(0, nullptr);
    glyph->Release();
    program->Release();
}

TEST_F(GlFfpVertex, FogFollowsAPixelProgramFromTheVertexSideOrTheDepth)
{
    constexpr char kColourProgram[] = R"(
ZP_SHADE in vec4 v_COLOR0;
layout(location = 0) out vec4 ps_color;
void main() { ps_color = v_COLOR0; }
)";
    std::vector<uint8_t> bytes = GlKit::ProgramBytes(ProgramStage::Pixel, kColourProgram, false);
    IDirect3DPixelShader9* program = nullptr;
    ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(bytes.data()), &program), D3D_OK);
    device->SetPixelShader(program);
    constexpr D3DCOLOR kColour = 0xFFE08040;
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    // Fog blends colour * f + fog * (1 - f). With black fog the second term vanishes, and the
    // expected pixel is just the colour scaled by f.
    device->SetRenderState(D3DRS_FOGCOLOR, 0xFF000000);
    auto expectFogged = [&](float f, D3DCOLOR specular, float z, const char* what) {
        FfpColor wanted = Unpack(kColour);
        for (int c = 0; c < 3; ++c)
            wanted[c] *= f;
        // Fog leaves alpha alone, so only three channels were scaled. One step of difference is
        // allowed for rounding to eight bits.
        uint32_t drawn = DrawScreenPixel(kColour, specular, 0, z);
        EXPECT_LE(ArgbDifference(drawn, Pack(wanted)), 1) << what << std::hex << ": " << drawn;
    };
    // The fixed vertex side hands on the specular alpha as the factor.
    expectFogged(float(0x60) / 255.0f, 0x60000000, 0.5f, "vertex factor");
    // Table fog reads the depth.
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_LINEAR);
    // Render states are DWORDs, so float values are passed as their bit patterns.
    device->SetRenderState(D3DRS_FOGSTART, GlKit::FloatBits(0.25f));
    device->SetRenderState(D3DRS_FOGEND, GlKit::FloatBits(0.75f));
    // The factor is (0.75 - 0.5) / (0.75 - 0.25) = 0.5. The specular alpha is 0 here, so a draw
    // that still used the vertex factor would come out black.
    expectFogged(0.5f, 0, 0.5f, "linear table fog");
    device->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_EXP);
    device->SetRenderState(D3DRS_FOGDENSITY, GlKit::FloatBits(2.0f));
    // The start and end values are still set but have no part in this mode: the factor is
    // exp(-1.2), about 0.30.
    expectFogged(std::exp(-2.0f * 0.6f), 0, 0.6f, "exponential table fog");
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The table mode stays set, so this shows that the enable flag alone switches fog off.
    expectFogged(1.0f, 0, 0.6f, "fog off");
    device->SetPixelShader(nullptr);
    program->Release();
}
