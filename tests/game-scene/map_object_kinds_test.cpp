// The map objects that units take, hold or trade with: item piles, resource
// heaps, effect objects, resource sources, power and guardian nodes, shops,
// mercenary camps and unit upgrade points.
#include "game/core/profiles/gmMRVAchievements.h"
#include "game/scene/gmMRVAcCore.h"
#include "game/scene/gmMRVAcItem.h"
#include "game/scene/gmMRVAcMercenary.h"
#include "game/scene/gmMRVAcResource.h"
#include "game/scene/gmMRVAcShop.h"
#include "game/units/gmMRVEffect.h"
#include "hexmap/zp_hexgraph.h"
#include "game/units/gmMRVEffectManager.h"
#include "game/units/gmMRVMapObjectDatabase.h"
#include "game/units/gmMRVResources.h"
#include "kernel/zp_translate.h"
#include "scene_test_support.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "kit/core_trace.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Makes map objects through the scene, lets units step on or use them, and checks the outcome in
// the unit, the side and the object as well as in the calls recorded by a core trace. The helpers
// share one profile database and one trace: a profile has to be added before MakeObject looks it
// up by name, and the trace keeps growing until a test clears it. Tests that go through several
// cases clear the trace or delete the object between rounds, so that one case does not count in
// the next. Parsing and stock rules are mostly checked on objects built on the stack, without a
// place on the map.
class MapObjectKindsTest : public WorldMapSceneTest
{
protected:
    void SetUp() override
    {
        // The base has to run first, because the lines below use the world it prepares.
        WorldMapSceneTest::SetUp();
        // The core gets a pointer to the fixture's own database, which is still empty here. Tests
        // fill it later through AddProfile.
        world.core.mapObjectDatabase = &profiles;
        world.core.AttachListener(&trace);
        // The tests compare shown texts with these values. popup_gold holds one integer
        // conversion, so 500 becomes "+500", while popup_odd holds three string conversions that
        // must not reach the formatter.
        const std::string file = texts.Write("mapobjects.txt", "msg_gold \"Gold found\"\npopup_gold \"+%d\"\n"
                                                               "popup_odd \"%s%s%s\"\nmsg_cannot \"Not now\"\n"
                                                               "msg_SummonCantMakeRod \"No rod\"\n");
        ASSERT_TRUE(translate.LoadTextFile(file.c_str()));
        // The empire plays here, the legions are the computer's.
        world.AddSide("empire", 1, 0);
        // These two sides take the computer's part in the tests below: their units may act on
        // objects, but without the items or messages that an empire unit gets.
        world.AddSide("legions", 0, 0);
        world.AddSide("elves", 0, 0);
    }
    void TearDown() override
    {
        // The world belongs to the base class and outlives the trace, a member of this class, so
        // the core must let go of the trace before it is destroyed. Detaching first also keeps the
        // base's clean-up out of the records.
        world.core.AttachListener(nullptr);
        // The query is set through a static call and would outlast this test, so a later test
        // would still be asked about the mercenary test's mission.
        MapObjectCore::SetMissionFileQuery(nullptr);
        WorldMapSceneTest::TearDown();
    }
    MRVMAPOBJECTPROFILE& AddProfile(const std::string& text)
    {
        // The last profile in the database is returned, so the text must define at least one, and
        // with several the caller gets the final one. The const is cast away so that a test may
        // change fields after reading, as the effect tests do with game_effect.
        ZP_PARSER parser;
        gmMRVMapObjectDatabase::RegisterKeywords(parser);
        parser.SetText(text.c_str(), -1);
        parser.SetLineMode(true);
        profiles.ReadStatements(parser);
        return *const_cast<MRVMAPOBJECTPROFILE*>(profiles.GetProfile(profiles.GetCount() - 1));
    }
    // A map object of the type made by the scene, on the hex, with the
    // profile and its Init run.
    template <class Kind>
    Kind& MakeObject(const char* type, const char* profileName, int32_t hex)
    {
        // The hex and the profile are set before Init, so Init can read both. Some tests pass
        // names for which they added no profile, such as "bag" or "shop", and expect the object to
        // work all the same.
        GMMRVActionClass* made = scene().CreateMapObject(type);
        EXPECT_NE(made, nullptr);
        made->SetHex(hex);
        made->profile = FindMapObjectProfile(profileName);
        made->Init(profileName, Vector3());
        // The cast proves that the type name given to the scene made the expected class. On a
        // mismatch the message names the type.
        auto* object = dynamic_cast<Kind*>(made);
        EXPECT_NE(object, nullptr) << type;
        return *object;
    }
    // Gives the arguments of the records with this operation, in the order they were made. It
    // covers all records since the last ClearRecords, so an expected list of one entry also says
    // that nothing earlier in the test made the same request.
    std::vector<std::string> Requests(const char* operation) const
    {
        std::vector<std::string> found;
        for (const CoreRecord& r : trace.GetRecords())
            if (r.operation == operation)
                found.push_back(r.args);
        return found;
    }
    // Screen calls are kept in a list apart from the records and have their own clear call. A line
    // is the call and the screen; a "msg" line adds the format and its values. Values of type 'f'
    // go through to_string and get six decimals, so a factor of 1.5 reads "1.500000", and other
    // types print their whole number.
    std::vector<std::string> ScreenCalls() const
    {
        std::vector<std::string> calls;
        for (const InterfaceCallRecord& c : trace.GetInterfaceCalls())
        {
            std::string line = std::string(c.call.GetText()) + " " + c.screen.GetText();
            if (c.call == "msg")
            {
                line += std::string(" ") + c.format.GetText();
                for (const InterfaceValue& v : c.values)
                    line += " " + (v.type == 'f' ? std::to_string(v.real) : std::to_string(v.number));
            }
            calls.push_back(line);
        }
        return calls;
    }
    int32_t Resource(const char* side, const char* resource)
    {
        return scene().FindPlaySide(side)->GetResource(resource);
    }

    TempDir texts;
    TRANSLATE translate;
    // Declared after translate and therefore destroyed before it, so the global's guard ends while
    // the table it refers to still exists.
    ScopedGlobal<TRANSLATE> useTranslate{g_translate, &translate};
    gmMRVMapObjectDatabase profiles;
    CoreTrace trace;
};

// --- Item piles ---

