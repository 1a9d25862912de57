#pragma once
// What the effect objects ask of the game that runs them: the event object's
// message to a target or to the game core, and whether a battle is shown
// (weapon trails draw only then). The game core installs one while it lives;
// without one, events reach no one and trails always draw.

#include "kernel/zp_message.h"
#include "kernel/zp_uid.h"

class EffectGame
{
public:
    virtual ~EffectGame() = default;
    // Hands the message to the target's message receiver; false when the
    // target is no live receiver.
    virtual bool SendToTarget(const ZPUID& target, const char* eventName, const ZPUID* sender,
                              const MessageArgs& args) = 0;
    // Hands the message to the game core's named-message handler.
    virtual void SendToCore(const char* eventName, const MessageArgs& args) = 0;
    // True while the game shows a battle.
    virtual bool IsBattleShown() = 0;
};

// The installed game, or null.
EffectGame* GetEffectGame();
// Installs the game (null removes it); returns the one installed before.
EffectGame* SetEffectGame(EffectGame* game);
