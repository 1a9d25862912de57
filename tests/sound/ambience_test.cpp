// Ambience: configuration files, the targets that weights give, the step of
// every update, release, and the three ambient layers.
#include "sound/zp_sound_ambience.h"
#include "sound_test_support.h"

using namespace sound_test;

namespace {

class Ambience : public SoundFixture
{
protected:
    // Appends one heap-allocated group per value, so a second call in the same test would add to
    // the groups of the first. It returns the member itself, not a copy, and leaves the targets
    // for the test to set.
    AmbientSoundConfig& Config(std::initializer_list<float> currents)
    {
        for (float current : currents)
        {
            auto* group = new AmbientSoundGroup;
            group->current = current;
            config.groups.push_back(group);
        }
        return config;
    }
    std::vector<float> Targets() const
    {
        std::vector<float> out;
        for (const AmbientSoundGroup* group : config.groups)
            out.push_back(group->target);
        return out;
    }
    // Updates of the service with the kernel's frame step fixed.
    void Run(int updates, float frameStep)
    {
        // With the step fixed, how far a group moves depends on updates * frameStep and not on the
        // 20 ms the clock advances. Run(10, 0.1f) is therefore one second of frame time although
        // the clock moves by 200 ms.
        kernel.fixedStepEnabled = true;
        kernel.fixedStep = frameStep;
        for (int i = 0; i < updates; ++i)
        {
            Advance(20);
            service->Process(4);
        }
    }

    AmbientSoundConfig config;
};

} // namespace

TEST_F(Ambience, WeightsGiveTargets)
{
    Config({0, 0, 0});
    // The expected numbers fit a share of (1.3 - |w|) * 2 / N per reference, summed for its group
    // and held within 0..1. In the first row N is 3: group 0 gets (1.3 + 0.8) * 2 / 3 = 1.4, cut
    // to 1, and group 1 gets 0.3 * 2 / 3 = 0.2.
    const struct
    {
        std::vector<AmbienceWeight> weights;
        std::vector<float> targets;
    } cases[] = {
        // Near references add up to full volume; far ones give a little.
        {{{0, 0.0f}, {0, 0.5f}, {1, 1.0f}}, {1.0f, 0.2f, 0.0f}},
        {{{1, -0.5f}}, {0.0f, 1.0f, 0.0f}},
        // A bad index still counts in N.
        {{{2, 0.7f}, {9, 0.0f}, {-1, 0.0f}}, {0.0f, 0.0f, 0.6f / 3 * 2}},
        // No references: everything fades out.
        {{}, {0.0f, 0.0f, 0.0f}},
        // Only far references: silence, never below it.
        {{{0, 3.0f}, {1, -1e30f}, {2, 1.3f}}, {0.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        // The targets start at 0.5, a value no row expects, so a group that is not written shows
        // up as a mismatch instead of keeping a plausible result from the row before.
        for (AmbientSoundGroup* group : config.groups)
            group->target = 0.5f;
        ComputeAmbienceTargets(config, c.weights.data(), int32_t(c.weights.size()));
        std::vector<float> targets = Targets();
        ASSERT_EQ(targets.size(), c.targets.size());
        for (size_t i = 0; i < targets.size(); ++i)
        {
            // The empty list has N = 0, where an unchecked division by N would give 0 / 0. This
            // line reports such a NaN by name before the comparison.
            EXPECT_FALSE(std::isnan(targets[i]));
            EXPECT_NEAR(targets[i], c.targets[i], 1e-6f) << c.weights.size() << " " << i;
        }
    }
}

TEST_F(Ambience, StepMovesTowardTheTargetAndStopsShortOfIt)
{
    Start();
    // The gaps to the targets below are 0.05, 0.5, 0.05 and 0. With a step of 0.1 only the second
    // group moves, from 0.5 to 0.4; a gap smaller than the step is left open, so a group does not
    // swing around its target.
    Config({0.95f, 0.5f, 0.5f, 0.3f});
    const float targets[] = {1.0f, 0.0f, 0.55f, 0.3f};
    for (size_t i = 0; i < 4; ++i)
        config.groups[i]->target = targets[i];
    config.Step(*service, 0.1f);
    EXPECT_FLOAT_EQ(config.groups[0]->current, 0.95f);
    EXPECT_FLOAT_EQ(config.groups[1]->current, 0.4f);
    EXPECT_FLOAT_EQ(config.groups[2]->current, 0.5f);
    EXPECT_FLOAT_EQ(config.groups[3]->current, 0.3f);
}

TEST_F(Ambience, ConfigurationStartsItsGroupsSilentAndLooping)
{
    Wave("w.wav");
    Wave("b.wav");
    // FILE and ASOUND show that keywords match in either case, while group names, looked up below,
    // do not. Nothing writes missing.wav, so that one sound fails to load.
    dir.Write("world.ambience", "file \"b.wav\"; // before any group: ignored\n"
                                "asound \"wind\" { file \"w.wav\"; FILE \"missing.wav\"; }\n"
                                "ASOUND \"birds\" { file \"b.wav\"; }\n");
    Start();
    ZPUID id = service->CreateAmbience("world.ambience");
    AmbientSoundConfig* made = service->FindAmbience(id);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->groups.size(), 2u);
    EXPECT_STREQ(made->groups[0]->name.GetText(), "wind");
    // A sound that fails to load keeps its place as a null id, so code that walks this list must
    // expect nulls. The service counts two sounds, w.wav and the b.wav of the second group; the
    // stray first line made none.
    ASSERT_EQ(made->groups[0]->sounds.size(), 2u);
    EXPECT_TRUE(made->groups[0]->sounds[1].IsNull());
    ASSERT_EQ(made->groups[1]->sounds.size(), 1u);
    EXPECT_EQ(service->GetSoundCount(), 2u);
    SoundResource* wind = Object(made->groups[0]->sounds[0]);
    ASSERT_NE(wind, nullptr);
    EXPECT_TRUE(wind->loopFlag);
    EXPECT_LT(wind->GetVolume(), 1e-4f);
    EXPECT_EQ(service->FindAmbienceGroup(id, "birds"), 1);
    EXPECT_EQ(service->FindAmbienceGroup(id, "Birds"), -1);
    EXPECT_EQ(service->FindAmbienceGroup(ZPUID(), "birds"), -1);
    EXPECT_TRUE(log.Contains("can't load sound file: missing.wav"));
}

// A configuration of 200,000 sounds makes the first 256 and says so once.
TEST_F(Ambience, ConfigurationMakesAtMostItsBoundOfSounds)
{
    Wave("w.wav");
    std::string text = "asound \"many\"\n";
    for (int i = 0; i < 200000; ++i)
        text += "file \"w.wav\";\n";
    // The second group starts after the bound is used up. The group itself is still made, but
    // empty, so the bound covers the whole configuration and not one group.
    dir.Write("many.ambience", text + "asound \"late\" file \"w.wav\";\n");
    Start();
    ZPUID id = service->CreateAmbience("many.ambience");
    AmbientSoundConfig* made = service->FindAmbience(id);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->groups.size(), 2u);
    EXPECT_EQ(made->groups[0]->sounds.size(), 256u);
    EXPECT_TRUE(made->groups[1]->sounds.empty());
    EXPECT_EQ(service->GetSoundCount(), 256u);
    // 199,744 sounds of the first group and the one of the second are turned away, yet the warning
    // appears once. The failure text is cut to 2000 characters because the log could be huge.
    EXPECT_EQ(log.Count("[WW] Ambient Sound config many.ambience: more than 256 sounds; the rest are not played"), 1u)
        << log.Text().substr(0, 2000);
}