TEST_F(MapObjectKindsTest, ItemPileActsOnTheStepByTheSidesRule)
{
    world.AddItem("potion_heal", 1);
    // Acting and giving are separate columns because they can differ: a computer unit on loot
    // acts, is counted and sends the interaction, yet the potion stays in the pile.
    const struct
    {
        const char* what;
        const char* side;
        bool onPile;
        bool loot;
        bool acts;
        uint32_t itemsGiven;
    } cases[] = {
        {"the local player's unit takes the items", "empire", true, false, true, 1},
        {"a unit beside the pile does nothing", "empire", false, false, false, 0},
        {"a computer unit leaves a pile that is no loot", "legions", true, false, false, 0},
        {"a computer unit acts on loot but gets no items", "legions", true, true, true, 0},
    };
    for (const auto& c : cases)
    {
        // The counts below are per case, so the records of the round before have to go.
        trace.ClearRecords();
        MRVAC_ITEM& pile = MakeObject<MRVAC_ITEM>("item", "bag", 12);
        pile.AddItems("potion_heal", 1);
        // The loot mark is what lets a computer unit act on the pile. It is set after the items
        // are added and before the unit steps.
        if (c.loot)
            pile.SetTaken();
        // The unit is named after the case, so the four units have different names. Hex 13 stands
        // for being off the pile, which lies on 12.
        MRVUNIT& unit = Place(c.what, c.side, c.onPile ? 12 : 13);
        EXPECT_EQ(pile.OnUnitStep(&unit), c.acts) << c.what;
        EXPECT_EQ(unit.FindItemByName("potion_heal") != nullptr, c.itemsGiven == 1) << c.what;
        // The pile starts with one item, so it holds 1 - 1 = 0 after giving it away and 1 in the
        // cases where nothing was given.
        EXPECT_EQ(pile.GetItemCount(), 1u - c.itemsGiven) << c.what;
        const std::vector<std::string> counted = Requests("CountPickedItem");
        EXPECT_EQ(counted.size(), c.acts ? 1u : 0u) << c.what;
        if (c.acts)
        {
            EXPECT_EQ(counted[0], c.side) << c.what;
        }
        EXPECT_EQ(Requests("Net_SendInteract").size(), c.acts ? 1u : 0u) << c.what;
        // This holds in the refused cases too: it tells what kind of object the pile is, not
        // whether this step used it.
        EXPECT_TRUE(pile.IsRemovedAfterUse());
        // The next case puts a new pile on the same hex, so the old one must be gone.
        scene().DeleteMapObject(pile.ownId);
    }
}

TEST_F(MapObjectKindsTest, LootMarkGoesThroughTheSaveBlock)
{
    MRVAC_ITEM& pile = MakeObject<MRVAC_ITEM>("item", "bag", 5);
    std::string block;
    // An unmarked pile writes no ac_loot key at all, so in the saved text the absence of the key
    // means no loot.
    pile.WriteData(block, false, false);
    EXPECT_EQ(block.find("ac_loot"), std::string::npos);
    pile.SetTaken();
    // WriteData appends to the string, so the opening brace is put in first and the closing one
    // added afterwards. SaveIn then gets the object's block inside the outer braces of a saved
    // game.
    block = "{ ";
    pile.WriteData(block, false, false);
    block += " }";
    EXPECT_NE(block.find("ac_loot;"), std::string::npos);
    // A new pile starts without the mark, as the first check showed, so a true result at the end
    // can have come from the text alone.
    MRVAC_ITEM& again = MakeObject<MRVAC_ITEM>("item", "bag", 6);
    ZP_PARSER parser;
    RegisterActionClassSaveKeywords(parser);
    parser.SetText(block.c_str(), -1);
    parser.SetLineMode(true);
    again.SaveIn(parser);
    EXPECT_TRUE(again.IsTaken());
}

// --- Resource heaps ---

TEST(HeapPopup, OnlyOneIntegerConversionReachesTheFormat)
{
    // One bare %d is replaced, %% turns into a single percent sign, and a text without a
    // conversion passes as it is. Anything else comes back unchanged and is logged, even "%5d",
    // which a C formatter would accept for an integer.
    const struct
    {
        const char* format;
        const char* shown;
        bool logged;
    } cases[] = {
        {"+%d", "+500", false},
        {"gold %d!", "gold 500!", false},
        {"100%% found", "100% found", false},
        {"plain text", "plain text", false},
        {"%s", "%s", true},
        {"%d and %d", "%d and %d", true},
        {"%n", "%n", true},
        {"%5d", "%5d", true},
        {"trailing %", "trailing %", true},
    };
    for (const auto& c : cases)
    {
        // A capture of its own for each case keeps a message logged by an earlier format from
        // satisfying a later check.
        LogCapture log;
        EXPECT_EQ(FormatPopupAmount(c.format, 500), c.shown) << c.format;
        EXPECT_EQ(log.Contains("no format with one integer"), c.logged) << c.format;
    }
}

TEST_F(MapObjectKindsTest, HeapPaysTheSideAndShowsTheAmount)
{
    // msg and msg_popup are keys into the translation table, not texts. popup_gold gives "+%d",
    // and with the heap's 500 the popup reads "+500".
    AddProfile("id gold_pile\naction_class heap_resource\nheap_resource gold 500\nmsg msg_gold\nmsg_popup popup_gold\n"
               "fx_start fx_coins\n");
    MRVAC_HEAPRESOURCE& heap = MakeObject<MRVAC_HEAPRESOURCE>("heap_resource", "gold_pile", 20);
    // The empire sees the heap's hex.
    MRVVIEWSOURCE view;
    view.hex = 20;
    view.radius = 1;
    scene().FindPlaySide("empire")->viewSources.Add(view);
    // The payment is checked as a difference, so the test does not depend on what the side starts
    // with.
    const int32_t before = Resource("empire", "gold");
    MRVUNIT& unit = Place("finder", "empire", 20);
    EXPECT_TRUE(heap.OnUnitStep(&unit));
    EXPECT_EQ(Resource("empire", "gold"), before + 500);
    const std::vector<std::string> popups = Requests("ShowBattleMessage");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0], "Linotype_32_border FF0000FF +500");
    EXPECT_EQ(Requests("ShowStatusLine"), std::vector<std::string>{"Gold found"});
    EXPECT_EQ(Requests("PlayFX"), std::vector<std::string>{"fx_coins 20"});
    EXPECT_EQ(Requests("Net_SendInteract"), std::vector<std::string>{"finder"});
    EXPECT_TRUE(heap.IsRemovedAfterUse());

    // A computer side gathers on use, silently.
    trace.ClearRecords();
    // IsRemovedAfterUse just reports; nothing has removed the heap here, so it can pay the rival
    // another 500.
    MRVUNIT& rival = Place("rival", "legions", 30);
    // Stepping compares places: the rival on hex 30 is refused by a heap on hex 20. Use makes no
    // such check, and the call further down pays from the same distance.
    EXPECT_FALSE(heap.OnUnitStep(&rival)) << "not on the heap";
    const int32_t rivalGold = Resource("legions", "gold");
    EXPECT_TRUE(heap.Use(&rival));
    EXPECT_EQ(Resource("legions", "gold"), rivalGold + 500);
    EXPECT_TRUE(Requests("ShowBattleMessage").empty());
    EXPECT_TRUE(Requests("ShowStatusLine").empty());

    // A unit without a side: nothing is added, still true.
    trace.ClearRecords();
    rival.side = "";
    EXPECT_TRUE(heap.Use(&rival));
    EXPECT_TRUE(Requests("AddResource").empty());
    // A missing unit is refused with false, whereas a unit without a side still counts as a
    // successful use that pays nobody.
    EXPECT_FALSE(heap.Use(nullptr));
}

