// The effect icon: icons and names of references by kind and target state,
// adoption and freeing, message 7, right clicks through the game core's
// screens and the faded draw.

#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVEffectObject.h"
#include "game/units/gmMRVItemDatabase.h"
#include "game/units/gmMRVSkillDatabase.h"
#include "graphics/zp_general_texture.h"
#include "graphics/zp_graphics.h"
#include "gui/game/zp_wndkveffect.h"
#include "gui/zp_wndfield.h"
#include "gui_test_support.h"
#include "game/core/gmMRVCore.h"
#include "kit/core_trace.h"

#include <memory>
#include <string>
#include <vector>

using namespace gui_test;

namespace {

// Checks the effect icon widget by handing it references and reading back what it draws, loads and
// asks of the core. IconGraphics stands in for g_graphics while a test runs and writes clip,
// technique, fade and draw calls as text, so that whole sequences can be compared. The fixture
// holds one buff, skill, effect and item; references built from them reach the widget by id
// through message 46000 or by pointer through SetReference. The widget then owns the reference, so
// tests keep a copy of its id to see whether the record is gone. The graphics have to be swapped
// in before the widget is made.
class IconGraphics : public ZP_GRAPHICS
{
public:
    std::vector<std::string> calls;
    std::vector<std::string> loads;
    // Handed out for each name asked for, so tests tell loads apart by the loads list and not by
    // the pointer. Left null, it makes each load come back empty.
    GENERAL_TEXTURE* loaded = nullptr;
    GENERAL_TEXTURE* LoadTexture(const char* name, const char*, bool, bool) override
    {
        loads.push_back(name ? name : "");
        return loaded;
    }
    // Not recorded, so texture binding never shows in the expected sequences.
    HRESULT SetTexture(GENERAL_TEXTURE*, uint32_t) override { return 0; }
    void DrawTexturedRect(const RECT& rect, uint32_t colour, const float*) override
    {
        // Only the left edge and the colour are kept; 4286545791 in the expectations is
        // 0xFF7F7F7F, an opaque mid grey.
        calls.push_back("draw " + std::to_string(rect.left) + " " + std::to_string(colour));
    }
    // One name has an id. The 5 reappears as "begin 5" in the draw sequences, while a lookup of
    // another name would give -1.
    int32_t FindTechnique(const char* name) override { return std::string(name) == "mrv_icon_clamp" ? 5 : -1; }
    int32_t BeginTechnique(const char*, int32_t id) override
    {
        calls.push_back("begin " + std::to_string(id));
        // Returns a value different from the id passed in, so "end 6" after "begin 5" proves that
        // the widget ends with what begin returned.
        return id + 1;
    }
    int32_t EndTechnique(const char*, int32_t id) override
    {
        calls.push_back("end " + std::to_string(id));
        return id;
    }
    bool SetGrayscale(bool on, float amount) override
    {
        char text[64];
        // Three decimals make the amount comparable as text: 51 / 255 becomes 0.200.
        std::snprintf(text, sizeof text, "fade %d %.3f", on ? 1 : 0, double(amount));
        calls.push_back(text);
        return true;
    }
    void ClipRectPush(const RECT&) override { calls.push_back("clip"); }
    void ClipRectPop() override { calls.push_back("unclip"); }
    ZP_FONTX* GetCurrentFont() override { return nullptr; }
    int32_t GetTextWidth(const char*, ...) override { return 0; }
    void DebugPrint(int32_t, int32_t, uint32_t, const char*, ...) override {}
    bool SelectStdFont(uint32_t) override { return true; }
};

// A texture without a manager that counts the references given back.
class CountedTexture : public GENERAL_TEXTURE
{
public:
    CountedTexture() : GENERAL_TEXTURE(nullptr) {}
    ~CountedTexture() override = default;
    // Counts without destroying, which lets tests keep the texture on the stack and read the count
    // after the widget has given it back.
    void Release() override { ++releases; }
    int releases = 0;
};

class EffectIcon : public GuiTest
{
protected:
    MRVEFFECT buff;
    MRVSKILL skill;
    std::unique_ptr<MRVEFFECTOBJECT> effect;
    std::unique_ptr<MRVITEM> item;
    // Serves both as the effect's caster and as the unit stored in references; right clicks have
    // to pass it on to the screens.
    ZPUID unitId{1, 2, 3, 4};

