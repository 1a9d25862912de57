// Way objects as scene objects: the copies a rebuild makes of every source for
// every trajectory, the one rule by which copy k follows trajectory k / S in
// the rebuild and in every update, the end of a run with and without loop,
// the timelines started beside it, the commands, and the block read back from
// what it writes.
#include "geometry/render_test_support.h"

#include "objects/effects/zp_go_line2.h"
#include "objects/effects/zp_go_movie2.h"
#include "objects/effects/zp_go_particles.h"
#include "objects/effects/zp_go_way_object.h"
#include "objects/effects/zp_trajectory.h"
#include "scene/zp_scene.h"

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

using namespace geometry_test;

namespace way_object_test {

constexpr uint32_t kWayHidden = 1u << 24;

class WayObject : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = 0.1f;
    }
    void TearDown() override
    {
        kernel.fixedStepEnabled = false;
        scene.Shutdown();
    }

    void LoadText(const std::string& objects)
    {
        const std::string text =
            "group \"t\" \n{\n" +
            std::regex_replace(objects, std::regex("(^|\\}\\r?\\n)(goclass|group|particles) "), "$1child $2 ") + "}\n";
        ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene")) << text;
    }
    template <class T>
    T* Find(const char* objectName)
    {
        ZPUID id;
        scene.FindObject(id, objectName, ZPUID());
        return dynamic_cast<T*>(ZPIGObject::FromUid(id));
    }
    static std::string Written(ZPIGObject& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }
    static std::string WithoutUid(std::string text)
    {
        for (size_t at = text.find("\tuid "); at != std::string::npos; at = text.find("\tuid "))
            text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    }
    static Vector3 Place(const ZPUID& id)
    {
        Vector3 p;
        ZPIGObject* object = ZPIGObject::FromUid(id);
        return object ? object->GetPosition(p) : Vector3(1e9f, 1e9f, 1e9f);
    }
    static bool Near(const Vector3& a, const Vector3& b)
    {
        return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
    }
    static Vector3 PointOf(ZPGoWayObject& way, uint32_t trajectory, float t)
    {
        Vector3 p;
        return way.GetGenerator()->GetPoint(p, trajectory, t);
    }

    ZP_SCENE scene;
};

// Sources "a" (and "b") at the origin, a target 4 units along x and a way
// object copying the sources: helix, speed 4, the given delay and loop.
std::string WayScene(int sources, int trajectories, float delay, bool loop, const char* extra = "")
{
    std::string text = "group \"a\" \n{\n\tuid 1 11\n}\ngroup \"b\" \n{\n\tuid 1 12\n}\n"
                       "group \"target\" \n{\n\tuid 1 13\n\tcoords 4,0,0,0,0,0\n}\n";
    char way[512];
    std::snprintf(way, sizeof way,
                  "goclass \"ZPGoWayObject\" \"way\" \n{\n\tuid 1 20\n%s%s\tloop %d\n\tspeed 4\n"
                  "\tnumtrajectory %d\n\ttimeresp %f\n\tlineuidto 1 13\n",
                  sources > 0 ? "\tuidcloneobj 1 11\n" : "", sources > 1 ? "\tuidcloneobj 1 12\n" : "",
                  loop ? 1 : 0, trajectories, double(delay));
    return text + way + extra + "}\n";
}

} // namespace way_object_test


using way_object_test::WayObject;
using way_object_test::kWayHidden;
using way_object_test::WayScene;