TEST_F(Ambience, UpdatesMoveTheGroupsTowardTheirTargets)
{
    Wave("w.wav");
    Wave("b.wav");
    dir.Write("a.ambience", "asound \"wind\" file \"w.wav\" asound \"birds\" file \"b.wav\"");
    Start();
    ZPUID id = service->CreateAmbience("a.ambience");
    // The same weights as the first row of WeightsGiveTargets, so the targets are 1.0 and 0.2.
    const AmbienceWeight weights[] = {{0, 0.0f}, {0, 0.5f}, {1, 1.0f}};
    service->SetAmbienceWeights(id, weights, 3);
    // 0.15 per second of frame time: 0.003 per 20 ms frame.
    Run(100, 0.02f);
    AmbientSoundConfig* made = service->FindAmbience(id);
    // 100 steps of 0.003 bring the first group to 0.3. The second stops after 66 steps at 0.198,
    // because the remaining 0.002 is less than a step.
    EXPECT_NEAR(made->groups[0]->current, 0.3f, 1e-4f);
    EXPECT_NEAR(made->groups[1]->current, 0.198f, 1e-4f);
    Run(300, 0.02f);
    EXPECT_NEAR(made->groups[0]->current, 0.999f, 1e-3f);
    EXPECT_NEAR(Object(made->groups[0]->sounds[0])->GetVolume(), made->groups[0]->current, 0.01f);
    // A null pointer with a count of zero is a valid empty list and sends the targets to 0. Ten
    // updates of 0.1 s then take off 10 * 0.015 = 0.15.
    service->SetAmbienceWeights(id, nullptr, 0);
    Run(10, 0.1f);
    EXPECT_NEAR(made->groups[0]->current, 0.999f - 0.15f, 1e-3f);
}

TEST_F(Ambience, MissingConfigurationIsEmptyButKept)
{
    Start();
    ZPUID id = service->CreateAmbience("none.ambience");
    EXPECT_TRUE(log.Contains("Ambient Sound config not found none.ambience")) << log.Text();
    AmbientSoundConfig* made = service->FindAmbience(id);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->groups.empty());
}

