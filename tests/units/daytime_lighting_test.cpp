// The daytime lighting: the block reader, the blends, the light matrix and
// the apply onto the render parameters.
#include "game/units/gmMRVDaytimeLighting.h"
#include "kernel/math/zp_matrix.h"
#include "kernel/math/zp_vector.h"
#include "script/zp_parser.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Reads the text's "daytime" blocks as the arena list reader does.
void ReadBlocks(const char* text, MRV_DAYTIME_LIGHTING& lighting)
{
    ZP_PARSER parser(true);
    parser.AddKeyword(MRV_DAYTIME_KEYWORD, "daytime", "MRVDAYTIME");
    SFDaytimeParserInit(parser);
    parser.SetText(text, int32_t(std::strlen(text)), CString("arena.ini"));
    parser.SetLineMode(true);
    for (int32_t token = parser.GetToken(); token != TOKEN_END && token != END_OF_DATA; token = parser.GetToken())
        if (token == MRV_DAYTIME_KEYWORD)
            MRV_DAYTIME_LIGHTING::ReadDaytime(parser, lighting);
    parser.SetText(nullptr, 0);
}

TEST(DaytimeLighting, Defaults)
{
    MRV_DAYTIME_LIGHTING lighting;
    EXPECT_STREQ(lighting.profiles[2].name.GetText(), "evening");
    EXPECT_TRUE(lighting.profiles[4].name.IsEmpty());
    EXPECT_EQ(lighting.profiles[0].unitLight, 0xCCBF66u);
    EXPECT_EQ(lighting.profiles[0].fogColor, 0xFFFFFFFFu);
    EXPECT_EQ(lighting.profiles[0].shadowColor, 0xFF000000u);
    EXPECT_FLOAT_EQ(lighting.profiles[0].lightAzimuth, 180.0f);
    struct Case
    {
        const char* name;
        int32_t index;
    };
    for (const Case& c : {Case{"morning", 0}, Case{"NOON", 1}, Case{"Evening", 2}, Case{"night", 3}, Case{"", 5},
                          Case{"dusk", 5}, Case{nullptr, 5}})
        EXPECT_EQ(MRV_DAYTIME_LIGHTING::GetIndex(c.name), c.index);
}

TEST(DaytimeLighting, ReadingBlocks)
{
    MRV_DAYTIME_LIGHTING lighting;
    LogCapture log;
    ReadBlocks("daytime Night {\n"
               "  diffuse 255, 0, 0 fog_color 1, 2, 3 glow 2 glow_color 255, 0, 51\n"
               "  fog_range 10, 200 light_azimuth 350 environment_map \"night.t\" bogus 5\n"
               "  shadow_color 0,0,0 unit_light 10, 20, 30\n"
               "}\n"
               "daytime dusk { diffuse 1, 1, 1 }\n"
               "daytime noon diffuse 9, 9, 9\n",
               lighting);
    const MRVDAYTIMEPROFILE& n = lighting.profiles[3];
    EXPECT_EQ(n.diffuse, 0xFF0000u);
    EXPECT_EQ(n.fogColor, 0x010203u);
    EXPECT_EQ(n.shadowColor, 0u);
    EXPECT_EQ(n.unitLight, 0x0A141Eu);
    EXPECT_EQ(n.glowA, 1);
    EXPECT_EQ(n.glowB, 1);
    EXPECT_FLOAT_EQ(n.glowColor[2], 0.2f);
    EXPECT_FLOAT_EQ(n.fogStart, 10.0f);
    EXPECT_FLOAT_EQ(n.fogEnd, 200.0f);
    EXPECT_STREQ(n.environmentMap.GetText(), "night.t");
    EXPECT_TRUE(log.Contains("arena.ini(6) : wrong daytime name 'dusk'")) << log.Text();
    EXPECT_TRUE(log.Contains("arena.ini(7) : wrong daytime format"));
    EXPECT_EQ(lighting.profiles[1].diffuse, 0u);
}

