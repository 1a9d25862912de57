// The FX manager: the kind an FX name selects, the sharing of idle
// persistent objects, removal of finished ones, arrows, Clear and the light
// fade.

#include "unit_test_support.h"

#include "game/units/gmMRVFXManager.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_standin.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Scenes are not loaded here (no scene service): every object stays
// unloaded, which the cache keeps all the same.
struct FxWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    QuietLog quiet;
    GMMRVFXMANAGER fx;
};

TEST(FxManager, TheFxNameChoosesTheKind)
{
    struct Case
    {
        const char* name;
        const char* kind;
    };
    const Case cases[] = {{"arrow", "arrow"}, {"Arrow", "arrow"}, {"ARROW", "scene"},
                          {"arrows", "scene"}, {"lighting", "scene"}, {"", "scene"}};
    for (const Case& c : cases)
    {
        FxWorld world;
        MRVFXOBJECT* object = world.fx.AcquireFx("a.scene", c.name, false);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_STREQ(object->GetKindName(), c.kind) << c.name;
        EXPECT_STREQ(object->fxName.GetText(), c.name);
        EXPECT_FALSE(object->loaded) << "no scene service, nothing loads";
    }
    FxWorld world;
    EXPECT_EQ(world.fx.AcquireFx(nullptr, "x", false), nullptr);
    EXPECT_EQ(world.fx.AcquireFx("a.scene", nullptr, false), nullptr);
    EXPECT_TRUE(world.fx.GetCache().empty());
}

TEST(FxManager, OnlyIdlePersistentObjectsAreShared)
{
    struct Case
    {
        const char* name;
        bool firstPersistent;
        bool firstBusy;
        const char* secondScene;
        const char* secondName;
        bool shared;
    };
    const Case cases[] = {
        {"two plays of one effect are independent", false, false, "hit.scene", "hit", false},
        {"an idle preloaded effect is reused", true, false, "hit.scene", "hit", true},
        {"scene names compare without case", true, false, "HIT.Scene", "hit", true},
        {"FX names compare with case", true, false, "hit.scene", "Hit", false},
        {"a busy preloaded effect is not shared", true, true, "hit.scene", "hit", false},
        {"another scene is another effect", true, false, "other.scene", "hit", false},
    };
    for (const Case& c : cases)
    {
        FxWorld world;
        MRVFXOBJECT* first = world.fx.AcquireFx("hit.scene", "hit", c.firstPersistent);
        first->busy = c.firstBusy;
        MRVFXOBJECT* second = world.fx.AcquireFx(c.secondScene, c.secondName, false);
        EXPECT_EQ(first == second, c.shared) << c.name;
        EXPECT_EQ(world.fx.GetCache().size(), c.shared ? 1u : 2u) << c.name;
    }
}

TEST(FxManager, FinishedObjectsLeaveTheCacheUnlessPersistent)
{
    FxWorld world;
    const float at[3] = {1.0f, 2.0f, 3.0f};
    world.fx.Preload({{CString("cover"), CString("cover.scene")}, {CString("defend"), CString("defend.scene")}});
    world.fx.PlayFx(ZPUID(), "hit", "hit.scene", at);
    world.fx.PlayFx(ZPUID(), "hit", "hit.scene", at);
    ASSERT_EQ(world.fx.GetCache().size(), 4u);
    // An effect scene without a movie is done as soon as it has played.
    world.fx.Step(0.05f);
    ASSERT_EQ(world.fx.GetCache().size(), 2u);
    EXPECT_STREQ(world.fx.GetCache()[0]->fxName.GetText(), "cover");
    EXPECT_STREQ(world.fx.GetCache()[1]->fxName.GetText(), "defend");
    for (const auto& object : world.fx.GetCache())
        EXPECT_FALSE(object->busy);
    // Clear drops the persistent ones too; the next request makes them anew.
    world.fx.Clear();
    EXPECT_TRUE(world.fx.GetCache().empty());
    MRVFXOBJECT* again = world.fx.AcquireFx("cover.scene", "cover", true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(world.fx.GetCache().size(), 1u);
}

TEST(FxManager, APlayOfAnUnloadedSceneFailsAndIsLoggedOnce)
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    GMMRVFXMANAGER fx;
    LogCapture log;
    MRVFXOBJECT* object = fx.PlayFx(ZPUID(), "hit", "", nullptr);
    ASSERT_NE(object, nullptr) << "an object that cannot load is cached all the same";
    EXPECT_FALSE(object->Play(MRVFXPLAYPARAMS()));
    EXPECT_FALSE(object->Start(ZPUID()));
    EXPECT_EQ(log.Count("ERROR: "), 1u) << log.Text();
    fx.Step(0.0f);
    EXPECT_TRUE(fx.GetCache().empty());
}

