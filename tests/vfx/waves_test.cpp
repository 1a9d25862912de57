// Shock waves, spell spheres and sprite polygons as scene objects: births,
// ring and sphere updates, the ring mesh, pass rules, blocks and copies.
#include "geometry/render_test_support.h"

#include "base/crt_rand.h"
#include "geometry/zp_postprocess.h"
#include "kernel/zp_globals.h"
#include "objects/effects/zp_go_poly.h"
#include "objects/effects/zp_go_shockwave.h"
#include "objects/effects/zp_go_sphere.h"
#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <cmath>
#include <string>
#include <vector>

using namespace geometry_test;

namespace waves_test {

class Waves : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
        crt_srand(1);
    }
    void TearDown() override
    {
        PostEffectPassMask = 1;
        scene.Shutdown();
    }

    bool LoadText(const std::string& text) { return scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene"); }
    template <class T>
    T* Find(const char* objectName)
    {
        ZPUID id;
        scene.FindObject(id, objectName, ZPUID());
        return dynamic_cast<T*>(ZPIGObject::FromUid(id));
    }
    template <class T>
    T* LoadClass(const char* className, const std::string& body, const char* objectName = "o")
    {
        EXPECT_TRUE(LoadText(std::string("goclass \"") + className + "\" \"" + objectName + "\" \n{\n" + body + "}\n"));
        return Find<T>(objectName);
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
    // Written, read back into a fresh scene and written again: both texts
    // but for their uid lines.
    template <class T>
    void ExpectRoundTrip(T& object, const char* objectName)
    {
        const std::string first = Written(object);
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
        ASSERT_TRUE(LoadText(first));
        T* back = Find<T>(objectName);
        ASSERT_NE(back, nullptr) << first;
        EXPECT_EQ(WithoutUid(Written(*back)), WithoutUid(first));
    }
    // Draw calls of one Render in a pass, with the capture flag as given.
    uint32_t DrawsIn(ZPIGObject& object, uint32_t pass, bool capture = false)
    {
        geometry->SetGlowPass(capture);
        PostEffectPassMask = pass;
        const uint32_t before = g_drawCounters[1];
        object.Render();
        PostEffectPassMask = 1;
        geometry->SetGlowPass(false);
        return g_drawCounters[1] - before;
    }

    ZP_SCENE scene;
};

std::string Flat(const std::string& extra)
{
    return "\tteselation 8\n\ttimeresprandom 0\n\tps_spline_track \"Radius0\",0,5,1;0,1,0,0;\n"
           "\tps_spline_track \"Radius1\",0,5,1;0,2,0,0;\n" + extra;
}

} // namespace waves_test

using waves_test::Flat;
using waves_test::Waves;

// ---------------------------------------------------------------------------
// Shock wave births and rings

