#pragma once
// The core's battle: the arena list and the choice of an arena and of its
// loading picture, the arena options, cover in battle, and the battle log
// with its lines sent to the arena screen. The core owns one
// (GMMRVCORE::Battle()).
//
// Files: gmMRVArenaList.cpp (the arena list, the arena's choice, the arena
// options), gmMRVCoreCover.cpp (cover), gmMRVCoreBattleEnd.cpp (the battle
// experience table), gmMRVBattleLog.cpp (the log lines and the hit and heal
// texts).

#include "game/core/gmMRVBattleInfo.h"
#include "kernel/zp_array.h"
#include "kernel/zp_string.h"
#include "kernel/zp_uid.h"

#include <cstdint>
#include <vector>

class GMMRVCORE;
class MRVUNIT;

class CoreBattle
{
public:
    explicit CoreBattle(GMMRVCORE& core);
    CoreBattle(const CoreBattle&) = delete;
    CoreBattle& operator=(const CoreBattle&) = delete;

    // --- The arena list (gmMRVArenaList.cpp) ---
    // The arena list "system\DEDOziziVi.ini": the arenas (emptied before the
    // read), battle music, loading pictures, side icons (appended in file
    // order), daytime lighting, the music table (replaced after a successful
    // read), the difficulty rows and the town defence effects. False with a
    // log line when the file cannot be read.
    void ReadArenaList();
    bool ReadArenaList(const char* fileName);
    // The scene file of an arena for the race name and land type (the code
    // and time only when given); the first arena, with the error lines, when
    // none matches.
    CString SelectArena(const char* playside, const char* landType, int32_t* code, const char* time);
    // The loading picture of an arena for the unit's side and arena type.
    bool ArenaSplashScreen(const ZPUID& unitId, int32_t arenaType);
    void ReadArenaOptions();
    void WriteArenaOptions();
    // The arena list's tables.
    std::vector<MRVARENAENTRY> arenaList;
    std::vector<CString> battleMusic;
    std::vector<MRVARENASPLASHSIDE> arenaSplashes;
    std::vector<CString> townDefenceEffects;

    // --- Cover (gmMRVCoreCover.cpp) ---
    // The candidates of the active unit leaving hexLeft (-1 with the attack
    // flag: striking where it stands), the choice and its end.
    bool RequestCover(MRVUNIT& unit, int32_t hexLeft, bool attack);
    bool CollectCoverCandidates(CDynamicArray<ZPUID>& out, MRVUNIT& unit, int32_t hex, int32_t hexLeft,
                                bool attack) const;
    bool ChooseCoverUnit(MRVUNIT* active);
    void FinishCover(bool accept);
    void ClearCoverCandidates();
    void ApplyCover(bool accept);
    bool StartCoverStrike();
    void ClearCoverState();
    CDynamicArray<ZPUID> coverCandidates;
    uint32_t coverCursor = 0;
    ZPUID declinedCoverUnit;
    // The units that covered or declined in this turn.
    CDynamicArray<ZPUID> coveredThisTurn;

    // --- The battle's experience by side (gmMRVCoreBattleEnd.cpp) ---
    struct BattleExpEntry
    {
        CString side;
        int32_t experience = 0;
    };
    void ClearBattleExp();
    void AddBattleExp(const char* sideName, int32_t amount);
    int32_t GetBattleExp(const char* sideName) const;
    CString SaveArenaBattleExp() const;
    CDynamicArray<BattleExpEntry> battleExp;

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
