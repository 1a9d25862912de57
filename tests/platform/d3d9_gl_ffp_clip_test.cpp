// User clip planes of the gl back end (world space for the fixed-function
// vertex side, output space for vertex programs) and the occlusion and event
// queries.
#include "d3d9_gl_ffp_fixture.h"

#include "platform/d3d9/d3d9_program_record.h"

namespace {

struct WorldVertex
{
    float x, y, z;
    D3DCOLOR diffuse;
};

constexpr char kClipSpaceProgram[] = R"(
layout(location = 0) in vec4 a_POSITION0;
layout(location = 1) in vec4 a_COLOR0;
ZP_SHADE out vec4 v_COLOR0;
void main()
{
    gl_Position = vec4(a_POSITION0.xyz, 1.0);
    v_COLOR0 = a_COLOR0;
}
)";

class GlFfpClip : public GlFfpDeviceTest
{
protected:
    void SetUp() override
    {
        GlFfpDeviceTest::SetUp();
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    }

    // A square of world coordinates -1..1 (clip space as it stands with
    // identity matrices) over the whole target.
    std::vector<uint32_t> DrawSquare(float shiftX = 0.0f)
    {
        const WorldVertex square[4] = {{-1.0f - shiftX, 1.0f, 0.5f, 0xFF20E040},
                                       {1.0f - shiftX, 1.0f, 0.5f, 0xFF20E040},
                                       {-1.0f - shiftX, -1.0f, 0.5f, 0xFF20E040},
                                       {1.0f - shiftX, -1.0f, 0.5f, 0xFF20E040}};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(WorldVertex)), D3D_OK);
        device->EndScene();
        return ReadBack();
    }

    static bool Drawn(const std::vector<uint32_t>& pixels, UINT x, UINT y) { return pixels[y * kSide + x] != 0; }
};

} // namespace

TEST_F(GlFfpClip, FixedFunctionPlanesCutInWorldSpace)
{
    // The world matrix moves the square by 0.5 in x and the view moves it
    // back: on screen it stays where it was, but the plane x >= 0.3 is
    // tested against the world position, which is 0.5 further right.
    D3DMATRIX world = Identity();
    world._41 = 0.5f;
    D3DMATRIX view = Identity();
    view._41 = -0.5f;
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetTransform(D3DTS_VIEW, &view);
    const float plane[4] = {1.0f, 0.0f, 0.0f, -0.3f};
    ASSERT_EQ(device->SetClipPlane(0, plane), D3D_OK);
    std::vector<uint32_t> pixels = DrawSquare();
    for (UINT x = 0; x < kSide; ++x)
        EXPECT_TRUE(Drawn(pixels, x, 8)) << "not yet enabled, column " << x;
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE1);
    pixels = DrawSquare();
    for (UINT x = 0; x < kSide; ++x)
        EXPECT_TRUE(Drawn(pixels, x, 8)) << "another plane enabled, column " << x;
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE0);
    pixels = DrawSquare();
    // Pixel column X is centred on x = X / 8 - 1 on screen, X / 8 - 0.5 in
    // the world: the cut at 0.3 keeps columns 7 and up (in view or object
    // space it would keep 11 and up).
    for (UINT x = 0; x < kSide; ++x)
        EXPECT_EQ(Drawn(pixels, x, 8), x >= 7) << "column " << x;
}

TEST_F(GlFfpClip, TwoPlanesTogetherKeepTheirIntersection)
{
    const float right[4] = {1.0f, 0.0f, 0.0f, -0.06f}; // x >= 0.06: columns 9 and up
    const float top[4] = {0.0f, 1.0f, 0.0f, -0.45f};   // y >= 0.45: rows 0 to 4
    device->SetClipPlane(1, right);
    device->SetClipPlane(4, top);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE1 | D3DCLIPPLANE4);
    std::vector<uint32_t> pixels = DrawSquare();
    // Row 0 lies on the square's own edge and is left out.
    for (UINT y = 1; y < kSide; ++y)
        for (UINT x = 0; x < kSide; ++x)
            EXPECT_EQ(Drawn(pixels, x, y), x >= 9 && y <= 4) << x << "," << y;
}

