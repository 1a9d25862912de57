#pragma once
// Mission-script events fired by engine code below the game (a finished
// video): they reach the game core through the handler it installs while it
// lives; with no handler they are dropped.

#include <cstdint>

using ScriptEventHandler = void (*)(const char* first, const char* second, const char* eventName, int32_t value);

void SetScriptEventHandler(ScriptEventHandler handler);
ScriptEventHandler GetScriptEventHandler();
void FireScriptEvent(const char* first, const char* second, const char* eventName, int32_t value);
