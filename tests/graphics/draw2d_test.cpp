// 2D drawing through the graphics service on the null back end: the clip
// stack, what the quad buffers receive, GUI scaling, rotated quads, the
// colour grid, lines, world-space shapes, screen passes and formatted text.

#include "graphics/draw2d_support.h"
#include "graphics/zp_vertex_decls.h"

#include "support/log_capture.h"

#include <cmath>
#include <cstring>

using namespace graphics_test;

namespace {

// Watches drawing from two sides: the device calls counted in the trace, and the vertices the
// service leaves in its 2D state. A test calls Start itself before it draws, since the trace
// belongs to the device of the running service.
class Draw2D : public NullServiceTest
{
protected:
    // The opening bracket is part of the prefix, so that "DrawPrimitive(" does not also count the
    // DrawPrimitiveUP lines. The sum covers the trace since it was last cleared.
    size_t Draws() { return Count("DrawPrimitive(") + Count("DrawIndexedPrimitive(") + Count("DrawPrimitiveUP("); }
    // Draws a zero-width rectangle: only drawn (degenerate) while clipping is off.
    bool ZeroWidthDrawn()
    {
        // Clipping rejects a rectangle without width wherever it lies, so whether a draw call
        // appears tells if clipping is active. Comparing with the count before lets a test use
        // this probe repeatedly without clearing the trace.
        size_t before = Draws();
        graphics->DrawTexturedRect(RECT{10, 10, 10, 50}, 0xffffffffu, nullptr);
        return Draws() > before;
    }
    // Rows are x, y, u, v in buffer order. The state holds the most recent quad, so call this
    // before the next draw overwrites it.
    void ExpectQuad(const float want[4][4])
    {
        for (int i = 0; i < 4; ++i)
        {
            const ScreenVertex& v = State().quad[i];
            EXPECT_NEAR(v.x, want[i][0], 1e-4f) << "vertex " << i;
            EXPECT_NEAR(v.y, want[i][1], 1e-4f) << "vertex " << i;
            EXPECT_NEAR(v.u, want[i][2], 1e-4f) << "vertex " << i;
            EXPECT_NEAR(v.v, want[i][3], 1e-4f) << "vertex " << i;
        }
    }
};

TEST_F(Draw2D, ClipStackPushesIntersectionsAndPopsBackToNoClipping)
{
    Start();
    EXPECT_EQ(graphics->ClipRectGet(), nullptr);
    EXPECT_TRUE(ZeroWidthDrawn());
    graphics->ClipRectPush(RECT{0, 0, 100, 100});
    // Pushing intersects with the rectangle below: 50, -20, 200, 80 within 0, 0, 100, 100 becomes
    // 50, 0, 100, 80.
    graphics->ClipRectPush(RECT{50, -20, 200, 80});
    const RECT* top = graphics->ClipRectGet();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->left, 50);
    EXPECT_EQ(top->top, 0);
    EXPECT_EQ(top->right, 100);
    EXPECT_EQ(top->bottom, 80);
    EXPECT_FALSE(ZeroWidthDrawn());
    // Inside the inner rectangle nothing reaches outside the outer one.
    graphics->DrawTexturedRect(RECT{-500, -500, 500, 500}, 0, nullptr);
    for (const ScreenVertex& v : State().quad)
    {
        EXPECT_GE(v.x, 50.0f);
        EXPECT_LE(v.x, 100.0f);
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.y, 80.0f);
    }
    graphics->ClipRectPop();
    EXPECT_EQ(graphics->ClipRectGet()->right, 100);
    EXPECT_FALSE(ZeroWidthDrawn());
    graphics->ClipRectPop();
    EXPECT_EQ(graphics->ClipRectGet(), nullptr);
    EXPECT_TRUE(ZeroWidthDrawn());
}

TEST_F(Draw2D, PopOnAnEmptyStackLogsAndChangesNothing)
{
    Start();
    LogCapture log;
    // Popping too often is reported in the log and is not fatal: the stack stays empty and
    // clipping stays off.
    graphics->ClipRectPop();
    EXPECT_TRUE(log.Contains("ZP_GRAPHICS::ClipRectPop : no data"));
    EXPECT_EQ(graphics->ClipRectGet(), nullptr);
    EXPECT_TRUE(ZeroWidthDrawn());
}

