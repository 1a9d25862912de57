// The map-object tooltip: its texts for every kind and state of a map
// object, the owner icons by side name, the resource description's number
// and the panel it lays out.

#include "game/core/view/gmMRVOwnerIcon.h"
#include "game/scene/gmMRVActionClass.h"
#include "game/screens/gmMRVInfoPanel.h"
#include "game/screens/gmMRVMapObjectInfo.h"
#include "game/units/gmMRVEffect.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "kernel/zp_globals.h"
#include "screens/front_end_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Shares one effect and one profile among the tests. Every object made here points at that
// profile, so a test sets up name, description and effect by editing the profile, not the object.
class MapObjectInfo : public front_end_test::FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // The waiting rows count from this turn. An object last used on turn 8 with a respawn of 3
        // has 8 + 3 - 10 = 1 turn left, and one used on turn 10 still has all 3.
        core->turnNumber = 10;
        effect.name = "eff_test_blessing";
        effect.descText = "Blesses the visitor";
        effect.durationUnit = MRV_DURATION_TURNS;
        effect.durationValue = 2;
        profile.name = "str_mobj_chest";
        // Since this id has no text, the tooltip has to fall back on the effect's text. Tests that
        // need another description overwrite it.
        profile.desc = "no_such_text_id";
    }
    // Gives null when the factory creates nothing for the type, so callers that loop over types
    // check the result. The profile is only borrowed from the fixture, which outlives the objects
    // local to a test body.
    std::unique_ptr<GMMRVActionClass> Make(const char* type)
    {
        std::unique_ptr<GMMRVActionClass> object(CreateActionClass(type));
        if (object)
            object->profile = &profile;
        return object;
    }
    MRVEFFECT effect;
    MRVMAPOBJECTPROFILE profile;
};

// Turns the result into a std::string so that the expectations compare characters, not pointers,
// and print both texts on a mismatch.
std::string MapInfoStr(const CString& s) { return s.GetText(); }