TEST_F(MapObjectKindsTest, HeapPopupWithAStrayConversionIsShownPlain)
{
    // The same rule as in the format table, but followed from the profile to the screen: the text
    // behind the key is refused as a format and shown letter for letter, without the 7.
    AddProfile("id odd_pile\naction_class heap_resource\nheap_resource gold 7\nmsg_popup popup_odd\n");
    MRVAC_HEAPRESOURCE& heap = MakeObject<MRVAC_HEAPRESOURCE>("heap_resource", "odd_pile", 3);
    MRVUNIT& unit = Place("finder", "empire", 3);
    LogCapture log;
    EXPECT_TRUE(heap.OnUnitStep(&unit));
    EXPECT_EQ(Requests("ShowBattleMessage"), std::vector<std::string>{"Linotype_32_border FF0000FF %s%s%s"});
    EXPECT_TRUE(log.Contains("no format with one integer"));
}

// --- Effect objects ---

class EffectObjectTest : public MapObjectKindsTest
{
protected:
    void SetUp() override
    {
        MapObjectKindsTest::SetUp();
        // Regen carries the key of the text shown when the effect is refused, which the table
        // above turns into "Not now". Sight opens fog, and that makes it matter whose unit
        // receives it.
        folder.Write("Regen.effect", "effect Regen { duration_turns 3 buff regen 10 denyuseid msg_cannot }");
        folder.Write("Sight.effect", "effect Sight { duration_turns 1 openfog 3 }");
        effects.ReadProfiles(folder.Path().c_str());
        // Tests store these pointers in profiles. Stopping here keeps a failed read from turning
        // into an object without an effect, which follows other rules.
        ASSERT_NE(effects.FindProfile("Regen"), nullptr);
        ASSERT_NE(effects.FindProfile("Sight"), nullptr);
    }
    TempDir folder;
    gmMRVEffectManager effects;
    // Last of the three members, so the guard of the global ends before the manager it points to
    // is destroyed.
    ScopedGlobal<gmMRVEffectManager> useEffects{g_effectManager, &effects};
};

TEST_F(EffectObjectTest, FogEffectOfAnotherMachinesUnitAppliesNothing)
{
    AddProfile("id watchtower\ngame_effect Sight\nrespawn 2\n");
    profiles.SetEffects(&effects);
    MRVMAPOBJECTPROFILE& profile = const_cast<MRVMAPOBJECTPROFILE&>(*FindMapObjectProfile("watchtower"));
    // Setting the pointer here makes the outcome independent of how the effect name in the profile
    // text is resolved.
    profile.game_effect = effects.FindProfile("Sight");
    MRVAC_OBJECT& tower = MakeObject<MRVAC_OBJECT>("object", "watchtower", 8);
    MRVUNIT& rival = Place("scout", "legions", 8);
    // The use succeeds although the rival gains nothing. That differs from a refused effect, where
    // Use returns false.
    EXPECT_TRUE(tower.Use(&rival));
    EXPECT_TRUE(rival.effects.IsEmpty()) << "the fog is not opened for another machine's unit";
    MRVUNIT& own = Place("watcher", "empire", 8);
    world.core.turnNumber = 5;
    // Calling ApplyGameEffect directly checks the effect step by itself, apart from the rival's
    // use just before and the respawn of 2. The empire's unit gets exactly one effect.
    EXPECT_TRUE(tower.ApplyGameEffect(&own));
    EXPECT_EQ(own.effects.GetCount(), 1u);
}

TEST_F(EffectObjectTest, RefusedEffectKeepsTheObjectUsable)
{
    AddProfile("id spring\nrespawn 3\n");
    MRVMAPOBJECTPROFILE& profile = const_cast<MRVMAPOBJECTPROFILE&>(*FindMapObjectProfile("spring"));
    profile.game_effect = effects.FindProfile("Regen");
    MRVAC_OBJECT& spring = MakeObject<MRVAC_OBJECT>("object", "spring", 9);
    MRVUNIT& unit = Place("drinker", "empire", 9);
    world.core.turnNumber = 4;
    // A fallen unit in the arena takes no effect.
    unit.hp = 0;
    unit.mode = 1;
    EXPECT_FALSE(spring.Use(&unit));
    // The value -1 stands for not used yet. If the refused attempt left turn 4 here, the spring
    // would have to wait for its respawn without having helped anyone.
    EXPECT_EQ(spring.lastUseTurn, -1) << "the use is taken back";
    EXPECT_TRUE(spring.IsUsable(nullptr));
    EXPECT_EQ(Requests("ShowStatusLine"), std::vector<std::string>{"Not now"});
    // A refused use is not sent on, so other machines do not hear of a use that did not take
    // place.
    EXPECT_TRUE(Requests("Net_SendInteract").empty());

    unit.hp = unit.GetMaxHp();
    unit.mode = 0;
    // Clears the refusal's records, so the request checked below belongs to the successful use.
    trace.ClearRecords();
    EXPECT_TRUE(spring.Use(&unit));
    EXPECT_EQ(spring.lastUseTurn, 4);
    // Used in turn 4 with a respawn of 3, the spring is closed while the turn is still 4.
    EXPECT_FALSE(spring.IsUsable(nullptr)) << "waiting for its respawn";
    EXPECT_EQ(Requests("Net_SendInteract"), std::vector<std::string>{"drinker"});
    EXPECT_TRUE(spring.HasBuffEffect());
}

