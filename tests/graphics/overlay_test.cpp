// Screen overlays and their pass in the frame, cursors from cursor files,
// the software cursor, the kernel events of the service and the values it
// keeps for its callers.

#include "graphics/loading_test_support.h"
#include "graphics/zp_graphics_overlays.h"

#include "kernel/zp_message.h"
#include "platform/window/win_cursor.h"
#include "platform/win32/win_cursor_file.h"
#include "platform/window/win_window.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cmath>

using namespace graphics_test;

namespace {

// The tests work on overlays through the service and then look either at the stored record or at
// the quads the recording device noted during a frame. A distinct colour per overlay serves as its
// mark in the drawn output.
class Overlays : public RecordingGraphicsTest
{
protected:
    // Makes an overlay on a fixed rectangle, with its top left corner at (10, 20), and returns the
    // id under which the kernel knows it. A null texture gives an untextured one.
    ZPUID Create(uint32_t colour, const char* texture = nullptr)
    {
        ZPUID id;
        graphics->CreateOverlay(id, RECT{10, 20, 110, 70}, texture, nullptr, false);
        graphics->SetOverlayColor(id, colour);
        return id;
    }
    // The cast is unchecked, so the id must be a live overlay. The reference is good until that
    // overlay is released.
    const ScreenOverlay& Record(const ZPUID& id) { return *static_cast<ScreenOverlay*>(id.GetObject()); }
    // Draws one frame and lists the colours of its quads in drawing order. The recording grows
    // from frame to frame, so it is emptied first.
    std::vector<uint32_t> DrawnColours()
    {
        recording->quads.clear();
        Frame();
        std::vector<uint32_t> colours;
        for (const QuadDraw& quad : recording->quads)
            colours.push_back(quad.colour);
        return colours;
    }
};

} // namespace

TEST_F(Overlays, NewOverlayShowsTheWholeTextureWhiteUnrotatedAndVisible)
{
    ASSERT_TRUE(StartRecording());
    ZPUID id;
    graphics->CreateOverlay(id, RECT{1, 2, 3, 4}, nullptr, nullptr, false);
    ASSERT_TRUE(kernel.IsObjectValid(id));
    EXPECT_EQ(id.kind, OVERLAY_OBJECT_KIND);
    const ScreenOverlay& overlay = Record(id);
    EXPECT_EQ(overlay.rect.left, 1);
    EXPECT_EQ(overlay.rect.bottom, 4);
    EXPECT_EQ(overlay.uv[0], 0.0f);
    EXPECT_EQ(overlay.uv[1], 0.0f);
    EXPECT_EQ(overlay.uv[2], 1.0f);
    EXPECT_EQ(overlay.uv[3], 1.0f);
    EXPECT_EQ(overlay.colour, 0xffffffffu);
    EXPECT_EQ(overlay.angle, 0.0f);
    EXPECT_TRUE(overlay.visible);
    // -1 stands for no technique, the same value that an unknown technique name leaves behind.
    EXPECT_EQ(overlay.technique, -1);
    EXPECT_EQ(overlay.texture, nullptr);
    EXPECT_EQ(overlay.id, id);
}