// A configuration past the size bound (16 MB) is found but refused unread:
// the message names it as unreadable, and the ambience is kept empty.
TEST_F(Ambience, OversizedConfigurationIsUnreadable)
{
    Wave("w.wav");
    Start();
    const std::string head = "asound \"wind\" file \"w.wav\"";
    const struct
    {
        const char* name;
        size_t size;
        bool refused;
    } cases[] = {
        {"at_bound.ambience", size_t(16) << 20, false},
        {"past_bound.ambience", (size_t(16) << 20) + 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The text gets its full size first, and the replacement below swaps as many characters as
        // it inserts, so the file is exactly c.size bytes long. The padding is blanks, which leave
        // the one group readable.
        std::string text(c.size, ' ');
        text.replace(0, head.size(), head);
        dir.Write(c.name, text);
        log.Clear();
        AmbientSoundConfig* made = service->FindAmbience(service->CreateAmbience(c.name));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(log.Contains(std::string("Error read Ambient Sound config ") + c.name), c.refused) << log.Text();
        EXPECT_EQ(made->groups.size(), c.refused ? 0u : 1u);
    }
}

TEST_F(Ambience, ReleaseLetsItsSoundsGo)
{
    Wave("w.wav");
    dir.Write("a.ambience", "asound \"wind\" file \"w.wav\"");
    Start();
    ZPUID id = service->CreateAmbience("a.ambience");
    // The id is copied out now, since the configuration can no longer be found after the release.
    ZPUID sound = service->FindAmbience(id)->groups[0]->sounds[0];
    service->ReleaseAmbience(id);
    EXPECT_EQ(service->FindAmbience(id), nullptr);
    EXPECT_TRUE(service->GetAmbience().empty());
    Advance(20);
    service->Process(4);
    EXPECT_EQ(Object(sound), nullptr);
    // Releasing an id that is already gone must be accepted quietly.
    service->ReleaseAmbience(id);
}

TEST_F(Ambience, NoDeviceMakesNoConfiguration)
{
    DsOptions options = RecordingOptions();
    options.faults.failCreate = true;
    Start(options);
    // Without a device the id is null, whereas a missing file still gives an id with an empty
    // configuration behind it.
    EXPECT_TRUE(service->CreateAmbience("a.ambience").IsNull());
}

TEST_F(Ambience, LayersRefuseIndexesOutsideZeroToTwo)
{
    Start();
    for (int32_t layer : {-1, 3, 5})
    {
        ZPUID out;
        EXPECT_FALSE(service->SetAmbientLayerCoeff(layer, 0.5f)) << layer;
        EXPECT_EQ(service->GetAmbientLayerCoeff(layer), 0.0f) << layer;
        EXPECT_FALSE(service->SetAmbientLayerPlaying(layer, true)) << layer;
        EXPECT_FALSE(service->SetAmbientLayerSound(layer, out)) << layer;
        EXPECT_FALSE(service->SetAmbientLayerName(layer, "x")) << layer;
        EXPECT_FALSE(service->GetAmbientLayerSound(layer, &out)) << layer;
        EXPECT_EQ(service->GetAmbientLayerName(layer), nullptr) << layer;
    }
}

TEST_F(Ambience, LayerSoundTakesTheLayersVolume)
{
    Wave("w.wav");
    Start();
    service->SetAmbientVolume(0.5f);
    ZPUID id = service->CreateSound("w.wav", false);
    // The coefficient is set before the layer has a sound, so assigning the sound must apply it:
    // 0.5 * 0.4 = 0.2.
    EXPECT_TRUE(service->SetAmbientLayerCoeff(1, 0.4f));
    EXPECT_TRUE(service->SetAmbientLayerSound(1, id));
    SoundResource* sound = Object(id);
    EXPECT_NEAR(sound->GetVolume(), 0.2f, 0.005f);
    // An id that names nothing keeps the old sound.
    EXPECT_FALSE(service->SetAmbientLayerSound(1, ZPUID()));
    ZPUID kept;
    EXPECT_TRUE(service->GetAmbientLayerSound(1, &kept));
    EXPECT_EQ(kept, id);
    EXPECT_TRUE(service->SetAmbientLayerPlaying(1, true));
    EXPECT_TRUE(sound->loopFlag);
    // Switching a layer off pauses its sound.
    EXPECT_TRUE(service->SetAmbientLayerPlaying(1, false));
    EXPECT_TRUE(sound->pausedMark);
    EXPECT_TRUE(service->SetAmbientLayerName(2, "town"));
    EXPECT_STREQ(service->GetAmbientLayerName(2), "town");
    // A null name is stored as an empty string; a null result from the getter is what a bad index
    // gives.
    EXPECT_TRUE(service->SetAmbientLayerName(2, nullptr));
    EXPECT_STREQ(service->GetAmbientLayerName(2), "");
}
