// The unit portrait: images per layout, values per unit state, the damage
// overlay (and none with a maximum of 0 hit points), fades, and clicks with
// and without the game core or the info mode.

#include "game/core/gmMRVCore.h"
#include "kernel/zp_resource_strings.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitDescDatabase.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_wndunit3.h"
#include "gui_test_support.h"
#include "kernel/zp_cpu.h"
#include "resource_table_reader.h"
#include "script/zp_compiler.h"
#include "kit/core_trace.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Tests the unit portrait window: which images it loads, the values it takes from a unit, what it
// draws, how it fades and what a click triggers. A resource table maps each id to a file named
// after it, and the recording graphics turns every requested name into a texture, so load and draw
// lists can be compared as plain strings. The fixture's Make creates a window, sends its flags and
// then the unit, and returns the window for inspection. The portrait is given a pointer to the
// unit's id, and several tests retire the unit afterwards to check that this is noticed. Most
// tests run a table of cases, with a new window for each row.
class NamedTexture : public GENERAL_TEXTURE
{
public:
    explicit NamedTexture(std::string n) : GENERAL_TEXTURE(nullptr), name(std::move(n)) {}
    ~NamedTexture() override = default;
    // Only counts; the unique_ptr in the graphics object's map owns the texture, so deleting it
    // here would free it twice.
    void Release() override { ++releases; }
    const char* GetName() override { return name.c_str(); }
    uint32_t GetWidth() override { return 64; }
    uint32_t GetHeight() override { return 64; }
    std::string name;
    int releases = 0;
};

struct PortraitDraw
{
    std::string texture;
    RECT rect;
    uint32_t colour;
};

// Every name loads a texture of that name; draws record the bound name.
class PortraitGraphics : public ZP_GRAPHICS
{
public:
    // One texture per name for the life of the object, so asking twice for a name returns the same
    // pointer.
    std::map<std::string, std::unique_ptr<NamedTexture>> textures;
    // Every request in order, repeats included, even when the texture already exists. An empty
    // list therefore proves that LoadTexture was not called.
    std::vector<std::string> loads;
    std::vector<PortraitDraw> draws;
    GENERAL_TEXTURE* bound = nullptr;

    GENERAL_TEXTURE* LoadTexture(const char* name, const char*, bool, bool) override
    {
        const std::string n = name ? name : "";
        loads.push_back(n);
        // operator[] adds an empty pointer for a new name, which the next lines fill.
        auto& t = textures[n];
        if (!t)
            t = std::make_unique<NamedTexture>(n);
        return t.get();
    }
    HRESULT SetTexture(GENERAL_TEXTURE* texture, uint32_t stage) override
    {
        // Other stages are left out, so a second texture set for an effect does not rename the
        // draw.
        if (stage == 0)
            bound = texture;
        return 0;
    }
    void DrawTexturedRect(const RECT& rect, uint32_t colour, const float*) override
    {
        draws.push_back(PortraitDraw{bound ? bound->GetName() : "", rect, colour});
    }
    void DrawTexturedRectUV(const RECT& rect, uint32_t colour, const float (*)[4], int32_t) override
    {
        // Logged as "glow" whatever is bound, which keeps these draws apart from the plain
        // textured ones.
        draws.push_back(PortraitDraw{"glow", rect, colour});
    }
    int32_t FindTechnique(const char*) override { return 1; }
    int32_t BeginTechnique(const char*, int32_t id) override { return id; }
    int32_t EndTechnique(const char*, int32_t id) override { return id; }
    ZP_FONTX* CreateFont(const char*) override { return nullptr; }
    ZP_FONTX* GetCurrentFont() override { return nullptr; }
    int32_t GetTextWidth(const char*, ...) override { return 0; }
    void DebugPrint(int32_t, int32_t, uint32_t, const char*, ...) override {}
    void ClipRectPush(const RECT&) override {}
    void ClipRectPop() override {}
    bool SelectStdFont(uint32_t) override { return true; }
    bool Drew(const std::string& name) const
    {
        return std::any_of(draws.begin(), draws.end(), [&](const PortraitDraw& d) { return d.texture == name; });
    }
};

