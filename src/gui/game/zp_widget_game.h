#pragma once
// The game as its widgets see it. The game core registers itself with
// SetWidgetGame while it exists; the widgets then read the units' view of it
// (sides, the active unit, the game mode, the network turn), send messages to
// the game's screens, open and close screens, switch the game mode and queue
// units for the network synchronisation. Without a registered game the
// widgets draw what they hold and ask nothing of a game.

#include "kernel/zp_uid.h"

#include <cstdint>

class UnitGame;

class WidgetGame
{
public:
    virtual ~WidgetGame() = default;

    // The same game as the units see it: its state and its screen messages
    // (Tell).
    virtual UnitGame& Game() = 0;
    // Opens a game screen by name ("SkillInfo", "UnitInfoInterface", ...).
    virtual void ShowInterface(const char* name, int32_t arg) = 0;
    // Closes every open screen but the named one (null: all).
    virtual void CloseAllInterfaces(const char* keep) = 0;
    // An MRV_GAME_MODE.
    virtual void SetGameMode(int32_t mode) = 0;
    // Opens the item information screen for the item profile's id.
    virtual void ShowItemInfo(const ZPUID& item, const ZPUID& second, int32_t arg) = 0;
    // Queues the unit for the next network synchronisation, once.
    virtual void QueueNetworkSync(const ZPUID& unit) = 0;
};

// The game the widgets play in, or null.
WidgetGame* GetWidgetGame();
// Registers the game (null clears it).
void SetWidgetGame(WidgetGame* game);
