// The gl device drawn headless on llvmpipe: targets, read-back, winding,
// formats, buffers, programs, reset.

#include "d3d9_gl_fixture.h"

#include "platform/d3d9/d3d9_formats.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

// Checks where row 0 ends up. OpenGL counts rows from the bottom, Direct3D from the top, so one
// row in its own colour shows whether read-back turned the picture over: a flipped copy would hold
// 0x80112233 in its last row instead of its first.
TEST_F(GlDeviceTest, ClearFillsTheViewportAndReadBackStartsWithTheTopRow)
{
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff0096ff, 1.0f, 0),
              D3D_OK);
    // Right and bottom are exclusive, so y from 0 to 1 covers row 0 alone. The alpha of 0x80 in
    // the clear colour also shows that a clear stores alpha as given and does not force it to
    // opaque.
    D3DRECT topRow{0, 0, LONG(kWidth), 1};
    ASSERT_EQ(device->Clear(1, &topRow, D3DCLEAR_TARGET, 0x80112233, 1.0f, 0), D3D_OK);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[0], 0x80112233u);
    EXPECT_EQ(pixels[kWidth - 1], 0x80112233u);
    EXPECT_EQ(pixels[kWidth], 0xff0096ffu) << "row 1";
    EXPECT_EQ(pixels.back(), 0xff0096ffu) << "bottom row";
}

// A clear reaches the viewport, and only the part inside the scissor
// rectangle when the scissor test is on (Direct3D 9's rule).
TEST_F(GlDeviceTest, ClearKeepsToTheViewportAndToAnEnabledScissorRectangle)
{
    struct Case
    {
        const char* what;
        RECT scissor;
        BOOL enabled;
        RECT cleared; // empty: nothing
    };
    const D3DVIEWPORT9 viewport{8, 4, 16, 8, 0.0f, 1.0f};
    // The viewport starts at (8, 4) and is 16 by 8, so it ends at (24, 12). A scissor of (12, 6)
    // to (40, 30) overlaps it in (12, 6) to (24, 12). With the test off the same kind of rectangle
    // must have no effect, and with no overlap nothing may change.
    const Case cases[] = {
        {"scissor off", {0, 0, 1, 1}, FALSE, {8, 4, 24, 12}},
        {"scissor over part of the viewport", {12, 6, 40, 30}, TRUE, {12, 6, 24, 12}},
        {"scissor inside the viewport", {10, 5, 14, 7}, TRUE, {10, 5, 14, 7}},
        {"scissor beside the viewport", {0, 0, 1, 1}, TRUE, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // The black background must reach every pixel, so the viewport is widened and the scissor
        // test switched off first. Without this the limits left by the previous case would hold
        // back the black clear and leave its white pixels standing.
        D3DVIEWPORT9 whole{0, 0, kWidth, kHeight, 0.0f, 1.0f};
        ASSERT_EQ(device->SetViewport(&whole), D3D_OK);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
        device->SetScissorRect(&c.scissor);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.enabled);
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xffffffff, 1.0f, 0), D3D_OK) << c.what;
        std::vector<uint32_t> pixels = ReadBackBuffer();
        // Mismatches are counted over the whole target, outside the expected rectangle as well as
        // inside, and reported once per case instead of once per pixel.
        size_t wrong = 0;
        for (LONG y = 0; y < LONG(kHeight); ++y)
            for (LONG x = 0; x < LONG(kWidth); ++x)
            {
                bool inside = x >= c.cleared.left && x < c.cleared.right && y >= c.cleared.top && y < c.cleared.bottom;
                wrong += pixels[size_t(y) * kWidth + size_t(x)] != (inside ? 0xffffffffu : 0xff000000u) ? 1 : 0;
            }
        EXPECT_EQ(wrong, 0u) << c.what;
    }
}

