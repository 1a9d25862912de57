// The item slot: its layers by item type and flags, the caption band's
// pieces by slot width, the glow's conditions and its messages.

#include "game/units/gmMRVItemDatabase.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_wndkvitem.h"
#include "gui_test_support.h"
#include "game/core/gmMRVCore.h"
#include "kernel/zp_resource_strings.h"
#include "resource_table_reader.h"

#include <algorithm>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Release only counts. The textures live by value in SlotGraphics, so a released one stays valid
// and its count can still be read.
class CountedSlotTexture : public GENERAL_TEXTURE
{
public:
    CountedSlotTexture() : GENERAL_TEXTURE(nullptr) {}
    ~CountedSlotTexture() override = default;
    void Release() override { ++releases; }
    int releases = 0;
};

// Textures by file name (none for names it does not know); records the
// layers drawn as the names of the bound textures.
class SlotGraphics : public ZP_GRAPHICS
{
public:
    // Map nodes do not move when others are added, so the texture addresses handed out and used as
    // keys in names stay good.
    std::map<std::string, CountedSlotTexture> textures;
    std::map<const GENERAL_TEXTURE*, std::string> names;
    std::vector<std::string> layers;
    GENERAL_TEXTURE* bound = nullptr;
    int32_t cursorX = -100, cursorY = -100;

    GENERAL_TEXTURE* LoadTexture(const char* name, const char*, bool, bool) override
    {
        // Uses find rather than indexing, so asking for an unknown name fails and does not create
        // a texture.
        auto it = textures.find(name ? name : "");
        return it == textures.end() ? nullptr : &it->second;
    }
    void Add(const std::string& name)
    {
        names[&textures[name]] = name;
    }
    HRESULT SetTexture(GENERAL_TEXTURE* texture, uint32_t stage) override
    {
        // A stage 0 texture is only remembered here and is logged once a rectangle is drawn with
        // it. A texture on a higher stage is logged when bound, always under the label stage1, and
        // unbinding logs nothing.
        if (stage == 0)
            bound = texture;
        else if (texture)
            layers.push_back("stage1 " + names[texture]);
        return 0;
    }
    void DrawTexturedRect(const RECT&, uint32_t colour, const float*) override
    {
        // Any colour but 0xFFFFFFFF adds " tinted", so an exact comparison of layer names also
        // checks whether the piece was coloured.
        if (bound && names.count(bound))
            layers.push_back(names[bound] + (colour == 0xFFFFFFFFu ? "" : " tinted"));
    }
    void DrawTexturedRectUV(const RECT&, uint32_t, const float (*sets)[4], int32_t count) override
    {
        // Logs the number of coordinate sets and the horizontal span of the second one, so callers
        // must pass at least two sets. A second set running from 0.4 to 0.6 would log a span of
        // 0.200000.
        layers.push_back("glow " + std::to_string(count) + " " + std::to_string(sets[1][2] - sets[1][0]));
    }
    int32_t FindTechnique(const char*) override { return 3; }
    int32_t BeginTechnique(const char*, int32_t id) override { return id; }
    int32_t EndTechnique(const char*, int32_t id) override { return id; }
    void GetCursorPos(int32_t* x, int32_t* y) override
    {
        *x = cursorX;
        *y = cursorY;
    }
    ZP_FONTX* CreateFont(const char*) override { return nullptr; }
    ZP_FONTX* GetCurrentFont() override { return nullptr; }
    int32_t GetTextWidth(const char*, ...) override { return 0; }
    void DebugPrint(int32_t x, int32_t y, uint32_t, const char*, ...) override
    {
        layers.push_back("text " + std::to_string(x) + " " + std::to_string(y));
    }
    void ClipRectPush(const RECT&) override {}
    void ClipRectPop() override {}
    bool SelectStdFont(uint32_t) override { return true; }
};

class ItemSlot : public GuiTest
{
protected:
    // Gives the two frame textures the short names that the expected layers use. It must be
    // declared before useReader, which takes its address.
    ResourceTableReader reader{"icon_border_card \"frame.t\"\nicon_border_card_select \"frame_select.t\"\n"};
    ScopedResourceReader useReader{&reader};
    SlotGraphics graphics;
    ScopedGlobal<ZP_GRAPHICS> useGraphics{g_graphics, &graphics};
    // Members of this class are destroyed before those of GuiTest, so the items go while the
    // object registry still exists.
    std::unique_ptr<MRVITEM> sword, rune;