    void SetUp() override
    {
        GuiTest::SetUp();
        buff.name = "Blessing";
        buff.icon = "icons\\bless.t";
        skill.name = "Fireball";
        skill.icon = "icons\\fire.t";
        skill.icon_inactive = "icons\\fire_off.t";
        effect = std::make_unique<MRVEFFECTOBJECT>();
        effect->profile = &buff;
        // Comes back as the second value of the BuffInfo message in the right click test.
        effect->remaining = 3;
        effect->caster = unitId;
        item = std::make_unique<MRVITEM>();
        item->name = "Rune of fire";
        item->icon = "icons\\rune.t";
        item->type = 10;
    }
    void TearDown() override
    {
        // The windows go before the effect and the item, so no icon is left with a reference to an
        // object that has been destroyed.
        gui.Shutdown();
        effect.reset();
        item.reset();
    }
    ZPWNDKVEFFECT* Make(int32_t& index)
    {
        // The window covers 10 to 50 on both axes, so the click at 20, 20 lands inside. The cast
        // below holds because the class name given here is the widget's own.
        index = gui.CreateWindow("zpwndkveffect", "", 0, 10, 10, 40, 40, 0);
        return static_cast<ZPWNDKVEFFECT*>(gui.GetWindowPtrByIndex(index));
    }
};

} // namespace

TEST_F(EffectIcon, IconsAndNamesByKindAndTarget)
{
    // The effect lives only inside the lambda, so its id was real once but resolves to nothing by
    // the time the cases run.
    const ZPUID deadId = [] {
        MRVEFFECTOBJECT gone;
        return gone.id;
    }();
    // Kind 0 resolves an effect id, 1 uses the skill pointer, 2 resolves an item id. The "null
    // skill" row passes a live effect id and still expects empty texts, so the target is no
    // fallback for a missing skill. The last two rows show that an unknown kind ignores a live
    // target and a skill alike.
    const struct
    {
        const char* name;
        int32_t kind;
        int which; // 0 effect, 1 item, 2 dead id, 3 null id
        bool withSkill;
        const char* icon;
        const char* text;
    } cases[] = {
        {"effect", 0, 0, false, "icons\\bless.t", "Blessing"},
        {"skill", 1, 3, true, "icons\\fire.t", "Fireball"},
        {"item", 2, 1, false, "icons\\rune.t", "Rune of fire"},
        {"dead effect", 0, 2, false, "", ""},
        {"dead item", 2, 2, false, "", ""},
        {"null skill", 1, 0, false, "", ""},
        {"unknown kind", 3, 0, true, "", ""},
        {"negative kind", -1, 1, true, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ZPUID target = c.which == 0 ? effect->id : c.which == 1 ? item->uid : c.which == 2 ? deadId : ZPUID();
        IconReference* r = IconReference::Create(c.kind, target, c.withSkill ? &skill : nullptr, unitId, 0);
        EXPECT_STREQ(GetReferenceIcon(r).GetText(), c.icon);
        EXPECT_STREQ(DescribeReference(r).GetText(), c.text);
        // No window adopted this record, so the test has to free it itself.
        IconReference::Free(r);
    }
    EXPECT_STREQ(DescribeReference(nullptr).GetText(), "");
}

TEST_F(EffectIcon, AdoptsOneRecordAndFreesTheLast)
{
    IconGraphics graphics;
    CountedTexture texture;
    graphics.loaded = &texture;
    ScopedGlobal<ZP_GRAPHICS> useGraphics(g_graphics, &graphics);
    int32_t index = 0;
    ZPWNDKVEFFECT* w = Make(index);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->iconTechnique, 5);
    IconReference* first = IconReference::Create(0, effect->id, nullptr, ZPUID(), 0);
    IconReference* second = IconReference::Create(1, ZPUID(), &skill, unitId, 0);
    // The ids are copied now because the widget frees the records later, after which the pointers
    // may not be read.
    const ZPUID firstId = first->id, secondId = second->id;
    // Gives the adoption a text to clear; the check below expects an empty tooltip.
    w->SetTooltip("old");
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&firstId), 0);
    EXPECT_EQ(w->reference, first);
    EXPECT_EQ(w->icon, &texture);
    EXPECT_STREQ(w->tooltip.GetText(), "");
    EXPECT_EQ(graphics.loads, (std::vector<std::string>{"icons\\bless.t"}));
    // The same id again changes nothing.
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&firstId), 0);
    EXPECT_EQ(graphics.loads.size(), 1u);
    // A second record frees the first at once.
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&secondId), 0);
    EXPECT_EQ(w->reference, second);
    EXPECT_EQ(firstId.GetObject(), nullptr);
    // Replacing the record gives the first icon's texture back exactly once.
    EXPECT_EQ(texture.releases, 1);
    // An id that is no record (the effect's own) drops the reference.
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&effect->id), 0);
    EXPECT_EQ(w->reference, nullptr);
    EXPECT_EQ(w->icon, nullptr);
    EXPECT_EQ(secondId.GetObject(), nullptr);
    // Null adopts nothing; destruction frees the held record.
    IconReference* third = IconReference::Create(2, item->uid, nullptr, ZPUID(), 0);
    const ZPUID thirdId = third->id;
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&thirdId), 0);
    EXPECT_EQ(w->reference, third);
    gui.SendMessageByIndex(index, 46000, 0, 0);
    EXPECT_EQ(thirdId.GetObject(), nullptr);
    IconReference* fourth = IconReference::Create(2, item->uid, nullptr, ZPUID(), 0);
    const ZPUID fourthId = fourth->id;
    gui.SendMessageByIndex(index, 46000, reinterpret_cast<intptr_t>(&fourthId), 0);
    // Taken after the fourth record has loaded its icon, so destroying the window must add exactly
    // one release.
    const int releasesBefore = texture.releases;
    gui.DestroyWindowByIndex(index);
    // Update runs before the checks; nothing is asserted about the state between the destroy call
    // and this one.
    gui.Update();
    EXPECT_EQ(fourthId.GetObject(), nullptr);
    EXPECT_EQ(texture.releases, releasesBefore + 1);
}