// The front hands what changed to the back end at each clear and draw: a
// state set before a Clear must still rule the draw after it.
TEST_F(GlDeviceTest, StatesSetBeforeAClearRuleTheNextDraw)
{
    constexpr D3DCOLOR kClear = 0xff203040;
    constexpr D3DCOLOR kQuad = 0xffe0c0a0;
    struct Case
    {
        // Shown when the row fails. The flag drawn says whether pixel (10, 10) should end as kQuad
        // or stay at kClear.
        const char* what;
        std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
        bool drawn;
    };
    // Each row starts from the states of a new device and goes back to them.
    const Case cases[] = {
        {"nothing set", {}, true},
        {"blending that keeps the target",
         {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_SRCBLEND, D3DBLEND_ZERO}, {D3DRS_DESTBLEND, D3DBLEND_ONE}},
         false},
        {"no colour written", {{D3DRS_COLORWRITEENABLE, 0}}, false},
        {"a scissor rectangle elsewhere", {{D3DRS_SCISSORTESTENABLE, TRUE}}, false},
        {"a depth test that never passes", {{D3DRS_ZFUNC, D3DCMP_NEVER}}, false},
    };
    UseQuadPrograms(false);
    // The scissor row only switches the test on, so the rectangle has to be in place beforehand.
    // It covers pixel (0, 0) and so keeps the draw away from the sampled pixel (10, 10).
    const RECT corner{0, 0, 1, 1};
    ASSERT_EQ(device->SetScissorRect(&corner), D3D_OK);
    // Every state a row will touch is read before the first row changes anything, so the map holds
    // the values of the new device. Reading inside the second loop would also work only as long as
    // each row restores what it set.
    std::map<D3DRENDERSTATETYPE, DWORD> defaults;
    for (const Case& c : cases)
        for (const auto& entry : c.states)
            device->GetRenderState(entry.first, &defaults[entry.first]);
    for (const Case& c : cases)
    {
        for (const auto& [state, value] : c.states)
            ASSERT_EQ(device->SetRenderState(state, value), D3D_OK);
        // The clear has to stand between the state changes and the draw: it is the call that could
        // use up the pending changes without the draw seeing them.
        ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(DrawVertices(GlKit::Quad(0, 0, float(kWidth), float(kHeight), kQuad)), D3D_OK);
        device->EndScene();
        EXPECT_EQ(ReadBackBuffer()[10 * kWidth + 10], c.drawn ? kQuad : kClear) << c.what;
        // Puts back just the states this row changed, so that the next row is judged on its own
        // states alone.
        for (const auto& [state, value] : c.states)
            device->SetRenderState(state, defaults[state]);
    }
}

TEST_F(GlDeviceTest, CullModesFollowDirect3DWinding)
{
    // One row for each pairing of cull mode and winding. A back end that turns y over without also
    // swapping its idea of the front face would pass both D3DCULL_NONE rows and fail the four
    // others.
    struct Case
    {
        DWORD cull;
        bool clockwise;
        bool drawn;
    };
    // Direct3D culls the winding it names, as seen on screen.
    const Case cases[] = {
        {D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true}, {D3DCULL_CW, true, false},
        {D3DCULL_CW, false, true},   {D3DCULL_CCW, true, true},   {D3DCULL_CCW, false, false},
    };
    UseQuadPrograms(false);
    for (const Case& c : cases)
    {
        // Depth is cleared along with colour, so a triangle drawn at depth 0.5 in an earlier case
        // cannot influence this one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        // Screen y grows downwards: top-left, top-right, bottom-left runs clockwise.
        GlTestVertex a{4, 4, 0.5f, 1, 0xff00ff00, 0, 0};
        GlTestVertex b{40, 4, 0.5f, 1, 0xff00ff00, 0, 0};
        GlTestVertex d{4, 40, 0.5f, 1, 0xff00ff00, 0, 0};
        // Swapping the last two corners reverses the winding but covers the same area, so culling
        // is the only thing that can differ between the two triangles.
        std::vector<GlTestVertex> triangle = c.clockwise ? std::vector<GlTestVertex>{a, b, d}
                                                         : std::vector<GlTestVertex>{a, d, b};
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        ASSERT_EQ(DrawVertices(triangle), D3D_OK);
        ASSERT_EQ(device->EndScene(), D3D_OK);
        // Pixel (10, 10) lies well inside: it is 6 right of and 6 below the right-angled corner at
        // (4, 4), and the sum of 12 is far short of the legs' length of 36.
        uint32_t inside = ReadBackBuffer()[10 * kWidth + 10];
        EXPECT_EQ(inside == 0xff00ff00u, c.drawn)
            << "cull " << c.cull << (c.clockwise ? " clockwise" : " counter-clockwise");
    }
}