TEST(DaytimeLighting, Blends)
{
    struct ColorCase
    {
        uint32_t a, b;
        float t;
        uint32_t out;
    };
    for (const ColorCase& c : {ColorCase{0xFF0000, 0x0000FF, 0.5f, 0x7F007F}, ColorCase{0xFF00FF00, 0, 0.0f, 0xFF00},
                               ColorCase{0x102030, 0x102030, 0.3f, 0x102030}, ColorCase{0, 0xFFFFFF, 1.0f, 0xFFFFFF}})
        EXPECT_EQ(BlendColor(c.a, c.b, c.t), c.out) << std::hex << c.a << " " << c.b;
    struct AngleCase
    {
        float a, b, t, out;
    };
    for (const AngleCase& c : {AngleCase{350, 10, 0.5f, 360}, AngleCase{10, 350, 0.5f, 0}, AngleCase{0, 180, 0.5f, 90},
                               AngleCase{0, -180, 0.5f, 90}, AngleCase{0, 720 + 90, 1.0f, 90},
                               AngleCase{0, -540, 1.0f, 180}})
        EXPECT_FLOAT_EQ(BlendAngle(c.a, c.b, c.t), c.out) << c.a << " " << c.b;
    struct PackCase
    {
        float r, g, b;
        uint32_t out;
    };
    for (const PackCase& c : {PackCase{0.8f, 0.75f, 0.4f, 0xCCBF66}, PackCase{-1, 2, 0.5f, 0x00FF80}})
        EXPECT_EQ(PackRGB(c.r, c.g, c.b), c.out);
}

TEST(DaytimeLighting, LightMatrix)
{
    struct Case
    {
        float height, azimuth, usedHeight;
    };
    for (const Case& c : {Case{45, 180, 45}, Case{0, 30, 5}, Case{120, 0, 90}, Case{60, 270, 60}})
    {
        Matrix4 m;
        BuildLightMatrix(m, c.height, c.azimuth);
        const float h = c.usedHeight * 0.017453292f, a = c.azimuth * 0.017453292f;
        Vector3 v{std::sin(a) * std::cos(h), std::sin(h), std::cos(h) * std::cos(a)};
        Vector3 r0 = m.GetRow(0), r1 = m.GetRow(1), r2 = m.GetRow(2), t = m.GetRow(3);
        EXPECT_NEAR(r2.x, -v.x, 1e-5f);
        EXPECT_NEAR(r2.y, -v.y, 1e-5f);
        EXPECT_NEAR(r2.z, -v.z, 1e-5f);
        EXPECT_NEAR(t.y, v.y * 10000.0f, 1e-1f);
        // Orthonormal axes.
        EXPECT_NEAR(Vec3Dot(r0, r0), 1.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(r1, r1), 1.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(r0, r1), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(r0, r2), 0.0f, 1e-5f);
        EXPECT_NEAR(Vec3Dot(r1, r2), 0.0f, 1e-5f);
    }
}

TEST(DaytimeLighting, ApplyBlendsThePreviousTimeOfDay)
{
    MRV_DAYTIME_LIGHTING lighting;
    lighting.profiles[3].diffuse = 0xFF0000;
    lighting.profiles[0].diffuse = 0x0000FF;
    lighting.profiles[3].lightAzimuth = 350;
    lighting.profiles[0].lightAzimuth = 10;
    lighting.profiles[3].lightHeight = 20;
    lighting.profiles[0].lightHeight = 60;
    lighting.profiles[3].glowA = lighting.profiles[3].glowB = 1;
    lighting.profiles[3].fogStart = 100;
    lighting.Apply(0, 0.5f, ZPUID());
    const MRVDAYTIMEPROFILE& b = lighting.profiles[4];
    EXPECT_EQ(b.diffuse, 0x7F007Fu);
    EXPECT_FLOAT_EQ(b.lightAzimuth, 360.0f);
    EXPECT_FLOAT_EQ(b.lightHeight, 40.0f);
    EXPECT_FLOAT_EQ(b.fogStart, 50.0f);
    // Without the kernel's bPostProcess the glow stays off.
    EXPECT_EQ(b.glowA, 0);
    EXPECT_EQ(b.glowB, 0);
    // d = 4 is morning after night as well.
    lighting.Apply(4, 1.0f, ZPUID());
    EXPECT_EQ(lighting.profiles[4].diffuse, 0x0000FFu);
}

} // namespace