    void SetUp() override
    {
        GuiTest::SetUp();
        // Names must be added before a slot asks for them, since LoadTexture returns null for the
        // others.
        for (const char* name : {"icons\\sword.t", "icons\\rune.t", "frame.t", "frame_select.t",
                                 "Resources\\Interface\\cursor_glow.t",
                                 "resources\\interface\\panels\\panel_common_title_short.t"})
            graphics.Add(name);
        ClearResourceStrings();
        // A failure here ends SetUp before the items exist, and the test body is then not run.
        ASSERT_TRUE(LoadResourceStrings("system\\resources.ini"));
        sword = std::make_unique<MRVITEM>();
        sword->icon = "icons\\sword.t";
        sword->type = 1;
        rune = std::make_unique<MRVITEM>();
        rune->icon = "icons\\rune.t";
        rune->type = 10;
    }
    // Replaces the base TearDown and so calls Shutdown itself, before the resource strings are
    // cleared.
    void TearDown() override
    {
        gui.Shutdown();
        ClearResourceStrings();
    }
    ZPWNDKVITEM* Make(int32_t& index, int32_t width = 64)
    {
        index = gui.CreateWindow("zpwndkvitem", "", 0, 100, 100, width, 64, 0);
        return static_cast<ZPWNDKVITEM*>(gui.GetWindowPtrByIndex(index));
    }
    std::vector<std::string> DrawLayers(ZPWNDKVITEM* w)
    {
        // Emptied first, so the result covers this one draw and not what creation or earlier
        // messages logged.
        graphics.layers.clear();
        w->WindowProc(WNDMSG_DRAW, 0, 0);
        // Only the slot's own layers (the standard drawing binds other
        // textures or none).
        std::vector<std::string> own;
        // rfind with position 0 tests for a prefix. The caption band's texture begins with
        // "resources" and is dropped here, so a caption test has to read graphics.layers itself.
        for (const std::string& l : graphics.layers)
            if (l.rfind("icons", 0) == 0 || l.rfind("frame", 0) == 0 || l.rfind("glow", 0) == 0 ||
                l.rfind("stage1", 0) == 0)
                own.push_back(l);
        return own;
    }
};

} // namespace

