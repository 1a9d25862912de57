#pragma once
// The operations the quest commands ask of the game core by name
// (gmMRVCoreQuests.cpp).

// Whether the core has an operation of that name, carried out or only told
// to the game's listener.
bool IsCoreScriptOperation(const char* name);
