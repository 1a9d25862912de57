#pragma once
// Quests: the map's small scripts that react to game events. The records
// and their running state live in the scene's hex map (HexmapQuest with its
// HexmapQuestState); the scene owns the event queue, the interpreter and the
// commands. What a command asks of the game core goes through QuestCore, one
// narrow interface, so that the core, a tool or a test can answer it.

#include "hexmap/zp_go_hexmap.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ZP_PARSER;
class ZP_ATTRIBUTES;
struct MRVSCRIPTEVENT;

using MRVQUEST = HexmapQuest;

// A trigger or an awaited event, matched against posted events.
struct QuestEventSpec
{
    CString name;
    CString param1;
    CString param2;
    int32_t param3 = 0;

    QuestEventSpec() = default;
    explicit QuestEventSpec(const HexmapQuestEvent& e) : name(e.name), param1(e.param1), param2(e.param2), param3(e.param3)
    {
    }
    // The trigger of a quest record.
    static QuestEventSpec Trigger(const MRVQUEST& quest);
    bool Matches(const MRVSCRIPTEVENT& event, bool wildcards) const;
};

// A script error: thrown and caught only inside a script run.
struct GMMRV_SCRIPT_EXCEPTION
{
    explicit GMMRV_SCRIPT_EXCEPTION(const CString& text) : message(text) {}
    CString message;
};
// Formats the message (printf, at most 511 characters, cut at a character
// boundary) and throws it.
[[noreturn]] void ThrowScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One argument of a core operation asked for by a command.
struct QuestCallArg
{
    char type = 's';  // 'i' integer, 'f' real, 'b' bool, 's' text
    int32_t number = 0;
    float real = 0.0f;
    CString text;

    static QuestCallArg Int(int32_t v);
    static QuestCallArg Float(float v);
    static QuestCallArg Bool(bool v);
    static QuestCallArg Text(const char* v);
};
using QuestCallArgs = std::vector<QuestCallArg>;
// "Operation arg arg ...": texts quoted, reals with three decimals, bools 0/1.
std::string QuestCallText(const char* operation, const QuestCallArgs& args);

// What the quests ask of and tell the game core. The base class answers
// from the scene's view of the game (GetSceneGame) where it can and reports
// every core operation to it with its arguments, which it only tells; the
// core puts its own in place with SetQuestCore.
class QuestCore
{
public:
    virtual ~QuestCore() = default;
    // Whether this machine acts now (always outside a network game).
    virtual bool IsLocalTurn() const;
    virtual int32_t GetGameMode() const;
    virtual void SetGameMode(int32_t mode);
    virtual bool IsNetworkGame() const;
    // A network or hot-seat game ("Briefing Complete" never fires then).
    virtual bool IsNetworkOrHotSeat() const;
    // The side acting now is a computer side of a network or hot-seat game:
    // the visible commands of scripts are left out.
    virtual bool IsQuietTurn() const;
    // The dialog screen is open: timed waits do not advance.
    virtual bool IsDialogOpen() const;
    virtual ZPUID GetActiveUnitId() const;
    // Posts into the world map's queue through the core.
    virtual void SendScriptEvent(const char* param1, const char* param2, const char* eventName, int32_t value);
    // A core operation by name with its arguments; its result (true unless
    // the operation says otherwise).
    virtual bool Call(const char* operation, const QuestCallArgs& args);
    // The mission ends: victory flag, then map-complete mode.
    virtual void SetMissionVictory(bool victory);
    virtual void SetSaveBlocked(bool blocked);
};
// The quest core in use: the one set, else a shared base instance.
QuestCore& GetQuestCore();
void SetQuestCore(QuestCore* core);

// The script error box: the text, at most 511 characters, is logged as an
// error and handed to the hook (tools and tests), never to a native box.
void ScriptErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
using ScriptErrorHook = std::function<void(const char* text)>;
void SetScriptErrorHook(ScriptErrorHook hook);

// The runs one quest may have from the events of one drain of the queue,
// that is of one frame. The script language has no loops, but a quest that
// posts the event it listens for (or two quests that wake each other) would
// run for ever within the frame; past this the events wait for the next one.
// Well above what a burst of game events asks of one quest.
inline constexpr int32_t kQuestRunsPerFrame = 32;

// Command keyword ids of quest scripts (50, 52..146).
constexpr int32_t QUEST_COMMAND_FIRST = 50;
constexpr int32_t QUEST_COMMAND_LAST = 146;
void RegisterQuestCommands(ZP_PARSER& parser);
// The keyword of a command id, null for none.
const char* QuestCommandKeyword(int32_t id);
// Whether a command id may run in a network game.
bool IsQuestCommandNetworkAllowed(int32_t id);

// The script catalogue for tools: commands and events by name, sorted
// (ignoring case), with keys, serials from 51, parameter types and names,
// required counts and, for events, the script variables.
struct QuestCatalogueParam
{
    int32_t type = 0;
    CString name;
};
struct QuestCatalogueEntry
{
    CString name;
    CString key;
    int32_t serial = 0;
    CDynamicArray<QuestCatalogueParam> params;
    int32_t required = 0;
    CDynamicArray<CString> variables;
};
class QuestScriptCatalogue
{
public:
    QuestScriptCatalogue();
    QuestCatalogueEntry& AddCommand(const char* name);
    QuestCatalogueEntry& AddEvent(const char* name);
    const std::vector<QuestCatalogueEntry>& Commands() const { return m_commands; }
    const std::vector<QuestCatalogueEntry>& Events() const { return m_events; }
    static const QuestScriptCatalogue& Get();

private:
    QuestCatalogueEntry& Add(std::vector<QuestCatalogueEntry>& list, const char* name, const char* prefix);
    std::vector<QuestCatalogueEntry> m_commands;
    std::vector<QuestCatalogueEntry> m_events;
    int32_t m_serial = 50;
};
// The 39 type names by type code; an empty name for any other code.
const char* const* GetQuestParamTypeNames();
const char* GetQuestParamTypeName(int32_t type);