TEST_F(GlDeviceTest, QuadEdgesOnPixelCentresCoverAsDirect3DDoes)
{
    // Direct3D 9 places pixel centres on whole coordinates and takes a centre
    // lying on a top or left edge, never one on a bottom or right edge: a
    // quad from (2, 3) to (6, 8) covers columns 2-5 and rows 3-7, whether
    // drawn through a program or pre-transformed through fixed stages, on the
    // back buffer or into a texture level.
    struct Case
    {
        const char* name;
        bool program;
        bool textureLevel;
    };
    const Case cases[] = {{"program", true, false},
                          {"fixed stages", false, false},
                          {"program into a level", true, true},
                          {"fixed stages into a level", false, true}};
    IDirect3DTexture9* texture = nullptr;
    // Two levels are asked for and only level 0 is drawn into, so the case covers a target that is
    // one level of a chain. At 16 by 16 its size also differs from the back buffer's.
    ASSERT_EQ(device->CreateTexture(16, 16, 2, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                    nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetRenderTarget(0, &back), D3D_OK);
    for (const Case& c : cases)
    {
        IDirect3DSurface9* target = c.textureLevel ? level : back;
        // Setting target 0 also sets the viewport to the full size of that target, which is why
        // the clear and the draw need no SetViewport of their own.
        device->SetRenderTarget(0, target);
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
        // The clear above touches colour only, so whatever depth is stored stays. With the depth
        // test and culling off, coverage alone decides which pixels turn white.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        if (c.program)
            UseQuadPrograms(false, desc.Width, desc.Height);
        else
        {
            // With no programs bound, the fixed stages take over. XYZRHW marks positions that are
            // already in screen space, so no transform is applied. Selecting the diffuse argument
            // for both colour and alpha passes the vertex colour straight through, whatever
            // texture stage 0 may hold.
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
            device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        }
        ASSERT_EQ(device->BeginScene(), D3D_OK);
        // These corners belong to the quad described at the top of the test. Anyone changing them
        // must change the inside ranges in the loop below to match.
        std::vector<GlTestVertex> quad = GlKit::Quad(2.5f, 3.5f, 6.5f, 8.5f, 0xffffffff);
        ASSERT_EQ(DrawVertices(quad), D3D_OK) << c.name;
        device->EndScene();
        std::vector<uint32_t> pixels = ReadTarget(target);
        // The window checked reaches two columns past each side of the covered area, three rows
        // above it and two below, so an edge that is off by one pixel in either direction is
        // caught.
        for (UINT y = 0; y < 10; ++y)
            for (UINT x = 0; x < 8; ++x)
            {
                bool inside = x >= 2 && x < 6 && y >= 3 && y < 8;
                EXPECT_EQ(pixels[y * desc.Width + x], inside ? 0xffffffffu : 0xff000000u)
                    << c.name << " at " << x << "," << y;
            }
    }
    // The back buffer is bound again before the references are dropped, so the device no longer
    // draws into the texture level. GetRenderTarget and GetSurfaceLevel each added a reference
    // that has to be given back here, next to the texture's own.
    device->SetRenderTarget(0, back);
    back->Release();
    level->Release();
    texture->Release();
}

TEST_F(GlDeviceTest, TextureDrawnOneToOneMatchesItsTexelsExactly)
{
    constexpr UINT kSide = 16;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    // A fixed seed gives the same texels on each run, so a failure can be repeated. Neighbouring
    // texels differ widely, which makes even a slight sampling shift visible.
    std::mt19937 random(7);
    std::vector<uint32_t> texels(kSide * kSide);
    for (uint32_t& texel : texels)
        texel = random() | 0xff000000u;
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Rows are copied one at a time because the pitch is chosen by the device and may be larger
    // than the 64 bytes of a 16-texel row.
    for (UINT y = 0; y < kSide; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[y * kSide], kSide * 4);
    texture->UnlockRect(0);

    // Drawn one to one, each pixel centre should fall exactly on a texel centre, so linear
    // filtering has nothing to mix and must give the same answer as point. A shift of half a texel
    // could pass with point but would blend neighbours with linear.
    for (DWORD filter : {DWORD(D3DTEXF_POINT), DWORD(D3DTEXF_LINEAR)})
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        UseQuadPrograms(true);
        device->SetTexture(0, texture);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
        device->BeginScene();
        ASSERT_EQ(DrawVertices(GlKit::Quad(8, 4, 8 + kSide, 4 + kSide, 0)), D3D_OK);
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer();
        // The largest difference over all channels and pixels; a single wrong channel anywhere
        // makes it non-zero.
        int most = 0;
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
                most = std::max(most, ChannelDifference(pixels[(4 + y) * kWidth + 8 + x], texels[y * kSide + x]));
        EXPECT_EQ(most, 0) << "filter " << filter;
        // The target was cleared to 0 and every texel has full alpha, so a quad drawn one row too
        // high or one column too far left would leave a non-zero value here.
        EXPECT_EQ(pixels[3 * kWidth + 8], 0u) << "nothing above the quad";
        EXPECT_EQ(pixels[4 * kWidth + 7], 0u) << "nothing left of the quad";
    }
    device->SetTexture(0, nullptr);
    texture->Release();
}

