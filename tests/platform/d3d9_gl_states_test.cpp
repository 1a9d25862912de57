// Render states of the gl device as Direct3D 9 applies them.

#include "d3d9_gl_fixture.h"

namespace {

// DrawQuad clears if asked, draws with the states the test has set, and returns pixel (8, 8) as A,
// R, G, B from the high byte down. States stay set between calls, so a test that draws again must
// undo what it no longer wants.
class GlStates : public GlDeviceTest
{
protected:
    // Draws one quad over the 16 x 16 top-left corner and returns its centre.
    uint32_t DrawQuad(D3DCOLOR color, bool clear = true, D3DCOLOR background = 0xff000000)
    {
        // Without the clear, colour, depth and stencil stay as earlier draws left them, which the
        // stencil test relies on.
        if (clear)
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, background, 1.0f, 0);
        UseQuadPrograms(false);
        device->BeginScene();
        EXPECT_EQ(DrawVertices(GlKit::Quad(0, 0, 16, 16, color)), D3D_OK);
        device->EndScene();
        return ReadBackBuffer()[8 * kWidth + 8];
    }
};

} // namespace

TEST_F(GlStates, BlendingWithSeparateAlphaFactorAndOperations)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
        D3DCOLOR source;
        D3DCOLOR background;
        uint32_t expected;
    };
    // In the first row alpha 0x80 is about 0.502. Red gives 255 * 0.502 = 0x80, blue 255 * 0.498 =
    // 0x7f, and alpha 128 * 0.502 + 255 * 0.498 = 0xbf. "Both source alpha" expects the same,
    // because that source factor overrides the destination factor given. Reverse subtract takes
    // the source from the target: 0x40 - 0x10 = 0x30, and alpha 0xff - 0xff = 0.
    const Case cases[] = {
        {"source alpha over",
         {{D3DRS_SRCBLEND, D3DBLEND_SRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}},
         0x80ff0000, 0xff0000ff, 0xbf80007f},
        {"both source alpha",
         {{D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}},
         0x80ff0000, 0xff0000ff, 0xbf80007f},
        {"additive",
         {{D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}},
         0xff400000, 0xff402000, 0xff802000},
        {"reverse subtract",
         {{D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ONE}, {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT}},
         0xff100000, 0xff402000, 0x00302000},
        {"blend factor",
         {{D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_BLENDFACTOR, 0x80808080}},
         0xffffffff, 0xff000000, 0x80808080},
        {"separate alpha keeps the target's alpha",
         {{D3DRS_SRCBLEND, D3DBLEND_ONE}, {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_SEPARATEALPHABLENDENABLE, TRUE},
          {D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO}, {D3DRS_DESTBLENDALPHA, D3DBLEND_ONE}},
         0x20ff0000, 0x70000000, 0x70ff0000},
    };
    for (const Case& c : cases)
    {
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        for (auto [state, value] : c.states)
            device->SetRenderState(state, value);
        // One step of difference is allowed because factors such as 0x80 / 255 are not exact and
        // may round either way.
        EXPECT_LE(ChannelDifference(DrawQuad(c.source, true, c.background), c.expected), 1) << c.what;
        // Back to the defaults for the next row.
        for (auto [state, value] : c.states)
            device->SetRenderState(state, FindD3DRenderState(state)->defaultValue);
    }
}

TEST_F(GlStates, ColourMaskAlphaTestAndScissor)
{
    // Red and blue keep the background's 0 while green and alpha come from the quad, hence
    // 0x8000ff00.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_ALPHA);
    EXPECT_EQ(DrawQuad(0x80ffffff, true, 0xff000000), 0x8000ff00u);
    // All four channels again; otherwise the draws below would still lose red and blue.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);

    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    device->SetRenderState(D3DRS_ALPHAREF, 0x80);
    EXPECT_EQ(DrawQuad(0x7fffffff), 0xff000000u) << "alpha 0x7f fails >= 0x80";
    EXPECT_EQ(DrawQuad(0x80ffffff), 0x80ffffffu) << "alpha 0x80 passes";
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);

    // The quad's own clear keeps to the scissor rectangle too: clear the
    // whole target first.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xff000000, 1.0f, 0);
    // Right and bottom are exclusive, so (3, 3) is the last pixel inside. The checks below take it
    // and its neighbours one row down and one column to the right.
    RECT scissor{0, 0, 4, 4};
    device->SetScissorRect(&scissor);
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    // The returned pixel (8, 8) lies outside the rectangle, so it is ignored and the whole target
    // is read instead.
    DrawQuad(0xffffffff);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    EXPECT_EQ(pixels[3 * kWidth + 3], 0xffffffffu);
    EXPECT_EQ(pixels[4 * kWidth + 3], 0xff000000u);
    EXPECT_EQ(pixels[3 * kWidth + 4], 0xff000000u);
}

