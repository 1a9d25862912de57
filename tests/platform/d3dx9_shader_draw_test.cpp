// Compiled, linked and assembled programs drawn on the gl back end: the
// transform rule of vertex programs, and linked and assembled programs
// against HLSL programs that do the same.
#include "d3d9_gl_fixture.h"

#include "platform/d3dx9/d3dx9_shader.h"

#include <cmath>
#include <cstring>

namespace {

using GlKit::Identity;
using GlKit::Multiply;

// Constants written directly to registers need this, because a column-major HLSL matrix expects
// column i in register i while D3DMATRIX stores rows.
D3DMATRIX Transpose(const D3DMATRIX& a)
{
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[j][i];
    return r;
}

// Pixels of the target to clip space, as a row-vector matrix.
D3DMATRIX ScreenMatrix(UINT width, UINT height)
{
    // Maps pixel (0, 0) to clip (-1, 1) and (width, height) to (1, -1). Y is negated because
    // pixels count downwards and clip space upwards. The offsets sit in the last row, as a row
    // vector times a matrix requires.
    D3DMATRIX m = Identity();
    m.m[0][0] = 2.0f / float(width);
    m.m[1][1] = -2.0f / float(height);
    m.m[3][0] = -1.0f;
    m.m[3][1] = 1.0f;
    return m;
}

// The HLSL counterpart of the texture and tint fragments linked below. The sampler is fixed to s0
// so that it reads the texture BindTexture puts on stage 0.
const char kTwinPixel[] = R"(float4 vTint;
sampler2D sTex : register(s0);
float4 ps_main(float4 color : COLOR0, float2 uv : TEXCOORD0) : COLOR { return tex2D(sTex, uv) * color * vTint; }
)";

// Null entries are skipped. Callers name the type as IUnknown, since a list of different
// interfaces gives the compiler no single type to deduce.
template <class T>
void ReleaseAll(std::initializer_list<T*> objects)
{
    for (T* o : objects)
        if (o)
            o->Release();
}

// Adds to the GL device fixture the steps from shader source to pixels. Compile makes bytes and
// passes them to Create, which makes the device object and, if asked, its constant table. DrawQuad
// draws with a pair of programs and returns the pixels, using whatever constants and textures are
// set at the time, so these have to be set first.
class D3DXShaderDraw : public GlDeviceTest
{
protected:
    // A program of the given bytes on the device, and its constant table.
    template <class Shader>
    Shader* Create(ID3DXBuffer* bytes, ID3DXConstantTable** table)
    {
        Shader* shader = nullptr;
        const DWORD* words = static_cast<const DWORD*>(bytes->GetBufferPointer());
        HRESULT hr;
        // The two device calls take different pointer types, so the choice must be made at compile
        // time; an ordinary if would have to compile both calls for each type.
        if constexpr (std::is_same_v<Shader, IDirect3DVertexShader9>)
            hr = device->CreateVertexShader(words, &shader);
        else
            hr = device->CreatePixelShader(words, &shader);
        EXPECT_EQ(hr, D3D_OK);
        if (table != nullptr)
        {
            // The table is read out of the program bytes themselves, so this works alike for
            // compiled and linked programs.
            EXPECT_EQ(D3DXGetShaderConstantTable(words, table), D3D_OK);
        }
        // Create takes over the caller's reference to the bytes. The release must come last,
        // because words points into the buffer.
        bytes->Release();
        return shader;
    }