namespace {

// One texel value of a format, repeated over a 4 x 4 level (one block for the
// compressed formats).
struct FormatCase
{
    D3DFORMAT format;
    std::vector<uint8_t> texel;   // one pixel, or one 4 x 4 block
    uint32_t expected;            // the sampled colour, 0xAARRGGBB
};

// Takes int so that the tables can list plain literals such as 0x80 without a cast to a byte; each
// value is cut to its low eight bits.
std::vector<uint8_t> TexelBytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

} // namespace

TEST_F(GlDeviceTest, EachFormatSamplesAsDirect3DReadsIt)
{
    // Bytes are in memory order, lowest first: 10 20 40 80 is blue, green, red, alpha and reads as
    // 0x80402010. Channels a format lacks read as one, as in X8R8G8B8 and the float formats,
    // except that A8 gives black. 0x001F in A1R5G5B5 has its top bit clear, hence alpha 0. A DXT3
    // alpha of 8 in four bits widens to 8 * 17 = 0x88.
    const FormatCase cases[] = {
        {D3DFMT_A8R8G8B8, TexelBytes({0x10, 0x20, 0x40, 0x80}), 0x80402010},
        {D3DFMT_X8R8G8B8, TexelBytes({0x10, 0x20, 0x40, 0x00}), 0xff402010},
        {D3DFMT_R5G6B5, TexelBytes({0x00, 0xF8}), 0xffff0000},
        {D3DFMT_A1R5G5B5, TexelBytes({0x1F, 0x00}), 0x000000ff},
        {D3DFMT_A4R4G4B4, TexelBytes({0xF0, 0xF0}), 0xff00ff00},
        {D3DFMT_A8, TexelBytes({0x80}), 0x80000000},
        // 0.5 as a half float; 0.25 as a float.
        {D3DFMT_R16F, TexelBytes({0x00, 0x38}), 0xff80ffff},
        {D3DFMT_R32F, TexelBytes({0x00, 0x00, 0x80, 0x3E}), 0xff40ffff},
        // Both end colours pure red (R5G6B5 0xF800), every index 0.
        {D3DFMT_DXT1, TexelBytes({0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}), 0xffff0000},
        {D3DFMT_DXT3, TexelBytes({0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}),
         0x88ff0000},
        {D3DFMT_DXT5, TexelBytes({0x40, 0x40, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}), 0x40ff0000},
    };
    for (const FormatCase& c : cases)
    {
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK)
            << c.format;
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        // A compressed block of 8 or 16 bytes already describes all 4 x 4 texels, so it is copied
        // once. The other formats need their single texel written 16 times, stepping by its size
        // in x and by the pitch in y.
        bool block = c.texel.size() >= 8 && (c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT3 ||
                                             c.format == D3DFMT_DXT5);
        for (UINT y = 0; y < (block ? 1u : 4u); ++y)
            for (UINT x = 0; x < (block ? 1u : 4u); ++x)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * c.texel.size(),
                            c.texel.data(), c.texel.size());
        texture->UnlockRect(0);

        // None of the expected colours comes near this one, so a quad that was never drawn cannot
        // pass as a correct sample.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x12345678, 1.0f, 0);
        UseQuadPrograms(true);
        device->SetTexture(0, texture);
        device->BeginScene();
        // The 4 x 4 texture is stretched over 16 x 16 pixels. All its texels are equal, so neither
        // the filter nor the exact sampling position affects the result.
        ASSERT_EQ(DrawVertices(GlKit::Quad(0, 0, 16, 16, 0)), D3D_OK);
        device->EndScene();
        uint32_t sampled = ReadBackBuffer()[8 * kWidth + 8];
        // One step of slack covers rounding: 0.5 * 255 is 127.5 and may be stored as 127 or 128.
        EXPECT_LE(ChannelDifference(sampled, c.expected), 1)
            << FindD3DFormat(c.format)->name << std::hex << " read 0x" << sampled << " not 0x" << c.expected;
        device->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(GlDeviceTest, RectangleLocksReachOnlyTheirPartOfTheLevel)
{
    // One 4 x 4 block (or pixel run) of a colour: a DXT1 block with both end
    // colours the same R5G6B5 value, or four A8R8G8B8 pixels.
    struct Colour
    {
        uint16_t r5g6b5;
        uint32_t argb;
    };
    const Colour blue{0x001F, 0xff0000ff};
    const Colour red{0xF800, 0xffff0000};
    const Colour green{0x07E0, 0xff00ff00};
    constexpr UINT kSide = 16;
    struct Fill
    {
        RECT rect;
        Colour colour;
    };
    // The whole level, a part narrower than the level over two block rows,
    // a part as wide as the level, a part at the right edge.
    const Fill fills[] = {{{0, 0, 16, 16}, blue}, {{4, 4, 12, 12}, red}, {{0, 12, 16, 16}, green},
                          {{12, 0, 16, 4}, green}};
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_A8R8G8B8})
    {
        const bool block = format == D3DFMT_DXT1;
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        for (const Fill& fill : fills)
        {
            D3DLOCKED_RECT locked;
            ASSERT_EQ(texture->LockRect(0, &locked, &fill.rect, 0), D3D_OK);
            const UINT width = UINT(fill.rect.right - fill.rect.left);
            const UINT height = UINT(fill.rect.bottom - fill.rect.top);
            // pBits points at the rectangle's own top-left corner while the pitch remains that of
            // the level. The 8 x 8 red part is therefore two rows of two 8-byte blocks in DXT1,
            // where one pitch steps over a row of blocks, and eight rows of eight 4-byte pixels in
            // A8R8G8B8.
            for (UINT row = 0; row < (block ? height / 4 : height); ++row)
                for (UINT x = 0; x < (block ? width / 4 : width); ++x)
                {
                    uint8_t* at =
                        static_cast<uint8_t*>(locked.pBits) + size_t(row) * locked.Pitch + x * (block ? 8 : 4);
                    if (block)
                    {
                        // The same end colour twice, low byte first, then four zero bytes of
                        // indices, so all 16 texels take the first end colour.
                        const uint8_t bytes[8] = {uint8_t(fill.colour.r5g6b5), uint8_t(fill.colour.r5g6b5 >> 8),
                                                  uint8_t(fill.colour.r5g6b5), uint8_t(fill.colour.r5g6b5 >> 8),
                                                  0, 0, 0, 0};
                        std::memcpy(at, bytes, sizeof bytes);
                    }
                    else
                        std::memcpy(at, &fill.colour.argb, 4);
                }
            ASSERT_EQ(texture->UnlockRect(0), D3D_OK);
        }

        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        UseQuadPrograms(true);
        device->SetTexture(0, texture);
        device->BeginScene();
        ASSERT_EQ(DrawVertices(GlKit::Quad(0, 0, kSide, kSide, 0)), D3D_OK);
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (UINT y = 0; y < kSide; ++y)
            for (UINT x = 0; x < kSide; ++x)
            {
                // Replays the fills in order, and the last one to cover the pixel wins. Pixel (13,
                // 2) starts blue and turns green through the fourth fill; (5, 5) turns red through
                // the second.
                uint32_t expected = blue.argb;
                for (const Fill& fill : fills)
                    if (LONG(x) >= fill.rect.left && LONG(x) < fill.rect.right && LONG(y) >= fill.rect.top &&
                        LONG(y) < fill.rect.bottom)
                        expected = fill.colour.argb;
                // Alpha is set on the value read, so only colour is compared. The three colours
                // use channels that are either empty or full, which R5G6B5 widens to eight bits
                // without loss, so an exact match can be asked for.
                ASSERT_EQ(pixels[y * kWidth + x] | 0xff000000u, expected)
                    << FindD3DFormat(format)->name << " at " << x << ", " << y;
            }
        device->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(GlDeviceTest, DiscardOrphansAndNoOverwriteMapsWithoutWaiting)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Room for two quads of six vertices each: the first is written with DISCARD, the second
    // behind it with NOOVERWRITE.
    ASSERT_EQ(device->CreateVertexBuffer(12 * sizeof(GlTestVertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0,
                                         D3DPOOL_DEFAULT, &buffer, nullptr),
              D3D_OK);
    // Reads the counters afresh at each call. The check is an EXPECT because an ASSERT returns
    // without a value, which a lambda that returns the counts does not allow.
    auto counts = [buffer] {
        GlBufferCounts c;
        EXPECT_TRUE(GetGlBufferCounts(buffer, c));
        return c;
    };
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    UseQuadPrograms(false);
    device->SetStreamSource(0, buffer, 0, sizeof(GlTestVertex));
    device->BeginScene();

    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 6 * sizeof(GlTestVertex), &data, D3DLOCK_DISCARD), D3D_OK);
    std::vector<GlTestVertex> left = GlKit::Quad(0, 0, 16, 16, 0xffff0000);
    std::memcpy(data, left.data(), 6 * sizeof(GlTestVertex));
    buffer->Unlock();
    EXPECT_EQ(counts().orphans, 1u);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3D_OK);

    // The first quad is queued; the second goes behind it without waiting.
    ASSERT_EQ(buffer->Lock(6 * sizeof(GlTestVertex), 6 * sizeof(GlTestVertex), &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    std::vector<GlTestVertex> right = GlKit::Quad(32, 0, 48, 16, 0xff0000ff);
    std::memcpy(data, right.data(), 6 * sizeof(GlTestVertex));
    buffer->Unlock();
    EXPECT_EQ(counts().unsynchronisedWrites, 1u);
    // The second write must go into the same storage, so the orphan count stays at 1 while the
    // unsynchronised count rises.
    EXPECT_EQ(counts().orphans, 1u);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 2), D3D_OK);

    // DISCARD again: the queued draws keep the old contents.
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memset(data, 0, 12 * sizeof(GlTestVertex));
    buffer->Unlock();
    EXPECT_EQ(counts().orphans, 2u);
    device->EndScene();

    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[8 * kWidth + 8], 0xffff0000u);
    EXPECT_EQ(pixels[8 * kWidth + 40], 0xff0000ffu);
    // Column 24 lies in the gap between the quads, which span columns 0 to 15 and 32 to 47, so the
    // background must show through.
    EXPECT_EQ(pixels[8 * kWidth + 24], 0xff000000u);
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