// The sword needs message 10200 before its icon shows, while the rune's type shows it without
// that. Icons come out tinted and frames do not, and the icon lies under the frame.
TEST_F(ItemSlot, LayersByItemTypeAndFlags)
{
    const struct
    {
        const char* name;
        bool rune;
        bool showMessage;
        bool noFrame;
        bool selected;
        std::vector<std::string> layers;
    } cases[] = {
        {"plain item without 10200: background only", false, false, false, false, {}},
        {"plain item after 10200", false, true, false, false, {"icons\\sword.t tinted", "frame.t"}},
        {"rune shows at once", true, false, false, false, {"icons\\rune.t tinted", "frame.t"}},
        {"no frame", true, false, true, false, {"icons\\rune.t tinted"}},
        {"selected frame", true, false, false, true, {"icons\\rune.t tinted", "frame_select.t"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t index = 0;
        // Each case gets its own slot, so an icon shown by 10200 in one case cannot leak into the
        // next.
        ZPWNDKVITEM* w = Make(index);
        ASSERT_NE(w, nullptr);
        const ZPUID id = c.rune ? rune->uid : sword->uid;
        gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&id), 0);
        EXPECT_EQ(w->itemUid, id);
        if (c.showMessage)
        {
            EXPECT_EQ(gui.SendMessageByIndex(index, 10200, 0, 0), 1);
        }
        // Both flags are sent in every case, also when false, so turning them off is exercised
        // too.
        gui.SendMessageByIndex(index, 141, c.noFrame, 0);
        gui.SendMessageByIndex(index, 140, c.selected, 0);
        EXPECT_EQ(DrawLayers(w), c.layers);
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(ItemSlot, StaleAndNullIdsAndTheBackImage)
{
    int32_t index = 0;
    ZPWNDKVITEM* w = Make(index);
    const ZPUID id = rune->uid;
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&id), 0);
    GENERAL_TEXTURE* icon = w->icon;
    // With a null icon the later check that the icon is unchanged would prove nothing.
    ASSERT_NE(icon, nullptr);
    // A dead id changes nothing; a null pointer clears only the id.
    ZPUID dead;
    {
        // Destroyed at the end of this block, so dead then names an item that no longer exists.
        MRVITEM gone;
        dead = gone.uid;
    }
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&dead), 0);
    EXPECT_EQ(w->itemUid, id);
    gui.SendMessageByIndex(index, 46000, 0, 0);
    EXPECT_TRUE(w->itemUid.IsNull());
    // The icon outlives the id: the slot goes on holding the rune's texture with no item set.
    EXPECT_EQ(w->icon, icon);
    GENERAL_TEXTURE* back = w->elements[0].image;
    // LoadTexture knows this name, so an unchanged image means the slot ignores message 7, not
    // that loading failed.
    EXPECT_EQ(gui.SendMessageByIndex(index, 7, reinterpret_cast<intptr_t>("icons\\sword.t"), 0), 0);
    EXPECT_EQ(w->elements[0].image, back);
    // Replacing the icon releases the old one.
    const int before = graphics.textures["icons\\rune.t"].releases;
    // The rune's id is already cleared but its icon is still held, so setting the sword must
    // release that texture exactly once.
    const ZPUID swordId = sword->uid;
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&swordId), 0);
    EXPECT_EQ(graphics.textures["icons\\rune.t"].releases, before + 1);
}