TEST_F(Draw2D, SetWithoutRectanglePushesTheScreenWithClippingOff)
{
    Start();
    // A null rectangle adds an entry of 1024 by 768 but switches clipping off. A non-null result
    // from ClipRectGet therefore does not prove that clipping is active, which is why the probe is
    // needed as well.
    graphics->ClipRectSet(nullptr);
    const RECT* top = graphics->ClipRectGet();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->right, 1024);
    EXPECT_EQ(top->bottom, 768);
    EXPECT_TRUE(ZeroWidthDrawn());
    // A pop that leaves it on the stack makes clipping active again.
    graphics->ClipRectPush(RECT{0, 0, 10, 10});
    graphics->ClipRectPop();
    EXPECT_FALSE(ZeroWidthDrawn());
    // A given rectangle is not combined with the one below.
    const RECT far{2000, 2000, 3000, 3000};
    // The entry below is the 1024 by 768 screen, which this rectangle does not touch. An
    // intersection would be empty, so a left side of 2000 shows that ClipRectSet stores the
    // rectangle as given, unlike ClipRectPush.
    graphics->ClipRectSet(&far);
    EXPECT_EQ(graphics->ClipRectGet()->left, 2000);
    EXPECT_FALSE(ZeroWidthDrawn());
}

TEST_F(Draw2D, HalfOutsideRectangleDrawsTheInsideWithItsTextureCut)
{
    Start();
    graphics->ClipRectPush(RECT{0, 0, 100, 100});
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // The clip takes 50 of the 100 units of width on the right, so the right side moves to x = 100
    // with u = 0.5. The y range 20..80 lies inside and keeps v from 0 to 1.
    graphics->DrawTexturedRect(RECT{50, 20, 150, 80}, 0xff00ff00u, uv);
    const float want[4][4] = {{50, 80, 0, 1}, {100, 80, 0.5f, 1}, {50, 20, 0, 0}, {100, 20, 0.5f, 0}};
    ExpectQuad(want);
    std::vector<std::string> lines = Controls().TraceLines();
    // Depth off, the quad buffer with 28-byte vertices, one strip of two, depth on.
    std::vector<std::string> wanted = {"SetRenderState(7, 0x0)", "SetStreamSource(0,", "DrawPrimitive(5, 0, 2)",
                                       "SetRenderState(7, 0x1)"};
    // Walks the trace once and moves on only when the next wanted prefix appears. Other calls may
    // lie in between, but the four must come in this order for the index to reach the end.
    size_t next = 0;
    for (const std::string& line : lines)
        if (next < wanted.size() && line.compare(0, wanted[next].size(), wanted[next]) == 0)
            ++next;
    EXPECT_EQ(next, wanted.size());
    // The stride of 28 is four floats of position (16 bytes), a colour (4) and one pair of texture
    // coordinates (8).
    EXPECT_EQ(Lines("SetStreamSource(0,").back().find(", 0, 28)") != std::string::npos, true);
}

TEST_F(Draw2D, GuiScaleAt1600x1200StretchesTheRectangleUntilTheSwitchIsOff)
{
    Start();
    // The factors follow the screen size on every restore of the device state.
    graphics->SetScreenSize(1600, 1200);
    ASSERT_TRUE(graphics->RestoreDeviceState());
    graphics->DrawTexturedRect(RECT{0, 0, 100, 100}, 0, nullptr);
    // Both axes grow by 1200 / 1024 = 1.171875, which takes 100 to 117.1875. The texture
    // coordinates are not scaled.
    const float scaled[4][4] = {{0, 117.1875f, 0, 1}, {117.1875f, 117.1875f, 1, 1}, {0, 0, 0, 0}, {117.1875f, 0, 1, 0}};
    ExpectQuad(scaled);
    // The pointer leads to the live switch: writing 0 through it affects the next draw, with no
    // further call to the service.
    uint8_t* flag = graphics->GetGuiScaleFlag();
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(*flag, 1);
    *flag = 0;
    graphics->DrawTexturedRect(RECT{0, 0, 100, 100}, 0, nullptr);
    const float plain[4][4] = {{0, 100, 0, 1}, {100, 100, 1, 1}, {0, 0, 0, 0}, {100, 0, 1, 0}};
    ExpectQuad(plain);
}