// Locks are counted: the buffer stays locked until there have been as many unlocks as locks, and
// what was written through either pointer must then be visible to the draw.
TEST_F(GlDeviceTest, NestedLocksOfADefaultPoolBufferReachTheDrawWhenTheLastEnds)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(12 * sizeof(GlTestVertex), D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &buffer,
                                         nullptr),
              D3D_OK);
    std::vector<GlTestVertex> left = GlKit::Quad(0, 0, 16, 16, 0xffff0000);
    std::vector<GlTestVertex> right = GlKit::Quad(32, 0, 48, 16, 0xff0000ff);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(buffer->Lock(0, 6 * sizeof(GlTestVertex), &first, 0), D3D_OK);
    ASSERT_EQ(buffer->Lock(6 * sizeof(GlTestVertex), 6 * sizeof(GlTestVertex), &second, 0), D3D_OK);
    // Both copies are made after the second lock, so the pointer from the first lock has to stay
    // valid when another lock is taken.
    std::memcpy(first, left.data(), 6 * sizeof(GlTestVertex));
    std::memcpy(second, right.data(), 6 * sizeof(GlTestVertex));
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    UseQuadPrograms(false);
    // The buffer is bound while one lock is still open. The draw comes after the last unlock, so
    // binding early must not fix the contents at that moment.
    device->SetStreamSource(0, buffer, 0, sizeof(GlTestVertex));
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL) << "two locks, two unlocks";
    device->BeginScene();
    // Four triangles read all twelve vertices, so one draw shows the data of both locks.
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 4), D3D_OK);
    device->EndScene();

    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[8 * kWidth + 8], 0xffff0000u);
    EXPECT_EQ(pixels[8 * kWidth + 40], 0xff0000ffu);
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}