    template <class Shader>
    Shader* Compile(const char* source, ID3DXConstantTable** table)
    {
        bool vertex = std::is_same_v<Shader, IDirect3DVertexShader9>;
        ID3DXBuffer* bytes = nullptr;
        ID3DXBuffer* errors = nullptr;
        HRESULT hr = D3DXCompileShader(source, UINT(std::strlen(source)), nullptr, nullptr,
                                       vertex ? "vs_main" : "ps_main", vertex ? "vs_2_0" : "ps_2_0", 0, &bytes,
                                       &errors, nullptr);
        EXPECT_EQ(hr, D3D_OK) << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors)
            errors->Release();
        // Create releases the bytes, so they are not released here. Without bytes the result is
        // null, which the tests assert against.
        return bytes ? Create<Shader>(bytes, table) : nullptr;
    }

    // A 4 x 4 texture of distinct colours, point-sampled on stage 0.
    void BindTexture()
    {
        // The fixture holds the texture and releases it in TearDown, so a test calls this at most
        // once.
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // Rows are stepped by the locked pitch in bytes, which may be more than 4 texels x 4
        // bytes. Red and blue vary with x and green with y, so a flipped or shifted coordinate
        // changes the colour.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
                    0xff000000u | uint32_t(60 * x + 20) << 16 | uint32_t(60 * y + 20) << 8 | uint32_t(200 - 40 * x);
        // The texels must be unlocked before the texture is used for drawing.
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        // Point sampling returns whole texels, so a small difference in coordinates does not turn
        // into a blend of neighbours.
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    }

    std::vector<uint32_t> DrawQuad(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps)
    {
        // The clear colour differs from what the quad should show, so a test can tell a drawn
        // pixel from the background.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff102030, 1.0f, 0);
        device->BeginScene();
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vs);
        device->SetPixelShader(ps);
        EXPECT_EQ(DrawVertices(GlKit::Quad(8, 6, 56, 42, 0xffc08040)), D3D_OK);
        device->EndScene();
        return ReadBackBuffer();
    }

    // Returns the greatest channel difference over the pixels both images have; 0 means that they
    // agree there.
    static int LargestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        int most = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            most = std::max(most, ChannelDifference(a[i], b[i]));
        return most;
    }

    void TearDown() override
    {
        // Released before the base class ends its own set-up. It is null in a test that did not
        // call BindTexture.
        if (texture)
            texture->Release();
        GlDeviceTest::TearDown();
    }

    IDirect3DTexture9* texture = nullptr;
};

} // namespace

