// The loading screen and the overlays with no graphics service at all: drawn
// through contexts of the test's own over a texture manager, they ask for
// exactly these operations, in this order, and give back every texture they
// were handed.

#include "graphics/texture_test_support.h"
#include "graphics/zp_graphics_overlays.h"
#include "graphics/zp_loading_screen.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace texture_test;

namespace {

std::string RectText(const RECT& rect)
{
    // Four numbers of at most 11 characters, three spaces and the end mark need 48 bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%d %d %d %d", int(rect.left), int(rect.top), int(rect.right),
                  int(rect.bottom));
    return text;
}

// Hands out textures of the sizes listed (names not listed cannot be had)
// from the manager, and records each operation as one line.
class TextureLender
{
public:
    // Only a reference is kept, so the manager must outlive the lender.
    explicit TextureLender(ZP_TEXTURE_MANAGER& manager) : m_manager(manager) {}

    std::map<std::string, std::pair<uint32_t, uint32_t>> sizes;
    std::vector<std::string> calls;
    std::vector<std::string> released;

    GENERAL_TEXTURE* Lend(const char* name)
    {
        // Written before the lookup, so a load that is refused still shows in the record.
        calls.push_back(std::string("load ") + name);
        auto found = sizes.find(name);
        if (found == sizes.end())
            return nullptr;
        GENERAL_TEXTURE* texture =
            m_manager.CreateTexture(5, found->second.first, found->second.second, 1, false, false, false, false);
        // Keyed by address; if the manager later reuses an address, the new name replaces the old
        // one.
        m_names[texture] = name;
        return texture;
    }
    // A null texture is not recorded as released, but the caller's pointer is null afterwards in
    // either case. The name is noted before the manager gets the texture back.
    void TakeBack(GENERAL_TEXTURE*& texture)
    {
        if (texture)
        {
            released.push_back(m_names[texture]);
            m_manager.ReleaseTexture(texture);
        }
        texture = nullptr;
    }
    std::string NameOf(GENERAL_TEXTURE* texture) { return texture ? m_names[texture] : "none"; }

private:
    ZP_TEXTURE_MANAGER& m_manager;
    std::map<GENERAL_TEXTURE*, std::string> m_names;
};

// Writes into the lender's own list, so loads and drawing calls form one sequence and a test can
// check how they interleave.
class RecordingLoadingDraw : public LoadingScreenDrawContext
{
public:
    explicit RecordingLoadingDraw(TextureLender& lender) : m_lender(lender) {}

    RECT screen{0, 0, 1280, 1024};
    // The id handed out for a technique begun with -1.
    int32_t techniqueId = 40;

    GENERAL_TEXTURE* LoadTexture(const char* name) override { return m_lender.Lend(name); }
    void ReleaseTexture(GENERAL_TEXTURE*& texture) override { m_lender.TakeBack(texture); }
    void GetScreenRect(RECT& rect) override { rect = screen; }
    void BindTexture(GENERAL_TEXTURE* texture) override { Call("bind " + m_lender.NameOf(texture)); }
    void BeginScene() override { Call("begin scene"); }
    void EndScene() override { Call("end scene"); }
    int32_t BeginTechnique(const char* name, int32_t id) override
    {
        Call("begin " + std::string(name) + " " + std::to_string(id));
        // A negative id stands for a technique not looked up yet and is answered with techniqueId;
        // another id comes back unchanged. A caller that keeps the answer therefore begins with -1
        // once and with 40 from then on.
        return id < 0 ? techniqueId : id;
    }
    int32_t EndTechnique(const char* name, int32_t id) override
    {
        Call("end " + std::string(name) + " " + std::to_string(id));
        return id;
    }
    void DrawTexturedRect(const RECT& rect, uint32_t colour) override
    {
        char text[16];
        // Eight hex digits with the opacity in front: half-opaque black reads 7f000000.
        std::snprintf(text, sizeof text, "%08x", unsigned(colour));
        Call("rect " + RectText(rect) + " " + text);
    }
    // No font: the screen then draws no text.
    ZP_FONTX* CreateFont(const char* name) override
    {
        Call(std::string("font ") + name);
        return nullptr;
    }
    // The three font calls below are recorded although CreateFont gives null: if the screen used
    // the missing font, an extra line would break the expected list.
    void SetCurrentFont(ZP_FONTX*) override { Call("current font"); }
    void PrintAt(int32_t, int32_t, const char* text) override { Call(std::string("print ") + text); }
    void ReleaseFont(ZP_FONTX*) override { Call("release font"); }

private:
    void Call(const std::string& line) { m_lender.calls.push_back(line); }
    TextureLender& m_lender;
};

