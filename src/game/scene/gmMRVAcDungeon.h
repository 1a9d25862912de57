#pragma once
// MRVAC_DUNGEON: an entrance on the world map that keeps a neutral guard
// party inside; a unit of another side that reaches it fights the guard on
// the dungeon's own arena scene, and the victor's reward comes from the
// dungeon's reward list. The guard comes back after the use cycle's turns.
//
// MRVAC_QUEST: an object whose use raises the quest script's "On Interact".

#include "game/scene/gmMRVActionClass.h"
#include "game/units/gmMRVPartyPattern.h"
#include "game/units/gmMRVRewardDatabase.h"

#include <vector>

enum MRVAC_DUNGEON_TOKEN : int32_t
{
    MRVDANGEON_ID = 55,
    MRVDANGEON_SCENE = 56,
    MRVDANGEON_PARTY = 57,
    MRVDANGEON_REWARDS = 58,
};

// The reward lists map objects draw from: the database set here (tests and
// tools), else the game databases'; null when there is none.
gmMRVRewardDatabase* GetMapObjectRewards();
void SetMapObjectRewards(gmMRVRewardDatabase* database);

class MRVAC_DUNGEON : public GMMRVActionClass
{
public:
    MRVAC_DUNGEON();

    // On the local turn: a ready dungeon without a guard makes one from a
    // guard party picked by rand() x count / 32768.
    void TurnUpdate() override;
    // The token loop with the common keywords and "id", "scene", "party",
    // "rewards". Always true.
    bool LoadDesc(ZP_PARSER& parser) override;
    const char* GetArenaScene() override;
    // Starts the battle of a unit of another side against the guard.
    bool StartGuardBattle(MRVUNIT* unit) override;
    // True exactly when a guard is inside.
    bool IsUsable(const char* sideName) override;
    bool RegisterDescKeywords(ZP_PARSER& parser) override;
    bool ParseDescToken(ZP_PARSER& parser, int32_t token) override;

    // An item from the named reward list, else from the inline one; false
    // when neither gives one.
    bool GenerateReward(CString& item) const;
    // The whole payout rolled from the same list (items and resource
    // amounts); false without a list or entries.
    bool GenerateReward(MRVREWARDRESULT& result) const;

    CString arenaScene;
    std::vector<MRVPARTYPATTERN> guardParties;
    MRVREWARD rewards;
};

class MRVAC_QUEST : public GMMRVActionClass
{
public:
    MRVAC_QUEST();
    // Without a unit false; else whether a listening quest took the
    // interaction over.
    bool Use(MRVUNIT* unit) override;
};