TEST_F(Overlays, TextureAndTextureRectangleAreTakenAtCreation)
{
    ASSERT_TRUE(StartRecording());
    // Start-up loads textures too, so the list is emptied to leave just the load made by the new
    // overlay.
    recording->loads.clear();
    // Four different values, so that a swapped corner or coordinate would show.
    const float uv[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    ZPUID id;
    graphics->CreateOverlay(id, RECT{0, 0, 8, 8}, "overlay.t", uv, true);
    EXPECT_EQ(recording->loads, (std::vector<std::string>{"overlay.t"}));
    const ScreenOverlay& overlay = Record(id);
    ASSERT_NE(overlay.texture, nullptr);
    EXPECT_STREQ(overlay.texture->GetName(), "overlay.t");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(overlay.uv[i], uv[i]);
    // Drawn with its texture on stage 0 and its texture rectangle.
    recording->quads.clear();
    Frame();
    ASSERT_EQ(recording->quads.size(), 1u);
    EXPECT_EQ(recording->quads[0].texture, "overlay.t");
    EXPECT_EQ(recording->quads[0].uv[0], 0.25f);
    EXPECT_EQ(recording->quads[0].uv[3], 1.0f);
}

TEST_F(Overlays, ReleasingTheFirstOfThreeKeepsTheOthersInCreationOrder)
{
    ASSERT_TRUE(StartRecording());
    ZPUID first = Create(0xff000001u, "first.t");
    GENERAL_TEXTURE* texture = Record(first).texture;
    ASSERT_NE(texture, nullptr);
    // The test takes its own reference, so the texture outlives the overlay and its count can
    // still be read after the release.
    texture->AddRef();
    uint32_t uses = texture->GetRefCount();
    Create(0xff000002u);
    Create(0xff000003u);
    EXPECT_EQ(DrawnColours(), (std::vector<uint32_t>{0xff000001u, 0xff000002u, 0xff000003u}));
    graphics->ReleaseOverlay(first);
    EXPECT_FALSE(kernel.IsObjectValid(first));
    // Releasing the overlay must give back its use of the texture. The check asks for a lower
    // count and not for an exact figure.
    EXPECT_LT(texture->GetRefCount(), uses);
    texture->Release();
    EXPECT_EQ(DrawnColours(), (std::vector<uint32_t>{0xff000002u, 0xff000003u}));
    // The list has closed up to two entries and has no hole where the first one was.
    EXPECT_EQ(graphics->GetOverlayState().overlays.GetCount(), 2u);
}

TEST_F(Overlays, ReleasingAnIdThatIsNotAnOverlayChangesNothing)
{
    ASSERT_TRUE(StartRecording());
    Create(0xff000001u);
    ZPUID gone = Create(0xff000002u);
    graphics->ReleaseOverlay(gone);
    int other = 0;
    ZPUID foreign;
    // An object of a kind that is not an overlay, living on the test's stack. It is unregistered
    // at the end, before the variable goes away.
    kernel.RegisterObjectTo(&other, 7, foreign);
    // The id is released a second time after another object has been registered, so an outdated id
    // must not hit the newer object.
    graphics->ReleaseOverlay(gone);
    graphics->ReleaseOverlay(foreign);
    graphics->ReleaseOverlay(ZPUID());
    // The stale id, the foreign id and the null id have all been ignored, which leaves the first
    // overlay alone in the list.
    EXPECT_EQ(graphics->GetOverlayState().overlays.GetCount(), 1u);
    EXPECT_TRUE(kernel.IsObjectValid(foreign));
    // The setters ignore ids that are gone.
    graphics->SetOverlayColor(gone, 0xff00ff00u);
    graphics->SetOverlayTexture(gone, "late.t", false);
    EXPECT_EQ(DrawnColours(), (std::vector<uint32_t>{0xff000001u}));
    kernel.UnregisterObject(foreign);
}

// The textured overlay is drawn first on purpose: its texture must not stay bound for the plain
// one that follows it.
TEST_F(Overlays, OverlayWithoutTextureIsDrawnUntextured)
{
    ASSERT_TRUE(StartRecording());
    Create(0xff000001u, "first.t");
    Create(0xff000002u);
    recording->quads.clear();
    Frame();
    ASSERT_EQ(recording->quads.size(), 2u);
    EXPECT_EQ(recording->quads[0].texture, "first.t");
    EXPECT_EQ(recording->quads[1].texture, "");
}

TEST_F(Overlays, PivotIsTheRotationCentreAndDefaultsToTheScreenOrigin)
{
    ASSERT_TRUE(StartRecording());
    ZPUID id = Create(0xffffffffu);
    graphics->SetOverlayAngle(id, 1.5f);
    recording->quads.clear();
    Frame();
    ASSERT_EQ(recording->quads.size(), 1u);
    // The centre is passed to the draw even when no pivot has been set.
    ASSERT_TRUE(recording->quads[0].hasCentre);
    EXPECT_EQ(recording->quads[0].centre.x, 0.0f);
    EXPECT_EQ(recording->quads[0].centre.y, 0.0f);
    EXPECT_EQ(recording->quads[0].angle, 1.5f);
    // The pivot is in screen coordinates and not relative to the rectangle: (10, 20) is the
    // rectangle's own top left corner.
    graphics->SetOverlayPivot(id, 10, 20);
    EXPECT_EQ(Record(id).pivot[0], 10.0f);
    EXPECT_EQ(Record(id).pivot[1], 20.0f);
    EXPECT_EQ(Record(id).pivot[2], 0.0f);
    recording->quads.clear();
    Frame();
    ASSERT_EQ(recording->quads.size(), 1u);
    EXPECT_EQ(recording->quads[0].centre.x, 10.0f);
    EXPECT_EQ(recording->quads[0].centre.y, 20.0f);
    EXPECT_EQ(recording->quads[0].centre.z, 0.0f);
}

TEST_F(Overlays, SettersChangeWhatTheNextFrameDraws)
{
    ASSERT_TRUE(StartRecording());
    ZPUID hidden = Create(0xff0000ffu);
    ZPUID shown = Create(0xff00ff00u);
    // Both overlays stay in the list, but the hidden one is skipped, so the frame below draws a
    // single quad.
    graphics->SetOverlayVisible(hidden, false);
    graphics->SetOverlayRect(shown, RECT{5, 6, 7, 8});
    const float uv[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    graphics->SetOverlayUV(shown, uv);
    graphics->SetOverlayUserValue(shown, 42);
    graphics->SetOverlayTexture(shown, "later.t", false);
    graphics->SetOverlayTechnique(shown, "interface");
    EXPECT_EQ(Record(shown).userValue, 42);
    // The name is turned into an index when it is set, and the overlay keeps the index.
    EXPECT_EQ(Record(shown).technique, graphics->FindTechnique("interface"));
    recording->quads.clear();
    // The depth is read outside a frame, as the base for the two levels added while the quad is
    // drawn.
    uint32_t depth = graphics->GetTechniqueDepth();
    Frame();
    ASSERT_EQ(recording->quads.size(), 1u);
    const QuadDraw& quad = recording->quads[0];
    EXPECT_EQ(quad.colour, 0xff00ff00u);
    EXPECT_EQ(quad.rect.left, 5);
    EXPECT_EQ(quad.rect.bottom, 8);
    EXPECT_EQ(quad.uv[0], 0.5f);
    EXPECT_EQ(quad.texture, "later.t");
    // Inside the frame's scene and the overlay's own technique.
    EXPECT_EQ(quad.techniqueDepth, depth + 2);
    // An unknown technique name leaves the overlay without one, drawn all the same.
    graphics->SetOverlayTechnique(shown, "no such technique");
    EXPECT_EQ(Record(shown).technique, -1);
    // The log starts after the setter, so it shows whether drawing with no technique complains on
    // each frame.
    EventLog log;
    recording->quads.clear();
    Frame();
    EXPECT_EQ(recording->quads.size(), 1u);
    EXPECT_FALSE(log.Contains("technique"));
}

TEST_F(Overlays, OverlaysLeftAtShutdownGiveBackTheirIds)
{
    ASSERT_TRUE(StartRecording());
    ZPUID id = Create(0xffffffffu, "kept.t");
    // The test destroys the service itself while an overlay is alive. The pointer is then cleared
    // so that nothing uses or frees the service a second time.
    delete graphics;
    graphics = nullptr;
    EXPECT_FALSE(kernel.IsObjectValid(id));
}

TEST_F(Overlays, FourthStoredMessageDropsTheOldest)
{
    ASSERT_TRUE(StartRecording());
    // A reference to the live state, so each check below sees the effect of the call before it.
    const GraphicsOverlayState& state = graphics->GetOverlayState();
    graphics->AddStoredMessage("one");
    graphics->AddStoredMessage(nullptr);
    // The null message is not stored and takes no place.
    EXPECT_EQ(state.storedMessageCount, 1u);
    graphics->AddStoredMessage("two");
    graphics->AddStoredMessage("three");
    graphics->AddStoredMessage("four");
    // There are three places. The fourth message pushes out "one" and moves the others down, which
    // leaves "two", "three" and "four" from oldest to newest.
    EXPECT_EQ(state.storedMessageCount, 3u);
    EXPECT_STREQ(state.storedMessages[0].GetText(), "two");
    EXPECT_STREQ(state.storedMessages[1].GetText(), "three");
    EXPECT_STREQ(state.storedMessages[2].GetText(), "four");
    graphics->AddStoredMessage(nullptr);
    // A null message does not push out the oldest one even when the list is full.
    EXPECT_STREQ(state.storedMessages[0].GetText(), "two");
}

TEST_F(Overlays, KernelEventsFillAndEmptyTheMessageList)
{
    ASSERT_TRUE(StartRecording());
    struct Case
    {
        const char* event;
        bool text;
        uint32_t countAfter;
    };
    // The rows share one message list, so countAfter is a running total and the order of the rows
    // matters. The wrongly spelled "clearmessages" must leave 2 messages for "ClearMessages" to
    // remove.
    const Case cases[] = {
        {"AddMessage", true, 1},
        {"AddMessage", true, 2},
        {"AddMessage", false, 2},   // an integer argument is no message
        {"addmessage", true, 2},    // names compare with case
        {"clearmessages", true, 2},
        {"SomethingElse", true, 2},
        {"ClearMessages", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.event);
        if (c.text)
            kernel.DeclareEvent(c.event, "s", "hello");
        else
            kernel.DeclareEvent(c.event, "l", 5);
        // The count is read straight after the event is declared, so the service has to handle the
        // event during that call.
        EXPECT_EQ(graphics->GetMessageList().GetCount(), c.countAfter);
    }
    MESSAGE empty;
    // A command without a name is accepted and answered with 0.
    EXPECT_EQ(graphics->ExecuteCommand(nullptr, empty), 0);
}

TEST_F(Overlays, MessageTextArrivesAsSent)
{
    ASSERT_TRUE(StartRecording());
    kernel.DeclareEvent("AddMessage", "s", "first line");
    kernel.DeclareEvent("AddMessage", "s", "second line");
    ASSERT_EQ(graphics->GetMessageList().GetCount(), 2u);
    EXPECT_STREQ(graphics->GetMessageList()[1].GetText(), "second line");
}

TEST_F(Overlays, TextOriginStartsAtTheScreenWidthAndMoves)
{
    // The screen size has to be set before the service starts, because the text origin takes its
    // first x from the width.
    SetInt("gScreenSizeX", 800);
    SetInt("gScreenSizeY", 600);
    ASSERT_TRUE(StartRecording());
    // Both start values differ from the expected 800 and 0, so an output that was never written
    // would show.
    int32_t x = 0;
    int32_t y = -1;
    graphics->GetTextOrigin(x, y);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 0);
    graphics->OffsetTextOrigin(0, 0);
    graphics->GetTextOrigin(x, y);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 0);
    // Offsets add to the current origin: 800 - 30 = 770 and 0 + 12 = 12. SetTextOrigin below
    // replaces it outright.
    graphics->OffsetTextOrigin(-30, 12);
    graphics->GetTextOrigin(x, y);
    EXPECT_EQ(x, 770);
    EXPECT_EQ(y, 12);
    graphics->SetTextOrigin(4, 5);
    graphics->GetTextOrigin(x, y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 5);
}

