// The fixed-function vertex side of the gl back end: vertex blending (world
// matrices by weight and by index), texture coordinate generation and
// texture transforms, point sizes. Vertices are drawn as points on pixels of
// their own.
#include "d3d9_gl_ffp_fixture.h"

#include <string>

namespace {

// The world (= view) position drawn on the centre of pixel (x, y).
std::array<float, 2> PixelPosition(float x, float y)
{
    // View space has its origin on pixel (8, 8) and y pointing up, while rows count downwards,
    // hence the flipped sign. Pixel (0, 0) is at (-8, 8) and pixel (15, 15) at (7, -7).
    return {x - 8.0f, 8.0f - y};
}

// Laid out for kIndexedFvf, and the order has to match it: of the two betas the first is the
// weight, and the last is read as four index bytes instead of a float.
struct IndexedVertex
{
    float x, y, z;
    float weight;
    BYTE indices[4];
    D3DCOLOR diffuse;
};
constexpr DWORD kIndexedFvf = D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_DIFFUSE;

// For D3DFVF_XYZB2 without the index flag: both betas are weights, and a third matrix gets what
// they leave of 1.
struct TwoWeightVertex
{
    float x, y, z;
    float weights[2];
    D3DCOLOR diffuse;
};

struct NormalVertex
{
    float x, y, z;
    float nx, ny, nz;
};

// Pre-transformed position with a three-component texture coordinate; its FVF needs
// D3DFVF_TEXCOORDSIZE3(0), or the stride and the coordinate would not fit.
struct ProjectedVertex
{
    float x, y, z, rhw;
    float u, v, q;
};

struct PlainVertex
{
    float x, y, z;
    float u, v;
};

// A separate opaque colour for each texel of the strip; red alone already tells them apart. Texel
// 1 is 0xFF18F025. The index must stay below 16, since at 16 red would pass 255 and spill into
// alpha.
D3DCOLOR TexelColour(unsigned i)
{
    return 0xFF000000u | ((i * 16 + 8) << 16) | ((255 - i * 15) << 8) | ((i * 37) & 0xFF);
}

// Draws points and reads the whole target back, so a test can tell from the lit pixel where a
// vertex went and from its colour which texel its coordinates chose. Pixel (x, y) is at index y *
// kSide + x.
class GlFfpTexgen : public GlFfpDeviceTest
{
protected:
    void SetUp() override
    {
        GlFfpDeviceTest::SetUp();
        D3DMATRIX projection = PixelProjection();
        device->SetTransform(D3DTS_PROJECTION, &projection);
        // Depth plays no part in these tests, and with lighting off the vertex colour or the
        // texture reaches the pixel unlit.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
    }

    // The vertex type supplies the stride, so it has to match the FVF handed in. The target is
    // cleared to 0, which marks pixels that no point covered. Failures are reported with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    template <class Vertex>
    std::vector<uint32_t> DrawPoints(const std::vector<Vertex>& points, DWORD fvf)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device->SetFVF(fvf);
        EXPECT_EQ(device->BeginScene(), D3D_OK);
        EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, UINT(points.size()), points.data(), sizeof(Vertex)),
                  D3D_OK);
        device->EndScene();
        return ReadBack();
    }

    // A 16 x 1 texture of distinct texels on stage 0, selected as the colour.
    IDirect3DTexture9* UseStripTexture()
    {
        // The creation reference goes to the caller, and each test ends by unbinding the texture
        // and releasing it.
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(16, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (unsigned i = 0; i < 16; ++i)
        {
            D3DCOLOR c = TexelColour(i);
            // The strip has a single row, so the pitch is not needed to find a texel.
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + i * 4, &c, 4);
        }
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        return texture;
    }
};

} // namespace

