// The sky and light objects as scene objects: the sun's block, position,
// visibility and flares; the sun beams' births; the light-and-shade
// controller's dimming; the projector's levels; the rain's lines.
#include "geometry/render_test_support.h"

#include "base/crt_rand.h"
#include "geometry/zp_light.h"
#include "objects/effects/zp_go_beamsun.h"
#include "objects/effects/zp_go_lightshade.h"
#include "objects/effects/zp_go_projector.h"
#include "objects/effects/zp_go_rain.h"
#include "objects/effects/zp_go_sun.h"
#include "scene/zp_scene.h"
#include "script/zp_parser.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace geometry_test;

namespace sky_test {

class SkyObjects : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
        crt_srand(1);
    }
    void TearDown() override { scene.Shutdown(); }

    bool LoadText(const std::string& text) { return scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene"); }
    template <class T>
    T* Find(const char* objectName)
    {
        ZPUID id;
        scene.FindObject(id, objectName, ZPUID());
        return dynamic_cast<T*>(ZPIGObject::FromUid(id));
    }
    ZPGoSun* LoadSun(const std::string& body)
    {
        EXPECT_TRUE(LoadText("SUN \"s\" \n{\n" + body + "}\n"));
        return Find<ZPGoSun>("s");
    }
    template <class T>
    T* LoadClass(const char* className, const std::string& body)
    {
        EXPECT_TRUE(LoadText(std::string("goclass \"") + className + "\" \"o\" \n{\n" + body + "}\n"));
        return Find<T>("o");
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
    // The text without its uid line (new ids on every load).
    static std::string WithoutUid(std::string text)
    {
        for (size_t at = text.find("\tuid "); at != std::string::npos; at = text.find("\tuid "))
            text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    }
    void SetStep(float dt)
    {
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = dt;
    }

    ZP_SCENE scene;
};

} // namespace sky_test

using sky_test::SkyObjects;

// ---------------------------------------------------------------------------
// The sun's block

TEST_F(SkyObjects, SunBlockReadsBackTheSameFlaresAndSettings)
{
    ZPGoSun* sun = LoadSun("\tcoords 1,2,3,0,0,0\n\tfadetime 2.5\n\tsunsize 0.4\n\thaloalpha 0.6\n\tusingskycoordinat 1\n"
                           "\tsunpos 0.5\n\ttimeofday 30\n\tstreakhidetime 0.25\n"
                           "\tflareelement 0.9 0.25 0.12 0 0 1 1\n\tflareelement 0.7 0.5 0.06 0.25 0 0.5 0.5\n"
                           "\tflareelement 0.5 1.2 0.2 0 0.5 1 1\n");
    ASSERT_NE(sun, nullptr);
    ASSERT_EQ(sun->flares.GetCount(), 3u);
    const std::string text = Written(*sun);
    EXPECT_NE(text.find("\tstreaknum 32.000000\r\n"), std::string::npos) << text;
    scene.Shutdown();
    ASSERT_TRUE(scene.Start());
    ASSERT_TRUE(LoadText(text));
    ZPGoSun* back = Find<ZPGoSun>("s");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->flares.GetCount(), 3u);
    const float expected[3][7] = {
        {0.9f, 0.25f, 0.12f, 0, 0, 1, 1}, {0.7f, 0.5f, 0.06f, 0.25f, 0, 0.5f, 0.5f}, {0.5f, 1.2f, 0.2f, 0, 0.5f, 1, 1}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const SunFlareElement& f = back->flares[i];
        const float got[7] = {f.brightness, f.position, f.size, f.uv[0], f.uv[1], f.uv[2], f.uv[3]};
        for (int k = 0; k < 7; ++k)
            EXPECT_FLOAT_EQ(got[k], expected[i][k]) << "flare " << i << " value " << k;
    }
    EXPECT_EQ(back->streaks.GetCount(), 32u);
    EXPECT_FLOAT_EQ(back->fadeTime, 2.5f);
    EXPECT_FLOAT_EQ(back->sunSize, 0.4f);
    EXPECT_FLOAT_EQ(back->haloAlpha, 0.6f);
    EXPECT_TRUE(back->skyCoordinates);
    EXPECT_FLOAT_EQ(back->startAngle, 0.5f);
    EXPECT_FLOAT_EQ(back->dayLength, 30.0f);
    EXPECT_FLOAT_EQ(back->streakHideTime, 0.25f);
    EXPECT_EQ(WithoutUid(Written(*back)), WithoutUid(text));
}