TEST(FxManager, ArrowsFlyAtFortyUnitsASecond)
{
    struct Case
    {
        const char* name;
        float distance;
        float dt;
        int32_t framesToArrive;
    };
    const Case cases[] = {
        {"closer than one frame's travel arrives in the first update", 1.0f, 0.05f, 1},
        {"exactly one frame's travel arrives in the first update", 2.0f, 0.05f, 1},
        {"three frames", 5.0f, 0.05f, 3},
        {"a target on the start arrives at once", 0.0f, 0.05f, 1},
        {"no time passes: it never moves", 1.0f, 0.0f, -1},
    };
    for (const Case& c : cases)
    {
        MRVFXARROW arrow;
        MRVFXPLAYPARAMS params;
        params.ownPosition = Vector3(0.0f, 1.0f, 0.0f);
        params.otherFxPoint = Vector3(c.distance * 0.6f, 1.0f, c.distance * 0.8f);
        arrow.Play(params);
        EXPECT_FALSE(arrow.IsDone()) << c.name;
        int32_t frames = 0;
        while (!arrow.IsDone() && frames < 10)
        {
            arrow.Update(c.dt);
            ++frames;
        }
        EXPECT_EQ(arrow.IsDone() ? frames : -1, c.framesToArrive) << c.name;
        if (arrow.IsDone())
        {
            EXPECT_FLOAT_EQ(arrow.current.x, params.otherFxPoint.x) << c.name;
            EXPECT_FLOAT_EQ(arrow.current.z, params.otherFxPoint.z) << c.name;
        }
    }
}

TEST(FxManager, AnArrowOnItsWayIsOnTheLineAtItsSpeed)
{
    MRVFXARROW arrow;
    MRVFXPLAYPARAMS params;
    params.ownPosition = Vector3(0.0f, 0.0f, 0.0f);
    params.otherFxPoint = Vector3(0.0f, 0.0f, 100.0f);
    arrow.Play(params);
    arrow.Update(0.5f);
    EXPECT_FALSE(arrow.IsDone());
    EXPECT_FLOAT_EQ(arrow.current.z, 20.0f);
    EXPECT_FLOAT_EQ(arrow.current.x, 0.0f);
    // Played again, it starts over.
    arrow.Update(2.0f);
    ASSERT_TRUE(arrow.IsDone());
    arrow.Play(params);
    EXPECT_FALSE(arrow.IsDone());
    EXPECT_FLOAT_EQ(arrow.current.z, 0.0f);
}

// A main light for the fade, in a geometry service of its own.
struct LightWorld : FxWorld
{
    GMMRVCORE core;
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZPLight* light = nullptr;
    LightWorld()
    {
        ZPUID id;
        if (geometry.CreateObject("ZPLight", id, "sun"))
            light = geometry.GetMainLight();
        if (light)
        {
            light->light.Ambient = D3DCOLORVALUE{0.2f, 0.3f, 0.4f, 0.5f};
            light->light.Diffuse = D3DCOLORVALUE{0.8f, 0.6f, 0.4f, 0.9f};
        }
    }
};