TEST_F(EffectIcon, BackImageMessageIsIgnored)
{
    IconGraphics graphics;
    ScopedGlobal<ZP_GRAPHICS> useGraphics(g_graphics, &graphics);
    int32_t index = 0;
    ZPWNDKVEFFECT* w = Make(index);
    // Message 7 carries a texture name, so an unchanged image, an empty load list and the answer 0
    // together show that it went no further.
    GENERAL_TEXTURE* before = w->elements[0].image;
    EXPECT_EQ(gui.SendMessageByIndex(index, 7, reinterpret_cast<intptr_t>("back.t"), 0), 0);
    EXPECT_TRUE(graphics.loads.empty());
    EXPECT_EQ(w->elements[0].image, before);
}

TEST_F(EffectIcon, RightClickOpensTheScreenOfTheKind)
{
    // The unit screen is asked first, and an answer of 0 ends the click there. Otherwise the kind
    // picks the next step: a skill or effect shows its screen and then sends it a message, an item
    // makes a single item-info call, and an unknown kind does nothing more.
    const struct
    {
        const char* name;
        bool core;
        intptr_t unitInfoAnswer;
        int32_t kind;
        std::vector<std::string> calls;
    } cases[] = {
        {"no core", false, 1, 1, {}},
        {"refused by the unit screen", true, 0, 1, {"msg UnitInfoInterface bs"}},
        {"skill", true, 1, 1, {"msg UnitInfoInterface bs", "show SkillInfo", "msg SkillInfo pn"}},
        {"effect", true, 1, 0, {"msg UnitInfoInterface bs", "show BuffInfo", "msg BuffInfo pun"}},
        {"item", true, 1, 2, {"msg UnitInfoInterface bs", "item-info"}},
        {"unknown kind", true, 1, 7, {"msg UnitInfoInterface bs"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GMMRVCORE> core;
        // Declared before the window is made and left alive until after the window is destroyed at
        // the end of the pass.
        if (c.core)
        {
            core = std::make_unique<GMMRVCORE>();
            TraceOf(*core).SetScreenAnswer("UnitInfoInterface", c.unitInfoAnswer);
        }
        int32_t index = 0;
        ZPWNDKVEFFECT* w = Make(index);
        const ZPUID target = c.kind == 0 ? effect->id : item->uid;
        IconReference* r = IconReference::Create(c.kind, target, &skill, unitId, 0);
        w->SetReference(r);
        gui.SendMessageByIndex(index, WNDMSG_RBUTTONDOWN, 20, 20);
        std::vector<std::string> calls;
        if (core)
            for (uint32_t i = 0; i < TraceOf(*core).GetInterfaceCalls().GetCount(); ++i)
            {
                const InterfaceCallRecord& call = TraceOf(*core).GetInterfaceCalls()[i];
                std::string line = call.call.GetText();
                // A "show" line gets the screen and a "msg" line the screen and the format; an
                // item-info line stays as the bare call name.
                if (call.call == "msg" || call.call == "show")
                    line += std::string(" ") + call.screen.GetText();
                if (call.call == "msg")
                    line += std::string(" ") + call.format.GetText();
                calls.push_back(line);
            }
        EXPECT_EQ(calls, c.calls);
        if (c.calls.size() == 3 && c.kind == 0)
        {
            // Index 2 is the message that follows the unit query and the show call. Its format
            // "pun" is read as a pointer, a number and an id.
            const InterfaceCallRecord& buffMsg = TraceOf(*core).GetInterfaceCalls()[2];
            EXPECT_EQ(buffMsg.values[0].number, reinterpret_cast<uintptr_t>(&buff));
            EXPECT_EQ(buffMsg.values[1].number, 3u);
            EXPECT_EQ(buffMsg.values[2].id, unitId);
        }
        if (c.calls.size() == 3 && c.kind == 1)
        {
            const InterfaceCallRecord& skillMsg = TraceOf(*core).GetInterfaceCalls()[2];
            EXPECT_EQ(skillMsg.values[0].number, reinterpret_cast<uintptr_t>(&skill));
            EXPECT_EQ(skillMsg.values[1].id, unitId);
        }
        if (c.kind == 2 && c.calls.size() == 2)
        {
            // The item call carries the id of the item itself, not that of the unit.
            EXPECT_EQ(TraceOf(*core).GetInterfaceCalls()[1].id, item->uid);
        }
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

TEST_F(EffectIcon, DimDrawsUnderTheFade)
{
    IconGraphics graphics;
    CountedTexture texture;
    graphics.loaded = &texture;
    ScopedGlobal<ZP_GRAPHICS> useGraphics(g_graphics, &graphics);
    // The fade amount is dim / 255, held at 1: 51 gives 0.200 and 510, which would be 2, gives
    // 1.000. A dim of 0 makes no fade call at all. Otherwise the fade is switched off again before
    // the clip is popped, so it can't reach later drawing.
    const struct
    {
        uint32_t dim;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"clip", "begin 5", "draw 10 4286545791", "end 6", "unclip"}},
        {51, {"clip", "fade 1 0.200", "begin 5", "draw 10 4286545791", "end 6", "fade 0 1.000", "unclip"}},
        {510, {"clip", "fade 1 1.000", "begin 5", "draw 10 4286545791", "end 6", "fade 0 1.000", "unclip"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.dim);
        int32_t index = 0;
        ZPWNDKVEFFECT* w = Make(index);
        w->SetReference(IconReference::Create(1, ZPUID(), &skill, unitId, c.dim));
        // Set by hand so that the recorded left edge is 10 whatever the layout did.
        w->clientRect = RECT{10, 10, 50, 50};
        graphics.calls.clear();
        w->WindowProc(WNDMSG_DRAW, 0, 0);
        // The widget's own clip is the last one pushed.
        size_t last = 0;
        // Drawing may push clips before the widget's own part, so the comparison starts at the
        // last one.
        for (size_t i = 0; i < graphics.calls.size(); ++i)
            if (graphics.calls[i] == "clip")
                last = i;
        const std::vector<std::string> own(graphics.calls.begin() + std::ptrdiff_t(last), graphics.calls.end());
        EXPECT_EQ(own, c.calls);
        // A hidden widget has to answer 0 and leave the call list empty.
        w->shown = 0;
        graphics.calls.clear();
        EXPECT_EQ(w->WindowProc(WNDMSG_DRAW, 0, 0), 0);
        EXPECT_TRUE(graphics.calls.empty());
        gui.DestroyWindowByIndex(index);
        gui.Update();
    }
}

// A screen's flow: one record per entry, its id in a window field cell whose
// children are effect icons; the child adopts the record of its own cell.
TEST_F(EffectIcon, FieldChildrenAdoptTheRecordsOfTheirCells)
{
    IconGraphics graphics;
    CountedTexture texture;
    graphics.loaded = &texture;
    ScopedGlobal<ZP_GRAPHICS> useGraphics(g_graphics, &graphics);
    const int32_t field = gui.CreateWindow("windowsfield", "", 0, 0, 0, 400, 100, 0);
    gui.SendMessageByIndex(field, 10321, reinterpret_cast<intptr_t>("zpwndkveffect"), 0);
    IconReference* records[2] = {IconReference::Create(0, effect->id, nullptr, ZPUID(), 0),
                                 IconReference::Create(1, ZPUID(), &skill, unitId, 0)};
    for (int i = 0; i < 2; ++i)
    {
        WindowsFieldCell cell;
        cell.x = i;
        cell.y = 0;
        // The cell's id is the only link between a record and its child window.
        cell.uid = records[i]->id;
        cell.tooltip = DescribeReference(records[i]);
        ASSERT_EQ(gui.SendMessageByIndex(field, FIELDMSG_ADDCELL, reinterpret_cast<intptr_t>(&cell), 1), 1);
        auto* child = static_cast<ZPWNDKVEFFECT*>(gui.GetWindowPtrByIndex(cell.createdWindow));
        ASSERT_NE(child, nullptr);
        // Pointer equality: the child holds the record itself, not a copy.
        EXPECT_EQ(child->reference, records[i]);
    }
    EXPECT_EQ(graphics.loads, (std::vector<std::string>{"icons\\bless.t", "icons\\fire.t"}));
    const ZPUID firstId = records[0]->id;
    // Shuts down here and not in TearDown, because the texture and graphics are locals that the
    // icons still use while they are destroyed.
    gui.Shutdown();
    EXPECT_EQ(firstId.GetObject(), nullptr);
}