TEST_F(GlStates, TwoSidedStencilUsesTheCounterClockwiseOperationsForBackFaces)
{
    // With culling on, one of the two windings would be dropped before it reached the stencil.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // From here clockwise triangles use the plain stencil states and counter-clockwise ones the
    // CCW states. Both share the one reference value, 5.
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
    device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_STENCILREF, 5);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xff000000, 1.0f, 0);
    UseQuadPrograms(false);
    // The legs are 32 pixels long, so the triangle covers (8, 8), the pixel DrawQuad returns.
    // Swapping b and c turns the winding round and covers the same area.
    GlTestVertex a{0, 0, 0.5f, 1, 0xffffffff, 0, 0};
    GlTestVertex b{32, 0, 0.5f, 1, 0xffffffff, 0, 0};
    GlTestVertex c{0, 32, 0.5f, 1, 0xffffffff, 0, 0};
    device->BeginScene();
    DrawVertices({a, b, c}); // clockwise: 0 + 1
    DrawVertices({a, c, b}); // counter-clockwise: replaced by 5
    DrawVertices({a, b, c}); // clockwise again: 6
    device->EndScene();
    // Only where the stencil holds 6 does the last quad show.
    device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, FALSE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    // Keeping the value lets the stencil be tested twice without the first quad changing what the
    // second one finds.
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILREF, 6);
    // Drawn without a clear, which would set the stencil back to 0.
    uint32_t shown = DrawQuad(0xff00ff00, false);
    EXPECT_EQ(shown, 0xff00ff00u);
    // 2 is what the two clockwise draws alone would leave if the one between them had no effect.
    device->SetRenderState(D3DRS_STENCILREF, 2);
    EXPECT_EQ(DrawQuad(0xffff0000, false), 0xff00ff00u) << "stencil 2 is nowhere";
}

TEST_F(GlStates, FlatShadingTakesTheFirstVertexColour)
{
    UseQuadPrograms(false);
    GlTestVertex a{0, 0, 0.5f, 1, 0xffff0000, 0, 0};
    GlTestVertex b{32, 0, 0.5f, 1, 0xff00ff00, 0, 0};
    // Three different colours show which vertex was taken. OpenGL by default takes the last one
    // for flat shading, which would give blue here instead of red.
    GlTestVertex c{0, 32, 0.5f, 1, 0xff0000ff, 0, 0};
    for (DWORD shade : {DWORD(D3DSHADE_GOURAUD), DWORD(D3DSHADE_FLAT)})
    {
        device->SetRenderState(D3DRS_SHADEMODE, shade);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
        device->BeginScene();
        ASSERT_EQ(DrawVertices({a, b, c}), D3D_OK);
        device->EndScene();
        // (10, 10) is well inside the triangle and about equally far from the influence of each
        // corner, so smooth shading mixes all three colours there and cannot give pure red.
        uint32_t inside = ReadBackBuffer()[10 * kWidth + 10];
        if (shade == D3DSHADE_FLAT)
            EXPECT_EQ(inside, 0xffff0000u);
        else
            EXPECT_NE(inside, 0xffff0000u);
    }
}

TEST_F(GlStates, DepthTestWriteAndBias)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    UseQuadPrograms(false);
    // Draws a quad at one depth and returns its centre. It never clears, so each call is tested
    // against the depth the earlier ones left, starting from 1.0.
    auto quad = [&](float z, D3DCOLOR color) {
        std::vector<GlTestVertex> vertices = GlKit::Quad(0, 0, 16, 16, color);
        for (GlTestVertex& v : vertices)
            v.z = z;
        device->BeginScene();
        EXPECT_EQ(DrawVertices(vertices), D3D_OK);
        device->EndScene();
        return ReadBackBuffer()[8 * kWidth + 8];
    };
    EXPECT_EQ(quad(0.5f, 0xffff0000), 0xffff0000u);
    EXPECT_EQ(quad(0.6f, 0xff00ff00), 0xffff0000u) << "behind: hidden";
    // A bias of -0.2 brings the hidden quad in front.
    float bias = -0.2f;
    DWORD bits;
    // The state takes the bits of a float in a DWORD, so they are copied. Converting the value
    // would lose the fraction. The quad at 0.6 then counts as 0.4 and passes in front of 0.5.
    std::memcpy(&bits, &bias, 4);
    device->SetRenderState(D3DRS_DEPTHBIAS, bits);
    EXPECT_EQ(quad(0.6f, 0xff00ff00), 0xff00ff00u);
    device->SetRenderState(D3DRS_DEPTHBIAS, 0);
    // The draw at 0.3 must show its colour and yet leave the stored depth alone.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    EXPECT_EQ(quad(0.3f, 0xff0000ff), 0xff0000ffu);
    // The biased quad left 0.4 in the depth buffer; 0.3 was never written.
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // 0.35 lies between the two depths: it passes against the stored 0.4 and would be hidden if
    // 0.3 had been written.
    EXPECT_EQ(quad(0.35f, 0xffffffff), 0xffffffffu) << "the quad without depth writes left none";
}
