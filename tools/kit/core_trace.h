#pragma once
// The game's listener of the tools and the tests: it keeps what the game
// told it, in order (operations with their arguments as text, screen calls,
// interface sounds and script events), and gives the answer set for a
// screen that no screen object takes (0 unless set).
//
// Every new core starts with a trace of its own (dropped at its Init, as the
// started game keeps none); TraceOf gives the trace of a core, attaching a
// new one when it has none or another listener.

#include "game/core/gmMRVCore.h"

#include <functional>
#include <string>
#include <vector>

// One thing the core was asked to do: the operation's name and its arguments
// as one text.
struct CoreRecord
{
    std::string operation;
    std::string args;
};

class CoreTrace : public GameListener
{
public:
    const std::vector<CoreRecord>& GetRecords() const { return m_records; }
    void ClearRecords() { m_records.clear(); }
    const CDynamicArray<InterfaceCallRecord>& GetInterfaceCalls() const { return m_calls; }
    void ClearInterfaceCalls() { m_calls.RemoveAll(); }
    const CDynamicArray<ScriptEventRecord>& GetScriptEvents() const { return m_events; }
    void ClearScriptEvents() { m_events.RemoveAll(); }
    const CDynamicArray<InterfaceSoundRecord>& GetInterfaceSounds() const { return m_sounds; }
    void ClearInterfaceSounds() { m_sounds.RemoveAll(); }
    void SetScreenAnswer(const char* screen, intptr_t answer);
    intptr_t GetScreenAnswer(const char* screen) const;

    // Called for every operation as it is written (tools print them live).
    std::function<void(const CoreRecord&)> onRecord;

    void AddRecord(const char* operation, const std::string& args);

    // The game's notices.
    void OnRecord(const char* operation, const std::string& args) override { AddRecord(operation, args); }
    void OnInterfaceCall(const InterfaceCallRecord& call) override { m_calls.Add(call); }
    void OnInterfaceSound(const InterfaceSoundRecord& sound) override { m_sounds.Add(sound); }
    void OnScriptEvent(const ScriptEventRecord& event) override { m_events.Add(event); }
    intptr_t AnswerUnheardScreen(const char* screen) override { return GetScreenAnswer(screen); }

    // Each notice below is kept as the operation's record, its arguments
    // written as the game wrote them.

    // --- Units and the scene (core_trace_scene.cpp) ---

    // --- Battle (core_trace_battle.cpp) ---

    // --- Network game (core_trace_net.cpp) ---

    // --- World map, turns and the mission (core_trace_world.cpp) ---

private:
    struct ScreenAnswer
    {
        CString screen;
        intptr_t answer = 0;
    };

    std::vector<CoreRecord> m_records;
    CDynamicArray<InterfaceCallRecord> m_calls;
    CDynamicArray<ScriptEventRecord> m_events;
    CDynamicArray<InterfaceSoundRecord> m_sounds;
    CDynamicArray<ScreenAnswer> m_answers;
};

// The trace the core tells: its own when it has one, else a new one it
// adopts (dropped at Init like the one a new core starts with).
CoreTrace& TraceOf(GMMRVCORE& core);
// The core's trace, or an empty one.
const CoreTrace& TraceOf(const GMMRVCORE& core);