TEST_F(ItemSlot, CaptionBandByWidth)
{
    // A label 30 wide on a 20-unit line: the band runs from C.bottom - 22
    // to C.bottom + 6, so E = 14; P = 2 per started 64 units of width.
    const struct
    {
        // 64 and 65 lie on either side of the step where the right cap appears and the padding
        // grows.
        int32_t width;
        bool withBandTexture;
        bool rightCap;
    } cases[] = {
        {64, true, false},
        {65, true, true},
        {128, true, true},
        {64, false, false},
        {128, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        int32_t index = 0;
        ZPWNDKVITEM* w = Make(index, c.width);
        // Cleared on the finished window, so CaptionBand sees a slot without its band texture.
        if (!c.withBandTexture)
            w->labelBackTexture = nullptr;
        const RECT& cr = w->clientRect;
        const int32_t width = w->windowRect.right - w->windowRect.left;
        // The expected padding is worked out from this width, so a slot of another size would make
        // the checks below meaningless.
        ASSERT_EQ(width, c.width);
        // Integer division rounded up: 64 gives 127 / 64 = 1 and a padding of 2, while 65 gives
        // 128 / 64 = 2 and a padding of 4, as does 128.
        const int32_t p = 2 * ((width + 63) / 64);
        const ZPWNDKVITEM::Band band = w->CaptionBand(30, 20);
        const int32_t top = cr.bottom - 22, bottom = cr.bottom + 6, e = (bottom - top) / 2;
        EXPECT_EQ(e, 14);
        EXPECT_EQ(band.rightCap, c.rightCap);
        // The right cap takes the last e units of the client area; without it the middle piece
        // reaches the edge itself.
        const int32_t x = c.rightCap ? cr.right - e : cr.right;
        EXPECT_EQ(band.middle.right, x);
        EXPECT_EQ(band.middle.left, x - 30 - p);
        // The left cap is e wide and ends where the middle begins. At width 64 the middle starts
        // at right - 32 and the cap at right - 46; at width 128 they start at right - 48 and right
        // - 62.
        EXPECT_EQ(band.left.left, x - 30 - p - e);
        EXPECT_EQ(band.middle.top, top);
        EXPECT_EQ(band.middle.bottom, bottom);
        // Without the band texture the text keeps the room of a right cap even when there is none.
        // At width 64 it starts at right - 44 instead of right - 30; at width 128 both formulas
        // give right - 46.
        EXPECT_EQ(band.textX, c.withBandTexture ? x - 30 - p + 2 : cr.right - e - 30 - p + 2);
        EXPECT_EQ(band.textY, top + 4);
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(ItemSlot, CaptionsOfSpaceOrNothingDrawNoBand)
{
    // Exactly one space counts as no caption, but two spaces are drawn like any other text.
    const struct
    {
        const char* label;
        bool band;
    } cases[] = {{"", false}, {" ", false}, {"3", true}, {"  ", true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("'") + c.label + "'");
        int32_t index = 0;
        ZPWNDKVITEM* w = Make(index);
        EXPECT_EQ(gui.SendMessageByIndex(index, 10600, reinterpret_cast<intptr_t>(c.label), 0), 0);
        // Emptied after the label is set, so only the draw below is counted.
        graphics.layers.clear();
        w->WindowProc(WNDMSG_DRAW, 0, 0);
        // Two pieces are expected, the left cap and the middle, because a slot 64 wide has no
        // right cap. The name must match exactly, so a tinted piece would not count.
        const bool drewBand =
            std::count(graphics.layers.begin(), graphics.layers.end(),
                       "resources\\interface\\panels\\panel_common_title_short.t") == 2;
        EXPECT_EQ(drewBand, c.band);
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(ItemSlot, GlowOnlyUnderTheCursorWhileEnabled)
{
    const struct
    {
        const char* name;
        // A 0 stands for the slot's own left or top client edge, which is known only once the
        // window exists.
        int32_t x, y;
        uint32_t disabled;
        bool glow;
    } cases[] = {
        {"inside", 130, 130, 0, true},
        {"on the client edge", 0, 0, 0, true},
        {"outside", 400, 400, 0, false},
        {"disabled", 130, 130, 1, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t index = 0;
        ZPWNDKVITEM* w = Make(index);
        // This moves the display's cursor, while the one in SlotGraphics stays at -100, so the
        // glow must come from the manager's view of the cursor.
        Cursor(c.x == 0 ? w->clientRect.left : c.x, c.y == 0 ? w->clientRect.top : c.y);
        // One update lets the manager notice the new cursor position before the slot is drawn.
        Frame();
        // Set after the frame, so the disabled case has the same cursor handling behind it as the
        // inside case and differs only at drawing.
        w->disabled = c.disabled;
        const std::vector<std::string> layers = DrawLayers(w);
        // The glow is drawn with two coordinate sets, the second spanning 0.2 of the texture's
        // width.
        const bool glow = std::find(layers.begin(), layers.end(), "glow 2 0.200000") != layers.end();
        EXPECT_EQ(glow, c.glow);
        EXPECT_EQ(std::count(layers.begin(), layers.end(), "stage1 Resources\\Interface\\cursor_glow.t"),
                  c.glow ? 1 : 0);
        w->disabled = 0;
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

namespace {
// Global because the callback is a plain function and cannot carry a pointer to the test.
std::vector<Delivery> g_slotNotes;
intptr_t SlotCallback(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Other messages are left out, so they cannot take the first place that the test checks.
    if (message == 111 || message == 10200)
        g_slotNotes.push_back(Delivery{window, message, wparam, lparam});
    return 0;
}
} // namespace

TEST_F(ItemSlot, DragNoticeReachesTheOwnerAndShowIconDoesNot)
{
    int32_t index = 0;
    ZPWNDKVITEM* w = Make(index);
    w->callback = SlotCallback;
    // Starts from an empty list, whatever an earlier run left in it.
    g_slotNotes.clear();
    gui.SendMessageByIndex(index, 111, 5, 6);
    EXPECT_EQ(gui.SendMessageByIndex(index, 10200, 0, 0), 1);
    // Stops the test here if nothing arrived, since reading element 0 of an empty vector is
    // undefined.
    ASSERT_FALSE(g_slotNotes.empty());
    EXPECT_EQ(g_slotNotes[0], (Delivery{index, 111, 5, 6}));
    for (const Delivery& d : g_slotNotes)
        EXPECT_NE(d.message, 10200u);
    // Shows that 10200 did its work in the slot although the owner was not told.
    EXPECT_EQ(w->showIcon, 1);
}
