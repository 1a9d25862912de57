// Unit voices and interface sounds: whether a sound may be heard at all
// (an unseen battle is silent, unit sounds can be switched off), the file
// from the voice and event databases, and the sound service that plays it.

#include "game/core/sound/gmMRVCoreSound.h"

#include "game/core/gmMRVCore.h"
#include "base/crt_rand.h"
#include "game/units/gmMRVGameDatabases.h"
#include "game/units/gmMRVGameEventUnitSoundDatabase.h"
#include "game/units/gmMRVUnit.h"
#include "game/units/gmMRVUnitVoiceDatabase.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_log.h"
#include "sound/zp_sound_service.h"

#include <algorithm>
#include <cstdio>

namespace {

SoundService* CoreSoundService()
{
    return g_kernel ? static_cast<SoundService*>(g_kernel->FindService("SoundService")) : nullptr;
}

bool BannerActing(const GMMRV_ARENA_SCENE& arena)
{
    return (arena.PlayerBanner && arena.PlayerBanner->acting) || (arena.EnemyBanner && arena.EnemyBanner->acting);
}

} // namespace

void CoreSound::PlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume)
{
    // The request as asked, whether or not a voice is heard.
    core.Listener().OnPlayUnitVoice(unit, voiceEvent, volume);
    if (!unitsSound)
        return;
    if (core.gameMode == MRV_GAME_MODE_ARENA &&
        (core.Battle().battleUnseen || core.Battle().battleHidden || BannerActing(core.arenaScene)))
        return;
    if (!unit || const_cast<MRVUNIT*>(unit)->IsParalysed())
        return;
    if (voiceClock - unit->lastVoiceTime < unit->voiceInterval)
        return;
    if (!core.databases || unit->soundProfile < 0 ||
        uint32_t(unit->soundProfile) >= core.databases->Voices().GetCount())
        return;
    // About half of the requests speak.
    if (crt_rand() < 0x3fff)
        return;
    CString file;
    if (!core.databases->Voices().Play(unit->soundProfile, voiceEvent, file))
        return;
    SoundService* sound = CoreSoundService();
    if (!sound)
        return;
    char path[512];
    std::snprintf(path, sizeof path, "$(Sounds)\\voices\\action_voices\\%s", file.GetText());
    const float level = std::clamp(sound->GetVoiceVolume() * volume, 0.0f, 1.0f);
    lastSoundFile = path;
    core.Listener().OnUnitVoice(*unit, path);
    sound->PlayFile(path, level, true, true);
    const_cast<MRVUNIT*>(unit)->lastVoiceTime = voiceClock;
}

void CoreSound::PlayUnitVoiceById(const ZPUID& unit, int32_t voiceEvent, float volume)
{
    if (const MRVUNIT* found = MRVUNIT::FromId(unit))
        PlayUnitVoice(found, voiceEvent, volume);
}

void CoreSound::PlayGEISSound(int32_t event, float volume)
{
    if (core.gameMode == MRV_GAME_MODE_ARENA && (core.Battle().battleUnseen || core.Battle().battleHidden))
        return;
    InterfaceSoundRecord record;
    record.event = event;
    record.volume = volume;
    core.Listener().OnInterfaceSound(record);
    const CString* entry =
        core.databases ? gmMRVGameEventUnitSoundDatabase::Find(event, core.databases->Geis()) : nullptr;
    if (!entry)
    {
        // "No alias found for GEIS %d", in the game's own words.
        LogWarning("\xcd\xe5 \xed\xe0\xe9\xe4\xe5\xed alias \xe4\xeb\xff GEIS %d", event);
        return;
    }
    lastSoundFile = *entry;
    if (SoundService* sound = CoreSoundService())
        sound->PlayFile(entry->GetText(), fGEISVolume * volume, true, false);
}