TEST_F(GlDeviceTest, BuffersInEveryPoolDrawTheSame)
{
    for (D3DPOOL pool : {D3DPOOL_DEFAULT, D3DPOOL_MANAGED, D3DPOOL_SYSTEMMEM})
    {
        IDirect3DVertexBuffer9* vertices = nullptr;
        IDirect3DIndexBuffer9* indices = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(GlTestVertex), 0, 0, pool, &vertices, nullptr), D3D_OK);
        ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, pool, &indices, nullptr), D3D_OK);
        std::vector<GlTestVertex> quad = GlKit::Quad(4, 4, 20, 20, 0xff00ff00);
        // The quad is a list of two triangles with six vertices, of which four are distinct
        // corners. The order 0, 1, 2, 2, 1, 3 rebuilds both triangles from them, sharing the edge
        // between 1 and 2, with corner 3 taken from quad[5].
        GlTestVertex corners[4] = {quad[0], quad[1], quad[2], quad[5]};
        void* data = nullptr;
        ASSERT_EQ(vertices->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, corners, sizeof corners);
        vertices->Unlock();
        const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
        ASSERT_EQ(indices->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, order, sizeof order);
        indices->Unlock();

        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        UseQuadPrograms(false);
        device->SetStreamSource(0, vertices, 0, sizeof(GlTestVertex));
        device->SetIndices(indices);
        device->BeginScene();
        // Base vertex 0, lowest index 0, four vertices, first index 0, two triangles. The vertex
        // count has to cover the highest index used, which is 3.
        ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK) << pool;
        device->EndScene();
        std::vector<uint32_t> pixels = ReadBackBuffer();
        EXPECT_EQ(pixels[10 * kWidth + 10], 0xff00ff00u) << "pool " << pool;
        EXPECT_EQ(pixels[30 * kWidth + 30], 0xff000000u) << "pool " << pool;
        // The buffers are unbound before they are released, so the next pool starts with no stream
        // or indices left over.
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
        vertices->Release();
        indices->Release();
    }
}