TEST_F(Waves, ShockWaveBirthsFollowLoopNumwaveAndInterval)
{
    struct Case
    {
        const char* body;
        int steps;
        uint32_t born;
    };
    const Case cases[] = {
        // Without loop three rings in all, however long it runs.
        {"\tloop 0\n\tnumwave 3\n\ttimeresp 0.1\n\tage 0.2\n", 100, 3},
        // With loop the records are used again as rings die: a ring lives
        // through four steps and its record is free in the fifth, so three
        // births every five steps.
        {"\tloop 1\n\tnumwave 3\n\ttimeresp 0.1\n\tage 0.2\n", 100, 60},
        // An interval of 0 fills every free record in the first frame.
        {"\tloop 1\n\tnumwave 5\n\ttimeresp 0\n\tage 10\n", 1, 5},
        // No records: nothing is born.
        {"\tloop 1\n\tnumwave 0\n\ttimeresp 0\n\tage 10\n", 10, 0},
    };
    for (const Case& c : cases)
    {
        auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave", Flat(c.body));
        ASSERT_NE(wave, nullptr) << c.body;
        for (int i = 0; i < c.steps; ++i)
            wave->Step(0.05f);
        EXPECT_EQ(wave->bornCount, c.born) << c.body;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Waves, ShockWavePlayAfterPauseAllowsAsManyAgain)
{
    auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave", Flat("\tloop 0\n\tnumwave 3\n\ttimeresp 0.1\n\tage 0.2\n"));
    ASSERT_NE(wave, nullptr);
    for (int i = 0; i < 40; ++i)
        wave->Step(0.05f);
    EXPECT_EQ(wave->bornTotal, 3u);
    wave->Play(); // never stopped: nothing changes
    EXPECT_EQ(wave->bornCount, 3u);
    wave->Pause();
    for (int i = 0; i < 40; ++i)
        wave->Step(0.05f);
    EXPECT_EQ(wave->bornTotal, 3u);
    wave->Play();
    EXPECT_EQ(wave->bornCount, 0u);
    for (int i = 0; i < 40; ++i)
        wave->Step(0.05f);
    EXPECT_EQ(wave->bornTotal, 6u);
}

TEST_F(Waves, ShockWaveDontDieKeepsRingsWhereTheyWereBorn)
{
    struct Case
    {
        bool localWave;
        Vector3 centre;
    };
    for (const Case c : {Case{false, Vector3(1, 2, 3)}, Case{true, Vector3()}})
    {
        auto* wave = LoadClass<ZPGoShockWave>(
            "ZPGoShockWave", Flat(std::string("\tcoords 1,2,3,0,0,0\n\tdontdie 1\n\tnumwave 1\n\tage 0.5\n\ttimeresp 0\n"
                                              "\tlocalwave ") + (c.localWave ? "1\n" : "0\n")));
        ASSERT_NE(wave, nullptr);
        wave->Step(0.1f);
        wave->SetPosition(Vector3(9, 9, 9));
        for (int i = 0; i < 40; ++i)
            wave->Step(0.1f);
        ASSERT_EQ(wave->AliveCount(), 1u) << c.localWave;
        EXPECT_EQ(wave->bornTotal, 1u);
        EXPECT_LE(wave->rings[0].age, 1.0f);
        EXPECT_FLOAT_EQ(wave->rings[0].centre.x, c.centre.x) << c.localWave;
        EXPECT_FLOAT_EQ(wave->rings[0].centre.z, c.centre.z) << c.localWave;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Waves, ShockWaveRingPastItsLifeLeavesTheMeshAndTeselationZeroDrawsNothing)
{
    auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave", Flat("\tnumwave 1\n\tloop 0\n\tage 0.5\n\ttimeresp 0\n"));
    ASSERT_NE(wave, nullptr);
    wave->Step(0.1f);
    EXPECT_EQ(wave->primitiveCount, 16u);
    EXPECT_EQ(wave->vertices.size(), 48u);
    wave->Step(0.45f);
    EXPECT_EQ(wave->AliveCount(), 0u);
    EXPECT_EQ(wave->primitiveCount, 0u);
    EXPECT_EQ(DrawsIn(*wave, 1), 0u);

    auto* empty = LoadClass<ZPGoShockWave>("ZPGoShockWave", Flat("\tteselation 0\n\tnumwave 2\n\ttimeresp 0\n"), "e");
    ASSERT_NE(empty, nullptr);
    empty->Step(0.1f);
    EXPECT_EQ(empty->AliveCount(), 2u);
    EXPECT_EQ(empty->primitiveCount, 0u);
    EXPECT_EQ(DrawsIn(*empty, 1), 0u);
}

TEST_F(Waves, ShockWaveTiltsFollowNoRotateAndRotate90)
{
    // The ring's axis leaves the vertical by the tilt once, twice (the cosine
    // squared) with rotate90, not at all with norotate alone.
    struct Case
    {
        int noRotate, rotate90, power;
    };
    for (const Case c : {Case{0, 0, 1}, Case{0, 1, 2}, Case{1, 0, 0}, Case{1, 1, 1}})
    {
        const std::string body = Flat("\tnumwave 1\n\ttimeresp 0\n\tage 10\n\tanglerandomx 0.6\n\tnormalalpha 0\n") +
                                 "\tnorotate " + std::to_string(c.noRotate) + "\n\trotate90 " +
                                 std::to_string(c.rotate90) + "\n";
        auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave", body);
        ASSERT_NE(wave, nullptr);
        wave->Step(0.01f);
        ASSERT_EQ(wave->primitiveCount, 16u);
        const float tilt = wave->rings[0].tiltX;
        ASSERT_GT(std::fabs(tilt), 0.01f);
        // Two edge points of the inner circle a quarter turn apart span the
        // ring's plane with the centre.
        const ShockWaveVertex& a = wave->vertices[0];
        const ShockWaveVertex& b = wave->vertices[2 * 6];
        const Vector3 p(a.x, a.y, a.z), q(b.x, b.y, b.z);
        Vector3 n(p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x);
        Vec3Normalize(n);
        EXPECT_NEAR(std::fabs(n.y), std::pow(std::cos(tilt), float(c.power)), 1e-4f)
            << "norotate " << c.noRotate << " rotate90 " << c.rotate90;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Waves, ShockWaveAlphaAboveOneWrapsTheAlphaByte)
{
    struct Case
    {
        float alpha;
        uint32_t byte;
    };
    for (const Case c : {Case{0.5f, 127}, Case{1.0f, 255}, Case{2.0f, 254}, Case{1.5f, 126}})
    {
        auto* wave = LoadClass<ZPGoShockWave>(
            "ZPGoShockWave", Flat("\tnumwave 1\n\ttimeresp 0\n\tage 10\n\tnormalalpha 0\n\tps_spline_track \"Alpha\",0,2,1;0," +
                                  std::to_string(c.alpha) + ",0,0;\n"));
        ASSERT_NE(wave, nullptr);
        wave->Step(0.01f);
        ASSERT_FALSE(wave->vertices.empty());
        EXPECT_EQ(wave->vertices[0].colour >> 24, c.byte) << c.alpha;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Waves, ShockWavePassRulesOfDistortionObjects)
{
    struct Case
    {
        int distortion, baseRender;
        uint32_t pass;
        bool capture;
        uint32_t draws;
    };
    const Case cases[] = {
        {0, 1, 1, false, 1}, {0, 1, 8, false, 0}, {0, 0, 1, false, 0},
        // A distorting ring draws its distortion, then its base layer, in pass 8.
        {1, 1, 8, false, 2}, {1, 0, 8, false, 1},
        // In pass 1 only while the post effect captures the scene.
        {1, 1, 1, false, 0}, {1, 1, 1, true, 1}, {1, 0, 1, true, 0},
        {0, 1, 2, false, 0},
    };
    for (const Case& c : cases)
    {
        auto* wave = LoadClass<ZPGoShockWave>(
            "ZPGoShockWave", Flat("\tnumwave 1\n\ttimeresp 0\n\tage 10\n\tdistortion " + std::to_string(c.distortion) +
                                  "\n\tbaserender " + std::to_string(c.baseRender) + "\n"));
        ASSERT_NE(wave, nullptr);
        wave->Step(0.01f);
        EXPECT_EQ(DrawsIn(*wave, c.pass, c.capture), c.draws)
            << "distortion " << c.distortion << " baserender " << c.baseRender << " pass " << c.pass << " capture "
            << c.capture;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Waves, ShockWaveCountsFromAFileAreBounded)
{
    auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave",
                                          "\tnumwave 2000000000\n\tteselation 2000000000\n\ttimeresp 0\n");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->rings.size(), size_t(ZPGoShockWave::kMaxRings));
    EXPECT_EQ(wave->teselation, uint32_t(ZPGoShockWave::kMaxTeselation));
    wave->Step(0.01f);
    EXPECT_LE(wave->primitiveCount, ZPGoShockWave::kMaxTriangles);
    auto* negative = LoadClass<ZPGoShockWave>("ZPGoShockWave", "\tnumwave -5\n\tteselation -7\n", "n");
    ASSERT_NE(negative, nullptr);
    EXPECT_TRUE(negative->rings.empty());
    EXPECT_EQ(negative->teselation, 0u);
}

// ---------------------------------------------------------------------------
// Shock wave blocks and copies

TEST_F(Waves, ShockWaveBlocksRoundTrip)
{
    const char* const bodies[] = {
        "",
        "\ttexture \"resources\\fx\\waves\\wave_ring.tga\"\n\ttech \"spel_line\"\n\tteselation 12\n"
        "\ttextureteselation 2.5\n\tage 3\n\ttimeresp 0.25\n\ttimeresprandom 0.5\n\tanglerandomx 0.1\n"
        "\tanglerandomz 0.2\n\tnumwave 4\n\tloop 0\n\tcilindernormal 1\n\tdistortion 1\n\tnormalalpha 0\n"
        "\tbaserender 0\n\talphablend 1\n\tvertile 2\n\tlooktocamera 1\n\tfog_of_war 1\n"
        "\tignorelooktocameraparent 1\n\tlocalwave 1\n\tdontdie 1\n\tnorotate 1\n\trotate90 1\n"
        "\talways_in_frustum 1\n\tps_spline_track \"radius1\",0,4,2;0,1,0,0;1,3,0.5,0.5;\n",
    };
    for (const char* body : bodies)
    {
        auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave", body, "w");
        ASSERT_NE(wave, nullptr);
        ExpectRoundTrip(*wave, "w");
    }
    auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave", bodies[1], "w2");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->rings.size(), 4u);
    EXPECT_TRUE(wave->ignoreLookToCameraParent && wave->localWave && wave->alwaysInFrustum && !wave->loop);
    EXPECT_FLOAT_EQ(wave->verTile, 2.0f);
    EXPECT_EQ(wave->GetTrack(1)->keys.GetCount(), 2u);
}

TEST_F(Waves, ShockWaveMarkedNotToBeWrittenWritesNothing)
{
    auto* wave = LoadClass<ZPGoShockWave>("ZPGoShockWave", "\tdwflags 4194305\n");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(Written(*wave), "");
}

TEST_F(Waves, ShockWaveBlockWithoutBraceStillEntersAndResamples)
{
    ASSERT_TRUE(LoadText("goclass \"ZPGoShockWave\" \"bare\"\n"));
    auto* wave = Find<ZPGoShockWave>("bare");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetTrack(0)->samples.GetCount(), 50u);
}

TEST_F(Waves, WaveAndSphereBlocksWithoutGeometryServiceFail)
{
    ZPGoShockWave wave(nullptr);
    ZPGoSphere sphere(nullptr);
    const struct
    {
        ZPIGObject* object;
        const char* check;
    } cases[] = {
        {&wave, "ERROR: zp_go_shockwave, 787"},
        {&sphere, "ERROR: zp_go_sphere, 558"},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        ZP_PARSER parser(false);
        const char text[] = "\"o\" { loop 0 age 9 }";
        parser.SetText(text, int32_t(sizeof text - 1));
        CDynamicArray<GoLinkRecord> links;
        EXPECT_FALSE(c.object->ReadFromScript(ZPUID(), parser, links, nullptr)) << c.check;
        const std::string logged = log.Text();
        const size_t first = logged.find(c.check);
        ASSERT_NE(first, std::string::npos) << logged;
        EXPECT_NE(logged.find(c.check, first + 1), std::string::npos) << logged;
        EXPECT_NE(logged.find("no geometry service"), std::string::npos) << logged;
    }
    // Nothing of the block was read.
    EXPECT_TRUE(wave.loop && sphere.loop);
}

TEST_F(Waves, ShockWaveCopyCarriesEverySettingAndFreshRings)
{
    auto* source = LoadClass<ZPGoShockWave>(
        "ZPGoShockWave", Flat("\tnumwave 3\n\tlocalwave 1\n\tignorelooktocameraparent 1\n\tvertile 3\n\tdistortion 1\n"
                              "\ttimeresp 0\n\tage 7\n"), "s");
    ASSERT_NE(source, nullptr);
    source->Step(0.1f);
    ZPGoShockWave target(geometry.get());
    target.tracks.Add("extra");
    ASSERT_EQ(target.GetTrackCount(), 12u);
    EXPECT_FALSE(source->CopySettingsTo(nullptr));
    ASSERT_TRUE(source->CopySettingsTo(&target));
    EXPECT_EQ(target.GetTrackCount(), source->GetTrackCount());
    EXPECT_EQ(target.rings.size(), 3u);
    EXPECT_EQ(target.AliveCount(), 0u);
    EXPECT_TRUE(target.localWave);
    EXPECT_TRUE(target.ignoreLookToCameraParent);
    EXPECT_TRUE(target.distortion);
    EXPECT_FLOAT_EQ(target.verTile, 3.0f);
    EXPECT_FLOAT_EQ(target.age, 7.0f);
    target.name = "s";
    EXPECT_EQ(WithoutUid(Written(target)).substr(WithoutUid(Written(target)).find("\tdwflags")),
              WithoutUid(Written(*source)).substr(WithoutUid(Written(*source)).find("\tdwflags")));
}

// ---------------------------------------------------------------------------
// Spheres

TEST_F(Waves, SphereBirthsOnePerFrameByIntervalOverCount)
{
    auto* sphere = LoadClass<ZPGoSphere>("ZPGoSphere", "\tDONTDIE 0\n\tLOOP 0\n\tNUMSPHERE 3\n\tTIMERESP 0.3\n"
                                                       "\tTIMERESPRANDOM 0\n\tAGE 10\n");
    ASSERT_NE(sphere, nullptr);
    // The first in the first frame; then each time the timer passes 0.3 / 3.
    const uint32_t expected[10] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 3};
    for (int frame = 0; frame < 10; ++frame)
    {
        sphere->Step(0.04f);
        EXPECT_EQ(sphere->bornCount, expected[frame]) << "frame " << frame;
    }
    for (int frame = 0; frame < 100; ++frame)
        sphere->Step(0.04f);
    EXPECT_EQ(sphere->bornTotal, 3u);
}

TEST_F(Waves, SphereDefaultsLiveForEverAndNoSpheresBearNothing)
{
    auto* sphere = LoadClass<ZPGoSphere>("ZPGoSphere", "");
    ASSERT_NE(sphere, nullptr);
    sphere->Step(0.01f);
    EXPECT_EQ(sphere->AliveCount(), 1u);
    for (int i = 0; i < 300; ++i)
        sphere->Step(0.1f);
    EXPECT_EQ(sphere->AliveCount(), 1u);
    EXPECT_EQ(sphere->bornTotal, 1u);
    EXPECT_EQ(DrawsIn(*sphere, 1), 1u);

    auto* none = LoadClass<ZPGoSphere>("ZPGoSphere", "\tNUMSPHERE 0\n", "none");
    ASSERT_NE(none, nullptr);
    for (int i = 0; i < 10; ++i)
        none->Step(0.1f);
    EXPECT_EQ(none->bornTotal, 0u);
    EXPECT_EQ(DrawsIn(*none, 1), 0u);
}

TEST_F(Waves, SpherePlayStopAndPause)
{
    auto* sphere = LoadClass<ZPGoSphere>("ZPGoSphere", "\tNUMSPHERE 2\n\tTIMERESP 0\n");
    ASSERT_NE(sphere, nullptr);
    sphere->Step(0.1f);
    sphere->Step(0.1f);
    ASSERT_EQ(sphere->bornCount, 2u);
    EXPECT_FALSE(sphere->PlayRunning());
    EXPECT_EQ(sphere->bornCount, 2u);
    sphere->Stop();
    EXPECT_FALSE(sphere->stopped);
    sphere->Pause();
    EXPECT_EQ(DrawsIn(*sphere, 1), 0u);
    EXPECT_TRUE(sphere->PlayRunning());
    EXPECT_EQ(sphere->bornCount, 0u);
    EXPECT_EQ(sphere->AliveCount(), 2u);
    EXPECT_FLOAT_EQ(sphere->spheres[0].age, 0.0f);
}

TEST_F(Waves, SphereTessellationIsReadBeforeTheCountAndBounded)
{
    struct Case
    {
        const char* body;
        uint32_t primitives;
        uint32_t written;
    };
    const Case cases[] = {
        {"\tTESELATION 8\n", 2 * 32 * 32, 8},
        {"\tNUMSPHERE 1\n\tTESELATION 8\n", 2 * 32 * 32, 8},
        {"\tTESELATION 8\n\tNUMSPHERE 1\n", 2 * 8 * 8, 8},
        {"\tTESELATION 0\n\tNUMSPHERE 1\n", 0, 0},
        {"\tTESELATION 100000\n\tNUMSPHERE 1\n", 2 * 256 * 256, 256},
        {"\tTESELATION -3\n\tNUMSPHERE 1\n", 0, 0},
    };
    for (const Case& c : cases)
    {
        auto* sphere = LoadClass<ZPGoSphere>("ZPGoSphere", c.body);
        ASSERT_NE(sphere, nullptr) << c.body;
        EXPECT_EQ(sphere->primitiveCount, c.primitives) << c.body;
        EXPECT_EQ(sphere->teselation, c.written) << c.body;
        sphere->Step(0.1f);
        EXPECT_EQ(DrawsIn(*sphere, 1), c.primitives ? 1u : 0u) << c.body;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
    auto* many = LoadClass<ZPGoSphere>("ZPGoSphere", "\tNUMSPHERE 2000000000\n", "many");
    ASSERT_NE(many, nullptr);
    EXPECT_EQ(many->spheres.size(), size_t(ZPGoSphere::kMaxSpheres));
}

TEST_F(Waves, SphereRefractionFollowsThePostProcessSwitch)
{
    struct Case
    {
        int refraction, postfx;
        uint32_t pass;
        uint32_t draws;
        bool refracts;
    };
    const Case cases[] = {
        {1, 0, 1, 1, false}, {1, 0, 8, 1, false}, {1, 1, 1, 0, true}, {1, 1, 8, 1, true},
        {0, 1, 1, 1, false}, {0, 1, 8, 0, false}, {0, 0, 8, 1, false},
    };
    for (const Case& c : cases)
    {
        auto* sphere = LoadClass<ZPGoSphere>("ZPGoSphere", "\tREFRACTION " + std::to_string(c.refraction) + "\n");
        ASSERT_NE(sphere, nullptr);
        *geometry->PostProcessFlag() = uint8_t(c.postfx);
        sphere->Step(0.1f);
        EXPECT_EQ(DrawsIn(*sphere, c.pass), c.draws)
            << "refraction " << c.refraction << " postfx " << c.postfx << " pass " << c.pass;
        EXPECT_EQ(sphere->Refracts(), c.refracts);
        *geometry->PostProcessFlag() = 0;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Waves, SphereBlocksRoundTripAndAreWrittenWhateverTheFlags)
{
    const char* const bodies[] = {
        "",
        "\tdwflags 4194305\n\tTEXTURE \"resources\\fx\\waves\\wave_sphere.tga\"\n\tTECH \"particles\"\n"
        "\tTESELATION 12\n\tAGE 2\n\tTIMERESP 0.5\n\tTIMERESPRANDOM 0.25\n\tNUMSPHERE 3\n\tLOOP 0\n\tDONTDIE 0\n"
        "\tALPHATOCAMERA 1\n\tLOOKTOCAMERA 1\n\tREFRACTION 1\n\tPOLUSALPHANULL 1\n\tlocalmode 1\n"
        "\tps_spline_track \"pos_y\",0,2,2;0,0,0,0;1,1.5,0,0;\n",
    };
    for (const char* body : bodies)
    {
        auto* sphere = LoadClass<ZPGoSphere>("ZPGoSphere", body, "sp");
        ASSERT_NE(sphere, nullptr);
        EXPECT_NE(Written(*sphere).find("\t goclass \"ZPGoSphere\" \"sp\""), std::string::npos);
        ExpectRoundTrip(*sphere, "sp");
    }
    auto* sphere = LoadClass<ZPGoSphere>("ZPGoSphere", bodies[1], "sp2");
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->primitiveCount, 2u * 12 * 12);
    EXPECT_TRUE(sphere->localMode && sphere->polusAlphaNull && sphere->refraction && !sphere->dontDie);
}

// ---------------------------------------------------------------------------
// Sprite polygons

TEST_F(Waves, PolyPivotOffsetsPlaceTheRectangle)
{
    struct Case
    {
        float pivot;
        float x0, x1, z0, z1;
    };
    // wdt 2 and hgh 4 around pos (1, 0.5, -1).
    const Case cases[] = {{-1.0f, 1, 3, -1, 3}, {0.0f, 0, 2, -3, 1}, {1.0f, -1, 1, -5, -1}};
    for (const Case& c : cases)
    {
        const std::string p = std::to_string(c.pivot);
        auto* poly = LoadClass<ZPGoPoly>(
            "ZPGoPoly", "\tpoffset " + p + "," + p + "\n\tps_spline_track \"wdt\",0,10,1;0,2,0,0;\n"
                        "\tps_spline_track \"hgh\",0,10,1;0,4,0,0;\n\tps_spline_track \"pos_x\",0,1,1;0,1,0,0;\n"
                        "\tps_spline_track \"pos_y\",0,1,1;0,0.5,0,0;\n\tps_spline_track \"pos_z\",0,1,1;0,-1,0,0;\n");
        ASSERT_NE(poly, nullptr);
        poly->Step(0.1f);
        EXPECT_FLOAT_EQ(poly->x0, c.x0) << c.pivot;
        EXPECT_FLOAT_EQ(poly->x1, c.x1) << c.pivot;
        EXPECT_FLOAT_EQ(poly->z0, c.z0) << c.pivot;
        EXPECT_FLOAT_EQ(poly->z1, c.z1) << c.pivot;
        EXPECT_FLOAT_EQ(poly->vertices[2].x, c.x1);
        EXPECT_FLOAT_EQ(poly->vertices[2].z, c.z1);
        EXPECT_FLOAT_EQ(poly->vertices[2].y, 0.5f);
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(Waves, PolySizeTrackFillsWidthAndHeight)
{
    auto* poly = LoadClass<ZPGoPoly>("ZPGoPoly", "\tps_spline_track \"SIZE\",0,10,2;0,1,0,0;1,5,0,0;\n");
    ASSERT_NE(poly, nullptr);
    const SplineTrack* width = poly->GetTrack(uint32_t(poly->FindTrack("wdt")));
    const SplineTrack* height = poly->GetTrack(uint32_t(poly->FindTrack("hgh")));
    ASSERT_TRUE(width && height);
    EXPECT_EQ(height->keys.GetCount(), 2u);
    EXPECT_STREQ(height->name.GetText(), "hgh");
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_FLOAT_EQ(KeyTrack::Evaluate(width, t), KeyTrack::Evaluate(height, t));
    EXPECT_FLOAT_EQ(KeyTrack::Evaluate(height, 1.0f), 5.0f);
}

TEST_F(Waves, PolyCycleColourAndPlayback)
{
    auto* poly = LoadClass<ZPGoPoly>("ZPGoPoly", "\tloop 0\n\tlifetime 1\n\tps_spline_track \"wdt\",0,10,2;0,1,0,0;1,3,0,0;\n"
                                                 "\tps_spline_track \"a\",0,255,1;0,300,0,0;\n"
                                                 "\tps_spline_track \"g\",0,255,1;0,256,0,0;\n");
    ASSERT_NE(poly, nullptr);
    poly->Step(0.9f);
    const float width = poly->x1 - poly->x0;
    // a 300 shifts whole; g 256 keeps its low byte.
    EXPECT_EQ(poly->colour, (300u << 24) | (255u << 16) | (0u << 8) | 255u);
    poly->Step(0.5f); // past the lifetime without loop: the last shape stays
    EXPECT_FLOAT_EQ(poly->x1 - poly->x0, width);
    EXPECT_EQ(DrawsIn(*poly, 1), 1u);
    poly->Pause();
    EXPECT_EQ(DrawsIn(*poly, 1), 0u);
    poly->Play();
    EXPECT_EQ(DrawsIn(*poly, 1), 0u);
    EXPECT_FLOAT_EQ(poly->time, 0.0f);
    poly->Step(0.1f);
    EXPECT_EQ(DrawsIn(*poly, 1), 1u);
    poly->Stop();
    EXPECT_FLOAT_EQ(poly->time, 0.0f);
    EXPECT_FLOAT_EQ(poly->spinAngle, 0.0f);
}

TEST_F(Waves, PolyBlocksRoundTripAndTheUnsavedWritesNothing)
{
    auto* poly = LoadClass<ZPGoPoly>("ZPGoPoly", "\ttexture \"resources\\fx\\waves\\wave_glow.tga\"\n\ttech \"particles\"\n"
                                                 "\tlifetime 2.5\n\tloop 0\n\tlookatcamera 0\n\tpoffset -1,0.5\n"
                                                 "\ttransparent_final 1\n\tps_spline_track \"Spin\",0,2,2;0,1,0,0;1,2,0,0;\n",
                                     "p");
    ASSERT_NE(poly, nullptr);
    EXPECT_TRUE(poly->transparencyBits & TRANSPARENCY_FINAL);
    EXPECT_FLOAT_EQ(poly->pivotX, -1.0f);
    EXPECT_FLOAT_EQ(poly->pivotY, 0.5f);
    ExpectRoundTrip(*poly, "p");
    auto* hidden = LoadClass<ZPGoPoly>("ZPGoPoly", "\tdwflags 4194305\n", "h");
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(Written(*hidden), "");
}

TEST_F(Waves, ObjectsOfTheFactoryTypes)
{
    struct Case
    {
        int32_t type;
        const char* className;
        const char* name;
    };
    for (const Case c : {Case{26, "ZPGoShockWave", "?"}, Case{39, "ZPGoPoly", "poly"}})
    {
        ZPUID id;
        ASSERT_TRUE(scene.CreateObjectByType(id, c.type, nullptr)) << c.type;
        ZPIGObject* object = ZPIGObject::FromUid(id);
        ASSERT_NE(object, nullptr);
        EXPECT_STREQ(object->GetClassName(), c.className);
        EXPECT_EQ(id.kind, uint32_t(c.type));
    }
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObject("ZPGoSphere", id, "s"));
    EXPECT_EQ(id.kind, 29u);
}

TEST_F(Waves, ClonesOfWavesAndPolygonsLookLikeTheirSources)
{
    ASSERT_TRUE(LoadText("goclass \"ZPGoShockWave\" \"w\" \n{\n" +
                         Flat("\tnumwave 5\n\tlocalwave 1\n\tvertile 2.5\n\tfog_of_war 1\n") +
                         "}\ngoclass \"ZPGoPoly\" \"p\" \n{\n\tlifetime 3\n\tpoffset 1,-1\n"
                         "\tps_spline_track \"SIZE\",0,10,1;0,4,0,0;\n}\n"));
    auto* wave = Find<ZPGoShockWave>("w");
    auto* poly = Find<ZPGoPoly>("p");
    ASSERT_TRUE(wave && poly);
    ZPUID waveCopy, polyCopy;
    ASSERT_TRUE(scene.CloneObject(wave->uid, &waveCopy, false));
    ASSERT_TRUE(scene.CloneObject(poly->uid, &polyCopy, false));
    auto* w = dynamic_cast<ZPGoShockWave*>(ZPIGObject::FromUid(waveCopy));
    auto* p = dynamic_cast<ZPGoPoly*>(ZPIGObject::FromUid(polyCopy));
    ASSERT_TRUE(w && p);
    EXPECT_EQ(w->rings.size(), 5u);
    EXPECT_TRUE(w->localWave && w->fogOfWar);
    EXPECT_FLOAT_EQ(w->verTile, 2.5f);
    EXPECT_FLOAT_EQ(KeyTrack::Evaluate(w->GetTrack(1), 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(p->lifetime, 3.0f);
    EXPECT_FLOAT_EQ(p->pivotX, 1.0f);
    EXPECT_FLOAT_EQ(p->pivotY, -1.0f);
    EXPECT_FLOAT_EQ(KeyTrack::Evaluate(p->GetTrack(uint32_t(p->FindTrack("hgh"))), 0.5f), 4.0f);
}

TEST_F(Waves, RenderPartDefaultsAndDeletionThroughTheInterface)
{
    ZPRenderPart* parts[2] = {new ZPGoShockWave(geometry.get()), new ZPGoSphere(geometry.get())};
    for (ZPRenderPart* part : parts)
    {
        uint32_t count = 77;
        EXPECT_EQ(part->GetVertexBuffer(&count), nullptr);
        EXPECT_EQ(count, 0u);
        count = 77;
        EXPECT_EQ(part->GetIndexBuffer(&count), nullptr);
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(part->QueryFlag());
        EXPECT_EQ(part->GetVertexStride(), 0u);
        EXPECT_EQ(part->GetElementCount(), 0u);
        const ZPRenderPartRecord* record = part->GetPartRecord();
        ASSERT_NE(record, nullptr);
        for (uint32_t word : record->words)
            EXPECT_EQ(word, 0u);
        // The whole object goes, its buffers and shaders with it.
        delete part;
    }
}
