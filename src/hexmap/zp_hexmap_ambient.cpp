// Ambient land sounds of the hex map: one looping sound per paint set and
// time of day, chosen by the paint set with the most visible cells; the old
// sound fades out while the new one fades in.

#include "hexmap/zp_go_hexmap.h"
#include "hexmap/zp_hexmap_hooks.h"
#include "kernel/zp_globals.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"

#include <cmath>

namespace {

// Serves as the zero threshold for levels, rates and the volume product alike. Both fade rates lie
// well beyond it, so a running fade is not mistaken for a channel at rest.
constexpr float kSilent = 0.001f;
// Rates are added once per UpdateAmbientSounds call and are not scaled by elapsed time: a full
// fade-out takes about 50 calls, a full fade-in about 10.
constexpr float kFadeOutRate = -0.02f;
constexpr float kFadeInRate = 0.1f;

void StartFadeOut(HexAmbientChannel& channel)
{
    // Only the direction and goal are set here. The level moves in the last loop of
    // UpdateAmbientSounds, so the fade starts from whatever level the channel has reached.
    channel.rate = kFadeOutRate;
    channel.target = 0.0f;
}

} // namespace

void ZPHexmap::SetVisibleCellCount(int32_t paintSet, uint32_t count)
{
    // A paint set outside the table is ignored. The count is only stored; the next
    // UpdateAmbientSounds compares it with the others.
    if (paintSet >= 0 && paintSet < int32_t(HEX_PAINT_SET_COUNT))
        config.paintSets[paintSet].visibleCells = count;
}

void ZPHexmap::UpdateAmbientSounds(bool force)
{
    SoundService* service = g_soundService;
    // While any of these conditions fails, nothing below runs, so fades freeze where they are and
    // resume later.
    if (!GetHexmapHooks().game || !service || !service->IsSoundOn() || !ambientOn)
        return;
    const float product = service->GetChannelVolume(0) * service->GetMasterVolume();
    const int32_t timeOfDay = HexmapTimeOfDay();
    // The channels hold four times of day; a game answering beyond them
    // plays nothing.
    if (timeOfDay < 0 || timeOfDay > 3)
        return;

    if (timeOfDay != ambientTimeOfDay || product != ambientVolume)
    {
        // Taken before ambientVolume is overwritten further down. A changed volume also forces the
        // restart block, which lets a sound that was held back at zero volume begin.
        const bool volumeChanged = product != ambientVolume;
        if (volumeChanged)
            force = true;
        if (ambientTimeOfDay != -1 || force)
        {
            ambientTimeOfDay = timeOfDay;
            const float master = service->GetMasterVolume();
            for (auto& byPaintSet : ambientChannels)
            {
                for (int32_t k = 0; k < 4; ++k)
                {
                    HexAmbientChannel& channel = byPaintSet[k];
                    SoundResource* sound = SoundFromId(channel.sound);
                    if (volumeChanged && channel.level > master && sound)
                        sound->SetVolume(channel.level * ambientVolume);
                    // Channels of the current time of day are left alone here; the dominant-land
                    // step decides about them.
                    if (k == timeOfDay)
                        continue;
                    if (channel.level > kSilent)
                    {
                        StartFadeOut(channel);
                        // Forgetting the paint set makes the comparison below see a change, so the
                        // same land starts its sound for the new time of day. It also skips the
                        // fade-out there, which would address the new time's channel.
                        ambientPaintSet = -1;
                    }
                    else if (sound)
                    {
                        sound->SetVolume(channel.level * ambientVolume);
                    }
                }
            }
        }
        ambientVolume = product;
        ambientTimeOfDay = timeOfDay;
    }

    // The dominant land: the first paint set with more visible cells than
    // every one before it.
    int32_t dominant = -1;
    uint32_t most = 0;
    for (int32_t p = 0; p < int32_t(HEX_PAINT_SET_COUNT); ++p)
    {
        // The strict comparison gives ties to the lower index and leaves -1 when every count is
        // zero: counts 4, 9, 9 choose paint set 1.
        if (config.paintSets[p].visibleCells > most)
        {
            most = config.paintSets[p].visibleCells;
            dominant = p;
        }
    }

    if (dominant != ambientPaintSet || force)
    {
        if (dominant != ambientPaintSet && ambientPaintSet != -1)
            StartFadeOut(ambientChannels[ambientPaintSet][ambientTimeOfDay]);
        ambientPaintSet = dominant;
        if (dominant != -1)
        {
            HexAmbientChannel& channel = ambientChannels[dominant][ambientTimeOfDay];
            // The sound is looked up or created only when it is first needed at an audible volume.
            // Its id then stays in the channel, and a sound already known under that name is
            // shared.
            if (!SoundFromId(channel.sound) && ambientVolume > kSilent)
            {
                const char* name = config.paintSets[dominant].ambientSounds[ambientTimeOfDay].GetText();
                SoundResource* existing = service->FindSound(name);
                channel.sound = existing ? existing->id : service->CreateSound(name, false);
            }
            if (ambientVolume > kSilent)
            {
                channel.rate = kFadeInRate;
                channel.target = 1.0f;
            }
            if (SoundResource* sound = SoundFromId(channel.sound))
            {
                // With an audible volume the rate was just set to the fade-in rate, so Stop is
                // reached only when the volume is silent and the channel is at rest. Otherwise
                // play resumes at the current level: a channel caught at 0.4 while fading out
                // climbs again from 0.4.
                if (channel.level < kSilent && std::fabs(channel.rate) < kSilent)
                    sound->Stop();
                else
                    sound->PlayEx(1, channel.level * ambientVolume);
            }
        }
    }

    for (auto& byPaintSet : ambientChannels)
    {
        for (HexAmbientChannel& channel : byPaintSet)
        {
            SoundResource* sound = SoundFromId(channel.sound);
            if (!sound || std::fabs(channel.rate) < kSilent)
                continue;
            // One step per call, taken only while the level is still on the near side of its
            // target.
            if ((channel.rate < 0.0f && channel.level > channel.target) ||
                (channel.rate > 0.0f && channel.level < channel.target))
                channel.level += channel.rate;
            if (channel.rate < 0.0f && channel.level < channel.target)
            {
                channel.rate = 0.0f;
                if (channel.level <= kSilent)
                    sound->Stop();
                else
                    channel.level = channel.target;
            }
            else if (channel.rate > 0.0f && channel.level >= channel.target)
            {
                // Repeated additions of 0.1 may overshoot, so the level is pinned to the target
                // and the zero rate takes the channel out of this loop.
                channel.rate = 0.0f;
                channel.level = channel.target;
            }
            sound->SetVolume(channel.level * ambientVolume);
        }
    }
}