class LoadingContext : public TextureTest
{
protected:
    // The order of these members matters: draw keeps a reference to lender, which must be built
    // first. The base fixture must have made manager in its constructor, since it is dereferenced
    // here, before SetUp runs.
    TextureLender lender{*manager};
    RecordingLoadingDraw draw{lender};
    LoadingScreenState screen;
};

TEST_F(LoadingContext, BlackFadeWithoutPictureFillsTheScreen)
{
    // An opacity of 0.5 gives 127.5 of 255, cut to 127, which is 7f in the colour. The 2.0 of the
    // second call is limited to 1 and gives ff.
    screen.Draw(0.5f, draw);
    screen.Draw(2.0f, draw);
    std::vector<std::string> expected = {
        "bind none", "begin scene", "begin interface -1", "rect 0 0 1280 1024 7f000000", "end interface 40",
        "end scene",
        // The technique id is handed back; the opacity stops at 1.
        "bind none", "begin scene", "begin interface 40", "rect 0 0 1280 1024 ff000000", "end interface 40",
        "end scene"};
    EXPECT_EQ(lender.calls, expected);
}

TEST_F(LoadingContext, ShowDrawHideAsksTheContextAloneAndGivesBackWhatItHeld)
{
    const char* const* frames = LoadingScreenFrameNames();
    // A 824-high picture on a 1024-high screen is drawn at scale 1; the top
    // border cannot be had.
    lender.sizes = {{"picture", {824, 824}}, {frames[1], {824, 30}}, {frames[2], {400, 60}}};
    screen.SetPicture("picture", draw);
    // A fade of half a second: the first step of 0.25 reaches the middle and reports nothing, the
    // second reaches the end and reports SHOWN.
    screen.Show(0.5f);
    EXPECT_EQ(screen.UpdateFade(0.25f), LoadingFadeStep::NONE);
    EXPECT_EQ(screen.UpdateFade(0.25f), LoadingFadeStep::SHOWN);
    EXPECT_EQ(screen.loadingState, LOADING_SHOWN);

    // Drops the load made by SetPicture, so the list starts with the drawing.
    lender.calls.clear();
    screen.Draw(screen.fadeFactor, draw);
    std::vector<std::string> first = {"bind picture",
                                      "begin scene",
                                      std::string("load ") + frames[0],
                                      std::string("load ") + frames[1],
                                      std::string("load ") + frames[2],
                                      "begin interface_nofiltering -1",
                                      "bind picture",
                                      "rect 228 100 1052 924 ffffffff",
                                      std::string("bind ") + frames[1],
                                      "rect 228 994 1052 1024 ffffffff",
                                      std::string("bind ") + frames[2],
                                      "rect 228 900 628 960 ffffffff",
                                      std::string("font ") + LOADING_FONT_NAME,
                                      "end interface_nofiltering 40",
                                      "end scene"};
    // The picture is centred: (1280 - 824) / 2 = 228 and (1024 - 824) / 2 = 100, so it ends at
    // 1052 and 924. The bottom border is 30 high and sits on the screen's lower edge, from 994 to
    // 1024. The border that could not be had is asked for but neither bound nor drawn. The picture
    // is bound a second time because the frame loads come between the first bind and its
    // rectangle.
    EXPECT_EQ(lender.calls, first);

    // The frames it holds are kept; the one it could not have is asked for
    // again.
    lender.calls.clear();
    screen.Draw(1.0f, draw);
    ASSERT_GE(lender.calls.size(), 3u);
    // Entries 0 and 1 are the bind and the scene start. The technique following directly on this
    // single load shows that the two held frames were not loaded again, and its id 40 that the
    // first answer was kept.
    EXPECT_EQ(lender.calls[2], std::string("load ") + frames[0]);
    EXPECT_EQ(lender.calls[3], "begin interface_nofiltering 40");

    // With a fade time of zero the first update already ends the fade.
    screen.Hide(0.0f);
    EXPECT_EQ(screen.UpdateFade(0.1f), LoadingFadeStep::HIDDEN);
    screen.ReleaseTextures(draw);
    std::vector<std::string> released = {"picture", frames[1], frames[2]};
    // The picture goes back first, then the frames in their order. The first frame was never lent,
    // so it must not appear.
    EXPECT_EQ(lender.released, released);
    EXPECT_EQ(screen.picture, nullptr);
    for (GENERAL_TEXTURE* frame : screen.frames)
        EXPECT_EQ(frame, nullptr);
    // Nothing else holds them: every texture the manager made is gone.
    for (uint32_t slot = 0; slot < manager->GetTableUsed(); ++slot)
        EXPECT_EQ(manager->GetTableTexture(slot), nullptr) << slot;
}

