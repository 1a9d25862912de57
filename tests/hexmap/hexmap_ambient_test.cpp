// The hex map's ambient land sounds: the dominant visible land, the time of
// day, the fades and the volume product, on the recording sound device.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_hooks.h"

#include "sound/sound_test_support.h"
#include "kernel/zp_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using sound_test::SoundFixture;

// Stands in for the game so that a test can set the time of day directly; values outside 0 to 3
// are allowed and used.
class ClockGame : public HexmapGame
{
public:
    int32_t GetTimeOfDay() override { return timeOfDay; }
    void Notify(const char*) override {}
    int32_t timeOfDay = 0;
};

class HexAmbientTest : public SoundFixture
{
protected:
    // Each paint set and time of day gets its own file name, so a wrong choice of channel would
    // play a different sound.
    HexAmbientTest()
    {
        Start();
        useService = std::make_unique<ScopedGlobal<SoundService>>(g_soundService, service.get());
        hooks.game = &game;
        // Needed although scoped was already built from hooks: at that point the game had not been
        // filled in yet.
        SetHexmapHooks(hooks);
        // Paint set p plays "p_k.wav" at time of day k; paint set 5 names
        // a file that does not exist.
        for (int32_t p = 0; p < int32_t(HEX_PAINT_SET_COUNT); ++p)
            for (int32_t k = 0; k < 4; ++k)
            {
                const std::string name = std::to_string(p) + "_" + std::to_string(k) + ".wav";
                if (p != 5)
                    Wave(name);
                map.config.paintSets[p].ambientSounds[k] = name.c_str();
            }
    }
    ~HexAmbientTest() override
    {
        // The sounds must be released while the global still points at this service. Left to the
        // members' own destruction, useService would go first and map last.
        map.ClearContent();
        useService.reset();
    }
    // Paint sets without a count given are set to 0, so each call describes the whole view and
    // nothing remains from the one before.
    void Counts(std::initializer_list<uint32_t> counts)
    {
        int32_t p = 0;
        for (uint32_t c : counts)
            map.SetVisibleCellCount(p++, c);
        for (; p < int32_t(HEX_PAINT_SET_COUNT); ++p)
            map.SetVisibleCellCount(p, 0);
    }
    const HexAmbientChannel& Channel(int32_t p, int32_t k) { return map.ambientChannels[p][k]; }
    // Paint set and time of day of every channel that sounds or fades.
    std::vector<std::pair<int32_t, int32_t>> Busy()
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t p = 0; p < int32_t(HEX_PAINT_SET_COUNT); ++p)
            for (int32_t k = 0; k < 4; ++k)
                if (Channel(p, k).level > 0.001f || Channel(p, k).rate != 0.0f)
                    out.emplace_back(p, k);
        return out;
    }
    // Returns the number of updates made, so that the fade loops can add them up.
    int Update(bool force = false, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            map.UpdateAmbientSounds(force);
        return times;
    }

    ZPHexmap map;
    ClockGame game;
    HexmapHooks hooks;
    // Must come after hooks, from which it is built.
    ScopedHooks<HexmapHooks> scoped{GetHexmapHooks, SetHexmapHooks, hooks};
    std::unique_ptr<ScopedGlobal<SoundService>> useService;
};

TEST_F(HexAmbientTest, TheDominantLandChoosesTheChannel)
{
    struct Row
    {
        std::vector<uint32_t> counts;
        int32_t dominant;
    } rows[] = {
        {{}, -1},
        {{0, 0, 0}, -1},
        {{3}, 0},
        {{0, 0, 7, 7}, 2},   // equal counts: the lower paint set
        {{1, 5, 2, 5, 4}, 1},
        {{0, 0, 0, 0, 0, 0, 0, 9}, 7},
        {{4, 0, 0, 0, 0, 0, 0, 9}, 7},
    };
    for (const Row& row : rows)
    {
        // A new map for each row, since the chosen paint set and running fades carry over between
        // updates and would affect the next row.
        ZPHexmap fresh;
        for (int32_t p = 0; p < int32_t(HEX_PAINT_SET_COUNT); ++p)
            for (int32_t k = 0; k < 4; ++k)
                fresh.config.paintSets[p].ambientSounds[k] = map.config.paintSets[p].ambientSounds[k];
        for (size_t p = 0; p < row.counts.size(); ++p)
            fresh.SetVisibleCellCount(int32_t(p), row.counts[p]);
        fresh.UpdateAmbientSounds(false);
        EXPECT_EQ(fresh.ambientPaintSet, row.dominant) << ::testing::PrintToString(row.counts);
        for (int32_t p = 0; p < int32_t(HEX_PAINT_SET_COUNT); ++p)
        {
            const HexAmbientChannel& c = fresh.ambientChannels[p][0];
            // One update starts the fade-in on the dominant channel only; with a dominant of -1 no
            // paint set matches, so silence is expected on each of them.
            EXPECT_EQ(c.rate, p == row.dominant ? 0.1f : 0.0f) << p;
            EXPECT_EQ(SoundFromId(c.sound) != nullptr, p == row.dominant) << p;
        }
        fresh.ClearContent();
    }
}