// A resource table where every id names the file "<id>.t".
std::string IdTable()
{
    // Each line reads like: resource_action "resource_action.t". The tests' expected file names
    // are thus the id plus ".t". Ids must be spelled exactly as the portrait asks for them,
    // "resourse_icon_unit_levelup" included.
    std::string text;
    for (const char* id :
         {"resource_icon_damage", "resource_icon_back_neutral", "resource_icon_frame_select", "resource_icon_frame",
          "resource_icon_initiative", "resource_icon_initiative_select", "resource_icon_frame_player_select",
          "resource_icon_frame_player", "resource_icon_initiative_player", "resource_icon_initiative_player_select",
          "resource_icon_damage_1x1_node", "resource_icon_damage_2x2_node", "resource_icon_damage_3x3_node",
          "resource_icon_back_neutral_node_1x1", "resource_icon_back_elves_node_2x2",
          "resource_icon_back_legions_node_3x3", "resource_icon_frame_1x1_node_select", "resource_icon_frame_1x1_node",
          "resource_icon_frame_2x2_node_select", "resource_icon_frame_2x2_node", "resource_icon_frame_3x3_node_select",
          "resource_icon_frame_3x3_node", "resource_icon_frame_small", "resource_iconsub_back_neutral",
          "resource_iconsub_damage", "resource_action", "resource_action_enemy", "resource_cur_action",
          "resource_icon_unit_FinalHPRect", "resourse_icon_unit_levelup", "resource_icon_unit_buff_inc",
          "resource_icon_unit_buff_dec", "resource_icon_unit_buff_inc_dec", "resource_icon_unit_cover_points"})
        text += std::string(id) + " \"" + id + ".t\"\n";
    return text;
}

class Portrait : public GuiTest
{
protected:
    ResourceTableReader reader{IdTable()};
    // Each of the two scoped members follows the object it points to, so it is destroyed before
    // that object.
    ScopedResourceReader useReader{&reader};
    PortraitGraphics graphics;
    ScopedGlobal<ZP_GRAPHICS> useGraphics{g_graphics, &graphics};
    std::unique_ptr<MRVUNIT> unit;

    void SetUp() override
    {
        GuiTest::SetUp();
        // The string table is shared between tests, so it is emptied before loading and again in
        // TearDown.
        ClearResourceStrings();
        ASSERT_TRUE(LoadResourceStrings("system\\resources.ini"));
        unit = std::make_unique<MRVUNIT>();
        unit->name = "Archer";
        unit->race = "elves";
        unit->hp = 30;
        unit->maxHp = 40;
        unit->level = 4;
        unit->description.portrait = "archer.t";
        unit->description.portraitSmall = "archer_small.t";
        unit->description.portraitNode = "archer_node.t";
    }
    void TearDown() override
    {
        // The windows go first, while the unit they show still exists.
        gui.Shutdown();
        unit.reset();
        ClearResourceStrings();
    }
    // Returns the window and puts its index in the reference argument. Flags go in before the
    // unit, and the load list is cleared between the two, so afterwards it holds just the requests
    // that setting the unit caused.
    ZPWNDUNITICON3* Make(int32_t& index, uint32_t flags)
    {
        index = gui.CreateWindow("uniticon3", "", 0, 100, 100, 64, 128, 0);
        auto* p = static_cast<ZPWNDUNITICON3*>(gui.GetWindowPtrByIndex(index));
        gui.SendMessageByIndex(index, 9624, flags, 0);
        graphics.loads.clear();
        gui.SendMessageByIndex(index, 10203, reinterpret_cast<intptr_t>(&unit->id), 0);
        return p;
    }
};

} // namespace

