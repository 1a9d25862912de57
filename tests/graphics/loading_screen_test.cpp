// The loading screen: its layout, the fades driven by the service's frames,
// the input blocking, the textures it holds and how it is drawn.

#include "graphics/loading_test_support.h"
#include "graphics/zp_font.h"
#include "graphics/zp_loading_screen.h"

#include <cstdarg>
#include <cstdio>

using namespace graphics_test;

namespace {

// Tests here call StartRecording first, because it installs the service that State and FramesUntil
// read through. The kernel test at the end is the exception: it gets its service from the kernel.
class LoadingScreen : public RecordingGraphicsTest
{
protected:
    const LoadingScreenState& State() { return graphics->GetLoadingState(); }
    // Frames until the screen reaches the state, at most limit.
    int FramesUntil(int32_t state, int limit = 100)
    {
        // Returns 0 when the state already holds, and limit when it is never reached, so a stuck
        // fade fails the caller's frame count instead of hanging the test.
        int frames = 0;
        while (graphics->GetLoadingScreenState() != state && frames < limit)
        {
            Frame();
            ++frames;
        }
        return frames;
    }
};

// Hands out one font the test holds for every font asked for and records,
// for each text printed, where it went, what it said and the held font's
// scale at that moment.
class FontLendingGraphics : public RecordingGraphics
{
public:
    // The scale is copied when the text is printed, since the screen puts the font's own scale
    // back before the draw returns. It is -1 when no font is lent.
    struct Print
    {
        int32_t x;
        int32_t y;
        std::string text;
        float scale;
    };
    ZP_FONTX* font = nullptr;
    std::vector<std::string> asked;
    std::vector<ZP_FONTX*> handedBack;
    std::vector<Print> prints;

