#pragma once
// The operations the quest commands ask of the game core by name
// (gmMRVCoreQuests.cpp).

// Whether the core carries out an operation of that name.
bool IsCoreScriptOperation(const char* name);
