#pragma once
// Stand-in for the game core (the kernel's start entity "GMMRVCORE") until
// the game's own core registers the name: it joins the main chain and keeps
// the mission-script events that engine code fires at it, in order, since
// there are no mission scripts yet to run them.

#include "kernel/zp_array.h"
#include "kernel/zp_mel.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>

struct InterfaceSoundRecord
{
    int32_t event = 0;
    float volume = 0.0f;
};

struct ScriptEventRecord
{
    CString first;
    CString second;
    CString eventName;
    int32_t value = 0;
};

class GMMRVCORE final : public ZP_MEL_OBJECT
{
public:
    GMMRVCORE();
    ~GMMRVCORE() override;
    bool Init() override;

    // The live game core, or null when none exists.
    static GMMRVCORE* Get();

    // Fires the mission-script event of that name (first and second may be
    // null); kept in the record list.
    void SendScriptEvent(const char* first, const char* second, const char* eventName, int32_t value);
    const CDynamicArray<ScriptEventRecord>& GetScriptEvents() const { return m_events; }
    void ClearScriptEvents() { m_events.RemoveAll(); }

    // Plays the interface sound of that event (a click, an opened window);
    // kept in the sound list until the sound service plays them.
    void PlayGEISSound(int32_t event, float volume);
    const CDynamicArray<InterfaceSoundRecord>& GetInterfaceSounds() const { return m_sounds; }
    void ClearInterfaceSounds() { m_sounds.RemoveAll(); }

    // Network game: the flag (set in network games), the units queued for
    // network synchronisation and whether the acting side plays here.
    bool Net_IsLocalTurn() const { return networkGame != 0 && localTurn; }
    uint8_t networkGame = 0;
    bool localTurn = true;
    CDynamicArray<ZPUID> netSyncUnits;

private:
    CDynamicArray<ScriptEventRecord> m_events;
    CDynamicArray<InterfaceSoundRecord> m_sounds;
};

// The resource-string table: ids of "system\resources.ini" and the file or
// font names they stand for.
struct ResourceStringRecord
{
    CString id;
    CString text;
};

// Reads the pairs of a resource-string text into the table: every bare word
// is an id and the next token its value; comments, preprocessor lines and
// other tokens are skipped. A repeated id (same case) logs
// "Dublicate string Id: " with the id and keeps its first value.
void ParseResourceStrings(const char* text, size_t length, CDynamicArray<ResourceStringRecord>& table);
// Fills the process table from the file once per process (until
// ClearResourceStrings); a missing file leaves it empty and logs a line.
// False when the file could not be read or the table was already filled.
bool LoadResourceStrings(const char* fileName);
// The text of the first id equal to the given one regardless of case; null
// for a null id or when none is.
const char* GetResourceString(const char* id);
// Empties the table and allows one more load.
void ClearResourceStrings();
