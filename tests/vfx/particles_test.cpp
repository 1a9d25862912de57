// Particle systems: births per frame, bursts against continuous emission,
// where each emitter kind puts its particles, the atlas cell over a life,
// the guards against bad parameters, the block read back from what it wrote,
// the template library's file and the geometry service deleting a burst
// that has played out.
#include "geometry/render_test_support.h"

#include "objects/effects/zp_go_line.h"
#include "objects/effects/zp_go_particles.h"
#include "objects/effects/zp_particle_templates.h"
#include "objects/effects/zp_trajectory.h"
#include "scene/zp_scene.h"
#include "support/temp_dir.h"
#include "support/zptool_runner.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace geometry_test;

namespace particles_test {

class Particles : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
        ParticleRandom::Seed(1);
    }
    void TearDown() override { scene.Shutdown(); }

    ZPParticlesSystem* Load(const std::string& objectName, const std::string& body)
    {
        const std::string text = "particles \"" + objectName + "\" \n{\n" + body + "}\n";
        EXPECT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene")) << text;
        return Find(objectName);
    }
    ZPParticlesSystem* Find(const std::string& objectName)
    {
        ZPUID id;
        scene.FindObject(id, objectName.c_str(), ZPUID());
        return dynamic_cast<ZPParticlesSystem*>(ZPIGObject::FromUid(id));
    }
    // The object's block as the scene writes it, children included.
    std::string Written(ZPIGObject& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, &scene));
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
    static uint32_t Alive(ZPParticlesSystem& system)
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < system.GetNumber(); ++i)
            n += system.IsParticleAlive(i) ? 1u : 0u;
        return n;
    }

    ZP_SCENE scene;
};

} // namespace particles_test

using particles_test::Particles;

TEST_F(Particles, BirthsPerFrameFollowPeriodMultiplierAndBurstRule)
{
    const struct
    {
        float speed;
        uint32_t flags;
        uint32_t multiplier;
        int32_t number;
        const char* life;
        float dt;
        int frames;
        uint32_t expectedEmitted;
    } cases[] = {
        {40.0f, 0x20, 1, 100, "10", 0.1f, 1, 4},  // 0.025 s period, one frame of 0.1 s
        {40.0f, 0x60, 2, 100, "10", 0.1f, 1, 8},  // the multiplier with bit 6
        {40.0f, 0x20, 2, 100, "10", 0.1f, 1, 4},  // the multiplier without bit 6 does nothing
        {10.0f, 0x20, 1, 100, "10", 0.05f, 4, 2}, // the remainder carries over frames
        {100.0f, 0x00, 1, 10, "10", 0.1f, 5, 10}, // a burst stops at the capacity
        {100.0f, 0x20, 1, 10, "0.1", 0.5f, 4, 40}, // continuous: records that died are born again
    };
    for (const auto& c : cases)
    {
        ZPParticlesSystem* system = Load("p", "\tps_number " + std::to_string(c.number) +
                                                  "\n\tps_life " + c.life +
                                                  "\n\tps_emissionspeed " + std::to_string(c.speed) +
                                                  "\n\tpsdwflags " + std::to_string(c.flags) +
                                                  "\n\tps_emismult " + std::to_string(c.multiplier) + "\n");
        ASSERT_NE(system, nullptr);
        for (int i = 0; i < c.frames; ++i)
            system->Update(c.dt);
        EXPECT_EQ(system->GetEmittedCount(), c.expectedEmitted) << c.speed << " flags " << c.flags;
        scene.DeleteObject(system->uid);
    }
}

