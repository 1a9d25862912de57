// The background music: the music table of the arena list, the choice of a
// track by the game mode's tags, and starting, restarting and stopping it.

#include "game/core/sound/gmMRVCoreSound.h"

#include "game/core/gmMRVCore.h"

#include "base/crt_rand.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_heap.h"
#include "kernel/zp_log.h"
#include "script/zp_parser.h"
#include "sound/zp_sound_resource.h"
#include "sound/zp_sound_service.h"


namespace {

bool SameTag(const CString& a, const CString& b)
{
    return TextEqualNoCase(a.GetText(), b.GetText());
}

// Extra tags on the track don't matter, but a missing wanted tag rules it out. With no wanted tags
// the loop is skipped and the track matches.
bool TrackHasTags(const MRVMUSICTRACK& track, const CDynamicArray<CString>& tags)
{
    for (const CString& wanted : tags)
    {
        bool found = false;
        for (const CString& tag : track.tags)
            if (SameTag(tag, wanted))
            {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    return true;
}

SoundService* FindSoundService()
{
    return g_kernel ? static_cast<SoundService*>(g_kernel->FindService("SoundService")) : nullptr;
}

} // namespace

CoreSound::CoreSound(GMMRVCORE& owner) : core(owner)
{
}

// A uid whose sound object is gone counts as not playing, the same as a stopped sound.
bool CoreSound::IsMusicPlaying() const
{
    SoundResource* sound = SoundFromId(musicUid);
    return sound && !sound->IsStopped();
}

bool CoreSound::ResumeMusic()
{
    SoundResource* sound = SoundFromId(musicUid);
    if (!sound)
        return false;
    if (sound->IsStopped())
        sound->Play(true);
    return true;
}

// Turns the game mode into a tag list for ChooseMusicTrack. The order of the tags matters there,
// because a new list is compared with the last one position by position.
void CoreSound::PlayModeMusic()
{
    CDynamicArray<CString> tags;
    switch (core.gameMode)
    {
    case MRV_GAME_MODE_MAIN_MENU: tags.Add(CString("mainmenu")); break;
    case MRV_GAME_MODE_WORLD_MAP:
        tags.Add(CString("worldmap"));
        tags.Add(core.worldScene.PlayerSide);
        break;
    case MRV_GAME_MODE_ARENA:
        // With the end screen open the result decides the tags: "win" and the winner's race, or
        // "lose" and the first side that is neither the winner nor neutral. With sides winner,
        // neutral, loser, the loop skips two and takes the third.
        if (core.screenStack.IsInterfaceOpen("ArenaEndInterface"))
        {
            if (core.Battle().battleWinner.EqualNoCase(core.playerRaceName.GetText()))
            {
                tags.Add(CString("win"));
                tags.Add(core.Battle().battleWinner);
            }
            else
            {
                tags.Add(CString("lose"));
                CString other;
                for (uint32_t i = 0; i < core.arenaScene.Sides.GetCount(); ++i)
                    if (MRV_PLAYSIDE* side = core.arenaScene.Sides.Get(i))
                        if (!side->raceName.EqualNoCase(core.Battle().battleWinner.GetText()) &&
                            !side->raceName.EqualNoCase("neutral"))
                        {
                            other = side->raceName;
                            break;
                        }
                tags.Add(other);
            }
        }
        else
            tags.Add(CString("arena"));
        break;
    case MRV_GAME_MODE_VIDEO:
    // The video modes silence the music, while modes not listed here return and leave it as it is.
    case MRV_GAME_MODE_MISSION_VIDEO: StopMusic(); return;
    default: return;
    }
    CString track;
    // False means either that the same tags are already playing or that no track fits. In both
    // cases the current music is left alone.
    if (ChooseMusicTrack(tags, track))
        PlayMusic(track.GetText(), true, false);
}

bool CoreSound::ChooseMusicTrack(const CDynamicArray<CString>& tags, CString& track)
{
    bool same = tags.GetCount() == musicTags.GetCount();
    for (uint32_t i = 0; same && i < tags.GetCount(); ++i)
        same = SameTag(tags[i], musicTags[i]);
    // The same tags keep a playing track instead of restarting it. Once the sound has stopped or
    // is gone, they lead to a fresh pick.
    if (same && IsMusicPlaying())
        return false;
    CDynamicArray<uint32_t> candidates;
    for (uint32_t i = 0; i < musicTable.size(); ++i)
        if (TrackHasTags(musicTable[i], tags))
            candidates.Add(i);
    if (candidates.GetCount() == 0)
        return false;
    const uint32_t n = candidates.GetCount();
    // Scales the random number to 0..n and folds the top values back to 0. With n = 3, 10000 gives
    // 40000 / 32767 = 1, while 25000 gives 100000 / 32767 = 3, which becomes 0.
    uint32_t r = uint32_t(crt_rand()) * (n + 1) / 32767u;
    if (r >= n)
        r = 0;
    track = musicTable[candidates[r]].file;
    musicChoice = track;
    musicTags = tags;
    return true;
}

bool CoreSound::PlayMusic(const char* name, bool loop, bool fade)
{
    if (!name || !*name)
        return false;
    bool found = false;
    // A missing setting leaves music on; it has to exist and be non-zero to block a start. Music
    // that is already playing is not stopped here.
    const int32_t noMusic = g_kernel ? g_kernel->GetIntVar("bNoMusic", &found) : 0;
    if (found && noMusic != 0)
        return false;
    SoundService* sound = FindSoundService();
    if (!sound)
        return false;
    const float volume = sound->GetMusicVolume();
    // The same track, while its sound object exists, is reused: it is started again if stopped,
    // otherwise just its volume is set, so a repeated request does not restart it.
    if (musicTrack.EqualNoCase(name))
        if (SoundResource* current = SoundFromId(musicUid))
        {
            if (current->IsStopped())
                current->Play(loop);
            if (fade)
                current->StartFade(volume, 2.0);
            else
                current->SetVolume(volume);
            return true;
        }
    sound->ReleaseSound(musicUid);
    const ZPUID created = sound->CreateSound(name, false);
    SoundResource* next = SoundFromId(created);
    if (!next)
        return false;
    // The old uid is kept aside because musicUid now takes the new sound, and the old one must
    // still be faded out or released below.
    const ZPUID previous = musicUid;
    musicUid = created;
    next->Play(loop);
    if (fade)
    {
        if (SoundResource* old = SoundFromId(previous))
            old->StartFade(0.0, 2.0);
        next->StartFade(volume, 2.0);
    }
    else
    {
        sound->ReleaseSound(previous);
        next->SetVolume(volume);
    }
    if (!loop)
        next->MarkOneShot();
    LogTrace("music %s", name);
    // Set after a successful start, since the reuse test above relies on this name belonging to
    // the sound in musicUid.
    musicTrack = name;
    return true;
}

void CoreSound::FollowMusicVolume()
{
    SoundService* sound = FindSoundService();
    if (!sound)
        return;
    const float volume = sound->GetMusicVolume();
    if (volume == musicVolume)
        return;
    // The field starts at -1, so a negative value means no volume has been seen yet.
    const bool first = musicVolume < 0.0f;
    musicVolume = volume;
    if (first)
        return;
    if (SoundResource* music = SoundFromId(musicUid))
        music->SetVolume(volume);
    else if (volume > 0.001f)
        PlayModeMusic();
}

// musicUid and musicTags stay set, so ResumeMusic can restart the same object while it exists.
void CoreSound::StopMusic()
{
    if (SoundResource* sound = SoundFromId(musicUid))
        sound->Stop();
}
