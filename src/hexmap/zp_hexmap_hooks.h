#pragma once
// The hex map's seam to the game (kernel/zp_hooks.h), filled at start-up
// (src/main, InstallSubsystemHooks): the game core's state the map reads and
// the notices it sends. Without a game the map answers as a game at morning
// that hears nothing.

#include <cstdint>

class HexmapGame
{
public:
    virtual ~HexmapGame() = default;
    // The time of day 0..3 (morning first).
    virtual int32_t GetTimeOfDay() = 0;
    // A notice to the game core ("UpdateMinimap" and the like).
    virtual void Notify(const char* name) = 0;
};

struct HexmapHooks
{
    HexmapGame* game = nullptr;
};

const HexmapHooks& GetHexmapHooks();
void SetHexmapHooks(const HexmapHooks& hooks);

// The time of day by the hooked game, 0 without one.
int32_t HexmapTimeOfDay();
// Sends the notice to the hooked game, if any.
void HexmapNotify(const char* name);