TEST_F(MapObjectInfo, TheOwnerNameChoosesItsIcon)
{
    ASSERT_NE(g_translate, nullptr) << "the texts are loaded by the screens' test main";
    // Case does not matter, and a side's name is found inside a longer owner such as own_undead_2.
    // That is not a plain substring rule, though: neutrals gets no icon. Unknown, empty and null
    // owners give an empty name.
    const struct
    {
        const char* owner;
        const char* icon;
    } cases[] = {
        {"elves", "Elves"},     {"ELVES", "Elves"},     {"legions", "Legions"}, {"Legions", "Legions"},
        {"neutral", "Neutral"}, {"neutrals", ""},       {"dwarves", "Dwarves"}, {"undead", "Undead"},
        {"empire", "Empire"},   {"own_undead_2", "Undead"}, {"orcs", ""},       {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapInfoStr(GetOwnerIconName(c.owner)), c.icon) << (c.owner ? c.owner : "(null)");
}

TEST(ResourceDescriptions, OnlyOneNumberConversionIsFilled)
{
    // The first %d or %i takes the amount and keeps its width and alignment, so 7 in "[%4d]"
    // becomes "[   7]". A skipped %s does not use the number up, which is why "%s of %d" still
    // fills its %d. An excessive width leaves the conversion unfilled.
    const struct
    {
        const char* format;
        int32_t amount;
        const char* text;
    } cases[] = {
        {"Gives %d gold", 150, "Gives 150 gold"},
        {"Gives %i gold", -3, "Gives -3 gold"},
        {"[%4d]", 7, "[   7]"},
        {"[%-3d]", 7, "[7  ]"},
        {"%d%% more", 20, "20% more"},
        {"%d and %d", 1, "1 and %d"},
        // Conversions that would read missing arguments stay as written.
        {"%s gold %n", 5, "%s gold %n"},
        {"%s of %d", 5, "%s of 5"},
        {"%999999d", 5, "%999999d"},
        {"no number", 5, "no number"},
        {"ends in %", 5, "ends in %"},
        {"", 5, ""},
        {nullptr, 5, ""},
    };
    // The format may be null, so the failure message swaps in a literal; a null char pointer must
    // not be streamed.
    for (const auto& c : cases)
        EXPECT_EQ(MapInfoStr(FormatResourceDescription(c.format, c.amount)), c.text) << (c.format ? c.format : "(null)");
}

TEST_F(MapObjectInfo, EveryKindAndStateShowsItsLines)
{
    // An effect, or being a dungeon, resource or magic zone, gives a row a state. The icon is 1
    // for active, 2 for waiting and 0 for both exhausted and no state, so 0 alone does not tell
    // those two apart. A dungeon used on turn 10 with a respawn of 2 waits 10 + 2 - 10 = 2 turns.
    const struct
    {
        const char* what;
        const char* type;
        const char* owner;
        bool withEffect;
        bool once;
        int32_t respawn;
        int32_t lastUse;
        const char* ownerLine;
        const char* state;
        int32_t icon;
    } cases[] = {
        {"object with an effect, usable", "object", "", true, false, 3, -1, "", "Active", 1},
        {"object used once", "object", "", true, true, -1, 9, "", "Exhausted", 0},
        {"object waiting three turns", "object", "", true, false, 3, 10, "", "Active again in 3 turns", 2},
        {"object waiting one turn", "object", "", true, false, 3, 8, "", "Active again in 1 turn", 2},
        {"object without an effect has no state", "object", "", false, false, 3, 10, "", "", 0},
        {"unowned resource, used once, still active", "resource", "", false, true, -1, 9, "Owner: Neutral",
         "Active", 1},
        {"resource waiting", "resource", "elves", false, false, 3, 10, "Owner: Elves", "Active", 1},
        {"dungeon waiting", "dungeon", "", false, false, 2, 10, "", "Active again in 2 turns", 2},
        {"dungeon emptied", "dungeon", "", false, true, -1, 3, "", "Exhausted", 0},
        {"magic zone of the legions", "magiczone", "legions", false, false, 3, -1, "Owner: Legions", "Active", 1},
        {"shop: no owner, no state", "shop", "empire", false, false, 3, 10, "", "", 0},
    };
    for (const auto& c : cases)
    {
        // The profile is shared by all rows, so the effect has to be set or cleared each time or
        // the row before would leak into this one.
        profile.game_effect = c.withEffect ? &effect : nullptr;
        auto object = Make(c.type);
        ASSERT_NE(object, nullptr) << c.what;
        object->owner = c.owner;
        object->once = c.once;
        object->respawnTurns = c.respawn;
        object->lastUseTurn = c.lastUse;
        MapObjectInfoTexts texts;
        ASSERT_TRUE(BuildMapObjectInfoTexts(object.get(), "empire", texts)) << c.what;
        EXPECT_EQ(MapInfoStr(texts.title), "Chest") << c.what;
        EXPECT_EQ(MapInfoStr(texts.owner), c.ownerLine) << c.what;
        EXPECT_EQ(MapInfoStr(texts.state), c.state) << c.what;
        EXPECT_EQ(texts.stateIcon, c.icon) << c.what;
        // The effect's description and duration stand in for a description
        // text that does not exist.
        EXPECT_EQ(MapInfoStr(texts.duration), c.withEffect ? "Lasts 2 turns" : "") << c.what;
        // A resource uses its profile's desc as the format even when that is no known text id, so
        // it has a description without any effect.
        const bool hasDescription = c.withEffect || std::string(c.type) == "resource";
        if (std::string(c.type) != "resource")
        {
            EXPECT_EQ(MapInfoStr(texts.description), c.withEffect ? "Blesses the visitor" : "") << c.what;
        }
        EXPECT_FALSE(texts.extra.IsEmpty()) << c.what;
        // The separator depends on either a description or an owner line. The magic zone row has
        // no description but an owner, so it still gets "1"; the shop row has neither and gets
        // none.
        EXPECT_EQ(MapInfoStr(texts.separator), hasDescription || *c.ownerLine ? "1" : "") << c.what;
    }
}

TEST_F(MapObjectInfo, ResourceDescriptionsAndTitles)
{
    // This is not a text id, so the string itself serves as the format. The object's amount is
    // left untouched and comes out as 0, and the doubled percent sign shrinks to one.
    profile.desc = "Gives %d stone, 100%%";
    auto source = Make("resource");
    MapObjectInfoTexts texts;
    ASSERT_TRUE(BuildMapObjectInfoTexts(source.get(), "empire", texts));
    EXPECT_EQ(MapInfoStr(texts.description), "Gives 0 stone, 100%");

    // A known text id is translated; the own name is the title.
    profile.desc = "str_mobj_dungeon";
    auto dungeon = Make("dungeon");
    dungeon->caption = "The Deep Halls";
    ASSERT_TRUE(BuildMapObjectInfoTexts(dungeon.get(), "empire", texts));
    EXPECT_EQ(MapInfoStr(texts.title), "The Deep Halls");
    EXPECT_EQ(MapInfoStr(texts.description), "Dungeon");
}

TEST_F(MapObjectInfo, NothingIsShownForARespawnPointOrAnObjectWithoutDescription)
{
    MapObjectInfoTexts texts;
    // A refused object must also clear what an earlier call left in the texts, or a caller reusing
    // the structure would show the old title.
    texts.title = "stale";
    EXPECT_FALSE(BuildMapObjectInfoTexts(nullptr, "empire", texts));
    EXPECT_TRUE(texts.title.IsEmpty());
    auto respawn = Make("resp");
    EXPECT_FALSE(BuildMapObjectInfoTexts(respawn.get(), "empire", texts));
    auto bare = Make("object");
    bare->profile = nullptr;
    EXPECT_FALSE(BuildMapObjectInfoTexts(bare.get(), "empire", texts));
}

TEST_F(MapObjectInfo, ThePanelHidesEmptyLinesAndKeepsTheStateAtTheRightEdge)
{
    auto* screen = Screen<GMMRV_MAP_OBJECT_INFO_INTERFACE>("MapObjectInfo");
    ASSERT_NE(screen, nullptr);
    screen->Open();
    ASSERT_TRUE(screen->isOpen);
    ASSERT_GT(screen->windows.GetCount(), 0u);

    profile.game_effect = &effect;
    auto object = Make("object");
    // Used on the current turn with a respawn of 3, the object is waiting, so its state line has
    // text and is shown.
    object->respawnTurns = 3;
    object->lastUseTurn = 10;
    ASSERT_TRUE(screen->Fill(object.get()));
    const InfoPanelRecord* record = FindInfoLines("MapObjectInfo");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->lines.size(), 6u);
    EXPECT_FALSE(record->lines[0].shown) << "an object has no owner line";
    for (size_t i = 1; i < 6; ++i)
        EXPECT_TRUE(record->lines[i].shown) << i;
    EXPECT_EQ(record->lines[2].value, 2);
    // The hidden owner line's place is taken by the description.
    EXPECT_EQ(record->lines[1].out.top, record->lines[0].out.top);
    RECT panel{}, state{};
    gui.GetWindowRect(&screen->windows[0], &panel);
    const ZPUID stateWindow = Window(screen->windows, 90317);
    gui.GetWindowRect(&stateWindow, &state);
    // The state window ends 8 pixels inside the panel's right edge, so its position has to follow
    // the panel's width.
    EXPECT_EQ(state.right, panel.right - 8);

    RECT firstPanel{};
    gui.GetWindowRect(&screen->windows[0], &firstPanel);
    // Copied by value, because the fills below lay the lines out again and the comparison needs
    // the first result.
    const std::vector<InfoLine> first = record->lines;

    // Another object in between, then the first again: the same panel, not
    // one grown or moved by the fills before.
    auto zone = Make("magiczone");
    // The zone has an owner line that the object lacks, so this fill produces a different layout.
    // Offsets added up from one fill to the next would show in the comparison afterwards.
    zone->owner = "elves";
    ASSERT_TRUE(screen->Fill(zone.get()));
    ASSERT_TRUE(screen->Fill(object.get()));
    record = FindInfoLines("MapObjectInfo");
    ASSERT_NE(record, nullptr);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(record->lines[i].shown, first[i].shown) << i;
        EXPECT_EQ(record->lines[i].out.top, first[i].out.top) << i;
        EXPECT_EQ(record->lines[i].out.left, first[i].out.left) << i;
        EXPECT_EQ(record->lines[i].out.bottom, first[i].out.bottom) << i;
    }
    RECT again{};
    gui.GetWindowRect(&screen->windows[0], &again);
    EXPECT_EQ(again.bottom - again.top, firstPanel.bottom - firstPanel.top);

    // A respawn point shows nothing: the panel of the object before goes.
    auto respawn = Make("resp");
    // A failed fill does more than return false: it closes the screen, empties its window list and
    // removes its line record.
    EXPECT_FALSE(screen->Fill(respawn.get()));
    EXPECT_FALSE(screen->isOpen);
    EXPECT_EQ(screen->windows.GetCount(), 0u);
    EXPECT_EQ(FindInfoLines("MapObjectInfo"), nullptr);
}

} // namespace