class RecordingOverlayDraw : public OverlayDrawContext
{
public:
    explicit RecordingOverlayDraw(TextureLender& lender) : m_lender(lender) {}

    std::map<std::string, int32_t> techniques;

    GENERAL_TEXTURE* LoadTexture(const char* name, bool) override { return m_lender.Lend(name); }
    void ReleaseTexture(GENERAL_TEXTURE*& texture) override { m_lender.TakeBack(texture); }
    // Answers -1 for an unknown name, and a null name is looked up as the empty one. An overlay
    // without a technique is thus drawn between "begin -1" and "end -1".
    int32_t FindTechnique(const char* name) override
    {
        auto found = techniques.find(name ? name : "");
        return found == techniques.end() ? -1 : found->second;
    }
    void BeginTechnique(int32_t id) override { Call("begin " + std::to_string(id)); }
    void EndTechnique(int32_t id) override { Call("end " + std::to_string(id)); }
    void ClearTexture() override { Call("clear"); }
    // Colour and the float array after it are left out of the record, so a test on these lines
    // says nothing about them. The %g format keeps whole numbers short: an angle of 0 reads "0",
    // one half reads "0.5".
    void DrawRotatedQuad(const RECT& rect, uint32_t, const float*, float angle, const float* pivot) override
    {
        char text[64];
        std::snprintf(text, sizeof text, " %g about %g %g", double(angle), double(pivot[0]), double(pivot[1]));
        Call("quad " + RectText(rect) + text);
    }

private:
    void Call(const std::string& line) { m_lender.calls.push_back(line); }
    TextureLender& m_lender;
};

// Adds nothing to the loading fixture; the separate name gives the overlay tests a suite of their
// own.
class OverlayContext : public LoadingContext
{
};

TEST_F(OverlayContext, DrawsVisibleOverlaysInOrderEachInItsTechnique)
{
    RecordingOverlayDraw overlayDraw(lender);
    // Has to be filled before SetTechnique below, which finds the id 9 for "glow" through this
    // context.
    overlayDraw.techniques = {{"glow", 9}};
    lender.sizes = {{"badge", {8, 8}}};
    GraphicsOverlayState overlays;
    ZPUID badge = overlays.Create(RECT{0, 0, 10, 10}, "badge", nullptr, false, overlayDraw);
    ZPUID hidden = overlays.Create(RECT{5, 5, 6, 6}, nullptr, nullptr, false, overlayDraw);
    ZPUID plain = overlays.Create(RECT{20, 20, 40, 30}, nullptr, nullptr, false, overlayDraw);
    overlays.SetTechnique(badge, "glow", overlayDraw);
    // Still in the list but not to be drawn: no line with its rectangle 5 5 6 6 may appear.
    GraphicsOverlayState::Find(hidden)->visible = false;
    GraphicsOverlayState::Find(plain)->angle = 0.5f;
    // The pivot is in screen coordinates: 30, 25 is the centre of the rectangle from 20, 20 to 40,
    // 30, and it reaches the draw call unchanged.
    GraphicsOverlayState::Find(plain)->pivot[0] = 30.0f;
    GraphicsOverlayState::Find(plain)->pivot[1] = 25.0f;

    // Drops the load of the badge made by Create, so only drawing is compared.
    lender.calls.clear();
    overlays.Draw(overlayDraw);
    // The textured overlay binds its own texture (through the manager); the
    // plain one leaves stage 0 empty instead of drawing with the badge.
    std::vector<std::string> expected = {"begin 9",  "quad 0 0 10 10 0 about 0 0",        "end 9",
                                         "begin -1", "clear", "quad 20 20 40 30 0.5 about 30 25", "end -1"};
    EXPECT_EQ(lender.calls, expected);
    // The context merely records "clear" and leaves the manager alone, so the badge bound for the
    // first overlay can still be seen on stage 0.
    EXPECT_EQ(lender.NameOf(manager->GetStageTexture(0)), "badge");

    overlays.Release(badge, overlayDraw);
    EXPECT_EQ(GraphicsOverlayState::Find(badge), nullptr);
    overlays.ReleaseAll(overlayDraw);
    EXPECT_EQ(overlays.overlays.GetCount(), 0u);
    // The badge is listed once: Release gave it back, and ReleaseAll must not do so again. The
    // other two overlays held no texture and add nothing.
    EXPECT_EQ(lender.released, std::vector<std::string>{"badge"});
}

} // namespace
