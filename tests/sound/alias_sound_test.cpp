// Random emitter sounds: the weighted choice, sub-sounds placed toward the
// emitter, looping, repeats after random pauses, and sub-sounds that go away.
#include "sound/zp_alias_sound.h"
#include "sound_test_support.h"

using namespace sound_test;

namespace {

// Builds a service with one alias sound whose entries are backed by real wave files, so Play can
// create sub-sounds. The tests then drive time either through Update on the sound or through
// Process on the service.
class Emitter : public SoundFixture
{
protected:
    AliasSound& Make(std::initializer_list<std::pair<const char*, int32_t>> files)
    {
        Start();
        AliasSound* sound = service->CreateAliasSound();
        // SetFolder wants a writable char pointer, hence the cast. The temporary string lives
        // until the end of this statement.
        sound->SetFolder(const_cast<char*>(std::string(dir.Path() + "\\x").c_str()));
        for (auto [file, weight] : files)
        {
            Wave(std::string(file) + ".wav");
            // Load gives the new entry the weight found in nextWeight, so the weight must be set
            // first.
            sound->nextWeight = weight;
            sound->Load(file);
        }
        return *sound;
    }
    void Update(AliasSound& sound, float dt)
    {
        bool alive = false;
        // The flag starts as false, so the check passes only if Update itself reports the sound as
        // alive. An emitter stays alive even when it has no sub-sounds.
        sound.Update(dt, &alive);
        EXPECT_TRUE(alive);
    }
};

} // namespace

TEST_F(Emitter, ChoiceTable)
{
    AliasSound sound;
    const struct
    {
        std::vector<int32_t> weights;
        uint32_t r;
        int32_t entry;
    } cases[] = {
        {{1}, 0, 0}, {{1}, 1, 0}, {{1}, 2, 0},
        {{1, 1}, 0, 0}, {{1, 1}, 1, 1}, {{1, 1}, 2, 1}, {{1, 1}, 3, 1},
        {{2, 1, 3}, 1, 0}, {{2, 1, 3}, 2, 1}, {{2, 1, 3}, 3, 1}, {{2, 1, 3}, 4, 2}, {{2, 1, 3}, 7, 2},
    };
    for (const auto& c : cases)
    {
        sound.entries.clear();
        for (int32_t weight : c.weights)
        {
            sound.nextWeight = weight;
            // No wave file "f" is made: Load just adds the entry, and a missing file shows itself
            // first in Play.
            sound.Load("f");
        }
        EXPECT_EQ(sound.ChooseEntry(c.r), c.entry) << c.weights.size() << " r " << c.r;
    }
}

TEST_F(Emitter, PlayTakesTheDrawnEntryAndSetsItUp)
{
    AliasSound& sound = Make({{"a", 1}, {"b", 1}});
    EXPECT_EQ(sound.GetType(), SOUND_TYPE_ALIAS);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // name begins with "!a".
    EXPECT_EQ(std::string(sound.GetName()).rfind("!a", 0), 0u);
    EXPECT_STREQ(sound.GetEntryFile(1), "b");
    sound.SetVolume(0.5f);
    sound.SetPositionThreshold(0.25f, 0.25f, 0.25f);
    // r = rand x 3 / 32767: 0 gives the first entry, 10923 (r 1) the second.
    ScriptedRandom random({0, 10923});
    ASSERT_TRUE(sound.Play(false));
    // With loop off, a second Play adds a sub-sound beside the first.
    ASSERT_TRUE(sound.Play(false));
    ASSERT_EQ(sound.GetSubSounds().size(), 2u);
    SoundResource* first = sound.GetSubSounds()[0];
    SoundResource* second = sound.GetSubSounds()[1];
    EXPECT_NE(std::string(first->GetName()).find("a.wav"), std::string::npos) << first->GetName();
    EXPECT_NE(std::string(second->GetName()).find("b.wav"), std::string::npos) << second->GetName();
    EXPECT_EQ(first->GetType(), SOUND_TYPE_PCM3D);
    EXPECT_TRUE(first->oneShot);
    EXPECT_NEAR(first->GetVolume(), 0.5f, 0.01f);
    const DS3DBUFFER& parameters = static_cast<SoundPCM3D*>(first)->GetParameters();
    EXPECT_FLOAT_EQ(parameters.flMinDistance, 10);
    EXPECT_FLOAT_EQ(parameters.flMaxDistance, 20);
}

TEST_F(Emitter, NoEntriesOrNoFilePlaysNothing)
{
    AliasSound& sound = Make({});
    EXPECT_FALSE(sound.Play(false));
    sound.Load("missing");
    // The entry exists now but its file does not. Play reports failure and leaves no half-made
    // sub-sound in the list.
    EXPECT_FALSE(sound.Play(false));
    EXPECT_TRUE(sound.GetSubSounds().empty());
}