TEST_F(GlFfpTexgen, FvfBlendWeightsCountTheBetasBeforeTheIndices)
{
    struct Case
    {
        DWORD fvf;
        BYTE weightType; // D3DDECLTYPE_UNUSED when there are none
        bool indices;
    };
    // With the index flag the last beta is not a weight: B2 leaves one float, B5 leaves four, and
    // B1 leaves none.
    const Case cases[] = {
        {D3DFVF_XYZB1, D3DDECLTYPE_FLOAT1, false},
        {D3DFVF_XYZB3, D3DDECLTYPE_FLOAT3, false},
        {D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4, D3DDECLTYPE_FLOAT1, true},
        {D3DFVF_XYZB5 | D3DFVF_LASTBETA_UBYTE4, D3DDECLTYPE_FLOAT4, true},
        {D3DFVF_XYZB1 | D3DFVF_LASTBETA_UBYTE4, D3DDECLTYPE_UNUSED, true},
    };
    for (const Case& c : cases)
    {
        ASSERT_EQ(device->SetFVF(c.fvf), D3D_OK) << std::hex << c.fvf;
        IDirect3DVertexDeclaration9* declaration = nullptr;
        ASSERT_EQ(device->GetVertexDeclaration(&declaration), D3D_OK);
        // One more than the maximum, to hold the end marker that GetDeclaration also writes.
        D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
        UINT count = MAXD3DDECLLENGTH + 1;
        ASSERT_EQ(declaration->GetDeclaration(elements, &count), D3D_OK);
        declaration->Release();
        BYTE weightType = D3DDECLTYPE_UNUSED;
        bool indices = false;
        // Stops one short of the count to leave the end marker out.
        for (UINT i = 0; i + 1 < count; ++i)
        {
            if (elements[i].Usage == D3DDECLUSAGE_BLENDWEIGHT)
                weightType = elements[i].Type;
            if (elements[i].Usage == D3DDECLUSAGE_BLENDINDICES)
                indices = elements[i].Type == D3DDECLTYPE_UBYTE4;
        }
        EXPECT_EQ(weightType, c.weightType) << std::hex << c.fvf;
        EXPECT_EQ(indices, c.indices) << std::hex << c.fvf;
    }
    EXPECT_EQ(device->SetFVF(D3DFVF_XYZB5), D3DERR_INVALIDCALL) << "five weights need indices as the last beta";
}

TEST_F(GlFfpTexgen, IndexedBlendingReachesAll256WorldMatrices)
{
    // Matrix i moves the origin onto pixel i of the 16 x 16 target.
    for (unsigned i = 0; i < 256; ++i)
    {
        auto p = PixelPosition(float(i % 16), float(i / 16));
        D3DMATRIX m = Translation(p[0], p[1], 50.0f);
        ASSERT_EQ(device->SetTransform(D3DTS_WORLDMATRIX(i), &m), D3D_OK);
    }
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    // With zero weights a vertex follows the one matrix its first index names, and the 0.0 in the
    // weight field does not matter.
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_0WEIGHTS);
    std::vector<IndexedVertex> points;
    // Indices run backwards against the order of the points, so using the point's number instead
    // of its index would put each colour on the wrong pixel.
    for (unsigned i = 0; i < 256; ++i)
        points.push_back({0, 0, 0, 0.0f, {BYTE(255 - i), 0, 0, 0}, 0xFF000000u | (i * 0x010203u)});
    std::vector<uint32_t> pixels = DrawPoints(points, kIndexedFvf);
    for (unsigned i = 0; i < 256; ++i)
        EXPECT_EQ(pixels[i], 0xFF000000u | ((255 - i) * 0x010203u)) << "matrix " << i;
}

TEST_F(GlFfpTexgen, IndexedBlendingWeighsTwoMatricesByTheVertexWeight)
{
    struct Case
    {
        BYTE first, second;
        float weight;
        float ax, ay, bx, by; // pixels the two matrices move the origin to
    };
    // The first case lands on (0.25 * 2 + 0.75 * 6, 0.25 * 2 + 0.75 * 10) = (5, 8). The others
    // cover index 255 with index 0, one matrix used twice, and a weight that leaves the second
    // matrix no share.
    const Case cases[] = {{3, 200, 0.25f, 2, 2, 6, 10}, {255, 0, 0.5f, 14, 1, 2, 13}, {17, 17, 0.9f, 9, 9, 9, 9},
                          {128, 64, 1.0f, 12, 4, 0, 0}};
    device->SetRenderState(D3DRS_INDEXEDVERTEXBLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_1WEIGHTS);
    for (const Case& c : cases)
    {
        auto a = PixelPosition(c.ax, c.ay), b = PixelPosition(c.bx, c.by);
        D3DMATRIX ma = Translation(a[0], a[1], 50.0f), mb = Translation(b[0], b[1], 50.0f);
        device->SetTransform(D3DTS_WORLDMATRIX(c.first), &ma);
        // With equal indices a second call would overwrite the first matrix, so the expected
        // position below uses the first target for both shares.
        if (c.second != c.first)
            device->SetTransform(D3DTS_WORLDMATRIX(c.second), &mb);
        std::vector<IndexedVertex> points = {{0, 0, 0, c.weight, {c.first, c.second, 0, 0}, 0xFF40FF80}};
        std::vector<uint32_t> pixels = DrawPoints(points, kIndexedFvf);
        float x = c.weight * c.ax + (1 - c.weight) * (c.second != c.first ? c.bx : c.ax);
        float y = c.weight * c.ay + (1 - c.weight) * (c.second != c.first ? c.by : c.ay);
        // Rounded, not truncated, because the float sum may fall just short of the whole pixel.
        unsigned px = unsigned(std::lround(x)), py = unsigned(std::lround(y));
        EXPECT_EQ(pixels[py * kSide + px], 0xFF40FF80u) << int(c.first) << "," << int(c.second);
        // Exactly one lit pixel: the point is blended to one place, not drawn once for each
        // matrix.
        EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0xFF40FF80u), 1);
    }
}