TEST_F(Draw2D, TheTwoDTransformScalesEachAxisAndIsGivenBackWhole)
{
    Start();
    // Saved so that it can be given back below. The comparison after that is exact, because
    // setting a transform must store the factors unchanged and not work them out again.
    const ZP_GRAPHICS::Transform2D before = graphics->Get2DTransform();
    graphics->Set2DTransform(ZP_GRAPHICS::Transform2D{true, 2.0f, 0.5f});
    graphics->DrawTexturedRect(RECT{10, 20, 30, 60}, 0, nullptr);
    // x is doubled, 10..30 to 20..60, and y is halved, 20..60 to 10..30.
    const float scaled[4][4] = {{20, 30, 0, 1}, {60, 30, 1, 1}, {20, 10, 0, 0}, {60, 10, 1, 0}};
    ExpectQuad(scaled);
    EXPECT_TRUE(graphics->IsGuiScalingEnabled());
    graphics->Set2DTransform(before);
    const ZP_GRAPHICS::Transform2D after = graphics->Get2DTransform();
    EXPECT_EQ(after.scaled, before.scaled);
    EXPECT_EQ(after.scaleX, before.scaleX);
    EXPECT_EQ(after.scaleY, before.scaleY);
    // With the flag off, the factors 2 and 0.5 are carried along but ignored, so the rectangle
    // comes out unscaled.
    graphics->Set2DTransform(ZP_GRAPHICS::Transform2D{false, 2.0f, 0.5f});
    graphics->DrawTexturedRect(RECT{10, 20, 30, 60}, 0, nullptr);
    const float plain[4][4] = {{10, 60, 0, 1}, {30, 60, 1, 1}, {10, 20, 0, 0}, {30, 20, 1, 0}};
    ExpectQuad(plain);
}

TEST_F(Draw2D, TheTextureLoadOptionIsTheCategoryOfTheLoadsThatFollow)
{
    Start();
    graphics->SetCategoryStartMip(0, 2);
    graphics->SetCategoryStartMip(3, 1);
    // Returning to 0 after 3 shows that the start mip follows the current option both ways: 2 for
    // category 0 and 1 for category 3.
    for (int32_t option : {0, 3, 0})
    {
        graphics->SetTextureLoadOption(option);
        EXPECT_EQ(graphics->GetTextureCategory(), option);
        EXPECT_EQ(graphics->GetCurrentStartMip(), option == 0 ? 2 : 1);
    }
    graphics->SetCategoryStartMip(0, 0);
    graphics->SetCategoryStartMip(3, 0);
    graphics->SetTextureCategory(0);
}

TEST_F(Draw2D, RotationSwitchTurnsAllFourVertices)
{
    Start();
    graphics->SetGuiRotationAngle(3.14159265f);
    graphics->DrawTexturedRect(RECT{10, 20, 30, 40}, 0, nullptr);
    // The angle alone does nothing.
    EXPECT_FLOAT_EQ(State().quad[0].x, 10.0f);
    graphics->SetGuiRotation(true);
    graphics->DrawTexturedRect(RECT{10, 20, 30, 40}, 0, nullptr);
    // The half turn is about the screen origin, so left-bottom (10, 40) lands on (-10, -40).
    // DrawRotatedQuad without a centre behaves differently and keeps the rectangle in place.
    const float half[4][4] = {{-10, -40, 0, 1}, {-30, -40, 1, 1}, {-10, -20, 0, 0}, {-30, -20, 1, 0}};
    ExpectQuad(half);
}

TEST_F(Draw2D, RotatedQuadAtZeroIsThePlainRectangleAndAtPiIsUpsideDown)
{
    Start();
    // Depth starts switched off, so finding it on at the end shows that the rotated quad itself
    // switches it on and does not restore the earlier value.
    graphics->SetRenderState(D3DRS_ZENABLE, 0);
    graphics->DrawRotatedQuad(RECT{10, 20, 50, 40}, 0, nullptr, 0.0f, nullptr);
    // right-top, left-top, right-bottom, left-bottom.
    const float plain[4][4] = {{50, 20, 1, 0}, {10, 20, 0, 0}, {50, 40, 1, 1}, {10, 40, 0, 1}};
    ExpectQuad(plain);
    graphics->DrawRotatedQuad(RECT{10, 20, 50, 40}, 0, nullptr, 3.14159265f, nullptr);
    // Without a centre the quad turns about its own middle, here (30, 30). Right-top (50, 20)
    // therefore goes to (10, 40), while its texture corner (1, 0) travels with it.
    const float flipped[4][4] = {{10, 40, 1, 0}, {50, 40, 0, 0}, {10, 20, 1, 1}, {50, 20, 0, 1}};
    ExpectQuad(flipped);
    ASSERT_FALSE(Lines("SetRenderState(7,").empty());
    EXPECT_EQ(Lines("SetRenderState(7,").back(), "SetRenderState(7, 0x1) = D3D_OK");
    // The cached value has to agree with what the device was told, otherwise later code that
    // relies on the cache would see the wrong depth state.
    uint32_t z = 0;
    ASSERT_EQ(graphics->GetRenderStateCached(D3DRS_ZENABLE, z), 0);
    EXPECT_EQ(z, 1u);
}