TEST_F(Particles, ABurstShowsItsParticlesOnceUntilRestart)
{
    ZPParticlesSystem* system = Load("burst", "\tps_number 10\n\tps_life 0.5\n\tps_emissionspeed 100\n\tpsdwflags 0\n");
    ASSERT_NE(system, nullptr);
    system->Update(0.2f);
    EXPECT_EQ(Alive(*system), 10u);
    EXPECT_FALSE(system->IsFinished());
    for (int i = 0; i < 10; ++i)
        system->Update(0.1f);
    EXPECT_EQ(Alive(*system), 0u);
    EXPECT_EQ(system->GetEmittedCount(), 10u);
    EXPECT_TRUE(system->IsFinished());
    system->Restart();
    system->Update(0.05f);
    EXPECT_EQ(Alive(*system), 5u);
}

TEST_F(Particles, ANonPositiveEmissionPeriodEmitsNothing)
{
    for (float period : {0.0f, -0.5f})
    {
        ZPParticlesSystem* system = Load("still", "\tps_number 10\n\tpsdwflags 32\n");
        ASSERT_NE(system, nullptr);
        system->emitPeriod = period;
        system->Update(0.5f);
        EXPECT_EQ(system->GetEmittedCount(), 0u) << period;
        scene.DeleteObject(system->uid);
    }
}

TEST_F(Particles, EmittersPlaceTheirParticlesInTheirShapes)
{
    const struct
    {
        const char* body;
        // Checks one newborn position (the system sits at the origin).
        bool (*inside)(const Vector3& p);
        const char* what;
    } cases[] = {
        {"\temittertype 0\n\tpsdwflags 40\n\tps_emittervol 2,4,6\n",
         [](const Vector3& p) { return std::fabs(p.x) <= 1.0f && std::fabs(p.y) <= 2.0f && std::fabs(p.z) <= 3.0f; },
         "box"},
        {"\temittertype 0\n\tpsdwflags 32\n\tps_emittervol 2,4,6\n",
         [](const Vector3& p) { return Vec3Length(p) < 1e-5f; }, "box without volume bit"},
        {"\temittertype 2\n\tpsdwflags 40\n\tps_emittervol 4,2,9\n",
         [](const Vector3& p) {
             const float r = std::sqrt(p.x * p.x + p.y * p.y);
             return r >= 0.999f && r <= 2.001f && std::fabs(p.z) < 1e-5f;
         },
         "ring"},
        {"\temittertype 1\n\tpsdwflags 40\n\tps_emittervol 4,2,2\n",
         [](const Vector3& p) { return (p.x / 2) * (p.x / 2) + p.y * p.y <= 1.0001f && p.z >= 0.0f && p.z <= 1.0001f; },
         "ellipse"},
        {"\tobjectemmitor 1\n\tpsdwflags 32\n\teopoint 1 2 3\n\teopoint -1 2 -3\n",
         [](const Vector3& p) {
             return Vec3Length(p - Vector3(1, 2, 3)) < 1e-5f || Vec3Length(p - Vector3(-1, 2, -3)) < 1e-5f;
         },
         "surface points"},
    };
    for (const auto& c : cases)
    {
        ZPParticlesSystem* system =
            Load("e", std::string("\tps_number 64\n\tps_emissionspeed 1000\n\tps_life 10\n") + c.body +
                          "\tps_spline_track \"Speed\",0,1,1;0,0,0,0;\n");
        ASSERT_NE(system, nullptr);
        system->gravity = 0.0f;
        system->Update(0.064f);
        uint32_t checked = 0;
        for (uint32_t i = 0; i < system->GetNumber(); ++i)
        {
            Vector3 p;
            if (!system->IsParticleAlive(i) || !system->GetParticlePosition(p, i))
                continue;
            ++checked;
            EXPECT_TRUE(c.inside(p)) << c.what << " " << p.x << " " << p.y << " " << p.z;
        }
        EXPECT_GE(checked, 60u) << c.what;
        scene.DeleteObject(system->uid);
    }
}