TEST_F(GlFfpTexgen, PlainBlendingUsesTheFirstWorldMatricesAndTheRemainingWeight)
{
    auto a = PixelPosition(2, 3), b = PixelPosition(10, 3), c = PixelPosition(2, 15);
    D3DMATRIX ma = Translation(a[0], a[1], 50), mb = Translation(b[0], b[1], 50), mc = Translation(c[0], c[1], 50);
    device->SetTransform(D3DTS_WORLD, &ma);
    device->SetTransform(D3DTS_WORLD1, &mb);
    device->SetTransform(D3DTS_WORLD2, &mc);
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_2WEIGHTS);
    // 0.5 of the first, 0.25 of the second, the rest (0.25) of the third.
    std::vector<TwoWeightVertex> points = {{0, 0, 0, {0.5f, 0.25f}, 0xFFFFFF00}};
    std::vector<uint32_t> pixels = DrawPoints(points, D3DFVF_XYZB2 | D3DFVF_DIFFUSE);
    EXPECT_EQ(pixels[6 * kSide + 4], 0xFFFFFF00u); // (0.5*2 + 0.25*10 + 0.25*2, 0.5*3 + 0.25*3 + 0.25*15)
    // The vertices still carry their weights, but they are now ignored and the point goes to the
    // first matrix's pixel (2, 3).
    device->SetRenderState(D3DRS_VERTEXBLEND, D3DVBF_DISABLE);
    pixels = DrawPoints(points, D3DFVF_XYZB2 | D3DFVF_DIFFUSE);
    EXPECT_EQ(pixels[3 * kSide + 2], 0xFFFFFF00u) << "without blending only the world matrix counts";
}