TEST_F(GlFfpClip, ProgramPlanesCutInTheProgramsOutputSpace)
{
    ProgramRecord record;
    record.stage = ProgramStage::Vertex;
    record.glsl = kClipSpaceProgram;
    record.inputs = {{D3DDECLUSAGE_POSITION, 0, 0}, {D3DDECLUSAGE_COLOR, 0, 1}};
    std::vector<uint8_t> bytes = WriteProgramRecord(record);
    IDirect3DVertexShader9* program = nullptr;
    ASSERT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(bytes.data()), &program), D3D_OK);
    device->SetVertexShader(program);
    // A world matrix the program never reads: the plane sees clip space.
    D3DMATRIX world = Identity();
    world._41 = 5.0f;
    device->SetTransform(D3DTS_WORLD, &world);
    const float plane[4] = {0.0f, -1.0f, 0.0f, -0.06f}; // clip y <= -0.06: rows 9 and down
    device->SetClipPlane(2, plane);
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, D3DCLIPPLANE2);
    std::vector<uint32_t> pixels = DrawSquare();
    for (UINT y = 0; y < kSide; ++y)
        EXPECT_EQ(Drawn(pixels, 3, y), y >= 9) << "row " << y;
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    pixels = DrawSquare();
    EXPECT_TRUE(Drawn(pixels, 3, 2));
    device->SetVertexShader(nullptr);
    program->Release();
}

TEST_F(GlFfpClip, OcclusionQueryCountsTheSamplesOfAKnownQuad)
{
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), D3D_OK);
    EXPECT_EQ(query->GetDataSize(), 4u);
    DWORD samples = 0;
    EXPECT_EQ(query->GetData(&samples, sizeof samples, 0), D3DERR_INVALIDCALL) << "never issued";
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    device->SetFVF(kFfpScreenFvf);
    device->BeginScene();
    query->Issue(D3DISSUE_BEGIN);
    auto quad = ScreenQuad(3, 2, 8, 9, 0xFFFFFFFF, 0); // 5 x 7 pixels
    DrawStrip(quad.data(), 4, sizeof(FfpScreenVertex));
    EXPECT_EQ(query->GetData(&samples, sizeof samples, 0), D3DERR_INVALIDCALL) << "still being built";
    query->Issue(D3DISSUE_END);
    device->EndScene();
    HRESULT answer = S_FALSE;
    for (int tries = 0; answer == S_FALSE && tries < 1000000; ++tries)
        answer = query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH);
    ASSERT_EQ(answer, S_OK);
    EXPECT_EQ(samples, 35u);
    EXPECT_EQ(query->GetData(&samples, 2, 0), D3DERR_INVALIDCALL) << "room for fewer than 4 bytes";

    // Part of a second quad lies behind the first: only the rest passes.
    device->BeginScene();
    query->Issue(D3DISSUE_BEGIN);
    auto behind = ScreenQuad(5, 2, 12, 9, 0xFF0000FF, 0, 0.75f); // 7 x 7, 3 x 7 of it behind
    DrawStrip(behind.data(), 4, sizeof(FfpScreenVertex));
    query->Issue(D3DISSUE_END);
    device->EndScene();
    answer = S_FALSE;
    for (int tries = 0; answer == S_FALSE && tries < 1000000; ++tries)
        answer = query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH);
    ASSERT_EQ(answer, S_OK);
    EXPECT_EQ(samples, 28u);
    query->Release();
}

TEST_F(GlFfpClip, EventQueryIsDoneAfterAFlush)
{
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    EXPECT_EQ(query->GetDataSize(), DWORD(sizeof(BOOL)));
    EXPECT_EQ(query->Issue(D3DISSUE_BEGIN), D3DERR_INVALIDCALL) << "events only end";
    device->SetFVF(kFfpScreenFvf);
    device->BeginScene();
    auto quad = ScreenQuad(0, 0, 16, 16, 0xFF808080, 0);
    DrawStrip(quad.data(), 4, sizeof(FfpScreenVertex));
    device->EndScene();
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    BOOL done = FALSE;
    HRESULT answer = query->GetData(&done, sizeof done, 0);
    EXPECT_TRUE(answer == S_OK || answer == S_FALSE);
    answer = S_FALSE;
    for (int tries = 0; answer == S_FALSE && tries < 1000000; ++tries)
        answer = query->GetData(&done, sizeof done, D3DGETDATA_FLUSH);
    EXPECT_EQ(answer, S_OK);
    EXPECT_EQ(done, TRUE);
    EXPECT_EQ(query->GetData(nullptr, 0, 0), S_OK) << "a finished event stays finished";
    query->Release();
}
