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

// One value of a screen message: its type letter ("b" bool, "u" unsigned,
// "s" text, "n" ZPUID, "p" pointer) and the value.
struct InterfaceValue
{
    char type = 0;
    uintptr_t number = 0;
    CString text;
    ZPUID id;
};

// A call the game's screens would have answered: "show", "close-all",
// "mode", "msg" (with the screen, format and values) or "item-info".
struct InterfaceCallRecord
{
    CString call;
    CString screen;
    CString format;
    CDynamicArray<InterfaceValue> values;
    int32_t mode = 0;
    ZPUID id;
};

struct ScreenAnswerRecord
{
    CString screen;
    intptr_t answer = 0;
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

    // The game screens: opening, closing, the game mode and messages. A
    // screen answers messages with the value set for it (0, as a missing
    // screen, until one is set).
    void ShowInterface(const char* name, int32_t arg);
    void CloseAllInterfaces(const char* keep);
    void SetGameMode(int32_t mode);
    // Values by format letter: "b" int, "u" uint32_t, "s" const char*, "n"
    // const ZPUID*, "p" const void*.
    intptr_t SendInterfaceMessage(const char* screen, const char* format, ...);
    void SetScreenAnswer(const char* screen, intptr_t answer);
    void RecordItemInfo(const ZPUID& item);
    const CDynamicArray<InterfaceCallRecord>& GetInterfaceCalls() const { return m_calls; }
    void ClearInterfaceCalls() { m_calls.RemoveAll(); }
    int32_t gameMode = 2;

    // The players: the selected unit (null id for none), the units of this
    // machine's and of computer players, and whether the side playing now
    // is human.
    ZPUID GetActiveUnitId() const { return activeUnit; }
    bool IsLocalUnit(const ZPUID& unit) const { return IndexOfUid(localUnits, unit) >= 0; }
    bool IsComputerUnit(const ZPUID& unit) const { return IndexOfUid(computerUnits, unit) >= 0; }
    ZPUID activeUnit;
    CDynamicArray<ZPUID> localUnits;
    CDynamicArray<ZPUID> computerUnits;
    bool sideHuman = true;

private:
    CDynamicArray<InterfaceCallRecord> m_calls;
    CDynamicArray<ScreenAnswerRecord> m_answers;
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

// Whether the side playing now is human (true without a game core).
bool IsCurrentPlaySideHuman();
// Opens the item information screen for the item profile's id.
void ShowItemInfo(const ZPUID& item, const ZPUID& second, int32_t arg);