TEST_F(Particles, TheAtlasCellRunsThroughTheFramesOverALife)
{
    const struct
    {
        bool randomRow;
        float t;
        int32_t column;
        int32_t row;
    } cases[] = {
        {false, 0.0f, 0, 0}, {false, 0.3f, 2, 0}, {false, 0.6f, 4, 1}, {false, 0.9f, 7, 1},
    };
    for (const auto& c : cases)
    {
        ZPParticlesSystem* system =
            Load("atlas", "\tps_number 1\n\tps_life 1\n\tps_emissionspeed 1000\n\tpsdwflags 0\n\tframesu 4\n\tframesv 2\n");
        ASSERT_NE(system, nullptr);
        system->Update(0.001f);
        ASSERT_TRUE(system->IsParticleAlive(0));
        if (c.t > 0.0f)
            system->Update(c.t - 0.001f);
        const ParticleRecord& record = system->GetRecords()[0];
        EXPECT_EQ(record.atlasColumn, c.column) << c.t;
        EXPECT_EQ(record.atlasRow, c.row) << c.t;
        scene.DeleteObject(system->uid);
    }
}

TEST_F(Particles, SpinNeedsItsBitWhateverTheTrackSays)
{
    for (uint32_t flags : {0x20u, 0x820u})
    {
        ZPParticlesSystem* system = Load("spin", "\tps_number 4\n\tps_emissionspeed 100\n\tspinrand 5\n"
                                                 "\tspinstartrandom 0\n\tpsdwflags " + std::to_string(flags) +
                                                     "\n\tps_spline_track \"Spin\",0,1,1;0,3,0,0;\n");
        ASSERT_NE(system, nullptr);
        system->Update(0.011f);
        system->Update(0.2f);
        float turned = 0.0f;
        for (const ParticleRecord& r : system->GetRecords())
            turned += std::fabs(r.angle);
        if (flags & 0x800)
            EXPECT_GT(turned, 0.0f);
        else
            EXPECT_EQ(turned, 0.0f);
        scene.DeleteObject(system->uid);
    }
}

TEST_F(Particles, CapacityAndRecordQueriesAreGuarded)
{
    ZPParticlesSystem* system = Load("big", "\tps_number 20000\n");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetNumber(), PARTICLES_MAX_CAPACITY);
    EXPECT_TRUE(log.Contains("clamped to 16384")) << log.Text();
    Vector3 p(1, 2, 3);
    EXPECT_FALSE(system->GetParticlePosition(p, PARTICLES_MAX_CAPACITY));
    EXPECT_EQ(Vec3Length(p), 0.0f);
    EXPECT_FALSE(system->IsParticleAlive(PARTICLES_MAX_CAPACITY + 5));
    EXPECT_EQ(system->GetParticleLifetime(PARTICLES_MAX_CAPACITY), 0.0f);
    EXPECT_EQ(system->GetParticleLifetime(0), 10.0f);
}

TEST_F(Particles, TheRenderEmitterFlagIsRefused)
{
    ZPParticlesSystem* system = Load("flags", "\tpsdwflags 160\n");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->GetPsFlags(), 0x20u);
    EXPECT_TRUE(log.Contains("Render Emitter flag"));
}

TEST_F(Particles, AStartUpTimeFillsTheSystemBeforeItsFirstFrame)
{
    ZPParticlesSystem* system =
        Load("smoke", "\tps_number 100\n\tps_life 5\n\tps_emissionspeed 10\n\tpsdwflags 32\n\tdynamicstartuptime 2\n");
    ASSERT_NE(system, nullptr);
    // About two seconds at ten a second.
    EXPECT_GE(system->GetEmittedCount(), 19u);
    EXPECT_LE(system->GetEmittedCount(), 21u);
    EXPECT_FALSE(system->fixedStepMode);
}

TEST_F(Particles, FadeOutEndsOnceTheSystemTimePassesTheDuration)
{
    ZPParticlesSystem* system = Load("fade", "\tps_number 10\n\tps_emissionspeed 100\n\tpsdwflags 32\n");
    ASSERT_NE(system, nullptr);
    system->Update(0.05f);
    system->StartFade(3.0f, false);
    EXPECT_EQ(system->GetRecords()[0].colour, 0xFFFFFFFFu);
    system->Update(0.3f);
    EXPECT_EQ(system->GetRecords()[0].colour, 0xE6E6E6E6u); // 255 - (int)(0.3 / 3 x 255)
    system->totalTime = 10.0f;
    system->Update(0.01f);
    EXPECT_EQ(system->fadeMode, -1);
}