TEST_F(WayObject, ARebuildMakesOneHiddenCopyPerSourceAndTrajectory)
{
    struct Case
    {
        const char* name;
        int sources;
        int trajectories;
        uint32_t copies;
    };
    const Case cases[] = {
        {"one source, three trajectories", 1, 3, 3},
        {"two sources, three trajectories: (t0: s0, s1), (t1: s0, s1), ...", 2, 3, 6},
        {"no source: no copy", 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        LoadText(WayScene(c.sources, c.trajectories, 0.0f, true));
        auto* way = Find<ZPGoWayObject>("way");
        ASSERT_NE(way, nullptr) << c.name;
        EXPECT_EQ(way->uid.kind, WAY_OBJECT_KIND);
        ASSERT_EQ(way->copies.GetCount(), c.copies) << c.name << ": made once the sources are linked";
        const uint32_t s = uint32_t(c.sources);
        for (uint32_t k = 0; k < c.copies; ++k)
        {
            ZPIGObject* copy = ZPIGObject::FromUid(way->copies[k]);
            ASSERT_NE(copy, nullptr) << c.name << " " << k;
            EXPECT_STREQ(copy->name.GetText(), "system clone");
            EXPECT_NE(copy->dwflags & GOFLAG_NOT_SAVED, 0u) << "copies are not written";
            EXPECT_EQ(way->TrajectoryOf(k), k / s);
            EXPECT_TRUE(Near(Place(way->copies[k]), PointOf(*way, k / s, 0.0f))) << c.name << " copy " << k;
        }
        for (const char* source : {"a", "b"})
            if (c.sources > (source[0] == 'a' ? 0 : 1))
            {
                EXPECT_EQ(Find<ZPIGObject>(source)->dwflags & GOFLAG_VISIBLE, 0u) << c.name << " source hidden";
            }
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(WayObject, UpdatesMoveCopyKAlongTrajectoryKOverSources)
{
    // Two sources, three trajectories started 0.2 s apart: copies 2j and
    // 2j + 1 share trajectory j in every frame, as the rebuild placed them.
    LoadText(WayScene(2, 3, 0.2f, false));
    auto* way = Find<ZPGoWayObject>("way");
    ASSERT_NE(way, nullptr);
    way->Play();
    for (int frame = 1; frame <= 8; ++frame)
    {
        way->Process();
        for (uint32_t k = 0; k < way->copies.GetCount(); ++k)
        {
            const uint32_t j = k / 2;
            ZPIGObject* copy = ZPIGObject::FromUid(way->copies[k]);
            ASSERT_NE(copy, nullptr);
            const bool active = way->GetGenerator()->IsActive(j, way->time);
            const bool shown = (copy->dwflags & GOFLAG_VISIBLE) && !(copy->dwflags & kWayHidden);
            if (frame == 1)
            {
                EXPECT_EQ(active, j == 0) << "trajectories 1 and 2 start 0.2 s and 0.4 s later";
            }
            if (active)
            {
                EXPECT_TRUE(Near(Place(way->copies[k]), PointOf(*way, j, way->time))) << "frame " << frame << " copy " << k;
                EXPECT_TRUE(shown) << "frame " << frame << " copy " << k;
            }
        }
    }
}

TEST_F(WayObject, ARunEndsOrStartsAgainAtItsDuration)
{
    struct Case
    {
        const char* name;
        bool loop;
    };
    for (const Case& c : {Case{"without loop", false}, Case{"with loop", true}})
    {
        LoadText(WayScene(1, 2, 0.0f, c.loop));
        auto* way = Find<ZPGoWayObject>("way");
        ASSERT_NE(way, nullptr);
        way->Play();
        // Length 4 at speed 4: a run of 1 s.
        ASSERT_NEAR(way->GetGenerator()->GetDuration(), 1.0f, 1e-4f);
        const CDynamicArray<ZPUID> first = way->copies;
        int frames = 0;
        while (way->time + 0.1f < 1.0f - 1e-4f && frames < 100)
        {
            way->Process();
            ++frames;
        }
        ASSERT_TRUE(way->playing) << c.name;
        way->Process(); // the time reaches the duration
        if (c.loop)
        {
            EXPECT_FLOAT_EQ(way->time, 0.0f) << c.name;
            EXPECT_TRUE(way->playing);
            ASSERT_EQ(way->copies.GetCount(), 2u);
            EXPECT_NE(way->copies[0], first[0]) << "fresh copies for the new run";
            EXPECT_EQ(ZPIGObject::FromUid(first[0]), nullptr) << "the old ones are gone";
            EXPECT_TRUE(Near(Place(way->copies[1]), PointOf(*way, 1, 0.0f)));
        }
        else
        {
            EXPECT_TRUE(way->finishing) << "one last frame just before the end";
            EXPECT_TRUE(way->playing);
            EXPECT_TRUE(Near(Place(way->copies[0]), PointOf(*way, 0, way->time))) << "placed for d - 0.001";
            way->Process();
            EXPECT_FALSE(way->playing) << c.name;
            EXPECT_FALSE(way->finishing);
            EXPECT_FALSE(way->IsPlaying()) << "no copy plays";
            EXPECT_EQ(way->copies.GetCount(), 2u) << "the copies stay where they are";
            const float t = way->time;
            way->Process();
            EXPECT_FLOAT_EQ(way->time, t) << "nothing advances after the end";
        }
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(WayObject, StopAndHidingDeleteTheCopiesAndTheSourcesStayHidden)
{
    LoadText(WayScene(1, 3, 0.0f, true));
    auto* way = Find<ZPGoWayObject>("way");
    ASSERT_NE(way, nullptr);
    way->Play();
    way->Process();
    const CDynamicArray<ZPUID> made = way->copies;
    ASSERT_EQ(made.GetCount(), 3u);
    way->Stop();
    EXPECT_EQ(way->copies.GetCount(), 0u);
    for (const ZPUID& id : made)
        EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
    EXPECT_TRUE(way->needsRestart);
    EXPECT_EQ(Find<ZPIGObject>("a")->dwflags & GOFLAG_VISIBLE, 0u);
    way->Play();
    EXPECT_EQ(way->copies.GetCount(), 3u) << "a play after a stop rebuilds";
    EXPECT_FLOAT_EQ(way->time, 0.0f);
    way->HidePlayback();
    EXPECT_EQ(way->copies.GetCount(), 0u);
    // With its first source gone, a rebuild makes nothing.
    scene.DeleteObject(Find<ZPIGObject>("a")->uid);
    way->RebuildClones();
    EXPECT_EQ(way->copies.GetCount(), 0u);
}

TEST_F(WayObject, CommandsSetTheEndsAndARebuildLeavesOneSetOfCopies)
{
    LoadText(WayScene(1, 3, 0.0f, true) + "group \"lone\" \n{\n}\n");
    auto* way = Find<ZPGoWayObject>("way");
    ASSERT_NE(way, nullptr);
    way->toObject = ZPUID();
    const Vector3 from(1, 2, 3), to(-5, 0, 0);
    EXPECT_EQ(way->ProcessCommandValue(LINE_COMMAND_FROM, &from), 0);
    EXPECT_EQ(way->ProcessCommandValue(LINE_COMMAND_TO, &to), 0);
    EXPECT_TRUE(Near(way->fromPosition, from));
    EXPECT_TRUE(Near(way->toPosition, to));
    CDynamicArray<ZPUID> all;
    ZPUID root;
    scene.GetRoot(root);
    scene.CollectSubtree(all, root, 0, 0, 0);
    const uint32_t before = all.GetCount();
    way->ProcessCommand(LINE_COMMAND_REBUILD, 0, 0);
    EXPECT_FALSE(way->started);
    EXPECT_TRUE(Near(way->fromPosition, Vector3())) << "the rebuild takes the way's own place as from";
    // The helix starts at the to point, one radius (the "Radius" track's 1)
    // off its axis.
    const Vector3 start = Place(way->copies[0]);
    EXPECT_TRUE(Near(start, PointOf(*way, 0, 0.0f)));
    EXPECT_NEAR(std::sqrt((start.x - to.x) * (start.x - to.x) + (start.y - to.y) * (start.y - to.y) +
                          (start.z - to.z) * (start.z - to.z)),
                1.0f, 1e-3f)
        << "the copies start at the to point";
    all.RemoveAll();
    scene.CollectSubtree(all, root, 0, 0, 0);
    EXPECT_EQ(all.GetCount(), before) << "the first rebuild's copies are deleted by the second";
    EXPECT_EQ(way->ProcessCommand(1234, 0, 0), 0);
    // A timeline passes the pointer commands on to its way object.
    LoadText("goclass \"ZPGoMovie2\" \"Movie\" \n{\n\tchild goclass \"ZPGoWayObject\" \"inner\" \n{\n}\n}\n");
    auto* movie = Find<ZPGoMovie2>("Movie");
    auto* inner = Find<ZPGoWayObject>("inner");
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(inner, nullptr);
    movie->ProcessCommandData(LINE_COMMAND_TO, &to, 0);
    EXPECT_TRUE(Near(inner->toPosition, to));
}

TEST_F(WayObject, TheEndOfARunWithSetFromStartsTheTimelinesBesideIt)
{
    LoadText("group \"a\" \n{\n\tuid 1 11\n}\ngroup \"target\" \n{\n\tuid 1 13\n\tcoords 4,0,0,0,0,0\n}\n"
             "goclass \"ZPGoMovie2\" \"Movie\" \n{\n\tleght 5\n"
             "\tchild goclass \"ZPGoWayObject\" \"way\" \n{\n\tcoords 0,1,0,0,0,0\n\tsetfrom 1\n\tuidcloneobj 1 11\n"
             "\tloop 0\n\tspeed 4\n\tnumtrajectory 1\n\tlineuidto 1 13\n}\n"
             "\tchild goclass \"ZPGoMovie2\" \"burst\" \n{\n\tleght 1\n}\n}\n");
    auto* way = Find<ZPGoWayObject>("way");
    auto* burst = Find<ZPGoMovie2>("burst");
    ASSERT_NE(way, nullptr);
    ASSERT_NE(burst, nullptr);
    EXPECT_TRUE(way->setFrom);
    way->Play();
    for (int i = 0; i < 40 && way->playing; ++i)
        way->Process();
    ASSERT_FALSE(way->playing);
    EXPECT_TRUE(burst->playing) << "started at the end of the run";
    Vector3 at;
    burst->GetPosition(at);
    EXPECT_NEAR(at.y, 1.0f, 1e-4f) << "at the way object's place";
    EXPECT_NEAR(burst->rotation.x, 1.5707964f, 1e-5f);
    // The way runs from the target at x = 4 back to itself: its heading is
    // the plain angle of that direction to the x axis.
    EXPECT_NEAR(burst->rotation.y, way->lastHeading, 1e-6f);
    EXPECT_NEAR(way->lastHeading, std::acos(-4.0f / std::sqrt(17.0f)), 1e-4f);
}

TEST_F(WayObject, PickingWithNothingSelectedAppendsTheNullSource)
{
    LoadText(WayScene(1, 3, 0.0f, true));
    auto* way = Find<ZPGoWayObject>("way");
    ASSERT_NE(way, nullptr);
    way->OnEditorEvent(2, 0, 1001, 0);
    EXPECT_TRUE(way->pickSourcePending);
    way->Process();
    EXPECT_FALSE(way->pickSourcePending);
    ASSERT_EQ(way->sources.GetCount(), 2u);
    EXPECT_TRUE(way->sources[1].IsNull());
    // The null source makes copies that do not exist: skipped everywhere.
    EXPECT_EQ(way->copies.GetCount(), 6u);
    way->Play();
    way->Process();
    way->OnEditorEvent(2, 0, 1004, 0);
    EXPECT_TRUE(way->paused);
    const float t = way->time;
    way->Process();
    EXPECT_FLOAT_EQ(way->time, t) << "paused: nothing advances";
}

TEST_F(WayObject, ABlockReadsBackWhatItWrites)
{
    struct Case
    {
        const char* name;
        const char* lines;
        bool setFrom;
        const char* bone;
        bool renderTrajectory;
    };
    const Case cases[] = {
        {"set from without a bone line", "\tsetfrom 1\n", true, "", true},
        {"set from with a bone", "\tsetfrom 1\n\tcastcustombone \"Hand\"\n", true, "Hand", true},
        {"no set from: neither line", "\tcastcustombone \"Hand\"\n", false, "Hand", true},
        {"render trajectory in capitals, 0", "\tRENDERTRAJECTORY 0\n", false, "", false},
    };
    for (const Case& c : cases)
    {
        LoadText(WayScene(2, 4, 0.25f, false, c.lines));
        auto* way = Find<ZPGoWayObject>("way");
        ASSERT_NE(way, nullptr) << c.name;
        EXPECT_EQ(way->setFrom, c.setFrom) << c.name;
        EXPECT_STREQ(way->customBone.GetText(), c.bone) << c.name;
        EXPECT_EQ(way->renderTrajectory, c.renderTrajectory) << c.name;
        EXPECT_FALSE(way->loop);
        EXPECT_EQ(way->trajectoryCount, 4);
        ASSERT_EQ(way->sources.GetCount(), 2u);
        EXPECT_EQ(way->sources[0], Find<ZPIGObject>("a")->uid) << "linked to the loaded source";
        const std::string text = Written(*way);
        EXPECT_EQ(text.find("\tsetfrom 1\r\n") != std::string::npos, c.setFrom) << text;
        EXPECT_EQ(text.find("castcustombone") != std::string::npos, c.setFrom) << text;
        EXPECT_NE(text.find("\tRENDERTRAJECTORY " + std::string(c.renderTrajectory ? "1" : "0") + "\r\n"),
                  std::string::npos)
            << text;
        const ZPUID a = Find<ZPIGObject>("a")->uid, b = Find<ZPIGObject>("b")->uid;
        char sourceLines[128];
        std::snprintf(sourceLines, sizeof sourceLines, "\tuidcloneobj %d %d\r\n\tuidcloneobj %d %d\r\n",
                      int32_t(a.serial), int32_t(a.object), int32_t(b.serial), int32_t(b.object));
        EXPECT_NE(text.find(sourceLines), std::string::npos) << "the sources' own words, in order\n" << text;
        for (uint32_t k = 0; k < way->copies.GetCount(); ++k)
            EXPECT_EQ(Written(*ZPIGObject::FromUid(way->copies[k])), "") << "copies are not written";
        // Read again beside the same sources: the same block.
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        LoadText("group \"a\" \n{\n\tuid 1 11\n}\ngroup \"b\" \n{\n\tuid 1 12\n}\n"
                 "group \"target\" \n{\n\tuid 1 13\n\tcoords 4,0,0,0,0,0\n}\n" +
                 text.substr(1));
        auto* read = Find<ZPGoWayObject>("way");
        ASSERT_NE(read, nullptr) << c.name;
        EXPECT_EQ(WithoutUid(Written(*read)), WithoutUid(text)) << c.name;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(WayObject, SourcesAndCopiesInABlockAreBounded)
{
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "\tuidcloneobj 1 11\n";
    LoadText(WayScene(1, 200, 0.0f, true, lines.c_str()));
    auto* way = Find<ZPGoWayObject>("way");
    ASSERT_NE(way, nullptr);
    EXPECT_EQ(way->sources.GetCount(), WAY_MAX_SOURCES);
    EXPECT_EQ(way->copies.GetCount(), WAY_MAX_COPIES);
}

TEST_F(WayObject, CopiesOfAParticleSystemEmitAsTheirSource)
{
    LoadText("particles \"bolt\" \n{\n\tuid 1 11\n\tpsdwflags 1073\n\tps_number 24\n\tps_life 0.4\n"
             "\tfile \"resources\\fx\\particles\\spark.tga\"\n}\n"
             "group \"target\" \n{\n\tuid 1 13\n\tcoords 4,0,0,0,0,0\n}\n"
             "goclass \"ZPGoWayObject\" \"way\" \n{\n\tuidcloneobj 1 11\n\tnumtrajectory 2\n\tlineuidto 1 13\n}\n");
    auto* source = Find<ZPParticlesSystem>("bolt");
    auto* way = Find<ZPGoWayObject>("way");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(way, nullptr);
    ASSERT_EQ(way->copies.GetCount(), 2u);
    for (const ZPUID& id : way->copies)
    {
        auto* copy = dynamic_cast<ZPParticlesSystem*>(ZPIGObject::FromUid(id));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetNumber(), 24u);
        EXPECT_FLOAT_EQ(copy->life, source->life);
        EXPECT_EQ(copy->psFlags, source->psFlags);
        EXPECT_STREQ(copy->textureName.GetText(), source->textureName.GetText());
    }
}
