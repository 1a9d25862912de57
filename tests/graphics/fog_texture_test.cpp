/*
 * Checks the one-row textures that map distance to fog colour and amount, and the cache that holds
 * them per set of fog settings. The texel function is tested first with hand-made keys; the cache
 * tests then set render states, bind through SetFogTexture and read back the stage's texture or
 * the cache. A bind either finds the entry for the current settings or makes one. AgeFogTextures
 * counts frames and drives the release of unused entries, while ReleaseFogTextures drops the
 * textures but keeps their entries.
 */
#include "graphics/texture_test_support.h"
#include "graphics/zp_fog_textures.h"
#include "graphics/zp_graphics.h"

#include <cstring>

using namespace texture_test;

namespace
{

uint32_t Bits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A graphics service that is not started, whose texture manager makes its
// textures on the null device of the texture fixture.
class FogTexture : public TextureTest
{
protected:
    FogTexture()
    {
        graphics = std::make_unique<ZP_GRAPHICS>();
        graphics->GetTextureManager()->SetDevice(device);
    }
    // The fog textures go first, then the manager that made them, then the service. All of this
    // runs before the base fixture is torn down.
    ~FogTexture() override
    {
        graphics->ReleaseFogTextures();
        graphics->GetTextureManager()->Shutdown();
        graphics.reset();
    }
    // Modes are the Direct3D ones: 1 exponential, 2 exponential squared, 3 linear. Density is not
    // set here, so a test that needs one sets it itself.
    void Fog(uint32_t mode, uint32_t colour, float start, float end)
    {
        graphics->SetRenderState(D3DRS_FOGENABLE, TRUE);
        graphics->SetRenderState(D3DRS_FOGTABLEMODE, mode);
        graphics->SetRenderState(D3DRS_FOGCOLOR, colour);
        graphics->SetRenderState(D3DRS_FOGSTART, Bits(start));
        graphics->SetRenderState(D3DRS_FOGEND, Bits(end));
    }
    // An unbound stage gives an empty vector, so callers check the size before they index.
    std::vector<uint32_t> Texels(uint32_t stage)
    {
        GENERAL_TEXTURE* texture = graphics->GetStageTexture(stage);
        return texture ? ReadLevel(texture, 0) : std::vector<uint32_t>();
    }
    // Counts textures made so far and does not fall when an entry is released, unlike Entries.
    uint32_t Created() { return graphics->GetFogTextures()->created; }
    size_t Entries() { return graphics->GetFogTextures()->entries.size(); }

    std::unique_ptr<ZP_GRAPHICS> graphics;
};

TEST(FogTexels, EachModeMapsDistanceToColourAndAmount)
{
    // With planes at 0 and 512 and 512 texels, the texel number is the distance. Texel 60 gives
    // (60 - 10) / (110 - 10) = 0.5, so ff8040 becomes 7f4020 and alpha 255 - 127 = 0x80.
    FogTextureKey linear{3, 0x00ff8040u, 10.0f, 110.0f, 0.0f, 0.0f, 512.0f};
    FogTextureKey exp{1, 0x00ffffffu, 0.0f, 1.0f, 0.01f, 0.0f, 512.0f};
    FogTextureKey exp2{2, 0x00ffffffu, 0.0f, 1.0f, 0.01f, 0.0f, 512.0f};
    FogTextureKey reversed{3, 0x00ffffffu, 110.0f, 10.0f, 0.0f, 0.0f, 512.0f};
    FogTextureKey none;
    struct Case
    {
        const FogTextureKey& key;
        uint32_t texel;
        uint32_t argb;
    };
    const Case cases[] = {
        {linear, 0, 0xff000000u},                            // before the start: f = 0 (clamped)
        {linear, 10, 0xff000000u},                           // at the start
        {linear, 60, 0x807f4020u},                           // halfway: f = 0.5
        {linear, 110, 0x00ff8040u},                          // at the end: full fog colour
        {linear, 511, 0x00ff8040u},   {exp, 0, 0x00ffffffu}, // visibility 1 at distance 0
        {exp, 100, 0xa25d5d5du},                             // e^-1 = 0.368: alpha 255 - 93
        {exp2, 100, 0xa25d5d5du},                            // e^-(1^2)
        {exp2, 200, 0xfb040404u},                            // e^-4 = 0.018: alpha 255 - 4
        {reversed, 300, 0xff000000u}, {none, 0, 0xff000000u}, {none, 300, 0xff000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FogTexel(c.key, c.texel, FOG_TEXTURE_WIDTH), c.argb) << "mode " << c.key.mode << " texel " << c.texel;
}

TEST_F(FogTexture, BindingTwiceInAFrameMakesOneTexture)
{
    Fog(3, 0x00404040u, 0.0f, 500.0f);
    EXPECT_TRUE(graphics->SetFogTexture(3));
    EXPECT_TRUE(graphics->SetFogTexture(3));
    EXPECT_EQ(Created(), 1u);
    GENERAL_TEXTURE* texture = graphics->GetStageTexture(3);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), FOG_TEXTURE_WIDTH);
    EXPECT_EQ(texture->GetHeight(), 1u);
    EXPECT_EQ(texture->GetFormat(), 5u);
    GLOBALSETTINGS params;
    graphics->GetRenderParams(params);
    // The planes are part of the key and come from the render parameters, not from a render state.
    // Density stays 0 because Fog leaves it alone.
    FogTextureKey key{3, 0x00404040u, 0.0f, 500.0f, 0.0f, params.nearPlane, params.farPlane};
    std::vector<uint32_t> texels = Texels(3);
    ASSERT_EQ(texels.size(), FOG_TEXTURE_WIDTH);
    for (uint32_t i : {0u, 100u, 511u})
        EXPECT_EQ(texels[i], FogTexel(key, i, FOG_TEXTURE_WIDTH)) << i;
}

