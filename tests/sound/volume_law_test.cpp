/*
 * Checks the conversion from linear volume to DirectSound's hundredths of a decibel and back,
 * including the limits at both ends.
 */
#include "sound/zp_sound_service.h"

#include <gtest/gtest.h>

TEST(SoundVolumeLaw, VolumeToAttenuationTable)
{
    // 0.5 gives 2000 * log10(0.5) = -602.06, cut to -602. Volumes above 1 stay at 0, and zero or
    // negative ones at -10000.
    const struct
    {
        float volume;
        int32_t attenuation;
    } cases[] = {
        {1.5f, 0},      {1.0f, 0},          {0.5f, -602},       {0.1f, -2000},   {0.01f, -4000},
        {1e-5f, -10000}, {0.0f, -10000},    {-0.1f, -10000},    {1e-11f, -10000}, {0.25f, -1204},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundVolumeToAttenuation(c.volume), c.attenuation) << c.volume;
}

TEST(SoundVolumeLaw, AttenuationIsAlwaysEven)
{
    for (float v = 0.001f; v < 1.0f; v += 0.0137f)
        EXPECT_EQ(SoundVolumeToAttenuation(v) % 2, 0) << v;
}

TEST(SoundVolumeLaw, AttenuationToVolumeTable)
{
    EXPECT_FLOAT_EQ(SoundAttenuationToVolume(-2000), 0.1f);
    EXPECT_NEAR(SoundAttenuationToVolume(-602), 0.50003f, 1e-5f);
    EXPECT_FLOAT_EQ(SoundAttenuationToVolume(0), 1.0f);
    EXPECT_NEAR(SoundAttenuationToVolume(-10000), 1e-5f, 1e-9f);
    // Below 1e-10 the volume is 0.
    EXPECT_EQ(SoundAttenuationToVolume(-20001), 0.0f);
}