TEST_F(EffectObjectTest, WithoutEffectAnyUnitMayUseIt)
{
    AddProfile("id stone\n");
    MRVAC_OBJECT& stone = MakeObject<MRVAC_OBJECT>("object", "stone", 2);
    // Being allowed to use the stone and getting something from it are separate: a null unit
    // passes here, yet Use with the same null returns false below.
    EXPECT_TRUE(stone.CanUnitUse(nullptr));
    EXPECT_FALSE(stone.ActsOnStep());
    EXPECT_FALSE(stone.IsRemovedAfterUse());
    EXPECT_FALSE(stone.Use(nullptr)) << "no unit takes the effect";
}

// --- Resource sources ---

TEST_F(MapObjectKindsTest, ResourceSourcePaysItsOwnerEachTurn)
{
    // gold and stone are what the side should gain from one collection. GoldStone, in any case,
    // pays the full 10 into both rather than 5 into each. An unknown resource name pays nothing,
    // and neither does a source held by the neutral side, even though that side has a record.
    const struct
    {
        const char* resource;
        const char* owner;
        int32_t gold;
        int32_t stone;
    } cases[] = {
        {"GoldStone", "empire", 10, 10},
        {"goldstone", "empire", 10, 10},
        {"GOLDSTONE", "empire", 10, 10},
        {"gold", "empire", 10, 0},
        {"no_such_resource", "empire", 0, 0},
        {"GoldStone", "neutral", 0, 0},
    };
    const int32_t gold = GetResourceIdByName("gold");
    const int32_t stone = GetResourceIdByName("stone");
    for (const auto& c : cases)
    {
        // The owner is part of the id because GoldStone appears with two owners.
        const std::string id = std::string("quarry_") + c.resource + c.owner;
        AddProfile("id " + id + "\naction_class resource\n{\nperturn = 10\nsize = 40\nresource = \"" + c.resource +
                   "\"\n}\n");
        // Placed on hex -1, off the map: the income does not depend on where the source lies.
        MRVAC_RESOURCE& quarry = MakeObject<MRVAC_RESOURCE>("resource", id.c_str(), -1);
        EXPECT_EQ(quarry.GetResourceIncome(), 10) << c.resource;
        EXPECT_EQ(quarry.size, 40);
        quarry.SetOwner(c.owner);
        MRV_PLAYSIDE* side = scene().FindPlaySide(c.owner);
        ASSERT_NE(side, nullptr);
        // The cases share the same sides. With the counters at zero, their values afterwards are
        // exactly what this one source paid.
        for (int32_t& counter : side->turnCounters)
            counter = 0;
        scene().CollectMapObjectIncome(&quarry);
        EXPECT_EQ(side->turnCounters[gold], c.gold) << c.resource << " " << c.owner;
        EXPECT_EQ(side->turnCounters[stone], c.stone) << c.resource << " " << c.owner;
        scene().DeleteMapObject(quarry.ownId);
    }
}

TEST_F(MapObjectKindsTest, ResourceSourceDescriptionHeaderAndState)
{
    AddProfile("id mine\naction_class resource\n{\nperturn, 7\nbogus 1\nrespawn 2\n}\n");
    // Init reads the description inside MakeObject, so the capture must exist before the object
    // does.
    LogCapture log;
    MRVAC_RESOURCE& mine = MakeObject<MRVAC_RESOURCE>("resource", "mine", 4);
    // An unknown word is logged and passed over without ending the block, since the respawn line
    // after it still takes effect. The comma after perturn is accepted just like the equals sign
    // in the test above.
    EXPECT_TRUE(log.Contains("unrecognized token 'bogus'"));
    EXPECT_EQ(mine.perTurn, 7);
    EXPECT_EQ(mine.respawnTurns, 2) << "the common keywords are read too";
    // The owner is compared without regard to case, so "Elves" matches "ELVES". Another side and a
    // null name both give state 0.
    mine.SetOwner("Elves");
    EXPECT_EQ(mine.GetUseState("ELVES"), 1);
    EXPECT_EQ(mine.GetUseState("empire"), 0);
    EXPECT_EQ(mine.GetUseState(nullptr), 0);
    EXPECT_FALSE(mine.IsVisitable());

    mine.size = 12;
    mine.lastUseTurn = 3;
    std::string header;
    EXPECT_TRUE(mine.WriteHeader(header));
    // In this piece 3 is the turn of the last use and 2 the respawn; after the semicolon come 7
    // per turn and the size 12. ReadHeader depends on this order.
    EXPECT_NE(header.find(" 3,-1,2,0;7,12;"), std::string::npos) << header;
    MRVAC_RESOURCE& copy = MakeObject<MRVAC_RESOURCE>("resource", "mine", 5);
    // The copy already read 7 per turn from the same profile, so the fields are zeroed to make
    // sure the values checked below come from the header.
    copy.perTurn = 0;
    copy.size = 0;
    // The header begins with quoted text that ReadHeader does not expect. Skipping the two
    // characters of the closing quote and blank leaves the numbers at the front.
    const std::string numbers = header.substr(header.find("\" ") + 2);
    ZP_PARSER parser;
    parser.SetText(numbers.c_str(), -1);
    EXPECT_TRUE(copy.ReadHeader(parser));
    EXPECT_EQ(copy.lastUseTurn, 3);
    EXPECT_EQ(copy.perTurn, 7);
    EXPECT_EQ(copy.size, 12);
}

// --- Guardian nodes ---

TEST(GuardianRod, ProfileBySide)
{
    // The side name is matched in any case. The rod of the legions is named after demons, while
    // the elves and the empire give their own names to theirs.
    EXPECT_STREQ(GuardianRodProfile("legions").GetText(), "demons_rod-1");
    EXPECT_STREQ(GuardianRodProfile("LEGIONS").GetText(), "demons_rod-1");
    EXPECT_STREQ(GuardianRodProfile("elves").GetText(), "elves_rod-1");
    EXPECT_STREQ(GuardianRodProfile("empire").GetText(), "empire_rod-1");
}

