#pragma once
// The game core's side of the effect objects' game hook: events reach the
// units they target or the core's event handling, and weapon trails draw
// only while a battle is shown. The core installs it while it is the game's
// core.

// Installs the hook; the core calls it when it becomes the game's core.
void InstallCoreEffectGame();
// Removes the hook when it is the one installed.
void RemoveCoreEffectGame();
