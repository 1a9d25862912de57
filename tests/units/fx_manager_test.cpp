// The FX manager: the kind an FX name selects, the sharing of idle
// persistent objects, removal of finished ones, arrows, Clear and the light
// fade; effect scenes with a movie that run its length, loop, and keep a
// unit's FX list busy only while they play.

#include "unit_test_support.h"

#include "files/zp_io_service.h"
#include "game/units/gmMRVFXManager.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_light_manager.h"
#include "objects/effects/zp_go_movie2.h"
#include "scene/zp_scene.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Scenes are not loaded here (no scene service): every object stays
// unloaded, which the cache keeps all the same.
struct FxWorld
{
    ObjectRegistry ids;
    ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
    QuietLog quiet;
    // Members are destroyed in reverse order, so the manager and its cached objects go first,
    // while the registry they were made under is still installed.
    GMMRVFXMANAGER fx;
};

TEST(FxManager, TheFxNameChoosesTheKind)
{
    struct Case
    {
        const char* name;
        const char* kind;
    };
    // Two spellings, "arrow" and "Arrow", select the arrow kind. The match is neither case-blind
    // nor a prefix test: "ARROW" and "arrows" both fall through to the scene kind.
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
    // A null scene or a null name gives no object and must leave nothing behind in the cache,
    // which is why the emptiness check follows both calls.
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
    // Sharing needs three things of the cached object: it is persistent, it is idle, and both its
    // scene and its name match. Each row that expects no sharing breaks one of them.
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
        // With no scene service nothing can really play here, so the flag that marks an object as
        // in use is set by hand.
        first->busy = c.firstBusy;
        // The second request is not persistent in any row, so whether it shares depends on how the
        // first object was made and not on what the second asks for.
        MRVFXOBJECT* second = world.fx.AcquireFx(c.secondScene, c.secondName, false);
        EXPECT_EQ(first == second, c.shared) << c.name;
        EXPECT_EQ(world.fx.GetCache().size(), c.shared ? 1u : 2u) << c.name;
    }
}

TEST(FxManager, FinishedObjectsLeaveTheCacheUnlessPersistent)
{
    FxWorld world;
    const float at[3] = {1.0f, 2.0f, 3.0f};
    // Argument order differs between the calls: Preload pairs and PlayFx take the name before the
    // scene, while AcquireFx takes the scene before the name. All are strings, so a swap would
    // still compile.
    world.fx.Preload({{CString("cover"), CString("cover.scene")}, {CString("defend"), CString("defend.scene")}});
    world.fx.PlayFx(ZPUID(), "hit", "hit.scene", at);
    world.fx.PlayFx(ZPUID(), "hit", "hit.scene", at);
    // Two preloaded objects plus two plays of "hit" make four. The plays have equal names and
    // scenes but are not persistent, so the second gets an object of its own.
    ASSERT_EQ(world.fx.GetCache().size(), 4u);
    // An effect scene without a movie is done as soon as it has played.
    world.fx.Step(0.05f);
    // One step removes both "hit" objects and keeps the preloaded pair in the order in which they
    // were given.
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

// The failed load is reported when the object is made. The later Play and Start return false
// without a message of their own, so three attempts leave one error in the log.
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
    // Removal does not depend on time passing: a step of zero seconds is enough to drop an object
    // that never got to play.
    fx.Step(0.0f);
    EXPECT_TRUE(fx.GetCache().empty());
}