TEST_F(MapObjectKindsTest, GuardianNodeIsCapturedAndGuardedByARod)
{
    AddProfile("id node\naction_class GuardianNode\nrespawn 1\n");
    // The cell's angle counts in sixths of a circle, and the rod is turned to match: 2 times 60
    // degrees is 120 degrees, or 2.094395 radians, the facing checked below.
    map->cells[44].objectAngle = 2;
    map->cells[64].objectAngle = 2;
    world.AddDesc("elves_rod-1");
    world.AddDesc("demons_rod-1");
    const struct
    {
        const char* side;
        const char* rod;
        int32_t hex;
    } cases[] = {{"legions", "demons_rod-1", 44}, {"elves", "elves_rod-1", 64}};
    for (const auto& c : cases)
    {
        trace.ClearRecords();
        MRVAC_GUARDIANNODE& node = MakeObject<MRVAC_GUARDIANNODE>("GuardianNode", "node", c.hex);
        node.SetOwner("empire");
        // The unit stands one hex further on, which leaves the node's own hex free for the rod. A
        // unit on that hex would block the capture.
        MRVUNIT& unit = Place(c.side, c.side, c.hex + 1);
        EXPECT_TRUE(node.Use(&unit)) << c.side;
        EXPECT_STREQ(node.owner.GetText(), c.side);
        const std::vector<std::string> summons = Requests("SummonUnit");
        ASSERT_EQ(summons.size(), 1u) << c.side;
        // The request lists the rod's profile, the new owner and the hex. The rod belongs to the
        // capturing side, not to the empire that held the node.
        EXPECT_EQ(summons[0], std::string(c.rod) + " " + c.side + " " + std::to_string(c.hex));
        EXPECT_EQ(Requests("SummonFacing"), std::vector<std::string>{"2.094395"});
        // The rod now stands on the entrance.
        MRVUNIT* rod = scene().GetUnitAtHex(c.hex);
        ASSERT_NE(rod, nullptr);
        EXPECT_STREQ(rod->profileName.GetText(), c.rod);
        scene().DeleteMapObject(node.ownId);
    }
}

// The rod is no summon: it is made on the entrance even where the node's
// own object holds the cell, so that the node is guarded and no side's
// planner comes back to it every frame.
TEST_F(MapObjectKindsTest, GuardianNodeRodIsMadeOnACellTheNodeHoldsAndIsNoSummon)
{
    AddProfile("id node\naction_class GuardianNode\nrespawn 1\n");
    world.AddDesc("elves_rod-1");
    MRVAC_GUARDIANNODE& node = MakeObject<MRVAC_GUARDIANNODE>("GuardianNode", "node", 64);
    HexGraph* graph = scene().GetGraph();
    ASSERT_NE(graph, nullptr);
    // The flag is set by hand to stand for a node whose object occupies its cell. The assertion
    // after it makes sure the hex really counts as taken, as the test would otherwise repeat the
    // plain case.
    graph->AddCellFlags(64, HEXNODE_OCCUPIED);
    ASSERT_FALSE(scene().IsHexFree(64));
    MRVUNIT& unit = Place("elves", "elves", 65);
    EXPECT_TRUE(node.Use(&unit));
    MRVUNIT* rod = scene().GetUnitAtHex(64);
    ASSERT_NE(rod, nullptr);
    EXPECT_STREQ(rod->profileName.GetText(), "elves_rod-1");
    EXPECT_STREQ(rod->side.GetText(), "elves");
    // Both summon flags must be off, although the rod is made through a request named SummonUnit.
    EXPECT_FALSE(rod->summon);
    EXPECT_FALSE(rod->worldMapSummon);
    scene().DeleteMapObject(node.ownId);
}

TEST_F(MapObjectKindsTest, GuardianNodeWithOccupiedEntranceRecordsTheTurnOnly)
{
    AddProfile("id node\naction_class GuardianNode\nrespawn 1\n");
    MRVAC_GUARDIANNODE& node = MakeObject<MRVAC_GUARDIANNODE>("GuardianNode", "node", 50);
    node.SetOwner("empire");
    // The sentry on the node's own hex blocks the capture: no rod is made and the owner stays, but
    // Use still returns true and turn 6 is recorded.
    Place("sentry", "empire", 50);
    MRVUNIT& unit = Place("raider", "legions", 51);
    world.core.turnNumber = 6;
    EXPECT_TRUE(node.Use(&unit));
    EXPECT_EQ(node.lastUseTurn, 6);
    EXPECT_STREQ(node.owner.GetText(), "empire");
    EXPECT_TRUE(Requests("SummonUnit").empty());

    // A summoned unit makes no rod.
    MRVUNIT& summoned = Place("imp", "legions", 52);
    // A summoned unit is refused outright. Use returns false and the last use stays at 6 although
    // the turn is now 9.
    summoned.summon = true;
    world.core.turnNumber = 9;
    EXPECT_FALSE(node.Use(&summoned));
    EXPECT_EQ(node.lastUseTurn, 6);
    // The records were not cleared in this test, so the single entry also shows that the raider's
    // blocked attempt displayed no popup.
    EXPECT_EQ(Requests("ShowBattleMessage"),
              std::vector<std::string>{"Linotype_32_border FF0000FF No rod"});
}

// --- Shops ---