TEST_F(D3DXShaderDraw, RawTransposedWorldViewProjectionTransformsLikeTheRowVectorProduct)
{
    // The matrix is the program's only constant and takes registers 0 to 3. The test relies on
    // this when it writes them by number, without a constant table.
    IDirect3DVertexShader9* vs = Compile<IDirect3DVertexShader9>(
        "float4x4 mFixedTransform;\n"
        "float4 vs_main(float4 pos : POSITION, float4 c : COLOR0, out float4 oc : COLOR0) : POSITION\n"
        "{ oc = c; return mul(pos, mFixedTransform); }\n",
        nullptr);
    IDirect3DPixelShader9* ps =
        Compile<IDirect3DPixelShader9>("float4 ps_main(float4 c : COLOR0) : COLOR { return c; }", nullptr);
    ASSERT_TRUE(vs && ps);

    // World: scale, turn about z, move; view: back 4; projection: left-handed
    // perspective, 60 degrees, depth 0 at 0.5 and 1 at 20.
    D3DMATRIX world = Identity();
    const float turn = 0.4f;
    world.m[0][0] = 0.8f * std::cos(turn);
    world.m[0][1] = 0.8f * std::sin(turn);
    world.m[1][0] = -0.8f * std::sin(turn);
    world.m[1][1] = 0.8f * std::cos(turn);
    world.m[3][0] = 0.6f;
    world.m[3][1] = -0.3f;
    world.m[3][2] = 1.0f;
    D3DMATRIX view = Identity();
    view.m[3][2] = 4.0f;
    D3DMATRIX projection{};
    const float yScale = 1.0f / std::tan(0.5f * 1.0471976f);
    projection.m[0][0] = yScale * float(kHeight) / float(kWidth);
    projection.m[1][1] = yScale;
    // The near plane gives 0.5 x 20 / 19.5 - 0.5 x 20 / 19.5 = 0, and the far plane gives 19.5 x
    // 20 / 19.5 = 20, which divided by a w of 20 is 1.
    projection.m[2][2] = 20.0f / (20.0f - 0.5f);
    // Copies the view depth into w. The square lies at z = 1 in the world and the view adds 4, so
    // w is 5 at each corner.
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -0.5f * 20.0f / (20.0f - 0.5f);
    // Row vectors are multiplied from the left, so the world matrix comes first and the projection
    // last.
    const D3DMATRIX wvp = Multiply(Multiply(world, view), projection);
    const D3DMATRIX raw = Transpose(wvp);
    // Row i of the transposed matrix is column i of the product, which is what register i has to
    // hold for mul(pos, M).
    ASSERT_EQ(device->SetVertexShaderConstantF(0, &raw.m[0][0], 4), D3D_OK);

    // An object-space square, drawn and projected on the CPU as p x W x V x P.
    const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
    std::vector<GlTestVertex> square;
    // Started at opposite extremes so that the first projected corner sets all four bounds.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    // Two triangles sharing the edge between corners 1 and 2. Those corners are projected twice,
    // which does not alter the bounds.
    for (int i : {0, 1, 2, 2, 1, 3})
    {
        square.push_back({corners[i][0], corners[i][1], 0.0f, 1.0f, 0xffffffff, 0, 0});
        float clip[4] = {};
        const float p[4] = {corners[i][0], corners[i][1], 0.0f, 1.0f};
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k)
                clip[c] += p[k] * wvp.m[k][c];
        // Divides by w and maps -1..1 onto the width of the target. The line below flips y,
        // because rows count from the top.
        float x = (clip[0] / clip[3] + 1.0f) * 0.5f * float(kWidth);
        float y = (1.0f - clip[1] / clip[3]) * 0.5f * float(kHeight);
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // The two triangles should show whichever way they wind after projection, so culling is turned
    // off.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->BeginScene();
    device->SetVertexDeclaration(declaration);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    ASSERT_EQ(DrawVertices(square), D3D_OK);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadBackBuffer();

    int drawnLeft = int(kWidth), drawnRight = -1, drawnTop = int(kHeight), drawnBottom = -1;
    for (UINT y = 0; y < kHeight; ++y)
        for (UINT x = 0; x < kWidth; ++x)
            if (pixels[y * kWidth + x] == 0xffffffff)
            {
                drawnLeft = std::min(drawnLeft, int(x));
                drawnRight = std::max(drawnRight, int(x));
                drawnTop = std::min(drawnTop, int(y));
                drawnBottom = std::max(drawnBottom, int(y));
            }
    // The right bound stays at -1 if no white pixel was found, and the comparisons below would
    // then mean nothing.
    ASSERT_GE(drawnRight, 0) << "nothing drawn";
    // Pixel centres covered: from round(edge) to the last centre before the far edge.
    EXPECT_NEAR(drawnLeft, left, 1.0);
    // The last covered pixel's index plus one is its far edge, which makes it comparable to the
    // projected edge. One pixel of slack allows for the rule of centres.
    EXPECT_NEAR(drawnRight + 1, right, 1.0);
    EXPECT_NEAR(drawnTop, top, 1.0);
    EXPECT_NEAR(drawnBottom + 1, bottom, 1.0);
    ReleaseAll<IUnknown>({vs, ps});
}