TEST_F(FogTexture, AlternatingSettingsKeepTwoEntries)
{
    for (int frame = 0; frame < 12; ++frame)
    {
        // Each colour returns every second frame, well within the ten-frame limit, so twelve binds
        // need two textures. Frame 11 is odd and leaves red in front.
        Fog(3, frame % 2 ? 0x00ff0000u : 0x0000ff00u, 0.0f, 100.0f);
        EXPECT_TRUE(graphics->SetFogTexture(0));
        graphics->AgeFogTextures();
    }
    EXPECT_EQ(Created(), 2u);
    EXPECT_EQ(Entries(), 2u);
    EXPECT_EQ(graphics->GetFogTextures()->entries[0].key.colour, 0x00ff0000u) << "the last bound comes first";
}

TEST_F(FogTexture, EntriesUnusedForTenFramesAreReleased)
{
    Fog(1, 0x00ffffffu, 0.0f, 1.0f);
    graphics->SetRenderState(D3DRS_FOGDENSITY, Bits(0.5f));
    graphics->SetFogTexture(0);
    Fog(3, 0x00ffffffu, 0.0f, 1.0f);
    graphics->SetFogTexture(1);
    // Clearing the stages means that neither texture is bound while the entries age.
    graphics->SetTexture(nullptr, 0);
    graphics->SetTexture(nullptr, 1);
    // Both were bound at frame 0. The linear entry is bound again at frame 9;
    // the exponential one is ten frames behind at the eleventh aging step.
    for (int frame = 0; frame < 11; ++frame)
    {
        if (frame == 9)
            graphics->SetFogTexture(1);
        graphics->AgeFogTextures();
        EXPECT_EQ(Entries(), frame < 10 ? 2u : 1u) << "after aging step " << frame;
    }
    ASSERT_EQ(Entries(), 1u);
    EXPECT_EQ(graphics->GetFogTextures()->entries[0].key.mode, 3u);
    // Still two: the bind at frame 9 found the linear entry instead of making a third texture.
    EXPECT_EQ(Created(), 2u);
}

TEST_F(FogTexture, DisabledFogIsOpaqueBlack)
{
    graphics->SetRenderState(D3DRS_FOGENABLE, FALSE);
    graphics->SetRenderState(D3DRS_FOGTABLEMODE, 3);
    EXPECT_TRUE(graphics->SetFogTexture(2));
    std::vector<uint32_t> texels = Texels(2);
    ASSERT_EQ(texels.size(), FOG_TEXTURE_WIDTH);
    for (uint32_t texel : texels)
        ASSERT_EQ(texel, 0xff000000u);
    // With fog off the key equals the default one, so the table mode set above does not reach it.
    EXPECT_EQ(graphics->GetFogTextures()->entries[0].key, FogTextureKey());
}

TEST_F(FogTexture, LostDeviceReleasesTexturesAndTheNextUseRefills)
{
    Fog(3, 0x00ffffffu, 0.0f, 100.0f);
    graphics->SetFogTexture(0);
    graphics->ReleaseFogTextures();
    EXPECT_EQ(Entries(), 1u);
    // The entry and its key outlive the texture, and the next bind makes a new one, raising the
    // count to 2.
    EXPECT_EQ(graphics->GetFogTextures()->entries[0].texture, nullptr);
    EXPECT_TRUE(graphics->SetFogTexture(0));
    EXPECT_EQ(Created(), 2u);
    EXPECT_EQ(Texels(0).size(), FOG_TEXTURE_WIDTH);
}

} // namespace