// The rate is 0 both before a fade starts and after it ends, so the loops update first and test
// afterwards. The bound of 100 ends them if a fade never finishes.
TEST_F(HexAmbientTest, FadeInEndsOnTheTenthUpdateAndFadeOutOnTheFiftyFirst)
{
    Counts({0, 6});
    int updates = 0;
    do
        updates += Update();
    while (Channel(1, 0).rate != 0.0f && updates < 100);
    EXPECT_EQ(updates, 10);
    // Exactly 1: ten float additions of 0.1 come out slightly above it, so the level has to be
    // capped.
    EXPECT_EQ(Channel(1, 0).level, 1.0f);
    SoundResource* sound = SoundFromId(Channel(1, 0).sound);
    ASSERT_NE(sound, nullptr);
    EXPECT_FALSE(sound->IsStopped());

    // Nothing visible: the land goes, its channel fades out and stops.
    Counts({});
    updates = 0;
    do
        updates += Update();
    while (Channel(1, 0).rate != 0.0f && updates < 100);
    // Fifty steps of 0.02 take the level from 1 to about zero, and the channel is ended on the
    // update after that. Rounding may leave a tiny rest, hence the threshold below.
    EXPECT_EQ(updates, 51);
    EXPECT_LE(Channel(1, 0).level, 0.001f);
    EXPECT_EQ(map.ambientPaintSet, -1);
    EXPECT_TRUE(sound->IsStopped());
    EXPECT_TRUE(Busy().empty());
}

TEST_F(HexAmbientTest, EqualCountsAgainChangeNothing)
{
    Counts({0, 0, 7, 7});
    // Ten updates complete the fade-in, so any later change would have to come from the tie being
    // decided anew.
    Update(false, 10);
    const std::vector<std::pair<int32_t, int32_t>> settled = {{2, 0}};
    EXPECT_TRUE(Busy() == settled);
    EXPECT_EQ(Channel(2, 0).level, 1.0f);
    Update(false, 3);
    EXPECT_EQ(map.ambientPaintSet, 2);
    EXPECT_TRUE(Busy() == settled);
    EXPECT_EQ(Channel(2, 0).rate, 0.0f);
    EXPECT_TRUE(SoundFromId(Channel(3, 0).sound) == nullptr);
}

TEST_F(HexAmbientTest, ANewLandFadesTheOldOneOutAndTheNewOneIn)
{
    Counts({5, 2});
    Update(false, 10);
    Counts({5, 9});
    Update();
    EXPECT_EQ(map.ambientPaintSet, 1);
    // The switch and the first fade step happen in the same update: the old channel has already
    // gone from 1 to 0.98 and the new one from 0 to 0.1.
    EXPECT_FLOAT_EQ(Channel(0, 0).level, 0.98f);
    EXPECT_EQ(Channel(0, 0).rate, -0.02f);
    EXPECT_FLOAT_EQ(Channel(1, 0).level, 0.1f);
    EXPECT_EQ(Channel(1, 0).rate, 0.1f);
}

TEST_F(HexAmbientTest, ANewTimeOfDayFadesEveryOtherTimeOut)
{
    Counts({0, 0, 0, 4});
    Update(false, 10);
    game.timeOfDay = 2;
    Update();
    EXPECT_EQ(map.ambientTimeOfDay, 2);
    // The land stays the same and only the time changes, so both fading channels belong to paint
    // set 3, each with its own sound.
    EXPECT_EQ(map.ambientPaintSet, 3);
    EXPECT_EQ(Channel(3, 0).rate, -0.02f);
    EXPECT_FLOAT_EQ(Channel(3, 0).level, 0.98f);
    EXPECT_EQ(Channel(3, 2).rate, 0.1f);
    ASSERT_NE(SoundFromId(Channel(3, 2).sound), nullptr);
    EXPECT_NE(Channel(3, 2).sound, Channel(3, 0).sound);
}

