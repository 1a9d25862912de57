// Unit scenes: the level-of-detail choice, body sets, fades, the opacity of
// dead units and character scenes whose files are missing.

#include "unit_test_support.h"
#include "kit/core_trace.h"

#include "game/core/view/zp_go_kvcharbar.h"
#include "game/units/gmMRVBodyParts.h"
#include "game/units/gmMRVUnitSettings.h"
#include "geometry/zp_geometry.h"
#include "support/log_capture.h"
#include "scene/zp_scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

CDynamicArray<MRVUNITSCENE> LodList(std::initializer_list<int32_t> distances)
{
    CDynamicArray<MRVUNITSCENE> list;
    for (int32_t d : distances)
        list.Add(MRVUNITSCENE{CString("lod.scene"), d});
    return list;
}

TEST(UnitScene, LevelOfDetailChoice)
{
    const CDynamicArray<MRVUNITSCENE> three = LodList({20, 50, 1000});
    struct Case
    {
        float distance;
        bool hidden;
        MRVMODELPLAY play;
        int32_t level;
    };
    const Case cases[] = {
        // 30 away: the second entry is the first whose distance reaches it.
        {30.0f, false, MRVMODELPLAY::Stopped, 1},
        {30.0f, false, MRVMODELPLAY::Idle, 0},
        {30.0f, false, MRVMODELPLAY::Other, 0},
        {30.0f, false, MRVMODELPLAY::NoModel, 0},
        {30.0f, true, MRVMODELPLAY::Stopped, 0},
        // An entry's own distance still belongs to it.
        {20.0f, false, MRVMODELPLAY::Stopped, 0},
        {50.0f, false, MRVMODELPLAY::Stopped, 1},
        {50.5f, false, MRVMODELPLAY::Stopped, 2},
        {600.0f, false, MRVMODELPLAY::Idle, 1},
        // Beyond the last entry: the entry count, one finer while idle.
        {2000.0f, false, MRVMODELPLAY::Stopped, 3},
        {2000.0f, false, MRVMODELPLAY::Idle, 2},
        {0.0f, false, MRVMODELPLAY::Idle, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseLevelOfDetail(three, c.distance, c.hidden, c.play), c.level)
            << "distance " << c.distance << " hidden " << c.hidden << " play " << int(c.play);
    EXPECT_EQ(ChooseLevelOfDetail(LodList({}), 5.0f, false, MRVMODELPLAY::Stopped), 0);
}

TEST(UnitScene, BodySetLocksAndVariants)
{
    MRVUNITDESC desc;
    const int32_t head = FindBodyPart("head"), body = FindBodyPart("body"), weapon = FindBodyPart("weapon");
    ASSERT_GE(head, 0);
    for (int32_t level = 0; level < 3; ++level)
        for (int32_t part = 0; part < MRV_BODY_PART_COUNT; ++part)
            desc.sets[level][part] = CString((std::string("d") + std::to_string(level) + "_" + GetBodyPartName(part)).c_str());
    struct Case
    {
        const char* name;
        std::vector<std::pair<uint32_t, std::vector<MRVITEMREPLACEMENT>>> worn; // slot, replacements
        int32_t part;
        const char* scene;
    };
    const Case cases[] = {
        {"nothing worn keeps level 0", {}, head, "d0_head"},
        {"a variant raises the level", {{0, {{head, 2, CString()}}}}, head, "d2_head"},
        {"a lower variant after a higher one is ignored", {{0, {{head, 2, CString()}}}, {1, {{head, 1, CString()}}}},
         head, "d2_head"},
        {"a higher variant after a lower one wins", {{0, {{head, 1, CString()}}}, {1, {{head, 2, CString()}}}}, head,
         "d2_head"},
        {"an own scene locks the part", {{0, {{head, -1, CString("crown.scene")}}}, {4, {{head, 2, CString()}}}},
         head, "crown.scene"},
        {"an own scene overrides a variant", {{0, {{head, 2, CString()}}}, {4, {{head, -1, CString("crown.scene")}}}},
         head, "crown.scene"},
        {"a later own scene overrides an earlier one",
         {{0, {{weapon, -1, CString("a.scene")}}}, {8, {{weapon, -1, CString("b.scene")}}}}, weapon, "b.scene"},
        {"other parts stay", {{0, {{head, -1, CString("crown.scene")}}}}, body, "d0_body"},
        {"a part index outside the seven is skipped", {{0, {{7, 2, CString("x.scene")}}}}, body, "d0_body"},
        {"variant 0 never replaces", {{0, {{head, 0, CString()}}}}, head, "d0_head"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::unique_ptr<MRVITEM>> items;
        const MRVITEM* worn[MRV_EQUIP_SLOT_COUNT] = {};
        for (const auto& [slot, replacements] : c.worn)
        {
            items.push_back(std::make_unique<MRVITEM>());
            for (const MRVITEMREPLACEMENT& r : replacements)
                items.back()->replacements.Add(r);
            worn[slot] = items.back().get();
        }
        CString parts[MRV_BODY_PART_COUNT];
        ComposeBodySet(desc, worn, parts);
        EXPECT_STREQ(parts[c.part].GetText(), c.scene) << c.name;
    }
}

TEST(UnitScene, BodySetOfAUnitReadsItsWornItems)
{
    UnitWorld world;
    MRVUNITDESC& desc = world.AddDesc("knight");
    const int32_t head = FindBodyPart("head");
    desc.sets[0][head] = "plain_head.scene";
    desc.sets[1][head] = "better_head.scene";
    MRVITEM& helm = world.AddItem("helm", MRV_ITEM_HEAD);
    helm.replacements.Add(MRVITEMREPLACEMENT{head, 1, CString()});
    MRVUNIT& unit = world.Make("knight", "k");
    CString parts[MRV_BODY_PART_COUNT];
    ASSERT_TRUE(unit.BuildBodySet(parts));
    EXPECT_STREQ(parts[head].GetText(), "plain_head.scene");
    ASSERT_TRUE(unit.AddItem("helm", 1, nullptr));
    ASSERT_TRUE(unit.EquipItem("helm", false, nullptr));
    ASSERT_TRUE(unit.BuildBodySet(parts));
    EXPECT_STREQ(parts[head].GetText(), "better_head.scene");
    EXPECT_STREQ(unit.bodyParts[head].GetText(), "better_head.scene");
    MRVUNIT bare;
    EXPECT_FALSE(bare.BuildBodySet(parts)) << "no description, no body set";
}

// One fade request or step on a unit: 'o' fade out, 'i' fade in, 's' step.
struct FadeOp
{
    char op;
    float value;
    bool hide = false;
};

TEST(UnitScene, FadeRules)
{
    struct Case
    {
        const char* name;
        int32_t startMode;
        bool sceneLoaded;
        float startTransparency;
        std::vector<FadeOp> ops;
        int32_t mode;
        float duration;
        float transparency;
        bool removed;
    };
    const Case cases[] = {
        {"a unit that never faded fades out at once", 0, true, 0.0f, {{'o', 2.0f}}, 2, 0.0f, 0.0f, false},
        {"and is gone on the next step", 0, true, 0.0f, {{'o', 2.0f}, {'s', 0.01f}}, 0, 0.0f, 1.0f, false},
        {"with the hide request it counts as removed", 0, true, 0.0f, {{'o', 2.0f, true}, {'s', 0.01f}}, 0, 0.0f,
         1.0f, true},
        {"a fade-out of a visible unit takes its time", 1, true, 0.0f, {{'o', 2.0f}, {'s', 0.5f}}, 2, 2.0f, 0.25f,
         false},
        {"fading out again keeps the shorter time", 1, true, 0.0f, {{'o', 2.0f}, {'o', 1.0f}}, 2, 1.0f, 0.0f, false},
        {"a longer second request does not stretch it", 1, true, 0.0f, {{'o', 1.0f}, {'o', 4.0f}}, 2, 1.0f, 0.0f,
         false},
        {"a fade-out never makes a unit less transparent", 1, true, 0.6f, {{'o', 2.0f}, {'s', 0.5f}}, 2, 2.0f, 0.6f,
         false},
        {"a fade-in from nothing", 0, false, 1.0f, {{'i', 2.0f}, {'s', 0.5f}}, 3, 2.0f, 0.75f, false},
        {"a fade-in ends visible", 0, false, 1.0f, {{'i', 1.0f}, {'s', 0.6f}, {'s', 0.6f}}, 1, 1.0f, 0.0f, false},
        {"fading in again keeps the shorter time", 0, false, 1.0f, {{'i', 4.0f}, {'i', 2.0f}}, 3, 2.0f, 1.0f, false},
        {"a visible loaded unit fading in just turns opaque", 1, true, 0.4f, {{'i', 3.0f}}, 1, 0.0f, 0.0f, false},
        {"a fade-out interrupted by a fade-in", 2, true, 0.5f, {{'i', 2.0f}, {'s', 1.0f}}, 3, 2.0f, 0.5f, false},
        {"a step without a fade changes nothing", 1, true, 0.3f, {{'s', 1.0f}}, 1, 0.0f, 0.3f, false},
    };
    for (const Case& c : cases)
    {
        UnitWorld world;
        world.AddDesc("p");
        MRVUNIT& unit = world.Make("p", "u");
        unit.fadeMode = c.startMode;
        unit.sceneReleased = !c.sceneLoaded;
        unit.transparency = c.startTransparency;
        for (const FadeOp& op : c.ops)
        {
            if (op.op == 's')
                unit.UpdateFade(op.value);
            else
                unit.FadeTo(op.op == 'o', 7, op.value, op.hide);
        }
        EXPECT_EQ(unit.fadeMode, c.mode) << c.name;
        if (c.mode == 2 || c.mode == 3)
        {
            EXPECT_FLOAT_EQ(unit.fadeDuration, c.duration) << c.name;
        }
        EXPECT_NEAR(unit.transparency, c.transparency, 1e-5f) << c.name;
        EXPECT_EQ(unit.removed, c.removed) << c.name;
    }
}

TEST(UnitScene, AFinishedFadeOutWithHideStopsAnOrderedUnit)
{
    UnitWorld world;
    world.AddDesc("p");
    MRVUNIT& unit = world.Make("p", "walker");
    unit.PushState(3 | MRV_STATE_ORDERED, -1);
    world.core.activeUnit = unit.id;
    TraceOf(world.core).ClearRecords();
    unit.FadeTo(true, 1, 0.0f, true);
    unit.UpdateFade(0.1f);
    EXPECT_TRUE(unit.removed);
    EXPECT_FALSE(unit.fadeHide) << "the hide request is used up";
    ASSERT_EQ(TraceOf(world.core).GetScriptEvents().GetCount(), 1u);
    EXPECT_STREQ(TraceOf(world.core).GetScriptEvents()[0].eventName.GetText(), "Unit Stop");
    EXPECT_TRUE(world.core.activeUnit.IsNull()) << "the selection is cleared";
    bool notified = false;
    for (const CoreRecord& r : TraceOf(world.core).GetRecords())
        notified = notified || (r.operation == "OnNotify" && r.args == "UpdateUnitsToMap");
    EXPECT_TRUE(notified);
}

// A headless scene for the units' scene objects.
struct SceneWorld : UnitWorld
{
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
    SceneWorld() { scene.Start(); }
    ~SceneWorld()
    {
        units.clear();
        scene.Shutdown();
    }
};

TEST(UnitScene, DeadUnitsShowWithTheDeadTransparency)
{
    struct Case
    {
        int32_t hp;
        float setting;
        float opacity;
    };
    const Case cases[] = {{10, 0.2f, 1.0f}, {0, 0.2f, 0.2f}, {0, 0.5f, 0.5f}, {-3, 0.2f, 0.2f}};
    for (const Case& c : cases)
    {
        SceneWorld world;
        world.AddDesc("p").unit_scene.Add(MRVUNITSCENE{CString("missing.scene"), 0});
        QuietLog quiet;
        MRVUNIT& unit = world.Make("p", "u");
        ScopedValue<float> setting(UnitRules::DeadUnitTransparency, c.setting);
        ASSERT_TRUE(unit.LoadCharacterScene(ZPUID()));
        unit.hp = c.hp;
        unit.UpdateAliveAlpha();
        ZPIGObject* scene = ZPIGObject::FromUid(unit.visibleScene);
        ASSERT_NE(scene, nullptr);
        EXPECT_FLOAT_EQ(scene->alpha, c.opacity) << "hp " << c.hp << " setting " << c.setting;
    }
}

TEST(UnitScene, MissingCharacterScenesAreLoggedAndTheUnitStaysUsable)
{
    SceneWorld world;
    MRVUNITDESC& desc = world.AddDesc("ghost");
    desc.unit_scene.Add(MRVUNITSCENE{CString("resources\\no_such_character.scene"), 0});
    desc.unit_scene.Add(MRVUNITSCENE{CString(), 40});
    MRVUNIT& unit = world.Make("ghost", "g");
    LogCapture log;
    unit.LoadScene(ZPUID(), false, true);
    EXPECT_TRUE(log.Contains("character [ghost] scene [resources\\no_such_character.scene] load error"))
        << log.Text();
    EXPECT_TRUE(log.Contains("invalid character [ghost] scene name, lod: 1")) << log.Text();
    EXPECT_FALSE(unit.sceneReleased);
    ZPIGObject* visible = ZPIGObject::FromUid(unit.visibleScene);
    ASSERT_NE(visible, nullptr) << "the unit keeps its visible group";
    EXPECT_STREQ(visible->name.GetText(), "g");
    EXPECT_EQ(visible->GetChildCount(), 0) << "the failed level's group is gone";
    ASSERT_EQ(unit.lodScenes.GetCount(), 2u);
    EXPECT_TRUE(ZPIGObject::FromUid(unit.lodScenes[0]) == nullptr);
    EXPECT_FALSE(unit.SwitchLevelOfDetail(0));
    // Still placed, faded and released like any unit.
    unit.position[0] = 4.0f;
    unit.UpdateScenePosition();
    EXPECT_FLOAT_EQ(visible->position.x, 4.0f);
    unit.SetTransparency(0.25f);
    EXPECT_FLOAT_EQ(visible->alpha, 0.75f);
    unit.UnloadScene();
    EXPECT_TRUE(unit.sceneReleased);
    EXPECT_TRUE(ZPIGObject::FromUid(unit.visibleScene) == nullptr);
}

TEST(UnitScene, ARemovedOrDeadUnitGetsNoSceneUnlessForced)
{
    SceneWorld world;
    world.AddDesc("p").unit_scene.Add(MRVUNITSCENE{CString("missing.scene"), 0});
    QuietLog quiet;
    MRVUNIT& dead = world.Make("p", "dead");
    dead.hp = 0;
    dead.LoadScene(ZPUID(), false, false);
    EXPECT_TRUE(dead.sceneReleased);
    dead.LoadScene(ZPUID(), false, true);
    EXPECT_FALSE(dead.sceneReleased) << "forced";
    MRVUNIT& gone = world.Make("p", "gone");
    gone.removed = true;
    gone.LoadScene(ZPUID(), false, true);
    EXPECT_TRUE(gone.sceneReleased);
    EXPECT_TRUE(ZPIGObject::FromUid(gone.visibleScene) == nullptr);
}

// A unit whose scene went without the released flag (a new profile from a
// level-up or a network sync, a plain release) gets a scene again at its
// next load, in the arena too: without it the unit has no skeleton there
// and its attack clip never strikes.
TEST(UnitScene, AUnitWhoseSceneWentGetsItAgainAtItsNextLoad)
{
    const struct
    {
        const char* what;
        void (*take)(MRVUNIT&);
    } cases[] = {
        {"a new profile", [](MRVUNIT& u) { ASSERT_TRUE(u.SetProfile("q", false)); }},
        {"a plain release", [](MRVUNIT& u) { u.ReleaseScene(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SceneWorld world;
        world.AddDesc("p").unit_scene.Add(MRVUNITSCENE{CString("missing.scene"), 0});
        world.AddDesc("q").unit_scene.Add(MRVUNITSCENE{CString("missing.scene"), 0});
        QuietLog quiet;
        MRVUNIT& unit = world.Make("p", "u");
        unit.LoadScene(ZPUID(), false, false);
        ASSERT_TRUE(ZPIGObject::FromUid(unit.visibleScene) != nullptr);
        c.take(unit);
        ASSERT_TRUE(ZPIGObject::FromUid(unit.visibleScene) == nullptr);
        unit.SetArenaMode(1);
        unit.LoadScene(ZPUID(), false, false);
        EXPECT_TRUE(ZPIGObject::FromUid(unit.visibleScene) != nullptr);
        EXPECT_FALSE(unit.sceneReleased);
        // Loaded again: a second load keeps that scene.
        const ZPUID loaded = unit.visibleScene;
        unit.LoadScene(ZPUID(), false, false);
        EXPECT_EQ(unit.visibleScene, loaded);
    }
}

TEST(UnitScene, ForcedTransparencyAndTheSceneGroupForScreens)
{
    SceneWorld world;
    MRVUNITDESC& desc = world.AddDesc("p");
    desc.unit_scene.Add(MRVUNITSCENE{CString("missing.scene"), 0});
    desc.force_transparent = 1;
    QuietLog quiet;
    MRVUNIT& unit = world.Make("p", "u");
    unit.position[0] = 7.0f;
    unit.rotation[1] = 1.0f;
    ZPUID group;
    unit.ShowInSceneGroup(group);
    ZPIGObject* groupObject = ZPIGObject::FromUid(group);
    ASSERT_NE(groupObject, nullptr);
    EXPECT_STREQ(groupObject->name.GetText(), "unit_scene_group");
    EXPECT_TRUE(unit.shownInGui);
    EXPECT_FLOAT_EQ(unit.position[0], 0.0f);
    EXPECT_FLOAT_EQ(unit.rotation[1], 0.0f);
    ZPIGObject* visible = ZPIGObject::FromUid(unit.visibleScene);
    ASSERT_NE(visible, nullptr);
    EXPECT_EQ(visible->parentUid, group) << "the scene hangs in the new group";
    EXPECT_NE(visible->transparencyBits & TRANSPARENCY_FORCED, 0);
}

TEST(UnitScene, TheArenaLoadsTheArenaSceneList)
{
    SceneWorld world;
    MRVUNITDESC& desc = world.AddDesc("p");
    desc.unit_scene.Add(MRVUNITSCENE{CString("world.scene"), 0});
    desc.unit_scene_arena.Add(MRVUNITSCENE{CString("arena.scene"), 0});
    MRVUNIT& unit = world.Make("p", "u");
    LogCapture log;
    unit.LoadScene(ZPUID(), false, true);
    EXPECT_TRUE(log.Contains("scene [world.scene] load error")) << log.Text();
    log.Clear();
    unit.SetArenaMode(1);
    EXPECT_TRUE(log.Contains("scene [arena.scene] load error")) << "a loaded scene is loaded again: " << log.Text();
    EXPECT_FALSE(unit.sceneReleased);
    log.Clear();
    unit.SetArenaMode(1);
    EXPECT_FALSE(log.Contains("load error")) << "the same mode changes nothing";
    // Without an arena list the world-map scene stays.
    MRVUNITDESC& plain = world.AddDesc("plain");
    plain.unit_scene.Add(MRVUNITSCENE{CString("world.scene"), 0});
    MRVUNIT& other = world.Make("plain", "o");
    other.LoadScene(ZPUID(), false, true);
    const ZPUID before = other.visibleScene;
    log.Clear();
    other.SetArenaMode(1);
    EXPECT_FALSE(log.Contains("load error"));
    EXPECT_EQ(other.visibleScene, before);
}

TEST(UnitScene, EquippingWithRebuildReloadsALoadedScene)
{
    SceneWorld world;
    world.AddDesc("p").unit_scene.Add(MRVUNITSCENE{CString("missing.scene"), 0});
    world.AddItem("helm", MRV_ITEM_HEAD);
    QuietLog quiet;
    MRVUNIT& shown = world.Make("p", "shown");
    shown.LoadScene(ZPUID(), false, true);
    const ZPUID before = shown.visibleScene;
    ASSERT_TRUE(shown.AddItem("helm", 1, nullptr));
    ASSERT_TRUE(shown.EquipItem("helm", true, nullptr));
    EXPECT_NE(shown.visibleScene, before) << "a new scene shows the worn item";
    EXPECT_TRUE(ZPIGObject::FromUid(before) == nullptr);
    EXPECT_FALSE(shown.sceneReleased);
    ASSERT_TRUE(shown.UnequipSlot(MRV_SLOT_HEAD, false));
    EXPECT_TRUE(ZPIGObject::FromUid(shown.visibleScene) != nullptr) << "no rebuild asked";
    MRVUNIT& hidden = world.Make("p", "hidden");
    ASSERT_TRUE(hidden.AddItem("helm", 1, nullptr));
    ASSERT_TRUE(hidden.EquipItem("helm", true, nullptr));
    EXPECT_TRUE(hidden.visibleScene.IsNull()) << "a unit showing nothing gets its scene when placed";
}

TEST(UnitScene, AnArenaUnitMakesItsBarUnderItsSceneLinkedToIt)
{
    SceneWorld world;
    MRVUNITDESC& desc = world.AddDesc("p");
    desc.unit_scene_arena.Add(MRVUNITSCENE{CString("arena.scene"), 0});
    MRVUNIT& unit = world.Make("p", "u");
    LogCapture log;
    unit.SetArenaMode(1);
    unit.LoadScene(ZPUID(), false, true);
    auto* bar = dynamic_cast<ZPGoKVCharBar*>(ZPIGObject::FromUid(unit.charBar));
    ASSERT_NE(bar, nullptr) << "the bar class is registered";
    EXPECT_STREQ(bar->name.GetText(), "bar");
    EXPECT_EQ(bar->GetUnitUid(), unit.id);
    EXPECT_EQ(bar->parentUid, unit.visibleScene);
    constexpr uint32_t hidden = 0x1000000;
    EXPECT_NE(bar->GetFlags() & hidden, 0u) << "made hidden";
    unit.UpdateCharBar(true);
    EXPECT_EQ(bar->GetFlags() & hidden, 0u);
    unit.UpdateCharBar(false);
    EXPECT_NE(bar->GetFlags() & hidden, 0u);
    // A world-map unit makes none.
    MRVUNIT& walker = world.Make("p", "w");
    walker.LoadScene(ZPUID(), false, true);
    EXPECT_EQ(ZPIGObject::FromUid(walker.charBar), nullptr);
}

} // namespace

TEST(UnitScene, HexInfoMarkersOfTheArenaSceneMakeTheFootprint)
{
    SceneWorld world;
    world.AddDesc("p").unit_scene.Add(MRVUNITSCENE{CString("missing.scene"), 0});
    QuietLog quiet;
    MRVUNIT& unit = world.Make("p", "u");
    ASSERT_TRUE(unit.LoadCharacterScene(ZPUID()));
    // Markers at any depth below the visible scene, found by name in any
    // case; other objects are not markers.
    ZPUID part, marker, deeper, other;
    ASSERT_TRUE(world.scene.CreateObjectByType(part, 5, "part"));
    ASSERT_TRUE(world.scene.CreateObjectByType(marker, 5, "hexinfo"));
    ASSERT_TRUE(world.scene.CreateObjectByType(deeper, 5, "HexInfo"));
    ASSERT_TRUE(world.scene.CreateObjectByType(other, 5, "hexinfo_not"));
    world.scene.AttachObject(unit.visibleScene, part, false, false);
    world.scene.AttachObject(unit.visibleScene, marker, false, false);
    world.scene.AttachObject(part, deeper, false, false);
    world.scene.AttachObject(part, other, false, false);
    ZPIGObject::FromUid(marker)->SetPosition(Vector3(2.0f, 0.0f, 0.0f));
    ZPIGObject::FromUid(deeper)->SetPosition(Vector3(0.0f, 0.0f, -2.0f));
    ZPIGObject::FromUid(other)->SetPosition(Vector3(5.0f, 0.0f, 5.0f));
    unit.footprint.Add(Vector3(9.0f, 9.0f, 9.0f));
    unit.mode = 1;
    unit.CollectHexInfoMarkers();
    ASSERT_EQ(unit.footprint.GetCount(), 2u);
    std::vector<std::pair<float, float>> found;
    for (const Vector3& p : unit.footprint)
        found.emplace_back(p.x, p.z);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::pair<float, float>>{{0.0f, -2.0f}, {2.0f, 0.0f}}));
    // On the world map the footprint is only emptied.
    unit.mode = 0;
    unit.CollectHexInfoMarkers();
    EXPECT_EQ(unit.footprint.GetCount(), 0u);
}
