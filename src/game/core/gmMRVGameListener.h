#pragma once
// What the game tells whoever watches it: tools print it and tests check it.
// The game calls its listener at the points where it acts; a listener only
// observes (the one answer it gives is for a screen message that no screen
// object takes). Every notice has an empty default, so a listener takes the
// ones it wants. The game without a listener calls a silent one.

#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <string>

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
// "l" long, "s" text, "n" ZPUID, "p" pointer, "f" float) and the value.
struct InterfaceValue
{
    char type = 0;
    uintptr_t number = 0;
    double real = 0.0;
    CString text;
    ZPUID id;
};

// A screen call of the core: "show", "close-all", "mode", "msg" (with the
// screen, format and values) or "item-info".
struct InterfaceCallRecord
{
    CString call;
    CString screen;
    CString format;
    CDynamicArray<InterfaceValue> values;
    int32_t mode = 0;
    ZPUID id;
};

class GameListener
{
public:
    virtual ~GameListener() = default;

    // The game's operation and its arguments as one text, for the
    // operations that have no notice of their own yet.
    virtual void OnRecord(const char* operation, const std::string& args)
    {
        (void)operation, (void)args;
    }

    // --- Screens, interface sounds and script events ---
    virtual void OnInterfaceCall(const InterfaceCallRecord& call) { (void)call; }
    virtual void OnInterfaceSound(const InterfaceSoundRecord& sound) { (void)sound; }
    virtual void OnScriptEvent(const ScriptEventRecord& event) { (void)event; }
    // The answer to a screen message that no screen object takes (0).
    virtual intptr_t AnswerUnheardScreen(const char* screen)
    {
        (void)screen;
        return 0;
    }

    // --- Units and the scene ---

    // --- Battle ---

    // --- Network game ---

    // --- World map, turns and the mission ---
};
