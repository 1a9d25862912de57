// The file service's loading-screen redraw through the graphics service:
// at most every 100 ms, nothing while suppressed, the scene, clear, 2D space
// and techniques around the screen's draw, and every step skipped after the
// first one that fails.

#include "graphics/loading_test_support.h"
#include "graphics/zp_loading_screen.h"

#include "files/zp_background_load.h"
#include "files/zp_io_service.h"
#include "support/temp_dir.h"

#include <memory>

using namespace graphics_test;

namespace {

uint32_t s_now = 0;
uint32_t FakeClock()
{
    return s_now;
}

void LooseLookup(const char* name, ZPLookupResult& out)
{
    out = ZPLookupResult();
    out.name = name;
}

// What the service looked like each time the screen drew.
struct DrawSight
{
    int32_t sceneNesting = 0;
    float guiScaleX = 0.0f;
    float guiScaleY = 0.0f;
    uint8_t guiScaling = 0;
    uint32_t techniqueDepth = 0;
};

struct WatchingScreen final : ZPLoadingScreen
{
    std::vector<DrawSight> draws;
    void Draw() override
    {
        DrawSight sight;
        if (g_graphics)
        {
            const GLOBALSETTINGS& params = g_graphics->GetRenderParamsRef();
            sight = DrawSight{g_graphics->GetSceneNesting(), params.guiScaleX, params.guiScaleY, params.guiScaling,
                              g_graphics->GetTechniqueDepth()};
        }
        draws.push_back(sight);
    }
};

class LoadingRedraw : public RecordingGraphicsTest
{
protected:
    LoadingRedraw()
    {
        // Frames are presented only to a main window; no real one is needed.
        kernel.SetWindow(reinterpret_cast<void*>(uintptr_t(0x7f12345678abULL)));
        s_now = 5000;
        SetLoadingClock(&FakeClock);
        SetFileLookup(&LooseLookup);
        folder.Write("game/Resources/data.bin", "0123456789");
        service = std::make_unique<ZP_IO_SERVICE>((folder.Path() + "/game").c_str());
        service->SetLoadingScreen(&screen);
    }
    ~LoadingRedraw() override
    {
        service.reset();
        SetFileLookup(nullptr);
        SetLoadingClock(nullptr);
    }
    void Open()
    {
        ZP_IO_HANDLE handle = service->OpenResource("Resources\\data.bin");
        ASSERT_NE(handle.value, -1);
        service->CloseResource(handle.value, handle.kind);
    }

    TempDir folder;
    std::unique_ptr<ZP_IO_SERVICE> service;
    WatchingScreen screen;
};

} // namespace

TEST_F(LoadingRedraw, LoadUnderTheScreenRedrawsAtMostTenTimesASecond)
{
    ASSERT_TRUE(StartRecording());
    device->calls.clear();
    // A load opening a file every 10 ms for one second.
    for (int i = 0; i < 100; ++i)
    {
        s_now += 10;
        Open();
    }
    EXPECT_EQ(screen.draws.size(), 10u);
    EXPECT_EQ(device->Count("Present"), 10u);
}