TEST(ShopType, NamesBothWays)
{
    // Names match in any case, and town, capital and the side shops share type 1. The key for type
    // 5 is spelled shop_traning; shop_training is an unknown name and gives 0, as a null name
    // does.
    const struct
    {
        const char* name;
        int32_t type;
    } cases[] = {
        {"shop_town", 1},      {"TOWN_SHOP", 1},       {"capital_shop", 1}, {"shop_demons", 1},
        {"shop_elves", 1},     {"Shop_Empire", 1},     {"shop_alchemist", 2}, {"shop_weapon", 3},
        {"shop_spell", 4},     {"shop_traning", 5},    {"shop_mercenary", 6}, {"shop_item", 7},
        {"shop_training", 0},  {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int32_t(GetShopType(c.name)), c.type) << c.name;
    EXPECT_EQ(int32_t(GetShopType(nullptr)), 0);
    // The way back is not one to one: a shop read as capital_shop is written as shop_town. Type
    // none gives an empty string rather than null, so the result can be compared directly.
    EXPECT_STREQ(GetShopTypeName(MRV_SHOP_TOWN), "shop_town");
    EXPECT_STREQ(GetShopTypeName(MRV_SHOP_ITEM), "shop_item");
    EXPECT_STREQ(GetShopTypeName(MRV_SHOP_NONE), "");
}

TEST_F(MapObjectKindsTest, ShopStockRules)
{
    // One call on the shop, AddStock or TakeStock. A count of -1 means unlimited when adding and
    // everything when taking.
    struct Step
    {
        bool add;
        const char* name;
        int32_t count;
    };
    // Adding finds a record in any case and keeps its first spelling, so "Axe" 2 plus "AXE" 3
    // gives "Axe:5", while taking "AXE" leaves "axe:2" alone. Sums stop at INT_MAX instead of
    // wrapping to a negative count, which could be mistaken for unlimited stock.
    const struct
    {
        const char* what;
        std::vector<Step> steps;
        std::string stock;
    } cases[] = {
        {"adding to an unlimited record keeps it unlimited", {{true, "axe", -1}, {true, "axe", 3}}, "axe:-1"},
        {"adding -1 to a counted record makes it unlimited", {{true, "axe", 2}, {true, "axe", -1}}, "axe:-1"},
        {"names are one in any case", {{true, "Axe", 2}, {true, "AXE", 3}}, "Axe:5"},
        {"selling from unlimited keeps it", {{true, "axe", -1}, {false, "axe", 5}}, "axe:-1"},
        {"selling the last removes the record", {{true, "axe", 1}, {true, "bow", 2}, {false, "axe", 1}}, "bow:2"},
        {"selling more than there is removes it", {{true, "axe", 2}, {false, "axe", 9}}, ""},
        {"taking compares names exactly", {{true, "axe", 2}, {false, "AXE", 1}}, "axe:2"},
        {"a count past the largest stays at it", {{true, "axe", INT_MAX - 1}, {true, "axe", 5}},
         "axe:" + std::to_string(INT_MAX)},
        {"a negative count other than -1 adds nothing", {{true, "axe", 4}, {true, "axe", -3}, {true, "bow", -7}},
         "axe:4"},
        {"a negative count other than -1 takes nothing", {{true, "axe", 4}, {false, "axe", -3}}, "axe:4"},
        {"taking -1 takes everything", {{true, "axe", 4}, {false, "axe", -1}}, ""},
    };
    for (const auto& c : cases)
    {
        MRVAC_SHOP shop;
        for (const Step& step : c.steps)
        {
            if (step.add)
                shop.AddStock(step.name, step.count);
            else
                shop.TakeStock(step.name, step.count);
        }
        // The stock is flattened to "name:count" in its own order, so a leftover empty record or a
        // wrong order fails as well as a wrong count.
        std::string stock;
        for (const MRVSHOPSTOCK& record : shop.stock)
            stock += (stock.empty() ? "" : " ") + std::string(record.name.GetText()) + ":" +
                     std::to_string(record.count);
        EXPECT_EQ(stock, c.stock) << c.what;
    }
}

TEST_F(MapObjectKindsTest, ShopResolvesRandomItemsAndListsItselfAsChanged)
{
    world.AddItem("random_axe", 3).proxy = true;
    world.AddItem("axe", 3);
    MRVAC_SHOP& shop = MakeObject<MRVAC_SHOP>("shop", "shop", 7);
    shop.AddStock("axe", 1);
    EXPECT_TRUE(Requests("AddChangedShop").empty()) << "a plain item changes nothing";
    shop.AddStock("random_axe", 2);
    ASSERT_EQ(shop.stock.GetCount(), 1u);
    // The resolved name joins the existing record: 1 axe plus 2 gives 3. The shop is listed as
    // changed once, for the add that needed resolving.
    EXPECT_STREQ(shop.stock[0].name.GetText(), "axe");
    EXPECT_EQ(shop.stock[0].count, 3);
    EXPECT_EQ(Requests("AddChangedShop"), std::vector<std::string>{std::to_string(shop.ownId.serial)});
}

TEST_F(MapObjectKindsTest, ShopDescriptionTypeAndCellItems)
{
    for (const char* item : {"potion", "sword", "bow"})
        world.AddItem(item, 1);
    TempDir folder;
    // The text holds no shop type; it comes from the file name, capital_shop here and shop_weapon
    // below, whatever the extension. The comma between name and count is read over, and the
    // unknown word does not stop the load.
    const std::string file = folder.Write("capital_shop.txt", "item \"potion\", 3\nitem sword, -1\nbogus 4\n");
    MRVAC_SHOP shop;
    ASSERT_TRUE(GMMRVActionClass::LoadDescFile(shop, file.c_str()));
    EXPECT_EQ(shop.shopType, MRV_SHOP_TOWN);
    ASSERT_EQ(shop.stock.GetCount(), 2u);
    EXPECT_STREQ(shop.stock[0].name.GetText(), "potion");
    EXPECT_EQ(shop.stock[0].count, 3);
    EXPECT_EQ(shop.stock[1].count, -1);
    // While this mark is set, the stock is the description's own, and the first AddItems call
    // throws it away before adding.
    EXPECT_TRUE(shop.fresh);
    std::string block;
    shop.WriteData(block, false, false);
    EXPECT_EQ(block, " { shop_type \"shop_town\"; shop_items_num 2;shop_item \"potion\" 3 ;shop_item \"sword\" -1 ; };\n");

    // The cell's items replace the description's; later ones add to them.
    EXPECT_TRUE(shop.AddItems("axe", 2));
    EXPECT_TRUE(shop.AddItems("axe", 1));
    ASSERT_EQ(shop.stock.GetCount(), 1u);
    EXPECT_EQ(shop.stock[0].count, 3);
    EXPECT_TRUE(shop.RemoveItem("axe"));
    EXPECT_EQ(shop.stock[0].count, 2);

    const std::string weapons = folder.Write("shop_weapon.shop", "item bow, 1\n");
    MRVAC_SHOP weaponShop;
    ASSERT_TRUE(GMMRVActionClass::LoadDescFile(weaponShop, weapons.c_str()));
    EXPECT_EQ(weaponShop.shopType, MRV_SHOP_WEAPON);
}

TEST_F(MapObjectKindsTest, ShopUseOpensTheShopScreen)
{
    MRVAC_SHOP& shop = MakeObject<MRVAC_SHOP>("shop", "shop", 7);
    shop.shopType = MRV_SHOP_WEAPON;
    MRVUNIT& unit = Place("buyer", "empire", 7);
    EXPECT_TRUE(shop.Use(&unit));
    const std::vector<std::string> targets = Requests("SetInterfaceTarget");
    ASSERT_EQ(targets.size(), 1u);
    // The request holds the screen, the shop's serial, the type as a number, where 3 is the weapon
    // shop, and the buyer's name.
    EXPECT_EQ(targets[0], "Shop2Interface " + std::to_string(shop.ownId.serial) + " 3 buyer");
    // The shop, its type and the buyer reach the screen before it shows.
    EXPECT_EQ(ScreenCalls(), (std::vector<std::string>{"msg Shop2Interface nln 0 3 0", "show Shop2Interface"}));
}

TEST_F(MapObjectKindsTest, TheTypedMapObjectCallsDoWhatTheirNamedRequestsDo)
{
    MRVAC_SHOP& shop = MakeObject<MRVAC_SHOP>("shop", "shop", 7);
    MRVUNIT& buyer = Place("buyer", "empire", 7);
    const std::string achievements = "achievement buildings { type range }";
    // The achievement has to be defined before progress is counted, since the maximum is read back
    // from it at the end.
    world.core.Kept().Achievements().ReadText(achievements.c_str(), int32_t(achievements.size()), "a.achievement");
    const std::string serial = std::to_string(shop.ownId.serial);
    const struct
    {
        // request is the expected record without the serial, which is known only at run time. A
        // buyer of null is recorded as "-", and the general call leaves out type and buyer
        // altogether.
        const char* request;
        std::function<void()> typed;
        std::vector<std::string> screens;
    } cases[] = {
        {"Shop2Interface 3 buyer", [&] { world.core.SetShopTarget(shop.ownId, 3, &buyer); },
         {"msg Shop2Interface nln 0 3 0"}},
        {"Shop2Interface 1 -", [&] { world.core.SetShopTarget(shop.ownId, 1, nullptr); },
         {"msg Shop2Interface nln 0 1 0"}},
        {"Shop2Interface", [&] { world.core.SetInterfaceTarget("Shop2Interface", shop.ownId); },
         {"msg Shop2Interface nln 0 0 0"}},
        {"TownHireUnitInterface", [&] { world.core.SetInterfaceTarget("TownHireUnitInterface", shop.ownId); },
         {"msg TownHireUnitInterface n 0"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        // The request names the object by its serial after the screen.
        std::string args = c.request;
        const size_t blank = args.find(' ');
        // The serial goes in at the first blank, or at the end if there is none. With serial 8,
        // "Shop2Interface 3 buyer" becomes "Shop2Interface 8 3 buyer".
        args.insert(blank == std::string::npos ? args.size() : blank, " " + serial);
        trace.ClearRecords();
        trace.ClearInterfaceCalls();
        c.typed();
        EXPECT_EQ(Requests("SetInterfaceTarget"), std::vector<std::string>{args});
        EXPECT_EQ(ScreenCalls(), c.screens);
    }

    // Progress: the typed call counts "TYPE COUNT".
    trace.ClearRecords();
    world.core.CountAchievement(ACHIEVEMENT_BUILDINGS, 3);
    EXPECT_EQ(world.core.Kept().Achievements().GetMaximum(ACHIEVEMENT_BUILDINGS), 3u);
    // 7 is the number of ACHIEVEMENT_BUILDINGS and 3 the count, so changing the order of that enum
    // changes what is recorded.
    EXPECT_EQ(Requests("AddAchievementProgress"), (std::vector<std::string>{"7 3"}));
}

TEST(ShopSave, BlockRoundTripAndBounds)
{
    UnitWorld world;
    MRVAC_SHOP shop;
    shop.shopType = MRV_SHOP_ALCHEMIST;
    shop.networkId = 12;
    shop.AddStock("elixir", 4);
    shop.AddStock("my potion", -1);
    // The braces around the block play the part of the saved game's framing, and the header of a
    // following object is added to show where reading stops.
    std::string block = "{";
    shop.WriteData(block, false, true);
    block += "}; action_class_data 2 5 \"next\"{ }";

    // Reads one block into the shop, then gathers the tokens SaveIn left behind, joined by blanks.
    // This shows how far the reader went, which the shop's own fields cannot tell.
    const auto read = [](MRVAC_SHOP& into, const std::string& text, std::string& rest) {
        ZP_PARSER parser;
        RegisterActionClassSaveKeywords(parser);
        parser.SetText(text.c_str(), -1);
        parser.SetLineMode(true);
        into.SaveIn(parser);
        rest.clear();
        for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA;
             token = parser.GetToken())
            rest += std::string(parser.GetTokenText()) + " ";
    };
    MRVAC_SHOP again;
    // Loading must replace the stock: with "old" kept, the count below would be 3 instead of 2.
    again.AddStock("old", 1);
    std::string rest;
    read(again, block, rest);
    EXPECT_EQ(again.shopType, MRV_SHOP_ALCHEMIST);
    EXPECT_EQ(again.networkId, 12);
    ASSERT_EQ(again.stock.GetCount(), 2u);
    EXPECT_STREQ(again.stock[1].name.GetText(), "my potion");
    EXPECT_EQ(again.stock[1].count, -1);
    // SaveIn stops right after the inner closing brace, so the semicolon that WriteData puts
    // behind it is still there, followed by the framing's brace.
    EXPECT_EQ(rest.substr(0, 4), "; } ") << "the framing's brace is left to the saved-game reader: " << rest;

    // Records the text does not hold whole are not made up, and the
    // framing's brace is never eaten by a count.
    LogCapture log;
    MRVAC_SHOP cut;
    // The text promises 9 records but holds one whole one. Record "b" has no count and is dropped
    // with a log line, and the reader goes by the closing brace rather than by the 9.
    read(cut, "{ { shop_items_num 9; shop_item \"a\" 2 ; shop_item \"b\" } } next", rest);
    ASSERT_EQ(cut.stock.GetCount(), 1u);
    EXPECT_EQ(rest, "} next ");
    EXPECT_TRUE(log.Contains("without a count"));
    // The same shop is read into again, here and in the two reads below, so the count of 1 is
    // still record "a" from the first text and nothing was added to it.
    read(cut, "{ { shop_item } } next", rest);
    EXPECT_EQ(cut.stock.GetCount(), 1u);
    read(cut, "{ { shop_item \"c\" -5 ; } }", rest);
    EXPECT_EQ(cut.stock.GetCount(), 1u) << "a negative count other than -1 is no record";
    read(cut, "shop_item \"d\" 1", rest);
    EXPECT_EQ(cut.stock.GetCount(), 1u) << "nothing is read without the framing's brace";
}

// --- Mercenary camps and upgrade points ---

const char* g_mission = "";
// A plain function, because the query is installed as a function pointer. Cases change its answer
// through g_mission.
const char* TestMissionFile() { return g_mission; }

TEST_F(MapObjectKindsTest, MercenaryCampOffersTheSectionOfTheCurrentMap)
{
    for (const char* unit : {"loner", "archer", "knight", "wolf", "ghost", "x", "a", "b"})
        world.AddDesc(unit);
    MapObjectCore::SetMissionFileQuery(&TestMissionFile);
    // One offer stands before the first section, and vale has two sections with Hills between
    // them. A mission named vale gets both of its sections but not the loner; a mission that
    // matches no section gets every offer. Folder, extension and case are ignored, so
    // "other/VALE.txt" matches too.
    const char* description = "unit loner;\nmap \"vale\"\nunit archer;\nunit knight;\n"
                              "map \"Hills\"\nunit wolf;\nmap \"vale\"\nunit ghost;\n";
    const struct
    {
        const char* mission;
        const char* offers;
    } cases[] = {
        {"Resources\\Maps\\vale.scene", "archer knight ghost"},
        {"other/VALE.txt", "archer knight ghost"},
        {"hills", "wolf"},
        {"Resources\\Maps\\third.scene", "loner archer knight wolf ghost"},
        {"", "loner archer knight wolf ghost"},
    };
    for (const auto& c : cases)
    {
        g_mission = c.mission;
        // The camp is built after the mission is set, because the section is chosen while the
        // description is read. Changing the mission later would not change these offers.
        MRVAC_MERCENARY camp;
        EXPECT_TRUE(GMMRVActionClass::LoadDescText(camp, description, "camp"));
        std::string offers;
        for (const MercenaryOffer* offer : camp.offers)
        {
            offers += (offers.empty() ? "" : " ") + std::string(offer->name.GetText());
            EXPECT_FALSE(offer->unit);
            EXPECT_FALSE(offer->id.IsNull()) << "a description offer has an id of its own";
        }
        EXPECT_EQ(offers, c.offers) << c.mission;
    }
    g_mission = "vale";
    MRVAC_MERCENARY empty;
    EXPECT_TRUE(GMMRVActionClass::LoadDescText(empty, "map \"\"\nunit x;\n", "camp"));
    ASSERT_EQ(empty.offers.GetCount(), 1u) << "an empty section name matches no named map";
    MRVAC_MERCENARY twice;
    // In the table above another map's section separates the two for vale, and both count. Here
    // they touch, and unit b is left out.
    EXPECT_TRUE(GMMRVActionClass::LoadDescText(twice, "map vale\nunit a;\nmap vale\nunit b;\n", "camp"));
    ASSERT_EQ(twice.offers.GetCount(), 1u) << "of two adjacent sections of the map only the first is taken";
    EXPECT_STREQ(twice.offers[0]->name.GetText(), "a");
    EXPECT_TRUE(MercenaryMapMatches("", ""));
    EXPECT_FALSE(MercenaryMapMatches("", "vale"));
}

TEST_F(MapObjectKindsTest, MercenaryUseOpensTheHiringScreen)
{
    MRVAC_MERCENARY& camp = MakeObject<MRVAC_MERCENARY>("mercenary", "camp", 11);
    // The camp needs no unit to open its screen, unlike the upgrade point below, which refuses
    // null.
    EXPECT_TRUE(camp.Use(nullptr));
    EXPECT_EQ(Requests("CloseAllInterfaces").size(), 1u);
    EXPECT_EQ(Requests("SetInterfaceTarget"),
              std::vector<std::string>{"TownHireUnitInterface " + std::to_string(camp.ownId.serial)});
    // The camp names itself to the screen, then what and where to hire.
    EXPECT_EQ(ScreenCalls(), (std::vector<std::string>{"msg TownHireUnitInterface n 0",
                                                       "msg TownHireUnitInterface ubb 1 1 0",
                                                       "show TownHireUnitInterface"}));
    std::string block;
    camp.WriteData(block, false, false);
    EXPECT_EQ(block.find("unit"), std::string::npos) << "the offers are not saved";
}

TEST_F(MapObjectKindsTest, UpgradePointSendsItsFactor)
{
    // The factor stays at 1 when the text does not set it, unknown words are ignored, and of
    // repeated lines the last one wins, which gives 1.75 in the final case.
    const struct
    {
        const char* description;
        float factor;
    } cases[] = {
        {"", 1.0f},
        {"bogus 3\n", 1.0f},
        {"unit_upgrade_kofficient 0.5\n", 0.5f},
        {"unit_upgrade_kofficient 0.5\nunit_upgrade_kofficient 1.75\n", 1.75f},
    };
    for (const auto& c : cases)
    {
        MRVAC_UNITUPGRADE point;
        GMMRVActionClass::LoadDescText(point, c.description, "altar");
        EXPECT_FLOAT_EQ(point.factor, c.factor) << c.description;
    }
    MRVAC_UNITUPGRADE& altar = MakeObject<MRVAC_UNITUPGRADE>("unitupgrade", "altar", 14);
    // The text is loaded after MakeObject has run Init, so 1.5 is the factor in force when the
    // point is used.
    GMMRVActionClass::LoadDescText(altar, "unit_upgrade_kofficient 1.5", "altar");
    EXPECT_FALSE(altar.Use(nullptr));
    EXPECT_TRUE(ScreenCalls().empty()) << "no unit, no screen";
    MRVUNIT& unit = Place("pilgrim", "empire", 14);
    EXPECT_TRUE(altar.Use(&unit));
    // The screen is shown first and then receives the factor, the reverse of the shop, whose
    // message goes out before its screen shows. The list fixes that order.
    EXPECT_EQ(ScreenCalls(), (std::vector<std::string>{"show UnitUpgrade", "msg UnitUpgrade f 1.500000"}));
}

} // namespace