TEST_F(Portrait, ImagesPerLayout)
{
    // Each row lists the exact requests in order. Size 2 selects the 2x2 node images, while 7
    // falls back to 1x1. "high elves" gets the elves backdrop, and "dwarves" the neutral one. The
    // last row sets both 0x4 and 0x20 and gets node images, so the node bit wins over the small
    // one.
    const struct
    {
        const char* name;
        uint32_t flags;
        int32_t size;
        const char* race;
        std::vector<std::string> loads;
    } cases[] = {
        // The action panel and (with showMove) the movement bar.
        {"normal",
         0x3,
         1,
         "elves",
         {"resource_icon_damage.t", "archer.t", "resource_icon_back_neutral.t", "resource_icon_frame_select.t",
          "resource_icon_frame.t", "resource_icon_initiative.t", "resource_icon_initiative_select.t",
          "resource_cur_action.t", "resource_cur_action.t"}},
        {"normal, player frames",
         0x12,
         1,
         "elves",
         {"resource_icon_damage.t", "archer.t", "resource_icon_back_neutral.t", "resource_icon_frame_player_select.t",
          "resource_icon_frame_player.t", "resource_icon_initiative_player.t",
          "resource_icon_initiative_player_select.t", "resource_cur_action.t"}},
        {"small",
         0x4,
         1,
         "elves",
         {"resource_icon_frame_small.t", "resource_icon_frame_small.t", "resource_iconsub_back_neutral.t",
          "archer_small.t", "resource_iconsub_damage.t", "resource_cur_action.t"}},
        {"node 2x2 elves",
         0x20,
         2,
         "high elves",
         {"resource_icon_damage_2x2_node.t", "archer_node.t", "resource_icon_back_elves_node_2x2.t",
          "resource_icon_frame_2x2_node_select.t", "resource_icon_frame_2x2_node.t", "resource_cur_action.t"}},
        {"node, small too, size out of range, unknown race",
         0x24,
         7,
         "dwarves",
         {"resource_icon_damage_1x1_node.t", "archer_node.t", "resource_icon_back_neutral.t",
          "resource_icon_frame_1x1_node_select.t", "resource_icon_frame_1x1_node.t", "resource_cur_action.t"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Size and race must be in place before Make, because the images are chosen when the unit
        // is set.
        unit->description.size[0] = c.size;
        unit->race = c.race;
        int32_t index = 0;
        ZPWNDUNITICON3* p = Make(index, c.flags);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(graphics.loads, c.loads);
        // The small layout without the node bit switches off the large mode, the movement display
        // and the inset.
        if (c.flags & 0x4 && !(c.flags & 0x20))
        {
            EXPECT_EQ(p->bigMode, 0);
            EXPECT_EQ(p->showMove, 0);
            EXPECT_EQ(p->inset, 0);
        }
        // A second setup reloads nothing but the small layout's portrait
        // (which the cache answers without loading).
        graphics.loads.clear();
        // Message 10322 runs the setup again for the unit already shown.
        gui.SendMessageByIndex(index, 10322, 0, 0);
        EXPECT_TRUE(graphics.loads.empty());
        // The same unit again changes nothing.
        gui.SendMessageByIndex(index, 10203, reinterpret_cast<intptr_t>(&unit->id), 0);
        EXPECT_TRUE(graphics.loads.empty());
        EXPECT_STREQ(p->tooltip.GetText(), "Archer");
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(Portrait, ValuesPerUnitState)
{
    // Movement is the stat less the 2 spent: 7 - 2 = 5 in mode 0 and 4 - 2 = 2 in mode 1. A
    // finished move gives 0, but action flag 0x10000 gives 10000 even then. Flag 0x80 shows the 12
    // sent with message 9625 in place of the unit's 30 hit points.
    const struct
    {
        const char* name;
        uint32_t flags;
        int32_t mode;
        uint32_t actionFlags;
        uint8_t moveEnded;
        int32_t hp;
        bool levelUp;
        int32_t expectHp, expectMove;
        bool expectSign;
    } cases[] = {
        {"world map", 0x3, 0, 0, 0, 30, false, 30, 5, false},
        {"arena", 0x3, 1, 0, 0, 30, false, 30, 2, false},
        {"arena, move ended", 0x3, 1, 0, 1, 30, false, 30, 0, false},
        {"unlimited movement", 0x3, 1, 0x10000, 1, 30, false, 30, 10000, false},
        {"fixed hit points", 0x83, 0, 0, 0, 30, false, 12, 5, false},
        {"dead", 0x3, 0, 0, 0, 0, false, 0, 5, false},
        {"level-up", 0x3, 0, 0, 0, 30, true, 30, 5, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        unit->mode = c.mode;
        // The unit is shared by all rows, so the previous row's action flags are cleared before
        // this row's are pushed.
        unit->ResetStates(false);
        unit->PushState(c.actionFlags, -1);
        unit->moveEnded = c.moveEnded;
        unit->hp = c.hp;
        // The movement comes from the unit's description when its stats are
        // built.
        MRVUNITDESC moves;
        moves.stats.stats[MRV_STAT_MOVWM] = 7;
        moves.stats.stats[MRV_STAT_MOV] = 4;
        unit->desc = &moves;
        unit->movwmLimit = 1000;
        // Forces the stats to be built again from this row's description.
        unit->statsDirty = true;
        // Both modes have 2 spent, so the different results come from the stats alone.
        unit->movesSpent[0] = 2;
        unit->movesSpent[1] = 2;
        unit->stateFlag = c.levelUp;
        unit->levelUps = c.levelUp ? 1 : 0;
        unit->levelUpList.RemoveAll();
        MRVLEVELUP entry;
        entry.values[0] = entry.values[1] = 1;
        // The list has an entry in every row, so an entry by itself must not bring up the sign;
        // the flag and the count decide.
        unit->levelUpList.Add(entry);
        int32_t index = 0;
        // Starts with no flags and sends the real ones after the unit, so the values must also be
        // refreshed by a flag change. The fixed hit points go in before the flag that uses them.
        ZPWNDUNITICON3* p = Make(index, 0);
        gui.SendMessageByIndex(index, 9625, 12, 0);
        gui.SendMessageByIndex(index, 9624, c.flags, 0);
        EXPECT_EQ(p->hp, c.expectHp);
        EXPECT_EQ(p->maxHp, 40);
        EXPECT_EQ(p->move, c.expectMove);
        EXPECT_EQ(p->reserved, 4);
        EXPECT_EQ(p->levelUpSign, c.expectSign ? 1 : 0);
        graphics.draws.clear();
        p->WindowProc(WNDMSG_DRAW, 0, 0);
        // The dead sign is drawn by its literal path, not through the resource table, and only at
        // 0 hit points.
        EXPECT_EQ(graphics.Drew("Resources\\Interface\\signs\\sign_dead.t"), c.hp == 0);
        EXPECT_EQ(graphics.Drew("resourse_icon_unit_levelup.t"), c.expectSign);
        gui.DestroyWindowByIndex(index);
        gui.Update();
        // The description is a local of this loop body; the unit outlives it and must not keep the
        // pointer.
        unit->desc = nullptr;
    }
}

TEST_F(Portrait, DamageOverlayAndHitPointLine)
{
    // The overlay shows when hit points are below the maximum, and the line only when some are
    // left as well: 20 of 40 gives both, 0 of 40 the overlay alone. With a maximum of 0 there is
    // no ratio to take, so neither is drawn, even for negative hit points.
    const struct
    {
        const char* name;
        int32_t hp, maxHp;
        bool overlay, line;
    } cases[] = {
        {"full health", 40, 40, false, false},
        {"wounded", 20, 40, true, true},
        {"dead: whole height, no line", 0, 40, true, false},
        {"maximum 0", 0, 0, false, false},
        {"maximum 0, negative hit points", -5, 0, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        unit->hp = c.hp;
        unit->maxHp = c.maxHp;
        int32_t index = 0;
        ZPWNDUNITICON3* p = Make(index, 0x3);
        graphics.draws.clear();
        p->WindowProc(WNDMSG_DRAW, 0, 0);
        EXPECT_EQ(graphics.Drew("resource_icon_damage.t"), c.overlay);
        EXPECT_EQ(graphics.Drew("resource_icon_unit_FinalHPRect.t"), c.line);
        if (c.overlay && c.hp == 0)
        {
            RECT r{};
            float uv[4];
            int32_t clip = 0;
            // Asks the portrait directly for the rectangle and texture coordinates, since the draw
            // log keeps no uv.
            ASSERT_TRUE(p->DamageRect(r, uv, clip));
            // The whole height above the 6-unit inset, from the texture's top.
            EXPECT_FLOAT_EQ(uv[1], 0.0f);
            EXPECT_EQ(r.bottom, p->clientRect.bottom - 6);
            EXPECT_EQ(r.top, p->clientRect.top + 3);
        }
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(Portrait, FadesInAndOut)
{
    // Starting a fade replaces the current alpha. Each row therefore begins with a different one:
    // 0xFF must drop to 0 for a fade in, and 0x30 must jump to 0xFF for a fade out.
    const struct
    {
        const char* name;
        int32_t mode;
        uint32_t startAlpha;
        uint32_t alphaAfterStart;
    } cases[] = {
        {"fade in starts transparent", 1, 0xFF, 0x00},
        {"fade out starts opaque", 2, 0x30, 0xFF},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        int32_t index = 0;
        ZPWNDUNITICON3* p = Make(index, 0x3);
        // The alpha travels in the top byte and the colour bits are sent as 0, yet the stored
        // colour is white: 0x30 gives 0x30FFFFFF.
        gui.SendMessageByIndex(index, 4, c.startAlpha << 24, 0);
        EXPECT_EQ(p->backColour, (c.startAlpha << 24) | 0xFFFFFFu);
        float duration = 0.5f;
        // The duration goes by address, so the variable has to live through the call; the mode is
        // the second parameter.
        gui.SendMessageByIndex(index, 10323, reinterpret_cast<intptr_t>(&duration), c.mode);
        EXPECT_EQ(p->backColour >> 24, c.alphaAfterStart);
        EXPECT_FLOAT_EQ(p->fadeDuration, 0.5f);
        EXPECT_EQ(p->fadeMode, c.mode);
        // Without a kernel no time passes: the fade stays where it is.
        gui.SendMessageByIndex(index, 10322, 0, 0);
        EXPECT_EQ(p->backColour >> 24, c.alphaAfterStart);
        // A null duration keeps the last one; mode 0 stops.
        gui.SendMessageByIndex(index, 10323, 0, 0);
        EXPECT_FLOAT_EQ(p->fadeDuration, 0.5f);
        EXPECT_EQ(p->fadeMode, 0);
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

namespace {
// Global because the callback is a plain function without access to the fixture.
std::vector<Delivery> g_portraitNotes;
intptr_t PortraitCallback(int32_t window, uint32_t message, intptr_t wparam, intptr_t lparam)
{
    // Keeps only the three notices the test compares, so other messages that reach the callback
    // cannot upset the expected lists.
    if (message == 2000 || message == 2 || message == 2001)
        g_portraitNotes.push_back(Delivery{window, message, wparam, lparam});
    return 0;
}
} // namespace

TEST_F(Portrait, ClicksWithAndWithoutCoreOrInfoMode)
{
    // In a plain click the first 2000 is the standard procedure's, then the portrait adds 2000 and
    // 2. Info mode drops the portrait's two and calls the info screen instead, or nothing if the
    // unit is gone. A right click gives 2001 twice in every row; only the calls differ.
    const struct
    {
        const char* name;
        bool core;
        bool infoMode;
        bool unitAlive;
        uint32_t message;
        std::vector<uint32_t> notices;
        std::vector<std::string> calls;
    } cases[] = {
        // The standard procedure reports each press first (2000 or 2001
        // with the point); the portrait's own notices follow.
        {"click, no core", false, false, true, 2000, {2000, 2000, 2}, {}},
        {"click, core", true, false, true, 2000, {2000, 2000, 2}, {}},
        {"click, info mode", true, true, true, 2000, {2000}, {"msg UnitInfoInterface bn"}},
        {"click, info mode, unit gone", true, true, false, 2000, {2000}, {}},
        {"right click, no core", false, false, true, 2001, {2001, 2001}, {}},
        {"right click, core", true, false, true, 2001, {2001, 2001}, {"msg UnitInfoInterface un", "show UnitInfoInterface"}},
        {"right click, info mode", true, true, true, 2001, {2001, 2001}, {"msg UnitInfoInterface bn"}},
        {"right click, unit gone", true, false, false, 2001, {2001, 2001}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lives for one row and is destroyed at the end of the loop body, after the row's window
        // has been closed.
        std::unique_ptr<GMMRVCORE> core;
        if (c.core)
            core = std::make_unique<GMMRVCORE>();
        // A new unit for each row, because a row may unregister its unit.
        unit = std::make_unique<MRVUNIT>();
        int32_t index = 0;
        ZPWNDUNITICON3* p = Make(index, 0x3);
        p->callback = PortraitCallback;
        p->id = 5;
        gui.SendMessageByIndex(index, 9633, c.infoMode, 0);
        // Done after Make, so the portrait already holds an id that no longer leads to a unit.
        if (!c.unitAlive)
            unit->Unregister();
        // Drops calls made while the window was being set up; only those caused by the click
        // should remain.
        if (core)
            TraceOf(*core).ClearInterfaceCalls();
        g_portraitNotes.clear();
        const int32_t x = p->clientRect.left + 10, y = p->clientRect.top + 10;
        gui.SendMessageByIndex(index, c.message, x, y);
        std::vector<uint32_t> notices;
        for (const Delivery& d : g_portraitNotes)
            notices.push_back(d.message);
        EXPECT_EQ(notices, c.notices);
        std::vector<std::string> calls;
        if (core)
            for (uint32_t i = 0; i < TraceOf(*core).GetInterfaceCalls().GetCount(); ++i)
            {
                const InterfaceCallRecord& r = TraceOf(*core).GetInterfaceCalls()[i];
                // Gives "call screen", and for "msg" the format as well, as in "msg
                // UnitInfoInterface bn".
                calls.push_back(std::string(r.call.GetText()) + " " + r.screen.GetText() +
                                (r.call == "msg" ? std::string(" ") + r.format.GetText() : std::string()));
            }
        EXPECT_EQ(calls, c.calls);
        // Outside the client rectangle only the standard procedure reports.
        g_portraitNotes.clear();
        if (core)
            TraceOf(*core).ClearInterfaceCalls();
        gui.SendMessageByIndex(index, c.message, p->clientRect.right + 5, y);
        // One report from the standard procedure is allowed but not required; a second would mean
        // the portrait reacted outside its area.
        EXPECT_LE(g_portraitNotes.size(), 1u);
        if (core)
        {
            EXPECT_EQ(TraceOf(*core).GetInterfaceCalls().GetCount(), 0u);
        }
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(Portrait, DoubleClickOpensTheInventoryOfTheActiveUnit)
{
    // The first row meets all four conditions and each later row breaks just one: the game mode,
    // the active unit, the state flag or the human side. A failing row thus points at its own
    // check.
    const struct
    {
        const char* name;
        int32_t gameMode;
        bool active, stateFlag, human;
        bool opens;
    } cases[] = {
        {"world map, active, flagged", 2, true, true, true, true},
        {"arena", 3, true, true, true, false},
        {"another unit active", 2, false, true, true, false},
        {"state flag clear", 2, true, false, true, false},
        {"computer side plays", 2, true, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GMMRVCORE core;
        core.gameMode = c.gameMode;
        core.sideHuman = c.human;
        unit->stateFlag = c.stateFlag;
        if (c.active)
            core.worldScene.SetActiveUnitId(unit->id);
        int32_t index = 0;
        Make(index, 0x3);
        // The point 0, 0 lies outside the window at 100, 100, and the first row still opens the
        // inventory, so a double click is not tested against the client area.
        gui.SendMessageByIndex(index, WNDMSG_LBUTTONDBLCLK, 0, 0);
        std::vector<std::string> calls;
        for (uint32_t i = 0; i < TraceOf(core).GetInterfaceCalls().GetCount(); ++i)
            calls.push_back(TraceOf(core).GetInterfaceCalls()[i].call.GetText());
        // The order matters: open screens are closed, the mode changes, then the inventory is
        // shown. A refused double click makes no call at all.
        EXPECT_EQ(calls, c.opens ? (std::vector<std::string>{"close-all", "mode", "show"}) : std::vector<std::string>{});
        // Opening leaves the game in mode 10; otherwise the mode is untouched.
        EXPECT_EQ(core.gameMode, c.opens ? 10 : c.gameMode);
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(Portrait, FadeStepsEndAtTheLimits)
{
    ZP_COMPILER compiler;
    // The kernel keeps a pointer to the compiler, so the compiler is declared first and destroyed
    // last.
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    // Time then comes from fixedStep rather than from a clock, which makes each fade step exact.
    kernel.fixedStepEnabled = true;
    // A step of 0.1 gives 0.1 / 0.5 x 255 = 51. From 200 that leaves 149 and the fade goes on.
    // From 30 it would pass 0, and from 250 it would reach 301, so the alpha stops at 0 or 255 and
    // the mode returns to 0.
    const struct
    {
        const char* name;
        int32_t mode;
        uint32_t alpha;
        float step;
        uint32_t alphaAfter;
        int32_t modeAfter;
    } cases[] = {
        // delta = trunc (step / 0.5 x 255).
        {"fade out from 30, step beyond 30 / 255 of the duration", 2, 30, 0.1f, 0, 0},
        {"fade out from 200 by 51", 2, 200, 0.1f, 149, 2},
        {"fade in from 0 by 51", 1, 0, 0.1f, 51, 1},
        {"fade in from 250 ends opaque", 1, 250, 0.1f, 255, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row has its own unit, because the row ends by destroying it.
        auto own = std::make_unique<MRVUNIT>();
        own->maxHp = 10;
        int32_t index = gui.CreateWindow("uniticon3", "", 0, 100, 100, 64, 128, 0);
        auto* p = static_cast<ZPWNDUNITICON3*>(gui.GetWindowPtrByIndex(index));
        gui.SendMessageByIndex(index, 10203, reinterpret_cast<intptr_t>(&own->id), 0);
        float duration = 0.5f;
        gui.SendMessageByIndex(index, 10323, reinterpret_cast<intptr_t>(&duration), c.mode);
        // Set after the fade has started, since starting it puts the alpha at 0 or 255 and would
        // overwrite the row's value.
        p->backColour = (c.alpha << 24) | 0xFFFFFFu;
        kernel.fixedStep = c.step;
        // One setup message advances the fade by one step.
        gui.SendMessageByIndex(index, 10322, 0, 0);
        EXPECT_EQ(p->backColour >> 24, c.alphaAfter);
        EXPECT_EQ(p->fadeMode, c.modeAfter);
        // A unit that is gone stops the setup before the fade step.
        own.reset();
        const uint32_t before = p->backColour;
        gui.SendMessageByIndex(index, 10322, 0, 0);
        // The two unfinished fades carry this check: with the step still at 0.1, another pass
        // would take 149 to 98 or 51 to 102. In the other two rows the fade has already stopped.
        EXPECT_EQ(p->backColour, before);
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}