TEST_F(HexAmbientTest, NothingPlaysWithoutAGameSoundOrTheAmbientSwitch)
{
    struct Row
    {
        const char* name;
        bool game;
        bool soundOn;
        uint8_t ambientOn;
        int32_t timeOfDay;
    } rows[] = {
        {"no game", false, true, 1, 0},
        {"sound off", true, false, 1, 0},
        {"ambient off", true, true, 0, 0},
        {"time beyond the four", true, true, 1, 4},
        {"negative time", true, true, 1, -1},
    };
    for (const Row& row : rows)
    {
        HexmapHooks none;
        if (row.game)
            none.game = &game;
        SetHexmapHooks(none);
        game.timeOfDay = row.timeOfDay;
        service->SetEnabled(row.soundOn);
        ZPHexmap fresh;
        fresh.config.paintSets[0].ambientSounds[0] = "0_0.wav";
        fresh.ambientOn = row.ambientOn;
        fresh.SetVisibleCellCount(0, 5);
        // Forced, to show that even this does not get past the conditions.
        fresh.UpdateAmbientSounds(true);
        EXPECT_EQ(fresh.ambientPaintSet, -1) << row.name;
        // The volume stays at -1, which tells an update that did nothing from one that computed a
        // silent volume of 0.
        EXPECT_EQ(fresh.ambientVolume, -1.0f) << row.name;
        EXPECT_TRUE(fresh.ambientChannels[0][0].sound.IsNull()) << row.name;
        // The service is shared by the rows, so it is switched on again for the next one; the
        // hooks are put back after the loop.
        service->SetEnabled(true);
    }
    SetHexmapHooks(hooks);
}

TEST_F(HexAmbientTest, TheVolumeProductScalesTheSounds)
{
    service->SetSoundVolume(0.5f);
    service->SetAmbientLayerCoeff(0, 0.5f);
    Counts({3});
    // After ten updates the level is 1, so the sound's volume is the bare product 0.5 * 0.5 =
    // 0.25.
    Update(false, 10);
    EXPECT_EQ(map.ambientVolume, 0.25f);
    SoundResource* sound = SoundFromId(Channel(0, 0).sound);
    ASSERT_NE(sound, nullptr);
    EXPECT_NEAR(sound->GetVolume(), 0.25f, 0.01f);
    // A silent product starts no sound and makes none.
    service->SetAmbientLayerCoeff(0, 0.0f);
    Counts({0, 3});
    Update();
    EXPECT_EQ(map.ambientVolume, 0.0f);
    EXPECT_TRUE(Channel(1, 0).sound.IsNull());
    // Unlike an ordinary change of land, no fade is started either, although paint set 1 now has
    // the most cells.
    EXPECT_EQ(Channel(1, 0).rate, 0.0f);
}

TEST_F(HexAmbientTest, AMissingSoundIsAskedForAgainNextTime)
{
    Counts({0, 0, 0, 0, 0, 8});
    Update();
    // The land is chosen by its cells alone; the missing file only leaves its channel without a
    // sound.
    EXPECT_EQ(map.ambientPaintSet, 5);
    EXPECT_TRUE(SoundFromId(Channel(5, 0).sound) == nullptr);
    Wave("5_0.wav");
    // The land leaves the view and comes back, so that it is chosen afresh, now that the file
    // exists. The earlier failure must not be remembered.
    Counts({});
    Update();
    Counts({0, 0, 0, 0, 0, 8});
    Update();
    EXPECT_NE(SoundFromId(Channel(5, 0).sound), nullptr);
}

TEST_F(HexAmbientTest, ClearingTheContentReleasesEverySound)
{
    Counts({2});
    Update();
    Counts({0, 4});
    // One update after the switch the first sound is still fading out and the second fading in, so
    // two channels hold a sound when the content is cleared.
    Update();
    const ZPUID first = Channel(0, 0).sound;
    const ZPUID second = Channel(1, 0).sound;
    // Looked up beforehand, because clearing empties the ids in the channels.
    SoundResource* a = SoundFromId(first);
    SoundResource* b = SoundFromId(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->released || b->released);
    map.ClearContent();
    EXPECT_TRUE(Channel(0, 0).sound.IsNull());
    EXPECT_TRUE(Channel(1, 0).sound.IsNull());
    // The service frees released sounds on its next update.
    EXPECT_TRUE(a->released);
    EXPECT_TRUE(b->released);
}

} // namespace