TEST_F(GlDeviceTest, ResetTakesANewSizeOnceDefaultPoolResourcesAreGone)
{
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 32;
    parameters.BackBufferHeight = 16;
    parameters.BackBufferFormat = D3DFMT_A8R8G8B8;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D24S8;
    // A default-pool resource blocks the reset, and the refused attempt leaves the device in the
    // not-reset state: Present reports it lost until a later Reset succeeds.
    EXPECT_EQ(device->Reset(&parameters), D3DERR_INVALIDCALL) << "a render-target texture is still alive";
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    // Dropping the last default-pool resource made here is what lets the same parameters succeed
    // on the second try.
    target->Release();

    ASSERT_EQ(device->Reset(&parameters), D3D_OK);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc;
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    // The viewport must follow the new back buffer without a SetViewport; a stale one would clip
    // or misplace the draw below.
    D3DVIEWPORT9 viewport;
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 32u);
    EXPECT_EQ(viewport.Height, 16u);
    IDirect3DVertexShader9* bound = nullptr;
    device->GetVertexShader(&bound);
    EXPECT_EQ(bound, nullptr) << "a reset unbinds everything";

    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    UseQuadPrograms(false, 32, 16);
    device->BeginScene();
    ASSERT_EQ(DrawVertices(GlKit::Quad(16, 8, 32, 16, 0xffffffff)), D3D_OK);
    device->EndScene();
    std::vector<uint32_t> pixels = ReadTarget(back);
    // Stops the test before the indexing below if the read-back has another size; the first index
    // used, 15 * 32 + 31 = 511, is the last of 512 pixels.
    ASSERT_EQ(pixels.size(), 32u * 16u);
    EXPECT_EQ(pixels[15 * 32 + 31], 0xffffffffu) << "bottom right of the new size";
    // Pixel (15, 7) touches the quad's top-left corner (16, 8) diagonally from outside, so it must
    // keep the clear colour.
    EXPECT_EQ(pixels[7 * 32 + 15], 0xff000000u);
    back->Release();
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
}