TEST_F(Particles, EverySampleReadsBackWhatItWrites)
{
    for (const char* sample : {"fire", "sparks", "smoke", "dust"})
    {
        std::ifstream in(SourceDir() + "/data/Resources/FX/Particles/" + sample + ".scene", std::ios::binary);
        ASSERT_TRUE(in) << sample;
        std::stringstream content;
        content << in.rdbuf();
        const std::string text = content.str();
        ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "sample.scene")) << sample;
        ZPParticlesSystem* first = Find(sample);
        ASSERT_NE(first, nullptr) << sample;
        const std::string written = Written(*first);
        EXPECT_EQ(written.rfind(std::string("particles \"") + sample + "\" \n{\r\n", 0), 0u) << written;
        std::string again = written;
        again.replace(again.find('"') + 1, std::string(sample).size(), "copy");
        ASSERT_TRUE(scene.LoadSceneText(again.c_str(), int32_t(again.size()), "copy.scene"));
        ZPParticlesSystem* second = Find("copy");
        ASSERT_NE(second, nullptr) << sample;
        EXPECT_EQ(WithoutUid(Written(*second)), WithoutUid(again)) << sample;
        // Loading the copy replaced the scene; the next sample replaces it again.
    }
}

TEST_F(Particles, TemplatesSaveAndLoadEveryWrittenKey)
{
    TempDir dir;
    ParticleTemplates library(geometry.get());
    ZPParticlesSystem* source = Load("src", "\tps_number 500\n\tps_life 2.5\n\tgravity 3\n\tairres 0.25\n"
                                            "\tps_emissionspeed 20\n\tps_emismult 3\n\tps_emittervol 1,2,3\n"
                                            "\tspinrand 0.5\n\tspeedrand 0.75\n\tsinpr 1.5\n\tpsdwflags 1089\n"
                                            "\tfile \"resources\\fx\\particles\\spark.tga\"\n"
                                            "\tps_spline_track \"Size\",0,2,2;0,0.5,0,0;1,1.5,0.1,0.2;\n");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(library.AddTemplate("sparks", source));
    EXPECT_FALSE(library.AddTemplate("sparks", source));
    const std::string path = dir.File("templates.txt");
    ASSERT_TRUE(library.Save(path.c_str()));
    const std::string first = library.FormatText();

    ParticleTemplates loaded(geometry.get());
    ASSERT_TRUE(loaded.Load(path.c_str())) << log.Text();
    ASSERT_EQ(loaded.GetTemplateCount(), 1u);
    EXPECT_EQ(loaded.FormatText(), first);
    ZPParticlesSystem* t = loaded.Find("sparks");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetNumber(), 500u);
    EXPECT_TRUE(t->GetRecords().empty());
    EXPECT_EQ(loaded.Find("Sparks"), nullptr);

    ZPParticlesSystem* target = Load("dst", "");
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(loaded.ApplyTemplate("SPARKS", target));
    ASSERT_TRUE(loaded.ApplyTemplate("sparks", target));
    EXPECT_EQ(target->GetNumber(), 500u);
    EXPECT_EQ(target->GetRecords().size(), 500u);
    EXPECT_FLOAT_EQ(target->GetLife(), 2.5f);
    EXPECT_FLOAT_EQ(target->GetEmitterVolume(1), 2.0f);
    EXPECT_STREQ(target->GetTextureName(), "resources\\fx\\particles\\spark.tga");
}