TEST_F(GlFfpTexgen, CameraSpacePositionThroughATextureMatrix)
{
    IDirect3DTexture9* texture = UseStripTexture();
    // The shift of 3 makes view x differ from object x. Coordinates generated from the
    // untransformed position would be three texels off.
    D3DMATRIX view = Translation(3.0f, 0.0f, 20.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    // u = (view x + 8) / 16 + half a texel, from the generated (x, y, z, 1).
    D3DMATRIX m = Identity();
    m._11 = 1.0f / 16.0f;
    // For pixel x, view x is x - 8, so u = (x - 8) / 16 + 0.5 + 1 / 32 = (x + 0.5) / 16, the
    // centre of texel x.
    m._41 = 0.5f + 1.0f / 32.0f;
    m._42 = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &m);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    std::vector<PlainVertex> points;
    for (unsigned x = 0; x < 16; ++x)
    {
        auto p = PixelPosition(float(x), 5);
        // Shifted back by 3 so that the view matrix brings the point onto its pixel. The vertex's
        // own coordinates are all zero and would give texel 0 everywhere if used.
        points.push_back({p[0] - 3.0f, p[1], 0, 0, 0});
    }
    std::vector<uint32_t> pixels = DrawPoints(points, D3DFVF_XYZ | D3DFVF_TEX1);
    for (unsigned x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[5 * kSide + x], TexelColour(x)) << x;
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlFfpTexgen, CameraSpaceNormalAndReflectionVector)
{
    IDirect3DTexture9* texture = UseStripTexture();
    D3DMATRIX view = Translation(0, 0, 20.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    std::vector<NormalVertex> points;
    for (unsigned x = 0; x < 16; ++x)
    {
        auto p = PixelPosition(float(x), 7);
        // The x of the normal is itself the centre of texel x. The normals are not unit length, so
        // the first draw also relies on them not being normalised.
        points.push_back({p[0], p[1], 0, (float(x) + 0.5f) / 16.0f, 0.5f, -1.0f});
    }
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
    std::vector<uint32_t> pixels = DrawPoints(points, D3DFVF_XYZ | D3DFVF_NORMAL);
    for (unsigned x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[7 * kSide + x], TexelColour(x)) << "normal " << x;

    // The reflection of the distant viewer's direction (0, 0, -1 towards the
    // eye) about the normalised normal: R = 2 (E . N) N - E.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    // Without a local viewer the eye direction is the same for all points, so the expected vector
    // depends on the normal alone and not on the pixel.
    device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    pixels = DrawPoints(points, D3DFVF_XYZ | D3DFVF_NORMAL);
    int checked = 0;
    for (unsigned x = 0; x < 16; ++x)
    {
        const NormalVertex& v = points[x];
        float length = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
        float n[3] = {v.nx / length, v.ny / length, v.nz / length};
        // For x = 7 the normalised normal has x about 0.387 and z about -0.825, so rx = 2 * 0.825
        // * 0.387, about 0.638, which falls in texel 10.
        float ed = -n[2]; // E . N with E = (0, 0, -1)
        float rx = 2 * ed * n[0];
        float texel = std::clamp(rx * 16.0f, 0.0f, 15.99f);
        // Close to an edge, a small difference in precision may choose either neighbour, so such
        // points are left out.
        if (std::abs(texel - std::round(texel)) < 0.1f)
            continue; // on a texel edge
        ++checked;
        EXPECT_EQ(pixels[7 * kSide + x], TexelColour(unsigned(texel))) << "reflection " << x;
    }
    // Keeps the skipping above from leaving the test with too few points to mean anything.
    EXPECT_GT(checked, 8);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlFfpTexgen, TwoDimensionalCoordinatesTakeTheThirdMatrixRowAsTranslation)
{
    IDirect3DTexture9* texture = UseStripTexture();
    D3DMATRIX m = Identity();
    m._31 = 0.25f; // (u, v, 1, 0): the third row moves, the fourth does not
    // If the fourth row were applied as well, the lookup would move by half the strip, eight
    // texels.
    m._41 = 0.5f;
    device->SetTransform(D3DTS_TEXTURE0, &m);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    std::vector<PlainVertex> points;
    for (unsigned x = 0; x < 16; ++x)
    {
        auto p = PixelPosition(float(x), 9);
        // The 0.25 taken off here is what the third matrix row adds back, which brings u to the
        // centre of texel x.
        points.push_back({p[0], p[1], 0, (float(x) + 0.5f) / 16.0f - 0.25f, 0.5f});
    }
    std::vector<uint32_t> pixels = DrawPoints(points, D3DFVF_XYZ | D3DFVF_TEX1);
    for (unsigned x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[9 * kSide + x], TexelColour(x)) << x;
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlFfpTexgen, ProjectedCoordinatesAreDividedByTheirLastCount)
{
    IDirect3DTexture9* texture = UseStripTexture();
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    std::vector<ProjectedVertex> points;
    for (unsigned x = 0; x < 16; ++x)
    {
        // q changes from point to point, so no constant scale could stand in for the division. For
        // x = 4, q is 3.2 and u is 0.9: divided it gives 0.28125, texel 4, while undivided it
        // would fall in texel 14.
        float q = 2.0f + 0.3f * float(x);
        points.push_back({float(x), 11.0f, 0.5f, 1.0f, (float(x) + 0.5f) / 16.0f * q, 0.5f * q, q});
    }
    std::vector<uint32_t> pixels = DrawPoints(points, D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
    for (unsigned x = 0; x < 16; ++x)
        EXPECT_EQ(pixels[11 * kSide + x], TexelColour(x)) << x;
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(GlFfpTexgen, PointSizeFromTheStateOrTheVertexWithinItsLimits)
{
    // The member order follows the FVF used below: position, point size, then diffuse colour.
    struct SizedVertex
    {
        float x, y, z, rhw;
        float size;
        D3DCOLOR diffuse;
    };
    // Counts lit pixels along row 8, through the middle of the point; the background is 0.
    auto width = [&](const std::vector<uint32_t>& pixels) {
        int count = 0;
        for (unsigned x = 0; x < kSide; ++x)
            count += pixels[8 * kSide + x] != 0;
        return count;
    };
    device->SetRenderState(D3DRS_POINTSIZE, GlKit::FloatBits(5.0f));
    std::vector<FfpScreenVertex> plain = {{8.0f, 8.0f, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0}};
    EXPECT_EQ(width(DrawPoints(plain, kFfpScreenFvf)), 5);
    // The size in the vertex wins over the 5 still set in the render state.
    std::vector<SizedVertex> sized = {{8.0f, 8.0f, 0.5f, 1.0f, 3.0f, 0xFFFFFFFF}};
    EXPECT_EQ(width(DrawPoints(sized, D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE)), 3);
    // The maximum limits the vertex's own size too, so 3 is cut to 2.
    device->SetRenderState(D3DRS_POINTSIZE_MAX, GlKit::FloatBits(2.0f));
    EXPECT_EQ(width(DrawPoints(sized, D3DFVF_XYZRHW | D3DFVF_PSIZE | D3DFVF_DIFFUSE)), 2);
}