// The check names this file by its short name, as every internal check of
// the game does, never by the path the build saw.
TEST(FxManager, AnEffectWithoutASceneFileLogsTheCheckWithTheShortSourceName)
{
    // Both kinds are tried, since a scene effect and an arrow are different objects and each has
    // to report the absent scene file in the same form.
    for (const char* kind : {"hit", "arrow"})
    {
        SCOPED_TRACE(kind);
        ObjectRegistry ids;
        ScopedGlobal<ObjectRegistry> useIds{g_objectRegistry, &ids};
        GMMRVFXMANAGER fx;
        LogCapture log;
        ASSERT_NE(fx.AcquireFx("", kind, true), nullptr);
        ASSERT_EQ(log.Lines().size(), 1u) << log.Text();
        // Searching backwards from position 0 can match at the very start of the line and nowhere
        // else, so this is a prefix test. The number after the comma is left open.
        EXPECT_EQ(log.Lines()[0].rfind("[EE] ERROR: gmMRVFXManager, ", 0), 0u) << log.Text();
        EXPECT_FALSE(log.Contains("/")) << log.Text();
        EXPECT_FALSE(log.Contains(".cpp")) << log.Text();
    }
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
    // At 40 units a second a frame of 0.05 s covers 2 units. A distance of 5 is therefore reached
    // in the third frame, after 2, 4 and then a last step that would have carried it to 6.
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
        // The factors 0.6 and 0.8 form a 3-4-5 triangle, so the flight is exactly distance long
        // while moving on two axes. Distance 5 puts the target at x 3, z 4, with the height
        // unchanged.
        params.otherFxPoint = Vector3(c.distance * 0.6f, 1.0f, c.distance * 0.8f);
        arrow.Play(params);
        // Play never finishes an arrow by itself, even when the target lies on the start. Arrival
        // is decided in Update.
        EXPECT_FALSE(arrow.IsDone()) << c.name;
        int32_t frames = 0;
        // The limit of ten frames ends the row in which no time passes, where the arrow would
        // otherwise keep the loop going for ever. That row is then reported as -1.
        while (!arrow.IsDone() && frames < 10)
        {
            arrow.Update(c.dt);
            ++frames;
        }
        EXPECT_EQ(arrow.IsDone() ? frames : -1, c.framesToArrive) << c.name;
        if (arrow.IsDone())
        {
            // The arrow must stop on the target and not beyond it. With distance 5 an unclamped
            // third frame would end at 6 units, outside the tolerance of this check.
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
    // Half a second at 40 units a second is 20 units along z. The other axis stays at zero because
    // the line to the target has no part in x.
    EXPECT_FLOAT_EQ(arrow.current.z, 20.0f);
    EXPECT_FLOAT_EQ(arrow.current.x, 0.0f);
    // Played again, it starts over.
    arrow.Update(2.0f);
    // Two more seconds add 80 units to the 20 already flown, which is just the 100 needed to
    // arrive.
    ASSERT_TRUE(arrow.IsDone());
    arrow.Play(params);
    EXPECT_FALSE(arrow.IsDone());
    EXPECT_FLOAT_EQ(arrow.current.z, 0.0f);
}

// A main light for the fade, in a geometry service of its own.
struct LightWorld : FxWorld
{
    // These members are built after the inherited FX manager and destroyed before it. The
    // manager's destructor therefore runs when this core and this geometry are already gone.
    GMMRVCORE core;
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    // Stays null when the light cannot be created, so each test asserts on it before reading a
    // colour.
    ZPLight* light = nullptr;
    LightWorld()
    {
        ZPUID id;
        if (geometry.CreateObject("ZPLight", id, "sun"))
            light = geometry.GetMainLight();
        if (light)
        {
            // The channels within each colour all differ, so a fade that mixed up two of them
            // would show. Alpha is not 1, which lets the tests see that it is left alone.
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
    // The amount grows by the step time while the state is 1. Two steps of 0.25 give 0.5 and the
    // fade goes on; two of 0.7 would give 1.4, are cut to 1.0 and set the state back to 0.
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
        // Entering comes before the fade state is set, in the rows outside the arena too. What
        // holds the fade back there is the game mode at the time of the step.
        world.fx.OnArenaEnter();
        world.fx.SetFadeState(c.state);
        for (float dt : c.steps)
            world.fx.Step(dt);
        EXPECT_FLOAT_EQ(world.fx.fadeAmount, c.amount) << c.name;
        EXPECT_EQ(world.fx.fadeState, c.endState) << c.name;
        if (c.gameMode == 3 && c.state != 0)
        {
            // Ambient moves towards white and diffuse towards black by the same amount. At 0.5 the
            // ambient green goes from 0.3 to 0.65 and the diffuse red from 0.8 to 0.4.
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
    // Proves that the fade has really changed the light; without this the restoring checks below
    // would pass even if nothing had ever moved.
    ASSERT_NE(world.light->light.Diffuse.r, 0.8f);
    world.fx.OnArenaLeave();
    EXPECT_FLOAT_EQ(world.light->light.Diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(world.light->light.Ambient.b, 0.4f);
    EXPECT_EQ(world.fx.fadeState, 0);
    EXPECT_FLOAT_EQ(world.fx.fadeAmount, 0.0f);
    // Without a fade the light the scene has now stays.
    world.light->light.Diffuse.r = 0.1f;
    // The first leave ended the fade, so this one must not write the remembered colours back. The
    // red of 0.1 set just before has to survive instead of returning to 0.8.
    world.fx.OnArenaLeave();
    EXPECT_FLOAT_EQ(world.light->light.Diffuse.r, 0.1f);
}

TEST(FxManager, PlaysOnAUnitUseItsPointsAndKeepTheOwner)
{
    UnitWorld units;
    units.AddDesc("p");
    MRVUNIT& own = units.Make("p", "own");
    MRVUNIT& other = units.Make("p", "other");
    // Each unit is moved on a different axis, so an x of 1 in the record can come from the playing
    // unit and not from the other one, whose x was left alone.
    own.position[0] = 1.0f;
    own.rotation[1] = 0.5f;
    other.position[2] = 6.0f;
    QuietLog quiet;
    GMMRVFXMANAGER fx;
    MRVFXOBJECT* kept = fx.PlayFxOnUnit(&own, &other, nullptr, "hit", "hit.scene", true, false);
    ASSERT_NE(kept, nullptr);
    // Without a playing unit there is no effect, even though another unit is given. The cache size
    // checked next shows that the refused call added no object.
    EXPECT_EQ(fx.PlayFxOnUnit(nullptr, &other, nullptr, "hit", "hit.scene", true, false), nullptr);
    EXPECT_EQ(fx.GetCache().size(), 1u);
    // Asserted and not merely expected, because the lines below read the last record and there
    // must be one.
    ASSERT_FALSE(fx.GetRecords().empty());
    EXPECT_EQ(fx.GetRecords().back().operation, "PlayFxOnUnit");
    EXPECT_EQ(fx.GetRecords().back().target, own.id);
    EXPECT_FLOAT_EQ(fx.GetRecords().back().position[0], 1.0f) << "the FX point without a locator is the position";
}

// Effect scene files on disk, loaded into a headless scene: "movie.scene"
// holds a timeline named "Movie", "plain.scene" none.
struct FxSceneWorld : UnitWorld
{
    TempDir dir;
    ZP_GEOMETRY geometry;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, &geometry};
    ZP_SCENE scene;
    ScopedGlobal<ZP_SCENE> useScene{g_scene, &scene};
    // Held by pointer because the service is made in the constructor body, after the scene files
    // have been written to the folder. The scoped global is declared after it and so lets go of
    // the service before it is destroyed.
    std::unique_ptr<ZP_IO_SERVICE> files;
    std::unique_ptr<ScopedGlobal<ZP_IO_SERVICE>> useFiles;
    QuietLog quiet;
    GMMRVFXMANAGER fx;
    FxSceneWorld()
    {
        dir.Write("movie.scene", "group \"fx\" { child goclass \"ZPGoMovie2\" \"Movie\" { leght 1 } "
                                 "child group \"spark\" { } }");
        dir.Write("plain.scene", "group \"fx\" { child group \"spark\" { } }");
        files = std::make_unique<ZP_IO_SERVICE>(dir.Path().c_str());
        useFiles = std::make_unique<ScopedGlobal<ZP_IO_SERVICE>>(g_ioService, files.get());
        scene.Start();
    }
    ~FxSceneWorld()
    {
        // The order matters. Effects refer to objects in the scene, and units may hold effects in
        // their lists. The units belong to the base class, so without this they would outlive both
        // the manager and the scene.
        fx.Clear();
        units.clear();
        scene.Shutdown();
    }
    // One frame: the scene's timelines step in the drawn frame, then the FX
    // manager.
    void Frame(float dt)
    {
        // The timelines are found by walking the whole tree below the root. The lookup by id gives
        // null for objects of another class, so groups such as "spark" are passed over.
        ZPUID root;
        scene.GetRoot(root);
        CDynamicArray<ZPUID> all;
        scene.CollectSubtree(all, root, 0, 0, 0);
        for (const ZPUID& id : all)
            if (ZPGoMovie2* timeline = ZPGoMovie2::FromUid(id))
                timeline->Step(dt);
        // The drawn frame advances after the timelines have stepped and before the manager looks
        // at them. When Frame is not used at all, the manager has to step the timelines itself.
        geometry.NextFrame();
        fx.Step(dt);
    }
    // The timeline of an effect scene.
    static ZPGoMovie2& Timeline(MRVFXOBJECT* object)
    {
        // The cast is unchecked, so the caller must pass an object of the scene kind. An arrow has
        // no such member.
        ZPGoMovie2* timeline = ZPGoMovie2::FromUid(static_cast<MRVFXSCENE*>(object)->movie);
        EXPECT_NE(timeline, nullptr);
        // A stand-by timeline lets the function return a reference after the failed expectation,
        // so the test goes on and reports instead of following a null pointer.
        static ZPGoMovie2 none(nullptr);
        return timeline ? *timeline : none;
    }
    // Steps of dt until the object leaves the cache; -1 when it is still
    // there after limit steps.
    int32_t StepsUntilGone(const MRVFXOBJECT* object, float dt, int32_t limit)
    {
        for (int32_t step = 1; step <= limit; ++step)
        {
            Frame(dt);
            bool cached = false;
            // The pointers are compared but never followed, because the object may already have
            // been deleted when it left the cache.
            for (const auto& o : fx.GetCache())
                cached = cached || o.get() == object;
            if (!cached)
                return step;
        }
        return -1;
    }
};

TEST(FxManager, AnEffectWithAMovieRunsTheMovieLengthThenLeaves)
{
    struct Case
    {
        const char* name;
        const char* scene;
        float length;
        bool loop;
        float dt;
        int32_t stepsUntilGone;
    };
    // The time has to pass the length, not just reach it. Four frames of 0.25 s make exactly 1.0
    // and the effect stays; the fifth ends it. With 0.3 s frames, 33 steps make 9.9 and the 34th
    // makes 10.2, past ten.
    const Case cases[] = {
        {"no movie: done right after the play", "plain.scene", 1.0f, false, 0.25f, 1},
        {"one second at quarter-second frames: the time must pass the end", "movie.scene", 1.0f, false, 0.25f, 5},
        {"the default ten seconds at 0.3 s frames", "movie.scene", 10.0f, false, 0.3f, 34},
        {"a movie without length ends in its first step", "movie.scene", 0.0f, false, 0.25f, 1},
        {"a looping movie never finishes", "movie.scene", 1.0f, true, 0.25f, -1},
        {"no time passing: it keeps playing", "movie.scene", 1.0f, false, 0.0f, -1},
    };
    for (const Case& c : cases)
    {
        FxSceneWorld world;
        const float at[3] = {};
        MRVFXOBJECT* object = world.fx.PlayFx(ZPUID(), "heal", c.scene, at);
        ASSERT_NE(object, nullptr) << c.name;
        ASSERT_TRUE(object->loaded) << c.name;
        if (std::strcmp(c.scene, "movie.scene") == 0)
            FxSceneWorld::Timeline(object).length = c.length;
        object->SetMovieFlag(c.loop ? 1 : 0);
        // The conditional binds more loosely than the comparison and the "and", so 1 is expected
        // when there is a movie and it loops, and 0 otherwise.
        EXPECT_EQ(object->GetMovieFlag(), std::strcmp(c.scene, "movie.scene") == 0 && c.loop ? 1 : 0) << c.name;
        // Sixty steps leave room for the longest finite row, which needs 34. For the looping row
        // they make 15 seconds, many times its length of one second.
        EXPECT_EQ(world.StepsUntilGone(object, c.dt, 60), c.stepsUntilGone) << c.name;
        if (c.stepsUntilGone < 0)
        {
            // The object is read again just in the rows where it is expected to remain cached. In
            // the others the pointer may be dangling by now.
            EXPECT_TRUE(object->busy) << c.name;
            EXPECT_FALSE(object->IsDone()) << c.name;
        }
    }
}

TEST(FxManager, AnEffectEndsWhetherFramesAreDrawnOrNot)
{
    struct Case
    {
        const char* name;
        bool drawn;
        int32_t stepsUntilGone;
    };
    // One second at quarter-second frames. Without drawn frames the manager
    // steps the timeline from its second update on.
    const Case cases[] = {
        {"frames drawn: the scene steps the timeline", true, 5},
        {"no frames drawn: the manager steps it", false, 6},
    };
    // The undrawn run needs one step more because its first update does not advance the timeline.
    // It therefore stands at 1.0 after five steps and passes the end in the sixth.
    for (const Case& c : cases)
    {
        FxSceneWorld world;
        MRVFXOBJECT* object = world.fx.PlayFx(ZPUID(), "heal", "movie.scene", nullptr);
        ASSERT_NE(object, nullptr) << c.name;
        int32_t gone = -1;
        for (int32_t step = 1; step <= 12 && gone < 0; ++step)
        {
            if (c.drawn)
                world.Frame(0.25f);
            else
                world.fx.Step(0.25f);
            bool cached = false;
            for (const auto& o : world.fx.GetCache())
                cached = cached || o.get() == object;
            if (!cached)
                gone = step;
        }
        EXPECT_EQ(gone, c.stepsUntilGone) << c.name;
    }
}

TEST(FxManager, AnEffectWhoseMovieIsDeletedIsDone)
{
    FxSceneWorld world;
    MRVFXOBJECT* object = world.fx.PlayFx(ZPUID(), "heal", "movie.scene", nullptr);
    ASSERT_NE(object, nullptr);
    auto* fxScene = static_cast<MRVFXSCENE*>(object);
    ASSERT_NE(ZPIGObject::FromUid(fxScene->movie), nullptr) << "the child named Movie is the movie";
    world.Frame(0.1f);
    ASSERT_FALSE(object->IsDone());
    // The effect keeps an id and not a pointer, so after the deletion the lookup finds nothing.
    // The effect then counts as done and leaves in the next step instead of waiting for an end
    // that cannot come.
    world.scene.DeleteObject(fxScene->movie);
    EXPECT_EQ(world.StepsUntilGone(object, 0.1f, 3), 1);
}

TEST(FxManager, APreloadedEffectIsBusyWhileItsMoviePlaysAndIdleAfter)
{
    FxSceneWorld world;
    world.fx.Preload({{CString("heal"), CString("movie.scene")}});
    ASSERT_EQ(world.fx.GetCache().size(), 1u);
    // The raw pointer stays good through the whole test because the object is persistent and Clear
    // is not called before the last use.
    MRVFXOBJECT* kept = world.fx.GetCache()[0].get();
    FxSceneWorld::Timeline(kept).length = 1.0f;
    world.Frame(0.25f);
    EXPECT_FALSE(kept->busy) << "loaded, not played: idle";
    EXPECT_EQ(world.fx.AcquireFx("movie.scene", "heal", true), kept);
    ASSERT_TRUE(kept->Play(MRVFXPLAYPARAMS()));
    world.Frame(0.5f);
    EXPECT_TRUE(kept->busy);
    // The kept object is busy, so this request makes a second persistent one. From here on the
    // cache holds two objects with the same scene and name.
    MRVFXOBJECT* other = world.fx.AcquireFx("movie.scene", "heal", true);
    EXPECT_NE(other, kept) << "a playing effect is not shared";
    // These frames bring the movie from 0.5 to 1.0 and then to 1.5. The second is needed because
    // standing exactly at the end does not finish it.
    world.Frame(0.5f);
    world.Frame(0.5f);
    EXPECT_FALSE(kept->busy) << "the movie ended: reset";
    ASSERT_FALSE(world.fx.GetCache().empty());
    EXPECT_EQ(world.fx.GetCache()[0].get(), kept) << "persistent: kept for the next play";
    // Both cached objects match and neither is playing, yet the earlier one is handed out again.
    EXPECT_EQ(world.fx.AcquireFx("movie.scene", "heal", true), kept);
    // Played again, its movie starts from the beginning.
    ASSERT_TRUE(kept->Play(MRVFXPLAYPARAMS()));
    world.Frame(0.5f);
    EXPECT_TRUE(kept->busy);
    // One frame of 0.5 s after the new play gives a time of 0.5. Had the movie gone on from where
    // it ended, the time would lie beyond its length.
    EXPECT_FLOAT_EQ(FxSceneWorld::Timeline(kept).time, 0.5f);
}

TEST(FxManager, AUnitWaitsForItsEffectsButNotForLoopingOnes)
{
    struct Case
    {
        const char* name;
        bool loop;
        bool runningAfterStart;
        bool runningSkippingLoops;
        bool runningAfterTwoSeconds;
    };
    const Case cases[] = {
        {"a one-shot effect runs until its movie ends", false, true, true, false},
        {"a looping effect runs for ever but does not hold the battle", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        FxSceneWorld world;
        world.AddDesc("p");
        MRVUNIT& unit = world.Make("p", "healer");
        // The name "lighting" selects the scene kind, which the cast inside Timeline relies on.
        // Non-persistent, the effect is removed once its movie is over.
        MRVFXOBJECT* object = world.fx.PlayFxOnUnit(&unit, nullptr, nullptr, "lighting", "movie.scene", true, false);
        ASSERT_NE(object, nullptr) << c.name;
        FxSceneWorld::Timeline(object).length = 1.0f;
        object->SetMovieFlag(c.loop ? 1 : 0);
        unit.AddFx(object);
        world.Frame(0.25f);
        EXPECT_EQ(unit.HasRunningFx(false), c.runningAfterStart) << c.name;
        EXPECT_EQ(unit.HasRunningFx(true), c.runningSkippingLoops) << c.name;
        // Eight more frames bring the total to 2.25 seconds, well past the one-second movie. The
        // one-shot effect has left the cache by then, and the unit must no longer count it as
        // running.
        for (int i = 0; i < 8; ++i)
            world.Frame(0.25f);
        EXPECT_EQ(unit.HasRunningFx(false), c.runningAfterTwoSeconds) << c.name;
        EXPECT_FALSE(unit.HasRunningFx(true)) << c.name;
    }
}

} // namespace
