#pragma once
// The core's battle: the battle log and its lines sent to the arena screen.
// The core owns one (GMMRVCORE::Battle()).
//
// Files: gmMRVBattleLog.cpp (the log lines and the hit and heal texts).

#include "kernel/zp_string.h"

#include <cstdint>

class GMMRVCORE;
class MRVUNIT;

class CoreBattle
{
public:
    explicit CoreBattle(GMMRVCORE& core);
    CoreBattle(const CoreBattle&) = delete;
    CoreBattle& operator=(const CoreBattle&) = delete;

    // --- The battle log (gmMRVBattleLog.cpp) ---
    CString& LogDamage(const MRVUNIT* attacker, const MRVUNIT* target, int32_t damage, bool critical, CString& out);
    CString& LogHeal(const MRVUNIT* healer, const MRVUNIT* target, int32_t amount, CString& out);
    void ArenaPrintf(int32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void ShowArenaScreenMessage(const char* text, const char* font, uint32_t colour, int32_t x, int32_t y);
    // The texts of the floating heal and hit bubbles ("buble_hit_heal",
    // "buble_hit") with the amount.
    CString ShowHealBubble(int32_t amount) const;
    CString ShowHitBubble(int32_t amount) const;
    // The line last sent to the arena screen.
    const char* LastLogLine() const { return logLine; }

private:
    GMMRVCORE& core;
    char logLine[1021] = {};
};