TEST(FxManager, TheLightFadeBrightensAmbientAndDimsDiffuseInTheArena)
{
    struct Case
    {
        const char* name;
        int32_t gameMode;
        int32_t state;
        std::vector<float> steps;
        float amount;
        int32_t endState;
    };
    const Case cases[] = {
        {"rising half way", 3, 1, {0.25f, 0.25f}, 0.5f, 1},
        {"rising to the end stops", 3, 1, {0.7f, 0.7f}, 1.0f, 0},
        {"outside the arena nothing moves", 2, 1, {0.5f}, 0.0f, 1},
        {"idle stays idle", 3, 0, {0.5f}, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        LightWorld world;
        ASSERT_NE(world.light, nullptr);
        world.core.gameMode = c.gameMode;
        world.fx.OnArenaEnter();
        world.fx.SetFadeState(c.state);
        for (float dt : c.steps)
            world.fx.Step(dt);
        EXPECT_FLOAT_EQ(world.fx.fadeAmount, c.amount) << c.name;
        EXPECT_EQ(world.fx.fadeState, c.endState) << c.name;
        if (c.gameMode == 3 && c.state != 0)
        {
            const float t = c.amount;
            EXPECT_FLOAT_EQ(world.light->light.Ambient.g, 0.3f * (1.0f - t) + t) << c.name;
            EXPECT_FLOAT_EQ(world.light->light.Ambient.a, 0.5f) << c.name << ": alpha kept";
            EXPECT_FLOAT_EQ(world.light->light.Diffuse.r, 0.8f * (1.0f - t)) << c.name;
            EXPECT_FLOAT_EQ(world.light->light.Diffuse.a, 0.9f) << c.name;
            EXPECT_FLOAT_EQ(world.fx.pointLight[0], t) << c.name;
        }
        else
        {
            EXPECT_FLOAT_EQ(world.light->light.Ambient.g, 0.3f) << c.name;
        }
    }
}

TEST(FxManager, LeavingTheArenaRestoresTheLightOnlyDuringAFade)
{
    LightWorld world;
    ASSERT_NE(world.light, nullptr);
    world.core.gameMode = 3;
    world.fx.OnArenaEnter();
    world.fx.SetFadeState(1);
    world.fx.Step(0.5f);
    ASSERT_NE(world.light->light.Diffuse.r, 0.8f);
    world.fx.OnArenaLeave();
    EXPECT_FLOAT_EQ(world.light->light.Diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(world.light->light.Ambient.b, 0.4f);
    EXPECT_EQ(world.fx.fadeState, 0);
    EXPECT_FLOAT_EQ(world.fx.fadeAmount, 0.0f);
    // Without a fade the light the scene has now stays.
    world.light->light.Diffuse.r = 0.1f;
    world.fx.OnArenaLeave();
    EXPECT_FLOAT_EQ(world.light->light.Diffuse.r, 0.1f);
}

TEST(FxManager, PlaysOnAUnitUseItsPointsAndKeepTheOwner)
{
    UnitWorld units;
    units.AddDesc("p");
    MRVUNIT& own = units.Make("p", "own");
    MRVUNIT& other = units.Make("p", "other");
    own.position[0] = 1.0f;
    own.rotation[1] = 0.5f;
    other.position[2] = 6.0f;
    QuietLog quiet;
    GMMRVFXMANAGER fx;
    MRVFXOBJECT* kept = fx.PlayFxOnUnit(&own, &other, nullptr, "hit", "hit.scene", true, false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(fx.PlayFxOnUnit(nullptr, &other, nullptr, "hit", "hit.scene", true, false), nullptr);
    EXPECT_EQ(fx.GetCache().size(), 1u);
    ASSERT_FALSE(fx.GetRecords().empty());
    EXPECT_EQ(fx.GetRecords().back().operation, "PlayFxOnUnit");
    EXPECT_EQ(fx.GetRecords().back().target, own.id);
    EXPECT_FLOAT_EQ(fx.GetRecords().back().position[0], 1.0f) << "the FX point without a locator is the position";
}

} // namespace
