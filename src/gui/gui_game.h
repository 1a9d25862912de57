#pragma once
// The game as the toolkit sees it. While a game runs it registers itself with
// SetGuiGame and the toolkit then sends window messages through the modal
// groups first (the game's screens) and plays the interface sounds of the
// widgets. Without a registered game the toolkit runs on its own: messages go
// straight to their window and no sound is played.

#include <cstdint>

class GuiGame
{
public:
    virtual ~GuiGame() = default;
    // The interface sound of an event (1: a push button pressed), at a
    // factor of its volume.
    virtual void PlayInterfaceSound(int32_t event, float volume) = 0;
};

// The game the GUI runs in, or null.
GuiGame* GetGuiGame();
// Registers the game (null clears it).
void SetGuiGame(GuiGame* game);