TEST_F(Draw2D, RotatedQuadTurnsAboutAGivenCentre)
{
    Start();
    Vector3 centre(0.0f, 0.0f, 0.0f);
    // About the origin, right-top (20, 0) goes to (-20, 0). About the middle of the rectangle,
    // (15, 5), it would have gone to (10, 10).
    graphics->DrawRotatedQuad(RECT{10, 0, 20, 10}, 0, nullptr, 3.14159265f, &centre);
    EXPECT_NEAR(State().quad[0].x, -20.0f, 1e-4f);
    EXPECT_NEAR(State().quad[0].y, 0.0f, 1e-4f);
}

TEST_F(Draw2D, ColourGridIndexesTwoTrianglesPerCellAndKeepsItsBuffersPerSize)
{
    Start();
    const uint32_t colours[6] = {1, 2, 3, 4, 5, 6};
    graphics->DrawColourGrid(RECT{0, 0, 20, 10}, 2, 1, colours);
    Graphics2DState& s = State();
    ASSERT_NE(s.gridIndices, nullptr);
    ASSERT_NE(s.gridVertices, nullptr);
    void* bits = nullptr;
    ASSERT_EQ(s.gridIndices->Lock(0, 0, &bits, D3DLOCK_READONLY), D3D_OK);
    // Two columns and one row need 3 * 2 vertices, numbered row by row. The first cell has corners
    // 0, 1 above and 3, 4 below, and splits along the diagonal 0 to 4 into 0, 1, 4 and 0, 4, 3.
    // The second cell is the same moved by one.
    const uint32_t wantIndices[12] = {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(static_cast<uint32_t*>(bits)[i], wantIndices[i]) << i;
    s.gridIndices->Unlock();
    ASSERT_EQ(s.gridVertices->Lock(0, 0, &bits, D3DLOCK_READONLY), D3D_OK);
    const auto* v = static_cast<const ScreenVertex*>(bits);
    const float at[6][2] = {{0, 0}, {10, 0}, {20, 0}, {0, 10}, {10, 10}, {20, 10}};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(v[i].x, at[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, at[i][1]) << i;
        EXPECT_FLOAT_EQ(v[i].z, 0.0f);
        EXPECT_EQ(v[i].colour, colours[i]) << i;
    }
    s.gridVertices->Unlock();
    EXPECT_EQ(Count("DrawIndexedPrimitive(4, 0, 0, 6, 0, 4)"), 1u);
    // The indices depend on the number of cells and not on the rectangle, so a larger area with 2
    // by 1 cells reuses the buffer. Going to 2 by 2 cells needs 9 vertices and a new index buffer.
    size_t made = Count("CreateIndexBuffer(");
    graphics->DrawColourGrid(RECT{0, 0, 40, 20}, 2, 1, colours);
    EXPECT_EQ(Count("CreateIndexBuffer("), made);
    const uint32_t more[9] = {};
    graphics->DrawColourGrid(RECT{0, 0, 40, 20}, 2, 2, more);
    EXPECT_EQ(Count("CreateIndexBuffer("), made + 1);
    EXPECT_EQ(s.gridRows, 2);
    // Zero columns, zero rows or missing colours must end the call before it draws.
    size_t draws = Draws();
    graphics->DrawColourGrid(RECT{0, 0, 40, 20}, 0, 2, more);
    graphics->DrawColourGrid(RECT{0, 0, 40, 20}, 2, 0, more);
    graphics->DrawColourGrid(RECT{0, 0, 40, 20}, 2, 2, nullptr);
    EXPECT_EQ(Draws(), draws);
}

TEST_F(Draw2D, ColourGridTooLargeForItsBuffersIsRefused)
{
    Start();
    LogCapture log;
    const uint32_t colour = 0;
    // This grid would need 10 billion cells with six indices each, far beyond a 32-bit buffer
    // size. Only one colour is supplied, so the refusal has to come before the colours are read.
    graphics->DrawColourGrid(RECT{0, 0, 40, 20}, 100000, 100000, &colour);
    EXPECT_TRUE(log.Contains("ERROR: zp_graphics_2d"));
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(Draw2D, LinesAreClippedOnlyWhileClippingIsOn)
{
    Start();
    graphics->ClipRectPush(RECT{10, 10, 100, 100});
    // y = 5 lies above the clip top of 10, so the line is refused. The same line is drawn once the
    // clip has been popped, and the return value reports which of the two happened.
    EXPECT_FALSE(graphics->DrawLine(POINT{0, 5}, POINT{200, 5}, 0, ""));
    EXPECT_FALSE(graphics->DrawLine(POINT{50, 50}, POINT{50, 50}, 0, ""));
    EXPECT_EQ(Count("DrawPrimitiveUP("), 0u);
    EXPECT_TRUE(graphics->DrawLine(POINT{0, 50}, POINT{200, 50}, 0, ""));
    EXPECT_EQ(Lines("DrawPrimitiveUP(").size(), 1u);
    // The 24 characters compared cover the primitive type (2, a line list), one line, and 20-byte
    // vertices.
    EXPECT_EQ(Lines("DrawPrimitiveUP(")[0].compare(0, 24, "DrawPrimitiveUP(2, 1, 20"), 0);
    graphics->ClipRectPop();
    EXPECT_TRUE(graphics->DrawLine(POINT{0, 5}, POINT{200, 5}, 0, ""));
}

TEST_F(Draw2D, SphereNeedsOneToTwoThousandSegments)
{
    Start();
    graphics->DrawSphere3D(0, 0, 0, 1, 0, 0);
    graphics->DrawSphere3D(0, 0, 0, 1, 0, 2001);
    graphics->DrawSphere3D(0, 0, 0, 1, 0, -3);
    EXPECT_EQ(Count("DrawPrimitiveUP("), 0u);
    // n rings of n chords, twice.
    graphics->DrawSphere3D(0, 0, 0, 1, 0, 3);
    // Each chord is a separate draw call, so 3 segments cost 2 * 3 * 3 = 18. The cost grows with
    // the square: the limit of 2000 segments would mean 8 million calls.
    EXPECT_EQ(Count("DrawPrimitiveUP(2, 1, 16"), 18u);
}

TEST_F(Draw2D, BoxOutlineDrawsTwelveEdges)
{
    Start();
    Vector3 corners[8];
    // The bits of the index choose the corner: bit 0 gives x, bit 1 gives z and bit 2 gives y.
    // Corner 5, for example, is (1, 1, 0). The outline relies on this numbering to join
    // neighbouring corners.
    for (int i = 0; i < 8; ++i)
        corners[i] = Vector3(float(i & 1), float(i >> 2), float((i >> 1) & 1));
    graphics->DrawBoxOutline(corners, nullptr);
    EXPECT_EQ(Count("DrawPrimitiveUP(2, 1, 16"), 12u);
}

TEST_F(Draw2D, ScreenPassNeedsAViewportWithArea)
{
    Start();
    // The viewport has width but no height, so the pass is skipped although the rectangle it is
    // given has an area.
    graphics->SetViewport(RECT{0, 0, 100, 0});
    graphics->DrawScreenPass(nullptr, RECT{0, 0, 100, 100});
    EXPECT_EQ(Count("DrawPrimitiveUP("), 0u);
    graphics->SetViewport(RECT{0, 0, 100, 50});
    graphics->DrawScreenPass(nullptr, RECT{0, 0, 100, 50});
    EXPECT_EQ(Count("DrawPrimitiveUP(6, 2, 20"), 1u);
}

TEST_F(Draw2D, TextExtentFormatsTheArgumentsAfterSize)
{
    Start();
    // Non-zero start values show that the call writes both entries even without a font. The text
    // is still formatted into the scratch buffer, and the format arguments follow the size
    // pointer.
    int32_t size[2] = {77, 88};
    graphics->GetTextExtent(nullptr, "%d/%s/%.1f", size, 42, "abc", 2.5);
    EXPECT_STREQ(State().textScratch, "42/abc/2.5");
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);
    graphics->GetTextExtent(nullptr, "", size);
    EXPECT_EQ(graphics->GetTextWidth(""), 0);
    EXPECT_EQ(graphics->GetTextWidth(nullptr), 0);
    graphics->GetTextWidth("%05d", 7);
    EXPECT_STREQ(State().textScratch, "00007");
}

TEST_F(Draw2D, TextScratchHoldsAtMost4094Characters)
{
    Start();
    // Longer than the scratch buffer, so the text is cut at 4094 characters and still ends with a
    // terminator, which strlen depends on.
    std::string longText(5000, 'x');
    graphics->DebugPrintAt(0, 0, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(State().textScratch), 4094u);
}

TEST_F(Draw2D, TextBuffersOnlyReleaseWhatTheServiceKnows)
{
    Start();
    EXPECT_FALSE(graphics->DrawText(nullptr, 0));
    // Lives on the stack and was not added to the list of buffers, so a release must refuse it and
    // leave the caller's pointer alone. Deleting such an object would be undefined behaviour.
    ZP_TEXT_BUFFER stranger;
    ZP_TEXT_BUFFER* pointer = &stranger;
    EXPECT_FALSE(graphics->ReleaseTextBuffer(&pointer));
    EXPECT_EQ(pointer, &stranger);
    auto* known = new ZP_TEXT_BUFFER;
    // Three quads become six triangles in the traced draw call. After a successful release the
    // caller's pointer is null and the list is empty.
    known->quadCount = 3;
    State().textBuffers.Add(known);
    EXPECT_TRUE(graphics->DrawText(known, 0));
    EXPECT_EQ(Count("DrawPrimitive(4, 0, 6)"), 1u);
    EXPECT_TRUE(graphics->ReleaseTextBuffer(&known));
    EXPECT_EQ(known, nullptr);
    EXPECT_EQ(State().textBuffers.GetCount(), 0u);
}

TEST_F(Draw2D, DrawingWithoutBuffersDoesNothing)
{
    // Set before the service starts, so that creating vertex buffers fails and StartService
    // returns false. The draws that follow must cope with buffers that do not exist. The quad in
    // the state also stays untouched: a drawn rectangle would have put 10 into the x of vertex 1.
    device->failVertexBuffers = true;
    ASSERT_TRUE(SetD3DBackend("fake"));
    EXPECT_FALSE(StartService());
    graphics->DrawTexturedRect(RECT{0, 0, 10, 10}, 0, nullptr);
    graphics->DrawRotatedQuad(RECT{0, 0, 10, 10}, 0, nullptr, 1.0f, nullptr);
    graphics->DrawQuad3D(Vector3(), Vector3(), Vector3(), Vector3(), 0);
    EXPECT_FLOAT_EQ(State().quad[1].x, 0.0f);
}

} // namespace