TEST_F(GlDeviceTest, BadProgramBytesAreRefused)
{
    IDirect3DVertexShader9* vertex = nullptr;
    IDirect3DPixelShader9* pixel = nullptr;
    const DWORD garbage[8] = {0xFFFE0200, 0x0000FFFF, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(device->CreateVertexShader(garbage, &vertex), D3DERR_INVALIDCALL);
    // A refused creation must leave the out pointer null, so a caller never holds an object that
    // was not made.
    EXPECT_EQ(vertex, nullptr);
    EXPECT_EQ(device->CreateVertexShader(nullptr, &vertex), D3DERR_INVALIDCALL);

    std::vector<uint8_t> pixelBytes = PixelRecord(GlKit::kColourPixelGlsl, false);
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(pixelBytes.data()), &vertex),
              D3DERR_INVALIDCALL)
        << "a pixel program is no vertex program";

    // The source text is the only thing wrong with this record, so the error has to come from
    // compiling it, and at creation instead of at the first draw.
    std::vector<uint8_t> broken = PixelRecord("void main() { this is not GLSL }", false);
    EXPECT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(broken.data()), &pixel), D3DERR_INVALIDCALL);
    EXPECT_EQ(pixel, nullptr);

    // A record whose size field runs past what the reader allows.
    std::vector<uint8_t> good = GlKit::ScreenVertexBytes();
    // Only this one byte differs from a working vertex record, so the refusal can have no other
    // cause.
    good[11] = 0x7F;
    EXPECT_EQ(device->CreateVertexShader(reinterpret_cast<const DWORD*>(good.data()), &vertex), D3DERR_INVALIDCALL);

    // Built with the same arguments as the record refused above as a vertex program. That it is
    // accepted here shows that the earlier refusal was about the kind of program.
    std::vector<uint8_t> valid = PixelRecord(GlKit::kColourPixelGlsl, false);
    ASSERT_EQ(device->CreatePixelShader(reinterpret_cast<const DWORD*>(valid.data()), &pixel), D3D_OK);
    UINT size = 0;
    // With a null buffer GetFunction reports only the size needed, which must be that of the whole
    // record passed in.
    ASSERT_EQ(pixel->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, valid.size());
    pixel->Release();
}

TEST_F(GlDeviceTest, CreationWantsExactlyOneWayOfProcessingVertices)
{
    D3DPRESENT_PARAMETERS parameters;
    parameters.BackBufferWidth = 8;
    parameters.BackBufferHeight = 8;
    IDirect3DDevice9* other = nullptr;
    // Neither flag and both flags together are refused; the creation after the loop, with exactly
    // one, shows that the other arguments were acceptable.
    for (DWORD flags : {DWORD(0), DWORD(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_SOFTWARE_VERTEXPROCESSING)})
    {
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, flags, &parameters, &other), D3DERR_INVALIDCALL);
        EXPECT_EQ(other, nullptr);
    }
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &other),
              D3D_OK);
    other->Release();
}

TEST_F(GlDeviceTest, DrawsReadingPastTheirBuffersAreRefused)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    // Nothing is ever written to the buffer: the test looks at return values and reads no pixels
    // back.
    ASSERT_EQ(device->CreateVertexBuffer(4 * sizeof(GlTestVertex), 0, 0, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    UseQuadPrograms(false);
    device->SetStreamSource(0, buffer, 0, sizeof(GlTestVertex));
    // The same arguments succeed once the scene has begun, so the missing scene is the only ground
    // for this refusal.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "outside a scene";
    device->BeginScene();
    // A strip of n triangles reads n + 2 vertices. Two triangles from vertex 0 read 0 to 3, which
    // just fits four vertices; started at vertex 1 they would read up to vertex 4, one past the
    // end.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "vertex 4 of 4";
    device->SetVertexShader(nullptr);
    // The range check must not depend on a vertex program being bound.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "also without programs";
    device->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "no stream";
    device->EndScene();
    buffer->Release();
}