TEST_F(Overlays, StoredFlagAndPairAreKept)
{
    ASSERT_TRUE(StartRecording());
    graphics->SetStoredFlag(1);
    // A negative value is used as well, so the pair must keep its sign.
    graphics->SetStoredPair(-3, 9);
    int32_t a = 0;
    int32_t b = 0;
    graphics->GetStoredPair(a, b);
    EXPECT_EQ(graphics->GetStoredFlag(), 1);
    EXPECT_EQ(a, -3);
    EXPECT_EQ(b, 9);
}

TEST_F(Overlays, SeparateAlphaBlendFollowsTheDeviceCaps)
{
    device->caps.PrimitiveMiscCaps = 0;
    ASSERT_TRUE(StartRecording());
    EXPECT_FALSE(graphics->SupportsSeparateAlphaBlend());
    // The service is started afresh for the second answer, so the new caps are in place before it
    // meets the device again.
    delete graphics;
    graphics = nullptr;
    device->caps.PrimitiveMiscCaps = D3DPMISCCAPS_SEPARATEALPHABLEND;
    ASSERT_TRUE(StartRecording());
    EXPECT_TRUE(graphics->SupportsSeparateAlphaBlend());
}

TEST_F(Overlays, DesktopRectangleIsTheScreenSize)
{
    ASSERT_TRUE(StartRecording());
    // Starting from -1 on all sides shows that the call fills in the whole rectangle, the zero
    // corner included.
    RECT rect{-1, -1, -1, -1};
    graphics->GetDesktopRect(rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(Overlays, SoftwareCursorIsDrawnAtItsPositionWhenTheSceneEnds)
{
    ASSERT_TRUE(StartRecording());
    // Only the left and top of the rectangle are used. The right and bottom passed here are 0, and
    // the cursor is still drawn 32 pixels wide and high: 40 + 32 = 72 and 50 + 32 = 82.
    graphics->SetSoftwareCursor(RECT{40, 50, 0, 0}, "pointer.t");
    recording->rects.clear();
    Frame();
    ASSERT_EQ(recording->rects.size(), 1u);
    EXPECT_EQ(recording->rects[0].texture, "pointer.t");
    EXPECT_EQ(recording->rects[0].rect.left, 40);
    EXPECT_EQ(recording->rects[0].rect.top, 50);
    EXPECT_EQ(recording->rects[0].rect.right, 72);
    EXPECT_EQ(recording->rects[0].rect.bottom, 82);
    EXPECT_EQ(recording->rects[0].colour, 0xffffffffu);
    graphics->ClearSoftwareCursor();
    recording->rects.clear();
    Frame();
    // Clearing takes effect with the next frame, which draws no cursor rectangle.
    EXPECT_TRUE(recording->rects.empty());
}

TEST_F(Overlays, VerticalPlaneOffsetOfThePixelUnderTheCamera)
{
    ASSERT_TRUE(StartRecording());
    // The camera stands 10 units in front of the origin and looks along z, so the middle of the
    // screen looks straight at the point tested below.
    graphics->SetCameraLookAt(Vector3(0.0f, 0.0f, -10.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    float dx = 99.0f;
    float dy = 99.0f;
    // The plane through (0, 0, 5) faces the camera; the middle pixel meets it at that point.
    ASSERT_TRUE(graphics->ScreenToVerticalPlane(Vector3(0.0f, 0.0f, 5.0f), 512, 384, &dx, &dy));
    // The results are offsets from the given point within the plane, not world positions, so a
    // direct hit gives 0 for both.
    EXPECT_NEAR(dx, 0.0f, 0.05f);
    EXPECT_NEAR(dy, 0.0f, 0.05f);
    // A pixel above the middle meets it higher up.
    ASSERT_TRUE(graphics->ScreenToVerticalPlane(Vector3(0.0f, 0.0f, 5.0f), 512, 100, &dx, &dy));
    // Screen rows count downwards while dy counts upwards, so row 100, above the middle row 384,
    // gives a positive offset.
    EXPECT_GT(dy, 1.0f);
    EXPECT_NEAR(dx, 0.0f, 0.05f);
    // On the vertical axis there is no plane.
    EXPECT_FALSE(graphics->ScreenToVerticalPlane(Vector3(0.0f, 3.0f, 0.0f), 512, 384, &dx, &dy));
}

TEST_F(Overlays, InSceneFromPhaseOneToTheEndOfPhaseTwo)
{
    ASSERT_TRUE(StartRecording());
    graphics->BeginScene();
    // Calling BeginScene directly does not count as being in the scene; the state belongs to the
    // phases of Process.
    EXPECT_FALSE(graphics->IsInScene());
    graphics->EndScene();
    graphics->Process(1);
    EXPECT_TRUE(graphics->IsInScene());
    graphics->Process(2);
    EXPECT_FALSE(graphics->IsInScene());
}

// Cursors

namespace {

// Loads cursors from real files written to a temporary folder and checks them against the cursor
// the window system reports. In the usual mode the service sets the window cursor, and device
// cursor mode is a setting made before the start.
class Cursors : public RecordingGraphicsTest
{
protected:
    // Writes a still cursor of 32 by 32 pixels in one colour and returns the name to load it by.
    // The hot spot (3, 4) differs in x and y.
    std::string WriteCursor(const char* name)
    {
        CursorImage image;
        image.width = image.height = 32;
        image.hotX = 3;
        image.hotY = 4;
        image.pixels.assign(32 * 32, 0xff102030u);
        std::vector<uint8_t> bytes = WriteCurFile(image);
        return folder.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    TempDir folder;
};

} // namespace

TEST_F(Cursors, LoadedCursorIsShownAndKeptByTheWindowClass)
{
    ASSERT_TRUE(StartRecording());
    ASSERT_FALSE(graphics->UsesDeviceCursor());
    ZPUID id;
    graphics->LoadCursor(id, WriteCursor("arrow.cur").c_str());
    ASSERT_TRUE(kernel.IsObjectValid(id));
    EXPECT_EQ(id.kind, CURSOR_OBJECT_KIND);
    // The handle is copied out now, because the record cannot be reached through the id after the
    // release.
    HCURSOR handle = static_cast<CursorRecord*>(id.GetObject())->handle;
    device->calls.clear();
    graphics->SetCursor(id);
    EXPECT_EQ(GetCursor(), handle);
    EXPECT_EQ(graphics->GetOverlayState().currentCursor, id);
    ASSERT_EQ(device->Count("ShowCursor"), 1u);
    // The window cursor takes over, so the device's own cursor is switched off with ShowCursor(0).
    EXPECT_EQ(device->calls.back().a, 0u);
    // Another cursor, then the remembered one again.
    ZPUID other;
    graphics->LoadCursor(other, WriteCursor("hand.cur").c_str());
    // This is the system call and not the service's method, so the window shows the other cursor
    // while the service still remembers the first.
    SetCursor(static_cast<CursorRecord*>(other.GetObject())->handle);
    graphics->ReapplyCursor();
    EXPECT_EQ(GetCursor(), handle);
    graphics->ReleaseCursor(id);
    EXPECT_FALSE(kernel.IsObjectValid(id));
    // A released cursor must not stay on screen, so the window has to have let go of its handle.
    EXPECT_NE(GetCursor(), handle);
    // Releasing does not forget the remembered id.
    EXPECT_EQ(graphics->GetOverlayState().currentCursor, id);
    graphics->ReleaseCursor(other);
}

TEST_F(Cursors, MissingCursorFileIsLoggedAndGivesTheNullId)
{
    ASSERT_TRUE(StartRecording());
    EventLog log;
    // The id starts out with values in it, so the check below proves that a failed load resets it
    // to null.
    ZPUID id(1, 2, 3, 4);
    std::string name = folder.File("gone.cur");
    graphics->LoadCursor(id, name.c_str());
    EXPECT_TRUE(id.IsNull());
    EXPECT_TRUE(log.Contains("error load cursror \"" + name + "\""));
    // Setting it only remembers it.
    HCURSOR before = GetCursor();
    // Earlier device calls are dropped, so the count at the end covers just the attempt to set the
    // null id.
    device->calls.clear();
    graphics->SetCursor(id);
    EXPECT_EQ(graphics->GetOverlayState().currentCursor, id);
    EXPECT_EQ(GetCursor(), before);
    EXPECT_EQ(device->Count("ShowCursor"), 0u);
}

TEST_F(Cursors, BrokenCursorFileIsRefusedLikeAMissingOne)
{
    ASSERT_TRUE(StartRecording());
    // The length is passed explicitly because the data contains zero bytes, and a string built
    // from the bare literal would end at the first of them.
    std::string name = folder.Write("broken.cur", std::string("\0\0\2\0\1\0\40\40", 8));
    EventLog log;
    ZPUID id;
    graphics->LoadCursor(id, name.c_str());
    EXPECT_TRUE(id.IsNull());
    EXPECT_TRUE(log.Contains("error load cursror"));
}

TEST_F(Cursors, DeviceCursorModeNeitherChangesNorRemembersTheCursor)
{
    // With this setting at 0 the service uses the device cursor. It is set before the start, and
    // the assertion below confirms the mode.
    SetInt("gHardwareCursor", 0);
    ASSERT_TRUE(StartRecording());
    ASSERT_TRUE(graphics->UsesDeviceCursor());
    ZPUID id;
    graphics->LoadCursor(id, WriteCursor("arrow.cur").c_str());
    // Loading still works in this mode and registers the cursor; it is SetCursor that does
    // nothing.
    ASSERT_TRUE(kernel.IsObjectValid(id));
    HCURSOR before = GetCursor();
    graphics->SetCursor(id);
    EXPECT_EQ(GetCursor(), before);
    EXPECT_TRUE(graphics->GetOverlayState().currentCursor.IsNull());
}

TEST_F(Cursors, CursorOperationsRefuseIdsOfAnotherKind)
{
    ASSERT_TRUE(StartRecording());
    ZPUID overlay;
    graphics->CreateOverlay(overlay, RECT{0, 0, 1, 1}, nullptr, nullptr, false);
    HCURSOR before = GetCursor();
    // Both calls check the kind of the id before they touch the object, so the overlay survives
    // and the window cursor does not change.
    graphics->ReleaseCursor(overlay);
    graphics->SetCursor(overlay);
    EXPECT_TRUE(kernel.IsObjectValid(overlay));
    EXPECT_EQ(GetCursor(), before);
}

TEST_F(Cursors, OverlaySettersLeaveObjectsOfAnotherKindAlone)
{
    ASSERT_TRUE(StartRecording());
    ZPUID id;
    graphics->LoadCursor(id, WriteCursor("arrow.cur").c_str());
    ASSERT_TRUE(kernel.IsObjectValid(id));
    // A copy of the whole record, taken before the setters run. An overlay setter that skipped the
    // kind check would write overlay fields into this different type, and the handle or the id
    // could change.
    CursorRecord before = *static_cast<CursorRecord*>(id.GetObject());
    graphics->SetOverlayColor(id, 0xff123456u);
    graphics->SetOverlayRect(id, RECT{1, 2, 3, 4});
    graphics->SetOverlayPivot(id, 5, 6);
    graphics->SetOverlayTexture(id, "x.t", false);
    const CursorRecord& after = *static_cast<CursorRecord*>(id.GetObject());
    EXPECT_EQ(after.handle, before.handle);
    EXPECT_EQ(after.id, before.id);
    // The record also has to remain usable and not merely look the same.
    graphics->SetCursor(id);
    EXPECT_EQ(GetCursor(), before.handle);
}

TEST_F(Cursors, SampleStillAndAnimatedCursorsLoadByTheirEngineNames)
{
    // The cursor names are relative, so the working folder has to be the sample data for as long
    // as the loads run.
    WorkingFolder program(SourceDir() + "/data");
    ASSERT_TRUE(program.Ok());
    ASSERT_TRUE(StartRecording());
    ZPUID arrow;
    ZPUID busy;
    graphics->LoadCursor(arrow, "Resources\\Interface\\Cursors\\arrow.cur");
    graphics->LoadCursor(busy, "Resources\\Interface\\Cursors\\busy.ani");
    ASSERT_TRUE(kernel.IsObjectValid(arrow));
    ASSERT_TRUE(kernel.IsObjectValid(busy));
    EXPECT_NE(arrow, busy);
    // Kept apart from the record, because the handle is asked about once more after the release.
    HCURSOR busyHandle = static_cast<CursorRecord*>(busy.GetObject())->handle;
    graphics->SetCursor(busy);
    EXPECT_EQ(GetCursor(), busyHandle);
    // A live cursor has a frame index of 0 or more. After the release the same handle gives -1,
    // which shows that the cursor itself is gone and not just its id.
    EXPECT_GE(GetCursorFrameIndex(busyHandle), 0);
    graphics->ReleaseCursor(arrow);
    graphics->ReleaseCursor(busy);
    EXPECT_FALSE(kernel.IsObjectValid(busy));
    EXPECT_EQ(GetCursorFrameIndex(busyHandle), -1);
}