TEST_F(Particles, AnUnreadableTemplatesFileLeavesAnEmptyLibrary)
{
    ParticleTemplates library(geometry.get());
    EXPECT_FALSE(library.Load("/nonexistent/folder/templates.txt"));
    EXPECT_EQ(library.GetTemplateCount(), 0u);
    EXPECT_TRUE(log.Contains("cant load PS templates file: /nonexistent/folder/templates.txt")) << log.Text();
}

TEST_F(Particles, TheGeometryServiceDeletesABurstThatHasPlayedOut)
{
    const std::string text = "particles \"done\" \n{\n\tps_number 5\n\tps_life 0.2\n\tps_emissionspeed 100\n"
                             "\tpsdwflags 0\n}\n"
                             "particles \"steady\" \n{\n\tps_number 5\n\tps_life 0.2\n\tps_emissionspeed 100\n"
                             "\tpsdwflags 32\n}\n";
    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "two.scene"));
    ZPParticlesSystem* system = Find("done");
    ZPParticlesSystem* steady = Find("steady");
    ASSERT_NE(system, nullptr);
    ASSERT_NE(steady, nullptr);
    const ZPUID id = system->uid, steadyId = steady->uid;
    *geometry->UpdateAllObjectsFlag() = 1;
    for (ZPParticlesSystem* each : {system, steady})
    {
        each->fixedStepMode = true;
        each->fixedStep = 0.05f;
    }
    geometry->UpdateObjects();
    ASSERT_NE(ZPIGObject::FromUid(id), nullptr);
    EXPECT_EQ(system->GetEmittedCount(), 5u);
    for (int i = 0; i < 20; ++i)
        geometry->UpdateObjects();
    EXPECT_EQ(ZPIGObject::FromUid(id), nullptr);
    EXPECT_NE(ZPIGObject::FromUid(steadyId), nullptr);
}

namespace particles_test {

// A burst of `count` particles at the origin moving along +x at one unit a
// second with a trail line inside its block.
const char* const kTrailScene =
    "particles \"src\" \n{\n\tps_number 2\n\tps_life 4\n\tps_emissionspeed 1000\n\tpsdwflags 0\n"
    "\tgravity 0\n\tspinstartrandom 0\n\tcoords 0,0,0,0,1.5707963,0\n"
    "\tchild goclass \"ZPGoLine\" \"trail\" \n{\n\tdwflags 33\n}\n}\n";

} // namespace particles_test

TEST_F(Particles, TrailLinesFollowLiveParticlesAndLoseTheirTails)
{
    ASSERT_TRUE(scene.LoadSceneText(particles_test::kTrailScene, int32_t(std::strlen(particles_test::kTrailScene)), "trail.scene"));
    ZPParticlesSystem* system = Find("src");
    ASSERT_NE(system, nullptr);
    ZPUID id;
    scene.FindObject(id, "trail", ZPUID());
    auto* trail = dynamic_cast<ZPGoLine*>(ZPIGObject::FromUid(id));
    ASSERT_NE(trail, nullptr);
    system->Update(0.002f);
    ASSERT_EQ(Alive(*system), 2u);
    trail->Step(0.0f);
    ASSERT_EQ(trail->GetLines().size(), 2u);
    // Two coincident points at the particle's position, nothing drawn yet.
    const ParticleLine& first = trail->GetLines()[0];
    ASSERT_EQ(first.points.size(), 2u);
    EXPECT_EQ(Vec3Length(first.points[0].position - first.points[1].position), 0.0f);
    // Moving along: points are laid about a segment length apart and the
    // tail stays its tail length behind the head.
    for (int i = 0; i < 10; ++i)
    {
        system->Update(0.1f);
        trail->Step(0.1f);
    }
    const ParticleLine& line = trail->GetLines()[0];
    ASSERT_GE(line.points.size(), 3u);
    for (size_t j = 2; j + 1 < line.points.size(); ++j)
        EXPECT_NEAR(Vec3Length(line.points[j].position - line.points[j - 1].position), 0.3f, 0.11f) << j;
    EXPECT_NEAR(Vec3Length(line.points[1].position - line.points[0].position), line.tailLength, 1e-4f);
    EXPECT_GT(trail->GetTriangleCount(), 0u);
    EXPECT_EQ(trail->GetTriangles().size(), size_t(trail->GetTriangleCount()) * 3);
    // The age runs in particle lifetimes and stops at 1.
    for (int i = 0; i < 50; ++i)
        trail->Step(0.1f);
    EXPECT_EQ(trail->GetLines()[0].age, 1.0f);
}

