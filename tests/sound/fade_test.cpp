// The fade every sound object shares, on an object that keeps its volume
// itself.
#include "sound/zp_sound_resource.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Records each volume it is given, so the tests can check single fade steps. An override of
// SetVolume has to call OnVolumeSet, because that is how the base learns of a change from outside
// and ends the fade.
class VolumeKeeper : public SoundResource
{
public:
    void SetVolume(float v) override
    {
        volume = v;
        set.push_back(v);
        OnVolumeSet();
    }
    float GetVolume() override { return volume; }

    float volume = 1.0f;
    std::vector<float> set;
};

} // namespace

TEST(SoundFade, FadeDownStepsInStraightLineAndSnapsToTarget)
{
    VolumeKeeper sound;
    ASSERT_TRUE(sound.StartFade(0.0, 1.0));
    int steps = 0;
    // The limit of 100 keeps a fade that does not end from hanging the test.
    while (sound.IsFading() && steps < 100)
    {
        sound.Update(0.02f, nullptr);
        ++steps;
    }
    ASSERT_FALSE(sound.IsFading());
    ASSERT_GE(sound.set.size(), 50u);
    // From 1.0 to 0 in 1 s at 0.02 s per update is 0.02 per step, so the 25th value is 0.5.
    // Rounding may cost a 51st step.
    EXPECT_NEAR(sound.set[0], 0.98f, 1e-6f);
    EXPECT_NEAR(sound.set[1], 0.96f, 1e-6f);
    EXPECT_NEAR(sound.set[24], 0.50f, 1e-5f);
    // The last step set exactly the target after a step that went below it.
    EXPECT_EQ(sound.set.back(), 0.0f);
    EXPECT_LE(steps, 51);
    EXPECT_GE(steps, 50);
    // The last value is left out, as snapping to the target can raise the volume again.
    for (size_t i = 1; i + 1 < sound.set.size(); ++i)
        EXPECT_LT(sound.set[i], sound.set[i - 1]);
}

TEST(SoundFade, NegativeDurationIsRefusedAndTargetIsClamped)
{
    VolumeKeeper sound;
    sound.volume = 0.2f;
    EXPECT_FALSE(sound.StartFade(0.5, -1));
    EXPECT_FALSE(sound.IsFading());
    ASSERT_TRUE(sound.StartFade(2.0, 1.0));
    EXPECT_EQ(sound.GetFadeTarget(), 1.0);
    for (int i = 0; i < 100 && sound.IsFading(); ++i)
        sound.Update(0.1f, nullptr);
    EXPECT_FALSE(sound.IsFading());
    EXPECT_EQ(sound.volume, 1.0f);
}

TEST(SoundFade, OutsideSetVolumeCancelsTheFadeButItsOwnStepsDoNot)
{
    VolumeKeeper sound;
    ASSERT_TRUE(sound.StartFade(0.0, 1.0));
    sound.Update(0.02f, nullptr);
    sound.Update(0.02f, nullptr);
    EXPECT_TRUE(sound.IsFading());
    sound.SetVolume(0.7f);
    EXPECT_FALSE(sound.IsFading());
    // The count of calls, not just the volume, shows that a cancelled fade sets nothing more.
    size_t before = sound.set.size();
    sound.Update(0.02f, nullptr);
    EXPECT_EQ(sound.set.size(), before);
    EXPECT_EQ(sound.volume, 0.7f);
}

TEST(SoundFade, ZeroDurationEndsWithoutChangingTheVolume)
{
    VolumeKeeper sound;
    sound.volume = 0.4f;
    ASSERT_TRUE(sound.StartFade(0.0, 0.0));
    // Starts as false so that the check proves Update wrote to it.
    bool alive = false;
    sound.Update(0.02f, &alive);
    EXPECT_TRUE(alive);
    EXPECT_FALSE(sound.IsFading());
    EXPECT_TRUE(sound.set.empty());
}
