#pragma once
// The core's sound: the background music (the music table of the arena
// list, the choice of a track by the game mode's tags, starting, restarting
// and stopping it), the units' voices and the interface sounds. The core
// owns one (GMMRVCORE::Sound()).
//
// Files: gmMRVCoreMusic.cpp (the music), gmMRVCoreSound.cpp (voices and
// interface sounds).

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class GMMRVCORE;
class MRVUNIT;

// One track of the music table: its file and its tags (compared without
// regard to case).
struct MRVMUSICTRACK
{
    CString file;
    CDynamicArray<CString> tags;
};

class CoreSound
{
public:
    explicit CoreSound(GMMRVCORE& core);
    CoreSound(const CoreSound&) = delete;
    CoreSound& operator=(const CoreSound&) = delete;

    // --- Music (gmMRVCoreMusic.cpp) ---
    void PlayModeMusic();
    bool ChooseMusicTrack(const CDynamicArray<CString>& tags, CString& track);
    bool PlayMusic(const char* name, bool loop, bool fade);
    void StopMusic();
    // Once a frame: after a change of the sound service's music volume the
    // music takes it, or, with no music and the volume above 0.001, the
    // mode's music starts. The first volume seen is only remembered.
    void FollowMusicVolume();
    // The track last started, and the track last chosen (whether or not it
    // could start).
    const CString& GetMusicTrack() const { return musicTrack; }
    const CString& GetChosenMusicTrack() const { return musicChoice; }
    // Whether the music sound exists and plays.
    bool IsMusicPlaying() const;
    // The current music object plays on from where it stopped (false
    // without one).
    bool ResumeMusic();

    // --- Voices and interface sounds (gmMRVCoreSound.cpp) ---
    // A unit's voice for the event, when unit sounds are on and the battle
    // is seen.
    void PlayUnitVoice(const MRVUNIT* unit, int32_t voiceEvent, float volume);
    void PlayUnitVoiceById(const ZPUID& unit, int32_t voiceEvent, float volume);
    void PlayGEISSound(int32_t event, float volume);
    // The file last handed to the sound service ("" for none), for tools.
    CString lastSoundFile;
    // Game seconds since the core started: the clock of the units' voices.
    float voiceClock = 0.0f;

    ZPUID musicUid;
    CString musicTrack;
    CString musicChoice;
    CDynamicArray<CString> musicTags;
    std::vector<MRVMUSICTRACK> musicTable;
    float musicVolume = -1.0f;
    bool unitsSound = true;
    bool soundAvailable = false;

private:
    GMMRVCORE& core;
};