namespace {

// Sprites take two steps: AddSpriteToBatch collects them as items, and DrawSpriteBatch writes six
// vertices for each into the buffer of the slot.
class SpriteBatch : public Draw2D
{
protected:
    // Reads the vertices back from the slot's buffer, and returns an empty list when there is no
    // slot or buffer or the lock fails. The copy takes place while the buffer is locked, and the
    // sprite count must not exceed what the buffer holds.
    std::vector<ScreenVertex> Filled(int32_t batch, uint32_t sprites)
    {
        FontBufferSlot* slot = graphics->GetFontBufferSlot(batch);
        std::vector<ScreenVertex> out;
        void* bits = nullptr;
        if (!slot || !slot->buffer || FAILED(slot->buffer->Lock(0, 0, &bits, D3DLOCK_READONLY)))
            return out;
        const auto* vertices = static_cast<const ScreenVertex*>(bits);
        out.assign(vertices, vertices + sprites * 6);
        slot->buffer->Unlock();
        return out;
    }
};

TEST_F(SpriteBatch, SpritesAreSnappedOutwardsIntoTheSlotsBuffer)
{
    Start();
    int32_t batch = graphics->NewFontBuffer();
    ASSERT_GE(batch, 0);
    const float rect[4] = {10.4f, 20.6f, 30.2f, 40.5f};
    const float second[4] = {100.0f, 100.0f, 110.0f, 120.0f};
    EXPECT_TRUE(graphics->AddSpriteToBatch(batch, rect, 0xff112233u, nullptr));
    EXPECT_TRUE(graphics->AddSpriteToBatch(batch, second, 0xff445566u, nullptr));
    graphics->DrawSpriteBatch(batch, nullptr, false);
    // A triangle list with two triangles for each of the two sprites. Vertex 6 is therefore the
    // first one of the second sprite, whose whole-number sides stay where they are.
    EXPECT_EQ(Count("DrawPrimitive(4, 0, 4)"), 1u);
    std::vector<ScreenVertex> v = Filled(batch, 2);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_FLOAT_EQ(v[0].x, 10.0f);
    EXPECT_FLOAT_EQ(v[0].y, 41.0f);
    EXPECT_FLOAT_EQ(v[5].x, 31.0f);
    EXPECT_FLOAT_EQ(v[5].y, 20.0f);
    EXPECT_EQ(v[0].colour, 0xff112233u);
    EXPECT_FLOAT_EQ(v[6].x, 100.0f);
    EXPECT_EQ(v[11].colour, 0xff445566u);
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
}

TEST_F(SpriteBatch, BatchGrowsPastItsCapacityAndReuseDrawsTheLastFill)
{
    Start();
    int32_t batch = graphics->NewFontBuffer();
    ASSERT_GE(batch, 0);
    for (int i = 0; i < 300; ++i)
    {
        const float rect[4] = {float(i), 0.0f, float(i) + 1.0f, 1.0f};
        ASSERT_TRUE(graphics->AddSpriteToBatch(batch, rect, 0, nullptr));
    }
    Controls().ClearTrace();
    graphics->DrawSpriteBatch(batch, nullptr, false);
    // 300 sprites * 6 vertices * 28 bytes = 50400. The trace was cleared after the sprites were
    // added, so the buffer is created by the draw and not while adding.
    EXPECT_EQ(Count("CreateVertexBuffer(50400,"), 1u);
    EXPECT_EQ(graphics->GetFontBufferSlot(batch)->capacity, 300u);
    EXPECT_EQ(Count("DrawPrimitive(4, 0, 600)"), 1u);
    EXPECT_FLOAT_EQ(Filled(batch, 300)[299 * 6 + 1].x, 300.0f);
    // A new fill of one sprite, drawn with reuse: the buffer keeps the old one.
    graphics->ClearSpriteBatch(batch);
    const float moved[4] = {500.0f, 0.0f, 501.0f, 1.0f};
    ASSERT_TRUE(graphics->AddSpriteToBatch(batch, moved, 0, nullptr));
    // With reuse the draw skips the fill, so the first vertex still shows x = 0 of the old sprite
    // 0. The new sprite stays pending, and the next draw without reuse writes its 500. One sprite
    // fits into the existing capacity, so no second buffer is made.
    graphics->DrawSpriteBatch(batch, nullptr, true);
    EXPECT_FLOAT_EQ(Filled(batch, 1)[0].x, 0.0f);
    EXPECT_EQ(Count("CreateVertexBuffer("), 1u);
    graphics->DrawSpriteBatch(batch, nullptr, false);
    EXPECT_FLOAT_EQ(Filled(batch, 1)[0].x, 500.0f);
}

TEST_F(SpriteBatch, ClippedAwayOrUnknownSpritesAreRefused)
{
    Start();
    int32_t batch = graphics->NewFontBuffer();
    const float rect[4] = {10.0f, 10.0f, 20.0f, 20.0f};
    EXPECT_FALSE(graphics->AddSpriteToBatch(batch + 1, rect, 0, nullptr));
    EXPECT_FALSE(graphics->AddSpriteToBatch(-1, rect, 0, nullptr));
    EXPECT_FALSE(graphics->AddSpriteToBatch(batch, nullptr, 0, nullptr));
    // Clipping happens when a sprite is added, so the clip in force at that moment counts. The
    // sprite from 10 to 20 is stored already cut at 15, with u moved to 0.5; the one at 200 is
    // refused and does not raise the used count.
    graphics->ClipRectPush(RECT{15, 0, 100, 100});
    const float outside[4] = {200.0f, 10.0f, 220.0f, 20.0f};
    EXPECT_FALSE(graphics->AddSpriteToBatch(batch, outside, 0, nullptr));
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    EXPECT_TRUE(graphics->AddSpriteToBatch(batch, rect, 0, uv));
    EXPECT_EQ(graphics->GetFontBufferSlot(batch)->used, 1u);
    EXPECT_FLOAT_EQ(State().spriteItems[0].rect[0], 15.0f);
    EXPECT_FLOAT_EQ(State().spriteItems[0].uv[0], 0.5f);
    graphics->ClearSpriteBatch(batch + 5);
    graphics->DrawSpriteBatch(batch + 5, nullptr, false);
    EXPECT_EQ(Count("DrawPrimitive("), 0u);
}

} // namespace

