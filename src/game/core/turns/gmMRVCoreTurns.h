#pragma once
// The core's game turns on the world map: a new game turn with its income
// and events, the end of a side's turn, the automatic save before it, the
// per-race ownership events, the next-side lock, the network turn timer
// and the difficulty rows of the arena list the income reads, and the time
// of day's lighting blended in. The core owns one (GMMRVCORE::Turns()).
//
// Files: gmMRVCoreTurns.cpp.

#include "game/units/gmMRVDaytimeLighting.h"

#include <cstdint>

class GMMRVCORE;

class CoreTurns
{
public:
    explicit CoreTurns(GMMRVCORE& core);
    CoreTurns(const CoreTurns&) = delete;
    CoreTurns& operator=(const CoreTurns&) = delete;

    void StartTurn(bool missionStart);
    void EndTurn();
    void AutoSaveAndEndTurn();
    void RequestEndTurn();
    void RestoreCursor();
    void SendOwnershipEvents(bool townsOnly);
    // Sets or clears the next-side lock; clearing it carries out an end of
    // turn asked for while it was set.
    void LockNextPlaySide(bool lock);
    // The difficulty's computer income and respawn percents (100 outside
    // the three difficulties).
    int32_t GetComputerIncomePercent() const;
    int32_t GetRespawnPercent() const;
    // The arena list's difficulty rows.
    struct DifficultyRule
    {
        int32_t incomeMult = 100;
        int32_t expMult = 100;
        // The random-loot chance, the deepest dungeon level, the respawn
        // percent and the computer's spell casting (on, two values).
        float dropChance = 0.5f;
        int32_t maxDungeonLevel = 10000;
        int32_t respP = 100;
        bool spellCast = true;
        int32_t spellCastA = 4;
        int32_t spellCastB = 9;
    };
    DifficultyRule difficultyRules[3];
    // Whether the automatic save is on ("bAutoSave"; a missing setting is on).
    bool IsAutoSaveOn() const;
    // The "exp_mult" and "income_mult" rows of the arena list (difficulty,
    // value; rows outside 0..2 are dropped).
    bool ReadDifficultyTable(const char* fileName);
    // The network turn timer.
    float turnTimeLeft = 0.0f;
    float turnTimeElapsed = 0.0f;
    bool turnTimerWarning = false;
    uint32_t turnStartTime = 0;
    bool nextSideLock = false;
    bool endTurnRequested = false;
    bool forceLocalTurn = false;
    bool neutralCountsAsLocal = false;

    // The time of day's lighting: the world scene lit for the time of day,
    // blended in from the previous one by blend (0..1); the blend of the
    // current time of day, the time since its change over the change period,
    // at most 1; and the blend held still.
    void ApplyDaytimeLighting(int32_t daytime, float blend);
    float GetDaytimeBlendFactor() const;
    void SetDaytimeFrozen(bool frozen) { daytimeFrozen = frozen; }
    MRV_DAYTIME_LIGHTING daytimeLighting;
    float daytimeBlend = 0.0f;
    bool daytimeFrozen = false;

    // The seconds a network turn may last.
    float worldTurnTimeLimit = 600.0f;

private:
    GMMRVCORE& core;
};