TEST_F(Emitter, SubSoundsArePlacedThreeUnitsTowardTheEmitter)
{
    AliasSound& sound = Make({{"a", 1}});
    ScriptedRandom random({0});
    const struct
    {
        float position[3];
        float placement[3];
    } cases[] = {
        {{10, 0, 0}, {3, 0, 0}},
        {{1, -1, 2}, {0.75f, -0.75f, 1.5f}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        sound.SetPosition(c.position[0], c.position[1], c.position[2]);
        // The placement is worked out in Update, so a new position shows only after this call.
        Update(sound, 0.02f);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(sound.GetPlacement()[i], c.placement[i]) << i;
    }
    sound.SetPosition(10, 0, 0);
    Update(sound, 0.02f);
    ASSERT_TRUE(sound.Play(false));
    // The 3-D buffer stands mirrored in x.
    const DS3DBUFFER& parameters = static_cast<SoundPCM3D*>(sound.GetSubSounds()[0])->GetParameters();
    EXPECT_FLOAT_EQ(parameters.vPosition.x, -3);
    // The listener moves: the placement follows in the next update.
    service->SetListenerPosition(-10, 0, 0);
    sound.SetPosition(10, 0, 4);
    Update(sound, 0.02f);
    // The listener's x counts mirrored, so -10 lies at the emitter's own x of 10. The offset is
    // then 0, 0, 4, which scales to 0, 0, 3.
    EXPECT_FLOAT_EQ(sound.GetPlacement()[0], 0);
    EXPECT_FLOAT_EQ(sound.GetPlacement()[2], 3);
}

TEST_F(Emitter, LoopStopsThePreviousSubSounds)
{
    AliasSound& sound = Make({{"a", 1}});
    ScriptedRandom random({0, 0, 0, 0});
    ASSERT_TRUE(sound.Play(false));
    ASSERT_TRUE(sound.Play(false));
    EXPECT_EQ(sound.GetSubSounds().size(), 2u);
    sound.loop = true;
    ASSERT_TRUE(sound.Play(false));
    ASSERT_EQ(sound.GetSubSounds().size(), 1u);
    // Looping belongs to the emitter; the sub-sound it starts is an ordinary one that does not
    // loop.
    EXPECT_TRUE(sound.GetSubSounds()[0]->loopFlag == false);
    // The stopped ones are gone after the next update; the looping one stays.
    Advance(20);
    service->Process(4);
    // The two are the emitter itself and its one remaining sub-sound.
    EXPECT_EQ(service->GetSoundCount(), 2u);
}

TEST_F(Emitter, RepeatsAfterPausesDrawnBetweenTheBounds)
{
    AliasSound& sound = Make({{"a", 1}});
    sound.repeat = true;
    sound.minimumPause = 2;
    sound.maximumPause = 5;
    // Each repeat draws its pause, then the entry.
    ScriptedRandom random({0, 0, 32767, 0, 16383, 0});
    // The first update plays at once and sets the next time, 0.1 + 2. Neither Advance nor Process
    // runs in this test, so the size of the list counts the plays.
    Update(sound, 0.1f);
    EXPECT_NEAR(sound.GetNextPlayTime(), 0.1 + 2, 1e-6);
    EXPECT_EQ(sound.GetSubSounds().size(), 1u);
    Update(sound, 2.0f);
    // The clock stands at about 2.1, level with the next play time, which is not yet enough to
    // play.
    EXPECT_EQ(sound.GetSubSounds().size(), 1u);
    Update(sound, 0.1f);
    EXPECT_NEAR(sound.GetNextPlayTime(), 2.2 + 5, 1e-5);
    EXPECT_EQ(sound.GetSubSounds().size(), 2u);
    Update(sound, 4.9f);
    EXPECT_EQ(sound.GetSubSounds().size(), 2u);
    Update(sound, 0.2f);
    EXPECT_NEAR(sound.GetNextPlayTime(), 7.3 + 2 + 16383.0 * 3 / 32767, 1e-5);
    // Six draws for three plays: the updates that did not play took none.
    EXPECT_EQ(random.Left(), 0u);
}

TEST_F(Emitter, MaximumBelowMinimumNeverRepeats)
{
    AliasSound& sound = Make({{"a", 1}});
    sound.repeat = true;
    sound.minimumPause = 5;
    sound.maximumPause = 2;
    // Ten seconds pass both bounds. Even the first play, which a valid range starts at once, does
    // not happen.
    for (int i = 0; i < 10; ++i)
        Update(sound, 1.0f);
    EXPECT_TRUE(sound.GetSubSounds().empty());
}

TEST_F(Emitter, FinishedSubSoundsLeaveTheList)
{
    AliasSound& sound = Make({{"a", 1}});
    ScriptedRandom random({0});
    ASSERT_TRUE(sound.Play(false));
    ASSERT_EQ(sound.GetSubSounds().size(), 1u);
    // The 10 ms wave has finished by the second update.
    for (int i = 0; i < 3; ++i)
    {
        Advance(20);
        service->Process(4);
    }
    EXPECT_TRUE(sound.GetSubSounds().empty());
    // The emitter itself is left.
    EXPECT_EQ(service->GetSoundCount(), 1u);
}

TEST_F(Emitter, UnloadSilencesAndEmptiesButStays)
{
    AliasSound& sound = Make({{"a", 1}});
    ScriptedRandom random({0});
    ASSERT_TRUE(sound.Play(false));
    // Both lists are empty straight after the call, while the service is counted after its next
    // Process. The emitter stays registered and could be loaded again.
    sound.Unload();
    EXPECT_TRUE(sound.entries.empty());
    EXPECT_TRUE(sound.GetSubSounds().empty());
    Advance(20);
    service->Process(4);
    EXPECT_EQ(service->GetSoundCount(), 1u);
    EXPECT_EQ(service->GetFirstSound(), &sound);
}