TEST_F(D3DXShaderDraw, LinkedAndAssembledProgramsRenderAsTheirHlslTwins)
{
    BindTexture();
    const D3DMATRIX screen = ScreenMatrix(kWidth, kHeight);
    const D3DXVECTOR4 color{0.5f, 1.0f, 0.75f, 1.0f};
    const D3DXVECTOR4 tint{1.0f, 0.5f, 1.0f, 1.0f};

    ID3DXConstantTable* vsTable = nullptr;
    ID3DXConstantTable* psTable = nullptr;
    IDirect3DVertexShader9* twinVs = Compile<IDirect3DVertexShader9>(GlKit::kTransformVertexHlsl, &vsTable);
    IDirect3DPixelShader9* twinPs = Compile<IDirect3DPixelShader9>(kTwinPixel, &psTable);
    ASSERT_TRUE(twinVs && twinPs);
    // The matrix goes in untransposed here, because the constant table packs it by columns itself.
    vsTable->SetMatrix(device, "mFixedTransform", &screen);
    vsTable->SetVector(device, "vColor", &color);
    psTable->SetVector(device, "vTint", &tint);
    // The reference image for both comparisons below, taken while the twin's own constants are
    // set.
    std::vector<uint32_t> twin = DrawQuad(twinVs, twinPs);
    // Pixel (32, 24) lies inside the quad, which spans 8 to 56 and 6 to 42. Without this check,
    // images that are all background would compare as equal.
    EXPECT_NE(twin[24 * kWidth + 32], 0xff102030u) << "the twin draws";

    // Linked: the same steps as fragments.
    ID3DXFragmentLinker* linker = nullptr;
    ID3DXBuffer* gathered = nullptr;
    ASSERT_EQ(D3DXCreateFragmentLinker(device, 0, &linker), D3D_OK);
    ASSERT_EQ(D3DXGatherFragments(GlKit::kQuadFragmentsHlsl, UINT(std::strlen(GlKit::kQuadFragmentsHlsl)), nullptr,
                                  nullptr, 0, &gathered, nullptr),
              D3D_OK);
    ASSERT_EQ(linker->AddFragments(static_cast<const DWORD*>(gathered->GetBufferPointer())), D3D_OK);
    gathered->Release();
    // Looks up the fragments by name and links them in the order given. The caller owns the
    // returned bytes and hands them to Create, which releases them.
    auto link = [&](const char* profile, std::initializer_list<const char*> names) {
        std::vector<D3DXHANDLE> handles;
        for (const char* name : names)
            handles.push_back(linker->GetFragmentHandleByName(name));
        ID3DXBuffer* bytes = nullptr;
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(linker->LinkShader(profile, 0, handles.data(), UINT(handles.size()), &bytes, &errors), D3D_OK)
            << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        if (errors)
            errors->Release();
        return bytes;
    };
    ID3DXConstantTable* linkedVsTable = nullptr;
    ID3DXConstantTable* linkedPsTable = nullptr;
    IDirect3DVertexShader9* linkedVs =
        Create<IDirect3DVertexShader9>(link("vs_2_0", {"fsh_transform", "fsh_color", "fsh_uv"}), &linkedVsTable);
    IDirect3DPixelShader9* linkedPs =
        Create<IDirect3DPixelShader9>(link("ps_2_0", {"fsh_texture", "fsh_tint"}), &linkedPsTable);
    ASSERT_TRUE(linkedVs && linkedPs);
    // Set again through the linked programs' own tables, since a linked program may place its
    // constants in other registers than the twin.
    linkedVsTable->SetMatrix(device, "mFixedTransform", &screen);
    linkedVsTable->SetVector(device, "vColor", &color);
    linkedPsTable->SetVector(device, "vTint", &tint);
    // One step per channel is allowed, for rounding where the two programs calculate in a
    // different order.
    EXPECT_LE(LargestDifference(DrawQuad(linkedVs, linkedPs), twin), 1);

    // Assembled: the matrix goes in raw, transposed, as the engine binds it.
    ID3DXBuffer* assembled = nullptr;
    ASSERT_EQ(D3DXAssembleShader(GlKit::kTransformVertexAssembly, UINT(std::strlen(GlKit::kTransformVertexAssembly)),
                                 nullptr, nullptr, 0, &assembled, nullptr),
              D3D_OK);
    // No table is asked for, so the constants below are written by register number: the matrix to
    // 0 to 3 and the colour to 4.
    IDirect3DVertexShader9* asmVs = Create<IDirect3DVertexShader9>(assembled, nullptr);
    ASSERT_TRUE(asmVs);
    const D3DMATRIX raw = Transpose(screen);
    device->SetVertexShaderConstantF(0, &raw.m[0][0], 4);
    device->SetVertexShaderConstantF(4, &color.x, 1);
    // The twin pixel program is used again, and setting the linked program's tint may have written
    // other registers, so its tint is set once more.
    psTable->SetVector(device, "vTint", &tint);
    EXPECT_LE(LargestDifference(DrawQuad(asmVs, twinPs), twin), 1);

    ReleaseAll<IUnknown>({twinVs, twinPs, linkedVs, linkedPs, asmVs, vsTable, psTable, linkedVsTable, linkedPsTable,
                          linker});
}
