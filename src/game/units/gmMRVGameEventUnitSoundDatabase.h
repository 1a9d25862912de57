#pragma once
// gmMRVGameEventUnitSoundDatabase: the voice-over table of unit events
// ("resources\profiles\sound\unit_voiceover\unit_voiceover.ini") and the
// interface sound table ("resources\profiles\geis\info.ini") naming the sound
// alias of each interface event.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"

#include <cstdint>

struct MRVVOICEOVERRECORD
{
    int32_t event = 0;
    int32_t value = 0;
};

struct MRVGEISRECORD
{
    int32_t event = 0;
    CString alias;
};

constexpr int32_t MRV_GEIS_EVENT_COUNT = 36;

// 1..16 by name (any case), else 0.
int32_t VoiceOverEventId(const char* name);
// 1..36 by name (any case), else -1.
int32_t GeisEventId(const char* name);
// The name of an interface event 1..36, else "".
const char* GeisEventName(int32_t id);

// Volume of interface sounds.
extern float fGEISVolume;

class gmMRVGameEventUnitSoundDatabase
{
public:
    // Each appends the profile's entries to the table; false (with the log
    // line "GEUS: profile not found: %s") when the file cannot be read.
    static bool LoadVoiceOver(const char* fileName, CDynamicArray<MRVVOICEOVERRECORD>& table);
    static bool LoadGeisInfo(const char* fileName, CDynamicArray<MRVGEISRECORD>& table);
    // The alias of the first record of that event, else null.
    static const CString* Find(int32_t event, const CDynamicArray<MRVGEISRECORD>& table);
};