TEST_F(Particles, DeadParticlesLeaveLinesThatShrinkAway)
{
    ASSERT_TRUE(scene.LoadSceneText(particles_test::kTrailScene, int32_t(std::strlen(particles_test::kTrailScene)), "trail.scene"));
    ZPParticlesSystem* system = Find("src");
    ZPUID id;
    scene.FindObject(id, "trail", ZPUID());
    auto* trail = dynamic_cast<ZPGoLine*>(ZPIGObject::FromUid(id));
    ASSERT_NE(system, nullptr);
    ASSERT_NE(trail, nullptr);
    system->Update(0.002f);
    for (int i = 0; i < 5; ++i)
    {
        system->Update(0.1f);
        trail->Step(0.1f);
    }
    ASSERT_EQ(trail->GetLines().size(), 2u);
    system->Stop();
    ASSERT_EQ(Alive(*system), 0u);
    trail->Step(0.1f);
    for (const ParticleLine& line : trail->GetLines())
        EXPECT_EQ(line.particle, -1);
    // Both detached lines are eaten and dropped in the same updates: the
    // removal of the first does not skip the second.
    for (int i = 0; i < 200 && !trail->GetLines().empty(); ++i)
        trail->Step(0.1f);
    EXPECT_TRUE(trail->GetLines().empty());
}

TEST_F(Particles, ATrailWithoutTargetMakesNothingAndBuildingStopsAtTheVertexLimit)
{
    ZPGoLine alone(geometry.get());
    alone.Step(0.1f);
    EXPECT_TRUE(alone.GetLines().empty());
    EXPECT_EQ(alone.GetTriangleCount(), 0u);
    // Two lines of 6000 points each: 23996 triangles counted, vertices
    // written only up to 60000.
    for (int n = 0; n < 2; ++n)
    {
        ParticleLine line;
        for (int j = 0; j < 6000; ++j)
        {
            line.points.push_back({Vector3(float(j), 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0), 0.3f, 1.0f});
            line.sides.push_back({float(j), 1.0f, 0.0f, 0.0f, 0.0f});
            line.sides.push_back({float(j), -1.0f, 0.0f, 0.0f, 0.0f});
        }
        alone.lines.push_back(line);
    }
    alone.BuildGeometry();
    EXPECT_EQ(alone.GetTriangleCount(), 23996u);
    const std::vector<ParticleLineVertex>& triangles = alone.GetTriangles();
    ASSERT_EQ(triangles.size(), 23996u * 3);
    EXPECT_NE(triangles[59999].y, 0.0f);
    EXPECT_EQ(triangles[60000].y, 0.0f);
    // u runs from 1 at the tail to 0 at the head; v is 0 on the left edge.
    EXPECT_FLOAT_EQ(triangles[0].u, 1.0f);
    EXPECT_EQ(triangles[0].v, 0.0f);
    EXPECT_EQ(triangles[1].v, 1.0f);
}