TEST_F(LoadingRedraw, RedrawDrawsTheScreenIntoAClearedSceneOfTheBackBuffer)
{
    ASSERT_TRUE(StartRecording());
    uint32_t depth = graphics->GetTechniqueDepth();
    device->calls.clear();
    s_now += 100;
    Open();
    ASSERT_EQ(screen.draws.size(), 1u);
    const DrawSight& sight = screen.draws[0];
    EXPECT_EQ(sight.sceneNesting, 1);
    // The 2D space is 1024 units high: 768 / 1024 on both axes.
    EXPECT_EQ(sight.guiScaling, 1);
    EXPECT_FLOAT_EQ(sight.guiScaleX, 0.75f);
    EXPECT_FLOAT_EQ(sight.guiScaleY, 0.75f);
    // The scene's "default", then "default" and "interface" of the redraw.
    EXPECT_EQ(sight.techniqueDepth, depth + 3);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
    EXPECT_EQ(graphics->GetSceneNesting(), 0);
    EXPECT_EQ(recording->targetSteps, (std::vector<std::string>{"save", "reset", "restore"}));
    std::vector<std::string> order;
    for (const DeviceCall& call : device->calls)
        if (call.name == "BeginScene" || call.name == "Clear" || call.name == "EndScene" || call.name == "Present")
            order.push_back(call.name);
    EXPECT_EQ(order, (std::vector<std::string>{"BeginScene", "Clear", "EndScene", "Present"}));
    for (const DeviceCall& call : device->calls)
        if (call.name == "Clear")
        {
            EXPECT_EQ(call.a, uint32_t(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
            EXPECT_EQ(call.b, 0xff000000u);
        }
}

TEST_F(LoadingRedraw, NothingIsDrawnWhileRedrawsAreSuppressed)
{
    ASSERT_TRUE(StartRecording());
    device->calls.clear();
    service->SetRedrawSuppressed(true);
    s_now += 100;
    Open();
    EXPECT_TRUE(screen.draws.empty());
    EXPECT_TRUE(recording->targetSteps.empty());
    service->SetRedrawSuppressed(false);
    // The suppressed call took the slot: the next redraw is 100 ms after it.
    s_now += 99;
    Open();
    EXPECT_TRUE(screen.draws.empty());
    s_now += 1;
    Open();
    EXPECT_EQ(screen.draws.size(), 1u);
    EXPECT_EQ(device->Count("Present"), 1u);
}

TEST_F(LoadingRedraw, StepsAfterTheFirstFailureAreSkipped)
{
    struct Case
    {
        const char* failing;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"device", {}},
        {"save", {"save"}},
        // The target saved before the failure is taken back.
        {"reset", {"save", "reset", "restore"}},
    };
    ASSERT_TRUE(StartRecording());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failing);
        recording->hideDevice = std::string(c.failing) == "device";
        recording->saveResult = std::string(c.failing) != "save";
        recording->resetResult = std::string(c.failing) != "reset";
        recording->targetSteps.clear();
        device->calls.clear();
        screen.draws.clear();
        s_now += 100;
        Open();
        EXPECT_TRUE(screen.draws.empty());
        EXPECT_EQ(recording->targetSteps, c.steps);
        EXPECT_EQ(device->Count("BeginScene"), 0u);
        EXPECT_EQ(device->Count("Present"), 0u);
        EXPECT_EQ(graphics->GetSceneNesting(), 0);
    }
}

TEST_F(LoadingRedraw, WithoutTheGraphicsServiceTheScreenDrawsAlone)
{
    ASSERT_TRUE(StartRecording());
    {
        ScopedGlobal<ZP_GRAPHICS> none(g_graphics, nullptr);
        s_now += 100;
        Open();
    }
    EXPECT_EQ(screen.draws.size(), 1u);
    EXPECT_TRUE(recording->targetSteps.empty());
}

TEST_F(LoadingRedraw, TheServiceTakesItsRedrawAwayWhenItGoes)
{
    ASSERT_TRUE(StartRecording());
    delete graphics;
    graphics = nullptr;
    recording = nullptr;
    s_now += 100;
    Open();
    EXPECT_EQ(screen.draws.size(), 1u);
}

TEST_F(LoadingRedraw, ShownLoadingScreenIsDrawnByTheRedraw)
{
    // A loading-screen object that draws the service's own loading screen,
    // as the game's loading screens do through their windows.
    struct ServiceScreen final : ZPLoadingScreen
    {
        void Draw() override { g_graphics->DrawLoadingScreen(1.0f); }
    } serviceScreen;
    ASSERT_TRUE(StartRecording());
    graphics->SetLoadingImage("picture.t");
    graphics->ShowLoadingScreen(0.0f);
    Frame();
    service->SetLoadingScreen(&serviceScreen);
    recording->rects.clear();
    for (int i = 0; i < 30; ++i)
    {
        s_now += 20;
        Open();
    }
    // 600 ms of opening files: six redraws of picture, borders and panel.
    size_t pictures = 0;
    for (const RectDraw& draw : recording->rects)
        pictures += draw.texture == "picture.t";
    EXPECT_EQ(pictures, 6u);
    EXPECT_EQ(recording->rects.size(), 24u);
}