namespace {

TEST_F(Draw2D, TwoTextureSetsAreCutTogetherAndFurtherSetsAreLeftOut)
{
    Start();
    graphics->ClipRectPush(RECT{0, 0, 100, 100});
    // The third set holds values that would stand out if they were used. Half the width is cut
    // away, so u of the second set starts at 0.5 + 0.5 * 0.5 = 0.75.
    const float sets[3][4] = {{0, 0, 1, 1}, {0.5f, 0, 1, 0.5f}, {9, 9, 9, 9}};
    graphics->DrawTexturedRectUV(RECT{-100, 0, 100, 100}, 0xff0000ffu, sets, 3);
    const ScreenVertex2* q = State().quad2;
    // (left, bottom), (right, bottom), (left, top), (right, top).
    EXPECT_FLOAT_EQ(q[0].x, 0.0f);
    EXPECT_FLOAT_EQ(q[0].u0, 0.5f);
    EXPECT_FLOAT_EQ(q[0].u1, 0.75f);
    EXPECT_FLOAT_EQ(q[0].v1, 0.5f);
    EXPECT_FLOAT_EQ(q[3].x, 100.0f);
    EXPECT_FLOAT_EQ(q[3].u1, 1.0f);
    EXPECT_FLOAT_EQ(q[3].v1, 0.0f);
    EXPECT_EQ(q[1].colour, 0xff0000ffu);
    // The second pair of texture coordinates adds 8 bytes to the 28 of the plain vertex.
    EXPECT_EQ(Lines("SetStreamSource(0,").back().find(", 0, 36)") != std::string::npos, true);
    EXPECT_EQ(Count("DrawPrimitive(5, 0, 2)"), 1u);
    // One set or none draws the plain quad.
    graphics->DrawTexturedRectUV(RECT{10, 10, 20, 20}, 0, sets + 1, 1);
    EXPECT_FLOAT_EQ(State().quad[0].u, 0.5f);
    EXPECT_FLOAT_EQ(State().quad[0].v, 0.5f);
}

TEST_F(Draw2D, GradientAndTriangleCornersKeepTheirColours)
{
    Start();
    graphics->ClipRectPush(RECT{0, 0, 5, 5});
    graphics->DrawGradientRect(RECT{10, 20, 30, 40}, 0xff000001u, 0xff000002u, 0xff000003u, 0xff000004u);
    // Not clipped: top-left c0, bottom-left c1, bottom-right c2, top-right c3.
    const ScreenVertex* q = State().quad;
    // The colours arrive as top-left, bottom-left, bottom-right, top-right, but the strip starts
    // at the bottom, so the buffer holds c1, c2, c0, c3.
    EXPECT_EQ(q[0].colour, 0xff000002u);
    EXPECT_EQ(q[1].colour, 0xff000003u);
    EXPECT_EQ(q[2].colour, 0xff000001u);
    EXPECT_EQ(q[3].colour, 0xff000004u);
    EXPECT_FLOAT_EQ(q[1].x, 30.0f);
    EXPECT_FLOAT_EQ(q[1].u, 1.0f);
    EXPECT_FLOAT_EQ(q[1].v, 1.0f);
    const float a[2] = {1, 2}, b[2] = {3, 4}, c[2] = {5, 6};
    graphics->DrawTriangle2D(a, b, c, 0xffabcdefu);
    // The third corner also reaches the fourth entry, although a strip of one triangle reads just
    // entries 0 to 2. The pointer q still leads to the live state, so it sees this new draw.
    EXPECT_FLOAT_EQ(q[3].x, 5.0f);
    EXPECT_FLOAT_EQ(q[3].y, 6.0f);
    EXPECT_EQ(Count("DrawPrimitive(5, 0, 1)"), 1u);
}

TEST_F(Draw2D, WorldQuadsTakeTheirCornersInStripOrder)
{
    Start();
    // The corners go round the quad: a takes (u0, v0), b (u0, v1), c (u1, v1) and d (u1, v0). The
    // strip needs them in zigzag order, hence b, c, a, d in the buffer.
    Vector3 a(0, 0, 0), b(0, 1, 0), c(1, 1, 0), d(1, 0, 0);
    const float uv[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    graphics->DrawTexturedQuad3D(a, b, c, d, 0xff00ff00u, uv);
    const WorldVertex* q = State().worldQuad;
    // b, c, a, d with (u0, v1), (u1, v1), (u0, v0), (u1, v0).
    EXPECT_FLOAT_EQ(q[0].y, 1.0f);
    EXPECT_FLOAT_EQ(q[0].u, 0.25f);
    EXPECT_FLOAT_EQ(q[0].v, 1.0f);
    EXPECT_FLOAT_EQ(q[1].x, 1.0f);
    EXPECT_FLOAT_EQ(q[2].x, 0.0f);
    EXPECT_FLOAT_EQ(q[2].v, 0.5f);
    EXPECT_FLOAT_EQ(q[3].u, 0.75f);
    // World vertices have no rhw, so their stride is 12 bytes of position, 4 of colour and 8 of
    // texture coordinates, 24 in total.
    EXPECT_EQ(Lines("SetStreamSource(0,").back().find(", 0, 24)") != std::string::npos, true);
    graphics->DrawTriangle3D(a, b, c, 0xff0000ffu);
    EXPECT_FLOAT_EQ(q[2].y, 0.0f);
    EXPECT_EQ(Count("DrawPrimitive(5, 0, 1)"), 1u);
}

} // namespace