    // Whatever name is asked for, the same pointer goes out. A null name is recorded as empty
    // because a std::string cannot be built from null.
    ZP_FONTX* CreateFont(const char* idOrPath) override
    {
        asked.push_back(idOrPath ? idOrPath : "");
        return font;
    }
    // Only records the pointer: the font belongs to the test and must survive being handed back,
    // as it is lent again at the next draw.
    void ReleaseFont(ZP_FONTX* held) override { handedBack.push_back(held); }
    void DebugPrintAt(int32_t x, int32_t y, const char* format, ...) override
    {
        char text[256];
        va_list args;
        va_start(args, format);
        // Text longer than 255 characters is cut to fit the buffer and still ends in a zero.
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        prints.push_back(Print{x, y, text, font ? font->GetScale() : -1.0f});
    }
};

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

// One scale f serves both axes: the picture's height fills the space between the margins and its
// width is centred. For 1920 x 1080, 1080 - 2 * 57 = 966 and f = 966 / 1024, so a square picture
// runs from 960 - 483 = 477 to 1443. A wide picture may pass the screen's edges: 1024 * 824 / 512
// = 1648 pixels on a 1280 screen start at 640 - 824 = -184.
TEST(LoadingLayout, FitsThePictureBetweenTheMargins)
{
    struct Case
    {
        int32_t width, height, pictureWidth, pictureHeight;
        float k, s;
        int32_t m, b;
        float f;
        int32_t left, right;
    };
    const Case cases[] = {
        // k = 0.833 is raised to 1; the picture fills the height between 75 and 693.
        {1024, 768, 1024, 1024, 1.0f, 0.75f, 75, 0, 618.0f / 1024.0f, 203, 821},
        // k = 1.111, s = 1.0547, m = 57.19, b = 105.47 - 57 = 48.47.
        {1920, 1080, 1024, 1024, 1.1111f, 1.0547f, 57, 48, 966.0f / 1024.0f, 477, 1443},
        // A picture twice as wide as high on the design height.
        {1280, 1024, 1024, 512, 1.0f, 1.0f, 100, 0, 824.0f / 512.0f, -184, 1464},
    };
    for (const Case& c : cases)
    {
        LoadingScreenLayout layout = ComputeLoadingLayout(c.width, c.height, c.pictureWidth, c.pictureHeight);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // The table holds k and s rounded to four decimals, hence the wider tolerance. f is given
        // there as a fraction and is held to a tighter one, while the pixel values must match
        // exactly.
        EXPECT_NEAR(layout.k, c.k, 1e-4);
        EXPECT_NEAR(layout.s, c.s, 1e-4);
        EXPECT_EQ(layout.m, c.m);
        EXPECT_EQ(layout.b, c.b);
        EXPECT_NEAR(layout.f, c.f, 1e-5);
        EXPECT_EQ(layout.left, c.left);
        EXPECT_EQ(layout.right, c.right);
    }
}

// A zero height cannot be divided by, so the scale becomes 0 and the 64-pixel width collapses to
// an empty span, with left equal to right.
TEST(LoadingLayout, PictureWithoutHeightHasNoScale)
{
    LoadingScreenLayout layout = ComputeLoadingLayout(1024, 768, 64, 0);
    EXPECT_EQ(layout.f, 0.0f);
    EXPECT_EQ(layout.left, layout.right);
}

TEST_F(LoadingScreen, ZeroSecondFadeInShowsAtTheNextStepAndDrawsOnceAtFullOpacity)
{
    ASSERT_TRUE(StartRecording());
    graphics->ShowLoadingScreen(0.0f);
    EXPECT_EQ(graphics->GetLoadingScreenState(), LOADING_FADING_IN);
    EXPECT_TRUE(input.Blocked());
    EXPECT_TRUE(recording->rects.empty());
    // A single fade step is run instead of Frame, which takes two and also draws in phase 2, so
    // that exactly one rectangle can be expected.
    graphics->UpdateLoadingFade();
    EXPECT_EQ(graphics->GetLoadingScreenState(), LOADING_SHOWN);
    EXPECT_EQ(State().fadeFactor, 1.0f);
    ASSERT_EQ(recording->rects.size(), 1u);
    // Without a picture: the whole screen in opaque black.
    EXPECT_TRUE(SameRect(recording->rects[0].rect, RECT{0, 0, 1024, 768}));
    EXPECT_EQ(recording->rects[0].colour, 0xff000000u);
}

// The time is raised to 0 when it is stored, not merely treated as finished later, so both calls
// are checked through the state they leave.
TEST_F(LoadingScreen, NegativeFadeTimesCountAsZero)
{
    ASSERT_TRUE(StartRecording());
    graphics->ShowLoadingScreen(-2.0f);
    EXPECT_EQ(State().fadeDuration, 0.0f);
    graphics->UpdateLoadingFade();
    EXPECT_EQ(graphics->GetLoadingScreenState(), LOADING_SHOWN);
    graphics->HideLoadingScreen(-1.0f);
    EXPECT_EQ(State().fadeRemaining, 0.0f);
}

TEST_F(LoadingScreen, ZeroSecondFadeOutUnblocksAndReleasesAtTheNextStep)
{
    ASSERT_TRUE(StartRecording());
    graphics->SetLoadingImage("Resources/Interface/Loading/picture.t");
    graphics->ShowLoadingScreen(0.0f);
    graphics->UpdateLoadingFade();
    ASSERT_NE(State().picture, nullptr);
    // The border and panel textures are loaded when the screen draws, not by SetLoadingImage. The
    // fade step above has to draw before they can be expected here.
    for (GENERAL_TEXTURE* frame : State().frames)
        ASSERT_NE(frame, nullptr);
    graphics->HideLoadingScreen(0.0f);
    EXPECT_EQ(graphics->GetLoadingScreenState(), LOADING_FADING_OUT);
    // Hiding drops the opacity to 0 at once, but input stays blocked and the textures stay held
    // until the next step completes the fade.
    EXPECT_EQ(State().fadeFactor, 0.0f);
    EXPECT_TRUE(input.Blocked());
    EXPECT_NE(State().picture, nullptr);
    graphics->UpdateLoadingFade();
    EXPECT_EQ(graphics->GetLoadingScreenState(), LOADING_HIDDEN);
    EXPECT_FALSE(input.Blocked());
    EXPECT_EQ(State().picture, nullptr);
    for (GENERAL_TEXTURE* frame : State().frames)
        EXPECT_EQ(frame, nullptr);
}

TEST_F(LoadingScreen, FadesInAndOutOverTheServiceFrames)
{
    ASSERT_TRUE(StartRecording());
    graphics->SetLoadingImage("picture.t");
    graphics->ShowLoadingScreen(0.3f);
    // Two fade steps of 1/60 s per frame: 0.3 s takes 9 frames.
    std::vector<float> factors;
    int frames = 0;
    while (graphics->GetLoadingScreenState() != LOADING_SHOWN && frames < 100)
    {
        Frame();
        factors.push_back(State().fadeFactor);
        ++frames;
    }
    EXPECT_EQ(frames, 9);
    // A strict rise in every frame shows that no frame passes without a fade step.
    for (size_t i = 1; i < factors.size(); ++i)
        EXPECT_GT(factors[i], factors[i - 1]);
    EXPECT_EQ(factors.back(), 1.0f);
    // Every frame's phase 2 drew the screen with the frame's opacity: the
    // picture first, in white at that opacity.
    std::vector<uint32_t> pictureAlphas;
    for (const RectDraw& draw : recording->rects)
        if (draw.texture == "picture.t")
        {
            EXPECT_EQ(draw.colour & 0x00ffffffu, 0x00ffffffu);
            pictureAlphas.push_back(draw.colour >> 24);
        }
    // At least 9 and not exactly 9, because the fade step that completes the fade draws the screen
    // too, besides the draw in each frame's phase 2.
    ASSERT_GE(pictureAlphas.size(), 9u);
    EXPECT_EQ(pictureAlphas.back(), 255u);
    EXPECT_TRUE(input.Blocked());

    recording->rects.clear();
    graphics->HideLoadingScreen(0.3f);
    EXPECT_EQ(FramesUntil(LOADING_HIDDEN), 9);
    EXPECT_FALSE(input.Blocked());
    EXPECT_EQ(State().picture, nullptr);
    // Hidden: the frames draw no loading screen.
    recording->rects.clear();
    Frame();
    EXPECT_TRUE(recording->rects.empty());
}

TEST_F(LoadingScreen, OpacityIsClampedToOneAndZero)
{
    ASSERT_TRUE(StartRecording());
    graphics->SetLoadingImage("picture.t");
    // Opacity becomes the top byte of the colour by truncation: 0.5 * 255 = 127.5 gives 127.
    // Values outside 0 to 1 are clamped first; otherwise 1.5 would not fit in the byte.
    const std::pair<float, uint32_t> cases[] = {{1.5f, 255u}, {-1.0f, 0u}, {0.5f, 127u}};
    for (const auto& [opacity, alpha] : cases)
    {
        recording->rects.clear();
        graphics->DrawLoadingScreen(opacity);
        // Without this check an empty list would let the loop below pass without testing anything.
        ASSERT_FALSE(recording->rects.empty());
        for (const RectDraw& draw : recording->rects)
            EXPECT_EQ(draw.colour, (alpha << 24) | 0x00ffffffu) << opacity;
    }
}

TEST_F(LoadingScreen, PictureBordersAndPanelFollowTheLayout)
{
    ASSERT_TRUE(StartRecording());
    graphics->SetLoadingImage("picture.t");
    uint32_t depth = graphics->GetTechniqueDepth();
    graphics->DrawLoadingScreen(1.0f);
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
    EXPECT_EQ(graphics->GetSceneNesting(), 0);
    // The test's textures are 32 x 32: f = (768 - 150) / 32.
    const float f = 618.0f / 32.0f;
    const char* const* names = LoadingScreenFrameNames();
    ASSERT_EQ(recording->rects.size(), 4u);
    EXPECT_EQ(recording->rects[0].texture, "picture.t");
    EXPECT_TRUE(SameRect(recording->rects[0].rect, RECT{203, 75, 821, 693}));
    // The 32 x 32 strips take the picture's scale, so each is 618 pixels square: the top one
    // starts at row 0 and the bottom one ends at row 768, starting at 768 - 618 = 150.
    EXPECT_EQ(recording->rects[1].texture, names[0]);
    EXPECT_TRUE(SameRect(recording->rects[1].rect, RECT{203, 0, 821, 618}));
    EXPECT_EQ(recording->rects[2].texture, names[1]);
    EXPECT_TRUE(SameRect(recording->rects[2].rect, RECT{203, 150, 821, 768}));
    // The panel's 900 is in picture pixels, scaled by f without adding the margin. With f =
    // 19.3125 it lands at row 17381, far below the screen, only because the test picture is so
    // small; a 1024-pixel picture would put it at row 543.
    EXPECT_EQ(recording->rects[3].texture, names[2]);
    EXPECT_TRUE(SameRect(recording->rects[3].rect,
                         RECT{203, int32_t(900 * f), 203 + int32_t(32 * f), int32_t(932 * f)}));
    // All of it inside the scene's "default" and the screen's own technique.
    for (const RectDraw& draw : recording->rects)
        EXPECT_EQ(draw.techniqueDepth, depth + 2);
}

TEST_F(LoadingScreen, TextIsPrintedAtTheScreensScaleAndTheFontGetsItsOwnScaleBack)
{
    // StartRecording would make a plain RecordingGraphics, so its steps are repeated here with the
    // lending one. Both fixture pointers must be set before InitGraphics.
    FontLendingGraphics* lending = new FontLendingGraphics;
    recording = lending;
    graphics = lending;
    ASSERT_TRUE(InitGraphics());
    ZP_FONTX font(LOADING_FONT_NAME, "Resources\\Fonts\\DejaVuSans_14.tga", false);
    ASSERT_NE(font.GetImpl(), nullptr);
    lending->font = &font;
    graphics->SetLoadingImage("picture.t");
    // Scales other than 1 and the 768-high screen's 0.75, so neither a
    // reset to 1 nor a kept screen scale passes for a restore.
    for (float own : {0.5f, 1.25f})
    {
        font.SetScale(own);
        lending->prints.clear();
        graphics->DrawLoadingScreen(1.0f);
        ASSERT_EQ(lending->prints.size(), 1u);
        EXPECT_FLOAT_EQ(lending->prints[0].scale, 768.0f / 1024.0f);
        EXPECT_EQ(font.GetScale(), own);
        // The picture scale of the 32 x 32 test picture places the text.
        const float f = 618.0f / 32.0f;
        // The position is in picture pixels as well, truncated after scaling: 35 * 19.3125 = 675.9
        // gives 675, and 917 * 19.3125 = 17709.6 gives 17709.
        EXPECT_EQ(lending->prints[0].x, int32_t(35 * f));
        EXPECT_EQ(lending->prints[0].y, int32_t(917 * f));
        EXPECT_EQ(lending->prints[0].text, LOADING_DEFAULT_TEXT);
    }
    // Two draws ask for the font twice and hand it back twice, so no draw keeps a reference.
    EXPECT_EQ(lending->asked, std::vector<std::string>(2, LOADING_FONT_NAME));
    EXPECT_EQ(lending->handedBack, std::vector<ZP_FONTX*>(2, &font));
    // The font is a local that dies with this test body while the service is still there, so the
    // service must not keep pointing at it.
    lending->font = nullptr;
}

TEST_F(LoadingScreen, MissingFrameTextureIsSkippedAndTriedAgainAtTheNextDraw)
{
    ASSERT_TRUE(StartRecording());
    const char* top = LoadingScreenFrameNames()[0];
    recording->missing.push_back(top);
    graphics->SetLoadingImage("picture.t");
    // Drops the picture's own load from the record, so that only loads made by the two draws are
    // counted.
    recording->loads.clear();
    graphics->DrawLoadingScreen(1.0f);
    EXPECT_EQ(recording->rects.size(), 3u);
    for (const RectDraw& draw : recording->rects)
        EXPECT_NE(draw.texture, top);
    graphics->DrawLoadingScreen(1.0f);
    size_t topLoads = 0;
    for (const std::string& name : recording->loads)
        topLoads += name == top;
    EXPECT_EQ(topLoads, 2u);
    // The ones that loaded are loaded once.
    EXPECT_EQ(recording->loads.size(), 4u);
}

TEST_F(LoadingScreen, PictureThatDoesNotLoadGivesThePlainDarkScreen)
{
    ASSERT_TRUE(StartRecording());
    recording->missing.push_back("gone.t");
    // A good picture is set first to show that a failed load clears it instead of leaving the old
    // one on screen. The borders and panel go with it, so only one rectangle is drawn.
    graphics->SetLoadingImage("picture.t");
    graphics->SetLoadingImage("gone.t");
    EXPECT_EQ(State().picture, nullptr);
    graphics->DrawLoadingScreen(0.5f);
    ASSERT_EQ(recording->rects.size(), 1u);
    EXPECT_EQ(recording->rects[0].colour, 0x7f000000u);
}

TEST_F(LoadingScreen, ShowingAgainRestartsTheFadeFromItsFullLength)
{
    ASSERT_TRUE(StartRecording());
    graphics->ShowLoadingScreen(0.5f);
    Frame();
    Frame();
    // Two frames take four steps of 1/60 s, leaving about 0.43 s, so the full 0.5 s below can only
    // come from the second show.
    EXPECT_LT(State().fadeRemaining, 0.5f);
    graphics->ShowLoadingScreen(0.5f);
    EXPECT_EQ(State().fadeRemaining, 0.5f);
    EXPECT_EQ(State().fadeDuration, 0.5f);
}

TEST_F(LoadingScreen, FramesKeepTheTechniqueStackLevel)
{
    ASSERT_TRUE(StartRecording());
    Frame();
    uint32_t depth = graphics->GetTechniqueDepth();
    // Repeated so that a push left behind in each frame would add up to five levels. The level is
    // read after a first frame, so only the change from frame to frame counts.
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(graphics->GetTechniqueDepth(), depth);
}

TEST_F(LoadingScreen, FadesInAndOutInTheKernelsFrames)
{
    // The service as start-up makes it: by class name (which initialises
    // it), in the kernel's service chain, whose frame step runs both of its
    // phases.
    auto* service = static_cast<ZP_GRAPHICS*>(kernel.GetService("ZP_GRAPHICS"));
    ASSERT_NE(service, nullptr);
    // InitGraphics is not called in this test, so a device here shows that creation by name also
    // initialised the service.
    ASSERT_NE(service->GetDevice(), nullptr);
    kernel.SetActive(true);
    service->ShowLoadingScreen(0.3f);
    int frames = 0;
    while (service->GetLoadingScreenState() != LOADING_SHOWN && frames < 100)
    {
        // Uses the fixture's fixed step of 1/60 s, so the count must equal that of the frames run
        // by hand: 0.3 s in 9 frames.
        ASSERT_TRUE(kernel.Process());
        ++frames;
    }
    EXPECT_EQ(frames, 9);
    EXPECT_TRUE(input.Blocked());
    service->HideLoadingScreen(0.3f);
    frames = 0;
    while (service->GetLoadingScreenState() != LOADING_HIDDEN && frames < 100)
    {
        ASSERT_TRUE(kernel.Process());
        ++frames;
    }
    EXPECT_EQ(frames, 9);
    EXPECT_FALSE(input.Blocked());
    // The service pointer must not be used after this, as shutting down takes the service away and
    // leaves the global null.
    kernel.Shutdown();
    EXPECT_EQ(g_graphics, nullptr);
}