// A "streaknum" line sets the number of streaks, wherever it stands, and
// leaves the flare elements alone; a real count is read as its whole part.
TEST_F(SkyObjects, StreakCountLineSetsTheStreaksAndKeepsTheFlares)
{
    const struct
    {
        const char* body;
        uint32_t flares;
        uint32_t streaks;
    } cases[] = {
        {"\tstreaknum 3\n\tflareelement 1 0 1 0 0 1 1\n", 1, 3},
        {"\tflareelement 1 0 1 0 0 1 1\n\tflareelement 1 0 1 0 0 1 1\n\tstreaknum 5\n", 2, 5},
        {"\tflareelement 1 0 1 0 0 1 1\n\tstreaknum 7.000000\n", 1, 7},
        {"\tstreaknum 0\n", 0, 0},
        {"\tstreaknum -4\n", 0, 0},
        {"\tstreaknum 99999999\n", 0, 1024},
    };
    for (const auto& c : cases)
    {
        ZPGoSun* sun = LoadSun(c.body);
        ASSERT_NE(sun, nullptr) << c.body;
        EXPECT_EQ(sun->flares.GetCount(), c.flares) << c.body;
        EXPECT_EQ(sun->streaks.GetCount(), c.streaks) << c.body;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(SkyObjects, NullTextureNameLeavesNoTextureAndIsWrittenBack)
{
    ZPGoSun* sun = LoadSun("\ttexturesun \"(null)\"\n\ttexturehalo \"resources\\olds\\halo.t\"\n");
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->sunTexture, nullptr);
    EXPECT_EQ(sun->GetSunTextureName(), std::string("(null)"));
    const std::string text = Written(*sun);
    EXPECT_NE(text.find("\ttexturesun \"(null)\"\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ttexturehalo \"resources\\olds\\halo.t\"\r\n"), std::string::npos) << text;
}

// A "lightcolor" line short of its 72 numbers reads what is there and leaves
// the next keyword to the block.
TEST_F(SkyObjects, ShortLightColourLineReadsWhatIsThere)
{
    ZPGoSun* sun = LoadSun("\tlightcolor 0.5 0.6 0.7 0.8\n\tsunpos 2.5\n");
    ASSERT_NE(sun, nullptr);
    EXPECT_FLOAT_EQ(sun->lightColours[0].c[0][0], 0.5f);
    EXPECT_FLOAT_EQ(sun->lightColours[0].c[0][2], 0.7f);
    EXPECT_FLOAT_EQ(sun->lightColours[0].c[1][0], 0.8f);
    EXPECT_FLOAT_EQ(sun->lightColours[0].c[1][1], 0.1f);
    EXPECT_FLOAT_EQ(sun->lightColours[7].c[0][0], 0.4f);
    EXPECT_FLOAT_EQ(sun->startAngle, 2.5f);
}

TEST_F(SkyObjects, SunAnswersOnlyToItsInterfaceName)
{
    ZPGoSun* sun = LoadSun("");
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->GetInterface("sun"), sun);
    EXPECT_EQ(sun->GetInterface("SUN"), sun);
    EXPECT_EQ(sun->GetInterface("ZPGoSun"), nullptr);
    EXPECT_EQ(sun->GetInterface(nullptr), nullptr);
}

// ---------------------------------------------------------------------------
// Position and visibility