TEST_F(Particles, TrajectoryParticlesNeverReadPastTheLastPath)
{
    std::ifstream in(SourceDir() + "/data/Resources/FX/Lines/zigzag.pt", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZPParticlesSystem* system =
        Load("traj", "\tps_number 4\n\tps_life 5\n\tps_emissionspeed 100\n\tpsdwflags 0\n\tusingtrajectory 1\n");
    ASSERT_NE(system, nullptr);
    ASSERT_TRUE(system->trajectory->LoadTrackBytes(bytes.data(), bytes.size()));
    const uint32_t count = system->trajectory->GetCount();
    ASSERT_GT(count, 0u);
    system->Update(0.011f);
    ASSERT_TRUE(system->IsParticleAlive(0));
    for (ParticleRecord& record : system->particles)
        record.trajectoryIndex = int32_t(count); // the draw of 32767
    system->Update(0.25f);
    Vector3 expected;
    system->trajectory->GetPoint(expected, count - 1, system->GetRecords()[0].age);
    expected = Vec3TransformPoint(expected, system->GetRecords()[0].emitMatrix);
    Vector3 p;
    ASSERT_TRUE(system->GetParticlePosition(p, 0));
    EXPECT_LT(Vec3Length(p - expected), 1e-4f);
}

TEST_F(Particles, TemplateNamesAreStringsAFileCanHoldAgain)
{
    const struct
    {
        const char* text;
        const char* name;
        uint32_t number;
    } cases[] = {
        {"particles \"ok\" \n{\n\tps_number 7\n}\n", "ok", 7},
        {"particles {\n\tps_number 8\n}\n", "", 8},            // no name: the block is still read
        {"particles \"a\nb\" {\n\tps_number 9\n}\n", "", 9},   // a line break in the name
        {"particles \"x\" ps_number 5\n", "x", 0},              // no brace: defaults, then skipping
    };
    for (const auto& c : cases)
    {
        ParticleTemplates library(geometry.get());
        library.ReadText(c.text, int32_t(std::strlen(c.text)), "names.txt");
        ASSERT_EQ(library.GetTemplateCount(), 1u) << c.text;
        EXPECT_STREQ(library.GetTemplateName(0), c.name) << c.text;
        EXPECT_EQ(library.templates[0]->GetNumber(), c.number) << c.text;
        EXPECT_EQ(library.GetTemplateName(1), nullptr);
    }
}

TEST_F(Particles, SurfacePointsLieOnThePickedObjectSeenFromAbove)
{
    const std::string text = "particles \"emitter\" \n{\n\tps_number 4\n}\n"
                             "particles \"target\" \n{\n\tcoords 0,0,0,0,0,0\n}\n";
    ASSERT_TRUE(scene.LoadSceneText(text.c_str(), int32_t(text.size()), "pick.scene"));
    ZPParticlesSystem* emitter = Find("emitter");
    ZPParticlesSystem* target = Find("target");
    ASSERT_NE(emitter, nullptr);
    ASSERT_NE(target, nullptr);
    // The target's bounds: its cube of +-10 tools units.
    const float reach = 10.0f * graphics->GetRenderParamsRef().toolsScale;
    target->worldBox.SetMinMax(Vector3(-reach, -reach, -reach), Vector3(reach, reach, reach));
    emitter->pickedObject = target->uid;
    emitter->surfacePointCount = 12;
    emitter->BuildSurfacePoints();
    ASSERT_EQ(emitter->surfacePoints.size(), 12u);
    for (const Vector3& p : emitter->surfacePoints)
    {
        EXPECT_NEAR(p.z, reach, 1e-4f);
        EXPECT_LE(std::fabs(p.x), reach + 1e-5f);
        EXPECT_LE(std::fabs(p.y), reach + 1e-5f);
    }
    // An object that no ray meets: every point gives up after its misses
    // and the sampling ends with the points found (none).
    target->worldBox.SetMinMax(Vector3(50, 50, -1), Vector3(60, 60, 1));
    emitter->BuildSurfacePoints();
    EXPECT_TRUE(emitter->surfacePoints.empty());
    // Without a picked object every point is zero.
    emitter->pickedObject = ZPUID();
    emitter->BuildSurfacePoints();
    ASSERT_EQ(emitter->surfacePoints.size(), 12u);
    EXPECT_EQ(Vec3Length(emitter->surfacePoints[5]), 0.0f);
}