TEST_F(SkyObjects, SunPositionFollowsTheSkyCircleAndTheDay)
{
    const float halfPi = 1.5707963f;
    const struct
    {
        const char* body;
        float dt;
        Vector3 position;
        float angle;
    } cases[] = {
        {"\tcoords 1,2,3,0,0,0\n\tusingskycoordinat 0\n\tsunpos 0.3\n", 5.0f, {1, 2, 3}, 0.3f},
        {"\tcoords 1,2,3,0,0,0\n\tusingskycoordinat 1\n\tradius 10\n\tsunpos 1.5707963\n\ttimeofday 0\n", 5.0f,
         {1, 12, 3}, halfPi},
        {"\tcoords 0,0,0,0,0,0\n\tusingskycoordinat 1\n\tradius 10\n\tsunpos 0\n\ttimeofday 60\n", 15.0f,
         {0, 10, 0}, halfPi},
        // Past a full turn the angle wraps once.
        {"\tcoords 0,0,0,0,0,0\n\tusingskycoordinat 1\n\tradius 2\n\tsunpos 6\n\ttimeofday 6.2831853\n", 1.0f,
         {2 * std::cos(7.0f - 6.2831853f), 2 * std::sin(7.0f - 6.2831853f), 0}, 7.0f - 6.2831853f},
    };
    for (const auto& c : cases)
    {
        ZPGoSun* sun = LoadSun(c.body);
        ASSERT_NE(sun, nullptr);
        sun->StepSunAngle(c.dt);
        const Vector3 p = sun->SunPosition();
        EXPECT_NEAR(p.x, c.position.x, 1e-4f) << c.body;
        EXPECT_NEAR(p.y, c.position.y, 1e-4f) << c.body;
        EXPECT_NEAR(p.z, c.position.z, 1e-4f) << c.body;
        EXPECT_NEAR(sun->sunAngle, c.angle, 1e-4f) << c.body;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(SkyObjects, VisibilityFadesOverTheFadeTime)
{
    const struct
    {
        float start;
        bool hidden;
        float seconds;
        float expected;
    } cases[] = {
        {1.0f, true, 2.0f, 0.0f}, {1.0f, true, 0.5f, 0.75f}, {0.0f, false, 1.0f, 0.5f},
        {0.0f, false, 5.0f, 1.0f}, {0.3f, true, 5.0f, 0.0f},
    };
    ZPGoSun* sun = LoadSun("\tfadetime 2\n");
    ASSERT_NE(sun, nullptr);
    for (const auto& c : cases)
    {
        sun->visibility = c.start;
        for (int i = 0; i < 10; ++i)
            sun->StepVisibility(c.seconds / 10.0f, c.hidden);
        EXPECT_NEAR(sun->visibility, c.expected, 1e-5f) << c.start << " " << c.hidden << " " << c.seconds;
    }
}

// A crate between the camera and the sun fades it out in a rendered frame.
TEST_F(SkyObjects, SunHiddenByACrateFadesOutAndDrawsNoFlares)
{
    ASSERT_TRUE(LoadText("goclass \"ZPMesh\" \"crate\" \n{\n\tfile \"box\" 0\n\tcoords 0,0,5,0,0,0\n\tdwflags 1\n}\n"
                         "SUN \"s\" \n{\n\tcoords 0,0,10,0,0,0\n\tfadetime 1\n"
                         "\tflareelement 1 0.3 0.5 0 0 1 1\n}\n"));
    ZPGoSun* sun = Find<ZPGoSun>("s");
    ASSERT_NE(sun, nullptr);
    SetStep(0.25f);
    SetCamera(Vector3(0, 0, 0), Vector3(0, 0, 10));
    sun->Render();
    EXPECT_FLOAT_EQ(sun->visibility, 0.75f);
    // Seen from the side the crate no longer stands in the way.
    SetCamera(Vector3(5, 0, 0), Vector3(0, 0, 10));
    sun->Render();
    EXPECT_FLOAT_EQ(sun->visibility, 1.0f);
}

// ---------------------------------------------------------------------------
// Flares

TEST_F(SkyObjects, FlaresLieOnTheLineThroughTheScreenCentre)
{
    ZPGoSun* sun = LoadSun("\tcoords 0,0,10,0,0,0\n\tflareminsize 0\n\tflarefadetime 1\n"
                           "\tflareelement 1 0 0.2 0 0 1 1\n\tflareelement 1 0.5 0.2 0 0 1 1\n"
                           "\tflareelement 1 1 0.2 0 0 1 1\n");
    ASSERT_NE(sun, nullptr);
    RECT r{};
    graphics->GetScreenRect(r);
    const float cx = float(r.right) / 2.0f, cy = float(r.bottom) / 2.0f;
    const struct
    {
        const char* what;
        Vector3 target;
        bool front;
    } cases[] = {
        {"centre", {0, 0, 10}, true},
        {"off centre", {3, 2, 10}, true},
        {"behind", {0, 0, -10}, false},
    };
    for (const auto& c : cases)
    {
        SetCamera(Vector3(0, 0, 0), c.target);
        EXPECT_EQ(sun->PlaceFlares(0.0f), c.front) << c.what;
        const SunFlareDraw* d = &sun->flareDraws[0];
        if (!c.front)
        {
            for (uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(d[i].alpha, 0.0f) << c.what;
            continue;
        }
        const float px = sun->screenX, py = sun->screenY;
        EXPECT_FLOAT_EQ(d[0].x, px) << c.what;
        EXPECT_FLOAT_EQ(d[0].y, py) << c.what;
        EXPECT_NEAR(d[1].x, cx, 0.5f) << c.what;
        EXPECT_NEAR(d[1].y, cy, 0.5f) << c.what;
        EXPECT_NEAR(d[2].x, 2 * cx - px, 0.5f) << c.what;
        EXPECT_NEAR(d[2].y, 2 * cy - py, 0.5f) << c.what;
        if (std::strcmp(c.what, "centre") == 0)
        {
            // At the centre the flares are at full size and fully clear.
            EXPECT_EQ(d[0].size, float(int(0.2f * 512.0f))) << c.what;
            EXPECT_EQ(d[0].alpha, 0.0f) << c.what;
            EXPECT_NEAR(sun->ScreenAngle(sun->SunPosition()), 0.75f, 1e-3f);
        }
        else
        {
            EXPECT_GT(d[0].alpha, 0.0f) << c.what;
        }
    }
}

// With its screen point in a screen corner the sun is as far from the centre
// as a corner: its flares have no size and fade out.
TEST_F(SkyObjects, FlaresOfASunInAScreenCornerHaveNoSizeAndFadeOut)
{
    SetCamera(Vector3(0, 0, 0), Vector3(0, 0, 10));
    const Matrix4& projection = graphics->GetProjectionMatrix();
    // The point at depth 10 that the camera sees at pixel (0, 0).
    const float x = -10.0f / projection(0, 0) * 0.999f, y = 10.0f / projection(1, 1) * 0.999f;
    char body[256];
    std::snprintf(body, sizeof body,
                  "\tcoords %f,%f,10,0,0,0\n\tflareminsize 0.05\n\tflarefadetime 1\n"
                  "\tflareelement 1 0 0.5 0 0 1 1\n\tflareelement 1 1 0.5 0 0 1 1\n",
                  double(x), double(y));
    ZPGoSun* sun = LoadSun(body);
    ASSERT_NE(sun, nullptr);
    ASSERT_TRUE(sun->PlaceFlares(0.5f));
    EXPECT_LE(sun->screenX, 1.0f);
    EXPECT_LE(sun->screenY, 1.0f);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(sun->flareDraws[i].size, 0.0f);
        EXPECT_FLOAT_EQ(sun->flares[i].fade, 0.5f);
    }
    sun->PlaceFlares(0.5f);
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_FLOAT_EQ(sun->flares[i].fade, 0.0f);
        EXPECT_EQ(sun->flareDraws[i].alpha, 0.0f);
    }
}

// A flare that stays below the minimum size only loses its fade.
TEST_F(SkyObjects, SmallFlareFadesOutOverTheFlareFadeTime)
{
    ZPGoSun* sun = LoadSun("\tcoords 0,0,10,0,0,0\n\tflareminsize 0.5\n\tflarefadetime 2\n"
                           "\tflareelement 1 0.3 0.1 0 0 1 1\n");
    ASSERT_NE(sun, nullptr);
    SetCamera(Vector3(0, 0, 0), Vector3(2, 1, 10));
    float last = sun->flares[0].fade;
    EXPECT_FLOAT_EQ(last, 1.0f);
    for (int i = 0; i < 4; ++i)
    {
        sun->PlaceFlares(0.5f);
        EXPECT_LT(sun->flares[0].fade, last);
        last = sun->flares[0].fade;
    }
    EXPECT_FLOAT_EQ(last, 0.0f);
}

// ---------------------------------------------------------------------------
// Sun beams

TEST_F(SkyObjects, BeamBirthsWithAndWithoutLoop)
{
    const struct
    {
        const char* body;
        bool loop;
        uint32_t beamCount;
    } cases[] = {
        {"\tLOOP 0;\n\tBEAMNUM 3;\n\tAGE 0.5;\n\tTIMERESP 0.1;\n\tTIMERESPRANDOM 0;\n", false, 3},
        {"\tLOOP 1;\n\tBEAMNUM 3;\n\tAGE 0.5;\n\tTIMERESP 0.1;\n\tTIMERESPRANDOM 0;\n", true, 3},
        {"\tLOOP 1;\n\tBEAMNUM 0;\n\tTIMERESP 0.1;\n", true, 0},
    };
    for (const auto& c : cases)
    {
        auto* beams = LoadClass<ZPGoBeamSun>("ZPGoBeamSun", c.body);
        ASSERT_NE(beams, nullptr) << c.body;
        for (int i = 0; i < 20; ++i)
        {
            beams->Step(0.1f);
            EXPECT_LE(beams->AliveCount(), c.beamCount) << c.body;
        }
        if (c.beamCount == 0)
        {
            EXPECT_EQ(beams->emittedTotal, 0u);
            beams->FillVertexBuffer();
            EXPECT_EQ(beams->primitiveCount, 0u);
        }
        else if (!c.loop)
        {
            // Three in all, then nothing until a play follows a pause.
            EXPECT_EQ(beams->emittedTotal, c.beamCount) << c.body;
            EXPECT_EQ(beams->AliveCount(), 0u);
            beams->Play();
            beams->Step(0.1f);
            EXPECT_EQ(beams->emittedTotal, c.beamCount) << "a play without a pause restarts nothing";
            beams->Pause();
            beams->Play();
            for (int i = 0; i < 20; ++i)
                beams->Step(0.1f);
            EXPECT_EQ(beams->emittedTotal, 2 * c.beamCount) << c.body;
        }
        else
        {
            // Dead beams make room for new ones.
            EXPECT_GT(beams->emittedTotal, 2 * c.beamCount) << c.body;
        }
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(SkyObjects, BeamWithZeroEmissionTimeBornsAtMostOnePerFrame)
{
    auto* beams = LoadClass<ZPGoBeamSun>("ZPGoBeamSun", "\tLOOP 1;\n\tBEAMNUM 10;\n\tAGE 100;\n\tTIMERESP 0;\n"
                                                        "\tTIMERESPRANDOM 0;\n");
    ASSERT_NE(beams, nullptr);
    for (uint32_t frame = 1; frame <= 5; ++frame)
    {
        beams->Step(0.1f);
        EXPECT_EQ(beams->emittedTotal, frame);
    }
}

TEST_F(SkyObjects, BeamTexturePathIsSavedFromItsResourcesPart)
{
    const struct
    {
        const char* path;
        const char* saved;
    } cases[] = {
        {"c:\\work\\game\\resources\\fx\\beam.t", "resources\\fx\\beam.t"},
        {"Resources\\fx\\beam.t", "Resources\\fx\\beam.t"},
        {"textures\\beam.t", "textures\\beam.t"},
        {"data/Resources/x.t", "Resources/x.t"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ZPGoBeamSun::SavedTexturePath(c.path), c.saved);
}

TEST_F(SkyObjects, BeamCountFromAFileIsCapped)
{
    auto* beams = LoadClass<ZPGoBeamSun>("ZPGoBeamSun", "\tBEAMNUM 100000000;\n");
    ASSERT_NE(beams, nullptr);
    EXPECT_EQ(beams->beams.size(), size_t(ZPGoBeamSun::kMaxBeams));
}

// ---------------------------------------------------------------------------
// Light and shade

namespace {

const char* const kShadeLights = "light \"a\" \n{\n\ttype 0\n\tcoords 0,1,0,0,0,0\n}\n"
                                 "light \"b\" \n{\n\ttype 0\n\tcoords 1,1,0,0,0,0\n}\n";

} // namespace

TEST_F(SkyObjects, LightsFollowTheShadeTrackOverALoopedRun)
{
    ASSERT_TRUE(LoadText(std::string(kShadeLights) +
                         "goclass \"ZPGoLightShade\" \"o\" \n{\n\tloop 1\n\tlifetime 2\n"
                         "\tps_spline_track \"Shade\",0,1,2;0,1,0,0;1,0,0,0;\n}\n"));
    auto* shade = Find<ZPGoLightShade>("o");
    auto* a = Find<ZPLight>("a");
    auto* b = Find<ZPLight>("b");
    ASSERT_TRUE(shade && a && b);
    SetStep(0.5f);
    // Times 0, 0.5, 1, 1.5, then 2 starts again at 0.
    std::vector<float> seen;
    for (int i = 0; i < 6; ++i)
    {
        shade->Process();
        EXPECT_FLOAT_EQ(a->intensity, b->intensity);
        seen.push_back(a->intensity);
    }
    EXPECT_NEAR(seen[0], 1.0f, 1e-4f);
    EXPECT_GT(seen[0], seen[1]);
    EXPECT_GT(seen[1], seen[2]);
    EXPECT_GT(seen[2], seen[3]);
    EXPECT_NEAR(seen[4], seen[0], 1e-5f);
    EXPECT_NEAR(seen[5], seen[1], 1e-5f);
}

TEST_F(SkyObjects, ShadeEndsAndHides)
{
    const struct
    {
        const char* settings;
        int steps;
        float expected;
    } cases[] = {
        // Without loop the last value before the end holds.
        {"\tloop 0\n\tlifetime 1\n", 10, -1.0f},
        // A lifetime of 0 or below ends at once with the tracks' end values.
        {"\tloop 1\n\tlifetime 0\n", 1, 0.25f},
        {"\tloop 0\n\tlifetime -3\n", 3, 0.25f},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(LoadText(std::string(kShadeLights) + "goclass \"ZPGoLightShade\" \"o\" \n{\n" + c.settings +
                             "\tps_spline_track \"Shade\",0,1,2;0,1,0,0;1,0.25,0,0;\n}\n"));
        auto* shade = Find<ZPGoLightShade>("o");
        auto* a = Find<ZPLight>("a");
        ASSERT_TRUE(shade && a);
        SetStep(0.25f);
        for (int i = 0; i < c.steps; ++i)
            shade->Process();
        if (c.expected >= 0.0f)
        {
            EXPECT_NEAR(a->intensity, c.expected, 1e-5f) << c.settings;
        }
        else
        {
            // The step at 0.75 was the last one: later steps change nothing.
            const float held = a->intensity;
            EXPECT_GT(held, 0.25f);
            EXPECT_LT(held, 1.0f);
            shade->Process();
            EXPECT_FLOAT_EQ(a->intensity, held);
        }
        shade->HidePlayback();
        EXPECT_FLOAT_EQ(a->intensity, 1.0f) << c.settings;
        EXPECT_TRUE(shade->stopped);
        a->intensity = 0.5f;
        shade->Process();
        EXPECT_FLOAT_EQ(a->intensity, 0.5f) << "a stopped controller leaves the lights alone";
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(SkyObjects, ChildLightsTakeTheGroupShade)
{
    ASSERT_TRUE(LoadText("light \"outside\" \n{\n\ttype 0\n}\n"
                         "goclass \"ZPGoLightShade\" \"o\" \n{\n\tlifetime 1\n"
                         "\tps_spline_track \"Shade\",0,1,1;0,0.5,0,0;\n"
                         "\tps_spline_track \"GroupShade\",0,1,1;0,0.2,0,0;\n"
                         "\tchild light \"inside\" \n{\n\ttype 0\n}\n}\n"));
    auto* shade = Find<ZPGoLightShade>("o");
    auto* outside = Find<ZPLight>("outside");
    auto* inside = Find<ZPLight>("inside");
    ASSERT_TRUE(shade && outside && inside);
    EXPECT_EQ(shade->GetTrackCount(), 2u);
    shade->Process();
    EXPECT_FLOAT_EQ(outside->intensity, 0.5f);
    EXPECT_FLOAT_EQ(inside->intensity, 0.2f);
}

TEST_F(SkyObjects, ShadeBlockWithoutGeometryServiceFails)
{
    ZPGoLightShade shade(nullptr);
    ZP_PARSER parser(false);
    const char text[] = "\"o\" { lifetime 2 }";
    parser.SetText(text, int32_t(sizeof text - 1));
    CDynamicArray<GoLinkRecord> links;
    EXPECT_FALSE(shade.ReadFromScript(ZPUID(), parser, links, nullptr));
    EXPECT_FLOAT_EQ(shade.lifetime, 3.0f);
    EXPECT_NE(log.Text().find("no geometry service"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Projector

TEST_F(SkyObjects, ProjectorLevelsFollowTheIntensityWithinItsRange)
{
    const struct
    {
        float minimum, maximum, intensity;
        unsigned level;
    } cases[] = {
        {0.2f, 0.7f, 1.0f, 255}, {0.2f, 0.7f, 0.45f, 127}, {0.2f, 0.7f, 0.0f, 0},
        {0.5f, 0.5f, 0.5f, 0},   {0.5f, 0.5f, 1.0f, 0},    {0.0f, 2.0f, 1.0f, 127},
    };
    for (const auto& c : cases)
    {
        ZPGoProjector projector(geometry.get());
        projector.intensityMin = c.minimum;
        projector.intensityMax = c.maximum;
        projector.SetIntensity(c.intensity);
        EXPECT_EQ(unsigned(projector.Apply()), c.level) << c.minimum << " " << c.maximum << " " << c.intensity;
        EXPECT_FALSE(projector.IsDirty());
        EXPECT_EQ(projector.appliedColour >> 24, c.level);
    }
}

TEST_F(SkyObjects, ProjectorChangesMarkItDirtyOnlyWhenTheyChangeSomething)
{
    ZPGoProjector projector(geometry.get());
    EXPECT_TRUE(projector.IsDirty());
    projector.Apply();
    projector.SetRadius(1.0f);
    projector.SetIntensity(1.0f);
    projector.SetDiffuse(0xFFFFFFFFu);
    EXPECT_FALSE(projector.IsDirty());
    projector.SetRadius(2.0f);
    EXPECT_TRUE(projector.IsDirty());
    projector.Apply();
    projector.SetPosition(Vector3(1, 0, 0));
    EXPECT_TRUE(projector.IsDirty());
}

TEST_F(SkyObjects, ProjectorBlockReadsBackItsFiveValues)
{
    auto* projector = LoadClass<ZPGoProjector>("ZPGoProjector", "\tdiffuse -16711936\n\tradius 3\n\tintensity 0.45\n"
                                                                "\tintensitymin 0.1\n\tintensitymax 0.9\n");
    ASSERT_NE(projector, nullptr);
    const std::string text = Written(*projector);
    scene.Shutdown();
    ASSERT_TRUE(scene.Start());
    ASSERT_TRUE(LoadText(text));
    auto* back = Find<ZPGoProjector>("o");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->diffuse, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(back->radius, 3.0f);
    EXPECT_FLOAT_EQ(back->intensity, 0.45f);
    EXPECT_FLOAT_EQ(back->intensityMin, 0.1f);
    EXPECT_FLOAT_EQ(back->intensityMax, 0.9f);
    EXPECT_TRUE(back->IsDirty());
}

// ---------------------------------------------------------------------------
// Rain

TEST_F(SkyObjects, RainLineCountsAndBuffers)
{
    const struct
    {
        const char* body;
        uint32_t lines;
        bool buffer;
    } cases[] = {
        {"\tnumline 10\n", 10, true},
        {"\tnumline 0\n", 0, false},
        {"\tnumline -5\n", 0, false},
        {"\tnumline 100000\n", ZPGoRain::kMaxLines, true},
    };
    for (const auto& c : cases)
    {
        auto* rain = LoadClass<ZPGoRain>("ZPGoRain", c.body);
        ASSERT_NE(rain, nullptr) << c.body;
        EXPECT_EQ(rain->lineCount, c.lines) << c.body;
        EXPECT_EQ(rain->vertexBuffer != nullptr, c.buffer) << c.body;
        scene.Shutdown();
        ASSERT_TRUE(scene.Start());
    }
}

TEST_F(SkyObjects, RainLinesLieInTheColumnWithTheirDrawnLengths)
{
    const struct
    {
        float lengthMin, lengthMax;
    } cases[] = {{0.3f, 1.0f}, {2.0f, 1.0f}};
    for (const auto& c : cases)
    {
        const uint32_t count = 200;
        std::vector<uint8_t> bytes(count * 2 * ZPGoRain::kVertexBytes, 0xCD);
        crt_srand(5);
        ZPGoRain::BuildLines(count, 0.3f, 1.0f, c.lengthMin, c.lengthMax, 0.5f, bytes.data());
        uint32_t shorterThanMinimum = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            float top[10], bottom[10];
            std::memcpy(top, &bytes[(2 * i) * 40], 40);
            std::memcpy(bottom, &bytes[(2 * i + 1) * 40], 40);
            EXPECT_GE(top[0], -20.0f);
            EXPECT_LE(top[0], 20.0f);
            EXPECT_FLOAT_EQ(top[1], 12.0f);
            const float length = top[1] - bottom[1];
            EXPECT_GE(length, std::fmin(c.lengthMin, c.lengthMax) - 1e-5f);
            EXPECT_LE(length, std::fmax(c.lengthMin, c.lengthMax) + 1e-5f);
            shorterThanMinimum += length < c.lengthMin - 1e-5f ? 1 : 0;
            // The unused third value of the second coordinates is 0.
            EXPECT_EQ(top[9], 0.0f);
            EXPECT_EQ(bottom[9], 0.0f);
            uint32_t colour = 0;
            std::memcpy(&colour, &bytes[(2 * i + 1) * 40 + 12], 4);
            EXPECT_EQ(colour, 0x7FFFFFFFu);
        }
        // A minimum above the maximum makes the random term negative: most
        // lines come out shorter than the minimum.
        EXPECT_EQ(shorterThanMinimum > count / 2, c.lengthMin > c.lengthMax);
    }
}
